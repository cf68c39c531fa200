// The sequential trigger group of the USB 3 view: in sequential trigger mode the camera steps
// through presets, one per trigger, each with its own contrast gain, exposure time and trigger
// delay. The rules are the first generation's; a preset gain is a factor of the direct gain table
// while DIRECT GAIN MODE is ON.
#include "iidc2/common/sequential_presets.h"
#include "iidc2/gen2/usb_view.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "zyra/errors.h"

namespace zyra {

sequential_presets viewiidc2usb::sequential_group() {
  return {.regmap = *m_regmap,
          .properties = m_properties,
          .gainTable = m_contrastGainTable,
          .directGain = is_readable_as(prop_index::direct_gain_mode, propvalue::off_on::on),
          .sequential = is_triggermode_sequential(),
          .opening = m_opening};
}

result viewiidc2usb::set_preset_element(zyra_property& property, double& value) {
  return write_preset_element(sequential_group(), property, value);
}

result viewiidc2usb::set_seqtrigger_property(zyra_property& property, uint32_t /*element*/, double value) {
  bool changed = false;
  ZYRA_TRY(set_sequential_value(sequential_group(), property, value, changed));
  if (changed) m_changes.raise(prop_group::sequential_trigger);
  return ZYRA_OK;
}

result viewiidc2usb::update_seqtrigger_group(const group_changes& changes) {
  update_sequential_presets(sequential_group(), !changes.values.none(), !changes.attributes.none());
  return ZYRA_OK;
}

}  // namespace zyra
