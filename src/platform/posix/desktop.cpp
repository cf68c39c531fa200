// The desktop on POSIX has no windows of the system's kind: nothing is found, messages go nowhere,
// and the requests that use them carry on without failing.
#include "platform/desktop.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/process.h"

extern char** environ;

namespace zyra::platform {

os_window find_window(const char*) { return nullptr; }
bool is_window(os_window) { return false; }
bool post_window_message(os_window, uint32_t, uint64_t, int64_t) { return false; }

bool start_program(const program_launch& launch) {
  if (launch.file == nullptr) return false;
  std::string file = native_path(launch.file);
  std::string parameters = launch.parameters != nullptr ? launch.parameters : "";
  std::vector<char*> arguments{file.data()};
  if (!parameters.empty()) arguments.push_back(parameters.data());
  arguments.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  std::string directory = launch.directory != nullptr ? native_path(launch.directory) : "";
  if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  // The child is not waited for here: the host reaps it, or the end of the host does.
  pid_t child = 0;
  int failed = posix_spawn(&child, file.c_str(), &actions, nullptr, arguments.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return failed == 0;
}

void pump_thread_messages() {}

void debug_output(const char* text) {
  if (text == nullptr || !debug_output_reaches_stderr()) return;
  std::fputs(text, stderr);
}

bool debug_output_reaches_stderr() { return get_environment("ZYRA_DEBUG_OUTPUT").has_value(); }

}  // namespace zyra::platform
