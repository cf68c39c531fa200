// The property groups of second-generation IIDC2 cameras on USB 3, through the module: each value
// the host sets reaches the camera's register as the camera counts it, reads back as the camera
// holds it, and a write the camera refuses answers the group's code and leaves the property and
// the camera as they were.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analog_camera.h"
#include "iidc2_register_log.h"
#include "platform/time.h"
#include "simulated_camera.h"
#include "zyra/host.h"

namespace zyra {
namespace {

using namespace iidc2_log;

constexpr uint32_t k_sensorCooler = 0x00200320;
constexpr uint32_t k_sensorTemperatureTarget = 0x00200330;
constexpr uint32_t k_sensorCoolerFan = 0x00200350;
constexpr uint32_t k_readoutSpeed = 0x00400110;
constexpr uint32_t k_triggerSource = 0x00100110;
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
constexpr double k_internal = 1;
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

const refused_case k_refusals[] = {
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

INSTANTIATE_TEST_SUITE_P(iidc2_usb3, refused_set, testing::ValuesIn(k_refusals),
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
