// The readout model as the view asks it: the readout time and its fixed part for the current
// settings, the automatic corner readout, and the model terms of the frame timing (invalid
// exposure, trigger blanking, the packets' period).
#include <algorithm>
#include <array>
#include <climits>

#include "base/step_rounding.h"
#include "base/value_grid.h"
#include "iidc/iidc_view.h"
#include "iidc/readout_time.h"
#include "viewcore/device_values.h"
#include "viewcore/property_ids.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

constexpr int32_t k_emccdMode = 2;
constexpr int32_t k_cornerWord = 2048;
constexpr int32_t k_areaWord = 1;
// These views send their frames in one packet stream.
constexpr bool k_packedStreams = false;

// The key of the current settings: EM readout, speed, binning and corner readout.
ccd22m_key current_22m_key(viewiidc& view, int32_t speed, int32_t binning) {
  int32_t word = 0;
  const bool corner = view.m_grabber->get_item20071a3(&word).succeeded() && word == k_cornerWord;
  return {.emccd = current_int(view.m_properties, prop_index::ccd_mode) == k_emccdMode ? 1 : 0,
          .speed = speed,
          .binning = binning,
          .corner = corner ? 1 : 0};
}

int32_t sensor_width(viewiidc& view) {
  return static_cast<int32_t>(view.property_at(prop_index::subarray_hsize).get_max());
}

}  // namespace

result viewiidc::calc_model_readouttime(double& seconds) {
  seconds = 0;
  if (m_classes.readoutKind == iidc_timing_kind::emccd) {
    int32_t speed = 0;
    int32_t key = 0;
    ZYRA_TRY(m_grabber->get_readout_speed(&speed));
    ZYRA_TRY(m_grabber->get_item20070f2(&key));
    iidc_rect rect;
    if (!calc_subarray_rect(rect)) return ZYRAERR_INVALIDSUBARRAY;
    int32_t hb = 1;
    int32_t vb = 1;
    get_currentbinning(hb, vb);
    seconds = ccd22m_readout_time(sensor_width(*this), current_22m_key(*this, speed, key), vb * rect.top,
                                  vb * rect.height, hb * rect.left, m_model);
    return ZYRA_OK;
  }
  if (m_classes.readoutKind == iidc_timing_kind::line_clock) {
    int32_t coding = 0;
    iidc_rect rect;
    if (m_grabber->get_item2007253(&coding).failed() || !calc_subarray_rect(rect)) return ZYRAERR_UNREACH;
    int32_t hb = 1;
    int32_t vb = 1;
    get_currentbinning(hb, vb);
    seconds = iidc_frame_readout_time(iidc_colorcoding_to_flag(coding), vb * rect.height, uses_usbtransfer());
    return ZYRA_OK;
  }
  return m_grabber->get_property_value(prop_id::timing_readout_time, &seconds);
}

double viewiidc::extra_readout_time() {
  const int32_t binning = current_int(m_properties, prop_index::binning);
  const int32_t speed = current_int(m_properties, prop_index::readout_speed);
  if (m_classes.readoutKind == iidc_timing_kind::emccd) {
    return ccd22m_fixed_time(sensor_width(*this), current_22m_key(*this, speed, binning), m_model);
  }
  if (m_classes.readoutKind == iidc_timing_kind::slow_scan) return ccd5m_fixed_time(speed, binning);
  return 0;
}

result viewiidc::refresh_auto_cornerreadout() {
  iidc_rect rect;
  if (!calc_subarray_rect(rect)) return ZYRAERR_INVALIDSUBARRAY;
  return apply_auto_cornerreadout(rect.left, rect.top, rect.height);
}

// A change of the readout asks the trigger register's pacing to be written again, and corner
// readout to follow where it is automatic.
result viewiidc::after_readout_change() {
  if (m_vendorRegs.triggerRegPresent) m_vendorRegs.triggerRegFlags = 1;
  if (!m_modelFlags.has(iidc_model_flag::auto_corner_readout)) return ZYRA_OK;
  const result applied = refresh_auto_cornerreadout();
  // A subarray that the rules reject now is set one value at a time; the next write decides.
  return applied.code() == ZYRAERR_INVALIDSUBARRAY ? result{ZYRA_OK} : applied;
}

// Corner readout pays off for an EM readout at a fast speed of a subarray that starts at the top
// row and in the right half, when its modelled time is the shorter one.
result viewiidc::apply_auto_cornerreadout(int32_t left, int32_t top, int32_t height) {
  constexpr int32_t k_largestBinning = 4;
  constexpr int32_t k_fastSpeed = 2;
  constexpr int32_t k_smallSensor = 512;
  int32_t hb = 1;
  int32_t vb = 1;
  get_currentbinning(hb, vb);
  const int32_t binning = current_int(m_properties, prop_index::binning);
  const int32_t speed = current_int(m_properties, prop_index::readout_speed);
  bool on = current_int(m_properties, prop_index::ccd_mode) == k_emccdMode && binning <= k_largestBinning &&
            speed >= k_fastSpeed && vb * top == 0;
  const int32_t sensorHeight = static_cast<int32_t>(property_at(prop_index::subarray_vsize).get_max());
  if (on) {
    on = hb * left > sensorHeight / 2 &&
         ccd22m_subarray_time(sensorHeight, speed, binning, 0, hb * left, 0, vb * height, m_model) >
             ccd22m_subarray_time(sensorHeight, speed, binning, 1, hb * left, 0, vb * height, m_model);
  }
  if (on && speed == k_fastSpeed && sensorHeight <= k_smallSensor) {
    struct height_limit {
      int32_t binning;
      int32_t below;
    };
    constexpr std::array<height_limit, 3> k_limits{{{1, 112}, {2, 240}, {4, 432}}};
    bool fits = false;
    for (const height_limit& limit : k_limits) {
      if (limit.binning == binning) fits = vb * height < limit.below;
    }
    on = fits;
  }
  int32_t word = 0;
  ZYRA_TRY(m_grabber->get_item20071a3(&word));
  if ((word == k_cornerWord) == on) return ZYRA_OK;
  return m_grabber->set_item20071a3(on ? k_cornerWord : k_areaWord);
}

// The EM-CCD and 5 MHz cameras cannot expose for less than they take to read the region out,
// when their trigger waits for the readout.
result viewiidc::apply_readout_exposure_minimum(exposure_range& range) {
  if (is_initialising() || !iidc_waits_for_readout(m_classes.exposureKind)) {
    return ZYRA_OK;
  }
  constexpr std::array<int32_t, 4> k_readoutBoundModes{1, 16, 128, 0x100000};
  int32_t mode = 0;
  ZYRA_TRY(m_grabber->get_trigger_mode(&mode));
  const bool bound =
      std::find(k_readoutBoundModes.begin(), k_readoutBoundModes.end(), mode) != k_readoutBoundModes.end();
  if (!bound && !(m_trigger && m_trigger->emulates_internal_trigger())) return ZYRA_OK;
  int32_t speed = 0;
  int32_t key = 0;
  ZYRA_TRY(m_grabber->get_readout_speed(&speed));
  ZYRA_TRY(m_grabber->get_item20070f2(&key));
  iidc_rect rect;
  if (!calc_subarray_rect(rect)) return ZYRA_OK;
  int32_t hb = 1;
  int32_t vb = 1;
  get_currentbinning(hb, vb);
  double readout = 0;
  if (m_classes.exposureKind == iidc_timing_kind::emccd) {
    readout = ccd22m_readout_time_rounded(sensor_width(*this), current_22m_key(*this, speed, key), vb * rect.top,
                                          vb * rect.height, hb * rect.left, m_model);
  } else {
    readout = ccd5m_readout_time(speed, key, vb * rect.top, vb * rect.height, hb * rect.width);
  }
  if (readout > range.min) range.min = range.initial = readout;
  return ZYRA_OK;
}

// While the view emulates the trigger, an exposure leaves room in a 10 s frame for the readout,
// the invalid period and the blanking.
result viewiidc::apply_trigger_blanking_maximum(exposure_range& range) {
  if (!m_trigger || !m_trigger->holds_trigger()) return ZYRA_OK;
  constexpr double k_longestFrame = 10;
  double readout = 0;
  calc_model_readouttime(readout).ignore();  // an unknown readout leaves the most room
  double invalid = 0;
  const result answer = invalid_exposure_period(invalid);
  const double blanking = property_at(prop_index::timing_min_trigger_blanking).get_value();
  range.max = std::min(range.max, k_longestFrame - invalid - readout - blanking);
  return answer;
}

result viewiidc::invalid_exposure_period(double& seconds) {
  seconds = 0;
  if (!iidc_waits_for_readout(m_classes.frametimeKind)) return ZYRAERR_NOTIMPLEMENT;
  if (is_initialising()) return ZYRA_OK;
  constexpr int32_t k_externalStart = 32;
  constexpr int32_t k_externalLevel = 256;
  constexpr int32_t k_softwareEdge = 0x200000;
  int32_t mode = 0;
  if (m_grabber->get_trigger_mode(&mode).failed()) return ZYRA_OK;
  if (mode == k_externalStart) {
    if (m_trigger == nullptr || !m_trigger->emulates_internal_trigger()) seconds = extra_readout_time();
  } else if (mode == k_externalLevel || mode == k_softwareEdge) {
    seconds = extra_readout_time();
  }
  return ZYRA_OK;
}

result viewiidc::min_trigger_blanking(double& seconds) {
  seconds = m_transferOverhead;
  if (m_classes.frametimeKind == iidc_timing_kind::line_clock) {
    int32_t coding = 0;
    if (m_grabber->get_item2007253(&coding).failed()) return ZYRAERR_UNREACH;
    if (!uses_usbtransfer()) seconds += iidc_line_overhead_time(iidc_colorcoding_to_flag(coding), false);
    return ZYRA_OK;
  }
  if (is_sensormode_line()) seconds = 0;
  return ZYRA_OK;
}

result viewiidc::packet_trigger_period(double& seconds) {
  seconds = 0;
  if (m_classes.readoutKind != iidc_timing_kind::line_clock) return ZYRA_OK;
  int32_t unit = 0;
  const result unitRead = m_grabber->get_item20070f2(&unit);
  iidc_rect rect;
  if (!calc_subarray_rect(rect) || unitRead.failed()) return unitRead;
  int32_t coding = 0;
  ZYRA_TRY(m_grabber->get_item2007253(&coding));
  int32_t hb = 1;
  int32_t vb = 1;
  get_currentbinning(hb, vb);
  seconds = iidc_transfer_frame_interval(iidc_colorcoding_to_flag(coding), unit, hb * rect.width, vb * rect.height,
                                         k_packedStreams, uses_usbtransfer());
  return ZYRA_OK;
}

bool viewiidc::exposure_to_frameinterval(double exposure, double& interval) {
  if (m_classes.readoutKind != iidc_timing_kind::emccd ||
      readable_equals(m_properties, prop_index::internal_trigger_handling, 1))
    return false;
  interval = std::max(property_at(prop_index::timing_readout_time).get_value(), exposure + extra_readout_time());
  round_decimal7(interval);
  return true;
}

bool viewiidc::frameinterval_to_exposure(double interval, double& exposure) {
  if (m_classes.readoutKind != iidc_timing_kind::emccd ||
      readable_equals(m_properties, prop_index::internal_trigger_handling, 1))
    return false;
  exposure = interval - extra_readout_time();
  round_decimal7(exposure);
  return true;
}

result viewiidc::write_frameinterval_register() {
  constexpr double k_perSecond = 1e6;
  const double micro = ceil_steps(property_at(prop_index::internal_frame_interval).get_value() * k_perSecond);
  if (!(micro >= 0 && micro <= static_cast<double>(INT32_MAX))) return ZYRAERR_INVALIDVALUE;
  return m_grabber->write_register(iidc_register::frame_interval, static_cast<int32_t>(micro));
}

int32_t viewiidc::read_linerate_divisor() {
  int32_t divisor = 0;
  return m_grabber->get_item10013a1(&divisor).succeeded() ? divisor : 0;
}

}  // namespace zyra
