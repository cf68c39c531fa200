// The metadata, the frames read back from the file while and after it records, their orientation
// and processing, and sessions that stall or end one another.
#include "recording/record_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <string_view>
#include <thread>

#include "frames/frame_copier.h"
#include "record_file_fixture.h"

namespace zyra::record_frames_tests {
namespace {

using namespace record_file_test;  // NOLINT: the fixture and its helpers

std::vector<std::byte> bytes_of(std::string_view text) {
  std::vector<std::byte> bytes(text.size());
  std::memcpy(bytes.data(), text.data(), text.size());
  return bytes;
}

TEST_F(record_file_fixture, file_session_and_frame_metadata_reach_the_closed_file) {
  create();
  start({});
  record_frames(0, 2);
  ASSERT_EQ(m_record->recfile_pause().code(), ZYRA_OK);
  const std::vector<std::byte> file_text = bytes_of("file text that is too long");
  const std::vector<std::byte> session_text = bytes_of("session");
  const std::vector<std::byte> frame_binary = bytes_of("bin");
  meta_request file{.blockSize = 48, .kind = selector_file, .text = file_text.data(), .textSize = 10};
  EXPECT_EQ(m_record->recfile_write_meta(file).code(), ZYRA_OK);
  meta_item_request too_long{.blockSize = 32,
                             .itemKind = 2,
                             .selector = selector_file,
                             .data = const_cast<std::byte*>(file_text.data()),
                             .dataSize = static_cast<int32_t>(file_text.size())};
  ASSERT_EQ(m_record->recfile_write_meta_item(too_long).code(), ZYRA_OK);
  EXPECT_EQ(too_long.dataSize, 16) << "stored up to the capacity";
  meta_request session{.blockSize = 48, .kind = selector_session, .text = session_text.data(), .textSize = 7};
  EXPECT_EQ(m_record->recfile_write_meta(session).code(), ZYRA_OK);
  meta_item_request frame{.blockSize = 32,
                          .itemKind = 1,
                          .selector = 0,
                          .frameIndex = -1,
                          .data = const_cast<std::byte*>(frame_binary.data()),
                          .dataSize = 3,
                          .binaryKind = 77};
  ASSERT_EQ(m_record->recfile_write_meta_item(frame).code(), ZYRA_OK);

  std::array<std::byte, 8> copied{};
  std::array<int32_t, 2> sizes{};
  std::array<int32_t, 2> kinds{};
  frameinfo_request info{.blockSize = 56,
                         .infoKind = 1,
                         .count = 2,
                         .target = copied.data(),
                         .sizes = sizes.data(),
                         .stride = 4,
                         .kinds = kinds.data()};
  ASSERT_EQ(m_record->recfile_copy_frameinfo(info).code(), ZYRA_OK);
  EXPECT_EQ(info.countDone, 2);
  EXPECT_EQ(sizes, (std::array<int32_t, 2>{0, 3}));
  EXPECT_EQ(kinds[1], 77);

  ASSERT_EQ(m_record->recfile_close().code(), ZYRA_OK);
  zyimg_reader read_back = read();
  EXPECT_EQ(read_back.fileMeta.text, std::vector<std::byte>(file_text.begin(), file_text.begin() + 16));
  ASSERT_EQ(read_back.sessions.size(), 1u);
  EXPECT_EQ(read_back.sessions[0].sessionMeta.text, session_text);
  ASSERT_EQ(read_back.sessions[0].frameMeta.size(), 2u);
  EXPECT_EQ(read_back.sessions[0].frameMeta[1].binary, frame_binary);
  EXPECT_EQ(read_back.sessions[0].frameMeta[1].kind, 77);
}

TEST_F(record_file_fixture, metadata_requests_refuse_what_does_not_fit) {
  create(4);
  const std::byte byte{1};
  meta_request no_session{.blockSize = 48, .kind = selector_session, .text = &byte, .textSize = 1};
  EXPECT_EQ(m_record->recfile_write_meta(no_session).code(), ZYRAERR_INVALIDVALUE);
  start({});
  record_frames(0, 1);
  ASSERT_EQ(m_record->recfile_pause().code(), ZYRA_OK);
  struct meta_case {
    const char* name;
    meta_request request;
    int32_t code;
  };
  const meta_case cases[] = {
      {"short block", {.blockSize = 47, .kind = selector_file}, ZYRAERR_INVALIDVALUE},
      {"null text", {.blockSize = 48, .kind = selector_file, .textSize = 1}, ZYRAERR_INVALIDVALUE},
      {"above capacity", {.blockSize = 48, .kind = selector_file, .text = &byte, .textSize = 17}, ZYRAERR_INVALIDVALUE},
      {"frame at the capacity", {.blockSize = 48, .frameIndex = 4, .text = &byte, .textSize = 1}, ZYRAERR_INVALIDVALUE},
      {"unknown kind", {.blockSize = 48, .kind = 5}, ZYRAERR_NOTIMPLEMENT},
  };
  for (meta_case one : cases) EXPECT_EQ(m_record->recfile_write_meta(one.request).code(), one.code) << one.name;
  // The low bits of a file or session selector do not matter.
  const std::array<std::byte, 3> text{std::byte{'a'}, std::byte{'b'}, std::byte{'c'}};
  meta_item_request file{.blockSize = 32,
                         .itemKind = 2,
                         .selector = selector_file + 5,
                         .data = const_cast<std::byte*>(text.data()),
                         .dataSize = 3};
  ASSERT_EQ(m_record->recfile_write_meta_item(file).code(), ZYRA_OK);
  meta_item_request session{.blockSize = 32, .itemKind = 2, .selector = selector_session + 0xFFFFFF};
  ASSERT_EQ(m_record->recfile_locate_meta_item(session).code(), ZYRA_OK);
  EXPECT_NE(session.data, nullptr);
  meta_request stored{.blockSize = 48, .kind = selector_file};
  ASSERT_EQ(m_record->recfile_read_meta(stored).code(), ZYRA_OK);
  ASSERT_EQ(stored.textSize, 3);
  EXPECT_EQ(std::memcmp(stored.text, text.data(), 3), 0);
  meta_item_request beyond{.blockSize = 32, .itemKind = 2, .selector = 0x3000000};
  EXPECT_EQ(m_record->recfile_write_meta_item(beyond).code(), ZYRAERR_INVALIDPARAM);
  meta_item_request view{.blockSize = 32, .itemKind = 2, .selector = 0x200000};
  EXPECT_EQ(m_record->recfile_locate_meta_item(view).code(), ZYRAERR_INVALIDVIEW);
  meta_item_request frame{.blockSize = 32, .itemKind = 2, .frameIndex = 1};
  EXPECT_EQ(m_record->recfile_read_meta_item(frame).code(), ZYRAERR_INVALIDFRAMEINDEX);
}

TEST_F(record_file_fixture, stamps_of_the_written_frames_are_copied_and_locked) {
  create();
  start({});
  record_frames(0, 3);
  ASSERT_EQ(m_record->recfile_pause().code(), ZYRA_OK);
  std::array<int32_t, 3> stamps{};
  frameinfo_request copy{.blockSize = 40,
                         .infoKind = 0x20000,
                         .firstFrame = 1,
                         .count = 5,
                         .target = reinterpret_cast<std::byte*>(stamps.data())};
  ASSERT_EQ(m_record->recfile_copy_frameinfo(copy).code(), ZYRA_OK);
  EXPECT_EQ(copy.countDone, 2);
  EXPECT_EQ(stamps[0], 1001);
  EXPECT_EQ(stamps[1], 1002);
  frameinfo_request lock{.blockSize = 48, .infoKind = 0x10000, .count = 0};
  ASSERT_EQ(m_record->recfile_lock_frameinfo(lock).code(), ZYRA_OK);
  EXPECT_EQ(lock.countDone, 3) << "count 0 locks every frame from the first";
  EXPECT_EQ(lock.producer, 2);
  frameinfo_request small{.blockSize = 40, .infoKind = 0x10000, .count = 1};
  EXPECT_EQ(m_record->recfile_copy_frameinfo(small).code(), ZYRAERR_INVALIDPARAM);
}

}  // namespace
}  // namespace zyra::record_frames_tests

namespace zyra::record_frames_tests {
namespace {

TEST_F(record_file_fixture, recorded_frames_are_locked_and_copied_during_and_after_recording) {
  create();
  start({.views = 2, .frameBytes = 32});
  record_frames(0, 5);
  // Frames are read through the writer while it runs.
  frame_access newest{.frameIndex = -1};
  while (m_record->recfile_frame_count() < 5) std::this_thread::yield();
  ASSERT_EQ(m_record->recfile_lock_frame(newest).code(), ZYRA_OK);
  EXPECT_EQ(newest.frameStamp, 1004);
  EXPECT_EQ(newest.width, 8);
  EXPECT_EQ(newest.height, 4);
  EXPECT_EQ(newest.buffer[0], frame_byte(4));
  ASSERT_EQ(m_record->recfile_pause().code(), ZYRA_OK);

  std::array<std::byte, 16> region{};
  frame_access copy{.option = 0x200000,
                    .frameIndex = 2,
                    .buffer = region.data(),
                    .rowBytes = 4,
                    .width = 4,
                    .height = 2,
                    .left = 4,
                    .top = 2};
  ASSERT_EQ(m_record->recfile_copy_frame(copy).code(), ZYRA_OK);
  for (std::size_t at = 0; at < 8; ++at) EXPECT_EQ(region[at], frame_byte(2)) << at;
  EXPECT_EQ(copy.pixelType, 1);

  struct refusal {
    const char* name;
    frame_access access;
    int32_t code;
  };
  const refusal cases[] = {
      {"one pixel beyond",
       {.buffer = region.data(), .rowBytes = 8, .width = 8, .height = 1, .left = 1},
       ZYRAERR_INVALIDVALUE},
      {"negative left",
       {.buffer = region.data(), .rowBytes = 8, .width = 1, .height = 1, .left = -1},
       ZYRAERR_INVALIDVALUE},
      {"rows too short", {.buffer = region.data(), .rowBytes = 3, .width = 4, .height = 1}, ZYRAERR_INVALIDPARAM},
      {"rows upwards too short",
       {.buffer = region.data(), .rowBytes = -3, .width = 4, .height = 1},
       ZYRAERR_INVALIDPARAM},
      {"no row bytes", {.buffer = region.data(), .width = 4, .height = 1}, ZYRAERR_INVALIDPARAM},
      {"no buffer", {.rowBytes = 8, .width = 1, .height = 1}, ZYRAERR_INVALIDPARAM},
      {"frame too high",
       {.frameIndex = 5, .buffer = region.data(), .rowBytes = 8, .width = 1, .height = 1},
       ZYRAERR_INVALIDPARAM},
      {"no such view",
       {.option = 0x300000, .buffer = region.data(), .rowBytes = 8, .width = 1, .height = 1},
       ZYRAERR_INVALIDVALUE},
      {"processing not in effect",
       {.option = 0x10, .buffer = region.data(), .rowBytes = 8, .width = 1, .height = 1},
       ZYRAERR_INVALIDPARAM3},
  };
  for (refusal one : cases) EXPECT_EQ(m_record->recfile_copy_frame(one.access).code(), one.code) << one.name;
  frame_access too_high{.frameIndex = 5};
  EXPECT_EQ(m_record->recfile_lock_frame(too_high).code(), ZYRAERR_INVALIDFRAMEINDEX);
}

// A camera that reads out in both directions flags each image; a flagged one was stored
// bottom-up and comes back upright.
TEST_F(record_file_fixture, images_read_out_bottom_up_come_back_upright) {
  create();
  // The first stored row of each frame starts with another byte.
  record_both_directions(0, [](int32_t) { return std::size_t{image_top}; });
  constexpr std::size_t last_row = 7 * 8;
  frame_access forward{.frameIndex = 0};
  ASSERT_EQ(m_record->recfile_lock_frame(forward).code(), ZYRA_OK);
  EXPECT_EQ(forward.buffer[0], ~frame_byte(0));
  EXPECT_EQ(forward.buffer[last_row], frame_byte(0));
  frame_access backward{.frameIndex = 1};
  ASSERT_EQ(m_record->recfile_lock_frame(backward).code(), ZYRA_OK);
  EXPECT_EQ(backward.buffer[0], frame_byte(1));
  EXPECT_EQ(backward.buffer[last_row], ~frame_byte(1));
}

// A bottom-up image under each output orientation comes back as the same image read out top-down:
// one marked pixel, stored in the mirrored row, lands where the forward frame puts it.
TEST_F(record_file_fixture, bottom_up_images_match_forward_ones_under_every_orientation) {
  constexpr std::size_t row_bytes = 8;
  constexpr std::size_t marked_row = 1;
  constexpr std::size_t marked_column = 2;
  for (uint32_t code = 0; code < orientation_count; ++code) {
    SCOPED_TRACE(code);
    m_file.bytes.clear();
    create();
    record_both_directions(static_cast<int32_t>(code << form_orientation_shift), [&](int32_t frame) {
      const std::size_t stored_row = frame == 0 ? marked_row : 7 - marked_row;
      return image_top + stored_row * row_bytes + marked_column;
    });
    std::vector<std::size_t> marked;
    for (int32_t frame = 0; frame < 2; ++frame) {
      frame_access lock{.frameIndex = frame};
      ASSERT_EQ(m_record->recfile_lock_frame(lock).code(), ZYRA_OK);
      const std::span<const std::byte> image(lock.buffer, 64);
      auto odd = std::find(image.begin(), image.end(), ~frame_byte(frame));
      ASSERT_NE(odd, image.end());
      marked.push_back(static_cast<std::size_t>(odd - image.begin()));
    }
    EXPECT_EQ(marked[0], marked[1]);
    ASSERT_EQ(m_record->recfile_close().code(), ZYRA_OK);
  }
}

// A reduced frame's own length, camera data, says where its frame information begins; a block
// that lacks its tag, or whose length puts the header entry beyond the bytes read, is refused.
TEST_F(record_file_fixture, reduced_frames_find_their_frame_information_after_their_own_length) {
  struct block_case {
    const char* name;
    uint32_t tag;
    uint32_t size;
    int32_t code;
  };
  constexpr uint32_t tag = 0x49525456;  // "VTRI"
  const block_case cases[] = {
      {.name = "entry beyond the bytes read", .tag = tag, .size = 36, .code = ZYRAERR_BLOCKSIZE},
      {.name = "length beyond the bytes read", .tag = tag, .size = 1000, .code = ZYRAERR_BLOCKSIZE},
      {.name = "no length", .tag = tag, .size = 0, .code = ZYRAERR_BLOCKSIZE},
      {.name = "no tag", .tag = 0, .size = 24, .code = ZYRAERR_BLOCKTAG},
  };
  constexpr int32_t record_bytes = 40;
  constexpr std::size_t entry_offset = 16;  // of the header entry in the frame data
  for (const block_case& row : cases) {
    SCOPED_TRACE(row.name);
    m_file.bytes.clear();
    create();
    record_source_description description =
        describe({.frameBytes = record_bytes, .recordBytes = record_bytes, .dataForm = data_form_varying_size});
    description.headerEntries = true;
    description.items.headerEntry = 8;
    description.views[0].directCaptureOffset = image_top + static_cast<int32_t>(entry_offset);
    m_source = std::make_unique<scripted_source>(16, record_bytes, image_top);
    ASSERT_EQ(m_record->recfile_attach_camera(m_source.get()).code(), ZYRA_OK);
    ASSERT_EQ(m_record->recfile_start_session(description).code(), ZYRA_OK);
    std::array<std::byte, 16> header{};
    std::memcpy(header.data(), &row.tag, sizeof row.tag);
    header[7] = std::byte{1};  // block version
    std::memcpy(header.data() + 12, &row.size, sizeof row.size);
    m_source->deliver(0);
    m_source->write(0, image_top, header);
    m_source->mark_entry(0, image_top + entry_offset);
    ASSERT_EQ(m_record->recfile_queue_frame(0, m_record->stamps().bytes()).code(), ZYRA_OK);
    ASSERT_EQ(m_record->recfile_pause().code(), ZYRA_OK);
    ASSERT_EQ(m_record->recfile_frame_count(), 1);
    frame_access lock{};
    EXPECT_EQ(m_record->recfile_lock_frame(lock).code(), row.code);
    ASSERT_EQ(m_record->recfile_close().code(), ZYRA_OK);
  }
}

// Frames come back with the session's own processing while the camera offers it; once it stops
// offering it, neither this session nor the one a resume starts applies it.
TEST_F(record_file_fixture, processing_is_applied_only_while_the_camera_offers_it) {
  create();
  record_source_description description = describe({});
  description.processingOffered = true;
  description.processingActive = true;
  description.processing.kernelSize = 3;
  m_source = std::make_unique<scripted_source>(16, 64, image_top);
  ASSERT_EQ(m_record->recfile_attach_camera(m_source.get()).code(), ZYRA_OK);
  ASSERT_EQ(m_record->recfile_start_session(description).code(), ZYRA_OK);
  record_frames(0, 1);
  ASSERT_EQ(m_record->recfile_pause().code(), ZYRA_OK);
  frame_access processed{.option = access_processing};
  ASSERT_EQ(m_record->recfile_lock_frame(processed).code(), ZYRA_OK);
  EXPECT_EQ(processed.width, 8);

  ASSERT_EQ(m_record->recfile_sync_from_camera().code(), ZYRA_OK);  // this camera offers none
  frame_access refused{.option = access_processing};
  EXPECT_EQ(m_record->recfile_lock_frame(refused).code(), ZYRAERR_INVALIDPARAM3);
  ASSERT_EQ(m_record->recfile_resume().code(), ZYRA_OK);
  record_frames(1, 1);
  ASSERT_EQ(m_record->recfile_pause().code(), ZYRA_OK);
  frame_access resumed{.option = access_processing};
  EXPECT_EQ(m_record->recfile_lock_frame(resumed).code(), ZYRAERR_INVALIDPARAM3);
  frame_access plain{};
  EXPECT_EQ(m_record->recfile_lock_frame(plain).code(), ZYRA_OK);
}

TEST_F(record_file_fixture, colour_frames_come_back_with_whole_rows) {
  create();
  record_source_description colour = describe({.frameBytes = 48});
  colour.views[0] = {.pixelType = 33, .width = 4, .height = 4, .rowBytes = 12, .frameBytes = 48};
  m_source = std::make_unique<scripted_source>(16, 48, image_top);
  ASSERT_EQ(m_record->recfile_attach_camera(m_source.get()).code(), ZYRA_OK);
  ASSERT_EQ(m_record->recfile_start_session(colour).code(), ZYRA_OK);
  record_frames(0, 1);
  ASSERT_EQ(m_record->recfile_pause().code(), ZYRA_OK);
  frame_access lock{};
  ASSERT_EQ(m_record->recfile_lock_frame(lock).code(), ZYRA_OK);
  EXPECT_EQ(lock.rowBytes, 12);
  EXPECT_EQ(lock.buffer[47], frame_byte(0));
}

}  // namespace
}  // namespace zyra::record_frames_tests

namespace zyra::record_frames_tests {
namespace {

// Capture never waits for the disk: while the file stalls, queueing answers at once; a pause
// then writes every queued frame that fits, and a close after it is clean.
TEST_F(record_file_fixture, a_stalled_file_holds_up_no_capture_and_pause_drains_what_fits) {
  create(6);
  start({});
  m_file.stall();
  record_frames(0, 4);
  m_file.wait_for_stalled_write();
  std::thread release([this] { m_file.release(); });
  ASSERT_EQ(m_record->recfile_pause().code(), ZYRA_OK);
  release.join();
  EXPECT_EQ(m_record->recfile_frame_count(), 4);
  ASSERT_EQ(m_record->recfile_resume().code(), ZYRA_OK);
  record_frames(4, 2);
  ASSERT_EQ(m_record->recfile_close().code(), ZYRA_OK) << "close stops a writer with frames still queued";
  zyimg_reader file = read();
  ASSERT_EQ(file.sessions.size(), 2u);
  EXPECT_EQ(file.totalFrames, 4 + file.sessions[1].views[0].frameCount);
}

}  // namespace
}  // namespace zyra::record_frames_tests

namespace zyra::record_frames_tests {
namespace {

// The camera as the record file sees it, counting the session ends it is told of.
class counting_source final : public record_source {
 public:
  explicit counting_source(scripted_source& frames) : m_frames(frames) {}
  std::optional<record_frame> frame(int32_t number) override { return m_frames.frame(number); }
  int32_t slot_frame_number(int32_t number) override { return m_frames.slot_frame_number(number); }
  bool offers_processing() override { return false; }
  void detach() override {}
  void on_record_event(uint32_t event, int64_t) override {
    if (event == static_cast<uint32_t>(record_event::ended)) ++m_ended;
  }
  std::atomic<int32_t> m_ended{0};

 private:
  scripted_source& m_frames;
};

TEST_F(record_file_fixture, only_the_end_of_a_session_that_a_new_start_stops_is_kept_from_the_camera) {
  create(2);
  m_source = std::make_unique<scripted_source>(16, 64, image_top);
  counting_source camera(*m_source);
  ASSERT_EQ(m_record->recfile_attach_camera(&camera).code(), ZYRA_OK);
  ASSERT_EQ(m_record->recfile_start_session(describe({})).code(), ZYRA_OK);
  record_frames(0, 1);
  ASSERT_EQ(m_record->recfile_start_session(describe({})).code(), ZYRA_OK);
  EXPECT_EQ(camera.m_ended, 0) << "the start stopped that writer itself";

  record_frames(1, 2);  // fills the session: its writer ends by itself
  while (m_record->recfile_is_writing()) std::this_thread::yield();
  while (camera.m_ended.load() < 1) std::this_thread::yield();
  ASSERT_EQ(m_record->recfile_start_session(describe({})).code(), ZYRA_OK);
  record_frames(3, 1);
  ASSERT_EQ(m_record->recfile_pause().code(), ZYRA_OK);
  EXPECT_EQ(camera.m_ended, 2) << "the new session's end reaches the camera";
  ASSERT_EQ(m_record->recfile_close().code(), ZYRA_OK);
}

TEST_F(record_file_fixture, a_realignment_over_a_completed_session_is_refused_and_changes_nothing) {
  create(100, 512);
  start({});
  record_frames(0, 2);
  ASSERT_EQ(m_record->recfile_pause().code(), ZYRA_OK);
  ASSERT_EQ(m_record->recfile_resume().code(), ZYRA_OK);
  ASSERT_EQ(m_record->recfile_pause().code(), ZYRA_OK);
  EXPECT_EQ(m_record->recfile_start_session(describe({.alignment = 512})).code(), ZYRAERR_RECALIGNMENT);
  ASSERT_EQ(m_record->recfile_close().code(), ZYRA_OK);
  zyimg_reader file = read();
  EXPECT_EQ(file.headerSize, 112);
  ASSERT_EQ(file.sessions.size(), 1u);
  expect_frames(file.sessions[0], 0, 2);
}

}  // namespace
}  // namespace zyra::record_frames_tests
