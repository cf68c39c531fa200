// The road of every flat-panel command after identification: one exchange at a time under the
// command mutex, with the command's own time-out, retried after a pause when the line could not
// be read or written; the command object formats and parses, and a success raises its groups in
// the view's change masks. A read cache spares the camera queries that are polled often. The sweep
// at open writes each writable command's default and reads the read-only ones.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "base/result.h"
#include "base/sync_objects.h"
#include "flatpanel/command_set.h"
#include "flatpanel/panel_link.h"
#include "viewcore/change_groups.h"

namespace zyra {

class fps_transport {
 public:
  using clock_source = std::function<uint32_t()>;        // whole milliseconds
  using pause_source = std::function<void(int64_t ms)>;  // the pause between tries
  static constexpr std::size_t k_text_bytes = 64;

  fps_transport(panel_link& link, fpscommandset& commands, change_groups& changes, clock_source clock = {},
                pause_source pause = {});
  fps_transport(const fps_transport&) = delete;
  fps_transport& operator=(const fps_transport&) = delete;

  // One exchange under the command mutex, no retry: 1 when a reply came, else the line's failure.
  result send_fps_command(int32_t timeoutMs, const char* text, std::span<char> reply);
  // True when the value is current, read now or still within its cache period; `status` holds
  // the last formatting, exchange or parse result.
  bool query_fps_command(result& status, fpscommand& command);
  // True when the camera acknowledged the set text.
  bool send_fps_setting(result& status, fpscommand& command, const std::string& text);
  // A validated set: ZYRAERR_INVALIDPARAM for a value the command refuses, 1 when nothing had to
  // be sent, else the status of the set.
  result set_fps_command(fcmd_char& command, char value);
  result set_fps_command(fcmd_long& command, int32_t value);
  result set_fps_command(fcmd_FDHV& command, const fps_window& window);
  // One command of the sweep: 1, the status of its last failed try, or 0 when an error that no
  // retry mends stopped it (`status` then tells which).
  result sync_fps_command(result& status, fpscommand& command);
  // The sweep, in the camera's order; 1, or the status that stopped it.
  result sync_fps_commands();

  fpscommandset& commands() { return m_commands; }

 private:
  int32_t timeout_of(const fpscommand& command) const { return fps_reply_timeout(m_commands, command); }
  // The exchange loop of the sweep, each reply handed to `take`; 0 when an error stopped it.
  result sync_exchange(result& status, fpscommand& command, const std::string& text,
                       const std::function<result(std::string_view)>& take);
  void pause_after_line_failure();
  result sync_pair(result& status, fcmd_long& offset, fcmd_long& size);

  panel_link& m_link;
  fpscommandset& m_commands;
  change_groups& m_changes;
  clock_source m_clock;
  pause_source m_pause;
  syncMutex m_commandMutex;  // held for one exchange, never across a pause
};

}  // namespace zyra
