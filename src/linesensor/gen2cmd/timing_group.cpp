// The timing group of the command-set line sensor: the internal line rate and line speed with the
// frame rate and interval that follow from them, their writes, the rounding of a host's candidate
// rate or speed onto the camera's grid, and the line period the grabber is told.
#include <cmath>
#include <limits>

#include "bridge/grab_object.h"
#include "linesensor/gen2cmd/cmd_view.h"
#include "linesensor/gen2cmd/property_steps.h"
#include "viewcore/device_values.h"
#include "viewcore/toolkit/setter_guard.h"

namespace zyra {

namespace {

namespace pi = prop_index;
using cmd2_props::show;

const flags<prop_attr> k_rounded_rw =
    prop_attr::readable | prop_attr::writable | prop_attr::not_fixed | prop_attr::round_up;
const flags<prop_attr> k_rounded_ro = prop_attr::readable | prop_attr::not_fixed | prop_attr::round_up;
const flags<prop_attr> k_derived_word = prop_attr::readable | prop_attr::not_fixed;
// The channels whose grabber takes the timing over: an interface kind of 0x01.
constexpr uint32_t k_timed_channel_low = 0x1000000;
constexpr uint32_t k_timed_channel_high = 0x1FFFFFF;

void offer(zyra_property* property, flags<prop_attr> word, double min, double max, double step,
           std::optional<double> initial = std::nullopt) {
  if (property == nullptr) return;
  property->set_attribute(word);
  property->set_range(min, max, step);
  if (initial) property->set_default(*initial);
}

// Whether the model has no line rate at all as it is set up: its ceiling lies below its floor
// (the longest Z50206 reading two regions of stages). Nothing can then be sent for a rate or speed.
bool offers_no_rate(const xcmd2set& set) {
  const xcmd2timinginfo* timing = set.timing();
  if (timing == nullptr) return false;
  const std::optional<line_range> limits = timing->get_linerate_limits(set);
  return limits && limits->max < limits->min;
}

}  // namespace

result viewxline2cmd::update_timing_group(const group_changes& changes) {
  if (changes.values.none() && changes.attributes.none()) return ZYRA_OK;
  refresh_timing(m_commands, changes);
  return ZYRA_OK;
}

void viewxline2cmd::refresh_timing(xcmd2set& set, const group_changes& changes) {
  const bool code308 = is_model_308();
  const line_range rates = set.get_linerate_range().value_or(line_range{});
  const line_range speeds = set.get_linespeed_range().value_or(line_range{});
  const line_range exposures = set.get_exposure_range().value_or(line_range{});
  zyra_property* rate = prop(pi::internal_line_rate);
  zyra_property* speed = prop(pi::internal_line_speed);
  zyra_property* frame_rate = prop(pi::internal_frame_rate);
  zyra_property* interval = prop(pi::internal_frame_interval);
  const zyra_property* bundle = prop(pi::sensor_mode_line_bundle_height);
  const bool area = set.is_area_mode();
  const bool internal = readable_equals(m_properties, pi::trigger_source, propvalue::trigger_source::internal);
  if (!changes.attributes.none()) {
    // Area mode runs on the area rate; code 308 shows the line rate there without taking it.
    const bool rate_writable = !code308 || (!area && internal);
    const flags<prop_attr> word = rate_writable ? k_rounded_rw : k_rounded_ro;
    offer(rate, word, rates.min, rates.max, rates.step, rates.value);
    offer(speed, word, speeds.min, speeds.max, speeds.step, speeds.value);
    if (area) {
      const bool by_rate = set.m_cmdAE.is_present();
      const double lower = by_rate ? exposures.min : 2 * exposures.min;
      const double upper = by_rate ? exposures.max : exposures.min + exposures.max;
      offer(frame_rate, k_derived_word, 1 / upper, 1 / lower, 0);
      offer(interval, k_derived_word, lower, upper, exposures.step);
    } else {
      const double hmin = bundle != nullptr ? bundle->get_min() : 1;
      const double hmax = bundle != nullptr ? bundle->get_max() : 1;
      offer(frame_rate, k_derived_word, rates.min / hmax, rates.max / hmin, 0);
      offer(interval, k_derived_word, hmin / rates.max, hmax / rates.min, 0);
    }
    const bool effective = !area && internal;
    for (zyra_property* each : {rate, speed})
      if (each != nullptr) each->set_effective(effective);
  }
  if (changes.values.none()) return;
  const double line_rate = set.get_linerate().value_or(0);
  show(rate, line_rate);
  show(speed, set.get_linespeed().value_or(0));
  double frame = 0;
  if (area) {
    frame = set.get_exposure().value_or(0);
    const bool adds_minimum = code308 ? set.m_cmdFB.is_present() : !set.m_cmdAE.is_present();
    if (adds_minimum) frame += exposures.min;
  } else if (line_rate > 0) {
    frame = (bundle != nullptr ? bundle->get_value() : 0) / line_rate;
  }
  show(interval, frame);
  show(frame_rate, frame > 0 ? 1 / frame : 0);
  hand_timing_to_grabber(set, exposures.min);
}

// A grabber that paces a timed channel is told the frame interval and the line period; both are
// 0 for an external trigger or a rate that is not above 0 (a model whose ceiling lies below its
// floor), which the grabber could not time.
void viewxline2cmd::hand_timing_to_grabber(const xcmd2set& set, double shortest_exposure) {
  if (m_grabber == nullptr) return;
  if (m_channelInfo.features < k_timed_channel_low || m_channelInfo.features > k_timed_channel_high) return;
  const bool internal = is_triggersource_internal();
  const bool whole_lines = is_model_308() && is_sensormode_wholelines();
  const bool area = is_sensormode_area();
  const double line_rate = current_real(pi::internal_line_rate);
  double r = 0;
  double p = 0;
  if (internal) {
    if (whole_lines) {
      const double slowest = set.m_cmdSSTime.get_limits().min;
      r = slowest > 0 ? 1 / slowest : 0;
    } else if (area) {
      r = shortest_exposure;
      p = set.m_areaLines > 0 ? shortest_exposure / set.m_areaLines : 0;
    } else if (line_rate > 0) {
      r = current_real(pi::internal_frame_interval);
      p = 1 / line_rate;
    }
  }
  if (!std::isfinite(r) || r < 0) r = 0;
  if (!std::isfinite(p) || p < 0) p = 0;
  m_grabber->set_internal_line_rate(r).ignore();  // a grabber that does not time keeps its own
  m_grabber->setblock_item1808151(m_captureFormat.source_row_bytes, p).ignore();
}

result viewxline2cmd::set_timing_property(zyra_property& property, uint32_t, double value) {
  ZYRA_TRY(check_writable(property));
  ZYRA_TRY(check_valid(property, value));
  xcmd2set& s = m_commands;
  const uint32_t id = property.get_id() & prop_id_bits::catalogue;
  const bool code308 = is_model_308();
  result slot = ZYRA_OK;
  if ((id == prop_id::internal_line_rate || id == prop_id::internal_line_speed) && offers_no_rate(s))
    return ZYRAERR_INVALIDPARAM;
  if (id == prop_id::internal_line_rate) {
    if (code308 && s.m_cmdSSTime.is_present()) {
      const rate_limits limits = s.m_cmdSSTime.get_limits();
      const double v = clamp_into(std::floor(value / limits.step) * limits.step, limits.min, limits.max);
      ZYRA_TRY(m_transport.set_command_time(s.m_cmdSSTime, v));
      property.set_value(v);
    } else {
      const time_descriptor& rate = s.m_cmdSS.rate();
      const double v = clamp_into(std::floor(value / rate.step) * rate.step, rate.min, rate.max);
      ZYRA_TRY(m_transport.set_command_choice(s.m_cmdSS, s.m_cmdSS.mode(), v));
      if (!code308 && s.m_cmdTL.is_readable() && m_transport.query_command(slot, s.m_cmdTL)) s.read_linerate_reply();
      property.set_value(v);
    }
  } else if (id == prop_id::internal_line_speed) {
    const std::optional<double> r = s.linespeed_to_linerate(value);
    if (!r) return ZYRAERR_NOTSUPPORT;
    if (code308 && s.m_cmdSSTime.is_present()) {
      ZYRA_TRY(m_transport.set_command_time(s.m_cmdSSTime, *r));
    } else {
      ZYRA_TRY(m_transport.set_command_choice(s.m_cmdSS, s.m_cmdSS.mode(), *r));
      if (!code308 && s.m_cmdTL.is_readable() && m_transport.query_command(slot, s.m_cmdTL)) s.read_linerate_reply();
    }
    property.set_value(s.get_linespeed().value_or(value));
  } else {
    return ZYRAERR_NOTSUPPORT;
  }
  raise(prop_group::timing | prop_group::exposure);
  if (code308 && s.m_cmdLD.is_present()) clip_linedelay().ignore();
  return ZYRA_OK;
}

// ---- the value queries ----

namespace {

// The grid value at or below the candidate, and the one above it when the limits hold it.
struct grid_choice {
  std::optional<double> snap;
  std::optional<double> next;
};

}  // namespace

result viewxline2cmd::query_on_grid(double& value, int32_t option, bool speed) {
  const xcmd2set& s = m_commands;
  if (s.timing() == nullptr) return ZYRAERR_INVALIDVALUE;
  auto step = [&](double candidate, int32_t n) {
    return speed ? s.step_linespeed(candidate, n) : s.step_linerate(candidate, n);
  };
  const uint32_t word = static_cast<uint32_t>(option);
  if (word == 0) {
    const std::optional<double> snapped = step(value, 0);
    if (!snapped) return ZYRAERR_INVALIDVALUE;
    value = *snapped;
    return ZYRA_OK;
  }
  if (word == value_rounding::nearest_single) {
    const std::optional<double> snapped = step(value, 0);
    if (!snapped) return ZYRAERR_INVALIDVALUE;
    value = static_cast<double>(static_cast<float>(*snapped));
    return ZYRA_OK;
  }
  if (word == value_rounding::nearest) {
    // One grid point up is a step of -1: a positive step lowers the rate.
    const grid_choice choice{.snap = step(value, 0), .next = step(value, -1)};
    if (choice.snap && choice.next) {
      value = value - *choice.snap > *choice.next - value ? *choice.next : *choice.snap;
    } else if (choice.snap) {
      value = *choice.snap;
    } else if (choice.next) {
      value = *choice.next;
    } else {
      return ZYRAERR_INVALIDVALUE;
    }
    return ZYRA_OK;
  }
  const std::optional<double> stepped = step(value, query_step_count(option));
  if (!stepped) return ZYRAERR_OUTOFRANGE;
  value = *stepped;
  return ZYRA_OK;
}

result viewxline2cmd::query_linerate(double& value, int32_t option) { return query_on_grid(value, option, false); }

result viewxline2cmd::query_linespeed(double& value, int32_t option) { return query_on_grid(value, option, true); }

}  // namespace zyra
