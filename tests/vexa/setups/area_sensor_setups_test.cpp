#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "setup_fixture.h"
#include "vexa/timing/formula_models.h"
#include "vexa/timing/line_grid_model.h"

namespace zyra::area_sensor_setups_tests {
namespace {

using namespace setup_test;

// Every type of the area- and line-sensor cameras with the models that reach its branches.
constexpr identified k_cameras[] = {
    {110, "16M_TEMCCD"},         {117, "Z50143-01CD"},       {118, "Z50145-20C", "0.21"}, {118, "Z50145-20C", "4.02"},
    {118, "Z50145-20C", "4.30"}, {119, "Z50145-20C-60"},     {120, "Z50153-JIG01"},       {121, "Z50155-01SY70266"},
    {122, "Z50155-01", "1.01"},  {122, "Z50155-01", "1.02"}, {123, "Z50155-02"},          {124, "Z50172-01"},
    {125, "Y50211-DEMO-UNIT"},   {126, "Z50204-01"},         {137, "Z50177-50E-50"},      {138, "Z50177-51E-51"},
    {139, "Z50178-10E"},         {139, "Z50178-10E01"},      {145, "FakeCamera"},
};

TEST(area_sensor_setups, every_type_sets_up_with_a_finite_exposure_range) {
  for (const identified& id : k_cameras) expect_usable_setup(id);
}

// What the data sheets state: sensor, bit depth, clock and the exposure command's range.
struct sheet {
  identified id;
  int32_t width, height, bits;
  double clock;
  double aetMin, aetMax;  // 0, 0: no "AET" time
};

TEST(area_sensor_setups, sensor_and_exposure_follow_the_data_sheet) {
  const sheet sheets[] = {
      {{110, "16M_TEMCCD"}, 4096, 4096, 16, 2e6, 0.02, 7200},
      {{117, "Z50143-01CD"}, 1024, 1024, 16, 5e6, 1e-5, 7200},
      {{118, "Z50145-20C", "4.30"}, 2048, 2048, 16, 266e6, 0.001, 10},
      {{120, "Z50153-JIG01"}, 4096, 256, 12, 3e7, 0, 0},
      {{121, "Z50155-01SY70266"}, 520, 512, 12, 24e6, 0, 0},
      {{124, "Z50172-01"}, 648, 482, 12, 0, 0, 0},
      {{125, "Y50211-DEMO-UNIT"}, 1024, 1, 16, 15e6, 0, 0},
      {{126, "Z50204-01"}, 1600, 1100, 12, 74.25e6, 0, 0},
      {{137, "Z50177-50E-50"}, 1024, 500, 14, 1e7, 2e-5, 1.0},
      {{138, "Z50177-51E-51"}, 1024, 1000, 14, 1e7, 2e-5, 1.0},
      {{139, "Z50178-10E"}, 1024, 1, 14, 1e6, 0, 0},
      {{145, "FakeCamera"}, 2048, 2048, 16, 0, 0, 0},
  };
  for (const sheet& s : sheets) {
    SCOPED_TRACE(s.id.model);
    vexa_camstate camera;
    ASSERT_TRUE(identify(camera, s.id));
    EXPECT_EQ(camera.m_sensorWidth, s.width);
    EXPECT_EQ(camera.m_sensorHeight, s.height);
    EXPECT_EQ(camera.m_bitDepth, s.bits);
    EXPECT_DOUBLE_EQ(camera.m_timingClock, s.clock);
    EXPECT_EQ(camera.m_cmdAETTime.is_supported(), s.aetMax > 0);
    if (s.aetMax > 0) {
      EXPECT_DOUBLE_EQ(camera.m_cmdAETTime.get_range().min, s.aetMin);
      EXPECT_DOUBLE_EQ(camera.m_cmdAETTime.get_range().max, s.aetMax);
    }
  }
}

TEST(area_sensor_setups, the_z50155_02_is_as_wide_as_its_head_reports_plus_its_extra_columns) {
  vexa_camstate camera;
  camera.m_cmdCAI_H.store_value(1024);
  ASSERT_TRUE(identify(camera, {123, "Z50155-02"}));
  EXPECT_EQ(camera.m_sensorWidth, 1040);
  EXPECT_EQ(camera.m_sensorHeight, 512);
  EXPECT_DOUBLE_EQ(camera.m_readoutDelay, 1e-5);  // 300 clocks of 30 MHz
  EXPECT_TRUE(camera.m_cmdBGDLong.m_state.has(cmd_state::always_send));
  EXPECT_FALSE(camera.m_cmdBGDLong.is_readable());
  EXPECT_EQ(camera.m_cmdBGN.get_default(), 1024);
  EXPECT_TRUE(camera.m_cmdTRDList.is_allowed("M"));
  EXPECT_EQ(camera.m_cmdTRDList.get_default(), "F");
}

TEST(area_sensor_setups, the_z50178_offers_the_trigger_of_its_head) {
  struct head {
    const char* model;
    char offered, missing;
  };
  // The E01 head takes an external line trigger; the others, and an E01 text with anything after
  // it, run at their own line rate.
  for (head h : {head{"Z50178-10E01", 'E', 'R'}, head{"Z50178-10E", 'R', 'E'}, head{"Z50178-10E01X", 'R', 'E'}}) {
    SCOPED_TRACE(h.model);
    vexa_camstate camera;
    ASSERT_TRUE(identify(camera, {139, h.model}));
    EXPECT_TRUE(camera.m_cmdAMD.is_allowed(h.offered));
    EXPECT_FALSE(camera.m_cmdAMD.is_allowed(h.missing));
    int32_t offered_code = h.offered == 'E' ? 38 : 40;
    int32_t missing_code = h.offered == 'E' ? 40 : 38;
    EXPECT_EQ(mode(camera, offered_code), (vexa_modepattern{.amd = h.offered, .triggerState = 2}));
    EXPECT_FALSE(mode(camera, missing_code));
    EXPECT_EQ(mode(camera, 36), (vexa_modepattern{.amd = 'N'}));
    EXPECT_FALSE(camera.m_modePatterns[slot_normal]);
  }
}

TEST(area_sensor_setups, the_z50155_01_firmware_decides_the_frame_height) {
  struct firmware_case {
    const char* version;
    int32_t bundleHeight;
    bool earlyBits;
  };
  for (firmware_case f : {firmware_case{"1.01", 100 + 512, true}, firmware_case{"1.02", 100, false}}) {
    SCOPED_TRACE(f.version);
    vexa_camstate camera;
    camera.m_cmdBGN.store_value(100);
    ASSERT_TRUE(identify(camera, {122, "Z50155-01", f.version}));
    ASSERT_NE(dynamic_cast<timinginfo_Z50155_01*>(camera.m_timing.get()), nullptr);
    EXPECT_EQ(camera.m_captureBundleHeight, f.bundleHeight);
    EXPECT_EQ(camera.m_areaOptionBits.has(area_option::tdi_rearm), f.earlyBits);
    EXPECT_EQ(camera.m_areaOptionBits.has(area_option::single_capture_mode), f.earlyBits);
    EXPECT_TRUE(camera.m_cmdCSS.is_allowed('W'));
  }
  vexa_camstate sy;
  ASSERT_TRUE(identify(sy, {121, "Z50155-01SY70266"}));
  EXPECT_EQ(sy.m_captureBundleHeight, 512);
  EXPECT_TRUE(sy.m_cmdCSS.is_allowed('P'));
  EXPECT_FALSE(sy.m_cmdCSS.is_writable());
}

TEST(area_sensor_setups, the_tdi_jig_takes_its_geometry_only_from_a_known_head) {
  struct head {
    const char* second_model;
    bool known;
  };
  for (head h : {head{"", true}, head{"Z50101-624", true}, head{"Z50101-6240", false}}) {
    SCOPED_TRACE(h.second_model);
    vexa_camstate camera;
    camera.m_cmdCAI_T1.store_value(h.second_model);
    ASSERT_TRUE(identify(camera, {120, "Z50153-JIG01"}));
    EXPECT_EQ(camera.m_sensorWidth, h.known ? 4096 : 0);
    ASSERT_TRUE(camera.m_cmdHLN.get_range() && camera.m_cmdFBL.get_range());
    EXPECT_EQ(camera.m_cmdHLN.get_range()->max, h.known ? 65535 : 0);
    EXPECT_EQ(camera.m_cmdFBL.get_range()->max, h.known ? 1173 : 0);
    EXPECT_EQ(camera.m_cmdTPS.get_valuelist().size(), h.second_model[0] == 0 ? 1U : 2U);
    EXPECT_EQ(camera.m_triggerState, 5);
    EXPECT_EQ(camera.m_lineBundleDefault, camera.m_sensorHeight);
    EXPECT_EQ(mode(camera, 25), (vexa_modepattern{.amd = 'T', .tmd = 'E', .triggerState = 3}));
    EXPECT_FALSE(mode(camera, 31));
  }
}

TEST(area_sensor_setups, the_z50143_cooler_follows_its_cooling_text) {
  struct cooling {
    const char* text;
    const char* model;
    const char* letters;
    bool setpoint;
  };
  for (cooling c : {cooling{"W", "Z50143-01CD", "OMF", true}, cooling{"W", "Z50143-02", "OMF", true},
                    cooling{"", "Z50143-01CD", "FO", false}, cooling{"A", "Z50143-02", "OM", false}}) {
    SCOPED_TRACE(std::string(c.text) + " " + c.model);
    vexa_camstate camera;
    camera.m_cmdCAI_C.store_value(c.text);
    ASSERT_TRUE(identify(camera, {117, c.model}));
    EXPECT_EQ(camera.m_cmdCSW.get_default(), c.letters[0]);
    for (const char* l = c.letters; *l; ++l) EXPECT_TRUE(camera.m_cmdCSW.is_allowed(*l)) << *l;
    EXPECT_EQ(camera.m_cmdTST.is_supported(), c.setpoint);
    if (c.setpoint) {
      EXPECT_EQ(camera.m_cmdTST.get_default(), -75);
    }
  }
  vexa_camstate camera;
  ASSERT_TRUE(identify(camera, {117, "Z50143-01CD"}));
  EXPECT_DOUBLE_EQ(camera.m_cmdAETTime.get_default(), 0.3065);
  EXPECT_EQ(camera.m_cmdOTPCh.get_channelcount(), 3);
  EXPECT_TRUE(camera.m_cmdOSSListCh.is_allowed("P3"));
  EXPECT_EQ(camera.m_cmdOSSListCh.get_default(), "L");
  EXPECT_EQ(mode(camera, 8, 2), (vexa_modepattern{.amd = 'E', .emd = 'E', .triggerState = 3}));
}

TEST(area_sensor_setups, the_line_demo_and_the_fake_camera_offer_only_their_own_modes) {
  vexa_camstate demo;
  ASSERT_TRUE(identify(demo, {125, "Y50211-DEMO-UNIT"}));
  for (int slot = 0; slot < k_pattern_slots; ++slot) {
    bool own = slot == slot_of_mode(36) || slot == slot_of_mode(38);
    EXPECT_EQ(demo.m_modePatterns[static_cast<size_t>(slot)].has_value(), own) << slot;
  }
  EXPECT_EQ(demo.m_lineBundleDefault, 128);

  vexa_camstate fake;
  ASSERT_TRUE(identify(fake, {145, "FakeCamera"}));
  for (command* cmd : fake.commands()) {
    if (cmd == &fake.m_cmdCAI_T || cmd == &fake.m_cmdVER) continue;
    EXPECT_FALSE(cmd->is_supported()) << cmd->name();
  }
  double exposure = 0;
  ASSERT_TRUE(fake.get_exposuretime(exposure));
  EXPECT_DOUBLE_EQ(exposure, 0.01);
}

TEST(area_sensor_setups, the_z50145_firmware_picks_its_timing_and_limits) {
  struct firmware_case {
    const char* version;
    bool early;
    int32_t maxFrames;
    bool extractionBlocked;
  };
  // Versions compare as text: "10.0" sorts below "4.20" and "4.30".
  for (firmware_case f : {firmware_case{"0.21", true, 10000, true}, firmware_case{"0.22", false, 10000, true},
                          firmware_case{"4.20", false, 10000, false}, firmware_case{"4.30", false, 65535, false},
                          firmware_case{"10.0", false, 10000, true}}) {
    SCOPED_TRACE(f.version);
    vexa_camstate camera;
    ASSERT_TRUE(identify(camera, {118, "Z50145-20C", f.version}));
    auto* timing = dynamic_cast<timinginfo_Z50145*>(camera.m_timing.get());
    ASSERT_NE(timing, nullptr);
    EXPECT_EQ(timing->get_triggerlines(camera), f.early ? 18 : 5);  // the early firmware's trigger lines
    ASSERT_TRUE(camera.m_cmdACN.get_range());
    EXPECT_EQ(camera.m_cmdACN.get_range()->max, f.maxFrames);
    EXPECT_EQ(camera.m_areaOptionBits.has(area_option::no_extraction_with_subarray), f.extractionBlocked);
    EXPECT_EQ(camera.m_extractionLines, f.extractionBlocked ? 0 : 64);
  }
}

TEST(area_sensor_setups, the_z50145_head_options_set_its_output_and_cooling_defaults) {
  vexa_camstate camera;
  camera.m_cmdSSW2.store_value(0x2400);
  ASSERT_TRUE(identify(camera, {118, "Z50145-20C", "4.30"}));
  const char* connectors[] = {"V1", "L", "S"};
  for (int32_t n = 1; n <= 3; ++n) {
    camera.m_cmdOSE.select_channel(n);
    EXPECT_EQ(camera.m_cmdOSE.get_entrydefault(), connectors[n - 1]) << n;
  }
  EXPECT_EQ(camera.m_cmdPCL.get_default(), 'S');
  EXPECT_FALSE(camera.m_cmdTST.is_supported());

  vexa_camstate cooled;
  cooled.m_cmdSSW2.store_value(0x4010);
  cooled.m_cmdCAI_C.store_value("W");
  ASSERT_TRUE(identify(cooled, {118, "Z50145-20C", "4.30"}));
  EXPECT_EQ(cooled.m_cmdTST.get_default(), -20);
  EXPECT_EQ(cooled.m_cmdPCL.get_default(), 'M');
  EXPECT_TRUE(cooled.m_cmdCSW.is_allowed('M'));
  EXPECT_TRUE(cooled.m_cmdCSW.m_state.has(cmd_state::query_only));

  vexa_camstate dry;
  dry.m_cmdSSW1.store_value(0x200);
  dry.m_cmdSSW2.store_value(0x4000);
  dry.m_cmdCAI_C.store_value("W");
  ASSERT_TRUE(identify(dry, {118, "Z50145-20C", "4.30"}));
  EXPECT_EQ(dry.m_cmdTST.get_default(), -10);
}

TEST(area_sensor_setups, the_z50145_modes_and_the_20c_60_variant) {
  vexa_camstate camera;
  ASSERT_TRUE(identify(camera, {118, "Z50145-20C", "4.02"}));
  EXPECT_EQ(mode(camera, 46), (vexa_modepattern{.amd = 'L', .lsm = 'I'}));
  EXPECT_EQ(mode(camera, 57), (vexa_modepattern{.amd = 'W', .wmd = 'R', .triggerState = 2}));
  EXPECT_EQ(mode(camera, 24), (vexa_modepattern{.amd = 'D', .lsm = 'E', .triggerState = 3}));
  EXPECT_FALSE(camera.m_cmdLTV.is_readable());
  EXPECT_EQ(camera.m_cmdLTV.get_default(), "4.02");
  EXPECT_EQ(camera.m_cmdDXS.map_bytes(), 2048);
  EXPECT_EQ(camera.m_cmdDXW.get_range(0)->max, 2044);
  EXPECT_FALSE(camera.m_cmdAMD.is_lock_n());

  vexa_camstate locked;
  locked.m_areaOptionBits.set(area_option::internal_on_area_idle);
  ASSERT_TRUE(identify(locked, {118, "Z50145-20C", "4.30"}));
  EXPECT_TRUE(locked.m_cmdAMD.is_lock_n());
  EXPECT_TRUE(locked.m_cmdAETTime.get_defaultmode());

  vexa_camstate c60;
  c60.m_areaOptionBits.set(area_option::internal_on_area_idle);
  ASSERT_TRUE(identify(c60, {119, "Z50145-20C-60", "4.30"}));
  EXPECT_EQ(c60.m_typeCode, 118);
  EXPECT_TRUE(c60.m_featureOptions.has(feature_option::hsync_every_mode));
  EXPECT_FALSE(c60.m_cmdAMD.is_lock_n());
  EXPECT_FALSE(c60.m_cmdLTV.is_supported());
}

}  // namespace
}  // namespace zyra::area_sensor_setups_tests
