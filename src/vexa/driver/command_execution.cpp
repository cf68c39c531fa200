/*
 * Turns a value for one of the camera's commands into a serial exchange and keeps the command
 * object in step with what the camera accepted. A setter checks the value, skips it when the
 * command needs no send, formats the text and passes it through the retry loop to the channel;
 * change masks are raised after acceptance, or when a value is kept as pending. Synchronisation
 * reads the range first and then sets a default or asks for the value, channel by channel where a
 * command has several. The parameter-block items wrap these steps with request and done bits, so a
 * caller can tell which fields were handled.
 */
#include "vexa/driver/command_execution.h"

#include <algorithm>

#include "viewcore/change_groups.h"
#include "viewcore/toolkit/command_retry.h"

namespace zyra {
namespace {

// A real may lie this far outside its range and still be sent.
constexpr double k_real_range_tolerance = 1e-10;
// Status letters of an on-camera calibration: finished, or off.
constexpr int32_t k_calibration_finished = 'F';
constexpr int32_t k_calibration_off = 'O';
constexpr int32_t k_calibration_poll_ms = 100;
// "WBL L" levels that the white-balance probe sets, and the parts of the last one.
constexpr int32_t k_wbl_probe_level = 8;
// The last probe level is this base plus the parts that apply: 4 with neither, 5 with the matrix,
// 6 with the high light, 7 with both.
constexpr int32_t k_wbl_base_level = 4;
constexpr int32_t k_wbl_matrix_on = 1;
constexpr int32_t k_wbl_light_high = 2;

// Called after the camera has accepted a set, so a failed send leaves both marks standing.
void clear_due_marks(command& cmd) {
  cmd.m_state.clear(cmd_state::pending);
  cmd.m_state.clear(cmd_state::dirty);
}

// The channel classes, each with its own select.
bool select_channel_of(command& cmd, int32_t channel) {
  // False also stands for a command of no channel class. sync_one_channel turns it into
  // ZYRAERR_UNREACH; the other callers go on without looking at it.
  if (auto* longs = dynamic_cast<cmd_long_ch*>(&cmd)) return longs->select_channel(channel);
  if (auto* letters = dynamic_cast<cmd_char_ch*>(&cmd)) return letters->select_channel(channel);
  if (auto* reals = dynamic_cast<cmd_real_ch*>(&cmd)) return reals->select_channel(channel);
  if (auto* texts = dynamic_cast<cmd_textlist_ch*>(&cmd)) return texts->select_channel(channel);
  return false;
}

// The selected channel's value, as a comparable text; none for a class without one.
std::optional<std::string> channel_value_of(command& cmd) {
  if (auto* longs = dynamic_cast<cmd_long_ch*>(&cmd)) return std::to_string(longs->get_value());
  if (auto* letters = dynamic_cast<cmd_char_ch*>(&cmd)) return std::string(1, static_cast<char>(letters->get_value()));
  if (auto* reals = dynamic_cast<cmd_real_ch*>(&cmd)) {
    std::string text;
    // Reals are compared by their formatted text, so two values that differ below the printed
    // digits count as equal.
    append_fixed6(text, reals->get_value());
    return text;
  }
  if (auto* texts = dynamic_cast<cmd_textlist_ch*>(&cmd)) return texts->get_entryvalue();
  return std::nullopt;
}

// Writes the value of channel `from` to every channel through channel 0.
void spread_channel_value(command& cmd, int32_t from) {
  // The value must be read before channel 0 is selected, because get_value answers for the
  // selected channel. Nothing is sent here: the caller holds the command lock, and channel 0 stays
  // selected for the synchronisation that follows.
  select_channel_of(cmd, from);
  if (auto* longs = dynamic_cast<cmd_long_ch*>(&cmd)) {
    const int32_t value = longs->get_value();
    longs->select_channel(0);
    longs->store_value(value);
  } else if (auto* letters = dynamic_cast<cmd_char_ch*>(&cmd)) {
    const int32_t value = letters->get_value();
    letters->select_channel(0);
    letters->store_value(value);
  } else if (auto* reals = dynamic_cast<cmd_real_ch*>(&cmd)) {
    const double value = reals->get_value();
    reals->select_channel(0);
    reals->store_value(value);
  } else if (auto* texts = dynamic_cast<cmd_textlist_ch*>(&cmd)) {
    const std::string value = texts->get_entryvalue();
    texts->select_channel(0);
    texts->store_value(value);
  }
}

}  // namespace

// The channel cannot be copied and is held by reference, so it must outlive this object.
command_execution::command_execution(command_channel& channel, vexa_camstate& camera, change_groups& changes)
    : m_channel(channel), m_camera(camera), m_changes(changes) {}

// Raised after an accepted exchange or a newly kept pending value, so a refused command announces
// no change.
void command_execution::merge_masks(const command& cmd) { m_changes.raise(cmd.m_changeMask, cmd.m_changeMask2); }

// The common path of the setters. `text` is formatted once and repeated unchanged on each attempt.
// Marks and masks are touched only after the retry loop has succeeded, and a success is reduced to
// plain ZYRA_OK. `note_busy` and `clear_dirty` are both true through execute_command and both
// false for the text and real items of a parameter block.
result command_execution::send_checked(command& cmd, std::string_view text, bool note_busy, bool clear_dirty) {
  const retry_rule rule{.attempts = cmd.m_retryCount,
                        .otherErrors = other_transport_error::ends_loop,
                        .pause = [this](int64_t ms) { m_channel.sleep_ms(ms); }};
  const bool acquisition = cmd.m_state.has(cmd_state::acquisition);
  std::string reply;
  bool cut = false;
  const auto exchange = [&]() -> result {
    const result sent = m_channel.sendcommand(m_camera.get_reply_timeout(cmd), acquisition, text, reply);
    // This does not look at `sent`: the busy time is noted after each attempt, a failed one
    // included.
    if (note_busy && cmd.get_busytime() > 0) m_camera.update_busy_until(cmd);
    // An overflowing reply was dropped in the channel: it counts as a refused one.
    cut = sent.code() == ZYRAERR_WRONGHANDSHAKE;
    // Under this rule another transport error ends the loop at once. Passing the overflow on as
    // ZYRA_OK lets the loop reach `check`, which refuses it there, so that it is handled like a
    // reply the camera refused.
    return cut ? result{ZYRA_OK} : sent;
  };
  const auto check = [&]() -> result { return cut ? result{ZYRAERR_WRONGHANDSHAKE} : cmd.check_setreply(reply); };
  const result answer = command_retry(rule, exchange, check);
  if (answer.failed()) return answer;
  if (clear_dirty) clear_due_marks(cmd);
  merge_masks(cmd);
  return ZYRA_OK;
}

// The ordinary set: the busy time is noted, and the pending and dirty marks go once the camera has
// accepted the text.
result command_execution::execute_command(command& cmd, std::string_view text) {
  return send_checked(cmd, text, true, true);
}

// The pattern of most setters here: refuse a bad value, return ZYRA_OK when no send is needed,
// send, and store last. A failed send thus leaves the kept value as it was. `force` skips the
// comparison only; a letter that is not allowed is refused even then.
result command_execution::set_command_char(cmd_char& cmd, int32_t letter, bool force) {
  if (!cmd.is_allowed(letter)) return ZYRAERR_INVALIDPARAM;
  if (!force && !cmd.needs_send(letter)) return ZYRA_OK;
  ZYRA_TRY(execute_command(cmd, cmd.format_setvalue(letter)));
  cmd.store_value(letter);
  return ZYRA_OK;
}

result command_execution::set_command_value(cmd_long& cmd, int32_t value) {
  if (!cmd.is_value_allowed(value)) return ZYRAERR_INVALIDPARAM;
  if (!cmd.needs_send(value)) return ZYRA_OK;
  ZYRA_TRY(execute_command(cmd, cmd.format_setvalue(value)));
  cmd.store_value(value);
  return ZYRA_OK;
}

result command_execution::set_command_real(cmd_real& cmd, double value) {
  const cmd_real::range range = cmd.get_range();
  // Written as a negated "inside" test so that NaN, which fails both comparisons, is refused too.
  // With a maximum of 10, a value of 10.00000000005 still passes and 10.001 does not.
  if (!(value >= range.min - k_real_range_tolerance && value <= range.max + k_real_range_tolerance))
    return ZYRAERR_INVALIDPARAM;
  if (!cmd.needs_send(value)) return ZYRA_OK;
  const double previous = cmd.get_value();
  // Stored ahead of the send, unlike in the other setters, so the old value has to be put back on
  // failure. Until the answer is in, retries and pauses included, the command object shows the new
  // value.
  cmd.store_value(value);
  const result sent = execute_command(cmd, cmd.format_setvalue(value));
  if (sent.failed()) cmd.store_value(previous);
  return sent.failed() ? sent : result{ZYRA_OK};
}

result command_execution::set_command_text(cmd_textlist& cmd, std::string_view text) {
  if (!cmd.is_allowed(text)) return ZYRAERR_INVALIDPARAM;
  if (!cmd.needs_send(text)) return ZYRA_OK;
  ZYRA_TRY(execute_command(cmd, cmd.format_setvalue(text)));
  cmd.store_value(text);
  return ZYRA_OK;
}

// Each half is checked against its own index, and one text carries both, so the camera never holds
// a new first value with an old second one on account of this call.
result command_execution::set_command_pair(cmd_long2& cmd, int32_t first, int32_t second) {
  if (!cmd.is_value_allowed(0, first) || !cmd.is_value_allowed(1, second)) return ZYRAERR_INVALIDPARAM;
  if (!cmd.needs_send(first, second)) return ZYRA_OK;
  ZYRA_TRY(execute_command(cmd, cmd.format_setvalue(first, second)));
  cmd.m_state.clear(cmd_state::pending);
  cmd.store_values(first, second);
  return ZYRA_OK;
}

// The three values are checked before anything goes out; one that is not allowed refuses the whole
// set.
result command_execution::set_command_triple(cmd_rgblong& cmd, const cmd_rgblong::values& values) {
  for (int32_t value : values) {
    if (!cmd.is_value_allowed(value)) return ZYRAERR_INVALIDPARAM;
  }
  if (!cmd.needs_send(values)) return ZYRA_OK;
  ZYRA_TRY(execute_command(cmd, cmd.format_setvalue(values)));
  cmd.store_values(values);
  return ZYRA_OK;
}

result command_execution::set_command_quad(cmd_long4& cmd, const cmd_long4::values& values) {
  if (!cmd.is_valid(values)) return ZYRAERR_INVALIDPARAM;
  if (!cmd.needs_send(values)) return ZYRA_OK;
  ZYRA_TRY(execute_command(cmd, cmd.format_setvalue(values)));
  cmd.store_values(values);
  return ZYRA_OK;
}

result command_execution::set_command_rect(cmd_SDHV& cmd, const cmd_SDHV::values& values) {
  if (!cmd.is_valid(values)) return ZYRAERR_INVALIDPARAM;
  if (!cmd.needs_send(values)) return ZYRA_OK;
  ZYRA_TRY(execute_command(cmd, cmd.format_setvalue(values)));
  cmd.store_values(values);
  return ZYRA_OK;
}

// Tests writability itself, as set_param_region5 leaves that to this method. The area is expected
// to have been kept by store_region5_pending first; without a pending area the call returns
// ZYRA_OK and sends nothing.
result command_execution::set_command_region5(cmd_SAR& cmd, const sar_area& area) {
  if (!cmd.is_writable()) return ZYRAERR_NOTWRITABLE;
  if (!cmd.is_valid(area)) return ZYRAERR_INVALIDPARAM;
  // Only a pending area goes out; one that equals the area in force just stops being pending.
  if (!cmd.is_pending() || !cmd.confirm_pending(area)) return ZYRA_OK;
  ZYRA_TRY(execute_command(cmd, cmd.format_setvalue(area)));
  cmd.store_values(area);
  cmd.m_state.clear(cmd_state::pending);
  return ZYRA_OK;
}

// ZYRA_OK does not prove that bytes went out: a count the command does not take is passed over
// silently, while bytes that give no text are refused.
result command_execution::set_command_hexbytes(cmd_DMX& cmd, std::span<const uint8_t> bytes) {
  if (!cmd_DMX::is_valid_count(bytes.size())) return ZYRA_OK;
  const std::string text = cmd.format_hexbytes(bytes);
  if (text.empty()) return ZYRAERR_INVALIDPARAM;
  ZYRA_TRY(execute_command(cmd, text));
  cmd.keep_sent(bytes);
  return ZYRA_OK;
}

result command_execution::set_command_pairlist(cmd_LTD& cmd, int32_t entry, std::span<const ltd_point> points) {
  if (!cmd.is_valid(entry, points)) return ZYRAERR_INVALIDPARAM;
  if (!cmd.needs_send(entry, points)) return ZYRA_OK;
  ZYRA_TRY(execute_command(cmd, cmd.format_pairs(entry, points)));
  cmd.set_table(entry, points);
  return ZYRA_OK;
}

result command_execution::send_command_noparam(cmd_noparam& cmd) { return execute_command(cmd, cmd.format_plain()); }

// format_part answers the total number of parts, or 0 when there is nothing to send, which leaves
// the result at ZYRA_OK. With three parts the loop sends 0, 1 and 2 and stops as 2 + 1 reaches 3.
// The first failure ends it, and the parts before it have already been accepted, with their marks
// cleared and masks raised.
result command_execution::send_multipart(cmd_MBS& cmd) {
  result last = ZYRA_OK;
  std::string text;
  for (int32_t part = 0;; ++part) {
    const int32_t parts = cmd.format_part(part, text);
    if (parts == 0) break;
    last = execute_command(cmd, text);
    if (last.failed() || part + 1 >= parts) break;
  }
  return last;
}

// Keeps the value without a range check and without sending it. The masks are raised now, because
// the pending value already changes what the command shows.
void command_execution::store_command_value(cmd_long& cmd, int32_t value) {
  cmd.set_pending(value);
  merge_masks(cmd);
}

void command_execution::store_command_char(cmd_char& cmd, int32_t letter) {
  // A command the model never switched on is never sent: a letter kept for it would stay pending,
  // and every capture preparation after it would refuse the letter.
  if (!cmd.is_supported()) return;
  cmd.set_pending(letter);
  merge_masks(cmd);
}

void command_execution::store_region5_pending(cmd_SAR& cmd, const sar_area& area) {
  cmd.set_pending(area);
  // The area becomes pending in either case; it is marked dirty only when it differs from the one
  // in force. set_command_region5 later settles an equal one without a send.
  if (!(area == cmd.current())) cmd.m_state.set(cmd_state::dirty);
  merge_masks(cmd);
}

// Asks the camera for the current value, or leaves the kept one when the last answer is recent
// enough. Unlike in a set, other transport errors cost an attempt here instead of ending the loop;
// asking twice changes nothing in the camera.
result command_execution::query_command(command& cmd) {
  const std::string text = cmd.format_query();
  if (text.empty()) return ZYRAERR_INVALIDPARAM;
  const int64_t asked = m_channel.now_ms();
  // With an interval of 50 and an answer at 1000, a query at 1030 returns ZYRA_OK without traffic
  // and one at 1060 asks again. An interval of 0 switches this off, and callers that need a fresh
  // value set m_lastAnswerMs to 0 first.
  if (m_queryIntervalMs > 0 && cmd.m_lastAnswerMs != 0 && asked - cmd.m_lastAnswerMs < m_queryIntervalMs)
    return ZYRA_OK;
  const retry_rule rule{.attempts = cmd.m_retryCount,
                        .otherErrors = other_transport_error::costs_attempt,
                        .pause = [this](int64_t ms) { m_channel.sleep_ms(ms); }};
  std::string reply;
  const result answer = command_retry(
      rule, [&] { return m_channel.sendcommand(m_camera.get_reply_timeout(cmd), false, text, reply); },
      [&] { return cmd.parse_value(reply); });
  if (answer.failed()) return answer;
  // Stamped when the answer is in and not when the question went out, so a slow reply does not use
  // up the interval. A failed query leaves the old stamp.
  cmd.m_lastAnswerMs = m_channel.now_ms();
  return ZYRA_OK;
}

// Lets the command take its limits from the camera. A command without a range query is done at
// once, and a reply that cannot be parsed is not reported; the result tells only of transport
// failures that are neither transient nor an overflow.
result command_execution::read_range(command& cmd) {
  const std::optional<std::string> text = cmd.format_rangequery();
  if (!text.has_value()) return ZYRA_OK;
  std::string reply;
  result unreachable = ZYRA_OK;
  const retry_rule rule{.attempts = cmd.m_retryCount,
                        .otherErrors = other_transport_error::ends_loop,
                        .pause = [this](int64_t ms) { m_channel.sleep_ms(ms); }};
  command_retry(
      rule,
      [&] {
        const result sent = m_channel.sendcommand(m_camera.get_reply_timeout(cmd), false, *text, reply,
                                                  command_channel::k_sync_reply_room);
        if (sent.failed() && !is_transient_transport_error(sent) && sent.code() != ZYRAERR_WRONGHANDSHAKE)
          unreachable = sent;
        // The channel has emptied an overflowing reply, so the parser gets an empty text and
        // decides the attempt.
        return sent.code() == ZYRAERR_WRONGHANDSHAKE ? result{ZYRA_OK} : sent;
      },
      [&] {
        reply_cursor cursor(reply);
        return cmd.parse_rangereply(cursor);
      })
      .ignore();  // a range the camera does not give is no failure; a camera that cannot be reached is
  return unreachable;
}

// Brings camera and command object into step. A query-only command is asked, a writable one of
// steady value is set to its default, or asked when it has no default text, and the rest are asked
// if readable. The range comes first, and a camera that cannot be reached ends the work there.
result command_execution::sync_command(command& cmd, bool force) {
  if (!cmd.is_supported()) return ZYRA_OK;
  ZYRA_TRY(read_range(cmd));

  std::optional<std::string> text;
  if (cmd.m_state.has(cmd_state::query_only)) {
    text = cmd.format_query();
  } else if (cmd.is_writable() && !cmd.m_state.has(cmd_state::volatile_value)) {
    // Such a command is left alone altogether, without even a query, though its range has been
    // read by now.
    if (cmd.m_syncOptions.has(sync_option::no_default_unless_forced) && !force) return ZYRA_OK;
    text = cmd.format_setdefault();
    if (!text.has_value() && cmd.is_readable()) text = cmd.format_query();
  } else if (cmd.is_readable()) {
    text = cmd.format_query();
  }
  // A command with nothing to send and nothing to ask is in step already.
  if (!text.has_value()) return ZYRA_OK;

  std::string reply;
  const retry_rule rule{.attempts = cmd.m_retryCount,
                        .otherErrors = other_transport_error::ends_loop,
                        .pause = [this](int64_t ms) { m_channel.sleep_ms(ms); }};
  // One parser serves both cases, as a set text is echoed: the object takes its value from the
  // reply, not from the text that was sent.
  const result answer = command_retry(
      rule,
      [&] {
        return m_channel.sendcommand(m_camera.get_reply_timeout(cmd), false, *text, reply,
                                     command_channel::k_sync_reply_room);
      },
      [&] { return cmd.parse_value(reply); });
  if (answer.failed()) return answer;
  // A command that is neither writable nor volatile has taken its value, but announces no change.
  if (cmd.is_writable() || cmd.m_state.has(cmd_state::volatile_value)) merge_masks(cmd);
  return ZYRA_OK;
}

// Sets or asks one channel. The lock is recursive, so sendcommand can take it again, and it stays
// held over retries and pauses. The channel remains selected on return; the caller selects channel
// 0 again.
result command_execution::sync_one_channel(command& cmd, int32_t channel, bool set_default) {
  // The selection changes a command object that other threads read: it is held with the send.
  auto held = m_channel.hold();
  if (!select_channel_of(cmd, channel)) return ZYRAERR_UNREACH;
  const std::optional<std::string> text = set_default ? cmd.format_setdefault() : std::optional(cmd.format_query());
  if (!text.has_value()) return ZYRAERR_UNREACH;
  std::string reply;
  const retry_rule rule{.attempts = cmd.m_retryCount,
                        .otherErrors = other_transport_error::ends_loop,
                        .pause = [this](int64_t ms) { m_channel.sleep_ms(ms); }};
  return command_retry(
      rule,
      [&] {
        return m_channel.sendcommand(m_camera.get_reply_timeout(cmd), false, *text, reply,
                                     command_channel::k_sync_reply_room);
      },
      [&] { return cmd.parse_value(reply); });
}

// Compares the values kept in the object, without asking the camera. Reading a channel means
// selecting it, so even this const method moves the selection and needs the lock.
bool command_execution::channels_agree(command& cmd) const {
  auto held = m_channel.hold();
  std::optional<std::string> first;
  const int32_t count = cmd.get_channelcount();
  for (int32_t channel = 1; channel <= count; ++channel) {
    select_channel_of(cmd, channel);
    const std::optional<std::string> value = channel_value_of(cmd);
    if (!value.has_value()) return false;
    // Channel 1 sets the measure and then trivially matches itself. With 120, 120 and 130 the loop
    // ends at channel 3.
    if (channel == 1) first = value;
    if (value != first) return false;
  }
  select_channel_of(cmd, 0);
  // A command with no channels does not agree, so it is never reset through channel 0.
  return count > 0;
}

// Used once the channels agree, so channel 1 can speak for them all. Four channels at 120 become
// channel 0 at 120 and a single synchronisation instead of four. The spread leaves channel 0
// selected, which is what sync_command then formats.
result command_execution::reset_to_channel0(command& cmd) {
  {
    auto held = m_channel.hold();
    spread_channel_value(cmd, 1);
  }
  return sync_command(cmd);
}

result command_execution::sync_command_channels(command& cmd) {
  if (!cmd.is_supported()) return ZYRA_OK;
  // Serves as a class test: a command of no channel class has no channel value and is not
  // supported here.
  if (channel_value_of(cmd) == std::nullopt) return ZYRAERR_NOTSUPPORT;
  if (cmd.m_allChannels != 0 && channels_agree(cmd)) return reset_to_channel0(cmd);

  // The same choice as in sync_command, made once for the whole command: either each channel is
  // set to its default or each is asked.
  const bool writes_default = cmd.is_writable() && !cmd.m_state.has(cmd_state::volatile_value);
  if (writes_default && cmd.m_syncOptions.has(sync_option::no_default_unless_forced)) return ZYRA_OK;
  if (!writes_default && !cmd.is_readable()) return ZYRA_OK;
  result last = ZYRA_OK;
  const int32_t count = cmd.get_channelcount();
  for (int32_t channel = 1; channel <= count; ++channel) {
    const result synced = sync_one_channel(cmd, channel, writes_default);
    // The latest failure wins: when channels 2 and 4 fail, the error of 4 is returned.
    if (synced.failed()) last = synced;  // the other channels are still read
  }
  // Each synchronised channel was left selected, so the selection goes back to channel 0 under the
  // lock.
  auto held = m_channel.hold();
  select_channel_of(cmd, 0);
  return last;
}

// Finds out whether the camera reacts to the probe level by reading two gains before and after
// setting it, then sets the working level and fills the table of levels. A failure on the way
// returns before the table is filled.
result command_execution::probe_wbl_modes() {
  cmd_long& level = m_camera.m_cmdWBL_L;
  if (!level.is_supported()) return ZYRA_OK;
  cmd_long& first = m_camera.m_cmdYGWR;
  cmd_long& third = m_camera.m_cmdYGWB;
  const auto read_pair = [&](std::array<int32_t, 2>& values) -> result {
    // Clearing both stamps forces real queries. Within the query interval the kept values would
    // come back, and the probed pair would equal the initial one whatever the camera did.
    first.m_lastAnswerMs = 0;
    third.m_lastAnswerMs = 0;
    ZYRA_TRY(query_command(first));
    ZYRA_TRY(query_command(third));
    values = {first.get_adjustedvalue(), third.get_adjustedvalue()};
    return ZYRA_OK;
  };
  std::array<int32_t, 2> initial{};
  std::array<int32_t, 2> probed{};
  std::array<int32_t, 2> last{};
  ZYRA_TRY(sync_command(level));
  ZYRA_TRY(read_pair(initial));
  ZYRA_TRY(set_command_value(level, k_wbl_probe_level));
  ZYRA_TRY(read_pair(probed));
  int32_t base = k_wbl_base_level;
  if (m_camera.m_cmdMTX.is_value('O')) base += k_wbl_matrix_on;
  if (m_camera.m_cmdLMD.is_value('H')) base += k_wbl_light_high;
  ZYRA_TRY(set_command_value(level, base));
  // This pair is not compared. Reading it leaves both commands with values of the final level
  // instead of those of the probe.
  ZYRA_TRY(read_pair(last));

  // (value, key, subkey): the levels this camera tells apart.
  m_camera.set_keyedvalue(0, 1, 0);
  m_camera.set_keyedvalue(4, 3, 5000);
  // One changed value of the two is enough: {300, 280} against {300, 310} adds the entry, while
  // two equal pairs leave it out.
  if (probed != initial) m_camera.set_keyedvalue(8, 3, 3200);
  m_camera.set_keyedvalue(16, 4, 1);
  m_camera.set_keyedvalue(20, 4, 2);
  m_camera.set_keyedvalue(24, 4, 3);
  m_camera.set_keyedvalue(28, 4, 4);
  return ZYRA_OK;
}

// Polls the status command that belongs to a running calibration until it ends, fails or runs out
// of time. The row is found by address, so only these four command objects of the camera match;
// another one answers ZYRAERR_UNREACH. Two calibrations share each status command, and the running
// letter tells them apart.
result command_execution::wait_calibration(command& calibration) {
  struct calibration_row {
    const command* calibration;
    cmd_char* status;
    int32_t running;
    cmd_long* error;
  };
  const calibration_row rows[] = {
      {.calibration = &m_camera.m_cmdBGPLong,
       .status = &m_camera.m_cmdBGQ,
       .running = 'P',
       .error = &m_camera.m_cmdBGE},
      {.calibration = &m_camera.m_cmdBGDLong,
       .status = &m_camera.m_cmdBGQ,
       .running = 'D',
       .error = &m_camera.m_cmdBGE},
      {.calibration = &m_camera.m_cmdSHPLong,
       .status = &m_camera.m_cmdSHQ,
       .running = 'P',
       .error = &m_camera.m_cmdSHE},
      {.calibration = &m_camera.m_cmdSHDLong,
       .status = &m_camera.m_cmdSHQ,
       .running = 'D',
       .error = &m_camera.m_cmdSHE},
  };
  const auto* row = std::find_if(std::begin(rows), std::end(rows),
                                 [&](const calibration_row& r) { return r.calibration == &calibration; });
  if (row == std::end(rows)) return ZYRAERR_UNREACH;
  // Without a readable status there is nothing to watch, so the call returns at once and does not
  // wait for the calibration.
  if (!row->status->is_readable()) return ZYRA_OK;
  // The reply time-out sets the number of polls: 5000 ms gives 50. The time the queries take comes
  // on top, so the wait can last longer than the time-out.
  const int32_t polls = m_camera.get_reply_timeout(calibration) / k_calibration_poll_ms;
  if (polls < 0) return ZYRA_OK;
  for (int32_t poll = 0; poll < polls; ++poll) {
    m_channel.sleep_ms(k_calibration_poll_ms);
    row->status->m_lastAnswerMs = 0;  // every poll asks the camera
    ZYRA_TRY(query_command(*row->status));
    const int32_t status = row->status->get_value();
    if (status == k_calibration_finished || status == k_calibration_off) return ZYRA_OK;
    // Only this calibration's own letter keeps the loop going. While waiting for 'P', a 'D' is
    // treated as a failure like any other letter.
    if (status == row->running) continue;
    const result error = query_command(*row->error);
    // The value of the error command is not examined here. The calibration has failed either way;
    // a failed query merely replaces the code.
    return error.failed() ? error : result{ZYRAERR_CAMERAWRITEFAIL};
  }
  // Still running after the last poll is reported with the same code as a failed calibration.
  return ZYRAERR_CAMERAWRITEFAIL;
}

// --- parameter-block items ---

result command_execution::get_param_int(cmd_char& cmd, block_masks& masks, uint32_t bit, int32_t& out) {
  // The pattern of the block items: one that was not asked for returns ZYRA_OK with its done bit
  // untouched, before readability is tested, so a command the camera lacks does not fail a block
  // that never wanted it. The done bit, not the result, tells whether `out` was filled.
  if (!masks.wants(bit)) return ZYRA_OK;
  if (!cmd.is_readable()) return ZYRAERR_NOTREADABLE;
  if (cmd.m_state.has(cmd_state::volatile_value)) ZYRA_TRY(query_command(cmd));
  out = cmd.get_effectivevalue();
  masks.done |= bit;
  return ZYRA_OK;
}

result command_execution::get_param_long(cmd_long& cmd, block_masks& masks, uint32_t bit, uint32_t other_bit,
                                         int32_t& out) {
  // The two bits are tested together, but only `bit` is reported as done.
  if (!masks.wants(bit | other_bit)) return ZYRA_OK;
  if (!cmd.is_readable()) return ZYRAERR_NOTREADABLE;
  if (cmd.m_state.has(cmd_state::volatile_value)) ZYRA_TRY(query_command(cmd));
  out = cmd.get_adjustedvalue();
  masks.done |= bit;
  return ZYRA_OK;
}

result command_execution::get_param_real(cmd_real& cmd, block_masks& masks, uint32_t bit, uint32_t other_bit,
                                         double& out) {
  if (!masks.wants(bit | other_bit)) return ZYRA_OK;
  if (!cmd.is_readable()) return ZYRAERR_NOTREADABLE;
  if (cmd.m_state.has(cmd_state::volatile_value)) ZYRA_TRY(query_command(cmd));
  out = cmd.get_value();
  masks.done |= bit;
  return ZYRA_OK;
}

result command_execution::get_param_real2(cmd_real& cmd, block_masks& masks, uint32_t bit, double& out) {
  return get_param_real(cmd, masks, bit, 0, out);
}

result command_execution::get_param_text(cmd_text& cmd, block_masks& masks, uint32_t bit, std::span<char> field) {
  if (!masks.wants(bit)) return ZYRA_OK;
  if (!cmd.is_readable()) return ZYRAERR_NOTREADABLE;
  if (cmd.m_state.has(cmd_state::volatile_value)) ZYRA_TRY(query_command(cmd));
  // The terminator too, when it fits: a text as long as the field fills it without one.
  const std::string& text = cmd.get_value();
  // A text of 3 in a field of 8 copies 4 bytes and leaves the other 4 as they were; a text of 20
  // in a field of 16 is cut to 16.
  const size_t copied = std::min(text.size() + 1, field.size());
  std::copy_n(text.c_str(), copied, field.data());
  masks.done |= bit;
  return ZYRA_OK;
}

result command_execution::get_param_region5(cmd_SAR& cmd, block_masks& masks, sar_area& out) {
  if (!masks.wants(k_param_region_bit)) return ZYRA_OK;
  if (!cmd.is_readable()) return ZYRAERR_NOTREADABLE;
  // A pending area takes precedence, so a caller reads back the area it stored even before it has
  // been sent.
  out = cmd.is_pending() ? cmd.pending() : cmd.current();
  masks.done |= k_param_region_bit;
  return ZYRA_OK;
}

result command_execution::get_param_long_pair(cmd_ADS& cmd, block_masks& masks, int32_t& value, int32_t& second) {
  if (!masks.wants(k_param_pair_bit)) return ZYRA_OK;
  if (!cmd.is_readable()) return ZYRAERR_NOTREADABLE;
  value = cmd.get_adjustedvalue();
  // The second value read and the second value to send are separate fields, so what
  // set_param_long_pair stores does not show here by itself. No query is made, not even for a
  // volatile command.
  second = cmd.m_secondRead;
  masks.done |= k_param_pair_bit;
  return ZYRA_OK;
}

result command_execution::get_param_long3(const std::array<cmd_long*, 3>& cmds, block_masks& masks, uint32_t bit,
                                          std::array<int32_t, 3>& out) {
  if (!masks.wants(bit)) return ZYRA_OK;
  // The first command answers for all three, here and in the volatile test below.
  if (!cmds[0]->is_readable()) return ZYRAERR_NOTREADABLE;
  if (cmds[0]->m_state.has(cmd_state::volatile_value)) {
    for (cmd_long* cmd : cmds) ZYRA_TRY(query_command(*cmd));
  }
  // Filled after the queries have succeeded, so a failed one leaves `out` untouched instead of
  // mixing old and new values.
  for (size_t i = 0; i < cmds.size(); ++i) out[i] = cmds[i]->get_adjustedvalue();
  masks.done |= bit;
  return ZYRA_OK;
}

result command_execution::set_param_char(cmd_char& cmd, block_masks& masks, uint32_t bit, int32_t letter) {
  if (!masks.wants(bit)) return ZYRA_OK;
  if (!cmd.is_writable()) return ZYRAERR_NOTWRITABLE;
  ZYRA_TRY(set_command_char(cmd, letter));
  // Also set when the value needed no send: done means that the camera holds the value, not that a
  // text went out.
  masks.done |= bit;
  return ZYRA_OK;
}

result command_execution::set_param_long(cmd_long& cmd, block_masks& masks, uint32_t bit, int32_t value) {
  if (!masks.wants(bit)) return ZYRA_OK;
  if (!cmd.is_writable()) return ZYRAERR_NOTWRITABLE;
  ZYRA_TRY(set_command_value(cmd, value));
  masks.done |= bit;
  return ZYRA_OK;
}

result command_execution::set_param_text(cmd_text& cmd, block_masks& masks, uint32_t bit, std::string_view text) {
  if (!masks.wants(bit)) return ZYRA_OK;
  if (!cmd.is_writable()) return ZYRAERR_NOTWRITABLE;
  if (cmd.needs_send(text)) {
    // Neither the busy time nor the pending and dirty marks are touched on this path. The text is
    // stored only once the camera has accepted it.
    ZYRA_TRY(send_checked(cmd, cmd.format_setvalue(text), false, false));
    cmd.store_value(text);
  }
  masks.done |= bit;
  return ZYRA_OK;
}

result command_execution::set_param_real(cmd_real& cmd, block_masks& masks, uint32_t bit, uint32_t other_bit,
                                         double value) {
  if (!masks.wants(bit | other_bit)) return ZYRA_OK;
  if (!cmd.is_writable()) return ZYRAERR_NOTWRITABLE;
  if (cmd.needs_send(value)) {
    ZYRA_TRY(send_checked(cmd, cmd.format_setvalue(value), false, false));
    // Stored after acceptance, so there is no old value to put back as in set_command_real.
    cmd.store_value(value);
  }
  masks.done |= bit;
  return ZYRA_OK;
}

result command_execution::set_param_region5(cmd_SAR& cmd, block_masks& masks, const sar_area& area) {
  if (!masks.wants(k_param_region_bit)) return ZYRA_OK;
  ZYRA_TRY(set_command_region5(cmd, area));
  masks.done |= k_param_region_bit;
  return ZYRA_OK;
}

// Runs its own loop instead of send_checked, because here another transport error costs an attempt
// and does not end the loop. The busy time is not noted and the marks stay, but the masks are
// raised as usual.
result command_execution::send_param_noparam(cmd_noparam& cmd, block_masks& masks) {
  if (!masks.wants(k_param_noparam_bit)) return ZYRA_OK;
  if (!cmd.is_writable()) return ZYRAERR_NOTWRITABLE;
  const std::string text = cmd.format_plain();
  std::string reply;
  const retry_rule rule{.attempts = cmd.m_retryCount,
                        .otherErrors = other_transport_error::costs_attempt,
                        .pause = [this](int64_t ms) { m_channel.sleep_ms(ms); }};
  ZYRA_TRY(command_retry(
      rule,
      [&] {
        return m_channel.sendcommand(m_camera.get_reply_timeout(cmd), cmd.m_state.has(cmd_state::acquisition), text,
                                     reply);
      },
      [&] { return cmd.check_setreply(reply); }));
  merge_masks(cmd);
  masks.done |= k_param_noparam_bit;
  return ZYRA_OK;
}

result command_execution::set_param_long_pair(cmd_ADS& cmd, block_masks& masks, int32_t value, int32_t second) {
  if (!masks.wants(k_param_pair_bit)) return ZYRA_OK;
  if (!cmd.is_writable()) return ZYRAERR_NOTWRITABLE;
  const int32_t previous = cmd.m_secondToSend;
  // Must be in place before the send: set_command_value passes only the first value on, so the
  // command can take the second from nowhere but this field. A failure restores the previous one.
  cmd.m_secondToSend = second;
  const result sent = set_command_value(cmd, value);
  if (sent.failed()) {
    cmd.m_secondToSend = previous;
    return sent;
  }
  masks.done |= k_param_pair_bit;
  return ZYRA_OK;
}

result command_execution::set_param_long3(const std::array<cmd_long*, 3>& cmds, block_masks& masks, uint32_t bit,
                                          const std::array<int32_t, 3>& values) {
  if (!masks.wants(bit)) return ZYRA_OK;
  if (!cmds[0]->is_writable()) return ZYRAERR_NOTWRITABLE;
  // Three separate commands. If the second fails, the first is already in force, the third is not
  // sent and the done bit stays clear.
  for (size_t i = 0; i < cmds.size(); ++i) ZYRA_TRY(set_command_value(*cmds[i], values[i]));
  masks.done |= bit;
  return ZYRA_OK;
}

// Sends offset and width in the order that keeps their sum in bounds. Each part sets its own done
// bit, so when the second fails the block still shows that the first one went through.
result command_execution::send_ordered_window(cmd_long& offset_cmd, cmd_long& width_cmd, block_masks& masks,
                                              uint32_t offset_bit, uint32_t width_bit, int32_t offset, int32_t width) {
  const auto send_offset = [&]() -> result {
    if (!offset_cmd.is_writable()) return ZYRAERR_NOTWRITABLE;
    ZYRA_TRY(set_command_value(offset_cmd, offset));
    masks.done |= offset_bit;
    return ZYRA_OK;
  };
  const auto send_width = [&]() -> result {
    if (!width_cmd.is_writable()) return ZYRAERR_NOTWRITABLE;
    ZYRA_TRY(set_command_value(width_cmd, width));
    masks.done |= width_bit;
    return ZYRA_OK;
  };
  const bool wants_offset = masks.wants(offset_bit);
  const bool wants_width = masks.wants(width_bit);
  if (wants_offset && wants_width) {
    // A shrinking window loses its width first, so that offset and width fit the sensor throughout.
    if (width < width_cmd.get_value()) {
      // On a sensor 2048 wide, going from offset 0, width 2048 to 1024 and 1024 passes through 0 +
      // 1024. With the offset first it would pass through 1024 + 2048 = 3072.
      ZYRA_TRY(send_width());
      return send_offset();
    }
    // The way back, from 1024 and 1024 to 0 and 2048, moves the offset first and passes through 0
    // + 1024. An unchanged width takes this branch too.
    ZYRA_TRY(send_offset());
    return send_width();
  }
  if (wants_offset) return send_offset();
  if (wants_width) return send_width();
  return ZYRA_OK;
}

result command_execution::set_param_subarray_h(block_masks& masks, uint32_t offset_bit, uint32_t width_bit,
                                               int32_t offset, int32_t width) {
  // Both gates are tested before anything is sent, and each only for a part that was asked for, so
  // a refusal here leaves the window unchanged.
  if (masks.wants(offset_bit) && !m_camera.can_set_subarray_hpos()) return ZYRAERR_NOTWRITABLE;
  if (masks.wants(width_bit) && !m_camera.can_set_subarray_hsize()) return ZYRAERR_NOTWRITABLE;
  return send_ordered_window(m_camera.m_cmdSHO, m_camera.m_cmdSHW, masks, offset_bit, width_bit, offset, width);
}

result command_execution::set_param_subarray_v(block_masks& masks, uint32_t offset_bit, uint32_t width_bit,
                                               int32_t offset, int32_t width) {
  // The vertical window has no gates of its own; the writability tests in send_ordered_window are
  // the ones that apply.
  return send_ordered_window(m_camera.m_cmdSVO, m_camera.m_cmdSVW, masks, offset_bit, width_bit, offset, width);
}

}  // namespace zyra
