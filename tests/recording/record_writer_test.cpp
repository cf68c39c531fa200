#include "recording/record_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>

#include "record_fakes.h"

namespace zyra {
namespace {

using testing::event_log;
using testing::memory_file;
using testing::scripted_source;

constexpr int64_t frame_data_position = 744;
constexpr std::size_t frame_bytes = 64;
constexpr int32_t image_top = 16;

std::byte frame_byte(int32_t frame_number) { return static_cast<std::byte>(frame_number & 0xFF); }

class record_writer_fixture : public ::testing::Test {
 protected:
  record_writer_fixture() : m_writer(testing::memory_opener(m_file)), m_source(256, frame_bytes, image_top) {
    EXPECT_EQ(m_writer.create(std::string("run.img")).code(), ZYRA_OK);
  }

  record_writer_start session(int32_t capacity, int32_t frames_per_write = 1, int32_t trailer = 0) {
    return {.capacity = capacity,
            .views = 1,
            .framesPerWrite = frames_per_write,
            .trailerBytes = trailer,
            .metadataBytes = 24,
            .viewStarts = {{.filePosition = frame_data_position,
                            .rowBytes = 8,
                            .checkOffset = image_top,
                            .entrySize = 0,
                            .imageTop = image_top}}};
  }
  void start(const record_writer_start& start) {
    ASSERT_EQ(m_writer.start(start, m_events, &m_source).code(), ZYRA_OK);
  }
  result queue(int32_t frame_number) {
    m_source.deliver(frame_number);
    return m_writer.queue_frame(frame_number, {});
  }
  // Frame 0 is being written to a stalled disk and frames 1 to 100 fill the queue behind it.
  void fill_the_queue_behind_a_stalled_write(int32_t capacity) {
    start(session(capacity));
    m_file.stall();
    EXPECT_EQ(queue(0).code(), ZYRA_OK);
    m_file.wait_for_stalled_write();
    for (int32_t frame = 1; frame <= 100; ++frame) ASSERT_EQ(queue(frame).code(), ZYRA_OK) << frame;
  }
  // The record that landed at the n-th place of the frame data.
  std::byte record_byte(std::size_t record, std::size_t stride = frame_bytes) {
    return m_file.image().at(frame_data_position + record * stride);
  }

  memory_file m_file;
  record_writer m_writer;
  scripted_source m_source;
  event_log m_events;
};

TEST_F(record_writer_fixture, frames_are_written_back_to_back_from_their_image_top) {
  start(session(10));
  for (int32_t frame = 0; frame < 3; ++frame) EXPECT_EQ(queue(frame).code(), ZYRA_OK);
  EXPECT_EQ(m_writer.stop().code(), ZYRA_OK);

  std::vector<std::byte> image = m_file.image();
  ASSERT_EQ(image.size(), frame_data_position + 3 * frame_bytes);
  for (std::size_t at = 0; at < 3 * frame_bytes; ++at)
    ASSERT_EQ(image[frame_data_position + at], frame_byte(static_cast<int32_t>(at / frame_bytes))) << at;
  std::vector<record_written> writes = m_events.writes();
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_EQ(writes[2].writeIndex, 2);
  EXPECT_EQ(writes[2].bytes, int64_t{frame_bytes});
  EXPECT_EQ(m_events.events().back(), record_event::ended) << "stop ends the session with its event";
}

TEST_F(record_writer_fixture, a_full_session_ends_itself_and_drops_what_does_not_fit) {
  // Capacity 10 with bundles of 4: two writes fit.
  start(session(10, 4));
  for (int32_t frame = 0; frame < 2; ++frame) EXPECT_EQ(queue(frame).code(), ZYRA_OK);
  // The writer may end the session before the frames that no longer fit are put: then it refuses them.
  for (int32_t frame = 2; frame < 4; ++frame) {
    const int32_t answer = queue(frame).code();
    EXPECT_TRUE(answer == ZYRA_OK || answer == ZYRAERR_RECFAILWRITE) << answer;
  }
  m_events.wait_for(record_event::ended);
  EXPECT_EQ(m_events.count(record_event::frames_written), 2);
  EXPECT_FALSE(m_writer.is_writing());
  EXPECT_EQ(queue(5).code(), ZYRAERR_RECFAILWRITE) << "the queues take nothing more";
  EXPECT_EQ(m_events.count(record_event::frame_lost), 0) << "a refused put raises no event";
  EXPECT_EQ(m_writer.stop().code(), ZYRA_OK);
  EXPECT_EQ(m_events.count(record_event::ended), 1);
}

TEST_F(record_writer_fixture, a_frame_that_changes_while_written_is_lost_and_its_place_reused) {
  start(session(10));
  m_source.overwrite_during_write(1);
  for (int32_t frame = 0; frame < 3; ++frame) EXPECT_EQ(queue(frame).code(), ZYRA_OK);
  EXPECT_EQ(m_writer.stop().code(), ZYRA_OK);

  EXPECT_EQ(m_events.count(record_event::frame_lost), 1);
  EXPECT_EQ(m_events.count(record_event::frames_written), 2);
  EXPECT_EQ(record_byte(0), frame_byte(0));
  EXPECT_EQ(record_byte(1), frame_byte(2)) << "frame 2 goes over the lost frame";
}

TEST_F(record_writer_fixture, header_entries_must_still_hold_their_marker) {
  record_writer_start entries = session(10);
  entries.viewStarts[0].entrySize = header_entry_bytes;
  entries.viewStarts[0].checkOffset = image_top + 8;
  start(entries);
  m_source.deliver(0);
  m_source.mark_entry(0, image_top + 8);
  EXPECT_EQ(m_writer.queue_frame(0, {}).code(), ZYRA_OK);
  EXPECT_EQ(queue(1).code(), ZYRA_OK) << "its entry holds frame bytes";
  EXPECT_EQ(m_writer.stop().code(), ZYRA_OK);
  EXPECT_EQ(m_events.count(record_event::frames_written), 1);
  EXPECT_EQ(m_events.count(record_event::frame_lost), 1);
}

TEST_F(record_writer_fixture, every_views_first_row_must_not_change_while_written) {
  record_writer_start two_views = session(10);
  two_views.views = 2;
  two_views.viewStarts.push_back(
      {.filePosition = frame_data_position + 32, .rowBytes = 8, .checkOffset = image_top + 32, .imageTop = image_top});
  start(two_views);
  bool scribbled = false;
  m_file.duringWrite = [&] {
    if (!std::exchange(scribbled, true)) m_source.scribble(0, image_top + 32 + 3);
  };
  for (int32_t frame = 0; frame < 2; ++frame) EXPECT_EQ(queue(frame).code(), ZYRA_OK);
  EXPECT_EQ(m_writer.stop().code(), ZYRA_OK);
  EXPECT_EQ(m_events.count(record_event::frame_lost), 1) << "view 1's row changed under frame 0";
  EXPECT_EQ(record_byte(0), frame_byte(1));
}

TEST_F(record_writer_fixture, a_check_place_outside_the_frame_buffer_loses_the_frame) {
  record_writer_start beyond = session(10);
  beyond.viewStarts[0].checkOffset = image_top + static_cast<int32_t>(frame_bytes);
  start(beyond);
  EXPECT_EQ(queue(0).code(), ZYRA_OK);
  EXPECT_EQ(m_writer.stop().code(), ZYRA_OK);
  EXPECT_EQ(m_events.count(record_event::frame_lost), 1);
  EXPECT_EQ(m_events.count(record_event::frames_written), 0);
}

TEST_F(record_writer_fixture, a_failed_write_reports_why_counts_the_frame_missed_and_the_next_takes_its_place) {
  start(session(10));
  m_file.failWrite = 2;
  for (int32_t frame = 0; frame < 3; ++frame) EXPECT_EQ(queue(frame).code(), ZYRA_OK);
  EXPECT_EQ(m_writer.stop().code(), ZYRA_OK);

  EXPECT_EQ(m_events.count(record_event::write_failed), 1);
  EXPECT_EQ(m_events.count(record_event::frame_lost), 1) << "the frame the file lacks is missed";
  EXPECT_EQ(m_events.count(record_event::frames_written), 2);
  EXPECT_EQ(record_byte(1), frame_byte(2));
}

TEST_F(record_writer_fixture, markers_frames_missing_from_the_ring_and_empty_requests) {
  start(session(10));
  EXPECT_EQ(m_writer.queue_lost(0).code(), ZYRA_OK);
  EXPECT_EQ(m_writer.queue_frame(7, {}).code(), ZYRA_OK) << "never delivered";
  EXPECT_EQ(m_writer.queue_buffer(nullptr, 0).code(), ZYRA_OK) << "neither data nor frame: ignored";
  EXPECT_EQ(m_writer.stop().code(), ZYRA_OK);
  std::vector<record_event> expected = {record_event::lost_marker, record_event::frame_lost, record_event::ended};
  EXPECT_EQ(m_events.events(), expected);
}

TEST_F(record_writer_fixture, trailers_follow_each_record_and_count_in_its_length) {
  constexpr int32_t trailer = 8;
  start(session(10, 1, trailer));
  m_source.deliver(0);
  const std::array<std::byte, trailer> device_info = {std::byte{1}, std::byte{2}, std::byte{3}, std::byte{4},
                                                      std::byte{5}, std::byte{6}, std::byte{7}, std::byte{8}};
  EXPECT_EQ(m_writer.queue_copy(0, device_info, {}).code(), ZYRA_OK);
  EXPECT_EQ(queue(1).code(), ZYRA_OK) << "a request without device information writes zeros";
  EXPECT_EQ(m_writer.stop().code(), ZYRA_OK);

  std::vector<std::byte> image = m_file.image();
  const std::size_t stride = frame_bytes + trailer;
  EXPECT_EQ(image[frame_data_position + frame_bytes], std::byte{1});
  EXPECT_EQ(image[frame_data_position + frame_bytes + 7], std::byte{8});
  EXPECT_EQ(image[frame_data_position + stride], frame_byte(1));
  EXPECT_EQ(image[frame_data_position + stride + frame_bytes], std::byte{0});
  EXPECT_EQ(m_events.writes().at(0).bytes, int64_t{stride});
}

TEST_F(record_writer_fixture, stamp_blocks_come_back_with_their_write) {
  start(session(10));
  m_source.deliver(0);
  std::vector<std::byte> stamps(24, std::byte{0x5A});
  EXPECT_EQ(m_writer.queue_frame(0, stamps).code(), ZYRA_OK);
  EXPECT_EQ(m_writer.stop().code(), ZYRA_OK);
  ASSERT_EQ(m_events.metadata().size(), 1u);
  EXPECT_EQ(m_events.metadata()[0], stamps);
}

// Frame 0 is being written to a stalled disk, frames 1 to 100 fill the queue and frame 101 is
// refused: it is lost when the session had room for it, and dropped as a full session drops what
// comes after it when the frames before it already filled the session.
struct refusal_case {
  int32_t capacity;
  int32_t lost;
};

class record_writer_refusals : public record_writer_fixture, public ::testing::WithParamInterface<refusal_case> {};

TEST_P(record_writer_refusals, a_stalled_disk_never_blocks_capture_and_a_refused_frame_counts_only_where_it_fitted) {
  const refusal_case c = GetParam();
  start(session(c.capacity));
  m_file.stall();
  EXPECT_EQ(queue(0).code(), ZYRA_OK);
  m_file.wait_for_stalled_write();
  // The ring holds 100 requests; the 81st and later warn, the 101st is refused.
  int32_t refused = 0;
  for (int32_t frame = 1; frame <= 101; ++frame) refused += queue(frame).failed() ? 1 : 0;
  EXPECT_EQ(refused, 1);
  EXPECT_EQ(m_events.count(record_event::nearly_full), 20);

  m_file.release();
  EXPECT_EQ(m_writer.stop().code(), ZYRA_OK);
  EXPECT_EQ(m_events.count(record_event::frames_written), 101) << "stop writes every queued frame that fits";
  EXPECT_EQ(m_events.count(record_event::frame_lost), c.lost);
}

INSTANTIATE_TEST_SUITE_P(capacities, record_writer_refusals,
                         ::testing::Values(refusal_case{.capacity = 200, .lost = 1},
                                           refusal_case{.capacity = 102, .lost = 1},
                                           refusal_case{.capacity = 101, .lost = 0}),
                         [](const ::testing::TestParamInfo<refusal_case>& info) {
                           return "capacity_" + std::to_string(info.param.capacity);
                         });

// Frames lost before they reached the writer are queued in their place among the written ones:
// frame 1 is missed while the session has room, frame 4 comes after frames 2 and 3 have filled it
// and is dropped as a full session drops what comes after it.
TEST_F(record_writer_fixture, a_lost_frame_counts_only_where_the_session_had_room_for_it) {
  start(session(3));
  m_file.stall();
  EXPECT_EQ(queue(0).code(), ZYRA_OK);
  m_file.wait_for_stalled_write();
  EXPECT_EQ(m_writer.queue_lost(1).code(), ZYRA_OK);
  EXPECT_EQ(queue(2).code(), ZYRA_OK);
  EXPECT_EQ(queue(3).code(), ZYRA_OK);
  EXPECT_EQ(m_writer.queue_lost(4).code(), ZYRA_OK);
  m_file.release();
  m_events.wait_for(record_event::ended);
  EXPECT_EQ(m_writer.stop().code(), ZYRA_OK);
  EXPECT_EQ(m_events.count(record_event::frames_written), 3);
  EXPECT_EQ(m_events.count(record_event::lost_marker), 1) << "only the frame lost before the session filled";
}

// Frames refused while the writer was behind are counted in their place: each found the session
// with room, since lost frames take none, and a later frame still takes the place they left.
TEST_F(record_writer_fixture, frames_refused_while_the_session_has_room_all_count_lost) {
  fill_the_queue_behind_a_stalled_write(102);
  for (int32_t frame = 101; frame <= 103; ++frame) EXPECT_TRUE(queue(frame).failed()) << frame;
  m_file.release();
  m_events.wait_for(record_event::frames_written, 101);
  // The refusals count once the queue is empty; 104 then takes the session's last place.
  m_events.wait_for(record_event::frame_lost, 3);
  EXPECT_EQ(queue(104).code(), ZYRA_OK);
  m_events.wait_for(record_event::ended);
  EXPECT_EQ(m_writer.stop().code(), ZYRA_OK);
  EXPECT_EQ(m_events.count(record_event::frames_written), 102);
  EXPECT_EQ(m_events.count(record_event::frame_lost), 3) << "as many as the gap in the recorded frames";
  EXPECT_EQ(record_byte(101), frame_byte(104));
}

// Frames lost while the writer is behind, refused by the full queue: each is counted all the same,
// and its queueing says so, so that a camera marking a run of lost frames marks them all.
TEST_F(record_writer_fixture, lost_frames_that_the_full_queue_refuses_still_count) {
  fill_the_queue_behind_a_stalled_write(200);
  for (int32_t frame = 101; frame <= 103; ++frame) EXPECT_EQ(m_writer.queue_lost(frame).code(), ZYRA_OK) << frame;
  m_file.release();
  EXPECT_EQ(m_writer.stop().code(), ZYRA_OK);
  EXPECT_EQ(m_events.count(record_event::frames_written), 101);
  EXPECT_EQ(m_events.count(record_event::frame_lost) + m_events.count(record_event::lost_marker), 3);
}

TEST_F(record_writer_fixture, reads_take_turns_with_writes_and_answer_their_own_outcome) {
  start(session(10));
  EXPECT_EQ(queue(0).code(), ZYRA_OK);
  m_events.wait_for(record_event::frames_written);

  std::vector<std::byte> back(frame_bytes);
  std::size_t read = 0;
  EXPECT_EQ(m_writer.read_at(frame_data_position, back, read, read_rule::whole).code(), ZYRA_OK);
  EXPECT_EQ(read, frame_bytes);
  EXPECT_EQ(back[0], frame_byte(0));
  std::vector<std::byte> beyond(2 * frame_bytes);
  EXPECT_EQ(m_writer.read_at(frame_data_position, beyond, read, read_rule::whole).code(), ZYRAERR_RECFAILREAD)
      << "short";
  EXPECT_EQ(m_writer.read_at(frame_data_position, beyond, read, read_rule::up_to).code(), ZYRA_OK);
  EXPECT_EQ(read, frame_bytes);
  EXPECT_EQ(m_writer.read_at(-1, back, read, read_rule::whole).code(), ZYRAERR_RECFAILREAD);
  m_file.failRead = m_file.reads + 1;
  EXPECT_EQ(m_writer.read_at(frame_data_position, back, read, read_rule::whole).code(), ZYRAERR_RECFAILREAD);
  EXPECT_EQ(m_writer.stop().code(), ZYRA_OK);
}

TEST_F(record_writer_fixture, readers_on_many_threads_during_recording) {
  start(session(64));
  EXPECT_EQ(queue(0).code(), ZYRA_OK);
  m_events.wait_for(record_event::frames_written);
  std::vector<std::thread> readers;
  std::atomic<int32_t> good{0};
  for (int32_t reader = 0; reader < 4; ++reader) {
    readers.emplace_back([&] {
      for (int32_t round = 0; round < 20; ++round) {
        std::vector<std::byte> back(frame_bytes);
        std::size_t read = 0;
        if (m_writer.read_at(frame_data_position, back, read, read_rule::whole).succeeded() && back[0] == frame_byte(0))
          ++good;
      }
    });
  }
  for (int32_t frame = 1; frame < 30; ++frame) queue(frame).ignore();  // some may be refused by a stop race
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(m_writer.stop().code(), ZYRA_OK);
  EXPECT_EQ(good.load(), 80);
}

TEST_F(record_writer_fixture, without_a_thread) {
  EXPECT_EQ(m_writer.stop().code(), ZYRA_OK);
  EXPECT_EQ(queue(0).code(), ZYRAERR_RECFAILWRITE);
  EXPECT_EQ(m_writer.queue_lost(1).code(), ZYRAERR_RECFAILWRITE);
  EXPECT_TRUE(m_events.events().empty()) << "queueing without a writer raises no event";
  EXPECT_FALSE(m_writer.is_writing());
}

TEST_F(record_writer_fixture, header_blocks_wait_for_the_thread_and_a_full_disk_shows_at_once) {
  start(session(10));
  const std::array<std::byte, 4> block{};
  EXPECT_EQ(m_writer.write_block(0, block).code(), ZYRAERR_RECORDING);
  EXPECT_EQ(m_writer.extend_to(4096).code(), ZYRAERR_RECORDING);
  EXPECT_EQ(m_writer.stop().code(), ZYRA_OK);
  EXPECT_EQ(m_writer.write_block(0, block).code(), ZYRA_OK);
  m_file.failAllocate = true;
  EXPECT_EQ(m_writer.extend_to(4096).code(), ZYRAERR_RECFAILWRITE);
  EXPECT_EQ(m_writer.close_at(4).code(), ZYRAERR_RECFAILWRITE) << "cutting fails too; the file stays open";
  EXPECT_TRUE(m_writer.is_open());
  m_file.failAllocate = false;
  EXPECT_EQ(m_writer.close_at(4).code(), ZYRA_OK);
  EXPECT_FALSE(m_writer.is_open());
  EXPECT_EQ(m_writer.write_block(0, block).code(), ZYRAERR_INVALIDRECHANDLE);
}

}  // namespace
}  // namespace zyra
