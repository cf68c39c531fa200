// OUTPUT DATA ORIENTATION of the USB 3 line sensors. A camera that mirrors its lines through REVERSE
// X offers NORMAL and MIRROR and is told the mirror; on the family whose readout direction turns the
// image the orientation only shows the camera's mirror bit, which the direction sets.
#include "iidc2/common/attribute_words.h"
#include "linesensor/gen2iidc2/model_settings.h"
#include "linesensor/gen2iidc2/usb_line_view.h"
#include "viewcore/device_values.h"

namespace zyra {
namespace {

namespace pi = prop_index;
namespace oriented = propvalue::output_data_orientation;

// REVERSE X's types: bit 0 clear (1) or set (2).
constexpr int32_t k_mirroredType = 2;
// The grabber's orientation handling turns the image by halves: NORMAL and MIRROR.
constexpr int32_t k_halfTurns = 3;

}  // namespace

result viewxline2usb::apply_orientation(bool values, bool attributes) {
  if (!values && !attributes) return ZYRA_OK;
  const bool directionTurns =
      readable_value(m_properties, pi::readout_direction) && (m_usbFlags & usb_model_flag::multi_line_family) != 0;
  if (!directionTurns) {
    if (m_regmap->has(feature_id::reverse_x) && m_regmap->get_reverse_x_caps()) m_orientationSupport = k_halfTurns;
    return update_orientation_choices(values, attributes);
  }
  // The camera mirrors its own lines: the host's image keeps the camera's geometry, packed rows too.
  if (attributes && m_opening && m_regmap->has(feature_id::reverse_x) && m_regmap->get_reverse_x_caps()) {
    if (zyra_property* shown = m_properties.device(pi::output_data_orientation)) {
      shown->set_attribute(iidc2_attr::readable);
      shown->clear_accessflags();
      shown->clear_valuelist();
      shown->add_modevalue(oriented::normal);
      shown->add_modevalue(oriented::mirror);
    }
  }
  zyra_property* shown = m_properties.device(pi::output_data_orientation);
  if (values && shown != nullptr && shown->is_readable()) {
    if (const std::optional<int32_t> type = m_regmap->get_reverse_x())
      shown->set_value(*type == k_mirroredType ? oriented::mirror : oriented::normal, 0, true);
  }
  return ZYRA_OK;
}

// The grabber takes the new orientation first; the camera's mirror bit follows.
result viewxline2usb::set_outputdata_orientation(zyra_property* property, double value) {
  if (property == nullptr || !property->is_writable()) return ZYRAERR_NOTWRITABLE;
  if (!property->is_validvalue(value)) return ZYRAERR_INVALIDPARAM;
  if (property != m_properties.device(pi::output_data_orientation)) return ZYRAERR_NOTSUPPORT;
  const auto wanted = static_cast<int32_t>(value);
  if (wanted != oriented::normal && wanted != oriented::mirror) return ZYRAERR_INVALIDVALUE;
  const double before = property->get_value();
  ZYRA_TRY(viewxline2iidc2::set_outputdata_orientation(property, value));
  if (!m_regmap->get_reverse_x() || !m_regmap->set_reverse_x(wanted == oriented::mirror ? k_mirroredType : 1)) {
    property->set_value(before, 0, true);
    return ZYRAERR_CAMERAWRITEFAIL;
  }
  return ZYRA_OK;
}

}  // namespace zyra
