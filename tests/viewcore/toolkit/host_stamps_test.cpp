// Host stamps of a driver: taken only into a host-counter ring, at the event the ring stamps at,
// and not by a sub-camera of a combined view; a bundle takes one stamp a frame.
#include "viewcore/toolkit/host_stamps.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace zyra
