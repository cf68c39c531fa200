#include "module/frame_resolution.h"

#include <gtest/gtest.h>

#include "../viewcore/test_view.h"

namespace zyra {
namespace {

// A destination set of `frames` ring frames of 16 bytes, each frame's first byte its slot.
struct ring_fixture {
  framebuf frames;
  explicit ring_fixture(int32_t count) {
    EXPECT_EQ(frames.alloc(16, count, 2, true), count);
    for (int32_t slot = 0; slot < count; ++slot) frames.get_frames()[slot][0] = static_cast<uint8_t>(slot);
  }
  result resolve(const frame_request& request, resolved_frame& found) {
    return resolve_frame(request, frames, ZYRAERR_NOTREADY, found);
  }
};

TEST(frame_resolution, the_host_index_is_checked_against_the_newest_frame) {
  ring_fixture ring(8);
  resolved_frame found;
  ASSERT_EQ(ring.resolve({.index = -1, .frame_count = 8, .ring_total = 8, .newest = 5}, found).code(), ZYRA_OK);
  EXPECT_EQ(found.frame, 5);
  EXPECT_EQ(found.shown_index, 5);
  EXPECT_EQ(found.data[0], 5);
  EXPECT_EQ(ring.resolve({.index = 6, .frame_count = 8, .ring_total = 8, .newest = 5}, found).code(), ZYRAERR_BUSY);
  EXPECT_EQ(ring.resolve({.index = 9, .frame_count = 8, .ring_total = 8, .newest = 12}, found).code(),
            ZYRAERR_INVALIDFRAMEINDEX);
  ASSERT_EQ(ring.resolve({.index = 3, .frame_count = 8, .ring_total = 8, .newest = 12}, found).code(), ZYRA_OK);
  EXPECT_EQ(found.slot, 3);
  EXPECT_EQ(ring.resolve({.index = -1, .frame_count = 8, .ring_total = 8, .newest = -1}, found).code(), ZYRAERR_BUSY);
  EXPECT_EQ(ring.resolve({.index = 0, .frame_count = 0, .ring_total = 0, .newest = 3}, found).code(), ZYRAERR_NOTREADY);
}

TEST(frame_resolution, direct_capture_names_the_last_frames_the_device_wrote) {
  // Four host frames in a ring of six, newest frame 9.
  const int32_t expected_slot[] = {2, 3, 0, 1};
  for (int32_t index = 0; index < 4; ++index) {
    resolved_frame found;
    ASSERT_EQ(locate_frame({.index = index, .frame_count = 4, .ring_total = 6, .newest = 9, .device_ring = true}, found)
                  .code(),
              ZYRA_OK);
    EXPECT_EQ(found.slot, expected_slot[index]) << index;
  }
  resolved_frame newest;
  ASSERT_EQ(
      locate_frame({.index = -1, .frame_count = 4, .ring_total = 6, .newest = 9, .device_ring = true}, newest).code(),
      ZYRA_OK);
  EXPECT_EQ(newest.slot, 3);
  EXPECT_EQ(newest.shown_index, 1);
}

// After the grabber lost two frames it fills its buffers two ahead of the host's numbers: frames 6
// to 9 lie in slots 2 to 5, and a frame that no slot holds is gone, not the frame its number's
// slot holds now.
TEST(frame_resolution, direct_capture_finds_each_frame_in_the_buffer_that_holds_it) {
  testing::test_view view;
  view.m_deviceFrameTables.slots = {-1, -1, 6, 7, 8, 9};
  const frame_request asked{.frame_count = 4, .ring_total = 6, .newest = 9, .device_ring = true, .holder = &view};
  const int32_t expected_slot[] = {4, 5, 2, 3};  // host indices 0 to 3: frames 8, 9, 6 and 7
  for (int32_t index = 0; index < 4; ++index) {
    frame_request request = asked;
    request.index = index;
    resolved_frame found;
    ASSERT_EQ(locate_frame(request, found).code(), ZYRA_OK) << index;
    EXPECT_EQ(found.slot, expected_slot[index]) << index;
  }
  view.m_deviceFrameTables.slots[2] = -1;  // frame 6 was lost
  frame_request lost = asked;
  lost.index = 2;
  resolved_frame found;
  EXPECT_EQ(locate_frame(lost, found).code(), ZYRAERR_FRAMEGONE);
}

TEST(frame_resolution, a_flagged_frame_is_refused_and_takes_nothing) {
  ring_fixture ring(4);
  struct row {
    frame_status kind;
    int32_t answer;
  };
  const row rows[] = {{frame_status::pending, ZYRAERR_DELAYEDFRAME},
                      {frame_status::failed, ZYRAERR_VIEWLOSTFRAME},
                      {frame_status::dropped, ZYRAERR_VIEWDROPPEDFRAME}};
  resolved_frame taken;
  ASSERT_EQ(ring.resolve({.index = 0, .frame_count = 4, .ring_total = 4, .newest = 3}, taken).code(), ZYRA_OK);
  for (const row& r : rows) {
    ASSERT_TRUE(ring.frames.set_status(2, static_cast<uint32_t>(r.kind) | 2));
    resolved_frame found;
    EXPECT_EQ(ring.resolve({.index = 2, .frame_count = 4, .ring_total = 4, .newest = 3}, found).code(), r.answer);
    // The frame lent before stays lent: its slot is still empty.
    EXPECT_EQ(ring.frames.get_frames()[0], nullptr);
  }
  ASSERT_TRUE(ring.frames.set_status(2, static_cast<uint32_t>(frame_status::copied) | 2));
  resolved_frame next;
  ASSERT_EQ(ring.resolve({.index = 3, .frame_count = 4, .ring_total = 4, .newest = 3}, next).code(), ZYRA_OK);
  EXPECT_EQ(next.data[0], 3);
  EXPECT_EQ(ring.frames.get_frames()[0], taken.data);  // the earlier lend went back first
}

TEST(frame_resolution, a_slot_without_a_frame_answers_the_request_s_own_code) {
  framebuf empty;
  ASSERT_EQ(empty.attach_frames(std::vector<uint8_t*>(4, nullptr)), 4);
  resolved_frame found;
  EXPECT_EQ(
      resolve_frame({.index = 1, .frame_count = 4, .ring_total = 4, .newest = 2}, empty, ZYRAERR_INVALIDPARAM, found)
          .code(),
      ZYRAERR_INVALIDPARAM);
}

TEST(frame_resolution, a_copy_gets_its_saved_side_bytes_back) {
  ring_fixture ring(2);
  ASSERT_EQ(
      ring.frames.set_marker_regions(std::vector<side_region>{{.bytes = 2, .offset = 4}, {.bytes = 3, .offset = 10}}),
      true);
  uint8_t* frame = ring.frames.get_frames()[1];
  for (int i = 0; i < 16; ++i) frame[i] = static_cast<uint8_t>(0x40 + i);
  ASSERT_NE(ring.frames.put_marker(1), nullptr);
  EXPECT_EQ(frame[4], side_marker[0]);

  std::vector<uint8_t> copy(frame, frame + 16);
  restore_side_bytes(ring.frames, copy.data(), 1);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(copy[i], 0x40 + i) << i;

  framebuf unmarked;
  ASSERT_EQ(unmarked.alloc(16, 1, 0, false), 1);
  std::vector<uint8_t> untouched(16, 0xAA);
  restore_side_bytes(unmarked, untouched.data(), 0);  // no side regions: nothing to restore
  EXPECT_EQ(untouched, std::vector<uint8_t>(16, 0xAA));
}

TEST(frame_resolution, copy_windows_are_summed_without_overflow) {
  EXPECT_TRUE(region_fits_image({.left = 0, .top = 0, .width = 640, .height = 480}, 640, 480));
  EXPECT_FALSE(region_fits_image({.left = 10, .top = 0, .width = 640, .height = 480}, 640, 480));
  EXPECT_FALSE(region_fits_image({.left = 0x7FFFFFF0, .top = 0, .width = 0x20, .height = 1}, 640, 480));
  EXPECT_FALSE(region_fits_image({.left = 0, .top = 0x7FFFFFFF, .width = 1, .height = 0x7FFFFFFF}, 640, 480));
  EXPECT_FALSE(region_fits_image({.left = 0, .top = 0, .width = 0, .height = 1}, 640, 480));
  EXPECT_FALSE(region_fits_image({.left = -1, .top = 0, .width = 1, .height = 1}, 640, 480));
}

TEST(frame_resolution, the_data_trace_shows_at_most_sixteen_bytes) {
  EXPECT_EQ(frame_trace_length(-1280), 0);
  EXPECT_EQ(frame_trace_length(8), 8);
  EXPECT_EQ(frame_trace_length(1280), 16);
}

}  // namespace
}  // namespace zyra
