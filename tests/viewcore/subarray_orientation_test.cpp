#include "viewcore/subarray_orientation.h"

#include <gtest/gtest.h>

namespace zyra {
namespace {

// A host window on an image whose subarray reaches 2048 x 1024, under each orientation code.
TEST(device_subarray, carries_the_host_window_to_the_sensor_under_every_code) {
  constexpr subarray_rect host{.hpos = 100, .vpos = 50, .hsize = 500, .vsize = 200};
  constexpr int32_t right = 2048 - 500 - 100;  // the window counted from the far column
  constexpr int32_t bottom = 1024 - 200 - 50;  // and from the far row
  struct row {
    int32_t code;
    subarray_rect expected;
  };
  const row rows[] = {
      {0, {.hpos = 100, .vpos = 50, .hsize = 500, .vsize = 200}},
      {1, {.hpos = right, .vpos = 50, .hsize = 500, .vsize = 200}},
      {2, {.hpos = 100, .vpos = bottom, .hsize = 500, .vsize = 200}},
      {3, {.hpos = right, .vpos = bottom, .hsize = 500, .vsize = 200}},
      {4, {.hpos = 50, .vpos = right, .hsize = 200, .vsize = 500}},
      {5, {.hpos = bottom, .vpos = right, .hsize = 200, .vsize = 500}},
      {6, {.hpos = bottom, .vpos = 100, .hsize = 200, .vsize = 500}},
      {7, {.hpos = 50, .vpos = 100, .hsize = 200, .vsize = 500}},
  };
  for (const row& r : rows) {
    const std::optional<subarray_rect> device = device_subarray(r.code, host, 2048, 1024);
    ASSERT_TRUE(device.has_value()) << r.code;
    EXPECT_EQ(*device, r.expected) << r.code;
  }
  EXPECT_EQ(right, 1448);
}

TEST(device_subarray, knows_no_code_beyond_the_eight) {
  constexpr subarray_rect host{.hpos = 0, .vpos = 0, .hsize = 16, .vsize = 16};
  EXPECT_FALSE(device_subarray(8, host, 64, 64).has_value());
  EXPECT_FALSE(device_subarray(-1, host, 64, 64).has_value());
}

}  // namespace
}  // namespace zyra
