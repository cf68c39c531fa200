/*
 * Reads the settings of one sensor mode into its record, and works out how many lines a bundle may
 * hold. The bundle range is built in two steps: the camera's capabilities and line counts choose
 * the default height, then the grabber's answer narrows the limits.
 */
#include "linesensor/gen2iidc2/mode_records.h"

#include <algorithm>

#include "iidc2/common/format_records.h"
#include "iidc2/regmap/register_map.h"

namespace zyra {
namespace {

constexpr line_bundle_range k_bundleRange{.minimum = 1, .maximum = 0x10000, .step = 1, .defaultHeight = 128};

}  // namespace

void record_mode_settings(iidc2regmap& regmap, int32_t formatType, sensor_mode_record& record) {
  // The record's own values go in first, so copying back after the read keeps those the camera did
  // not supply.
  iidc2formatinfo format{.bits = record.bitsPerChannel,
                         .pixelType = record.pixelType,
                         .verticalBinning = record.binning,
                         .area = {record.hpos, record.hsize, record.vpos, record.vsize}};
  read_format_settings(regmap, formatType, format, {.twelveBitsAsMono16 = true});
  record.bitsPerChannel = format.bits;
  record.pixelType = format.pixelType;
  record.binning = format.verticalBinning;
  // A mode starts with its factors joined, 1 x 1; the camera keeps no separate factors a format.
  record.binningIndependent = 1;
  record.binningHorz = 1;
  record.binningVert = 1;
  record.hpos = format.area[0];
  record.hsize = format.area[1];
  record.vpos = format.area[2];
  // The height is never below the stored line count: a height of 1 with 128 stored lines is
  // recorded as 128.
  record.vsize = std::max(format.area[3], static_cast<double>(regmap.stored_line_count()));
  record.triggerSource = format.triggerSource;
  record.triggerMode = format.triggerMode;
  record.triggerActive = format.triggerActive;
}

std::optional<line_bundle_range> offered_bundle_range(uint32_t formatCaps, int32_t stageCount,
                                                      int32_t modelLinesPerFrame) {
  line_bundle_range range = k_bundleRange;
  // LINE is tested first, so a camera offering both keeps 128 whatever its stage count. With TDI
  // alone, 256 stages give 256 and 0 stages give 128.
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
  // An answer of 16, 4096, 16 turns 1 to 65536 into 16 to 4096 in steps of 16, while
  // `defaultHeight` passes through unchanged.
  range.maximum = std::min(range.maximum, block[1]);
  range.step = block[2];
  return range;
}

}  // namespace zyra
