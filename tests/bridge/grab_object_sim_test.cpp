// The grab object and the loader against the simulated bridge: load, query, open, one frame, copy,
// stop and end, as a camera view drives them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bridge/bridge_chain.h"
#include "bridge/serial_transaction.h"
#include "platform/files.h"
#include "platform/library.h"
#include "platform/process.h"
#include "sim/bridge/brgsim.h"

namespace zyra {
namespace {

// The simulated bridge reads where to log each time it is loaded; the log is chosen before any test
// runs, so that every load of the process writes to it.
const std::string& sim_log_path() {
  static const std::string path = [] {
    std::string chosen = ::testing::TempDir() + "brgsim_requests.log";
    platform::delete_file(chosen.c_str());
    platform::set_environment("ZYRA_SIM_LOG", chosen.c_str());
    return chosen;
  }();
  return path;
}
[[maybe_unused]] const std::string& g_simLog = sim_log_path();

struct frame_events {
  std::atomic<int32_t> frames{0};
  std::atomic<int32_t> last{-1};
};

int32_t on_event(void* context, int32_t event, int32_t argument, double) {
  auto* events = static_cast<frame_events*>(context);
  if (event == GRABEVENT_FRAME) {
    events->last = argument;
    ++events->frames;
  }
  return 0;
}

class grab_object_sim : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::set_environment("ZYRA_SIM_CAMERAS", nullptr);
    ASSERT_FALSE(sim_log_path().empty());
    m_library = m_chain.load_interface({.name = "sim", .path = "C:\\Program Files\\brgsim.dll", .propertyLevel = 310},
                                       {}, m_site);
    ASSERT_NE(m_library, nullptr);
    m_sim = platform::load_library(m_library->get_file_name().c_str());
  }
  // The bridge loaded again with the cameras that `cameras` names.
  void reload_with(const char* cameras) {
    m_chain.unload_all(true);
    platform::set_environment("ZYRA_SIM_CAMERAS", cameras);
    m_library = m_chain.load_interface({.name = "sim", .path = "C:\\Program Files\\brgsim.dll", .propertyLevel = 310},
                                       {}, m_site);
  }
  void TearDown() override {
    m_chain.unload_all(true);
    platform::free_library(m_sim);
  }

  template <typename Fn>
  Fn sim_entry(const char* name) const {
    return reinterpret_cast<Fn>(platform::find_entry(m_sim, name));
  }

  bridge_site m_site{.modulePath = platform::own_module_path(),
                     .moduleKeyText = "HKLM\\Software\\Vantrel\\ZYRA\\Modules"};
  bridge_chain m_chain;
  bridge_library* m_library = nullptr;
  platform::os_library m_sim = nullptr;
};

TEST_F(grab_object_sim, a_channel_answers_its_queries) {
  ASSERT_GE(m_library->get_channel_count(), 1);
  std::unique_ptr<grabbridge> channel = m_library->open_channel(0);
  ASSERT_NE(channel, nullptr);
  EXPECT_NE(channel->get_item1000042(), 0);
  EXPECT_NE(channel->get_camera_present(), 0);
  EXPECT_EQ(channel->get_cable_status(), 0);
  grab_channel_info info{};
  EXPECT_TRUE(channel->get_channel_info(&info).succeeded());
  int32_t connection = 0;
  ASSERT_TRUE(channel->get_connection_state(&connection).succeeded());
  EXPECT_NE(connection, GRABCONNECTION_NONE);
  EXPECT_EQ(channel->check_ready().code(), ZYRAERR_NOTREADY);
  EXPECT_EQ(m_library->open_channel(m_library->get_channel_count()), nullptr);
}

TEST_F(grab_object_sim, a_snapped_frame_reaches_the_callback_and_copies_out) {
  std::unique_ptr<grabbridge> channel = m_library->open_channel(0);
  ASSERT_NE(channel, nullptr);
  sim_entry<brgsim_manual_frames_fn>(BRGSIM_MANUAL_FRAMES_ENTRY)(1);
  ASSERT_TRUE(channel->begin_channel().succeeded());

  // 16-bit samples in 16-bit containers.
  const imageformat sixteen{.code = 0x310};
  ASSERT_TRUE(channel->set_pixel_format(&sixteen).succeeded());
  imageformat delivered{};
  ASSERT_TRUE(channel->get_output_pixel_format(&delivered).succeeded());
  EXPECT_EQ(delivered.code, sixteen.code);
  frameregion full{.width = 64, .height = 32};
  frame_events events;
  ASSERT_TRUE(channel->set_capture_framecount(1).succeeded());
  ASSERT_TRUE(channel->alloc_buffers(full, 4, &events).succeeded());
  EXPECT_EQ(channel->check_ready().code(), ZYRA_OK);
  ASSERT_TRUE(channel->set_event_callback(on_event, &events).succeeded());
  ASSERT_TRUE(channel->start_capture(1).succeeded());
  EXPECT_EQ(channel->get_nextframe(), -1);
  EXPECT_EQ(sim_entry<brgsim_step_frames_fn>(BRGSIM_STEP_FRAMES_ENTRY)(channel->handle(), 1), 1);
  EXPECT_EQ(events.frames, 1);
  EXPECT_EQ(events.last, 0);
  EXPECT_NE(channel->get_capture_busy(), 0);

  ASSERT_EQ(channel->get_nextframe(), 0);
  std::vector<uint16_t> pixels(64 * 32, 0xFFFF);
  const frame_copy_window window{.row_bytes = 64 * 2, .frame = 0, .x = 0, .y = 0, .width = 64, .height = 32};
  EXPECT_TRUE(channel->copy_frame(pixels.data(), window, sixteen, 0, 0, nullptr).succeeded());
  EXPECT_LT(std::count(pixels.begin(), pixels.end(), 0xFFFF), 64 * 32) << "the window holds the frame";
  EXPECT_EQ(channel->get_nextframe(), -1);

  EXPECT_TRUE(channel->stop_capture().succeeded());
  EXPECT_EQ(channel->needs_release(), 0);
  EXPECT_TRUE(channel->wait_capturestop().succeeded());
  EXPECT_EQ(channel->get_capture_busy(), 0);
  EXPECT_TRUE(channel->release_buffers().succeeded());
  EXPECT_TRUE(channel->end_channel(false).succeeded());
}

TEST_F(grab_object_sim, a_frame_the_ring_overwrote_is_passed_over_and_the_next_one_copies) {
  std::unique_ptr<grabbridge> channel = m_library->open_channel(0);
  ASSERT_NE(channel, nullptr);
  sim_entry<brgsim_manual_frames_fn>(BRGSIM_MANUAL_FRAMES_ENTRY)(1);
  ASSERT_TRUE(channel->begin_channel().succeeded());
  const imageformat sixteen{.code = 0x310};
  ASSERT_TRUE(channel->set_pixel_format(&sixteen).succeeded());
  frameregion full{.width = 64, .height = 32};
  frame_events events;
  constexpr int32_t k_ring = 4;
  ASSERT_TRUE(channel->alloc_buffers(full, k_ring, &events).succeeded());
  ASSERT_TRUE(channel->set_event_callback(on_event, &events).succeeded());
  ASSERT_TRUE(channel->start_capture(0).succeeded());
  const auto step = sim_entry<brgsim_step_frames_fn>(BRGSIM_STEP_FRAMES_ENTRY);
  ASSERT_EQ(step(channel->handle(), 1), 1);
  ASSERT_EQ(channel->get_nextframe(), 0);
  // The host is slow: the ring goes round over frame 0 before its copy.
  ASSERT_EQ(step(channel->handle(), k_ring), k_ring);
  std::vector<uint16_t> pixels(64 * 32);
  frame_copy_window window{.row_bytes = 64 * 2, .frame = 0, .x = 0, .y = 0, .width = 64, .height = 32};
  EXPECT_EQ(channel->copy_frame(pixels.data(), window, sixteen, 0, 0, nullptr).code(), ZYRAERR_FRAMESKIPPED);
  ASSERT_EQ(channel->get_nextframe(), 1);
  window.frame = 1;
  EXPECT_TRUE(channel->copy_frame(pixels.data(), window, sixteen, 0, 0, nullptr).succeeded());
  // A frame copied already is no frame to pass over.
  EXPECT_EQ(channel->copy_frame(pixels.data(), window, sixteen, 0, 0, nullptr).code(), ZYRAERR_NOTREADY);
  EXPECT_TRUE(channel->stop_capture().succeeded());
  EXPECT_TRUE(channel->wait_capturestop().succeeded());
  EXPECT_TRUE(channel->release_buffers().succeeded());
  EXPECT_TRUE(channel->end_channel(false).succeeded());
}

// Each line of the simulated bridge's request log, in order, without its running number and time.
std::vector<std::string> log_lines(const std::string& path) {
  std::vector<std::string> lines;
  const std::optional<std::vector<char>> text = platform::read_whole_file(path.c_str());
  if (!text) return lines;
  std::string line;
  for (char c : *text) {
    if (c != '\n') {
      line += c;
    } else {
      const std::size_t number = line.find(' ');
      const std::size_t time = number == std::string::npos ? number : line.find(' ', number + 1);
      lines.push_back(time == std::string::npos ? line : line.substr(time + 1));
      line.clear();
    }
  }
  return lines;
}

TEST(grab_object_sim_load, the_bridge_gets_its_init_flags_and_the_forced_uninit_last) {
  const bridge_site site{.modulePath = platform::own_module_path(),
                         .moduleKeyText = "HKLM\\Software\\Vantrel\\ZYRA\\Modules"};
  bridge_chain chain;
  ASSERT_NE(
      chain.load_interface({.name = "sim", .path = "brgsim.dll", .propertyLevel = 310}, {.atModuleInit = true}, site),
      nullptr);
  chain.unload_all(true);

  const std::vector<std::string> lines = log_lines(sim_log_path());
  const auto init =
      std::find_if(lines.rbegin(), lines.rend(), [](const std::string& line) { return line.starts_with("init "); });
  ASSERT_NE(init, lines.rend());
  EXPECT_EQ(*init, "init flags=0x16 host=0 key=HKLM\\Software\\Vantrel\\ZYRA\\Modules\\sim");
  // The forced uninit is the last request of this load, and the file is unloaded with it.
  const auto loaded = init.base();
  const auto unloaded = std::find(loaded, lines.end(), "unloaded");
  EXPECT_NE(unloaded, lines.end());
  const std::vector<std::string> requests(loaded, unloaded);
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back(), "0 1811 00000000");
}

// A GenICam camera says so in its channel information and answers its features by name.
TEST_F(grab_object_sim, a_genicam_channel_answers_its_features) {
  reload_with("genicam");
  ASSERT_NE(m_library, nullptr);
  std::unique_ptr<grabbridge> channel = m_library->open_channel(0);
  ASSERT_NE(channel, nullptr);
  EXPECT_EQ(channel->get_camera_kind(), GRABKIND_GENICAM);
  grab_channel_info info{};
  ASSERT_TRUE(channel->get_channel_info(&info).succeeded());
  EXPECT_EQ(info.feature_mask & GRABCHANNEL_GENICAM, GRABCHANNEL_GENICAM);

  constexpr uint32_t k_stringRecord = 268;
  constexpr int32_t k_stringType = 7;
  std::array<uint8_t, k_stringRecord> record{};
  std::memcpy(record.data(), &k_stringRecord, sizeof k_stringRecord);
  std::memcpy(record.data() + 8, "DeviceModelName", 16);
  std::memcpy(record.data() + 136, &k_stringType, sizeof k_stringType);
  ASSERT_TRUE(channel->get_genicam_feature_value(record.data()).succeeded());
  EXPECT_STREQ(reinterpret_cast<const char*>(record.data() + 140), "Z50178-10E03");
  std::memcpy(record.data() + 8, "NoSuchFeature", 14);
  EXPECT_TRUE(channel->get_genicam_feature_value(record.data()).failed());
}

// A VEXA camera behind the simulated bridge answers its commands from its description, at the
// rate it runs at, and its channel tells what it carries.
TEST_F(grab_object_sim, a_vexa_camera_answers_its_commands_on_the_serial_line) {
  reload_with("Z6116-02");
  ASSERT_NE(m_library, nullptr);
  std::unique_ptr<grabbridge> channel = m_library->open_channel(0);
  ASSERT_NE(channel, nullptr);
  grab_channel_info info{};
  ASSERT_TRUE(channel->get_channel_info(&info));
  EXPECT_EQ(info.feature_mask, 0x00333703);
  EXPECT_EQ(info.highest_pixel_clock, 0);
  ASSERT_TRUE(channel->set_serial_settings("96,n,8,1"));
  struct row {
    const char* command;
    const char* reply;
  };
  const row rows[] = {{"?CAI T\r", "CAI T Z6116-02"},
                      {"SHW 512\r", "SHW 512"},
                      {"?SHW\r", "SHW 512"},
                      {"SHW 5000\r", "E3"},
                      {"?NOP\r", "E3"}};
  for (const row& r : rows) {
    char reply[64] = {};
    EXPECT_TRUE(serial_sendrecv(*channel, 0, reply, r.command)) << r.command;
    EXPECT_STREQ(reply, r.reply) << r.command;
  }
}

// Like a grabber, each channel of a two-stream pair reports its frames on a thread of its own, one
// frame after the other: the second camera's, which the first one's exposures start, do not come
// on the first camera's thread, where they could overtake the one its own thread still reports.
TEST_F(grab_object_sim, each_camera_of_a_two_stream_pair_reports_its_frames_on_a_thread_of_its_own) {
  reload_with("Z6116-13x2");
  ASSERT_NE(m_library, nullptr);
  struct reporting {
    std::mutex lock;
    std::set<std::thread::id> threads;
    int32_t frames = 0;
  };
  const auto on_frame = [](void* context, int32_t event, int32_t, double) -> int32_t {
    auto* seen = static_cast<reporting*>(context);
    std::lock_guard guard(seen->lock);
    seen->threads.insert(std::this_thread::get_id());
    if (event == GRABEVENT_FRAME) ++seen->frames;
    return 0;
  };
  std::array<reporting, 2> seen;
  std::array<std::unique_ptr<grabbridge>, 2> cameras;
  for (size_t index = 0; index < cameras.size(); ++index) {
    cameras[index] = m_library->open_channel(static_cast<int32_t>(index));
    ASSERT_NE(cameras[index], nullptr);
    ASSERT_TRUE(cameras[index]->begin_channel().succeeded());
    ASSERT_TRUE(cameras[index]->alloc_buffers(frameregion{}, 4, nullptr).succeeded());
    ASSERT_TRUE(cameras[index]->set_event_callback(on_frame, &seen[index]).succeeded());
  }
  // The second camera starts first, as the module starts a pair.
  ASSERT_TRUE(cameras[1]->start_capture(0).succeeded());
  ASSERT_TRUE(cameras[0]->start_capture(0).succeeded());
  constexpr int32_t k_frames = 6;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    {
      std::lock_guard guard(seen[1].lock);
      if (seen[1].frames >= k_frames) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  for (const std::unique_ptr<grabbridge>& camera : cameras) {
    EXPECT_TRUE(camera->stop_capture().succeeded());
    EXPECT_TRUE(camera->wait_capturestop().succeeded());
    EXPECT_TRUE(camera->release_buffers().succeeded());
  }
  std::scoped_lock guard(seen[0].lock, seen[1].lock);
  ASSERT_GE(seen[1].frames, k_frames) << "the second camera takes the first one's exposures";
  EXPECT_EQ(seen[0].threads.size(), 1U);
  EXPECT_EQ(seen[1].threads.size(), 1U);
  for (const std::thread::id thread : seen[1].threads) EXPECT_EQ(seen[0].threads.count(thread), 0U);
}

}  // namespace
}  // namespace zyra
