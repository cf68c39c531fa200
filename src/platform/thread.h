// Threads of the system: start, join with a time-out, exit code, priority, affinity and the names
// shown in a debugger. A thread's state is shared with the running thread, so a thread that is
// closed or cannot be terminated runs on detached without touching freed memory.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/handle.h"

namespace zyra::platform {

// The system's priority levels, by their number there.
enum class thread_priority : int32_t {
  idle = -15,
  lowest = -2,
  below_normal = -1,
  normal = 0,
  above_normal = 1,
  highest = 2,
  time_critical = 15,
};

struct thread_state;

class thread {
 public:
  using body = uint32_t (*)(void* context);

  thread();
  thread(thread&&) noexcept;
  thread& operator=(thread&&) noexcept;
  thread(const thread&) = delete;
  thread& operator=(const thread&) = delete;
  // Closes the handle; a thread still running goes on detached.
  ~thread();

  // Starts `run(context)` at once with the default stack; false when no thread could be made.
  bool start(body run, void* context);
  bool started() const { return m_state != nullptr; }

  // Waits until the thread has returned: signalled, or timeout.
  wait_status join(uint32_t timeout_ms);
  bool has_ended() const;
  // The value the body returned; nothing while it runs.
  std::optional<uint32_t> exit_code() const;
  // Ends a running thread at once where the system can; false where it cannot, and the thread
  // then goes on running, detached, with its state alive.
  bool terminate(uint32_t exit_code);
  // Forgets the thread; a running one goes on detached.
  void close();

  bool set_priority(thread_priority priority);
  // Binds the thread to the processors of the mask (bit n is processor n); best effort on POSIX.
  bool set_affinity(uint64_t mask);
  uint32_t id() const;

 private:
  std::shared_ptr<thread_state> m_state;
};

uint32_t current_thread_id();
// The name a debugger shows for the calling thread.
void set_current_thread_name(const char* name);
// The processors the process may run on, bit n for processor n; at least one bit.
uint64_t process_affinity_mask();

}  // namespace zyra::platform
