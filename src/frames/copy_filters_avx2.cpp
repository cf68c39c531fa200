// The filters and the resampling compiled for AVX2, apart from the plain ones so that the two build
// side by side.
#include <algorithm>
#include <array>
#include <cmath>
#include <type_traits>

#include "frames/copy_filter_parts.h"
#include "frames/copy_filters.h"
#include "platform/processor.h"

#if ZYRA_HAS_AVX2_KERNELS
#include <immintrin.h>
#endif

namespace zyra {

#if ZYRA_HAS_AVX2_KERNELS
ZYRA_AVX2_BEGIN
namespace filter_parts::avx2 {
// A 16-bit row's interior in stretches of up to 256 pixels, two passes a stretch. The first sums
// the three rows' samples of each column in 32 bits, eight columns at a time, into a small buffer;
// the second adds three neighbouring column sums for each of eight pixels by loads at the next two
// columns, applies the sum rule's steps in every lane (max(sum - offset, 0), held at 65535, times
// the gain, held at 65535) and packs sixteen levels into one store. Each sample is widened once,
// and no multiply-add is needed.
inline constexpr int64_t vector_pixels = 16;    // pixels a store
inline constexpr int64_t column_lanes = 8;      // column sums a vector
inline constexpr int64_t vector_stretch = 256;  // pixels a stretch, its column sums in the first-level cache

inline __m256i column_sums(const std::array<const uint8_t*, 3>& rows, int64_t column) {
  const auto widened = [column](const uint8_t* row) {
    return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 2 * column)));
  };
  return _mm256_add_epi32(_mm256_add_epi32(widened(rows[0]), widened(rows[1])), widened(rows[2]));
}

inline __m256i box_level(__m256i sum, __m256i offset, __m256i gain) {
  const __m256i top = _mm256_set1_epi32(65535);
  const __m256i above = _mm256_min_epi32(_mm256_max_epi32(_mm256_sub_epi32(sum, offset), _mm256_setzero_si256()), top);
  return _mm256_min_epu32(_mm256_mullo_epi32(above, gain), top);
}

inline int64_t wide_box_vectors(const std::array<const uint8_t*, 3>& rows, int64_t x, int64_t width, uint8_t* out,
                                const wide_sum_rule& rule) {
  const __m256i offset = _mm256_set1_epi32(rule.offset);
  const __m256i gain = _mm256_set1_epi32(static_cast<int32_t>(rule.gain));
  // Column sums of window columns c0 - 1 to c0 + pixels; the two beyond a whole number of vectors
  // are summed one by one, so that no load reaches past the right neighbour of the last pixel.
  alignas(32) std::array<uint32_t, vector_stretch + column_lanes> columns;
  int64_t c0 = 1;
  while (c0 + vector_pixels < width) {  // the right neighbour of pixel c0 + 15 is column c0 + 16
    const int64_t pixels = std::min(vector_stretch, (width - 1 - c0) / vector_pixels * vector_pixels);
    const int64_t first = x + c0 - 1;
    for (int64_t j = 0; j < pixels; j += column_lanes)
      _mm256_store_si256(reinterpret_cast<__m256i*>(columns.data() + j), column_sums(rows, first + j));
    for (int64_t j = pixels; j < pixels + 2; ++j)
      columns[j] = uint32_t{load_u16(rows[0] + 2 * (first + j))} + load_u16(rows[1] + 2 * (first + j)) +
                   load_u16(rows[2] + 2 * (first + j));
    const auto level = [&](int64_t j) {
      const auto at = [&](int64_t k) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(columns.data() + k));
      };
      return box_level(_mm256_add_epi32(_mm256_add_epi32(at(j), at(j + 1)), at(j + 2)), offset, gain);
    };
    for (int64_t j = 0; j < pixels; j += vector_pixels) {
      // The pack takes four lanes of each vector in turn in each half; the permutation puts them in order.
      const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(level(j), level(j + column_lanes)), 0xD8);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * (c0 + j)), packed);
    }
    c0 += pixels;
  }
  return c0;
}
#include "frames/copy_filters.inc"
}  // namespace filter_parts::avx2
ZYRA_AVX2_END

void filter_avx2(const filter_plan& plan) { filter_parts::avx2::filter(plan); }
void remap_avx2(const remap_plan& plan) { filter_parts::avx2::remap(plan); }
#endif

}  // namespace zyra
