// The exposure, trigger and sensor-mode groups of the second-generation line sensors over IIDC2,
// through the module: a TDI exposure spans its 64 stages of the line interval, a combined trigger
// reaches the camera's three trigger registers, a refused one leaves the properties as they were,
// and the sensor mode switches on the CoaXPress camera only.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "analog_camera.h"
#include "iidc2_register_log.h"
#include "platform/time.h"
#include "simulated_camera.h"
#include "zyra/host.h"
#include "zyra/propattr.h"

namespace zyra {
namespace {

using namespace iidc2_log;

using analog::request;
using simulated::hex;

constexpr const char* k_coaxial = "Z50173-01";
constexpr const char* k_usb3 = "Z50161-01";
constexpr const char* k_tdiCamera = "Z50173-01-TDI";
constexpr const char* k_directionCamera = "Z50190-01";

constexpr uint32_t k_sensorMode = 0x00400210;
constexpr uint32_t k_exposureTime = 0x001F0110;
constexpr uint32_t k_triggerSource = 0x00100110;
constexpr uint32_t k_triggerMode = 0x00100210;
constexpr uint32_t k_triggerActive = 0x00100120;
constexpr double k_tdi = 4;
constexpr double k_area = 1;
constexpr double k_line = 3;
constexpr uint32_t k_bundleHeight = 0x00400250;
constexpr uint32_t k_readoutDirection = 0x00400130;
constexpr uint32_t k_outputIntensity = 0x00400410;
constexpr uint32_t k_patternKind = 0x00400510;
constexpr double k_normalImage = 1;
constexpr double k_testPattern = 2;
constexpr double k_invertedGradation = 5;
constexpr double k_diagonal = 10;
constexpr uint32_t k_multiLineMode = 0x00400380;
constexpr uint32_t k_buriedData = 0x00400A00;
constexpr uint32_t k_multiLineHeight = 0x004003A0;
constexpr double k_forward = 1;
constexpr double k_backward = 2;
constexpr uint32_t k_orientation = 0x00400420;
constexpr double k_normalOrientation = 1;
constexpr double k_mirror = 2;
constexpr uint32_t k_triggerEnableActive = 0x00100410;
constexpr uint32_t k_triggerEnablePolarity = 0x00100420;
constexpr double k_enableAlways = 2;
constexpr double k_enableStart = 4;
constexpr double k_enableNegative = 1;
constexpr uint32_t k_multiLineTop = 0x00400390;
constexpr const char* k_bandCamera = "Z50195-01";
// Attribute bits: readable, writable, and the two that let a property change while a capture is
// prepared or runs.
constexpr uint32_t k_readable = 0x10000;
constexpr uint32_t k_writable = 0x20000;
constexpr uint32_t k_accessBits = 0x3000;

// ACQUISITION LINE INTERVAL in microseconds, TRIGGER SEQUENCE and TRIGGER SOURCE of the camera.
constexpr uint64_t k_lineIntervalValue = group_base(3) + 0x1040 + 28;
constexpr uint64_t k_triggerSequenceValue = group_base(7) + 0x40 + 28;
constexpr uint64_t k_triggerSourceValue = group_base(7) + 0x60 + 28;
constexpr uint64_t k_triggerModeValue = group_base(7) + 0x20 + 28;
constexpr uint64_t k_imageFormatValue = group_base(2) + 0x20 + 28;
constexpr uint64_t k_readoutDirectionValue = group_base(66) + 0x40 + 28;
constexpr uint64_t k_buriedDataValue = group_base(75) + 0x20 + 28;
constexpr uint64_t k_multiLineModeValue = group_base(72) + 0x80 + 28;
constexpr uint64_t k_multiLineHeightValue = group_base(72) + 0xC0 + 28;
constexpr uint64_t k_testPatternValue = group_base(2) + 0x1E0 + 28;
constexpr uint64_t k_patternInverterValue = group_base(2) + 0x1400 + 28;
constexpr uint64_t k_triggerEnableValue = group_base(7) + 0x1200 + 28;

std::optional<zyra_propattr> attributes(const sim::zyra_host& host, void* camera, uint32_t id) {
  zyra_propattr attr{.size = sizeof(zyra_propattr), .id = static_cast<int32_t>(id)};
  if (request(host, camera, ZYRAFN_PROP_GETATTR, static_cast<int32_t>(id), &attr, sizeof attr) < 0) return std::nullopt;
  return attr;
}

std::string expect_near(const char* what, double got, double expected) {
  if (std::fabs(got - expected) <= 1e-9 * std::max(1.0, std::fabs(expected))) return {};
  return std::string(what) + " is " + std::to_string(got) + ", not " + std::to_string(expected) + "; ";
}

// A TDI camera that counts its exposure and line interval in whole microseconds opens with an
// exposure of 6400 over lines of 100: 64 stages. Over lines of 10 to 1000 a TDI exposure runs from
// 640 to 64000; 3200 is a line every 50, and 6400 one every 100 again.
TEST(iidc2_line_groups, a_tdi_exposure_spans_the_stages_of_the_line_interval) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    std::string failure;
    void* camera = simulated::open_only_camera(host, k_tdiCamera, failure);
    if (camera == nullptr) return failure;
    failure += expect_value(host, camera, "SENSOR MODE", k_sensorMode, k_tdi);
    const std::optional<zyra_propattr> range = attributes(host, camera, k_exposureTime);
    if (!range) return failure + "EXPOSURE TIME has no attributes; " + simulated::close_camera(host, camera);
    failure += expect_near("the shortest TDI exposure", range->min, 640);
    failure += expect_near("the longest TDI exposure", range->max, 64000);
    failure += set_or_fail(host, camera, "EXPOSURE TIME 3200", k_exposureTime, 3200);
    failure += expect_written(log, "ACQUISITION LINE INTERVAL for 3200", k_lineIntervalValue, 50);
    failure += set_or_fail(host, camera, "EXPOSURE TIME 6400", k_exposureTime, 6400);
    failure += expect_written(log, "ACQUISITION LINE INTERVAL", k_lineIntervalValue, 100);
    failure += expect_value(host, camera, "EXPOSURE TIME", k_exposureTime, 6400);
    return failure + simulated::close_camera(host, camera);
  });
}

// External level is type 3 (sequence 1 on the connector, source 0); a software start type 17
// (sequence 126 on the interface, source 64).
TEST(iidc2_line_groups, each_trigger_combination_reaches_the_trigger_registers) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    std::string failure;
    void* camera = simulated::open_only_camera(host, k_coaxial, failure);
    if (camera == nullptr) return failure;
    failure += set_or_fail(host, camera, "TRIGGER SOURCE EXTERNAL", k_triggerSource, 2);
    failure += set_or_fail(host, camera, "TRIGGER ACTIVE LEVEL", k_triggerActive, 2);
    failure += expect_written(log, "TRIGGER SEQUENCE for a level", k_triggerSequenceValue, 1);
    failure += expect_value(host, camera, "TRIGGER SOURCE", k_triggerSource, 2);
    failure += expect_value(host, camera, "TRIGGER ACTIVE", k_triggerActive, 2);
    failure += set_or_fail(host, camera, "TRIGGER SOURCE SOFTWARE", k_triggerSource, 3);
    failure += set_or_fail(host, camera, "TRIGGER MODE START", k_triggerMode, 6);
    failure += expect_written(log, "TRIGGER SEQUENCE for a software start", k_triggerSequenceValue, 126);
    failure += expect_written(log, "TRIGGER SOURCE for a software start", k_triggerSourceValue, 64);
    failure += expect_value(host, camera, "TRIGGER SOURCE", k_triggerSource, 3);
    failure += expect_value(host, camera, "TRIGGER MODE", k_triggerMode, 6);
    return failure + simulated::close_camera(host, camera);
  });
}

TEST(iidc2_line_groups, a_refused_trigger_leaves_the_three_properties_as_they_were) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    platform::set_environment("ZYRA_SIM_IIDC2_FAULTS", "TRIGGER MODE:valuewrite:1=writefail");
    std::string failure;
    void* camera = simulated::open_only_camera(host, k_coaxial, failure);
    if (camera == nullptr) return failure;
    const std::optional<double> mode = host.get_property(camera, k_triggerMode);
    const std::optional<double> active = host.get_property(camera, k_triggerActive);
    failure += expect_answer("TRIGGER SOURCE EXTERNAL refused", host.set_property(camera, k_triggerSource, 2),
                             ZYRAERR_INVALIDPARAM);
    failure += expect_value(host, camera, "TRIGGER SOURCE", k_triggerSource, 1);
    if (host.get_property(camera, k_triggerMode) != mode) failure += "TRIGGER MODE changed; ";
    if (host.get_property(camera, k_triggerActive) != active) failure += "TRIGGER ACTIVE changed; ";
    platform::set_environment("ZYRA_SIM_IIDC2_FAULTS", "");
    return failure + simulated::close_camera(host, camera);
  });
}

// Query options of the host's value query.
constexpr int32_t k_atOrAbove = 0;
constexpr auto k_nearest = static_cast<int32_t>(0x80000000u);
constexpr int32_t k_oneUp = 0x01000000;
constexpr uint32_t k_lineRate = 0x00403830;

struct exposure_query {
  double candidate;
  int32_t option;
  int32_t answer;
  double expected;  // the candidate afterwards, unchanged on a refusal
};

// In area mode EXPOSURE TIME lies on the camera's grid of 1 us from 10 us to 10 s.
TEST(iidc2_line_groups, an_area_exposure_query_answers_the_cameras_grid_points) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    void* camera = simulated::open_only_camera(host, k_coaxial, failure);
    if (camera == nullptr) return failure;
    failure += expect_value(host, camera, "SENSOR MODE", k_sensorMode, k_area);
    const exposure_query queries[] = {
        {25.4e-6, k_atOrAbove, ZYRA_OK, 26e-6},    {25.4e-6, k_nearest, ZYRA_OK, 25e-6},
        {25.6e-6, k_nearest, ZYRA_OK, 26e-6},      {25.5e-6, k_oneUp, ZYRA_OK, 27e-6},  // from the point above, 26 us
        {10.0, k_oneUp, ZYRAERR_OUTOFRANGE, 10.0},
    };
    for (const exposure_query& each : queries) {
      double value = each.candidate;
      const int32_t answer =
          request(host, camera, ZYRAFN_PROP_QUERYVALUE, static_cast<int32_t>(k_exposureTime), &value, sizeof value,
                  reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<uint32_t>(each.option))));
      const std::string what = "query " + std::to_string(each.candidate) + " with " + hex(each.option);
      failure += expect_answer(what.c_str(), answer, each.answer);
      failure += expect_near(what.c_str(), value, each.expected);
    }
    return failure + simulated::close_camera(host, camera);
  });
}

// The camera snaps a line rate onto its interval grid: a rate of a line every 25.5 us is written as
// the point below, 25 us, which the register map would otherwise round up to 26 us. An exposure
// in LINE mode rounds up onto the same grid.
TEST(iidc2_line_groups, a_snapped_line_rate_writes_the_interval_point_below) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    std::string failure;
    void* camera = simulated::open_only_camera(host, k_coaxial, failure);
    if (camera == nullptr) return failure;
    failure += set_or_fail(host, camera, "SENSOR MODE LINE", k_sensorMode, k_line);
    failure += set_or_fail(host, camera, "INTERNAL LINE RATE", k_lineRate, 1 / 25.5e-6);
    failure += expect_written(log, "ACQUISITION LINE INTERVAL", k_lineIntervalValue, 25);
    failure += expect_value(host, camera, "INTERNAL LINE RATE", k_lineRate, 1 / 25e-6);
    // In LINE mode the exposure is one line interval: it moves on the interval grid alone.
    double exposure = 25.5e-6;
    failure += expect_answer("an exposure query in LINE mode",
                             request(host, camera, ZYRAFN_PROP_QUERYVALUE, static_cast<int32_t>(k_exposureTime),
                                     &exposure, sizeof exposure, nullptr),
                             ZYRA_OK);
    failure += expect_near("the exposure queried in LINE mode", exposure, 26e-6);
    return failure + simulated::close_camera(host, camera);
  });
}

// A switch writes the mode's image format and gives back the mode's record, whose trigger is the
// internal one it had at open.
TEST(iidc2_line_groups, a_sensor_mode_switch_writes_the_format_and_restores_the_modes_trigger) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    std::string failure;
    void* camera = simulated::open_only_camera(host, k_coaxial, failure);
    if (camera == nullptr) return failure;
    failure += set_or_fail(host, camera, "TRIGGER SOURCE EXTERNAL", k_triggerSource, 2);
    failure += set_or_fail(host, camera, "SENSOR MODE LINE", k_sensorMode, k_line);
    failure += expect_written(log, "IMAGE FORMAT SELECTOR for LINE", k_imageFormatValue, 19);
    failure += expect_value(host, camera, "SENSOR MODE", k_sensorMode, k_line);
    failure += expect_value(host, camera, "TRIGGER SOURCE in LINE", k_triggerSource, 1);
    const std::optional<zyra_propattr> lineBundle = attributes(host, camera, k_bundleHeight);
    if (!lineBundle || (lineBundle->attribute & k_effective) == 0)
      failure += "the bundle height counts not in LINE mode; ";
    failure += expect_written(log, "TRIGGER MODE in LINE", k_triggerModeValue, 0);
    failure += set_or_fail(host, camera, "SENSOR MODE TDI", k_sensorMode, k_tdi);
    failure += expect_written(log, "IMAGE FORMAT SELECTOR for TDI", k_imageFormatValue, 20);
    failure += set_or_fail(host, camera, "SENSOR MODE AREA", k_sensorMode, k_area);
    failure += expect_written(log, "IMAGE FORMAT SELECTOR for AREA", k_imageFormatValue, 0);
    failure += expect_value(host, camera, "SENSOR MODE", k_sensorMode, k_area);
    // In area mode a bundle of lines counts for nothing.
    const std::optional<zyra_propattr> bundle = attributes(host, camera, k_bundleHeight);
    if (!bundle || (bundle->attribute & k_effective) != 0) failure += "the bundle height counts in AREA mode; ";
    return failure + simulated::close_camera(host, camera);
  });
}

// The camera reads its lines forward (register 0) or backward (1).
TEST(iidc2_line_groups, the_readout_direction_reaches_the_camera) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    std::string failure;
    void* camera = simulated::open_only_camera(host, k_directionCamera, failure);
    if (camera == nullptr) return failure;
    failure += expect_value(host, camera, "READOUT DIRECTION as opened", k_readoutDirection, k_forward);
    failure += set_or_fail(host, camera, "READOUT DIRECTION BACKWARD", k_readoutDirection, k_backward);
    failure += expect_written(log, "READOUT DIRECTION", k_readoutDirectionValue, 1);
    failure += expect_value(host, camera, "READOUT DIRECTION", k_readoutDirection, k_backward);
    failure += set_or_fail(host, camera, "READOUT DIRECTION FORWARD", k_readoutDirection, k_forward);
    failure += expect_written(log, "READOUT DIRECTION", k_readoutDirectionValue, 0);
    failure += expect_value(host, camera, "READOUT DIRECTION", k_readoutDirection, k_forward);
    return failure + simulated::close_camera(host, camera);
  });
}

// On the family whose readout direction turns the image, OUTPUT DATA ORIENTATION only shows the
// camera's mirror bit (REVERSE X), which reading backward sets.
TEST(iidc2_line_groups, the_readout_direction_shows_as_the_output_orientation) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    void* camera = simulated::open_only_camera(host, k_directionCamera, failure);
    if (camera == nullptr) return failure;
    const std::optional<zyra_propattr> shown = attributes(host, camera, k_orientation);
    if (!shown || (shown->attribute & k_readable) == 0) failure += "OUTPUT DATA ORIENTATION is not shown; ";
    if (shown && (shown->attribute & k_writable) != 0) failure += "OUTPUT DATA ORIENTATION is writable; ";
    failure += expect_value(host, camera, "OUTPUT DATA ORIENTATION as opened", k_orientation, k_normalOrientation);
    failure += set_or_fail(host, camera, "READOUT DIRECTION BACKWARD", k_readoutDirection, k_backward);
    failure += expect_value(host, camera, "OUTPUT DATA ORIENTATION backward", k_orientation, k_mirror);
    failure += set_or_fail(host, camera, "READOUT DIRECTION FORWARD", k_readoutDirection, k_forward);
    failure += expect_value(host, camera, "OUTPUT DATA ORIENTATION forward", k_orientation, k_normalOrientation);
    return failure + simulated::close_camera(host, camera);
  });
}

// TRIGGER ENABLE: ALWAYS is register 0, START register 8; its polarity is NEGATIVE alone. A refused
// write keeps what the property showed.
TEST(iidc2_line_groups, the_trigger_enable_reaches_its_register) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    platform::set_environment("ZYRA_SIM_IIDC2_FAULTS", "TRIGGER ENABLE:valuewrite:2=writefail");
    std::string failure;
    void* camera = simulated::open_only_camera(host, k_directionCamera, failure);
    if (camera == nullptr) return failure;
    failure += expect_value(host, camera, "TRIGGER ENABLE ACTIVE as opened", k_triggerEnableActive, k_enableAlways);
    failure += expect_value(host, camera, "TRIGGER ENABLE POLARITY", k_triggerEnablePolarity, k_enableNegative);
    failure += set_or_fail(host, camera, "TRIGGER ENABLE ACTIVE START", k_triggerEnableActive, k_enableStart);
    failure += expect_written(log, "TRIGGER ENABLE", k_triggerEnableValue, 8);
    failure += expect_value(host, camera, "TRIGGER ENABLE ACTIVE", k_triggerEnableActive, k_enableStart);
    failure += expect_answer("a refused TRIGGER ENABLE ALWAYS",
                             host.set_property(camera, k_triggerEnableActive, k_enableAlways), ZYRAERR_INVALIDPARAM);
    platform::set_environment("ZYRA_SIM_IIDC2_FAULTS", "");
    failure += expect_value(host, camera, "TRIGGER ENABLE ACTIVE refused", k_triggerEnableActive, k_enableStart);
    return failure + simulated::close_camera(host, camera);
  });
}

// A sensor of two fixed bands, whose tops are lines 2 and 6 of 0 to 7, shows each band's top as an
// element the host cannot change.
TEST(iidc2_line_groups, fixed_bands_show_their_tops_as_elements) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    void* camera = simulated::open_only_camera(host, k_bandCamera, failure);
    if (camera == nullptr) return failure;
    const std::optional<zyra_propattr> top = attributes(host, camera, k_multiLineTop);
    if (!top) return failure + "MULTI LINE SENSOR TOP has no attributes; " + simulated::close_camera(host, camera);
    if ((top->attribute & k_writable) != 0) failure += "MULTI LINE SENSOR TOP is writable; ";
    if (top->elementCount != 2)
      failure += "MULTI LINE SENSOR TOP has " + std::to_string(top->elementCount) + " elements; ";
    failure += expect_near("the highest top", top->max, 7);
    failure += expect_value(host, camera, "the first band's top", k_multiLineTop + 1, 2);
    return failure + simulated::close_camera(host, camera);
  });
}

// The sensor mode and the bundle height change the image format: neither is taken while a capture
// is prepared or runs.
TEST(iidc2_line_groups, the_sensor_mode_and_bundle_height_wait_for_the_capture_to_end) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    void* camera = simulated::open_only_camera(host, k_coaxial, failure);
    if (camera == nullptr) return failure;
    for (const uint32_t id : {k_sensorMode, k_bundleHeight}) {
      const std::optional<zyra_propattr> attr = attributes(host, camera, id);
      if (!attr || (attr->attribute & k_writable) == 0) {
        failure += hex(id) + " is not writable; ";
      } else if ((attr->attribute & k_accessBits) != 0) {
        failure += hex(id) + " may change during a capture; ";
      }
    }
    return failure + simulated::close_camera(host, camera);
  });
}

// The model offers bands of 1, 2 and 8 lines within the camera's 1 to 8; the readout mode and the
// band's height reach their registers, and so does the buried data's switch.
TEST(iidc2_line_groups, the_multi_line_sensor_offers_the_models_heights) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    std::string failure;
    void* camera = simulated::open_only_camera(host, k_directionCamera, failure);
    if (camera == nullptr) return failure;
    if (host.set_property(camera, k_multiLineHeight, 4) >= 0) failure += "a band of 4 lines was taken; ";
    failure += set_or_fail(host, camera, "MULTI LINE SENSOR HEIGHT 8", k_multiLineHeight, 8);
    failure += expect_written(log, "MULTI LINE SENSOR HEIGHT", k_multiLineHeightValue, 8);
    failure += expect_value(host, camera, "MULTI LINE SENSOR HEIGHT", k_multiLineHeight, 8);
    failure += set_or_fail(host, camera, "SYNC AVERAGE", k_multiLineMode, 2);
    failure += expect_written(log, "MULTI LINE SENSOR READOUT MODE", k_multiLineModeValue, 1);
    failure += expect_value(host, camera, "MULTI LINE SENSOR READOUT MODE", k_multiLineMode, 2);
    failure += set_or_fail(host, camera, "BURIED DATA MODE ON", k_buriedData, 2);
    failure += expect_written(log, "BURIED DATA MODE", k_buriedDataValue, 1);
    failure += expect_value(host, camera, "BURIED DATA MODE", k_buriedData, 2);
    return failure + simulated::close_camera(host, camera);
  });
}

// The coaxial camera reads out one way.
TEST(iidc2_line_groups, the_coaxial_camera_has_no_second_readout_direction) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    void* camera = simulated::open_only_camera(host, k_coaxial, failure);
    if (camera == nullptr) return failure;
    if (host.set_property(camera, k_readoutDirection, k_backward) >= 0) failure += "BACKWARD was taken; ";
    return failure + simulated::close_camera(host, camera);
  });
}

// The camera offers a flat field (pattern 125) and a horizontal gradation (16), each inverted too:
// the kinds FLAT, IFLAT, HORZGRADATION and IHORZGRADATION. The pattern shows once OUTPUT INTENSITY
// asks for it, and a mode switch gives it back.
TEST(iidc2_line_groups, a_test_pattern_kind_reaches_the_camera_and_survives_a_mode_switch) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    std::string failure;
    void* camera = simulated::open_only_camera(host, k_coaxial, failure);
    if (camera == nullptr) return failure;
    failure += expect_value(host, camera, "OUTPUT INTENSITY as opened", k_outputIntensity, k_normalImage);
    failure += set_or_fail(host, camera, "OUTPUT INTENSITY TESTPATTERN", k_outputIntensity, k_testPattern);
    failure += set_or_fail(host, camera, "TEST PATTERN KIND IHORZGRADATION", k_patternKind, k_invertedGradation);
    failure += expect_written(log, "TEST PATTERN", k_testPatternValue, 16);
    failure += expect_written(log, "TEST PATTERN INVERTER", k_patternInverterValue, 1);
    // A kind the camera has no pattern for is not taken.
    if (host.set_property(camera, k_patternKind, k_diagonal) >= 0) failure += "DIAGONAL was taken; ";
    failure += expect_value(host, camera, "TEST PATTERN KIND", k_patternKind, k_invertedGradation);
    failure += set_or_fail(host, camera, "SENSOR MODE LINE", k_sensorMode, k_line);
    failure += expect_value(host, camera, "OUTPUT INTENSITY in LINE", k_outputIntensity, k_testPattern);
    failure += expect_value(host, camera, "TEST PATTERN KIND in LINE", k_patternKind, k_invertedGradation);
    failure += set_or_fail(host, camera, "OUTPUT INTENSITY NORMAL", k_outputIntensity, k_normalImage);
    failure += expect_written(log, "TEST PATTERN", k_testPatternValue, 0);
    return failure + simulated::close_camera(host, camera);
  });
}

// The USB 3 camera keeps the image format it has.
TEST(iidc2_line_groups, the_usb3_camera_refuses_a_sensor_mode_switch) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    void* camera = simulated::open_only_camera(host, k_usb3, failure);
    if (camera == nullptr) return failure;
    const std::optional<double> mode = host.get_property(camera, k_sensorMode);
    const double other = mode == k_area ? k_tdi : k_area;
    const int32_t answer = host.set_property(camera, k_sensorMode, other);
    if (answer != ZYRAERR_INVALIDVALUE && answer != ZYRAERR_NOTWRITABLE)
      failure += "a sensor mode switch answered " + hex(answer) + "; ";
    if (host.get_property(camera, k_sensorMode) != mode) failure += "SENSOR MODE changed; ";
    return failure + simulated::close_camera(host, camera);
  });
}

}  // namespace
}  // namespace zyra
