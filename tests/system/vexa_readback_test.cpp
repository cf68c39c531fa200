// VEXA cameras as a careless host drives them: a published end of the exposure range reads back
// as itself, each readout the camera offers delivers its frames, and a trigger source that the
// present readout cannot run on is refused instead of answering success and reading back another.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analog_camera.h"
#include "camera_settings.h"
#include "simulated_camera.h"
#include "zyra/host.h"
#include "zyra/propattr.h"

namespace zyra {
namespace {

using analog::k_registryWithBridge;
using analog::request;
using simulated::hex;

constexpr int32_t k_exposureTime = 0x001F0110;
constexpr int32_t k_sensorMode = 0x00400210;
constexpr int32_t k_binning = 0x00401110;
constexpr int32_t k_triggerSource = 0x00100110;
constexpr double k_slitLine = 9;
constexpr double k_internal = 1;
constexpr double k_external = 2;
constexpr int32_t k_snap = 0;
constexpr int32_t k_imageWidth = 0x00420210;
constexpr int32_t k_imageHeight = 0x00420220;
constexpr int32_t k_imageRowbytes = 0x00420230;
constexpr int32_t k_imagePixelType = 0x00420270;
constexpr double k_rgb24 = 33;

struct setting {
  int32_t id;
  double value;
};

std::string apply(const sim::zyra_host& host, void* camera, const std::vector<setting>& settings) {
  std::string failure;
  for (const setting& each : settings)
    failure += expect_answer(hex(each.id).c_str(), host.set_property(camera, each.id, each.value), ZYRA_OK);
  return failure;
}

// Snaps one frame; what went wrong, or nothing.
std::string snap_one_frame(const sim::zyra_host& host, void* camera) {
  std::string failure = expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, 1), ZYRA_OK);
  failure += expect_answer("snap", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRA_OK);
  simulated::transfer_info info;
  if (failure.empty()) failure += simulated::wait_for_frames(host, camera, 1, info);
  request(host, camera, ZYRAFN_CAP_STOP);
  request(host, camera, ZYRAFN_BUF_RELEASE, 0);
  return failure;
}

enum class range_end { minimum, maximum };

struct exposure_end_case {
  const char* model;
  range_end end;
};

// The TDI head's exposure is its line period over the frame's 128 lines: the longest "HLN" of
// 65535 clocks at 30 MHz ends the range at 0.2796 s, short of the 10 s the head allows elsewhere.
constexpr exposure_end_case k_exposureEnds[] = {
    {"Z50101-201", range_end::maximum},
};

class exposure_end : public testing::TestWithParam<exposure_end_case> {};

TEST_P(exposure_end, reads_back_as_the_attributes_give_it) {
  const exposure_end_case row = GetParam();
  in_fresh_module(k_registryWithBridge, [row](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    void* camera = simulated::open_only_camera(host, row.model, failure);
    if (camera == nullptr) return failure;
    zyra_propattr attr{.size = sizeof(zyra_propattr), .id = k_exposureTime};
    if (request(host, camera, ZYRAFN_PROP_GETATTR, k_exposureTime, &attr, sizeof attr) < 0)
      return failure + "no attributes; " + simulated::close_camera(host, camera);
    const double end = row.end == range_end::maximum ? attr.max : attr.min;
    failure += expect_answer("exposure", host.set_property(camera, k_exposureTime, end), ZYRA_OK);
    const double back = host.get_property(camera, k_exposureTime).value_or(-1);
    if (std::abs(back - end) > 1e-9 * std::abs(end))
      failure += "reads back " + std::to_string(back) + " where the range ends at " + std::to_string(end) + "; ";
    return failure + simulated::close_camera(host, camera);
  });
}

template <typename Case>
std::string model_name(const testing::TestParamInfo<Case>& info) {
  std::string name = info.param.model;
  for (char& each : name) {
    if (!std::isalnum(static_cast<unsigned char>(each))) each = '_';
  }
  return name + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(vexa, exposure_end, testing::ValuesIn(k_exposureEnds), model_name<exposure_end_case>);

struct readout_case {
  const char* model;
  std::vector<setting> settings;
};

// The slit readout of the 81-line TDI heads streams lines; the HR heads read their whole sensor
// unbinned at binning 1.
const readout_case k_readouts[] = {
    {"Z50101-506", {{k_sensorMode, k_slitLine}}},
    {"Z50101-516", {{k_sensorMode, k_slitLine}}},
    {"Z6101-98HR", {{k_binning, 1}}},
    {"Z6102-41SF-09C355", {{k_binning, 1}}},
};

class readout : public testing::TestWithParam<readout_case> {};

TEST_P(readout, delivers_a_snapped_frame) {
  const readout_case& row = GetParam();
  in_fresh_module(k_registryWithBridge, [&row](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    void* camera = simulated::open_only_camera(host, row.model, failure);
    if (camera == nullptr) return failure;
    failure += apply(host, camera, row.settings);
    if (failure.empty()) failure += snap_one_frame(host, camera);
    return failure + simulated::close_camera(host, camera);
  });
}

INSTANTIATE_TEST_SUITE_P(vexa, readout, testing::ValuesIn(k_readouts), model_name<readout_case>);

// Unbinned, this head runs on its internal timing alone: the external source is refused there and
// the camera keeps its internal one; binned again, it takes the external source.
TEST(vexa_trigger_source, is_refused_where_the_readout_runs_only_internally) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    void* camera = simulated::open_only_camera(host, "Z6102-41SF-09C355", failure);
    if (camera == nullptr) return failure;
    failure += apply(host, camera, {{k_binning, 1}});
    if (host.set_property(camera, k_triggerSource, k_external) >= 0)
      failure += "the external source answered success; ";
    if (host.get_property(camera, k_triggerSource) != k_internal) failure += "the source is no longer internal; ";
    failure += apply(host, camera, {{k_binning, 2}, {k_triggerSource, k_external}});
    if (host.get_property(camera, k_triggerSource) != k_external) failure += "binned, the source stays internal; ";
    return failure + simulated::close_camera(host, camera);
  });
}

// Its colour output keeps half of the 6-pixel border on each side of the 4012 x 3024 sensor: the
// image is 4018 x 3030 pixels of 3 bytes, and the properties, the lock and a copy with the lock's
// own sizes all say so.
TEST(vexa_colour_output, image_properties_lock_and_copy_agree_on_the_bordered_image) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    constexpr int32_t k_width = 4018;
    constexpr int32_t k_height = 3030;
    constexpr int32_t k_rowBytes = 3 * k_width;
    std::string failure;
    void* camera = simulated::open_only_camera(host, "Z50117NZ1", failure);
    if (camera == nullptr) return failure;
    failure += apply(host, camera, {{k_imagePixelType, k_rgb24}});
    const auto shows = [&](const char* what, int32_t id, int32_t expected) {
      const std::optional<double> value = host.get_property(camera, id);
      if (value != expected) failure += std::string(what) + " reads " + std::to_string(value.value_or(-1)) + "; ";
    };
    shows("IMAGE WIDTH", k_imageWidth, k_width);
    shows("IMAGE HEIGHT", k_imageHeight, k_height);
    shows("IMAGE ROWBYTES", k_imageRowbytes, k_rowBytes);
    failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, 1), ZYRA_OK);
    failure += expect_answer("snap", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRA_OK);
    simulated::transfer_info info;
    if (failure.empty()) failure += simulated::wait_for_frames(host, camera, 1, info);
    zyraframe record{};
    record.size = sizeof record;
    if (failure.empty())
      failure += expect_answer("lock", request(host, camera, ZYRAFN_BUF_LOCKFRAME, 0, &record, sizeof record), ZYRA_OK);
    if (failure.empty() && (record.width != k_width || record.height != k_height || record.rowBytes != k_rowBytes))
      failure += "the lock gives " + std::to_string(record.width) + " x " + std::to_string(record.height) + " at " +
                 std::to_string(record.rowBytes) + " row bytes; ";
    if (failure.empty()) {
      std::vector<uint8_t> bytes(static_cast<size_t>(k_rowBytes) * k_height);
      zyraframe into{};
      into.size = sizeof into;
      into.data = bytes.data();
      into.rowBytes = record.rowBytes;
      into.width = record.width;
      into.height = record.height;
      failure += expect_answer("copy", request(host, camera, ZYRAFN_BUF_COPYFRAME, 0, &into, sizeof into), ZYRA_OK);
    }
    request(host, camera, ZYRAFN_CAP_STOP);
    request(host, camera, ZYRAFN_BUF_RELEASE, 0);
    return failure + simulated::close_camera(host, camera);
  });
}

}  // namespace
}  // namespace zyra
