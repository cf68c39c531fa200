// The binning, subarray, image format, temperature and orientation groups of the second-generation
// line sensors over IIDC2, through the module: what a host write sends to the camera, and the
// frames that then arrive.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "analog_camera.h"
#include "iidc2_register_log.h"
#include "platform/time.h"
#include "simulated_camera.h"
#include "zyra/bridge.h"
#include "zyra/host.h"

namespace zyra {
namespace {

using analog::request;
using iidc2_log::expect_value;
using iidc2_log::expect_written;
using iidc2_log::group_base;
using iidc2_log::set_or_fail;

constexpr uint32_t k_binning = 0x00401110;
constexpr uint32_t k_subarrayHpos = 0x00402110;
constexpr uint32_t k_subarrayHsize = 0x00402120;
constexpr uint32_t k_subarrayMode = 0x00402150;
constexpr uint32_t k_imageWidth = 0x00420210;
constexpr uint32_t k_imageHeight = 0x00420220;
constexpr uint32_t k_imageRowbytes = 0x00420230;
constexpr uint32_t k_imageTopOffsetBytes = 0x00420250;
constexpr uint32_t k_bitPerChannel = 0x00420130;
constexpr uint32_t k_coolerStatus = 0x00200340;
constexpr uint32_t k_temperatureTarget = 0x00200330;
constexpr double k_on = 2;
constexpr double k_always = 4;
constexpr int32_t k_snap = 0;
constexpr int32_t k_sequence = -1;
constexpr int32_t k_buffers = 2;

// Registers of the simulated camera: a numeric or enumerated value 28 bytes into its feature, the
// rectangle of IMAGE SIZE 52 bytes in (position and size across, then down).
constexpr uint64_t k_imageSize = group_base(2) + 0x60;
constexpr uint64_t k_rectHpos = k_imageSize + 52;
constexpr uint64_t k_rectHsize = k_imageSize + 56;
constexpr uint64_t k_binningAcross = group_base(2) + 0x120 + 28;
constexpr uint64_t k_binningDown = group_base(2) + 0x140 + 28;
constexpr uint64_t k_pixelCoding = group_base(2) + 0xC0 + 28;
constexpr uint64_t k_pixelSize = group_base(2) + 0xE0 + 28;
constexpr uint64_t k_coolingSwitch = group_base(30) + 0x20 + 28;
constexpr uint64_t k_cameraStamp = group_base(67) + 0x60 + 28;
constexpr uint32_t k_imageCameraStamp = 0x00420300;

size_t block_sets(const std::string& log) { return iidc2_log::log_lines_with(log, {iidc2_log::block_set()}).size(); }

// One snap of two frames, whose first must be `width` by `height` with `rowBytes` to a row.
std::string snap_is(const sim::zyra_host& host, void* camera, int32_t width, int32_t height, int32_t rowBytes) {
  std::string failure = expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, k_buffers), ZYRA_OK);
  failure += expect_answer("snap", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRA_OK);
  simulated::transfer_info info;
  failure += simulated::wait_for_frames(host, camera, k_buffers, info);
  zyraframe record{.size = sizeof(zyraframe), .frame = 0};
  failure += expect_answer("lock", request(host, camera, ZYRAFN_BUF_LOCKFRAME, 0, &record, sizeof record), ZYRA_OK);
  failure += expect_answer("frame width", record.width, width);
  failure += expect_answer("frame height", record.height, height);
  failure += expect_answer("frame row bytes", record.rowBytes, rowBytes);
  if (record.data == nullptr) failure += "the frame has no pixels; ";
  return failure;
}

// The USB 3 camera bins across by 1, 2 or 4 and down by 1 alone: BINNING 2 halves the width only.
TEST(iidc2_line_images, usb3_binning_bins_across_only_and_a_repeat_writes_nothing) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    platform::set_environment("ZYRA_TIME_SCALE", simulated::k_underSanitizer ? "1" : "0.1");
    std::string failure;
    void* camera = simulated::open_only_camera(host, "Z50161-01", failure);
    if (camera == nullptr) return failure;
    failure += set_or_fail(host, camera, "BINNING", k_binning, 2);
    failure += expect_written(log, "BINNING HORIZONTAL", k_binningAcross, 2);
    if (iidc2_log::last_written(log, k_binningDown).value_or(1) != 1) failure += "BINNING VERTICAL was not kept at 1; ";
    failure += expect_value(host, camera, "IMAGE WIDTH", k_imageWidth, 2048);
    failure += expect_value(host, camera, "IMAGE HEIGHT", k_imageHeight, 256);
    failure += expect_value(host, camera, "IMAGE ROWBYTES", k_imageRowbytes, 4096);
    const size_t before = block_sets(log);
    failure += set_or_fail(host, camera, "BINNING again", k_binning, 2);
    failure += expect_answer("writes of the repeat", static_cast<int32_t>(block_sets(log) - before), 0);
    failure += snap_is(host, camera, 2048, 256, 4096);
    return failure + simulated::close_camera(host, camera);
  });
}

// A subarray in single pixels goes to the camera on its steps of 8: position 13 and size 100 read
// out from 8, 112 wide, and the frame is the 100 pixels asked for.
TEST(iidc2_line_images, usb3_subarray_is_written_on_the_camera_steps) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    platform::set_environment("ZYRA_TIME_SCALE", simulated::k_underSanitizer ? "1" : "0.1");
    std::string failure;
    void* camera = simulated::open_only_camera(host, "Z50161-901", failure);
    if (camera == nullptr) return failure;
    failure += set_or_fail(host, camera, "SUBARRAY MODE", k_subarrayMode, k_on);
    failure += set_or_fail(host, camera, "SUBARRAY HSIZE", k_subarrayHsize, 100);
    failure += set_or_fail(host, camera, "SUBARRAY HPOS", k_subarrayHpos, 13);
    failure += expect_written(log, "the rectangle's position", k_rectHpos, 8);
    failure += expect_written(log, "the rectangle's width", k_rectHsize, 112);
    failure += expect_value(host, camera, "IMAGE WIDTH", k_imageWidth, 100);
    failure += expect_value(host, camera, "IMAGE ROWBYTES", k_imageRowbytes, 200);
    const size_t before = block_sets(log);
    failure += set_or_fail(host, camera, "SUBARRAY HPOS again", k_subarrayHpos, 13);
    failure += expect_answer("writes of the repeat", static_cast<int32_t>(block_sets(log) - before), 0);
    failure += snap_is(host, camera, 100, 128, 200);
    return failure + simulated::close_camera(host, camera);
  });
}

// The camera reads its 4096 pixels out in two channels of 2048: a subarray from 1000, 2000 wide,
// is 1048 pixels of the first channel from 1000 and 952 of the second from its start.
TEST(iidc2_line_images, usb3_subarray_splits_over_the_two_channels) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    platform::set_environment("ZYRA_TIME_SCALE", simulated::k_underSanitizer ? "1" : "0.1");
    std::string failure;
    void* camera = simulated::open_only_camera(host, "Z50161-01", failure);
    if (camera == nullptr) return failure;
    failure += set_or_fail(host, camera, "SUBARRAY MODE", k_subarrayMode, k_on);
    failure += set_or_fail(host, camera, "SUBARRAY HSIZE", k_subarrayHsize, 2000);
    failure += set_or_fail(host, camera, "SUBARRAY HPOS", k_subarrayHpos, 1000);
    failure += expect_written(log, "the rectangle's position", k_rectHpos, 1000);
    failure += expect_written(log, "the rectangle's width", k_rectHsize, 2000);
    failure += expect_value(host, camera, "the first channel's position", k_subarrayHpos + 1, 1000);
    failure += expect_value(host, camera, "the first channel's width", k_subarrayHsize + 1, 1048);
    failure += expect_value(host, camera, "the second channel's position", k_subarrayHpos + 2, 0);
    failure += expect_value(host, camera, "the second channel's width", k_subarrayHsize + 2, 952);
    failure += expect_value(host, camera, "the first channel's image", k_imageWidth + 1, 1048);
    failure += expect_value(host, camera, "the second channel's image", k_imageWidth + 2, 952);
    failure += expect_value(host, camera, "the second channel's bytes", k_imageTopOffsetBytes + 2, 2 * 1048);
    failure += snap_is(host, camera, 2000, 256, 4000);
    return failure + simulated::close_camera(host, camera);
  });
}

TEST(iidc2_line_images, a_binning_write_while_capturing_is_refused) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    platform::set_environment("ZYRA_TIME_SCALE", simulated::k_underSanitizer ? "1" : "0.1");
    std::string failure;
    void* camera = simulated::open_only_camera(host, "Z50161-01", failure);
    if (camera == nullptr) return failure;
    failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, k_buffers), ZYRA_OK);
    failure += expect_answer("sequence", request(host, camera, ZYRAFN_CAP_STARTMODE, k_sequence), ZYRA_OK);
    const size_t before = block_sets(log);
    failure += expect_answer("BINNING while capturing", host.set_property(camera, k_binning, 2), ZYRAERR_BUSY);
    failure += expect_answer("writes", static_cast<int32_t>(block_sets(log) - before), 0);
    failure += expect_answer("stop", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
    failure += expect_value(host, camera, "BINNING", k_binning, 1);
    return failure + simulated::close_camera(host, camera);
  });
}

// BIT PER CHANNEL 12 selects the packed format. This model tells packed pixels as 16 bits, so
// its rows stay two bytes a pixel.
TEST(iidc2_line_images, coaxial_bit_depth_12_selects_the_packed_format) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    platform::set_environment("ZYRA_TIME_SCALE", simulated::k_underSanitizer ? "1" : "0.1");
    std::string failure;
    void* camera = simulated::open_only_camera(host, "Z50173-01", failure);
    if (camera == nullptr) return failure;
    failure +=
        expect_answer("BIT PER CHANNEL 14", host.set_property(camera, k_bitPerChannel, 14), ZYRAERR_INVALIDVALUE);
    failure += expect_value(host, camera, "BIT PER CHANNEL after 14", k_bitPerChannel, 16);
    failure += set_or_fail(host, camera, "BIT PER CHANNEL", k_bitPerChannel, 12);
    failure += expect_written(log, "PIXEL CODING", k_pixelCoding, 2);
    failure += expect_written(log, "PIXEL SIZE", k_pixelSize, 12);
    failure += expect_value(host, camera, "BIT PER CHANNEL", k_bitPerChannel, 12);
    failure += snap_is(host, camera, 4096, 256, 8192);
    return failure + simulated::close_camera(host, camera);
  });
}

// Frames of the USB 3 camera in each pixel format it has: 8 bits one byte a pixel, packed 12 bits
// three bytes for two, 16 bits two.
struct depth_case {
  const char* name;
  uint32_t coding;  // PIXEL CODING: 2 packs 12 bits
  uint32_t size;
  int32_t bits;
  int32_t rowBytes;  // of 2048 pixels
};
const depth_case k_depths[] = {
    {"8_bits", 0, 8, 8, 2048}, {"packed_12_bits", 2, 12, 12, 3072}, {"16_bits", 0, 16, 16, 4096}};

class usb3_depth : public testing::TestWithParam<depth_case> {};

TEST_P(usb3_depth, frames_take_the_row_bytes_of_the_format) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    const depth_case& each = GetParam();
    char registers[96];
    std::snprintf(registers, sizeof registers, "0x%llX=%u;0x%llX=%u", static_cast<unsigned long long>(k_pixelCoding),
                  each.coding, static_cast<unsigned long long>(k_pixelSize), each.size);
    platform::set_environment("ZYRA_SIM_REGISTER_VALUES", registers);
    platform::set_environment("ZYRA_TIME_SCALE", simulated::k_underSanitizer ? "1" : "0.1");
    std::string failure;
    void* camera = simulated::open_only_camera(host, "Z50190-01", failure);
    if (camera == nullptr) return failure;
    failure += expect_value(host, camera, "BIT PER CHANNEL", k_bitPerChannel, each.bits);
    failure += expect_value(host, camera, "IMAGE ROWBYTES", k_imageRowbytes, each.rowBytes);
    failure += snap_is(host, camera, 2048, 8, each.rowBytes);
    return failure + simulated::close_camera(host, camera);
  });
}

std::string depth_name(const testing::TestParamInfo<depth_case>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(iidc2_line_groups, usb3_depth, testing::ValuesIn(k_depths), depth_name);

// A cooler at its maximum runs to the lowest target: the status is ALWAYS without asking the
// camera, the target its minimum (-20 degrees).
struct cooler_case {
  const char* name;
  const char* cameras;
  bool coolerStatus;  // the model tells its cooler's state in COOLER STATUS, not in its device status
};
const cooler_case k_coolers[] = {{"usb3", "Z50161-901", true}, {"coaxial", "Z50173-01", false}};

class line_cooler : public testing::TestWithParam<cooler_case> {};

TEST_P(line_cooler, at_max_shows_always_and_the_lowest_target) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    char registers[48];
    std::snprintf(registers, sizeof registers, "0x%llX=2", static_cast<unsigned long long>(k_coolingSwitch));
    platform::set_environment("ZYRA_SIM_REGISTER_VALUES", registers);
    std::string failure;
    void* camera = simulated::open_only_camera(host, GetParam().cameras, failure);
    if (camera == nullptr) return failure;
    if (GetParam().coolerStatus)
      failure += expect_value(host, camera, "SENSOR COOLER STATUS", k_coolerStatus, k_always);
    failure += expect_value(host, camera, "SENSOR TEMPERATURE TARGET", k_temperatureTarget, -20.0);
    failure += expect_answer("a cooler write", host.set_property(camera, 0x00200320, 2), ZYRAERR_NOTIMPLEMENT);
    return failure + simulated::close_camera(host, camera);
  });
}

std::string cooler_name(const testing::TestParamInfo<cooler_case>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(iidc2_line_groups, line_cooler, testing::ValuesIn(k_coolers), cooler_name);

// The USB 3 camera writes the stamp the host sets into its footers: a value within the camera's
// range goes to CAMERA STAMP and shows, one outside it is refused, and so is one the camera does
// not take, the property keeping what the camera has.
TEST(iidc2_line_images, usb3_camera_stamp_is_written_and_a_refusal_keeps_the_old_one) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    platform::set_environment("ZYRA_SIM_IIDC2_FAULTS", "CAMERA STAMP:valuewrite:2");
    std::string failure;
    void* camera = simulated::open_only_camera(host, "Z50161-01", failure);
    if (camera == nullptr) return failure;
    failure += expect_value(host, camera, "IMAGE CAMERA STAMP at open", k_imageCameraStamp, 0);
    failure += set_or_fail(host, camera, "IMAGE CAMERA STAMP", k_imageCameraStamp, 1234);
    failure += expect_written(log, "CAMERA STAMP", k_cameraStamp, 1234);
    failure += expect_value(host, camera, "IMAGE CAMERA STAMP", k_imageCameraStamp, 1234);
    // The module refuses a value outside the range before the view sees it.
    failure += expect_answer("a stamp past the camera's range", host.set_property(camera, k_imageCameraStamp, 0x10000),
                             ZYRAERR_INVALIDVALUE);
    failure += expect_answer("a stamp the camera refuses", host.set_property(camera, k_imageCameraStamp, 77),
                             ZYRAERR_CAMERAWRITEFAIL);
    failure += expect_value(host, camera, "IMAGE CAMERA STAMP kept", k_imageCameraStamp, 1234);
    return failure + simulated::close_camera(host, camera);
  });
}

}  // namespace
}  // namespace zyra
