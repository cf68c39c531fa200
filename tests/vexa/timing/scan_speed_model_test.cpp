/*
 * Checks models whose step tables depend on scan speed, gain, trigger mode, subarray letter and
 * binning. The gain letter decides which of two speed commands counts, the speed letter sets the
 * clocks of certain steps, and the trigger and subarray letters choose among the tables. The
 * fixture starts with an untriggered, unbinned frame in gain 'G'. Tests fetch the table again
 * after a change, because get_sequence works from the camera state it is given.
 */
#include "vexa/timing/scan_speed_model.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "timing_fixture.h"

namespace zyra {
namespace {

struct cooled_camera : ::testing::Test {
  vexa_camstate camera;
  void SetUp() override {
    give(camera.m_cmdAMD, "NETX", 'N');
    give(camera.m_cmdEMD, "ELS", 'E');
    give(camera.m_cmdSMD, "NAS", 'N');
    give(camera.m_cmdSPX, 1, 16, 1, 1);
    give(camera.m_cmdASL, "NG", 'G');
    // The two speeds differ, so the clocks of step 0 reveal which command was read: 8576 for 'H',
    // 135296 for 'S'.
    give(camera.m_cmdSSP, "SMHU", 'H');
    give(camera.m_cmdSSP2, "SMHU", 'S');
  }
  timing_table frame(const timinginfo& model) const { return model.get_sequence(sequence_kind::frame, camera); }
};

TEST_F(cooled_camera, the_gain_letter_chooses_which_speed_command_is_read) {
  auto model = new_timinginfo_aetsht_tavix_13();
  EXPECT_EQ(frame(*model)[0].clocksperline, 8576);  // "ASL" 'G': the first, 'H'
  camera.m_cmdASL.store_value('N');
  camera.m_cmdSSP2.store_value('M');
  EXPECT_EQ(frame(*model)[0].clocksperline, 33920);  // the second, 'M'
  // A command marked to be read again gives way to the other.
  camera.m_cmdSSP2.m_state.set(cmd_state::reread);
  EXPECT_EQ(frame(*model)[0].clocksperline, 8576);
  camera.m_cmdSSP2.m_state.clear(cmd_state::reread);
  camera.m_cmdSSP2.store_value('S');
  EXPECT_EQ(frame(*model)[0].clocksperline, 135296);  // any other letter: the first entry
}

TEST_F(cooled_camera, binning_rows_follow_the_subarray_letter) {
  auto model = new_timinginfo_aetsht_tavix_13();
  camera.m_cmdSPX.store_value(8);
  EXPECT_EQ(frame(*model)[5].clocksperline, 640);  // 'N' reads row 1
  camera.m_cmdSMD.store_value('S');
  // The binning of 8 shows once the subarray letter is 'S': step 5 goes from 640 to 704 clocks,
  // and the area height is divided by 8.
  EXPECT_EQ(frame(*model)[5].clocksperline, 704);
  EXPECT_EQ(frame(*model)[5].vsizediv, 8);
  camera.m_cmdSPX.store_value(16);
  camera.m_cmdSMD.store_value('A');
  EXPECT_EQ(frame(*model)[5].clocksperline, 832);
}

TEST_F(cooled_camera, triggered_and_synchronised_frames_by_variant) {
  auto tavix13 = new_timinginfo_aetsht_tavix_13();
  auto tavix23 = new_timinginfo_aetsht_tavix_23();
  auto z6116_14 = new_timinginfo_aetsht_Z6116_14();
  camera.m_cmdAMD.store_value('E');
  camera.m_cmdEMD.store_value('L');
  timing_table external = frame(*tavix13);
  // Stops the test if the length is wrong, because index 11 below could otherwise read past the
  // end.
  ASSERT_EQ(external.size(), 14u);  // the wait, ten normal steps, one readout line, the end, the terminator
  EXPECT_EQ(external[0].flags, 0x18000000u);
  EXPECT_EQ(external[0].clocksperline, 8576);
  EXPECT_EQ(external[11].flags, 0x8000000u);
  EXPECT_EQ(external[11].clocksperline, 640);

  camera.m_cmdEMD.store_value('S');
  timing_table synchronised = frame(*tavix13);
  // One entry fewer than the external table: it opens on a readout line, without the trigger wait.
  ASSERT_EQ(synchronised.size(), 13u);
  EXPECT_EQ(synchronised[0].flags, 0x8000000u);
  EXPECT_EQ(synchronised[10].flags, 0x8000000u);
  // The synchronised frames of -23 read out as the normal ones; -14 knows no synchronised frame.
  timing_table sync23 = frame(*tavix23);
  camera.m_cmdAMD.store_value('N');
  timing_table normal23 = frame(*tavix23);
  // The four-iterator form of std::equal also fails on different lengths. The comparison covers
  // flags, lines and clocks, not the area divisors.
  EXPECT_TRUE(std::equal(sync23.begin(), sync23.end(), normal23.begin(), normal23.end(),
                         [](const timingstep& a, const timingstep& b) {
                           return a.flags == b.flags && a.lines == b.lines && a.clocksperline == b.clocksperline;
                         }));
  timing_table normal14 = frame(*z6116_14);
  camera.m_cmdAMD.store_value('E');
  // Equal pointers mean that the trigger letter selects the very same table, a stronger check than
  // the field comparison above.
  EXPECT_EQ(frame(*z6116_14).data(), normal14.data());
  // The line modes are the AET/SHT rules: these models have no line-mode tables.
  camera.m_cmdAMD.store_value('T');
  EXPECT_TRUE(frame(*tavix13).empty());
}

TEST_F(cooled_camera, the_early_z6116_14_reads_out_once_more_before_a_triggered_frame_ends) {
  auto model = new_timinginfo_aetsht_Z6116_14v10();
  EXPECT_EQ(frame(*model)[4].flags, 0x4000000u);  // no marked area line
  camera.m_cmdAMD.store_value('E');
  camera.m_cmdSSP.store_value('M');
  timing_table table = frame(*model);
  ASSERT_EQ(table.size(), 14u);
  EXPECT_EQ(table[5].flags, 0x4400000u);
  EXPECT_EQ(table[9].clocksperline, 144);
  // These 47104 clocks belong to 'M' without binning. With 'S' and binning 2 the same step takes
  // 17682, and an unknown letter gets that figure too, because its entry comes first.
  EXPECT_EQ(table[10].clocksperline, 47104);
  EXPECT_EQ(table[11].vposdiv, 1);
  EXPECT_EQ(table[11].vsizediv, 1);
  EXPECT_EQ(table[11].clocksperline, 18);
  EXPECT_EQ(table[12].flags, 0x5300000u);
  camera.m_cmdSSP.store_value('S');
  camera.m_cmdSMD.store_value('S');
  camera.m_cmdSPX.store_value(2);
  EXPECT_EQ(frame(*model)[10].clocksperline, 17682);
  // 'U' is no speed of this model: the first entry.
  camera.m_cmdSSP.store_value('U');
  EXPECT_EQ(frame(*model)[10].clocksperline, 17682);
}

TEST_F(cooled_camera, the_54_has_only_the_unbinned_ultra_frame) {
  auto model = new_timinginfo_aetsht_tavix_54();
  camera.m_cmdSSP.store_value('U');
  timing_table table = frame(*model);
  ASSERT_EQ(table.size(), 10u);
  EXPECT_EQ(table[4].lines, 7);
  EXPECT_EQ(table[4].clocksperline, 588);
  camera.m_cmdSSP.store_value('H');
  // This model does not fall back to a first entry: speed 'H' gives an empty table, and so does
  // binning 2 below. A caller has to check for an empty table before indexing it.
  EXPECT_TRUE(frame(*model).empty());
  // Back to 'U', so that the binning alone accounts for the next empty table.
  camera.m_cmdSSP.store_value('U');
  camera.m_cmdSMD.store_value('S');
  camera.m_cmdSPX.store_value(2);
  EXPECT_TRUE(frame(*model).empty());
}

TEST_F(cooled_camera, the_56_caps_rounding_at_one_second_in_the_fast_gain) {
  auto model = new_timinginfo_aetsht_Z6116_56();
  camera.m_cmdSSP.store_value('U');
  EXPECT_EQ(model->get_roundinglimits(camera).maxTime, 1.0);
  // The first speed command keeps its 'U'; just the gain letter changes, and the cap rises from 1
  // s to 7200 s, two hours.
  camera.m_cmdASL.store_value('N');
  EXPECT_EQ(model->get_roundinglimits(camera).maxTime, 7200);
  EXPECT_EQ(model->get_roundinglimits(camera).quantum, 0.00001);
  EXPECT_EQ(new_timinginfo_aetsht_tavix_23()->get_roundinglimits(camera).maxTime, 7200);
}

}  // namespace
}  // namespace zyra
