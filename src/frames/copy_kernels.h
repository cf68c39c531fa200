// The pixel loops of the frame copier. Every conversion is one kernel over the rows of a window:
// a sample source (8-bit, 16-bit, or 12-bit packed read through the sample tables), a pixel map
// (where a window pixel lands: orientation, and for bitmaps bottom-up) and a sink (8-bit, 16-bit,
// or a display byte written once or three times). The loops exist twice, plainly compiled and
// compiled for AVX2, and give the same bits; the copier picks the AVX2 set where the processor
// has it.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "base/flags.h"
#include "frames/orientation.h"

// The AVX2 set is built wherever the compiler can target it; it runs only where the processor has it.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define ZYRA_HAS_AVX2_KERNELS 1
#else
#define ZYRA_HAS_AVX2_KERNELS 0
#endif

namespace zyra {

// Samples of frames and tagged blocks lie at any byte address, little-endian.
inline uint16_t load_u16(const uint8_t* p) {
  uint16_t value;
  std::memcpy(&value, p, sizeof value);
  return value;
}
inline void store_u16(uint8_t* p, uint16_t value) { std::memcpy(p, &value, sizeof value); }

// A window inside a source frame: columns x to x + width - 1, rows y to y + height - 1.
struct copy_window {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// How frame rows lie in the source of a two-half sensor: which source row feeds each output row.
// Output rows below half come from the first part, the others from the second.
struct row_arrangement {
  const uint8_t* source = nullptr;
  int64_t row_bytes = 0;
  int32_t half = INT32_MAX;  // first output row of the second part
  int64_t first_start = 0;   // source row of output row 0
  int64_t first_step = 1;
  int64_t second_start = 0;  // source row of output row `half`
  int64_t second_step = 1;

  int64_t source_row(int64_t output_row) const {
    if (output_row < half) return first_start + first_step * output_row;
    return second_start + second_step * (output_row - half);
  }
  const uint8_t* row(int64_t output_row) const { return source + source_row(output_row) * row_bytes; }
  // The output row that source row `row` feeds, or -1 when it feeds none below `height`.
  int64_t output_row(int64_t row, int64_t height) const;
};

// The split arrangements of the frame-data form (bits 28-30); 0 keeps rows in place.
row_arrangement arrange_rows(const uint8_t* source, int64_t row_bytes, uint32_t split_code, int32_t frame_height);

enum class sample_source : uint8_t {
  u8,
  u16,
  packed12,    // 3 bytes a pair of pixels, through the even and odd tables
  two_half12,  // 3 bytes hold pixel k of the left half and pixel half + k of the right half
};

enum class sample_sink : uint8_t {
  u8,
  u16,
  display8,   // the low byte of the display table entry
  display24,  // the same byte three times
};

// 12-bit packings that the sample tables fold into their lookups (bits 28-30 of a table setting).
enum class packing : uint32_t {
  none = 0,
  high_first = 0x10000000,  // the even pixel's high 8 bits come first
  low_first = 0x20000000,   // the even pixel's low 8 bits first; the odd pixel's low nibble shares byte 1
  split_odd = 0x40000000,   // as low_first, but the odd pixel's nibble is its high part
};

// One conversion of a window, as the copier hands it to the kernels.
struct copy_plan {
  sample_source source = sample_source::u16;
  sample_sink sink = sample_sink::u16;
  row_arrangement rows;
  copy_window window;      // y is added to the window row before the arrangement applies
  int32_t half_width = 0;  // two_half12: pixels in the left half
  const uint16_t* even_table = nullptr;
  const uint16_t* odd_table = nullptr;
  const uint8_t* display_bytes = nullptr;  // the low bytes of the display table
  // The tables are a plain bit extraction of this packing, so the kernels may skip them.
  packing direct_packing = packing::none;
  uint8_t* destination = nullptr;
  int64_t dest_base = 0;  // bytes from `destination` to window pixel (0, 0)
  int64_t dest_row_step = 0;
  int64_t dest_col_step = 0;
  // The output is too large for the caches to keep for its reader: the loops that can stream their
  // stores past the caches do, saving the read of each destination line before it is written.
  bool stream = false;
};

// Sets the destination steps of `plan` for an orientation, with `dest_row_bytes` between
// destination rows; `bottom_up` also flips the destination vertically.
void map_destination(copy_plan& plan, orientation code, int64_t dest_row_bytes, bool bottom_up);

// Bytes one pixel takes in a sink.
int32_t sink_bytes(sample_sink sink);

// A 3x3 neighbourhood filter. Edge flags tell which window edges have real neighbours in the
// source; at the others the edge pixel repeats.
enum class window_edge : uint32_t { top = 0x1, right = 0x10, bottom = 0x100, left = 0x1000 };
ZYRA_FLAG_ENUM(window_edge)

struct filter_plan {
  sample_source source = sample_source::u16;  // u8, u16 or packed12 (output 16-bit)
  row_arrangement rows;
  copy_window window;
  uint32_t edges = 0;
  const uint16_t* even_table = nullptr;
  const uint16_t* odd_table = nullptr;
  bool weighted = false;
  std::array<double, 9> kernel{};
  int32_t offset = 0;
  int64_t gain = 0;  // the whole-number part of the caller's gain
  uint8_t* destination = nullptr;
  int64_t dest_row_bytes = 0;
};

// Resampling through a coordinate table: each output pixel mixes four source samples.
struct remap_plan {
  bool wide = true;                 // 16-bit samples, else 8-bit
  const uint8_t* source = nullptr;  // the window's first sample
  int64_t source_samples = 0;       // samples from there that belong to the source
  int64_t pitch = 0;                // samples between source rows
  int32_t width = 0;
  int32_t height = 0;
  const double* weights = nullptr;              // four a pixel, row by row of `table_width`
  const int32_t* const* coordinates = nullptr;  // per output column, a source index per row
  int32_t table_width = 0;
  uint8_t* destination = nullptr;
  int64_t dest_row_bytes = 0;
};

// Sample readers that the conversion and filter loops share: sample `column` of a source row.
namespace sample_readers {

struct u8_reader {
  uint16_t operator()(const uint8_t* row, int64_t column) const { return row[column]; }
};
struct u16_reader {
  uint16_t operator()(const uint8_t* row, int64_t column) const { return load_u16(row + 2 * column); }
};

// The two pixels of a 3-byte group b0 b1 b2, through the tables, indexed by the little-endian
// word at byte 0 (even pixel) and at byte 1 (odd pixel).
struct table_pair {
  const uint16_t* even_table;
  const uint16_t* odd_table;
  uint16_t even(const uint8_t* g) const { return even_table[load_u16(g)]; }
  uint16_t odd(const uint8_t* g) const { return odd_table[load_u16(g + 1)]; }
};

template <typename Pair>
struct packed_reader {
  Pair pair;
  uint16_t operator()(const uint8_t* row, int64_t column) const {
    const uint8_t* group = row + 3 * (column >> 1);
    return (column & 1) ? pair.odd(group) : pair.even(group);
  }
};

}  // namespace sample_readers

// One compiled set of the loops.
struct copy_engine {
  const char* name;
  // Window rows first_row to end_row - 1 of a conversion.
  void (*convert_rows)(const copy_plan& plan, int32_t first_row, int32_t end_row);
  void (*filter)(const filter_plan& plan);
  void (*remap)(const remap_plan& plan);
};

const copy_engine& plain_copy_engine();
// Null where the processor has no AVX2.
const copy_engine* avx2_copy_engine();
// The fastest set this processor runs.
const copy_engine& best_copy_engine();

}  // namespace zyra
