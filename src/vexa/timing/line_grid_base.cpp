// The part of the line grid that the Z50145 and Z50117-22 families read alike.
#include <algorithm>

#include "vexa/timing/base_terms.h"
#include "vexa/timing/line_grid_model.h"
#include "vexa/timing/line_grid_terms.h"

namespace zyra {

namespace {

using namespace line_grid;

constexpr uint32_t k_ssw_no_floor = 0x400;  // "SSW" bit: no short-exposure floor

// The line and window modes count their exposure in "HLN" periods.
bool counts_hln_periods(const vexa_camstate& camera) {
  const cmd_char& amd = camera.m_cmdAMD;
  // An unsupported "AMD" counts as neither mode, whatever letter it holds.
  return amd.is_supported() && (amd.is_value('L') || amd.is_value('D'));
}

}  // namespace

std::optional<line_grid_timing::floor_terms> line_grid_timing::exposure_floor(const vexa_camstate& camera) const {
  const cmd_hexlong& ssw = floor_switch(camera);
  // An unreadable switch reads as no bits set, so the floor stays in force.
  uint32_t bits = ssw.is_readable() ? static_cast<uint32_t>(ssw.get_adjustedvalue()) : 0;
  // Either fast cap at zero or below turns the floor off for every mode, also when a slow cap
  // would have been chosen.
  if ((bits & k_ssw_no_floor) != 0 || m_params.capFast <= 0 || m_params.capFastExternal <= 0) return std::nullopt;
  bool slow = is_readable_letter(camera.m_cmdSSP, 'S');
  // Both settings must agree: "AMD" 'E' with another "EMD" letter still uses the normal terms.
  bool external = camera.m_cmdAMD.is_value('E') && (is_letter(camera.m_cmdEMD, 'E') || is_letter(camera.m_cmdEMD, 'L'));
  double cap = external ? (slow ? m_params.capSlowExternal : m_params.capFastExternal)
                        : (slow ? m_params.capSlow : m_params.capFast);
  return floor_terms{cap, external ? m_params.floorExternal : m_params.floorNormal};
}

// Zero is an answer here, not a missing value as std::nullopt would be.
std::optional<double> line_grid_timing::get_readouttime(const vexa_camstate&) const { return 0.0; }

std::optional<double> line_grid_timing::get_linetime(const vexa_camstate& camera) const {
  return frame_line_time(camera, m_params.extraLines, get_lineclocks(camera));
}

std::optional<double> line_grid_timing::get_minexposure(const vexa_camstate& camera) const {
  return camera.m_cmdAETTime.get_default();
}

rounding_limits line_grid_timing::get_roundinglimits(const vexa_camstate& camera) const {
  return aet_rounding_limits(camera);
}

// Settles the bounds first, then leaves the rounding to whole periods to round_to_periods. The
// bounds start as the "AET" range, and only one of the two branches may narrow them.
timing_status line_grid_timing::round_exposure(const vexa_camstate& camera, double time, double& out) const {
  double line = get_linetime(camera).value_or(0);
  cmd_real::range aet = camera.m_cmdAETTime.get_range();
  int32_t c = get_lineclocks(camera);
  double lower = aet.min;
  double upper = aet.max;
  if (counts_hln_periods(camera)) {
    // The bounds become one period and one line, each floored to a multiple of the "AET" step so
    // that they stay values the command can take.
    lower = floor_to(clock_seconds(c, camera), aet.step);
    upper = std::min(upper, floor_to(line, aet.step));
  } else if (std::optional<floor_terms> floor = exposure_floor(camera)) {
    lower = floor->cap;
    // A cap longer than the line gives way to the line: with a cap of 20 µs, a line of 15.004 µs
    // and a step of 0.01 µs, the lower bound is 15 µs.
    if (lower > line) lower = floor_to(line, aet.step);
  }
  out = round_to_periods(camera, time, c, aet.step, lower, upper);
  return timing_status::done;
}

timing_status line_grid_timing::step_exposure(const vexa_camstate& camera, double& time, int32_t a) const {
  // Only the period-counting modes step by line clocks; the others keep the base class's stepping.
  if (!counts_hln_periods(camera)) return timinginfo::step_exposure(camera, time, a);
  timing_range range;
  get_exposurerange(camera, range);
  return step_periods(camera, time, a, range, get_lineclocks(camera));
}

// The two families differ only in which command holds the floor bits. The reference points into
// the camera state and must not outlive it.
const cmd_hexlong& timinginfo_Z50145::floor_switch(const vexa_camstate& camera) const { return camera.m_cmdSSW1; }
const cmd_hexlong& timinginfo_Z50117_22::floor_switch(const vexa_camstate& camera) const { return camera.m_cmdSSW; }

}  // namespace zyra
