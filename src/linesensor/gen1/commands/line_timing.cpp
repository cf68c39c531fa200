/*
 * Derives the exposure, line-rate and line-speed ranges for the present vertical binning. They
 * form a chain: the exposure limits give the line rates as reciprocals, rate limits narrow these,
 * and the pixel pitch turns them into speeds. xcmdset::update_timingranges runs the chain and
 * writes the results to m_cmdET, m_cmdSS and m_cmdLS, through m_timingModel when there is one and
 * from the set's own parameters otherwise. Nothing here notices a change of binning, pitch or
 * clock, so the update has to be run again after one.
 */
#include "linesensor/gen1/commands/line_timing.h"

#include <bit>
#include <cmath>

#include "linesensor/gen1/commands/wire_numbers.h"

namespace zyra {

namespace {

constexpr double k_mmPerMetre = 1000.0;
constexpr double k_secondsPerMinute = 60.0;
constexpr double k_noLimit = 1.0;  // a rate limit of 1 Hz or below limits nothing

// Metres per minute of a line rate at a pixel pitch in mm and a vertical binning.
double line_speed_of(double pitchMm, int32_t binning, double rate) {
  // A pitch of 0.4 mm at binning 2 and 1000 lines per second gives 48 m/min.
  return trunc_thousandths(pitchMm / k_mmPerMetre * binning * k_secondsPerMinute * rate);
}

}  // namespace

int32_t xtiminginfo::timing_binning(const xcmdset& set) {
  return set.m_cmdBG.is_readable() ? set.vertical_binning() : 1;
}

int32_t xtiminginfo::get_lineclocks(const xcmdset& set) const {
  return timing_binning(set) * (m_clocks[0] + m_clocks[1]);
}

double xtiminginfo::get_linetime(const xcmdset& set) const {
  // The first two clock counts grow with the binning, the last three are added once. With 80, 80,
  // 50, 386 and 24 that is 620 clocks at binning 1 and 780 at binning 2; at 10 MHz, 62 and 78
  // microseconds.
  const int32_t clocks = get_lineclocks(set) + m_clocks[2] + m_clocks[3] + m_clocks[4];
  return clocks / set.m_pixelClock;
}

range_with_default xtiminginfo::timed_exposure(const xcmdset& set) const {
  const double shortest = get_linetime(set) + (m_exposureOffset ? k_exposureStep : 0);
  return {.min = shortest, .max = m_limits[0], .step = k_exposureStep, .initial = shortest};
}

range_with_default xtiminginfo::get_exposure_limits(const xcmdset& set) const {
  // Frame mode comes before the other sources: the "FB" counts are scaled to seconds, so one count
  // is the step. At 0.064 s, 10 counts are 0.64 s.
  if (set.is_frame_mode()) {
    const cmd_xlong1& counts = set.m_cmdFB;
    return {.min = counts.range().min * m_frameUnit,
            .max = counts.range().max * m_frameUnit,
            .step = counts.range().step * m_frameUnit,
            .initial = counts.default_value() * m_frameUnit};
  }
  if (set.m_timedByParameters) return timed_exposure(set);
  const real_limits& stored = set.m_cmdET.range();
  return {.min = stored.min, .max = stored.max, .step = stored.step, .initial = set.m_cmdET.default_value()};
}

real_limits xtiminginfo::get_exposure_limits_brief(const xcmdset& set) const {
  const range_with_default limits = get_exposure_limits(set);
  return {limits.min, limits.max, limits.step};
}

// Unlike get_exposure_limits this ignores frame mode, because the line rates are derived from it
// and frame counts say nothing about the time of a line.
range_with_default xtiminginfo::get_exposure_range(const xcmdset& set) const {
  if (set.m_timedByParameters) return timed_exposure(set);
  const real_limits& stored = set.m_cmdET.range();
  return {.min = stored.min, .max = stored.max, .step = stored.step, .initial = set.m_cmdET.default_value()};
}

range_with_default xtiminginfo::get_linerate_range(const xcmdset& set) const {
  const range_with_default exposure = get_exposure_range(set);
  double lowest = 1 / exposure.max;
  // Takes off the step that timed_exposure put on, so that the fastest rate follows from the line
  // time itself: a line time of 62 microseconds has a shortest exposure of 63, but the rate is 1 /
  // 0.000062, about 16129 lines per second.
  double highest = 1 / (exposure.min - (m_exposureOffset ? exposure.step : 0));
  // The limits stand at binning 1 and 2; binning 3 has none, and the array ends there.
  const int32_t binning = set.vertical_binning();
  constexpr int32_t k_limitedBinnings = 3;
  if (binning >= 1 && binning <= k_limitedBinnings) {
    // The lowest rate stands at the binning and the highest three places on: binning 2 reads [2]
    // and [5]. The test above keeps both inside the array.
    const double low = m_limits[static_cast<size_t>(binning)];
    const double high = m_limits[static_cast<size_t>(binning + k_limitedBinnings)];
    // A limit can narrow the computed range but not widen it, and an entry of 0 is passed over.
    if (low > k_noLimit && low > lowest) lowest = low;
    if (high > k_noLimit && high < highest) highest = high;
  }
  lowest = trunc_thousandths(lowest);
  highest = trunc_thousandths(highest);
  return {.min = lowest, .max = highest, .step = k_rateStep, .initial = highest};
}

range_with_default xtiminginfo::get_linespeed_range(const xcmdset& set) const {
  const range_with_default rates = get_linerate_range(set);
  const double pitch = xcmdset::get_pixelpitch(set.m_pitchCode);
  const int32_t binning = set.vertical_binning();
  const double fastest = line_speed_of(pitch, binning, rates.max);
  return {.min = line_speed_of(pitch, binning, rates.min), .max = fastest, .step = k_rateStep, .initial = fastest};
}

xtiminginfo_Z50123::xtiminginfo_Z50123() {
  m_clocks = {80, 80, 50, 386, 24};
  m_frameUnit = 0.064;
  // The longest exposure of 0.001 s gives the same lowest rate, 1000, as entries [1] and [2]. The
  // highest rate is 8000 at binning 1 and 6400 at binning 2, unless the line time is the tighter
  // bound.
  m_limits = {0.001, 1000, 1000, 0, 8000, 6400, 0};
  m_exposureOffset = true;
}

namespace {

constexpr double k_paceClock = 2.5e6;  // the "FB" unit doubles at this pixel clock
constexpr double k_longCountUnit = 0.128;
constexpr double k_shortCountUnit = 0.064;
constexpr size_t k_binningRows = 2;

// A row with binning 0 ends the table, and a binning without a row falls back to m_timing. The
// result refers into the set and must not outlive it.
const line_timing_parameters& parameters_for(const xcmdset& set, int32_t binning) {
  for (size_t i = 0; i < k_binningRows && set.m_binningTiming[i].binning != 0; ++i)
    if (set.m_binningTiming[i].binning == binning) return set.m_binningTiming[i].timing;
  return set.m_timing;
}

// The index of a vertical binning in the rate limits: 1, 2 and 4 have one.
std::optional<size_t> rate_index(int32_t binning) {
  if (binning <= 0) return std::nullopt;
  // The trailing zero bits turn 1, 2 and 4 into slots 0, 1 and 2.
  const auto zeros = static_cast<size_t>(std::countr_zero(static_cast<uint32_t>(binning)));
  if (zeros >= xline_rate_limits{}.min.size()) return std::nullopt;
  return zeros;
}

}  // namespace

double xcmdset::frame_count_unit() const { return m_pixelClock == k_paceClock ? k_longCountUnit : k_shortCountUnit; }

// The sources in order of precedence: the timing model, the "FB" counts in frame mode, the stored
// "ET" range, and last the timing parameters.
range_with_default xcmdset::get_exposure_limits() const {
  if (m_timingModel) return m_timingModel->get_exposure_limits(*this);
  if (is_frame_mode() && m_cmdFB.is_available()) {
    const double unit = frame_count_unit();
    return {.min = m_cmdFB.range().min * unit,
            .max = m_cmdFB.range().max * unit,
            .step = m_cmdFB.range().step * unit,
            .initial = m_cmdFB.default_value() * unit};
  }
  if (!m_timedByParameters) {
    const real_limits& stored = m_cmdET.range();
    return {.min = stored.min, .max = stored.max, .step = stored.step, .initial = m_cmdET.default_value()};
  }
  const int32_t b = vertical_binning();
  const line_timing_parameters& p = parameters_for(*this, b);
  // The tb and ta times are added for the binned lines after the first: nothing at binning 1,
  // three times at binning 4.
  const double shortest = p.te + p.tc + p.tf + p.pixels * p.th + p.tl + (p.tb + p.ta) * (b - 1);
  return {.min = shortest, .max = m_maxExposure, .step = k_exposureStep, .initial = shortest};
}

real_limits xcmdset::get_exposure_limits_brief() const {
  const range_with_default limits = get_exposure_limits();
  return {limits.min, limits.max, limits.step};
}

bool xcmdset::update_timingranges() {
  if (m_timingModel) {
    // All three ranges are computed before the first one is stored, since the model may read the
    // "ET" range back from the set while it derives rates and speeds.
    const range_with_default exposure = m_timingModel->get_exposure_range(*this);
    const range_with_default rates = m_timingModel->get_linerate_range(*this);
    const range_with_default speeds = m_timingModel->get_linespeed_range(*this);
    m_cmdET.set_range(exposure.min, exposure.max, exposure.step, exposure.initial);
    m_cmdSS.set_range(rates.min, rates.max, rates.step, rates.initial);
    m_cmdLS.set_range(speeds.min, speeds.max, speeds.step, speeds.initial);
    return true;
  }
  // The test that follows stands before the first set_range and the divisions, so a false return
  // leaves the three ranges untouched. Its negated form also turns away NaN.
  const range_with_default exposure = get_exposure_limits();
  // No exposure range gives no line rates; the stored ranges stay.
  if (!(exposure.min > 0) || !(exposure.max > 0)) return false;
  m_cmdET.set_range(exposure.min, exposure.max, exposure.step, exposure.initial);
  const int32_t b = vertical_binning();
  double highest = 1 / exposure.min;
  double lowest = 1 / exposure.max;
  if (const std::optional<size_t> i = rate_index(b)) {
    if (m_rates.max[*i] > k_noLimit && m_rates.max[*i] < highest) highest = m_rates.max[*i];
    if (m_rates.min[*i] > k_noLimit && m_rates.min[*i] > lowest) lowest = m_rates.min[*i];
  }
  highest = trunc_thousandths(highest);
  lowest = trunc_thousandths(lowest);
  m_cmdSS.set_range(lowest, highest, k_rateStep, highest);
  const double pitch = get_pixelpitch(m_pitchCode);
  // The speeds come from the rates after limiting and cutting, so the ends of the "LS" range match
  // those of "SS".
  const double fastest = line_speed_of(pitch, b, highest);
  m_cmdLS.set_range(line_speed_of(pitch, b, lowest), fastest, k_rateStep, fastest);
  return true;
}

}  // namespace zyra
