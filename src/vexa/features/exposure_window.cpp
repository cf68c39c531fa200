#include "vexa/features/exposure_window.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "base/whole_number.h"
#include "vexa/commands/letter_tests.h"

namespace zyra {
namespace {

// The camera state's conversion of a time into window units, rounded up and clamped to the range.
using window_count = bool (vexa_camstate::*)(double, int32_t&) const;

result set_window_count(vexa_camstate& camera, cmd_long& cmd, window_count convert, double seconds, int32_t& pending) {
  if (!cmd.is_supported()) return ZYRAERR_NOTSUPPORT;
  int32_t count = 0;
  (camera.*convert)(seconds, count);
  if (cmd.is_writable()) pending = count;
  return ZYRA_OK;
}

int32_t present_count(const cmd_long& cmd) { return cmd.is_readable() ? cmd.get_adjustedvalue() : 0; }

// Below a grid value by less than this, a limit counts as on the grid.
constexpr double k_gridTolerance = 2e-7;
// The line count is rounded up, less a hundredth so that a delay of whole lines stays whole.
constexpr double k_lineCountSlack = 0.01;

// The frame interval of the timing model alone (or the one the grabber or camera fixes), not the
// cycle that the readout adds to it: "OPH" counts the readout and line times itself.
double frame_interval(const vexa_camstate& camera) {
  if (!camera.m_timing) return 0;
  double interval = 0;
  return camera.get_exposuretime(interval) ? interval : 0;
}

double property_value(const group_context& context, size_t index) {
  const zyra_property* property = context.property(index);
  return property == nullptr ? 0 : property->get_value();
}

// The delay in seconds that "OPH" counts in lines; none for a line-sync letter it does not know.
std::optional<double> oph_delay(const group_context& context, const zyra_property* changing, double value,
                                int32_t pre_sync, int32_t minimum_lines, double line_interval) {
  const vexa_camstate& camera = context.camera;
  const cmd_char& lsm = camera.m_cmdLSM;
  if (letter_is_any(lsm, "IS")) {
    const zyra_property* interval = context.property(prop_index::internal_frame_interval);
    const double requested = changing != nullptr && changing == interval
                                 ? value
                                 : property_value(context, prop_index::internal_frame_interval);
    const double frame = frame_interval(camera);
    const double line = camera.cached_line_or(frame);
    const int32_t extra_lines = pre_sync > minimum_lines ? pre_sync - minimum_lines : 0;
    return std::max(0.0, requested - (extra_lines * line_interval + line + frame + line_interval));
  }
  if (letter_is_any(lsm, "EL")) {
    return letter_is(camera.m_cmdESC, 'I') ? 0.0 : property_value(context, prop_index::trigger_delay);
  }
  return std::nullopt;
}

}  // namespace

result set_usw_from_real(vexa_camstate& camera, double seconds) {
  return set_window_count(camera, camera.m_cmdUSW, &vexa_camstate::uswtime_to_count, seconds, camera.m_pendingUsw);
}

result set_uso_from_real(vexa_camstate& camera, double seconds) {
  return set_window_count(camera, camera.m_cmdUSO, &vexa_camstate::usotime_to_count, seconds, camera.m_pendingUso);
}

result apply_uso_usw(const group_context& context, window_changes& changes) {
  vexa_camstate& camera = context.camera;
  changes = {};
  const int32_t offset = camera.m_pendingUso;
  int32_t width = camera.m_pendingUsw;
  const int32_t limit = camera.m_usoUswLimit;
  if (limit > 0 && int64_t{offset} + width > limit) width = limit - offset;
  const bool offset_moves = offset != present_count(camera.m_cmdUSO);
  const bool width_moves = width != present_count(camera.m_cmdUSW);
  const auto send_offset = [&] {
    ZYRA_TRY(context.commands.set_command_value(camera.m_cmdUSO, offset));
    changes.offset = true;
    return result{ZYRA_OK};
  };
  const auto send_width = [&] {
    ZYRA_TRY(context.commands.set_command_value(camera.m_cmdUSW, width));
    changes.width = true;
    return result{ZYRA_OK};
  };
  if (offset_moves && width_moves && offset < present_count(camera.m_cmdUSO)) {
    ZYRA_TRY(send_offset());
    return send_width();
  }
  if (width_moves) ZYRA_TRY(send_width());
  if (offset_moves) return send_offset();
  return ZYRA_OK;
}

result update_oph_command(const group_context& context, const zyra_property* changing, double value) {
  vexa_camstate& camera = context.camera;
  if (!letter_is_any(camera.m_cmdAMD, "LD")) return ZYRA_OK;
  double line_interval = 0;
  // Without a line interval there is nothing to count the delay in.
  if (!camera.get_lineinterval(line_interval) || line_interval <= 0) return ZYRAERR_UNREACH;
  const std::optional<cmd_long::range> first = camera.m_cmdOPH.get_range(0);
  const int32_t minimum_lines = first ? first->min : 0;
  const int32_t pre_sync = truncated_int(property_value(context, prop_index::output_trigger_pre_hsync_count));
  const std::optional<double> delay = oph_delay(context, changing, value, pre_sync, minimum_lines, line_interval);
  if (!delay) return ZYRAERR_UNREACH;
  const int32_t lines = truncated_int(std::ceil(*delay / line_interval - k_lineCountSlack));
  return context.commands.set_command_pair(camera.m_cmdOPH, lines + std::max(pre_sync, minimum_lines), pre_sync);
}

result get_linetime(const vexa_camstate& camera, double& seconds) {
  return camera.get_cached_linetime(seconds) ? result{ZYRA_OK} : result{ZYRAERR_INVALIDSUBARRAY};
}

double fit_time_below_limit(double value, double limit, double margin, double min, double max, double step) {
  const double clamped = std::clamp(value, min, std::max(min, max));
  const double bound = std::max(0.0, limit - margin);
  if (step <= 0) return std::min(clamped, bound);
  if (clamped > bound) {
    const double grid = std::floor(bound / step) * step;
    return bound <= grid + k_gridTolerance ? grid - step : grid;
  }
  return std::floor(clamped / step) * step;
}

}  // namespace zyra
