#include "imageops/correction_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "base/vector_stores.h"
#include "imageops/image_loops.h"
#include "imageops/pixel_rules.h"
#include "platform/processor.h"

#if ZYRA_BUILDS_AVX2
#include <immintrin.h>
#endif

namespace zyra {
namespace {

// Calls visit(pixel_tag<T>) for the four arithmetic pixel types; no loops for any other.
template <class Visit>
chain_row_kernels with_arith_type(int32_t pixeltype, Visit&& visit) {
  switch (pixeltype) {
    case IMGTYPE_F64:
      return visit(pixel_tag<double>{});
    case IMGTYPE_S32:
      return visit(pixel_tag<int32_t>{});
    case IMGTYPE_U16:
      return visit(pixel_tag<uint16_t>{});
    case IMGTYPE_U8:
      return visit(pixel_tag<uint8_t>{});
    default:
      return {};
  }
}

}  // namespace

namespace chain_plain {
#include "imageops/correction_kernels.inc"
}  // namespace chain_plain

#if ZYRA_BUILDS_AVX2
ZYRA_AVX2_BEGIN
namespace chain_avx2 {
#include "imageops/correction_kernels.inc"

// A camera's 16-bit frame with the whole dark form and the gain, eight pixels at a time, in the steps of
// whole_corrected_value and saturate_pixel: the compiler's own vectors of those spend most of their
// work on the selects. The pixels that do not fill eight go through the loops of the .inc.
constexpr int32_t camera_lanes = 8;

template <class Whole>
inline __m256i whole_darks(const chain_row& row, int32_t x) {
  if constexpr (std::is_same_v<Whole, int16_t>) {
    return _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row.short_dark + x)));
  } else {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row.whole_dark + x));
  }
}

// saturate_pixel of four products: below 0 and NaN give 0, the top limits, and +inf gives 0 too.
inline __m128i saturated_u16(__m256d product) {
  const __m256d zero = _mm256_setzero_pd();
  const __m256d top = _mm256_set1_pd(65535.0);
  const __m256d finite = _mm256_cmp_pd(_mm256_sub_pd(product, product), zero, _CMP_EQ_OQ);
  const __m256d limited = _mm256_min_pd(_mm256_max_pd(product, zero), top);  // max_pd gives 0 for NaN
  return _mm256_cvttpd_epi32(_mm256_and_pd(limited, finite));
}

// A row from pixel x on, of a camera's 16-bit frame and its calibration rows.
inline chain_row camera_row_from(const chain_row& r, int32_t x) {
  return {r.out + 2 * x,
          r.in + 2 * x,
          r.dark ? r.dark + sizeof(double) * x : nullptr,
          r.gain ? r.gain + sizeof(double) * x : nullptr,
          r.whole_dark ? r.whole_dark + x : nullptr,
          r.short_dark ? r.short_dark + x : nullptr};
}

// Stores sixteen 16-bit pixels at an address of 32 bytes, through the caches or streamed past them.
// Streamed, whole 32-byte stores fill the processor's write buffers in half the stores of 16-byte
// ones, and ran faster.
inline void store_pixels(uint8_t* out, __m256i pixels, bool stream) {
  auto* line = reinterpret_cast<__m256i*>(out);
  if (stream) {
    _mm256_stream_si256(line, pixels);
  } else {
    _mm256_store_si256(line, pixels);
  }
}

template <class Whole, bool Keep>
void camera_gain_row(const chain_row& row, double* kept, int32_t width, const chain_constants& constants) {
  const chain_row r = row;
  const __m256i offset = _mm256_set1_epi32(constants.whole_offset);
  const __m256i top = _mm256_set1_epi32(65535);
  const __m256i zero = _mm256_setzero_si256();
  const auto* gain = reinterpret_cast<const double*>(r.gain);
  const auto rest = [&](int32_t from, int32_t end) {
    if (from == end) return;
    if constexpr (Keep) {
      keep_row_whole<uint16_t, uint16_t, true, Whole>(camera_row_from(r, from), kept + from, end - from, constants);
    } else {
      correct_row_whole<uint16_t, uint16_t, true, Whole>(camera_row_from(r, from), end - from, constants);
    }
  };
  // Eight pixels less their dark values, offset, limited, times their gains, and kept where the defect
  // step reads them; then limited to the output's pixels.
  const auto corrected_pixels = [&](int32_t x) {
    const __m256i pixels = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r.in + 2 * x)));
    const __m256i ceilings = _mm256_srai_epi32(whole_darks<Whole>(r, x), 1);
    const __m256i sums = _mm256_sub_epi32(_mm256_add_epi32(offset, pixels), ceilings);
    const __m256i values = _mm256_min_epi32(_mm256_max_epi32(sums, zero), top);
    const __m256d low = _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(values)), _mm256_loadu_pd(gain + x));
    const __m256d high =
        _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(values, 1)), _mm256_loadu_pd(gain + x + 4));
    if constexpr (Keep) {
      _mm256_storeu_pd(kept + x, low);
      _mm256_storeu_pd(kept + x + 4, high);
    }
    return _mm_packus_epi32(saturated_u16(low), saturated_u16(high));
  };
  constexpr int32_t lanes = 2 * camera_lanes;
  const int32_t head = pixels_before_vector<2 * lanes>(r.out, width);
  rest(0, head);
  int32_t x = head;
  for (; x + lanes <= width; x += lanes) {
    const __m128i first = corrected_pixels(x);
    const __m128i second = corrected_pixels(x + camera_lanes);
    // Through the caches even for a large frame: the defect step stores into the rows above once the
    // row below is known, and streamed, the row ran slower, by a third after other streamed frames.
    store_pixels(r.out + 2 * x, _mm256_inserti128_si256(_mm256_castsi128_si256(first), second, 1), false);
  }
  rest(x, width);
}

template <class Whole>
void camera_gain_correct(const chain_row& row, int32_t width, const chain_constants& constants) {
  camera_gain_row<Whole, false>(row, nullptr, width, constants);
}

// A camera's 16-bit frame less the whole dark form, with the offset, as the last step: sixteen pixels
// a round in the steps of whole_difference and truncated_dark_output, in 32-bit lanes, since a
// difference and its offset take more than 16 bits. The offset's add wraps as wrap_add does, and the
// pack's saturation to 16 unsigned bits is the pixel's clamp.
template <class Whole>
void camera_dark_correct(const chain_row& row, int32_t width, const chain_constants& constants) {
  constexpr int32_t lanes = 2 * camera_lanes;
  const chain_row r = row;
  const __m256i offset = _mm256_set1_epi32(constants.whole_offset);
  const __m256i fraction_bit = _mm256_set1_epi32(1);
  const auto offset_differences = [&](int32_t x) {
    const __m256i pixels = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r.in + 2 * x)));
    const __m256i whole = whole_darks<Whole>(r, x);
    const __m256i ceilings = _mm256_srai_epi32(whole, 1);
    const __m256i below = _mm256_and_si256(_mm256_cmpgt_epi32(ceilings, pixels), _mm256_and_si256(whole, fraction_bit));
    const __m256i differences = _mm256_add_epi32(_mm256_sub_epi32(pixels, ceilings), below);
    return _mm256_add_epi32(offset, differences);
  };
  const int32_t head = pixels_before_vector<2 * lanes>(r.out, width);
  if (head > 0) correct_row_whole<uint16_t, uint16_t, false, Whole>(r, head, constants);
  int32_t x = head;
  for (; x + lanes <= width; x += lanes) {
    // packus takes the 128-bit halves of its two sources in turn; the permute puts the pixels in order.
    constexpr int32_t in_order = 0xD8;
    const __m256i packed = _mm256_packus_epi32(offset_differences(x), offset_differences(x + camera_lanes));
    store_pixels(r.out + 2 * x, _mm256_permute4x64_epi64(packed, in_order), constants.stream);
  }
  if (x < width) correct_row_whole<uint16_t, uint16_t, false, Whole>(camera_row_from(r, x), width - x, constants);
  if (constants.stream) _mm_sfence();
}

// The loops of the .inc, but for a camera's 16-bit frame, which takes those above.
template <class Whole>
chain_row_kernels camera_kernels(int32_t output_type, int32_t input_type, bool gain) {
  const chain_row_kernels others = whole_kernels<Whole>(output_type, input_type, gain);
  if (output_type != IMGTYPE_U16 || input_type != IMGTYPE_U16) return others;
  if (gain) return {.correct = camera_gain_correct<Whole>, .keep = camera_gain_row<Whole, true>};
  return {.correct = camera_dark_correct<Whole>, .keep = others.keep};
}

chain_row_kernels camera_whole_dark_kernels(int32_t output_type, int32_t input_type, bool gain) {
  return camera_kernels<int32_t>(output_type, input_type, gain);
}
chain_row_kernels camera_short_dark_kernels(int32_t output_type, int32_t input_type, bool gain) {
  return camera_kernels<int16_t>(output_type, input_type, gain);
}

}  // namespace chain_avx2
ZYRA_AVX2_END
#endif

bool whole_dark_pixel(double dark, int32_t& whole) {
  constexpr double fraction_margin = 1.0 / whole_dark_limit;
  if (!(std::abs(dark) <= whole_dark_limit)) return false;  // NaN too
  const double floor = std::floor(dark);
  const double fraction = dark - floor;  // exact
  if (fraction != 0 && (fraction < fraction_margin || fraction > 1 - fraction_margin)) return false;
  const auto ceiling = static_cast<int32_t>(fraction != 0 ? floor + 1 : floor);
  whole = 2 * ceiling + (fraction != 0 ? 1 : 0);
  return true;
}

bool is_whole_offset(double offset) { return std::abs(offset) <= whole_dark_limit && offset == std::trunc(offset); }

const chain_kernel_engine& plain_chain_engine() {
  static const chain_kernel_engine engine{.name = "plain",
                                          .kernels = chain_plain::kernels,
                                          .whole_dark_kernels = chain_plain::whole_dark_kernels,
                                          .short_dark_kernels = chain_plain::short_dark_kernels};
  return engine;
}

const chain_kernel_engine* avx2_chain_engine() {
#if ZYRA_BUILDS_AVX2
  static const chain_kernel_engine engine{.name = "avx2",
                                          .kernels = chain_avx2::kernels,
                                          .whole_dark_kernels = chain_avx2::camera_whole_dark_kernels,
                                          .short_dark_kernels = chain_avx2::camera_short_dark_kernels};
  return processor_has_avx2() ? &engine : nullptr;
#else
  return nullptr;
#endif
}

const chain_kernel_engine& best_chain_engine() {
  const chain_kernel_engine* fast = avx2_chain_engine();
  return fast ? *fast : plain_chain_engine();
}

}  // namespace zyra
