// Values the camera changes by itself, read again when the host asks for them, and the rounding of
// a value the host queries onto the camera's exposure grid.
#include <algorithm>

#include "iidc2/common/exposure_grid.h"
#include "iidc2/gen2/view_base.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

// The USB camera shows every cooler error and its exposure grid starts at EXPOSURE TIME OFFSET.
const gen2_group_rules k_usbRules{
    .masterPulseLastChannel = propvalue::master_pulse_trigger_source::external,
    .coolerStatuses = all_error_cooler_statuses(),
    .masterPulseOwnStart = false,
    .exposureGridWithOffset = true,
    .cooling = {},
};

}  // namespace

const gen2_group_rules& viewiidc2base::group_rules() const { return k_usbRules; }

result viewiidc2base::read_cooling_value(zyra_property& property) {
  cooling_properties properties = cooling_properties_in(m_properties);
  return reread_cooling_value(*m_regmap, properties, m_coolingRereads, property, group_rules().coolerStatuses);
}

result viewiidc2base::read_masterpulse_value(zyra_property& property) {
  if (!property.is_readable()) return ZYRAERR_NOTREADABLE;
  if (&property != &property_at(prop_index::master_pulse_mode)) return ZYRAERR_NOTSUPPORT;
  return reread_masterpulse_mode(masterpulse_properties());
}

// The grid is EXPOSURE TIME's range in seconds, on a camera that counts its offset in the
// exposure lying that much higher.
result viewiidc2base::query_exposure_value(zyra_property& /*property*/, double& value, int32_t option) {
  if (is_sensormode_line() || is_sensormode_tdi()) return ZYRAERR_NOTIMPLEMENT;
  const std::optional<gen2_range> range = numeric_range(feature_id::exposure_time);
  if (!range) return ZYRAERR_NOTSUPPORT;  // no grid to round to
  double lo = std::min(range->minimum, range->maximum);
  double hi = std::max(range->minimum, range->maximum);
  if (group_rules().exposureGridWithOffset) {
    const double offset = exposure_offset().value_or(0);
    lo += offset;
    hi += offset;
  }
  if (!(range->step > 0)) return ZYRAERR_NOTSUPPORT;  // no grid to round to
  return query_exposure_grid(lo, hi, range->step, value, option);
}

}  // namespace zyra
