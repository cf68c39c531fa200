// The stepping and line-delay accessors of the command set, and its forwarders to the timing model.
#include <cmath>

#include "base/whole_number.h"
#include "linesensor/gen2cmd/commands/command_set.h"

namespace zyra {

namespace {

constexpr int32_t k_trigger_internal = 0;
constexpr int32_t k_trigger_sync_readout = 1;
constexpr int32_t k_trigger_edge = 2;
// With this mode the current stage delays are taken off the edge-trigger period before the largest
// delay is worked out.
constexpr int32_t k_delay_by_stage = 1;  // `DF`
constexpr int k_stages = 1;              // the field of `TI` that counts the stages

bool within(double value, double min, double max) { return value >= min && value <= max; }

// Grid point k moved n points down (a positive n lowers it); none when it leaves the range.
std::optional<double> moved_point(double k, int32_t n, double step, double min, double max) {
  // Snapping clamps into the range, while a real move outside it is refused, so a caller can tell
  // that the end was reached. With step 0.5, k = 10 and n = 3 the result is 3.5.
  if (n == 0) return clamp_into(k * step, min, max);
  const double value = (k - n) * step;
  if (!within(value, min, max)) return std::nullopt;
  return value;
}

// The lines of an area frame per binned line, as the exposure stepping counts them.
int32_t stepping_line_factor(const xcmd2set& set) {
  if (!set.counts_area_lines()) return 1;
  // Integer division drops a partial binned line: 83 lines at binning 2 count as 41.
  return set.m_areaLines / set.timing_vertical_binning();
}

// The stages of the multi-line readout: the most in the whole-lines mode, else those in use.
int32_t stage_count(const xcmd2set& set) {
  return set.whole_lines() ? set.m_cmdTI.value(k_stages).max : set.m_cmdTI.current(k_stages);
}

}  // namespace

// Works on the grid of whatever the camera is set by, then lets the timing model turn the result
// back into an exposure. In area mode that is the `AE` rate if the command is present, else the
// `FB` count; in the line modes it is the line rate. Rates fall as n rises, but counts grow with
// it, so n has opposite signs in the two calculations.
std::optional<double> xcmd2set::step_exposure(double exposure, int32_t n) const {
  if (!m_timing) return std::nullopt;
  if (is_area_mode() && m_cmdAE.is_present()) {
    const time_descriptor& rate = m_cmdAE.time();
    // An exposure of zero or less has no usable reciprocal and stands for the fastest rate. For
    // 0.03 s and step 0.5, 33.33 becomes grid point 66, a rate of 33.0; n = 1 gives 32.5.
    const double wanted = exposure > 0 ? 1 / exposure : rate.max;
    const std::optional<double> stepped = moved_point(std::floor(wanted / rate.step), n, rate.step, rate.min, rate.max);
    if (!stepped) return std::nullopt;
    return m_timing->arearate_to_exposure(*this, *stepped);
  }
  if (is_area_mode()) {
    const std::optional<int32_t> count = m_timing->exposure_to_count(*this, exposure);
    if (!count) return std::nullopt;
    const int_descriptor& limits = m_cmdFB.value();
    // The sum is formed in 64 bits so that a large n cannot overflow before the range check; after
    // the check the narrowing cast below loses nothing.
    const int64_t moved = n == 0 ? clamp_into(*count, limits.min, limits.max) : int64_t{*count} + n;
    if (moved < limits.min || moved > limits.max) return std::nullopt;
    return m_timing->count_to_exposure(*this, static_cast<int32_t>(moved));
  }
  const std::optional<line_range> rates = m_timing->get_linerate_limits(*this);
  if (!rates) return std::nullopt;
  // The wanted rate is clamped before it is put on the grid, so a step from an exposure beyond the
  // limits starts at the nearest end of the range.
  const double wanted =
      exposure > 0 ? clamp_into(stepping_line_factor(*this) / exposure, rates->min, rates->max) : rates->max;
  const std::optional<double> stepped =
      moved_point(std::floor(wanted / rates->step), n, rates->step, rates->min, rates->max);
  if (!stepped) return std::nullopt;
  return m_timing->linerate_to_exposure(*this, *stepped);
}

// Rounds down to the grid before moving: with step 0.5, a rate of 100.3 is point 200, so n = 0
// gives 100.0 and n = 2 gives 99.0, if the range allows them.
std::optional<double> xcmd2set::step_linerate(double rate, int32_t n) const {
  if (!m_timing) return std::nullopt;
  const std::optional<line_range> rates = m_timing->get_linerate_limits(*this);
  if (!rates) return std::nullopt;
  return moved_point(std::floor(rate / rates->step), n, rates->step, rates->min, rates->max);
}

std::optional<double> xcmd2set::step_linespeed(double speed, int32_t n) const {
  if (!m_timing) return std::nullopt;
  const std::optional<line_range> rates = m_timing->get_linerate_limits(*this);
  if (!rates) return std::nullopt;
  // Distance covered per binned line, which converts between speed and line rate. At binning 2 and
  // a pitch of 5 µm it is 10 µm, so 0.001003 m/s is 100.3 lines per second; with step 0.5 that
  // snaps to 100 and returns 0.001 m/s.
  const double pitch = timing_vertical_binning() * m_vPitch;
  const std::optional<double> rate =
      moved_point(std::floor(speed / pitch / rates->step), n, rates->step, rates->min, rates->max);
  if (!rate) return std::nullopt;
  return *rate * pitch;
}

// Gives the delay range in counts, derived from the trigger mode, the stages and the line period.
// The result is none when `LD` is absent, or when the delay could vary but the trigger mode is
// neither internal nor edge.
std::optional<delay_limits> xcmd2set::get_linedelay_limits() const {
  if (!m_cmdLD.is_present()) return std::nullopt;
  const int_descriptor& delay = m_cmdLD.value();
  delay_limits limits{.min = delay.min, .max = delay.min, .step = delay.step, .value = delay.min};
  const int32_t trigger = m_cmdTR.current();
  const int32_t stages = stage_count(*this);
  // Here the delay is fixed at the minimum, which the initial limits already hold. This exit must
  // stay ahead of the formulas below, since they divide by stages - 1.
  if (is_area_mode() || trigger == k_trigger_sync_readout || stages == 1) {
    limits.step = 0;
    return limits;
  }
  if (!m_cmdTR.is_present() || (trigger != k_trigger_internal && trigger != k_trigger_edge)) return std::nullopt;
  const double count_time = m_cmdLD.m_countTime;
  const int32_t binning = timing_vertical_binning();
  if (trigger == k_trigger_internal) {
    // The stage delays together may take half of the binned line period. With rate 100, binning 1,
    // four stages and a count time of 10 µs, 1 / (100 * 3 * 0.00001 * 2) is 166.67, so the maximum
    // is 166.
    const double rate = m_cmdSSTime.get_value();
    limits.max = truncated_int(std::floor(1 / (rate * binning * (stages - 1) * count_time * 2)));
  } else {
    // Here the whole period is available, less the delays already in force when `DF` is 1. With
    // rate 100, binning 1, four stages, 10 µs counts and a current delay of 100, 0.010 - 0.003
    // leaves 0.007 s, or 233 counts, before the command's own maximum applies.
    double period = 1 / m_cmdTE.get_value() / binning;
    if (m_cmdDF.is_present() && m_cmdDF.current() == k_delay_by_stage)
      period -= delay.current * count_time * (stages - 1);
    limits.max = std::min(delay.max, truncated_int(std::floor(period / ((stages - 1) * count_time))));
  }
  // The reported value is the pending delay, not the camera's current one, pulled into the range
  // just computed.
  limits.value = clamp_into(delay.pending, limits.min, limits.max);
  return limits;
}

std::optional<delay_times> xcmd2set::get_linedelay_times() const {
  const std::optional<delay_limits> counts = get_linedelay_limits();
  if (!counts) return std::nullopt;
  const double count_time = m_cmdLD.m_countTime;
  // Scales the counts by the time of one count; a fixed delay keeps its step of 0.
  return delay_times{.min = counts->min * count_time,
                     .max = counts->max * count_time,
                     .step = counts->step * count_time,
                     .value = counts->value * count_time};
}

// Forwarders.

std::optional<line_range> xcmd2set::get_exposure_range() const {
  // m_timing stays null until configure creates it, so each forwarder tests it first. The set
  // passes itself along, and the timing model works from the commands' values at the time of the
  // call.
  return m_timing ? m_timing->get_exposure_range(*this) : std::nullopt;
}
std::optional<line_range> xcmd2set::get_linespeed_range() const {
  return m_timing ? m_timing->get_linespeed_range(*this) : std::nullopt;
}
std::optional<line_range> xcmd2set::get_linerate_range() const {
  return m_timing ? m_timing->get_linerate_range(*this) : std::nullopt;
}
std::optional<double> xcmd2set::get_exposure() const { return m_timing ? m_timing->get_exposure(*this) : std::nullopt; }
std::optional<double> xcmd2set::get_linerate() const { return m_timing ? m_timing->get_linerate(*this) : std::nullopt; }
std::optional<double> xcmd2set::get_linespeed() const {
  return m_timing ? m_timing->get_linespeed(*this) : std::nullopt;
}
std::optional<int32_t> xcmd2set::exposure_to_count(double exposure) const {
  return m_timing ? m_timing->exposure_to_count(*this, exposure) : std::nullopt;
}
std::optional<double> xcmd2set::exposure_to_arearate(double exposure) const {
  return m_timing ? m_timing->exposure_to_arearate(*this, exposure) : std::nullopt;
}
std::optional<double> xcmd2set::exposure_to_linerate(double exposure) const {
  return m_timing ? m_timing->exposure_to_linerate(*this, exposure) : std::nullopt;
}
std::optional<double> xcmd2set::exposure_to_edgerate(double exposure) const {
  return m_timing ? m_timing->exposure_to_edgerate(*this, exposure) : std::nullopt;
}
std::optional<double> xcmd2set::linespeed_to_linerate(double speed) const {
  return m_timing ? m_timing->linespeed_to_linerate(*this, speed) : std::nullopt;
}

}  // namespace zyra
