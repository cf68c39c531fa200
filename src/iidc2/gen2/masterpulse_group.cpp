// The master pulse group: the camera's own pulse generator, which can serve as trigger source.
// Its choices and values are read once while the view opens; after that only the setter changes
// them, and a refresh marks again which of them act.
#include "iidc2/common/master_pulse.h"
#include "iidc2/gen2/view_base.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "zyra/errors.h"

namespace zyra {

masterpulse_group viewiidc2base::masterpulse_properties() { return masterpulse_group_of(*this, *m_regmap); }

bool viewiidc2base::masterpulse_own_start() const {
  return group_rules().masterPulseOwnStart && m_softTriggerKind == soft_trigger_kind::own;
}

// A camera with a software start of its own takes SOFTWARE on the channel's third register value.
result viewiidc2base::set_masterpulse_property(zyra_property& property, uint32_t /*element*/, double value) {
  if (!property.is_writable()) return ZYRAERR_NOTWRITABLE;
  if (!property.is_validvalue(value)) return ZYRAERR_INVALIDPARAM;
  const masterpulse_group group = masterpulse_properties();
  if (&property == &group.mode) return set_masterpulse_mode(group, value);
  if (&property == &group.source) {
    return set_masterpulse_source(
        group, value,
        masterpulse_own_start() ? masterpulse_software_channel::own_start : masterpulse_software_channel::plain);
  }
  if (&property == &group.interval) {
    iidc2feature* entry = m_regmap->feature(feature_id::master_pulse_interval);
    if (entry == nullptr || !m_regmap->set_real(*entry, value)) return ZYRAERR_NOTIMPLEMENT;
    property.set_value(value, 0, true);
    return ZYRA_OK;
  }
  if (&property == &group.burst) return set_masterpulse_burst(group, value);
  return ZYRAERR_NOTIMPLEMENT;
}

result viewiidc2base::update_masterpulse_group(const group_changes& changes) {
  const masterpulse_group group = masterpulse_properties();
  if (!changes.attributes.none()) {
    if (m_opening) {
      offer_masterpulse_choices(group, masterpulse_own_start() ? 0x4 : 0x2);
      offer_masterpulse_interval(group, std::nullopt);
    }
    mark_masterpulse_effective(group, value_of(prop_index::trigger_source) == propvalue::trigger_source::master_pulse);
    update_masterpulse_volatile().ignore();  // it only marks the property
  }
  if (!changes.values.none() && m_opening) {
    read_masterpulse_values(group, group_rules().masterPulseLastChannel);
    // The coaxial camera starts its pulses at the interval the host sees as the default.
    zyra_property& interval = group.interval;
    if (group_rules().masterPulseIntervalDefault && interval.is_readable() &&
        interval.get_value() != interval.get_default()) {
      set_masterpulse_property(interval, 0, interval.get_default()).ignore();  // a refusal leaves the camera's
    }
  }
  return ZYRA_OK;
}

}  // namespace zyra
