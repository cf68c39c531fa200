// A view links a record file to the camera that owns it, records a session of its frames as the
// view describes them, and lets go of the file when recording stops.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "../recording/record_fakes.h"
#include "../recording/zyimg_reader.h"
#include "recording/record_file.h"
#include "recording/record_registry.h"
#include "test_grab.h"
#include "test_view.h"
#include "viewcore/record_link.h"

namespace zyra {
namespace {

using testing::memory_file;
using testing::scripted_source;
using testing::zyimg_reader;

constexpr int32_t image_width = 8;
constexpr int32_t image_height = 4;
constexpr int32_t row_bytes = 16;
constexpr int32_t frame_bytes = row_bytes * image_height;
// Each frame the view delivers carries its frame header after the image.
constexpr int32_t frame_header_bytes = 16;
// The camera delivers 16 * 4 + 16 = 80 bytes per frame, while the file is expected to keep only
// the 64 image bytes.
constexpr int32_t record_bytes = frame_bytes + frame_header_bytes;

// An owner whose camera a record file reads.
class recording_owner final : public test::counting_owner {
 public:
  // Null stands for an owner that cannot record; the tests switch it to get either case.
  record_source* source = nullptr;
  record_source* get_record_source() override { return source; }
};

class record_attach_fixture : public ::testing::Test {
 protected:
  void SetUp() override {
    m_record = std::make_shared<recfile>(testing::memory_opener(m_file));
    ASSERT_EQ(m_record->recfile_create({.path = record_path{std::string("run.img")}, .maxFrames = 10}).code(), ZYRA_OK);
    // The view looks the file up in the registry to tell whether it is still alive, so it must be
    // registered before any view attaches.
    record_registry_add(m_record);
    m_view.m_textModel = "Z-TEST";
    m_view.m_imageFormatCache.image_width = image_width;
    m_view.m_imageFormatCache.image_height = image_height;
    m_view.m_imageFormatCache.image_row_bytes = row_bytes;
    m_owner.source = &m_camera;
    ASSERT_EQ(m_view.open(&m_owner).code(), ZYRA_OK);
  }
  void TearDown() override {
    // A test may already have closed or unregistered the file, so the result of closing it again
    // is dropped.
    m_record->recfile_close().ignore();
    record_registry_remove(m_record.get());
  }

  // A frame must be in the camera before it is queued. Queued frames are written on another
  // thread, so the loop waits until the count shows them all; stopping earlier could lose the last
  // ones.
  void record_frames(int32_t count) {
    for (int32_t frame = 0; frame < count; ++frame) {
      m_camera.deliver(frame);
      ASSERT_EQ(record_queue_frame(*m_record, frame, record_stamp_bytes(*m_record)).code(), ZYRA_OK);
    }
    while (record_frame_count(*m_record) < count) std::this_thread::yield();
  }

  // Members are destroyed in reverse order: the view goes first, then the owner and camera it
  // uses, then the record, and last the memory the record writes to.
  memory_file m_file;
  std::shared_ptr<recfile> m_record;
  scripted_source m_camera{4, record_bytes, 0};
  recording_owner m_owner;
  testing::test_view m_view;
};

TEST_F(record_attach_fixture, a_view_records_its_frames_and_lets_go_of_the_file_at_stop) {
  ASSERT_EQ(m_view.attach_and_start_recording(m_record.get(), 0, true).code(), ZYRA_OK);
  EXPECT_TRUE(m_view.is_record_alive());
  EXPECT_TRUE(record_is_writing(*m_record));
  record_frames(3);

  ASSERT_EQ(m_view.stop_recording(false).code(), ZYRA_OK);
  EXPECT_FALSE(m_view.is_record_alive());
  EXPECT_FALSE(record_is_writing(*m_record));
  // The file no longer holds the camera: another one may attach.
  scripted_source other(4, record_bytes, 0);
  // Attaching succeeds only because stopping released the first camera; the file itself is still
  // open.
  EXPECT_EQ(m_record->recfile_attach_camera(&other).code(), ZYRA_OK);

  ASSERT_EQ(m_record->recfile_close().code(), ZYRA_OK);
  const zyimg_reader file(m_file.image());
  ASSERT_EQ(file.sessions.size(), 1u);
  const zyimg_reader::session& session = file.sessions.front();
  EXPECT_EQ(session.model, "Z-TEST");
  ASSERT_EQ(session.views.size(), 1u);
  const zyimg_reader::view_entry& view = session.views.front();
  EXPECT_EQ(view.frameCount, 3);
  EXPECT_EQ(view.width, image_width);
  EXPECT_EQ(view.height, image_height);
  EXPECT_EQ(view.rowBytes, row_bytes);
  EXPECT_EQ(view.frameBytes, frame_bytes);
  ASSERT_EQ(session.frames.size(), 3u);
  // Frame n is 64 bytes of value n, so both the order of the frames and the absence of the frame
  // header are checked.
  for (std::size_t frame = 0; frame < session.frames.size(); ++frame)
    EXPECT_EQ(session.frames[frame], std::vector<std::byte>(frame_bytes, static_cast<std::byte>(frame)));
}

TEST_F(record_attach_fixture, a_file_closed_elsewhere_is_no_longer_touched) {
  ASSERT_EQ(m_view.attach_and_start_recording(m_record.get(), 0, true).code(), ZYRA_OK);
  // Leaving the registry is what the view sees when a file is closed elsewhere. The object itself
  // lives on through m_record, so its writer can still be queried below.
  record_registry_remove(m_record.get());
  EXPECT_FALSE(m_view.is_record_alive());
  EXPECT_EQ(m_view.start_recording(true).code(), ZYRAERR_INVALIDRECHANDLE);
  // Stopping succeeds even though starting reports an invalid handle, so a view can finish without
  // knowing what became of its file.
  EXPECT_EQ(m_view.stop_recording(false).code(), ZYRA_OK);
  // The writer still runs: stopping the view did not reach the file.
  EXPECT_TRUE(record_is_writing(*m_record));
}

TEST_F(record_attach_fixture, recording_starts_only_from_a_ready_camera_whose_owner_records) {
  struct refusal {
    const char* name;
    int32_t status;
    bool owner_records;
    int32_t code;
  };
  // Status 1 is refused as busy and 3 as not ready. Status 2 passes that check, so the third row
  // reaches the missing camera source and gets its own code.
  for (const refusal& one :
       {refusal{"capturing", 1, true, ZYRAERR_BUSY}, refusal{"not ready", 3, true, ZYRAERR_NOTREADY},
        refusal{"an owner without a camera source", 2, false, ZYRAERR_UNREACH}}) {
    m_view.m_status = one.status;
    m_owner.source = one.owner_records ? &m_camera : nullptr;
    EXPECT_EQ(m_view.attach_and_start_recording(m_record.get(), 0, true).code(), one.code) << one.name;
    EXPECT_FALSE(record_is_writing(*m_record)) << one.name;
    m_view.stop_recording(false).ignore();
  }
}

}  // namespace
}  // namespace zyra
