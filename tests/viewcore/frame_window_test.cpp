// Which stamp entries a view still holds, the newest counter of a buffer ring, and the frames a
// buffered recording takes.
#include "viewcore/frame_window.h"

#include <gtest/gtest.h>

#include <vector>

#include "viewcore/grab_view.h"

namespace zyra {
namespace {

TEST(stamp_window, holds_the_last_entries_of_every_view) {
  // Two views, a ring of ten frames (twenty entries) and frame 14 the newest: 30 entries exist.
  const stamp_window window = stamp_window::of(14, 2, 10);
  EXPECT_EQ(window.count_from(10, 5).code(), 5);
  EXPECT_EQ(window.count_from(10, 50).code(), 20);
  EXPECT_EQ(window.count_from(25, 50).code(), 5);
  EXPECT_EQ(window.count_from(9, 1).code(), ZYRAERR_OUTOFRANGE);
  EXPECT_EQ(window.count_from(30, 1).code(), ZYRAERR_OUTOFRANGE);
  EXPECT_EQ(window.count_from(10, 0).code(), 0);
  EXPECT_EQ(window.slot_of(29), 9);
}

TEST(stamp_window, early_in_a_capture_reaches_no_entry_below_zero) {
  const stamp_window early = stamp_window::of(2, 1, 10);
  EXPECT_EQ(early.count_from(-3, 1).code(), ZYRAERR_OUTOFRANGE);
  EXPECT_EQ(early.count_from(0, 10).code(), 3);
  EXPECT_EQ(stamp_window::of(-1, 1, 10).count_from(0, 1).code(), ZYRAERR_OUTOFRANGE);
  EXPECT_EQ(stamp_window::of(-2, 1, 10).count_from(0, 1).code(), ZYRAERR_NOTREADABLE);
  EXPECT_EQ(stamp_window::of(5, 1, 0).count_from(5, 1).code(), ZYRAERR_OUTOFRANGE);  // no tables
}

std::vector<frame_entry> entries_of(std::initializer_list<int32_t> counters) {
  std::vector<frame_entry> entries;
  for (int32_t counter : counters) entries.push_back({.buffer = 0, .first_value = counter});
  return entries;
}

TEST(newest_entry_counter, is_the_one_before_the_largest_forward_jump) {
  EXPECT_EQ(newest_entry_counter(entries_of({5, 6, 7, 2, 3, 4}), 8), 7);
  EXPECT_EQ(newest_entry_counter(entries_of({6, 7, 0, 1}), 8), 9);  // below the largest: one ring on
  EXPECT_EQ(newest_entry_counter(entries_of({0, 1, 2, 3}), 8), 3);
  EXPECT_EQ(newest_entry_counter(entries_of({1, 1, 1}), 8), 1);  // ties keep the earlier candidate
  EXPECT_EQ(newest_entry_counter({}, 8), 0);
}

TEST(choose_record_range, takes_the_newest_frames_the_file_can_hold) {
  struct range_case {
    int32_t captured, ring, limit, first, count;
  };
  const range_case cases[] = {
      {30, 10, 100, 20, 10},  // the ring holds the last ten
      {30, 10, 5, 25, 5},     // the file takes five
      {3, 10, 100, 0, 3},     // fewer frames than the ring
      {3, 10, 5, 0, 3},      {0, 10, 5, 0, 0},
  };
  for (const range_case& c : cases) {
    const record_range range = choose_record_range(c.captured, c.ring, c.limit);
    EXPECT_EQ(range.first, c.first) << c.captured << " " << c.limit;
    EXPECT_EQ(range.count, c.count) << c.captured << " " << c.limit;
  }
}

}  // namespace
}  // namespace zyra
