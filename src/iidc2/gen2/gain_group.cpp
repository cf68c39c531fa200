// The gain group: CONTRAST GAIN is the camera's GAIN, HIGH DYNAMIC RANGE MODE and FULLWELL MODE
// switch the camera's own, and DIRECT GAIN MODE chooses how the sequential presets show their
// gains. One camera type takes only some of GAIN's values: its list is found by asking the camera.
#include <algorithm>
#include <cmath>
#include <vector>

#include "base/whole_number.h"
#include "iidc2/common/attribute_words.h"
#include "iidc2/common/gain_group.h"
#include "iidc2/gen2/view_base.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/property_publishing.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

constexpr flags<prop_attr> k_factorBits = flags<prop_attr>::from_word(0xC00000);  // rounded and clamped

}  // namespace

gain_group viewiidc2base::gain_properties() { return gain_group_of(*this, *m_regmap); }

// CONTRAST GAIN goes to the camera as it is: the presets, not the group, convert direct gains.
result viewiidc2base::set_gain_property(zyra_property& property, uint32_t /*element*/, double value) {
  return set_gain_group_property(gain_properties(), {.fullWell = true, .factors = {}}, property, value);
}

result viewiidc2base::update_gain_group(const group_changes& changes) {
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  if (!values && !attributes) return ZYRA_OK;
  const gain_group group = gain_properties();
  if (attributes) publish_contrast_gain();
  if (values && group.contrast.is_readable()) {
    if (std::optional<double> read = m_regmap->get_gain()) group.contrast.set_value(*read, 0, true);
  }
  const gen2_group_rules& rules = group_rules();
  if (attributes) offer_dynamic_range_switch(group);
  if (attributes && m_opening && rules.fullWellGroup) publish_full_well();
  if (values) {
    read_dynamic_range_of(group, rules.hdrByFullWell);
    if (rules.fullWellGroup && group.fullWell.is_readable()) {
      const std::optional<uint32_t> current = m_regmap->get_full_well_mode();
      if (current == 0u || current == 1u) group.fullWell.set_value(*current, 0, true);
    }
  }
  return ZYRA_OK;
}

void viewiidc2base::publish_contrast_gain() {
  iidc2feature* gain = m_regmap->feature(feature_id::gain);
  if (gain == nullptr) return;
  m_regmap->load_numeric_feature(*gain, true);
  if (!gain->present() || gain->kind != IIDC2KIND_NUMERIC) return;
  const std::optional<iidc2rangeinfo> range = m_regmap->get_numeric_range(*gain);
  if (!range) return;
  const double lo = std::min(range->minimum, range->maximum);
  const double hi = std::max(range->minimum, range->maximum);
  const double current = std::clamp(range->value, lo, hi);
  const numeric_scale& scale = std::get<numeric_cache>(gain->cache).scale;
  const double step = scale.stepOverride >= 1 ? scale.stepOverride : scale.scale;
  zyra_property& contrast = property_at(prop_index::contrast_gain);
  contrast.set_attribute(lo < hi ? iidc2_attr::read_write : iidc2_attr::readable);
  if (get_cameratype() == gen2_camera_type::z50209) {
    const std::vector<int32_t> offered = probe_gain_values(*gain, lo, hi, step);
    contrast.set_valuelist(offered);
    contrast.set_default(current);
    contrast.set_effective(true);
    return;
  }
  contrast.remove_attribute(k_factorBits);
  contrast.set_range(lo, hi, step);
  contrast.set_default(current);
  const bool presetsHoldGains = is_triggermode_sequential() && is_readable(prop_index::preset_feature_contrast_gain);
  contrast.set_effective(!(group_rules().gainFollowsPresets && presetsHoldGains));
}

// Where HIGH FULL WELL MODE stands in, it offers the switch on a camera whose own switch is
// missing or withheld by its firmware.
void viewiidc2base::offer_dynamic_range_switch(const gain_group& group) {
  if (!group_rules().hdrByFullWell) {
    offer_dynamic_range(group);
    return;
  }
  uint32_t caps = 0;
  if (get_hdrmode_caps(caps).succeeded()) {
    offer_dynamic_range_of(group, caps, m_regmap->get_high_dynamic_range_mode());
  } else if (m_regmap->has_high_full_well_mode()) {
    offer_dynamic_range_of(group, m_regmap->get_high_full_well_mode_caps().value_or(0),
                           m_regmap->get_high_full_well_mode());
  }
}

// The camera rounds a GAIN it does not take to one it does: step up from the lowest until the
// camera reaches the highest or goes no further, then give it back the gain it had.
std::vector<int32_t> viewiidc2base::probe_gain_values(iidc2feature& gain, double lo, double hi, double step) {
  std::vector<int32_t> offered = {truncated_int(lo)};
  const std::optional<double> kept = m_regmap->get_real(gain);
  double last = lo;
  while (step > 0 && last < hi) {
    m_regmap->set_real(gain, last + step);
    const double read = m_regmap->get_real(gain).value_or(last);
    if (read <= last) break;
    last = read;
    const int32_t value = truncated_int(read);
    if (std::find(offered.begin(), offered.end(), value) == offered.end()) offered.push_back(value);
  }
  if (kept) m_regmap->set_real(gain, *kept);
  return offered;
}

void viewiidc2base::publish_full_well() {
  if (!m_regmap->has(feature_id::full_well_mode)) return;
  const uint32_t caps = m_regmap->get_full_well_mode_caps().value_or(0);
  std::vector<int32_t> choices;
  if ((caps & 0x1) != 0) choices.push_back(0);
  if ((caps & 0x2) != 0) choices.push_back(1);
  if (choices.empty()) return;
  zyra_property& fullWell = property_at(prop_index::fullwell_mode);
  publish_list(fullWell, choices, {.attributes = iidc2_attr::read_write, .write = host_write::with_choice});
  fullWell.clear_busyflag();
}

}  // namespace zyra
