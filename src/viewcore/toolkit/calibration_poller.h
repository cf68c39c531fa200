// Watching a calibration that the camera runs by itself: a thread asks the driver every 100 ms how
// it stands, and winds it up once when it has ended. Beside it, the blocking form for a command
// whose status a request thread waits for.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

#include "base/worker_thread.h"

namespace zyra {

// What one look at the camera says.
enum class calibration_poll { running, done, failed };

// What a stop of the thread does with a calibration that has not ended.
enum class poller_stop {
  poll_and_finish,  // one more look, then the winding-up with its answer
  finish,           // the winding-up at once, told that the calibration is still running
  leave_to_stop,    // nothing: the driver's own stop winds up
};

// When the thread takes its first look.
enum class poller_first_look {
  after_interval,          // one interval after the start; an answer that the calibration ended winds up at once
  at_once,                 // as it starts; after an answer that it ended, the interval still passes before the
                           // winding-up, which a stop only hastens
  at_once_ends_on_answer,  // as it starts, and an answer that it ended winds up at once
};

inline constexpr uint32_t calibration_poll_interval_ms = 100;

class calibration_poller {
 public:
  using poll_fn = std::function<calibration_poll()>;
  // Called at most once a run, on the poller's thread or on the thread that stops it.
  using finish_fn = std::function<void(calibration_poll)>;

  calibration_poller(poll_fn poll, finish_fn finish, poller_stop on_stop,
                     poller_first_look first_look = poller_first_look::after_interval);
  calibration_poller(const calibration_poller&) = delete;
  calibration_poller& operator=(const calibration_poller&) = delete;
  ~calibration_poller();

  // Starts a run; a previous run is stopped and joined first. Call it with no lock held that
  // `poll` or `finish` take.
  bool start();
  // Ends the run as the stop rule says and joins the thread; the same rule for locks.
  void stop();
  // Joins the thread without winding up, for an owner that is going away.
  void cancel();
  // The same, waiting for the thread however long its look takes: for an owner whose look may
  // outlast the bounded wait of a stop and whose state goes away after this.
  void cancel_waiting();
  // Whether a stop or cancel has been asked for since the run started: a look that retries asks
  // this between its tries.
  bool stop_requested() const { return m_stopRequested.load(std::memory_order_acquire); }
  // Whether a run has not yet been wound up or stopped.
  bool running() const { return m_running.load(std::memory_order_acquire); }

 private:
  class worker;
  // Winds up once a run; true for the call that did it.
  bool finish_once(calibration_poll state);
  void join();
  void join_waiting();

  poll_fn m_poll;
  finish_fn m_finish;
  poller_stop m_onStop;
  poller_first_look m_firstLook;
  std::mutex m_finishLock;  // orders the winding-up between the thread and a stop
  bool m_finished = true;   // guarded by m_finishLock
  std::atomic<bool> m_running{false};
  std::atomic<bool> m_stopRequested{false};
  std::unique_ptr<worker> m_worker;
};

// Asks `poll` every `interval_ms` until it gives an answer, at most `limit_ms` long on the
// module's clock: the answer, or none when the limit passed first.
std::optional<bool> poll_until(const std::function<std::optional<bool>()>& poll, uint32_t interval_ms,
                               uint32_t limit_ms);

}  // namespace zyra
