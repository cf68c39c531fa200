// Timing models of the cooled Z6116 cameras, which read their sensor at several scan speeds: one
// readout table for each timing situation (normal, externally triggered, externally
// synchronised), binning and speed. The line modes and every other rule are the AET/SHT model's.
#pragma once

#include <array>
#include <memory>

#include "vexa/timing/shutter_time_model.h"

namespace zyra {

enum class timing_situation : size_t { normal = 0, external = 1, synchronised = 2 };

// The speed entries of a binning row: any other letter, 'M', 'H', 'U'.
enum class speed_entry : size_t { other = 0, medium = 1, high = 2, ultra = 3 };

// By situation, binning row (1, 2, 4, 8, 16) and speed; an empty entry is no table.
struct speed_grid {
  std::array<std::array<std::array<timing_table, 4>, 5>, 3> entries{};

  timing_table& at(timing_situation s, size_t binning, speed_entry speed) {
    return entries[static_cast<size_t>(s)][binning][static_cast<size_t>(speed)];
  }
  const timing_table& at(timing_situation s, size_t binning, speed_entry speed) const {
    return entries[static_cast<size_t>(s)][binning][static_cast<size_t>(speed)];
  }
};

class timinginfo_aetsht_tavix : public timinginfo_aetsht {
 public:
  static constexpr double k_max_exposure = 7200;  // s
  timinginfo_aetsht_tavix();
  timing_table get_sequence(sequence_kind kind, const vexa_camstate& camera) const override;

  speed_grid m_grid;
};

// Rounds to at most one second in the 'G' gain with the 'U' speed.
class timinginfo_aetsht_Z6116_56 : public timinginfo_aetsht_tavix {
 public:
  static constexpr double k_fast_gain_max_exposure = 1.0;  // s
  rounding_limits get_roundinglimits(const vexa_camstate& camera) const override;
};

// The Z6116-14 models know no synchronised situation and no 'U' speed.
class timinginfo_aetsht_Z6116_14 : public timinginfo_aetsht {
 public:
  timinginfo_aetsht_Z6116_14();
  timing_table get_sequence(sequence_kind kind, const vexa_camstate& camera) const override;

  speed_grid m_grid;  // the synchronised block stays empty
};

class timinginfo_aetsht_Z6116_14v10 : public timinginfo_aetsht_Z6116_14 {};

std::unique_ptr<timinginfo> new_timinginfo_aetsht_tavix_13();
std::unique_ptr<timinginfo> new_timinginfo_aetsht_tavix_23();
std::unique_ptr<timinginfo> new_timinginfo_aetsht_Z6116_56();
std::unique_ptr<timinginfo> new_timinginfo_aetsht_tavix_54();
std::unique_ptr<timinginfo> new_timinginfo_aetsht_Z6116_14();
std::unique_ptr<timinginfo> new_timinginfo_aetsht_Z6116_14v10();

}  // namespace zyra
