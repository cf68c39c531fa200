// The frame count a grabber view chooses for its budget, and when the grab object needs the region.
#include "viewcore/buffer_count.h"

#include <gtest/gtest.h>

namespace zyra {
namespace {

// 1000 × 1000 pixels of two bytes each.
constexpr int64_t frame_16bit_1000x1000 = 2'000'000;
// 66060288 bytes, so 33 of the frames above fit and the 34th does not.
constexpr int64_t default_budget = 0x3F00000;

// Inputs a case doesn't name keep their defaults, so each case shows just what sets it apart.
struct count_case {
  const char* name;
  frame_count_inputs inputs;
  int32_t frames;
};

TEST(frame_count, follows_the_budget_within_the_bounds_of_each_capture_kind) {
  // The ordinary count is the number of frames that fit, but at least 3; 15 fitting frames give 10
  // and 33 give 20. The restricted kind is held between 100 and 10000, yet a primary total
  // replaces both budget and lower bound: 64000 / 1000 = 64. By layout it is 100 frames per table
  // entry, 4 × 100 = 400, cut to the 300 that fit. For the bundle 25 fit, giving 20, times 4 is
  // 80. A frame size of zero must not be divided by and gives the minimum.
  const count_case cases[] = {
      {"33 fit: 20", {.frame_bytes = frame_16bit_1000x1000, .budget_bytes = default_budget}, 20},
      {"2 fit: 3", {.frame_bytes = frame_16bit_1000x1000, .budget_bytes = 2 * frame_16bit_1000x1000}, 3},
      {"15 fit: 10", {.frame_bytes = frame_16bit_1000x1000, .budget_bytes = 15 * frame_16bit_1000x1000}, 10},
      {"7 fit: 7", {.frame_bytes = frame_16bit_1000x1000, .budget_bytes = 7 * frame_16bit_1000x1000}, 7},
      {"channel limit", {.frame_bytes = 1000, .budget_bytes = 100'000, .channel_limit = 12}, 10},
      {"restricted, 40 fit: 100", {.frame_bytes = 1000, .budget_bytes = 40'000, .direct_restricted = true}, 100},
      {"restricted, 20000 fit: 10000",
       {.frame_bytes = 1000, .budget_bytes = 20'000'000, .direct_restricted = true},
       10'000},
      {"restricted with primary total",
       {.frame_bytes = 1000, .budget_bytes = 40'000, .direct_restricted = true, .primary_total_bytes = 64'000},
       64},
      {"by layout",
       {.frame_bytes = 1000, .budget_bytes = 1'000'000, .sized_by_layout = true, .frames_in_tables = 4},
       400},
      {"by layout above the budget",
       {.frame_bytes = 1000, .budget_bytes = 300'000, .sized_by_layout = true, .frames_in_tables = 4},
       300},
      {"bundle of 4", {.frame_bytes = 1000, .budget_bytes = 25'000, .bundle_number = 4}, 80},
      {"no frame size", {.frame_bytes = 0, .budget_bytes = default_budget}, 3},
  };
  for (const count_case& c : cases) EXPECT_EQ(choose_frame_count(c.inputs), c.frames) << c.name;
}

// The input format is the same in the first two checks and the output alone decides: packed needs
// the region, mono16 does not. For unpacked output the tap count matters, as two taps need it and
// four do not.
TEST(region_allocation, a_12bit_packed_format_needs_it_only_with_a_packed_output) {
  const imageformat packed12{.code = pixelcode::family_packed | pixelcode::container_12bit | 12};
  EXPECT_TRUE(needs_region_allocation(packed12, {.code = pixelcode::family_packed | 12}));
  EXPECT_FALSE(needs_region_allocation(packed12, {.code = pixelcode::mono16}));
  // Two taps of 12-bit samples need it whatever the output.
  EXPECT_TRUE(
      needs_region_allocation({.code = pixelcode::family_packed | 0x2C'0000 | 12}, {.code = pixelcode::mono16}));
  EXPECT_FALSE(needs_region_allocation({.code = pixelcode::family_packed | pixelcode::taps_4 | 12},
                                       {.code = pixelcode::mono16}));
}

// The number of sample bits sits in the low part of the code and is combined with family,
// container and tap flags. Three things must hold together: the packed family, 12 sample bits, and
// a container other than 16-bit. Each of the last three cases breaks one of them.
TEST(packed_samples, twelve_sample_bits_are_packed_in_a_12bit_container_none_or_8bit_lanes_but_not_in_words) {
  constexpr uint32_t packed = pixelcode::family_packed;
  const struct {
    const char* name;
    uint32_t code;
    bool packed;
  } cases[] = {
      {"12-bit container", packed | pixelcode::container_12bit | 12, true},
      {"no container", packed | 12, true},
      {"8-bit lanes", packed | pixelcode::taps_8 | pixelcode::container_8bit | 12, true},
      {"16-bit container", packed | pixelcode::container_16bit | 12, false},
      {"16 sample bits", packed | pixelcode::container_8bit | 16, false},
      {"another family", pixelcode::container_12bit | 12, false},
  };
  for (const auto& c : cases) EXPECT_EQ(has_packed_12bit_samples(c.code), c.packed) << c.name;
}

// The first check is the baseline: the same plain format on both sides needs nothing, so each true
// result below comes from what was added to the input. Bundled rows alone don't need the region,
// but bundled rows that are also mirrored do.
TEST(region_allocation, split_layouts_region_flag_and_turned_bundles_need_it) {
  const imageformat plain{.code = pixelcode::mono16};
  EXPECT_FALSE(needs_region_allocation(plain, plain));
  EXPECT_TRUE(needs_region_allocation({.code = pixelcode::mono16 | pixelcode::layout_split_forward}, plain));
  EXPECT_TRUE(needs_region_allocation({.flags = 0x4, .code = pixelcode::mono16}, plain));
  EXPECT_FALSE(needs_region_allocation({.code = pixelcode::mono16 | pixelcode::layout_bundle_rows}, plain));
  EXPECT_TRUE(needs_region_allocation({.code = pixelcode::mono16 | pixelcode::layout_bundle_rows | pixelcode::mirrored},
                                      plain));
  EXPECT_TRUE(needs_region_allocation({.code = pixelcode::mono16, .grabber_value = 1, .short_value_a = 2}, plain));
}

}  // namespace
}  // namespace zyra
