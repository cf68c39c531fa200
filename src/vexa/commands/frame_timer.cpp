#include "vexa/commands/frame_timer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/clock.h"
#include "platform/handle.h"
#include "platform/time.h"

namespace zyra {

namespace {

// Whole milliseconds of a time in seconds, rounded up; a time that is not finite counts as 0.
int64_t ceil_ms(double seconds_times_1000) {
  if (!std::isfinite(seconds_times_1000)) return 0;
  constexpr double limit = static_cast<double>(std::numeric_limits<int32_t>::max());
  return static_cast<int64_t>(std::ceil(std::clamp(seconds_times_1000, -limit, limit)));
}

// One millisecond more than the time, so that the frame is surely done.
int64_t ceil_ms_past(double seconds) { return ceil_ms(seconds * frame_timer::k_ms_per_second + 1); }
int64_t ceil_ms_of(double seconds) { return ceil_ms(seconds * frame_timer::k_ms_per_second); }

int32_t timer_ms(int64_t ms) {
  return static_cast<int32_t>(std::clamp<int64_t>(ms, 0, std::numeric_limits<int32_t>::max()));
}

}  // namespace

pacing_clock platform_pacing_clock() {
  return {.now_ms = [](bool round_up) { return clock_ms(round_up); },
          .sleep_ms =
              [](int64_t ms) {
                if (ms > 0)
                  platform::sleep_ms(static_cast<uint32_t>(std::min<int64_t>(ms, platform::wait_infinite - 1)));
              }};
}

frame_timer::frame_timer(pacing_clock clock) : m_clock(std::move(clock)) {
  m_gate.set_manualreset(true);
  m_gate.create();
  m_gate.set();
  m_timer.create();
}

bool frame_timer::gate_open() { return m_gate.wait(0) == sync_wait::done; }

void frame_timer::start(const frame_start_times& t) {
  {
    std::lock_guard lock(m_lock);
    m_capturing = true;
    m_updating = true;
    m_frameStartMs = m_clock.now_ms(true);
    if (t.sequence3 > t.exposure) {
      // The camera exposes within the section: the frame follows its end.
      m_firstFrameDelayMs = ceil_ms_of(t.exposure);
      m_framePeriodMs = ceil_ms_past(t.sequence3 - t.exposure + t.overhead + t.pending);
    } else if (t.sequence3 > 0) {
      m_firstFrameDelayMs = ceil_ms_past(t.overhead + t.exposure + t.pending);
      m_framePeriodMs = 0;
    } else {
      m_firstFrameDelayMs = ceil_ms_past(t.extraFrame + t.exposure + t.overhead - t.line + t.pending);
      m_framePeriodMs = ceil_ms_of(t.line);
    }
  }
  rearm();
}

void frame_timer::restart(int64_t start_ms, double overhead, double line) {
  std::unique_lock lock(m_lock);
  if (m_updating && m_capturing) {
    m_updating = false;
    m_updateDone.notify_all();  // a restart outside capture may be waiting for this update
  } else {
    // Nothing to cancel outside capture: let the running update finish first.
    m_updateDone.wait(lock, [this] { return !m_updating; });
  }
  m_frameStartMs = start_ms;
  m_framePeriodMs = ceil_ms_past(overhead + std::max(line, 0.0));
}

void frame_timer::restart_if_running(double overhead, double line) {
  {
    std::lock_guard lock(m_lock);
    if (m_firstFrameDelayMs + m_framePeriodMs == 0) return;
    m_firstFrameDelayMs = 0;
  }
  restart(m_clock.now_ms(false), overhead, line);
}

int64_t frame_timer::ms_to_next_frame_locked(int64_t now) const {
  int64_t expected = m_firstFrameDelayMs + m_framePeriodMs;
  if (expected != 0) {
    int64_t elapsed = now - m_frameStartMs;
    if (elapsed < expected) return expected - elapsed;
  }
  if (m_pattern.length > 0) {
    int64_t into = (now - m_periodStartMs) % m_pattern.length;
    if (into < 0) into += m_pattern.length;
    if (into < m_pattern.wait) return m_pattern.wait - into;
    if (into + m_pattern.guard > m_pattern.length) return m_pattern.guard + m_pattern.wait;
  }
  return 0;
}

int64_t frame_timer::ms_to_next_frame_now() const {
  int64_t now = m_clock.now_ms(false);
  std::lock_guard lock(m_lock);
  return ms_to_next_frame_locked(now);
}

int64_t frame_timer::ms_to_next_frame() {
  m_gate.wait(platform::wait_infinite);
  return ms_to_next_frame_now();
}

void frame_timer::rearm() {
  if (!gate_open()) {
    m_timer.cancel();
    return;
  }
  // Waiting on the gate here would hold the frame thread for as long as a gate closed meanwhile
  // stays closed; a close that came in between cancels what this arms.
  int64_t due = ms_to_next_frame_now();
  if (due > 0) {
    m_timer.set_ms(timer_ms(due));
  } else {
    m_timer.set_now();
  }
  if (!gate_open()) m_timer.cancel();
}

void frame_timer::wait_next_frame() {
  for (int64_t due = ms_to_next_frame(); due > 0; due = ms_to_next_frame()) {
    (void)m_timer.wait(static_cast<uint32_t>(timer_ms(due)));
  }
  {
    std::lock_guard lock(m_lock);
    m_firstFrameDelayMs = 0;
    m_framePeriodMs = 0;
  }
  rearm();
}

void frame_timer::note_first_frame() {
  {
    std::lock_guard lock(m_lock);
    if (m_firstFrameDelayMs == 0) return;
    m_firstFrameDelayMs = 0;
    m_frameStartMs = m_clock.now_ms(false);
  }
  rearm();
}

void frame_timer::note_periodic_frame() {
  std::lock_guard lock(m_lock);
  m_updating = false;
  if (m_pattern.length > 0) m_periodStartMs = m_clock.now_ms(false);
  m_updateDone.notify_all();
}

void frame_timer::open_gate() {
  m_gate.set();
  rearm();
}

bool frame_timer::close_gate() {
  {
    std::lock_guard lock(m_lock);
    if (!m_signalled) return false;
  }
  m_gate.reset();
  rearm();
  return true;
}

bool frame_timer::stop() {
  bool first_pending = false;
  {
    std::lock_guard lock(m_lock);
    m_capturing = false;
    m_updating = false;
    first_pending = m_firstFrameDelayMs != 0;
    m_firstFrameDelayMs = 0;
    m_updateDone.notify_all();
  }
  if (!first_pending) return false;
  m_timer.set_now();
  return true;
}

void frame_timer::set_capturing(bool on) {
  std::lock_guard lock(m_lock);
  m_capturing = on;
}

bool frame_timer::is_capturing() const {
  std::lock_guard lock(m_lock);
  return m_capturing;
}

void frame_timer::set_signalled(bool on) {
  std::lock_guard lock(m_lock);
  m_signalled = on;
}

void frame_timer::set_period_pattern(frame_period_pattern pattern) {
  std::lock_guard lock(m_lock);
  m_pattern = pattern;
}

void frame_timer::begin_update() {
  std::lock_guard lock(m_lock);
  m_updating = true;
}

int64_t frame_timer::set_command_delay(int64_t start_ms, double overhead) {
  std::lock_guard lock(m_lock);
  m_commandStartMs = start_ms;
  m_commandDelayMs = ceil_ms_past(overhead);
  return m_commandDelayMs;
}

void frame_timer::wait_command_delay() {
  int64_t left = 0;
  {
    std::lock_guard lock(m_lock);
    if (m_commandDelayMs == 0) return;
    left = m_commandStartMs + m_commandDelayMs - m_clock.now_ms(false);
    m_commandDelayMs = 0;
  }
  if (left > 0) m_clock.sleep_ms(left);
}

void frame_timer::note_busy(double seconds) {
  if (!(seconds > 0)) return;
  int64_t busy = static_cast<int64_t>(std::min(seconds * k_ms_per_second, double{std::numeric_limits<int32_t>::max()}));
  int64_t until = m_clock.now_ms(false) + busy + 1;
  std::lock_guard lock(m_lock);
  m_busyUntilMs = std::max(m_busyUntilMs, until);
}

void frame_timer::wait_until_ready() {
  int64_t left = 0;
  {
    std::lock_guard lock(m_lock);
    left = m_busyUntilMs - m_clock.now_ms(false);
  }
  if (left > 0) m_clock.sleep_ms(left);
}

int64_t frame_timer::first_frame_delay_ms() const {
  std::lock_guard lock(m_lock);
  return m_firstFrameDelayMs;
}
int64_t frame_timer::frame_period_ms() const {
  std::lock_guard lock(m_lock);
  return m_framePeriodMs;
}
int64_t frame_timer::busy_until_ms() const {
  std::lock_guard lock(m_lock);
  return m_busyUntilMs;
}
int64_t frame_timer::command_delay_ms() const {
  std::lock_guard lock(m_lock);
  return m_commandDelayMs;
}

}  // namespace zyra
