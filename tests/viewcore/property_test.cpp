/*
 * Pins down the behaviour of a single property, built by hand without a table. The helpers
 * describe it, grant read and write access and set its range and step; the tests then drive it
 * through its setters. Two distinctions run through them. get_value returns the stored value,
 * while element 0 and get_int are clamped to the range. commit takes a copy of the state, and
 * is_changed compares the present state with it. Later tests let two properties meet, by copying,
 * by applying settings, and by merging or intersecting them.
 */
#include "viewcore/property.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace zyra {
namespace {

constexpr flags<prop_attr> readwrite = prop_attr::readable | prop_attr::writable;

// The type travels in the attribute word given to describe. set_attribute runs afterwards and
// keeps that type, so access and extra bits can be added without naming it again.
zyra_propcmd grid_property(prop_type type, double min, double max, double step, flags<prop_attr> extra) {
  zyra_propcmd p;
  p.describe("TEST GRID", prop_group::subarray, 0x00123410, 310,
             flags<prop_attr>::from_word(static_cast<uint32_t>(type)), prop_unit::none, nullptr);
  p.set_attribute(readwrite | extra);
  p.set_range(min, max, step);
  return p;
}

zyra_propcmd real_property(double min, double max, double step, flags<prop_attr> extra = {}) {
  return grid_property(prop_type::real, min, max, step, extra);
}

zyra_propcmd long_property(int32_t min, int32_t max, int32_t step, flags<prop_attr> extra = {}) {
  return grid_property(prop_type::integer, min, max, step, extra);
}

// The buffer starts zeroed, so a call that writes nothing yields an empty string. The result goes
// out through the pointer when the caller wants the code as well.
std::string text_of(const zyra_property& p, double x, result* answer = nullptr) {
  std::array<char, 32> buffer{};
  result r = p.get_valuetext(x, buffer);
  if (answer) *answer = r;
  return buffer.data();
}

TEST(property, real_values_are_valid_on_the_grid_within_tolerance) {
  zyra_propcmd p = real_property(0, 10, 0.5);
  EXPECT_TRUE(p.is_validvalue(2.5));
  // 5e-12 off the grid still counts as on it, and the same slack applies just above the maximum.
  // 2.3 lies 0.2 from its nearest grid value, 2.5, and fails.
  EXPECT_TRUE(p.is_validvalue(2.500000000005));
  EXPECT_FALSE(p.is_validvalue(2.3));
  EXPECT_TRUE(p.is_validvalue(10 + 5e-12));
  EXPECT_FALSE(p.is_validvalue(10.1));
}

TEST(property, auto_round_stores_the_next_grid_value) {
  zyra_propcmd real = real_property(0, 10, 0.5, prop_attr::round_up);
  // Rounding goes up, but a value barely past a grid point falls back to it: 2.001 is 0.002 of a
  // step above 2.0 and becomes 2.0, while 2.004 is 0.008 of a step above and becomes 2.5. 11 is
  // stored beyond the maximum of 10, since storing does not clamp.
  const struct { double given, stored; } cases[] = {{2.3, 2.5}, {2.001, 2.0}, {2.004, 2.5}, {11, 11}};
  for (const auto& c : cases) {
    real.set_value(c.given);
    EXPECT_DOUBLE_EQ(real.get_value(), c.stored) << c.given;
  }
  zyra_propcmd whole = long_property(0, 100, 4, prop_attr::round_up);
  // The grid is 0, 4, 8, so 5 moves up to 8 and not to the nearer 4.
  whole.set_value(5);
  EXPECT_EQ(whole.get_value(), 8);
}

TEST(property, exposure_time_is_never_rounded) {
  zyra_propcmd p = real_property(0, 10, 0.5, prop_attr::round_up);
  // Describing it again changes the id but passes the old attribute word, so round_up stays set.
  // With the same range and step, 2.3 became 2.5 above.
  p.describe("EXPOSURE TIME", prop_group::exposure, prop_id::exposure_time, 310, p.get_attribute(), prop_unit::time,
             nullptr);
  p.set_value(2.3);
  EXPECT_EQ(p.get_value(), 2.3);
}

TEST(property, single_precision_rounding_is_anchored_at_zero) {
  // The minimum of 0.25 does not shift the grid: it stays 0, 0.5, 1 and so on. Counted from the
  // minimum, 2.3 would become 2.75; here it becomes 2.5, and the minimum itself moves to 0.5.
  zyra_propcmd p = real_property(0.25, 10, 0.5, prop_attr::round_up);
  p.change_attribute2(prop_attr2::single_precision, {});
  p.set_value(2.3);
  EXPECT_EQ(p.get_value(), 2.5);
  p.set_value(0.25);
  EXPECT_EQ(p.get_value(), 0.5);
}

TEST(property, the_value_is_element_zero_clamped_to_the_range) {
  zyra_propcmd p = long_property(1, 4, 1);
  p.set_value(9);
  EXPECT_EQ(p.get_value(), 9);
  EXPECT_EQ(p.get_elementvalue(0), 4);
  EXPECT_EQ(p.get_int(), 4);
  p.disable_range_clamp();
  EXPECT_EQ(p.get_int(), 9);
  // The range lets 1e20 through, so the limit here comes from the integer conversion, which
  // saturates instead of overflowing.
  zyra_propcmd huge = real_property(-1e30, 1e30, 0);
  huge.set_value(1e20);
  EXPECT_EQ(huge.get_int(), INT32_MAX);
}

TEST(property, a_locked_property_keeps_its_value_unless_forced) {
  zyra_propcmd p = long_property(0, 100, 1);
  p.set_value(7);
  p.set_default(7);
  // Value and default are set before the lock, because afterwards the plain setters are silently
  // ignored.
  p.change_attribute2(prop_attr2::locked, {});
  p.set_value(9);
  p.set_default(9);
  p.set_longrange(0, 5, 1);
  p.set_aux_value(9);
  EXPECT_EQ(p.get_value(), 7);
  EXPECT_EQ(p.get_default(), 7);
  EXPECT_EQ(p.get_max(), 100);
  EXPECT_EQ(p.get_aux_value(), 0);
  // The lock does not cover add_attribute and remove_attribute. Write access is taken away here,
  // and set_attribute, which does obey the lock, cannot bring it back.
  EXPECT_TRUE(p.add_attribute(prop_attr::writable | prop_attr::is_volatile));
  p.remove_attribute(prop_attr::writable);
  p.set_attribute(readwrite);
  EXPECT_FALSE(p.is_writable());
  // The third argument forces the store past the lock; the second is the element, 0 being the
  // property itself.
  p.set_value(9, 0, true);
  EXPECT_EQ(p.get_value(), 9);
}

TEST(property, set_attribute_keeps_the_type_and_adds_access) {
  zyra_propcmd p = long_property(0, 10, 1);
  // The word has no type bits, so the integer type stays, and the default attributes are added to
  // whatever was asked for.
  const flags<prop_attr> word = p.set_attribute(prop_attr::readable);
  EXPECT_EQ(p.get_type(), prop_type::integer);
  EXPECT_EQ((word & set_attribute_defaults), set_attribute_defaults);
  // Type bits given in the word do replace the type.
  p.set_attribute(flags<prop_attr>::from_word(3) | prop_attr::readable);
  EXPECT_EQ(p.get_type(), prop_type::real);
}

TEST(property, change_attribute2_leaves_a_bit_named_twice_alone) {
  zyra_propcmd p;
  p.change_attribute2(prop_attr2::hidden | prop_attr2::no_clamp, {});
  // The first argument adds and the second removes; a bit in both keeps its state. hidden was set
  // and stays set, array_count was clear and stays clear, array_first is added and no_clamp
  // removed.
  p.change_attribute2(prop_attr2::array_first | prop_attr2::hidden | prop_attr2::array_count,
                      prop_attr2::hidden | prop_attr2::no_clamp | prop_attr2::array_count);
  EXPECT_EQ(p.get_attribute2(), prop_attr2::hidden | prop_attr2::array_first);
}

TEST(property, value_lists_give_range_step_and_default) {
  zyra_propcmd p = long_property(0, 0, 0);
  const int32_t values[] = {2, 4, 8};
  // Range and step are derived from the list, and the default is its first value. The irregular
  // mark makes the list decide validity: 6 fits a step of 2 from 2 but is not listed, so it is
  // refused.
  p.set_valuelist(values);
  EXPECT_EQ(p.get_min(), 2);
  EXPECT_EQ(p.get_max(), 8);
  EXPECT_EQ(p.get_step(), 2);
  EXPECT_TRUE(p.get_attribute().has(prop_attr::irregular));
  EXPECT_TRUE(p.get_attribute().has(prop_attr::has_step));
  EXPECT_EQ(p.get_default(), 2);
  EXPECT_TRUE(p.is_validvalue(4));
  EXPECT_FALSE(p.is_validvalue(6));

  zyra_propcmd mode;
  mode.describe("MODE", prop_group::trigger, 0x00100110, 310, flags<prop_attr>::from_word(1), prop_unit::none, nullptr);
  // Mode values keep the first one added as default, here 3, even when a smaller one follows and
  // becomes the minimum. The step stays 0, and 2 is invalid although it lies within the range.
  mode.add_modevalue(3);
  mode.add_modevalue(1);
  EXPECT_EQ(mode.get_default(), 3);
  EXPECT_EQ(mode.get_min(), 1);
  EXPECT_EQ(mode.get_step(), 0);
  EXPECT_FALSE(mode.is_validvalue(2));
}

TEST(property, stepping_a_value_list_moves_through_it) {
  zyra_propcmd p = long_property(0, 0, 0);
  const int32_t values[] = {1, 2, 4, 8};
  p.set_valuelist(values);
  // From 5, which is not listed, one step goes to the neighbour on that side, 8 or 4, and zero
  // steps fail. From 4, two steps up would pass the end at 8 and fail. For failed rows only the
  // answer is checked, not the target.
  const struct {
    double from;
    int32_t n;
    bool ok;
    double to;
  } cases[] = {{4, 1, true, 8}, {4, 2, false, 4}, {4, -2, true, 1}, {4, 0, true, 4},
               {5, 1, true, 8}, {5, -1, true, 4}, {5, 0, false, 5}};
  for (const auto& c : cases) {
    double x = c.from;
    EXPECT_EQ(p.step_value(x, c.n), c.ok) << c.from << " by " << c.n;
    if (c.ok) {
      EXPECT_EQ(x, c.to) << c.from << " by " << c.n;
    }
  }
}

TEST(property, stepping_agrees_with_validity_on_where_the_grid_lies) {
  // Counted from the minimum the grid is 1, 3, 5, so 4 is off it and steps to 5. Counted from zero
  // it holds 4, which steps to 6. If stepping and validity used different anchors, a step could
  // land on an invalid value.
  const struct {
    bool fromZero;
    bool fourValid;
    double nextOfFour;
  } cases[] = {{false, false, 5}, {true, true, 6}};
  for (const auto& c : cases) {
    zyra_propcmd p = long_property(1, 9, 2);
    if (c.fromZero) p.change_attribute2(prop_attr2::grid_from_zero, {});
    EXPECT_EQ(p.is_validvalue(4), c.fourValid) << c.fromZero;
    double x = 4;
    ASSERT_TRUE(p.step_value(x, 1));
    EXPECT_EQ(x, c.nextOfFour) << c.fromZero;
  }
}

TEST(property, mode_texts_answer_valid_values_only) {
  zyra_propcmd p;
  p.describe("TRIGGER SOURCE", prop_group::trigger, prop_id::trigger_source, 310, flags<prop_attr>::from_word(1),
             prop_unit::none, propkind_valuetexts(static_cast<uint64_t>(prop_kind::trigger_source)));
  result answer;
  // The kind already supplies the texts, but no mode value has been added yet, so even a known
  // number gives no text.
  EXPECT_EQ(text_of(p, 3, &answer), "");
  EXPECT_EQ(answer.code(), ZYRAERR_INVALIDVALUE);
  for (int32_t v : {1, 2, 3}) p.add_modevalue(v);
  EXPECT_EQ(text_of(p, 3, &answer), "SOFTWARE");
  EXPECT_EQ(answer.code(), ZYRA_OK);
  text_of(p, 4, &answer);
  EXPECT_EQ(answer.code(), ZYRAERR_INVALIDVALUE);
  // "SOFTWARE" does not fit in four characters. The call still answers OK and writes an empty
  // string, not a shortened one; the x filling proves that the terminator was written.
  std::array<char, 4> small{'x', 'x', 'x', 'x'};
  EXPECT_EQ(p.get_valuetext(3, small).code(), ZYRA_OK);
  EXPECT_EQ(small[0], '\0');
  // Lookup by text ignores case but needs the whole name.
  EXPECT_EQ(p.value_from_text("software"), 3);
  EXPECT_EQ(p.value_from_text("SOFT"), std::nullopt);
  EXPECT_TRUE(p.get_attribute().has(prop_attr::has_texts));

  zyra_propcmd bare = long_property(0, 10, 1);
  EXPECT_EQ(bare.get_valuetext(1, small).code(), ZYRAERR_NOVALUETEXT);
  // With this table the number itself is the text: the fraction is cut off, 7.9 giving "7", and
  // reading back stops at the first character that is not a digit. It does not count as having
  // texts.
  bare.set_valuetexts(&numbers_only_texts);
  EXPECT_EQ(text_of(bare, 7.9), "7");
  EXPECT_EQ(bare.value_from_text("12"), 12);
  EXPECT_EQ(bare.value_from_text("12a"), 12);
  EXPECT_FALSE(bare.get_attribute().has(prop_attr::has_texts));
}

TEST(property, element_counts_keep_their_ratios) {
  zyra_propcmd p = long_property(0, 1000, 1, prop_attr::follows_ratios);
  p.set_value(10);
  p.set_elementcount(4);
  // Elements count from 1. With follows_ratios an element is the property's value times its ratio:
  // 10 * 0.55 = 5.5 becomes 6, and after set_value(20) it is 11.
  p.set_elementratio(0.55, 2);
  EXPECT_EQ(p.get_elementvalue(2), 6);  // 5.5, rounded up
  // Growing the count keeps the ratios already set and gives new elements a ratio of 1.
  p.set_elementcount(6);
  EXPECT_EQ(p.get_elementratio(2), 0.55);
  EXPECT_EQ(p.get_elementratio(5), 1);
  EXPECT_EQ(p.get_elementvalue(6), 10);
  p.set_value(20);
  EXPECT_EQ(p.get_elementvalue(2), 11);
  // Setting an element stores its ratio to the property's value: 50 / 20 = 2.5.
  p.set_value(50, 3);
  EXPECT_EQ(p.get_elementratio(3), 2.5);
  p.set_value(1, 7);  // beyond the elements: nothing
  EXPECT_EQ(p.get_value(), 20);
  // A count of 1 is treated as having no elements and reads back as 0.
  p.set_elementcount(1);
  EXPECT_EQ(p.get_elementcount(), 0);
  EXPECT_FALSE(p.has_elements());
}

TEST(property, changes_show_until_committed) {
  zyra_propcmd p = long_property(0, 10, 1);
  // Building the property already changed it, so a first commit sets the baseline.
  p.commit();
  EXPECT_FALSE(p.is_changed());
  p.set_value(3);
  EXPECT_TRUE(p.is_changed());
  p.commit();
  p.set_effective(false);
  EXPECT_TRUE(p.is_changed());
  p.commit();
  p.add_listvalue(5);
  EXPECT_TRUE(p.is_changed());
  p.commit();
  p.add_attribute(prop_attr::not_fixed);  // not watched
  EXPECT_FALSE(p.is_changed());
  // The comparison uses clamped values: 30 and 40 both count as 10, so the second store is no
  // change although get_value differs.
  p.set_value(30);  // clamped to 10 both times
  p.commit();
  p.set_value(40);
  EXPECT_FALSE(p.is_changed());
}

// A commit of an unchanged property leaves its committed copy as it is; after any change the
// commit takes the new state, so that going back to the old one shows as a change.
TEST(property, a_commit_takes_every_change_and_only_then) {
  struct change {
    const char* what;
    void (*make)(zyra_property&);
    void (*undo)(zyra_property&);
  };
  // Each undo must restore exactly the state set up in the loop, such as the default of 2. Only
  // then does the last check prove that the second commit replaced the old copy: with a stale one,
  // going back would look unchanged.
  const change changes[] = {
      {"value", [](zyra_property& p) { p.set_value(3); }, [](zyra_property& p) { p.set_value(0); }},
      {"range", [](zyra_property& p) { p.set_range(0, 20, 1); }, [](zyra_property& p) { p.set_range(0, 10, 1); }},
      {"default", [](zyra_property& p) { p.set_default(4); }, [](zyra_property& p) { p.set_default(2); }},
      {"element", [](zyra_property& p) { p.set_value(6, 2); }, [](zyra_property& p) { p.set_value(0, 2); }},
      {"value list", [](zyra_property& p) { p.add_listvalue(5); }, [](zyra_property& p) { p.clear_valuelist(); }},
  };
  for (const change& each : changes) {
    SCOPED_TRACE(each.what);
    zyra_propcmd p = long_property(0, 10, 1);
    // The elements must exist before the element row stores to number 2, since a store beyond the
    // count does nothing.
    p.set_elementcount(3);
    p.set_default(2);
    p.commit();
    p.commit();  // nothing changed in between
    EXPECT_FALSE(p.is_changed());
    each.make(p);
    EXPECT_TRUE(p.is_changed());
    p.commit();
    EXPECT_FALSE(p.is_changed());
    each.undo(p);
    EXPECT_TRUE(p.is_changed());
  }
}

TEST(property, copies_carry_the_attribute_block_but_not_the_lists) {
  zyra_propcmd source = long_property(0, 10, 2);
  source.add_listvalue(4);
  source.set_value(4);
  source.set_elementcount(3);
  source.set_aux_value(6);
  source.commit();
  // Copy construction takes the committed state along, so the copy counts as unchanged even though
  // its value list is empty.
  zyra_propcmd copy(source);
  EXPECT_EQ(copy.get_name(), "TEST GRID");
  EXPECT_EQ(copy.get_elementcount(), 3);
  EXPECT_EQ(copy.get_aux_value(), 6);
  EXPECT_TRUE(copy.get_valuelist().empty());
  EXPECT_FALSE(copy.is_changed());
  zyra_propcmd full;
  // With true as second argument the value list comes along too.
  full.copy_attributes(source, true);
  EXPECT_EQ(full.get_valuelist().size(), 1u);
  EXPECT_EQ(full.get_value(), 4);
  EXPECT_EQ(full.get_elementcount(), 3);
}

TEST(property, settings_apply_only_their_parts) {
  zyra_propcmd target = long_property(0, 10, 1);
  target.set_default(3);
  propertysettings settings;
  settings.set_range(2, 20, 2);
  // The answer tells whether anything changed, so applying the same settings again gives false.
  // Default and type survive because the settings hold only a range.
  EXPECT_TRUE(target.apply_settings(settings));
  EXPECT_FALSE(target.apply_settings(settings));
  EXPECT_EQ(target.get_max(), 20);
  EXPECT_EQ(target.get_default(), 3);
  EXPECT_EQ(target.get_type(), prop_type::integer);
  // Attributes given in the settings replace the access bits, so naming only readable withdraws
  // write access, while the type stays.
  settings.set_attribute(prop_attr::readable);
  EXPECT_TRUE(target.apply_settings(settings));
  EXPECT_FALSE(target.is_writable());
  EXPECT_EQ(target.get_type(), prop_type::integer);
}

TEST(property, the_attribute_record_marks_elements) {
  zyra_propcmd p = long_property(-5, 5, 1);
  p.set_arrayinfo(0x402320, 0x480000, 0x10);
  p.set_elementcount(2);
  zyra_propattr record{};
  ASSERT_EQ(p.get_attr(record).code(), ZYRA_OK);
  // multi_element was never set by hand; the record shows it because the property has elements.
  EXPECT_TRUE(record.attribute & static_cast<uint32_t>(prop_attr::multi_element));
  EXPECT_EQ(record.min, -5);
  EXPECT_EQ(record.elementCount, 2);
  EXPECT_EQ(record.countPropId, 0x402320);
  EXPECT_EQ(record.group, 0x400);
  p.strip_arrayname();
  p.get_attr(record).ignore();
  EXPECT_EQ(record.arrayBaseId, 0);
}

TEST(property, the_combined_view_merges_and_intersects_its_halves) {
  zyra_propcmd first = long_property(0, 100, 2);
  first.set_value(10);
  first.set_default(4);
  zyra_propcmd second = long_property(10, 50, 5);
  second.set_value(20);
  second.set_default(2);
  second.set_elementcount(3);
  second.set_value(30, 2);
  // The range shrinks to the overlap of 0 to 100 and 10 to 50, and the coarser step of 5 wins. The
  // value becomes 30, that of the second half's element 2, not its own 20.
  first.intersect_range(second);
  EXPECT_EQ(first.get_min(), 10);
  EXPECT_EQ(first.get_max(), 50);
  EXPECT_EQ(first.get_step(), 5);
  EXPECT_EQ(first.get_value(), 30);
  EXPECT_EQ(first.get_default(), 4);
  EXPECT_EQ(first.get_elementcount(), 3);
  EXPECT_EQ(first.get_elementvalue(2), 30);

  zyra_propcmd empty;
  empty.merge_from(second, true);
  EXPECT_EQ(empty.get_max(), 50) << "a property without a range becomes a copy";
  // A property that has a range keeps it and takes over values and elements. The merged 30 lies
  // above the maximum of 8, and get_value reports it unclamped.
  zyra_propcmd ranged = long_property(0, 8, 1);
  ranged.merge_from(second, true);
  EXPECT_EQ(ranged.get_max(), 8);
  EXPECT_EQ(ranged.get_value(), 30);
  EXPECT_TRUE(ranged.get_attribute().has(prop_attr::has_views));
  EXPECT_EQ(ranged.get_elementcount(), 3);
}

TEST(property, busy_access_is_withdrawn_and_given_back) {
  zyra_propcmd p = long_property(0, 10, 1);
  // A restore with nothing suspended comes first and must not upset the pair that follows.
  p.restore_busyaccess();
  p.suspend_busyaccess();
  EXPECT_FALSE(p.get_attribute().has(prop_attr::busy_access));
  p.restore_busyaccess();
  EXPECT_TRUE(p.get_attribute().has(prop_attr::busy_access));
  p.remove_attribute(prop_attr::writable);
  p.suspend_busyaccess();
  EXPECT_TRUE(p.get_attribute().has(prop_attr::busy_access)) << "only a writable property gives it up";
}

TEST(property, value_tables_step_through_their_reals) {
  zyra_propcmd clock = real_property(0, 1e7, 0);
  // Cloning turns a continuous range into three permitted reals: 1,250,000, 2,500,000 and
  // 5,000,000. 3,000,000 is inside the range but no longer valid.
  auto table = zyra_property_w_valuetable::clone_from(clock);
  EXPECT_EQ(table->get_valuetable().size(), 3u);
  EXPECT_TRUE(table->get_attribute().has(prop_attr::irregular));
  EXPECT_TRUE(table->is_validvalue(2'500'000));
  EXPECT_FALSE(table->is_validvalue(3'000'000));
  double x = 3'000'000;
  EXPECT_TRUE(table->step_value(x, 1));
  EXPECT_EQ(x, 5'000'000);
  // Starts from the 5,000,000 the previous step left in x, so two steps down reach the first
  // entry.
  EXPECT_TRUE(table->step_value(x, -2));
  EXPECT_EQ(x, 1'250'000);
  table->commit();
  table->set_valuetable({1'250'000});
  EXPECT_TRUE(table->is_changed());
}

}  // namespace
}  // namespace zyra
