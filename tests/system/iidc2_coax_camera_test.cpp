// Second-generation IIDC2 cameras on coaxial links through the module: every simulated model opens
// with its texts, closes and opens again, and an open is refused for a configuring camera, link
// registers that disagree, a limited version the camera does not take and a grabber that needs
// newer firmware, in that order. A camera recalibrates its offset by itself in a capture of its own.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "analog_camera.h"
#include "iidc2_register_log.h"
#include "platform/time.h"
#include "simulated_camera.h"
#include "zyra/host.h"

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

}  // namespace
}  // namespace zyra
