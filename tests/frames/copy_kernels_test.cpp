#include "frames/copy_kernels.h"

#include <gtest/gtest.h>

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
  for (uint32_t code = 0; code < 8; ++code) {
    rows.push_back({2, plain | code << 16, copy_processing::none});
    rows.push_back({1, plain | code << 16, copy_processing::none});
    rows.push_back({5, unpack | code << 16, copy_processing::none});
    rows.push_back({2, plain | code << 16 | 0x100000, copy_processing::none});
  }
  for (const row extra : {row{2, plain | 0x200000, copy_processing::none}, row{2, plain, copy_processing::filter},
                          row{1, plain, copy_processing::filter}, row{5, mono12, copy_processing::filter},
                          row{2, plain | 0x30000000, copy_processing::none}, row{2, plain, copy_processing::remap},
                          row{3, static_cast<uint32_t>(frame_path::packed12) | 0x100, copy_processing::none},
                          row{3, mono12, copy_processing::none}, row{3, mono12 | 0x50000, copy_processing::none}})
    rows.push_back(extra);
  for (uint32_t packing_bits : {0x10000000u, 0x20000000u, 0x40000000u}) {
    for (int32_t high : {4095, 1000}) {
      framecopier plain_copier, fast_copier;
      plain_copier.use_engine(plain_copy_engine());
      fast_copier.use_engine(*fast);
      for (framecopier* c : {&plain_copier, &fast_copier}) {
        ASSERT_EQ(c->build_lut({.flags = 0x8000000F | packing_bits, .input_high = 4095, .output_high = high}), ZYRA_OK);
        ASSERT_EQ(c->build_display_lut({.flags = 0x8000000F, .input_low = 10, .input_high = 3000, .output_high = 255}),
                  ZYRA_OK);
        c->set_filter(3, {}, 20, 3.0);
        remap_tables tables;
        ASSERT_EQ(c->alloc_remap(width, height, {0, 0, 0}, tables), ZYRA_OK);
        std::mt19937 fill(3);
        for (double& w : tables.weights) w = static_cast<double>(fill() % 1000) / 700.0;
        for (int32_t* column : tables.columns)
          for (int32_t j = 0; j < height; ++j) column[j] = static_cast<int32_t>(fill() % (width * height + 40)) - 20;
      }
      for (const row& r : rows) {
        const copy_window window{.x = 3, .y = 1, .width = width - 5, .height = height - 2};
        for (framecopier* c : {&plain_copier, &fast_copier})
          ASSERT_EQ(c->set_geometry({.size = 28, .frame_width = width, .frame_height = height, .pixel_kind = r.kind}),
                    ZYRA_OK);
        std::vector<uint8_t> expected(static_cast<size_t>(width) * 2 * width, 0xEE), got = expected;
        const int32_t pitch = width * 2;
        plain_copier.copy_region(r.form, expected.data(), pitch, source.data(), pitch, window,
                                 {.processing = r.processing});
        fast_copier.copy_region(r.form, got.data(), pitch, source.data(), pitch, window, {.processing = r.processing});
        EXPECT_EQ(got, expected) << "form " << std::hex << r.form << " kind " << r.kind << " packing " << packing_bits;
      }
    }
  }
}

TEST(copy_engines, BestIsTheFastSetWhereThereIsOne) {
  const copy_engine* fast = avx2_copy_engine();
  EXPECT_EQ(&best_copy_engine(), fast ? fast : &plain_copy_engine());
}

}  // namespace
}  // namespace zyra
