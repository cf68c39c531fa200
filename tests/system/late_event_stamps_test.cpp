// The grabber reports its frames from a thread of its own, which can fall behind the copy: the copy
// then finds a frame in the grabber's ring before its event. One camera of each family, its frames
// stepped by hand: frame 1's events are held back, and frame 2's event has the copy take frame 1
// (and, in the families that copy every ready frame at an event, frame 2 with it). Each frame
// still carries a stamp of its own, in order, as the frame whose events came on time does: a time
// stamp wherever TIME STAMP PRODUCER names a producer, and a frame stamp wherever FRAME STAMP
// PRODUCER does. A family whose producers say NONE carries no stamp at all; every family says.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <optional>
#include <span>
#include <string>
#include <thread>

#include "analog_camera.h"
#include "module_process.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "sim/bridge/brgsim.h"
#include "simulated_camera.h"
#include "zyra/host.h"

namespace zyra::late_event_stamps_tests {
namespace {

using analog::request;
using simulated::hex;

constexpr uint64_t k_onlyChannel = 0x5A000001;
constexpr int32_t k_buffers = 4;

constexpr int32_t k_moduleStamps = 1;

// How many frames arrive before frame 1's events come. A copy that takes every ready frame at an
// event takes frames 1 and 2 at frame 2's event; one whose frames the module numbers at their
// events takes frame 1 there, and frame 2 only once frame 1's number has come.
constexpr int32_t k_everyReadyFrame = 3;
constexpr int32_t k_numberedByEvents = 2;

struct family_camera {
  const char* family;
  const char* camera;                     // in ZYRA_SIM_CAMERAS
  int32_t arriving = k_numberedByEvents;  // frames that arrive before frame 1's events
  int32_t imageStamp = 0;                 // the channel key's "enable.dept4.imagestamp": 1 the module stamps
  bool firstKept = true;                  // a flat panel delivers no frame of the first exposure after a start
};

constexpr family_camera k_cameras[] = {
    {.family = "VEXA", .camera = "Z50101-C01"},
    {.family = "GenICam", .camera = "genicam"},
    {.family = "USB feature camera", .camera = "usb23"},
    {.family = "flat panel", .camera = "Z50162DK-51_STD", .firstKept = false},
    {.family = "described sensor", .camera = "Z6126"},
    {.family = "first-generation line sensor", .camera = "Z50108-221/3.03.00", .imageStamp = k_moduleStamps},
    {.family = "first-generation line sensor, unstamped", .camera = "Z50108-221/3.03.00"},
    {.family = "second-generation line sensor", .camera = "Z50126-321", .imageStamp = k_moduleStamps},
    {.family = "second-generation line sensor, unstamped", .camera = "Z50126-321"},
    {.family = "bridge-property camera", .camera = "Z50107-13"},
    {.family = "dictionary line camera", .camera = "Z50191-10C"},
    {.family = "text-command line camera", .camera = "Z50186"},
    {.family = "register line camera", .camera = "Z50171"},
    {.family = "sensor-board line camera", .camera = "CMOS-AIS-001"},
    {.family = "analog camera", .camera = "analog", .arriving = k_everyReadyFrame},
    {.family = "direct camera", .camera = "direct", .arriving = k_everyReadyFrame},
    {.family = "IEEE 1394 camera", .camera = "Z6113-05"},
};

// Who a camera says stamps its frames: a producer value, or nothing where the property is not there.
struct stamp_producers {
  std::optional<double> time;
  std::optional<double> frame;
};

constexpr double k_noProducer = 1;  // NONE

bool names_producer(const std::optional<double>& producer) { return producer.has_value() && *producer != k_noProducer; }

stamp_producers read_producers(const sim::zyra_host& host, void* camera) {
  constexpr int32_t k_timeStampProducer = 0x00410A10;
  constexpr int32_t k_frameStampProducer = 0x00410A20;
  return {host.get_property(camera, k_timeStampProducer), host.get_property(camera, k_frameStampProducer)};
}

// A value of the simulated channel's key, which the camera reads as it opens.
void set_channel_value(const char* name, int32_t value) {
  platform::registry_key key =
      platform::registry_key::create(platform::registry_root::local_machine, std::string(k_interfacesKey) + "\\sim");
  key.set(name, platform::registry_type::dword, std::span(reinterpret_cast<const uint8_t*>(&value), sizeof value));
}

// The host's time stamp of frame `index`, in microseconds, and its frame stamp.
std::string read_stamps(const sim::zyra_host& host, void* camera, int32_t index, int64_t& stampUs,
                        int32_t& frameStamp) {
  zyraframe record{};
  record.size = sizeof record;
  record.frame = index;
  const int32_t locked = request(host, camera, ZYRAFN_BUF_LOCKFRAME, 0, &record, sizeof record);
  if (locked != ZYRA_OK) return "frame " + std::to_string(index) + ": the lock answered " + hex(locked) + "; ";
  stampUs = int64_t{record.stampSeconds} * 1000000 + record.stampMicroseconds;
  frameStamp = record.frameStamp;
  return {};
}

// Delivers the next frame once the capture produces: a free-running flat panel's start returns only
// when its first exposure has ended. Whether it came.
bool step_first_frame(const simulated::bridge_controls& bridge) {
  constexpr int32_t k_tries = 1000;
  constexpr auto k_retry = std::chrono::milliseconds(10);
  for (int32_t attempt = 0; attempt < k_tries; ++attempt) {
    if (bridge.step(k_onlyChannel, 1) == 1) return true;
    std::this_thread::sleep_for(k_retry);
  }
  return false;
}

// Frame 0 with its events on time, then frames 1 and 2 with frame 1's events held back; no frame
// comes after them, and the frames that arrive before frame 1's events are waited for.
std::string capture_behind_late_events(const sim::zyra_host& host, void* camera, const family_camera& row,
                                       const simulated::bridge_controls& bridge) {
  bridge.manual(1);
  std::string failure = expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, k_buffers), ZYRA_OK);
  std::future<int32_t> started =
      std::async(std::launch::async, [&] { return request(host, camera, ZYRAFN_CAP_STARTMODE, analog::k_sequence); });
  if (!step_first_frame(bridge)) failure += "frame 0 was not delivered; ";
  failure += expect_answer("sequence", started.get(), ZYRA_OK);
  if (!row.firstKept && bridge.step(k_onlyChannel, 1) != 1) failure += "frame 0 was not delivered; ";
  simulated::transfer_info info;
  failure += simulated::wait_for_frames(host, camera, 1, info);
  failure += expect_answer("late events", bridge.fault(k_onlyChannel, BRGSIM_LATE_EVENTS, 0), 1);
  if (bridge.step(k_onlyChannel, 2) != 2) failure += "frames 1 and 2 were not delivered; ";
  return failure + simulated::wait_for_frames(host, camera, row.arriving, info);
}

// Where a producer is named, every frame has a time stamp none before the one before it, and a
// frame stamp after the one before it; where NONE is, every stamp is 0.
std::string check_frames(const sim::zyra_host& host, void* camera, const family_camera& row) {
  const stamp_producers producers = read_producers(host, camera);
  const bool timed = names_producer(producers.time);
  const bool numbered = names_producer(producers.frame);
  std::string failure;
  // A camera that stamps nothing says so: NONE, not a missing producer.
  if (!producers.time) failure += "no TIME STAMP PRODUCER; ";
  if (!producers.frame) failure += "no FRAME STAMP PRODUCER; ";
  int64_t previousUs = 0;
  int32_t previousNumber = 0;
  for (int32_t frame = 0; frame < row.arriving; ++frame) {
    int64_t stampUs = 0;
    int32_t number = 0;
    failure += read_stamps(host, camera, frame, stampUs, number);
    const std::string which = "frame " + std::to_string(frame) + (timed ? " (timed" : " (not timed") +
                              (numbered ? ", numbered)" : ", not numbered)");
    if ((stampUs > 0) != timed) failure += which + " has time stamp " + std::to_string(stampUs) + "; ";
    if (stampUs < previousUs) failure += which + " is stamped before the one before; ";
    if (!numbered && number != 0) failure += which + " has frame stamp " + std::to_string(number) + "; ";
    if (numbered && frame > 0 && number <= previousNumber)
      failure +=
          which + " has frame stamp " + std::to_string(number) + " after " + std::to_string(previousNumber) + "; ";
    previousUs = stampUs;
    previousNumber = number;
  }
  return failure;
}

TEST(late_event_stamps, a_frame_the_copy_reaches_before_its_event_keeps_its_own_stamp_in_every_family) {
  for (const family_camera& row : k_cameras) {
    SCOPED_TRACE(row.family);
    in_fresh_module(analog::k_registryWithBridge, [&](const sim::zyra_host& host, const std::string&) {
      platform::set_environment("ZYRA_TIME_SCALE", "1");  // the module's waits in real time
      if (row.imageStamp != 0) set_channel_value("enable.dept4.imagestamp", row.imageStamp);
      std::string failure;
      void* camera = simulated::open_only_camera(host, row.camera, failure);
      const simulated::bridge_controls bridge;
      if (camera == nullptr || !bridge.complete()) return failure + "no camera, or the bridge's test entries; ";
      failure += capture_behind_late_events(host, camera, row, bridge);
      if (failure.empty()) failure += check_frames(host, camera, row);
      return failure + simulated::close_camera(host, camera);
    });
  }
}

}  // namespace
}  // namespace zyra::late_event_stamps_tests
