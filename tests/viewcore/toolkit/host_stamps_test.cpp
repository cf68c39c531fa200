// Host stamps of a driver: taken only into a host-counter ring, at the event the ring stamps at,
// and not by a sub-camera of a combined view; a bundle takes one stamp a frame. A frame that the
// copy reaches before its event is stamped then, once, and its event stamps nothing. A view that
// numbers its frames by their place gives each its own number, whatever its event carries.
#include "viewcore/toolkit/host_stamps.h"

#include <gtest/gtest.h>

#include <vector>

#include "../test_view.h"

namespace zyra {
namespace {

// A clock that stands still.
class fixed_clock : public stamp_clock {
 public:
  int64_t counter_now() const override { return 1234; }
  int64_t counter_frequency() const override { return 1000; }
  int64_t filetime_now() const override { return 0; }
};

TEST(host_stamps, are_taken_into_a_host_counter_ring_at_its_event_by_a_view_without_a_parent) {
  struct stamp_case {
    const char* what;
    stamp_kind kind;
    host_event ringEvent;
    host_event moment;
    bool hasParent;
    int32_t frames;
    int32_t newest;  // -1: no stamp
  };
  const stamp_case cases[] = {
      {"one frame at transfer", stamp_kind::host_counter, host_event::frame_transferred, host_event::frame_transferred,
       false, 1, 0},
      {"a bundle of three", stamp_kind::host_counter, host_event::exposure_end, host_event::exposure_end, false, 3, 2},
      {"another event", stamp_kind::host_counter, host_event::exposure_end, host_event::frame_transferred, false, 1,
       -1},
      {"a sub-camera", stamp_kind::host_counter, host_event::frame_transferred, host_event::frame_transferred, true, 1,
       -1},
      {"device stamps", stamp_kind::device_micros, host_event::frame_transferred, host_event::frame_transferred, false,
       1, -1},
  };
  const fixed_clock clock;
  for (const stamp_case& each : cases) {
    testing::test_view view;
    testing::test_view parent;
    view.m_frameTimes.set_clock(clock);
    ASSERT_TRUE(view.m_frameTimes.create(each.kind, 4));
    view.m_frameTimes.set_stamp_event(static_cast<int32_t>(each.ringEvent));
    view.m_frameTimes.start();
    if (each.hasParent) view.m_parentView = &parent;
    EXPECT_EQ(stamp_host_frames(view, each.moment, each.frames), each.newest >= 0) << each.what;
    EXPECT_EQ(view.m_frameTimes.newest(), each.newest) << each.what;
  }
}

// A clock that the test moves, in milliseconds, anchored on 1970-01-01.
class moving_clock : public stamp_clock {
 public:
  int64_t counter_now() const override { return now; }
  int64_t counter_frequency() const override { return 1000; }
  int64_t filetime_now() const override { return k_unixEpochFiletime; }
  int64_t now = 0;

 private:
  static constexpr int64_t k_unixEpochFiletime = 116444736000000000;
};

// Milliseconds since the start at which frame `number` was stamped; -1 when it holds no stamp.
int64_t stamped_at(frametime_ring& ring, int32_t number) {
  stamp_time time;
  if (!ring.get(number, time)) return -1;
  return int64_t{time.seconds} * 1000 + time.microseconds / 1000;
}

TEST(host_stamps, each_frame_is_stamped_once_by_its_event_or_by_a_copy_that_comes_first) {
  enum class step { event, other_event, copy, restart };
  struct order_case {
    const char* what;
    int64_t now;
    step action;
    int32_t value;   // frames the event reports, or the frames below which the copy takes stamps
    int32_t newest;  // the newest stamp afterwards
    int64_t at;      // when the newest was stamped
  };
  const order_case cases[] = {
      {"frame 0's event", 10, step::event, 1, 0, 10},
      {"frame 0's copy", 15, step::copy, 1, 0, 10},
      {"frame 1's copy before its event", 20, step::copy, 2, 1, 20},
      {"frame 1's late event", 30, step::event, 1, 1, 20},
      {"a bundle of frames 2 and 3", 40, step::event, 2, 3, 40},
      {"an event the ring does not stamp at", 45, step::other_event, 1, 3, 40},
      {"frame 5's event while frame 4's is late", 50, step::event, 1, 4, 50},
      {"frame 5's copy", 60, step::copy, 6, 5, 60},
      {"frame 4's late event", 70, step::event, 1, 5, 60},
      // Frames 6 to 19 reached only by a copy, more than the ring's eight: frame 19 keeps its number.
      {"a copy past a gap longer than the ring", 80, step::copy, 20, 19, 80},
      {"the next capture", 100, step::restart, 0, -1, -1},
      {"its frame 0's copy before its event", 110, step::copy, 1, 0, 10},
      {"its frame 0's late event", 120, step::event, 1, 0, 10},
  };
  moving_clock clock;
  testing::test_view view;
  frametime_ring& ring = view.m_frameTimes;
  ring.set_clock(clock);
  ASSERT_TRUE(ring.create(stamp_kind::host_counter, 8));
  ring.set_stamp_event(static_cast<int32_t>(host_event::frame_transferred));
  ring.start();
  host_stamp_order order;
  order.restart();
  for (const order_case& each : cases) {
    clock.now = each.now;
    switch (each.action) {
      case step::event:
        order.on_event(view, host_event::frame_transferred, each.value);
        break;
      case step::other_event:
        order.on_event(view, host_event::exposure_end, each.value);
        break;
      case step::copy:
        order.catch_up(view, each.value);
        break;
      case step::restart:
        ring.start();
        order.restart();
        break;
    }
    EXPECT_EQ(ring.newest(), each.newest) << each.what;
    EXPECT_EQ(stamped_at(ring, each.newest), each.at) << each.what;
  }
}

// Five frame events number frames 0 to 4 by the order they come in, whatever the grabber's events
// carry: in one entry a frame and in a bundle of two entries a frame, wrapping in a ring of four.
TEST(host_stamps, frame_events_number_the_frames_by_their_place_among_the_captures_frames) {
  struct place_case {
    const char* what;
    int32_t views;
    std::vector<int32_t> ring;
  };
  const place_case cases[] = {
      {"one entry a frame", 1, {4, 1, 2, 3}},  // frame 4 took frame 0's place
      {"a bundle of two", 2, {8, 9, 6, 7}},    // frame 4's two entries took frame 2's places
  };
  for (const place_case& each : cases) {
    testing::test_view view;
    ASSERT_EQ(view.alloc_frame_arrays(4).code(), ZYRA_OK);
    view.m_bufferLayoutB = each.views;
    view.offer(prop_index::frame_stamp_producer, {.min = 1, .max = 6, .value = 2});  // ZYRA MODULE
    int32_t frames = 5;
    ASSERT_EQ(view.setup_captureformat(frames).code(), ZYRA_OK) << each.what;
    for (int32_t event = 0; event < 5; ++event) ASSERT_EQ(push_frame_place(view).code(), ZYRA_OK) << each.what;
    EXPECT_EQ(view.m_frameIndexRing, each.ring) << each.what;
    EXPECT_EQ(view.m_frameIndexPushed.load(), 5 * each.views) << each.what;
  }
}

}  // namespace
}  // namespace zyra
