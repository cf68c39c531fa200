// The wait set's objects, the host's wait on them, and the lost-frame watchdog's two timers.
#include "module/wait_set.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/api_trace.h"
#include "base/clock.h"
#include "base/sync_objects.h"
#include "platform/time.h"

namespace zyra {
namespace {

using object = waitset::object;

// Waits are cut into slices of this length, with the rest of the time slice given away between them.
constexpr uint32_t k_waitSliceMs = 200;
constexpr double k_timerUnitsPerSecond = 1e7;  // the system's timers count in 100-ns units
constexpr double k_microsecondsPerSecond = 1e6;

// Trace codes of the wait set and its watchdog.
namespace trace_code {
constexpr int32_t woken_by_watchdog_a = 0x10011;  // B: one more
constexpr int32_t trigger_fire_before_a = 0x10013;
constexpr int32_t trigger_fire_after_a = 0x10015;
constexpr int32_t cancel_pending_a = 0x10017;
constexpr int32_t fire_now_before_a = 0x10019;
constexpr int32_t fire_now_after_a = 0x1001B;
constexpr int32_t reset_watchdog_timers = 0x1001D;
constexpr int32_t reset_watchdog_indices = 0x1001E;
constexpr int32_t reset_events = 0x1001F;
constexpr int32_t reset_emulation_timers = 0x10020;
constexpr int32_t drop_pending_a = 0x10021;
constexpr int32_t armed_a = 0x10023;
constexpr int32_t frame_transferred = 0x10029;
}  // namespace trace_code

// An auto_event is lowered by the wait it ends, a manual_event stays raised until it is reset, and
// a timer signals by itself at its due time.
enum class object_kind : uint8_t { auto_event, manual_event, timer };

// Decides which class make_object builds, and timer() casts to zyrawait_timer without a check. A
// new timer object must therefore be listed here, or it becomes an auto-reset event and that cast
// is wrong.
constexpr object_kind kind_of(object which) {
  switch (which) {
    case object::watchdog_a:
    case object::watchdog_b:
    case object::frame_transferred_timer:
    case object::frame_ready_timer:
      return object_kind::timer;
    case object::event_10000:  // wakes every waiter until view events 24 or 27 lower it
    case object::closed:
      return object_kind::manual_event;
    default:
      return object_kind::auto_event;
  }
}

// Waited on whatever the mask, in this order after the close.
constexpr std::array k_alwaysWaited{object::watchdog_a, object::watchdog_b, object::invalid_image,
                                    object::no_connection, object::wait_error};

// The objects a mask selects, in the order of the wait list, which is their priority.
struct selectable_row {
  wait_bit bit;
  object event;
};
constexpr std::array k_selectable{
    selectable_row{wait_bit::exposure_end, object::exposure_end},
    selectable_row{wait_bit::frame_transferred, object::frame_transferred},
    selectable_row{wait_bit::frame_ready, object::frame_ready},
    selectable_row{wait_bit::frames_published, object::frames_published},
    selectable_row{wait_bit::capture_end, object::capture_end},
    selectable_row{wait_bit::capture_stopped, object::capture_stopped},
    selectable_row{wait_bit::record_frame, object::record_frame},
    selectable_row{wait_bit::writer_ended, object::writer_ended},
    selectable_row{wait_bit::writer_nearly_full, object::writer_nearly_full},
    selectable_row{wait_bit::writer_frame_lost, object::writer_frame_lost},
    selectable_row{wait_bit::writer_out_of_resources, object::writer_out_of_resources},
    selectable_row{wait_bit::writer_failed, object::writer_failed},
    selectable_row{wait_bit::writer_lost_marker, object::writer_lost_marker},
    selectable_row{wait_bit::frame_recorded, object::frame_recorded},
    selectable_row{wait_bit::event_10000, object::event_10000},
    selectable_row{wait_bit::event_20000, object::event_20000},
};

// The close, the fixed objects, every selectable one and the caller's abort handle.
constexpr size_t k_maxWaitList = 1 + k_alwaysWaited.size() + k_selectable.size() + 1;
// The sum is 1 + 5 + 16 + 1 = 23. A new row in either table raises it, and the build stops once a
// single wait could no longer take the full list.
static_assert(k_maxWaitList <= platform::max_wait_objects);

std::unique_ptr<zyrawait_syncobj> make_object(object which) {
  switch (kind_of(which)) {
    case object_kind::timer:
      return std::make_unique<zyrawait_timer>();
    case object_kind::manual_event:
      return std::make_unique<zyrawait_event>(true);
    case object_kind::auto_event:
      break;
  }
  return std::make_unique<zyrawait_event>(false);
}

// The trace codes of timer B follow those of A.
int32_t for_timer(int32_t code_of_a, watchdog_timer which) { return code_of_a + static_cast<int32_t>(which); }

watchdog_timer other(watchdog_timer which) {
  return which == watchdog_timer::a ? watchdog_timer::b : watchdog_timer::a;
}

// A wait for any of `handles`, in slices, until it ends otherwise than by a slice's time-out.
platform::wait_outcome wait_sliced(std::span<const platform::os_handle> handles, uint32_t timeout_ms) {
  const bool endless = timeout_ms == platform::wait_infinite;
  // The deadline is kept on a 32-bit clock, so a time-out of 0x80000000 or more lies behind it and
  // leaves no time at all. That is decided here, from the time-out alone: a clock that moves on
  // between two readings would otherwise put such a deadline nearly a whole turn ahead.
  if (timeout_ms == 0 || (!endless && timeout_ms > uint32_t{std::numeric_limits<int32_t>::max()}))
    return wait_for_any(handles, 0);
  // The sum may wrap round. The signed difference below still comes out right: a deadline of 0x100
  // seen at 0xFFFFFF80 leaves 0x180, which is 384 ms.
  const uint32_t deadline = static_cast<uint32_t>(clock_ms(false)) + timeout_ms;
  for (;;) {
    uint32_t slice = k_waitSliceMs;
    bool last = false;
    if (!endless) {
      const auto remaining = static_cast<int32_t>(deadline - static_cast<uint32_t>(clock_ms(false)));
      // A time-out of 450 ms runs as slices of 200, 200 and 50, the last one marked as such. With
      // exactly 200 left the slice is still a full one, and a final poll of 0 ms follows it.
      if (remaining < static_cast<int32_t>(k_waitSliceMs)) {
        slice = static_cast<uint32_t>(std::max(remaining, 0));
        last = true;
      }
    }
    const platform::wait_outcome outcome = wait_for_any(handles, slice);
    // A time-out of an inner slice is not the caller's time-out. Only the last slice may report
    // one; every other status goes back at once.
    if (outcome.status != platform::wait_status::timeout || last) return outcome;
    platform::yield_processor();
  }
}

}  // namespace

// ---- Objects ----

void zyrawait_syncobj::signal() { platform::set_event(m_handle.get()); }
// This and signal() work on event handles. zyrawait_timer overrides both, because a timer is
// raised through its due time and lowered by a wait that consumes the signal.
void zyrawait_syncobj::reset() { platform::reset_event(m_handle.get()); }

zyrawait_event::zyrawait_event(bool manual_reset) : zyrawait_syncobj(platform::create_event(manual_reset)) {}

zyrawait_timer::zyrawait_timer() : zyrawait_syncobj(platform::create_timer(false)) {}

// A due time of zero signals the timer at once, so raise() and the watchdog's fire calls can treat
// it like an event.
void zyrawait_timer::signal() { platform::set_timer(m_handle.get(), 0); }

void zyrawait_timer::reset() {
  // Creation may have failed; open() finds that out through the null handle.
  if (!m_handle) return;
  platform::wait_one(m_handle.get(), 0);  // consumes a signal that is pending
  cancel();
}

void zyrawait_timer::cancel() { platform::cancel_timer(m_handle.get()); }

// Takes seconds: 0.05 becomes 500000 units. A negative time or a NaN becomes 0, so the timer
// signals immediately.
void zyrawait_timer::start(double seconds) {
  // The due time is cut from a double: keep it where an int64 can hold it.
  constexpr double k_longest = static_cast<double>(std::numeric_limits<int64_t>::max() / 2);
  const double units = seconds * k_timerUnitsPerSecond;
  const double due = std::isnan(units) ? 0 : std::clamp(units, 0.0, k_longest);
  platform::set_timer(m_handle.get(), static_cast<int64_t>(due));
}

// ---- The set ----

waitset::waitset(const void* trace_object) : m_traceObject(trace_object) {
  // An object's index in the array is its enum value. A handle that could not be made is not
  // reported here but by open().
  for (size_t i = 0; i < m_objects.size(); ++i) m_objects[i] = make_object(static_cast<object>(i));
}

// Blocks until the last waiter has left, since a waiter still uses the objects and the lock that
// are about to go.
waitset::~waitset() { close(); }

result waitset::open(bool trigger_emulation, bool watchdog_enabled) {
  const bool complete =
      std::all_of(m_objects.begin(), m_objects.end(), [](const auto& made) { return made->handle() != nullptr; });
  // Returned before anything is changed, so a set that was closed stays closed.
  if (!complete) return ZYRAERR_NORESOURCE;
  // Signals left from an earlier session would end the first wait of the new one. The close object
  // is left out because it has to stay raised until the rest is ready.
  for (const auto& made : m_objects)
    if (made.get() != &at(object::closed)) made->reset();
  {
    std::lock_guard guard(m_watchdogLock);
    m_watchdog = {};
  }
  m_triggerEmulation.store(trigger_emulation, std::memory_order_relaxed);
  m_watchdogEnabled.store(watchdog_enabled, std::memory_order_relaxed);
  m_emulationInterval.store(0, std::memory_order_relaxed);
  // Lowered before the waits may block, so that none is woken by the last close.
  at(object::closed).reset();
  m_closedReason.store(ZYRAERR_NONE, std::memory_order_release);
  return ZYRA_OK;
}

void waitset::abort(result reason) {
  // Stored before the signal, so that a waiter woken by the close finds its reason. A reason that
  // is no failure is replaced by ZYRAERR_ABORT, because the closed state must carry an error for
  // the waits to return.
  m_closedReason.store(reason.failed() ? reason.code() : ZYRAERR_ABORT, std::memory_order_release);
  at(object::closed).signal();
}

// The close object is a manual event and stays raised, so it wakes every waiter and also stops one
// that was just about to block. The call then waits for the count to reach zero, so it must not be
// made from inside a wait on this set, such as from the missing-frame callback.
void waitset::close() {
  abort(ZYRAERR_ABORT);
  std::unique_lock lock(m_waitersLock);
  m_waitersGone.wait(lock, [this] { return m_waiters == 0; });
}

// Counts a waiter for as long as it is inside the wait set. The count falls under the lock, so that
// a close that sees none left may delete the set at once.
class waitset::waiter_scope {
 public:
  // Taken before the closed reason is looked at. Counting later would let close() see no waiter
  // and return while a thread was still on its way to the handles.
  explicit waiter_scope(waitset& waits) : m_waits(waits) {
    std::lock_guard guard(m_waits.m_waitersLock);
    ++m_waits.m_waiters;
  }
  waiter_scope(const waiter_scope&) = delete;
  waiter_scope& operator=(const waiter_scope&) = delete;
  ~waiter_scope() {
    std::lock_guard guard(m_waits.m_waitersLock);
    if (--m_waits.m_waiters == 0) m_waits.m_waitersGone.notify_all();
  }

 private:
  waitset& m_waits;
};

// Clears what earlier captures left behind without ending the waits in progress: neither the close
// object nor the closed reason is touched.
void waitset::reset(double emulation_interval) {
  {
    // Timers and indices change under one lock, so no thread can arm a watchdog between the two
    // and have its entry wiped.
    std::lock_guard guard(m_watchdogLock);
    watchdog(watchdog_timer::a).reset();
    watchdog(watchdog_timer::b).reset();
    trace(trace_code::reset_watchdog_timers);
    m_watchdog = {};
    trace(trace_code::reset_watchdog_indices);
  }
  // Timers are skipped because the watchdogs are reset above and the emulation timers below. The
  // close object is skipped so that a set that has been closed stays closed.
  for (size_t i = 0; i < m_objects.size(); ++i)
    if (kind_of(static_cast<object>(i)) != object_kind::timer && static_cast<object>(i) != object::closed)
      m_objects[i]->reset();
  trace(trace_code::reset_events);
  timer(object::frame_transferred_timer).reset();
  timer(object::frame_ready_timer).reset();
  trace(trace_code::reset_emulation_timers);
  m_emulationInterval.store(emulation_interval, std::memory_order_relaxed);
}

// ---- Waiting ----

result waitset::wait(uint32_t& mask, uint32_t timeout_ms, platform::os_handle abort_handle,
                     const std::function<bool()>& missing_frame_trouble) {
  // Must come first, ahead of the check of the closed reason, and lasts until the function
  // returns, including the call to missing_frame_trouble.
  waiter_scope inside(*this);
  if (const int32_t reason = m_closedReason.load(std::memory_order_acquire); reason != ZYRAERR_NONE) return reason;

  struct entry {
    object source;
    wait_bit bit;
  };
  std::array<platform::os_handle, k_maxWaitList> handles{};
  std::array<entry, k_maxWaitList> entries{};
  size_t count = 0;
  // Fills both arrays at the same index, so that the index of the signalled handle leads back to
  // its object and mask bit.
  const auto add = [&](object source, wait_bit bit) {
    handles[count] = at(source).handle();
    entries[count] = {source, bit};
    ++count;
  };
  // The close takes index 0, ahead of everything else. With frame_ready and capture_end selected,
  // the fixed objects take 1 to 5, those two take 6 and 7, and the abort handle takes 8.
  add(object::closed, wait_bit{});
  for (object fixed : k_alwaysWaited) add(fixed, wait_bit{});
  const auto selected = flags<wait_bit>::from_word(mask);
  for (const selectable_row& row : k_selectable)
    if (selected.has(row.bit)) add(object_of(row.bit), row.bit);
  // Taken before the abort handle is added: that handle has no entry, so an index from here on
  // means the caller's abort.
  const size_t objects = count;
  if (abort_handle != nullptr) handles[count++] = abort_handle;

  const platform::wait_outcome outcome = wait_sliced(std::span(handles.data(), count), timeout_ms);
  if (outcome.status == platform::wait_status::timeout) return ZYRAERR_TIMEOUT;
  // The caller's abort, an abandoned object and a failed wait all end the wait as aborted.
  if (outcome.status != platform::wait_status::signalled || outcome.index >= objects) return ZYRAERR_ABORT;

  const entry fired = entries[outcome.index];
  switch (fired.source) {
    case object::closed: {
      const int32_t reason = m_closedReason.load(std::memory_order_acquire);
      return reason != ZYRAERR_NONE ? reason : ZYRAERR_ABORT;
    }
    case object::watchdog_a:
    case object::watchdog_b:
      trace(for_timer(trace_code::woken_by_watchdog_a,
                      fired.source == object::watchdog_a ? watchdog_timer::a : watchdog_timer::b));
      // The callback may be empty; the wait then reports ZYRAERR_LOSTFRAME. It is asked only after
      // a watchdog has fired, on the waiting thread.
      return missing_frame_trouble && missing_frame_trouble() ? ZYRAERR_MISSINGFRAME : ZYRAERR_LOSTFRAME;
    case object::invalid_image:
      return ZYRAERR_INVALIDIMAGE;
    case object::no_connection:
      return ZYRAERR_NOCONNECTION;
    case object::wait_error:
      return m_waitError.load(std::memory_order_acquire);
    default:
      // The caller's selection is overwritten with the one bit that ended the wait. On every error
      // path the mask keeps its value.
      mask = static_cast<uint32_t>(fired.bit);
      return ZYRA_OK;
  }
}

// ---- Raising ----

waitset::object waitset::object_of(wait_bit bit) const {
  const bool emulated = uses_trigger_emulation();
  if (emulated && bit == wait_bit::frame_transferred) return object::frame_transferred_timer;
  if (emulated && bit == wait_bit::frame_ready) return object::frame_ready_timer;
  const auto row = std::find_if(k_selectable.begin(), k_selectable.end(),
                                [bit](const selectable_row& candidate) { return candidate.bit == bit; });
  return row != k_selectable.end() ? row->event : object::count;
}

void waitset::raise(wait_bit bit) {
  if (const object event = object_of(bit); event != object::count) at(event).signal();
}

void waitset::lower(wait_bit bit) {
  if (const object event = object_of(bit); event != object::count) at(event).reset();
}

void waitset::set_wait_error(result code) {
  // Stored before the signal, so that the waiter it wakes reads this code. A later error
  // overwrites an earlier one that no wait has fetched yet.
  m_waitError.store(code.code(), std::memory_order_release);
  at(object::wait_error).signal();
}

void waitset::raise_invalid_image() { at(object::invalid_image).signal(); }
void waitset::raise_no_connection() { at(object::no_connection).signal(); }

void waitset::on_exposure_end() {
  // The watchdog is cancelled by just one kind of report, the one remembered when it was armed.
  // Here that is the exposure end; for any other bit the transferred frame does it.
  if (watchdog_event_bit() == static_cast<uint32_t>(wait_bit::exposure_end)) cancel_pending_watchdog();
  at(object::exposure_end).signal();
}

void waitset::on_frame_transferred(bool exposure_end_with_frame) {
  trace(trace_code::frame_transferred);
  // With the exposure-end bit remembered, this call cancels the pending watchdog and the next line
  // does not; with another bit it is the reverse. One frame thus never cancels two timers.
  if (exposure_end_with_frame) on_exposure_end();
  if (watchdog_event_bit() != static_cast<uint32_t>(wait_bit::exposure_end)) cancel_pending_watchdog();
  raise_frame_event(object::frame_transferred, object::frame_transferred_timer);
}

void waitset::on_frame_ready() { raise_frame_event(object::frame_ready, object::frame_ready_timer); }

// Under emulation the event is not raised at all. Its timer signals after the emulation interval,
// and object_of has put that same timer into the wait list.
void waitset::raise_frame_event(object event, object emulation_timer) {
  if (uses_trigger_emulation()) {
    timer(emulation_timer).start(emulation_interval());
  } else {
    at(event).signal();
  }
}

// ---- Watchdog ----

zyrawait_timer& waitset::timer(object which) const { return static_cast<zyrawait_timer&>(at(which)); }

zyrawait_timer& waitset::watchdog(watchdog_timer which) const {
  return timer(which == watchdog_timer::a ? object::watchdog_a : object::watchdog_b);
}

// The two timers take turns, so a new trigger can be watched while the report for the one before
// is still outstanding. `armed` is the timer started last, `pending` the one whose report is
// expected next.
void waitset::arm_watchdog(double period, uint32_t event_bit) {
  // Written as a negation so that a NaN period is turned away along with zero and negative ones.
  if (!m_watchdogEnabled.load(std::memory_order_relaxed) || !(period > 0)) return;
  std::lock_guard guard(m_watchdogLock);
  m_watchdog.armed = m_watchdog.armed == watchdog_timer::none ? watchdog_timer::a : other(m_watchdog.armed);
  // Zero means no change: the bit given at an earlier arming stays in force.
  if (event_bit != 0) m_watchdogEventBit.store(event_bit, std::memory_order_relaxed);
  watchdog(m_watchdog.armed).start(period);
  apitrace_event_value(m_traceObject, for_timer(trace_code::armed_a, m_watchdog.armed),
                       period * k_microsecondsPerSecond);
  // An older timer that is still pending keeps its place, since its report is due first.
  if (m_watchdog.pending == watchdog_timer::none) m_watchdog.pending = m_watchdog.armed;
}

// The caller holds m_watchdogLock. The indices are left alone, so the caller has to bring them up
// to date.
void waitset::cancel_watchdog_locked(watchdog_timer which) {
  trace(for_timer(trace_code::cancel_pending_a, which));
  watchdog(which).cancel();
  trace(for_timer(trace_code::cancel_pending_a, which));
}

void waitset::cancel_pending_watchdog() {
  std::lock_guard guard(m_watchdogLock);
  // Nothing outstanding: a report without a trigger must not make the armed timer pending.
  if (m_watchdog.pending == watchdog_timer::none) return;
  cancel_watchdog_locked(m_watchdog.pending);
  // Two triggers in a row give armed B and pending A. The first report cancels A and makes B
  // pending; the second cancels B, which is also the armed one, and leaves nothing pending.
  m_watchdog.pending = m_watchdog.pending == m_watchdog.armed ? watchdog_timer::none : m_watchdog.armed;
}

// Copied under the lock, so that both indices come from the same moment; restore_watchdog takes
// the copy back.
watchdog_indices waitset::watchdog_state() const {
  std::lock_guard guard(m_watchdogLock);
  return m_watchdog;
}

// Takes back an arming that followed watchdog_state(). With A armed and pending when remembered, a
// further arming gives armed B and pending A; this cancels B and returns to A and A.
void waitset::restore_watchdog(watchdog_indices remembered) {
  std::lock_guard guard(m_watchdogLock);
  if (m_watchdog.armed != watchdog_timer::none) cancel_watchdog_locked(m_watchdog.armed);
  m_watchdog.armed = remembered.armed;
  // Nothing pending means that the reports have already come in, so the remembered timer must not
  // become pending again.
  if (m_watchdog.pending != watchdog_timer::none) m_watchdog.pending = remembered.pending;
}

// Ends a wait as a lost frame without letting the period run out. It does so even when nothing is
// pending, and then uses timer A.
void waitset::fire_watchdog_now() {
  std::lock_guard guard(m_watchdogLock);
  const watchdog_timer pending = m_watchdog.pending;
  if (pending != watchdog_timer::none) {
    trace(for_timer(trace_code::fire_now_before_a, pending));
    watchdog(pending).cancel();
    watchdog(pending).signal();
    trace(for_timer(trace_code::fire_now_after_a, pending));
  } else {
    watchdog(watchdog_timer::a).signal();
    trace(trace_code::fire_now_after_a);
  }
  // With nothing pending, a report that still arrives returns early in cancel_pending_watchdog and
  // does not take back the signal just raised.
  m_watchdog.pending = watchdog_timer::none;
}

// Differs from fire_watchdog_now in two ways: without a pending timer it raises nothing, and it
// puts both indices back to their initial state.
void waitset::fire_watchdog_for_trigger() {
  std::lock_guard guard(m_watchdogLock);
  if (const watchdog_timer pending = m_watchdog.pending; pending != watchdog_timer::none) {
    trace(for_timer(trace_code::trigger_fire_before_a, pending));
    watchdog(pending).cancel();
    watchdog(pending).signal();
    trace(for_timer(trace_code::trigger_fire_after_a, pending));
  }
  m_watchdog = {};
}

void waitset::drop_pending_watchdog() {
  std::lock_guard guard(m_watchdogLock);
  if (const watchdog_timer pending = m_watchdog.pending; pending != watchdog_timer::none) {
    watchdog(pending).cancel();
    trace(for_timer(trace_code::drop_pending_a, pending));
  }
  // `armed` is kept, so the next arming still changes over to the other timer.
  m_watchdog.pending = watchdog_timer::none;
}

// Clears the bookkeeping alone. The timers are neither cancelled nor signalled, so one that is
// running can still end a wait.
void waitset::forget_watchdog() {
  std::lock_guard guard(m_watchdogLock);
  m_watchdog = {};
}

void waitset::trace(int32_t code) const { apitrace_event(m_traceObject, code); }

}  // namespace zyra
