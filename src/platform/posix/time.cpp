// Clocks and sleeps on POSIX. Module time is real time divided by the scale of ZYRA_TIME_SCALE, read
// once per copy of the layer, so that every copy in a process agrees.
#include "platform/time.h"

#include <sched.h>

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

#include "platform/posix/clock_scale.h"

namespace zyra::platform {
namespace {

// Both bounds are accepted. They keep the scale above zero and finite, which matters because it is
// used as a divisor.
constexpr double min_time_scale = 1e-6;
constexpr double max_time_scale = 1e6;
constexpr int64_t nanoseconds_per_second = 1'000'000'000;
// 100-ns intervals from 1601-01-01 to 1970-01-01.
constexpr int64_t file_time_of_unix_epoch = 116'444'736'000'000'000;
constexpr int64_t file_time_units_per_second = 10'000'000;

double read_time_scale() {
  const char* text = std::getenv("ZYRA_TIME_SCALE");
  if (text == nullptr) return 1.0;
  double scale = 1.0;
  const char* end = text + std::strlen(text);
  auto [stop, error] = std::from_chars(text, end, scale);
  // The whole text must be a number: "2x" stops before the end and empty text is an error, so both
  // give 1.0. The range test is negated so that a NaN, which fails every comparison, is refused
  // too.
  if (error != std::errc{} || stop != end || !(scale >= min_time_scale && scale <= max_time_scale)) return 1.0;
  return scale;
}

utc_time to_utc_time(const std::tm& parts, int64_t milliseconds) {
  // `tm_year` counts from 1900 and `tm_mon` from 0, so 124 and 0 become January 2024.
  return {.year = static_cast<uint16_t>(parts.tm_year + 1900),
          .month = static_cast<uint16_t>(parts.tm_mon + 1),
          .day_of_week = static_cast<uint16_t>(parts.tm_wday),
          .day = static_cast<uint16_t>(parts.tm_mday),
          .hour = static_cast<uint16_t>(parts.tm_hour),
          .minute = static_cast<uint16_t>(parts.tm_min),
          .second = static_cast<uint16_t>(parts.tm_sec),
          .millisecond = static_cast<uint16_t>(milliseconds)};
}

utc_time calendar_now(bool local) {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  // Seconds and milliseconds come from this one reading, so they cannot fall on different sides of
  // a second's turn. The time scale is not applied to calendar time.
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
  std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm parts{};
  if (local) {
    localtime_r(&seconds, &parts);
  } else {
    gmtime_r(&seconds, &parts);
  }
  return to_utc_time(parts, ms % 1000);
}

}  // namespace

double time_scale() {
  static const double scale = read_time_scale();
  return scale;
}

namespace posix {

real_clock::duration real_duration_ms(uint32_t ms) {
  // Module time becomes real time by multiplying, the inverse of `performance_counter`: at scale
  // 0.5, 100 ms of module time last 50 real ms.
  return std::chrono::duration_cast<real_clock::duration>(std::chrono::duration<double, std::milli>(ms * time_scale()));
}

real_clock::duration real_duration_100ns(int64_t units) {
  using hundred_ns = std::ratio<1, file_time_units_per_second>;
  return std::chrono::duration_cast<real_clock::duration>(
      std::chrono::duration<double, hundred_ns>(static_cast<double>(units) * time_scale()));
}

}  // namespace posix

int64_t performance_counter() {
  auto real = std::chrono::duration_cast<std::chrono::nanoseconds>(posix::real_clock::now().time_since_epoch());
  // At scale 2, 3,000,000,000 real nanoseconds count as 1,500,000,000.
  return static_cast<int64_t>(static_cast<double>(real.count()) / time_scale());
}

// Stays the same at every scale, since the counter is already scaled; scaling both would cancel
// out.
int64_t performance_frequency() { return nanoseconds_per_second; }

int64_t system_time_as_file_time() {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  // One second after the Unix epoch gives 10,000,000 units plus the offset.
  return std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() / 100 + file_time_of_unix_epoch;
}

utc_time utc_now() { return calendar_now(false); }
utc_time local_now() { return calendar_now(true); }

void sleep_ms(uint32_t ms) {
  // Zero gives up the processor once instead of sleeping.
  if (ms == 0) {
    yield_processor();
    return;
  }
  std::this_thread::sleep_for(posix::real_duration_ms(ms));
}

void yield_processor() { sched_yield(); }

// Linux timers are fine-grained already.
bool begin_timer_resolution(uint32_t) { return true; }
// Nothing to undo, as the begin call changes nothing.
void end_timer_resolution(uint32_t) {}

}  // namespace zyra::platform
