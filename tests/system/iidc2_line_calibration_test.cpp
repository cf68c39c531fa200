// The dark and shading calibrations of the second-generation line sensors over IIDC2, through the
// module: a calibration capture arms the camera, executes once the camera is ready, switches the
// correction on and ends with the capture-stopped event; a refused arm answers its code; a stop
// before the execute aborts; banks load and store, and give up on a camera that never finishes.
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
#include "zyra/propattr.h"

namespace zyra {
namespace {

using namespace iidc2_log;

using analog::request;

constexpr const char* k_coaxial = "Z50173-01";
constexpr const char* k_usb3 = "Z50161-01";

constexpr uint32_t k_captureMode = 0x00380410;
constexpr uint32_t k_subtract = 0x00380210;
constexpr uint32_t k_shading = 0x00380310;
constexpr uint32_t k_subtractMemory = 0x00380220;
constexpr uint32_t k_subtractStore = 0x00380230;
constexpr uint32_t k_darkSamples = 0x003803D0;
constexpr uint32_t k_subtractOffset = 0x00380240;
constexpr uint32_t k_shadingMemory = 0x00380320;
constexpr uint32_t k_shadingMethod = 0x00380340;
constexpr uint32_t k_shadingTarget = 0x00380350;
constexpr uint32_t k_calibrationStatus = 0x004D1130;
constexpr double k_dark = 2;
constexpr double k_shadingCalibration = 3;
constexpr double k_on = 2;
constexpr double k_off = 1;
constexpr double k_done = 1;
constexpr double k_notYet = 2;
constexpr int32_t k_snap = 0;
constexpr int32_t k_buffers = 2;
constexpr uint32_t k_writable = 0x20000;
constexpr uint32_t k_calibrating = 0x80000;  // a correction its running calibration switches

constexpr uint64_t k_bgsControl = group_base(29) + 0x100 + 28;
constexpr uint64_t k_bgsBank = group_base(29) + 0x160 + 28;
constexpr uint64_t k_bgsMode = group_base(29) + 0x1A0 + 28;
constexpr uint64_t k_shcControl = group_base(29) + 0x200 + 28;
constexpr uint64_t k_shcMode = group_base(29) + 0x2A0 + 28;

std::optional<zyra_propattr> attributes(const sim::zyra_host& host, void* camera, uint32_t id) {
  zyra_propattr attr{.size = sizeof(zyra_propattr), .id = static_cast<int32_t>(id)};
  if (request(host, camera, ZYRAFN_PROP_GETATTR, static_cast<int32_t>(id), &attr, sizeof attr) < 0) return std::nullopt;
  return attr;
}

// Every value written to the register at `address`, in order.
std::vector<uint32_t> writes_to(const std::string& log, uint64_t address) {
  std::vector<uint32_t> values;
  for (const std::string& line : log_lines_with(log, {block_set(), address_text(address) + " "})) {
    const size_t at = line.find("words=0x");
    if (at != std::string::npos) values.push_back(static_cast<uint32_t>(std::stoul(line.substr(at + 8), nullptr, 16)));
  }
  return values;
}

std::string expect_writes(const std::string& log, const char* what, uint64_t address,
                          const std::vector<uint32_t>& expected) {
  const std::vector<uint32_t> got = writes_to(log, address);
  if (got == expected) return {};
  std::string text = std::string(what) + " was written";
  for (uint32_t each : got) text += " " + std::to_string(each);
  return text + "; ";
}

// Waits for the end of a calibration: the view reports its capture stopped.
std::string wait_for_the_end(const sim::zyra_host& host, void* camera) {
  for (int32_t attempt = 0; attempt < 20; ++attempt) {
    int32_t mask = ZYRAEVENT_CAPTURESTOPPED;
    const int32_t waited = request(host, camera, ZYRAFN_LEGACY_WAIT, analog::k_waitMs, &mask, sizeof mask);
    if (waited == ZYRA_OK && (mask & ZYRAEVENT_CAPTURESTOPPED) != 0) return {};
  }
  return "the calibration did not end; ";
}

std::string stop_and_close(const sim::zyra_host& host, void* camera) {
  std::string failure = expect_answer("stop", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
  failure += expect_answer("release", request(host, camera, ZYRAFN_BUF_RELEASE, 0), ZYRA_OK);
  return failure + simulated::close_camera(host, camera);
}

// The camera opened in DARK CALIBRATION with its buffers; null when it is not found.
void* ready_for_dark(const sim::zyra_host& host, const char* model, std::string& failure) {
  void* camera = simulated::open_only_camera(host, model, failure);
  if (camera == nullptr) return nullptr;
  failure += set_or_fail(host, camera, "CAPTURE MODE DARK", k_captureMode, k_dark);
  failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, k_buffers), ZYRA_OK);
  return camera;
}

struct calibration_case {
  const char* name;
  const char* model;
};

class line_calibration : public testing::TestWithParam<calibration_case> {};

// SUBTRACT stays read-only until dark data exists; a dark calibration arms (16) and executes
// (17) BGS CONTROL, switches SUBTRACT on and ends DONE. Then SHADING CALIBRATION is offered, and
// its calibration does the same with SHC CONTROL.
TEST_P(line_calibration, a_calibration_runs_on_the_camera_and_switches_its_correction_on) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    std::string failure;
    void* camera = simulated::open_only_camera(host, GetParam().model, failure);
    if (camera == nullptr) return failure;
    const std::optional<zyra_propattr> subtract = attributes(host, camera, k_subtract);
    if (!subtract || (subtract->attribute & k_writable) != 0) failure += "SUBTRACT is writable without dark data; ";
    failure += expect_answer("SHADING CALIBRATION before dark data",
                             host.set_property(camera, k_captureMode, k_shadingCalibration), ZYRAERR_INVALIDVALUE);
    failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, k_buffers), ZYRA_OK);
    const struct {
      double mode;
      uint64_t control;
      uint64_t correctionRegister;
      uint32_t correction;
    } steps[] = {{k_dark, k_bgsControl, k_bgsMode, k_subtract},
                 {k_shadingCalibration, k_shcControl, k_shcMode, k_shading}};
    for (const auto& step : steps) {
      failure += set_or_fail(host, camera, "CAPTURE MODE", k_captureMode, step.mode);
      failure += expect_answer("start", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRA_OK);
      failure += wait_for_the_end(host, camera);
      failure += expect_writes(log, "the control", step.control, {16, 17});
      failure += expect_written(log, "the correction", step.correctionRegister, 1);
      failure += expect_value(host, camera, "the correction", step.correction, k_on);
      failure += expect_value(host, camera, "CAMERA STATUS CALIBRATION", k_calibrationStatus, k_done);
      failure += expect_answer("stop", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
    }
    failure += set_or_fail(host, camera, "CAPTURE MODE NORMAL", k_captureMode, 1);
    failure += set_or_fail(host, camera, "SUBTRACT OFF", k_subtract, k_off);
    failure += expect_written(log, "BGS MODE", k_bgsMode, 0);
    failure += expect_answer("release", request(host, camera, ZYRAFN_BUF_RELEASE, 0), ZYRA_OK);
    return failure + simulated::close_camera(host, camera);
  });
}

// A camera that refuses the arm answers the start with its code and runs nothing.
TEST_P(line_calibration, a_refused_arm_answers_its_code) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    platform::set_environment("ZYRA_SIM_IIDC2_FAULTS", "BGS CONTROL:valuewrite:1=writefail");
    std::string failure;
    void* camera = ready_for_dark(host, GetParam().model, failure);
    if (camera == nullptr) return failure;
    failure += expect_answer("start", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRAERR_CAMERAWRITEFAIL);
    failure += expect_writes(log, "BGS CONTROL", k_bgsControl, {16});
    failure += expect_value(host, camera, "CAMERA STATUS CALIBRATION", k_calibrationStatus, k_notYet);
    platform::set_environment("ZYRA_SIM_IIDC2_FAULTS", "");
    return failure + stop_and_close(host, camera);
  });
}

// A camera that refuses the execute never calibrates: the calibration ends failed, with the
// correction left off.
TEST_P(line_calibration, a_refused_execute_ends_the_calibration_failed) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    platform::set_environment("ZYRA_SIM_IIDC2_FAULTS", "BGS CONTROL:valuewrite:2=writefail");
    std::string failure;
    void* camera = ready_for_dark(host, GetParam().model, failure);
    if (camera == nullptr) return failure;
    failure += expect_answer("start", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRA_OK);
    failure += wait_for_the_end(host, camera);
    failure += expect_writes(log, "BGS CONTROL", k_bgsControl, {16, 17});
    if (!writes_to(log, k_bgsMode).empty()) failure += "SUBTRACT was switched on; ";
    failure += expect_value(host, camera, "CAMERA STATUS CALIBRATION", k_calibrationStatus, k_notYet);
    failure += expect_value(host, camera, "SUBTRACT", k_subtract, k_off);
    platform::set_environment("ZYRA_SIM_IIDC2_FAULTS", "");
    return failure + stop_and_close(host, camera);
  });
}

// A calibration still waiting for the camera is aborted (8) by the stop and stays NOT YET; the
// correction is not switched on.
TEST_P(line_calibration, a_stop_before_the_execute_aborts) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    platform::set_environment("ZYRA_SIM_IIDC2_FAULTS", "BGS CONTROL:stuck");
    std::string failure;
    void* camera = ready_for_dark(host, GetParam().model, failure);
    if (camera == nullptr) return failure;
    failure += expect_answer("start", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRA_OK);
    failure += expect_answer("stop", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
    failure += expect_writes(log, "BGS CONTROL", k_bgsControl, {16, 8});
    if (!writes_to(log, k_bgsMode).empty()) failure += "SUBTRACT was switched on; ";
    failure += expect_value(host, camera, "CAMERA STATUS CALIBRATION", k_calibrationStatus, k_notYet);
    platform::set_environment("ZYRA_SIM_IIDC2_FAULTS", "");
    failure += expect_answer("release", request(host, camera, ZYRAFN_BUF_RELEASE, 0), ZYRA_OK);
    return failure + simulated::close_camera(host, camera);
  });
}

// Closing the camera while the calibration waits for the camera leaves nothing behind.
TEST_P(line_calibration, closing_during_a_calibration_is_clean) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    platform::set_environment("ZYRA_SIM_IIDC2_FAULTS", "BGS CONTROL:stuck");
    std::string failure;
    void* camera = ready_for_dark(host, GetParam().model, failure);
    if (camera == nullptr) return failure;
    failure += expect_answer("start", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRA_OK);
    platform::set_environment("ZYRA_SIM_IIDC2_FAULTS", "");
    return failure + simulated::close_camera(host, camera);
  });
}

// The banks run 0 to 2; a load selects the bank, writes 25 and gives dark data, so SUBTRACT
// becomes writable; with it on, a store writes 24. The samples are the powers of two up to 100.
TEST_P(line_calibration, a_bank_load_gives_dark_data_and_a_store_writes_the_bank) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    std::string failure;
    void* camera = simulated::open_only_camera(host, GetParam().model, failure);
    if (camera == nullptr) return failure;
    const std::optional<zyra_propattr> banks = attributes(host, camera, k_subtractMemory);
    if (!banks || banks->min != 0 || banks->max != 2) failure += "the dark banks do not run 0 to 2; ";
    const std::optional<zyra_propattr> samples = attributes(host, camera, k_darkSamples);
    if (!samples || samples->max != 64) failure += "DARKCALIB SAMPLES does not end at 64; ";
    failure += set_or_fail(host, camera, "SUBTRACT IMAGE MEMORY 2", k_subtractMemory, 2);
    failure += expect_written(log, "BGS BANK SELECTOR", k_bgsBank, 2);
    failure += expect_writes(log, "BGS CONTROL", k_bgsControl, {25});
    const std::optional<zyra_propattr> subtract = attributes(host, camera, k_subtract);
    if (!subtract || (subtract->attribute & k_writable) == 0) failure += "SUBTRACT is not writable after a load; ";
    // The banks count while the correction is on.
    failure += set_or_fail(host, camera, "SUBTRACT ON", k_subtract, k_on);
    failure += expect_written(log, "BGS MODE", k_bgsMode, 1);
    failure += set_or_fail(host, camera, "STORE SUBTRACT IMAGE TO MEMORY 1", k_subtractStore, 1);
    failure += expect_written(log, "BGS BANK SELECTOR", k_bgsBank, 1);
    failure += expect_writes(log, "BGS CONTROL", k_bgsControl, {25, 24});
    return failure + simulated::close_camera(host, camera);
  });
}

// A control that never returns to idle: the bank load and the store each give up within their
// bound (5 s for the USB 3 store, 30 s otherwise, on a scaled clock here) with the camera's write
// code, and the load gives no dark data.
TEST_P(line_calibration, a_bank_load_or_store_the_camera_never_finishes_gives_up) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    std::string failure;
    platform::set_environment("ZYRA_SIM_IIDC2_FAULTS", "BGS CONTROL:stuck");
    // The camera subtracts from the start, so its banks count for the store.
    platform::set_environment("ZYRA_SIM_REGISTER_VALUES", "0x2D01BC=1");
    platform::set_environment("ZYRA_TIME_SCALE", "0.01");
    void* camera = simulated::open_only_camera(host, GetParam().model, failure);
    platform::set_environment("ZYRA_SIM_IIDC2_FAULTS", "");
    platform::set_environment("ZYRA_SIM_REGISTER_VALUES", "");
    if (camera != nullptr) {
      failure += expect_answer("load", host.set_property(camera, k_subtractMemory, 1), ZYRAERR_CAMERAWRITEFAIL);
      const std::optional<zyra_propattr> subtract = attributes(host, camera, k_subtract);
      if (subtract && (subtract->attribute & k_writable) != 0) failure += "a load never finished gave dark data; ";
      failure += expect_value(host, camera, "SUBTRACT", k_subtract, k_on);
      failure += expect_answer("store", host.set_property(camera, k_subtractStore, 1), ZYRAERR_CAMERAWRITEFAIL);
      failure += expect_writes(log, "BGS CONTROL", k_bgsControl, {25, 24});
      failure += simulated::close_camera(host, camera);
    }
    platform::set_environment("ZYRA_TIME_SCALE", "1");
    return failure;
  });
}

// A camera that already subtracts and shades as it opens: both corrections read ON, the settings
// that count under them are in effect from the start, and a store reaches the camera.
TEST_P(line_calibration, the_corrections_the_camera_opens_with_put_their_settings_in_effect) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    std::string failure;
    void* camera = open_with_registers(host, GetParam().model, "0x2D01BC=1;0x2D02BC=1", failure);
    if (camera == nullptr) return failure;
    failure += expect_value(host, camera, "SUBTRACT", k_subtract, k_on);
    failure += expect_value(host, camera, "SHADING CORRECTION", k_shading, k_on);
    failure += expect_in_effect(host, camera,
                                {{"SUBTRACT OFFSET", k_subtractOffset},
                                 {"SUBTRACT IMAGE MEMORY", k_subtractMemory},
                                 {"STORE SUBTRACT IMAGE TO MEMORY", k_subtractStore},
                                 {"SHADING CALIB METHOD", k_shadingMethod},
                                 {"SHADING DATA MEMORY", k_shadingMemory}});
    failure += set_or_fail(host, camera, "STORE SUBTRACT IMAGE TO MEMORY 1", k_subtractStore, 1);
    failure += expect_written(log, "BGS BANK SELECTOR", k_bgsBank, 1);
    failure += expect_writes(log, "BGS CONTROL", k_bgsControl, {24});
    return failure + simulated::close_camera(host, camera);
  });
}

// A camera that opens with both corrections off: nothing that counts under them is in effect, and
// the capture mode decides which samples count and which correction its calibration switches.
TEST_P(line_calibration, the_corrections_off_and_the_capture_mode_decide_what_counts) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    void* camera = open_with_registers(host, GetParam().model, "0x2D01BC=0;0x2D02BC=0", failure);
    if (camera == nullptr) return failure;
    failure += expect_value(host, camera, "SUBTRACT", k_subtract, k_off);
    failure += expect_value(host, camera, "SHADING CORRECTION", k_shading, k_off);
    failure += expect_not_in_effect(host, camera,
                                    {{"SUBTRACT OFFSET", k_subtractOffset},
                                     {"SUBTRACT IMAGE MEMORY", k_subtractMemory},
                                     {"STORE SUBTRACT IMAGE TO MEMORY", k_subtractStore},
                                     {"SHADING CALIB METHOD", k_shadingMethod},
                                     {"SHADING CALIB TARGET", k_shadingTarget},
                                     {"SHADING DATA MEMORY", k_shadingMemory},
                                     {"DARKCALIB SAMPLES", k_darkSamples}});
    failure += expect_in_effect(host, camera, {{"SHADING CORRECTION", k_shading}});
    const std::optional<zyra_propattr> opened = attributes(host, camera, k_subtract);
    if (!opened || (opened->attribute & k_calibrating) != 0) failure += "SUBTRACT opens marked as calibrating; ";
    failure += set_or_fail(host, camera, "CAPTURE MODE DARK CALIBRATION", k_captureMode, k_dark);
    failure += expect_in_effect(host, camera, {{"DARKCALIB SAMPLES", k_darkSamples}});
    failure += expect_not_in_effect(host, camera, {{"SHADING CORRECTION", k_shading}});
    const std::optional<zyra_propattr> dark = attributes(host, camera, k_subtract);
    if (!dark || (dark->attribute & k_calibrating) == 0) failure += "SUBTRACT is not marked as calibrating; ";
    return failure + simulated::close_camera(host, camera);
  });
}

// With the shading correction on, the target counts under USE TARGET and not under AVERAGE.
TEST_P(line_calibration, the_shading_target_counts_under_use_target_only) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    for (const bool useTarget : {false, true}) {
      const char* registers = useTarget ? "0x2D02BC=1;0x2D023C=1" : "0x2D02BC=1;0x2D023C=0";
      void* camera = open_with_registers(host, GetParam().model, registers, failure);
      if (camera == nullptr) return failure;
      failure += expect_value(host, camera, "SHADING CALIB METHOD", k_shadingMethod, useTarget ? 3 : 1);
      failure += expect_effect(host, camera, {{"SHADING CALIB TARGET", k_shadingTarget}}, useTarget);
      failure += simulated::close_camera(host, camera);
    }
    return failure;
  });
}

INSTANTIATE_TEST_SUITE_P(iidc2_line, line_calibration,
                         testing::Values(calibration_case{"usb3", k_usb3}, calibration_case{"coaxial", k_coaxial}),
                         [](const testing::TestParamInfo<calibration_case>& info) { return info.param.name; });

}  // namespace
}  // namespace zyra
