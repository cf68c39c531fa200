// Locks and signals between the module's threads: the `syncobj` family (event, recursive mutex,
// one-shot timer) around one waitable handle each, the named mutex that other processes see, and
// the test of a gate handle that a host hands in.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/handle.h"

namespace zyra {

// What `syncobj::wait` answers, by the numbers its callers compare with.
enum class sync_wait : uint32_t {
  done = 0,         // signalled, abandoned or failed: the object no longer blocks
  no_object = 257,  // never created, or closed
  timed_out = 258,
};

class syncobj {
 public:
  syncobj() = default;
  syncobj(const syncobj&) = delete;
  syncobj& operator=(const syncobj&) = delete;
  virtual ~syncobj();

  // True when the object exists afterwards.
  virtual bool create() = 0;
  virtual void close();
  // Milliseconds, platform::wait_infinite to wait without end.
  virtual sync_wait wait(uint32_t timeout_ms);
  virtual platform::os_handle get_handle() const;

  // Takes effect at the next create.
  void set_manualreset(bool manual_reset) { m_manualReset = manual_reset; }

 protected:
  bool m_manualReset = false;
  platform::unique_handle m_handle;
};

class syncEvent : public syncobj {
 public:
  // An unnamed event, not signalled.
  bool create() override;
  virtual bool set();
  virtual bool reset();
};

// Recursive for its owner thread; the thread that locked it unlocks it.
class syncMutex : public syncobj {
 public:
  // An unnamed mutex, not owned; nothing to do when it exists already.
  bool create() override;
  // False only when there is no mutex; an abandoned mutex counts as taken.
  virtual bool lock();
  virtual bool try_lock();
  virtual void unlock();
};

class syncTimer : public syncobj {
 public:
  bool create() override;
  // Fires once, `ms` milliseconds from now; a negative time fires at once.
  void set_ms(int32_t ms);
  void set_now();
  // A timer that has fired stays signalled until a wait consumes it.
  void cancel();
};

// The scope of one lock of a `syncMutex`.
class sync_lock {
 public:
  explicit sync_lock(syncMutex& mutex) : m_mutex(mutex), m_locked(mutex.lock()) {}
  sync_lock(const sync_lock&) = delete;
  sync_lock& operator=(const sync_lock&) = delete;
  ~sync_lock() {
    if (m_locked) m_mutex.unlock();
  }
  bool locked() const { return m_locked; }

 private:
  syncMutex& m_mutex;
  bool m_locked;
};

// A mutex that other processes see by its name; created unowned.
class globalMutex {
 public:
  explicit globalMutex(const char* name);
  globalMutex(const globalMutex&) = delete;
  globalMutex& operator=(const globalMutex&) = delete;
  virtual ~globalMutex();

  // Each is true only when the mutex was taken cleanly: an abandoned one does not count.
  virtual bool lock();
  virtual bool try_lock();
  virtual void unlock();
  bool lock_timed(uint32_t timeout_ms);

  bool existed_already() const { return m_existed; }
  const std::string& name() const { return m_name; }

 private:
  platform::unique_handle m_handle;
  std::string m_name;
  bool m_existed = false;
};

// Waits until one of the handles is signalled; the lowest index wins and only it is consumed.
platform::wait_outcome wait_for_any(std::span<const platform::os_handle> handles, uint32_t timeout_ms);

// How a gate handle (a host's event or mutex) tests at once, by the numbers its callers use.
enum class gate_state : int32_t { closed = 0, abandoned = 1, signalled = 2 };
gate_state test_gate(platform::os_handle gate);

}  // namespace zyra
