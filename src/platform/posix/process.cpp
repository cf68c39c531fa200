// The process on POSIX. The interrupt handler only writes a byte to a pipe; a thread of this layer
// reads it, makes the call and ends the process, since almost nothing is safe inside a handler.
#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/files.h"
#include "platform/text.h"
#include "platform/thread.h"

namespace zyra::platform {
namespace {

// The POSIX spelling of a variable that the system spells in another case.
const char* posix_variable(const char* name) {
  if (name != nullptr && equal_nocase(name, "Path")) return "PATH";
  return name;
}

struct interrupt_watch {
  std::mutex lock;  // guards the members below
  interrupt_handler handler = nullptr;
  struct sigaction previous {};
  int pipe_fds[2] = {-1, -1};
  // Our own thread kind: one still running when the process ends is simply left behind.
  thread watcher;
};

interrupt_watch& watch() {
  static interrupt_watch instance;
  return instance;
}

// The write end, for the handler: an atomic int, since the handler may run on any thread.
std::atomic<int> g_interrupt_write_fd{-1};

constexpr unsigned char stop_watching = 0;

void on_signal(int signal) {
  int saved = errno;
  int fd = g_interrupt_write_fd.load();
  auto byte = static_cast<unsigned char>(signal);
  if (fd >= 0) [[maybe_unused]]
    ssize_t written = ::write(fd, &byte, 1);
  errno = saved;
}

// Nothing of the process is destroyed on the way out: the host's threads may still be inside the
// module, whose handler has closed what must be closed; only the output still buffered is written.
[[noreturn]] void end_interrupted_process(int signal) {
  std::fflush(nullptr);
  std::_Exit(static_cast<int>(interrupted_exit_code(signal)));
}

uint32_t watch_loop(void*) {
  interrupt_watch& state = watch();
  unsigned char byte = stop_watching;
  while (::read(state.pipe_fds[0], &byte, 1) < 0 && errno == EINTR) {
  }
  if (byte == stop_watching) return 0;
  state.handler(byte);
  end_interrupted_process(byte);
}

}  // namespace

std::optional<std::string> get_environment(const char* name) {
  const char* value = name != nullptr ? std::getenv(posix_variable(name)) : nullptr;
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

bool set_environment(const char* name, const char* value) {
  if (name == nullptr || *name == '\0') return false;
  if (value == nullptr) return ::unsetenv(posix_variable(name)) == 0;
  return ::setenv(posix_variable(name), value, 1) == 0;
}

std::string expand_environment(std::string_view text) {
  std::string expanded;
  while (!text.empty()) {
    std::size_t open = text.find('%');
    std::size_t close = open == std::string_view::npos ? open : text.find('%', open + 1);
    if (close == std::string_view::npos) break;
    expanded.append(text.substr(0, open));
    std::string name(text.substr(open + 1, close - open - 1));
    if (auto value = name.empty() ? std::nullopt : get_environment(name.c_str())) {
      expanded += *value;
      text.remove_prefix(close + 1);
    } else {
      // An unknown name stays as it stands; its closing "%" may open the next one.
      expanded.append(text.substr(open, close - open));
      text.remove_prefix(close);
    }
  }
  expanded.append(text);
  return expanded;
}

std::optional<std::string> current_directory() {
  char buffer[PATH_MAX];
  if (::getcwd(buffer, sizeof(buffer)) == nullptr) return std::nullopt;
  return std::string(buffer);
}

bool set_current_directory(const char* path) { return path != nullptr && ::chdir(native_path(path).c_str()) == 0; }

priority_class get_priority_class() { return priority_class::normal; }
bool set_priority_class(priority_class) { return true; }

bool watch_interrupt(interrupt_handler on_interrupt) {
  interrupt_watch& state = watch();
  std::lock_guard guard{state.lock};
  if (state.handler != nullptr || on_interrupt == nullptr) return false;
  if (::pipe2(state.pipe_fds, O_CLOEXEC) != 0) return false;
  state.handler = on_interrupt;
  if (!state.watcher.start(watch_loop, nullptr)) {
    ::close(state.pipe_fds[0]);
    ::close(state.pipe_fds[1]);
    state.handler = nullptr;
    return false;
  }
  g_interrupt_write_fd.store(state.pipe_fds[1]);
  struct sigaction ours {};
  ours.sa_handler = on_signal;
  sigemptyset(&ours.sa_mask);
  ours.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &ours, &state.previous);
  return true;
}

void unwatch_interrupt() {
  interrupt_watch& state = watch();
  std::lock_guard guard{state.lock};
  if (state.handler == nullptr) return;
  struct sigaction current {};
  ::sigaction(SIGINT, nullptr, &current);
  if (current.sa_handler == on_signal) ::sigaction(SIGINT, &state.previous, nullptr);
  g_interrupt_write_fd.store(-1);
  // Called from the handler, on the way out of the process: the watching thread cannot wait for
  // its own end, and the process takes it and the pipe along.
  if (state.watcher.id() == current_thread_id()) return;
  unsigned char byte = stop_watching;
  [[maybe_unused]] ssize_t written = ::write(state.pipe_fds[1], &byte, 1);
  state.watcher.join(wait_infinite);
  state.watcher.close();
  ::close(state.pipe_fds[0]);
  ::close(state.pipe_fds[1]);
  state.pipe_fds[0] = state.pipe_fds[1] = -1;
  state.handler = nullptr;
}

uint32_t interrupted_exit_code(int signal) {
  constexpr uint32_t signal_exit_base = 128;
  return signal_exit_base + static_cast<uint32_t>(signal);
}

void exit_process(uint32_t code) { std::exit(static_cast<int>(code)); }

uint32_t current_process_id() { return static_cast<uint32_t>(::getpid()); }

bool error_output_is_terminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace zyra::platform
