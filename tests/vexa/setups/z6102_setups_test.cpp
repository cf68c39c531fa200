#include "vexa/setups/z6102_setups.h"

#include <gtest/gtest.h>

#include "identified_camera.h"

namespace zyra::z6102_setups_tests {
namespace {

using namespace identified_setup;

TEST(z6102_setups, the_deep_cooled_models_cool_further_and_expose_a_day) {
  struct sheet {
    const char* model;
    offered_range tst;
    double longestExposure;
    cooler_kind cooler;
    bool regionByLabel;
  };
  const sheet sheets[] = {
      {"Z6102-20", {-80, 0, 5, -50}, 7200, cooler_kind::csw_cooler_c, true},
      {"Z6102-20-12N", {-150, 0, 5, -100}, 86400, cooler_kind::csw_switch, true},
      {"Z6102-51-10", {-150, 0, 5, -100}, 86400, cooler_kind::csw_switch, false},
  };
  for (const sheet& s : sheets) {
    SCOPED_TRACE(s.model);
    auto camera = set_up({.type = 25, .model = s.model});
    EXPECT_EQ(limits_of(camera->m_cmdTST), s.tst);
    EXPECT_TRUE(camera->m_cmdTST.m_state.has(cmd_state::query_only));
    EXPECT_EQ(camera->m_cmdAETTime.get_range().max, s.longestExposure);
    EXPECT_EQ(camera->m_cmdAETTime.get_default(), 0.02);
    EXPECT_EQ(camera->m_coolerKind, s.cooler);
    EXPECT_EQ(camera->m_cmdSHA.is_supported(), s.regionByLabel);
    EXPECT_EQ(camera->m_hAreaTable.size(), 8u);
    EXPECT_EQ(camera->m_cmdSHA.texts().size(), 8u);
  }
}

TEST(z6102_setups, the_z6102_names_its_regions_and_its_modes) {
  auto camera = set_up({.type = 25, .model = "Z6102-20", .version = "2.7A"});
  const areaentry& quarter_left = camera->m_hAreaTable[2];
  EXPECT_EQ(quarter_left.label, "QL");
  EXPECT_EQ(quarter_left.positionNumerator, 5);
  EXPECT_EQ(quarter_left.positionDenominator, 8);
  EXPECT_EQ(camera->m_hAreaTable[3].label, "QR");
  EXPECT_EQ(camera->m_hAreaTable[3].positionNumerator, 1);
  EXPECT_EQ(camera->m_hAreaTable.back().label, "F");
  EXPECT_EQ(camera->m_cmdSHA.get_default(), "F");

  EXPECT_EQ(camera->m_modePatterns[slot_normal], (vexa_modepattern{.amd = 'I'}));
  EXPECT_EQ(pattern_of_mode(*camera, 4), (vexa_modepattern{.amd = 'T', .triggerState = 2}));
  EXPECT_EQ(pattern_of_mode(*camera, 6), (vexa_modepattern{.amd = 'E', .triggerState = 2}));
  EXPECT_EQ(pattern_of_mode(*camera, 13), (vexa_modepattern{.amd = 'I'}));
  EXPECT_FALSE(pattern_of_mode(*camera, 14));
  EXPECT_FALSE(camera->m_cmdAMD.m_changeMask.has(prop_group::exposure));
  EXPECT_FALSE(camera->m_cmdSPX.m_changeMask.has(prop_group::exposure));
  EXPECT_EQ(camera->m_cmdSPX.get_valuelist().size(), 3u);
  EXPECT_TRUE(camera->m_cmdSFD.is_supported());
  EXPECT_FALSE(camera->m_cmdFCN.is_supported());
  EXPECT_EQ(camera->m_timingClock, 0);  // the coefficient model does without it
  EXPECT_NE(camera->m_timing, nullptr);

  auto early = set_up({.type = 25, .model = "Z6102-20-03E241", .version = "2.6"});
  EXPECT_FALSE(early->m_cmdSFD.is_supported());
  EXPECT_EQ(limits_of(early->m_cmdFCN), (offered_range{1, 9999, 1, 1}));
}

TEST(z6102_setups, the_readout_period_cameras_pick_their_variant_by_model_text) {
  struct variant {
    const char* model;
    int32_t code;
  };
  for (variant v : {variant{"Z6102-80", 1}, {"Z6102-85", 2}, {"Z6102-85A", 1}, {"Z6103-80", 3}, {"Z6103-80B", 3}}) {
    SCOPED_TRACE(v.model);
    auto camera = set_up({.type = 26, .model = v.model});
    EXPECT_EQ(camera->m_modelVariantCode, v.code);
  }
  auto camera = set_up({.type = 26, .model = "Z6102-80"});
  EXPECT_EQ(camera->m_sensorWidth, 640);
  EXPECT_EQ(camera->m_serialTimeoutMs, 2500);
  EXPECT_EQ(limits_of(camera->m_cmdSHT), (offered_range{0, 509, 1, 0}));
  EXPECT_EQ(limits_of(camera->m_cmdAET), (offered_range{1, 255, 1, 1}));
  ASSERT_EQ(camera->m_cmdCAI_H.get_valuelist().size(), 1u);
  EXPECT_EQ(camera->m_cmdCAI_H.get_valuelist()[0], 640);
  EXPECT_TRUE(is_read_only(camera->m_cmdCVG));
  EXPECT_TRUE(camera->m_cmdCVG.m_state.has(cmd_state::volatile_value));
  EXPECT_EQ(camera->m_cmdSARChar.get_value(), 'R');
  EXPECT_TRUE(camera->m_cmdSARChar.m_state.has(cmd_state::always_send));
  EXPECT_TRUE(camera->m_cmdSAR.is_writable());
  EXPECT_EQ(camera->m_exposureKindInternal, exposure_kind::readout_periods);
  EXPECT_FALSE(camera->m_cmdAMD.m_state.has(cmd_state::acquisition));  // no marks for these types
}

TEST(z6102_setups, the_universal_camera_offers_nothing_of_its_own) {
  auto camera = set_up({.type = 27, .model = "Universal"});
  EXPECT_EQ(camera->m_timing, nullptr);
  EXPECT_EQ(camera->m_family, 3);
  EXPECT_EQ(camera->m_readoutClass, 1);
  for (command* cmd : camera->commands()) {
    // Identification read the model text and the options.
    if (cmd != &camera->m_cmdCAI_T && cmd != &camera->m_cmdCAI_O) {
      EXPECT_FALSE(cmd->is_supported()) << cmd->name();
    }
  }
}

TEST(z6102_setups, the_52_models_bin_widely_and_cool_by_their_suffix) {
  auto ds = set_up({.type = 28, .model = "Z6102-52-12DS", .width = 1024, .height = 1024});
  EXPECT_EQ(ds->m_cmdCSW.get_default(), 'O');
  EXPECT_EQ(ds->m_coolerKind, cooler_kind::target_only);
  EXPECT_EQ(ds->m_cmdSVB.get_valuelist().size(), 8u);
  EXPECT_EQ(ds->m_cmdSVB.get_valuelist().back(), 128);
  EXPECT_EQ(limits_of(ds->m_cmdTST), (offered_range{-50, 23, 1, -50}));
  EXPECT_EQ(ds->m_cmdTST.m_dialect, range_dialect::question);
  EXPECT_EQ(ds->m_cmdSHA.texts().size(), 8u);
  EXPECT_EQ(ds->m_cmdSHA.get_default(), "F");
  EXPECT_TRUE(ds->m_cmdAMD.is_lock_z());
  EXPECT_TRUE(ds->m_cmdSSP.is_allowed('M'));
  EXPECT_EQ(ds->m_readoutSpeedKind, readout_speed_kind::ssp_three_speed);
  EXPECT_EQ(ds->m_timingClock, 625000);
  EXPECT_EQ(ds->m_readoutClass, 11);
  // It opens reading in "SMD" 'B', the letter it adds to the family's.
  EXPECT_EQ(ds->m_cmdSMD.get_default(), 'B');
  EXPECT_EQ(ds->m_exposureTimingKind, exposure_timing_kind::overlap_by_ssp_h);

  auto wd = set_up({.type = 29, .model = "Z6102-52-12WD", .width = 1024, .height = 1024});
  EXPECT_EQ(wd->m_cmdCSW.get_default(), 'F');
  EXPECT_EQ(wd->m_coolerKind, cooler_kind::csw_cooler);
}

}  // namespace
}  // namespace zyra::z6102_setups_tests
