/*
 * Fits an output delay to the step grid, and below the line sync's limit when one is given, then
 * sends it to the chosen connector.
 */
#include "vexa/features/output_trigger_refit.h"

#include <cmath>

#include "vexa/features/exposure_window.h"

namespace zyra {

double fit_output_trigger_delay(const cmd_real& otd, double delay, const std::optional<line_sync_limit>& limit) {
  const cmd_real::range range = otd.get_range();
  if (limit) return fit_time_below_limit(delay, limit->line, limit->margin, range.min, range.max, range.step);
  // Without a positive step there is no grid and the delay passes unchanged; otherwise a step of
  // 0.5 lowers 1.3 to 1.0.
  if (range.step <= 0) return delay;
  return std::floor(delay / range.step) * range.step;
}

result refit_output_trigger_delay(const group_context& context, int32_t connector, double delay,
                                  const std::optional<line_sync_limit>& limit) {
  cmd_time_ch& otd = context.camera.m_cmdOTDCh;
  if (connector <= otd.get_channelcount()) otd.select_channel(connector);
  return context.commands.set_command_real(otd, fit_output_trigger_delay(otd, delay, limit));
}

}  // namespace zyra
