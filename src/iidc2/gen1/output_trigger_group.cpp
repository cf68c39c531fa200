// The output trigger group: connector n is the camera's IO line n + 1 and uses timer n. A camera
// with fixed capabilities shows one connector, and one that checks its commands offers only its
// trigger-ready signal, without timers.
#include <optional>

#include "iidc2/common/output_triggers.h"
#include "iidc2/gen1/view.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "zyra/errors.h"

namespace zyra {

iidc2_output_group viewiidc2::output_triggers() {
  const bool fixed = m_quirkBits.has(iidc2_quirk::fixed_capabilities);
  return {.view = *this,
          .regmap = *m_regmap,
          .rules = k_gen1OutputRules,
          .timersWithheld = fixed || m_quirkBits.has(iidc2_quirk::command_check),
          .capsFixed = fixed,
          .dipswWord = static_cast<uint32_t>(m_softwareDipsw)};
}

result viewiidc2::get_output_connector_count(int32_t& count) {
  std::optional<uint32_t> lines = m_regmap->get_io_line_count();
  if (!lines) return ZYRAERR_NOTSUPPORT;
  count = m_quirkBits.has(iidc2_quirk::fixed_capabilities) ? 1 : static_cast<int32_t>(*lines);
  return ZYRA_OK;
}

// The pulse count changes the frame's line timing in the modes that count lines.
result viewiidc2::set_outputtrigger_property(zyra_property& property, uint32_t /*element*/, double value) {
  std::function<result()> reprogram;
  if (is_progressive_or_dls()) reprogram = [this] { return apply_internal_frameinterval(nullptr, 0); };
  return set_output_trigger(output_triggers(), property, value, reprogram);
}

result viewiidc2::update_outputtrigger_group(const group_changes& changes) {
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  if (!values && !attributes) return ZYRA_OK;
  const iidc2_output_group group = output_triggers();
  if (m_opening) {
    int32_t lines = 0;
    if (get_output_connector_count(lines).failed()) return ZYRA_OK;
    publish_output_connectors(group, lines);
  }
  if (!property_at(prop_index::number_of_output_trigger_connector).is_readable()) return ZYRA_OK;
  update_output_connectors(group, values, attributes);
  const bool counted = is_progressive_or_dls();
  update_output_pre_hsync(group, values, attributes, counted, counted);
  return ZYRA_OK;
}

}  // namespace zyra
