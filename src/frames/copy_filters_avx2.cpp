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
// Sixteen pixels of a 16-bit row's interior at a time, with no shuffle. Each sample is made signed
// by flipping its top bit (it then counts 32768 less), and the multiply-adds of 16-bit pairs sum
// it into 32 bits: with weights (1, 1) the pairs of neighbours, with (1, 0) or (0, 1) one of a
// pair. The even pixels' and the odd pixels' sums so come out in two vectors, whose 32-bit lanes
// hold a pixel each; the sum rule's steps follow in every lane (max(sum - offset, 0), held at
// 65535, times the gain, held at 65535), and an odd pixel's level goes to the high half of its
// even neighbour's lane, which is where it lies in the row.
inline constexpr int32_t sample_top_bit = 0x8000;        // flipped to read a sample as signed
inline constexpr int32_t box_bias = 9 * sample_top_bit;  // what the nine flipped samples count less

inline __m256i flipped(const uint8_t* row, int64_t column) {
  const __m256i samples = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 2 * column));
  return _mm256_xor_si256(samples, _mm256_set1_epi16(static_cast<int16_t>(sample_top_bit)));
}

inline __m256i box_level(__m256i biased_sum, __m256i offset, __m256i gain) {
  const __m256i top = _mm256_set1_epi32(65535);
  const __m256i above =
      _mm256_min_epi32(_mm256_max_epi32(_mm256_sub_epi32(biased_sum, offset), _mm256_setzero_si256()), top);
  return _mm256_min_epu32(_mm256_mullo_epi32(above, gain), top);
}

inline int64_t wide_box_vectors(const std::array<const uint8_t*, 3>& rows, int64_t x, int64_t width, uint8_t* out,
                                const wide_sum_rule& rule) {
  const __m256i offset = _mm256_set1_epi32(rule.offset - box_bias);
  const __m256i gain = _mm256_set1_epi32(static_cast<int32_t>(rule.gain));
  const __m256i both = _mm256_set1_epi16(1);
  const __m256i first = _mm256_set1_epi32(1);
  const __m256i second = _mm256_set1_epi32(0x10000);
  int64_t c = 1;
  for (; c + 16 < width; c += 16) {  // the right neighbour of pixel c + 15 is column c + 16
    const int64_t s = x + c;
    __m256i even = _mm256_setzero_si256();
    __m256i odd = _mm256_setzero_si256();
    for (const uint8_t* row : rows) {
      const __m256i left = flipped(row, s - 1);  // columns s - 1 to s + 14
      const __m256i middle = flipped(row, s);
      const __m256i right = flipped(row, s + 1);
      // Pixel s + 2k: columns s + 2k - 1 and s + 2k, then s + 2k + 1.
      even = _mm256_add_epi32(even, _mm256_add_epi32(_mm256_madd_epi16(left, both), _mm256_madd_epi16(right, first)));
      // Pixel s + 2k + 1: columns s + 2k and s + 2k + 1, then s + 2k + 2.
      odd = _mm256_add_epi32(odd, _mm256_add_epi32(_mm256_madd_epi16(middle, both), _mm256_madd_epi16(right, second)));
    }
    const __m256i levels =
        _mm256_or_si256(box_level(even, offset, gain), _mm256_slli_epi32(box_level(odd, offset, gain), 16));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * c), levels);
  }
  return c;
}
#include "frames/copy_filters.inc"
}  // namespace filter_parts::avx2
ZYRA_AVX2_END

void filter_avx2(const filter_plan& plan) { filter_parts::avx2::filter(plan); }
void remap_avx2(const remap_plan& plan) { filter_parts::avx2::remap(plan); }
#endif

}  // namespace zyra
