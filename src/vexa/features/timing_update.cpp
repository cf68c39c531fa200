/*
 * Publishes the attributes and ranges of a view's timing, exposure and internal-rate properties,
 * and stores their current values, from the camera state and partly from the grabber. The
 * attribute pass runs before the value pass, because the second tests flags and reads defaults
 * that the first has set. Both passes choose their branches with shared predicates such as
 * line_kind and writes_line_interval, so a change to one pass usually needs its counterpart in the
 * other. Intervals are the base quantity: rates and speeds come from them by division, through
 * helpers that deal with a zero interval. A line time that cannot be read ends the value pass
 * early, while failed writes to the grabber are ignored.
 */
#include "vexa/features/timing_update.h"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

#include "base/whole_number.h"
#include "bridge/grab_object.h"
#include "frames/frame_layout.h"
#include "vexa/commands/letter_tests.h"
#include "vexa/commands/timinginfo.h"
#include "vexa/features/exposure_window.h"

namespace zyra {
namespace {

// The sets below build on each other, so a flag added here reaches all of them. The names tell
// which of writable, irregular and round_up are added.
constexpr flags<prop_attr> k_readAttr = prop_attr::readable | prop_attr::not_fixed;
constexpr flags<prop_attr> k_writeAttr = k_readAttr | prop_attr::writable;
constexpr flags<prop_attr> k_readIrregular = k_readAttr | prop_attr::irregular;
constexpr flags<prop_attr> k_readRounded = k_readAttr | prop_attr::round_up;
constexpr flags<prop_attr> k_writeRounded = k_writeAttr | prop_attr::round_up;
constexpr flags<prop_attr> k_readRoundedIrregular = k_readRounded | prop_attr::irregular;
constexpr flags<prop_attr> k_writeRoundedIrregular = k_writeRounded | prop_attr::irregular;

constexpr int32_t k_typeAtgDelay = 100;
constexpr int32_t k_typeExtraTime = 99;
constexpr std::array<int32_t, 3> k_typesTwoViewLine{102, 105, 118};
constexpr std::array<int32_t, 6> k_typesExtraInvalid{102, 104, 105, 112, 115, 118};
constexpr std::array<int32_t, 3> k_typesIntegout{58, 59, 63};
// Readout classes and global options are separate number spaces. The classes are compared with
// get_readout_class() when the global delay is stored, the options with m_globalExposureOption
// when its range is published.
constexpr int32_t k_readoutClassAtgEdge = 32;
constexpr int32_t k_readoutClassExtraFirst = 33;
constexpr int32_t k_readoutClassExtraSecond = 34;
constexpr int32_t k_globalOptionAtg = 1;
constexpr int32_t k_globalOptionExtraFirst = 2;
constexpr int32_t k_globalOptionExtraSecond = 3;
constexpr double k_nonDestructiveExtra = 0.06;  // s the work buffer adds to each non-destructive frame
constexpr int32_t k_workBufferNonDestructive = 1;
constexpr int32_t k_workBufferOverlap = 2;

template <size_t N>
bool is_one_of(int32_t value, const std::array<int32_t, N>& values) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

// The largest finite number stands for an end that a zero interval would make infinite.
double finite_quotient(double numerator, double denominator) {
  if (denominator == 0) return std::numeric_limits<double>::max();
  return numerator / denominator;
}
// The step of a rate between the two slowest intervals; 0 where an interval is 0.
double rate_step(double numerator, double slowest, double step) {
  // With numerator 1, slowest interval 0.01 and step 0.002 the rates are 100 and 125, so the step
  // is 25. The same interval step makes a larger rate step towards the fast end, so this value
  // holds at the slow end only.
  if (slowest == 0 || slowest - step == 0) return 0;
  return numerator * (1 / (slowest - step) - 1 / slowest);
}

// A rate whose interval is 0 keeps the value it had.
void set_rate_value(zyra_property& property, double numerator, double interval) {
  if (interval != 0) property.set_value(numerator / interval);
}

// A property that the view lacks reads as 0, so callers can pass the result of a lookup without
// testing it.
double value_of(const zyra_property* property) { return property == nullptr ? 0 : property->get_value(); }
int32_t int_of(const zyra_property* property) { return property == nullptr ? 0 : property->get_int(); }

// Chooses between line rates and frame rates in both passes. If the passes used different tests,
// values would be stored in properties whose ranges were not published.
bool line_kind(const vexa_camstate& camera) { return camera.is_internal_kind_29_39() || camera.has_modepatterns(); }

// Guards the line speed: without both cell dimensions its range is not published with the line
// rates, nor its value stored with them.
bool has_cell_size(const vexa_camstate& camera) { return camera.m_cellWidth > 0 && camera.m_cellHeight > 0; }

struct exposure_shown {
  std::vector<int32_t> offered;
  int32_t shown = propvalue::timing_exposure::after_readout;
};

// Serves both passes: publish_timing_exposure takes the offered list and store_values the shown
// value. In each case the shown value is also in the offered list, and a new case has to keep
// that.
exposure_shown timing_exposure_of(const group_context& context) {
  const vexa_camstate& c = context.camera;
  namespace te = propvalue::timing_exposure;
  const bool internal = c.is_internal_mode();
  switch (c.m_exposureTimingKind) {
    case exposure_timing_kind::overlap_by_ssp_h:
      return {{te::after_readout, te::overlap_readout},
              internal && letter_is(c.m_cmdSSP, 'H') ? te::overlap_readout : te::after_readout};
    case exposure_timing_kind::minus_line_time:
      return {{te::after_readout}, te::after_readout};
    case exposure_timing_kind::fixed_five:
      return {{te::tdi}, te::tdi};
    case exposure_timing_kind::shown_as_two:
    case exposure_timing_kind::overlap_only:
    case exposure_timing_kind::line_time_only:
      return {{te::overlap_readout}, te::overlap_readout};
    case exposure_timing_kind::rolling:
    case exposure_timing_kind::rolling_only:
      return {{te::rolling}, te::rolling};
    case exposure_timing_kind::overlap_by_work_buffer: {
      const bool overlap = c.m_workBufferMode == k_workBufferOverlap;
      // The list starts with one entry and gains the overlap entry below only in overlap mode. The
      // shown value needs the letter 'D' as well, so overlap mode without 'D' offers both values
      // but shows after_readout.
      exposure_shown shown{{te::after_readout},
                           overlap && letter_is(c.m_cmdSMD, 'D') ? te::overlap_readout : te::after_readout};
      if (overlap) shown.offered.push_back(te::overlap_readout);
      return shown;
    }
    case exposure_timing_kind::rolling_or_ash_g:
      // "ASH" 'G' offers the exposure after the readout, and shows it.
      if (c.m_cmdASH.is_supported() && letter_is(c.m_cmdASH, 'G')) return {{te::after_readout}, te::after_readout};
      return {{te::rolling}, te::rolling};
    case exposure_timing_kind::by_smd_d:
      return {{te::after_readout, te::overlap_readout},
              letter_is(c.m_cmdSMD, 'D') ? te::overlap_readout : te::after_readout};
    case exposure_timing_kind::overlap_internal:
      return {{te::after_readout, te::overlap_readout}, internal ? te::overlap_readout : te::after_readout};
    case exposure_timing_kind::overlap_by_ipr_i:
      return {{te::after_readout, te::overlap_readout},
              letter_is(c.m_cmdIPR, 'I') ? te::overlap_readout : te::after_readout};
    // Kinds without a case of their own offer both values. Internal mode or the letter 'S' is
    // enough to show the overlap.
    default:
      return {{te::after_readout, te::overlap_readout},
              internal || letter_is(c.m_cmdAMD, 'S') ? te::overlap_readout : te::after_readout};
  }
}

}  // namespace

double timing_group::speed_numerator(const vexa_camstate& camera) {
  if (!has_cell_size(camera)) return 0;
  const int32_t lines = camera.is_modecode_36to41() ? 1 : camera.get_binning_hv().vertical;
  return camera.m_cellHeight * lines;
}

// Either of the two groups triggers a pass. Attributes go first, and if publishing them fails no
// values are stored, since the value pass relies on the flags, defaults and ranges set there.
result timing_group::update(const group_changes& changes) {
  const flags<prop_group> bits = prop_group::timing | prop_group::exposure;
  if (changes.attributes.has_any(bits)) ZYRA_TRY(publish_attributes());
  if (changes.values.has_any(bits)) ZYRA_TRY(store_values());
  return ZYRA_OK;
}

// Asks whether 'L' is allowed, not whether it is the current letter. The current letter is tested
// later, where it decides between a writable and a read-only line interval.
bool timing_group::writes_line_interval() const {
  const vexa_camstate& c = m_context.camera;
  return is_one_of(c.m_typeCode, k_typesTwoViewLine) && c.m_cmdAMD.is_supported() && c.m_cmdAMD.is_allowed('L');
}

// ---- attributes ----

result timing_group::publish_attributes() {
  vexa_camstate& c = m_context.camera;
  if (c.m_cmdFSN.is_supported()) {
    publish_count(prop_index::timing_frame_skip_number, c.m_cmdFSN, true);
    // The property is published wherever the command exists, but takes effect only in internal
    // mode with a mode code from 2 to 25.
    at(prop_index::timing_frame_skip_number).set_effective(c.is_modecode_2to25() && c.is_internal_mode());
  }
  if (c.m_cmdBLN.is_supported()) {
    zyra_property& buffering = at(prop_index::timing_buffering_line_number);
    publish_count(prop_index::timing_buffering_line_number, c.m_cmdBLN, false);
    buffering.clear_busyflag();
    buffering.set_effective(c.uses_lineinterval());
  }
  publish_trigger_periods();
  publish_global_delay();
  publish_timing_exposure();
  if (line_kind(c)) {
    publish_line_rates();
  } else {
    publish_frame_rates();
  }
  // Must follow the line rates: both can set the range of internal_line_speed, and the two-view
  // range is the one that has to remain.
  if (writes_line_interval() && c.m_cmdHLN.is_supported()) publish_two_view_line_interval();
  ZYRA_TRY(publish_invalid_period());
  // The list is published while the view opens and not again, although store_integout sets the
  // value on every value pass for these types.
  if (m_context.view.m_opening && is_one_of(c.m_typeCode, k_typesIntegout)) publish_integout();
  return ZYRA_OK;
}

void timing_group::publish_count(size_t index, const cmd_long& cmd, bool extra_default) {
  zyra_property& property = at(index);
  property.set_attribute(k_writeAttr);
  // An explicit value list wins over a range. With a list the default comes from the command, with
  // a range it is the range's minimum, and with neither the property gets only its attribute.
  const std::span<const int32_t> values = cmd.get_valuelist();
  if (!values.empty()) {
    property.set_valuelist(values);
    property.set_default(cmd.get_default());
  } else if (const std::optional<cmd_long::range> range = cmd.get_range()) {
    property.set_longrange(range->min, range->max, range->step);
    property.set_default(range->min);
  }
  // Runs last so that it can replace the default chosen above. A preferred value of 0 means there
  // is none, and a value the command does not allow leaves the earlier default in place.
  const int32_t preferred = m_context.camera.m_frameSkipDefault;
  if (extra_default && preferred != 0 && cmd.is_value_allowed(preferred)) property.set_default(preferred);
}

void timing_group::publish_trigger_periods() {
  const vexa_camstate& c = m_context.camera;
  viewgrab& view = m_context.view;
  // Making these readable here is what lets store_trigger_periods fill them, since it skips each
  // period that is not readable.
  for (size_t index : {prop_index::timing_readout_time, prop_index::timing_cyclic_trigger_period,
                       prop_index::timing_min_trigger_blanking, prop_index::timing_min_trigger_interval}) {
    at(index).set_attribute(k_readAttr);
  }
  at(prop_index::timing_readout_time).set_effective(!c.uses_lineinterval() || c.is_internal_mode());
  const zyra_property* source = m_context.property(prop_index::trigger_source);
  const zyra_property* capture = m_context.property(prop_index::capture_mode);
  // The trigger periods matter only if the source can be external and is not internal now. A
  // capture mode that is missing or unreadable counts as normal data, while a readable one has to
  // be normal data.
  const bool external =
      source != nullptr && source->is_validvalue(propvalue::trigger_source::external) &&
      !view.is_triggersource_internal() &&
      (capture == nullptr || !capture->is_readable() || capture->get_int() == propvalue::capture_mode::normal_data);
  at(prop_index::timing_cyclic_trigger_period).set_effective(external);
  at(prop_index::timing_min_trigger_interval).set_effective(external);
  // Line-interval timing has no blanking between frames to report; store_trigger_periods stores 0
  // for it.
  at(prop_index::timing_min_trigger_blanking).set_effective(external && !c.uses_lineinterval());
}

void timing_group::publish_global_delay() {
  const vexa_camstate& c = m_context.camera;
  zyra_property& delay = at(prop_index::timing_global_exposure_delay);
  const int32_t option = c.m_globalExposureOption;
  if (option == k_globalOptionAtg && c.m_cmdATG.is_supported()) {
    double line = 0;
    // This range is set only while the view opens. On a later pass, or without a line time, the
    // function leaves before touching the property, so an earlier range stays as it was.
    if (!m_context.view.m_opening || get_linetime(c, line).failed()) return;
    delay.set_attribute(k_readIrregular);
    delay.set_rangenostep(0, line);
  } else if (option == k_globalOptionExtraFirst || option == k_globalOptionExtraSecond) {
    double line = 0;
    // Without a line time the range reaches as far as the extra time alone.
    get_linetime(c, line).ignore();
    timing_range extra;
    c.get_extratimerange(extra);  // a model without one leaves the range to the line time
    delay.set_attribute(k_readIrregular);
    delay.set_rangenostep(0, extra.max + line);
  }
}

void timing_group::publish_timing_exposure() {
  const exposure_shown shown = timing_exposure_of(m_context);
  zyra_property& exposure = at(prop_index::timing_exposure);
  exposure.set_attribute(k_readAttr);
  std::vector<int32_t> offered = shown.offered;
  // std::unique removes only neighbouring duplicates, so the list has to be sorted first.
  std::sort(offered.begin(), offered.end());
  offered.erase(std::unique(offered.begin(), offered.end()), offered.end());
  exposure.set_valuelist(offered);
}

void timing_group::publish_line_rates() {
  const vexa_camstate& c = m_context.camera;
  timing_range interval;
  c.get_lineinterval_range(interval);  // a camera without one shows the empty range
  // An active edge trigger sets the pace of the lines from outside, so rate and speed become
  // read-only then.
  const flags<prop_attr> attr =
      m_context.view.is_triggeractive_edge() ? k_readRoundedIrregular : k_writeRoundedIrregular;
  zyra_property& rate = at(prop_index::internal_line_rate);
  rate.set_attribute(attr);
  // The ends swap because a rate is the inverse of an interval: intervals from 0.001 to 0.01 give
  // rates from 100 to 1000. The argument order has to stay max first, then min.
  rate.set_range(finite_quotient(1, interval.max), finite_quotient(1, interval.min),
                 rate_step(1, interval.max, interval.step));
  if (has_cell_size(c)) {
    const double n = speed_numerator(c);
    zyra_property& speed = at(prop_index::internal_line_speed);
    speed.set_attribute(attr);
    speed.set_range(finite_quotient(n, interval.max), finite_quotient(n, interval.min),
                    rate_step(n, interval.max, interval.step));
  }
  // The bundle height's range has to be in place before this runs, as the frame ranges below are
  // built from it. Its ends are cut to whole lines.
  const zyra_property& bundle = at(prop_index::sensor_mode_line_bundle_height);
  const double b0 = truncated_int(bundle.get_min());
  const double b1 = truncated_int(bundle.get_max());
  const double bs = truncated_int(bundle.get_step());
  zyra_property& frame_rate = at(prop_index::internal_frame_rate);
  frame_rate.set_attribute(k_readAttr);
  // A frame is one bundle of lines. Bundles of 1 to 100 lines at intervals from 0.001 to 0.01 give
  // frame intervals from 0.001 to 1 and frame rates from 1 to 1000.
  frame_rate.set_range(finite_quotient(1, b1 * interval.max), finite_quotient(1, b0 * interval.min), 0);
  zyra_property& frame_interval = at(prop_index::internal_frame_interval);
  frame_interval.set_attribute(k_readRounded);
  frame_interval.set_range(b0 * interval.min, b1 * interval.max, bs * interval.step);
}

void timing_group::publish_frame_rates() {
  const vexa_camstate& c = m_context.camera;
  timing_range exposure;
  c.get_exposure_range(exposure);  // a camera without one shows the empty range
  // This combination of command letters makes the frame rate writable even if the readout options
  // do not. All three conditions have to hold.
  const bool line_delay =
      c.m_cmdOPH.is_supported() && letter_is_any(c.m_cmdAMD, "LD") && letter_is_any(c.m_cmdLSM, "IS");
  const bool writable = c.m_readoutOptions.has(readout_option::writable_frame_rate) || line_delay;
  const flags<prop_attr> attr = writable ? k_writeRounded : k_readAttr;
  zyra_property& rate = at(prop_index::internal_frame_rate);
  rate.set_attribute(attr);
  // The frame interval takes the exposure's range unchanged, and the rate takes its inverse with
  // the ends swapped. Both steps are 0.
  rate.set_range(finite_quotient(1, exposure.max), finite_quotient(1, exposure.min), 0);
  zyra_property& interval = at(prop_index::internal_frame_interval);
  interval.set_attribute(attr);
  interval.set_range(exposure.min, exposure.max, 0);
}

void timing_group::publish_two_view_line_interval() {
  const vexa_camstate& c = m_context.camera;
  zyra_property& speed = at(prop_index::internal_line_speed);
  zyra_property& interval = at(prop_index::internal_line_interval);
  timing_range range;
  // With 'L' or 'D' the user sets the interval through the HLN command. With another letter it is
  // read-only and the timing object supplies it. store_two_view_line_interval makes the same
  // choice for the value.
  if (letter_is_any(c.m_cmdAMD, "LD")) {
    speed.set_attribute(k_writeRoundedIrregular);
    interval.set_attribute(k_writeRounded);
    if (const std::optional<cmd_long::range> hln = c.m_cmdHLN.get_range(); hln && c.m_timingClock > 0) {
      // HLN counts clock periods, so dividing by the clock gives an interval: with a clock of
      // 1000, counts from 10 to 200 in steps of 1 become 0.01 to 0.2 in steps of 0.001. The test
      // above keeps a clock of 0 out of the division.
      range = {
          .min = hln->min / c.m_timingClock, .max = hln->max / c.m_timingClock, .step = hln->step / c.m_timingClock};
    }
  } else {
    speed.set_attribute(k_readRounded);
    interval.set_attribute(k_readRounded);
    const std::optional<double> line = c.m_timing ? c.m_timing->get_lineinterval(c) : std::nullopt;
    // The interval is fixed here, so both ends are the same and the step is 0. Without a timing
    // object or an interval the range is 0 to 0.
    range = {.min = line.value_or(0), .max = line.value_or(0), .step = 0};
  }
  interval.set_range(range.min, range.max, range.step);
  // The speed uses the cell height alone, without the binning factor of speed_numerator, and the
  // stored value does the same.
  const double h = c.m_cellHeight;
  speed.set_range(finite_quotient(h, range.max), finite_quotient(h, range.min),
                  range.step != 0 ? rate_step(h, range.max, range.step) : 0);
}

result timing_group::publish_invalid_period() {
  const vexa_camstate& c = m_context.camera;
  zyra_property& period = at(prop_index::timing_invalid_exposure_period);
  const double unit = c.m_lineIntervalScale;
  // A positive scale takes precedence over the type codes and the exposure timing kind.
  // store_invalid_period tests in the same order, and the two have to stay in step.
  if (unit > 0) {
    if (c.uses_lineinterval()) {
      period.set_attribute(k_readAttr);
      // The period runs from one line unit to one unit per sensor row. With 1000 rows and a unit
      // of 0.00001 that is 0.00001 to 0.01.
      period.set_range(unit, c.m_sensorHeight * unit, unit);
      return ZYRA_OK;
    }
    double line = 0;
    ZYRA_TRY(get_linetime(c, line));
    period.set_attribute(k_readAttr);
    // Without line-interval timing the period is not adjustable, so both ends are the line time.
    period.set_range(line, line, 0);
    return ZYRA_OK;
  }
  timing_range extra;
  const bool has_extra = c.get_extratimerange(extra);
  if (c.m_exposureTimingKind != exposure_timing_kind::minus_line_time) {
    if (c.m_typeCode == k_typeAtgDelay) {
      period.set_attribute(k_readAttr);
      if (letter_is(c.m_cmdATG, 'O')) {
        period.set_range(0, 0, 0);
        return ZYRA_OK;
      }
      double line = 0;
      ZYRA_TRY(get_linetime(c, line));
      timing_range exposure;
      if (c.m_timing) c.m_timing->get_exposurerange(c, exposure);
      // The period is what the line time leaves after the exposure, so the shortest exposure gives
      // the upper end: a line time of 0.01 and a minimum exposure of 0.001 give 0 to 0.009.
      period.set_range(0, line - exposure.min, exposure.step);
    } else if (is_one_of(c.m_typeCode, k_typesExtraInvalid) && has_extra) {
      period.set_attribute(k_readAttr);
      period.set_range(extra.min, extra.max, extra.step);
    }
  } else if (c.m_typeCode == k_typeExtraTime && has_extra) {
    period.set_attribute(k_readAttr);
    period.set_range(extra.min, extra.max, extra.step);
  }
  return ZYRA_OK;
}

void timing_group::publish_integout() {
  zyra_property& integout = at(prop_index::timing_integout);
  integout.set_attribute(k_readAttr);
  integout.clear_valuelist();
  integout.add_listvalue(propvalue::timing_integout::capturing);
  // The two missing-pulse values are offered under the same option bit that store_integout tests,
  // so it does not show a value outside this list.
  if (m_context.camera.m_triggerOptionBits.has(trigger_option::integration_output)) {
    integout.add_listvalue(propvalue::timing_integout::v1_missing);
    integout.add_listvalue(propvalue::timing_integout::v1_missing_1_spike);
  }
  integout.set_effective(true);
}

// ---- values ----

result timing_group::store_values() {
  vexa_camstate& c = m_context.camera;
  double line = 0;
  // Comes before any store, so a failure here leaves all values of the group as they were.
  ZYRA_TRY(get_linetime(c, line));
  // Gets the plain line time. The extra time for shading calibration below goes into the readout
  // time only.
  store_global_delay(line);
  double readout = line;
  if (int_of(m_context.property(prop_index::capture_mode)) == propvalue::capture_mode::shading_calibration)
    readout += c.m_shadingCalibExtraTime;
  // Has to be stored before store_invalid_period, which reads this property back when the line
  // scale is positive and line-interval timing is off.
  at(prop_index::timing_readout_time).set_value(readout);
  store_trigger_periods();
  at(prop_index::timing_exposure).set_value(timing_exposure_of(m_context).shown);
  store_rates();
  // Comes after store_rates because both may write internal_line_speed, and the two-view value has
  // to be the last.
  if (writes_line_interval()) store_two_view_line_interval();
  ZYRA_TRY(store_invalid_period());
  if (is_one_of(c.m_typeCode, k_typesIntegout)) store_integout();
  // Defaults are stored only while the view opens, so later value passes do not overwrite a
  // setting made since.
  if (m_context.view.m_opening) {
    zyra_property& skip = at(prop_index::timing_frame_skip_number);
    if (skip.is_writable()) skip.set_value(skip.get_default());
    zyra_property& buffering = at(prop_index::timing_buffering_line_number);
    if (buffering.is_readable()) buffering.set_value(buffering.get_default());
  }
  return ZYRA_OK;
}

void timing_group::store_global_delay(double line) {
  const vexa_camstate& c = m_context.camera;
  zyra_property& delay = at(prop_index::timing_global_exposure_delay);
  const int32_t readout_class = c.get_readout_class();
  const bool atg_off = c.m_cmdATG.is_supported() && letter_is(c.m_cmdATG, 'O');
  if (readout_class == k_readoutClassExtraFirst || readout_class == k_readoutClassExtraSecond) {
    double extra = 0;
    c.get_extraframetime(extra);  // a model without one adds nothing
    // In this one combination the line time is left out. With an extra time of 0.002 and a line
    // time of 0.01 the delay is 0.002 here and 0.012 otherwise.
    const bool extra_only = atg_off && letter_is(c.m_cmdAMD, 'E') && m_context.view.is_edge_or_level_trigger();
    delay.set_value(extra_only ? extra : extra + line);
  } else if (readout_class == k_readoutClassAtgEdge && c.m_cmdATG.is_supported()) {
    delay.set_value(atg_off && m_context.view.is_edge_or_level_trigger() ? 0 : line);
  } else if (c.m_captureKind == capture_kind::counted_start_extra_time) {
    double extra = 0;
    c.get_extraframetime(extra);  // a model without one adds nothing
    delay.set_value(letter_is(c.m_cmdASH, 'R') ? extra + line : extra);
  }
}

void timing_group::store_trigger_periods() {
  const vexa_camstate& c = m_context.camera;
  zyra_property& cyclic = at(prop_index::timing_cyclic_trigger_period);
  if (cyclic.is_readable()) {
    double section = 0;
    // A camera without the capability shows 0, while a failed query keeps the previous value.
    if (!c.m_capFlags.has(capability::section3_time)) {
      cyclic.set_value(0);
    } else if (c.get_sequence3time(section)) {
      cyclic.set_value(section);
    }
  }
  zyra_property& blanking = at(prop_index::timing_min_trigger_blanking);
  if (blanking.is_readable()) {
    double overhead = 0;
    if (c.uses_lineinterval()) {
      blanking.set_value(0);
    } else if (c.calc_frame_overhead(overhead)) {
      blanking.set_value(overhead);
    }
  }
  zyra_property& interval = at(prop_index::timing_min_trigger_interval);
  double cycle = 0;
  if (interval.is_readable() && c.calc_cycletime(cycle)) interval.set_value(cycle);
}

// Cameras of the internal kind 29 to 39 take the interval from the grabber, so without one there
// is no interval and the result is false. Others ask the camera state.
bool timing_group::line_interval_now(double& i) const {
  const vexa_camstate& c = m_context.camera;
  grabbase3* grabber = m_context.view.m_grabber;
  if (c.is_internal_kind_29_39()) return grabber != nullptr && grabber->getreal_item1803043(&i).succeeded();
  return c.get_lineinterval(i);
}

void timing_group::store_rates() {
  vexa_camstate& c = m_context.camera;
  viewgrab& view = m_context.view;
  if (line_kind(c)) {
    zyra_property& line_rate = at(prop_index::internal_line_rate);
    zyra_property& line_speed = at(prop_index::internal_line_speed);
    // Line rate and speed start as not effective. Only store_line_timing turns them on again, so
    // outside line-interval timing they are shown for information.
    if (line_rate.is_readable()) line_rate.set_effective(false);
    if (line_speed.is_readable()) line_speed.set_effective(false);
    double i = 0;
    if (!c.uses_lineinterval() && line_interval_now(i)) {
      set_rate_value(line_rate, 1, i);
      if (has_cell_size(c)) set_rate_value(line_speed, speed_numerator(c), i);
    }
  }
  if (c.uses_lineinterval()) {
    store_line_timing();
    return;
  }
  zyra_property& frame_interval = at(prop_index::internal_frame_interval);
  zyra_property& frame_rate = at(prop_index::internal_frame_rate);
  double f = 0;
  // The view triggers itself while the camera is not in internal mode, so the frame interval is
  // the camera's cycle time. It counts as effective only if the view suppresses emulation, and
  // only then is the grabber given the interval.
  if (view.is_triggersource_internal() && !c.is_internal_mode()) {
    if (!c.calc_cycletime(f)) return;  // without a cycle both keep their values
    const bool paced = view.suppresses_emulation();
    if (paced && view.m_grabber != nullptr) view.m_grabber->setreal_item1803043(f).ignore();  // best effort
    frame_interval.set_value(f);
    set_rate_value(frame_rate, 1, f);
    frame_interval.set_effective(paced);
    frame_rate.set_effective(paced);
  } else if (c.calc_frameinterval(f)) {
    const bool internal = view.is_triggersource_internal();
    // The grabber gets the interval before the extra time below is added, so its value can be
    // shorter than the one shown. Keep this order.
    if (internal && view.m_grabber != nullptr) view.m_grabber->setreal_item1803043(f).ignore();  // best effort
    // The non-destructive readout reads every frame once more through the work buffer.
    if (int_of(m_context.property(prop_index::cmos_mode)) == propvalue::cmos_mode::non_destructive &&
        c.m_workBufferMode == k_workBufferNonDestructive) {
      // A frame interval of 0.1 becomes 0.16, and with a restart delay of 0.04 it becomes 0.2, so
      // the rate shown drops from 10 to 5.
      f += k_nonDestructiveExtra;
      if (c.m_restartDelay > 0) f += c.m_restartDelay;
    }
    frame_interval.set_value(f);
    set_rate_value(frame_rate, 1, f);
    frame_interval.set_effective(internal);
    frame_rate.set_effective(internal);
  }
}

// Under line-interval timing the frame is one line bundle, and the grabber may pace the lines.
void timing_group::store_line_timing() {
  vexa_camstate& c = m_context.camera;
  viewgrab& view = m_context.view;
  // Stays false for cameras that are not of the line kind, so their frame interval and rate end up
  // not effective whatever the trigger source.
  bool internal = false;
  zyra_property& frame_interval = at(prop_index::internal_frame_interval);
  zyra_property& frame_rate = at(prop_index::internal_frame_rate);
  if (line_kind(c)) {
    double i = 0;
    line_interval_now(i);  // without an interval the rates keep their values
    internal = view.is_triggersource_internal();
    zyra_property& line_rate = at(prop_index::internal_line_rate);
    set_rate_value(line_rate, 1, i);
    line_rate.set_effective(internal);
    if (has_cell_size(c)) {
      zyra_property& line_speed = at(prop_index::internal_line_speed);
      set_rate_value(line_speed, speed_numerator(c), i);
      line_speed.set_effective(internal);
    }
    // A line interval of 0.0001 and a bundle of 100 lines give a frame interval of 0.01 and a rate
    // of 100. Without a bundle height the interval is 0 and the rate keeps its value.
    const double f = i * value_of(m_context.property(prop_index::sensor_mode_line_bundle_height));
    frame_interval.set_value(f);
    set_rate_value(frame_rate, 1, f);
    if (c.m_timingFlags.has(timing_option::grabber_line_rate) && view.m_grabber != nullptr)
      view.m_grabber->set_internal_line_rate(internal ? f : 0).ignore();  // best effort
  }
  if (c.m_timingFlags.has(timing_option::grabber_row_block) && view.m_grabber != nullptr) {
    int64_t row_bytes = view.m_imageFormatCache.image_row_bytes;
    // A cached row size of 0 means none is known yet, so the size is worked out from the pixel
    // format and the sensor width.
    if (row_bytes == 0) row_bytes = imageformat_transfer_rowbytes(c.get_pixelformat(), c.m_sensorWidth);
    double interval = 0;
    // The grabber gets an interval only under an internal trigger source; otherwise, or if the
    // query fails, it gets 0.
    if (!view.is_triggersource_internal() || !c.get_lineinterval(interval)) interval = 0;
    view.m_grabber
        ->setblock_item1808151(static_cast<int32_t>(std::min<int64_t>(row_bytes, std::numeric_limits<int32_t>::max())),
                               interval)
        .ignore();  // best effort
  }
  frame_interval.set_effective(internal);
  frame_rate.set_effective(internal);
}

void timing_group::store_two_view_line_interval() {
  const vexa_camstate& c = m_context.camera;
  if (!c.m_cmdHLN.is_supported()) return;
  double i = 0;
  if (letter_is_any(c.m_cmdAMD, "LD")) {
    // With a clock of 1000, an HLN value of 50 gives an interval of 0.05, and a cell height of 5
    // then gives a speed of 100. Without a usable clock the interval is stored as 0 and the speed
    // keeps its value.
    if (c.m_timingClock > 0) i = c.m_cmdHLN.get_adjustedvalue() / c.m_timingClock;
  } else if (c.m_timing) {
    i = c.m_timing->get_lineinterval(c).value_or(0);
  }
  at(prop_index::internal_line_interval).set_value(i);
  set_rate_value(at(prop_index::internal_line_speed), c.m_cellHeight, i);
}

result timing_group::store_invalid_period() {
  const vexa_camstate& c = m_context.camera;
  zyra_property& period = at(prop_index::timing_invalid_exposure_period);
  const double unit = c.m_lineIntervalScale;
  double extra = 0;
  if (unit > 0) {
    // Under line-interval timing the period is the SVB value in line units: 8 at a unit of 0.00001
    // gives 0.00008. Otherwise it equals the readout time that store_values has just stored.
    period.set_value(c.uses_lineinterval() ? c.m_cmdSVB.get_adjustedvalue() * unit
                                           : at(prop_index::timing_readout_time).get_value());
  } else if (c.m_exposureTimingKind != exposure_timing_kind::minus_line_time) {
    if (c.m_typeCode == k_typeAtgDelay) {
      if (letter_is(c.m_cmdATG, 'O')) {
        period.set_value(0);
      } else {
        double line = 0;
        ZYRA_TRY(get_linetime(c, line));
        // An exposure longer than the line time would make the period negative, so it stops at 0.
        // With a line time of 0.01, an exposure of 0.004 gives 0.006 and one of 0.02 gives 0. A
        // missing exposure property counts as 0 and gives the whole line time.
        period.set_value(std::max(0.0, line - value_of(m_context.property(prop_index::exposure_time))));
      }
    } else if (is_one_of(c.m_typeCode, k_typesExtraInvalid) && c.get_extraframetime(extra)) {
      period.set_value(extra);
    }
  } else if (c.m_typeCode == k_typeExtraTime && c.get_extraframetime(extra)) {
    period.set_value(extra);
  }
  return ZYRA_OK;
}

void timing_group::store_integout() {
  const vexa_camstate& c = m_context.camera;
  viewgrab& view = m_context.view;
  namespace ti = propvalue::timing_integout;
  int32_t shown = ti::capturing;
  if (!c.m_triggerOptionBits.has(trigger_option::integration_output)) {
    shown = ti::capturing;
  } else if (view.is_triggermode_start()) {
    shown = ti::v1_missing_1_spike;
  } else if (view.is_triggersource_internal()) {
    // An internal source that needs the emulation thread shows capturing, and one that does not
    // shows v1_missing.
    shown = view.needs_emulationthread() ? ti::capturing : ti::v1_missing;
  }
  at(prop_index::timing_integout).set_value(shown);
}

}  // namespace zyra
