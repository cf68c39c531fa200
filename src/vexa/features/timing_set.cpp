// The timing group's writes: the internal frame interval or rate through "RAT", the exposure or
// the line delay "OPH"; the internal line rate, speed and interval through the line-period counts
// "HLN" and "HLX" or the grabber; the frame skip and buffering line counts.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "base/whole_number.h"
#include "bridge/grab_object.h"
#include "vexa/commands/letter_tests.h"
#include "vexa/commands/timinginfo.h"
#include "vexa/features/exposure_window.h"
#include "vexa/features/output_trigger_refit.h"
#include "vexa/features/shared_commands.h"
#include "vexa/features/timing_update.h"
#include "viewcore/toolkit/setter_guard.h"

namespace zyra {
namespace {

constexpr double k_microsecondsPerSecond = 1e6;
// A time becomes a count by rounding up with this tolerance; a written line interval has its own.
constexpr double k_countTolerance = 1e-6;
constexpr double k_intervalTolerance = 1e-7;
constexpr std::array<int32_t, 4> k_typesHlxLine{54, 60, 62, 65};
constexpr int32_t k_typeFixedLinePart = 139;
constexpr int32_t k_outputTriggerConnectors = 16;  // elements of each per-connector property

template <size_t N>
bool is_one_of(int32_t value, const std::array<int32_t, N>& values) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

bool line_delay_mode(const vexa_camstate& c) { return letter_is_any(c.m_cmdAMD, "LD") && c.m_cmdOPH.is_readable(); }

// A count of `clock` Hz that lasts at least `seconds`, less the tolerance.
int64_t count_at_least(double seconds, double clock, double tolerance) {
  const double count = std::ceil(seconds * clock - tolerance);
  if (!std::isfinite(count)) return std::numeric_limits<int32_t>::max();
  return static_cast<int64_t>(
      std::clamp(count, double(std::numeric_limits<int32_t>::min()), double(std::numeric_limits<int32_t>::max())));
}

// Rounded up to the command's step (when `stepped`), then clamped to its range; a command without
// a range takes the count as it is.
int32_t fit_count(const cmd_long& cmd, int64_t count, bool stepped) {
  const std::optional<cmd_long::range> range = cmd.get_range();
  if (!range) return static_cast<int32_t>(std::clamp<int64_t>(count, 0, std::numeric_limits<int32_t>::max()));
  if (stepped && range->step > 1) {
    const int64_t rest = count % range->step;
    if (rest > 0) count += range->step - rest;
  }
  return static_cast<int32_t>(std::clamp<int64_t>(count, range->min, std::max(range->min, range->max)));
}

}  // namespace

result timing_group::set(zyra_property& property, int32_t, double value) {
  ZYRA_TRY(check_set_request(property, value));
  const vexa_camstate& c = m_context.camera;
  switch (property.get_id()) {
    case prop_id::internal_frame_interval:
      return set_frame_interval(property, value);
    case prop_id::internal_frame_rate:
      return set_frame_rate(property, value);
    case prop_id::internal_line_rate:
      if (!c.has_modepatterns()) return ZYRAERR_NOTSUPPORT;
      return set_line_period(property, value);
    case prop_id::internal_line_speed:
      if (c.has_modepatterns()) return set_line_period(property, value);
      return set_line_interval(property, value);
    case prop_id::internal_line_interval:
      return set_line_interval(property, value);
    case prop_id::timing_frame_skip_number:
      return set_count(property, m_context.camera.m_cmdFSN, value);
    case prop_id::timing_buffering_line_number:
      return set_count(property, m_context.camera.m_cmdBLN, value);
    default:
      return ZYRAERR_NOTSUPPORT;
  }
}

// The exposure of a model whose internal frame rate is its exposure, set as the host sets it.
result timing_group::set_through_exposure(zyra_property& property, double interval, double value) {
  double exposure = 0;
  if (!m_context.camera.to_internal_exposure(interval, exposure)) return ZYRAERR_INVALIDPARAM;
  ZYRA_TRY(m_context.view.prop_setvalue(prop_id::exposure_time, exposure, 0, false));
  property.set_value(value);
  m_context.changes.raise(prop_group::timing, no_groups);
  return ZYRA_OK;
}

// The line modes reach a frame interval through the "OPH" delay; the properties show the interval
// that the camera now runs.
result timing_group::set_through_line_delay(double interval, zyra_property& asked, double asked_value, bool over_lock) {
  const result sent = update_oph_command(m_context, &at(prop_index::internal_frame_interval), interval);
  if (sent.failed()) return sent;
  double f = 0;
  if (m_context.camera.calc_frameinterval(f)) {
    at(prop_index::internal_frame_interval).set_value(f);
    if (f != 0) at(prop_index::internal_frame_rate).set_value(1 / f);
  }
  asked.set_aux_value(asked_value, over_lock);
  return sent;
}

result timing_group::set_frame_interval(zyra_property& property, double value) {
  vexa_camstate& c = m_context.camera;
  if (c.m_readoutOptions.has(readout_option::writable_frame_rate)) return set_through_exposure(property, value, value);
  if (line_delay_mode(c)) {
    if (value <= 0) return ZYRAERR_INVALIDPARAM;  // its rate would be infinite
    return set_through_line_delay(value, at(prop_index::internal_frame_rate), 1 / value, true);
  }
  // "RAT" takes whole microseconds, rounded to the nearest; the property keeps its step.
  value_rollback undo{property};
  property.set_value(value);
  const double held = property.get_value() * k_microsecondsPerSecond + 0.5;
  if (!(held >= 0 && held <= double(std::numeric_limits<int32_t>::max()))) return ZYRAERR_INVALIDPARAM;
  const int32_t microseconds = truncated_int(held);
  if (!c.m_cmdRATLong.is_value_allowed(microseconds)) return ZYRAERR_INVALIDPARAM;
  ZYRA_TRY(m_context.commands.set_command_value(c.m_cmdRATLong, microseconds));
  undo.dismiss();
  return ZYRA_OK;
}

result timing_group::set_frame_rate(zyra_property& property, double value) {
  vexa_camstate& c = m_context.camera;
  if (value <= 0) return ZYRAERR_INVALIDPARAM;  // no interval lasts for ever
  if (c.m_readoutOptions.has(readout_option::writable_frame_rate))
    return set_through_exposure(property, 1 / value, value);
  if (!line_delay_mode(c)) return ZYRAERR_NOTSUPPORT;
  // A locked interval keeps the value its override gave it.
  return set_through_line_delay(1 / value, at(prop_index::internal_frame_interval), 1 / value, false);
}

// The line rate or speed of the line-mode models: the line period goes to the grabber on a
// line-rate camera, else to "HLX" or "HLN" rounded up to their step.
result timing_group::set_line_period(zyra_property& property, double value) {
  vexa_camstate& c = m_context.camera;
  if (value <= 0) return ZYRAERR_INVALIDPARAM;
  const bool speed = property.get_id() == prop_id::internal_line_speed;
  const double numerator = speed ? speed_numerator(c) : 1;
  if (numerator == 0) return ZYRAERR_NOTSUPPORT;  // a speed without the cell size has no line
  const double interval = numerator / value;
  const double clock = c.m_timingClock;
  double period = 0;
  result sent = ZYRA_OK;
  if (c.m_capFlags.has(capability::line_rate_camera)) {
    c.m_grabberLinePeriod = interval;
    if (m_context.view.m_grabber != nullptr) m_context.view.m_grabber->setreal_item1803043(interval).ignore();
    period = interval;
  } else if (is_one_of(c.m_typeCode, k_typesHlxLine) && letter_is(c.m_cmdAMD, 'X')) {
    const int32_t count = fit_count(c.m_cmdHLX, count_at_least(interval, clock, k_countTolerance), false);
    sent = m_context.commands.set_command_value(c.m_cmdHLX, count);
    if (sent.failed()) return sent;
    period = clock > 0 ? count / clock : 0;
  } else if (c.m_typeCode == k_typeFixedLinePart) {
    // Part of each line is fixed: the shortest line less the shortest exposure.
    timing_range exposure;
    if (c.m_timing) c.m_timing->get_exposurerange(c, exposure);
    timing_range lines;
    c.get_lineinterval_range(lines);
    const double fixed = clock > 0 ? count_at_least(lines.min - exposure.min, clock, k_countTolerance) / clock : 0;
    const int32_t count = fit_count(c.m_cmdHLN, count_at_least(interval - fixed, clock, k_countTolerance), true);
    sent = m_context.commands.set_command_value(c.m_cmdHLN, count);
    if (sent.failed()) return sent;
    period = clock > 0 ? count / clock + fixed : 0;
  } else {
    const int32_t count = fit_count(c.m_cmdHLN, count_at_least(interval, clock, k_countTolerance), true);
    if (c.m_hlnOptionBits.has(hln_option::store_while_idle) && !m_context.view.is_capturing()) {
      m_context.commands.store_command_value(c.m_cmdHLN, count);
    } else {
      sent = m_context.commands.set_command_value(c.m_cmdHLN, count);
      if (sent.failed()) return sent;
    }
    period = clock > 0 ? count / clock : 0;
  }
  if (period > 0) property.set_value(numerator / period);  // a period of 0 leaves the rate shown
  m_context.changes.raise(prop_group::timing | prop_group::exposure, no_groups);
  return sent;
}

// A line interval written directly goes to "HLN" clamped, not stepped; the line delay and the
// line-synced output triggers follow the new period.
result timing_group::set_line_interval(zyra_property& property, double value) {
  vexa_camstate& c = m_context.camera;
  const bool speed = property.get_id() == prop_id::internal_line_speed;
  const double numerator = speed ? speed_numerator(c) : 1;
  if (speed && value <= 0) return ZYRAERR_INVALIDPARAM;
  if (numerator == 0) return ZYRAERR_NOTSUPPORT;  // a speed without the cell size has no line
  const double interval = speed ? numerator / value : value;
  const double clock = c.m_timingClock;
  const int32_t count = fit_count(c.m_cmdHLN, count_at_least(interval, clock, k_intervalTolerance), false);
  result sent = m_context.commands.set_command_value(c.m_cmdHLN, count);
  if (sent.failed()) return sent;
  const double period = clock > 0 ? count / clock : 0;
  if (period > 0) property.set_value(speed ? numerator / period : period);
  update_oph_command(m_context, nullptr, 0).ignore();  // the delay follows on the next pass as well
  if (c.m_cmdOTSListCh.is_allowed("HS")) sent = refit_line_sync_triggers(period, sent);
  const flags<prop_group> moved = prop_group::timing | prop_group::exposure | prop_group::output_trigger;
  m_context.changes.raise(moved, moved);
  return sent;
}

// Every programmable output trigger that the line sync starts ends before the next line again.
result timing_group::refit_line_sync_triggers(double period, result last) {
  const zyra_property* connectors = m_context.property(prop_index::number_of_output_trigger_connector);
  const int32_t count = connectors != nullptr && connectors->is_readable() ? connectors->get_int() : 1;
  const double shortest_pulse = at(prop_index::output_trigger_period).get_value();
  for (int32_t k = 0; k < std::clamp(count, 0, k_outputTriggerConnectors); ++k) {
    const auto element = [&](uint32_t first) -> zyra_property& { return at(first + static_cast<uint32_t>(k)); };
    if (element(prop_index::output_trigger_kind).get_int() != propvalue::output_trigger_kind::programmable) continue;
    if (element(prop_index::output_trigger_source).get_int() != propvalue::output_trigger_source::hsync) continue;
    last = refit_output_trigger_delay(m_context, k + 1, element(prop_index::output_trigger_delay).get_aux_value(),
                                      line_sync_limit{.line = period, .margin = shortest_pulse});
  }
  return last;
}

result timing_group::set_count(zyra_property& property, cmd_long& cmd, double value) {
  ZYRA_TRY(m_context.commands.set_command_value(cmd, truncated_int(value)));
  property.set_value(value);
  m_context.changes.raise(prop_group::timing, no_groups);
  return ZYRA_OK;
}

}  // namespace zyra
