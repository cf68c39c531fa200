/*
 * Checks four small timing models: two that choose step tables by camera letters and binning, one
 * that returns fixed times found through an index, and one that also dictates its own clock rate.
 * They share a bare camera, to which each test gives the commands its model needs before it asks
 * for tables, limits or times. Tables are compared at a few distinguishing steps rather than entry
 * by entry.
 */
#include "vexa/timing/simple_models.h"

#include <gtest/gtest.h>

#include "timing_fixture.h"

namespace zyra {
namespace {

// There is no SetUp, so a command that a test does not give stays in its default state.
struct vga_camera : ::testing::Test {
  vexa_camstate camera;
  void letters(char amd, char emd, char smd, int32_t binning) {
    give(camera.m_cmdAMD, "NE", amd);
    give(camera.m_cmdEMD, "ES", emd);
    give(camera.m_cmdSMD, "NAS", smd);
    give(camera.m_cmdSPX, 1, 16, 1, binning);
  }
};

TEST_F(vga_camera, the_shutter_model_picks_internal_external_and_sync_tables) {
  timinginfo_shtonly model;
  letters('N', 'E', 'A', 2);
  timing_table table = model.get_sequence(sequence_kind::frame, camera);
  EXPECT_EQ(table[1].vposdiv, 2);  // I2
  EXPECT_EQ(table[2].clocksperline, 1548);
  letters('E', 'S', 'N', 4);
  table = model.get_sequence(sequence_kind::frame, camera);
  EXPECT_EQ(table[0].flags, 0x8000000u);  // I1: the synchronous frame is the internal one
  // Binning 4 is set, but the letter 'N' takes the unbinned table, so the divisor is 1.
  EXPECT_EQ(table[1].vposdiv, 1);
  letters('E', 'E', 'S', 4);
  table = model.get_sequence(sequence_kind::frame, camera);
  EXPECT_EQ(table[0].flags, 0x18000000u);  // X4
  EXPECT_EQ(table[2].vposdiv, 4);
  EXPECT_EQ(table[7].flags, 0x5200000u);
  EXPECT_EQ(table[7].clocksperline, 1478);
  letters('N', 'E', 'S', 8);
  // Binning 8 lies within the command's range of 1 to 16, yet the model has no table for it and
  // returns an empty one.
  EXPECT_TRUE(model.get_sequence(sequence_kind::frame, camera).empty());
}

TEST_F(vga_camera, the_shutter_model_counts_the_frame_and_limits_by_binning) {
  timinginfo_shtonly model;
  letters('N', 'E', 'S', 4);
  give(camera.m_cmdSVO, 0, 480, 1, 100);
  give(camera.m_cmdSVW, 1, 480, 1, 200);
  // The area terms cancel: 25 + 50 is added and taken off again, which leaves 3 + 2 + 120. The
  // minimum therefore does not grow with the area.
  EXPECT_EQ(model.get_minshtcount(camera), 125);  // 100/4 + 3 + 200/4 + 2 + 120 - 100/4 - 200/4
  EXPECT_EQ(model.get_shtcountlimit(camera), 14273);
  letters('N', 'E', 'N', 4);
  // The binning is still 4, but 'N' gets the limit of the unbinned frame, the largest of the three
  // checked here.
  EXPECT_EQ(model.get_shtcountlimit(camera), 16695);
  letters('N', 'E', 'A', 2);
  EXPECT_EQ(model.get_shtcountlimit(camera), 15726);
  letters('E', 'E', 'N', 1);
  // With an external trigger a single line is enough.
  EXPECT_EQ(model.get_minshtcount(camera), 1);
  EXPECT_EQ(model.get_maxexposure(), 1.0);
  // Without a readout area no count comes from a time, but the count is one the camera takes.
  give(camera.m_cmdSHT, 2, 16695, 1, 40);
  leave_the_sensor(camera);
  int32_t count = 0;
  EXPECT_EQ(model.time_to_shtcount(camera, 0.01, count), timing_status::no_area);
  // The count falls back to the command's minimum of 2, not to its current 40, while the status
  // still tells the caller that the conversion failed.
  EXPECT_EQ(count, 2);
}

TEST_F(vga_camera, the_z6110_follows_the_current_speed_letter) {
  timinginfo_Z6110_10 model;
  give(camera.m_cmdSSP, "SMH", 'H');
  give(camera.m_cmdSMD, "NAS", 'N');
  give(camera.m_cmdSPX, 1, 16, 1, 4);
  EXPECT_EQ(model.get_sequence(sequence_kind::frame, camera)[0].clocksperline, 1532000);
  // The range goes in as 99 and 9, so the 30 and 1 checked below come from the model.
  aet_count_range range{.max = 99, .step = 9};
  model.get_aetcountrange(camera, range);
  EXPECT_EQ(range.max, 30);
  EXPECT_EQ(range.step, 1);
  camera.m_cmdSSP.store_value('M');
  give(camera.m_cmdSMD, "NAS", 'S');
  give(camera.m_cmdSPX, 1, 16, 1, 16);
  EXPECT_EQ(model.get_sequence(sequence_kind::frame, camera)[0].clocksperline, 3064000);
  // A pending letter is not yet the camera's current one, so the clocks stay those of 'M'.
  camera.m_cmdSSP.set_pending('S');
  EXPECT_EQ(model.get_sequence(sequence_kind::frame, camera)[0].clocksperline, 3064000);
  give(camera.m_cmdSMD, "NAS", 'A');
  give(camera.m_cmdSPX, 1, 16, 1, 8);
  timing_table subarray = model.get_sequence(sequence_kind::frame, camera);
  EXPECT_EQ(subarray[0].clocksperline, 288696);
  // Although the binning is 8, the divisor is 1: the step counts the area height undivided.
  EXPECT_EQ(subarray[1].vsizediv, 1);
  EXPECT_EQ(subarray[1].clocksperline, 561);
}

TEST_F(vga_camera, the_custom_z6104_takes_fixed_times_by_region_and_binning) {
  std::unique_ptr<timinginfo> model = new_timinginfo_Z6104_20_custom(1);
  give(camera.m_cmdSMD, "NAS", 'A');
  give(camera.m_cmdSPX, 1, 8, 1, 4);
  camera.m_cmdSVA.store_value("QC");
  // The function is static and takes just the camera, so the index is the same whichever argument
  // a model was built with.
  EXPECT_EQ(timinginfo_Z6104_20_custom::get_index(camera), 10);
  EXPECT_DOUBLE_EQ(*model->get_exposuretime(camera), 0.00483);
  // Exposure and readout together fill one period of 1 / 164 s, about 6.098 ms: 4.83 ms of
  // exposure leave about 1.268 ms.
  EXPECT_DOUBLE_EQ(*model->get_readouttime(camera), 1.0 / 164 - 0.00483);
  EXPECT_DOUBLE_EQ(*model->get_linetime(camera), 1.0 / 164);
  give(camera.m_cmdSMD, "NAS", 'S');
  EXPECT_EQ(timinginfo_Z6104_20_custom::get_index(camera), 8);
  give(camera.m_cmdSMD, "NAS", 'N');
  EXPECT_EQ(timinginfo_Z6104_20_custom::get_index(camera), 0);
  std::unique_ptr<timinginfo> freerun = new_timinginfo_Z6104_20_custom(0);
  EXPECT_DOUBLE_EQ(*freerun->get_exposuretime(camera), 0.0321);
  // Built with 0, the model reports the whole 1 / 30 s as readout, without taking off the 32.1 ms
  // of exposure.
  EXPECT_DOUBLE_EQ(*freerun->get_readouttime(camera), 1.0 / 30);
  EXPECT_EQ(freerun->get_sequence3time(camera), std::nullopt);
}

TEST_F(vga_camera, the_z6106_reads_at_one_gigahertz) {
  double clock = 0;
  // The factory writes the clock rate through its argument, so the value is valid only after the
  // call.
  std::unique_ptr<timinginfo> model = new_timinginfo_Z6106(clock);
  EXPECT_EQ(clock, 1e9);
  EXPECT_EQ(model->get_maxexposure(), 10);
  give(camera.m_cmdOMD, "NS", 'S');
  give(camera.m_cmdSMD, "NAS", 'N');
  give(camera.m_cmdSPX, 1, 8, 1, 8);
  EXPECT_EQ(model->get_sequence(sequence_kind::frame, camera)[1].lines, 3152);
  give(camera.m_cmdSMD, "NAS", 'S');
  timing_table output8 = model->get_sequence(sequence_kind::frame, camera);
  EXPECT_EQ(output8[2].lines, 131);
  // At 1 GHz a clock is a nanosecond, so this line lasts 146.5 µs.
  EXPECT_EQ(output8[5].clocksperline, 146500);
  give(camera.m_cmdOMD, "NS", 'N');
  // Subarray letter and binning are unchanged here; with "OMD" at 'N' they lead to a table whose
  // step 1 has 132 lines.
  EXPECT_EQ(model->get_sequence(sequence_kind::frame, camera)[1].lines, 132);
  give(camera.m_cmdSMD, "NAS", 'A');
  give(camera.m_cmdSPX, 1, 8, 1, 2);
  timing_table subarray2 = model->get_sequence(sequence_kind::frame, camera);
  EXPECT_EQ(subarray2[0].clocksperline, 95100);
  EXPECT_EQ(subarray2[2].vsizediv, 2);
  EXPECT_EQ(model->get_shtcountlimit(camera), 95694);
}

}  // namespace
}  // namespace zyra
