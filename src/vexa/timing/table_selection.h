// What the table-driven timing models share when they pick one of their static tables: the
// index of a binning in a model's list of binnings, and a fixed-size table that a constexpr
// builder fills step by step.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "vexa/commands/timinginfo.h"

namespace zyra {

// The position of a binning in a list; a binning the list does not hold takes the first entry.
constexpr size_t index_of_binning(int32_t binning, std::span<const int32_t> binnings) {
  for (size_t i = 0; i < binnings.size(); ++i) {
    if (binnings[i] == binning) return i;
  }
  return 0;
}

// A table with room for N entries; the steps after the terminator are never read.
template <size_t N>
struct table_builder {
  std::array<timingstep, N> steps{};
  size_t count = 0;
  constexpr void add(timingstep step) { steps[count++] = step; }
  // The built table with its terminator.
  constexpr timing_table table() const { return std::span<const timingstep>(steps.data(), count + 1); }
};

// A table the model may lack: empty unless it is there.
inline timing_table table_if(bool present, timing_table table) { return present ? table : timing_table{}; }

}  // namespace zyra
