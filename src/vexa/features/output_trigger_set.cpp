// A new value of an output trigger property goes to its command; the re-read of a connector's
// polarity, delay, period and kind.
#include <cmath>
#include <string>
#include <tuple>

#include "base/whole_number.h"
#include "vexa/commands/letter_tests.h"
#include "vexa/features/exposure_window.h"
#include "vexa/features/output_trigger.h"
#include "vexa/features/output_trigger_refit.h"
#include "vexa/features/output_trigger_tables.h"

namespace zyra {
namespace {

namespace ot = outputtrigger;

// A missing property gives 0, which equals no kind or source constant, so the HSYNC and
// programmable tests below turn out false.
int32_t element_int(const group_context& context, size_t first, int32_t i) {
  const zyra_property* property = context.property(first + static_cast<size_t>(i));
  return property == nullptr ? 0 : property->get_int();
}

// Selects only a channel that the command has: with 2 channels, connector 3 leaves the earlier
// selection in place.
template <typename channel_command>
void select_if_present(channel_command& cmd, int32_t connector) {
  if (connector <= cmd.get_channelcount()) cmd.select_channel(connector);
}

// Sends the connector's delay again before its source or kind changes: fitted below the next line
// when the new setting makes it an HSYNC-started programmable pulse, else onto the step grid.
void refit_delay(const group_context& context, int32_t i, bool hsync_programmable) {
  // Left empty, the limit tells the fit to use the step grid alone.
  std::optional<line_sync_limit> limit;
  if (hsync_programmable) {
    double line = 0;
    if (!context.camera.get_lineinterval(line)) line = 0;
    const zyra_property* period = context.property(prop_index::output_trigger_period);
    // The margin is the minimum of the first period element for every connector, the same one the
    // update uses for the delay's maximum.
    limit = line_sync_limit{.line = line, .margin = period != nullptr ? period->get_min() : 0};
  }
  const zyra_property* delay = context.property(prop_index::output_trigger_delay + static_cast<size_t>(i));
  const double requested = delay != nullptr ? delay->get_aux_value() : 0;
  refit_output_trigger_delay(context, i + 1, requested, limit).ignore();  // the source or kind decides the result
  // Raised whether or not the send succeeded, so that the group's properties are brought up to
  // date from the commands again.
  context.changes.raise(prop_group::output_trigger);
}

// The text command takes precedence over the letter one. The delay is sent before the source, so
// that it already fits below the next line when HSYNC starts the pulse. A camera that does not
// allow "HS" cannot get into that case and skips the refit.
result set_source(const group_context& context, zyra_property& property, int32_t i, double value) {
  vexa_camstate& camera = context.camera;
  const int32_t connector = i + 1;
  if (camera.m_cmdOTSListCh.is_writable()) {
    if (camera.m_cmdOTSListCh.is_allowed("HS")) {
      const bool programmable = element_int(context, prop_index::output_trigger_kind, i) == ot::kind_programmable;
      // The kind is the stored property and the source is the new value; the property still holds
      // the old source at this point. Kind 3 with a new value of 4 gives the limit, a new value of
      // 6 does not.
      refit_delay(context, i, programmable && truncated_int(value) == ot::source_hsync);
    }
    camera.m_cmdOTSListCh.select_channel(connector);
    return set_text_command_from_property(context.sends, property, camera.m_cmdOTSListCh, value, k_outputSourceTexts);
  }
  select_if_present(camera.m_cmdOTS, connector);
  return set_char_command_from_property(context.sends, property, camera.m_cmdOTS, value, k_outputSourceLetters);
}

// Low is the fallback, so a number outside the listed kinds sends L.
char kind_letter(int32_t kind) {
  switch (kind) {
    case ot::kind_exposure:
      return 'E';
    case ot::kind_programmable:
      return 'P';
    case ot::kind_trigger_ready:
      return 'R';
    case ot::kind_high:
      return 'H';
    default:
      return 'L';
  }
}

// Mirror of set_source: here the kind is the new value and the source the stored one. With the
// source at HSYNC, a change to kind 3 fits the delay below the line first, while kind 2 only puts
// it on the grid.
result set_kind(const group_context& context, zyra_property& property, int32_t i, double value) {
  vexa_camstate& camera = context.camera;
  const int32_t kind = truncated_int(value);
  // The single-letter form carries no connector, and this path sends no delay.
  if (camera.m_cmdOSS.is_writable()) {
    return set_char_command_value(context.sends, property, camera.m_cmdOSS, value, kind_letter(kind));
  }
  const int32_t connector = i + 1;
  camera.m_cmdOSSListCh.select_channel(connector);
  std::string text(1, kind_letter(kind));
  // Per connector, the programmable text depends on the connector number, so the bare letter is
  // replaced.
  if (kind == ot::kind_programmable) text = programmable_text(connector);
  if (camera.m_cmdOTSListCh.is_supported() && camera.m_cmdOTSListCh.is_allowed("HS")) {
    const bool hsync = element_int(context, prop_index::output_trigger_source, i) == ot::source_hsync;
    refit_delay(context, i, kind == ot::kind_programmable && hsync);
    // The delay's send lies in between, so the connector is selected again right before its text
    // goes out.
    camera.m_cmdOSSListCh.select_channel(connector);
  }
  return set_text_command_value(context.sends, property, camera.m_cmdOSSListCh, value, text);
}

// Reverse of sensor_of_text in the update: 15 gives "L", and 16 shares the fallback "S" with any
// unlisted value.
std::string_view sensor_text(int32_t value) {
  switch (value) {
    case ot::sensor_view1:
      return "V1";
    case ot::sensor_view2:
      return "V2";
    case ot::sensor_any:
      return "L";
    default:
      return "S";
  }
}

// The property takes the new value before the send, because update_oph_command is not handed it.
// If the send fails, the old value is put back, cut to a whole number. The timing group is raised
// in both cases.
result set_pre_sync(const group_context& context, zyra_property& property, double value) {
  const double old_value = property.get_value();
  property.set_value(value);
  const result sent = update_oph_command(context, nullptr, 0);
  if (sent.failed()) property.set_value(truncated_int(old_value), 0, true);
  context.changes.raise(prop_group::timing);
  return sent;
}

// The property changes only after the camera has taken the letter, so a failed send leaves the old
// value. Any value but 1 sends F. The group is raised either way.
result set_programmable_start(const group_context& context, zyra_property& property, double value) {
  const char letter = truncated_int(value) == ot::start_first_exposure ? 'O' : 'F';
  const result sent = context.commands.set_command_char(context.camera.m_cmdOTF, letter);
  if (sent.succeeded()) property.set_value(value);
  context.changes.raise(prop_group::output_trigger);
  return sent;
}

}  // namespace

// Both checks come before any command is touched, and a property that is not writable is refused
// before its value is looked at. The family found by address then decides the command. For
// polarity, delay, period and kind a writable single-output command wins over the per-connector
// one; the source does it the other way round.
result set_outputtrigger_property(const group_context& context, zyra_property& property, double value) {
  if (!property.is_writable()) return ZYRAERR_NOTWRITABLE;
  if (!property.is_validvalue(value)) return ZYRAERR_INVALIDPARAM;
  vexa_camstate& camera = context.camera;
  command_sends& sends = context.sends;
  if (auto i = outputtrigger_element(context, property, prop_index::output_trigger_source)) {
    return set_source(context, property, *i, value);
  }
  if (auto i = outputtrigger_element(context, property, prop_index::output_trigger_polarity)) {
    if (camera.m_cmdOTP.is_writable()) {
      return set_char_command_from_property(sends, property, camera.m_cmdOTP, value, k_outputPolarityLetters);
    }
    select_if_present(camera.m_cmdOTPCh, *i + 1);
    return set_char_command_from_property(sends, property, camera.m_cmdOTPCh, value, k_outputPolarityLetters);
  }
  if (auto i = outputtrigger_element(context, property, prop_index::output_trigger_delay)) {
    if (camera.m_cmdOTD.is_writable()) return set_real_command_from_property(sends, property, camera.m_cmdOTD, value);
    select_if_present(camera.m_cmdOTDCh, *i + 1);
    return set_real_command_from_property(sends, property, camera.m_cmdOTDCh, value);
  }
  if (auto i = outputtrigger_element(context, property, prop_index::output_trigger_period)) {
    if (camera.m_cmdOTW.is_writable()) return set_real_command_from_property(sends, property, camera.m_cmdOTW, value);
    select_if_present(camera.m_cmdOTWCh, *i + 1);
    return set_real_command_from_property(sends, property, camera.m_cmdOTWCh, value);
  }
  if (auto i = outputtrigger_element(context, property, prop_index::output_trigger_kind)) {
    return set_kind(context, property, *i, value);
  }
  if (auto i = outputtrigger_element(context, property, prop_index::output_trigger_base_sensor)) {
    camera.m_cmdOSE.select_channel(*i + 1);
    return set_text_command_value(sends, property, camera.m_cmdOSE, value, sensor_text(truncated_int(value)));
  }
  if (&property == context.property(prop_index::output_trigger_pre_hsync_count)) {
    return set_pre_sync(context, property, value);
  }
  if (&property == context.property(prop_index::output_trigger_programmable_start)) {
    return set_programmable_start(context, property, value);
  }
  return ZYRAERR_INVALIDPROPERTY;
}

// Asks the camera afresh for polarity, delay, period or kind and stores the answer; any other
// property, the source included, gets ZYRAERR_INVALIDPROPERTY. A failed query returns before the
// property changes. For the first three a readable per-connector command wins, while the kind
// tries the single-letter command first.
result read_outputtrigger_property(const group_context& context, zyra_property& property) {
  vexa_camstate& camera = context.camera;
  if (auto i = outputtrigger_element(context, property, prop_index::output_trigger_polarity)) {
    const bool channels = camera.m_cmdOTPCh.is_readable();
    cmd_char& cmd = channels ? static_cast<cmd_char&>(camera.m_cmdOTPCh) : camera.m_cmdOTP;
    if (channels) select_if_present(camera.m_cmdOTPCh, *i + 1);
    ZYRA_TRY(context.commands.query_command(cmd));
    return cmd.store_in_property(property, k_outputPolarityLetters);
  }
  // Delay and period differ only in their first index and their command pair, so one loop serves
  // both. A property of neither family falls through to the kind.
  for (const auto& [first, plain, channels] :
       {std::tuple{prop_index::output_trigger_delay, &camera.m_cmdOTD, &camera.m_cmdOTDCh},
        std::tuple{prop_index::output_trigger_period, &camera.m_cmdOTW, &camera.m_cmdOTWCh}}) {
    const std::optional<int32_t> i = outputtrigger_element(context, property, first);
    if (!i) continue;
    cmd_real& cmd = channels->is_readable() ? static_cast<cmd_real&>(*channels) : *plain;
    if (channels->is_readable()) select_if_present(*channels, *i + 1);
    ZYRA_TRY(context.commands.query_command(cmd));
    property.set_value(cmd.get_value(), 0, true);
    return ZYRA_OK;
  }
  if (auto i = outputtrigger_element(context, property, prop_index::output_trigger_kind)) {
    // Low is the starting value, so "L", an unknown text and the programmable text of a different
    // connector all end as kind_low.
    int32_t kind = ot::kind_low;
    if (camera.m_cmdOSS.is_readable()) {
      ZYRA_TRY(context.commands.query_command(camera.m_cmdOSS));
      kind = kind_of_oss_letter(camera.m_cmdOSS.get_value(), ot::kind_low);
    } else {
      const int32_t connector = *i + 1;
      camera.m_cmdOSSListCh.select_channel(connector);
      ZYRA_TRY(context.commands.query_command(camera.m_cmdOSSListCh));
      const std::string& text = camera.m_cmdOSSListCh.get_entryvalue();
      if (text == "R") kind = ot::kind_trigger_ready;
      if (text == programmable_text(connector)) kind = ot::kind_programmable;
      if (text == "E") kind = ot::kind_exposure;
      if (text == "H") kind = ot::kind_high;
    }
    property.set_value(kind, 0, true);
    return ZYRA_OK;
  }
  return ZYRAERR_INVALIDPROPERTY;
}

}  // namespace zyra
