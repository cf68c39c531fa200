/*
 * Translates pixel format types in two directions: into the device code and flags of the frames a
 * camera sends, and into the bits and pixel type of a format's record. read_format_settings reads
 * whichever format the camera has selected at that moment, so selection has to come first. A
 * reading that comes back empty leaves its fields in the record as they were.
 */
#include "iidc2/common/format_records.h"

#include "viewcore/property_ids.h"

namespace zyra {
namespace {

// Pixel format types of the register map.
constexpr int32_t k_pixelMono8 = 1;
constexpr int32_t k_pixelMono12 = 2;
constexpr int32_t k_pixelMono12Packed = 3;

// Device format codes by pixel format type; frame bundles add their layout nibble.
constexpr uint32_t k_codeMono8 = 0x0008;
constexpr uint32_t k_codeMono12 = 0x030C;
constexpr uint32_t k_codeMono12Packed = 0x320C;
constexpr uint32_t k_codeMono16 = 0x0310;
constexpr uint32_t k_codeBundle = 0x70000000;
constexpr uint32_t k_flagPacked = 0x1;

}  // namespace

imageformat device_pixel_format(int32_t type, bool frameBundle, bool packed) {
  imageformat device{};
  switch (type) {
    case k_pixelMono8:
      device.code = k_codeMono8;
      break;
    case k_pixelMono12:
      device.code = k_codeMono12;
      break;
    case k_pixelMono12Packed:
      device.code = k_codeMono12Packed;
      break;
    case 0:
      device.code = 0;
      break;
    default:
      device.code = k_codeMono16;
      break;
  }
  // The codes above leave the top nibble clear, so adding only sets it: MONO8 becomes 0x70000008,
  // and type 0 becomes 0x70000000.
  if (frameBundle) device.code += k_codeBundle;
  if (packed) device.flags |= k_flagPacked;
  return device;
}

// Here `type` is the image format type, which decides where the area is read; the pixel format
// type comes from the register map.
void read_format_settings(iidc2regmap& regmap, int32_t type, iidc2formatinfo& record, format_settings_rule rule) {
  if (std::optional<int32_t> pixel = regmap.get_pixel_format()) {
    // Every type other than the three named ones is recorded as 16 bits, matching the default case
    // of device_pixel_format.
    record.bits = *pixel == k_pixelMono8 ? 8 : (*pixel == k_pixelMono12 || *pixel == k_pixelMono12Packed) ? 12 : 16;
    record.pixelType =
        *pixel == k_pixelMono8 ? propvalue::image_pixel_type::mono8
        : (*pixel == k_pixelMono12 || *pixel == k_pixelMono12Packed)
            ? (rule.twelveBitsAsMono16 ? propvalue::image_pixel_type::mono16 : propvalue::image_pixel_type::mono12)
            : propvalue::image_pixel_type::mono16;
  }
  std::optional<double> horizontal = regmap.get_real(*regmap.feature(feature_id::binning_horizontal));
  std::optional<double> vertical = regmap.get_real(*regmap.feature(feature_id::binning_vertical));
  // Both binnings must be readable, although only the vertical one is kept. Factors other than 2,
  // 4 and 8 are recorded as 1.
  if (horizontal && vertical) {
    const double v = *vertical;
    record.verticalBinning = (v == 2 || v == 4 || v == 8) ? v : 1;
  }
  if (type == k_splitViewFormatType || type == k_dualLightSheetFormatType) {
    if (std::optional<iidc2region> area = regmap.get_region(*regmap.feature(feature_id::array_of_image_size), 0)) {
      // The region's four words go in unchanged, in the order hpos, hsize, vpos, vsize that the
      // other branch writes by name.
      record.area = {static_cast<double>(area->w0), static_cast<double>(area->w1), static_cast<double>(area->w2),
                     static_cast<double>(area->w3)};
    }
  } else if (std::optional<iidc2rect> rect = regmap.get_rect(*regmap.feature(feature_id::image_size))) {
    // The map keeps no line-bundle line count of its own, so the height stands as read.
    record.area = {static_cast<double>(rect->hpos), static_cast<double>(rect->hsize), static_cast<double>(rect->vpos),
                   static_cast<double>(rect->vsize)};
  }
  // Set without asking the camera, so these three are overwritten even when the readings above
  // fail.
  record.triggerSource = record.triggerMode = record.triggerActive = 1;
}

}  // namespace zyra
