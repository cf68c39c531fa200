// The output-trigger delays that run from the line sync must end before the next line: a
// programmable pulse that HSYNC starts is delayed by less than the line interval minus the shortest
// pulse. The output trigger group, the sensor-mode switch and the line-interval setters all move
// that limit, and each sends the delay of a connector again through here.
#pragma once

#include <cstdint>
#include <optional>

#include "base/result.h"
#include "vexa/driver/group_context.h"

namespace zyra {

class cmd_real;

// The line sync's limit for a delay: it ends `margin` seconds before the next line, `line` seconds
// after the last.
struct line_sync_limit {
  double line = 0;
  double margin = 0;
};

// The delay that "OTD" takes: below the limit on its step grid when there is one, else only
// lowered onto the grid.
double fit_output_trigger_delay(const cmd_real& otd, double delay, const std::optional<line_sync_limit>& limit);

// Sends `delay` (seconds), fitted, to connector `connector` (from 1) of the per-connector "OTD";
// the channel is selected when the camera has it. Answers the send.
result refit_output_trigger_delay(const group_context& context, int32_t connector, double delay,
                                  const std::optional<line_sync_limit>& limit);

}  // namespace zyra
