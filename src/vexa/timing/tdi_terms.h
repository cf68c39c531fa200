// What the TDI models share: the letter of the TDI mode, and the line and line interval of a TDI
// frame, which every model of the family reads from "HLN" alike.
#pragma once

#include "vexa/commands/camera_state.h"
#include "vexa/timing/base_terms.h"
#include "vexa/timing/model_terms.h"

namespace zyra::tdi {

inline bool is_tdi(const vexa_camstate& camera) { return camera.m_cmdAMD.is_value('T'); }

// The TDI line of the captured frame: "HLN" clocks for each of the view's lines.
inline double frame_line(const vexa_camstate& camera) {
  return clock_seconds(double(camera.m_cmdHLN.get_adjustedvalue()) * camera.m_lineBundleHeight, camera);
}

// The line interval of the cameras that trigger each line: the shortest line when the external
// trigger paces them.
inline double line_interval(const vexa_camstate& camera) {
  int32_t clocks = camera.m_cmdHLN.get_adjustedvalue();
  if (is_tdi(camera) && camera.m_cmdTMD.is_value('E')) clocks = range_or_empty(camera.m_cmdHLN).min;
  return clock_seconds(clocks, camera);
}

}  // namespace zyra::tdi
