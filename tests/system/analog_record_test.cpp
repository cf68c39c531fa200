// A host records the analog camera behind the simulated grabber into a record file: it creates the
// file at the record and wait object, attaches it to the camera, captures a sequence, and reads
// the recorded frames back through the record object while the file stays open, and through the
// camera's own lock and copy beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "analog_camera.h"
#include "simulated_camera.h"
#include "zyra/host.h"

namespace zyra::analog_record_tests {
namespace {

using namespace analog;

constexpr int32_t k_recordFrames = 8;
constexpr int32_t k_snap = 0;

int32_t to_record(void* proxy, int32_t code, void* block, int32_t size, void* handle) {
  zyraparam param{code, 0, block, size, handle};
  return sim::zyra_host::call_object(proxy, param);
}

// Frames the open record file holds in its current session.
int32_t recorded_frames(void* proxy, void* handle) {
  uint8_t status[32] = {sizeof status};
  if (to_record(proxy, ZYRAFN_REC_GETSTATUS, status, sizeof status, handle) != ZYRA_OK) return -1;
  int32_t newest = 0;
  std::memcpy(&newest, status + 12, sizeof newest);
  return newest + 1;
}

// Frames the open record file reports as lost in its current session; -1 when it does not say.
int32_t missed_frames(void* proxy, void* handle) {
  constexpr std::size_t k_missedAt = 16;
  uint8_t status[32] = {sizeof status};
  if (to_record(proxy, ZYRAFN_REC_GETSTATUS, status, sizeof status, handle) != ZYRA_OK) return -1;
  int32_t missed = 0;
  std::memcpy(&missed, status + k_missedAt, sizeof missed);
  return missed;
}

// Recorded frame `frame`, locked through the record object, holds camera frame `frame`.
std::string check_recorded(void* proxy, void* handle, int32_t frame) {
  uint8_t block[64] = {sizeof block};
  std::memcpy(block + 12, &frame, sizeof frame);
  const int32_t locked = to_record(proxy, ZYRAFN_REC_LOCKFRAME, block, sizeof block, handle);
  if (locked != ZYRA_OK)
    return "locking recorded frame " + std::to_string(frame) + ": " + std::to_string(locked) + "; ";
  const uint8_t* pixels = nullptr;
  int32_t row_bytes = 0;
  int32_t size[2] = {};
  std::memcpy(&pixels, block + 16, sizeof pixels);
  std::memcpy(&row_bytes, block + 24, sizeof row_bytes);
  std::memcpy(size, block + 32, sizeof size);
  if (pixels == nullptr || row_bytes != k_rowBytes || size[0] != k_width || size[1] != k_height)
    return "recorded frame " + std::to_string(frame) + " is " + std::to_string(size[0]) + " x " +
           std::to_string(size[1]) + ", " + std::to_string(row_bytes) + " bytes a row; ";
  int32_t wrong = 0;
  for (int32_t y = 0; y < k_height; ++y) {
    const auto* row = reinterpret_cast<const uint16_t*>(pixels + static_cast<std::ptrdiff_t>(y) * k_rowBytes);
    for (int32_t x = 0; x < k_width; ++x) wrong += row[x] != expected_pixel(frame, x, y) ? 1 : 0;
  }
  return wrong == 0 ? std::string{}
                    : std::to_string(wrong) + " pixels of recorded frame " + std::to_string(frame) + " are wrong; ";
}

// Allocates `buffers` frames, creates the record file `name` of `frames` frames beside the log and
// attaches it to the camera; its handle, null when a step fails, with the reason in `failure`.
void* create_and_attach(const sim::zyra_host& host, void* camera, int32_t buffers, const std::string& log,
                        const char* name, std::string& failure, int32_t frames = k_recordFrames) {
  failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, buffers), ZYRA_OK);
  const std::string path = log.substr(0, log.rfind('/')) + "/" + name;
  // A record is created new; an earlier process of the same number may have left one here.
  std::remove(path.c_str());
  zyrarec_create create{};
  create.size = sizeof create;
  create.path = path.c_str();
  create.maxFrames = frames;
  failure += expect_answer("create the record",
                           to_record(host.get_proxy(), ZYRAFN_REC_CREATE, &create, sizeof create, nullptr), ZYRA_OK);
  failure += expect_answer("attach", request(host, camera, ZYRAFN_CAP_RECORD, 0, nullptr, 0, create.handle), ZYRA_OK);
  return failure.empty() ? create.handle : nullptr;
}

// Waits for frames until the record holds `frames` (all it can, unless told), or until a hundred
// waits in a row brought it none: a camera whose frames are lost on the way wakes the host for each
// of them too. The writer is the module's own thread, which a busy machine may hold off for many
// frames: it is given the real wait limit besides for each next frame. The frames it holds.
int32_t wait_until_recorded(const sim::zyra_host& host, void* camera, void* proxy, void* handle,
                            int32_t frames = k_recordFrames) {
  constexpr int32_t k_waitsWithoutFrame = 100;
  int32_t recorded = recorded_frames(proxy, handle);
  auto giveUp = std::chrono::steady_clock::now() + simulated::k_realWaitLimit;
  for (int32_t idle = 0; recorded < frames && (idle < k_waitsWithoutFrame || std::chrono::steady_clock::now() < giveUp);
       ++idle) {
    int32_t mask = ZYRAEVENT_FRAMEREADY;
    request(host, camera, ZYRAFN_LEGACY_WAIT, k_waitMs, &mask, sizeof mask);
    const int32_t now = recorded_frames(proxy, handle);
    if (now > recorded) {
      idle = -1;
      giveUp = std::chrono::steady_clock::now() + simulated::k_realWaitLimit;
    }
    recorded = now;
  }
  return recorded;
}

std::string record_a_sequence(const sim::zyra_host& host, const std::string& log) {
  const int32_t hostBlock[8] = {};
  const zyrainit_record init{24, 0, reinterpret_cast<const zyrainit_hostblock*>(hostBlock), k_modulePath};
  std::string failure = expect_answer("init", host.initialize(init), ZYRA_OK);
  failure += expect_answer("enumerate", host.enumerate_ex(&init), ZYRA_OK);
  void* camera = nullptr;
  failure += expect_answer("open camera", host.open_camera(0, camera), ZYRA_OK);
  void* proxy = host.get_proxy();
  if (camera == nullptr || proxy == nullptr) return failure + "no camera or no record object; ";
  failure += expect_answer("device open", request(host, camera, ZYRAFN_DEV_OPEN), ZYRA_OK);
  void* handle = create_and_attach(host, camera, k_bufferFrames, log, "sequence.img", failure);
  if (handle == nullptr) return failure;

  failure += expect_answer("sequence", request(host, camera, ZYRAFN_CAP_STARTMODE, k_sequence), ZYRA_OK);
  const int32_t during = wait_until_recorded(host, camera, proxy, handle);
  if (during < k_recordFrames) failure += std::to_string(during) + " frames recorded; ";
  failure += check_recorded(proxy, handle, 1);
  failure += expect_answer("stop the sequence", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
  // After the stop the session stays in the open file, frame by frame.
  for (int32_t frame = 0; frame < k_recordFrames; ++frame) failure += check_recorded(proxy, handle, frame);

  failure += expect_answer("close the record", to_record(proxy, ZYRAFN_REC_CLOSE, nullptr, 0, handle), ZYRA_OK);
  failure += expect_answer("release", request(host, camera, ZYRAFN_BUF_RELEASE, 0), ZYRA_OK);
  failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
  failure += expect_answer("uninit", host.uninitialize(), ZYRA_OK);
  return failure;
}

// One frame read four ways: locked and copied through the camera's own requests at its buffer
// `frame`, and through the record object at recorded frame `frame`.
struct frame_reading {
  std::string what;
  zyraframe record{};
  std::vector<uint8_t> copy;
};

frame_reading read_frame(const sim::zyra_host& host, void* camera, void* proxy, void* handle, int32_t frame,
                         bool through_camera, bool lock, std::string& failure) {
  frame_reading reading;
  reading.what = std::string(through_camera ? "the camera's " : "the record's ") + (lock ? "lock" : "copy") +
                 " of frame " + std::to_string(frame);
  zyraframe& record = reading.record;
  record.size = sizeof record;
  record.frame = frame;
  if (!lock) {
    reading.copy.assign(static_cast<std::size_t>(k_rowBytes) * k_height, 0xCC);
    record.data = reading.copy.data();
    record.rowBytes = k_rowBytes;
    record.width = k_width;
    record.height = k_height;
  }
  const int32_t code = through_camera ? (lock ? ZYRAFN_BUF_LOCKFRAME : ZYRAFN_BUF_COPYFRAME)
                                      : (lock ? ZYRAFN_REC_LOCKFRAME : ZYRAFN_REC_COPYFRAME);
  const int32_t answer = through_camera ? request(host, camera, code, 0, &record, sizeof record)
                                        : to_record(proxy, code, &record, sizeof record, handle);
  if (answer != ZYRA_OK) failure += reading.what + " answered " + std::to_string(answer) + "; ";
  return reading;
}

// Pixels of a reading that are not those of camera frame `frame`.
int32_t wrong_pixels(const frame_reading& reading, int32_t frame) {
  const auto* pixels = static_cast<const uint8_t*>(reading.record.data);
  if (pixels == nullptr || reading.record.rowBytes != k_rowBytes) return k_width * k_height;
  int32_t wrong = 0;
  for (int32_t y = 0; y < k_height; ++y) {
    const auto* row = reinterpret_cast<const uint16_t*>(pixels + static_cast<std::ptrdiff_t>(y) * k_rowBytes);
    for (int32_t x = 0; x < k_width; ++x) wrong += row[x] != expected_pixel(frame, x, y) ? 1 : 0;
  }
  return wrong;
}

// Every reading of frame `frame` holds its pixels and the stamps that the camera's lock gives.
std::string compare_readings(const sim::zyra_host& host, void* camera, void* proxy, void* handle, int32_t frame,
                             const char* moment) {
  std::string failure;
  std::vector<frame_reading> readings;
  for (const bool through_camera : {true, false})
    for (const bool lock : {true, false})
      readings.push_back(read_frame(host, camera, proxy, handle, frame, through_camera, lock, failure));
  if (!failure.empty()) return std::string(moment) + ": " + failure;
  const zyraframe& first = readings.front().record;
  for (const frame_reading& reading : readings) {
    const zyraframe& got = reading.record;
    if (const int32_t wrong = wrong_pixels(reading, frame); wrong != 0)
      failure += std::string(moment) + ": " + std::to_string(wrong) + " pixels of " + reading.what + " are wrong; ";
    if (got.width != k_width || got.height != k_height || got.pixelType != first.pixelType)
      failure += std::string(moment) + ": " + reading.what + " is " + std::to_string(got.width) + " x " +
                 std::to_string(got.height) + " of type " + std::to_string(got.pixelType) + "; ";
    if (got.stampSeconds != first.stampSeconds || got.stampMicroseconds != first.stampMicroseconds ||
        got.frameStamp != first.frameStamp)
      failure += std::string(moment) + ": " + reading.what + " is stamped " + std::to_string(got.stampSeconds) + " s " +
                 std::to_string(got.stampMicroseconds) + " us, frame " + std::to_string(got.frameStamp) +
                 ", the camera's lock " + std::to_string(first.stampSeconds) + " s " +
                 std::to_string(first.stampMicroseconds) + " us, frame " + std::to_string(first.frameStamp) + "; ";
  }
  return failure;
}

// A snap into as many buffers as the record holds, so that buffer n and recorded frame n are both
// camera frame n while the camera records and after it stops.
std::string record_and_read_both_ways(const sim::zyra_host& host, const std::string& log) {
  std::string failure;
  void* camera = simulated::open_only_camera(host, "analog", failure);
  void* proxy = host.get_proxy();
  if (camera == nullptr || proxy == nullptr) return failure + "no camera or no record object; ";
  void* handle = create_and_attach(host, camera, k_recordFrames, log, "both_ways.img", failure);
  if (handle == nullptr) return failure;
  failure += expect_answer("snap", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRA_OK);
  const int32_t recorded = wait_until_recorded(host, camera, proxy, handle);
  if (recorded < k_recordFrames) return failure + std::to_string(recorded) + " frames recorded; ";
  for (int32_t frame = 0; frame < k_recordFrames; ++frame)
    failure += compare_readings(host, camera, proxy, handle, frame, "while recording");
  failure += expect_answer("stop", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
  for (int32_t frame = 0; frame < k_recordFrames; ++frame)
    failure += compare_readings(host, camera, proxy, handle, frame, "after the stop");

  failure += expect_answer("close the record", to_record(proxy, ZYRAFN_REC_CLOSE, nullptr, 0, handle), ZYRA_OK);
  failure += expect_answer("release", request(host, camera, ZYRAFN_BUF_RELEASE, 0), ZYRA_OK);
  failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
  failure += expect_answer("uninit", host.uninitialize(), ZYRA_OK);
  return failure;
}

// A host that lets the module go while its camera still writes a sequence into an open record: the
// module closes the camera before the record files go, so the camera never writes into a freed one.
std::string unload_while_recording(const sim::zyra_host& host, const std::string& log) {
  std::string failure;
  void* camera = simulated::open_only_camera(host, "analog", failure);
  void* proxy = host.get_proxy();
  if (camera == nullptr || proxy == nullptr) return failure + "no camera or no record object; ";
  void* handle = create_and_attach(host, camera, k_bufferFrames, log, "unloaded.img", failure);
  if (handle == nullptr) return failure;
  failure += expect_answer("sequence", request(host, camera, ZYRAFN_CAP_STARTMODE, k_sequence), ZYRA_OK);
  // Leaves while the record still has room, so the camera is writing into it.
  if (wait_until_recorded(host, camera, proxy, handle, 2) < 2) failure += "nothing recorded before the unload; ";
  return failure;  // no stop, no close, no uninitialisation
}

// A long sequence of small frames of the fake VEXA camera, whose grabber stamps each frame, at its
// frame period on a clock that runs faster than real time, into a record that holds them all: every
// frame is written, and read back in its place with its 16-bit pixels, its frame number and a time
// stamp later than the one before. On an idle machine none is lost at either pace. On a busy one
// the copy may be held off the processor for longer than the grabber's few frames last, and the
// ring overwrites a frame before its copy; no pace is slow enough to rule that out, so each frame
// the record misses must be counted as lost instead: the frame numbers' gaps add up to the count.
// Every frame has a buffer of its own, so that the writer, however far behind, finds the frame it
// was handed.
constexpr int32_t k_longRecord = 1000;
constexpr int32_t k_fakeVexaBits = 16;
constexpr int32_t k_smallSide = 64;
constexpr int32_t k_longRecordBuffers = k_longRecord;

std::string check_long_record(void* proxy, void* handle) {
  std::string failure;
  int64_t previous_us = -1;
  int32_t expected = 0;
  int32_t skipped = 0;
  for (int32_t frame = 0; frame < k_longRecord && failure.size() < 1000; ++frame) {
    zyraframe record{};
    record.size = sizeof record;
    record.frame = frame;
    const std::string which = "recorded frame " + std::to_string(frame);
    const int32_t locked = to_record(proxy, ZYRAFN_REC_LOCKFRAME, &record, sizeof record, handle);
    if (locked != ZYRA_OK || record.width != k_smallSide || record.height != k_smallSide) {
      failure += which + ": lock answered " + std::to_string(locked) + ", " + std::to_string(record.width) + " x " +
                 std::to_string(record.height) + "; ";
      continue;
    }
    int32_t wrong = 0;
    for (int32_t y = 0; y < k_smallSide; ++y) {
      const auto* row = reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(record.data) +
                                                          static_cast<std::ptrdiff_t>(y) * record.rowBytes);
      for (int32_t x = 0; x < k_smallSide; ++x)
        wrong += row[x] != static_cast<uint16_t>(sim::sensor_value(record.frameStamp, x, y, k_fakeVexaBits)) ? 1 : 0;
    }
    if (wrong != 0) failure += which + " has " + std::to_string(wrong) + " wrong pixels; ";
    // The frames that are there stay in order.
    if (record.frameStamp < expected)
      failure += which + " is stamped frame " + std::to_string(record.frameStamp) + "; ";
    skipped += std::max(record.frameStamp - expected, 0);
    expected = std::max(expected, record.frameStamp + 1);
    const int64_t stamp_us = int64_t{record.stampSeconds} * 1'000'000 + record.stampMicroseconds;
    if (stamp_us <= previous_us) failure += which + " is stamped no later than the one before; ";
    previous_us = stamp_us;
  }
  return failure + expect_answer("frames lost", missed_frames(proxy, handle), skipped);
}

struct record_pace {
  const char* what;
  const char* timeScale;
  const char* sanitizedTimeScale;  // the sanitizers slow the module down about ten times
};

constexpr record_pace k_recordPaces[] = {
    {"three hundred frames a second", "0.1", "0.3"},
    {"three thousand frames a second", "0.01", "0.03"},
};

std::string record_a_thousand_frames(const sim::zyra_host& host, const std::string& log, const record_pace& pace) {
  constexpr int32_t k_subarrayHsize = 0x00402120;
  constexpr int32_t k_subarrayVsize = 0x00402140;
  constexpr int32_t k_subarrayMode = 0x00402150;
  constexpr int32_t k_on = 2;
  platform::set_environment("ZYRA_TIME_SCALE", simulated::k_underSanitizer ? pace.sanitizedTimeScale : pace.timeScale);
  std::string failure;
  void* camera = simulated::open_only_camera(host, "vexafake", failure);
  void* proxy = host.get_proxy();
  if (camera == nullptr || proxy == nullptr) return failure + "no camera or no record object; ";
  failure += expect_answer("subarray width", host.set_property(camera, k_subarrayHsize, k_smallSide), ZYRA_OK);
  failure += expect_answer("subarray height", host.set_property(camera, k_subarrayVsize, k_smallSide), ZYRA_OK);
  failure += expect_answer("subarray on", host.set_property(camera, k_subarrayMode, k_on), ZYRA_OK);
  void* handle = create_and_attach(host, camera, k_longRecordBuffers, log, "long.img", failure, k_longRecord);
  if (handle == nullptr) return failure;
  failure += expect_answer("sequence", request(host, camera, ZYRAFN_CAP_STARTMODE, k_sequence), ZYRA_OK);
  const int32_t recorded = wait_until_recorded(host, camera, proxy, handle, k_longRecord);
  failure += expect_answer("stop", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
  if (recorded != k_longRecord) return failure + std::to_string(recorded) + " frames recorded; ";
  failure += check_long_record(proxy, handle);
  failure += expect_answer("close the record", to_record(proxy, ZYRAFN_REC_CLOSE, nullptr, 0, handle), ZYRA_OK);
  return failure + simulated::close_camera(host, camera);
}

// A camera faster than the disk: the replaying grabber sends 8 MiB frames as fast as they are
// copied, more than a disk takes, into a record of 100 frames while the host waits for 100 (under
// the sanitizers the copy is slow enough for the disk to keep up). The frames the file could not
// take are missed: the record's status counts as kept the frames the file holds and as missed the
// rest of what the camera sent while the session had room, the frame stamps of the kept frames
// leave exactly the missed ones out, and the record's lost-frame event comes when any is missed.
constexpr int32_t k_fastRecord = 100;
constexpr int32_t k_fastBuffers = 8;
constexpr int32_t k_writerFrameLost = 0x400;
constexpr int32_t k_writerLostMarker = 0x4000;

std::string record_faster_than_the_disk(const sim::zyra_host& host, const std::string& log) {
  std::string failure;
  void* camera = simulated::open_only_camera(host, "replay", failure);
  void* proxy = host.get_proxy();
  if (camera == nullptr || proxy == nullptr) return failure + "no camera or no record object; ";
  void* handle = create_and_attach(host, camera, k_fastBuffers, log, "fast.img", failure, k_fastRecord);
  if (handle == nullptr) return failure;
  failure += expect_answer("start", request(host, camera, ZYRAFN_CAP_STARTMODE, k_sequence), ZYRA_OK);
  simulated::transfer_info info;
  failure += simulated::wait_for_frames(host, camera, k_fastRecord, info);
  failure += expect_answer("stop", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
  const int32_t arrived = simulated::frames_arrived(host, camera);
  const int32_t kept = recorded_frames(proxy, handle);
  const int32_t missed = missed_frames(proxy, handle);
  // The camera numbers its frames from 0: the gaps before and between the kept frames' stamps are
  // the missed frames, and so are those after the last one unless the session was full by then.
  int32_t next = 0;
  int32_t gaps = 0;
  for (int32_t frame = 0; frame < kept; ++frame) {
    zyraframe record{};
    record.size = sizeof record;
    record.frame = frame;
    if (const int32_t locked = to_record(proxy, ZYRAFN_REC_LOCKFRAME, &record, sizeof record, handle);
        locked != ZYRA_OK) {
      failure += "recorded frame " + std::to_string(frame) + ": lock answered " + std::to_string(locked) + "; ";
      continue;
    }
    if (record.frameStamp < next) failure += "recorded frame " + std::to_string(frame) + " is out of order; ";
    gaps += std::max(record.frameStamp - next, 0);
    next = std::max(next, record.frameStamp + 1);
  }
  // The host counts the frames that reached its buffers; one that the grabber's ring overwrote
  // before its copy never did, though the camera sent it and the record misses it. The camera sent
  // every frame up to the last one kept.
  const int32_t sent = std::max(arrived, next);
  const int32_t after = sent - next;
  if (kept < k_fastRecord) {
    // The session never filled: every frame after the last kept one was missed too.
    if (kept + missed != sent)
      failure += std::to_string(kept) + " frames kept and " + std::to_string(missed) + " missed of " +
                 std::to_string(sent) + " sent; ";
    failure += expect_answer("frames missing from the stamps", gaps + after, missed);
  } else if (missed < gaps || missed > gaps + after) {
    // The session filled: the frames its queue dropped while the last kept ones were still being
    // written are missed as well, and those that came once it was full are neither kept nor missed.
    failure += std::to_string(missed) + " missed where the stamps leave out " + std::to_string(gaps) + " and " +
               std::to_string(after) + " came after the last kept frame; ";
  }
  // A missed frame also raises the record's lost-frame event, and only a missed one does.
  int32_t lost_mask = k_writerFrameLost | k_writerLostMarker;
  const int32_t heard = request(host, camera, ZYRAFN_LEGACY_WAIT, 0, &lost_mask, sizeof lost_mask);
  const bool lost_heard = heard >= 0 && (lost_mask & (k_writerFrameLost | k_writerLostMarker)) != 0;
  if (lost_heard != (missed > 0))
    failure += std::string("the lost-frame event ") + (lost_heard ? "came" : "did not come") + " with " +
               std::to_string(missed) + " frames missed; ";
  failure += expect_answer("close the record", to_record(proxy, ZYRAFN_REC_CLOSE, nullptr, 0, handle), ZYRA_OK);
  return failure + simulated::close_camera(host, camera);
}

TEST(analog_record, a_host_records_a_sequence_and_reads_every_frame_back) {
  in_fresh_module(k_registryWithBridge, record_a_sequence);
}

TEST(analog_record, the_cameras_and_the_records_lock_and_copy_agree_while_recording_and_after) {
  in_fresh_module(k_registryWithBridge, record_and_read_both_ways);
}

TEST(analog_record, a_thousand_frames_at_a_fast_pace_are_all_recorded_in_order_with_their_stamps) {
  for (const record_pace& pace : k_recordPaces) {
    SCOPED_TRACE(pace.what);
    in_fresh_module(k_registryWithBridge, [&pace](const sim::zyra_host& host, const std::string& log) {
      return record_a_thousand_frames(host, log, pace);
    });
  }
}

TEST(analog_record, a_camera_faster_than_the_disk_counts_every_frame_it_sent_as_kept_or_missed) {
  in_fresh_module(k_registryWithBridge, record_faster_than_the_disk);
}

TEST(analog_record, unloading_the_module_while_it_records_leaves_cleanly) {
  in_fresh_module(k_registryWithBridge, unload_while_recording, [](const std::string&) { return std::string(); });
}

}  // namespace
}  // namespace zyra::analog_record_tests
