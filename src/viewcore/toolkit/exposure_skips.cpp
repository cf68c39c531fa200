#include "viewcore/toolkit/exposure_skips.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace zyra {
namespace {

// Exposure times in seconds that these models do not take: 0.4 ms or 1.2 ms plus multiples of
// 1.6 ms. A value that lands on one exactly is moved one step up.
constexpr std::array<double, 10> k_skipFrom04ms{0.0004, 0.002, 0.0036, 0.0052, 0.0068,
                                                0.0084, 0.01,  0.0116, 0.0132, 0.0148};
constexpr std::array<double, 9> k_skipFrom12ms{0.0012, 0.0028, 0.0044, 0.006, 0.0076, 0.0092, 0.0108, 0.0124, 0.014};

struct skip_table_row {
  std::string_view model;
  std::span<const double> times;
};
constexpr std::array<skip_table_row, 6> k_skipTables{{
    {.model = "Z50107-13", .times = k_skipFrom04ms},
    {.model = "Z50107-15", .times = k_skipFrom04ms},
    {.model = "Z50107-50", .times = k_skipFrom04ms},
    {.model = "Z50107-51", .times = k_skipFrom04ms},
    {.model = "Z50107-23", .times = k_skipFrom12ms},
    {.model = "Z50107-25", .times = k_skipFrom12ms},
}};

// The text up to its first control character, which is what the model patterns are compared with.
std::string_view printable_part(const char* text) {
  std::string_view whole = text != nullptr ? text : "";
  const auto end = std::find_if(whole.begin(), whole.end(), [](char c) { return static_cast<unsigned char>(c) < ' '; });
  return whole.substr(0, static_cast<size_t>(end - whole.begin()));
}

}  // namespace

std::span<const double> exposure_skip_table(const char* modelText) {
  const std::string_view model = printable_part(modelText);
  for (const skip_table_row& row : k_skipTables) {
    if (row.model == model) return row.times;
  }
  return {};
}

double skip_exposure_time(std::span<const double> skipped, double seconds, double step) {
  for (double time : skipped) {
    if (seconds == time) seconds += step;
  }
  return seconds;
}

}  // namespace zyra
