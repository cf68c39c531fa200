// The corrections of a line sensor as far as a capture needs them: CAPTURE MODE offers the plain
// capture and the calibrations the camera can run now.
#include <array>
#include <vector>

#include "linesensor/gen1/line_view.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/property_publishing.h"
#include "viewcore/toolkit/setter_guard.h"
#include "zyra/errors.h"

namespace zyra {

namespace {

namespace pi = prop_index;
namespace cm = propvalue::capture_mode;

constexpr flags<prop_attr> k_choice = prop_attr::readable | prop_attr::writable;
constexpr std::array<int32_t, 2> k_offOn{propvalue::off_on::off, propvalue::off_on::on};
constexpr std::array<int32_t, 2> k_darkTargets{propvalue::darkcalib_target::all, propvalue::darkcalib_target::analog};
// The kinds of correction data of "CL" and "CS".
constexpr int32_t k_darkData = 1;
constexpr int32_t k_shadingData = 2;
constexpr publish_options k_modeOffer{.attributes = prop_attr::readable | prop_attr::writable,
                                      .write = host_write::with_choice};

}  // namespace

// The two corrections, their memories and the stores into them, and the dark calibration's target.
void viewxline::offer_correction_switches() {
  const xcmdset& s = m_cmdset;
  // The switches depend on no command here. A null from prop skips that one and the other is still
  // offered.
  for (uint32_t index : {pi::subtract, pi::shading_correction}) {
    zyra_property* p = prop(index);
    if (p == nullptr) continue;
    p->set_attribute(k_choice);
    p->clear_busyflag();
    p->set_valuelist(k_offOn);
  }
  // Serves the store pair with "CS" and the memory pair with "CL", which differ just in the
  // command and the second attribute. The command's first range becomes the list of memories, so a
  // range of 0 to 3 in steps of 1 gives the choices 0, 1, 2 and 3. Without the command the
  // property stays as it was.
  const auto offer_memory = [&](uint32_t index, const cmd_xlong2& command, flags<prop_attr2> second) {
    zyra_property* p = prop(index);
    if (p == nullptr || !command.is_available()) return;
    apply_command_access(*p, command);
    p->change_attribute2(second, {});
    p->clear_busyflag();
    p->set_valuelist(range_values(command.range(0)));
    p->set_default(0);
  };
  for (uint32_t index : {pi::store_subtract_image_to_memory, pi::store_shading_data_to_memory})
    offer_memory(index, s.m_cmdCS, prop_attr2::driver_mark);
  for (uint32_t index : {pi::subtract_image_memory, pi::shading_data_memory})
    offer_memory(index, s.m_cmdCL, prop_attr2::write_unchanged);
  if (zyra_property* target = prop(pi::darkcalib_target); target != nullptr && s.m_cmdAA.is_writable()) {
    target->set_attribute(k_choice);
    target->clear_busyflag();
    target->set_valuelist(k_darkTargets);
  }
}

result viewxline::update_correction_group(const group_changes& changes) {
  const xcmdset& s = m_cmdset;
  zyra_property* mode = prop(pi::capture_mode);
  if (mode == nullptr) return ZYRA_OK;
  // A shading calibration needs the dark data loaded; a tap calibration the "GA" command.
  if (!changes.attributes.none()) {
    // The list is built anew on each attribute change. The frame modes get normal capture alone,
    // the other modes add the dark calibration, and a set m_correctionLoaded adds the shading
    // calibration, so it holds one to four entries.
    std::vector<int32_t> offered{cm::normal_data};
    if (!s.is_frame_mode()) {
      offered.push_back(cm::dark_calibration);
      if (m_correctionLoaded != 0) {
        offered.push_back(cm::shading_calibration);
        if (s.m_cmdGA2.is_available() || s.m_cmdGA3.is_available()) offered.push_back(cm::tap_gain_calibration);
      }
    }
    publish_list(*mode, offered, k_modeOffer);
    mode->clear_busyflag();
  }
  // These offers rest on the command set, so they are made once, while opening. Later attribute
  // changes renew just the mode list and what is effective.
  if (!changes.attributes.none() && m_opening) {
    offer_correction_switches();
    offer_defect_correction();
    offer_calibration_parameters();
    offer_output_operation();
  }
  if (!changes.attributes.none()) show_correction_effectiveness();
  if (!changes.values.none()) {
    if (m_opening) {
      // The starting values are written straight into the properties and not through
      // set_correction_property, so the switches send no "CL" or "CI" here.
      mode->set_value(cm::normal_data);
      for (uint32_t index : {pi::subtract, pi::shading_correction})
        if (zyra_property* p = prop(index)) p->set_value(propvalue::off_on::off);
      if (zyra_property* target = prop(pi::darkcalib_target); target != nullptr && target->is_readable())
        target->set_value(propvalue::darkcalib_target::all);
      start_correction_settings();
    } else if (mode->get_int() == cm::shading_calibration && m_correctionLoaded == 0) {
      // Without dark data the shading calibration has left the offered list, so a mode that still
      // names it falls back to normal capture.
      mode->set_value(cm::normal_data);
    }
  }
  return ZYRA_OK;
}

result viewxline::set_correction_property(zyra_property& property, uint32_t element, double value) {
  if (const result writable = check_writable(property); writable.failed()) return writable;
  if (const result valid = check_valid(property, value); valid.failed()) return valid;
  // The settings answer first. An empty optional means the property is none of theirs and the
  // chain below goes on; a failed result is an answer too and ends the call here.
  if (const std::optional<result> setting = set_correction_setting(property, element, value)) return *setting;
  xcmdset& s = m_cmdset;
  const auto x = static_cast<int32_t>(value);
  const bool on = x == propvalue::off_on::on;
  if (&property == prop(pi::capture_mode) || &property == prop(pi::darkcalib_target)) {
    property.set_value(value);
  } else if (&property == prop(pi::subtract) && on) {
    // ON loads the dark data from the memory chosen now, and the command goes out before the value
    // is stored.
    ZYRA_TRY(m_transport.set_xlong2(s.m_cmdCL, value_of(pi::subtract_image_memory, 0), k_darkData));
    property.set_value(value);
    // Loaded dark data widens the capture mode list, so the group is raised when the flag leaves
    // 0, and not when a repeated ON loads the data again.
    if (m_correctionLoaded == 0) raise(prop_group::corrections);
    m_correctionLoaded = 1;
    m_correctionsOff = 0;
  } else if (&property == prop(pi::shading_correction) && on) {
    // m_correctionLoaded is left alone, since it stands for the dark data and shading data does
    // not count for it.
    ZYRA_TRY(m_transport.set_xlong2(s.m_cmdCL, value_of(pi::shading_data_memory, 0), k_shadingData));
    property.set_value(value);
    // The camera corrects again: the next OFF must send "CI".
    m_correctionsOff = 0;
  } else if ((&property == prop(pi::subtract) || &property == prop(pi::shading_correction)) &&
             x == propvalue::off_on::off) {
    ZYRA_TRY(switch_corrections_off(property));
  } else if (&property == prop(pi::subtract_image_memory) || &property == prop(pi::shading_data_memory)) {
    const bool dark = &property == prop(pi::subtract_image_memory);
    // While the correction is on, a new memory number loads its data at once. While it is off the
    // number is just stored, and the next ON picks it up.
    if (value_of(dark ? pi::subtract : pi::shading_correction, 0) == propvalue::off_on::on)
      ZYRA_TRY(m_transport.set_xlong2(s.m_cmdCL, x, dark ? k_darkData : k_shadingData));
    property.set_value(value);
  } else if (&property == prop(pi::store_subtract_image_to_memory) ||
             &property == prop(pi::store_shading_data_to_memory)) {
    const bool dark = &property == prop(pi::store_subtract_image_to_memory);
    // A store goes out each time the property is set, whatever the two switches say.
    ZYRA_TRY(m_transport.set_xlong2(s.m_cmdCS, x, dark ? k_darkData : k_shadingData));
    property.set_value(value);
  }
  return ZYRA_OK;
}

// Both corrections go off with one "CI"; the OFF of the other one that follows sends nothing.
result viewxline::switch_corrections_off(zyra_property& property) {
  const bool subtract = &property == prop(pi::subtract);
  zyra_property* other = prop(subtract ? pi::shading_correction : pi::subtract);
  // With both on, OFF for subtract sends "CI", clears both properties and sets the flag to 1; OFF
  // for shading then finds 1, sends nothing and puts the flag back to 0. A further OFF would send
  // "CI" again.
  if (m_correctionsOff == 0) {
    ZYRA_TRY(m_transport.send_command(m_cmdset.m_cmdCI));
    property.set_value(propvalue::off_on::off);
    if (other != nullptr) other->set_value(propvalue::off_on::off);
    m_correctionsOff = 1;
    if (!subtract) drop_loaded_correction();
  } else {
    m_correctionsOff = 0;
    property.set_value(propvalue::off_on::off);
  }
  // This tests the flag as the branch above left it. OFF for subtract gets in on either path, OFF
  // for shading just when it was the one that sent "CI".
  if (subtract || m_correctionsOff != 0) {
    m_correctionLoaded = 0;
    raise(prop_group::corrections | prop_group::camera_status, prop_group::corrections);
  }
  return ZYRA_OK;
}

}  // namespace zyra
