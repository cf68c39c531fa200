// Timing models of the older VGA-class cameras: the shutter-count model, the free-running and
// fixed-time models whose exposure is their frame, and the Z6110-10 and Z6106 table models chosen
// by binning, subarray mode and readout speed.
#pragma once

#include <array>
#include <memory>

#include "vexa/commands/timinginfo.h"

namespace zyra {

// Exposure in "SHT" counts of the marked line, with a count limit per binning.
class timinginfo_shtonly : public timinginfo {
 public:
  static constexpr double k_max_exposure = 1.0;  // s
  timinginfo_shtonly() { set_maxexposure(k_max_exposure); }

  timing_table get_sequence(sequence_kind kind, const vexa_camstate& camera) const override;
  int32_t get_minshtcount(const vexa_camstate& camera) const override;
  int32_t get_shtcountlimit(const vexa_camstate& camera) const override;
  timing_status shtcount_to_time(const vexa_camstate& camera, double& time, int32_t count) const override;
  timing_status time_to_shtcount(const vexa_camstate& camera, double time, int32_t& count) const override;
};

// Fixed times of a camera that runs at its own frame rate.
struct fixed_times {
  double exposure = 0;  // s
  double readout = 0;
  double line = 0;
};

class timinginfo_freerun : public timinginfo {
 public:
  explicit timinginfo_freerun(fixed_times times) : m_times(times) {}
  std::optional<double> get_exposuretime(const vexa_camstate& camera) const override;
  std::optional<double> get_readouttime(const vexa_camstate& camera) const override;
  bool get_exposurerange(const vexa_camstate& camera, timing_range& range) const override;
  std::optional<double> get_linetime(const vexa_camstate& camera) const override;
  std::optional<double> get_minexposure(const vexa_camstate& camera) const override;
  std::optional<double> get_sequence3time(const vexa_camstate& camera) const override;
  timing_table get_sequence(sequence_kind kind, const vexa_camstate& camera) const override;

 private:
  fixed_times m_times;
};

class timinginfo_Z6110_10 : public timinginfo {
 public:
  void get_aetcountrange(const vexa_camstate& camera, aet_count_range& range) const override;
  timing_table get_sequence(sequence_kind kind, const vexa_camstate& camera) const override;
};

// Fixed exposure and frame times for each binning and named region.
class timinginfo_Z6104_20_custom : public timinginfo {
 public:
  static constexpr size_t k_settings = 16;
  std::optional<double> get_exposuretime(const vexa_camstate& camera) const override;
  std::optional<double> get_readouttime(const vexa_camstate& camera) const override;
  bool get_exposurerange(const vexa_camstate& camera, timing_range& range) const override;
  std::optional<double> get_linetime(const vexa_camstate& camera) const override;
  std::optional<double> get_minexposure(const vexa_camstate& camera) const override;
  std::optional<double> get_sequence3time(const vexa_camstate& camera) const override;

  // 0-15: four binnings of four regions.
  static int32_t get_index(const vexa_camstate& camera);
};

class timinginfo_Z6106 : public timinginfo {
 public:
  static constexpr double k_clock = 1e9;  // Hz
  static constexpr double k_max_exposure = 10;
  timinginfo_Z6106() { set_maxexposure(k_max_exposure); }
  std::optional<double> get_lineinterval(const vexa_camstate& camera) const override;
  int32_t get_shtcountlimit(const vexa_camstate& camera) const override;
  timing_table get_sequence(sequence_kind kind, const vexa_camstate& camera) const override;
};

std::unique_ptr<timinginfo> new_timinginfo_shtonly();
std::unique_ptr<timinginfo> new_timinginfo_freerun();
std::unique_ptr<timinginfo> new_timinginfo_Z6110_10();
// The custom times with the flag set, else the free-running model.
std::unique_ptr<timinginfo> new_timinginfo_Z6104_20_custom(int32_t flag);
// Also sets the camera's timing clock, which this model counts in.
std::unique_ptr<timinginfo> new_timinginfo_Z6106(double& timing_clock);

}  // namespace zyra
