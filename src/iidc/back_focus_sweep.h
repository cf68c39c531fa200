// The back-focus calibration of a camera with a motorised focus unit: in CAPTURE MODE 5 every
// captured frame steps the sweep, which drives the stage across its range, keeps a copy of each
// frame taken on the way with the stage position, has the worker rate them, narrows the range
// around the sharpest frame and sweeps it three more times, slower each time, before it parks the
// stage at the best position. The outcome is CAMERA STATUS CALIBRATION.
//
// Threads: the frame steps run on the capture's copy thread, the ratings on the worker's; the
// steps touch the series and the frame copies only while no rating is asked for. The start runs on
// the host's thread before the capture's first frame and waits for a rating still running; the
// stop's restore touches only the settings the start saved. Each frame's arrival, on the bridge's
// thread, notes where the stage stood as the frame came, in atomics the frame step reads.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "base/result.h"
#include "iidc/focus_contrast.h"

namespace zyra {

class viewiidc;

// The values of CAMERA STATUS CALIBRATION the sweep reports.
namespace focus_status {
inline constexpr int32_t done = 1;
inline constexpr int32_t not_yet = 2;
inline constexpr int32_t too_dark = 7;
inline constexpr int32_t too_bright = 8;
}  // namespace focus_status

// The steps of the sweep, one a frame at most.
enum class focus_step : int32_t {
  idle = 0,        // no calibration: frames are the base's
  no_range = 2,    // capture mode 5 without a stage range: frames come, nothing moves
  skip_first = 3,  // the first three frames are not looked at
  skip_second = 4,
  skip_third = 5,
  check_exposure = 6,
  go_to_start = 13,
  reach_start = 14,
  first_up = 15,
  rate_first_up = 16,
  down = 17,
  rate_down = 18,
  narrow_after_down = 19,
  reach_second_low = 20,
  second_up = 21,
  rate_second_up = 22,
  narrow_after_second = 23,
  reach_third_low = 24,
  third_up = 25,
  rate_third_up = 26,
  park = 27,
  reach_park = 28,
  done = 29,
  too_bright = 31,
  too_dark = 32,
  write_failed = 33,
  read_failed = 34,
};

// A range of stage positions.
struct focus_range {
  int32_t low = 0;
  int32_t high = 0;
};

// The next sweep's range from an up-sweep of at least five rated samples: around the sharpest
// sample and its sharper neighbour, as wide as the crossing difference says (three of the largest
// steps below and one above while it is 0), within `stage`. A sharpest sample among the first or
// last two makes the range that one position. None with fewer than five samples.
std::optional<focus_range> refine_sweep_range(const focus_series& up, double crossDiff, focus_range stage);

class iidc_backfocus_sweep final : private focus_evaluator {
 public:
  explicit iidc_backfocus_sweep(viewiidc& view);
  ~iidc_backfocus_sweep() override;
  iidc_backfocus_sweep(const iidc_backfocus_sweep&) = delete;
  iidc_backfocus_sweep& operator=(const iidc_backfocus_sweep&) = delete;

  // The part of a capture start in CAPTURE MODE 5: the settings saved, the worker ready, the frame
  // copies made room for and the first step set. A failed preparation puts the settings back and
  // leaves no sweep; the capture goes on without one.
  void begin_capture();
  // Any other capture mode: no sweep.
  void clear() { m_step.store(focus_step::idle); }
  bool active() const { return m_step.load() != focus_step::idle; }
  focus_step step() const { return m_step.load(); }

  // One captured frame of `frame.size()` bytes: calib_more_frames while the sweep goes on,
  // calib_capture_complete once the stage is parked, or the sweep's failure.
  result process_frame(std::span<const uint8_t> frame);
  // A frame of the sweep's capture has arrived, on the bridge's thread: the stage's position now
  // is the one the frame shows. The copy may reach the frame frames later, with the stage gone on.
  void on_frame_arrived();

  // At capture stop: the trigger, exposure and stage speed the capture found, as far as they were
  // read.
  void restore();

  result prepare_backfocus_calibration();

  // ---- Steps a frame takes ----
  bool read_focus_position(int32_t& position);
  result move_focus_to(int32_t position);
  result set_focus_stage_speed(int32_t speed);
  // True on the eleventh frame since the move that finds the stage exactly at its target.
  bool is_focus_settled();
  void reset_focus_frames() { m_frameCount = 0; }
  bool is_contrast_ready() const { return m_calcThread && m_calcThread->is_finished(); }
  void start_crossing_evaluation();
  void start_contrast_evaluation();
  // Narrows the next range around the sharpest sample of the up-sweep; false with fewer than five.
  bool refine_sweep_range();

 private:
  // What the preparation read of the camera, each only when it was read.
  struct saved_settings {
    bool restorePending = false;
    bool triggerRead = false;
    int32_t triggerMode = 0;
    int32_t legacyTrigger = 0;  // the current sensor mode's
    bool exposureRead = false;
    double exposure = 0;  // seconds
    int32_t colourCoding = 0;
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerChannel = 0;
  };

  void evaluate() override;
  void take_sample(bool down) override;
  bool take_sample_into(focus_series& series);
  result fill_window();
  bool ensure_worker();
  bool wait_worker_idle();
  result make_room_for_frames();
  result take_sweep_frame(focus_series& series, std::span<const uint8_t> frame);
  std::span<uint8_t> frame_slot(int32_t index);
  result run_step(std::span<const uint8_t> frame);
  result check_exposure(std::span<const uint8_t> frame);
  result move_at_speed(int32_t speed, int32_t position);
  result sweep(focus_series& series, std::span<const uint8_t> frame, bool down);
  void set_status(int32_t status);
  // Where the stage stood, as the bridge gave it, when the frame that the copy holds now arrived;
  // none when its arrival was not seen or is no longer kept.
  std::optional<double> reading_at_arrival() const;
  void forget_arrivals();
  void advance() { m_step.store(static_cast<focus_step>(static_cast<int32_t>(m_step.load()) + 1)); }

  viewiidc& m_view;
  std::atomic<focus_step> m_step{focus_step::idle};
  saved_settings m_saved;
  focus_window m_window;
  double m_exposureDefault = 0;
  bool m_hasRange = false;
  int32_t m_rangeMin = 0;
  int32_t m_rangeMax = 0;
  int32_t m_target = 0;
  std::unique_ptr<uint8_t[]> m_frameBlock;  // room for `focus_series_capacity` frame copies
  int64_t m_frameBlockBytes = 0;
  int32_t m_frameCount = 0;
  focus_series m_up;
  int32_t m_nextLow = 0;
  int32_t m_nextHigh = 0;
  double m_crossDiff = 0;
  focus_series m_down;
  int32_t m_settle = 0;
  // What the worker rates next: both series' crossing after the down-sweep, else the up-sweep.
  std::atomic<bool> m_evaluateCrossing{false};
  std::unique_ptr<qThreadCalc> m_calcThread;
  // The stage positions of the frames that arrived last, by the grabber's running number of the
  // capture. An entry reads as its frame's only while its number is the same before and after.
  struct arrival {
    std::atomic<int64_t> frame{-1};
    std::atomic<double> reading{0};  // a value that is a stage position
  };
  static constexpr size_t k_arrivalsKept = 256;
  std::array<arrival, k_arrivalsKept> m_arrivals{};
  std::atomic<int64_t> m_arrived{0};
};

}  // namespace zyra
