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

// Fills `layout` for `alignment` (0: the unrounded sizes).
void recfile_set_alignment(record_layout& layout, uint32_t alignment);

}  // namespace zyra
