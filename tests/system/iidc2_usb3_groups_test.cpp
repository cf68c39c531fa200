// The property groups of second-generation IIDC2 cameras on USB 3, through the module: each value
// the host sets reaches the camera's register as the camera counts it, reads back as the camera
// holds it, and a write the camera refuses answers the group's code and leaves the property and
// the camera as they were; the timing and system figures the camera shows, the master pulse and
// the frame bundle's number.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analog_camera.h"
#include "iidc2_register_log.h"
#include "platform/process.h"
#include "platform/time.h"
#include "simulated_camera.h"
#include "zyra/host.h"
#include "zyra/propattr.h"

namespace zyra {
namespace {

using namespace iidc2_log;

using analog::request;
using simulated::hex;

// A camera with the line clock, the master pulse and EXPOSURE TIME OFFSET of 3 us.
constexpr const char* k_camera = "Z50183-20UP";

constexpr uint32_t k_triggerSource = 0x00100110;
constexpr double k_internal = 1;
constexpr uint32_t k_timingReadoutTime = 0x00403010;
constexpr uint32_t k_timingMinTriggerInterval = 0x00403050;
constexpr uint32_t k_timingExposure = 0x00403060;
constexpr uint32_t k_internalFrameRate = 0x00403810;
constexpr uint32_t k_internalFrameInterval = 0x00403820;
constexpr uint32_t k_internalLineInterval = 0x00403850;
constexpr uint32_t k_contrastGain = 0x00300120;
constexpr uint32_t k_pixelsAcross = 0x00420830;
constexpr uint32_t k_pixelsDown = 0x00420840;
constexpr uint32_t k_pixelHeight = 0x00420820;
constexpr uint32_t k_conversionCoeff = 0x00FFE010;
constexpr uint32_t k_conversionOffset = 0x00FFE020;
constexpr uint32_t k_bundleMode = 0x00421010;
constexpr uint32_t k_bundleNumber = 0x00421020;
constexpr uint32_t k_bundleRowBytes = 0x00421030;
constexpr uint32_t k_masterPulseMode = 0x001E0020;
constexpr uint32_t k_masterPulseSource = 0x001E0030;
constexpr uint32_t k_masterPulseInterval = 0x001E0040;
constexpr uint32_t k_masterPulseBurst = 0x001E0050;

constexpr uint64_t k_bundleModeValue = group_base(68) + 0x20 + 28;
constexpr uint64_t k_bundleNumberValue = group_base(68) + 0x40 + 28;
// A large-format camera with GAIN in register steps, 0 to 240.
constexpr const char* k_gainCamera = "Z50117-42U40";
constexpr uint64_t k_gainValue = group_base(4) + 0x60 + 28;
constexpr uint64_t k_masterPulseModeValue = group_base(47) + 0x120 + 28;
constexpr uint64_t k_masterPulseChannelValue = group_base(47) + 0x140 + 28;
constexpr uint64_t k_masterPulseNumberValue = group_base(47) + 0x180 + 28;

std::optional<zyra_propattr> attributes(const sim::zyra_host& host, void* camera, uint32_t id) {
  zyra_propattr attr{.size = sizeof(zyra_propattr), .id = static_cast<int32_t>(id)};
  if (request(host, camera, ZYRAFN_PROP_GETATTR, static_cast<int32_t>(id), &attr, sizeof attr) < 0) return std::nullopt;
  return attr;
}

// The camera's frame interval of 10 ms, its shortest of 1 ms as the readout, and a line of the
// frame interval's unit, 1 us. Its exposures roll. A free-running camera takes its next frame once
// the readout has passed; a triggered one once the frame has, and two lines more.
TEST(iidc2_usb3_groups, the_timing_figures_follow_the_cameras_frame_interval) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    void* camera = simulated::open_only_camera(host, k_camera, failure);
    if (camera == nullptr) return failure;
    constexpr double k_rolling = 3;
    failure += expect_value(host, camera, "TIMING READOUT TIME", k_timingReadoutTime, 0.001);
    const bool freeRunning = host.get_property(camera, k_triggerSource) == k_internal;
    failure += expect_value(host, camera, "TIMING MIN TRIGGER INTERVAL", k_timingMinTriggerInterval,
                            freeRunning ? 0.001 : 0.01 + 2e-6);
    failure += expect_value(host, camera, "TIMING EXPOSURE", k_timingExposure, k_rolling);
    failure += expect_value(host, camera, "INTERNAL FRAME INTERVAL", k_internalFrameInterval, 0.01);
    failure += expect_value(host, camera, "INTERNAL FRAME RATE", k_internalFrameRate, 100);
    failure += expect_value(host, camera, "INTERNAL LINE INTERVAL", k_internalLineInterval, 1e-6);
    // Outside the line-timed modes the frame timing is the camera's alone.
    for (const uint32_t id : {k_internalFrameInterval, k_internalFrameRate, k_internalLineInterval}) {
      const std::optional<zyra_propattr> attr = attributes(host, camera, id);
      if (!attr || (attr->attribute & ZYRA_PROPATTR_WRITABLE) != 0) failure += hex(id) + " is writable; ";
    }
    failure += expect_answer("setting the frame interval", host.set_property(camera, k_internalFrameInterval, 0.02),
                             ZYRAERR_NOTWRITABLE);
    return failure + simulated::close_camera(host, camera);
  });
}

// The pulse generator's settings reach their registers: BURST 3 is register 2, SOFTWARE channel 1. None of them acts
// while the camera triggers itself.
TEST(iidc2_usb3_groups, the_master_pulse_settings_reach_their_registers) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    std::string failure;
    void* camera = simulated::open_only_camera(host, k_camera, failure);
    if (camera == nullptr) return failure;
    constexpr double k_continuous = 1;
    constexpr double k_burst = 3;
    constexpr double k_external = 1;
    constexpr double k_software = 2;
    failure += expect_value(host, camera, "MASTER PULSE MODE as opened", k_masterPulseMode, k_continuous);
    failure += expect_value(host, camera, "MASTER PULSE TRIGGER SOURCE as opened", k_masterPulseSource, k_external);
    failure += expect_value(host, camera, "MASTER PULSE INTERVAL as opened", k_masterPulseInterval, 0.001);
    for (const uint32_t id : {k_masterPulseMode, k_masterPulseSource, k_masterPulseInterval, k_masterPulseBurst}) {
      const std::optional<zyra_propattr> attr = attributes(host, camera, id);
      if (!attr) {
        failure += hex(id) + " has no attributes; ";
      } else if ((attr->attribute & k_effective) != 0) {
        failure += hex(id) + " acts on an internal trigger; ";
      }
    }
    failure += set_or_fail(host, camera, "BURST", k_masterPulseMode, k_burst);
    failure += expect_written(log, "MASTER PULSE MODE", k_masterPulseModeValue, 2);
    failure += set_or_fail(host, camera, "SOFTWARE", k_masterPulseSource, k_software);
    failure += expect_written(log, "MASTER PULSE SYNCHRONOUS CHANNEL", k_masterPulseChannelValue, 1);
    failure += set_or_fail(host, camera, "ten pulses", k_masterPulseBurst, 10);
    failure += expect_written(log, "MASTER PULSE NUMBER", k_masterPulseNumberValue, 10);
    failure += expect_value(host, camera, "MASTER PULSE BURST TIMES", k_masterPulseBurst, 10);
    failure += expect_value(host, camera, "MASTER PULSE MODE", k_masterPulseMode, k_burst);
    return failure + simulated::close_camera(host, camera);
  });
}

// The detector of 2048 x 2048 pixels of 6.5e-6 each as the camera states them, and the conversion
// factor of 0.46 electrons a count over an offset of 100; with a second factor the offset of 16-bit
// samples may lie either side of 0.
TEST(iidc2_usb3_groups, the_system_figures_describe_the_detector_and_its_conversion) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    void* camera = simulated::open_only_camera(host, k_camera, failure);
    if (camera == nullptr) return failure;
    failure += expect_value(host, camera, "IMAGE DETECTOR PIXEL NUM HORZ", k_pixelsAcross, 2048);
    failure += expect_value(host, camera, "IMAGE DETECTOR PIXEL NUM VERT", k_pixelsDown, 2048);
    failure += expect_value(host, camera, "IMAGE DETECTOR PIXEL HEIGHT", k_pixelHeight, 6.5e-6);
    failure += expect_value(host, camera, "CONVERSION FACTOR COEFF", k_conversionCoeff, 0.46);
    failure += expect_value(host, camera, "CONVERSION FACTOR OFFSET", k_conversionOffset, 100);
    const std::optional<zyra_propattr> offset = attributes(host, camera, k_conversionOffset);
    if (!offset || offset->min != -65535 || offset->max != 65535) failure += "the offset ranges otherwise; ";
    failure +=
        expect_answer("setting a system figure", host.set_property(camera, k_conversionCoeff, 1), ZYRAERR_NOTWRITABLE);
    return failure + simulated::close_camera(host, camera);
  });
}

// A bundle's number waits while bundling is off and reaches the camera, within its range, once it
// is switched on.
TEST(iidc2_usb3_groups, the_bundle_number_waits_for_the_bundle_to_be_switched_on) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    std::string failure;
    void* camera = simulated::open_only_camera(host, k_camera, failure);
    if (camera == nullptr) return failure;
    constexpr double k_off = 1;
    constexpr double k_on = 2;
    failure += expect_value(host, camera, "FRAMEBUNDLE MODE as opened", k_bundleMode, k_off);
    failure += set_or_fail(host, camera, "four frames", k_bundleNumber, 4);
    if (last_written(log, k_bundleNumberValue).has_value()) failure += "the number reached the camera while off; ";
    failure += expect_value(host, camera, "FRAMEBUNDLE NUMBER while off", k_bundleNumber, 4);
    failure += set_or_fail(host, camera, "bundling on", k_bundleMode, k_on);
    failure += expect_written(log, "FRAME BUNDLE MODE", k_bundleModeValue, 1);
    failure += expect_written(log, "FRAME BUNDLE NUMBER", k_bundleNumberValue, 4);
    failure += set_or_fail(host, camera, "six frames", k_bundleNumber, 6);
    failure += expect_written(log, "FRAME BUNDLE NUMBER while on", k_bundleNumberValue, 6);
    failure += expect_value(host, camera, "FRAMEBUNDLE NUMBER", k_bundleNumber, 6);
    // A host walks the bundle by rows of 2048 16-bit pixels.
    failure += expect_value(host, camera, "FRAMEBUNDLE ROWBYTES", k_bundleRowBytes, 4096);
    return failure + simulated::close_camera(host, camera);
  });
}

// A bundle switch whose image format the camera does not commit is refused, and the camera holds
// the switch as before; the next switch goes through. The failing commit is the first after the
// open, counted on a camera without faults.
TEST(iidc2_usb3_groups, a_bundle_switch_the_camera_does_not_commit_is_put_back) {
  constexpr double k_on = 2;
  const size_t commits = commits_on_open("usb3_bundle_mode", [](const sim::zyra_host& host, std::string& failure) {
    return simulated::open_only_camera(host, k_camera, failure);
  });
  in_fresh_module(analog::k_registryWithBridge, [&](const sim::zyra_host& host, const std::string& log) {
    const std::string fault = "APPLY IMAGE FORMAT:valuewrite:" + std::to_string(commits + 1);
    platform::set_environment("ZYRA_SIM_IIDC2_FAULTS", fault.c_str());
    std::string failure;
    void* camera = simulated::open_only_camera(host, k_camera, failure);
    platform::set_environment("ZYRA_SIM_IIDC2_FAULTS", "");
    if (camera == nullptr) return failure;
    failure +=
        expect_answer("the uncommitted switch", host.set_property(camera, k_bundleMode, k_on), ZYRAERR_CAMERAWRITEFAIL);
    failure += expect_value(host, camera, "FRAMEBUNDLE MODE after the refusal", k_bundleMode, 1);
    failure += expect_written(log, "FRAME BUNDLE MODE", k_bundleModeValue, 0);
    failure += set_or_fail(host, camera, "the next switch", k_bundleMode, k_on);
    failure += expect_written(log, "FRAME BUNDLE MODE", k_bundleModeValue, 1);
    return failure + simulated::close_camera(host, camera);
  });
}

// A write the camera refuses answers the group's code and the property keeps its value; the next
// write goes through. The master pulse answers "not implemented", the gain "invalid parameter".
struct refusal_case {
  const char* camera;
  const char* fault;
  int32_t code;
  uint32_t id;
  double value;
  double kept;
  uint64_t reg;
  uint32_t written;  // the register's value once the next write goes through
};
const refusal_case k_refusals[] = {
    {k_camera, "MASTER PULSE MODE:valuewrite:1", ZYRAERR_NOTIMPLEMENT, k_masterPulseMode, 3, 1, k_masterPulseModeValue,
     2},
    {k_camera, "MASTER PULSE SYNCHRONOUS CHANNEL:valuewrite:1", ZYRAERR_NOTIMPLEMENT, k_masterPulseSource, 2, 1,
     k_masterPulseChannelValue, 1},
    {k_camera, "MASTER PULSE NUMBER:valuewrite:1", ZYRAERR_NOTIMPLEMENT, k_masterPulseBurst, 7, 1,
     k_masterPulseNumberValue, 7},
    {k_camera, "FRAME BUNDLE MODE:valuewrite:1", ZYRAERR_CAMERAWRITEFAIL, k_bundleMode, 2, 1, k_bundleModeValue, 1},
    {k_gainCamera, "GAIN:valuewrite:1", ZYRAERR_INVALIDPARAM, k_contrastGain, 120, 0, k_gainValue, 120},
};

TEST(iidc2_usb3_groups, a_refused_write_answers_the_groups_code_and_keeps_the_value) {
  for (const refusal_case& each : k_refusals) {
    in_fresh_module(analog::k_registryWithBridge, [&each](const sim::zyra_host& host, const std::string& log) {
      platform::set_environment("ZYRA_SIM_IIDC2_FAULTS", each.fault);
      std::string failure;
      void* camera = simulated::open_only_camera(host, each.camera, failure);
      if (camera == nullptr) return failure;
      failure += expect_answer("the refused write", host.set_property(camera, each.id, each.value), each.code);
      failure += expect_value(host, camera, "the value after the refusal", each.id, each.kept);
      failure += expect_answer("the next write", host.set_property(camera, each.id, each.value), ZYRA_OK);
      failure += expect_written(log, "the register", each.reg, each.written);
      failure += simulated::close_camera(host, camera);
      return failure.empty() ? failure : std::string(each.fault) + ": " + failure;
    });
  }
}

constexpr uint32_t k_sensorCooler = 0x00200320;
constexpr uint32_t k_sensorTemperatureTarget = 0x00200330;
constexpr uint32_t k_sensorCoolerFan = 0x00200350;
constexpr uint32_t k_readoutSpeed = 0x00400110;
constexpr uint32_t k_triggerMode = 0x00100210;
constexpr uint32_t k_triggerActive = 0x00100120;
constexpr uint32_t k_exposureTime = 0x001F0110;
constexpr uint32_t k_exposureTimeControl = 0x001F0130;
constexpr uint32_t k_numberOfPreset = 0x00900010;
constexpr uint32_t k_startIndex = 0x00900020;

constexpr uint64_t k_coolingSwitchValue = group_base(30) + 0x20 + 28;
constexpr uint64_t k_targetTemperatureValue = group_base(30) + 0x60 + 28;
constexpr uint64_t k_coolerFanValue = group_base(30) + 0x80 + 28;
constexpr uint64_t k_readoutSpeedValue = group_base(66) + 0x20 + 28;
constexpr uint64_t k_triggerModeValue = group_base(7) + 0x20 + 28;
constexpr uint64_t k_triggerSequenceValue = group_base(7) + 0x40 + 28;
constexpr uint64_t k_triggerSourceValue = group_base(7) + 0x60 + 28;
constexpr uint64_t k_exposureValue = group_base(4) + 0x20 + 28;
constexpr uint64_t k_exposureControl = group_base(4) + 0x20 + 8;
constexpr uint64_t k_numberOfPresetValue = group_base(47) + 0x200 + 28;
constexpr uint64_t k_startIndexValue = group_base(47) + 0x220 + 28;

// TRIGGER SOURCE, MODE and ACTIVE as the host counts them.
constexpr double k_external = 2;
constexpr double k_software = 3;
constexpr double k_normal = 1;
constexpr double k_start = 6;
constexpr double k_sequential = 9;
constexpr double k_edge = 1;
constexpr double k_level = 2;

// SOFTWARE DIPSW ALL with bit 15: the Z50169 runs as its two-speed variant.
constexpr const char* k_twoSpeedSwitches = "0x510030=0x8000";

// One property set: what the camera's register then holds and what the property reads back.
struct set_case {
  const char* name;
  const char* cameras;
  const char* registers;  // ZYRA_SIM_REGISTER_VALUES
  uint32_t property;
  double value;
  uint64_t address;
  uint32_t written;
  double readBack;
};

// SENSOR COOLER's OFF, ON and MAX are the switch's registers 0 to 2, the fan's OFF and ON its 0
// and 1; the target is in hundredths of a degree. READOUT SPEED is the camera's own speed, except
// on the two-speed variant, whose slow speed 1 is register 2 and fast speed 2 register 3.
const set_case k_sets[] = {
    {"cooler_max", "Z50183-20UP", "", k_sensorCooler, 4, k_coolingSwitchValue, 2, 4},
    {"cooler_off", "Z50183-20UP", "", k_sensorCooler, 1, k_coolingSwitchValue, 0, 1},
    {"fan_off", "Z50183-20UP", "", k_sensorCoolerFan, 1, k_coolerFanValue, 0, 1},
    {"target", "Z50183-20UP", "", k_sensorTemperatureTarget, -5, k_targetTemperatureValue, static_cast<uint32_t>(-500),
     -5},
    {"speed_3", "Z50169-20UP", "", k_readoutSpeed, 3, k_readoutSpeedValue, 3, 3},
    {"speed_2", "Z50169-20UP", "", k_readoutSpeed, 2, k_readoutSpeedValue, 2, 2},
    {"variant_fast", "Z50169-20UP@1.22", k_twoSpeedSwitches, k_readoutSpeed, 2, k_readoutSpeedValue, 3, 2},
    {"variant_slow", "Z50169-20UP@1.22", k_twoSpeedSwitches, k_readoutSpeed, 1, k_readoutSpeedValue, 2, 1},
};

class group_set : public testing::TestWithParam<set_case> {};

TEST_P(group_set, reaches_the_register_and_reads_back) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    const set_case& each = GetParam();
    platform::set_environment("ZYRA_SIM_REGISTER_VALUES", each.registers);
    std::string failure;
    void* camera = simulated::open_only_camera(host, each.cameras, failure);
    if (camera == nullptr) return failure;
    failure += set_or_fail(host, camera, "the set", each.property, each.value);
    failure += expect_written(log, "the register", each.address, each.written);
    failure += expect_value(host, camera, "the property", each.property, each.readBack);
    return failure;
  });
}

INSTANTIATE_TEST_SUITE_P(iidc2_usb3, group_set, testing::ValuesIn(k_sets),
                         [](const testing::TestParamInfo<set_case>& info) { return std::string(info.param.name); });

// The variant's camera lists a faster speed than it starts in: it is brought to its slow speed
// while the view opens, and READOUT SPEED shows that.
TEST(iidc2_usb3, the_two_speed_variant_opens_at_its_slow_speed) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    platform::set_environment("ZYRA_SIM_REGISTER_VALUES", k_twoSpeedSwitches);
    std::string failure;
    void* camera = simulated::open_only_camera(host, "Z50169-20UP@1.22", failure);
    if (camera == nullptr) return failure;
    failure += expect_written(log, "READOUT SPEED", k_readoutSpeedValue, 2);
    failure += expect_value(host, camera, "READOUT SPEED", k_readoutSpeed, 1);
    return failure;
  });
}

// At its maximum the cooler runs to its lowest target, whatever target was set.
TEST(iidc2_usb3, a_cooler_at_its_maximum_shows_the_lowest_target) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    void* camera = simulated::open_only_camera(host, "Z50183-20UP", failure);
    if (camera == nullptr) return failure;
    failure += expect_value(host, camera, "the target", k_sensorTemperatureTarget, -10);
    failure += set_or_fail(host, camera, "SENSOR COOLER MAX", k_sensorCooler, 4);
    failure += expect_value(host, camera, "the target at MAX", k_sensorTemperatureTarget, -20);
    return failure;
  });
}

// A refused write: the group's code, the property as it was, and nothing more sent to the register
// than what puts the camera back as it was.
struct refused_case {
  const char* name;
  const char* cameras;
  const char* faults;  // ZYRA_SIM_IIDC2_FAULTS
  uint32_t property;
  double value;
  double before;
  uint64_t address;
  int32_t code;
  size_t writes = 1;  // requests the register then sees: the refused one, and a put-back
};

const refused_case k_refusedSets[] = {
    {"cooler", "Z50183-20UP", "COOLING SWITCH:valuewrite:1", k_sensorCooler, 4, 2, k_coolingSwitchValue,
     ZYRAERR_INVALIDPARAM},
    {"fan", "Z50183-20UP", "COOLER FAN:valuewrite:1", k_sensorCoolerFan, 1, 2, k_coolerFanValue, ZYRAERR_INVALIDPARAM},
    {"target", "Z50183-20UP", "TARGET TEMPERATURE:valuewrite:1", k_sensorTemperatureTarget, -5, -10,
     k_targetTemperatureValue, ZYRAERR_INVALIDPARAM},
    {"speed", "Z50169-20UP", "READOUT SPEED:valuewrite:1", k_readoutSpeed, 3, 1, k_readoutSpeedValue,
     ZYRAERR_INVALIDPARAM},
    // The trigger's three registers go back together: free running (TRIGGER MODE 0) again.
    {"trigger", "Z50210-1", "TRIGGER MODE:valuewrite:1", k_triggerSource, k_external, k_internal, k_triggerModeValue,
     ZYRAERR_INVALIDPARAM, 2},
    {"exposure", "Z50210-1", "EXPOSURE TIME:valuewrite:1", k_exposureTime, 0.02, 0.0101, k_exposureValue,
     ZYRAERR_CAMERAWRITEFAIL},
};

class refused_set : public testing::TestWithParam<refused_case> {};

TEST_P(refused_set, answers_the_groups_code_and_keeps_the_old_value) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    const refused_case& each = GetParam();
    platform::set_environment("ZYRA_SIM_IIDC2_FAULTS", each.faults);
    std::string failure;
    void* camera = simulated::open_only_camera(host, each.cameras, failure);
    if (camera == nullptr) return failure;
    const auto writes = [&] { return log_lines_with(log, {block_set(), address_text(each.address) + " "}).size(); };
    const size_t before = writes();
    failure += expect_answer("the refused set", host.set_property(camera, each.property, each.value), each.code);
    failure += expect_value(host, camera, "the property", each.property, each.before);
    if (writes() != before + each.writes)
      failure += "the register was written " + std::to_string(writes() - before) + " times; ";
    if (each.writes > 1 && last_written(log, each.address) != 0u) failure += "the register was not put back; ";
    return failure;
  });
}

INSTANTIATE_TEST_SUITE_P(iidc2_usb3, refused_set, testing::ValuesIn(k_refusedSets),
                         [](const testing::TestParamInfo<refused_case>& info) { return std::string(info.param.name); });

// Each trigger the host chooses reaches TRIGGER MODE, SEQUENCE and SOURCE as its combined type:
// free running is mode 0; a trigger is mode 1 with edge (sequence 0), level (1), start (126) or
// sequential (124), from the connector (source 0) or the interface (64). It reads back as chosen.
struct trigger_case {
  const char* name;
  double source, mode, active;
  uint32_t registerMode, sequence, registerSource;
};
const trigger_case k_triggers[] = {
    {"external_edge", k_external, k_normal, k_edge, 1, 0, 0},
    {"external_level", k_external, k_normal, k_level, 1, 1, 0},
    {"external_start", k_external, k_start, k_edge, 1, 126, 0},
    {"software_edge", k_software, k_normal, k_edge, 1, 0, 64},
    {"software_start", k_software, k_start, k_edge, 1, 126, 64},
    {"software_sequential", k_software, k_sequential, k_edge, 1, 124, 64},
};

class combined_trigger : public testing::TestWithParam<trigger_case> {};

TEST_P(combined_trigger, reaches_the_cameras_registers_and_reads_back_as_its_three_properties) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    const trigger_case& each = GetParam();
    std::string failure;
    void* camera = simulated::open_only_camera(host, "Z50210-1", failure);
    if (camera == nullptr) return failure;
    failure += set_or_fail(host, camera, "trigger source", k_triggerSource, each.source);
    failure += set_or_fail(host, camera, "trigger mode", k_triggerMode, each.mode);
    failure += set_or_fail(host, camera, "trigger active", k_triggerActive, each.active);
    const auto holds = [&](const char* what, uint64_t address, uint32_t expected) {
      const uint32_t got = last_written(log, address).value_or(0);
      if (got != expected) failure += std::string(what) + " holds " + std::to_string(got) + "; ";
    };
    holds("TRIGGER MODE", k_triggerModeValue, each.registerMode);
    holds("TRIGGER SEQUENCE", k_triggerSequenceValue, each.sequence);
    holds("TRIGGER SOURCE", k_triggerSourceValue, each.registerSource);
    failure += expect_value(host, camera, "the trigger source", k_triggerSource, each.source);
    failure += expect_value(host, camera, "the trigger mode", k_triggerMode, each.mode);
    failure += expect_value(host, camera, "the trigger active", k_triggerActive, each.active);
    // Back to free running.
    failure += set_or_fail(host, camera, "internal", k_triggerSource, k_internal);
    holds("TRIGGER MODE when free", k_triggerModeValue, 0);
    return failure + simulated::close_camera(host, camera);
  });
}

INSTANTIATE_TEST_SUITE_P(iidc2_usb3, combined_trigger, testing::ValuesIn(k_triggers),
                         [](const testing::TestParamInfo<trigger_case>& info) { return std::string(info.param.name); });

// The camera keeps four presets and starts its sequence at any index below sixteen: in
// sequential mode the start index runs up to the last preset, and a start beyond the presets is
// refused with the trigger left as it was.
TEST(iidc2_usb3, a_sequential_trigger_starts_within_its_presets) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    std::string failure;
    void* camera = simulated::open_only_camera(host, "Z50210-1", failure);
    if (camera == nullptr) return failure;
    failure += set_or_fail(host, camera, "software trigger", k_triggerSource, k_software);
    failure += set_or_fail(host, camera, "start index outside the mode", k_startIndex, 5);
    if (last_written(log, k_startIndexValue).has_value()) failure += "the start index was written outside the mode; ";
    failure += expect_answer("sequential with the start past the presets",
                             host.set_property(camera, k_triggerMode, k_sequential), static_cast<int32_t>(0x8000083Du));
    failure += expect_value(host, camera, "the trigger mode", k_triggerMode, k_normal);
    if (last_written(log, k_triggerSequenceValue).value_or(0) != 0) failure += "TRIGGER SEQUENCE moved; ";
    failure += set_or_fail(host, camera, "start index 2", k_startIndex, 2);
    failure += set_or_fail(host, camera, "sequential", k_triggerMode, k_sequential);
    failure += expect_written(log, "SEQUENTIAL START INDEX", k_startIndexValue, 2);
    failure += expect_written(log, "TRIGGER SEQUENCE", k_triggerSequenceValue, 124);
    failure += set_or_fail(host, camera, "three presets", k_numberOfPreset, 3);
    failure += expect_written(log, "SEQUENTIAL NUMBER OF PRESET", k_numberOfPresetValue, 3);
    failure += expect_answer("start index 3 of three presets", host.set_property(camera, k_startIndex, 3),
                             ZYRAERR_INVALIDVALUE);
    failure += expect_value(host, camera, "SEQUENTIAL TRIGGER START INDEX", k_startIndex, 2);
    return failure + simulated::close_camera(host, camera);
  });
}

// The camera exposes 100 us beyond what it is told: the host's 20 ms are 19900 us in its register,
// and read back as 20 ms. Switched OFF, the exposure is the camera's own and nothing is written
// until it is switched on again.
TEST(iidc2_usb3, the_exposure_is_the_cameras_less_its_offset) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    std::string failure;
    void* camera = simulated::open_only_camera(host, "Z50210-1", failure);
    if (camera == nullptr) return failure;
    failure += set_or_fail(host, camera, "20 ms", k_exposureTime, 0.02);
    failure += expect_written(log, "EXPOSURE TIME", k_exposureValue, 19900);
    failure += expect_value(host, camera, "EXPOSURE TIME", k_exposureTime, 0.02);
    failure += set_or_fail(host, camera, "control OFF", k_exposureTimeControl, 1);
    failure += expect_written(log, "the control byte", k_exposureControl, 0);
    const size_t writes = log_lines_with(log, {block_set(), address_text(k_exposureValue) + " "}).size();
    failure += set_or_fail(host, camera, "30 ms while OFF", k_exposureTime, 0.03);
    if (log_lines_with(log, {block_set(), address_text(k_exposureValue) + " "}).size() != writes)
      failure += "an exposure was written while OFF; ";
    failure += set_or_fail(host, camera, "control NORMAL", k_exposureTimeControl, 2);
    failure += expect_written(log, "the control byte again", k_exposureControl, 1);
    // Switched back on, the camera is told the host's 30 ms, less its offset.
    failure += expect_written(log, "EXPOSURE TIME after NORMAL", k_exposureValue, 29900);
    return failure + simulated::close_camera(host, camera);
  });
}

}  // namespace
}  // namespace zyra
