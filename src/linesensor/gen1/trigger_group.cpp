// The trigger and pace-control groups of a line sensor. A trigger choice is carried to the camera
// as its operating mode "GM" and the line's direction code ("SS"); a refused mode or direction
// puts every trigger property back. The pace table of the paced TDI models waits, marked on "DF",
// until a capture is set up.
#include <algorithm>
#include <array>
#include <cmath>

#include "linesensor/gen1/line_view.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/setter_guard.h"
#include "zyra/errors.h"

namespace zyra {

namespace {

namespace pi = prop_index;
namespace sm = propvalue::sensor_mode;
namespace src = propvalue::trigger_source;
namespace act = propvalue::trigger_active;
namespace pace = propvalue::pace_control_mode;

constexpr flags<prop_attr> k_readOnly = prop_attr::readable;
constexpr flags<prop_attr> k_choice = prop_attr::readable | prop_attr::writable;
constexpr flags<prop_attr> k_deviceSetting = prop_attr::readable | prop_attr::writable | prop_attr::needs_device;
constexpr flags<prop_attr> k_deviceTime = k_deviceSetting | prop_attr::round_up;
constexpr int32_t k_polarity = propvalue::trigger_polarity::negative;  // the one polarity the camera reads
// The opening pass and the later marking of effective entries both walk this many table entries,
// so the two loops share one number.
constexpr int32_t k_offeredPaceEntries = 10;
constexpr int32_t k_firstLineCount = 5000;
constexpr double k_microsecond = 1e-6;
constexpr std::array<int32_t, 2> k_paceModes{pace::off, pace::thinning};

// The direction a trigger choice asks of the line: 1 on each edge, 2 for a synchronised readout.
line_direction edge_direction(int32_t active) {
  // Any other value, 0 included, falls through to forward, so a trigger with no active kind leaves
  // the line on code 0.
  if (active == act::edge) return line_direction::reverse;
  if (active == act::syncreadout) return line_direction::stopped;
  return line_direction::forward;
}

double whole_microseconds(double seconds) { return std::trunc(seconds / k_microsecond) * k_microsecond; }

}  // namespace

// Works in two passes, attributes and then values, and skips a pass whose flags are empty.
// Refusals by the camera are swallowed on the way, so the result is ZYRA_OK in every case and a
// caller learns nothing from it.
result viewxline::update_trigger_group(const group_changes& changes) {
  xcmdset& s = m_cmdset;
  // This has to come first: it may send a new line direction and store another trigger source, and
  // the range of trigger_times below depends on that source.
  update_trigger_lists(!changes.attributes.none());
  zyra_property* times = prop(pi::trigger_times);
  const int32_t gm = s.m_cmdGM.value();
  if (!changes.attributes.none()) {
    if (zyra_property* polarity = prop(pi::trigger_polarity)) {
      polarity->set_attribute(k_readOnly);
      polarity->add_modevalue(k_polarity);
    }
    if (zyra_property* enable = prop(pi::trigger_enable_polarity);
        enable != nullptr && s.m_modelApiLevel >= xcmdset::k_apiLevel320) {
      enable->set_attribute(k_readOnly);
      enable->add_modevalue(k_polarity);
    }
    if (times != nullptr && s.m_cmdDT.is_available()) {
      times->set_attribute(k_choice);
      // Triggers are counted with external lines, or in free run with an external source.
      // Otherwise the range shrinks to 1 to 1, which leaves the host no other count to choose.
      const bool counted = gm == line_mode::external_lines ||
                           (gm == line_mode::free_run && value_of(pi::trigger_source, 0) == src::external);
      const int_limits& dt = s.m_cmdDT.range();
      if (counted) {
        times->set_longrange(dt.min, dt.max, dt.step);
      } else {
        times->set_longrange(1, 1, 1);
      }
    }
    if (is_tdi_class()) {
      if (zyra_property* first = prop(pi::trigger_number_for_first_image); first != nullptr && m_opening)
        first->set_attribute(k_readOnly);
      if (zyra_property* next = prop(pi::trigger_number_for_next_image)) next->set_attribute(k_readOnly);
    }
  }
  if (!changes.values.none()) {
    if (m_opening) {
      if (zyra_property* polarity = prop(pi::trigger_polarity)) polarity->set_value(k_polarity);
      if (zyra_property* enable = prop(pi::trigger_enable_polarity); enable != nullptr && enable->is_readable())
        enable->set_value(k_polarity);
    }
    // A count left over from external-line operation is put back to 1 once the mode has changed.
    // With 4 stored and the camera now in free run, "DT" is sent 1 and the property shows 1; in
    // external-line mode the 4 stays.
    if (times != nullptr && times->is_writable() && gm != line_mode::external_lines && times->get_int() != 1) {
      static_cast<void>(m_transport.set_xlong1(s.m_cmdDT, 1));  // the camera counts one trigger anyway
      times->set_value(1);
    }
    int32_t number = 0;
    if (is_tdi_class()) {
      if (zyra_property* first = prop(pi::trigger_number_for_first_image)) {
        get_triggernumber_firstimage(number).ignore();
        first->set_value(number);
      }
    }
    if (zyra_property* next = prop(pi::trigger_number_for_next_image)) {
      get_triggernumber_nextimage(number).ignore();
      next->set_value(number);
    }
  }
  return ZYRA_OK;
}

// Stores the new choice first, derives mode and direction from the whole set of trigger
// properties, then sends the mode and after it the direction. Choosing an external source on a
// line sensor, with normal mode and edge active, gives free run with code 1. If either command is
// refused, the properties go back and the error is returned.
result viewxline::set_trigger_property(zyra_property& property, uint32_t, double value) {
  if (const result valid = check_valid(property, value); valid.failed()) return valid;
  // Writing the value already held succeeds without any command. This stands before the fixed
  // properties below, so repeating their present value is accepted and only a different one is
  // refused.
  if (static_cast<int32_t>(value) == property.get_int()) return ZYRA_OK;
  xcmdset& s = m_cmdset;
  if (&property == prop(pi::trigger_polarity) || &property == prop(pi::trigger_enable_polarity) ||
      &property == prop(pi::trigger_connector))
    return ZYRAERR_NOTIMPLEMENT;
  if (&property == prop(pi::trigger_times)) {
    // Unlike the range set in update_trigger_group, this test goes by the host's own source and
    // mode. The command is sent before the property is stored, so a refusal leaves the old count
    // showing.
    const bool counted = value_of(pi::trigger_source, 0) == src::external &&
                         value_of(pi::trigger_mode, 0) == propvalue::trigger_mode::normal;
    if (!counted && value != 1) return ZYRAERR_INVALIDVALUE;
    if (const result sent = m_transport.set_xlong1(s.m_cmdDT, static_cast<int32_t>(value)); sent.failed()) return sent;
    property.set_value(value);
    raise(prop_group::trigger | prop_group::exposure | prop_group::timing, prop_group::exposure);
    return ZYRA_OK;
  }
  zyra_property* sourceProp = prop(pi::trigger_source);
  zyra_property* modeProp = prop(pi::trigger_mode);
  zyra_property* activeProp = prop(pi::trigger_active);
  const double oldValue = property.get_value();
  property.set_value(value);
  const int32_t sensor = sensor_mode();
  // The 0 stands for a sensor without readable pace control and is kept apart from pace::off,
  // which selects a different branch below and a different operating mode.
  const int32_t p = is_readable(pi::pace_control_mode) ? value_of(pi::pace_control_mode, 0) : 0;
  // These three are read after the new value was stored, so one of them may already be the new
  // choice. That is why restore writes the old value last: going from internal to external, it
  // first writes external back and then internal over it. They also hold the source as it was
  // before the area branch replaces it.
  const int32_t ts = value_of(pi::trigger_source, 0);
  const int32_t tm = value_of(pi::trigger_mode, 0);
  const int32_t ta = value_of(pi::trigger_active, 0);
  const auto restore = [&] {
    if (sourceProp != nullptr) sourceProp->set_value(ts);
    if (modeProp != nullptr) modeProp->set_value(tm);
    if (activeProp != nullptr) activeProp->set_value(ta);
    property.set_value(oldValue);
  };
  line_direction b = line_direction::forward;
  bool modeAttributes = false;
  if (sensor == sm::area) {
    // An area readout leaves the host no choice of source, so whatever was asked for is replaced
    // by the one source that fits the sensor class.
    if (sourceProp != nullptr)
      sourceProp->set_value(s.m_sensorClass == sensor_class::tdi_paced ? src::software : src::internal);
  } else if (sensor == sm::line || (sensor == sm::tdi && p == 0)) {
    // A line sensor counts as triggered by an external source only, while TDI without pace control
    // also counts a software source. The direction leaves forward only if the trigger mode is
    // normal too.
    const bool triggered = sensor == sm::line ? ts == src::external : ts != src::internal;
    if (triggered && tm == propvalue::trigger_mode::normal) b = edge_direction(ta);
  } else if (sensor == sm::tdi) {
    modeAttributes = true;
    if (p == pace::off && ts == src::external) b = edge_direction(ta);
    if (p == pace::interval) b = line_direction::stopped;
  }
  // The old mode is kept because the direction is sent second: if it is refused, the camera has
  // already taken the new mode and must be sent this one again.
  const int32_t g0 = s.m_cmdGM.value();
  if (s.m_cmdGM.is_available()) {
    const int32_t g =
        derive_operating_mode(sensor, p, value_of(pi::trigger_source, 0), value_of(pi::trigger_enable_active, 0));
    if (g != g0) {
      if (const result sent = m_transport.set_xGM(s.m_cmdGM, g); sent.failed()) {
        restore();
        return sent;
      }
    }
  }
  // Area readout on a TDI class sends no direction here. In the other cases set_ss_mode sends
  // nothing when the code is unchanged; when it does send, it also drops the loaded correction and
  // reads the timing back.
  if (!(sensor == sm::area && is_tdi_class())) {
    if (const result sent = set_ss_mode(b); sent.failed()) {
      if (s.m_cmdGM.is_available()) static_cast<void>(m_transport.set_xGM(s.m_cmdGM, g0));
      restore();
      return sent;
    }
  }
  // With the new mode in place, both passes run again so that lists, ranges and trigger counts
  // follow it. The source, mode and active kind are then rewritten from what the camera's mode
  // means.
  update_trigger_group({every_prop_group, every_prop_group}).ignore();  // it reports nothing
  if (modeAttributes) raise({}, prop_group::sensor_mode);
  raise(prop_group::trigger | prop_group::exposure | prop_group::timing, prop_group::trigger | prop_group::exposure);
  return ZYRA_OK;
}

result viewxline::update_pacecontrol_group(const group_changes& changes) {
  xcmdset& s = m_cmdset;
  if (s.m_sensorClass != sensor_class::tdi_paced) return ZYRA_OK;
  zyra_property* mode = prop(pi::pace_control_mode);
  zyra_property* count = prop(pi::number_of_pacecontrol);
  if (mode == nullptr || count == nullptr) return ZYRA_OK;
  if (!changes.attributes.none()) {
    // Attributes, ranges and starting values of the table are set up only while the view opens.
    // Later passes narrow the mode list and renew the effective marks, so the entries the host has
    // filled in survive.
    if (m_opening) {
      mode->set_attribute(k_deviceSetting);
      mode->clear_accessflags();
      mode->set_valuelist(k_paceModes);
      count->set_attribute(k_deviceSetting);
      count->change_attribute2(prop_attr2::array_count, {});
      count->clear_accessflags();
      const int_limits& entries = s.m_cmdDF.range(0);
      count->set_longrange(entries.min, entries.max, entries.step);
      // The highest line rate gives the shortest interval and the lowest rate the longest. The
      // shortest also serves as the default and starting value of each entry.
      const double shortest = whole_microseconds(1.0 / m_lineRateMax);
      const double longest = whole_microseconds(1.0 / m_lineRateMin);
      for (int32_t i = 0; i < k_offeredPaceEntries; ++i) {
        const flags<prop_attr2> element = i == 0 ? prop_attr2::array_first : prop_attr2::array_further;
        if (zyra_property* lines = prop(pi::pacecontrol_linecount + static_cast<uint32_t>(i))) {
          lines->set_attribute(k_deviceSetting);
          lines->change_attribute2(element, {});
          lines->clear_accessflags();
          const int_limits& range = s.m_cmdDF.range(1);
          lines->set_longrange(range.min, range.max, range.step);
          lines->set_default(k_firstLineCount);
          lines->set_value(k_firstLineCount);
        }
        if (zyra_property* interval = prop(pi::pacecontrol_lineinterval + static_cast<uint32_t>(i))) {
          interval->set_attribute(k_deviceTime);
          interval->change_attribute2(element, {});
          interval->clear_accessflags();
          interval->set_range(shortest, longest, k_microsecond);
          interval->set_default(shortest);
          interval->set_value(shortest);
        }
      }
    } else {
      // Off can be chosen in every sensor mode, thinning only while the sensor runs as TDI.
      std::vector<int32_t> offered{pace::off};
      if (sensor_mode() == sm::tdi) offered.push_back(pace::thinning);
      mode->set_valuelist(offered);
    }
    // An entry counts only while pacing is on and its index lies below the table's count. With
    // thinning on and a count of 3, entries 0 to 2 are effective in both line count and interval,
    // and 3 to 9 are not; with pacing off none is.
    const bool on = mode->is_readable() && mode->get_int() != pace::off;
    const int32_t n = count->get_int();
    count->set_effective(on);
    for (int32_t i = 0; i < k_offeredPaceEntries; ++i) {
      for (uint32_t base : {pi::pacecontrol_linecount, pi::pacecontrol_lineinterval})
        if (zyra_property* element = prop(base + static_cast<uint32_t>(i))) element->set_effective(on && i < n);
    }
  }
  if (!changes.values.none()) {
    const int32_t gm = s.m_cmdGM.value();
    // The mode shown is worked out from the camera's state, not from the last choice. It is off
    // during opening, and a paced operating mode whose line direction is stopped also reads as
    // off.
    const bool thinning = !m_opening && s.m_cmdGM.is_available() &&
                          (gm == line_mode::paced || gm == line_mode::paced_software) &&
                          s.get_linerate_direction() != line_direction::stopped;
    mode->set_value(thinning ? pace::thinning : pace::off);
  }
  return ZYRA_OK;
}

result viewxline::set_pacecontrol_property(zyra_property& property, uint32_t, double value) {
  xcmdset& s = m_cmdset;
  constexpr flags<prop_group> k_paceChanges =
      prop_group::trigger | prop_group::subarray | prop_group::image_format | prop_group::pace_control;
  if (&property == prop(pi::pace_control_mode)) {
    // Puts the old value back on each early return until it is dismissed, so the returns below
    // need no clean-up of their own.
    value_rollback undo{property};
    property.set_value(value);
    const int32_t source = value_of(pi::trigger_source, src::internal);
    int32_t g = line_mode::free_run;
    std::optional<line_direction> direction;
    switch (static_cast<int32_t>(value)) {
      // Off sends no direction, only an operating mode, which depends on the sensor mode first and
      // on the source second.
      case pace::off:
        g = sensor_mode() == sm::area ? line_mode::area_paced
                                      : (source == src::external ? line_mode::external_lines : line_mode::free_run);
        break;
      case pace::interval:
        g = source == src::external ? line_mode::paced : line_mode::paced_software;
        direction = line_direction::stopped;
        break;
      // Here only a software source selects the software-started mode, so internal and external
      // both give the plain paced one. Interval above splits the other way: only an external
      // source gives the plain one.
      case pace::thinning:
        g = source == src::software ? line_mode::paced_software : line_mode::paced;
        direction = line_direction::reverse;
        break;
      default:
        break;
    }
    // A refused direction or mode puts the old pace mode back, which the tables and the frame follow.
    if (direction.has_value())
      if (const result sent = set_ss_mode(*direction); sent.failed()) return sent;
    if (const result sent = m_transport.set_xGM(s.m_cmdGM, g); sent.failed()) return sent;
    // Both commands have been accepted, so the new mode stays. The line count follows because
    // send_line_count reads the stored pace mode to decide between the bundle height and the
    // table's total.
    undo.dismiss();
    send_line_count();
    raise(k_paceChanges);
    return ZYRA_OK;
  }
  property.set_value(value);
  // An element of the table is recognised by the count property it names, so line counts and
  // intervals of any index are caught without comparing each one.
  const bool tableEntry = &property == prop(pi::number_of_pacecontrol) ||
                          property.get_countpropid() == prop(pi::number_of_pacecontrol)->get_id();
  if (tableEntry) {
    // The table itself is only marked, but the line count goes out at once, summed from the
    // properties just stored. With pacing on, entries of 3000 and 1000 lines ask for 4000, cut to
    // the limits of "DF" and "IL".
    s.m_cmdDF.m_flags |= xcmd_flag::pending;
    send_line_count();
  }
  raise(k_paceChanges);
  return ZYRA_OK;
}

}  // namespace zyra
