/*
 * Keeps the state word of a calibration and switches the camera's corrections off before it and on
 * again after it. The switch-off notes in the restore word which corrections were on, and the
 * switch-on takes those notes and sends only these. State changes are made under the mutex and
 * then signalled to the frames that wait for the end. Camera commands go out after the mutex is
 * released, so a slow send does not hold up the waiters.
 */
#include "vexa/driver/calibration.h"

#include <chrono>

#include "vexa/commands/letter_tests.h"
#include "vexa/driver/command_execution.h"
#include "viewcore/change_groups.h"

namespace zyra {
namespace {

// The delay worker of the base view finishes some calibrations without telling this object, so a
// waiting frame looks again this often.
constexpr std::chrono::milliseconds k_endPoll{10};

constexpr char k_correctionOn = 'O';
constexpr char k_correctionOff = 'F';
constexpr char k_acquisitionStop = 'S';

// The whole step must match, so 0x20000004 has ended but 0x20000014, with all_frames also set, has
// not. A failed start does not count as an end either.
bool has_ended(uint32_t word) {
  const uint32_t step = word & calib_step::mask;
  return step == calib_step::done || step == calib_step::stopped;
}

}  // namespace

std::optional<calib_target> calib_target_of(std::optional<int32_t> capture_mode) {
  // An empty capture_mode equals neither value and falls through to no target.
  if (capture_mode == propvalue::capture_mode::dark_calibration) return calib_target::dark;
  if (capture_mode == propvalue::capture_mode::shading_calibration) return calib_target::shading;
  return std::nullopt;
}

vexa_calibration::vexa_calibration(command_execution& commands, change_groups& changes, calib_words words,
                                   std::function<void()> report_stopped)
    : m_commands(commands), m_changes(changes), m_words(words), m_reportStopped(std::move(report_stopped)) {}

void vexa_calibration::set_state(uint32_t word) {
  {
    // The word is atomic, but the lock is still needed: without it a change could fall between a
    // waiter's test and its sleep, and the notification would be missed until the next poll.
    std::lock_guard<std::mutex> held(m_mutex);
    m_words.state.store(word);
  }
  m_ended.notify_all();
}

bool vexa_calibration::advance(uint32_t from, uint32_t to) {
  bool moved = false;
  {
    std::lock_guard<std::mutex> held(m_mutex);
    // On a mismatch the exchange writes the actual word into `from`, which is a copy, so the
    // caller learns only that nothing moved.
    moved = m_words.state.compare_exchange_strong(from, to);
  }
  if (moved) m_ended.notify_all();
  return moved;
}

bool vexa_calibration::is_running(calib_target target) const {
  return target == calib_target::dark ? m_darkRunning.load() : m_shadingRunning.load();
}

void vexa_calibration::set_running(calib_target target, bool on) {
  (target == calib_target::dark ? m_darkRunning : m_shadingRunning).store(on);
}

void vexa_calibration::reset_for_capture() {
  std::lock_guard<std::mutex> held(m_mutex);
  // Without this, a release from the previous capture would let the next wait return at once.
  m_released = false;
}

result vexa_calibration::switch_corrections_off(calib_target target) {
  set_state(calib_word(target, calib_step::running));
  vexa_camstate& camera = m_commands.camera();
  result answer = ZYRA_OK;
  const auto switch_off = [&](cmd_char& cmd, calib_restore bit) {
    // After one refused switch the rest are skipped. A correction that is already off gets no
    // restore bit, so it is not switched on at the end.
    if (answer.failed() || !letter_is(cmd, k_correctionOn)) return;
    {
      std::lock_guard<std::mutex> held(m_mutex);
      // The bit is set before the send, so a switch that is refused is still put back by
      // switch_corrections_on.
      m_words.restore.set(bit);
    }
    answer = m_commands.set_command_char(cmd, k_correctionOff);
  };
  if (target == calib_target::dark) switch_off(camera.m_cmdBGC, calib_restore::subtract);
  switch_off(camera.m_cmdSHC, calib_restore::shading);
  return answer;
}

void vexa_calibration::switch_corrections_on(bool force) {
  flags<calib_restore> taken;
  {
    // Reading and clearing under one lock means that of two threads ending a calibration only one
    // sends the letters. A second call without a new switch-off sends nothing.
    std::lock_guard<std::mutex> held(m_mutex);
    taken = m_words.restore;
    m_words.restore.clear(calib_restore::subtract);
    m_words.restore.clear(calib_restore::shading);
  }
  vexa_camstate& camera = m_commands.camera();
  // A correction the camera refuses to switch on shows in its property; the calibration has ended.
  if (taken.has(calib_restore::subtract)) m_commands.set_command_char(camera.m_cmdBGC, k_correctionOn, force).ignore();
  if (taken.has(calib_restore::shading)) m_commands.set_command_char(camera.m_cmdSHC, k_correctionOn, force).ignore();
}

void vexa_calibration::fail_start(calib_target target) {
  set_state(calib_word(target, calib_step::start_failed));
  switch_corrections_on();
}

void vexa_calibration::mark_running(calib_target target) {
  set_running(target, true);
  m_captureActive.store(true);
}

result vexa_calibration::send_start(calib_target target, bool& was_running) {
  vexa_camstate& camera = m_commands.camera();
  // Set before the send, so the caller has a definite value even when the start is refused.
  was_running = false;
  ZYRA_TRY(m_commands.send_command_noparam(target == calib_target::dark ? camera.m_cmdBGS : camera.m_cmdSHS));
  was_running = is_running(target);
  set_running(target, false);
  return ZYRA_OK;
}

void vexa_calibration::raise_corrections() { m_changes.raise(prop_group::corrections); }

void vexa_calibration::finish_done(calib_target target) {
  raise_corrections();
  (target == calib_target::dark ? m_words.darkDone : m_words.shadingDone).store(1);
  set_state(calib_word(target, calib_step::done));
}

result vexa_calibration::finish_dark() {
  // The corrections go on again whether or not this command succeeds; the caller gets the result
  // of the command alone.
  const result finished = m_commands.send_command_noparam(m_commands.camera().m_cmdBGM);
  switch_corrections_on();
  return finished;
}

// With the channel command the shading restore bit is left for a later switch_corrections_on. Only
// the path through "SHM" takes the bit and switches shading on here.
result vexa_calibration::finish_shading(int32_t capture_channel) {
  vexa_camstate& camera = m_commands.camera();
  cmd_long& channels = camera.m_cmdSHMLong;
  if (channels.is_supported()) {
    namespace channel = propvalue::shading_calib_capture_channel;
    if (capture_channel == channel::ccd1 || capture_channel == channel::ccd2) {
      // The command's value is one below the property's, so a property value of 2 would be sent as
      // 1.
      return m_commands.set_command_value(channels, capture_channel - 1);
    }
    if (capture_channel != channel::all) return ZYRAERR_UNREACH;
    const std::span<const int32_t> listed = channels.get_valuelist();
    if (listed.empty()) return result{0};
    for (const int32_t each : listed) ZYRA_TRY(m_commands.set_command_value(channels, each));
    return ZYRA_OK;
  }
  const result finished = m_commands.send_command_noparam(camera.m_cmdSHM);
  bool shading_off = false;
  {
    std::lock_guard<std::mutex> held(m_mutex);
    shading_off = m_words.restore.has(calib_restore::shading);
    m_words.restore.clear(calib_restore::shading);
  }
  if (shading_off && camera.m_cmdSHC.is_allowed(k_correctionOn)) {
    m_commands.set_command_char(camera.m_cmdSHC, k_correctionOn).ignore();  // shows in SHADING CORRECTION
  }
  return finished;
}

void vexa_calibration::end_calibration(calib_target target, bool success) {
  // The exchange lets only the first caller through, so the status watch and a stop cannot both
  // run the steps below.
  if (!m_captureActive.exchange(false)) return;
  if (m_reportStopped) m_reportStopped();
  set_running(target, false);
  if (success) {
    finish_done(target);
  } else {
    set_state(calib_word(target, calib_step::stopped));
  }
  cmd_char& act = m_commands.camera().m_cmdACT;
  if (act.is_supported()) m_commands.set_command_char(act, k_acquisitionStop).ignore();  // the capture ends anyway
  switch_corrections_on(true);
}

bool vexa_calibration::end_on_stop() {
  bool ended = false;
  {
    std::lock_guard<std::mutex> held(m_mutex);
    const uint32_t word = m_words.state.load();
    if ((word & calib_step::mask) == calib_step::running) {
      // Only the step is replaced and the kind stays: 0x20000002 becomes 0x20000008.
      m_words.state.store((word & ~calib_step::mask) | calib_step::stopped);
      ended = true;
    }
  }
  m_ended.notify_all();
  // Cleared even when no calibration was running. A later end_calibration then returns at once.
  m_captureActive.store(false);
  m_darkRunning.store(false);
  m_shadingRunning.store(false);
  if (ended) switch_corrections_on();
  return ended;
}

void vexa_calibration::wait_until_ended() {
  std::unique_lock<std::mutex> held(m_mutex);
  while (!m_released && !has_ended(m_words.state.load())) m_ended.wait_for(held, k_endPoll);
}

void vexa_calibration::release_waiters() {
  {
    std::lock_guard<std::mutex> held(m_mutex);
    // Stays set until reset_for_capture, so waits that begin after the release return at once too.
    m_released = true;
  }
  m_ended.notify_all();
}

}  // namespace zyra
