// The terms that the base timing operations share: the frame and line sequences of the model in
// the camera's present state, their measures, and the command values the formulas read.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "base/step_rounding.h"
#include "vexa/commands/camera_state.h"
#include "vexa/commands/timinginfo.h"
#include "vexa/timing/line_conversion.h"
#include "vexa/timing/step_table.h"
#include "vexa/timing/timing_context.h"

namespace zyra {

// Rounds a time up to whole multiples of a positive quantum; a quantum of 0 leaves it.
inline double round_up_to(double seconds, double quantum) { return round_up_to_grid(seconds, quantum); }

// The effective letter of a command, whatever its support.
inline bool is_letter(const cmd_char& command, char letter) { return command.is_value(letter); }
inline bool is_readable_letter(const cmd_char& command, char letter) {
  return command.is_readable() && command.is_value(letter);
}

// A command's range, or an empty one when the camera gave none.
inline cmd_long::range range_or_empty(const cmd_long& command) {
  return command.get_range().value_or(cmd_long::range{0, 0, 0});
}

// A count within a command's range; a command without a range leaves it.
inline int32_t clamp_to_range(const cmd_long& command, int32_t count) {
  std::optional<cmd_long::range> range = command.get_range();
  if (!range) return count;
  return std::max(range->min, std::min(count, range->max));
}

class base_terms {
 public:
  base_terms(const timinginfo& model, const vexa_camstate& camera)
      : m_model(model), m_camera(camera), m_context(read_timing_context(camera)) {}

  const timing_context& context() const { return m_context; }
  const vexa_camstate& camera() const { return m_camera; }
  double clock() const { return m_context.clock; }
  int32_t height() const { return m_context.height; }
  readoutarea area() const { return m_context.area_or_zero(); }

  timing_table frame() const { return m_model.get_sequence(sequence_kind::frame, m_camera); }
  timing_table line() const { return m_model.get_sequence(sequence_kind::line, m_camera); }
  conversion_inputs conversion() const { return m_context.conversion(area()); }

  // E, M, C of the frame sequence.
  double exposure_part() const { return timingseq_exposurepart_time(clock(), frame(), area()); }
  double min_exposure() const { return timingseq_minexposure_time(clock(), frame(), area(), m_context.shtFromZero); }
  double counted_line() const { return timingseq_mincountedline_time(clock(), frame(), area()); }
  double line_time() const { return m_model.get_linetime(m_camera).value_or(0); }
  double lines(int32_t n) const { return timingseq_lines_to_time(conversion(), frame(), n); }
  double lines_marked(int32_t n) const { return timingseq_lines_to_time_marked(conversion(), frame(), n); }
  std::optional<int32_t> strict_lines(double seconds) const {
    timing_table table = frame();
    if (table.empty()) return std::nullopt;
    return timingseq_time_to_lines_strict(conversion(), table, seconds);
  }
  int32_t sht_limit() const { return m_model.get_shtcountlimit(m_camera); }
  double max_exposure() const { return m_model.get_maxexposure(); }
  rounding_limits rounding() const { return m_model.get_roundinglimits(m_camera); }
  count_limits counts() const {
    count_limits limits{.maxFrames = range_or_empty(m_camera.m_cmdFBL).max,
                        .maxLines = range_or_empty(m_camera.m_cmdSHT).max};
    m_model.get_countlimits(m_camera, limits);
    return limits;
  }

  // The camera on its own timing with "NMD" readable and 'N'.
  bool internal_n() const { return m_context.internalMode && is_readable_letter(m_camera.m_cmdNMD, 'N'); }
  // The start and width of the "USO" and "USW" pulses, in seconds.
  double uso_time() const;
  double usw_time() const;
  // The pulse widths that "USW" offers, the longest limited by the combined "USO" and "USW" limit.
  timing_range usw_range() const;
  // The divisor of the sensor-line kinds: the binning when "SMD" is 'S'.
  int32_t spx_divisor() const;

 private:
  const timinginfo& m_model;
  const vexa_camstate& m_camera;
  timing_context m_context;
};

}  // namespace zyra
