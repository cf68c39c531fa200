// A new value of a trigger property: the single-command properties go straight to their command,
// the mode properties through the pattern of the whole trigger setting.
#include <algorithm>
#include <cmath>

#include "base/whole_number.h"
#include "bridge/grab_object.h"
#include "vexa/commands/letter_tests.h"
#include "vexa/features/exposure_window.h"
#include "vexa/features/trigger_group.h"
#include "vexa/features/trigger_tables.h"
#include "viewcore/device_values.h"

namespace zyra {
namespace {

namespace src = propvalue::trigger_source;
namespace tea = propvalue::trigger_enable_active;
namespace tge = propvalue::trigger_global_exposure;
namespace ftb = propvalue::first_trigger_behavior;
namespace srb = propvalue::sync_readout_system_blank;

// Thresholds are in volts on the property and in whole millivolts on the command, so 1.25 becomes
// 1250.
constexpr double k_millivolts = 1000;
// Connector numbers run from 1 to 4 and index the camera's letter table directly; a letter of 0
// there marks a connector the camera lacks.
constexpr int32_t k_connectors = 4;

// Compares addresses, not ids, so the caller must pass the view's own property object; a copy
// would match nothing.
bool is(const group_context& context, const zyra_property& property, size_t index) {
  return &property == context.property(index);
}
int32_t source_of(const group_context& context) { return current_int(context.properties, prop_index::trigger_source); }

// Keeps a value without sending a command, either because the camera has no use for it in the
// present mode or because the command has already gone out.
result store(zyra_property& property, double value) {
  property.set_value(value);
  return ZYRA_OK;
}

// While the grabber handles polarity and the source is not external, the choice is only
// remembered. Otherwise the camera gets its letter first, and a refusal there returns before the
// grabber is told.
result set_polarity(const group_context& context, zyra_property& property, double value) {
  if (has_grabber_polarity(context) && source_of(context) != src::external) return store(property, value);
  ZYRA_TRY(set_char_command_from_property(context.sends, property, context.camera.m_cmdATP, value, k_polarityLetters));
  // The grabber takes 0 for property value 1 (letter 'N') and 1 for any other value, so value 2
  // (letter 'P') arrives as 1.
  if (context.view.m_grabber != nullptr) {
    context.view.m_grabber->set_grabber_trigger_polarity(truncated_int(value) != 1 ? 1 : 0).ignore();  // advisory
  }
  return ZYRA_OK;
}

// Sends the connector's letter and records it per source, because software and external triggering
// each keep their own connector. The connector step of the update shows the recorded letter, so a
// letter sent but not recorded would display the wrong connector.
result set_connector(const group_context& context, zyra_property& property, double value) {
  vexa_camstate& camera = context.camera;
  const int32_t connector = truncated_int(value);
  // The range test has to precede the lookup, since the number is used as an index.
  if (connector < 1 || connector > k_connectors) return ZYRAERR_INVALIDVALUE;
  const char letter = camera.m_connectorLetters[static_cast<size_t>(connector)];
  if (letter == 0) return ZYRAERR_INVALIDVALUE;
  const int32_t source = source_of(context);
  // Under the master pulse the connector belongs to "PSC", and the pulse's own trigger source
  // decides which of the two letters is replaced. The letter is recorded after the camera accepts
  // it, so a refusal leaves the old one standing.
  if (source == src::master_pulse) {
    if (context.commands.set_command_char(camera.m_cmdPSC, letter).failed()) return ZYRAERR_INVALIDVALUE;
    const bool software = current_int(context.properties, prop_index::master_pulse_trigger_source) ==
                          propvalue::master_pulse_trigger_source::software;
    (software ? camera.m_softwareSourceLetter : camera.m_externalSourceLetter) = letter;
    return store(property, value);
  }
  if (context.commands.set_command_char(camera.m_cmdESC, letter).failed()) return ZYRAERR_INVALIDVALUE;
  // Internal shares the external letter: a connector picked while running internally is the one an
  // external trigger will use later.
  if (source == src::internal || source == src::external) camera.m_externalSourceLetter = letter;
  if (source == src::software) camera.m_softwareSourceLetter = letter;
  return store(property, value);
}

// A delay in lines before the exposure ("OPH"), the trigger delay command, or none.
result set_delay(const group_context& context, zyra_property& property, double value) {
  vexa_camstate& camera = context.camera;
  const bool software = source_of(context) == src::software;
  // The same test as in the update's delay step, so that the value set here is read back from the
  // same command. "OPH" counts only while "AMD" is 'L' or 'D'; in other modes the delay falls
  // through to "ATD".
  if (camera.m_cmdOPH.is_supported() && (letter_is(camera.m_cmdAMD, 'L') || letter_is(camera.m_cmdAMD, 'D'))) {
    if (software || letter_is(camera.m_cmdLSM, 'I') || letter_is(camera.m_cmdLSM, 'S')) return store(property, value);
    // The request goes into the property before the call, which is not passed the delay itself;
    // the old value is kept to restore it on failure.
    const double old_value = property.get_value();
    property.set_value(value);
    if (const result sent = update_oph_command(context, nullptr, 0); sent.failed()) {
      property.set_value(old_value, 0, true);
      return sent;
    }
    // Shows the delay the camera really took, in whole lines beyond the floor. With a 10
    // microsecond line, 25 lines set, a minimum of 1 and a pre-sync count of 5, the floor is 5 and
    // the delay reads 20 lines, or 200 microseconds. Without a line interval it reads 0.
    double line = 0;
    if (!camera.get_lineinterval(line)) line = 0;
    const std::optional<cmd_long::range> range = camera.m_cmdOPH.get_range(k_ophLines);
    const int32_t floor_lines = std::max(range ? range->min : 0, camera.m_cmdOPH.get_current(k_ophPreSync));
    property.set_value(line * (camera.m_cmdOPH.get_current(k_ophLines) - floor_lines), 0, true);
    return ZYRA_OK;
  }
  if (camera.m_cmdATD.is_writable()) {
    if (software) return store(property, value);
    return set_real_command_from_property(context.sends, property, camera.m_cmdATD, value);
  }
  if (camera.m_cmdATDLong.is_writable()) {
    if (software) return store(property, value);
    ZYRA_TRY(context.commands.set_command_value(camera.m_cmdATDLong, trigger_delay_micros(value)));
    return store(property, value);
  }
  return ZYRAERR_UNREACH;
}

// After a global-exposure or first-trigger change the exposure may have to move above its floor.
void follow_exposure(const group_context& context, bool applies) {
  cmd_time& aet = context.camera.m_cmdAETTime;
  // When the new setting applies, an exposure below the command's default is lifted to that
  // default, which serves as the floor. When it does not, the exposure last requested is applied
  // again.
  if (applies) {
    if (aet.get_value() < aet.get_default()) context.commands.set_command_real(aet, aet.get_default()).ignore();
  } else if (zyra_property* exposure = context.property(prop_index::exposure_time)) {
    // Applied again so that the exposure is rounded for the new mode; its own result is reported there.
    context.view.set_propertyvalue(exposure, 0, exposure->get_aux_value()).ignore();
  }
  // Raised on both paths, so that the exposure properties are refreshed even when no exposure
  // command was needed.
  context.changes.raise(prop_group::exposure);
}

// Shared by global exposure and first trigger behavior; `follows` tells whether the exposure floor
// applies to the new value.
result set_exposure_letter(const group_context& context, zyra_property& property, double value, cmd_char& cmd,
                           char letter, bool follows) {
  // An ineffective property sends no letter now. The update sends the letter matching the stored
  // value once the trigger mode makes the property effective.
  if (!property.is_effective()) {
    property.set_value(value);
    follow_exposure(context, false);
    return ZYRA_OK;
  }
  ZYRA_TRY(set_char_command_value(context.sends, property, cmd, value, letter));
  follow_exposure(context, follows);
  return ZYRA_OK;
}

result set_enable_active(const group_context& context, zyra_property& property, double value) {
  vexa_camstate& camera = context.camera;
  const int32_t active = truncated_int(value);
  // "DEM" takes precedence over "CSC", as in the update. It splits the choice over two commands:
  // the letter 'N' or 'E', and a "DEN" count in which 0 means start and anything above it a burst.
  if (camera.m_cmdDEM.is_supported()) {
    if (active == tea::always) return set_char_command_value(context.sends, property, camera.m_cmdDEM, value, 'N');
    const int32_t old_count = camera.m_cmdDEN.get_adjustedvalue();
    int32_t count = old_count;
    if (active == tea::start) count = 0;
    if (active == tea::burst) count = current_int(context.properties, prop_index::trigger_enable_burst_times);
    // The count goes out before the letter, so that 'E' does not take effect with the count of the
    // previous choice. Choosing burst with 5 burst times sends "DEN" 5, then 'E'.
    ZYRA_TRY(context.commands.set_command_value(camera.m_cmdDEN, count));
    if (const result sent = set_char_command_value(context.sends, property, camera.m_cmdDEM, value, 'E');
        sent.failed()) {
      context.commands.set_command_value(camera.m_cmdDEN, old_count).ignore();  // the old count back, best effort
      return sent;
    }
    return ZYRA_OK;
  }
  // With the internal source the choice is kept in the property and "CSC" is left as it is.
  if (source_of(context) == src::internal) return store(property, value);
  if (active == tea::always) return set_char_command_value(context.sends, property, camera.m_cmdCSC, value, 'S');
  // "CSC" holds the enable choice and its connector in one letter, so leaving 'S' needs the enable
  // source property to pick between 'O' and 'B'.
  const bool optical =
      current_int(context.properties, prop_index::trigger_enable_source) == propvalue::trigger_enable_source::optical;
  return set_char_command_value(context.sends, property, camera.m_cmdCSC, value, optical ? 'O' : 'B');
}

// The connector letter can be sent only while the enable is in use: under "always" the command
// must stay at 'S', and writing 'B' or 'O' would switch the enable on.
result set_enable_source(const group_context& context, zyra_property& property, double value) {
  if (source_of(context) == src::internal ||
      current_int(context.properties, prop_index::trigger_enable_active) == tea::always) {
    return store(property, value);
  }
  const char letter = truncated_int(value) == propvalue::trigger_enable_source::optical ? 'O' : 'B';
  return set_char_command_value(context.sends, property, context.camera.m_cmdCSC, value, letter);
}

result set_threshold(const group_context& context, zyra_property& property, double value, cmd_long& cmd) {
  // Rounds down to whole millivolts, then clamps to the command's range instead of refusing. The
  // property takes the requested value here; the next value update replaces it with the command's
  // own count.
  int32_t millivolts = truncated_int(std::floor(value * k_millivolts));
  if (const std::optional<cmd_long::range> range = cmd.get_range()) {
    millivolts = std::clamp(millivolts, range->min, range->max);
  }
  ZYRA_TRY(context.commands.set_command_value(cmd, millivolts));
  return store(property, value);
}

// Dispatches by property identity to the command that holds the value. A property without a branch
// here gets ZYRAERR_INVALIDPROPERTY.
result set_direct(const group_context& context, zyra_property& property, double value) {
  vexa_camstate& camera = context.camera;
  command_sends& sends = context.sends;
  const int32_t v = truncated_int(value);
  if (is(context, property, prop_index::trigger_polarity)) return set_polarity(context, property, value);
  if (is(context, property, prop_index::trigger_connector)) return set_connector(context, property, value);
  if (is(context, property, prop_index::trigger_delay)) return set_delay(context, property, value);
  if (is(context, property, prop_index::trigger_global_exposure)) {
    const bool on = v == tge::emulate || v == tge::global_reset;
    return set_exposure_letter(context, property, value, camera.m_cmdATG, on ? 'O' : 'F', v == tge::emulate);
  }
  if (is(context, property, prop_index::first_trigger_behavior)) {
    // The exposure floor matters only for start readout while "AMD" is 'S'; in other cases the
    // exposure is applied again.
    const bool readout = v != ftb::start_exposure;
    return set_exposure_letter(context, property, value, camera.m_cmdATC, readout ? 'O' : 'F',
                               readout && letter_is(camera.m_cmdAMD, 'S'));
  }
  if (is(context, property, prop_index::trigger_enable_active)) return set_enable_active(context, property, value);
  if (is(context, property, prop_index::trigger_enable_source)) return set_enable_source(context, property, value);
  if (is(context, property, prop_index::trigger_enable_polarity)) {
    cmd_char& cmd = camera.m_cmdDEP.is_supported() ? camera.m_cmdDEP : camera.m_cmdACP;
    return set_char_command_from_property(sends, property, cmd, value, k_polarityLetters);
  }
  if (is(context, property, prop_index::trigger_enable_burst_times)) {
    // Outside burst the count must not be sent, because a nonzero "DEN" is itself what marks a
    // burst. It is stored, and choosing burst later sends it.
    if (current_int(context.properties, prop_index::trigger_enable_active) == tea::burst) {
      ZYRA_TRY(context.commands.set_command_value(camera.m_cmdDEN, v));
    }
    return store(property, value);
  }
  if (is(context, property, prop_index::trigger_impedance)) {
    return set_char_command_from_property(sends, property, camera.m_cmdATI, value, k_impedanceLetters);
  }
  if (is(context, property, prop_index::timestamptrigger_impedance)) {
    return set_char_command_from_property(sends, property, camera.m_cmdTTI, value, k_impedanceLetters);
  }
  if (is(context, property, prop_index::timestamptrigger_polarity)) {
    return set_char_command_from_property(sends, property, camera.m_cmdTTP, value, k_polarityLetters);
  }
  if (is(context, property, prop_index::trigger_threshold))
    return set_threshold(context, property, value, camera.m_cmdATT);
  if (is(context, property, prop_index::timestamptrigger_threshold)) {
    return set_threshold(context, property, value, camera.m_cmdTTT);
  }
  if (is(context, property, prop_index::sync_readout_system_blank)) {
    ZYRA_TRY(context.commands.set_command_char(camera.m_cmdESP, v == srb::minimum ? 'F' : 'N'));
    // The blanking choice affects the timing group, which is marked for a refresh once the camera
    // has accepted the letter.
    context.changes.raise(prop_group::timing);
    return store(property, value);
  }
  return ZYRAERR_INVALIDPROPERTY;
}

// These values depend on each other and are sent together as one pattern. The delay joins them
// when "USO" is writable, which is why the direct delay path has no "USO" branch.
bool takes_mode_path(const group_context& context, const zyra_property& property) {
  for (size_t index : {prop_index::trigger_source, prop_index::trigger_mode, prop_index::trigger_active,
                       prop_index::trigger_times, prop_index::internal_trigger_handling}) {
    if (is(context, property, index)) return true;
  }
  return is(context, property, prop_index::trigger_delay) && context.camera.m_cmdUSO.is_writable();
}

// The properties whose fractions matter when a new value is compared with the present one.
bool is_real_valued(const group_context& context, const zyra_property& property) {
  return is(context, property, prop_index::trigger_delay) || is(context, property, prop_index::trigger_threshold) ||
         is(context, property, prop_index::timestamptrigger_threshold);
}

}  // namespace

// Rounds to the nearest 10 microseconds: 0.000127 s gives 12.7, plus 0.5 is 13.2, cut to 13, times
// 10 is 130. A delay of 0.000123 s gives 120.
int32_t trigger_delay_micros(double seconds) {
  constexpr double k_tenMicrosPerSecond = 100000;
  constexpr int32_t k_grid = 10;
  return truncated_int(std::trunc(seconds * k_tenMicrosPerSecond + 0.5)) * k_grid;
}

result set_trigger_property(const group_context& context, zyra_property& property, double value) {
  // Validity is checked before anything else, so an invalid value is reported even when it could
  // not have changed anything.
  if (!property.is_validvalue(value)) return ZYRAERR_INVALIDPARAM;
  // Delays and thresholds are compared as doubles, since whole numbers could not tell 0.0001 s
  // from 0.0002 s. An unchanged value returns here without any command being sent.
  const double present = is_real_valued(context, property) ? property.get_value() : property.get_int();
  if (value == present) return ZYRA_OK;
  if (takes_mode_path(context, property)) return apply_trigger_mode(context, property, value);
  return set_direct(context, property, value);
}

result trigger_group::update(const group_changes& changes) {
  update_trigger_group(m_context, changes.values.has(prop_group::trigger), changes.attributes.has(prop_group::trigger));
  return ZYRA_OK;
}

result trigger_group::set(zyra_property& property, int32_t /*option*/, double value) {
  return set_trigger_property(m_context, property, value);
}

result trigger_group::read(zyra_property& property, int32_t /*option*/) {
  return read_trigger_property(m_context, property);
}

}  // namespace zyra
