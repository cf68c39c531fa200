// The system group: what describes the camera as a measuring system (its detector, pixel pitch,
// conversion factor and number of views), and the auxiliary data buffers of the models that fill
// them. Nothing here is written to the camera.
#include <algorithm>
#include <cmath>

#include "base/whole_number.h"
#include "bridge/grab_object.h"
#include "iidc2/common/attribute_words.h"
#include "iidc2/common/aux_data_buffers.h"
#include "iidc2/common/system_group.h"
#include "iidc2/gen1/view.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

constexpr uint32_t k_bitsMask = 0x7F;

}  // namespace

bool viewiidc2::uses_conversion_factor2() {
  return m_regmap->has_conversion_factor2() && !m_quirkBits.has(iidc2_quirk::fixed_capabilities);
}

result viewiidc2::update_system_group(const group_changes& changes) {
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  if (!values && !attributes) return ZYRA_OK;
  if (m_opening) offer_detector_figures(*this, *m_regmap, m_sensorWidth, m_sensorHeight);
  imageformat format;
  const uint32_t bits = get_device_pixelformat(format).succeeded() ? format.code & k_bitsMask : 0;
  offer_conversion_ranges(*this, *m_regmap, uses_conversion_factor2(), bits);
  if (m_opening) offer_view_count(*this, *m_regmap);
  if (values) {
    read_conversion_factors(*this, *m_regmap);
    read_view_count(*this, *m_regmap);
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
