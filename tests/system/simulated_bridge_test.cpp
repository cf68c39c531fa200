// The simulated bridge as the module meets it: what it answers for a plain camera's first frame.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/library.h"
#include "platform/process.h"
#include "sim/bridge/brgsim.h"
#include "zyra/bridge.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

class simulated_bridge : public testing::Test {
 protected:
  void SetUp() override {
    platform::set_environment("ZYRA_SIM_CAMERAS", "analog,nosuchcamera");
    m_library = platform::load_library((std::string(ZYRA_BIN_DIR) + "/brgsim.dll").c_str());
    ASSERT_NE(m_library, nullptr);
    m_grabproc = reinterpret_cast<grabproc_fn>(platform::find_entry(m_library, GRABPROC_DEFAULT_ENTRY));
    m_step = reinterpret_cast<brgsim_step_frames_fn>(platform::find_entry(m_library, BRGSIM_STEP_FRAMES_ENTRY));
    m_script = reinterpret_cast<brgsim_script_request_fn>(platform::find_entry(m_library, BRGSIM_SCRIPT_REQUEST_ENTRY));
    auto manual =
        reinterpret_cast<brgsim_manual_frames_fn>(platform::find_entry(m_library, BRGSIM_MANUAL_FRAMES_ENTRY));
    ASSERT_TRUE(m_grabproc && m_step && m_script && manual);
    grab_dll_init init{{sizeof init, GRABREQ_DLL_INIT}, nullptr, GRABINIT_PROPERTY_305, 0, nullptr, 0, {}};
    ASSERT_EQ(m_grabproc(0, &init), ZYRA_OK);
    manual(1);
  }
  void TearDown() override {
    grab_header uninit{sizeof uninit, GRABREQ_DLL_UNINIT};
    m_grabproc(0, &uninit);
    platform::free_library(m_library);
  }

  int32_t get(uint64_t handle, int32_t item, int32_t& value) {
    grab_value request{{sizeof request, GRABREQ_GETVALUE}, item, 0};
    const int32_t answer = m_grabproc(handle, &request);
    value = request.value;
    return answer;
  }
  int32_t set(uint64_t handle, int32_t item, int32_t value) {
    grab_value request{{sizeof request, GRABREQ_SETVALUE}, item, value};
    return m_grabproc(handle, &request);
  }
  int32_t control(uint64_t handle, int32_t code, int32_t argument) {
    grab_control_arg request{{sizeof request, code}, argument};
    return m_grabproc(handle, &request);
  }
  int32_t block(uint64_t handle, int32_t code, int32_t item, void* data, int32_t length) {
    grab_block request{{sizeof request, code}, item, 0, data, length, 0};
    return m_grabproc(handle, &request);
  }
  // Gives the channel a ring of `frames` buffers.
  int32_t allocate(uint64_t handle, int32_t frames) {
    grab_alloc_buffers alloc{};
    alloc.head = {sizeof alloc, GRABREQ_ALLOC_BUFFERS};
    alloc.frame_count = frames;
    return m_grabproc(handle, &alloc);
  }
  uint64_t open_channel(int32_t channel) {
    grab_open_channel request{{sizeof request, GRABREQ_OPEN_CHANNEL}, channel, 0, 0, {}};
    return m_grabproc(0, &request) == ZYRA_OK ? request.handle : 0;
  }

  platform::os_library m_library = nullptr;
  grabproc_fn m_grabproc = nullptr;
  brgsim_step_frames_fn m_step = nullptr;
  brgsim_script_request_fn m_script = nullptr;
};

// The pixel format record as the bridge keeps it: 20 bytes, the format code second.
struct imageformat16 {
  uint32_t flags;
  uint32_t code;
  int32_t values[3];
};

struct event_record {
  std::mutex lock;
  std::vector<std::pair<int32_t, int32_t>> events;
  static int32_t on_event(void* context, int32_t event, int32_t argument, double) {
    auto* self = static_cast<event_record*>(context);
    std::lock_guard guard(self->lock);
    self->events.emplace_back(event, argument);
    return 0;
  }
};

TEST_F(simulated_bridge, a_plain_channel_answers_the_query) {
  int32_t value = 0;
  ASSERT_EQ(get(0, GRABITEM_CHANNEL_COUNT, value), ZYRA_OK);
  EXPECT_EQ(value, 1) << "an unknown model is skipped";
  const uint64_t channel = open_channel(0);
  ASSERT_NE(channel, 0u);
  EXPECT_EQ(open_channel(1), 0u);

  struct row {
    int32_t item;
    int32_t value;
  };
  const row rows[] = {
      {GRABITEM_LEADING_CHANNEL, 1}, {GRABITEM_CAMERA_PRESENT, 1}, {GRABITEM_CAMERA_KIND, GRABKIND_ANALOG},
      {GRABITEM_CABLE_STATUS, 0},    {GRABITEM_CHANNEL_FLAGS, 0},  {GRABITEM_CONNECTION_STATE, 2}};
  for (const row& each : rows) {
    EXPECT_EQ(get(channel, each.item, value), ZYRA_OK) << std::hex << each.item;
    EXPECT_EQ(value, each.value) << std::hex << each.item;
  }
  EXPECT_EQ(get(channel, 0x01234562, value), ZYRAERR_NOTSUPPORT) << "an unknown read is refused";
  EXPECT_EQ(set(channel, 0x01234561, 5), ZYRA_OK) << "an unknown setting is taken";

  char model[8];
  EXPECT_EQ(block(channel, GRABREQ_GETBLOCK, GRABSTR_MODEL, model, sizeof model), ZYRA_OK);
  EXPECT_STREQ(model, "ANALOG ") << "cut to the length given";
  grab_used_by_other used{7, 99, 0};
  EXPECT_EQ(block(channel, GRABREQ_GETBLOCK, GRABITEM_USED_BY_OTHER, &used, sizeof used), ZYRA_OK);
  EXPECT_EQ(used.answer, 0);
}

TEST_F(simulated_bridge, frames_arrive_are_copied_and_consumed) {
  const uint64_t channel = open_channel(0);
  int32_t value = 0;
  EXPECT_EQ(get(channel, GRABITEM_CAPTURE_STATUS, value), ZYRAERR_NOTREADY);
  event_record record;
  grab_event_callback callback{&event_record::on_event, &record};
  ASSERT_EQ(block(channel, GRABREQ_SETBLOCK, GRABITEM_EVENT_CALLBACK, &callback, sizeof callback), ZYRA_OK);
  ASSERT_EQ(allocate(channel, 4), ZYRA_OK);
  EXPECT_EQ(get(channel, GRABITEM_CAPTURE_STATUS, value), ZYRA_OK);
  ASSERT_EQ(control(channel, GRABREQ_START_CAPTURE, 2), ZYRA_OK);
  EXPECT_EQ(get(channel, GRABITEM_NEXT_FRAME, value), ZYRA_OK);
  EXPECT_EQ(value, -1);

  EXPECT_EQ(m_step(channel, 5), 2) << "a snap of two frames ends by itself";
  {
    std::lock_guard guard(record.lock);
    EXPECT_EQ(record.events, (std::vector<std::pair<int32_t, int32_t>>{{GRABEVENT_FRAMETRANSFERRED, 0},
                                                                       {GRABEVENT_FRAME, 0},
                                                                       {GRABEVENT_FRAMETRANSFERRED, 1},
                                                                       {GRABEVENT_FRAME, 1}}));
  }
  EXPECT_EQ(get(channel, GRABITEM_CAPTURE_BUSY, value), ZYRA_OK);
  EXPECT_EQ(value, 1) << "busy after the last frame until stopped";
  EXPECT_EQ(get(channel, GRABITEM_NEXT_FRAME, value), ZYRA_OK);
  EXPECT_EQ(value, 0) << "reading does not consume";

  std::vector<uint16_t> window(3 * 2, 0xEEEE);
  grab_copy_frame copy{};
  copy.head = {sizeof copy, GRABREQ_COPY_FRAME};
  copy.destination = window.data();
  const int32_t geometry[6] = {6, 1, 10, 20, 3, 2};  // row bytes, frame, x, y, width, height
  std::memcpy(copy.geometry, geometry, sizeof geometry);
  ASSERT_EQ(m_grabproc(channel, &copy), ZYRA_OK);
  EXPECT_EQ(window, (std::vector<uint16_t>{16 + 10 + 60, 16 + 11 + 60, 16 + 12 + 60, 16 + 10 + 63, 16 + 11 + 63,
                                           16 + 12 + 63}));
  EXPECT_EQ(get(channel, GRABITEM_NEXT_FRAME, value), ZYRA_OK);
  EXPECT_EQ(value, -1) << "copying frame 1 consumed frame 0 too";
  EXPECT_EQ(m_grabproc(channel, &copy), ZYRAERR_NOTREADY);

  EXPECT_EQ(control(channel, GRABREQ_STOP_CAPTURE, 0), ZYRA_OK);
  EXPECT_EQ(get(channel, GRABITEM_CAPTURE_BUSY, value), ZYRA_OK);
  EXPECT_EQ(value, 0);
}

// Direct capture: frame n lands in buffer n mod count, in the format the module asked for.
TEST_F(simulated_bridge, direct_capture_writes_the_hosts_buffers_in_turn) {
  const uint64_t channel = open_channel(0);
  imageformat16 format{};
  format.code = 16;  // 16 bits a sample
  ASSERT_EQ(block(channel, GRABREQ_SETBLOCK, GRABITEM_PIXEL_FORMAT, &format, sizeof format), ZYRA_OK);
  imageformat16 served{};
  ASSERT_EQ(block(channel, GRABREQ_GETBLOCK, GRABITEM_OUTPUT_PIXEL_FORMAT, &served, sizeof served), ZYRA_OK);
  EXPECT_EQ(served.code, 16u);

  constexpr std::size_t k_frameSamples = 640 * 480;
  std::vector<uint16_t> first(k_frameSamples), second(k_frameSamples);
  void* buffers[2] = {first.data(), second.data()};
  grab_attach_userbuffers attach{};
  attach.head = {sizeof attach, GRABREQ_ATTACH_USERBUFFERS};
  attach.buffers = buffers;
  attach.buffer_count = 2;
  ASSERT_EQ(m_grabproc(channel, &attach), ZYRA_OK);
  ASSERT_EQ(control(channel, GRABREQ_START_CAPTURE, 0), ZYRA_OK);
  EXPECT_EQ(m_step(channel, 3), 3) << "a count below 1 runs until stopped";
  EXPECT_EQ(first[640 * 2 + 5], 2 * 16 + 5 + 3 * 2) << "frame 2 went to the first buffer";
  EXPECT_EQ(second[640 * 2 + 5], 1 * 16 + 5 + 3 * 2);
  EXPECT_EQ(set(channel, GRABITEM_RELEASE_FRAME, 2), ZYRA_OK);
  int32_t value = 0;
  EXPECT_EQ(get(channel, GRABITEM_NEXT_FRAME, value), ZYRA_OK);
  EXPECT_EQ(value, -1) << "giving frame 2 back consumed it and those before";
  EXPECT_EQ(control(channel, GRABREQ_STOP_CAPTURE, 0), ZYRA_OK);
  EXPECT_EQ(m_step(channel, 1), 0) << "no frame after the stop";
}

TEST_F(simulated_bridge, a_test_makes_a_chosen_request_fail_lie_or_stay_silent) {
  const uint64_t channel = open_channel(0);
  int32_t value = 0;
  m_script(2, BRGSIM_LIE, 77);
  m_script(1, BRGSIM_FAIL, ZYRAERR_NOCONNECTION);
  m_script(3, BRGSIM_SILENT, 0);
  EXPECT_EQ(get(channel, GRABITEM_CAMERA_KIND, value), ZYRAERR_NOCONNECTION);
  EXPECT_EQ(get(channel, GRABITEM_CAMERA_KIND, value), ZYRA_OK);
  EXPECT_EQ(value, 77);
  EXPECT_EQ(get(channel, GRABITEM_CAMERA_KIND, value), ZYRAERR_TIMEOUT);
  EXPECT_EQ(get(channel, GRABITEM_CAMERA_KIND, value), ZYRA_OK);
  EXPECT_EQ(value, GRABKIND_ANALOG) << "each scripted request acts once";
}

// The bridge waits a while for the frame thread of a stopped capture; here its clocks run a hundred
// times faster, so that the wait ends soon.
class simulated_bridge_fast_clocks : public simulated_bridge {
 protected:
  void SetUp() override {
    m_scale = platform::get_environment("ZYRA_TIME_SCALE");
    platform::set_environment("ZYRA_TIME_SCALE", "0.01");
    simulated_bridge::SetUp();
  }
  void TearDown() override {
    simulated_bridge::TearDown();
    platform::set_environment("ZYRA_TIME_SCALE", m_scale ? m_scale->c_str() : nullptr);
  }

 private:
  std::optional<std::string> m_scale;
};

// The first frame event holds its thread until it is let go; the threads of the frame events after
// that are kept.
struct held_frame_event {
  std::mutex lock;
  std::condition_variable changed;
  bool held = false;
  bool letGo = false;
  std::set<std::thread::id> laterThreads;
  static int32_t on_event(void* context, int32_t event, int32_t, double) {
    if (event != GRABEVENT_FRAME) return 0;
    auto* self = static_cast<held_frame_event*>(context);
    std::unique_lock guard(self->lock);
    if (!self->held) {
      self->held = true;
      self->changed.notify_all();
      self->changed.wait(guard, [self] { return self->letGo; });
    } else if (self->letGo) {
      self->laterThreads.insert(std::this_thread::get_id());
      self->changed.notify_all();
    }
    return 0;
  }
};

// A stopped capture's frame thread that is still in its frame event when the wait for it ends: the
// next start waits until it has gone, so one thread alone reports the new capture's frames.
TEST_F(simulated_bridge_fast_clocks, a_start_waits_for_the_frame_thread_that_outlasted_its_stop) {
  constexpr auto k_longerThanTheWait = std::chrono::seconds(1);
  constexpr auto k_firstFrameOfTheNewCapture = std::chrono::seconds(10);
  constexpr auto k_framesOfTheNewCapture = std::chrono::milliseconds(300);
  reinterpret_cast<brgsim_manual_frames_fn>(platform::find_entry(m_library, BRGSIM_MANUAL_FRAMES_ENTRY))(0);
  const uint64_t channel = open_channel(0);
  held_frame_event events;
  grab_event_callback callback{&held_frame_event::on_event, &events};
  ASSERT_EQ(block(channel, GRABREQ_SETBLOCK, GRABITEM_EVENT_CALLBACK, &callback, sizeof callback), ZYRA_OK);
  ASSERT_EQ(allocate(channel, 4), ZYRA_OK);
  ASSERT_EQ(control(channel, GRABREQ_START_CAPTURE, 0), ZYRA_OK);
  {
    std::unique_lock guard(events.lock);
    ASSERT_TRUE(events.changed.wait_for(guard, std::chrono::seconds(10), [&] { return events.held; }));
  }
  EXPECT_EQ(control(channel, GRABREQ_STOP_CAPTURE, 0), ZYRA_OK);
  bool started = false;
  std::thread letter([&] {
    std::unique_lock guard(events.lock);
    events.changed.wait_for(guard, k_longerThanTheWait, [&] { return started; });
    events.letGo = true;
    events.changed.notify_all();
  });
  EXPECT_EQ(control(channel, GRABREQ_START_CAPTURE, 0), ZYRA_OK);
  {
    std::lock_guard guard(events.lock);
    started = true;
    events.changed.notify_all();
  }
  letter.join();
  {
    // However slow the build, the new capture's frames come; a second thread would report them
    // alongside.
    std::unique_lock guard(events.lock);
    EXPECT_TRUE(
        events.changed.wait_for(guard, k_firstFrameOfTheNewCapture, [&] { return !events.laterThreads.empty(); }));
  }
  std::this_thread::sleep_for(k_framesOfTheNewCapture);
  EXPECT_EQ(control(channel, GRABREQ_STOP_CAPTURE, 0), ZYRA_OK);
  grab_header release{sizeof release, GRABREQ_RELEASE_BUFFERS};
  EXPECT_EQ(m_grabproc(channel, &release), ZYRA_OK);
  std::lock_guard guard(events.lock);
  EXPECT_EQ(events.laterThreads.size(), 1u) << "threads that reported frames of the new capture";
}

}  // namespace
}  // namespace zyra
