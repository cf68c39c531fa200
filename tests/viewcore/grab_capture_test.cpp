// The grabber view's capture path through the smallest grabber driver: how many buffers it asks
// for, the grabber's events as the owner hears them, the camera's frame counters, the capture
// status, the caller's frame record and the clean-up after a capture.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "frames/frame_copier.h"
#include "frames/frame_layout.h"
#include "scripted_imageop.h"
#include "test_grab.h"
#include "viewcore/grab_events.h"
#include "viewcore/property_catalogue.h"
#include "zyra/bridge.h"

namespace zyra {
namespace {

constexpr uint32_t mono16 = pixelcode::container_16bit | 16;

// A grab object that also answers its output pixel format.
class format_grabber : public test::scripted_grabber {
 public:
  imageformat output{};
  result call_grabproc(void* block) override {
    grab_header head{};
    std::memcpy(&head, block, sizeof head);
    auto& request = *static_cast<grab_block*>(block);
    if (head.code == GRABREQ_GETBLOCK && request.item == GRABITEM_OUTPUT_PIXEL_FORMAT && request.data != nullptr) {
      std::memcpy(request.data, &output, std::min<size_t>(sizeof output, static_cast<size_t>(request.length)));
      return ZYRA_OK;
    }
    if (head.code == GRABREQ_COPY_CALIBFRAME) return copy_pixels(*static_cast<grab_copy_calibframe*>(block));
    return scripted_grabber::call_grabproc(block);
  }

  // A calibration copy takes its rows of pixels of `pixelBytes` from inside `frame`; a read that
  // would leave it is refused and counted.
  std::span<const uint8_t> frame;
  int32_t pixelBytes = 2;
  int32_t outsideReads = 0;

 private:
  result copy_pixels(const grab_copy_calibframe& request) {
    const auto* source = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(request.value8));
    const int32_t* window = request.values28;
    const int64_t bytes = int64_t{window[2]} * pixelBytes;
    if (window[1] != 0 || window[3] != 1 || bytes > request.value24) return ZYRAERR_INVALIDPARAM;
    if (source < frame.data() || source + window[0] * pixelBytes + bytes > frame.data() + frame.size()) {
      ++outsideReads;
      return ZYRAERR_INVALIDPARAM;
    }
    std::memcpy(request.pointer, source + window[0] * pixelBytes, static_cast<size_t>(bytes));
    return ZYRA_OK;
  }
};

// A driver whose frame is the region the test sets, with one or two views.
class capture_view : public test::test_grabview {
 public:
  frameregion frame{};
  bool twoViews = false;
  bool direct = false;
  bool reduced = false;
  bool filterActive = false;
  bool restricted = false;     // direct capture restricted, into primary buffers
  int32_t frameDataBytes = 0;  // camera data behind the image rows, at frameDataOffset
  int32_t frameDataOffset = 0;
  std::vector<uint8_t> deviceFrame;

  capture_view() { build_property_table().ignore(); }
  result get_binned_subarraylimits(subarraylimits&, int32_t, int32_t) override { return ZYRA_OK; }
  bool calc_binned_regions(const subarraylimits&, frameregion& full, frameregion& region) override {
    full = frame;
    region = frame;
    return true;
  }
  bool is_multiview() override { return twoViews; }
  bool can_capturedirect(bool) override { return direct; }
  bool is_directcapture_restricted() override { return restricted; }
  bool uses_primarybuffer() override { return restricted; }
  bool get_framedata_area(int32_t& size, int32_t& offset) override {
    size = frameDataBytes;
    offset = frameDataOffset;
    return frameDataBytes > 0;
  }
  bool is_datareduction_on() override { return reduced; }
  bool is_frameproc_active(int32_t code) override { return filterActive || viewgrab::is_frameproc_active(code); }
  uint8_t* get_device_frame(int32_t) override { return deviceFrame.empty() ? nullptr : deviceFrame.data(); }
  void offer(uint32_t index, double value) {
    zyra_property& property = *m_properties.device(index);
    property.set_attribute(prop_attr::readable | prop_attr::writable);
    property.set_range(0, 1e10, 1);
    property.set_value(value);
  }
};

// An owner that keeps every event word in order.
class event_log_owner : public test::counting_owner {
 public:
  std::vector<uint32_t> words;
  int32_t captureEnds = 0;
  std::function<void()> whileReporting;  // stands for a worker that acts while a notice is reported
  void on_view_event(uint32_t event_word, double value) override {
    counting_owner::on_view_event(event_word, value);
    words.push_back(event_word);
    if (whileReporting) whileReporting();
  }
  void on_capture_end() override {
    ++captureEnds;
    if (whileReporting) whileReporting();
  }
};

struct grab_capture_fixture : ::testing::Test {
  format_grabber grabber;
  event_log_owner owner;
  capture_view view;

  void SetUp() override {
    view.m_grabber = &grabber;
    view.m_port = &grabber;
    view.m_owner = &owner;
    view.deviceFormat.code = mono16;
  }

  // A 16-bit frame of 8 x 4 samples, of which the capture takes 4 x 2; whether the copier took it.
  bool capture_4_by_2_of_16bit_8_by_4() {
    view.m_imageFormatCache.transfer_row_bytes = 16;
    view.m_imageFormatCache.image_row_bytes = 8;
    view.m_captureFormat.width = 4;
    view.m_captureFormat.height = 2;
    return view.m_copier
        ->set_geometry({.size = sizeof(copy_geometry),
                        .frame_width = 8,
                        .frame_height = 4,
                        .transfer_row_bytes = 16,
                        .pixel_kind = static_cast<int32_t>(pixel_kind::mono16)})
        .succeeded();
  }
};

constexpr uint32_t word(uint32_t code, uint32_t high = 0) { return code | (high << 16); }

TEST_F(grab_capture_fixture, the_view_chooses_a_buffer_count_for_its_budget) {
  struct count_case {
    int32_t budget;
    bool restricted;
    double primary_total;  // PRIMARY BUFFER TOTALBYTES, 0 for none
    int32_t frames;
  };
  constexpr int32_t frame_bytes = 1000 * 1000 * 2;
  const count_case cases[] = {
      {default_transfer_block_bytes, false, 0, 20},  // 33 frames fit
      {2 * frame_bytes + 1, false, 0, 3},           {15 * frame_bytes, false, 0, 10}, {40 * frame_bytes, true, 0, 100},
      {40 * frame_bytes, true, 3e9, 1500},
  };
  view.frame = {.x = 0, .y = 0, .width = 1000, .height = 1000};
  for (const count_case& c : cases) {
    view.m_transferBlockBytes = c.budget;
    view.restricted = c.restricted;
    view.offer(prop_index::primary_buffer_totalbytes, c.primary_total);
    ASSERT_TRUE(view.attach_buffers(nullptr, 0, 0).succeeded());
    EXPECT_EQ(view.m_bufferCount, c.frames) << c.budget;
    EXPECT_TRUE(view.release_buffers().succeeded());
  }
  view.frame.height = 0;  // a frame of no bytes would divide the budget by zero
  EXPECT_EQ(view.attach_buffers(nullptr, 0, 0).code(), ZYRAERR_INVALIDPARAM);
  EXPECT_EQ(view.attach_buffers(nullptr, -1, 0).code(), ZYRAERR_INVALIDPARAM);
}

TEST_F(grab_capture_fixture, grabber_events_reach_the_owner_as_view_event_words) {
  struct event_case {
    int32_t event;
    int32_t argument;
    std::vector<uint32_t> words;
  };
  const event_case cases[] = {
      {GRABEVENT_FRAME, 9, {word(1, 9)}},
      {GRABEVENT_EXPOSUREEND, 3, {word(2, 3)}},
      {GRABEVENT_FIFO_OVERFLOW, 3, {word(4)}},
      {GRABEVENT_0008, 3, {word(5)}},
      {GRABEVENT_CAPTUREERROR, 3, {word(3)}},
      {0x40, 3, {}},
      {GRABEVENT_FRAMETRANSFERRED, 3, {word(11)}},
      {GRABEVENT_TRANSFERERROR, 3, {word(12)}},
      {GRABEVENT_0400, 3, {word(16)}},
      {GRABEVENT_RELEASEWAITS, 3, {word(17)}},
      {GRABEVENT_FRAMEREADY, 7, {word(18, 7)}},
      {GRABEVENT_DATAREADY, 3, {word(22)}},
      {GRABEVENT_ERROR_4000, 3, {word(29)}},
      {GRABEVENT_ERROR_8000, 3, {word(30)}},
      {GRABEVENT_10000, 3, {word(23)}},
      {GRABEVENT_20000, 5, {word(24, 5)}},
      {GRABEVENT_CONNECTIONLOST, 3, {word(27)}},
  };
  view.m_frameEventKind = frame_event_kind::plain;
  for (const event_case& c : cases) {
    owner.words.clear();
    EXPECT_EQ(grabber_event_entry(view.current_event_context(), c.event, c.argument, 0), 0);
    EXPECT_EQ(owner.words, c.words) << std::hex << c.event;
  }
  owner.words.clear();
  view.m_event4IsError = 1;
  grabber_event_entry(view.current_event_context(), GRABEVENT_FIFO_OVERFLOW, 0, 0);
  EXPECT_EQ(owner.words, (std::vector<uint32_t>{word(4), word(3)}));
}

// A grabber that falls behind brings a frame's events with the context of the capture that raised
// them. Once the next capture's setup has begun, before its start registers its own context, those
// of the earlier one publish nothing, while what concerns the camera as it is now still comes
// through; the registration at open serves every capture.
TEST_F(grab_capture_fixture, a_frames_events_of_an_earlier_capture_publish_nothing) {
  view.m_frameEventKind = frame_event_kind::plain;
  void* at_open = view.current_event_context();
  view.register_capture_events();
  void* stopped = view.current_event_context();
  int32_t frames = 2;
  view.setup_captureformat(frames).ignore();  // the capture is numbered whatever the setup answers
  for (const int32_t event :
       {GRABEVENT_FRAME, GRABEVENT_EXPOSUREEND, GRABEVENT_FRAMETRANSFERRED, GRABEVENT_FRAMEREADY}) {
    owner.words.clear();
    grabber_event_entry(stopped, event, 4, 0);
    EXPECT_TRUE(owner.words.empty()) << std::hex << event;
  }
  view.register_capture_events();
  void* running = view.current_event_context();
  ASSERT_NE(stopped, running);
  owner.words.clear();
  grabber_event_entry(stopped, GRABEVENT_FRAME, 4, 0);
  grabber_event_entry(stopped, GRABEVENT_CONNECTIONLOST, 0, 0);
  grabber_event_entry(running, GRABEVENT_FRAME, 0, 0);
  grabber_event_entry(at_open, GRABEVENT_FRAME, 1, 0);
  EXPECT_EQ(owner.words, (std::vector<uint32_t>{word(27), word(1, 0), word(1, 1)}));
}

// A combined view searches a camera's frames and then takes the one it found; a frame that lands
// in that buffer in between is another frame, stays to be taken, and is not the frame found.
TEST_F(grab_capture_fixture, takes_only_the_frame_it_found) {
  view.m_bufferCount = 2;
  view.m_frameEntries.assign(2, frame_entry{.buffer = 0, .first_value = -1});
  view.m_frameEntries[1] = {.buffer = 1, .first_value = 5};
  ASSERT_TRUE(view.find_frameindex(5, true));
  view.mark_frametaken();
  EXPECT_EQ(view.m_frameEntries[1].taken, 1);
  EXPECT_FALSE(view.find_frameindex(5, true));

  view.m_frameEntries[0] = {.buffer = 2, .first_value = 6};
  ASSERT_TRUE(view.find_frameindex(6, true));
  view.m_frameEntries[0] = {.buffer = 4, .first_value = 8};  // the camera went round its ring
  view.mark_frametaken();
  EXPECT_EQ(view.m_frameEntries[0].taken, 0);
  EXPECT_EQ(view.m_foundEntryIndex, -1);  // the refused mark leaves no frame found
  EXPECT_TRUE(view.find_frameindex(8, true));
}

TEST_F(grab_capture_fixture, counter_frame_events_carry_the_counter_the_camera_wrote_into_the_buffer) {
  constexpr int32_t at = 16;
  std::vector<uint8_t> frame(64, 0);
  frame[at + 2] = 0x05;  // samples 0x0000 and 0x8005: counter 5
  frame[at + 3] = 0x80;
  view.m_frameEventKind = frame_event_kind::counter;
  view.m_frameTracking.set(frame_tracking::counters_in_frames);
  view.m_captureFormat.format_code = mono16;
  view.m_counterOffset = at;
  view.m_bufferCount = 4;
  view.m_bufferList = {nullptr, nullptr, frame.data(), nullptr};
  view.m_bufferFrameBytes = static_cast<int32_t>(frame.size());
  view.m_frameEntries.assign(4, frame_entry{});
  grabber.values[GRABITEM_NEXT_FRAME] = 6;

  grabber_event_entry(view.current_event_context(), GRABEVENT_FRAME, 1, 0);
  EXPECT_EQ(owner.words.back(), word(13, 5));
  EXPECT_EQ(view.m_frameEntries[2].buffer, 6);
  EXPECT_EQ(view.m_frameEntries[2].first_value, 5);

  frame[at + 3] = 0x05;  // fails the counter's check
  grabber_event_entry(view.current_event_context(), GRABEVENT_FRAME, 1, 0);
  EXPECT_EQ(owner.words.back(), word(13, 0xFFFF));
  EXPECT_EQ(view.m_frameEntries[2].first_value, -1);

  view.m_counterOffset = 62;  // the samples would leave the frame
  frame[at + 3] = 0x80;
  grabber_event_entry(view.current_event_context(), GRABEVENT_FRAME, 1, 0);
  EXPECT_EQ(view.m_frameEntries[2].first_value, -1);

  // A big-endian stamp block at the start of the device frame.
  view.m_stampMode = 2;
  view.deviceFrame = {0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 1, 2, 3, 4, 5, 6, 7, 8};
  grabber_event_entry(view.current_event_context(), GRABEVENT_FRAME, 1, 0);
  EXPECT_EQ(owner.words.back(), word(13));
  const frame_entry& entry = view.m_frameEntries[2];
  EXPECT_EQ(entry.stamp, 0x01020304);
  EXPECT_EQ(entry.first_value, 0x0506);
  EXPECT_EQ(entry.value_b, 0x0708);
}

// The counter that a camera wrote into a buffer is read back through the grabber from where the
// camera writes it, in the grabber's pixels: at the start of the frame, inside it, and in the last
// bytes of the buffer's frame, behind the image, where no pixel past the frame may be asked for.
TEST_F(grab_capture_fixture, a_buffers_counter_is_read_back_through_the_grabber_where_the_camera_wrote_it) {
  struct counter_case {
    const char* where;
    uint32_t format;
    int32_t pixelBytes;
    int32_t at;
    std::vector<uint8_t> bytes;  // the counter's samples as the camera writes them
    int32_t counter;
  };
  const counter_case cases[] = {
      {"16-bit, at the start", mono16, 2, 0, {0x00, 0x00, 0x05, 0x80}, 5},
      {"16-bit, inside the frame", mono16, 2, 16, {0x00, 0x00, 0x05, 0x80}, 5},
      {"16-bit, in the last bytes", mono16, 2, 60, {0x00, 0x00, 0x07, 0x80}, 7},
      {"8-bit, in the last bytes", pixelcode::container_8bit | 8, 1, 62, {0x00, 0x86}, 6},
  };
  for (const counter_case& each : cases) {
    std::vector<uint8_t> frame(64, 0);
    std::copy(each.bytes.begin(), each.bytes.end(), frame.begin() + each.at);
    grabber.frame = frame;
    grabber.pixelBytes = each.pixelBytes;
    grabber.outsideReads = 0;
    view.m_frameTracking.set(frame_tracking::counters_in_frames);
    view.m_captureFormat.format_code = each.format;
    view.m_captureFormat.width = 8;
    view.m_captureFormat.source_row_bytes = 8 * each.pixelBytes;
    view.m_counterOffset = each.at;
    view.m_bufferCount = 2;
    view.m_bufferList = {nullptr, frame.data()};
    view.m_bufferFrameBytes = static_cast<int32_t>(frame.size());
    int32_t counter = -1;
    EXPECT_TRUE(view.read_frameindex(1, counter)) << each.where;
    EXPECT_EQ(counter, each.counter) << each.where;
    EXPECT_EQ(grabber.outsideReads, 0) << each.where;
  }
}

// A late frame event while a release frees the entries and an attach sizes them again, as a
// grabber's own thread brings it: the event writes an entry only while one is sized, and never one
// of a freed set (the sanitizers see the stray write, a count of 0 divides by 0).
TEST_F(grab_capture_fixture, a_late_frame_event_during_release_and_attach_writes_only_a_sized_entry) {
  view.m_frameEventKind = frame_event_kind::counter;
  view.m_frameTracking.set(frame_tracking::counters_in_frames);
  view.m_stampMode = 2;  // a big-endian stamp block at the start of the device frame
  view.deviceFrame = {0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 1, 2, 3, 4, 5, 6, 7, 8};
  grabber.values[GRABITEM_NEXT_FRAME] = 6;
  const auto size_entries = [this](int32_t count) {
    const std::lock_guard held(view.m_frameEntryLock);
    view.m_bufferCount = count;
    std::vector<frame_entry>(static_cast<size_t>(count)).swap(view.m_frameEntries);  // the old set is freed
  };
  std::atomic<bool> resized{false};
  std::thread releases([&] {
    for (int32_t round = 0; round < 2000; ++round) {
      size_entries(4 + round % 2 * 4);
      size_entries(0);
    }
    resized = true;
  });
  while (!resized) grabber_event_entry(view.current_event_context(), GRABEVENT_FRAME, 1, 0);
  releases.join();

  size_entries(4);
  grabber_event_entry(view.current_event_context(), GRABEVENT_FRAME, 1, 0);
  EXPECT_EQ(view.m_frameEntries[2].buffer, 6);
  EXPECT_EQ(view.m_frameEntries[2].stamp, 0x01020304);
}

TEST_F(grab_capture_fixture, the_capture_status_tells_a_lost_camera_unless_asked_quietly) {
  struct status_case {
    int32_t connection;  // result of the connection state request
    int32_t state;
    int32_t ready;  // result of the readiness request
    bool quiet;
    bool set_up;
    int32_t answer;
    int32_t status;
  };
  const status_case cases[] = {
      {ZYRA_OK, 0, ZYRA_OK, false, false, ZYRA_OK, 2},
      {ZYRA_OK, 1, ZYRA_OK, false, false, ZYRAERR_NOCONNECTION, 0},
      {ZYRA_OK, 1, ZYRA_OK, true, false, ZYRA_OK, 2},
      {ZYRAERR_TEMPERATURETROUBLE, 0, ZYRA_OK, false, false, ZYRAERR_TEMPERATURETROUBLE, 0},
      {ZYRAERR_UNKNOWNPARAMID, 0, ZYRA_OK, false, false, ZYRA_OK, 2},
      {ZYRA_OK, 0, ZYRAERR_NOTREADY, false, false, ZYRA_OK, 4},
      {ZYRA_OK, 0, ZYRAERR_NOTREADY, false, true, ZYRA_OK, 3},
      {ZYRA_OK, 0, ZYRAERR_TIMEOUT, false, true, ZYRAERR_TIMEOUT, 0},
      {ZYRA_OK, 0, ZYRAERR_TIMEOUT, true, true, ZYRA_OK, 3},
  };
  for (const status_case& c : cases) {
    grabber.values[GRABITEM_CONNECTION_STATE] = c.state;
    grabber.itemResults[GRABITEM_CONNECTION_STATE] = c.connection;
    grabber.values[GRABITEM_CAPTURE_STATUS] = 0;
    grabber.itemResults[GRABITEM_CAPTURE_STATUS] = c.ready;
    view.m_captureSetUp = c.set_up;
    int32_t status = 0;
    EXPECT_EQ(view.get_capturestatus(status, c.quiet).code(), c.answer) << &c - cases;
    EXPECT_EQ(status, c.status) << &c - cases;
  }

  grabber.values[GRABITEM_CAPTURE_BUSY] = 1;
  grabber.itemResults[GRABITEM_CONNECTION_STATE] = ZYRA_OK;
  grabber.values[GRABITEM_CONNECTION_STATE] = 0;
  int32_t status = 0;
  EXPECT_TRUE(view.get_capturestatus(status, false).succeeded());
  EXPECT_EQ(status, 1);
  grabber.values[GRABITEM_CONNECTION_STATE] = 1;
  EXPECT_EQ(view.get_capturestatus(status, false).code(), ZYRAERR_NOCONNECTION);
}

// The caller's record, in a block larger than the record so that bytes beyond its size show.
struct record_block {
  std::array<uint8_t, 80> bytes{};
  explicit record_block(int32_t size, int32_t index, uint32_t options = 0) {
    bytes.fill(0xAB);
    host_framerecord record{};
    record.size = size;
    record.frame_index = index;
    record.options = options;
    std::memcpy(bytes.data(), &record, std::min<size_t>(sizeof record, static_cast<size_t>(size)));
  }
  host_framerecord& record() { return *reinterpret_cast<host_framerecord*>(bytes.data()); }
};

TEST_F(grab_capture_fixture, a_caller_record_gets_the_stamps_of_its_frame_within_its_size) {
  view.m_bufferLayoutA = 8;
  view.m_bufferLayoutB = 1;
  device_frame_tables& tables = view.m_deviceFrameTables;
  for (int32_t i = 0; i < 8; ++i) {
    tables.time_stamps.push_back((int64_t{i + 500} << 32) | (i + 100));  // microseconds high
    tables.frame_stamps.push_back(i + 200);
    tables.camera_stamps.push_back(i + 300);
    tables.second_words.push_back(i + 400);
  }
  view.m_latestFrame = 21;
  const uint8_t source[16] = {};

  record_block newest(80, -1);
  ASSERT_TRUE(view.copyframe_tocaller(source, newest.record()).succeeded());
  EXPECT_EQ(newest.record().stamp_seconds, 105);
  EXPECT_EQ(newest.record().stamp_microseconds, 505);
  EXPECT_EQ(newest.record().frame_stamp, 205);
  EXPECT_EQ(newest.record().camera_stamp, 0);
  for (size_t i = 64; i < 80; ++i) EXPECT_EQ(newest.bytes[i], 0) << i;

  record_block second_word(48, 3, 0x1000);
  ASSERT_TRUE(view.copyframe_tocaller(source, second_word.record()).succeeded());
  EXPECT_NE(second_word.record().pixel_type, static_cast<int32_t>(0xABABABAB));
  for (size_t i = 48; i < 80; ++i) EXPECT_EQ(second_word.bytes[i], 0xAB) << i;
  record_block whole(64, 3, 0x1000);
  ASSERT_TRUE(view.copyframe_tocaller(source, whole.record()).succeeded());
  EXPECT_EQ(whole.record().camera_stamp, 403);

  view.m_deviceFrameTables = {};
  record_block without_tables(64, 3);
  const std::array<uint8_t, 80> before = without_tables.bytes;
  EXPECT_EQ(view.copyframe_tocaller(source, without_tables.record()).code(), ZYRAERR_UNREACH);
  EXPECT_EQ(without_tables.bytes, before);
}

TEST_F(grab_capture_fixture, a_caller_asks_only_for_views_the_camera_has) {
  const uint8_t source[16] = {};
  record_block second_view(64, 0, 0x200000);
  EXPECT_EQ(view.copyframe_tocaller(source, second_view.record()).code(), ZYRAERR_INVALIDVALUE);

  view.twoViews = true;
  view.offer(prop_index::number_of_view, 2);
  record_block both_bits(64, 0, 0x300000);
  EXPECT_EQ(view.copyframe_tocaller(source, both_bits.record()).code(), ZYRAERR_INVALIDVALUE);
}

TEST_F(grab_capture_fixture, grabber_frame_information_needs_a_driver_build_that_delivers_it) {
  struct version_case {
    const char* version;
    bool delivers;
    int32_t asked;
  };
  const version_case cases[] = {{"4.0.0.5105", false, 0}, {"4.0.0.5106", true, 1}, {"4.0", false, 0}};
  grabber.values[GRABITEM_HAS_FRAMEINFO] = 1;
  for (const version_case& c : cases) {
    const int32_t before = grabber.count_item(GRABREQ_GETVALUE, GRABITEM_HAS_FRAMEINFO);
    view.m_textDriverVersion = c.version;
    EXPECT_EQ(view.has_grabber_frameinfo(), c.delivers) << c.version;
    EXPECT_EQ(grabber.count_item(GRABREQ_GETVALUE, GRABITEM_HAS_FRAMEINFO) - before, c.asked) << c.version;
  }
}

TEST_F(grab_capture_fixture, the_frame_data_form_tells_the_copier_how_the_grabber_delivers) {
  constexpr uint32_t packed12 = pixelcode::family_packed | pixelcode::container_12bit | 12;
  constexpr uint32_t mirrored = 0x1000000;
  struct form_case {
    bool reduced;
    bool direct;
    uint32_t output;
    int32_t pixel_type;
    int32_t native;
    bool unpacked;
    uint32_t form;
  };
  const form_case cases[] = {
      {true, true, mono16, 2, 0, false, 0x4},
      {false, false, mono16, 2, 0, false, 0x1},
      {false, true, mono16 | mirrored, 2, 0, false, 0x10001},
      {false, true, mono16 | pixelcode::layout_split_forward, 2, 0, false, 0x30000001},
      {false, true, packed12 | pixelcode::taps_2_halves, 2, 0, false, 0x102},
      {false, true, packed12, 3, 0, true, 0x202},
      {false, true, packed12, 3, 0, false, 0x1},
      {false, true, packed12, 5, 0, true, 0x302},
      {false, true, packed12, 2, 5, false, 0x302},
      {false, true, packed12 | pixelcode::layout_split_second_reversed, 2, 0, false, 0x20000202},
  };
  for (const form_case& c : cases) {
    view.reduced = c.reduced;
    view.direct = c.direct;
    grabber.output.code = c.output;
    view.offer(prop_index::image_pixel_type, c.pixel_type);
    view.m_nativePixelType = c.native;
    uint32_t form = 0;
    ASSERT_TRUE(view.get_framedataformat(form, c.unpacked).succeeded());
    EXPECT_EQ(form, c.form) << &c - cases;
  }
}

TEST_F(grab_capture_fixture, the_host_orientation_composes_with_what_the_device_delivers) {
  struct orientation_case {
    int32_t choice;  // 0: the view offers no choice
    int32_t rotation;
    uint32_t delivered;
    uint32_t result;
  };
  const orientation_case cases[] = {
      {2, 90, 0, 5},   // mirror, then a quarter turn
      {2, 270, 3, 5},  // request 7 on a half turn
      {0, 90, 0, 4},
      {3, 180, 5, 5},  // a transposed delivery stays as it is
  };
  for (const orientation_case& c : cases) {
    zyra_property& choice = *view.m_properties.device(prop_index::output_data_orientation);
    if (c.choice != 0)
      view.offer(prop_index::output_data_orientation, c.choice);
    else
      choice.set_attribute({});
    view.offer(prop_index::output_data_rotation, c.rotation);
    imageformat format{.flags = 0, .code = mono16 | (c.delivered << 24)};
    imageformat out{};
    ASSERT_TRUE(view.apply_orientation_to_format(out, format).succeeded());
    EXPECT_EQ(out.code, mono16 | (c.result << 24)) << &c - cases;
  }
}

TEST_F(grab_capture_fixture, the_host_filter_offset_follows_the_bits_per_channel) {
  struct offset_case {
    int32_t bits;
    double offset;
  };
  const offset_case cases[] = {{8, 9}, {12, 12}, {16, 27}};
  frameproc_params params;
  EXPECT_EQ(view.get_frameproc_params(16, params).code(), ZYRAERR_NOTSUPPORT);
  uint8_t pixels[16] = {};
  EXPECT_EQ(view.copyout_frame_withinfo(pixels, pixels, 0, 0x10).code(), ZYRAERR_NOTSUPPORT);

  view.filterActive = true;
  view.m_moduleOptions.set(module_option::model_class1);
  view.offer(prop_index::conversion_factor_offset, 3);
  for (const offset_case& c : cases) {
    view.offer(prop_index::bit_per_channel, c.bits);
    ASSERT_TRUE(view.get_frameproc_params(16, params).succeeded());
    EXPECT_EQ(params.offset, c.offset) << c.bits;
    EXPECT_EQ(params.gain, 4);
  }
}

void put_i32(std::vector<uint8_t>& bytes, size_t at, int32_t value) { std::memcpy(bytes.data() + at, &value, 4); }

TEST_F(grab_capture_fixture, extended_grabber_information_is_taken_from_the_entry_of_its_frame) {
  grabber.values[GRABITEM_FRAMEINFO_EXTENDED] = 1;
  view.m_textDriverVersion = "4.0.0.5106";
  grabber.values[GRABITEM_HAS_FRAMEINFO] = 1;
  ASSERT_TRUE(view.setup_grabber_frameinfo(16).succeeded());
  ASSERT_EQ(view.m_frameInfoBytes, 16);
  view.m_frameIndexRingSize = 8;
  view.m_frameIndexRing.assign(8, 0);
  ASSERT_TRUE(view.m_frameTimes.create(stamp_kind::unix_pair, 8));
  view.m_frameTimes.start();
  std::vector<uint8_t>& entries = view.m_frameInfoBuffer;
  put_i32(entries, 16 + 0, 4242);  // entry 1: frame stamp, seconds, microseconds
  put_i32(entries, 16 + 8, 77);
  put_i32(entries, 16 + 12, 123);

  view.take_grabber_frameinfo(17);
  EXPECT_EQ(view.m_frameIndexRing[17 % 8], 4242);
  stamp_time time;
  ASSERT_TRUE(view.m_frameTimes.get(0, time));
  EXPECT_EQ(time.seconds, 77);
  EXPECT_EQ(time.microseconds, 123);

  EXPECT_EQ(view.setup_grabber_frameinfo(-1).code(), ZYRAERR_INVALIDVALUE);
  view.m_textDriverVersion = "4.0.0.5105";
  EXPECT_EQ(view.setup_grabber_frameinfo(16).code(), ZYRAERR_NOTSUPPORT);
}

TEST_F(grab_capture_fixture, a_stamp_block_is_read_only_within_the_frame_the_module_allocated) {
  std::vector<uint8_t> frame(48, 0);
  const uint8_t block[] = {0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0x02, 0, 0x01, 0, 0x05, 0, 0x07, 0};
  std::memcpy(frame.data() + 32, block, sizeof block);  // little-endian words: counter 0x00020001
  view.m_stampMode = 1;
  view.m_frameTracking.set(frame_tracking::embedded_stamp);
  view.m_bufferCount = 2;
  view.m_bufferList = {frame.data(), frame.data()};
  view.m_bufferFrameBytes = 48;
  view.m_frameEntries.assign(2, frame_entry{});
  view.m_frameIndexRingSize = 4;
  view.m_frameIndexRing.assign(4, 0);
  view.m_frameTable2.assign(4, 0);
  ASSERT_TRUE(view.m_frameTimes.create(stamp_kind::device_micros, 4));
  view.m_frameTimes.start();

  view.m_counterOffset = 32;
  view.read_embedded_stamp(6, 3);
  const frame_entry& entry = view.m_frameEntries[1];
  EXPECT_EQ(entry.buffer, 3);
  EXPECT_EQ(entry.stamp, 0x00020001);
  EXPECT_EQ(entry.first_value, 5);
  EXPECT_EQ(entry.value_b, 7);
  EXPECT_EQ(view.m_frameIndexRing[2], 5);
  EXPECT_EQ(view.m_frameTable2[2], 7);
  EXPECT_EQ(view.m_frameTimes.newest(), 0);

  view.m_counterOffset = 40;  // the block would end beyond the frame
  view.read_embedded_stamp(7, 3);
  EXPECT_EQ(entry.stamp, 0);
  EXPECT_EQ(entry.first_value, 0);
  view.m_bufferList.clear();  // the grabber holds the memory: no marker to find
  view.m_counterOffset = 32;
  view.read_embedded_stamp(8, 3);
  EXPECT_EQ(entry.stamp, 0);
}

TEST_F(grab_capture_fixture, a_captured_frame_is_cut_to_the_acquisition_region_in_the_host_frame) {
  std::vector<uint16_t> frame(8 * 4);  // 16-bit samples, 8 x 4, each its own position
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint16_t>(i);
  const auto* source = reinterpret_cast<const uint8_t*>(frame.data());
  view.m_bufferFrameBytes = static_cast<int32_t>(frame.size() * 2);
  ASSERT_TRUE(capture_4_by_2_of_16bit_8_by_4());
  view.m_captureFormat.x = 2;
  view.m_captureFormat.y = 1;

  std::vector<uint16_t> host(4 * 2);
  ASSERT_TRUE(view.copyout_frame(reinterpret_cast<uint8_t*>(host.data()), source, 0).succeeded());
  EXPECT_EQ(host, (std::vector<uint16_t>{10, 11, 12, 13, 18, 19, 20, 21}));

  // The display copy writes nothing beyond the destination it is given.
  std::vector<uint8_t> display(4 * 2);
  EXPECT_EQ(view.copy_directframe(display.data(), 4, 7, source, {}).code(), ZYRAERR_INVALIDPARAM);
  EXPECT_TRUE(view.copy_directframe(display.data(), 4, 8, source, {}).succeeded());
}

// The camera data behind a frame's image rows lands at the driver's offset in the host frame, as
// far as the frame's memory holds it and as far as the host frame of IMAGE FRAMEBYTES has room: a
// frame the grabber keeps in its own memory holds the whole transfer, however large or small a
// frame of the module's is; one the module attached holds a frame of the module's.
TEST_F(grab_capture_fixture, a_frames_camera_data_lands_at_its_offset_within_both_frames) {
  struct area_case {
    bool attached;
    int32_t module_frame_bytes;
    int32_t image_frame_bytes;
    size_t copied;  // of the 16 bytes of camera data at 64
  };
  const area_case cases[] = {
      {.attached = false, .module_frame_bytes = 64, .image_frame_bytes = 80, .copied = 8},
      {.attached = false, .module_frame_bytes = 96, .image_frame_bytes = 80, .copied = 8},
      {.attached = true, .module_frame_bytes = 64, .image_frame_bytes = 80, .copied = 0},
      {.attached = true, .module_frame_bytes = 80, .image_frame_bytes = 80, .copied = 16},
      {.attached = true, .module_frame_bytes = 80, .image_frame_bytes = 68, .copied = 4},
      {.attached = true, .module_frame_bytes = 80, .image_frame_bytes = 16, .copied = 0},
  };
  std::vector<uint8_t> source(80);  // a 64-byte image, then bytes that only some memories hold
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i);
  view.frameDataBytes = 16;
  view.frameDataOffset = 64;
  view.m_imageFormatCache.transfer_frame_bytes = 72;
  ASSERT_TRUE(capture_4_by_2_of_16bit_8_by_4());
  for (const area_case& c : cases) {
    view.m_bufferFrameBytes = c.module_frame_bytes;
    view.m_captureSnapshot.image_frame_bytes = c.image_frame_bytes;
    view.m_bufferList.assign(c.attached ? 1 : 0, source.data());
    std::vector<uint8_t> host(96, 0xEE);
    ASSERT_TRUE(view.copyout_frame(host.data(), source.data(), 0).succeeded());
    for (size_t i = 0; i < 32; ++i) {
      const uint8_t expected = i < c.copied ? static_cast<uint8_t>(64 + i) : 0xEE;
      EXPECT_EQ(host[64 + i], expected) << (c.attached ? "attached, " : "the grabber's own, ") << c.module_frame_bytes
                                        << ", " << c.image_frame_bytes << ", byte " << i;
    }
    EXPECT_EQ(host[16], 0xEE) << "nothing right after the rows";
  }
}

// An image-processing object that counts how often it lets go of its frames.
class releasing_imageop : public test::scripted_imageop {
 public:
  int32_t releases = 0;
  void release_frames() override { ++releases; }
};

TEST_F(grab_capture_fixture, capture_cleanup_reports_what_is_pending_and_lets_go_of_processing_frames) {
  auto imageop = std::make_unique<releasing_imageop>();
  releasing_imageop& processing = *imageop;
  view.m_imageProc = std::move(imageop);
  view.m_captureFlags.set(capture_flag::viewevent10_pending);
  EXPECT_TRUE(view.cleanup_capture().succeeded());
  EXPECT_EQ(owner.words, (std::vector<uint32_t>{word(10)}));
  EXPECT_FALSE(view.m_captureFlags.has(capture_flag::viewevent10_pending));
  EXPECT_EQ(processing.releases, 1);
}

TEST_F(grab_capture_fixture, a_notice_raised_again_while_it_is_reported_stays_owed) {
  // A worker raises each notice anew while the cleanup reports it: the new one is not swallowed.
  bool raised = false;
  owner.whileReporting = [&] {
    if (raised) return;
    raised = true;
    view.m_captureFlags.set(capture_flag::capture_end_pending);
    view.m_captureFlags.set(capture_flag::viewevent10_pending);
  };
  view.m_captureFlags.set(capture_flag::capture_end_pending);
  EXPECT_TRUE(view.cleanup_capture().succeeded());
  EXPECT_EQ(owner.captureEnds, 1);
  EXPECT_EQ(owner.words, (std::vector<uint32_t>{word(10)}));  // raised before its own test
  EXPECT_TRUE(view.m_captureFlags.has(capture_flag::capture_end_pending));
  EXPECT_FALSE(view.m_captureFlags.has(capture_flag::viewevent10_pending));
  EXPECT_TRUE(view.cleanup_capture().succeeded());
  EXPECT_EQ(owner.captureEnds, 2);
  EXPECT_FALSE(view.m_captureFlags.has(capture_flag::capture_end_pending));

  // The same for the notices that the capture path flushes itself.
  for (bool capture_end : {true, false}) {
    view.m_captureFlags.clear(capture_flag::capture_end_pending);
    view.m_captureFlags.clear(capture_flag::viewevent10_pending);
    raised = false;
    capture_end ? view.flush_captureend() : view.flush_viewevent10(0, 0);
    EXPECT_TRUE(capture_end ? view.is_captureend_pending() : view.is_viewevent10_pending()) << capture_end;
  }
}

}  // namespace
}  // namespace zyra
