#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

#include "imageops/correction_kernels.h"
#include "imageops/image.h"
#include "imageops/pixel_rules.h"

namespace zyra {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Dark and gain values at the edges of every rule: NaN, the infinities, negative, huge, fractional,
// and just either side of the bounds of 8, 16 and 32 bits. The rows are longer than a vector, with a
// tail, so that both the vector loop and its remainder run.
const std::vector<double> edge_values = {
    0.0,     -0.0,    0.5,     -0.5,    0.9999999, 1.5,  -1.5, 254.5,        255.0,        255.5,         300.7,
    65534.6, 65535.0, 65535.9, 65536.0, -65535.0,  1e9,  -1e9, 2147483647.5, 2147483648.0, -2147483648.5, -2147483649.0,
    1e300,   -1e300,  inf,     -inf,    nan,       3.25, 0.03, 7.6,          1e-300};

struct pixel_type_case {
  int32_t type;
  int32_t bytes;
};
constexpr pixel_type_case pixel_types[] = {{IMGTYPE_U8, 1}, {IMGTYPE_U16, 2}, {IMGTYPE_S32, 4}, {IMGTYPE_F64, 8}};

// Input pixels of every type, from the same edge values where the type can hold them.
std::vector<uint8_t> input_row(pixel_type_case t, size_t width) {
  std::vector<uint8_t> row(width * t.bytes);
  for (size_t x = 0; x < width; ++x) {
    const double v = edge_values[(x * 7) % edge_values.size()];
    const int32_t whole = static_cast<int32_t>(x * 2654435761u >> 9);
    uint8_t* p = row.data() + x * t.bytes;
    if (t.type == IMGTYPE_F64) {
      store_pixel<double>(p, v);
    } else if (t.type == IMGTYPE_S32) {
      store_pixel<int32_t>(p, whole);
    } else if (t.type == IMGTYPE_U16) {
      store_pixel<uint16_t>(p, static_cast<uint16_t>(whole));
    } else {
      *p = static_cast<uint8_t>(whole);
    }
  }
  return row;
}

std::vector<uint8_t> f64_row(size_t width, size_t shift, double scale) {
  std::vector<uint8_t> row(width * 8);
  for (size_t x = 0; x < width; ++x)
    store_pixel<double>(row.data() + 8 * x, scale * edge_values[(x + shift) % edge_values.size()]);
  return row;
}

TEST(CorrectionKernels, TheAvx2LoopsGiveThePlainLoopsBitsOnEveryRule) {
  const chain_kernel_engine* avx2 = avx2_chain_engine();
  if (!avx2) GTEST_SKIP() << "this processor has no AVX2";
  const chain_kernel_engine& plain = plain_chain_engine();
  const size_t width = edge_values.size() * edge_values.size() + 3;
  const std::vector<uint8_t> dark = f64_row(width, 0, 1.0);
  // The gain walks the edge values at another pace, so that every pair of dark and gain meets.
  std::vector<uint8_t> gain(width * 8);
  for (size_t x = 0; x < width; ++x)
    store_pixel<double>(gain.data() + 8 * x, edge_values[(x / edge_values.size()) % edge_values.size()]);
  const double offsets[] = {100.0, -3.7, 0.0, 70000.5, 3e9, nan};

  for (const pixel_type_case out : pixel_types) {
    for (const pixel_type_case in : pixel_types) {
      const std::vector<uint8_t> input = input_row(in, width);
      for (int steps = 1; steps < 4; ++steps) {
        const bool with_dark = (steps & 1) != 0;
        const bool with_gain = (steps & 2) != 0;
        const chain_row_kernels fast = avx2->kernels(out.type, in.type, with_dark, with_gain);
        const chain_row_kernels slow = plain.kernels(out.type, in.type, with_dark, with_gain);
        ASSERT_NE(fast.correct, nullptr);
        ASSERT_EQ(fast.keep == nullptr, slow.keep == nullptr);
        for (const double offset : offsets) {
          SCOPED_TRACE(testing::Message() << "output " << out.type << " input " << in.type << " dark " << with_dark
                                          << " gain " << with_gain << " offset " << offset);
          const chain_constants constants{.offset = offset, .whole_offset = trunc32(offset)};
          std::vector<uint8_t> fast_out(width * out.bytes, 0xA5), slow_out(width * out.bytes, 0xA5);
          const auto row_into = [&](std::vector<uint8_t>& o) {
            return chain_row{o.data(), input.data(), dark.data(), gain.data()};
          };
          fast.correct(row_into(fast_out), static_cast<int32_t>(width), constants);
          slow.correct(row_into(slow_out), static_cast<int32_t>(width), constants);
          ASSERT_EQ(fast_out, slow_out);
          if (!fast.keep) continue;
          std::vector<double> fast_kept(width), slow_kept(width);
          fast.keep(row_into(fast_out), fast_kept.data(), static_cast<int32_t>(width), constants);
          slow.keep(row_into(slow_out), slow_kept.data(), static_cast<int32_t>(width), constants);
          ASSERT_EQ(fast_out, slow_out);
          ASSERT_EQ(std::memcmp(fast_kept.data(), slow_kept.data(), width * sizeof(double)), 0);
        }
      }
    }
  }
}

// A frame corrected in place, the way a camera's pipeline runs the chain, takes the same bits.
TEST(CorrectionKernels, InPlaceRowsGiveTheBitsOfSeparateOnes) {
  const size_t width = 203;
  const std::vector<uint8_t> input = input_row({IMGTYPE_U16, 2}, width);
  const std::vector<uint8_t> dark = f64_row(width, 3, 1.0);
  const std::vector<uint8_t> gain = f64_row(width, 11, 0.01);
  const chain_constants constants{.offset = 100.0, .whole_offset = 100};
  const chain_row_kernels kernels = best_chain_engine().kernels(IMGTYPE_U16, IMGTYPE_U16, true, true);
  std::vector<uint8_t> separate(width * 2);
  kernels.correct({separate.data(), input.data(), dark.data(), gain.data()}, static_cast<int32_t>(width), constants);
  std::vector<uint8_t> in_place = input;
  kernels.correct({in_place.data(), in_place.data(), dark.data(), gain.data()}, static_cast<int32_t>(width), constants);
  EXPECT_EQ(in_place, separate);

  // The same for the loops on the dark image's whole form, in 32 bits and in 16.
  const std::vector<int32_t> whole(width, 201);
  const std::vector<int16_t> short_whole(width, 201);
  for (const bool short_form : {false, true}) {
    const chain_row_kernels whole_kernels =
        short_form ? best_chain_engine().short_dark_kernels(IMGTYPE_U16, IMGTYPE_U16, true)
                   : best_chain_engine().whole_dark_kernels(IMGTYPE_U16, IMGTYPE_U16, true);
    const auto row = [&](uint8_t* out, const uint8_t* in) {
      return chain_row{out,
                       in,
                       dark.data(),
                       gain.data(),
                       short_form ? nullptr : whole.data(),
                       short_form ? short_whole.data() : nullptr};
    };
    whole_kernels.correct(row(separate.data(), input.data()), static_cast<int32_t>(width), constants);
    in_place = input;
    whole_kernels.correct(row(in_place.data(), in_place.data()), static_cast<int32_t>(width), constants);
    EXPECT_EQ(in_place, separate) << "16-bit form " << short_form;
  }
}

// Dark values about the margins of the whole form: whole, just inside and outside the fractions it
// takes, negative, and at its limit; and the largest and smallest that its 16 bits hold (16382.5 and
// -16384), with the next ones beyond them (16384 and -16385.5).
constexpr double whole_darks[] = {0.0,         -0.0,           100.0,          100.37,
                                  99.5,        100.0000009537, 100.9999990463, 100.0000001,
                                  100.9999999, -3.25,          -7.0,           -0.9999990463,
                                  65535.5,     65536.75,       1048576.0,      -1048576.0,
                                  1048575.25,  1048576.5,      1e-300,         std::numeric_limits<double>::quiet_NaN(),
                                  16382.5,     -16384.0,       16384.0,        -16385.5};

// Every pixel an input of 8 or 16 bits can hold, against each dark value: the loops on the whole form,
// in 32 bits and where it fits in 16, give the bits of the loops on the doubles, with each offset where
// the chain uses them.
TEST(CorrectionKernels, WholeDarkLoopsGiveTheBitsOfTheDoubleLoops) {
  const size_t width = 65536 + 5;
  std::vector<const chain_kernel_engine*> engines{&plain_chain_engine()};
  if (const chain_kernel_engine* avx2 = avx2_chain_engine()) engines.push_back(avx2);
  std::vector<std::pair<const chain_kernel_engine*, bool>> forms;
  for (const chain_kernel_engine* engine : engines) forms.insert(forms.end(), {{engine, false}, {engine, true}});
  const chain_kernel_engine& rule = plain_chain_engine();
  const std::vector<uint8_t> gain = f64_row(width, 5, 0.75);
  const double offsets[] = {0.0, 100.0, -40.0, 1048576.0, -1048576.0, 7.6, 70000.5};
  int32_t whole_darks_seen = 0;
  for (const double d : whole_darks) {
    int32_t whole = 0;
    if (!whole_dark_pixel(d, whole)) continue;
    ++whole_darks_seen;
    std::vector<uint8_t> dark(width * 8);
    for (size_t x = 0; x < width; ++x) store_pixel<double>(dark.data() + 8 * x, d);
    const std::vector<int32_t> whole_row(width, whole);
    const bool fits = fits_short_dark(whole);
    const std::vector<int16_t> short_row(width, static_cast<int16_t>(fits ? whole : 0));
    for (const pixel_type_case out : pixel_types) {
      for (const pixel_type_case in : {pixel_types[0], pixel_types[1]}) {
        std::vector<uint8_t> input(width * in.bytes);
        for (size_t x = 0; x < width; ++x) {
          if (in.bytes == 1) input[x] = static_cast<uint8_t>(x);
          if (in.bytes == 2) store_pixel<uint16_t>(input.data() + 2 * x, static_cast<uint16_t>(x));
        }
        for (const bool with_gain : {false, true}) {
          const chain_row_kernels slow = rule.kernels(out.type, in.type, true, with_gain);
          for (const auto& [engine, short_form] : forms) {
            if (short_form && !fits) continue;
            const chain_row_kernels fast = short_form ? engine->short_dark_kernels(out.type, in.type, with_gain)
                                                      : engine->whole_dark_kernels(out.type, in.type, with_gain);
            if (fast.correct == nullptr) continue;
            for (const double offset : offsets) {
              // Only the dark subtraction as the last step takes any offset.
              const bool whole_offset = is_whole_offset(offset);
              if (with_gain && !whole_offset) continue;
              SCOPED_TRACE(testing::Message()
                           << engine->name << (short_form ? " 16-bit" : "") << " dark " << d << " output " << out.type
                           << " input " << in.type << " gain " << with_gain << " offset " << offset);
              const chain_constants constants{.offset = offset, .whole_offset = trunc32(offset)};
              std::vector<uint8_t> fast_out(width * out.bytes, 0xA5), slow_out(width * out.bytes, 0xA5);
              // A lambda of clang 14 cannot capture a structured binding: the form is copied in.
              const auto row_into = [&, is_short = short_form](std::vector<uint8_t>& o) {
                // Only the form the loops are for, so that loops reading the other would fail.
                return chain_row{o.data(),
                                 input.data(),
                                 dark.data(),
                                 gain.data(),
                                 is_short ? nullptr : whole_row.data(),
                                 is_short ? short_row.data() : nullptr};
              };
              fast.correct(row_into(fast_out), static_cast<int32_t>(width), constants);
              slow.correct(row_into(slow_out), static_cast<int32_t>(width), constants);
              ASSERT_EQ(fast_out, slow_out);
              if (!fast.keep || !whole_offset) continue;
              std::vector<double> fast_kept(width), slow_kept(width);
              fast.keep(row_into(fast_out), fast_kept.data(), static_cast<int32_t>(width), constants);
              slow.keep(row_into(slow_out), slow_kept.data(), static_cast<int32_t>(width), constants);
              ASSERT_EQ(fast_out, slow_out);
              ASSERT_EQ(std::memcmp(fast_kept.data(), slow_kept.data(), width * sizeof(double)), 0);
            }
          }
        }
      }
    }
  }
  EXPECT_EQ(whole_darks_seen, 19);
}

// A camera's 16-bit frame goes through the AVX2 loops on the whole dark form in blocks stored at
// whole vectors of the output row, through the caches or streamed past them. Every row width, at
// every placing of the output against a vector (odd ones too), gives the plain loops' bits, with
// pixels, dark values and offsets at the limits of the arithmetic, and touches nothing beside the row.
TEST(CorrectionKernels, CameraLoopsGiveThePlainBitsAtEveryWidthAndPlacing) {
  const chain_kernel_engine* avx2 = avx2_chain_engine();
  if (!avx2) GTEST_SKIP() << "this processor has no AVX2";
  constexpr int32_t widest = 70, margin = 40;
  const uint16_t pixels[] = {0, 1, 2, 99, 100, 101, 16383, 16384, 32767, 32768, 65534, 65535};
  const int32_t wholes[] = {0, 1, -1, 200, 201, 203, -32768, 32767, 32766, 131071, -131072};
  std::vector<uint8_t> input(2 * widest);
  std::vector<int32_t> whole(widest);
  std::vector<int16_t> short_whole(widest);
  for (int32_t x = 0; x < widest; ++x) {
    store_pixel<uint16_t>(input.data() + 2 * x, pixels[(x * 5) % std::size(pixels)]);
    whole[x] = wholes[x % std::size(wholes)];
    short_whole[x] = static_cast<int16_t>(whole[x]);  // both loops read the same 16 bits, whatever they hold
  }
  const std::vector<uint8_t> gain = f64_row(widest, 5, 0.75);
  const double offsets[] = {0.0, 100.0, -40.0, 65535.0, 1048576.0, -1048576.0, 3e9, -3e9, 70000.5};
  alignas(64) static uint8_t out[2 * widest + 2 * margin + 64];
  std::vector<uint8_t> expected(sizeof out);
  for (const bool short_form : {false, true}) {
    for (const bool with_gain : {false, true}) {
      const chain_row_kernels slow = short_form
                                         ? plain_chain_engine().short_dark_kernels(IMGTYPE_U16, IMGTYPE_U16, with_gain)
                                         : plain_chain_engine().whole_dark_kernels(IMGTYPE_U16, IMGTYPE_U16, with_gain);
      const chain_row_kernels fast = short_form ? avx2->short_dark_kernels(IMGTYPE_U16, IMGTYPE_U16, with_gain)
                                                : avx2->whole_dark_kernels(IMGTYPE_U16, IMGTYPE_U16, with_gain);
      for (const double offset : offsets) {
        if (with_gain && !is_whole_offset(offset)) continue;  // only the dark step as the last takes any offset
        for (const bool stream : {false, true}) {
          const chain_constants constants{.offset = offset, .whole_offset = trunc32(offset), .stream = stream};
          for (int32_t placing = 0; placing < 33; ++placing) {
            for (int32_t width = 0; width <= widest; ++width) {
              SCOPED_TRACE(testing::Message()
                           << (short_form ? "16-bit" : "32-bit") << " gain " << with_gain << " offset " << offset
                           << " stream " << stream << " placing " << placing << " width " << width);
              const auto row_into = [&](uint8_t* o) {
                return chain_row{o + margin + placing,
                                 input.data(),
                                 nullptr,
                                 gain.data(),
                                 short_form ? nullptr : whole.data(),
                                 short_form ? short_whole.data() : nullptr};
              };
              std::memset(out, 0xEE, sizeof out);
              std::memset(expected.data(), 0xEE, expected.size());
              slow.correct(row_into(expected.data()), width, constants);
              fast.correct(row_into(out), width, constants);
              ASSERT_EQ(std::memcmp(out, expected.data(), sizeof out), 0);
              if (!with_gain) continue;
              std::vector<double> fast_kept(width), slow_kept(width);
              slow.keep(row_into(expected.data()), slow_kept.data(), width, constants);
              fast.keep(row_into(out), fast_kept.data(), width, constants);
              ASSERT_EQ(std::memcmp(out, expected.data(), sizeof out), 0);
              // Bit by bit, for kept NaNs; an empty row has no storage to compare.
              if (width > 0) {
                ASSERT_EQ(std::memcmp(fast_kept.data(), slow_kept.data(), width * sizeof(double)), 0);
              }
            }
          }
        }
      }
    }
  }
}

TEST(CorrectionKernels, DarkValuesOutsideTheMarginsHaveNoWholeForm) {
  struct whole_case {
    double dark;
    bool has;
    int32_t whole;
  };
  const whole_case cases[] = {{100.0, true, 200},      {100.37, true, 203},        {-3.25, true, -5},
                              {-7.0, true, -14},       {1048576.0, true, 2097152}, {100.0000001, false, 0},
                              {100.9999999, false, 0}, {1048576.5, false, 0},      {inf, false, 0},
                              {nan, false, 0},         {16382.5, true, 32767},     {-16384.0, true, -32768},
                              {16384.0, true, 32768},  {-16385.5, true, -32769}};
  for (const whole_case& c : cases) {
    int32_t whole = 0;
    EXPECT_EQ(whole_dark_pixel(c.dark, whole), c.has) << c.dark;
    if (c.has) {
      EXPECT_EQ(whole, c.whole) << c.dark;
    }
  }
  EXPECT_TRUE(is_whole_offset(-1048576.0));
  EXPECT_FALSE(is_whole_offset(1048577.0));
  EXPECT_FALSE(is_whole_offset(0.5));
  EXPECT_FALSE(is_whole_offset(nan));
}

TEST(CorrectionKernels, OtherPixelTypesHaveNoLoops) {
  const chain_row_kernels none = best_chain_engine().kernels(IMGTYPE_F32, IMGTYPE_U16, true, true);
  EXPECT_EQ(none.correct, nullptr);
  EXPECT_EQ(best_chain_engine().kernels(IMGTYPE_S32, IMGTYPE_U16, true, false).keep, nullptr);
  EXPECT_EQ(best_chain_engine().kernels(IMGTYPE_U16, IMGTYPE_U16, false, false).correct, nullptr);
}

}  // namespace
}  // namespace zyra
