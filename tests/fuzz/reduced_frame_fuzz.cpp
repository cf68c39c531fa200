// The data-reduced frames that a camera or a file delivers: the block's checks, its trailer and the
// decoder of its rows, into a host buffer of the window the first bytes choose.
#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "frames/reduced_block.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zyra::fuzz::fuzz_input input(data, size);
  const zyra::copy_window window{.x = input.in_range(0, 255),
                                 .y = input.in_range(0, 255),
                                 .width = input.in_range(0, 256),
                                 .height = input.in_range(0, 256)};
  constexpr int32_t k_alignments[] = {0, 16};
  const int32_t alignment = k_alignments[input.take<uint8_t>() % 2];
  const std::span<const uint8_t> block = input.rest();

  zyra::read_reduced_header(block);
  if (zyra::check_reduced_image(block).failed()) return 0;
  zyra::reduced_block_trailer trailer;
  zyra::read_reduced_trailer(block, trailer).ignore();
  const int64_t row_bytes = 2 * int64_t{window.width};
  // A host's buffer is never null, even for an empty window.
  std::vector<uint8_t> destination(std::max<size_t>(1, static_cast<size_t>(row_bytes * window.height)));
  zyra::decode_reduced_rows(block, alignment, destination.data(), row_bytes, window).ignore();
  return 0;
}
