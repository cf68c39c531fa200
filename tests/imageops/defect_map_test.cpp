/*
 * Builds defect maps from list text or from points, and checks which neighbours each defect may be
 * repaired from, how a region is cut out, and what the correction writes into an image. The parser
 * and defectmap_from_points both yield a map whose rows hold the defects with their usable
 * neighbours. Cutting a region judges those neighbours anew, and correct_defects averages them.
 * Failures come back as an empty optional or as a result code.
 */
#include <gtest/gtest.h>

#include "image_fixture.h"
#include "imageops/defect_map.h"

namespace zyra {
namespace {

using test::test_image;

// A missing defect is reported as a failure here, so a caller that expects a side to be absent
// cannot pass on the empty set returned.
flags<neighbour_side> neighbours_of(const defectmap& map, int32_t x, int32_t y) {
  for (const row_defect& e : map.row(y))
    if (e.column == x) return e.neighbours;
  ADD_FAILURE() << "no defect at " << x << "," << y;
  return {};
}

TEST(DefectList, TheMarkAndNumbersAreReadWithBlanksAndLimits) {
  struct row {
    const char* text;
    bool accepted;
  };
  // Blanks around the numbers are accepted, but the mark must match exactly and both sizes must be
  // given and within limits. The last two lists fail because their only row gives no usable point.
  const row cases[] = {
      {"DEFECT, 10 , 10\n1,1\n", true},   {"defects,10,10\n1,1\n", false},
      {"defect,10\n1,1\n", false},        {"defect,40000,10\n1,1\n", false},
      {"defect,10,10\nnothing\n", false}, {"defect,10,10\n99999999999999999999,1\n", false},
  };
  for (const row& c : cases) EXPECT_EQ(parse_defect_list(c.text).has_value(), c.accepted) << c.text;
}

TEST(DefectList, ARowBelowTheStatedHeightRaisesItButHugeOnesAreSkipped) {
  // Row 12 lies below the stated height of 10, so the height becomes 12 + 1 = 13. Row 40000 is
  // dropped without raising it, and the two lines for 3,3 leave one defect, which makes two with
  // 7,12.
  const std::optional<defectmap> map = parse_defect_list("defect,10,10\r\n7 12\r\n3,40000\r\n3,3 trailing\r\n3,3\r\n");
  ASSERT_TRUE(map);
  EXPECT_EQ(map->height(), 13);
  EXPECT_EQ(map->rows(), 13);
  EXPECT_EQ(map->count(), 2u);
  EXPECT_TRUE(map->is_defect(7, 12));
}

TEST(DefectMap, NeighboursAreJudgedAtTheEdgesAndBesideOtherDefects) {
  // The points form three cases: a lone corner, a horizontal pair, and a cross whose centre (2, 2)
  // has no good direct neighbour. Only that centre falls back to the diagonals; (0, 0) does not
  // list its good diagonal (1, 1).
  const defect_point points[] = {{0, 0}, {5, 5}, {6, 5}, {2, 2}, {2, 1}, {1, 2}, {3, 2}, {2, 3}};
  const defectmap map = *defectmap_from_points(points, 10, 10);
  EXPECT_EQ(neighbours_of(map, 0, 0), neighbour_side::right | neighbour_side::below);
  EXPECT_EQ(neighbours_of(map, 5, 5), neighbour_side::above | neighbour_side::left | neighbour_side::below);
  EXPECT_EQ(neighbours_of(map, 2, 2), neighbour_side::upper_left | neighbour_side::upper_right |
                                          neighbour_side::lower_left | neighbour_side::lower_right);
}

TEST(DefectMap, ARegionMovesItsDefectsToItsOrigin) {
  const defect_point points[] = {{8, 3}, {2, 3}};
  const defectmap map = *defectmap_from_points(points, 16, 10);
  // The region is 8 wide and 10 high and starts at column 8, so (8, 3) becomes (0, 3) and (2, 3)
  // drops out. Column 7 is good in the full map but lies outside the region, so the left side must
  // go.
  const std::optional<defectmap> region = defectmap_extract_region(map, 8, 10, 8, 0);
  ASSERT_TRUE(region);
  EXPECT_EQ(region->width(), 8);
  EXPECT_EQ(region->count(), 1u);
  EXPECT_FALSE(neighbours_of(*region, 0, 3).has(neighbour_side::left));
  // Ten rows from row 4 would reach row 14 of a map with 10, so no region is given.
  EXPECT_FALSE(defectmap_extract_region(map, 8, 10, 0, 4).has_value());
}

TEST(DefectCorrection, ADefectTakesTheMeanOfItsNeighboursAlsoInTheLastRow) {
  const defect_point points[] = {{1, 1}, {1, 2}};
  const defectmap map = *defectmap_from_points(points, 3, 3);
  test_image<uint16_t> image(3, 3, {0, 100, 0, 101, 9000, 102, 50, 9000, 70});
  // The image is source and destination at once. This works out because neither defect lists the
  // other as a neighbour, so no mean reads a repaired pixel.
  ASSERT_EQ(image->correct_defects(&map, &image).code(), IMGERR_OK);
  EXPECT_EQ(image.at(1, 1), 101);  // (100 + 101 + 102) / 3
  EXPECT_EQ(image.at(1, 2), 60);   // left and right; nothing below the last row

  // The sensor goes on below the image: its row below is still not read.
  const defect_point low[] = {{1, 2}};
  // The map has a fourth row, so the defect lists a neighbour below that the three-row image does
  // not hold. Reading it would run past the pixels.
  const defectmap taller = *defectmap_from_points(low, 3, 4);
  ASSERT_TRUE(neighbours_of(taller, 1, 2).has(neighbour_side::below));
  test_image<uint16_t> short_image(3, 3, {0, 30, 0, 0, 90, 0, 10, 9000, 20});
  ASSERT_EQ(short_image->correct_defects(&taller, &short_image).code(), IMGERR_OK);
  EXPECT_EQ(short_image.at(1, 2), 40);  // (90 + 10 + 20) / 3
  test_image<double> f64(3, 3);
  test_image<uint8_t> u8(3, 3);
  // Support depends on the pair of types: double to 8-bit is accepted, while 16-bit to double and
  // double to 32-bit integer are refused.
  EXPECT_EQ(u8->correct_defects(&map, &f64).code(), IMGERR_OK);
  EXPECT_EQ(f64->correct_defects(&map, &image).code(), IMGERR_UNSUPPORTED);
  test_image<int32_t> s32(3, 3);
  EXPECT_EQ(s32->correct_defects(&map, &f64).code(), IMGERR_UNSUPPORTED);
}

}  // namespace
}  // namespace zyra
