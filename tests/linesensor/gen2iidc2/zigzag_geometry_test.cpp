#include "linesensor/gen2iidc2/zigzag_geometry.h"

#include <gtest/gtest.h>

namespace zyra {
namespace {

TEST(zigzag_geometry, units_follow_the_highest_binning_one_configuration) {
  EXPECT_EQ(zigzag_unit_count(0x0F0F), 4);  // configurations 0-3 and 8-11
  EXPECT_EQ(zigzag_unit_count(0x0F00), 0);  // only 8-11
  EXPECT_EQ(zigzag_unit_count(0x0001), 1);
  EXPECT_EQ(zigzag_unit_count(0x0081), 8);
  EXPECT_EQ(zigzag_unit_count(0), 0);
}

TEST(zigzag_geometry, positions_count_from_the_largest_of_each_row) {
  zigzag_geometry g;
  g.units = 3;
  g.positionY[0] = {0, 40, 10, 99};  // entry 3 lies past the units and stays
  g.positionY[1] = {5, 5, 5, 0};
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
