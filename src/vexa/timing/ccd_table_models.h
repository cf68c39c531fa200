// Timing models of the table-driven CCD cameras 16M_TEMCCD and Z50143-01: one readout table for
// each scan speed, trigger mode and binning, built from the few numbers in which they differ.
#pragma once

#include <memory>

#include "vexa/commands/timinginfo.h"

namespace zyra {

class timinginfo_16MTEMCCD : public timinginfo {
 public:
  bool get_exposurerange(const vexa_camstate& camera, timing_range& range) const override;
  std::optional<double> get_minexposure(const vexa_camstate& camera) const override;
  rounding_limits get_roundinglimits(const vexa_camstate& camera) const override;
  timing_table get_sequence(sequence_kind kind, const vexa_camstate& camera) const override;
};

class timinginfo_Z50143_01 : public timinginfo {
 public:
  static constexpr double k_max_exposure = 7200;  // s
  timinginfo_Z50143_01() { set_maxexposure(k_max_exposure); }
  rounding_limits get_roundinglimits(const vexa_camstate& camera) const override;
  timing_table get_sequence(sequence_kind kind, const vexa_camstate& camera) const override;

 private:
  double m_quantum = 1e-5;      // s, slow scan
  double m_quantumHigh = 1e-5;  // s, "SSP" 'H'
};

std::unique_ptr<timinginfo> new_timinginfo_16MTEMCCD();
std::unique_ptr<timinginfo> new_timinginfo_Z50143_01();

}  // namespace zyra
