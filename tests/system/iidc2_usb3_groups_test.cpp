// The property groups of a second-generation USB 3 camera through the module: the timing figures
// and system figures it shows, the master pulse, whose settings reach their registers, the frame bundle's number, and
// the refused writes of the master pulse, the bundle and the gain, which leave the property as it
// was.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "analog_camera.h"
#include "iidc2_register_log.h"
#include "platform/time.h"
#include "simulated_camera.h"
#include "zyra/host.h"
#include "zyra/propattr.h"

namespace zyra {
namespace {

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

constexpr uint32_t k_effective = 0x8000;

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

}  // namespace
}  // namespace zyra
