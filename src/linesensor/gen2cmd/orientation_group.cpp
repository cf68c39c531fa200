// The output-orientation group of the command-set line sensor: a camera that mirrors its output
// itself (`DV`), one whose orientation follows the readout direction (`TD`), and whether the
// grabber samples the output during a calibration.
#include "linesensor/gen2cmd/cmd_view.h"
#include "viewcore/device_values.h"
#include "viewcore/toolkit/setter_guard.h"

namespace zyra {

namespace {

namespace pi = prop_index;
namespace output_orientation = propvalue::output_data_orientation;

// The view base offers NORMAL and MIRROR.
constexpr int32_t k_mirror_support = 3;
constexpr int32_t k_td_backward = 2;

}  // namespace

bool viewxline2cmd::orientation_follows_direction() const {
  return m_commands.m_cmdTD.is_present() && m_commands.m_modelFlags.has(line_model_flag::orientation_by_direction);
}

result viewxline2cmd::apply_orientation(bool values, bool attributes) {
  zyra_property* sampling = prop(pi::output_data_sampling_calib);
  if (attributes) {
    if (m_opening && m_commands.m_cmdDV.is_present()) m_orientationSupport = k_mirror_support;
    if (sampling != nullptr && sampling->is_readable()) {
      const int32_t capture = value_of(pi::capture_mode, propvalue::capture_mode::normal_data);
      sampling->set_effective(capture == propvalue::capture_mode::dark_calibration ||
                              capture == propvalue::capture_mode::shading_calibration);
    }
  }
  if (values && m_opening && sampling != nullptr && sampling->is_readable())
    sampling->set_value(propvalue::off_on::off);
  return update_orientation_choices(values, attributes);
}

result viewxline2cmd::update_orientation_general(xcmd2set& set, const group_changes& changes) {
  zyra_property* shown = prop(pi::output_data_orientation);
  if (shown == nullptr) return ZYRA_OK;
  const bool supported = orientation_follows_direction();
  const int32_t mirrored =
      set.m_cmdTD.current() == k_td_backward ? output_orientation::mirror : output_orientation::normal;
  if (m_opening && !changes.attributes.none() && supported) {
    shown->set_attribute(prop_attr::readable);
    shown->clear_accessflags();
    shown->add_modevalue(output_orientation::normal);
    shown->add_modevalue(output_orientation::mirror);
    shown->set_default(mirrored);
  }
  if (!changes.values.none() && shown->is_readable()) {
    if (!supported) return ZYRAERR_NOTIMPLEMENT;
    shown->set_value(mirrored);
  }
  return ZYRA_OK;
}

result viewxline2cmd::set_outputdata_orientation(zyra_property* property, double value) {
  if (property == nullptr) return ZYRAERR_INVALIDPROPERTY;
  ZYRA_TRY(check_writable(*property));
  ZYRA_TRY(check_valid(*property, value));
  const uint32_t id = property->get_id() & prop_id_bits::catalogue;
  if (id == prop_id::output_data_sampling_calib) {
    property->set_value(value);
    return ZYRA_OK;
  }
  if (id != prop_id::output_data_orientation) return viewgrab::set_outputdata_orientation(property, value);
  // The orientation follows the readout direction on these models.
  if (orientation_follows_direction()) return ZYRA_OK;
  const int32_t whole = truncated_int(value);
  if (whole != output_orientation::normal && whole != output_orientation::mirror) return ZYRAERR_INVALIDVALUE;
  const double old_value = property->get_value();
  ZYRA_TRY(viewgrab::set_outputdata_orientation(property, value));
  if (m_transport.set_command_value(m_commands.m_cmdDV, whole == output_orientation::mirror ? 1 : 0).failed()) {
    property->set_value(old_value, 0, true);
    return ZYRAERR_CAMERAWRITEFAIL;
  }
  return ZYRA_OK;
}

}  // namespace zyra
