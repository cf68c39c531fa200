// Frame bundles of VEXA cameras through the module, as a host sees them. The Z6116-02 (1000 x
// 1000, 12 bits) sends its frames one after the other while it bundles, and its grabber packs up to
// 8 of them into each of its frames, one a row. The Z50117-10C-50 (1920 x 1440, 12 bits) sends N
// frames a bundle, as "OBN" tells it, and its grabber holds them one below the other in a bundle
// memory of 6 whole frames. With FRAMEBUNDLE MODE on and a bundle number N, each frame the host
// locks holds N images, one after the other at FRAMEBUNDLE FRAME STEP BYTES, each in rows of
// FRAMEBUNDLE ROWBYTES, of the size the image properties give; image i of bundle k is camera frame
// k x N + i, from the subarray's place on the sensor.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "analog_camera.h"
#include "camera_settings.h"
#include "sensor_pixels.h"
#include "simulated_camera.h"
#include "zyra/host.h"

namespace zyra {
namespace {

using analog::k_registryWithBridge;
using analog::k_sequence;
using analog::request;
using simulated::hex;
using simulated::property_setting;

constexpr int32_t k_snap = 0;
constexpr int32_t k_bits = 12;
constexpr int32_t k_on = 2;
// More buffers than a sequence's bundles arrive before its stop.
constexpr int32_t k_buffers = 8;

enum property_id : int32_t {
  k_binning = 0x00401110,
  k_subarrayHpos = 0x00402110,
  k_subarrayHsize = 0x00402120,
  k_subarrayVpos = 0x00402130,
  k_subarrayVsize = 0x00402140,
  k_subarrayMode = 0x00402150,
  k_imageWidth = 0x00420210,
  k_imageHeight = 0x00420220,
  k_imageRowbytes = 0x00420230,
  k_imageFramebytes = 0x00420240,
  k_bundleMode = 0x00421010,
  k_bundleNumber = 0x00421020,
  k_bundleRowbytes = 0x00421030,
  k_bundleStepBytes = 0x00421040,
};

// The settings of a bundle, and the images it must hold: their size, the sensor position of
// their first pixel and the sensor pixels from one image pixel to the next.
struct bundle_case {
  const char* camera;
  const char* name;
  std::vector<property_setting> settings;  // in the order a host can set them
  int32_t frames;                          // N
  int32_t size[2];
  int32_t origin[2];
  int32_t step[2];
};

// The subarray is set in sensor pixels, on the Z6116-02 in steps of 8 columns and lines, on the
// Z50117-10C-50 in steps of 2 columns and 8 lines.
const std::vector<bundle_case>& bundle_cases() {
  static const std::vector<bundle_case> cases = {
      {"Z6116-02",
       "whole sensor",
       {{k_subarrayMode, k_on}, {k_bundleMode, k_on}, {k_bundleNumber, 3}},
       3,
       {1000, 1000},
       {0, 0},
       {1, 1}},
      {"Z6116-02",
       "subarray",
       {{k_subarrayMode, k_on},
        {k_subarrayHsize, 200},
        {k_subarrayHpos, 104},
        {k_subarrayVsize, 96},
        {k_subarrayVpos, 48},
        {k_bundleMode, k_on},
        {k_bundleNumber, 4}},
       4,
       {200, 96},
       {104, 48},
       {1, 1}},
      {"Z6116-02",
       "binned subarray",
       {{k_binning, 2},
        {k_subarrayMode, k_on},
        {k_subarrayHsize, 64},
        {k_subarrayHpos, 32},
        {k_subarrayVsize, 40},
        {k_subarrayVpos, 16},
        {k_bundleMode, k_on},
        {k_bundleNumber, 8}},
       8,
       {32, 20},
       {32, 16},
       {2, 2}},
      {"Z50117-10C-50",
       "whole sensor",
       {{k_subarrayMode, k_on},
        {k_subarrayVpos, 0},
        {k_subarrayVsize, 1440},
        {k_bundleMode, k_on},
        {k_bundleNumber, 2}},
       2,
       {1920, 1440},
       {0, 0},
       {1, 1}},
      {"Z50117-10C-50",
       "lines of the subarray",
       {{k_subarrayMode, k_on},
        {k_subarrayVsize, 200},
        {k_subarrayVpos, 96},
        {k_bundleMode, k_on},
        {k_bundleNumber, 4}},
       4,
       {1920, 200},
       {0, 96},
       {1, 1}},
      {"Z50117-10C-50",
       "window of the subarray",
       {{k_subarrayMode, k_on},
        {k_subarrayHsize, 640},
        {k_subarrayHpos, 320},
        {k_subarrayVsize, 200},
        {k_subarrayVpos, 96},
        {k_bundleMode, k_on},
        {k_bundleNumber, 3}},
       3,
       {640, 200},
       {320, 96},
       {1, 1}},
  };
  return cases;
}

// The sizes the properties report for the case's images: two bytes a pixel.
std::string check_sizes(const sim::zyra_host& host, void* camera, const bundle_case& each) {
  const double row = 2.0 * each.size[0];
  const double image = row * each.size[1];
  std::string failure = simulated::reads(host, camera, k_imageWidth, each.size[0]);
  failure += simulated::reads(host, camera, k_imageHeight, each.size[1]);
  failure += simulated::reads(host, camera, k_bundleMode, k_on);
  failure += simulated::reads(host, camera, k_bundleNumber, each.frames);
  failure += simulated::reads(host, camera, k_bundleRowbytes, row);
  failure += simulated::reads(host, camera, k_bundleStepBytes, image);
  // The host's rows are those of one image; its frame is the whole bundle.
  failure += simulated::reads(host, camera, k_imageRowbytes, row);
  failure += simulated::reads(host, camera, k_imageFramebytes, image * each.frames);
  return failure;
}

// Bundle `bundle` of the capture, locked as the host's frame `bundle`: its N images, each checked
// at its corners and in its middle against its own camera frame.
std::string check_bundle(const sim::zyra_host& host, void* camera, const bundle_case& each, int32_t bundle) {
  zyraframe record{};
  record.size = sizeof record;
  record.frame = bundle;
  const int32_t locked = request(host, camera, ZYRAFN_BUF_LOCKFRAME, 0, &record, sizeof record);
  if (locked != ZYRA_OK || record.data == nullptr)
    return "locking bundle " + std::to_string(bundle) + " answered " + hex(locked) + "; ";
  const int32_t rowBytes = 2 * each.size[0];
  const int32_t stepBytes = rowBytes * each.size[1];
  // The record tells one image of the bundle.
  if (record.width != each.size[0] || record.height != each.size[1] || record.rowBytes != rowBytes)
    return "bundle " + std::to_string(bundle) + " is " + std::to_string(record.width) + " x " +
           std::to_string(record.height) + " in rows of " + std::to_string(record.rowBytes) + " bytes; ";
  const auto* bytes = static_cast<const uint8_t*>(record.data);
  const int32_t w = each.size[0];
  const int32_t h = each.size[1];
  std::string failure;
  for (int32_t image = 0; image < each.frames; ++image) {
    const int64_t frame = int64_t{bundle} * each.frames + image;
    for (const auto& [column, row] : {std::pair{0, 0}, {w - 1, 0}, {w / 2, h / 2}, {0, h - 1}, {w - 1, h - 1}}) {
      uint16_t pixel = 0;
      std::memcpy(
          &pixel,
          bytes + static_cast<ptrdiff_t>(image) * stepBytes + static_cast<ptrdiff_t>(row) * rowBytes + 2 * column,
          sizeof pixel);
      const uint32_t expected = simulated::sensor_value(frame, each.origin[0] + column * each.step[0],
                                                        each.origin[1] + row * each.step[1], k_bits);
      if (pixel != expected)
        failure += "bundle " + std::to_string(bundle) + " image " + std::to_string(image) + " pixel " +
                   std::to_string(column) + ", " + std::to_string(row) + " is " + std::to_string(pixel) + ", not " +
                   std::to_string(expected) + "; ";
    }
  }
  return failure;
}

// A snap of one bundle, or a sequence whose first `bundles` bundles are checked.
std::string capture_bundles(const sim::zyra_host& host, const bundle_case& each, int32_t mode, int32_t bundles) {
  std::string failure;
  void* camera = simulated::open_only_camera(host, each.camera, failure);
  if (camera == nullptr || !failure.empty()) return failure + expect_answer("uninit", host.uninitialize(), ZYRA_OK);
  for (const property_setting& setting : each.settings)
    failure += expect_answer("a setting", host.set_property(camera, setting.id, setting.value), ZYRA_OK);
  failure += check_sizes(host, camera, each);
  failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, k_buffers), ZYRA_OK);
  failure += expect_answer("start", request(host, camera, ZYRAFN_CAP_STARTMODE, mode), ZYRA_OK);
  simulated::transfer_info info;
  if (failure.empty()) failure += simulated::wait_for_frames(host, camera, bundles, info);
  if (mode == k_sequence) failure += expect_answer("stop", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
  for (int32_t bundle = 0; failure.empty() && bundle < bundles; ++bundle)
    failure += check_bundle(host, camera, each, bundle);
  return failure + simulated::close_camera(host, camera);
}

// The most frames that each grabber takes in a bundle of whole frames.
struct limit_case {
  const char* camera;
  int32_t most;
};

std::string check_limit(const sim::zyra_host& host, const limit_case& each) {
  std::string failure;
  void* camera = simulated::open_only_camera(host, each.camera, failure);
  if (camera == nullptr || !failure.empty()) return failure + expect_answer("uninit", host.uninitialize(), ZYRA_OK);
  if (!simulated::offered_values(host, camera, k_bundleMode).empty())
    failure += "FRAMEBUNDLE MODE is writable with the subarray off; ";
  failure += expect_answer("subarray on", host.set_property(camera, k_subarrayMode, k_on), ZYRA_OK);
  if (simulated::offered_values(host, camera, k_bundleMode) != std::vector<double>{1, k_on})
    failure += "FRAMEBUNDLE MODE does not offer OFF and ON with the subarray on; ";
  failure += expect_answer("bundle on", host.set_property(camera, k_bundleMode, k_on), ZYRA_OK);
  failure += expect_answer("the most", host.set_property(camera, k_bundleNumber, each.most), ZYRA_OK);
  failure += expect_answer("one more", host.set_property(camera, k_bundleNumber, each.most + 1), ZYRAERR_INVALIDVALUE);
  failure += simulated::reads(host, camera, k_bundleNumber, each.most);
  failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
  return failure + expect_answer("uninit", host.uninitialize(), ZYRA_OK);
}

// The grabber's limits bound the bundle number, and bundles are offered only with the subarray on.
TEST(vexa_bundles, the_grabbers_limit_bounds_the_bundle_number_and_bundles_need_the_subarray) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    for (const limit_case& each : {limit_case{"Z6116-02", 8}, limit_case{"Z50117-10C-50", 6}}) {
      const std::string found = check_limit(host, each);
      if (!found.empty()) failure += std::string(each.camera) + ": " + found + "\n";
    }
    return failure;
  });
}

// The Z6121-201 bundles through "OMD" 'L' as the Z6116-02 does, but its grabber gives no bundle
// limits: even with the subarray on, FRAMEBUNDLE MODE stays OFF and offers nothing else.
TEST(vexa_bundles, a_camera_whose_grabber_gives_no_bundle_limits_offers_no_bundle) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    void* camera = simulated::open_only_camera(host, "Z6121-201", failure);
    if (camera == nullptr || !failure.empty()) return failure + expect_answer("uninit", host.uninitialize(), ZYRA_OK);
    failure += expect_answer("subarray on", host.set_property(camera, k_subarrayMode, k_on), ZYRA_OK);
    if (!simulated::offered_values(host, camera, k_bundleMode).empty())
      failure += "FRAMEBUNDLE MODE is writable without the grabber's limits; ";
    failure += simulated::reads(host, camera, k_bundleMode, 1);
    failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
    return failure + expect_answer("uninit", host.uninitialize(), ZYRA_OK);
  });
}

TEST(vexa_bundles, a_snap_and_a_sequence_deliver_bundles_of_the_reported_size_each_image_from_its_own_frame) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    for (const bundle_case& each : bundle_cases()) {
      const std::string snapped = capture_bundles(host, each, k_snap, 1);
      if (!snapped.empty()) failure += std::string(each.camera) + " snap, " + each.name + ": " + snapped + "\n";
      const std::string sequenced = capture_bundles(host, each, k_sequence, 2);
      if (!sequenced.empty()) failure += std::string(each.camera) + " sequence, " + each.name + ": " + sequenced + "\n";
    }
    return failure;
  });
}

}  // namespace
}  // namespace zyra
