// Timing models of the Z50101 TDI line cameras. In the TDI mode ("AMD" 'T') a line takes the "HLN"
// clocks and a frame the lines the view captures; in the normal mode a frame is a number of line
// times counted by "FBL" or "SHT". The Z50101-504 group also reads an area, and some of its
// cameras take their exposure in scaled units.
#pragma once

#include <cstdint>
#include <memory>

#include "vexa/commands/timinginfo.h"

namespace zyra {

// The TDI model of the plain types: a line of "HLN" clocks, a frame of the sensor's lines.
class timinginfo_standardtdi : public timinginfo {
 public:
  static std::unique_ptr<timinginfo> create();

  std::optional<double> get_exposuretime(const vexa_camstate& camera) const override;
  std::optional<double> get_readouttime(const vexa_camstate& camera) const override;
  bool get_exposurerange(const vexa_camstate& camera, timing_range& range) const override;
  std::optional<double> get_linetime(const vexa_camstate& camera) const override;
  std::optional<double> get_lineinterval(const vexa_camstate& camera) const override;
  std::optional<double> get_minexposure(const vexa_camstate& camera) const override;
  std::optional<double> get_sequence3time(const vexa_camstate& camera) const override;

  int32_t m_readoutLines = 0;
};

// A normal-mode line of 592 clocks and a frame of 128 lines.
class timinginfo_Z50101_201 : public timinginfo {
 public:
  static constexpr double k_max_exposure = 10.0;  // s
  static std::unique_ptr<timinginfo> create();

  std::optional<double> get_exposuretime(const vexa_camstate& camera) const override;
  std::optional<double> get_readouttime(const vexa_camstate& camera) const override;
  bool get_exposurerange(const vexa_camstate& camera, timing_range& range) const override;
  std::optional<double> get_linetime(const vexa_camstate& camera) const override;
  std::optional<double> get_lineinterval(const vexa_camstate& camera) const override;
  std::optional<double> get_minexposure(const vexa_camstate& camera) const override;
  std::optional<double> get_sequence3time(const vexa_camstate& camera) const override;
  int32_t get_shtcountlimit(const vexa_camstate& camera) const override;
  rounding_limits get_roundinglimits(const vexa_camstate& camera) const override;

  timing_table m_sequence;    // kept for the shutter limit only
  double m_exposureStep = 0;  // s
};

// The normal mode counts its exposure with "SHT" in lines that include the sensor's lines.
class timinginfo_Z50101_401 : public timinginfo {
 public:
  static std::unique_ptr<timinginfo> create();

  std::optional<double> get_exposuretime(const vexa_camstate& camera) const override;
  bool get_exposurerange(const vexa_camstate& camera, timing_range& range) const override;
  std::optional<double> get_linetime(const vexa_camstate& camera) const override;
  std::optional<double> get_lineinterval(const vexa_camstate& camera) const override;
  std::optional<double> get_minexposure(const vexa_camstate& camera) const override;
  timing_status time_to_shtcount(const vexa_camstate& camera, double time, int32_t& count) const override;
  timing_status shtcount_to_time(const vexa_camstate& camera, double& time, int32_t count) const override;
  timing_status step_exposure(const vexa_camstate& camera, double& time, int32_t a) const override;
  int32_t get_shtcountlimit(const vexa_camstate& camera) const override;
  int32_t get_minshtcount(const vexa_camstate& camera) const override;
  timing_table get_sequence(sequence_kind kind, const vexa_camstate& camera) const override;
};

// Line times from "SVB" and the line-interval constants; tables by "SMD".
class timinginfo_Z50101_401v090 : public timinginfo {
 public:
  static std::unique_ptr<timinginfo> create();

  std::optional<double> get_linetime(const vexa_camstate& camera) const override;
  int32_t get_shtcountlimit(const vexa_camstate& camera) const override;
  timing_table get_sequence(sequence_kind kind, const vexa_camstate& camera) const override;
};

class timinginfo_Z50101_506 : public timinginfo {
 public:
  static std::unique_ptr<timinginfo> create();

  std::optional<double> get_linetime(const vexa_camstate& camera) const override;
  std::optional<double> get_lineinterval(const vexa_camstate& camera) const override;
  int32_t get_shtcountlimit(const vexa_camstate& camera) const override;
  timing_table get_sequence(sequence_kind kind, const vexa_camstate& camera) const override;
};

// The test jig: an area exposure on a grid of 6.2528 µs, TDI stages by "TSG".
class timinginfo_Z50101JIG : public timinginfo {
 public:
  static std::unique_ptr<timinginfo> create();

  std::optional<double> get_exposuretime(const vexa_camstate& camera) const override;
  bool get_exposurerange(const vexa_camstate& camera, timing_range& range) const override;
  std::optional<double> get_linetime(const vexa_camstate& camera) const override;
  std::optional<double> get_lineinterval(const vexa_camstate& camera) const override;
  std::optional<double> get_minexposure(const vexa_camstate& camera) const override;
  timing_status round_exposure(const vexa_camstate& camera, double time, double& out) const override;
  timing_table get_sequence(sequence_kind kind, const vexa_camstate& camera) const override;
};

// A normal-mode line of `m_areaLineTime` and a frame of "LVW" lines; the longest "FBL" follows "LVW".
class timinginfo_Z50101_C01 : public timinginfo {
 public:
  static std::unique_ptr<timinginfo> create();

  std::optional<double> get_exposuretime(const vexa_camstate& camera) const override;
  std::optional<double> get_readouttime(const vexa_camstate& camera) const override;
  bool get_exposurerange(const vexa_camstate& camera, timing_range& range) const override;
  std::optional<double> get_linetime(const vexa_camstate& camera) const override;
  std::optional<double> get_lineinterval(const vexa_camstate& camera) const override;
  std::optional<double> get_minexposure(const vexa_camstate& camera) const override;
  std::optional<double> get_sequence3time(const vexa_camstate& camera) const override;
  // A positive step lengthens the line, so lowers the rate.
  timing_status step_linerate(const vexa_camstate& camera, double& rate, int32_t a) const override;

  int32_t m_fblMaxLvw256 = 0;
  int32_t m_fblMaxLvw192 = 0;
  int32_t m_fblMaxLvw128 = 0;
  int32_t m_fblMaxLvw64 = 0;
  double m_areaLineTime = 0;  // s

 private:
  int32_t fbl_max(const vexa_camstate& camera) const;
  int32_t frames(const vexa_camstate& camera) const;
};

// The normal mode counts frames of `m_frameUnit` with "FBL".
class timinginfo_Z50101_528 : public timinginfo {
 public:
  static std::unique_ptr<timinginfo> create();

  std::optional<double> get_exposuretime(const vexa_camstate& camera) const override;
  std::optional<double> get_readouttime(const vexa_camstate& camera) const override;
  bool get_exposurerange(const vexa_camstate& camera, timing_range& range) const override;
  std::optional<double> get_linetime(const vexa_camstate& camera) const override;
  std::optional<double> get_lineinterval(const vexa_camstate& camera) const override;
  std::optional<double> get_minexposure(const vexa_camstate& camera) const override;
  std::optional<double> get_sequence3time(const vexa_camstate& camera) const override;
  timing_status time_to_fblcount(const vexa_camstate& camera, double time, int32_t& count) const override;
  timing_status step_exposure(const vexa_camstate& camera, double& time, int32_t a) const override;

  int32_t m_readoutLines = 0;
  double m_frameUnit = 0;  // s
  int32_t m_areaLineClocks = 0;
  int32_t m_extraLines = 0;
};

// Types 82, 84, 85 and 86: TDI, line readout and area readout.
class timinginfo_Z50101_504 : public timinginfo {
 public:
  static constexpr double k_max_exposure = 1.0;  // s
  static std::unique_ptr<timinginfo> create();

  std::optional<double> get_exposuretime(const vexa_camstate& camera) const override;
  std::optional<double> get_readouttime(const vexa_camstate& camera) const override;
  bool get_exposurerange(const vexa_camstate& camera, timing_range& range) const override;
  std::optional<double> get_linetime(const vexa_camstate& camera) const override;
  std::optional<double> get_lineinterval(const vexa_camstate& camera) const override;
  std::optional<double> get_minexposure(const vexa_camstate& camera) const override;
  timing_status time_to_linecount(const vexa_camstate& camera, double time, int32_t& lines) const override;
  timing_status linecount_to_time(const vexa_camstate& camera, double& time, int32_t lines) const override;
  timing_status time_to_fblcount(const vexa_camstate& camera, double time, int32_t& count) const override;
  // The camera-side value: scaled, not divided back.
  timing_status round_exposure(const vexa_camstate& camera, double time, double& out) const override;
  rounding_limits get_roundinglimits(const vexa_camstate& camera) const override;
  timing_table get_sequence(sequence_kind kind, const vexa_camstate& camera) const override;
  timing_status step_aetrange(const vexa_camstate& camera, double& time, int32_t a) const override;

  // The line time of the line readout.
  double line_readout_time(const vexa_camstate& camera) const;
};

}  // namespace zyra
