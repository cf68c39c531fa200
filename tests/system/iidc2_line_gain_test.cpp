// The gain group of the second-generation line sensors over IIDC2, through the module: the
// CoaXPress camera's tap gains and user gain tables, the USB 3 camera's per-channel contrast gain
// with its gain factors, and the real-time gain correction whose regions wait for it to go on.
#include <gtest/gtest.h>

#include <cstdint>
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

constexpr const char* k_coaxial = "Z50173-01";
constexpr const char* k_usb3 = "Z50161-01";

constexpr uint32_t k_contrastGain = 0x00300120;
constexpr uint32_t k_directGainMode = 0x00300160;
constexpr uint32_t k_tapCount = 0x00380FF0;
constexpr uint32_t k_storeTable = 0x00380F30;
constexpr uint32_t k_loadTable = 0x00380F40;
constexpr uint32_t k_rtgcMode = 0x00300170;
constexpr uint32_t k_rtgcLevel = 0x00300180;
constexpr uint32_t k_rtgcInterval = 0x00300190;
constexpr uint32_t k_rtgcRegions = 0x003001A0;
constexpr uint32_t tap_gain(uint32_t i) { return 0x00381000 + 0x10 * i; }
constexpr uint32_t region_hpos(uint32_t i) { return 0x00301000 + 0x10 * i; }
constexpr uint32_t region_hsize(uint32_t i) { return 0x00302000 + 0x10 * i; }
constexpr double k_on = 2;
constexpr uint32_t k_readable = 0x10000;
constexpr uint32_t k_writable = 0x20000;

// ARRAY OF GAIN's elements: after the header, its one dimension word (CoaXPress) or two (USB 3),
// and the scale and limits.
constexpr uint64_t k_gainArray = group_base(4) + 0x1400;
constexpr uint64_t coax_gain_element(uint64_t i) { return k_gainArray + 32 + 4 * i; }
constexpr uint64_t usb_gain_element(uint64_t i) { return k_gainArray + 36 + 4 * i; }
constexpr uint64_t k_gainTableNumber = group_base(44) + 0x60 + 28;
constexpr uint64_t k_gainTableControl = group_base(44) + 0x40 + 28;
constexpr uint64_t k_rtgcModeValue = group_base(29) + 0x300 + 28;
constexpr uint64_t k_rtgcLevelValue = group_base(29) + 0x320 + 28;
constexpr uint64_t k_rtgcAreasValue = group_base(29) + 0x380 + 28;
// Region r of the correction: after the count word and the ten limit words.
constexpr uint64_t region_word0(uint64_t r) { return group_base(29) + 0x3A0 + 56 + 16 * r; }

std::optional<zyra_propattr> attributes(const sim::zyra_host& host, void* camera, uint32_t id) {
  zyra_propattr attr{.size = sizeof(zyra_propattr), .id = static_cast<int32_t>(id)};
  if (request(host, camera, ZYRAFN_PROP_GETATTR, static_cast<int32_t>(id), &attr, sizeof attr) < 0) return std::nullopt;
  return attr;
}

// One tap of four taps of one channel: NUMBER OF TAPCALIB says 4, each tap gain is written to its
// element of the gain array and read back; CONTRAST GAIN is not offered beside them.
TEST(iidc2_line_gain, the_coaxial_tap_gains_write_their_elements) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    std::string failure;
    void* camera = simulated::open_only_camera(host, k_coaxial, failure);
    if (camera == nullptr) return failure;
    const std::optional<zyra_propattr> count = attributes(host, camera, k_tapCount);
    if (!count || (count->attribute & k_writable) != 0) failure += "NUMBER OF TAPCALIB is not read-only; ";
    failure += expect_value(host, camera, "NUMBER OF TAPCALIB", k_tapCount, 4);
    const std::optional<zyra_propattr> contrast = attributes(host, camera, k_contrastGain);
    if (contrast && (contrast->attribute & k_readable) != 0) failure += "CONTRAST GAIN is offered beside the taps; ";
    const std::optional<zyra_propattr> last = attributes(host, camera, tap_gain(3));
    if (!last) return failure + "TAPCALIB GAIN[3] is missing; " + simulated::close_camera(host, camera);
    if (last->min != 0 || last->max != 240) failure += "TAPCALIB GAIN[3] does not span 0 to 240; ";
    const struct {
      uint32_t tap;
      uint32_t gain;
    } writes[] = {{0, 17}, {3, 200}, {1, 1}};
    for (const auto& each : writes) {
      const std::string name = "TAPCALIB GAIN[" + std::to_string(each.tap) + "]";
      failure += set_or_fail(host, camera, name.c_str(), tap_gain(each.tap), each.gain);
      failure += expect_written(log, name.c_str(), coax_gain_element(each.tap), each.gain);
      failure += expect_value(host, camera, name.c_str(), tap_gain(each.tap), each.gain);
    }
    return failure + simulated::close_camera(host, camera);
  });
}

// A camera that counts more taps than there are tap properties: the count names only those that
// exist, and the last of them is offered.
TEST(iidc2_line_gain, a_tap_count_past_the_tap_properties_names_only_those) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    platform::set_environment("ZYRA_SIM_REGISTER_VALUES", "0x14140C=300");  // ARRAY OF GAIN's dimension
    void* camera = simulated::open_only_camera(host, k_coaxial, failure);
    platform::set_environment("ZYRA_SIM_REGISTER_VALUES", "");
    if (camera == nullptr) return failure;
    failure += expect_value(host, camera, "NUMBER OF TAPCALIB", k_tapCount, 256);
    const std::optional<zyra_propattr> count = attributes(host, camera, k_tapCount);
    if (!count || count->max != 256) failure += "NUMBER OF TAPCALIB reaches past 256; ";
    const std::optional<zyra_propattr> last = attributes(host, camera, tap_gain(255));
    if (!last || (last->attribute & k_readable) == 0) failure += "TAPCALIB GAIN[255] is not offered; ";
    return failure + simulated::close_camera(host, camera);
  });
}

// A camera that refuses the element leaves the tap gain the host reads as the camera has it.
TEST(iidc2_line_gain, a_refused_tap_gain_keeps_the_old_value) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    // The first element write goes through, the second is refused.
    platform::set_environment("ZYRA_SIM_IIDC2_FAULTS", "ARRAY OF GAIN:write:2=writefail");
    void* camera = simulated::open_only_camera(host, k_coaxial, failure);
    if (camera == nullptr) return failure;
    failure += set_or_fail(host, camera, "TAPCALIB GAIN[2] 40", tap_gain(2), 40);
    failure +=
        expect_answer("TAPCALIB GAIN[2] refused", host.set_property(camera, tap_gain(2), 90), ZYRAERR_INVALIDPARAM);
    platform::set_environment("ZYRA_SIM_IIDC2_FAULTS", "");
    failure += expect_value(host, camera, "TAPCALIB GAIN[2]", tap_gain(2), 40);
    return failure + simulated::close_camera(host, camera);
  });
}

// The tables store the camera's current tap gains and give them back; a camera that refuses the
// control leaves the memory property as it was.
TEST(iidc2_line_gain, a_user_gain_table_gives_the_stored_tap_gains_back) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    std::string failure;
    // The store and the load go through, the next store is refused.
    platform::set_environment("ZYRA_SIM_IIDC2_FAULTS", "USER GAIN TABLE CONTROL:valuewrite:3=writefail");
    void* camera = simulated::open_only_camera(host, k_coaxial, failure);
    if (camera == nullptr) return failure;
    const std::optional<zyra_propattr> tables = attributes(host, camera, k_storeTable);
    if (!tables || tables->max != 3) failure += "the tables do not run 0 to 3; ";
    failure += set_or_fail(host, camera, "TAPCALIB GAIN[1] 60", tap_gain(1), 60);
    failure += set_or_fail(host, camera, "STORE TAP CALIB DATA TO MEMORY 2", k_storeTable, 2);
    failure += expect_written(log, "USER GAIN TABLE NUMBER", k_gainTableNumber, 2);
    failure += expect_written(log, "USER GAIN TABLE CONTROL", k_gainTableControl, 24);
    failure += set_or_fail(host, camera, "TAPCALIB GAIN[1] 5", tap_gain(1), 5);
    failure += set_or_fail(host, camera, "TAP CALIB DATA MEMORY 2", k_loadTable, 2);
    failure += expect_written(log, "USER GAIN TABLE CONTROL", k_gainTableControl, 25);
    failure += expect_value(host, camera, "TAPCALIB GAIN[1] loaded", tap_gain(1), 60);
    failure += expect_answer("a refused store", host.set_property(camera, k_storeTable, 1), ZYRAERR_CAMERAWRITEFAIL);
    platform::set_environment("ZYRA_SIM_IIDC2_FAULTS", "");
    failure += expect_value(host, camera, "STORE TAP CALIB DATA TO MEMORY", k_storeTable, 2);
    return failure + simulated::close_camera(host, camera);
  });
}

// The CoaXPress camera shows its real-time correction but takes none of it from the host: the
// write is refused and the property keeps what the camera has.
TEST(iidc2_line_gain, the_coaxial_real_time_correction_is_not_written) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    std::string failure;
    void* camera = simulated::open_only_camera(host, k_coaxial, failure);
    if (camera == nullptr) return failure;
    failure += expect_value(host, camera, "REALTIME GAIN CORRECT LEVEL", k_rtgcLevel, 1);
    failure +=
        expect_answer("REALTIME GAIN CORRECT LEVEL 5", host.set_property(camera, k_rtgcLevel, 5), ZYRAERR_UNREACH);
    failure += expect_value(host, camera, "REALTIME GAIN CORRECT LEVEL", k_rtgcLevel, 1);
    if (last_written(log, k_rtgcLevelValue)) failure += "REAL TIME GAIN CORRECTION LEVEL was written; ";
    // The CoaXPress view has no interval list of its own: nothing to choose.
    const std::optional<zyra_propattr> interval = attributes(host, camera, k_rtgcInterval);
    if (!interval || (interval->attribute & k_writable) != 0) failure += "the interval is not read-only; ";
    return failure + simulated::close_camera(host, camera);
  });
}

// The line-only CoaXPress camera has a plain GAIN and no gain array: CONTRAST GAIN takes GAIN's
// range and value, one value and no channel elements, and no tap gains are offered. The view does
// not write it, so a write is refused and the camera's value stays.
TEST(iidc2_line_gain, the_coaxial_plain_gain_shows_its_range_without_elements) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    constexpr uint64_t k_gainValue = group_base(4) + 0x60 + 28;
    std::string failure;
    platform::set_environment("ZYRA_SIM_REGISTER_VALUES", "0x14007C=30");
    void* camera = simulated::open_only_camera(host, "Z50173-01-LINE", failure);
    platform::set_environment("ZYRA_SIM_REGISTER_VALUES", "");
    if (camera == nullptr) return failure;
    const std::optional<zyra_propattr> contrast = attributes(host, camera, k_contrastGain);
    if (!contrast) return failure + "CONTRAST GAIN is missing; " + simulated::close_camera(host, camera);
    if (contrast->min != 0 || contrast->max != 240) failure += "CONTRAST GAIN does not span GAIN's 0 to 240; ";
    failure += expect_value(host, camera, "CONTRAST GAIN", k_contrastGain, 30);
    if (host.get_property(camera, k_contrastGain + 1)) failure += "CONTRAST GAIN has a channel element; ";
    if (const std::optional<zyra_propattr> tap = attributes(host, camera, tap_gain(0));
        tap && (tap->attribute & k_readable) != 0)
      failure += "a tap gain is offered; ";
    failure += expect_answer("CONTRAST GAIN 100", host.set_property(camera, k_contrastGain, 100), ZYRAERR_UNREACH);
    failure += expect_value(host, camera, "CONTRAST GAIN after the refusal", k_contrastGain, 30);
    if (last_written(log, k_gainValue)) failure += "GAIN was written; ";
    return failure + simulated::close_camera(host, camera);
  });
}

struct direct_gain_case {
  const char* what;
  uint32_t element;  // 0 sets every channel
  double factor;     // what the host writes
  uint32_t written;  // the register value each channel's first tap takes
  double shown;      // the factor CONTRAST GAIN shows
};

class usb3_direct_gain : public testing::TestWithParam<direct_gain_case> {};

// The table of gain factors 1/16 to 8 in doublings: a factor takes the register of the first
// entry not below it, and shows that entry.
TEST_P(usb3_direct_gain, a_gain_factor_writes_its_register_and_shows_its_entry) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    const direct_gain_case& each = GetParam();
    std::string failure;
    void* camera = simulated::open_only_camera(host, k_usb3, failure);
    if (camera == nullptr) return failure;
    failure += expect_value(host, camera, "DIRECT GAIN MODE", k_directGainMode, 1);
    failure += set_or_fail(host, camera, "DIRECT GAIN MODE ON", k_directGainMode, k_on);
    failure += set_or_fail(host, camera, each.what, k_contrastGain + each.element, each.factor);
    for (uint32_t channel = 0; channel < 2; ++channel) {
      if (each.element != 0 && channel != each.element - 1) continue;
      const std::string name = "channel " + std::to_string(channel) + "'s gain";
      failure += expect_written(log, name.c_str(), usb_gain_element(channel), each.written);
    }
    failure += expect_value(host, camera, "CONTRAST GAIN", k_contrastGain + each.element, each.shown);
    return failure + simulated::close_camera(host, camera);
  });
}

INSTANTIATE_TEST_SUITE_P(iidc2_line_gain, usb3_direct_gain,
                         testing::Values(direct_gain_case{"between entries", 1, 0.3, 3, 0.5},
                                         direct_gain_case{"past the last entry", 2, 100, 7, 8},
                                         direct_gain_case{"every channel at once", 0, 2, 5, 2}),
                         [](const testing::TestParamInfo<direct_gain_case>& info) {
                           std::string name = info.param.what;
                           for (char& c : name)
                             if (c == ' ') c = '_';
                           return name;
                         });

// A camera that opens with the dark and shading corrections and its real-time correction on: the
// correction, its level and its regions are in effect from the start.
TEST(iidc2_line_gain, the_real_time_correction_the_camera_opens_with_is_in_effect) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    void* camera = open_with_registers(host, k_usb3, "0x2D01BC=1;0x2D02BC=1;0x2D031C=1", failure);
    if (camera == nullptr) return failure;
    failure += expect_value(host, camera, "REALTIME GAIN CORRECT MODE", k_rtgcMode, k_on);
    failure += expect_in_effect(host, camera,
                                {{"REALTIME GAIN CORRECT MODE", k_rtgcMode},
                                 {"REALTIME GAIN CORRECT LEVEL", k_rtgcLevel},
                                 {"NUMBER OF REALTIME GAIN CORRECT REGION", k_rtgcRegions},
                                 {"REALTIME GAIN CORRECT REGION HPOS[0]", region_hpos(0)}});
    return failure + simulated::close_camera(host, camera);
  });
}

// The real-time correction counts only under both corrections: a camera of either view that opens
// with it on but the corrections off shows it, its settings and its regions not in effect; on the
// CoaXPress view the corrections on put them in effect.
TEST(iidc2_line_gain, the_real_time_correction_counts_under_both_corrections_only) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    const struct {
      const char* model;
      bool corrected;
    } cases[] = {{k_usb3, false}, {k_coaxial, false}, {k_coaxial, true}};
    for (const auto& each : cases) {
      const char* registers = each.corrected ? "0x2D01BC=1;0x2D02BC=1;0x2D031C=1" : "0x2D01BC=0;0x2D02BC=0;0x2D031C=1";
      void* camera = open_with_registers(host, each.model, registers, failure);
      if (camera == nullptr) return failure;
      failure += expect_value(host, camera, "REALTIME GAIN CORRECT MODE", k_rtgcMode, k_on);
      failure += expect_effect(host, camera,
                               {{"REALTIME GAIN CORRECT MODE", k_rtgcMode},
                                {"REALTIME GAIN CORRECT LEVEL", k_rtgcLevel},
                                {"NUMBER OF REALTIME GAIN CORRECT REGION", k_rtgcRegions},
                                {"REALTIME GAIN CORRECT REGION HPOS[0]", region_hpos(0)},
                                {"REALTIME GAIN CORRECT REGION HSIZE[0]", region_hsize(0)}},
                               each.corrected);
      failure += simulated::close_camera(host, camera);
    }
    return failure;
  });
}

// Regions whose limits the camera does not give again are not marked: switched on, the correction
// is in effect, and its regions, whose limits do not read in that refresh, stay as they were, not
// in effect. The region array's 53rd read is one of that refresh's reads of the limits.
TEST(iidc2_line_gain, regions_whose_limits_do_not_read_are_left_unmarked) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    platform::set_environment("ZYRA_SIM_IIDC2_FAULTS", "ARRAY OF REAL TIME GAIN CORRECTION REGION:read:53=readfail");
    std::string failure;
    void* camera = open_with_registers(host, k_usb3, "0x2D01BC=1;0x2D02BC=1", failure);
    platform::set_environment("ZYRA_SIM_IIDC2_FAULTS", "");
    if (camera == nullptr) return failure;
    failure += expect_not_in_effect(host, camera, {{"REALTIME GAIN CORRECT REGION HPOS[0]", region_hpos(0)}});
    failure += set_or_fail(host, camera, "REALTIME GAIN CORRECT MODE ON", k_rtgcMode, k_on);
    failure += expect_in_effect(host, camera, {{"REALTIME GAIN CORRECT MODE", k_rtgcMode}});
    failure += expect_not_in_effect(host, camera,
                                    {{"REALTIME GAIN CORRECT REGION HPOS[0]", region_hpos(0)},
                                     {"REALTIME GAIN CORRECT REGION HSIZE[0]", region_hsize(0)}});
    return failure + simulated::close_camera(host, camera);
  });
}

// While the correction is off, a region the host sets waits in the module; switching it on
// writes the count and the region; a level the camera lacks is refused.
TEST(iidc2_line_gain, the_usb3_regions_reach_the_camera_when_the_correction_goes_on) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    std::string failure;
    void* camera = simulated::open_only_camera(host, k_usb3, failure);
    if (camera == nullptr) return failure;
    failure += expect_value(host, camera, "REALTIME GAIN CORRECT REGION HPOS[1]", region_hpos(1), 1024);
    failure += set_or_fail(host, camera, "NUMBER OF REALTIME GAIN CORRECT REGION 3", k_rtgcRegions, 3);
    failure += set_or_fail(host, camera, "REALTIME GAIN CORRECT REGION HPOS[2] 128", region_hpos(2), 128);
    if (last_written(log, k_rtgcAreasValue) || last_written(log, region_word0(2)))
      failure += "the regions reached the camera while the correction was off; ";
    failure += set_or_fail(host, camera, "REALTIME GAIN CORRECT MODE ON", k_rtgcMode, k_on);
    failure += expect_written(log, "NUMBER OF REAL TIME GAIN CORRECTION AREAS", k_rtgcAreasValue, 3);
    failure += expect_written(log, "region 2's position", region_word0(2), 128);
    failure += expect_written(log, "REAL TIME GAIN CORRECTION MODE", k_rtgcModeValue, 1);
    failure += expect_value(host, camera, "REALTIME GAIN CORRECT REGION HPOS[2]", region_hpos(2), 128);
    // Now on: the size goes out at once.
    failure += set_or_fail(host, camera, "REALTIME GAIN CORRECT REGION HSIZE[0] 512", region_hsize(0), 512);
    failure += expect_written(log, "region 0's size", region_word0(0) + 4, 512);
    failure += set_or_fail(host, camera, "REALTIME GAIN CORRECT LEVEL 5", k_rtgcLevel, 5);
    failure += expect_written(log, "REAL TIME GAIN CORRECTION LEVEL", k_rtgcLevelValue, 5);
    failure +=
        expect_answer("REALTIME GAIN CORRECT LEVEL 3", host.set_property(camera, k_rtgcLevel, 3), ZYRAERR_INVALIDVALUE);
    failure += expect_value(host, camera, "REALTIME GAIN CORRECT LEVEL", k_rtgcLevel, 5);
    return failure + simulated::close_camera(host, camera);
  });
}

// A region set while the correction was off stays out while the count leaves it out; a larger
// count brings it: region 3 goes out with the count of 4.
TEST(iidc2_line_gain, a_larger_region_count_brings_its_new_regions) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    std::string failure;
    void* camera = simulated::open_only_camera(host, k_usb3, failure);
    if (camera == nullptr) return failure;
    failure += set_or_fail(host, camera, "REALTIME GAIN CORRECT REGION HPOS[3] 2000", region_hpos(3), 2000);
    failure += set_or_fail(host, camera, "REALTIME GAIN CORRECT MODE ON", k_rtgcMode, k_on);
    if (last_written(log, region_word0(3))) failure += "region 3 went out with a count of 1; ";
    failure += set_or_fail(host, camera, "NUMBER OF REALTIME GAIN CORRECT REGION 4", k_rtgcRegions, 4);
    failure += expect_written(log, "NUMBER OF REAL TIME GAIN CORRECTION AREAS", k_rtgcAreasValue, 4);
    failure += expect_written(log, "region 3's position", region_word0(3), 2000);
    return failure + simulated::close_camera(host, camera);
  });
}

}  // namespace
}  // namespace zyra
