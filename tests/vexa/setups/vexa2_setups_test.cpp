/*
 * Sets up VEXA2 cameras from their identification answers and compares the resulting state with
 * expected values. A table covers what varies between models, such as sensor size, readout
 * classes, clock and cooling target, and the tests after it look at single models with a feature
 * of their own. Several use pairs of firmware or option texts that differ slightly, so that the
 * exact condition behind a branch is pinned. The state is inspected straight after setup, before
 * any default is taken as a current value.
 */
#include "vexa/setups/vexa2_setups.h"

#include <gtest/gtest.h>

#include "identified_camera.h"

namespace zyra::vexa2_setups_tests {
namespace {

using namespace identified_setup;

// The pattern expected in mode 12 when the pulse-width form is present; both the type 9 camera
// with option "M" and the 41SF model are compared with it.
constexpr vexa_modepattern k_emd_u{.amd = 'E', .emd = 'U', .triggerState = 2};

// What the data sheet of each model states about its size, readout and cooling target.
struct vexa2_sheet {
  // Only this member goes into set_up; all the others are expected results.
  identified_camera id;
  // The size after setup, which need not be the reported one. The "Z6101-98-24KAS2-07U796" row
  // reports 1344 by 1024 and must end at 2048 by 2048.
  int32_t width, height;
  int32_t readoutClass, hsubarray, vsubarray;
  double clock;
  // Minimum, maximum, step and default of the cooling target, as limits_of returns them. Four
  // zeros stand for a command that has no range and a default of 0.
  offered_range tst;
  range_dialect tstDialect;
};

TEST(vexa2_setups, each_model_has_its_size_readout_and_cooling_target) {
  // Some rows come in pairs to isolate one condition: type 17 at "2.0" and "2.1" differs only in
  // the range dialect, while type 30 at "3.00" and "2.10" differs in size, readout class and
  // subarray classes. Rows with a reported size of 1 by 1 show that the setup puts its own size in
  // place of the answer.
  const vexa2_sheet sheets[] = {
      {{.type = 9, .model = "Z6101-98"}, 1280, 1024, 4, 2, 2, 1e7, {0, 0, 0, 0}, range_dialect::none},
      {{.type = 10, .model = "Z6101-98-24KAS2-07U796", .width = 1344, .height = 1024},
       2048,
       2048,
       15,
       8,
       8,
       1e7,
       {-100, 50, 5, -50},
       range_dialect::question},
      {{.type = 17, .model = "Z6101-98-24LW2", .version = "2.0", .width = 1344, .height = 1024},
       1344,
       1024,
       4,
       2,
       2,
       1e7,
       {-90, 0, 5, -75},
       range_dialect::none},
      {{.type = 17, .model = "Z6101-98-24LW2", .version = "2.1", .width = 1344, .height = 1024},
       1344,
       1024,
       4,
       2,
       2,
       1e7,
       {-90, 0, 5, -75},
       range_dialect::question},
      {{.type = 12, .model = "Z6101-98-24LA", .width = 1344, .height = 1024},
       1344,
       1024,
       4,
       2,
       2,
       1e7,
       {-55, 0, 5, -55},
       range_dialect::none},
      {{.type = 13, .model = "Z6101-64-24W", .width = 640, .height = 480},
       640,
       480,
       4,
       1,
       1,
       1e7,
       {-40, 0, 5, -40},
       range_dialect::none},
      {{.type = 30, .model = "Z6102-22-26WDS", .width = 1024, .height = 1024},
       1024,
       1024,
       4,
       2,
       2,
       625000,
       {-100, 0, 5, -80},
       range_dialect::none},
      {{.type = 11, .model = "Z6102-52-12WDS", .width = 1024, .height = 1024},
       1024,
       1024,
       4,
       2,
       2,
       1e7,
       {-50, 23, 1, -50},
       range_dialect::none},
      {{.type = 31, .model = "Z6102-20-24WDS", .width = 1, .height = 1},
       4096,
       4096,
       15,
       8,
       8,
       1e7,
       {-60, 0, 5, -60},
       range_dialect::question},
      {{.type = 30, .model = "Z6102-51-24WDS-08Z058", .version = "3.00", .width = 1, .height = 1},
       1232,
       1136,
       35,
       1,
       1,
       1e7,
       {-80, 0, 5, -60},
       range_dialect::question},
      {{.type = 30, .model = "Z6102-51-24WDS-08Z058", .version = "2.10", .width = 1, .height = 1},
       1744,
       1648,
       15,
       8,
       8,
       1e7,
       {-80, 0, 5, -60},
       range_dialect::question},
      {{.type = 18, .model = "Z6101-98ER"}, 1344, 1024, 4, 2, 2, 1e7, {0, 0, 0, 0}, range_dialect::none},
      {{.type = 20, .model = "Z6101-98HR", .version = "1.0B"},
       4000,
       2624,
       7,
       2,
       2,
       1e8,
       {-80, 0, 5, -30},
       range_dialect::none},
      {{.type = 20, .model = "Z6102-41S-05R036", .version = "1.0B"},
       4000,
       2624,
       7,
       2,
       2,
       1e8,
       {-80, 0, 5, -50},
       range_dialect::none},
      {{.type = 23, .model = "Z6101-98XAR", .width = 1024, .height = 512},
       1024,
       512,
       3,
       1,
       1,
       312500,
       {-60, 50, 5, -60},
       range_dialect::question},
  };
  for (const vexa2_sheet& sheet : sheets) {
    // The version may be null, and appending a null pointer to a string is undefined, so an empty
    // text takes its place.
    SCOPED_TRACE(std::string(sheet.id.model) + " " + (sheet.id.version ? sheet.id.version : ""));
    auto camera = set_up(sheet.id);
    EXPECT_EQ(camera->m_sensorWidth, sheet.width);
    EXPECT_EQ(camera->m_sensorHeight, sheet.height);
    EXPECT_EQ(camera->m_readoutClass, sheet.readoutClass);
    EXPECT_EQ(camera->m_hsubarrayClass, sheet.hsubarray);
    EXPECT_EQ(camera->m_vsubarrayClass, sheet.vsubarray);
    EXPECT_EQ(camera->m_timingClock, sheet.clock);
    // All four numbers are compared at once by the defaulted equality of offered_range, so a wrong
    // default fails as well as a wrong limit.
    EXPECT_EQ(limits_of(camera->m_cmdTST), sheet.tst);
    EXPECT_EQ(camera->m_cmdTST.m_dialect, sheet.tstDialect);
    EXPECT_EQ(camera->m_family, 9);
    EXPECT_TRUE(camera->m_timing != nullptr);
  }
}

// Type 16 stands here for the frame that several models share; the tests below mostly check where
// a model departs from it.
TEST(vexa2_setups, the_common_frame_offers_the_exposure_trigger_and_region_commands) {
  auto camera = set_up({.type = 16, .model = "Z6101-98-24LA2", .width = 1344, .height = 1024});
  EXPECT_EQ(camera->m_cmdAETTime.get_range().min, 0.02);
  EXPECT_EQ(camera->m_cmdAETTime.get_range().max, 7200);
  EXPECT_EQ(camera->m_cmdAMD.get_default(), 'N');
  EXPECT_TRUE(camera->m_cmdAMD.is_allowed('E'));
  // The width ends at the full 1344 in steps of 8. The vertical offset ends at 1016, which is 1024
  // minus 8, so the last offset still leaves room for one step of 8 lines.
  EXPECT_EQ(limits_of(camera->m_cmdSHW), (offered_range{8, 1344, 8, 1344}));
  EXPECT_EQ(limits_of(camera->m_cmdSVO), (offered_range{0, 1016, 8, 0}));
  EXPECT_EQ(camera->m_cmdSHA.texts().size(), 9u);
  EXPECT_EQ(camera->m_cmdSHA.get_default(), "F");
  EXPECT_TRUE(camera->m_cmdSSP.m_changeMask2.has(prop_group::contrast_gain));
  EXPECT_TRUE(is_read_only(camera->m_cmdTMP));
  EXPECT_TRUE(is_read_only(camera->m_cmdCAI_S));
  // Cooling A: the switch starts on and the cooler offers no property of its own.
  EXPECT_EQ(camera->m_cmdCSW.get_default(), 'O');
  EXPECT_EQ(camera->m_coolerKind, cooler_kind::target_only);
  EXPECT_TRUE(camera->m_cmdCSW.m_state.has(cmd_state::query_only));
  EXPECT_TRUE(camera->m_readoutOptions.has(readout_option::vexa2_subarray_readout));
  EXPECT_EQ(camera->m_softwareSourceLetter, 'I');  // the connector's letter
  EXPECT_EQ(camera->m_exposureKindInternal, exposure_kind::aet_time);
  EXPECT_EQ(camera->m_exposureTimingKind, exposure_timing_kind::minus_line_time);
  EXPECT_FALSE(camera->m_cmdUSW.is_supported());
}

// The option text is compared as a whole: "MX" begins with the same letter and must not switch the
// form on.
TEST(vexa2_setups, the_pulse_width_form_needs_the_option_text_M_exactly) {
  auto with_form = set_up({.type = 9, .model = "Z6101-98", .options = "M"});
  EXPECT_EQ(limits_of(with_form->m_cmdUSW), (offered_range{1, 1500, 1, 100}));
  // Offset and width share the limit of 1500, so the largest offset is 1499, leaving room for the
  // smallest width of 1.
  EXPECT_EQ(limits_of(with_form->m_cmdUSO), (offered_range{0, 1499, 1, 0}));
  EXPECT_EQ(with_form->m_usoUswLimit, 1500);
  EXPECT_TRUE(with_form->m_cmdEMD.is_allowed('U'));
  EXPECT_EQ(pattern_of_mode(*with_form, 12), k_emd_u);
  EXPECT_TRUE(with_form->m_amdRestoreBits.has(amd_restore::restore_e_after_u));

  auto without = set_up({.type = 9, .model = "Z6101-98", .options = "MX"});
  EXPECT_FALSE(without->m_cmdUSW.is_supported());
  EXPECT_FALSE(without->m_cmdEMD.is_allowed('U'));
}

// A source letter of 0 means that none was set, in contrast to the 'I' that type 16 carries.
TEST(vexa2_setups, the_first_model_keeps_no_sync_mode_and_no_trigger_source) {
  auto camera = set_up({.type = 9, .model = "Z6101-98"});
  EXPECT_FALSE(camera->m_cmdESC.is_supported());
  EXPECT_FALSE(pattern_of_mode(*camera, 13));
  EXPECT_EQ(camera->m_softwareSourceLetter, 0);
  EXPECT_EQ(camera->m_externalSourceLetter, 0);
  EXPECT_EQ(camera->m_exposureKindInternal, exposure_kind::aet_lines);
}

// The same model text gives two region schemes. At "3.00" the size is fixed and the region
// commands are absent, while at "2.10" the mode can be written but the horizontal offset can only
// be read as 0.
TEST(vexa2_setups, the_fixed_region_firmware_reads_smd_a_only) {
  auto late = set_up({.type = 30, .model = "Z6102-51-24WDS-08Z058", .version = "3.00"});
  EXPECT_TRUE(is_read_only(late->m_cmdSMD));
  EXPECT_EQ(late->m_cmdSMD.get_value(), 'A');
  EXPECT_FALSE(late->m_cmdSHO.is_supported());
  EXPECT_FALSE(late->m_cmdSHA.is_supported());
  EXPECT_FALSE(late->m_sizeOptionBits.has(size_option::fixed_origin));

  auto early = set_up({.type = 30, .model = "Z6102-51-24WDS-08Z058", .version = "2.10"});
  EXPECT_TRUE(early->m_cmdSMD.is_writable());
  EXPECT_TRUE(is_read_only(early->m_cmdSHO));
  EXPECT_EQ(early->m_cmdSHO.get_value(), 0);
  // The height starts at its minimum: 1136 to 1648 in steps of 8 is 64 steps, and the default is
  // the small end, not the full sensor.
  EXPECT_EQ(limits_of(early->m_cmdSVW), (offered_range{1136, 1648, 8, 1136}));
  EXPECT_TRUE(early->m_sizeOptionBits.has(size_option::fixed_origin));
  EXPECT_TRUE(early->m_capFlags.has(capability::subarray_mode_on));
}

// The locked camera opens in 'Z' and keeps 'N' as its saved letter, the one to return to. Both
// have to be set by the setup, or there would be no earlier letter to go back to.
TEST(vexa2_setups, the_z_lock_returns_to_the_letter_from_before) {
  auto locked = set_up({.type = 11, .model = "Z6102-52-12WDS"});
  EXPECT_EQ(locked->m_cmdAMD.get_default(), 'Z');
  EXPECT_EQ(locked->m_cmdAMD.get_saved(), 'N');
  EXPECT_TRUE(locked->m_cmdAMD.is_lock_z());
  EXPECT_TRUE(locked->m_capFlags.has(capability::amd_lock_while_capturing));
  EXPECT_EQ(locked->m_amdRestoreDelay, 2.05);
  EXPECT_FALSE(locked->m_cmdCEO.is_supported());

  // The HR's firmware decides: before 1.0C the camera has no lock.
  auto early = set_up({.type = 20, .model = "Z6102-41S-05R036", .version = "1.0B"});
  EXPECT_FALSE(early->m_cmdAMD.is_lock_z());
  EXPECT_FALSE(early->m_cmdAMD.is_allowed('Z'));
  // Only the firmware differs from the camera above, so "1.0C" is shown to be the first of the two
  // texts that brings the lock.
  auto later = set_up({.type = 20, .model = "Z6102-41S-05R036", .version = "1.0C"});
  EXPECT_TRUE(later->m_cmdAMD.is_lock_z());
}

// 72000 seconds are the twenty hours of the name. The pulse width counts in units of 1e-5, so the
// default of 100 units is 0.001 and the largest, 65535, is 0.65535.
TEST(vexa2_setups, the_41SF_models_expose_finely_up_to_twenty_hours) {
  auto early = set_up({.type = 20, .model = "Z6102-41SF-09C355", .version = "1.0"});
  EXPECT_EQ(early->m_cmdAETTime.get_range().min, 2e-5);
  EXPECT_EQ(early->m_cmdAETTime.get_range().max, 72000);
  EXPECT_EQ(limits_of(early->m_cmdMGS).max, 65535);
  EXPECT_EQ(limits_of(early->m_cmdUSW), (offered_range{1, 65535, 1, 100}));
  EXPECT_EQ(early->m_uswUnit, 1e-5);
  EXPECT_EQ(pattern_of_mode(*early, 12), k_emd_u);
  // The pattern in mode 12 equals that of the type 9 camera with option "M", but the restore bit
  // is set only there, so the two must not be tied together.
  EXPECT_FALSE(early->m_amdRestoreBits.has(amd_restore::restore_e_after_u));
  EXPECT_FALSE(pattern_of_mode(*early, 13));
  EXPECT_EQ(early->m_coolerKind, cooler_kind::csw_cooler_c);

  auto later = set_up({.type = 20, .model = "Z6102-41SF-09C355", .version = "1.1"});
  // From "1.1" the limit rises from 65535 to 2147483646, one below the largest int32_t.
  EXPECT_EQ(limits_of(later->m_cmdMGS).max, 2147483646);
}

// The single readout speed is modelled as a value that can be read but not written, not as a
// missing command. The vertical binning runs in steps of 1 up to 512, half of the reported height
// of 1024.
TEST(vexa2_setups, the_46F_reads_at_one_speed_and_bins_its_own_way) {
  auto camera = set_up({.type = 10, .model = "Z6102-22-46F", .width = 1024, .height = 1024});
  EXPECT_TRUE(is_read_only(camera->m_cmdSSP));
  EXPECT_EQ(camera->m_cmdSSP.get_value(), 'S');
  EXPECT_EQ(limits_of(camera->m_cmdSVB), (offered_range{1, 512, 1, 1}));
  EXPECT_FALSE(camera->m_cmdSHW.is_supported());
  EXPECT_FALSE(camera->m_cmdSFD.is_supported());
  EXPECT_TRUE(camera->m_cmdSMD.is_allowed('B'));
  EXPECT_EQ(camera->m_cmdSMD.get_default(), 'B') << "it opens reading in 'B'";
  EXPECT_EQ(camera->m_coolerKind, cooler_kind::csw_cooler_b);
  EXPECT_EQ(camera->m_hsubarrayClass, 1);
  EXPECT_FALSE(camera->m_readoutOptions.has(readout_option::vexa2_subarray_readout));
}

// The ER has neither a temperature reading nor a cooler switch. The EW has both, and its switch
// starts at 'F', whereas the one of type 16 starts at 'O'.
TEST(vexa2_setups, the_er_and_ew_differ_in_their_cooling) {
  auto er = set_up({.type = 18, .model = "Z6101-98ER"});
  EXPECT_FALSE(er->m_cmdTMP.is_supported());
  EXPECT_FALSE(er->m_cmdCSW.is_supported());
  EXPECT_EQ(er->m_cmdSHA.get_default(), "M");
  EXPECT_EQ(er->m_bitDepth, 12);
  auto ew = set_up({.type = 19, .model = "Z6101-98EW"});
  EXPECT_TRUE(ew->m_cmdTMP.is_readable());
  EXPECT_EQ(ew->m_cmdCSW.get_default(), 'F');
  EXPECT_EQ(ew->m_coolerKind, cooler_kind::csw_cooler);
  EXPECT_EQ(ew->m_softwareSourceLetter, 'I');
}

// These models do not take over the common frame, so commands that others offer, such as CEO and
// SHO, must be absent here. The exposure opens at its own minimum, 0.02, and 'S' is the default
// speed with 'H' not offered.
TEST(vexa2_setups, the_xa_models_write_their_own_frame) {
  auto camera = set_up({.type = 22, .model = "Z6101-98XAF", .width = 1024, .height = 1024});
  EXPECT_FALSE(camera->m_cmdCEO.is_supported());
  EXPECT_EQ(camera->m_cmdAETTime.get_range().min, 0.02);
  EXPECT_EQ(camera->m_cmdAETTime.get_default(), 0.02);
  EXPECT_EQ(camera->m_readoutSpeedKind, readout_speed_kind::none);
  EXPECT_EQ(camera->m_startRearmKind, start_rearm_kind::nothing_sent);
  EXPECT_EQ(camera->m_cmdSSP.get_default(), 'S');
  EXPECT_FALSE(camera->m_cmdSSP.is_allowed('H'));
  EXPECT_FALSE(camera->m_cmdSHO.is_supported());
}

}  // namespace
}  // namespace zyra::vexa2_setups_tests
