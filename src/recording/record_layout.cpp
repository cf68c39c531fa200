#include "recording/record_layout.h"

#include "frames/frame_layout.h"

namespace zyra {

namespace {
// The header blocks of a record file in file order, unrounded.
constexpr std::array<uint32_t, record_header_block_count> header_block_bytes = {112, 144, 88, 104, 32,  16,
                                                                                24,  56,  56, 32,  248, 32};
}  // namespace

void recfile_set_alignment(record_layout& layout, uint32_t alignment) {
  for (int32_t block = 0; block < record_header_block_count; ++block)
    layout.sizes[block] = static_cast<uint32_t>(round_up_to(header_block_bytes[block], alignment));
  layout.alignment = alignment;
}

}  // namespace zyra
