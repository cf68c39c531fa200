// The row conversions compiled for AVX2, apart from the plain ones so that the two build side by side.
#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <type_traits>

#include "base/vector_stores.h"
#include "frames/copy_filters.h"
#include "frames/copy_kernel_parts.h"
#include "frames/copy_kernels.h"
#include "platform/processor.h"

#if ZYRA_HAS_AVX2_KERNELS
#include <immintrin.h>
#endif

namespace zyra {

#if ZYRA_HAS_AVX2_KERNELS
ZYRA_AVX2_BEGIN
namespace copy_parts::avx2 {
// Sixteen pixels from 24 bytes at a time: each 16-bit lane gathers the two bytes its pixel's bits
// lie in (bytes 0 and 1 of a group for the even pixel, 1 and 2 for the odd one); an even pixel
// keeps the low 12 bits, an odd one drops the low 4. Each half reads 16 bytes for its 12, so the
// loop stops while 4 bytes of the row's groups are still ahead.
inline int64_t low_first_vectors(const uint8_t* groups, uint8_t* out, int64_t pairs) {
  const __m256i gather = _mm256_setr_epi8(0, 1, 1, 2, 3, 4, 4, 5, 6, 7, 7, 8, 9, 10, 10, 11, 0, 1, 1, 2, 3, 4, 4, 5, 6,
                                          7, 7, 8, 9, 10, 10, 11);
  const __m256i low_bits = _mm256_set1_epi16(0x0FFF);
  constexpr int64_t step = 8;        // pairs a round
  constexpr int64_t read_ahead = 4;  // bytes read past a round's last group
  int64_t k = 0;
  for (; 3 * (k + step) + read_ahead <= 3 * pairs; k += step) {
    const uint8_t* g = groups + 3 * k;
    const __m256i bytes =
        _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(g))),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(g + 12)), 1);
    const __m256i words = _mm256_shuffle_epi8(bytes, gather);
    const __m256i pixels = _mm256_blend_epi16(_mm256_and_si256(words, low_bits), _mm256_srli_epi16(words, 4), 0xAA);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * k), pixels);
  }
  return k;
}

// Sixteen 16-bit samples a block: the words of each half reversed by a byte shuffle, then the halves
// swapped. Streamed, whole 32-byte stores fill the processor's write buffers in half the stores of
// 16-byte ones, and ran faster.
inline constexpr int32_t mirror_block = 32;
inline void mirror_store(const uint8_t* source, uint8_t* out, bool stream) {
  const __m256i reverse_words = _mm256_setr_epi8(14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1, 14, 15, 12, 13,
                                                 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1);
  constexpr int32_t swap_halves = 0x4E;
  const __m256i words = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source));
  const __m256i reversed = _mm256_permute4x64_epi64(_mm256_shuffle_epi8(words, reverse_words), swap_halves);
  auto* line = reinterpret_cast<__m256i*>(out);
  if (stream) {
    _mm256_stream_si256(line, reversed);
  } else {
    _mm256_store_si256(line, reversed);
  }
}
#include "frames/copy_kernels.inc"
}  // namespace copy_parts::avx2
ZYRA_AVX2_END
#endif

const copy_engine* avx2_copy_engine() {
#if ZYRA_HAS_AVX2_KERNELS
  static const copy_engine engine{
      .name = "avx2", .convert_rows = copy_parts::avx2::convert_rows, .filter = filter_avx2, .remap = remap_avx2};
  static const bool supported = [] {
    __builtin_cpu_init();  // may run before the runtime's own constructors
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return supported ? &engine : nullptr;
#else
  return nullptr;
#endif
}

}  // namespace zyra
