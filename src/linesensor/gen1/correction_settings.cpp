// The settings of a line sensor's corrections beside the switches: the defect table that the next
// capture setup sends ("BP" or "DP" entries), what the dark and shading calibrations take ("CM"
// method and target, "BS" stable-intensity limits, "JS" sampling), and on a TDI sensor with taps
// whether the taps come raw or aligned. A
// two-unit sensor keeps one intensity limit a unit.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "linesensor/gen1/line_view.h"
#include "viewcore/property_ids.h"
#include "zyra/errors.h"

namespace zyra {

namespace {

namespace pi = prop_index;
namespace defect = propvalue::defect_correct_method;
namespace shading = propvalue::shading_calib_method;
namespace output = propvalue::output_data_operation;

constexpr flags<prop_attr> k_choice = prop_attr::readable | prop_attr::writable;
constexpr std::array<int32_t, 2> k_offOn{propvalue::defect_correct_mode::off, propvalue::defect_correct_mode::on};
constexpr std::array<int32_t, 3> k_shadingMethods{shading::average, shading::maximum, shading::use_target};
// The host sets the defect positions and methods of the first ten entries.
constexpr int32_t k_defectEntriesSet = 10;
constexpr int32_t k_defectEntriesMax = 256;
// Neighbouring entries of an array property lie this far apart in their ids, while their catalogue
// indexes, as used with prop, differ by one.
constexpr uint32_t k_elementIdStep = 0x10;
// The two units' limits, as the intensity properties' elements.
constexpr int32_t k_bothUnits = 0;
constexpr int32_t k_firstUnit = 1;
constexpr int32_t k_secondUnit = 2;
// "?CAI B": the bit of binning 2 in the sum of the binnings offered.
constexpr int32_t k_binningTwoBit = 2;
// Changing the output operation moves the trigger choices, the binning and every size.
constexpr flags<prop_group> k_outputChanges = prop_group::trigger | prop_group::subarray | prop_group::image_format;

// The "CM" mode of a shading method, and back.
int32_t cm_mode_of(int32_t method) {
  // The last return gives an unlisted method the mode of the average.
  if (method == shading::average) return 2;
  if (method == shading::maximum) return 1;
  if (method == shading::use_target) return cmd_xCM::k_customMode;
  return 2;
}
// This undoes cm_mode_of for the three listed methods. A mode that is neither 2 nor the custom
// mode counts as maximum, so an unlisted mode does not come back as the average.
int32_t method_of_cm(int32_t mode) {
  if (mode == 2) return shading::average;
  if (mode == cmd_xCM::k_customMode) return shading::use_target;
  return shading::maximum;
}

// 2 to the power of each value of the range.
std::vector<int32_t> powers_of_two(const int_limits& exponents) {
  // 30 is the largest exponent whose power is still a positive int32_t. Exponents outside 0 to 30
  // are left out of the list, so a range of 3 to 6 gives 8, 16, 32 and 64.
  constexpr int32_t k_widestExponent = 30;
  std::vector<int32_t> values;
  for (int32_t k : range_values(exponents))
    if (k >= 0 && k <= k_widestExponent) values.push_back(int32_t{1} << k);
  return values;
}

// Unlike the list above, a single exponent is clamped and not dropped: 5 gives 32, -1 gives 1, and
// 40 gives the same as 30.
int32_t power_of_two(int32_t exponent) {
  constexpr int32_t k_widestExponent = 30;
  return int32_t{1} << std::clamp(exponent, 0, k_widestExponent);
}

// The access comes from the command, but the range is passed apart from it, so that a caller can
// narrow it, as the defect count and positions do.
void offer_command_range(zyra_property& property, const xcommand& command, const int_limits& range, int32_t initial) {
  apply_command_access(property, command);
  property.clear_busyflag();
  property.set_longrange(range.min, range.max, range.step);
  property.set_default(initial);
}

}  // namespace

// Finds which entry of an array property this is, from its distance to the first one. With the
// first id at 0x100 and a count of 10, ids from 0x100 up to 0x19F match, and 0x120 gives entry 2.
// The result is empty when the first entry is missing or the id lies outside.
std::optional<int32_t> array_index(const zyra_property* first, const zyra_property& property, int32_t count) {
  if (first == nullptr) return std::nullopt;
  const uint32_t id = property.get_id() & prop_id_bits::catalogue;
  const uint32_t base = first->get_id() & prop_id_bits::catalogue;
  // The lower bound is tested first because the ids are unsigned and id - base would wrap. A
  // negative count is raised to 0 for the same reason, and then nothing matches.
  if (id < base || id >= base + k_elementIdStep * static_cast<uint32_t>(std::max(count, 0))) return std::nullopt;
  return static_cast<int32_t>((id - base) / k_elementIdStep);
}

// The defect command in use: "BP" where the camera has it, else the three-value "DP", else the
// two-value one.
const xcommand* viewxline::defect_command() const {
  // The order matters to the callers: they compare the returned pointer with the commands'
  // addresses to tell which ranges and first position apply.
  const xcmdset& s = m_cmdset;
  if (s.m_cmdBP.is_available()) return &s.m_cmdBP;
  if (s.m_cmdDP3.is_available()) return &s.m_cmdDP3;
  if (s.m_cmdDP2.is_available()) return &s.m_cmdDP2;
  return nullptr;
}

int32_t viewxline::defect_entries() const {
  const xcmdset& s = m_cmdset;
  const xcommand* command = defect_command();
  // Without a defect command none of the three comparisons hold, so the count is 0 and the loops
  // over the entries do nothing. A command that reports 300 entries is cut to 256.
  int32_t highest = 0;
  if (command == &s.m_cmdBP) highest = s.m_cmdBP.range(0).max;
  if (command == &s.m_cmdDP3) highest = s.m_cmdDP3.range(0).max;
  if (command == &s.m_cmdDP2) highest = s.m_cmdDP2.range(0).max;
  return std::clamp(highest, 0, k_defectEntriesMax);
}

void viewxline::offer_defect_correction() {
  const xcmdset& s = m_cmdset;
  const xcommand* command = defect_command();
  zyra_property* mode = prop(pi::defect_correct_mode);
  zyra_property* number = prop(pi::number_of_defect_correct);
  if (command == nullptr || mode == nullptr || number == nullptr) return;
  const bool threeValues = command == &s.m_cmdDP3;
  // The first value of each command is the entry number, whose maximum gives the count, and the
  // second is the position.
  const int_limits counts = command == &s.m_cmdBP ? s.m_cmdBP.range(0)
                            : threeValues         ? s.m_cmdDP3.range(0)
                                                  : s.m_cmdDP2.range(0);
  const int_limits positions = command == &s.m_cmdBP ? s.m_cmdBP.range(1)
                               : threeValues         ? s.m_cmdDP3.range(1)
                                                     : s.m_cmdDP2.range(1);
  mode->set_attribute(k_choice);
  mode->clear_busyflag();
  mode->set_valuelist(k_offOn);
  // The count starts at 1 whatever minimum the command reports; switching the correction off is
  // left to the mode property.
  offer_command_range(*number, *command, {1, counts.max, counts.step}, 1);
  number->change_attribute2(prop_attr2::array_count, {});
  // The three-value "DP" keeps position 1 for itself.
  const int32_t first = threeValues ? 2 : 1;
  // The list depends on which commands are there and not just on the one in use. "BP" together
  // with the three-value "DP" gives ceiling, previous and next; the two-value "DP" alone gives
  // previous.
  std::vector<int32_t> methods;
  if (s.m_cmdBP.is_available()) methods.push_back(defect::ceiling);
  if (s.m_cmdDP3.is_available()) {
    methods.push_back(defect::previous);
    methods.push_back(defect::next);
  } else if (s.m_cmdDP2.is_available()) {
    methods.push_back(defect::previous);
  }
  for (int32_t i = 0; i < defect_entries(); ++i) {
    // The first entry is marked differently from those after it, for the positions and the methods
    // alike.
    const flags<prop_attr2> order = i == 0 ? prop_attr2::array_first : prop_attr2::array_further;
    if (zyra_property* hpos = prop(pi::defect_correct_hpos + static_cast<uint32_t>(i))) {
      offer_command_range(*hpos, *command, {first, positions.max, positions.step}, first);
      hpos->change_attribute2(order, {});
    }
    if (zyra_property* method = prop(pi::defect_correct_method + static_cast<uint32_t>(i))) {
      // With a single method there is nothing to choose, so the property can be read but not
      // written.
      if (methods.size() == 1) {
        method->set_attribute(prop_attr::readable);
      } else {
        apply_command_access(*method, *command);
      }
      method->change_attribute2(order, {});
      method->clear_busyflag();
      method->set_valuelist(methods);
    }
  }
}

// The defect entries take effect while the correction is on, as many as the host counts.
void viewxline::show_defect_effectiveness() {
  zyra_property* number = prop(pi::number_of_defect_correct);
  if (defect_command() == nullptr || number == nullptr) return;
  const bool on = value_of(pi::defect_correct_mode, 0) == propvalue::defect_correct_mode::on;
  const int32_t counted = value_of(pi::number_of_defect_correct, 0);
  number->set_effective(on);
  for (int32_t i = 0; i < defect_entries(); ++i) {
    for (uint32_t family : {pi::defect_correct_hpos, pi::defect_correct_method})
      if (zyra_property* element = prop(family + static_cast<uint32_t>(i))) element->set_effective(on && i < counted);
  }
}

void viewxline::offer_calibration_parameters() {
  const xcmdset& s = m_cmdset;
  if (zyra_property* method = prop(pi::shading_calib_method)) {
    method->set_attribute(k_choice);
    method->clear_busyflag();
    method->set_valuelist(k_shadingMethods);
    // The default follows the mode that "CM" holds at this moment, turned back into a method.
    method->set_default(method_of_cm(s.m_cmdCM.mode()));
  }
  if (zyra_property* target = prop(pi::shading_calib_target))
    offer_command_range(*target, s.m_cmdCM, s.m_cmdCM.custom_range(), s.m_cmdCM.custom_range().min);
  zyra_property* dark = prop(pi::darkcalib_stable_max_intensity);
  zyra_property* bright = prop(pi::shading_calib_stable_min_intensity);
  // Both limits travel in one command, so neither is offered unless both properties are there.
  if (dark != nullptr && bright != nullptr) {
    if (s.m_cmdBS2.is_readable()) {
      offer_command_range(*dark, s.m_cmdBS2, s.m_cmdBS2.range(0), s.m_cmdBS2.default_value(0));
      offer_command_range(*bright, s.m_cmdBS2, s.m_cmdBS2.range(1), s.m_cmdBS2.default_value(1));
    } else if (s.m_cmdBS4.is_available()) {
      // Each unit has its own element, but the ranges and defaults of the first dark and bright
      // pair of "BS4" serve for both units.
      dark->set_elementcount(2);
      bright->set_elementcount(2);
      offer_command_range(*dark, s.m_cmdBS4, s.m_cmdBS4.range(0), s.m_cmdBS4.default_value(0));
      offer_command_range(*bright, s.m_cmdBS4, s.m_cmdBS4.range(1), s.m_cmdBS4.default_value(1));
    }
  }
  const cmd_xlong3& js = s.m_cmdJS;
  // All that follows belongs to "JS", so a camera without it is done here.
  if (!js.is_available()) return;
  // Pairs each property with the place of its value in "JS". The third value is handled apart
  // below, because the command counts it as an exponent.
  const std::array<std::pair<uint32_t, size_t>, 2> counted{
      {{pi::shading_calib_stable_samples, 0}, {pi::shading_calib_stable_max_error_percent, 1}}};
  for (const auto& [index, e] : counted) {
    if (zyra_property* p = prop(index)) {
      apply_command_access(*p, js);
      p->clear_busyflag();
      p->set_valuelist(range_values(js.range(e)));
      p->set_default(js.default_value(e));
    }
  }
  if (zyra_property* samples = prop(pi::shading_calib_samples)) {
    apply_command_access(*samples, js);
    samples->clear_busyflag();
    // The command's range is in exponents and the host sees sample counts: exponents 0 to 4 are
    // offered as 1, 2, 4, 8 and 16.
    samples->set_valuelist(powers_of_two(js.range(2)));
    samples->set_default(power_of_two(js.default_value(2)));
  }
}

// Gives the properties their values at opening. Nothing is sent here; the setters send a command
// when the host changes one of these.
void viewxline::start_calibration_parameters() {
  const xcmdset& s = m_cmdset;
  if (zyra_property* method = prop(pi::shading_calib_method)) method->set_value(shading::maximum);
  if (zyra_property* target = prop(pi::shading_calib_target)) target->set_value(s.m_cmdCM.custom_range().min);
  zyra_property* dark = prop(pi::darkcalib_stable_max_intensity);
  zyra_property* bright = prop(pi::shading_calib_stable_min_intensity);
  if (dark != nullptr && bright != nullptr) {
    // The same test on "BS2" as in the offer decides where the defaults come from, so the starting
    // values match the ranges offered.
    const bool two = s.m_cmdBS2.is_readable();
    dark->set_value(two ? s.m_cmdBS2.default_value(0) : s.m_cmdBS4.default_value(0));
    bright->set_value(two ? s.m_cmdBS2.default_value(1) : s.m_cmdBS4.default_value(1));
  }
  if (zyra_property* p = prop(pi::shading_calib_stable_samples)) p->set_value(s.m_cmdJS.default_value(0));
  if (zyra_property* p = prop(pi::shading_calib_stable_max_error_percent)) p->set_value(s.m_cmdJS.default_value(1));
  // The default of "JS" is an exponent as well, so 5 is shown as 32 samples.
  if (zyra_property* p = prop(pi::shading_calib_samples)) p->set_value(power_of_two(s.m_cmdJS.default_value(2)));
}

void viewxline::start_defect_correction() {
  const xcmdset& s = m_cmdset;
  // The next line uses the pointer from prop without testing it, and relies on this check.
  if (!is_readable(pi::defect_correct_mode)) return;
  prop(pi::defect_correct_mode)->set_value(propvalue::defect_correct_mode::off);
  if (zyra_property* number = prop(pi::number_of_defect_correct)) number->set_value(1);
  // The entries get starting values just for "BP". Ceiling is in the list only where that command
  // is available, and position 1 would lie outside what the three-value "DP" offers.
  if (!s.m_cmdBP.is_available()) return;
  for (int32_t i = 0; i < defect_entries(); ++i) {
    if (zyra_property* hpos = prop(pi::defect_correct_hpos + static_cast<uint32_t>(i))) hpos->set_value(1);
    zyra_property* method = prop(pi::defect_correct_method + static_cast<uint32_t>(i));
    // A method offered as read-only is passed over here.
    if (method != nullptr && method->is_writable()) method->set_value(defect::ceiling);
  }
}

void viewxline::offer_output_operation() {
  zyra_property* operation = prop(pi::output_data_operation);
  if (operation == nullptr || !has_tap_layout()) return;
  operation->set_attribute(k_choice);
  operation->clear_busyflag();
  operation->clear_accessflags();
  // Aligned first, unless the registry turned the taps' correction off.
  const auto operations =
      m_zigzagDisabled != 0 ? std::array{output::raw, output::aligned} : std::array{output::aligned, output::raw};
  operation->set_valuelist(operations);
  operation->set_default(operations[0]);
}

// The target counts only while the shading method uses it, and the output operation only in the
// TDI mode. Both depend on other properties, so this runs again on each attribute change of the
// group.
void viewxline::show_correction_effectiveness() {
  show_defect_effectiveness();
  if (zyra_property* target = prop(pi::shading_calib_target))
    target->set_effective(value_of(pi::shading_calib_method, 0) == shading::use_target);
  if (zyra_property* operation = prop(pi::output_data_operation); operation != nullptr && has_tap_layout())
    operation->set_effective(sensor_mode() == propvalue::sensor_mode::tdi);
}

void viewxline::start_correction_settings() {
  start_defect_correction();
  start_calibration_parameters();
  if (zyra_property* operation = prop(pi::output_data_operation); operation != nullptr && has_tap_layout())
    operation->set_value(m_zigzagDisabled != 0 ? output::raw : output::aligned);
}

// Takes the property if it is one of the correction settings and returns the outcome, or returns
// an empty optional so that set_correction_property goes on. The checks for access and valid
// values have been made by that caller.
std::optional<result> viewxline::set_correction_setting(zyra_property& property, uint32_t element, double value) {
  xcmdset& s = m_cmdset;
  const auto x = static_cast<int32_t>(value);
  // The low part of the element id names the unit for the intensity limits: 0 for both, 1 or 2 for
  // one of them.
  const auto component = static_cast<int32_t>(element & prop_id_bits::element);
  const int32_t entries = std::min(defect_entries(), k_defectEntriesSet);
  if (&property == prop(pi::defect_correct_mode) || &property == prop(pi::number_of_defect_correct)) {
    property.set_value(value);
    // Nothing goes to the camera now. The defect commands are only marked, and the group is raised
    // because the mode and the count decide which entries are effective.
    mark_defects_pending();
    raise(prop_group::corrections);
    return ZYRA_OK;
  }
  // What counts here is whether the optional holds an index and not the index itself, so entry 0
  // matches like any other.
  if (array_index(prop(pi::defect_correct_hpos), property, entries) ||
      array_index(prop(pi::defect_correct_method), property, entries)) {
    property.set_value(value);
    mark_defects_pending();
    return ZYRA_OK;
  }
  if (&property == prop(pi::shading_calib_method)) {
    // "CM" takes method and target together, so the stored target goes along even when the new
    // method does not use it.
    const auto target = static_cast<int32_t>(real_of(pi::shading_calib_target, 0));
    ZYRA_TRY(m_transport.set_xCM(s.m_cmdCM, cm_mode_of(x), target));
    drop_loaded_correction();
    property.set_value(value);
    raise({}, prop_group::corrections);
    return ZYRA_OK;
  }
  if (&property == prop(pi::shading_calib_target)) {
    // Under another method the target is stored without a command. It reaches the camera when the
    // method is next set, since that branch reads the stored target.
    if (value_of(pi::shading_calib_method, 0) == shading::use_target) {
      ZYRA_TRY(m_transport.set_xCM(s.m_cmdCM, cmd_xCM::k_customMode, x));
      drop_loaded_correction();
      raise({}, prop_group::corrections);
    }
    property.set_value(value);
    return ZYRA_OK;
  }
  const bool dark = &property == prop(pi::darkcalib_stable_max_intensity);
  if (dark || &property == prop(pi::shading_calib_stable_min_intensity)) {
    // The limits go out before the new value is stored, so send_intensity_limits is handed the
    // value and reads just the others from the properties.
    ZYRA_TRY(send_intensity_limits(dark, component, x));
    drop_loaded_correction();
    property.set_value(value, component);
    return ZYRA_OK;
  }
  const std::array<uint32_t, 3> sampling{pi::shading_calib_stable_samples, pi::shading_calib_stable_max_error_percent,
                                         pi::shading_calib_samples};
  if (const auto at = std::ranges::find_if(sampling, [&](uint32_t index) { return prop(index) == &property; });
      at != sampling.end()) {
    // "JS" takes its three values at once, so the two that stay come from the properties, in the
    // order of the sampling list, and the new one replaces its own place.
    std::array<double, 3> values{real_of(pi::shading_calib_stable_samples, 0),
                                 real_of(pi::shading_calib_stable_max_error_percent, 0),
                                 real_of(pi::shading_calib_samples, 1)};
    values[static_cast<size_t>(at - sampling.begin())] = value;
    // "JS" carries the sample count as its power of two.
    const auto exponent = static_cast<int32_t>(std::floor(std::log2(std::max(values[2], 1.0))));
    ZYRA_TRY(m_transport.set_xlongs(s.m_cmdJS,
                                    {static_cast<int32_t>(values[0]), static_cast<int32_t>(values[1]), exponent}));
    drop_loaded_correction();
    property.set_value(value);
    return ZYRA_OK;
  }
  if (&property == prop(pi::output_data_operation)) {
    property.set_value(value);
    // The operation is passed along, so the binning follows the new choice, and it is settled
    // before the groups that depend on it are raised.
    set_output_binning(x);
    raise(k_outputChanges);
    return ZYRA_OK;
  }
  return std::nullopt;
}

void viewxline::mark_defects_pending() {
  xcmdset& s = m_cmdset;
  // Each available command is marked, not just the one that defect_command would choose.
  for (xcommand* command : std::array<xcommand*, 3>{&s.m_cmdBP, &s.m_cmdDP2, &s.m_cmdDP3})
    if (command->is_available()) command->m_flags |= xcmd_flag::pending;
}

// The dark limit and the shading limit go out together; on a two-unit sensor each unit has its
// own pair.
result viewxline::send_intensity_limits(bool dark, int32_t component, int32_t x) {
  xcmdset& s = m_cmdset;
  const zyra_property* darkLimit = prop(pi::darkcalib_stable_max_intensity);
  const zyra_property* brightLimit = prop(pi::shading_calib_stable_min_intensity);
  // With a single pair the new limit takes its own place and the other one is read back from its
  // property, because the command has no form for one limit alone.
  if (!s.m_cmdBS4.is_available())
    return m_transport.set_xlong2(s.m_cmdBS2, dark ? x : value_of(pi::darkcalib_stable_max_intensity, 0),
                                  dark ? value_of(pi::shading_calib_stable_min_intensity, 0) : x);
  const auto element = [](const zyra_property* p, int32_t e) {
    return p != nullptr ? static_cast<int32_t>(p->get_elementvalue(e)) : 0;
  };
  // The order is dark and bright of the first unit, then dark and bright of the second. All four
  // go out together, so the ones that do not change must be filled in from the properties.
  std::array<int32_t, 4> limits{element(darkLimit, k_firstUnit), element(brightLimit, k_firstUnit),
                                element(darkLimit, k_secondUnit), element(brightLimit, k_secondUnit)};
  // The same limit of the second unit lies two places further on. Setting the bright limit of unit
  // 2 to 50 gives first = 1 and writes limits[3]; for both units limits[1] and limits[3] are
  // written.
  const size_t first = dark ? 0 : 1;
  if (component == k_bothUnits || component == k_firstUnit) limits[first] = x;
  if (component == k_bothUnits || component == k_secondUnit) limits[first + 2] = x;
  return m_transport.set_xlongs(s.m_cmdBS4, limits);
}

// Aligned taps are read unbinned unless the head bins them itself; a binning the camera refuses
// leaves "BG" as the camera has it, which the image follows.
void viewxline::set_output_binning(int32_t operation) {
  xcmdset& s = m_cmdset;
  // A camera that does not offer binning 2 has nothing to switch, so "BG" is left alone.
  if ((s.m_cmdCAI.binning_mask() & k_binningTwoBit) == 0) return;
  const auto aux = [&](uint32_t index) {
    const zyra_property* p = prop(index);
    if (p == nullptr) return 1;
    // A binning the host never set is the one shown.
    return static_cast<int32_t>(p->get_aux_value() >= 1 ? p->get_aux_value() : p->get_value());
  };
  // 1 by 1 stands for aligned taps without the head's own binning. With a host binning of 2,
  // changing from aligned to raw asks for 2 by 2, and changing back asks for 1 by 1 again.
  xline_binning wanted{1, 1};
  if (operation != output::aligned || s.m_heads.has(head_flag::aligned_binning_head)) {
    const bool independent =
        is_readable(pi::binning_independent) && aux(pi::binning_independent) == propvalue::off_on::on;
    wanted = independent ? xline_binning{aux(pi::binning_horz), aux(pi::binning_vert)}
                         : xline_binning{aux(pi::binning), aux(pi::binning)};
  }
  // When "BG" already holds the wanted pair, the loaded correction and the timing are left as they
  // are.
  if (wanted.h == s.m_cmdBG.value(0) && wanted.v == s.m_cmdBG.value(1)) return;
  m_transport.set_xlong2(s.m_cmdBG, wanted.h, wanted.v).ignore();
  drop_loaded_correction();
  // Outside the frame modes the timing is refreshed after the binning command.
  if (!s.is_frame_mode()) refresh_timing();
}

}  // namespace zyra
