/*
 * Checks the TDI cameras of types 81 to 83 and 87 to 98: first the values a whole table of types
 * must state, then the branches that model text, firmware, reported size or attached unit open
 * within one type. Every camera comes from set_up, whose optional last argument supplies the
 * answers the camera would give, such as width, height, original model or unit. Those answers take
 * effect during the setup, so they are passed in and not stored afterwards. Ranges are compared as
 * text of the form minimum..maximum/step.
 */
#include <gtest/gtest.h>

#include "sheet_fixture.h"

namespace zyra::z50101_tdi_tests {
namespace {

using namespace sheet_test;

// Looks up the slot of a mode code and tells whether a pattern is stored there. Some codes own
// more than one slot, and ordinal picks among them, counting from 1. The code and ordinal must
// name an existing slot, because the lookup result is dereferenced directly.
bool has_pattern(const vexa_camstate& camera, int mode_code, int ordinal = 1) {
  return camera.m_modePatterns[static_cast<size_t>(*slot_of_mode(mode_code, ordinal))].has_value();
}

// Expected values for one type. The HLN range is kept as text, so minimum, maximum and step are
// checked in one comparison: 600..65535/3 also fixes the step of 3.
struct tdi_sheet {
  int32_t type;
  const char* model;
  const char* firmware;
  int32_t width, height;
  double clock;
  int32_t readoutClass;
  const char* hln;
  double readoutDelay;
};

// Sizes, clocks, line-period ranges and delays as the family's data sheets give them.
const tdi_sheet k_sheets[] = {
    {81, "Z50101-201", "1.10", 2048, 128, 30e6, 1, "600..65535/1", 0.001},
    {83, "Z50101-506", "1.0", 2048, 128, 30e6, 1, "3300..65535/1", 0.001},
    {87, "Z50101-520", "2.10", 1024, 128, 30e6, 1, "600..65535/3", 0.001},
    {88, "Z50101-527", "1.00", 2048, 128, 30e6, 29, "600..65646/1", 2e-5},
    {89, "Z50101-528", "1.00", 768, 256, 301.25e6, 30, "1506..60250/1", 1506 / 301.25e6},
    {90, "Z50101-401", "2.30", 2048, 128, 30e6, 24, "600..65646/1", 2e-5},
    {91, "Z50101-401", "0.90", 2048, 128, 30e6, 22, "3000..65535/1", 0.0012},
    {92, "Z50101-506", "1.1", 2048, 81, 30e6, 21, "3000..65535/1", 0.0012},
    {93, "Z50101-701A", "1.11", 4096, 128, 30e6, 25, "300..65646/1", 1e-5},
    {94, "Z50101-801", "1.00", 2048, 128, 30e6, 26, "600..65646/1", 2e-5},
    {95, "Z50101-A01", "1.00", 2048, 128, 30e6, 24, "600..65535/1", 2e-5},
    {97, "Z50101-E01", "1.00", 2048, 128, 30e6, 28, "300..65535/1", 1e-5},
};

TEST(z50101_tdi_setups, each_type_states_its_sensor_clock_line_period_and_delay) {
  for (const tdi_sheet& sheet : k_sheets) {
    // The same 2048 x 128 answer is offered to every type. Rows with another size, such as 768 x
    // 256 for type 89 or 2048 x 81 for type 92, thus also prove that those types keep their own
    // size whatever the camera reports.
    auto camera = set_up(sheet.type, sheet.model, sheet.firmware, {.width = 2048, .height = 128});
    SCOPED_TRACE(sheet.type);
    EXPECT_EQ(camera->m_sensorWidth, sheet.width);
    EXPECT_EQ(camera->m_sensorHeight, sheet.height);
    EXPECT_EQ(camera->m_bitDepth, 12);
    EXPECT_EQ(camera->m_timingClock, sheet.clock);
    EXPECT_EQ(camera->m_readoutClass, sheet.readoutClass);
    EXPECT_EQ(camera->m_family, 10);
    EXPECT_EQ(range_of(camera->m_cmdHLN), sheet.hln);
    // For type 89 the delay is its shortest line period in seconds, 1506 clocks at 301.25 MHz or
    // just under 5 microseconds. It is a quotient, hence the tolerant comparison.
    EXPECT_DOUBLE_EQ(camera->m_readoutDelay, sheet.readoutDelay);
    EXPECT_TRUE(camera->m_timing != nullptr);
    EXPECT_EQ(camera->m_lineBundleMax, 65536);
    // The family has no single pattern common to all rows, so one of the two slots of mode 36 or
    // the slot of mode 28 is enough.
    EXPECT_TRUE(has_pattern(*camera, 28) || has_pattern(*camera, 36) || has_pattern(*camera, 36, 2));
  }
}

TEST(z50101_tdi_setups, the_201_line_period_follows_model_and_firmware) {
  struct {
    const char* model;
    const char* firmware;
    const char* hln;
  } cases[] = {
      {"Z50101-201", "1.01", "1000..65535/1"},
      {"Z50101-201", "1.02", "600..65535/1"},
      {"Z50101-201", "1.10", "600..65535/1"},
      {"Z50101-501", "1.01", "600..65535/1"},
  };
  // The 1000-clock minimum needs both conditions, model 201 and firmware before 1.02. The 501 with
  // the same 1.01 starts at 600 already.
  for (const auto& c : cases) {
    auto camera = set_up(81, c.model, c.firmware);
    EXPECT_EQ(range_of(camera->m_cmdHLN), c.hln) << c.model << " " << c.firmware;
    // The default has to move along with the minimum. A fixed 600 would lie below the range that
    // starts at 1000.
    EXPECT_EQ(camera->m_cmdHLN.get_default(), camera->m_cmdHLN.get_range()->min);
  }
}

TEST(z50101_tdi_setups, the_201_takes_its_size_from_the_camera_only_when_both_answers_are_there) {
  struct {
    int32_t width, height;
    int32_t expectWidth, expectHeight;
  } cases[] = {{1024, 96, 1024, 96}, {1024, 0, 2048, 128}, {0, 0, 2048, 128}, {-1024, 96, 2048, 128}};
  // Width and height are accepted as a pair and must both be positive. 1024 x 0 and -1024 x 96
  // each fall back to the full 2048 x 128 instead of mixing a reported value with a built-in one.
  for (const auto& c : cases) {
    auto camera = set_up(81, "Z50101-201", "1.02", {.width = c.width, .height = c.height});
    EXPECT_EQ(camera->m_sensorWidth, c.expectWidth) << c.width << "x" << c.height;
    EXPECT_EQ(camera->m_sensorHeight, c.expectHeight);
  }
  // Type 83 ignores the reported size altogether, even when the pair is complete.
  auto early_506 = set_up(83, "Z50101-506", "1.0", {.width = 1024, .height = 96});
  EXPECT_EQ(early_506->m_sensorWidth, 2048);
  EXPECT_TRUE(early_506->m_cmdSFD.is_allowed('O'));
}

TEST(z50101_tdi_setups, the_701_depth_and_corrections_follow_model_and_firmware) {
  struct {
    const char* model;
    const char* firmware;
    const char* ads;
    uint32_t channelMask;
    bool corrections, syncPattern, oneFrame;
  } cases[] = {
      {"Z50101-701A", "1.00", "8", 0x100000, false, false, false},
      {"Z50101-701B", "1.10", "12", 0x220000, true, false, false},
      {"Z50101-701B", "1.11", "12", 0x220000, true, true, true},
  };
  // Firmware 1.10 and 1.11 separate two calibration forms. Both have the corrections, but 1.10
  // restricts kind 3 to internal mode, while 1.11 replaces that with one-frame calibration, the
  // sync pattern of mode 32 and a capture bundle of 256.
  for (const auto& c : cases) {
    auto camera = set_up(93, c.model, c.firmware);
    SCOPED_TRACE(c.firmware);
    EXPECT_EQ(values_of(camera->m_cmdADS), c.ads);
    EXPECT_EQ(camera->m_channelMask, c.channelMask);
    EXPECT_EQ(camera->m_cmdBGC.is_supported(), c.corrections);
    EXPECT_EQ(camera->m_cmdSHM.get_replywait(), c.corrections ? 4000 : 0);
    // The defer flag is the inverse of correction support: 1 when the camera has no corrections of
    // its own and 0 when it has.
    EXPECT_EQ(camera->m_deferCorrections, c.corrections ? 0 : 1);
    EXPECT_EQ(has_pattern(*camera, 32), c.syncPattern);
    EXPECT_EQ(camera->m_calibOptionBits.has(calib_option::one_frame_normal), c.oneFrame);
    EXPECT_EQ(camera->m_calibOptionBits.has(calib_option::kind3_internal_only), c.corrections && !c.oneFrame);
    EXPECT_EQ(camera->m_captureBundleHeight, c.oneFrame ? 256 : 0);
    EXPECT_EQ(camera->m_lineBundleDefault, 512);
  }
  // The model here lacks the letter, so the 8-bit depth comes from the original model text.
  // Firmware 1.11 does not raise it to 12.
  auto org_named = set_up(93, "Z50101-701", "1.11", {.org = "Z50101-701A"});
  EXPECT_EQ(values_of(org_named->m_cmdADS), "8");
  // The text begins like a 701B but continues with 02, and that alone takes away ADS, SSP and
  // CAI_I. A prefix test for 701B must not catch it first.
  auto second = set_up(93, "Z50101-701B02", "1.11");
  EXPECT_FALSE(second->m_cmdADS.is_supported());
  EXPECT_FALSE(second->m_cmdSSP.is_supported());
  EXPECT_FALSE(second->m_cmdCAI_I.is_supported());
}

TEST(z50101_tdi_setups, the_c01_line_period_follows_its_width) {
  // The minimum line period scales with the width: 320 clocks for 4096 columns and half of that,
  // 160, for 2048. Height is not reported here, so 256 is the type's own value.
  for (auto [width, hln] : {std::pair{4096, 320}, std::pair{2048, 160}}) {
    auto camera = set_up(96, "Z50101-C01", "1.00", {.width = width});
    EXPECT_EQ(camera->m_sensorWidth, width);
    EXPECT_EQ(camera->m_sensorHeight, 256);
    EXPECT_EQ(range_of(camera->m_cmdHLN), range_text(hln, 65535, 1));
    EXPECT_EQ(camera->m_cmdHLN.get_default(), hln);
    // fixed_default marks the HLN default of the C01. The E01 below, which also takes its width
    // from the camera, must not carry the mark.
    EXPECT_TRUE(camera->m_cmdHLN.m_options.has(cmd_option::fixed_default));
    EXPECT_EQ(values_of(camera->m_cmdLVW), "64,128,192,256");
    EXPECT_EQ(camera->m_cmdLVW.get_default(), 256);
    EXPECT_EQ(camera->m_cmdLTD.tables_in_use(), 1);
    EXPECT_TRUE(write_only(camera->m_cmdBGSChar));
    EXPECT_EQ(camera->m_cmdBGN.get_default(), 1024);
    EXPECT_EQ(camera->m_cmdBGN.get_valuelist().size(), 17u);
  }
  auto e01 = set_up(97, "Z50101-E01", "1.00", {.width = 4096});
  EXPECT_EQ(e01->m_sensorWidth, 4096);
  EXPECT_FALSE(e01->m_cmdLVW.is_supported());
  EXPECT_EQ(e01->m_cmdBGDLong.get_replywait(), 25000);
  EXPECT_EQ(e01->m_cmdSHPLong.get_replywait(), 10000);
  EXPECT_FALSE(e01->m_cmdHLN.m_options.has(cmd_option::fixed_default));
}

TEST(z50101_tdi_setups, the_jig_knows_only_the_511_and_still_completes_with_another_unit) {
  // The jig has no sensor data under its own name; the unit answer selects them. At 10 MHz the
  // default of 62 clocks is a line of 6.2 microseconds, within limits of 3.3 and 488.3.
  auto known = set_up(98, "Z50101JIG", "1.00", {.unit = "Z50101-511"});
  EXPECT_EQ(known->m_sensorWidth, 2048);
  EXPECT_EQ(known->m_sensorHeight, 1024);
  EXPECT_EQ(known->m_bitDepth, 10);
  EXPECT_EQ(known->m_timingClock, 10e6);
  EXPECT_EQ(known->m_readoutClass, 1);
  EXPECT_EQ(range_of(known->m_cmdHLN), "33..4883/1");
  EXPECT_EQ(known->m_cmdHLN.get_default(), 62);
  EXPECT_EQ(known->m_lineBundleDefault, 1024);
  EXPECT_EQ(known->m_cmdSHM.get_replywait(), 2000);

  // An unknown unit leaves width, clock and ranges at zero, but the setup still runs to its end:
  // readout class 31 is set and a timing object exists. Code using such a camera cannot take a
  // non-null m_timing as a sign of a nonzero clock.
  auto other = set_up(98, "Z50101JIG", "1.00", {.unit = "Z50101-512"});
  EXPECT_EQ(other->m_sensorWidth, 0);
  EXPECT_EQ(other->m_timingClock, 0);
  EXPECT_EQ(other->m_readoutClass, 31);
  EXPECT_EQ(range_of(other->m_cmdHLN), "0..0/1");
  EXPECT_EQ(other->m_cmdAETTime.get_range().max, 0);
  EXPECT_TRUE(other->m_timing != nullptr);
  EXPECT_EQ(other->m_lineBundleDefault, 0);
}

TEST(z50101_tdi_setups, the_401_early_firmware_branches) {
  struct {
    const char* firmware;
    const char* sht;
    bool intervalOffset;
  } cases[] = {{"0.90", "256..50200/1", false}, {"0.90a", "128..25000/1", true}, {"0.90A", "128..25000/1", true}};
  for (const auto& c : cases) {
    auto camera = set_up(91, "Z50101-401", c.firmware);
    SCOPED_TRACE(c.firmware);
    EXPECT_EQ(range_of(camera->m_cmdSHT), c.sht);
    EXPECT_EQ(camera->m_cmdAMD.is_allowed('I'), !c.intervalOffset);
    EXPECT_EQ(camera->m_timingFlags.has(timing_option::svb_line_interval), c.intervalOffset);
    EXPECT_EQ(camera->m_lineIntervalOffset, c.intervalOffset ? 1.9e-5 : 0);
    EXPECT_EQ(has_pattern(*camera, 4), !c.intervalOffset);
    EXPECT_EQ(has_pattern(*camera, 40), c.intervalOffset);
  }
}

TEST(z50101_tdi_setups, the_401_corrections_follow_its_firmware) {
  struct {
    const char* firmware;
    bool memories, kind3, oneFrame, hlnMinimum;
  } cases[] = {{"1.90", false, true, false, true},
               {"2.10", true, true, false, true},
               {"2.20", true, false, true, true},
               {"2.30", true, false, true, false}};
  // The features switch at different versions. Memories are there by 2.10, kind 3 gives way to
  // one-frame calibration at 2.20, and the HLN minimum during calibration is dropped at 2.30. In
  // no row are kind 3 and one-frame calibration set together.
  for (const auto& c : cases) {
    auto camera = set_up(90, "Z50101-401", c.firmware);
    SCOPED_TRACE(c.firmware);
    EXPECT_EQ(camera->m_cmdBGDLong.is_supported(), c.memories);
    EXPECT_EQ(camera->m_cmdADS.is_supported(), c.memories);
    EXPECT_EQ(camera->m_memoryResendFlag, c.memories ? 1 : 0);
    EXPECT_EQ(camera->m_calibOptionBits.has(calib_option::kind3_internal_only), c.kind3);
    EXPECT_EQ(camera->m_calibOptionBits.has(calib_option::one_frame_normal), c.oneFrame);
    EXPECT_EQ(camera->m_calibOptionBits.has(calib_option::hln_minimum_during_calib), c.hlnMinimum);
  }
}

TEST(z50101_tdi_setups, only_the_506_of_type_92_calibrates_on_the_camera) {
  // The 506 appears under two types in this family: firmware 1.0 is set up as type 83 above and
  // 1.1 as type 92. The 516 shares type 92 but must end with no calibration kind.
  auto z506 = set_up(92, "Z50101-506", "1.1");
  auto z516 = set_up(92, "Z50101-516", "1.0");
  EXPECT_TRUE(z506->m_cmdBGC.is_supported());
  EXPECT_FALSE(z516->m_cmdBGC.is_supported());
  EXPECT_EQ(z516->m_calibKind, calib_kind::none);
  EXPECT_TRUE(has_pattern(*z516, 36, 2) && has_pattern(*z516, 38, 2) && has_pattern(*z516, 7));
  // 81 is the sensor height of type 92, so the default SVB covers every line.
  EXPECT_EQ(z516->m_cmdSVB.get_default(), 81);
}

TEST(z50101_tdi_setups, the_528_sets_gain_and_offset_of_all_twelve_taps_under_the_plain_name) {
  auto camera = set_up(89, "Z50101-528");
  // Gain and offset go through the same checks by pointer. The pointers refer to members of the
  // camera, which has to outlive the loop.
  for (cmd_long_ch* per_tap : {&camera->m_cmdCEGCh, &camera->m_cmdCEOCh}) {
    EXPECT_EQ(per_tap->get_channelcount(), 12);
    EXPECT_EQ(per_tap->suffix(), "");
    EXPECT_TRUE(readable(*per_tap) && writable(*per_tap));
  }
  EXPECT_EQ(range_of(camera->m_cmdCEOCh), "0..1023/1");
  // The default is read for the selected channel, so select_channel must succeed first. With a
  // count of 12, index 12 is still valid, which means the taps do not end at 11; index 0 must be
  // selectable as well and carry the same default.
  for (int32_t tap : {0, 1, 12}) {
    ASSERT_TRUE(camera->m_cmdCEOCh.select_channel(tap));
    EXPECT_EQ(camera->m_cmdCEOCh.get_default(), 128) << tap;
    ASSERT_TRUE(camera->m_cmdCEGCh.select_channel(tap));
    EXPECT_EQ(camera->m_cmdCEGCh.get_default(), 0) << tap;
  }
}

}  // namespace
}  // namespace zyra::z50101_tdi_tests
