// A record file over a memory file, fed by a scripted camera: sessions of a chosen layout are
// started, their frames recorded, and the closed file read back.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "record_fakes.h"
#include "recording/record_file.h"
#include "zyimg_reader.h"

namespace zyra::record_file_test {

using testing::memory_file;
using testing::scripted_source;
using testing::zyimg_reader;

// Bytes in front of the pixels in each buffer. The scripted source and the description given to
// the recorder both take it from here; if the two differed, the 0xEE filler would be recorded as
// image data.
constexpr int32_t image_top = 16;

struct session_plan {
  int32_t views = 1;
  int32_t frameBytes = 64;  // each view's image
  // Changes only what the scripted source delivers. describe() does not pass it on, so a plan with
  // 40 here still announces views of frameBytes, and dataForm has to tell the recorder that sizes
  // vary.
  int32_t recordBytes = 0;  // what the camera delivers per frame; 0: every view's image
  int32_t bundle = 1;
  int32_t trailer = 0;
  int32_t alignment = 8;
  int32_t dataForm = 0;
};

// Rows are fixed at 8 bytes and the height follows from the size: 64 bytes give 8 rows, 32 give 4.
// frameBytes must therefore be a multiple of 8, or the described image is smaller than its byte
// count.
inline record_source_description describe(const session_plan& plan) {
  record_source_description description;
  for (int32_t view = 0; view < plan.views; ++view)
    description.views.push_back({.pixelType = 1,
                                 .width = 8,
                                 .height = plan.frameBytes / 8,
                                 .rowBytes = 8,
                                 .frameBytes = plan.frameBytes,
                                 .timeStampProducer = 2});
  description.imageTop = image_top;
  description.bundle = plan.bundle;
  description.trailerBytes = plan.trailer;
  description.alignment = plan.alignment;
  description.dataForm = plan.dataForm;
  description.model = "Z9000";
  description.items.timeStamp = 8;
  return description;
}

// A test calls create, start, record_frames, then pause or close, and read. The ASSERTs in these
// helpers end only the helper itself, so a test runs on after a failed one and its later checks
// may fail as a consequence.
class record_file_fixture : public ::testing::Test {
 protected:
  void create(int32_t max_frames = 100, int32_t alignment_requested = 0) {
    m_record = std::make_unique<recfile>(testing::memory_opener(m_file));
    m_record->request_alignment(alignment_requested);
    ASSERT_EQ(m_record
                  ->recfile_create({.path = record_path{std::string("run")},
                                    .extension = record_path{std::string("img")},
                                    .maxFrames = max_frames,
                                    .frameTextCapacity = 16,
                                    .sessionTextCapacity = 16,
                                    .fileTextCapacity = 16,
                                    .frameBinaryCapacity = 8,
                                    .sessionBinaryCapacity = 8,
                                    .fileBinaryCapacity = 8})
                  .code(),
              ZYRA_OK);
  }
  void start(const session_plan& plan) {
    // Without an explicit size, one delivery covers every view of every bundled image: two views
    // of 32 bytes give 64, one view of 64 bytes in bundles of 2 gives 128.
    const int32_t record = plan.recordBytes > 0 ? plan.recordBytes : plan.frameBytes * plan.views * plan.bundle;
    // Frame n lives in slot n % 256, so the tests here, which stay below frame 125, do not reuse a
    // slot while a queued frame still waits for the writer.
    m_source = std::make_unique<scripted_source>(256, static_cast<std::size_t>(record), image_top);
    ASSERT_EQ(m_record->recfile_attach_camera(m_source.get()).code(), ZYRA_OK);
    ASSERT_EQ(m_record->recfile_start_session(describe(plan)).code(), ZYRA_OK);
  }
  void record_frames(int32_t first, int32_t count, int32_t trailer = 0) {
    for (int32_t frame = first; frame < first + count; ++frame) {
      m_source->deliver(frame);
      // The stamp is derived from the frame number so that a test can tell from a stamp read back
      // which camera frame an image came from: 1002 is frame 2.
      ASSERT_TRUE(m_record->stamps().set_frame_stamp(0, 1000 + frame));
      if (trailer > 0) {
        // The trailer bytes travel beside the frame through recfile_queue_copy; their count must
        // match the trailerBytes the session was started with.
        std::vector<std::byte> info(static_cast<std::size_t>(trailer), std::byte{0xA5});
        ASSERT_EQ(m_record->recfile_queue_copy(frame, info, m_record->stamps().bytes()).code(), ZYRA_OK);
      } else {
        ASSERT_EQ(m_record->recfile_queue_frame(frame, m_record->stamps().bytes()).code(), ZYRA_OK);
      }
    }
  }
  // Two 8 x 8 frames of a camera that reads out in both directions, frame 1 bottom-up, each with
  // one byte changed at `marked(frame)` of its buffer; the session is paused after them.
  void record_both_directions(int32_t data_form, const std::function<std::size_t(int32_t)>& marked) {
    record_source_description description = describe({.trailer = 8, .dataForm = data_form});
    description.bidirectional = true;
    // Offset of the direction flag within the 8 trailer bytes, matching info[0] below.
    description.items.direction = 0;
    m_source = std::make_unique<scripted_source>(16, 64, image_top);
    ASSERT_EQ(m_record->recfile_attach_camera(m_source.get()).code(), ZYRA_OK);
    ASSERT_EQ(m_record->recfile_start_session(description).code(), ZYRA_OK);
    for (int32_t frame = 0; frame < 2; ++frame) {
      m_source->deliver(frame);
      // The byte is inverted, so the mark shows as 0xFF in frame 0 and 0xFE in frame 1. The offset
      // counts from the start of the buffer, so a pixel's position needs image_top added.
      m_source->scribble(frame, marked(frame));
      std::vector<std::byte> info(8, std::byte{0});
      info[0] = static_cast<std::byte>(frame);  // its readout direction flag
      ASSERT_EQ(m_record->recfile_queue_copy(frame, info, m_record->stamps().bytes()).code(), ZYRA_OK);
    }
    ASSERT_EQ(m_record->recfile_pause().code(), ZYRA_OK);
  }
  // Works on a copy taken under the file's lock, so it can be called while a session is still
  // recording.
  zyimg_reader read() { return zyimg_reader(m_file.image()); }

  // Members are destroyed in reverse order: the record goes first, while the camera and the file
  // it refers to still exist.
  memory_file m_file;
  std::unique_ptr<scripted_source> m_source;
  std::unique_ptr<recfile> m_record;
};

inline std::byte frame_byte(int32_t frame) { return static_cast<std::byte>(frame & 0xFF); }

// Images are expected view after view, each view holding all its frames. With two views and three
// frames, image 4 is the second frame of the second view: 4 % 3 = 1, so it must show first + 1.
inline void expect_frames(const zyimg_reader::session& session, int32_t first, int32_t count) {
  ASSERT_EQ(session.views[0].frameCount, count);
  ASSERT_EQ(session.frames.size(), session.views.size() * static_cast<std::size_t>(count));
  for (std::size_t image = 0; image < session.frames.size(); ++image) {
    const int32_t frame = first + static_cast<int32_t>(image % static_cast<std::size_t>(count));
    for (std::byte pixel : session.frames[image]) ASSERT_EQ(pixel, frame_byte(frame)) << "image " << image;
  }
}

}  // namespace zyra::record_file_test
