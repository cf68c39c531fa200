// Second-generation IIDC2 cameras on coaxial links through the module: every simulated model opens
// with its texts, closes and opens again, and an open is refused for a configuring camera, link
// registers that disagree, a limited version the camera does not take and a grabber that needs
// newer firmware, in that order. A camera recalibrates its offset by itself in a capture of its own.
// Each trigger reaches the camera as its combined type and reads back as chosen; the exposure lies
// on the camera's grid, and a write the camera refuses leaves the property and the camera as they
// were. Bundled frames reach the host each with its own pixels and footer, also from a grabber that
// writes them straight into the module's buffers, whose host copy keeps to IMAGE FRAMEBYTES.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "analog_camera.h"
#include "iidc2_register_log.h"
#include "platform/process.h"
#include "platform/time.h"
#include "sensor_pixels.h"
#include "simulated_camera.h"
#include "zyra/host.h"
#include "zyra/propattr.h"

namespace zyra {
namespace {

using analog::request;

// Register values as the simulated camera lays them out: CONFIGRATION STATUS in group 39 at
// 0x100000 + 0x10000 x 39, the feature at 0x60, a bit field's value 16 bytes in; the copy of the
// link set-up at 0x4018.
constexpr const char* k_linkDiffers = "0x4018=0x10001";
constexpr const char* k_bothFaults = "0x370070=1;0x4018=0x10001";
// The grabber's firmware-outdated item.
constexpr const char* k_grabberOutdated = "2002112=1";
constexpr const char* k_versionStuck = "DEVICE LIMTED VERSION:stuck";

struct coax_case {
  const char* cameras;
  const char* model;
  const char* version;
};

const coax_case k_cameras[] = {
    {"Z50159-20C", "Z50159-20C", "0.95"},       {"Z50159-20C@1.05", "Z50159-20C", "1.05"},
    {"Z50159-20C@1.51", "Z50159-20C", "1.51"},  {"Z50159-20C@2.00", "Z50159-20C", "2.00"},
    {"Z50159-60-50P", "Z50159-60-50P", "1.00"}, {"Z50183-20C", "Z50183-20C", "1.20"},
    {"Z50185-1/k5", "Z50185-1", "1.10"},
};

class coax_model : public testing::TestWithParam<coax_case> {};

TEST_P(coax_model, opens_with_its_texts_closes_and_opens_again) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    const coax_case& each = GetParam();
    std::string failure;
    void* camera = simulated::open_only_camera(host, each.cameras, failure);
    if (camera == nullptr) return failure;
    const auto text_is = [&](const char* what, int32_t id, const std::string& expected) {
      const std::string text = host.camera_text(camera, id);
      if (text != expected) failure += std::string(what) + " is \"" + text + "\", not \"" + expected + "\"; ";
    };
    text_is("the model", ZYRASTR_MODEL, each.model);
    text_is("the vendor", ZYRASTR_VENDOR, "VANTREL");
    text_is("the camera version", ZYRASTR_CAMERAVERSION, each.version);
    failure += expect_answer("close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
    failure += expect_answer("open again", request(host, camera, ZYRAFN_DEV_OPEN), ZYRA_OK);
    return failure + simulated::close_camera(host, camera);
  });
}

std::string case_name(const testing::TestParamInfo<coax_case>& info) {
  std::string name;
  for (const char c : std::string(info.param.cameras)) name.push_back(std::isalnum(c) != 0 ? c : '_');
  return name;
}

INSTANTIATE_TEST_SUITE_P(iidc2_coax_camera, coax_model, testing::ValuesIn(k_cameras), case_name);

// Each case also carries the faults of the later refusals, so that a refusal out of order shows.
struct refusal_case {
  const char* name;
  const char* registers;   // ZYRA_SIM_REGISTER_VALUES
  const char* faults;      // ZYRA_SIM_IIDC2_FAULTS
  const char* itemValues;  // ZYRA_SIM_ITEM_VALUES
  int32_t expected;
};

const refusal_case k_refusals[] = {
    {"configuring", k_bothFaults, k_versionStuck, k_grabberOutdated, ZYRAERR_CAMERACONFIGMODE},
    {"link_differs", k_linkDiffers, k_versionStuck, k_grabberOutdated, ZYRAERR_MISMATCHCONFIG},
    {"version_not_taken", "", k_versionStuck, k_grabberOutdated, ZYRAERR_FIRMWARELEVEL},
    {"grabber_outdated", "", "", k_grabberOutdated, ZYRAERR_GRABBERFIRMWARE},
};

class coax_refusal : public testing::TestWithParam<refusal_case> {};

TEST_P(coax_refusal, open_answers_the_first_refusal) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    const refusal_case& each = GetParam();
    platform::set_environment("ZYRA_SIM_REGISTER_VALUES", each.registers);
    platform::set_environment("ZYRA_SIM_IIDC2_FAULTS", each.faults);
    platform::set_environment("ZYRA_SIM_ITEM_VALUES", each.itemValues);
    std::string failure;
    void* camera = simulated::find_only_camera(host, "Z50185-1/k5", failure);
    if (camera == nullptr) return failure;
    failure += expect_answer("device open", request(host, camera, ZYRAFN_DEV_OPEN), each.expected);
    return failure + expect_answer("uninit", host.uninitialize(), ZYRA_OK);
  });
}

INSTANTIATE_TEST_SUITE_P(iidc2_coax_camera, coax_refusal, testing::ValuesIn(k_refusals),
                         [](const testing::TestParamInfo<refusal_case>& info) { return std::string(info.param.name); });

// An offset recalibration runs in the camera alone: the capture asks the camera's control to start
// and no stop command follows; the end is reported and the camera's status
// shows the recalibration good.
TEST(iidc2_coax_camera, an_offset_recalibration_runs_in_the_camera_and_reports_its_end) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    constexpr uint32_t k_captureMode = 0x00380410;
    constexpr uint32_t k_recalibStatus = 0x003806B0;
    constexpr double k_offsetRecalib = 8;
    constexpr double k_good = 3;
    constexpr int32_t k_snap = 0;
    constexpr uint32_t k_recalibStart = 16;
    // BGR CONTROL's value, in group 29 of the camera's directory.
    constexpr uint64_t k_bgrControl = iidc2_log::group_base(29) + 0x500 + 28;
    platform::set_environment("ZYRA_TIME_SCALE", "0.01");
    std::string failure;
    void* camera = simulated::open_only_camera(host, "Z50159-60-50P", failure);
    if (camera == nullptr) return failure;
    failure += expect_answer("capture mode", host.set_property(camera, k_captureMode, k_offsetRecalib), ZYRA_OK);
    failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, 1), ZYRA_OK);
    failure += expect_answer("start", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRA_OK);
    int32_t mask = ZYRAEVENT_CAPTURESTOPPED;
    const bool ended = simulated::comes_true([&] {
      return request(host, camera, ZYRAFN_LEGACY_WAIT, analog::k_waitMs, &mask, sizeof mask) >= 0 &&
             (mask & ZYRAEVENT_CAPTURESTOPPED) != 0;
    });
    if (!ended) failure += "no end was reported; ";
    const std::vector<std::string> controls =
        iidc2_log::log_lines_with(log, {iidc2_log::block_set(), iidc2_log::address_text(k_bgrControl) + " "});
    if (controls.size() != 1 || controls[0].find(iidc2_log::words_text(k_recalibStart)) == std::string::npos) {
      failure += "BGR CONTROL was written " + std::to_string(controls.size()) + " times, not once with the start; ";
    }
    failure += iidc2_log::expect_value(host, camera, "offset recalib status", k_recalibStatus, k_good);
    return failure + simulated::close_camera(host, camera);
  });
}

// ---- The gain, frame bundle, master pulse and system groups ----

// A camera with GAIN in register steps (0 to 240), HIGH FULL WELL MODE as its high-dynamic-range
// switch, frame bundles of 2 to 16 frames and its own test pattern; another with the master pulse.
constexpr const char* k_groupsCamera = "Z50183-20C";
constexpr const char* k_pulseCamera = "Z50159-60-50P";

constexpr uint32_t k_contrastGain = 0x00300120;
constexpr uint32_t k_highDynamicRange = 0x00300150;
constexpr uint32_t k_bitPerChannel = 0x00420130;
constexpr uint32_t k_outputIntensity = 0x00400410;
constexpr uint32_t k_masterPulseMode = 0x001E0020;
constexpr uint32_t k_masterPulseBurst = 0x001E0050;
constexpr uint32_t k_bundleMode = 0x00421010;
constexpr uint32_t k_bundleNumber = 0x00421020;
constexpr uint32_t k_conversionCoeff = 0x00FFE010;
constexpr uint32_t k_conversionOffset = 0x00FFE020;
constexpr uint32_t k_subarrayMode = 0x00402150;
constexpr uint32_t k_subarrayVsize = 0x00402140;

// Each feature's value, 28 bytes into its block.
constexpr uint64_t k_gainValue = iidc2_log::group_base(4) + 0x60 + 28;
constexpr uint64_t k_fullWellValue = iidc2_log::group_base(2) + 0x2000 + 28;
constexpr uint64_t k_testPatternValue = iidc2_log::group_base(2) + 0x1E0 + 28;
constexpr uint64_t k_masterPulseModeValue = iidc2_log::group_base(47) + 0x120 + 28;
constexpr uint64_t k_masterPulseNumberValue = iidc2_log::group_base(47) + 0x180 + 28;
constexpr uint64_t k_bundleModeValue = iidc2_log::group_base(68) + 0x20 + 28;
constexpr uint64_t k_bundleNumberValue = iidc2_log::group_base(68) + 0x40 + 28;

constexpr double k_on = 2;
constexpr double k_burst = 3;
constexpr double k_testPattern = 2;

// A window of a quarter of the sensor's lines: with its footer line three such frames fit into a
// full one, so that the camera may bundle them.
std::string open_quarter_window(const sim::zyra_host& host, void* camera) {
  return iidc2_log::set_or_fail(host, camera, "SUBARRAY MODE", k_subarrayMode, k_on) +
         iidc2_log::set_or_fail(host, camera, "SUBARRAY VSIZE", k_subarrayVsize, 512);
}

std::optional<zyra_propattr> attributes(const sim::zyra_host& host, void* camera, uint32_t id) {
  zyra_propattr attr{.size = sizeof(zyra_propattr), .id = static_cast<int32_t>(id)};
  if (request(host, camera, ZYRAFN_PROP_GETATTR, static_cast<int32_t>(id), &attr, sizeof attr) < 0) return std::nullopt;
  return attr;
}

std::string expect_limits(const sim::zyra_host& host, void* camera, const char* what, uint32_t id, double least,
                          double most) {
  const std::optional<zyra_propattr> attr = attributes(host, camera, id);
  if (!attr) return std::string(what) + " has no attributes; ";
  if (attr->min != least || attr->max != most) {
    return std::string(what) + " runs " + std::to_string(attr->min) + " to " + std::to_string(attr->max) + "; ";
  }
  return {};
}

// The camera's limits as the host sees them: GAIN's register range, the switch, the pulses'
// modes, bundles of 2 up to the 3 frames of a quarter window, the plain image or the pattern.
TEST(iidc2_coax_camera, the_gain_pulse_bundle_and_pattern_show_the_cameras_limits) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    void* camera = simulated::open_only_camera(host, k_groupsCamera, failure);
    if (camera == nullptr) return failure;
    failure += expect_limits(host, camera, "CONTRAST GAIN", k_contrastGain, 0, 240);
    failure += expect_limits(host, camera, "HIGH DYNAMIC RANGE MODE", k_highDynamicRange, 1, 2);
    failure += expect_limits(host, camera, "FRAMEBUNDLE MODE of a whole frame", k_bundleMode, 1, 1);
    failure += open_quarter_window(host, camera);
    failure += expect_limits(host, camera, "FRAMEBUNDLE MODE", k_bundleMode, 1, 2);
    failure += expect_limits(host, camera, "FRAMEBUNDLE NUMBER", k_bundleNumber, 2, 3);
    failure += expect_limits(host, camera, "OUTPUT INTENSITY", k_outputIntensity, 1, 2);
    failure += iidc2_log::expect_value(host, camera, "HIGH DYNAMIC RANGE MODE as opened", k_highDynamicRange, 1);
    failure += iidc2_log::expect_value(host, camera, "OUTPUT INTENSITY as opened", k_outputIntensity, 1);
    failure += iidc2_log::expect_value(host, camera, "FRAMEBUNDLE MODE as opened", k_bundleMode, 1);
    failure += simulated::close_camera(host, camera);
    camera = simulated::open_only_camera(host, k_pulseCamera, failure);
    if (camera == nullptr) return failure;
    failure += expect_limits(host, camera, "MASTER PULSE MODE", k_masterPulseMode, 1, 3);
    return failure + simulated::close_camera(host, camera);
  });
}

// One write of each group: what the camera's register then holds and what the property reads.
struct coax_write_case {
  const char* name;
  const char* camera;
  uint32_t id;
  double value;
  uint64_t reg;
  uint32_t written;
  double shown;
  bool window = false;  // in a quarter window
};
const coax_write_case k_writes[] = {
    {"gain", k_groupsCamera, k_contrastGain, 120, k_gainValue, 120, 120},
    {"full_well", k_groupsCamera, k_highDynamicRange, k_on, k_fullWellValue, 1, k_on},
    {"pulse_burst_mode", k_pulseCamera, k_masterPulseMode, k_burst, k_masterPulseModeValue, 2, k_burst},
    {"burst_of_ten", k_pulseCamera, k_masterPulseBurst, 10, k_masterPulseNumberValue, 10, 10},
    {"bundles_on", k_groupsCamera, k_bundleMode, k_on, k_bundleModeValue, 1, k_on, true},
    {"test_pattern", k_groupsCamera, k_outputIntensity, k_testPattern, k_testPatternValue, 120, k_testPattern},
};

class coax_group_write : public testing::TestWithParam<coax_write_case> {};

TEST_P(coax_group_write, reaches_the_camera_and_reads_back) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    const coax_write_case& each = GetParam();
    std::string failure;
    void* camera = simulated::open_only_camera(host, each.camera, failure);
    if (camera == nullptr) return failure;
    if (each.window) failure += open_quarter_window(host, camera);
    failure += iidc2_log::set_or_fail(host, camera, each.name, each.id, each.value);
    failure += iidc2_log::expect_written(log, each.name, each.reg, each.written);
    failure += iidc2_log::expect_value(host, camera, each.name, each.id, each.shown);
    return failure + simulated::close_camera(host, camera);
  });
}

INSTANTIATE_TEST_SUITE_P(iidc2_coax_camera, coax_group_write, testing::ValuesIn(k_writes),
                         [](const testing::TestParamInfo<coax_write_case>& info) {
                           return std::string(info.param.name);
                         });

// A deeper full well sends 16 bits; bundling on writes the host's number, kept while it was off.
TEST(iidc2_coax_camera, the_full_well_deepens_the_pixels_and_bundles_take_the_number_kept) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    std::string failure;
    void* camera = simulated::open_only_camera(host, k_groupsCamera, failure);
    if (camera == nullptr) return failure;
    failure += iidc2_log::set_or_fail(host, camera, "full well", k_highDynamicRange, k_on);
    failure += iidc2_log::expect_value(host, camera, "BIT PER CHANNEL", k_bitPerChannel, 16);
    failure += open_quarter_window(host, camera);
    failure += iidc2_log::set_or_fail(host, camera, "three frames", k_bundleNumber, 3);
    if (iidc2_log::last_written(log, k_bundleNumberValue).has_value()) failure += "the number reached the camera; ";
    failure += iidc2_log::set_or_fail(host, camera, "bundles on", k_bundleMode, k_on);
    failure += iidc2_log::expect_written(log, "FRAME BUNDLE NUMBER", k_bundleNumberValue, 3);
    failure += iidc2_log::expect_value(host, camera, "FRAMEBUNDLE NUMBER", k_bundleNumber, 3);
    return failure + simulated::close_camera(host, camera);
  });
}

// A camera without FRAME BUNDLE MODE on a grabber that bundles frames itself: the mode and the
// number are the grabber's, and they read back as set.
TEST(iidc2_coax_camera, a_grabber_that_bundles_takes_the_mode_and_the_number) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    // The coaxial link's channel bit and the grabber's own bundling.
    platform::set_environment("ZYRA_SIM_CHANNEL_WORDS", "0=0x11000000");
    std::string failure;
    void* camera = simulated::open_only_camera(host, "Z50185-1/k5", failure);
    if (camera == nullptr) return failure;
    failure += expect_limits(host, camera, "FRAMEBUNDLE MODE of a whole frame", k_bundleMode, 1, 1);
    failure += open_quarter_window(host, camera);
    failure += expect_limits(host, camera, "FRAMEBUNDLE NUMBER", k_bundleNumber, 2, 3);
    failure += iidc2_log::set_or_fail(host, camera, "bundles on", k_bundleMode, k_on);
    failure += iidc2_log::set_or_fail(host, camera, "three frames", k_bundleNumber, 3);
    failure += iidc2_log::expect_value(host, camera, "FRAMEBUNDLE MODE", k_bundleMode, k_on);
    failure += iidc2_log::expect_value(host, camera, "FRAMEBUNDLE NUMBER", k_bundleNumber, 3);
    return failure + simulated::close_camera(host, camera);
  });
}

// A write the camera refuses answers the group's code and leaves the property as it was; the next
// write goes through.
struct coax_refusal_case {
  const char* camera;
  const char* fault;
  int32_t code;
  uint32_t id;
  double value;
  double kept;
  uint64_t reg;
  uint32_t written;
  bool window = false;
};
const coax_refusal_case k_groupRefusals[] = {
    {k_groupsCamera, "GAIN:valuewrite:1", ZYRAERR_INVALIDPARAM, k_contrastGain, 120, 0, k_gainValue, 120},
    {k_groupsCamera, "HIGH FULL WELL MODE:valuewrite:1", ZYRAERR_INVALIDVALUE, k_highDynamicRange, k_on, 1,
     k_fullWellValue, 1},
    {k_pulseCamera, "MASTER PULSE MODE:valuewrite:1", ZYRAERR_NOTIMPLEMENT, k_masterPulseMode, k_burst, 1,
     k_masterPulseModeValue, 2},
    {k_groupsCamera, "FRAME BUNDLE MODE:valuewrite:1", ZYRAERR_CAMERAWRITEFAIL, k_bundleMode, k_on, 1,
     k_bundleModeValue, 1, true},
    {k_groupsCamera, "TEST PATTERN:valuewrite:1", ZYRAERR_INVALIDPARAM, k_outputIntensity, k_testPattern, 1,
     k_testPatternValue, 120},
};

TEST(iidc2_coax_camera, a_refused_group_write_answers_its_code_and_keeps_the_value) {
  for (const coax_refusal_case& each : k_groupRefusals) {
    in_fresh_module(analog::k_registryWithBridge, [&each](const sim::zyra_host& host, const std::string& log) {
      platform::set_environment("ZYRA_SIM_IIDC2_FAULTS", each.fault);
      std::string failure;
      void* camera = simulated::open_only_camera(host, each.camera, failure);
      if (camera == nullptr) return failure;
      if (each.window) failure += open_quarter_window(host, camera);
      failure += expect_answer("the refused write", host.set_property(camera, each.id, each.value), each.code);
      failure += iidc2_log::expect_value(host, camera, "the value after the refusal", each.id, each.kept);
      failure += expect_answer("the next write", host.set_property(camera, each.id, each.value), ZYRA_OK);
      failure += iidc2_log::expect_written(log, "the register", each.reg, each.written);
      failure += simulated::close_camera(host, camera);
      return failure.empty() ? failure : std::string(each.fault) + ": " + failure;
    });
  }
}

// The conversion factor of later firmware: CONVERTION COEFF 0.46 and OFFSET 100 while no LUT is in
// use, the offset's range the 16 bits of the camera's samples.
TEST(iidc2_coax_camera, the_conversion_factor_is_the_cameras) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    void* camera = simulated::open_only_camera(host, "Z50159-20C@2.00", failure);
    if (camera == nullptr) return failure;
    failure += iidc2_log::expect_value(host, camera, "CONVERSION FACTOR COEFF", k_conversionCoeff, 0.46);
    failure += iidc2_log::expect_value(host, camera, "CONVERSION FACTOR OFFSET", k_conversionOffset, 100);
    failure +=
        expect_answer("setting the coefficient", host.set_property(camera, k_conversionCoeff, 1), ZYRAERR_NOTWRITABLE);
    return failure + simulated::close_camera(host, camera);
  });
}

// ---- The internal timing group ----

constexpr uint32_t k_triggerSource = 0x00100110;
constexpr uint32_t k_timingReadoutTime = 0x00403010;
constexpr uint32_t k_timingMinTriggerInterval = 0x00403050;
constexpr uint32_t k_timingExposure = 0x00403060;
constexpr uint32_t k_internalFrameRate = 0x00403810;
constexpr uint32_t k_internalFrameInterval = 0x00403820;
constexpr double k_internal = 1;
constexpr double k_rolling = 3;

// The early camera reads its 2048 lines four at a time and two more, each line of the frame
// interval's unit of 1 us: 514 us. Its frame interval is 10 ms, its shortest 1 ms; a triggered
// camera waits for the frame and two lines more, a free-running one for its shortest frame.
TEST(iidc2_coax_camera, the_timing_figures_are_the_sensors_own) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    void* camera = simulated::open_only_camera(host, "Z50159-20C", failure);
    if (camera == nullptr) return failure;
    failure += iidc2_log::expect_value(host, camera, "TIMING READOUT TIME", k_timingReadoutTime, 514e-6);
    const bool freeRunning = host.get_property(camera, k_triggerSource) == k_internal;
    failure += iidc2_log::expect_value(host, camera, "TIMING MIN TRIGGER INTERVAL", k_timingMinTriggerInterval,
                                       freeRunning ? 0.001 : 0.01 + 2e-6);
    failure += iidc2_log::expect_value(host, camera, "TIMING EXPOSURE", k_timingExposure, k_rolling);
    failure += iidc2_log::expect_value(host, camera, "INTERNAL FRAME INTERVAL", k_internalFrameInterval, 0.01);
    failure += iidc2_log::expect_value(host, camera, "INTERNAL FRAME RATE", k_internalFrameRate, 100);
    failure += simulated::close_camera(host, camera);
    // A camera that tells no readout time hides it.
    camera = simulated::open_only_camera(host, k_groupsCamera, failure);
    if (camera == nullptr) return failure;
    int32_t code = 0;
    if (host.get_property(camera, k_timingReadoutTime, &code).has_value()) failure += "the readout time shows; ";
    failure += iidc2_log::expect_value(host, camera, "TIMING EXPOSURE of the other", k_timingExposure, k_rolling);
    return failure + simulated::close_camera(host, camera);
  });
}

// TRIGGER SOURCE, MODE and ACTIVE as the host counts them, and where the camera keeps TRIGGER MODE,
// SEQUENCE and SOURCE and EXPOSURE TIME (microseconds).
constexpr uint32_t k_triggerActive = 0x00100120;
constexpr uint32_t k_triggerMode = 0x00100210;
constexpr uint32_t k_exposureTime = 0x001F0110;
constexpr double k_external = 2;
constexpr double k_software = 3;
constexpr double k_normal = 1;
constexpr double k_start = 6;
constexpr double k_sequential = 9;
constexpr double k_edge = 1;
constexpr double k_level = 2;
constexpr uint64_t k_triggerModeValue = iidc2_log::group_base(7) + 0x20 + 28;
constexpr uint64_t k_triggerSequenceValue = iidc2_log::group_base(7) + 0x40 + 28;
constexpr uint64_t k_triggerSourceValue = iidc2_log::group_base(7) + 0x60 + 28;
constexpr uint64_t k_exposureValue = iidc2_log::group_base(4) + 0x20 + 28;

// One camera takes software triggers through the interface (64), the other through a software
// source of its own (125).
constexpr const char* k_plainSoftware = "Z50159-20C";
constexpr const char* k_ownSoftware = "Z50183-20C";

// A trigger is mode 1 with edge (sequence 0), level (1), start (126) or sequential (124), from the
// connector (source 0) or the software source. INTERNAL chosen by the host makes the idle camera
// wait for a software start of its own, which reads back as INTERNAL; the open writes no trigger.
struct trigger_case {
  const char* name;
  const char* cameras;
  double source, mode, active;
  uint32_t registerMode, sequence, registerSource;
};
const trigger_case k_triggers[] = {
    {"external_edge", k_plainSoftware, k_external, k_normal, k_edge, 1, 0, 0},
    {"external_level", k_plainSoftware, k_external, k_normal, k_level, 1, 1, 0},
    {"external_start", k_plainSoftware, k_external, k_start, k_edge, 1, 126, 0},
    {"external_sequential", k_plainSoftware, k_external, k_sequential, k_edge, 1, 124, 0},
    {"software_edge", k_plainSoftware, k_software, k_normal, k_edge, 1, 0, 64},
    {"software_start", k_plainSoftware, k_software, k_start, k_edge, 1, 126, 64},
    {"internal", k_plainSoftware, k_internal, k_normal, k_edge, 1, 126, 64},
    {"own_software_edge", k_ownSoftware, k_software, k_normal, k_edge, 1, 0, 125},
    {"own_software_start", k_ownSoftware, k_software, k_start, k_edge, 1, 126, 125},
    {"own_internal", k_ownSoftware, k_internal, k_normal, k_edge, 1, 126, 125},
};

class coax_trigger : public testing::TestWithParam<trigger_case> {};

TEST_P(coax_trigger, reaches_the_cameras_registers_and_reads_back_as_its_three_properties) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    const trigger_case& each = GetParam();
    std::string failure;
    void* camera = simulated::open_only_camera(host, each.cameras, failure);
    if (camera == nullptr) return failure;
    if (iidc2_log::last_written(log, k_triggerModeValue).has_value()) failure += "the open wrote TRIGGER MODE; ";
    // The camera opens free running: INTERNAL is chosen again after another trigger.
    if (each.source == k_internal)
      failure += iidc2_log::set_or_fail(host, camera, "an external trigger", k_triggerSource, k_external);
    failure += iidc2_log::set_or_fail(host, camera, "trigger source", k_triggerSource, each.source);
    if (each.source != k_internal) {
      failure += iidc2_log::set_or_fail(host, camera, "trigger mode", k_triggerMode, each.mode);
      if (each.mode == k_normal)
        failure += iidc2_log::set_or_fail(host, camera, "trigger active", k_triggerActive, each.active);
    }
    const auto holds = [&](const char* what, uint64_t address, uint32_t expected) {
      const uint32_t got = iidc2_log::last_written(log, address).value_or(0);
      if (got != expected) failure += std::string(what) + " holds " + std::to_string(got) + "; ";
    };
    holds("TRIGGER MODE", k_triggerModeValue, each.registerMode);
    holds("TRIGGER SEQUENCE", k_triggerSequenceValue, each.sequence);
    holds("TRIGGER SOURCE", k_triggerSourceValue, each.registerSource);
    failure += iidc2_log::expect_value(host, camera, "the trigger source", k_triggerSource, each.source);
    if (each.source != k_internal) {
      failure += iidc2_log::expect_value(host, camera, "the trigger mode", k_triggerMode, each.mode);
      if (each.mode == k_normal)
        failure += iidc2_log::expect_value(host, camera, "the trigger active", k_triggerActive, each.active);
    }
    return failure + simulated::close_camera(host, camera);
  });
}

INSTANTIATE_TEST_SUITE_P(iidc2_coax_camera, coax_trigger, testing::ValuesIn(k_triggers),
                         [](const testing::TestParamInfo<trigger_case>& info) { return std::string(info.param.name); });

// The camera has no exposure offset: the host's 20 ms are 20000 us in its register. A query lies
// on its grid of 1 us from 10 us.
TEST(iidc2_coax_camera, the_exposure_reaches_the_camera_and_a_query_answers_its_grid_points) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    constexpr int32_t k_atOrAbove = 0;
    constexpr auto k_nearest = static_cast<int32_t>(0x80000000u);
    std::string failure;
    void* camera = simulated::open_only_camera(host, k_plainSoftware, failure);
    if (camera == nullptr) return failure;
    failure += iidc2_log::set_or_fail(host, camera, "20 ms", k_exposureTime, 0.02);
    failure += iidc2_log::expect_written(log, "EXPOSURE TIME", k_exposureValue, 20000);
    failure += iidc2_log::expect_value(host, camera, "EXPOSURE TIME", k_exposureTime, 0.02);
    const struct {
      double candidate;
      int32_t option;
      double expected;
    } queries[] = {{25.4e-6, k_atOrAbove, 26e-6}, {25.4e-6, k_nearest, 25e-6}, {5e-6, k_atOrAbove, 10e-6}};
    for (const auto& each : queries) {
      double value = each.candidate;
      const int32_t answer =
          request(host, camera, ZYRAFN_PROP_QUERYVALUE, static_cast<int32_t>(k_exposureTime), &value, sizeof value,
                  reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<uint32_t>(each.option))));
      const std::string what = "query " + std::to_string(each.candidate);
      failure += expect_answer(what.c_str(), answer, ZYRA_OK);
      if (std::fabs(value - each.expected) > 1e-12) failure += what + " gives " + std::to_string(value) + "; ";
    }
    return failure + simulated::close_camera(host, camera);
  });
}

// A refused write answers the group's code; the trigger's three registers go back together, the
// camera keeps its exposure and the property what it showed.
struct refused_case {
  const char* name;
  const char* faults;  // ZYRA_SIM_IIDC2_FAULTS
  uint32_t property;
  double value;
  double before;
  uint64_t address;
  int32_t code;
  size_t writes;     // requests the register then sees: the refused one, and a put-back
  uint32_t powerUp;  // what the register holds when the open wrote none
};

// The open leaves the free-running camera's TRIGGER MODE (0) alone; the refused external trigger is
// its first write, and the put-back its second.
const refused_case k_refusedSets[] = {
    {"trigger", "TRIGGER MODE:valuewrite:1", k_triggerSource, k_external, k_internal, k_triggerModeValue,
     ZYRAERR_INVALIDPARAM, 2, 0},
    {"exposure", "EXPOSURE TIME:valuewrite:1", k_exposureTime, 0.02, 0.01, k_exposureValue, ZYRAERR_CAMERAWRITEFAIL, 1,
     0},
};

class coax_refused_set : public testing::TestWithParam<refused_case> {};

TEST_P(coax_refused_set, answers_the_groups_code_and_keeps_the_old_value) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    const refused_case& each = GetParam();
    platform::set_environment("ZYRA_SIM_IIDC2_FAULTS", each.faults);
    std::string failure;
    void* camera = simulated::open_only_camera(host, k_plainSoftware, failure);
    if (camera == nullptr) return failure;
    const uint32_t held = iidc2_log::last_written(log, each.address).value_or(each.powerUp);
    const auto writes = [&] {
      return iidc2_log::log_lines_with(log, {iidc2_log::block_set(), iidc2_log::address_text(each.address) + " "})
          .size();
    };
    const size_t before = writes();
    failure += expect_answer("the refused set", host.set_property(camera, each.property, each.value), each.code);
    failure += iidc2_log::expect_value(host, camera, "the property", each.property, each.before);
    if (writes() != before + each.writes)
      failure += "the register was written " + std::to_string(writes() - before) + " times; ";
    if (each.writes > 1 && iidc2_log::last_written(log, each.address) != std::optional<uint32_t>{held})
      failure += "the register was not put back; ";
    return failure + simulated::close_camera(host, camera);
  });
}

INSTANTIATE_TEST_SUITE_P(iidc2_coax_camera, coax_refused_set, testing::ValuesIn(k_refusedSets),
                         [](const testing::TestParamInfo<refused_case>& info) { return std::string(info.param.name); });

// ---- A careless host on the gain, bundle, pulse, timing and system properties ----

constexpr uint32_t k_masterPulseSource = 0x001E0030;
constexpr uint32_t k_masterPulseInterval = 0x001E0040;
constexpr uint32_t k_internalLineRate = 0x00403830;
constexpr uint32_t k_internalLineSpeed = 0x00403840;
constexpr uint32_t k_internalLineInterval = 0x00403850;

// Values at and past each end of the property's range, and values that are no number at all. A
// write taken reads back as written, on the property's grid; a refused one leaves the value.
// An element past the count is refused.
std::string sweep_ends(const sim::zyra_host& host, void* camera, uint32_t id) {
  const std::optional<zyra_propattr> attr = attributes(host, camera, id);
  if (!attr || (attr->attribute & ZYRA_PROPATTR_WRITABLE) == 0) return {};
  const std::string name = simulated::hex(static_cast<int32_t>(id)) + " ";
  const double reach = std::max({attr->step, std::abs(attr->max - attr->min), 1.0});
  const double tries[] = {attr->min,
                          attr->max,
                          attr->max + reach,
                          attr->min - reach,
                          std::nan(""),
                          std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity()};
  constexpr uint32_t k_roundsUp = 0x00800000;
  const bool roundsUp = (attr->attribute & k_roundsUp) != 0;
  const double grid = attr->step + 1e-9;
  std::string failure;
  for (const double value : tries) {
    const std::optional<double> before = host.get_property(camera, static_cast<int32_t>(id));
    const int32_t answer = host.set_property(camera, static_cast<int32_t>(id), value);
    const std::optional<double> after = host.get_property(camera, static_cast<int32_t>(id));
    const std::string at = name + std::to_string(value);
    if (!after) {
      failure += at + " no longer reads; ";
      continue;
    }
    const bool inside = value >= attr->min && value <= attr->max;
    const double slack = 1e-9 * std::max(1.0, std::abs(value));
    if (answer == ZYRA_OK && roundsUp) {
      // Any value is taken and brought onto the range's grid.
      if (*after < attr->min - slack || *after > attr->max + slack || (inside && std::abs(*after - value) > grid)) {
        failure += at + " reads back " + std::to_string(*after) + "; ";
      }
    } else if (answer == ZYRA_OK) {
      if (!inside) failure += at + " past the range was taken; ";
      if (std::abs(*after - value) > slack) failure += at + " reads back " + std::to_string(*after) + "; ";
    } else if (before != after) {
      failure += at + " was refused but moved the value to " + std::to_string(*after) + "; ";
    }
  }
  const double current = host.get_property(camera, static_cast<int32_t>(id)).value_or(0);
  const int32_t elementId = static_cast<int32_t>(id) + std::max(attr->elementCount, 1);
  if (host.set_property(camera, elementId, current) == ZYRA_OK && attr->elementCount < 2) {
    failure += name + "took an element past its count; ";
  }
  return failure;
}

struct careless_camera {
  const char* camera;
  bool window;
  std::vector<uint32_t> ids;
};

TEST(iidc2_coax_camera, a_careless_host_meets_the_ends_of_the_new_properties) {
  const careless_camera cameras[] = {
      {k_groupsCamera,
       true,
       {k_contrastGain, k_highDynamicRange, k_bundleNumber, k_bundleMode, k_bundleNumber, k_outputIntensity,
        k_internalFrameInterval, k_internalFrameRate}},
      {k_pulseCamera, false, {k_masterPulseMode, k_masterPulseSource, k_masterPulseInterval, k_masterPulseBurst}},
      {"Z50159-20C", false, {k_internalLineInterval, k_internalLineSpeed, k_internalLineRate, k_internalFrameInterval}},
  };
  for (const careless_camera& each : cameras) {
    in_fresh_module(analog::k_registryWithBridge, [&each](const sim::zyra_host& host, const std::string&) {
      std::string failure;
      void* camera = simulated::open_only_camera(host, each.camera, failure);
      if (camera == nullptr) return failure;
      if (each.window) failure += open_quarter_window(host, camera);
      for (const uint32_t id : each.ids) failure += sweep_ends(host, camera, id);
      failure += simulated::close_camera(host, camera);
      return failure.empty() ? failure : std::string(each.camera) + ": " + failure;
    });
  }
}

// A switch whose image format the camera does not commit answers its group's code, and the camera
// holds the switch as before. The failing commit is the first after the set-up.
struct uncommitted_case {
  const char* name;
  uint32_t id;
  int32_t code;
  uint64_t reg;
  uint32_t before;
  bool window;
};
const uncommitted_case k_uncommitted[] = {
    {"HIGH FULL WELL MODE", k_highDynamicRange, ZYRAERR_INVALIDVALUE, k_fullWellValue, 0, false},
    {"FRAME BUNDLE MODE", k_bundleMode, ZYRAERR_CAMERAWRITEFAIL, k_bundleModeValue, 0, true},
};

TEST(iidc2_coax_camera, a_switch_the_camera_does_not_commit_is_put_back) {
  for (const uncommitted_case& each : k_uncommitted) {
    const size_t commits =
        iidc2_log::commits_on_open(each.name, [&each](const sim::zyra_host& host, std::string& failure) {
          void* camera = simulated::open_only_camera(host, k_groupsCamera, failure);
          if (camera != nullptr && each.window) failure += open_quarter_window(host, camera);
          return camera;
        });
    in_fresh_module(analog::k_registryWithBridge, [&](const sim::zyra_host& host, const std::string& log) {
      const std::string fault = "APPLY IMAGE FORMAT:valuewrite:" + std::to_string(commits + 1);
      platform::set_environment("ZYRA_SIM_IIDC2_FAULTS", fault.c_str());
      std::string failure;
      void* camera = simulated::open_only_camera(host, k_groupsCamera, failure);
      if (camera == nullptr) return failure;
      if (each.window) failure += open_quarter_window(host, camera);
      failure += expect_answer("the uncommitted switch", host.set_property(camera, each.id, k_on), each.code);
      failure += iidc2_log::expect_value(host, camera, "the switch after the refusal", each.id, 1);
      failure += iidc2_log::expect_written(log, "the camera's switch", each.reg, each.before);
      failure += expect_answer("the next switch", host.set_property(camera, each.id, k_on), ZYRA_OK);
      failure += simulated::close_camera(host, camera);
      return failure.empty() ? failure : std::string(each.name) + ": " + failure;
    });
  }
}

}  // namespace

// ---- Frame bundles in capture ----

namespace {

constexpr uint32_t k_bundleStepBytes = 0x00421040;
constexpr int32_t k_snapMode = 0;
constexpr int32_t k_sequenceMode = -1;
constexpr int32_t k_bundleBuffers = 3;
constexpr int32_t k_quarterLines = 512;

// Bundle `index` of a capture, the `count`th from its start: each of its `frames` camera frames, a
// FRAMEBUNDLE FRAME STEP BYTES apart, shows the sensor's pixels of its own number, the first of
// them `first`, whose footer numbers the bundle; each frame's stamp is its own number.
std::string check_bundle(const sim::zyra_host& host, void* camera, int32_t index, int32_t count, int32_t frames,
                         int64_t first, int32_t bits, int32_t lines = k_quarterLines, int32_t top = 0) {
  const std::string which = "bundle " + std::to_string(index) + ": ";
  const std::optional<double> step = host.get_property(camera, k_bundleStepBytes);
  zyraframe record{};
  record.size = sizeof record;
  record.frame = index;
  if (const int32_t locked = request(host, camera, ZYRAFN_BUF_LOCKFRAME, 0, &record, sizeof record); locked != ZYRA_OK)
    return which + "the lock answered " + simulated::hex(locked) + "; ";
  if (!step || *step < static_cast<double>(record.rowBytes) * lines) return which + "the step holds no frame; ";
  if (record.height != lines) return which + std::to_string(record.height) + " lines; ";
  std::string failure;
  for (int32_t part = 0; part < frames; ++part) {
    zyraframe image = record;
    image.data = static_cast<uint8_t*>(record.data) + static_cast<int64_t>(*step) * part;
    if (const std::string wrong = simulated::check_sensor_pixels(image, first + part, {.top = top, .bits = bits});
        !wrong.empty())
      failure += which + "frame " + std::to_string(part) + ": " + wrong;
  }
  if (record.frameStamp != (first & 0xFFFF))
    failure += which + "stamped " + std::to_string(record.frameStamp) + ", not " + std::to_string(first) + "; ";
  std::vector<int32_t> stamps(static_cast<size_t>(frames), -1);
  if (const int32_t asked = simulated::request_frame_stamps(host, camera, count * frames, stamps); asked != ZYRA_OK)
    return failure + which + "the stamps answered " + simulated::hex(asked) + "; ";
  for (int32_t part = 0; part < frames; ++part) {
    if (stamps[static_cast<size_t>(part)] != ((first + part) & 0xFFFF))
      failure += which + "frame " + std::to_string(part) + " stamped " +
                 std::to_string(stamps[static_cast<size_t>(part)]) + ", not " + std::to_string(first + part) + "; ";
  }
  return failure;
}

// A snap filling the ring with bundles of `frames` frames of `lines` lines from sensor line `top`,
// each bundle checked; the capture is left running.
std::string snap_bundles(const sim::zyra_host& host, void* camera, int32_t frames, int32_t bits,
                         int32_t lines = k_quarterLines, int32_t top = 0) {
  std::string failure = expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, k_bundleBuffers), ZYRA_OK);
  failure += expect_answer("snap", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snapMode), ZYRA_OK);
  simulated::transfer_info info;
  failure += simulated::wait_for_frames(host, camera, k_bundleBuffers, info);
  if (!failure.empty()) return failure;
  for (int32_t bundle = 0; bundle < k_bundleBuffers; ++bundle)
    failure += check_bundle(host, camera, bundle, bundle, frames, int64_t{bundle} * frames, bits, lines, top);
  return failure;
}

// Once the view keeps its footers, the frame data of a bundle's footer takes its bytes behind the
// bundle's images in IMAGE FRAMEBYTES, as in a single frame: the number is set again, the buffers
// released, to show it.
constexpr uint32_t k_imageRowBytes = 0x00420230;
constexpr uint32_t k_imageFrameBytes = 0x00420240;
constexpr double k_footerBytes = 32;  // sixteen 16-bit words

std::string expect_footer_room(const sim::zyra_host& host, void* camera, int32_t frames) {
  std::string failure = expect_answer("release", request(host, camera, ZYRAFN_BUF_RELEASE), ZYRA_OK);
  failure += iidc2_log::set_or_fail(host, camera, "another number", k_bundleNumber, frames == 2 ? 3 : 2);
  failure += iidc2_log::set_or_fail(host, camera, "the number again", k_bundleNumber, frames);
  const std::optional<double> rowBytes = host.get_property(camera, k_imageRowBytes);
  const std::optional<double> frameBytes = host.get_property(camera, k_imageFrameBytes);
  if (!rowBytes || !frameBytes || *frameBytes != frames * *rowBytes + k_footerBytes) {
    failure += "IMAGE FRAMEBYTES " + std::to_string(frameBytes.value_or(-1)) + " for " + std::to_string(frames) +
               " frames of " + std::to_string(rowBytes.value_or(-1)) + " bytes and a footer; ";
  }
  return failure;
}

}  // namespace

// Bundles of 2 and 3 quarter frames, made by the camera (each transfer holds its frames one below
// the other, each followed by its footer line) or by a grabber that bundles the camera's frames
// itself. A snap fills the ring with consecutive bundles; a sequence past the ring's end keeps
// each bundle's frames and stamps together.
struct bundle_case {
  const char* name;
  const char* camera;
  const char* channelWords;  // the grabber's channel words; null for the plain coaxial link
};

const bundle_case k_bundleCases[] = {
    {"by_the_camera", k_groupsCamera, nullptr},
    // The coaxial link's channel bit and the grabber's own bundling.
    {"by_the_grabber", "Z50185-1/k5", "0=0x11000000"},
};

class coax_bundle : public testing::TestWithParam<bundle_case> {};

TEST_P(coax_bundle, frames_come_with_their_own_pixels_and_stamps_past_the_rings_end) {
  const bundle_case& c = GetParam();
  for (const int32_t frames : {2, 3}) {
    in_fresh_module(analog::k_registryWithBridge, [&](const sim::zyra_host& host, const std::string&) {
      if (c.channelWords != nullptr) platform::set_environment("ZYRA_SIM_CHANNEL_WORDS", c.channelWords);
      std::string failure;
      void* camera = simulated::open_only_camera(host, c.camera, failure);
      if (camera == nullptr) return failure;
      failure += open_quarter_window(host, camera);
      failure += iidc2_log::set_or_fail(host, camera, "bundles on", k_bundleMode, k_on);
      failure += iidc2_log::set_or_fail(host, camera, "frames", k_bundleNumber, frames);
      const auto bits = static_cast<int32_t>(host.get_property(camera, k_bitPerChannel).value_or(0));
      failure += snap_bundles(host, camera, frames, bits);
      if (!failure.empty()) return failure + simulated::close_camera(host, camera);
      failure += expect_answer("stop the snap", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);

      failure += expect_answer("sequence", request(host, camera, ZYRAFN_CAP_STARTMODE, k_sequenceMode), ZYRA_OK);
      simulated::transfer_info info;
      failure += simulated::wait_for_frames(host, camera, 2 * k_bundleBuffers, info);
      failure += expect_answer("stop the sequence", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
      info = {};
      failure += expect_answer("transfer information",
                               request(host, camera, ZYRAFN_CAP_TRANSFERINFO, 0, &info, sizeof info), ZYRA_OK);
      // A loaded machine may lose bundles the grabber's ring overwrote: the newest kept bundle
      // holds the frames its stamp names, none before those of the count.
      const int64_t fewest = int64_t{info.count - 1} * frames;
      const int64_t first = std::max(simulated::stamped_frame(host, camera, info.index).value_or(fewest), fewest);
      failure += check_bundle(host, camera, info.index, info.count - 1, frames, first, bits);
      failure += expect_footer_room(host, camera, frames);
      failure += simulated::close_camera(host, camera);
      return failure.empty() ? failure : std::to_string(frames) + " frames a bundle: " + failure;
    });
  }
}

INSTANTIATE_TEST_SUITE_P(iidc2_coax_camera, coax_bundle, testing::ValuesIn(k_bundleCases),
                         [](const testing::TestParamInfo<bundle_case>& info) { return std::string(info.param.name); });

// ---- A bundle captured straight into the module's buffers ----

namespace {

constexpr int32_t k_directFrames = 4;
constexpr int32_t k_eighthLines = 256;

// The camera's frame number in a footer: its word 7, big-endian in 8-bit samples.
int64_t footer_frame_number(const uint8_t* footer, int32_t bits) {
  constexpr size_t k_word7 = 14;
  const int32_t high = bits == 8 ? footer[k_word7] : footer[k_word7 + 1];
  const int32_t low = bits == 8 ? footer[k_word7 + 1] : footer[k_word7];
  return high << 8 | low;
}

// The host's frame of bundle `index`, copied out of the grabber's lines for the host on a thread of
// its own: each host thread has its own work frame, laid one behind the other.
std::optional<zyraframe> lock_on_a_thread(const sim::zyra_host& host, void* camera, int32_t index) {
  std::optional<zyraframe> locked;
  std::thread([&] {
    zyraframe record{.size = sizeof(zyraframe), .frame = index};
    if (request(host, camera, ZYRAFN_BUF_LOCKFRAME, 0, &record, sizeof record) == ZYRA_OK) locked = record;
  }).join();
  return locked;
}

// A snap of bundles into the module's buffers, each bundle's frames checked, and the host's frame
// of bundle 0 locked on another thread, whose work frame lies right behind this thread's: a copy
// of bundle 1 for this thread writes nothing past its own IMAGE FRAMEBYTES. With `area` the bundle's
// first footer, of its first camera frame, follows its images within those bytes.
std::string snap_straight_in(const sim::zyra_host& host, void* camera, const std::string& log, int32_t bits,
                             bool area) {
  const std::optional<double> frameBytes = host.get_property(camera, k_imageFrameBytes);
  const std::optional<double> rowBytes = host.get_property(camera, k_imageRowBytes);
  if (!frameBytes || !rowBytes) return "no IMAGE FRAMEBYTES; ";
  const double images = k_directFrames * *rowBytes;
  if (*frameBytes != images + (area ? k_footerBytes : 0))
    return "IMAGE FRAMEBYTES " + std::to_string(*frameBytes) + " for images of " + std::to_string(images) + "; ";
  std::string failure = expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, k_bundleBuffers), ZYRA_OK);
  failure += expect_answer("snap", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snapMode), ZYRA_OK);
  simulated::transfer_info info;
  failure += simulated::wait_for_frames(host, camera, k_bundleBuffers, info);
  if (!failure.empty()) return failure;
  if (read_log(log).find(" 1B40 ") == std::string::npos) failure += "the grabber was not handed the buffers; ";
  for (int32_t bundle = 0; bundle < k_bundleBuffers; ++bundle) {
    failure += check_bundle(host, camera, bundle, bundle, k_directFrames, int64_t{bundle} * k_directFrames, bits,
                            k_eighthLines);
  }
  const std::optional<zyraframe> behind = lock_on_a_thread(host, camera, 0);
  if (!behind || behind->data == nullptr) return failure + "no frame to lock on another thread; ";
  const auto* behindBytes = static_cast<const uint8_t*>(behind->data);
  const std::vector<uint8_t> kept(behindBytes, behindBytes + static_cast<int64_t>(*frameBytes));
  zyraframe own{.size = sizeof(zyraframe), .frame = 1};
  failure += expect_answer("lock", request(host, camera, ZYRAFN_BUF_LOCKFRAME, 0, &own, sizeof own), ZYRA_OK);
  const auto* ownBytes = static_cast<const uint8_t*>(own.data);
  if (ownBytes == nullptr || behindBytes != ownBytes + static_cast<int64_t>(*frameBytes))
    return failure + "the work frames do not lie one behind the other; ";
  if (!std::equal(kept.begin(), kept.end(), behindBytes)) failure += "the copy wrote past its IMAGE FRAMEBYTES; ";
  if (area) {
    const int64_t number = footer_frame_number(ownBytes + static_cast<int64_t>(images), bits);
    if (number != k_directFrames) failure += "the area holds frame " + std::to_string(number) + "'s footer; ";
  }
  return failure + expect_answer("stop", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
}

}  // namespace

// A grabber that writes a bundle straight into the module's buffers keeps each frame's footer line
// below its image. The host's frame holds the images one after the other and, once IMAGE FRAMEBYTES
// counts it, the bundle's first footer behind them; before that, nothing goes past the images.
TEST(iidc2_coax_camera, a_bundle_captured_straight_in_reaches_the_host_with_its_first_footer) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    platform::set_environment("ZYRA_SIM_ITEM_VALUES", "10013E2=1");  // the grabber can capture straight in
    std::string failure;
    void* camera = simulated::open_only_camera(host, k_groupsCamera, failure);
    if (camera == nullptr) return failure;
    failure += iidc2_log::set_or_fail(host, camera, "SUBARRAY MODE", k_subarrayMode, k_on);
    failure += iidc2_log::set_or_fail(host, camera, "SUBARRAY VSIZE", k_subarrayVsize, k_eighthLines);
    failure += iidc2_log::set_or_fail(host, camera, "bundles on", k_bundleMode, k_on);
    failure += iidc2_log::set_or_fail(host, camera, "frames", k_bundleNumber, k_directFrames);
    const auto bits = static_cast<int32_t>(host.get_property(camera, k_bitPerChannel).value_or(0));
    const auto snap = [&](const char* which, bool area) {
      const std::string wrong = snap_straight_in(host, camera, log, bits, area);
      return wrong.empty() ? wrong : which + wrong;
    };
    if (failure.empty()) failure += snap("without the area: ", false);
    // The view keeps the bundle's footers from its first buffers on: the next layout counts them.
    failure += expect_answer("release", request(host, camera, ZYRAFN_BUF_RELEASE), ZYRA_OK);
    failure += iidc2_log::set_or_fail(host, camera, "another number", k_bundleNumber, k_directFrames - 1);
    failure += iidc2_log::set_or_fail(host, camera, "the number again", k_bundleNumber, k_directFrames);
    failure += snap("with the area: ", true);
    return failure + simulated::close_camera(host, camera);
  });
}

// A bundle of a subarray lower down the sensor: each of its frames is numbered and stamped from its
// own footer line, wherever the subarray's transfer puts it.
TEST(iidc2_coax_camera, a_bundle_of_a_lower_subarray_numbers_each_frame_from_its_own_footer) {
  constexpr uint32_t k_subarrayVpos = 0x00402130;
  constexpr int32_t k_vpos = 328;
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    void* camera = simulated::open_only_camera(host, k_groupsCamera, failure);
    if (camera == nullptr) return failure;
    failure += iidc2_log::set_or_fail(host, camera, "SUBARRAY MODE", k_subarrayMode, k_on);
    failure += iidc2_log::set_or_fail(host, camera, "SUBARRAY VSIZE", k_subarrayVsize, k_eighthLines);
    failure += iidc2_log::set_or_fail(host, camera, "SUBARRAY VPOS", k_subarrayVpos, k_vpos);
    failure += iidc2_log::set_or_fail(host, camera, "bundles on", k_bundleMode, k_on);
    failure += iidc2_log::set_or_fail(host, camera, "frames", k_bundleNumber, k_directFrames);
    const auto bits = static_cast<int32_t>(host.get_property(camera, k_bitPerChannel).value_or(0));
    if (failure.empty()) failure += snap_bundles(host, camera, k_directFrames, bits, k_eighthLines, k_vpos);
    failure += expect_answer("stop", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
    return failure + simulated::close_camera(host, camera);
  });
}

}  // namespace zyra
