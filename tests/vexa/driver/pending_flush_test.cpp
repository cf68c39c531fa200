// The pending flush and the value checks of the command execution against the simulated camera.
#include <gtest/gtest.h>

#include "tests/vexa/driver/camera_line.h"
#include "tests/vexa/state_fixture.h"
#include "vexa/driver/pending_flush.h"

namespace zyra {
namespace {

// The one camera that these tests talk to, kept in a static so that the reference given to the
// fixture stays valid for the whole run. The values are what the camera holds at the start. "FBL"
// is left out of the list on purpose of the test that never gets a range for it: adding it here
// would change that test.
const sim::vexa_model& flush_model() {
  static const sim::vexa_model model{.model = "Z6116-02",
                                     .firmware = "1.00",
                                     .commands = {{.name = "AMD", .value = "N"},
                                                  {.name = "SMD", .value = "A"},
                                                  {.name = "SHO", .value = "0"},
                                                  {.name = "SHW", .value = "64"},
                                                  {.name = "MBS", .value = "0,16D"},
                                                  {.name = "BGQ", .value = "F", .readOnly = true},
                                                  {.name = "TMP", .value = "-10.0"},
                                                  {.name = "SAR", .value = "0,0,64,64,1"}}};
  return model;
}

struct flush_fixture : camera_fixture {
  flush_fixture() : camera_fixture(flush_model()) {}
};

// A locked command is passed over without an error: the flush returns ZYRA_OK although 'S' is
// still pending. A successful flush therefore does not prove that nothing is left waiting.
TEST_F(flush_fixture, ALockedModeIsPassedOverAndTheFlushEnds) {
  give(state.m_cmdAMD, "NSZ", 'N');
  state.m_cmdAMD.lock_z();
  state.m_cmdAMD.set_pending('S');
  EXPECT_EQ(flush_pending_commands(commands, {}).code(), ZYRA_OK);
  EXPECT_TRUE(camera.log().empty());
  EXPECT_TRUE(state.m_cmdAMD.is_pending());
}

// With smd_n_for_subarray set, the flush wraps the window command: it leaves mode 'A' with "SMD
// N", sends "SHO 8", then restores 'A'. The exact log fixes that order, and it also shows that
// storing the 8 sent nothing by itself.
TEST_F(flush_fixture, AWindowChangeTakesSmdOutOfAreaModeAndBack) {
  state.m_capFlags.set(capability::smd_n_for_subarray);
  give(state.m_cmdSMD, "AN", 'A');
  give(state.m_cmdSHO, 0, 1000, 1, 0);
  commands.store_command_value(state.m_cmdSHO, 8);
  EXPECT_EQ(flush_pending_commands(commands, {}).code(), ZYRA_OK);
  EXPECT_EQ(camera.log(), (std::vector<std::string>{"SMD N", "SHO 8", "SMD A"}));
  EXPECT_EQ(camera.value("SMD"), "A");
}

TEST_F(flush_fixture, AReadoutLetterStoredForAModelWithoutSmdLeavesTheFlushFree) {
  // The camera has the command, but this model never switched it on: nothing is kept or sent.
  commands.store_command_char(state.m_cmdSMD, 'N');
  EXPECT_FALSE(state.m_cmdSMD.is_pending());
  EXPECT_EQ(flush_pending_commands(commands, {}).code(), ZYRA_OK);
  EXPECT_TRUE(camera.log().empty());
}

// The range_reread state makes the flush ask for the range first, in the percent dialect as
// "%FBL". Since no reply brings a range, the bound of twenty tries is what ends the loop, with
// ZYRAERR_WRONGHANDSHAKE.
TEST_F(flush_fixture, AnFblRangeTheCameraNeverGivesEndsTheFlushAfterTwentyTries) {
  give(state.m_cmdFBL, 1, 100, 1, 1);
  state.m_cmdFBL.m_dialect = range_dialect::percent;
  state.m_cmdFBL.m_state.set(cmd_state::range_reread);
  EXPECT_EQ(flush_pending_commands(commands, {}).code(), ZYRAERR_WRONGHANDSHAKE);
  EXPECT_EQ(camera.log(), std::vector<std::string>(20, "%FBL"));
}

TEST_F(flush_fixture, MultiLineMapsThatDoNotFitSendNothing) {
  state.m_cmdMBS.set_cellcount(16);
  const multiline_region overlapping[] = {{.vpos = 0, .vsize = 4}, {.vpos = 3, .vsize = 2}};
  const multiline_region past_the_map[] = {{.vpos = 14, .vsize = 4}};
  EXPECT_EQ(apply_multiline_regions(commands, overlapping).code(), ZYRAERR_INVALIDVALUE);
  EXPECT_EQ(apply_multiline_regions(commands, past_the_map).code(), ZYRAERR_INVALIDVALUE);
  EXPECT_TRUE(camera.log().empty());
  const multiline_region fitting[] = {{.vpos = 2, .vsize = 3}, {.vpos = 8, .vsize = 1}};
  EXPECT_EQ(apply_multiline_regions(commands, fitting).code(), ZYRA_OK);
  EXPECT_EQ(state.m_cmdMBS.cells(), "DDSSRDDDRDDDDDDD");
}

TEST_F(flush_fixture, ARefusedMapKeepsTheOldOneAndFailsOnlyTheMultiLineCapture) {
  state.m_cmdMBS.set_cellcount(16);
  const multiline_region first[] = {{.vpos = 0, .vsize = 2}};
  ASSERT_EQ(apply_multiline_regions(commands, first).code(), ZYRA_OK);
  const multiline_region second[] = {{.vpos = 4, .vsize = 2}};
  for (bool in_force : {false, true}) {
    camera.inject_always(sim::vexa_fault::refused);
    // The flag is set in each round because the first one, with inForce false, drops it: the
    // refusal is swallowed there. With inForce true the flush fails and the map stays pending.
    // Both rounds keep the cells of the first map.
    state.m_cmdMBS.set_pendingflag(1);
    const result flushed = flush_pending_commands(commands, {.inForce = in_force, .regions = second});
    EXPECT_EQ(flushed.failed(), in_force);
    EXPECT_EQ(state.m_cmdMBS.is_pending(), in_force);
    EXPECT_EQ(state.m_cmdMBS.cells(), "SRDDDDDDDDDDDDDD");
    camera.inject_always(sim::vexa_fault::none);
  }
}

TEST_F(flush_fixture, ValuesOutsideWhatTheCommandAllowsAreRefusedBeforeSending) {
  give(state.m_cmdAMD, "NS", 'N');
  EXPECT_EQ(commands.set_command_char(state.m_cmdAMD, 'Z', true).code(), ZYRAERR_INVALIDPARAM);
  give(state.m_cmdTMP, -50, 50, 0, 0);
  // The upper limit has a small tolerance for rounding: 1e-9 above 50 is refused, 1e-11 above it
  // is sent.
  EXPECT_EQ(commands.set_command_real(state.m_cmdTMP, 50 + 1e-9).code(), ZYRAERR_INVALIDPARAM);
  EXPECT_TRUE(camera.log().empty());
  EXPECT_EQ(commands.set_command_real(state.m_cmdTMP, 50 + 1e-11).code(), ZYRA_OK);
  EXPECT_EQ(camera.log().size(), 1u);

  state.m_cmdSAR.m_state |= cmd_state::readable | cmd_state::writable;
  state.m_cmdSAR.set_sensor(64, 64);
  state.m_cmdSAR.set_units(1, 1);
  // The same 32 by 32 area is refused with binning 3 and taken with 16, so the camera ends up with
  // 16 as its last number.
  for (auto [binning, expected] : {std::pair{3, ZYRAERR_INVALIDPARAM}, std::pair{16, ZYRA_OK}}) {
    const sar_area area{.hpos = 0, .vpos = 0, .hsize = 32, .vsize = 32, .binning = binning};
    commands.store_region5_pending(state.m_cmdSAR, area);
    EXPECT_EQ(commands.set_command_region5(state.m_cmdSAR, area).code(), expected);
  }
  EXPECT_EQ(camera.value("SAR"), "0,0,32,32,16");
}

// The first letter of "NS" is the default. With this option a plain synchronisation succeeds
// without sending it, while a forced one sends "AMD N" and replaces the stored 'S'.
TEST_F(flush_fixture, SynchronisationWithoutDefaultSendsNothingUnlessForced) {
  give(state.m_cmdAMD, "NS", 'S');
  state.m_cmdAMD.m_syncOptions.set(sync_option::no_default_unless_forced);
  EXPECT_EQ(commands.sync_command(state.m_cmdAMD).code(), ZYRA_OK);
  EXPECT_TRUE(camera.log().empty());
  EXPECT_EQ(commands.sync_command(state.m_cmdAMD, true).code(), ZYRA_OK);
  EXPECT_EQ(camera.log(), (std::vector<std::string>{"AMD N"}));
  EXPECT_EQ(state.m_cmdAMD.get_value(), 'N');
}

TEST_F(flush_fixture, ACalibrationWaitEndsAsSoonAsTheStatusIsFinished) {
  // The driver's copy starts at 'P' while the camera holds 'F', so the wait has to ask the camera;
  // one query is then enough.
  give(state.m_cmdBGQ, "FPE", 'P');
  EXPECT_EQ(commands.wait_calibration(state.m_cmdBGPLong).code(), ZYRA_OK);
  EXPECT_EQ(camera.log(), (std::vector<std::string>{"?BGQ"}));
  EXPECT_EQ(commands.wait_calibration(state.m_cmdSHT).code(), ZYRAERR_UNREACH);
}

}  // namespace
}  // namespace zyra
