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

constexpr uint64_t k_coolingSwitchValue = group_base(30) + 0x20 + 28;
constexpr uint64_t k_targetTemperatureValue = group_base(30) + 0x60 + 28;
constexpr uint64_t k_coolerFanValue = group_base(30) + 0x80 + 28;
constexpr uint64_t k_readoutSpeedValue = group_base(66) + 0x20 + 28;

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

// A refused write: the group's code, the property as it was, and nothing more sent to the register.
struct refused_case {
  const char* name;
  const char* cameras;
  const char* faults;  // ZYRA_SIM_IIDC2_FAULTS
  uint32_t property;
  double value;
  double before;
  uint64_t address;
  int32_t code;
};

const refused_case k_refusals[] = {
    {"cooler", "Z50183-20UP", "COOLING SWITCH:valuewrite:1", k_sensorCooler, 4, 2, k_coolingSwitchValue,
     ZYRAERR_INVALIDPARAM},
    {"fan", "Z50183-20UP", "COOLER FAN:valuewrite:1", k_sensorCoolerFan, 1, 2, k_coolerFanValue, ZYRAERR_INVALIDPARAM},
    {"target", "Z50183-20UP", "TARGET TEMPERATURE:valuewrite:1", k_sensorTemperatureTarget, -5, -10,
     k_targetTemperatureValue, ZYRAERR_INVALIDPARAM},
    {"speed", "Z50169-20UP", "READOUT SPEED:valuewrite:1", k_readoutSpeed, 3, 1, k_readoutSpeedValue,
     ZYRAERR_INVALIDPARAM},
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
    // The refused request itself, and nothing sent after it.
    if (writes() != before + 1) failure += "the register was written " + std::to_string(writes() - before) + " times; ";
    return failure;
  });
}

INSTANTIATE_TEST_SUITE_P(iidc2_usb3, refused_set, testing::ValuesIn(k_refusals),
                         [](const testing::TestParamInfo<refused_case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zyra
