// How many frame buffers a grabber view asks for, and which allocation request a device format needs.
#include "viewcore/buffer_count.h"

#include <algorithm>
#include <limits>

#include "frames/frame_layout.h"

namespace zyra {
namespace {

// Bounds of the frame count that the view chooses.
constexpr int32_t least_frames = 3;
constexpr int32_t restricted_least_frames = 100;
constexpr int32_t restricted_most_frames = 10'000;
constexpr int32_t small_ring = 10;
constexpr int32_t large_ring_from = 20;
constexpr int32_t frames_per_table_frame = 100;

constexpr uint32_t family_of(uint32_t code) { return code & pixelcode::family_mask; }
constexpr uint32_t tap_code_of(uint32_t code) { return code & (pixelcode::tap_code_mask << pixelcode::tap_code_shift); }

// The layouts whose frame is split or rearranged, so that the grab object needs the region.
bool is_rearranged_layout(uint32_t code) {
  const uint32_t layout = code & pixelcode::layout_mask;
  return layout == pixelcode::layout_split_second_reversed || layout == pixelcode::layout_split_first_reversed ||
         layout == pixelcode::layout_split_forward || layout == pixelcode::layout_split_reversed ||
         layout == pixelcode::layout_extracted;
}

// The two-tap codes 0x20 to 0x2C: plain, selected, halves, and halves selected.
constexpr uint32_t taps_2_halves_selected = pixelcode::taps_2_halves | (pixelcode::taps_2_selected ^ pixelcode::taps_2);

bool is_two_tap_code(uint32_t code) {
  const uint32_t taps = tap_code_of(code);
  return taps == pixelcode::taps_2 || taps == pixelcode::taps_2_selected || taps == pixelcode::taps_2_halves ||
         taps == taps_2_halves_selected;
}

}  // namespace

int32_t choose_frame_count(const frame_count_inputs& in) {
  int64_t count = in.frame_bytes > 0 ? in.budget_bytes / in.frame_bytes : 0;
  if (in.channel_limit > 0) count = std::min<int64_t>(count, in.channel_limit);
  if (in.direct_restricted) {
    if (in.primary_total_bytes > 0 && in.frame_bytes > 0)
      count = std::max<int64_t>(count, in.primary_total_bytes / in.frame_bytes);
    else
      count = std::clamp<int64_t>(count, restricted_least_frames, restricted_most_frames);
  } else if (count <= least_frames) {
    count = least_frames;
  } else if (in.sized_by_layout) {
    const int64_t by_layout = static_cast<int64_t>(frames_per_table_frame) * in.frames_in_tables;
    if (by_layout > 0 && by_layout < count) count = by_layout;
  } else if (count >= large_ring_from) {
    count = large_ring_from;
  } else if (count >= small_ring) {
    count = small_ring;
  }
  return saturated_count(count * std::max(in.bundle_number, 1));
}

bool is_bundle_layout(uint32_t code) {
  const uint32_t layout = code & pixelcode::layout_mask;
  return layout == pixelcode::layout_bundle_rows || layout == pixelcode::layout_bundle_stacked;
}

bool is_12bit_packed_family(uint32_t code) {
  return family_of(code) == pixelcode::family_packed && imageformat_bits(code) == 12;
}

bool has_packed_12bit_samples(uint32_t code) {
  constexpr uint32_t twelve_bits = 12;
  // A 16-bit container holds each sample in a word of its own: nothing there is packed.
  return is_12bit_packed_family(code) ||
         (family_of(code) == pixelcode::family_packed && (code & pixelcode::sample_bits_mask) == twelve_bits &&
          (code & pixelcode::container_mask) != pixelcode::container_16bit);
}

int32_t saturated_count(int64_t count) {
  return static_cast<int32_t>(std::clamp<int64_t>(count, 0, std::numeric_limits<int32_t>::max()));
}

bool needs_region_allocation(const imageformat& format, const imageformat& output) {
  const uint32_t code = format.code;
  constexpr uint32_t region_flag = 0x4;  // flag bit 2 of the format: the grabber cuts the region
  if (is_rearranged_layout(code)) return true;
  if ((format.flags & region_flag) != 0) return true;
  if (is_bundle_layout(code) && (code & pixelcode::orientation_mask) != 0) return true;
  if (is_two_tap_code(code) && is_12bit_packed_family(code)) return true;
  if ((code & pixelcode::container_mask) == pixelcode::container_12bit && family_of(code) == pixelcode::family_packed &&
      family_of(output.code) == pixelcode::family_packed)
    return true;
  return format.grabber_value != 0 && (format.short_value_a > 1 || format.short_value_b > 1);
}

}  // namespace zyra
