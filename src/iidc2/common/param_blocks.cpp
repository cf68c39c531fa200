/*
 * Recognises a grabber block by looking up the 32-bit word at byte 4 in a fixed list.
 */
#include "iidc2/common/param_blocks.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace zyra {
namespace {

constexpr uint32_t k_grabberBlocks[] = {0x40108161u, 0x801081A1u, 0x801081A2u};
constexpr size_t k_blockIdAt = 4;

}  // namespace

bool is_grabber_paramblock(std::span<const uint8_t> block) {
  uint32_t id = 0;
  // At least 8 bytes are needed; memcpy then reads the id at any alignment.
  if (block.size() < k_blockIdAt + sizeof id) return false;
  std::memcpy(&id, block.data() + k_blockIdAt, sizeof id);
  return std::find(std::begin(k_grabberBlocks), std::end(k_grabberBlocks), id) != std::end(k_grabberBlocks);
}

}  // namespace zyra
