// Sizes of the twelve fixed header blocks of a record file as a view reports them, each rounded up
// to the record alignment of the view. The view starts with alignment 8; cameras that ask for it get 512.
#pragma once

#include <array>
#include <cstdint>

namespace zyra {

inline constexpr int32_t record_header_block_count = 12;
inline constexpr uint32_t default_record_alignment = 8;

struct record_layout {
  std::array<uint32_t, record_header_block_count> sizes{};
  uint32_t alignment = 0;
};

// Which length of the block-length record a fixed block takes.
enum class record_block_length : int32_t {
  file_header,
  end_marker,
  session_index,
  directory,
  metadata_index_record,
  camera_info_reference,
  frame_stamp_info,
  time_stamp_info,
  header_entry_info,
  direction_info,
  camera_info_part_a,
  camera_info_part_b,
};

inline int64_t block_length(const record_layout& layout, record_block_length which) {
  return layout.sizes[static_cast<std::size_t>(which)];
}

// Fills `layout` for `alignment` (0: the unrounded sizes).
void recfile_set_alignment(record_layout& layout, uint32_t alignment);

}  // namespace zyra
