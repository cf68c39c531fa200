#include "frames/frame_buffer_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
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

// Steps of the two cameras on the shared pool: `take` asks for the frame of a tag (the copy then
// runs), `mark` ends the copy of the frame the camera took last, `fill` does both, and `lose` is a
// frame the camera lost at its grabber, which never reaches the pool. After every step the complete
// frames are published.
enum class pool_op { take, mark, fill, lose };
struct pool_step {
  char camera;  // 'a' or 'b'
  pool_op op;
  int32_t tag;
  bool gets_frame = true;  // for take and fill
};
struct pool_case {
  const char* name;
  std::vector<pool_step> steps;
  std::vector<int32_t> published;
};

void PrintTo(const pool_case& each, std::ostream* out) { *out << each.name; }

class shared_pool_steps : public testing::TestWithParam<pool_case> {
 protected:
  static constexpr int32_t entries = 12;  // extra frames 10 and 2 more
  void SetUp() override {
    set.set_shared(true, 0);
    ASSERT_EQ(set.alloc(frame_bytes, 4, entries, false), 4);
    set.register_user(&a);
    set.register_user(&b);
  }
  framebuf set;
  const int a = 0;
  const int b = 0;
};

// Frames of a run of `count` tags from `first` on, wrapping as the camera's frame number does.
std::vector<pool_step> run(char camera, pool_op op, int32_t first, int32_t count) {
  std::vector<pool_step> steps;
  for (int32_t n = 0; n < count; ++n) steps.push_back({camera, op, (first + n) % 0xFFFF});
  return steps;
}
std::vector<pool_step> joined(std::initializer_list<std::vector<pool_step>> parts) {
  std::vector<pool_step> steps;
  for (const auto& part : parts) steps.insert(steps.end(), part.begin(), part.end());
  return steps;
}

TEST_P(shared_pool_steps, publish_every_frame_both_cameras_give) {
  std::array<uint8_t*, 2> copying{};  // the frame each camera is filling
  std::array<int32_t, 2> copying_tag{};
  std::vector<int32_t> published;
  for (const pool_step& step : GetParam().steps) {
    const size_t k = step.camera == 'a' ? 0 : 1;
    const int* camera = k == 0 ? &a : &b;
    SCOPED_TRACE(testing::Message() << step.camera << " " << static_cast<int>(step.op) << " " << step.tag);
    if (step.op == pool_op::take || step.op == pool_op::fill) {
      uint8_t* frame = set.acquire_shared(camera, step.tag, nullptr);
      EXPECT_EQ(frame != nullptr, step.gets_frame);
      const size_t other = 1 - k;
      if (frame != nullptr && copying[other] != nullptr && copying_tag[other] != step.tag) {
        EXPECT_NE(frame, copying[other]) << "a frame still being filled went to another frame";
      }
      copying[k] = frame;
      copying_tag[k] = step.tag;
    }
    if ((step.op == pool_op::mark || step.op == pool_op::fill) && copying[k] != nullptr) {
      set.mark_consumed(camera, copying[k]);
      copying[k] = nullptr;
    }
    int32_t tag = -1;
    while (uint8_t* frame = set.oldest_complete(tag)) {
      published.push_back(tag);
      set.put_back(frame, 0);
    }
  }
  EXPECT_EQ(published, GetParam().published);
}

INSTANTIATE_TEST_SUITE_P(
    framebuf, shared_pool_steps,
    testing::Values(
        // One camera loses as many frames in a row as the pool holds while the other fills them.
        pool_case{
            "a_run_of_lost_frames_as_long_as_the_pool",
            joined({run('b', pool_op::fill, 1, 12), run('a', pool_op::lose, 1, 12), run('a', pool_op::fill, 13, 1),
                    run('b', pool_op::fill, 13, 1), run('b', pool_op::fill, 14, 1), run('a', pool_op::fill, 14, 1)}),
            {13, 14}},
        pool_case{"the_same_across_the_wrap_of_the_frame_number",
                  joined({run('a', pool_op::fill, 0xFFF9, 12), run('b', pool_op::lose, 0xFFF9, 12),
                          run('b', pool_op::fill, 6, 2), run('a', pool_op::fill, 6, 2)}),
                  {6, 7}},
        // More lost frames than the pool holds: the later ones find no entry until the camera that
        // lost them goes past them.
        pool_case{"frames_lost_while_the_pool_is_full",
                  joined({run('b', pool_op::fill, 1, 12),
                          {{'b', pool_op::fill, 13, false}, {'b', pool_op::fill, 14, false}},
                          run('a', pool_op::lose, 1, 14),
                          run('a', pool_op::fill, 15, 1),
                          run('b', pool_op::fill, 15, 1)}),
                  {15}},
        // A camera that runs ahead makes entries that the other has not reached: they stay, also
        // when the frame number wraps in between.
        pool_case{"frames_of_a_camera_ahead_wait_for_the_other",
                  joined({run('b', pool_op::fill, 0xFFFB, 10), run('a', pool_op::fill, 0xFFFB, 10)}),
                  {0xFFFB, 0xFFFC, 0xFFFD, 0xFFFE, 0, 1, 2, 3, 4, 5}},
        // The camera that filled the lost frame's part is still copying it when the other goes on:
        // the frame stays with it until the copy ends, and goes back when a later frame is published.
        pool_case{"a_part_still_being_copied_keeps_its_frame",
                  joined({{{'b', pool_op::take, 1}},
                          run('a', pool_op::lose, 1, 1),
                          run('a', pool_op::fill, 2, 1),
                          {{'b', pool_op::mark, 1}},
                          run('b', pool_op::fill, 2, 1),
                          run('a', pool_op::fill, 3, 12),
                          run('b', pool_op::fill, 3, 12)}),
                  {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
        // A camera whose copy failed asked for the frame and never filled it: once it goes on, the
        // other camera's part goes back with the next frame of both.
        pool_case{"a_failed_copy_and_a_loss_in_turn",
                  joined({{{'a', pool_op::take, 1}},
                          run('b', pool_op::fill, 1, 1),
                          run('b', pool_op::lose, 2, 1),
                          run('a', pool_op::fill, 2, 1),
                          run('a', pool_op::fill, 3, 1),
                          run('b', pool_op::fill, 3, 1),
                          run('a', pool_op::fill, 4, 12),
                          run('b', pool_op::fill, 4, 12)}),
                  {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}}),
    [](const testing::TestParamInfo<pool_case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zyra
