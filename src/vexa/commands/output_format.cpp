// Output format: the bit depth the camera delivers in its present settings, the pixel-format code
// the grabber must read the data with, and the output format that the identification flags
// select, with the "OMD" and "ADS" defaults that follow from it. A wrong code here gives the right
// frames with the wrong pixels, so every model and mode has its row.

#include <initializer_list>

#include "vexa/commands/camera_state.h"
#include "vexa/commands/letter_tests.h"

namespace zyra {

namespace {

constexpr int32_t k_family_tdi = 10;

// The bit depth goes into the sample bits of a pixel-format code.
constexpr std::initializer_list<int32_t> k_depths_to_16 = {8, 10, 12, 14, 16};
constexpr std::initializer_list<int32_t> k_depths_to_12 = {8, 10, 12};
constexpr int32_t k_default_depth = 8;

// Ten taps: 8-bit samples as they are, deeper ones over 8-bit lanes, mostly packed.
constexpr uint32_t k_deca_mono8 = pixelcode::taps_10 | pixelcode::mono8;
constexpr uint32_t k_deca_lanes = pixelcode::taps_10 | pixelcode::container_8bit;
constexpr uint32_t k_deca_packed = k_deca_lanes | pixelcode::family_packed;
constexpr uint32_t k_deca_packed16 = k_deca_packed | pixelcode::mono16;
// Eight taps of 8-bit lanes, in the same way.
constexpr uint32_t k_octa_mono8 = pixelcode::taps_8 | pixelcode::mono8;
constexpr uint32_t k_octa_packed12 =
    pixelcode::taps_8 | pixelcode::container_8bit | pixelcode::family_packed | pixelcode::mono12;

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

// base with the bit depth in the sample bits; 8 for a depth the list does not hold.
uint32_t by_depth(uint32_t base, int32_t depth, std::initializer_list<int32_t> depths = k_depths_to_16) {
  return base | static_cast<uint32_t>(one_of(depth, depths) ? depth : k_default_depth);
}

// Three codes for 8, 12 and 16 bits where a branch lists exactly those.
uint32_t by_8_12_16(int32_t depth, uint32_t c8, uint32_t c12, uint32_t c16) {
  if (depth == 12) return c12;
  if (depth == 16) return c16;
  return c8;
}

// The plain rule of the area cameras, on ten taps; a depth it does not list has no code.
uint32_t plain_code(int32_t depth) {
  if (!one_of(depth, k_depths_to_16)) return 0;
  return depth == 8 ? k_deca_mono8 : k_deca_packed | static_cast<uint32_t>(depth);
}

// The window cameras: eight taps up to 12 bits, the ten taps of the plain rule for 16.
uint32_t window_code(int32_t depth) { return by_8_12_16(depth, k_octa_mono8, k_octa_packed12, k_deca_packed16); }

// The colour mosaic on ten taps.
uint32_t mosaic_code(int32_t depth) {
  if (depth == 8) return pixelcode::taps_10 | pixelcode::family_mosaic | pixelcode::mono8;
  return one_of(depth, k_depths_to_16) ? by_depth(k_deca_lanes | pixelcode::family_mosaic, depth) : 0;
}

uint32_t with_line_mode(uint32_t code, bool line_mode) { return line_mode ? code | pixelcode::line_mode : code; }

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
      return with_line_mode(pixelcode::mono16, line_mode);
    case 84:
    case 85:
    case 87:
      return with_line_mode(pixelcode::taps_2_halves | pixelcode::mono12, line_mode);
    case 86:
    case 121:
    case 122:
      return with_line_mode(pixelcode::taps_2 | pixelcode::mono12, line_mode);
    case 91:
    case 92:
      return with_line_mode(pixelcode::taps_2_halves | pixelcode::mono12, letter_is(m_cmdSMD, 'B'));
    case 88:
    case 90:
    case 94:
    case 95:
    case 99:
      return with_line_mode(by_depth(pixelcode::taps_2_halves, depth, k_depths_to_12), line_mode);
    case 93:
      return with_line_mode(by_depth(pixelcode::taps_8_halves, depth, k_depths_to_12), line_mode);
    case 96:
    case 97:
      return with_line_mode(depth == 12 ? k_deca_packed16 : k_deca_mono8, line_mode);
    case 98:
      return with_line_mode(pixelcode::taps_4_halves | pixelcode::mono10, !letter_is(m_cmdAMD, 'N'));
    case 123:
      return with_line_mode(k_octa_mono8, line_mode);
    default:
      return with_line_mode(by_depth(pixelcode::taps_4_halves, depth, k_depths_to_12), line_mode);
  }
}

uint32_t vexa_camstate::area_pixel_code() const {
  int32_t depth = get_bitdepth();
  switch (m_typeCode) {
    case 120:
      return with_line_mode(pixelcode::taps_4 | pixelcode::mono12,
                            !(m_cmdAMD.is_readable() && letter_is(m_cmdAMD, 'N')));
    case 37:
      return type37_pixel_code();
    case 20:
      return by_depth(letter_is(m_cmdSMD, 'I') ? pixelcode::family_i_readout : 0, depth);
    case 54:
    case 60:
    case 62:
    case 65:
      return with_line_mode(by_depth(0, depth), letter_is_any(m_cmdAMD, "TX"));
    case 100:
      return type100_pixel_code(depth);
    case 102:
    case 104:
    case 105:
    case 118:
      return window_pixel_code(depth);
    case 107:
      return depth == 8 || depth == 10 || depth == 12 ? by_depth(pixelcode::taps_8_halves, depth) : 0;
    case 106:
    case 108:
      if (m_typeCode == 106 && m_identFlags != 0 && !m_startControlBits.has(start_control::type106_format)) {
        binning_factors binning = get_binning_hv();
        if (binning.horizontal == 1 && binning.vertical == 1) return mosaic_code(depth);
      }
      return plain_code(depth);
    case 111:
      if (letter_is(m_cmdSSP, 'H'))
        return m_containerMode == container_mode::always_16bit ? k_deca_lanes | pixelcode::mono16 : k_deca_mono8;
      return pixelcode::taps_2 | pixelcode::mono12;
    case 109:
      if (m_cmdRGB.is_readable() && letter_is(m_cmdRGB, 'O'))
        return pixelcode::taps_10 | pixelcode::family_rgb | pixelcode::mono8;
      return plain_code(depth);
    default:
      break;
  }
  bool tns_dual = m_cmdTNS.is_readable() && m_cmdTNS.get_adjustedvalue() == 2;
  if (m_cmdOMD.is_readable() && letter_is(m_cmdOMD, 'L')) {
    if (tns_dual) return by_depth(pixelcode::layout_bundle_rows | pixelcode::taps_2_selected, depth, k_depths_to_12);
    return by_depth(pixelcode::layout_bundle_rows, depth);
  }
  switch (m_typeCode) {
    case 49:
      return with_line_mode(by_depth(0, depth), offers(m_cmdAMD, 'T') && letter_is(m_cmdAMD, 'T'));
    case 110:
      return pixelcode::layout_split_second_reversed | pixelcode::mono16;
    case 112:
    case 113:
    case 114:
      return by_depth(pixelcode::mirrored, depth);
    case 61:
      return pixelcode::mirrored | pixelcode::mono16;
    case 125:
      return pixelcode::line_mode | pixelcode::mono16;
    case 126:
      return depth == 12 ? pixelcode::taps_2 | pixelcode::mono12 : pixelcode::mono16;
    case 79:
      return pixelcode::mono16;
    case 139:
      return pixelcode::line_mode | pixelcode::mono14;
    default:
      return tns_dual ? by_depth(pixelcode::taps_2_selected, depth, k_depths_to_12) : by_depth(0, depth);
  }
}

uint32_t vexa_camstate::type37_pixel_code() const {
  constexpr uint32_t rgb8 = pixelcode::family_rgb | pixelcode::mono8;
  bool line_mode = offers(m_cmdAMD, 'T') && letter_is(m_cmdAMD, 'T');
  switch (m_outputFormat) {
    case ident_serial_12:
      return with_line_mode(pixelcode::family_rgb_serial | pixelcode::mono12, line_mode);
    case ident_parallel_8:
      return with_line_mode(rgb8, line_mode);
    case ident_parallel_12b:
      // The line modes carry these 8-bit samples without their 12-bit container.
      return line_mode ? pixelcode::line_mode | rgb8 : rgb8 | pixelcode::container_12bit;
    default:
      return with_line_mode(pixelcode::family_rgb | pixelcode::mono12, line_mode);
  }
}

uint32_t vexa_camstate::type100_pixel_code(int32_t depth) const {
  bool binned = !letter_is(m_cmdSMD, 'N') && m_cmdSPX.get_effectivevalue() > 1;
  bool integrating = letter_is(m_cmdSMD, 'N') && m_cmdIPR.is_readable() && letter_is(m_cmdIPR, 'I');
  // "OMD" 'B' delivers a frame bundle in one buffer frame, frame below frame.
  uint32_t layout = m_cmdOMD.is_readable() && letter_is(m_cmdOMD, 'B') ? pixelcode::layout_bundle_stacked : 0;
  if (binned || integrating) return by_depth(layout, depth);
  return by_depth(layout | pixelcode::taps_2_halves, depth, k_depths_to_12);
}

uint32_t vexa_camstate::window_pixel_code(int32_t depth) const {
  if (letter_is(m_cmdDXO, 'O')) return pixelcode::layout_extracted | k_deca_packed16;
  if (letter_is(m_cmdAMD, 'L')) {
    uint32_t code = window_code(depth);
    // A frame read backward is the image flipped, neither mirrored nor transposed.
    if (m_cmdFRD.is_readable() && letter_is(m_cmdFRD, 'B'))
      code = (code & ~pixelcode::orientation_mask) | pixelcode::flipped;
    return code;
  }
  // The order in which the two halves of the sensor reach the grabber.
  uint32_t split = pixelcode::layout_split_first_reversed;
  if (letter_is_any(m_cmdAMD, "WD") && m_cmdWRD.is_supported()) {
    if (letter_is(m_cmdWRD, 'F')) split = pixelcode::layout_split_forward;
    if (letter_is(m_cmdWRD, 'B')) split = pixelcode::layout_split_reversed;
    if (letter_is(m_cmdWRD, 'C')) split = pixelcode::layout_split_second_reversed;
  }
  return split | window_code(depth);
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
  // The bit depth as the camera reports it: a model whose setup gives none has it from "CAI I".
  const int32_t bits = get_bitdepth();
  if (mode == k_mode_8bit) return (m_cmdADS.is_readable() && m_cmdADS.is_value_allowed(8)) || bits == 8;
  if (mode == k_mode_wide) {
    for (int32_t depth : {10, 12, 14, 16}) {
      if ((m_cmdADS.is_readable() && m_cmdADS.is_value_allowed(depth)) || bits == depth) return true;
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
