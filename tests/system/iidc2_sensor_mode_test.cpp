// The sensor mode of a second-generation IIDC2 camera on USB 3, through the module: a switch of
// SENSOR MODE selects the mode's image format and gets back that mode's own binning, subarray,
// trigger and exposure; SELECTED LINES sends the camera its mask of abandoned lines, and regions
// that overlap are refused with the camera left in its mode.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "analog_camera.h"
#include "iidc2_register_log.h"
#include "simulated_camera.h"
#include "zyra/host.h"

namespace zyra {
namespace {

using namespace iidc2_log;

// A camera with AREA, PROGRESSIVE, two formats of two image areas and SELECTED LINES, 2048 lines
// high, whose exposure runs 3 us beyond what it is told.
constexpr const char* k_camera = "Z50183-20UP";

constexpr uint32_t k_sensorMode = 0x00400210;
constexpr uint32_t k_binning = 0x00401110;
constexpr uint32_t k_subarrayHpos = 0x00402110;
constexpr uint32_t k_subarrayHsize = 0x00402120;
constexpr uint32_t k_subarrayMode = 0x00402150;
constexpr uint32_t k_triggerSource = 0x00100110;
constexpr uint32_t k_triggerActive = 0x00100120;
constexpr uint32_t k_exposureTime = 0x001F0110;
constexpr uint32_t k_selectedLineCount = 0x00440010;
constexpr uint32_t k_selectedVpos = 0x441000;
constexpr uint32_t k_selectedVsize = 0x442000;
constexpr uint32_t k_arrayStep = 0x10;

constexpr double k_area = 1;
constexpr double k_selectedLines = 7;
constexpr double k_progressive = 12;
constexpr double k_on = 2;
constexpr double k_external = 2;
constexpr double k_edge = 1;
constexpr double k_level = 2;

// IMAGE FORMAT SELECTOR: AREA 0, PROGRESSIVE 16, SELECTED LINES 22.
constexpr uint64_t k_formatValue = group_base(2) + 0x20 + 28;
constexpr uint64_t k_exposureValue = group_base(4) + 0x20 + 28;
// The first word of ABANDON QUADLETS' list: lines 0 to 31, 1 for a line not read.
constexpr uint64_t k_abandonFirstWord = group_base(2) + 0x3000 + 16;

TEST(iidc2_sensor_mode, a_mode_switch_gets_back_the_modes_own_settings) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    std::string failure;
    void* camera = simulated::open_only_camera(host, k_camera, failure);
    if (camera == nullptr) return failure;
    failure += set_or_fail(host, camera, "BINNING 2", k_binning, 2);
    failure += set_or_fail(host, camera, "SUBARRAY MODE ON", k_subarrayMode, k_on);
    failure += set_or_fail(host, camera, "SUBARRAY HSIZE", k_subarrayHsize, 1024);
    failure += set_or_fail(host, camera, "SUBARRAY HPOS", k_subarrayHpos, 512);
    failure += set_or_fail(host, camera, "EXPOSURE TIME", k_exposureTime, 0.05);

    failure += set_or_fail(host, camera, "PROGRESSIVE", k_sensorMode, k_progressive);
    failure += expect_written(log, "IMAGE FORMAT SELECTOR for PROGRESSIVE", k_formatValue, 16);
    failure += expect_value(host, camera, "BINNING in PROGRESSIVE", k_binning, 1);
    failure += expect_value(host, camera, "SUBARRAY HSIZE in PROGRESSIVE", k_subarrayHsize, 2048);
    failure += set_or_fail(host, camera, "EXTERNAL", k_triggerSource, k_external);
    failure += set_or_fail(host, camera, "LEVEL", k_triggerActive, k_level);

    failure += set_or_fail(host, camera, "AREA", k_sensorMode, k_area);
    failure += expect_written(log, "IMAGE FORMAT SELECTOR for AREA", k_formatValue, 0);
    failure += expect_value(host, camera, "BINNING in AREA", k_binning, 2);
    failure += expect_value(host, camera, "SUBARRAY HSIZE in AREA", k_subarrayHsize, 1024);
    failure += expect_value(host, camera, "SUBARRAY HPOS in AREA", k_subarrayHpos, 512);
    failure += expect_value(host, camera, "TRIGGER SOURCE in AREA", k_triggerSource, k_external);
    failure += expect_value(host, camera, "TRIGGER ACTIVE in AREA", k_triggerActive, k_edge);
    failure += expect_value(host, camera, "EXPOSURE TIME in AREA", k_exposureTime, 0.05);
    failure += expect_written(log, "EXPOSURE TIME in AREA", k_exposureValue, 50000 - 3);
    return failure + simulated::close_camera(host, camera);
  });
}

TEST(iidc2_sensor_mode, selected_lines_send_their_mask_or_leave_the_mode) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    std::string failure;
    void* camera = simulated::open_only_camera(host, k_camera, failure);
    if (camera == nullptr) return failure;
    const auto regions = [&](double secondStart, double secondLines) {
      failure += set_or_fail(host, camera, "two regions", k_selectedLineCount, 2);
      failure += set_or_fail(host, camera, "first start", k_selectedVpos, 0);
      failure += set_or_fail(host, camera, "first lines", k_selectedVsize, 10);
      failure += set_or_fail(host, camera, "second start", k_selectedVpos + k_arrayStep, secondStart);
      failure += set_or_fail(host, camera, "second lines", k_selectedVsize + k_arrayStep, secondLines);
    };
    regions(9, 11);
    const std::optional<uint32_t> formatBefore = last_written(log, k_formatValue);
    failure += expect_answer("overlapping regions", host.set_property(camera, k_sensorMode, k_selectedLines),
                             ZYRAERR_INVALIDSELECTEDLINES);
    failure += expect_value(host, camera, "SENSOR MODE after the refusal", k_sensorMode, k_area);
    if (last_written(log, k_formatValue) != formatBefore) failure += "the refusal selected an image format; ";
    if (last_written(log, k_abandonFirstWord).has_value()) failure += "the refusal sent a mask; ";

    regions(10, 10);
    failure += set_or_fail(host, camera, "SELECTED LINES", k_sensorMode, k_selectedLines);
    failure += expect_written(log, "the mask of lines 0 to 31", k_abandonFirstWord, 0xFFF00000u);
    failure += expect_written(log, "IMAGE FORMAT SELECTOR for SELECTED LINES", k_formatValue, 22);
    failure += expect_value(host, camera, "SENSOR MODE", k_sensorMode, k_selectedLines);
    return failure + simulated::close_camera(host, camera);
  });
}

}  // namespace
}  // namespace zyra
