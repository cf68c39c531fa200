// The readout speed group: READOUT SPEED and the readout frequency. A new speed changes the sensor's
// timing, so the HDR setting and the exposure are written again and the timing-dependent groups are
// read again. The
// two-speed variant of the Z50169 shows its speeds as 1 and 2, which are not its register values.
#include "iidc2/common/attribute_words.h"
#include "iidc2/gen2/usb_view.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

// What a new readout speed puts out of date; not the speed itself.
constexpr flags<prop_group> k_speedDependents = prop_group::system | prop_group::image_format | prop_group::timing |
                                                prop_group::corrections | prop_group::contrast_gain |
                                                prop_group::exposure;

constexpr int32_t k_fastRegister = 3;
constexpr int32_t k_slowRegister = 2;
constexpr int32_t k_superslowRegister = 1;
constexpr int32_t k_variantSlow = 1;
constexpr int32_t k_variantFast = 2;

}  // namespace

bool viewiidc2usb::is_two_speed_variant() const { return dipswitch_bit15(); }

// The register value of a speed of the two-speed variant: 2 is the fast one, 1 the slow one, which
// is the superslow scan where the options ask for it.
int32_t viewiidc2usb::variant_speed_register(int32_t speed) const {
  if (speed == k_variantSlow) {
    return m_quirkFlags.has(gen2_quirk::superslow_scanspeed) ? k_superslowRegister : k_slowRegister;
  }
  return k_fastRegister;
}

result viewiidc2usb::set_readoutspeed_property(zyra_property& property, uint32_t /*element*/, double value) {
  if (!property.is_writable()) return ZYRAERR_NOTWRITABLE;
  if (!property.is_validvalue(value)) return ZYRAERR_INVALIDPARAM;
  if (&property == &property_at(prop_index::readout_speed)) {
    const auto speed = static_cast<int32_t>(value);
    if (!m_regmap->set_readout_speed(is_two_speed_variant() ? variant_speed_register(speed) : speed)) {
      return ZYRAERR_INVALIDPARAM;
    }
    // Its subarray steps follow the camera once the speed has been chosen.
    if (get_cameratype() == gen2_camera_type::z50180) m_quirkFlags.set(gen2_quirk::subarray_step_rule);
  } else if (&property == &property_at(prop_index::readout_frequency)) {
    iidc2feature* frequency = m_regmap->feature(feature_id::readout_frequency);
    if (frequency == nullptr || !m_regmap->set_real(*frequency, value)) return ZYRAERR_INVALIDPARAM;
  }
  property.set_value(value);
  apply_hdrmode().ignore();  // a refused HDR write leaves the speed set
  m_changes.raise(k_speedDependents);
  apply_exposure_time().ignore();  // answers 1
  return ZYRA_OK;
}

result viewiidc2usb::update_readoutspeed_group(const group_changes& changes) {
  if (!changes.attributes.none()) publish_readoutspeed_choices();
  if (!changes.values.none()) read_readoutspeed_values();
  return ZYRA_OK;
}

// The variant's default is its slow speed where the camera lists a faster one than it starts in;
// the camera is brought to that speed once, while the view opens.
void viewiidc2usb::publish_readoutspeed_choices() {
  iidc2regmap::readout_speeds speeds;
  zyra_property& speed = property_at(prop_index::readout_speed);
  if (get_readoutspeed_list(speeds).succeeded()) {
    const int32_t step = speeds.several ? 1 : 0;
    speed.set_attribute(step != 0 ? iidc2_attr::read_write : iidc2_attr::readable);
    speed.clear_accessflags();
    if (is_two_speed_variant()) {
      speed.set_longrange(speeds.first, k_variantFast, step);
      const bool slowFirst = speeds.highest > speeds.current;
      speed.set_default(slowFirst ? k_variantSlow : k_variantFast);
      if (slowFirst && m_opening) m_regmap->set_readout_speed(variant_speed_register(k_variantSlow));
    } else {
      speed.set_longrange(speeds.first, speeds.highest, step);
      speed.set_default(speeds.current);
    }
    speed.set_effective(m_regmap->has_readout_speed_bit30());
  }
  gen2_range range;
  if (get_readoutfrequency_range(range).failed()) return;
  zyra_property& frequency = property_at(prop_index::readout_frequency);
  flags<prop_attr> attributes = iidc2_attr::readable;
  if (range.minimum != range.maximum) {
    attributes = iidc2_attr::read_write | prop_attr::round_up;
    if (frequency.get_attribute().has(prop_attr::irregular)) attributes |= prop_attr::irregular;
  }
  frequency.set_attribute(attributes);
  frequency.clear_accessflags();
  frequency.set_range(range.minimum, range.maximum, range.step);
  frequency.set_default(range.value);
  frequency.set_effective(true);
}

void viewiidc2usb::read_readoutspeed_values() {
  zyra_property& speed = property_at(prop_index::readout_speed);
  if (is_two_speed_variant()) {
    speed.set_value(speed.get_default(), 0, true);
  } else if (iidc2feature* entry = m_regmap->feature(feature_id::readout_speed); entry != nullptr) {
    const std::optional<uint32_t> read = m_regmap->get_int(*entry);
    if (read.has_value() && *read >= 1 && *read <= 3) {
      speed.set_value(static_cast<double>(*read), 0, true);
    } else {
      speed.set_value(speed.has_default() ? speed.get_default() : 1, 0, true);
    }
  }
  zyra_property& frequency = property_at(prop_index::readout_frequency);
  if (!frequency.is_readable()) return;
  if (iidc2feature* entry = m_regmap->feature(feature_id::readout_frequency); entry != nullptr) {
    if (const std::optional<double> read = m_regmap->get_real(*entry)) frequency.set_value(*read, 0, true);
  }
}

}  // namespace zyra
