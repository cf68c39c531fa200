// Where the frame loops' vector stores go: the size beyond which they are streamed past the caches,
// and the 16-bit pixels of a row that come before its first whole vector.
#pragma once

#include <algorithm>
#include <cstdint>

namespace zyra {

// The least output whose stores are streamed past the caches: frames beyond the second-level
// caches reach their reader from memory however they are stored, and streamed stores save the read
// of each destination line before it is written.
inline constexpr int64_t streamed_output_bytes = int64_t{4} << 20;

// True when an output of `bytes` is streamed past the caches by the loops that can.
inline bool streams_output(int64_t bytes) { return bytes >= streamed_output_bytes; }

// The 16-bit pixels of a row of `width` from `out` before its first address of a whole vector of
// `VectorBytes`: all of them where the row lies at an odd address, which no vector of pixels reaches.
template <int32_t VectorBytes>
inline int32_t pixels_before_vector(const uint8_t* out, int32_t width) {
  const auto misalignment = static_cast<int32_t>(reinterpret_cast<uintptr_t>(out) % VectorBytes);
  if (misalignment % 2 != 0) return width;
  return std::min(width, (VectorBytes - misalignment) % VectorBytes / 2);
}

}  // namespace zyra
