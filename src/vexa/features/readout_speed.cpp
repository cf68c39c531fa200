/*
 * Translates a small speed number, counted from 1, to and from the speed switch of the camera
 * model, which m_readoutSpeedKind selects. update() sends the changed groups to one updater for
 * that kind: its attribute half sets access, range and default, and its value half copies the
 * state held for the camera into the property. set() limits and checks a request, lets
 * set_by_kind() send the matching command and raise the groups to refresh, then stores the number
 * and recomputes the readout delay and count ranges. The progressive kind also shares
 * m_progressiveVariant between updating and setting, because there the number may choose a readout
 * form instead of a scan speed.
 */
#include "vexa/features/readout_speed.h"

#include <algorithm>

#include "base/whole_number.h"
#include "bridge/grab_object.h"
#include "frames/image_format.h"
#include "vexa/commands/letter_tests.h"
#include "vexa/features/shared_commands.h"
#include "vexa/features/subarray_commands.h"
#include "viewcore/device_values.h"
#include "viewcore/legacy_tables.h"

namespace zyra {
namespace {

namespace oo = propvalue::off_on;
using rk = readout_speed_kind;

// The same number means different letters in different tables: 2 is 'H' in the first and third but
// 'M' in the second and fourth. The table that decodes a letter must therefore agree with the one
// that encoded it.
constexpr cmdcharvalue k_twoSpeeds[] = {{'S', 1}, {'H', 2}};
constexpr cmdcharvalue k_threeSpeeds[] = {{'S', 1}, {'M', 2}, {'H', 3}};
constexpr cmdcharvalue k_ultraSpeeds[] = {{'S', 1}, {'H', 2}, {'U', 3}};
constexpr cmdcharvalue k_mediumSpeeds[] = {{'S', 1}, {'M', 2}};

// Also serves as the count for a switch that cannot be moved, which gives a range of 1 to 1.
constexpr int32_t k_slowest = 1;
constexpr int32_t k_twoSpeedCount = 2;
constexpr int32_t k_threeSpeedCount = 3;
// Kind 7's second speed is "TNS" 4.
constexpr int32_t k_tnsFast = 4;
constexpr int32_t k_tnsSlow = 1;
// SENSOR MODE of the progressive readouts.
constexpr int32_t k_progressiveSensorMode = 12;
// Variant 2 goes with the "AMD" letter 'D' and variant 1 with 'L'; set_progressive() relies on
// this pairing in both directions.
constexpr int32_t k_secondProgressive = 2;

const flags<prop_group> k_speedGroups = prop_group::timing | prop_group::output_data | prop_group::contrast_gain;
const flags<prop_group> k_formatGroups =
    prop_group::timing | prop_group::subarray | prop_group::contrast_gain | prop_group::exposure;
// The amplifier and progressive kinds raise two different sets, one as each argument of raise().
// For the amplifiers the first set adds the output trigger, and for the progressive form it adds
// the system group.
const flags<prop_group> k_amplifierAttributes = prop_group::timing | prop_group::contrast_gain | prop_group::exposure;
const flags<prop_group> k_amplifierValues = k_amplifierAttributes | prop_group::output_trigger;
const flags<prop_group> k_progressiveAttributes = k_speedGroups | prop_group::exposure;
const flags<prop_group> k_progressiveValues = k_progressiveAttributes | prop_group::system;

bool attributes_due(const group_changes& changes) { return !changes.attributes.none(); }
bool values_due(const group_changes& changes) { return !changes.values.none(); }

// The container kind is left out on purpose of this test, since it counts as a two-speed switch
// only together with has_containers().
bool is_two_speed_kind(readout_speed_kind kind) {
  return kind == rk::ssp_two_speed || kind == rk::ssp_two_speed_b || kind == rk::ssp_two_speed_c;
}

// Both update() and set_container_speed() ask this, so outside these two container modes the
// property is neither refreshed nor sent.
bool has_containers(const vexa_camstate& camera) {
  return camera.m_containerMode == container_mode::always_16bit ||
         camera.m_containerMode == container_mode::second_table;
}

// The speeds of one switch: access from the command, the range 1 to `count` and its default.
void offer_speeds(zyra_property& speed, const command& cmd, int32_t count, int32_t initial) {
  update_property_attribute(speed, cmd);
  speed.clear_accessflags();
  speed.set_longrange(k_slowest, count, 1);
  speed.set_default(initial);
}

}  // namespace

// A kind without a branch leaves the property as it was, and so does the container kind outside
// its container modes. The two three-speed kinds share an updater here and differ only in what
// set_by_kind() raises.
result readout_speed_group::update(const group_changes& changes) {
  const vexa_camstate& c = m_context.camera;
  const readout_speed_kind kind = c.m_readoutSpeedKind;
  if (is_two_speed_kind(kind) || (kind == rk::ssp_two_speed_containers && has_containers(c))) {
    update_two_speeds(changes);
  } else if (kind == rk::ssp_three_letters || kind == rk::ssp_three_speed) {
    update_three_speeds(changes);
  } else if (kind == rk::tns_value) {
    update_tns(changes);
  } else if (kind == rk::amplifier_speeds) {
    update_amplifiers(changes);
  } else if (kind == rk::tns_one_or_four) {
    update_tns_one_or_four(changes);
  } else if (kind == rk::progressive_form) {
    update_progressive(changes);
  }
  return ZYRA_OK;
}

void readout_speed_group::update_two_speeds(const group_changes& changes) {
  const cmd_char& ssp = m_context.camera.m_cmdSSP;
  if (attributes_due(changes)) {
    // The default is the fastest speed on offer: a writable command gives the range 1 to 2 with
    // default 2, a read-only one gives 1 to 1 with default 1.
    const int32_t count = ssp.is_writable() ? k_twoSpeedCount : k_slowest;
    offer_speeds(speed(), ssp, count, count);
  }
  if (values_due(changes)) ssp.store_in_property(speed(), k_twoSpeeds).ignore();  // no row keeps it
}

// Unlike the two-speed form, the range stays 1 to 3 even if the command cannot be written; access
// then comes from the command's attributes alone.
void readout_speed_group::update_three_speeds(const group_changes& changes) {
  const cmd_char& ssp = m_context.camera.m_cmdSSP;
  if (attributes_due(changes)) offer_speeds(speed(), ssp, k_threeSpeedCount, k_threeSpeedCount);
  if (values_due(changes)) ssp.store_in_property(speed(), k_threeSpeeds).ignore();
}

// The property value is the "TNS" number itself, so no table is needed and set_tns() sends it back
// unchanged. Without the packed 12-bit RGB format flag the property is left untouched.
void readout_speed_group::update_tns(const group_changes& changes) {
  if (!m_context.facts.capture_settings().formatFlags.has(pixel_format_flag::rgb_12bit_packed)) return;
  const cmd_long& tns = m_context.camera.m_cmdTNS;
  if (attributes_due(changes)) offer_speeds(speed(), tns, k_twoSpeedCount, k_twoSpeedCount);
  if (values_due(changes)) speed().set_value(tns.get_adjustedvalue());
}

// Each amplifier has its own property entry, slot 2 for the EM one with "SSP" and slot 3 for the
// normal one with "SSP2". The speed property mirrors the entry of the amplifier that "ASL"
// selects, and 'G' selects the EM one.
void readout_speed_group::update_amplifiers(const group_changes& changes) {
  vexa_camstate& c = m_context.camera;
  const bool em_amplifier = letter_is(c.m_cmdASL, 'G');
  zyra_property& em_entry = *m_context.property(prop_index::readout_speed_slot2);
  zyra_property& normal_entry = *m_context.property(prop_index::readout_speed_slot3);
  // The two entries are prepared once, while the camera is being opened. Later updates just copy
  // from them, so they must be filled before the copy below.
  if (attributes_due(changes) && m_context.view.m_opening) {
    offer_speeds(em_entry, c.m_cmdSSP, k_threeSpeedCount, k_threeSpeedCount);
    em_entry.set_value(k_threeSpeedCount, 0, true);
    normal_entry.clear_accessflags();
    update_property_attribute(normal_entry, c.m_cmdSSP2);
    // If "SSP2" takes 'M', the normal amplifier offers 1 to 2 and starts at 2. Otherwise the range
    // is 1 to 1, and the writable attribute is removed further down because there is nothing to
    // choose.
    const int32_t normal_count = c.m_cmdSSP2.is_allowed('M') ? k_twoSpeedCount : k_slowest;
    normal_entry.set_longrange(k_slowest, normal_count, 1);
    normal_entry.set_default(normal_count);
    normal_entry.set_value(normal_count, 0, true);
    if (normal_count == k_slowest) normal_entry.remove_attribute(prop_attr::writable);
    normal_entry.clear_accessflags();
  }
  // Copied at every attribute update, not just at opening, because the amplifier may have been
  // switched since and the two ranges can differ.
  if (attributes_due(changes)) speed().copy_attributes(em_amplifier ? em_entry : normal_entry, true);
  if (!values_due(changes)) return;
  cmd_char& in_use = em_amplifier ? c.m_cmdSSP : c.m_cmdSSP2;
  // The mark is cleared even if the query fails, so the camera is not asked again until something
  // sets the mark anew.
  if (in_use.m_state.has(cmd_state::reread)) {
    m_context.commands.query_command(in_use).ignore();  // the letter held stays
    in_use.m_state.clear(cmd_state::reread);
  }
  // Comes after the query, so that the delay is worked out from the letter just read and not from
  // the one held before.
  c.update_readoutdelay_by_scanspeed();
  const std::span<const cmdcharvalue> table = c.m_cmdSSP.is_allowed('U') ? std::span<const cmdcharvalue>(k_ultraSpeeds)
                                                                         : std::span<const cmdcharvalue>(k_threeSpeeds);
  in_use.store_in_property(speed(), table).ignore();
}

// "TNS" 4 is shown as 2 and any other number as 1, the reverse of the mapping in set_tns(). The
// default here is the slow speed, and a camera that does not allow "TNS" 1 leaves the property
// untouched.
void readout_speed_group::update_tns_one_or_four(const group_changes& changes) {
  const cmd_long& tns = m_context.camera.m_cmdTNS;
  if (!tns.is_value_allowed(k_tnsSlow)) return;
  if (attributes_due(changes)) offer_speeds(speed(), tns, k_twoSpeedCount, k_slowest);
  if (values_due(changes)) speed().set_value(tns.get_adjustedvalue() == k_tnsFast ? k_twoSpeedCount : k_slowest);
}

bool readout_speed_group::offers_progressive() const {
  const vexa_camstate& c = m_context.camera;
  return c.m_cmdAMD.is_allowed('D') && c.m_areaOptionBits.has(area_option::amd_d_geometry);
}

// The mode is taken from the SENSOR MODE property and not from the "AMD" letter, so that property
// must already hold the new mode when this group is updated or set.
bool readout_speed_group::in_progressive_mode() const {
  return current_int(m_context.properties, prop_index::sensor_mode) == k_progressiveSensorMode;
}

// The number has two meanings. In the progressive sensor mode it is the readout variant, 1 or 2;
// otherwise it is the scan speed of "SSP", where 1 is 'S' and 2 is 'H'.
void readout_speed_group::update_progressive(const group_changes& changes) {
  vexa_camstate& c = m_context.camera;
  const bool offered = offers_progressive();
  const bool progressive = offered && in_progressive_mode();
  if (attributes_due(changes)) {
    // Must precede the default below, which is taken from the variant. Later attribute updates
    // leave the variant alone, so a choice made after opening survives them.
    if (m_context.view.m_opening && offered) c.m_progressiveVariant = 1;
    if (progressive) {
      // Set by hand, since "SSP" does not carry the choice in this mode and its access would say
      // nothing about it.
      speed().set_attribute(prop_attr::readable | prop_attr::writable | prop_attr::needs_device);
      speed().clear_accessflags();
      speed().set_longrange(k_slowest, k_twoSpeedCount, 1);
      speed().set_default(c.m_progressiveVariant);
      speed().set_effective(true);
    } else {
      const int32_t count = c.m_cmdSSP.is_writable() ? k_twoSpeedCount : k_slowest;
      offer_speeds(speed(), c.m_cmdSSP, count, count);
      // The scan speed is marked as having no effect while "AMD" holds 'L' or 'D', the two letters
      // that set_progressive() sends.
      speed().set_effective(!letter_is_any(c.m_cmdAMD, "LD"));
    }
  }
  if (!values_due(changes)) return;
  if (progressive) {
    speed().set_value(c.m_progressiveVariant);
  } else {
    c.m_cmdSSP.store_in_property(speed(), k_twoSpeeds).ignore();
  }
}

// A request above the maximum is lowered to it before the check, so 5 on a range of 1 to 3 is
// handled as 3. A request below the minimum is not raised and goes to the check as it is.
result readout_speed_group::set(zyra_property& property, int32_t /*option*/, double value) {
  if (!property.is_writable()) return ZYRAERR_NOTWRITABLE;
  const double limited = std::min(value, property.get_max());
  ZYRA_TRY(check_set_request(property, limited));
  const int32_t speed_value = truncated_int(limited);
  const result answer = set_by_kind(speed_value);
  // A failed command returns before this method stores the number or recomputes the delay. The
  // delay depends on the speed, so it has to follow the command.
  if (answer.failed()) return answer;
  property.set_value(speed_value);
  vexa_camstate& c = m_context.camera;
  c.update_readoutdelay_by_scanspeed();
  c.update_countranges();
  return answer;
}

result readout_speed_group::set_by_kind(int32_t speed_value) {
  vexa_camstate& c = m_context.camera;
  const readout_speed_kind kind = c.m_readoutSpeedKind;
  if (is_two_speed_kind(kind) || kind == rk::ssp_three_speed) {
    const result sent =
        set_char_command_from_property(m_context.sends, speed(), c.m_cmdSSP, speed_value,
                                       kind == rk::ssp_three_speed ? std::span<const cmdcharvalue>(k_threeSpeeds)
                                                                   : std::span<const cmdcharvalue>(k_twoSpeeds));
    // Raised whether or not the send succeeded, so after a failure the refresh shows the letter
    // that is really held.
    m_context.changes.raise(k_speedGroups);
    return sent;
  }
  switch (kind) {
    case rk::ssp_three_letters: {
      const result sent =
          set_char_command_from_property(m_context.sends, speed(), c.m_cmdSSP, speed_value, k_threeSpeeds);
      // This kind touches the timing group alone and passes an empty second set, in contrast to
      // the other three-speed kind, which raises k_speedGroups.
      m_context.changes.raise(prop_group::timing, {});
      return sent;
    }
    case rk::tns_value:
    case rk::tns_one_or_four:
      return set_tns(speed_value);
    case rk::amplifier_speeds:
      return set_amplifier_speed(speed_value);
    case rk::progressive_form:
      return set_progressive(speed_value);
    case rk::ssp_two_speed_containers:
      return set_container_speed(speed_value);
    default:
      return ZYRA_OK;  // a model without a speed switch takes any valid speed
  }
}

// For the one-or-four kind, speed 2 is sent as 4 and speed 1 as 1. The other kind sends the number
// as it is. If "TNS" itself fails, nothing is raised.
result readout_speed_group::set_tns(int32_t speed_value) {
  vexa_camstate& c = m_context.camera;
  if (c.m_readoutSpeedKind == rk::tns_one_or_four) {
    ZYRA_TRY(m_context.commands.set_command_value(c.m_cmdTNS, speed_value == k_twoSpeedCount ? k_tnsFast : k_tnsSlow));
    m_context.changes.raise(k_formatGroups);
    return ZYRA_OK;
  }
  ZYRA_TRY(m_context.commands.set_command_value(c.m_cmdTNS, speed_value));
  result answer = ZYRA_OK;
  if (c.m_optionBits.has(output_option::binning_tap_limit) && c.m_cmdSMD.is_allowed('N')) {
    // Speed 1 goes with 'N' and speed 2 with 'S'. A failure here is kept in `answer` without
    // leaving early, because "TNS" has already changed and the grabber and the raised groups must
    // still follow it.
    answer = m_context.commands.set_command_char(c.m_cmdSMD, speed_value == k_slowest ? 'N' : 'S');
  }
  // The tap count changes the pixel format that the grabber receives.
  if (m_context.view.m_grabber != nullptr) {
    imageformat format{};
    // Asked for after "TNS" was sent, so that the format is the new one. If it cannot be obtained,
    // the grabber keeps its present format.
    if (m_context.view.get_device_pixelformat(format).succeeded()) {
      m_context.view.m_grabber->set_pixel_format(&format).ignore();
    }
  }
  m_context.changes.raise(k_formatGroups);
  return answer;
}

// Chooses among three routes: the EM amplifier with the ultra speed, the EM amplifier without it,
// and the normal amplifier through "SSP2". The property passed along is the slot of that
// amplifier, while set() stores the number in the speed property itself.
result readout_speed_group::set_amplifier_speed(int32_t speed_value) {
  vexa_camstate& c = m_context.camera;
  result answer = ZYRA_OK;
  if (letter_is(c.m_cmdASL, 'G') && c.m_cmdSSP.is_allowed('U')) {
    answer = set_ultra_speed(speed_value);
  } else if (letter_is(c.m_cmdASL, 'G')) {
    answer = set_char_command_from_property(m_context.sends, *m_context.property(prop_index::readout_speed_slot2),
                                            c.m_cmdSSP, speed_value, k_threeSpeeds);
  } else {
    answer = set_char_command_from_property(m_context.sends, *m_context.property(prop_index::readout_speed_slot3),
                                            c.m_cmdSSP2, speed_value, k_mediumSpeeds);
  }
  // Reached on failure too, so the refresh runs for whatever part of the change got through.
  m_context.changes.raise(k_amplifierValues, k_amplifierAttributes);
  return answer;
}

// Entering the ultra speed leaves the high dynamic range, which the camera cannot keep there, and
// gives the camera the contrast gain again; leaving it gives the high dynamic range back.
result readout_speed_group::set_ultra_speed(int32_t speed_value) {
  vexa_camstate& c = m_context.camera;
  // Has to be read before the send, which replaces the letter held; otherwise leaving the ultra
  // speed could not be recognised below.
  const int32_t before = c.m_cmdSSP.get_effectivevalue();
  ZYRA_TRY(set_char_command_from_property(m_context.sends, *m_context.property(prop_index::readout_speed_slot2),
                                          c.m_cmdSSP, speed_value, k_ultraSpeeds));
  m_context.changes.raise(prop_group::contrast_gain);
  zyra_property& hdr = *m_context.property(prop_index::high_dynamic_range_mode);
  zyra_property& gain = *m_context.property(prop_index::contrast_gain);
  if (letter_is(c.m_cmdSSP, 'U')) {
    hdr.set_value(oo::off, 0, true);
    return set_long_command_from_property(m_context.sends, gain, 0, c.m_cmdCEG, truncated_int(gain.get_value()));
  }
  if (before == 'U' && hdr.get_int() == oo::on) {
    ZYRA_TRY(m_context.commands.set_command_value(c.m_cmdCEG, 0));
    hdr.set_value(oo::on, 0, true);
  }
  return ZYRA_OK;
}

// In the progressive sensor mode 2 selects 'D' and 1 selects 'L' on "AMD"; otherwise the number is
// sent as a scan speed through "SSP".
result readout_speed_group::set_progressive(int32_t speed_value) {
  vexa_camstate& c = m_context.camera;
  result answer = ZYRA_OK;
  if (offers_progressive() && in_progressive_mode()) {
    answer = m_context.commands.set_command_char(c.m_cmdAMD, speed_value == k_secondProgressive ? 'D' : 'L');
    if (answer.succeeded()) {
      const property_table& table = m_context.properties;
      // The vertical subarray is applied again under the new form. If it is refused, the former
      // letter is sent: with variant 1 in force, a request for 2 sends 'D', then 'L', and the
      // variant stays 1. The variant moves only when both steps succeed.
      answer = apply_subarray_v(m_context, current_int(table, prop_index::subarray_vpos),
                                current_int(table, prop_index::subarray_vsize));
      if (answer.failed()) {
        const int32_t previous = c.m_progressiveVariant == k_secondProgressive ? 'D' : 'L';
        m_context.commands.set_command_char(c.m_cmdAMD, previous).ignore();  // back to the form in force
      } else {
        c.m_progressiveVariant = speed_value;
      }
    }
    // Runs whether or not the form change succeeded, and sends the direction from the property
    // table to both commands, "FRD" first.
    if (c.m_cmdWRD.is_supported() && !c.m_cmdWRD.is_allowed('C') && !c.m_cmdWRD.is_allowed('D')) {
      const bool backward =
          current_int(m_context.properties, prop_index::readout_direction) == propvalue::readout_direction::backward;
      const int32_t direction = backward ? 'B' : 'F';
      m_context.commands.set_command_char(c.m_cmdFRD, direction).ignore();  // the direction follows the form
      m_context.commands.set_command_char(c.m_cmdWRD, direction).ignore();
    }
    // Added to the groups raised below, because the new form also involves the vertical geometry
    // and the sensor mode.
    m_context.changes.raise(prop_group::subarray | prop_group::sensor_mode);
  } else {
    answer = set_char_command_from_property(m_context.sends, speed(), c.m_cmdSSP, speed_value, k_twoSpeeds);
  }
  m_context.changes.raise(k_progressiveValues, k_progressiveAttributes);
  return answer;
}

// Outside the container modes the number is accepted and nothing is sent. Unlike the plain
// two-speed kinds, a failed send returns before any group is raised.
result readout_speed_group::set_container_speed(int32_t speed_value) {
  vexa_camstate& c = m_context.camera;
  if (!has_containers(c)) return ZYRA_OK;
  ZYRA_TRY(set_char_command_from_property(m_context.sends, speed(), c.m_cmdSSP, speed_value, k_twoSpeeds));
  if (c.m_containerMode == container_mode::second_table) {
    m_context.view.update_capabilities().ignore();
    // In this mode the speed also decides the sample size: 'H' delivers 8-bit data, any other
    // letter 16-bit. It is written after the capabilities are refreshed, so this value is the one
    // that stands.
    m_context.view.m_datatype = letter_is(c.m_cmdSSP, 'H') ? legacy_datatype::mono8 : legacy_datatype::mono16;
  }
  m_context.changes.raise(k_speedGroups);
  return ZYRA_OK;
}

// The property is brought up to date by update() and set() instead.
result readout_speed_group::read(zyra_property& /*property*/, int32_t /*option*/) { return ZYRAERR_NOTIMPLEMENT; }

}  // namespace zyra
