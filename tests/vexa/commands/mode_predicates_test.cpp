/*
 * Derives the camera's mode code and what follows from it, such as internal, external or
 * synchronous operation and the exposure kind, from the letters of several commands. A signature
 * built from the effective letters and the trigger state is compared with stored patterns, and
 * only some slots are tried for a given trigger state or readout class. When none matches, the
 * result is the ordinary mode 2, or 36 for the special readout class. The later tests change one
 * input at a time on the same camera, so their checks depend on order.
 */
#include <gtest/gtest.h>

#include "../state_fixture.h"
#include "vexa/commands/camera_state.h"

namespace zyra {
namespace {

struct mode_camera : ::testing::Test {
  mode_camera() {
    // The patterns are emptied so that a match can come only from what a test fills in itself.
    for (auto& slot : camera.m_modePatterns) slot.reset();
    give(camera.m_cmdAMD, "NESTLWDR", 'N');
    give(camera.m_cmdEMD, "ELS", 'E');
  }
  void fill(int32_t mode_code, vexa_modepattern pattern, int ordinal = 1) {
    // The mode code and ordinal must name an existing slot, because the lookup result is
    // dereferenced directly. The ordinal picks among several slots of one mode.
    camera.m_modePatterns[static_cast<size_t>(*slot_of_mode(mode_code, ordinal))] = pattern;
  }
  vexa_camstate camera;
};

TEST_F(mode_camera, without_patterns_the_mode_is_ordinary_or_the_special_normal) {
  camera.m_cmdAMD.store_value('E');
  camera.m_triggerState = 3;
  EXPECT_EQ(camera.get_modecode(), 2);
  camera.m_readoutClass = 39;
  EXPECT_EQ(camera.get_modecode(), 36);
}

TEST_F(mode_camera, the_trigger_state_picks_which_slots_are_tried) {
  fill(4, {.amd = 'E', .emd = 'E', .triggerState = 2});
  // Fields left out of a pattern match anything, which is why this slot still matches below after
  // "EMD" has changed to 'L'. The mode 4 pattern names 'E' and drops out at that point.
  fill(13, {.amd = 'E'});  // any trigger state, but only tried in trigger state 4
  camera.m_cmdAMD.store_value('E');
  camera.m_triggerState = 3;
  EXPECT_EQ(camera.get_modecode(), 4);
  camera.m_cmdEMD.store_value('L');
  EXPECT_EQ(camera.get_modecode(), 2);
  camera.m_triggerState = 4;
  EXPECT_EQ(camera.get_modecode(), 13);
}

TEST_F(mode_camera, a_pending_letter_counts_before_it_is_sent) {
  fill(8, {.amd = 'S', .triggerState = 2});
  camera.m_triggerState = 3;
  EXPECT_EQ(camera.get_modecode(), 2);
  camera.m_cmdAMD.set_pending('S');
  EXPECT_EQ(camera.get_modecode(), 8);
  EXPECT_TRUE(camera.is_start_mode());
}

TEST_F(mode_camera, the_signature_trigger_state_follows_the_trigger_and_the_master_pulse) {
  give(camera.m_cmdESC, "IP", 'I');
  give(camera.m_cmdPMD, "NS", 'S');
  give(camera.m_cmdPSC, "IM", 'I');
  struct row {
    int32_t triggerState;
    bool emulated;
    char esc;
    char psc;
    int32_t expected;
  };
  // State 1 counts only with the emulation thread, 1 instead of 0. In state 4 "ESC" 'P' gives 3,
  // but "PSC" 'M' brings it down to 1. In state 3 the "ESC" letter decides between 3 and 2,
  // whatever "PSC" says here.
  const row rows[] = {
      {1, false, 'P', 'I', 0}, {1, true, 'I', 'I', 1}, {0, true, 'P', 'I', 3},
      {2, false, 'P', 'I', 1}, {4, true, 'P', 'I', 3}, {4, true, 'P', 'M', 1},
      {3, true, 'P', 'M', 3},  {3, true, 'I', 'M', 2}, {5, true, 'I', 'I', 0},
  };
  for (const row& r : rows) {
    camera.m_triggerState = r.triggerState;
    camera.m_capFlags.set(capability::emulation_thread, r.emulated);
    camera.m_cmdESC.store_value(r.esc);
    camera.m_cmdPSC.store_value(r.psc);
    EXPECT_EQ(camera.get_modepattern().triggerState, r.expected) << r.triggerState << r.esc << r.psc;
  }
  // The master-pulse mark makes "ESC" 'P' state 3 whatever the trigger state.
  camera.m_featureOptions.set(feature_option::esc_p_master_pulse);
  // The trigger state is still 5 from the last row, which gave 0, so the 3 can come only from the
  // mark and the letter.
  camera.m_cmdESC.store_value('P');
  EXPECT_EQ(camera.get_modepattern().triggerState, 3);
}

TEST_F(mode_camera, patterns_of_any_trigger_state_match_but_a_second_state_needs_it) {
  camera.m_cmdAMD.store_value('T');
  give(camera.m_cmdTMD, "IES", 'E');
  camera.m_triggerState = 1;  // not emulated: signature state 0
  // The signature state is 0 and this pattern asks for 2, so the letters alone do not make it
  // match. The second slot of the same mode names no state and does.
  fill(31, {.amd = 'T', .tmd = 'E', .triggerState = 2});
  EXPECT_EQ(camera.get_modecode(), 2);
  fill(31, {.amd = 'T', .tmd = 'E'}, 2);
  EXPECT_EQ(camera.get_modecode(), 31);
}

TEST_F(mode_camera, special_readout_classes_try_their_own_slots) {
  camera.m_cmdAMD.store_value('T');
  give(camera.m_cmdTMD, "I", 'I');
  fill(28, {.amd = 'T', .tmd = 'I'});
  camera.m_readoutClass = 39;
  EXPECT_EQ(camera.get_modecode(), 36);  // the line slots are not tried

  give(camera.m_cmdSMD, "NB", 'B');
  camera.m_readoutClass = 21;
  camera.m_cmdAMD.store_value('N');
  // Readout class 21 reaches this slot while "SMD" is 'B'. Class 22 tries a different set, so the
  // same filled slot no longer counts after the switch.
  fill(36, {.amd = 'N'}, 2);  // slot 39
  EXPECT_EQ(camera.get_modecode(), 36);
  camera.m_readoutClass = 22;  // tries slots 35, 32, 34: none is filled
  EXPECT_EQ(camera.get_modecode(), 2);
  fill(38, {.amd = 'N'});  // slot 32
  EXPECT_EQ(camera.get_modecode(), 38);
  // With "SMD" off 'B' the class's own slots are skipped, and the filled slot 32 has no effect.
  camera.m_cmdSMD.store_value('N');
  EXPECT_EQ(camera.get_modecode(), 2);
}

TEST_F(mode_camera, one_model_of_class_7_is_ordinary_with_smd_i) {
  fill(46, {.amd = 'L'});
  camera.m_cmdAMD.store_value('L');
  give(camera.m_cmdSMD, "IN", 'I');
  camera.m_readoutClass = 7;
  // The exception needs this exact string: with only the last digit changed, the filled pattern
  // for mode 46 applies again.
  camera.m_cmdCAI_T.store_value("Z6102-41SF-09C355");
  EXPECT_EQ(camera.get_modecode(), 2);
  camera.m_cmdCAI_T.store_value("Z6102-41SF-09C356");
  EXPECT_EQ(camera.get_modecode(), 46);
}

TEST_F(mode_camera, families_decide_what_is_internal_external_and_synchronous) {
  give(camera.m_cmdTMD, "IE", 'I');
  give(camera.m_cmdWMD, "IERS", 'I');
  camera.m_family = 5;
  camera.m_cmdAMD.store_value('T');
  EXPECT_TRUE(camera.is_internal_mode());
  EXPECT_FALSE(camera.is_sync_mode());  // "TMD" is readable and not 'E'
  // "TMD" still holds 'I', but a command that cannot be read is not consulted, so 'T' alone now
  // means synchronous.
  camera.m_cmdTMD.m_state.clear(cmd_state::readable);
  EXPECT_FALSE(camera.is_internal_mode());
  EXPECT_TRUE(camera.is_sync_mode());

  camera.m_family = 18;
  camera.m_cmdAMD.store_value('W');
  EXPECT_TRUE(camera.is_internal_mode());
  camera.m_cmdWMD.store_value('R');
  EXPECT_TRUE(camera.is_sync_mode());
  camera.m_cmdWMD.store_value('E');
  EXPECT_TRUE(camera.is_external_mode());

  // For this family the letters that "AMD" offers decide, not the one it holds: taking 'E' away
  // and leaving 'N' and 'R' makes it synchronous.
  camera.m_family = 22;
  EXPECT_FALSE(camera.is_sync_mode());  // "AMD" offers 'E'
  camera.m_cmdAMD.clear_letters();
  camera.m_cmdAMD.allow_letters("NR");
  EXPECT_TRUE(camera.is_sync_mode());

  camera.m_family = 0;
  EXPECT_TRUE(camera.is_internal_mode());
  EXPECT_FALSE(camera.is_external_mode());
}

TEST_F(mode_camera, the_exposure_parts_follow_the_capability_bits) {
  EXPECT_TRUE(camera.counts_overlap_part());
  EXPECT_FALSE(camera.keeps_command_minimum());
  // The first bit acts in internal mode and the second in external mode. Family 0 is internal, so
  // only the overlap changes; with family 12 and 'E' the two answers swap.
  camera.m_capFlags.set(capability::overlap_uncounted_internal);
  camera.m_capFlags.set(capability::command_floor_external);
  EXPECT_FALSE(camera.counts_overlap_part());  // family 0 is internal
  EXPECT_FALSE(camera.keeps_command_minimum());
  camera.m_family = 12;
  camera.m_cmdAMD.store_value('E');
  EXPECT_TRUE(camera.counts_overlap_part());
  EXPECT_TRUE(camera.keeps_command_minimum());
  // This bit drops the overlap part in external mode too, where the one set earlier did not.
  camera.m_capFlags.set(capability::overlap_uncounted_no_usw);
  EXPECT_FALSE(camera.counts_overlap_part());
}

TEST_F(mode_camera, exposure_kinds_follow_the_mode) {
  give(camera.m_cmdSMD, "NA", 'A');
  // The configured kind is only a starting point that the letters and supported commands resolve:
  // 3 while "FBL" is unsupported, 26 once it is supported, and 8 when "AMD" turns to 'T'.
  camera.m_exposureKindInternal = static_cast<exposure_kind>(16);
  EXPECT_EQ(camera.get_exposurekind(), 3);
  camera.m_cmdSMD.store_value('N');
  EXPECT_EQ(camera.get_exposurekind(), 3);
  camera.m_cmdFBL.set_supported();
  EXPECT_EQ(camera.get_exposurekind(), 26);
  camera.m_cmdAMD.store_value('T');
  EXPECT_EQ(camera.get_exposurekind(), 8);

  camera.m_family = 12;  // internal only with 'N'
  camera.m_cmdAMD.store_value('E');
  camera.m_exposureKindExternal = static_cast<exposure_kind>(37);
  EXPECT_EQ(camera.get_exposurekind(), 37);
  camera.m_cmdEMD.store_value('S');
  EXPECT_EQ(camera.get_exposurekind(), 3);
  camera.m_exposureKindExternal = static_cast<exposure_kind>(12);
  // "EMD" still holds 'S', which gave 3 just before, so this mode takes precedence over the
  // letter. The grabber-timed capability set next wins over both.
  camera.m_uswMode = 2;
  EXPECT_EQ(camera.get_exposurekind(), 30);
  camera.m_capFlags.set(capability::grabber_timed_exposure);
  EXPECT_EQ(camera.get_exposurekind(), 10);
}

TEST_F(mode_camera, internal_kinds_resolve_by_the_letters) {
  give(camera.m_cmdSMD, "NSB", 'N');
  struct row {
    exposure_kind kind;
    char amd;
    char smd;
    int32_t expected;
  };
  using enum exposure_kind;
  // The internal resolution is called directly, so rows with 'E' are resolved here as well,
  // without the external kind. Paired rows change one letter: "SMD" 'S' against 'N' turns
  // sht_or_fixed from 1 into 6.
  const row rows[] = {
      {hln_or_fbl, 'T', 'N', 8},   {hln_or_fbl_b, 'N', 'N', 5},      {sht_or_fixed, 'N', 'S', 1},
      {sht_or_fixed, 'N', 'N', 6}, {hln_hlx_frames, 'N', 'N', 2},    {hln_hlx_frames, 'E', 'N', 28},
      {clocks_1200, 'N', 'N', 2},  {clocks_1200, 'T', 'N', 39},      {hln_by_amd_i, 'N', 'B', 19},
      {hln_by_amd_i, 'N', 'N', 6}, {hln_or_line_time, 'E', 'N', 27}, {aet_emd_min, 'T', 'N', 3},
      {sht_count, 'N', 'N', 36},
  };
  for (const row& r : rows) {
    camera.m_exposureKindInternal = r.kind;
    camera.m_cmdAMD.store_value(r.amd);
    camera.m_cmdSMD.store_value(r.smd);
    EXPECT_EQ(camera.get_internal_exposurekind(), r.expected) << static_cast<int32_t>(r.kind) << r.amd << r.smd;
  }
}

TEST_F(mode_camera, small_tests_of_the_mode_commands) {
  EXPECT_EQ(vexa_camstate::letter_pair_code('H', 'O'), 3);
  EXPECT_EQ(vexa_camstate::letter_pair_code('L', 'O'), 1);
  EXPECT_EQ(camera.get_fbl_command(), nullptr);
  // The command is offered as soon as its range is to be read again, even though it has not been
  // marked supported here.
  camera.m_cmdFBL.m_state.set(cmd_state::range_reread);
  EXPECT_EQ(camera.get_fbl_command(), &camera.m_cmdFBL);
  fill(14, {.amd = 'E'});
  EXPECT_TRUE(camera.has_mode14_pattern());
  camera.clear_mode14_pattern();
  EXPECT_FALSE(camera.has_mode14_pattern());
  give(camera.m_cmdSMD, "NA", 'N');
  // The option limits 'A' to internal mode. Family 12 is internal only with 'N', so storing 'E'
  // withdraws it.
  camera.m_setupOptionBits.set(setup_option::smd_a_internal_only);
  camera.m_family = 12;
  EXPECT_TRUE(camera.can_use_smd_a());
  camera.m_cmdAMD.store_value('E');
  EXPECT_FALSE(camera.can_use_smd_a());
}

}  // namespace
}  // namespace zyra
