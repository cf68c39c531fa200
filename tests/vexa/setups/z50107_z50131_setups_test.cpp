/*
 * Checks how the Z50107, Z50113, Z50117 and Z50131 setups turn type, model text, firmware and
 * stored camera answers into commands, mode patterns and limits. Answers such as INF or CAI_C, and
 * the container mode, are written to the camera before identify, because the setup reads them
 * while it runs. One test goes a step further and asks z50107_period_pattern for a result derived
 * from the finished camera. Most rows sit next to a version or revision boundary, so a shifted
 * comparison turns at least one of them red.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "setup_fixture.h"
#include "vexa/setups/z50107_setups.h"

namespace zyra::z50107_z50131_setups_tests {
namespace {

using namespace setup_test;

TEST(z50107_z50131_setups, every_type_sets_up_with_a_finite_exposure_range) {
  const identified cameras[] = {
      {112, "Z50107-34WS", "2.4"},
      {112, "Z50107-34WS", "2.5"},
      {113, "Z50107-34HS", "2.59"},
      {99, "Z50113ProtoType"},
      {100, "Z50117-10C", "0.3"},
      {100, "Z50117-10C", "1.10"},
      {100, "Z50117-10C-50"},
      {109, "Z50117NZ1"},
      {111, "Z50117-34C-01", "1.10"},
      {111, "Z50117-34C-01", "1.11"},
      {114, "Z50131-11", "0.21"},
      {115, "Z50131-11", "0.3"},
      {116, "Z50131-51"},
  };
  for (const identified& id : cameras) expect_usable_setup(id);
}

TEST(z50107_z50131_setups, the_z50107_firmware_splits_two_generations) {
  vexa_camstate older;
  ASSERT_TRUE(identify(older, {112, "Z50107-34WS", "2.4"}));
  // The older generation has no AMD command, so normal mode and mode 13 must hold patterns that
  // set nothing, while the trigger modes 4 and 14 hold none at all. The delay stays at the
  // constructor's default.
  EXPECT_EQ(older.m_modePatterns[slot_normal], vexa_modepattern{});
  EXPECT_EQ(mode(older, 13), vexa_modepattern{});
  EXPECT_FALSE(mode(older, 4));
  EXPECT_FALSE(mode(older, 14));
  EXPECT_FALSE(older.m_cmdAMD.is_supported());
  EXPECT_DOUBLE_EQ(older.m_readoutDelay, vexa_camstate::k_default_readout_delay);
  EXPECT_DOUBLE_EQ(older.m_cmdMON.get_busytime(), 0);
  EXPECT_EQ(older.m_externalSourceLetter, 0);

  struct newer_case {
    const char* version;
    bool cmosBySmd;
  };
  // CMOS mode through SMD covers 2.5 up to and including 2.7. 2.71 still belongs to the newer
  // generation with all its trigger patterns, but has left that range.
  for (newer_case n : {newer_case{"2.5", true}, newer_case{"2.7", true}, newer_case{"2.71", false}}) {
    SCOPED_TRACE(n.version);
    vexa_camstate camera;
    ASSERT_TRUE(identify(camera, {112, "Z50107-34WS", n.version}));
    // The extra parentheses are required: the preprocessor splits macro arguments at commas inside
    // braces, so the bare initializer would be taken as several arguments.
    EXPECT_EQ(mode(camera, 4), (vexa_modepattern{.amd = 'E', .emd = 'E', .triggerState = 2}));
    EXPECT_EQ(mode(camera, 14), (vexa_modepattern{.amd = 'E', .emd = 'L', .triggerState = 1}));
    EXPECT_EQ(camera.m_captureOptionBits.has(capture_option::cmos_mode_via_smd), n.cmosBySmd);
    EXPECT_DOUBLE_EQ(camera.m_readoutDelay, 0.12611);
    EXPECT_DOUBLE_EQ(camera.m_cmdMON.get_busytime(), 0.12);
    EXPECT_EQ(camera.m_cmdATP.get_default(), 'P');
  }
}

TEST(z50107_z50131_setups, the_ws_head_reads_its_frame_pattern_from_the_revision) {
  struct unit {
    const char* model;
    const char* inf;
    bool pattern;
  };
  for (unit u :
       {unit{"Z50107-34", "X-R9", true}, unit{"Z50107-34WS", "X-R3", true}, unit{"Z50107-34WS", "X-R 2x", true},
        unit{"Z50107-34WS", "X-R4", false}, unit{"Z50107-34WS", "X-R99999999999", false},
        unit{"Z50107-34WS", "X-", true}, unit{"Z50107-34WS", "none", false}}) {
    // For the WS head the pattern ends after revision 3. A space before the digits and an x after
    // them are tolerated, X- without a revision still has the pattern, and eleven nines, too large
    // for a 32-bit integer, must count as a late revision instead of wrapping to a small one. The
    // plain Z50107-34 has the pattern even at R9.
    SCOPED_TRACE(std::string(u.model) + " " + u.inf);
    vexa_camstate camera;
    camera.m_cmdINF.store_value(u.inf);
    ASSERT_TRUE(identify(camera, {112, u.model, "2.5"}));
    // The function is called after identify and answers a head without a pattern with zeros in all
    // three fields, so a length of 0 is the sign of absence.
    frame_period_pattern p = z50107_period_pattern(camera);
    EXPECT_EQ(p.length, u.pattern ? 2620 : 0);
    EXPECT_EQ(p.wait, u.pattern ? 130 : 0);
    EXPECT_EQ(p.guard, u.pattern ? 30 : 0);
  }
}

TEST(z50107_z50131_setups, the_hs_head_reads_non_destructively) {
  vexa_camstate hs;
  ASSERT_TRUE(identify(hs, {113, "Z50107-34HS", "2.59"}));
  EXPECT_TRUE(hs.m_cmdTNS.is_value_allowed(1));
  EXPECT_EQ(hs.m_cmdTNS.get_default(), 1);
  EXPECT_EQ(hs.m_workBufferMode, 1);
  EXPECT_EQ(hs.m_ndReadBase, 4);
  EXPECT_EQ(hs.m_cmdCAI_H.get_valuelist().front(), 640);

  // The WS head is the counterpart: TNS refuses 1 and the work buffer mode is 2, so neither
  // setting of the HS head may come from code both types run.
  vexa_camstate ws;
  ASSERT_TRUE(identify(ws, {112, "Z50107-34WS", "2.5"}));
  EXPECT_FALSE(ws.m_cmdTNS.is_value_allowed(1));
  EXPECT_EQ(ws.m_workBufferMode, 2);
  EXPECT_DOUBLE_EQ(ws.m_cmdAETTime.get_range().max, 11000);
}

TEST(z50107_z50131_setups, the_prototype_keeps_its_constructor_mode_14) {
  // This camera is never identified and serves as the reference for what the constructor put into
  // mode 14. Comparing against it keeps the test valid if that default changes.
  vexa_camstate fresh;
  vexa_camstate camera;
  ASSERT_TRUE(identify(camera, {99, "Z50113ProtoType"}));
  EXPECT_EQ(mode(camera, 14), mode(fresh, 14));
  EXPECT_FALSE(mode(camera, 4));
  EXPECT_FALSE(mode(camera, 13));
  EXPECT_FALSE(mode(camera, 32));
  EXPECT_EQ(mode(camera, 31), (vexa_modepattern{.amd = 'T', .tmd = 'E', .triggerState = 2}));
  EXPECT_EQ(camera.m_lineBundleDefault, 688);
}

TEST(z50107_z50131_setups, the_z50117_10_blocks_follow_firmware_and_model) {
  struct unit {
    identified id;
    bool delay, blockB, blockC, ipr, cc1Writable;
  };
  // The delay and blocks B and C switch together in these rows, on with firmware 1.10 or with the
  // 50 model, which has them even at 0.3. IPR depends on the 50 model alone, and the A1 suffix
  // takes write access to CC1 away from a plain 10C.
  for (unit u : {unit{{100, "Z50117-10C", "0.3"}, false, false, false, false, true},
                 unit{{100, "Z50117-10C", "1.10"}, true, true, true, false, true},
                 unit{{100, "Z50117-10C", "1.10.A1"}, true, true, true, false, false},
                 unit{{100, "Z50117-10C-50", "0.3"}, true, true, true, true, false}}) {
    SCOPED_TRACE(std::string(u.id.model) + " " + u.id.version);
    vexa_camstate camera;
    ASSERT_TRUE(identify(camera, u.id));
    EXPECT_EQ(camera.m_cmdATD.is_supported(), u.delay);
    // Without the delay command the input is clipped at 4094; with it the level is 0.
    EXPECT_EQ(camera.m_inputClipLevel, u.delay ? 0 : 4094);
    EXPECT_EQ(camera.m_cmdOTW.is_supported(), u.blockB);
    EXPECT_EQ(camera.m_cmdOMD.is_supported(), u.blockC);
    EXPECT_EQ(camera.m_cmdIPR.is_supported(), u.ipr);
    EXPECT_EQ(camera.m_cmdCC1.is_writable(), u.cc1Writable);
    EXPECT_FALSE(camera.m_cmdCC1.is_readable());
    EXPECT_EQ(camera.m_triggerOptionBits.has(trigger_option::no_clock_check), u.blockC);
  }
  // Binning 2 arrived with the sensor revision 0.3r016.
  for (const char* inf : {"0.3r015", "0.3r016"}) {
    vexa_camstate camera;
    camera.m_cmdINF.store_value(inf);
    ASSERT_TRUE(identify(camera, {100, "Z50117-10C", "0.3"}));
    // The std::string makes this a comparison of text; two const char pointers would be compared
    // by address.
    EXPECT_EQ(camera.m_cmdSPX.is_value_allowed(2), std::string(inf) == "0.3r016") << inf;
  }
}

TEST(z50107_z50131_setups, the_z50117_34c_depth_and_exposure_floor) {
  struct unit {
    const char* version;
    double aetMin;
  };
  for (unit u : {unit{"1.10", 0.001}, unit{"1.11", 2.6e-5}}) {
    vexa_camstate camera;
    // The setup reads the container mode to choose the depth and then overwrites it. Starting from
    // always_16bit gives 12 bits and leaves second_table behind, so identification is not
    // repeatable: whoever wants 12 bits again has to restore the mode first.
    camera.m_containerMode = container_mode::always_16bit;
    ASSERT_TRUE(identify(camera, {111, "Z50117-34C-01", u.version}));
    EXPECT_DOUBLE_EQ(camera.m_cmdAETTime.get_range().min, u.aetMin) << u.version;
    EXPECT_EQ(camera.m_bitDepth, 12);
    EXPECT_EQ(camera.m_containerMode, container_mode::second_table);
    // Identified again, the camera sees its own container mode and reads 8 bits.
    ASSERT_TRUE(identify(camera, {111, "Z50117-34C-01", u.version}));
    EXPECT_EQ(camera.m_bitDepth, 8);
  }
}

TEST(z50107_z50131_setups, the_z50131_cooler_and_triggers) {
  // Both versions are the same decimal number, yet only 0.21 has the cooler, so the trailing zero
  // must not be lost before the comparison.
  for (const char* version : {"0.21", "0.210"}) {
    vexa_camstate camera;
    ASSERT_TRUE(identify(camera, {114, "Z50131-11", version}));
    bool cooler = std::string(version) == "0.21";
    EXPECT_EQ(camera.m_cmdCSW.is_supported(), cooler) << version;
    EXPECT_EQ(camera.m_coolerKind, cooler_kind{cooler ? 3 : 0}) << version;
  }
  vexa_camstate nz1;
  ASSERT_TRUE(identify(nz1, {109, "Z50117NZ1"}));
  EXPECT_EQ(nz1.m_externalSourceLetter, 'I');
  EXPECT_EQ(nz1.m_margin, 6);

  vexa_camstate z51;
  ASSERT_TRUE(identify(z51, {116, "Z50131-51"}));
  EXPECT_TRUE(z51.m_cmdTMP.is_writable());
  EXPECT_FALSE(mode(z51, 16));
  EXPECT_EQ(z51.m_cmdAETTime.get_modeword(), 4);

  vexa_camstate z11;
  // CAI_C is stored ahead of identify so that the setup finds it. Cooling then accepts the letter
  // O, while TMP stays closed to writing, unlike on the 51 above.
  z11.m_cmdCAI_C.store_value("W");
  ASSERT_TRUE(identify(z11, {115, "Z50131-11", "0.3"}));
  EXPECT_TRUE(z11.m_cmdBGD.m_state.has(cmd_state::always_send));
  EXPECT_EQ(z11.m_cmdSHM.get_replywait(), 105000);
  EXPECT_EQ(z11.m_cmdBGN.get_default(), 256);
  EXPECT_TRUE(z11.m_cmdCSW.is_allowed('O'));
  EXPECT_FALSE(z11.m_cmdTMP.is_writable());
}

}  // namespace
}  // namespace zyra::z50107_z50131_setups_tests
