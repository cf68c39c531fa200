/*
 * Records numbered frames from a scripted camera into a file in memory and compares the recorder's
 * answers with what a reader finds in the resulting bytes. Most tests take the same path: create
 * the file, attach the camera, start a session, deliver and queue frames, pause or close, then
 * parse a copy of the bytes. As each frame is filled with its own number, a lost, doubled or
 * misplaced image shows in its pixels. Trouble is provoked through the memory file, which can
 * stall, refuse to extend or fail a write counted from the current one. The remaining tests cover
 * requests refused at creation, calls made in the wrong state and closes that race on several
 * threads.
 */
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

namespace zyra::record_file_tests {
namespace {

using namespace record_file_test;  // NOLINT: the fixture and its helpers

// One row of the layout table. alignmentRequested goes to create(), while plan.alignment is what
// the camera describes; the sector-aligned row sets both to 512 and expects the header to grow
// from 112 to 512 bytes.
struct layout_case {
  const char* name;
  session_plan plan;
  int32_t alignmentRequested;
  int64_t headerSize;
};

class record_file_layouts : public record_file_fixture, public ::testing::WithParamInterface<layout_case> {};

// Two sessions (a pause and a resume between them) of every layout that a reader must walk.
TEST_P(record_file_layouts, a_closed_file_holds_every_frame_of_every_session) {
  const layout_case& layout = GetParam();
  create(100, layout.alignmentRequested);
  start(layout.plan);
  // Images that one queued frame adds to each view; a bundle of 2 turns the five frames below into
  // ten images.
  const int32_t per_write = layout.plan.bundle;
  record_frames(0, 3, layout.plan.trailer);
  ASSERT_EQ(m_record->recfile_pause().code(), ZYRA_OK);
  ASSERT_EQ(m_record->recfile_resume().code(), ZYRA_OK);
  record_frames(3, 2, layout.plan.trailer);
  ASSERT_EQ(m_record->recfile_close().code(), ZYRA_OK);

  zyimg_reader file = read();
  EXPECT_EQ(file.headerSize, layout.headerSize);
  ASSERT_EQ(file.sessions.size(), 2u);
  EXPECT_EQ(file.sessionCount, 2);
  EXPECT_EQ(file.totalFrames, 5 * per_write);
  EXPECT_EQ(file.sessions[0].model, "Z9000");
  EXPECT_EQ(file.sessions[0].timeStampItem, 8);
  // expect_frames assumes one image per queued frame, so it fits only unbundled layouts. With
  // bundles of 2 the first session holds 6 images from 3 frames.
  if (per_write == 1) {
    expect_frames(file.sessions[0], 0, 3);
    expect_frames(file.sessions[1], 3, 2);
  } else {
    // Every image of a bundle carries the number of the frame that brought it.
    EXPECT_EQ(file.sessions[0].views[0].frameCount, 3 * per_write);
    // The last image of the second session comes from frame 4, the last one queued, whatever the
    // bundle size.
    EXPECT_EQ(file.sessions[1].frames.back()[0], frame_byte(4));
  }
  if (layout.plan.trailer > 0) {
    const auto& first = file.sessions[0].views[0];
    // A trailer widens the distance between records without changing the image size: 64 + 24 = 88
    // bytes.
    EXPECT_EQ(first.recordStride, first.frameBytes + layout.plan.trailer);
  }
}

INSTANTIATE_TEST_SUITE_P(
    layouts, record_file_layouts,
    ::testing::Values(layout_case{"one_view", {}, 0, 112},
                      layout_case{"two_views", {.views = 2, .frameBytes = 32}, 0, 112},
                      layout_case{"sector_aligned", {.alignment = 512}, 512, 512},
                      layout_case{"bundles", {.bundle = 2}, 0, 112}, layout_case{"trailers", {.trailer = 24}, 0, 112},
                      layout_case{"reduced_frames", {.recordBytes = 40, .dataForm = data_form_varying_size}, 0, 112}),
    [](const ::testing::TestParamInfo<layout_case>& info) { return std::string(info.param.name); });

TEST_F(record_file_fixture, reduced_frames_are_found_through_their_position_tables) {
  create();
  start({.recordBytes = 40, .dataForm = data_form_varying_size});
  record_frames(0, 3);
  ASSERT_EQ(m_record->recfile_close().code(), ZYRA_OK);
  zyimg_reader file = read();
  ASSERT_EQ(file.sessions.size(), 1u);
  // Each record takes the 40 bytes delivered, not the 64 of the described image, so a reader
  // multiplying by the image size would look for frame 1 at 64 instead of 40.
  EXPECT_EQ(file.sessions[0].positions, (std::vector<int64_t>{0, 40, 80}));
}

// What a crash would leave at each moment of a session's life.
TEST_F(record_file_fixture, a_running_session_is_invisible_and_a_paused_one_readable) {
  create();
  EXPECT_TRUE(read().sessions.empty()) << "the file header alone";
  start({});
  record_frames(0, 2);
  // No wait for the writer is needed: the session must stay hidden however many of the two frames
  // have reached the file by now.
  EXPECT_TRUE(read().sessions.empty()) << "the running session reads as the end marker";

  ASSERT_EQ(m_record->recfile_pause().code(), ZYRA_OK);
  zyimg_reader paused = read();
  ASSERT_EQ(paused.sessions.size(), 1u);
  EXPECT_EQ(paused.sessionCount, 0) << "not counted before it completes";
  expect_frames(paused.sessions[0], 0, 2);
  // The value at offset 32 of the session counts from the session's own start, so the start is
  // added to get a position in the file. The two checks below read fields of the index found
  // there.
  const int64_t index = paused.sessions[0].start + paused.i64(paused.sessions[0].start + 32);
  EXPECT_EQ(paused.i64(index + 24), 0) << "the session metadata is not yet placed";
  EXPECT_NE(paused.i64(index + 48), 0) << "the frame metadata index follows the frame data";
  EXPECT_EQ(paused.i64(48), 0) << "no file metadata before close";

  ASSERT_EQ(m_record->recfile_resume().code(), ZYRA_OK);
  zyimg_reader resumed = read();
  // Pausing makes the frames readable but leaves the counters in the file alone; the resume adds
  // the paused session to them before the new one has any frame.
  EXPECT_EQ(resumed.sessionCount, 1) << "resume completes the paused session";
  EXPECT_EQ(resumed.totalFrames, 2);
}

// The resume opens a second session that gets no frame. Close must remove it, so that neither the
// count nor a walk through the sessions finds an empty one.
TEST_F(record_file_fixture, a_session_without_frames_is_dropped) {
  create();
  start({});
  record_frames(0, 2);
  ASSERT_EQ(m_record->recfile_pause().code(), ZYRA_OK);
  ASSERT_EQ(m_record->recfile_resume().code(), ZYRA_OK);
  ASSERT_EQ(m_record->recfile_close().code(), ZYRA_OK);
  zyimg_reader file = read();
  EXPECT_EQ(file.sessionCount, 1);
  ASSERT_EQ(file.sessions.size(), 1u);
}

TEST_F(record_file_fixture, starting_a_session_while_one_records_ends_the_first_after_it) {
  create();
  start({});
  record_frames(0, 2);
  // No pause comes first, so frames 0 and 1 may still be queued here. They must end up in the
  // first session and not in the one being started.
  ASSERT_EQ(m_record->recfile_start_session(describe({})).code(), ZYRA_OK);
  record_frames(2, 3);
  ASSERT_EQ(m_record->recfile_close().code(), ZYRA_OK);
  zyimg_reader file = read();
  ASSERT_EQ(file.sessions.size(), 2u);
  expect_frames(file.sessions[0], 0, 2);
  expect_frames(file.sessions[1], 2, 3);
}

// A capture's start describes the camera again after the attach opened its session: an unchanged
// camera keeps that session as written, a changed one gets a session of its own in its place.
TEST_F(record_file_fixture, a_start_before_any_frame_reopens_the_session_only_for_a_changed_camera) {
  struct start_case {
    const char* what;
    std::function<void(record_source_description&)> change;
    bool rewritten;
  };
  // The narrower image keeps its row and frame bytes, so the recorded data stays the same in all
  // three cases and only the description differs.
  const start_case cases[] = {
      {"unchanged", [](record_source_description&) {}, false},
      {"another exposure", [](record_source_description& d) { d.propertyValues = {0.25}; }, true},
      {"a narrower image", [](record_source_description& d) { d.views[0].width = 4; }, true},
  };
  for (const start_case& each : cases) {
    SCOPED_TRACE(each.what);
    // The old record is destroyed before the bytes are cleared, since it may still write to the
    // file while it exists.
    m_record.reset();
    m_file.bytes.clear();
    m_file.writes = 0;
    create();
    start({});
    const int32_t writes_at_attach = m_file.writes;
    record_source_description again = describe({});
    each.change(again);
    ASSERT_EQ(m_record->recfile_start_session(again).code(), ZYRA_OK);
    // An unchanged description must cause no write at all; for a changed one, a higher write count
    // shows that the session was written anew.
    EXPECT_EQ(m_file.writes > writes_at_attach, each.rewritten);
    record_frames(0, 3);
    ASSERT_EQ(m_record->recfile_close().code(), ZYRA_OK);
    zyimg_reader file = read();
    // One session in the changed cases too: the new one takes the place of the empty one instead
    // of following it.
    ASSERT_EQ(file.sessions.size(), 1u);
    expect_frames(file.sessions[0], 0, 3);
  }
}

TEST_F(record_file_fixture, a_full_disk_at_session_start_keeps_earlier_sessions) {
  create();
  start({});
  record_frames(0, 2);
  ASSERT_EQ(m_record->recfile_pause().code(), ZYRA_OK);
  // Set only after the pause, so the first session is complete on disk and just the extension for
  // the second is refused.
  m_file.failAllocate = true;
  EXPECT_EQ(m_record->recfile_resume().code(), ZYRAERR_RECFAILWRITE);
  EXPECT_FALSE(m_record->recfile_is_writing());
  // The memory disk's truncate obeys the same flag, so it is cleared to let the close work on the
  // file normally.
  m_file.failAllocate = false;
  ASSERT_EQ(m_record->recfile_close().code(), ZYRA_OK);
  zyimg_reader file = read();
  ASSERT_EQ(file.sessions.size(), 1u);
  expect_frames(file.sessions[0], 0, 2);
}

TEST_F(record_file_fixture, a_close_that_fails_can_be_repeated_into_a_correct_file) {
  create();
  start({});
  record_frames(0, 2);
  ASSERT_EQ(m_record->recfile_pause().code(), ZYRA_OK);
  // Write numbers run on over the life of the file, so this picks the fifth write from here, which
  // falls inside the close. The count passes that number once, and the repeated close is not hit
  // again.
  m_file.failWrite = m_file.writes + 5;
  EXPECT_EQ(m_record->recfile_close().code(), ZYRAERR_RECFAILWRITE);
  EXPECT_TRUE(m_record->has_file());
  ASSERT_EQ(m_record->recfile_close().code(), ZYRA_OK);
  zyimg_reader file = read();
  // The first close may have got part of its changes into the file before failing; the second must
  // not add the session to the counters again.
  EXPECT_EQ(file.sessionCount, 1) << "counted once";
  EXPECT_EQ(file.totalFrames, 2);
  ASSERT_EQ(file.sessions.size(), 1u);
  expect_frames(file.sessions[0], 0, 2);
}

// A frame the file cannot take, whether the disk is full, refuses the write or is too slow for the
// camera, is missed alike: the status, the lost-frame events the camera hears and the file's own
// frame stamps tell the same frames kept and the same frames missed, and the file holds the kept
// ones back to back.
enum class trouble { full_disk, refused_write, slow_disk };

// The kept list and the missed count must agree: missed is the sum of the gaps between neighbours
// in kept. Each list ends with a frame recorded after the trouble, as a loss at the very end would
// leave no gap to count.
struct missed_case {
  const char* name;
  trouble kind;
  std::vector<int32_t> kept;  // the camera's frames that the file holds
  int32_t missed;
};
// GoogleTest picks this up to print a parameter; otherwise it would dump the raw bytes of the
// struct.
void PrintTo(const missed_case& row, std::ostream* out) { *out << row.name; }

class missed_frames : public record_file_fixture, public ::testing::WithParamInterface<missed_case> {
 protected:
  // Frames 0 to 3, the second write failing.
  void record_with_failing_write(uint32_t error) {
    // The first write from here carries frame 0 and the second frame 1, so frame 1 is the one
    // missed and 2 and 3 show that recording goes on.
    m_file.failWrite = m_file.writes + 2;
    m_file.failError = error;
    record_frames(0, 4);
  }
  // Frame 0 held in a write, while 119 more come: the writer's queue takes 100 of them and refuses
  // the rest; five more come once the disk has caught up.
  void record_past_a_slow_disk() {
    m_file.stall();
    record_frames(0, 1);
    // Frame 0 must have left the queue before the others come. Then frames 1 to 100 fill its 100
    // places and 101 to 119 are refused, 19 in all; if frame 0 still held a place, the split would
    // shift by one.
    m_file.wait_for_stalled_write();
    for (int32_t frame = 1; frame < 120; ++frame) {
      m_source->deliver(frame);
      ASSERT_TRUE(m_record->stamps().set_frame_stamp(0, 1000 + frame));
      m_record->recfile_queue_frame(frame, m_record->stamps().bytes()).ignore();  // refused once full
    }
    // The wait that follows runs until frame 0 and the 100 queued ones are counted, 101 together.
    // Without it the next five frames could meet a queue that is still full and be refused as
    // well.
    m_file.release();
    while (m_record->recfile_frame_count() < 101) std::this_thread::yield();
    record_frames(120, 5);
  }
};

TEST_P(missed_frames, status_events_and_file_agree_on_what_was_kept_and_missed) {
  const missed_case& row = GetParam();
  // The slow-disk case keeps 106 frames, more than the default limit of 100 would hold.
  create(200);
  start({});
  switch (row.kind) {
    case trouble::full_disk:
      record_with_failing_write(platform::error_disk_full);
      break;
    case trouble::refused_write:
      record_with_failing_write(platform::error_access_denied);
      break;
    case trouble::slow_disk:
      record_past_a_slow_disk();
      break;
  }
  // Stopping the writer first settles the counts and events; checked earlier, they could still
  // change under the test.
  ASSERT_EQ(m_record->recfile_stop_writer().code(), ZYRA_OK);
  const auto kept = static_cast<int32_t>(row.kept.size());

  recfile::status status;
  ASSERT_EQ(m_record->recfile_status(status).code(), ZYRA_OK);
  // newestFrame is a zero-based index, so three kept frames give 2.
  EXPECT_EQ(status.newestFrame + 1, kept);
  EXPECT_EQ(status.missedFrames, row.missed);
  // A loss is reported by either of two events, so only their sum has to match the missed count.
  EXPECT_EQ(m_source->heard(record_event::frame_lost) + m_source->heard(record_event::lost_marker), row.missed);
  // The file's frame stamps name the kept frames; the missed ones are the gaps between them.
  int32_t gaps = 0;
  // For the kept frames 0, 2, 3 the gaps add up as (2 - 0 - 1) + (3 - 2 - 1) = 1; past the slow
  // disk the only gap is 120 - 100 - 1 = 19.
  for (int32_t image = 0; image < kept; ++image) {
    frame_access access{.frameIndex = image};
    ASSERT_EQ(m_record->recfile_lock_frame(access).code(), ZYRA_OK);
    EXPECT_EQ(access.frameStamp, 1000 + row.kept[static_cast<std::size_t>(image)]) << "image " << image;
    if (image > 0)
      gaps += row.kept[static_cast<std::size_t>(image)] - row.kept[static_cast<std::size_t>(image) - 1] - 1;
  }
  EXPECT_EQ(gaps, row.missed);

  ASSERT_EQ(m_record->recfile_close().code(), ZYRA_OK);
  zyimg_reader file = read();
  EXPECT_EQ(file.totalFrames, kept);
  ASSERT_EQ(file.sessions.size(), 1u);
  ASSERT_EQ(file.sessions[0].views[0].frameCount, kept);
  // Image numbers run without holes even where camera frames are missing: with 0, 2, 3 kept, image
  // 1 must show the pixels of frame 2.
  for (int32_t image = 0; image < kept; ++image)
    EXPECT_EQ(file.sessions[0].frames[static_cast<std::size_t>(image)][0],
              frame_byte(row.kept[static_cast<std::size_t>(image)]))
        << "image " << image;
}

// Frames 0 to 100 are 101 images, and 120 to 124 add five more, 106 in all.
std::vector<int32_t> kept_past_a_slow_disk() {
  std::vector<int32_t> kept;
  for (int32_t frame = 0; frame <= 100; ++frame) kept.push_back(frame);
  for (int32_t frame = 120; frame < 125; ++frame) kept.push_back(frame);
  return kept;
}

INSTANTIATE_TEST_SUITE_P(troubles, missed_frames,
                         ::testing::Values(missed_case{"full_disk", trouble::full_disk, {0, 2, 3}, 1},
                                           missed_case{"refused_write", trouble::refused_write, {0, 2, 3}, 1},
                                           missed_case{"slow_disk", trouble::slow_disk, kept_past_a_slow_disk(), 19}),
                         [](const ::testing::TestParamInfo<missed_case>& info) { return info.param.name; });

// The host's close, the camera's stop and an interrupt's close may come at once on three threads:
// whichever comes first ends the file, the others find it done, and the session counts once.
TEST(record_file_close, closers_at_once_count_the_session_once) {
  // A race shows only under some interleavings, so it is repeated, each time with a new file,
  // record and camera.
  for (int32_t run = 0; run < 40; ++run) {
    memory_file disk;
    recfile record(testing::memory_opener(disk));
    ASSERT_EQ(record.recfile_create({.path = record_path{std::string("run.img")}, .maxFrames = 50}).code(), ZYRA_OK);
    scripted_source camera(64, 64, image_top);
    ASSERT_EQ(record.recfile_attach_camera(&camera).code(), ZYRA_OK);
    ASSERT_EQ(record.recfile_start_session(describe({})).code(), ZYRA_OK);
    for (int32_t frame = 0; frame < 5; ++frame) {
      camera.deliver(frame);
      ASSERT_EQ(record.recfile_queue_frame(frame, record.stamps().bytes()).code(), ZYRA_OK);
    }
    // A starting gate: each of the three threads adds itself and spins until all have arrived, so
    // that the calls begin as close together as possible.
    std::atomic<int32_t> ready{0};
    auto together = [&ready] {
      ready.fetch_add(1);
      while (ready.load() < 3) std::this_thread::yield();
    };
    std::thread host([&] {
      together();
      EXPECT_EQ(record.recfile_close().code(), ZYRA_OK);
    });
    std::thread interrupt([&] {
      together();
      EXPECT_EQ(record.recfile_close().code(), ZYRA_OK);
    });
    together();
    record.recfile_stop_writer().ignore();  // the camera's stop: on a closed file it finds nothing
    host.join();
    interrupt.join();
    // Read only after both threads are joined, when no closer can still be changing the file.
    zyimg_reader file(disk.image());
    EXPECT_EQ(file.sessionCount, 1) << "run " << run;
    EXPECT_EQ(file.totalFrames, 5) << "run " << run;
    ASSERT_EQ(file.sessions.size(), 1u) << "run " << run;
    EXPECT_EQ(file.sessions[0].views[0].frameCount, 5);
  }
}

struct create_case {
  const char* name;
  record_create_request request;
  int32_t code;
};

TEST(record_file_create, refuses_what_it_cannot_hold) {
  const std::string long_path(258, 'a');
  // The memory file opens under any path, so each refusal has to come from the record's own
  // checks. The frame metadata adds up to 0x10000 * (0x8000 + 1) = 0x80010000 bytes and the file
  // metadata to 0x7FFFFFFF + 2, both beyond a signed 32-bit value; the path grows from 258 to 262
  // characters with ".img".
  const create_case cases[] = {
      {"no path", {.maxFrames = 1}, ZYRAERR_INVALIDPARAM},
      {"no frames", {.path = record_path{std::string("a")}, .maxFrames = 0}, ZYRAERR_INVALIDVALUE},
      {"negative capacity",
       {.path = record_path{std::string("a")}, .maxFrames = 1, .frameTextCapacity = -1},
       ZYRAERR_INVALIDVALUE},
      {"too much metadata",
       {.path = record_path{std::string("a")},
        .maxFrames = 0x10000,
        .frameTextCapacity = 0x8000,
        .frameBinaryCapacity = 1},
       ZYRAERR_USERDATATOOLARGE},
      {"too much file metadata",
       {.path = record_path{std::string("a")}, .maxFrames = 1, .fileTextCapacity = 0x7FFFFFFF, .fileBinaryCapacity = 2},
       ZYRAERR_USERDATATOOLARGE},
      {"path too long once extended",
       {.path = record_path{long_path}, .extension = record_path{std::string("img")}, .maxFrames = 1},
       ZYRAERR_RECFAILOPEN},
  };
  for (const create_case& one : cases) {
    memory_file file;
    recfile record(testing::memory_opener(file));
    EXPECT_EQ(record.recfile_create(one.request).code(), one.code) << one.name;
    EXPECT_FALSE(record.has_file()) << one.name;
  }
}

TEST(record_file_create, appends_the_extension_unless_the_path_ends_with_it) {
  // The comparison is case-sensitive: "run.IMG" does not count as ending with the extension and
  // gets a second one.
  const std::pair<std::string, std::string> cases[] = {
      {"run", "run.img"}, {"run.img", "run.img"}, {"run.IMG", "run.IMG.img"}};
  for (const auto& [given, expected] : cases) {
    std::string opened;
    // The opener notes the finished path and returns no disk, so creation stops with an open error
    // right after the name has been built.
    recfile record([&](const record_path& path, platform::storage_options) -> std::unique_ptr<record_disk> {
      opened = std::get<std::string>(path);
      return nullptr;
    });
    EXPECT_EQ(
        record
            .recfile_create({.path = record_path{given}, .extension = record_path{std::string("img")}, .maxFrames = 1})
            .code(),
        ZYRAERR_RECFAILOPEN);
    EXPECT_EQ(opened, expected);
  }
}

TEST_F(record_file_fixture, queueing_answers_a_full_session_and_a_stopped_writer) {
  create(2);
  start({});
  record_frames(0, 2);
  ASSERT_EQ(m_record->recfile_pause().code(), ZYRA_OK);
  EXPECT_EQ(m_record->recfile_frame_count(), 2);
  // The writer is already stopped by the pause, yet the answer is the full session: the frame
  // limit takes precedence over the missing writer.
  EXPECT_EQ(m_record->recfile_queue_frame(2, {}).code(), ZYRAERR_RECSESSIONFULL);
  // Resume and pause leave a new, empty session, so the limit of 2 no longer applies and the
  // missing writer becomes the reason for the refusal.
  ASSERT_EQ(m_record->recfile_resume().code(), ZYRA_OK);
  ASSERT_EQ(m_record->recfile_pause().code(), ZYRA_OK);
  EXPECT_EQ(m_record->recfile_queue_frame(3, {}).code(), ZYRAERR_RECFAILWRITE) << "no writer runs";
  recfile::status status;
  ASSERT_EQ(m_record->recfile_status(status).code(), ZYRA_OK);
  EXPECT_EQ(status.missedFrames, 0) << "a refusal without a writer reports no lost frame";
}

TEST_F(record_file_fixture, pause_twice_changes_nothing_and_resume_needs_a_pause) {
  create();
  EXPECT_EQ(m_record->recfile_resume().code(), ZYRAERR_NOTBUSY);
  // A pause is accepted even before any session exists. The resume after it then fails for another
  // reason than the one before: it is paused now, but has no session to continue from.
  ASSERT_EQ(m_record->recfile_pause().code(), ZYRA_OK);
  EXPECT_EQ(m_record->recfile_resume().code(), ZYRAERR_UNREACH) << "no session to take the formats from";
  start({});
  record_frames(0, 1);
  ASSERT_EQ(m_record->recfile_pause().code(), ZYRA_OK);
  const std::vector<std::byte> before = m_file.image();
  ASSERT_EQ(m_record->recfile_pause().code(), ZYRA_OK);
  // Compares the whole file byte for byte, so a second pause may not even alter a counter or an
  // index.
  EXPECT_EQ(m_file.image(), before);
}

TEST_F(record_file_fixture, a_second_camera_or_a_realignment_over_frames_is_refused) {
  create(100, 512);
  start({.alignment = 512});
  record_frames(0, 1);
  ASSERT_EQ(m_record->recfile_pause().code(), ZYRA_OK);
  scripted_source other(4, 64, image_top);
  EXPECT_EQ(m_record->recfile_attach_camera(&other).code(), ZYRAERR_ALREADYOCCUPIED);
  // The camera already attached gets past the check for a second camera and is stopped by the
  // frame already in the file.
  EXPECT_EQ(m_record->recfile_attach_camera(m_source.get()).code(), ZYRAERR_RECALIGNMENT);
  // Attaching null gives up the camera's place, so the last refusal can no longer be due to
  // another camera and must come from the alignment.
  ASSERT_EQ(m_record->recfile_attach_camera(nullptr).code(), ZYRA_OK);
  ASSERT_EQ(m_record->recfile_attach_camera(&other).code(), ZYRAERR_RECALIGNMENT);
}

}  // namespace
}  // namespace zyra::record_file_tests
