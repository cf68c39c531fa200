/*
 * Orders overlapping capture work with an event guard, a process-wide priority count and a wrapper
 * around the capture mutex. The guard's event is set while the guard is free, reset by its taker
 * and set again on release. The wrapper adds a short hand-off lock, under which nesting, holder
 * and deferred stop change together.
 */
#include "module/capture_guards.h"

#include <utility>

#include "platform/process.h"

namespace zyra {

apiblock_handle::apiblock_handle() {
  set_manualreset(true);
  create();
  set();
  m_mutex.create();
}

apiblock_handle::~apiblock_handle() {
  m_mutex.close();
  close();
}

// The mutex lets one waiter at a time claim the event; a waiter that gives up after the time-out
// goes ahead all the same.
void apiblock_handle::take() {
  const std::thread::id self = std::this_thread::get_id();
  // Only a thread itself stores its own id here, so a match means a nested take, which must not
  // wait for its own release.
  if (m_holder.load(std::memory_order_acquire) == self) {
    m_depth.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  sync_lock lock(m_mutex);
  wait(apiblock_wait_ms);
  reset();
  m_depth.store(1, std::memory_order_relaxed);
  m_holder.store(self, std::memory_order_release);
}

void apiblock_handle::release() {
  if (m_holder.load(std::memory_order_acquire) == std::this_thread::get_id()) {
    // The old count comes back: an inner release reads 2 and keeps the guard, the outermost reads
    // 1 and goes on to open it.
    if (m_depth.fetch_sub(1, std::memory_order_relaxed) > 1) return;
    m_holder.store(std::thread::id{}, std::memory_order_release);
  }
  set();
}

namespace {

struct priority_state {
  std::mutex lock;
  int32_t raises = 0;
  platform::priority_class saved = platform::priority_class::normal;
};

priority_state& process_priority() {
  static priority_state state;
  return state;
}

}  // namespace

bool capture_priority::raise() {
  priority_state& state = process_priority();
  std::lock_guard lock(state.lock);
  // A second raise must not save again, or it would record high as the class to restore.
  if (state.raises == 0) {
    state.saved = platform::get_priority_class();
    platform::set_priority_class(platform::priority_class::high);  // best effort: capture goes on
  }
  ++state.raises;
  return true;
}

void capture_priority::give_back() {
  priority_state& state = process_priority();
  std::lock_guard lock(state.lock);
  if (state.raises == 0) return;
  if (--state.raises == 0) platform::set_priority_class(state.saved);
}

int32_t capture_priority::outstanding() {
  priority_state& state = process_priority();
  std::lock_guard lock(state.lock);
  return state.raises;
}

// Under the hand-off lock, with the mutex just taken.
void capture_exclusion::note_entered() {
  if (m_depth++ == 0) m_holder = std::this_thread::get_id();
}

void capture_exclusion::enter() {
  // Taken before the hand-off lock: waiting here with that lock held would block the holder in
  // leave(), which needs it to unlock.
  m_mutex.lock();
  std::lock_guard handoff(m_handoff);
  note_entered();
}

bool capture_exclusion::try_enter() {
  std::lock_guard handoff(m_handoff);
  if (!m_mutex.try_lock()) return false;
  note_entered();
  return true;
}

bool capture_exclusion::try_enter_internal_stop(uint32_t capture) {
  std::lock_guard handoff(m_handoff);
  if (m_mutex.try_lock()) {
    note_entered();
    return true;
  }
  // Still under the hand-off lock, so the holder cannot leave between the failed try and this
  // note. There is one slot: a later stop replaces an earlier one.
  m_deferred = capture;
  return false;
}

std::optional<uint32_t> capture_exclusion::leave(bool holder_is_stop) {
  std::optional<uint32_t> left;
  {
    std::lock_guard handoff(m_handoff);
    if (--m_depth == 0) {
      m_holder = std::thread::id{};
      left = std::exchange(m_deferred, std::nullopt);
    }
    m_mutex.unlock();
  }
  // A stop has just done what the deferred one would do.
  if (holder_is_stop) return std::nullopt;
  return left;
}

void capture_exclusion::close_gate(syncEvent& gate) {
  std::lock_guard handoff(m_handoff);
  const bool taken = m_mutex.try_lock();
  // The gate is reset whether or not the try succeeded.
  gate.reset();
  if (taken) m_mutex.unlock();
}

bool capture_exclusion::held_by_caller() {
  std::lock_guard handoff(m_handoff);
  return m_depth > 0 && m_holder == std::this_thread::get_id();
}

}  // namespace zyra
