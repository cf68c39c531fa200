#include "base/clock.h"

#include <cmath>

#include "platform/time.h"

namespace zyra {
namespace {

// 100-ns intervals from 1601-01-01 to 1970-01-01.
constexpr int64_t file_time_of_unix_epoch = 116'444'736'000'000'000;
constexpr int64_t file_time_units_per_second = 10'000'000;
constexpr int64_t file_time_units_per_microsecond = 10;
constexpr int64_t microseconds_per_second = 1'000'000;
constexpr double milliseconds_per_second = 1000.0;

// The counter's frequency does not change while the system runs: read it once.
double counter_frequency() {
  static const double frequency = static_cast<double>(platform::performance_frequency());
  return frequency;
}

}  // namespace

int64_t clock_ms(bool round_up) {
  double seconds = static_cast<double>(platform::performance_counter()) / counter_frequency();
  // Whole seconds and the fraction apart, so that a large counter keeps its milliseconds.
  double whole = std::floor(seconds);
  double ms = whole * milliseconds_per_second + (seconds - whole) * milliseconds_per_second;
  return static_cast<int64_t>(round_up ? std::ceil(ms) : std::floor(ms));
}

unix_time unix_time_now() {
  int64_t since_epoch = platform::system_time_as_file_time() - file_time_of_unix_epoch;
  int64_t seconds = since_epoch / file_time_units_per_second;
  return {.seconds = seconds,
          .microseconds = since_epoch / file_time_units_per_microsecond - seconds * microseconds_per_second};
}

}  // namespace zyra
