// Timing model of the cameras that take their exposure as an "AET" time or an "SHT" count: one
// readout table chosen by trigger mode, subarray mode and binning, a shutter limit from the lines
// of that table, rounding to a fixed quantum, and line times from "HLN" and "HLX" in the line modes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "vexa/commands/timinginfo.h"

namespace zyra {

// The tables of one variant; an empty table is one it lacks. Binning order 1, 2, 4, 8, 16.
struct aetsht_tables {
  timing_table normal;                   // when no other rule applies
  std::array<timing_table, 4> binned{};  // "SMD" 'A' or 'S': binning 2, 4, 8, 16
  std::array<timing_table, 5> subarray{};
  std::array<timing_table, 5> external{};  // "AMD" 'E' with "EMD" 'E' or 'L', when binning 1 has one
  timing_table lineMode;                   // "AMD" 'T'
  timing_table secondLineMode;             // "AMD" 'X'
};

struct aetsht_count_limits {
  std::array<int32_t, 5> frames{};
  std::array<int32_t, 5> lines{};
};

class timinginfo_aetsht : public timinginfo {
 public:
  static constexpr double k_max_exposure = 10;           // s
  static constexpr double k_rounding_quantum = 0.00001;  // s
  static constexpr std::array<int32_t, 5> k_binnings = {1, 2, 4, 8, 16};

  timinginfo_aetsht() { set_maxexposure(k_max_exposure); }

  std::optional<double> get_linetime(const vexa_camstate& camera) const override;
  std::optional<double> get_lineinterval(const vexa_camstate& camera) const override;
  std::optional<double> get_minexposure(const vexa_camstate& camera) const override;
  void get_countlimits(const vexa_camstate& camera, count_limits& limits) const override;
  int32_t get_shtcountlimit(const vexa_camstate& camera) const override;
  rounding_limits get_roundinglimits(const vexa_camstate& camera) const override;
  timing_table get_sequence(sequence_kind kind, const vexa_camstate& camera) const override;

  aetsht_tables m_tables;
  aetsht_count_limits m_limits;
  double m_roundingQuantum = k_rounding_quantum;

 protected:
  // The index of the "SPX" binning while "SMD" is 'A' or 'S', else 0.
  static size_t binning_index(const vexa_camstate& camera);
};

// The Z6115 with the TDI option: its shortest line-mode exposure is 1200 clocks a sensor line.
class timinginfo_Z6115TDI : public timinginfo_aetsht {
 public:
  static constexpr int32_t k_tdi_line_clocks = 1200;
  std::optional<double> get_minexposure(const vexa_camstate& camera) const override;
};

// Binning order 1, 2, 4.
struct z6120_tables {
  std::array<timing_table, 3> normal{};
  std::array<timing_table, 3> offsetSubarray{};  // "SMD" 'A' with an "SVO" offset
  std::array<timing_table, 3> external{};
};

class timinginfo_Z6120 : public timinginfo_aetsht {
 public:
  static constexpr double k_max_exposure = 20;  // s
  timinginfo_Z6120();
  int32_t get_shtcountlimit(const vexa_camstate& camera) const override;
  timing_table get_sequence(sequence_kind kind, const vexa_camstate& camera) const override;

  z6120_tables m_z6120;
  std::array<int32_t, 3> m_shtLimits{};
};

std::unique_ptr<timinginfo> new_timinginfo_aetsht();  // Z6123
std::unique_ptr<timinginfo> new_timinginfo_aetsht_type6();
std::unique_ptr<timinginfo> new_timinginfo_Z6115TDI();
std::unique_ptr<timinginfo> new_timinginfo_aetsht_Z6115();
std::unique_ptr<timinginfo> new_timinginfo_aetsht_Z6116_01();
std::unique_ptr<timinginfo> new_timinginfo_aetsht_Z6116_02();
std::unique_ptr<timinginfo> new_timinginfo_aetsht_Z6116_03();
std::unique_ptr<timinginfo> new_timinginfo_aetsht_Z6116_50();
std::unique_ptr<timinginfo> new_timinginfo_aetsht_Z6116_11();
std::unique_ptr<timinginfo> new_timinginfo_aetsht_Z6116_12();
std::unique_ptr<timinginfo> new_timinginfo_aetsht_Z6116_14S();
std::unique_ptr<timinginfo> new_timinginfo_aetsht_Z6116_15S();
std::unique_ptr<timinginfo> new_timinginfo_aetsht_Z6116_16();
std::unique_ptr<timinginfo> new_timinginfo_Z6120();

}  // namespace zyra
