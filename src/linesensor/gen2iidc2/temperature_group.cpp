// The temperature group of both IIDC2 line-sensor views: the sensor temperature, the cooler
// switch and its target, the cooler status and the fan, shown from the camera's cooling features.
// The host sets none of them through these views. The temperature and the cooler status change
// by themselves and are read from the camera at most about once a second; in between the last
// value is served. The CoaXPress view reads again only once more than its poll interval has
// passed, and some of its models tell the cooler's state only through their device status.
#include "iidc2/common/cooling_rules.h"
#include "linesensor/gen2iidc2/coax_line_view.h"
#include "linesensor/gen2iidc2/iidc2_line_view.h"
#include "linesensor/gen2iidc2/model_settings.h"
#include "viewcore/property_ids.h"

namespace zyra {
namespace {

// COOLER TYPE register 0 and 1, as the register map's types; the fan is offered only for the first.
constexpr int32_t k_coolerKindFirst = 1;
constexpr int32_t k_coolerKindSecond = 2;

}  // namespace

result viewxline2iidc2::update_temperature_group(const group_changes& changes) {
  cooling_properties properties = cooling_properties_in(m_properties);
  const cooling_reread_rule rule = cooling_rule();
  if (!changes.attributes.none()) {
    if (m_opening) {
      const std::optional<int32_t> type = m_regmap->get_cooler_type();
      if (type == k_coolerKindFirst || type == k_coolerKindSecond) m_coolerKind = *type;
    }
    publish_cooling_choices(*m_regmap, properties,
                            {.offersFan = m_coolerKind == k_coolerKindFirst, .statusFromDevice = rule.statusFromDevice},
                            m_opening);
  }
  if (!changes.values.none())
    read_cooling_values(*m_regmap, properties, m_coolingRereads, m_opening, two_error_cooler_statuses(), rule);
  return ZYRA_OK;
}

result viewxline2iidc2::set_temperature_property(zyra_property&, uint32_t, double) { return ZYRAERR_NOTIMPLEMENT; }

result viewxline2iidc2::read_temperature_property(zyra_property* property, uint32_t) {
  if (property == nullptr) return ZYRAERR_NOTIMPLEMENT;
  cooling_properties properties = cooling_properties_in(m_properties);
  return reread_cooling_value(*m_regmap, properties, m_coolingRereads, *property, two_error_cooler_statuses(),
                              cooling_rule());
}

cooling_reread_rule viewxline2coax::cooling_rule() const {
  return {.intervalMs = m_pollIntervalMs,
          .afterInterval = true,
          .statusFromDevice = (m_modelFlags & coax_model_flag::cooler_from_status) != 0};
}

}  // namespace zyra
