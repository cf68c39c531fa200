// The back-focus sweep, one step a frame. The stage is driven through three bridge properties: its
// target, its current position and its speed. A target counts as reached on the eleventh frame in
// a row that finds the stage exactly there, so that a stage still settling is not sampled as if it
// stood.
#include "iidc/back_focus_sweep.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "base/clock.h"
#include "iidc/iidc_view.h"
#include "platform/time.h"
#include "viewcore/capture_workers.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

constexpr int32_t k_targetProperty = 0x00804010;
constexpr int32_t k_currentProperty = 0x00804020;
constexpr int32_t k_speedProperty = 0x00804040;
constexpr int32_t k_exposureFeature = 14;

// Stage speeds: the fast one for the first sweeps and every move, slower for the last two sweeps.
constexpr int32_t k_speedFast = 3;
constexpr int32_t k_speedMiddle = 2;
constexpr int32_t k_speedSlow = 1;

constexpr int32_t k_settleFrames = 10;
constexpr int32_t k_leastSamples = 5;
// Without a measured crossing the range reaches three steps below the centre and one above: the
// up-sweep's samples lag the stage.
constexpr int32_t k_stepsBelow = 3;
constexpr int32_t k_stepsAbove = 1;
// The first frame looked at must reach half the saturation level.
constexpr double k_exposureFactor = 0.5;
// Below the saturation level by this much counts as saturated already.
constexpr int64_t k_saturationMargin = 16;
constexpr int32_t k_mostBits = 16;
// How long a new sweep waits for the previous one's rating to end.
constexpr uint32_t k_idleWaitMs = 5000;
constexpr uint32_t k_idlePollMs = 1;

// A stage position from the bridge, truncated toward zero; none for a value no position has.
std::optional<int32_t> to_position(double value) {
  if (!std::isfinite(value) || value < std::numeric_limits<int32_t>::min() ||
      value > std::numeric_limits<int32_t>::max())
    return std::nullopt;
  return static_cast<int32_t>(std::trunc(value));
}

int32_t clamp_position(int64_t value) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

int32_t stamp_now() { return static_cast<int32_t>(clock_ms(false)); }

}  // namespace

iidc_backfocus_sweep::iidc_backfocus_sweep(viewiidc& view) : m_view(view) {}

// The worker reads the frame copies: it ends before they go.
iidc_backfocus_sweep::~iidc_backfocus_sweep() {
  if (m_calcThread && !m_calcThread->is_stopped()) m_calcThread->stop(nullptr, false);
  m_calcThread.reset();
}

// ---- Start ----

void iidc_backfocus_sweep::begin_capture() {
  const auto without_sweep = [this] {
    restore();
    m_step.store(focus_step::idle);
  };
  if (!wait_worker_idle()) return without_sweep();
  forget_arrivals();
  if (prepare_backfocus_calibration().failed()) return without_sweep();
  if (!m_hasRange) {
    m_step.store(focus_step::no_range);
    return;
  }
  if (make_room_for_frames().failed()) return without_sweep();
  set_status(focus_status::not_yet);
  m_step.store(focus_step::skip_first);
}

result iidc_backfocus_sweep::prepare_backfocus_calibration() {
  grabbase3& grabber = *m_view.m_grabber;
  m_saved = {.restorePending = true, .legacyTrigger = m_view.current_trigger_code()};
  m_up.count = 0;
  m_down.count = 0;
  m_frameCount = 0;
  ZYRA_TRY(grabber.get_trigger_mode(&m_saved.triggerMode));
  m_saved.triggerRead = true;
  ZYRA_TRY(grabber.get_item2007253(&m_saved.colourCoding));
  std::array<int32_t, 4> rect{};
  ZYRA_TRY(grabber.getblock_item2007043(&rect));
  m_saved.left = rect[0];
  m_saved.top = rect[1];
  m_saved.width = rect[2];
  m_saved.height = rect[3];
  ZYRA_TRY(
      grabber.get_feature_attr_by_index(k_exposureFeature, nullptr, nullptr, nullptr, nullptr, &m_exposureDefault));
  ZYRA_TRY(grabber.get_feature_value_by_index(k_exposureFeature, &m_saved.exposure));
  m_saved.exposureRead = true;
  ZYRA_TRY(grabber.get_bits_per_channel(&m_saved.bitsPerChannel));
  double low = 0;
  double high = 0;
  const std::optional<int32_t> rangeMin =
      grabber.get_property_attr(k_targetProperty, &low, &high, nullptr, nullptr).succeeded() ? to_position(low)
                                                                                             : std::nullopt;
  const std::optional<int32_t> rangeMax = rangeMin ? to_position(high) : std::nullopt;
  m_hasRange = rangeMin && rangeMax;
  if (m_hasRange) {
    m_rangeMin = *rangeMin;
    m_rangeMax = *rangeMax;
    m_nextLow = m_rangeMin;
    m_nextHigh = m_rangeMax;
    m_crossDiff = 0;
  }
  ZYRA_TRY(fill_window());
  return ensure_worker() ? result{ZYRA_OK} : result{ZYRAERR_NOMEMORY};
}

result iidc_backfocus_sweep::fill_window() {
  const int32_t coding = m_saved.colourCoding;
  const int32_t bits = m_saved.bitsPerChannel;
  if (coding != iidc_coding_mono8 && coding != iidc_coding_mono16) return ZYRAERR_UNKNOWNDATATYPE;
  if (bits < 1 || bits > k_mostBits || m_saved.width < 0 || m_saved.height < 0) return ZYRAERR_UNKNOWNDATATYPE;
  const int32_t sampleBytes = coding == iidc_coding_mono8 ? 1 : 2;
  m_window = {.colourCoding = coding,
              .width = m_saved.width,
              .height = m_saved.height,
              .rowBytes = m_saved.width * sampleBytes,
              .frameBytes = int64_t{m_saved.width} * sampleBytes * m_saved.height,
              .saturation = (int64_t{1} << bits) - k_saturationMargin};
  return ZYRA_OK;
}

bool iidc_backfocus_sweep::ensure_worker() {
  if (m_calcThread) return true;
  auto worker = std::unique_ptr<qThreadCalc>(new (std::nothrow) qThreadCalc(*this));
  if (!worker || !worker->start()) return false;
  m_calcThread = std::move(worker);
  return true;
}

// A rating asked for by the last sweep may still run over the frame copies.
bool iidc_backfocus_sweep::wait_worker_idle() {
  if (!m_calcThread) return true;
  for (uint32_t waited = 0; m_calcThread->is_evaluating(); waited += k_idlePollMs) {
    if (waited >= k_idleWaitMs) return false;
    platform::sleep_ms(k_idlePollMs);
  }
  return true;
}

// One block of a hundred frame copies, sized in 64 bits; kept for the next sweep when it is
// large enough.
result iidc_backfocus_sweep::make_room_for_frames() {
  const int64_t frameBytes = m_window.frameBytes;
  if (frameBytes > std::numeric_limits<std::ptrdiff_t>::max() / focus_series_capacity) return ZYRAERR_NOMEMORY;
  const int64_t bytes = frameBytes * focus_series_capacity;
  if (m_frameBlock && m_frameBlockBytes >= bytes) return ZYRA_OK;
  m_frameBlock.reset();
  m_frameBlockBytes = 0;
  m_frameBlock.reset(new (std::nothrow) uint8_t[static_cast<size_t>(std::max<int64_t>(bytes, 1))]);
  if (!m_frameBlock) return ZYRAERR_NOMEMORY;
  m_frameBlockBytes = bytes;
  return ZYRA_OK;
}

std::span<uint8_t> iidc_backfocus_sweep::frame_slot(int32_t index) {
  const auto bytes = static_cast<size_t>(m_window.frameBytes);
  return {m_frameBlock.get() + static_cast<size_t>(index) * bytes, bytes};
}

// ---- Stop ----

void iidc_backfocus_sweep::restore() {
  if (!m_saved.restorePending) return;  // a capture that ended itself is stopped by the host too
  m_saved.restorePending = false;
  bool triggerBack = false;
  if (m_saved.triggerRead) {
    const result applied = m_view.m_trigger
                               ? m_view.m_trigger->apply_triggermode(m_saved.triggerMode, m_saved.legacyTrigger)
                               : m_view.m_grabber->set_trigger_mode(m_saved.triggerMode);
    triggerBack = applied.succeeded();
  }
  if (triggerBack && m_saved.exposureRead) {
    m_view.set_feature_value(k_exposureFeature, m_saved.exposure).ignore();  // the exposure group reads it back
  }
  const zyra_property* target = m_view.m_properties.device(prop_index::back_focus_position_target);
  if (target != nullptr && target->is_writable()) set_focus_stage_speed(k_speedFast).ignore();
}

// ---- Small steps ----

bool iidc_backfocus_sweep::read_focus_position(int32_t& position) {
  double value = 0;
  const std::optional<int32_t> read =
      m_view.m_grabber->get_property_value(k_currentProperty, &value).succeeded() ? to_position(value) : std::nullopt;
  if (!read) {
    m_step.store(focus_step::read_failed);
    return false;
  }
  position = *read;
  return true;
}

result iidc_backfocus_sweep::move_focus_to(int32_t position) {
  if (m_view.m_grabber->set_property_value(k_targetProperty, position).failed()) return ZYRAERR_CAMERAWRITEFAIL;
  m_target = position;
  m_settle = k_settleFrames;
  return ZYRA_OK;
}

result iidc_backfocus_sweep::set_focus_stage_speed(int32_t speed) {
  if (m_view.m_grabber->set_property_value(k_speedProperty, speed).failed()) return ZYRAERR_CAMERAWRITEFAIL;
  return ZYRA_OK;
}

// The position is compared as the bridge gives it: a stage between two steps has not arrived. It is
// the position of the frame the copy holds, as the frame arrived: a copy that fell behind holds
// frames taken on the way while the stage already stands at the target, and those count neither
// towards the settling nor as the next sweep's first frames.
bool iidc_backfocus_sweep::is_focus_settled() {
  double value = 0;
  if (const std::optional<double> arrived = reading_at_arrival()) {
    value = *arrived;
  } else if (m_view.m_grabber->get_property_value(k_currentProperty, &value).failed()) {
    m_step.store(focus_step::read_failed);
    return false;
  }
  if (value != static_cast<double>(m_target)) return false;
  if (m_settle > 0) {
    --m_settle;
    return false;
  }
  return true;
}

bool iidc_backfocus_sweep::take_sample_into(focus_series& series) {
  if (series.full()) return false;
  int32_t position = 0;
  if (!read_focus_position(position)) return false;
  series.append(position, stamp_now());
  return true;
}

// ---- Where each frame was taken ----

void iidc_backfocus_sweep::on_frame_arrived() {
  const int64_t frame = m_arrived.fetch_add(1);
  double value = 0;
  if (m_view.m_grabber->get_property_value(k_currentProperty, &value).failed()) return;  // the copy reads it
  if (!to_position(value)) return;
  arrival& slot = m_arrivals[static_cast<size_t>(frame) % k_arrivalsKept];
  slot.frame.store(-1);
  slot.reading.store(value);
  slot.frame.store(frame);
}

std::optional<double> iidc_backfocus_sweep::reading_at_arrival() const {
  // While calibration sees a frame, the copy's next grabber number is that frame's own: it moves
  // past it only once the frame is taken. A bundle in one buffer numbers its buffers by views.
  if (m_view.m_captureSnapshot.bundle_in_one_buffer) return std::nullopt;
  const int64_t frame = m_view.m_nextGrabberFrame;
  if (frame < 0) return std::nullopt;
  const arrival& slot = m_arrivals[static_cast<size_t>(frame) % k_arrivalsKept];
  if (slot.frame.load() != frame) return std::nullopt;
  const double reading = slot.reading.load();
  if (slot.frame.load() != frame) return std::nullopt;
  return reading;
}

void iidc_backfocus_sweep::forget_arrivals() {
  for (arrival& slot : m_arrivals) slot.frame.store(-1);
  m_arrived.store(0);
}

void iidc_backfocus_sweep::start_crossing_evaluation() {
  m_evaluateCrossing.store(true);
  if (ensure_worker()) m_calcThread->request_evaluation();
}

void iidc_backfocus_sweep::start_contrast_evaluation() {
  m_evaluateCrossing.store(false);
  if (m_calcThread) m_calcThread->request_evaluation();
}

std::optional<focus_range> refine_sweep_range(const focus_series& up, double crossDiff, focus_range stage) {
  const int32_t n = std::min(up.count, focus_series_capacity);
  if (n < k_leastSamples) return std::nullopt;
  const auto& c = up.contrasts;
  const auto& p = up.positions;
  const auto at = [](int32_t i) { return static_cast<size_t>(i); };
  int32_t k = 0;
  int64_t maxStep = 0;
  for (int32_t i = 1; i < n; ++i) {
    if (c[at(i)] > c[at(k)]) k = i;
    maxStep = std::max(maxStep, int64_t{p[at(i)]} - p[at(i - 1)]);
  }
  if (k < 2 || k >= n - 2) return focus_range{.low = p[at(k)], .high = p[at(k)]};
  // The centre lies between the sharpest sample and its sharper neighbour.
  const int32_t other = c[at(k)] - c[at(k - 1)] > c[at(k)] - c[at(k + 1)] ? p[at(k + 1)] : p[at(k - 1)];
  const int64_t centre = (int64_t{other} + p[at(k)]) / 2;
  int64_t low = centre - k_stepsBelow * maxStep;
  int64_t high = centre + k_stepsAbove * maxStep;
  if (crossDiff != 0) {
    const double reach = static_cast<double>(maxStep) * crossDiff;
    low = to_position(static_cast<double>(centre) - reach).value_or(std::numeric_limits<int32_t>::min());
    high = to_position(static_cast<double>(centre) + reach).value_or(std::numeric_limits<int32_t>::max());
  }
  return focus_range{.low = clamp_position(std::max<int64_t>(low, stage.low)),
                     .high = clamp_position(std::min<int64_t>(high, stage.high))};
}

// Within the range of the current position; the target's where the bridge gives none.
bool iidc_backfocus_sweep::refine_sweep_range() {
  focus_range stage{.low = m_rangeMin, .high = m_rangeMax};
  double least = 0;
  double most = 0;
  if (m_view.m_grabber->get_property_attr(k_currentProperty, &least, &most, nullptr, nullptr).succeeded()) {
    stage = {.low = to_position(least).value_or(m_rangeMin), .high = to_position(most).value_or(m_rangeMax)};
  }
  const std::optional<focus_range> next = zyra::refine_sweep_range(m_up, m_crossDiff, stage);
  if (!next) return false;
  m_nextLow = next->low;
  m_nextHigh = next->high;
  return true;
}

void iidc_backfocus_sweep::set_status(int32_t status) { m_view.m_backfocusStatus.store(status); }

// ---- The worker's side ----

void iidc_backfocus_sweep::evaluate() {
  const bool crossing = m_evaluateCrossing.load();
  focus_series& series = crossing ? m_down : m_up;
  const int32_t count = std::min({series.count, m_frameCount, focus_series_capacity});
  for (int32_t i = 0; i < count; ++i)
    series.contrasts[static_cast<size_t>(i)] = frame_contrast(m_window, frame_slot(i));
  if (crossing) m_crossDiff = crossing_difference(m_up, m_down);
}

void iidc_backfocus_sweep::take_sample(bool down) { take_sample_into(down ? m_down : m_up); }

// ---- One frame ----

result iidc_backfocus_sweep::process_frame(std::span<const uint8_t> frame) { return run_step(frame); }

result iidc_backfocus_sweep::move_at_speed(int32_t speed, int32_t position) {
  if (set_focus_stage_speed(speed).failed() || move_focus_to(position).failed()) {
    m_step.store(focus_step::write_failed);
    return ZYRAERR_CAMERAWRITEFAIL;
  }
  return calib_more_frames;
}

result iidc_backfocus_sweep::check_exposure(std::span<const uint8_t> frame) {
  switch (frame_window_check(m_window, frame, k_exposureFactor)) {
    case exposure_verdict::good:
      m_step.store(focus_step::go_to_start);
      return calib_more_frames;
    case exposure_verdict::too_bright:
      set_status(focus_status::too_bright);
      return ZYRAERR_FAILCALIBRATION;
    case exposure_verdict::too_dark:
      set_status(focus_status::too_dark);
      return ZYRAERR_FAILCALIBRATION;
    case exposure_verdict::unknown_coding:
    default:
      m_step.store(static_cast<focus_step>(exposure_verdict::unknown_coding));
      return calib_more_frames;
  }
}

// A sample and a copy of the frame while the stage travels, then whether it has arrived.
result iidc_backfocus_sweep::take_sweep_frame(focus_series& series, std::span<const uint8_t> frame) {
  if (!series.full()) {
    // The frame shows the stage where it stood as the frame arrived: a copy that fell behind finds
    // the stage further on.
    const std::optional<double> arrived = reading_at_arrival();
    if (const std::optional<int32_t> taken = arrived ? to_position(*arrived) : std::nullopt) {
      series.append(*taken, stamp_now());
    } else if (!take_sample_into(series)) {
      return calib_more_frames;
    }
    if (m_frameCount < focus_series_capacity) {
      const std::span<uint8_t> slot = frame_slot(m_frameCount);
      const size_t copied = std::min(frame.size(), slot.size());
      std::memcpy(slot.data(), frame.data(), copied);
      std::memset(slot.data() + copied, 0, slot.size() - copied);
      ++m_frameCount;
    }
  }
  return ZYRA_OK;
}

result iidc_backfocus_sweep::sweep(focus_series& series, std::span<const uint8_t> frame, bool down) {
  if (take_sweep_frame(series, frame).code() == calib_more_frames) return calib_more_frames;
  if (!is_focus_settled()) return calib_more_frames;
  if (down) {
    start_crossing_evaluation();
  } else {
    start_contrast_evaluation();
  }
  advance();
  return calib_more_frames;
}

result iidc_backfocus_sweep::run_step(std::span<const uint8_t> frame) {
  const result more{calib_more_frames};
  switch (m_step.load()) {
    case focus_step::no_range:
      return more;
    case focus_step::skip_first:
    case focus_step::skip_second:
    case focus_step::skip_third:
      advance();
      return more;
    case focus_step::check_exposure:
      return check_exposure(frame);
    case focus_step::go_to_start:
      advance();
      return move_at_speed(k_speedFast, m_rangeMin);
    case focus_step::reach_start:
      if (!is_focus_settled()) return more;
      if (move_focus_to(m_rangeMax).failed()) {
        m_step.store(focus_step::write_failed);
        return ZYRAERR_CAMERAWRITEFAIL;
      }
      m_frameCount = 0;
      m_up.count = 0;
      advance();
      return more;
    case focus_step::first_up:
    case focus_step::second_up:
    case focus_step::third_up:
      return sweep(m_up, frame, false);
    case focus_step::rate_first_up:
      if (!is_contrast_ready()) return more;
      reset_focus_frames();
      refine_sweep_range();
      advance();
      return move_at_speed(k_speedFast, m_nextLow);
    case focus_step::down:
      return sweep(m_down, frame, true);
    case focus_step::rate_down:
    case focus_step::rate_second_up:
    case focus_step::rate_third_up:
      if (is_contrast_ready()) advance();
      return more;
    case focus_step::narrow_after_down:
      refine_sweep_range();
      m_down.count = 0;
      advance();
      return move_at_speed(k_speedFast, m_nextLow);
    case focus_step::reach_second_low:
    case focus_step::reach_third_low:
      if (!is_focus_settled()) return more;
      m_frameCount = 0;
      m_up.count = 0;
      advance();
      return move_at_speed(m_step.load() == focus_step::second_up ? k_speedMiddle : k_speedSlow, m_nextHigh);
    case focus_step::narrow_after_second:
      refine_sweep_range();
      advance();
      return move_at_speed(k_speedFast, m_nextLow);
    case focus_step::park:
      refine_sweep_range();
      advance();
      return move_at_speed(k_speedFast, clamp_position((int64_t{m_nextLow} + 2 * int64_t{m_nextHigh}) / 3));
    case focus_step::reach_park:
      if (is_focus_settled()) advance();
      return more;
    case focus_step::done:
      set_status(focus_status::done);
      return calib_capture_complete;
    case focus_step::too_bright:
      set_status(focus_status::too_bright);
      return ZYRAERR_FAILCALIBRATION;
    case focus_step::too_dark:
      set_status(focus_status::too_dark);
      return ZYRAERR_FAILCALIBRATION;
    case focus_step::write_failed:
      return ZYRAERR_CAMERAWRITEFAIL;
    case focus_step::idle:
    case focus_step::read_failed:
    default:
      return ZYRAERR_UNREACH;
  }
}

}  // namespace zyra
