// Threads on POSIX. The state is shared between the object and the running thread, so closing the
// object, or failing to terminate the thread (POSIX cannot end one thread safely), leaves a thread
// that runs on detached with its state alive. Priorities do their best: an unprivileged process
// cannot raise one again after lowering it, so they are left as the system chose.
#include "platform/thread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <mutex>

#include "platform/posix/clock_scale.h"

namespace zyra::platform {

struct thread_state {
  thread::body run = nullptr;
  void* context = nullptr;
  pthread_t handle{};

  std::mutex lock;  // guards the members below
  std::condition_variable changed;
  bool id_known = false;
  uint32_t id = 0;
  bool ended = false;
  uint32_t exit_code = 0;
  bool joined_or_detached = false;
};

namespace {

constexpr std::size_t max_thread_name = 15;  // without the terminator

void* thread_main(void* argument) {
  // The thread's own reference: its state outlives the object when the object is closed first.
  std::unique_ptr<std::shared_ptr<thread_state>> owned(static_cast<std::shared_ptr<thread_state>*>(argument));
  std::shared_ptr<thread_state> state = std::move(*owned);
  owned.reset();
  {
    std::lock_guard guard{state->lock};
    state->id = current_thread_id();
    state->id_known = true;
  }
  state->changed.notify_all();
  uint32_t code = state->run(state->context);
  {
    std::lock_guard guard{state->lock};
    state->exit_code = code;
    state->ended = true;
    // Let go while it ran: the thread frees its own resources as it ends.
    if (state->joined_or_detached) pthread_detach(pthread_self());
  }
  state->changed.notify_all();
  return nullptr;
}

// Lets the thread go. A thread that has returned is reaped here, since freeing an ended thread's
// resources from another thread would not be ordered after its last steps (the destructors of its
// thread-local objects); one still running detaches itself as it ends.
void let_go_once(thread_state& state) {
  std::unique_lock guard{state.lock};
  if (std::exchange(state.joined_or_detached, true) || !state.ended) return;
  guard.unlock();
  pthread_join(state.handle, nullptr);
}

}  // namespace

thread::thread() = default;
thread::thread(thread&&) noexcept = default;
thread& thread::operator=(thread&& other) noexcept {
  if (this != &other) {
    close();
    m_state = std::move(other.m_state);
  }
  return *this;
}
thread::~thread() { close(); }

bool thread::start(body run, void* context) {
  close();
  auto state = std::make_shared<thread_state>();
  state->run = run;
  state->context = context;
  auto handed = std::make_unique<std::shared_ptr<thread_state>>(state);
  if (pthread_create(&state->handle, nullptr, thread_main, handed.get()) != 0) return false;
  handed.release();  // the thread owns it now
  // The system gives a thread id at creation; here the thread tells it as its first step.
  std::unique_lock guard{state->lock};
  state->changed.wait(guard, [&] { return state->id_known; });
  guard.unlock();
  m_state = std::move(state);
  return true;
}

wait_status thread::join(uint32_t timeout_ms) {
  if (!m_state) return wait_status::failed;
  std::unique_lock guard{m_state->lock};
  auto ended = [&] { return m_state->ended; };
  if (timeout_ms == wait_infinite) {
    m_state->changed.wait(guard, ended);
  } else if (!m_state->changed.wait_for(guard, posix::real_duration_ms(timeout_ms), ended)) {
    return wait_status::timeout;
  }
  // The body has returned; reap the thread, which has only its last steps left.
  if (!std::exchange(m_state->joined_or_detached, true)) {
    guard.unlock();
    pthread_join(m_state->handle, nullptr);
  }
  return wait_status::signalled;
}

bool thread::has_ended() const {
  if (!m_state) return true;
  std::lock_guard guard{m_state->lock};
  return m_state->ended;
}

std::optional<uint32_t> thread::exit_code() const {
  if (!m_state) return std::nullopt;
  std::lock_guard guard{m_state->lock};
  if (!m_state->ended) return std::nullopt;
  return m_state->exit_code;
}

bool thread::terminate(uint32_t) {
  if (!m_state) return false;
  if (has_ended()) return true;
  let_go_once(*m_state);
  return false;
}

void thread::close() {
  if (!m_state) return;
  let_go_once(*m_state);
  m_state.reset();
}

bool thread::set_priority(thread_priority) { return m_state != nullptr; }

bool thread::set_affinity(uint64_t mask) {
  if (!m_state) return false;
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int cpu = 0; cpu < 64; ++cpu) {
    if ((mask >> cpu) & 1) CPU_SET(cpu, &set);
  }
  std::lock_guard guard{m_state->lock};
  if (!m_state->ended) pthread_setaffinity_np(m_state->handle, sizeof(set), &set);
  return true;
}

uint32_t thread::id() const { return m_state ? m_state->id : 0; }

uint32_t current_thread_id() { return static_cast<uint32_t>(::syscall(SYS_gettid)); }

void set_current_thread_name(const char* name) {
  if (name == nullptr) return;
  char shortened[max_thread_name + 1] = {};
  std::strncpy(shortened, name, max_thread_name);
  pthread_setname_np(pthread_self(), shortened);
}

uint64_t process_affinity_mask() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) != 0) return 1;
  uint64_t mask = 0;
  for (int cpu = 0; cpu < 64; ++cpu) {
    if (CPU_ISSET(cpu, &set)) mask |= uint64_t{1} << cpu;
  }
  return mask != 0 ? mask : 1;
}

}  // namespace zyra::platform
