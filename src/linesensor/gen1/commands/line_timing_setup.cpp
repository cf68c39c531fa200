// The first ranges and defaults of line rate, line speed and exposure that a model starts with:
// the line sensors take them from their head's clock, the TDI sensors from their rate limits or
// their timing model.
#include <array>
#include <cmath>
#include <string_view>

#include "base/model_match.h"
#include "linesensor/gen1/commands/command_set.h"
#include "linesensor/gen1/commands/line_timing.h"
#include "linesensor/gen1/commands/wire_numbers.h"

namespace zyra {

namespace {

// The pixel clock and the highest line rate of a line sensor's head; the first row that an attached
// head matches holds.
struct head_clock {
  std::string_view head;
  double clock;  // Hz
  double rate;   // lines per second
};

// With several heads attached the earlier row decides: W6131-02 beside W6131-04A gives 8 MHz and
// 2500 lines per second.
constexpr std::array<head_clock, 4> k_headClocks{{
    {.head = "W6131-02", .clock = 8000000, .rate = 2500},
    {.head = "W6131-03", .clock = 10000000, .rate = 4166.666},
    {.head = "W6131-04", .clock = 20000000, .rate = 4166.666},
    {.head = "W6131-04A", .clock = 20000000, .rate = 5000},
}};
constexpr head_clock k_noHeadClock{.head = {}, .clock = 5330000, .rate = 1666.666};

constexpr double k_perMinuteMm = 60.0 / 1000.0;  // mm per line at lines per second to m/min
// Dividing the pitch by this gives the slowest speed in m/min: 1 at 0.4 mm, which is
// k_slowestLineRate put through k_perMinuteMm.
constexpr double k_slowestSpeedPitch = 0.4;
constexpr double k_defaultLineRate = 416.667;
constexpr double k_slowestLineRate = 41.667;
constexpr double k_slowestWideRate = 166.667;  // the wide model's lowest line rate
constexpr double k_headRateMargin = 0.0007;
constexpr double k_clockLimitPitch = 0.7 / 0.4;
constexpr double k_longestLineExposure = 0.024;
constexpr double k_defaultLineExposure = 0.0024;

struct tdi_rates {
  double low;
  double high;
};
constexpr tdi_rates k_pacedRates{38.023, 1358};
constexpr tdi_rates k_fastChannelRates{62, 2262};
constexpr tdi_rates k_timedModelRates{1000, 8000};

// Exposure ranges of the TDI models without a timing model, in seconds.
constexpr range_with_default k_pacedExposure{
    .min = 0.000736, .max = 0.0263, .step = k_exposureStep, .initial = 0.000736};
constexpr range_with_default k_channelExposure304{
    .min = 0.00077, .max = 0.026315, .step = k_exposureStep, .initial = 0.000736};
constexpr double k_fastShortest304 = 0.000474;
constexpr double k_fastShortest = 0.000442;
constexpr double k_fastLongest = 0.016129;

// Returns a row even when no known head is attached, so callers always have a clock and a rate to
// compute with.
head_clock attached_head_clock(const xcmdset& set) {
  for (const head_clock& row : k_headClocks)
    if (set.has_head(row.head)) return row;
  return k_noHeadClock;
}

bool is_wide(const xcmdset& set) { return set.m_cameraKind == line_kind::z50128; }

// The line rates of a TDI sensor, by kind and connection.
tdi_rates tdi_rate_span(const xcmdset& set) {
  switch (set.m_cameraKind) {
    case line_kind::z50108_paced_501:
    case line_kind::z50108_paced_502:
      return k_pacedRates;
    case line_kind::z50108:
    case line_kind::z50108_taps:
      // The set's own limits for binning 1 go before the fixed spans, but only when both are
      // given; one alone is ignored and the connection decides.
      if (set.m_rates.min[0] > 0 && set.m_rates.max[0] > 0) return {set.m_rates.min[0], set.m_rates.max[0]};
      return set.m_connection == connection_code::grabber_channel ? k_pacedRates : k_fastChannelRates;
    default:
      return k_timedModelRates;
  }
}

struct speed_plan {
  double min = 0;
  double initial = 0;
  double max = 0;
  bool rateLimited = false;  // the head clock cuts the fastest line speed
};

speed_plan line_sensor_speeds(const xcmdset& set, double pitch, const head_clock& head) {
  speed_plan plan;
  plan.min = is_wide(set) ? k_slowestWideRate * pitch * k_perMinuteMm : pitch / k_slowestSpeedPitch;
  plan.initial = k_defaultLineRate * pitch * k_perMinuteMm;
  const bool pairedHeads = set.has_head("W6131-02") && set.has_head("W6131-04A");
  // The margin lifts rates that were written with cut decimals over the next thousandth: 4166.666
  // at 0.4 mm gives 99.999984 m/min, which would be cut to 99.999, while 4166.6667 gives just over
  // 100.
  plan.max = (head.rate + (pairedHeads ? 0 : k_headRateMargin)) * pitch * k_perMinuteMm;
  const bool clockBound = set.m_cameraKind == line_kind::z6129 || set.m_cameraKind == line_kind::z50103 ||
                          set.m_cameraKind == line_kind::z50109;
  if (clockBound) {
    // The speed at which the head clock just reads out one line of m_sensorWidth pixels per line
    // period. At 0.4 mm, 8 MHz and 4000 pixels that is 2000 lines per second, or 48 m/min.
    const double u = pitch * k_perMinuteMm * head.clock / set.m_sensorWidth;
    const double v = pitch * k_clockLimitPitch;
    // The fastest speed must stay below the clock's speed by v, 0.7 m/min at 0.4 mm. With 48 from
    // the clock and 60 from the head it drops to floor(47.3) = 47, and rateLimited tells
    // setup_line_rate to derive the rate from it.
    if (v + plan.max > u) {
      plan.max = std::floor(u - v);
      plan.rateLimited = true;
    }
  }
  return plan;
}

// The default is the fastest speed, whereas a line sensor starts at k_defaultLineRate. At 0.4 mm a
// highest rate of 8000 gives 192 m/min.
speed_plan tdi_speeds(const xcmdset& set, double pitch) {
  const tdi_rates rates = tdi_rate_span(set);
  const double fastest = rates.high * pitch * k_perMinuteMm;
  return {.min = rates.low * pitch * k_perMinuteMm, .initial = fastest, .max = fastest};
}

void setup_line_speed(xcmdset& set, const speed_plan& plan) {
  const double lowest = std::fabs(trunc_thousandths(plan.min));
  const double fastest = std::fabs(trunc_thousandths(plan.max));
  // Tested after the cut to thousandths, so a limit below 0.001 counts as none. The range then
  // stays as it was, as with a pitch of 0, and the default alone is set.
  if (lowest > 0 && fastest > 0) set.m_cmdLS.set_range(lowest, fastest, k_rateStep, trunc_thousandths(plan.initial));
  set.m_cmdLS.set_default(trunc_thousandths(plan.initial));
  set.m_cmdLS.set_direction(line_direction::forward);
}

void setup_line_rate(xcmdset& set, const speed_plan& plan, double pitch, const head_clock& head) {
  cmd_xsignedreal& rate = set.m_cmdSS;
  // Line sensors take the rate from the plan or the head, TDI sensors from their rate span or the
  // timing model. A TDI kind that fits no branch keeps its present range and gets just the
  // direction.
  if (!set.is_tdi()) {
    // A speed cut by the clock is turned back into a rate and rounded down to whole lines: 47
    // m/min at 0.4 mm is 1958.33, so 1958. Without the cut the head's rate stands.
    const double highest =
        plan.rateLimited ? std::floor(trunc_thousandths(plan.max) / (pitch * k_perMinuteMm)) : head.rate;
    rate.set_range(is_wide(set) ? k_slowestWideRate : k_slowestLineRate, highest, k_rateStep, k_defaultLineRate);
  } else if (set.m_cameraKind == line_kind::z50108_paced_501 || set.m_cameraKind == line_kind::z50108_paced_502) {
    rate.set_range(k_pacedRates.low, k_pacedRates.high, k_rateStep, k_pacedRates.high);
  } else if (set.m_cameraKind == line_kind::z50108 || set.m_cameraKind == line_kind::z50108_taps) {
    const tdi_rates rates = tdi_rate_span(set);
    rate.set_range(rates.low, rates.high, k_rateStep, rates.high);
  } else if (set.m_timingModel) {
    const range_with_default rates = set.m_timingModel->get_linerate_range(set);
    rate.set_range(rates.min, rates.max, rates.step, rates.max);
  }
  rate.set_direction(line_direction::forward);
}

// The paced sensor class is tested first and overrides the connection and the firmware; the
// firmware then selects the range within either connection.
range_with_default tdi_exposure(const xcmdset& set) {
  if (set.m_sensorClass == sensor_class::tdi_paced) return k_pacedExposure;
  if (set.m_connection == connection_code::grabber_channel)
    return set.is_firmware_304() ? k_channelExposure304 : k_pacedExposure;
  const double shortest = set.is_firmware_304() ? k_fastShortest304 : k_fastShortest;
  return {.min = shortest, .max = k_fastLongest, .step = k_exposureStep, .initial = shortest};
}

void setup_exposure(xcmdset& set) {
  range_with_default exposure;
  // A timing model takes precedence over the sensor kind. Unless the set is timed by parameters it
  // returns the stored "ET" range, which is then written back unchanged.
  if (set.m_timingModel) {
    exposure = set.m_timingModel->get_exposure_range(set);
  } else if (!set.is_tdi()) {
    // The longest exposure is one period of the slowest line rate: about 0.006 s for the wide
    // model and 0.024 s for the others.
    const double longest = is_wide(set) ? 1 / k_slowestWideRate : k_longestLineExposure;
    // Reads the highest "SS" rate, so setup_line_rate must have run: 1958 lines per second gives a
    // shortest exposure of about 0.000511 s.
    exposure = {
        .min = 1 / set.m_cmdSS.range().max, .max = longest, .step = k_exposureStep, .initial = k_defaultLineExposure};
  } else {
    exposure = tdi_exposure(set);
  }
  set.m_cmdET.set_range(exposure.min, exposure.max, exposure.step, exposure.initial);
  set.m_cmdET.set_direction(line_direction::forward);
}

}  // namespace

// The order matters. The plan is made first because the speed and the rate both follow from it,
// and the exposure comes last because for line sensors it is the reciprocal of the rate just
// stored. The head's clock affects line sensors alone.
void xcmdset::setup_timingranges() {
  const double pitch = get_pixelpitch(m_pitchCode);
  const head_clock head = attached_head_clock(*this);
  const speed_plan plan = is_tdi() ? tdi_speeds(*this, pitch) : line_sensor_speeds(*this, pitch, head);
  setup_line_speed(*this, plan);
  setup_line_rate(*this, plan, pitch, head);
  setup_exposure(*this);
}

}  // namespace zyra
