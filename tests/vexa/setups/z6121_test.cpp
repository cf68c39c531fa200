/*
 * Sets up cameras of types 71 to 78 and checks how model, firmware, ORG text and info text shape
 * the result. The table test fixes sensor, clock, classes and exposure kinds; the later tests walk
 * through firmware steps, often with the value just below a step beside the one that reaches it.
 * Types 75 and 76 are the exception, with no timing object and no AMD command. Cameras come from
 * set_up, except where an ORG text must be stored by hand before setup_model.
 */
#include <gtest/gtest.h>

#include "letters.h"
#include "sheet_fixture.h"
#include "vexa/timing/shutter_time_model.h"
#include "vexa/timing/two_tap_model.h"

namespace zyra::z6121_tests {
namespace {

using namespace sheet_test;

// Lets the tests pass the whole camera. The call inside is qualified because this function's own
// name hides the one brought in by the using directive.
bool has_pattern(const vexa_camstate& camera, int mode_code) {
  return sheet_test::has_pattern(camera.m_modePatterns, mode_code);
}

// A row is identified by type, model and firmware together, since the same type appears with
// different results.
struct z6121_sheet {
  int32_t type;
  const char* model;
  const char* firmware;
  int32_t width, height;
  double clock;
  int32_t family, readoutClass;
  exposure_kind internalKind, externalKind;
};

// The two type 71 rows differ only in firmware, and the readout class moves from 3 at 1.00 to 4 at
// 1.2. The type 72 rows show the clock following the model, 60e6 against 40e6, and type 74 runs at
// 60e6 for the 502 but 80e6 for the 511 and 512.
const z6121_sheet k_sheets[] = {
    {71, "Z6121-001", "1.2", 2048, 2048, 60e6, 7, 4, exposure_kind::sht_lines, exposure_kind::est_lines},
    {71, "Z6121-001", "1.00", 2048, 2048, 60e6, 7, 3, exposure_kind::sht_lines, exposure_kind::est_lines},
    {72, "Z6121-124", "1.4", 4000, 2672, 60e6, 7, 4, exposure_kind::sht_lines, exposure_kind::est_lines},
    {72, "Z6121-124A-06R212", "1.09", 4000, 2672, 40e6, 7, 4, exposure_kind::sht_lines, exposure_kind::est_lines},
    {73, "Z6121-221", "2.13", 640, 480, 60e6, 7, 5, exposure_kind::sht_lines, exposure_kind::est_lines},
    {73, "Z6121-201-07W220", "1.04", 640, 480, 60e6, 7, 4, exposure_kind::sht_lines, exposure_kind::est_lines},
    {74, "Z6121-502", "1.00", 640, 480, 60e6, 7, 19, exposure_kind::sht_lines, exposure_kind::est_lines},
    {74, "Z6121-511", "3.14", 640, 480, 80e6, 7, 19, exposure_kind::sht_lines, exposure_kind::est_lines},
    {74, "Z6121-512", "1.00", 640, 480, 80e6, 7, 19, exposure_kind::sht_lines, exposure_kind::est_lines},
    {77, "Z6123-01", "1.00", 640, 480, 24e6, 7, 4, exposure_kind::sht_lines, exposure_kind::sht_lines},
    {78, "Z6123-900", "1.00", 640, 480, 24e6, 11, 4, exposure_kind::frame_time, exposure_kind::frame_time},
};

TEST(z6121_setups, each_type_states_its_sensor_clock_classes_and_exposure_kinds) {
  for (const z6121_sheet& sheet : k_sheets) {
    auto camera = set_up(sheet.type, sheet.model, sheet.firmware);
    // The first operand must be a std::string, as two character pointers cannot be added. Firmware
    // belongs in the trace because type and model repeat in the table.
    SCOPED_TRACE(std::string(sheet.model) + " " + sheet.firmware);
    EXPECT_EQ(camera->m_sensorWidth, sheet.width);
    EXPECT_EQ(camera->m_sensorHeight, sheet.height);
    EXPECT_EQ(camera->m_timingClock, sheet.clock);
    EXPECT_EQ(camera->m_family, sheet.family);
    EXPECT_EQ(camera->m_readoutClass, sheet.readoutClass);
    EXPECT_EQ(camera->m_exposureKindInternal, sheet.internalKind);
    EXPECT_EQ(camera->m_exposureKindExternal, sheet.externalKind);
    EXPECT_TRUE(camera->m_timing != nullptr);
  }
}

TEST(z6121_setups, the_shutter_counts_default_to_one_line_below_the_height) {
  auto camera = set_up(71, "Z6121-001", "1.2");
  EXPECT_EQ(range_of(camera->m_cmdSHT), "1..13055/1");
  // One line less than the height: 2048 - 1 = 2047. The offset limit below follows the step
  // instead, 2048 - 8 = 2040, which leaves room for the smallest height of 8.
  EXPECT_EQ(camera->m_cmdSHT.get_default(), 2047);
  EXPECT_EQ(range_of(camera->m_cmdEST), "1..73892/1");
  EXPECT_EQ(range_of(camera->m_cmdSVO), "0..2040/8");
  EXPECT_EQ(range_of(camera->m_cmdSVW), "8..2048/8");
  EXPECT_EQ(letters_of(camera->m_cmdSMD), "ANS");
  EXPECT_EQ(values_of(camera->m_cmdCAI_H), "2048");
  EXPECT_TRUE(read_only(camera->m_cmdCAI_I));
}

TEST(z6121_setups, the_external_modes_follow_model_and_firmware) {
  // For the 201 model the step from 1.03 to 1.04 adds the letter S and pattern 6, while pattern 11
  // is there before and after.
  struct {
    const char* model;
    const char* firmware;
    const char* emd;
    bool fixed9, fixed11, sync6;
  } cases[] = {
      {"Z6121-512", "1.00", "EL", false, false, false},        {"Z6121-201-07W220", "1.04", "EFLS", false, true, true},
      {"Z6121-201-07W220", "1.03", "EFL", false, true, false}, {"Z6121-511", "3.13", "EFLS", true, false, true},
      {"Z6121-001", "1.2", "EFL", true, false, false},
  };
  for (const auto& c : cases) {
    // Index 6 is the first digit after the dash: '2' gives type 73, '5' gives 74 and anything else
    // 71. A row for a model with '1' there would be set up as type 71, so this line has to grow
    // with the table.
    int32_t type = c.model[6] == '2' ? 73 : c.model[6] == '5' ? 74 : 71;
    auto camera = set_up(type, c.model, c.firmware);
    SCOPED_TRACE(std::string(c.model) + " " + c.firmware);
    EXPECT_EQ(letters_of(camera->m_cmdEMD), c.emd);
    EXPECT_EQ(has_pattern(*camera, 9), c.fixed9);
    EXPECT_EQ(has_pattern(*camera, 11), c.fixed11);
    EXPECT_EQ(has_pattern(*camera, 6), c.sync6);
    // Restoring E after S is expected exactly where the sync pattern exists.
    EXPECT_EQ(camera->m_amdRestoreBits.has(amd_restore::restore_e_after_s), c.sync6);
    EXPECT_TRUE(has_pattern(*camera, 14));
  }
}

TEST(z6121_setups, the_0xx_timing_and_subarray_follow_firmware_and_the_org_text) {
  // "1.10" ranks below "1.2" here, so the part after the point is read as decimals and not as the
  // whole number ten. The camera gets readout class 3, as at 1.00.
  auto before_1_2 = set_up(71, "Z6121-001", "1.10");
  EXPECT_EQ(before_1_2->m_vsubarrayClass, 1);
  EXPECT_EQ(letters_of(before_1_2->m_cmdSMD), "NS");
  EXPECT_EQ(before_1_2->m_readoutClass, 3);

  // The model and the ORG text name different models. The 510 still gets its own timing class and
  // a 40e6 clock in place of the 60e6 of the 001.
  auto z510 = set_up(71, "Z6121-510", "1.2", {.org = "Z6121-024"});
  EXPECT_TRUE(dynamic_cast<timinginfo_Z6121_510*>(z510->m_timing.get()) != nullptr);
  EXPECT_EQ(z510->m_shtFromZero, 1);
  EXPECT_EQ(z510->m_timingClock, 40e6);

  // An ORG text of Z6121-024 gives the 001 the same exposure time control as a camera whose model
  // is the 024. The last camera, with neither, shows that the feature does not come with the type.
  auto org_024 = set_up(71, "Z6121-001", "1.2", {.org = "Z6121-024"});
  EXPECT_TRUE(org_024->m_featureOptions.has(feature_option::exposure_time_control));
  auto plain = set_up(71, "Z6121-024", "1.2");
  EXPECT_TRUE(plain->m_featureOptions.has(feature_option::exposure_time_control));
  auto other = set_up(71, "Z6121-001", "1.2");
  EXPECT_FALSE(other->m_featureOptions.has(feature_option::exposure_time_control));
}

TEST(z6121_setups, an_org_text_counts_only_while_org_is_readable) {
  vexa_camstate camera;
  // The text is stored before setup, but nothing here makes ORG readable. Setup must then ignore
  // it: the clock stays at 60e6 and m_shtFromZero at 0, where the 510 has 40e6 and 1.
  camera.m_cmdORG.store_value("Z6121-510");
  ASSERT_TRUE(setup_model(camera, {.model = "Z6121-001", .version = "1.2", .typeCode = 71}));
  EXPECT_FALSE(dynamic_cast<timinginfo_Z6121_510*>(camera.m_timing.get()) != nullptr);
  EXPECT_EQ(camera.m_timingClock, 60e6);
  EXPECT_EQ(camera.m_shtFromZero, 0);
}

TEST(z6121_setups, the_1xx_longest_exposure_and_binnings_follow_the_firmware) {
  // Each row changes something against the one before: 1.09 sets the limit of 10, 1.1 cuts binning
  // to 1 and moves the SMD default from S to N, 1.3 raises the limit to 30 and cuts TNS, and 1.4
  // makes CAI_B read-only.
  struct {
    const char* firmware;
    double maxExposure;
    const char* spx;
    const char* tns;
    char smdDefault;
    bool caiBReadOnly;
  } cases[] = {
      {"1.08", 0, "1,2,4,8", "1,2", 'S', false}, {"1.09", 10, "1,2,4,8", "1,2", 'S', false},
      {"1.1", 10, "1", "1,2", 'N', false},       {"1.3", 30, "1", "1", 'N', false},
      {"1.4", 30, "1", "1", 'N', true},
  };
  for (const auto& c : cases) {
    auto camera = set_up(72, "Z6121-124", c.firmware);
    SCOPED_TRACE(c.firmware);
    EXPECT_EQ(camera->m_maxExposureFirmware, c.maxExposure);
    EXPECT_EQ(values_of(camera->m_cmdSPX), c.spx);
    EXPECT_EQ(values_of(camera->m_cmdTNS), c.tns);
    EXPECT_EQ(camera->m_cmdSMD.get_default(), c.smdDefault);
    EXPECT_EQ(read_only(camera->m_cmdCAI_B), c.caiBReadOnly);
    // The format table flag is missing exactly where the limit is 30, in the rows for 1.3 and 1.4,
    // so it needs no column of its own.
    EXPECT_EQ(camera->m_viewFlags.has(view_option::format_table_a), c.maxExposure != 30);
    EXPECT_TRUE(camera->m_featureOptions.has(feature_option::exposure_time_control));
  }
  // Same type and firmware as the second row, and the same limit of 10. The longer model text adds
  // the cooler and the pacing, and takes exposure time control away.
  auto cooled = set_up(72, "Z6121-124A-06R212", "1.09");
  EXPECT_EQ(cooled->m_coolerKind, cooler_kind::csw_cooler);
  EXPECT_EQ(cooled->m_maxExposureFirmware, 10);
  EXPECT_DOUBLE_EQ(cooled->m_pacingTime, 0.675);
  EXPECT_EQ(cooled->m_replyTimeoutMode, 1);
  EXPECT_EQ(cooled->m_requeryMode, 1);
  EXPECT_FALSE(cooled->m_featureOptions.has(feature_option::exposure_time_control));
}

TEST(z6121_setups, the_5xx_reads_its_board_text_only_on_the_fast_models) {
  // The two numbers in the info text act separately. On the 511 and 512 a first number of 3.13
  // turns on the tap limit while 3.12 does not, and a second number of 2.50 brings the modulus
  // down to 2 while 2.49 leaves it at 8. The 502 has modulus 2 and no tap limit.
  struct {
    const char* model;
    const char* firmware;
    const char* info;
    int32_t modulus;
    bool tapLimit;
  } cases[] = {
      {"Z6121-502", "1.00", "3.12", 2, false},
      {"Z6121-511", "3.13", "3.12", 8, false},
      {"Z6121-511", "3.14", "3.13-2.50", 2, true},
      {"Z6121-512", "1.00", "3.13-2.49", 8, true},
  };
  for (const auto& c : cases) {
    auto camera = set_up(74, c.model, c.firmware, {.info = c.info});
    SCOPED_TRACE(std::string(c.model) + " " + c.info);
    EXPECT_EQ(camera->m_hsizeModulus, c.modulus);
    // The line width multiple is 8 only with modulus 8; with modulus 2 it is 0, not 2.
    EXPECT_EQ(camera->m_lineWidthMultiple, c.modulus == 8 ? 8 : 0);
    EXPECT_EQ(camera->m_optionBits.has(output_option::binning_tap_limit), c.tapLimit);
    EXPECT_TRUE(read_only(camera->m_cmdCAI_B));
    EXPECT_EQ(camera->m_frameBundleKind, frame_bundle_kind::one);
  }
}

TEST(z6121_setups, the_221_cooler_fan_comes_with_firmware_2_13) {
  auto late = set_up(73, "Z6121-221", "2.13");
  EXPECT_EQ(late->m_coolerKind, cooler_kind::fan_only);
  EXPECT_TRUE(late->m_cmdFAN.is_supported());
  EXPECT_EQ(late->m_estFollowsSht, 1);
  // One firmware step lower, at 2.12, there is no FAN command.
  auto early = set_up(73, "Z6121-221", "2.12");
  EXPECT_FALSE(early->m_cmdFAN.is_supported());
  EXPECT_TRUE(late->m_capFlags.has(capability::full_frame_is_no_subarray));
}

TEST(z6121_setups, the_boards_have_no_timing_and_no_commands) {
  for (int32_t type : {75, 76}) {
    auto camera = set_up(type, type == 75 ? "BOARD01" : "BOARD02");
    EXPECT_EQ(camera->m_timing, nullptr);
    EXPECT_EQ(camera->m_family, 1);
    // The unsigned suffix matches the unsigned mask and avoids a comparison between signed and
    // unsigned values.
    EXPECT_EQ(camera->m_channelMask, 1024u);
    EXPECT_FALSE(camera->m_cmdAMD.is_supported());
    // With no timing object the query has to report failure, so nothing may be read from range.
    timing_range range;
    EXPECT_FALSE(camera->get_exposure_range(range));
  }
}

TEST(z6121_setups, the_z6123_models) {
  auto z6123 = set_up(77, "Z6123-01");
  EXPECT_EQ(letters_of(z6123->m_cmdEMD), "ELST");
  EXPECT_TRUE(read_only(z6123->m_cmdESC));
  EXPECT_EQ(z6123->m_cmdESC.get_value(), 'I');
  EXPECT_TRUE(z6123->m_cmdHVC.m_state.has(cmd_state::volatile_value));
  EXPECT_EQ(z6123->m_cmdHVC.get_replywait(), 4000);
  EXPECT_EQ(z6123->m_sensitivity2Kind, sensitivity_kind::fixed_on_or_hvn);
  EXPECT_EQ(z6123->m_serialTimeoutMs, 2000);
  EXPECT_EQ(range_of(z6123->m_cmdSVW), "8..480/8");

  auto video = set_up(78, "Z6123-900");
  EXPECT_FALSE(video->m_cmdAMD.is_lock_z());  // the restore mode replaces the Z lock
  // The default and the saved letter differ on purpose of the check: AMD starts at 'Z' while 'N'
  // is held as the saved value.
  EXPECT_EQ(video->m_cmdAMD.get_default(), 'Z');
  EXPECT_EQ(video->m_cmdAMD.get_saved(), 'N');
  EXPECT_EQ(video->m_frameTimeUs, 33333);
  EXPECT_EQ(video->m_channelMask, 0u);
  EXPECT_EQ(video->m_connectorLetters[3], 'C');
  EXPECT_EQ(range_of(video->m_cmdRATLong), "1..20000000/1");
  // The 900 has pattern 16 and lacks pattern 14, which every model in the external mode test has.
  EXPECT_TRUE(has_pattern(*video, 16));
  EXPECT_FALSE(has_pattern(*video, 14));
}

}  // namespace
}  // namespace zyra::z6121_tests
