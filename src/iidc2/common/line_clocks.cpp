#include "iidc2/common/line_clocks.h"

#include <algorithm>
#include <cmath>

namespace zyra {
namespace {
constexpr double k_clockRounding = 1e-7;  // a count this close below a whole clock is that clock
}  // namespace

double line_clock_count(double seconds, double clocksPerSecond, double low, double high) {
  return std::clamp(std::ceil(clocksPerSecond * seconds - k_clockRounding), low, high);
}

}  // namespace zyra
