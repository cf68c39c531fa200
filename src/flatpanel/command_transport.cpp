/*
 * Carries commands to the panel as text lines and takes the replies back into the command objects.
 * Sets and queries pass through retry loops that end in send_fps_command, where the mutex covers a
 * single exchange, so other threads can get in between two tries. A set changes the command's
 * stored value and raises change groups only after the camera has acknowledged it. The sweep at
 * open uses its own loop, whose result 0 means stop, while a command that merely ran out of tries
 * lets the sweep go on.
 */
#include "flatpanel/command_transport.h"

#include <array>
#include <utility>

#include "base/clock.h"
#include "platform/time.h"
#include "viewcore/toolkit/command_retry.h"

namespace zyra {

namespace {

constexpr char k_carriage_return = '\r';

std::string line_of(const std::string& text) { return text + k_carriage_return; }

uint32_t platform_clock() { return static_cast<uint32_t>(clock_ms(false)); }

void platform_pause(int64_t ms) { platform::sleep_ms(static_cast<uint32_t>(ms)); }

// A letter or integer set: the value becomes the current one and no longer waits.
template <class Command, class Value>
result set_single(fps_transport& transport, Command& command, Value value) {
  // Validation comes before the comparison with the current state, so a refused value is reported
  // even when nothing would have been sent.
  if (!command.is_allowed(value)) return ZYRAERR_INVALIDPARAM;
  if (!command.needs_send(value)) return 1;
  result status = ZYRA_OK;
  // On failure the stored value and the pending flag stay as they were, and the status of the last
  // try goes to the caller.
  if (transport.send_fps_setting(status, command, command.format_setvalue(value))) {
    command.set_current(value);
    command.m_flags.clear(fps_state::pending);
  }
  return status;
}

// The camera's order of the two commands of a frame axis.
enum class pair_order { offset_first, size_first };

}  // namespace

fps_transport::fps_transport(panel_link& link, fpscommandset& commands, change_groups& changes, clock_source clock,
                             pause_source pause)
    : m_link(link),
      m_commands(commands),
      m_changes(changes),
      m_clock(clock ? std::move(clock) : clock_source(platform_clock)),
      m_pause(pause ? std::move(pause) : pause_source(platform_pause)) {
  m_commandMutex.create();
}

// The text goes out as given, so callers append the carriage return themselves. Any result of the
// link that is no failure is folded into 1.
result fps_transport::send_fps_command(int32_t timeoutMs, const char* text, std::span<char> reply) {
  m_commandMutex.lock();
  const result got = m_link.exchange(timeoutMs, text, reply);
  m_commandMutex.unlock();
  return got.failed() ? got : result{1};
}

void fps_transport::pause_after_line_failure() { m_pause(retry_rule::k_transient_pause_ms); }

bool fps_transport::query_fps_command(result& status, fpscommand& command) {
  const std::string line = line_of(command.format_query());
  status = ZYRA_OK;
  const uint32_t now = m_clock();
  // A period of 0 turns the cache off, and a command never read has no time stamp. The unsigned
  // difference stays right when the 32-bit clock wraps: last read at 0xFFFFFFF0, now 0x10, gives
  // 32 ms.
  if (command.m_cachePeriod != 0 && command.m_lastRead &&
      now - *command.m_lastRead < static_cast<uint32_t>(command.m_cachePeriod)) {
    return true;
  }
  for (int32_t attempt = 0; attempt < command.m_retries; ++attempt) {
    // Cleared for each try, because the reply is read up to its first zero and must not show
    // remains of an earlier one.
    std::array<char, k_text_bytes> reply{};
    status = send_fps_command(timeout_of(command), line.c_str(), reply);
    if (status.failed()) {
      // A query tries again after any line failure and pauses only for a transient one; sets and
      // the sweep give up at once on other failures.
      if (is_transient_transport_error(status)) pause_after_line_failure();
      continue;
    }
    status = command.parse_value(reply.data());
    if (status.succeeded()) {
      // Stamped after the reply was parsed, so the cache period runs from the answer and not from
      // the request.
      command.m_lastRead = m_clock();
      return true;
    }
  }
  return false;
}

bool fps_transport::send_fps_setting(result& status, fpscommand& command, const std::string& text) {
  const std::string line = line_of(text);
  for (int32_t attempt = 0; attempt < command.m_retries; ++attempt) {
    std::array<char, k_text_bytes> reply{};
    status = send_fps_command(timeout_of(command), line.c_str(), reply);
    if (status.failed()) {
      if (!is_transient_transport_error(status)) return false;
      pause_after_line_failure();
      continue;
    }
    // A reply that the command rejects uses up a try too, but the next one follows without a
    // pause.
    status = command.check_setreply(reply.data());
    if (status.succeeded()) {
      // Only the forced mark is cleared here; pending stays for the caller, and set_single clears
      // it once the new value is stored.
      if (command.m_flags.has_any(fps_state::pending | fps_state::forced)) command.m_flags.clear(fps_state::forced);
      m_changes.raise(command.m_groups, command.m_attrGroups);
      return true;
    }
  }
  return false;
}

result fps_transport::set_fps_command(fcmd_char& command, char value) { return set_single(*this, command, value); }

result fps_transport::set_fps_command(fcmd_long& command, int32_t value) { return set_single(*this, command, value); }

result fps_transport::set_fps_command(fcmd_FDHV& command, const fps_window& window) {
  if (!command.is_allowed(window)) return ZYRAERR_INVALIDPARAM;
  if (!command.needs_send(window)) return 1;
  result status = ZYRA_OK;
  if (send_fps_setting(status, command, command.format_setvalue(window))) command.set_current(window);
  return status;
}

// Three outcomes: 1 when `take` accepted a reply, 0 when a non-transient line error ended the
// loop, otherwise the status of the last try.
result fps_transport::sync_exchange(result& status, fpscommand& command, const std::string& text,
                                    const std::function<result(std::string_view)>& take) {
  const std::string line = line_of(text);
  for (int32_t attempt = 0; attempt < command.m_retries; ++attempt) {
    std::array<char, k_text_bytes> reply{};
    status = send_fps_command(timeout_of(command), line.c_str(), reply);
    if (status.failed()) {
      if (!is_transient_transport_error(status)) return 0;
      pause_after_line_failure();
      continue;
    }
    status = take(reply.data());
    if (status.succeeded()) return 1;
  }
  return status;
}

result fps_transport::sync_fps_command(result& status, fpscommand& command) {
  status = ZYRA_OK;
  if (!command.is_supported()) return 1;
  if (const std::optional<std::string> range = command.format_rangequery()) {
    const result ranged = sync_exchange(status, command, *range, [&command](std::string_view reply) {
      std::string_view cursor = reply;
      return command.parse_rangereply(cursor);
    });
    // Only 0 ends the command here; a range query whose tries ran out with a failure still lets
    // the value be synchronised.
    if (ranged.code() == 0) return 0;
  }
  const flags<fps_state> state = command.m_flags;
  std::string text;
  // The first match decides: read_by_query wins over writable; a writable command without
  // always_send gets its default; one with always_send is only read, provided it is readable.
  if (state.has(fps_state::read_by_query)) {
    text = command.format_query();
  } else if ((state & (fps_state::writable | fps_state::always_send)) == fps_state::writable) {
    text = command.format_setdefault();
  } else if (state.has(fps_state::readable)) {
    text = command.format_query();
  } else {
    return 1;
  }
  if (command.m_retries <= 0) return 1;
  const result synced =
      sync_exchange(status, command, text, [&command](std::string_view reply) { return command.parse_value(reply); });
  // Also raised for an always_send command that was only read, since its value may now differ from
  // what the view held.
  if (synced.code() == 1 && state.has_any(fps_state::writable | fps_state::always_send)) {
    m_changes.raise(command.m_groups, command.m_groups);
  }
  return synced;
}

result fps_transport::sync_pair(result& status, fcmd_long& offset, fcmd_long& size) {
  auto sync_one = [this, &status](fpscommand& command) -> result {
    const result synced = sync_fps_command(status, command);
    // A command that used up its tries counts as done here; only a stopping error keeps its 0.
    return synced.code() == 0 ? result{0} : result{1};
  };
  pair_order order = pair_order::offset_first;
  if (offset.is_readable() && offset.get_default() != 0) {
    // The default width fits only while the offset is 0.
    offset.m_flags |= fps_state::forced;
    // With a default offset of 100, for example, the camera sees offset 0, then the default size,
    // then offset 100.
    ZYRA_TRY(set_fps_command(offset, 0));
    order = pair_order::size_first;
  }
  fpscommand& first = order == pair_order::offset_first ? static_cast<fpscommand&>(offset) : size;
  fpscommand& second = order == pair_order::offset_first ? static_cast<fpscommand&>(size) : offset;
  if (sync_one(first).code() == 0) return 0;
  if (sync_one(second).code() == 0) return 0;
  return 1;
}

result fps_transport::sync_fps_commands() {
  result status = ZYRA_OK;
  fpscommandset& c = m_commands;
  if (sync_fps_command(status, c.m_SMD).code() == 0) return status;
  for (const std::pair<fcmd_long*, fcmd_long*>& axis : {std::pair{&c.m_FHO, &c.m_FHW}, std::pair{&c.m_FVO, &c.m_FVW}}) {
    const result paired = sync_pair(status, *axis.first, *axis.second);
    // A failure can only come from the zeroing set in sync_pair; a plain 0 means that the reason
    // is in `status`.
    if (paired.failed()) return paired;
    if (paired.code() == 0) return status;
  }
  for (fpscommand* command : std::initializer_list<fpscommand*>{&c.m_FDH, &c.m_FDV, &c.m_SVO, &c.m_SVB, &c.m_SPX,
                                                                &c.m_CEG, &c.m_AMD, &c.m_ESC, &c.m_TMP}) {
    if (sync_fps_command(status, *command).code() == 0) return status;
  }
  return 1;
}

}  // namespace zyra
