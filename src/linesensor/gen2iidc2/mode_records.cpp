#include "linesensor/gen2iidc2/mode_records.h"

#include <algorithm>

#include "iidc2/regmap/register_map.h"

namespace zyra {
namespace {

constexpr int32_t k_format8bit = 1;
constexpr int32_t k_format12bit = 2;
constexpr int32_t k_format12bitPacked = 3;
constexpr int32_t k_pixelTypeMono8 = 1;
constexpr int32_t k_pixelTypeMono16 = 2;

constexpr line_bundle_range k_bundleRange{.minimum = 1, .maximum = 0x10000, .step = 1, .defaultHeight = 128};

}  // namespace

pixel_depth pixel_depth_of_format(int32_t pixelFormatType) {
  if (pixelFormatType == k_format8bit) return {8, k_pixelTypeMono8};
  if (pixelFormatType == k_format12bit || pixelFormatType == k_format12bitPacked) return {12, k_pixelTypeMono16};
  return {16, k_pixelTypeMono16};
}

int32_t mode_binning_of_vertical(int32_t vertical) {
  return vertical == 2 || vertical == 4 || vertical == 8 ? vertical : 1;
}

void record_mode_settings(iidc2regmap& regmap, sensor_mode_record& record) {
  if (std::optional<int32_t> format = regmap.get_pixel_format()) {
    const pixel_depth depth = pixel_depth_of_format(*format);
    record.bitsPerChannel = depth.bits;
    record.pixelType = depth.type;
  }
  if (std::optional<std::array<int32_t, 2>> binning = regmap.get_binning()) {
    record.binning = mode_binning_of_vertical((*binning)[1]);
    record.binningIndependent = 1;
    record.binningHorz = 1;
    record.binningVert = 1;
  }
  if (std::optional<iidc2rect> rect = regmap.get_image_rect()) {
    record.hpos = rect->hpos;
    record.hsize = rect->hsize;
    record.vpos = rect->vpos;
    record.vsize = std::max(rect->vsize, regmap.stored_line_count());
  }
  record.triggerSource = 1;
  record.triggerMode = 1;
  record.triggerActive = 1;
}

std::optional<line_bundle_range> offered_bundle_range(uint32_t formatCaps, int32_t stageCount,
                                                      int32_t modelLinesPerFrame) {
  line_bundle_range range = k_bundleRange;
  if ((formatCaps & mode_format::line_cap) != 0) {
    // LINE bundles take the fixed default.
  } else if ((formatCaps & mode_format::tdi_cap) != 0) {
    range.defaultHeight = stageCount >= 1 ? stageCount : k_bundleRange.defaultHeight;
  } else {
    return std::nullopt;
  }
  if (modelLinesPerFrame > 0) range.defaultHeight = modelLinesPerFrame;
  return range;
}

line_bundle_range fit_bundle_range(line_bundle_range range, const std::optional<std::array<int32_t, 4>>& answer) {
  const std::array<int32_t, 4> block = answer.value_or(std::array<int32_t, 4>{});
  range.minimum = block[0];
  range.maximum = std::min(range.maximum, block[1]);
  range.step = block[2];
  return range;
}

}  // namespace zyra
