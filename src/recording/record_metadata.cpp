#include "recording/record_metadata.h"

#include <algorithm>

namespace zyra {

namespace {

int32_t store(std::vector<std::byte>& area, int32_t& size, std::span<const std::byte> bytes) {
  std::fill(area.begin(), area.end(), std::byte{0});
  const std::size_t stored = std::min(area.size(), bytes.size());
  std::copy_n(bytes.begin(), stored, area.begin());
  size = static_cast<int32_t>(stored);
  return size;
}

}  // namespace

void record_meta_slot::reserve(int32_t text_capacity, int32_t binary_capacity) {
  text.assign(static_cast<std::size_t>(std::max(text_capacity, 0)), std::byte{0});
  binary.assign(static_cast<std::size_t>(std::max(binary_capacity, 0)), std::byte{0});
  textSize = binarySize = binaryKind = 0;
}

void record_meta_slot::clear() {
  std::fill(text.begin(), text.end(), std::byte{0});
  std::fill(binary.begin(), binary.end(), std::byte{0});
  textSize = binarySize = binaryKind = 0;
}

int32_t record_meta_slot::store_text(std::span<const std::byte> bytes) { return store(text, textSize, bytes); }

int32_t record_meta_slot::store_binary(std::span<const std::byte> bytes, int32_t kind) {
  binaryKind = kind;
  return store(binary, binarySize, bytes);
}

}  // namespace zyra
