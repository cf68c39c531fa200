// The sizes that a recording host reads from the RECORD FIXED BYTES properties before it records:
// what each frame and each session add to a record file.
#pragma once

#include <cstdint>
#include <span>

namespace zyra {

// Bytes a frame adds to a record file: its image rows, the per-view header entry of each view, and
// the frame header. Large geometries saturate at the int32 maximum, as a property range holds no more.
int32_t record_frame_bytes(int64_t row_bytes, int64_t height, int64_t entry_bytes, int64_t views, int64_t header_bytes);

// The per-session bytes of the region lists kept for the views: each non-empty list takes its
// rectangles and a fixed header.
int64_t region_list_bytes(std::span<const int64_t> entries_per_list);

}  // namespace zyra
