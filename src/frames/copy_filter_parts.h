// The summing and weighting rules and the resampling sources that the loops of copy_filters.inc
// combine, shared by the plainly compiled filters (copy_filters.cpp) and the AVX2 ones
// (copy_filters_avx2.cpp), which build side by side.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "frames/copy_kernels.h"

namespace zyra::filter_parts {
// Internal to each file that compiles the loops, as when both engines shared one file: the compiler
// then optimises each engine's loops as a whole.
namespace {  // NOLINT(cert-dcl59-cpp,google-build-namespaces)

using sample_readers::packed_reader;
using sample_readers::table_pair;
using sample_readers::u16_reader;
using sample_readers::u8_reader;

// 8-bit samples: the sum of the nine is formed in 16 bits and compared with the offset's low 16
// bits; the gain's low 16 bits multiply, and the product saturates at 255. The sum is at most
// 9 x 255 and the product fits 32 bits.
struct narrow_sum_rule {
  static constexpr bool box = true;
  uint32_t offset;
  uint32_t gain;
  narrow_sum_rule(int32_t offset_value, int64_t gain_value)
      : offset(static_cast<uint16_t>(offset_value)), gain(static_cast<uint16_t>(gain_value)) {}
  void put(uint8_t* out, int64_t c, uint32_t sum) const {
    const uint32_t above = sum > offset ? sum - offset : 0;
    out[c] = static_cast<uint8_t>(std::min<uint32_t>(above * gain, 255));
  }
};

// 16-bit and 12-bit samples: the sum in 32 bits, the result (sum - offset) x gain saturated to 0 to
// 65535 and never wrapped. Sums stay below 2^20, so an offset beyond +-2^21 and a gain beyond 65535
// change no result; held there, the arithmetic fits 32 bits.
struct wide_sum_rule {
  static constexpr bool box = true;
  static constexpr int64_t offset_reach = 1 << 21;
  int32_t offset;
  uint32_t gain;
  wide_sum_rule(int32_t offset_value, int64_t gain_value)
      : offset(static_cast<int32_t>(std::clamp<int64_t>(offset_value, -offset_reach, offset_reach))),
        gain(static_cast<uint32_t>(std::clamp<int64_t>(gain_value, 0, 65535))) {}
  void put(uint8_t* out, int64_t c, uint32_t sum) const {
    const int32_t signed_sum = static_cast<int32_t>(sum);
    const uint32_t above = signed_sum > offset ? static_cast<uint32_t>(signed_sum - offset) : 0;
    store_u16(out + 2 * c, static_cast<uint16_t>(std::min<uint32_t>(std::min<uint32_t>(above, 65535) * gain, 65535)));
  }
};

// Weighted by the kernel in double precision, in the kernel's order; the result truncated toward
// zero and saturated.
struct weighted_rule {
  static constexpr bool box = false;
  std::array<double, 9> kernel;
  double offset;
  double gain;
  double ceiling;
  bool narrow;
  void store(uint8_t* out, int64_t c, const std::array<uint16_t, 9>& p) const {
    double sum = 0.0;
    for (int32_t i = 0; i < 9; ++i) sum = sum + kernel[i] * p[i];
    const double value = sum > offset ? std::trunc((sum - offset) * gain) : 0.0;
    const double clamped = value >= 0.0 ? std::min(value, ceiling) : 0.0;  // NaN falls to 0 too
    const auto level = static_cast<uint16_t>(clamped);
    if (narrow)
      out[c] = static_cast<uint8_t>(level);
    else
      store_u16(out + 2 * c, level);
  }
};

// The resampled value keeps its low 16 bits, without saturation. A value beyond 64 bits (or not a
// number) has no meaningful low bits and becomes 0.
inline uint16_t wrap_to_u16(double value) {
  const double whole = std::trunc(value);
  if (!(whole > -9.2e18 && whole < 9.2e18)) return 0;
  return static_cast<uint16_t>(static_cast<int64_t>(whole));
}

// Source samples of the resampling: an index outside the source counts as 0.
struct remap_words {
  const uint8_t* source;
  int64_t count;
  double operator()(int64_t i) const { return i >= 0 && i < count ? load_u16(source + 2 * i) : 0.0; }
  void store(uint8_t* out, int64_t k, uint16_t value) const { store_u16(out + 2 * k, value); }
};
struct remap_bytes {
  const uint8_t* source;
  int64_t count;
  double operator()(int64_t i) const { return i >= 0 && i < count ? source[i] : 0.0; }
  void store(uint8_t* out, int64_t k, uint16_t value) const { out[k] = static_cast<uint8_t>(value); }
};

}  // namespace
}  // namespace zyra::filter_parts
