// How a VEXA capture begins. A VEXA camera does not capture because the grabber starts: each
// capture kind of the model has its own sequence of acquisition and calibration commands, sent
// once the grabber runs. The format set-up before prepares the counters the frame path reads, so
// that the first events, which may come before the hook returns, find them ready.
#include <algorithm>
#include <array>
#include <span>

#include "frames/image_format.h"
#include "vexa/commands/letter_tests.h"
#include "vexa/driver/capture_start.h"
#include "vexa/driver/vexa_view.h"
#include "viewcore/device_values.h"

namespace zyra {
namespace {

namespace cm = propvalue::capture_mode;
namespace ts = propvalue::trigger_source;
namespace tm = propvalue::trigger_mode;
namespace ta = propvalue::trigger_active;
namespace sm = propvalue::sensor_mode;

constexpr char k_acquire = 'I';
constexpr char k_stop = 'S';
constexpr char k_snapshotAcquire = 'M';  // "ACT" 'M': the camera fills its buffer once
constexpr char k_calibStart = 'S';       // the letter forms of "BGS" and "SHS"
// The type whose calibration-first start sends "ACT" 'I' before the calibration.
constexpr int32_t k_typeActBeforeCalib = 121;
// The model family whose "PGO" goes on only while "TMD" is 'E'.
constexpr int32_t k_familyPgoWithTmdE = 20;

using enum capture_kind;
// The kinds whose calibration capture takes one frame.
constexpr std::array k_oneFrameCalibKinds = {default_start,        ash_shutter_start,  host_counted_calib,
                                             host_counted_calib_b, reconfigured_start, host_counted_calib_c,
                                             bgs_dark_calib,       plain_default_start};
// The kinds whose calibration capture takes the sample count of its property.
constexpr std::array k_sampledCalibKinds = {sampled_calib, counted_start, counted_start_extra_time,
                                            counted_start_stop_if_running};
// The kinds whose calibration frames are counted while the grabber runs on.
constexpr std::array k_countedCalibKinds = {host_counted_calib, host_counted_calib_b,     host_counted_calib_c,
                                            sampled_calib,      counted_start_extra_time, calib_first};
// The host-counted kinds, and the line-sensor kinds that start the grabber for every calibration.
constexpr std::array k_hostCountedKinds = {host_counted_calib, host_counted_calib_b, host_counted_calib_c};
constexpr std::array k_grabberCalibKinds = {reconfigured_start, calib_first};

bool kind_is(capture_kind kind, std::span<const capture_kind> kinds) {
  return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

// The dirty bit goes on by hand in two situations: for a memory command that the stop is to send
// later, and just before a set whose value equals the one already stored.
void mark(command& cmd) { cmd.m_state |= cmd_state::dirty; }

// The whole layout field is compared, not one bit of it, so a code matches exactly one layout
// value.
bool has_layout(uint32_t code, uint32_t layout) { return (code & pixelcode::layout_mask) == layout; }

}  // namespace

// ---- format set-up ----

void viewvexa::copy_capture_settings() {
  // This copy has to come first in the format set-up: the bundle check and the calibration frame
  // count both read captureMode from it, and so does the event thread later.
  capture_settings_copy& s = m_counters.settings;
  s.captureMode = capture_mode_of(m_properties);
  s.triggerInternal = is_triggersource_internal();
  s.readoutFormD = m_camstate.m_cmdSMD.is_readable() && letter_is(m_camstate.m_cmdSMD, 'D');
  s.imageWidth = current_int(m_properties, prop_index::image_width);
  s.imageHeight = current_int(m_properties, prop_index::image_height);
  s.shadingChannel = current_int(m_properties, prop_index::shading_calib_capture_channel);
  s.lineBundleHeight = current_int(m_properties, prop_index::sensor_mode_line_bundle_height);
  // A readout time that cannot be read counts as 0 s.
  s.readoutTime = readable_value(m_properties, prop_index::timing_readout_time).value_or(0.0);
}

// Runs before any command of the set-up is sent, so a refusal here leaves the camera untouched.
// When bundling is off, the counters keep the zeros that setup_captureformat gave them, and a
// divider with frames 0 passes every event.
result viewvexa::check_bundle_and_region() {
  const vexa_camstate& c = m_camstate;
  if (c.m_cmdUNQ_50.is_supported()) {
    const cmd_long4::values region = {current_int(m_properties, prop_index::analysis_region_hpos),
                                      current_int(m_properties, prop_index::analysis_region_vpos),
                                      current_int(m_properties, prop_index::analysis_region_hsize),
                                      current_int(m_properties, prop_index::analysis_region_vsize)};
    if (!c.m_cmdUNQ_50.is_valid(region)) return ZYRAERR_WRONGPROPERTYVALUE;
  }
  // Everything below concerns the driver's frame bundle, so a camera without one, or with the mode
  // switched off, is done here.
  if (c.m_frameBundleKind == frame_bundle_kind::none ||
      current_int(m_properties, prop_index::framebundle_mode) != propvalue::off_on::on) {
    return ZYRA_OK;
  }
  // A bundle needs several exposures, and the combination of software source, normal mode and edge
  // is refused for it. All three must match; a software trigger with another mode or polarity goes
  // on.
  if (current_int(m_properties, prop_index::trigger_source) == ts::software &&
      current_int(m_properties, prop_index::trigger_mode) == tm::normal &&
      current_int(m_properties, prop_index::trigger_active) == ta::edge) {
    return ZYRAERR_FRAMEBUNDLEON;
  }
  // A camera that has no CAPTURE MODE value passes this test as if it were set to normal data.
  if (const std::optional<int32_t> mode = m_counters.settings.captureMode; mode && *mode != cm::normal_data) {
    return ZYRAERR_FRAMEBUNDLEON;
  }
  if (c.m_frameBundleKind == frame_bundle_kind::two) {
    // The three countdowns start differently on purpose. With n = 4, exposureCountdown 0 lets the
    // first exposure end through and then restarts at 3, while the transfer and process countdowns
    // of 3 hold back three frames and let the fourth through. The host thus sees the start of the
    // first exposure's bundle and the completed frame after the last transfer.
    const int32_t n = current_int(m_properties, prop_index::framebundle_number);
    m_counters.bundle = {.frames = n, .exposureCountdown = 0, .transferCountdown = n - 1, .processCountdown = n - 1};
  }
  return ZYRA_OK;
}

// Works on the caller's values: without a calibration mode both stay as they came in. A kind in
// none of the lists, such as act_first or letter_calib, also keeps its frame count and is reported
// as a normal capture, since its end is not found by counting frames here.
void viewvexa::prepare_calibration_frames(int32_t& frames, int32_t& calib_kind) {
  const std::optional<calib_target> target = calib_target_of(m_counters.settings.captureMode);
  if (!target) return;
  const bool dark = *target == calib_target::dark;
  const vexa_camstate& c = m_camstate;
  const capture_kind kind = c.m_captureKind;
  calib_kind = dark ? k_captureCalibDark : k_captureCalibShading;
  if (kind_is(kind, k_oneFrameCalibKinds)) {
    frames = 1;
    m_counters.calibFramesLeft = 1;
    // repeat_rule counts these captures by calibRepeatsLeft. From 2, the first frame brings it to
    // 1 and is dropped, the second brings it to 0, sets calibFramesLeft to -1 and ends the
    // calibration. Until then calibFramesLeft stays at 1, which makes the capture worker ask for
    // more frames.
    if (c.m_captureOptionBits.has(capture_option::calib_repeat_counting)) {
      m_counters.calibRepeatsLeft = 2;
      if (c.m_captureOptionBits.has(capture_option::calib_continuous)) frames = -1;
    }
  } else if (kind == capture_kind::calib_first) {
    frames = 1;
    m_counters.calibFramesLeft = 1;
  } else if (kind_is(kind, k_sampledCalibKinds)) {
    // The sample count becomes both the length of the capture and the countdown of the event
    // thread. With 3 samples the countdown goes 2, 1, 0: the first two frames are dropped and the
    // third ends the calibration.
    frames = current_int(m_properties, dark ? prop_index::darkcalib_samples : prop_index::shading_calib_samples);
    m_counters.calibFramesLeft = frames;
  } else {
    calib_kind = k_captureCalibNormal;
  }
}

// The order matters: the bundle is cleared before the check that may fill it, the settings are
// copied before they are read, and the base set-up comes last because it must see the frame count
// that a calibration may have replaced. The count is changed in the caller's variable.
result viewvexa::setup_captureformat(int32_t& frames) {
  m_counters.bundle = {};
  copy_capture_settings();
  ZYRA_TRY(check_bundle_and_region());
  int32_t calib_kind = k_captureCalibNormal;
  prepare_calibration_frames(frames, calib_kind);
  m_calibration.reset_for_capture();
  if (m_captureSync.m_enabled) m_captureSync.intqueue_reset_when_idle();
  vexa_camstate& c = m_camstate;
  const bool resend_amd = c.m_amdRestoreBits.has_any(amd_restore::restore_e_after_s | amd_restore::restore_e_after_u) ||
                          c.m_triggerOptionBits.has(trigger_option::resend_pending_amd);
  // On these models a trigger mode letter still waiting to be sent goes out now, before the
  // grabber is set up, and a refusal ends the set-up.
  if (resend_amd && c.m_cmdAMD.is_pending()) {
    ZYRA_TRY(m_commands.set_command_char(c.m_cmdAMD, c.m_cmdAMD.get_effectivevalue()));
  }
  // Not capturing yet, armed, and the frame timer started here where the model asks for it.
  c.begin_timed_frame(calib_kind);
  return viewgrab::setup_captureformat(frames);
}

// ---- grabber start ----

bool viewvexa::is_counted_calibration() const {
  // Both halves are needed: a calibration mode is set, and the kind counts its frames. While this
  // is true, exposure ends are not reported, the grabber runs without a frame limit and
  // process_calibframe decides when the capture is complete.
  if (!calib_target_of(m_counters.settings.captureMode)) return false;
  return kind_is(m_camstate.m_captureKind, k_countedCalibKinds);
}

// Decides whether the grabber runs at all and for how many frames. An answer of ZYRA_OK can
// therefore mean that no frames were asked for, because the camera finishes this calibration
// without the grabber.
result viewvexa::start_capture(int32_t frames) {
  const vexa_camstate& c = m_camstate;
  const capture_kind kind = c.m_captureKind;
  if (calib_target_of(m_counters.settings.captureMode)) {
    if (c.m_calibKind == calib_kind::camera_tdi_lut) return ZYRA_OK;  // the camera calibrates without frames
    // For calibrations of line-interval cameras the grabber stays idle unless the kind is in one
    // of the two lists. The host-counted kinds add a condition: repeat counting, or a camera
    // outside its internal mode whose one_frame_normal option is set.
    if (c.uses_lineinterval()) {
      bool start = kind_is(kind, k_grabberCalibKinds);
      if (kind_is(kind, k_hostCountedKinds)) {
        start = c.m_captureOptionBits.has(capture_option::calib_repeat_counting) ||
                (!c.is_internal_mode() && c.m_calibOptionBits.has(calib_option::one_frame_normal));
      }
      return start ? viewgrab::start_capture(frames) : result{ZYRA_OK};
    }
  }
  // In these captures the number of grabbed frames differs from the number the host gets, because
  // frames are dropped, combined or held back. The grabber is given -1 so that it runs on and the
  // frame path, not the grabber, settles the end.
  const bool continuous = is_counted_calibration() || m_counters.pointTrigger || m_captureSync.m_enabled ||
                          (m_counters.settings.readoutFormD && c.m_workBufferMode != 0);
  return viewgrab::start_capture(continuous ? -1 : frames);
}

// ---- start hook ----

result viewvexa::start_capture_hook(int32_t frames) {
  // The base hook runs first, and its failure ends the start before any acquisition command is
  // sent.
  ZYRA_TRY(viewgrab::start_capture_hook(frames));
  vexa_camstate& c = m_camstate;
  const capture_kind kind = c.m_captureKind;
  // Without a tail: the software trigger of these kinds starts the acquisition itself.
  if (kind == capture_kind::count_and_acquire && is_triggersource_software()) return ZYRA_OK;
  // For mon_start this holds in two cases: a software source on a camera without ESC, or a model
  // with the software_start bit. start_tail is skipped too, so its flags and pointTrigger are left
  // as they are.
  if (kind == capture_kind::mon_start && ((is_triggersource_software() && !c.m_cmdESC.is_supported()) ||
                                          c.m_startControlBits.has(start_control::software_start))) {
    return ZYRA_OK;
  }
  // A failed sequence is handed on as well, since start_tail also clears the trigger flags that a
  // failed start must not leave behind.
  return start_tail(run_start_sequence(frames));
}

// Picks the command sequence by capture kind. Kinds that share a case differ further down, where
// the sequence tests the kind again. A kind without a case sends nothing and succeeds.
result viewvexa::run_start_sequence(int32_t frames) {
  vexa_camstate& c = m_camstate;
  switch (c.m_captureKind) {
    // With a z_lock, releasing the lock is itself the start; any other lock kind goes through the
    // default sequence.
    case capture_kind::amd_lock_start:
      if (c.m_cmdAMD.m_lockKind == amd_lock::z_lock)
        return m_commands.set_command_char(c.m_cmdAMD, c.m_cmdAMD.end_lock());
      return start_sequence_default(frames);
    case capture_kind::default_start:
    case capture_kind::ash_shutter_start:
    case capture_kind::sampled_calib:
    case capture_kind::plain_default_start:
    case capture_kind::default_start_amd_lock_stop:
    case capture_kind::default_start_act_stop:
      return start_sequence_default(frames);
    case capture_kind::shutter_sequence:
      return start_sequence_shutter(frames);
    case capture_kind::count_and_acquire:
      // Without a positive frame count there is nothing to put into ACN, so in internal mode MON
      // alone starts the camera.
      if (frames < 1 && c.is_internal_mode()) return m_commands.send_command_noparam(c.m_cmdMON);
      return send_count_and_acquire(frames);
    case capture_kind::host_counted_calib:
    case capture_kind::host_counted_calib_b:
    case capture_kind::host_counted_calib_c:
      return start_sequence_hostcount();
    case capture_kind::act_first:
      return start_sequence_actfirst();
    case capture_kind::reconfigured_start:
      return start_sequence_kind10();
    case capture_kind::bgs_dark_calib:
      if (m_counters.settings.captureMode != cm::dark_calibration) return ZYRA_OK;
      // The state is set before the command because frames may be handled while the command is
      // still on its way. The calibration is not marked as running, so account_dark_frame treats
      // it as done by the start command and advances the state from running to done at the first
      // frame.
      m_calibration.set_state(calib_word(calib_target::dark, calib_step::running));
      return m_commands.send_command_noparam(c.m_cmdBGS);
    case capture_kind::counted_start:
    case capture_kind::counted_start_extra_time:
    case capture_kind::counted_start_stop_if_running:
      return start_sequence_count(frames);
    case capture_kind::mon_start:
      return m_commands.send_command_noparam(c.m_cmdMON);
    case capture_kind::calib_first:
      return start_sequence_calibfirst();
    case capture_kind::letter_calib:
      return start_sequence_letter();
    default:
      return ZYRA_OK;
  }
}

// Finishes each start whose sequence was run. The emulated-trigger flag is cleared before the
// failure test, so after a refused sequence neither it nor pointTrigger stays set.
result viewvexa::start_tail(result sequence) {
  m_vexaFlags.clear(vexa_driver_flag::internal_trigger_emulated);
  if (sequence.failed()) {
    m_counters.pointTrigger = false;
    return sequence;
  }
  vexa_camstate& c = m_camstate;
  c.wait_until_ready();
  // The flag is set for an internal source outside TDI when the view needs its emulation thread;
  // the first trigger below depends on it.
  if (is_triggersource_internal() && !is_sensormode_tdi() && needs_emulationthread()) {
    m_vexaFlags.set(vexa_driver_flag::internal_trigger_emulated);
  }
  result answer = sequence;
  // Here the grabber, not the camera, times the exposure, so it is told the time and its answer
  // replaces that of the sequence. A camera without the exposure property gives 0.0.
  if (c.get_exposurekind() == k_exposureKindGrabberTimed) {
    const zyra_property* exposure = m_properties.device(prop_index::exposure_time);
    answer = m_grabber->setreal_item1803033(exposure != nullptr ? exposure->get_elementvalue(0) : 0.0);
  }
  // Worked out anew at each start, since the value may stem from an earlier capture. It takes an
  // area sensor, an external source and point polarity together; the frame path then reports the
  // frames as special.
  m_counters.pointTrigger = false;
  if (answer.succeeded() && current_int(m_properties, prop_index::sensor_mode) == sm::area &&
      current_int(m_properties, prop_index::trigger_source) == ts::external &&
      current_int(m_properties, prop_index::trigger_active) == ta::point) {
    m_counters.pointTrigger = true;
  }
  // The trigger comes last, after pointTrigger is settled, because the frame it causes is judged
  // by these values. Any failure before this point leaves it unfired.
  if (answer.succeeded() && m_vexaFlags.has(vexa_driver_flag::internal_trigger_emulated)) {
    answer = fire_trigger(k_firstTrigger, 0);
  }
  return answer;
}

// ---- building blocks ----

// Marks the memory command of the calibration so that the stop sends it: the form without
// parameter first, or the integer form first. `readable_counts`: either access bit lets a form
// be marked, else only the writable one.
void viewvexa::mark_memory_command(calib_target target, bool noparam_first, bool readable_counts) {
  // At most one of the two forms is marked, so the memory command goes out once. For a
  // host-counted dark calibration the integer form BGPLong is tried first and BGP is the fallback;
  // for shading it is SHP first, then SHPLong. If neither is usable nothing is marked.
  vexa_camstate& c = m_camstate;
  command& bare = target == calib_target::dark ? static_cast<command&>(c.m_cmdBGP) : c.m_cmdSHP;
  command& numbered = target == calib_target::dark ? static_cast<command&>(c.m_cmdBGPLong) : c.m_cmdSHPLong;
  const auto usable = [readable_counts](const command& cmd) {
    return readable_counts ? cmd.is_supported() : cmd.is_writable();
  };
  command& first = noparam_first ? bare : numbered;
  command& second = noparam_first ? numbered : bare;
  if (usable(first)) {
    mark(first);
  } else if (usable(second)) {
    mark(second);
  }
}

// Two steps of the default sequence follow this answer: send_frame_count asks for a single frame,
// and start_acquisition_in_default leaves out the "ACT" command.
bool viewvexa::acquisition_start_suppressed() {
  return m_camstate.m_triggerOptionBits.has(trigger_option::pattern_mode_switch) && is_triggersource_software() &&
         is_triggermode_normal();
}

result viewvexa::acquisition_start() { return m_commands.set_command_char(m_camstate.m_cmdACT, k_acquire); }

// The count has to be in the camera before ACQ starts it; if the count is refused, ACQ is not
// sent.
result viewvexa::send_count_and_acquire(int32_t count) {
  ZYRA_TRY(m_commands.set_command_value(m_camstate.m_cmdACN, count));
  return m_commands.send_command_noparam(m_camstate.m_cmdACQ);
}

// ---- the default sequence ----

result viewvexa::resend_aet_at_start() {
  // Leaving the default mode hands back the stored exposure time, which is then sent to the
  // camera. An exposure that is not in default mode needs no command.
  cmd_time& aet = m_camstate.m_cmdAETTime;
  if (!aet.get_defaultmode()) return ZYRA_OK;
  const double stored = aet.set_defaultmode(false);
  return m_commands.set_command_real(aet, stored);
}

result viewvexa::release_amd_lock_at_start() {
  cmd_AMD& amd = m_camstate.m_cmdAMD;
  // An e_lock is released in every sensor mode, an n_lock only in area mode.
  const bool locked_e = amd.m_lockKind == amd_lock::e_lock;
  const bool locked_n = amd.m_lockKind == amd_lock::n_lock && is_sensormode_area();
  if (!locked_e && !locked_n) return ZYRA_OK;
  amd.m_locked = false;
  // The mark covers just this one send. The result is kept in a variable instead of returning at
  // once, so that the mark is taken off after a refusal too.
  amd.m_restorePending = true;
  const result sent = m_commands.set_command_char(amd, amd.m_savedLetter);
  amd.m_restorePending = false;
  return sent;
}

// The camera starts on its internal trigger only when told so by a software START: the trigger
// source and polarity are parked for it and come back pending.
result viewvexa::start_software_start_through_amd(bool& fire) {
  vexa_camstate& c = m_camstate;
  fire = false;
  // Applies only to models with a software start mode, and only on the internal source; elsewhere
  // fire stays false and the sequence goes on normally.
  if (c.m_softwareStartMode == 0 || !is_triggersource_internal()) return ZYRA_OK;
  // There are two ways in: AMD at 'N', where AMD itself is switched to 'S', or AMD at 'W' with WMD
  // at 'I', where WMD is switched and AMD stays. The second also needs 'S' to be a letter WMD
  // accepts.
  const bool amd_normal = letter_is(c.m_cmdAMD, 'N');
  const bool window = letter_is(c.m_cmdAMD, 'W') && letter_is(c.m_cmdWMD, 'I') && c.m_cmdWMD.is_allowed('S');
  if (!amd_normal && !window) return ZYRA_OK;
  // The source is read before the next command replaces it with 'I', then put back as pending. The
  // polarity below is handled in the same order.
  const int32_t source = c.m_cmdESC.get_effectivevalue();
  ZYRA_TRY(m_commands.set_command_char(c.m_cmdESC, 'I'));
  c.m_cmdESC.set_pending(source);
  const int32_t polarity = c.m_cmdATP.get_value();
  ZYRA_TRY(m_commands.set_command_char(c.m_cmdATP, 'N'));
  c.m_cmdATP.set_pending(polarity);
  ZYRA_TRY(m_commands.set_command_real(c.m_cmdATD, 0.0));
  cmd_char& mode = amd_normal ? static_cast<cmd_char&>(c.m_cmdAMD) : c.m_cmdWMD;
  ZYRA_TRY(m_commands.set_command_char(mode, 'S'));
  // The camera now has 'S', but the stored letter goes back to the normal one. Later steps
  // therefore still see AMD as 'N' or 'W', which is also how start_sequence_default tells, after a
  // failed trigger, which of the two commands to set back.
  mode.store_value(amd_normal ? 'N' : 'I');
  fire = true;
  return ZYRA_OK;
}

// The corrections go off before the calibration command, so that the camera does not calibrate on
// corrected data. A failure of either step counts as a failed start.
result viewvexa::start_calibration_in_default(calib_target target) {
  vexa_camstate& c = m_camstate;
  const bool sampled = c.m_captureKind == capture_kind::sampled_calib;
  result started = m_calibration.switch_corrections_off(target);
  if (started.succeeded()) {
    started = m_commands.send_command_noparam(target == calib_target::dark ? c.m_cmdBGS : c.m_cmdSHS);
  }
  if (started.failed()) {
    // The camera did not start the calibration: the capture does not go on without it.
    m_calibration.fail_start(target);
    return started;
  }
  // Shading, and any calibration of sampled_calib, is marked as running so that the transferred
  // frames can end it. Other dark calibrations are over with their command, so the corrections go
  // on again at once.
  if (target == calib_target::shading || sampled) {
    m_calibration.set_running(target, true);
    if (sampled) m_calibration.set_capture_active(true);
  } else {
    m_calibration.switch_corrections_on();
  }
  mark_memory_command(target, true, false);
  return ZYRA_OK;
}

result viewvexa::send_frame_count(int32_t frames) {
  vexa_camstate& c = m_camstate;
  if (!c.m_cmdACN.is_writable()) return ZYRA_OK;
  // On these cameras switching IPR to 'F' and back to 'I' takes the place of the frame count, and
  // ACN is not sent.
  if (c.m_cmdIPR.is_readable() && letter_is(c.m_cmdIPR, 'I')) {
    ZYRA_TRY(m_commands.set_command_char(c.m_cmdIPR, 'F'));
    return m_commands.set_command_char(c.m_cmdIPR, 'I');
  }
  // Held in 64 bits so that multiplying by the bundle size cannot overflow before the range test.
  int64_t count = frames;
  const int32_t bundle = std::max(current_int(m_properties, prop_index::framebundle_number), 1);
  imageformat format;
  get_device_pixelformat(format).ignore();  // always fills the record
  // The camera counts single frames, the host counts bundles. For 10 frames of a bundled layout
  // with 4 per bundle, ACN gets 40.
  if (count > 0 && (has_layout(format.code, pixelcode::layout_bundle_rows) ||
                    has_layout(format.code, pixelcode::layout_bundle_stacked))) {
    count *= bundle;
  }
  if (is_bundle_inonebuffer()) count *= bundle;
  if (acquisition_start_suppressed()) count = 1;
  // The limit is tested after all multiplications. If the maximum were 30, the 40 of such a
  // capture would become 0 and the camera would run on until it is stopped.
  if (const std::optional<cmd_long::range> range = c.m_cmdACN.get_range(); range && count > range->max) count = 0;
  if (count < 1) count = 0;  // the camera's own continuous count
  return m_commands.set_command_value(c.m_cmdACN, static_cast<int32_t>(count));
}

// Runs for sampled_calib right before the acquisition start. For a software-triggered calibration
// the camera is moved to AMD 'S' and the internal source, while the host's letters are kept as
// pending values and the trigger mode is saved in the counters.
result viewvexa::start_rearm_software_start_of_kind12() {
  vexa_camstate& c = m_camstate;
  const std::optional<int32_t> mode = m_counters.settings.captureMode;
  if (is_triggersource_software() && mode && *mode != cm::normal_data) {
    m_counters.softStartArmed = true;
    m_counters.savedTriggerMode = current_int(m_properties, prop_index::trigger_mode);
    const int32_t letter = c.m_cmdAMD.get_value();
    ZYRA_TRY(m_commands.set_command_char(c.m_cmdAMD, 'S'));
    c.m_cmdAMD.set_pending(letter);
    const int32_t source = c.m_cmdESC.get_value();
    ZYRA_TRY(m_commands.set_command_char(c.m_cmdESC, 'I'));
    c.m_cmdESC.set_pending(source);
  }
  // In this trigger state the acquisition is stopped first, so that the 'I' sent next by
  // start_acquisition_in_default begins it afresh. The mark is set although ACT may already hold
  // 'S'.
  if (letter_is(c.m_cmdAMD, 'E') && letter_is(c.m_cmdEMD, 'S')) {
    mark(c.m_cmdACT);
    ZYRA_TRY(m_commands.set_command_char(c.m_cmdACT, k_stop));
  }
  return ZYRA_OK;
}

result viewvexa::start_acquisition_in_default(bool fire) {
  vexa_camstate& c = m_camstate;
  if (c.m_cmdACT.is_writable()) {
    const bool rearm_kind =
        c.m_startRearmKind == start_rearm_kind::amd_normal || c.m_startRearmKind == start_rearm_kind::amd_normal_aet;
    // Models that rearm through AMD are started in 'E' on the software source and brought back
    // afterwards. The 'N' stored below is what lets start_rearm_by_kind pass its first test and
    // send the real 'N' once the acquisition has begun.
    if (c.m_softwareStartMode == 0 && rearm_kind && letter_is(c.m_cmdAMD, 'N')) {
      if (c.m_cmdESC.is_supported()) {
        const int32_t source = c.m_cmdESC.get_value();
        ZYRA_TRY(m_commands.set_command_char(c.m_cmdESC, c.m_softwareSourceLetter));
        c.m_cmdESC.set_pending(source);
      }
      ZYRA_TRY(m_commands.set_command_char(c.m_cmdAMD, 'E'));
      c.m_cmdAMD.store_value('N');
    }
    if (!acquisition_start_suppressed()) ZYRA_TRY(acquisition_start());
  }
  // The pause lies between the acquisition start and the software START that
  // start_sequence_default fires next, giving the camera time to get ready for it.
  if (c.m_startSleepMs > 0 && (letter_is(c.m_cmdAMD, 'S') || fire)) m_channel.sleep_ms(c.m_startSleepMs);
  // With ESC at 'P' the pulse output is switched by "PGO" after the acquisition start; family 20
  // needs TMD at 'E' as well.
  if (letter_is(c.m_cmdESC, 'P') && (c.m_family != k_familyPgoWithTmdE || letter_is(c.m_cmdTMD, 'E'))) {
    ZYRA_TRY(m_commands.set_command_char(c.m_cmdPGO, 'O'));
  }
  return ZYRA_OK;
}

// Rearms a camera in AMD 'N' by sending a setting again with the value it already has. Each such
// command is marked dirty first, since its value does not change. In any other trigger mode
// nothing is sent.
result viewvexa::start_rearm_by_kind() {
  vexa_camstate& c = m_camstate;
  if (!letter_is(c.m_cmdAMD, 'N')) return ZYRA_OK;
  switch (c.m_startRearmKind) {
    case start_rearm_kind::nmd_restart:
      // The present NMD letter picks the setting: 'N' is left and entered again through 'S', 'S'
      // sends SHT again, and 'F' sends FBL again.
      if (letter_is(c.m_cmdNMD, 'N')) {
        ZYRA_TRY(m_commands.set_command_char(c.m_cmdNMD, 'S'));
        return m_commands.set_command_char(c.m_cmdNMD, 'N');
      }
      if (letter_is(c.m_cmdNMD, 'S')) {
        mark(c.m_cmdSHT);
        return m_commands.set_command_value(c.m_cmdSHT, c.m_cmdSHT.get_adjustedvalue());
      }
      if (letter_is(c.m_cmdNMD, 'F')) {
        mark(c.m_cmdFBL);
        return m_commands.set_command_value(c.m_cmdFBL, c.m_cmdFBL.get_adjustedvalue());
      }
      return ZYRA_OK;
    case start_rearm_kind::aet_time:
    case start_rearm_kind::aet_time_b:
      mark(c.m_cmdAETTime);
      return m_commands.set_command_real(c.m_cmdAETTime, c.m_cmdAETTime.get_value());
    case start_rearm_kind::aet_count:
      mark(c.m_cmdAET);
      return m_commands.set_command_value(c.m_cmdAET, c.m_cmdAET.get_adjustedvalue());
    case start_rearm_kind::amd_normal:
      mark(c.m_cmdAMD);
      return m_commands.set_command_char(c.m_cmdAMD, 'N');
    case start_rearm_kind::amd_normal_aet:
      mark(c.m_cmdAMD);
      ZYRA_TRY(m_commands.set_command_char(c.m_cmdAMD, 'N'));
      mark(c.m_cmdAETTime);
      return m_commands.set_command_real(c.m_cmdAETTime, c.m_cmdAETTime.get_value());
    default:
      return ZYRA_OK;
  }
}

// The steps build on each other: exposure and lock are put right first, the software start is
// prepared, then come calibration, frame count and acquisition start. Any refusal ends the
// sequence there.
result viewvexa::start_sequence_default(int32_t frames) {
  vexa_camstate& c = m_camstate;
  ZYRA_TRY(resend_aet_at_start());
  ZYRA_TRY(release_amd_lock_at_start());
  bool fire = false;
  ZYRA_TRY(start_software_start_through_amd(fire));
  if (const std::optional<calib_target> target = calib_target_of(m_counters.settings.captureMode)) {
    ZYRA_TRY(start_calibration_in_default(*target));
  }
  ZYRA_TRY(send_frame_count(frames));
  if (c.m_captureKind == capture_kind::sampled_calib) ZYRA_TRY(start_rearm_software_start_of_kind12());
  ZYRA_TRY(start_acquisition_in_default(fire));
  // A software START takes the place of the rearm: once fired, its result is the answer and
  // start_rearm_by_kind is not reached.
  if (fire) {
    const result fired = fire_trigger(k_softwareStartTrigger, 0);
    if (fired.failed()) {
      // The mode goes back to its own letter; the trigger's failure is the answer.
      if (letter_is(c.m_cmdAMD, 'W')) {
        m_commands.set_command_char(c.m_cmdWMD, 'I').ignore();
      } else {
        m_commands.set_command_char(c.m_cmdAMD, 'N').ignore();
      }
    }
    return fired;
  }
  return start_rearm_by_kind();
}

// ---- the other sequences ----

result viewvexa::start_sequence_shutter(int32_t frames) {
  vexa_camstate& c = m_camstate;
  const int32_t shutter = current_int(m_properties, prop_index::mechanical_shutter);
  // The shutter position chooses the acquisition letter: 'D' for closed, 'O' for open and the
  // plain 'I' for any other value.
  const char letter = shutter == propvalue::mechanical_shutter::close  ? 'D'
                      : shutter == propvalue::mechanical_shutter::open ? 'O'
                                                                       : k_acquire;
  if (c.m_cmdACN.is_writable()) ZYRA_TRY(m_commands.set_command_value(c.m_cmdACN, std::max(frames, 0)));
  // The letter is sent through execute_command, so it is tested here and stored by hand below,
  // after the camera has taken it.
  if (!c.m_cmdACT.is_allowed(letter)) return ZYRAERR_INVALIDPARAM;
  ZYRA_TRY(m_commands.execute_command(c.m_cmdACT, c.m_cmdACT.format_setvalue(letter)));
  c.m_cmdACT.store_value(letter);
  if (c.m_cmdAMD.m_lockKind != amd_lock::z_lock) return ZYRA_OK;
  c.m_cmdAMD.m_locked = false;
  const result sent = m_commands.set_command_char(c.m_cmdAMD, c.m_cmdAMD.m_savedLetter);
  // The delay is in seconds: 0.5 gives a pause of 500 ms.
  if (letter_is(c.m_cmdAMD, 'E') && c.m_amdRestoreDelay > 0) {
    m_channel.sleep_ms(static_cast<int64_t>(c.m_amdRestoreDelay * 1000));
  }
  return sent;
}

result viewvexa::start_sequence_count(int32_t frames) {
  vexa_camstate& c = m_camstate;
  result answer = ZYRA_OK;
  if (const std::optional<calib_target> target = calib_target_of(m_counters.settings.captureMode)) {
    m_calibration.switch_corrections_off(*target).ignore();  // the calibration runs with what stays on
    answer = m_commands.send_command_noparam(*target == calib_target::dark ? c.m_cmdBGS : c.m_cmdSHS);
    if (answer.failed()) {
      // Without the calibration the capture does not go on.
      m_calibration.fail_start(*target);
      return answer;
    }
    m_calibration.mark_running(*target);
    cmd_long& memory = *target == calib_target::dark ? c.m_cmdBGPLong : c.m_cmdSHPLong;
    if (memory.is_writable()) mark(memory);
  }
  if (c.m_cmdACN.is_writable()) {
    int32_t count = frames;
    // A count above the camera's maximum and a negative count both become 0, the same continuous
    // count that the default sequence uses.
    if (const std::optional<cmd_long::range> range = c.m_cmdACN.get_range(); range && count > range->max) count = 0;
    count = std::max(count, 0);
    answer = m_commands.set_command_value(c.m_cmdACN, count);
    ZYRA_TRY(answer);
  }
  // Without a writable ACT, the last command sent before is the answer.
  if (c.m_cmdACT.is_writable()) return acquisition_start();
  return answer;
}

// The calibration ends in one of two ways: within its own command, when the camera triggers
// itself, or through the frames that account_dark_frame and account_shading_frame count
// afterwards.
result viewvexa::start_hostcount_calibration(calib_target target) {
  vexa_camstate& c = m_camstate;
  const bool dark = target == calib_target::dark;
  if (c.m_calibOptionBits.has(calib_option::kind3_internal_only) || is_triggersource_internal()) {
    // The calibration completes during its command.
    m_calibration.set_state(calib_word(target, calib_step::running));
    result done = m_commands.send_command_noparam(dark ? c.m_cmdBGS : c.m_cmdSHS);
    // Shading data also needs SHM before it counts as finished, so a refusal of SHM ends in the
    // stopped state as well.
    if (done.succeeded() && !dark) done = m_commands.send_command_noparam(c.m_cmdSHM);
    if (done.succeeded()) {
      m_calibration.finish_done(target);
      update_properties().ignore();  // the groups show what they can; the calibration is done
    } else {
      m_calibration.set_state(calib_word(target, calib_step::stopped));
    }
    mark_memory_command(target, !dark, true);
    result answer = done;
    if (c.m_captureKind == capture_kind::host_counted_calib_b) answer = m_commands.set_command_char(c.m_cmdACT, k_stop);
    // No frame will end this capture, so the stop is announced from here.
    raise_view_event(make_view_event(view_event::capture_stopped));
    m_calibration.set_capture_active(false);
    return answer;
  }
  // The camera needs the external trigger: the frames end the calibration.
  m_calibration.set_state(calib_word(target, calib_step::running));
  const result started = m_commands.send_command_noparam(dark ? c.m_cmdBGS : c.m_cmdSHS);
  // Being marked as running is what makes the frame accounting count down calibFramesLeft and
  // finish the calibration.
  m_calibration.set_running(target, true);
  mark_memory_command(target, !dark, true);
  return started;
}

result viewvexa::start_sequence_hostcount() {
  vexa_camstate& c = m_camstate;
  // The plain host_counted_calib leaves the acquisition start out; the b and c kinds send it.
  const bool acts = c.m_captureKind != capture_kind::host_counted_calib;
  const std::optional<int32_t> mode = m_counters.settings.captureMode;
  if (!mode) return c.m_captureKind == capture_kind::host_counted_calib_b ? acquisition_start() : result{ZYRA_OK};
  const std::optional<calib_target> target = calib_target_of(mode);
  if (!target) return acts ? acquisition_start() : result{ZYRA_OK};
  // With repeat counting no calibration command is sent at all. The running mark and state are set
  // so that the transferred frames reach repeat_rule, which ends the calibration at the second
  // one.
  if (c.m_captureOptionBits.has(capture_option::calib_repeat_counting)) {
    m_calibration.mark_running(*target);
    m_calibration.set_state(calib_word(*target, calib_step::running));
    mark_memory_command(*target, *target == calib_target::shading, true);
    return acts ? acquisition_start() : result{ZYRA_OK};
  }
  if (acts) acquisition_start().ignore();  // the calibration command decides
  m_calibration.set_capture_active(true);
  return start_hostcount_calibration(*target);
}

bool viewvexa::start_status_watch() { return m_statusWatch.start(); }

// The camera calibrates by itself after the acquisition start, and reports through its status.
result viewvexa::start_actfirst_calibration() {
  vexa_camstate& c = m_camstate;
  // Any mode but dark is taken as shading here; both callers have already turned away normal data
  // and a missing mode.
  const calib_target target =
      m_counters.settings.captureMode == cm::dark_calibration ? calib_target::dark : calib_target::shading;
  result started = m_calibration.switch_corrections_off(target);
  if (started.succeeded()) {
    started = m_commands.set_command_char(target == calib_target::dark ? c.m_cmdBGSChar : c.m_cmdSHSChar, k_calibStart);
  }
  if (started.failed()) {
    m_calibration.fail_start(target);
  } else {
    m_calibration.mark_running(target);
  }
  cmd_long& memory = target == calib_target::dark ? c.m_cmdBGPLong : c.m_cmdSHPLong;
  if (memory.is_writable()) mark(memory);
  return started;
}

// The acquisition has to be running before the calibration letter is sent. If the calibration is
// then refused, the acquisition is stopped again where the camera allows it, and the calibration's
// failure is the answer.
result viewvexa::start_sequence_actfirst() {
  vexa_camstate& c = m_camstate;
  const result acquiring = acquisition_start();
  // A camera without CAPTURE MODE only acquires, as in NORMAL DATA.
  const std::optional<int32_t> mode = m_counters.settings.captureMode;
  if (!mode || *mode == cm::normal_data || acquiring.failed()) return acquiring;
  const result started = start_actfirst_calibration();
  if (started.failed()) {
    if (c.m_cmdACT.is_allowed(k_stop)) m_commands.set_command_char(c.m_cmdACT, k_stop).ignore();  // already failed
  } else {
    // Frames are not counted for act_first, so the end is found by watching the camera's status.
    start_status_watch();
  }
  return started;
}

result viewvexa::start_sequence_letter() {
  const std::optional<int32_t> mode = m_counters.settings.captureMode;
  if (!mode || *mode == cm::normal_data) {
    // On a model whose "ACT" is marked automatic, a normal capture needs no command. A calibration
    // still sends it below.
    if ((m_cmdAttrAct & k_cmdAttrActAutomatic) != 0) return ZYRA_OK;
    return acquisition_start();
  }
  ZYRA_TRY(acquisition_start());
  const result started = start_actfirst_calibration();
  if (started.failed()) {
    m_commands.set_command_char(m_camstate.m_cmdACT, k_stop).ignore();  // already failed
  } else {
    start_status_watch();
  }
  return started;
}

result viewvexa::start_calibfirst_calibration(calib_target target, bool act_first) {
  vexa_camstate& c = m_camstate;
  const bool dark = target == calib_target::dark;
  // A refused acquisition start returns here, before the calibration command or any change of the
  // calibration state.
  if (act_first) ZYRA_TRY(acquisition_start());
  const result started = m_commands.send_command_noparam(dark ? c.m_cmdBGS : c.m_cmdSHS);
  if (started.failed()) {
    // On type 121 a refused start is a failed start: counted as running, its stop would store
    // the camera's old data into the memory the host chose.
    if (c.m_typeCode == k_typeActBeforeCalib) m_calibration.fail_start(target);
    return started;
  }
  // State and running mark follow only after the camera has accepted the command, and the memory
  // command is marked for the stop just as late.
  m_calibration.set_state(calib_word(target, calib_step::running));
  m_calibration.mark_running(target);
  cmd_long& memory = dark ? c.m_cmdBGPLong : c.m_cmdSHPLong;
  if (memory.is_supported()) mark(memory);
  return started;
}

result viewvexa::start_sequence_calibfirst() {
  vexa_camstate& c = m_camstate;
  const std::optional<int32_t> mode = m_counters.settings.captureMode;
  const std::optional<calib_target> target = calib_target_of(mode);
  // These models acquire first and calibrate second; all others below calibrate first. On them a
  // camera without a CAPTURE MODE value gets no command at all.
  if (c.m_typeCode == k_typeActBeforeCalib || c.m_areaOptionBits.has(area_option::single_capture_mode)) {
    if (!mode) return ZYRA_OK;
    if (!target) return acquisition_start();
    const result started = start_calibfirst_calibration(*target, true);
    if (started.failed() && c.m_typeCode != k_typeActBeforeCalib) {
      m_commands.set_command_char(c.m_cmdACT, k_stop).ignore();  // the start's failure is the answer
    }
    return started;
  }
  // A refused calibration returns before the acquisition start, so there is nothing to stop.
  if (target) ZYRA_TRY(start_calibfirst_calibration(*target, false));
  const result acquiring = acquisition_start();
  if (acquiring.failed()) m_commands.set_command_char(c.m_cmdACT, k_stop).ignore();  // the start's failure wins
  return acquiring;
}

result viewvexa::start_sequence_kind10() {
  vexa_camstate& c = m_camstate;
  if (const std::optional<calib_target> target = calib_target_of(m_counters.settings.captureMode)) {
    const bool dark = *target == calib_target::dark;
    // The state is set ahead of the command, and fail_start deals with it again if the camera
    // refuses. After a good start the one calibration frame ends the capture; for dark,
    // account_dark_frame then sends ACT 'S'.
    m_calibration.set_state(calib_word(*target, calib_step::running));
    const result started = m_commands.send_command_noparam(dark ? c.m_cmdBGS : c.m_cmdSHS);
    if (started.failed()) {
      // A refused start leaves nothing to follow; the corrections go back on and the capture ends.
      m_calibration.fail_start(*target);
      return started;
    }
    m_calibration.mark_running(*target);
    cmd_long& memory = dark ? c.m_cmdBGPLong : c.m_cmdSHPLong;
    if (memory.is_supported()) mark(memory);
    return acquisition_start();
  }
  const bool snapshot =
      current_int(m_properties, prop_index::device_buffer_mode) == propvalue::device_buffer_mode::snapshot;
  const char letter = snapshot ? k_snapshotAcquire : k_acquire;
  result answer = m_commands.set_command_char(c.m_cmdACT, letter);
  // CST follows only a snapshot start that the camera accepted, and only with CSC at 'S'; its
  // result then becomes the answer.
  if (answer.succeeded() && snapshot && c.m_cmdCSC.is_supported() && letter_is(c.m_cmdCSC, 'S')) {
    answer = m_commands.send_command_noparam(c.m_cmdCST);
  }
  return answer;
}

}  // namespace zyra
