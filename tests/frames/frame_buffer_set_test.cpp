#include "frames/frame_buffer_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace zyra {
namespace {

constexpr int64_t frame_bytes = 64;

TEST(framebuf, frames_fill_blocks_up_to_the_block_limit) {
  framebuf set;
  set.set_block_limit(3 * frame_bytes);
  ASSERT_EQ(set.alloc(frame_bytes, 4, 2, true), 4);
  const auto ring = set.get_frames();
  ASSERT_EQ(ring.size(), 4u);
  EXPECT_EQ(ring[1], ring[0] + frame_bytes);
  EXPECT_EQ(ring[2], ring[1] + frame_bytes);
  EXPECT_FALSE(set.is_empty());

  framebuf too_large;
  too_large.set_block_limit(frame_bytes - 1);
  EXPECT_EQ(too_large.alloc(frame_bytes, 4, 0, false), 0) << "one frame above the block limit";
  EXPECT_TRUE(too_large.is_empty());
  EXPECT_EQ(too_large.alloc(0, 4, 0, false), 0);
}

// Frames made again for the same layout while blocks are kept take the memory they had; another
// layout gets its own, and nothing stays kept once keeping ends.
TEST(framebuf, kept_blocks_serve_the_next_allocation_of_their_size) {
  framebuf set;
  set.set_block_limit(3 * frame_bytes);
  ASSERT_EQ(set.alloc(frame_bytes, 4, 2, true), 4);
  const std::vector<uint8_t*> before(set.get_frames().begin(), set.get_frames().end());
  set.keep_blocks(true);
  set.free_locked();
  EXPECT_TRUE(set.is_empty());
  // Memory freed for good would go to these first.
  std::vector<std::unique_ptr<uint8_t[]>> others;
  for (int block = 0; block < 3; ++block) others.push_back(std::make_unique<uint8_t[]>(3 * frame_bytes));
  ASSERT_EQ(set.alloc(frame_bytes, 4, 2, true), 4);
  const auto again = set.get_frames();
  EXPECT_TRUE(std::equal(again.begin(), again.end(), before.begin(), before.end())) << "each frame where it was";

  set.free_locked();
  set.set_block_limit(0);
  ASSERT_EQ(set.alloc(4 * frame_bytes, 1, 0, false), 1);
  std::fill_n(set.get_frames()[0], 4 * frame_bytes, uint8_t{7});  // larger than a kept block
  set.keep_blocks(false);
  set.free_locked();
  ASSERT_EQ(set.alloc(frame_bytes, 4, 2, true), 4);
  EXPECT_EQ(set.get_frames().size(), 4u);
}

// The frame lent to the host when the set is made again keeps its block out of the new frames:
// every new frame lies elsewhere, so the host's pointer still reads what it was given, while the
// blocks no frame was lent from come back.
TEST(framebuf, a_lent_frame_stays_out_of_the_frames_made_again) {
  framebuf set;
  set.set_block_limit(3 * frame_bytes);
  ASSERT_EQ(set.alloc(frame_bytes, 4, 2, true), 4);
  const std::vector<uint8_t*> before(set.get_frames().begin(), set.get_frames().end());
  uint8_t* lent = set.lock_frame(3);  // the first frame of the second block
  ASSERT_NE(lent, nullptr);
  std::fill_n(lent, frame_bytes, uint8_t{0x5C});
  set.keep_blocks(true);
  set.free_locked();
  ASSERT_EQ(set.alloc(frame_bytes, 4, 2, true), 4);
  set.keep_blocks(false);
  const auto again = set.get_frames();
  for (size_t slot = 0; slot < again.size(); ++slot) {
    EXPECT_FALSE(std::less_equal<>{}(again[slot], lent) && std::less<>{}(lent, again[slot] + frame_bytes))
        << "slot " << slot;
    std::fill_n(again[slot], frame_bytes, uint8_t{0});
  }
  EXPECT_TRUE(std::equal(again.begin(), again.begin() + 3, before.begin())) << "the first block came back";
  EXPECT_TRUE(std::all_of(lent, lent + frame_bytes, [](uint8_t b) { return b == 0x5C; }));
}

// Made again twice while keeping, each time with another frame lent: the new frames stay clear of
// the frame lent at that time, which keeps what it held, and the block lent the time before goes.
TEST(framebuf, each_making_again_keeps_out_the_frame_lent_at_that_time) {
  framebuf set;
  set.set_block_limit(3 * frame_bytes);
  ASSERT_EQ(set.alloc(frame_bytes, 4, 2, true), 4);
  set.keep_blocks(true);
  for (const int32_t index : {3, 0}) {  // a frame of the second block, then one of the first
    uint8_t* lent = set.lock_frame(index);
    ASSERT_NE(lent, nullptr);
    std::fill_n(lent, frame_bytes, uint8_t{0x5C});
    set.free_locked();
    ASSERT_EQ(set.alloc(frame_bytes, 4, 2, true), 4);
    for (uint8_t* frame : set.get_frames()) {
      EXPECT_FALSE(std::less_equal<>{}(frame, lent) && std::less<>{}(lent, frame + frame_bytes)) << "lent " << index;
      std::fill_n(frame, frame_bytes, uint8_t{0});
    }
    EXPECT_TRUE(std::all_of(lent, lent + frame_bytes, [](uint8_t b) { return b == 0x5C; })) << "lent " << index;
  }
  set.keep_blocks(false);
}

// The view fills a spare frame and puts it into the ring; the ring frame it replaces becomes spare.
TEST(framebuf, filled_frames_rotate_through_the_spare_area) {
  framebuf set;
  ASSERT_EQ(set.alloc(frame_bytes, 2, 1, false), 2);
  const std::array<uint8_t*, 2> ring = {set.get_frames()[0], set.get_frames()[1]};
  uint8_t* filling = set.lock_any();
  ASSERT_NE(filling, nullptr);
  EXPECT_EQ(set.lock_any(), filling) << "the frame being filled stays the current one";
  const std::array<uint8_t, 3> pixels = {7, 8, 9};
  EXPECT_TRUE(set.write(1, 10, pixels));
  EXPECT_EQ(filling[11], 8) << "writes go to the frame being filled";
  set.put_back(filling, 1);
  EXPECT_EQ(set.get_frames()[1], filling);
  EXPECT_EQ(set.lock_any(), ring[1]) << "the replaced ring frame is the next spare";
  EXPECT_FALSE(set.write(1, frame_bytes - 2, pixels)) << "a write past the frame";
  EXPECT_FALSE(set.write(2, 0, pixels));
}

TEST(framebuf, a_lent_frame_whose_slot_was_refilled_returns_to_the_spare_area) {
  framebuf set;
  ASSERT_EQ(set.alloc(frame_bytes, 2, 1, false), 2);
  uint8_t* lent = set.lock_frame(0);
  ASSERT_NE(lent, nullptr);
  EXPECT_EQ(set.lock_frame(5), nullptr);
  lent = set.lock_frame(0);  // the earlier loan came back first
  uint8_t* filled = set.lock_any();
  set.put_back(filled, 0);
  set.unlock_frame_locked();
  EXPECT_EQ(set.get_frames()[0], filled);
  EXPECT_EQ(set.lock_any(), lent) << "no frame is lost";
}

TEST(framebuf, the_spare_copy_holds_the_lent_frame) {
  framebuf set;
  ASSERT_EQ(set.alloc(frame_bytes, 2, 1, true), 2);
  EXPECT_EQ(set.copy_locked(), nullptr) << "nothing lent";
  uint8_t* lent = set.lock_frame(1);
  lent[5] = 42;
  uint8_t* copy = set.copy_locked();
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, lent);
  EXPECT_EQ(copy[5], 42);
}

TEST(framebuf, status_words_mark_delayed_frames) {
  framebuf set;
  ASSERT_EQ(set.alloc(frame_bytes, 3, 0, false), 3);
  EXPECT_FALSE(set.has_delayed());
  EXPECT_TRUE(set.set_status(2, static_cast<uint32_t>(frame_status::pending) | 17));
  EXPECT_TRUE(set.has_delayed());
  uint32_t word = 0;
  EXPECT_TRUE(set.get_status(2, word));
  EXPECT_EQ(word & frame_status_buffer_mask, 17u);
  EXPECT_FALSE(set.set_status(3, 1));
  EXPECT_FALSE(set.get_status(-1, word));
}

TEST(framebuf, side_regions_are_saved_and_marked) {
  framebuf set;
  ASSERT_EQ(set.alloc(frame_bytes, 2, 0, false), 2);
  const std::array<side_region, 2> regions = {{{.bytes = 4, .offset = 0}, {.bytes = 12, .offset = 40}}};
  ASSERT_TRUE(set.set_marker_regions(regions));
  EXPECT_EQ(set.marker_size(), 16) << "the store holds every region";
  EXPECT_EQ(set.marker_offset(), 2);
  uint8_t* frame = set.get_frames()[1];
  for (int64_t i = 0; i < frame_bytes; ++i) frame[i] = static_cast<uint8_t>(i);
  const uint8_t* saved = set.put_marker(1);
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(saved, set.markerdata_of(1));
  EXPECT_EQ(saved[3], 3);
  EXPECT_EQ(saved[4], 40) << "the second region follows the first";
  EXPECT_EQ(saved[15], 51);
  EXPECT_TRUE(std::equal(side_marker, side_marker + 4, frame));
  EXPECT_TRUE(std::equal(side_marker, side_marker + 8, frame + 40));
  EXPECT_EQ(frame[48], side_marker[0]) << "the marker repeats over a longer region";
  EXPECT_EQ(frame[52], 52) << "bytes outside the regions stay";
  EXPECT_EQ(set.put_marker(2), nullptr);
}

// Two sub-cameras fill shared frames whose header bytes are saved as each is published at its
// index; the host holds one while the next frame of the same index is published and marked.
struct held_header_case {
  const char* name;
  bool lent_before_marked;  // the host took the newer frame before its marker was put
  uint8_t lent_header;      // what the host's copies restore while it holds the frame
};

class held_header : public testing::TestWithParam<held_header_case> {
 protected:
  static constexpr int32_t header_at = 16;
  framebuf set;
  const int first = 0;
  const int second = 0;

  void SetUp() override {
    set.set_shared(true, 0);
    ASSERT_EQ(set.alloc(frame_bytes, 2, 2, true), 2);
    set.register_user(&first);
    set.register_user(&second);
    ASSERT_TRUE(set.set_marker_offset(header_at));
  }
  // A frame both sub-cameras filled, its header bytes all `header`, published at ring index 1.
  uint8_t* publish(int32_t tag, uint8_t header, bool mark = true) {
    uint8_t* frame = set.acquire_shared(&first, tag, nullptr);
    EXPECT_EQ(set.acquire_shared(&second, tag, nullptr), frame);
    std::fill_n(frame + header_at, 8, header);
    set.mark_consumed(&first, frame);
    EXPECT_TRUE(set.mark_consumed(&second, frame));
    set.put_back(frame, 1);
    if (mark) {
      EXPECT_NE(set.put_marker(1), nullptr);
    }
    return frame;
  }
};

TEST_P(held_header, the_lent_frame_keeps_its_saved_bytes_until_given_back) {
  const held_header_case& c = GetParam();
  uint8_t* older = publish(1, 0xA1);
  ASSERT_EQ(set.lock_frame(1), older);
  uint8_t* newer = publish(2, 0xB2, !c.lent_before_marked);
  if (c.lent_before_marked) {
    ASSERT_EQ(set.lock_frame(1), newer) << "the older frame went to the spare area";
    ASSERT_NE(set.put_marker(1), nullptr) << "the lent frame itself is marked";
  }
  const uint8_t* lent = set.lent_markerdata_of(1);
  ASSERT_NE(lent, nullptr);
  EXPECT_TRUE(std::all_of(lent, lent + 8, [&](uint8_t b) { return b == c.lent_header; }));
  const uint8_t* slot = set.markerdata_of(1);
  EXPECT_TRUE(std::all_of(slot, slot + 8, [](uint8_t b) { return b == 0xB2; })) << "the view reads the newer frame's";

  ASSERT_NE(set.lock_frame(0), nullptr);  // the host gives the frame back by taking another
  const uint8_t* back = set.lent_markerdata_of(1);
  EXPECT_TRUE(std::all_of(back, back + 8, [](uint8_t b) { return b == 0xB2; }));
  EXPECT_EQ(set.get_frames()[1], newer);
}

INSTANTIATE_TEST_SUITE_P(framebuf, held_header,
                         testing::Values(held_header_case{"newer_frame_marked_at_its_index", false, 0xA1},
                                         held_header_case{"lent_frame_marked_itself", true, 0xB2}),
                         [](const testing::TestParamInfo<held_header_case>& info) { return info.param.name; });

TEST(framebuf, side_regions_must_lie_inside_a_frame) {
  framebuf set;
  ASSERT_EQ(set.alloc(frame_bytes, 2, 0, false), 2);
  const std::array<side_region, 1> past_end = {{{.bytes = 8, .offset = frame_bytes - 4}}};
  EXPECT_FALSE(set.set_marker_regions(past_end));
  EXPECT_FALSE(set.set_marker_offset(frame_bytes - 4)) << "the single region has 8 bytes";
  EXPECT_FALSE(set.set_marker_offset(-1));
  ASSERT_TRUE(set.set_marker_offset(frame_bytes - 8));
  EXPECT_EQ(set.marker_size(), 8);
  EXPECT_EQ(set.marker_offset(), frame_bytes - 8);
}

TEST(framebuf, host_frames_form_the_ring) {
  std::array<uint8_t, 16> a{}, b{};
  const std::array<uint8_t*, 2> host = {a.data(), b.data()};
  framebuf set;
  EXPECT_EQ(set.attach_frames(host), 2);
  EXPECT_TRUE(set.is_empty()) << "no module frames";
  EXPECT_TRUE(set.get_frames().empty());
  EXPECT_EQ(set.lock_frame(1), b.data());
  EXPECT_EQ(set.lock_any(), nullptr) << "host frames have no spare area";
}

class shared_framebuf : public ::testing::Test {
 protected:
  static constexpr int32_t entries = 3;
  void SetUp() override {
    set.set_shared(true, 8);
    ASSERT_EQ(set.alloc(frame_bytes, 2, entries, false), 2);
    set.register_user(&first);
    set.register_user(&second);
  }
  // `user` takes the frame of `tag` and fills its part; answers the frame.
  uint8_t* fill(const int& user, int32_t tag) {
    uint8_t* frame = set.acquire_shared(&user, tag, nullptr);
    EXPECT_NE(frame, nullptr) << "tag " << tag;
    if (frame != nullptr) set.mark_consumed(&user, frame);
    return frame;
  }
  void fill_both(int32_t tag) {
    fill(first, tag);
    fill(second, tag);
  }
  // Publishes every complete entry, oldest first, at ring index 0; answers their tags in order.
  std::vector<int32_t> publish_all() {
    std::vector<int32_t> tags;
    int32_t tag = -1;
    while (uint8_t* frame = set.oldest_complete(tag)) {
      tags.push_back(tag);
      set.put_back(frame, 0);
    }
    return tags;
  }
  framebuf set;
  const int first = 0;
  const int second = 0;
};

TEST_F(shared_framebuf, both_users_fill_one_frame_of_a_tag) {
  uint8_t* extra = nullptr;
  uint8_t* frame = set.acquire_shared(&first, 5, &extra);
  ASSERT_NE(frame, nullptr);
  ASSERT_NE(extra, nullptr);
  EXPECT_EQ(set.acquire_shared(&second, 5, nullptr), frame);
  EXPECT_EQ(set.acquire_shared(nullptr, 5, nullptr), nullptr);
  EXPECT_EQ(set.lock_any(), nullptr) << "shared frames are not filled one by one";
  EXPECT_FALSE(set.mark_consumed(&first, frame));
  int32_t tag = -1;
  EXPECT_EQ(set.oldest_complete(tag), nullptr);
  EXPECT_TRUE(set.mark_consumed(&second, frame));
  EXPECT_EQ(set.oldest_complete(tag), frame);
  EXPECT_EQ(tag, 5);
  set.put_back(frame, 1);
  EXPECT_EQ(set.get_frames()[1], frame);
}

// Entries are reused in any place of the pool, taken within one millisecond, and the frame index
// wraps: the frames come out in the order the cameras gave them.
TEST_F(shared_framebuf, complete_frames_are_published_in_frame_order) {
  for (int round = 0; round < 20; ++round) {
    const int32_t base = 0xFFFE;
    fill_both(base);
    fill(first, 0xFFFF);
    EXPECT_EQ(publish_all(), std::vector<int32_t>{base}) << "round " << round;
    fill_both(0);  // in the place of the frame just published, before that of 0xFFFF
    fill(second, 0xFFFF);
    fill_both(1);
    EXPECT_EQ(publish_all(), (std::vector<int32_t>{0xFFFF, 0, 1})) << "round " << round;
  }
}

// An entry one camera has filled and the other has not is never handed to a later frame: that
// frame finds no entry and is lost, and the filled part stays for the other camera.
TEST_F(shared_framebuf, a_partly_filled_frame_is_never_given_to_a_later_frame) {
  std::array<uint8_t*, entries> filled{};
  for (int32_t tag = 1; tag <= entries; ++tag) {
    filled[tag - 1] = fill(first, tag);
    std::fill_n(filled[tag - 1], 4, static_cast<uint8_t>(tag));
  }
  EXPECT_EQ(set.acquire_shared(&first, entries + 1, nullptr), nullptr);
  EXPECT_EQ(set.acquire_shared(&second, entries + 1, nullptr), nullptr);
  for (int32_t tag = 1; tag <= entries; ++tag) {
    uint8_t* frame = fill(second, tag);
    ASSERT_EQ(frame, filled[tag - 1]);
    EXPECT_EQ(frame[0], tag) << "the first camera's part is still its own frame's";
  }
  EXPECT_EQ(publish_all(), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_NE(set.acquire_shared(&first, entries + 2, nullptr), nullptr) << "published entries take new frames";
}

// A camera that lost a frame, before its copy or in it, never fills it: once a later frame of both
// is published, the other camera's part of the lost frame gives its entry back.
TEST_F(shared_framebuf, a_frame_one_camera_lost_frees_its_entry_when_a_later_frame_is_published) {
  for (const bool taken : {false, true}) {
    SetUp();  // a fresh pool
    fill_both(1);
    if (taken) {
      ASSERT_NE(set.acquire_shared(&first, 2, nullptr), nullptr);  // and its copy failed
    }
    fill(second, 2);
    fill_both(3);
    EXPECT_EQ(publish_all(), (std::vector<int32_t>{1, 3})) << "taken " << taken;
    for (int32_t tag = 4; tag < 4 + entries; ++tag) fill(first, tag);
    EXPECT_EQ(set.acquire_shared(&first, 2, nullptr), nullptr) << "frame 2 left nothing behind; taken " << taken;
  }
}

// A capture starts with none of the entries of the one before: neither a frame that waited to be
// published nor a part one camera filled.
TEST_F(shared_framebuf, a_new_capture_keeps_no_entry_of_the_capture_before) {
  fill_both(7);
  fill(first, 8);
  set.clear_shared_entries();
  int32_t tag = -1;
  EXPECT_EQ(set.oldest_complete(tag), nullptr);
  uint8_t* frame = set.acquire_shared(&second, 8, nullptr);
  ASSERT_NE(frame, nullptr);
  EXPECT_FALSE(set.mark_consumed(&second, frame)) << "the first camera's part of the capture before is gone";
  for (int32_t next = 9; next < 8 + entries; ++next) EXPECT_NE(set.acquire_shared(&second, next, nullptr), nullptr);
}

}  // namespace
}  // namespace zyra
