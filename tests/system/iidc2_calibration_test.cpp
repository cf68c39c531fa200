// The calibrations a second-generation IIDC2 camera on USB 3 runs by itself, through the module:
// a calibration capture asks the camera, samples once the camera is ready, switches the
// corrections and the software trigger off for the run and back on after it, and reports its end;
// a start the camera refuses leaves everything as it was; a bank loads or stores once the camera
// has finished; a stop during a calibration aborts it.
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

// A line camera that samples dark and shading data into four banks each and recalibrates its offset.
constexpr const char* k_camera = "Z50179-1";

constexpr uint32_t k_captureMode = 0x00380410;
constexpr uint32_t k_subtract = 0x00380210;
constexpr uint32_t k_shading = 0x00380310;
constexpr uint32_t k_subtractMemory = 0x00380220;
constexpr uint32_t k_storeSubtract = 0x00380230;
constexpr uint32_t k_storeShading = 0x00380330;
constexpr uint32_t k_recalibStatus = 0x003806B0;
constexpr uint32_t k_subtractOffset = 0x00380240;
constexpr uint32_t k_shadingMethod = 0x00380340;
constexpr uint32_t k_darkSamples = 0x003803D0;
constexpr uint32_t k_shadingSamples = 0x00380370;
constexpr uint32_t k_triggerSource = 0x00100110;

constexpr double k_on = 2;
constexpr double k_software = 3;
constexpr double k_dark = 2;
constexpr double k_shadingCalibration = 3;
constexpr double k_offsetRecalib = 8;
constexpr double k_good = 3;
constexpr double k_notDark = 5;
constexpr int32_t k_snap = 0;

// The camera's registers, as its directory lays them out (group 29 holds the calibrations).
constexpr uint64_t value_of(uint64_t offset) { return group_base(29) + offset + 28; }
constexpr uint64_t k_bgsControl = value_of(0x100);
constexpr uint64_t k_bgsBank = value_of(0x160);
constexpr uint64_t k_bgsMode = value_of(0x1A0);
constexpr uint64_t k_shcControl = value_of(0x200);
constexpr uint64_t k_shcMode = value_of(0x2A0);
constexpr uint64_t k_bgrControl = value_of(0x500);
constexpr uint64_t k_triggerSequence = group_base(7) + 0x40 + 28;

// The values written to a register, in order.
std::vector<uint32_t> written_to(const std::string& log, uint64_t address) {
  std::vector<uint32_t> values;
  for (const std::string& line : log_lines_with(log, {block_set(), address_text(address) + " "})) {
    const size_t at = line.find("words=0x");
    if (at != std::string::npos) values.push_back(static_cast<uint32_t>(std::stoul(line.substr(at + 8), nullptr, 16)));
  }
  return values;
}

std::string expect_writes(const std::string& log, const char* what, uint64_t address,
                          const std::vector<uint32_t>& expected) {
  const std::vector<uint32_t> got = written_to(log, address);
  if (got == expected) return {};
  std::string text = std::string(what) + " was written";
  for (const uint32_t value : got) text += " " + std::to_string(value);
  return text + "; ";
}

std::string expect_value_of(const sim::zyra_host& host, void* camera, uint32_t id, double expected) {
  return expect_value(host, camera, simulated::hex(static_cast<int32_t>(id)).c_str(), id, expected);
}

bool is_effective(const sim::zyra_host& host, void* camera, uint32_t id) {
  zyra_propattr attr{.size = sizeof(zyra_propattr), .id = static_cast<int32_t>(id)};
  if (request(host, camera, ZYRAFN_PROP_GETATTR, static_cast<int32_t>(id), &attr, sizeof attr) < 0) return false;
  return (attr.attribute & k_effective) != 0;
}

// Opens the camera with the given faults, the module's clocks fast for the waits they cause.
void* open_with_faults(const sim::zyra_host& host, const char* faults, std::string& failure) {
  platform::set_environment("ZYRA_SIM_IIDC2_FAULTS", faults);
  platform::set_environment("ZYRA_TIME_SCALE", "0.01");
  void* camera = simulated::open_only_camera(host, k_camera, failure);
  platform::set_environment("ZYRA_SIM_IIDC2_FAULTS", "");
  return camera;
}

// The software trigger, the calibration's capture mode and a snap: the start's answer checked
// against `started`.
std::string start_calibration(const sim::zyra_host& host, void* camera, double mode, int32_t started) {
  std::string failure =
      expect_answer("software trigger", host.set_property(camera, k_triggerSource, k_software), ZYRA_OK);
  failure += expect_answer("capture mode", host.set_property(camera, k_captureMode, mode), ZYRA_OK);
  failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, 1), ZYRA_OK);
  return failure + expect_answer("start", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), started);
}

struct calibration_case {
  const char* name;
  double mode;
  uint64_t control;
  std::vector<uint32_t> commands;  // what the control is given: 16 asks, 17 samples
  std::vector<uint32_t> bgsModes;  // what BGS MODE is given around the run
  std::vector<uint32_t> shcModes;
  std::vector<uint32_t> triggerSequences;  // 126 the calibration's own software start, 0 the plain one
  uint32_t availableAfter;                 // the store that the calibration makes effective; 0 none
  const char* faults = "";
  double recalibStatus = 0;  // what OFFSET RECALIB STATUS shows after the run; 0 not checked
};

// Each calibration ends by itself: its commands in order, the corrections and the plain software
// trigger back, the end reported, and what it makes available. A recalibration the camera finds
// not dark still ends, and shows it.
TEST(iidc2_calibration, each_calibration_ends_with_the_corrections_and_the_trigger_back) {
  const calibration_case cases[] = {
      {"dark", k_dark, k_bgsControl, {16, 17}, {0, 1}, {0, 1}, {126, 0}, k_storeSubtract},
      {"shading", k_shadingCalibration, k_shcControl, {16, 17}, {}, {0, 1}, {126, 0}, k_storeShading},
      {"offset", k_offsetRecalib, k_bgrControl, {16}, {}, {}, {}, 0, "", k_good},
      {"offset not dark", k_offsetRecalib, k_bgrControl, {16}, {}, {}, {}, 0, "BGR STATUS:17", k_notDark},
  };
  for (const calibration_case& each : cases) {
    SCOPED_TRACE(each.name);
    in_fresh_module(analog::k_registryWithBridge, [&](const sim::zyra_host& host, const std::string& log) {
      std::string failure;
      platform::set_environment("ZYRA_SIM_IIDC2_FAULTS", each.faults);
      void* camera = simulated::open_only_camera(host, k_camera, failure);
      platform::set_environment("ZYRA_SIM_IIDC2_FAULTS", "");
      if (camera == nullptr) return failure;
      if (each.availableAfter != 0 && is_effective(host, camera, each.availableAfter))
        failure += "the store is effective before a calibration; ";
      failure += start_calibration(host, camera, each.mode, ZYRA_OK);
      int32_t mask = ZYRAEVENT_CAPTURESTOPPED;
      const bool ended = simulated::comes_true([&] {
        return request(host, camera, ZYRAFN_LEGACY_WAIT, analog::k_waitMs, &mask, sizeof mask) >= 0 &&
               (mask & ZYRAEVENT_CAPTURESTOPPED) != 0;
      });
      if (!ended) failure += "no end was reported; ";
      failure += expect_writes(log, "the control", each.control, each.commands);
      failure += expect_writes(log, "BGS MODE", k_bgsMode, each.bgsModes);
      failure += expect_writes(log, "SHC MODE", k_shcMode, each.shcModes);
      failure += expect_writes(log, "TRIGGER SEQUENCE", k_triggerSequence, each.triggerSequences);
      failure += expect_value_of(host, camera, k_subtract, k_on);
      failure += expect_value_of(host, camera, k_shading, k_on);
      if (each.availableAfter != 0 && !is_effective(host, camera, each.availableAfter))
        failure += "the calibration's store is not effective; ";
      if (each.recalibStatus != 0) failure += expect_value_of(host, camera, k_recalibStatus, each.recalibStatus);
      return failure + simulated::close_camera(host, camera);
    });
  }
}

// A camera that already subtracts and shades as it opens: the offset and the shading method,
// which count under those corrections, are in effect from the start.
TEST(iidc2_calibration, the_corrections_the_camera_opens_with_put_their_settings_in_effect) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    void* camera = open_with_registers(host, k_camera, "0x2D01BC=1;0x2D02BC=1", failure);
    if (camera == nullptr) return failure;
    failure += expect_value(host, camera, "SUBTRACT", k_subtract, k_on);
    failure += expect_value(host, camera, "SHADING CORRECTION", k_shading, k_on);
    failure += expect_in_effect(host, camera,
                                {{"SUBTRACT OFFSET", k_subtractOffset}, {"SHADING CALIB METHOD", k_shadingMethod}});
    return failure + simulated::close_camera(host, camera);
  });
}

// A camera that opens with both corrections off: the offset and the method are not in effect,
// and the capture mode decides which samples count, which correction counts, and whether a switch
// may be written during a capture or is marked as its calibration's to switch.
TEST(iidc2_calibration, the_corrections_off_and_the_capture_mode_decide_what_counts) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    constexpr uint32_t k_whileCapturing = 0x1000;
    constexpr uint32_t k_calibrating = 0x80000;
    std::string failure;
    void* camera = open_with_registers(host, k_camera, "0x2D01BC=0;0x2D02BC=0", failure);
    if (camera == nullptr) return failure;
    const auto subtract_marks = [&] {
      zyra_propattr attr{.size = sizeof(zyra_propattr), .id = static_cast<int32_t>(k_subtract)};
      request(host, camera, ZYRAFN_PROP_GETATTR, static_cast<int32_t>(k_subtract), &attr, sizeof attr);
      return attr.attribute & (k_whileCapturing | k_calibrating);
    };
    failure += expect_value(host, camera, "SUBTRACT", k_subtract, 1);
    failure += expect_value(host, camera, "SHADING CORRECTION", k_shading, 1);
    failure += expect_not_in_effect(host, camera,
                                    {{"SUBTRACT OFFSET", k_subtractOffset},
                                     {"SHADING CALIB METHOD", k_shadingMethod},
                                     {"DARKCALIB SAMPLES", k_darkSamples},
                                     {"SHADING CALIB SAMPLES", k_shadingSamples}});
    failure += expect_in_effect(host, camera, {{"SUBTRACT", k_subtract}, {"SHADING CORRECTION", k_shading}});
    if (subtract_marks() != k_whileCapturing)
      failure += "SUBTRACT opens with marks " + simulated::hex(subtract_marks()) + "; ";
    failure += expect_answer("capture mode", host.set_property(camera, k_captureMode, k_dark), ZYRA_OK);
    failure += expect_in_effect(host, camera, {{"DARKCALIB SAMPLES", k_darkSamples}});
    failure += expect_not_in_effect(host, camera, {{"SUBTRACT", k_subtract}, {"SHADING CORRECTION", k_shading}});
    if (subtract_marks() != k_calibrating)
      failure += "SUBTRACT calibrates with marks " + simulated::hex(subtract_marks()) + "; ";
    failure += simulated::close_camera(host, camera);
    // Opened again, the camera starts from normal data whatever the host had chosen before.
    camera = open_with_registers(host, k_camera, "0x2D01BC=0;0x2D02BC=0", failure);
    if (camera == nullptr) return failure;
    failure += expect_value(host, camera, "CAPTURE MODE opened again", k_captureMode, 1);
    if (subtract_marks() != k_whileCapturing)
      failure += "SUBTRACT opens again with marks " + simulated::hex(subtract_marks()) + "; ";
    failure += expect_not_in_effect(host, camera, {{"DARKCALIB SAMPLES", k_darkSamples}});
    return failure + simulated::close_camera(host, camera);
  });
}

// A dark start the camera refuses answers the camera's code, and the corrections and the trigger
// go back to what the host had.
TEST(iidc2_calibration, a_refused_start_answers_its_code_and_leaves_the_corrections_as_they_were) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    platform::set_environment("ZYRA_SIM_IIDC2_FAULTS", "BGS CONTROL:valuewrite:1");
    std::string failure;
    void* camera = simulated::open_only_camera(host, k_camera, failure);
    platform::set_environment("ZYRA_SIM_IIDC2_FAULTS", "");
    if (camera == nullptr) return failure;
    failure += expect_answer("software trigger", host.set_property(camera, k_triggerSource, k_software), ZYRA_OK);
    failure += expect_answer("capture mode", host.set_property(camera, k_captureMode, k_dark), ZYRA_OK);
    failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, 1), ZYRA_OK);
    failure += expect_answer("start", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRAERR_CAMERAWRITEFAIL);
    failure += expect_writes(log, "BGS MODE", k_bgsMode, {0, 1});
    failure += expect_writes(log, "SHC MODE", k_shcMode, {0, 1});
    failure += expect_writes(log, "TRIGGER SEQUENCE", k_triggerSequence, {126, 0});
    failure += expect_value_of(host, camera, k_subtract, k_on);
    failure += expect_value_of(host, camera, k_shading, k_on);
    return failure + simulated::close_camera(host, camera);
  });
}

// A bank load turns the subtraction off, selects the bank, waits for the camera's load and turns
// it on again; it makes the stored dark image available, which a store then keeps in a bank.
TEST(iidc2_calibration, a_bank_loads_and_stores_once_the_camera_has_finished) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    std::string failure;
    void* camera = simulated::open_only_camera(host, k_camera, failure);
    if (camera == nullptr) return failure;
    failure += expect_answer("load", host.set_property(camera, k_subtractMemory, 2), ZYRA_OK);
    failure += expect_writes(log, "BGS MODE", k_bgsMode, {0, 1});
    failure += expect_writes(log, "BGS BANK SELECTOR", k_bgsBank, {2});
    failure += expect_writes(log, "BGS CONTROL", k_bgsControl, {25});
    failure += expect_value_of(host, camera, k_subtract, k_on);
    if (!is_effective(host, camera, k_storeSubtract)) failure += "the store is not effective after a load; ";
    failure += expect_answer("store", host.set_property(camera, k_storeSubtract, 1), ZYRA_OK);
    failure += expect_writes(log, "BGS BANK SELECTOR", k_bgsBank, {2, 1});
    failure += expect_writes(log, "BGS CONTROL", k_bgsControl, {25, 24});
    return failure + simulated::close_camera(host, camera);
  });
}

// A load the camera never finishes fails with the camera's write code after its bound, and the
// subtraction is on again.
TEST(iidc2_calibration, a_load_that_never_finishes_fails_with_the_subtraction_on_again) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    std::string failure;
    void* camera = open_with_faults(host, "BGS CONTROL:stuck", failure);
    if (camera == nullptr) return failure;
    failure += expect_answer("load", host.set_property(camera, k_subtractMemory, 1), ZYRAERR_CAMERAWRITEFAIL);
    failure += expect_writes(log, "BGS MODE", k_bgsMode, {0, 1});
    failure += expect_value_of(host, camera, k_subtract, k_on);
    return failure + simulated::close_camera(host, camera);
  });
}

// A stop, or a close, while the camera still samples aborts the sampling with command 8, and the
// corrections and the trigger go back; the status worker ends with the capture.
TEST(iidc2_calibration, a_stop_or_close_during_a_calibration_aborts_it) {
  for (const bool closes : {false, true}) {
    SCOPED_TRACE(closes ? "close" : "stop");
    in_fresh_module(analog::k_registryWithBridge, [&](const sim::zyra_host& host, const std::string& log) {
      std::string failure;
      void* camera = open_with_faults(host, "BGS CONTROL:stuck", failure);
      if (camera == nullptr) return failure;
      failure += start_calibration(host, camera, k_dark, ZYRA_OK);
      if (closes) {
        failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
        failure += expect_answer("uninit", host.uninitialize(), ZYRA_OK);
      } else {
        failure += expect_answer("stop", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
      }
      failure += expect_writes(log, "BGS CONTROL", k_bgsControl, {16, 8});
      failure += expect_writes(log, "BGS MODE", k_bgsMode, {0, 1});
      failure += expect_writes(log, "TRIGGER SEQUENCE", k_triggerSequence, {126, 0});
      if (closes) return failure;
      failure += expect_value_of(host, camera, k_subtract, k_on);
      return failure + simulated::close_camera(host, camera);
    });
  }
}

}  // namespace
}  // namespace zyra
