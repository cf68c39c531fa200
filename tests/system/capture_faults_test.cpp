// What goes wrong during a capture reaches the host that waits for frames: a frame the grabber
// lost, a camera unplugged and a frame whose copy failed each end the host's wait with their error,
// and none of them leaves a stale frame counted as new. The analog camera's frames are stepped by
// hand, so that each fault comes at a known frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <future>
#include <string>
#include <vector>

#include "analog_camera.h"
#include "platform/library.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "sim/bridge/brgsim.h"
#include "simulated_camera.h"
#include "zyra/host.h"

namespace zyra::capture_faults_tests {
namespace {

using namespace analog;
using simulated::bridge_controls;
using simulated::hex;

constexpr uint64_t k_onlyChannel = 0x5A000001;
constexpr int32_t k_faultWaitMs = 2000;
constexpr int32_t k_copyFailure = ZYRAERR_NORESOURCE;
constexpr int32_t k_snap = 0;

// The analog camera opened, its frames stepped by hand; null when that fails, with the reason.
void* open_stepped_camera(const sim::zyra_host& host, const bridge_controls& bridge, std::string& failure) {
  void* camera = simulated::open_only_camera(host, "analog", failure);
  if (camera == nullptr || !bridge.complete()) {
    failure += "no camera, or the bridge's test entries are missing; ";
    return nullptr;
  }
  bridge.manual(1);
  return camera;
}

// Buffers allocated and a snap or sequence started; what went wrong.
std::string start_capture(const sim::zyra_host& host, void* camera, int32_t mode) {
  std::string failure = expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, k_bufferFrames), ZYRA_OK);
  return failure + expect_answer("start", request(host, camera, ZYRAFN_CAP_STARTMODE, mode), ZYRA_OK);
}

// One wait of the older call for a ready frame; its answer.
int32_t wait_once(const sim::zyra_host& host, void* camera, int32_t timeoutMs = k_faultWaitMs) {
  int32_t mask = ZYRAEVENT_FRAMEREADY;
  return request(host, camera, ZYRAFN_LEGACY_WAIT, timeoutMs, &mask, sizeof mask);
}

// A sequence started on the stepped camera, its first frame delivered and waited for; null when
// the camera did not open.
void* open_with_first_frame(const sim::zyra_host& host, const bridge_controls& bridge, std::string& failure) {
  void* camera = open_stepped_camera(host, bridge, failure);
  if (camera == nullptr) return nullptr;
  failure += start_capture(host, camera, k_sequence);
  if (bridge.step(k_onlyChannel, 1) != 1) failure += "the first frame was not delivered; ";
  failure += expect_answer("the first wait", wait_once(host, camera), ZYRA_OK);
  return camera;
}

// The host frame at `index` holds camera frame `frame`, 640 x 480 at 16 bits.
std::string check_frame(const sim::zyra_host& host, void* camera, int32_t index, int32_t frame) {
  zyraframe record{};
  record.size = sizeof record;
  record.frame = index;
  const int32_t locked = request(host, camera, ZYRAFN_BUF_LOCKFRAME, 0, &record, sizeof record);
  if (locked != ZYRA_OK || record.data == nullptr) return "locking frame " + std::to_string(index) + ": " + hex(locked);
  const auto* bytes = static_cast<const uint8_t*>(record.data);
  int32_t wrong = 0;
  for (int32_t y = 0; y < k_height; ++y) {
    const auto* row = reinterpret_cast<const uint16_t*>(bytes + static_cast<std::ptrdiff_t>(y) * record.rowBytes);
    for (int32_t x = 0; x < k_width; ++x) wrong += row[x] != expected_pixel(frame, x, y) ? 1 : 0;
  }
  if (wrong == 0) return {};
  return std::to_string(wrong) + " pixels of host frame " + std::to_string(index) + " are not camera frame " +
         std::to_string(frame) + "'s; ";
}

std::string expect_count(const sim::zyra_host& host, void* camera, int32_t expected, const char* when) {
  const int32_t arrived = simulated::frames_arrived(host, camera);
  if (arrived == expected) return {};
  return std::string(when) + ": " + std::to_string(arrived) + " frames counted, not " + std::to_string(expected) + "; ";
}

struct fault_case {
  const char* name;
  int32_t fault;
  int32_t value;
  int32_t waitAnswer;  // what the host's wait answers
  int32_t nextFrame;   // the camera frame that arrives next; -1: none comes any more
};

constexpr fault_case k_faults[] = {
    {"a lost frame", BRGSIM_LOSE_FRAME, 0, ZYRAERR_LOSTFRAME, 1},
    {"an unplugged camera", BRGSIM_UNPLUG, 0, ZYRAERR_NOCONNECTION, -1},
    {"a failed copy", BRGSIM_FAIL_COPY, k_copyFailure, k_copyFailure, 2},
};

// A sequence with one good frame, then the fault while the host waits; then the frame after it.
std::string run_into_fault(const sim::zyra_host& host, const fault_case& fault) {
  std::string failure;
  const bridge_controls bridge;
  void* camera = open_with_first_frame(host, bridge, failure);
  if (camera == nullptr) return failure;
  failure += check_frame(host, camera, 0, 0);

  std::future<int32_t> waiter = std::async(std::launch::async, [&] { return wait_once(host, camera); });
  if (bridge.fault(k_onlyChannel, fault.fault, fault.value) != 1) failure += "the bridge refused the fault; ";
  if (fault.fault != BRGSIM_UNPLUG && bridge.step(k_onlyChannel, 1) != 1) failure += "the fault's frame did not come; ";
  failure += expect_answer("the wait", waiter.get(), fault.waitAnswer);
  failure += expect_count(host, camera, 1, "after the fault");
  failure += check_frame(host, camera, 0, 0);

  if (fault.nextFrame < 0) {
    int32_t status = 0;
    failure += expect_answer("status", request(host, camera, ZYRAFN_CAP_STATUS, 0, &status, sizeof status),
                             ZYRAERR_NOCONNECTION);
  } else {
    if (bridge.step(k_onlyChannel, 1) != 1) failure += "the frame after the fault did not come; ";
    failure += expect_answer("the wait after the fault", wait_once(host, camera), ZYRA_OK);
    failure += expect_count(host, camera, 2, "after the next frame");
    failure += check_frame(host, camera, 1, fault.nextFrame);
  }
  failure += simulated::close_camera(host, camera);
  return failure.empty() ? failure : std::string(fault.name) + ": " + failure;
}

TEST(capture_faults, a_lost_frame_an_unplugged_camera_and_a_failed_copy_end_the_hosts_wait_with_their_errors) {
  for (const fault_case& fault : k_faults) {
    in_fresh_module(k_registryWithBridge,
                    [&](const sim::zyra_host& host, const std::string&) { return run_into_fault(host, fault); });
  }
}

// A snap whose last frame could not be copied has not delivered it: it stays busy until the host
// stops it, with the frames before it intact.
TEST(capture_faults, a_snap_whose_last_copy_failed_stays_busy_until_stopped) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    const bridge_controls bridge;
    void* camera = open_stepped_camera(host, bridge, failure);
    if (camera == nullptr) return failure;
    failure += start_capture(host, camera, k_snap);
    // The frame-ready event does not count: frames that are copied before the host waits again
    // wake it once. So each frame comes only after the host has seen the one before.
    for (int32_t frame = 0; frame < k_bufferFrames - 1; ++frame) {
      if (bridge.step(k_onlyChannel, 1) != 1) failure += "a first frame did not come; ";
      failure += expect_answer("a wait", wait_once(host, camera), ZYRA_OK);
    }
    bridge.fault(k_onlyChannel, BRGSIM_FAIL_COPY, k_copyFailure);
    if (bridge.step(k_onlyChannel, 1) != 1) failure += "the last frame did not come; ";
    failure += expect_answer("the last wait", wait_once(host, camera), k_copyFailure);
    failure += expect_count(host, camera, k_bufferFrames - 1, "after the failed copy");
    constexpr int32_t k_statusBusy = 1;
    int32_t status = 0;
    failure += expect_answer("status", request(host, camera, ZYRAFN_CAP_STATUS, 0, &status, sizeof status), ZYRA_OK);
    if (status != k_statusBusy) failure += "status " + std::to_string(status) + " after the failed copy; ";
    for (int32_t frame = 0; frame < k_bufferFrames - 1; ++frame) failure += check_frame(host, camera, frame, frame);
    return failure + simulated::close_camera(host, camera);
  });
}

// A grabber that refuses to stop goes on capturing: the host's stop answers the refusal, the
// camera stays busy, and the frames that still come are published. The host then stops again,
// which finds the camera ready with nothing more coming, or closes the capture that runs on.
TEST(capture_faults, a_stop_the_grabber_refuses_leaves_the_capture_delivering_until_a_stop_succeeds) {
  for (const bool stopAgain : {true, false}) {
    SCOPED_TRACE(stopAgain ? "stopped again" : "closed while capturing");
    in_fresh_module(k_registryWithBridge, [stopAgain](const sim::zyra_host& host, const std::string&) {
      constexpr int32_t k_stopFailure = ZYRAERR_NORESOURCE;
      constexpr int32_t k_statusBusy = 1;
      constexpr int32_t k_statusReady = 2;
      std::string failure;
      const bridge_controls bridge;
      void* camera = open_with_first_frame(host, bridge, failure);
      if (camera == nullptr) return failure;
      if (bridge.fault(k_onlyChannel, BRGSIM_FAIL_STOP, k_stopFailure) != 1)
        failure += "the bridge refused the fault; ";
      failure += expect_answer("the refused stop", request(host, camera, ZYRAFN_CAP_STOP), k_stopFailure);
      int32_t status = 0;
      failure += expect_answer("status", request(host, camera, ZYRAFN_CAP_STATUS, 0, &status, sizeof status), ZYRA_OK);
      if (status != k_statusBusy) failure += "status " + std::to_string(status) + " after the refused stop; ";
      if (bridge.step(k_onlyChannel, 1) != 1) failure += "no frame came after the refused stop; ";
      failure += expect_answer("the wait after the refused stop", wait_once(host, camera), ZYRA_OK);
      failure += expect_count(host, camera, 2, "after the refused stop");
      failure += check_frame(host, camera, 1, 1);
      if (!stopAgain) return failure + simulated::close_camera(host, camera);

      failure += expect_answer("the stop after it", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
      failure += expect_answer("status", request(host, camera, ZYRAFN_CAP_STATUS, 0, &status, sizeof status), ZYRA_OK);
      if (status != k_statusReady) failure += "status " + std::to_string(status) + " after the second stop; ";
      if (bridge.step(k_onlyChannel, 1) != 0) failure += "a frame came after the second stop; ";
      failure += expect_count(host, camera, 2, "after the second stop");
      return failure + simulated::close_camera(host, camera);
    });
  }
}

// The host reads a frame of a snap and starts a sequence, which makes the buffers again for the
// other mode on the memory they had. The frame the host holds is not among the new ones: while the
// sequence goes round the whole ring, the host's pointer still reads the snap's frame.
TEST(capture_faults, a_frame_the_host_holds_stays_as_it_was_while_a_start_makes_the_buffers_again) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    constexpr int32_t k_laps = 8;  // frames enough to write every frame of the new buffers
    std::string failure;
    const bridge_controls bridge;
    void* camera = open_stepped_camera(host, bridge, failure);
    if (camera == nullptr) return failure;
    failure += start_capture(host, camera, k_snap);
    for (int32_t frame = 0; frame < k_bufferFrames; ++frame) {
      if (bridge.step(k_onlyChannel, 1) != 1) failure += "a frame of the snap did not come; ";
      failure += expect_answer("a wait of the snap", wait_once(host, camera), ZYRA_OK);
    }
    zyraframe held{};
    held.size = sizeof held;
    held.frame = 0;
    failure += expect_answer("lock", request(host, camera, ZYRAFN_BUF_LOCKFRAME, 0, &held, sizeof held), ZYRA_OK);
    if (held.data == nullptr) return failure + "no frame pointer; ";
    const auto* bytes = static_cast<const uint8_t*>(held.data);
    const std::vector<uint8_t> given(bytes, bytes + static_cast<std::ptrdiff_t>(k_height) * held.rowBytes);

    failure += expect_answer("the sequence", request(host, camera, ZYRAFN_CAP_STARTMODE, k_sequence), ZYRA_OK);
    for (int32_t frame = 0; frame < k_laps * k_bufferFrames; ++frame) {
      if (bridge.step(k_onlyChannel, 1) != 1) failure += "a frame of the sequence did not come; ";
      failure += expect_answer("a wait of the sequence", wait_once(host, camera), ZYRA_OK);
    }
    if (!std::equal(given.begin(), given.end(), bytes)) failure += "the held frame was written by the sequence; ";
    return failure + simulated::close_camera(host, camera);
  });
}

// ---- Ending a capture, or starting the next, while its last frame comes ----

enum class ending { stop, release, free, close, start };

struct ending_case {
  const char* name;
  ending how;
};

constexpr ending_case k_endings[] = {{"stop", ending::stop},
                                     {"release", ending::release},
                                     {"free", ending::free},
                                     {"close", ending::close},
                                     {"start", ending::start}};
constexpr int32_t k_raceRounds = 8;

int32_t end_capture(const sim::zyra_host& host, void* camera, ending how) {
  switch (how) {
    case ending::stop:
      return request(host, camera, ZYRAFN_CAP_STOP);
    case ending::release:
      return request(host, camera, ZYRAFN_BUF_RELEASE, 0);
    case ending::free:
      return request(host, camera, ZYRAFN_CAP_FREEFRAME);
    case ending::close:
      return request(host, camera, ZYRAFN_DEV_CLOSE);
    case ending::start:
      // The next snap, at once: the one that runs ends and stops by itself meanwhile.
      return request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap);
  }
  return ZYRAERR_INVALIDPARAM;
}

#ifdef _WIN32
constexpr bool k_capturesRaisePriority = true;
#else
constexpr bool k_capturesRaisePriority = false;  // the system has no priority classes
#endif

std::string expect_priority(const char* when, platform::priority_class expected) {
  const platform::priority_class now = platform::get_priority_class();
  if (now == expected) return {};
  return std::string("the priority class ") + when + " is " + hex(static_cast<int32_t>(now)) + ", not " +
         hex(static_cast<int32_t>(expected)) + "; ";
}

// A snap whose last frame, a blocked waiter and the host's ending meet; what went wrong. The
// process runs at high priority while the snap captures and gets its own class back after it.
std::string race_one_snap(const sim::zyra_host& host, void* camera, const bridge_controls& bridge, ending how) {
  const platform::priority_class before = platform::get_priority_class();
  std::string failure = start_capture(host, camera, k_snap);
  if (k_capturesRaisePriority) failure += expect_priority("while capturing", platform::priority_class::high);
  if (bridge.step(k_onlyChannel, k_bufferFrames - 1) != k_bufferFrames - 1)
    failure += "the first frames did not come; ";
  std::future<int32_t> waiter = std::async(std::launch::async, [&] { return wait_once(host, camera, k_waitMs); });
  std::future<int32_t> last = std::async(std::launch::async, [&] { return bridge.step(k_onlyChannel, 1); });
  // Buffers in use, or a camera still capturing, may be refused as busy; every other ending takes
  // effect.
  const int32_t ended = end_capture(host, camera, how);
  const bool mayBeBusy = how == ending::release || how == ending::free || how == ending::start;
  if (ended != ZYRA_OK && !(mayBeBusy && ended == ZYRAERR_BUSY)) failure += "the ending answered " + hex(ended) + "; ";
  last.get();
  const int32_t waited = waiter.get();
  // A start resets the waits: a waiter that the last frame has not yet woken then waits for the
  // next snap's frames, which this camera sends only when stepped.
  const bool mayTimeOut = how == ending::start && waited == ZYRAERR_TIMEOUT;
  if (waited != ZYRA_OK && waited != ZYRAERR_ABORT && !mayTimeOut)
    failure += "the waiter answered " + hex(waited) + "; ";
  if (how == ending::start && ended == ZYRA_OK) {
    // The snap that ended stops by itself, however late; the one just started has had no frame.
    constexpr int32_t k_statusBusy = 1;
    int32_t status = 0;
    failure += expect_answer("status", request(host, camera, ZYRAFN_CAP_STATUS, 0, &status, sizeof status), ZYRA_OK);
    if (status != k_statusBusy) failure += "the next snap stopped with status " + std::to_string(status) + "; ";
  }
  if (how == ending::close) failure += expect_answer("open again", request(host, camera, ZYRAFN_DEV_OPEN), ZYRA_OK);
  failure += expect_answer("stop", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
  failure += expect_answer("release", request(host, camera, ZYRAFN_BUF_RELEASE, 0), ZYRA_OK);
  return failure + expect_priority("after the capture", before);
}

// Rounds of racing, then a snap that still delivers the camera's frames.
std::string race_then_snap(const sim::zyra_host& host, const ending_case& each) {
  std::string failure;
  const bridge_controls bridge;
  void* camera = open_stepped_camera(host, bridge, failure);
  if (camera == nullptr) return failure;
  for (int32_t round = 0; round < k_raceRounds && failure.empty(); ++round)
    failure += race_one_snap(host, camera, bridge, each.how);
  bridge.manual(0);
  failure += start_capture(host, camera, k_snap);
  simulated::transfer_info info;
  failure += simulated::wait_for_frames(host, camera, k_bufferFrames, info);
  for (int32_t frame = 0; frame < k_bufferFrames; ++frame) failure += check_frame(host, camera, frame, frame);
  failure += simulated::close_camera(host, camera);
  return failure.empty() ? failure : std::string(each.name) + ": " + failure;
}

TEST(capture_faults, stop_release_close_and_the_next_start_meet_a_snaps_last_frame_and_a_blocked_waiter_cleanly) {
  for (const ending_case& each : k_endings) {
    in_fresh_module(k_registryWithBridge,
                    [&](const sim::zyra_host& host, const std::string&) { return race_then_snap(host, each); });
  }
}

// One wait for a ready frame through a wait handle, at the record and wait object; its answer.
int32_t wait_through(void* proxy, void* handle) {
  zyrawait_start wait{sizeof wait, 0, ZYRAEVENT_FRAMEREADY, k_waitMs};
  zyraparam start{ZYRAFN_WAIT_START, 0, &wait, sizeof wait, handle};
  return sim::zyra_host::call_object(proxy, start);
}

// Closing the camera wakes the hosts that wait for a frame that will not come, in the older call
// and through a wait handle; the handle answers the same while the camera stays closed.
TEST(capture_faults, closing_the_camera_wakes_its_waiters_as_aborted) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    const bridge_controls bridge;
    void* camera = open_stepped_camera(host, bridge, failure);
    if (camera == nullptr) return failure;
    zyrawait_open opened{sizeof opened, 0, nullptr, {0, 0}};
    failure +=
        expect_answer("the wait handle", request(host, camera, ZYRAFN_WAIT_OPEN, 0, &opened, sizeof opened), ZYRA_OK);
    void* proxy = host.get_proxy();
    if (opened.handle == nullptr || proxy == nullptr) return failure + "no wait handle or no wait object; ";
    failure += start_capture(host, camera, k_sequence);
    std::future<int32_t> waiter = std::async(std::launch::async, [&] { return wait_once(host, camera, k_waitMs); });
    std::future<int32_t> handleWaiter =
        std::async(std::launch::async, [&] { return wait_through(proxy, opened.handle); });
    failure += expect_answer("close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
    failure += expect_answer("the waiter", waiter.get(), ZYRAERR_ABORT);
    failure += expect_answer("the handle's waiter", handleWaiter.get(), ZYRAERR_ABORT);
    failure += expect_answer("a wait on the closed camera's handle", wait_through(proxy, opened.handle), ZYRAERR_ABORT);
    zyraparam close{ZYRAFN_WAIT_CLOSE, 0, nullptr, 0, opened.handle};
    failure += expect_answer("close the wait handle", sim::zyra_host::call_object(proxy, close), ZYRA_OK);
    failure += expect_answer("uninit", host.uninitialize(), ZYRA_OK);
    return failure;
  });
}

// ---- A grabber's FIFO overflow ----

// A burst of frames overruns the grabber's ring before the module copies any of them: the grabber
// raises its FIFO overflow. With "fifooverflow.signal" the waiting host gets it as a lost frame;
// without, its wait answers the frames that arrived. Either way the capture goes on.
struct overflow_case {
  const char* name;
  int32_t signal;      // the option's value
  int32_t waitAnswer;  // what the host waiting during the burst gets
};

constexpr overflow_case k_overflows[] = {
    {"signalled", 1, ZYRAERR_LOSTFRAME},
    {"not signalled", 0, ZYRA_OK},
};

// Far more frames than any ring of the few buffers allocated here.
constexpr int32_t k_burstFrames = 24;

std::string overflow_while_waiting(const sim::zyra_host& host, const overflow_case& each) {
  platform::registry_key modules =
      platform::registry_key::create(platform::registry_root::local_machine, k_interfacesKey);
  modules.set("fifooverflow.signal", platform::registry_type::dword,
              std::span(reinterpret_cast<const uint8_t*>(&each.signal), sizeof each.signal));
  std::string failure;
  const bridge_controls bridge;
  void* camera = simulated::open_only_camera(host, "Z6116-02", failure);
  if (camera == nullptr || !bridge.complete()) return failure + "no camera, or the bridge's test entries are missing; ";
  bridge.manual(1);
  failure += start_capture(host, camera, k_sequence);
  if (bridge.step(k_onlyChannel, 1) != 1) failure += "the first frame was not delivered; ";
  failure += expect_answer("the first wait", wait_once(host, camera), ZYRA_OK);

  std::future<int32_t> waiter = std::async(std::launch::async, [&] { return wait_once(host, camera); });
  if (bridge.fault(k_onlyChannel, BRGSIM_BURST, k_burstFrames) != 1) failure += "the bridge refused the burst; ";
  if (bridge.step(k_onlyChannel, 1) != 1) failure += "the burst did not come; ";
  failure += expect_answer("the wait during the burst", waiter.get(), each.waitAnswer);

  // The frames after it still come. What the burst left (its frames' frame-ready, a lost frame
  // from each watchdog that its overflows fired) answers waits of its own first; once the module
  // has copied the burst, so that the next frame overwrites nothing, the waits go quiet.
  constexpr int32_t k_quietMs = 200;
  for (int32_t left = 0; left < k_burstFrames && wait_once(host, camera, k_quietMs) != ZYRAERR_TIMEOUT; ++left) {
  }
  if (bridge.step(k_onlyChannel, 1) != 1) failure += "the frame after the burst did not come; ";
  failure += expect_answer("the wait after the burst", wait_once(host, camera), ZYRA_OK);
  failure += simulated::close_camera(host, camera);
  return failure.empty() ? failure : std::string(each.name) + ": " + failure;
}

TEST(capture_faults, a_fifo_overflow_reaches_the_waiting_host_as_a_lost_frame_only_where_the_option_says) {
  for (const overflow_case& each : k_overflows) {
    in_fresh_module(k_registryWithBridge,
                    [&](const sim::zyra_host& host, const std::string&) { return overflow_while_waiting(host, each); });
  }
}

}  // namespace
}  // namespace zyra::capture_faults_tests
