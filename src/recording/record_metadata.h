// User metadata of a record file: a text part and a binary part, each with its capacity, stored
// for the file, for the session and for every frame of every view.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace zyra {

struct record_capacities {
  int32_t frameText = 0;
  int32_t frameBinary = 0;
  int32_t sessionText = 0;
  int32_t sessionBinary = 0;
  int32_t fileText = 0;
  int32_t fileBinary = 0;
};

// One item's text and binary data; the areas are allocated to their capacities once.
struct record_meta_slot {
  std::vector<std::byte> text;
  std::vector<std::byte> binary;
  int32_t textSize = 0;
  int32_t binarySize = 0;
  int32_t binaryKind = 0;

  void reserve(int32_t text_capacity, int32_t binary_capacity);
  void clear();
  int32_t text_capacity() const { return static_cast<int32_t>(text.size()); }
  int32_t binary_capacity() const { return static_cast<int32_t>(binary.size()); }
  std::span<const std::byte> stored_text() const { return std::span(text).first(static_cast<std::size_t>(textSize)); }
  std::span<const std::byte> stored_binary() const {
    return std::span(binary).first(static_cast<std::size_t>(binarySize));
  }
  // Stores at most the capacity; answers the bytes stored. Nothing or a size of 0 or less clears.
  int32_t store_text(std::span<const std::byte> bytes);
  int32_t store_binary(std::span<const std::byte> bytes, int32_t kind);
};

}  // namespace zyra
