// Clocks and sleeps on Windows. The shipped library has no time scale: module time is real time.
#include "platform/win32/native.h"

#include <mmsystem.h>

#include "platform/time.h"

namespace zyra::platform {
namespace {

utc_time from_system_time(const SYSTEMTIME& time) {
  return {.year = time.wYear,
          .month = time.wMonth,
          .day_of_week = time.wDayOfWeek,
          .day = time.wDay,
          .hour = time.wHour,
          .minute = time.wMinute,
          .second = time.wSecond,
          .millisecond = time.wMilliseconds};
}

}  // namespace

int64_t performance_counter() {
  LARGE_INTEGER counter{};
  QueryPerformanceCounter(&counter);
  return counter.QuadPart;
}

int64_t performance_frequency() {
  LARGE_INTEGER frequency{};
  QueryPerformanceFrequency(&frequency);
  return frequency.QuadPart;
}

int64_t system_time_as_file_time() {
  FILETIME time{};
  GetSystemTimeAsFileTime(&time);
  return static_cast<int64_t>((uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime);
}

utc_time utc_now() {
  SYSTEMTIME time{};
  GetSystemTime(&time);
  return from_system_time(time);
}

utc_time local_now() {
  SYSTEMTIME time{};
  GetLocalTime(&time);
  return from_system_time(time);
}

void sleep_ms(uint32_t ms) { Sleep(ms); }
void yield_processor() { Sleep(0); }

bool begin_timer_resolution(uint32_t ms) { return timeBeginPeriod(ms) == TIMERR_NOERROR; }
void end_timer_resolution(uint32_t ms) { timeEndPeriod(ms); }

double time_scale() { return 1.0; }

}  // namespace zyra::platform
