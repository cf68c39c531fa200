// A set of a trigger mode property: the new value is stored first, so that the whole setting of
// source, mode and active picks the model's pattern; its letters go out, then the connector, the
// master pulse, the count and the delay, and the group is rebuilt from what the camera took.
#include <algorithm>
#include <cmath>
#include <utility>

#include "base/whole_number.h"
#include "bridge/grab_object.h"
#include "vexa/commands/letter_tests.h"
#include "vexa/features/exposure_update.h"
#include "vexa/features/exposure_window.h"
#include "vexa/features/ipr_sequences.h"
#include "vexa/features/trigger_group.h"
#include "vexa/features/trigger_tables.h"
#include "viewcore/device_values.h"

namespace zyra {
namespace {

namespace src = propvalue::trigger_source;
namespace tmode = propvalue::trigger_mode;
namespace act = propvalue::trigger_active;
namespace smode = propvalue::sensor_mode;
namespace ith = propvalue::internal_trigger_handling;
namespace mpm = propvalue::master_pulse_mode;
namespace mps = propvalue::master_pulse_trigger_source;

constexpr int32_t k_typeImageProcessing = 100;
constexpr int32_t k_familyPendingLetters = 8;  // outside capture the letters only wait for the flush
constexpr int32_t k_patternStateMasterPulse = 3;
constexpr int32_t k_rearmTrigger = 0x8000001;  // a grabber trigger pulse on the camera line
constexpr int64_t k_rearmPauseMs = 100;
constexpr int32_t k_rearmPulses = 2;
constexpr int32_t k_emulatedInternalTrigger = 1;  // the fire-trigger kind of the emulated internal trigger

// Trigger states kept for the mode match.
constexpr int32_t k_stateInternal = 1;
constexpr int32_t k_stateInternalEvents = 2;
constexpr int32_t k_stateExternal = 3;
constexpr int32_t k_stateSoftware = 4;
constexpr int32_t k_stateMasterPulse = 5;

// The trigger group and the groups its mode moves: exposure, output trigger, image format, system
// and master pulse; the values also the timing.
constexpr flags<prop_group> k_movedAttributes = prop_group::trigger | prop_group::exposure |
                                                prop_group::output_trigger | prop_group::image_format |
                                                prop_group::system | prop_group::master_pulse;
constexpr flags<prop_group> k_movedValues = k_movedAttributes | prop_group::timing;

double real_of(const group_context& context, size_t index) {
  const zyra_property* property = context.property(index);
  return property == nullptr ? 0 : property->get_value();
}
int32_t aux_of(const group_context& context, size_t index) {
  const zyra_property* property = context.property(index);
  return property == nullptr ? 0 : truncated_int(property->get_aux_value());
}
bool readable(const group_context& context, size_t index) {
  const zyra_property* property = context.property(index);
  return property != nullptr && property->is_readable();
}

// The result of the letter, count and delay sends: the first failure counts, except a letter the
// model does not allow.
struct first_failure {
  result code = ZYRA_OK;
  void note(result sent) {
    if (code.succeeded() && sent.failed() && sent.code() != ZYRAERR_INVALIDPARAM) code = sent;
  }
};

class mode_application {
 public:
  mode_application(const group_context& context, zyra_property& property, double value)
      : m_context(context),
        m_camera(context.camera),
        m_commands(context.commands),
        m_property(property),
        m_value(value) {}

  result run() {
    const double old_value = m_property.get_value();
    m_emulated = emulation_asked();
    m_property.set_value(m_value);
    read_setting();
    if (m_request.sensorMode == smode::multi_line) {
      m_property.set_value(old_value, 0, true);
      return ZYRAERR_UNREACH;
    }
    // That readout would read back the internal source whatever was sent: another one is refused.
    if (is(prop_index::trigger_source) && m_request.source != src::internal &&
        m_camera.reads_unbinned_on_its_own_timing()) {
      m_property.set_value(old_value, 0, true);
      return ZYRAERR_INVALIDPARAM;
    }
    if (is(prop_index::trigger_delay)) {
      // A refused window is the answer, whatever its code; the pattern still follows.
      const result window = apply_window_delay();
      if (window.failed()) m_failure.code = window;
    }
    if (m_request.sensorMode == smode::slit_line) {
      m_commands.set_command_char(m_camera.m_cmdSMD, 'B').ignore();  // the slit readout, best effort
    }
    m_choice = choose_pattern();
    if (takes(m_choice)) apply_pattern(*pattern_in(m_camera, *m_choice.slot));
    ZYRA_TRY(run_tail());
    return m_failure.code;
  }

 private:
  bool is(size_t index) const { return &m_property == m_context.property(index); }

  bool takes(const trigger_choice& choice) const { return choice.slot && can_take_pattern(m_camera, *choice.slot); }

  // The mode and active stay as the host left them under another source, and the new source may
  // have no pattern with them (a software source after an external start, say). Then the source
  // takes its plain pattern, normal mode on the edge: the camera changes source as asked, and the
  // group update shows the mode and active it runs in. Only a change of source does this: a count,
  // a delay or a handling set on a setting without a pattern leaves the camera's mode alone.
  // The plain mode and active become the ones asked for, so that no update reads the start the
  // camera was not put in (a software edge under frame events stands for a start asked for).
  trigger_choice choose_pattern() {
    const trigger_choice choice = choose_trigger_pattern(m_context, m_request);
    if (takes(choice) || !is(prop_index::trigger_source)) return choice;
    if (m_request.source != src::external && m_request.source != src::software) return choice;
    if (m_request.mode == tmode::normal && m_request.active == act::edge) return choice;
    trigger_request plain = m_request;
    plain.mode = tmode::normal;
    plain.active = act::edge;
    const trigger_choice fallback = choose_trigger_pattern(m_context, plain);
    if (!takes(fallback)) return choice;
    m_request = plain;
    for (const auto& [index, value] :
         {std::pair{prop_index::trigger_mode, plain.mode}, std::pair{prop_index::trigger_active, plain.active}}) {
      if (zyra_property* property = m_context.property(index); property != nullptr) property->set_aux_value(value);
    }
    return fallback;
  }

  bool emulation_asked() {
    if (!is(prop_index::internal_trigger_handling)) return m_context.view.needs_emulationthread();
    const auto handling = truncated_int(m_value);
    if (m_camera.m_viewFlags.has(view_option::internal_trigger_handling)) {
      return handling == ith::shorter_exposure_time || handling == ith::abandon_wrong_frame;
    }
    if (m_camera.m_areaOptionBits.has(area_option::split_view_trigger_handling)) {
      m_camera.m_areaOptionBits.set(area_option::exposure_per_view, handling == ith::individual_exposure_time);
    }
    return m_context.view.needs_emulationthread();
  }

  void read_setting() {
    int32_t s = m_context.view.get_sensor_mode();
    if (s == smode::area && m_camera.m_captureOptionBits.has(capture_option::sensor_switch_option)) {
      s = smode::progressive;
    }
    m_request = {.sensorMode = s,
                 .source = current_int(m_context.properties, prop_index::trigger_source),
                 .mode = current_int(m_context.properties, prop_index::trigger_mode),
                 .active = current_int(m_context.properties, prop_index::trigger_active),
                 .emulated = m_emulated,
                 .frameEvents = m_context.view.m_viewFlags.has(grab_view_flag::frame_event_mode)};
    if (readable(m_context, prop_index::internal_trigger_handling)) {
      m_request.internalHandling = current_int(m_context.properties, prop_index::internal_trigger_handling);
    }
  }

  // A delay in window units: the pending "USO" and the window in the order that keeps it valid.
  result apply_window_delay() {
    ZYRA_TRY(set_uso_from_real(m_camera, m_value));
    window_changes changes;
    const result applied = apply_uso_usw(m_context, changes);
    if (changes.offset) m_context.changes.raise({}, prop_group::exposure);
    if (changes.width) m_context.changes.raise(prop_group::exposure, {});
    return applied;
  }

  char connector_letter(const vexa_modepattern& pattern) const {
    if (pattern.triggerState == k_patternStateMasterPulse) return m_camera.m_escMasterPulse;
    switch (m_request.source) {
      case src::internal: {
        const bool tdi = m_request.sensorMode == smode::tdi;
        const bool software = tdi ? m_camera.m_capFlags.has(capability::line_rate_camera) : m_emulated;
        return software || m_request.frameEvents ? m_camera.m_softwareSourceLetter : 0;
      }
      case src::external:
        return m_camera.m_externalSourceLetter;
      case src::software:
        return m_camera.m_softwareSourceLetter;
      case src::master_pulse:
        return m_camera.m_escMasterPulse;
      default:
        return 0;
    }
  }
  bool on_master_pulse() const { return m_connector != 0 && m_connector == m_camera.m_escMasterPulse; }

  void apply_pattern(const vexa_modepattern& pattern) {
    m_connector = connector_letter(pattern);
    program_master_pulse();
    const bool rearm = m_camera.m_areaOptionBits.has(area_option::tdi_rearm) && letter_is(m_camera.m_cmdAMD, 'T') &&
                       letter_is(m_camera.m_cmdTMD, 'E');
    char send_connector = m_connector;
    char restore_connector = 0;
    bool act_was_internal = false;
    if (rearm) {
      act_was_internal = letter_is(m_camera.m_cmdACT, 'I');
      if (act_was_internal) m_commands.set_command_char(m_camera.m_cmdACT, 'S').ignore();  // best effort
      send_connector = 'I';
      restore_connector = m_connector != 0 ? m_connector : static_cast<char>(m_camera.m_cmdESC.get_value());
    }
    const result letters = send_letters(pattern, send_connector);
    m_failure.note(letters);
    if (rearm) rearm_trigger(pattern, restore_connector, act_was_internal);
    if (m_camera.m_triggerOptionBits.has(trigger_option::resend_pending_amd) && m_request.source == src::external &&
        m_request.mode == tmode::start && pattern.amd != 0) {
      m_camera.m_cmdAMD.set_pending(pattern.amd);
    }
    if (letters.succeeded()) send_count_and_delay();
    if (is(prop_index::internal_trigger_handling) && m_camera.m_viewFlags.has(view_option::internal_trigger_handling)) {
      m_camera.m_capFlags.set(capability::emulation_thread, m_emulated);
    }
    if (on_master_pulse() && m_request.source != src::master_pulse) {
      double cycle = 0;
      if (m_camera.calc_cycletime(cycle)) send_pulse_interval(cycle);
    }
    if (m_pgoSwitchedOff) m_commands.set_command_char(m_camera.m_cmdPGO, 'O').ignore();  // best effort
    const int slot = slot_index(*m_choice.slot);
    m_camera.m_capFlags.set(capability::grabber_timed_exposure, slot == 3 || slot == 15);
  }

  void send_pulse_interval(double seconds) {
    // The second "PGI" counts clock periods, the first microseconds.
    if (m_camera.m_cmdPGI2.is_supported()) {
      const auto counts = truncated_int(std::ceil(seconds * m_camera.m_timingClock));
      m_commands.set_command_value(m_camera.m_cmdPGI2, counts).ignore();  // best effort
    } else {
      const auto micros = truncated_int(std::trunc(seconds / 1e-6));
      m_commands.set_command_value(m_camera.m_cmdPGI, micros).ignore();  // best effort
    }
  }

  void program_master_pulse() {
    if (!on_master_pulse()) {
      if (m_camera.m_cmdPGO.is_readable() && letter_is(m_camera.m_cmdPGO, 'O')) {
        m_commands.set_command_char(m_camera.m_cmdPGO, 'F').ignore();  // best effort
      }
      return;
    }
    if (m_context.view.is_capturing() && letter_is(m_camera.m_cmdPGO, 'O')) {
      m_commands.set_command_char(m_camera.m_cmdPGO, 'F').ignore();  // switched on again after the letters
      m_pgoSwitchedOff = true;
    }
    // The master-pulse sends are best effort: the group update shows what the camera took.
    switch (m_request.source) {
      case src::internal:
        m_commands.set_command_char(m_camera.m_cmdPMD, 'N').ignore();
        return;
      case src::external:
      case src::software:
        m_commands.set_command_char(m_camera.m_cmdPMD, 'S').ignore();
        m_camera.m_areaOptionBits.set(area_option::pmd_source_external);
        m_commands
            .set_command_char(m_camera.m_cmdPSC, m_request.source == src::external ? m_camera.m_externalSourceLetter
                                                                                   : m_camera.m_softwareSourceLetter)
            .ignore();
        return;
      default:
        break;
    }
    const int32_t mode = current_int(m_context.properties, prop_index::master_pulse_mode);
    const char pmd = mode == mpm::start ? 'S' : mode == mpm::burst ? 'B' : 'N';
    m_commands.set_command_char(m_camera.m_cmdPMD, pmd).ignore();
    if (readable(m_context, prop_index::master_pulse_trigger_source)) {
      const int32_t by = current_int(m_context.properties, prop_index::master_pulse_trigger_source);
      if (by == mps::external) m_commands.set_command_char(m_camera.m_cmdPSC, m_camera.m_externalSourceLetter).ignore();
      if (by == mps::software) m_commands.set_command_char(m_camera.m_cmdPSC, m_camera.m_softwareSourceLetter).ignore();
    }
    send_pulse_interval(real_of(m_context, prop_index::master_pulse_interval));
    if (readable(m_context, prop_index::master_pulse_burst_times)) {
      m_commands
          .set_command_value(m_camera.m_cmdPGN, current_int(m_context.properties, prop_index::master_pulse_burst_times))
          .ignore();
    }
  }

  result send_letter(cmd_char& cmd, char letter) {
    if (letter == 0) return ZYRA_OK;
    return m_commands.set_command_char(cmd, letter);
  }

  result send_common(const vexa_modepattern& pattern) {
    ZYRA_TRY(send_letter(m_camera.m_cmdEMD, pattern.emd));
    ZYRA_TRY(send_letter(m_camera.m_cmdTMD, pattern.tmd));
    ZYRA_TRY(send_letter(m_camera.m_cmdLSM, pattern.lsm));
    ZYRA_TRY(send_letter(m_camera.m_cmdWMD, pattern.wmd));
    return send_letter(m_camera.m_cmdAMD, pattern.amd);
  }

  // The accumulating camera switches its image processing with the trigger.
  result switch_image_processing(const vexa_modepattern& pattern) {
    const vexa_camstate& camera = m_camera;
    if ((pattern.amd == 'E' || pattern.amd == 'S') && letter_is(camera.m_cmdIPR, 'I')) {
      return leave_accumulation(m_context);
    }
    if (pattern.amd == 'N' && letter_is(camera.m_cmdIPR, 'F') &&
        aux_of(m_context, prop_index::imageop_mode) == propvalue::imageop_mode::accumulate &&
        current_int(m_context.properties, prop_index::binning) == 1) {
      return send_ipr_sequence(m_context, k_accumulate_on_internal_trigger);
    }
    return ZYRA_OK;
  }

  result send_letters(const vexa_modepattern& pattern, char connector) {
    vexa_camstate& camera = m_camera;
    // The setup marks "AMD" in its synchronisation options on the camera whose image processing
    // follows the trigger; the mark in the command's own options is the view's read-back mark.
    if (camera.m_cmdAMD.m_syncOptions.has(sync_option::no_default_unless_forced)) {
      if (camera.m_typeCode != k_typeImageProcessing) return ZYRA_OK;
      ZYRA_TRY(switch_image_processing(pattern));
      ZYRA_TRY(send_letter(camera.m_cmdESC, connector));
      return send_common(pattern);
    }
    if (camera.m_readoutOptions.has(readout_option::fixed_mode_letter_order)) {
      ZYRA_TRY(send_letter(camera.m_cmdESC, connector));
      ZYRA_TRY(send_letter(camera.m_cmdAMD, pattern.amd));
      ZYRA_TRY(send_letter(camera.m_cmdEMD, pattern.emd));
      ZYRA_TRY(send_letter(camera.m_cmdTMD, pattern.tmd));
      ZYRA_TRY(send_letter(camera.m_cmdLSM, pattern.lsm));
      return send_letter(camera.m_cmdWMD, pattern.wmd);
    }
    if (camera.m_family == k_familyPendingLetters) {
      if (m_context.view.is_capturing()) {
        ZYRA_TRY(send_letter(camera.m_cmdEMD, pattern.emd));
        return send_letter(camera.m_cmdAMD, pattern.amd);
      }
      if (pattern.emd != 0) camera.m_cmdEMD.set_pending(pattern.emd);
      if (pattern.amd != 0) camera.m_cmdAMD.set_pending(pattern.amd);
      return ZYRA_OK;
    }
    ZYRA_TRY(send_letter(camera.m_cmdESC, connector));
    return send_common(pattern);
  }

  // A TDI camera re-armed on its own line: two trigger pulses with the polarity held negative.
  void rearm_trigger(const vexa_modepattern& pattern, char restore_connector, bool act_was_internal) {
    vexa_camstate& camera = m_camera;
    const bool polarity_on_grabber = has_grabber_polarity(m_context);
    const auto polarity = static_cast<char>(camera.m_cmdATP.get_value());
    const bool hold_polarity = polarity_on_grabber && polarity != 'N';
    // The re-arm sends are best effort, as the letter sends before them decide the result.
    if (hold_polarity) m_commands.set_command_char(camera.m_cmdATP, 'N').ignore();
    for (int32_t pulse = 0; pulse < k_rearmPulses; ++pulse) {
      if (m_context.view.m_grabber != nullptr) m_context.view.m_grabber->fire_trigger(k_rearmTrigger).ignore();
      m_commands.channel().sleep_ms(k_rearmPauseMs);
    }
    if (hold_polarity) m_commands.set_command_char(camera.m_cmdATP, polarity).ignore();
    if (restore_connector != 0) m_commands.set_command_char(camera.m_cmdESC, restore_connector).ignore();
    if (pattern.tmd == 'S') m_commands.set_command_char(camera.m_cmdTMD, 'S', true).ignore();
    if (act_was_internal) m_commands.set_command_char(camera.m_cmdACT, 'I').ignore();
  }

  cmd_long* count_command() const {
    vexa_camstate& camera = m_camera;
    if (camera.m_cmdATN.is_writable()) {
      return camera.m_cmdTDN.is_writable() && m_request.sensorMode != smode::area ? &camera.m_cmdTDN : &camera.m_cmdATN;
    }
    if (camera.m_cmdMGS.is_writable()) return &camera.m_cmdMGS;
    if (camera.m_cmdTDN.is_writable()) return &camera.m_cmdTDN;
    return nullptr;
  }

  void send_count_and_delay() {
    if (cmd_long* count = count_command()) {
      const int32_t times = m_choice.count ? current_int(m_context.properties, prop_index::trigger_times) : 1;
      const result sent = m_commands.set_command_value(*count, times);
      if (is(prop_index::trigger_times)) m_failure.note(sent);
      if (zyra_property* property = m_context.property(prop_index::trigger_times)) {
        property->set_effective(m_choice.count);
      }
    }
    send_delay();
  }

  void send_delay() {
    vexa_camstate& camera = m_camera;
    const double delay = real_of(m_context, prop_index::trigger_delay);
    bool sent = true;
    // The delay sends are best effort; TRIGGER DELAY's effective flag shows whether it counts.
    if ((camera.m_cmdOPH.is_writable() && letter_is(camera.m_cmdAMD, 'L')) || letter_is(camera.m_cmdAMD, 'D')) {
      const std::optional<cmd_long::range> range = camera.m_cmdOPH.get_range(k_ophLines);
      const int32_t second = camera.m_cmdOPH.get_adjustedvalue(k_ophPreSync);
      int32_t lines = std::max(range ? range->min : 0, second);
      double line = 0;
      if (m_choice.delay && camera.get_lineinterval(line) && line > 0) lines += truncated_int(std::ceil(delay / line));
      m_commands.set_command_pair(camera.m_cmdOPH, lines, second).ignore();
    } else if (camera.m_cmdATD.is_writable()) {
      m_commands.set_command_real(camera.m_cmdATD, m_choice.delay ? delay : 0).ignore();
    } else if (camera.m_cmdATDLong.is_writable()) {
      m_commands.set_command_value(camera.m_cmdATDLong, m_choice.delay ? trigger_delay_micros(delay) : 0).ignore();
    } else {
      sent = false;
    }
    zyra_property* property = m_context.property(prop_index::trigger_delay);
    if (sent && property != nullptr) property->set_effective(m_choice.delay);
  }

  result run_tail();
  void tail_polarity_and_enable();
  void tail_exposure();
  void send_view_exposures();
  void tail_emulated_trigger();
  result tail_resends();

  const group_context& m_context;
  vexa_camstate& m_camera;
  command_execution& m_commands;
  zyra_property& m_property;
  double m_value;
  bool m_emulated = false;
  trigger_request m_request;
  trigger_choice m_choice;
  char m_connector = 0;
  bool m_pgoSwitchedOff = false;
  first_failure m_failure;
};

void mode_application::tail_polarity_and_enable() {
  vexa_camstate& camera = m_camera;
  // Best effort: the group update below shows the letters the camera holds.
  if (has_grabber_polarity(m_context) && readable(m_context, prop_index::trigger_polarity)) {
    const int32_t r = m_request.source == src::software ? 1 : aux_of(m_context, prop_index::trigger_polarity);
    const bool sent = m_commands.set_command_char(camera.m_cmdATP, r == 2 ? 'P' : 'N').succeeded();
    if (sent && m_context.view.m_grabber != nullptr) {
      m_context.view.m_grabber->set_grabber_trigger_polarity(r != 1 ? 1 : 0).ignore();
    }
  }
  if (camera.m_cmdCSC.is_supported()) {
    char letter = 'O';
    if (m_request.source == src::internal ||
        aux_of(m_context, prop_index::trigger_enable_active) == propvalue::trigger_enable_active::always) {
      letter = 'S';
    } else if (aux_of(m_context, prop_index::trigger_enable_source) == propvalue::trigger_enable_source::bnc) {
      letter = 'B';
    }
    m_commands.set_command_char(camera.m_cmdCSC, letter).ignore();
  }
  switch (m_request.source) {
    case src::internal:
      camera.m_triggerState = m_request.frameEvents ? k_stateInternalEvents : k_stateInternal;
      break;
    case src::external:
      camera.m_triggerState = k_stateExternal;
      break;
    case src::software:
      camera.m_triggerState = k_stateSoftware;
      break;
    case src::master_pulse:
      camera.m_triggerState = k_stateMasterPulse;
      break;
    default:
      break;
  }
}

// The split view times each view with its own "WET": the requested exposures, within the range of
// the new mode and the grabber's limit. A model without a timing model has no range, and the two
// stay as they are.
void mode_application::send_view_exposures() {
  vexa_camstate& camera = m_camera;
  timing_range range;
  if (!camera.m_timing || !camera.m_timing->get_exposurerange(camera, range)) return;
  const view_copies copies = view_copies_of(m_context, view_copy_block::exposure_time);
  const auto requested = [](const zyra_property* property) {
    return property != nullptr ? property->get_aux_value() : 0;
  };
  double first = requested(copies.single);
  double second = first;
  if (current_int(m_context.properties, prop_index::internal_trigger_handling) == ith::individual_exposure_time) {
    first = requested(copies.first);
    second = requested(copies.second);
  }
  const double longest = std::max(range.min, limited_exposure_max(m_context, range.max));
  first = std::clamp(first, range.min, longest);
  second = std::clamp(second, range.min, longest);
  if (camera.m_areaOptionBits.has(area_option::bottom_exposure_first)) std::swap(first, second);
  // Best effort: the exposure group, marked below, shows what the camera took.
  if (m_commands.set_command_real(camera.m_cmdWETT, first).succeeded()) {
    m_commands.set_command_real(camera.m_cmdWETB, second).ignore();
  }
}

void mode_application::tail_exposure() {
  vexa_camstate& camera = m_camera;
  if (m_context.view.is_splitview()) {
    send_view_exposures();
    return;
  }
  if (camera.m_typeCode != k_typeImageProcessing) return;
  if (!camera.m_cmdATG.is_supported() && !camera.m_cmdATC.is_supported()) return;
  const bool emulated_global = letter_is(camera.m_cmdATG, 'O') && camera.m_globalExposureOption == 1 &&
                               letter_is(camera.m_cmdAMD, 'E') &&
                               (letter_is(camera.m_cmdEMD, 'E') || letter_is(camera.m_cmdEMD, 'L'));
  const bool readout_start = letter_is(camera.m_cmdATC, 'O') && letter_is(camera.m_cmdAMD, 'S');
  if (emulated_global || readout_start) {
    cmd_time& aet = camera.m_cmdAETTime;
    if (aet.get_value() < aet.get_default()) m_commands.set_command_real(aet, aet.get_default()).ignore();
    return;
  }
  zyra_property* exposure = m_context.property(prop_index::exposure_time);
  if (exposure != nullptr) m_context.view.set_propertyvalue(exposure, 0, exposure->get_aux_value()).ignore();
}

// Where the camera needs it, the driver fires the internal trigger itself; a source other than
// the internal one stops that, and the owner hears of it.
void mode_application::tail_emulated_trigger() {
  viewgrab& view = m_context.view;
  if (!view.needs_emulationthread()) return;
  vexa_view_facts& facts = m_context.facts;
  if (m_request.source == src::internal) {
    facts.set_driver_flag(vexa_driver_flag::internal_trigger_emulated, true);
    view.fire_trigger(k_emulatedInternalTrigger, 0).ignore();  // the first frame; the emulation fires the rest
    return;
  }
  if (!facts.driver_flags().has(vexa_driver_flag::internal_trigger_emulated)) return;
  facts.set_driver_flag(vexa_driver_flag::internal_trigger_emulated, false);
  if (view.m_owner != nullptr) view.m_owner->on_view_event(make_view_event(view_event::watchdog_cancel), 0);
}

result mode_application::tail_resends() {
  vexa_camstate& camera = m_camera;
  if (camera.m_triggerOptionBits.has(trigger_option::resend_nmd_internal) && camera.is_internal_mode()) {
    camera.m_cmdNMD.m_state.set(cmd_state::dirty);
    ZYRA_TRY(m_commands.set_command_char(camera.m_cmdNMD, camera.m_cmdNMD.get_value(), true));
  }
  if (has_grabber_polarity(m_context) && camera.m_softwareStartMode != 0) {
    const bool positive =
        m_request.source == src::external &&
        current_int(m_context.properties, prop_index::trigger_polarity) == propvalue::trigger_polarity::positive;
    m_commands.set_command_char(camera.m_cmdATP, positive ? 'P' : 'N').ignore();  // best effort
  }
  return ZYRA_OK;
}

result mode_application::run_tail() {
  vexa_camstate& camera = m_camera;
  tail_polarity_and_enable();
  update_trigger_group(m_context, true, true);
  tail_exposure();
  if (camera.m_startControlBits.has(start_control::track_software_start)) {
    camera.m_startControlBits.set(start_control::software_start,
                                  m_request.source == src::software && m_request.mode == tmode::start);
  }
  m_context.view.update_interframe_state();
  m_context.view.update_triggersource_volatile().ignore();  // only a volatile mark
  if (is(prop_index::trigger_source)) tail_emulated_trigger();
  if (is(prop_index::trigger_source) && camera.m_capFlags.has(capability::no_frame_wait))
    m_context.facts.set_trigger_matching(m_request.source == src::software);
  ZYRA_TRY(tail_resends());
  flags<prop_group> calibration =
      camera.m_calibKind != calib_kind::none ? flags<prop_group>{prop_group::corrections} : flags<prop_group>{};
  m_context.changes.raise(k_movedValues | calibration, k_movedAttributes | calibration);
  if (m_choice.markTriggerAttributes) m_context.changes.raise({}, prop_group::trigger);
  if (m_context.view.is_capturing()) camera.wait_until_ready();
  return ZYRA_OK;
}

}  // namespace

result apply_trigger_mode(const group_context& context, zyra_property& property, double value) {
  return mode_application{context, property, value}.run();
}

}  // namespace zyra
