// The host's prediction of a VEXA camera's frames. The camera signals nothing when a frame is
// done and must not be disturbed while it exposes, so the driver keeps a timer armed for the next
// expected frame, a gate that can hold it, a busy-until time after each command and a delay after
// commands that disturb the frame. Times are milliseconds of a 64-bit clock.
//
// The host, frame and emulation threads call in at once. One lock guards the times; no call
// sleeps or waits on the gate or the timer while it holds the lock.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "base/sync_objects.h"

namespace zyra {

// The clock and the sleep the timer paces by; tests give it their own.
struct pacing_clock {
  std::function<int64_t(bool round_up)> now_ms;
  std::function<void(int64_t ms)> sleep_ms;
};
pacing_clock platform_pacing_clock();

// What the first frame and the period of a capture come from, in seconds.
struct frame_start_times {
  double sequence3 = 0;   // S3: the section the camera exposes in after the trigger; 0 none
  double exposure = 0;    // X
  double overhead = 0;    // O: from the end of the exposure to the frame
  double pending = 0;     // P: what a pending timed operation adds
  double line = 0;        // L: one line period; the exposure when the camera gives none
  double extraFrame = 0;  // F
};

// A repeating window in which the camera takes no command: a wait at the start of each period
// and a guard before its end.
struct frame_period_pattern {
  int32_t length = 0;  // ms; 0: none
  int32_t wait = 0;
  int32_t guard = 0;
};

class frame_timer {
 public:
  static constexpr int64_t k_ms_per_second = 1000;

  explicit frame_timer(pacing_clock clock = platform_pacing_clock());
  frame_timer(const frame_timer&) = delete;
  frame_timer& operator=(const frame_timer&) = delete;

  // Begins frame timing at the present time.
  void start(const frame_start_times& times);
  // Measures the next frames from `start_ms`, one period of overhead + line apart. While an update
  // runs it is cancelled during capture; otherwise this waits for the update to end.
  void restart(int64_t start_ms, double overhead, double line);
  // Arms the timer for the next frame, or cancels it while the gate is closed.
  void rearm();
  // Ms until the next expected frame, 0 when it is due; waits while the gate is closed.
  int64_t ms_to_next_frame();
  // Waits until the next frame is due, then forgets the prediction.
  void wait_next_frame();
  // While frame timing runs, forgets the first delay and measures from now.
  void restart_if_running(double overhead, double line);
  // The first frame arrived: later frames are measured from now.
  void note_first_frame();
  // A frame of the periodic pattern arrived: its period starts now.
  void note_periodic_frame();
  void open_gate();
  // False while the timer has not signalled; else closes the gate and cancels the timer.
  bool close_gate();
  // Stops timing: capture and any update end, and a pending first frame is due at once (true).
  bool stop();

  void set_capturing(bool on);
  bool is_capturing() const;
  void set_signalled(bool on);
  void set_period_pattern(frame_period_pattern pattern);
  void begin_update();

  // The frame-disturbing command delay, from `start_ms`; returns it.
  int64_t set_command_delay(int64_t start_ms, double overhead);
  // Sleeps for what is left of the command delay, then forgets it.
  void wait_command_delay();
  // The camera is busy for `seconds` from now; an earlier busy time stays.
  void note_busy(double seconds);
  // Sleeps until the camera is no longer busy.
  void wait_until_ready();

  int64_t now_ms(bool round_up = false) const { return m_clock.now_ms(round_up); }
  int64_t first_frame_delay_ms() const;
  int64_t frame_period_ms() const;
  int64_t busy_until_ms() const;
  int64_t command_delay_ms() const;

 private:
  int64_t ms_to_next_frame_locked(int64_t now) const;
  int64_t ms_to_next_frame_now() const;  // without waiting on the gate
  bool gate_open();

  pacing_clock m_clock;
  syncEvent m_gate;   // set: the timer may run; reset: it is cancelled and waiters block
  syncTimer m_timer;  // armed for the next expected frame

  mutable std::mutex m_lock;  // guards the members below
  std::condition_variable m_updateDone;
  bool m_capturing = false;
  bool m_updating = false;
  bool m_signalled = false;  // the gate may be closed
  int64_t m_frameStartMs = 0;
  int64_t m_firstFrameDelayMs = 0;
  int64_t m_framePeriodMs = 0;
  int64_t m_periodStartMs = 0;
  frame_period_pattern m_pattern;
  int64_t m_commandStartMs = 0;
  int64_t m_commandDelayMs = 0;  // 0: none
  int64_t m_busyUntilMs = 0;
};

}  // namespace zyra
