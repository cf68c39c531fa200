// The system group of the command-set line sensor: the test pattern (OUTPUT INTENSITY, TEST
// PATTERN KIND and OPTION on `TP`), the camera's alive state and the pixel pitch. Code 308 has its
// own updater; the other codes share the general one, which the Z50206 variant extends.
#include "bridge/grab_object.h"
#include "linesensor/gen2cmd/cmd_view.h"
#include "linesensor/gen2cmd/property_steps.h"
#include "viewcore/device_values.h"
#include "viewcore/toolkit/setter_guard.h"

namespace zyra {

namespace {

namespace pi = prop_index;
using cmd2_props::k_checked_rw;
using cmd2_props::k_derived_word;
using cmd2_props::set_word;
using cmd2_props::set_writable;
namespace kinds = propvalue::test_pattern_kind;
namespace intensity = propvalue::output_intensity;

// TEST PATTERN KIND and the `TP` invert switch and pattern code it stands for.
struct pattern_row {
  int32_t kind;
  int32_t invert;
  int32_t pattern;
};
constexpr pattern_row k_patterns[] = {
    {kinds::horzgradation, 0, 0},  {kinds::ihorzgradation, 1, 0}, {kinds::vertgradation, 0, 1},
    {kinds::ivertgradation, 1, 1}, {kinds::line, 0, 2},           {kinds::iline, 1, 2},
    {kinds::flat, 0, 3},           {kinds::iflat, 1, 3},          {kinds::diagonal, 0, 8},
    {kinds::idiagonal, 1, 8},
};
// The pattern codes in the order their kinds are offered.
constexpr int32_t k_pattern_codes[] = {0, 1, 2, 3, 8};
constexpr int32_t k_on = 1;
constexpr double k_micrometres = 1e6;

const flags<prop_attr> k_alive_word = prop_attr::readable | prop_attr::is_volatile | prop_attr::not_fixed;

int32_t pattern_kind_of(int32_t pattern, int32_t invert) {
  for (const pattern_row& row : k_patterns)
    if (row.pattern == pattern && row.invert == (invert == k_on ? 1 : 0)) return row.kind;
  return invert == k_on ? kinds::ihorzgradation : kinds::horzgradation;
}

// Each pitch as a fixed value in micrometres.
void offer_pitch(zyra_property* width, zyra_property* height, const xcmd2set& set) {
  for (auto [property, pitch] : {std::pair{width, set.m_hPitch}, std::pair{height, set.m_vPitch}}) {
    if (property == nullptr) continue;
    property->set_attribute(k_derived_word);
    property->set_range(pitch * k_micrometres, pitch * k_micrometres, 0);
  }
}

void show_pitch(zyra_property* width, zyra_property* height, const xcmd2set& set) {
  if (width != nullptr) width->set_value(set.m_hPitch * k_micrometres);
  if (height != nullptr) height->set_value(set.m_vPitch * k_micrometres);
}

}  // namespace

bool viewxline2cmd::decode_testpattern_kind(int32_t kind, int32_t& invert, int32_t& pattern) {
  for (const pattern_row& row : k_patterns) {
    if (row.kind != kind) continue;
    invert = row.invert;
    pattern = row.pattern;
    return true;
  }
  return false;
}

zyra_property* viewxline2cmd::prop(uint32_t index) const { return m_properties.device(index); }

result viewxline2cmd::update_system_group(const group_changes& changes) {
  if (changes.values.none() && changes.attributes.none()) return ZYRA_OK;
  if (is_model_308()) return refresh_system_code308(m_commands, changes);
  return update_system_general(m_commands, changes);
}

// The test-pattern kinds that `TP` offers, and the kind of its current values.
void viewxline2cmd::offer_pattern_kinds(const cmd2_xTP& pattern) {
  zyra_property* kind = prop(pi::test_pattern_kind);
  zyra_property* output = prop(pi::output_intensity);
  if (kind == nullptr || output == nullptr) return;
  set_word(output, k_checked_rw);
  const int32_t outputs[] = {intensity::normal, intensity::testpattern};
  output->set_valuelist(outputs);
  output->set_default(pattern.enable().current == k_on ? intensity::testpattern : intensity::normal);
  set_word(kind, k_checked_rw);
  std::vector<int32_t> offered;
  const bool inverts = pattern.invert().is_valid(k_on);
  for (int32_t code : k_pattern_codes) {
    if (!pattern.pattern_kind().is_valid(code)) continue;
    offered.push_back(pattern_kind_of(code, 0));
    if (inverts) offered.push_back(pattern_kind_of(code, k_on));
  }
  std::sort(offered.begin(), offered.end());
  kind->set_valuelist(offered);
  kind->set_default(pattern_kind_of(pattern.pattern_kind().current, pattern.invert().current));
}

// TEST PATTERN OPTION offers the option range of the pattern the kind stands for.
void viewxline2cmd::offer_pattern_option(const cmd2_xTP& pattern, bool effective) {
  zyra_property* option = prop(pi::test_pattern_option);
  const zyra_property* kind = prop(pi::test_pattern_kind);
  if (option == nullptr || kind == nullptr) return;
  set_word(option, k_checked_rw);
  int32_t invert = 0;
  int32_t code = 0;
  // A kind that names no pattern keeps the range the option has.
  if (decode_testpattern_kind(truncated_int(m_opening ? kind->get_default() : kind->get_value()), invert, code)) {
    const int_descriptor& range = pattern.option(code);
    option->set_longrange(range.min, range.max, range.step);
    option->set_default(range.pending);
  }
  option->set_effective(effective);
}

void viewxline2cmd::offer_alive_and_pitch() {
  int32_t state = propvalue::system_alive::offline;
  const bool answers = m_grabber != nullptr && m_grabber->get_connection_state(&state).succeeded();
  if (zyra_property* alive = prop(pi::system_alive);
      alive != nullptr && (answers || m_commands.m_cmdVER.is_present())) {
    alive->set_attribute(k_alive_word);
    const int32_t states[] = {propvalue::system_alive::offline, propvalue::system_alive::online};
    alive->set_valuelist(states);
    alive->set_default(propvalue::system_alive::online);
  }
  offer_pitch(prop(pi::image_detector_pixel_width), prop(pi::image_detector_pixel_height), m_commands);
}

result viewxline2cmd::update_system_general(xcmd2set& set, const group_changes& changes) {
  const cmd2_xTP& pattern = set.m_cmdTP;
  zyra_property* output = prop(pi::output_intensity);
  zyra_property* kind = prop(pi::test_pattern_kind);
  zyra_property* option = prop(pi::test_pattern_option);
  const bool area = readable_equals(m_properties, pi::sensor_mode, propvalue::sensor_mode::area);
  const bool resends = pattern.m_options.has(cmd2_option::resend_in_area);
  if (!changes.attributes.none() && pattern.is_present()) {
    if (m_opening) offer_pattern_kinds(pattern);
    const bool shown = output != nullptr && truncated_int(output->get_value()) == intensity::testpattern;
    if (kind != nullptr) kind->set_effective(shown);
    offer_pattern_option(pattern, shown);
    // The camera forgets its pattern in area mode: it is set again outside.
    if (resends)
      for (zyra_property* each : {output, kind, option}) set_writable(each, !area);
    if (m_opening) offer_alive_and_pitch();
  }
  if (changes.values.none()) return ZYRA_OK;
  if (m_opening && pattern.is_present()) {
    if (output != nullptr) output->set_value(output->get_default());
    if (kind != nullptr) kind->set_value(kind->get_default());
  }
  if (pattern.is_present() && resends) {
    const int_descriptor& enable = pattern.enable();
    const int_descriptor& invert = pattern.invert();
    const int_descriptor& code = pattern.pattern_kind();
    const int32_t on = area ? enable.pending : enable.current;
    const int32_t inverted = area ? invert.pending : invert.current;
    const int32_t shown = area ? code.pending : code.current;
    if (output != nullptr) output->set_value(on == k_on ? intensity::testpattern : intensity::normal);
    if (kind != nullptr) kind->set_value(pattern_kind_of(shown, inverted));
    if (option != nullptr) option->set_value(pattern.option(shown).current);
  } else if (option != nullptr && option->is_readable()) {
    option->set_value(pattern.option(pattern.pattern_kind().current).current);
  }
  if (m_opening) show_pitch(prop(pi::image_detector_pixel_width), prop(pi::image_detector_pixel_height), set);
  return ZYRA_OK;
}

result viewxline2cmd::refresh_system_code308(xcmd2set& set, const group_changes& changes) {
  const cmd2_xTP& pattern = set.m_cmdTP;
  zyra_property* output = prop(pi::output_intensity);
  zyra_property* kind = prop(pi::test_pattern_kind);
  // Area mode and whole lines send no pattern.
  const bool patternless = (set.m_cmdGM.is_present() && set.is_area_mode()) || set.whole_lines();
  if (!changes.attributes.none()) {
    if (pattern.is_present()) {
      if (m_opening) offer_pattern_kinds(pattern);
      bool effective = output != nullptr && truncated_int(output->get_value()) == intensity::testpattern;
      if (set.m_cmdDC.is_present()) {
        set_writable(output, !patternless);
        if (patternless) effective = false;
      }
      if (kind != nullptr) kind->set_effective(effective);
      offer_pattern_option(pattern, effective);
    }
    if (m_opening) offer_alive_and_pitch();
  }
  if (changes.values.none()) return ZYRA_OK;
  if (!m_opening && set.m_cmdDC.is_present() && output != nullptr) {
    output->set_value(patternless || pattern.enable().current != k_on ? intensity::normal : intensity::testpattern);
  } else if (m_opening && pattern.is_present()) {
    if (output != nullptr) output->set_value(output->get_default());
    if (kind != nullptr) kind->set_value(kind->get_default());
  }
  if (zyra_property* option = prop(pi::test_pattern_option); option != nullptr && option->is_readable())
    option->set_value(pattern.option(pattern.pattern_kind().current).current);
  if (m_opening) show_pitch(prop(pi::image_detector_pixel_width), prop(pi::image_detector_pixel_height), set);
  return ZYRA_OK;
}

result viewxline2cmd::set_system_property(zyra_property& property, uint32_t, double value) {
  ZYRA_TRY(check_writable(property));
  ZYRA_TRY(check_valid(property, value));
  cmd2_xTP& pattern = m_commands.m_cmdTP;
  cmd2_xTP::request sent{.enable = pattern.enable().current,
                         .invert = pattern.invert().current,
                         .kind = pattern.pattern_kind().current,
                         .option = pattern.option(pattern.pattern_kind().current).current};
  const int32_t whole = truncated_int(value);
  switch ((property.get_id() & prop_id_bits::catalogue)) {
    case prop_id::output_intensity:
      sent.enable = whole == intensity::testpattern ? k_on : 0;
      break;
    case prop_id::test_pattern_kind:
      decode_testpattern_kind(whole, sent.invert, sent.kind);  // a kind that names no pattern keeps it
      sent.option = pattern.option(sent.kind).current;
      break;
    case prop_id::test_pattern_option:
      sent.option = whole;
      break;
    default:
      return ZYRAERR_UNREACH;
  }
  ZYRA_TRY(m_transport.set_command_typed(pattern, sent));
  property.set_value(value);
  raise(prop_group::system);
  return ZYRA_OK;
}

result viewxline2cmd::update_systemalive(zyra_property* property) {
  if (property == nullptr || (property->get_id() & prop_id_bits::catalogue) != prop_id::system_alive)
    return ZYRAERR_NOTSUPPORT;
  int32_t state = propvalue::system_alive::offline;
  if (m_grabber != nullptr && m_grabber->get_connection_state(&state).succeeded()) {
    property->set_value(state);
    return ZYRA_OK;
  }
  result slot = ZYRA_OK;
  const bool answered = m_transport.query_command(slot, m_commands.m_cmdVER);
  property->set_value(answered ? propvalue::system_alive::online : propvalue::system_alive::offline);
  return ZYRA_OK;
}

}  // namespace zyra
