// The software trigger of the paced line sensors: "FT" starts one frame, and the camera is busy
// for the exposure, or for the pace table's lines and the stages' lag, before it takes the next.
// The gate stays set; the timer fires when the busy time has run out, so the next trigger waits on
// it rather than on a sleep.
#include <algorithm>
#include <cmath>

#include "base/clock.h"
#include "linesensor/gen1/line_view.h"
#include "viewcore/property_ids.h"
#include "zyra/errors.h"

namespace zyra {

namespace {

namespace pi = prop_index;

constexpr double k_msPerSecond = 1000;
// The expected frame period after a trigger adds a second for the transfer.
constexpr double k_framePeriodSlackMs = 1000;

}  // namespace

void viewxline::start_trigger_timing() {
  m_triggerPending.store(1);
  m_triggerStartMs = clock_ms(true);
  double busy = 0;
  if (value_of(pi::pace_control_mode, propvalue::pace_control_mode::off) == propvalue::pace_control_mode::off) {
    busy = real_of(pi::exposure_time, 0);
  } else {
    // Each entry's lines are cut so that the table stays within what the camera takes.
    const int64_t limit = pace_lines_limit();
    int64_t total = 0;
    for (const pace_entry& entry : pace_table()) {
      const int64_t lines = std::min(entry.lines, std::max<int64_t>(0, limit - total));
      total += lines;
      busy += static_cast<double>(lines) * entry.interval;
    }
    busy += get_tdi_stages() * real_of(pi::pacecontrol_lineinterval, 0);
  }
  m_triggerBusyMs = static_cast<int32_t>(std::clamp(std::ceil(busy * k_msPerSecond), 0.0, 2147483647.0));
  m_framePeriodMs =
      static_cast<int32_t>(std::clamp(std::ceil(busy * k_msPerSecond + k_framePeriodSlackMs), 0.0, 2147483647.0));
  arm_trigger_timer();
}

int32_t viewxline::trigger_remaining_ms() {
  m_triggerGate.wait(platform::wait_infinite);
  if (m_triggerBusyMs == 0) return 0;
  const int64_t elapsed = clock_ms(false) - m_triggerStartMs;
  const int64_t remaining = m_triggerBusyMs - elapsed;
  return remaining > 0 ? static_cast<int32_t>(remaining) : 0;
}

void viewxline::arm_trigger_timer() {
  if (m_triggerGate.wait(0) != sync_wait::done) {
    m_triggerTimer.cancel();
    return;
  }
  const int32_t remaining = trigger_remaining_ms();
  if (remaining == 0) {
    m_triggerTimer.set_now();
  } else {
    m_triggerTimer.set_ms(remaining);
  }
}

result viewxline::fire_trigger(int32_t, int32_t) {
  if (const result sent = m_transport.send_command(m_cmdset.m_cmdFT); sent.failed()) return sent;
  start_trigger_timing();
  return ZYRA_OK;
}

result viewxline::prepare_firetrigger() {
  for (int32_t remaining = trigger_remaining_ms(); remaining > 0; remaining = trigger_remaining_ms())
    m_triggerTimer.wait(static_cast<uint32_t>(remaining));
  m_triggerBusyMs = 0;
  arm_trigger_timer();
  return ZYRA_OK;
}

// The camera object reads seconds; the view keeps milliseconds. Without "GM" there is no expected
// period, and the core arms no watchdog for a negative one.
double viewxline::get_frameperiod() {
  if (!m_cmdset.m_cmdGM.is_readable()) return static_cast<double>(static_cast<int32_t>(ZYRAERR_NOTSUPPORT));
  return m_framePeriodMs / k_msPerSecond;
}

}  // namespace zyra
