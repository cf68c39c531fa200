// The timing group: the readout time, the trigger intervals and blanking, the timing-exposure
// relation, the internal frame rate and interval, the line rate and the frame-skip number, all
// derived from the exposure, the readout model and what the bridge reports. Its setter turns a
// rate or an interval into what the model controls it by: the exposure, the skip number or the
// rate feature.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "base/step_rounding.h"
#include "base/value_grid.h"
#include "iidc/iidc_groups.h"
#include "iidc/readout_time.h"
#include "viewcore/device_values.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/property_publishing.h"
#include "viewcore/toolkit/setter_guard.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

constexpr int32_t k_shutterFeature = 14;
constexpr int32_t k_rateFeature = iidc_feature::rate;
constexpr int32_t k_handlingShorter = 1;
constexpr int32_t k_handlingFasterRate = 2;
constexpr int32_t k_handlingPreferredRate = 6;

constexpr flags<prop_attr> k_derived = prop_attr::readable | prop_attr::not_fixed;
constexpr flags<prop_attr> k_readOnly = prop_attr::readable;
constexpr flags<prop_attr> k_roundedWritable = prop_attr::readable | prop_attr::writable | prop_attr::round_up;
constexpr flags<prop_attr> k_rateControl = prop_attr::writable | prop_attr::round_up;
constexpr flags<prop_attr> k_lineRateRange =
    prop_attr::readable | prop_attr::writable | prop_attr::not_fixed | prop_attr::irregular;

// TIMING EXPOSURE and the timing-exposure inquiry bit of each.
constexpr int32_t k_exposureNone = 0;
constexpr int32_t k_afterReadout = 1;
constexpr int32_t k_overlapReadout = 2;
constexpr int32_t k_rolling = 3;
constexpr int32_t k_exposureTdi = 5;
constexpr std::array<std::pair<uint32_t, int32_t>, 5> k_timingExposureBits{
    {{0x1, 1}, {0x2, 2}, {0x4, 3}, {0x8, 4}, {0x10, 5}}};

// The camera's timing code, and the one that the trigger decides.
constexpr int32_t k_codeOverlap = 2;
constexpr int32_t k_codeByTrigger = 3;
constexpr int32_t k_codeRolling = 4;

constexpr uint32_t k_lineRateInquiryBit = 0x8;
constexpr int32_t k_globalDelayed = 3;
constexpr int32_t k_tdiExposureShutter = 3;
constexpr int32_t k_behaviorMaxClip = 2;
constexpr double k_preferredRateStep = 1e-6;
constexpr int32_t k_activeEdge = 1;
constexpr int32_t k_activeLevel = 2;
constexpr int32_t k_rateWritableFlag = 0x2;
constexpr double k_microsecondsPerSecond = 1e6;

constexpr flags<prop_group> k_timingOnly = prop_group::timing;
constexpr flags<prop_group> k_timingAndExposure = prop_group::timing | prop_group::exposure;

double ceil_microseconds(double seconds) {
  return ceil_steps(seconds * k_microsecondsPerSecond) / k_microsecondsPerSecond;
}

}  // namespace

void iidc_timing_group::update(const group_changes& changes) {
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  if (!values && !attributes) return;
  double readout = 0;
  const bool readoutKnown = m_view.calc_model_readouttime(readout).succeeded();
  if (attributes) rebuild(readout);
  if (values) reread(readout, readoutKnown);
  apply_frametime_kind(values, attributes);
}

// ---- Attributes ----

void iidc_timing_group::rebuild(double readout) {
  viewiidc& view = m_view;
  for (uint32_t index : {prop_index::timing_readout_time, prop_index::timing_cyclic_trigger_period,
                         prop_index::timing_min_trigger_blanking, prop_index::timing_exposure}) {
    view.property_at(index).set_attribute(k_derived);
  }
  if (!view.m_hideMinTriggerInterval)
    view.property_at(prop_index::timing_min_trigger_interval).set_attribute(k_derived);
  int32_t inquiry = 0;
  if (view.m_grabber->get_item2007260(&inquiry).succeeded()) {
    std::vector<int32_t> offered;
    for (const auto& [bit, value] : k_timingExposureBits) {
      if ((static_cast<uint32_t>(inquiry) & bit) != 0) offered.push_back(value);
    }
    view.property_at(prop_index::timing_exposure).set_valuelist(offered);
  }
  rebuild_frame_skip();
  rebuild_preferred_rate();
  rebuild_rate_and_interval(readout);
  rebuild_line_rate();
  const int32_t quirk = view.modelquirk_kind();
  if (view.is_initialising() && quirk != 0) {
    publish_fixed(view.property_at(prop_index::timing_integout), quirk, {.attributes = k_derived, .effective = true});
  }
  const bool internal = view.is_triggersource_internal() || view.is_triggermode_start();
  const bool areaLike = view.is_sensormode_area() || view.is_splitview();
  view.property_at(prop_index::timing_cyclic_trigger_period).set_effective(areaLike);
  view.property_at(prop_index::timing_min_trigger_blanking).set_effective(!internal);
  if (!view.m_hideMinTriggerInterval)
    view.property_at(prop_index::timing_min_trigger_interval).set_effective(!internal);
  view.property_at(prop_index::internal_frame_rate).set_effective(areaLike && internal);
  view.property_at(prop_index::internal_frame_interval).set_effective(areaLike && internal);
  view.property_at(prop_index::internal_line_rate).set_effective(internal && !areaLike);
}

// The bridge's frame-skip number, on the models that show it.
void iidc_timing_group::rebuild_frame_skip() {
  viewiidc& view = m_view;
  if (!view.m_modelFlags.has(iidc_model_flag::shows_frame_skip)) return;
  double min = 0, max = 0, step = 0, initial = 0;
  if (view.m_grabber->get_property_attr(prop_id::timing_frame_skip_number, &min, &max, &step, &initial).failed()) {
    return;
  }
  zyra_property& skip = view.property_at(prop_index::timing_frame_skip_number);
  if (view.is_initialising()) {
    skip.set_attribute(k_derived);
    skip.clear_busyflag();
  }
  if (!skip.is_readable()) return;
  skip.set_longrange(static_cast<int32_t>(min), static_cast<int32_t>(max), static_cast<int32_t>(step));
  skip.set_effective(view.is_triggersource_internal());
}

bool iidc_timing_group::handling_is(int32_t value) const {
  return effective_equals(m_view.m_properties, prop_index::internal_trigger_handling, value);
}

// The preferred frame rate of the models whose internal trigger skips frames.
void iidc_timing_group::rebuild_preferred_rate() {
  viewiidc& view = m_view;
  if (!view.is_initialising() && !view.is_sensormode_area() && !view.is_splitview()) return;
  const zyra_property& handling = view.property_at(prop_index::internal_trigger_handling);
  if (!handling.is_validvalue(k_handlingPreferredRate)) return;
  viewiidc::frame_skip_record record;
  if (view.m_grabber
          ->get_property_attr(prop_id::timing_frame_skip_number, &record.min, &record.max, &record.step,
                              &record.initial)
          .failed()) {
    return;
  }
  record.present = true;
  zyra_property& preferred = view.property_at(prop_index::internal_preferred_frame_rate);
  zyra_property& behavior = view.property_at(prop_index::internal_preferred_frame_rate_behavior);
  if (view.is_initialising()) {
    preferred.set_attribute(k_roundedWritable);
    const std::array<int32_t, 1> maxClip{k_behaviorMaxClip};
    publish_list(behavior, maxClip, {.attributes = k_readOnly, .write = host_write::never});
  }
  view.m_frameSkip = record;
  preferred.clear_busyflag();
  const double slowest = view.frametime_for_skip(record.max, false);
  const double fastest = view.frametime_for_skip(record.min, false);
  if (slowest > 0 && fastest > 0) {
    double low = 1 / slowest;
    double high = 1 / fastest;
    preferred.set_range(round_decimal7(low), round_decimal7(high), k_preferredRateStep);
  }
  const bool on = handling_is(k_handlingPreferredRate);
  preferred.set_effective(on);
  behavior.set_effective(on);
}

void iidc_timing_group::rebuild_rate_and_interval(double readout) {
  viewiidc& view = m_view;
  zyra_property& rate = view.property_at(prop_index::internal_frame_rate);
  zyra_property& interval = view.property_at(prop_index::internal_frame_interval);
  rate.set_attribute(k_derived);
  interval.set_attribute(k_derived);
  exposure_range exposure;
  view.get_exposure_range(exposure).ignore();  // a range the camera cannot give leaves zeros
  const auto offer_control = [&](bool on) {
    for (zyra_property* target : {&rate, &interval}) {
      if (on) {
        target->add_attribute(k_rateControl);
      } else {
        target->remove_attribute(k_rateControl);
      }
    }
  };
  if (view.m_modelFlags4.has(iidc_model_flag4::rate_feature)) {
    int32_t flags = 0;
    double min = 0, max = 0, step = 0, initial = 0;
    if (view.m_grabber->get_feature_attr_by_index(k_rateFeature, &flags, &min, &max, &step, &initial).failed()) return;
    const bool writable = (flags & k_rateWritableFlag) != 0;
    offer_control(writable);
    if (writable && view.m_preferredRateStep.set && view.m_preferredRateStep.step > 0) {
      step = view.m_preferredRateStep.step;
    }
    rate.set_range(min, max, step);
    if (min > 0 && max > 0) interval.set_range(1 / max, 1 / min, 0);
    return;
  }
  if (view.m_modelFlags4.has(iidc_model_flag4::exposure_from_interval)) {
    offer_control(handling_is(k_handlingFasterRate));
    const double extra = view.extra_readout_time();
    double low = std::max(readout, extra + exposure.min);
    round_decimal7(low);
    double high = std::max(extra + exposure.max, low);
    round_decimal7(high);
    if (low > 0 && high > 0) rate.set_range(1 / high, 1 / low, exposure.step);
    interval.set_range(low, high, exposure.step);
    return;
  }
  double low = exposure.min;
  double high = exposure.max;
  switch (view.m_classes.readoutKind) {
    case iidc_timing_kind::emccd:
    case iidc_timing_kind::slow_scan:
      low = std::max(exposure.min, readout);
      high = std::max(exposure.max, low);
      break;
    case iidc_timing_kind::readout_bound:
      high = std::max(exposure.max, readout);
      break;
    case iidc_timing_kind::line_clock:
      if (handling_is(k_handlingPreferredRate)) high = exposure.max * (1 + view.m_frameSkip.max);
      break;
    default:
      break;
  }
  interval.set_range(low, high, exposure.step);
}

// The line rate of the line and TDI modes: the rate feature counts line bundles.
void iidc_timing_group::rebuild_line_rate() {
  viewiidc& view = m_view;
  int32_t inquiry = 0;
  const bool lineCamera = view.m_grabber->get_item20071a0(&inquiry).succeeded() &&
                          (static_cast<uint32_t>(inquiry) & k_lineRateInquiryBit) != 0;
  if (!(view.is_initialising() && lineCamera) && !view.is_sensormode_tdi() && !view.is_sensormode_line()) return;
  const int32_t bundle = view.get_linebundle_height();
  int32_t flags = 0;
  double min = 0, max = 0, step = 0, initial = 0;
  if (bundle < 1 ||
      view.m_grabber->get_feature_attr_by_index(k_rateFeature, &flags, &min, &max, &step, &initial).failed())
    return;
  zyra_property& line = view.property_at(prop_index::internal_line_rate);
  line.set_attribute(min != max ? k_lineRateRange : k_derived);
  line.set_range(min * bundle, max * bundle, step * bundle);
  line.set_default(initial * bundle);
}

// ---- Values ----

void iidc_timing_group::reread(double readout, bool readoutKnown) {
  viewiidc& view = m_view;
  zyra_property& preferred = view.property_at(prop_index::internal_preferred_frame_rate);
  if (preferred.is_readable()) {
    if (!view.is_initialising() && preferred.get_aux_value() != 0) {
      view.apply_preferred_framerate(preferred.get_value()).ignore();  // the skip number is read back below
    } else {
      preferred.set_value(preferred.get_max(), 0, true);
      view.property_at(prop_index::internal_preferred_frame_rate_behavior).set_value(k_behaviorMaxClip, 0, true);
    }
  }
  if (readoutKnown) view.property_at(prop_index::timing_readout_time).set_value(readout, 0, true);
  const double exposureTime = view.property_at(prop_index::exposure_time).get_value();
  double frame = 0;
  if (view.m_modelFlags4.has(iidc_model_flag4::exposure_from_interval)) {
    if ((view.property_at(prop_index::internal_frame_rate).is_writable() ||
         view.property_at(prop_index::internal_frame_interval).is_writable()) &&
        view.m_classes.readoutKind == iidc_timing_kind::emccd &&
        !readable_equals(view.m_properties, prop_index::internal_trigger_handling, k_handlingShorter)) {
      frame = round_to_100ns(std::max(readout, exposureTime + view.extra_readout_time()));
    }
  } else if (double bridged = 0;
             view.m_grabber->get_property_value(prop_id::internal_frame_interval, &bridged).succeeded()) {
    frame = bridged;
  }
  double blanking = 0;
  if (view.min_trigger_blanking(blanking).succeeded()) {
    view.property_at(prop_index::timing_min_trigger_blanking).set_value(blanking, 0, true);
  }
  reread_frame_skip();
  reread_mode_values(readout, blanking, frame);
  if (view.is_initialising()) {
    view.property_at(prop_index::timing_integout).set_value(view.modelquirk_kind(), 0, true);
  }
}

void iidc_timing_group::reread_frame_skip() {
  viewiidc& view = m_view;
  zyra_property& skip = view.property_at(prop_index::timing_frame_skip_number);
  double value = 0;
  if (!skip.is_readable() || view.m_grabber->get_property_value(prop_id::timing_frame_skip_number, &value).failed()) {
    return;
  }
  if (!skip.get_attribute().has(prop_attr::effective) && value <= skip.get_aux_value()) value = skip.get_aux_value();
  skip.set_value(value, 0, true);
}

// The camera's timing code; "by trigger" resolved for the present trigger.
int32_t iidc_timing_group::timing_code() {
  viewiidc& view = m_view;
  int32_t code = 0;
  if (view.m_grabber->get_item2007263(&code).failed()) return 0;
  if (code != k_codeByTrigger) return code;
  if (view.is_triggersource_internal() || view.is_triggermode_start()) {
    return handling_is(k_handlingShorter) && view.property_at(prop_index::internal_trigger_handling).is_readable()
               ? k_afterReadout
               : k_codeOverlap;
  }
  return view.is_triggersource_external() && view.is_syncreadout() ? k_codeOverlap : k_afterReadout;
}

void iidc_timing_group::reread_mode_values(double readout, double blanking, double frame) {
  viewiidc& view = m_view;
  zyra_property& timingExposure = view.property_at(prop_index::timing_exposure);
  zyra_property& minInterval = view.property_at(prop_index::timing_min_trigger_interval);
  const auto show_min_interval = [&](double seconds) {
    if (minInterval.is_readable() && !view.m_hideMinTriggerInterval) minInterval.set_value(seconds, 0, true);
  };
  if (view.is_sensormode_area() || view.is_splitview() || view.is_sensormode_roiswitching()) {
    double exposure = 0;
    if (view.is_exposure_adjustable()) view.m_grabber->get_feature_value_by_index(k_shutterFeature, &exposure).ignore();
    double cyclic = 0;
    double shortest = 0;
    switch (timing_code()) {
      case k_codeOverlap:
        timingExposure.set_value(k_overlapReadout, 0, true);
        if (!iidc_waits_for_readout(view.m_classes.frametimeKind)) cyclic = readout;
        if (frame == 0) frame = std::max(readout, exposure);
        shortest = blanking + frame;
        break;
      case k_codeRolling:
        timingExposure.set_value(k_rolling, 0, true);
        if (frame == 0) frame = rolling_frame_period(readout, exposure);
        shortest = blanking + frame;
        break;
      default: {
        timingExposure.set_value(k_afterReadout, 0, true);
        const double sum = readout + exposure;
        if (frame == 0) frame = sum;
        shortest = blanking + sum;
        break;
      }
    }
    show_min_interval(shortest);
    view.property_at(prop_index::timing_cyclic_trigger_period).set_value(cyclic, 0, true);
    if (frame > 0) {
      view.property_at(prop_index::internal_frame_rate).set_value(1 / frame, 0, true);
      view.property_at(prop_index::internal_frame_interval).set_value(frame, 0, true);
    }
    return;
  }
  if (view.is_sensormode_line()) {
    timingExposure.set_value(k_exposureNone, 0, true);
    show_min_interval(0);
    return;
  }
  timingExposure.set_value(k_exposureTdi, 0, true);
  const int32_t bundle = view.get_linebundle_height();
  int32_t flags = 0;
  double min = 0, max = 0, step = 0, initial = 0;
  if (readable_equals(view.m_properties, prop_index::sensor_mode_tdi_exposure, k_tdiExposureShutter)) {
    if (view.m_grabber->get_feature_attr_by_index(k_shutterFeature, &flags, &min, &max, &step, &initial).succeeded())
      show_min_interval(blanking + min);
  } else if (bundle >= 1 &&
             view.m_grabber->get_feature_attr_by_index(k_rateFeature, &flags, &min, &max, &step, &initial)
                 .succeeded()) {
    show_min_interval(blanking + min / bundle);
  }
  double rate = 0;
  if (bundle >= 1 && view.m_grabber->get_feature_value_by_index(k_rateFeature, &rate).succeeded()) {
    view.property_at(prop_index::internal_line_rate).set_value(rate * bundle, 0, true);
  }
}

// A rolling shutter's period: the packets' period, and the exposure on top with an external edge
// or level trigger.
double iidc_timing_group::rolling_frame_period(double readout, double exposure) {
  viewiidc& view = m_view;
  double packets = 0;
  if (view.packet_trigger_period(packets).failed() || packets == 0) packets = readout;
  const int32_t active = current_int(view.m_properties, prop_index::trigger_active);
  if (view.is_triggersource_external() && (active == k_activeEdge || active == k_activeLevel)) {
    const double exposed = exposure + view.m_extraReadoutTime;
    return packets + std::max(readout, exposed);
  }
  return packets;
}

// ---- The frame-time kinds ----

void iidc_timing_group::apply_frametime_kind(bool values, bool attributes) {
  const int32_t kind = m_view.m_classes.frametimeKind;
  if (kind == iidc_timing_kind::line_clock) apply_global_exposure_rules(values, attributes);
  if (iidc_waits_for_readout(kind)) apply_invalid_exposure_rules(values);
}

// The colour camera's global exposure: the invalid part of the exposure is what the readout covers.
void iidc_timing_group::apply_global_exposure_rules(bool values, bool attributes) {
  viewiidc& view = m_view;
  const double readout = view.property_at(prop_index::timing_readout_time).get_value();
  const zyra_property& global = view.property_at(prop_index::trigger_global_exposure);
  const bool nonDelayed =
      global.is_readable() && global.get_int() != k_globalDelayed && view.is_edge_or_level_trigger();
  const bool none = nonDelayed || readout <= 0;
  zyra_property& delay = view.property_at(prop_index::timing_global_exposure_delay);
  zyra_property& invalid = view.property_at(prop_index::timing_invalid_exposure_period);
  const zyra_property& exposure = view.property_at(prop_index::exposure_time);
  if (view.is_initialising()) {
    delay.set_attribute(k_derived);
    delay.set_rangenostep(0, readout);
    invalid.set_attribute(k_derived);
  }
  if (values) delay.set_value(none ? 0 : readout, 0, true);
  if (attributes) {
    if (none) {
      invalid.set_range(0, 0, 0);
    } else {
      invalid.set_range(view.m_extraReadoutTime, readout - exposure.get_min(), exposure.get_step());
    }
  }
  if (values) {
    invalid.set_value(none ? 0 : std::max(view.m_extraReadoutTime, readout - exposure.get_value()), 0, true);
  }
}

// The EM-CCD and 5 MHz cameras: a trigger that waits for the readout adds the invalid period to
// the shortest interval, and a shorter-exposure internal trigger paces by it.
void iidc_timing_group::apply_invalid_exposure_rules(bool values) {
  viewiidc& view = m_view;
  zyra_property& invalid = view.property_at(prop_index::timing_invalid_exposure_period);
  if (view.is_initialising()) invalid.set_attribute(k_readOnly);
  if (!values) return;
  double period = 0;
  if (view.invalid_exposure_period(period).failed()) return;
  invalid.set_value(period, 0, true);
  zyra_property& minInterval = view.property_at(prop_index::timing_min_trigger_interval);
  if (period > 0) minInterval.set_value(minInterval.get_value() + period, 0, true);
  zyra_property& interval = view.property_at(prop_index::internal_frame_interval);
  if (handling_is(k_handlingShorter)) {
    const double readout = view.property_at(prop_index::timing_readout_time).get_value();
    const double blanking = view.property_at(prop_index::timing_min_trigger_blanking).get_value();
    const double longest =
        ceil_microseconds(period + view.property_at(prop_index::exposure_time).get_max() + readout + blanking);
    interval.set_range(interval.get_min(), longest, interval.get_step());
    const double frame = ceil_microseconds(minInterval.get_value());
    if (frame > 0) {
      view.property_at(prop_index::internal_frame_rate).set_value(1 / frame, 0, true);
      interval.set_value(frame, 0, true);
    }
  }
  iidc_vendor_registers& regs = view.m_vendorRegs;
  if (regs.triggerRegPresent && handling_is(k_handlingShorter) && regs.triggerRegFlags != 0 &&
      view.write_frameinterval_register().succeeded()) {
    regs.triggerRegFlags = 0;
  }
}

// ---- Writes ----

result iidc_timing_group::set(zyra_property& property, int32_t, double value) {
  viewiidc& view = m_view;
  if (const result writable = check_writable(property); writable.failed()) return writable;
  if (std::isinf(value) && !rounds_onto_range(property)) return ZYRAERR_INVALIDPARAM;
  switch (property.get_id()) {
    case prop_id::timing_frame_skip_number:
      if (const result valid = check_valid(property, value); valid.failed()) return valid;
      ZYRA_TRY(view.m_grabber->set_property_value(prop_id::timing_frame_skip_number, value));
      view.m_changes.raise(k_timingOnly);
      property.set_value(value);
      return ZYRA_OK;
    case prop_id::internal_preferred_frame_rate: {
      const double clamped = std::clamp(value, property.get_min(), property.get_max());
      ZYRA_TRY(view.apply_preferred_framerate(clamped));
      view.m_changes.raise(k_timingOnly);
      property.set_value(clamped);
      property.set_aux_value(clamped);  // the refresh applies it again after each change
      return ZYRA_OK;
    }
    case prop_id::internal_line_rate: {
      if (const result valid = check_valid(property, value); valid.failed()) return valid;
      const int32_t bundle = current_int(view.m_properties, prop_index::sensor_mode_line_bundle_height);
      if (bundle < 1) return ZYRAERR_INVALIDVALUE;
      ZYRA_TRY(view.m_grabber->set_feature_value_by_index(k_rateFeature, value / bundle));
      view.m_changes.raise(prop_group::output_data | prop_group::exposure);
      property.set_value(value);
      return ZYRA_OK;
    }
    case prop_id::internal_frame_rate:
    case prop_id::internal_frame_interval:
      return set_rate_or_interval(property, value);
    default:
      return ZYRAERR_UNREACH;
  }
}

result iidc_timing_group::set_rate_or_interval(zyra_property& property, double value) {
  viewiidc& view = m_view;
  const bool isRate = property.get_id() == prop_id::internal_frame_rate;
  if (isRate && !(value > 0)) return ZYRAERR_INVALIDPARAM;
  if (view.m_modelFlags4.has(iidc_model_flag4::exposure_from_interval)) {
    // Any value of the range is taken: the exposure's own grid rounds it.
    if (value < property.get_min() || value > property.get_max()) return ZYRAERR_INVALIDPARAM;
    double exposure = 0;
    if (!view.frameinterval_to_exposure(isRate ? 1 / value : value, exposure)) return ZYRAERR_UNREACH;
    ZYRA_TRY(view.prop_setvalue(prop_id::exposure_time, exposure, 0, true));
    property.set_value(value);
    view.m_changes.raise(k_timingOnly, {});
    return ZYRA_OK;
  }
  if (view.m_modelFlags.has(iidc_model_flag::trigger_register)) return set_period_by_exposure(property, value);
  if (view.m_frameSkip.present) {
    if (const result valid = check_valid(property, value); valid.failed()) return valid;
    const int32_t skip = isRate ? view.skip_for_framerate(value) : view.skip_for_frameinterval(value, false);
    ZYRA_TRY(view.m_grabber->set_property_value(prop_id::timing_frame_skip_number, skip));
    view.m_changes.raise(k_timingOnly);
    property.set_value(value);
    return ZYRA_OK;
  }
  if (view.m_modelFlags4.has(iidc_model_flag4::rate_feature)) {
    if (!isRate && !(value > 0)) return ZYRAERR_INVALIDPARAM;
    ZYRA_TRY(view.m_grabber->set_feature_value_by_index(k_rateFeature, isRate ? value : 1 / value));
    view.m_changes.raise(k_timingAndExposure);
    property.set_value(value);
    return ZYRA_OK;
  }
  return ZYRAERR_UNREACH;
}

// The models with the vendor trigger register pace their internal trigger by the exposure: the
// period less the readout and the blanking.
result iidc_timing_group::set_period_by_exposure(zyra_property& property, double value) {
  viewiidc& view = m_view;
  const bool isRate = property.get_id() == prop_id::internal_frame_rate;
  const double invalid = view.property_at(prop_index::timing_invalid_exposure_period).get_value();
  const double readout = view.property_at(prop_index::timing_readout_time).get_value();
  const double blanking = view.property_at(prop_index::timing_min_trigger_blanking).get_value();
  const zyra_property& exposure = view.property_at(prop_index::exposure_time);
  constexpr double k_longestPeriod = 10;
  const double longest = std::min(k_longestPeriod - invalid - readout - blanking, exposure.get_max());
  double stored = value;
  double period = 0;
  if (isRate) {
    if (!(longest > 0) || !(readout > 0)) return ZYRAERR_INVALIDVALUE;
    stored = std::clamp(value, 1 / longest, 1 / readout);
    period = 1 / stored;
  } else {
    stored = std::clamp(value, std::min(readout + exposure.get_min() + blanking, longest), longest);
    period = stored;
  }
  // A period the readout and blanking fill leaves the shortest exposure, not a negative one.
  const double seconds = std::max(period - readout - blanking, exposure.get_min());
  ZYRA_TRY(view.set_feature_value(k_shutterFeature, seconds));  // on whole milliseconds where the camera counts them
  view.m_changes.raise(k_timingAndExposure);
  property.set_value(stored);
  return ZYRA_OK;
}

std::optional<result> iidc_timing_group::query(zyra_property& property, double& value, int32_t option) {
  if (property.get_id() == prop_id::internal_frame_interval) return m_view.round_frameinterval(value, option);
  if (property.get_id() == prop_id::internal_frame_rate) return m_view.round_framerate(value, option);
  return std::nullopt;
}

void install_timing_group(viewiidc& view) {
  view.install_group(iidc_slot::timing, std::make_unique<iidc_timing_group>(view));
}

}  // namespace zyra
