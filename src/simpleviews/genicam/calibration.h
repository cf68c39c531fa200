// The camera's own correction data: it samples background (dark) data for the subtraction and
// shading data for the shading correction, keeps them in pages and stores or loads them on
// command. A sampling runs as a capture in CAPTURE MODE DARK or SHADING CALIBRATION; a thread
// watches the camera's status every 100 ms and winds the sampling up once it has ended.
//
// Locks: `m_stateLock` guards the state word and the stored flags only, and is never held over a
// request to the camera or while the watching thread is joined.
#pragma once

#include <cstdint>
#include <mutex>

#include "base/flags.h"
#include "simpleviews/genicam/feature_access.h"
#include "viewcore/grab_view.h"
#include "viewcore/toolkit/calibration_poller.h"

namespace zyra {

class grabbase3;

enum class sampling_kind { background, shading };

// What the calibration needs of its view.
class calibration_view {
 public:
  // The integer part of CAPTURE MODE.
  virtual int32_t capture_mode() = 0;
  // Whether a calibration capture runs; the end clears it.
  virtual bool is_calibrating() = 0;
  virtual void end_calibrating() = 0;
  // Tests and clears a correction that the start switched off for the sampling.
  virtual bool take_restore(calib_restore correction) = 0;
  // Re-reads SUBTRACT or SHADING CORRECTION from the camera.
  virtual void reread_correction(sampling_kind kind) = 0;
  // Rebuilds the correction and image-processing groups.
  virtual void refresh_corrections() = 0;
  // Reports the end of the calibration capture to the owner.
  virtual void report_capture_stopped() = 0;

 protected:
  ~calibration_view() = default;
};

// The state word: the sampling kind in the high part, its phase in the low seven bits.
namespace sampling_state {
inline constexpr uint32_t none = 0x1000001;
inline constexpr uint32_t background = 0x2000000;
inline constexpr uint32_t shading = 0x4000000;
inline constexpr uint32_t phase_mask = 0x7F;
inline constexpr uint32_t idle = 0x1;
inline constexpr uint32_t running = 0x2;
inline constexpr uint32_t finished = 0x4;
inline constexpr uint32_t aborted = 0x8;
inline constexpr uint32_t failed = 0x10;
inline constexpr uint32_t ended = 0x20;
}  // namespace sampling_state

// What a look at the sampling answers: 1 ended well, -1 failed, 0 still running.
inline constexpr int32_t sampling_ended = 1;
inline constexpr int32_t sampling_failed = -1;
inline constexpr int32_t sampling_running = 0;

// How long a command's status wait lasts before it gives up: an abort must let the capture stop.
inline constexpr uint32_t abort_wait_limit_ms = 10000;
inline constexpr uint32_t command_wait_limit_ms = 60000;

class genicam_calibration {
 public:
  genicam_calibration(grabbase3& grabber, calibration_view& view);
  ~genicam_calibration();

  // CAPTURE MODE chooses the kind a capture samples, or none for a normal capture.
  void select_mode(int32_t capture_mode);
  // The capture start marks a sampling running; the stop marks it aborted.
  void begin_sampling(sampling_kind kind);
  void mark_aborted(sampling_kind kind);
  uint32_t state() const;
  // A page of data was loaded into the camera's correction.
  void mark_stored(sampling_kind kind);
  // Whether the camera holds data of the kind sampled since the view was opened.
  bool has_stored(sampling_kind kind) const;

  // Looks at the camera's status and advances the state: 1, -1 or 0 as above.
  int32_t poll_status();
  // The same look, answering the new phase.
  uint32_t poll_phase();
  // Switches on again, in the camera, each correction that the view noted as switched off for the
  // sampling, and clears the note.
  void restore_corrections();
  // Stops acquisition, switches the corrections back on and, when a calibration capture ended,
  // marks what was sampled, rebuilds the corrections and reports the stop. Never fails.
  void finish();

  // The watching thread: started after acquisition has started, stopped by the capture stop,
  // which lets it look once more and wind up. Call them with neither the view mutex held nor
  // any lock the winding-up takes.
  bool start_watching() { return m_poller.start(); }
  void stop_watching() { m_poller.stop(); }
  bool watching() const { return m_poller.running(); }

  bool get_status(sampling_kind kind, feature_text& status);
  // Executes one of the kind's commands and, when asked, waits for its status: "Aborted" ends an
  // abort, "Off" or "On" any other command, "Error" fails; false when the wait gives up.
  bool run_command(sampling_kind kind, const char* command, bool wait);
  bool has_sampling(sampling_kind kind);
  bool has_store(sampling_kind kind);
  bool has_load(sampling_kind kind);

 private:
  grabbase3& m_grabber;
  calibration_view& m_view;
  mutable std::mutex m_stateLock;
  uint32_t m_calibState = 0;
  bool m_backgroundStored = false;
  bool m_shadingStored = false;
  calibration_poller m_poller;
};

// The command names of a kind.
struct sampling_commands {
  const char* start;
  const char* abort;
  const char* store;
  const char* load;
};
sampling_commands commands_of(sampling_kind kind);

}  // namespace zyra
