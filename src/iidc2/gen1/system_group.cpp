// The system group: what describes the camera as a measuring system (its detector, pixel pitch,
// conversion factor and number of views), and the auxiliary data buffers of the models that fill
// them. Nothing here is written to the camera.
#include <algorithm>
#include <cmath>

#include "base/whole_number.h"
#include "bridge/grab_object.h"
#include "iidc2/common/attribute_words.h"
#include "iidc2/common/aux_data_buffers.h"
#include "iidc2/gen1/view.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

constexpr flags<prop_attr> k_aliveWord = flags<prop_attr>::from_word(0x94000);
constexpr double k_coefficientTop = 255.99;
constexpr double k_coefficientStep = 0.01;
constexpr uint32_t k_bitsMask = 0x7F;

}  // namespace

bool viewiidc2::uses_conversion_factor2() {
  return m_regmap->has_conversion_factor2() && !m_quirkBits.has(iidc2_quirk::fixed_capabilities);
}

void viewiidc2::publish_detector() {
  zyra_property& alive = property_at(prop_index::system_alive);
  alive.set_attribute(k_aliveWord);
  const int32_t states[] = {propvalue::system_alive::offline, propvalue::system_alive::online};
  alive.set_valuelist(states);
  alive.set_default(propvalue::system_alive::online);
  if (m_sensorWidth > 0 && m_sensorHeight > 0) {
    for (const auto& [index, pixels] : {std::pair{prop_index::image_detector_pixel_num_horz, m_sensorWidth},
                                        std::pair{prop_index::image_detector_pixel_num_vert, m_sensorHeight}}) {
      zyra_property& count = property_at(index);
      count.set_attribute(iidc2_attr::figure);
      count.set_longrange(pixels, pixels, 0);
      count.set_value(pixels, 0, true);
    }
  }
  if (std::optional<std::array<double, 2>> pitch = m_regmap->get_image_detector_size()) {
    for (const auto& [index, size] : {std::pair{prop_index::image_detector_pixel_width, (*pitch)[0]},
                                      std::pair{prop_index::image_detector_pixel_height, (*pitch)[1]}}) {
      zyra_property& p = property_at(index);
      p.set_attribute(iidc2_attr::figure);
      p.set_range(size, size, 0);
      p.set_value(size, 0, true);
    }
  }
}

void viewiidc2::publish_conversion_ranges() {
  if (!m_regmap->has_conversion_factor() && !uses_conversion_factor2()) return;
  zyra_property& coeff = property_at(prop_index::conversion_factor_coeff);
  coeff.set_attribute(iidc2_attr::figure);
  coeff.set_range(0, k_coefficientTop, k_coefficientStep);
  imageformat format;
  const uint32_t bits = get_device_pixelformat(format).succeeded() ? format.code & k_bitsMask : 0;
  const double top = bits >= 1 && bits < 32 ? std::ldexp(1.0, static_cast<int>(bits)) - 1 : 0;
  zyra_property& offset = property_at(prop_index::conversion_factor_offset);
  offset.set_attribute(iidc2_attr::figure);
  offset.set_range(uses_conversion_factor2() ? -top : 0, top, 1);
}

// NUMBER OF VIEW, on the cameras that can show two views at all.
void viewiidc2::publish_view_count() {
  const zyra_property& mode = property_at(prop_index::sensor_mode);
  if (!mode.is_validvalue(propvalue::sensor_mode::split_view) &&
      !mode.is_validvalue(propvalue::sensor_mode::dual_light_sheet)) {
    return;
  }
  iidc2feature* areas = m_regmap->feature(feature_id::number_of_image_areas);
  if (areas == nullptr) return;
  m_regmap->load_numeric_feature(*areas, false);
  if (!areas->present() || areas->kind != IIDC2KIND_NUMERIC) return;
  std::optional<iidc2rangeinfo> range = m_regmap->get_numeric_range(*areas);
  if (!range) return;
  zyra_property& views = property_at(prop_index::number_of_view);
  views.set_attribute(iidc2_attr::figure);
  views.set_longrange(truncated_int(range->minimum), truncated_int(range->maximum), truncated_int(range->step));
  views.set_default(std::clamp(range->value, range->minimum, range->maximum));
}

// The second factor holds while an intensity LUT is active.
void viewiidc2::read_conversion_factor() {
  zyra_property& coeff = property_at(prop_index::conversion_factor_coeff);
  zyra_property& offset = property_at(prop_index::conversion_factor_offset);
  if (!coeff.is_readable() || !offset.is_readable()) return;
  double c = 0;
  double o = 0;
  const zyra_property& lut = property_at(prop_index::intensity_lut_mode);
  if (lut.is_readable() && lut.get_int() != propvalue::intensity_lut_mode::through &&
      m_regmap->has_conversion_factor2()) {
    m_regmap->reload(feature_id::conversion_coeff2, true);
    m_regmap->reload(feature_id::conversion_base_electron, true);
    std::optional<double> c2 = m_regmap->get_conversion_coeff2();
    std::optional<double> o2 = m_regmap->get_conversion_offset2();
    std::optional<double> e = m_regmap->get_conversion_base_electron();
    if (c2 && o2 && e && *c2 > 0) {
      c = *c2;
      o = *o2 - *e / *c2;
    }
  } else {
    std::optional<double> c1 = m_regmap->get_conversion_coeff();
    std::optional<double> o1 = m_regmap->get_conversion_offset();
    if (c1 && o1) {
      c = *c1;
      o = *o1;
    }
  }
  coeff.set_value(c, 0, true);
  offset.set_value(o, 0, true);
}

result viewiidc2::update_system_group(const group_changes& changes) {
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  if (!values && !attributes) return ZYRA_OK;
  if (m_opening) publish_detector();
  publish_conversion_ranges();
  if (m_opening) publish_view_count();
  if (values) read_conversion_factor();
  zyra_property& views = property_at(prop_index::number_of_view);
  if (values && views.is_readable()) {
    if (std::optional<double> count = m_regmap->get_image_area_count()) views.set_value(*count, 0, true);
  }
  return ZYRA_OK;
}

// The register space opens with the device-memory record, read in bytes.
result viewiidc2::read_register_header(std::span<uint8_t, 32> block) {
  constexpr int32_t k_byteTransfer = 1;
  return m_grabber->read_register_block(iidc2_device_memory_record, block.data(), static_cast<int32_t>(block.size()),
                                        no_timeout, k_byteTransfer);
}

// ---- Auxiliary data buffers ----

// The buffers are offered once, while the view opens.
result viewiidc2::update_auxdatabuffer_group(const group_changes& changes) {
  if (changes.values.none() && changes.attributes.none()) return ZYRA_OK;
  if (!m_opening || !uses_auxdatabuffer()) return ZYRA_OK;
  publish_auxdatabuffers(property_at(prop_index::aux_data_buffer_count), property_at(prop_index::aux_data_buffer_size));
  return ZYRA_OK;
}

result viewiidc2::set_auxdatabuffer_property(zyra_property& property, uint32_t /*element*/, double value) {
  return set_auxdatabuffer(property, property_at(prop_index::aux_data_buffer_count),
                           property_at(prop_index::aux_data_buffer_size), value);
}

}  // namespace zyra
