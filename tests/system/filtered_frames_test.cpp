// Frames a host copies out through the host-side filter of the models that offer one: each pixel
// of the window is the sum of the 3 x 3 neighbourhood of its sensor pixel, less the model's
// offset and times its gain, saturated at the top of the sample. Where the window meets the
// image's border the border pixel stands in for the neighbours beyond it; inside the image the
// window's own neighbours count, whether or not the window includes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "analog_camera.h"
#include "platform/process.h"
#include "sensor_pixels.h"
#include "simulated_camera.h"
#include "zyra/host.h"

namespace zyra {
namespace {

using analog::k_registryWithBridge;
using analog::request;

constexpr int32_t k_snap = 0;
constexpr uint32_t k_hostFilter = 0x10;
constexpr int32_t k_bitPerChannel = 0x00420130;
constexpr int32_t k_conversionFactorOffset = 0x00FFE020;
constexpr int64_t k_top8 = 0xFF;
constexpr int64_t k_top16 = 0xFFFF;
constexpr uint8_t k_untouched = 0xA5;

// A model with a host-side filter, its image, and how its filter's offset and gain follow from
// its conversion factor offset c: 9 c and 4 on the models of the first kind, none and 1 on the
// second. A case may have the camera start with another c: a large offset leaves the brightest sums,
// those at the right and bottom border, below the top of the sample, and takes the darkest to 0.
struct filter_model {
  const char* label;
  const char* name;
  int32_t width;
  int32_t height;
  int32_t offsetPerStep;
  int32_t gain;
  const char* cameraValues;  // the commands' values the camera starts with, or none
};

// Failures name the case.
void PrintTo(const filter_model& model, std::ostream* out) { *out << model.label; }

constexpr filter_model k_models[] = {
    {"Z50145-20C", "Z50145-20C", 2048, 2048, 9, 4, nullptr},
    {"Z50145-20C with a large offset", "Z50145-20C", 2048, 2048, 9, 4, "ECP=7000\\,1.000000"},
    {"Z50117-34C-01", "Z50117-34C-01", 2048, 2048, 0, 1, nullptr},
};

struct window {
  const char* name;
  int32_t left;
  int32_t top;
  int32_t width;
  int32_t height;
};

constexpr window k_windows[] = {
    {"the whole image", 0, 0, 2048, 2048},          {"a window inside the image", 300, 200, 64, 32},
    {"the top left corner", 0, 0, 17, 5},           {"the bottom right corner", 2048 - 9, 2048 - 4, 9, 4},
    {"one row at the left border", 0, 1000, 40, 1}, {"one column at the right border", 2047, 10, 1, 12},
};

// What the filter works on: the camera frame that frame 0 shows, its sample bits and bytes, and
// the filter's offset.
struct filter_input {
  int64_t frame = 0;
  int32_t bits = 0;
  int32_t pixelBytes = 2;
  int64_t offset = 0;
};

// The filtered value of sensor pixel (x, y), its neighbours beyond the image taken from its
// border.
uint32_t filtered(const filter_model& model, const filter_input& input, int32_t x, int32_t y) {
  int64_t sum = 0;
  for (int32_t dy = -1; dy <= 1; ++dy) {
    for (int32_t dx = -1; dx <= 1; ++dx) {
      const int32_t nx = std::clamp(x + dx, 0, model.width - 1);
      const int32_t ny = std::clamp(y + dy, 0, model.height - 1);
      sum += simulated::sensor_value(input.frame, nx, ny, input.bits);
    }
  }
  const int64_t value = (sum > input.offset ? sum - input.offset : 0) * model.gain;
  return static_cast<uint32_t>(std::min(value, input.pixelBytes == 1 ? k_top8 : k_top16));
}

uint32_t sample_at(const std::vector<uint8_t>& bytes, size_t at, int32_t pixelBytes) {
  if (pixelBytes == 1) return bytes[at];
  uint16_t sample = 0;
  std::memcpy(&sample, bytes.data() + at, sizeof sample);
  return sample;
}

// Copies `asked` out of frame 0 through the filter and checks every pixel of it, and that the
// row padding and what follows the last row stay untouched.
std::string copy_filtered(const sim::zyra_host& host, void* camera, const filter_model& model,
                          const filter_input& input, const window& asked) {
  const int32_t room = (asked.width + 3) * input.pixelBytes;  // bytes a row in the host's buffer
  std::vector<uint8_t> destination(static_cast<size_t>(room) * static_cast<size_t>(asked.height + 1), k_untouched);
  zyraframe record{};
  record.size = sizeof record;
  record.option = k_hostFilter;
  record.frame = 0;
  record.data = destination.data();
  record.rowBytes = room;
  record.width = asked.width;
  record.height = asked.height;
  record.left = asked.left;
  record.top = asked.top;
  const std::string which = std::string{model.label} + ", " + asked.name + ": ";
  const int32_t copied = request(host, camera, ZYRAFN_BUF_COPYFRAME, 0, &record, sizeof record);
  if (copied != ZYRA_OK) return which + "the copy answered " + simulated::hex(copied) + "; ";
  const uint32_t untouched = input.pixelBytes == 1 ? k_untouched : k_untouched * 0x101U;
  int64_t wrong = 0;
  std::string first;
  for (int32_t y = 0; y <= asked.height; ++y) {
    for (int32_t x = 0; x < room / input.pixelBytes; ++x) {
      const bool inside = y < asked.height && x < asked.width;
      const uint32_t expected = inside ? filtered(model, input, asked.left + x, asked.top + y) : untouched;
      const uint32_t got =
          sample_at(destination, static_cast<size_t>(y) * room + x * input.pixelBytes, input.pixelBytes);
      if (got == expected) continue;
      if (wrong++ == 0)
        first = " (at " + std::to_string(x) + ", " + std::to_string(y) + ": " + std::to_string(got) + ", not " +
                std::to_string(expected) + ")";
    }
  }
  return wrong == 0 ? std::string{} : which + std::to_string(wrong) + " pixels are wrong" + first + "; ";
}

// Locks frame 0 as it is, finds the camera frame it shows and checks that it holds that frame's
// sensor pixels, which the filter then works on.
std::string unfiltered_frame(const sim::zyra_host& host, void* camera, filter_input& input) {
  zyraframe record{};
  record.size = sizeof record;
  record.frame = 0;
  const int32_t locked = request(host, camera, ZYRAFN_BUF_LOCKFRAME, 0, &record, sizeof record);
  if (locked != ZYRA_OK) return "locking the frame answered " + simulated::hex(locked) + "; ";
  input.pixelBytes = record.pixelType == simulated::k_pixelTypeMono8 ? 1 : 2;
  const simulated::sensor_window whole{.bits = input.bits};
  input.frame = simulated::frame_shown(record, 0, whole);
  return simulated::check_sensor_pixels(record, input.frame, whole);
}

class filtered_frames : public testing::TestWithParam<filter_model> {};

// Every window of the table, copied through the model's filter from the first frame of a snap.
TEST_P(filtered_frames, a_filtered_window_holds_the_sensors_neighbourhood_sums_less_offset_times_gain) {
  const filter_model& model = GetParam();
  in_fresh_module(k_registryWithBridge, [&](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    if (model.cameraValues != nullptr) platform::set_environment("ZYRA_SIM_VEXA_VALUES", model.cameraValues);
    void* camera = simulated::open_only_camera(host, model.name, failure);
    if (camera == nullptr) return failure;
    filter_input input;
    input.bits = static_cast<int32_t>(host.get_property(camera, k_bitPerChannel).value_or(0));
    input.offset =
        static_cast<int64_t>(host.get_property(camera, k_conversionFactorOffset).value_or(0)) * model.offsetPerStep;
    failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, 1), ZYRA_OK);
    failure += expect_answer("snap", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRA_OK);
    simulated::transfer_info info;
    if (failure.empty()) failure += simulated::wait_for_frames(host, camera, 1, info);
    if (failure.empty()) failure += unfiltered_frame(host, camera, input);
    for (const window& asked : k_windows) {
      if (failure.empty()) failure += copy_filtered(host, camera, model, input, asked);
    }
    return failure + simulated::close_camera(host, camera);
  });
}

INSTANTIATE_TEST_SUITE_P(models, filtered_frames, testing::ValuesIn(k_models),
                         [](const testing::TestParamInfo<filter_model>& info) {
                           std::string name = info.param.label;
                           for (char& c : name)
                             if (c == '-' || c == ' ') c = '_';
                           return name;
                         });

// The first kind's filter works only on 16-bit unbinned samples taken through no intensity table:
// with any of these set otherwise, a filtered copy is refused while a plain one still works.
struct refusing_setting {
  const char* name;
  int32_t id;
  int32_t value;
};

constexpr int32_t k_intensityLutMode = 0x00380510;
constexpr int32_t k_binning = 0x00401110;
constexpr int32_t k_lutPage = 2;
constexpr int32_t k_binned2 = 2;
constexpr int32_t k_twelveBits = 12;
constexpr int32_t k_refusedOptions = static_cast<int32_t>(0x84000103);

constexpr refusing_setting k_refusing[] = {
    {"an intensity table", k_intensityLutMode, k_lutPage},
    {"binning 2", k_binning, k_binned2},
    {"12 bits", k_bitPerChannel, k_twelveBits},
};

// What a copy of a small window of frame 0 with the option bits `option` answers.
constexpr int32_t k_smallWidth = 16;
constexpr int32_t k_smallHeight = 4;

int32_t copy_answer(const sim::zyra_host& host, void* camera, uint32_t option) {
  std::vector<uint16_t> destination(static_cast<size_t>(k_smallWidth) * k_smallHeight);
  zyraframe record{};
  record.size = sizeof record;
  record.option = option;
  record.data = destination.data();
  record.rowBytes = k_smallWidth * static_cast<int32_t>(sizeof(uint16_t));
  record.width = k_smallWidth;
  record.height = k_smallHeight;
  return request(host, camera, ZYRAFN_BUF_COPYFRAME, 0, &record, sizeof record);
}

TEST(filtered_frames_refused, with_a_setting_the_filter_does_not_work_on) {
  for (const refusing_setting& setting : k_refusing) {
    SCOPED_TRACE(setting.name);
    in_fresh_module(k_registryWithBridge, [&](const sim::zyra_host& host, const std::string&) {
      std::string failure;
      void* camera = simulated::open_only_camera(host, "Z50145-20C", failure);
      if (camera == nullptr) return failure;
      failure += expect_answer(setting.name, host.set_property(camera, setting.id, setting.value), ZYRA_OK);
      failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, 1), ZYRA_OK);
      failure += expect_answer("snap", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRA_OK);
      simulated::transfer_info info;
      if (failure.empty()) failure += simulated::wait_for_frames(host, camera, 1, info);
      failure += expect_answer("filtered copy", copy_answer(host, camera, k_hostFilter), k_refusedOptions);
      failure += expect_answer("plain copy", copy_answer(host, camera, 0), ZYRA_OK);
      return failure + simulated::close_camera(host, camera);
    });
  }
}

}  // namespace
}  // namespace zyra
