// What the cameras of a pair report through their adapters: the host frame both fill goes back to
// the owner once, when both cameras have released it; a camera's own frame pointers are none.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "../viewcore/test_grab.h"
#include "fake_camera.h"
#include "multiview/combined_view.h"
#include "viewcore/device_values.h"

namespace zyra {
namespace {

using testing::camera_pair;
using testing::combine;

// An owner that notes the frames released to it and answers nothing else.
class release_log : public test::counting_owner {
 public:
  std::vector<std::pair<uint8_t*, int32_t>> released;
  int32_t completes = 0;
  uint8_t shared = 0;  // the one frame both cameras fill

  void release_dest_frame(uint8_t* frame, int32_t index) override { released.emplace_back(frame, index); }
  uint8_t* get_dest_frame(int32_t) override { return &shared; }
  void on_capture_complete() override { ++completes; }
};

struct opened_pair {
  camera_pair pair{{}, {}};
  release_log owner;
  std::unique_ptr<viewmulti> view = combine(pair);
  opened_pair() { EXPECT_EQ(view->open(&owner).code(), ZYRA_OK); }
  callback_fromview& first() { return *pair.first->m_owner; }
  callback_fromview& second() { return *pair.second->m_owner; }
};

uint8_t g_frames[2];

TEST(subview_callback, a_frame_goes_back_once_both_cameras_released_it) {
  opened_pair opened;
  opened.first().release_dest_frame(&g_frames[0], 7);
  EXPECT_TRUE(opened.owner.released.empty());
  opened.second().release_dest_frame(&g_frames[1], 7);
  ASSERT_EQ(opened.owner.released.size(), 1u);
  EXPECT_EQ(opened.owner.released[0], std::make_pair(&g_frames[0], 7));
}

TEST(subview_callback, a_camera_gone_on_to_the_next_frame_holds_the_release_back) {
  opened_pair opened;
  opened.first().release_dest_frame(&g_frames[0], 7);
  opened.first().release_dest_frame(&g_frames[0], 8);
  opened.second().release_dest_frame(&g_frames[1], 7);
  EXPECT_TRUE(opened.owner.released.empty());
}

// A camera's frame event fills its frame index ring as its capture was set up: an entry for each
// bundled frame, or one for a bundle that arrives in one buffer. A FRAME STAMP PRODUCER that changes
// after the set-up, as the pair rewrites its cameras' ranges, changes nothing.
TEST(subview_callback, a_frame_event_fills_the_index_ring_as_the_capture_was_set_up) {
  for (const bool inOneBuffer : {false, true}) {
    SCOPED_TRACE(inOneBuffer ? "a bundle in one buffer" : "each bundled frame");
    opened_pair opened;
    testing::fake_camera& camera = *opened.pair.first;
    ASSERT_EQ(camera.alloc_frame_arrays(4).code(), ZYRA_OK);
    camera.m_bufferLayoutB = 2;
    camera.m_bundleInOneBuffer = inOneBuffer;
    camera.offer(prop_index::frame_stamp_producer, {.min = 1, .max = 6, .value = 2});  // ZYRA MODULE
    int32_t frames = 1;
    ASSERT_EQ(opened.view->setup_captureformat(frames).code(), ZYRA_OK);
    camera.property(prop_index::frame_stamp_producer).set_value(1);
    opened.first().on_view_event(make_view_event(view_event::frames_captured, 5), 0);
    const std::vector<int32_t> filled =
        inOneBuffer ? std::vector<int32_t>{5, 0, 0, 0} : std::vector<int32_t>{10, 11, 0, 0};
    EXPECT_EQ(camera.m_frameIndexRing, filled);
  }
}

// A camera whose copy asks for its next frame while the pair stops, and while the other camera still
// fills the frame before, gets none: it would write its half of the next frame over that one. One
// whose partner is done with the frame before gets the frame as ever.
TEST(subview_callback, a_camera_ahead_of_the_other_at_a_stop_gets_no_frame) {
  opened_pair opened;
  opened.first().release_dest_frame(&g_frames[0], 4);
  opened.second().release_dest_frame(&g_frames[1], 4);
  opened.first().release_dest_frame(&g_frames[0], 5);
  std::vector<uint8_t*> given;
  opened.pair.second->m_whileStopping = [&] {
    given.push_back(opened.first().get_dest_frame(6));
    given.push_back(opened.second().get_dest_frame(5));
  };
  EXPECT_EQ(opened.view->stop_capture().code(), ZYRA_OK);
  EXPECT_EQ(given, (std::vector<uint8_t*>{nullptr, &opened.owner.shared}));
  EXPECT_EQ(opened.first().get_dest_frame(5), &opened.owner.shared);
}

TEST(subview_callback, a_camera_finds_no_frame_pointer_of_its_own) {
  opened_pair opened;
  uint8_t* pointer = nullptr;
  EXPECT_FALSE(opened.first().get_frame_pointer(0, 0, pointer));
  EXPECT_FALSE(opened.second().find_frame_pointer(0, 0, pointer));
}

// Each camera ends its own part of a snap. While the other still captures towards its last frame
// the end waits for it; a camera that failed or stopped mid-snap ends nothing, and the other's end
// then stops the pair at once.
struct snap_end_case {
  const char* name;
  bool secondCaptures;   // camera 2 still captures when camera 1 ends its snap
  int32_t endsAtFirst;   // ends that reach the owner with camera 1's
  int32_t endsAtSecond;  // and once camera 2 has ended too
};

class snap_end_of_pair : public ::testing::TestWithParam<snap_end_case> {};

TEST_P(snap_end_of_pair, reaches_the_owner_once) {
  const snap_end_case& each = GetParam();
  opened_pair opened;
  opened.pair.first->m_status = capture_status_busy;
  opened.pair.second->m_status = each.secondCaptures ? capture_status_busy : capture_status_ready;
  opened.first().on_capture_complete();
  EXPECT_EQ(opened.first().request_capture_stop().code(), ZYRA_OK);
  EXPECT_EQ(opened.owner.completes, each.endsAtFirst);
  EXPECT_EQ(opened.owner.stopRequests.load(), each.endsAtFirst);
  opened.second().on_capture_complete();
  opened.second().request_capture_stop().ignore();
  EXPECT_EQ(opened.owner.completes, each.endsAtSecond);
  EXPECT_EQ(opened.owner.stopRequests.load(), each.endsAtSecond);
}

const snap_end_case k_snapEnds[] = {
    {"both_capture_the_last_camera_ends_it", true, 0, 1},
    {"a_camera_that_failed_mid_snap_lets_the_other_end_it", false, 1, 1},
};

INSTANTIATE_TEST_SUITE_P(subview_callback, snap_end_of_pair, ::testing::ValuesIn(k_snapEnds),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zyra
