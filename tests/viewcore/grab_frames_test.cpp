// The grabber view's frame work through the smallest grabber driver: frames copied from a scripted
// grab object into an owner's destinations, published and reported; the stamps and pointers the
// host reads back; the delayed events that carry a calibration forward.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "../recording/record_file_fixture.h"
#include "frames/frame_buffer_set.h"
#include "platform/time.h"
#include "recording/record_registry.h"
#include "test_grab.h"
#include "viewcore/capture_workers.h"
#include "viewcore/frame_window.h"

namespace zyra {
namespace {

// A grab object with a queue of ready buffers; copying a buffer writes its index into every byte
// of the destination, unless the test makes that buffer's copy fail.
class frame_grabber : public test::scripted_grabber {
 public:
  std::deque<int32_t> ready;
  std::deque<int32_t> readyData;
  std::set<int32_t> failingCopies;
  bool dataCopyFails = false;
  static constexpr int32_t copy_failure = static_cast<int32_t>(0x80000F01u);
  int32_t frameBytes = 16;
  uint8_t* ownFrame = nullptr;       // what a lock of the grabber's own memory hands out
  std::function<void()> duringCopy;  // runs as each frame copy starts

  result call_grabproc(void* block) override {
    grab_header head{};
    std::memcpy(&head, block, sizeof head);
    if (head.code == GRABREQ_GETVALUE) {
      auto& value = *static_cast<grab_value*>(block);
      std::deque<int32_t>* queue = value.item == GRABITEM_NEXT_FRAME  ? &ready
                                   : value.item == GRABITEM_NEXT_DATA ? &readyData
                                                                      : nullptr;
      if (queue != nullptr) {
        if (queue->empty()) return ZYRAERR_UNKNOWNPARAMID;
        value.value = queue->front();
        queue->pop_front();
        return ZYRA_OK;
      }
    }
    if (head.code == GRABREQ_LOCK_DATA) {
      static_cast<grab_lock_frame*>(block)->pointer = ownFrame;
      return ZYRA_OK;
    }
    const result logged = test::scripted_grabber::call_grabproc(block);
    if (head.code == GRABREQ_COPY_DATA) return dataCopyFails ? result(copy_failure) : logged;
    if (head.code != GRABREQ_COPY_FRAME && head.code != GRABREQ_COPY_PENDINGFRAME) return logged;
    auto& copy = *static_cast<grab_copy_frame*>(block);
    const int32_t buffer = copy.geometry[1];
    if (duringCopy) duringCopy();
    if (failingCopies.count(buffer) != 0) return copy_failure;
    std::memset(copy.destination, buffer, static_cast<std::size_t>(frameBytes));
    return ZYRA_OK;
  }
};

// An owner with a ring of destination frames that logs what the view tells it.
class frame_owner : public test::counting_owner {
 public:
  std::vector<std::vector<uint8_t>> frames;
  int32_t captureEnds = 0;
  int32_t captureCompletes = 0;
  int32_t framesReady = 0;
  int32_t readyAfterComplete = 0;  // frames the host was woken for once the capture had completed
  int32_t discarded = 0;
  int32_t released = 0;
  int32_t partsHandedBack = 0;
  std::vector<uint8_t> dataFrame = std::vector<uint8_t>(8, 0);
  int32_t dataDiscarded = 0;
  int32_t dataReleased = 0;
  int32_t framesLost = 0;

  explicit frame_owner(int32_t count) : frames(static_cast<std::size_t>(count), std::vector<uint8_t>(16, 0xEE)) {}
  int32_t get_dest_frame_count() override { return static_cast<int32_t>(frames.size()); }
  int32_t destinationRequests = 0;
  std::set<int32_t> noRoomAtRequest;  // requests, counted from 0, that find no free destination

  uint8_t* get_dest_frame(int32_t frame) override {
    if (noRoomAtRequest.count(destinationRequests++) != 0) return nullptr;
    return frames[static_cast<std::size_t>(ring_position(frame, get_dest_frame_count()))].data();
  }
  void discard_dest_frame(uint8_t*) override { ++discarded; }
  void release_dest_frame(uint8_t*, int32_t) override { ++released; }
  void on_capture_complete() override { ++captureCompletes; }
  void on_capture_end() override { ++captureEnds; }
  void on_frame_ready() override {
    ++framesReady;
    if (captureCompletes > 0) ++readyAfterComplete;
  }
  uint8_t* get_dest_frame_for(viewbase*, int32_t frame, uint8_t**) override { return get_dest_frame(frame); }
  bool lock_dest_frame(viewbase*, uint8_t*) override {
    ++partsHandedBack;
    return false;
  }
  uint8_t* get_record_frame(int32_t) override { return dataFrame.data(); }
  void discard_record_frame(uint8_t*) override { ++dataDiscarded; }
  void release_record_frame(uint8_t*, int32_t) override { ++dataReleased; }
  void on_frame_lost() override { ++framesLost; }
};

// The driver: calibration answers what the test scripts for each frame it sees.
class frame_view : public test::test_grabview {
 public:
  std::deque<int32_t> calibrationAnswers;  // 1 when empty
  std::vector<bool> framesProcessed;       // the sequence flag of each ring pass
  bool holdsParts = false;                 // as a combined view's parent
  bool keepsFrames = false;                // the device kept frames for a transfer after capture
  int32_t frameDataBytes = 0;              // camera data delivered with each frame

  frame_view() { build_property_table().ignore(); }
  result process_calibframe(uint8_t*) override {
    if (calibrationAnswers.empty()) return ZYRA_OK;
    const int32_t answer = calibrationAnswers.front();
    calibrationAnswers.pop_front();
    return answer;
  }
  void on_frameprocessed(bool sequence) override { framesProcessed.push_back(sequence); }
  bool has_subviewbuffers() override { return holdsParts; }
  bool has_pendingframes() override { return keepsFrames; }
  result get_framedata_size(int32_t& bytes) override {
    bytes = frameDataBytes;
    return ZYRA_OK;
  }
  result extract_framedata(int32_t, std::span<uint8_t>) override { return ZYRA_OK; }
  result get_framedata_number(std::span<uint8_t>) override { return 0; }
  result get_auxdatabuffer(int32_t& bytes, int32_t& count) override {
    bytes = 8;
    count = 1;
    return ZYRA_OK;
  }
};

// A view bound to the grab object and the owner, with tables for a ring of `frames` destinations of
// one view each.
struct frame_fixture {
  frame_grabber grabber;
  frame_owner owner;
  frame_view view;

  explicit frame_fixture(int32_t frames = 5) : owner(frames) {
    view.m_grabber = &grabber;
    view.m_port = &grabber;
    view.m_owner = &owner;
    view.m_frameCount = frames;
    view.m_bufferLayoutA = frames;
    view.m_bufferLayoutB = 1;
    EXPECT_TRUE(view.m_frameTimes.create(stamp_kind::none, frames));
    size_tables(frames);
    view.reset_latestframe();
    view.reset_latestdataframe();
  }
  void size_tables(int32_t entries) {
    device_frame_tables& tables = view.m_deviceFrameTables;
    tables.time_stamps.assign(static_cast<std::size_t>(entries), 0);
    tables.frame_stamps.assign(static_cast<std::size_t>(entries), 0);
    tables.camera_stamps.assign(static_cast<std::size_t>(entries), 0);
    tables.second_words.assign(static_cast<std::size_t>(entries), 0);
    tables.slots.assign(static_cast<std::size_t>(view.m_frameCount), -1);
  }
  void make_ready(std::initializer_list<int32_t> buffers) { grabber.ready.insert(grabber.ready.end(), buffers); }
};

TEST(grab_frames, a_snap_ends_its_ring_pass_at_the_last_destination_and_a_frame_limit_ends_the_capture) {
  struct limit_case {
    int32_t framesToGo;
    bool queueGoesOn;
    int32_t published;
    int32_t completes;
    // The last frame wakes the host only after the capture completed, so that a host freeing its
    // buffers on it waits for the stop instead of finding the grabber busy.
    int32_t readyAfterComplete;
  } cases[] = {
      {.framesToGo = 0, .queueGoesOn = true, .published = 5, .completes = 0, .readyAfterComplete = 0},
      {.framesToGo = 3, .queueGoesOn = false, .published = 3, .completes = 1, .readyAfterComplete = 1},
  };
  for (const limit_case& c : cases) {
    frame_fixture f;
    f.view.m_framesToGo = c.framesToGo;
    f.make_ready({0, 1, 2, 3, 4});
    EXPECT_EQ(f.view.copy_capturedframe(), c.queueGoesOn) << c.framesToGo;
    EXPECT_EQ(f.view.get_latestframe(false), c.published - 1) << c.framesToGo;
    EXPECT_EQ(f.owner.framesReady, c.published) << c.framesToGo;
    EXPECT_EQ(f.owner.captureCompletes, c.completes) << c.framesToGo;
    EXPECT_EQ(f.owner.readyAfterComplete, c.readyAfterComplete) << c.framesToGo;
    // The fifth frame fills the last destination; an ended capture also ends its pass.
    EXPECT_EQ(f.owner.captureEnds, 1) << c.framesToGo;
    EXPECT_EQ(f.view.framesProcessed, std::vector<bool>{false}) << c.framesToGo;
    EXPECT_EQ(f.owner.frames[2], std::vector<uint8_t>(16, 2)) << c.framesToGo;
  }
}

TEST(grab_frames, each_refusal_of_a_frame_gives_its_destination_back_and_only_some_end_the_capture) {
  struct refusal_case {
    int32_t answer;
    int32_t waitError;  // 0: none
    bool endsCapture;
  } cases[] = {
      {.answer = IMAGEOP_CALIB_MOREFRAMES, .waitError = 0, .endsCapture = false},
      {.answer = ZYRAERR_FRAMESKIPPED, .waitError = 0, .endsCapture = false},
      {.answer = ZYRAERR_FAILCALIBRATION, .waitError = ZYRAERR_FAILCALIBRATION, .endsCapture = true},
      {.answer = ZYRAERR_NOTREADY, .waitError = ZYRAERR_NOTREADY, .endsCapture = false},
  };
  for (const refusal_case& c : cases) {
    frame_fixture f;
    f.view.calibrationAnswers = {ZYRA_OK, c.answer, ZYRA_OK};
    f.make_ready({0, 1, 2});
    EXPECT_EQ(f.view.copy_capturedframe(), !c.endsCapture) << std::hex << c.answer;
    EXPECT_EQ(f.owner.discarded, 1) << std::hex << c.answer;
    EXPECT_EQ(f.owner.lastWaitError.load(), c.waitError) << std::hex << c.answer;
    EXPECT_EQ(f.owner.framesReady, c.endsCapture ? 1 : 2) << std::hex << c.answer;
    EXPECT_EQ(f.owner.captureCompletes, c.endsCapture ? 1 : 0) << std::hex << c.answer;
    EXPECT_EQ(f.owner.captureEnds, c.endsCapture ? 1 : 0) << std::hex << c.answer;
  }
}

TEST(grab_frames, a_failed_copy_publishes_nothing_and_hands_the_buffer_back) {
  frame_fixture f;
  f.grabber.failingCopies = {1};
  f.make_ready({0, 1, 2});
  EXPECT_TRUE(f.view.copy_capturedframe());
  EXPECT_EQ(f.owner.lastWaitError.load(), frame_grabber::copy_failure);
  EXPECT_EQ(f.owner.discarded, 1);
  EXPECT_EQ(f.grabber.count(GRABREQ_1B50), 1);
  // The frame that follows takes the number the failed one would have had, with its own pixels.
  EXPECT_EQ(f.view.get_latestframe(false), 1);
  EXPECT_EQ(f.owner.framesReady, 2);
  EXPECT_EQ(f.owner.frames[1], std::vector<uint8_t>(16, 2));
}

// A part the grab object could not fill is never marked filled: marked, it would complete the
// combined frame with what the memory held before, and the host would read another frame's image
// as this camera's. The frame is lost, and the waiting host hears why.
TEST(grab_frames, a_part_the_grab_object_could_not_fill_is_never_marked_filled) {
  struct part_case {
    bool toParent;      // the parent's copy request, or the camera's own copy worker
    int32_t dataBytes;  // frame numbers from the capture, or from the camera's data
  } cases[] = {{true, 0}, {true, 4}, {false, 0}};
  for (const part_case& c : cases) {
    frame_fixture f;
    frame_view parent;
    parent.holdsParts = true;
    f.view.m_parentView = &parent;
    f.view.frameDataBytes = c.dataBytes;
    f.grabber.failingCopies = {0};
    f.make_ready({0});
    if (c.toParent)
      f.view.copy_frames_toparent();
    else
      EXPECT_TRUE(f.view.copy_capturedframe());
    EXPECT_EQ(f.owner.partsHandedBack, 0) << c.toParent << c.dataBytes;
    EXPECT_EQ(f.owner.lastWaitError.load(), frame_grabber::copy_failure) << c.toParent << c.dataBytes;
    EXPECT_EQ(f.view.get_latestframe(false), -1) << c.toParent << c.dataBytes;
    EXPECT_EQ(f.owner.framesReady, 0) << c.toParent << c.dataBytes;
  }
}

TEST(grab_frames, a_frame_the_owner_has_no_room_for_is_reported_lost_and_its_buffer_goes_back) {
  struct room_case {
    bool toParent;
    int32_t dataBytes;  // for a combined view: frame numbers from the capture, or from the camera's data
    int32_t published;
  } cases[] = {
      {.toParent = false, .dataBytes = 0, .published = 2},
      {.toParent = true, .dataBytes = 0, .published = 0},
      {.toParent = true, .dataBytes = 4, .published = 0},
  };
  for (const room_case& c : cases) {
    frame_fixture f;
    frame_view parent;
    parent.holdsParts = true;
    if (c.toParent) f.view.m_parentView = &parent;
    f.view.frameDataBytes = c.dataBytes;
    f.owner.noRoomAtRequest = {1};
    f.make_ready({0, 1, 2});
    if (c.toParent)
      f.view.copy_frames_toparent();
    else
      EXPECT_TRUE(f.view.copy_capturedframe());
    EXPECT_EQ(f.owner.framesLost, 1) << c.toParent << c.dataBytes;
    EXPECT_EQ(f.grabber.count(GRABREQ_1B50), 1) << c.toParent << c.dataBytes;
    EXPECT_EQ(f.owner.framesReady, c.published) << c.toParent << c.dataBytes;
    EXPECT_EQ(f.owner.discarded, 0) << c.toParent << c.dataBytes;
  }
}

TEST(grab_frames, a_data_item_whose_copy_failed_is_not_published) {
  frame_fixture f;
  f.grabber.dataCopyFails = true;
  f.grabber.readyData = {3};
  EXPECT_EQ(f.view.copy_pendingdata(0).code(), ZYRA_OK);
  EXPECT_EQ(f.owner.dataDiscarded, 1);
  EXPECT_EQ(f.owner.dataReleased, 0);
  EXPECT_EQ(f.view.get_latestdataframe(), -1);

  f.grabber.dataCopyFails = false;
  f.grabber.readyData = {4};
  EXPECT_EQ(f.view.copy_pendingdata(0).code(), ZYRA_OK);
  EXPECT_EQ(f.owner.dataReleased, 1);
  EXPECT_EQ(f.view.get_latestdataframe(), 0);
}

// Three destinations whose frames the device still holds, in device buffers 0, 1 and 2.
struct pending_fixture : frame_fixture {
  framebuf frames;
  pending_fixture() : frame_fixture(3) {
    EXPECT_GT(frames.alloc(16, 3, 0, false), 0);
    for (int32_t slot = 0; slot < 3; ++slot)
      EXPECT_TRUE(frames.set_status(slot, static_cast<uint32_t>(frame_status::pending) | static_cast<uint32_t>(slot)));
    view.m_frameBuffers = &frames;
    view.keepsFrames = true;
  }
  uint32_t status(int32_t slot) {
    uint32_t word = 0;
    EXPECT_TRUE(frames.get_status(slot, word));
    return word;
  }
  int32_t transfer_mode_sets(int32_t mode) {
    int32_t sets = 0;
    for (const test::grab_request_entry& entry : grabber.requests())
      if (entry.code == GRABREQ_SETVALUE && entry.item == GRABITEM_PENDINGTRANSFER_MODE && entry.value == mode) ++sets;
    return sets;
  }
};

TEST(grab_frames, a_pending_frame_is_retried_each_pass_and_lost_only_after_the_last) {
  pending_fixture f;
  f.grabber.failingCopies = {1};
  EXPECT_EQ(f.view.transfer_pendingframes().code(), ZYRA_OK);
  EXPECT_EQ(f.status(0), static_cast<uint32_t>(frame_status::copied) | 0);
  EXPECT_EQ(f.status(1), static_cast<uint32_t>(frame_status::failed) | 1);
  EXPECT_EQ(f.status(2), static_cast<uint32_t>(frame_status::copied) | 2);
  EXPECT_EQ(f.grabber.count(GRABREQ_COPY_PENDINGFRAME), 2 + 3);
  EXPECT_EQ(f.owner.framesLost, 1);
  EXPECT_EQ(f.transfer_mode_sets(0), 1);
}

TEST(grab_frames, an_aborted_transfer_drops_what_is_pending_and_ends_the_devices_transfer) {
  pending_fixture f;
  f.view.m_transferAbort = 1;
  EXPECT_EQ(f.view.transfer_pendingframes().code(), static_cast<int32_t>(0x90000005u));
  for (int32_t slot = 0; slot < 3; ++slot)
    EXPECT_EQ(f.status(slot), static_cast<uint32_t>(frame_status::dropped) | static_cast<uint32_t>(slot));
  EXPECT_EQ(f.transfer_mode_sets(1), 1);
  EXPECT_EQ(f.transfer_mode_sets(0), 1);
}

TEST(grab_frames, a_finished_direct_snap_whose_grabber_wants_its_buffers_back_goes_on_draining) {
  frame_fixture f(3);
  std::vector<std::vector<uint8_t>> buffers(3, std::vector<uint8_t>(16));
  for (auto& buffer : buffers) f.view.m_bufferList.push_back(buffer.data());
  f.view.m_bufferCount = 3;
  f.grabber.values[GRABITEM_NEEDS_RELEASE] = 1;
  f.make_ready({0, 1, 2, 0});
  bool done = true;
  EXPECT_EQ(f.view.process_readyframes(done).code(), ZYRA_OK);
  EXPECT_FALSE(done);
  EXPECT_EQ(f.view.get_latestframe(false), 2);
  EXPECT_EQ(f.owner.captureCompletes, 1);
  EXPECT_EQ(f.owner.captureEnds, 1);
  EXPECT_EQ(f.owner.framesReady, 3);
  EXPECT_EQ(f.grabber.count(GRABREQ_STOP_CAPTURE), 1);
  EXPECT_TRUE(f.view.m_moduleOptions.has(module_option::draining));
  EXPECT_TRUE(f.view.m_captureFlags.has(capture_flag::viewevent10_pending));
  // Three frames went back after their stamps were taken, the fourth only went back.
  EXPECT_EQ(f.grabber.count(GRABREQ_1B50), 4);
  // Without a record file each buffer still answers the frame it holds as its stamp.
  int32_t stamp = -1;
  ASSERT_EQ(f.view.get_framestamp(1, stamp, false).code(), ZYRA_OK);
  EXPECT_EQ(stamp, 1);
}

// A data-reduced frame that the grabber keeps in its own memory is read there as far as that memory
// goes, the whole transfer, not as far as a frame of the module's would.
TEST(grab_frames, a_reduced_frame_in_the_grabbers_own_memory_is_read_as_far_as_that_memory_goes) {
  frame_fixture f(3);
  f.view.m_imageFormatCache.transfer_frame_bytes = 256;
  f.view.m_bufferFrameBytes = 64;
  f.view.m_captureSnapshot.data_reduction = true;
  // A block of 128 bytes: its tag, version, kind and trailer mark, and frame counter 7 at 20 bytes
  // before its end.
  std::vector<uint8_t> own(256, 0);
  std::memcpy(own.data(), "VTRI", 4);
  own[7] = 1;
  own[12] = 128;
  own[16] = 1;
  own[26] = own[27] = 1;
  own[128 - 20 + 1] = 7;
  f.grabber.ownFrame = own.data();
  f.make_ready({0});
  bool done = false;
  EXPECT_EQ(f.view.process_readyframes(done).code(), ZYRA_OK);
  EXPECT_EQ(f.view.m_deviceFrameTables.frame_stamps[0], 7) << "the frame counter of the block";
}

// An extracted frame's size word counts only where the frame's memory holds it: a frame the
// grabber keeps in its own memory holds the whole transfer, however large or small a frame of the
// module's would be; a frame the module attached holds a frame of the module's.
TEST(grab_frames, an_extracted_frames_size_word_counts_only_within_the_memory_that_holds_the_frame) {
  struct size_case {
    bool attached;
    int32_t module_frame_bytes;
    uint16_t size_word;
    int64_t image;  // the bytes of the block that count
  };
  const size_case cases[] = {
      {.attached = false, .module_frame_bytes = 64, .size_word = 128, .image = 128},
      {.attached = false, .module_frame_bytes = 512, .size_word = 256, .image = 0},
      {.attached = true, .module_frame_bytes = 64, .size_word = 128, .image = 0},
      {.attached = true, .module_frame_bytes = 512, .size_word = 256, .image = 256},
  };
  for (const size_case& c : cases) {
    frame_fixture f(3);
    zyra_property& extraction = *f.view.m_properties.device(prop_index::extraction_mode);
    extraction.set_attribute(prop_attr::readable);
    extraction.set_range(propvalue::off_on::off, propvalue::off_on::on, 1);
    extraction.set_value(propvalue::off_on::on);
    f.view.m_imageFormatCache.transfer_frame_bytes = 192;
    f.view.m_bufferFrameBytes = c.module_frame_bytes;
    std::vector<uint8_t> frame(512, 0);
    std::memcpy(frame.data() + 12, &c.size_word, sizeof c.size_word);
    if (c.attached) f.view.m_bufferList.assign(3, frame.data());
    int32_t header = 0;
    ASSERT_EQ(f.view.get_frameheader_bytes(header, false).code(), ZYRA_OK);
    EXPECT_EQ(f.view.get_frame_databytes(frame.data()), c.image + header)
        << (c.attached ? "attached, " : "the grabber's own, ") << c.module_frame_bytes;
  }
}

// A direct capture whose buffers the device writes itself, in a ring of three.
struct direct_fixture : frame_fixture {
  std::vector<std::vector<uint8_t>> buffers = std::vector<std::vector<uint8_t>>(3, std::vector<uint8_t>(16));

  direct_fixture() : frame_fixture(3) {
    for (auto& buffer : buffers) view.m_bufferList.push_back(buffer.data());
    view.m_bufferCount = 3;
  }
  int32_t pass(std::initializer_list<int32_t> ready) {
    make_ready(ready);
    bool done = false;
    EXPECT_EQ(view.process_readyframes(done).code(), ZYRA_OK);
    return view.get_latestframe(false);
  }
};

// A grabber stop does not wait for the frame event it overtook. Were that event's frame published
// after the stop, a host that read the newest frame after stopping would find its indices naming
// other frames than it was told.
TEST(grab_frames, frame_events_that_come_after_the_stop_give_their_buffers_back_unpublished) {
  direct_fixture f;
  ASSERT_EQ(f.pass({0}), 0);
  EXPECT_EQ(f.view.stop_capture().code(), ZYRA_OK);
  const int32_t returned = f.grabber.count(GRABREQ_1B50);
  EXPECT_EQ(f.pass({1, 2}), 0);
  EXPECT_EQ(f.owner.framesReady, 1);
  EXPECT_EQ(f.grabber.count(GRABREQ_1B50), returned + 2);
}

// A grab object whose next frame is handed out only once the stop has reached the grabber: the
// frame event is under way all through the stop.
class overtaken_grabber : public frame_grabber {
 public:
  result call_grabproc(void* block) override {
    grab_header head{};
    std::memcpy(&head, block, sizeof head);
    if (head.code == GRABREQ_GETVALUE && static_cast<grab_value*>(block)->item == GRABITEM_NEXT_FRAME &&
        !ready.empty()) {
      std::unique_lock held(m_lock);
      m_inPass = true;
      m_changed.notify_all();
      m_changed.wait(held, [this] { return m_stopped; });
    }
    const result answer = frame_grabber::call_grabproc(block);
    if (head.code == GRABREQ_STOP_CAPTURE) {
      std::lock_guard held(m_lock);
      m_stopped = true;
      m_changed.notify_all();
    }
    return answer;
  }
  void wait_in_pass() {
    std::unique_lock held(m_lock);
    m_changed.wait(held, [this] { return m_inPass; });
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  bool m_inPass = false;
  bool m_stopped = false;
};

TEST(grab_frames, a_stop_returns_once_the_frame_event_it_overtook_has_published_its_frame) {
  overtaken_grabber grabber;
  direct_fixture f;
  f.view.m_grabber = &grabber;
  f.view.m_port = &grabber;
  grabber.ready = {0};
  std::thread event([&f] {
    bool done = false;
    EXPECT_EQ(f.view.process_readyframes(done).code(), ZYRA_OK);
  });
  grabber.wait_in_pass();
  EXPECT_EQ(f.view.stop_capture().code(), ZYRA_OK);
  // The newest frame the host reads after the stop is final.
  EXPECT_EQ(f.view.get_latestframe(false), 0);
  EXPECT_EQ(f.owner.framesReady, 1);
  event.join();
  EXPECT_EQ(f.view.get_latestframe(false), 0);
}

TEST(grab_frames, record_properties_list_one_id_a_view_for_properties_with_view_copies) {
  frame_fixture f;
  auto offer = [&](uint32_t index, prop_attr extra) -> zyra_property& {
    zyra_property& property = *f.view.m_properties.device(index);
    property.set_attribute(prop_attr::readable | extra);
    property.set_range(0, 10, 1);
    property.set_value(2);
    return property;
  };
  offer(prop_index::number_of_view, prop_attr{});
  const uint32_t plain = offer(prop_index::exposure_time, prop_attr{}).get_id();
  const uint32_t per_view = offer(prop_index::contrast_gain, prop_attr::has_views).get_id();
  const uint32_t unreadable = f.view.m_properties.device(prop_index::number_of_view)->get_id() + 0x10;
  const uint32_t ids[] = {plain, unreadable, per_view, 0};
  f.view.m_modelPropertyIds = ids;
  ASSERT_EQ(f.view.init_propertylist().code(), ZYRA_OK);  // what is readable now is listed

  ASSERT_EQ(f.view.count_recordproperties(), 3);
  std::vector<uint32_t> listed(3);
  EXPECT_TRUE(f.view.list_recordproperties(listed));
  EXPECT_EQ(listed, (std::vector<uint32_t>{plain, per_view + 0x1000000, per_view + 0x2000000}));
  std::vector<uint32_t> short_list(2, 0);
  EXPECT_FALSE(f.view.list_recordproperties(short_list));
  EXPECT_EQ(short_list, (std::vector<uint32_t>{plain, per_view + 0x1000000}));  // nothing beyond its room
}

// A host's buffer that takes a later frame stops answering the frame it held before the copy into
// it starts, so that a recording still writing that frame from the buffer finds it gone after its
// write; a module frame is refilled only after it left the ring, and keeps answering till then.
TEST(grab_frames, a_host_buffer_being_refilled_no_longer_answers_the_frame_it_held) {
  for (const bool host_buffers : {true, false}) {
    frame_fixture f(4);
    f.view.m_captureSnapshot.host_buffers = host_buffers;
    f.make_ready({0, 1, 2, 3});
    ASSERT_TRUE(f.view.copy_capturedframe());
    int32_t during = -2;
    f.grabber.duringCopy = [&] { f.view.get_framestamp_direct(0, during, true).ignore(); };
    f.make_ready({0});
    ASSERT_TRUE(f.view.copy_capturedframe());
    if (host_buffers)
      EXPECT_NE(during, 0) << "the buffer of frame 0 is taking frame 4";
    else
      EXPECT_EQ(during, 0);
    int32_t after = -2;
    ASSERT_EQ(f.view.get_framestamp_direct(4, after, true).code(), ZYRA_OK);
    EXPECT_EQ(after, 4) << host_buffers;
  }
}

// A frame that finds no destination, or whose copy fails, is counted lost by the record it would
// have gone to, beside the frames it does record.
TEST(grab_frames, a_frame_that_never_reaches_the_record_counts_lost_there) {
  struct missed_case {
    const char* name;
    bool noRoom;
    bool copyFails;
    int32_t ownerHearsLost;  // a failed copy reaches the host as its wait error instead
  } cases[] = {
      {.name = "no destination", .noRoom = true, .copyFails = false, .ownerHearsLost = 1},
      {.name = "failed copy", .noRoom = false, .copyFails = true, .ownerHearsLost = 0},
  };
  for (const missed_case& c : cases) {
    testing::memory_file disk;
    auto record = std::make_shared<recfile>(testing::memory_opener(disk));
    ASSERT_EQ(record->recfile_create({.path = record_path{std::string("run.img")}, .maxFrames = 10}).code(), ZYRA_OK);
    record_registry_add(record);
    testing::scripted_source camera(8, 16, record_file_test::image_top);
    ASSERT_EQ(record->recfile_attach_camera(&camera).code(), ZYRA_OK);
    ASSERT_EQ(record->recfile_start_session(record_file_test::describe({.frameBytes = 16})).code(), ZYRA_OK);
    for (int32_t frame = 0; frame < 3; ++frame) camera.deliver(frame);

    frame_fixture f;
    f.view.m_recordFile = record.get();
    if (c.noRoom) f.owner.noRoomAtRequest = {1};
    if (c.copyFails) f.grabber.failingCopies = {1};
    f.make_ready({0, 1, 2});
    EXPECT_TRUE(f.view.copy_capturedframe()) << c.name;
    EXPECT_EQ(f.owner.framesLost, c.ownerHearsLost) << c.name;
    ASSERT_EQ(record->recfile_stop_writer().code(), ZYRA_OK);
    recfile::status status;
    ASSERT_EQ(record->recfile_status(status).code(), ZYRA_OK);
    EXPECT_EQ(status.newestFrame, 1) << c.name << ": the first and the third frame are recorded";
    EXPECT_EQ(status.missedFrames, 1) << c.name;
    f.view.m_recordFile = nullptr;
    EXPECT_EQ(record->recfile_close().code(), ZYRA_OK);
    record_registry_remove(record.get());
  }
}

TEST(grab_frames, a_published_frame_answers_its_number_as_stamp_and_its_destination_as_pointer) {
  frame_fixture f(4);
  f.make_ready({0, 1, 2, 3, 0, 1});
  ASSERT_TRUE(f.view.copy_capturedframe());
  ASSERT_TRUE(f.view.copy_capturedframe());
  ASSERT_EQ(f.view.get_latestframe(false), 5);
  int32_t stamp = 0;
  ASSERT_EQ(f.view.get_framestamp(5, stamp, true).code(), ZYRA_OK);
  EXPECT_EQ(stamp, 5);
  ASSERT_EQ(f.view.get_framestamp(2, stamp, true).code(), ZYRA_OK);
  EXPECT_EQ(stamp, 2);
}

TEST(grab_frames, a_stamp_range_reaches_only_the_entries_the_tables_still_hold) {
  // Two views, a ring of ten frames: twenty entries; newest frame 14, so entries 10 to 29 are held.
  frame_fixture f(10);
  f.view.m_bufferLayoutB = 2;
  f.size_tables(20);
  for (int32_t e = 0; e < 20; ++e) f.view.m_deviceFrameTables.time_stamps[static_cast<std::size_t>(e)] = 1000 + e;
  f.view.set_latestframe(&f.view, 14, nullptr).ignore();

  struct range_case {
    int32_t first;
    int32_t wanted;
    int32_t answer;
    int32_t copied;
  } cases[] = {
      {.first = 10, .wanted = 50, .answer = ZYRA_OK, .copied = 20},
      {.first = 9, .wanted = 1, .answer = ZYRAERR_OUTOFRANGE, .copied = 0},
      {.first = 28, .wanted = 5, .answer = ZYRA_OK, .copied = 2},
      {.first = 12, .wanted = 0, .answer = ZYRA_OK, .copied = 0},
  };
  for (const range_case& c : cases) {
    std::vector<int64_t> stamps(64, -7);
    std::vector<uint8_t> block(48, 0);
    auto put = [&](std::size_t at, auto value) { std::memcpy(block.data() + at, &value, sizeof value); };
    put(0, int32_t{48});
    put(4, int32_t{0x10000});
    put(12, c.first);
    put(16, c.wanted);
    put(24, stamps.data());
    put(32, uint32_t{8});
    EXPECT_EQ(f.view.copy_timestamps(block, 0).code(), c.answer) << c.first;
    int32_t copied = -1;
    std::memcpy(&copied, block.data() + 20, sizeof copied);
    EXPECT_EQ(copied, c.copied) << c.first;
    if (c.copied > 0) {
      EXPECT_EQ(stamps[0], 1000 + ring_position(c.first, 20)) << c.first;
      EXPECT_EQ(stamps[static_cast<std::size_t>(c.copied)], -7) << c.first;
    }
  }
}

TEST(grab_frames, a_frame_that_left_the_ring_is_gone_and_a_held_one_answers_its_buffer_and_number) {
  frame_fixture f(4);
  std::vector<std::vector<uint8_t>> buffers(4, std::vector<uint8_t>(1024));
  for (auto& buffer : buffers) f.view.m_bufferList.push_back(buffer.data());
  f.view.m_bufferCount = 4;
  f.view.set_latestframe(&f.view, 9, nullptr).ignore();
  f.view.m_deviceFrameTables.slots[1] = 9;

  uint8_t* pointer = nullptr;
  int32_t stamp = 0;
  EXPECT_EQ(f.view.get_framebuffer(5, pointer, stamp, false).code(), ZYRAERR_FRAMEGONE);
  ASSERT_EQ(f.view.get_framebuffer(9, pointer, stamp, false).code(), ZYRA_OK);
  EXPECT_EQ(pointer, buffers[1].data());
  EXPECT_EQ(stamp, 9);
}

// A direct capture after the grabber lost its frames 1 and 2: the host's frame 1 lies in buffer 3,
// where its pointer and stamp come from; frame 2 is in no buffer yet, and buffer 2 holds no frame.
TEST(grab_frames, a_direct_frame_after_lost_frames_answers_the_buffer_that_holds_it) {
  frame_fixture f(4);
  std::vector<std::vector<uint8_t>> buffers(4, std::vector<uint8_t>(1024));
  for (auto& buffer : buffers) f.view.m_bufferList.push_back(buffer.data());
  f.view.m_bufferCount = 4;
  f.make_ready({0, 3});
  bool done = false;
  ASSERT_EQ(f.view.process_readyframes(done).code(), ZYRA_OK);
  ASSERT_EQ(f.view.get_latestframe(false), 1);

  uint8_t* pointer = nullptr;
  int32_t stamp = -7;
  ASSERT_EQ(f.view.get_framebuffer(1, pointer, stamp, false).code(), ZYRA_OK);
  EXPECT_EQ(pointer, buffers[3].data());
  EXPECT_EQ(stamp, 1);
  ASSERT_EQ(f.view.get_frameimage(1, pointer, false).code(), ZYRA_OK);
  EXPECT_EQ(pointer, buffers[3].data());
  stamp = -7;
  ASSERT_EQ(f.view.get_framestamp(1, stamp, false).code(), ZYRA_OK);
  EXPECT_EQ(stamp, 1);
  ASSERT_EQ(f.view.get_framestamp_direct(0, stamp, false).code(), ZYRA_OK);
  EXPECT_EQ(stamp, 0);
  // A frame that no buffer holds is gone, and its stamp is not its number.
  f.view.set_latestframe(&f.view, 2, nullptr).ignore();
  EXPECT_EQ(f.view.get_framebuffer(2, pointer, stamp, false).code(), ZYRAERR_FRAMEGONE);
  ASSERT_EQ(f.view.get_framestamp(2, stamp, false).code(), ZYRA_OK);
  EXPECT_NE(stamp, 2);
}

// A buffered recording of data-reduced frames after the grabber lost two frames: frames 2 to 5 lie
// in buffers 0 to 3. Going back from the newest, frames 5 and 4 pass their header checks and frame
// 3's fails, so those two are recorded, each from the buffer that holds it.
TEST(grab_frames, a_reduced_buffered_recording_checks_each_frame_in_the_buffer_that_holds_it) {
  class reduced_view : public frame_view {
   public:
    std::vector<int32_t> recorded;
    bool is_datareduction_on() override { return true; }
    result check_frameheader(std::span<const uint8_t> block, bool) override {
      return !block.empty() && block[0] == 1 ? result{ZYRA_OK} : result{ZYRAERR_INVALIDPARAM};
    }
    bool record_bufferedframe(int32_t frame) override {
      recorded.push_back(frame);
      return false;
    }
  };
  frame_owner owner(4);
  reduced_view view;
  view.m_owner = &owner;
  view.m_frameCount = 4;
  view.m_bufferCount = 4;
  framebuf frames;
  ASSERT_GT(frames.alloc(16, 4, 0, false), 0);
  const uint8_t good[] = {1, 0, 1, 1};  // buffer 1 holds frame 3, which the camera could not reduce
  for (int32_t slot = 0; slot < 4; ++slot) {
    uint8_t* frame = frames.lock_frame(slot);
    ASSERT_NE(frame, nullptr);
    frame[0] = good[slot];
    frames.unlock_frame_locked();
  }
  view.m_frameBuffers = &frames;
  view.m_deviceFrameTables.slots = {2, 3, 4, 5};
  view.set_latestframe(&view, 5, nullptr).ignore();

  testing::memory_file disk;
  auto record = std::make_shared<recfile>(testing::memory_opener(disk));
  ASSERT_EQ(record->recfile_create({.path = record_path{std::string("kept.img")}, .maxFrames = 3}).code(), ZYRA_OK);
  record_registry_add(record);
  view.m_recordFile = record.get();
  view.thread.BufRecord = std::make_unique<qThreadBufRecord>(view);
  EXPECT_EQ(view.start_bufferrecord().code(), ZYRA_OK);
  ASSERT_EQ(view.run_bufferrecord().code(), ZYRA_OK);
  ASSERT_TRUE(view.thread.BufRecord->wait_finished(platform::wait_infinite));
  view.thread.BufRecord->stop(nullptr, false);
  EXPECT_EQ(view.recorded, (std::vector<int32_t>{4, 5}));
  view.m_recordFile = nullptr;
  view.m_frameBuffers = nullptr;
  EXPECT_EQ(record->recfile_close().code(), ZYRA_OK);
  record_registry_remove(record.get());
}

// A direct capture of bundles that share one buffer, after the grabber lost its frames 1 and 2:
// the stamp comes by the grabber's count (3), the table entry goes by the frames published (1),
// where the host's frame 1 reads it.
TEST(grab_frames, a_bundle_in_one_buffer_keeps_its_entry_at_its_published_number_after_lost_frames) {
  frame_fixture f(4);
  f.view.m_bufferLayoutB = 2;
  f.size_tables(8);
  f.view.m_captureSnapshot.bundle_in_one_buffer = true;
  f.view.m_frameIndexRingSize = 4;
  f.view.m_frameIndexRing = {100, 101, 102, 103};  // the camera's number of each grabber frame
  ASSERT_TRUE(f.view.m_frameTimes.create(stamp_kind::host_counter, 4));
  f.view.m_frameTimes.start();
  for (int32_t stamp = 0; stamp < 4; ++stamp) ASSERT_TRUE(f.view.m_frameTimes.put_qpc());
  f.make_ready({0, 3});
  bool done = false;
  ASSERT_EQ(f.view.process_readyframes(done).code(), ZYRA_OK);
  ASSERT_EQ(f.view.get_latestframe(false), 1);
  const std::vector<int32_t>& numbers = f.view.m_deviceFrameTables.frame_stamps;
  EXPECT_EQ(numbers[0], 100);
  EXPECT_EQ(numbers[1], 103);
  EXPECT_EQ(numbers[3], 0) << "no entry at the grabber's count";
}

TEST(grab_frames, a_delayed_frame_event_only_reaches_the_owner) {
  frame_fixture f;
  f.view.m_captureSnapshot.capture_mode = propvalue::capture_mode::dark_calibration;
  f.view.m_calibState = static_cast<uint32_t>(calib_state::dark_running);
  f.view.m_calibPending = 1;
  f.view.on_delayedevent(static_cast<uint32_t>(view_event::stop_internal), 0, 3);
  EXPECT_EQ(f.owner.lastViewEvent.load(), static_cast<int32_t>(make_view_event(view_event::stop_internal, 3)));
  EXPECT_EQ(f.view.m_calibState.load(), static_cast<uint32_t>(calib_state::dark_running));
  EXPECT_EQ(f.view.m_darkCalibDone.load(), 0);
}

TEST(grab_frames, a_dark_calibration_without_a_finishing_step_is_done_at_its_first_delayed_event) {
  frame_fixture f;
  f.view.m_captureSnapshot.capture_mode = propvalue::capture_mode::dark_calibration;
  f.view.m_calibState = static_cast<uint32_t>(calib_state::dark_running);
  f.view.m_calibPending = 1;
  f.view.on_delayedevent(0, 0, 0);
  EXPECT_EQ(f.view.m_calibState.load(), static_cast<uint32_t>(calib_state::dark_done));
  EXPECT_EQ(f.view.m_darkCalibDone.load(), 1);
  EXPECT_EQ(f.view.m_calibPending.load(), 0);
  // With no calibration active any more the owner hears that frames were captured and transferred.
  EXPECT_EQ(f.owner.lastViewEvent.load(), static_cast<int32_t>(make_view_event(view_event::frame_transferred)));
}

}  // namespace
}  // namespace zyra
