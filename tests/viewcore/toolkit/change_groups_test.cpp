// A driver's group update: each updater sees only its own bits, every updater runs, and opening
// counts every group as changed unless the view is in a configuration mode.
#include "viewcore/toolkit/change_groups.h"

#include <gtest/gtest.h>

#include <vector>

#include "../test_view.h"

namespace zyra {
namespace {

// Records what the group functions hand to a driver. Each of the two updaters keeps every change
// set it receives, so a test can run rows of member pointers over the view and compare the
// recorded masks with those it passed in. Other tests raise bits in the view's m_changes, take
// them and peek at what is left, or look up a setter row by a property's group.
class updating_view : public testing::test_view {
 public:
  std::vector<group_changes> trigger;
  std::vector<group_changes> timing;
  // Answered by update_trigger alone; update_timing succeeds whatever this holds, so an error from
  // a run can only stem from the first row.
  result failure = ZYRA_OK;

  result update_trigger(const group_changes& changes) {
    trigger.push_back(changes);
    return failure;
  }
  result update_timing(const group_changes& changes) {
    timing.push_back(changes);
    return ZYRA_OK;
  }
  result set_trigger(zyra_property&, uint32_t, double) { return ZYRAERR_NOTSUPPORT; }
};

// The trigger row stands first because the failure test needs the failing updater ahead of one
// that must still run.
const group_updater_row<updating_view> k_rows[] = {
    {.groups = prop_group::trigger, .update = &updating_view::update_trigger},
    {.groups = prop_group::exposure | prop_group::timing, .update = &updating_view::update_timing},
};

TEST(group_updaters, each_row_gets_its_own_bits_and_a_failure_stops_no_later_row) {
  updating_view view;
  view.failure = ZYRAERR_NOCONNECTION;
  // Value and attribute bits are masked separately: the trigger row gets its value bit and no
  // attributes, the second row gets timing as a value and exposure as an attribute.
  const group_changes changes{.values = prop_group::trigger | prop_group::timing, .attributes = prop_group::exposure};
  EXPECT_EQ(run_group_updaters<updating_view>(view, changes, k_rows).code(), ZYRAERR_NOCONNECTION);
  ASSERT_EQ(view.trigger.size(), 1u);
  EXPECT_EQ(view.trigger[0].values, flags<prop_group>{prop_group::trigger});
  EXPECT_TRUE(view.trigger[0].attributes.none());
  ASSERT_EQ(view.timing.size(), 1u) << "the second row runs after the first failed";
  EXPECT_EQ(view.timing[0].values, flags<prop_group>{prop_group::timing});
  EXPECT_EQ(view.timing[0].attributes, flags<prop_group>{prop_group::exposure});

  run_group_updaters<updating_view>(view, {}, k_rows).ignore();
  EXPECT_EQ(view.timing.size(), 2u) << "an updater runs also with both masks clear";
}

TEST(group_updaters, opening_takes_every_group_or_none_and_clears_the_masks) {
  updating_view view;
  view.m_changes.take(false);
  // Only trigger is raised, so an answer of every group must come from m_opening, not from the
  // mask.
  view.m_changes.raise(prop_group::trigger);
  view.m_opening = true;
  EXPECT_EQ(take_group_changes(view).values, every_prop_group);
  EXPECT_TRUE(view.m_changes.peek().values.none());
  // Raised again because the take before cleared it; otherwise the last peek would pass even if
  // no_group took nothing.
  view.m_changes.raise(prop_group::trigger);
  const group_changes configuring = take_group_changes(view, opening_rule::no_group);
  EXPECT_TRUE(configuring.values.none() && configuring.attributes.none());
  EXPECT_TRUE(view.m_changes.peek().values.none()) << "taken all the same";
  view.m_opening = false;
  view.m_changes.raise(prop_group::exposure, prop_group::trigger);
  const group_changes taken = take_group_changes(view);
  EXPECT_EQ(taken.values, flags<prop_group>{prop_group::exposure});
  EXPECT_EQ(taken.attributes, flags<prop_group>{prop_group::trigger});
}

TEST(group_setters, a_set_goes_to_its_groups_writer_and_no_row_is_none) {
  updating_view view;
  const group_setter_row<updating_view> rows[] = {{.groups = prop_group::trigger, .set = &updating_view::set_trigger}};
  zyra_property& trigger = view.property(prop_index::trigger_source);
  zyra_property& exposure = view.property(prop_index::exposure_time);
  // The code is set_trigger's own answer, which shows that the row's writer ran.
  EXPECT_EQ(set_by_group<updating_view>(view, rows, trigger, 0, 1), std::optional<result>{ZYRAERR_NOTSUPPORT});
  EXPECT_FALSE(set_by_group<updating_view>(view, rows, exposure, 0, 1).has_value());
}

}  // namespace
}  // namespace zyra
