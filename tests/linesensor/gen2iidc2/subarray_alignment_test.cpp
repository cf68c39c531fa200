// A subarray in single pixels as the camera takes it: the position lowered to the position step
// with the size grown by as much, the size raised to the size step and the smallest size, and a
// subarray that then passes the end moved back or read whole.
#include <gtest/gtest.h>

#include "iidc2/common/subarray_geometry.h"

namespace zyra::test {
namespace {

TEST(line_subarray_alignment, a_subarray_moves_onto_the_camera_steps) {
  const int_limits position{.min = 0, .max = 4088, .step = 8};
  const int_limits size{.min = 16, .max = 4096, .step = 8};
  struct row {
    const char* what;
    int32_t hpos, hsize;
    bool aligned;  // false: the camera reads the whole line
    int32_t alignedPos, alignedSize;
  };
  const row rows[] = {
      {"13 wide 100 starts at 8 and grows 5, then to 112", 13, 100, true, 8, 112},
      {"narrower than the least", 0, 10, true, 0, 16},
      {"past the end moves back", 4090, 100, true, 3992, 104},
      {"on the steps stays", 64, 128, true, 64, 128},
      {"as wide as the sensor moves to 0", 8, 4096, true, 0, 4096},
  };
  for (const row& r : rows) {
    int32_t pos = r.hpos;
    int32_t length = r.hsize;
    ASSERT_EQ(align_subarray_axis(position, size, pos, length), r.aligned) << r.what;
    if (!r.aligned) continue;
    EXPECT_EQ(pos, r.alignedPos) << r.what;
    EXPECT_EQ(length, r.alignedSize) << r.what;
  }
}

// Without a size step the camera reads the whole line.
TEST(line_subarray_alignment, no_size_step_reads_the_whole_line) {
  int32_t pos = 13;
  int32_t length = 100;
  EXPECT_FALSE(
      align_subarray_axis({.min = 0, .max = 0, .step = 8}, {.min = 4096, .max = 4096, .step = 0}, pos, length));
}

}  // namespace
}  // namespace zyra::test
