/*
 * Builds 256-entry gain tables indexed by register code and converts between gains and codes. The
 * EM tables join two fixed end runs with a rounded geometric curve; the contrast table is a
 * rounded straight line. The table getters build on first call and then return the same static
 * object.
 */
#include "iidc/model_traits.h"

#include <algorithm>
#include <cmath>

namespace zyra {
namespace {

// The EM gains the data sheets fix at the ends of each table; between them the gain grows
// geometrically with the register code, shown to one decimal below 100 and whole above.
constexpr std::array<double, 11> k_from4First{4.0, 4.1, 4.2, 4.2, 4.3, 4.4, 4.5, 4.6, 4.7, 4.8, 4.9};
constexpr std::array<double, 5> k_from4Last{1070, 1100, 1140, 1170, 1200};
constexpr std::array<double, 6> k_from10First{10.0, 10.2, 10.4, 10.7, 10.9, 11.1};
constexpr std::array<double, 5> k_from10Last{1116, 1137, 1158, 1179, 1200};
constexpr double k_wholeFrom = 100;
constexpr double k_tenths = 10;

double shown(double gain) { return gain < k_wholeFrom ? std::round(gain * k_tenths) / k_tenths : std::round(gain); }

iidc_gain_table em_curve(std::span<const double> first, std::span<const double> last) {
  iidc_gain_table table{};
  // The curve runs between the innermost fixed gains: with 11 low and 5 high ones, from code 10 to
  // code 251, so 241 steps lead from 4.9 to 1070.
  const size_t from = first.size() - 1;
  const size_t to = table.size() - last.size();
  const double low = first.back();
  const double high = last.front();
  const double span = static_cast<double>(to - from);
  std::copy(first.begin(), first.end(), table.begin());
  for (size_t code = from + 1; code < to; ++code) {
    const double gain = low * std::pow(high / low, static_cast<double>(code - from) / span);
    // No entry may fall below its predecessor, as the binary search needs ascending gains.
    table[code] = std::max(shown(gain), table[code - 1]);
  }
  std::copy(last.begin(), last.end(), table.begin() + static_cast<ptrdiff_t>(to));
  return table;
}

constexpr double k_contrastLowest = 1;
constexpr double k_contrastRise = 7;
constexpr double k_hundredths = 100;

iidc_gain_table contrast_factors() {
  iidc_gain_table table{};
  const double last = iidc_gain_table_entries - 1;
  for (size_t i = 0; i < table.size(); ++i) {
    // Dividing by 255 makes the last entry exactly 8; code 1 gives 1.027, stored as 1.03.
    const double factor = k_contrastLowest + k_contrastRise * static_cast<double>(i) / last;
    table[i] = std::round(factor * k_hundredths) / k_hundredths;
  }
  return table;
}

}  // namespace

const iidc_gain_table& iidc_emgain_table_from4() {
  static const iidc_gain_table table = em_curve(k_from4First, k_from4Last);
  return table;
}

const iidc_gain_table& iidc_emgain_table_from10() {
  static const iidc_gain_table table = em_curve(k_from10First, k_from10Last);
  return table;
}

const iidc_gain_table& iidc_contrast_gain_table() {
  static const iidc_gain_table table = contrast_factors();
  return table;
}

int32_t iidc_gain_code_not_below(std::span<const double> table, double gain) {
  if (table.empty()) return 0;
  // Equal gains yield their lowest code: 4.2 fills codes 2 and 3 of the table from 4, so code 3
  // comes back as 2.
  const auto found = std::lower_bound(table.begin(), table.end(), gain);
  const auto code = found == table.end() ? table.size() - 1 : static_cast<size_t>(found - table.begin());
  return static_cast<int32_t>(code);
}

double iidc_gain_of_code(std::span<const double> table, int64_t code) {
  // An empty table would give the clamp an upper bound of -1, below its lower one.
  if (table.empty()) return 0;
  return table[static_cast<size_t>(std::clamp<int64_t>(code, 0, static_cast<int64_t>(table.size()) - 1))];
}

}  // namespace zyra
