/*
 * Sets up cameras of types 57 to 63, 66 and 67 and checks the state that setup leaves in them. One
 * table-driven test covers what eight of these types share under both cooling letters, and the
 * others cover what depends on model, firmware or info text. Most cameras come from set_up, which
 * takes type, model, firmware and named extras. The type 67 test builds its vexa_camstate by hand,
 * because a command value has to be in place before setup_model runs. No camera is shared between
 * tests, so their order does not matter.
 */
#include <gtest/gtest.h>

#include "letters.h"
#include "sheet_fixture.h"
#include "vexa/timing/scan_speed_model.h"

namespace zyra::z6116_cooled_tests {
namespace {

using namespace sheet_test;

// Expected values for one type. Rows fill it by position and several neighbouring fields are
// int32_t, so a swapped pair still compiles and shows up only as a failed check. waterTarget and
// airTarget are the values expected for cooling "W" and "A".
struct cooled_sheet {
  int32_t type;
  const char* model;
  int32_t size;
  double clock;
  int32_t family, readoutClass;
  exposure_kind internalKind, externalKind;
  readout_speed_kind speedKind;
  int32_t waterTarget, airTarget;
};

constexpr exposure_kind k_aet = exposure_kind::aet_time;
constexpr exposure_kind k_above = exposure_kind::above_line_time;
constexpr exposure_kind k_lines = exposure_kind::hln_hlx_lines;
constexpr readout_speed_kind k_amplifiers = readout_speed_kind::amplifier_speeds;
constexpr readout_speed_kind k_no_speed = readout_speed_kind::none;

// Types 60 and 62 stand apart: readout class 23 comes with the line kinds for both exposure
// sources and with no speed kind. Type 61 also has no speed kind but keeps class 4 and the time
// kinds, so the speed kind cannot be derived from the class.
const cooled_sheet k_sheets[] = {
    {57, "Z6116-13", 512, 11e6, 9, 4, k_aet, k_above, k_amplifiers, -80, -65},
    {58, "Z6116-13", 512, 11e6, 9, 4, k_aet, k_above, k_amplifiers, -80, -65},
    {59, "Z6116-14", 1024, 11e6, 9, 4, k_aet, k_above, k_amplifiers, -70, -55},
    {60, "Z6116-14S", 1024, 11e6, 9, 23, k_lines, k_lines, k_no_speed, -70, -55},
    {61, "Z6116-15S", 128, 22e6, 9, 4, k_aet, k_above, k_no_speed, -80, -65},
    {62, "Z6116-16", 512, 11e6, 9, 23, k_lines, k_lines, k_no_speed, -80, -65},
    {63, "Z6116-23", 512, 22e6, 9, 4, k_aet, k_above, k_amplifiers, -80, -65},
    {67, "Z6116-56", 512, 22e6, 9, 4, k_aet, k_above, k_amplifiers, -80, -65},
};

TEST(z6116_cooled_setups, each_type_states_sensor_clock_kinds_and_cooling_targets) {
  for (const cooled_sheet& sheet : k_sheets) {
    // Each row is set up twice, which makes sixteen cameras from eight rows.
    for (const char* cooling : {"W", "A"}) {
      auto camera = set_up(sheet.type, sheet.model, "2.0", {.cooling = cooling});
      // The trace lasts until the end of the iteration, so a failed check below is reported with
      // its row and cooling letter, such as "59 A".
      SCOPED_TRACE(std::to_string(sheet.type) + " " + cooling);
      bool water = cooling[0] == 'W';
      EXPECT_EQ(camera->m_sensorWidth, sheet.size);
      EXPECT_EQ(camera->m_sensorHeight, sheet.size);
      EXPECT_EQ(camera->m_bitDepth, 16);
      // The clock is compared exactly, so a row has to hold the very double that setup stores.
      EXPECT_EQ(camera->m_timingClock, sheet.clock);
      EXPECT_EQ(camera->m_family, sheet.family);
      EXPECT_EQ(camera->m_readoutClass, sheet.readoutClass);
      EXPECT_EQ(camera->m_exposureKindInternal, sheet.internalKind);
      EXPECT_EQ(camera->m_exposureKindExternal, sheet.externalKind);
      EXPECT_EQ(camera->m_readoutSpeedKind, sheet.speedKind);
      EXPECT_EQ(camera->m_readoutDelay, 0.0015);
      EXPECT_EQ(camera->m_cmdAETTime.get_range().max, 7200);
      // The target is both the upper limit of TST and its default. Type 59 expects -70 with 20 for
      // "W", and -55 with 35 for "A"; the lower limit stays at -100.
      int32_t target = water ? sheet.waterTarget : sheet.airTarget;
      EXPECT_EQ(range_of(camera->m_cmdTST), range_text(-100, target, water ? 20 : 35));
      EXPECT_EQ(camera->m_cmdTST.get_default(), target);
      // Cooling moves these three together: "W" adds the letter F to CSW and leaves FAN
      // unsupported, while "A" drops the letter and supports FAN.
      EXPECT_EQ(letters_of(camera->m_cmdCSW), water ? "FMO" : "MO");
      EXPECT_EQ(camera->m_cmdFAN.is_supported(), !water);
      EXPECT_EQ(camera->m_coolerKind, water ? cooler_kind::csw_target_default : cooler_kind::csw_and_fan);
      EXPECT_EQ(values_of(camera->m_cmdSPX), "1,2,4");
      EXPECT_FALSE(camera->m_cmdOMD.is_supported());
      EXPECT_FALSE(camera->m_cmdCEO.is_supported());
      EXPECT_EQ(range_of(camera->m_cmdACN), "0..10000/1");
    }
  }
}

TEST(z6116_cooled_setups, the_scan_speed_models_trigger_by_start_and_fix_the_subarray_width) {
  auto camera = set_up(59, "Z6116-14", "1.1");
  EXPECT_EQ(letters_of(camera->m_cmdAMD), "ENS");
  EXPECT_EQ(letters_of(camera->m_cmdEMD), "ELS");
  EXPECT_EQ(letters_of(camera->m_cmdSMD), "ANS");
  // The width is held at the full 1024, while the vertical offset can still move. Its largest
  // value is 1024 - 16 = 1008, which leaves one step of 16 below it.
  EXPECT_TRUE(read_only(camera->m_cmdSHW));
  EXPECT_EQ(camera->m_cmdSHW.get_value(), 1024);
  EXPECT_EQ(range_of(camera->m_cmdSVO), "0..1008/16");
  EXPECT_EQ(letters_of(camera->m_cmdESC), "BIM");
  EXPECT_EQ(camera->m_externalSourceLetter, 'B');
  EXPECT_EQ(letters_of(camera->m_cmdSSP), "HMS");
  EXPECT_EQ(camera->m_cmdSSP.get_replywait(), 3000);
  EXPECT_EQ(camera->m_cmdSHM.get_replywait(), 1000);
  EXPECT_EQ(camera->m_cmdAETTime.get_busytime(), 0.105);
  EXPECT_EQ(camera->m_stopDelay, 0.01);
  EXPECT_TRUE(write_only(camera->m_cmdBGDLong));
  EXPECT_EQ(camera->m_cmdBGDLong.get_replywait(), 20000);
  EXPECT_TRUE(camera->m_cmdBGDLong.m_state.has(cmd_state::acquisition));
  EXPECT_TRUE(camera->m_cmdEMW.m_state.has(cmd_state::volatile_value));
  EXPECT_EQ(camera->m_cmdEML.get_default(), 3);
}

TEST(z6116_cooled_setups, the_14_timing_info_threshold_and_lock_follow_firmware_and_model) {
  // Firmware "1.09" counts as lower than "1.1", so the number after the point is not read as a
  // whole number, where 9 would come after 1. The cast looks at the concrete class behind
  // m_timing, which is what changes at this step.
  auto early = set_up(59, "Z6116-14", "1.09");
  EXPECT_TRUE(dynamic_cast<timinginfo_aetsht_Z6116_14v10*>(early->m_timing.get()) != nullptr);
  auto late = set_up(59, "Z6116-14", "1.1", {.info = "1.4r000"});
  EXPECT_TRUE(dynamic_cast<timinginfo_aetsht_Z6116_14v10*>(late->m_timing.get()) == nullptr);
  EXPECT_FALSE(late->m_triggerOptionBits.has(trigger_option::integration_output));

  // Same type, firmware and info text as the camera above; the model alone brings
  // integration_output here.
  auto z53a = set_up(59, "Z6116-53A", "1.1", {.info = "1.4r000"});
  EXPECT_TRUE(z53a->m_triggerOptionBits.has(trigger_option::integration_output));  // below 1.4r001
  EXPECT_FALSE(z53a->m_cmdAMD.is_lock_e());
  // Info text 1.4r001 is the first step above 1.4r000 and no longer gives integration_output. The
  // E lock is expected for this model and not for the one ending in A.
  auto z53 = set_up(59, "Z6116-53", "1.1", {.info = "1.4r001"});
  EXPECT_FALSE(z53->m_triggerOptionBits.has(trigger_option::integration_output));
  EXPECT_TRUE(z53->m_cmdAMD.is_lock_e());
  EXPECT_TRUE(z53->m_readoutOptions.has(readout_option::writable_frame_rate));
}

TEST(z6116_cooled_setups, the_13_shading_store_and_em_block_follow_firmware_and_variant) {
  // At firmware 1.0 the info text decides the capture mode choice: "A10" gives it and "A08" does
  // not. SHM is still unsupported at 1.0 and appears as a write-only command at 1.01.
  auto info_only = set_up(57, "Z6116-13", "1.0", {.info = "A10"});
  EXPECT_TRUE(info_only->m_viewFlags.has(view_option::capture_mode_choice));
  EXPECT_FALSE(info_only->m_cmdSHM.is_supported());
  auto old_info = set_up(57, "Z6116-13", "1.0", {.info = "A08"});
  EXPECT_FALSE(old_info->m_viewFlags.has(view_option::capture_mode_choice));
  auto later = set_up(57, "Z6116-13", "1.01");
  EXPECT_TRUE(write_only(later->m_cmdSHM));
  EXPECT_EQ(later->m_cmdSHM.get_replywait(), 5000);

  EXPECT_TRUE(later->m_cmdREC.is_supported());
  EXPECT_EQ(values_of(later->m_cmdLLS), "1,2");
  EXPECT_FALSE(later->m_cmdEMW.is_supported());
  EXPECT_FALSE(later->m_viewFlags.has(view_option::direct_em_gain_table));
  // Compared with type 57 at 1.01, type 58 at 2.0 gains a third LLS value, EMW support and the
  // direct gain table flag.
  auto v2 = set_up(58, "Z6116-13", "2.0");
  EXPECT_TRUE(v2->m_cmdIPR.is_supported());
  EXPECT_EQ(values_of(v2->m_cmdLLS), "1,2,3");
  EXPECT_TRUE(v2->m_cmdEMW.is_supported());
  EXPECT_TRUE(v2->m_viewFlags.has(view_option::direct_em_gain_table));
  EXPECT_TRUE(v2->m_viewFlags.has(view_option::no_acn_stop));
  EXPECT_EQ(v2->m_cmdAETTime.get_busytime(), 0.033);
}

TEST(z6116_cooled_setups, the_line_mode_models_expose_on_the_edge_only) {
  // Class template deduction turns the literals into const char*, so both pairs have one type
  // although the texts differ in length. The braced list needs that to compile.
  for (auto [type, model] : {std::pair{60, "Z6116-14S"}, std::pair{62, "Z6116-16"}}) {
    auto camera = set_up(type, model);
    SCOPED_TRACE(model);
    EXPECT_EQ(letters_of(camera->m_cmdEMD), "E");
    // With "E" as the only letter there is nothing to choose, and the command is expected to be
    // read-only.
    EXPECT_TRUE(read_only(camera->m_cmdEMD));
    EXPECT_EQ(letters_of(camera->m_cmdAMD), "ENTX");
    EXPECT_EQ(letters_of(camera->m_cmdSMD), "NS");
    EXPECT_FALSE(camera->m_cmdSHO.is_supported());
    EXPECT_TRUE(has_pattern(camera->m_modePatterns, 32, 2));
    EXPECT_TRUE(has_pattern(camera->m_modePatterns, 13));
    EXPECT_FALSE(has_pattern(camera->m_modePatterns, 5));
    EXPECT_TRUE(camera->m_triggerOptionBits.has(trigger_option::tdi_forces_smd_n));
  }
  auto z16 = set_up(62, "Z6116-16");
  EXPECT_EQ(range_of(z16->m_cmdHLN), "600..1200/1");
  EXPECT_EQ(z16->m_cmdSHM.get_replywait(), 5000);
  EXPECT_EQ(values_of(z16->m_cmdBGDLong), "1,2,3,4");
  EXPECT_EQ(z16->m_cellWidth, 16e-6);
}

TEST(z6116_cooled_setups, the_56_has_the_shutter_only_when_its_switch_word_says_so) {
  // 0x400 has just bit 10 set, and 0x3ff has every lower bit set with bit 10 clear. The second
  // word shows that no mix of the lower bits turns ASH on.
  for (int32_t word : {0x400, 0x3ff}) {
    vexa_camstate camera;
    // The word must be stored before setup_model, since setup reads it to decide on ASH. Storing
    // it afterwards would leave the decision already made.
    camera.m_cmdSSW.store_value(word);
    // ASSERT ends the test when setup fails, because the checks below would then read a state that
    // was never filled in.
    ASSERT_TRUE(setup_model(camera, {.model = "Z6116-56", .version = "1.0", .typeCode = 67}));
    EXPECT_EQ(camera.m_cmdASH.is_supported(), word == 0x400) << word;
    EXPECT_EQ(camera.m_captureKind, capture_kind::ash_shutter_start);
    EXPECT_FALSE(camera.m_cmdCAI_I.is_supported());
    EXPECT_TRUE(camera.m_countRangeFlags.has(count_range::aet_from_timing));
    EXPECT_EQ(range_of(camera.m_cmdCEG), "0..1/1");
    EXPECT_EQ(camera.m_cmdOTWCh.get_channelcount(), 3);
    EXPECT_NEAR(camera.m_cmdOTWCh.get_entrydefault(), 0.0139, 1e-12);
  }
}

TEST(z6116_cooled_setups, the_54_keeps_to_its_own_small_setup) {
  // Cooling "W" does not act here as it does for the table's types: FAN stays supported and TST
  // ends in 35, the pair the table test expects for "A".
  auto camera = set_up(66, "Z6116-54", "1.0", {.cooling = "W"});
  EXPECT_EQ(camera->m_family, 2);
  EXPECT_EQ(camera->m_readoutClass, 1);
  EXPECT_EQ(letters_of(camera->m_cmdAMD), "N");
  EXPECT_EQ(range_of(camera->m_cmdEMG), "0..1023/1");
  EXPECT_EQ(range_of(camera->m_cmdTST), "-100..-65/35");
  EXPECT_TRUE(camera->m_cmdFAN.is_supported());
  EXPECT_EQ(camera->m_cmdSSP.get_value(), 'U');
  EXPECT_TRUE(camera->m_capFlags.has(capability::ini_handshake));
  // The members have different types, and the casts give every element the type command*, so that
  // the braced list can be deduced. name() then tells which command failed.
  for (const command* untouched :
       {(command*)&camera->m_cmdESC, (command*)&camera->m_cmdSPX, (command*)&camera->m_cmdSHO,
        (command*)&camera->m_cmdBGC, (command*)&camera->m_cmdOTP})
    EXPECT_FALSE(untouched->is_supported()) << untouched->name();
}

}  // namespace
}  // namespace zyra::z6116_cooled_tests
