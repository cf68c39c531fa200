/*
 * Turns the camera's size words into position and size limits, fits regions to those limits, and
 * works out how frames lie in the transfer and in the host buffer. Each axis is handled alone
 * through a pair of int_limits, where a step of 0 stands for a value that cannot move. Fitting
 * widens a region to cover the request, and falls back to the full axis when the limits leave no
 * match. Bundle formats get a layout of their own in both the transfer and the buffer step.
 */
#include "iidc2/common/subarray_geometry.h"

#include <algorithm>

#include "base/whole_number.h"

namespace zyra {
namespace {

// Frame bundles are laid out by the format code's top nibble.
constexpr uint32_t k_bundleNibbleShift = 28;
constexpr uint32_t k_bundleNibbleA = 5;
constexpr uint32_t k_bundleNibbleB = 7;
constexpr int32_t k_stackedViews = 2;

int32_t int_of(uint32_t word) { return saturated_int(int64_t{word}); }

bool is_multiple(int32_t value, int32_t step) { return step != 0 && value % step == 0; }

// Rounding 10 to a step of 4 gives (10 + 3) / 4 * 4 = 12; a step of 0 or less returns the value
// unchanged.
int32_t round_up(int32_t value, int32_t step) {
  if (step <= 0) return value;
  return saturated_int((int64_t{value} + step - 1) / step * step);
}

uint32_t word_of(int64_t bytes) { return static_cast<uint32_t>(saturated_int(bytes)); }

// Words of the camera's image-size record.
constexpr size_t k_hPosUnit = 1;
constexpr size_t k_hSizeMin = 2;
constexpr size_t k_hSizeUnit = 3;
constexpr size_t k_hSizeMax = 4;
constexpr size_t k_vPosUnit = 6;
constexpr size_t k_vSizeMin = 7;
constexpr size_t k_vSizeUnit = 8;
constexpr size_t k_vSizeMax = 9;

}  // namespace

limit_axis_words horizontal_limit_words(const iidc2regionlimits& record) {
  return {record[k_hPosUnit], record[k_hSizeMin], record[k_hSizeUnit], record[k_hSizeMax]};
}

limit_axis_words vertical_limit_words(const iidc2regionlimits& record) {
  return {record[k_vPosUnit], record[k_vSizeMin], record[k_vSizeUnit], record[k_vSizeMax]};
}

void fill_limit_axis(int_limits& position, int_limits& size, const limit_axis_words& words,
                     const limit_axis_rule& rule) {
  position.min = 0;
  size.max = int_of(words.sizeMaximum);
  // Equal extremes mean a fixed size, so both steps become 0 and the position stays at 0.
  if (words.sizeMaximum == words.sizeMinimum) {
    size.min = int_of(words.sizeMaximum);
    position.max = position.step = size.step = 0;
    return;
  }
  size.min = rule.leastSize > 0 ? rule.leastSize : int_of(words.sizeMinimum);
  size.step = int_of(words.sizeUnit);
  const bool unusable = words.positionUnit == 0 || words.positionUnit == words.sizeMaximum;
  if (rule.fixPosition || (rule.fixUnusablePosition && unusable)) {
    position.max = position.step = 0;
    return;
  }
  position.step = int_of(words.positionUnit);
  // With a maximum of 2048, a camera minimum of 4 and a leastSize of 16, the last position is 2032
  // under fixUnusablePosition and 2044 without it.
  const int64_t least = rule.fixUnusablePosition ? int64_t{size.min} : int64_t{words.sizeMinimum};
  position.max = saturated_int(int64_t{words.sizeMaximum} - least);
}

void scale_limit_axis(int_limits& position, int_limits& size, int32_t factor) {
  for (int_limits* l : {&position, &size}) {
    l->min = saturated_int(int64_t{l->min} * factor);
    l->max = saturated_int(int64_t{l->max} * factor);
    l->step = saturated_int(int64_t{l->step} * factor);
  }
}

void apply_subarray_unit(int_limits& position, int_limits& size, int32_t unit, bool digital, bool unitsApply,
                         bool zeroStepCounts) {
  const bool zeroSteps = zeroStepCounts && (position.step == 0 || size.step == 0);
  const bool coarse = position.step > unit || size.step > unit || size.min > size.step;
  if (!digital && !(unitsApply && (zeroSteps || coarse))) return;
  // Unit 4 and a maximum of 2048 give sizes 4 to 2048 in fours and positions 0 to 2044, in ones
  // when digital and in fours otherwise.
  position.min = 0;
  size.min = unit;
  size.step = unit;
  position.step = digital ? 1 : unit;
  position.max = size.max - unit;
}

// Moves the start down to its step, lengthens by the same amount and rounds the length up. Steps
// of 4 and 8 turn 10 + 20 into 8 + 24, which still covers 10 to 30. On false, `pos` and `length`
// may already be changed, so the caller has to replace both.
bool align_subarray_axis(const int_limits& position, const int_limits& size, int32_t& pos, int32_t& length) {
  const int32_t ps = position.step;
  const int32_t ss = size.step;
  if (ps == 0 && ss == 0) return false;
  if (ps > 0) {
    const int32_t down = pos / ps * ps;
    length += pos - down;
    pos = down;
  } else {
    // A fixed position cannot follow the request, so the region grows back to the origin instead.
    length += pos;
    pos = position.min;
  }
  if (ss < 1) return false;
  if (length < size.min) {
    length = size.min;
  } else {
    length = round_up(length, ss);
    if (length > size.max) return false;
  }
  // A region past the end slides back, which fits only on a position step: length 24 of 100 starts
  // at 76, good for step 4 but not for step 16.
  if (int64_t{pos} + length > size.max) {
    pos = size.max - length;
    if (ps != 0 ? pos % ps != 0 : pos != 0) return false;
  }
  return true;
}

void align_subarray(const subarraylimits& limits, int32_t& hpos, int32_t& hsize, int32_t& vpos, int32_t& vsize) {
  if (!align_subarray_axis(limits.h_position, limits.h_size, hpos, hsize)) {
    hpos = limits.h_position.min;
    hsize = limits.h_size.max;
  }
  if (!align_subarray_axis(limits.v_position, limits.v_size, vpos, vsize)) {
    vpos = limits.v_position.min;
    vsize = limits.v_size.max;
  }
}

// Both views share one length but may align differently. With steps of 4 and length 20, starts 8
// and 10 both become 8, with lengths 20 and 24, so both use 24.
void align_view_pair(const int_limits& position, const int_limits& size, int32_t& first, int32_t& length,
                     int32_t& second) {
  int32_t firstPos = first;
  int32_t firstLength = length;
  if (!align_subarray_axis(position, size, firstPos, firstLength)) {
    firstPos = position.min;
    firstLength = size.max;
  }
  int32_t secondPos = second;
  int32_t secondLength = length;
  if (!align_subarray_axis(position, size, secondPos, secondLength)) {
    secondPos = position.min;
    secondLength = size.max;
  }
  length = std::max(firstLength, secondLength);
  // The shared length can exceed the one a start was aligned with, so each start is pulled back to
  // keep its end inside the axis.
  first = std::min(firstPos, size.max - length);
  second = std::min(secondPos, size.max - length);
}

void fit_readout_axis(const int_limits& position, const int_limits& size, int32_t wantedPos, int32_t wantedSize,
                      int32_t& readPos, int32_t& readSize, int32_t& acqPos, int32_t& acqSize,
                      const readout_axis_rule& rule) {
  const bool positionStep = position.step != 0;
  if (size.step != 0 && (positionStep || rule.positionStepOptional)) {
    if (rule.raiseToMinimum) readSize = std::max(readSize, size.min);
    readPos = positionStep ? readPos / position.step * position.step : 0;
    const int64_t wantedEnd = int64_t{wantedPos} + wantedSize;
    // The readout must contain the wanted region. With steps of 8, a readout and a wanted region
    // of 10 + 20 give a readout of 8 + 24, and the wanted part starts 2 into it.
    if (!is_multiple(readSize, size.step) || int64_t{readPos} + readSize < wantedEnd) {
      readSize = round_up(saturated_int(wantedEnd - readPos), size.step);
      if (readSize > size.max) {
        readPos = 0;
        readSize = size.max;
      }
    }
  } else {
    readPos = 0;
    readSize = size.max;
  }
  acqSize = wantedSize;
  acqPos = wantedPos - readPos;
}

bool is_bundle_format(const imageformat& format) {
  const uint32_t nibble = format.code >> k_bundleNibbleShift;
  return nibble == k_bundleNibbleA || nibble == k_bundleNibbleB;
}

void finish_transfer_regions(const region_words& words, frameregion& full, frameregion& region) {
  if (words.footerFormat3) region.footer_size = words.footerSize;
  const bool bundle = is_bundle_format(words.format);
  if (bundle) {
    const int64_t rowBytes = imageformat_transfer_rowbytes(words.format, full.width);
    const int64_t above = words.gapCountsImageTop ? region.y : 0;
    full.row_bytes = saturated_int(rowBytes);
    full.lines = region.height;
    full.first_row_offset = words.footerSize;
    // Needs the height before it is multiplied below. Row bytes 100, height 50, region height 20,
    // y 5 and footer 16 give 16 + 100 * 35 = 3516 when the top counts and 3016 when it does not.
    full.gap_bytes = saturated_int(words.footerSize + rowBytes * (int64_t{full.height} + above - region.height));
    region.row_bytes = saturated_int(imageformat_transfer_rowbytes(words.format, region.width));
    region.lines = region.height;
    if (words.twoViews) full.lines *= k_stackedViews;
  }
  if (words.twoViews) full.height *= k_stackedViews;
  if (bundle && words.bundleFrames > 1) {
    full.height = saturated_int(int64_t{full.height} * words.bundleFrames);
    if (words.tellsBundleFrames) full.frames_per_grabber_frame = words.bundleFrames;
  }
  if (words.rowAlign > 0) full.row_extra_pixels = words.rowAlign;
}

void store_buffer_geometry(imageformat_cache& cache, const buffer_layout_words& words) {
  const imageformat& format = words.format;
  if (words.transferLayout) {
    cache.buffer_row_bytes = cache.transfer_row_bytes;
    cache.buffer_frame_bytes = cache.transfer_frame_bytes;
    cache.buffer_top_offset =
        word_of(imageformat_rowbytes(format, words.region.x) + int64_t{cache.transfer_row_bytes} * words.region.y);
  } else {
    // The footer is added before the copy, so buffer frames include it.
    if (words.footerFormat3) cache.image_frame_bytes = word_of(int64_t{cache.image_frame_bytes} + words.footerBytes);
    cache.buffer_row_bytes = cache.image_row_bytes;
    cache.buffer_frame_bytes = cache.image_frame_bytes;
    cache.buffer_top_offset = 0;
  }
  if (is_bundle_format(format)) {
    const int64_t frames = std::max(words.bundleFrames, 1);
    // A bundle is stored as if each frame were a row: 4 frames of 1000 bytes give a row of 1000
    // and a frame of 4000. The row is taken first, before the frame size is multiplied.
    cache.image_row_bytes = cache.image_frame_bytes;
    cache.image_frame_bytes = word_of(int64_t{cache.image_frame_bytes} * frames);
    if (!words.transferLayout) {
      cache.buffer_row_bytes = cache.buffer_frame_bytes;
      cache.buffer_frame_bytes = word_of(int64_t{cache.buffer_frame_bytes} * frames);
    }
  }
  // Zero leaves the view fields as they were, and a negative count clears only frames_per_entry.
  if (words.viewCount == 0) return;
  if (words.viewCount < 0) {
    cache.frames_per_entry = 0;
    return;
  }
  cache.frames_per_entry = k_stackedViews;
  const int64_t rowBytes = imageformat_rowbytes(format, words.orientedWidth);
  const auto count = static_cast<size_t>(std::clamp<int32_t>(words.viewCount, 0, k_stackedViews));
  for (size_t v = 0; v < count; ++v) {
    cache.views[v] = {
        .width = static_cast<uint32_t>(words.orientedWidth),
        .height = static_cast<uint32_t>(words.orientedHeight),
        .row_bytes = word_of(rowBytes),
        .frame_bytes = word_of(rowBytes * words.orientedHeight),
        .x = static_cast<uint32_t>(words.region.x),
        .y = static_cast<uint32_t>(words.region.y),
        .driver_words = {static_cast<uint32_t>(words.region.width), static_cast<uint32_t>(words.region.height)}};
  }
}

}  // namespace zyra
