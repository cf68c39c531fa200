// Timing models of the Z6102 and Z6103 cameras and of one VEXA2 model that compute their readout
// from coefficients (seconds per line, per pixel, per frame) rather than from step tables, and
// of the Z6102-80, whose times come from its readout period. Exposures are "AET" times.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "vexa/commands/timinginfo.h"

namespace zyra {

// A readout time of lines × seconds a line + a constant.
struct line_coefficients {
  double perLine = 0;   // s
  double constant = 0;  // s
};

// The exposure is the "AET" time as set, within the command's range and on its step; the readout
// is what the model computes as its line time. No step table.
class timinginfo_aet_coefficients : public timinginfo {
 public:
  std::optional<double> get_exposuretime(const vexa_camstate& camera) const override;
  std::optional<double> get_readouttime(const vexa_camstate& camera) const override;
  bool get_exposurerange(const vexa_camstate& camera, timing_range& range) const override;
  std::optional<double> get_minexposure(const vexa_camstate& camera) const override;
  std::optional<double> get_sequence3time(const vexa_camstate& camera) const override;
  rounding_limits get_roundinglimits(const vexa_camstate& camera) const override;
  timing_table get_sequence(sequence_kind kind, const vexa_camstate& camera) const override;
};

class timinginfo_Z6102 : public timinginfo_aet_coefficients {
 public:
  static constexpr double k_shutter_open = 0.025;  // s added while "ASH" is 'A'

  std::optional<double> get_linetime(const vexa_camstate& camera) const override;

  // By vertical binning 1, 2, 4, 8, and the first letter of the "SHA" preset: 'F' (or any
  // other), 'H', 'Q', 'E'; then the fast scan speed, any preset.
  std::array<std::array<line_coefficients, 4>, 4> m_presets{};
  std::array<line_coefficients, 4> m_fastScan{};
};

// Seconds per pixel, per line and per frame, by speed group 0-2 and horizontal binning 1, 2, 4, 8.
using fft_coefficients = std::array<std::array<double, 4>, 3>;

struct exposure_segment {
  double end = 0;   // s; 0 ends the list
  double step = 0;  // s
};

class timinginfo_FFT : public timinginfo_aet_coefficients {
 public:
  static constexpr double k_grid_start = 0.02;  // s
  static constexpr std::array<exposure_segment, 4> k_grid = {{{1.0, 0.001}, {10.0, 0.01}, {600.0, 0.1}, {0, 0}}};
  static constexpr double k_last_step = 1.0;

  explicit timinginfo_FFT(bool fast_group) : m_fastGroup(fast_group) {}

  std::optional<double> get_linetime(const vexa_camstate& camera) const override;
  // Exposure times and their indices on the exposure grid.
  timing_status time_to_linecount(const vexa_camstate& camera, double time, int32_t& lines) const override;
  timing_status linecount_to_time(const vexa_camstate& camera, double& time, int32_t lines) const override;

  bool m_fastGroup = false;  // "SSP" 'H' has coefficients of its own
  fft_coefficients m_pixelTime{};
  fft_coefficients m_lineOverhead{};
  fft_coefficients m_frameOverhead{};

 protected:
  size_t speed_group(const vexa_camstate& camera) const;
  // Seconds of one binned line of the readout area.
  double line_time(const vexa_camstate& camera) const;
};

// Exposures last whole line times.
class timinginfo_VEXA2NR : public timinginfo_FFT {
 public:
  timinginfo_VEXA2NR() : timinginfo_FFT(false) {}
  std::optional<double> get_exposuretime(const vexa_camstate& camera) const override;
};

// Times of whole readout periods and lines of the last one.
class timinginfo_Z6102_80 : public timinginfo_FFT {
 public:
  timinginfo_Z6102_80() : timinginfo_FFT(false) {}
  std::optional<double> get_exposuretime(const vexa_camstate& camera) const override;
  bool get_exposurerange(const vexa_camstate& camera, timing_range& range) const override;
  std::optional<double> get_linetime(const vexa_camstate& camera) const override;
  std::optional<double> get_minexposure(const vexa_camstate& camera) const override;
  timing_status step_exposure(const vexa_camstate& camera, double& time, int32_t a) const override;
};

std::unique_ptr<timinginfo> new_timinginfo_Z6102();
std::unique_ptr<timinginfo> new_timinginfo_FFT_Z6102_52();
std::unique_ptr<timinginfo> new_timinginfo_VEXA2NR();
std::unique_ptr<timinginfo> new_timinginfo_Z6102_80();

}  // namespace zyra
