// The output trigger group of the USB 3 and coaxial cameras: connector n is IO line n + 1 and
// pulses from timer n. The USB camera also chooses which view's exposure a line follows; the
// coaxial camera starts its connectors' sources from the one its first timer runs at open.
#include "iidc2/common/output_triggers.h"
#include "iidc2/gen2/view_base.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "zyra/errors.h"

namespace zyra {

const viewiidc2base::output_link_rules viewiidc2base::usb_output_rules = {.group = k_usbOutputRules,
                                                                          .showsNoConnector = true,
                                                                          .keepsSourceDefault = false,
                                                                          .translatesRefusal = false,
                                                                          .countsInEveryHline = false,
                                                                          .countsInDualLight = true};
const viewiidc2base::output_link_rules viewiidc2base::coax_output_rules = {.group = k_coaxOutputRules,
                                                                           .showsNoConnector = false,
                                                                           .keepsSourceDefault = true,
                                                                           .translatesRefusal = true,
                                                                           .countsInEveryHline = true,
                                                                           .countsInDualLight = false};

iidc2_output_group viewiidc2base::output_triggers() {
  const output_link_rules& link = output_rules();
  iidc2_output_group group{.view = *this, .regmap = *m_regmap, .rules = link.group};
  if (link.keepsSourceDefault && m_outputSourceDefault != 0) group.sourceDefault = m_outputSourceDefault;
  if (link.translatesRefusal) group.refusal = [this] { return translate_error(ZYRAERR_INVALIDVALUE); };
  return group;
}

// The pulse count is written again for the current frame interval where the sensor mode counts
// lines; the view's timing and trigger follow it.
result viewiidc2base::set_outputtrigger_property(zyra_property& property, uint32_t /*element*/, double value) {
  const bool counted = output_rules().countsInEveryHline ? uses_hline_timing() : is_progressive_or_dls();
  std::function<result()> reprogram;
  if (counted) {
    reprogram = [this] {
      zyra_property& interval = property_at(prop_index::internal_frame_interval);
      return apply_prehsync(interval, interval.get_value());
    };
  }
  return set_output_trigger(output_triggers(), property, value, reprogram);
}

result viewiidc2base::update_outputtrigger_group(const group_changes& changes) {
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  if (!values && !attributes) return ZYRA_OK;
  const output_link_rules& link = output_rules();
  if (m_opening) {
    int32_t lines = 0;
    if (get_ioline_count(lines).failed()) {
      if (!link.showsNoConnector || !m_regmap->has(feature_id::io_line_selector)) return ZYRA_OK;
      lines = 0;
    }
    if (link.keepsSourceDefault) {
      const std::optional<int32_t> type = m_regmap->get_timer_trigger_source(0);
      m_outputSourceDefault = type ? output_source_of_type(*type).value_or(0) : 0;
    }
    publish_output_connectors(output_triggers(), lines);
    if (lines == 0) return ZYRA_OK;
  }
  if (!is_readable(prop_index::number_of_output_trigger_connector)) return ZYRA_OK;
  const iidc2_output_group group = output_triggers();
  update_output_connectors(group, values, attributes);
  const bool progressive = get_sensor_mode() == propvalue::sensor_mode::progressive;
  update_output_pre_hsync(group, values, attributes, link.countsInDualLight ? is_progressive_or_dls() : progressive,
                          is_progressive_or_dls());
  return ZYRA_OK;
}

}  // namespace zyra
