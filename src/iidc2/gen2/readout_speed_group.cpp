// The readout speed group: READOUT SPEED and the readout frequency. A new speed changes the sensor's
// timing, so the HDR setting and the exposure are written again and the timing-dependent groups are
// read again. The two-speed variant of the Z50169 shows its speeds as 1 and 2, which are not its
// register values.
#include "iidc2/common/attribute_words.h"
#include "iidc2/gen2/coax_view.h"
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
constexpr int32_t k_lowestRegister = 1;
constexpr int32_t k_highestRegister = 3;

bool is_speed_register(std::optional<uint32_t> value) {
  return value.has_value() && *value >= k_lowestRegister && *value <= k_highestRegister;
}

int32_t listed_step(const iidc2regmap::readout_speeds& speeds) { return speeds.several ? 1 : 0; }

int_limits listed_range(const iidc2regmap::readout_speeds& speeds) {
  return {.min = speeds.first, .max = speeds.highest, .step = listed_step(speeds)};
}

}  // namespace

// ---- Shared by both links ----

// The speed's range and default, settable where the camera lists more than one speed; in effect as
// the camera's inquiry says.
void viewiidc2base::publish_readoutspeed(bool several, const int_limits& range, int32_t initial) {
  zyra_property& speed = property_at(prop_index::readout_speed);
  speed.set_attribute(several ? iidc2_attr::read_write : iidc2_attr::readable);
  speed.clear_accessflags();
  speed.set_longrange(range.min, range.max, range.step);
  speed.set_default(initial);
  speed.set_effective(m_regmap->has_readout_speed_bit30());
}

// A speed the camera took: stored, and what follows the sensor's timing written again.
result viewiidc2base::take_readoutspeed(zyra_property& speed, double value) {
  speed.set_value(value);
  apply_hdrmode().ignore();  // a refused HDR write leaves the speed set
  m_changes.raise(k_speedDependents);
  apply_exposure_time().ignore();  // answers 1
  return ZYRA_OK;
}

std::optional<uint32_t> viewiidc2base::read_readoutspeed_register() {
  iidc2feature* entry = m_regmap->feature(feature_id::readout_speed);
  return entry != nullptr ? m_regmap->get_int(*entry) : std::nullopt;
}

// ---- The USB view ----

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
  return take_readoutspeed(property, value);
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
  if (get_readoutspeed_list(speeds).succeeded()) {
    if (is_two_speed_variant()) {
      const bool slowFirst = speeds.highest > speeds.current;
      publish_readoutspeed(speeds.several, {.min = speeds.first, .max = k_variantFast, .step = listed_step(speeds)},
                           slowFirst ? k_variantSlow : k_variantFast);
      if (slowFirst && m_opening) m_regmap->set_readout_speed(variant_speed_register(k_variantSlow));
    } else {
      publish_readoutspeed(speeds.several, listed_range(speeds), speeds.current);
    }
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
  } else if (m_regmap->feature(feature_id::readout_speed) != nullptr) {
    const std::optional<uint32_t> read = read_readoutspeed_register();
    if (is_speed_register(read)) {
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

// ---- The coaxial view ----

// A substituted model runs at the two speeds its open kept: 2 is the fast one, anything else the
// one it keeps.
int32_t viewiidc2coax::speed_register(int32_t speed) const {
  if (!m_featureQuirks.has(coax_feature_quirk::substituted_model)) return speed;
  return speed == k_variantFast ? m_readoutSpeedFast : m_readoutSpeedKeep;
}

result viewiidc2coax::set_readoutspeed_property(zyra_property& property, uint32_t /*element*/, double value) {
  if (!property.is_writable()) return ZYRAERR_NOTWRITABLE;
  if (!property.is_validvalue(value)) return ZYRAERR_INVALIDPARAM;
  if (&property != &property_at(prop_index::readout_speed)) return ZYRAERR_INVALIDPARAM;
  const int32_t wanted = speed_register(static_cast<int32_t>(value));
  if (wanted < k_lowestRegister || wanted > k_highestRegister) return ZYRAERR_INVALIDPARAM;
  iidc2feature* entry = m_regmap->feature(feature_id::readout_speed);
  if (entry == nullptr || !m_regmap->set_int(*entry, static_cast<uint32_t>(wanted))) return ZYRAERR_INVALIDPARAM;
  return take_readoutspeed(property, value);
}

result viewiidc2coax::update_readoutspeed_group(const group_changes& changes) {
  if (!changes.attributes.none()) publish_coax_readoutspeed();
  if (!changes.values.none()) read_coax_readoutspeed();
  return ZYRA_OK;
}

// A substituted model shows 1 and 2; its default is the speed the camera ran at when the view
// opened, kept for the later refreshes.
void viewiidc2coax::publish_coax_readoutspeed() {
  iidc2regmap::readout_speeds speeds;
  if (get_readoutspeed_list(speeds).failed()) return;
  if (!m_featureQuirks.has(coax_feature_quirk::substituted_model)) {
    publish_readoutspeed(speeds.several, listed_range(speeds), speeds.current);
    return;
  }
  if (m_opening) {
    const std::optional<uint32_t> read = read_readoutspeed_register();
    const int64_t running = is_speed_register(read) ? static_cast<int64_t>(*read) : speeds.highest;
    m_readoutSpeedDefault = running == m_readoutSpeedFast ? k_variantFast : k_variantSlow;
  }
  publish_readoutspeed(speeds.several, {.min = k_variantSlow, .max = k_variantFast, .step = 1}, m_readoutSpeedDefault);
}

// A speed outside the three leaves the property as it was.
void viewiidc2coax::read_coax_readoutspeed() {
  const std::optional<uint32_t> read = read_readoutspeed_register();
  if (!is_speed_register(read)) return;
  double shown = *read;
  if (m_featureQuirks.has(coax_feature_quirk::substituted_model)) {
    shown = static_cast<int64_t>(*read) == m_readoutSpeedFast ? k_variantFast : k_variantSlow;
  }
  property_at(prop_index::readout_speed).set_value(shown, 0, true);
}

}  // namespace zyra
