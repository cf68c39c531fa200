/*
 * Checks the arithmetic that lays out a zigzag sensor's blocks: how many units a configuration
 * mask gives, which table row a binning uses, and the width and place of each block. The geometry
 * is a plain struct that each test fills with only the fields its function reads. Only the
 * mirroring of the Y positions changes the struct.
 */
#include "linesensor/gen2iidc2/zigzag_geometry.h"

#include <gtest/gtest.h>

namespace zyra {
namespace {

TEST(zigzag_geometry, units_follow_the_highest_binning_one_configuration) {
  EXPECT_EQ(zigzag_unit_count(0x0F0F), 4);  // configurations 0-3 and 8-11
  EXPECT_EQ(zigzag_unit_count(0x0F00), 0);  // only 8-11
  EXPECT_EQ(zigzag_unit_count(0x0001), 1);
  // The highest of the low eight bits counts, not how many are set: bit 7 gives 8 units though
  // bits 1 to 6 are clear.
  EXPECT_EQ(zigzag_unit_count(0x0081), 8);
  EXPECT_EQ(zigzag_unit_count(0), 0);
}

TEST(zigzag_geometry, positions_count_from_the_largest_of_each_row) {
  zigzag_geometry g;
  g.units = 3;
  g.positionY[0] = {0, 40, 10, 99};  // entry 3 lies past the units and stays
  g.positionY[1] = {5, 5, 5, 0};
  // Each entry becomes the row's largest less itself, in place: 40 - 0, 40 - 40, 40 - 10. The 99
  // must not count as the largest, or entry 0 would become 99.
  mirror_zigzag_positions(g);
  EXPECT_EQ(g.positionY[0][0], 40);
  EXPECT_EQ(g.positionY[0][1], 0);
  EXPECT_EQ(g.positionY[0][2], 30);
  EXPECT_EQ(g.positionY[0][3], 99);
  EXPECT_EQ(g.positionY[1][0], 0);
  EXPECT_EQ(g.positionY[1][2], 0);
}

}  // namespace
}  // namespace zyra

namespace zyra {
namespace {

TEST(zigzag_geometry, binning_picks_a_row_that_exists) {
  EXPECT_EQ(zigzag_row(1), 0u);
  EXPECT_EQ(zigzag_row(0), 0u);
  EXPECT_EQ(zigzag_row(-3), 0u);
  EXPECT_EQ(zigzag_row(2), 1u);
  EXPECT_EQ(zigzag_row(4), 1u);  // no row of 4: the row of 2
}

TEST(zigzag_geometry, blocks_share_the_width_or_keep_their_size) {
  zigzag_geometry g;
  g.units = 2;
  g.blockWidth = 1024;
  g.sizeX[0] = {1000, 1010};
  g.sizeX[1] = {500, 505};
  EXPECT_EQ(zigzag_block_width(g, 1, 1, true), 1010);
  EXPECT_EQ(zigzag_block_width(g, 1, 2, true), 505);
  // With false the common width is divided by the binning, 1024 / 2, and sizeX is not used.
  EXPECT_EQ(zigzag_block_width(g, 1, 2, false), 512);
  EXPECT_EQ(zigzag_block_width(g, 0, 0, false), 1024);  // a binning of 0 divides nothing
}

TEST(zigzag_geometry, block_positions_lose_the_offsets_up_to_them) {
  zigzag_geometry g;
  g.units = 3;
  g.blockWidth = 1000;
  g.offsetX[0] = {4, 6, 8};
  g.offsetX[1] = {2, 3, 4};
  // A[0] + k x Wb - hb x (A[0] + ... + A[k])
  EXPECT_EQ(zigzag_block_xpos(g, 0, 1), 0);
  EXPECT_EQ(zigzag_block_xpos(g, 1, 1), 4 + 1000 - 10);
  EXPECT_EQ(zigzag_block_xpos(g, 2, 1), 4 + 2000 - 18);
  // Binning 2 reads row 1, whose offsets add up to 9 and count twice: 2 + 2000 - 18 = 1984.
  EXPECT_EQ(zigzag_block_xpos(g, 2, 2), 2 + 2000 - 2 * 9);
}

}  // namespace
}  // namespace zyra
