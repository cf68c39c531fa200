// The special-purpose serial cameras through zyraproc: the text-command area cameras, the
// sensor-command camera with each sensor code, the register-protocol line cameras and the register
// dictionary cameras. Each is found by the serial probe, opens with its own identity, programs its
// start values, turns the host's settings into its own commands, and sends frames of the window
// its properties say, pixel by pixel the simulated sensor's. A camera that cannot be driven gives
// none, and a refused command leaves the property as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analog_camera.h"
#include "camera_settings.h"
#include "frame_geometry.h"
#include "module_process.h"
#include "pipe_client.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "sensor_pixels.h"
#include "simulated_camera.h"
#include "zyra/errors.h"
#include "zyra/host.h"

namespace zyra {
namespace {

using analog::request;
using simulated::hex;
using simulated::property_setting;
using simulated::setting_case;

constexpr int32_t k_exposureTime = 0x001F0110;
constexpr int32_t k_frameRate = 0x00403810;
constexpr int32_t k_frameInterval = 0x00403820;
constexpr int32_t k_lineRate = 0x00403830;
constexpr int32_t k_lineInterval = 0x00403850;
constexpr int32_t k_contrastGain = 0x00300120;
constexpr int32_t k_triggerSource = 0x00100110;
constexpr int32_t k_shutterMode = 0x00400150;
constexpr int32_t k_triggerEnableActive = 0x00100410;
constexpr int32_t k_triggerMode = 0x00100210;
constexpr int32_t k_triggerActive = 0x00100120;
constexpr int32_t k_triggerPolarity = 0x00100220;
constexpr int32_t k_globalExposure = 0x001F0300;
constexpr int32_t k_sensorMode = 0x00400210;
constexpr int32_t k_binning = 0x00401110;
constexpr int32_t k_subarrayHpos = 0x00402110;
constexpr int32_t k_subarrayHsize = 0x00402120;
constexpr int32_t k_subarrayVpos = 0x00402130;
constexpr int32_t k_subarrayVsize = 0x00402140;
constexpr int32_t k_subarrayMode = 0x00402150;
constexpr int32_t k_imageWidth = 0x00420210;
constexpr int32_t k_imageHeight = 0x00420220;
constexpr int32_t k_bitPerChannel = 0x00420130;
constexpr int32_t k_readoutSpeed = 0x00400110;
constexpr int32_t k_tapGain0 = 0x00381000;         // TAPCALIB GAIN[0]
constexpr int32_t k_tapGain2First = 0x00381021;    // TAPCALIB GAIN[2], element 1
constexpr int32_t k_secondComponent = 0x00400910;  // OUTPUT DATA COMPONENT[1]
constexpr int32_t k_firstComponent = 0x00400900;
constexpr int32_t k_outputIntensity = 0x00400410;
constexpr int32_t k_imageopMode = 0x00380420;
constexpr int32_t k_linesAveraging = 0x00380660;
constexpr int32_t k_loadPage = 0x00498010;
constexpr int32_t k_storePage = 0x00498020;
constexpr int32_t k_temperature0 = 0x00A01000;  // DIAGNOSTIC TEMPERATURE[0]
constexpr int32_t k_dcgImaging = 0x00EF3010;
constexpr int32_t k_dcgMode = 0x00EF3020;
constexpr int32_t k_dcgRamp = 0x00EF30B0;
constexpr int32_t k_systemAlive = 0x00FF0010;

constexpr double k_off = 1;
constexpr double k_on = 2;
constexpr double k_external = 2;
constexpr double k_rolling = 2;
constexpr double k_overscan = 17;
constexpr double k_binned2 = 2;
constexpr double k_level = 3;
constexpr double k_online = 2;
constexpr double k_start = 6;
constexpr double k_lineAveraging = 7;
constexpr int32_t k_snap = 0;

// Fast clocks: the register camera's open polls its status in 100 ms steps. Under the sanitizers
// the clocks run only as fast as the largest frame, a dictionary camera's, allows.
constexpr double k_fastClocks = 0.05;
constexpr int64_t k_largestFrame = int64_t{2048} * 2048;

// Every setting of ZYRA_SIM_... that a case may give, cleared before the next.
void set_camera_settings(const char* faults = "", const char* values = "") {
  platform::set_environment("ZYRA_SIM_SPECIAL_FAULTS", faults);
  platform::set_environment("ZYRA_SIM_SPECIAL_VALUES", values);
  platform::set_environment("ZYRA_TIME_SCALE", simulated::time_scale_for(k_largestFrame, k_fastClocks).c_str());
}

// Initialises the module with the simulated cameras `cameras` and enumerates them, without
// opening any; what the enumeration answered goes to `enumerated`.
std::string enumerate_only(const sim::zyra_host& host, const char* cameras, int32_t& enumerated) {
  platform::set_environment("ZYRA_SIM_CAMERAS", cameras);
  const int32_t hostBlock[8] = {};
  const zyrainit_record record{24, 0, reinterpret_cast<const zyrainit_hostblock*>(hostBlock), analog::k_modulePath};
  std::string failure = expect_answer("init", host.initialize(record), ZYRA_OK);
  enumerated = host.enumerate_ex(&record);
  return failure;
}

// ---- Frames ----

// One snap of a frame: its geometry is what the image properties say, and its pixels the sensor's
// from the window's first sensor pixel.
std::string snap_shows(const sim::zyra_host& host, void* camera, const simulated::sensor_window& window) {
  const std::optional<double> width = host.get_property(camera, k_imageWidth);
  const std::optional<double> height = host.get_property(camera, k_imageHeight);
  if (!width || !height) return "no image size; ";
  std::string failure = expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, 1), ZYRA_OK);
  failure += expect_answer("snap", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRA_OK);
  simulated::transfer_info info;
  if (failure.empty()) failure += simulated::wait_for_frames(host, camera, 1, info);
  if (failure.empty()) {
    zyraframe record{};
    record.size = sizeof record;
    const int32_t locked = request(host, camera, ZYRAFN_BUF_LOCKFRAME, 0, &record, sizeof record);
    if (locked != ZYRA_OK || record.data == nullptr) {
      failure += "locking the frame answered " + hex(locked) + "; ";
    } else if (record.width != *width || record.height != *height) {
      failure += "the frame is " + std::to_string(record.width) + " x " + std::to_string(record.height) +
                 ", the properties say " + std::to_string(*width) + " x " + std::to_string(*height) + "; ";
    } else {
      failure += simulated::geometry_agrees(host, camera, record);
      failure += simulated::check_sensor_pixels(record, 0, window);
    }
  }
  request(host, camera, ZYRAFN_CAP_STOP);
  request(host, camera, ZYRAFN_BUF_RELEASE, 0);
  return failure;
}

// ---- Opening ----

struct opened_case {
  const char* camera;   // in ZYRA_SIM_CAMERAS
  const char* model;    // ZYRASTR_MODEL
  const char* version;  // ZYRASTR_CAMERAVERSION
  const char* id;       // ZYRASTR_CAMERAID; null: the grabber's
  int32_t width;
  int32_t height;  // 0: as many lines as the grabber's frame holds
  int32_t top;     // the sensor line of the frame's first row
  int32_t bits;
};

constexpr opened_case k_opened[] = {
    {"Z50186", "Z50186", "0.0", nullptr, 320, 300, 0, 10},
    // Its first start group reads from line 21, and its frames stop at 256 lines.
    {"Z50192", "Z50192", "1.2.3.40", nullptr, 320, 256, 21, 10},
    {"CMOS-AIS-001", "CMOS-AIS-001", "2.01", nullptr, 672, 512, 0, 12},
    {"CMOS-AIS-001-V50217", "CMOS-AIS-001", "2.01", nullptr, 324, 244, 0, 12},
    {"CMOS-AIS-001-V50218", "CMOS-AIS-001", "2.01", nullptr, 664, 499, 0, 12},
    {"CMOS-AIS-001-V50219", "CMOS-AIS-001", "2.01", nullptr, 32, 32, 0, 12},
    {"Z50171", "Z50171 with LINE-A", "1.00", "S/N: 12345678", 4096, 0, 0, 16},
    {"Z50171-units3", "Z50171 with LINE-A", "1.00", "S/N: 23456789", 5120, 0, 0, 16},
    {"Z50171-area", "Z50171 with AREA-A", "1.00", "S/N: 34567890", 1024, 4, 0, 16},
    {"Z50191-10C", "Z50191-10C", "0.1", nullptr, 2048, 2048, 0, 12},
    {"Z50191-20C", "Z50191-20C", "0.1", nullptr, 2048, 2048, 0, 12},
    {"Z50191-30C", "Z50191-30C", "0.1", nullptr, 2048, 2048, 0, 12},
};

std::string text_is(const sim::zyra_host& host, void* camera, int32_t id, std::string_view expected) {
  const std::string text = host.camera_text(camera, id);
  return text == expected ? std::string() : hex(id) + " is \"" + text + "\", not \"" + std::string(expected) + "\"; ";
}

std::string opens(const sim::zyra_host& host, const opened_case& each) {
  set_camera_settings();
  std::string failure;
  void* camera = simulated::open_only_camera(host, each.camera, failure);
  if (camera == nullptr || !failure.empty()) return failure + expect_answer("uninit", host.uninitialize(), ZYRA_OK);
  failure += text_is(host, camera, ZYRASTR_MODEL, each.model);
  failure += text_is(host, camera, ZYRASTR_VENDOR, "Vantrel");
  failure += text_is(host, camera, ZYRASTR_CAMERAVERSION, each.version);
  if (each.id != nullptr) failure += text_is(host, camera, ZYRASTR_CAMERAID, each.id);
  failure += simulated::reads(host, camera, k_imageWidth, each.width);
  if (each.height > 0) failure += simulated::reads(host, camera, k_imageHeight, each.height);
  failure += simulated::reads(host, camera, k_bitPerChannel, each.bits);
  // A host reads the pixel type before its first frame, to size its copies.
  const double pixelType = each.bits > 8 ? simulated::k_pixelTypeMono16 : simulated::k_pixelTypeMono8;
  failure += simulated::reads(host, camera, simulated::k_imagePixelTypeId, pixelType);
  failure += simulated::reads(host, camera, simulated::k_bufferPixelTypeId, pixelType);
  failure += snap_shows(host, camera, {.left = 0, .top = each.top, .bin = 1, .bits = each.bits});
  return failure + simulated::close_camera(host, camera);
}

TEST(special_line_camera, each_model_opens_with_its_identity_and_snaps_the_sensor) {
  for (const opened_case& each : k_opened) {
    in_fresh_module(analog::k_registryWithBridge, [&each](const sim::zyra_host& host, const std::string&) {
      const std::string failure = opens(host, each);
      return failure.empty() ? failure : std::string(each.camera) + ": " + failure;
    });
  }
}

// ---- Cameras that give none ----

struct refused_case {
  const char* name;
  const char* cameras;  // ZYRA_SIM_CAMERAS
  const char* faults;   // ZYRA_SIM_SPECIAL_FAULTS
  const char* values;   // ZYRA_SIM_SPECIAL_VALUES
};

constexpr refused_case k_refused[] = {
    {"a model text no row takes", "Z50171=Z50171-01", "", ""},
    {"a sensor code no driver knows", "CMOS-AIS-001-V50299", "", ""},
    {"a register camera that never reports ready", "Z50171", "ready:never", ""},
    {"a register camera of 100000 units", "Z50171", "", "0x80008=100000"},
    {"a register camera whose clock is 0", "Z50171", "", "0x30108=0"},
    // The probe hears the model; the driver's own query meets silence, and the registry names none.
    {"a register camera silent to the driver's model query", "Z50171", "1:silence", ""},
};

TEST(special_line_camera, a_camera_that_cannot_be_driven_gives_no_camera_and_leaves_nothing_running) {
  for (const refused_case& each : k_refused) {
    in_fresh_module(analog::k_registryWithBridge, [&each](const sim::zyra_host& host, const std::string&) {
      set_camera_settings(each.faults, each.values);
      int32_t enumerated = 0;
      std::string failure = enumerate_only(host, each.cameras, enumerated);
      failure += expect_answer("enumerate", enumerated, ZYRAERR_NOCAMERA);
      failure += expect_answer("camera count", host.camera_count(), 0);
      failure += expect_answer("uninit", host.uninitialize(), ZYRA_OK);
      return failure.empty() ? failure : std::string(each.name) + ": " + failure;
    });
  }
}

// A register camera that answers the probe but not the driver's own model query is taken by the
// model its channel's registry key names, and has no version then.
TEST(special_line_camera, a_register_camera_silent_to_its_model_query_is_named_by_the_registry) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    set_camera_settings("1:silence");  // the probe's query is the first the camera hears
    platform::registry_key key =
        platform::registry_key::create(platform::registry_root::local_machine, std::string(k_interfacesKey) + "\\sim");
    constexpr std::string_view k_model = "Z50171";
    key.set("device.model", platform::registry_type::string,
            std::span(reinterpret_cast<const uint8_t*>(k_model.data()), k_model.size() + 1));
    std::string failure;
    void* camera = simulated::open_only_camera(host, "Z50171", failure);
    if (camera == nullptr) return failure;
    failure += text_is(host, camera, ZYRASTR_MODEL, "Z50171 with LINE-A");
    failure += text_is(host, camera, ZYRASTR_CAMERAVERSION, "");
    failure += text_is(host, camera, ZYRASTR_CAMERAID, "S/N: 12345678");
    const std::vector<std::string> sent = simulated::commands_since(read_log(log), 0);
    if (std::ranges::count(sent, std::string("?VER")) != 0) failure += "the version was asked of a silent camera; ";
    failure += snap_shows(host, camera, {.left = 0, .top = 0, .bin = 1, .bits = 16});
    return failure + simulated::close_camera(host, camera);
  });
}

// ---- Start values ----

// The writes each camera's open sends, in this order, from the rules of its family; the camera
// hears queries between them.
struct start_case {
  const char* camera;
  std::vector<std::string> writes;
};

const std::vector<start_case>& start_cases() {
  static const std::vector<start_case> cases = {
      {"Z50186",
       {"S00 0", "S08 1", "S01 0", "S02 0", "S03 0", "S04 1", "S07 0", "S09 100", "S0B 23", "S0C 12", "S0D 8",
        "S10 115", "S20 138", "S30 1", "S31 2", "S32 103", "S08 1"}},
      {"Z50192", {"S00 0", "S08 1", "S04 1", "S09 86", "S10 115", "S20 138", "S30 1", "S31 9", "S32 89", "S08 1"}},
      // The sensor's depth, internal trigger, readout speed and offset, subarray off, its shutter,
      // its exposure, and the acquisition stopped. The gain's start value is the camera's already.
      {"CMOS-AIS-001", {"ADS 12", "AMD N", "SSP 6", "CEO 5", "SMD N", "ASH R", "AET 0.014090", "ACT S"}},
      // A sensor whose start region is smaller than the sensor sends it once the subarray is off,
      // the sizes before the larger positions.
      {"CMOS-AIS-001-V50217",
       {"ADS 12", "AMD N", "SSP 5", "CEG 7", "CEO 8", "SMD N", "SHW 320", "SHO 2", "SVW 240", "SVO 2", "ASH G",
        "AET 0.003081", "ACT S"}},
      {"CMOS-AIS-001-V50218",
       {"ADS 12", "AMD N", "SSP 6", "CEO 5", "SMD N", "SHW 659", "SHO 5", "SVW 494", "SVO 5", "ASH R", "AET 0.013381",
        "ACT S"}},
      // No offset on this sensor, and its readout speed is the command's own start value, 0.
      {"CMOS-AIS-001-V50219", {"ADS 12", "AMD N", "SMD N", "SHW 31", "SVW 31", "ASH G", "AET 0.002720", "ACT S"}},
      // Capture stopped, then "prepare"; everything else the open reads. Building the property list
      // loads settings page 1.
      {"Z50171", {"00000006000400000001", "00000003010000000001", "00000003000000000001"}},
      {"Z50191-30C",
       {"isR000500",   "isR000600",   "isR000800",   "isR000B02",   "isR001800", "isR001900", "isR001C01",
        "isR00400000", "isR00500008", "isR000A00",   "isR001400",   "isR001F00", "isR008004", "isR015A00",
        "isR015C0000", "isR00810F",   "isR00840000", "isR00826610", "isR008700", "isR008832", "isR008932"}},
      {"Z50191-20C",
       {"isR000500",   "isR000600", "isR000800", "isR000B02", "isR001800", "isR001900", "isR001C01",   "isR00400000",
        "isR00500008", "isR000A00", "isR001302", "isR001400", "isR008000", "isR00810F", "isR00840000", "isR00826610",
        "isR008700",   "isR008832", "isR008932", "isR008A00", "isR008B32", "isR008C32"}},
      {"Z50191-10C",
       {"isR000500", "isR000600", "isR000800", "isR000B02", "isR001800", "isR001900", "isR001C01", "isR00400000",
        "isR00500008", "isR000A00", "isR01410F", "isR014000", "isR014400", "isR0142F70B", "isR003602", "isR003726"}},
  };
  return cases;
}

// A set: a text command with a value, a register write, or a dictionary write; no query.
bool is_write(const std::string& text) {
  if (text.starts_with("isR")) return true;
  if (text.size() == 20 && text.find_first_not_of("0123456789abcdef") == std::string::npos) return true;
  return text.size() > 4 && text[3] == ' ' && text[0] != '?' && text[0] != '%';
}

TEST(special_line_camera, each_camera_sends_exactly_its_start_values_in_order_and_the_dictionary_none_before) {
  for (const start_case& each : start_cases()) {
    in_fresh_module(analog::k_registryWithBridge, [&each](const sim::zyra_host& host, const std::string& log) {
      set_camera_settings();
      int32_t answered = 0;
      std::string failure = enumerate_only(host, each.camera, answered);
      failure += expect_answer("enumerate", answered, ZYRA_OK);
      for (const std::string& text : simulated::commands_since(read_log(log), 0))
        if (text.starts_with("isR")) failure += "\"" + text + "\" went out before the camera was opened; ";
      void* camera = nullptr;
      failure += expect_answer("open camera", host.open_camera(0, camera), ZYRA_OK);
      failure += expect_answer("device open", request(host, camera, ZYRAFN_DEV_OPEN), ZYRA_OK);
      std::vector<std::string> writes;
      for (const std::string& text : simulated::commands_since(read_log(log), 0))
        if (is_write(text)) writes.push_back(text);
      if (writes != each.writes) failure += "the camera heard the writes " + simulated::joined(writes) + "; ";
      failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
      failure += expect_answer("uninit", host.uninitialize(), ZYRA_OK);
      return failure.empty() ? failure : std::string(each.camera) + ": " + failure;
    });
  }
}

// ---- Settings ----

// Settings made through the host and the commands they send, with what reads back afterwards.
const std::vector<setting_case>& setting_cases() {
  static const std::vector<setting_case> cases = {
      // The text camera counts its times in 2.5 us and applies every change with "S08 1".
      {"Z50186", "exposure 1 ms", {{k_exposureTime, 1e-3}}, {"S30 400", "S32 401", "S08 1"}, {{k_exposureTime, 1e-3}}},
      {"Z50186", "exposure 10 us", {{k_exposureTime, 10e-6}}, {"S30 4", "S32 103", "S08 1"}, {}},
      {"Z50186",
       "frame rate 1000 Hz",
       {{k_frameRate, 1000}},
       {"S32 400", "S08 1"},
       {{k_frameRate, 1000}, {k_frameInterval, 1e-3}}},
      // Times and rates from the host are held to the property's range before they are counted.
      {"Z50186", "frame rate 0", {{k_frameRate, 0}}, {"S32 2000000", "S08 1"}, {{k_frameInterval, 5}}},
      {"Z50186",
       "negative exposure",
       {{k_exposureTime, 1e-3}, {k_exposureTime, -1}},
       {"S30 1", "S32 103", "S08 1"},
       {}},
      {"Z50171", "exposure of a billion seconds", {{k_exposureTime, 1e9}}, {"00000007000000009c2c"}, {}},
      // Read with the settings page, past the output components this camera lacks.
      {"Z50171", "the unit's gain as the camera holds it", {}, {}, {{k_tapGain0, 100}}},
      {"Z50186", "interval a hair above 1 ms", {{k_frameInterval, 1.0000001e-3}}, {"S32 401", "S08 1"}, {}},
      {"Z50186", "contrast gain 3", {{k_contrastGain, 3}}, {"S20 202", "S08 1"}, {{k_contrastGain, 3}}},
      {"Z50186", "external trigger", {{k_triggerSource, k_external}}, {"S10 119", "S08 1"}, {{k_triggerSource, 2}}},
      {"Z50192", "rolling shutter", {{k_shutterMode, k_rolling}}, {"S10 50", "S08 1"}, {{k_shutterMode, 2}}},
      // Raising the start sends the height first.
      {"Z50186",
       "subarray of lines 30 to 179",
       {{k_subarrayVpos, 30}, {k_subarrayVsize, 150}, {k_subarrayMode, k_on}},
       {"S09 50", "S31 12", "S08 1"},
       {{k_imageWidth, 320}, {k_imageHeight, 150}}},
      // Lowering the start sends it before the height.
      {"Z50186",
       "subarray moved up",
       {{k_subarrayVpos, 30}, {k_subarrayVsize, 150}, {k_subarrayMode, k_on}, {k_subarrayVpos, 0}},
       {"S09 50", "S31 12", "S08 1", "S31 2", "S09 50", "S08 1"},
       {{k_imageHeight, 150}}},
      {"Z50186",
       "overscan",
       {{k_sensorMode, k_overscan}},
       {"S31 0", "S08 1"},
       {{k_imageWidth, 336}, {k_imageHeight, 312}}},
      // The register camera: element, address and value in lower-case hex, 40 MHz counts.
      // The camera's enable register holds 0 (ALWAYS) already, and an unchanged register is not
      // written again.
      {"Z50171",
       "external trigger, enable always",
       {{k_triggerSource, k_external}},
       {"00000005000c00000001", "00000005000000000001"},
       {{k_triggerSource, 2}}},
      {"Z50171",
       "enable on level, then external trigger",
       {{k_triggerEnableActive, k_level}, {k_triggerSource, k_external}},
       {"00000005001400000001", "00000005000000000001", "00000005000c00000001"},
       {{k_triggerSource, 2}, {k_triggerEnableActive, k_level}}},
      // Unit 3's first gain is element 3 of its register.
      {"Z50171-units3",
       "tap gain of unit 3",
       {{k_tapGain2First, 200}},
       {"000300030300000000c8"},
       {{k_tapGain2First, 200}}},
      {"Z50171-units3",
       "second component off",
       {{k_secondComponent, k_off}},
       {"00000003020800000001"},
       {{k_imageWidth, 2560}}},
      {"Z50171", "test pattern", {{k_outputIntensity, 2}}, {"00000003020400000001"}, {}},
      {"Z50171",
       "line averaging of 4",
       {{k_linesAveraging, 4}, {k_imageopMode, k_lineAveraging}},
       {"00000006010000000004"},
       {{k_imageopMode, k_lineAveraging}}},
      // The page loaded last is the one that reads back.
      {"Z50171",
       "load settings page 0",
       {{k_loadPage, 0}},
       {"00000003000000000004", "000080030004"},
       {{k_loadPage, 0}}},
      {"Z50171-area", "load settings page 0", {{k_loadPage, 0}}, {"00000003000000000004"}, {{k_loadPage, 0}}},
      {"Z50171-units3", "load settings page 0", {{k_loadPage, 0}}, {"00000003000000000004"}, {{k_loadPage, 0}}},
      {"Z50171", "store settings page 1", {{k_storePage, 1}}, {"00000003000000000002"}, {}},
      {"Z50186", "DCG mode on", {{k_dcgMode, k_on}}, {"S01 1", "S08 1"}, {{k_dcgMode, k_on}}},
      {"Z50186", "DCG imaging on", {{k_dcgImaging, k_on}}, {"S00 1", "S08 1"}, {{k_dcgImaging, k_on}}},
      {"Z50186", "DCG ramp on", {{k_dcgRamp, k_on}}, {"S10 123", "S08 1"}, {{k_dcgRamp, k_on}}},
      {"Z50171", "exposure 0.5 ms", {{k_exposureTime, 0.5e-3}}, {"00000007000000004e20"}, {}},
      {"Z50171",
       "line interval 0.2 ms",
       {{k_lineInterval, 0.2e-3}},
       {"00000007000400001f40"},
       {{k_lineInterval, 0.2e-3}}},
      // Held to the slowest rate the camera offers, 10 Hz, before it is counted.
      {"Z50171", "line rate 0", {{k_lineRate, 0}}, {"000000070004003d0900"}, {{k_lineInterval, 0.1}}},
      // The sensor-command camera sends a region set while the subarray is off once it goes on,
      // the sizes before the larger positions.
      {"CMOS-AIS-001",
       "subarray",
       {{k_subarrayHpos, 100},
        {k_subarrayHsize, 200},
        {k_subarrayVpos, 50},
        {k_subarrayVsize, 100},
        {k_subarrayMode, k_on}},
       {"SHW 200", "SHO 100", "SVW 100", "SVO 50", "SMD A"},
       {{k_imageWidth, 200}, {k_imageHeight, 100}}},
      {"CMOS-AIS-001", "contrast gain", {{k_contrastGain, 7}}, {"CEG 7"}, {{k_contrastGain, 7}}},
      // The dictionary camera: the vertical subarray in 2048 lines, and 2 x 2 binning.
      {"Z50191-30C",
       "vertical subarray",
       {{k_subarrayVpos, 512}, {k_subarrayVsize, 256}, {k_subarrayMode, k_on}},
       {"isR000801"},
       {{k_imageWidth, 2048}, {k_imageHeight, 256}}},
      {"Z50191-20C",
       "binning 2 x 2",
       {{k_binning, k_binned2}},
       {"isR001F09"},
       {{k_imageWidth, 1024}, {k_imageHeight, 1024}}},
      // An external trigger from the internal one takes the edge: the kind register held 4.
      {"Z50191-30C",
       "external trigger",
       {{k_triggerSource, k_external}},
       {"isR000601", "isR008001"},
       {{k_triggerSource, k_external}}},
      // START arms the trigger kind and clears the trigger enable, whatever the source.
      {"Z50191-30C",
       "start trigger",
       {{k_triggerMode, k_start}},
       {"isR008004", "isR015C0000"},
       {{k_triggerMode, k_start}}},
      // An external trigger on its level, negative, with a global reset.
      {"Z50191-30C",
       "external level trigger",
       {{k_triggerSource, k_external}, {k_triggerActive, 2}, {k_triggerPolarity, 1}, {k_globalExposure, 5}},
       {"isR000601", "isR008001", "isR008002", "isR000501", "isR001901"},
       {{k_triggerActive, 2}, {k_triggerPolarity, 1}, {k_globalExposure, 5}}},
      // A level chosen under the internal trigger is kept and goes out with the external one.
      {"Z50191-30C",
       "level kept for the external trigger",
       {{k_triggerActive, 2}, {k_triggerSource, k_external}},
       {"isR000601", "isR008002"},
       {{k_triggerActive, 2}}},
      {"Z50191-20C",
       "level kept for the external trigger",
       {{k_triggerActive, 2}, {k_triggerSource, k_external}},
       {"isR000601", "isR008002"},
       {{k_triggerActive, 2}}},
      {"Z50191-10C",
       "level kept for the external trigger",
       {{k_triggerActive, 2}, {k_triggerSource, k_external}},
       {"isR000601", "isR014002"},
       {{k_triggerActive, 2}}},
      {"Z50191-20C", "readout speed 1", {{k_readoutSpeed, 1}}, {"isR0013*"}, {{k_readoutSpeed, 1}}},
      {"Z50191-30C", "system alive", {}, {}, {{k_systemAlive, k_online}}},
  };
  return cases;
}

TEST(special_line_camera, settings_send_their_commands_and_read_back) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    set_camera_settings();
    return simulated::check_settings(host, log, setting_cases());
  });
}

// Windows that the settings leave, each frame of its size and the sensor's pixels from the
// window's first one.
struct window_case {
  const char* camera;
  const char* name;
  std::vector<property_setting> settings;
  simulated::sensor_window window;
  int32_t width;
  int32_t height;
};

const std::vector<window_case>& window_cases() {
  static const std::vector<window_case> cases = {
      {"Z50186",
       "subarray",
       {{k_subarrayVpos, 30}, {k_subarrayVsize, 150}, {k_subarrayMode, k_on}},
       {.top = 30, .bits = 10},
       320,
       150},
      // The overscan readout: the whole sensor with its margins.
      {"Z50186", "overscan", {{k_sensorMode, k_overscan}}, {.bits = 10}, 336, 312},
      {"CMOS-AIS-001",
       "subarray",
       {{k_subarrayHpos, 100},
        {k_subarrayHsize, 200},
        {k_subarrayVpos, 50},
        {k_subarrayVsize, 100},
        {k_subarrayMode, k_on}},
       {.left = 100, .top = 50, .bits = 12},
       200,
       100},
      {"Z50191-30C",
       "vertical subarray",
       {{k_subarrayVpos, 512}, {k_subarrayVsize, 256}, {k_subarrayMode, k_on}},
       {.top = 512, .bits = 12},
       2048,
       256},
      {"Z50191-20C", "binned", {{k_binning, k_binned2}}, {.bin = 2, .bits = 12}, 1024, 1024},
  };
  return cases;
}

TEST(special_line_camera, a_window_or_binning_gives_frames_of_the_sensor_from_their_place) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    set_camera_settings();
    std::string failure;
    for (const window_case& each : window_cases()) {
      const std::string found = simulated::with_settings(
          host, log, each.camera, each.settings,
          [&](const sim::zyra_host& h, void* camera, const std::vector<std::string>&) {
            return simulated::reads(h, camera, k_imageWidth, each.width) +
                   simulated::reads(h, camera, k_imageHeight, each.height) + snap_shows(h, camera, each.window);
          });
      if (!found.empty()) failure += std::string(each.name) + ": " + found;
    }
    return failure;
  });
}

// ---- Refusals ----

// A command the camera refuses answers its family's code, and the property keeps its value.
struct refusal_case {
  const char* camera;
  const char* faults;  // ZYRA_SIM_SPECIAL_FAULTS
  int32_t id;
  double value;
  int32_t code;
  const char* retried;                 // a command that must go out three times; null: none
  const char* values = "";             // ZYRA_SIM_SPECIAL_VALUES
  property_setting prepared = {0, 0};  // made before, unless its id is 0
};

constexpr refusal_case k_refusals[] = {
    {"Z50186", "S20:E3", k_contrastGain, 3, ZYRAERR_NOTSUPPORT, nullptr},
    {"Z50186", "S30:E3", k_exposureTime, 1e-3, ZYRAERR_INVALIDVALUE, nullptr},
    {"Z50186", "S10:E3", k_triggerSource, k_external, ZYRAERR_CAMERAWRITEFAIL, nullptr},
    {"Z50186", "S31 0:E3", k_sensorMode, k_overscan, ZYRAERR_CAMERAWRITEFAIL, nullptr},
    {"Z50186", "S09 50:E3", k_subarrayMode, k_on, ZYRAERR_CAMERAWRITEFAIL, nullptr, "", {k_subarrayVsize, 150}},
    {"Z50192", "S10:E3", k_shutterMode, k_rolling, ZYRAERR_CAMERAWRITEFAIL, nullptr},
    {"CMOS-AIS-001", "CEG:E1", k_contrastGain, 5, ZYRAERR_WRONGHANDSHAKE, nullptr},
    // A NAK's mask gives the code; each is tried three times, and so is a camera that keeps silent.
    {"Z50171", "000000070000:nak40", k_exposureTime, 0.5e-3, ZYRAERR_BUSY, "00000007000000004e20"},
    {"Z50171", "000000070000:nak3", k_exposureTime, 0.5e-3, ZYRAERR_WRONGHANDSHAKE, "00000007000000004e20"},
    {"Z50171", "000000070000:nak6", k_exposureTime, 0.5e-3, ZYRAERR_WRONGHANDSHAKE, nullptr},
    {"Z50171", "000000070000:silence", k_exposureTime, 0.5e-3, ZYRAERR_CAMERAREADFAIL, "00000007000000004e20"},
    {"Z50191-30C", "isR0008:x", k_subarrayMode, k_on, ZYRAERR_CAMERAWRITEFAIL, nullptr},
    {"Z50191-30C", "isR0006:x", k_triggerSource, k_external, ZYRAERR_CAMERAWRITEFAIL, nullptr},
    {"Z50191-30C", "isR001F:x", k_binning, k_binned2, ZYRAERR_INVALIDVALUE, nullptr},
    // The register camera sends every line: the lines have no window to set.
    {"Z50171", "", k_subarrayVsize, 64, ZYRAERR_NOTWRITABLE, nullptr},
    // The polarity and the global exposure reach only a camera on its external trigger.
    {"Z50191-30C", "", k_triggerPolarity, 1, ZYRAERR_NOTWRITABLE, nullptr},
    {"Z50191-20C", "", k_globalExposure, 5, ZYRAERR_NOTWRITABLE, nullptr},
    {"Z50191-10C", "", k_triggerPolarity, 1, ZYRAERR_NOTWRITABLE, nullptr},
    // A value that is no number is refused before anything is sent.
    {"Z50186", "", k_exposureTime, std::numeric_limits<double>::quiet_NaN(), ZYRAERR_INVALIDVALUE, nullptr},
    {"Z50171", "", k_exposureTime, std::numeric_limits<double>::quiet_NaN(), ZYRAERR_INVALIDVALUE, nullptr},
    {"CMOS-AIS-001", "", k_exposureTime, std::numeric_limits<double>::quiet_NaN(), ZYRAERR_INVALIDVALUE, nullptr},
    // The camera's rules: one output component stays on, and a page whose settings do not fit.
    {"Z50171-units3", "", k_firstComponent, k_off, ZYRAERR_INVALIDVALUE, nullptr, "", {k_secondComponent, k_off}},
    {"Z50171", "", k_loadPage, 0, ZYRAERR_MISMATCHCONFIG, nullptr, "0x30004=1"},
};

TEST(special_line_camera, a_refused_command_answers_its_code_and_the_property_keeps_its_value) {
  for (const refusal_case& each : k_refusals) {
    in_fresh_module(analog::k_registryWithBridge, [&each](const sim::zyra_host& host, const std::string& log) {
      set_camera_settings(each.faults, each.values);
      std::string failure;
      void* camera = simulated::open_only_camera(host, each.camera, failure);
      if (camera != nullptr && failure.empty()) {
        if (each.prepared.id != 0)
          failure +=
              expect_answer("prepare", host.set_property(camera, each.prepared.id, each.prepared.value), ZYRA_OK);
        const std::optional<double> before = host.get_property(camera, each.id);
        const size_t from = read_log(log).size();
        failure += expect_answer("the set", host.set_property(camera, each.id, each.value), each.code);
        if (before) failure += simulated::reads(host, camera, each.id, *before);
        if (each.retried != nullptr) {
          int32_t sent = 0;
          for (const std::string& text : simulated::commands_since(read_log(log), from)) sent += text == each.retried;
          if (sent != 3)
            failure += "\"" + std::string(each.retried) + "\" went out " + std::to_string(sent) + " times; ";
        }
        failure += simulated::close_camera(host, camera);
      } else {
        failure += expect_answer("uninit", host.uninitialize(), ZYRA_OK);
      }
      return failure.empty() ? failure : std::string(each.camera) + " " + each.faults + ": " + failure;
    });
  }
}

// A read at open that the camera answers with a lower-case echo, a cut value or silence is tried
// three times; the open goes on without a unit's width, and gives no camera without a
// temperature, which it must read.
struct open_retry_case {
  const char* faults;     // ZYRA_SIM_SPECIAL_FAULTS
  const char* retried;    // the request that goes out three times
  int32_t cameras;        // what the enumeration finds; one is opened
  const char* then = "";  // a request that must follow once the camera is open; empty: none
};

constexpr open_retry_case k_openRetries[] = {
    {"00008008000c:lower", "00008008000c", 1},
    {"00008008000c:cut", "00008008000c", 1},
    {"000180090000:cut", "000180090000", 0},
    {"000180090000:silence", "000180090000", 0},
    {"000180090000:nak4000", "000180090000", 0},
    // A settings page that cannot be used: building the property list loads the other one.
    {"00000003000000000001:nak4000", "00000003000000000001", 1, "00000003000000000004"},
};

TEST(special_line_camera, a_bad_reply_to_a_request_at_open_is_tried_three_times) {
  for (const open_retry_case& each : k_openRetries) {
    in_fresh_module(analog::k_registryWithBridge, [&each](const sim::zyra_host& host, const std::string& log) {
      set_camera_settings(each.faults);
      int32_t enumerated = 0;
      std::string failure = enumerate_only(host, "Z50171", enumerated);
      failure += expect_answer("camera count", host.camera_count(), each.cameras);
      void* camera = nullptr;
      if (each.cameras == 1) {
        failure += expect_answer("open camera", host.open_camera(0, camera), ZYRA_OK);
        failure += expect_answer("device open", request(host, camera, ZYRAFN_DEV_OPEN), ZYRA_OK);
      }
      const std::vector<std::string> sent = simulated::commands_since(read_log(log), 0);
      const auto times = std::ranges::count(sent, std::string(each.retried));
      if (times != 3) failure += "\"" + std::string(each.retried) + "\" went out " + std::to_string(times) + " times; ";
      if (*each.then != '\0') failure += simulated::sent_in_order(sent, {each.retried, each.then});
      if (camera != nullptr) failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
      failure += expect_answer("uninit", host.uninitialize(), ZYRA_OK);
      return failure.empty() ? failure : std::string(each.faults) + ": " + failure;
    });
  }
}

// ---- Calibration of the register camera ----

constexpr int32_t k_captureMode = 0x00380410;
constexpr int32_t k_shadingCorrection = 0x00380310;
constexpr double k_normalData = 1;
constexpr double k_darkCalibration = 2;
constexpr const char* k_correctionsOff = "00000003020000000000";
constexpr const char* k_darkStart = "00000003010000000002";
constexpr const char* k_shadingOn = "00000003020000000004";
// Whether `text` went out in the log, waiting a bounded while for it.
bool comes(const std::string& log, size_t from, std::string_view text) {
  return simulated::comes_true([&] {
    const std::vector<std::string> sent = simulated::commands_since(read_log(log), from);
    return std::find(sent.begin(), sent.end(), text) != sent.end();
  });
}

// How a dark calibration of a camera with its shading correction on ends.
enum class calibration_end { confirmed, normal_data_set, closed };

struct calibration_case {
  const char* name;
  const char* faults;
  calibration_end end;
};

constexpr calibration_case k_calibrations[] = {
    {"the camera confirms", "", calibration_end::confirmed},
    {"CAPTURE MODE goes back to normal data", "calibration:never", calibration_end::normal_data_set},
    {"the camera is closed while it calibrates", "calibration:never", calibration_end::closed},
};

// The shading correction goes off while the camera takes its dark data and comes back on however
// the calibration ends: confirmed, called off by CAPTURE MODE, or by the camera's close. The
// camera holds shading data (0x30104 bit 0x4), so the correction can be on.
TEST(special_line_camera, a_dark_calibration_turns_the_corrections_off_and_back_on_however_it_ends) {
  for (const calibration_case& each : k_calibrations) {
    in_fresh_module(analog::k_registryWithBridge, [&each](const sim::zyra_host& host, const std::string& log) {
      set_camera_settings(each.faults, "0x30104=4");
      std::string failure;
      void* camera = simulated::open_only_camera(host, "Z50171", failure);
      if (camera == nullptr || !failure.empty()) return failure;
      failure += expect_answer("shading on", host.set_property(camera, k_shadingCorrection, k_on), ZYRA_OK);
      const size_t from = read_log(log).size();
      failure +=
          expect_answer("dark calibration", host.set_property(camera, k_captureMode, k_darkCalibration), ZYRA_OK);
      failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, 1), ZYRA_OK);
      failure += expect_answer("start", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRA_OK);
      failure +=
          simulated::sent_in_order(simulated::commands_since(read_log(log), from), {k_correctionsOff, k_darkStart});
      if (each.end == calibration_end::normal_data_set)
        failure += expect_answer("normal data", host.set_property(camera, k_captureMode, k_normalData), ZYRA_OK);
      if (each.end == calibration_end::closed) {
        failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
        if (!comes(log, from, k_shadingOn)) failure += "the corrections did not come back on; ";
        failure += expect_answer("uninit", host.uninitialize(), ZYRA_OK);
      } else {
        if (!comes(log, from, k_shadingOn)) failure += "the corrections did not come back on; ";
        failure += simulated::close_camera(host, camera);
      }
      return failure.empty() ? failure : std::string(each.name) + ": " + failure;
    });
  }
}

// The rounding query of a dictionary camera's exposure answers each point of its grid as itself.
TEST(special_line_camera, the_exposure_query_answers_each_grid_point_as_itself) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    set_camera_settings();
    std::string failure;
    for (const char* model : {"Z50191-10C", "Z50191-20C", "Z50191-30C"}) {
      void* camera = simulated::open_only_camera(host, model, failure);
      if (camera == nullptr) return failure;
      zyra_propattr attr{.size = sizeof(zyra_propattr), .id = k_exposureTime};
      failure += expect_answer(
          "attributes",
          request(host, camera, ZYRAFN_PROP_GETATTR, k_exposureTime, &attr, sizeof attr) >= 0 ? ZYRA_OK : -1, ZYRA_OK);
      constexpr uint32_t k_nearest = 0x80000000;
      for (int32_t n = 0; n < 2000; n += 37) {
        const double point = attr.min + n * attr.step;
        double queried = point;
        const int32_t answer = request(host, camera, ZYRAFN_PROP_QUERYVALUE, k_exposureTime, &queried, sizeof queried,
                                       reinterpret_cast<void*>(uintptr_t{k_nearest}));
        if (answer < 0 || std::abs(queried - point) > 1e-9 * point) {
          failure += std::string(model) + ": point " + std::to_string(n) + " answered " + std::to_string(queried) +
                     " (" + hex(answer) + "); ";
          break;
        }
      }
      failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
      failure += expect_answer("uninit", host.uninitialize(), ZYRA_OK);
    }
    return failure;
  });
}

// DIAGNOSTIC TEMPERATURE is the camera's on every read: each read asks the unit's register again.
TEST(special_line_camera, the_register_cameras_temperature_is_read_again_on_each_read) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    set_camera_settings();
    std::string failure;
    void* camera = simulated::open_only_camera(host, "Z50171", failure);
    if (camera == nullptr || !failure.empty()) return failure;
    const size_t from = read_log(log).size();
    constexpr int32_t k_reads = 3;
    for (int32_t read = 0; read < k_reads; ++read) failure += simulated::reads(host, camera, k_temperature0, 25.0);
    int32_t asked = 0;
    for (const std::string& text : simulated::commands_since(read_log(log), from)) asked += text == "000180090000";
    if (asked != k_reads) failure += "the temperature was asked " + std::to_string(asked) + " times; ";
    return failure + simulated::close_camera(host, camera);
  });
}

// SYSTEM ALIVE is the grabber's connection state; where the grabber cannot tell, it follows the
// dictionary's last transaction.
TEST(special_line_camera, system_alive_follows_the_last_transaction_when_the_grabber_cannot_tell) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    set_camera_settings("connection:unknown,igR002E:silence");
    std::string failure;
    void* camera = simulated::open_only_camera(host, "Z50191-30C", failure);
    if (camera == nullptr || !failure.empty()) return failure;
    constexpr int32_t k_sensorTemperature = 0x00200310;
    constexpr double k_offline = 1;
    failure += simulated::reads(host, camera, k_systemAlive, k_online);
    host.get_property(camera, k_sensorTemperature);  // a read the camera does not answer
    failure += simulated::reads(host, camera, k_systemAlive, k_offline);
    return failure + simulated::close_camera(host, camera);
  });
}

// ---- Captures ----

// Each capture of the sensor-command camera and of the register camera starts and stops the
// camera's acquisition; one of a dictionary camera on its internal trigger gives the grabber one
// trigger.
struct capture_case {
  const char* camera;
  int32_t bits;
  std::vector<std::string> framing;  // what each capture sends, in order; empty: a trigger is fired
};

const std::vector<capture_case>& capture_cases() {
  static const std::vector<capture_case> cases = {
      {"CMOS-AIS-001", 12, {"ACT I", "ACT S"}},
      {"Z50171", 16, {"00000006000000000001", "00000006000400000001"}},
      {"Z50191-30C", 12, {}},
  };
  return cases;
}

TEST(special_line_camera, captures_frame_the_acquisition_and_an_internal_trigger_is_fired_once) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    set_camera_settings();
    std::string failure;
    for (const capture_case& each : capture_cases()) {
      void* camera = simulated::open_only_camera(host, each.camera, failure);
      if (camera == nullptr) return failure;
      const size_t from = read_log(log).size();
      constexpr int32_t k_captures = 2;
      for (int32_t capture = 0; capture < k_captures; ++capture)
        failure += snap_shows(host, camera, {.bits = each.bits});
      int32_t triggers = 0;
      std::vector<std::string> sent;
      for (const logged_request& logged : logged_requests(read_log(log).substr(from))) {
        triggers += logged.code == "1A80";
        if (logged.code == simulated::k_serialCommand) sent.push_back(logged.text());
      }
      if (!each.framing.empty()) {
        std::vector<std::string> expected;
        for (int32_t capture = 0; capture < k_captures; ++capture)
          expected.insert(expected.end(), each.framing.begin(), each.framing.end());
        failure += simulated::sent_in_order(sent, expected);
      } else if (triggers != k_captures) {
        failure += std::string(each.camera) + ": two captures fired " + std::to_string(triggers) + " triggers; ";
      }
      failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
      failure += expect_answer("uninit", host.uninitialize(), ZYRA_OK);
    }
    return failure;
  });
}

// A dictionary camera that refuses to start its acquisition sends no frames: the capture start
// answers the refusal and leaves no capture running, and the camera is told to stop.
TEST(special_line_camera, a_refused_acquisition_start_fails_the_capture_and_leaves_none_running) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    set_camera_settings("isR015A01:x");
    std::string failure;
    void* camera = simulated::open_only_camera(host, "Z50191-30C", failure);
    if (camera == nullptr) return failure;
    failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, 1), ZYRA_OK);
    const size_t from = read_log(log).size();
    failure += expect_answer("snap", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRAERR_CAMERAWRITEFAIL);
    int32_t status = 0;
    failure += expect_answer("status", request(host, camera, ZYRAFN_CAP_STATUS, 0, &status, sizeof status), ZYRA_OK);
    constexpr int32_t k_statusReady = 2;  // buffers allocated, no capture
    if (status != k_statusReady) failure += "the capture status is " + std::to_string(status) + "; ";
    failure += simulated::sent_in_order(simulated::commands_since(read_log(log), from), {"isR015A01", "isR015A00"});
    return failure + simulated::close_camera(host, camera);
  });
}

// ---- The text-command pipe ----

constexpr const char* k_announcedPipe = "wqszyra_special";
constexpr const char* k_pipeName = "\\\\.\\pipe\\vtrwqszyra_special";

struct pipe_case {
  const char* camera;
  const char* command;  // a command of the camera's own
  const char* reply;    // its reply, without the carriage return
};

constexpr pipe_case k_pipeCases[] = {
    {"Z50186", "S20", "S20 138"},
    {"Z50191-20C", "igR002E", "AR1E"},
    {"CMOS-AIS-001", "?CHP", "CHP V50216"},
};

// "PHX_" and "?PHX_" reach the grabber's named parameters, anything else the camera.
TEST(special_line_camera, the_text_command_pipe_reaches_the_grabbers_parameters_and_the_camera) {
  for (const pipe_case& each : k_pipeCases) {
    in_fresh_module(analog::k_registryWithBridge, [&each](const sim::zyra_host& host, const std::string&) {
      set_camera_settings("PHX_TRIGGER_DELAY:refused");
      pipe_client::use_own_pipe_folder();
      pipe_client::announce_pipe(k_announcedPipe);
      std::string failure;
      void* camera = simulated::open_only_camera(host, each.camera, failure);
      if (camera == nullptr) return failure;
      const auto expect = [&failure](std::string_view asked, std::string_view expected) {
        const std::string reply = pipe_client::ask_line(k_pipeName, std::string(asked) + "\r");
        if (reply != expected) failure += std::string(asked) + " answered \"" + reply + "\"; ";
      };
      expect("PHX_FRAME_BUFFERS 0x1F", "OK");
      expect("?PHX_FRAME_BUFFERS", "PHX_FRAME_BUFFERS 31");
      expect("PHX_FRAME_BUFFERS -12", "OK");
      expect("?PHX_FRAME_BUFFERS", "PHX_FRAME_BUFFERS -12");
      expect("PHX_FRAME_BUFFERS many", "E5");
      expect("PHX_FRAME_BUFFERS 4294967296", "E5");
      expect("PHX_NO_SUCH_NAME 1", "E5");
      expect("PHX_TRIGGER_DELAY 1", "E3");
      expect("?PHX_NO_SUCH_NAME", "E3");
      expect(each.command, each.reply);
      return failure.empty() ? failure + simulated::close_camera(host, camera)
                             : std::string(each.camera) + ": " + failure + simulated::close_camera(host, camera);
    });
  }
}

}  // namespace
}  // namespace zyra
