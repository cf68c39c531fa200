#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <vector>

#include "image_fixture.h"
#include "imageops/correction_chain.h"
#include "imageops/defect_correction.h"
#include "imageops/image_combine.h"

namespace zyra {
namespace {

using test::test_image;

std::shared_ptr<calibimage> f64_image(int32_t w, int32_t h, double (*value)(int32_t x, int32_t y)) {
  auto image = std::make_shared<calibimage>();
  EXPECT_EQ(image->alloc_f64(w, h).code(), IMGERR_OK);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) store_pixel<double>(image->row(y) + 8 * x, value(x, y));
  return image;
}

// A sensor of 20 x 15 pixels whose defects sit at the corners and edges of a readout region that starts
// at (3, 2), beside each other, and around one pixel whose direct neighbours are all defects.
defectmap sensor_defects() {
  const defect_point points[] = {{3, 2}, {13, 5}, {8, 10}, {6, 6}, {7, 6}, {10, 8}, {10, 7},
                                 {9, 8}, {11, 8}, {10, 9}, {4, 4}, {0, 0}, {19, 14}};
  return *defectmap_from_points(points, 20, 15);
}

struct corrections {
  bool dark, gain, defects;
};

// The offset step clamps to the range of a camera pixel and adds plainly to other outputs.
template <class F>
result add_offset(imagebuf& dst, const imagebuf& src, double offset) {
  if constexpr (std::is_same_v<F, uint8_t>) return dst.add_constant_clamp8(&src, offset);
  if constexpr (std::is_same_v<F, uint16_t>) return dst.add_constant_clamp16(&src, offset);
  return dst.add_constant(&src, offset);
}

// The plain sequence of image operations, with whole intermediate images, for the same corrections.
template <class F>
void correct_plainly(imagebuf& frame, const calibimage* dark, double offset, const calibimage* gain,
                     const defectmap* defects) {
  calibimage t1, t2;
  const imagebuf* value = &frame;
  if (dark) {
    ASSERT_EQ(t1.alloc_f64(dark->width, dark->height).code(), IMGERR_OK);
    ASSERT_EQ(t1.subtract(&frame, dark).code(), IMGERR_OK);
    if (!gain && !defects) {
      ASSERT_EQ(add_offset<F>(frame, t1, offset).code(), IMGERR_OK);
      return;
    }
    ASSERT_EQ(t2.alloc_f64(dark->width, dark->height).code(), IMGERR_OK);
    ASSERT_EQ(add_offset<F>(t2, t1, offset).code(), IMGERR_OK);
    value = &t2;
  }
  // A product stored into a camera frame, directly or through the defect step, is limited to the
  // pixel's range.
  if (gain && !defects) {
    ASSERT_EQ(multiply_limited(frame, value, gain).code(), IMGERR_OK);
    return;
  }
  if (gain) {
    calibimage product;
    ASSERT_EQ(product.alloc_f64(std::min(value->width, gain->width), std::min(value->height, gain->height)).code(),
              IMGERR_OK);
    ASSERT_EQ(product.multiply(value, gain).code(), IMGERR_OK);
    t1 = std::move(product);
    value = &t1;
  }
  if (defects) {
    ASSERT_EQ(correct_defects_limited(frame, *defects, *value).code(), IMGERR_OK);
  } else if (value != &frame) {
    ASSERT_EQ(frame.convert(value).code(), IMGERR_OK);
  }
}

// Pixels compared by their bits, so that NaN meets NaN.
template <class T>
::testing::AssertionResult same_bits(T a, T b) {
  if (std::memcmp(&a, &b, sizeof a) == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << +a << " against " << +b;
}

using pixel_value = double (*)(int32_t x, int32_t y);

double tame_dark(int32_t x, int32_t y) { return ((x * 7 + y * 3) % 40) * 0.37; }
double tame_gain(int32_t x, int32_t y) { return 0.55 + ((x + 2 * y) % 9) * 0.05; }

// Values at the edges of the truncation and saturation rules: NaN, the infinities, negative, huge and
// fractional ones, and either side of the bounds of 8, 16 and 32 bits.
constexpr double edge_values[] = {std::numeric_limits<double>::quiet_NaN(),
                                  std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity(),
                                  -0.0,
                                  -7.5,
                                  0.49,
                                  254.6,
                                  300.25,
                                  65535.5,
                                  -65536.0,
                                  2147483648.0,
                                  -2147483649.0,
                                  1e300,
                                  3.7,
                                  1.0,
                                  0.02,
                                  -1e-300};
constexpr int32_t edge_count = static_cast<int32_t>(std::size(edge_values));
double edge_dark(int32_t x, int32_t y) { return edge_values[(x + 3 * y) % edge_count]; }
double edge_gain(int32_t x, int32_t y) { return edge_values[(2 * x + 5 * y + 1) % edge_count]; }

template <class F>
void expect_chain_matches_plain_rule(corrections on, pixel_value dark_value = tame_dark,
                                     pixel_value gain_value = tame_gain, double offset = 7.6) {
  // Frame 14 x 11; dark and gain a little larger and smaller, so the common region is 13 x 10.
  const double scale = sizeof(F) == 1 ? 1 : 200;
  test_image<F> frame(14, 11);
  for (int32_t y = 0; y < 11; ++y)
    for (int32_t x = 0; x < 14; ++x) frame.set(x, y, static_cast<F>(((x * 37 + y * 91) % 250) * scale));
  test_image<F> expected = frame;
  expected.image.data = expected.storage.data() + 1;

  auto dark = f64_image(13, 12, dark_value);
  auto gain = f64_image(15, 10, gain_value);
  const defectmap sensor = sensor_defects();

  correction_chain chain;
  if (on.dark) chain.set_dark(dark, offset);
  if (on.gain) chain.set_gain(gain);
  if (on.defects) {
    ASSERT_TRUE(chain.set_defectmap_region(&sensor, 3, 2));
  }
  ASSERT_EQ(chain.build().code(), IMGERR_OK);
  // Defects are corrected into 8- and 16-bit pixels from the double values before them, and into
  // 32-bit pixels only from a frame of their own.
  const bool refused =
      on.defects && (std::is_same_v<F, double> || (std::is_same_v<F, int32_t> && (on.dark || on.gain)));
  if (refused) {
    ASSERT_EQ(chain.run(frame.image, frame.image).code(), IMGERR_UNSUPPORTED);
    for (int32_t y = 0; y < 11; ++y)
      for (int32_t x = 0; x < 14; ++x) ASSERT_EQ(frame.at(x, y), expected.at(x, y)) << x << "," << y;
    return;
  }
  ASSERT_EQ(chain.run(frame.image, frame.image).code(), IMGERR_OK);

  const std::optional<defectmap> region = defectmap_extract_region(sensor, 17, 13, 3, 2);
  correct_plainly<F>(expected.image, on.dark ? dark.get() : nullptr, offset, on.gain ? gain.get() : nullptr,
                     on.defects ? &*region : nullptr);
  for (int32_t y = 0; y < 11; ++y)
    for (int32_t x = 0; x < 14; ++x) ASSERT_TRUE(same_bits(frame.at(x, y), expected.at(x, y))) << x << "," << y;
}

TEST(CorrectionChain, EveryCombinationGivesThePlainSequenceToTheBit) {
  for (int bits = 0; bits < 8; ++bits) {
    const corrections on{.dark = (bits & 1) != 0, .gain = (bits & 2) != 0, .defects = (bits & 4) != 0};
    SCOPED_TRACE(testing::Message() << "dark " << on.dark << " gain " << on.gain << " defects " << on.defects);
    expect_chain_matches_plain_rule<uint8_t>(on);
    expect_chain_matches_plain_rule<uint16_t>(on);
    expect_chain_matches_plain_rule<int32_t>(on);
    expect_chain_matches_plain_rule<double>(on);
  }
}

// The vector loops must keep the rules' treatment of NaN, infinities, negative, huge and fractional
// calibration values, in every pixel of a camera.
TEST(CorrectionChain, EdgeCalibrationValuesGiveThePlainSequenceToTheBit) {
  for (int bits = 1; bits < 8; ++bits) {
    const corrections on{.dark = (bits & 1) != 0, .gain = (bits & 2) != 0, .defects = (bits & 4) != 0};
    SCOPED_TRACE(testing::Message() << "dark " << on.dark << " gain " << on.gain << " defects " << on.defects);
    expect_chain_matches_plain_rule<uint8_t>(on, edge_dark, edge_gain);
    expect_chain_matches_plain_rule<uint16_t>(on, edge_dark, edge_gain);
    expect_chain_matches_plain_rule<int32_t>(on, edge_dark, edge_gain);
    expect_chain_matches_plain_rule<double>(on, edge_dark, edge_gain);
  }
}

// Dark images whose values are whole or far enough from whole, with whole offsets, take the loops on
// the dark image's whole form, in 16 bits where every value fits them (whole_dark, and short_edge_dark
// with the largest and smallest they hold) and in 32 where they do not (wide_whole_dark, and the
// edge images with one value just beyond them); one value without such a form sends the chain back to
// the doubles.
double whole_dark(int32_t x, int32_t y) { return ((x * 7 + y * 3) % 40) * 0.25 - 3.0; }
double wide_whole_dark(int32_t x, int32_t y) { return whole_dark(x, y) - 20000.0; }
double short_edge_dark(int32_t x, int32_t y) {
  constexpr double edges[] = {16382.5, -16384.0, 16383.0, -16384.5};
  return (x + y) % 3 == 0 ? edges[(x + 2 * y) % 4] : whole_dark(x, y);
}
double above_short_dark(int32_t x, int32_t y) { return x == 6 && y == 3 ? 16384.0 : short_edge_dark(x, y); }
double below_short_dark(int32_t x, int32_t y) { return x == 6 && y == 3 ? -16385.5 : short_edge_dark(x, y); }
double mostly_whole_dark(int32_t x, int32_t y) { return x == 5 && y == 4 ? 80.0000001 : whole_dark(x, y) + 0.5; }

TEST(CorrectionChain, WholeDarkValuesGiveThePlainSequenceToTheBit) {
  for (const pixel_value dark :
       {whole_dark, wide_whole_dark, short_edge_dark, above_short_dark, below_short_dark, mostly_whole_dark}) {
    for (const double offset : {0.0, 100.0, -20.0, 7.6}) {
      for (int bits = 1; bits < 8; bits += 2) {
        const corrections on{.dark = true, .gain = (bits & 2) != 0, .defects = (bits & 4) != 0};
        SCOPED_TRACE(testing::Message() << "offset " << offset << " gain " << on.gain << " defects " << on.defects);
        expect_chain_matches_plain_rule<uint8_t>(on, dark, tame_gain, offset);
        expect_chain_matches_plain_rule<uint16_t>(on, dark, tame_gain, offset);
        expect_chain_matches_plain_rule<int32_t>(on, dark, tame_gain, offset);
      }
    }
  }
}

// Frames just below and at the size whose dark subtraction is streamed past the caches, corrected in
// place from an address of a whole vector, with rows of an odd number of pixels so that every other
// row starts off the vector: each gives the plain sequence's bits, a whole dark image or not.
TEST(CorrectionChain, FramesAroundTheStreamedSizeGiveThePlainSequenceToTheBit) {
  constexpr int32_t width = 1025;
  constexpr int32_t vector_bytes = 32;
  for (const int32_t height : {2046, 2047}) {  // 4 MiB lies between them
    for (const pixel_value dark_value : {whole_dark, tame_dark}) {
      SCOPED_TRACE(testing::Message() << "height " << height << (dark_value == whole_dark ? " whole" : " fractional"));
      const int32_t row_bytes = 2 * width;
      std::vector<uint8_t> storage(static_cast<size_t>(row_bytes) * height + vector_bytes);
      const size_t start = (vector_bytes - reinterpret_cast<uintptr_t>(storage.data()) % vector_bytes) % vector_bytes;
      imagebuf frame;
      frame.init(storage.data() + start, row_bytes, width, height, IMGTYPE_U16);
      for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
          store_pixel<uint16_t>(frame.row(y) + 2 * x, static_cast<uint16_t>((x * 37 + y * 91) % 65536));
      std::vector<uint8_t> expected_storage = storage;
      imagebuf expected;
      expected.init(expected_storage.data() + start, row_bytes, width, height, IMGTYPE_U16);
      auto dark = f64_image(width, height, dark_value);
      correction_chain chain;
      chain.set_dark(dark, 100.0);
      ASSERT_EQ(chain.build().code(), IMGERR_OK);
      ASSERT_EQ(chain.run(frame, frame).code(), IMGERR_OK);
      correct_plainly<uint16_t>(expected, dark.get(), 100.0, nullptr, nullptr);
      ASSERT_EQ(storage, expected_storage);
    }
  }
}

// The offset may change between frames without a new build.
TEST(CorrectionChain, ANewOffsetHoldsFromTheNextFrame) {
  for (const bool gain : {false, true}) {
    SCOPED_TRACE(gain);
    auto dark = f64_image(4, 1, [](int32_t x, int32_t) { return 10.0 + x * 0.5; });
    auto unit = f64_image(4, 1, [](int32_t, int32_t) { return 1.0; });
    correction_chain chain;
    chain.set_dark(dark, 100.0);
    if (gain) chain.set_gain(unit);
    ASSERT_EQ(chain.build().code(), IMGERR_OK);
    test_image<uint16_t> frame(4, 1);
    for (int32_t x = 0; x < 4; ++x) frame.set(x, 0, 1000);
    ASSERT_EQ(chain.run(frame.image, frame.image).code(), IMGERR_OK);
    EXPECT_EQ(frame.at(1, 0), 1089);  // trunc(1000 - 10.5) + 100
    chain.set_offset(2.5);
    ASSERT_EQ(chain.run(frame.image, frame.image).code(), IMGERR_OK);
    // 1089 - 10.5 + 2.5 truncated, by either rule of the offset step.
    EXPECT_EQ(frame.at(1, 0), gain ? 1081 : 1080);
  }
}

// A dark image set after a build is the one subtracted from the next frame, even before the next
// build: nothing is read from the image it replaced, which was smaller.
TEST(CorrectionChain, ADarkImageSetAfterTheBuildIsTheOneSubtracted) {
  correction_chain chain;
  chain.set_dark(f64_image(4, 1, [](int32_t, int32_t) { return 10.0; }), 5.0);
  ASSERT_EQ(chain.build().code(), IMGERR_OK);
  chain.set_dark(f64_image(4, 2, [](int32_t, int32_t) { return 20.5; }), 5.0);
  test_image<uint16_t> frame(4, 2);
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 4; ++x) frame.set(x, y, 1000);
  ASSERT_EQ(chain.run(frame.image, frame.image).code(), IMGERR_OK);
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(frame.at(x, y), 984) << x << "," << y;  // trunc(1000 - 20.5) + 5
}

TEST(CorrectionChain, StepsFollowWhatIsSwitchedOn) {
  correction_chain chain;
  ASSERT_EQ(chain.build().code(), IMGERR_OK);
  EXPECT_EQ(chain.steps(), flags<chain_step>(chain_step::pass_through));
  chain.set_dark(f64_image(2, 2, [](int32_t, int32_t) { return 1.0; }), 0);
  chain.set_gain(f64_image(2, 2, [](int32_t, int32_t) { return 1.0; }));
  ASSERT_EQ(chain.build().code(), IMGERR_OK);
  EXPECT_EQ(chain.steps(), chain_step::subtract_dark | chain_step::add_offset | chain_step::multiply_gain);
  chain.clear_inputs();
  test_image<uint16_t> frame(2, 2, {1, 2, 3, 4});
  EXPECT_EQ(chain.run(frame.image, frame.image).code(), CHAINERR_NOTBUILT);
  EXPECT_EQ(frame.at(1, 1), 4);
}

TEST(CorrectionChain, InputAndOutputMayDifferInPixelType) {
  correction_chain dark;
  dark.set_dark(f64_image(2, 1, [](int32_t x, int32_t) { return x == 0 ? 100.7 : 0.0; }), 10);
  ASSERT_EQ(dark.build().code(), IMGERR_OK);
  test_image<uint16_t> input(2, 1, {1000, 50});
  test_image<uint8_t> output(2, 1);
  ASSERT_EQ(dark.run(output.image, input.image).code(), IMGERR_OK);
  EXPECT_EQ(output.at(0, 0), 255);  // 10 + trunc(899.3), clamped to 8 bits
  EXPECT_EQ(output.at(1, 0), 60);
  test_image<float> single(2, 1, {1.0f, 2.0f});
  EXPECT_EQ(dark.run(output.image, single.image).code(), IMGERR_SUBTRACT_SRC1_UNSUPPORTED);
  EXPECT_EQ(output.at(1, 0), 60);

  correction_chain gain;
  gain.set_gain(f64_image(2, 1, [](int32_t, int32_t) { return 2.0; }));
  ASSERT_EQ(gain.build().code(), IMGERR_OK);
  test_image<int32_t> negative(2, 1, {-5, 7});
  test_image<double> product(2, 1);
  ASSERT_EQ(gain.run(product.image, negative.image).code(), IMGERR_OK);
  EXPECT_EQ(product.at(0, 0), -10.0);
  EXPECT_EQ(gain.run(product.image, single.image).code(), IMGERR_UNSUPPORTED);
  EXPECT_EQ(gain.run(single.image, negative.image).code(), IMGERR_UNSUPPORTED);
}

template <class T>
std::shared_ptr<calibimage> typed_image(std::initializer_list<T> values) {
  auto image = std::make_shared<calibimage>();
  EXPECT_EQ(image->alloc(static_cast<int32_t>(values.size()), 1, test::type_of<T>()).code(), IMGERR_OK);
  int32_t x = 0;
  for (T v : values) store_pixel<T>(image->row(0) + sizeof(T) * x++, v);
  return image;
}

// Without double pixels the intermediate images take the calibration image's type, and its rules.
TEST(CorrectionChain, CalibrationImagesOfOtherPixelTypesFollowThePlainSequence) {
  test_image<uint16_t> frame(3, 1, {100, 1000, 77});
  correction_chain dark;
  dark.set_dark(typed_image<uint16_t>({150, 50}), 10);
  ASSERT_EQ(dark.build().code(), IMGERR_OK);
  ASSERT_EQ(dark.run(frame.image, frame.image).code(), IMGERR_OK);
  EXPECT_EQ(frame.at(0, 0), 0);  // alone, the difference is a double: 10 - 50, clamped
  EXPECT_EQ(frame.at(1, 0), 960);
  EXPECT_EQ(frame.at(2, 0), 77);  // beyond the dark image

  frame.set(0, 0, 100);
  frame.set(1, 0, 1000);
  correction_chain dark_gain;
  dark_gain.set_dark(typed_image<uint16_t>({150, 50}), 10);
  dark_gain.set_gain(f64_image(2, 1, [](int32_t x, int32_t) { return x == 0 ? 1.0 : 80.0; }));
  ASSERT_EQ(dark_gain.build().code(), IMGERR_OK);
  ASSERT_EQ(dark_gain.run(frame.image, frame.image).code(), IMGERR_OK);
  EXPECT_EQ(frame.at(0, 0), 65496);  // 100 - 150 wraps in 16 bits before the offset
  EXPECT_EQ(frame.at(1, 0), 65535);  // 960 x 80, limited to the frame's range

  correction_chain gain;
  gain.set_gain(typed_image<int32_t>({3, -1}));
  ASSERT_EQ(gain.build().code(), IMGERR_OK);
  test_image<uint8_t> small(2, 1, {100, 5});
  ASSERT_EQ(gain.run(small.image, small.image).code(), IMGERR_OK);
  EXPECT_EQ(small.at(0, 0), 255);
  EXPECT_EQ(small.at(1, 0), 0);

  const defect_point points[] = {{1, 0}};
  const defectmap map = *defectmap_from_points(points, 3, 1);
  correction_chain dark_defects;
  dark_defects.set_dark(typed_image<uint16_t>({0, 0, 0}), 10);
  ASSERT_TRUE(dark_defects.set_defectmap_region(&map, 0, 0));
  ASSERT_EQ(dark_defects.build().code(), IMGERR_OK);
  test_image<int32_t> wide(3, 1, {100, 7, 90});
  ASSERT_EQ(dark_defects.run(wide.image, wide.image).code(), IMGERR_OK);
  EXPECT_EQ(wide.at(1, 0), 105);  // (110 + 100) / 2: 32-bit pixels take defects from 16-bit ones
}

TEST(CorrectionChain, AllCorrectionsOnAPixelGiveTheStatedValue) {
  correction_chain chain;
  chain.set_dark(f64_image(1, 1, [](int32_t, int32_t) { return 100.7; }), 10);
  chain.set_gain(f64_image(1, 1, [](int32_t, int32_t) { return 1.5; }));
  ASSERT_EQ(chain.build().code(), IMGERR_OK);
  test_image<uint16_t> frame(1, 1, {1000});
  ASSERT_EQ(chain.run(frame.image, frame.image).code(), IMGERR_OK);
  EXPECT_EQ(frame.at(0, 0), 1363);  // (trunc(899.3 + 10) = 909) x 1.5, truncated
}

TEST(CorrectionChain, ABrightPixelStaysBrightAfterTheGain) {
  correction_chain chain;
  chain.set_gain(f64_image(3, 1, [](int32_t x, int32_t) { return x == 2 ? std::nan("") : 1.2; }));
  ASSERT_EQ(chain.build().code(), IMGERR_OK);
  test_image<uint16_t> frame(3, 1, {60000, 1000, 5});
  ASSERT_EQ(chain.run(frame.image, frame.image).code(), IMGERR_OK);
  EXPECT_EQ(frame.at(0, 0), 65535);
  EXPECT_EQ(frame.at(1, 0), 1200);
  EXPECT_EQ(frame.at(2, 0), 0);
}

TEST(CorrectionChain, AnEightBitFrameKeepsItsCorrectionsWithDefects) {
  const defect_point points[] = {{1, 0}};
  const defectmap map = *defectmap_from_points(points, 3, 1);
  correction_chain chain;
  chain.set_dark(f64_image(3, 1, [](int32_t, int32_t) { return 10.0; }), 0);
  ASSERT_TRUE(chain.set_defectmap_region(&map, 0, 0));
  ASSERT_EQ(chain.build().code(), IMGERR_OK);
  test_image<uint8_t> frame(3, 1, {50, 255, 70});
  ASSERT_EQ(chain.run(frame.image, frame.image).code(), IMGERR_OK);
  EXPECT_EQ(frame.at(0, 0), 40);
  EXPECT_EQ(frame.at(1, 0), 50);
  EXPECT_EQ(frame.at(2, 0), 60);
}

}  // namespace
}  // namespace zyra
