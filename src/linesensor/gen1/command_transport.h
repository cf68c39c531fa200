// Every exchange of a line-sensor view with its camera: a command object formats its query or set
// text, the transport frames it with the view's suffix and a carriage return, sends it on the
// serial line, retries what a busy line or a refusing camera made fail, and hands the reply back
// to the object. The validated setters on top check a value against the command's cached range
// before anything is sent, and store it in the cache only when the camera acknowledged it.
//
// Locks: the host's requests, the frame path and the calibration poller all send through one
// transport ("SP" from a capture stop and from a frame's arrival at once). The serial lock makes
// each exchange whole; the command lock makes a command object's judgement of its reply whole, so
// that two threads never write the reply a command keeps at the same time. Neither is held across
// the pause between two tries. What a command keeps of its replies is read under the command lock
// too: a query hands its reader the reply in the hold that judged it, `read_kept` reads it later.
// A text that outlives the read (the camera's version) is a copy.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/sync_objects.h"
#include "linesensor/gen1/commands/command_set.h"
#include "viewcore/property.h"

namespace zyra {

// What the transport needs of the view: one framed line out and the reply line back.
class line_link {
 public:
  // `line` is sent as it stands; `reply` receives the reply line without its carriage return.
  // The answer is a failure of the channel, or success.
  virtual result exchange(int32_t timeoutMs, const std::string& line, std::string& reply) = 0;
  // The pause before a try that follows a read or write failure.
  virtual void sleep_ms(int64_t ms) = 0;

 protected:
  ~line_link() = default;
};

// The attributes that a command's flags give the property it serves: readable and writable when
// the camera has the command, and the attribute bits the setup gave it.
flags<prop_attr> command_access(const xcommand& command);
void apply_command_access(zyra_property& property, const xcommand& command);
// The values of a range the camera set, min, min + step, ... up to max, as the host's value list:
// empty for a range without a step, and at most `k_rangeValuesMax` of them.
inline constexpr size_t k_rangeValuesMax = 1024;
std::vector<int32_t> range_values(const int_limits& range);

class line_transport {
 public:
  // A command text and a reply line hold at most this many characters.
  static constexpr size_t k_textMax = 127;
  // The shading method's text is shorter.
  static constexpr size_t k_methodTextMax = 63;

  line_transport(xcmdset& set, line_link& link) : m_set(set), m_link(link) { m_commandMutex.create(); }

  void set_suffix(std::string_view suffix) { m_suffix = suffix; }
  const std::string& suffix() const { return m_suffix; }

  // True when a reply was parsed; `status` holds the parser's result or the last exchange error,
  // and stays as it was when the command cannot be queried.
  bool query_command(result& status, xcommand& command);
  // As above; `take` copies what the command kept of the reply, in the same hold of the command
  // lock as its judgement, so that no other thread's reply comes between.
  bool query_command(result& status, xcommand& command, const std::function<void()>& take);
  // What `read` answers of the replies commands keep, read under the lock they are written in.
  template <typename Read>
  auto read_kept(Read read) {
    sync_lock held(m_commandMutex);
    return read();
  }
  // The action commands ("SP", "CP", "FT" ...): the command's own text, judged by the command.
  result send_command(cmd_xnoparam& command);
  // A caller's set text for `command`, judged by the command; `status` as for a query.
  bool send_commandtext(result& status, xcommand& command, std::string_view text);
  // One exchange, no retry, with the caller's time-out.
  result send_rawtext(int32_t timeoutMs, std::string_view text, std::string& reply);

  // The validated setters: the exchange's answer, ZYRAERR_INVALIDPARAM for a value outside the
  // command's limits (ZYRAERR_WRONGPROPERTYVALUE for region lists), or the last failure.
  result set_xlong1(cmd_xlong1& command, int32_t value);
  result set_xlong2(cmd_xlong2& command, int32_t a, int32_t b);
  template <size_t N, xcmd_class Code>
  result set_xlongs(cmd_xlongs<N, Code>& command, const std::array<int32_t, N>& values) {
    if (!command.is_valid(values)) return ZYRAERR_INVALIDPARAM;
    return send_and_store(command, command.format_set(values), [&] { command.set_values(values); });
  }
  result set_xCM(cmd_xCM& command, int32_t mode, int32_t custom);
  result set_xGM(cmd_xGM& command, int32_t mode);
  result set_xTP(cmd_xTP& command, int32_t switch1, int32_t switch2, int32_t selector, int32_t value);
  // "SS" and "ET" (seconds); "LS" also lets the view refresh every group once its text is made.
  result set_xSS(cmd_xsignedreal& command, line_direction direction, double value);
  result set_xET(cmd_xsignedreal& command, line_direction direction, double value);
  result set_xLS(cmd_xsignedreal& command, line_direction direction, double value);
  // An unchanged list sends nothing.
  result set_xrangearray(cmd_xrangearray& command, int32_t count, std::span<const line_region> regions);

 private:
  template <typename Store>
  result send_and_store(xcommand& command, const std::string& text, Store store) {
    result status = ZYRA_OK;
    if (!send_commandtext(status, command, text)) return status;
    store();
    return status;
  }
  result signed_setter(cmd_xsignedreal& command, line_direction direction, double value);
  // Tries a framed text up to the command's retry count; `judge` decides on each reply.
  template <typename Judge>
  bool exchange_with_retries(result& status, const xcommand& command, std::string_view text, Judge judge);

  xcmdset& m_set;
  line_link& m_link;
  std::string m_suffix;
  syncMutex m_commandMutex;  // held while a command object takes in a reply
};

}  // namespace zyra
