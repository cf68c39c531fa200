// Offering a property: the access and effective bits that the view takes back come after the
// attribute word, and "with a choice" makes a property writable only with more than one value.
#include "viewcore/toolkit/property_publishing.h"

#include <gtest/gtest.h>

#include <array>

#include "../test_grab.h"
#include "viewcore/toolkit/setter_guard.h"

namespace zyra {
namespace {

// Publishes ranges, lists and fixed values into properties and reads back their access bits,
// limits, default and value. Most tests use a bare property from this helper with no view behind
// it. The single-choice test needs a grab view with its property table built, because an accepted
// change also raises group bits in the view's m_changes.
zyra_property integer_property() {
  zyra_property property;
  property.describe("TEST", prop_group::subarray, 0x00402110, 310, flags<prop_attr>::from_word(2), prop_unit::none,
                    nullptr);
  return property;
}

TEST(property_publishing, capture_access_and_effectiveness_follow_the_attribute_word) {
  struct row {
    capture_access access;
    bool busy;
    bool ready;
  };
  // The attributes passed are the same in each row, so the differences in the busy and ready bits
  // come from the access choice alone: none clears both, not_capturing clears only busy.
  for (const row& each : {row{capture_access::kept, true, true}, row{capture_access::none, false, false},
                          row{capture_access::not_capturing, false, true}}) {
    zyra_property property = integer_property();
    publish_range(property, {.min = 0, .max = 9, .step = 1},
                  {.attributes = prop_attr::readable | prop_attr::writable, .access = each.access, .effective = false});
    EXPECT_EQ(property.get_attribute().has(prop_attr::busy_access), each.busy);
    EXPECT_EQ(property.get_attribute().has(prop_attr::ready_access), each.ready);
    EXPECT_FALSE(property.get_attribute().has(prop_attr::effective));
    // Holds even for capture_access::none: losing both access bits does not remove the writable
    // attribute itself.
    EXPECT_TRUE(property.is_writable());
  }
}

TEST(property_publishing, with_a_choice_is_writable_only_with_more_than_one_value) {
  zyra_property property = integer_property();
  // Writable is left out of the attributes, so a property that turns out writable owes it to
  // with_choice.
  const publish_options choice{.attributes = prop_attr::readable, .write = host_write::with_choice};
  publish_list(property, std::array<int32_t, 1>{1}, choice);
  EXPECT_FALSE(property.is_writable());
  EXPECT_EQ(property.get_default(), 1) << "the first value, where no default was set";
  publish_list(property, std::array<int32_t, 2>{1, 2}, choice);
  EXPECT_TRUE(property.is_writable());
  // The two-value list has just made the property writable, so a fixed value must also withdraw
  // that, besides narrowing the range to 4..4.
  publish_fixed(property, 4, choice);
  EXPECT_FALSE(property.is_writable());
  EXPECT_EQ(property.get_value(), 4);
  EXPECT_EQ(property.get_min(), 4);
  EXPECT_EQ(property.get_max(), 4);
}

TEST(value_rollback, puts_value_and_requested_value_back_unless_dismissed) {
  zyra_property property = integer_property();
  publish_range(property, {.min = 0, .max = 9, .step = 1}, {.attributes = prop_attr::readable});
  property.set_value(3);
  property.set_aux_value(3);
  {
    // Restores at the closing brace, so the checks have to stand after the scope; both values go
    // from 3 to 7 and back.
    value_rollback undo{property};
    property.set_value(7);
    property.set_aux_value(7);
  }
  EXPECT_EQ(property.get_value(), 3);
  EXPECT_EQ(property.get_aux_value(), 3);
  {
    value_rollback undo{property};
    property.set_value(8);
    // Dismissing after the write keeps 8, as the destructor then restores nothing.
    undo.dismiss();
  }
  EXPECT_EQ(property.get_value(), 8);
}

// A fixed choice refuses another value before it asks whether the host may write; a value it takes
// is stored and marks its group only when it changes.
TEST(single_choice, refuses_other_values_first_and_marks_only_a_change) {
  test::test_grabview view;
  ASSERT_TRUE(view.build_property_table().succeeded());
  zyra_property& source = *view.m_properties.device(prop_index::trigger_source);
  // With the list {1} and no write access, the two refusals tell the order of the checks: 2 fails
  // on the choice, while 1 passes it and fails on access.
  publish_list(source, std::array<int32_t, 1>{1}, {.attributes = prop_attr::readable});
  EXPECT_EQ(set_single_choice(view, source, 0, 2).code(), ZYRAERR_NOTSUPPORT);
  EXPECT_EQ(set_single_choice(view, source, 0, 1).code(), ZYRAERR_NOTWRITABLE);

  publish_list(source, std::array<int32_t, 2>{1, 2}, {.attributes = prop_attr::readable | prop_attr::writable});
  // Empties the masks first, so that bits seen afterwards were raised by set_single_choice.
  view.m_changes.take(false);
  EXPECT_TRUE(set_single_choice(view, source, 0, 1).succeeded());
  EXPECT_TRUE(view.m_changes.peek().values.none()) << "the value it has already";
  EXPECT_TRUE(set_single_choice(view, source, 0, 2).succeeded());
  EXPECT_EQ(source.get_elementvalue(0), 2);
  EXPECT_TRUE(view.m_changes.peek().values.has(prop_group::trigger));
  // Going from 1 to 2 raises the group in both masks, attributes as well as values.
  EXPECT_TRUE(view.m_changes.peek().attributes.has(prop_group::trigger));
}

}  // namespace
}  // namespace zyra
