// Timing model of the Z6101-95, Z6105 and Z6113 cameras, which count their exposure in frames
// ("FBL") and shutter lines ("SHT"): internal and external readout tables by subarray mode and
// binning, with frame, line and shutter-count limits. The QRT camera runs on fixed constants.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "vexa/commands/timinginfo.h"

namespace zyra {

// The binnings of the tables and limits: 1, 2, 4, 8 and the combined 8 × 16 binning (816).
inline constexpr std::array<int32_t, 5> k_fblsht_binnings = {1, 2, 4, 8, 816};

// One camera's table set; an empty table is one it lacks.
struct fblsht_tables {
  timing_table normal;                  // internal, and the fall-back of every internal choice
  std::array<timing_table, 4> super{};  // internal with "SMD" 'S': binning 2, 4, 8, 816
  std::array<timing_table, 5> area{};   // internal with "SMD" 'A'
  std::array<timing_table, 5> external{};
  std::array<int32_t, 5> frameLimits{};
  std::array<int32_t, 5> lineLimits{};
  std::array<int32_t, 5> shtLimits{};
};

extern const fblsht_tables k_fbl95;  // types 1 and 2
extern const fblsht_tables k_fbl95NRK;
extern const fblsht_tables k_fbl95ER;
extern const fblsht_tables k_fbl05;
extern const fblsht_tables k_fbl13;
extern const fblsht_tables k_fbl13early;
extern const fblsht_tables k_fbl13_01;
extern const fblsht_tables k_fbl13_5x;
extern const fblsht_tables k_fbl13_16;

class timinginfo_fblsht : public timinginfo {
 public:
  static constexpr double k_max_exposure = 10;  // s
  static constexpr double k_short_max_exposure = 1;

  explicit timinginfo_fblsht(const fblsht_tables& tables, double max_exposure = k_max_exposure) : m_tables(tables) {
    set_maxexposure(max_exposure);
  }

  timing_status shtcount_to_time(const vexa_camstate& camera, double& time, int32_t count) const override;
  void get_countlimits(const vexa_camstate& camera, count_limits& limits) const override;
  int32_t get_shtcountlimit(const vexa_camstate& camera) const override;
  timing_table get_sequence(sequence_kind kind, const vexa_camstate& camera) const override;

 private:
  // The binning the tables are chosen by: "SPX" (2 when unreadable) while "SMD" is 'S' or 'A'.
  static int32_t table_binning(const vexa_camstate& camera);
  // The index of the limits while "SMD" is 'S' or 'A'.
  static size_t limit_index(const vexa_camstate& camera);
  int32_t frame_limit_by_exposure(const vexa_camstate& camera, int32_t frames) const;

  const fblsht_tables& m_tables;
};

// The QRT camera: a fixed line of 1.77665 ms, or 0.60435 ms in its fast binned mode, and shutter
// counts of 20.85 µs after a first one of 4.4 µs.
class timinginfo_Z6113_forQRT : public timinginfo_fblsht {
 public:
  static constexpr double k_first_count = 4.4e-6;  // s
  static constexpr double k_count = 2.085e-5;
  static constexpr int32_t k_max_counts = 86;
  static constexpr double k_line = 0.00177665;
  static constexpr double k_fast_line = 0.0006043501121069458;
  static constexpr int32_t k_fast_binning = 4;

  timinginfo_Z6113_forQRT();

  std::optional<double> get_exposuretime(const vexa_camstate& camera) const override;
  std::optional<double> get_readouttime(const vexa_camstate& camera) const override;
  bool get_exposurerange(const vexa_camstate& camera, timing_range& range) const override;
  std::optional<double> get_linetime(const vexa_camstate& camera) const override;
  std::optional<double> get_minexposure(const vexa_camstate& camera) const override;
  std::optional<double> get_sequence3time(const vexa_camstate& camera) const override;
  timing_status time_to_framecount(const vexa_camstate& camera, double time, frames_and_lines& out) const override;
  timing_status time_to_shtcount(const vexa_camstate& camera, double time, int32_t& count) const override;
  timing_status shtcount_to_time(const vexa_camstate& camera, double& time, int32_t count) const override;
  void get_countlimits(const vexa_camstate& camera, count_limits& limits) const override;
  int32_t get_shtcountlimit(const vexa_camstate& camera) const override;
  timing_table get_sequence(sequence_kind kind, const vexa_camstate& camera) const override;
};

std::unique_ptr<timinginfo> new_timinginfo_fblsht_type1();
// The early firmware's external tables, or the -01 model's.
std::unique_ptr<timinginfo> new_timinginfo_fblsht_type41(int32_t ext_tables);
std::unique_ptr<timinginfo> new_timinginfo_fblsht_type44();
std::unique_ptr<timinginfo> new_timinginfo_fblsht_type3();
std::unique_ptr<timinginfo> new_timinginfo_fblsht_type4();
std::unique_ptr<timinginfo> new_timinginfo_fblsht_type41late();
std::unique_ptr<timinginfo> new_timinginfo_fblsht_type46();
std::unique_ptr<timinginfo> new_timinginfo_fblsht_type35();
std::unique_ptr<timinginfo> new_timinginfo_Z6113_forQRT();

}  // namespace zyra
