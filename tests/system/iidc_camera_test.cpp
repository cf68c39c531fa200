// IIDC cameras on IEEE 1394 through the module: each simulated model names itself by the prefix,
// accessory and head-suffix rules, and opens, closes and opens again; snaps and sequences give the
// simulated pixels of the window the properties say, at 8 and 16 bits, binned, in a subarray, in
// corner readout and as lines, each frame stamped on the host's clock; each trigger the camera
// offers goes to the bridge as its code and reads back, and a software trigger gives a frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analog_camera.h"
#include "camera_settings.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/time.h"
#include "sensor_pixels.h"
#include "simulated_camera.h"
#include "zyra/host.h"

namespace zyra {
namespace {

using analog::request;
using simulated::hex;
using simulated::property_setting;

constexpr int32_t k_snap = 0;
constexpr int32_t k_sequence = -1;
constexpr int32_t k_buffers = 2;
constexpr double k_timeScale = 0.1;  // the module's clocks, ten times real time

// Property ids as the host sends them.
constexpr int32_t k_sensorMode = 0x00400210;
constexpr int32_t k_lineBundleHeight = 0x00400250;
constexpr int32_t k_binning = 0x00401110;
constexpr int32_t k_binningIndependent = 0x00401120;
constexpr int32_t k_binningHorz = 0x00401130;
constexpr int32_t k_binningVert = 0x00401140;
constexpr int32_t k_subarrayHpos = 0x00402110;
constexpr int32_t k_subarrayHsize = 0x00402120;
constexpr int32_t k_subarrayVpos = 0x00402130;
constexpr int32_t k_subarrayVsize = 0x00402140;
constexpr int32_t k_subarrayMode = 0x00402150;
constexpr int32_t k_imageWidth = 0x00420210;
constexpr int32_t k_imageHeight = 0x00420220;
constexpr int32_t k_imagePixelType = 0x00420270;

// Property values.
constexpr double k_on = 2;
constexpr double k_mono8 = 1;
constexpr double k_mono16 = 2;
constexpr double k_lineMode = 3;
constexpr double k_tdiMode = 4;
constexpr double k_cornerReadout = 13;

// Initialises the module with the cameras of ZYRA_SIM_CAMERAS `cameras` and the test settings
// given, and opens the one camera; null when that fails, with the reason in `failure`.
struct bridge_settings {
  const char* itemValues = "";  // ZYRA_SIM_ITEM_VALUES
  const char* faults = "";      // ZYRA_SIM_IIDC_FAULTS
};
void* open_camera(const sim::zyra_host& host, const char* cameras, const bridge_settings& settings,
                  std::string& failure) {
  platform::set_environment("ZYRA_SIM_ITEM_VALUES", settings.itemValues);
  platform::set_environment("ZYRA_SIM_IIDC_FAULTS", settings.faults);
  platform::set_environment("ZYRA_TIME_SCALE", simulated::k_underSanitizer ? "1" : std::to_string(k_timeScale).c_str());
  return simulated::open_only_camera(host, cameras, failure);
}

// ---- Names ----

struct named_camera {
  const char* cameras;  // ZYRA_SIM_CAMERAS
  bridge_settings settings;
  const char* model;  // what the host reads of the camera
  const char* cameraId;
  const char* version;
};

// The model text keeps what follows "Z6113-" or "Z6120-", drops a leading "Vantrel " but not
// "Vantrel 1394 ", gains the accessory of a "Z6116-23B" whose binning inquiry has bit 0x08 or
// 0x10, and gives what follows a "/" to the camera id, save a blank and what follows it.
const named_camera k_namedCameras[] = {
    {"Z6113-05", {}, "Z6113-05", "000001", "1.00"},
    {"Z59001-01", {}, "Z59001-01", "000001", "1.00"},
    {"Z59001-01=Vantrel 1394 Z59001-01", {}, "Vantrel 1394 Z59001-01", "000001", "1.00"},
    {"Z59001-01=Vantrel 1394 x Z6120-07", {}, "Z6120-07", "000001", "1.00"},
    {"Z59001-01=Vantrel Z59001-01", {}, "Z59001-01", "000001", "1.00"},
    {"Z6120-01", {}, "Z6120-01", "000001", "1.00"},
    {"Z50106-10B", {}, "Z50106-10B", "000001", "2.2.50"},
    {"Z50106-10B@2.2.51", {}, "Z50106-10B", "000001", "2.2.51"},
    {"Z50150", {}, "Z50150", "000001", "1.02.00"},
    {"Z50116-10B/1", {}, "Z50116-10B", "000001/1", "1.05"},
    {"Z50116-10B/2", {}, "Z50116-10B", "000001/2", "1.10"},
    {"Z50116-10B/2=Z50116-10B/2 A", {}, "Z50116-10B A", "000001/2", "1.10"},
    {"Z50117-50B", {}, "Z50117-50B", "000001", "1.0.3"},
    {"Z50117-50B@1.01.01.C", {}, "Z50117-50B", "000001", "1.01.01.C"},
    {"Z50120", {}, "Z50120", "000001", "1.00"},
    {"Z50121-02", {}, "Z50121-02", "000001", "1.00"},
    {"Z6116-23B", {}, "Z6116-23B with W50214-03", "000001", "1.09"},
    {"Z6116-23B@1.10", {.itemValues = "020070E2=0x10"}, "Z6116-23B with W50214-03", "000001", "1.10"},
    {"Z6116-23B", {.itemValues = "020070E2=0x7"}, "Z6116-23B", "000001", "1.09"},
    {"Z6116-24B", {}, "Z6116-24B", "000001", "1.10"},
    {"Z6116-55B", {}, "Z6116-55B", "000001", "1.10"},
    {"Z50115-22B", {}, "Z50115-22B", "000001", "1.00.00.A"},
    {"Z50115-22B@1.01.00.A", {}, "Z50115-22B", "000001", "1.01.00.A"},
};

std::string check_texts(const sim::zyra_host& host, void* camera, const named_camera& row) {
  std::string failure;
  for (const auto& [id, wanted] :
       {std::pair{ZYRASTR_MODEL, row.model}, std::pair{ZYRASTR_VENDOR, "Vantrel"},
        std::pair{ZYRASTR_CAMERAID, row.cameraId}, std::pair{ZYRASTR_CAMERAVERSION, row.version}}) {
    const std::string text = host.camera_text(camera, id);
    if (text != wanted) failure += "text " + hex(id) + " is \"" + text + "\", not \"" + wanted + "\"; ";
  }
  return failure;
}

TEST(iidc_camera, every_model_names_itself_by_the_rules_and_opens_closes_and_opens_again) {
  for (const named_camera& row : k_namedCameras) {
    SCOPED_TRACE(std::string(row.cameras) + " " + row.settings.itemValues);
    in_fresh_module(analog::k_registryWithBridge, [&](const sim::zyra_host& host, const std::string&) {
      std::string failure;
      void* camera = open_camera(host, row.cameras, row.settings, failure);
      if (camera == nullptr) return failure;
      failure += check_texts(host, camera, row);
      failure += expect_answer("close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
      failure += expect_answer("open again", request(host, camera, ZYRAFN_DEV_OPEN), ZYRA_OK);
      failure += check_texts(host, camera, row);
      failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
      return failure + expect_answer("uninit", host.uninitialize(), ZYRA_OK);
    });
  }
}

// Texts that come without their terminator are cut to the view's fields: 63 characters of the
// model and vendor, 31 of the camera id.
TEST(iidc_camera, texts_without_their_terminator_are_cut_to_their_fields) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    void* camera = open_camera(host, "Z59001-01", {.faults = "texts:unterminated"}, failure);
    if (camera == nullptr) return failure;
    const auto cut = [](std::string_view text, size_t length) {
      std::string whole(text);
      whole.resize(length, 'x');
      return whole;
    };
    for (const auto& [id, wanted] :
         {std::pair{ZYRASTR_MODEL, cut("Z59001-01", 63)}, std::pair{ZYRASTR_VENDOR, cut("Vantrel", 63)},
          std::pair{ZYRASTR_CAMERAID, cut("000001", 31)}}) {
      const std::string text = host.camera_text(camera, id);
      if (text != wanted) failure += "text " + hex(id) + " is \"" + text + "\"; ";
    }
    failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
    return failure + expect_answer("uninit", host.uninitialize(), ZYRA_OK);
  });
}

// ---- Frames ----

// A capture of one model with its settings made in order, and the image it gives: its size, its
// pixel type and where it lies on the sensor.
struct framed_camera {
  const char* what;
  const char* cameras;
  std::vector<property_setting> settings;
  int32_t width;
  int32_t height;
  int32_t pixelType;
  simulated::sensor_window window;
};

// The sensor's samples at 8 bits, or at the 12 bits the camera's mono 16 coding carries.
constexpr int32_t k_eightBits = 8;
constexpr int32_t k_twelveBits = 12;

const framed_camera k_framedCameras[] = {
    {"whole, 8 bits", "Z6113-05", {}, 1344, 1024, 1, {.bits = k_eightBits}},
    {"whole, 16 bits", "Z6113-05", {{k_imagePixelType, k_mono16}}, 1344, 1024, 2, {.bits = k_twelveBits}},
    {"binned 2 x 2", "Z6113-05", {{k_binning, 2}}, 672, 512, 1, {.bin = 2, .bits = k_eightBits}},
    {"binned 4 x 4, 16 bits",
     "Z6116-23B",
     {{k_imagePixelType, k_mono16}, {k_binning, 4}},
     128,
     128,
     2,
     {.bin = 4, .bits = k_twelveBits}},
    // Steps of 8 sensor pixels: the subarray lies on them.
    {"subarray",
     "Z6113-05",
     {{k_subarrayMode, k_on},
      {k_subarrayHsize, 512},
      {k_subarrayVsize, 200},
      {k_subarrayHpos, 136},
      {k_subarrayVpos, 40}},
     512,
     200,
     1,
     {.left = 136, .top = 40, .bits = k_eightBits}},
    // A camera that offers turns writes the subarray its host asked for once, as it is.
    {"subarray of a camera that turns its images",
     "Z50116-10B/1",
     {{k_subarrayMode, k_on},
      {k_subarrayHsize, 512},
      {k_subarrayVsize, 200},
      {k_subarrayHpos, 136},
      {k_subarrayVpos, 40}},
     512,
     200,
     1,
     {.left = 136, .top = 40, .bits = k_eightBits}},
    {"subarray binned 2 x 2, 16 bits",
     "Z6113-05",
     {{k_imagePixelType, k_mono16},
      {k_binning, 2},
      {k_subarrayMode, k_on},
      {k_subarrayHsize, 320},
      {k_subarrayVsize, 160},
      {k_subarrayHpos, 32},
      {k_subarrayVpos, 48}},
     160,
     80,
     2,
     {.left = 32, .top = 48, .bin = 2, .bits = k_twelveBits}},
    // Vertical binning alone: rows of the sensor two a row, each column its own.
    {"independent binning 1 x 2",
     "Z50120",
     {{k_binningIndependent, k_on}, {k_binningHorz, 1}, {k_binningVert, 2}},
     1024,
     512,
     1,
     {.bin = 1, .bits = k_eightBits, .vbin = 2}},
    // The camera waits on an external edge until a capture starts, then runs on its own clock.
    {"emulated internal trigger", "Z6116-55B", {}, 1024, 1024, 1, {.bits = k_eightBits}},
    {"line", "Z6120-01", {{k_sensorMode, k_lineMode}, {k_lineBundleHeight, 32}}, 2048, 32, 1, {.bits = k_eightBits}},
    {"TDI", "Z6120-01", {{k_sensorMode, k_tdiMode}, {k_lineBundleHeight, 48}}, 2048, 48, 1, {.bits = k_eightBits}},
    {"corner readout", "Z6113-05", {{k_sensorMode, k_cornerReadout}}, 1344, 1024, 1, {.bits = k_eightBits}},
    // The camera reads its subarray from the right edge of the sensor, from the top.
    {"corner readout of a subarray",
     "Z6113-05",
     {{k_sensorMode, k_cornerReadout},
      {k_subarrayMode, k_on},
      {k_subarrayHsize, 512},
      {k_subarrayVsize, 200},
      {k_subarrayHpos, 136},
      {k_subarrayVpos, 40}},
     512,
     200,
     1,
     {.left = 832, .top = 0, .bits = k_eightBits}},
    // Binned, the corner is found in sensor pixels: 1344 - 320 = 1024, in bins of 2.
    {"corner readout of a binned subarray",
     "Z6113-05",
     {{k_binning, 2},
      {k_sensorMode, k_cornerReadout},
      {k_subarrayMode, k_on},
      {k_subarrayHsize, 320},
      {k_subarrayVsize, 160},
      {k_subarrayHpos, 32},
      {k_subarrayVpos, 48}},
     160,
     80,
     1,
     {.left = 1024, .top = 0, .bin = 2, .bits = k_eightBits}},
};

// The frame at `index` is the expected size and type, holds camera frame `frame` or, where
// `later` allows, a later one, and carries a stamp of the host's clock no earlier than
// `stampAfter` (seconds); `frame` and `stampAfter` move on to this frame's.
std::string check_frame(const sim::zyra_host& host, void* camera, const framed_camera& row, int32_t index,
                        int64_t& frame, bool later, double& stampAfter) {
  zyraframe record{};
  record.size = sizeof record;
  record.frame = index;
  const int32_t locked = request(host, camera, ZYRAFN_BUF_LOCKFRAME, 0, &record, sizeof record);
  const std::string which = "frame " + std::to_string(index) + ": ";
  if (locked != ZYRA_OK) return which + "the lock answered " + hex(locked) + "; ";
  if (record.width != row.width || record.height != row.height || record.pixelType != row.pixelType)
    return which + std::to_string(record.width) + " x " + std::to_string(record.height) + " of pixel type " +
           std::to_string(record.pixelType) + "; ";
  if (later) frame = simulated::frame_shown(record, frame, row.window);
  std::string failure = simulated::check_sensor_pixels(record, frame, row.window);
  const double stamp = record.stampSeconds + record.stampMicroseconds * 1e-6;
  if (stamp <= 0 || stamp < stampAfter) failure += which + "stamped " + std::to_string(stamp) + "; ";
  stampAfter = stamp;
  return failure;
}

std::string snap_and_sequence(const sim::zyra_host& host, void* camera, const framed_camera& row) {
  std::string failure = expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, k_buffers), ZYRA_OK);
  failure += expect_answer("snap", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRA_OK);
  simulated::transfer_info info;
  failure += simulated::wait_for_frames(host, camera, k_buffers, info);
  if (!failure.empty()) return "snap: " + failure;
  double stamp = 0;
  for (int32_t index = 0; index < k_buffers; ++index) {
    int64_t frame = index;
    failure += check_frame(host, camera, row, index, frame, false, stamp);
  }
  failure += expect_answer("stop the snap", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
  failure += expect_answer("sequence", request(host, camera, ZYRAFN_CAP_STARTMODE, k_sequence), ZYRA_OK);
  failure += simulated::wait_for_frames(host, camera, k_buffers + 2, info);
  failure += expect_answer("stop the sequence", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
  if (!failure.empty()) return failure;
  info = {};
  failure += expect_answer("transfer information",
                           request(host, camera, ZYRAFN_CAP_TRANSFERINFO, 0, &info, sizeof info), ZYRA_OK);
  int64_t frame = info.count - 2;
  stamp = 0;
  failure += check_frame(host, camera, row, (info.count - 2) % k_buffers, frame, true, stamp);
  frame = std::max<int64_t>(frame + 1, info.count - 1);
  failure += check_frame(host, camera, row, info.index, frame, true, stamp);
  return failure + expect_answer("release", request(host, camera, ZYRAFN_BUF_RELEASE, 0), ZYRA_OK);
}

TEST(iidc_camera, snaps_and_sequences_give_the_sensors_pixels_of_the_window_the_properties_say) {
  for (const framed_camera& row : k_framedCameras) {
    SCOPED_TRACE(std::string(row.cameras) + ", " + row.what);
    in_fresh_module(analog::k_registryWithBridge, [&](const sim::zyra_host& host, const std::string&) {
      std::string failure;
      void* camera = open_camera(host, row.cameras, {}, failure);
      if (camera == nullptr) return failure;
      for (const property_setting& each : row.settings)
        failure += expect_answer(hex(each.id).c_str(), host.set_property(camera, each.id, each.value), ZYRA_OK);
      failure += simulated::reads(host, camera, k_imageWidth, row.width);
      failure += simulated::reads(host, camera, k_imageHeight, row.height);
      if (failure.empty()) failure += snap_and_sequence(host, camera, row);
      failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
      return failure + expect_answer("uninit", host.uninitialize(), ZYRA_OK);
    });
  }
}

// ---- Triggers ----

constexpr int32_t k_triggerSource = 0x00100110;
constexpr int32_t k_triggerMode = 0x00100210;
constexpr int32_t k_triggerActive = 0x00100120;
constexpr int32_t k_triggerPolarity = 0x00100220;
constexpr const char* k_setValue = "1C01";
constexpr const char* k_bridgeTriggerMode = "020071E3";
constexpr const char* k_bridgePolarity = "02007093";

// The value of the last write of bridge item `item` in the log from `from` on; none without one.
std::optional<int64_t> last_written(const std::string& log, size_t from, const char* item) {
  std::optional<int64_t> value;
  for (const logged_request& each : logged_requests(log.substr(from))) {
    if (each.code != k_setValue || each.item != item) continue;
    const size_t at = each.words.find("value=");
    if (at != std::string::npos) value = std::stoll(each.words.substr(at + 6));
  }
  return value;
}

// Trigger settings of the host, made in order, and the bridge codes they come to: the legacy code
// of the source, mode and active, which the bridge takes as its trigger mode, and the polarity,
// where the host's 2 (POSITIVE) is the bridge's 1. The host sets the source first: a mode and an
// active are offered for the source it has.
struct trigger_case {
  const char* cameras;
  std::vector<property_setting> settings;
  int64_t bridgeMode;
  int64_t bridgePolarity;
};

constexpr double k_negative = 1;
constexpr double k_positive = 2;

// The camera offers internal, external edge, level and start, and a software edge; it opens on
// its internal trigger with a positive polarity.
constexpr int32_t k_internalTriggerHandling = 0x00100270;

const trigger_case k_triggerCases[] = {
    {"Z6113-05",
     {{k_triggerSource, 2}, {k_triggerMode, 1}, {k_triggerActive, 1}, {k_triggerPolarity, k_negative}},
     0x20,
     2},
    {"Z6113-05",
     {{k_triggerSource, 2},
      {k_triggerMode, 1},
      {k_triggerActive, 2},
      {k_triggerPolarity, k_negative},
      {k_triggerPolarity, k_positive}},
     0x100,
     1},
    {"Z6113-05", {{k_triggerSource, 2}, {k_triggerMode, 6}, {k_triggerPolarity, k_negative}}, 0x10, 2},
    {"Z6113-05", {{k_triggerSource, 3}, {k_triggerMode, 1}, {k_triggerActive, 1}}, 0x200000, -1},
    {"Z6113-05", {{k_triggerSource, 3}, {k_triggerSource, 1}}, 0x1, -1},
    // An EM-CCD camera opens on its faster frame rate (2), where its triggers are the bridge's; with
    // the shorter exposure time (1) its vendor trigger register carries the internal trigger and
    // the external start (bridge code 2).
    {"Z6116-24B", {{k_triggerSource, 2}, {k_triggerMode, 1}, {k_triggerActive, 1}}, 0x20, -1},
    {"Z6116-24B", {{k_triggerSource, 2}, {k_triggerMode, 6}}, 0x10, -1},
    {"Z6116-24B", {{k_internalTriggerHandling, 1}}, 0x2, -1},
    {"Z6116-24B", {{k_internalTriggerHandling, 1}, {k_triggerSource, 2}, {k_triggerMode, 6}}, 0x2, -1},
    {"Z6116-24B", {{k_internalTriggerHandling, 1}, {k_triggerSource, 2}, {k_triggerMode, 1}}, 0x20, -1},
};

TEST(iidc_camera, each_offered_trigger_writes_its_bridge_code_and_reads_back) {
  for (const trigger_case& row : k_triggerCases) {
    SCOPED_TRACE(std::string(row.cameras) + " " + std::to_string(row.bridgeMode));
    in_fresh_module(analog::k_registryWithBridge, [&](const sim::zyra_host& host, const std::string& log) {
      std::string failure;
      void* camera = open_camera(host, row.cameras, {}, failure);
      if (camera == nullptr) return failure;
      const size_t from = read_log(log).size();
      for (const property_setting& each : row.settings)
        failure += expect_answer(hex(each.id).c_str(), host.set_property(camera, each.id, each.value), ZYRA_OK);
      const std::string written = read_log(log);
      const int64_t mode = last_written(written, from, k_bridgeTriggerMode).value_or(-1);
      const int64_t polarity = last_written(written, from, k_bridgePolarity).value_or(-1);
      if (mode != row.bridgeMode) failure += "the bridge's trigger mode is " + std::to_string(mode) + "; ";
      if (polarity != row.bridgePolarity) failure += "the bridge's polarity is " + std::to_string(polarity) + "; ";
      // Each property reads the value it was set to last.
      for (const property_setting& each : row.settings) {
        const auto last = std::find_if(row.settings.rbegin(), row.settings.rend(),
                                       [&](const property_setting& later) { return later.id == each.id; });
        if (&*last == &each) failure += simulated::reads(host, camera, each.id, each.value);
      }
      // Opened again, the camera is on the internal trigger, as every open leaves it, on the bridge's
      // own trigger.
      failure += expect_answer("close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
      const size_t reopened = read_log(log).size();
      failure += expect_answer("open again", request(host, camera, ZYRAFN_DEV_OPEN), ZYRA_OK);
      if (last_written(read_log(log), reopened, k_bridgeTriggerMode) != 1) failure += "the open left the trigger; ";
      failure += simulated::reads(host, camera, k_triggerSource, 1);
      failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
      return failure + expect_answer("uninit", host.uninitialize(), ZYRA_OK);
    });
  }
}

// On the software trigger the camera sends one frame a trigger, each the sensor's.
TEST(iidc_camera, a_software_trigger_gives_one_frame_each) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    void* camera = open_camera(host, "Z6113-05", {}, failure);
    if (camera == nullptr) return failure;
    failure += expect_answer("software", host.set_property(camera, k_triggerSource, 3), ZYRA_OK);
    failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, k_buffers), ZYRA_OK);
    failure += expect_answer("sequence", request(host, camera, ZYRAFN_CAP_STARTMODE, k_sequence), ZYRA_OK);
    const framed_camera whole{"software trigger", "Z6113-05", {}, 1344, 1024, 1, {.bits = k_eightBits}};
    double stamp = 0;
    for (int32_t frame = 0; frame < 3; ++frame) {
      if (simulated::frames_arrived(host, camera) != frame)
        failure += std::to_string(simulated::frames_arrived(host, camera)) + " frames before trigger " +
                   std::to_string(frame) + "; ";
      failure += expect_answer("trigger", request(host, camera, ZYRAFN_CAP_FIRETRIGGER), ZYRA_OK);
      simulated::transfer_info info;
      failure += simulated::wait_for_frames(host, camera, frame + 1, info);
      int64_t shown = frame;
      failure += check_frame(host, camera, whole, frame % k_buffers, shown, false, stamp);
    }
    failure += expect_answer("stop", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
    failure += expect_answer("release", request(host, camera, ZYRAFN_BUF_RELEASE, 0), ZYRA_OK);
    failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
    return failure + expect_answer("uninit", host.uninitialize(), ZYRA_OK);
  });
}

// A start on the software trigger: the host's trigger, or with the option "trigger.softwarestart"
// 0x100 the view's own at the start of a capture on the internal trigger, starts the camera, which
// then runs by itself. Before the start no frame comes.
struct started_camera {
  const char* what;
  uint32_t softwareStartOption;  // 0: not set
  std::vector<property_setting> settings;
  bool hostTriggers;
};

const started_camera k_startedCameras[] = {
    {"by the host", 0, {{k_triggerSource, 3}, {k_triggerMode, 6}}, true},
    {"by the view", 0x100, {}, false},
};

void set_module_option(const char* name, uint32_t value) {
  platform::registry_key modules =
      platform::registry_key::create(platform::registry_root::local_machine, k_interfacesKey);
  modules.set(name, platform::registry_type::dword, std::span(reinterpret_cast<const uint8_t*>(&value), sizeof value));
}

TEST(iidc_camera, a_software_start_runs_the_camera_from_its_trigger_on) {
  for (const started_camera& row : k_startedCameras) {
    SCOPED_TRACE(row.what);
    in_fresh_module(analog::k_registryWithBridge, [&](const sim::zyra_host& host, const std::string& log) {
      if (row.softwareStartOption != 0) set_module_option("trigger.softwarestart", row.softwareStartOption);
      std::string failure;
      void* camera = open_camera(host, "Z59001-01", {}, failure);
      if (camera == nullptr) return failure;
      for (const property_setting& each : row.settings)
        failure += expect_answer(hex(each.id).c_str(), host.set_property(camera, each.id, each.value), ZYRA_OK);
      if (last_written(read_log(log), 0, k_bridgeTriggerMode) != 0x100000) failure += "no software start; ";
      failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, k_buffers), ZYRA_OK);
      failure += expect_answer("sequence", request(host, camera, ZYRAFN_CAP_STARTMODE, k_sequence), ZYRA_OK);
      if (row.hostTriggers) {
        platform::sleep_ms(100);
        if (simulated::frames_arrived(host, camera) != 0) failure += "frames came before the start; ";
        failure += expect_answer("trigger", request(host, camera, ZYRAFN_CAP_FIRETRIGGER), ZYRA_OK);
      }
      simulated::transfer_info info;
      failure += simulated::wait_for_frames(host, camera, k_buffers + 2, info);
      const framed_camera whole{row.what, "Z59001-01", {}, 640, 480, 1, {.bits = k_eightBits}};
      int64_t frame = info.count - 1;
      double stamp = 0;
      if (failure.empty()) failure += check_frame(host, camera, whole, info.index, frame, true, stamp);
      failure += expect_answer("stop", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
      failure += expect_answer("release", request(host, camera, ZYRAFN_BUF_RELEASE, 0), ZYRA_OK);
      failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
      return failure + expect_answer("uninit", host.uninitialize(), ZYRA_OK);
    });
  }
}

// The camera's answers to the reads of its trigger mode and polarity in the log from `from` on.
int32_t trigger_reads(const std::string& log, size_t from) {
  constexpr const char* k_getValue = "1C02";
  int32_t reads = 0;
  for (const logged_request& each : logged_requests(log.substr(from)))
    if (each.code == k_getValue && (each.item == k_bridgeTriggerMode || each.item == k_bridgePolarity)) ++reads;
  return reads;
}

// An external start leaves the camera free to change its trigger: the host's read of the source asks
// the camera again, and so does a capture's stop, once, however many of its steps want the answer.
TEST(iidc_camera, a_stop_on_a_start_trigger_asks_the_camera_for_its_trigger_once) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    std::string failure;
    void* camera = open_camera(host, "Z6113-05", {}, failure);
    if (camera == nullptr) return failure;
    failure += expect_answer("external", host.set_property(camera, k_triggerSource, 2), ZYRA_OK);
    failure += expect_answer("start", host.set_property(camera, k_triggerMode, 6), ZYRA_OK);
    size_t from = read_log(log).size();
    failure += simulated::reads(host, camera, k_triggerSource, 2);
    const int32_t refresh = trigger_reads(read_log(log), from);
    if (refresh == 0) failure += "the host's read of a volatile source asks the camera nothing; ";
    failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, k_buffers), ZYRA_OK);
    failure += expect_answer("sequence", request(host, camera, ZYRAFN_CAP_STARTMODE, k_sequence), ZYRA_OK);
    from = read_log(log).size();
    failure += expect_answer("stop", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
    const int32_t stopping = trigger_reads(read_log(log), from);
    // The trigger the stop commits then reads the mode once more: the exposure may be adjustable
    // only on some triggers.
    if (stopping != refresh + 1)
      failure += "the stop read the trigger " + std::to_string(stopping) + " times, one refresh " +
                 std::to_string(refresh) + "; ";
    failure += expect_answer("release", request(host, camera, ZYRAFN_BUF_RELEASE, 0), ZYRA_OK);
    failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
    return failure + expect_answer("uninit", host.uninitialize(), ZYRA_OK);
  });
}

// ---- Refused writes ----

// A write the camera refuses answers the bridge's code and leaves the property as it was; the
// host's retry reaches the camera and takes.
struct refused_write {
  const char* what;
  const char* fault;  // ZYRA_SIM_IIDC_FAULTS: the host's first write of the item fails
  property_setting setting;
  double before;
};

constexpr int32_t k_refusal = static_cast<int32_t>(0x83001003u);

const refused_write k_refusedWrites[] = {
    {"binning key", "0x020070F2:0x83001003", {k_binning, 2}, 1},
    {"colour coding", "0x02007253:0x83001003", {k_imagePixelType, k_mono16}, k_mono8},
    // The open writes the trigger mode twice: once as it sets up the properties, once as it ends.
    {"trigger mode", "0x020071E3#3:0x83001003", {k_triggerSource, 3}, 1},
};

TEST(iidc_camera, a_refused_write_answers_the_bridges_code_and_leaves_the_property) {
  for (const refused_write& row : k_refusedWrites) {
    SCOPED_TRACE(row.what);
    in_fresh_module(analog::k_registryWithBridge, [&](const sim::zyra_host& host, const std::string&) {
      std::string failure;
      void* camera = open_camera(host, "Z6113-05", {.faults = row.fault}, failure);
      if (camera == nullptr) return failure;
      const int32_t id = row.setting.id;
      failure += expect_answer("refused", host.set_property(camera, id, row.setting.value), k_refusal);
      failure += simulated::reads(host, camera, id, row.before);
      failure += simulated::reads(host, camera, k_imageWidth, 1344);
      failure += expect_answer("retried", host.set_property(camera, id, row.setting.value), ZYRA_OK);
      failure += simulated::reads(host, camera, id, row.setting.value);
      failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
      return failure + expect_answer("uninit", host.uninitialize(), ZYRA_OK);
    });
  }
}

// ---- Exposure ----

// The exposure lives in the camera's 32-bit float register and steps in single precision. A set
// sends the time as asked, which a whole-millisecond camera rounds up (0.0101 s goes as 0.011 s,
// and 13 ms, a hair above 0.013 as a float, stays 13 ms); a set that asks for the nearest value
// sends what the nearest query answers. Either reads back as the float the camera holds. The
// grids are 1 us from 10 us, and whole milliseconds from 1 ms.
TEST(iidc_camera, an_exposure_goes_as_asked_or_as_its_nearest_query_and_reads_back_as_the_float_held) {
  struct exposure_case {
    const char* camera;
    double asked;
    double nearest;  // the grid point the nearest query answers, in decimals
    bool roundNearest;
    double sent;  // in decimals
  };
  constexpr exposure_case k_cases[] = {
      {"Z6113-05", 0.0123456789, 0.012346, false, 0.0123456789},
      {"Z6113-05", 0.0123456789, 0.012346, true, 0.012346},
      {"Z6113-05", 0.02, 0.02, false, 0.02},
      {"Z6113-05", 1e-5, 1e-5, true, 1e-5},
      {"Z50112-505", 0.0101, 0.010, false, 0.011},
      {"Z50112-505", 0.0101, 0.010, true, 0.010},
      {"Z50112-505", 0.0131, 0.013, true, 0.013},
      {"Z50112-505", 0.013, 0.013, false, 0.013},
  };
  constexpr int32_t k_exposureTime = 0x001F0110;
  constexpr uint32_t k_nearest = 0x80000000;
  constexpr double k_floatPlaces = 1e-8;  // well below half of either grid's step
  for (const exposure_case& row : k_cases) {
    SCOPED_TRACE(std::string(row.camera) + " " + std::to_string(row.asked) + (row.roundNearest ? " nearest" : ""));
    in_fresh_module(analog::k_registryWithBridge, [&](const sim::zyra_host& host, const std::string&) {
      std::string failure;
      void* camera = open_camera(host, row.camera, {}, failure);
      if (camera == nullptr) return failure;
      double queried = row.asked;
      failure += expect_answer("query",
                               request(host, camera, ZYRAFN_PROP_QUERYVALUE, k_exposureTime, &queried, sizeof queried,
                                       reinterpret_cast<void*>(uintptr_t{k_nearest})),
                               ZYRA_OK);
      if (std::abs(queried - row.nearest) > k_floatPlaces)
        failure += "the query answers " + std::to_string(queried) + "; ";
      double asked = row.asked;
      const uintptr_t option = row.roundNearest ? k_nearest : 0;
      failure += expect_answer("set",
                               request(host, camera, ZYRAFN_PROP_SETVALUE, k_exposureTime, &asked, sizeof asked,
                                       reinterpret_cast<void*>(option)),
                               ZYRA_OK);
      const std::optional<double> read = host.get_property(camera, k_exposureTime);
      if (!read || std::abs(*read - row.sent) > k_floatPlaces ||
          *read != static_cast<double>(static_cast<float>(*read)))
        failure += "it reads back " + (read ? std::to_string(*read) : std::string("nothing")) + "; ";
      failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
      return failure + expect_answer("uninit", host.uninitialize(), ZYRA_OK);
    });
  }
}

// ---- Back focus ----

constexpr int32_t k_captureMode = 0x00380410;
constexpr int32_t k_statusCalibration = 0x004D1130;
constexpr double k_backFocusCalibration = 5;
constexpr double k_statusDone = 1;
constexpr double k_statusNotYet = 2;
constexpr double k_statusTooDark = 7;
constexpr double k_statusTooBright = 8;
constexpr const char* k_setBlock = "1C11";
constexpr const char* k_propertyValue = "02007123";
constexpr const char* k_featureValue = "02007023";
constexpr int32_t k_exposureFeature = 14;
// The camera opens at 10 ms, which its float register holds as the float nearest.
constexpr double k_exposureAtOpen = static_cast<double>(0.01f);

// The focus unit of "Z50116-10B/2" as the simulator describes it: a stage from 0 to 120 that
// starts at 60, sharpest at 75, moving 2 steps a frame for each unit of speed.
constexpr double k_stageMin = 0;
constexpr double k_stageMax = 120;
constexpr double k_sharpest = 75;
constexpr double k_fastFrameSteps = 6;
constexpr int32_t k_targetProperty = 0x00804010;
constexpr int32_t k_speedProperty = 0x00804040;
constexpr const char* k_focusCamera = "Z50116-10B/2";

// A write of a feature or bridge property in the log: which, and the value, from the record's
// bytes (the id in the first four, the value in the last eight).
struct indexed_write {
  int32_t index;
  double value;
};
constexpr size_t k_recordBytes = 16;
std::optional<std::array<uint8_t, k_recordBytes>> written_bytes(const logged_request& each, const char* item) {
  const size_t at = each.words.find("data=");
  if (each.code != k_setBlock || each.item != item || at == std::string::npos) return std::nullopt;
  const std::string digits = each.words.substr(at + 5);
  if (digits.size() < 2 * k_recordBytes) return std::nullopt;
  std::array<uint8_t, k_recordBytes> bytes{};
  for (size_t i = 0; i < k_recordBytes; ++i)
    bytes[i] = static_cast<uint8_t>(std::stoi(digits.substr(2 * i, 2), nullptr, 16));
  return bytes;
}

std::optional<indexed_write> written_record(const logged_request& each, const char* item) {
  const std::optional<std::array<uint8_t, k_recordBytes>> bytes = written_bytes(each, item);
  if (!bytes) return std::nullopt;
  indexed_write write{};
  std::memcpy(&write.index, bytes->data(), sizeof write.index);
  std::memcpy(&write.value, bytes->data() + 8, sizeof write.value);
  return write;
}

// The values written to feature or property `index` through `item` in the log from `from` on.
std::vector<double> writes_of(const std::string& log, size_t from, const char* item, int32_t index) {
  std::vector<double> values;
  for (const logged_request& each : logged_requests(log.substr(from))) {
    const std::optional<indexed_write> write = written_record(each, item);
    if (write && write->index == index) values.push_back(write->value);
  }
  return values;
}

std::string joined(const std::vector<double>& values) {
  std::string text;
  for (double value : values) text += std::to_string(value) + " ";
  return text;
}

// The sweep labels each frame with where the stage stood as it arrived, and judges the frame's copy
// later: a grabber ring of two frames, on a loaded machine, passes over a frame before its copy
// and hands the sweep a sharper frame under an earlier label. Sixteen buffers hold half a second
// of the simulated grabber's frames.
constexpr int32_t k_sweepBuffers = 16;

// The camera in CAPTURE MODE 5 with its buffers, and the log's length before the capture starts.
void* open_for_sweep(const sim::zyra_host& host, const std::string& log, const char* faults, size_t& from,
                     std::string& failure) {
  void* camera = open_camera(host, k_focusCamera, {.faults = faults}, failure);
  if (camera == nullptr) return nullptr;
  failure += expect_answer("capture mode", host.set_property(camera, k_captureMode, k_backFocusCalibration), ZYRA_OK);
  failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, k_sweepBuffers), ZYRA_OK);
  from = read_log(log).size();
  return camera;
}

// CAMERA STATUS CALIBRATION once it has left NOT YET, or as it reads after some seconds.
std::optional<double> status_after_sweep(const sim::zyra_host& host, void* camera) {
  constexpr int32_t k_polls = 1500;
  std::optional<double> status = host.get_property(camera, k_statusCalibration);
  for (int32_t poll = 0; poll < k_polls && status == k_statusNotYet; ++poll) {
    platform::sleep_ms(20);
    status = host.get_property(camera, k_statusCalibration);
  }
  return status;
}

// The first three frames are skipped and the fourth passes the exposure check; the stage then goes
// to the bottom of its range at speed 3 and sweeps up to the top; a down-sweep at speed 3 to the
// first narrowed range, and two more up-sweeps, at speed 2 and then 1, over ranges narrowed each
// time, before it parks at speed 3 inside the last range, near the sharpest position. The stop
// puts back the trigger and the exposure the capture found, and the stage speed 3.
TEST(iidc_camera, the_back_focus_sweep_parks_the_stage_by_the_sharpest_position) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    std::string failure;
    size_t from = 0;
    void* camera = open_for_sweep(host, log, "", from, failure);
    if (camera == nullptr) return failure;
    failure += expect_answer("start", request(host, camera, ZYRAFN_CAP_STARTMODE, k_sequence), ZYRA_OK);
    const std::optional<double> status = status_after_sweep(host, camera);
    if (status != k_statusDone) failure += "the status reads " + std::to_string(status.value_or(-1)) + "; ";
    const size_t stopped = read_log(log).size();
    failure += expect_answer("stop", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
    const std::string written = read_log(log);
    const std::vector<double> speeds = writes_of(written, from, k_propertyValue, k_speedProperty);
    const std::vector<double> targets = writes_of(written, from, k_propertyValue, k_targetProperty);
    if (speeds != std::vector<double>{3, 3, 3, 2, 3, 1, 3, 3}) failure += "stage speeds " + joined(speeds) + "; ";
    // Bottom, top, the down-sweep's end, then each up-sweep's low and high, and the park.
    if (targets.size() != 8 || targets[0] != k_stageMin || targets[1] != k_stageMax) {
      failure += "stage targets " + joined(targets) + "; ";
    } else {
      const double park = targets[7];
      const double low = targets[5];
      const double high = targets[6];
      if (targets[3] > targets[4] || low > high) failure += "a sweep's range is upside down: " + joined(targets);
      if (park < low || park > high || std::abs(park - k_sharpest) > k_fastFrameSteps)
        failure += "parked at " + std::to_string(park) + " after " + joined(targets) + "; ";
    }
    // The capture ended itself; the host's stop restores nothing twice.
    if (writes_of(written, stopped, k_propertyValue, k_speedProperty).size() > 1) failure += "restored twice; ";
    if (last_written(written, from, k_bridgeTriggerMode) != 1) failure += "the trigger mode is not back; ";
    if (writes_of(written, from, k_featureValue, k_exposureFeature) != std::vector<double>{k_exposureAtOpen})
      failure += "the exposure is not back; ";
    failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
    return failure + expect_answer("uninit", host.uninitialize(), ZYRA_OK);
  });
}

// A scene too dark or too bright to judge ends the capture on the fourth frame with "Failed to
// calibrate!" and says which; a stage that refuses a target leaves the status NOT YET and answers
// the write's failure, and the stage goes back to speed 3 at the stop.
struct failed_sweep {
  const char* what;
  const char* faults;  // ZYRA_SIM_IIDC_FAULTS
  int32_t waitAnswer;
  double status;
  std::vector<double> targets;
};

const failed_sweep k_failedSweeps[] = {
    {"dark scene", "scene:dark", ZYRAERR_FAILCALIBRATION, k_statusTooDark, {}},
    {"bright scene", "scene:bright", ZYRAERR_FAILCALIBRATION, k_statusTooBright, {}},
    {"failing stage", "0x00804010#2:0x83001003", ZYRAERR_CAMERAWRITEFAIL, k_statusNotYet, {k_stageMin, k_stageMax}},
};

// A sweep ends in its fault once the stage has settled where it was sent, eleven frames after
// their arrival there: a sanitized build on a busy machine takes longer than a plain wait.
constexpr int32_t k_failedSweepWaitMs = simulated::k_underSanitizer ? 4 * analog::k_waitMs : analog::k_waitMs;

TEST(iidc_camera, a_sweep_that_cannot_judge_or_move_answers_its_code_and_status) {
  for (const failed_sweep& row : k_failedSweeps) {
    SCOPED_TRACE(row.what);
    in_fresh_module(analog::k_registryWithBridge, [&](const sim::zyra_host& host, const std::string& log) {
      std::string failure;
      size_t from = 0;
      void* camera = open_for_sweep(host, log, row.faults, from, failure);
      if (camera == nullptr) return failure;
      failure += expect_answer("start", request(host, camera, ZYRAFN_CAP_STARTMODE, k_sequence), ZYRA_OK);
      int32_t mask = ZYRAEVENT_FRAMEREADY;
      failure += expect_answer(
          "wait", request(host, camera, ZYRAFN_LEGACY_WAIT, k_failedSweepWaitMs, &mask, sizeof mask), row.waitAnswer);
      failure += simulated::reads(host, camera, k_statusCalibration, row.status);
      failure += expect_answer("stop", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
      const std::string written = read_log(log);
      const std::vector<double> targets = writes_of(written, from, k_propertyValue, k_targetProperty);
      const std::vector<double> speeds = writes_of(written, from, k_propertyValue, k_speedProperty);
      if (targets != row.targets) failure += "stage targets " + joined(targets) + "; ";
      if (speeds.empty() || speeds.back() != 3) failure += "stage speeds " + joined(speeds) + "; ";
      failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
      return failure + expect_answer("uninit", host.uninitialize(), ZYRA_OK);
    });
  }
}

// A stop while the stage sweeps ends the capture and puts the settings back; the next sweep starts
// from the bottom of the range and ends DONE; a close while a third one runs is clean.
TEST(iidc_camera, a_stop_or_close_during_a_sweep_is_clean_and_the_next_sweep_starts_afresh) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    std::string failure;
    size_t from = 0;
    void* camera = open_for_sweep(host, log, "", from, failure);
    if (camera == nullptr) return failure;
    // Running until the stage has been sent to the top of its range.
    const auto start_and_reach_the_top = [&](size_t since) {
      failure += expect_answer("start", request(host, camera, ZYRAFN_CAP_STARTMODE, k_sequence), ZYRA_OK);
      if (!simulated::comes_true(
              [&] { return writes_of(read_log(log), since, k_propertyValue, k_targetProperty).size() >= 2; }))
        failure += "no sweep; ";
    };
    start_and_reach_the_top(from);
    failure += expect_answer("stop", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
    std::string written = read_log(log);
    if (writes_of(written, from, k_propertyValue, k_speedProperty).back() != 3) failure += "the speed is not back; ";
    if (writes_of(written, from, k_featureValue, k_exposureFeature) != std::vector<double>{k_exposureAtOpen})
      failure += "the exposure is not back; ";
    failure += simulated::reads(host, camera, k_statusCalibration, k_statusNotYet);

    const size_t again = read_log(log).size();
    failure += expect_answer("start again", request(host, camera, ZYRAFN_CAP_STARTMODE, k_sequence), ZYRA_OK);
    const std::optional<double> status = status_after_sweep(host, camera);
    if (status != k_statusDone) failure += "the second sweep's status reads " + std::to_string(status.value_or(-1));
    const std::vector<double> targets = writes_of(read_log(log), again, k_propertyValue, k_targetProperty);
    if (targets.size() != 8 || targets[0] != k_stageMin) failure += "second sweep's targets " + joined(targets) + "; ";
    failure += expect_answer("stop the second", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);

    start_and_reach_the_top(read_log(log).size());
    failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
    return failure + expect_answer("uninit", host.uninitialize(), ZYRA_OK);
  });
}

// ---- The vendor trigger register ----

constexpr const char* k_cameraRegister = "020072F3";
constexpr uint64_t k_triggerRegister = 0x11E0;

// The words written to the vendor trigger register in the log from `from` on.
std::vector<uint32_t> trigger_register_words(const std::string& log, size_t from) {
  std::vector<uint32_t> words;
  for (const logged_request& each : logged_requests(log.substr(from))) {
    const std::optional<std::array<uint8_t, k_recordBytes>> bytes = written_bytes(each, k_cameraRegister);
    if (!bytes) continue;
    uint64_t offset = 0;
    uint32_t word = 0;
    std::memcpy(&offset, bytes->data(), sizeof offset);
    std::memcpy(&word, bytes->data() + 8, sizeof word);
    if (offset == k_triggerRegister) words.push_back(word);
  }
  return words;
}

// On the shorter exposure time an EM-CCD camera's external start goes through its vendor trigger
// register: the capture start arms the register in start mode (bit 28), without the inversion
// bit 31 on the old trigger firmware these cameras have, so the stop has nothing to take back.
TEST(iidc_camera, an_external_start_through_the_vendor_trigger_register_arms_it_at_capture_start) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    std::string failure;
    void* camera = open_camera(host, "Z6116-24B", {}, failure);
    if (camera == nullptr) return failure;
    for (const property_setting& each :
         {property_setting{k_internalTriggerHandling, 1}, {k_triggerSource, 2}, {k_triggerMode, 6}})
      failure += expect_answer(hex(each.id).c_str(), host.set_property(camera, each.id, each.value), ZYRA_OK);
    failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, k_buffers), ZYRA_OK);
    const size_t from = read_log(log).size();
    failure += expect_answer("sequence", request(host, camera, ZYRAFN_CAP_STARTMODE, k_sequence), ZYRA_OK);
    failure += expect_answer("stop", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
    const std::vector<uint32_t> words = trigger_register_words(read_log(log), from);
    if (words != std::vector<uint32_t>{0x10000001}) {
      failure += "trigger register words";
      for (uint32_t word : words) failure += " " + hex(static_cast<int32_t>(word));
      failure += "; ";
    }
    failure += expect_answer("release", request(host, camera, ZYRAFN_BUF_RELEASE, 0), ZYRA_OK);
    failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
    return failure + expect_answer("uninit", host.uninitialize(), ZYRA_OK);
  });
}

// ---- Corner readout ----

// The sensor-mode word the camera was last given through item 0x020071A3; none before the first.
std::optional<int32_t> last_sensor_mode_word(const std::string& log) {
  std::optional<int32_t> word;
  for (const logged_request& each : logged_requests(log)) {
    const size_t at = each.words.find("value=");
    if (each.item == "020071A3" && at != std::string::npos) word = std::stoi(each.words.substr(at + 6));
  }
  return word;
}

// A 512 x 512 EM-CCD at speed 3 reads a 128 x 128 subarray at the top from the corner when the
// subarray starts right of the sensor's middle row count and that readout is the shorter: a move
// of SUBARRAY HPOS alone switches it, SUBARRAY MODE OFF switches it back, and the readout time
// follows at once.
TEST(iidc_camera, the_automatic_corner_readout_follows_each_subarray_write) {
  constexpr int32_t k_ccdMode = 0x00400310;
  constexpr int32_t k_readoutSpeed = 0x00400110;
  constexpr int32_t k_readoutTime = 0x00403010;
  constexpr double k_emCcd = 2;
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    constexpr int32_t k_areaWord = 1;
    constexpr int32_t k_cornerWord = 2048;
    std::string failure;
    void* camera = open_camera(host, "Z6116-23B", {}, failure);
    if (camera == nullptr) return failure;
    failure += expect_answer("em ccd", host.set_property(camera, k_ccdMode, k_emCcd), ZYRA_OK);
    failure += expect_answer("speed 3", host.set_property(camera, k_readoutSpeed, 3), ZYRA_OK);
    const double fullTime = host.get_property(camera, k_readoutTime).value_or(0);
    for (const property_setting& setting :
         {property_setting{k_subarrayMode, k_on}, property_setting{k_subarrayHsize, 128},
          property_setting{k_subarrayVsize, 128}, property_setting{k_subarrayVpos, 0},
          property_setting{k_subarrayHpos, 256}}) {
      failure += expect_answer(hex(setting.id).c_str(), host.set_property(camera, setting.id, setting.value), ZYRA_OK);
    }
    if (last_sensor_mode_word(read_log(log)).value_or(k_areaWord) != k_areaWord)
      failure += "a subarray from column 256 is read from the corner; ";
    const double areaTime = host.get_property(camera, k_readoutTime).value_or(0);
    if (std::abs(areaTime - 0.0041416) > 1e-7) failure += "the area readout takes " + std::to_string(areaTime) + "; ";
    failure += expect_answer("hpos 272", host.set_property(camera, k_subarrayHpos, 272), ZYRA_OK);
    if (last_sensor_mode_word(read_log(log)) != k_cornerWord)
      failure += "the sensor-mode word is " + std::to_string(last_sensor_mode_word(read_log(log)).value_or(0)) + "; ";
    const double cornerTime = host.get_property(camera, k_readoutTime).value_or(0);
    if (std::abs(cornerTime - 0.0040447) > 1e-7)
      failure += "the corner readout takes " + std::to_string(cornerTime) + "; ";
    // The whole sensor is read as an area again.
    failure += expect_answer("subarray off", host.set_property(camera, k_subarrayMode, 1), ZYRA_OK);
    if (last_sensor_mode_word(read_log(log)) != k_areaWord)
      failure += "without the subarray the sensor-mode word is " +
                 std::to_string(last_sensor_mode_word(read_log(log)).value_or(0)) + "; ";
    failure += simulated::reads(host, camera, k_readoutTime, fullTime);
    failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
    return failure + expect_answer("uninit", host.uninitialize(), ZYRA_OK);
  });
}

}  // namespace
}  // namespace zyra
