// The legacy features and the other extended-parameter blocks of the base camera object.
#include "module/legacy_features.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "module/camera_object.h"
#include "module/request_dispatch.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"

namespace zyra {
namespace {

// Ids from 0x80000000 up, such as 0x801F0110, turn negative here. The bits stay the same, so
// comparisons hold as long as both sides went through this cast.
constexpr int32_t id_of(uint32_t id) { return static_cast<int32_t>(id); }

// Where a legacy feature's mode property comes from.
enum class mode_source { none, fixed, feature14, feature15 };

// The member mode_id is read only for mode_source::fixed. For feature14 and feature15 the id comes
// from the arguments of legacy_feature, because it depends on the camera object and cannot stand
// in a constant table.
struct legacy_feature_row {
  int32_t index;
  uint32_t value_id;
  mode_source mode;
  uint32_t mode_id = 0;  // for mode_source::fixed
};

// The one property id without a catalogue name that a legacy feature uses.
constexpr uint32_t k_feature20ValueId = 0x00300140;
// Feature 2 is an older number of feature 19.
constexpr int32_t k_aliasFeature = 2;
// Only the table lookup is redirected. The calling blocks go on with number 2 in their own checks,
// so a rule added for feature 19 by number would not reach a host that asks for 2.
constexpr int32_t k_aliasTarget = 19;

// Several features share a property: 6 and 17 use light_mode, 1 and 18 use contrast_offset. The
// feature number therefore still matters after the lookup. In rows 16 and 21 the mode id equals
// the value id, which later code takes as "no separate mode property".
constexpr legacy_feature_row k_features[] = {
    {.index = 1, .value_id = prop_id::contrast_offset, .mode = mode_source::none},
    {.index = 6, .value_id = prop_id::light_mode, .mode = mode_source::none},
    {.index = 7,
     .value_id = prop_id::whitebalance_temperature,
     .mode = mode_source::fixed,
     .mode_id = prop_id::whitebalance_mode},
    {.index = 14, .value_id = prop_id::exposure_time, .mode = mode_source::feature14},
    {.index = 15, .value_id = prop_id::sensor_temperature, .mode = mode_source::feature15},
    {.index = 16,
     .value_id = prop_id::mechanical_shutter,
     .mode = mode_source::fixed,
     .mode_id = prop_id::mechanical_shutter},
    {.index = 17, .value_id = prop_id::light_mode, .mode = mode_source::none},
    {.index = 18, .value_id = prop_id::contrast_offset, .mode = mode_source::none},
    {.index = 19, .value_id = prop_id::contrast_gain, .mode = mode_source::none},
    {.index = 20, .value_id = k_feature20ValueId, .mode = mode_source::none},
    {.index = 21,
     .value_id = prop_id::sensor_temperature_target,
     .mode = mode_source::fixed,
     .mode_id = prop_id::sensor_temperature_target},
    {.index = 22, .value_id = prop_id::sensitivity, .mode = mode_source::fixed, .mode_id = prop_id::sensitivity_mode},
    {.index = 23, .value_id = prop_id::trigger_times, .mode = mode_source::none},
};

// Features whose host numbers count from 0 where the property counts from 1.
bool counts_from_zero(int32_t feature) { return feature == 6 || feature == 17; }
// Features whose range values the legacy block does not carry.
constexpr int32_t k_shutterFeature = 16;
constexpr int32_t k_coolerFeature = 15;
constexpr int32_t k_exposureFeature = 14;
constexpr int32_t k_whitebalanceFeature = 7;
constexpr int32_t k_sensitivityFeature = 22;
// Both numbers lead to contrast_offset but are treated differently. Feature 1 has its default
// mirrored in put_range, and feature 18 is refused for set and get unless the property is
// effective. The inquiry demands an effective property for both.
constexpr int32_t k_offsetFeature = 1;
constexpr int32_t k_offsetFeatureAlt = 18;

// Mask bits of the feature blocks.
enum class feature_part : uint32_t {
  // The set/get block and the inquiry block use the same bit numbers for different things, so
  // value and minimum are both 0x4. A mask must be read with the names of the block it came from,
  // and a switch could not list both names.
  mode = 0x2,
  value = 0x4,
  minimum = 0x4,  // of the inquiry block
  maximum = 0x8,
  step = 0x10,
  default_value = 0x20,
  unit = 0x40,
};
constexpr uint32_t bit(feature_part part) { return static_cast<uint32_t>(part); }
constexpr uint32_t k_capabilitiesBit = 0x2;  // the inquiry's flag word
// 127 is 0x7F, which covers the inquiry's parts from 0x2 to 0x40. Bit 0x1 is included too, but the
// inquiry answers nothing for it.
constexpr uint32_t k_defaultInquiryMask = 127;

constexpr uint32_t fword(feature_flag f) { return static_cast<uint32_t>(f); }
constexpr uint32_t k_onManual = fword(feature_flag::on) | fword(feature_flag::manual);
constexpr uint32_t k_onAutomatic = fword(feature_flag::on) | fword(feature_flag::automatic);
// This is a mask for testing the two bits together. Both set is a contradiction that some of the
// mode translations refuse, and neither set means the host named no on/off state.
constexpr uint32_t k_onOff = fword(feature_flag::on) | fword(feature_flag::off);

// ---- Block offsets ----
constexpr size_t k_featureIndex = 16;
constexpr size_t k_featureFlags = 20;
constexpr size_t k_featureValue = 24;
// A successful call returns this number, which is the end of the value field: 24 + 4 = 28. It is
// also the minimum size of the feature block in k_extparams, so the two must change together.
constexpr int32_t k_featureAnswer = 28;
// From here the inquiry layout departs from the feature block: the minimum lies where the other
// block keeps its value.
constexpr size_t k_inquiryMin = 24;
constexpr size_t k_inquiryMax = 28;
constexpr size_t k_inquiryStep = 32;
constexpr size_t k_inquiryDefault = 36;
constexpr size_t k_inquiryUnit = 40;
constexpr size_t k_unitBytes = 16;
// The end of the unit text, 40 + 16 = 56, is returned on success and is also the minimum size in
// k_extparams.
constexpr int32_t k_inquiryAnswer = 56;

bool is_cooler(int32_t mode_id) {
  return mode_id == id_of(prop_id::sensor_cooler) || mode_id == id_of(prop_id::sensor_cooler_fan);
}

// An attribute record that could not be read counts as lacking the attribute, so callers can pass
// the result of read_property_attr without testing it first.
bool attr_has(const std::optional<zyra_propattr>& attr, prop_attr bit) {
  return attr && flags<prop_attr>::from_word(attr->attribute).has(bit);
}

// ---- Mode property values from the host's flags, and back ----

// The mode value a set asks for: a value, nothing to set (nullopt), or a refusal.
struct mode_choice {
  // The default state, OK without a value, means the request is accepted but leaves the mode as it
  // is. set_feature_mode then writes nothing and still reports the mode part as answered.
  result answer = ZYRA_OK;
  std::optional<double> value;
};

mode_choice exposure_control_from(uint32_t f) {
  using namespace propvalue::exposure_time_control;
  // The contradiction must be caught before the next test, which looks at the off bit alone and
  // would take on and off together as off.
  if ((f & k_onOff) == k_onOff) return {ZYRAERR_INVALIDPARAM};
  if ((f & fword(feature_flag::off)) != 0) return {.value = off};
  // From here the whole word is compared, so an extra bit leads to a refusal. On with manual gives
  // normal, while on with automatic falls through to the error.
  if (f == fword(feature_flag::on) || f == k_onManual) return {.value = normal};
  if (f == fword(feature_flag::manual) || f == fword(feature_flag::keep_mode)) return {};
  return {ZYRAERR_INVALIDPARAM};
}

mode_choice sensitivity_mode_from(uint32_t f) {
  using namespace propvalue::off_on;
  // The words are compared whole. On alone is refused here, although exposure_control_from accepts
  // it; the host has to say manual, with or without on.
  if (f == fword(feature_flag::manual) || f == k_onManual) return {.value = on};
  if (f == fword(feature_flag::off)) return {.value = off};
  if (f == fword(feature_flag::keep_mode)) return {};
  return {ZYRAERR_INVALIDPARAM};
}

mode_choice cooler_from(uint32_t f) {
  using namespace propvalue::sensor_cooler;
  // Only the on and off bits decide, so on with manual and on with automatic both switch the
  // cooler on. Both bits or neither are refused, which includes keep_mode by itself.
  if ((f & k_onOff) == fword(feature_flag::on)) return {.value = on};
  if ((f & k_onOff) == fword(feature_flag::off)) return {.value = off};
  return {ZYRAERR_INVALIDPARAM};
}

mode_choice shutter_from(uint32_t f) {
  using namespace propvalue::mechanical_shutter;
  // Off is tested first and wins even when on is set as well. Without off, the on bit is required.
  if ((f & fword(feature_flag::off)) != 0) return {.value = open};
  if ((f & fword(feature_flag::on)) == 0) return {ZYRAERR_INVALIDPARAM};
  // Closing the shutter needs manual without automatic. On alone, or on with both manual and
  // automatic, selects the automatic shutter.
  const bool manual_only = (f & fword(feature_flag::manual)) != 0 && (f & fword(feature_flag::automatic)) == 0;
  return {.value = manual_only ? close : auto_};
}

mode_choice whitebalance_from(uint32_t f) {
  using namespace propvalue::whitebalance_mode;
  // No flag word is refused here: whatever lacks the manual bit, keep_mode included, selects the
  // flat mode.
  return {.value = (f & fword(feature_flag::manual)) != 0 ? temperature : flat};
}

// The flags a mode value reads as; nullopt for a value the host has no flags for.
std::optional<uint32_t> target_flags(zyrabase& camera) {
  // An unreadable target is kept apart from a read-only one, because the callers choose different
  // fallbacks: the cooler code assumes automatic, while the target's own mode reads as 0.
  auto attr = read_property_attr(camera, id_of(prop_id::sensor_temperature_target));
  if (!attr) return std::nullopt;
  return attr_has(attr, prop_attr::writable) ? k_onManual : k_onAutomatic;
}

std::optional<uint32_t> flags_of_mode(zyrabase& camera, int32_t mode_id, int32_t value) {
  // A feature without a mode property reads as switched on by hand. For the other modes there are
  // two kinds of unknown value: 0 is written to the host as its flags, while nullopt makes
  // get_feature_parts fail with an invalid parameter.
  if (mode_id == 0) return k_onManual;
  if (mode_id == id_of(prop_id::exposure_time_control)) {
    if (value == propvalue::exposure_time_control::off) return fword(feature_flag::off);
    if (value == propvalue::exposure_time_control::normal) return k_onManual;
    return std::nullopt;
  }
  if (mode_id == id_of(prop_id::sensitivity_mode)) {
    if (value == propvalue::off_on::off) return fword(feature_flag::off);
    if (value == propvalue::off_on::on) return k_onManual;
    return 0u;
  }
  if (is_cooler(mode_id)) {
    if (value == propvalue::sensor_cooler::off) return fword(feature_flag::off);
    if (value == propvalue::sensor_cooler::on) {
      // A running cooler counts as manual only if the host can also set the target temperature.
      // With a fixed or unreadable target it reads as automatic, as the max mode does.
      auto target = target_flags(camera);
      return target.value_or(k_onAutomatic) == k_onManual ? k_onManual : k_onAutomatic;
    }
    if (value == propvalue::sensor_cooler::max) return k_onAutomatic;
    return 0u;
  }
  // The value read from the property is a temperature and says nothing about a mode, so it is
  // ignored. The flags come from whether the target can be written.
  if (mode_id == id_of(prop_id::sensor_temperature_target)) return target_flags(camera).value_or(0u);
  if (mode_id == id_of(prop_id::mechanical_shutter)) {
    if (value == propvalue::mechanical_shutter::auto_) return k_onAutomatic;
    if (value == propvalue::mechanical_shutter::close) return k_onManual;
    if (value == propvalue::mechanical_shutter::open) return fword(feature_flag::off);
    return std::nullopt;
  }
  if (mode_id == id_of(prop_id::whitebalance_mode)) {
    if (value == propvalue::whitebalance_mode::flat) return fword(feature_flag::off);
    if (value == propvalue::whitebalance_mode::temperature) return k_onManual;
    return std::nullopt;
  }
  return std::nullopt;
}

// The float of a legacy block as the host meant it: six significant digits, as it would print it.
double legacy_float(float value) {
  // Widening a float keeps its binary error: 0.1f becomes 0.10000000149. Printed with six digits
  // it is "0.1", which parses to the double 0.1. The price is that longer numbers are rounded, so
  // 1234567 becomes 1234570.
  char text[32];
  auto printed =
      std::to_chars(std::begin(text), std::end(text), static_cast<double>(value), std::chars_format::general, 6);
  double parsed = 0;
  std::from_chars(std::begin(text), printed.ptr, parsed);
  return parsed;
}

// The feature's ids, or the reason there are none.
result feature_ids(zyrabase& camera, int32_t feature, legacy_feature_ids& ids) {
  int32_t value_id = 0;
  int32_t mode_id = 0;
  result value = camera.get_featurevalueid(feature, value_id);
  camera.get_featuremodeid(feature, mode_id).ignore();  // 0 means none
  // A feature fails only when it has neither id. If just the value id is missing, value_id stays 0
  // and the feature can still be used through its mode.
  if (value.failed() && mode_id == 0) return value;
  ids = {.value_id = value.failed() ? 0 : value_id, .mode_id = mode_id};
  return ZYRA_OK;
}

result set_feature_mode(zyrabase& camera, int32_t mode_id, uint32_t f, uint32_t& answered) {
  mode_choice choice;
  if (mode_id == id_of(prop_id::exposure_time_control)) {
    choice = exposure_control_from(f);
  } else if (mode_id == id_of(prop_id::sensitivity_mode)) {
    choice = sensitivity_mode_from(f);
  } else if (is_cooler(mode_id)) {
    choice = cooler_from(f);
  } else if (mode_id == id_of(prop_id::mechanical_shutter)) {
    choice = shutter_from(f);
  } else if (mode_id == id_of(prop_id::whitebalance_mode)) {
    choice = whitebalance_from(f);
  } else {
    // This branch takes the ids that have no translation above, among them 0 and
    // sensor_temperature_target. Nothing is written to the camera. The mode part counts as
    // answered if the flags contain on, manual or keep_mode, so off alone leaves it unanswered.
    if ((f & (k_onManual | fword(feature_flag::keep_mode))) != 0) answered |= bit(feature_part::mode);
    return ZYRA_OK;
  }
  // A refused flag word ends the call before anything is written, and the caller then does not go
  // on to the value part.
  ZYRA_TRY(choice.answer);
  if (choice.value) {
    result written = camera.set_propertyvalue(true, mode_id, *choice.value, 0);
    // The exposure control is a convenience: the value written after it still counts.
    if (written.failed() && mode_id != id_of(prop_id::exposure_time_control)) return written;
  }
  answered |= bit(feature_part::mode);
  return ZYRA_OK;
}

result set_feature_value(zyrabase& camera, int32_t feature, int32_t value_id, float host_value, uint32_t& answered) {
  double value = legacy_float(host_value);
  // The shift comes before the step rounding, so the rounding works on the property's own
  // numbering. Host value 0 becomes property value 1; get_feature_parts subtracts it again.
  if (counts_from_zero(feature)) value += 1;
  auto attr = read_property_attr(camera, value_id);
  if (attr) {
    const auto word = flags<prop_attr>::from_word(attr->attribute);
    const auto type = static_cast<prop_type>(attr->attribute & static_cast<uint32_t>(prop_attr::type_mask));
    // Regular integer properties get a multiple of their step, cut towards zero. With a step of 2,
    // a host value of 7 gives trunc(3.5) * 2 = 6. The zero test avoids a division by zero, and
    // without readable attributes the value goes out as it is.
    if (type == prop_type::integer && !word.has(prop_attr::irregular) && attr->step != 0)
      value = std::trunc(value / attr->step) * attr->step;
  }
  ZYRA_TRY(camera.set_propertyvalue(true, value_id, value, 0));
  answered |= bit(feature_part::value);
  return ZYRA_OK;
}

result get_feature_parts(zyrabase& camera, int32_t feature, const legacy_feature_ids& ids, uint32_t mask,
                         const wire_block& block, uint32_t& answered) {
  if ((mask & bit(feature_part::value)) != 0) {
    double value = 0;
    // The shutter has no value besides its mode, so no property is read. The host gets 0 and the
    // value part still counts as answered.
    result read =
        feature == k_shutterFeature ? result{ZYRA_OK} : camera.get_propertyvalue(true, ids.value_id, value, 0);
    if (read.succeeded()) {
      if (counts_from_zero(feature)) value -= 1;
      block.put(k_featureValue, static_cast<float>(value));
      answered |= bit(feature_part::value);
    } else if (ids.mode_id == 0 || ids.mode_id == ids.value_id) {
      // A failed value read ends the call only when there is no separate mode property. Otherwise
      // the value bit just stays out of the answered word, and the mode part below can still
      // succeed.
      return ZYRAERR_NOTSUPPORT;
    }
  }
  if ((mask & bit(feature_part::mode)) != 0) {
    double mode = 0;
    // Without a mode id the mode stays 0, and flags_of_mode answers on and manual from the id
    // alone.
    if (ids.mode_id != 0) ZYRA_TRY(camera.get_propertyvalue(true, ids.mode_id, mode, 0));
    auto f = flags_of_mode(camera, ids.mode_id, static_cast<int32_t>(mode));
    if (!f) return ZYRAERR_INVALIDPARAM;
    block.put(k_featureFlags, *f);
    answered |= bit(feature_part::mode);
  }
  return ZYRA_OK;
}

// ---- Inquiry capability flags by feature ----

uint32_t whitebalance_caps(zyrabase& camera) {
  const int32_t id = id_of(prop_id::whitebalance_mode);
  const bool temperature = accepts_value(camera, id, propvalue::whitebalance_mode::temperature);
  const bool preset = accepts_value(camera, id, propvalue::whitebalance_mode::user_preset);
  const bool flat = accepts_value(camera, id, propvalue::whitebalance_mode::flat);
  uint32_t caps = 0;
  if (temperature || preset) caps |= fword(feature_flag::manual);
  // The writable flag tells the host that it can switch. That needs the flat mode together with at
  // least one of the two manual modes; a camera with a single choice does not get it.
  if (flat && (temperature || preset)) caps |= fword(feature_flag::writable);
  return caps;
}

uint32_t two_mode_caps(zyrabase& camera, int32_t id, double manual_value, double other_value) {
  const bool manual = accepts_value(camera, id, manual_value);
  const bool other = accepts_value(camera, id, other_value);
  // A camera that accepts only the other value gets no flag at all. Writable needs both values,
  // since it stands for switching between them.
  uint32_t caps = manual ? fword(feature_flag::manual) : 0;
  if (manual && other) caps |= fword(feature_flag::writable);
  return caps;
}

uint32_t cooler_caps(zyrabase& camera, int32_t mode_id, const std::optional<zyra_propattr>& mode_attr) {
  // A missing attribute record ends here too. The inquiry clears it for a cooler whose minimum and
  // maximum mode are equal, so such a cooler reports no mode capabilities.
  if (!attr_has(mode_attr, prop_attr::writable)) return 0;
  const bool off = accepts_value(camera, mode_id, propvalue::sensor_cooler::off);
  const bool on = accepts_value(camera, mode_id, propvalue::sensor_cooler::on);
  const bool max = accepts_value(camera, mode_id, propvalue::sensor_cooler::max);
  uint32_t caps = 0;
  if (off && (on || max)) caps |= fword(feature_flag::writable);
  // The on mode takes precedence over max. With on, the target temperature decides between manual
  // and automatic, by the same rule that flags_of_mode uses for a running cooler, so inquiry and
  // get agree.
  if (on) {
    const bool target_settable = target_flags(camera).value_or(k_onAutomatic) == k_onManual;
    caps |= target_settable ? fword(feature_flag::manual) : fword(feature_flag::automatic);
  } else if (max) {
    caps |= fword(feature_flag::automatic);
  }
  return caps;
}

uint32_t shutter_caps(zyrabase& camera) {
  const int32_t id = id_of(prop_id::mechanical_shutter);
  const bool automatic = accepts_value(camera, id, propvalue::mechanical_shutter::auto_);
  const bool open = accepts_value(camera, id, propvalue::mechanical_shutter::open);
  const bool close = accepts_value(camera, id, propvalue::mechanical_shutter::close);
  uint32_t caps = 0;
  if (automatic) caps |= fword(feature_flag::automatic);
  if (open) caps |= fword(feature_flag::manual);
  if (close && (automatic || open)) caps |= fword(feature_flag::writable);
  return caps;
}

uint32_t inquiry_caps(zyrabase& camera, int32_t feature, const legacy_feature_ids& ids,
                      const std::optional<zyra_propattr>& value_attr, const std::optional<zyra_propattr>& mode_attr) {
  uint32_t caps = 0;
  // These two flags come from the value property and apply to every feature. The switch then adds
  // the mode flags; only features without a case of their own derive manual from the value
  // property being writable.
  if (attr_has(value_attr, prop_attr::readable)) caps |= fword(feature_flag::range_feature);
  if (attr_has(value_attr, prop_attr::irregular)) caps |= fword(feature_flag::irregular);
  switch (feature) {
    case k_whitebalanceFeature:
      return caps | whitebalance_caps(camera);
    case k_exposureFeature:
      if (ids.mode_id == 0) return caps;
      return caps | two_mode_caps(camera, ids.mode_id, propvalue::exposure_time_control::normal,
                                  propvalue::exposure_time_control::off);
    case k_coolerFeature:
      return caps | cooler_caps(camera, ids.mode_id, mode_attr);
    case k_sensitivityFeature:
      return caps |
             two_mode_caps(camera, id_of(prop_id::sensitivity_mode), propvalue::off_on::on, propvalue::off_on::off);
    case k_shutterFeature:
      return caps | shutter_caps(camera);
    default:
      if (attr_has(value_attr, prop_attr::writable)) caps |= fword(feature_flag::manual);
      return caps;
  }
}

// The unit texts of the inquiry; the degree sign is the single ANSI byte 0xB0.
const char* unit_text(int32_t unit) {
  switch (static_cast<prop_unit>(unit)) {
    case prop_unit::time:
      return "sec";
    case prop_unit::temperature:
      // The literal is split because a hex escape takes every hex digit that follows. Written as
      // one piece, C would be read as part of the number instead of as a letter.
      return "\xB0"
             "C";
    case prop_unit::colour_temperature:
      return "\xB0"
             "K";
    default:
      return nullptr;
  }
}

void put_range(const wire_block& block, int32_t feature, const zyra_propattr& attr, uint32_t mask, uint32_t& answered) {
  const auto word = flags<prop_attr>::from_word(attr.attribute);
  const bool zeros = feature == k_shutterFeature;
  double minimum = zeros ? 0 : attr.min;
  double maximum = zeros ? 0 : attr.max;
  double step = zeros ? 0 : attr.step;
  double default_value = zeros ? 0 : attr.defaultValue;
  // The default is mirrored within the range for feature 1. With a range of 0 to 255 and a
  // property default of 55, the host sees 255 - (55 - 0) = 200. Minimum and maximum stay as they
  // are.
  if (feature == k_offsetFeature && !zeros) default_value = attr.max - (attr.defaultValue - attr.min);
  if (counts_from_zero(feature)) {
    minimum -= 1;
    maximum -= 1;
    default_value -= 1;
    // Both limits have moved by the same amount, so the comparison still tells whether there is
    // more than one choice. A property range of 1 to 4 becomes 0 to 3 with step 1; a single choice
    // gets step 0.
    step = maximum > minimum ? 1 : 0;
  }
  struct part {
    feature_part bit;
    prop_attr needs;
    size_t offset;
    double value;
  };
  const part parts[] = {
      {feature_part::minimum, prop_attr::has_range, k_inquiryMin, minimum},
      {feature_part::maximum, prop_attr::has_range, k_inquiryMax, maximum},
      {feature_part::step, prop_attr::has_step, k_inquiryStep, step},
      {feature_part::default_value, prop_attr::has_default, k_inquiryDefault, default_value},
  };
  for (const part& p : parts) {
    // A part has to be asked for and also be declared by the property's attribute word. The
    // shutter's zeros pass the same test, so they are written only for parts the property claims
    // to have.
    if ((mask & bit(p.bit)) == 0 || !word.has(p.needs)) continue;
    if (block.put(p.offset, static_cast<float>(p.value))) answered |= bit(p.bit);
  }
}

void put_unit(const wire_block& block, int32_t unit, uint32_t& answered) {
  if (!block.fits(k_inquiryUnit, k_unitBytes)) return;
  char text[k_unitBytes] = {};
  const char* known = unit_text(unit);
  if (known != nullptr) {
    // The terminator is not copied. It comes from the zeroed buffer, so a unit text has to stay
    // shorter than 16 bytes.
    std::memcpy(text, known, std::strlen(known));
    answered |= bit(feature_part::unit);
  }
  // All 16 bytes are written even for an unknown unit. This clears whatever the host had there,
  // while the unit bit stays unanswered.
  std::memcpy(block.bytes().data() + k_inquiryUnit, text, k_unitBytes);
}

// The working mask of a feature set: the mode part is asked unless the flags name no mode.
uint32_t set_mask(uint32_t mask, uint32_t f) {
  // The host's mode bit is overruled by the flags. Mask 4 with on set becomes 6, and mask 6 with
  // only value_only set becomes 4. With mask 0 the results are 7 and 5. Flags of 0 also name no
  // mode.
  const bool names_mode = (f & ~fword(feature_flag::value_only)) != 0;
  if (mask == 0) return names_mode ? 7 : 5;
  return names_mode ? (mask | bit(feature_part::mode)) : (mask & ~bit(feature_part::mode));
}
// A get reads the mode even when the host asked for the value alone: mask 4 becomes 6. The
// answered word can therefore hold a bit that the host did not request.
uint32_t get_mask(uint32_t mask) { return mask == 0 ? 7 : (mask | bit(feature_part::mode)); }

}  // namespace

std::optional<legacy_feature_ids> legacy_feature(int32_t index, int32_t feature14_mode, int32_t feature15_mode) {
  // The alias is resolved before the search, since the table has no row 2. An index without a row
  // gives nullopt, whereas a known feature without a mode gives ids with mode_id 0.
  if (index == k_aliasFeature) index = k_aliasTarget;
  for (const legacy_feature_row& row : k_features) {
    if (row.index != index) continue;
    legacy_feature_ids ids{.value_id = id_of(row.value_id)};
    switch (row.mode) {
      case mode_source::none:
        break;
      case mode_source::fixed:
        ids.mode_id = id_of(row.mode_id);
        break;
      case mode_source::feature14:
        ids.mode_id = feature14_mode;
        break;
      case mode_source::feature15:
        ids.mode_id = feature15_mode;
        break;
    }
    return ids;
  }
  return std::nullopt;
}

std::optional<zyra_propattr> read_property_attr(zyrabase& camera, int32_t id) {
  zyra_propattr attr{};
  // The request travels inside the record: size and id have to be filled in before the call,
  // because get_propertyattr receives nothing but the bytes and the leading flag.
  attr.size = ZYRA_PROPATTR_SIZE;
  attr.id = id;
  if (camera.get_propertyattr(true, std::span<uint8_t>(reinterpret_cast<uint8_t*>(&attr), sizeof attr)).failed())
    return std::nullopt;
  return attr;
}

bool accepts_value(zyrabase& camera, int32_t id, double value) {
  double asked = value;
  // Success alone is not enough. The query works on its own copy, and the value counts as accepted
  // only if it comes back unchanged.
  return camera.query_propertyvalue(true, id, asked, 0).succeeded() && asked == value;
}

result zyrabase::get_featurevalueid(int32_t feature, int32_t& id) {
  auto ids = legacy_feature(feature, m_feature14ModeId, m_feature15ModeId);
  if (!ids) return ZYRAERR_NOTSUPPORT;
  id = ids->value_id;
  return ZYRA_OK;
}

result zyrabase::get_featuremodeid(int32_t feature, int32_t& id) {
  auto ids = legacy_feature(feature, m_feature14ModeId, m_feature15ModeId);
  // An unknown feature is not an error here, it just has no mode. feature_ids relies on this and
  // tells the two cases apart by the result of get_featurevalueid.
  id = ids ? ids->mode_id : 0;
  return ZYRA_OK;
}

result zyrabase::extparam_feature(std::span<uint8_t> bytes, int32_t request) {
  const wire_block block(bytes);
  const int32_t feature = block.get<int32_t>(k_featureIndex);
  legacy_feature_ids ids;
  ZYRA_TRY(feature_ids(*this, feature, ids));
  if (feature == k_offsetFeatureAlt && !attr_has(read_property_attr(*this, ids.value_id), prop_attr::effective))
    return ZYRAERR_NOTSUPPORT;

  const auto mask = block.get<uint32_t>(ext_mask_offset);
  uint32_t answered = 0;
  // The set runs before the get, so a request for both answers with the camera's state after the
  // write. If a step fails, the call returns at once: earlier writes stay in the camera and the
  // answered word is not updated.
  if (asks_set(request)) {
    const auto f = block.get<uint32_t>(k_featureFlags);
    const uint32_t working = set_mask(mask, f);
    // The mode goes first, so the value is written under the mode the host has just chosen. A
    // refused mode also keeps the value from being written.
    if ((working & bit(feature_part::mode)) != 0) ZYRA_TRY(set_feature_mode(*this, ids.mode_id, f, answered));
    // The value of the cooler feature is the sensor temperature, and the shutter has only a mode.
    // For both, a set with the value bit skips this step without an error, and the bit stays
    // unanswered.
    if ((working & bit(feature_part::value)) != 0 && feature != k_coolerFeature && feature != k_shutterFeature)
      ZYRA_TRY(set_feature_value(*this, feature, ids.value_id, block.get<float>(k_featureValue), answered));
  }
  if (asks_get(request)) ZYRA_TRY(get_feature_parts(*this, feature, ids, get_mask(mask), block, answered));
  // A call that did nothing is reported as unsupported, for instance a value-only set of the
  // cooler feature.
  if (answered == 0) return ZYRAERR_NOTSUPPORT;
  block.put(ext_answered_offset, answered);
  return k_featureAnswer;
}

result zyrabase::extparam_featureinquiry(std::span<uint8_t> bytes, int32_t) {
  const wire_block block(bytes);
  const int32_t feature = block.get<int32_t>(k_featureIndex);
  if (feature == 0) return ZYRAERR_NOTSUPPORT;
  legacy_feature_ids ids;
  ZYRA_TRY(feature_ids(*this, feature, ids));

  std::optional<zyra_propattr> value_attr;
  if (ids.value_id != 0) value_attr = read_property_attr(*this, ids.value_id);
  std::optional<zyra_propattr> mode_attr;
  // When mode and value are the same property, as for features 16 and 21, the mode record stays
  // empty and the value record alone describes the feature.
  if (ids.mode_id != 0 && ids.mode_id != ids.value_id) mode_attr = read_property_attr(*this, ids.mode_id);
  // A cooler that knows one mode only has no mode to choose.
  if (feature == k_coolerFeature && mode_attr && mode_attr->min == mode_attr->max) mode_attr.reset();
  // Either record is enough to continue. Without a value record the range is left out, but the
  // capability flags can still be answered.
  if (!value_attr && !mode_attr) return ZYRAERR_NOTSUPPORT;
  if ((feature == k_offsetFeature || feature == k_offsetFeatureAlt) && !attr_has(value_attr, prop_attr::effective))
    return ZYRAERR_NOTSUPPORT;

  uint32_t mask = block.get<uint32_t>(ext_mask_offset);
  if (mask == 0) mask = k_defaultInquiryMask;
  uint32_t answered = 0;
  if ((mask & k_capabilitiesBit) != 0 &&
      block.put(k_featureFlags, inquiry_caps(*this, feature, ids, value_attr, mode_attr)))
    answered |= k_capabilitiesBit;
  if (value_attr) put_range(block, feature, *value_attr, mask, answered);
  if ((mask & bit(feature_part::unit)) != 0) put_unit(block, value_attr ? value_attr->unit : 0, answered);
  // Unlike the feature block, the inquiry succeeds even when no part was answered, so the host has
  // to look at this word.
  block.put(ext_answered_offset, answered);
  return k_inquiryAnswer;
}

namespace {
constexpr uint32_t k_exposureElementsId = 0x801F0110;  // EXPOSURE TIME, element form
constexpr uint32_t k_exposureChannelIds[] = {0x801F0111, 0x801F0112, 0x801F0113};
// The ids and the offsets below are parallel lists: entry i of one belongs to entry i of the
// other. Each offset holds an 8-byte double.
constexpr uint32_t k_gainChannelIds[] = {0x80300121, 0x80300122, 0x80300123};
constexpr size_t k_exposureOffsets[] = {16, 24, 32};
constexpr size_t k_gainOffsets[] = {40, 48, 56};
// The last gain starts at 56 and ends at 64. The table's minimum for this block is 40, the end of
// the exposures, so a shorter block can carry exposures without gains.
constexpr size_t k_gainBlockBytes = 64;
constexpr uint32_t k_channelExposures = 0x1;
constexpr uint32_t k_channelGains = 0x2;
constexpr uint32_t k_defaultChannelMask = k_channelExposures | k_channelGains;

// One family of three channel values: written when any is given (not negative), or read.
result channel_values(zyrabase& camera, const wire_block& block, const uint32_t (&ids)[3], const size_t (&offsets)[3],
                      bool set) {
  if (set) {
    bool any = false;
    for (size_t offset : offsets) any = any || block.get<double>(offset, -1) >= 0;
    if (!any) return ZYRA_OK;
    for (size_t i = 0; i < 3; ++i) {
      const double value = block.get<double>(offsets[i], -1);
      // A negative channel is left as it is: 0.01, -1, 0.02 writes the first and third only, while
      // 0 counts as a value. A failure stops the loop, and the channels written before it keep
      // their new values.
      if (value >= 0) ZYRA_TRY(camera.set_propertyvalue(true, id_of(ids[i]), value, 0));
    }
    return ZYRA_OK;
  }
  for (size_t i = 0; i < 3; ++i) {
    double value = 0;
    ZYRA_TRY(camera.get_propertyvalue(true, id_of(ids[i]), value, 0));
    block.put(offsets[i], value);
  }
  return ZYRA_OK;
}
}  // namespace

result zyrabase::extparam_channelexposuregain(std::span<uint8_t> bytes, int32_t request) {
  const wire_block block(bytes);
  auto attr = read_property_attr(*this, id_of(k_exposureElementsId));
  if (!attr_has(attr, prop_attr::follows_ratios)) return ZYRAERR_NOTSUPPORT;
  uint32_t mask = block.get<uint32_t>(ext_mask_offset);
  if (mask == 0) mask = k_defaultChannelMask;
  // Gains asked for in a block that is too short are dropped without an error. The host sees it
  // from the missing bit in the answered word.
  const bool gains = (mask & k_channelGains) != 0 && block.size() >= k_gainBlockBytes;
  uint32_t answered = 0;
  // The set pass comes first, so that a request for both reads back what the camera holds after
  // the writes.
  for (bool set : {true, false}) {
    if (set ? !asks_set(request) : !asks_get(request)) continue;
    if ((mask & k_channelExposures) != 0) {
      ZYRA_TRY(channel_values(*this, block, k_exposureChannelIds, k_exposureOffsets, set));
      answered |= k_channelExposures;
    }
    if (gains) {
      ZYRA_TRY(channel_values(*this, block, k_gainChannelIds, k_gainOffsets, set));
      answered |= k_channelGains;
    }
  }
  block.put(ext_answered_offset, answered);
  return ZYRA_OK;
}

namespace {
// The trigger-option block: the exposure-control value, the delay and the exposure, the last word.
constexpr size_t k_triggerControl = 16;
constexpr size_t k_triggerDelay = 24;
constexpr size_t k_triggerExposure = 32;
constexpr size_t k_triggerLast = 40;
}  // namespace

// The block becomes the views' trigger-parameter record both ways; a get starts from the request
// word alone, so that nothing of the host's block is taken for an answer.
result zyrabase::extparam_triggeroptions(std::span<uint8_t> bytes, int32_t request) {
  const wire_block block(bytes);
  if (asks_set(request)) {
    // The mask has two roles: it goes in as the parts the host asks for, and whatever the record
    // holds after the call is reported as answered.
    trigger_params_record record{.mask = block.get<uint32_t>(ext_mask_offset),
                                 .exposureControl = block.get<int32_t>(k_triggerControl),
                                 .delay = block.get<double>(k_triggerDelay),
                                 .exposure = block.get<double>(k_triggerExposure),
                                 .last = block.get<int32_t>(k_triggerLast)};
    ZYRA_TRY(set_triggeroptions(record));
    block.put(ext_answered_offset, record.mask);
  }
  if (asks_get(request)) {
    trigger_params_record record{.mask = block.get<uint32_t>(ext_mask_offset)};
    ZYRA_TRY(get_triggeroptions(record));
    block.put(k_triggerControl, record.exposureControl);
    block.put(k_triggerDelay, record.delay);
    block.put(k_triggerExposure, record.exposure);
    block.put(k_triggerLast, record.last);
    block.put(ext_answered_offset, record.mask);
  }
  return ZYRA_OK;
}

namespace {
constexpr size_t k_infoMode = 16;
constexpr size_t k_infoWord = 20;
// This word lies at 8 in the record but at 20 in the block, so it needs its own copy step, unlike
// the six values whose offsets agree.
constexpr size_t k_recordWord = 8;
constexpr uint32_t k_infoModeMask = 0x2;  // the block asks which modes have information
constexpr uint32_t k_infoWordFlag = 0x1;
// The six 8-byte values and their flags, at the same offsets in the block and the record.
constexpr std::array<std::pair<uint32_t, size_t>, 6> k_infoValues{
    {{0x20, 48}, {0x40, 56}, {0x80, 64}, {0x100, 72}, {0x200, 80}, {0x400, 88}}};
constexpr int32_t k_triggerInfoAnswer = 96;
// The legacy trigger mode that stands for every mode with information.
constexpr int32_t k_everyMode = 1;
}  // namespace

result zyrabase::extparam_triggerinfo(std::span<uint8_t> bytes, int32_t) {
  const wire_block block(bytes);
  uint32_t modes = 0;
  // Every failure here is turned into an unknown parameter id. host_form leaves that code alone,
  // so the host sees the block as unknown rather than as unsupported.
  if (get_triggerinfo_modes(modes).failed()) return ZYRAERR_UNKNOWNPARAMID;
  const auto asked = block.get<uint32_t>(ext_mask_offset);
  int32_t mode = block.get<int32_t>(k_infoMode);
  // The mode bit with mode 0 is a question of its own: the set of modes that have information is
  // returned, and nothing else in the block is answered.
  if ((asked & k_infoModeMask) != 0 && mode == 0) {
    block.put(k_infoMode, modes);
    block.put(ext_answered_offset, k_infoModeMask);
    return k_triggerInfoAnswer;
  }
  // Without the mode bit, the value in the block is ignored and the camera's current trigger mode
  // is used.
  if ((asked & k_infoModeMask) == 0) ZYRA_TRY(get_triggermode(mode));
  // The mode is tested as a bit against the available set. With modes 0x6, mode 4 passes and mode
  // 8 is refused. Mode 1 is widened to the whole set for this test only; get_triggerinfo still
  // receives the 1.
  const uint32_t wanted = mode == k_everyMode ? modes : static_cast<uint32_t>(mode);
  if ((wanted & modes) == 0) return ZYRAERR_NOTSUPPORT;

  std::array<uint8_t, triggerinfo_record_bytes> record{};
  const wire_block detail(record);
  detail.put<uint32_t>(0, asked);
  detail.put<int32_t>(4, mode);
  ZYRA_TRY(get_triggerinfo(mode, record));
  uint32_t answered = 0;
  if ((asked & k_infoWordFlag) != 0 && block.put(k_infoWord, detail.get<int32_t>(k_recordWord)))
    answered |= k_infoWordFlag;
  for (const auto& [flag, offset] : k_infoValues)
    if ((asked & flag) != 0 && block.put(offset, detail.get<uint64_t>(offset))) answered |= flag;
  block.put(ext_answered_offset, answered);
  return k_triggerInfoAnswer;
}

namespace {
// The grabber parameter record of the view.
struct grabber_record {
  uint32_t parts;
  int32_t selector;
  int32_t values[4];
};
// The record is passed to the view as raw bytes, so its layout has to be exactly six 4-byte fields
// without padding.
static_assert(sizeof(grabber_record) == 24);
constexpr uint32_t k_defaultGrabberParts = 30;
constexpr size_t k_grabberSelector = 16;
constexpr size_t k_grabberValues = 20;
}  // namespace

result zyrabase::extparam_grabberparams(std::span<uint8_t> bytes, int32_t request) {
  const wire_block block(bytes);
  grabber_record record{};
  // The span refers to the record's own storage. It stays valid when the record is assigned anew
  // for the get, and it shows what the calls change.
  const std::span<uint8_t> raw(reinterpret_cast<uint8_t*>(&record), sizeof record);
  uint32_t parts = block.get<uint32_t>(ext_mask_offset);
  if (parts == 0) parts = k_defaultGrabberParts;
  if (asks_set(request)) {
    record.parts = parts;
    record.selector = block.get<int32_t>(k_grabberSelector);
    for (size_t i = 0; i < 4; ++i) record.values[i] = block.get<int32_t>(k_grabberValues + 4 * i);
    ZYRA_TRY(set_grabberparams(raw));
    block.put(ext_answered_offset, record.parts);
  }
  if (asks_get(request)) {
    // The record is rebuilt so that nothing from a preceding set is taken for an answer: the
    // values start at 0, and only the requested parts and the selector go in.
    record = grabber_record{.parts = parts, .selector = block.get<int32_t>(k_grabberSelector)};
    ZYRA_TRY(get_grabberparams(raw));
    for (size_t i = 0; i < 4; ++i) block.put(k_grabberValues + 4 * i, record.values[i]);
    block.put(ext_answered_offset, record.parts);
  }
  return ZYRA_OK;
}

namespace {

constexpr size_t k_speedValue = 16;
constexpr size_t k_speedSensorMode = 20;
constexpr uint32_t k_speedPart = 0x1;
constexpr uint32_t k_sensorModePart = 0x2;
constexpr uint32_t k_slitCapable = 0x2;  // +20 of the inquiry: the sensor offers the slit mode

result readout_time_block(zyrabase& camera, const wire_block& block, int32_t) {
  // The host's number goes in as the starting content of the variable, and the field is
  // overwritten only if the call succeeds.
  double seconds = block.get<double>(k_speedValue);
  result answer = camera.get_readouttime(seconds);
  if (answer.succeeded() && block.put(k_speedValue, seconds)) block.put(ext_answered_offset, k_speedPart);
  return answer;
}

result readout_speed_inquiry(zyrabase& camera, const wire_block& block, int32_t) {
  // The sensor mode field ends at 24, but the minimum for this block is 20. A shorter block stays
  // valid and is simply not asked for its sensor mode.
  const bool has_mode_field = block.fits<int32_t>(k_speedSensorMode);
  uint32_t mask = block.get<uint32_t>(ext_mask_offset);
  if (mask == 0) mask = has_mode_field ? (k_speedPart | k_sensorModePart) : k_speedPart;
  uint32_t answered = 0;
  if ((mask & k_speedPart) != 0) {
    int32_t speed = 0;
    if (camera.get_readoutspeed_max(speed).succeeded() && block.put(k_speedValue, speed)) answered |= k_speedPart;
  }
  if ((mask & k_sensorModePart) != 0 && has_mode_field) {
    const bool slit = accepts_value(camera, id_of(prop_id::sensor_mode), propvalue::sensor_mode::slit);
    block.put<uint32_t>(k_speedSensorMode, slit ? k_slitCapable : 0);
    answered |= k_sensorModePart;
  }
  if (answered == 0) return ZYRAERR_NOTSUPPORT;
  block.put(ext_answered_offset, answered);
  return ZYRA_OK;
}

result readout_speed_block(zyrabase& camera, const wire_block& block, int32_t request) {
  const bool has_mode_field = block.fits<int32_t>(k_speedSensorMode);
  uint32_t mask = block.get<uint32_t>(ext_mask_offset);
  // An empty mask means the speed alone, even if the block has room for the sensor mode. The
  // inquiry above chooses both in that case, so a host has to name the sensor mode here.
  if (mask == 0) mask = k_speedPart;
  uint32_t answered = 0;
  // This holds the result of the latest operation tried, and it becomes the return value. The
  // answered word is what tells the parts apart: a bit is there if its set or its get succeeded.
  result last = ZYRA_OK;
  const int32_t sensor_mode = id_of(prop_id::sensor_mode);
  if (asks_set(request)) {
    if ((mask & k_speedPart) != 0) {
      last = camera.set_readoutspeed(block.get<int32_t>(k_speedValue));
      if (last.succeeded()) answered |= k_speedPart;
    }
    if ((mask & k_sensorModePart) != 0 && has_mode_field) {
      const int32_t slit = block.get<int32_t>(k_speedSensorMode);
      // The check comes after the speed part, so a refused sensor mode does not undo a speed that
      // was already set, and the answered word is then not written.
      if (slit != 0 && slit != 1) return ZYRAERR_INVALIDPARAM;
      last = camera.set_propertyvalue(true, sensor_mode,
                                      slit == 1 ? propvalue::sensor_mode::slit : propvalue::sensor_mode::area, 0);
      if (last.succeeded()) answered |= k_sensorModePart;
    }
  }
  if (asks_get(request)) {
    if ((mask & k_speedPart) != 0) {
      int32_t speed = 0;
      last = camera.get_readoutspeed(speed);
      if (last.succeeded() && block.put(k_speedValue, speed)) answered |= k_speedPart;
    }
    if ((mask & k_sensorModePart) != 0 && has_mode_field) {
      double mode = 0;
      last = camera.get_propertyvalue(true, sensor_mode, mode, 0);
      if (last.succeeded()) {
        block.put<int32_t>(k_speedSensorMode, mode == propvalue::sensor_mode::slit ? 1 : 0);
        answered |= k_sensorModePart;
      }
    }
  }
  block.put(ext_answered_offset, answered);
  return last;
}

// How a failure of a legacy block reaches the host.
enum class failure_form {
  coarse,            // every property trouble is "not supported"
  coarse_but_param,  // as coarse, but an invalid parameter stays one
};

using ext_handler = result (*)(zyrabase&, const wire_block&, int32_t);

// The minimum is a size in bytes. Size and request are checked by access_extparam_base before the
// handler runs, so a handler needs to test only for fields beyond that minimum.
struct extparam_row {
  extparam_id id;
  int32_t minimum;
  bool get_only;
  failure_form failures;
  ext_handler handler;
};

// This wraps a member function as a plain function, so that the table can hold members and free
// functions under one handler type. The member receives the bytes of the block already cut to its
// checked size.
template <result (zyrabase::*Operation)(std::span<uint8_t>, int32_t)>
result block_operation(zyrabase& camera, const wire_block& block, int32_t request) {
  return (camera.*Operation)(block.bytes(), request);
}

constexpr extparam_row k_extparams[] = {
    {extparam_id::feature_inquiry, 56, true, failure_form::coarse,
     &block_operation<&zyrabase::extparam_featureinquiry>},
    {extparam_id::subarray_inquiry, 44, true, failure_form::coarse,
     &block_operation<&zyrabase::extparam_subarrayinquiry>},
    {extparam_id::readout_time, 24, true, failure_form::coarse, &readout_time_block},
    {extparam_id::readout_speed_inquiry, 20, true, failure_form::coarse, &readout_speed_inquiry},
    {extparam_id::trigger_info, 96, true, failure_form::coarse, &block_operation<&zyrabase::extparam_triggerinfo>},
    {extparam_id::feature, 28, false, failure_form::coarse_but_param, &block_operation<&zyrabase::extparam_feature>},
    {extparam_id::subarray, 32, false, failure_form::coarse_but_param, &block_operation<&zyrabase::extparam_subarray>},
    {extparam_id::readout_speed, 20, false, failure_form::coarse_but_param, &readout_speed_block},
    {extparam_id::trigger_options, 48, false, failure_form::coarse_but_param,
     &block_operation<&zyrabase::extparam_triggeroptions>},
    {extparam_id::channel_exposure_gain, 40, false, failure_form::coarse,
     &block_operation<&zyrabase::extparam_channelexposuregain>},
    {extparam_id::grabber_params, 36, false, failure_form::coarse_but_param,
     &block_operation<&zyrabase::extparam_grabberparams>},
};

bool is_property_trouble(int32_t code) {
  switch (code) {
    case ZYRAERR_INVALIDVALUE:
    case ZYRAERR_INVALIDPROPERTY:
    case ZYRAERR_WRONGPROPERTYVALUE:
    case ZYRAERR_NOTIMPLEMENT:
    case ZYRAERR_NOTSUPPORT:
      return true;
    default:
      return false;
  }
}

result host_form(result answer, failure_form form, bool param_unsupported) {
  if (answer.succeeded()) return answer;
  // An invalid parameter is not in the list of property troubles, so it is decided here. It
  // becomes "not supported" only for a coarse row on a camera with the legacy flag set; otherwise
  // it reaches the host unchanged.
  if (answer.code() == ZYRAERR_INVALIDPARAM)
    return form == failure_form::coarse && param_unsupported ? result{ZYRAERR_NOTSUPPORT} : answer;
  return is_property_trouble(answer.code()) ? result{ZYRAERR_NOTSUPPORT} : answer;
}

}  // namespace

result zyrabase::access_extparam_base(std::span<uint8_t> bytes, int32_t request) {
  int32_t size = 0;
  if (!host_block_size(bytes.data(), static_cast<int32_t>(bytes.size()), size)) return ZYRAERR_INVALIDPARAM;
  // The view ends at the size found by host_block_size, not at the end of the span. The later size
  // and fit checks therefore work with that size.
  const wire_block block(bytes.first(static_cast<size_t>(size)));
  const auto id = block.get<uint32_t>(4);
  const extparam_row* row = nullptr;
  for (const extparam_row& r : k_extparams)
    if (static_cast<uint32_t>(r.id) == id) row = &r;

  result answer = ZYRAERR_UNKNOWNPARAMID;
  if (row != nullptr) {
    const bool request_fits = !row->get_only || request == static_cast<int32_t>(ext_request::get);
    // A block that is too small or carries the wrong request gives an invalid parameter, and this
    // too passes through host_form. For a coarse row it can therefore reach the host as "not
    // supported".
    answer = size < row->minimum || !request_fits ? result{ZYRAERR_INVALIDPARAM} : row->handler(*this, block, request);
  }
  // After anything but a plain get the properties are refreshed, since a write may have changed
  // others. An unknown id takes this path as well, while other failures skip it.
  if ((answer.succeeded() || answer.code() == ZYRAERR_UNKNOWNPARAMID) &&
      request != static_cast<int32_t>(ext_request::get))
    update_properties().ignore();  // the block's own answer counts
  // Without a row there is no failure form to apply, so the unknown id is returned as it is.
  if (row == nullptr) return answer;
  return host_form(answer, row->failures, m_legacyInquiryUnsupported);
}

}  // namespace zyra
