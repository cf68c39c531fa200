#include "vexa/features/temperature.h"

#include <algorithm>
#include <initializer_list>

#include "vexa/commands/letter_tests.h"
#include "vexa/features/shared_commands.h"

namespace zyra {
namespace {

namespace co = propvalue::sensor_cooler;
namespace cs = propvalue::sensor_cooler_status;
namespace ts = propvalue::sensor_temperature_status;
namespace oo = propvalue::off_on;

constexpr cmdcharvalue k_coolerTable[] = {{'F', co::off}, {'O', co::on}, {'M', co::max}};
constexpr cmdcharvalue k_switchTable[] = {{'F', oo::off}, {'O', oo::on}};

// Each status letter the camera offers, and the value that it offers and shows for it; a reported
// letter without a row shows NONE.
constexpr cmdcharvalue k_coolerStatusLetters[] = {{'F', cs::off},     {'P', cs::busy},   {'R', cs::ready},
                                                  {'W', cs::warning}, {'A', cs::always}, {'E', cs::error1}};

// The target that a full-power cooler shows on the kinds whose "TST" only holds the target.
constexpr double k_fullPowerTarget = -100;

using ck = cooler_kind;
bool is_kind(cooler_kind kind, std::initializer_list<cooler_kind> kinds) {
  return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

bool has_cooler_switch(cooler_kind kind) {
  return is_kind(kind, {ck::csw_cooler, ck::csw_cooler_b, ck::csw_switch, ck::csw_and_fan, ck::csw_target_default,
                        ck::csw_cooler_c, ck::csw_and_fan_b});
}
bool has_fan(cooler_kind kind) { return is_kind(kind, {ck::fan_only, ck::csw_and_fan, ck::csw_and_fan_b}); }
std::span<const cmdcharvalue> cooler_table(cooler_kind kind) {
  if (kind == cooler_kind::csw_switch) return k_switchTable;
  return k_coolerTable;
}

double shown_status(const cmd_char& css) {
  for (const cmdcharvalue& row : k_coolerStatusLetters) {
    if (css.get_value() == row.letter) return row.value;
  }
  return cs::none;
}

double sensor_status(const cmd_char& wpt) { return letter_is(wpt, 'W') ? ts::warning : ts::normal; }

bool update_attributes(const group_changes& changes) { return !changes.attributes.none(); }
bool update_values(const group_changes& changes) { return !changes.values.none(); }

}  // namespace

cmd_real* temperature_group::temperature_command() const {
  vexa_camstate& c = m_context.camera;
  if (c.m_cmdTMP.is_readable()) return &c.m_cmdTMP;
  if (c.m_cmdTMH.is_readable()) return &c.m_cmdTMH;
  return nullptr;
}

result temperature_group::update(const group_changes& changes) {
  update_temperature(changes);
  update_target(changes);
  update_cooler_status(changes);
  update_sensor_status(changes);
  update_cooler(changes);
  return ZYRA_OK;
}

void temperature_group::update_temperature(const group_changes& changes) {
  cmd_real* cmd = temperature_command();
  if (cmd == nullptr) return;
  zyra_property& temperature = *m_context.property(prop_index::sensor_temperature);
  if (update_attributes(changes)) {
    update_property_attribute(temperature, *cmd);
    update_property_from_real(temperature, *cmd);
  }
  if (update_values(changes)) temperature.set_value(cmd->get_value());
}

void temperature_group::update_target(const group_changes& changes) {
  const cmd_long& tst = m_context.camera.m_cmdTST;
  if (!tst.is_readable()) return;
  zyra_property& target = *m_context.property(prop_index::sensor_temperature_target);
  if (update_attributes(changes)) {
    update_property_attribute(target, tst);
    update_property_from_long(target, tst);
    if (target.is_writable()) target.add_attribute(prop_attr::round_up);
  }
  if (update_values(changes)) target.set_value(tst.get_adjustedvalue());
}

void temperature_group::update_cooler_status(const group_changes& changes) {
  const cmd_char& css = m_context.camera.m_cmdCSS;
  if (!css.is_readable()) return;
  zyra_property& status = *m_context.property(prop_index::sensor_cooler_status);
  if (update_attributes(changes)) {
    update_property_attribute(status, css);
    status.clear_valuelist();
    for (const cmdcharvalue& row : k_coolerStatusLetters) {
      if (css.is_allowed(row.letter)) status.add_modevalue(static_cast<int32_t>(row.value));
    }
  }
  if (update_values(changes)) status.set_value(shown_status(css));
}

void temperature_group::update_sensor_status(const group_changes& changes) {
  const cmd_char& wpt = m_context.camera.m_cmdWPT;
  if (!wpt.is_supported()) return;
  zyra_property& status = *m_context.property(prop_index::sensor_temperature_status);
  if (update_attributes(changes)) {
    status.set_attribute(prop_attr::readable | prop_attr::is_volatile);
    status.clear_valuelist();
    if (wpt.is_allowed('N')) status.add_modevalue(ts::normal);
    if (wpt.is_allowed('W')) status.add_modevalue(ts::warning);
  }
  if (update_values(changes)) status.set_value(sensor_status(wpt));
}

void temperature_group::update_cooler(const group_changes& changes) {
  const vexa_camstate& c = m_context.camera;
  const cooler_kind kind = c.m_coolerKind;
  zyra_property& cooler = *m_context.property(prop_index::sensor_cooler);
  zyra_property& fan = *m_context.property(prop_index::sensor_cooler_fan);
  if (update_attributes(changes)) {
    if (has_cooler_switch(kind)) {
      update_property_attribute(cooler, c.m_cmdCSW);
      update_property_from_char(cooler, c.m_cmdCSW, cooler_table(kind));
    }
    if (has_fan(kind)) {
      update_property_attribute(fan, c.m_cmdFAN);
      update_property_from_char(fan, c.m_cmdFAN, k_switchTable);
    }
  }
  if (!update_values(changes)) return;
  // A letter without a row leaves the property as it was.
  if (has_cooler_switch(kind)) c.m_cmdCSW.store_in_property(cooler, cooler_table(kind)).ignore();
  if (has_fan(kind)) c.m_cmdFAN.store_in_property(fan, k_switchTable).ignore();
  if (const std::optional<double> target = shown_target()) {
    m_context.property(prop_index::sensor_temperature_target)->set_value(*target);
  }
}

std::optional<double> temperature_group::shown_target() const {
  const vexa_camstate& c = m_context.camera;
  const cmd_long& tst = c.m_cmdTST;
  const bool full_power = letter_is(c.m_cmdCSW, 'M');
  if (is_kind(c.m_coolerKind, {ck::csw_cooler, ck::csw_cooler_b, ck::csw_cooler_c})) {
    if (!c.m_cmdCSW.is_allowed('M') || !tst.is_readable()) return std::nullopt;
    if (full_power) {
      if (const std::optional<cmd_long::range> range = tst.get_range()) return range->min;
    }
    return tst.get_adjustedvalue();
  }
  // These cameras take the target as a setting of their own; "TST" holds what the cooler aims at
  // in normal running, and a full-power cooler aims as low as it can.
  if (is_kind(c.m_coolerKind, {ck::csw_and_fan, ck::csw_target_default, ck::csw_and_fan_b}))
    return full_power ? k_fullPowerTarget : tst.get_default();
  return std::nullopt;
}

result temperature_group::set(zyra_property& property, int32_t /*option*/, double value) {
  ZYRA_TRY(check_set_request(property, value));
  vexa_camstate& c = m_context.camera;
  switch (property.get_id()) {
    case prop_id::sensor_temperature_target:
      return set_long_command_from_property(m_context.sends, property, 0, c.m_cmdTST, value);
    case prop_id::sensor_cooler:
      if (!has_cooler_switch(c.m_coolerKind)) return ZYRAERR_UNREACH;
      return set_char_command_from_property(m_context.sends, property, c.m_cmdCSW, value, cooler_table(c.m_coolerKind));
    case prop_id::sensor_cooler_fan:
      if (!has_fan(c.m_coolerKind)) return ZYRAERR_UNREACH;
      return set_char_command_from_property(m_context.sends, property, c.m_cmdFAN, value, k_switchTable);
    default:
      return ZYRAERR_UNREACH;
  }
}

result temperature_group::read(zyra_property& property, int32_t /*option*/) {
  vexa_camstate& c = m_context.camera;
  switch (property.get_id()) {
    case prop_id::sensor_cooler_status:
      ZYRA_TRY(m_context.commands.query_command(c.m_cmdCSS));
      property.set_value(shown_status(c.m_cmdCSS));
      return ZYRA_OK;
    case prop_id::sensor_temperature: {
      cmd_real* cmd = temperature_command();
      if (cmd == nullptr) return ZYRAERR_UNREACH;
      ZYRA_TRY(m_context.commands.query_command(*cmd));
      property.set_value(cmd->get_value());
      return ZYRA_OK;
    }
    case prop_id::sensor_temperature_status:
      if (!c.m_cmdWPT.is_supported()) return ZYRAERR_UNREACH;
      ZYRA_TRY(m_context.commands.query_command(c.m_cmdWPT));
      property.set_value(sensor_status(c.m_cmdWPT));
      return ZYRA_OK;
    default:
      return ZYRAERR_NOTSUPPORT;
  }
}

}  // namespace zyra
