#include "linesensor/gen1/frame_regions.h"

#include <algorithm>

#include "base/whole_number.h"

namespace zyra {

namespace {

constexpr int32_t k_pacedFrameMode = 10;
constexpr int32_t k_areaFrameMode = 8;
constexpr int64_t k_memoryUnit = 524288;  // bytes per unit of the record's memory word
constexpr int32_t k_areaPositionStep = 8;

int32_t step_or_one(int32_t step) { return step == 0 ? 1 : step; }

}  // namespace

vertical_plan plan_vertical_limits(const line_limit_inputs& in, int32_t verticalBinning) {
  const vertical_plan bundle{
      .lines = in.bundleHeight, .lastPosition = 0, .positionStep = 0, .sizeMin = 1, .sizeStep = 1, .multiplier = 1};
  if (in.cameraRecord) {
    if (in.mode == k_pacedFrameMode)
      return {.lines = in.recordStages,
              .lastPosition = 0,
              .positionStep = 0,
              .sizeMin = in.recordStages,
              .sizeStep = 0,
              .multiplier = verticalBinning};
    // A record without a line width has no memory per line.
    if (in.recordMemory == 0 || in.recordWidth < 1) return bundle;
    int64_t lines = int64_t{in.recordMemory} * k_memoryUnit / in.recordWidth;
    if (in.pixelDivisor != 0) lines /= in.pixelDivisor;
    if (in.paced) lines = std::min(lines, int64_t{in.pacedLinesMax} + in.sensorLines);
    const int32_t held = saturated_int(lines);
    return {.lines = held, .lastPosition = held - 1, .positionStep = 1, .sizeMin = 1, .sizeStep = 1, .multiplier = 1};
  }
  if (in.mode == k_areaFrameMode || in.mode == k_pacedFrameMode)
    return {.lines = in.sensorLines,
            .lastPosition = in.sensorLines - k_areaPositionStep,
            .positionStep = k_areaPositionStep,
            .sizeMin = 1,
            .sizeStep = 1,
            .multiplier = verticalBinning};
  return bundle;
}

void fill_binned_limits(subarraylimits& limits, const vertical_plan& plan, int32_t sensorWidth, int32_t h) {
  limits.h_position = {0, 0, 0};
  const int32_t lastPosition = saturated_int(int64_t{h} * (int64_t{plan.lastPosition} + 1) - 1);
  limits.v_position = {0, lastPosition, lastPosition == 0 ? 0 : step_or_one(plan.positionStep)};
  const int32_t width = h > 0 ? sensorWidth / h : 0;
  limits.h_size = {width, width, 0};
  const int32_t most = saturated_int(int64_t{plan.lines} * plan.multiplier);
  limits.v_size = {plan.sizeMin, most, plan.sizeMin == most ? 0 : step_or_one(plan.sizeStep)};
}

}  // namespace zyra
