// The temperature group of the command-set line sensor: the sensor temperature (or its average)
// with its extremes, the humidity, the temperature status and the protection switch. The values
// are volatile: a refresh shows what the status reads last brought, a re-read asks the camera.
#include "linesensor/gen2cmd/cmd_view.h"
#include "linesensor/gen2cmd/property_steps.h"
#include "viewcore/device_values.h"
#include "viewcore/toolkit/setter_guard.h"

namespace zyra {

namespace {

namespace pi = prop_index;
using cmd2_props::show;
namespace status = propvalue::sensor_temperature_status;

const flags<prop_attr> k_volatile_word = prop_attr::readable | prop_attr::is_volatile;
constexpr double k_coldest = -128;
constexpr double k_hottest = 127;
constexpr double k_driest = 10;
constexpr double k_dampest = 80;
constexpr int32_t k_protection_on = 1;  // `RW` and `WO`
// A re-read the camera refused.
constexpr int32_t k_refused_reread = static_cast<int32_t>(0x8000082Cu);

void offer_range(zyra_property* property, double min, double max) {
  if (property == nullptr) return;
  property->set_attribute(k_volatile_word);
  property->set_range(min, max, 1);
}

}  // namespace

bool viewxline2cmd::protection_on() const {
  const xcmd2set& s = m_commands;
  if (s.m_cmdRW.is_present()) return s.m_cmdRW.reply_int() == k_protection_on;
  return s.m_cmdWO.is_present() && s.m_cmdWO.current() == k_protection_on;
}

// SENSOR TEMPERATURE AVE on the models whose inquiry reports the average.
uint32_t viewxline2cmd::temperature_index() const {
  return m_commands.m_modelFlags.has(line_model_flag::averaged_temperature) ? pi::sensor_temperature_ave
                                                                            : pi::sensor_temperature;
}

void viewxline2cmd::show_temperatures() {
  const xcmd2set& s = m_commands;
  if (s.m_cmdMT.is_readable()) {
    const std::string& reply = s.m_cmdMT.reply();
    show(prop(temperature_index()), first_real(reply_field(reply, 0)));
    show(prop(pi::sensor_temperature_max), first_real(reply_field(reply, 1)));
    show(prop(pi::sensor_temperature_min), first_real(reply_field(reply, 2)));
  } else if (s.m_cmdMT2.is_readable()) {
    show(prop(pi::sensor_temperature), first_real(s.m_cmdMT2.reply()));
  }
}

result viewxline2cmd::update_temperature_group(const group_changes& changes) {
  if (changes.values.none() && changes.attributes.none()) return ZYRA_OK;
  const xcmd2set& s = m_commands;
  zyra_property* state = prop(pi::sensor_temperature_status);
  zyra_property* protect = prop(pi::sensor_temperature_protect);
  if (m_opening && !changes.attributes.none()) {
    if (s.m_cmdWF.is_readable() && state != nullptr) {
      state->set_attribute(k_volatile_word);
      state->change_attribute2(prop_attr2::driver_mark, {});
      std::vector<int32_t> states{status::normal, status::warning};
      if (protection_on()) states.push_back(status::protection);
      state->set_valuelist(states);
    }
    if (s.m_cmdMT.is_readable()) {
      for (uint32_t index : {temperature_index(), pi::sensor_temperature_max, pi::sensor_temperature_min})
        offer_range(prop(index), k_coldest, k_hottest);
    } else if (s.m_cmdMT2.is_readable()) {
      offer_range(prop(pi::sensor_temperature), k_coldest, k_hottest);
    }
    if (protect != nullptr) {
      if (s.m_cmdRW.is_present()) {
        protect->set_attribute(prop_attr::readable);
        const int32_t shown[] = {protection_on() ? propvalue::off_on::on : propvalue::off_on::off};
        protect->set_valuelist(shown);
      } else if (s.m_cmdWO.is_present()) {
        protect->set_attribute(prop_attr::readable | prop_attr::writable);
        const int32_t choices[] = {propvalue::off_on::off, propvalue::off_on::on};
        protect->set_valuelist(choices);
        protect->set_default(propvalue::off_on::on);
      }
    }
    if (s.m_cmdAH.is_readable()) offer_range(prop(pi::sensor_humidity), k_driest, k_dampest);
  }
  if (changes.values.none()) return ZYRA_OK;
  if (s.m_cmdWF.is_readable()) show(state, s.m_cmdWF.reply_int());
  show_temperatures();
  if (s.m_cmdRW.is_present()) {
    if (m_opening) show(protect, protection_on() ? propvalue::off_on::on : propvalue::off_on::off);
  } else if (s.m_cmdWO.is_present()) {
    show(protect, protection_on() ? propvalue::off_on::on : propvalue::off_on::off);
  }
  if (s.m_cmdAH.is_readable()) show(prop(pi::sensor_humidity), first_real(s.m_cmdAH.reply()));
  return ZYRA_OK;
}

result viewxline2cmd::read_temperature_property(zyra_property* property, uint32_t) {
  if (property == nullptr) return ZYRAERR_NOTSUPPORT;
  xcmd2set& s = m_commands;
  const uint32_t id = property->get_id() & prop_id_bits::catalogue;
  result slot = ZYRA_OK;
  auto ask = [&](cmd2_xnoparam& cmd) -> result {
    if (!m_transport.query_command(slot, cmd)) return slot;
    return is_refusal(cmd.reply()) ? result(k_refused_reread) : result(ZYRA_OK);
  };
  switch (id) {
    case prop_id::sensor_temperature_status:
      ZYRA_TRY(ask(s.m_cmdWF));
      property->set_value(s.m_cmdWF.reply_int());
      return ZYRA_OK;
    case prop_id::sensor_temperature:
    case prop_id::sensor_temperature_ave:
    case prop_id::sensor_temperature_min:
    case prop_id::sensor_temperature_max:
      ZYRA_TRY(ask(s.m_cmdMT2.is_readable() ? s.m_cmdMT2 : s.m_cmdMT));
      show_temperatures();
      return ZYRA_OK;
    case prop_id::sensor_humidity:
      ZYRA_TRY(ask(s.m_cmdAH));
      property->set_value(first_real(s.m_cmdAH.reply()));
      return ZYRA_OK;
    default:
      return ZYRAERR_NOTSUPPORT;
  }
}

result viewxline2cmd::set_temperature_property(zyra_property& property, uint32_t, double value) {
  ZYRA_TRY(check_writable(property));
  ZYRA_TRY(check_valid(property, value));
  value_rollback undo(property);
  property.set_value(value);
  if ((property.get_id() & prop_id_bits::catalogue) == prop_id::sensor_temperature_protect)
    ZYRA_TRY(m_transport.set_command_value(m_commands.m_cmdWO, truncated_int(value) == propvalue::off_on::on ? 1 : 0));
  undo.dismiss();
  raise(prop_group::temperature);
  return ZYRA_OK;
}

}  // namespace zyra
