// Timing models of the Z6125 cameras. The Z6125-49 counts its exposure in rows of fixed time after
// a short start; the Z6125-69 reads its frame by four tables and, in its 'D' sensor mode, has one
// fixed exposure per tap count.
#pragma once

#include <memory>

#include "vexa/commands/timinginfo.h"

namespace zyra {

class timinginfo_Z6125_49 : public timinginfo {
 public:
  static std::unique_ptr<timinginfo> create();

  std::optional<double> get_exposuretime(const vexa_camstate& camera) const override;
  std::optional<double> get_readouttime(const vexa_camstate& camera) const override;
  bool get_exposurerange(const vexa_camstate& camera, timing_range& range) const override;
  std::optional<double> get_linetime(const vexa_camstate& camera) const override;
  std::optional<double> get_minexposure(const vexa_camstate& camera) const override;
  std::optional<double> get_sequence3time(const vexa_camstate& camera) const override;
  timing_status time_to_shtcount(const vexa_camstate& camera, double time, int32_t& count) const override;
  int32_t get_shtcountlimit(const vexa_camstate& camera) const override;
};

class timinginfo_Z6125_69 : public timinginfo {
 public:
  static std::unique_ptr<timinginfo> create();

  std::optional<double> get_exposuretime(const vexa_camstate& camera) const override;
  std::optional<double> get_readouttime(const vexa_camstate& camera) const override;
  bool get_exposurerange(const vexa_camstate& camera, timing_range& range) const override;
  std::optional<double> get_linetime(const vexa_camstate& camera) const override;
  std::optional<double> get_minexposure(const vexa_camstate& camera) const override;
  std::optional<double> get_sequence3time(const vexa_camstate& camera) const override;
  timing_status round_exposure(const vexa_camstate& camera, double time, double& out) const override;
  timing_table get_sequence(sequence_kind kind, const vexa_camstate& camera) const override;

 private:
  timing_table m_tableN1;  // "SMD" 'N', one tap
  timing_table m_tableN4;  // "SMD" 'N', four taps
  timing_table m_tableD1;  // other "SMD", one tap
  timing_table m_tableD4;
};

}  // namespace zyra
