/*
 * Computes which window a camera should read out and where the wanted acquisition region lies
 * inside it. binned_region_limits turns limits into binned pixels and lets the grabber refine
 * them; fit_regions works in those units, fitting each axis separately through window_axis before
 * it checks the result. sensor_pixel_limits goes the other way, giving limits in sensor pixels.
 * Throughout, a step of 0 means that the value cannot be moved. write_window_pair sends a start
 * and length in an order that depends on the direction of the move.
 */
#include "specialline/region_fit.h"

#include <algorithm>

#include "bridge/grab_object.h"

namespace zyra {
namespace {

constexpr int32_t k_byte_bits = 8;

void divide(int_limits& axis, int32_t factor) {
  axis.min /= factor;
  axis.max /= factor;
  axis.step /= factor;
  // An axis with a single value gets step 0, which window_axis reads as fixed. Otherwise the step
  // stays at least 1: a step of 2 at binning 4 divides to 0 and would wrongly look fixed.
  axis.step = axis.min == axis.max ? 0 : std::max(axis.step, 1);
}

int32_t round_down(int32_t value, int32_t step) { return step > 0 ? value / step * step : value; }
// Takes 64 bits so that adding step - 1 cannot overflow near the 32-bit maximum. With step 8, 22
// becomes 24 and 24 stays 24.
int32_t round_up(int64_t value, int32_t step) {
  return step > 0 ? static_cast<int32_t>((value + step - 1) / step * step) : static_cast<int32_t>(value);
}

void pixel_axis(int_limits& position, int_limits& size, int32_t full, int32_t factor, pixel_limits_rule rule) {
  if (position.step != 0 && size.step != 0) {
    // This rule uses the position step unscaled for both position and size, and it also becomes
    // the smallest size.
    if (rule == pixel_limits_rule::position_step) {
      const int32_t step = position.step;
      position = {.min = 0, .max = round_down(full - size.step, step), .step = step};
      size = {.min = step, .max = full, .step = step};
      return;
    }
    // Steps and the smallest size are scaled by the binning, while size.max is taken as it stands.
    // With full 2048, both steps 4 and factor 2, the step is 8 and the last position 2040. The
    // position is set first because it needs the old size.step.
    const int32_t step = position.step * factor;
    position = {.min = 0, .max = round_down(full - size.step * factor, step), .step = step};
    size = {.min = size.min * factor, .max = size.max, .step = step};
    return;
  }
  position = {.min = 0, .max = 0, .step = 0};
  size = {.min = full, .max = full, .step = 0};
}

// One axis of the window: its start and length relative to the camera's extent, and the
// acquisition start made relative to the window.
struct axis_fit {
  int32_t start = 0;
  int32_t length = 0;
};

// Picks the window for one axis by which of start and length can move. acqStart comes in relative
// to the camera's extent and is reduced by the window start wherever that is not 0, so the caller
// must not subtract it again.
axis_fit window_axis(const int_limits& position, const int_limits& size, int32_t extent, int32_t& acqStart,
                     int32_t acqLength, int32_t previousLength, stepped_axis rule, int32_t alignment) {
  const bool positionSteps = position.step != 0;
  const bool sizeSteps = size.step != 0;
  const int64_t acqEnd = int64_t{acqStart} + acqLength;
  if (!positionSteps && !sizeSteps) return {.start = 0, .length = extent};
  // The window has to begin at 0, so its length must reach the acquisition's end: start 100,
  // length 50 and step 64 give 192.
  if (!positionSteps) return {.start = 0, .length = round_up(acqEnd, size.step)};
  if (!sizeSteps) {
    const int32_t start = round_down(acqStart, position.step);
    acqStart -= start;
    // The far end stays where the previous length put it, so the caller's window must hold a
    // meaningful length beforehand.
    return {.start = start, .length = previousLength - start};
  }
  if (rule == stepped_axis::whole) return {.start = 0, .length = extent};
  if (rule == stepped_axis::aligned_span) {
    // With start 10, length 20 and both steps 8, the window starts at 8 and is 24 long, leaving
    // acqStart at 2. If the rounded end passes size.max, the full extent is used and acqStart
    // stays unchanged.
    const int32_t start = round_down(acqStart, position.step);
    const int32_t length = round_up(acqEnd - start, size.step);
    if (int64_t{start} + length > size.max) return {.start = 0, .length = extent};
    acqStart -= start;
    return {.start = start, .length = length};
  }
  // The smallest window placed at 0 already ends exactly where the acquisition does.
  if (acqEnd == size.min) return {.start = 0, .length = size.min};
  int32_t start = round_down(acqStart, position.step);
  int32_t length = std::max(round_up(acqEnd - start, size.step), size.min);
  const int32_t widest = alignment > 0 ? round_down(size.max, alignment) : size.max;
  // A window that runs past the aligned width slides back instead of shrinking. With size.max 100,
  // alignment 16, size.min 32 and an acquisition of 10 at 80, the widest end is 96, so the start
  // moves from 80 to 64 and acqStart becomes 16.
  if (int64_t{start} + length > widest) start = std::max(0, widest - length);
  // Sliding cannot help when the length itself is too large; the full extent is the last resort.
  if (int64_t{start} + length > size.max) {
    start = 0;
    length = extent;
  }
  acqStart -= start;
  return {.start = start, .length = length};
}

}  // namespace

void binned_region_limits(subarraylimits& limits, region_binning binning, const imageformat& format, grabbase3* grabber,
                          int32_t widthAlignment) {
  divide(limits.h_position, binning.horizontal);
  divide(limits.h_size, binning.horizontal);
  divide(limits.v_position, binning.vertical);
  divide(limits.v_size, binning.vertical);
  limits.width_alignment = 0;
  limits.format = format;
  limits.format.flags &= imageformat_copied_flags;
  if (grabber == nullptr) return;
  const int32_t maxBefore = limits.h_size.max;
  grabber->refine_region_limits(&limits);  // a grabber that cannot refine leaves the limits
  const int32_t bits = static_cast<int32_t>(format.code & pixelcode::sample_bits_mask);
  // Samples above 8 bits take two bytes, so the same alignment spans half as many pixels.
  const int32_t multiple = bits > k_byte_bits ? widthAlignment / 2 : widthAlignment;
  if (maxBefore == 0 || multiple <= 0 || limits.h_size.max == maxBefore) return;
  // Undoes a change of the maximum that brought an unaligned width onto the multiple. With
  // multiple 8, a width of 1020 refined to 1016 goes back to 1020.
  if (maxBefore % multiple != 0 && limits.h_size.max % multiple == 0) limits.h_size.max = maxBefore;
}

void sensor_pixel_limits(subarraylimits& limits, int32_t fullWidth, int32_t fullHeight, region_binning binning,
                         pixel_limits_rule rule) {
  pixel_axis(limits.h_position, limits.h_size, fullWidth, binning.horizontal, rule);
  pixel_axis(limits.v_position, limits.v_size, fullHeight, binning.vertical, rule);
}

bool fit_regions(const region_request& request, const subarraylimits& limits, grabbase3* grabber, frameregion& window,
                 frameregion& acquisition) {
  const region_binning binning = request.binning;
  // Checked first because both factors are divisors below.
  if (binning.horizontal < 1 || binning.vertical < 1) return false;
  const camera_region& camera = request.camera;
  const camera_region binned{.x = camera.x / binning.horizontal,
                             .y = camera.y / binning.vertical,
                             .width = camera.width / binning.horizontal,
                             .height = camera.height / binning.vertical};
  if (!request.subarray) {
    window.x = 0;
    window.y = 0;
    window.width = binned.width;
    window.height = binned.height;
    acquisition.x = 0;
    acquisition.y = 0;
    acquisition.width = binned.width;
    acquisition.height = binned.height;
  } else {
    const camera_region& wanted = request.wanted;
    // With size_only the position is not compared, so a start before the camera's region can give
    // negative values; the checks after the fitting refuse those.
    const bool fits = request.fit == subarray_fit::size_only
                          ? camera.width >= wanted.width && camera.height >= wanted.height
                          : wanted.x >= camera.x && wanted.y >= camera.y &&
                                int64_t{wanted.x} + wanted.width <= int64_t{camera.x} + camera.width &&
                                int64_t{wanted.y} + wanted.height <= int64_t{camera.y} + camera.height;
    if (!fits) return false;
    acquisition.x = (wanted.x - camera.x) / binning.horizontal;
    acquisition.y = (wanted.y - camera.y) / binning.vertical;
    acquisition.width = wanted.width / binning.horizontal;
    acquisition.height = wanted.height / binning.vertical;
    // window.width and window.height are still the caller's earlier values here and serve as the
    // previous lengths; the results are stored only after both axes are done.
    const axis_fit h = window_axis(limits.h_position, limits.h_size, binned.width, acquisition.x, acquisition.width,
                                   window.width, request.horizontal, limits.width_alignment);
    const axis_fit v = window_axis(limits.v_position, limits.v_size, binned.height, acquisition.y, acquisition.height,
                                   window.height, request.vertical, 0);
    window.x = h.start;
    window.width = h.length;
    window.y = v.start;
    window.height = v.length;
  }
  const bool sound = window.x >= 0 && window.y >= 0 && window.width >= 0 && window.height >= 0 && acquisition.x >= 0 &&
                     acquisition.y >= 0 && acquisition.width >= 0 && acquisition.height >= 0;
  const bool inside =
      int64_t{window.x} + window.width <= camera.width && int64_t{window.y} + window.height <= camera.height;
  const bool covered = int64_t{acquisition.x} + acquisition.width <= window.width &&
                       int64_t{acquisition.y} + acquisition.height <= window.height;
  // By this point both output regions have been overwritten, so a caller must not use them after
  // false.
  if (!sound || !inside || !covered) return false;
  window.right_margin = binned.width - window.x - window.width;
  window.format = request.format;
  window.format.flags &= imageformat_copied_flags;
  if (grabber != nullptr) grabber->refine_region_settings(&window);
  // The grabber may have narrowed the window after the coverage check, so the acquisition width is
  // cut to match.
  if (window.width < acquisition.width) acquisition.width = window.width;
  return true;
}

result write_window_pair(const window_pair& pair, pair_sends sends, const std::function<result(int32_t)>& writeStart,
                         const std::function<result(int32_t)>& writeLength) {
  const bool all = sends == pair_sends::both;
  const bool startBack = pair.start < pair.oldStart;
  // A start that moves back goes first, otherwise the length does, so the window does not
  // overshoot in between. From 100/200 to 0/300, sending the length first would briefly ask for an
  // end at 400; from 0/300 to 100/200, sending the start first would do the same.
  if (startBack) ZYRA_TRY(writeStart(pair.start));
  if (all || pair.length != pair.oldLength) ZYRA_TRY(writeLength(pair.length));
  if (!startBack && (all || pair.start != pair.oldStart)) ZYRA_TRY(writeStart(pair.start));
  return ZYRA_OK;
}

}  // namespace zyra
