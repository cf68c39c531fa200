/*
 * Brings the camera in line with the commands marked pending or dirty. The line map goes first,
 * then the area mode is left, the due commands are sent one by one, and the FBL range is read
 * again before FBL and the line interval are sent once more. Most steps end the flush on their
 * first failure, while the closing resends ignore theirs. What is due lives in the state flags of
 * the shared camera state, so a command left due is picked up by the next flush.
 */
#include "vexa/driver/pending_flush.h"

#include <initializer_list>
#include <vector>

#include "vexa/driver/command_execution.h"

namespace zyra {
namespace {

// The FBL range is asked again at most so often before a capture gives up on it.
constexpr int32_t k_fbl_refresh_tries = 20;
constexpr int64_t k_transient_pause_ms = 100;

bool is_due(const command& cmd) { return cmd.m_state.has_any(cmd_state::pending | cmd_state::dirty); }

// A command that is due but needs no send ("AMD" while it is locked) is passed over for the rest
// of one flush; it stays due for the next.
class passed_over {
 public:
  // The state is saved before both marks are cleared; with the marks gone, next_subarray_command
  // can move on instead of offering the same command forever.
  void add(command& cmd) {
    m_commands.push_back({&cmd, cmd.m_state});
    cmd.m_state.clear(cmd_state::pending);
    cmd.m_state.clear(cmd_state::dirty);
  }
  // Runs on every way out of send_due_commands, early error returns included, so a failed flush
  // does not lose the marks. The commands are held by pointer and must outlive this object.
  ~passed_over() {
    for (const entry& e : m_commands) {
      e.cmd->m_state.set(cmd_state::pending, e.state.has(cmd_state::pending));
      e.cmd->m_state.set(cmd_state::dirty, e.state.has(cmd_state::dirty));
    }
  }

 private:
  struct entry {
    command* cmd;
    flags<cmd_state> state;
  };
  std::vector<entry> m_commands;
};

// "SMD" leaves its area mode while the window changes; the letter asked for stays pending.
result switch_smd_for_subarray(command_execution& commands) {
  command_channel& channel = commands.channel();
  // Preparing the text and sending it happen under one hold, which is released after each round.
  // The loop ends once the camera state has no further text to send.
  for (;;) {
    auto held = channel.hold();
    const std::optional<std::string> text = commands.camera().prepare_smd_for_subarray();
    if (!text.has_value()) return ZYRA_OK;
    std::string reply;
    ZYRA_TRY(channel.send_direct(0, *text, reply));
  }
}

result send_letter(command_execution& commands, cmd_char& cmd, passed_over& skipped, bool& smd_sent) {
  const int32_t letter = cmd.get_effectivevalue();
  if (!cmd.is_allowed(letter)) return ZYRAERR_INVALIDPARAM;
  if (!cmd.needs_send(letter)) {
    skipped.add(cmd);
    return ZYRA_OK;
  }
  ZYRA_TRY(commands.execute_command(cmd, cmd.format_setvalue(letter)));
  // Stored only after the camera took the letter; a failed send returns above and leaves the old
  // value.
  cmd.store_value(letter);
  if (&cmd == &commands.camera().m_cmdSMD) smd_sent = true;
  return ZYRA_OK;
}

result send_integer(command_execution& commands, cmd_long& cmd, passed_over& skipped) {
  const int32_t value = cmd.get_adjustedvalue();
  if (!cmd.needs_send(value)) {
    skipped.add(cmd);
    return ZYRA_OK;
  }
  return commands.set_command_value(cmd, value);
}

result send_region(command_execution& commands, cmd_SAR& cmd, passed_over& skipped) {
  const sar_area area = cmd.is_pending() ? cmd.pending() : cmd.current();
  ZYRA_TRY(commands.set_command_region5(cmd, area));
  if (is_due(cmd)) skipped.add(cmd);
  return ZYRA_OK;
}

// One due command after another, in the order the camera's readout needs them.
result send_due_commands(command_execution& commands, bool& smd_sent) {
  vexa_camstate& camera = commands.camera();
  passed_over skipped;
  for (;;) {
    // Refreshed before every pick, as the command just sent may have changed what it depends on.
    camera.update_binning16_flag();
    command* next = camera.next_subarray_command();
    if (next == nullptr) return ZYRA_OK;
    // The casts below are unchecked, so kind() must match the real class of the command.
    switch (next->kind()) {
      case command_kind::letter:
        ZYRA_TRY(send_letter(commands, static_cast<cmd_char&>(*next), skipped, smd_sent));
        break;
      case command_kind::integer:
        ZYRA_TRY(send_integer(commands, static_cast<cmd_long&>(*next), skipped));
        break;
      case command_kind::subarray_rect:
        ZYRA_TRY(send_region(commands, static_cast<cmd_SAR&>(*next), skipped));
        break;
      case command_kind::run_length:
        ZYRA_TRY(commands.send_multipart(static_cast<cmd_MBS&>(*next)));
        next->m_state.clear(cmd_state::pending);
        break;
      default:
        skipped.add(*next);
        break;
    }
    // Guarantees progress: a command still due after its send would otherwise be picked again
    // without end.
    if (is_due(*next)) skipped.add(*next);
  }
}

// "FBL" is asked for its range again until the camera gives one, a bounded number of times.
result refresh_fbl_range(command_execution& commands) {
  vexa_camstate& camera = commands.camera();
  cmd_long& fbl = camera.m_cmdFBL;
  command_channel& channel = commands.channel();
  result last = ZYRA_OK;
  // A round ends at the first answer, readable or not; only read and write failures use up its
  // attempts. With a retry count of 3 that is at most 20 * 3 = 60 sends and 6 s of pauses.
  for (int32_t round = 0; round < k_fbl_refresh_tries && fbl.m_state.has(cmd_state::range_reread); ++round) {
    const std::optional<std::string> text = fbl.format_rangequery();
    if (!text.has_value()) return ZYRA_OK;
    for (int32_t attempt = 0; attempt < fbl.m_retryCount; ++attempt) {
      std::string reply;
      const result sent = channel.sendcommand(camera.get_reply_timeout(fbl), false, *text, reply);
      if (sent.code() == ZYRAERR_CAMERAREADFAIL || sent.code() == ZYRAERR_CAMERAWRITEFAIL) {
        last = sent;
        channel.sleep_ms(k_transient_pause_ms);
        continue;
      }
      // A wrong handshake is treated like an unparsable range: the next round asks again, without
      // a pause. Other failures end the refresh at once.
      if (sent.failed() && sent.code() != ZYRAERR_WRONGHANDSHAKE) return sent;
      reply_cursor cursor(reply);
      if (sent.succeeded() && fbl.parse_rangereply(cursor).succeeded()) {
        fbl.m_state.clear(cmd_state::range_reread);
        return ZYRA_OK;
      }
      last = ZYRAERR_WRONGHANDSHAKE;
      break;
    }
  }
  return fbl.m_state.has(cmd_state::range_reread) ? last : result{ZYRA_OK};
}

void resend_line_interval(command_execution& commands, bool smd_sent) {
  vexa_camstate& camera = commands.camera();
  cmd_long& hln = camera.m_cmdHLN;
  // A new SMD letter can shift the adjusted value away from the stored one; the dirty mark then
  // makes the interval due although nobody asked for a change.
  if (smd_sent && !is_due(hln) && hln.get_adjustedvalue() != hln.get_value()) hln.m_state.set(cmd_state::dirty);
  if (!is_due(hln)) return;
  const int32_t value = hln.get_effectivevalue();
  const std::optional<cmd_long::range> range = hln.get_range();
  // A value outside the range is not sent and stays due: with a range of 10 to 100, 120 returns
  // here.
  if (range.has_value() && (value < range->min || value > range->max)) return;
  commands.set_command_value(hln, value).ignore();  // the frame timing follows what the camera took
}

void resend_window_after_area_mode(command_execution& commands) {
  vexa_camstate& camera = commands.camera();
  for (cmd_long* cmd : {&camera.m_cmdSHO, &camera.m_cmdSHW, &camera.m_cmdSVO, &camera.m_cmdSVW}) {
    cmd->m_state.set(cmd_state::dirty);
    commands.set_command_value(*cmd, cmd->get_value()).ignore();  // the window is read back by the groups
  }
}

}  // namespace

result apply_multiline_regions(command_execution& commands, std::span<const multiline_region> regions) {
  cmd_MBS& map = commands.camera().m_cmdMBS;
  // Taken off before the map is rebuilt; flush_pending_commands sets it again when a failure has
  // to be retried.
  map.set_pendingflag(0);
  map.clear_cells();
  for (const multiline_region& region : regions) {
    // A region of height 0 or 1 is its start line alone.
    const int32_t height = region.vsize < 1 ? 1 : region.vsize;
    // Nothing has been sent yet at this point, so going back to the last map needs no transfer.
    if (!map.mark_span(region.vpos, height)) {
      map.revert();
      return ZYRAERR_INVALIDVALUE;
    }
  }
  const result sent = commands.send_multipart(map);
  if (sent.succeeded()) {
    map.commit();
    return ZYRA_OK;
  }
  map.revert();
  commands.send_multipart(map).ignore();  // the camera gets its last accepted map back
  return sent;
}

result flush_pending_commands(command_execution& commands, const multiline_setup& multiline) {
  vexa_camstate& camera = commands.camera();
  if (camera.m_cmdMBS.is_pending()) {
    const result mapped = apply_multiline_regions(commands, multiline.regions);
    // Without multiline in force, a failed map does not stop the flush and is not marked for
    // another try.
    if (mapped.failed() && multiline.inForce) {
      camera.m_cmdMBS.set_pendingflag(1);
      return mapped;
    }
  }
  ZYRA_TRY(switch_smd_for_subarray(commands));
  bool smd_sent = false;
  // Read before the due commands go out, since sending FBL can take its pending mark away.
  const bool fbl_pending = camera.m_cmdFBL.is_pending();
  ZYRA_TRY(send_due_commands(commands, smd_sent));
  ZYRA_TRY(refresh_fbl_range(commands));
  // Comes after the range refresh so that the adjusted value is worked out with the newly read
  // range.
  if (fbl_pending && camera.m_cmdAMD.is_value('N'))
    ZYRA_TRY(commands.set_command_value(camera.m_cmdFBL, camera.m_cmdFBL.get_adjustedvalue()));
  if (camera.m_hlnOptionBits.has(hln_option::store_while_idle)) resend_line_interval(commands, smd_sent);
  if (camera.m_readoutOptions.has(readout_option::vexa2_subarray_readout) && smd_sent &&
      camera.m_cmdSMD.get_value() == 'A')
    resend_window_after_area_mode(commands);
  return ZYRA_OK;
}

}  // namespace zyra
