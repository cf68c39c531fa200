// Timing model of the Z6121 cameras, which read their sensor through one or two output taps: a
// full-frame and a subarray table, a shutter-count limit and a readout delay for each tap count
// and vertical binning. One class serves every variant; the variants differ only in their rows.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "vexa/commands/timinginfo.h"

namespace zyra {

// What one tap count of a variant offers. Binning order 1, 2, 4, 6, 8, 12, 16 (subarray 1, 2, 4, 8).
struct two_tap_record {
  static constexpr size_t k_binnings = 7;
  static constexpr size_t k_subarray_binnings = 4;
  std::array<timing_table, k_binnings> fullFrame{};
  std::array<timing_table, k_subarray_binnings> subarray{};  // while "SMD" is 'A'
  std::array<int32_t, k_binnings> shtLimits{};               // 0: no limit
  std::array<int32_t, k_binnings> readoutDelays{};           // timing clocks after the exposure
};

struct two_tap_variant;

class timinginfo_aetsht_2tap : public timinginfo {
 public:
  static constexpr double k_max_exposure = 1.0;  // s
  static constexpr int32_t k_delay_type_code = 74;

  explicit timinginfo_aetsht_2tap(const two_tap_variant& variant);

  std::optional<double> get_readoutdelay(const vexa_camstate& camera) const override;
  int32_t get_shtcountlimit(const vexa_camstate& camera) const override;
  timing_table get_sequence(sequence_kind kind, const vexa_camstate& camera) const override;

  // The first record serves one tap, the second two.
  std::array<two_tap_record, 2> m_taps{};

 private:
  const two_tap_record& tap(const vexa_camstate& camera) const;
};

// The "Z6121-510" variant also takes an "SHT" count of 0.
class timinginfo_Z6121_510 : public timinginfo_aetsht_2tap {
 public:
  using timinginfo_aetsht_2tap::timinginfo_aetsht_2tap;
  int32_t get_minshtcount(const vexa_camstate& camera) const override;
};

// The "Z6121-1##" variant; its shutter limits follow the longest exposure, 1, 10 or 30 s.
std::unique_ptr<timinginfo> new_timinginfo_aetsht_2tap(double max_exposure);
std::unique_ptr<timinginfo> new_timinginfo_Z6121_510();
std::unique_ptr<timinginfo> new_timinginfo_aetsht_2tap_024();
std::unique_ptr<timinginfo> new_timinginfo_aetsht_2tap_024early();
std::unique_ptr<timinginfo> new_timinginfo_aetsht_2tap_0xx();
std::unique_ptr<timinginfo> new_timinginfo_aetsht_2tap_0xxearly();
std::unique_ptr<timinginfo> new_timinginfo_aetsht_2tap_221();
std::unique_ptr<timinginfo> new_timinginfo_aetsht_2tap_2xx();
std::unique_ptr<timinginfo> new_timinginfo_aetsht_2tap_511();
std::unique_ptr<timinginfo> new_timinginfo_aetsht_2tap_511early();
std::unique_ptr<timinginfo> new_timinginfo_aetsht_2tap_512();
std::unique_ptr<timinginfo> new_timinginfo_aetsht_2tap_502();

}  // namespace zyra
