// Where the frame loops stop storing their output through the caches.
#pragma once

#include <cstdint>

namespace zyra {

// The least output whose stores are streamed past the caches: frames beyond the second-level
// caches reach their reader from memory however they are stored, and streamed stores save the read
// of each destination line before it is written.
inline constexpr int64_t streamed_output_bytes = int64_t{4} << 20;

// True when an output of `bytes` is streamed past the caches by the loops that can.
inline bool streams_output(int64_t bytes) { return bytes >= streamed_output_bytes; }

}  // namespace zyra
