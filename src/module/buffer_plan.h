// The sums behind a camera object's buffers: how many ring frames a capture mode needs, whether the
// frame memory fits the machine, and the size of the display bitmap for the bits type in force.
#pragma once

#include <cstdint>

#include "base/result.h"

namespace zyra {

// Defaults where a view names no room of its own ahead of the host.
inline constexpr int32_t default_record_frames_min = 100;
inline constexpr int32_t record_frames_extra = 30;
inline constexpr int32_t default_seq_frames_min = 8;
inline constexpr int32_t default_seq_frames_extra = 1;
inline constexpr int32_t default_snap_frames_extra = 5;

// What a direct-capture view asks for beyond the host's frames; a value below 1 takes the default.
struct ring_room {
  bool sequence = false;
  bool recording = false;  // a live record file is bound to the view
  int32_t record_frames_min = 0;
  int32_t seq_frames_min = 0;
  int32_t seq_frames_extra = 0;
  int32_t snap_frames_extra = 0;
};

// Ring frames a direct-capture view writes into for `frames` host frames.
int32_t direct_ring_count(int32_t frames, const ring_room& room);

// The frame memory of a ring (with its extra frames and three more) must stay within 80 % of the
// physical memory.
bool fits_physical_memory(int64_t frame_bytes, int32_t extra_frames, int32_t ring_count, uint64_t physical_bytes);

// The display bitmap of `lock_bits`: colour bits types take three bytes a pixel, rows are brought up
// to a multiple of four bytes, and a frame bundle stacks its frames.
struct display_size {
  int32_t row_bytes = 0;
  int64_t bytes = 0;
};
bool is_colour_bitstype(uint32_t bitstype);
display_size display_size_for(uint32_t bitstype, int32_t width, int32_t height, int32_t bundle_frames);

}  // namespace zyra
