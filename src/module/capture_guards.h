// What keeps a camera's capture transitions apart and undoes their process-wide effects: the
// blocking-call guard that start, stop and buffer recording take, the counted raise of the process
// priority class that overlapping captures of several cameras share, and the hand-off by which an
// internal stop that finds the capture mutex held is run by the holder once it lets go.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

#include "base/sync_objects.h"

namespace zyra {

// Capture start, stop and buffer recording take it for their whole run, so that they follow one
// another, and always after the capture mutex, so that no transition holds it while it waits for
// that mutex. It never blocks longer than `apiblock_wait_ms`, but the capture mutex before it has no
// such limit: a transition stuck in a view holds the next one until it returns. The thread that
// holds it takes it again at once.
inline constexpr uint32_t apiblock_wait_ms = 3000;

class apiblock_handle : public syncEvent {
 public:
  apiblock_handle();
  ~apiblock_handle() override;

  void take();
  void release();

 private:
  syncMutex m_mutex;
  std::atomic<std::thread::id> m_holder{};  // the thread inside the guard, while one is
  std::atomic<int32_t> m_depth{0};          // its nesting; a holder past the time-out may meet another
};

// The scope of one hold of the blocking-call guard.
class apiblock_scope {
 public:
  explicit apiblock_scope(apiblock_handle& guard) : m_guard(guard) { m_guard.take(); }
  apiblock_scope(const apiblock_scope&) = delete;
  apiblock_scope& operator=(const apiblock_scope&) = delete;
  ~apiblock_scope() { m_guard.release(); }

 private:
  apiblock_handle& m_guard;
};

// The process runs in the high priority class while any camera captures. The first raise saves the
// class the process had, the last give-back restores it; a camera gives back only what it took.
class capture_priority {
 public:
  // True when this call took a count (the class is high afterwards).
  static bool raise();
  static void give_back();
  // Raises outstanding in the process.
  static int32_t outstanding();
};

// Stops and buffer operations exclude each other through the capture mutex. An internal stop (from
// the view's threads) never waits for it: when it is held, the stop is remembered with the capture
// it belongs to, and the holder runs it when it lets go, unless the holder is a stop itself.
class capture_exclusion {
 public:
  explicit capture_exclusion(syncMutex& mutex) : m_mutex(mutex) {}
  capture_exclusion(const capture_exclusion&) = delete;
  capture_exclusion& operator=(const capture_exclusion&) = delete;

  void enter();
  bool try_enter();
  // False when the mutex is held elsewhere; the stop of `capture` is then left to the holder.
  bool try_enter_internal_stop(uint32_t capture);
  // The capture whose internal stop the caller must run now, if one was left while it held the
  // mutex and it is not a stop itself.
  std::optional<uint32_t> leave(bool holder_is_stop);
  // True on the thread that holds the mutex through this exclusion.
  bool held_by_caller();
  // Resets `gate` with the mutex tried around it, never waiting for it: an internal stop that looks
  // meanwhile does not take the brief hold for a holder that would run it.
  void close_gate(syncEvent& gate);

 private:
  void note_entered();

  syncMutex& m_mutex;
  std::mutex m_handoff;  // a deferred stop is recorded and taken over atomically with the mutex
  int32_t m_depth = 0;   // the holder's nesting, written only while holding the mutex
  std::thread::id m_holder;
  std::optional<uint32_t> m_deferred;
};

}  // namespace zyra
