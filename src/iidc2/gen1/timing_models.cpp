/*
 * Answers each timing question from the property table's current values and stores no result, so
 * no call has to come first. The dead time between exposures is found by sensor mode and trigger,
 * either as a line count or by setting the interval against the exposure, and get_linetime turns
 * lines into seconds. In timinginfo_z50145 the readout speed picks the line time, so it changes
 * the dead time as well.
 */
#include "iidc2/gen1/timing_models.h"

#include <cmath>

#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "viewcore/property_table.h"

namespace zyra {
namespace {

const zyra_property& at(property_table& properties, uint32_t index) { return *properties.device(index); }

int32_t value_of(property_table& properties, uint32_t index) { return at(properties, index).get_int(); }

// An unreadable property counts as no match, whatever value it holds.
bool is_readable_value(property_table& properties, uint32_t index, int32_t value) {
  const zyra_property& property = at(properties, index);
  return property.is_readable() && property.get_int() == value;
}

bool is_free_running(property_table& properties) {
  // Trigger mode start counts as free running with any source.
  return value_of(properties, prop_index::trigger_source) == propvalue::trigger_source::internal ||
         value_of(properties, prop_index::trigger_mode) == propvalue::trigger_mode::start;
}

double exposure_of(property_table& properties) { return at(properties, prop_index::exposure_time).get_value(); }

}  // namespace

std::unique_ptr<iidc2timinginfo> new_timinginfo_z50145() { return std::make_unique<timinginfo_z50145>(); }

// The slow clocking runs at the lowest of several readout speeds.
bool timinginfo_z50145::is_slow(property_table& properties) const {
  const zyra_property& speed = at(properties, prop_index::readout_speed);
  // With a maximum of 1 there is one speed, and value 1 means the fast clocking; with a maximum of
  // 2 the same value 1 means the slow one.
  return speed.get_max() > 1 && speed.get_value() <= 1;
}

double timinginfo_z50145::get_minexposure(property_table& properties) {
  return is_slow(properties) ? m_minExposureSlow : m_minExposureFast;
}

double timinginfo_z50145::get_linetime(property_table& properties) {
  // At 266 MHz, 2592 clocks last about 9.74 microseconds and 8640 about 32.5.
  return (is_slow(properties) ? m_clocksSlow : m_clocksFast) / m_clockHz;
}

int32_t timinginfo_z50145::blank_lines(property_table& properties, int32_t extraLines) const {
  // The standard blank ignores extraLines: with extraLines 1 the minimum blank is 3 lines and the
  // standard one stays 5.
  if (is_readable_value(properties, prop_index::sync_readout_system_blank,
                        propvalue::sync_readout_system_blank::minimum)) {
    return extraLines + m_extraLinesMinimumBlank;
  }
  return m_linesStandardBlank;
}

double timinginfo_z50145::get_invalid_exposure_period(property_table& properties, double interval, int32_t extraLines) {
  const double line = get_linetime(properties);
  const int32_t mode = value_of(properties, prop_index::sensor_mode);
  if (mode == propvalue::sensor_mode::progressive || mode == propvalue::sensor_mode::dual_light_sheet) {
    return m_linesProgressive * line;
  }
  if (is_free_running(properties)) {
    const double exposure = exposure_of(properties);
    if (interval >= exposure) return interval - exposure;
    if (exposure < m_longExposure) return exposure - interval;
    return (blank_lines(properties, extraLines) - 1) * line + m_longExposure;
  }
  switch (value_of(properties, prop_index::trigger_active)) {
    case propvalue::trigger_active::edge:
    case propvalue::trigger_active::level: {
      const bool globalReset = is_readable_value(properties, prop_index::trigger_global_exposure,
                                                 propvalue::trigger_global_exposure::global_reset);
      return (globalReset ? m_linesGlobalReset : m_linesProgressive) * line;
    }
    case propvalue::trigger_active::syncreadout:
      return blank_lines(properties, extraLines) * line;
    default:
      return 0;
  }
}

double timinginfo_sonyIMX25x::get_invalid_exposure_period(property_table& properties, double interval,
                                                          int32_t /*extraLines*/) {
  const double line = get_linetime(properties);
  double lines = 0;
  if (is_free_running(properties)) {
    // With a 10 microsecond line, an interval of 995 microseconds rounds up to 100 lines and an
    // exposure of 905 to 91, which leaves 100 + 4 - 91 = 13 lines.
    lines = std::ceil(interval / line) + m_freeRunExtraLines - std::ceil(exposure_of(properties) / line);
  } else {
    switch (value_of(properties, prop_index::trigger_active)) {
      case propvalue::trigger_active::edge:
      case propvalue::trigger_active::level:
        lines = m_edgeLevelLines;
        break;
      case propvalue::trigger_active::syncreadout:
        lines = m_syncReadoutLines;
        break;
      default:
        lines = 0;
        break;
    }
  }
  const bool internal = value_of(properties, prop_index::trigger_source) == propvalue::trigger_source::internal;
  // A source other than internal costs one line more: edge and level come to 4 lines, sync readout
  // to 15.
  return internal ? lines * line : (lines + 1) * line;
}

}  // namespace zyra
