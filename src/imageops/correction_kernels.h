// The row loops of the correction chain: dark subtraction with its offset, the gain, and the values
// that the defect step reads, for every pair of input and output pixels. The loops exist twice,
// plainly compiled and compiled for AVX2, and give the same bits; the chain runs the AVX2 set where
// the processor has it.
#pragma once

#include <cstdint>

namespace zyra {

// The rows of one line of the frame and of the calibration images (of double pixels).
struct chain_row {
  uint8_t* out;
  const uint8_t* in;
  const uint8_t* dark;
  const uint8_t* gain;
  // The dark row as whole numbers (see whole_dark_pixel), for the loops that read it instead of dark.
  const int32_t* whole_dark = nullptr;
  // The same in 16 bits, where every value of the image fits them, for the loops that read it instead.
  const int16_t* short_dark = nullptr;
};

// A dark value d in whole numbers: twice its ceiling, plus one where it has a fraction. From it and an
// integer pixel p of the camera, trunc(p - d) is p - ceiling, one more where d has a fraction and p is
// below the ceiling; and with a whole offset o, trunc(o + (p - d)) clamped at 0 is o + p - ceiling
// clamped at 0. Both hold because the double differences cannot round onto a whole number: the dark
// value and the offset stay within 2^20 and a fraction stays 2^-20 away from 0 and 1. Other values
// have no whole form.
inline constexpr double whole_dark_limit = 1048576.0;  // 2^20
bool whole_dark_pixel(double dark, int32_t& whole);
// A whole dark value that its 16-bit form holds.
inline bool fits_short_dark(int32_t whole) { return whole >= INT16_MIN && whole <= INT16_MAX; }
// An offset that the loops on whole dark values can add.
bool is_whole_offset(double offset);

// The offset and, for the dark subtraction as the last step, the offset truncated.
struct chain_constants {
  double offset = 0;
  int32_t whole_offset = 0;
  // The output is too large for the caches to keep for its reader: the loops that can stream their
  // stores past the caches do, saving the read of each destination line before it is written.
  bool stream = false;
};

// Corrects one line into the output.
using correct_row_kernel = void (*)(const chain_row& row, int32_t width, const chain_constants& constants);
// The same for a line whose values the defect step reads: they are kept as well as stored.
using keep_row_kernel = void (*)(const chain_row& row, double* kept, int32_t width, const chain_constants& constants);

struct chain_row_kernels {
  correct_row_kernel correct = nullptr;
  keep_row_kernel keep = nullptr;  // only into the 8- and 16-bit pixels of a camera
};

struct chain_kernel_engine {
  const char* name;
  // The loops for the pixel types of output and input and the steps before the defect step; both
  // null for a pixel type outside the arithmetic ones, or with neither dark nor gain.
  chain_row_kernels (*kernels)(int32_t output_type, int32_t input_type, bool dark, bool gain);
  // The same with a dark image, reading its whole form; both null where the pixel types have none (an
  // input of other than camera pixels, a double output, or with the gain an output of 32 bits).
  chain_row_kernels (*whole_dark_kernels)(int32_t output_type, int32_t input_type, bool gain);
  // The same reading the whole form's 16-bit row, half the bytes of the 32-bit one.
  chain_row_kernels (*short_dark_kernels)(int32_t output_type, int32_t input_type, bool gain);
};

const chain_kernel_engine& plain_chain_engine();
// Null where the processor or the compiler has no AVX2.
const chain_kernel_engine* avx2_chain_engine();
const chain_kernel_engine& best_chain_engine();

}  // namespace zyra
