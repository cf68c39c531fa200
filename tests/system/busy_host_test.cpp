// A busy host on one analog camera: while two threads allocate, start, stop and free again and
// again, others set properties, wait, lock and read frames, and the camera is closed and opened again under them; a
// consumer slower than the camera; the camera unplugged while hosts wait. Nothing hangs (a deadline ends the process),
// every frame a host reads is one whole camera frame, and each loss reaches the waiters as its error. The sanitizer
// builds run the same tests for races.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "analog_camera.h"
#include "platform/library.h"
#include "sensor_pixels.h"
#include "sim/bridge/brgsim.h"
#include "simulated_camera.h"
#include "zyra/host.h"

namespace zyra::busy_host_tests {
namespace {

using namespace analog;
using simulated::hex;

constexpr uint64_t k_onlyChannel = 0x5A000001;
constexpr int32_t k_shortWaitMs = 200;
constexpr int32_t k_snap = 0;
constexpr int32_t k_crowdMs = 1500;
constexpr int32_t k_slowReads = 12;
constexpr int32_t k_waiters = 3;
constexpr int32_t k_unplugWaitMs = 2000;
constexpr int32_t k_exposureTime = 0x001F0110;
constexpr int32_t k_imagePixelType = 0x00420270;
constexpr double k_exposures[] = {0.001, 0.002, 0.005};
// Far beyond what the slowest build needs; reaching it means that something hangs.
constexpr auto k_deadline = std::chrono::seconds(240);

// The first failure of a group of host threads, kept whole.
class failures {
 public:
  void add(const std::string& what) {
    std::lock_guard guard(m_lock);
    m_text += what;
  }
  std::string text() {
    std::lock_guard guard(m_lock);
    return m_text;
  }

 private:
  std::mutex m_lock;
  std::string m_text;
};

// Waits for every host thread; a thread that does not end by the deadline ends the process.
void join_all(std::vector<std::future<void>>& threads, const char* what) {
  const auto until = std::chrono::steady_clock::now() + k_deadline;
  for (std::future<void>& thread : threads) {
    if (thread.wait_until(until) == std::future_status::ready) continue;
    std::fprintf(stderr, "%s: a host thread hangs\n", what);
    std::_Exit(3);
  }
}

template <typename Entry>
Entry bridge_entry(const char* name) {
  const platform::os_library bridge = platform::load_library((k_binDir + "/brgsim.dll").c_str());
  return bridge != nullptr ? reinterpret_cast<Entry>(platform::find_entry(bridge, name)) : nullptr;
}

// The newest frame copied out; what is wrong with it, or nothing. A frame is whole when every pixel
// is that of one camera frame; `number` is that frame, read from its pixels. Answers other than the
// frame are given back in `answer`.
std::string copy_newest(const sim::zyra_host& host, void* camera, int32_t& answer, int64_t& number) {
  std::vector<uint16_t> pixels(static_cast<std::size_t>(k_width) * k_height, 0xCCCC);
  zyraframe record{};
  record.size = sizeof record;
  record.frame = -1;
  record.data = pixels.data();
  record.rowBytes = k_rowBytes;
  record.width = k_width;
  record.height = k_height;
  answer = request(host, camera, ZYRAFN_BUF_COPYFRAME, 0, &record, sizeof record);
  if (answer != ZYRA_OK) return {};
  record.pixelType = simulated::k_pixelTypeMono16;
  const simulated::sensor_window whole{.bits = k_cameraBits};
  number = simulated::frame_shown(record, 0, whole);
  const std::string wrong = simulated::check_sensor_pixels(record, number, whole);
  return wrong.empty() ? std::string{} : "a copied frame is not one camera frame: " + wrong;
}

bool is_error(int32_t answer) { return answer < 0; }

// One host thread's loop: each request answers success or an error, never anything else.
std::string expect_ok_or_error(const char* what, int32_t answer) {
  if (answer == ZYRA_OK || is_error(answer)) return {};
  return std::string(what) + " answered " + hex(answer) + "; ";
}

// Allocates, runs a sequence for a moment, stops and frees, again and again.
void run_captures(const sim::zyra_host& host, void* camera, failures& found, const std::atomic<bool>& done) {
  while (!done.load()) {
    found.add(expect_ok_or_error("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, k_bufferFrames)));
    found.add(expect_ok_or_error("start", request(host, camera, ZYRAFN_CAP_STARTMODE, k_sequence)));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    found.add(expect_ok_or_error("stop", request(host, camera, ZYRAFN_CAP_STOP)));
    found.add(expect_ok_or_error("free", request(host, camera, ZYRAFN_CAP_FREEFRAME)));
  }
}

// Waits for frames and copies each one out; the waits end with a frame or an error.
void read_frames(const sim::zyra_host& host, void* camera, failures& found, const std::atomic<bool>& done) {
  while (!done.load()) {
    int32_t mask = ZYRAEVENT_FRAMEREADY;
    const int32_t waited = request(host, camera, ZYRAFN_LEGACY_WAIT, k_shortWaitMs, &mask, sizeof mask);
    found.add(expect_ok_or_error("a wait", waited));
    if (waited == ZYRA_OK && mask != ZYRAEVENT_FRAMEREADY) found.add("a wait reported " + hex(mask) + "; ");
    if (waited != ZYRA_OK) continue;
    int32_t answer = 0;
    int64_t number = 0;
    found.add(copy_newest(host, camera, answer, number));
    found.add(expect_ok_or_error("a copy", answer));
  }
}

// Sets the exposure and the pixel type, reads them and walks the property list: each answers
// success or an error, whatever the other threads do.
void set_properties(const sim::zyra_host& host, void* camera, failures& found, const std::atomic<bool>& done) {
  for (int32_t round = 0; !done.load(); ++round) {
    const double exposure = k_exposures[static_cast<std::size_t>(round) % std::size(k_exposures)];
    found.add(expect_ok_or_error("an exposure set", host.set_property(camera, k_exposureTime, exposure)));
    double pixel_type = 0;
    const int32_t read = request(host, camera, ZYRAFN_PROP_GETVALUE, k_imagePixelType, &pixel_type, sizeof pixel_type);
    found.add(expect_ok_or_error("a pixel type read", read));
    if (read == ZYRA_OK)
      found.add(expect_ok_or_error("a pixel type set", host.set_property(camera, k_imagePixelType, pixel_type)));
    int32_t next = 0;
    for (int32_t id = 0; request(host, camera, ZYRAFN_PROP_GETNEXTID, id, &next, sizeof next) == ZYRA_OK; id = next) {
    }
  }
}

// Locks the newest frame's display bits and its data, and lets them go again.
void lock_frames(const sim::zyra_host& host, void* camera, failures& found, const std::atomic<bool>& done) {
  while (!done.load()) {
    uint8_t* frame = nullptr;
    int32_t row_bytes = 0;
    const int32_t bits = request(host, camera, ZYRAFN_LEGACY_LOCKBITS, -1, &frame, 0, &row_bytes);
    found.add(expect_ok_or_error("a lock of the bits", bits));
    if (bits == ZYRA_OK) found.add(expect_ok_or_error("an unlock", request(host, camera, ZYRAFN_LEGACY_UNLOCKBITS)));
    const int32_t data = request(host, camera, ZYRAFN_LEGACY_LOCKDATA, -1, &frame, 0, &row_bytes);
    found.add(expect_ok_or_error("a lock of the data", data));
    if (data == ZYRA_OK) found.add(expect_ok_or_error("an unlock", request(host, camera, ZYRAFN_LEGACY_UNLOCKDATA)));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Lets the others run for a while, closes the camera under them and opens it again while they
// go on; lets them meet the closed camera for a while; then they stop.
void close_amid(const sim::zyra_host& host, void* camera, failures& found, std::atomic<bool>& done) {
  std::this_thread::sleep_for(std::chrono::milliseconds(k_crowdMs));
  found.add(expect_answer("close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK));
  std::this_thread::sleep_for(std::chrono::milliseconds(k_crowdMs / 4));
  found.add(expect_answer("open amid the crowd", request(host, camera, ZYRAFN_DEV_OPEN), ZYRA_OK));
  std::this_thread::sleep_for(std::chrono::milliseconds(k_crowdMs));
  found.add(expect_answer("close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK));
  std::this_thread::sleep_for(std::chrono::milliseconds(k_crowdMs / 4));
  done.store(true);
}

// After the crowd: the camera opens again and a snap delivers its frames whole.
std::string snap_still_works(const sim::zyra_host& host, void* camera) {
  std::string failure = expect_answer("open again", request(host, camera, ZYRAFN_DEV_OPEN), ZYRA_OK);
  failure += expect_answer("stop", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
  const int32_t freed = request(host, camera, ZYRAFN_CAP_FREEFRAME);
  if (freed != ZYRA_OK) failure += "freeing after the crowd answered " + hex(freed) + "; ";
  failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, k_bufferFrames), ZYRA_OK);
  failure += expect_answer("snap", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRA_OK);
  simulated::transfer_info info;
  failure += simulated::wait_for_frames(host, camera, k_bufferFrames, info);
  int32_t answer = 0;
  int64_t number = 0;
  failure += copy_newest(host, camera, answer, number);
  failure += expect_answer("the copy after the crowd", answer, ZYRA_OK);
  return failure;
}

TEST(busy_host, hosts_set_wait_lock_and_read_while_captures_start_stop_and_free_and_the_camera_closes_and_opens) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    constexpr double k_fastClocks = 0.01;
    platform::set_environment(
        "ZYRA_TIME_SCALE",
        simulated::time_scale_for(int64_t{analog::k_width} * analog::k_height, k_fastClocks).c_str());
    std::string failure;
    void* camera = simulated::open_only_camera(host, "analog", failure);
    if (camera == nullptr) return failure;
    failures found;
    std::atomic<bool> done{false};
    std::vector<std::future<void>> threads;
    threads.push_back(std::async(std::launch::async, [&] { run_captures(host, camera, found, done); }));
    threads.push_back(std::async(std::launch::async, [&] { run_captures(host, camera, found, done); }));
    threads.push_back(std::async(std::launch::async, [&] { set_properties(host, camera, found, done); }));
    threads.push_back(std::async(std::launch::async, [&] { lock_frames(host, camera, found, done); }));
    threads.push_back(std::async(std::launch::async, [&] { read_frames(host, camera, found, done); }));
    threads.push_back(std::async(std::launch::async, [&] { read_frames(host, camera, found, done); }));
    threads.push_back(std::async(std::launch::async, [&] { close_amid(host, camera, found, done); }));
    join_all(threads, "the crowd");
    failure += found.text();
    failure += snap_still_works(host, camera);
    return failure + simulated::close_camera(host, camera);
  });
}

// ---- A slow consumer, then the camera unplugged ----

// Frames stepped by hand: several come between two of the consumer's reads. Each read is a whole
// frame, newer than the one before; then the camera is unplugged while several hosts wait, and one
// of them learns it (the no-connection report wakes one waiter), the others time out.
TEST(busy_host, a_slow_consumer_reads_whole_newer_frames_and_an_unplug_reaches_a_waiter) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    void* camera = simulated::open_only_camera(host, "analog", failure);
    const auto manual = bridge_entry<brgsim_manual_frames_fn>(BRGSIM_MANUAL_FRAMES_ENTRY);
    const auto step = bridge_entry<brgsim_step_frames_fn>(BRGSIM_STEP_FRAMES_ENTRY);
    const auto fault = bridge_entry<brgsim_channel_fault_fn>(BRGSIM_CHANNEL_FAULT_ENTRY);
    if (camera == nullptr || manual == nullptr || step == nullptr || fault == nullptr)
      return failure + "no camera, or the bridge's test entries are missing; ";
    manual(1);
    failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, k_bufferFrames), ZYRA_OK);
    failure += expect_answer("start", request(host, camera, ZYRAFN_CAP_STARTMODE, k_sequence), ZYRA_OK);

    // More frames than buffers between two reads: the copied frame is the newest one, whole.
    constexpr int32_t k_framesBetween = k_bufferFrames + 2;
    int32_t sent = 0;
    for (int32_t read = 0; read < k_slowReads && failure.empty(); ++read) {
      if (step(k_onlyChannel, k_framesBetween) != k_framesBetween) failure += "frames did not come; ";
      sent += k_framesBetween;
      simulated::transfer_info info;
      failure += simulated::wait_for_frames(host, camera, sent, info);
      int32_t answer = 0;
      int64_t number = -1;
      failure += copy_newest(host, camera, answer, number);
      failure += expect_answer("the slow copy", answer, ZYRA_OK);
      if (number != sent - 1)
        failure +=
            "the copy holds frame " + std::to_string(number) + ", not the newest, " + std::to_string(sent - 1) + "; ";
    }

    std::vector<std::future<int32_t>> waiters;
    for (int32_t each = 0; each < k_waiters; ++each)
      waiters.push_back(std::async(std::launch::async, [&] {
        // Frames left from the slow reads end a wait at once; the unplug is what comes after them.
        int32_t waited = ZYRA_OK;
        for (int32_t attempt = 0; attempt < 2 * k_framesBetween && waited == ZYRA_OK; ++attempt) {
          int32_t mask = ZYRAEVENT_FRAMEREADY;
          waited = request(host, camera, ZYRAFN_LEGACY_WAIT, k_unplugWaitMs, &mask, sizeof mask);
        }
        return waited;
      }));
    std::this_thread::sleep_for(std::chrono::milliseconds(k_shortWaitMs));
    if (fault(k_onlyChannel, BRGSIM_UNPLUG, 0) != 1) failure += "the bridge refused the unplug; ";
    int32_t told = 0;
    for (std::future<int32_t>& waiter : waiters) {
      const int32_t waited = waiter.get();
      if (waited == ZYRAERR_NOCONNECTION)
        ++told;
      else if (waited != ZYRAERR_TIMEOUT)
        failure += "a waiter answered " + hex(waited) + "; ";
    }
    if (told != 1) failure += std::to_string(told) + " waiters learnt of the unplug, not one; ";
    int32_t status = 0;
    failure += expect_answer("status", request(host, camera, ZYRAFN_CAP_STATUS, 0, &status, sizeof status),
                             ZYRAERR_NOCONNECTION);
    return failure + simulated::close_camera(host, camera);
  });
}

}  // namespace
}  // namespace zyra::busy_host_tests
