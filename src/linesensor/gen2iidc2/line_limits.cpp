/*
 * Turns the camera's size record into the position and size limits of a sub-array, either in the
 * camera's binned pixels or multiplied back by the binning factors. The record is first read into
 * named signed values, then each axis goes through one shared rule. A bundle maximum, when given,
 * replaces the vertical axis with a plain range of lines.
 */
#include "linesensor/gen2iidc2/line_limits.h"

#include <algorithm>
#include <limits>

namespace zyra {
namespace {

// Words of the IMAGE SIZE information record.
enum info_word : size_t {
  // Words 1 to 4 describe the horizontal axis and 6 to 9 the vertical one; words 0 and 5 are not
  // used here.
  w_hpos_step = 1,
  w_hsize_min = 2,
  w_hsize_step = 3,
  w_hsize_max = 4,
  w_vpos_step = 6,
  w_vsize_min = 7,
  w_vsize_step = 8,
  w_vsize_max = 9,
};

// A word beyond the signed range becomes 2147483647 instead of turning negative.
int32_t word(const iidc2regionlimits& words, info_word w) {
  return static_cast<int32_t>(std::min<uint32_t>(words[w], std::numeric_limits<int32_t>::max()));
}

// The product is formed in 64 bits before it is clamped: 2000000000 times 2 gives 2147483647, not
// a wrapped value.
int32_t scaled(int64_t value, int32_t factor) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(value * factor, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// A fixed size leaves the window nowhere to move; otherwise it moves by `movingStep`.
void fill_axis(int_limits& position, int_limits& size, int32_t sizeMin, int32_t sizeStep, int32_t sizeMax,
               int32_t movingStep) {
  position.min = 0;
  size.max = sizeMax;
  if (sizeMax == sizeMin) {
    size.min = sizeMax;
    position.max = 0;
    position.step = 0;
    size.step = 0;
    return;
  }
  size.min = sizeMin;
  size.step = sizeStep;
  // The furthest position is the one the smallest window can reach: sizes 64 to 2048 allow
  // positions 0 to 1984.
  position.max = sizeMax - sizeMin;
  position.step = movingStep;
}

void fill_bundle(subarraylimits& limits, int32_t bundleMaximum) {
  limits.v_position = {};
  limits.v_size = {.min = 1, .max = bundleMaximum, .step = 1};
}

}  // namespace

camera_size_info size_info_of(const iidc2regionlimits& words) {
  return {.hposStep = word(words, w_hpos_step),
          .hsizeMin = word(words, w_hsize_min),
          .hsizeStep = word(words, w_hsize_step),
          .hsizeMax = word(words, w_hsize_max),
          .vposStep = word(words, w_vpos_step),
          .vsizeMin = word(words, w_vsize_min),
          .vsizeStep = word(words, w_vsize_step),
          .vsizeMax = word(words, w_vsize_max)};
}

// With heights 8 to 1024 the vertical position gets a maximum and a step of 1016, which leaves
// just 0 and 1016.
void fill_camera_limits(subarraylimits& limits, const camera_size_info& info, std::optional<int32_t> bundleMaximum) {
  fill_axis(limits.h_position, limits.h_size, info.hsizeMin, info.hsizeStep, info.hsizeMax, info.hposStep);
  if (bundleMaximum) {
    fill_bundle(limits, *bundleMaximum);
    return;
  }
  // Vertically an area camera moves a window by its span: it offers the top and the bottom only.
  fill_axis(limits.v_position, limits.v_size, info.vsizeMin, info.vsizeStep, info.vsizeMax,
            info.vsizeMax - info.vsizeMin);
}

void fill_binned_camera_limits(subarraylimits& limits, const camera_size_info& info, int32_t h, int32_t v,
                               std::optional<int32_t> bundleMaximum) {
  // Scaling comes before the axis rule, so position ranges grow with the sizes: widths 64 to 2048
  // at h = 2 become 128 to 4096, with positions up to 3968. The bundle maximum counts lines and is
  // not multiplied by v.
  const camera_size_info binned{.hposStep = scaled(info.hposStep, h),
                                .hsizeMin = scaled(info.hsizeMin, h),
                                .hsizeStep = scaled(info.hsizeStep, h),
                                .hsizeMax = scaled(info.hsizeMax, h),
                                .vposStep = scaled(info.vposStep, v),
                                .vsizeMin = scaled(info.vsizeMin, v),
                                .vsizeStep = scaled(info.vsizeStep, v),
                                .vsizeMax = scaled(info.vsizeMax, v)};
  fill_axis(limits.h_position, limits.h_size, binned.hsizeMin, binned.hsizeStep, binned.hsizeMax, binned.hposStep);
  if (bundleMaximum) {
    fill_bundle(limits, *bundleMaximum);
  } else {
    fill_axis(limits.v_position, limits.v_size, binned.vsizeMin, binned.vsizeStep, binned.vsizeMax, binned.vposStep);
  }
  // The base fits the height to the frame lines itself, and the window needs no alignment.
  limits.v_size.step = 0;
  limits.width_alignment = 0;
}

}  // namespace zyra
