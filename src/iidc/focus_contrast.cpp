// The back-focus sweep's sharpness figures and its worker. The contrast grid samples every eighth
// row and column only, and its runs go four pairs at a time: a sweep rates up to a hundred frames
// between two of its frames.
#include "iidc/focus_contrast.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace zyra {
namespace {

// The contrast grid: lines 8 samples apart, a margin of 20 grid steps across the frame (80 pixels
// each side) and 15 down it, and the distance of the two samples compared.
constexpr int32_t k_gridStep = 8;
constexpr int32_t k_columnMargin = 20;
constexpr int32_t k_rowMargin = 15;
// Equals k_columnMargin times k_gridStep, 20 * 8; halved it centres the grid, so the three have to
// change together.
constexpr int32_t k_leftOffsetBase = 160;
constexpr int32_t k_pairDistance = 2;
constexpr int32_t k_unrolled = 4;

// Reads through memcpy because a byte address need not be aligned for a two-byte sample; a cast
// pointer would be undefined there.
template <typename Sample>
Sample sample_at(const uint8_t* at) {
  Sample value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

// `stride` is in bytes for either sample type. Each difference is taken in 32 bits, so 0 - 65535
// keeps its sign before abs, and the sum is a double, which does not wrap on large frames. A count
// of 9 makes two steps of four and one single pair; a count of 0 or less gives 0.
template <typename Sample>
double abs_diff_sum(const uint8_t* a, const uint8_t* b, int32_t count, int64_t stride) {
  const auto diff = [&](int64_t i) {
    return static_cast<double>(
        std::abs(static_cast<int32_t>(sample_at<Sample>(a + i * stride)) - sample_at<Sample>(b + i * stride)));
  };
  double sum = 0;
  int64_t i = 0;
  for (; i + k_unrolled <= count; i += k_unrolled) sum += diff(i) + diff(i + 1) + diff(i + 2) + diff(i + 3);
  for (; i < count; ++i) sum += diff(i);
  return sum;
}

// 0 stands for a coding that is not read; the callers turn it into their own result for that case.
int32_t sample_bytes(int32_t coding) {
  if (coding == iidc_coding_mono8) return 1;
  if (coding == iidc_coding_mono16) return 2;
  return 0;
}

// The rows of the window that lie within the bytes given.
int64_t rows_present(const focus_window& window, std::span<const uint8_t> frame) {
  // Keeps the division below from a zero row length. The division drops a partial last row: 1000
  // bytes at 300 a row are 3 rows.
  if (window.rowBytes < 1) return 0;
  return std::min<int64_t>(window.height, static_cast<int64_t>(frame.size()) / window.rowBytes);
}

// Adds the differences along the rows and down the columns of the grid. A full 640 x 480 mono 8
// frame gives nx = 60, ny = 45 and left = 80: 46 rows from row 45 to 405 with 481 pairs each, then
// 61 columns with 361 pairs each.
template <typename Sample>
double contrast_sum(const focus_window& window, std::span<const uint8_t> frame) {
  constexpr int32_t bytes = sizeof(Sample);
  const int32_t nx = window.width / k_gridStep - k_columnMargin;
  const int32_t ny = window.height / k_gridStep - k_rowMargin;
  const int64_t rows = rows_present(window, frame);
  const int64_t rowBytes = window.rowBytes;
  // A height under 120 makes ny negative. A row length shorter than the pixels need would let a
  // run spill into the next row, so it also ends in 0.
  if (ny < 0 || rowBytes < int64_t{window.width} * bytes) return 0;
  // The offset is counted in bytes for both sample widths; with two-byte samples it stays on a
  // sample, or each difference would mix two pixels.
  int64_t left = (window.width % k_gridStep + k_leftOffsetBase) / 2;
  // A width of 642 gives (2 + 160) / 2 = 81, which becomes 80 for two-byte samples.
  if (bytes == 2) left -= left % 2;
  const uint8_t* data = frame.data();
  const int64_t top = ny;  // the window's first row
  double sum = 0;
  // Along every eighth row from the window's top, as far as the frame goes.
  const int32_t along = k_gridStep * nx + 1;
  if (along > 0) {
    for (int64_t r = 0; r <= ny; ++r) {
      const int64_t row = top + k_gridStep * r;
      // Rows only grow from here, so the first one past the data ends the loop.
      if (row >= rows) break;
      const uint8_t* at = data + row * rowBytes + left;
      sum += abs_diff_sum<Sample>(at - k_pairDistance * bytes, at, along, bytes);
    }
  }
  // Down every eighth column, from the window's top to nine times its margin, kept within the
  // frame: a frame under 136 rows has no row two above the top, one from 1080 rows none at the foot.
  if (nx >= 0) {
    // The upper sample lies two rows higher, so a top of 0 starts at 2 and a top of 1 at 1. At the
    // foot, 1080 rows give min(960, 959) = 959, the last row present. A frame cut short can put
    // last below first, and the columns then add nothing.
    const int64_t first = std::max<int64_t>(0, k_pairDistance - top);
    const int64_t last = std::min<int64_t>(int64_t{k_gridStep} * ny, rows - 1 - top);
    if (last >= first) {
      const auto down = static_cast<int32_t>(last - first + 1);
      for (int64_t c = 0; c <= nx; ++c) {
        const uint8_t* at = data + (top + first) * rowBytes + left + k_gridStep * c * bytes;
        sum += abs_diff_sum<Sample>(at - k_pairDistance * rowBytes, at, down, rowBytes);
      }
    }
  }
  return sum;
}

// Scans row by row and stops early once `budget` samples have reached the saturation level;
// otherwise the peak decides. With saturation 255 and factor 0.5 the limit is 127.5: a peak of 127
// is too dark, 128 is good.
template <typename Sample>
exposure_verdict saturation_check(const focus_window& window, std::span<const uint8_t> frame, int64_t budget,
                                  double factor) {
  const int64_t rows = rows_present(window, frame);
  // Rows too short for the width are turned away before any sample is read, which keeps the inner
  // loop within its row.
  if (int64_t{window.width} * static_cast<int64_t>(sizeof(Sample)) > window.rowBytes) return exposure_verdict::too_dark;
  // Without a readable sample the peak stays 0, which is too dark for any positive limit.
  int64_t peak = rows > 0 && window.width > 0 ? sample_at<Sample>(frame.data()) : 0;
  for (int64_t row = 0; row < rows; ++row) {
    const uint8_t* line = frame.data() + row * window.rowBytes;
    for (int32_t x = 0; x < window.width; ++x) {
      const int64_t value = sample_at<Sample>(line + x * static_cast<int64_t>(sizeof(Sample)));
      if (value < window.saturation) {
        // Samples counted against the budget do not raise the peak here.
        peak = std::max(peak, value);
      } else if (--budget == 0) {
        return exposure_verdict::too_bright;
      }
    }
  }
  return static_cast<double>(window.saturation) * factor > static_cast<double>(peak) ? exposure_verdict::too_dark
                                                                                     : exposure_verdict::good;
}

}  // namespace

// Leaves the contrast slot untouched; position and stamp share the index that the contrast takes
// later.
bool focus_series::append(int32_t position, int32_t stamp) {
  if (full()) return false;
  positions[static_cast<size_t>(count)] = position;
  stamps[static_cast<size_t>(count)] = stamp;
  ++count;
  return true;
}

double abs_diff_sum_u8(const uint8_t* a, const uint8_t* b, int32_t count) {
  return abs_diff_sum<uint8_t>(a, b, count, 1);
}
double abs_diff_sum_strided_u8(const uint8_t* a, const uint8_t* b, int32_t count, int64_t stride) {
  return abs_diff_sum<uint8_t>(a, b, count, stride);
}
double abs_diff_sum_u16(const uint8_t* a, const uint8_t* b, int32_t count) {
  return abs_diff_sum<uint16_t>(a, b, count, 2);
}
double abs_diff_sum_strided_u16(const uint8_t* a, const uint8_t* b, int32_t count, int64_t stride) {
  return abs_diff_sum<uint16_t>(a, b, count, stride);
}

double frame_contrast(const focus_window& window, std::span<const uint8_t> frame) {
  switch (sample_bytes(window.colourCoding)) {
    case 1:
      return contrast_sum<uint8_t>(window, frame);
    case 2:
      return contrast_sum<uint16_t>(window, frame);
    // A sum of absolute differences cannot be negative, so -1 stays distinct from the 0 of a flat
    // or too small window.
    default:
      return -1.0;
  }
}

// Passes the width as the budget: in a frame 640 wide the 640th saturated sample gives too_bright,
// wherever in the frame the samples lie.
exposure_verdict frame_window_check(const focus_window& window, std::span<const uint8_t> frame, double factor) {
  switch (sample_bytes(window.colourCoding)) {
    case 1:
      return saturation_check<uint8_t>(window, frame, window.width, factor);
    case 2:
      return saturation_check<uint16_t>(window, frame, window.width, factor);
    default:
      return exposure_verdict::unknown_coding;
  }
}

// Finds the first sample above half, j, and interpolates between it and its neighbour k on the
// side the search came from. With fewer than four samples neither search has an index to try, so
// the result is none.
std::optional<focus_crossing> crossing_index(const focus_series& series, bool fromEnd) {
  const int32_t n = std::min(series.count, focus_series_capacity);
  const int32_t m = n - 1;
  if (m < 1) return std::nullopt;
  const auto& c = series.contrasts;
  const auto& p = series.positions;
  const auto at = [](int32_t i) { return static_cast<size_t>(i); };
  double high = c[at(m)];
  double low = c[at(m)];
  for (int32_t i = 0; i < m; ++i) {
    high = std::max(high, c[at(i)]);
    low = std::min(low, c[at(i)]);
  }
  // Midway between the lowest and the highest contrast, not half the highest: 10 and 50 give 30.
  const double half = (high + low) * 0.5;
  int32_t j = -1;
  int32_t k = -1;
  int32_t halfWidth = 0;
  if (fromEnd) {
    // Starting at m - 3 keeps j + 2, used for the half width, inside the series; the other
    // direction starts at 2 for the same reason.
    for (int32_t i = m - 3; i >= 0; --i) {
      if (c[at(i)] > half) {
        j = i;
        break;
      }
    }
    if (j < 0) return std::nullopt;
    k = j + 1;
    halfWidth = std::abs(p[at(j)] - p[at(j + 2)]) / 2;
  } else {
    for (int32_t i = 2; i <= m - 1; ++i) {
      if (c[at(i)] > half) {
        j = i;
        break;
      }
    }
    if (j < 0) return std::nullopt;
    k = j - 1;
    halfWidth = std::abs(p[at(j)] - p[at(j - 2)]) / 2;
  }
  if (c[at(k)] == half) return focus_crossing{.position = p[at(k)], .halfWidth = halfWidth};
  // Equal contrasts would make the divisor below zero.
  if (c[at(j)] == c[at(k)]) return std::nullopt;
  // With half = 30, contrast 40 at position 120 (j) and 20 at 130 (k): -10 * 10 / 20 + 130 = 125.
  // The fraction is then cut towards zero.
  const double position =
      static_cast<double>(p[at(j)] - p[at(k)]) * (half - c[at(k)]) / (c[at(j)] - c[at(k)]) + p[at(k)];
  return focus_crossing{.position = static_cast<int32_t>(std::trunc(position)), .halfWidth = halfWidth};
}

double crossing_difference(const focus_series& up, const focus_series& down) {
  const std::optional<focus_crossing> fromDown = crossing_index(down, false);
  const std::optional<focus_crossing> fromUp = crossing_index(up, true);
  if (!fromDown || !fromUp) return 0;
  const int32_t widths = fromUp->halfWidth + fromDown->halfWidth;
  if (widths == 0) return 0;
  // Crossings at 130 and 120 with half widths of 10 each give 2 * 10 / 20 = 1.
  return std::abs(2.0 * (fromUp->position - fromDown->position) / widths);
}

// ---- The worker ----

namespace {
constexpr int32_t k_workerEvents = 3;
constexpr int32_t k_evaluateEvent = 0;
constexpr int32_t k_upSampleEvent = 1;
constexpr int32_t k_downSampleEvent = 2;
}  // namespace

// Keeps only a reference, so the evaluator has to outlive the worker.
qThreadCalc::qThreadCalc(focus_evaluator& owner) : qThread(k_workerEvents), m_owner(owner) {}

// Stops the thread while this class's on_event and flags still exist; by the time the base
// destructor runs they are gone.
qThreadCalc::~qThreadCalc() {
  if (!is_stopped()) stop(nullptr, false);
}

void qThreadCalc::request_evaluation() {
  // The exchange tests and claims in one step, so of several callers at once only one goes on to
  // signal.
  if (m_evaluating.exchange(true, std::memory_order_acq_rel)) return;
  m_finished.store(false, std::memory_order_release);
  signal(k_evaluateEvent);
}

bool qThreadCalc::on_event(int32_t index) {
  switch (index) {
    case k_upSampleEvent:
      m_owner.take_sample(false);
      break;
    case k_downSampleEvent:
      m_owner.take_sample(true);
      break;
    // An index with no case of its own also runs an evaluation.
    case k_evaluateEvent:
    default:
      m_owner.evaluate();
      // Set before m_evaluating is released. In the other order a new request could slip in
      // between and clear m_finished, and this store would then report that request as finished
      // before it ran.
      m_finished.store(true, std::memory_order_release);
      m_evaluating.store(false, std::memory_order_release);
      break;
  }
  return true;
}

}  // namespace zyra
