// One text command on a channel's serial line and the reply line that answers it. The bridge lock
// is held from the time-out change to the last reply byte, so that the commands of two threads on
// one channel never interleave, and a time-out changed for the command is put back afterwards.
// Drivers, the probes and the host's serial requests all go through here.
#pragma once

#include <cstdint>
#include <span>

#include "base/printf_format.h"
#include "base/result.h"
#include "bridge/grab_object.h"

namespace zyra {

// The longest text the send thread sends from its slot, and the longest probe query, without its
// terminator. A transaction's own commands have no limit.
inline constexpr int32_t serial_command_max = 255;
// The longest pause a bridge may ask for after a command that got no reply bytes.
inline constexpr int32_t serial_replywait_max_ms = 10000;

// A bridge that got no reply bytes may ask for a pause, at most 10 s, before the line is read again.
void pause_for_replywait(grabbase3& port);

// Holds the bridge lock for its lifetime and, for a time-out above 0, the channel's reply time-out;
// the previous time-out comes back at the end, unless the bridge answered none.
class serial_lock {
 public:
  serial_lock(grabbase3& port, int32_t timeoutMs);
  serial_lock(const serial_lock&) = delete;
  serial_lock& operator=(const serial_lock&) = delete;
  ~serial_lock();

  // The first reply bytes of a command, cut to the room of `reply` less its terminator; the reply
  // is terminated after them.
  result command(const char* text, std::span<char> reply);

 private:
  grabbase3& m_port;
  int32_t m_previous = 0;
};

// One command and its reply line: `reply` receives the line without its carriage return,
// terminated, and the answer is its length or the failure. A null command sends nothing and only
// reads. A time-out of 0 or less keeps the channel's. The command goes out uncut.
result serial_sendrecv(grabbase3& port, int32_t timeoutMs, std::span<char> reply, const char* command);
// The same with a command formatted from `format`, of any length.
result serial_sendrecvf(grabbase3& port, int32_t timeoutMs, std::span<char> reply, const char* format, ...)
    ZYRA_PRINTF_FORMAT(4, 5);

}  // namespace zyra
