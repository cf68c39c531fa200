// The cooling group: the sensor's cooler, its target and the fan, and the temperature and cooler
// status, which change by themselves and are read again at most once a second. A family-5 camera
// answers for its cooler with the model's fixed capabilities; an air-cooled sensor of a model with
// its own cooler or fan handling is offered neither.
#include "iidc2/common/cooling_rules.h"
#include "iidc2/gen1/view.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

constexpr int32_t k_cooledByAir = 1;  // COOLER TYPE 0

}  // namespace

result viewiidc2::get_cooler_status_caps(uint32_t& mask) {
  if (m_quirkBits.has(iidc2_quirk::fixed_capabilities)) return ZYRAERR_NOTSUPPORT;
  std::optional<uint32_t> caps = m_regmap->get_cooler_status_caps();
  if (!caps) return ZYRAERR_NOTSUPPORT;
  mask = *caps;
  return ZYRA_OK;
}

result viewiidc2::get_temperature_range(double& minimum, double& maximum, double& step, double& value) {
  if (m_quirkBits.has(iidc2_quirk::fixed_capabilities)) return ZYRAERR_NOTSUPPORT;
  std::optional<iidc2rangeinfo> range = m_regmap->get_temperature_range();
  if (!range) return ZYRAERR_NOTSUPPORT;
  minimum = range->minimum;
  maximum = range->maximum;
  step = range->step;
  value = range->value;
  return ZYRA_OK;
}

result viewiidc2::refresh_cooling_value(zyra_property& property) {
  cooling_properties properties = cooling_properties_in(m_properties);
  return reread_cooling_value(*m_regmap, properties, m_coolingRereads, property, two_error_cooler_statuses());
}

result viewiidc2::set_cooling_property(zyra_property& property, uint32_t /*element*/, double value) {
  cooling_properties properties = cooling_properties_in(m_properties);
  bool coolerChanged = false;
  ZYRA_TRY(set_cooling_value(*m_regmap, properties, property, value, coolerChanged));
  if (coolerChanged) m_changes.raise(prop_group::temperature);
  return ZYRA_OK;
}

void viewiidc2::publish_cooling() {
  if (m_opening) {
    if (std::optional<int32_t> type = m_regmap->get_cooler_type()) m_coolerType = *type;
  }
  const bool airCooled = m_coolerType == k_cooledByAir;
  cooling_properties properties = cooling_properties_in(m_properties);
  publish_cooling_choices(*m_regmap, properties,
                          {.readsCapabilities = !m_quirkBits.has(iidc2_quirk::fixed_capabilities),
                           .offersCooler = !(m_coolingFlags.has(iidc2_cooling_flag::cooler) && airCooled),
                           .offersFan = !m_coolingFlags.has(iidc2_cooling_flag::cooler_status) && airCooled});
}

void viewiidc2::read_cooling() {
  cooling_properties properties = cooling_properties_in(m_properties);
  read_cooling_values(*m_regmap, properties, m_coolingRereads, m_opening, two_error_cooler_statuses());
}

result viewiidc2::update_cooling_group(const group_changes& changes) {
  if (!changes.attributes.none()) publish_cooling();
  if (!changes.values.none()) read_cooling();
  return ZYRA_OK;
}

}  // namespace zyra
