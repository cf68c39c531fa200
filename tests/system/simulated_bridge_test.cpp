// The simulated bridge as the module meets it: what it answers for a plain camera's first frame,
// how it reads the settings a test gives it, and the form of its request log.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/library.h"
#include "platform/process.h"
#include "sim/bridge/brgsim.h"
#include "sim/cameras/sim_settings.h"
#include "zyra/bridge.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

// Loads brgsim.dll for each fixture test, sends it request records through one entry point and
// checks the answers, events, pixels, log lines and standard error text that come back. Settings
// travel by environment variable and are read when the bridge loads or initialises, so a derived
// fixture sets its variables before the base SetUp and clears or restores them after the base
// TearDown. Frames are stepped by hand through m_step, except where a test turns manual frames
// off. The parsers behind the settings are also tested directly, without the bridge.
class simulated_bridge : public testing::Test {
 protected:
  void SetUp() override {
    // This must come before the library is loaded and initialised. A derived fixture picks other
    // cameras by changing m_cameras in its constructor, which has run by the time SetUp reads it.
    platform::set_environment("ZYRA_SIM_CAMERAS", m_cameras);
    m_library = platform::load_library((std::string(ZYRA_BIN_DIR) + "/brgsim.dll").c_str());
    ASSERT_NE(m_library, nullptr);
    m_grabproc = reinterpret_cast<grabproc_fn>(platform::find_entry(m_library, GRABPROC_DEFAULT_ENTRY));
    m_step = reinterpret_cast<brgsim_step_frames_fn>(platform::find_entry(m_library, BRGSIM_STEP_FRAMES_ENTRY));
    m_script = reinterpret_cast<brgsim_script_request_fn>(platform::find_entry(m_library, BRGSIM_SCRIPT_REQUEST_ENTRY));
    auto manual =
        reinterpret_cast<brgsim_manual_frames_fn>(platform::find_entry(m_library, BRGSIM_MANUAL_FRAMES_ENTRY));
    // The pointers are checked together before the first of them is called, since each comes
    // straight from a lookup by name.
    ASSERT_TRUE(m_grabproc && m_step && m_script && manual);
    ASSERT_EQ(initialise(), ZYRA_OK);
    // From here a test decides through m_step when frames come, which lets it expect exact frame
    // numbers and event lists.
    manual(1);
  }
  // Sends the initialisation on handle 0, where no channel is open yet, and hands back the
  // bridge's answer for the caller to assert. As in each request here, the record starts with its
  // own size and the request code.
  int32_t initialise() {
    grab_dll_init init{{sizeof init, GRABREQ_DLL_INIT}, nullptr, GRABINIT_PROPERTY_305, 0, nullptr, 0, {}};
    return m_grabproc(0, &init);
  }
  // Leaves the bridge and comes back, as a host that starts again: the bridge reads its settings anew.
  int32_t initialise_again() {
    // The library stays loaded between the two requests, so the entry points found in SetUp remain
    // valid and whatever the bridge kept from its first run is still there unless it resets it.
    // The tests of planned failures depend on that.
    grab_header uninit{sizeof uninit, GRABREQ_DLL_UNINIT};
    m_grabproc(0, &uninit);
    return initialise();
  }
  void TearDown() override {
    // The uninit must come before the library is freed, because m_grabproc points into it.
    grab_header uninit{sizeof uninit, GRABREQ_DLL_UNINIT};
    m_grabproc(0, &uninit);
    platform::free_library(m_library);
  }

  int32_t get(uint64_t handle, int32_t item, int32_t& value) {
    grab_value request{{sizeof request, GRABREQ_GETVALUE}, item, 0};
    const int32_t answer = m_grabproc(handle, &request);
    // The value is copied out even when the read is refused. The caller's old value is then lost:
    // it becomes 0, or whatever the bridge put into the record.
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
  // Serves reads, writes and exchanges alike, as the request code is a parameter. The record
  // carries a pointer to the caller's own buffer, so the length must not exceed what that buffer
  // holds.
  int32_t block(uint64_t handle, int32_t code, int32_t item, void* data, int32_t length) {
    grab_block request{{sizeof request, code}, item, 0, data, length, 0};
    return m_grabproc(handle, &request);
  }
  // Gives the channel a ring of `frames` buffers.
  int32_t allocate(uint64_t handle, int32_t frames) {
    // The empty braces zero the record, so each field other than the head and the frame count goes
    // out as 0.
    grab_alloc_buffers alloc{};
    alloc.head = {sizeof alloc, GRABREQ_ALLOC_BUFFERS};
    alloc.frame_count = frames;
    return m_grabproc(handle, &alloc);
  }
  uint64_t open_channel(int32_t channel) {
    grab_open_channel request{{sizeof request, GRABREQ_OPEN_CHANNEL}, channel, 0, 0, {}};
    // A refused open gives 0. That is also the handle the tests use for requests to the bridge as
    // a whole, so a test that needs a channel has to check for 0 before it goes on.
    return m_grabproc(0, &request) == ZYRA_OK ? request.handle : 0;
  }

  // Two names that yield one channel, as the bridge does not know the second.
  const char* m_cameras = "analog,nosuchcamera";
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

// Keeps the events in the order they arrive, as pairs of event and argument. The lock lets the
// test read the list even if the callback runs on another thread. The bridge is given a plain
// pointer to this record, so it has to outlive the capture that reports to it.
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
  // The skipped model leaves no gap or dead channel behind: channel 0 is the last one, and the
  // refused open shows up as handle 0.
  EXPECT_EQ(open_channel(1), 0u);

  struct row {
    int32_t item;
    int32_t value;
  };
  const row rows[] = {
      {GRABITEM_LEADING_CHANNEL, 1}, {GRABITEM_CAMERA_PRESENT, 1}, {GRABITEM_CAMERA_KIND, GRABKIND_ANALOG},
      {GRABITEM_CABLE_STATUS, 0},    {GRABITEM_CHANNEL_FLAGS, 0},  {GRABITEM_CONNECTION_STATE, 2}};
  // The item code is printed in hexadecimal on failure, since the rows share these two checks and
  // the line number alone would not tell which item was wrong.
  for (const row& each : rows) {
    EXPECT_EQ(get(channel, each.item, value), ZYRA_OK) << std::hex << each.item;
    EXPECT_EQ(value, each.value) << std::hex << each.item;
  }
  EXPECT_EQ(get(channel, 0x01234562, value), ZYRAERR_NOTSUPPORT) << "an unknown read is refused";
  EXPECT_EQ(set(channel, 0x01234561, 5), ZYRA_OK) << "an unknown setting is taken";

  // Seven characters and the terminating zero fill the eight bytes. The bridge must write that
  // zero itself, as the array is not initialised and the string comparison reads up to it.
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
  // The same read succeeds after the allocation and before the start, so this status follows the
  // presence of buffers and not a running capture.
  EXPECT_EQ(get(channel, GRABITEM_CAPTURE_STATUS, value), ZYRAERR_NOTREADY);
  event_record record;
  grab_event_callback callback{&event_record::on_event, &record};
  // The callback is registered before the start so that the events of frame 0 are recorded too.
  ASSERT_EQ(block(channel, GRABREQ_SETBLOCK, GRABITEM_EVENT_CALLBACK, &callback, sizeof callback), ZYRA_OK);
  ASSERT_EQ(allocate(channel, 4), ZYRA_OK);
  EXPECT_EQ(get(channel, GRABITEM_CAPTURE_STATUS, value), ZYRA_OK);
  ASSERT_EQ(control(channel, GRABREQ_START_CAPTURE, 2), ZYRA_OK);
  EXPECT_EQ(get(channel, GRABITEM_NEXT_FRAME, value), ZYRA_OK);
  // With no frame waiting the item reads -1, because 0 is a valid frame number.
  EXPECT_EQ(value, -1);

  EXPECT_EQ(m_step(channel, 5), 2) << "a snap of two frames ends by itself";
  {
    std::lock_guard guard(record.lock);
    // Each frame reports twice, first as transferred and then as a frame, both with its number
    // counted from 0. The comparison covers the whole list, so an extra or swapped event fails it.
    EXPECT_EQ(record.events, (std::vector<std::pair<int32_t, int32_t>>{{GRABEVENT_FRAMETRANSFERRED, 0},
                                                                       {GRABEVENT_FRAME, 0},
                                                                       {GRABEVENT_FRAMETRANSFERRED, 1},
                                                                       {GRABEVENT_FRAME, 1}}));
  }
  EXPECT_EQ(get(channel, GRABITEM_CAPTURE_BUSY, value), ZYRA_OK);
  EXPECT_EQ(value, 1) << "busy after the last frame until stopped";
  EXPECT_EQ(get(channel, GRABITEM_NEXT_FRAME, value), ZYRA_OK);
  EXPECT_EQ(value, 0) << "reading does not consume";

  // No pixel expected below equals 0xEEEE, so one that the copy leaves out is noticed.
  std::vector<uint16_t> window(3 * 2, 0xEEEE);
  grab_copy_frame copy{};
  copy.head = {sizeof copy, GRABREQ_COPY_FRAME};
  copy.destination = window.data();
  // The row bytes are 3 pixels of 2 bytes each, so the two rows lie in the destination without a
  // gap.
  const int32_t geometry[6] = {6, 1, 10, 20, 3, 2};  // row bytes, frame, x, y, width, height
  std::memcpy(copy.geometry, geometry, sizeof geometry);
  ASSERT_EQ(m_grabproc(channel, &copy), ZYRA_OK);
  // Pixel (x, y) of frame n is 16n + x + 3y. The window starts at (10, 20) in frame 1, so its
  // first pixel is 16 + 10 + 60 = 86, and the row below starts at 16 + 10 + 63 = 89.
  EXPECT_EQ(window, (std::vector<uint16_t>{16 + 10 + 60, 16 + 11 + 60, 16 + 12 + 60, 16 + 10 + 63, 16 + 11 + 63,
                                           16 + 12 + 63}));
  EXPECT_EQ(get(channel, GRABITEM_NEXT_FRAME, value), ZYRA_OK);
  EXPECT_EQ(value, -1) << "copying frame 1 consumed frame 0 too";
  // The identical request succeeded a moment ago; it is refused now because its own first run
  // consumed frame 1.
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
  // The output format is read back because the buffers below hold 16-bit samples: another format
  // would not match the size and type of their elements.
  imageformat16 served{};
  ASSERT_EQ(block(channel, GRABREQ_GETBLOCK, GRABITEM_OUTPUT_PIXEL_FORMAT, &served, sizeof served), ZYRA_OK);
  EXPECT_EQ(served.code, 16u);

  // Each vector holds one full frame, since the bridge writes straight into the memory attached
  // below. The vectors and the pointer array live until the test ends, well after the capture is
  // stopped.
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
  // Index 640 * 2 + 5 is column 5 of row 2. Frame 2 goes to buffer 2 mod 2 = 0 and shows 32 + 5 +
  // 6 = 43 there, in place of the 11 that frame 0 had left; buffer 1 still holds frame 1, with 16
  // + 5 + 6 = 27.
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
  // The first argument is the place of the request to act on, counted from here on and not from
  // the initialisation or the open before it. The scripts are given in the order 2, 1, 3 and act
  // in the order 1, 2, 3, so the number decides.
  m_script(2, BRGSIM_LIE, 77);
  m_script(1, BRGSIM_FAIL, ZYRAERR_NOCONNECTION);
  m_script(3, BRGSIM_SILENT, 0);
  EXPECT_EQ(get(channel, GRABITEM_CAMERA_KIND, value), ZYRAERR_NOCONNECTION);
  EXPECT_EQ(get(channel, GRABITEM_CAMERA_KIND, value), ZYRA_OK);
  EXPECT_EQ(value, 77);
  // A silent request comes back to the caller as a timeout.
  EXPECT_EQ(get(channel, GRABITEM_CAMERA_KIND, value), ZYRAERR_TIMEOUT);
  EXPECT_EQ(get(channel, GRABITEM_CAMERA_KIND, value), ZYRA_OK);
  EXPECT_EQ(value, GRABKIND_ANALOG) << "each scripted request acts once";
}

// The bridge waits a while for the frame thread of a stopped capture; here its clocks run a hundred
// times faster, so that the wait ends soon.
class simulated_bridge_fast_clocks : public simulated_bridge {
 protected:
  // The old scale is saved first, and an empty optional records that the variable was not set. The
  // new scale has to be in place before the base SetUp loads the library.
  void SetUp() override {
    m_scale = platform::get_environment("ZYRA_TIME_SCALE");
    platform::set_environment("ZYRA_TIME_SCALE", "0.01");
    simulated_bridge::SetUp();
  }
  void TearDown() override {
    // The bridge shuts down while its clocks are still fast; then the old scale returns. A null
    // pointer stands for a variable that was unset before the test.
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
    // Other events return at once, so a thread is held in its frame event and not in the transfer
    // event that precedes it.
    if (event != GRABEVENT_FRAME) return 0;
    auto* self = static_cast<held_frame_event*>(context);
    std::unique_lock guard(self->lock);
    if (!self->held) {
      self->held = true;
      self->changed.notify_all();
      // The wait gives up the mutex while the thread is held. Without that the test could neither
      // see that held is set nor set letGo.
      self->changed.wait(guard, [self] { return self->letGo; });
    } else if (self->letGo) {
      // Frames that arrive while the first thread is still held are not recorded. The set keeps
      // one entry for each thread, however many frames it reports, so its size is the number of
      // threads that were active after the release.
      self->laterThreads.insert(std::this_thread::get_id());
      self->changed.notify_all();
    }
    return 0;
  }
};

// A stopped capture's frame thread that is still in its frame event when the wait for it ends: the
// next start waits until it has gone, so one thread alone reports the new capture's frames.
TEST_F(simulated_bridge_fast_clocks, a_start_waits_for_the_frame_thread_that_outlasted_its_stop) {
  // These durations are real time for the test's own waits. The scale of 0.01 shortens the waits
  // of the bridge, so one second here outlasts a much longer wait there.
  constexpr auto k_longerThanTheWait = std::chrono::seconds(1);
  constexpr auto k_firstFrameOfTheNewCapture = std::chrono::seconds(10);
  constexpr auto k_framesOfTheNewCapture = std::chrono::milliseconds(300);
  // SetUp turned manual frames on. This test is about the bridge's own frame thread, so they are
  // turned off again before the channel is opened.
  reinterpret_cast<brgsim_manual_frames_fn>(platform::find_entry(m_library, BRGSIM_MANUAL_FRAMES_ENTRY))(0);
  const uint64_t channel = open_channel(0);
  held_frame_event events;
  grab_event_callback callback{&held_frame_event::on_event, &events};
  ASSERT_EQ(block(channel, GRABREQ_SETBLOCK, GRABITEM_EVENT_CALLBACK, &callback, sizeof callback), ZYRA_OK);
  ASSERT_EQ(allocate(channel, 4), ZYRA_OK);
  ASSERT_EQ(control(channel, GRABREQ_START_CAPTURE, 0), ZYRA_OK);
  {
    std::unique_lock guard(events.lock);
    // The stop must find the thread inside its event, so the test first waits until held is set.
    // The predicate also covers the case that the event came before this wait began.
    ASSERT_TRUE(events.changed.wait_for(guard, std::chrono::seconds(10), [&] { return events.held; }));
  }
  // The stop reports success although the frame thread is still held in the callback: the bridge's
  // wait for it runs out.
  EXPECT_EQ(control(channel, GRABREQ_STOP_CAPTURE, 0), ZYRA_OK);
  bool started = false;
  // The held event needs a thread of its own to release it, because the start below blocks this
  // one. If the start waits as it should, started stays false and the release comes after a
  // second. If the start returned early, started would release the old thread at once, beside the
  // new one, and both would be counted.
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
  // The thread uses started and events by reference, so it is joined before the test goes on to
  // its result.
  letter.join();
  {
    // However slow the build, the new capture's frames come; a second thread would report them
    // alongside.
    std::unique_lock guard(events.lock);
    // A recorded thread proves that the new capture delivers frames. Without this check an empty
    // set would mean a slow start as well as a broken one.
    EXPECT_TRUE(
        events.changed.wait_for(guard, k_firstFrameOfTheNewCapture, [&] { return !events.laterThreads.empty(); }));
  }
  // One thread has reported by now; this pause gives a second one time to show itself before the
  // count.
  std::this_thread::sleep_for(k_framesOfTheNewCapture);
  EXPECT_EQ(control(channel, GRABREQ_STOP_CAPTURE, 0), ZYRA_OK);
  grab_header release{sizeof release, GRABREQ_RELEASE_BUFFERS};
  EXPECT_EQ(m_grabproc(channel, &release), ZYRA_OK);
  // The lock is taken after the stop, not before it: a frame event needs it to return, and the
  // stop waits for the frame thread.
  std::lock_guard guard(events.lock);
  EXPECT_EQ(events.laterThreads.size(), 1u) << "threads that reported frames of the new capture";
}

}  // namespace
}  // namespace zyra

namespace zyra {
namespace {

// The grabber says it runs from a capture's start until its stop.
TEST_F(simulated_bridge, the_grabber_state_runs_from_the_start_to_the_stop) {
  const uint64_t channel = open_channel(0);
  ASSERT_EQ(allocate(channel, 2), ZYRA_OK);
  int32_t state = -1;
  ASSERT_EQ(get(channel, GRABITEM_GRABBER_STATE, state), ZYRA_OK);
  EXPECT_EQ(state, 0) << "idle before the start";
  ASSERT_EQ(control(channel, GRABREQ_START_CAPTURE, 1), ZYRA_OK);
  ASSERT_EQ(m_step(channel, 1), 1);
  get(channel, GRABITEM_GRABBER_STATE, state);
  // The snap asked for one frame and has delivered it, so the state does not follow the frames
  // still to come.
  EXPECT_NE(state, 0) << "running, also after the last frame of a snap";
  control(channel, GRABREQ_STOP_CAPTURE, 0);
  // The state is read once the stop has been waited for, so the capture's end cannot race with the
  // read. The answers of the two requests are not checked here, just the state they lead to.
  control(channel, GRABREQ_WAIT_CAPTURESTOP, 0);
  get(channel, GRABITEM_GRABBER_STATE, state);
  EXPECT_EQ(state, 0) << "idle once stopped";
}

// Every setting of the simulated cameras goes through one parser; a malformed one is refused whole
// and says why.
TEST(simulated_settings, a_malformed_setting_is_refused_with_its_named_error) {
  struct refused_case {
    const char* what;
    // The parsers return different result types. Each case therefore hands over the refusal alone,
    // which lets them share one table.
    std::function<sim::setting_refusal()> parse;
    sim::setting_error error;
  };
  const auto words = [](const char* text) { return sim::parse_channel_words(text, 56).refusal; };
  const auto items = [](const char* text) {
    return sim::parse_numbered_values(text, sim::number_key::hex, UINT32_MAX).refusal;
  };
  // The limit passed here belongs to the key: an address may use 64 bits, while the last case
  // below shows that a register value over 32 bits is refused all the same.
  const auto registers = [](const char* text) {
    return sim::parse_numbered_values(text, sim::number_key::decimal_or_hex, UINT64_MAX).refusal;
  };
  const auto text_faults = [](const char* text) {
    return sim::parse_setting_list<sim::text_fault>(text, ',', sim::parse_text_fault).refusal;
  };
  const auto request_faults = [](const char* text) {
    return sim::parse_setting_list<sim::request_fault>(
               text, ',', [](std::string_view entry) { return sim::parse_request_fault(entry, 7); })
        .refusal;
  };
  // A word covers four bytes, so in a record of 56 bytes the last one can start at 52; at 53 it
  // would need byte 56, one past the end. The suffix /1 names a single byte, which may lie at any
  // offset up to 55 and hold up to 255. Several cases put a good entry before the bad one, as a
  // single fault refuses the whole setting.
  const refused_case cases[] = {
      {"a word past the record", [&] { return words("36=1;53=1"); }, sim::setting_error::offset_past_record},
      {"a byte past the record", [&] { return words("56/1=1"); }, sim::setting_error::offset_past_record},
      {"a byte too wide", [&] { return words("52/1=256"); }, sim::setting_error::number_too_large},
      {"a word too wide", [&] { return words("36=0x100000000"); }, sim::setting_error::number_too_large},
      {"a width other than 1", [&] { return words("36/2=1"); }, sim::setting_error::bad_number},
      {"a word without value", [&] { return words("36"); }, sim::setting_error::missing_separator},
      {"a value not a number", [&] { return words("36=12a"); }, sim::setting_error::bad_number},
      {"an empty word", [&] { return words("36=1;;40=2"); }, sim::setting_error::empty_entry},
      {"a word that ends in an escape", [&] { return words("36=1;40=2\\"); }, sim::setting_error::bad_number},
      {"a fault without its name", [&] { return text_faults("DEM#2"); }, sim::setting_error::missing_separator},
      {"an occurrence 0", [&] { return text_faults("DEM#0:E3"); }, sim::setting_error::count_below_one},
      {"an occurrence not a number", [&] { return text_faults("DEM#x:E3"); }, sim::setting_error::bad_number},
      {"a fault of no text", [&] { return text_faults("#2:E3"); }, sim::setting_error::empty_entry},
      {"a request without its count", [&] { return request_faults("1C02"); }, sim::setting_error::missing_separator},
      {"a request code not hex", [&] { return request_faults("1C0G#1"); }, sim::setting_error::bad_number},
      {"a result too wide", [&] { return request_faults("1C02#1:0x1FFFFFFFF"); }, sim::setting_error::number_too_large},
      {"a later bad entry", [&] { return request_faults("1C02#1,1B60#0"); }, sim::setting_error::count_below_one},
      {"an empty value", [&] { return sim::parse_value_sequence("D,,F").refusal; }, sim::setting_error::empty_entry},
      {"a name without values", [&] { return sim::parse_named_values("BGQ=D;SHQ").refusal; },
       sim::setting_error::missing_separator},
      {"an item not hex", [&] { return items("01000062=1;0100006G=1"); }, sim::setting_error::bad_number},
      {"an item value not a number", [&] { return items("01000062=1,x"); }, sim::setting_error::bad_number},
      {"a register value too wide", [&] { return registers("0xF0F00614=0x100000000"); },
       sim::setting_error::number_too_large},
  };
  for (const refused_case& each : cases) {
    const sim::setting_refusal refusal = each.parse();
    // The names are compared instead of the enumerators so that a failure prints which error came
    // back.
    EXPECT_EQ(sim::setting_error_name(refusal.error), sim::setting_error_name(each.error)) << each.what;
    EXPECT_FALSE(refusal.entry.empty()) << each.what << ": the refusal names its entry";
  }
}

TEST(simulated_settings, well_formed_settings_say_what_they_ask) {
  const auto words = sim::parse_channel_words("36=0x30;52/1=200;0=7", 56);
  ASSERT_TRUE(words.ok());
  // The filler 0xEE makes a byte that the settings do not touch recognisable afterwards.
  std::vector<uint8_t> record(56, 0xEE);
  sim::apply_channel_words(*words.value, record);
  // A word is written low byte first, and over its full width: 0x30 at offset 36 becomes 30 00 00
  // 00 in bytes 36 to 39, so the three upper bytes lose their filler as well.
  EXPECT_EQ(std::vector<uint8_t>(record.begin() + 36, record.begin() + 40), (std::vector<uint8_t>{0x30, 0, 0, 0}));
  EXPECT_EQ(record[52], 200);
  EXPECT_EQ(record[53], 0xEE) << "a byte sets that byte alone";
  EXPECT_EQ(record[0], 7);

  const auto fault = sim::parse_text_fault("CAI T#3:E3");
  ASSERT_TRUE(fault.ok());
  EXPECT_EQ(fault.value->text, "CAI T");
  EXPECT_EQ(fault.value->nth, 3);
  EXPECT_EQ(fault.value->fault, "E3");
  const auto every = sim::parse_text_fault("DEM:silence");
  ASSERT_TRUE(every.ok());
  // The 0 cannot clash with a written count, because the parser refuses \"#0\" as below one.
  EXPECT_EQ(every.value->nth, 0) << "without a count every command meets it";

  // The hexadecimal code is accepted in lower case too, and 1c02 is the code of a value read.
  const auto request = sim::parse_request_fault("1c02#2", 7);
  ASSERT_TRUE(request.ok());
  EXPECT_EQ(request.value->code, GRABREQ_GETVALUE);
  EXPECT_EQ(request.value->nth, 2);
  EXPECT_EQ(request.value->result, 7) << "the result defaults to the caller's";
  // The result is a 32-bit pattern and not a signed range: 0x80000F01 is taken and becomes a
  // negative number, while 0x1FFFFFFFF, which needs 33 bits, is refused in the test above.
  EXPECT_EQ(sim::parse_request_fault("1B60#1:0x80000F01", 7).value->result, static_cast<int32_t>(0x80000F01));

  const auto values = sim::parse_value_sequence("D,D,F");
  ASSERT_TRUE(values.ok());
  sim::value_sequence reads(*values.value);
  EXPECT_EQ(reads.next(), "D");
  EXPECT_EQ(reads.next(), "D");
  EXPECT_EQ(reads.next(), "F");
  EXPECT_EQ(reads.next(), "F") << "the last value repeats";
  // The literal's double backslash is one backslash in the setting. It keeps the comma from
  // splitting the text, so one value comes out, without the backslash.
  EXPECT_EQ(*sim::parse_value_sequence("7000\\,1.000000").value, std::vector<std::string>{"7000,1.000000"})
      << "an escaped comma belongs to its value";
}

// The bridge refuses a malformed ZYRA_SIM_FAIL_REQUEST on standard error and fails nothing; a
// well-formed one fails the n-th request of its code on any channel.
class simulated_bridge_failing : public simulated_bridge {
 protected:
  // Only the setting under test speaks on standard error: an unknown model would be named there.
  simulated_bridge_failing() { m_cameras = "analog"; }
  void SetUp() override {
    platform::set_environment("ZYRA_SIM_FAIL_REQUEST", m_setting);
    // The capture has to run before the base SetUp, because the bridge reads the setting and
    // complains during initialisation. It ends right after, so m_stderr holds the words of that
    // one phase; a failed assertion in the base SetUp merely returns from it, and the capture is
    // still closed.
    testing::internal::CaptureStderr();
    simulated_bridge::SetUp();
    m_stderr = testing::internal::GetCapturedStderr();
  }
  void TearDown() override {
    simulated_bridge::TearDown();
    platform::set_environment("ZYRA_SIM_FAIL_REQUEST", nullptr);
  }
  // The second value read fails with the code given; the fourth has none and fails with the
  // bridge's default, which the test below finds to be ZYRAERR_DEVICEPROBLEM.
  const char* m_setting = "1C02#2:0x80000F01,1C02#4";
  std::string m_stderr;
};

TEST_F(simulated_bridge_failing, the_nth_request_of_a_code_fails) {
  EXPECT_EQ(m_stderr, "");
  const uint64_t channel = open_channel(0);
  int32_t value = 0;
  // The set has code 1C01 and leaves the count of 1C02 at 0. The reads that follow are numbers 1
  // to 5: the second and fourth fail, and the second is the one sent on handle 0.
  EXPECT_EQ(set(channel, GRABITEM_CAMERA_KIND, 1), ZYRA_OK) << "another code does not count";
  EXPECT_EQ(get(channel, GRABITEM_CAMERA_KIND, value), ZYRA_OK);
  EXPECT_EQ(get(0, GRABITEM_CHANNEL_COUNT, value), static_cast<int32_t>(0x80000F01)) << "any channel counts";
  EXPECT_EQ(get(channel, GRABITEM_CAMERA_KIND, value), ZYRA_OK);
  EXPECT_EQ(get(channel, GRABITEM_CAMERA_KIND, value), ZYRAERR_DEVICEPROBLEM);
  EXPECT_EQ(get(channel, GRABITEM_CAMERA_KIND, value), ZYRA_OK);
}

class simulated_bridge_failing_again : public simulated_bridge_failing {
 protected:
  // A bare number has no request code and counts requests of different codes together, the
  // initialisation among them.
  simulated_bridge_failing_again() { m_setting = "5"; }
};

// "N" counts from each initialisation: a request the first one never reached fails nothing later.
TEST_F(simulated_bridge_failing_again, the_nth_request_counts_from_each_initialisation) {
  int32_t value = 0;
  EXPECT_EQ(get(0, GRABITEM_CHANNEL_COUNT, value), ZYRA_OK);
  ASSERT_EQ(initialise_again(), ZYRA_OK);
  // The new initialisation is request 1, so these reads are requests 2 to 4 and the read after the
  // loop is the fifth, which fails. Had the count gone on from the first run, the failure would
  // have come earlier.
  for (int32_t read = 2; read <= 4; ++read) EXPECT_EQ(get(0, GRABITEM_CHANNEL_COUNT, value), ZYRA_OK) << read;
  EXPECT_EQ(get(0, GRABITEM_CHANNEL_COUNT, value), ZYRAERR_DEVICEPROBLEM);
  EXPECT_EQ(get(0, GRABITEM_CHANNEL_COUNT, value), ZYRA_OK);
}

class simulated_bridge_failing_late : public simulated_bridge_failing {
 protected:
  // Two plans in one setting: the fourth value read, and the sixth request of whatever code.
  simulated_bridge_failing_late() { m_setting = "1C02#4,6"; }
};

// An initialisation without the setting fails nothing that an earlier one planned and never reached.
TEST_F(simulated_bridge_failing_late, a_setting_gone_at_the_next_initialisation_fails_nothing) {
  int32_t value = 0;
  EXPECT_EQ(get(0, GRABITEM_CHANNEL_COUNT, value), ZYRA_OK);
  platform::set_environment("ZYRA_SIM_FAIL_REQUEST", nullptr);
  ASSERT_EQ(initialise_again(), ZYRA_OK);
  // Six reads go past both points where the old plan would act: the fourth read, and the sixth
  // request, which is the fifth read because the initialisation counts as the first request.
  for (int32_t read = 1; read <= 6; ++read) EXPECT_EQ(get(0, GRABITEM_CHANNEL_COUNT, value), ZYRA_OK) << read;
}

class simulated_bridge_misfailing : public simulated_bridge_failing {
 protected:
  // The first entry is well formed and the second is not, so the test can tell a setting refused
  // whole from one refused in part.
  simulated_bridge_misfailing() { m_setting = "1C02#2,3:x"; }
};

TEST_F(simulated_bridge_misfailing, a_malformed_setting_fails_nothing_and_says_so) {
  EXPECT_EQ(m_stderr, "brgsim: ZYRA_SIM_FAIL_REQUEST refused: bad_number in \"3:x\"\n");
  const uint64_t channel = open_channel(0);
  int32_t value = 0;
  // Read 2 is the one that matters: it would fail if the good first entry had been kept.
  for (int32_t read = 1; read <= 3; ++read) EXPECT_EQ(get(channel, GRABITEM_CAMERA_KIND, value), ZYRA_OK) << read;

  platform::set_environment("ZYRA_SIM_FAIL_REQUEST", "5,");
  testing::internal::CaptureStderr();
  ASSERT_EQ(initialise_again(), ZYRA_OK);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "brgsim: ZYRA_SIM_FAIL_REQUEST refused: empty_entry in \"5,\"\n");
  // Without its trailing comma the setting would fail request 5. The reads are numbered from 2,
  // after the initialisation, and pass beyond that point.
  for (int32_t read = 2; read <= 6; ++read) EXPECT_EQ(get(0, GRABITEM_CHANNEL_COUNT, value), ZYRA_OK) << read;
}

// Channel words set the channel's record by byte offset; a malformed setting is refused on
// standard error and every channel opens with its record unchanged.
class simulated_bridge_words : public simulated_bridge {
 protected:
  simulated_bridge_words() { m_cameras = "analog"; }
  void SetUp() override {
    platform::set_environment("ZYRA_SIM_CHANNEL_WORDS", m_words);
    // This capture is left open at the end of SetUp; channel_record closes it.
    testing::internal::CaptureStderr();
    simulated_bridge::SetUp();
  }
  void TearDown() override {
    simulated_bridge::TearDown();
    platform::set_environment("ZYRA_SIM_CHANNEL_WORDS", nullptr);
  }
  grab_channel_info channel_record() {
    // The capture ends before the channel is opened, so m_stderr holds what loading and
    // initialising wrote. A test calls this before it starts a capture of its own, as a second one
    // cannot begin while the first is open.
    m_stderr = testing::internal::GetCapturedStderr();
    grab_channel_info info{};
    EXPECT_EQ(block(open_channel(0), GRABREQ_GETBLOCK, GRABITEM_CHANNEL_INFO, &info, sizeof info), ZYRA_OK);
    return info;
  }
  const char* m_words = "36=0x01020304;52/1=9;53/1=0xFF";
  std::string m_stderr;
};

TEST_F(simulated_bridge_words, words_and_bytes_land_at_their_offsets) {
  const grab_channel_info info = channel_record();
  EXPECT_EQ(m_stderr, "");
  EXPECT_EQ(info.link_rate, 0x01020304);
  // Byte 52 holds 0x09 and byte 53 holds 0xFF. With the low byte first they read as 0xFF09, so the
  // second byte did not wipe out the first.
  EXPECT_EQ(info.buffer_limit, 0xFF09) << "each byte alone, little-endian";
  EXPECT_EQ(info.feature_mask, 0) << "the rest as the channel makes it";
}

class simulated_bridge_wrong_words : public simulated_bridge_words {
 protected:
  simulated_bridge_wrong_words() {
    m_cameras = "analog,analog";
    // The word at 36 is valid by itself. The one at 56 starts just past the last byte, 55, and
    // takes the first down with it.
    m_words = "36=7;56=1";
  }
};

// Each channel reads the setting; the refusal is told once for all of them, and again at the next
// initialisation, which reads it again.
TEST_F(simulated_bridge_wrong_words, a_word_past_the_record_leaves_the_record_unchanged) {
  const char* const k_refused = "brgsim: ZYRA_SIM_CHANNEL_WORDS refused: offset_past_record in \"56=1\"\n";
  const grab_channel_info info = channel_record();
  EXPECT_EQ(m_stderr, k_refused);
  EXPECT_EQ(info.link_rate, 0) << "nothing of it applies";
  testing::internal::CaptureStderr();
  ASSERT_EQ(initialise_again(), ZYRA_OK);
  // One line again for two channels: the note that the refusal was already told does not outlive
  // the initialisation.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), k_refused);
}

// Items, registers and features that a test scripted answer their values one a read, the last one
// repeating, until they are set; a feature the camera does not have refuses its setting whole.
class simulated_bridge_scripted : public simulated_bridge {
 protected:
  simulated_bridge_scripted() { m_cameras = "analog,genicam"; }
  void SetUp() override {
    platform::set_environment("ZYRA_SIM_ITEM_VALUES", "01000062=1,1,0;0x0100ABC2=7");
    // Addresses may be decimal or hexadecimal: 4042262040 is 0xF0F00618, the register right after
    // 0xF0F00614. The block read in the test below relies on the two being neighbours.
    platform::set_environment("ZYRA_SIM_REGISTER_VALUES", "0xF0F00614=0x80000000,0x80000000,0;4042262040=5,6");
    platform::set_environment("ZYRA_SIM_GENICAM_VALUES", m_features);
    testing::internal::CaptureStderr();
    simulated_bridge::SetUp();
    m_stderr = testing::internal::GetCapturedStderr();
  }
  void TearDown() override {
    simulated_bridge::TearDown();
    for (const char* each : {"ZYRA_SIM_ITEM_VALUES", "ZYRA_SIM_REGISTER_VALUES", "ZYRA_SIM_GENICAM_VALUES"})
      platform::set_environment(each, nullptr);
  }
  int32_t read_register(uint64_t handle, uint64_t address, uint32_t& value) {
    grab_register reg{.offset = address, .value = 0, .zero12 = 0};
    const int32_t answer = block(handle, GRABREQ_GETBLOCK, GRABITEM_CAMERA_REGISTER, &reg, sizeof reg);
    // As with get, the value is handed out whatever the answer was, and starts from 0.
    value = static_cast<uint32_t>(reg.value);
    return answer;
  }
  // A floating feature's value record: its size, its name at 8, its type at 136 and the value at 140.
  struct feature_record {
    uint8_t bytes[148] = {};
    explicit feature_record(const char* name, double value = 0) {
      const uint32_t size = sizeof bytes;
      const int32_t floating = 6;
      std::memcpy(bytes, &size, sizeof size);
      std::memcpy(bytes + 8, name, std::strlen(name));
      std::memcpy(bytes + 136, &floating, sizeof floating);
      std::memcpy(bytes + 140, &value, sizeof value);
    }
    double value() const {
      double read = 0;
      std::memcpy(&read, bytes + 140, sizeof read);
      return read;
    }
  };
  // A refused read gives an empty optional. Compared with a number it is unequal, so a test sees
  // the refusal as a failed expectation and not as a value of 0.
  std::optional<double> read_feature(uint64_t handle, const char* name) {
    feature_record record(name);
    if (block(handle, GRABREQ_GETBLOCK, GRABITEM_GENICAM_FEATURE_VALUE, record.bytes, sizeof record.bytes) != ZYRA_OK)
      return std::nullopt;
    return record.value();
  }
  const char* m_features = "DeviceTemperature=30.5,31,32.5";
  std::string m_stderr;
};

TEST_F(simulated_bridge_scripted, items_registers_and_features_answer_their_values_in_turn) {
  EXPECT_EQ(m_stderr, "");
  const uint64_t analog = open_channel(0);
  int32_t value = -1;
  for (const int32_t expected : {1, 1, 0, 0}) {
    EXPECT_EQ(get(analog, GRABITEM_CAPTURE_BUSY, value), ZYRA_OK);
    EXPECT_EQ(value, expected) << "the busy item clears on its third read and stays clear";
  }
  EXPECT_EQ(get(analog, 0x0100ABC2, value), ZYRA_OK) << "an item the grabber does not know answers what it was given";
  EXPECT_EQ(value, 7);
  EXPECT_EQ(set(analog, 0x0100ABC2, 9), ZYRA_OK);
  EXPECT_EQ(get(analog, 0x0100ABC2, value), ZYRA_OK);
  EXPECT_EQ(value, 9) << "a set gives the item its own value";

  uint32_t word = 0;
  for (const uint32_t expected : {0x80000000u, 0x80000000u, 0u, 0u}) {
    EXPECT_EQ(read_register(analog, 0xF0F00614, word), ZYRA_OK);
    EXPECT_EQ(word, expected) << "the busy bit clears on the third read";
  }
  EXPECT_EQ(read_register(analog, 0xF0F00610, word), ZYRAERR_NOTSUPPORT) << "no other register answers";
  // A block of two registers reads each of them once.
  uint32_t words[2] = {};
  grab_register_block run{
      .address = 0xF0F00614, .data = words, .length = sizeof words, .option = -1, .option2 = 0, .zero28 = 0};
  // Eight bytes from 0xF0F00614 span two registers. The first has used up its list and repeats 0;
  // the second is read for the first time and gives 5, the head of its list.
  EXPECT_EQ(block(analog, GRABREQ_GETBLOCK, GRABITEM_REGISTER_BLOCK, &run, sizeof run), ZYRA_OK);
  EXPECT_EQ(words[0], 0u);
  EXPECT_EQ(words[1], 5u);
  grab_register written{.offset = 0xF0F00618, .value = 12, .zero12 = 0};
  // The scripted list of this register still has its 6 to give. The read after the write returns
  // 12, so a write discards the rest of the list.
  EXPECT_EQ(block(analog, GRABREQ_SETBLOCK, GRABITEM_CAMERA_REGISTER, &written, sizeof written), ZYRA_OK);
  EXPECT_EQ(read_register(analog, 0xF0F00618, word), ZYRA_OK);
  EXPECT_EQ(word, 12u) << "a write gives the register its own value";

  const uint64_t genicam = open_channel(1);
  for (const double expected : {30.5, 31.0, 32.5, 32.5})
    EXPECT_EQ(read_feature(genicam, "DeviceTemperature"), expected);
  feature_record set("DeviceTemperature", 40);
  EXPECT_EQ(block(genicam, GRABREQ_SETBLOCK, GRABITEM_GENICAM_FEATURE_VALUE, set.bytes, sizeof set.bytes), ZYRA_OK);
  EXPECT_EQ(read_feature(genicam, "DeviceTemperature"), 40.0) << "a write gives the feature its own value";
}

class simulated_bridge_misscripted : public simulated_bridge_scripted {
 protected:
  // The first entry names a feature the camera does have. Reading that feature then shows whether
  // the unknown second name cancelled the whole setting or just itself.
  simulated_bridge_misscripted() { m_features = "DeviceTemperature=30.5;NoSuchFeature=1"; }
};

TEST_F(simulated_bridge_misscripted, a_feature_the_camera_lacks_refuses_the_setting_whole) {
  EXPECT_EQ(m_stderr, "brgsim: ZYRA_SIM_GENICAM_VALUES refused: unknown_name in \"NoSuchFeature\"\n");
  EXPECT_EQ(read_feature(open_channel(1), "DeviceTemperature"), 31.26) << "the camera's own value, not the setting's";
}

// Several faults aimed at writes of one feature each fail their own write.
class simulated_bridge_refusing : public simulated_bridge_scripted {
 protected:
  void SetUp() override {
    // Both faults name the same feature, so each must keep its own count. They are set before the
    // base SetUp, which initialises the bridge.
    platform::set_environment("ZYRA_SIM_GENICAM_FAULTS", "ExposureTime#1:refuse,ExposureTime#3:refuse");
    simulated_bridge_scripted::SetUp();
  }
  void TearDown() override {
    simulated_bridge_scripted::TearDown();
    platform::set_environment("ZYRA_SIM_GENICAM_FAULTS", nullptr);
  }
};

TEST_F(simulated_bridge_refusing, each_nth_write_of_a_feature_fails) {
  EXPECT_EQ(m_stderr, "");
  const uint64_t genicam = open_channel(1);
  // Writes 1 and 3 are refused and 2 and 4 pass. The refused first write counts as well, otherwise
  // the third attempt would not be number 3.
  for (const bool refused : {true, false, true, false}) {
    feature_record record("ExposureTime", 500);
    const int32_t answer =
        block(genicam, GRABREQ_SETBLOCK, GRABITEM_GENICAM_FEATURE_VALUE, record.bytes, sizeof record.bytes);
    EXPECT_EQ(answer != ZYRA_OK, refused) << answer;
  }
}

// A camera whose engine is not VEXA's, through the channel: a first-generation TDI line sensor
// answers its commands at its line rate only, sends lines as wide as its binning leaves them and
// as many as the grabber's region asks, and sends none while its line is stopped; it has no
// registers.
class simulated_line_sensor : public simulated_bridge {
 protected:
  simulated_line_sensor() { m_cameras = "Z50108-221"; }
  // The camera's reply to `text`, or the line's failure.
  std::string command(uint64_t channel, const char* text) {
    char reply[64] = "";
    // The request carries a bare pointer to this text, so the string needs a name that keeps it
    // alive during the call. The carriage return ends the command.
    const std::string line = std::string(text) + "\r";
    grab_serial_command request{{sizeof request, GRABREQ_SERIAL_COMMAND}, line.c_str(), reply, sizeof reply, 0};
    const int32_t answer = m_grabproc(channel, &request);
    // An answer of 0 or more is the length of the reply, and a negative one is an error. Turning
    // the error into text lets a single string comparison check both outcomes.
    return answer >= 0 ? std::string(reply, static_cast<size_t>(answer)) : "failed " + std::to_string(answer);
  }
  int32_t allocate_lines(uint64_t channel, int32_t lines) {
    grab_alloc_buffers alloc{};
    alloc.head = {sizeof alloc, GRABREQ_ALLOC_BUFFERS};
    alloc.frame_count = 2;
    // This element of the region carries the number of lines; the others stay 0.
    alloc.region0_3[3] = lines;
    return m_grabproc(channel, &alloc);
  }
  // Copies `width` x `height` pixels of frame `frame` from column `x`.
  int32_t copy(uint64_t channel, int32_t frame, int32_t x, int32_t width, int32_t height, std::vector<uint16_t>& to) {
    // The vector is sized and filled before the request, so after a refused copy it holds 0xEEEE
    // and no pixels of an earlier one.
    to.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0xEEEE);
    grab_copy_frame request{};
    request.head = {sizeof request, GRABREQ_COPY_FRAME};
    request.destination = to.data();
    const int32_t geometry[6] = {width * 2, frame, x, 0, width, height};
    std::memcpy(request.geometry, geometry, sizeof geometry);
    return m_grabproc(channel, &request);
  }
};

TEST_F(simulated_line_sensor, the_engine_answers_commands_and_sizes_its_frames) {
  const uint64_t channel = open_channel(0);
  EXPECT_EQ(command(channel, "CT"), "failed " + std::to_string(ZYRAERR_TIMEOUT)) << "silent before its line rate";
  char settings[] = "96,n,8,1";
  ASSERT_EQ(block(channel, GRABREQ_SETBLOCK, GRABITEM_SERIAL_SETTINGS, settings, sizeof settings), ZYRA_OK);
  EXPECT_EQ(command(channel, "CT"), "Z50108-221\r");
  EXPECT_EQ(command(channel, "BG2,1"), "OK\r");
  // The reply is the ASCII control character NAK. The refusal leaves the binning by 2 in force, as
  // the line width of 760 below confirms.
  EXPECT_EQ(command(channel, "BG3,1"), "\x15\r") << "a binning the sensor lacks is refused";

  ASSERT_EQ(allocate_lines(channel, 4), ZYRA_OK);
  ASSERT_EQ(control(channel, GRABREQ_START_CAPTURE, 1), ZYRA_OK);
  EXPECT_EQ(m_step(channel, 1), 1);
  std::vector<uint16_t> pixels;
  // 1520 pixels binned by 2 leave 760 a line; pixel 759 of line 3 shows sensor pixel (1518, 3).
  EXPECT_EQ(copy(channel, 0, 760, 1, 1, pixels), ZYRAERR_INVALIDPARAM) << "beyond the binned line";
  EXPECT_EQ(copy(channel, 0, 759, 1, 4, pixels), ZYRA_OK);
  EXPECT_EQ(pixels, (std::vector<uint16_t>{1518, 1518 + 3, 1518 + 6, 1518 + 9}));
  EXPECT_EQ(control(channel, GRABREQ_STOP_CAPTURE, 0), ZYRA_OK);

  EXPECT_EQ(command(channel, "SS0"), "OK\r") << "a line speed of 0 stops the line";
  ASSERT_EQ(control(channel, GRABREQ_START_CAPTURE, 1), ZYRA_OK);
  EXPECT_EQ(m_step(channel, 1), 0) << "a stopped line sends nothing";
  EXPECT_EQ(control(channel, GRABREQ_STOP_CAPTURE, 0), ZYRA_OK);

  grab_register reg{.offset = 0xF0F00614, .value = 0, .zero12 = 0};
  EXPECT_EQ(block(channel, GRABREQ_GETBLOCK, GRABITEM_CAMERA_REGISTER, &reg, sizeof reg), ZYRAERR_NOTSUPPORT);
}

// The log's lines: a running number, the microseconds since the library was loaded, the handle,
// the request and the item, and what the request carries.
class simulated_bridge_logged : public simulated_bridge {
 protected:
  simulated_bridge_logged() { m_cameras = "serial38400"; }
  void SetUp() override {
    // The process number keeps test runs that go on side by side from writing to one file.
    m_log = testing::TempDir() + "brgsim_form_" + std::to_string(platform::current_process_id()) + ".log";
    std::filesystem::remove(m_log);
    // The log's first line tells of the loading itself, so the name must be set before the base
    // SetUp loads the library.
    platform::set_environment("ZYRA_SIM_LOG", m_log.c_str());
    simulated_bridge::SetUp();
  }
  void TearDown() override {
    simulated_bridge::TearDown();
    platform::set_environment("ZYRA_SIM_LOG", nullptr);
    // The file is removed last, after the library that writes it has been freed.
    std::filesystem::remove(m_log);
  }
  // Reads the file while the library is still loaded, so it counts on a request's line having
  // reached the file by the time the request returns.
  std::vector<std::string> lines() const {
    std::ifstream file(m_log);
    std::vector<std::string> all;
    for (std::string line; std::getline(file, line);) all.push_back(line);
    return all;
  }
  std::string m_log;
};

TEST_F(simulated_bridge_logged, each_line_numbers_times_and_words_its_request) {
  const uint64_t channel = open_channel(0);
  int32_t value = 0;
  char settings[] = "384,n,8,1";
  ASSERT_EQ(block(channel, GRABREQ_SETBLOCK, GRABITEM_SERIAL_SETTINGS, settings, sizeof settings), ZYRA_OK);
  ASSERT_EQ(set(channel, GRABITEM_SERIAL_TIMEOUT, 250), ZYRA_OK);
  ASSERT_EQ(get(channel, GRABITEM_CAMERA_PRESENT, value), ZYRA_OK);
  ASSERT_EQ(allocate(channel, 4), ZYRA_OK);
  ASSERT_EQ(control(channel, GRABREQ_START_CAPTURE, 3), ZYRA_OK);
  control(channel, GRABREQ_STOP_CAPTURE, 0);
  grab_register reg{.offset = 0xF0F00614, .value = 0x12345678, .zero12 = 0};
  block(channel, GRABREQ_SETBLOCK, GRABITEM_CAMERA_REGISTER, &reg, sizeof reg);
  char reply[64] = "";
  grab_serial_command command{{sizeof command, GRABREQ_SERIAL_COMMAND}, "?CAI T\r", reply, sizeof reply, 0};
  ASSERT_GT(m_grabproc(channel, &command), 0);
  // An exchanged block is written like a set, and a value of the third form like a set.
  imageformat16 format{.flags = 0, .code = 0x11, .values = {}};
  block(channel, GRABREQ_EXCHANGEBLOCK, GRABITEM_PIXEL_FORMAT, &format, sizeof format);
  grab_value third{{sizeof third, GRABREQ_VALUE_OP4}, GRABITEM_SERIAL_TIMEOUT, 7};
  m_grabproc(channel, &third);

  const std::vector<std::string> all = lines();
  ASSERT_GE(all.size(), 8u);
  std::vector<std::string> words;
  int64_t lastTime = -1;
  for (std::size_t at = 0; at < all.size(); ++at) {
    std::istringstream fields(all[at]);
    int64_t number = 0;
    int64_t time = 0;
    fields >> number >> time;
    // Numbers start at 1 and have no gaps. Times may be equal for two quick requests but must not
    // go back.
    EXPECT_EQ(number, static_cast<int64_t>(at) + 1) << all[at];
    EXPECT_GE(time, lastTime) << all[at];
    lastTime = time;
    std::string rest;
    // The rest of the line keeps the space after the time, which is why the expected texts begin
    // with one.
    std::getline(fields, rest);
    words.push_back(rest);
  }
  EXPECT_EQ(words[0], " loaded");
  EXPECT_TRUE(words[1].starts_with(" init flags=")) << words[1];
  const std::string handle = " 5A000001 ";
  // Block data is shown low byte first: the address takes eight bytes, 1406F0F000000000, then the
  // value 78563412 and four zero bytes. The exchanged format has a length of 20, but its data
  // stops after 16 bytes, with the code 0x11 in the second group of four.
  const std::vector<std::string> expected = {
      handle + "1C01 010000A1 value=250",
      handle + "1C02 01000052 answer=1",
      handle + "1A20 00000000 frames=4",
      handle + "1B60 00000000 frames=3",
      handle + "1A60 00000000",
      handle + "1C11 020072F3 length=16 data=1406F0F0000000007856341200000000 address=0xF0F00614 value=0x12345678",
      handle + "1913 00000000 ?CAI T => CAI T Z6115-12",
      handle + "1C13 010010F7 length=20 data=00000000110000000000000000000000",
      handle + "1C04 010000A1 value=7",
  };
  // Just the tail is compared, since the lines of loading, initialising, opening and the serial
  // settings come before it. TearDown has not run yet, so no uninit line follows.
  const std::vector<std::string> last(words.end() - static_cast<std::ptrdiff_t>(expected.size()), words.end());
  EXPECT_EQ(last, expected);
}

}  // namespace
}  // namespace zyra
