// Which frames of a free-running panel reach the host. The panel never stops: after a capture
// start its first frame is dropped, since its exposure began before the start; with a software
// trigger every frame is dropped until a trigger is pending, and then the second frame counted
// after it is delivered. The capture hooks count exposure ends, transfers and processed frames
// here. They run on the event path while host threads fire triggers, so the counts are atomics;
// nothing here takes a lock.
//
// The transfer hook runs on the event path and the processing hook on the copy worker, which may
// run frames behind the events on a busy machine, or a frame ahead of them, since the grabber
// readies a frame before it reports its events. So the processing hook delivers a triggered frame
// only once the transfer hook has passed it: by its place among the capture's frames, the frame
// passed or, when the copy ran ahead of that frame's transfer, the next one. Each pass is taken
// by one delivery, and only the event path arms the counting again, so one trigger gives one frame
// however the two threads interleave.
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
  // The host was told that a trigger brought no frame: nor does a frame come for it later.
  void abandon_trigger();
  bool is_trigger_pending() const { return m_triggerPending != 0; }
  bool is_counting() const { return m_counting != 0; }
  int32_t exposure_count() const { return m_exposureCount; }
  int32_t skip_frames() const { return m_skipFrames; }

 private:
  void restart_counting();
  void arm_for_trigger();
  gate_processing take_triggered_frame(int64_t place);
  bool is_first_passed_frame(int64_t place) const;

  trigger_waiter* m_waiter = nullptr;
  std::atomic<int32_t> m_counting{0};
  std::atomic<int32_t> m_exposureCount{0};
  std::atomic<int32_t> m_transferCount{0};
  // Transfers of a free-running capture that no exposure preceded, which the transfer hook drops
  // besides the skipped ones. Counted on their own, so that the copy worker never takes a transfer
  // that the hook is still counting for one that it could not count.
  std::atomic<int32_t> m_uncountedTransfers{0};
  std::atomic<int32_t> m_processedCount{0};
  std::atomic<int32_t> m_skipFrames{0};
  std::atomic<int32_t> m_triggerPending{0};
  std::atomic<bool> m_awaitsTriggers{false};  // started with a software trigger source
  // Places among the frames of this capture, counted from 1: of the last transfer on the event
  // path, of the last frame processed on the copy worker, and of the triggered frame that the
  // transfer hook passed and no processing has delivered yet (0: none).
  std::atomic<int64_t> m_transferPlace{0};
  std::atomic<int64_t> m_processedPlace{0};
  std::atomic<int64_t> m_passedPlace{0};
};

}  // namespace zyra
