// The objects a host's wait blocks on: one event or timer for each host event bit, the failures that
// end a wait early, and a lost-frame watchdog of two alternating timers. The view's reports raise
// them, capture control arms and resets them, and `wait` turns the object that fired back into an
// event bit or a result code. Each camera object owns one; its objects live as long as it does, so a
// close never pulls them from under a waiter: it wakes the waiters with a reason instead.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "base/flags.h"
#include "base/result.h"
#include "platform/handle.h"
#include "viewcore/view_base.h"

namespace zyra {

constexpr uint32_t host_event_bit(host_event event) { return static_cast<uint32_t>(event); }

// Host event bits of a wait mask: those a view reports and lists in its event capabilities, and a
// record writer's. Bits without an object (0x80, 0x800, above 0x20000) select nothing.
enum class wait_bit : uint32_t {
  frame_transferred = host_event_bit(host_event::frame_transferred),
  frame_ready = host_event_bit(host_event::frame_ready),
  capture_end = host_event_bit(host_event::capture_end),
  exposure_end = host_event_bit(host_event::exposure_end),
  capture_stopped = host_event_bit(host_event::capture_stopped),
  frames_published = host_event_bit(host_event::frames_published),
  record_frame = host_event_bit(host_event::record_frame),  // data frames copied to the record buffer
  writer_ended = 0x100,
  writer_nearly_full = 0x200,  // the record queue is above 80 percent
  writer_frame_lost = 0x400,   // a frame was refused, overwritten or changed before it was written
  writer_out_of_resources = 0x1000,
  writer_failed = 0x2000,
  writer_lost_marker = 0x4000,  // a frame the view never delivered reached the writer
  frame_recorded = 0x8000,      // a buffered-recording frame reached the file
  // Manual reset: stays raised until view events 24 or 27.
  event_10000 = host_event_bit(host_event::event_10000),
  event_20000 = host_event_bit(host_event::event_20000),
};
ZYRA_FLAG_ENUM(wait_bit)

// One object of a wait set, around one handle of the system.
class zyrawait_syncobj {
 public:
  explicit zyrawait_syncobj(platform::os_handle handle) : m_handle(handle) {}
  zyrawait_syncobj(const zyrawait_syncobj&) = delete;
  zyrawait_syncobj& operator=(const zyrawait_syncobj&) = delete;
  virtual ~zyrawait_syncobj() = default;

  virtual void signal();
  virtual void reset();
  platform::os_handle handle() const { return m_handle.get(); }

 protected:
  platform::unique_handle m_handle;
};

class zyrawait_event : public zyrawait_syncobj {
 public:
  explicit zyrawait_event(bool manual_reset);
};

// A one-shot, auto-reset waitable timer.
class zyrawait_timer : public zyrawait_syncobj {
 public:
  zyrawait_timer();
  // Fires at once.
  void signal() override;
  // Consumes a signal that is pending and cancels the timer.
  void reset() override;
  // Stops a timer that has not fired; a signal that is pending stays.
  void cancel();
  // Fires `seconds` from now; a period that is not positive fires at once.
  void start(double seconds);
};

// Which watchdog timer: A and B alternate, so that two triggered frames may be outstanding.
enum class watchdog_timer : int32_t { none = -1, a = 0, b = 1 };

struct watchdog_indices {
  watchdog_timer armed = watchdog_timer::none;    // the timer most recently armed
  watchdog_timer pending = watchdog_timer::none;  // the timer that the next watched report cancels
};

class waitset {
 public:
  // `trace_object`: the camera whose address the trace records carry.
  explicit waitset(const void* trace_object);
  waitset(const waitset&) = delete;
  waitset& operator=(const waitset&) = delete;
  // Wakes the waiters and lets them leave first.
  ~waitset();

  // At open: clears every signal and lets waits block again. With trigger emulation, the frame
  // events come from timers one emulation interval after the frame; without the watchdog (a view
  // that reports its own exposure events) arming does nothing. ZYRAERR_NORESOURCE when the system
  // gave no objects.
  result open(bool trigger_emulation, bool watchdog_enabled);
  // Wakes every waiter with `reason`; later waits answer it at once until the next open.
  void abort(result reason);
  // At close: aborts with ZYRAERR_ABORT and returns once no waiter is inside.
  void close();
  // At capture start (with the view's emulation interval, seconds) and at buffer recording (0):
  // nothing armed, nothing raised.
  void reset(double emulation_interval);

  // Blocks until an object that `mask` selects, a failure or `abort_handle` fires, or the time-out
  // ends; the watchdog, failures and the close come first. An event answers 1 and leaves its single
  // bit in `mask`. A time-out of platform::wait_infinite waits without end; any other of 0x80000000
  // or more is 0. A watchdog that woke the wait answers ZYRAERR_MISSINGFRAME when
  // `missing_frame_trouble` says so, else ZYRAERR_LOSTFRAME; it is asked then only, since asking
  // it goes to the grabber.
  result wait(uint32_t& mask, uint32_t timeout_ms, platform::os_handle abort_handle,
              const std::function<bool()>& missing_frame_trouble);

  // ---- Raised by the view's reports ----
  void raise(wait_bit bit);
  void lower(wait_bit bit);
  // The next waiter woken by it answers `code`; it stays stored until another replaces it.
  void set_wait_error(result code);
  void raise_invalid_image();
  void raise_no_connection();
  // The exposure of a frame ended: with the watchdog following exposure ends, the frame arrived.
  void on_exposure_end();
  void on_frame_transferred(bool exposure_end_with_frame);
  void on_frame_ready();

  // ---- Lost-frame watchdog ----
  // Starts the next timer for a frame expected within `period` seconds; a non-zero `event_bit`
  // becomes the report that cancels it (exposure end for 0x8, else each transferred frame).
  void arm_watchdog(double period, uint32_t event_bit);
  // A watched frame arrived.
  void cancel_pending_watchdog();
  watchdog_indices watchdog_state() const;
  // Puts back the indices remembered before a trigger that failed, and cancels what it armed.
  void restore_watchdog(watchdog_indices remembered);
  // A capture error: the waiter gets the lost-frame answer now.
  void fire_watchdog_now();
  // A software-triggered frame will not come: the pending timer fires now, and nothing stays armed.
  void fire_watchdog_for_trigger();
  // The pending timer is cancelled without firing.
  void drop_pending_watchdog();
  void forget_watchdog();

  uint32_t watchdog_event_bit() const { return m_watchdogEventBit.load(std::memory_order_relaxed); }
  double emulation_interval() const { return m_emulationInterval.load(std::memory_order_relaxed); }
  bool uses_trigger_emulation() const { return m_triggerEmulation.load(std::memory_order_relaxed); }

  // The objects, in the order of the wait list.
  enum class object : uint8_t {
    watchdog_a,
    watchdog_b,
    invalid_image,
    no_connection,
    wait_error,
    exposure_end,
    frame_transferred,
    frame_ready,
    frames_published,
    capture_end,
    capture_stopped,
    record_frame,
    writer_ended,
    writer_nearly_full,
    writer_frame_lost,
    writer_out_of_resources,
    writer_failed,
    writer_lost_marker,
    frame_recorded,
    event_10000,
    event_20000,
    frame_transferred_timer,  // in place of the event with trigger emulation
    frame_ready_timer,
    closed,  // set while the camera is closed or being closed
    count,
  };

 private:
  class waiter_scope;

  zyrawait_syncobj& at(object which) const { return *m_objects[static_cast<size_t>(which)]; }
  zyrawait_timer& timer(object which) const;
  zyrawait_timer& watchdog(watchdog_timer which) const;
  object object_of(wait_bit bit) const;
  // The frame event, or with trigger emulation its timer one interval later.
  void raise_frame_event(object event, object emulation_timer);
  // Callers hold m_watchdogLock.
  void cancel_watchdog_locked(watchdog_timer which);
  void trace(int32_t code) const;

  const void* m_traceObject;
  std::array<std::unique_ptr<zyrawait_syncobj>, static_cast<size_t>(object::count)> m_objects;
  std::atomic<int32_t> m_waitError{ZYRAERR_NONE};
  std::atomic<int32_t> m_closedReason{ZYRAERR_ABORT};  // ZYRAERR_NONE while open
  std::mutex m_waitersLock;
  std::condition_variable m_waitersGone;
  int32_t m_waiters = 0;  // threads inside `wait`
  std::atomic<double> m_emulationInterval{0};
  std::atomic<bool> m_triggerEmulation{false};
  std::atomic<bool> m_watchdogEnabled{true};
  std::atomic<uint32_t> m_watchdogEventBit{static_cast<uint32_t>(wait_bit::frame_transferred)};
  // The trigger path (host threads, the emulation thread) and the event path (the view's threads)
  // both move the watchdog; its indices and timers change together under this lock.
  mutable std::mutex m_watchdogLock;
  watchdog_indices m_watchdog;
};

}  // namespace zyra
