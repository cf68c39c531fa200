// Frames a host copies out of the module's buffers: a window of a captured frame lands in the
// host's own buffer, row by row at the host's spacing, holding exactly the simulated sensor's pixels
// of that window; a window that leaves the image, is empty or has nowhere to go is refused. The
// older display bits are the frame's samples mapped through the host's display range, bottom-up.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "analog_camera.h"
#include "sensor_pixels.h"
#include "simulated_camera.h"
#include "zyra/host.h"

namespace zyra {
namespace {

using analog::k_registryWithBridge;
using analog::request;

constexpr int32_t k_width = 512;
constexpr int32_t k_height = 512;
constexpr int32_t k_frames = 2;
constexpr int32_t k_snap = 0;
constexpr uint32_t k_primaryBufferMode = 0x00FF1010;
constexpr int32_t k_bufferAuto = 1;
constexpr int32_t k_bufferDirect = 2;
constexpr int32_t k_invalidParam = static_cast<int32_t>(0x80000808);
constexpr uint8_t k_untouched = 0xA5;

// The simulated camera's pixel: frame n at sensor position (x, y), 8 bits.
uint8_t expected_pixel(int32_t frame, int32_t x, int32_t y) {
  return static_cast<uint8_t>(sim::sensor_value(frame, x, y, 8));
}

// A window the host asks to copy, the room it gives each row, and what the module answers.
struct copy_case {
  const char* name;
  int32_t left;
  int32_t top;
  int32_t width;
  int32_t height;
  int32_t rowBytes;
  int32_t answer;
};

// Copies the window of `asked` out of frame `index` into a host buffer and checks every byte of it:
// the window's pixels where they belong, and the padding of each row and everything after the last
// untouched.
std::string copy_window(const sim::zyra_host& host, void* camera, int32_t index, const copy_case& asked) {
  const int32_t rows = asked.height > 0 ? asked.height : 1;
  const int32_t room = asked.rowBytes > 0 ? asked.rowBytes : k_width;
  std::vector<uint8_t> destination(static_cast<size_t>(room) * static_cast<size_t>(rows + 1), k_untouched);
  zyraframe record{};
  record.size = sizeof record;
  record.frame = index;
  record.data = destination.data();
  record.rowBytes = asked.rowBytes;
  record.width = asked.width;
  record.height = asked.height;
  record.left = asked.left;
  record.top = asked.top;
  const std::string which = std::string{asked.name} + ", frame " + std::to_string(index) + ": ";
  const int32_t copied = request(host, camera, ZYRAFN_BUF_COPYFRAME, 0, &record, sizeof record);
  if (copied != asked.answer) return which + "the copy answered " + simulated::hex(copied) + "; ";
  if (record.frame != index) return which + "the record's index became " + std::to_string(record.frame) + "; ";
  int64_t wrong = 0;
  for (int32_t y = 0; y <= rows; ++y) {
    for (int32_t x = 0; x < room; ++x) {
      const bool inside = asked.answer == ZYRA_OK && y < asked.height && x < asked.width;
      const uint8_t expected = inside ? expected_pixel(index, asked.left + x, asked.top + y) : k_untouched;
      wrong += destination[static_cast<size_t>(y) * room + x] != expected ? 1 : 0;
    }
  }
  return wrong == 0 ? std::string{} : which + std::to_string(wrong) + " bytes of the host's buffer are wrong; ";
}

constexpr copy_case k_copyCases[] = {
    {"the whole image", 0, 0, k_width, k_height, k_width, ZYRA_OK},
    {"a window in the middle, rows wider than it", 37, 21, 100, 50, 128, ZYRA_OK},
    {"a window at the far corner", k_width - 3, k_height - 2, 3, 2, 3, ZYRA_OK},
    {"a single pixel", 5, 7, 1, 1, 4, ZYRA_OK},
    {"the full width moved right", 10, 0, k_width, 4, k_width, k_invalidParam},
    {"past the bottom", 0, k_height - 1, 8, 2, 8, k_invalidParam},
    {"no width", 0, 0, 0, 4, 8, k_invalidParam},
    {"a negative left", -1, 0, 8, 4, 8, k_invalidParam},
    {"a negative top", 0, -1, 8, 4, 8, k_invalidParam},
    {"no room a row", 0, 0, 8, 4, 0, k_invalidParam},
    {"a width that wraps when added to left", 1, 0, INT32_MAX, 1, 8, k_invalidParam},
};

// Every window of the table from each frame of a snap, whether the grabber copied the frames into
// the module's buffers or captured them there directly.
TEST(copied_frames, a_window_copied_out_holds_exactly_the_sensors_pixels_in_both_primary_buffer_modes) {
  for (const int32_t bufferMode : {k_bufferAuto, k_bufferDirect}) {
    in_fresh_module(k_registryWithBridge, [&](const sim::zyra_host& host, const std::string&) {
      std::string failure;
      void* camera = simulated::open_only_camera(host, "direct", failure);
      if (camera == nullptr) return failure;
      failure +=
          expect_answer("primary buffer mode", host.set_property(camera, k_primaryBufferMode, bufferMode), ZYRA_OK);
      failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, k_frames), ZYRA_OK);
      failure += expect_answer("snap", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRA_OK);
      simulated::transfer_info info;
      if (failure.empty()) failure += simulated::wait_for_frames(host, camera, k_frames, info);
      for (int32_t frame = 0; frame < k_frames && failure.empty(); ++frame) {
        for (const copy_case& asked : k_copyCases) failure += copy_window(host, camera, frame, asked);
      }
      failure += simulated::close_camera(host, camera);
      return failure.empty() ? failure : "buffer mode " + std::to_string(bufferMode) + ": " + failure;
    });
  }
}

constexpr uint32_t k_bitPerChannel = 0x00420130;

// A display range the host sets and the display bits it asks for: the samples `low` to `high` map
// onto the display values `darkest` to `brightest`.
struct display_case {
  const char* name;
  int32_t bitsType;  // 1 one byte a pixel, 4 three equal bytes
  int32_t low;
  int32_t high;
  int32_t darkest;
  int32_t brightest;
};

// The display value of `sample`: below the range the darkest, from its top the brightest, and
// in between the straight line from one to the other, cut to a whole value.
uint8_t display_value(const display_case& asked, uint32_t sample) {
  const auto value = static_cast<int64_t>(sample);
  if (value < asked.low) return static_cast<uint8_t>(asked.darkest);
  if (value >= asked.high) return static_cast<uint8_t>(asked.brightest);
  return static_cast<uint8_t>(asked.darkest +
                              (value - asked.low) * (asked.brightest - asked.darkest) / (asked.high - asked.low));
}

constexpr display_case k_displays[] = {
    {"grey bytes over part of the samples", 1, 100, 1100, 20, 220},
    {"three bytes a pixel over part of the samples", 4, 100, 1100, 20, 220},
    {"grey bytes over a narrow range", 1, 500, 520, 0, 255},
};

// The display bitmap of frame `index` of a `w` x `h` camera, `bits` a sample: bottom-up rows of
// the display values of the sensor's pixels.
std::string check_display(const sim::zyra_host& host, void* camera, int32_t index, const display_case& asked, int32_t w,
                          int32_t h, int32_t bits) {
  uint8_t* bitmap = nullptr;
  int32_t rowBytes = 0;
  const std::string which = std::string{asked.name} + ", frame " + std::to_string(index) + ": ";
  const int32_t locked = request(host, camera, ZYRAFN_LEGACY_LOCKBITS, index, &bitmap, 0, &rowBytes);
  if (locked != ZYRA_OK || bitmap == nullptr) return which + "the lock answered " + simulated::hex(locked) + "; ";
  const int32_t pixelBytes = asked.bitsType == 4 ? 3 : 1;
  constexpr int32_t k_rowAlignment = 4;
  const int32_t expectedRowBytes = (w * pixelBytes + k_rowAlignment - 1) / k_rowAlignment * k_rowAlignment;
  if (rowBytes != expectedRowBytes) return which + std::to_string(rowBytes) + " bytes a row; ";
  int64_t wrong = 0;
  std::string first;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = bitmap + static_cast<ptrdiff_t>(h - 1 - y) * rowBytes;
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t expected = display_value(asked, simulated::sensor_value(index, x, y, bits));
      for (int32_t byte = 0; byte < pixelBytes; ++byte) {
        const uint8_t got = row[static_cast<ptrdiff_t>(x) * pixelBytes + byte];
        if (got == expected) continue;
        if (wrong++ == 0)
          first = " (sensor " + std::to_string(x) + ", " + std::to_string(y) + ": " + std::to_string(got) + ", not " +
                  std::to_string(expected) + ")";
      }
    }
  }
  const int32_t unlocked = request(host, camera, ZYRAFN_LEGACY_UNLOCKBITS);
  std::string failure = expect_answer("unlock the bits", unlocked, ZYRA_OK);
  return wrong == 0 ? failure : failure + which + std::to_string(wrong) + " display bytes are wrong" + first + "; ";
}

// The older display bits of a 16-bit camera's frames, through each display range and bits type.
TEST(copied_frames, display_bits_map_each_sample_through_the_hosts_range_bottom_up) {
  constexpr int32_t k_sensorWidth = 640;
  constexpr int32_t k_sensorHeight = 480;
  in_fresh_module(k_registryWithBridge, [&](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    void* camera = simulated::open_only_camera(host, "Z6102-80", failure);
    if (camera == nullptr) return failure;
    const int32_t bits = static_cast<int32_t>(host.get_property(camera, k_bitPerChannel).value_or(0));
    failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, k_frames), ZYRA_OK);
    failure += expect_answer("snap", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRA_OK);
    simulated::transfer_info info;
    if (failure.empty()) failure += simulated::wait_for_frames(host, camera, k_frames, info);
    for (const display_case& asked : k_displays) {
      if (!failure.empty()) break;
      int32_t bitsType = asked.bitsType;
      failure += expect_answer("bits type", request(host, camera, ZYRAFN_LEGACY_SETBITSTYPE, 0, &bitsType, 4), ZYRA_OK);
      auto* lowest = reinterpret_cast<void*>(static_cast<intptr_t>(asked.low));
      failure += expect_answer("input range",
                               request(host, camera, ZYRAFN_LEGACY_SETBITSINPUTRANGE, asked.high, nullptr, 0, lowest),
                               ZYRA_OK);
      auto* darkest = reinterpret_cast<void*>(static_cast<intptr_t>(asked.darkest));
      failure += expect_answer(
          "output range", request(host, camera, ZYRAFN_LEGACY_SETBITSOUTPUTRANGE, asked.brightest, nullptr, 0, darkest),
          ZYRA_OK);
      for (int32_t frame = 0; frame < k_frames && failure.empty(); ++frame)
        failure += check_display(host, camera, frame, asked, k_sensorWidth, k_sensorHeight, bits);
    }
    return failure + simulated::close_camera(host, camera);
  });
}

}  // namespace
}  // namespace zyra
