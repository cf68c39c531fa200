/*
 * Keeps the gain properties of up to two stages, their modes, the direct EM gain mode and photon
 * imaging in step with the camera commands that the sensitivity kinds select. update() refreshes
 * the direct mode first, then mode and gain of each stage, then photon imaging. A gain is shown as
 * the number of its command or, in direct mode, as the real gain that a table gives for the "EMG"
 * code, and set_table_gain() converts such a gain back to a code. read() queries the camera again
 * for the gains and modes that have a command.
 */
#include "vexa/features/sensitivity.h"

#include <vector>

#include "base/whole_number.h"
#include "vexa/commands/letter_tests.h"
#include "vexa/features/gain_tables.h"
#include "vexa/features/shared_commands.h"
#include "viewcore/device_values.h"

namespace zyra {
namespace {

namespace oo = propvalue::off_on;

// 'O' means on for "HVC", whereas the same letter in "EMC" means that the gain is disabled, as
// emg_effective() shows.
constexpr cmdcharvalue k_hvcTable[] = {{'F', oo::off}, {'O', oo::on}};
// Requested gains in direct mode are stepped by this much before they are rounded onto the table.
constexpr double k_directGainStep = 0.1;
constexpr flags<prop_attr> k_directGainMarks = prop_attr::round_up | prop_attr::irregular;

// The EM register is in use unless the amplifier is the normal one or the gain is disabled.
bool emg_effective(const vexa_camstate& camera) {
  // A command that cannot be read does not count against the gain, so a camera with neither "EMC"
  // nor "ASL" readable reports it as effective.
  if (camera.m_cmdEMC.is_readable() && letter_is(camera.m_cmdEMC, 'O')) return false;
  return !(camera.m_cmdASL.is_readable() && letter_is(camera.m_cmdASL, 'N'));
}

}  // namespace

sensitivity_group::sensitivity_group(const group_context& context) : m_context(context) {}

std::span<const double> sensitivity_group::table() const { return em_gain_table(m_context.facts.direct_em_gain()); }

bool sensitivity_group::is_direct_mode() const {
  return readable_equals(m_context.properties, prop_index::direct_em_gain_mode, oo::on);
}

// The table kind has no entry and yields null like `none`, so callers must deal with it before
// they come here or must check the result. For hvc_or_iig this is the gain command; its mode goes
// through "HVC".
cmd_long* sensitivity_group::command_of(sensitivity_kind kind) const {
  vexa_camstate& c = m_context.camera;
  switch (kind) {
    case sensitivity_kind::hvc_or_iig:
      return &c.m_cmdIIG;
    case sensitivity_kind::fixed_on_or_hvn:
      return &c.m_cmdHVN;
    case sensitivity_kind::emg:
      return &c.m_cmdEMG;
    default:
      return nullptr;
  }
}

result sensitivity_group::update(const group_changes& changes) {
  const vexa_camstate& c = m_context.camera;
  // First, because apply_sensitivity_table() reads this property to decide between codes and real
  // gains.
  update_direct_mode(changes);
  if (c.m_sensitivityKind != sensitivity_kind::none) {
    update_mode(*m_context.property(prop_index::sensitivity_mode), c.m_sensitivityModeKind, false, changes);
    zyra_property& gain = *m_context.property(prop_index::sensitivity);
    if (c.m_sensitivityKind == sensitivity_kind::emg_table || has_table()) {
      apply_sensitivity_table(!changes.attributes.none(), !changes.values.none());
    } else if (cmd_long* cmd = command_of(c.m_sensitivityKind)) {
      update_gain_from_command(gain, *cmd, c.m_sensitivityKind == sensitivity_kind::emg, changes);
    } else if (!changes.values.none()) {
      // A first stage with a kind but no command behind it shows a gain of 0.
      gain.set_value(0);
    }
  }
  if (c.m_sensitivity2Kind != sensitivity_kind::none) {
    update_mode(*m_context.property(prop_index::sensitivity2_mode), c.m_sensitivity2ModeKind, true, changes);
    if (cmd_long* cmd = command_of(c.m_sensitivity2Kind)) {
      update_gain_from_command(*m_context.property(prop_index::sensitivity2), *cmd, false, changes);
    }
  }
  update_photon_imaging(changes);
  return ZYRA_OK;
}

// In a line-interval mode `off` is the one value offered and the property becomes read-only;
// otherwise both values are listed and it can be written.
void sensitivity_group::update_direct_mode(const group_changes& changes) {
  if (!has_table()) return;
  zyra_property& mode = *m_context.property(prop_index::direct_em_gain_mode);
  if (!changes.attributes.none()) {
    std::vector<int32_t> values{oo::off};
    // The line-interval modes time the exposure by lines; the gain stays a code there.
    if (!m_context.camera.uses_lineinterval()) values.push_back(oo::on);
    mode.set_attribute(values.size() > 1 ? prop_attr::readable | prop_attr::writable : prop_attr::readable);
    mode.set_valuelist(values);
  }
  // Written just at opening, so that later updates keep the choice made through set().
  if (!changes.values.none() && m_context.view.m_opening) mode.set_value(oo::off);
}

// A mode takes one of three shapes: a switch on "HVC", a single interlock value for a second stage
// without a mode of its own, or a single `on` for a first stage of the fixed kind. Any other
// combination leaves the property untouched.
void sensitivity_group::update_mode(zyra_property& mode, sensitivity_kind kind, bool second,
                                    const group_changes& changes) {
  const vexa_camstate& c = m_context.camera;
  if (kind == sensitivity_kind::hvc_or_iig) {
    if (!changes.attributes.none()) {
      update_property_attribute(mode, c.m_cmdHVC);
      update_property_from_char(mode, c.m_cmdHVC, k_hvcTable);
    }
    if (!changes.values.none()) c.m_cmdHVC.store_in_property(mode, k_hvcTable).ignore();  // an unknown letter keeps it
    return;
  }
  if (second && kind == sensitivity_kind::none) {
    // A two-stage camera whose second stage follows the first.
    if (changes.attributes.none()) return;
    mode.set_attribute(prop_attr::readable | prop_attr::writable);
    mode.clear_valuelist();
    mode.add_modevalue(propvalue::sensitivity2_mode::interlock);
    // Set together with the attributes, since this value does not come from a command and has
    // nothing to follow later.
    mode.set_value(propvalue::sensitivity2_mode::interlock);
    return;
  }
  if (second || kind != sensitivity_kind::fixed_on_or_hvn) return;
  if (!changes.attributes.none()) {
    mode.set_attribute(prop_attr::readable);
    mode.clear_valuelist();
    mode.add_modevalue(oo::on);
    // Where "ASL" cannot be read, the effective mark is left as it stands.
    if (c.m_cmdASL.is_readable()) mode.set_effective(letter_is(c.m_cmdASL, 'G'));
  }
  if (!changes.values.none()) mode.set_value(oo::on);
}

void sensitivity_group::update_gain_from_command(zyra_property& gain, cmd_long& cmd, bool is_emg,
                                                 const group_changes& changes) {
  if (!changes.attributes.none()) {
    update_property_attribute(gain, cmd);
    update_property_from_long(gain, cmd);
    // The effective mark is changed here for an EM gain alone: 'N' in "ASL" or 'O' in "EMC" takes
    // it away. The second stage is passed in with `false` and keeps its mark.
    if (is_emg) {
      const vexa_camstate& c = m_context.camera;
      const bool off = (c.m_cmdASL.is_supported() && letter_is(c.m_cmdASL, 'N')) ||
                       (c.m_cmdEMC.is_supported() && letter_is(c.m_cmdEMC, 'O'));
      gain.set_effective(!off);
    }
  }
  if (!changes.values.none()) gain.set_value(cmd.get_adjustedvalue());
}

// The halves can be asked for separately by update(); set() asks for both after a change of the
// direct mode, because range, default and value all change their unit together.
void sensitivity_group::apply_sensitivity_table(bool attributes, bool values) {
  zyra_property& gain = *m_context.property(prop_index::sensitivity);
  cmd_long& emg = m_context.camera.m_cmdEMG;
  const bool direct = is_direct_mode() && has_table();
  if (attributes) {
    update_property_attribute(gain, emg);
    std::vector<double>& allowed = m_context.view.m_sensitivityTable;
    // Emptied in both modes, so the list of allowed gains has entries in direct mode alone.
    allowed.clear();
    if (direct) {
      gain.add_attribute(k_directGainMarks);
      if (const std::optional<cmd_long::range> range = emg.get_range()) {
        gain.set_range(gain_of_code(table(), range->min), gain_of_code(table(), range->max), k_directGainStep);
        // Only codes that have a table entry are listed. With a range of -1 to 2 and a longer
        // table, the list holds the gains of codes 0, 1 and 2.
        for (int32_t code = range->min; code <= range->max && code < k_gain_table_entries; ++code) {
          if (code >= 0) allowed.push_back(gain_of_code(table(), code));
        }
      }
      gain.set_default(gain_of_code(table(), emg.get_default()));
    } else {
      // Undoes what direct mode added, as the property counts in plain codes again.
      gain.remove_attribute(k_directGainMarks);
      update_property_from_long(gain, emg);
      gain.set_default(emg.get_default());
    }
    gain.set_effective(emg_effective(m_context.camera));
  }
  if (values) {
    const int32_t code = emg.get_adjustedvalue();
    // The code held is the same in both modes; direct mode merely shows it as the gain found in
    // the table.
    gain.set_value(direct ? gain_of_code(table(), code) : code);
  }
}

// Does nothing unless "LLS" can be read. The level counts as effective just while the CCD mode
// property says EM.
void sensitivity_group::update_photon_imaging(const group_changes& changes) {
  const cmd_long& lls = m_context.camera.m_cmdLLS;
  if (!lls.is_readable()) return;
  zyra_property& level = *m_context.property(prop_index::photon_imaging_mode);
  if (!changes.attributes.none()) {
    update_property_attribute(level, lls);
    update_property_from_long(level, lls);
    level.set_effective(readable_equals(m_context.properties, prop_index::ccd_mode, propvalue::ccd_mode::em_ccd));
  }
  if (!changes.values.none()) level.set_value(lls.get_adjustedvalue());
}

result sensitivity_group::set(zyra_property& property, int32_t /*option*/, double value) {
  ZYRA_TRY(check_set_request(property, value));
  vexa_camstate& c = m_context.camera;
  switch (property.get_id()) {
    case prop_id::photon_imaging_mode:
      return set_long_command_from_property(m_context.sends, property, 0, c.m_cmdLLS, value);
    case prop_id::direct_em_gain_mode:
      // Stored before the table is applied, since that step reads the property back. No command is
      // sent: the "EMG" code stays and is shown in the other unit.
      property.set_value(value);
      apply_sensitivity_table(true, true);
      return ZYRA_OK;
    case prop_id::sensitivity:
      return set_gain(property, c.m_sensitivityKind, value);
    case prop_id::sensitivity2:
      return set_gain(property, c.m_sensitivity2Kind, value);
    case prop_id::sensitivity_mode:
    case prop_id::sensitivity2_mode: {
      const sensitivity_kind mode =
          property.get_id() == prop_id::sensitivity_mode ? c.m_sensitivityModeKind : c.m_sensitivity2ModeKind;
      // The fixed and interlock modes have a single value and no command to send it with.
      if (mode != sensitivity_kind::hvc_or_iig) return ZYRAERR_UNREACH;
      return set_char_command_from_property(m_context.sends, property, c.m_cmdHVC, value, k_hvcTable);
    }
    default:
      return ZYRAERR_UNREACH;
  }
}

result sensitivity_group::set_gain(zyra_property& gain, sensitivity_kind kind, double value) {
  // Decided before the command is looked up, because command_of() gives null for the table kind.
  const bool table_kind = kind == sensitivity_kind::emg_table || (kind == sensitivity_kind::emg && has_table());
  if (table_kind) return set_table_gain(gain, value);
  cmd_long* cmd = command_of(kind);
  if (cmd == nullptr) return ZYRAERR_UNREACH;
  ZYRA_TRY(m_context.commands.set_command_value(*cmd, truncated_int(value)));
  gain.set_value(value);
  return ZYRA_OK;
}

result sensitivity_group::set_table_gain(zyra_property& gain, double value) {
  vexa_camstate& c = m_context.camera;
  int32_t code = truncated_int(value);
  double shown = value;
  // In direct mode the request is turned into a table index, and the property then shows the gain
  // of that index, which may differ from the gain asked for. In code mode the request, cut to a
  // whole number, is the code.
  if (is_direct_mode() && has_table()) {
    code = table_index_for(table(), value);
    shown = gain_of_code(table(), code);
  }
  // If "ASL" cannot be read, the code is sent at once, as it is with 'G'.
  if (c.m_cmdASL.is_readable() && !letter_is(c.m_cmdASL, 'G')) {
    // The EM register is not in use: the code waits for the next capture.
    m_context.commands.store_command_value(c.m_cmdEMG, code);
    gain.set_value(shown);
    return ZYRA_OK;
  }
  // The property changes after the command succeeds, so a failure leaves the former gain in place.
  ZYRA_TRY(m_context.commands.set_command_value(c.m_cmdEMG, code));
  gain.set_value(shown);
  return ZYRA_OK;
}

result sensitivity_group::read(zyra_property& property, int32_t /*option*/) {
  const vexa_camstate& c = m_context.camera;
  switch (property.get_id()) {
    case prop_id::photon_imaging_mode:
      return ZYRAERR_UNREACH;
    case prop_id::sensitivity:
    case prop_id::sensitivity2: {
      const sensitivity_kind kind =
          property.get_id() == prop_id::sensitivity ? c.m_sensitivityKind : c.m_sensitivity2Kind;
      // Must come before the command check, which would otherwise answer NOTSUPPORT for the table
      // kind.
      if (kind == sensitivity_kind::emg_table) return ZYRAERR_UNREACH;
      if (command_of(kind) == nullptr) return ZYRAERR_NOTSUPPORT;
      return read_gain(property, kind);
    }
    case prop_id::sensitivity_mode:
    case prop_id::sensitivity2_mode: {
      const sensitivity_kind mode =
          property.get_id() == prop_id::sensitivity_mode ? c.m_sensitivityModeKind : c.m_sensitivity2ModeKind;
      if (mode != sensitivity_kind::hvc_or_iig) return ZYRAERR_NOTSUPPORT;
      ZYRA_TRY(m_context.commands.query_command(m_context.camera.m_cmdHVC));
      // Here a letter missing from the table is reported to the caller through the result, while
      // update_mode() ignores it.
      return c.m_cmdHVC.store_in_property(property, k_hvcTable);
    }
    default:
      return ZYRAERR_NOTSUPPORT;
  }
}

result sensitivity_group::read_gain(zyra_property& gain, sensitivity_kind kind) {
  // The pointer is used without a test, so `kind` must be one that has a command; read() makes
  // sure of this first. A failed query leaves the property as it was.
  cmd_long& cmd = *command_of(kind);
  ZYRA_TRY(m_context.commands.query_command(cmd));
  gain.set_value(cmd.get_adjustedvalue());
  return ZYRA_OK;
}

}  // namespace zyra
