// The letter that carries both views' directions: read, changed for one view, and written back.
#include "vexa/features/view_letter_pair.h"

#include <gtest/gtest.h>

namespace zyra {
namespace {

constexpr int32_t fwd = propvalue::readout_direction::forward;
constexpr int32_t back = propvalue::readout_direction::backward;
constexpr view_direction_pair k_bothForward{fwd, fwd};
constexpr view_direction_pair k_bothBackward{back, back};

TEST(view_letter_pair, each_letter_reads_as_its_pair_and_writes_back) {
  struct row {
    char letter;
    view_direction_pair pair;
  };
  for (const row& each : {row{'F', {fwd, fwd}}, row{'B', {back, back}}, row{'C', {fwd, back}}, row{'D', {back, fwd}}}) {
    SCOPED_TRACE(each.letter);
    EXPECT_EQ(directions_of_letter(each.letter, k_bothBackward), each.pair);
    EXPECT_EQ(letter_of_directions(each.pair), each.letter);
  }
  EXPECT_EQ(directions_of_letter('X', k_bothForward), k_bothForward);
  EXPECT_EQ(directions_of_letter(0, k_bothBackward), k_bothBackward);
}

TEST(view_letter_pair, a_set_for_one_view_keeps_the_other_views_direction) {
  struct row {
    char present;
    int32_t view;
    int32_t direction;
    char sent;
  };
  for (const row& each : {row{'C', 1, back, 'B'}, row{'C', 2, fwd, 'F'}, row{'F', 2, back, 'C'}, row{'F', 1, back, 'D'},
                          row{'D', 0, fwd, 'F'}, row{'B', 3, fwd, 'F'}}) {
    SCOPED_TRACE(testing::Message() << each.present << " view " << each.view);
    const view_direction_pair present = directions_of_letter(each.present, k_bothBackward);
    EXPECT_EQ(letter_of_directions(with_view_direction(present, each.view, each.direction)), each.sent);
  }
}

TEST(view_letter_pair, the_copies_show_each_view_and_mark_a_difference) {
  zyra_propcmd single, both, first, second;
  const view_copies copies{.single = &single, .both = &both, .first = &first, .second = &second};
  show_view_directions(copies, {fwd, back}, fwd, true);
  EXPECT_EQ(first.get_value(), fwd);
  EXPECT_EQ(second.get_value(), back);
  EXPECT_EQ(both.get_value(), fwd);
  EXPECT_TRUE(both.views_differ());
  show_view_directions(copies, k_bothBackward, back, true);
  EXPECT_EQ(both.get_value(), back);
  EXPECT_FALSE(both.views_differ());
}

}  // namespace
}  // namespace zyra
