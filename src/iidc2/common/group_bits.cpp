#include "iidc2/common/group_bits.h"

#include <algorithm>

namespace zyra {

namespace {

constexpr uint32_t bits_per_byte = 8;
constexpr uint8_t top_bit = 0x80;

}  // namespace

uint32_t packed_group_bytes(uint32_t rowLength, uint32_t groupSize) {
  if (groupSize == 0) return 0;
  return (rowLength / groupSize + bits_per_byte - 1) / bits_per_byte;
}

// Every row begins again at the first bit of the first byte, so the rows of one block meet in the
// same bit whatever the number of groups.
void pack_group_bits(std::span<uint8_t> destination, std::span<const uint8_t> source, uint32_t rowLength,
                     uint32_t groupSize) {
  if (groupSize == 0) return;
  const uint32_t groups = rowLength / groupSize;
  const uint64_t rows = std::min<uint64_t>(groupSize, source.size() / std::max<uint32_t>(rowLength, 1));
  for (uint64_t row = 0; row < rows; ++row) {
    std::span<const uint8_t> pixels = source.subspan(row * rowLength, rowLength);
    for (uint32_t group = 0; group < groups && group / bits_per_byte < destination.size(); ++group) {
      std::span<const uint8_t> block = pixels.subspan(uint64_t{group} * groupSize, groupSize);
      if (std::any_of(block.begin(), block.end(), [](uint8_t pixel) { return pixel != 0; })) {
        destination[group / bits_per_byte] |= static_cast<uint8_t>(top_bit >> (group % bits_per_byte));
      }
    }
  }
}

}  // namespace zyra
