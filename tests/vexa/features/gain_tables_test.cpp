// The gain tables: the factors at the data sheets' rows, the geometric growth between them, the
// type-100 contrast factors, and codes from the camera that lie beyond a table.
#include "vexa/features/gain_tables.h"

#include <gtest/gtest.h>

#include <cmath>

#include "vexa/driver/property_binding.h"

namespace zyra {
namespace {

struct row_case {
  direct_gain_table table;
  double at0, at64, at128, at192, at255;
};

TEST(gain_tables, each_em_table_passes_through_its_rows_and_grows_geometrically_between) {
  const row_case cases[] = {
      {direct_gain_table::family, 6.2, 25.3, 81, 354, 2000},
      {direct_gain_table::types_59_60, 10, 33, 107, 338, 1200},
      {direct_gain_table::em_ccd, 4, 16, 64, 243, 1200},
  };
  for (const row_case& each : cases) {
    const std::span<const double> table = em_gain_table(each.table);
    ASSERT_EQ(table.size(), 256u);
    EXPECT_DOUBLE_EQ(table[0], each.at0);
    EXPECT_DOUBLE_EQ(table[64], each.at64);
    EXPECT_DOUBLE_EQ(table[128], each.at128);
    EXPECT_DOUBLE_EQ(table[192], each.at192);
    EXPECT_DOUBLE_EQ(table[255], each.at255);
    // Half way between two rows the factor is their geometric mean.
    EXPECT_NEAR(table[32], std::sqrt(each.at0 * each.at64), 1e-9);
    EXPECT_NEAR(table[160], std::sqrt(each.at128 * each.at192), 1e-9);
    EXPECT_TRUE(std::is_sorted(table.begin(), table.end()));
  }
  EXPECT_TRUE(em_gain_table(direct_gain_table::none).empty());
}

TEST(gain_tables, a_code_beyond_the_table_reads_its_nearest_end) {
  const std::span<const double> table = em_gain_table(direct_gain_table::em_ccd);
  EXPECT_DOUBLE_EQ(gain_of_code(table, 300), 1200);
  EXPECT_DOUBLE_EQ(gain_of_code(table, -5), 4);
  EXPECT_DOUBLE_EQ(gain_of_code({}, 3), 0);
}

TEST(gain_tables, the_contrast_factors_run_from_one_to_eight_in_hundredths) {
  const std::span<const double> table = contrast_gain_table();
  ASSERT_EQ(table.size(), 256u);
  EXPECT_DOUBLE_EQ(table[0], 1.00);
  EXPECT_DOUBLE_EQ(table[36], 1.99);
  EXPECT_DOUBLE_EQ(table[37], 2.02);
  EXPECT_DOUBLE_EQ(table[255], 8.00);
  // A request of 2.0 takes the first code whose factor is not below it.
  EXPECT_EQ(table_index_for(table, 2.0), 37);
  EXPECT_EQ(table_index_for(table, 9.0), 255);
}

}  // namespace
}  // namespace zyra
