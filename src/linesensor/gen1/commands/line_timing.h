// The timing model of the line sensors that compute their line time from clock counts: the line
// time, the exposure range and the line-rate and line-speed ranges that follow from it, for the
// present vertical binning. The other models take their ranges from the command set's parameters.
#pragma once

#include <array>
#include <cstdint>

#include "linesensor/gen1/commands/command_set.h"

namespace zyra {

// One microsecond, the exposure step of the timed models.
inline constexpr double k_exposureStep = 1e-6;
// The line-rate and line-speed step.
inline constexpr double k_rateStep = 0.001;

class xtiminginfo {
 public:
  static constexpr size_t k_clocks = 5;
  static constexpr size_t k_limits = 7;

  virtual ~xtiminginfo() = default;

  const std::array<int32_t, k_clocks>& get_clocks() const { return m_clocks; }
  // Clocks of the binned part of one line.
  int32_t get_lineclocks(const xcmdset& set) const;
  double get_linetime(const xcmdset& set) const;
  range_with_default get_exposure_limits(const xcmdset& set) const;
  real_limits get_exposure_limits_brief(const xcmdset& set) const;
  // The default is that of "ET" unless the timing parameters rule.
  range_with_default get_exposure_range(const xcmdset& set) const;
  range_with_default get_linerate_range(const xcmdset& set) const;
  range_with_default get_linespeed_range(const xcmdset& set) const;

 protected:
  xtiminginfo() = default;

  std::array<int32_t, k_clocks> m_clocks{};
  double m_frameUnit = 0;  // s per "FB" count
  // [0] the maximum exposure (s); [1], [2] the lowest and [4], [5] the highest line rate at vertical
  // binning 1 and 2.
  std::array<double, k_limits> m_limits{};
  bool m_exposureOffset = false;  // the shortest exposure is a microsecond above the line time

 private:
  // The binning of the clock counts: that of "BG" when the camera has it, else 1.
  static int32_t timing_binning(const xcmdset& set);
  range_with_default timed_exposure(const xcmdset& set) const;
};

class xtiminginfo_Z50123 : public xtiminginfo {
 public:
  xtiminginfo_Z50123();
};

}  // namespace zyra
