// The line-grid timing of the Z50145 and Z50117-22 cameras: every exposure, frame and delay is a
// whole number of line periods of a fixed clock count, and the line, window and per-wave modes
// ('L', 'D', 'W') replace the exposure by their own times. The numbers of a camera family are one
// record; the two families read it in their own ways.
#pragma once

#include <memory>

#include "vexa/commands/integer_command.h"
#include "vexa/commands/timinginfo.h"

namespace zyra {

struct line_grid_params {
  // Timing clocks of one line period, fast and slow scan, normal and external edge or level.
  int32_t lineClocksFast = 0;
  int32_t lineClocksFastExternal = 0;
  int32_t lineClocksSlow = 0;
  int32_t lineClocksSlowExternal = 0;
  int32_t extraLines = 0;  // line periods added to the half height in the line time
  // The short-exposure caps of the exposure floor.
  double capFast = 0;
  double capFastExternal = 0;
  double capSlow = 0;
  double capSlowExternal = 0;
  double extraTimeLimit = 0;  // s; 0 switches the extra frame time off
  // The lower bounds of the exposure floor, normal and external edge or level.
  double floorNormal = 0;
  double floorExternal = 0;
  // The exposure range of the per-wave mode.
  double windowMinFast = 0;
  double windowMaxFast = 0;
  double windowMinSlow = 0;
  double windowMaxSlow = 0;
  timing_table tableFast;
  timing_table tableFastExternal;
  timing_table tableSlow;
  timing_table tableSlowExternal;
  int32_t frameExtraLines = 0;        // extra frame time of a trigger and of the line modes
  int32_t triggerExtraLines = 0;      // extra frame time of the frame start and 'R' paths
  int32_t frameExtraLinesWindow = 0;  // the first, with "SMD" 'W'
  int32_t readoutDelayLines = 0;      // added to the readout delay
  int32_t frameExtraLinesAtg = 0;     // the first, with "ATG" 'O'
  int32_t areaExtraLines = 0;         // added to the height in the line and window modes' limits
};

// What both line-grid families share: the record, the frame's readout lines, the rounding and
// the stepping by whole line periods of the line and window modes.
class line_grid_timing : public timinginfo {
 public:
  explicit line_grid_timing(const line_grid_params& params) : m_params(params) {}

  std::optional<double> get_readouttime(const vexa_camstate& camera) const override;
  std::optional<double> get_linetime(const vexa_camstate& camera) const override;
  std::optional<double> get_minexposure(const vexa_camstate& camera) const override;
  timing_status round_exposure(const vexa_camstate& camera, double time, double& out) const override;
  timing_status step_exposure(const vexa_camstate& camera, double& time, int32_t a) const override;
  rounding_limits get_roundinglimits(const vexa_camstate& camera) const override;

  // Timing clocks of one line period in the present mode.
  virtual int32_t get_lineclocks(const vexa_camstate& camera) const = 0;

  const line_grid_params& params() const { return m_params; }

 protected:
  struct floor_terms {
    double cap;    // the upper bound of the short-exposure floor
    double floor;  // its lower bound
  };
  // The floor of the normal modes; none where the family's "SSW" switches it off.
  std::optional<floor_terms> exposure_floor(const vexa_camstate& camera) const;
  virtual const cmd_hexlong& floor_switch(const vexa_camstate& camera) const = 0;

  line_grid_params m_params;
};

class timinginfo_Z50145 : public line_grid_timing {
 public:
  explicit timinginfo_Z50145(const line_grid_params& params) : line_grid_timing(params) {}

  std::optional<dual_exposure> get_dualexposure(const vexa_camstate& camera) const override;
  std::optional<double> get_exposuretime(const vexa_camstate& camera) const override;
  bool get_exposurerange(const vexa_camstate& camera, timing_range& range) const override;
  std::optional<double> get_lineinterval(const vexa_camstate& camera) const override;
  std::optional<double> get_readoutdelay(const vexa_camstate& camera) const override;
  std::optional<double> get_extraframetime(const vexa_camstate& camera) const override;
  std::optional<timing_range> get_extratimerange(const vexa_camstate& camera) const override;
  timing_table get_sequence(sequence_kind kind, const vexa_camstate& camera) const override;

  int32_t get_lineclocks(const vexa_camstate& camera) const override;
  // Line periods around a triggered frame.
  int32_t get_triggerlines(const vexa_camstate& camera) const;
  // Puts a time onto whole line periods within the mode's limits.
  void fit_to_lines(const vexa_camstate& camera, double& time) const;

 private:
  const cmd_hexlong& floor_switch(const vexa_camstate& camera) const override;
  double extra_lines_time(const vexa_camstate& camera, int32_t lines) const;
};

class timinginfo_Z50117_22 : public line_grid_timing {
 public:
  explicit timinginfo_Z50117_22(const line_grid_params& params) : line_grid_timing(params) {}

  std::optional<dual_exposure> get_dualexposure(const vexa_camstate& camera) const override;
  std::optional<double> get_exposuretime(const vexa_camstate& camera) const override;
  bool get_exposurerange(const vexa_camstate& camera, timing_range& range) const override;
  std::optional<double> get_lineinterval(const vexa_camstate& camera) const override;
  std::optional<double> get_readoutdelay(const vexa_camstate& camera) const override;
  std::optional<double> get_extraframetime(const vexa_camstate& camera) const override;
  std::optional<timing_range> get_extratimerange(const vexa_camstate& camera) const override;
  timing_table get_sequence(sequence_kind kind, const vexa_camstate& camera) const override;

  int32_t get_lineclocks(const vexa_camstate& camera) const override;
  // Rounds a time up to whole line periods, at least one, within the mode's exposure limits.
  void snap_to_lines(const vexa_camstate& camera, double& time) const;
  // Line periods of the frame-start and 'R' paths.
  int32_t get_extralines(const vexa_camstate& camera) const;

 private:
  const cmd_hexlong& floor_switch(const vexa_camstate& camera) const override;
  double lines_time(const vexa_camstate& camera, double lines) const;
  double external_lines_time(const vexa_camstate& camera, bool with_atg) const;
  double after_exposure(const vexa_camstate& camera, double exposure, bool with_start_lines) const;
};

// The floor flag sets the exposure floor of the normal modes.
std::unique_ptr<timinginfo> new_timinginfo_Z50145(int32_t flag);
// Firmware below "0.22": more line periods around a trigger.
std::unique_ptr<timinginfo> new_timinginfo_Z50145early(int32_t flag);

// The Z50117-22 variants by firmware; the flag sets the exposure floor of the normal modes.
std::unique_ptr<timinginfo> new_timinginfo_Z50117_22(int32_t flag);
std::unique_ptr<timinginfo> new_timinginfo_Z50117_22v250(int32_t flag);
std::unique_ptr<timinginfo> new_timinginfo_Z50117_22v295(int32_t flag);
std::unique_ptr<timinginfo> new_timinginfo_Z50117_22v260(int32_t flag);
std::unique_ptr<timinginfo> new_timinginfo_Z50117_22type104(int32_t flag);
std::unique_ptr<timinginfo> new_timinginfo_Z50117_22v012();
std::unique_ptr<timinginfo> new_timinginfo_Z50117_22v100();
std::unique_ptr<timinginfo> new_timinginfo_Z50117_22v103();
// The Z50117-33 and -34 cameras.
std::unique_ptr<timinginfo> new_timinginfo_Z50117_22type106();

}  // namespace zyra
