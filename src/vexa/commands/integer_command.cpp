#include "vexa/commands/integer_command.h"

#include <algorithm>

#include "base/whole_number.h"

namespace zyra {

namespace {

constexpr int k_hex_digits = 4;

bool is_list_separator(char c) { return c == ' ' || c == '\t' || c == ','; }

}  // namespace

int32_t int_slot::adjust(int32_t value, bool step_rounding) const {
  int64_t v = value;
  if (step_rounding) {
    if (v < min) {
      v = min;
    } else if (v > max) {
      v = max;
    } else if (step > 1 && (v - min) % step != 0) {
      v = min + ((v - min) / step + 1) * int64_t{step};
    }
  }
  if (modulus > 0) {
    int64_t r = ((v % modulus) + modulus) % modulus;
    if (r < remainder) v += remainder - r;
    if (r > remainder) v += modulus + remainder - r;
  }
  return saturated_int(v);
}

bool int_slot::is_value_allowed(int32_t value) const {
  if (step != 0) {
    if (value == min || value == max) return true;
    return value > min && value < max && (int64_t{value} - min) % step == 0;
  }
  if (!values.empty()) {
    std::span<const int32_t> listed = values.values();
    return std::binary_search(listed.begin(), listed.end(), value);
  }
  return value == min;
}

cmd_long::cmd_long(std::string_view name, flags<prop_group> groups, std::string_view suffix)
    : cmd_long(name, groups, suffix, int_format::blank) {}

cmd_long::cmd_long(std::string_view name, flags<prop_group> groups, std::string_view suffix, int_format format)
    : command(name, suffix, command_kind::integer, groups), m_format(format) {}

std::string cmd_long::format_one(int32_t value) const {
  std::string text(name());
  switch (m_format) {
    case int_format::blank:
      text += ' ';
      append_int(text, value);
      break;
    case int_format::comma:
      text += ',';
      append_int(text, value);
      break;
    case int_format::hex4:
      text += " 0x";
      append_hex(text, static_cast<uint32_t>(value), k_hex_digits);
      break;
  }
  return text;
}

// The current value of the selected channel, for the channel variant.
std::string cmd_long::format_set() const {
  if (!m_state.has(cmd_state::value_list)) return format_one(get_value()) + m_suffix;
  std::span<const int32_t> listed = m_slot.values.values();
  if (listed.empty()) return format_one(-1) + m_suffix;
  std::string text = format_one(listed.front());
  for (int32_t value : listed.subspan(1)) {
    text += ',';
    append_int(text, value);
  }
  return text + m_suffix;
}

std::optional<std::string> cmd_long::format_setdefault() const { return format_setvalue(get_default()); }

std::string cmd_long::format_setvalue(int32_t value) const { return format_one(value) + m_suffix; }

result cmd_long::read_value(std::string_view reply, std::optional<int32_t>& value) {
  ZYRA_TRY(check_replyhead(reply));
  if (m_state.has(cmd_state::value_list)) {
    // The list follows the name directly; reading stops at the first character that starts no number.
    reply_cursor cursor = value_cursor(reply);
    m_slot.values.clear();
    while (std::optional<int32_t> number = cursor.read_int()) {
      m_slot.values.insert(*number);
      if (cursor.peek() == ',') cursor.advance(1);
    }
    return ZYRA_OK;
  }
  if (m_state.has(cmd_state::keep_value)) return ZYRA_OK;
  std::optional<reply_cursor> cursor = value_start(reply);
  std::optional<int32_t> number = cursor ? cursor->read_int() : std::nullopt;
  if (!number) return ZYRAERR_WRONGHANDSHAKE;
  value = *number;
  return ZYRA_OK;
}

result cmd_long::parse_value(std::string_view reply) {
  std::optional<int32_t> value;
  ZYRA_TRY(read_value(reply, value));
  if (value) m_slot.current = *value;
  return ZYRA_OK;
}

void cmd_long::become_fixed(int32_t value) {
  m_slot.current = m_slot.min = m_slot.max = m_slot.initial = value;
  m_slot.hasRange = true;
  m_slot.step = 0;
  m_state.set(cmd_state::readable).clear(cmd_state::writable);
}

namespace {

// "FBL 1-255" and "FBL 1,255" are a range, whatever a plain number reader makes of the "-".
std::optional<cmd_long::range> read_minmax(reply_cursor cursor) {
  std::optional<int32_t> min = cursor.read_int();
  cursor.skip_blanks();
  if (!min || (cursor.peek() != ',' && cursor.peek() != '-')) return std::nullopt;
  cursor.advance(1);
  std::optional<int32_t> max = cursor.read_int();
  if (!max) return std::nullopt;
  return cmd_long::range{*min, *max, 0};
}

}  // namespace

result cmd_long::parse_rangereply(reply_cursor& cursor) {
  ZYRA_TRY(command::parse_rangereply(cursor));
  bool four_numbers = m_dialect == range_dialect::percent_four;
  if (!four_numbers) {
    if (std::optional<range> minmax = read_minmax(cursor)) {
      set_minmax(minmax->min, minmax->max);
      return ZYRA_OK;
    }
  }
  int32_t numbers[4] = {};
  int count = 0;
  while (count < 4) {
    while (is_list_separator(cursor.peek())) cursor.advance(1);
    std::optional<int32_t> number = cursor.read_int();
    if (!number) break;
    numbers[count++] = *number;
  }
  if (count == 1) {
    become_fixed(numbers[0]);
    return ZYRA_OK;
  }
  if (four_numbers && count == 4) {
    set_range(numbers[0], numbers[1], numbers[2], numbers[3]);
    return ZYRA_OK;
  }
  return ZYRAERR_WRONGHANDSHAKE;
}

bool cmd_long::needs_send(int32_t value) const { return must_send() || value != get_adjustedvalue(); }

int32_t cmd_long::get_effectivevalue() const { return is_pending() ? m_slot.pending : m_slot.current; }

void cmd_long::set_pending(int32_t value) {
  m_slot.pending = value;
  m_state.set(cmd_state::pending);
}

int32_t cmd_long::get_adjustedvalue() const {
  return m_slot.adjust(get_effectivevalue(), m_state.has(cmd_state::step_rounding));
}

void cmd_long::store_value(int32_t value) {
  m_slot.current = value;
  m_state.clear(cmd_state::pending);
}

void cmd_long::set_default(int32_t value) {
  m_slot.initial = value;
  m_options.set(cmd_option::fixed_default);
}

void cmd_long::set_step(int32_t step) {
  m_slot.step = step;
  m_options.set(cmd_option::fixed_default);
}

void cmd_long::set_range(int32_t min, int32_t max, int32_t step, int32_t initial) {
  set_supported();
  if (min == max && step == 0) {
    m_slot.current = min;
    m_state.clear(cmd_state::writable);
  }
  m_slot.initial = initial;
  m_slot.hasRange = true;
  m_slot.min = min;
  m_slot.max = max;
  m_slot.step = step;
}

void cmd_long::set_minmax(int32_t min, int32_t max) { set_range(min, max, min < max ? 1 : 0, min); }

void cmd_long::set_values(std::initializer_list<int32_t> values) {
  if (values.size() == 0) return;
  std::vector<int32_t> listed;
  for (auto it = values.begin(); it != values.end(); ++it) {
    if (it != values.begin() && *it == 0) break;
    listed.push_back(*it);
  }
  add_values(listed);
}

void cmd_long::add_values(std::span<const int32_t> values) {
  if (values.empty()) return;
  set_supported();
  if (m_slot.values.empty()) m_slot.min = m_slot.max = values.front();
  m_slot.initial = values.front();
  m_slot.hasRange = true;
  for (int32_t value : values) {
    m_slot.values.insert(value);
    m_slot.min = std::min(m_slot.min, value);
    m_slot.max = std::max(m_slot.max, value);
  }
}

void cmd_long::clear_values() {
  m_slot.values.clear();
  m_slot.hasRange = false;
}

std::optional<cmd_long::range> cmd_long::get_range() const {
  if (!m_slot.hasRange) return std::nullopt;
  return range{m_slot.min, m_slot.max, m_slot.step};
}

bool cmd_long::range_equals(int32_t min, int32_t max, int32_t step) const {
  return m_slot.hasRange && m_slot.min == min && m_slot.max == max && m_slot.step == step;
}

void cmd_long::set_alignment(int32_t modulus, int32_t remainder) {
  m_slot.modulus = modulus;
  m_slot.remainder = remainder;
}

cmd_long_ch::cmd_long_ch(std::string_view name, flags<prop_group> groups, std::string_view suffix_base)
    : cmd_long(name, groups), m_channels(suffix_base) {}

result cmd_long_ch::parse_value(std::string_view reply) {
  std::optional<int32_t> value;
  ZYRA_TRY(read_value(reply, value));
  if (value) {
    m_channels.write_selected([v = *value](entry& e) { e.current = e.pending = v; });
    m_slot.current = *value;
  }
  return ZYRA_OK;
}

int32_t cmd_long_ch::get_effectivevalue() const {
  return is_pending() ? m_channels.current().pending : m_channels.current().current;
}

// A pending value on one channel keeps the mark until every channel is stored, so a later value
// that equals its channel's current one never hides another channel's change.
void cmd_long_ch::set_pending(int32_t value) {
  m_channels.current().pending = value;
  if (m_channels.any_through(m_channels.selected(), is_changed)) m_state.set(cmd_state::pending);
}

void cmd_long_ch::store_value(int32_t value) {
  m_channels.write_selected([value](entry& e) { e.current = e.pending = value; });
  m_slot.current = value;
  m_state.set(cmd_state::pending, m_channels.any_through(m_channels.count(), is_changed));
}

void cmd_long_ch::set_default(int32_t value) {
  m_channels.write_selected([value](entry& e) { e.initial = value; });
  m_options.set(cmd_option::fixed_default);
}

bool cmd_long_ch::defaults_agree() const {
  if (m_channels.count() == 0) return false;
  return m_channels.defaults_agree([](const entry& e) { return e.initial; });
}

cmd_hexlong::cmd_hexlong(std::string_view suffix) : cmd_long("SSW", no_groups, suffix, int_format::hex4) {}

result cmd_hexlong::parse_value(std::string_view reply) {
  ZYRA_TRY(check_replyhead(reply));
  std::optional<reply_cursor> cursor = value_start(reply);
  std::optional<int32_t> number = cursor ? cursor->read_hex() : std::nullopt;
  if (!number) return ZYRAERR_WRONGHANDSHAKE;
  m_slot.current = *number;
  return ZYRA_OK;
}

result cmd_hexlong::parse_rangereply(reply_cursor&) { return ZYRAERR_UNREACH; }

cmd_ADS::cmd_ADS() : cmd_long("ADS", prop_group::output_data | prop_group::image_format | prop_group::data_reduction) {}

std::string cmd_ADS::format_pair(int32_t value) const {
  std::string text(name());
  text += ' ';
  append_int(text, value);
  text += ',';
  append_int(text, m_secondToSend);
  return text + m_suffix;
}

std::string cmd_ADS::format_set() const {
  return m_twoValueMode ? format_pair(m_slot.current) : cmd_long::format_set();
}

std::string cmd_ADS::format_setvalue(int32_t value) const {
  return m_twoValueMode ? format_pair(value) : cmd_long::format_setvalue(value);
}

bool cmd_ADS::needs_send(int32_t value) const {
  if (m_twoValueMode && m_secondRead != m_secondToSend) return true;
  return cmd_long::needs_send(value);
}

result cmd_ADS::parse_value(std::string_view reply) {
  if (!m_twoValueMode) return cmd_long::parse_value(reply);
  ZYRA_TRY(check_replyhead(reply));
  // Both numbers follow the name directly: "ADS 12,0".
  reply_cursor cursor = value_cursor(reply);
  std::optional<int32_t> first = cursor.read_int();
  if (!first || cursor.peek() != ',') return ZYRAERR_WRONGHANDSHAKE;
  cursor.advance(1);
  std::optional<int32_t> second = cursor.read_int();
  if (!second) return ZYRAERR_WRONGHANDSHAKE;
  m_slot.current = *first;
  m_secondRead = *second;
  return ZYRA_OK;
}

}  // namespace zyra
