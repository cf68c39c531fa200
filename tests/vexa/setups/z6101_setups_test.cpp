#include "vexa/setups/z6101_setups.h"

#include <gtest/gtest.h>

#include <vector>

#include "identified_camera.h"

namespace zyra::z6101_setups_tests {
namespace {

using namespace identified_setup;

std::vector<int32_t> values_of(const cmd_long& command) {
  auto list = command.get_valuelist();
  return {list.begin(), list.end()};
}

TEST(z6101_setups, each_model_has_its_size_clock_readout_and_family) {
  struct sheet {
    identified_camera id;
    int32_t width, height;
    double clock;
    int32_t family, readoutClass, hsubarray, vsubarray;
    uint32_t channels;
  };
  const sheet sheets[] = {
      {{.type = 1, .model = "Z6101-95"}, 1280, 1024, 1e9, 7, 2, 1, 1, 1},
      {{.type = 2, .model = "Z6101-95-12NR"}, 1280, 1024, 1e9, 7, 3, 1, 1, 1},
      {{.type = 3, .model = "Z6101-95-12NRK"}, 1344, 1024, 1e9, 7, 3, 1, 1, 1},
      {{.type = 5, .model = "Z6101-95-12E03"}, 1344, 1024, 0, 7, 2, 1, 1, 1},
      {{.type = 6, .model = "Z6101-95-12HR"}, 4000, 2624, 1e8, 8, 6, 5, 5, 2},
      {{.type = 8, .model = "Z6101-95-12ERSP1"}, 0, 0, 0, 7, 1, 1, 1, 0},
      {{.type = 35, .model = "Z6105"}, 1280, 1024, 1e9, 7, 36, 1, 2, 1},
      {{.type = 36, .model = "Z6105-10-12NRK"}, 0, 0, 0, 7, 4, 2, 2, 1},
      {{.type = 41, .model = "Z6113-05C", .version = "1.3"}, 1344, 1024, 4e7, 7, 4, 2, 2, 1024},
      {{.type = 42, .model = "Z6113-01"}, 1344, 1024, 29491200, 7, 4, 2, 2, 2},
      {{.type = 43, .model = "Z6113-00C"}, 0, 0, 0, 1, 1, 1, 1, 1024},
      {{.type = 44, .model = "Z6113-53-15C"}, 1344, 1024, 4e7, 7, 9, 1, 1, 1024},
      {{.type = 45, .model = "Z6113-50C"}, 1344, 1024, 4e7, 7, 3, 1, 1, 1024},
      {{.type = 46, .model = "Z6113-16C"}, 1344, 1024, 4e7, 7, 4, 2, 2, 1024},
      {{.type = 47, .model = "Z6113-05C-forQRT"}, 288, 64, 4e7, 7, 20, 9, 9, 1024},
      {{.type = 69, .model = "Z6118-10"}, 0, 0, 0, 7, 4, 2, 2, 1024},
  };
  for (const sheet& s : sheets) {
    SCOPED_TRACE(s.id.model);
    auto camera = set_up(s.id);
    EXPECT_EQ(camera->m_sensorWidth, s.width);
    EXPECT_EQ(camera->m_sensorHeight, s.height);
    EXPECT_EQ(camera->m_timingClock, s.clock);
    EXPECT_EQ(camera->m_family, s.family);
    EXPECT_EQ(camera->m_readoutClass, s.readoutClass);
    EXPECT_EQ(camera->m_hsubarrayClass, s.hsubarray);
    EXPECT_EQ(camera->m_vsubarrayClass, s.vsubarray);
    EXPECT_EQ(camera->m_channelMask, s.channels);
  }
}

TEST(z6101_setups, the_common_frame_counts_frames_and_lines_from_the_timing_model) {
  auto camera = set_up({.type = 1, .model = "Z6101-95"});
  count_limits limits;
  camera->m_timing->get_countlimits(*camera, limits);
  ASSERT_GT(limits.maxLines, 1);
  EXPECT_EQ(limits_of(camera->m_cmdSHT), (offered_range{1, limits.maxLines, 1, limits.maxLines}));
  EXPECT_EQ(limits_of(camera->m_cmdEST), (offered_range{1, 95040, 1, limits.maxLines}));
  EXPECT_EQ(camera->m_cmdNMD.get_default(), 'S');
  EXPECT_EQ(camera->m_maxFramesExposure, 10.0);
  EXPECT_TRUE(camera->m_capFlags.has(capability::command_delay_in_e));
  EXPECT_TRUE(camera->m_triggerOptionBits.has(trigger_option::timer_armed_at_setup));
  EXPECT_TRUE(camera->m_triggerOptionBits.has(trigger_option::model_0x800));
  EXPECT_EQ(camera->m_readoutDelay, 0.002);
  EXPECT_EQ(camera->m_exposureKindInternal, exposure_kind::nmd_frames_or_lines);
  EXPECT_EQ(camera->m_exposureKindExternal, exposure_kind::est_lines);
  EXPECT_EQ(camera->m_cmdSMD.get_default(), 'N');
  EXPECT_FALSE(camera->m_cmdSMD.is_allowed('A'));
  EXPECT_FALSE(camera->m_cmdATP.is_supported());
  EXPECT_FALSE(camera->m_cmdADS.is_supported());
  EXPECT_EQ(camera->m_connectorLetters[3], 'D');
  EXPECT_TRUE(camera->m_cmdSHT.m_state.has(cmd_state::acquisition));
}

TEST(z6101_setups, the_nr_models_bin_by_their_model_text) {
  struct binning {
    const char* model;
    std::vector<int32_t> spx;
  };
  for (const binning& b :
       {binning{"Z6101-95-12SC", {}}, binning{"Z6101-95-12NR-X", {2, 4}}, binning{"Z6101-51-12NR", {2, 4, 8}}}) {
    SCOPED_TRACE(b.model);
    auto camera = set_up({.type = 2, .model = b.model});
    EXPECT_EQ(values_of(camera->m_cmdSPX), b.spx);
  }
  auto sc = set_up({.type = 2, .model = "Z6101-95-12SC"});
  EXPECT_TRUE(is_read_only(sc->m_cmdCAI_B));
  EXPECT_EQ(sc->m_binningListMode, 2);
}

TEST(z6101_setups, the_10_bit_models_convert_at_10_bits) {
  auto ten = set_up({.type = 3, .model = "Z6101-95-10NRK"});
  EXPECT_EQ(ten->m_cmdADS.get_default(), 10);
  EXPECT_EQ(values_of(ten->m_cmdADS), (std::vector<int32_t>{8, 10}));
  EXPECT_EQ(values_of(ten->m_cmdCAI_I), (std::vector<int32_t>{8, 10}));
  EXPECT_TRUE(ten->m_cmdSHAChar.is_allowed('M'));

  auto twelve = set_up({.type = 3, .model = "Z6101-95-12NRK"});
  EXPECT_EQ(twelve->m_cmdADS.get_default(), 12);
  EXPECT_EQ(values_of(twelve->m_cmdADS), (std::vector<int32_t>{8, 12}));
  EXPECT_EQ(values_of(twelve->m_cmdCAI_I), (std::vector<int32_t>{8, 10, 12}));
}

TEST(z6101_setups, the_er_options_follow_the_letters_after_ER) {
  struct options {
    const char* model;
    const char* text;
    bool framesMode, tMode;
    int32_t family, readoutClass, subarrayClass;
  };
  const options cases[] = {
      {"Z6101-95-12ER", "", false, false, 7, 4, 2},
      {"Z6101-95-12ER-04H864", "", false, false, 7, 4, 1},
      {"Z6101-95-12ERP", "P", true, false, 7, 4, 2},
      {"Z6101-95-12ERPT", "PT", true, true, 6, 1, 1},
  };
  for (const options& o : cases) {
    SCOPED_TRACE(o.model);
    auto camera = set_up({.type = 4, .model = o.model});
    EXPECT_EQ(camera->m_cmdCAI_O.get_value(), o.text);
    EXPECT_TRUE(is_read_only(camera->m_cmdCAI_O));
    EXPECT_EQ(pattern_of_mode(*camera, 9).has_value(), o.framesMode);
    EXPECT_EQ(camera->m_cmdEMD.is_allowed('F'), o.framesMode);
    EXPECT_EQ(pattern_of_mode(*camera, 31).has_value(), o.tMode);
    EXPECT_EQ(camera->m_family, o.family);
    EXPECT_EQ(camera->m_readoutClass, o.readoutClass);
    EXPECT_EQ(camera->m_hsubarrayClass, o.subarrayClass);
    EXPECT_EQ(camera->m_cmdAMD.get_busytime(), 0.12);
    EXPECT_EQ(camera->m_externalPaceTime, 0.12);
    EXPECT_EQ(camera->m_cmdSHAChar.get_default(), 'M');
  }
}

TEST(z6101_setups, the_e03_has_no_timing_model_and_so_no_counts) {
  auto camera = set_up({.type = 5, .model = "Z6101-95-12E03"});
  EXPECT_EQ(camera->m_timing, nullptr);
  EXPECT_FALSE(camera->m_cmdSHT.is_supported());
  EXPECT_FALSE(camera->m_cmdFBL.is_supported());
  EXPECT_FALSE(camera->m_cmdEST.is_supported());
  EXPECT_EQ(camera->m_cmdNMD.get_default(), 'S');
  EXPECT_EQ(limits_of(camera->m_cmdUSW), (offered_range{1, 1815, 1, 1}));
  EXPECT_EQ(limits_of(camera->m_cmdUSO), (offered_range{0, 1814, 1, 0}));
  EXPECT_EQ(camera->m_uswUnit, 6.781e-8);
  EXPECT_EQ(camera->m_usoOffset, 1.58e-5);
  EXPECT_EQ(camera->m_emdExposureControl, 0);
  EXPECT_TRUE(camera->m_amdRestoreBits.has(amd_restore::restore_e_after_u));
}

TEST(z6101_setups, the_hr_exposes_by_time_and_its_firmware_picks_the_range_query) {
  auto early = set_up({.type = 6, .model = "Z6101-95-12HR", .version = "1.03.39"});
  EXPECT_EQ(early->m_cmdAETTime.m_dialect, range_dialect::none);
  EXPECT_EQ(early->m_cmdAETTime.get_range().max, 10);
  EXPECT_EQ(early->m_cmdNMD.get_default(), 'T');
  EXPECT_EQ(pattern_of_mode(*early, 4), (vexa_modepattern{.amd = 'E', .emd = 'T', .triggerState = 2}));
  EXPECT_FALSE(pattern_of_mode(*early, 13));
  EXPECT_FALSE(early->m_cmdSHAChar.is_supported());
  EXPECT_EQ(values_of(early->m_cmdSPX), (std::vector<int32_t>{2, 4}));
  EXPECT_TRUE(early->m_cmdSMD.m_changeMask2.has(prop_group::trigger));
  EXPECT_EQ(early->m_cmdSMD.get_default(), 'S');
  // Nothing has read the sensor grade yet, so "SMD" 'A' stays internal.
  EXPECT_TRUE(early->m_setupOptionBits.has(setup_option::smd_a_internal_only));
  EXPECT_FALSE(early->m_triggerOptionBits.has(trigger_option::timer_armed_at_setup));
  EXPECT_EQ(early->m_exposureKindInternal, exposure_kind::aet_time);
  EXPECT_EQ(early->m_startRearmKind, start_rearm_kind::aet_time_b);

  auto later = set_up({.type = 6, .model = "Z6101-95-12HR", .version = "1.03.40"});
  EXPECT_EQ(later->m_cmdAETTime.m_dialect, range_dialect::percent);
}

TEST(z6101_setups, the_z6113_frame_adds_the_handshake_and_its_own_trigger_letters) {
  auto camera = set_up({.type = 41, .model = "Z6113-05CP", .version = "1.3"});
  EXPECT_TRUE(camera->m_capFlags.has(capability::ini_handshake));
  EXPECT_TRUE(camera->m_capFlags.has(capability::fbl_on_vertical_change));
  EXPECT_TRUE(pattern_of_mode(*camera, 9));  // the 'P' from the ninth character on
  EXPECT_TRUE(camera->m_cmdEMD.is_allowed('F'));
  EXPECT_EQ(camera->m_cmdAMD.m_retryCount, 6);
  EXPECT_EQ(camera->m_cmdESC.get_default(), 'M');
  EXPECT_FALSE(camera->m_cmdESC.is_allowed('B'));
  EXPECT_EQ(camera->m_externalSourceLetter, 'M');
  EXPECT_FALSE(camera->m_cmdCEO.is_supported());
  EXPECT_EQ(limits_of(camera->m_cmdCEG), (offered_range{0, 1, 1, 0}));
  EXPECT_EQ(camera->m_cmdFBL.m_dialect, range_dialect::percent);
  EXPECT_TRUE(camera->m_featureOptions.has(feature_option::exposure_time_control));
  EXPECT_TRUE(pattern_of_mode(*camera, 13));

  auto early = set_up({.type = 41, .model = "Z6113-05C", .version = "1.0"});
  EXPECT_FALSE(pattern_of_mode(*early, 9));
  EXPECT_FALSE(pattern_of_mode(*early, 13));
  EXPECT_FALSE(pattern_of_mode(*early, 18));
}

TEST(z6101_setups, the_qrt_camera_keeps_its_size_and_takes_one_frame) {
  auto camera = set_up({.type = 47, .model = "Z6113-05C-forQRT"});
  EXPECT_FALSE(camera->m_capFlags.has(capability::ini_handshake));
  EXPECT_FALSE(pattern_of_mode(*camera, 9));
  EXPECT_TRUE(is_read_only(camera->m_cmdFBL));
  EXPECT_EQ(camera->m_cmdFBL.get_value(), 1);
  EXPECT_EQ(limits_of(camera->m_cmdFBL).step, 0);
  EXPECT_TRUE(is_read_only(camera->m_cmdSHW));
  EXPECT_EQ(camera->m_cmdSHW.get_value(), 288);
  EXPECT_EQ(camera->m_cmdSVW.get_value(), 64);
  EXPECT_TRUE(camera->m_cmdSMD.is_allowed('A'));
  EXPECT_FALSE(camera->m_cmdSMD.is_allowed('S'));
  EXPECT_EQ(values_of(camera->m_cmdSPX), (std::vector<int32_t>{4}));
  EXPECT_EQ(camera->m_cmdOMD.get_default(), 'A');
  EXPECT_EQ(camera->m_frameBundleKind, frame_bundle_kind::one);
  EXPECT_EQ(camera->m_exposureKindInternal, exposure_kind::sht_or_fixed);
}

TEST(z6101_setups, the_line_models_without_timing_offer_their_line_commands) {
  auto c00 = set_up({.type = 43, .model = "Z6113-00C"});
  EXPECT_EQ(c00->m_timing, nullptr);
  EXPECT_EQ(c00->m_cmdTMD.get_default(), 'I');
  EXPECT_TRUE(c00->m_cmdTMD.is_allowed('E'));
  EXPECT_TRUE(c00->m_cmdTMD.is_allowed('O'));  // the '/' of "I/E"
  EXPECT_EQ(limits_of(c00->m_cmdHLN), (offered_range{1500, 30000, 1, 1500}));
  EXPECT_EQ(limits_of(c00->m_cmdSVB), (offered_range{1, 29999, 1, 1}));
  EXPECT_FALSE(c00->m_cmdUNQ_1.is_supported());

  auto z6118 = set_up({.type = 69, .model = "Z6118-10"});
  EXPECT_EQ(limits_of(z6118->m_cmdHLN), (offered_range{696, 65535, 1, 696}));
  EXPECT_TRUE(z6118->m_cmdUNQ_1.is_readable() && z6118->m_cmdUNQ_1.is_writable());
  EXPECT_EQ(z6118->m_cmdESC.get_default(), 'B');
  EXPECT_EQ(z6118->m_connectorLetters[2], 'B');
}

TEST(z6101_setups, the_later_z6113_models_change_binning_and_frames) {
  auto c50 = set_up({.type = 45, .model = "Z6113-50C", .version = "1.0G"});
  EXPECT_EQ(values_of(c50->m_cmdSPX), (std::vector<int32_t>{1, 2, 4, 8, 816}));
  EXPECT_FALSE(pattern_of_mode(*c50, 15));
  auto c16 = set_up({.type = 46, .model = "Z6113-16C", .version = "1.1"});
  EXPECT_EQ(limits_of(c16->m_cmdFBL), (offered_range{1, 65535, 1, 1}));
  EXPECT_FALSE(c16->m_cmdLMD.is_supported());
  EXPECT_TRUE(pattern_of_mode(*c16, 13));
  auto z6105 = set_up({.type = 35, .model = "Z6105"});
  EXPECT_EQ(z6105->m_maxFramesExposure, 1.0);
  EXPECT_EQ(values_of(z6105->m_cmdSPX), (std::vector<int32_t>{1, 2}));
}

}  // namespace
}  // namespace zyra::z6101_setups_tests
