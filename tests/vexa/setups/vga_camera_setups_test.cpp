/*
 * Checks the state that identification leaves in a vexa_camstate for a given type, model text and
 * firmware version: sensor size, commands, mode patterns and timing. Each test starts from a fresh
 * camera, stores beforehand any camera answers the choice depends on, calls identify and then
 * reads the fields back. Several tables pair neighbouring models or versions, so that a boundary
 * between two outcomes is pinned from both sides. A failing ASSERT_TRUE leaves the test at once,
 * so the later rows of a loop do not run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "setup_fixture.h"

namespace zyra::vga_camera_setups_tests {
namespace {

using namespace setup_test;

TEST(vga_camera_setups, every_type_sets_up_its_sensor_with_a_finite_exposure_range) {
  const identified cameras[] = {
      {40, "Z6110-30"},
      {40, "Z6110-30N"},
      {39, "Z6110-20"},
      {38, "Z6110-10", "1.04"},
      {38, "Z6110-10", "2.02.00"},
      {32, "Z6104-20"},
      {32, "Z6104-23-03E402", "1.0J"},
      {33, "Z6104-43"},
      {34, "Z6104-50"},
      {37, "Z6106-10"},
      {37, "Z6106-51"},
  };
  for (const identified& id : cameras) {
    expect_usable_setup(id);
    // expect_usable_setup receives just the identity, so the size checks need a camera of their
    // own. Declaring it inside the loop keeps one type's settings from carrying over into the
    // next.
    vexa_camstate camera;
    ASSERT_TRUE(identify(camera, id));
    // Type 37 is the exception with 1344 x 1024; types 32, 33, 34, 38, 39 and 40 share 640 x 480.
    EXPECT_EQ(camera.m_sensorWidth, id.type == 37 ? 1344 : 640) << id.model;
    EXPECT_EQ(camera.m_sensorHeight, id.type == 37 ? 1024 : 480) << id.model;
  }
}

TEST(vga_camera_setups, the_z6110_30_is_water_cooled_unless_it_is_the_n_head) {
  for (bool fan : {false, true}) {
    vexa_camstate camera;
    ASSERT_TRUE(identify(camera, {40, fan ? "Z6110-30N" : "Z6110-30"}));
    EXPECT_EQ(camera.m_cmdCSW.is_supported(), !fan);
    if (!fan) {
      EXPECT_TRUE(camera.m_cmdCSW.m_state.has(cmd_state::query_only));
    }
    EXPECT_EQ(camera.m_coolerKind, cooler_kind{fan ? 0 : 8});
    EXPECT_EQ(camera.m_cmdSHT.get_default(), 500);
    EXPECT_EQ(camera.m_cmdSVW.get_range()->max, 480);
    EXPECT_EQ(camera.m_bitDepth, 12);
    EXPECT_DOUBLE_EQ(camera.m_timingClock, 24e6);
    EXPECT_EQ(camera.m_connectorLetters[3], 'M');
  }
}

TEST(vga_camera_setups, the_z6110_10_firmware_decides_its_trigger) {
  struct firmware_case {
    const char* version;
    bool trigger;
  };
  // The trigger begins at 1.05. 1.004 stays below that whether its last part is read as a decimal
  // or as the number 4. 1.99999999999 carries eleven digits, more than a 32-bit integer holds, and
  // must still count as newer than 1.05.
  for (firmware_case f : {firmware_case{"1.04", false}, firmware_case{"1.004", false}, firmware_case{"1.05", true},
                          firmware_case{"1.99999999999", true}, firmware_case{"2.00", true}}) {
    SCOPED_TRACE(f.version);
    vexa_camstate camera;
    ASSERT_TRUE(identify(camera, {38, "Z6110-10", f.version}));
    EXPECT_EQ(camera.m_cmdAMD.is_allowed('E'), f.trigger);
    EXPECT_EQ(camera.m_cmdEMD.is_supported(), f.trigger);
    EXPECT_EQ(mode(camera, 4).has_value(), f.trigger);
    EXPECT_EQ(camera.m_family, f.trigger ? 9 : 2);
    EXPECT_FALSE(mode(camera, 13));
    EXPECT_FALSE(camera.m_cmdCSW.is_supported());
    EXPECT_EQ(camera.m_cmdSHW.get_range()->max, 640);
    // The last area start is 472, which is 8 lines short of the 480-line sensor, while the width
    // may span all 640 columns.
    EXPECT_EQ(camera.m_cmdSVO.get_range()->max, 472);
  }
  // Cooling arrives later than the trigger: 2.00 in the table above has the trigger but no CSW,
  // and 2.02.00 has both types of support.
  vexa_camstate cooled;
  ASSERT_TRUE(identify(cooled, {38, "Z6110-10", "2.02.00"}));
  EXPECT_TRUE(cooled.m_cmdCSW.is_supported());
}

TEST(vga_camera_setups, the_z6104_regions_come_with_the_right_head_and_firmware) {
  struct head {
    identified id;
    bool regions;
    bool modes;
    int32_t family;
  };
  for (head h :
       {head{{32, "Z6104-23-03E402", "1.0I"}, false, false, 2}, head{{32, "Z6104-23-03E402", "1.0j"}, true, true, 12},
        head{{33, "Z6104-43-04E642", "1.0J"}, true, false, 2},
        head{{33, "Z6104-43-04E642", "1.0I"}, false, false, 2}}) {
    SCOPED_TRACE(std::string(h.id.model) + " " + h.id.version);
    vexa_camstate camera;
    ASSERT_TRUE(identify(camera, h.id));
    EXPECT_EQ(camera.m_cmdAMD.is_supported(), h.modes);
    EXPECT_EQ(camera.m_family, h.family);
    EXPECT_EQ(camera.m_cmdSVA.is_allowed("QC"), h.regions);
    // The QC area, the four-entry area table and readout class 18 go together. A head without
    // regions must have an empty table and class 1, so these three have to change as one.
    EXPECT_EQ(camera.m_vAreaTable.size(), h.regions ? 4U : 0U);
    EXPECT_EQ(camera.m_readoutClass, h.regions ? 18 : 1);
    EXPECT_EQ(camera.m_cmdCAI_A.get_value(), 12);
    EXPECT_FALSE(camera.m_cmdCAI_A.is_writable());
    EXPECT_EQ(camera.m_cmdCEO.get_default(), 100);
  }
}

TEST(vga_camera_setups, the_z6104_4x_and_5x_heads_subtract_the_stored_frame) {
  struct head {
    const char* model;
    const char* original;
    bool subtracts;
  };
  // The pattern has no "*": a longer model text takes the letter only through its original text.
  for (head h :
       {head{"Z6104-43", nullptr, true}, head{"Z6104-43-04E642", nullptr, false},
        head{"Z6104-43-04E642", "Z6104-43", true}, head{"Z6104-50", nullptr, true}, head{"Z6104-20", nullptr, false}}) {
    SCOPED_TRACE(std::string(h.model) + " " + (h.original ? h.original : "-"));
    vexa_camstate camera;
    // The original model text has to be in place before identify runs, because the setup consults
    // it while choosing the REC letters. Rows without one leave ORG as constructed.
    if (h.original) {
      camera.m_cmdORG.m_state.set(cmd_state::readable);
      camera.m_cmdORG.store_value(h.original);
    }
    // Type 33 is used for the 50 and 20 models too, so the differing results come from the model
    // text and not from the type.
    ASSERT_TRUE(identify(camera, {33, h.model}));
    EXPECT_EQ(camera.m_cmdREC.is_allowed('S'), h.subtracts);
    EXPECT_EQ(camera.m_cmdREC.get_default(), 'F');
  }
}

TEST(vga_camera_setups, the_z6106_line_mode_follows_its_model_or_options) {
  struct head {
    const char* model;
    const char* options;
    double lineRate;  // 0: no line mode
  };
  // Two routes lead to line mode. Z6106-51 has it by name at 7540, and Z6106-10 gets it through
  // its options at 8800. NTX and NX differ in just the T, and the trailing A of Z6106-51A is
  // enough to lose the match.
  for (head h : {head{"Z6106-51", nullptr, 7540}, head{"Z6106-10", "NTX", 8800}, head{"Z6106-10", "NX", 0},
                 head{"Z6106-51A", nullptr, 0}}) {
    SCOPED_TRACE(h.model);
    vexa_camstate camera;
    if (h.options) {
      camera.m_cmdCAI_O.m_state.set(cmd_state::readable);
      camera.m_cmdCAI_O.store_value(h.options);
    }
    ASSERT_TRUE(identify(camera, {37, h.model}));
    bool line = h.lineRate > 0;
    EXPECT_EQ(camera.m_cmdAMD.is_allowed('T'), line);
    EXPECT_DOUBLE_EQ(camera.m_lineRate, h.lineRate);
    EXPECT_EQ(camera.m_cmdUSO.is_supported(), line);
    EXPECT_EQ(camera.m_minApiLevel, line ? 310 : 0);
    EXPECT_EQ(mode(camera, 29).has_value(), line);
    EXPECT_EQ(camera.m_exposureKindInternal,
              line ? exposure_kind::triple_or_line_interval : exposure_kind::triple_counts);
    EXPECT_DOUBLE_EQ(camera.m_timingClock, 1e9);
    EXPECT_DOUBLE_EQ(camera.m_cmdAMD.get_busytime(), 0.11);
    EXPECT_EQ(camera.m_cmdMST.get_default(), 1052);
    EXPECT_FALSE(camera.m_cmdWBL.is_readable());
    EXPECT_EQ(camera.m_connectorLetters[3], 'D');
  }
}

TEST(vga_camera_setups, the_z6110_20_runs_free_in_every_signature) {
  vexa_camstate camera;
  ASSERT_TRUE(identify(camera, {39, "Z6110-20"}));
  // The patterns are optionals, and an empty optional never equals a value. Comparing with a
  // default vexa_modepattern therefore proves both that the pattern is present and that it sets
  // nothing beyond the defaults.
  EXPECT_EQ(camera.m_modePatterns[slot_normal], vexa_modepattern{});
  EXPECT_EQ(mode(camera, 13), vexa_modepattern{});
  EXPECT_FALSE(mode(camera, 4));
  EXPECT_TRUE(camera.m_cmdCEG.m_state.has(cmd_state::volatile_value));
  EXPECT_TRUE(camera.m_capFlags.has(capability::no_frame_wait));
  // Starting from 0 shows that the call really wrote the result, since its bool return alone would
  // not.
  double exposure = 0;
  ASSERT_TRUE(camera.get_exposuretime(exposure));
  EXPECT_DOUBLE_EQ(exposure, 0.0321);
}

}  // namespace
}  // namespace zyra::vga_camera_setups_tests
