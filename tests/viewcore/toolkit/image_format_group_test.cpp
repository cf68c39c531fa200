// The bytes of a format as the image properties need them: the step of row and frame bytes and
// the bytes of a row, for plain, packed, two-pixel and colour formats.
#include "viewcore/toolkit/image_format_group.h"

#include <gtest/gtest.h>

namespace zyra {
namespace {

TEST(image_format_group, row_step_and_row_bytes_follow_the_format) {
  struct row {
    uint32_t flags;
    uint32_t code;
    int32_t step;
    int64_t rowBytesOf640;
    bool colour;
  };
  const row rows[] = {
      {.flags = 0, .code = pixelcode::mono10, .step = 2, .rowBytesOf640 = 1280, .colour = false},
      {.flags = 0, .code = pixelcode::mono8, .step = 1, .rowBytesOf640 = 640, .colour = false},
      {.flags = imageformat_packed12, .code = pixelcode::mono12, .step = 0, .rowBytesOf640 = 960, .colour = false},
      {.flags = 0, .code = pixelcode::family_rgb_serial | 8, .step = 3, .rowBytesOf640 = 1920, .colour = true},
      {.flags = 0, .code = pixelcode::family_rgb_serial | 16, .step = 6, .rowBytesOf640 = 3840, .colour = true},
  };
  for (const row& each : rows) {
    const format_bytes bytes = describe_format({.flags = each.flags, .code = each.code}, 0);
    EXPECT_EQ(bytes.rowStep, each.step) << std::hex << each.code;
    EXPECT_EQ(bytes.row_bytes(640), each.rowBytesOf640) << std::hex << each.code;
    EXPECT_EQ(bytes.colour, each.colour) << std::hex << each.code;
  }
  EXPECT_EQ(describe_format({.flags = imageformat_packed12, .code = pixelcode::mono12}, 3).rowStep, 3)
      << "the view chooses the step of packed rows";
}

}  // namespace
}  // namespace zyra
