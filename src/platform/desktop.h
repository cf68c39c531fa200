// The desktop: windows of other programs, starting a program, the calling thread's message queue
// and the debugger's output. On POSIX these do their best and never fail a request.
#pragma once

#include <cstdint>

namespace zyra::platform {

struct os_window_t;
using os_window = os_window_t*;

// The top-level window of a class, by the class name alone; null when there is none.
os_window find_window(const char* class_name);
bool is_window(os_window window);
bool post_window_message(os_window window, uint32_t message, uint64_t wparam, int64_t lparam);

struct program_launch {
  const char* file = nullptr;  // a full path
  const char* parameters = nullptr;
  const char* directory = nullptr;  // working folder
  bool hidden = true;
};
bool start_program(const program_launch& launch);

// Takes and dispatches every window message waiting for the calling thread.
void pump_thread_messages();

// Text for an attached debugger; on POSIX it goes to the standard error when ZYRA_DEBUG_OUTPUT is set.
void debug_output(const char* text);
// Whether `debug_output` writes to the standard error just now, where a test can read it back.
bool debug_output_reaches_stderr();

}  // namespace zyra::platform
