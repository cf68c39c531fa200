// What the device delivers: the pixel format of the transfer as the camera's letters, the host's
// options and the grabber's depth make it, and the small answers of the geometry family that read
// the camera's command objects.
#include <algorithm>
#include <array>
#include <optional>

#include "base/whole_number.h"
#include "frames/frame_layout.h"
#include "frames/image_format.h"
#include "vexa/driver/vexa_view.h"
#include "viewcore/device_values.h"

namespace zyra {
namespace {

namespace pc = pixelcode;

// Pairs of families that the BGR colour order exchanges.
struct family_pair {
  uint32_t rgb;
  uint32_t bgr;
};
constexpr std::array<family_pair, 6> k_bgrFamilies = {{
    {.rgb = 0x8000, .bgr = 0x8800},
    {.rgb = 0x9000, .bgr = 0x9800},
    {.rgb = 0xE000, .bgr = 0xF000},
    {.rgb = 0xE400, .bgr = 0xF400},
    {.rgb = 0xE800, .bgr = 0xF800},
    {.rgb = 0xEC00, .bgr = 0xFC00},
}};
// A family with this bit has a fixed colour order.
constexpr uint32_t k_fixedColourOrder = 0x80;

// The tap codes whose 12-bit samples the grabber may take packed.
constexpr std::array<uint32_t, 4> k_packableTaps = {0x20, 0x24, 0x28, 0x2C};
// Packed transfer: the family bits that go, and the one that comes.
constexpr uint32_t k_unpackedFamilyBits = 0xCF80;
// The grabber could not give the camera's depth.
constexpr uint32_t k_depthShort = 0x2000;

// Direct primary buffers of a multi-tap camera: the codes of a one-tap-wide subarray and of any other.
constexpr uint32_t k_lineModeTwoTap = 0x4028000C;
constexpr uint32_t k_lineModeOneTap = 0x4000000C;
constexpr uint32_t k_directOneTap = pc::mono12;
constexpr uint32_t k_directTwoTap = 0x28000C;

// The camera type whose subtracted, binned frames must be checked against the grabber's depth.
constexpr int32_t k_typeSubtractBinned = 100;
constexpr int32_t k_subtractBinning = 2;

uint32_t tap_code(uint32_t code) { return (code >> pc::tap_code_shift) & pc::tap_code_mask; }

uint32_t exchange_colour_order(uint32_t code) {
  const uint32_t family = code & pc::family_mask;
  if ((family & k_fixedColourOrder) != 0) return code;
  for (const family_pair& pair : k_bgrFamilies) {
    if (family == pair.rgb) return (code & ~pc::family_mask) | pair.bgr;
    if (family == pair.bgr) return (code & ~pc::family_mask) | pair.rgb;
  }
  return code;
}

bool is_12bit_container(uint32_t code) {
  const uint32_t container = code & pc::container_mask;
  return container == pc::container_12bit || (container == 0 && (code & pc::sample_bits_mask) == 12);
}

}  // namespace

result viewvexa::get_device_pixelformat(imageformat& format) {
  imageformat device = m_camstate.get_pixelformat();
  uint32_t code = device.code;

  if (m_options.m_flags1.has(camera_flags1::output_mirror)) {
    const uint32_t orientation = code & pc::orientation_mask;
    if (orientation == 0 || orientation == pc::mirrored) code ^= pc::mirrored;
  }
  if (readable_equals(m_properties, prop_index::colortype, propvalue::colortype::bgr)) {
    code = exchange_colour_order(code);
  }
  if (std::optional<imageformat> direct = direct_primary_format(code)) {
    format = *direct;
    return ZYRA_OK;
  }
  if (is_packed_transfer(code)) {
    code = (code & ~k_unpackedFamilyBits) | pc::family_packed;
  } else {
    code = check_grabber_depth(code);
  }
  take_digital_binning(device);
  device.kept_value = readable_value(m_properties, prop_index::high_contrast_mode).has_value() &&
                              m_camstate.m_optionBits.has(output_option::high_contrast_emulation)
                          ? 1
                          : 0;
  const bool mono12 = readable_equals(m_properties, prop_index::image_pixel_type, propvalue::image_pixel_type::mono12);
  device.flags = (device.flags & ~imageformat_packed12) | (mono12 ? imageformat_packed12 : 0);
  device.code = code;
  return apply_orientation_to_format(format, device);
}

// In direct primary-buffer mode a multi-tap camera with a subarray delivers its rows as one tap
// reads them; the record then carries nothing but that code.
std::optional<imageformat> viewvexa::direct_primary_format(uint32_t code) {
  if (!readable_equals(m_properties, prop_index::primary_buffer_mode, propvalue::primary_buffer_mode::direct) ||
      imageformat_tap_count(m_camstate.get_pixelformat().code) <= 1 ||
      !readable_equals(m_properties, prop_index::subarray_mode, propvalue::off_on::on)) {
    return std::nullopt;
  }
  const zyra_property* width = m_properties.device(prop_index::subarray_hsize);
  const bool one_step = width != nullptr && width->get_elementvalue(0) == width->get_step();
  imageformat direct;
  if (code == k_lineModeTwoTap) {
    direct.code = one_step ? k_lineModeOneTap : k_lineModeTwoTap;
  } else {
    direct.code = one_step ? k_directOneTap : k_directTwoTap;
  }
  return direct;
}

// A link that runs between the packing threshold and twice it takes 12-bit multi-tap data packed.
bool viewvexa::is_packed_transfer(uint32_t code) const {
  const int32_t threshold = m_camstate.m_packedThreshold;
  if (threshold <= 0 || !is_12bit_container(code)) return false;
  if (std::find(k_packableTaps.begin(), k_packableTaps.end(), tap_code(code)) == k_packableTaps.end()) return false;
  const uint64_t link = static_cast<uint32_t>(m_channelInfo.link_rate);
  return link > static_cast<uint64_t>(threshold) && link < 2 * static_cast<uint64_t>(threshold);
}

// Where the host keeps the bit depth, the depth the host asked for replaces the camera's, and the
// grabber must be able to carry it.
uint32_t viewvexa::check_grabber_depth(uint32_t code) {
  const vexa_camstate& c = m_camstate;
  const int32_t depth = static_cast<int32_t>(code & pc::sample_bits_mask);
  int32_t asked = current_int(m_properties, prop_index::bit_per_channel);
  if (asked == 0) asked = depth;
  bool check = c.m_inputClipLevel != 0;
  bool replace = false;
  if (c.m_readbackFlags.has(readback_option::host_keeps_bit_depth) && !c.m_cmdADS.is_supported()) {
    if (asked != depth) {
      replace = true;
      check = true;
    } else if (m_typeCode == k_typeSubtractBinned &&
               current_int(m_properties, prop_index::subtract) == propvalue::off_on::on &&
               current_int(m_properties, prop_index::binning) == k_subtractBinning) {
      check = true;
    }
  }
  if (check) {
    int32_t grabber_depth = 0;
    if (m_grabber->get_item10012c2(&grabber_depth).failed() || grabber_depth < depth) code |= k_depthShort;
  }
  if (replace) {
    code = (code & ~pc::sample_bits_mask) | static_cast<uint32_t>(asked & pc::sample_bits_mask) | pc::container_16bit;
  }
  return code;
}

void viewvexa::take_digital_binning(imageformat& format) {
  if (!readable_value(m_properties, prop_index::digitalbinning_method).has_value()) return;
  format.grabber_value =
      current_int(m_properties, prop_index::digitalbinning_method) == propvalue::digitalbinning_method::addition ? 1
                                                                                                                 : 0;
  format.short_value_a = static_cast<int16_t>(readable_int(m_properties, prop_index::digitalbinning_horz).value_or(1));
  format.short_value_b = static_cast<int16_t>(readable_int(m_properties, prop_index::digitalbinning_vert).value_or(1));
}

// ---- small answers of the geometry family ----

// Reduced frames carry the camera's stamps, others the grabber's when it has them.
stamp_kind viewvexa::get_frameinfo_kind() {
  if (is_datareduction_on()) return stamp_kind::device_micros;
  return has_grabber_frameinfo() ? stamp_kind::unix_pair : stamp_kind::host_counter;
}

// A binning from the older calls on a camera with extended parameter blocks drops the subarray.
result viewvexa::finish_setbinning(int32_t) {
  if (!m_settings.extendedParameters) return ZYRA_OK;
  const result set = prop_setvalue(prop_id::subarray_mode, propvalue::off_on::off, 0, false);
  if (set.failed()) return set;
  update_properties().ignore();
  return set;
}

int32_t viewvexa::get_lutpointcount() {
  const cmd_LTD& lut = m_camstate.m_cmdLTD;
  return lut.is_supported() ? lut.point_count() : 0;
}

bool viewvexa::get_regiondataunits(int32_t& horizontal, int32_t& vertical) {
  const cmd_DXS& map = m_camstate.m_cmdDXS;
  const bool mapped = map.is_supported();
  horizontal = mapped ? map.horizontal_unit() : 0;
  vertical = mapped ? map.vertical_unit() : 0;
  return mapped;
}

}  // namespace zyra
