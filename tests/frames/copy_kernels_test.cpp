/*
 * Holds the fast AVX2 copy loops to the bits of the plain ones, and checks where turned and
 * mirrored pixels land. Most tests give each engine its own framecopier with the same settings,
 * feed it the same seeded random bytes and look at the whole destination, filled with 0xEE first.
 * Tests that compare the two engines are skipped where the processor has no AVX2; those that work
 * out the expected place themselves still run the plain engine there. The mirrored-row test goes
 * below the copier and hands an engine a plan built by hand.
 */
#include "frames/copy_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "frames/frame_copier.h"

namespace zyra {
namespace {

// Each fast set of loops gives the plain set's bits, for every conversion the copier makes.
TEST(copy_engines, FastLoopsGiveThePlainResult) {
  const copy_engine* fast = avx2_copy_engine();
  if (!fast) GTEST_SKIP() << "this processor has no AVX2; the plain loops serve";
  const int32_t width = 70, height = 37;
  // With a fixed seed std::mt19937 gives the same numbers on every run, so a failure comes back
  // with the same bytes.
  std::mt19937 random(7);
  std::vector<uint8_t> source(static_cast<size_t>(width) * 2 * (height + 2));
  for (uint8_t& b : source) b = static_cast<uint8_t>(random());
  struct row {
    int32_t kind;
    uint32_t form;
    copy_processing processing;
  };
  const uint32_t unpack = static_cast<uint32_t>(frame_path::packed12) | static_cast<uint32_t>(unpack_mode::mono12p);
  const uint32_t mono12 = static_cast<uint32_t>(frame_path::packed12) | static_cast<uint32_t>(unpack_mode::mono12);
  const uint32_t plain = static_cast<uint32_t>(frame_path::plain);
  std::vector<row> rows;
  // The orientation code sits from bit 16 up, so code 5 becomes 0x50000. Each of the eight runs
  // with 16-bit, 8-bit and packed samples, and once more with 0x100000, which asks for display
  // bytes.
  for (uint32_t code = 0; code < 8; ++code) {
    rows.push_back({2, plain | code << 16, copy_processing::none});
    rows.push_back({1, plain | code << 16, copy_processing::none});
    rows.push_back({5, unpack | code << 16, copy_processing::none});
    rows.push_back({2, plain | code << 16 | 0x100000, copy_processing::none});
  }
  // These conversions are added singly and not in all eight orientations; among them are the box
  // filter on each kind of sample and the remap.
  for (const row extra : {row{2, plain | 0x200000, copy_processing::none}, row{2, plain, copy_processing::filter},
                          row{1, plain, copy_processing::filter}, row{5, mono12, copy_processing::filter},
                          row{2, plain | 0x30000000, copy_processing::none}, row{2, plain, copy_processing::remap},
                          row{3, static_cast<uint32_t>(frame_path::packed12) | 0x100, copy_processing::none},
                          row{3, mono12, copy_processing::none}, row{3, mono12 | 0x50000, copy_processing::none}})
    rows.push_back(extra);
  for (uint32_t packing_bits : {0x10000000u, 0x20000000u, 0x40000000u}) {
    // With 4095 the output range equals the input range; 1000 narrows it, so a fast loop that
    // passed over the table could show there.
    for (int32_t high : {4095, 1000}) {
      framecopier plain_copier, fast_copier;
      plain_copier.use_engine(plain_copy_engine());
      fast_copier.use_engine(*fast);
      // Both copiers go through the same calls, so the engine is the only difference between them.
      for (framecopier* c : {&plain_copier, &fast_copier}) {
        ASSERT_EQ(c->build_lut({.flags = 0x8000000F | packing_bits, .input_high = 4095, .output_high = high}), ZYRA_OK);
        ASSERT_EQ(c->build_display_lut({.flags = 0x8000000F, .input_low = 10, .input_high = 3000, .output_high = 255}),
                  ZYRA_OK);
        c->set_filter(3, {}, 20, 3.0);
        remap_tables tables;
        ASSERT_EQ(c->alloc_remap(width, height, {0, 0, 0}, tables), ZYRA_OK);
        // Seeded anew for each copier, so that both get the same tables; drawing from one running
        // generator would give them different ones.
        std::mt19937 fill(3);
        // Weights reach 999 / 700, about 1.43, so four samples can add up past 65535, and the
        // engines have to agree there too.
        for (double& w : tables.weights) w = static_cast<double>(fill() % 1000) / 700.0;
        // Entries run from -20 to 2590 + 19 = 2609, so some pixels take samples from before the
        // frame or after it.
        for (int32_t* column : tables.columns)
          for (int32_t j = 0; j < height; ++j) column[j] = static_cast<int32_t>(fill() % (width * height + 40)) - 20;
      }
      for (const row& r : rows) {
        // 65 x 35 pixels from an odd column: neither side is a multiple of a vector's width, so
        // the loops' leftovers are compared as well.
        const copy_window window{.x = 3, .y = 1, .width = width - 5, .height = height - 2};
        for (framecopier* c : {&plain_copier, &fast_copier})
          ASSERT_EQ(c->set_geometry({.size = 28, .frame_width = width, .frame_height = height, .pixel_kind = r.kind}),
                    ZYRA_OK);
        // There are 70 destination rows, not 37, because a quarter turn makes the window's 65
        // columns into 65 rows.
        std::vector<uint8_t> expected(static_cast<size_t>(width) * 2 * width, 0xEE), got = expected;
        // One pitch serves both sides and all kinds; rows of 8-bit or packed samples fill only the
        // first part of it.
        const int32_t pitch = width * 2;
        plain_copier.copy_region(r.form, expected.data(), pitch, source.data(), pitch, window,
                                 {.processing = r.processing});
        fast_copier.copy_region(r.form, got.data(), pitch, source.data(), pitch, window, {.processing = r.processing});
        // The whole buffers are compared, so a byte written outside the copied image also counts
        // as a difference.
        EXPECT_EQ(got, expected) << "form " << std::hex << r.form << " kind " << r.kind << " packing " << packing_bits;
      }
    }
  }
}

// The fast 16-bit box filter stores sixteen pixels at a time in stretches of 256: every window
// width up to 40 and every width around a stretch's end, with offsets and gains that reach the
// sum rule's limits, gives the plain loops' bits.
TEST(copy_engines, FastBoxFilterGivesThePlainResultAtEveryWidth) {
  const copy_engine* fast = avx2_copy_engine();
  if (!fast) GTEST_SKIP() << "this processor has no AVX2; the plain loops serve";
  const int32_t width = 300, height = 6, pitch = width * 2;
  std::mt19937 random(11);
  std::vector<uint8_t> source(static_cast<size_t>(pitch) * height);
  for (uint8_t& b : source) b = static_cast<uint8_t>(random());
  struct setting {
    int32_t offset;
    double gain;
  };
  // The largest sum is 9 x 65535 = 589815, so an offset of 590000 leaves nothing above it, while
  // -3000000 puts every sum past 65535. With the gain of 70000 a sum just one above its offset
  // already saturates, and the gain of 0 turns all into 0.
  const setting settings[] = {{20, 3.0}, {-3000000, 1.0}, {100000, 70000.0}, {590000, 1.0}, {300000, 0.0}, {0, 1.0}};
  framecopier plain_copier, fast_copier;
  plain_copier.use_engine(plain_copy_engine());
  fast_copier.use_engine(*fast);
  for (framecopier* c : {&plain_copier, &fast_copier})
    ASSERT_EQ(c->set_geometry({.size = 28, .frame_width = width, .frame_height = height, .pixel_kind = 2}), ZYRA_OK);
  const uint32_t plain = static_cast<uint32_t>(frame_path::plain);
  // After 40 the width jumps to 240 and goes on to 298, which takes in both sides of 256. From
  // column 1 the widest window ends at column 298, one short of the frame's last.
  for (const setting& s : settings)
    for (int32_t window_width = 1; window_width <= width - 2;
         window_width = window_width == 40 ? 240 : window_width + 1) {
      for (framecopier* c : {&plain_copier, &fast_copier}) c->set_filter(3, {}, s.offset, s.gain);
      const copy_window window{.x = 1, .y = 1, .width = window_width, .height = height - 2};
      std::vector<uint8_t> expected(static_cast<size_t>(pitch) * height, 0xEE), got = expected;
      const copy_options options{.processing = copy_processing::filter};
      plain_copier.copy_region(plain, expected.data(), pitch, source.data(), pitch, window, options);
      fast_copier.copy_region(plain, got.data(), pitch, source.data(), pitch, window, options);
      EXPECT_EQ(got, expected) << "width " << window_width << " offset " << s.offset << " gain " << s.gain;
    }
}

// Display bytes of 16-bit samples go out a group at a time along a row, the mirrored row pixel
// by pixel: at every width around the group and from an odd first column, in either engine, the
// forward row is the mirrored row reversed.
TEST(copy_engines, DisplayRowsGiveThePixelByPixelBytesAtEveryWidth) {
  const int32_t width = 40, height = 2, pitch = width * 2;
  std::mt19937 random(17);
  std::vector<uint8_t> source(static_cast<size_t>(pitch) * height);
  for (uint8_t& b : source) b = static_cast<uint8_t>(random());
  // The plain engine comes first and AVX2 joins it where present, so the test has something to
  // check on every processor.
  std::vector<const copy_engine*> engines{&plain_copy_engine()};
  if (const copy_engine* fast = avx2_copy_engine()) engines.push_back(fast);
  const uint32_t plain = static_cast<uint32_t>(frame_path::plain);
  const uint32_t display = 0x100000, mirrored = 0x10000;
  for (const copy_engine* engine : engines) {
    framecopier copier;
    copier.use_engine(*engine);
    ASSERT_EQ(copier.set_geometry({.size = 28, .frame_width = width, .frame_height = height, .pixel_kind = 2}),
              ZYRA_OK);
    // Random 16-bit samples fall below 900, between the limits and above 60000, so both ends of
    // the table are used too.
    ASSERT_EQ(
        copier.build_display_lut({.flags = 0x8000000F, .input_low = 900, .input_high = 60000, .output_high = 255}),
        ZYRA_OK);
    for (int32_t window_width = 1; window_width <= width - 3; ++window_width) {
      const copy_window window{.x = 3, .y = 0, .width = window_width, .height = height};
      // A display pixel is one byte, so a destination row is 40 bytes while a source row is 80.
      std::vector<uint8_t> forward(static_cast<size_t>(width) * height, 0xEE), backward = forward;
      copier.copy_region(plain | display, forward.data(), width, source.data(), pitch, window);
      copier.copy_region(plain | display | mirrored, backward.data(), width, source.data(), pitch, window);
      for (int32_t r = 0; r < height; ++r) {
        const auto row = backward.begin() + r * width;
        // Only the window's own bytes are reversed. The 0xEE behind them stays where it is, so a
        // write past the end of either row still makes the buffers differ.
        std::reverse(row, row + window_width);
      }
      EXPECT_EQ(forward, backward) << engine->name << " width " << window_width;
    }
  }
}

// The fast unpacking of 12-bit pairs takes sixteen pixels a round and stops short of the row's
// end: every window width and both parities of its first column give the plain loops' bits.
TEST(copy_engines, FastUnpackGivesThePlainResultAtEveryWidth) {
  const copy_engine* fast = avx2_copy_engine();
  if (!fast) GTEST_SKIP() << "this processor has no AVX2; the plain loops serve";
  const int32_t width = 70, height = 3, packed_pitch = width * 3 / 2, pitch = width * 2;
  std::mt19937 random(13);
  // The buffer ends with the last packed row, 105 x 3 = 315 bytes. A fast round that loaded past
  // the end of that row would read outside it.
  std::vector<uint8_t> source(static_cast<size_t>(packed_pitch) * height);
  for (uint8_t& b : source) b = static_cast<uint8_t>(random());
  framecopier plain_copier, fast_copier;
  plain_copier.use_engine(plain_copy_engine());
  fast_copier.use_engine(*fast);
  for (framecopier* c : {&plain_copier, &fast_copier}) {
    ASSERT_EQ(c->set_geometry({.size = 28, .frame_width = width, .frame_height = height, .pixel_kind = 5}), ZYRA_OK);
    ASSERT_EQ(
        c->build_lut(
            {.flags = 0x8000000F | static_cast<uint32_t>(packing::low_first), .input_high = 4095, .output_high = 4095}),
        ZYRA_OK);
  }
  const uint32_t form = static_cast<uint32_t>(frame_path::packed12) | static_cast<uint32_t>(unpack_mode::mono12p);
  // Two pixels share three bytes, so a window from column 1 begins with the second pixel of a
  // pair.
  for (int32_t x : {0, 1})
    for (int32_t window_width = 1; window_width + x <= width; ++window_width) {
      const copy_window window{.x = x, .y = 0, .width = window_width, .height = height};
      std::vector<uint8_t> expected(static_cast<size_t>(pitch) * height, 0xEE), got = expected;
      plain_copier.copy_region(form, expected.data(), pitch, source.data(), packed_pitch, window);
      fast_copier.copy_region(form, got.data(), pitch, source.data(), packed_pitch, window);
      EXPECT_EQ(got, expected) << "x " << x << " width " << window_width;
    }
}

// The quarter turns of 16-bit frames go down stripes of many rows in blocks of eight: a window
// taller than a stripe, of odd width and height, lands where each turn puts it, with either set.
TEST(copy_engines, QuarterTurnsOfTallWindowsPutEveryPixelInPlace) {
  const int32_t width = 27, height = 301;
  std::mt19937 random(5);
  std::vector<uint8_t> source(static_cast<size_t>(width) * 2 * height);
  for (uint8_t& b : source) b = static_cast<uint8_t>(random());
  const copy_window window{.x = 2, .y = 3, .width = width - 4, .height = height - 6};
  // After a quarter turn a destination row holds the window's height, 295 pixels, so its pitch is
  // 590 bytes.
  const int32_t w = window.width, h = window.height, pitch = h * 2;
  struct turn {
    orientation code;
    int32_t (*row)(int32_t r, int32_t c, int32_t w, int32_t h);
    int32_t (*col)(int32_t r, int32_t c, int32_t w, int32_t h);
  };
  // Each pair of functions gives the destination row and column of window pixel (r, c). For
  // turn_right pixel (0, 0) goes to row 0, column 294, the top right corner; for turn_left it goes
  // to row 22, column 0.
  const turn turns[] = {{orientation::turn_right, [](int32_t, int32_t c, int32_t, int32_t) { return c; },
                         [](int32_t r, int32_t, int32_t, int32_t h) { return h - 1 - r; }},
                        {orientation::turn_right_flip, [](int32_t, int32_t c, int32_t w, int32_t) { return w - 1 - c; },
                         [](int32_t r, int32_t, int32_t, int32_t h) { return h - 1 - r; }},
                        {orientation::turn_left, [](int32_t, int32_t c, int32_t w, int32_t) { return w - 1 - c; },
                         [](int32_t r, int32_t, int32_t, int32_t) { return r; }},
                        {orientation::transpose, [](int32_t, int32_t c, int32_t, int32_t) { return c; },
                         [](int32_t r, int32_t, int32_t, int32_t) { return r; }}};
  std::vector<const copy_engine*> engines{&plain_copy_engine()};
  if (const copy_engine* fast = avx2_copy_engine()) engines.push_back(fast);
  for (const copy_engine* engine : engines) {
    framecopier copier;
    copier.use_engine(*engine);
    ASSERT_EQ(copier.set_geometry({.size = 28, .frame_width = width, .frame_height = height, .pixel_kind = 2}),
              ZYRA_OK);
    for (const turn& t : turns) {
      const uint32_t form = static_cast<uint32_t>(frame_path::plain) | static_cast<uint32_t>(t.code) << 16;
      // Exactly 23 rows of 295 pixels: the turned window fills the buffer and leaves no spare
      // bytes.
      std::vector<uint8_t> got(static_cast<size_t>(pitch) * w, 0xEE);
      copier.copy_region(form, got.data(), pitch, source.data(), width * 2, window);
      // Counted and checked once, since a wrong turn could otherwise print a message for each of
      // the 6785 pixels.
      int32_t misplaced = 0;
      for (int32_t r = 0; r < h; ++r)
        for (int32_t c = 0; c < w; ++c) {
          const size_t at = static_cast<size_t>(t.row(r, c, w, h)) * pitch + 2 * static_cast<size_t>(t.col(r, c, w, h));
          const size_t from = static_cast<size_t>(window.y + r) * width * 2 + 2 * static_cast<size_t>(window.x + c);
          misplaced += got[at] != source[from] || got[at + 1] != source[from + 1];
        }
      EXPECT_EQ(misplaced, 0) << engine->name << " orientation " << static_cast<int32_t>(t.code);
    }
  }
}

// Mirrored 16-bit rows go a block at a time to whole blocks of the destination row, through the
// caches or streamed past them: every window width, at every placing of the destination row
// against a block (odd ones too), with either set, puts each pixel at its mirrored column and
// touches nothing beside the row.
TEST(copy_engines, MirroredRowsPutEveryPixelInPlaceAtEveryWidthAndPlacing) {
  const int32_t frame_width = 80, rows = 2;
  std::mt19937 random(11);
  std::vector<uint8_t> source(static_cast<size_t>(frame_width) * 2 * rows);
  for (uint8_t& b : source) b = static_cast<uint8_t>(random());
  std::vector<const copy_engine*> engines{&plain_copy_engine()};
  if (const copy_engine* fast = avx2_copy_engine()) engines.push_back(fast);
  constexpr int32_t margin = 40;
  const int32_t pitch = frame_width * 2 + 2 * margin;
  // The alignment makes `placing` a known distance from a block's start; 33 placings go through
  // every remainder of 32 bytes. The 80 repeats frame_width and has to change with it. The
  // furthest byte looked at is 72 + 240 + 193 = 505, inside the 544.
  alignas(64) static uint8_t destination[rows * (80 * 2 + 2 * margin) + 64];
  for (const copy_engine* engine : engines)
    for (const bool stream : {false, true})
      for (int32_t placing = 0; placing < 33; ++placing)
        for (int32_t width = 1; width + 3 <= frame_width; ++width) {
          // Built without a framecopier so that the test can choose streaming and the exact
          // destination address itself.
          copy_plan plan{.rows = {.source = source.data(), .row_bytes = frame_width * 2},
                         .window = {.x = 3, .y = 0, .width = width, .height = rows},
                         .destination = destination + margin + placing,
                         .stream = stream};
          map_destination(plan, orientation::mirror, pitch, false);
          // Filled again for each width, or the pixels of the width before would count as stray
          // writes.
          std::memset(destination, 0xEE, sizeof destination);
          engine->convert_rows(plan, 0, rows);
          int32_t wrong = 0;
          for (int32_t r = 0; r < rows; ++r)
            for (int32_t j = -margin; j < 2 * width + margin; ++j) {
              const uint8_t got = destination[margin + placing + r * pitch + j];
              const bool inside = j >= 0 && j < 2 * width;
              // With width 5, byte 0 comes from column 3 + 5 - 1 = 7 and byte 9, the second byte
              // of pixel 4, from column 3. The two bytes of a sample keep their order.
              const size_t from = static_cast<size_t>(r) * frame_width * 2 + 2 * (3 + width - 1 - j / 2) + j % 2;
              // Outside the row `from` has no meaning, and the source is not read there.
              wrong += got != (inside ? source[from] : 0xEE);
            }
          EXPECT_EQ(wrong, 0) << engine->name << " stream " << stream << " placing " << placing << " width " << width;
        }
}

// Compares addresses, so each of these functions has to answer the same object on every call.
TEST(copy_engines, BestIsTheFastSetWhereThereIsOne) {
  const copy_engine* fast = avx2_copy_engine();
  EXPECT_EQ(&best_copy_engine(), fast ? fast : &plain_copy_engine());
}

}  // namespace
}  // namespace zyra
