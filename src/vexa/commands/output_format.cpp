// Output format: the bit depth the camera delivers in its present settings, the pixel-format code
// the grabber must read the data with, and the output format that the identification flags
// select, with the "OMD" and "ADS" defaults that follow from it. A wrong code here gives the right
// frames with the wrong pixels, so every model and mode has its row.

#include <initializer_list>

#include "vexa/commands/camera_state.h"
#include "vexa/commands/letter_tests.h"

namespace zyra {

namespace {

// Bits 0x40000000 of a pixel-format code: the frame is built from lines of a line mode.
constexpr uint32_t k_line_mode_bit = 0x40000000;
constexpr int32_t k_family_tdi = 10;

// The low byte of a pixel-format code is the bit depth.
constexpr std::initializer_list<int32_t> k_depths_to_16 = {8, 10, 12, 14, 16};
constexpr std::initializer_list<int32_t> k_depths_to_12 = {8, 10, 12};
constexpr int32_t k_default_depth = 8;

// Identification flags and the output format codes they select.
enum ident_flag : uint32_t {
  ident_8bit_packed = 0x1,
  ident_8bit_choice = 0x2,
  ident_parallel_12 = 0x10000,
  ident_serial_12 = 0x20000,
  ident_parallel_8 = 0x40000,
  ident_parallel_12b = 0x80000,
  ident_choice_low = 0x30000,   // type 37: the modes 0x1000 and 0x100000
  ident_choice_high = 0xC0000,  // type 37: the modes 0x400 and 0x40000
};
constexpr int32_t k_format_8bit = 0xF208;
constexpr int32_t k_format_12bit = 0xF20C;
constexpr int32_t k_format_16bit = 0xF210;

// Output modes the view asks about.
constexpr uint32_t k_mode_8bit = 0x1;
constexpr uint32_t k_mode_wide = 0x2;
constexpr uint32_t k_mode_choice_a = 0x400;
constexpr uint32_t k_mode_choice_b = 0x40000;
constexpr uint32_t k_mode_packed_a = 0x1000;
constexpr uint32_t k_mode_packed_b = 0x100000;

bool one_of(int32_t value, std::initializer_list<int32_t> values) {
  for (int32_t v : values)
    if (v == value) return true;
  return false;
}

// base with the bit depth in the low byte; 8 for a depth the list does not hold.
uint32_t by_depth(uint32_t base, int32_t depth, std::initializer_list<int32_t> depths = k_depths_to_16) {
  return base | static_cast<uint32_t>(one_of(depth, depths) ? depth : k_default_depth);
}

// Three codes for 8, 12 and 16 bits where a branch lists exactly those.
uint32_t by_8_12_16(int32_t depth, uint32_t c8, uint32_t c12, uint32_t c16) {
  if (depth == 12) return c12;
  if (depth == 16) return c16;
  return c8;
}

// The codes for 8, 10 and 12 bits, the 8-bit one for any other depth.
uint32_t by_8_10_12(int32_t depth, uint32_t c8, uint32_t c10, uint32_t c12) {
  if (depth == 10) return c10;
  if (depth == 12) return c12;
  return c8;
}

// The plain rule of the area cameras; a depth it does not list has no code.
uint32_t plain_code(int32_t depth) {
  switch (depth) {
    case 8:
      return 0xA00008;
    case 10:
      return 0xA0310A;
    case 12:
      return 0xA0310C;
    case 14:
      return 0xA0310E;
    case 16:
      return 0xA03110;
    default:
      return 0;
  }
}

uint32_t with_line_bit(uint32_t code, bool line_mode) { return line_mode ? code | k_line_mode_bit : code; }

}  // namespace

int32_t vexa_camstate::get_bitdepth() const {
  if (m_typeCode == 111) return letter_is(m_cmdSSP, 'H') ? 8 : 12;
  if (m_typeCode == 126) return letter_is(m_cmdIPR, 'I') ? 16 : 12;
  if (m_readbackFlags.has(readback_option::host_keeps_bit_depth)) {
    if (!letter_is(m_cmdSMD, 'N') && m_cmdSPX.get_value() > 1)
      return m_cmdADS.is_readable() ? m_cmdADS.get_adjustedvalue() : m_bitDepthBinned;
    return m_cmdIPR.is_readable() && letter_is(m_cmdIPR, 'I') ? m_bitDepthIpr : m_bitDepth;
  }
  if (m_cmdRGB.is_readable() && letter_is(m_cmdRGB, 'O')) return 8;
  if (m_cmdADS.is_readable()) {
    bool extracting = letter_is(m_cmdDXO, 'O') || letter_is(m_cmdDCO, 'O');
    if (m_areaOptionBits.has(area_option::extraction_needs_16bit) && extracting) return 16;
    return m_cmdADS.get_adjustedvalue();
  }
  if (m_cmdSSP.is_readable() && letter_is(m_cmdSSP, 'S') && m_cmdCAI_S.is_readable())
    return m_cmdCAI_S.get_adjustedvalue();
  if (m_cmdCAI_A.is_readable()) return m_cmdCAI_A.get_adjustedvalue();
  if (m_cmdCAI_I.is_readable()) return m_cmdCAI_I.get_adjustedvalue();
  return m_bitDepth;
}

imageformat vexa_camstate::get_pixelformat() const {
  return {.flags = 0, .code = m_family == k_family_tdi ? tdi_pixel_code() : area_pixel_code()};
}

uint32_t vexa_camstate::tdi_pixel_code() const {
  int32_t depth = get_bitdepth();
  bool line_mode = m_cmdAMD.is_readable() && letter_is(m_cmdAMD, 'T');
  switch (m_typeCode) {
    case 82:
      return with_line_bit(0x10, line_mode);
    case 84:
    case 85:
    case 87:
      return with_line_bit(0x28000C, line_mode);
    case 86:
    case 121:
    case 122:
      return with_line_bit(0x20000C, line_mode);
    case 91:
    case 92:
      return letter_is(m_cmdSMD, 'B') ? 0x4028000C : 0x28000C;
    case 88:
    case 90:
    case 94:
    case 95:
    case 99:
      return with_line_bit(by_depth(0x280000, depth, k_depths_to_12), line_mode);
    case 93:
      return with_line_bit(by_depth(0x880000, depth, k_depths_to_12), line_mode);
    case 96:
    case 97:
      return with_line_bit(depth == 12 ? 0xA03110 : 0xA00008, line_mode);
    case 98:
      return letter_is(m_cmdAMD, 'N') ? 0x48000A : 0x4048000A;
    case 123:
      return with_line_bit(0x800008, line_mode);
    default:
      return with_line_bit(by_depth(0x480000, depth, k_depths_to_12), line_mode);
  }
}

uint32_t vexa_camstate::area_pixel_code() const {
  int32_t depth = get_bitdepth();
  switch (m_typeCode) {
    case 120:
      return m_cmdAMD.is_readable() && letter_is(m_cmdAMD, 'N') ? 0x40000C : 0x4040000C;
    case 37:
      return type37_pixel_code();
    case 20:
      return by_depth(letter_is(m_cmdSMD, 'I') ? 0x1000 : 0, depth);
    case 54:
    case 60:
    case 62:
    case 65:
      return with_line_bit(by_depth(0, depth), letter_is_any(m_cmdAMD, "TX"));
    case 100:
      return type100_pixel_code(depth);
    case 102:
    case 104:
    case 105:
    case 118:
      return window_pixel_code(depth);
    case 107:
      return depth == 8 || depth == 10 || depth == 12 ? by_depth(0x880000, depth) : 0;
    case 106:
    case 108:
      if (m_typeCode == 106 && m_identFlags != 0 && !m_startControlBits.has(start_control::type106_format)) {
        binning_factors binning = get_binning_hv();
        if (binning.horizontal == 1 && binning.vertical == 1) {
          if (depth == 8) return 0xA0E408;
          return one_of(depth, k_depths_to_16) ? by_depth(0xA0E500, depth) : 0;
        }
      }
      return plain_code(depth);
    case 111:
      if (letter_is(m_cmdSSP, 'H')) return m_containerMode == container_mode::always_16bit ? 0xA00110 : 0xA00008;
      return 0x20000C;
    case 109:
      if (m_cmdRGB.is_readable() && letter_is(m_cmdRGB, 'O')) return 0xA08008;
      return plain_code(depth);
    default:
      break;
  }
  bool tns_dual = m_cmdTNS.is_readable() && m_cmdTNS.get_adjustedvalue() == 2;
  if (m_cmdOMD.is_readable() && letter_is(m_cmdOMD, 'L'))
    return tns_dual ? by_8_10_12(depth, 0x50240008, 0x5024000A, 0x5024000C) : by_depth(0x50000000, depth);
  switch (m_typeCode) {
    case 49:
      return with_line_bit(by_depth(0, depth), offers(m_cmdAMD, 'T') && letter_is(m_cmdAMD, 'T'));
    case 110:
      return 0x20000010;
    case 112:
    case 113:
    case 114:
      return by_depth(0x1000000, depth);
    case 61:
      return 0x1000010;
    case 125:
      return 0x40000010;
    case 126:
      return depth == 12 ? 0x20000C : 0x10;
    case 79:
      return 0x10;
    case 139:
      return 0x4000000E;
    default:
      return tns_dual ? by_8_10_12(depth, 0x240008, 0x24000A, 0x24000C) : by_depth(0, depth);
  }
}

uint32_t vexa_camstate::type37_pixel_code() const {
  bool line_mode = offers(m_cmdAMD, 'T') && letter_is(m_cmdAMD, 'T');
  switch (m_outputFormat) {
    case ident_serial_12:
      return line_mode ? 0x4000900C : 0x900C;
    case ident_parallel_8:
      return line_mode ? 0x40008008 : 0x8008;
    case ident_parallel_12b:
      return line_mode ? 0x40008008 : 0x8208;
    default:
      return line_mode ? 0x4000800C : 0x800C;
  }
}

uint32_t vexa_camstate::type100_pixel_code(int32_t depth) const {
  bool binned = !letter_is(m_cmdSMD, 'N') && m_cmdSPX.get_effectivevalue() > 1;
  bool integrating = letter_is(m_cmdSMD, 'N') && m_cmdIPR.is_readable() && letter_is(m_cmdIPR, 'I');
  bool bottom_up = m_cmdOMD.is_readable() && letter_is(m_cmdOMD, 'B');
  if (binned || integrating) return by_depth(bottom_up ? 0x70000000 : 0, depth);
  if (bottom_up) return by_8_10_12(depth, 0x70280008, 0x7028000A, 0x7028000C);
  return by_8_10_12(depth, 0x280008, 0x28000A, 0x28000C);
}

uint32_t vexa_camstate::window_pixel_code(int32_t depth) const {
  constexpr uint32_t frd_clear = 0x1000000 | 0x4000000;
  constexpr uint32_t frd_set = 0x2000000;
  if (letter_is(m_cmdDXO, 'O')) return 0xA0A03110;
  if (letter_is(m_cmdAMD, 'L')) {
    uint32_t code = by_8_12_16(depth, 0x800008, 0x80310C, 0xA03110);
    if (m_cmdFRD.is_readable() && letter_is(m_cmdFRD, 'B')) code = (code & ~frd_clear) | frd_set;
    return code;
  }
  uint32_t direction = 0x30000000;
  if (letter_is_any(m_cmdAMD, "WD") && m_cmdWRD.is_supported()) {
    if (letter_is(m_cmdWRD, 'F')) direction = 0x80000000;
    if (letter_is(m_cmdWRD, 'B')) direction = 0x90000000;
    if (letter_is(m_cmdWRD, 'C')) direction = 0x20000000;
  }
  return direction | by_8_12_16(depth, 0x800008, 0x80310C, 0xA03110);
}

bool vexa_camstate::supports_outputmode(uint32_t mode) const {
  uint32_t flags = m_identFlags;
  bool choice = mode == k_mode_choice_a || mode == k_mode_choice_b;
  bool packed = mode == k_mode_packed_a || mode == k_mode_packed_b;
  if (m_typeCode == 37) {
    if (choice) return (flags & ident_choice_high) != 0;
    if (packed) return (flags & ident_choice_low) != 0;
    return false;
  }
  if (m_typeCode == 106) {
    if (packed) return flags == ident_8bit_packed || (flags == ident_8bit_choice && m_cmdSPX.is_value_allowed(2));
    if (choice) return (flags & ident_8bit_choice) != 0;
    if (mode != k_mode_8bit && mode != k_mode_wide) return false;
    if (flags != 0) return false;
  }
  if (m_typeCode == 111) {
    if (m_containerMode == container_mode::always_16bit) return mode == k_mode_wide;
    if (m_containerMode == container_mode::second_table)
      return mode == (m_cmdSSP.get_value() == 'H' ? k_mode_8bit : k_mode_wide);
    if (mode == k_mode_8bit) return offers(m_cmdSSP, 'H');
    if (mode == k_mode_wide) return offers(m_cmdSSP, 'S');
    return false;
  }
  if (m_typeCode == 109 && mode == k_mode_choice_b) return m_cmdRGB.is_supported();
  if (choice) return (flags & ident_8bit_choice) != 0;
  if (packed) return (flags & (ident_8bit_packed | ident_8bit_choice)) != 0;
  if (mode == k_mode_8bit) return (m_cmdADS.is_readable() && m_cmdADS.is_value_allowed(8)) || m_bitDepth == 8;
  if (mode == k_mode_wide) {
    for (int32_t depth : {10, 12, 14, 16}) {
      if ((m_cmdADS.is_readable() && m_cmdADS.is_value_allowed(depth)) || m_bitDepth == depth) return true;
    }
  }
  return false;
}

void vexa_camstate::apply_output_flags(uint32_t flags) {
  m_identFlags = flags;
  m_outputFormat = 0;
  for (uint32_t format : {ident_parallel_12, ident_parallel_8, ident_serial_12, ident_parallel_12b}) {
    if ((flags & format) != 0) {
      m_outputFormat = static_cast<int32_t>(format);
      break;
    }
  }
  if (m_outputFormat == 0 && (flags & ident_8bit_choice) != 0) m_outputFormat = k_format_8bit;
  if (m_outputFormat == 0 && (flags & ident_8bit_packed) != 0) m_outputFormat = k_format_16bit;
  if (m_startControlBits.has(start_control::keep_output_defaults)) return;

  auto defaults = [this](int32_t omd, int32_t ads) {
    if (omd != 0) m_cmdOMD.set_default(omd);
    if (m_cmdADS.is_readable()) m_cmdADS.set_default(ads);
  };
  switch (m_outputFormat) {
    case ident_parallel_12:
    case ident_parallel_12b:
      defaults('P', 12);
      break;
    case ident_serial_12:
      defaults('S', 12);
      break;
    case ident_parallel_8:
      defaults('P', 8);
      break;
    case k_format_8bit:
      defaults(0, 8);
      break;
    default:
      break;
  }
}

std::optional<output_bits> vexa_camstate::get_output_bits(int32_t bits) const {
  if (m_identFlags == 0) return std::nullopt;
  bool choice = (m_identFlags & ident_8bit_choice) != 0;
  if (bits == 8) {
    if ((m_identFlags & ident_parallel_8) != 0) return decode_output_format(ident_parallel_8);
    if ((m_identFlags & ident_parallel_12b) != 0) return decode_output_format(ident_parallel_12b);
    return decode_output_format(choice ? k_format_8bit : 0);
  }
  if ((m_identFlags & ident_parallel_12) != 0) return decode_output_format(ident_parallel_12);
  if ((m_identFlags & ident_serial_12) != 0) return decode_output_format(ident_serial_12);
  return decode_output_format(choice ? k_format_12bit : 0);
}

std::optional<output_bits> vexa_camstate::decode_output_format(int32_t code) {
  // The grabber-side codes 0xF0nn, 0xF2nn, 0xF4nn and 0xF6nn name the depth in their low byte.
  constexpr int32_t grabber_codes = 0xF000;
  constexpr int32_t grabber_variants = 0x600 | 0xFF;
  if ((code & ~grabber_variants) == grabber_codes) {
    int32_t depth = code & 0xFF;
    if (depth == 8 || depth == 10 || depth == 12) return output_bits{.bits = depth};
    return std::nullopt;
  }
  switch (code) {
    case ident_parallel_12:
    case ident_parallel_12b:
      return output_bits{.bits = 12, .omdLetter = 'P'};
    case ident_serial_12:
      return output_bits{.bits = 12, .omdLetter = 'S'};
    case ident_parallel_8:
      return output_bits{.bits = 8, .omdLetter = 'P'};
    default:
      return std::nullopt;
  }
}

void vexa_camstate::set_sensor_size(int32_t width, int32_t height) {
  if (width > 0) m_sensorWidth = width;
  if (height > 0) m_sensorHeight = height;
}

void vexa_camstate::set_output_trigger_defaults() {
  if (m_cmdOSS.is_supported() && offers(m_cmdOSS, 'L')) m_cmdOSS.set_default('L');
  if (m_cmdOTP.is_supported() && offers(m_cmdOTP, 'P')) m_cmdOTP.set_default('P');
}

}  // namespace zyra
