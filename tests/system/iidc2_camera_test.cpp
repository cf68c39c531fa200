// IIDC2 register cameras through the module: every simulated model opens with its texts, closes
// and opens again; a configuring camera, a family that opens only limited, a required module
// version (with its text) and a limited version the camera does not take fail the open with their
// codes; a scaled feature is rounded as the camera's scale says and the register holds it; the
// triggers, the master pulse, the sequential presets and the output triggers reach their registers;
// each sensor mode keeps its own settings and two views their own exposures and positions; the
// timing figures and the line and clock counts follow the camera's timing class; device memory,
// region masks and LUTs reach the camera; snaps and sequences give the simulated sensor's pixels,
// binned and from a subarray, with the device's frame numbers and times from each frame's footer,
// also past the ring's end; a frame bundle holds all its camera frames, and each view of a split
// view comes from its own corner and reads back its own frame bytes and offsets.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analog_camera.h"
#include "iidc2_register_log.h"
#include "platform/time.h"
#include "sensor_pixels.h"
#include "simulated_camera.h"
#include "zyra/bridge.h"
#include "zyra/host.h"

namespace zyra {
namespace {

using analog::request;
using simulated::hex;
using simulated::transfer_info;
using simulated::wait_for_frames;

constexpr uint32_t k_exposureTime = 0x001F0110;
constexpr uint32_t k_binning = 0x00401110;
constexpr uint32_t k_subarrayHpos = 0x00402110;
constexpr uint32_t k_subarrayHsize = 0x00402120;
constexpr uint32_t k_subarrayVpos = 0x00402130;
constexpr uint32_t k_subarrayVsize = 0x00402140;
constexpr uint32_t k_subarrayMode = 0x00402150;
constexpr uint32_t k_bundleMode = 0x00421010;
constexpr uint32_t k_bundleNumber = 0x00421020;
constexpr uint32_t k_bundleStepBytes = 0x00421040;
constexpr uint32_t k_imageWidth = 0x00420210;
constexpr uint32_t k_imageHeight = 0x00420220;
constexpr uint32_t k_imagePixelType = 0x00420270;
constexpr uint32_t k_imageRowbytes = 0x00420230;
constexpr uint32_t k_bitPerChannel = 0x00420130;
constexpr uint32_t k_bufferRowbytes = 0x00420330;
constexpr uint32_t k_bufferFramebytes = 0x00420340;
constexpr uint32_t k_bufferPixelType = 0x00420360;
constexpr uint32_t k_sensorMode = 0x00400210;
constexpr uint32_t k_internalFrameRate = 0x00403810;
constexpr uint32_t k_internalFrameInterval = 0x00403820;
constexpr uint32_t k_internalLineInterval = 0x00403850;
constexpr uint32_t k_timingInvalidExposurePeriod = 0x00403070;
constexpr uint32_t k_numberOfView = 0x004201C0;
constexpr uint32_t k_triggerSource = 0x00100110;
constexpr uint32_t k_triggerMode = 0x00100210;
constexpr uint32_t k_triggerActive = 0x00100120;
constexpr double k_on = 2;
constexpr double k_mono8 = 1;
constexpr double k_mono16 = 2;
constexpr double k_mono12 = 3;
constexpr double k_sourceExternal = 2;
constexpr double k_sourceSoftware = 3;
constexpr double k_modeNormal = 1;
constexpr double k_modeStart = 6;
constexpr double k_activeEdge = 1;
constexpr double k_activeLevel = 2;
constexpr int32_t k_snap = 0;
constexpr int32_t k_sequence = -1;

using namespace iidc2_log;
constexpr uint64_t k_exposureValue = group_base(4) + 0x20 + 28;
constexpr uint64_t k_configurationStatus = group_base(39) + 0x60 + 16;
constexpr uint64_t k_limitedVersionData = group_base(0) + 0x1080 + 16;
constexpr uint64_t k_requiredVersion = group_base(0) + 0x10A0;
constexpr uint64_t k_formatSelectorValue = group_base(2) + 0x20 + 28;
constexpr uint64_t k_applyFormatValue = group_base(2) + 0x40 + 28;
constexpr uint64_t k_imageSizeRect = group_base(2) + 0x60 + 52;  // hpos, hsize, vpos, vsize
constexpr uint64_t k_binningHorizontalValue = group_base(2) + 0x120 + 28;
constexpr uint64_t k_binningVerticalValue = group_base(2) + 0x140 + 28;
constexpr uint32_t k_applyStart = 1;
constexpr uint64_t k_pixelCodingValue = group_base(2) + 0xC0 + 28;
constexpr uint64_t k_pixelSizeValue = group_base(2) + 0xE0 + 28;
constexpr uint32_t k_packedCoding = 2;
constexpr uint64_t k_triggerModeValue = group_base(7) + 0x20 + 28;
constexpr uint64_t k_triggerSequenceValue = group_base(7) + 0x40 + 28;
constexpr uint64_t k_triggerSourceValue = group_base(7) + 0x60 + 28;
// A readable string feature, its length word and its data.
constexpr uint32_t k_readableString = 0x81910000;

// The simulated grabber looks for a due frame every 33 ms.
constexpr uint32_t k_framePeriodMs = 33;

// The camera's device clock: 10 ms between frames, in microseconds.
constexpr int64_t k_deviceMicrosAFrame = 10000;

struct model_case {
  const char* name;
  const char* firmware;
  const zyra_guid* hostId;  // a host whose options the model needs; null for any host
};

// Every model of the simulated bridge's IIDC2 rows. The family that opens only limited needs a host
// with module option 0x400; the camera with device memory and auxiliary buffers one with 0x800 and
// 0x1000.
const zyra_guid k_limitedHost = ZYRA_HOSTID_01;
const zyra_guid k_dataHost = ZYRA_HOSTID_11;
const model_case k_models[] = {
    {"Z50145-20CU", "4.30", nullptr},   {"Z50145-20CU-70", "4.30", nullptr},    {"W50215-21", "4.30", nullptr},
    {"Z50144-03", "4.19", nullptr},     {"Z50117-52U-50", "1.00", &k_dataHost}, {"Z50146-10U", "1.00", nullptr},
    {"Z50147-20U", "1.00", nullptr},    {"Z50152-20U", "1.00", nullptr},        {"Z50147-51U", "1.15", nullptr},
    {"Z50152-50U-50", "1.00", nullptr}, {"Z50148-1", "1.00", nullptr},          {"Z50149-1", "1.00", nullptr},
    {"Z50144-01", "1.00", nullptr},     {"Z50159-20U", "1.00", &k_limitedHost}, {"Z50185-1", "1.00", &k_limitedHost},
};

class every_model : public testing::TestWithParam<model_case> {};

TEST_P(every_model, opens_with_its_texts_closes_and_opens_again) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    const model_case& model = GetParam();
    std::string failure;
    void* camera = simulated::open_only_camera(host, model.name, failure, model.hostId);
    if (camera == nullptr) return failure;
    const auto text_is = [&](const char* what, int32_t id, const std::string& expected) {
      const std::string text = host.camera_text(camera, id);
      if (text != expected) failure += std::string(what) + " is \"" + text + "\", not \"" + expected + "\"; ";
    };
    text_is("the model", ZYRASTR_MODEL, model.name);
    text_is("the vendor", ZYRASTR_VENDOR, "VANTREL");
    text_is("the camera version", ZYRASTR_CAMERAVERSION, model.firmware);
    failure += expect_answer("close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
    failure += expect_answer("open again", request(host, camera, ZYRAFN_DEV_OPEN), ZYRA_OK);
    text_is("the model after opening again", ZYRASTR_MODEL, model.name);
    return failure + simulated::close_camera(host, camera);
  });
}

std::string model_name(const testing::TestParamInfo<model_case>& info) {
  std::string name;
  for (const char c : std::string(info.param.name)) name.push_back(std::isalnum(c) != 0 ? c : '_');
  return name;
}

INSTANTIATE_TEST_SUITE_P(iidc2_camera, every_model, testing::ValuesIn(k_models), model_name);

// An open the camera or the module refuses, and the same camera where it opens.
struct open_case {
  const char* name;
  const char* cameras;
  const zyra_guid* hostId;
  const char* registers;  // ZYRA_SIM_REGISTER_VALUES
  const char* faults;     // ZYRA_SIM_IIDC2_FAULTS
  int32_t answer;
  const char* text = "";  // what the last error's text holds after a refusal
};

std::string configuring() {
  char text[64];
  std::snprintf(text, sizeof text, "0x%llX=1", static_cast<unsigned long long>(k_configurationStatus));
  return text;
}

// MINIMUM ZYRA VERSION "99.0": present and readable, 16 bytes of text.
std::string required_version() {
  char text[160];
  std::snprintf(text, sizeof text, "0x%llX=0x%X;0x%llX=16;0x%llX=0x302E3939",
                static_cast<unsigned long long>(k_requiredVersion), k_readableString,
                static_cast<unsigned long long>(k_requiredVersion + 12),
                static_cast<unsigned long long>(k_requiredVersion + 16));
  return text;
}

// DEVICE FIRMWARE VERSION whose length words all say that another follows: more of them than any
// camera has.
std::string endless_length_chain() {
  constexpr uint64_t k_firmwareLength = group_base(0) + 0xE0 + 12;
  constexpr int32_t k_words = 40;
  std::string text;
  for (int32_t word = 0; word < k_words; ++word) {
    char entry[48];
    std::snprintf(entry, sizeof entry, "%s0x%llX=0xFFFFFFFF", word == 0 ? "" : ";",
                  static_cast<unsigned long long>(k_firmwareLength + 4 * static_cast<uint64_t>(word)));
    text += entry;
  }
  return text;
}

const std::string k_configuring = configuring();
const std::string k_endlessChain = endless_length_chain();
const std::string k_requiredVersionText = required_version();

const open_case k_opens[] = {
    {"configuring", "Z50185-1", nullptr, k_configuring.c_str(), "", ZYRAERR_CAMERACONFIGMODE},
    {"configuring_limited", "Z50185-1", &k_limitedHost, k_configuring.c_str(), "", ZYRA_OK},
    {"family_7", "Z50159-20U", nullptr, "", "", ZYRAERR_NOTSUPPORT, "Not supported!"},
    {"family_7_limited", "Z50159-20U", &k_limitedHost, "", "", ZYRA_OK},
    {"limited_version_not_taken", "Z50147-51U@1.15", nullptr, "", "DEVICE LIMTED VERSION:stuck", ZYRAERR_FIRMWARELEVEL},
    {"limited_version_taken", "Z50147-51U@1.15", nullptr, "", "", ZYRA_OK},
    {"endless_length_chain", "Z50145-20CU", nullptr, k_endlessChain.c_str(), "", ZYRA_OK},
    {"too_new_required_version", "Z50145-20CU", nullptr, k_requiredVersionText.c_str(), "", ZYRAERR_RUNTIMEVERSION,
     "Required runtime version is 99.0 or newer!"},
    // The second generation's USB 3 cameras: a configuring one opens reduced for a host that
    // allows it; firmware 1.05 is told it runs as 1.00.
    {"usb3_configuring", "Z50197-20UP", nullptr, k_configuring.c_str(), "", ZYRAERR_CAMERACONFIGMODE},
    {"usb3_configuring_reduced", "Z50197-20UP", &k_limitedHost, k_configuring.c_str(), "", ZYRA_OK},
    {"usb3_too_new_required_version", "Z50183-20UP", nullptr, k_requiredVersionText.c_str(), "", ZYRAERR_RUNTIMEVERSION,
     "Required runtime version is 99.0 or newer!"},
    {"usb3_limited_version_not_taken", "Z50184-23UP@1.05", nullptr, "", "DEVICE LIMTED VERSION:stuck",
     ZYRAERR_FIRMWARELEVEL},
    {"usb3_limited_version_taken", "Z50184-23UP@1.05", nullptr, "", "", ZYRA_OK},
};

class refused_open : public testing::TestWithParam<open_case> {};

TEST_P(refused_open, answers_its_code) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    const open_case& each = GetParam();
    platform::set_environment("ZYRA_SIM_REGISTER_VALUES", each.registers);
    platform::set_environment("ZYRA_SIM_IIDC2_FAULTS", each.faults);
    std::string failure;
    void* camera = simulated::find_only_camera(host, each.cameras, failure, each.hostId);
    if (camera == nullptr) return failure;
    const int32_t opened = request(host, camera, ZYRAFN_DEV_OPEN);
    failure += expect_answer("device open", opened, each.answer);
    if (opened != ZYRA_OK) {
      const sim::zyra_host::last_error error = host.get_last_error();
      failure += expect_answer("last error", error.code, each.answer);
      // The module has no text of its own for a required runtime: the camera, still closed, gives
      // it with the version it needs.
      const std::string text =
          each.answer == ZYRAERR_RUNTIMEVERSION ? host.camera_text(camera, each.answer) : error.text;
      if (text.find(each.text) == std::string::npos) failure += "the refusal reads \"" + text + "\"; ";
    }
    if (opened == ZYRA_OK) failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
    return failure + expect_answer("uninit", host.uninitialize(), ZYRA_OK);
  });
}

std::string open_name(const testing::TestParamInfo<open_case>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(iidc2_camera, refused_open, testing::ValuesIn(k_opens), open_name);

// The camera's newer firmware is told the limited version it runs as: "1.12" for 1.15, "1.00" for
// 1.05, none for 0.90, each as its first word of text; a second-generation camera whose version
// begins with a letter is told none.
struct limited_case {
  const char* cameras;
  std::optional<uint32_t> written;
};
const limited_case k_limited[] = {
    {"Z50147-51U@1.15", 0x32312E31u},  // "1.12"
    {"Z50147-51U@1.05", 0x30302E31u},  // "1.00"
    {"Z50147-51U@0.90", std::nullopt},
    // The second generation: "1.00" for 1.05, none for 0.90 nor for a version that begins with a
    // letter.
    {"Z50184-23UP@1.05", 0x30302E31u},
    {"Z50184-23UP@0.90", std::nullopt},
    {"Z50184-23UP@V1.05", std::nullopt},
};

TEST(iidc2_camera, a_newer_firmware_is_told_its_limited_version) {
  for (const limited_case& each : k_limited) {
    SCOPED_TRACE(each.cameras);
    in_fresh_module(analog::k_registryWithBridge, [&each](const sim::zyra_host& host, const std::string& log) {
      std::string failure;
      void* camera = simulated::open_only_camera(host, each.cameras, failure, nullptr);
      if (camera == nullptr) return failure;
      const std::vector<std::string> writes = log_lines_with(log, {block_set(), address_text(k_limitedVersionData)});
      if (!each.written.has_value() && !writes.empty()) failure += "a limited version was written: " + writes[0] + "; ";
      if (each.written.has_value() &&
          log_lines_with(log, {block_set(), address_text(k_limitedVersionData), words_text(*each.written)}).empty())
        failure += "no limited version " + hex(static_cast<int32_t>(*each.written)) + " was written; ";
      return failure + simulated::close_camera(host, camera);
    });
  }
}

// EXPOSURE TIME counts microseconds: a time between two is taken up to the next, less 1e-10 s, so
// that a whole number of microseconds stays as it is.
struct rounding_case {
  double asked;
  double shown;
  uint32_t raw;
};
const rounding_case k_roundings[] = {
    {0.0123456, 0.012346, 12346},
    {0.012, 0.012, 12000},
    {0.0000101, 0.000011, 11},
};

TEST(iidc2_camera, the_exposure_time_is_rounded_to_the_cameras_microseconds_and_reaches_its_register) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    std::string failure;
    void* camera = simulated::open_only_camera(host, "Z50146-10U", failure, nullptr);
    if (camera == nullptr) return failure;
    for (const rounding_case& each : k_roundings) {
      failure += expect_answer("set the exposure", host.set_property(camera, k_exposureTime, each.asked), ZYRA_OK);
      failure += expect_value(host, camera, "EXPOSURE TIME", k_exposureTime, each.shown);
      if (log_lines_with(log, {block_set(), address_text(k_exposureValue), words_text(each.raw)}).empty())
        failure += "the exposure register was not set to " + std::to_string(each.raw) + "; ";
    }
    return failure + simulated::close_camera(host, camera);
  });
}

// A write the camera refuses answers its code and leaves the property as it was; the next write
// goes through.
TEST(iidc2_camera, a_refused_exposure_write_answers_its_code_and_keeps_the_old_exposure) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    platform::set_environment("ZYRA_SIM_IIDC2_FAULTS", "EXPOSURE TIME:valuewrite:1");
    std::string failure;
    void* camera = simulated::open_only_camera(host, "Z50146-10U", failure, nullptr);
    if (camera == nullptr) return failure;
    constexpr double k_opened = 0.01;  // the camera's 10000 us
    failure += expect_value(host, camera, "EXPOSURE TIME as opened", k_exposureTime, k_opened);
    failure +=
        expect_answer("the refused write", host.set_property(camera, k_exposureTime, 0.02), ZYRAERR_INVALIDVALUE);
    failure += expect_value(host, camera, "EXPOSURE TIME after the refusal", k_exposureTime, k_opened);
    failure += expect_answer("the next write", host.set_property(camera, k_exposureTime, 0.02), ZYRA_OK);
    failure += expect_value(host, camera, "EXPOSURE TIME", k_exposureTime, 0.02);
    if (last_written(log, k_exposureValue) != 20000u) failure += "the camera did not take 20000 us; ";
    return failure + simulated::close_camera(host, camera);
  });
}

// Each sensor mode is an image format of the camera: AREA 0, PROGRESSIVE 16, DUAL LIGHT SHEET 17
// and SPLIT VIEW 18, the last two with two views; and each keeps its own binning and subarray,
// which AREA gets back however the other mode left them. The trigger's source and mode are the
// same in every mode; its activation is one for AREA and SPLIT VIEW and another for the two
// progressive modes.
struct sensor_mode_case {
  const char* name;
  double mode;
  uint32_t format;
  double views;
  bool ownActivation;  // keeps a trigger activation apart from AREA's
};
const sensor_mode_case k_sensorModes[] = {
    {"progressive", 12, 16, 1, true},
    {"dual_light_sheet", 16, 17, 2, true},
    {"split_view", 14, 18, 2, false},
};

// The image size last written to the camera: hpos, hsize, vpos, vsize.
std::array<std::optional<uint32_t>, 4> written_image_size(const std::string& log) {
  std::array<std::optional<uint32_t>, 4> rect;
  for (uint64_t word = 0; word < rect.size(); ++word) rect[word] = last_written(log, k_imageSizeRect + 4 * word);
  return rect;
}

TEST(iidc2_camera, each_sensor_mode_selects_its_image_format_and_area_gets_back_its_settings) {
  for (const sensor_mode_case& each : k_sensorModes) {
    SCOPED_TRACE(each.name);
    in_fresh_module(analog::k_registryWithBridge, [&each](const sim::zyra_host& host, const std::string& log) {
      constexpr double k_area = 1;
      std::string failure;
      void* camera = simulated::open_only_camera(host, "Z50145-20CU", failure, nullptr);
      if (camera == nullptr) return failure;
      failure += expect_value(host, camera, "SENSOR MODE as opened", k_sensorMode, k_area);
      failure += set_or_fail(host, camera, "binning", k_binning, 2);
      failure += set_or_fail(host, camera, "subarray mode", k_subarrayMode, k_on);
      failure += set_or_fail(host, camera, "hsize", k_subarrayHsize, 512);
      failure += set_or_fail(host, camera, "hpos", k_subarrayHpos, 256);
      failure += set_or_fail(host, camera, "vsize", k_subarrayVsize, 1024);
      failure += set_or_fail(host, camera, "vpos", k_subarrayVpos, 128);
      failure += set_or_fail(host, camera, "trigger source", k_triggerSource, k_sourceExternal);
      failure += set_or_fail(host, camera, "trigger active", k_triggerActive, k_activeLevel);
      const std::array<std::optional<uint32_t>, 4> areaSize = written_image_size(log);
      const std::optional<double> areaWidth = host.get_property(camera, k_imageWidth);
      failure += set_or_fail(host, camera, "sensor mode", k_sensorMode, each.mode);
      if (last_written(log, k_formatSelectorValue) != each.format)
        failure += "IMAGE FORMAT SELECTOR is not " + std::to_string(each.format) + "; ";
      failure += expect_value(host, camera, "SENSOR MODE", k_sensorMode, each.mode);
      failure += expect_value(host, camera, "NUMBER OF VIEW", k_numberOfView, each.views);
      failure += set_or_fail(host, camera, "trigger active in the mode", k_triggerActive, k_activeEdge);
      failure += set_or_fail(host, camera, "hsize in the mode", k_subarrayHsize, 256);
      failure += set_or_fail(host, camera, "sensor mode back", k_sensorMode, k_area);
      if (last_written(log, k_formatSelectorValue) != 0u) failure += "IMAGE FORMAT SELECTOR is not 0 again; ";
      failure += expect_value(host, camera, "BINNING back in AREA", k_binning, 2);
      failure += expect_value(host, camera, "SUBARRAY MODE back in AREA", k_subarrayMode, k_on);
      failure += expect_value(host, camera, "SUBARRAY HSIZE back in AREA", k_subarrayHsize, 512);
      failure += expect_value(host, camera, "SUBARRAY HPOS back in AREA", k_subarrayHpos, 256);
      failure += expect_value(host, camera, "SUBARRAY VSIZE back in AREA", k_subarrayVsize, 1024);
      failure += expect_value(host, camera, "SUBARRAY VPOS back in AREA", k_subarrayVpos, 128);
      if (written_image_size(log) != areaSize) failure += "the camera's IMAGE SIZE is not AREA's again; ";
      if (areaWidth.has_value())
        failure += expect_value(host, camera, "IMAGE WIDTH back in AREA", k_imageWidth, *areaWidth);
      const double active = each.ownActivation ? k_activeLevel : k_activeEdge;
      failure += expect_value(host, camera, "TRIGGER ACTIVE back in AREA", k_triggerActive, active);
      failure +=
          expect_written(log, "TRIGGER SEQUENCE back in AREA", k_triggerSequenceValue, each.ownActivation ? 1 : 0);
      failure += expect_value(host, camera, "TRIGGER SOURCE back in AREA", k_triggerSource, k_sourceExternal);
      return failure + simulated::close_camera(host, camera);
    });
  }
}

// In SPLIT VIEW each view takes its own exposure, into its element of ARRAY OF EXPOSURE TIME, and
// its own horizontal position, into its image area; both read back per view.
TEST(iidc2_camera, two_views_take_their_own_exposures_and_positions) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    constexpr double k_splitView = 14;
    constexpr uint32_t k_view1 = 0x01000000;
    constexpr uint32_t k_view2 = 0x02000000;
    constexpr uint64_t k_exposureElements = group_base(4) + 0x1000 + 32;
    // Area i of ARRAY OF IMAGE SIZE: hpos, hsize, vpos, vsize 16 bytes apart, after ten limit words.
    constexpr uint64_t k_areas = group_base(2) + 0x1020 + 16 + 40;
    std::string failure;
    void* camera = simulated::open_only_camera(host, "Z50145-20CU", failure, nullptr);
    if (camera == nullptr) return failure;
    failure += set_or_fail(host, camera, "sensor mode", k_sensorMode, k_splitView);
    failure += set_or_fail(host, camera, "view 1's exposure", k_exposureTime | k_view1, 0.02);
    failure += set_or_fail(host, camera, "view 2's exposure", k_exposureTime | k_view2, 0.03);
    failure += expect_written(log, "view 1's exposure element", k_exposureElements, 20000);
    failure += expect_written(log, "view 2's exposure element", k_exposureElements + 4, 30000);
    failure += expect_value(host, camera, "view 1's EXPOSURE TIME", k_exposureTime | k_view1, 0.02);
    failure += expect_value(host, camera, "view 2's EXPOSURE TIME", k_exposureTime | k_view2, 0.03);
    failure += set_or_fail(host, camera, "subarray mode", k_subarrayMode, k_on);
    failure += set_or_fail(host, camera, "hsize", k_subarrayHsize, 512);
    failure += set_or_fail(host, camera, "view 2's hpos", k_subarrayHpos | k_view2, 256);
    failure += expect_written(log, "area 1's hsize", k_areas + 16 + 4, 512);
    failure += expect_written(log, "area 1's hpos", k_areas + 16, 256);
    failure += expect_value(host, camera, "view 2's SUBARRAY HPOS", k_subarrayHpos | k_view2, 256);
    failure += expect_value(host, camera, "view 1's SUBARRAY HPOS", k_subarrayHpos | k_view1, 0);
    return failure + simulated::close_camera(host, camera);
  });
}

// Allocates `count` buffer frames and snaps them: what went wrong, or nothing.
std::string snap_frames(const sim::zyra_host& host, void* camera, int32_t count) {
  std::string failure = expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, count), ZYRA_OK);
  failure += expect_answer("snap", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRA_OK);
  transfer_info info;
  return failure + wait_for_frames(host, camera, count, info);
}

// Locks frame `frame`, or the view of it that `option` names, of `width` x `height`: what went
// wrong, or nothing.
std::string lock_frame(const sim::zyra_host& host, void* camera, int32_t frame, uint32_t option, int32_t width,
                       int32_t height, zyraframe& record) {
  record = {};
  record.size = sizeof record;
  record.frame = frame;
  record.option = option;
  if (const int32_t locked = request(host, camera, ZYRAFN_BUF_LOCKFRAME, 0, &record, sizeof record); locked != ZYRA_OK)
    return "the lock answered " + hex(locked) + "; ";
  if (record.width != width || record.height != height)
    return std::to_string(record.width) + " x " + std::to_string(record.height) + "; ";
  return {};
}

// What the host reads of each view's copies in SPLIT VIEW with a 512 x 1024 subarray of 16-bit
// pixels and view 2 at (256, 512): each view holds 512 x 1024 x 2 bytes, the whole frame both,
// and view 2 begins behind view 1.
std::string expect_view_values(const sim::zyra_host& host, void* camera) {
  constexpr uint32_t k_view1 = 0x01000000;
  constexpr uint32_t k_view2 = 0x02000000;
  constexpr uint32_t k_imageFramebytes = 0x00420240;
  constexpr uint32_t k_imageTopOffset = 0x00420250;
  constexpr uint32_t k_bufferTopOffset = 0x00420350;
  constexpr double k_viewBytes = 512.0 * 1024 * 2;
  struct view_read {
    const char* what;
    uint32_t id;
    double expected;
  };
  const view_read k_reads[] = {
      {"IMAGE FRAMEBYTES", k_imageFramebytes, 2 * k_viewBytes},
      {"view 1's IMAGE FRAMEBYTES", k_imageFramebytes | k_view1, k_viewBytes},
      {"view 2's IMAGE FRAMEBYTES", k_imageFramebytes | k_view2, k_viewBytes},
      {"IMAGE TOP OFFSET BYTES", k_imageTopOffset, 0},
      {"view 1's IMAGE TOP OFFSET BYTES", k_imageTopOffset | k_view1, 0},
      {"view 2's IMAGE TOP OFFSET BYTES", k_imageTopOffset | k_view2, k_viewBytes},
      {"BUFFER FRAMEBYTES", k_bufferFramebytes, 2 * k_viewBytes},
      {"view 1's BUFFER FRAMEBYTES", k_bufferFramebytes | k_view1, k_viewBytes},
      {"view 2's BUFFER FRAMEBYTES", k_bufferFramebytes | k_view2, k_viewBytes},
      {"view 1's BUFFER TOP OFFSET BYTES", k_bufferTopOffset | k_view1, 0},
      {"view 2's BUFFER TOP OFFSET BYTES", k_bufferTopOffset | k_view2, k_viewBytes},
      {"view 1's SUBARRAY HPOS", k_subarrayHpos | k_view1, 0},
      {"view 2's SUBARRAY HPOS", k_subarrayHpos | k_view2, 256},
      {"view 1's SUBARRAY VPOS", k_subarrayVpos | k_view1, 0},
      {"view 2's SUBARRAY VPOS", k_subarrayVpos | k_view2, 512},
  };
  std::string failure;
  for (const view_read& each : k_reads) failure += expect_value(host, camera, each.what, each.id, each.expected);
  return failure;
}

// In SPLIT VIEW a frame holds both views one below the other, each of the common size and from its
// own corner on the sensor: view 1 at (0, 0), view 2 at (256, 512). The host locks each view.
TEST(iidc2_camera, a_split_view_frame_holds_both_views_from_their_own_corners) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    constexpr double k_splitView = 14;
    constexpr uint32_t k_view2 = 0x02000000;
    constexpr int32_t k_width = 512;
    constexpr int32_t k_lines = 1024;
    std::string failure;
    void* camera = simulated::open_only_camera(host, "Z50145-20CU", failure, nullptr);
    if (camera == nullptr) return failure;
    failure += set_or_fail(host, camera, "sensor mode", k_sensorMode, k_splitView);
    failure += set_or_fail(host, camera, "subarray mode", k_subarrayMode, k_on);
    failure += set_or_fail(host, camera, "hsize", k_subarrayHsize, k_width);
    failure += set_or_fail(host, camera, "vsize", k_subarrayVsize, k_lines);
    failure += set_or_fail(host, camera, "view 2's hpos", k_subarrayHpos | k_view2, 256);
    failure += set_or_fail(host, camera, "view 2's vpos", k_subarrayVpos | k_view2, 512);
    failure += expect_view_values(host, camera);
    constexpr int32_t k_frames = 2;
    failure += snap_frames(host, camera, k_frames);
    if (!failure.empty()) return failure + simulated::close_camera(host, camera);
    // The lock of view 1 and of view 2, and each view's corner.
    constexpr uint32_t k_viewOption[] = {0x100000, 0x200000};
    const simulated::sensor_window k_corners[] = {{.bits = 16}, {.left = 256, .top = 512, .bits = 16}};
    for (int32_t frame = 0; frame < k_frames; ++frame) {
      for (int32_t index = 0; index < 2; ++index) {
        const std::string which = "frame " + std::to_string(frame) + ", view " + std::to_string(index + 1) + ": ";
        zyraframe view;
        std::string wrong = lock_frame(host, camera, frame, k_viewOption[index], k_width, k_lines, view);
        if (wrong.empty()) wrong = simulated::check_sensor_pixels(view, frame, k_corners[index]);
        if (!wrong.empty()) failure += which + wrong;
      }
    }
    failure += expect_answer("stop", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
    return failure + simulated::close_camera(host, camera);
  });
}

// Device memory reaches the camera inside the area its device-memory record describes, by offset,
// and at absolute addresses; a range past the area's end is refused before any transfer.
TEST(iidc2_camera, device_memory_reaches_the_camera_in_its_area_and_at_absolute_addresses) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    constexpr uint64_t k_area = 0x200000000;  // as the camera's record gives it, 4096 bytes
    constexpr uint32_t k_inArea = 1;
    constexpr uint32_t k_absolute = 2;
    std::string failure;
    // The host lets the camera be reached at any address.
    const int32_t options[] = {INITOPT_FLAGS6_0004};
    void* camera = simulated::open_only_camera(host, "Z50117-52U-50", failure, &k_dataHost, options);
    if (camera == nullptr) return failure;
    std::array<uint8_t, 8> out = {1, 2, 3, 4, 5, 6, 7, 8};
    std::array<uint8_t, 48> block = device_memory_block(k_inArea, 16, out.data(), 8);
    failure +=
        expect_answer("write in the area", request(host, camera, ZYRAFN_DEV_SETDATA, 0, block.data(), 48), ZYRA_OK);
    if (log_lines_with(log, {block_set(), address_text(k_area + 16), words_text(0x04030201)}).empty())
      failure += "the area's offset 16 was not written; ";
    std::array<uint8_t, 8> in{};
    block = device_memory_block(k_inArea, 16, in.data(), 8);
    failure +=
        expect_answer("read in the area", request(host, camera, ZYRAFN_DEV_GETDATA, 0, block.data(), 48), ZYRA_OK);
    if (in != out) failure += "the area read back other bytes; ";
    block = device_memory_block(k_absolute, k_area + 32, out.data(), 8);
    failure +=
        expect_answer("write at an address", request(host, camera, ZYRAFN_DEV_SETDATA, 0, block.data(), 48), ZYRA_OK);
    if (log_lines_with(log, {block_set(), address_text(k_area + 32), words_text(0x04030201)}).empty())
      failure += "the absolute address was not written; ";
    block = device_memory_block(k_inArea, 4092, out.data(), 8);
    failure += expect_answer("write past the area", request(host, camera, ZYRAFN_DEV_SETDATA, 0, block.data(), 48),
                             ZYRAERR_INVALIDPARAM);
    if (!log_lines_with(log, {block_set(), address_text(k_area + 4092)}).empty())
      failure += "past the area was written; ";
    return failure + simulated::close_camera(host, camera);
  });
}

// A region mask the host gives, one byte a sensor pixel, reaches the camera as packed rows of one
// bit a pixel, most significant first: the rectangle from column 100 to 299 on lines 40 to 139 is
// one run of 100 lines from line 40, each row with bits 100 to 299 set (bytes 12 to 37: 0x0F,
// 0xFF ... 0xFF, 0xF0), as the camera's extraction data starts all clear.
TEST(iidc2_camera, a_region_mask_reaches_the_cameras_extraction_data_as_one_run_of_packed_rows) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    constexpr int32_t k_width = 2048;
    constexpr int32_t k_height = 2048;
    constexpr uint64_t k_startLineValue = group_base(71) + 0x240 + 28;
    constexpr uint64_t k_lineCountValue = group_base(71) + 0x260 + 28;
    constexpr uint64_t k_setData = group_base(71) + 0x280 + 16;
    std::string failure;
    void* camera = simulated::open_only_camera(host, "Z50145-20CU", failure, nullptr);
    if (camera == nullptr) return failure;
    std::vector<uint8_t> mask(static_cast<size_t>(k_width) * k_height, 0);
    for (int32_t y = 40; y <= 139; ++y) std::memset(mask.data() + static_cast<size_t>(y) * k_width + 100, 1, 200);
    std::array<uint8_t, 40> block{};
    const auto put = [&block](size_t at, const auto& value) { std::memcpy(block.data() + at, &value, sizeof value); };
    put(0, static_cast<uint32_t>(block.size()));
    put(4, int32_t{1});   // region data
    put(20, int32_t{1});  // a byte mask
    put(24, static_cast<const void*>(mask.data()));
    put(32, static_cast<uint32_t>(mask.size()));
    failure += expect_answer("regions", request(host, camera, ZYRAFN_DEV_SETDATA, 0, block.data(), 40), ZYRA_OK);
    failure += expect_written(log, "EXTRACTION START LINE INDEX", k_startLineValue, 40);
    failure += expect_written(log, "EXTRACTION WRITE LINE COUNT", k_lineCountValue, 100);
    if (log_lines_with(log, {block_set(), address_text(k_setData) + " ", "0xFFFFFF0F"}).empty())
      failure += "no packed row with bits 100 to 299 was written; ";
    const size_t runs = log_lines_with(log, {block_set(), address_text(k_setData) + " "}).size();
    // The same mask again changes nothing on the camera.
    failure +=
        expect_answer("the same regions", request(host, camera, ZYRAFN_DEV_SETDATA, 0, block.data(), 40), ZYRA_OK);
    if (log_lines_with(log, {block_set(), address_text(k_setData) + " "}).size() != runs)
      failure += "the same mask was written again; ";
    return failure + simulated::close_camera(host, camera);
  });
}

// A LUT the host gives as segment points reaches the bank of its page: the bank, the number of
// segments, each point's input and output in turn, and the LUT's commit.
TEST(iidc2_camera, lut_segments_reach_the_bank_of_their_page) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    constexpr uint64_t k_bankValue = group_base(6) + 0x40 + 28;
    constexpr uint64_t k_segmentsValue = group_base(6) + 0x1000 + 28;
    constexpr uint64_t k_commitValue = group_base(6) + 0x1020 + 28;
    constexpr uint64_t k_points = group_base(6) + 0x1100 + 32;
    std::string failure;
    void* camera = simulated::open_only_camera(host, "Z50145-20CU", failure, nullptr);
    if (camera == nullptr) return failure;
    const int32_t points[] = {0, 0, 0x8000, 0x4000, 0xFFFF, 0xFFFF};
    std::array<uint8_t, 40> block{};
    const auto put = [&block](size_t at, const auto& value) { std::memcpy(block.data() + at, &value, sizeof value); };
    put(0, static_cast<uint32_t>(block.size()));
    put(4, int32_t{2});   // LUT data
    put(16, int32_t{1});  // segment points
    put(20, int32_t{2});  // page 2
    put(24, static_cast<const void*>(points));
    put(32, static_cast<int32_t>(sizeof points));
    failure += expect_answer("LUT", request(host, camera, ZYRAFN_DEV_SETDATA, 0, block.data(), 40), ZYRA_OK);
    failure += expect_written(log, "LUT BANK SELECTOR", k_bankValue, 1);
    failure += expect_written(log, "NUMBER OF LUT SEGMENTS", k_segmentsValue, 3);
    for (size_t i = 0; i < std::size(points); ++i)
      failure += expect_written(log, ("LUT point value " + std::to_string(i)).c_str(), k_points + 4 * i,
                                static_cast<uint32_t>(points[i]));
    failure += expect_written(log, "LUT VALUE CONTROL", k_commitValue, 1);
    // A page beyond the camera's four banks is refused.
    put(20, int32_t{5});
    failure += expect_answer("LUT on page 5", request(host, camera, ZYRAFN_DEV_SETDATA, 0, block.data(), 40),
                             ZYRAERR_INVALIDVALUE);
    return failure + simulated::close_camera(host, camera);
  });
}

// A free-running camera's frame interval is its ACQUISITION FRAME INTERVAL, 10000 us, and the
// rate its reciprocal; the line interval, where the camera counts clocks a line, is that feature's
// scale, 1 us. One model of each timing class. The time between exposures in which no light counts:
// on the first class the exposure E (10 ms) less the shortest frame interval I (1 ms), as E is the
// longer and below 0.1 s; on the second (444 clocks of 74.25 MHz a line, L) ceil(I / L) + 4 -
// ceil(E / L) lines with I the frame interval, 10 ms like E: 4 lines.
struct timing_case {
  const char* cameras;
  bool lines;
  double invalidExposure;
};
const timing_case k_timings[] = {{"Z50145-20CU", true, 0.01 - 0.001}, {"Z50146-10U", false, 4 * 444 / 74.25e6}};

TEST(iidc2_camera, the_internal_frame_interval_and_rate_are_the_cameras) {
  for (const timing_case& each : k_timings) {
    SCOPED_TRACE(each.cameras);
    in_fresh_module(analog::k_registryWithBridge, [&each](const sim::zyra_host& host, const std::string&) {
      std::string failure;
      void* camera = simulated::open_only_camera(host, each.cameras, failure, nullptr);
      if (camera == nullptr) return failure;
      failure += expect_value(host, camera, "INTERNAL FRAME INTERVAL", k_internalFrameInterval, 0.01);
      failure += expect_value(host, camera, "INTERNAL FRAME RATE", k_internalFrameRate, 100);
      if (each.lines) failure += expect_value(host, camera, "INTERNAL LINE INTERVAL", k_internalLineInterval, 1e-6);
      failure += expect_value(host, camera, "TIMING INVALID EXPOSURE PERIOD", k_timingInvalidExposurePeriod,
                              each.invalidExposure);
      return failure + simulated::close_camera(host, camera);
    });
  }
}

// In PROGRESSIVE the line interval is a count of the sensor's 266 MHz clocks, ceil(C x interval -
// 1e-7) within HORIZONTAL LINE NUMBER's 2592 to 65535. (What it shows afterwards is the unit of the
// camera's frame interval, which the simulated camera keeps at 1 us.)
struct line_case {
  double asked;
  uint32_t clocks;
};
const line_case k_lines[] = {{10e-6, 2660}, {12.3e-6, 3272}, {5e-6, 2592}};

// The frame interval there is the exposure E (10 ms), the readout of 2048 lines of 1 us, X, and
// the delay lines of OUTPUT PREHSYNC DELAY NUMBER plus one, each 1 us: 12.5 ms asks for
// ceil((0.0125 - (1e-6 + E + X)) / 1e-6 - 0.01) = 451 lines after the pulse number 0.
TEST(iidc2_camera, progressive_line_and_frame_intervals_write_their_clock_and_line_counts) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    constexpr double k_progressive = 12;
    constexpr uint64_t k_lineNumberValue = group_base(69) + 0x20 + 28;
    constexpr uint64_t k_delayNumberValue = group_base(70) + 0x20 + 28;
    constexpr uint64_t k_pulseNumberValue = group_base(70) + 0x40 + 28;
    std::string failure;
    void* camera = simulated::open_only_camera(host, "Z50145-20CU", failure, nullptr);
    if (camera == nullptr) return failure;
    failure += set_or_fail(host, camera, "sensor mode", k_sensorMode, k_progressive);
    for (const line_case& each : k_lines) {
      failure += set_or_fail(host, camera, "line interval", k_internalLineInterval, each.asked);
      failure += expect_written(log, "HORIZONTAL LINE NUMBER", k_lineNumberValue, each.clocks);
    }
    failure += set_or_fail(host, camera, "frame interval", k_internalFrameInterval, 0.0125);
    failure += expect_written(log, "OUTPUT PREHSYNC DELAY NUMBER", k_delayNumberValue, 451);
    failure += expect_written(log, "OUTPUT PREHSYNC PULSE NUMBER", k_pulseNumberValue, 0);
    return failure + simulated::close_camera(host, camera);
  });
}

// A capture's frames: how the host asks for them and where they lie on the sensor.
struct capture_case {
  const char* name;
  const char* cameras;
  double pixelType;
  int32_t binning;
  int32_t hpos, hsize, vpos, vsize;  // a subarray in sensor pixels; hsize 0 for the whole sensor
  int32_t width, height;             // the frame the host sees
  int32_t bits;                      // the bits the frame's samples keep
  bool deviceStamps;                 // the frames carry footers with the device's time
  int32_t cameraVpos = -1;           // a flipped output's first line as the camera counts it; -1: vpos
};

const capture_case k_captures[] = {
    {"whole_16_bits", "Z50146-10U", k_mono16, 1, 0, 0, 0, 0, 1920, 1200, 16, true},
    {"whole_8_bits", "Z50146-10U", k_mono8, 1, 0, 0, 0, 0, 1920, 1200, 8, true},
    {"packed_12_bits", "Z50146-10U", k_mono16, 1, 0, 0, 0, 0, 1920, 1200, 12, true},
    {"binned", "Z50146-10U", k_mono16, 2, 0, 0, 0, 0, 960, 600, 16, true},
    {"subarray", "Z50146-10U", k_mono16, 1, 128, 256, 64, 120, 256, 120, 16, true},
    {"big_endian_footers", "Z50145-20CU", k_mono16, 1, 0, 0, 0, 0, 2048, 2048, 16, true},
    {"format_3_footers", "Z50117-52U-50", k_mono16, 1, 0, 0, 0, 0, 1024, 1024, 16, true},
    {"no_footers", "Z50148-1", k_mono16, 1, 0, 0, 0, 0, 1344, 1024, 16, false},
    // The second generation's USB 3 view, and footers of format 3 and of line cameras; a camera
    // reading its sensor from the last line up counts its rows from there, and the module turns
    // its frames.
    {"usb3_whole_16_bits", "Z50169-20UP", k_mono16, 1, 0, 0, 0, 0, 2304, 2304, 16, true},
    {"usb3_whole_8_bits", "Z50169-20UP", k_mono8, 1, 0, 0, 0, 0, 2304, 2304, 8, true},
    {"usb3_binned", "Z50169-20UP", k_mono16, 2, 0, 0, 0, 0, 1152, 1152, 16, true},
    {"usb3_subarray", "Z50169-20UP", k_mono16, 1, 128, 256, 64, 120, 256, 120, 16, true},
    {"usb3_format_3_footers", "Z50181-1", k_mono16, 1, 0, 0, 0, 0, 2048, 64, 16, true},
    {"usb3_no_footers", "Z50194", k_mono16, 1, 0, 0, 0, 0, 2048, 64, 16, false},
    {"usb3_flipped", "Z50180-1", k_mono16, 1, 0, 0, 0, 0, 2048, 64, 16, true},
    {"usb3_flipped_subarray", "Z50180-1", k_mono16, 1, 128, 256, 8, 16, 256, 16, 16, true, 64 - 16 - 8},
    {"usb3_packed_12_bits", "Z50169-20UP", k_mono12, 1, 0, 0, 0, 0, 2304, 2304, 12, true},
    {"usb3_packed_12_bits_subarray", "Z50169-20UP", k_mono12, 1, 128, 256, 64, 120, 256, 120, 12, true},
    {"usb3_line_footers", "Z50205", k_mono16, 1, 0, 0, 0, 0, 4096, 64, 16, false},
    // The coaxial view: the camera's footer is the line below each frame, which the host's frame
    // leaves out and the copy brings along for its stamps.
    {"coax_whole_16_bits", "Z50159-20C", k_mono16, 1, 0, 0, 0, 0, 2048, 2048, 16, true},
    {"coax_whole_8_bits", "Z50159-20C@2.00", k_mono8, 1, 0, 0, 0, 0, 2048, 2048, 8, true},
    {"coax_other_model", "Z50159-60-50P", k_mono16, 1, 0, 0, 0, 0, 2048, 2048, 16, true},
    {"coax_binned", "Z50159-20C", k_mono16, 2, 0, 0, 0, 0, 1024, 1024, 16, true},
    {"coax_subarray", "Z50159-20C", k_mono16, 1, 128, 256, 64, 120, 256, 120, 16, true},
    {"coax_binned_subarray", "Z50159-20C@2.00", k_mono8, 2, 256, 512, 64, 240, 256, 120, 8, true},
};

// The locked frame `index`, which shows camera frame `frame`: its size and pixels; its stamp in
// microseconds in `stamp`.
std::string check_frame(const sim::zyra_host& host, void* camera, const capture_case& each, int32_t index,
                        int64_t frame, int64_t& stamp) {
  zyraframe record{};
  record.size = sizeof record;
  record.frame = index;
  const int32_t locked = request(host, camera, ZYRAFN_BUF_LOCKFRAME, 0, &record, sizeof record);
  if (locked != ZYRA_OK) return "locking frame " + std::to_string(index) + " answered " + hex(locked) + "; ";
  std::string failure;
  if (record.width != each.width || record.height != each.height)
    failure += "frame " + std::to_string(index) + " is " + std::to_string(record.width) + " x " +
               std::to_string(record.height) + "; ";
  // The frame's rows lie as far apart as the host is told.
  const std::optional<double> rowBytes = host.get_property(camera, k_imageRowbytes);
  if (!rowBytes.has_value() || *rowBytes != record.rowBytes)
    failure += "frame " + std::to_string(index) + " has rows of " + std::to_string(record.rowBytes) +
               " bytes, IMAGE ROWBYTES " + std::to_string(rowBytes.value_or(-1)) + "; ";
  const simulated::sensor_window window{.left = each.hpos, .top = each.vpos, .bin = each.binning, .bits = each.bits};
  failure += simulated::check_sensor_pixels(record, frame, window);
  // A copy of the whole frame into rows of the same length holds the same pixels.
  if (record.rowBytes > 0 && record.height > 0) {
    std::vector<uint8_t> copy(static_cast<size_t>(record.rowBytes) * static_cast<size_t>(record.height));
    zyraframe copied = simulated::copy_record(index, {"the whole frame", 0, 0, record.width, record.height},
                                              copy.data(), record.rowBytes);
    const int32_t answer = request(host, camera, ZYRAFN_BUF_COPYFRAME, 0, &copied, sizeof copied);
    if (answer != ZYRA_OK) {
      failure += "copying frame " + std::to_string(index) + " answered " + hex(answer) + "; ";
    } else if (const std::string wrong = simulated::check_sensor_pixels(copied, frame, window); !wrong.empty()) {
      failure += "the copy of " + wrong;
    }
  }
  stamp = int64_t{record.stampSeconds} * 1000000 + record.stampMicroseconds;
  // The camera numbers its frames in its footers, in 16 bits; without footers the module numbers
  // them itself.
  const int64_t number = each.deviceStamps ? frame & 0xFFFF : frame;
  if (record.frameStamp != number)
    failure += "frame " + std::to_string(index) + " is stamped " + std::to_string(record.frameStamp) + "; ";
  return failure;
}

// Consecutive frames with footers lie the device's 10 ms apart; host stamps do not.
std::string check_interval(const capture_case& each, int64_t earlier, int64_t later) {
  const bool device = later - earlier == k_deviceMicrosAFrame;
  if (device == each.deviceStamps) return {};
  return "frames are stamped " + std::to_string(later - earlier) + " us apart; ";
}

class capture : public testing::TestWithParam<capture_case> {};

TEST_P(capture, snaps_and_runs_with_the_sensors_pixels_and_stamps_past_the_rings_end) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    const capture_case& each = GetParam();
    std::string failure;
    void* camera = simulated::open_only_camera(host, each.cameras, failure, nullptr);
    if (camera == nullptr) return failure;
    failure += set_or_fail(host, camera, "pixel type", k_imagePixelType, each.pixelType);
    // Twelve bits travel packed, two samples in three bytes, and reach the host in 16-bit samples.
    if (each.bits == 12 && each.pixelType == k_mono16) {
      failure += set_or_fail(host, camera, "bits per channel", k_bitPerChannel, 12);
      if (last_written(log, k_pixelCodingValue) != k_packedCoding) failure += "PIXEL CODING is not packed; ";
      if (last_written(log, k_pixelSizeValue) != 12u) failure += "PIXEL SIZE is not 12; ";
    }
    if (each.binning > 1) failure += set_or_fail(host, camera, "binning", k_binning, each.binning);
    if (each.hsize > 0) {
      failure += set_or_fail(host, camera, "subarray mode", k_subarrayMode, k_on);
      failure += set_or_fail(host, camera, "hsize", k_subarrayHsize, each.hsize);
      failure += set_or_fail(host, camera, "hpos", k_subarrayHpos, each.hpos);
      failure += set_or_fail(host, camera, "vsize", k_subarrayVsize, each.vsize);
      failure += set_or_fail(host, camera, "vpos", k_subarrayVpos, each.vpos);
    }
    failure += expect_value(host, camera, "IMAGE WIDTH", k_imageWidth, each.width);
    failure += expect_value(host, camera, "IMAGE HEIGHT", k_imageHeight, each.height);
    // Both binnings and the image size in binned pixels reach the camera, and its format is
    // applied.
    const auto written_is = [&](const char* what, uint64_t address, uint32_t expected) {
      failure += expect_written(log, what, address, expected);
    };
    if (each.binning > 1) {
      written_is("BINNING HORIZONTAL", k_binningHorizontalValue, static_cast<uint32_t>(each.binning));
      written_is("BINNING VERTICAL", k_binningVerticalValue, static_cast<uint32_t>(each.binning));
    }
    if (each.hsize > 0) {
      const int32_t vpos = each.cameraVpos >= 0 ? each.cameraVpos : each.vpos;
      // The camera counts its rectangle in binned pixels.
      const auto binned = [&](int32_t sensor) { return static_cast<uint32_t>(sensor / each.binning); };
      const uint32_t rect[4] = {binned(each.hpos), binned(each.hsize), binned(vpos), binned(each.vsize)};
      for (uint64_t word = 0; word < 4; ++word) written_is("IMAGE SIZE", k_imageSizeRect + 4 * word, rect[word]);
    }
    if (each.binning > 1 || each.hsize > 0) written_is("APPLY IMAGE FORMAT", k_applyFormatValue, k_applyStart);
    constexpr int32_t k_frames = 3;
    failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, k_frames), ZYRA_OK);
    failure += expect_answer("snap", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRA_OK);
    transfer_info info;
    failure += wait_for_frames(host, camera, k_frames, info);
    std::vector<int64_t> stamps(k_frames);
    for (int32_t frame = 0; frame < k_frames; ++frame)
      failure += check_frame(host, camera, each, frame, frame, stamps[static_cast<size_t>(frame)]);
    for (int32_t frame = 1; frame < k_frames; ++frame)
      failure += check_interval(each, stamps[static_cast<size_t>(frame) - 1], stamps[static_cast<size_t>(frame)]);
    failure += expect_answer("stop the snap", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);

    // Past the end of the ring, each frame still gets its own footer.
    failure += expect_answer("sequence", request(host, camera, ZYRAFN_CAP_STARTMODE, k_sequence), ZYRA_OK);
    failure += wait_for_frames(host, camera, 2 * k_frames, info);
    failure += expect_answer("stop the sequence", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
    info = {};
    failure += expect_answer("transfer information",
                             request(host, camera, ZYRAFN_CAP_TRANSFERINFO, 0, &info, sizeof info), ZYRA_OK);
    if (info.count >= 2 * k_frames) {
      // Where the copy fell behind on a loaded machine, the frames the grabber's ring overwrote
      // are lost: the module numbers only the frames it kept, the camera's numbers show the gap.
      // Each kept frame holds the camera frame its stamp names, in order, none before the count.
      const int32_t previous = (info.index + k_frames - 1) % k_frames;
      const int64_t previousNumber = simulated::stamped_frame(host, camera, previous).value_or(info.count - 2);
      const int64_t lastNumber = simulated::stamped_frame(host, camera, info.index).value_or(info.count - 1);
      int64_t before = 0;
      int64_t last = 0;
      failure += check_frame(host, camera, each, previous, std::max<int64_t>(previousNumber, info.count - 2), before);
      failure += check_frame(host, camera, each, info.index, std::max<int64_t>(lastNumber, info.count - 1), last);
      if (lastNumber == previousNumber + 1) failure += check_interval(each, before, last);
      if (lastNumber <= previousNumber) failure += "the newest frame does not follow the one before it; ";
    }
    return failure + simulated::close_camera(host, camera);
  });
}

// A burst that overruns the grabber's ring before the module takes it: the frames it overwrote
// are lost, and each frame kept afterwards carries its own pixels, footer stamp and device time.
// The coaxial view's footers come with each frame's copy, so a lost frame brings none; the USB 3
// camera's frames go straight into the module's buffers, where the grabber counts the lost ones
// and the host counts only the frames kept: with eight buffers a burst of 24 loses 16 frames, a
// whole number of rings, while 25 and 26 lose 17 and 18, so the host's count and the grabber's
// part ways.
struct overrun_case {
  const char* name;
  const char* capture;  // a row of k_captures
  int32_t burst;        // frames 1 to `burst`, far more than the grabber's ring holds
};
const overrun_case k_overruns[] = {
    {"coax_burst_24", "coax_whole_16_bits", 24},
    {"usb3_burst_24", "usb3_whole_16_bits", 24},
    {"usb3_burst_25", "usb3_whole_16_bits", 25},
    {"usb3_burst_26", "usb3_whole_16_bits", 26},
};

class overrun : public testing::TestWithParam<overrun_case> {};

TEST_P(overrun, a_frame_after_an_overrun_of_the_ring_keeps_its_own_stamps) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    const capture_case& each = *std::ranges::find_if(
        k_captures, [](const capture_case& row) { return row.name == std::string_view(GetParam().capture); });
    constexpr uint64_t k_onlyChannel = 0x5A000001;
    constexpr int32_t k_frames = 8;
    const int32_t k_burst = GetParam().burst;
    std::string failure;
    const simulated::bridge_controls bridge;
    void* camera = simulated::open_only_camera(host, each.cameras, failure, nullptr);
    if (camera == nullptr || !bridge.complete()) return failure + "no camera, or no bridge controls; ";
    bridge.manual(1);
    failure += set_or_fail(host, camera, "pixel type", k_imagePixelType, each.pixelType);
    failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, k_frames), ZYRA_OK);
    failure += expect_answer("sequence", request(host, camera, ZYRAFN_CAP_STARTMODE, k_sequence), ZYRA_OK);
    transfer_info info;
    if (bridge.step(k_onlyChannel, 1) != 1) failure += "the first frame did not come; ";
    failure += wait_for_frames(host, camera, 1, info);
    if (bridge.fault(k_onlyChannel, BRGSIM_BURST, k_burst) != 1) failure += "the bridge refused the burst; ";
    if (bridge.step(k_onlyChannel, 1) != 1) failure += "the burst did not come; ";
    failure += wait_for_frames(host, camera, 2, info);
    // The copy has taken what the ring kept once the waits go quiet.
    const auto wait_quietly = [&] {
      constexpr int32_t k_quietMs = 200;
      int32_t ready = ZYRAEVENT_FRAMEREADY;
      return request(host, camera, ZYRAFN_LEGACY_WAIT, k_quietMs, &ready, sizeof ready);
    };
    for (int32_t left = 0; left < k_burst && wait_quietly() != ZYRAERR_TIMEOUT; ++left) {
    }
    failure += expect_answer("stop", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
    info = {};
    failure += expect_answer("transfer information",
                             request(host, camera, ZYRAFN_CAP_TRANSFERINFO, 0, &info, sizeof info), ZYRA_OK);
    if (info.count >= 1 + k_burst) failure += "no frame was lost; ";
    if (info.count < 2) return failure + "no frame of the burst was kept; " + simulated::close_camera(host, camera);
    // The grabber kept the burst's last frames, as many as its ring holds: the host's newest frames,
    // oldest first, are the last of them.
    const int32_t shown = std::min(info.count - 1, k_frames);
    std::vector<int64_t> stamps(static_cast<size_t>(shown));
    for (int32_t kept = 0; kept < shown; ++kept) {
      const int32_t index = (info.index + k_frames - shown + 1 + kept) % k_frames;
      failure += check_frame(host, camera, each, index, 1 + k_burst - shown + kept, stamps[static_cast<size_t>(kept)]);
    }
    for (size_t kept = 1; kept < stamps.size(); ++kept) failure += check_interval(each, stamps[kept - 1], stamps[kept]);
    return failure + simulated::close_camera(host, camera);
  });
}

INSTANTIATE_TEST_SUITE_P(iidc2_camera, overrun, testing::ValuesIn(k_overruns),
                         [](const testing::TestParamInfo<overrun_case>& info) { return std::string(info.param.name); });

// Each trigger the host chooses reaches TRIGGER MODE, SEQUENCE and SOURCE as the camera's
// combined types say: free running is mode 0; a trigger is mode 1 with edge (sequence 0), level
// (1) or start (126), from the connector (source 0) or the interface (64). A register the choice
// leaves as it was (all start at 0) is not written.
struct trigger_case {
  const char* name;
  double source, mode, active;
  uint32_t registerMode, sequence, registerSource;
};
const trigger_case k_triggers[] = {
    {"software_edge", k_sourceSoftware, k_modeNormal, k_activeEdge, 1, 0, 64},
    {"external_edge", k_sourceExternal, k_modeNormal, k_activeEdge, 1, 0, 0},
    {"external_level", k_sourceExternal, k_modeNormal, k_activeLevel, 1, 1, 0},
    {"software_start", k_sourceSoftware, k_modeStart, k_activeEdge, 1, 126, 64},
};

TEST(iidc2_camera, each_trigger_reaches_the_cameras_mode_sequence_and_source_and_reads_back) {
  for (const trigger_case& each : k_triggers) {
    SCOPED_TRACE(each.name);
    in_fresh_module(analog::k_registryWithBridge, [&each](const sim::zyra_host& host, const std::string& log) {
      std::string failure;
      void* camera = simulated::open_only_camera(host, "Z50146-10U", failure, nullptr);
      if (camera == nullptr) return failure;
      failure += set_or_fail(host, camera, "trigger source", k_triggerSource, each.source);
      failure += set_or_fail(host, camera, "trigger mode", k_triggerMode, each.mode);
      failure += set_or_fail(host, camera, "trigger active", k_triggerActive, each.active);
      const auto written_is = [&](const char* what, uint64_t address, uint32_t expected) {
        const uint32_t got = last_written(log, address).value_or(0);
        if (got != expected)
          failure += std::string(what) + " holds " + std::to_string(got) + ", not " + std::to_string(expected) + "; ";
      };
      written_is("TRIGGER MODE", k_triggerModeValue, each.registerMode);
      written_is("TRIGGER SEQUENCE", k_triggerSequenceValue, each.sequence);
      written_is("TRIGGER SOURCE", k_triggerSourceValue, each.registerSource);
      failure += expect_value(host, camera, "the trigger source", k_triggerSource, each.source);
      failure += expect_value(host, camera, "the trigger mode", k_triggerMode, each.mode);
      failure += expect_value(host, camera, "the trigger active", k_triggerActive, each.active);
      return failure + simulated::close_camera(host, camera);
    });
  }
}

// The camera's pulse generator as trigger: its mode, the trigger that starts it, its burst and its
// interval reach their registers, and a capture switches it on and, when it stops, off again.
TEST(iidc2_camera, the_master_pulse_reaches_its_registers_and_runs_while_capturing) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    constexpr uint32_t k_masterPulseMode = 0x001E0020;
    constexpr uint32_t k_masterPulseTriggerSource = 0x001E0030;
    constexpr uint32_t k_masterPulseInterval = 0x001E0040;
    constexpr uint32_t k_masterPulseBurstTimes = 0x001E0050;
    constexpr double k_sourceMasterPulse = 4;
    constexpr double k_burst = 3;
    constexpr double k_pulsedBySoftware = 2;
    constexpr uint64_t k_controlValue = group_base(47) + 0x100 + 28;
    constexpr uint64_t k_modeValue = group_base(47) + 0x120 + 28;
    constexpr uint64_t k_channelValue = group_base(47) + 0x140 + 28;
    constexpr uint64_t k_intervalValue = group_base(47) + 0x160 + 28;
    constexpr uint64_t k_numberValue = group_base(47) + 0x180 + 28;
    std::string failure;
    void* camera = simulated::open_only_camera(host, "Z50145-20CU", failure, nullptr);
    if (camera == nullptr) return failure;
    const auto written_is = [&](const char* what, uint64_t address, uint32_t expected) {
      failure += expect_written(log, what, address, expected);
    };
    failure += set_or_fail(host, camera, "trigger source", k_triggerSource, k_sourceMasterPulse);
    written_is("TRIGGER SOURCE", k_triggerSourceValue, 127);
    written_is("TRIGGER MODE", k_triggerModeValue, 1);
    failure += set_or_fail(host, camera, "master pulse mode", k_masterPulseMode, k_burst);
    failure += set_or_fail(host, camera, "master pulse trigger", k_masterPulseTriggerSource, k_pulsedBySoftware);
    failure += set_or_fail(host, camera, "burst times", k_masterPulseBurstTimes, 5);
    failure += set_or_fail(host, camera, "master pulse interval", k_masterPulseInterval, 0.02);
    written_is("MASTER PULSE MODE", k_modeValue, 2);
    written_is("MASTER PULSE SYNCHRONOUS CHANNEL", k_channelValue, 1);
    written_is("MASTER PULSE NUMBER", k_numberValue, 5);
    written_is("MASTER PULSE INTERVAL", k_intervalValue, 20000);
    failure += expect_value(host, camera, "MASTER PULSE INTERVAL", k_masterPulseInterval, 0.02);
    if (last_written(log, k_controlValue).has_value()) failure += "the pulses were switched before a capture; ";
    failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, 3), ZYRA_OK);
    failure += expect_answer("sequence", request(host, camera, ZYRAFN_CAP_STARTMODE, k_sequence), ZYRA_OK);
    written_is("MASTER PULSE CONTROL while capturing", k_controlValue, 1);
    transfer_info info;
    failure += wait_for_frames(host, camera, 2, info);
    failure += expect_answer("stop", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
    written_is("MASTER PULSE CONTROL after the stop", k_controlValue, 0);
    return failure + simulated::close_camera(host, camera);
  });
}

// In sequential trigger mode the camera steps through its presets: their number, where the
// sequence starts and each preset's gain reach the camera's registers and read back.
TEST(iidc2_camera, sequential_trigger_presets_reach_their_registers) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    constexpr uint32_t k_numberOfPreset = 0x00900010;
    constexpr uint32_t k_startIndex = 0x00900020;
    constexpr uint32_t k_presetGain2 = 0x00901000 + 2 * 0x10;
    constexpr double k_modeSequential = 9;
    constexpr uint64_t k_numberValue = group_base(47) + 0x200 + 28;
    constexpr uint64_t k_startValue = group_base(47) + 0x220 + 28;
    constexpr uint64_t k_gainElement2 = group_base(4) + 0x1400 + 32 + 2 * 4;
    std::string failure;
    void* camera = simulated::open_only_camera(host, "Z50146-10U", failure, nullptr);
    if (camera == nullptr) return failure;
    const auto written_is = [&](const char* what, uint64_t address, uint32_t expected) {
      failure += expect_written(log, what, address, expected);
    };
    failure += set_or_fail(host, camera, "trigger source", k_triggerSource, k_sourceSoftware);
    failure += set_or_fail(host, camera, "trigger mode", k_triggerMode, k_modeSequential);
    written_is("TRIGGER SEQUENCE", k_triggerSequenceValue, 124);
    written_is("TRIGGER SOURCE", k_triggerSourceValue, 64);
    failure += set_or_fail(host, camera, "number of presets", k_numberOfPreset, 3);
    written_is("SEQUENTIAL NUMBER OF PRESET", k_numberValue, 3);
    failure += set_or_fail(host, camera, "start index", k_startIndex, 2);
    written_is("SEQUENTIAL START INDEX", k_startValue, 2);
    failure += set_or_fail(host, camera, "the third preset's gain", k_presetGain2, 50);
    written_is("ARRAY OF GAIN[2]", k_gainElement2, 50);
    failure += expect_value(host, camera, "SEQUENTIAL TRIGGER NUMBER OF PRESET", k_numberOfPreset, 3);
    failure += expect_value(host, camera, "SEQUENTIAL TRIGGER START INDEX", k_startIndex, 2);
    failure += expect_value(host, camera, "PRESET FEATURE CONTRAST GAIN[2]", k_presetGain2, 50);
    // Fewer presets than the start index leave the sequence no preset to start from.
    failure += expect_answer("two presets", host.set_property(camera, k_numberOfPreset, 2), ZYRA_OK);
    failure += expect_value(host, camera, "SEQUENTIAL TRIGGER START INDEX with two presets", k_startIndex, 1);
    written_is("SEQUENTIAL START INDEX with two presets", k_startValue, 1);
    return failure + simulated::close_camera(host, camera);
  });
}

// The value last written to the register at `address` and the value the selector at `selector`
// held when it was written; none when it never was.
std::optional<std::pair<uint32_t, uint32_t>> last_written_under(const std::string& log, uint64_t address,
                                                                uint64_t selector) {
  std::ifstream file(log);
  std::optional<std::pair<uint32_t, uint32_t>> found;
  uint32_t selected = 0;
  const std::string set = block_set();
  const auto value_of = [](const std::string& line) {
    const size_t at = line.find("words=0x");
    return at == std::string::npos ? 0u : static_cast<uint32_t>(std::stoul(line.substr(at + 8), nullptr, 16));
  };
  for (std::string line; std::getline(file, line);) {
    if (line.find(set) == std::string::npos) continue;
    if (line.find(address_text(selector) + " ") != std::string::npos) selected = value_of(line);
    if (line.find(address_text(address) + " ") != std::string::npos) found = std::pair{value_of(line), selected};
  }
  return found;
}

// Output trigger connector n is IO line n + 1, driven by timer n: its kind, the timer's source,
// delay and duration, and its polarity reach the registers of its own line and timer. The second
// connector as a programmable pulse of timer 1 (line source 65) from the readout's end (timer
// source 109), 1 ms late and 2 ms long, positive (inverter bit 2).
struct output_register_case {
  const char* what;
  uint64_t address;
  uint64_t selector;  // 0 for a register no selector chooses
  uint32_t value;
  uint32_t selected;
};

// Connector 1 is IO line 2 and timer 1, on a camera of each generation and link.
constexpr uint32_t k_outputConnector = 1;
constexpr uint32_t k_outputKind = 0x001C0160 + 0x100 * k_outputConnector;
constexpr uint32_t k_outputSource = 0x001C0110 + 0x100 * k_outputConnector;
constexpr uint32_t k_outputDelay = 0x001C0140 + 0x100 * k_outputConnector;
constexpr uint32_t k_outputPeriod = 0x001C0150 + 0x100 * k_outputConnector;
constexpr uint32_t k_outputPolarity = 0x001C0120 + 0x100 * k_outputConnector;
constexpr uint64_t k_lineSelector = group_base(9) + 0xA0 + 28;
constexpr uint64_t k_lineSource = group_base(9) + 0xC0 + 28;
constexpr uint64_t k_lineSourceExpanded = group_base(9) + 0x1000 + 28;
constexpr uint64_t k_timerSelector = group_base(10) + 0x20 + 28;
constexpr uint64_t k_timerDelay = group_base(10) + 0x40 + 28;
constexpr const char* k_outputCameras[] = {"Z50146-10U", "Z50183-20UP", "Z50159-20C"};

TEST(iidc2_camera, an_output_trigger_reaches_the_registers_of_its_own_line_and_timer) {
  for (const char* model : k_outputCameras) {
    in_fresh_module(analog::k_registryWithBridge, [model](const sim::zyra_host& host, const std::string& log) {
      constexpr double k_programmable = 3;
      constexpr double k_readoutEnd = 2;
      constexpr double k_positive = 2;
      const output_register_case registers[] = {
          {"IO LINE SOURCE", k_lineSource, k_lineSelector, 65, k_outputConnector + 1},
          {"TIMER TRIGGER SOURCE", group_base(10) + 0x80 + 28, k_timerSelector, 109, k_outputConnector},
          {"TIMER DELAY", k_timerDelay, k_timerSelector, 1000, k_outputConnector},
          {"TIMER DULATION", group_base(10) + 0x60 + 28, k_timerSelector, 2000, k_outputConnector},
      };
      std::string failure;
      void* camera = simulated::open_only_camera(host, model, failure, nullptr);
      if (camera == nullptr) return std::string(model) + ": " + failure;
      failure += set_or_fail(host, camera, "kind", k_outputKind, k_programmable);
      failure += set_or_fail(host, camera, "source", k_outputSource, k_readoutEnd);
      failure += set_or_fail(host, camera, "delay", k_outputDelay, 0.001);
      failure += set_or_fail(host, camera, "period", k_outputPeriod, 0.002);
      failure += set_or_fail(host, camera, "polarity", k_outputPolarity, k_positive);
      for (const output_register_case& each : registers) {
        const auto got = last_written_under(log, each.address, each.selector);
        if (got != std::pair{each.value, each.selected})
          failure += std::string(each.what) + " was not set to " + std::to_string(each.value) + " for " +
                     std::to_string(each.selected) + "; ";
      }
      failure += expect_written(log, "IO LINE INVERTER ALL", group_base(9) + 0x40 + 16, 0x4);
      failure += expect_value(host, camera, "OUTPUT TRIGGER KIND", k_outputKind, k_programmable);
      failure += expect_value(host, camera, "OUTPUT TRIGGER SOURCE", k_outputSource, k_readoutEnd);
      failure += expect_value(host, camera, "OUTPUT TRIGGER DELAY", k_outputDelay, 0.001);
      failure += expect_value(host, camera, "OUTPUT TRIGGER PERIOD", k_outputPeriod, 0.002);
      failure += expect_value(host, camera, "OUTPUT TRIGGER POLARITY", k_outputPolarity, k_positive);
      failure += simulated::close_camera(host, camera);
      return failure.empty() ? failure : std::string(model) + ": " + failure;
    });
  }
}

// The second generation's lines also follow the exposure of any row: IO LINE SOURCE EXPANDED 3.
// The first generation knows no such kind.
TEST(iidc2_camera, a_second_generation_line_follows_the_exposure_of_any_row) {
  struct any_row_case {
    const char* model;
    int32_t answer;
  };
  constexpr any_row_case k_cases[] = {
      {"Z50146-10U", ZYRAERR_INVALIDVALUE}, {"Z50183-20UP", ZYRA_OK}, {"Z50159-20C", ZYRA_OK}};
  for (const any_row_case& each : k_cases) {
    in_fresh_module(analog::k_registryWithBridge, [&each](const sim::zyra_host& host, const std::string& log) {
      constexpr double k_exposure = 2;
      constexpr double k_anyRow = 6;
      std::string failure;
      void* camera = simulated::open_only_camera(host, each.model, failure, nullptr);
      if (camera == nullptr) return std::string(each.model) + ": " + failure;
      failure += expect_value(host, camera, "OUTPUT TRIGGER KIND as opened", k_outputKind, k_exposure);
      failure += expect_answer("ANYROW EXPOSURE", host.set_property(camera, k_outputKind, k_anyRow), each.answer);
      const double shown = each.answer == ZYRA_OK ? k_anyRow : k_exposure;
      failure += expect_value(host, camera, "OUTPUT TRIGGER KIND", k_outputKind, shown);
      const auto expanded = last_written_under(log, k_lineSourceExpanded, k_lineSelector);
      if (each.answer == ZYRA_OK && expanded != std::pair{3u, k_outputConnector + 1})
        failure += "IO LINE SOURCE EXPANDED of line 2 was not set to 3; ";
      if (each.answer != ZYRA_OK && expanded.has_value()) failure += "IO LINE SOURCE EXPANDED was written; ";
      failure += simulated::close_camera(host, camera);
      return failure.empty() ? failure : std::string(each.model) + ": " + failure;
    });
  }
}

// A delay the camera refuses answers the link's code; a delay that is no number never reaches the
// camera. Either way the delay stays as it was, and the next write goes through.
TEST(iidc2_camera, a_refused_output_delay_keeps_the_delay) {
  struct refused_delay_case {
    const char* model;
    double value;
    int32_t answer;
  };
  const refused_delay_case k_cases[] = {
      {"Z50146-10U", 0.003, ZYRAERR_INVALIDVALUE},
      {"Z50183-20UP", 0.003, ZYRAERR_INVALIDVALUE},
      {"Z50159-20C", 0.003, ZYRAERR_CAMERAWRITEFAIL},
      {"Z50183-20UP", std::numeric_limits<double>::quiet_NaN(), ZYRAERR_INVALIDVALUE},
      {"Z50159-20C", std::numeric_limits<double>::quiet_NaN(), ZYRAERR_INVALIDVALUE},
  };
  for (const refused_delay_case& each : k_cases) {
    in_fresh_module(analog::k_registryWithBridge, [&each](const sim::zyra_host& host, const std::string& log) {
      const bool refusedByCamera = !std::isnan(each.value);
      platform::set_environment("ZYRA_SIM_IIDC2_FAULTS", refusedByCamera ? "TIMER DELAY:valuewrite:1=writefail" : "");
      std::string failure;
      void* camera = simulated::open_only_camera(host, each.model, failure, nullptr);
      if (camera == nullptr) return std::string(each.model) + ": " + failure;
      failure += expect_answer("the refused delay", host.set_property(camera, k_outputDelay, each.value), each.answer);
      failure += expect_value(host, camera, "OUTPUT TRIGGER DELAY after the refusal", k_outputDelay, 0);
      if (!refusedByCamera && last_written(log, k_timerDelay).has_value()) failure += "TIMER DELAY was written; ";
      failure += expect_answer("the next delay", host.set_property(camera, k_outputDelay, 0.002), ZYRA_OK);
      if (last_written_under(log, k_timerDelay, k_timerSelector) != std::pair{2000u, k_outputConnector})
        failure += "TIMER DELAY of timer 1 was not set to 2000; ";
      failure += simulated::close_camera(host, camera);
      platform::set_environment("ZYRA_SIM_IIDC2_FAULTS", "");
      return failure.empty() ? failure : std::string(each.model) + ": " + failure;
    });
  }
}

// A camera without footers opened on its software trigger, running a sequence; null when it does
// not open.
void* start_on_software_trigger(const sim::zyra_host& host, std::string& failure) {
  void* camera = simulated::open_only_camera(host, "Z50148-1", failure, nullptr);
  if (camera == nullptr) return nullptr;
  failure += set_or_fail(host, camera, "trigger source", k_triggerSource, k_sourceSoftware);
  failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, 3), ZYRA_OK);
  failure += expect_answer("sequence", request(host, camera, ZYRAFN_CAP_STARTMODE, k_sequence), ZYRA_OK);
  return camera;
}

// On its software trigger the camera sends one frame for each trigger; started by one, it runs.
TEST(iidc2_camera, a_software_trigger_gives_one_frame_and_a_software_start_runs_on) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    void* camera = start_on_software_trigger(host, failure);
    if (camera == nullptr) return failure;
    transfer_info info;
    for (int32_t trigger = 1; trigger <= 2; ++trigger) {
      failure += expect_answer("trigger", request(host, camera, ZYRAFN_CAP_FIRETRIGGER), ZYRA_OK);
      failure += wait_for_frames(host, camera, trigger, info);
      platform::sleep_ms(5 * k_framePeriodMs);
      if (const int32_t arrived = simulated::frames_arrived(host, camera); arrived != trigger)
        failure += std::to_string(trigger) + " triggers gave " + std::to_string(arrived) + " frames; ";
    }
    failure += expect_answer("stop", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
    failure += set_or_fail(host, camera, "trigger mode", k_triggerMode, k_modeStart);
    failure += expect_answer("sequence again", request(host, camera, ZYRAFN_CAP_STARTMODE, k_sequence), ZYRA_OK);
    failure += expect_answer("start trigger", request(host, camera, ZYRAFN_CAP_FIRETRIGGER), ZYRA_OK);
    failure += wait_for_frames(host, camera, 4, info);
    return failure + simulated::close_camera(host, camera);
  });
}

// A software trigger the camera never takes fails, and brings no frame, in bounded time.
TEST(iidc2_camera, a_software_trigger_the_camera_never_takes_fails) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    platform::set_environment("ZYRA_SIM_IIDC2_FAULTS", "SOFTWARE TRIGGER:stuck");
    std::string failure;
    void* camera = start_on_software_trigger(host, failure);
    if (camera == nullptr) return failure;
    failure += expect_answer("trigger", request(host, camera, ZYRAFN_CAP_FIRETRIGGER), ZYRAERR_NOTRIGGER);
    platform::sleep_ms(5 * k_framePeriodMs);
    if (const int32_t arrived = simulated::frames_arrived(host, camera); arrived != 0)
      failure += "a trigger never taken gave " + std::to_string(arrived) + " frames; ";
    return failure + simulated::close_camera(host, camera);
  });
}

// A footer of 4 bytes holds neither the device's time nor its frame number: the frames still come
// whole, each stamped 0. With FOOTER SIZE 0 there is no footer, and the module stamps the frames
// itself, numbering them from 0.
struct footer_size_case {
  uint32_t bytes;
  bool hostStamps;
};
const footer_size_case k_footerSizes[] = {{4, false}, {0, true}};

TEST(iidc2_camera, a_footer_too_short_for_its_stamps_stamps_every_frame_0_and_none_leaves_host_stamps) {
  for (const footer_size_case& each : k_footerSizes) {
    SCOPED_TRACE(each.bytes);
    in_fresh_module(analog::k_registryWithBridge, [&each](const sim::zyra_host& host, const std::string&) {
      char footerSize[48];
      std::snprintf(footerSize, sizeof footerSize, "0x%llX=%u",
                    static_cast<unsigned long long>(group_base(67) + 0x40 + 12), each.bytes);
      platform::set_environment("ZYRA_SIM_REGISTER_VALUES", footerSize);
      const capture_case& whole = k_captures[0];
      std::string failure;
      void* camera = simulated::open_only_camera(host, whole.cameras, failure, nullptr);
      if (camera == nullptr) return failure;
      constexpr int32_t k_frames = 3;
      failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, k_frames), ZYRA_OK);
      failure += expect_answer("snap", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRA_OK);
      transfer_info info;
      failure += wait_for_frames(host, camera, k_frames, info);
      for (int32_t frame = 0; frame < k_frames; ++frame) {
        zyraframe record{};
        record.size = sizeof record;
        record.frame = frame;
        failure +=
            expect_answer("lock", request(host, camera, ZYRAFN_BUF_LOCKFRAME, 0, &record, sizeof record), ZYRA_OK);
        const simulated::sensor_window window{.bits = whole.bits};
        failure += simulated::check_sensor_pixels(record, frame, window);
        const int64_t stamp = each.hostStamps ? frame : 0;
        if (record.frameStamp != stamp)
          failure += "frame " + std::to_string(frame) + " is stamped " + std::to_string(record.frameStamp) + "; ";
      }
      return failure + simulated::close_camera(host, camera);
    });
  }
}

// The buffer a host reads follows each pixel type it asks for, not only the one the camera opened
// with: 1200 rows of 1920 pixels, a byte or two each; the footers travel apart from the frames.
struct pixel_type_case {
  double pixelType;
  int32_t rowBytes;
};
const pixel_type_case k_pixelTypes[] = {{k_mono8, 1920}, {k_mono16, 3840}, {k_mono8, 1920}};

TEST(iidc2_camera, the_buffer_takes_the_pixel_type_and_row_bytes_of_each_pixel_type_set) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    void* camera = simulated::open_only_camera(host, "Z50146-10U", failure, nullptr);
    if (camera == nullptr) return failure;
    for (const pixel_type_case& each : k_pixelTypes) {
      const std::string type = each.pixelType == k_mono8 ? "MONO8: " : "MONO16: ";
      failure += set_or_fail(host, camera, "pixel type", k_imagePixelType, each.pixelType);
      std::string wrong;
      wrong += expect_value(host, camera, "BUFFER PIXEL TYPE", k_bufferPixelType, each.pixelType);
      wrong += expect_value(host, camera, "IMAGE ROWBYTES", k_imageRowbytes, each.rowBytes);
      wrong += expect_value(host, camera, "BUFFER ROWBYTES", k_bufferRowbytes, each.rowBytes);
      wrong += expect_value(host, camera, "BUFFER FRAMEBYTES", k_bufferFramebytes, each.rowBytes * 1200);
      if (!wrong.empty()) failure += type + wrong;
    }
    return failure + simulated::close_camera(host, camera);
  });
}

// Four frames of 2048 x 512 a bundle: each buffer frame holds four camera frames one below the
// other, a bundle step apart; its number is that of its first camera frame, from that frame's
// footer, and its stamp moves four device periods a bundle.
TEST(iidc2_camera, a_bundle_holds_its_camera_frames_numbered_from_their_footers) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    constexpr int32_t k_width = 2048;
    constexpr int32_t k_lines = 512;
    constexpr int32_t k_frames = 4;
    constexpr int32_t k_stepBytes = k_width * 2 * k_lines;  // 16-bit samples; the footers travel apart
    std::string failure;
    void* camera = simulated::open_only_camera(host, "Z50145-20CU", failure, nullptr);
    if (camera == nullptr) return failure;
    failure += set_or_fail(host, camera, "subarray", k_subarrayMode, k_on);
    failure += set_or_fail(host, camera, "lines", k_subarrayVsize, k_lines);
    failure += set_or_fail(host, camera, "bundles", k_bundleMode, k_on);
    failure += set_or_fail(host, camera, "frames", k_bundleNumber, k_frames);
    failure += expect_value(host, camera, "FRAMEBUNDLE FRAME STEP BYTES", k_bundleStepBytes, k_stepBytes);
    failure += expect_value(host, camera, "IMAGE ROWBYTES", k_imageRowbytes, k_stepBytes);
    constexpr int32_t k_bundles = 2;
    failure += snap_frames(host, camera, k_bundles);
    if (!failure.empty()) return failure + simulated::close_camera(host, camera);
    int64_t stampsUs[k_bundles] = {0, 0};
    for (int32_t bundle = 0; bundle < k_bundles; ++bundle) {
      const std::string which = "bundle " + std::to_string(bundle) + ": ";
      zyraframe record;
      if (const std::string wrong = lock_frame(host, camera, bundle, 0, k_width, k_lines, record); !wrong.empty())
        return failure + which + wrong + simulated::close_camera(host, camera);
      for (int32_t part = 0; part < k_frames; ++part) {
        zyraframe image = record;
        image.data = static_cast<uint8_t*>(record.data) + int64_t{k_stepBytes} * part;
        failure += simulated::check_sensor_pixels(image, int64_t{bundle} * k_frames + part, {.bits = 16});
      }
      if (record.frameStamp != bundle * k_frames)
        failure += which + "numbered " + std::to_string(record.frameStamp) + "; ";
      stampsUs[bundle] = int64_t{record.stampSeconds} * 1000000 + record.stampMicroseconds;
    }
    if (stampsUs[1] - stampsUs[0] != k_frames * k_deviceMicrosAFrame)
      failure += "bundles are stamped " + std::to_string(stampsUs[1] - stampsUs[0]) + " us apart; ";
    failure += expect_answer("stop", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
    return failure + simulated::close_camera(host, camera);
  });
}

// The USB 3 camera bundles four frames of 2048 x 512 16-bit pixels.
// The lock shows one frame; a copy whose window holds the four frames one below the other fills
// exactly those rows with the bundle's frames, footers left out, and nothing past them.
TEST(iidc2_camera, a_usb3_bundle_is_copied_whole_into_the_rows_its_copy_describes) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    constexpr int32_t k_width = 2048;
    constexpr int32_t k_lines = 512;
    constexpr int32_t k_frames = 4;
    constexpr int32_t k_rowBytes = k_width * 2;
    constexpr uint32_t k_imageFramebytes = 0x00420240;
    std::string failure;
    void* camera = simulated::open_only_camera(host, "Z50183-20UP", failure, nullptr);
    if (camera == nullptr) return failure;
    failure += set_or_fail(host, camera, "subarray", k_subarrayMode, k_on);
    failure += set_or_fail(host, camera, "lines", k_subarrayVsize, k_lines);
    failure += set_or_fail(host, camera, "bundles", k_bundleMode, k_on);
    failure += set_or_fail(host, camera, "frames", k_bundleNumber, k_frames);
    // Each frame of the bundle takes its rows and whatever footer the camera adds; IMAGE ROWBYTES
    // counts one such frame, IMAGE FRAMEBYTES the bundle.
    const std::optional<double> step = host.get_property(camera, k_bundleStepBytes);
    if (!step || *step < double{k_rowBytes} * k_lines) return failure + "FRAMEBUNDLE FRAME STEP BYTES holds no frame; ";
    failure += expect_value(host, camera, "IMAGE HEIGHT", k_imageHeight, k_lines);
    failure += expect_value(host, camera, "IMAGE ROWBYTES", k_imageRowbytes, *step);
    failure += expect_value(host, camera, "IMAGE FRAMEBYTES", k_imageFramebytes, *step * k_frames);
    constexpr int32_t k_bundles = 2;
    failure += snap_frames(host, camera, k_bundles);
    if (!failure.empty()) return failure + simulated::close_camera(host, camera);
    for (int32_t bundle = 0; bundle < k_bundles; ++bundle) {
      const std::string which = "bundle " + std::to_string(bundle) + ": ";
      zyraframe lock;
      if (const std::string wrong = lock_frame(host, camera, bundle, 0, k_width, k_lines, lock); !wrong.empty())
        return failure + which + wrong + simulated::close_camera(host, camera);
      if (lock.rowBytes != k_rowBytes)
        failure += which + "the lock's rows are " + std::to_string(lock.rowBytes) + " bytes; ";
      constexpr uint8_t k_mark = 0xA5;
      constexpr size_t k_bytes = size_t{k_rowBytes} * k_lines * k_frames;
      std::vector<uint8_t> copy(k_bytes + 4096, k_mark);
      zyraframe into{};
      into.size = sizeof into;
      into.frame = bundle;
      into.data = copy.data();
      into.rowBytes = k_rowBytes;
      into.width = k_width;
      into.height = k_lines * k_frames;
      failure +=
          expect_answer(which.c_str(), request(host, camera, ZYRAFN_BUF_COPYFRAME, 0, &into, sizeof into), ZYRA_OK);
      if (std::any_of(copy.begin() + k_bytes, copy.end(), [](uint8_t each) { return each != k_mark; }))
        failure += which + "the copy wrote past its rows; ";
      for (int32_t part = 0; part < k_frames; ++part) {
        zyraframe image = into;
        image.height = k_lines;
        image.data = copy.data() + size_t{k_rowBytes} * k_lines * part;
        failure += simulated::check_sensor_pixels(image, int64_t{bundle} * k_frames + part, {.bits = 16});
      }
    }
    failure += expect_answer("stop", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
    return failure + simulated::close_camera(host, camera);
  });
}

std::string capture_name(const testing::TestParamInfo<capture_case>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(iidc2_camera, capture, testing::ValuesIn(k_captures), capture_name);

}  // namespace
}  // namespace zyra
