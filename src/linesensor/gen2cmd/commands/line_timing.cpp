/*
 * Converts between exposure, line rate and line speed for one sensor model, using the values held
 * in the command set passed to each call. make_line_timing picks the class for a model code, and
 * its virtual get_linerate_limits feeds many of the base ranges and conversions, so one override
 * shifts them together. Area mode works from `AE` or `FB` and the line modes from a line-rate
 * command, with exposure as the reciprocal of a rate. Requested rates are taken down to a grid and
 * then clamped. The objects hold nothing but constants given at construction, so a changed binning
 * or mode shows up at the next call.
 */
#include "linesensor/gen2cmd/commands/line_timing.h"

#include <algorithm>
#include <cmath>

#include "linesensor/gen2cmd/commands/command_set.h"

namespace zyra {

namespace {

// Added before a speed is taken down to the rate grid, so that a speed made from a grid rate gives it back.
constexpr double k_grid_nudge = 1e-10;

// The area-mode line rates of the models whose area mode has a fixed line timing.
constexpr real_pair k_z50190_area_rates{.min = 333.333, .max = 9583.333};
constexpr real_pair k_z6111_area_rates{.min = 333.333, .max = 10000};
// The area-rate range reported by both models with fixed area rates uses this step, in lines per
// second.
constexpr double k_area_rate_step = 0.001;
// The exposure grids that the camera realises.
constexpr double k_microsecond_step = 1e-6;
constexpr double k_tenth_microsecond_step = 1e-7;

// The Z50190's own line-rate pairs for binning 1 and 2.
constexpr real_pair k_z50190_binning1{.min = 333.333, .max = 9583.333};
constexpr real_pair k_z50190_binning2{.min = 166.667, .max = 4791.667};

// The Z50206's line-rate ceilings by sensor length, and in the one-sample output mode (last entry);
// table B holds while the second pair of stage regions is in use.
constexpr double k_z50206_min_rate = 166.667;
constexpr std::array<double, xcmd2timinginfo_Z50206::k_entries> k_z50206_table_a{8600,     8600, 8000, 6000,
                                                                                 4833.333, 4000, 8600};
constexpr std::array<double, xcmd2timinginfo_Z50206::k_entries> k_z50206_table_b{5700,     5700, 4000, 3000,
                                                                                 2416.667, -1.0, 5700};
// The last index of the tables, 6, which also serves as the upper bound when a sensor length of 1
// to 6 is clamped.
constexpr int k_z50206_output_mode_entry = xcmd2timinginfo_Z50206::k_entries - 1;
constexpr int32_t k_three_samples = 1;  // `MB`
constexpr int k_second_length = 3;      // the field of the four-value `TI` that opens the second pair

// `TR`.
constexpr int32_t k_trigger_internal = 0;
// With this trigger the rate in force is the upper limit of the rate command, not the value set in
// it.
constexpr int32_t k_trigger_sync_readout = 1;
constexpr int32_t k_trigger_edge = 2;
constexpr int32_t k_delay_by_stage = 1;  // `DF`
constexpr int k_stages = 1;              // the field of `TI` that counts the stages

constexpr int32_t k_binning_two = 2;
constexpr int32_t k_binning_four = 4;

// Takes a value down to a multiple of the step, counted from zero: 1234.5 with a step of 1 gives
// 1234. The step must not be zero, and a value a hair below a multiple drops a whole step, which
// is why speeds get k_grid_nudge first.
double snap_down(double value, double step) { return std::floor(value / step) * step; }

// Scales the step and the default along with the bounds, so the result describes the same grid in
// another unit. The factor must be positive, or minimum and maximum would change places.
line_range scaled(const line_range& range, double factor) {
  return {
      .min = range.min * factor, .max = range.max * factor, .step = range.step * factor, .value = range.value * factor};
}

line_range real_range(const rate_limits& limits) {
  return {.min = limits.min, .max = limits.max, .step = limits.step, .value = limits.pending};
}

// Limits narrowed into a pair, the default clamped into them.
line_range narrowed(const time_descriptor& rate, double min, double max) {
  // A binning change can leave the default above the new ceiling: a default of 8000 in limits of
  // 200 to 4500 becomes 4500. The step is kept from the command.
  return {.min = min, .max = max, .step = rate.step, .value = clamp_into(rate.pending, min, max)};
}

// The rate of an exposure on the grid of the limits, taken down and clamped.
double rate_on_grid(double wanted, const line_range& limits) {
  // The clamp comes after the snap, because rounding down can fall below the minimum when the
  // minimum is not itself on the grid.
  return clamp_into(snap_down(wanted, limits.step), limits.min, limits.max);
}

// The line-rate factor L: the frame lines that one exposure spans in the line modes.
double frame_line_factor(const xcmd2set& set) {
  // A factor of 1 makes one exposure equal one line period, for sets without an area mode or whose
  // area lines do not count.
  if (!set.allows_area_mode() || !set.counts_area_lines()) return 1;
  const int32_t g = set.is_area_mode() ? 1 : set.timing_vertical_binning();
  // A started group of binned lines counts in full: 16 area lines at binning 2 give 8, and 6 lines
  // at binning 4 give 2. The cast keeps the division from truncating before it is rounded up.
  return std::ceil(static_cast<double>(set.m_areaLines) / g);
}

// The exposure factor L' of the current exposure in the line modes.
double exposure_line_factor(const xcmd2set& set) {
  // Unlike frame_line_factor, this neither asks whether area mode is allowed nor treats area mode
  // apart, since get_exposure calls it after area mode has been dealt with.
  if (!set.counts_area_lines()) return 1;
  return std::ceil(static_cast<double>(set.m_areaLines) / set.timing_vertical_binning());
}

// The distance in metres that one binned line covers: a pitch of 0.0002 at vertical binning 2
// gives 0.0004. Rate times this is speed.
double line_pitch(const xcmd2set& set) { return set.timing_vertical_binning() * set.m_vPitch; }

}  // namespace

// The base model.

std::optional<line_range> xcmd2timinginfo::get_linerate_limits(const xcmd2set& set) const {
  if (!set.m_cmdSS.is_present()) return std::nullopt;
  const time_descriptor& rate = set.m_cmdSS.rate();
  return line_range{.min = rate.min, .max = rate.max, .step = rate.step, .value = rate.pending};
}

std::optional<line_range> xcmd2timinginfo::get_linerate_range(const xcmd2set& set) const {
  return get_linerate_limits(set);
}

std::optional<line_range> xcmd2timinginfo::get_linespeed_range(const xcmd2set& set) const {
  // Virtual call: a model that overrides get_linerate_limits gets a matching speed range without
  // overriding this method.
  const std::optional<line_range> rates = get_linerate_limits(set);
  if (!rates) return std::nullopt;
  return scaled(*rates, line_pitch(set));
}

std::optional<line_range> xcmd2timinginfo::arearate_exposure_range(const xcmd2set& set, double step) {
  if (!set.m_cmdAE.is_present()) return std::nullopt;
  const time_descriptor& rate = set.m_cmdAE.time();
  // The reciprocal swaps the ends, so the highest rate gives the shortest exposure. Rates of
  // 333.333 to 9583.333 become about 0.003 s down to 0.000104 s. The rates must be above zero.
  return line_range{.min = 1 / rate.max, .max = 1 / rate.min, .step = step, .value = 1 / rate.pending};
}

line_range xcmd2timinginfo::line_exposure_range(const line_range& rates, double rate_factor, double step) {
  // A factor above 1 shortens the exposures: 4791.667 lines per second with a factor of 2 gives 1
  // / 9583.334, about 0.000104 s. The step is passed through as it is.
  return {.min = 1 / (rates.max * rate_factor),
          .max = 1 / (rates.min * rate_factor),
          .step = step,
          .value = 1 / (rates.value * rate_factor)};
}

std::optional<line_range> xcmd2timinginfo::get_exposure_range(const xcmd2set& set) const {
  if (set.is_area_mode()) {
    if (set.m_cmdAE.is_present()) {
      const double max_rate = set.m_cmdAE.time().max;
      // The step is the change in exposure between the top rate and a rate lower by one, which is
      // the finest spacing in the range: for 10000 it is 1/9999 - 1/10000, about 1e-8 s.
      return arearate_exposure_range(set, 1 / (max_rate - 1) - 1 / max_rate);
    }
    // `AE` takes precedence, and `FB` counts are used when it is absent. A count is proportional
    // to exposure, so minimum and maximum keep their places here.
    if (!set.m_cmdFB.is_present()) return std::nullopt;
    const int_descriptor& count = set.m_cmdFB.value();
    return line_range{.min = count.min * m_countTime,
                      .max = count.max * m_countTime,
                      .step = count.step * m_countTime,
                      .value = count.pending * m_countTime};
  }
  const std::optional<line_range> rates = get_linerate_limits(set);
  if (!rates) return std::nullopt;
  line_range range = line_exposure_range(*rates, 1, 1 / (rates->max - 1) - 1 / rates->max);
  const double lines = frame_line_factor(set);
  // An exposure spanning several frame lines lasts that many line periods, so the bounds and the
  // default are stretched while the step stays that of a single line.
  if (lines > 1) {
    range.min *= lines;
    range.max *= lines;
    range.value *= lines;
  }
  return range;
}

std::optional<double> xcmd2timinginfo::get_exposure(const xcmd2set& set) const {
  if (set.is_area_mode()) {
    if (set.m_cmdAE.is_present()) {
      // The rate the camera reported after the last `AE`; never asked or refused, the rate sent.
      const double reported = first_real(set.m_cmdAQ.reply());
      // The camera may settle on another rate than the one sent, so its own answer wins. A reply
      // of zero or less counts as no answer and also keeps the division away from zero.
      return reported > 0 ? 1 / reported : 1 / set.m_cmdAE.time().current;
    }
    if (!set.m_cmdFB.is_present()) return std::nullopt;
    return set.m_cmdFB.current() * m_countTime;
  }
  const std::optional<double> rate = get_linerate(set);
  if (!rate) return std::nullopt;
  // The line period times the lines in an exposure: 1600 lines per second with 16 area lines at
  // binning 1 gives 0.01 s.
  return (1 / *rate) * exposure_line_factor(set);
}

std::optional<double> xcmd2timinginfo::get_linerate(const xcmd2set& set) const {
  const std::optional<line_range> rates = get_linerate_limits(set);
  if (!rates) return std::nullopt;
  // The stored rate may date from another binning, so it is held to the limits in force now. The
  // command itself is left unchanged.
  return clamp_into(set.m_cmdSS.rate().current, rates->min, rates->max);
}

std::optional<double> xcmd2timinginfo::get_linespeed(const xcmd2set& set) const {
  const std::optional<double> rate = get_linerate(set);
  if (!rate) return std::nullopt;
  return line_pitch(set) * *rate;
}

std::optional<int32_t> xcmd2timinginfo::exposure_to_count(const xcmd2set& set, double exposure) const {
  if (!set.m_cmdFB.is_present()) return std::nullopt;
  const int_descriptor& count = set.m_cmdFB.value();
  // Rounding up keeps the exposure from coming out shorter than asked, within the limits: 0.05 s
  // at 0.02 s per count is 2.5, so 3 counts. The clamp works on doubles before the cast, so a
  // large quotient cannot overflow the integer.
  return static_cast<int32_t>(
      clamp_into(std::ceil(exposure / m_countTime), static_cast<double>(count.min), static_cast<double>(count.max)));
}

std::optional<double> xcmd2timinginfo::exposure_to_arearate(const xcmd2set& set, double exposure) const {
  if (!set.m_cmdAE.is_present()) return std::nullopt;
  const time_descriptor& rate = set.m_cmdAE.time();
  // An exposure of zero or less asks for the shortest one, which is the highest rate.
  const double wanted = exposure > 0 ? 1 / exposure : rate.max;
  // This grid starts at the minimum rate, not at zero as in snap_down. With a minimum of 10 and a
  // step of 4, a wanted rate of 25 becomes 10 + 3 * 4 = 22. Rounding down lengthens the exposure
  // slightly instead of cutting it short.
  return clamp_into(rate.min + std::floor((wanted - rate.min) / rate.step) * rate.step, rate.min, rate.max);
}

std::optional<double> xcmd2timinginfo::exposure_to_linerate(const xcmd2set& set, double exposure) const {
  const std::optional<line_range> rates = get_linerate_limits(set);
  if (!rates) return std::nullopt;
  // The inverse of a line-mode exposure: 16 area lines at binning 1 in 0.01 s need 1600 lines per
  // second. Taking the rate down keeps the exposure at least as long as asked unless a limit steps
  // in.
  return rate_on_grid(frame_line_factor(set) / exposure, *rates);
}

// xcmd2timinginfo_Z6111_VE73720 overrides this, as the class that works with the `TE` rate.
std::optional<double> xcmd2timinginfo::exposure_to_edgerate(const xcmd2set&, double) const { return std::nullopt; }

double xcmd2timinginfo::count_to_exposure(const xcmd2set&, int32_t count) const { return count * m_countTime; }

double xcmd2timinginfo::arearate_to_exposure(const xcmd2set&, double rate) const { return 1 / rate; }

double xcmd2timinginfo::linerate_to_exposure(const xcmd2set& set, double rate) const {
  // The cast keeps the fraction of the area lines over the binning. For 16 lines at binning 2 and
  // 1000 lines per second the result is 8 / 1000 = 0.008 s.
  if (set.allows_area_mode()) return static_cast<double>(set.m_areaLines) / set.timing_vertical_binning() / rate;
  return 1 / rate;
}

std::optional<double> xcmd2timinginfo::linespeed_to_linerate(const xcmd2set& set, double speed) const {
  if (!set.m_cmdSS.is_present()) return std::nullopt;
  const time_descriptor& rate = set.m_cmdSS.rate();
  const double wanted = speed / line_pitch(set);
  // The nudge makes up for a division that lands just under a grid rate, which the floor would
  // otherwise take a full step down. The clamp uses the limits of `SS` itself, and get_linerate
  // applies the tighter limits of the binning when the rate is read back.
  return clamp_into(snap_down(wanted + k_grid_nudge, rate.step), rate.min, rate.max);
}

// Line rates limited per binning.

std::optional<line_range> xcmd2timinginfo_binned::get_linerate_limits(const xcmd2set& set) const {
  if (!set.m_cmdSS.is_present()) return std::nullopt;
  const int32_t binning = set.timing_vertical_binning();
  // Binning 4 has its own pair on rows that say so. Otherwise it falls back to the pair of binning
  // 1, like a binning that is neither 2 nor 4, and the empty third pair is not read.
  const real_pair& pair = binning == k_binning_two                         ? m_row.pairs[1]
                          : binning == k_binning_four && m_row.hasBinning4 ? m_row.pairs[2]
                                                                           : m_row.pairs[0];
  const time_descriptor& rate = set.m_cmdSS.rate();
  // The overlap of the binning's pair and the command's limits, so neither is exceeded. On the
  // Z50160 at binning 4, a command limit of 8000 is cut to 4500.
  return narrowed(rate, std::max(pair.min, rate.min), std::min(pair.max, rate.max));
}

// Z50190.

std::optional<line_range> xcmd2timinginfo_Z50190_2510SY04::get_linerate_limits(const xcmd2set& set) const {
  if (!set.m_cmdSS.is_present()) return std::nullopt;
  const real_pair& pair = set.timing_vertical_binning() == k_binning_two ? k_z50190_binning2 : k_z50190_binning1;
  // The pair replaces the limits of `SS`, which supplies just the step here. The default is the
  // top rate of the binning, not the command's pending value.
  return line_range{.min = pair.min, .max = pair.max, .step = set.m_cmdSS.rate().step, .value = pair.max};
}

std::optional<line_range> xcmd2timinginfo_Z50190_2510SY04::get_linerate_range(const xcmd2set& set) const {
  // The area range is constant and does not depend on `SS` being present.
  if (set.is_area_mode())
    return line_range{.min = k_z50190_area_rates.min,
                      .max = k_z50190_area_rates.max,
                      .step = k_area_rate_step,
                      .value = k_z50190_area_rates.max};
  return get_linerate_limits(set);
}

std::optional<line_range> xcmd2timinginfo_Z50190_2510SY04::get_linespeed_range(const xcmd2set& set) const {
  const std::optional<line_range> rates = get_linerate_range(set);
  if (!rates) return std::nullopt;
  if (set.is_area_mode()) return scaled(*rates, set.m_vPitch);
  const double pitch = set.m_cmdBG2.current(1) * set.m_vPitch;
  // The bounds grow with the second binning value while the step uses the plain pitch. At a pitch
  // of 0.0002, binning 1 ends at 9583.333 * 0.0002 and binning 2 at 4791.667 * 0.0004, both about
  // 1.917 m/s.
  return line_range{.min = rates->min * pitch,
                    .max = rates->max * pitch,
                    .step = rates->step * set.m_vPitch,
                    .value = rates->value * pitch};
}

std::optional<line_range> xcmd2timinginfo_Z50190_2510SY04::get_exposure_range(const xcmd2set& set) const {
  if (set.is_area_mode()) return arearate_exposure_range(set, k_microsecond_step);
  const std::optional<line_range> rates = get_linerate_limits(set);
  if (!rates) return std::nullopt;
  // On models flagged for a binned line time, the exposure is the line period divided by the
  // horizontal binning. The same division is made in get_exposure, so the range and the current
  // value agree.
  const double factor = set.m_modelFlags.has(model_flag::binned_line_time) ? set.timing_horizontal_binning() : 1;
  return line_exposure_range(*rates, factor, k_tenth_microsecond_step);
}

std::optional<double> xcmd2timinginfo_Z50190_2510SY04::get_exposure(const xcmd2set& set) const {
  if (set.is_area_mode()) {
    if (!set.m_cmdAE.is_present()) return std::nullopt;
    // Unlike the base, this works from the rate last set in `AE` and does not look at the camera's
    // reply to `AQ`.
    return 1 / set.m_cmdAE.time().current;
  }
  if (!set.m_cmdSS.is_present()) return std::nullopt;
  double exposure = 1 / set.m_cmdSS.rate().current;
  if (set.m_modelFlags.has(model_flag::binned_line_time)) exposure /= set.timing_horizontal_binning();
  return exposure;
}

std::optional<double> xcmd2timinginfo_Z50190_2510SY04::exposure_to_linerate(const xcmd2set& set,
                                                                            double exposure) const {
  const std::optional<line_range> rates = get_linerate_limits(set);
  if (!rates) return std::nullopt;
  // One exposure is one line period on this model, so the area-line count of the base conversion
  // plays no part.
  return rate_on_grid(1 / exposure, *rates);
}

// Needed because the base would multiply by the area lines wherever the set allows area mode.
double xcmd2timinginfo_Z50190_2510SY04::linerate_to_exposure(const xcmd2set&, double rate) const { return 1 / rate; }

// Z50206.

std::optional<line_range> xcmd2timinginfo_Z50206::get_linerate_limits(const xcmd2set& set) const {
  if (!set.m_cmdSS.is_present()) return std::nullopt;
  // Without `MB` the sensor counts as running in three-sample mode.
  const bool one_sample = set.m_cmdMB.is_present() && set.m_cmdMB.current() != k_three_samples;
  // The one-sample mode has a single entry for all lengths. Otherwise the length is clamped to 1
  // to 6 and turned into an index, so length 3 reads entry 2: 8000 in table A, or 4000 in table B.
  const int entry =
      one_sample ? k_z50206_output_mode_entry : std::clamp(m_lengthIndex, 1, k_z50206_output_mode_entry) - 1;
  const bool second_pair = set.m_cmdTI4.is_present() && set.m_cmdTI4.current(k_second_length) > 0;
  const double ceiling = second_pair ? k_z50206_table_b[entry] : k_z50206_table_a[entry];
  const time_descriptor& rate = set.m_cmdSS.rate();
  // `SS` may be set up with the higher ceiling of the one-sample mode, so the table value is what
  // holds the rate down in three-sample mode.
  return narrowed(rate, std::max(k_z50206_min_rate, rate.min), std::min(ceiling, rate.max));
}

std::optional<double> xcmd2timinginfo_Z50206::linespeed_to_linerate(const xcmd2set& set, double speed) const {
  if (!set.m_cmdSS.is_present()) return std::nullopt;
  const time_descriptor& rate = set.m_cmdSS.rate();
  // Binning is left out of the pitch here. At a pitch of 0.0003, a speed of 1.2 m/s gives 4000
  // lines per second.
  return clamp_into(snap_down(speed / set.m_vPitch + k_grid_nudge, rate.step), rate.min, rate.max);
}

std::optional<double> xcmd2timinginfo_Z50206::exposure_to_linerate(const xcmd2set& set, double exposure) const {
  const std::optional<line_range> rates = get_linerate_limits(set);
  if (!rates) return std::nullopt;
  // An exposure of zero or less asks for the highest rate the limits allow.
  return rate_on_grid(exposure > 0 ? 1 / exposure : rates->max, *rates);
}

double xcmd2timinginfo_Z50206::linerate_to_exposure(const xcmd2set&, double rate) const { return 1 / rate; }

// Z6111.

std::optional<line_range> xcmd2timinginfo_Z6111_VE73720::get_linerate_limits(const xcmd2set& set) const {
  if (!set.m_cmdSSTime.is_present()) return std::nullopt;
  // This model keeps its line rate in `m_cmdSSTime`, not in the `m_cmdSS` that the base reads, so
  // each base method that reads `m_cmdSS` directly needs an override before it can be used here.
  return real_range(set.m_cmdSSTime.get_limits());
}

std::optional<double> xcmd2timinginfo_Z6111_VE73720::linespeed_to_linerate(const xcmd2set& set, double speed) const {
  const std::optional<line_range> rates = get_linerate_limits(set);
  if (!rates) return std::nullopt;
  return rate_on_grid(speed / line_pitch(set) + k_grid_nudge, *rates);
}

std::optional<double> xcmd2timinginfo_Z6111_VE73720::exposure_to_linerate(const xcmd2set& set, double exposure) const {
  const std::optional<line_range> rates = get_linerate_limits(set);
  if (!rates) return std::nullopt;
  return rate_on_grid(1 / exposure, *rates);
}

std::optional<double> xcmd2timinginfo_Z6111_VE73720::exposure_to_edgerate(const xcmd2set& set, double exposure) const {
  if (!set.m_cmdTE.is_present()) return std::nullopt;
  // Snapped and clamped to the limits of `TE`, which are held apart from those of the internal
  // line rate.
  return rate_on_grid(1 / exposure, real_range(set.m_cmdTE.get_limits()));
}

std::optional<double> xcmd2timinginfo_Z6111_VE73720::get_linerate(const xcmd2set& set) const {
  // Area mode reports the fixed top rate whatever `AE` is set to.
  if (set.is_area_mode()) return k_z6111_area_rates.max;
  if (set.m_cmdTR.is_present() && set.m_cmdTR.current() != k_trigger_internal) {
    if (!set.m_cmdTE.is_present()) return std::nullopt;
    // Synchronous readout takes the upper limit of `TE`, while any other external trigger takes
    // the value set in it.
    return set.m_cmdTR.current() == k_trigger_sync_readout ? set.m_cmdTE.get_limits().max : set.m_cmdTE.get_value();
  }
  if (!set.m_cmdSSTime.is_present()) return std::nullopt;
  return set.m_cmdSSTime.get_value();
}

double xcmd2timinginfo_Z6111_VE73720::horizontal_factor(const xcmd2set& set) const {
  // Whole lines are not binned, so the factor drops out even when a binning above 1 is still set.
  return set.whole_lines() ? 1 : set.timing_horizontal_binning();
}

std::optional<double> xcmd2timinginfo_Z6111_VE73720::get_linespeed(const xcmd2set& set) const {
  if (set.is_area_mode()) return k_z6111_area_rates.max * set.m_vPitch;
  const std::optional<double> rate = get_linerate(set);
  if (!rate) return std::nullopt;
  return *rate * set.m_vPitch * horizontal_factor(set);
}

std::optional<double> xcmd2timinginfo_Z6111_VE73720::get_exposure(const xcmd2set& set) const {
  if (set.is_area_mode()) {
    if (!set.m_cmdAE.is_present()) return std::nullopt;
    return 1 / set.m_cmdAE.time().current;
  }
  const int32_t trigger = set.m_cmdTR.is_present() ? set.m_cmdTR.current() : k_trigger_internal;
  // The edge trigger has its own rate in `TE`. The other triggers, and a set without `TR`, read
  // the internal line rate.
  const cmd2_xtime_sp1& source = trigger == k_trigger_edge ? set.m_cmdTE : set.m_cmdSSTime;
  if (!source.is_present()) return std::nullopt;
  // Synchronous readout runs the lines as fast as the binning allows.
  const double rate = trigger == k_trigger_sync_readout ? source.get_limits().max : source.get_value();
  double exposure = 1 / rate;
  if (!set.whole_lines() && set.m_modelFlags.has(model_flag::binned_line_time))
    exposure /= set.timing_horizontal_binning();
  // The line delay shortens the exposure with the internal and edge triggers, and not with
  // synchronous readout, and then only while `DF` selects the delay by stage.
  const bool delayed = (trigger == k_trigger_internal || trigger == k_trigger_edge) && set.m_cmdDF.is_present() &&
                       set.m_cmdDF.current() == k_delay_by_stage && set.m_cmdLD.is_present();
  if (delayed) {
    const cmd2_xLD& delay = set.m_cmdLD;
    // One delay falls between each two neighbouring stages, so 16 stages lose 15 and a single
    // stage loses none. With 100 counts of 6.4e-7 s, a 0.001 s exposure shrinks by 0.00096 s to
    // 0.00004 s. This follows the binning division, so the delay itself is not divided.
    exposure -= delay.value().current * delay.m_countTime * (set.m_cmdTI.current(k_stages) - 1);
  }
  return exposure;
}

std::optional<line_range> xcmd2timinginfo_Z6111_VE73720::get_linerate_range(const xcmd2set& set) const {
  if (set.is_area_mode())
    return line_range{.min = k_z6111_area_rates.min,
                      .max = k_z6111_area_rates.max,
                      .step = k_area_rate_step,
                      .value = k_z6111_area_rates.max};
  return get_linerate_limits(set);
}

std::optional<line_range> xcmd2timinginfo_Z6111_VE73720::get_linespeed_range(const xcmd2set& set) const {
  const std::optional<line_range> rates = get_linerate_range(set);
  if (!rates) return std::nullopt;
  if (set.is_area_mode()) return scaled(*rates, set.m_vPitch);
  // Whole lines ignore the binning, as in horizontal_factor. The step below is scaled by the plain
  // pitch in both cases.
  const double pitch = set.m_vPitch * (set.whole_lines() ? 1 : set.m_cmdBG2.current(1));
  return line_range{.min = rates->min * pitch,
                    .max = rates->max * pitch,
                    .step = rates->step * set.m_vPitch,
                    .value = rates->value * pitch};
}

std::optional<line_range> xcmd2timinginfo_Z6111_VE73720::get_exposure_range(const xcmd2set& set) const {
  if (set.is_area_mode()) return arearate_exposure_range(set, k_microsecond_step);
  const std::optional<line_range> rates = get_linerate_limits(set);
  if (!rates) return std::nullopt;
  const bool binned = !set.whole_lines() && set.m_modelFlags.has(model_flag::binned_line_time);
  // The exposure grid is 1 microsecond for whole lines and 0.1 microsecond for the other data
  // modes.
  return line_exposure_range(*rates, binned ? set.timing_horizontal_binning() : 1,
                             set.whole_lines() ? k_microsecond_step : k_tenth_microsecond_step);
}

// The models by code.

namespace {

// In these rows countTime is the seconds of one `FB` count, and the pairs stand in the order of
// binning 1, 2 and 4. An empty third pair goes with hasBinning4 left false.
constexpr xcmd2timinginfo_binned::row k_z50182_rates{
    .countTime = 0.02, .pairs = {real_pair{200, 17500}, real_pair{200, 17000}, real_pair{}}};
constexpr xcmd2timinginfo_binned::row k_z50160_rates{
    .countTime = 0.064,
    .pairs = {real_pair{200, 8000}, real_pair{200, 6400}, real_pair{200, 4500}},
    .hasBinning4 = true};
constexpr xcmd2timinginfo_binned::row k_z50126_121_rates{
    .countTime = 0.04778, .pairs = {real_pair{300, 50000}, real_pair{300, 40000}, real_pair{}}};
constexpr xcmd2timinginfo_binned::row k_z50126_322_rates{
    .countTime = 0.086, .pairs = {real_pair{200, 30000}, real_pair{200, 25000}, real_pair{}}};
constexpr xcmd2timinginfo_binned::row k_z50126_321_rates{
    .countTime = 0.086, .pairs = {real_pair{200, 20000}, real_pair{200, 15000}, real_pair{}}};

}  // namespace

// The caller owns the result. The length index matters for the Z50206 alone, and other models can
// pass 0. The codes listed here are the same ones that configure_model accepts, so a new model
// needs a case in both.
std::unique_ptr<xcmd2timinginfo> make_line_timing(int32_t code, int32_t length_index) {
  switch (code) {
    case cmd2_model::z50126_121:
      return std::make_unique<xcmd2timinginfo_binned>(k_z50126_121_rates);
    case cmd2_model::z50126_321:
    case cmd2_model::z50126_321_v3:
      return std::make_unique<xcmd2timinginfo_binned>(k_z50126_321_rates);
    case cmd2_model::z50126_322:
    case cmd2_model::z50126_461b:
      return std::make_unique<xcmd2timinginfo_binned>(k_z50126_322_rates);
    case cmd2_model::z50160:
      return std::make_unique<xcmd2timinginfo_binned>(k_z50160_rates);
    case cmd2_model::z50176:
      // Built with a count time of zero and no binning table, so this model's line-rate limits are
      // those of `SS` unchanged.
      return std::make_unique<xcmd2timinginfo>();
    case cmd2_model::z50182:
      return std::make_unique<xcmd2timinginfo_binned>(k_z50182_rates);
    case cmd2_model::z6111:
      return std::make_unique<xcmd2timinginfo_Z6111_VE73720>();
    case cmd2_model::z50206:
      return std::make_unique<xcmd2timinginfo_Z50206>(length_index);
    case cmd2_model::z50190:
      return std::make_unique<xcmd2timinginfo_Z50190_2510SY04>();
    default:
      return nullptr;
  }
}

}  // namespace zyra
