// The line-delay group of the command-set line sensor: the delay between the lines of an
// accumulating multi-line readout under an edge trigger (`DF` on or off, `LD` in counts with its
// sign as the X-ray focus), kept consistent with the edge-trigger rate (`TE`): with the delay on,
// one edge period covers the delays of every stage but the first, plus the exposure.
#include <cmath>

#include "linesensor/gen2cmd/cmd_view.h"
#include "linesensor/gen2cmd/property_steps.h"
#include "viewcore/device_values.h"
#include "viewcore/toolkit/setter_guard.h"

namespace zyra {

namespace {

namespace pi = prop_index;
using cmd2_props::set_word;

const flags<prop_attr> k_rounded_rw = prop_attr::readable | prop_attr::writable | prop_attr::round_up;
const flags<prop_attr> k_rounded_ro = prop_attr::readable | prop_attr::round_up;
constexpr int32_t k_gm_area = 8;
constexpr int32_t k_tr_syncreadout = 1;
constexpr int32_t k_delay_on = 1;
constexpr int32_t k_control_on = propvalue::off_on::on;
constexpr int32_t k_control_off = propvalue::off_on::off;
constexpr int32_t k_focus_near = 1;
constexpr int32_t k_focus_distant = 2;
// A time is rounded up to whole counts with a tolerance of 2^-23 counts.
constexpr double k_count_tolerance = 1.0 / (1 << 23);
constexpr uint32_t k_delay_change_bits = 0x20010004;

}  // namespace

int64_t viewxline2cmd::time_to_counts(double seconds) const {
  const double u = m_commands.m_cmdLD.m_countTime;
  if (!(u > 0) || !std::isfinite(seconds / u)) return 0;
  const double counts = seconds / u;
  const double whole = std::trunc(counts);
  return static_cast<int64_t>(whole) + (counts - whole > k_count_tolerance ? 1 : 0);
}

result viewxline2cmd::update_linedelay_group(const group_changes& changes) {
  if (changes.values.none() && changes.attributes.none()) return ZYRA_OK;
  xcmd2set& s = m_commands;
  const cmd2_xLD& delay = s.m_cmdLD;
  const double u = delay.m_countTime;
  zyra_property* control = prop(pi::multi_line_sensor_linedelay_control);
  zyra_property* focus = prop(pi::multi_line_sensor_linedelay_xrayfocus);
  zyra_property* time = prop(pi::multi_line_sensor_linedelay_time);
  if (!changes.attributes.none() && s.m_cmdDF.is_present()) {
    std::vector<int32_t> controls{k_control_off};
    // The delay needs an edge trigger and more than one stage outside the area readout.
    if (s.m_cmdGM.current() != k_gm_area && s.m_cmdTR.is_present() && s.m_cmdTR.current() != k_tr_syncreadout &&
        s.m_cmdTI.current(1) != 1)
      controls.push_back(k_control_on);
    if (control != nullptr) {
      set_word(control,
               controls.size() > 1 ? prop_attr::readable | prop_attr::writable : flags<prop_attr>(prop_attr::readable));
      control->set_valuelist(controls);
      control->set_default(controls.size() > 1 && s.m_cmdDF.pending() == k_delay_on ? k_control_on : k_control_off);
    }
    if (focus != nullptr) {
      set_word(focus, prop_attr::readable | prop_attr::writable);
      const int32_t focuses[] = {k_focus_near, k_focus_distant};
      focus->set_valuelist(focuses);
      focus->set_default(delay.m_pendingNegative == 1 ? k_focus_distant : k_focus_near);
    }
    if (time != nullptr) {
      const std::optional<delay_limits> limits = delay.is_present() ? s.get_linedelay_limits() : std::nullopt;
      const double min = limits ? limits->min * u : 0;
      const double max = limits ? limits->max * u : 0;
      set_word(time, min < max ? k_rounded_rw : k_rounded_ro);
      time->set_range(min, max, limits ? limits->step * u : 0);
      time->set_default(limits ? limits->value * u : 0);
    }
    const bool on = s.m_cmdDF.current() == k_delay_on;
    for (zyra_property* each : {focus, time})
      if (each != nullptr) each->set_effective(on);
  }
  if (changes.values.none()) return ZYRA_OK;
  auto show_delay = [&] {
    if (focus != nullptr) focus->set_value(delay.m_negative == 1 ? k_focus_distant : k_focus_near);
    time->set_value(delay.value().current * u);
  };
  const bool time_shown = time != nullptr && time->is_readable();
  if (m_opening && time_shown) show_delay();
  if (control != nullptr && control->is_readable())
    control->set_value(s.m_cmdDF.current() == k_delay_on ? k_control_on : k_control_off);
  if (time_shown && control != nullptr && truncated_int(control->get_value()) == k_control_on) show_delay();
  return ZYRA_OK;
}

// The edge rate of an exposure, or `TE`'s own value without a timing model.
std::optional<double> viewxline2cmd::edge_rate_for(double exposure, double fallback) const {
  if (m_commands.timing() == nullptr) return fallback;
  return m_commands.exposure_to_edgerate(exposure);
}

result viewxline2cmd::set_linedelay_property(zyra_property& property, uint32_t, double value) {
  ZYRA_TRY(check_writable(property));
  ZYRA_TRY(check_valid(property, value));
  xcmd2set& s = m_commands;
  const uint32_t id = property.get_id() & prop_id_bits::catalogue;
  const double binning = s.get_binning().vertical;
  const bool edge = is_triggeractive_edge();
  const double u = s.m_cmdLD.m_countTime;
  const int64_t stages = value_of(pi::multi_line_sensor_height, 0);
  if (id == prop_id::multi_line_sensor_linedelay_control) {
    int32_t delay_mode = 0;
    if (truncated_int(value) != k_control_on) {
      if (edge) {
        const std::optional<double> rate =
            edge_rate_for(current_real(pi::exposure_time) * binning, s.m_cmdTE.get_value());
        ZYRA_TRY(m_transport.set_command_time(s.m_cmdTE, rate.value_or(0)));
      }
    } else {
      const double delay_time = current_real(pi::multi_line_sensor_linedelay_time);
      const int64_t counts = time_to_counts(delay_time);
      const int32_t distant = value_of(pi::multi_line_sensor_linedelay_xrayfocus, k_focus_near) == k_focus_distant;
      if (edge) {
        const double e = s.m_cmdTE.get_value();
        const double period = (static_cast<double>(stages - 1) * delay_time + 1 / (e * binning)) * binning;
        ZYRA_TRY(m_transport.set_command_time(s.m_cmdTE, edge_rate_for(period, e).value_or(0)));
      }
      ZYRA_TRY(m_transport.set_command_delay(s.m_cmdLD, saturated_int(counts), distant));
      delay_mode = k_delay_on;
    }
    ZYRA_TRY(m_transport.set_command_value(s.m_cmdDF, delay_mode));
    property.set_value(value);
  } else if (id == prop_id::multi_line_sensor_linedelay_time || id == prop_id::multi_line_sensor_linedelay_xrayfocus) {
    value_rollback undo(property);
    property.set_value(value);
    int64_t counts = time_to_counts(current_real(pi::multi_line_sensor_linedelay_time));
    const int32_t distant = value_of(pi::multi_line_sensor_linedelay_xrayfocus, k_focus_near) == k_focus_distant;
    if (const std::optional<delay_limits> limits = s.get_linedelay_limits()) {
      if (limits->step > 1 && counts % limits->step != 0) counts += limits->step - counts % limits->step;
      counts = std::clamp<int64_t>(counts, limits->min, limits->max);
    }
    if (property.is_effective()) {
      if (edge) {
        const double period =
            (static_cast<double>(stages - 1) * static_cast<double>(counts) * u + current_real(pi::exposure_time)) *
            binning;
        ZYRA_TRY(m_transport.set_command_time(s.m_cmdTE, edge_rate_for(period, 0).value_or(0)));
      }
      ZYRA_TRY(m_transport.set_command_delay(s.m_cmdLD, saturated_int(counts), distant));
    }
    undo.dismiss();
    if (id == prop_id::multi_line_sensor_linedelay_time) property.set_value(static_cast<double>(counts) * u);
  } else {
    return ZYRAERR_NOTIMPLEMENT;
  }
  raise(flags<prop_group>::from_word(k_delay_change_bits));
  return ZYRA_OK;
}

}  // namespace zyra
