#include "viewcore/record_sizes.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>

namespace zyra {
namespace {

TEST(record_frame_bytes, adds_rows_view_entries_and_the_frame_header) {
  struct row {
    const char* what;
    int64_t row_bytes, height, entry_bytes, views, header_bytes;
    int32_t expected;
  };
  const row rows[] = {
      {"one view", 4096, 2048, 52, 1, 32, 4096 * 2048 + 52 + 32},
      {"an entry for each view", 2048, 1024, 52, 2, 32, 2048 * 1024 + 2 * 52 + 32},
      {"no views counts as one", 100, 10, 8, 0, 0, 1000 + 8},
      {"saturates instead of wrapping", 65536, 65536, 0, 1, 0, std::numeric_limits<int32_t>::max()},
      {"negative parts add nothing", -5, 10, -3, 1, -7, 0},
  };
  for (const row& r : rows) {
    EXPECT_EQ(record_frame_bytes(r.row_bytes, r.height, r.entry_bytes, r.views, r.header_bytes), r.expected) << r.what;
  }
}

TEST(region_list_bytes, counts_only_lists_that_hold_rectangles) {
  const std::array<int64_t, 4> entries{3, 0, 1, -2};
  EXPECT_EQ(region_list_bytes(entries), (8 * 3 + 24) + (8 * 1 + 24));
  EXPECT_EQ(region_list_bytes({}), 0);
}

}  // namespace
}  // namespace zyra
