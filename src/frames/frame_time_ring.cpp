#include "frames/frame_time_ring.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <new>

#include "platform/time.h"

namespace zyra {

namespace {

constexpr int64_t micros_per_second = 1'000'000;
constexpr int64_t nanos_per_second = 1'000'000'000;
// 100-ns units from 1601-01-01 (the file-time epoch) to 1970-01-01.
constexpr int64_t filetime_unix_offset = 116'444'736'000'000'000;
constexpr int64_t filetime_per_second = 10'000'000;
constexpr int32_t narrow_counter_bits = 32;
constexpr int32_t wide_counter_bits = 64;
// A device counter stamp this close after a wrap of the host's estimate predates the wrap; this
// close before the next one, it follows it.
constexpr double wrap_just_passed = 0.1;
constexpr double wrap_imminent = 0.9;

using uint128 = unsigned __int128;
using int128 = __int128;

constexpr int64_t floor_div(int64_t value, int64_t divisor) {
  const int64_t quotient = value / divisor;
  return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? quotient - 1 : quotient;
}

constexpr uint64_t pack_pair(stamp_time time) {
  return static_cast<uint64_t>(static_cast<uint32_t>(time.seconds)) |
         (static_cast<uint64_t>(static_cast<uint32_t>(time.microseconds)) << 32);
}

constexpr stamp_time unpack_pair(uint64_t word) {
  return {.seconds = static_cast<int32_t>(static_cast<uint32_t>(word)),
          .microseconds = static_cast<int32_t>(static_cast<uint32_t>(word >> 32))};
}

// The host's performance counter and system time, from the platform layer.
class platform_stamp_clock final : public stamp_clock {
 public:
  int64_t counter_now() const override { return platform::performance_counter(); }
  int64_t counter_frequency() const override { return platform::performance_frequency(); }
  int64_t filetime_now() const override { return platform::system_time_as_file_time(); }
};

}  // namespace

const stamp_clock& host_stamp_clock() {
  static const platform_stamp_clock clock;
  return clock;
}

frametime_ring::frametime_ring(const stamp_clock& clock)
    : m_clock(&clock), m_counterFrequency(clock.counter_frequency()) {}

void frametime_ring::set_clock(const stamp_clock& clock) {
  m_clock = &clock;
  m_counterFrequency = clock.counter_frequency();
}

bool frametime_ring::create(stamp_kind kind, int32_t slot_count) {
  free();
  if (slot_count < 0) return false;
  if (slot_count > 0) {
    m_slots.reset(new (std::nothrow) slot[static_cast<size_t>(slot_count)]);
    if (!m_slots) return false;
  }
  m_kind = kind;
  m_slotCount = slot_count;
  return true;
}

void frametime_ring::start() {
  const int64_t since_unix = m_clock->filetime_now() - filetime_unix_offset;
  const int64_t seconds = floor_div(since_unix, filetime_per_second);
  m_start = {.seconds = static_cast<int32_t>(seconds),
             .microseconds = static_cast<int32_t>(floor_div(since_unix, 10) - seconds * micros_per_second)};
  m_startCounter = m_clock->counter_now();
  m_wrapEstimate.store(0.0, std::memory_order_relaxed);
  const bool wide = m_kind == stamp_kind::nanoseconds || m_kind == stamp_kind::device_ticks;
  m_subKind = m_kind == stamp_kind::nanoseconds ? 2 : m_kind == stamp_kind::device_ticks ? 3 : 1;
  m_counterBits = wide ? wide_counter_bits : narrow_counter_bits;
  m_newest.store(-1, std::memory_order_release);
}

void frametime_ring::free() {
  m_slots.reset();
  m_slotCount = 0;
  m_kind = stamp_kind::none;
  m_newest.store(-1, std::memory_order_release);
}

frametime_ring::slot& frametime_ring::slot_of(int64_t number) const {
  return m_slots[static_cast<size_t>(number % m_slotCount)];
}

// The slot is complete before the newest index moves to it, so a conversion never reads a half-written stamp.
void frametime_ring::store_next(uint64_t low, uint64_t high) {
  const int32_t number = static_cast<int32_t>(static_cast<uint32_t>(m_newest.load(std::memory_order_relaxed)) + 1u);
  if (number < 0) return;  // the stamp numbers are spent; newer frames go without stamps
  slot& target = slot_of(number);
  target.low.store(low, std::memory_order_relaxed);
  target.high.store(high, std::memory_order_relaxed);
  m_newest.store(number, std::memory_order_release);
}

bool frametime_ring::put_qpc() {
  if (m_kind != stamp_kind::host_counter) return true;
  if (!has_slots()) return false;
  store_next(static_cast<uint64_t>(m_clock->counter_now()), 0);
  return true;
}

bool frametime_ring::stamp_frames(int32_t count) {
  if (!has_slots()) return false;
  if (m_kind == stamp_kind::none) return true;
  const auto now = static_cast<uint64_t>(m_clock->counter_now());
  for (int32_t frame = 0; frame < count; ++frame) store_next(now, 0);
  return true;
}

bool frametime_ring::put_counter(uint32_t value) {
  if (m_kind == stamp_kind::host_counter) return true;
  if (m_kind != stamp_kind::device_micros || !has_slots()) return false;
  store_next(value, 0);
  return true;
}

bool frametime_ring::put(uint64_t value, double overflows) {
  if (!has_slots()) return false;
  store_next(value, std::bit_cast<uint64_t>(overflows));
  return true;
}

bool frametime_ring::set_pair(int32_t index, stamp_time time) {
  if (m_kind != stamp_kind::unix_pair || index < 0 || index >= m_slotCount) return false;
  m_slots[static_cast<size_t>(index)].low.store(pack_pair(time), std::memory_order_relaxed);
  int32_t newest = m_newest.load(std::memory_order_relaxed);
  while (newest < index && !m_newest.compare_exchange_weak(newest, index, std::memory_order_release)) {
  }
  return true;
}

bool frametime_ring::put_pair(stamp_time time) {
  if (m_kind != stamp_kind::unix_pair || !has_slots()) return false;
  store_next(pack_pair(time), 0);
  return true;
}

// The fill is written before the newest index moves past it, so a conversion reads either the old
// stamps or the filled ones, never a place the ring does not hold.
bool frametime_ring::skip(int32_t number, uint64_t fill) {
  if (!has_slots()) return false;
  const int64_t next = int64_t{m_newest.load(std::memory_order_relaxed)} + 1;
  if (number <= next) return true;
  for (int64_t place = std::max<int64_t>(next, int64_t{number} - m_slotCount); place < number; ++place) {
    slot& target = slot_of(place);
    target.low.store(fill, std::memory_order_relaxed);
    target.high.store(0, std::memory_order_relaxed);
  }
  m_newest.store(number - 1, std::memory_order_release);
  return true;
}

bool frametime_ring::get(int32_t number, stamp_time& time) {
  const int32_t newest = m_newest.load(std::memory_order_acquire);
  if (!has_slots() || newest < 0 || number > newest || int64_t{number} <= int64_t{newest} - m_slotCount) return false;
  const slot& stamp = slot_of(number);
  const uint64_t low = stamp.low.load(std::memory_order_relaxed);
  switch (m_kind) {
    case stamp_kind::none:
      return false;
    case stamp_kind::unix_pair:
      time = unpack_pair(low);
      return true;
    case stamp_kind::device_micros:
      return convert_device_micros(low, time);
    case stamp_kind::nanoseconds:
      return convert_wide(low, std::bit_cast<double>(stamp.high.load(std::memory_order_relaxed)), nanos_per_second,
                          time);
    case stamp_kind::device_ticks:
      if (m_tickFrequency < 1) return false;
      return convert_wide(low, std::bit_cast<double>(stamp.high.load(std::memory_order_relaxed)),
                          static_cast<uint64_t>(m_tickFrequency), time);
    case stamp_kind::host_counter:
    case stamp_kind::footer_counter:
    default:
      return convert_host_counter(low, time);
  }
}

bool frametime_ring::convert_host_counter(uint64_t stamp, stamp_time& time) const {
  if (m_counterFrequency < 1) return false;
  const int128 elapsed = int128{static_cast<int64_t>(stamp)} - m_startCounter;
  const int128 micros = elapsed * micros_per_second / m_counterFrequency;
  if (micros > std::numeric_limits<int64_t>::max() / 2 || micros < std::numeric_limits<int64_t>::min() / 2)
    return false;
  return offset_start(0, static_cast<int64_t>(micros), time);
}

// The host clock tells how many times the device counter has wrapped since the start; a stamp read
// just after a wrap may still belong before it, and one read just before may already follow it.
bool frametime_ring::convert_device_micros(uint64_t stamp, stamp_time& time) {
  if (m_counterFrequency < 1) return false;
  const int32_t bits = m_counterBits > 0 && m_counterBits < wide_counter_bits ? m_counterBits : narrow_counter_bits;
  const double period = std::ldexp(1.0, bits);
  const uint64_t half = uint64_t{1} << (bits - 1);
  const int128 elapsed_now = int128{m_clock->counter_now() - m_startCounter} * micros_per_second / m_counterFrequency;
  const double estimate = static_cast<double>(elapsed_now) / period;
  m_wrapEstimate.store(estimate, std::memory_order_relaxed);
  const double whole = std::trunc(estimate);
  int64_t wraps = static_cast<int64_t>(whole);
  const double fraction = estimate - whole;
  if (fraction < wrap_just_passed && stamp > half) --wraps;
  if (fraction > wrap_imminent && stamp < half) ++wraps;
  const int128 total = int128{static_cast<int64_t>(stamp)} + int128{wraps} * (int128{1} << bits);
  if (total > std::numeric_limits<int64_t>::max() / 2 || total < std::numeric_limits<int64_t>::min() / 2) return false;
  return offset_start(0, static_cast<int64_t>(total), time);
}

// A stamp of `low` + `overflows` × 2^64 units at `per_second` units a second since the start.
bool frametime_ring::convert_wide(uint64_t low, double overflows, uint64_t per_second, stamp_time& time) const {
  if (!std::isfinite(overflows) || overflows < 0 || overflows >= std::ldexp(1.0, 63)) return false;
  const uint128 units = (uint128{static_cast<uint64_t>(overflows)} << 64) | low;
  const uint128 seconds = units / per_second;
  const uint128 micros = units % per_second * micros_per_second / per_second;
  if (seconds > static_cast<uint128>(std::numeric_limits<int32_t>::max())) return false;
  return offset_start(static_cast<int64_t>(seconds), static_cast<int64_t>(micros), time);
}

// Start time plus the elapsed time, with the microseconds kept in 0 to 999,999.
bool frametime_ring::offset_start(int64_t elapsed_seconds, int64_t elapsed_micros, stamp_time& time) const {
  const int64_t micros = m_start.microseconds + elapsed_micros;
  const int64_t seconds = m_start.seconds + elapsed_seconds + floor_div(micros, micros_per_second);
  if (seconds < std::numeric_limits<int32_t>::min() || seconds > std::numeric_limits<int32_t>::max()) return false;
  time = {.seconds = static_cast<int32_t>(seconds),
          .microseconds = static_cast<int32_t>(micros - floor_div(micros, micros_per_second) * micros_per_second)};
  return true;
}

}  // namespace zyra
