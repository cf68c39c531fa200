#include "viewcore/minimum_hold.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace zyra {
namespace {

// Frames of 3 samples in each of 2 rows, with padding after each row that the hold must not touch.
class minimum_hold_test : public ::testing::Test {
 protected:
  static constexpr int32_t width = 3;
  static constexpr int32_t height = 2;
  static constexpr int32_t row_bytes = 8;  // 6 bytes of 16-bit samples and 2 bytes of padding
  static constexpr size_t frame_bytes = row_bytes * height;

  static std::vector<uint8_t> frame16(std::initializer_list<uint16_t> samples, uint8_t padding) {
    std::vector<uint8_t> frame(frame_bytes, padding);
    int32_t i = 0;
    for (uint16_t s : samples) {
      const size_t at = static_cast<size_t>((i / width) * row_bytes + (i % width) * 2);
      std::memcpy(frame.data() + at, &s, 2);
      ++i;
    }
    return frame;
  }
  static uint16_t sample16(const std::vector<uint8_t>& frame, int32_t i) {
    uint16_t s = 0;
    std::memcpy(&s, frame.data() + (i / width) * row_bytes + (i % width) * 2, 2);
    return s;
  }
  static constexpr hold_geometry geometry16{.width = width, .height = height, .row_bytes = row_bytes, .pixel_type = 2};
};

TEST_F(minimum_hold_test, frame_keeps_the_lower_sample_and_the_ring_keeps_what_came) {
  std::vector<uint8_t> previous = frame16({100, 7, 500, 0, 65535, 30}, 0xEE);
  std::vector<uint8_t> frame = frame16({40, 9, 500, 1, 65534, 30}, 0xAA);
  std::vector<uint8_t> kept(frame_bytes, 0xCC);

  ASSERT_TRUE(hold_minimum(frame, previous, kept, geometry16));

  const uint16_t delivered[] = {40, 7, 500, 0, 65534, 30};
  const uint16_t arrived[] = {40, 9, 500, 1, 65534, 30};
  for (int32_t i = 0; i < width * height; ++i) {
    EXPECT_EQ(sample16(frame, i), delivered[i]) << i;
    EXPECT_EQ(sample16(kept, i), arrived[i]) << i;
  }
  // The padding after each row belongs to nobody.
  for (int32_t row = 0; row < height; ++row) {
    EXPECT_EQ(frame[static_cast<size_t>(row * row_bytes + 6)], 0xAA);
    EXPECT_EQ(kept[static_cast<size_t>(row * row_bytes + 7)], 0xCC);
  }
}

TEST_F(minimum_hold_test, eight_bit_samples_compare_as_unsigned_bytes) {
  std::vector<uint8_t> previous{200, 10, 255, 0};
  std::vector<uint8_t> frame{100, 20, 128, 0};
  std::vector<uint8_t> kept(4, 0);
  const hold_geometry geometry{.width = 2, .height = 2, .row_bytes = 2, .pixel_type = 1};

  ASSERT_TRUE(hold_minimum(frame, previous, kept, geometry));
  EXPECT_EQ(frame, (std::vector<uint8_t>{100, 10, 128, 0}));
  EXPECT_EQ(kept, (std::vector<uint8_t>{100, 20, 128, 0}));
}

TEST_F(minimum_hold_test, leaves_everything_alone_when_it_cannot_hold) {
  struct row {
    const char* what;
    hold_geometry geometry;
  };
  const row rows[] = {
      {"packed 12-bit samples", {.width = width, .height = height, .row_bytes = row_bytes, .pixel_type = 3}},
      {"rows beyond the frame", {.width = width, .height = height + 1, .row_bytes = row_bytes, .pixel_type = 2}},
      {"a row longer than its stride", {.width = 5, .height = height, .row_bytes = row_bytes, .pixel_type = 2}},
      {"a negative stride", {.width = width, .height = height, .row_bytes = -row_bytes, .pixel_type = 2}},
  };
  for (const row& r : rows) {
    const std::vector<uint8_t> previous = frame16({1, 1, 1, 1, 1, 1}, 0);
    std::vector<uint8_t> frame = frame16({9, 9, 9, 9, 9, 9}, 0);
    const std::vector<uint8_t> before = frame;
    std::vector<uint8_t> kept(frame_bytes, 0xCC);
    EXPECT_FALSE(hold_minimum(frame, previous, kept, r.geometry)) << r.what;
    EXPECT_EQ(frame, before) << r.what;
    EXPECT_EQ(kept, std::vector<uint8_t>(frame_bytes, 0xCC)) << r.what;
  }
}

TEST_F(minimum_hold_test, a_short_ring_frame_is_never_read_past_its_end) {
  // The last row's samples end at byte 14: one byte short of them is too short.
  const std::vector<uint8_t> previous(row_bytes + width * 2 - 1, 0);
  std::vector<uint8_t> frame = frame16({9, 9, 9, 9, 9, 9}, 0);
  std::vector<uint8_t> kept(frame_bytes, 0);
  EXPECT_FALSE(hold_minimum(frame, previous, kept, geometry16));
}

}  // namespace
}  // namespace zyra
