#include "vexa/features/shutter_and_light.h"

#include <vector>

#include "vexa/commands/letter_tests.h"
#include "vexa/features/shared_commands.h"

namespace zyra {
namespace {

namespace ms = propvalue::mechanical_shutter;
namespace lm = propvalue::light_mode;
namespace mpp = propvalue::mpp_mode;

constexpr cmdcharvalue k_ashTable[] = {{'A', ms::auto_}, {'C', ms::close}, {'O', ms::open}};
constexpr cmdcharvalue k_actTable[] = {{'I', ms::auto_}, {'D', ms::close}, {'O', ms::open}};
constexpr cmdcharvalue k_lmdTable[] = {{'H', lm::high_light}, {'L', lm::low_light}};
constexpr cmdcharvalue k_mslTable[] = {
    {'S', mpp::standard_mpp}, {'N', mpp::non_mpp}, {'E', mpp::extended_mpp}, {'K', mpp::rivanto_mpp}};

// The update shows the shutter through "ASH" only on the capture kinds that start with it.
bool update_uses_ash(const vexa_camstate& camera) {
  return camera.m_cmdASH.is_readable() && (camera.m_captureKind == capture_kind::ash_shutter_start ||
                                           camera.m_captureKind == capture_kind::reconfigured_start);
}

bool attributes_due(const group_changes& changes) { return !changes.attributes.none(); }
bool values_due(const group_changes& changes) { return !changes.values.none(); }

// The letter command behind a property: its access, letters and default, then its letter.
void mirror_letter(zyra_property& property, const cmd_char& cmd, std::span<const cmdcharvalue> table,
                   const group_changes& changes) {
  if (attributes_due(changes)) {
    update_property_attribute(property, cmd);
    update_property_from_char(property, cmd, table);
  }
  // A letter without a row leaves the value as it was.
  if (values_due(changes)) cmd.store_in_property(property, table).ignore();
}

}  // namespace

result shutter_group::update(const group_changes& changes) {
  const vexa_camstate& c = m_context.camera;
  zyra_property& shutter = *m_context.property(prop_index::mechanical_shutter);
  if (update_uses_ash(c)) {
    mirror_letter(shutter, c.m_cmdASH, k_ashTable, changes);
  } else if (c.m_cmdACT.is_readable()) {
    if (attributes_due(changes)) update_shutter_attributes(shutter);
    if (values_due(changes) && m_context.view.m_opening) shutter.set_value(ms::auto_);
  }
  update_baffle(changes);
  return ZYRA_OK;
}

void shutter_group::update_shutter_attributes(zyra_property& shutter) {
  const cmd_char& act = m_context.camera.m_cmdACT;
  std::vector<int32_t> values{ms::auto_};
  if (act.is_allowed('D')) values.push_back(ms::close);
  if (act.is_allowed('O')) values.push_back(ms::open);
  // A camera that can only run keeps the catalogue's attributes.
  if (values.size() < 2) return;
  shutter.set_attribute(prop_attr::readable | prop_attr::writable);
  shutter.set_valuelist(values);
}

void shutter_group::update_baffle(const group_changes& changes) {
  const cmd_long& bfl = m_context.camera.m_cmdBFL;
  zyra_property& baffle = *m_context.property(prop_index::mechanical_mirror_baffle);
  if (attributes_due(changes) && m_context.view.m_opening && bfl.is_supported()) {
    update_property_attribute(baffle, bfl);
    update_property_from_long(baffle, bfl);
    baffle.set_effective(true);
  }
  if (values_due(changes) && baffle.is_readable()) baffle.set_value(bfl.get_adjustedvalue());
}

result shutter_group::set(zyra_property& property, int32_t /*option*/, double value) {
  ZYRA_TRY(check_set_request(property, value));
  switch (property.get_id()) {
    case prop_id::mechanical_shutter:
      return set_shutter(property, value);
    case prop_id::mechanical_mirror_baffle:
      return set_long_command_from_property(m_context.sends, property, 0, m_context.camera.m_cmdBFL, value);
    default:
      return ZYRAERR_NOTSUPPORT;
  }
}

// A shutter the camera refused keeps its old position, and the host learns why.
result shutter_group::set_shutter(zyra_property& shutter, double value) {
  vexa_camstate& c = m_context.camera;
  if (c.m_cmdASH.is_readable())
    return set_char_command_from_property(m_context.sends, shutter, c.m_cmdASH, value, k_ashTable);
  if (!c.m_cmdACT.is_readable()) return ZYRAERR_NOTSUPPORT;
  // While the acquisition runs, "ACT" is 'S' and the position waits for the next start.
  if (c.m_cmdACT.get_value() == 'S') {
    shutter.set_value(value);
    return ZYRA_OK;
  }
  return set_char_command_from_property(m_context.sends, shutter, c.m_cmdACT, value, k_actTable);
}

result shutter_group::read(zyra_property& /*property*/, int32_t /*option*/) { return ZYRAERR_NOTIMPLEMENT; }

result light_mode_group::update(const group_changes& changes) {
  const vexa_camstate& c = m_context.camera;
  if (c.m_cmdLMD.is_readable())
    mirror_letter(*m_context.property(prop_index::light_mode), c.m_cmdLMD, k_lmdTable, changes);
  if (c.m_cmdMSL.is_readable())
    mirror_letter(*m_context.property(prop_index::mpp_mode), c.m_cmdMSL, k_mslTable, changes);
  return ZYRA_OK;
}

result light_mode_group::set(zyra_property& property, int32_t /*option*/, double value) {
  ZYRA_TRY(check_set_request(property, value));
  vexa_camstate& c = m_context.camera;
  switch (property.get_id()) {
    case prop_id::light_mode: {
      ZYRA_TRY(set_char_command_from_property(m_context.sends, property, c.m_cmdLMD, value, k_lmdTable));
      // The light mode is part of the white-balance level; a level the camera refuses does not
      // undo the light mode it took.
      update_wbl_l_command(m_context).ignore();
      return ZYRA_OK;
    }
    case prop_id::mpp_mode:
      return set_char_command_from_property(m_context.sends, property, c.m_cmdMSL, value, k_mslTable);
    default:
      return ZYRAERR_INVALIDPROPERTY;
  }
}

result light_mode_group::read(zyra_property& property, int32_t /*option*/) {
  vexa_camstate& c = m_context.camera;
  switch (property.get_id()) {
    case prop_id::light_mode:
      ZYRA_TRY(m_context.commands.query_command(c.m_cmdLMD));
      return c.m_cmdLMD.store_in_property(property, k_lmdTable);
    case prop_id::mpp_mode:
      ZYRA_TRY(m_context.commands.query_command(c.m_cmdMSL));
      return c.m_cmdMSL.store_in_property(property, k_mslTable);
    default:
      return ZYRAERR_INVALIDPROPERTY;
  }
}

}  // namespace zyra
