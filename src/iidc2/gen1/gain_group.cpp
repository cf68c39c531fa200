// The gain group: CONTRAST GAIN is the camera's GAIN register, shown on the models with a direct
// gain table as the gain factor the register stands for while DIRECT GAIN MODE is ON; HIGH DYNAMIC
// RANGE MODE switches the camera's own.
#include <algorithm>
#include <cmath>
#include <vector>

#include "base/whole_number.h"
#include "iidc2/common/attribute_words.h"
#include "iidc2/common/direct_gain.h"
#include "iidc2/common/gain_group.h"
#include "iidc2/gen1/view.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/property_publishing.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

constexpr int32_t k_off = propvalue::off_on::off;
constexpr int32_t k_on = propvalue::off_on::on;
constexpr double k_factorStep = 0.01;

constexpr flags<prop_attr> k_factorBits = flags<prop_attr>::from_word(0xC00000);  // rounded and clamped

}  // namespace

bool viewiidc2::is_directgain_on() { return is_readable_as(prop_index::direct_gain_mode, k_on); }

bool viewiidc2::converts_gain() { return !m_contrastGainTable.empty() && is_directgain_on(); }

// A register value outside the table shows as the nearest end.
double viewiidc2::gain_factor(double registerValue) { return direct_gain_of(m_contrastGainTable, registerValue); }

// The first entry not below the factor, or the last.
double viewiidc2::gain_register(double factor) { return direct_gain_register(m_contrastGainTable, factor); }

gain_group viewiidc2::gain_properties() { return gain_group_of(*this, *m_regmap); }

// The camera has no full-well switch; a direct gain table turns the register into its factor.
result viewiidc2::set_gain_property(zyra_property& property, uint32_t /*element*/, double value) {
  return set_gain_group_property(gain_properties(), {.fullWell = false, .factors = m_contrastGainTable}, property,
                                 value);
}

void viewiidc2::publish_gain(bool values, bool attributes) {
  iidc2feature* gain = m_regmap->feature(feature_id::gain);
  if (gain == nullptr) return;
  m_regmap->load_numeric_feature(*gain, false);
  if (!gain->present() || gain->kind != IIDC2KIND_NUMERIC) return;
  std::optional<iidc2rangeinfo> range = m_regmap->get_numeric_range(*gain);
  if (!range) return;
  const double lo = std::min(range->minimum, range->maximum);
  const double hi = std::max(range->minimum, range->maximum);
  const double c = std::clamp(range->value, lo, hi);
  zyra_property& mode = property_at(prop_index::direct_gain_mode);
  if (m_opening && !m_contrastGainTable.empty()) {
    if (attributes) {
      const std::vector<int32_t> choices = {k_off, k_on};
      publish_list(mode, choices, {.attributes = iidc2_attr::read_write});
    }
    if (values) {
      // Off again: CONTRAST GAIN is the register value once more.
      mode.set_value(k_off, 0, true);
      property_at(prop_index::contrast_gain).set_type(prop_type::integer);
    }
  }
  if (!attributes) return;
  zyra_property& contrast = property_at(prop_index::contrast_gain);
  if (converts_gain()) {
    contrast.set_attribute(gain_factor(lo) < gain_factor(hi) ? iidc2_attr::read_write : iidc2_attr::readable);
    contrast.add_attribute(k_factorBits);
    contrast.set_range(gain_factor(lo), gain_factor(hi), k_factorStep);
    contrast.set_default(gain_factor(c));
  } else {
    contrast.set_attribute(lo < hi ? iidc2_attr::read_write : iidc2_attr::readable);
    contrast.remove_attribute(k_factorBits);
    const numeric_scale& scale = std::get<numeric_cache>(gain->cache).scale;
    contrast.set_range(lo, hi, scale.stepOverride >= 1 ? scale.stepOverride : scale.scale);
    contrast.set_default(c);
  }
  contrast.set_effective(!(is_triggermode_sequential() && is_readable(prop_index::preset_feature_contrast_gain)));
}

void viewiidc2::publish_dynamic_range() { offer_dynamic_range(gain_properties()); }

result viewiidc2::update_gain_group(const group_changes& changes) {
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  if (!values && !attributes) return ZYRA_OK;
  publish_gain(values, attributes);
  zyra_property& contrast = property_at(prop_index::contrast_gain);
  if (values && contrast.is_readable()) {
    if (std::optional<double> read = m_regmap->get_gain()) {
      contrast.set_value(converts_gain() ? gain_factor(*read) : *read, 0, true);
    }
  }
  if (attributes && m_opening) publish_dynamic_range();
  if (values) read_dynamic_range(gain_properties());
  return ZYRA_OK;
}

}  // namespace zyra
