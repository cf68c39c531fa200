/*
 * Checks both directions between camera commands and host properties. The update functions carry a
 * command's access, letters, list, range and default over to a property. The set functions go the
 * other way: they check the host's value against the command, send it through a recorder in place
 * of the camera, and store it once the send succeeds. The recorder also stores the accepted value
 * in the command, so the tests can compare command, property and sent text. Each test builds its
 * own objects, but the steps within a test build on one another.
 */
#include "vexa/driver/property_binding.h"

#include <gtest/gtest.h>

#include <vector>

#include "recorded_sends.h"
#include "vexa/commands/camera_state.h"

namespace zyra {
namespace {

// Off and on, with two letters for "on" as some cameras have.
constexpr cmdcharvalue k_onOff[] = {{'F', 1}, {'O', 2}, {'N', 2}, {'X', 3}, {0, 0}};

// The type is passed inside the attribute word. The property starts out readable and writable, so
// a test that later finds it not writable has seen the update take that access away.
zyra_propcmd property_of(prop_type type) {
  zyra_propcmd p;
  p.describe("TEST", prop_group::system, 0x00123410, 310, flags<prop_attr>::from_word(static_cast<uint32_t>(type)),
             prop_unit::none, nullptr);
  p.set_attribute(prop_attr::readable | prop_attr::writable);
  return p;
}

std::vector<int32_t> list_of(const zyra_property& p) { return {p.get_valuelist().begin(), p.get_valuelist().end()}; }

// Read or write access decides whether the other states count: volatile_value and always_send give
// nothing alone, but become is_volatile and write_always beside writable. The last row sets the
// three marks together, so it does not show which mark gives which attribute.
TEST(property_binding, attribute_follows_the_command_state) {
  struct row {
    flags<cmd_state> state;
    flags<prop_attr> attribute;
  };
  const row rows[] = {
      {.state = {}, .attribute = {}},
      {.state = cmd_state::volatile_value | cmd_state::always_send, .attribute = {}},  // unsupported: nothing
      {.state = cmd_state::readable, .attribute = prop_attr::readable},
      {.state = cmd_state::writable | cmd_state::volatile_value | cmd_state::always_send,
       .attribute = prop_attr::writable | prop_attr::is_volatile | prop_attr::write_always},
      {.state = cmd_state::readable | cmd_state::initial_mark_a | cmd_state::initial_mark_b | cmd_state::initial_mark_c,
       .attribute = prop_attr::readable | prop_attr::needs_device | prop_attr::ready_access | prop_attr::busy_access},
  };
  cmd_long cmd{"SHT", no_groups};
  for (const row& r : rows) {
    cmd.m_state = r.state;
    EXPECT_EQ(get_command_attribute(cmd).value(), r.attribute.value()) << r.state.value();
  }
}

TEST(property_binding, a_command_in_camera_memory_marks_whether_it_may_be_written) {
  cmd_long cmd{"BGP", no_groups};
  zyra_propcmd p = property_of(prop_type::integer);
  cmd.m_state = cmd_state::readable | cmd_state::writable | cmd_state::query_only;
  update_property_attribute(p, cmd);
  EXPECT_TRUE(p.get_attribute2().has(prop_attr2::driver_mark));
  EXPECT_TRUE(p.is_writable());
  // The same property is updated again without write access, so the update must also remove what
  // the first one set: both the driver mark and the write attribute go.
  cmd.m_state = cmd_state::readable | cmd_state::query_only;
  update_property_attribute(p, cmd);
  EXPECT_FALSE(p.get_attribute2().has(prop_attr2::driver_mark));
  EXPECT_FALSE(p.is_writable());
}

// The letters "XNOF" stand for 3, 2, 2 and 1. The list holds 2 once although two letters give it,
// and its order is not that of the letters. The default comes from the first letter allowed.
TEST(property_binding, letters_give_the_values_they_stand_for_once_each) {
  cmd_char cmd{"EMD", no_groups};
  cmd.allow_letters("XNOF");  // 'X' becomes the default
  zyra_propcmd p = property_of(prop_type::mode);
  update_property_from_char(p, cmd, k_onOff);
  EXPECT_EQ(list_of(p), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(p.get_default(), 3);

  cmd.clear_letters();
  cmd.allow_letters("QO");  // a default letter that no row has
  update_property_from_char(p, cmd, k_onOff);
  // The list is replaced, not extended: 1 and 3 are gone. 'Q' adds no value, and as the default
  // letter without a row it leaves the default at 0.
  EXPECT_EQ(list_of(p), (std::vector<int32_t>{2}));
  EXPECT_EQ(p.get_default(), 0);
}

TEST(property_binding, an_integer_command_gives_its_list_else_its_range) {
  cmd_long cmd{"SPX", no_groups};
  zyra_propcmd p = property_of(prop_type::integer);
  p.set_longrange(5, 9, 1);

  cmd.m_state = cmd_state::readable;
  cmd.set_default(7);
  update_property_from_long(p, cmd);  // neither list nor range: the range stays, the default follows
  EXPECT_EQ(p.get_min(), 5);
  EXPECT_EQ(p.get_max(), 9);
  EXPECT_EQ(p.get_default(), 7);

  cmd.set_range(0, 4095, 5, 100);
  update_property_from_long(p, cmd);
  EXPECT_EQ(p.get_min(), 0);
  EXPECT_EQ(p.get_max(), 4095);
  EXPECT_EQ(p.get_step(), 5);

  // The command still has its range of 0 to 4095, but a list takes precedence. The values arrive
  // in ascending order, whatever order they were set in.
  cmd.set_values({4, 1, 2});
  update_property_from_long(p, cmd);
  EXPECT_EQ(list_of(p), (std::vector<int32_t>{1, 2, 4}));

  // From a list to a range, as a gain moves from its letters to its codes: every code is valid.
  cmd_long codes{"CEG", no_groups};
  codes.m_state = cmd_state::readable;
  codes.set_range(0, 255, 1, 0);
  update_property_from_long(p, codes);
  EXPECT_TRUE(list_of(p).empty());
  // 255 is the top of the new range and was not in the old list of 1, 2 and 4, so this asks the
  // property itself whether that list still binds it.
  double code = 255;
  EXPECT_TRUE(p.step_value(code, 0));
  EXPECT_EQ(code, 255);

  zyra_propcmd real = property_of(prop_type::real);
  cmd_long counts{"HLN", no_groups};
  counts.set_range(10, 20, 2, 12);
  counts.m_state = cmd_state::writable;  // not readable: no default
  update_property_from_long(real, counts);
  EXPECT_EQ(real.get_max(), 20);
  EXPECT_FALSE(real.has_default());
}

TEST(property_binding, a_mapped_letter_is_checked_then_sent_only_when_it_changes) {
  recorded_sends sends;
  cmd_char cmd{"EMD", no_groups};
  zyra_propcmd p = property_of(prop_type::mode);

  // Access is checked first: a command without letters answers ZYRAERR_NOTWRITABLE. Allowing
  // letters is enough to get past that check; no state is set by hand here.
  EXPECT_EQ(set_char_command_from_property(sends, p, cmd, 2, k_onOff).code(), ZYRAERR_NOTWRITABLE);
  cmd.allow_letters("FO");
  cmd.store_value('F');
  // The two refusals differ: 7 has no row in the table, while 3 has the row of 'X', a letter this
  // command does not allow.
  EXPECT_EQ(set_char_command_from_property(sends, p, cmd, 7, k_onOff).code(), ZYRAERR_UNREACH);
  EXPECT_EQ(set_char_command_from_property(sends, p, cmd, 3, k_onOff).code(), ZYRAERR_INVALIDPARAM);
  EXPECT_TRUE(sends.m_sent.empty());

  // Nothing is sent for a letter already in force, yet the property still takes the value.
  EXPECT_EQ(set_char_command_from_property(sends, p, cmd, 1, k_onOff).code(), ZYRA_OK);  // already 'F'
  EXPECT_TRUE(sends.m_sent.empty());
  EXPECT_EQ(p.get_value(), 1);

  // A failed send must leave both sides as they were, 1 and 'F'. The recorder refuses just one
  // send, so the same call succeeds when it is repeated below.
  sends.m_refuseNext = ZYRAERR_CAMERAWRITEFAIL;
  EXPECT_EQ(set_char_command_from_property(sends, p, cmd, 2, k_onOff).code(), ZYRAERR_CAMERAWRITEFAIL);
  EXPECT_EQ(p.get_value(), 1);
  EXPECT_EQ(cmd.get_value(), 'F');

  EXPECT_EQ(set_char_command_from_property(sends, p, cmd, 2, k_onOff).code(), ZYRA_OK);
  EXPECT_EQ(sends.m_sent, (std::vector<std::string>{"EMD O"}));
  EXPECT_EQ(cmd.get_value(), 'O');
  EXPECT_EQ(p.get_value(), 2);
}

TEST(property_binding, a_deferred_property_sends_the_letter_that_waited_and_keeps_the_new_one_waiting) {
  recorded_sends sends;
  cmd_char cmd{"EMD", no_groups};
  cmd.allow_letters("FOX");
  cmd.store_value('F');
  cmd.set_pending('X');
  zyra_propcmd p = property_of(prop_type::mode);
  p.set_value(1);
  // This mark selects the deferred path. In the test above, without it, the new letter went out at
  // once; here the call sends the waiting 'X' and puts 'O' in its place as the pending letter.
  p.change_attribute2(prop_attr2::suspended, {});

  EXPECT_EQ(set_char_command_from_property(sends, p, cmd, 2, k_onOff).code(), ZYRA_OK);
  EXPECT_EQ(sends.m_sent, (std::vector<std::string>{"EMD X"}));
  EXPECT_EQ(cmd.get_value(), 'X');
  EXPECT_EQ(cmd.get_pending(), 'O');
  EXPECT_EQ(p.get_value(), 1);  // the property shows what the camera has
}

TEST(property_binding, numbers_are_checked_against_the_command_before_they_are_sent) {
  recorded_sends sends;
  zyra_propcmd p = property_of(prop_type::real);
  cmd_long counts{"SHT", no_groups};
  counts.m_state = cmd_state::readable | cmd_state::writable;
  counts.set_range(1, 10, 1, 1);
  // The command takes whole numbers, so the property ends at 2, not at the 2.5 asked for. The
  // refused 11, above the maximum of 10, leaves that 2 in place.
  EXPECT_EQ(set_long_command_from_property(sends, p, 0, counts, 2.5).code(), ZYRA_OK);
  EXPECT_EQ(p.get_value(), 2);
  EXPECT_EQ(set_long_command_from_property(sends, p, 0, counts, 11).code(), ZYRAERR_INVALIDPARAM);
  EXPECT_EQ(p.get_value(), 2);

  cmd_real temperature{"TMP", no_groups};
  temperature.m_state = cmd_state::readable | cmd_state::writable;
  temperature.set_range(-50, 20, 0);
  // A value within the tolerance is kept as given, not pulled back to 20, as the last check of
  // this test shows.
  EXPECT_EQ(set_real_command_from_property(sends, p, temperature, 20 + 1e-11).code(), ZYRA_OK);
  EXPECT_EQ(set_real_command_from_property(sends, p, temperature, 20 + 1e-9).code(), ZYRAERR_INVALIDPARAM);
  sends.m_refuseNext = ZYRAERR_CAMERAREADFAIL;
  EXPECT_EQ(set_real_command_from_property(sends, p, temperature, -10).code(), ZYRAERR_CAMERAREADFAIL);
  EXPECT_DOUBLE_EQ(p.get_value(), 20 + 1e-11);
}

// A value between two entries takes the upper one, so 2.1 gives index 2. Values outside the table
// stay within it: 0.5 gives the first index and 9.0 the last.
TEST(property_binding, a_table_value_goes_out_as_the_index_of_the_first_entry_not_below_it) {
  constexpr double gains[] = {1.0, 2.0, 4.0, 8.0};
  EXPECT_EQ(table_index_for(gains, 0.5), 0);
  EXPECT_EQ(table_index_for(gains, 2.0), 1);
  EXPECT_EQ(table_index_for(gains, 2.1), 2);
  EXPECT_EQ(table_index_for(gains, 9.0), 3);

  recorded_sends sends;
  cmd_long code{"CEG", no_groups};
  code.m_state = cmd_state::readable | cmd_state::writable;
  code.set_range(0, 3, 1, 0);
  zyra_propcmd p = property_of(prop_type::real);
  // The command gets the index and the property the table's entry: 3.0 goes out as index 2, and
  // the property then shows 4.0, the gain really chosen.
  EXPECT_EQ(set_index_command_from_table(sends, p, 0, code, 3.0, gains).code(), ZYRA_OK);
  EXPECT_EQ(code.get_value(), 2);
  EXPECT_EQ(p.get_value(), 4.0);
  // Without a table the value is cut to a whole index, so 1.9 gives 1 and not 2.
  EXPECT_EQ(set_index_command_from_table(sends, p, 0, code, 1.9, {}).code(), ZYRA_OK);  // no table: the index
  EXPECT_EQ(code.get_value(), 1);
  EXPECT_EQ(p.get_value(), 1);
}

TEST(property_binding, a_listed_text_is_checked_against_the_allowed_texts) {
  constexpr cmdtextvalue k_shading[] = {{"OFF", 1}, {"ON", 2}, {"AUTO", 3}, {{}, 0}};
  recorded_sends sends;
  cmd_textlist cmd{"SHA", no_groups, 8};
  cmd.m_state = cmd_state::readable | cmd_state::writable;
  cmd.add_texts({"OFF", "ON"});
  zyra_propcmd p = property_of(prop_type::mode);
  // "AUTO" has a row but is not among the command's texts, whereas 4 has no row at all; the two
  // cases give different errors.
  EXPECT_EQ(set_text_command_from_property(sends, p, cmd, 3, k_shading).code(), ZYRAERR_INVALIDPARAM);
  EXPECT_EQ(set_text_command_from_property(sends, p, cmd, 4, k_shading).code(), ZYRAERR_UNREACH);
  EXPECT_EQ(set_text_command_from_property(sends, p, cmd, 2, k_shading).code(), ZYRA_OK);
  EXPECT_EQ(cmd.get_value(), "ON");
  EXPECT_EQ(p.get_value(), 2);
  // The allowed text is checked before the access.
  cmd.m_state = cmd_state::readable;
  // This order is the reverse of the letter commands, where missing access is reported before the
  // value is looked at.
  EXPECT_EQ(set_text_command_value(sends, p, cmd, 5, "AUTO").code(), ZYRAERR_INVALIDPARAM);
  EXPECT_EQ(set_text_command_value(sends, p, cmd, 1, "OFF").code(), ZYRAERR_NOTWRITABLE);
}

}  // namespace
}  // namespace zyra
