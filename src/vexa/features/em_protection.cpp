/*
 * Keeps the EM-gain warning and protection properties in step with the commands EMW, EML, EMA and
 * EMP. An update goes through the four in turn, and a readable command wins: the emulation's fixed
 * offer is reached only when the command is not readable and the emulation flag is set. In set()
 * the emulation comes first instead, and then the value is just kept in the property and nothing
 * is sent. Protect mode and protect frames are two properties over the one EMP number, so a write
 * to either sends a number worked out from both.
 */
#include "vexa/features/em_protection.h"

#include "base/whole_number.h"
#include "vexa/features/shared_commands.h"
#include "viewcore/device_values.h"

namespace zyra {
namespace {

namespace ws = propvalue::em_gain_warning_status;
namespace oo = propvalue::off_on;

constexpr cmdcharvalue k_emwTable[] = {{'N', ws::normal}, {'W', ws::warning}, {'P', ws::protected_}};
constexpr cmdcharvalue k_emaTable[] = {{'F', oo::off}, {'O', oo::on}};

// What the emulation offers in place of the camera's ranges.
constexpr int32_t k_emulatedLevelMin = 1;
constexpr int32_t k_emulatedLevelMax = 3;
constexpr int32_t k_emulatedFramesMax = 255;
constexpr int32_t k_leastFrames = 1;

constexpr flags<prop_attr> k_readWrite = prop_attr::readable | prop_attr::writable;

void offer_off_on(zyra_property& property) {
  property.set_attribute(k_readWrite);
  property.clear_valuelist();
  property.add_modevalue(oo::off);
  property.add_modevalue(oo::on);
}

}  // namespace

// A camera without the gain-protection feature leaves the properties untouched and still answers
// success, so a group that does not apply does not fail the whole update.
result em_protection_group::update(const group_changes& changes) {
  if (!is_served()) return ZYRA_OK;
  update_status(changes);
  update_level(changes);
  update_alarm(changes);
  update_protection(changes);
  return ZYRA_OK;
}

void em_protection_group::update_status(const group_changes& changes) {
  const cmd_char& emw = m_context.camera.m_cmdEMW;
  zyra_property& status = *m_context.property(prop_index::em_gain_warning_status);
  if (emw.is_readable()) {
    // The test is on the whole change set, not on one property group as in the data-reduction
    // group, so a change raised for another group refreshes these properties too.
    if (!changes.attributes.none()) {
      update_property_attribute(status, emw);
      update_property_from_char(status, emw, k_emwTable);
    }
    if (!changes.values.none()) emw.store_in_property(status, k_emwTable).ignore();  // an unknown letter keeps it
    return;
  }
  if (!is_emulated()) return;
  if (!changes.attributes.none()) {
    status.set_attribute(prop_attr::readable | prop_attr::is_volatile);
    status.clear_valuelist();
    for (int32_t state : {ws::normal, ws::warning, ws::protected_}) status.add_modevalue(state);
  }
  // No camera holds the emulated state, so it is set while the view opens and later updates leave
  // it alone.
  if (!changes.values.none() && m_context.view.m_opening) status.set_value(ws::normal);
}

void em_protection_group::update_level(const group_changes& changes) {
  const cmd_long& eml = m_context.camera.m_cmdEML;
  zyra_property& level = *m_context.property(prop_index::em_gain_warning_level);
  if (eml.is_readable()) {
    if (!changes.attributes.none()) {
      update_property_attribute(level, eml);
      update_property_from_long(level, eml);
    }
    if (!changes.values.none()) level.set_value(eml.get_adjustedvalue());
    return;
  }
  if (!is_emulated()) return;
  if (!changes.attributes.none()) {
    level.set_attribute(k_readWrite);
    level.set_longrange(k_emulatedLevelMin, k_emulatedLevelMax, 1);
    level.set_default(k_emulatedLevelMax);
  }
  if (!changes.values.none() && m_context.view.m_opening) level.set_default(k_emulatedLevelMax);
}

void em_protection_group::update_alarm(const group_changes& changes) {
  const cmd_char& ema = m_context.camera.m_cmdEMA;
  zyra_property& alarm = *m_context.property(prop_index::em_gain_warning_alarm);
  if (ema.is_readable()) {
    if (!changes.attributes.none()) {
      update_property_attribute(alarm, ema);
      update_property_from_char(alarm, ema, k_emaTable);
    }
    if (!changes.values.none()) ema.store_in_property(alarm, k_emaTable).ignore();  // an unknown letter keeps it
    return;
  }
  if (!is_emulated()) return;
  if (!changes.attributes.none()) offer_off_on(alarm);
  // After the opening the alarm keeps what set() stored, since an update has no command to take it
  // from.
  if (!changes.values.none() && m_context.view.m_opening) alarm.set_value(oo::off);
}

// "EMP" is one number: 0 no protection, n the frames after which the gain is cut.
void em_protection_group::update_protection(const group_changes& changes) {
  const cmd_long& emp = m_context.camera.m_cmdEMP;
  zyra_property& mode = *m_context.property(prop_index::em_gain_protect_mode);
  zyra_property& frames = *m_context.property(prop_index::em_gain_protect_after_frames);
  const bool opening = m_context.view.m_opening;
  if (emp.is_readable()) {
    if (!changes.attributes.none()) {
      update_property_attribute(mode, emp);
      mode.clear_valuelist();
      mode.add_modevalue(oo::off);
      mode.add_modevalue(oo::on);
      update_property_attribute(frames, emp);
      if (const std::optional<cmd_long::range> range = emp.get_range()) {
        // The range starts at 1 and not at the command's own minimum, because an EMP of 0 means
        // off and belongs to the mode property.
        frames.set_longrange(k_leastFrames, range->max, range->step);
      }
      // A command default of 0 is no frame count, so the frames then default to 1; a default of 5
      // stays 5.
      frames.set_default(emp.get_default() == 0 ? k_leastFrames : emp.get_default());
    }
    if (changes.values.none()) return;
    const int32_t after = emp.get_adjustedvalue();
    if (after == 0) {
      // A 0 tells nothing about the frames, so outside the opening the frames property keeps its
      // last count for when the mode is switched on again.
      mode.set_value(oo::off);
      if (opening) frames.set_value(frames.get_default());
    } else if (opening) {
      mode.set_value(oo::on);
      frames.set_value(after);
    }
    return;
  }
  if (!is_emulated()) return;
  if (!changes.attributes.none()) {
    offer_off_on(mode);
    frames.set_attribute(k_readWrite);
    frames.set_longrange(k_leastFrames, k_emulatedFramesMax, 1);
    frames.set_default(k_leastFrames);
  }
  if (!changes.values.none() && opening) {
    // When both parts run, the attribute part above has already set the default that the frames
    // take here, which is 1.
    mode.set_value(oo::off);
    frames.set_value(frames.get_default());
  }
}

result em_protection_group::set(zyra_property& property, int32_t /*option*/, double value) {
  // The check comes before the emulation branch, so an emulated property refuses a request by the
  // same rules as one with a command behind it.
  ZYRA_TRY(check_set_request(property, value));
  if (is_emulated()) {
    property.set_value(value);
    return ZYRA_OK;
  }
  vexa_camstate& c = m_context.camera;
  switch (property.get_id()) {
    case prop_id::em_gain_warning_level:
      return set_long_command_from_property(m_context.sends, property, 0, c.m_cmdEML, value);
    case prop_id::em_gain_warning_alarm:
      return set_char_command_from_property(m_context.sends, property, c.m_cmdEMA, value, k_emaTable);
    case prop_id::em_gain_protect_mode:
    case prop_id::em_gain_protect_after_frames:
      return set_protection(property, value);
    default:
      return ZYRAERR_NOTSUPPORT;
  }
}

result em_protection_group::set_protection(zyra_property& property, double value) {
  // The new value goes into its property first, because EMP is then built from both: mode on with
  // 5 frames sends 5, mode off sends 0 whatever the frames say. Writing the frames while the mode
  // is off therefore sends 0 and keeps the count for later. A refused send puts the old value
  // back.
  const double old = property.get_value();
  property.set_value(value);
  const bool off = current_int(m_context.properties, prop_index::em_gain_protect_mode) == oo::off;
  const int32_t after = off ? 0 : current_int(m_context.properties, prop_index::em_gain_protect_after_frames);
  const result sent = m_context.commands.set_command_value(m_context.camera.m_cmdEMP, after);
  if (sent.failed()) {
    property.set_value(old);
    return sent;
  }
  return ZYRA_OK;
}

result em_protection_group::read(zyra_property& property, int32_t /*option*/) {
  // The warning state is the one property that is asked of the camera again. Without a readable
  // EMW it is reported as normal, with success.
  if (property.get_id() != prop_id::em_gain_warning_status) return ZYRAERR_NOTSUPPORT;
  cmd_char& emw = m_context.camera.m_cmdEMW;
  if (!emw.is_readable()) {
    property.set_value(ws::normal);
    return ZYRA_OK;
  }
  ZYRA_TRY(m_context.commands.query_command(emw));
  emw.store_in_property(property, k_emwTable).ignore();  // an unknown letter leaves the state
  return ZYRA_OK;
}

}  // namespace zyra
