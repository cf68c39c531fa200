// What the frame path of a VEXA capture keeps between the grabber's events: the bundle divider that
// passes one of every N events, the countdowns of a calibration capture, the point-trigger marks,
// the settings copied at capture start, and the gate that tells the capture stop a frame is still
// being read out.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

namespace zyra {

// The driver bundles N frames into one: each countdown passes the first event of a bundle.
struct bundle_divider {
  int32_t frames = 0;  // N; 0 passes every event
  int32_t exposureCountdown = 0;
  int32_t transferCountdown = 0;
  int32_t processCountdown = 0;

  // True for the first event of a bundle; the countdown then starts again at N - 1.
  static bool pass(int32_t& countdown, int32_t frames) {
    if (countdown < 1) {
      countdown = frames - 1;
      return true;
    }
    --countdown;
    return false;
  }
};

// The settings the frame path reads, copied when the capture format is prepared: the event
// thread never asks a property.
struct capture_settings_copy {
  std::optional<int32_t> captureMode;  // CAPTURE MODE while it has a value
  bool triggerInternal = false;
  bool readoutFormD = false;  // "SMD" is readable and 'D'
  int32_t imageWidth = 0;
  int32_t imageHeight = 0;
  int32_t shadingChannel = 0;    // SHADING CALIB CAPTURE CHANNEL
  int32_t lineBundleHeight = 0;  // SENSOR MODE LINE BUNDLEHEIGHT, for a stop's line flush
  double readoutTime = 0;        // s, TIMING READOUT TIME: it bounds a stop's wait for a frame in readout
};

// The point-trigger marker of type 92: the first sample of the frame's last row is 1. A frame
// without pixels is never one.
bool is_marker_frame(const uint8_t* frame, int32_t width, int32_t height);

// Prepared by the capture start before the grabber runs, then written by one thread at a time.
struct capture_counters {
  capture_settings_copy settings;
  bundle_divider bundle;
  std::atomic<int32_t> calibFramesLeft = 0;  // counted by the event thread, read by the copy worker
  int32_t calibRepeatsLeft = 0;
  std::atomic<bool> pointTrigger{
      false};                   // frames of a point-trigger capture are reported as special; the frame path reads it
  bool pointSkipNext = false;   // the next point-trigger frame goes to the host
  bool softStartArmed = false;  // kind 12 switched "AMD" and "ESC" for a software start
  int32_t savedTriggerMode = 0;
  bool softTriggerRearm = false;  // a kind-12 trigger fired during a calibration capture
};

// A frame whose exposure has ended and whose transfer has not. The capture stop waits for it, but
// never longer than it is told: an exposure end without a transfer must not hang the stop.
class readout_gate {
 public:
  void enter() {
    std::lock_guard<std::mutex> held(m_mutex);
    m_inReadout = true;
  }
  void leave() {
    {
      std::lock_guard<std::mutex> held(m_mutex);
      m_inReadout = false;
    }
    m_left.notify_all();
  }
  // True when no frame was in readout by the end of the wait.
  bool wait_idle(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> held(m_mutex);
    return m_left.wait_for(held, limit, [this] { return !m_inReadout; });
  }
  bool in_readout() const {
    std::lock_guard<std::mutex> held(m_mutex);
    return m_inReadout;
  }

 private:
  mutable std::mutex m_mutex;
  std::condition_variable m_left;
  bool m_inReadout = false;
};

}  // namespace zyra
