// Frames of a camera whose data extraction is on: the camera keeps only the pixels of the regions
// the host marked and sends each frame as a run-length coded block. Every window a host copies out
// holds the sensor's pixels inside the regions and zeros outside, the block itself can be copied
// whole, each frame carries the camera's stamps, and a block whose size word is wrong reaches the
// host as its error, never as a frame. The same holds whether the module copies each block into
// its ring or the grabber writes it straight into the module's buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string>
#include <vector>

#include "analog_camera.h"
#include "sensor_pixels.h"
#include "sim/bridge/brgsim.h"
#include "simulated_camera.h"
#include "zyra/host.h"

namespace zyra {
namespace {

using analog::k_registryWithBridge;
using analog::request;
using simulated::bridge_controls;
using simulated::hex;

constexpr uint64_t k_onlyChannel = 0x5A000001;
// The same head, its frames copied into the module's ring, or written there by its grabber.
struct camera_case {
  const char* model;
  bool direct;
};
constexpr camera_case k_cameras[] = {{"Z50145-20C", false}, {"Z50145-20C-60", true}};
constexpr int32_t k_extractionMode = 0x00400620;
constexpr int32_t k_on = 2;
constexpr int32_t k_width = 2048;
constexpr int32_t k_height = 2048;
constexpr int32_t k_bits = 16;
constexpr int32_t k_frames = 3;
// Long enough for a frame of this size made and reduced under the thread sanitizer beside other
// builds (over a second unloaded); no wait here is meant to time out.
constexpr int32_t k_frameWaitMs = 20000;
constexpr uint16_t k_untouched = 0xA5A5;
// The camera's clock runs in microseconds, one frame period a frame.
constexpr int64_t k_framePeriodMicros = 33000;
constexpr int32_t k_blockSize = static_cast<int32_t>(0x84004004);
constexpr int32_t k_blockOverrun = static_cast<int32_t>(0x84004005);
constexpr int32_t k_invalidImage = static_cast<int32_t>(0x80000321);

// The regions the host marks, left, top, right and bottom inclusive: one large, and one small
// region at the sensor's far corner.
struct rectangle {
  int16_t left, top, right, bottom;
  bool holds(int32_t x, int32_t y) const { return x >= left && x <= right && y >= top && y <= bottom; }
};
constexpr rectangle k_regions[] = {{100, 40, 299, 139}, {2040, 2044, 2047, 2047}};

bool in_a_region(int32_t x, int32_t y) {
  for (const rectangle& region : k_regions)
    if (region.holds(x, y)) return true;
  return false;
}

// The host's region data block: its size and kind, rectangles as the region type, where they lie
// and their bytes.
std::string give_regions(const sim::zyra_host& host, void* camera) {
  constexpr int32_t k_blockBytes = 40;
  constexpr int32_t k_regionKind = 1;
  constexpr int32_t k_rectangles = 2;
  std::vector<uint8_t> block(k_blockBytes, 0);
  const void* regions = k_regions;
  const auto bytes = static_cast<uint32_t>(sizeof k_regions);
  std::memcpy(block.data(), &k_blockBytes, 4);
  std::memcpy(block.data() + 4, &k_regionKind, 4);
  std::memcpy(block.data() + 20, &k_rectangles, 4);
  std::memcpy(block.data() + 24, &regions, sizeof regions);
  std::memcpy(block.data() + 32, &bytes, 4);
  return expect_answer("regions", request(host, camera, ZYRAFN_DEV_SETDATA, 0, block.data(), k_blockBytes), ZYRA_OK);
}

// The camera opened with its regions marked and its extraction on, a sequence started and its
// frames stepped by hand; null when that fails, with the reason.
void* start_extracting(const sim::zyra_host& host, const bridge_controls& bridge, const char* model,
                       std::string& failure) {
  void* camera = simulated::open_only_camera(host, model, failure);
  if (camera == nullptr || !bridge.complete()) {
    failure += "no camera, or the bridge's test entries are missing; ";
    return nullptr;
  }
  bridge.manual(1);
  failure += give_regions(host, camera);
  failure += expect_answer("extraction on", host.set_property(camera, k_extractionMode, k_on), ZYRA_OK);
  failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, k_frames), ZYRA_OK);
  failure += expect_answer("start", request(host, camera, ZYRAFN_CAP_STARTMODE, analog::k_sequence), ZYRA_OK);
  return failure.empty() ? camera : nullptr;
}

int32_t wait_once(const sim::zyra_host& host, void* camera) {
  int32_t mask = ZYRAEVENT_FRAMEREADY;
  return request(host, camera, ZYRAFN_LEGACY_WAIT, k_frameWaitMs, &mask, sizeof mask);
}

// A window the host copies out of a frame.
struct window_case {
  const char* name;
  int32_t left, top, width, height;
};

constexpr window_case k_windows[] = {
    {"the whole image", 0, 0, k_width, k_height},   {"inside a region", 120, 50, 64, 32},
    {"across a region's corner", 280, 130, 40, 20}, {"across the corner region's edge", 2030, 2040, 18, 8},
    {"outside every region", 1000, 1000, 16, 16},
};

zyraframe frame_record(int32_t index, const window_case& window, std::vector<uint16_t>& pixels) {
  pixels.assign(static_cast<size_t>(window.width) * static_cast<size_t>(window.height), k_untouched);
  zyraframe record{};
  record.size = sizeof record;
  record.frame = index;
  record.data = pixels.data();
  record.rowBytes = window.width * 2;
  record.width = window.width;
  record.height = window.height;
  record.left = window.left;
  record.top = window.top;
  return record;
}

// The window of frame `index` copied out holds camera frame `index`'s pixels in the regions and
// zeros elsewhere.
std::string check_window(const sim::zyra_host& host, void* camera, int32_t index, const window_case& window) {
  std::vector<uint16_t> pixels;
  zyraframe record = frame_record(index, window, pixels);
  const std::string which = std::string(window.name) + " of frame " + std::to_string(index) + ": ";
  const int32_t copied = request(host, camera, ZYRAFN_BUF_COPYFRAME, 0, &record, sizeof record);
  if (copied != ZYRA_OK) return which + "the copy answered " + hex(copied) + "; ";
  int64_t wrong = 0;
  std::string first;
  for (int32_t y = 0; y < window.height; ++y) {
    for (int32_t x = 0; x < window.width; ++x) {
      const int32_t sx = window.left + x;
      const int32_t sy = window.top + y;
      const uint32_t expected = in_a_region(sx, sy) ? simulated::sensor_value(index, sx, sy, k_bits) : 0;
      const uint16_t got = pixels[static_cast<size_t>(y) * window.width + x];
      if (got == expected) continue;
      if (wrong++ == 0)
        first = " (sensor " + std::to_string(sx) + ", " + std::to_string(sy) + ": " + std::to_string(got) + ", not " +
                std::to_string(expected) + ")";
    }
  }
  return wrong == 0 ? std::string{} : which + std::to_string(wrong) + " pixels are wrong" + first + "; ";
}

constexpr uint32_t k_wholeBlock = 0x10000000;  // the host asks for the data-reduced block itself

// Frame `index` copied as the block the camera sent into `block`, which has a whole frame's room;
// the copy's answer.
int32_t copy_block(const sim::zyra_host& host, void* camera, int32_t index, std::vector<uint8_t>& block) {
  constexpr int32_t k_rowBytes = 4096;
  block.assign(static_cast<size_t>(k_rowBytes) * k_height, 0);
  zyraframe record{};
  record.size = sizeof record;
  record.option = k_wholeBlock;
  record.frame = index;
  record.data = block.data();
  record.rowBytes = k_rowBytes;
  record.width = k_width;
  record.height = k_height;
  return request(host, camera, ZYRAFN_BUF_COPYFRAME, 0, &record, sizeof record);
}

template <typename Word>
Word word_at(const std::vector<uint8_t>& block, size_t at) {
  Word word{};
  if (at + sizeof word <= block.size()) std::memcpy(&word, block.data() + at, sizeof word);
  return word;
}

// The block of frame `index`: tagged, its sensor's rows of pixels, a size that fits, and the
// frame counter big-endian 20 bytes before its end.
std::string check_block(const sim::zyra_host& host, void* camera, int32_t index) {
  std::vector<uint8_t> block;
  const std::string which = "the block of frame " + std::to_string(index) + ": ";
  const int32_t copied = copy_block(host, camera, index, block);
  if (copied != ZYRA_OK) return which + "the copy answered " + hex(copied) + "; ";
  constexpr size_t k_counterBack = 20;
  const auto size = word_at<uint32_t>(block, 12);
  if (std::memcmp(block.data(), "VTRI", 4) != 0 || word_at<uint16_t>(block, 20) != k_width ||
      word_at<uint16_t>(block, 22) != k_height || size < k_counterBack || size > block.size())
    return which + "its header is wrong; ";
  const int32_t counter = block[size - k_counterBack] << 8 | block[size - k_counterBack + 1];
  return counter == index ? std::string{} : which + "its counter is " + std::to_string(counter) + "; ";
}

// Frame `index` copied into a destination a byte short of what the copy would write, between
// guard bytes: the block itself into one row, either way, and the decoded window with rows a byte
// short of its pixels. Each is refused, and nothing around the destination changes.
std::string check_short_destinations(const sim::zyra_host& host, void* camera, int32_t index) {
  std::vector<uint8_t> whole;
  if (copy_block(host, camera, index, whole) != ZYRA_OK) return {};
  const auto block_bytes = static_cast<int32_t>(word_at<uint32_t>(whole, 12));
  struct short_case {
    const char* name;
    uint32_t option;
    int32_t rowBytes;
    int32_t height;
  };
  const short_case cases[] = {
      {"the block", k_wholeBlock, block_bytes - 1, 1},
      {"the block upwards", k_wholeBlock, 1 - block_bytes, 1},
      {"the decoded window", 0, 2 * k_width - 1, k_height},
  };
  constexpr size_t k_guard = 64;
  constexpr uint8_t k_guardByte = 0xA5;
  std::string failure;
  for (const short_case& each : cases) {
    const auto bytes = static_cast<size_t>(std::abs(each.rowBytes)) * static_cast<size_t>(each.height);
    std::vector<uint8_t> memory(bytes + 2 * k_guard, k_guardByte);
    zyraframe record{};
    record.size = sizeof record;
    record.option = each.option;
    record.frame = index;
    record.data = memory.data() + k_guard + (each.rowBytes < 0 ? bytes + each.rowBytes : 0);
    record.rowBytes = each.rowBytes;
    record.width = k_width;
    record.height = each.height;
    const std::string which = std::string(each.name) + " of frame " + std::to_string(index) + ": ";
    const int32_t answer = request(host, camera, ZYRAFN_BUF_COPYFRAME, 0, &record, sizeof record);
    if (answer != ZYRAERR_INVALIDPARAM) failure += which + "a destination a byte short answered " + hex(answer) + "; ";
    const auto guard_intact = [&](auto from) {
      return std::all_of(from, from + k_guard, [](uint8_t b) { return b == k_guardByte; });
    };
    if (!guard_intact(memory.begin()) || !guard_intact(memory.end() - k_guard))
      failure += which + "the copy wrote outside its destination; ";
  }
  return failure;
}

// Frame `index` locked: the module's decoded frame, the regions' pixels and zeros elsewhere.
std::string check_locked(const sim::zyra_host& host, void* camera, int32_t index) {
  zyraframe record{};
  record.size = sizeof record;
  record.frame = index;
  const std::string which = "locked frame " + std::to_string(index) + ": ";
  const int32_t locked = request(host, camera, ZYRAFN_BUF_LOCKFRAME, 0, &record, sizeof record);
  if (locked != ZYRA_OK || record.data == nullptr) return which + "the lock answered " + hex(locked) + "; ";
  if (record.width != k_width || record.height != k_height || record.rowBytes < 2 * k_width)
    return which + "its size is wrong; ";
  int64_t wrong = 0;
  for (int32_t y = 0; y < k_height; ++y) {
    const auto* row = static_cast<const uint8_t*>(record.data) + static_cast<std::ptrdiff_t>(y) * record.rowBytes;
    for (int32_t x = 0; x < k_width; ++x) {
      uint16_t got = 0;
      std::memcpy(&got, row + 2 * x, sizeof got);
      wrong += got != (in_a_region(x, y) ? simulated::sensor_value(index, x, y, k_bits) : 0) ? 1 : 0;
    }
  }
  return wrong == 0 ? std::string{} : which + std::to_string(wrong) + " pixels are wrong; ";
}

// The stamps of frame `index` as a one-pixel copy reports them.
zyraframe stamps_of(const sim::zyra_host& host, void* camera, int32_t index, int32_t& answer) {
  std::vector<uint16_t> pixels;
  zyraframe record = frame_record(index, {"a pixel", 0, 0, 1, 1}, pixels);
  answer = request(host, camera, ZYRAFN_BUF_COPYFRAME, 0, &record, sizeof record);
  record.data = nullptr;
  return record;
}

int64_t micros_of(const zyraframe& record) {
  constexpr int64_t k_microsASecond = 1000000;
  return int64_t{record.stampSeconds} * k_microsASecond + record.stampMicroseconds;
}

std::string copy_out_frames(const sim::zyra_host& host, const char* model) {
  std::string failure;
  const bridge_controls bridge;
  void* camera = start_extracting(host, bridge, model, failure);
  if (camera == nullptr) return failure;
  for (int32_t frame = 0; frame < k_frames && failure.empty(); ++frame) {
    if (bridge.step(k_onlyChannel, 1) != 1) failure += "frame " + std::to_string(frame) + " did not come; ";
    failure += expect_answer("the wait", wait_once(host, camera), ZYRA_OK);
    for (const window_case& window : k_windows) failure += check_window(host, camera, frame, window);
    failure += check_block(host, camera, frame);
    failure += check_short_destinations(host, camera, frame);
    failure += check_locked(host, camera, frame);
  }
  int32_t answer = 0;
  const zyraframe first = stamps_of(host, camera, 0, answer);
  for (int32_t frame = 0; frame < k_frames && failure.empty(); ++frame) {
    const zyraframe record = stamps_of(host, camera, frame, answer);
    failure += expect_answer("the stamps", answer, ZYRA_OK);
    failure += expect_answer("frame stamp", record.frameStamp, frame);
    if (micros_of(record) - micros_of(first) != frame * k_framePeriodMicros)
      failure += "frame " + std::to_string(frame) + " is stamped " +
                 std::to_string(micros_of(record) - micros_of(first)) + " us after the first; ";
  }
  return failure + simulated::close_camera(host, camera);
}

TEST(reduced_frames, a_copied_window_holds_the_regions_pixels_and_zeros_elsewhere_with_the_cameras_stamps) {
  for (const camera_case& camera : k_cameras) {
    in_fresh_module(k_registryWithBridge, [&](const sim::zyra_host& host, const std::string& log) {
      std::string failure = copy_out_frames(host, camera.model);
      // 0x1B40 hands the grabber the module's buffers to capture into.
      if ((read_log(log).find(" 1B40 ") != std::string::npos) != camera.direct)
        failure += "the frames did not take the way the camera's grabber offers; ";
      return failure.empty() ? failure : std::string(camera.model) + ": " + failure;
    });
  }
}

// A block whose size word is wrong, and what the host gets for it.
struct block_case {
  const char* name;
  uint32_t sizeWord;
  int32_t waitAnswer;   // the wait for the frame
  int32_t lockAnswer;   // locking it
  int32_t copyAnswer;   // copying a window of it: a block that is not valid is passed over
  int32_t frameStamp;   // what a copy that succeeds reports: -1 for a block whose header is wrong
  int32_t blockAnswer;  // copying the block itself, which must fit the host's buffer
};

constexpr block_case k_blocks[] = {
    {"a size of 0", 0, k_invalidImage, k_blockSize, ZYRA_OK, -1, k_blockSize},
    {"a size beyond the frame", 0xFFFFFFF0u, k_invalidImage, k_blockSize, ZYRA_OK, -1, k_blockSize},
    // The header and its trailer fit, but the rows run on past the block's end.
    {"a size that cuts the rows off", 8192, ZYRA_OK, k_blockOverrun, k_blockOverrun, 0, ZYRA_OK},
};

// One good frame, then the faulty block while the host waits, then a good one again.
std::string run_into_block(const sim::zyra_host& host, const char* model, const block_case& block) {
  std::string failure;
  const bridge_controls bridge;
  void* camera = start_extracting(host, bridge, model, failure);
  if (camera == nullptr) return failure;
  if (bridge.step(k_onlyChannel, 1) != 1) failure += "the first frame did not come; ";
  failure += expect_answer("the first wait", wait_once(host, camera), ZYRA_OK);

  std::future<int32_t> waiter = std::async(std::launch::async, [&] { return wait_once(host, camera); });
  if (bridge.fault(k_onlyChannel, BRGSIM_BLOCK_SIZE, static_cast<int32_t>(block.sizeWord)) != 1)
    failure += "the bridge refused the fault; ";
  if (bridge.step(k_onlyChannel, 1) != 1) failure += "the faulty frame did not come; ";
  failure += expect_answer("the wait", waiter.get(), block.waitAnswer);
  zyraframe record{};
  record.size = sizeof record;
  record.frame = 1;
  failure += expect_answer("locking it", request(host, camera, ZYRAFN_BUF_LOCKFRAME, 0, &record, sizeof record),
                           block.lockAnswer);
  // Whatever the copy of a window answers, it leaves the host's buffer as it was.
  std::vector<uint16_t> pixels;
  const window_case window{"inside a region", 120, 50, 64, 32};
  record = frame_record(1, window, pixels);
  failure += expect_answer("copying it", request(host, camera, ZYRAFN_BUF_COPYFRAME, 0, &record, sizeof record),
                           block.copyAnswer);
  for (const uint16_t pixel : pixels) {
    if (pixel == k_untouched) continue;
    failure += "the copy wrote into the host's buffer; ";
    break;
  }
  if (block.copyAnswer == ZYRA_OK) failure += expect_answer("its frame stamp", record.frameStamp, block.frameStamp);
  std::vector<uint8_t> copied;
  failure += expect_answer("copying its block", copy_block(host, camera, 1, copied), block.blockAnswer);
  failure += check_window(host, camera, 0, window);
  if (bridge.step(k_onlyChannel, 1) != 1) failure += "the frame after it did not come; ";
  failure += expect_answer("the wait after it", wait_once(host, camera), ZYRA_OK);
  failure += check_window(host, camera, 2, window);
  return failure + simulated::close_camera(host, camera);
}

TEST(reduced_frames, a_block_with_a_wrong_size_word_reaches_the_host_as_its_error) {
  for (const camera_case& camera : k_cameras) {
    for (const block_case& block : k_blocks) {
      in_fresh_module(k_registryWithBridge, [&](const sim::zyra_host& host, const std::string&) {
        const std::string failure = run_into_block(host, camera.model, block);
        return failure.empty() ? failure : std::string(camera.model) + ", " + block.name + ": " + failure;
      });
    }
  }
}

// The grabber of the Z50145-20C-60 writes each block straight into the module's buffer of its
// frame, round its ring of buffers, until the buffer is full. A block that outgrows the frame then
// lies cut in a buffer that held a valid block a ring before: the host hears the size error, not
// that old frame again with its old stamps. Such a frame is still the newest: a lock decodes it as
// it decodes every data-reduced frame and meets the size error, and a window copied out of it is
// passed over, its stamps saying that its block is not valid. The frame after it is good again.
TEST(reduced_frames, a_block_larger_than_the_buffer_captured_straight_in_reaches_the_host_as_its_error) {
  in_fresh_module(k_registryWithBridge, [&](const sim::zyra_host& host, const std::string& log) {
    std::string failure;
    const bridge_controls bridge;
    void* camera = start_extracting(host, bridge, "Z50145-20C-60", failure);
    if (camera == nullptr) return failure;
    // More than the grabber's ring holds for the three frames of the host.
    constexpr int32_t k_goodFrames = 16;
    for (int32_t frame = 0; frame < k_goodFrames && failure.empty(); ++frame) {
      if (bridge.step(k_onlyChannel, 1) != 1) failure += "frame " + std::to_string(frame) + " did not come; ";
      failure += expect_answer("the wait", wait_once(host, camera), ZYRA_OK);
    }
    std::future<int32_t> waiter = std::async(std::launch::async, [&] { return wait_once(host, camera); });
    constexpr int32_t k_frameBytes = k_width * k_height * 2;
    if (bridge.fault(k_onlyChannel, BRGSIM_BLOCK_GROWTH, k_frameBytes) != 1)
      failure += "the bridge refused the fault; ";
    if (bridge.step(k_onlyChannel, 1) != 1) failure += "the large frame did not come; ";
    failure += expect_answer("the wait for the large frame", waiter.get(), k_invalidImage);
    zyraframe record{};
    record.size = sizeof record;
    record.frame = -1;
    failure += expect_answer("locking it", request(host, camera, ZYRAFN_BUF_LOCKFRAME, 0, &record, sizeof record),
                             k_blockSize);
    std::vector<uint16_t> pixels;
    const window_case window{"inside a region", 120, 50, 64, 32};
    record = frame_record(-1, window, pixels);
    failure +=
        expect_answer("copying it", request(host, camera, ZYRAFN_BUF_COPYFRAME, 0, &record, sizeof record), ZYRA_OK);
    failure += expect_answer("the copy's frame stamp", record.frameStamp, -1);
    if (std::ranges::any_of(pixels, [](uint16_t pixel) { return pixel != k_untouched; }))
      failure += "the copy wrote into the host's buffer; ";
    if (bridge.step(k_onlyChannel, 1) != 1) failure += "the frame after it did not come; ";
    failure += expect_answer("the wait after it", wait_once(host, camera), ZYRA_OK);
    int32_t answer = 0;
    const zyraframe after = stamps_of(host, camera, -1, answer);
    failure += expect_answer("copying the frame after it", answer, ZYRA_OK);
    failure += expect_answer("the frame stamp after it", after.frameStamp, k_goodFrames + 1);
    if (read_log(log).find(" 1B40 ") == std::string::npos) failure += "the frames were not captured straight in; ";
    return failure + simulated::close_camera(host, camera);
  });
}

}  // namespace
}  // namespace zyra
