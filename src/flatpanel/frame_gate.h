// Which frames of a free-running panel reach the host. The panel never stops: after a capture
// start its first frame is dropped, since its exposure began before the start; with a software
// trigger every frame is dropped until a trigger is pending, and then the second frame counted
// after it is delivered. The capture hooks count exposure ends, transfers and processed frames
// here. They run on the event path while host threads fire triggers, so the counts are atomics;
// nothing here takes a lock.
#pragma once

#include <atomic>
#include <cstdint>

namespace zyra {

// What the gate needs to know of the view at each event.
struct frame_gate_state {
  bool softwareSource = false;             // TRIGGER SOURCE is SOFTWARE
  bool transfersCountAsExposures = false;  // the view has no exposure-end event
  bool deviceExposure = false;             // the device itself reports exposure ends
  bool calibrationActive = false;          // a dark or shading calibration is being captured
};

// Who waits for a software trigger's frame.
class trigger_waiter {
 public:
  virtual void on_trigger_exposure() = 0;  // the triggered frame's exposure began
  virtual void on_trigger_frame() = 0;     // its frame was transferred

 protected:
  ~trigger_waiter() = default;
};

// What happens to a frame at processing.
enum class gate_processing {
  drop,     // no frame
  imageop,  // straight to the image-processing object: a frame while a trigger is awaited
  process,  // the grabber view's own processing
};

class frame_gate {
 public:
  static constexpr int32_t k_skip_after_start = 1;
  static constexpr int32_t k_awaiting_trigger = -1;

  frame_gate() = default;
  explicit frame_gate(trigger_waiter& waiter) : m_waiter(&waiter) {}
  // Who is told of the triggered frame; the view binds its trigger once both exist.
  void bind(trigger_waiter& waiter) { m_waiter = &waiter; }

  // After the grabber started; the counts are set before the first event can come.
  void start(bool softwareSource);
  // True when the host is to be told of the exposure end.
  bool on_exposureend(const frame_gate_state& state);
  // True when the frame is delivered.
  bool on_frametransferred(const frame_gate_state& state);
  // `imageopFrames`: the view passes frames to its image-processing object.
  gate_processing on_processframe(const frame_gate_state& state, bool imageopFrames);

  void mark_trigger_pending() { m_triggerPending = 1; }
  void clear_trigger_pending() { m_triggerPending = 0; }
  bool is_trigger_pending() const { return m_triggerPending != 0; }
  bool is_counting() const { return m_counting != 0; }
  int32_t exposure_count() const { return m_exposureCount; }
  int32_t skip_frames() const { return m_skipFrames; }

 private:
  void restart_counting();

  trigger_waiter* m_waiter = nullptr;
  std::atomic<int32_t> m_counting{0};
  std::atomic<int32_t> m_exposureCount{0};
  std::atomic<int32_t> m_transferCount{0};
  std::atomic<int32_t> m_processedCount{0};
  std::atomic<int32_t> m_skipFrames{0};
  std::atomic<int32_t> m_triggerPending{0};
};

}  // namespace zyra
