// The sample readers and sinks that the row conversions of copy_kernels.inc combine, shared by the
// plainly compiled engine (copy_kernels.cpp) and the AVX2 one (copy_kernels_avx2.cpp), which build
// side by side.
#pragma once

#include <cstdint>

#include "frames/copy_kernels.h"

namespace zyra::copy_parts {
// Internal to each file that compiles the loops, as when both engines shared one file: the compiler
// then optimises each engine's loops as a whole.
namespace {  // NOLINT(cert-dcl59-cpp,google-build-namespaces)

using sample_readers::packed_reader;
using sample_readers::table_pair;
using sample_readers::u16_reader;
using sample_readers::u8_reader;

// Pairs of 12-bit samples in three bytes where the tables are the identity on 12 bits, by packing.
struct low_first_pair {
  uint16_t even(const uint8_t* g) const { return static_cast<uint16_t>(g[0] | (g[1] & 0xF) << 8); }
  uint16_t odd(const uint8_t* g) const { return static_cast<uint16_t>(g[1] >> 4 | g[2] << 4); }
};
struct high_first_pair {
  uint16_t even(const uint8_t* g) const { return static_cast<uint16_t>(g[0] << 4 | (g[1] & 0xF)); }
  uint16_t odd(const uint8_t* g) const { return static_cast<uint16_t>(g[1] >> 4 | g[2] << 4); }
};
struct split_odd_pair {
  uint16_t even(const uint8_t* g) const { return static_cast<uint16_t>(g[0] | (g[1] & 0xF) << 8); }
  uint16_t odd(const uint8_t* g) const { return static_cast<uint16_t>((g[1] >> 4) << 8 | g[2]); }
};

struct two_half_reader {
  int64_t half;
  const uint16_t* even_table;
  const uint16_t* odd_table;
  uint16_t operator()(const uint8_t* row, int64_t column) const {
    if (column < half) return even_table[load_u16(row + 3 * column)];
    return odd_table[load_u16(row + 3 * (column - half) + 1)];
  }
};

struct u8_sink {
  static constexpr int64_t bytes = 1;
  void operator()(uint8_t* out, uint16_t value) const { *out = static_cast<uint8_t>(value); }
};
struct u16_sink {
  static constexpr int64_t bytes = 2;
  void operator()(uint8_t* out, uint16_t value) const { store_u16(out, value); }
};
struct display8_sink {
  static constexpr int64_t bytes = 1;
  const uint8_t* table;
  void operator()(uint8_t* out, uint16_t value) const { *out = table[value]; }
};
struct display24_sink {
  static constexpr int64_t bytes = 3;
  const uint8_t* table;
  void operator()(uint8_t* out, uint16_t value) const {
    const uint8_t grey = table[value];
    out[0] = grey;
    out[1] = grey;
    out[2] = grey;
  }
};

}  // namespace
}  // namespace zyra::copy_parts
