// Sharpness figures of the back-focus sweep: the contrast of one frame copy, the exposure check of
// the first frame the sweep looks at, and where a sweep's contrast crosses half its span; and the
// worker that rates a sweep's frames while the capture goes on. Everything reads a frame through
// the window the sweep recorded as it began, and nothing here allocates.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <span>

#include "base/worker_thread.h"

namespace zyra {

// The colour codings the sweep reads: mono 8 and mono 16 bits.
inline constexpr int32_t iidc_coding_mono8 = 0;
inline constexpr int32_t iidc_coding_mono16 = 5;

// The frame as the sweep reads it.
struct focus_window {
  int32_t colourCoding = iidc_coding_mono8;
  int32_t width = 0;   // pixels
  int32_t height = 0;  // rows
  int32_t rowBytes = 0;
  int64_t frameBytes = 0;
  int64_t saturation = 0;  // the first sample value counted as saturated
};

// What the exposure check finds.
enum class exposure_verdict : int32_t {
  good = 1,
  too_bright = 31,  // as many saturated samples as a row has
  too_dark = 32,    // the brightest sample below the share of the saturation level asked for
  unknown_coding = 35,
};

// The samples of one sweep: stage position, clock stamp (milliseconds) and, once the worker has
// rated its frame, the contrast.
inline constexpr int32_t focus_series_capacity = 100;
struct focus_series {
  int32_t count = 0;
  std::array<int32_t, focus_series_capacity> positions{};
  std::array<int32_t, focus_series_capacity> stamps{};
  std::array<double, focus_series_capacity> contrasts{};

  bool full() const { return count >= focus_series_capacity; }
  // False, and nothing kept, once the series is full.
  bool append(int32_t position, int32_t stamp);
};

// Sums of |a - b| over two runs of samples that advance by one sample (or by `stride` bytes), four
// pairs a step and the rest one by one.
double abs_diff_sum_u8(const uint8_t* a, const uint8_t* b, int32_t count);
double abs_diff_sum_strided_u8(const uint8_t* a, const uint8_t* b, int32_t count, int64_t stride);
double abs_diff_sum_u16(const uint8_t* a, const uint8_t* b, int32_t count);
double abs_diff_sum_strided_u16(const uint8_t* a, const uint8_t* b, int32_t count, int64_t stride);

// The contrast of one frame: differences between samples two apart along every eighth row and down
// every eighth column of a window some 80 pixels in from the sides and 120 rows from the top and
// bottom; -1 for a coding the sweep does not read.
double frame_contrast(const focus_window& window, std::span<const uint8_t> frame);

// Whether the frame is exposed well enough to judge focus: too bright once a row's worth of
// samples are saturated, too dark when its brightest unsaturated sample is below `factor` of the
// saturation level. Only whole rows within `frame` are read.
exposure_verdict frame_window_check(const focus_window& window, std::span<const uint8_t> frame, double factor);

// Where the contrast of a sweep crosses half its span on the flank towards the higher positions:
// from the start for a down-sweep, from the end for an up-sweep, interpolated between the samples
// on either side; with half the distance of the two samples around it. None when no sample rises
// above half the span, or the two samples around it have the same contrast.
struct focus_crossing {
  int32_t position = 0;
  int32_t halfWidth = 0;
};
std::optional<focus_crossing> crossing_index(const focus_series& series, bool fromEnd);

// How far apart the two directions' crossings are, in half widths of their samples; 0 when either
// has none or the widths are 0.
double crossing_difference(const focus_series& up, const focus_series& down);

// What the worker does for the sweep.
class focus_evaluator {
 public:
  virtual ~focus_evaluator() = default;
  // Rates the frames of the series the sweep asked for.
  virtual void evaluate() = 0;
  // Appends the stage's position now to the up- or down-sweep series.
  virtual void take_sample(bool down) = 0;
};

// The contrast-evaluation worker: event 0 rates the frames, events 1 and 2 take a sample into the
// up- or down-sweep series. A request clears the finished flag before the worker is woken, so a
// sweep waiting for it never takes the previous evaluation's end for its own.
class qThreadCalc final : public qThread {
 public:
  explicit qThreadCalc(focus_evaluator& owner);
  ~qThreadCalc() override;

  // Wakes the worker unless an evaluation is already asked for or running.
  void request_evaluation();
  bool is_evaluating() const { return m_evaluating.load(std::memory_order_acquire); }
  bool is_finished() const { return m_finished.load(std::memory_order_acquire); }

 protected:
  bool on_event(int32_t index) override;

 private:
  focus_evaluator& m_owner;
  std::atomic<bool> m_evaluating{false};  // from the request to the end of the evaluation
  std::atomic<bool> m_finished{false};
};

}  // namespace zyra
