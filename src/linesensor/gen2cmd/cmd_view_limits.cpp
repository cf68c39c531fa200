// Where a subarray may lie on the command-set line sensor, in sensor pixels: the whole sensor on a
// grid of the largest binning, with the area-mode lines or the grabber's line bundles; and the
// limits of one unit's half of a two-unit sensor.
#include "linesensor/gen2cmd/cmd_view.h"
#include "viewcore/device_values.h"

namespace zyra {

namespace {

// Both vertical triples as single steps up to `lines`.
void single_line_steps(subarraylimits& limits, int32_t lines) {
  limits.v_position = {.min = 0, .max = lines - 1, .step = 1};
  limits.v_size = {.min = 1, .max = lines, .step = 1};
}

int_limits multiplied(const int_limits& limits, int32_t factor) {
  return {.min = limits.min * factor, .max = limits.max * factor, .step = limits.step * factor};
}

}  // namespace

void viewxline2cmd::get_currentbinning(int32_t& horizontal, int32_t& vertical) {
  const line_binning binning = m_commands.get_binning();
  horizontal = binning.horizontal;
  vertical = binning.vertical;
}

bool viewxline2cmd::get_sensor_geometry(line_geometry& geometry) {
  const sensor_geometry sensor = m_commands.get_sensor_geometry();
  geometry = {.x = sensor.x, .y = sensor.y, .width = sensor.width, .height = sensor.height};
  return sensor.fits;
}

void viewxline2cmd::fill_region_limits(subarraylimits& limits, int32_t height) {
  m_commands.fill_region_limits(limits, height);
}

// What both limits start from: the binned limits of the binning asked for (0 and 0: the current
// one; outside area mode the lines are not binned), the largest binning and the area-mode line step.
result viewxline2cmd::subarray_basis(subarraylimits& limits, int32_t& horizontal, int32_t& vertical,
                                     limits_basis& basis) {
  xcmd2set& s = m_commands;
  if (horizontal == 0 && vertical == 0) get_currentbinning(horizontal, vertical);
  basis.area = s.is_area_mode();
  if (!basis.area) vertical = 1;
  if (horizontal < 1 || vertical < 1) horizontal = vertical = 1;
  ZYRA_TRY(get_binned_subarraylimits(limits, horizontal, vertical));
  basis.largest = s.get_max_binning();
  basis.linesStep =
      readable_equals(m_properties, prop_index::sensor_mode, propvalue::sensor_mode::line) ? 1 : basis.largest.vertical;
  return ZYRA_OK;
}

result viewxline2cmd::get_subarray_limits(subarraylimits& limits, int32_t& horizontal, int32_t& vertical) {
  limits_basis basis;
  ZYRA_TRY(subarray_basis(limits, horizontal, vertical, basis));
  const int32_t width = m_commands.m_width;
  const int32_t lines = m_commands.m_areaLines;
  const int32_t across = basis.largest.horizontal;
  limits.h_position = {.min = 0, .max = width - across, .step = across};
  limits.h_size = {.min = across, .max = width, .step = across};
  if (basis.area) {
    limits.v_position = {.min = 0, .max = lines - basis.linesStep, .step = basis.linesStep};
    limits.v_size = {.min = basis.linesStep, .max = lines, .step = basis.linesStep};
  } else {
    limits.v_position = multiplied(limits.v_position, vertical);
    limits.v_size = multiplied(limits.v_size, vertical);
  }
  if (across == 0) {
    limits.h_position = {.min = 0, .max = width - 1, .step = 1};
    limits.h_size.min = limits.h_size.step = 1;
  }
  if (!basis.area || (limits.v_position.step == 0 && limits.v_size.step == 0))
    single_line_steps(limits, limits.v_size.max);
  return ZYRA_OK;
}

result viewxline2cmd::get_halfsubarray_limits(int32_t, subarraylimits& limits, int32_t horizontal, int32_t vertical) {
  xcmd2set& s = m_commands;
  // Only the two-unit sensor, whose halves have commands of their own, has halves.
  if (!s.m_cmdMR2.is_present() && !s.m_cmdGT3.is_present() && !s.m_cmdBS4.is_present()) return ZYRAERR_NOTSUPPORT;
  limits_basis basis;
  ZYRA_TRY(subarray_basis(limits, horizontal, vertical, basis));
  const int32_t half = s.m_width / 2;
  const int32_t across = basis.largest.horizontal;
  limits.h_position = {.min = 0, .max = half - across, .step = across};
  limits.h_size = {.min = across, .max = half, .step = across};
  if (basis.area) {
    limits.v_position = multiplied(limits.v_position, vertical);
    limits.v_size = multiplied(limits.v_size, vertical);
  } else {
    limits.v_position = {.min = 0, .max = s.m_areaLines / 2 - basis.linesStep, .step = basis.linesStep};
    limits.v_size = {.min = basis.linesStep, .max = s.m_areaLines, .step = basis.linesStep};
  }
  return ZYRA_OK;
}

}  // namespace zyra
