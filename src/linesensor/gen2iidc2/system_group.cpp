// The system group of both IIDC2 line-sensor views: the camera's test pattern (OUTPUT INTENSITY,
// TEST PATTERN KIND and its parameter TEST PATTERN OPTION), SYSTEM ALIVE, the detector's pixel
// size and the USB 3 camera's BURIED DATA MODE. The CoaXPress camera keeps its patterns per image format, so what the
// host may choose follows the sensor mode; the USB 3 camera has one set.
#include <algorithm>
#include <vector>

#include "base/whole_number.h"
#include "iidc2/common/attribute_words.h"
#include "linesensor/gen2iidc2/iidc2_line_view.h"
#include "viewcore/device_values.h"
#include "viewcore/toolkit/setter_guard.h"

namespace zyra {
namespace {

namespace pi = prop_index;
namespace kind = propvalue::test_pattern_kind;
namespace intensity = propvalue::output_intensity;

// The test-pattern capability bits that stand for a pattern (bit 0 is the plain image), and the bit
// of a writable inverter, which adds each family's inverted kind.
constexpr uint32_t k_patternBits = 0xFFFFFE;
// This bit lies above the pattern bits, so offers_patterns ignores it: an inverter without a
// pattern family does not count as an offer.
constexpr uint32_t k_inverterCap = 0x1000000;
constexpr int32_t k_plainImage = 1;
// BURIED DATA MODE's capability bits for OFF (register 0) and ON (1).
constexpr uint32_t k_buriedOffCap = 0x1;
constexpr uint32_t k_buriedOnCap = 0x2;
constexpr flags<prop_attr> k_aliveWord = flags<prop_attr>::from_word(0x94000);
constexpr flags<prop_attr> k_figureWord = flags<prop_attr>::from_word(0x14000);
// A pattern change marks the system group and the corrections, which see other data.
constexpr flags<prop_group> k_patternChanges = prop_group::system | prop_group::corrections;

// One pattern family: its capability bit and the kinds it adds to the host's list, the second only
// with the inverter.
struct family_kinds {
  uint32_t cap;
  int32_t plain;
  int32_t inverted;
};
constexpr family_kinds k_families[] = {
    {0x2, kind::flat, kind::iflat},
    {0x4, kind::horzgradation, kind::ihorzgradation},
    {0x8, kind::vertgradation, kind::ivertgradation},
    {0x10, kind::diagonal, kind::idiagonal},
};

bool offers_patterns(uint32_t mask) { return (mask & k_patternBits) != 0; }

bool readable(const zyra_property* property) { return property != nullptr && property->is_readable(); }

// A view may lack the property, so null is accepted and nothing is shown.
void show(zyra_property* property, double value) {
  if (property != nullptr) property->set_value(value, 0, true);
}

// The option's range for the family of `kindValue`; none for a kind without family or a family the
// camera does not offer.
std::optional<pattern_parameter> family_range(const test_pattern_slots& patterns, int32_t kindValue) {
  const std::optional<int32_t> family = test_pattern_slot(kindValue);
  // The bounds are checked before the number is used as an index into the slots.
  if (!family || *family < 0 || *family >= test_pattern_slots::families) return std::nullopt;
  return patterns.slots[static_cast<size_t>(*family)];
}

}  // namespace

// These facts are published while the view opens. A detector size that the camera does not give
// leaves both pixel properties as they were.
void viewxline2iidc2::publish_system_facts() {
  if (zyra_property* alive = m_properties.device(pi::system_alive)) {
    alive->set_attribute(k_aliveWord);
    const int32_t states[] = {propvalue::system_alive::offline, propvalue::system_alive::online};
    alive->set_valuelist(states);
    alive->set_default(propvalue::system_alive::online);
  }
  if (const std::optional<std::array<double, 2>> size = m_regmap->get_image_detector_size()) {
    const std::pair<uint32_t, double> pixels[] = {{pi::image_detector_pixel_width, (*size)[0]},
                                                  {pi::image_detector_pixel_height, (*size)[1]}};
    for (const auto& [index, value] : pixels) {
      zyra_property* pixel = m_properties.device(index);
      if (pixel == nullptr) continue;
      pixel->set_attribute(k_figureWord);
      // Equal limits and a step of 0 pin the figure to the one value the camera reports.
      pixel->set_range(value, value, 0);
      pixel->set_value(value, 0, true);
    }
  }
}

// OUTPUT INTENSITY gets both of its values whatever the mask holds, so the caller decides whether
// there is a pattern to offer. The kinds follow the mask: 0x6 gives flat and horzgradation, and
// 0x1000006 adds the inverted kind of each.
void viewxline2iidc2::publish_test_pattern_choices(uint32_t mask) {
  zyra_property* output = m_properties.device(pi::output_intensity);
  zyra_property* kinds = m_properties.device(pi::test_pattern_kind);
  if (output != nullptr) {
    output->set_attribute(iidc2_attr::device_choice);
    output->clear_accessflags();
    const int32_t both[] = {intensity::normal, intensity::testpattern};
    output->set_valuelist(both);
  }
  if (kinds == nullptr) return;
  std::vector<int32_t> offered;
  for (const family_kinds& family : k_families) {
    if ((mask & family.cap) == 0) continue;
    offered.push_back(family.plain);
    if ((mask & k_inverterCap) != 0) offered.push_back(family.inverted);
  }
  std::sort(offered.begin(), offered.end());
  // A mask whose pattern bits match no known family leaves the kind property untouched.
  if (offered.empty()) return;
  kinds->set_attribute(offered.size() > 1 ? iidc2_attr::device_choice : iidc2_attr::device_fixed);
  kinds->clear_accessflags();
  kinds->set_valuelist(offered);
}

// The camera's pattern as OUTPUT INTENSITY and TEST PATTERN KIND; the plain image leaves the kind
// at its default while the view opens, else as it is.
void viewxline2iidc2::read_test_pattern(bool kindFromDefault) {
  zyra_property* output = m_properties.device(pi::output_intensity);
  zyra_property* kinds = m_properties.device(pi::test_pattern_kind);
  const std::optional<int32_t> type = m_regmap->get_test_pattern();
  if (!type) return;
  if (*type == k_plainImage) {
    show(output, intensity::normal);
    if (kindFromDefault && kinds != nullptr) kinds->set_value(kinds->get_default(), 0, true);
    return;
  }
  show(output, intensity::testpattern);
  // A type without a known kind still shows OUTPUT INTENSITY as a test pattern, while the kind
  // keeps its earlier value.
  if (const int32_t shown = test_pattern_kind_of_type(*type); shown != 0) show(kinds, shown);
}

// The range depends on the kind shown at the time of the call, so the kind must be up to date
// before this runs.
void viewxline2iidc2::publish_option_range(const test_pattern_slots& patterns) {
  zyra_property* option = m_properties.device(pi::test_pattern_option);
  if (option == nullptr) return;
  const std::optional<pattern_parameter> range =
      family_range(patterns, current_int(m_properties, pi::test_pattern_kind));
  if (!range) return;  // a kind without family leaves the option alone
  option->set_attribute(range->maximum > range->minimum ? iidc2_attr::device_choice : iidc2_attr::device_fixed);
  option->clear_accessflags();
  option->set_longrange(truncated_int(range->minimum), truncated_int(range->maximum), truncated_int(range->step));
  option->set_default(range->current);
}

// The USB 3 camera is given back the parameter the host asked for whenever it holds another.
void viewxline2iidc2::refresh_test_pattern_option() {
  zyra_property* option = m_properties.device(pi::test_pattern_option);
  if (!readable(option)) return;
  const std::optional<double> held = m_regmap->get_test_pattern_parameter();
  if (!held) return;
  // While the view opens the host has asked for nothing yet, so the camera's parameter becomes
  // both the shown value and the remembered wish.
  if (m_opening) {
    option->set_value(*held, 0, true);
    option->set_aux_value(*held, true);
    return;
  }
  // With the plain image showing, the parameter has no effect and is not written back.
  if (!option->get_attribute().has(prop_attr::effective)) return;
  const int32_t wanted = truncated_int(option->get_aux_value());
  // Both sides are compared as whole numbers, so a fraction in the camera's answer does not cause
  // a write.
  if (truncated_int(*held) == wanted) {
    option->set_value(*held, 0, true);
    return;
  }
  const double written =
      std::clamp(static_cast<double>(wanted), option->get_min(), std::max(option->get_min(), option->get_max()));
  // The wish stays in the auxiliary value and only the held value is shown. With a range of 0 to
  // 255 and a wish of 300, 255 is written and shown, and 300 remains for a later, wider range.
  if (!m_regmap->set_test_pattern_parameter(written)) return;
  option->set_value(written, 0, true);
}

// Opening publishes the fixed facts and the choices, after which each call fits them to the
// present state. On CoaXPress the sensor mode's slot decides whether patterns can be written and
// which range the option has; the USB 3 camera keeps its one set in the area slot. The effective
// flags set here decide whether write_test_pattern_property sends a kind or an option to the
// camera.
result viewxline2iidc2::update_system_group(const group_changes& changes) {
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  if (!values && !attributes) return ZYRA_OK;
  zyra_property* output = m_properties.device(pi::output_intensity);
  zyra_property* kinds = m_properties.device(pi::test_pattern_kind);
  zyra_property* option = m_properties.device(pi::test_pattern_option);
  constexpr line_mode_slot k_slots[] = {line_mode_slot::area, line_mode_slot::line, line_mode_slot::tdi};

  if (m_opening && !is_coaxial()) update_buried_data(values, attributes);
  if (m_opening) {
    publish_system_facts();
    if (attributes) {
      std::optional<uint32_t> mask;
      if (is_coaxial()) {
        for (const line_mode_slot slot : k_slots) {
          // The first slot that offers patterns supplies the list of kinds. Later mode changes
          // switch only the writable attribute and leave this list as it is.
          if (offers_patterns(mode_test_patterns(slot).mask)) {
            mask = mode_test_patterns(slot).mask;
            break;
          }
        }
      } else {
        mask = m_regmap->get_test_pattern_caps();
      }
      if (mask) publish_test_pattern_choices(*mask);
    }
    if (values && readable(output)) read_test_pattern(true);
    if (is_coaxial() && m_regmap->has_test_pattern_parameter()) {
      if (attributes) {
        const test_pattern_slots* last = nullptr;
        for (const line_mode_slot slot : k_slots)
          if (offers_patterns(mode_test_patterns(slot).mask)) last = &mode_test_patterns(slot);
        // Each later slot replaces the earlier one, so the last slot with patterns gives the
        // opening range. It is provisional: the step for the current sensor mode replaces it when
        // that mode has a range for the kind.
        if (last != nullptr) publish_option_range(*last);
      }
      if (values && readable(option)) {
        if (const std::optional<double> held = m_regmap->get_test_pattern_parameter()) {
          option->set_value(*held, 0, true);
          option->set_aux_value(*held, true);
        }
      }
    }
  }

  if (is_coaxial()) {
    const std::optional<line_mode_slot> slot = mode_slot_of(get_sensor_mode());
    // A sensor mode without a slot has no pattern set to follow, so the properties stay as they
    // are.
    if (!slot) return ZYRA_OK;
    const test_pattern_slots& patterns = mode_test_patterns(*slot);
    const bool none = !offers_patterns(patterns.mask);
    if (attributes) {
      for (zyra_property* each : {output, kinds}) {
        if (each == nullptr) continue;
        if (none) {
          // The properties stay readable in a mode without patterns; the host just cannot change
          // them.
          each->remove_attribute(prop_attr::writable);
        } else {
          each->add_attribute(prop_attr::writable);
        }
      }
      if (readable(option)) {
        if (none) {
          option->remove_attribute(prop_attr::writable);
        } else {
          publish_option_range(patterns);
        }
      }
    }
    if (values && readable(output)) {
      if (none) {
        // A mode without patterns shows the plain image without asking the camera.
        show(output, intensity::normal);
      } else {
        // Outside opening, the plain image must not reset the kind, because the host may have
        // chosen one that still waits for OUTPUT INTENSITY.
        read_test_pattern(false);
      }
    }
  } else {
    if (attributes) {
      const bool patternShown = readable(output) && truncated_int(output->get_value()) == intensity::testpattern;
      if (readable(kinds)) kinds->set_effective(patternShown);
      if (m_regmap->has_test_pattern_parameter() &&
          family_range(mode_test_patterns(line_mode_slot::area), current_int(m_properties, pi::test_pattern_kind))) {
        publish_option_range(mode_test_patterns(line_mode_slot::area));
        // The flag is set after publish_option_range, which sets the option's attribute anew.
        if (option != nullptr) option->set_effective(patternShown);
      }
    }
    if (values) refresh_test_pattern_option();
  }
  // This comes last because the code above may just have changed the OUTPUT INTENSITY value it
  // reads.
  if (is_coaxial() && readable(output)) {
    const bool patternShown = truncated_int(output->get_value()) == intensity::testpattern;
    if (readable(kinds)) kinds->set_effective(patternShown);
    if (readable(option)) option->set_effective(patternShown);
  }
  return ZYRA_OK;
}

// SYSTEM ALIVE is the grabber's connection to the camera.
result viewxline2iidc2::update_systemalive(zyra_property* property) { return viewgrab::update_systemalive(property); }

// BURIED DATA MODE, where the USB 3 camera has it: OFF is register 0, ON 1.
void viewxline2iidc2::update_buried_data(bool values, bool attributes) {
  zyra_property* buried = m_properties.device(pi::buried_data_mode);
  if (buried == nullptr || !m_regmap->has(feature_id::buried_data_mode)) return;
  if (attributes) {
    const uint32_t caps = m_regmap->get_buried_data_mode_caps().value_or(0);
    std::vector<int32_t> offered;
    if ((caps & k_buriedOffCap) != 0) offered.push_back(propvalue::off_on::off);
    if ((caps & k_buriedOnCap) != 0) offered.push_back(propvalue::off_on::on);
    // Without either capability bit the property keeps the attribute and list it had.
    if (!offered.empty()) {
      buried->set_attribute(offered.size() > 1 ? iidc2_attr::device_choice : iidc2_attr::device_fixed);
      buried->clear_accessflags();
      buried->set_valuelist(offered);
    }
  }
  if (values && buried->is_readable()) {
    const std::optional<int32_t> type = m_regmap->get_buried_data_mode();
    // An empty optional equals neither value, so a failed read, like an unknown register value,
    // leaves the shown mode alone.
    if (type == propvalue::off_on::off || type == propvalue::off_on::on) buried->set_value(*type, 0, true);
  }
}

// Only the camera and the option's remembered wish change here; set_system_property stores the
// shown value once this succeeds.
result viewxline2iidc2::write_test_pattern_property(zyra_property& property, double value) {
  const int32_t wanted = truncated_int(value);
  if (&property == m_properties.device(pi::output_intensity)) {
    int32_t type = k_plainImage;
    if (wanted == intensity::testpattern) {
      // The kind may have been chosen earlier, while the plain image showed, so it is looked up
      // now. A kind without a camera type is refused, with a different error for each interface.
      type = test_pattern_type_of_kind(current_int(m_properties, pi::test_pattern_kind));
      if (type == 0) return is_coaxial() ? ZYRAERR_UNREACH : ZYRAERR_INVALIDPARAM;
    }
    return m_regmap->set_test_pattern(type) ? result{ZYRA_OK} : result{ZYRAERR_INVALIDPARAM};
  }
  if (&property == m_properties.device(pi::test_pattern_kind)) {
    // A kind chosen while the plain image shows waits for OUTPUT INTENSITY.
    if (!property.get_attribute().has(prop_attr::effective)) return ZYRA_OK;
    const int32_t type = test_pattern_type_of_kind(wanted);
    if (type == 0 || !m_regmap->set_test_pattern(type)) return ZYRAERR_INVALIDPARAM;
    return ZYRA_OK;
  }
  if (&property == m_properties.device(pi::test_pattern_option)) {
    if (property.get_attribute().has(prop_attr::effective) && !m_regmap->set_test_pattern_parameter(value))
      return ZYRAERR_INVALIDPARAM;
    // The wish is kept even when nothing was written, since refresh_test_pattern_option and
    // reapply_test_pattern later bring the camera to it. A locked property keeps its earlier wish.
    if (!property.is_locked()) property.set_aux_value(value, true);
    return ZYRA_OK;
  }
  if (!is_coaxial() && &property == m_properties.device(pi::buried_data_mode)) {
    if (wanted != propvalue::off_on::off && wanted != propvalue::off_on::on) return ZYRAERR_INVALIDVALUE;
    return m_regmap->set_buried_data_mode(wanted) ? result{ZYRA_OK} : result{ZYRAERR_INVALIDPARAM};
  }
  return ZYRAERR_NOTIMPLEMENT;
}

// The checks and the camera write come before the property changes, so a refused value leaves the
// shown one in place and marks no group.
result viewxline2iidc2::set_system_property(zyra_property& property, uint32_t, double value) {
  ZYRA_TRY(check_writable(property));
  ZYRA_TRY(check_valid(property, value));
  ZYRA_TRY(write_test_pattern_property(property, value));
  property.set_value(value, 0, true);
  m_changes.raise(k_patternChanges);
  return ZYRA_OK;
}

}  // namespace zyra
