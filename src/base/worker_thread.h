// `qThread`, the base of every background thread of the module: it owns the thread, a stop event,
// a few auto-reset worker events and the started and ended events, and runs an event loop on the
// thread that calls the subclass's handlers. A stop request always wins over pending work.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/handle.h"

namespace zyra {

// Priority codes of `qThread::set_priority`; any other code is normal.
enum class qthread_priority : int32_t {
  time_critical = 1,
  highest = 2,
  above_normal = 3,
  normal = 4,
  below_normal = 5,
  lowest = 6,
};

// The exit code that a thread reports while it runs.
inline constexpr uint32_t thread_still_active = 259;
// How long a stop waits for the thread to end, twice over.
inline constexpr uint32_t thread_stop_wait_ms = 5000;

class qThread {
 public:
  // `worker_events` auto-reset events besides the stop event; 0 makes `run` the thread's body.
  explicit qThread(int32_t worker_events);
  qThread(const qThread&) = delete;
  qThread& operator=(const qThread&) = delete;
  // Stops a running thread without terminating it. A subclass stops its thread in its own
  // destructor, since the thread calls its handlers.
  virtual ~qThread();

  // True when the thread was created.
  virtual bool start();
  // Asks the thread to end and waits for it (twice 5 s). `forced` tells whether it had to be
  // given up: terminated where the system can, else left running detached. Always true.
  virtual bool stop(bool* forced, bool allow_termination);
  // Sets worker event `index` (0 to n-1).
  virtual bool signal(int32_t index);
  virtual bool set_priority(qthread_priority code);
  // Binds a started thread to the processors of the mask (bit n is processor n).
  bool set_affinity(uint64_t mask);
  // The thread's exit code, `thread_still_active` while it runs; false without a thread.
  virtual bool get_exitcode(uint32_t& code) const;
  virtual bool wait_started(uint32_t timeout_ms);
  virtual bool wait_ended(uint32_t timeout_ms);
  virtual bool is_stopped() const;

  // The name an attached debugger shows; null clears it.
  void set_name(const char* name);
  // For bodies that wait on the stop event themselves.
  platform::os_handle get_stop_event() const;
  uint32_t thread_id() const;

 protected:
  // Called first on the new thread; names it.
  virtual void on_start();
  // Called last on the thread, before the ended event is set.
  virtual void on_exit();
  // The body when there are no worker events: waits for the stop event.
  virtual void run();
  // One signalled worker event; false ends the thread.
  virtual bool on_event(int32_t index);
  // The thread is about to block with no event signalled; false ends the thread.
  virtual bool on_timeout(uint32_t wait_result);

 private:
  struct state;
  static uint32_t thread_procedure(void* context);
  static void event_loop(state& shared);
  // True when the thread has ended (on Windows: its body has returned) within the stop's waits.
  bool wait_for_end(state& shared);

  // Shared with the running thread, so that a thread left running never touches freed memory.
  std::shared_ptr<state> m_state;
};

}  // namespace zyra
