/*
 * Turns a command's text into a framed line, passes it to the link under a retry rule and lets the
 * command object judge each reply. Queries and setters meet in `exchange_with_retries`: a query
 * brings the command's parser as judge, a setter its reply check and a step that updates the
 * cached value after success. The raw text path goes round both retry and judge. The free
 * functions derive property attributes and value lists from a command's flags and limits.
 */
#include "linesensor/gen1/command_transport.h"

#include <array>

#include "viewcore/toolkit/command_retry.h"

namespace zyra {

namespace {

constexpr char k_lineEnd = '\r';

// Flags and attributes are separate enums, so each bit is translated by a pair here and not copied
// by its value.
struct access_bit {
  xcmd_flag command;
  prop_attr property;
};
constexpr std::array<access_bit, 7> k_accessBits{{
    {xcmd_flag::readable, prop_attr::readable},
    {xcmd_flag::writable, prop_attr::writable},
    {xcmd_flag::attr_volatile, prop_attr::is_volatile},
    {xcmd_flag::attr_needs_device, prop_attr::needs_device},
    {xcmd_flag::attr_ready_access, prop_attr::ready_access},
    {xcmd_flag::attr_busy_access, prop_attr::busy_access},
    {xcmd_flag::attr_write_always, prop_attr::write_always},
}};

}  // namespace

flags<prop_attr> command_access(const xcommand& command) {
  flags<prop_attr> word;
  // A command flag that has no row in the table is left out of the result; a command with none of
  // the flags gives an empty word.
  for (const access_bit& bit : k_accessBits)
    if (command.m_flags.has(bit.command)) word |= bit.property;
  return word;
}

void apply_command_access(zyra_property& property, const xcommand& command) {
  static_cast<void>(property.set_attribute(command_access(command)));
}

std::vector<int32_t> range_values(const int_limits& range) {
  std::vector<int32_t> values;
  if (range.step <= 0) return values;
  // The 64-bit counter can step past a maximum near the end of the 32-bit range without overflow.
  // Limits 1 to 10 with step 4 give 1, 5, 9: the maximum is listed only when a step lands on it.
  for (int64_t v = range.min; v <= range.max && values.size() < k_rangeValuesMax; v += range.step)
    values.push_back(static_cast<int32_t>(v));
  return values;
}

template <typename Judge>
bool line_transport::exchange_with_retries(result& status, const xcommand& command, std::string_view text,
                                           Judge judge) {
  // `status` is left alone here, so the starting value that the caller gave it is what remains
  // when no try is made.
  if (command.m_retryCount <= 0) return false;
  const std::string line = std::string(text) + m_suffix + k_lineEnd;
  const int32_t timeoutMs = m_set.get_command_timeout(command);
  std::string reply;
  // A busy line is tried again after a pause, a refused reply at once; the last try has no pause.
  const retry_rule rule{.attempts = command.m_retryCount,
                        .otherErrors = other_transport_error::ends_loop,
                        .pause = [this](int64_t ms) { m_link.sleep_ms(ms); },
                        .pauseAfterLastTry = false};
  status = command_retry(
      rule,
      [&] {
        // Each try starts from an empty reply, so no text of a failed try can be taken for the
        // answer to the next.
        reply.clear();
        const result sent = m_link.exchange(timeoutMs, line, reply);
        // Cut before the judge sees it: characters past the 127th are dropped without an error.
        if (reply.size() > k_textMax) reply.resize(k_textMax);
        return sent;
      },
      [&] {
        // The judge gets a view into the local `reply`, which the next try clears and the return
        // destroys; what a command keeps must be copied during this call.
        sync_lock held(m_commandMutex);
        return judge(std::string_view(reply));
      });
  return status.succeeded();
}

bool line_transport::query_command(result& status, xcommand& command) { return query_command(status, command, {}); }

// `take` runs inside the judge, so the command mutex is held while it works, and it is skipped for
// a reply the parser refuses.
bool line_transport::query_command(result& status, xcommand& command, const std::function<void()>& take) {
  const std::optional<std::string> text = command.format_query();
  if (!text.has_value()) return false;
  if (text->size() > k_textMax) {
    status = ZYRAERR_INVALIDPARAM;
    return false;
  }
  return exchange_with_retries(status, command, *text, [&](std::string_view reply) {
    const result parsed = command.parse_reply(reply);
    if (parsed.succeeded() && take) take();
    return parsed;
  });
}

bool line_transport::send_commandtext(result& status, xcommand& command, std::string_view text) {
  // The limit applies to the bare text: 127 characters pass, 128 are refused, and suffix and
  // carriage return are added later.
  if (text.size() > k_textMax) {
    status = ZYRAERR_INVALIDPARAM;
    return false;
  }
  return exchange_with_retries(status, command, text,
                               [&](std::string_view reply) { return command.check_setreply(reply); });
}

result line_transport::send_command(cmd_xnoparam& command) {
  result status = ZYRAERR_INVALIDPARAM;  // a command never tried was not sent
  send_commandtext(status, command, command.format_set());
  return status;
}

// No command object takes part, so a refusal by the camera counts as success here and the caller
// must read `reply` itself. A text that is too long leaves `reply` untouched.
result line_transport::send_rawtext(int32_t timeoutMs, std::string_view text, std::string& reply) {
  if (text.size() > k_textMax) return ZYRAERR_INVALIDPARAM;
  reply.clear();
  const result sent = m_link.exchange(timeoutMs, std::string(text) + m_suffix + k_lineEnd, reply);
  if (reply.size() > k_textMax) reply.resize(k_textMax);
  // A failure is handed on as it is; any other success code becomes plain ZYRA_OK.
  return sent.failed() ? sent : result{ZYRA_OK};
}

result line_transport::set_xlong1(cmd_xlong1& command, int32_t value) {
  if (!command.is_valid(value)) return ZYRAERR_INVALIDPARAM;
  return send_and_store(command, command.format_set(value), [&] { command.set_value(value); });
}

result line_transport::set_xlong2(cmd_xlong2& command, int32_t a, int32_t b) {
  if (!command.is_validpair(a, b)) return ZYRAERR_INVALIDPARAM;
  return send_and_store(command, command.format_set(a, b), [&] { command.set_values(a, b); });
}

result line_transport::set_xCM(cmd_xCM& command, int32_t mode, int32_t custom) {
  if (!command.is_valid(mode, custom)) return ZYRAERR_INVALIDPARAM;
  const std::string text = command.format_set(mode, custom);
  // Tested here because the general check in `send_commandtext` would let up to 127 characters
  // through.
  if (text.size() > k_methodTextMax) return ZYRAERR_INVALIDPARAM;
  return send_and_store(command, text, [&] { command.set_values(mode, custom); });
}

result line_transport::set_xGM(cmd_xGM& command, int32_t mode) {
  if (!command.is_valid(mode)) return ZYRAERR_INVALIDPARAM;
  return send_and_store(command, command.format_set(mode), [&] { command.set_value(mode); });
}

result line_transport::set_xTP(cmd_xTP& command, int32_t switch1, int32_t switch2, int32_t selector, int32_t value) {
  if (!command.is_valid(switch1, switch2, selector, value)) return ZYRAERR_INVALIDPARAM;
  return send_and_store(command, command.format_set(switch1, switch2, selector, value),
                        [&] { command.store(switch1, switch2, selector, value); });
}

result line_transport::signed_setter(cmd_xsignedreal& command, line_direction direction, double value) {
  if (!command.is_valid(value)) return ZYRAERR_INVALIDPARAM;
  const std::string text = command.format_set(direction, value);
  // A new line speed moves rate and exposure too: the view re-reads every group.
  if (command.what() == cmd_xsignedreal::quantity::line_speed) m_set.m_refreshAll = true;
  // The refresh request is raised before the exchange, so it stays set even if the camera refuses
  // the new speed.
  return send_and_store(command, text, [&] { command.set_value(direction, value); });
}

result line_transport::set_xSS(cmd_xsignedreal& command, line_direction direction, double value) {
  return signed_setter(command, direction, value);
}

result line_transport::set_xET(cmd_xsignedreal& command, line_direction direction, double value) {
  return signed_setter(command, direction, value);
}

result line_transport::set_xLS(cmd_xsignedreal& command, line_direction direction, double value) {
  return signed_setter(command, direction, value);
}

result line_transport::set_xrangearray(cmd_xrangearray& command, int32_t count, std::span<const line_region> regions) {
  if (!command.is_valid(count, regions)) return ZYRAERR_WRONGPROPERTYVALUE;
  if (!command.differs(count, regions)) return ZYRA_OK;
  return send_and_store(command, command.format_set(count, regions), [&] { command.set_regions(count, regions); });
}

}  // namespace zyra
