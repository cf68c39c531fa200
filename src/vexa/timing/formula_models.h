// Timing models of the current area and line cameras that compute their times from command values
// rather than from readout tables: the fake camera, the standard line sensors, and the Z50172,
// Z50155, Z50178, Z50177 and Z50204 models.
#pragma once

#include <memory>

#include "vexa/commands/timinginfo.h"

namespace zyra {

// Fixed times: the camera that is not there.
class timinginfo_fake : public timinginfo {
 public:
  timinginfo_fake(double min, double max, double step) : m_min(min), m_max(max), m_step(step) {}
  std::optional<double> get_readouttime(const vexa_camstate& camera) const override;
  bool get_exposurerange(const vexa_camstate& camera, timing_range& range) const override;
  std::optional<double> get_linetime(const vexa_camstate& camera) const override;
  std::optional<double> get_minexposure(const vexa_camstate& camera) const override;

 private:
  double m_min, m_max, m_step;  // s
};

// A line sensor whose line takes "HLN" clocks plus a few of its own.
class timinginfo_standardline : public timinginfo {
 public:
  explicit timinginfo_standardline(int32_t extra_clocks) : m_extraClocks(extra_clocks) {}
  std::optional<double> get_readouttime(const vexa_camstate& camera) const override;
  bool get_exposurerange(const vexa_camstate& camera, timing_range& range) const override;
  std::optional<double> get_linetime(const vexa_camstate& camera) const override;
  std::optional<double> get_lineinterval(const vexa_camstate& camera) const override;
  std::optional<double> get_minexposure(const vexa_camstate& camera) const override;

 private:
  int32_t m_extraClocks;
};

class timinginfo_Y50211demo : public timinginfo_standardline {
 public:
  static constexpr int32_t k_extra_clocks = 60;
  timinginfo_Y50211demo() : timinginfo_standardline(k_extra_clocks) {}
};

// Exposure in "FBL" units above a fixed offset.
class timinginfo_Z50172_01 : public timinginfo {
 public:
  std::optional<double> get_exposuretime(const vexa_camstate& camera) const override;
  std::optional<double> get_readouttime(const vexa_camstate& camera) const override;
  bool get_exposurerange(const vexa_camstate& camera, timing_range& range) const override;
  std::optional<double> get_linetime(const vexa_camstate& camera) const override;
  std::optional<double> get_minexposure(const vexa_camstate& camera) const override;
  timing_status time_to_fblcount(const vexa_camstate& camera, double time, int32_t& count) const override;
  timing_status step_fblcount(const vexa_camstate& camera, double& time, int32_t a) const override;

 private:
  double m_offset = 0.00013;  // s
  double m_fblUnit = 1e-5;    // s per "FBL" count
};

// Line-rate timing by "HLN" under "AMD" 'T', shutter timing by "SHT" otherwise.
class timinginfo_Z50155_01 : public timinginfo {
 public:
  explicit timinginfo_Z50155_01(bool extra_line) : m_extraLine(extra_line ? 1 : 0) {}
  std::optional<double> get_exposuretime(const vexa_camstate& camera) const override;
  std::optional<double> get_readouttime(const vexa_camstate& camera) const override;
  bool get_exposurerange(const vexa_camstate& camera, timing_range& range) const override;
  std::optional<double> get_linetime(const vexa_camstate& camera) const override;
  std::optional<double> get_lineinterval(const vexa_camstate& camera) const override;
  std::optional<double> get_minexposure(const vexa_camstate& camera) const override;
  timing_status time_to_shtcount(const vexa_camstate& camera, double time, int32_t& count) const override;
  timing_status step_exposure(const vexa_camstate& camera, double& time, int32_t a) const override;
  timing_status step_linerate(const vexa_camstate& camera, double& rate, int32_t a) const override;

 private:
  int32_t m_clocksPerLine = 150;
  double m_shtUnit = 1e-4;  // s per "SHT" count
  int32_t m_extraLine;      // the sensor reads one line more
};

// A line camera whose exposure is its "HLN" line.
class timinginfo_Z50178_10 : public timinginfo {
 public:
  std::optional<double> get_exposuretime(const vexa_camstate& camera) const override;
  std::optional<double> get_readouttime(const vexa_camstate& camera) const override;
  bool get_exposurerange(const vexa_camstate& camera, timing_range& range) const override;
  std::optional<double> get_linetime(const vexa_camstate& camera) const override;
  std::optional<double> get_lineinterval(const vexa_camstate& camera) const override;
  std::optional<double> get_minexposure(const vexa_camstate& camera) const override;
  std::optional<double> get_readoutdelay(const vexa_camstate& camera) const override;
  timing_status step_linerate(const vexa_camstate& camera, double& rate, int32_t a) const override;

 private:
  int32_t m_extraClocks = 4;
  double m_intervalA = 20.4667;  // µs of the externally triggered line
  double m_intervalB = 0.5333;   // µs
};

// The "AET" models of the Z50177 cameras; the frame rate is limited.
class timinginfo_Z50177_aet : public timinginfo {
 public:
  std::optional<double> get_exposuretime(const vexa_camstate& camera) const override;
  std::optional<double> get_readouttime(const vexa_camstate& camera) const override;
  bool get_exposurerange(const vexa_camstate& camera, timing_range& range) const override;
  std::optional<double> get_minexposure(const vexa_camstate& camera) const override;
  timing_status round_exposure(const vexa_camstate& camera, double time, double& out) const override;

 protected:
  double m_frameRateLimit = 35.0;  // Hz
};

class timinginfo_Z50177_51E_51 : public timinginfo_Z50177_aet {
 public:
  std::optional<double> get_linetime(const vexa_camstate& camera) const override;

 private:
  double m_exposureAddend = 1e-6;  // s
  double m_lineTimeA = 5e-7;       // s
  double m_lineTimeB = 2e-6;       // s
  int32_t m_clocksPerLine = 530;
  int32_t m_lines = 500;
  int32_t m_extraLines = 9;
};

class timinginfo_Z50177_50E_50 : public timinginfo_Z50177_aet {
 public:
  std::optional<double> get_linetime(const vexa_camstate& camera) const override;
  timing_table get_sequence(sequence_kind kind, const vexa_camstate& camera) const override;
};

// Two exposure channels of "AET" on a grid of 338-clock lines.
class timinginfo_Z50204_01 : public timinginfo {
 public:
  static constexpr int32_t k_grid_clocks = 338;

  std::optional<dual_exposure> get_dualexposure(const vexa_camstate& camera) const override;
  std::optional<double> get_exposuretime(const vexa_camstate& camera) const override;
  std::optional<double> get_readouttime(const vexa_camstate& camera) const override;
  bool get_exposurerange(const vexa_camstate& camera, timing_range& range) const override;
  std::optional<double> get_linetime(const vexa_camstate& camera) const override;
  std::optional<double> get_minexposure(const vexa_camstate& camera) const override;
  timing_status round_channelexposure(const vexa_camstate& camera, double time, int32_t channel,
                                      double& out) const override;
  timing_status step_exposure(const vexa_camstate& camera, double& time, int32_t a) const override;

  // The time put onto the grid above the exposure offset, within the "AET" range.
  double round_to_grid(const vexa_camstate& camera, double time) const;

 private:
  double m_exposureOffset = 4.997e-6;  // s
};

std::unique_ptr<timinginfo> new_timinginfo_fake();
std::unique_ptr<timinginfo> new_timinginfo_Y50211demo();
std::unique_ptr<timinginfo> new_timinginfo_Z50172_01();
std::unique_ptr<timinginfo> new_timinginfo_Z50155_01(bool extra_line);
std::unique_ptr<timinginfo> new_timinginfo_Z50178_10();
std::unique_ptr<timinginfo> new_timinginfo_Z50177_51E_51();
std::unique_ptr<timinginfo> new_timinginfo_Z50177_50E_50();
std::unique_ptr<timinginfo> new_timinginfo_Z50204_01();

}  // namespace zyra
