// What a coaxial camera sends: the pixel format of its frames as the link delivers them.
#include "iidc2/gen2/coax_view.h"
#include "viewcore/property_ids.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

// Pixel-format types of the map, and what each puts into the device format code.
constexpr int32_t k_pixelMono8 = 1;
constexpr int32_t k_pixelMono12 = 2;
constexpr int32_t k_pixelMono12Packed = 3;
constexpr int32_t k_pixelMono16 = 4;
constexpr uint32_t k_codePacked12 = 0x3200;
constexpr uint32_t k_codeWide16 = 0x300;
// The line-scan image format marks its frames; a bundle of frames comes as one.
constexpr int32_t k_lineFormatType = 6;
constexpr uint32_t k_codeLineFormat = 0x40000000;
constexpr uint32_t k_codeBundle = 0x70000000;
// The image format whose frames a backward readout turns upside down.
constexpr int32_t k_reversibleFormatType = 2;
constexpr int32_t k_readoutBackward = 2;
constexpr uint32_t k_codeFlipVertical = 0x2000000;
constexpr uint32_t k_dataTypePacked = 4;
constexpr uint32_t k_flagPacked = 0x1;
constexpr uint32_t k_flagBidirectional = 0x4;
constexpr int32_t k_colorMono = 1;

struct pixel_row {
  int32_t type;
  uint32_t bits;
  uint32_t family;
};
constexpr pixel_row k_pixelRows[] = {
    {k_pixelMono8, 8, 0},
    {k_pixelMono12, 12, 0},
    {k_pixelMono12Packed, 12, k_codePacked12},
    {k_pixelMono16, 16, k_codeWide16},
};

}  // namespace

// While capturing, the properties the capture was set up with decide; outside it the camera does.
result viewiidc2coax::get_device_pixelformat(imageformat& format) {
  int32_t type = k_pixelMono16;
  if (is_capturing()) {
    if (value_of(prop_index::colortype) != k_colorMono) {
      format = imageformat{};  // the link carries monochrome pixels only
      return ZYRA_OK;
    }
    const int32_t bits = value_of(prop_index::bit_per_channel);
    if (bits == 8) {
      type = k_pixelMono8;
    } else if (bits == 12) {
      type = has_extrapixeltype() ? k_pixelMono12Packed : k_pixelMono12;
    }
  } else {
    type = m_regmap->get_pixel_format().value_or(k_pixelMono16);
  }
  const pixel_row* row = &k_pixelRows[3];
  for (const pixel_row& each : k_pixelRows) {
    if (each.type == type) row = &each;
  }
  const std::optional<int32_t> imageFormat = m_regmap->get_image_format();
  imageformat device{};
  device.code = row->family | row->bits;
  if (imageFormat == k_lineFormatType) device.code |= k_codeLineFormat;
  if (is_framebundle_on()) device.code += k_codeBundle;
  if (imageFormat == k_reversibleFormatType && m_regmap->get_readout_direction() == k_readoutBackward) {
    device.code |= k_codeFlipVertical;
  }
  if (m_datatype == k_dataTypePacked) device.flags |= k_flagPacked;
  if (is_readout_bidirectional()) device.flags |= k_flagBidirectional;
  return apply_orientation_to_format(format, device);
}

// The link's subarray limits come with its capture set-up; until then the view offers no capture.
result viewiidc2coax::get_subarray_limits(subarraylimits& /*limits*/, int32_t& /*horizontal*/, int32_t& /*vertical*/) {
  return ZYRAERR_NOTSUPPORT;
}

}  // namespace zyra
