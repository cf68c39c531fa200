// A dark or shading calibration that the camera runs itself: the calibration state word that the
// host, event, delay and status threads share, the corrections switched off for it and on again,
// the camera's start and finish commands, and the wait of a calibration frame for its end. Every
// start and every end of a calibration goes through here, whoever ends it.
//
// One mutex and one condition variable guard the state; no send is made while the mutex is held.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

#include "base/flags.h"
#include "base/result.h"
#include "viewcore/grab_view.h"

namespace zyra {

class command_execution;
class change_groups;

// Which calibration: the camera's background (dark) or its shading data.
enum class calib_target { dark, shading };

// The steps of the calibration state word below its kind.
namespace calib_step {
inline constexpr uint32_t start_failed = 0x1;
inline constexpr uint32_t running = 0x2;
inline constexpr uint32_t done = 0x4;
inline constexpr uint32_t stopped = 0x8;
inline constexpr uint32_t all_frames = 0x10;
inline constexpr uint32_t mask = 0x1F;
}  // namespace calib_step

inline constexpr uint32_t k_calibDarkKind = 0x20000000;
inline constexpr uint32_t k_calibShadingKind = 0x40000000;

constexpr uint32_t calib_word(calib_target target, uint32_t step) {
  return (target == calib_target::dark ? k_calibDarkKind : k_calibShadingKind) | step;
}

// The calibration a CAPTURE MODE asks for; none for any other mode.
std::optional<calib_target> calib_target_of(std::optional<int32_t> capture_mode);

// The base view's calibration words, which this object owns from the capture's side.
struct calib_words {
  std::atomic<uint32_t>& state;
  flags<calib_restore>& restore;
  std::atomic<int32_t>& darkDone;
  std::atomic<int32_t>& shadingDone;
};

class vexa_calibration {
 public:
  // `report_stopped` tells the host's camera object that the calibration capture has stopped.
  vexa_calibration(command_execution& commands, change_groups& changes, calib_words words,
                   std::function<void()> report_stopped);

  // ---- state ----
  uint32_t state() const { return m_words.state.load(); }
  void set_state(uint32_t word);
  // The state moves from `from` to `to` only while it is `from`.
  bool advance(uint32_t from, uint32_t to);
  bool is_capture_active() const { return m_captureActive.load(); }
  void set_capture_active(bool on) { m_captureActive.store(on); }
  // The camera calibrates and the frame path follows it.
  bool is_running(calib_target target) const;
  void set_running(calib_target target, bool on);
  // A new capture: nothing runs and no waiter is released yet.
  void reset_for_capture();

  // ---- starting ----
  // The state becomes "running" and the camera's own corrections that are on go off for it: "BGC"
  // and "SHC" for a dark calibration, "SHC" for a shading one. The first refused switch is answered.
  result switch_corrections_off(calib_target target);
  // What the calibration switched off goes on again; `force` sends even an unchanged letter.
  void switch_corrections_on(bool force = false);
  // The calibration did not start: its state says so and the corrections are on again.
  void fail_start(calib_target target);
  // The camera calibrates, the capture counts as a calibration capture.
  void mark_running(calib_target target);
  // The camera's start command without parameter ("BGS", "SHS"); true in `was_running` when the
  // frame path was following a calibration, which it then no longer does.
  result send_start(calib_target target, bool& was_running);

  // ---- ending ----
  // A calibration that ended with its command: done, its data available, the correction groups
  // told.
  void finish_done(calib_target target);
  // The camera's finish of a dark calibration ("BGM"), then the corrections on again.
  result finish_dark();
  // The camera's finish of a shading calibration, by the capture channel asked for ("SHM").
  result finish_shading(int32_t capture_channel);
  // The end of a calibration the status watch or the stop saw: only while a calibration capture
  // runs. Stops the camera's acquisition and switches the corrections back on.
  void end_calibration(calib_target target, bool success);
  // A stop that nothing else ends the calibration for: a running calibration counts as stopped,
  // the corrections go on again, nothing else is sent; false when none ran.
  bool end_on_stop();
  // Waits until the calibration is done or stopped, or a stop lets the waiter go.
  void wait_until_ended();
  void release_waiters();

 private:
  void raise_corrections();

  command_execution& m_commands;
  change_groups& m_changes;
  calib_words m_words;
  std::function<void()> m_reportStopped;
  std::atomic<bool> m_captureActive{false};
  std::atomic<bool> m_darkRunning{false};
  std::atomic<bool> m_shadingRunning{false};
  mutable std::mutex m_mutex;  // guards the restore word and orders the state changes with the wait
  std::condition_variable m_ended;
  bool m_released = false;  // guarded by m_mutex
};

}  // namespace zyra
