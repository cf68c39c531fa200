// The steps behind the view's per-frame information: where each part of the information block
// lies, how many fixed bytes a record file takes for a view, and the retention test of frames in
// the capture ring.
#pragma once

#include <array>
#include <cstdint>

#include "recording/record_layout.h"

namespace zyra {

// Parts of the per-frame information block, in block order.
enum frameinfo_part_index : int32_t { part_frame_numbers, part_time_stamps, part_header_entries, part_values };

struct frameinfo_layout {
  std::array<bool, 4> present{};
  std::array<int32_t, 4> offset{};
  int32_t bytes = 0;
};

// The block for `entries` entries a part over `views` views: frame numbers, time stamps, 8 bytes of
// header entries a view when the frames carry them, values.
frameinfo_layout layout_frameinfo(int32_t entries, int32_t views, bool header_entries);

// Where a frame's stamps and table entries go. The stamp ring counts the grabber's frames, lost
// ones among them; the tables the host reads count the frames published, as the host's frame
// indices do; a camera of a pair publishes nothing itself, and its parent reads its tables by the
// grabber's count. A bundle whose frames share one buffer has one stamp and one entry; other
// bundles one of each a frame.
struct frameinfo_place {
  int32_t stamp = 0;      // the first stamp number
  int32_t entry = 0;      // the first table entry, counting from the capture's start
  int32_t published = 0;  // the frame's number among the published frames
  int32_t views = 1;      // stamps and entries the frame takes
};
frameinfo_place frameinfo_place_of(int32_t frame, int32_t buffer, int32_t frames_per_buffer, bool one_buffer,
                                   bool sub_camera);

// Fixed bytes of a record file: the header blocks, the camera block rounded to the alignment, and
// an index entry for each frame beyond the first.
int64_t record_fixed_bytes(const record_layout& layout, int32_t frames);

// The retention test's state: how close to the ring's end a frame may be, and the age last refused.
struct retain_state {
  int32_t margin = 0;
  int32_t last_age = 0;
};

// True when a frame `age` frames behind the newest may still be read from a ring of `ring_size`.
bool retain_frame(retain_state& state, int32_t ring_size, int32_t age);

}  // namespace zyra
