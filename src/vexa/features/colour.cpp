/*
 * Carries the colour settings both ways between the host's properties and the camera's commands.
 * On the way to the host, update() derives lists, ranges and access from the camera's keyed
 * values, then decodes the level the camera reports into a mode and its temperature or preset. On
 * the way to the camera, set() sends the matrix letter or a new white-balance level, stores the
 * accepted value and raises the colour group as changed. Both ways share the properties and camera
 * state in m_context. The keyed values must be filled before update() runs, since modes missing
 * there are not offered.
 */
#include "vexa/features/colour.h"

#include <vector>

#include "base/whole_number.h"
#include "bridge/grab_object.h"
#include "frames/image_format.h"
#include "vexa/commands/letter_tests.h"
#include "vexa/features/shared_commands.h"
#include "viewcore/device_values.h"

namespace zyra {
namespace {

namespace oo = propvalue::off_on;
namespace wb = propvalue::whitebalance_mode;

constexpr cmdcharvalue k_mtxTable[] = {{'F', oo::off}, {'O', oo::on}};
constexpr flags<prop_attr> k_readWrite = prop_attr::readable | prop_attr::writable;

// The keys of the white-balance levels: the mode that each one stands for.
constexpr int32_t k_flatKey = 1;
constexpr int32_t k_autoKey = 2;
constexpr int32_t k_temperatureKey = 3;
constexpr int32_t k_userPresetKey = 4;
constexpr int32_t k_presetFirst = 1;
constexpr int32_t k_presetLast = 4;
// The light-mode and matrix bits below the base of a level.
constexpr int32_t k_levelBaseStep = 4;

// The first row with key 0 or a negative value ends the table, so rows behind it are not reached.
// The result points into the camera's own table; null means that no row has this base.
const vexa_keyedvalue* entry_of_level(const vexa_camstate& camera, int32_t base) {
  for (const vexa_keyedvalue& entry : camera.m_keyedValues) {
    if (entry.key == 0 || entry.value < 0) break;
    if (entry.value == base) return &entry;
  }
  return nullptr;
}

}  // namespace

// Without the level command the call succeeds and leaves the properties untouched. Attributes come
// before values, so that a property has its list or range by the time a value is stored in it.
result colour_group::update(const group_changes& changes) {
  const cmd_long& wbl = m_context.camera.m_cmdWBL_L;
  if (!wbl.is_supported()) return ZYRA_OK;
  if (m_context.view.m_opening && m_context.view.m_grabber != nullptr) {
    imageformat format{};
    if (m_context.view.get_device_pixelformat(format).succeeded()) {
      m_context.view.m_grabber->set_pixel_format(&format).ignore();  // the grabber learns the colour layout
    }
  }
  if (!changes.attributes.none()) update_attributes();
  if (!changes.values.none()) update_values();
  return ZYRA_OK;
}

void colour_group::update_attributes() {
  const vexa_camstate& c = m_context.camera;
  zyra_property& vivid = *m_context.property(prop_index::vivid_color);
  vivid.set_attribute(k_readWrite);
  vivid.clear_valuelist();
  vivid.add_modevalue(oo::off);
  vivid.add_modevalue(oo::on);

  std::vector<int32_t> modes;
  // The keys go into the list unchanged as mode values, while update_values() stores the wb
  // constants. The two numberings therefore have to agree.
  for (int32_t key : {k_flatKey, k_autoKey, k_temperatureKey, k_userPresetKey}) {
    if (c.has_keyedvalue_key(key)) modes.push_back(key);
  }
  zyra_property& mode = *m_context.property(prop_index::whitebalance_mode);
  mode.set_attribute(k_readWrite);
  mode.clear_valuelist();
  mode.set_valuelist(modes);

  zyra_property& temperature = *m_context.property(prop_index::whitebalance_temperature);
  double min = 0;
  double max = 0;
  double step = 0;
  if (c.has_keyedvalue_key(k_temperatureKey) && c.get_keyedvalue_range(min, max, step)) {
    // A range of one single value leaves nothing to choose, so the property can then be read but
    // not written.
    temperature.set_attribute(min == max ? flags<prop_attr>(prop_attr::readable) : k_readWrite);
    temperature.clear_valuelist();
    temperature.set_range(min, max, step);
    temperature.set_default(min);
  } else {
    temperature.set_attribute({});
  }

  zyra_property& preset = *m_context.property(prop_index::whitebalance_user_preset);
  if (c.has_keyedvalue_key(k_userPresetKey)) {
    preset.set_attribute(k_readWrite);
    preset.set_longrange(k_presetFirst, k_presetLast, 1);
    preset.set_default(k_presetFirst);
  } else {
    preset.set_attribute({});
  }
}

void colour_group::update_values() {
  const vexa_camstate& c = m_context.camera;
  // A letter other than 'O' counts as off.
  if (c.m_cmdMTX.is_readable()) {
    m_context.property(prop_index::vivid_color)->set_value(letter_is(c.m_cmdMTX, 'O') ? oo::on : oo::off);
  }
  if (!c.m_cmdWBL_L.is_readable()) return;
  const int32_t level = c.m_cmdWBL_L.get_adjustedvalue();
  // The integer division drops the bits below the base: level 14 gives 14 / 4 = 3 and 3 * 4 = 12,
  // so the row with value 12 is looked up. The remaining 2 belongs to the light-mode and matrix
  // bits.
  const vexa_keyedvalue* entry = entry_of_level(c, level / k_levelBaseStep * k_levelBaseStep);
  if (entry == nullptr) return;
  zyra_property& mode = *m_context.property(prop_index::whitebalance_mode);
  switch (entry->key) {
    case k_flatKey:
      mode.set_value(wb::flat);
      break;
    case k_temperatureKey:
      mode.set_value(wb::temperature);
      // The subkey is the temperature itself; with a subkey of 0 or less the property keeps its
      // former value.
      if (entry->subkey > 0) m_context.property(prop_index::whitebalance_temperature)->set_value(entry->subkey);
      break;
    case k_userPresetKey:
      mode.set_value(wb::user_preset);
      if (entry->subkey > 0) m_context.property(prop_index::whitebalance_user_preset)->set_value(entry->subkey);
      break;
    default:
      break;  // AUTO has no level of its own
  }
}

result colour_group::set(zyra_property& property, int32_t /*option*/, double value) {
  ZYRA_TRY(check_set_request(property, value));
  // A value already held is neither sent again nor raised as a change.
  if (property.get_value() == value) return ZYRA_OK;
  vexa_camstate& c = m_context.camera;
  result answer = ZYRA_OK;
  switch (property.get_id()) {
    case prop_id::vivid_color:
      answer = set_char_command_from_property(m_context.sends, property, c.m_cmdMTX, value, k_mtxTable);
      // The matrix bit is part of the level; a level the camera refuses keeps the matrix it took.
      if (answer.succeeded()) update_wbl_l_command(m_context).ignore();
      break;
    case prop_id::whitebalance_mode:
      answer = send_level_with(property, value);
      break;
    case prop_id::whitebalance_temperature:
      // In another mode nothing is sent: the answer stays ZYRA_OK and the value is just stored
      // after the switch. The user preset below works the same way.
      if (current_int(m_context.properties, prop_index::whitebalance_mode) == wb::temperature) {
        answer = send_level_with(property, value);
      }
      break;
    case prop_id::whitebalance_user_preset:
      if (current_int(m_context.properties, prop_index::whitebalance_mode) == wb::user_preset) {
        answer = send_level_with(property, value);
      }
      break;
    default:
      return ZYRAERR_NOTIMPLEMENT;
  }
  if (answer.failed()) return answer;
  property.set_value(value);
  m_context.changes.raise(prop_group::colour);
  return answer;
}

// The level helper is given only the context, so the new value has to be in the property before
// the call. That is why a refusal must put the old value back.
result colour_group::send_level_with(zyra_property& property, double value) {
  const double old = property.get_value();
  property.set_value(value);
  const result sent = update_wbl_l_command(m_context);
  if (sent.failed()) property.set_value(old);
  return sent;
}

result colour_group::read(zyra_property& /*property*/, int32_t /*option*/) { return ZYRAERR_NOTIMPLEMENT; }

}  // namespace zyra
