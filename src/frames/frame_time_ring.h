// The time stamps of a view's last frames, one a frame, taken from the host's performance counter at
// a frame event or delivered by the camera or grabber, and converted on request into UNIX seconds and
// microseconds anchored on the system time read at capture start.
//
// One thread (the one handling the view's frame events) adds stamps; copy workers and host threads
// convert them at the same time. A stamp is written into its slot before the newest index moves to it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace zyra {

// Where a stamp comes from, and so how it converts.
enum class stamp_kind : int32_t {
  none = 0,            // slots, but no stamps: frames are delivered with stamps 0
  host_counter = 1,    // the performance counter at the frame event
  unix_pair = 2,       // seconds and microseconds as the grabber delivers them
  device_micros = 3,   // a wrapping 32-bit device counter in microseconds
  nanoseconds = 4,     // elapsed nanoseconds since the start, with a count of 2^64 overflows
  device_ticks = 5,    // elapsed device ticks at `tick_frequency`, with a count of 2^64 overflows
  footer_counter = 6,  // host counter values taken from frame footers; converts as host_counter
};

// Wall-clock time of a stamp.
struct stamp_time {
  int32_t seconds = 0;
  int32_t microseconds = 0;  // 0 to 999,999
};

// The host clocks the ring reads; tests hand in their own.
class stamp_clock {
 public:
  virtual ~stamp_clock() = default;
  virtual int64_t counter_now() const = 0;
  virtual int64_t counter_frequency() const = 0;  // ticks a second
  // The system time in 100-ns units since 1601-01-01.
  virtual int64_t filetime_now() const = 0;
};
const stamp_clock& host_stamp_clock();

class frametime_ring {
 public:
  // Bytes a slot holds; every kind fits, so a driver may change the kind after the ring is made.
  static constexpr int32_t slot_bytes = 16;

  explicit frametime_ring(const stamp_clock& clock = host_stamp_clock());
  frametime_ring(const frametime_ring&) = delete;
  frametime_ring& operator=(const frametime_ring&) = delete;
  // Hands the ring another clock (tests of the views do); takes effect at the next start.
  void set_clock(const stamp_clock& clock);

  // Makes `slot_count` zeroed slots for stamps of `kind`; false when they cannot be allocated.
  bool create(stamp_kind kind, int32_t slot_count);
  // Capture start: reads the start time and counter; no stamp is held afterwards.
  void start();
  void free();

  // Host counter now into the next slot; only a host_counter ring stores it, other kinds answer true.
  bool put_qpc();
  // One host counter value into the next `count` slots, for several frames of one event.
  bool stamp_frames(int32_t count);
  // A device microseconds counter into the next slot; a host_counter ring ignores it.
  bool put_counter(uint32_t value);
  // A raw stamp into the next slot whatever the kind: the low 64 bits and the 2^64 overflows.
  bool put(uint64_t value, double overflows = 0.0);
  // A delivered pair into slot `index`; the newest index rises to it.
  bool set_pair(int32_t index, stamp_time time);
  bool put_pair(stamp_time time);
  // Frames up to `number` - 1 brought no stamp of their own (lost, or reached only now): their places
  // take `fill` as a raw stamp, at most one ring's worth of them, the last before `number`, so that
  // the next stamp stored is frame `number`'s. Nothing moves when `number` is not past the next
  // place; false without slots.
  bool skip(int32_t number, uint64_t fill);

  // Converts stamp `number` (counting from 0 at capture start); false when it has left the ring.
  bool get(int32_t number, stamp_time& time);

  stamp_kind kind() const { return m_kind; }
  void set_kind(stamp_kind kind) { m_kind = kind; }
  int32_t slot_count() const { return m_slotCount; }
  int32_t newest() const { return m_newest.load(std::memory_order_acquire); }
  int32_t stamp_event() const { return m_stampEvent; }
  void set_stamp_event(int32_t event) { m_stampEvent = event; }
  void set_tick_frequency(int64_t ticks_per_second) { m_tickFrequency = ticks_per_second; }
  stamp_time start_time() const { return m_start; }
  // The host counter of the ring's clock now, as a host-counter stamp holds it.
  int64_t counter_now() const { return m_clock->counter_now(); }

 private:
  // A slot as two words, so that a conversion racing the writer never reads a torn word.
  struct slot {
    std::atomic<uint64_t> low{0};
    std::atomic<uint64_t> high{0};
  };

  bool has_slots() const { return m_slotCount > 0; }
  slot& slot_of(int64_t number) const;
  void store_next(uint64_t low, uint64_t high);
  bool convert_host_counter(uint64_t stamp, stamp_time& time) const;
  bool convert_device_micros(uint64_t stamp, stamp_time& time);
  bool convert_wide(uint64_t low, double overflows, uint64_t per_second, stamp_time& time) const;
  bool offset_start(int64_t elapsed_seconds, int64_t elapsed_micros, stamp_time& time) const;

  const stamp_clock* m_clock;
  stamp_kind m_kind = stamp_kind::none;
  int32_t m_subKind = 0;
  int32_t m_counterBits = 0;  // width of the device counter
  int64_t m_tickFrequency = 0;
  std::unique_ptr<slot[]> m_slots;
  int32_t m_slotCount = 0;
  int32_t m_stampEvent = 0;  // host event at which frames are stamped: 1 transferred, 8 exposure end
  stamp_time m_start;
  std::atomic<double> m_wrapEstimate{0.0};  // device counter wraps since the start, at the last conversion
  int64_t m_counterFrequency = 0;
  int64_t m_startCounter = 0;
  std::atomic<int32_t> m_newest{-1};
};

}  // namespace zyra
