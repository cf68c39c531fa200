// How a VEXA capture ends, and the pause of an acquisition around a setting change. The stop
// before the grabber's ends a calibration the camera still runs; the hook after it stops the
// camera's acquisition by the model's sequence, parks the mode letter for the models that lock it
// and clears the capture state. Neither waits without limit for the event thread.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

#include "vexa/commands/letter_tests.h"
#include "vexa/driver/capture_start.h"
#include "vexa/driver/vexa_view.h"
#include "viewcore/device_values.h"

namespace zyra {
namespace {

namespace cm = propvalue::capture_mode;
namespace ts = propvalue::trigger_source;

constexpr char k_stop = 'S';
constexpr char k_abort = 'A';
constexpr char k_pulseOn = 'O';
constexpr char k_pulseOff = 'F';
// A frame in readout takes at most this many readout times, and this much more.
constexpr int32_t k_readoutsToWait = 3;
constexpr double k_readoutWaitExtraS = 1.0;
// The abort of a calibration is watched this often, this long apart.
constexpr int32_t k_abortPolls = 10;
constexpr int64_t k_abortPollMs = 100;
constexpr int64_t k_flushSleepMs = 100;
constexpr int64_t k_afterStopMs = 50;
constexpr int64_t k_afterNudgeMs = 30;
constexpr int64_t k_lineFlushBaseMs = 100;
// The type whose calibration-first models stop a calibration with the readout flush.
constexpr int32_t k_typeFlushCalibFirst = 121;

void mark(command& cmd) { cmd.m_state |= cmd_state::dirty; }

int32_t range_min_or(const cmd_long& cmd, int32_t fallback) {
  const std::optional<cmd_long::range> range = cmd.get_range();
  return range ? range->min : fallback;
}

}  // namespace

// ---- before the grabber stops ----

void viewvexa::wait_for_frame_in_readout() {
  if (!m_usesReadoutGate) return;
  // A stop may run on a worker while the host's updates rewrite the properties: the time comes
  // from the capture start's copy.
  const double readout = m_counters.settings.readoutTime;
  const double limit_s = k_readoutsToWait * std::max(readout, 0.0) + k_readoutWaitExtraS;
  // A frame whose transfer never comes must not hold the stop: after the limit it goes on.
  m_readoutGate.wait_idle(std::chrono::milliseconds(static_cast<int64_t>(std::ceil(limit_s * 1000))));
}

void viewvexa::flush_readout() {
  vexa_camstate& c = m_camstate;
  const int32_t lines = c.m_cmdHLN.get_adjustedvalue();
  const int32_t trigger = c.m_cmdTMD.get_effectivevalue();
  // Without a range the line count stays; the trigger letter still flushes the readout.
  m_commands.set_command_value(c.m_cmdHLN, range_min_or(c.m_cmdHLN, lines)).ignore();
  m_commands.set_command_char(c.m_cmdTMD, 'I').ignore();
  m_channel.sleep_ms(k_flushSleepMs);
  m_commands.set_command_char(c.m_cmdTMD, trigger).ignore();
  m_commands.set_command_value(c.m_cmdHLN, lines).ignore();
}

void viewvexa::store_calibration_memory(calib_target target) {
  vexa_camstate& c = m_camstate;
  const bool dark = target == calib_target::dark;
  const zyra_property* memory =
      m_properties.device(dark ? prop_index::subtract_image_memory : prop_index::shading_data_memory);
  cmd_noparam& finish = dark ? c.m_cmdBGM : c.m_cmdSHM;
  if (memory != nullptr && memory->is_writable() && !finish.is_writable()) {
    cmd_noparam& bare = dark ? c.m_cmdBGP : c.m_cmdSHP;
    cmd_long& numbered = dark ? c.m_cmdBGPLong : c.m_cmdSHPLong;
    if (bare.is_writable()) {
      mark(bare);
      m_commands.send_command_noparam(bare).ignore();  // the stop goes on
    } else {
      mark(numbered);
      m_commands.set_command_value(numbered, truncated_int(memory->get_aux_value())).ignore();
    }
  }
  m_calibration.switch_corrections_on();
}

// The camera still calibrates: abort it where it can be aborted, else stop it and keep its data.
void viewvexa::end_camera_calibration() {
  vexa_camstate& c = m_camstate;
  const std::optional<int32_t> mode = m_counters.settings.captureMode;
  const std::optional<calib_target> target = calib_target_of(mode);
  cmd_char* letter_form = nullptr;
  if (target) letter_form = *target == calib_target::dark ? &c.m_cmdBGSChar : &c.m_cmdSHSChar;
  if (letter_form != nullptr && letter_form->is_allowed(k_abort)) {
    if (m_commands.set_command_char(*letter_form, k_abort).succeeded()) {
      for (int32_t poll = 0; poll < k_abortPolls && m_statusWatch.running(); ++poll) m_channel.sleep_ms(k_abortPollMs);
    }
    // With no status watch to see the abort through, the calibration counts as stopped.
    if (!m_statusWatch.running()) m_calibration.end_on_stop();
  } else {
    const calib_target ended = target.value_or(calib_target::shading);
    m_calibration.set_state(calib_word(ended, calib_step::stopped));
    const capture_kind kind = c.m_captureKind;
    const bool flushes = kind == capture_kind::host_counted_calib || kind == capture_kind::host_counted_calib_b ||
                         kind == capture_kind::reconfigured_start ||
                         (kind == capture_kind::calib_first && c.m_typeCode == k_typeFlushCalibFirst);
    if (flushes) {
      flush_readout();
    } else {
      m_commands.set_command_char(c.m_cmdACT, k_stop).ignore();  // the stop goes on
      m_calibration.set_running(ended, false);
    }
    store_calibration_memory(ended);
  }
  m_calibration.set_capture_active(false);
}

result viewvexa::stop_capture() {
  wait_for_frame_in_readout();
  const vexa_camstate& c = m_camstate;
  const bool camera_ends =
      m_calibration.is_capture_active() &&
      (c.m_captureKind == capture_kind::reconfigured_start || c.m_calibOptionBits.has(calib_option::one_frame_normal));
  if (camera_ends) {
    end_camera_calibration();
  } else if (!m_statusWatch.running()) {
    // Nothing else would end a calibration that still runs: it counts as stopped.
    m_calibration.end_on_stop();
  }
  // A calibration frame that waits for the end gives up now.
  m_calibration.release_waiters();
  if (m_captureSync.m_enabled) m_captureSync.intqueue_reset_when_idle();
  return viewgrab::stop_capture();
}

// ---- after the grabber stopped ----

void viewvexa::nudge_subarray() {
  vexa_camstate& c = m_camstate;
  const int32_t offset = c.m_cmdSHO.get_adjustedvalue();
  const int32_t width = c.m_cmdSHW.get_adjustedvalue();
  const auto other = [](const cmd_long& cmd, int32_t current) {
    const std::optional<cmd_long::range> range = cmd.get_range();
    if (!range) return current;
    return range->min < current ? range->min : range->min + range->step;
  };
  const int32_t offset2 = other(c.m_cmdSHO, offset);
  const int32_t width2 = other(c.m_cmdSHW, width);
  // The camera applies its horizontal window again; the order keeps offset and width inside it.
  if (offset < offset2) {
    m_commands.set_command_value(c.m_cmdSHW, width2).ignore();
    m_commands.set_command_value(c.m_cmdSHO, offset2).ignore();
    m_commands.set_command_value(c.m_cmdSHO, offset).ignore();
    m_commands.set_command_value(c.m_cmdSHW, width).ignore();
  } else {
    m_commands.set_command_value(c.m_cmdSHO, offset2).ignore();
    m_commands.set_command_value(c.m_cmdSHW, width2).ignore();
    m_commands.set_command_value(c.m_cmdSHW, width).ignore();
    m_commands.set_command_value(c.m_cmdSHO, offset).ignore();
  }
}

result viewvexa::stop_group_a() {
  vexa_camstate& c = m_camstate;
  result r = ZYRA_OK;
  if (m_grabber->query_grabberstate() != 0) {
    r = m_commands.set_command_char(c.m_cmdACT, k_stop);
    m_channel.sleep_ms(k_afterStopMs);
    if (c.m_cmdSHO.is_readable()) nudge_subarray();
    m_channel.sleep_ms(k_afterNudgeMs);
  }
  if (c.m_softwareStartMode != 0 && letter_is(c.m_cmdAMD, 'S')) r = m_commands.query_command(c.m_cmdAMD);
  return r;
}

void viewvexa::stop_amd_lock() {
  vexa_camstate& c = m_camstate;
  cmd_AMD& amd = c.m_cmdAMD;
  const auto park = [&] {
    const int32_t letter = amd.get_effectivevalue();
    m_commands.set_command_char(amd, amd.get_lock_letter()).ignore();  // the next start sends the saved letter
    amd.m_locked = true;
    amd.store_value(letter);
  };
  switch (amd.m_lockKind) {
    case amd_lock::n_lock: {
      if (is_sensormode_area()) park();
      cmd_time& aet = c.m_cmdAETTime;
      const double held = aet.set_defaultmode(true);
      mark(aet);
      m_commands.set_command_real(aet, held).ignore();  // the start sends the saved time again
      aet.clear_restore();
      break;
    }
    case amd_lock::e_lock:
      park();
      break;
    case amd_lock::z_lock:
      m_commands.set_command_char(amd, amd.get_lock_letter()).ignore();
      amd.m_locked = true;
      break;
    default:
      break;
  }
}

result viewvexa::stop_group_b(int32_t reason) {
  vexa_camstate& c = m_camstate;
  result r = ZYRA_OK;
  // In the counted modes a camera stopped by the capture's own end has ended its frame count.
  const bool stops_itself = reason != 0 && c.is_modecode_2to25() && !c.m_viewFlags.has(view_option::no_acn_stop) &&
                            c.m_cmdACN.is_writable() && c.m_cmdACN.get_adjustedvalue() > 0;
  if (stops_itself) {
    if (c.m_optionBits.has(output_option::stop_in_window_mode) && letter_is(c.m_cmdAMD, 'W') &&
        letter_is_any(c.m_cmdSRM, "ON")) {
      r = m_commands.set_command_char(c.m_cmdACT, k_stop);
    } else {
      c.m_cmdACT.store_value(k_stop);
      r = ZYRA_OK;
    }
  } else if (c.m_capFlags.has(capability::emp_in_frame_timing) && c.m_cmdEMP.is_readable() &&
             c.m_cmdEMP.get_adjustedvalue() != 0) {
    r = m_commands.set_command_char(c.m_cmdACT, k_stop);
    if (r.succeeded()) r = m_commands.query_command(c.m_cmdACT);
    if (r.succeeded() && letter_is(c.m_cmdACT, 'E')) r = m_commands.set_command_char(c.m_cmdACT, k_stop);
  } else {
    if (c.m_stopDelay != 0) m_channel.sleep_ms(static_cast<int64_t>(c.m_stopDelay * 1000));
    r = m_commands.set_command_char(c.m_cmdACT, k_stop);
  }
  ZYRA_TRY(r);
  stop_amd_lock();
  if (m_counters.softStartArmed) {
    m_commands.set_command_char(c.m_cmdAMD, m_counters.savedTriggerMode == propvalue::trigger_mode::start ? 'S' : 'E')
        .ignore();  // the mode shows in the trigger properties
    m_commands.set_command_char(c.m_cmdESC, c.m_cmdESC.get_effectivevalue()).ignore();
    m_counters.softTriggerRearm = false;
    m_counters.softStartArmed = false;
  }
  return r;
}

result viewvexa::stop_group_c() {
  vexa_camstate& c = m_camstate;
  result r = ZYRA_OK;
  if (c.m_cmdAMD.m_lockKind == amd_lock::z_lock) {
    r = m_commands.set_command_char(c.m_cmdAMD, c.m_cmdAMD.get_lock_letter());
    c.m_cmdAMD.m_locked = true;
  }
  if (c.m_cmdACT.is_writable()) r = m_commands.set_command_char(c.m_cmdACT, k_stop);
  const bool after_s = c.m_amdRestoreBits.has(amd_restore::restore_e_after_s) && letter_is(c.m_cmdAMD, 'E') &&
                       letter_is(c.m_cmdEMD, 'S');
  const bool after_u = c.m_amdRestoreBits.has(amd_restore::restore_e_after_u) && letter_is(c.m_cmdAMD, 'E') &&
                       letter_is(c.m_cmdEMD, 'U');
  if (after_s || after_u) {
    r = m_commands.set_command_char(c.m_cmdAMD, 'N');
    c.m_cmdAMD.set_pending('E');
  }
  // These kinds stop best effort, unless the camera parks its mode letter.
  if (!c.m_amdRestoreBits.has(amd_restore::restore_e_after_u)) r = ZYRA_OK;
  return r;
}

result viewvexa::stop_group_d() {
  vexa_camstate& c = m_camstate;
  const std::optional<int32_t> mode = m_counters.settings.captureMode;
  const bool plain = !mode || *mode == cm::normal_data;
  if (plain) {
    m_grabber->wait_capturestop().ignore();
    const int32_t floor = range_min_or(c.m_cmdHLN, c.m_cmdHLN.get_adjustedvalue());
    const int32_t bundle = m_counters.settings.lineBundleHeight;
    const int64_t wait_ms = c.m_timingClock > 0
                                ? k_lineFlushBaseMs + static_cast<int64_t>(1000.0 * bundle * floor / c.m_timingClock)
                                : k_lineFlushBaseMs;
    const int32_t letter = c.m_cmdAMD.get_effectivevalue();
    const int32_t lines = c.m_cmdHLN.get_adjustedvalue();
    // The camera's line buffer is flushed with a short internal acquisition.
    m_commands.set_command_char(c.m_cmdAMD, 'N').ignore();
    m_commands.set_command_value(c.m_cmdHLN, floor).ignore();
    m_commands.set_command_char(c.m_cmdACT, 'I').ignore();
    m_channel.sleep_ms(wait_ms);
    m_commands.set_command_char(c.m_cmdACT, k_stop).ignore();
    m_commands.set_command_char(c.m_cmdAMD, letter).ignore();
    m_commands.set_command_value(c.m_cmdHLN, lines).ignore();
  }
  if ((m_cmdAttrAct & k_cmdAttrActAutomatic) != 0 && plain) return ZYRA_OK;
  return m_commands.set_command_char(c.m_cmdACT, k_stop);
}

result viewvexa::stop_sequence(int32_t reason) {
  vexa_camstate& c = m_camstate;
  switch (c.m_captureKind) {
    case capture_kind::default_start:
    case capture_kind::ash_shutter_start:
    case capture_kind::sampled_calib:
    case capture_kind::counted_start_extra_time:
    case capture_kind::counted_start_stop_if_running:
    case capture_kind::plain_default_start: {
      ZYRA_TRY(stop_group_a());
      return stop_group_b(reason);
    }
    case capture_kind::shutter_sequence:
      return stop_group_b(reason);
    case capture_kind::host_counted_calib_b:
    case capture_kind::act_first:
    case capture_kind::reconfigured_start:
    case capture_kind::host_counted_calib_c:
    case capture_kind::counted_start:
    case capture_kind::calib_first:
    case capture_kind::default_start_act_stop:
      return m_commands.set_command_char(c.m_cmdACT, k_stop);
    case capture_kind::count_and_acquire:
      return m_commands.send_command_noparam(c.m_cmdCAN);
    case capture_kind::mon_start: {
      const result cancelled = m_commands.send_command_noparam(c.m_cmdCAN);
      if (letter_is(c.m_cmdSMD, 'D')) {
        c.m_workFrameCount = -c.m_workSkipFrames;
        c.clear_work_buffers();
      }
      ZYRA_TRY(cancelled);
      return stop_group_c();
    }
    case capture_kind::amd_lock_start:
    case capture_kind::bgs_dark_calib:
    case capture_kind::default_start_amd_lock_stop:
      return stop_group_c();
    case capture_kind::letter_calib:
      return stop_group_d();
    default:
      return ZYRA_OK;
  }
}

result viewvexa::finish_stop_hook() {
  // The camera's debug query after a stop, on the models that ask for it.
  constexpr std::string_view k_debugQuery = "?DBG";
  constexpr int32_t k_debugTimeoutMs = 1000;
  vexa_camstate& c = m_camstate;
  if (letter_is(c.m_cmdPGO, k_pulseOn)) ZYRA_TRY(m_commands.set_command_char(c.m_cmdPGO, k_pulseOff));
  if (c.m_setupOptionBits.has(setup_option::inf_percent_part)) {
    std::string reply;
    m_channel.sendcommand(k_debugTimeoutMs, false, k_debugQuery, reply).ignore();  // the camera's own note
  }
  return ZYRA_OK;
}

result viewvexa::stop_capture_hook(int32_t reason) {
  m_vexaFlags.clear(vexa_driver_flag::internal_trigger_emulated);
  vexa_camstate& c = m_camstate;
  result r = ZYRA_OK;
  if (c.m_capFlags.has(capability::grabber_timed_exposure) || c.get_exposurekind() == k_exposureKindGrabberTimed) {
    r = m_grabber->setreal_item1803033(0.0);
  }
  // Capture, arming and timer updates end; a waiter for the first frame is let go at once.
  c.stop_timed_frames();
  c.m_captureCalibKind = 0;
  const result sequence = stop_sequence(reason);
  if (sequence.failed()) r = sequence;
  // The capture's state is cleared whatever the camera answered; its failure is then the answer.
  result finished = r.failed() ? r : finish_stop_hook();
  viewgrab::stop_capture_hook(reason).ignore();  // clears the frame count
  m_readoutGate.leave();
  if (finished.failed()) return finished;
  return r.failed() ? r : result{ZYRA_OK};
}

// ---- suspend and resume ----

result viewvexa::suspend_acquisition(int32_t step) {
  vexa_camstate& c = m_camstate;
  if (step == 1) {
    if (c.m_suspendActLetter != 0) {
      m_savedActLetter = c.m_cmdACT.get_effectivevalue();
      if (m_savedActLetter == c.m_suspendActLetter) {
        m_savedActLetter = 0;
      } else {
        m_commands.set_command_char(c.m_cmdACT, c.m_suspendActLetter).ignore();  // the grabber's answer decides
      }
    } else if (!c.m_cmdMON.is_writable()) {
      m_savedActLetter = 0;
    } else if (c.is_internal_mode()) {
      m_monitorRestart = 1;
      m_commands.send_command_noparam(c.m_cmdCAN).ignore();  // the resume starts it again
    } else {
      m_savedActLetter = 0;
    }
  }
  return m_grabber->suspend_acquisition(step);
}

result viewvexa::resume_acquisition(int32_t /*step*/) {
  const result resumed = m_grabber->resume_acquisition();
  ZYRA_TRY(resumed);
  if (m_savedActLetter != 0) return m_commands.set_command_char(m_camstate.m_cmdACT, m_savedActLetter);
  if (m_monitorRestart != 0) {
    m_monitorRestart = 0;
    return m_commands.send_command_noparam(m_camstate.m_cmdMON);
  }
  return resumed;
}

// ---- synchronous exposure of a combined view ----

void viewvexa::set_syncexposure(bool on) {
  // Mode codes of the synchronous exposure.
  constexpr int k_modeSyncOff = 13;
  constexpr int k_modeSyncLevel = 14;
  constexpr int k_modeSyncOn = 15;
  vexa_camstate& c = m_camstate;
  const auto pattern_of = [&c](int code) -> std::optional<vexa_modepattern> {
    const std::optional<int> slot = slot_of_mode(code);
    if (!slot) return std::nullopt;
    return c.m_modePatterns[static_cast<size_t>(*slot)];
  };
  std::optional<vexa_modepattern> pattern;
  flags<capability> added;
  if (on) {
    if (c.get_modecode() != k_modeSyncOn) pattern = pattern_of(k_modeSyncOn);
    added = capability::fixed_frame_interval;
  } else if (m_options.m_flags1.has(camera_flags1::enable_softwaretrigger_by_level) && supports_softwaretrigger()) {
    pattern = pattern_of(k_modeSyncLevel);
    added = capability::grabber_timed_exposure;
  } else {
    pattern = pattern_of(k_modeSyncOff);
  }
  if (pattern) {
    const int32_t source = current_int(m_properties, prop_index::trigger_source);
    const char letter = source == ts::external   ? c.m_externalSourceLetter
                        : source == ts::software ? c.m_softwareSourceLetter
                                                 : 0;
    const std::pair<cmd_char*, char> sends[] = {
        {&c.m_cmdESC, letter}, {&c.m_cmdEMD, pattern->emd}, {&c.m_cmdTMD, pattern->tmd}, {&c.m_cmdAMD, pattern->amd}};
    for (const auto& [cmd, each] : sends) {
      if (each == 0) continue;
      if (!cmd->is_allowed(each)) break;
      const result sent = m_commands.set_command_char(*cmd, each);
      if (sent.failed() && cmd != &c.m_cmdAMD) break;  // a refused mode letter shows in the trigger properties
    }
  }
  c.m_capFlags.clear(capability::grabber_timed_exposure);
  c.m_capFlags.clear(capability::fixed_frame_interval);
  c.m_capFlags |= added;
  if (c.m_capFlags.has(capability::fixed_frame_interval)) {
    m_grabber->getreal_item1803043(&c.m_fixedFrameInterval).ignore();  // the last interval stands otherwise
  }
}

void viewvexa::reset_syncexposure() { m_camstate.clear_mode14_pattern(); }

// ---- module options ----

result viewvexa::accepts_moduleoptions(uint32_t /*options*/) { return ZYRA_OK; }

result viewvexa::apply_moduleoptions(uint32_t options) {
  constexpr uint32_t k_moduleIntegout = 0x4;
  constexpr uint32_t k_moduleCutOff = 0x8;
  constexpr uint32_t k_moduleDigitalBundle = 0x100;
  constexpr uint32_t k_moduleQueryInterval = 0x80000000;
  constexpr int32_t k_moduleApiLevel = 300;
  constexpr int32_t k_moduleQueryIntervalMs = 200;
  constexpr int32_t k_typeDigitalBundle = 102;
  constexpr int32_t k_digitalBundleValues = 0x1F0001;
  vexa_camstate& c = m_camstate;
  const auto require_level = [this](uint32_t index) {
    if (zyra_property* p = m_properties.device(index)) p->set_level(k_moduleApiLevel);
  };
  if ((options & k_moduleIntegout) != 0) require_level(prop_index::timing_integout);
  if ((options & k_moduleCutOff) != 0) {
    require_level(prop_index::oem_cut_off_image_width);
    require_level(prop_index::oem_cut_off_image_height);
  }
  if ((options & k_moduleQueryInterval) != 0) {
    m_commands.set_query_interval(k_moduleQueryIntervalMs);
    const auto default_letter = [](cmd_char& cmd, char letter) {
      if (!cmd.is_supported() || !cmd.is_allowed(letter)) return;
      cmd.set_default(letter);
      cmd.m_options |= cmd_option::fixed_default;
    };
    default_letter(c.m_cmdOSS, 'L');
    default_letter(c.m_cmdOTP, 'P');
  }
  if ((options & k_moduleDigitalBundle) != 0 && c.m_typeCode == k_typeDigitalBundle) {
    m_settings.digitalBinning |= k_digitalBundleValues;
    if (c.m_frameBundleKind == frame_bundle_kind::none) {
      c.m_captureOptionBits |= capture_option::bundle_by_binning;
      c.m_frameBundleKind = frame_bundle_kind::two;
    }
  }
  return ZYRA_OK;
}

}  // namespace zyra
