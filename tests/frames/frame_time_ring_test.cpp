/*
 * Checks a ring that stores one time stamp per frame and converts it to UNIX seconds and
 * microseconds on request. Creating the ring fixes its slots and stamp kind, starting it pairs the
 * system time with the counter, and the put calls then number stamps from 0. Converting adds a
 * stamp's distance from the start to the start time, except for pairs, which come back as
 * delivered. A hand-set clock drives it all, so the expected times are exact.
 */
#include "frames/frame_time_ring.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace zyra {
namespace {

// A clock the test sets by hand: the counter runs at 10 MHz like a performance counter.
class manual_clock final : public stamp_clock {
 public:
  static constexpr int64_t frequency = 10'000'000;
  int64_t counter_now() const override { return counter.load(); }
  int64_t counter_frequency() const override { return frequency; }
  int64_t filetime_now() const override { return filetime; }

  // Sets the system time to a UNIX time.
  void set_unix(int64_t seconds, int64_t microseconds) {
    // FILETIME counts 100 ns units from 1601; the constant shifts that to the UNIX epoch, a second
    // is 10,000,000 units and a microsecond is 10.
    filetime = 116'444'736'000'000'000 + seconds * 10'000'000 + microseconds * 10;
  }
  // Moves only the counter and leaves the system time alone, so a later converted time can come
  // only from counter distance. Rounding keeps a product such as 71.6 * 60 * frequency from losing
  // a tick.
  void advance_seconds(double seconds) { counter += static_cast<int64_t>(std::llround(seconds * frequency)); }

  // Atomic because one thread may advance it while another reads it. It starts well above zero,
  // which leaves room for stamps from before the start.
  std::atomic<int64_t> counter{5'000'000'000};
  int64_t filetime = 0;
};

constexpr int64_t start_seconds = 1'700'000'000;

class frame_time_ring_test : public ::testing::Test {
 protected:
  // Starting 0.7 s into a second makes small offsets cross a second boundary: +0.5 s carries and
  // -0.9 s borrows.
  void SetUp() override { clock.set_unix(start_seconds, 700'000); }

  stamp_time convert(frametime_ring& ring, int32_t number) {
    // The -1 values match no expected time, so a failed conversion also fails the caller's
    // comparisons. The check below is an EXPECT because ASSERT macros cannot be used in a function
    // that returns a value.
    stamp_time time{.seconds = -1, .microseconds = -1};
    EXPECT_TRUE(ring.get(number, time)) << "stamp " << number;
    return time;
  }

  // Rings see changes made to this clock after they are constructed, so it must outlive them; as a
  // fixture member it outlasts the rings local to each test.
  manual_clock clock;
};

TEST_F(frame_time_ring_test, only_the_last_slot_count_stamps_convert) {
  frametime_ring ring(clock);
  ASSERT_TRUE(ring.create(stamp_kind::host_counter, 4));
  ring.start();
  stamp_time time;
  EXPECT_FALSE(ring.get(0, time)) << "no stamp before the first frame";
  // Ten stamps get numbers 0 to 9; with four slots only 6 to 9 remain, so 5 is already overwritten
  // and 10 does not exist yet.
  for (int frame = 0; frame < 10; ++frame) ASSERT_TRUE(ring.put_qpc());
  EXPECT_EQ(ring.newest(), 9);
  for (int number = 6; number <= 9; ++number) EXPECT_TRUE(ring.get(number, time)) << number;
  time = {.seconds = 123, .microseconds = 456};
  EXPECT_FALSE(ring.get(5, time));
  EXPECT_FALSE(ring.get(10, time));
  EXPECT_FALSE(ring.get(-1, time));
  EXPECT_EQ(time.seconds, 123) << "a refused conversion writes nothing";
}

TEST_F(frame_time_ring_test, host_counter_stamps_carry_into_the_seconds) {
  frametime_ring ring(clock);
  ASSERT_TRUE(ring.create(stamp_kind::host_counter, 8));
  ring.start();
  // 0.7 s + 1.5 s = 2.2 s, hence two whole seconds and 200,000 microseconds.
  clock.advance_seconds(1.5);
  ASSERT_TRUE(ring.put_qpc());
  const stamp_time later = convert(ring, 0);
  EXPECT_EQ(later.seconds, start_seconds + 2);
  EXPECT_EQ(later.microseconds, 200'000);
}

TEST_F(frame_time_ring_test, a_counter_value_before_the_start_borrows_from_the_seconds) {
  frametime_ring ring(clock);
  ASSERT_TRUE(ring.create(stamp_kind::footer_counter, 2));
  ring.start();
  // A footer stamp taken 0.9 s before the capture started.
  ASSERT_TRUE(ring.put(static_cast<uint64_t>(clock.counter_now() - 9'000'000)));
  const stamp_time earlier = convert(ring, 0);
  // 0.7 s - 0.9 s = -0.2 s. The microseconds must stay within 0 to 999,999, so the result is one
  // second earlier plus 800,000.
  EXPECT_EQ(earlier.seconds, start_seconds - 1);
  EXPECT_EQ(earlier.microseconds, 800'000);
}

TEST_F(frame_time_ring_test, stamp_frames_gives_one_value_to_several_frames) {
  frametime_ring ring(clock);
  ASSERT_TRUE(ring.create(stamp_kind::host_counter, 8));
  ring.start();
  clock.advance_seconds(0.25);
  // One clock reading fills numbers 0, 1 and 2, so all three convert to 0.7 s + 0.25 s.
  ASSERT_TRUE(ring.stamp_frames(3));
  EXPECT_EQ(ring.newest(), 2);
  for (int number = 0; number < 3; ++number) {
    const stamp_time time = convert(ring, number);
    EXPECT_EQ(time.seconds, start_seconds + 0);
    EXPECT_EQ(time.microseconds, 950'000);
  }
}

// The device counter holds 32 bits of microseconds and wraps about every 4295 s, so a stamp alone
// is ambiguous. In these cases the right wrap count is the one that lands nearest the host time
// elapsed. With 1 s elapsed, a stamp 2 s short of the wrap means -2 s, not 4293 s.
TEST_F(frame_time_ring_test, device_microseconds_follow_the_host_estimate_of_wraps) {
  constexpr uint64_t wrap = uint64_t{1} << 32;
  struct wrap_case {
    const char* name;
    double host_seconds;    // host time elapsed when the stamp is converted
    uint64_t stamp;         // device counter value
    int64_t device_micros;  // the stamp's time since the start
  };
  const wrap_case cases[] = {
      {"one hour, estimate 0.84", 3600.0, 3'600'000'000, 3'600'000'000},
      {"just after the first wrap, stamp before it", 71.6 * 60, wrap - 1'000'000, int64_t(wrap) - 1'000'000},
      {"just after the first wrap, stamp after it", 71.6 * 60, 5'000'000, int64_t(wrap) + 5'000'000},
      {"just before the second wrap, stamp after it", 2 * 4294.967296 - 100, 1'000, 2 * int64_t(wrap) + 1'000},
      {"just after the start, stamp before the start", 1.0, wrap - 2'000'000, -2'000'000},
  };
  for (const wrap_case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the same counter value, as the case before has advanced it.
    clock.counter = 5'000'000'000;
    frametime_ring ring(clock);
    ASSERT_TRUE(ring.create(stamp_kind::device_micros, 4));
    ring.start();
    ASSERT_TRUE(ring.put_counter(static_cast<uint32_t>(c.stamp)));
    // The clock moves after the stamp is stored, because the wrap estimate uses the host time at
    // conversion.
    clock.advance_seconds(c.host_seconds);
    const stamp_time time = convert(ring, 0);
    const int64_t micros = 700'000 + c.device_micros;
    // Integer division truncates toward zero, so negative values are rounded down by hand:
    // -1,300,000 gives -(2,299,999 / 1,000,000) = -2 seconds, which leaves 700,000 microseconds.
    const int64_t seconds = start_seconds + (micros >= 0 ? micros / 1'000'000 : -((-micros + 999'999) / 1'000'000));
    EXPECT_EQ(time.seconds, seconds);
    EXPECT_EQ(time.microseconds, micros - (seconds - start_seconds) * 1'000'000);
    EXPECT_GE(time.microseconds, 0);
    EXPECT_LT(time.microseconds, 1'000'000);
  }
}

TEST_F(frame_time_ring_test, wide_stamps_convert_with_their_overflow_count) {
  frametime_ring nanos(clock);
  ASSERT_TRUE(nanos.create(stamp_kind::nanoseconds, 4));
  nanos.start();
  ASSERT_TRUE(nanos.put(2'500'000'000));  // 2.5 s
  stamp_time time = convert(nanos, 0);
  // 0.7 s + 2.5 s = 3.2 s.
  EXPECT_EQ(time.seconds, start_seconds + 3);
  EXPECT_EQ(time.microseconds, 200'000);

  frametime_ring ticks(clock);
  ASSERT_TRUE(ticks.create(stamp_kind::device_ticks, 4));
  ticks.set_tick_frequency(int64_t{1} << 40);
  ticks.start();
  // One overflow is 2^64 ticks = 2^24 s; plus half a second.
  ASSERT_TRUE(ticks.put(uint64_t{1} << 39, 1.0));
  time = convert(ticks, 0);
  // The overflow gives 2^24 seconds; the half second added to the 0.7 s start carries one more and
  // leaves 0.2 s.
  EXPECT_EQ(time.seconds, start_seconds + (int64_t{1} << 24) + 1);
  EXPECT_EQ(time.microseconds, 200'000);
}

TEST_F(frame_time_ring_test, unusable_wide_stamps_are_refused) {
  frametime_ring ticks(clock);
  ASSERT_TRUE(ticks.create(stamp_kind::device_ticks, 4));
  ticks.start();
  // Storing needs no tick frequency, only converting does, so this same stamp converts once the
  // frequency is set.
  ASSERT_TRUE(ticks.put(1000));
  stamp_time time;
  EXPECT_FALSE(ticks.get(0, time)) << "no tick frequency";
  ticks.set_tick_frequency(1'000'000);
  EXPECT_TRUE(ticks.get(0, time));
  // The store accepts these overflow counts and the conversion refuses them: negative, not a
  // number, and too large for the resulting seconds to fit 64 bits.
  for (double overflows : {-1.0, std::nan(""), 1e30}) {
    ASSERT_TRUE(ticks.put(0, overflows));
    EXPECT_FALSE(ticks.get(ticks.newest(), time)) << overflows;
  }
}

TEST_F(frame_time_ring_test, each_store_takes_only_its_own_kind) {
  frametime_ring counter(clock);
  ASSERT_TRUE(counter.create(stamp_kind::device_micros, 4));
  counter.start();
  // True here does not mean a stamp was stored; the newest index tells that. Stores of unix pairs
  // differ: a mismatch with the ring's kind returns false.
  EXPECT_TRUE(counter.put_qpc());
  EXPECT_EQ(counter.newest(), -1) << "a device-counter ring takes no host stamp";

  frametime_ring pairs(clock);
  ASSERT_TRUE(pairs.create(stamp_kind::unix_pair, 4));
  pairs.start();
  EXPECT_FALSE(pairs.put_counter(7));
  // Four slots take indexes 0 to 3, so 4 is refused.
  EXPECT_FALSE(pairs.set_pair(4, {.seconds = 1, .microseconds = 2}));
  EXPECT_TRUE(pairs.set_pair(2, {.seconds = 1'600'000'000, .microseconds = 42}));
  EXPECT_EQ(pairs.newest(), 2);
  // A pair is already a UNIX time, so the start time is not added to it.
  const stamp_time delivered = convert(pairs, 2);
  EXPECT_EQ(delivered.seconds, 1'600'000'000);
  EXPECT_EQ(delivered.microseconds, 42);
  EXPECT_TRUE(pairs.set_pair(0, {.seconds = 5, .microseconds = 6}));
  EXPECT_EQ(pairs.newest(), 2) << "an earlier slot leaves the newest index";

  frametime_ring host(clock);
  ASSERT_TRUE(host.create(stamp_kind::host_counter, 4));
  host.start();
  EXPECT_TRUE(host.put_counter(7));
  EXPECT_EQ(host.newest(), -1);
  EXPECT_FALSE(host.put_pair({.seconds = 1, .microseconds = 2}));
}

TEST_F(frame_time_ring_test, a_ring_without_slots_or_kind_stores_nothing) {
  // Without a call to create there are no slots, so every store fails.
  frametime_ring empty(clock);
  EXPECT_FALSE(empty.put(1));
  EXPECT_FALSE(empty.stamp_frames(1));
  EXPECT_FALSE(empty.create(stamp_kind::host_counter, -1));

  frametime_ring none(clock);
  ASSERT_TRUE(none.create(stamp_kind::none, 4));
  none.start();
  EXPECT_TRUE(none.stamp_frames(2));
  EXPECT_EQ(none.newest(), -1) << "frames of a ring without a kind get no stamps";
}

TEST_F(frame_time_ring_test, a_driver_may_change_the_kind_after_the_ring_is_made) {
  frametime_ring ring(clock);
  ASSERT_TRUE(ring.create(stamp_kind::host_counter, 4));
  ring.set_kind(stamp_kind::nanoseconds);
  ring.start();
  // 1,000 ns is one microsecond past the start. Read as 10 MHz counter ticks the value would give
  // a different time, so this shows that the new kind is in force.
  ASSERT_TRUE(ring.put(1'000, 0.0));
  const stamp_time time = convert(ring, 0);
  EXPECT_EQ(time.seconds, start_seconds);
  EXPECT_EQ(time.microseconds, 700'001);
}

TEST_F(frame_time_ring_test, a_new_clock_serves_from_the_next_start) {
  frametime_ring ring;
  ASSERT_TRUE(ring.create(stamp_kind::host_counter, 2));
  ring.set_clock(clock);
  // Starting is what reads the clock, so the replacement must be set before it.
  ring.start();
  EXPECT_EQ(ring.start_time().seconds, start_seconds);
  EXPECT_EQ(ring.start_time().microseconds, 700'000);
}

TEST_F(frame_time_ring_test, a_restart_forgets_the_stamps_of_the_last_capture) {
  frametime_ring ring(clock);
  ASSERT_TRUE(ring.create(stamp_kind::host_counter, 4));
  ring.start();
  ASSERT_TRUE(ring.stamp_frames(3));
  clock.set_unix(start_seconds + 100, 0);
  // Numbering begins at 0 again and the start time is read anew, so stamp 0 of the last capture is
  // gone until a new one is stored.
  ring.start();
  stamp_time time;
  EXPECT_FALSE(ring.get(0, time));
  ASSERT_TRUE(ring.put_qpc());
  EXPECT_EQ(convert(ring, 0).seconds, start_seconds + 100);
}

// Conversions run on other threads while the frame thread keeps stamping.
TEST_F(frame_time_ring_test, conversions_race_the_writer_safely) {
  frametime_ring ring(clock);
  ASSERT_TRUE(ring.create(stamp_kind::host_counter, 8));
  ring.start();
  std::atomic<bool> done{false};
  std::thread reader([&] {
    stamp_time time;
    while (!done.load()) {
      const int32_t newest = ring.newest();
      // The writer may lap the eight slots between the two calls, so a refused conversion is a
      // valid outcome and is skipped; only a time that was delivered is checked.
      if (newest >= 0 && ring.get(newest, time)) {
        EXPECT_GE(time.seconds, start_seconds);
      }
    }
  });
  for (int frame = 0; frame < 20'000; ++frame) {
    clock.counter += 1000;
    ASSERT_TRUE(ring.put_qpc());
  }
  // The reader loops until it sees this flag, so it must be set before the join.
  done = true;
  reader.join();
  EXPECT_EQ(ring.newest(), 19'999);
}

}  // namespace
}  // namespace zyra
