/*
 * Turns a view's timing properties into the figures of a frame's longest duration, then those into
 * seconds. With bundles on, the caller sets frameInterval between the two calls, or the period
 * comes out as 0.
 */
#include "iidc2/common/frame_period.h"

#include <cmath>

#include "viewcore/property.h"
#include "viewcore/property_ids.h"

namespace zyra {

frame_period_figures frame_period_figures_of(viewbase& view, int32_t marginMs, int32_t bundleFrames) {
  const auto at = [&view](uint32_t index) -> const zyra_property& { return *view.m_properties.device(index); };
  const bool sequential = view.is_triggermode_sequential();
  const zyra_property& exposure = at(prop_index::exposure_time);
  return {.exposure = sequential ? exposure.get_max() : exposure.get_value(),
          .invalid = at(prop_index::timing_invalid_exposure_period).get_value(),
          .readout = at(prop_index::timing_readout_time).get_value(),
          .delay = sequential ? at(prop_index::trigger_delay).get_max() : 0,
          .marginMs = marginMs,
          .bundled = view.is_framebundle_on(),
          .bundleFrames = bundleFrames};
}

double lost_frame_period(const frame_period_figures& f) {
  // Rounding up comes before the margin: 0.0301 s becomes 31 ms, and a margin of 100 gives 0.131
  // s.
  const double ms = std::ceil((f.exposure + f.invalid + 2 * f.readout + f.delay) * 1000);
  const double period = (ms + f.marginMs) * 0.001;
  if (!f.bundled) return period;
  if (!f.frameInterval.has_value()) return 0;
  return period + (f.bundleFrames - 1) * *f.frameInterval;
}

}  // namespace zyra
