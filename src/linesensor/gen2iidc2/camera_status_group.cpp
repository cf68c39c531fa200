// The small groups of both IIDC2 line-sensor views: the camera status, which tells how the last
// calibration went when the camera can calibrate; the line delay, which these cameras do not
// have; and the output orientation. COLORTYPE and BIT PER CHANNEL share the orientation group, so
// the CoaXPress setter is where a new pixel depth reaches the camera; the USB 3 orientation is its
// own file.
#include "iidc2/common/attribute_words.h"
#include "linesensor/gen2iidc2/coax_line_view.h"
#include "linesensor/gen2iidc2/iidc2_line_view.h"
#include "viewcore/device_values.h"
#include "viewcore/toolkit/setter_guard.h"

namespace zyra {
namespace {

namespace pi = prop_index;

// Bit 0x4 of a calibration capability mask: the camera takes control value 16, a calibration.
constexpr uint32_t k_calibrationOffered = 0x4;
constexpr flags<prop_attr> k_changing = flags<prop_attr>::from_word(0x90000);  // readable, changes by itself

// BIT PER CHANNEL and the register map's pixel-format type that gives it.
struct pixel_depth_row {
  int32_t bits;
  int32_t type;
};
constexpr pixel_depth_row k_pixelDepths[] = {{8, 1}, {12, 3}, {16, 4}};

// A new pixel depth changes the data reduction, system, image format, timing, orientation and
// exposure groups.
constexpr flags<prop_group> k_pixelDepthGroups = prop_group::data_reduction | prop_group::system |
                                                 prop_group::image_format | prop_group::timing |
                                                 prop_group::output_data | prop_group::exposure;

}  // namespace

result viewxline2iidc2::update_camerastatus_group(const group_changes& changes) {
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  zyra_property* status = m_properties.device(pi::camera_status_calibration);
  if (status == nullptr || (!values && !attributes)) return ZYRA_OK;
  if (attributes && m_opening) record_control_masks();  // the USB 3 masks, read before they are asked
  if (attributes && m_opening && (calibration_caps() & k_calibrationOffered) != 0) {
    status->set_attribute(k_changing);
    const int32_t offered[] = {propvalue::camera_status_calibration::done,
                               propvalue::camera_status_calibration::not_yet};
    status->set_valuelist(offered);
    if (is_coaxial()) status->set_default(propvalue::camera_status_calibration::not_yet);
  }
  // In effect only while a dark or shading calibration capture runs.
  if (attributes && status->is_readable())
    status->set_effective(current_int(m_properties, pi::capture_mode) != propvalue::capture_mode::normal_data);
  if (values && m_opening && status->is_readable())
    status->set_value(propvalue::camera_status_calibration::not_yet, 0, true);
  return ZYRA_OK;
}

result viewxline2coax::set_outputdata_orientation(zyra_property* property, double value) {
  if (property == nullptr || !property->is_writable()) return ZYRAERR_NOTWRITABLE;
  if (!property->is_validvalue(value)) return ZYRAERR_INVALIDPARAM;
  value_rollback undo{*property};
  property->set_value(value, 0, true);
  if (property == m_properties.device(pi::bit_per_channel)) {
    const int32_t bits = truncated_int(value);
    const pixel_depth_row* row = nullptr;
    for (const pixel_depth_row& each : k_pixelDepths)
      if (each.bits == bits) row = &each;
    if (row == nullptr) return ZYRAERR_INVALIDPARAM;
    if (!m_regmap->set_pixel_format(row->type)) return ZYRAERR_CAMERAWRITEFAIL;
    undo.dismiss();
    for (sensor_mode_record& record : m_sensorModes) record.bitsPerChannel = bits;
    m_changes.raise(k_pixelDepthGroups);
    return ZYRA_OK;
  }
  if (property == m_properties.device(pi::colortype)) return ZYRAERR_NOTIMPLEMENT;
  const result passed = viewgrab::set_outputdata_orientation(property, value);
  if (passed.failed()) return passed;
  undo.dismiss();
  return passed;
}

uint32_t viewxline2coax::calibration_caps() const { return m_bgsCaps[0] | m_shcCaps[0]; }

}  // namespace zyra
