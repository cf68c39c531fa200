// The readout speed group: READOUT SPEED is the camera's own speed, one to one. A new speed changes
// line times and ranges, so the groups that depend on it are refreshed and the requested exposure
// is written again.
#include "iidc2/common/attribute_words.h"
#include "iidc2/gen1/view.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

// What a new readout speed puts out of date.
constexpr flags<prop_group> k_speedDependents = prop_group::system | prop_group::image_format | prop_group::timing |
                                                prop_group::contrast_gain | prop_group::exposure;

constexpr int32_t k_slowest = 1;
constexpr int32_t k_fastest = 3;

}  // namespace

bool viewiidc2::is_progressive_or_dls() { return is_sensormode_progressive() || is_sensormode_duallightsheet(); }

// On family-1 cameras the progressive modes run at their own speed: the request waits until the
// camera leaves them.
bool viewiidc2::holds_readoutspeed() {
  return m_firmwareFlags.has(iidc2_firmware_flag::family1_io) && is_progressive_or_dls();
}

result viewiidc2::set_readoutspeed_property(zyra_property& property, uint32_t /*element*/, double value) {
  if (!property.is_writable()) return ZYRAERR_NOTWRITABLE;
  if (!property.is_validvalue(value)) return ZYRAERR_INVALIDPARAM;
  if (holds_readoutspeed()) {
    property.set_aux_value(value);
  } else if (!m_regmap->set_readout_speed(static_cast<int32_t>(value))) {
    return ZYRAERR_INVALIDPARAM;
  }
  property.set_value(value);
  m_changes.raise(k_speedDependents);
  reapply_exposure_time().ignore();  // always answers 1
  return ZYRA_OK;
}

result viewiidc2::update_readoutspeed_group(const group_changes& changes) {
  zyra_property& speed = property_at(prop_index::readout_speed);
  if (!changes.attributes.none()) publish_readoutspeed_range(speed);
  if (!changes.values.none()) {
    if (holds_readoutspeed()) {
      speed.set_value(speed.get_aux_value());
    } else if (iidc2feature* entry = m_regmap->feature(feature_id::readout_speed);
               entry != nullptr && entry->present()) {
      std::optional<uint32_t> read = m_regmap->get_int(*entry);
      if (read && *read >= k_slowest && *read <= k_fastest) speed.set_value(static_cast<double>(*read));
    }
  }
  return ZYRA_OK;
}

void viewiidc2::publish_readoutspeed_range(zyra_property& speed) {
  if (!m_regmap->has(feature_id::readout_speed)) return;
  if (m_quirkBits.has(iidc2_quirk::fixed_capabilities)) {
    speed.set_attribute(iidc2_attr::readable);
    speed.set_longrange(k_slowest, k_slowest, 0);
    speed.set_default(k_slowest);
    return;
  }
  m_regmap->reload(feature_id::readout_speed);
  std::optional<iidc2regmap::readout_speeds> speeds = m_regmap->get_readout_speed_list();
  if (!speeds) return;
  const int32_t step = speeds->several ? 1 : 0;
  speed.set_attribute(step == 1 ? iidc2_attr::read_write : iidc2_attr::readable);
  speed.clear_accessflags();
  speed.set_longrange(speeds->first, speeds->highest, step);
  speed.set_default(speeds->current);
  speed.set_effective(!is_progressive_or_dls());
}

result viewiidc2::get_readout_speed_list(int32_t& first, int32_t& highest, bool& several, int32_t& current) {
  if (m_quirkBits.has(iidc2_quirk::fixed_capabilities)) {
    first = highest = current = k_slowest;
    several = false;
    return ZYRA_OK;
  }
  std::optional<iidc2regmap::readout_speeds> speeds = m_regmap->get_readout_speed_list();
  if (!speeds) return ZYRAERR_NOTSUPPORT;
  first = speeds->first;
  highest = speeds->highest;
  several = speeds->several;
  current = speeds->current;
  return ZYRA_OK;
}

}  // namespace zyra
