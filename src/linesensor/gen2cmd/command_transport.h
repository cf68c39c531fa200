// How every command of a command-set line sensor travels to the camera and back: its text with the
// view's suffix and a carriage return, the reply time-out of the command, the tries and the pause
// after a camera that did not hear or could not be heard, the minimum query interval, and the one
// set path of the typed commands. The transport holds no lock of its own: each exchange holds the
// bridge lock inside the channel, so the calibration worker's status queries and a request's
// commands interleave between exchanges, never within one.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "linesensor/gen2cmd/commands/command_set.h"
#include "viewcore/change_groups.h"
#include "viewcore/property.h"

namespace zyra {

// The serial line as the transport sees it.
class line_channel {
 public:
  virtual ~line_channel() = default;
  // Sends `text` as it stands and reads the reply line into `reply`, cut at its carriage return
  // and terminated: the reply length, or ZYRAERR_CAMERAREADFAIL when nothing came.
  virtual result exchange(int32_t timeout_ms, std::string_view text, std::span<char> reply) = 0;
};

// What the transport needs of its view besides the line.
struct transport_hooks {
  std::function<uint32_t()> nowMs;                  // the low 32 bits of the millisecond clock
  std::function<void(int64_t ms)> pause;            // the sleep between tries
  std::function<bool()> keepTrying;                 // false once the asking thread is told to stop
  std::function<void(const group_changes&)> raise;  // into the view's two change masks
};

class command_transport {
 public:
  // The longest set or query text and reply, and those of the reads at open.
  static constexpr std::size_t k_text_chars = 127;
  static constexpr std::size_t k_read_chars = 255;
  // The host's own text commands wait this long for their reply.
  static constexpr int32_t k_text_command_timeout_ms = 2000;

  command_transport(line_channel& channel, xcmd2set& set, transport_hooks hooks, std::string_view suffix = {});

  // A query of the command's value; true when it was answered (or its cached value still holds).
  // The slot holds the last transport or parse result; a command without a query leaves it.
  bool query_command(result& slot, xcommand2& cmd);
  // The same for a thread that may be told to stop: no further try once `keepTrying` says no.
  bool query_command(result& slot, xcommand2& cmd, const std::function<bool()>& keepTrying);
  // A read of the command's state at open or in a status refresh: a writable command sends its
  // pending set, a readable one its query (through its source when it has one). True for a
  // command the camera does not have.
  bool read_command(result& slot, xcommand2& cmd);
  // Sends a set or execute text and checks the camera's handshake; true when it was accepted.
  bool send_command_text(result& slot, xcommand2& cmd, std::string_view text);
  // A command without parameter: its execute text.
  result exec_command(cmd2_xnoparam& cmd);

  // The one set path of every typed command: validate, skip when the camera holds the values,
  // format, send, store.
  template <typed_command Cmd>
  result set_typed(Cmd& cmd, const typename Cmd::request& request) {
    return typed_set(cmd, request, [&](std::string_view text) {
      result slot = ZYRA_OK;
      send_command_text(slot, cmd, text);
      return slot;
    });
  }
  result set_command_value(cmd2_xlong1& cmd, int32_t value) { return set_typed(cmd, {value}); }
  result set_command_pair(cmd2_xlong2& cmd, int32_t first, int32_t second) { return set_typed(cmd, {first, second}); }
  result set_command_triple(cmd2_xlong3& cmd, const cmd2_xlong3::request& values) { return set_typed(cmd, values); }
  result set_command_quad(cmd2_xlong4& cmd, const cmd2_xlong4::request& values) { return set_typed(cmd, values); }
  result set_command_time(cmd2_xtime& cmd, double value) { return set_typed(cmd, value); }
  result set_command_choice(cmd2_xSS& cmd, int32_t mode, double rate) {
    return set_typed(cmd, {.mode = mode, .rate = rate});
  }
  result set_command_mode(cmd2_xCM& cmd, int32_t method, int32_t target) {
    return set_typed(cmd, {.method = method, .target = target});
  }
  result set_command_typed(cmd2_xTP& cmd, const cmd2_xTP::request& values) { return set_typed(cmd, values); }
  result set_command_delay(cmd2_xLD& cmd, int32_t counts, int32_t negative) {
    return set_typed(cmd, {.counts = counts, .negative = negative});
  }
  result set_command_regions(cmd2_xregionarray& cmd, const cmd2_xregionarray::request& regions) {
    return set_typed(cmd, regions);
  }
  result set_command_spans(cmd2_xUE& cmd, const cmd2_xUE::request& spans) { return set_typed(cmd, spans); }

  // The status reads of a refresh, in their fixed order, up to the first that fails: the last
  // transport result.
  result read_status_commands();
  // A host's own text, sent as it stands with the suffix and a carriage return.
  result send_text(std::string_view text, std::span<char> reply);

  xcmd2set& commands() { return m_set; }

 private:
  result exchange(xcommand2& cmd, std::string_view text, std::span<char> reply);
  result tries(xcommand2& cmd, std::string_view text, std::span<char> reply, const std::function<result()>& check,
               const std::function<bool()>& keepTrying);

  line_channel& m_channel;
  xcmd2set& m_set;
  transport_hooks m_hooks;
  std::string m_suffix;
};

// The property's attribute word from the command's status: readable and writable as the command
// is, volatile, needing the camera, or writable while prepared or capturing as its hints say, and
// always written when the command is always sent. The capture access goes as the word says.
void apply_command_attributes(zyra_property& property, const xcommand2& cmd);

}  // namespace zyra
