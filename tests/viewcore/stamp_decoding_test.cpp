// The stamps and counters that cameras write into their frames, read from small frames built here.
#include "viewcore/stamp_decoding.h"

#include <gtest/gtest.h>

#include <vector>

namespace zyra {
namespace {

const std::vector<uint8_t> big_endian_block = {0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF,
                                               0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};

struct block_case {
  const char* name;
  std::vector<uint8_t> frame;
  int64_t offset;
  stamp_byte_order order;
};

TEST(stamp_block, both_word_orders_give_counter_and_values) {
  const block_case cases[] = {
      {"big-endian fields", big_endian_block, 0, stamp_byte_order::big_endian},
      {"little words, high word first, at an offset",
       {0xAA, 0xAA, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x02, 0x01, 0x04, 0x03, 0x06, 0x05, 0x08, 0x07},
       2,
       stamp_byte_order::little_words},
  };
  for (const block_case& c : cases) {
    const auto stamp = parse_embedded_framestamp(c.frame, c.offset, c.order);
    ASSERT_TRUE(stamp.has_value()) << c.name;
    EXPECT_EQ(stamp->counter, 0x01020304u) << c.name;
    EXPECT_EQ(stamp->value_a, 0x0506) << c.name;
    EXPECT_EQ(stamp->value_b, 0x0708) << c.name;
  }
}

TEST(stamp_block, no_marker_or_a_block_beyond_the_frame_gives_none) {
  std::vector<uint8_t> unmarked = big_endian_block;
  unmarked[3] = 0xFE;
  EXPECT_FALSE(parse_embedded_framestamp(unmarked, 0, stamp_byte_order::big_endian));
  EXPECT_FALSE(parse_embedded_framestamp(big_endian_block, 1, stamp_byte_order::big_endian));
  EXPECT_FALSE(parse_embedded_framestamp(big_endian_block, -1, stamp_byte_order::big_endian));
  EXPECT_FALSE(parse_embedded_framestamp({}, 0, stamp_byte_order::big_endian));
}

struct counter_case {
  const char* name;
  std::vector<uint8_t> frame;
  int32_t bits;
  bool half_width;
  int32_t counter;
};

TEST(pixel_counter, decodes_each_sample_width_and_refuses_a_broken_pattern) {
  const counter_case cases[] = {
      {"16-bit 0x0000 0x8005", {0x00, 0x00, 0x05, 0x80}, 16, false, 5},
      {"16-bit 0x0000 0x0005", {0x00, 0x00, 0x05, 0x00}, 16, false, -1},
      {"16-bit high counter", {0x00, 0x00, 0x34, 0x92}, 16, false, 0x1234},
      {"8-bit 0x81", {0x00, 0x81, 0, 0}, 8, false, 1},
      {"8-bit 0x80", {0x00, 0x80, 0, 0}, 8, false, -1},
      {"8-bit half width", {0x90, 0x10, 0x90, 0x10}, 8, true, 0x90},
      {"8-bit half width broken", {0x90, 0x10, 0x91, 0x10}, 8, true, -1},
      {"16-bit half width", {0, 0x90, 0, 0x10, 0, 0x90, 0, 0x10}, 16, true, 0x90},
      {"12-bit four equal low bytes", {0x42, 0x20, 0x04, 0x42, 0x20, 0x04}, 12, false, 0x42},
      {"12-bit one differs", {0x42, 0x20, 0x04, 0x43, 0x20, 0x04}, 12, false, -1},
      {"12-bit half width", {0x90, 0x00, 0x01, 0x90, 0x00, 0x01}, 12, true, 0x90},
      {"frame too short", {0x00, 0x00, 0x05}, 16, false, -1},
  };
  for (const counter_case& c : cases)
    EXPECT_EQ(decode_pixel_framecount(c.frame, 0, c.bits, c.half_width), c.counter) << c.name;
}

TEST(pixel_counter, reads_at_the_offset_and_never_beyond_the_frame) {
  const std::vector<uint8_t> frame = {0xEE, 0xEE, 0x00, 0x00, 0x05, 0x80};
  EXPECT_EQ(decode_pixel_framecount(frame, 2, 16, false), 5);
  EXPECT_EQ(decode_pixel_framecount(frame, 3, 16, false), -1);
  EXPECT_EQ(decode_pixel_framecount(frame, -2, 16, false), -1);
}

}  // namespace
}  // namespace zyra
