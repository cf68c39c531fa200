// BIT PER CHANNEL on a USB 3 camera: the bits go to the camera as its pixel format, and every
// sensor mode's saved settings take them, so that a mode restored later keeps the host's depth.
#include "iidc2/gen2/usb_view.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

// The pixel format type each depth is written as.
struct depth_row {
  int32_t bits;
  int32_t pixelFormat;
};
constexpr depth_row k_depths[] = {{8, 1}, {12, 3}, {16, 4}};

// What a new depth changes: the reduction it allows, the system figures, the image format and
// its timing, the output and the exposure range.
constexpr flags<prop_group> k_depthGroups = prop_group::data_reduction | prop_group::system | prop_group::image_format |
                                            prop_group::timing | prop_group::output_data | prop_group::exposure;

}  // namespace

result viewiidc2usb::set_outputdata_orientation(zyra_property* property, double value) {
  if (property == &property_at(prop_index::colortype)) return ZYRAERR_NOTIMPLEMENT;
  if (property != &property_at(prop_index::bit_per_channel))
    return viewgrab::set_outputdata_orientation(property, value);
  if (!property->is_writable()) return ZYRAERR_NOTWRITABLE;
  if (!property->is_validvalue(value)) return ZYRAERR_INVALIDPARAM;
  const double old = property->get_value();
  property->set_value(value);
  const result written = write_bit_depth(static_cast<int32_t>(value));
  if (written.failed()) property->set_value(old);
  return written;
}

result viewiidc2usb::write_bit_depth(int32_t bits) {
  const depth_row* row = nullptr;
  for (const depth_row& each : k_depths) {
    if (each.bits == bits) row = &each;
  }
  if (row == nullptr) return ZYRAERR_INVALIDPARAM;
  constexpr int32_t k_extractionBits = 16;
  if (is_datareduction_on() && bits != k_extractionBits) {
    set_extraction_mode(propvalue::off_on::off).ignore();  // a camera that refuses still takes the depth below
  }
  if (!m_regmap->set_pixel_format(row->pixelFormat)) return ZYRAERR_INVALIDPARAM;
  for (modesettings& mode : m_modeSettings) mode.bits = bits;
  if (m_modelFlags.has(usb_model_flag::rewrite_rect)) reapply_image_rect().ignore();  // the rectangle stays as it was
  m_changes.raise(k_depthGroups);
  if (get_cameratype() == gen2_camera_type::z50209 && is_sensormode_progressive()) m_changes.raise(prop_group::trigger);
  return ZYRA_OK;
}

}  // namespace zyra
