/*
 * Moves values between a property and the camera command behind it. The update functions read the
 * command's letters, range, default and state bits and write them into the property. The set
 * functions check first, send through command_sends next and write the property last, so an early
 * return leaves its old value standing. Letters and texts are matched through row tables, which
 * both directions must be given in the same form.
 */
#include "vexa/driver/property_binding.h"

#include <cmath>
#include <vector>

#include "base/whole_number.h"

namespace zyra {
namespace {

// A real value may stand this far outside the command's range and still be sent: values read back
// from the camera carry a little rounding noise.
constexpr double k_realRangeSlack = 1e-10;

// How each bit of a command's state shows in the property's attribute word.
struct state_to_attribute {
  cmd_state state;
  prop_attr attribute;
};
constexpr state_to_attribute k_attributeOfState[] = {
    {.state = cmd_state::readable, .attribute = prop_attr::readable},
    {.state = cmd_state::writable, .attribute = prop_attr::writable},
    {.state = cmd_state::volatile_value, .attribute = prop_attr::is_volatile},
    {.state = cmd_state::initial_mark_a, .attribute = prop_attr::needs_device},
    {.state = cmd_state::initial_mark_b, .attribute = prop_attr::ready_access},
    {.state = cmd_state::initial_mark_c, .attribute = prop_attr::busy_access},
    {.state = cmd_state::always_send, .attribute = prop_attr::write_always},
};

int32_t whole_value(double value) { return truncated_int(value); }

// The match is exact: with rows for 1 and 2, a value of 1.5 finds nothing, and neither does NaN,
// which equals no number. The callers turn the null answer into ZYRAERR_UNREACH. A row with letter
// 0 ends the table even if more rows follow it.
const cmdcharvalue* row_of_value(std::span<const cmdcharvalue> table, double value) {
  for (const cmdcharvalue& row : table) {
    if (row.letter == 0) break;
    if (row.value == value) return &row;
  }
  return nullptr;
}

const cmdtextvalue* row_of_value(std::span<const cmdtextvalue> table, double value) {
  for (const cmdtextvalue& row : table) {
    // Only a view without data ends the table; a row holding an empty literal has a data pointer
    // and is still compared.
    if (row.text.data() == nullptr) break;
    if (row.value == value) return &row;
  }
  return nullptr;
}

// The host marks a property deferred while it changes several at once: the letter asked for now
// waits until the next set, which first sends the one that waited.
bool is_deferred(const zyra_property& property) { return property.get_attribute2().has(prop_attr2::suspended); }

}  // namespace

flags<prop_attr> get_command_attribute(const command& cmd) {
  flags<prop_attr> attribute;
  if (!cmd.is_supported()) return attribute;
  // State bits without a row, such as query_only, leave no trace in the word;
  // update_property_attribute looks at that one itself.
  for (const state_to_attribute& row : k_attributeOfState) {
    if (cmd.m_state.has(row.state)) attribute |= row.attribute;
  }
  return attribute;
}

void update_property_from_char(zyra_property& property, const cmd_char& cmd, std::span<const cmdcharvalue> table) {
  std::vector<int32_t> values;
  double initial = 0;
  for (const cmdcharvalue& row : table) {
    if (row.letter == 0) break;
    if (cmd.is_allowed(row.letter)) values.push_back(whole_value(row.value));
    // The default is taken even when the command does not allow its letter, so it may be missing
    // from the value list. If no row carries the default letter, the property's default becomes 0.
    if (row.letter == cmd.get_default()) initial = row.value;
  }
  property.set_valuelist(values);
  property.set_default(whole_value(initial));
}

void update_property_from_real(zyra_property& property, const cmd_real& cmd) {
  const cmd_real::range range = cmd.get_range();
  property.set_range(range.min, range.max, range.step);
  property.set_default(cmd.get_default());
}

void update_property_from_long(zyra_property& property, const cmd_long& cmd) {
  const std::span<const int32_t> list = cmd.get_valuelist();
  // A list wins over a range. With neither, the property keeps the valid values it had.
  if (!list.empty()) {
    property.set_valuelist(list);
  } else if (const std::optional<cmd_long::range> range = cmd.get_range()) {
    // A list from the command that served the property before (a gain shown by letters in slow
    // scan) would otherwise still decide its valid values.
    property.clear_valuelist();
    property.remove_attribute(prop_attr::irregular);
    if (property.get_type() == prop_type::real) {
      property.set_range(range->min, range->max, range->step);
    } else {
      property.set_longrange(range->min, range->max, range->step);
    }
  }
  // For a command that cannot be read, the property's earlier default stays.
  if (cmd.is_readable()) property.set_default(cmd.get_default());
}

void update_property_attribute(zyra_property& property, const command& cmd) {
  const flags<prop_attr> attribute = get_command_attribute(cmd);
  property.set_attribute(attribute);
  // The mark is changed only for a supported query_only command; for others it keeps whatever it
  // held before.
  if (attribute.none() || !cmd.m_state.has(cmd_state::query_only)) return;
  if (cmd.is_writable()) {
    property.change_attribute2(prop_attr2::driver_mark, {});
  } else {
    property.change_attribute2({}, prop_attr2::driver_mark);
  }
}

result set_char_command_from_property(command_sends& sends, zyra_property& property, cmd_char& cmd, double value,
                                      std::span<const cmdcharvalue> table) {
  if (!cmd.is_writable()) return ZYRAERR_NOTWRITABLE;
  const cmdcharvalue* row = row_of_value(table, value);
  if (row == nullptr) return ZYRAERR_UNREACH;
  if (!cmd.is_allowed(row->letter)) return ZYRAERR_INVALIDPARAM;
  // With 'A' pending and 'B' asked for, 'A' is sent, 'B' becomes the pending letter and the
  // property's value is not touched here. If sending 'A' fails, 'B' is not recorded. A deferred
  // property whose command has nothing pending takes the ordinary path below.
  if (is_deferred(property) && cmd.get_pending() != 0) {
    ZYRA_TRY(sends.set_command_char(cmd, cmd.get_pending(), false));
    cmd.set_pending(row->letter);
    return ZYRA_OK;
  }
  if (cmd.needs_send(row->letter)) {
    ZYRA_TRY(sends.execute_command(cmd, cmd.format_setvalue(row->letter)));
    // execute_command is handed only the finished text, so the accepted letter is stored here.
    // When needs_send answers false, the send is skipped but the property still takes the value.
    cmd.store_value(row->letter);
  }
  property.set_value(value);
  return ZYRA_OK;
}

// The caller supplies the letter and the property value as a pair, and nothing here checks that
// they belong together. A pending letter is not looked at either.
result set_char_command_value(command_sends& sends, zyra_property& property, cmd_char& cmd, double value,
                              int32_t letter) {
  if (!cmd.is_writable()) return ZYRAERR_NOTWRITABLE;
  if (!cmd.is_allowed(letter)) return ZYRAERR_INVALIDPARAM;
  ZYRA_TRY(sends.set_command_char(cmd, letter, false));
  property.set_value(value);
  return ZYRA_OK;
}

result set_text_command_from_property(command_sends& sends, zyra_property& property, cmd_textlist& cmd, double value,
                                      std::span<const cmdtextvalue> table, int32_t element) {
  if (!cmd.is_writable()) return ZYRAERR_NOTWRITABLE;
  const cmdtextvalue* row = row_of_value(table, value);
  if (row == nullptr) return ZYRAERR_UNREACH;
  if (!cmd.is_allowed(row->text)) return ZYRAERR_INVALIDPARAM;
  ZYRA_TRY(sends.set_command_text(cmd, row->text));
  property.set_value(whole_value(value), element);
  return ZYRA_OK;
}

result set_text_command_value(command_sends& sends, zyra_property& property, cmd_textlist& cmd, double value,
                              std::string_view text, int32_t element) {
  // This check comes before the access check, unlike in the other set functions: a text that is
  // not allowed answers ZYRAERR_INVALIDPARAM even when the command is not writable.
  if (!cmd.is_allowed(text)) return ZYRAERR_INVALIDPARAM;
  if (!cmd.is_writable()) return ZYRAERR_NOTWRITABLE;
  ZYRA_TRY(sends.set_command_text(cmd, text));
  property.set_value(whole_value(value), element);
  return ZYRA_OK;
}

result set_real_command_from_property(command_sends& sends, zyra_property& property, cmd_real& cmd, double value) {
  if (!cmd.is_writable()) return ZYRAERR_NOTWRITABLE;
  const cmd_real::range range = cmd.get_range();
  // Written as a negated "inside" test so that NaN, for which both comparisons are false, is
  // refused. With a maximum of 10, 10.00000000005 passes and is sent unrounded, while 10.001 is
  // refused.
  if (!(range.min - k_realRangeSlack <= value && value <= range.max + k_realRangeSlack)) return ZYRAERR_INVALIDPARAM;
  ZYRA_TRY(sends.set_command_real(cmd, value));
  property.set_value(value);
  return ZYRA_OK;
}

result set_long_command_from_property(command_sends& sends, zyra_property& property, int32_t element, cmd_long& cmd,
                                      double value) {
  if (!cmd.is_writable()) return ZYRAERR_NOTWRITABLE;
  // NaN has no whole number to convert to, so it must be refused before the conversion.
  if (std::isnan(value)) return ZYRAERR_INVALIDPARAM;
  const int32_t whole = whole_value(value);
  if (!cmd.is_value_allowed(whole)) return ZYRAERR_INVALIDPARAM;
  ZYRA_TRY(sends.set_command_value(cmd, whole));
  // The property shows the whole number that was sent, not the fraction the host may have asked
  // for.
  property.set_value(whole, element);
  return ZYRA_OK;
}

// Expects an ascending table. With {1, 2, 4}, a value of 3 gives index 2, a value of 9 also gives
// 2 as the last entry, and 0 gives 0. An empty table gives 0, which is then no valid position. NaN
// would stop at the first entry, so the caller has to sort it out beforehand.
int32_t table_index_for(std::span<const double> table, double value) {
  for (size_t i = 0; i < table.size(); ++i) {
    if (!(table[i] < value)) return static_cast<int32_t>(i);
  }
  return table.empty() ? 0 : static_cast<int32_t>(table.size() - 1);
}

result set_index_command_from_table(command_sends& sends, zyra_property& property, int32_t element, cmd_long& cmd,
                                    double value, std::span<const double> table) {
  if (!cmd.is_writable()) return ZYRAERR_NOTWRITABLE;
  if (std::isnan(value)) return ZYRAERR_INVALIDPARAM;
  const int32_t index = table.empty() ? whole_value(value) : table_index_for(table, value);
  if (!cmd.is_value_allowed(index)) return ZYRAERR_INVALIDPARAM;
  ZYRA_TRY(sends.set_command_value(cmd, index));
  // The property shows what the index stands for: with {1, 2, 4}, asking for 3 sends index 2 and
  // shows 4. The subscript is in range because table_index_for stays below the size of a table
  // that is not empty.
  property.set_value(table.empty() ? index : table[static_cast<size_t>(index)], element);
  return ZYRA_OK;
}

}  // namespace zyra
