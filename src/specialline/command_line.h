// The one-line exchange through which the command tables of the text camera and of the register
// dictionary cameras reach their camera: a command goes out with a carriage return and the reply
// line comes back without it. The tables hold it as a callable so that they know nothing of the
// view, its lock or its grabber.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

namespace zyra {

class grabbase3;
class syncMutex;

// What a command line answers: the reply's length, or one of these.
inline constexpr int32_t k_line_empty = 0;  // a bare carriage return: nothing came
inline constexpr int32_t k_line_failed = -1;

// (command text, reply buffer) -> the reply's length in characters, terminated in the buffer.
using command_line = std::function<int32_t(std::string_view command, std::span<char> reply)>;

// The time a single command of these cameras waits for its reply.
inline constexpr int32_t k_command_line_timeout_ms = 200;

// One command and its reply on the grabber's serial line, under `lock` for that one exchange. A
// failed exchange, "nothing came" among them, answers k_line_failed.
int32_t send_command_line(grabbase3& port, syncMutex& lock, std::string_view command, std::span<char> reply);

// A command line bound to a view's serial port and command mutex, which must outlive it.
command_line serial_command_line(grabbase3& port, syncMutex& lock);

}  // namespace zyra
