// Feature blocks travel as little-endian 32-bit words; these read and write them in a byte buffer.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace zyra {

inline uint32_t word_at(std::span<const uint8_t> bytes, uint32_t offset) {
  return static_cast<uint32_t>(bytes[offset]) | (static_cast<uint32_t>(bytes[offset + 1]) << 8) |
         (static_cast<uint32_t>(bytes[offset + 2]) << 16) | (static_cast<uint32_t>(bytes[offset + 3]) << 24);
}

inline std::array<uint8_t, 4> word_bytes(uint32_t value) {
  return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
          static_cast<uint8_t>(value >> 24)};
}

}  // namespace zyra
