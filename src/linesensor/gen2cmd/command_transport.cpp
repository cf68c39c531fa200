#include "linesensor/gen2cmd/command_transport.h"

#include <algorithm>
#include <array>
#include <vector>

#include "viewcore/toolkit/command_retry.h"
#include "viewcore/toolkit/property_publishing.h"

namespace zyra {

namespace {

constexpr char k_line_end = '\r';

// The attribute bits of a command's status bits.
struct attribute_hint {
  cmd2_status status;
  prop_attr attribute;
};
constexpr attribute_hint k_hints[] = {
    {cmd2_status::volatile_value, prop_attr::is_volatile},
    {cmd2_status::needs_device, prop_attr::needs_device},
    {cmd2_status::ready_access, prop_attr::ready_access},
    {cmd2_status::busy_access, prop_attr::busy_access},
};

}  // namespace

command_transport::command_transport(line_channel& channel, xcmd2set& set, transport_hooks hooks,
                                     std::string_view suffix)
    : m_channel(channel), m_set(set), m_hooks(std::move(hooks)), m_suffix(suffix) {}

result command_transport::exchange(xcommand2& cmd, std::string_view text, std::span<char> reply) {
  std::string line;
  line.reserve(text.size() + m_suffix.size() + 1);
  line.append(text).append(m_suffix).push_back(k_line_end);
  return m_channel.exchange(m_set.reply_timeout_ms(cmd), line, reply);
}

result command_transport::tries(xcommand2& cmd, std::string_view text, std::span<char> reply,
                                const std::function<result()>& check, const std::function<bool()>& keepTrying) {
  // A camera that did not answer, or could not be written to, is asked again after a pause; any
  // other failure of the line ends the transaction.
  const retry_rule rule{.attempts = cmd.m_tries,
                        .otherErrors = other_transport_error::ends_loop,
                        .pause = m_hooks.pause,
                        .keepTrying = keepTrying,
                        .pauseAfterLastTry = false};
  return command_retry(
      rule,
      [&]() -> result {
        std::fill(reply.begin(), reply.end(), '\0');
        const result sent = exchange(cmd, text, reply);
        return sent.failed() ? sent : result(ZYRA_OK);
      },
      check);
}

bool command_transport::query_command(result& slot, xcommand2& cmd) {
  return query_command(slot, cmd, m_hooks.keepTrying);
}

bool command_transport::query_command(result& slot, xcommand2& cmd, const std::function<bool()>& keepTrying) {
  const std::string text = cmd.format_query();
  if (text.empty()) return false;
  if (cmd.m_minQueryIntervalMs != 0 && cmd.answers_from_cache(m_hooks.nowMs())) return true;
  std::array<char, k_text_chars + 1> reply{};
  slot = tries(
      cmd, text, reply, [&] { return cmd.parse_reply(reply.data()); }, keepTrying);
  if (slot.failed()) return false;
  cmd.mark_queried(m_hooks.nowMs());
  return true;
}

bool command_transport::read_command(result& slot, xcommand2& cmd) {
  if (!cmd.is_present()) return true;
  const bool through_source = cmd.m_status.has(cmd2_status::via_source);
  if (through_source && cmd.m_source == nullptr) return false;
  xcommand2& sent = through_source ? *cmd.m_source : cmd;
  const flags<cmd2_status> status = sent.m_status;
  std::string text;
  if (status.has(cmd2_status::writable) && !status.has(cmd2_status::volatile_value)) {
    if (const result formatted = sent.format_pendingset(text); formatted.failed()) {
      slot = formatted;
      return false;
    }
  } else if (status.has(cmd2_status::readable)) {
    text = sent.format_query();
  } else {
    return true;
  }
  if (text.size() > k_read_chars) text.resize(k_read_chars);
  std::array<char, k_read_chars + 1> reply{};
  slot = tries(
      sent, text, reply,
      [&] { return through_source ? cmd.parse_fromsource(sent, reply.data()) : cmd.parse_reply(reply.data()); },
      m_hooks.keepTrying);
  if (slot.failed()) return false;
  if (cmd.m_status.has_any(cmd2_status::writable | cmd2_status::volatile_value))
    m_hooks.raise({.values = cmd.m_changeGroups, .attributes = cmd.m_changeGroups2});
  return true;
}

bool command_transport::send_command_text(result& slot, xcommand2& cmd, std::string_view text) {
  std::array<char, k_text_chars + 1> reply{};
  slot = tries(
      cmd, text, reply, [&] { return cmd.check_setreply(reply.data()); }, m_hooks.keepTrying);
  if (slot.failed()) return false;
  if (cmd.m_status.has_any(cmd2_status::resend | cmd2_status::resend_once))
    cmd.m_status.clear(cmd2_status::resend_once);
  return true;
}

result command_transport::exec_command(cmd2_xnoparam& cmd) {
  result slot = ZYRA_OK;
  send_command_text(slot, cmd, cmd.format_exec());
  return slot;
}

result command_transport::read_status_commands() {
  xcmd2set& s = m_set;
  std::vector<xcommand2*> sequence{&s.m_cmdAH, &s.m_cmdAQ, &s.m_cmdQF, &s.m_cmdGI};
  if (s.m_cmdRO.m_status.has(cmd2_status::via_source)) {
    sequence.push_back(&s.m_cmdRO);
    sequence.push_back(&s.m_cmdUI);
  }
  for (xcommand2* cmd : {static_cast<xcommand2*>(&s.m_cmdWF), static_cast<xcommand2*>(&s.m_cmdMT),
                         static_cast<xcommand2*>(&s.m_cmdMT2), static_cast<xcommand2*>(&s.m_cmdTL)})
    sequence.push_back(cmd);
  result last = ZYRA_OK;
  for (xcommand2* cmd : sequence)
    if (!read_command(last, *cmd)) return last;
  return last;
}

result command_transport::send_text(std::string_view text, std::span<char> reply) {
  std::string line(text);
  line.append(m_suffix).push_back(k_line_end);
  const result answer = m_channel.exchange(k_text_command_timeout_ms, line, reply);
  return answer.failed() ? answer : result(ZYRA_OK);
}

void apply_command_attributes(zyra_property& property, const xcommand2& cmd) {
  const flags<cmd2_status> status = cmd.m_status;
  flags<prop_attr> word;
  if (status.has(cmd2_status::readable)) word |= prop_attr::readable;
  if (status.has(cmd2_status::writable)) word |= prop_attr::writable;
  for (const attribute_hint& hint : k_hints)
    if (status.has(hint.status)) word |= hint.attribute;
  if (status.has(cmd2_status::always_send)) word |= prop_attr::write_always;
  // The capture access the word asks for stands; `set_attribute` would add both.
  property.set_attribute(word);
  property.clear_accessflags();
  property.add_attribute(word & access_flags);
}

}  // namespace zyra
