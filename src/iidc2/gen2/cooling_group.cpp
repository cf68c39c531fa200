// The cooling group: the cooler, its target and the fan, which the host sets, and the temperature
// and cooler status, which change by themselves. The rules are the first generation's; these
// cameras answer for their capabilities themselves, offer the cooler and fan whatever cools them,
// and show every cooler error the camera reports.
#include "iidc2/common/cooling_rules.h"
#include "iidc2/gen2/view_base.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

constexpr int32_t k_airCooler = 1;  // the cooler type read from COOLER TYPE 0

}  // namespace

// A new cooler switch changes the target and the status the camera shows; a target or a fan
// changes nothing else.
result viewiidc2base::set_cooling_property(zyra_property& property, uint32_t /*element*/, double value) {
  cooling_properties properties = cooling_properties_in(m_properties);
  bool coolerChanged = false;
  ZYRA_TRY(set_cooling_value(*m_regmap, properties, property, value, coolerChanged));
  if (coolerChanged) m_changes.raise(prop_group::temperature);
  return ZYRA_OK;
}

// An air-cooled camera of some models offers no choice of cooler.
result viewiidc2base::update_cooling_group(const group_changes& changes) {
  cooling_properties properties = cooling_properties_in(m_properties);
  const gen2_group_rules& rules = group_rules();
  cooling_offer offer = rules.cooling;
  if (!changes.attributes.none()) {
    if (m_opening) {
      if (std::optional<int32_t> type = m_regmap->get_cooler_type()) m_coolerType = *type;
    }
    offer.offersCooler = !(m_quirkFlags.has(gen2_quirk::no_cooler_list) && m_coolerType == k_airCooler);
    publish_cooling_choices(*m_regmap, properties, offer);
  }
  if (!changes.values.none()) {
    read_cooling_values(*m_regmap, properties, m_coolingRereads, m_opening, rules.coolerStatuses, {}, offer);
  }
  return ZYRA_OK;
}

}  // namespace zyra
