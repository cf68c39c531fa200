#include "base/worker_thread.h"

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "platform/thread.h"
#include "platform/time.h"

namespace zyra {
namespace {

// What `on_timeout` is told: the wait found nothing signalled.
constexpr uint32_t wait_timeout_code = 258;
// A debugger may not have noticed the new thread yet when it is named at once.
constexpr uint32_t naming_delay_ms = 10;

struct priority_row {
  qthread_priority code;
  platform::thread_priority priority;
};

constexpr priority_row priority_rows[] = {
    {.code = qthread_priority::time_critical, .priority = platform::thread_priority::time_critical},
    {.code = qthread_priority::highest, .priority = platform::thread_priority::highest},
    {.code = qthread_priority::above_normal, .priority = platform::thread_priority::above_normal},
    {.code = qthread_priority::below_normal, .priority = platform::thread_priority::below_normal},
    {.code = qthread_priority::lowest, .priority = platform::thread_priority::lowest},
};

platform::thread_priority system_priority(qthread_priority code) {
  for (const priority_row& row : priority_rows) {
    if (row.code == code) return row.priority;
  }
  return platform::thread_priority::normal;
}

bool is_set(platform::os_handle event, uint32_t timeout_ms) {
  return platform::wait_one(event, timeout_ms).status == platform::wait_status::signalled;
}

}  // namespace

struct qThread::state {
  platform::thread thread;
  uint32_t thread_id = 0;
  // Entry 0 is the stop event (manual reset), entries 1 to n the worker events (auto reset).
  std::vector<platform::unique_handle> events;
  std::vector<platform::os_handle> wait_list;
  std::atomic<bool> stopped{true};
  uint32_t wait_timeout = platform::wait_infinite;
  // Set by `start` once it has stored the thread, so that `on_start` may use it.
  platform::unique_handle launched;
  platform::unique_handle started;
  platform::unique_handle ended;
  std::optional<std::string> name;
  // The object whose handlers the thread calls; cleared when the object goes, so that a thread
  // still running calls nothing more.
  std::atomic<qThread*> owner{nullptr};
};

qThread::qThread(int32_t worker_events) : m_state(std::make_shared<state>()) {
  state& shared = *m_state;
  shared.owner = this;
  int32_t count = (worker_events > 0 ? worker_events : 0) + 1;
  shared.events.emplace_back(platform::create_event(true));
  for (int32_t i = 1; i < count; ++i) shared.events.emplace_back(platform::create_event(false));
  for (const platform::unique_handle& event : shared.events) shared.wait_list.push_back(event.get());
  shared.launched.reset(platform::create_event(true));
  shared.started.reset(platform::create_event(true));
  shared.ended.reset(platform::create_event(true, true));
}

qThread::~qThread() {
  state& shared = *m_state;
  shared.owner = nullptr;
  if (!shared.stopped) {
    shared.stopped = true;
    platform::set_event(shared.events[0].get());
    if (shared.thread.started()) wait_for_end(shared);
  } else if (shared.thread.started() && is_set(shared.ended.get(), 0)) {
    // A thread that has left its loop by itself has only its return left: it is let run that out.
    shared.thread.join(thread_stop_wait_ms);
  }
  // A thread still running keeps the state alive through its own reference.
  shared.thread.close();
}

bool qThread::start() {
  state& shared = *m_state;
  shared.stopped = false;
  platform::reset_event(shared.events[0].get());
  platform::reset_event(shared.launched.get());
  platform::reset_event(shared.started.get());
  platform::reset_event(shared.ended.get());
  auto handed = std::make_unique<std::shared_ptr<state>>(m_state);
  if (!shared.thread.start(thread_procedure, handed.get())) {
    shared.stopped = true;
    platform::set_event(shared.ended.get());
    return false;
  }
  handed.release();  // the thread owns it now
  shared.thread_id = shared.thread.id();
  platform::set_event(shared.launched.get());
  return true;
}

bool qThread::wait_for_end(state& shared) {
  set_priority(qthread_priority::highest);
  platform::sleep_ms(0);
  if (!is_set(shared.ended.get(), 0)) {
    platform::sleep_ms(1);
    is_set(shared.ended.get(), thread_stop_wait_ms);
  }
  // Then the thread itself. Once its ended event is set it has only its return left, but that runs
  // in this library's code: the join lets none of it run on after the stop, when the library may be
  // unloaded next. On Windows a join ends as soon as the body has returned, which it can under the
  // loader's lock too, and the thread's hold on the library keeps the code there for its last steps.
  return shared.thread.join(thread_stop_wait_ms) == platform::wait_status::signalled;
}

bool qThread::stop(bool* forced, bool allow_termination) {
  state& shared = *m_state;
  if (forced != nullptr) *forced = false;
  shared.stopped = true;
  platform::set_event(shared.events[0].get());
  if (!shared.thread.started()) return true;
  bool ended = wait_for_end(shared);
  if (!ended && allow_termination) {
    // Where the system cannot end the thread, it runs on detached; either way it is given up.
    shared.thread.terminate(0);
    if (forced != nullptr) *forced = true;
  } else {
    shared.thread.close();
  }
  return true;
}

bool qThread::signal(int32_t index) {
  state& shared = *m_state;
  if (index < 0 || static_cast<std::size_t>(index) + 1 >= shared.events.size()) return false;
  return platform::set_event(shared.events[static_cast<std::size_t>(index) + 1].get());
}

bool qThread::set_priority(qthread_priority code) {
  m_state->thread.set_priority(system_priority(code));
  return true;
}

bool qThread::set_affinity(uint64_t mask) { return m_state->thread.set_affinity(mask); }

bool qThread::get_exitcode(uint32_t& code) const {
  if (!m_state->thread.started()) return false;
  code = m_state->thread.exit_code().value_or(thread_still_active);
  return true;
}

bool qThread::wait_started(uint32_t timeout_ms) { return is_set(m_state->started.get(), timeout_ms); }
bool qThread::wait_ended(uint32_t timeout_ms) { return is_set(m_state->ended.get(), timeout_ms); }
bool qThread::is_stopped() const { return m_state->stopped; }

void qThread::set_name(const char* name) {
  if (name == nullptr) {
    m_state->name.reset();
  } else {
    m_state->name = name;
  }
}

platform::os_handle qThread::get_stop_event() const { return m_state->events[0].get(); }
uint32_t qThread::thread_id() const { return m_state->thread_id; }

void qThread::on_start() {
  if (!m_state->name) return;
  platform::sleep_ms(naming_delay_ms);
  platform::set_current_thread_name(m_state->name->c_str());
}

void qThread::on_exit() {}

void qThread::run() { platform::wait_one(get_stop_event(), platform::wait_infinite); }

bool qThread::on_event(int32_t) { return true; }
bool qThread::on_timeout(uint32_t) { return true; }

uint32_t qThread::thread_procedure(void* context) {
  std::unique_ptr<std::shared_ptr<state>> handed(static_cast<std::shared_ptr<state>*>(context));
  std::shared_ptr<state> shared = std::move(*handed);
  handed.reset();
  // `on_start` may set the thread's priority or affinity, which needs the thread that `start`
  // stores only after the system has made it.
  platform::wait_one(shared->launched.get(), platform::wait_infinite);
  if (qThread* self = shared->owner) self->on_start();
  platform::set_event(shared->started.get());
  if (shared->events.size() == 1) {
    if (qThread* self = shared->owner) self->run();
  } else {
    event_loop(*shared);
  }
  if (qThread* self = shared->owner) self->on_exit();
  shared->stopped = true;
  platform::set_event(shared->ended.get());
  return 0;
}

// Polls first, so that `on_timeout` runs each time the queue of events has run dry; the stop event
// comes first in the list and so wins over pending work.
void qThread::event_loop(state& shared) {
  for (;;) {
    platform::wait_outcome woken = platform::wait_any(shared.wait_list, 0);
    if (woken.status == platform::wait_status::timeout) {
      qThread* self = shared.owner;
      if (self == nullptr || !self->on_timeout(wait_timeout_code)) return;
      woken = platform::wait_any(shared.wait_list, shared.wait_timeout);
    }
    if (woken.status != platform::wait_status::signalled || woken.index == 0) return;
    qThread* self = shared.owner;
    if (self == nullptr || !self->on_event(static_cast<int32_t>(woken.index) - 1)) return;
  }
}

}  // namespace zyra
