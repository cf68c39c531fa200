// The system group: the camera as a measuring system, its detector, pixel pitch, conversion
// factor and number of views. A line camera shows one row of pixels. Only the test-pattern switch
// of a camera that offers it is written to the camera.
#include <vector>

#include "base/whole_number.h"
#include "iidc2/common/attribute_words.h"
#include "iidc2/common/system_group.h"
#include "iidc2/gen2/view_base.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/property_publishing.h"
#include "zyra/errors.h"

namespace zyra {
namespace {
constexpr uint32_t k_sampleBitsMask = 0x7F;  // of a device pixel format's code

namespace intensity = propvalue::output_intensity;
// The test-pattern types of the plain image and of the camera's own pattern, and their
// capability bits.
constexpr int32_t k_plainImage = 1;
constexpr int32_t k_cameraPattern = 1000;
constexpr uint32_t k_plainImageCap = 0x1;
constexpr uint32_t k_cameraPatternCap = 0x100000;
}  // namespace

result viewiidc2base::update_system_group(const group_changes& changes) {
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  if (!values && !attributes) return ZYRA_OK;
  const gen2_group_rules& rules = group_rules();
  if (m_opening) {
    const bool line = rules.detectorLineRow && get_sensor_mode() == propvalue::sensor_mode::line;
    offer_detector_figures(*this, *m_regmap, m_regionDataWidth, line ? 1 : m_regionDataHeight);
    if (rules.outputIntensity) offer_output_intensity();
  }
  if ((has_conversion_factor() || has_conversion_factor2()) && (rules.conversionRangesEveryPass || attributes)) {
    imageformat format;
    const uint32_t bits = get_device_pixelformat(format).succeeded() ? format.code & k_sampleBitsMask : 0;
    offer_conversion_ranges(*this, *m_regmap, has_conversion_factor2(), bits);
  }
  if (m_opening && rules.viewCount) offer_view_count(*this, *m_regmap);
  if (values) {
    read_conversion_factors(*this, *m_regmap);
    if (rules.viewCount) read_view_count(*this, *m_regmap);
  }
  return ZYRA_OK;
}

// OUTPUT INTENSITY shows the plain image or the camera's own test pattern.
void viewiidc2base::offer_output_intensity() {
  const std::optional<uint32_t> caps = m_regmap->get_test_pattern_caps();
  if (!caps) return;
  std::vector<int32_t> choices;
  if ((*caps & k_plainImageCap) != 0) choices.push_back(intensity::normal);
  if ((*caps & k_cameraPatternCap) != 0) choices.push_back(intensity::testpattern);
  zyra_property& output = property_at(prop_index::output_intensity);
  const int32_t shown = m_regmap->get_test_pattern() == k_cameraPattern ? intensity::testpattern : intensity::normal;
  publish_list(output, choices,
               {.attributes = iidc2_attr::device_choice,
                .access = capture_access::none,
                .write = host_write::with_choice,
                .initial = shown});
  output.set_value(shown, 0, true);
}

result viewiidc2base::set_system_property(zyra_property& property, uint32_t /*element*/, double value) {
  if (!property.is_writable()) return ZYRAERR_NOTWRITABLE;
  if (!property.is_validvalue(value)) return ZYRAERR_INVALIDPARAM;
  if (!group_rules().outputIntensity || &property != &property_at(prop_index::output_intensity)) {
    return ZYRAERR_NOTIMPLEMENT;
  }
  const int32_t wanted = truncated_int(value);
  if (wanted != intensity::normal && wanted != intensity::testpattern) return ZYRAERR_UNREACH;
  if (!m_regmap->set_test_pattern(wanted == intensity::testpattern ? k_cameraPattern : k_plainImage)) {
    return ZYRAERR_INVALIDPARAM;
  }
  property.set_value(value);
  m_changes.raise(prop_group::system);
  return ZYRA_OK;
}

}  // namespace zyra
