/*
 * Builds 256-entry gain tables from a few fixed rows or from a formula and hands them out as
 * spans. A table is computed on the first call of its accessor and kept in a function-local
 * static, so a returned span stays valid for the rest of the run. gain_of_code then turns a code
 * into a factor from whichever span the caller holds.
 */
#include "vexa/features/gain_tables.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace zyra {
namespace {

using gain_table = std::array<double, k_gain_table_entries>;

// A gain code and its factor as the data sheets give them; between two rows the factor grows
// geometrically, which is how the EM register's gain grows with its voltage code.
struct gain_row {
  int32_t code;
  double gain;
};
constexpr int32_t k_rowsPerTable = 5;
using gain_rows = std::array<gain_row, k_rowsPerTable>;

constexpr gain_rows k_familyRows = {{{0, 6.2}, {64, 25.3}, {128, 81}, {192, 354}, {255, 2000}}};
constexpr gain_rows k_types59And60Rows = {{{0, 10}, {64, 33}, {128, 107}, {192, 338}, {255, 1200}}};
constexpr gain_rows k_emCcdRows = {{{0, 4}, {64, 16}, {128, 64}, {192, 243}, {255, 1200}}};

gain_table interpolate(const gain_rows& rows) {
  gain_table table{};
  for (size_t r = 0; r + 1 < rows.size(); ++r) {
    const gain_row& low = rows[r];
    const gain_row& high = rows[r + 1];
    const double ratio = high.gain / low.gain;
    const double span = high.code - low.code;
    for (int32_t code = low.code; code < high.code; ++code) {
      table[static_cast<size_t>(code)] = low.gain * std::pow(ratio, (code - low.code) / span);
    }
  }
  // The loops stop short of the last row's code, so the final entry is filled here.
  table.back() = rows.back().gain;
  return table;
}

// Type 100's contrast gain: 1 + 7 i / 255, rounded to hundredths.
constexpr double k_contrastLowest = 1;
constexpr double k_contrastRise = 7;
constexpr double k_hundredths = 100;

gain_table contrast_factors() {
  gain_table table{};
  const double last = k_gain_table_entries - 1;
  for (size_t i = 0; i < table.size(); ++i) {
    const double factor = k_contrastLowest + k_contrastRise * static_cast<double>(i) / last;
    // Entry 1 is 1 + 7 / 255 = 1.0275, stored as 1.03.
    table[i] = std::round(factor * k_hundredths) / k_hundredths;
  }
  return table;
}

}  // namespace

std::span<const double> em_gain_table(direct_gain_table which) {
  static const gain_table family = interpolate(k_familyRows);
  static const gain_table types59And60 = interpolate(k_types59And60Rows);
  static const gain_table emCcd = interpolate(k_emCcdRows);
  switch (which) {
    case direct_gain_table::family:
      return family;
    case direct_gain_table::types_59_60:
      return types59And60;
    case direct_gain_table::em_ccd:
      return emCcd;
    case direct_gain_table::none:
      break;
  }
  return {};
}

std::span<const double> contrast_gain_table() {
  static const gain_table table = contrast_factors();
  return table;
}

double gain_of_code(std::span<const double> table, int64_t code) {
  // Has to come first: with an empty table last would be -1, below clamp's lower bound of 0, which
  // is undefined.
  if (table.empty()) return 0;
  const int64_t last = static_cast<int64_t>(table.size()) - 1;
  return table[static_cast<size_t>(std::clamp<int64_t>(code, 0, last))];
}

}  // namespace zyra
