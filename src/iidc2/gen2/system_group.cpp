// The system group: the camera as a measuring system, its detector, pixel pitch, conversion
// factor and number of views. A line camera shows one row of pixels. Nothing here is written to
// the camera.
#include "iidc2/common/system_group.h"
#include "iidc2/gen2/view_base.h"
#include "viewcore/property_ids.h"
#include "zyra/errors.h"

namespace zyra {
namespace {
constexpr uint32_t k_sampleBitsMask = 0x7F;  // of a device pixel format's code
}  // namespace

result viewiidc2base::update_system_group(const group_changes& changes) {
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  if (!values && !attributes) return ZYRA_OK;
  if (m_opening) {
    const int32_t rows = get_sensor_mode() == propvalue::sensor_mode::line ? 1 : m_regionDataHeight;
    offer_detector_figures(*this, *m_regmap, m_regionDataWidth, rows);
  }
  if (has_conversion_factor() || has_conversion_factor2()) {
    imageformat format;
    const uint32_t bits = get_device_pixelformat(format).succeeded() ? format.code & k_sampleBitsMask : 0;
    offer_conversion_ranges(*this, *m_regmap, has_conversion_factor2(), bits);
  }
  if (m_opening) offer_view_count(*this, *m_regmap);
  if (values) {
    read_conversion_factors(*this, *m_regmap);
    read_view_count(*this, *m_regmap);
  }
  return ZYRA_OK;
}

}  // namespace zyra
