/*
 * Checks how image format codes turn into bits per sample, tap counts and row lengths, with
 * separate sizes for rows as transferred and as stored in the image. A code combines a low sample
 * width with higher bits for container, family and taps, so the cases combine these to show which
 * one decides.
 */
#include "frames/frame_layout.h"

#include <gtest/gtest.h>

namespace zyra {
namespace {

struct row_case {
  const char* name;
  uint32_t code;
  int64_t pixels;
  int64_t bytes;
};

// Every length is in whole bytes per row. Groups of five 10-bit pixels take 8 bytes: 100 pixels
// make 20 groups and 160 bytes, and 104 pixels still make 20.
TEST(frame_layout, transfer_rows_follow_sample_width_family_and_taps) {
  const row_case cases[] = {
      {"packed two-tap 12 bit", 0x3000 | 12, 100, 150},
      {"16-bit mono", 16, 100, 200},
      {"16-bit container", 0x300 | 12, 100, 200},
      {"8-bit colour", 0x8000 | 8, 100, 300},
      {"10-bit groups of five", 0xD000 | 10, 100, 160},
      {"10-bit groups drop a partial group", 0xD000 | 10, 104, 160},
      {"12 bits in two bytes", 12, 100, 200},
      {"8-bit colour samples whatever the container", 0x8208, 100, 300},
      {"eight taps, 12 bits in 16", 0x3000 | 0x80'0000 | 0x300 | 12, 100, 300},
      {"ten taps, 16 bits", 0x3000 | 0xA0'0000 | 16, 100, 400},
      {"wide row in 64 bits", 16, int64_t{3} << 31, int64_t{3} << 32},
  };
  for (const row_case& c : cases) EXPECT_EQ(imageformat_transfer_rowbytes(c.code, c.pixels), c.bytes) << c.name;
}

// Packed 12-bit pixels go in pairs of 3 bytes, so 101 pixels give 50 pairs, 150 bytes; unpacked
// they take 2 bytes each, 202.
TEST(frame_layout, image_rows_follow_sample_width_family_and_packing) {
  EXPECT_EQ(imageformat_rowbytes(12, true, 101), 150) << "an odd last pixel is dropped";
  EXPECT_EQ(imageformat_rowbytes(12, false, 101), 202);
  EXPECT_EQ(imageformat_rowbytes(0x8000 | 8, false, 10), 30);
  EXPECT_EQ(imageformat_rowbytes(0xE400 | 16, false, 10), 60);
  EXPECT_EQ(imageformat_rowbytes(0x4000 | 8, false, 11), 5);
  EXPECT_EQ(imageformat_rowbytes(0x300 | 12, false, 10), 20) << "the image keeps the sample bits, not the container";
}

TEST(frame_layout, a_descriptor_reads_its_code_and_packing) {
  const imageformat packed{.flags = imageformat_packed12, .code = 0x3000 | 12};
  EXPECT_EQ(imageformat_transfer_rowbytes(packed, 100), 150);
  EXPECT_EQ(imageformat_rowbytes(packed, 101), 150);
  EXPECT_EQ(imageformat_bits(packed), 12);
}

TEST(frame_layout, codes_name_their_bits_taps_and_families) {
  EXPECT_EQ(imageformat_bits(0x100 | 10), 8);
  EXPECT_EQ(imageformat_bits(0x200), 12);
  EXPECT_EQ(imageformat_bits(14), 14);
  // 0x8A08 and 0x208 both hold bit 0x200 above a low width of 8, yet give 8 and 12, so the higher
  // bits decide whether that field counts.
  EXPECT_EQ(imageformat_transfer_bits(0x8A08), 8);
  EXPECT_EQ(imageformat_transfer_bits(0x200 | 8), 12);
  // The digit above 0x0F'0000 gives the taps, and the digit below it does not disturb them:
  // 0x2C'0000 is 2. A digit of 3 falls back to 1.
  EXPECT_EQ(imageformat_tap_count(0x2C'0000), 2);
  EXPECT_EQ(imageformat_tap_count(0x48'0000), 4);
  EXPECT_EQ(imageformat_tap_count(0xA0'0000), 10);
  EXPECT_EQ(imageformat_tap_count(0x30'0000), 1);
  EXPECT_TRUE(imageformat_is_colour(0xFC00 | 16));
  EXPECT_FALSE(imageformat_is_colour(0x4000 | 8));
  EXPECT_TRUE(imageformat_is_halfwidth(0x7400 | 12));
}

TEST(frame_layout, round_up_keeps_multiples_and_zero_alignment) {
  // Zero alignment means no rounding, so it must not reach a division.
  EXPECT_EQ(round_up_to(216, 0), 216);
  EXPECT_EQ(round_up_to(216, 8), 216);
  EXPECT_EQ(round_up_to(216, 512), 512);
  EXPECT_EQ(round_up_to(1024, 512), 1024);
}

}  // namespace
}  // namespace zyra
