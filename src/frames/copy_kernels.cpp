#include "frames/copy_kernels.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/vector_stores.h"
#include "frames/copy_filters.h"
#include "frames/copy_kernel_parts.h"

namespace zyra {

int64_t row_arrangement::output_row(int64_t row, int64_t height) const {
  const auto in_part = [row](int64_t start, int64_t step, int64_t first, int64_t count) -> int64_t {
    const int64_t distance = row - start;
    if (distance % step != 0) return -1;
    const int64_t index = distance / step;
    return index >= 0 && index < count ? first + index : -1;
  };
  const int64_t first_rows = std::min<int64_t>(half, height);
  if (const int64_t o = in_part(first_start, first_step, 0, first_rows); o >= 0) return o;
  if (height <= half) return -1;
  return in_part(second_start, second_step, half, height - half);
}

row_arrangement arrange_rows(const uint8_t* source, int64_t row_bytes, uint32_t split_code, int32_t frame_height) {
  row_arrangement rows{.source = source, .row_bytes = row_bytes};
  const int64_t h = frame_height;
  const int32_t half = frame_height / 2;
  switch (split_code) {
    case 0:
      return rows;
    case 1:
      rows.first_start = h - 2, rows.first_step = -2, rows.second_start = 1, rows.second_step = 2;
      break;
    case 2:
      rows.first_start = 0, rows.first_step = 2, rows.second_start = h - 1, rows.second_step = -2;
      break;
    case 3:
      rows.first_start = 0, rows.first_step = 2, rows.second_start = 1, rows.second_step = 2;
      break;
    case 4:
      rows.first_start = h - 2, rows.first_step = -2, rows.second_start = h - 1, rows.second_step = -2;
      break;
    default:
      rows.second_start = half;
      break;  // both halves in order
  }
  rows.half = half;
  return rows;
}

int32_t sink_bytes(sample_sink sink) {
  switch (sink) {
    case sample_sink::u8:
    case sample_sink::display8:
      return 1;
    case sample_sink::u16:
      return 2;
    case sample_sink::display24:
      return 3;
  }
  return 1;
}

void map_destination(copy_plan& plan, orientation code, int64_t dest_row_bytes, bool bottom_up) {
  const int32_t w = plan.window.width;
  const int32_t h = plan.window.height;
  const orientation_map map = bottom_up ? map_orientation_bottom_up(code, w, h) : map_orientation(code, w, h);
  const int64_t pixel = sink_bytes(plan.sink);
  plan.dest_base = map.row0 * dest_row_bytes + map.col0 * pixel;
  plan.dest_row_step = map.row_per_r * dest_row_bytes + map.col_per_r * pixel;
  plan.dest_col_step = map.row_per_c * dest_row_bytes + map.col_per_c * pixel;
}

// The plainly compiled loops; copy_kernels_avx2.cpp compiles the same loops for AVX2.
namespace copy_parts::plain {
// The plain loops unpack every pair themselves.
inline int64_t low_first_vectors(const uint8_t* /*groups*/, uint8_t* /*out*/, int64_t /*pairs*/) { return 0; }
#if defined(__SSE2__)
// Eight 16-bit samples a block, reversed by word shuffles.
inline constexpr int32_t mirror_block = 16;
inline void mirror_store(const uint8_t* source, uint8_t* out, bool stream) {
  constexpr int32_t reverse_four = 0x1B;  // words 3, 2, 1, 0 of each half
  constexpr int32_t swap_halves = 0x4E;   // double words 2, 3, 0, 1
  const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source));
  const __m128i reversed =
      _mm_shuffle_epi32(_mm_shufflehi_epi16(_mm_shufflelo_epi16(words, reverse_four), reverse_four), swap_halves);
  auto* line = reinterpret_cast<__m128i*>(out);
  if (stream) {
    _mm_stream_si128(line, reversed);
  } else {
    _mm_store_si128(line, reversed);
  }
}
#endif
#include "frames/copy_kernels.inc"
}  // namespace copy_parts::plain

const copy_engine& plain_copy_engine() {
  static const copy_engine engine{
      .name = "plain", .convert_rows = copy_parts::plain::convert_rows, .filter = filter_plain, .remap = remap_plain};
  return engine;
}

const copy_engine& best_copy_engine() {
  const copy_engine* fast = avx2_copy_engine();
  return fast ? *fast : plain_copy_engine();
}

}  // namespace zyra
