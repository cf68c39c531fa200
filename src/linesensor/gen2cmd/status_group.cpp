// The camera-status group of the command-set line sensor: whether the light suits the calibration
// in progress (`BJ`) and whether trigger pulses arrive (`SR`). Outside the line readout both are
// fixed; in it they are volatile and read on demand.
#include "linesensor/gen2cmd/cmd_view.h"
#include "viewcore/device_values.h"

namespace zyra {

namespace {

namespace pi = prop_index;
namespace intensity = propvalue::camera_status_intensity;
namespace input = propvalue::camera_status_input_trigger;

const flags<prop_attr> k_volatile_word = prop_attr::readable | prop_attr::is_volatile;
constexpr int32_t k_gm_area = 8;
constexpr int32_t k_check_bright = 0;  // `BJ` index: too bright
constexpr int32_t k_check_dark = 1;    // too dark

void mark_volatile(zyra_property* property, bool on) {
  if (property == nullptr || !property->is_readable()) return;
  if (on) {
    property->add_attribute(prop_attr::is_volatile);
  } else {
    property->remove_attribute(prop_attr::is_volatile);
  }
}

}  // namespace

result viewxline2cmd::update_camerastatus_group(const group_changes& changes) {
  if (changes.values.none() && changes.attributes.none()) return ZYRA_OK;
  const xcmd2set& s = m_commands;
  zyra_property* light = prop(pi::camera_status_intensity);
  zyra_property* trigger = prop(pi::camera_status_input_trigger);
  const bool area = s.m_cmdGM.is_present() && s.m_cmdGM.current() == k_gm_area;
  if (!changes.attributes.none()) {
    if (m_opening && s.m_cmdBJ.is_present()) {
      const int32_t lights[] = {intensity::good, intensity::too_dark, intensity::too_bright, intensity::uncare,
                                intensity::no_data};
      const int32_t triggers[] = {input::good, input::none};
      for (auto [property, values] : {std::pair{light, std::span<const int32_t>(lights)},
                                      std::pair{trigger, std::span<const int32_t>(triggers)}}) {
        if (property == nullptr) continue;
        property->set_attribute(k_volatile_word);
        property->clear_busyflag();
        property->set_valuelist(values);
        property->clear_default();
      }
    }
    if (is_model_308()) {
      // Code 308 takes the volatile bit away only; the initial word alone carries it.
      if (area || s.whole_lines()) mark_volatile(light, false);
      if (area) mark_volatile(trigger, false);
    } else {
      mark_volatile(light, !area);
      mark_volatile(trigger, !area);
    }
  }
  if (changes.values.none() || !s.m_cmdBJ.is_present()) return ZYRA_OK;
  for (auto [property, fixed] : {std::pair{light, intensity::uncare}, std::pair{trigger, input::good}}) {
    if (property == nullptr) continue;
    if (m_opening || !property->get_attribute().has(prop_attr::is_volatile)) property->set_value(fixed);
  }
  return ZYRA_OK;
}

result viewxline2cmd::update_calibstatus(zyra_property* property) {
  if (property == nullptr) return ZYRAERR_NOTSUPPORT;
  xcmd2set& s = m_commands;
  const uint32_t id = property->get_id() & prop_id_bits::catalogue;
  if (id == prop_id::camera_status_intensity) {
    if (is_capturing()) return ZYRAERR_BUSY;
    const int32_t capture = value_of(pi::capture_mode, propvalue::capture_mode::normal_data);
    const bool dark_side = capture == propvalue::capture_mode::shading_calibration ||
                           (capture != propvalue::capture_mode::dark_calibration &&
                            readable_equals(m_properties, pi::subtract, propvalue::off_on::on));
    s.m_cmdBJ.m_index = dark_side ? k_check_dark : k_check_bright;
    result slot = ZYRA_OK;
    if (!m_transport.query_command(slot, s.m_cmdBJ)) return slot;
    int32_t shown = intensity::good;
    if (s.m_cmdBJ.m_lastResult == cmd2_xBJ::not_checked) {
      shown = intensity::no_data;
    } else if (s.m_cmdBJ.m_lastResult == cmd2_xBJ::not_good) {
      shown = dark_side ? intensity::too_dark : intensity::too_bright;
    }
    property->set_value(shown);
    return ZYRA_OK;
  }
  if (id == prop_id::camera_status_input_trigger) {
    const bool capturing = is_capturing();
    if (capturing && !property->get_attribute().has(prop_attr::busy_access)) return ZYRAERR_BUSY;
    int32_t shown = input::good;
    // The worker keeps `SR` current while a calibration runs.
    const std::optional<int32_t> state = status_value();
    if (state && *state == line_status::calibration_failed) shown = input::none;
    property->set_value(shown);
    return ZYRA_OK;
  }
  return ZYRAERR_NOTSUPPORT;
}

}  // namespace zyra
