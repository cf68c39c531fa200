// The process as a whole: environment, current directory, priority class, the interrupt signal and
// the end of the process. On POSIX the variable "Path" is "PATH".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zyra::platform {

std::optional<std::string> get_environment(const char* name);
// Sets the variable, or removes it for a null value.
bool set_environment(const char* name, const char* value);
// Replaces each %NAME% of a set variable by its value; other text, and an unknown %NAME%, stay.
std::string expand_environment(std::string_view text);

std::optional<std::string> current_directory();
bool set_current_directory(const char* path);

// The system's priority classes, by their number there.
enum class priority_class : uint32_t {
  idle = 0x40,
  below_normal = 0x4000,
  normal = 0x20,
  above_normal = 0x8000,
  high = 0x80,
  realtime = 0x100,
};
// Does its best and never fails a request on POSIX.
priority_class get_priority_class();
bool set_priority_class(priority_class value);

// Calls `on_interrupt(signal)` when the user interrupts the process, and then ends the process at
// once, with the exit code of an interrupted process: 128 + the signal number on POSIX, the
// system's control-C code on Windows. On POSIX the signal handler only wakes a thread of this layer,
// which makes the call; on Windows the runtime's handler thread makes it.
using interrupt_handler = void (*)(int signal);
bool watch_interrupt(interrupt_handler on_interrupt);
// Puts the previous handler back when ours is still the installed one.
void unwatch_interrupt();
// The exit code of a process that `signal` interrupted, as the system's shell shows it.
uint32_t interrupted_exit_code(int signal);

[[noreturn]] void exit_process(uint32_t code);
uint32_t current_process_id();

// Whether the standard error output reaches a terminal (a console on Windows), where a program may
// show its progress.
bool error_output_is_terminal();

}  // namespace zyra::platform
