// Frames of 12-bit samples that the grabber hands over packed, two in three bytes, and the module
// unpacks as the host reads them. A Z50145-20C set to 12 bits, with direct capture kept for the
// times it is asked for, takes its samples packed into the module's buffers; captured straight into
// them, it takes one sample a 16-bit word. Either way each frame the host locks, and each window it
// copies out, holds the sensor's 12-bit pixels.
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analog_camera.h"
#include "platform/registry.h"
#include "sensor_pixels.h"
#include "simulated_camera.h"
#include "zyra/host.h"

namespace zyra {
namespace {

using analog::k_registryWithBridge;
using analog::request;
using simulated::hex;

constexpr const char* k_model = "Z50145-20C";
constexpr int32_t k_side = 2048;
constexpr int32_t k_bitPerChannel = 0x00420130;
constexpr int32_t k_imagePixelType = 0x00420270;
constexpr int32_t k_twelveBits = 12;
constexpr int32_t k_frames = 2;
constexpr int32_t k_snap = 0;
constexpr uint8_t k_untouched = 0xA5;

// Direct capture only while a record file takes the frames or when asked: otherwise the module
// leaves the samples packed for its own copier.
void keep_direct_capture_for_when_asked() {
  constexpr int32_t k_on = 1;
  platform::registry_key modules =
      platform::registry_key::create(platform::registry_root::local_machine, k_interfacesKey);
  modules.set("force.extra.primary.buffer", platform::registry_type::dword,
              std::span(reinterpret_cast<const uint8_t*>(&k_on), sizeof k_on));
}

std::string check_locked(const sim::zyra_host& host, void* camera, int32_t frame) {
  zyraframe record{};
  record.size = sizeof record;
  record.frame = frame;
  const int32_t locked = request(host, camera, ZYRAFN_BUF_LOCKFRAME, 0, &record, sizeof record);
  if (locked != ZYRA_OK) return "locking frame " + std::to_string(frame) + " answered " + hex(locked) + "; ";
  if (record.width != k_side || record.height != k_side)
    return "the locked frame is " + std::to_string(record.width) + " x " + std::to_string(record.height) + "; ";
  return simulated::check_sensor_pixels(record, frame, {.bits = k_twelveBits});
}

using window = simulated::image_window;

// A window of the image, copied into a buffer with a spare pixel a row and a spare row that stay
// untouched.
std::string check_copied(const sim::zyra_host& host, void* camera, int32_t frame, const window& asked) {
  constexpr int32_t k_sampleBytes = 2;
  const int32_t rowBytes = (asked.width + 1) * k_sampleBytes;
  std::vector<uint8_t> destination(static_cast<size_t>(rowBytes) * static_cast<size_t>(asked.height + 1), k_untouched);
  zyraframe record = simulated::copy_record(frame, asked, destination.data(), rowBytes);
  const std::string which = std::string{asked.name} + ", frame " + std::to_string(frame) + ": ";
  const int32_t copied = request(host, camera, ZYRAFN_BUF_COPYFRAME, 0, &record, sizeof record);
  if (copied != ZYRA_OK) return which + "the copy answered " + hex(copied) + "; ";
  std::string failure =
      simulated::check_sensor_pixels(record, frame, {.left = asked.left, .top = asked.top, .bits = k_twelveBits});
  bool spareTouched = false;
  for (int32_t y = 0; y <= asked.height; ++y) {
    for (int32_t x = 0; x <= asked.width; ++x) {
      if (x < asked.width && y < asked.height) continue;
      const size_t at = static_cast<size_t>(y) * rowBytes + static_cast<size_t>(x) * k_sampleBytes;
      spareTouched = spareTouched || destination[at] != k_untouched || destination[at + 1] != k_untouched;
    }
  }
  if (spareTouched) failure += "bytes beyond the window were written; ";
  return failure.empty() ? failure : which + failure;
}

// The camera at 12 bits, its frames locked whole and copied out by windows: the whole image,
// windows that start at an odd column and one of an odd width, and the far corner.
void check_twelve_bit_frames(bool packedForTheCopier) {
  constexpr window k_windows[] = {{"the whole image", 0, 0, k_side, k_side},
                                  {"a window at an odd column", 301, 17, 64, 40},
                                  {"a window of odd width", 6, 1001, 33, 21},
                                  {"the far corner", k_side - 3, k_side - 2, 3, 2}};
  in_fresh_module(k_registryWithBridge, [&](const sim::zyra_host& host, const std::string&) {
    if (packedForTheCopier) keep_direct_capture_for_when_asked();
    std::string failure;
    void* camera = simulated::open_only_camera(host, k_model, failure);
    if (camera == nullptr) return failure;
    failure += expect_answer("12 bits", host.set_property(camera, k_bitPerChannel, k_twelveBits), ZYRA_OK);
    const double mono16 = simulated::k_pixelTypeMono16;
    if (host.get_property(camera, k_imagePixelType) != mono16) failure += "the image is not of 16-bit samples; ";
    failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, k_frames), ZYRA_OK);
    failure += expect_answer("snap", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRA_OK);
    simulated::transfer_info info;
    if (failure.empty()) failure += simulated::wait_for_frames(host, camera, k_frames, info);
    for (int32_t frame = 0; frame < k_frames && failure.empty(); ++frame) {
      failure += check_locked(host, camera, frame);
      for (const window& asked : k_windows) failure += check_copied(host, camera, frame, asked);
    }
    return failure + simulated::close_camera(host, camera);
  });
}

TEST(packed_frames, twelve_bit_samples_unpack_into_the_sensors_pixels_whole_and_by_window) {
  check_twelve_bit_frames(true);
}

// Captured straight into the buffers, the camera's 12-bit samples arrive one to a 16-bit word and
// the host reads them as the sensor gave them, never with bits above the twelve.
TEST(packed_frames, twelve_bit_samples_captured_straight_in_keep_their_twelve_bits) { check_twelve_bit_frames(false); }

// The format code of the last pixel format the module gave the grabber, from the first bytes of
// its block in the log; 0 when it gave none.
uint32_t last_format_code(const std::string& log) {
  constexpr std::string_view k_data = "data=";
  constexpr std::size_t k_codeAt = 8;  // hex digits of the flag word before it
  uint32_t code = 0;
  for (const logged_request& sent : logged_requests(read_log(log))) {
    const std::size_t data = sent.words.find(k_data);
    if (sent.code != "1C11" || sent.item != "010010F7" || data == std::string::npos) continue;
    const std::string digits = sent.words.substr(data + k_data.size() + k_codeAt, 8);
    code = 0;
    for (std::size_t byte = 0; byte < 4; ++byte) {
      code |= static_cast<uint32_t>(std::stoul(digits.substr(byte * 2, 2), nullptr, 16)) << (8 * byte);
    }
  }
  return code;
}

// The ring the module last asked the grabber for, from the log; 0 when it asked for none.
int32_t last_ring(const std::string& log) {
  int32_t frames = 0;
  for (const logged_request& sent : logged_requests(read_log(log))) {
    if (sent.code == "1A20") frames = std::stoi(sent.words.substr(sent.words.find('=') + 1));
  }
  return frames;
}

// The grabber's channel record says how fast its link runs (the word at byte 36) and how many
// capture buffers it takes at most (byte 52). A Z50101-401 takes its 12-bit samples packed where
// the link runs above 102.4 MHz and below twice that, and the module asks the grabber for a ring
// of no more buffers than it takes.
TEST(packed_frames, the_channels_link_rate_chooses_packed_samples_and_its_buffer_limit_caps_the_ring) {
  constexpr uint32_t k_familyBits = 0x3000;
  constexpr uint32_t k_packedFamily = 0x3000;
  constexpr int32_t k_limit = 3;
  struct link_case {
    const char* words;
    bool packed;
    bool limited;
  };
  const link_case cases[] = {
      {"", false, false},
      {"36=150000000;52/1=3", true, true},
      {"36=204800000", false, false},  // twice the threshold is too fast to pack
      {"36=0x6200000", true, false},   // 102 760 448 Hz, in hex: just above the threshold
  };
  for (const link_case& each : cases) {
    platform::set_environment("ZYRA_SIM_CHANNEL_WORDS", each.words);
    in_fresh_module(k_registryWithBridge, [&](const sim::zyra_host& host, const std::string& log) {
      std::string failure;
      void* camera = simulated::open_only_camera(host, "Z50101-401", failure);
      if (camera == nullptr) return failure;
      failure += expect_answer("12 bits", host.set_property(camera, k_bitPerChannel, k_twelveBits), ZYRA_OK);
      failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, k_frames), ZYRA_OK);
      const bool packed = (last_format_code(log) & k_familyBits) == k_packedFamily;
      if (packed != each.packed) failure += packed ? "the samples went packed; " : "the samples did not go packed; ";
      const int32_t ring = last_ring(log);
      if (each.limited ? ring != k_limit : ring <= k_limit) failure += "a ring of " + std::to_string(ring) + "; ";
      failure += simulated::close_camera(host, camera);
      return failure.empty() ? failure : std::string(each.words) + ": " + failure;
    });
  }
  platform::set_environment("ZYRA_SIM_CHANNEL_WORDS", nullptr);
}

}  // namespace
}  // namespace zyra
