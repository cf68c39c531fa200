// The master pulse group: the camera's own pulse generator, which can serve as trigger source. Its
// shortest interval follows the frame interval on the models that check their acquisition
// commands, so the subarray, exposure and trigger groups apply the interval again after a change.
#include <algorithm>
#include <cmath>
#include <vector>

#include "base/whole_number.h"
#include "iidc2/common/attribute_words.h"
#include "iidc2/common/master_pulse.h"
#include "iidc2/gen1/view.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/property_publishing.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

constexpr double k_microseconds = 1000000.0;

bool offers(const zyra_property& property, int32_t value) {
  const auto list = property.get_valuelist();
  return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

// On the command-checking models a master-pulse trigger may not outrun the frame: the interval is
// the frame interval raised to whole steps of the pulse interval.
double viewiidc2::get_masterpulse_interval_min() {
  // The other models, and other trigger sources, use the shortest interval found at opening. The
  // frame interval matters just while the master pulse triggers a command-checking camera.
  if (!m_quirkBits.has(iidc2_quirk::command_check) || !is_triggersource_masterpulse()) return m_masterPulseIntervalMin;
  const double frame = m_regmap->get_real(*m_regmap->feature(feature_id::acquisition_frame_interval)).value_or(0);
  const double unit = property_at(prop_index::master_pulse_interval).get_step() * k_microseconds;
  if (unit <= 0) return frame;
  // With a step of 10 us, a frame of 16.604 ms is 1660.4 steps, which becomes 1661 and gives 16.61
  // ms. Rounding down would let a pulse arrive before the frame has ended.
  return std::ceil(frame * k_microseconds / unit) * unit / k_microseconds;
}

result viewiidc2::apply_masterpulse_interval(double requested) {
  zyra_property& interval = property_at(prop_index::master_pulse_interval);
  if (!interval.is_writable()) return ZYRAERR_NOTWRITABLE;
  // A request below the minimum is raised and not refused, so a caller can hand in an older
  // request and get the nearest interval the present frame allows.
  const double target = std::max(get_masterpulse_interval_min(), requested);
  // An unchanged interval is neither written nor announced, so repeated calls from other groups
  // don't raise the master pulse group again.
  if (target == interval.get_value()) return ZYRA_OK;
  iidc2feature* entry = m_regmap->feature(feature_id::master_pulse_interval);
  if (entry == nullptr || !m_regmap->set_real(*entry, target)) return ZYRAERR_INVALIDPARAM;
  // The property follows after the camera has accepted the value; a failed write leaves it at the
  // earlier interval.
  interval.set_value(target, 0, true);
  m_changes.raise(prop_group::master_pulse);
  return ZYRA_OK;
}

masterpulse_group viewiidc2::masterpulse_properties() { return masterpulse_group_of(*this, *m_regmap); }

result viewiidc2::query_masterpulse_mode(zyra_property& property) {
  if (&property != &property_at(prop_index::master_pulse_mode)) return ZYRAERR_NOTSUPPORT;
  if (!property.is_readable()) return ZYRAERR_NOTREADABLE;
  return reread_masterpulse_mode(masterpulse_properties());
}

void viewiidc2::publish_masterpulse_choices() {
  const masterpulse_group group = masterpulse_properties();
  offer_masterpulse_choices(group, 0x2);  // the channel's register value 1 is SOFTWARE
  const std::optional<double> initial =
      m_masterPulseInterval > 0 ? std::optional<double>{m_masterPulseInterval} : std::nullopt;
  // Without a shortest interval from the camera the member keeps its earlier value, which
  // get_masterpulse_interval_min goes on returning.
  if (std::optional<double> shortest = offer_masterpulse_interval(group, initial)) m_masterPulseIntervalMin = *shortest;
}

result viewiidc2::update_masterpulse_group(const group_changes& changes) {
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  if (!values && !attributes) return ZYRA_OK;
  // The whole group depends on the trigger source list offering the master pulse, so that list has
  // to be published before this update can do anything.
  if (!offers(property_at(prop_index::trigger_source), propvalue::trigger_source::master_pulse)) return ZYRA_OK;
  zyra_property& interval = property_at(prop_index::master_pulse_interval);
  if (attributes) {
    // Must precede the minimum below, because it fills m_masterPulseIntervalMin. The choices are
    // published at opening alone, while the minimum is set on each attribute update since it can
    // follow the frame interval.
    if (m_opening) publish_masterpulse_choices();
    mark_masterpulse_effective(masterpulse_properties(), is_triggersource_masterpulse());
    if (interval.is_readable() && !interval.is_locked()) interval.set_min(get_masterpulse_interval_min());
    update_masterpulse_volatile().ignore();  // it only marks the property
  }
  // After opening the setters keep the values themselves, so a later update doesn't read them from
  // the camera again.
  if (values && m_opening) {
    read_masterpulse_values(masterpulse_properties(), propvalue::master_pulse_trigger_source::external);
  }
  return ZYRA_OK;
}

result viewiidc2::set_masterpulse_property(zyra_property& property, uint32_t /*element*/, double value) {
  if (!property.is_writable()) return ZYRAERR_NOTWRITABLE;
  if (!property.is_validvalue(value)) return ZYRAERR_INVALIDPARAM;
  if (&property == &property_at(prop_index::master_pulse_mode)) {
    return set_masterpulse_mode(masterpulse_properties(), value);
  }
  if (&property == &property_at(prop_index::master_pulse_trigger_source)) {
    return set_masterpulse_source(masterpulse_properties(), value, masterpulse_software_channel::plain);
  }
  if (&property == &property_at(prop_index::master_pulse_interval)) {
    const result applied = apply_masterpulse_interval(value);
    // Keeps the request, not the raised interval: asking for 10 ms when the minimum is 16.61 ms
    // shows 16.61 but stores 10, so the shorter interval isn't lost when the frame gets shorter.
    if (applied.succeeded()) property.set_aux_value(value);
    return applied;
  }
  if (&property == &property_at(prop_index::master_pulse_burst_times)) {
    return set_masterpulse_burst(masterpulse_properties(), value);
  }
  return ZYRAERR_NOTIMPLEMENT;
}

}  // namespace zyra
