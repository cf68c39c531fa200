#include "viewcore/toolkit/calibration_poller.h"

#include "base/clock.h"
#include "platform/handle.h"
#include "platform/time.h"

namespace zyra {

// The thread: a look every interval, waiting on its stop event in between.
class calibration_poller::worker final : public qThread {
 public:
  explicit worker(calibration_poller& owner) : qThread(0), m_owner(owner) {}
  ~worker() override { stop(nullptr, false); }

 protected:
  void run() override {
    if (m_owner.m_firstLook == poller_first_look::at_once) {
      look_first();
      return;
    }
    if (m_owner.m_firstLook == poller_first_look::at_once_ends_on_answer) {
      look_until_answer();
      return;
    }
    while (true) {
      if (!interval_passed()) return;  // stopped
      const calibration_poll state = m_owner.m_poll();
      if (state != calibration_poll::running) {
        m_owner.finish_once(state);
        return;
      }
    }
  }

 private:
  // Waits one interval on the stop event: false when the thread was stopped.
  bool interval_passed() const {
    return platform::wait_one(get_stop_event(), calibration_poll_interval_ms).status == platform::wait_status::timeout;
  }

  // A look, then the interval; an ended calibration is wound up after it whether or not a stop
  // came, a running one is looked at again unless a stop came.
  void look_first() {
    while (true) {
      const calibration_poll state = m_owner.m_poll();
      const bool passed = interval_passed();
      if (state != calibration_poll::running) {
        m_owner.finish_once(state);
        return;
      }
      if (!passed) return;
    }
  }

  // A look, wound up at once when it tells the end, else the interval, unless a stop came.
  void look_until_answer() {
    while (true) {
      const calibration_poll state = m_owner.m_poll();
      if (state != calibration_poll::running) {
        m_owner.finish_once(state);
        return;
      }
      if (!interval_passed()) return;
    }
  }

  calibration_poller& m_owner;
};

calibration_poller::calibration_poller(poll_fn poll, finish_fn finish, poller_stop on_stop,
                                       poller_first_look first_look)
    : m_poll(std::move(poll)), m_finish(std::move(finish)), m_onStop(on_stop), m_firstLook(first_look) {}

calibration_poller::~calibration_poller() { cancel(); }

bool calibration_poller::start() {
  join();
  {
    std::lock_guard<std::mutex> held(m_finishLock);
    m_finished = false;
  }
  m_stopRequested.store(false, std::memory_order_release);
  m_running.store(true, std::memory_order_release);
  m_worker = std::make_unique<worker>(*this);
  if (m_worker->start()) return true;
  m_worker.reset();
  m_running.store(false, std::memory_order_release);
  return false;
}

void calibration_poller::stop() {
  join();
  if (!running()) return;
  switch (m_onStop) {
    case poller_stop::poll_and_finish:
      finish_once(m_poll());
      break;
    case poller_stop::finish:
      finish_once(calibration_poll::running);
      break;
    case poller_stop::leave_to_stop:
      cancel();
      break;
  }
}

void calibration_poller::cancel() {
  join();
  std::lock_guard<std::mutex> held(m_finishLock);
  m_finished = true;
  m_running.store(false, std::memory_order_release);
}

void calibration_poller::cancel_waiting() {
  join_waiting();
  cancel();
}

bool calibration_poller::finish_once(calibration_poll state) {
  {
    std::lock_guard<std::mutex> held(m_finishLock);
    if (m_finished) return false;
    m_finished = true;
  }
  // The winding-up runs without the lock: it sends requests and may report to the owner.
  m_finish(state);
  m_running.store(false, std::memory_order_release);
  return true;
}

void calibration_poller::join() {
  m_stopRequested.store(true, std::memory_order_release);
  if (m_worker == nullptr) return;
  m_worker->stop(nullptr, false);
  m_worker.reset();
}

void calibration_poller::join_waiting() {
  m_stopRequested.store(true, std::memory_order_release);
  if (m_worker == nullptr) return;
  m_worker->stop(nullptr, false);  // asks the thread to end; its wait is bounded
  m_worker->wait_ended(platform::wait_infinite);
  m_worker.reset();
}

std::optional<bool> poll_until(const std::function<std::optional<bool>()>& poll, uint32_t interval_ms,
                               uint32_t limit_ms) {
  const int64_t deadline = clock_ms(false) + int64_t{limit_ms};
  while (true) {
    if (std::optional<bool> answer = poll(); answer.has_value()) return answer;
    if (clock_ms(false) >= deadline) return std::nullopt;
    platform::sleep_ms(interval_ms);
  }
}

}  // namespace zyra
