// Timing models whose exposure lies on a grid of clock counts or of the "AET" step: the Z50107-34
// and the Z50113 prototype, the remaining Z50117 models and the Z50131 family.
#pragma once

#include <cstdint>
#include <memory>

#include "vexa/commands/timinginfo.h"

namespace zyra {

// An exposure counted in units of a fixed number of clocks after a fixed offset.
struct count_params {
  double offsetClocks = 0;
  double unitClocks = 0;
};

// Z50107-34: count units by tap count and scan mode; the readout is a three-step table.
class timinginfo_Z50107_34 : public timinginfo {
 public:
  std::optional<double> get_exposuretime(const vexa_camstate& camera) const override;
  std::optional<double> get_readouttime(const vexa_camstate& camera) const override;
  bool get_exposurerange(const vexa_camstate& camera, timing_range& range) const override;
  std::optional<double> get_linetime(const vexa_camstate& camera) const override;
  std::optional<double> get_minexposure(const vexa_camstate& camera) const override;
  std::optional<double> get_sequence3time(const vexa_camstate& camera) const override;
  std::optional<double> get_extraframetime(const vexa_camstate& camera) const override;
  std::optional<timing_range> get_extratimerange(const vexa_camstate& camera) const override;
  timing_status round_exposure(const vexa_camstate& camera, double time, double& out) const override;
  rounding_limits get_roundinglimits(const vexa_camstate& camera) const override;
  timing_table get_sequence(sequence_kind kind, const vexa_camstate& camera) const override;

  // None for a tap count the camera does not have.
  std::optional<count_params> get_countparams(const vexa_camstate& camera) const;

  timing_table m_tableOneTap;
  timing_table m_tableFourTaps;
  timing_table m_tableExternal;
};

// The Z50113 prototype: "SHT" lines of the shortest "HLN" that include the sensor and 80 lines,
// or, with "AMD" 'T', the sensor's lines at the present "HLN".
class timinginfo_Z50113_PROTO : public timinginfo {
 public:
  std::optional<double> get_exposuretime(const vexa_camstate& camera) const override;
  std::optional<double> get_readouttime(const vexa_camstate& camera) const override;
  bool get_exposurerange(const vexa_camstate& camera, timing_range& range) const override;
  std::optional<double> get_linetime(const vexa_camstate& camera) const override;
  std::optional<double> get_lineinterval(const vexa_camstate& camera) const override;
  std::optional<double> get_minexposure(const vexa_camstate& camera) const override;
  std::optional<double> get_extraframetime(const vexa_camstate& camera) const override;
  std::optional<timing_range> get_extratimerange(const vexa_camstate& camera) const override;
  timing_status time_to_shtcount(const vexa_camstate& camera, double time, int32_t& count) const override;
  timing_status shtcount_to_time(const vexa_camstate& camera, double& time, int32_t count) const override;
  timing_status step_exposure(const vexa_camstate& camera, double& time, int32_t a) const override;
  int32_t get_shtcountlimit(const vexa_camstate& camera) const override;
  int32_t get_minshtcount(const vexa_camstate& camera) const override;
};

// Z50117NZ1: 660-clock lines after a 201-clock start.
class timinginfo_Z50117NZ1 : public timinginfo {
 public:
  std::optional<double> get_exposuretime(const vexa_camstate& camera) const override;
  std::optional<double> get_readouttime(const vexa_camstate& camera) const override;
  bool get_exposurerange(const vexa_camstate& camera, timing_range& range) const override;
  std::optional<double> get_linetime(const vexa_camstate& camera) const override;
  std::optional<double> get_minexposure(const vexa_camstate& camera) const override;
  std::optional<double> get_readoutdelay(const vexa_camstate& camera) const override;
  std::optional<double> get_extraframetime(const vexa_camstate& camera) const override;
  timing_status round_exposure(const vexa_camstate& camera, double time, double& out) const override;
  rounding_limits get_roundinglimits(const vexa_camstate& camera) const override;
  timing_table get_sequence(sequence_kind kind, const vexa_camstate& camera) const override;

  double snap_to_grid(const vexa_camstate& camera, double time) const;
};

// Z50117-10: exposures snapped to the counted lines of its table.
class timinginfo_Z50117_10 : public timinginfo {
 public:
  std::optional<double> get_exposuretime(const vexa_camstate& camera) const override;
  std::optional<double> get_readouttime(const vexa_camstate& camera) const override;
  bool get_exposurerange(const vexa_camstate& camera, timing_range& range) const override;
  std::optional<double> get_linetime(const vexa_camstate& camera) const override;
  std::optional<double> get_minexposure(const vexa_camstate& camera) const override;
  std::optional<double> get_extraframetime(const vexa_camstate& camera) const override;
  timing_status round_exposure(const vexa_camstate& camera, double time, double& out) const override;
  rounding_limits get_roundinglimits(const vexa_camstate& camera) const override;
  timing_table get_sequence(sequence_kind kind, const vexa_camstate& camera) const override;

  // t becomes the whole counted lines that x takes, else t rounded up to the "AET" step.
  timing_status snap_to_sequence(const vexa_camstate& camera, double x, double& t) const;
};

// Z50117-34C-01: 129-clock units after 887.52 clocks of a pixel clock set by the scan speed.
class timinginfo_Z50117_34C_01 : public timinginfo {
 public:
  struct count_limits_by_speed {
    int32_t minFast = 0;  // "SSP" 'H'
    int32_t maxFast = 0;
    int32_t minSlow = 0;  // "SSP" 'S'
    int32_t maxSlow = 0;
  };
  explicit timinginfo_Z50117_34C_01(count_limits_by_speed limits) : m_limits(limits) {}

  std::optional<double> get_exposuretime(const vexa_camstate& camera) const override;
  std::optional<double> get_readouttime(const vexa_camstate& camera) const override;
  bool get_exposurerange(const vexa_camstate& camera, timing_range& range) const override;
  std::optional<double> get_linetime(const vexa_camstate& camera) const override;
  std::optional<double> get_minexposure(const vexa_camstate& camera) const override;
  timing_status round_exposure(const vexa_camstate& camera, double time, double& out) const override;
  timing_status step_exposure(const vexa_camstate& camera, double& time, int32_t a) const override;
  rounding_limits get_roundinglimits(const vexa_camstate& camera) const override;

  double get_pixelclock(const vexa_camstate& camera) const;

 private:
  struct count_pair {
    int32_t min;
    int32_t max;
  };
  std::optional<count_pair> counts(const vexa_camstate& camera) const;
  std::optional<double> counted_time(const vexa_camstate& camera, double time) const;

  count_limits_by_speed m_limits;
};

// Z50131-51: the "AET" time on its step grid, rounded to the command's significant digits.
class timinginfo_Z50131_51 : public timinginfo {
 public:
  std::optional<double> get_exposuretime(const vexa_camstate& camera) const override;
  std::optional<double> get_readouttime(const vexa_camstate& camera) const override;
  bool get_exposurerange(const vexa_camstate& camera, timing_range& range) const override;
  std::optional<double> get_linetime(const vexa_camstate& camera) const override;
  std::optional<double> get_minexposure(const vexa_camstate& camera) const override;
  timing_status round_exposure(const vexa_camstate& camera, double time, double& out) const override;
  rounding_limits get_roundinglimits(const vexa_camstate& camera) const override;
  timing_table get_sequence(sequence_kind kind, const vexa_camstate& camera) const override;
};

// Z50131-11: as the -51, with a line time from the sensor and an extra time by "ASH".
class timinginfo_Z50131_11 : public timinginfo {
 public:
  std::optional<double> get_exposuretime(const vexa_camstate& camera) const override;
  std::optional<double> get_readouttime(const vexa_camstate& camera) const override;
  bool get_exposurerange(const vexa_camstate& camera, timing_range& range) const override;
  std::optional<double> get_linetime(const vexa_camstate& camera) const override;
  std::optional<double> get_minexposure(const vexa_camstate& camera) const override;
  std::optional<double> get_extraframetime(const vexa_camstate& camera) const override;
  std::optional<timing_range> get_extratimerange(const vexa_camstate& camera) const override;
  timing_status round_exposure(const vexa_camstate& camera, double time, double& out) const override;
  timing_table get_sequence(sequence_kind kind, const vexa_camstate& camera) const override;

  // x rounded up to the "AET" significant digits; none without digits or for a time that is not
  // positive and finite.
  static std::optional<double> round_to_digits(const vexa_camstate& camera, double x);
};

// Z50131-11 before firmware 0.21: a fixed line time, the exposure on the "AET" step grid.
class timinginfo_Z50131_11v021 : public timinginfo {
 public:
  std::optional<double> get_exposuretime(const vexa_camstate& camera) const override;
  std::optional<double> get_readouttime(const vexa_camstate& camera) const override;
  bool get_exposurerange(const vexa_camstate& camera, timing_range& range) const override;
  std::optional<double> get_linetime(const vexa_camstate& camera) const override;
  std::optional<double> get_minexposure(const vexa_camstate& camera) const override;
  timing_status round_exposure(const vexa_camstate& camera, double time, double& out) const override;
};

std::unique_ptr<timinginfo> new_timinginfo_Z50107_34();
std::unique_ptr<timinginfo> new_timinginfo_Z50113_PROTO();
std::unique_ptr<timinginfo> new_timinginfo_Z50117NZ1();
std::unique_ptr<timinginfo> new_timinginfo_Z50117_10();
// From firmware "1.11"; the early form for the versions below.
std::unique_ptr<timinginfo> new_timinginfo_Z50117_34C_01();
std::unique_ptr<timinginfo> new_timinginfo_Z50117_34C_01early();
std::unique_ptr<timinginfo> new_timinginfo_Z50131_51();
std::unique_ptr<timinginfo> new_timinginfo_Z50131_11();
std::unique_ptr<timinginfo> new_timinginfo_Z50131_11v021();

}  // namespace zyra
