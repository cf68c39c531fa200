#include "vexa/commands/command.h"

#include <charconv>
#include <cmath>

namespace zyra {

namespace {

// A command of the readout-speed group also belongs to the exposure and line-timing groups.
flags<prop_group> widen_groups(flags<prop_group> groups) {
  if (groups.has(prop_group::readout_speed)) groups |= prop_group::exposure | prop_group::timing;
  return groups;
}

flags<cmd_state> initial_state(flags<prop_group> groups) {
  constexpr flags<prop_group> short_mark = prop_group::sensor_mode | prop_group::subarray | prop_group::readout_speed;
  if (groups.has_any(short_mark)) return cmd_state::initial_mark_a;
  return cmd_state::initial_mark_b | cmd_state::initial_mark_c;
}

constexpr size_t k_three_letters = 3;

}  // namespace

command::command(std::string_view name, std::string_view suffix, command_kind kind, flags<prop_group> groups)
    : m_suffix(suffix), m_name(name), m_kind(kind) {
  flags<prop_group> widened = widen_groups(groups);
  m_state = initial_state(widened);
  m_changeMask = widened;
  m_changeMask2 = widened;
}

std::string command::format_query() const {
  std::string text(1, '?');
  text += m_name;
  text += m_suffix;
  return text;
}

std::optional<std::string> command::format_rangequery() const {
  std::string text;
  switch (m_dialect) {
    case range_dialect::percent:
    case range_dialect::percent_four:
      text += '%';
      text += m_name;
      break;
    case range_dialect::question:
      text += m_name;
      text += " ?";
      break;
    case range_dialect::none:
      return std::nullopt;
  }
  text += m_suffix;
  return text;
}

result command::check_setreply(std::string_view reply) const {
  if (!starts_with_nocase(reply, m_name)) return ZYRAERR_WRONGHANDSHAKE;
  reply_cursor after(reply, m_name.size());
  char next = after.peek();
  if (m_name.size() > k_three_letters) return next == ',' ? result(ZYRA_OK) : result(ZYRAERR_WRONGHANDSHAKE);
  bool accepted = false;
  switch (m_kind) {
    case command_kind::no_param:
      accepted = after.at_end();
      break;
    case command_kind::flag_map:
      accepted = after.at_end() || next == ' ';
      break;
    default:
      accepted = !after.at_end() && next == ' ';
      break;
  }
  return accepted ? result(ZYRA_OK) : result(ZYRAERR_WRONGHANDSHAKE);
}

int32_t command::set_replywait(int32_t ms) {
  int32_t old = m_replyWaitMs;
  m_replyWaitMs = ms;
  return old;
}

bool command::is_queryecho(std::string_view text) const {
  reply_cursor cursor(text);
  if (cursor.peek() != '?') return false;
  cursor.advance(1);
  if (!cursor.skip_text(m_name)) return false;
  return m_suffix.empty() || cursor.skip_text(m_suffix);
}

std::string_view command::strip_echo(std::string_view reply) const {
  if (m_options.has(cmd_option::echo_mark) && !reply.empty() && reply[0] == '?') reply.remove_prefix(1);
  return reply;
}

result command::check_replyhead(std::string_view reply) const {
  reply = strip_echo(reply);
  if (!m_suffix.empty()) {
    bool ends_with_suffix =
        reply.size() >= m_suffix.size() && equals_nocase(reply.substr(reply.size() - m_suffix.size()), m_suffix);
    bool suffix_after_name = reply.size() >= m_name.size() && starts_with_nocase(reply.substr(m_name.size()), m_suffix);
    if (!ends_with_suffix && !suffix_after_name) return ZYRAERR_WRONGHANDSHAKE;
  }
  if (!starts_with_nocase(reply, m_name)) return ZYRAERR_WRONGHANDSHAKE;
  return ZYRA_OK;
}

reply_cursor command::value_cursor(std::string_view reply) const {
  std::string_view text = strip_echo(reply);
  return reply_cursor(text, m_name.size());
}

std::optional<reply_cursor> command::value_start(std::string_view reply) const {
  reply_cursor cursor = value_cursor(reply);
  if (cursor.peek() != ' ') cursor.advance(m_suffix.size());
  if (!cursor.skip_one()) return std::nullopt;
  return cursor;
}

result command::parse_rangereply(reply_cursor& cursor) {
  auto skip_head = [this, &cursor](std::string_view before, std::string_view after) {
    reply_cursor probe = cursor;
    if (!probe.skip_text(before) || !probe.skip_text(m_name) || !probe.skip_text(after)) return false;
    cursor = probe;
    return true;
  };
  switch (m_dialect) {
    case range_dialect::percent:
    case range_dialect::percent_four:
      if (skip_head("%", " ") || skip_head("", " ")) return ZYRA_OK;
      return ZYRAERR_WRONGHANDSHAKE;
    case range_dialect::question:
      return skip_head("", " ? ") ? result(ZYRA_OK) : result(ZYRAERR_WRONGHANDSHAKE);
    case range_dialect::none:
      break;
  }
  return ZYRAERR_UNREACH;
}

bool command::must_send() const {
  if (is_writable() && !is_readable()) return true;
  return m_state.has_any(cmd_state::volatile_value | cmd_state::pending | cmd_state::dirty | cmd_state::always_send);
}

void append_hex(std::string& text, uint32_t value, int min_digits) {
  char digits[16];
  auto [end, error] = std::to_chars(digits, digits + sizeof digits, value, 16);
  for (int pad = min_digits - static_cast<int>(end - digits); pad > 0; --pad) text += '0';
  text.append(digits, end);
}

void append_fixed6(std::string& text, double value) {
  if (!std::isfinite(value)) value = 0;  // the camera reads no "inf"; nothing sensible goes out instead
  char digits[400];
  auto [end, error] = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 6);
  text.append(digits, end);
}

}  // namespace zyra
