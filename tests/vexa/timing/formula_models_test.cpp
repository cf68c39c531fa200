/*
 * Tests models that work out their times by formulas of their own or choose a frame table from the
 * camera state. The table models are checked through single lines of the sequence they return, the
 * formula models through the times, counts and rates they give and through stepping. Each test
 * sets the commands its model reads and changes a mode letter to reach the next branch. The Z50204
 * has two exposure channels, so its tests also cover reading both without disturbing the selected
 * one, even while another thread selects and stores.
 */
#include "vexa/timing/formula_models.h"

#include <gtest/gtest.h>

#include <thread>

#include "timing_fixture.h"
#include "vexa/timing/ccd_table_models.h"

namespace zyra {
namespace {

struct model_camera : ::testing::Test {
  vexa_camstate camera;
};

TEST_F(model_camera, the_16m_ccd_picks_its_table_by_speed_trigger_and_binning) {
  timinginfo_16MTEMCCD model;
  give(camera.m_cmdSSP, "SH", 'S');
  give(camera.m_cmdAMD, "NE", 'N');
  give(camera.m_cmdSMD, "NS", 'S');
  give(camera.m_cmdSPX, 1, 8, 1, 4);
  timing_table table = model.get_sequence(sequence_kind::frame, camera);
  ASSERT_GE(table.size(), 6u);
  EXPECT_EQ(table[4].vsizediv, 8);
  EXPECT_EQ(table[4].clocksperline, 11616);  // 9204 + 3 × 804
  // The binning command still holds 4, but mode 'N' reads as unbinned: the divisor goes from 2 × 4
  // to 2 and the 804 clocks for each further binned line fall away.
  give(camera.m_cmdSMD, "NS", 'N');
  table = model.get_sequence(sequence_kind::frame, camera);
  EXPECT_EQ(table[4].vsizediv, 2);
  EXPECT_EQ(table[4].clocksperline, 9204);
  // The triggered frames wait for the trigger first; fast scan starts from 2904 clocks.
  give(camera.m_cmdAMD, "NE", 'E');
  give(camera.m_cmdSSP, "SH", 'H');
  table = model.get_sequence(sequence_kind::frame, camera);
  EXPECT_EQ(table[0].clocksperline, 551008);
  EXPECT_EQ(table[3].clocksperline, 2904);
  give(camera.m_cmdSSP, "SHU", 'U');
  // An unlisted scan speed gives an empty table, not a default one, so a caller has to check
  // before indexing.
  EXPECT_TRUE(model.get_sequence(sequence_kind::frame, camera).empty());
}

TEST_F(model_camera, the_z50143_ignores_binning_in_normal_mode_and_a_sync_trigger) {
  timinginfo_Z50143_01 model;
  EXPECT_EQ(model.get_maxexposure(), 7200);
  give(camera.m_cmdSMD, "NS", 'N');
  give(camera.m_cmdSPX, 1, 8, 1, 4);
  give(camera.m_cmdAMD, "NE", 'E');
  give(camera.m_cmdEMD, "ES", 'S');
  timing_table table = model.get_sequence(sequence_kind::frame, camera);
  EXPECT_EQ(table[0].flags, 0x8000000u);  // plain: no trigger line
  EXPECT_EQ(table[4].clocksperline, 1791);
  give(camera.m_cmdEMD, "ES", 'E');
  give(camera.m_cmdSMD, "NS", 'S');
  // The trigger line now stands in front, so the readout line moves from index 4 to 5, and with
  // the binning in force it takes 3021 clocks instead of 1791.
  table = model.get_sequence(sequence_kind::frame, camera);
  EXPECT_EQ(table[0].flags, 0x18000000u);
  EXPECT_EQ(table[5].clocksperline, 1791 + 3 * 410);
  EXPECT_EQ(table[5].clockspercolumn, 15);
  EXPECT_EQ(table[8].flags, 0x5300000u);
  EXPECT_EQ(model.get_roundinglimits(camera).maxTime, 7200);
}

TEST_F(model_camera, the_z50172_counts_fbl_units_above_its_offset) {
  timinginfo_Z50172_01 model;
  give(camera.m_cmdFBL, 1, 1000, 1, 1);
  int32_t count = 0;
  EXPECT_EQ(model.time_to_fblcount(camera, 0.00013 + 2.5 * 1e-5, count), timing_status::done);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(model.time_to_fblcount(camera, 0, count), timing_status::done);
  EXPECT_EQ(count, 1);
  double t = 0.00013 + 2.5 * 1e-5;
  // The time is rounded up to count 3 before the step, which gives 4 and so 0.17 ms.
  EXPECT_EQ(model.step_fblcount(camera, t, 1), timing_status::done);
  EXPECT_DOUBLE_EQ(t, 4 * 1e-5 + 0.00013);
  // One second is far above 1000 units and is cut to the last count, from which no step up is
  // left.
  t = 1;
  EXPECT_EQ(model.step_fblcount(camera, t, 1), timing_status::out_of_range);
}

TEST_F(model_camera, the_z50155_times_by_hln_lines_or_sht_counts) {
  timinginfo_Z50155_01 model(false);
  camera.m_timingClock = 24e6;
  camera.m_sensorHeight = 512;
  give(camera.m_cmdHLN, 100, 5000, 2, 1142);
  give(camera.m_cmdSHT, 1, 10000, 1, 50);
  give(camera.m_cmdAMD, "TI", 'T');
  // In mode 'T' the exposure is one HLN line over the whole sensor height, so a step moves it by
  // the HLN step of 2 times 512 clocks.
  EXPECT_DOUBLE_EQ(*model.get_exposuretime(camera), 1142 * 512 / 24e6);
  double t = 1142 * 512 / 24e6;
  EXPECT_EQ(model.step_exposure(camera, t, 1), timing_status::done);
  EXPECT_DOUBLE_EQ(t, 1144 * 512 / 24e6);
  // A positive step lengthens the line, so the rate falls.
  double rate = 24e6 / 1142;
  EXPECT_EQ(model.step_linerate(camera, rate, 1), timing_status::done);
  EXPECT_DOUBLE_EQ(rate, 24e6 / 1144);
  give(camera.m_cmdAMD, "TI", 'I');
  // Mode 'I' leaves HLN aside: the exposure is 50 SHT counts of 0.1 ms, and the line time uses 150
  // clocks for each of the 512 lines.
  EXPECT_DOUBLE_EQ(*model.get_exposuretime(camera), 50 * 1e-4);
  EXPECT_DOUBLE_EQ(*model.get_linetime(camera), 512 * 150 / 24e6);
  int32_t count = 0;
  // 50.1 counts go up to 51, so the exposure is not shorter than asked.
  EXPECT_EQ(model.time_to_shtcount(camera, 0.00501, count), timing_status::done);
  EXPECT_EQ(count, 51);
}

TEST_F(model_camera, the_z50178_external_line_interval_is_21_us_and_two_lines) {
  timinginfo_Z50178_10 model;
  // At 1 MHz a clock lasts a microsecond, so the intervals can be read as clocks: 21 + 2 × 4 with
  // the trigger. Both intervals stay well below the 100 clocks stored in HLN.
  camera.m_timingClock = 1e6;
  give(camera.m_cmdHLN, 10, 1000, 1, 100);
  give(camera.m_cmdAMD, "NER", 'E');
  EXPECT_NEAR(*model.get_lineinterval(camera), 29e-6, 1e-12);
  give(camera.m_cmdAMD, "NER", 'R');
  EXPECT_DOUBLE_EQ(*model.get_lineinterval(camera), 14e-6);
  double rate = 1 / 104e-6;
  EXPECT_EQ(model.step_linerate(camera, rate, 0), timing_status::done);
  EXPECT_DOUBLE_EQ(rate, 1 / 104e-6);
  // A delay of 0 is a value here and differs from having no answer.
  EXPECT_EQ(model.get_readoutdelay(camera), 0.0);
}

TEST_F(model_camera, the_z50177_line_time_waits_out_the_frame_rate_limit) {
  timinginfo_Z50177_51E_51 model;
  give(camera.m_cmdCLK, 1, 100000000, 1, 53000000);  // 530 clocks: 10 µs
  // This is about 6.25 ms. After an exposure of 50 ms the frame is already longer than 1/35 s, so
  // the readout alone counts; after 1 ms the rest of that time, about 27.6 ms, is longer and takes
  // its place.
  double readout = (1e-5 + 2.5e-6) * 500 + 9 * 5e-7;
  give(camera.m_cmdAETTime, 1e-5, 1, 1e-5, 0.05);
  EXPECT_NEAR(*model.get_linetime(camera), readout, 1e-15);
  camera.m_cmdAETTime.store_value(0.001);
  EXPECT_NEAR(*model.get_linetime(camera), 1 / 35.0 - 0.001 - 1e-6, 1e-15);
  double out = 0;
  EXPECT_EQ(model.round_exposure(camera, 0.012341, out), timing_status::done);
  EXPECT_NEAR(out, 0.01235, 1e-15);
  EXPECT_EQ(model.round_exposure(camera, 5, out), timing_status::done);
  EXPECT_EQ(out, 1);
  EXPECT_TRUE(model.get_sequence(sequence_kind::frame, camera).empty());
}

struct z50204_camera : model_camera {
  static constexpr double k_clock = 74.25e6;
  static constexpr double k_offset = 4.997e-6;
  timinginfo_Z50204_01 model;
  // A unit of 338 clocks lasts about 4.55 µs, less than half the AET step of 10 µs.
  double grid_point(int n) const { return n * 338 / k_clock + k_offset; }
  void SetUp() override {
    camera.m_timingClock = k_clock;
    // Storing goes to the selected channel, so a channel has to be selected before its value; the
    // set-up ends with channel 2 selected.
    cmd_time_ch& aet = camera.m_cmdAETCh;
    aet.set_channelcount(2);
    aet.set_range(1e-5, 1, 1e-5);
    aet.select_channel(1);
    aet.store_value(0.002);
    aet.select_channel(2);
    aet.store_value(0.003);
  }
};

TEST_F(z50204_camera, stepping_moves_by_aet_steps_onto_the_338_clock_grid) {
  double t = 0.001;
  EXPECT_EQ(model.step_exposure(camera, t, 0), timing_status::done);
  EXPECT_NEAR(t, grid_point(219), 1e-15);
  t = 0.001;
  EXPECT_EQ(model.step_exposure(camera, t, 1), timing_status::done);
  // The AET step is added first: 1.01 ms lies 220.8 units above the offset and goes up to 221. One
  // step therefore passes over point 220, as 1 ms itself lies on 219.
  EXPECT_NEAR(t, grid_point(221), 1e-15);
  camera.m_cmdAETCh.set_range(1e-5, 1, 0);
  t = 0.001;
  EXPECT_EQ(model.step_exposure(camera, t, 1), timing_status::not_supported);
  EXPECT_EQ(t, 0.001);
}

TEST_F(z50204_camera, the_two_exposures_are_read_without_selecting_a_channel) {
  camera.m_cmdAETCh.select_channel(1);
  std::optional<dual_exposure> both = model.get_dualexposure(camera);
  ASSERT_TRUE(both);
  EXPECT_DOUBLE_EQ(both->first, model.round_to_grid(camera, 0.002));
  EXPECT_DOUBLE_EQ(both->second, model.round_to_grid(camera, 0.003));
  // The single exposure is that of channel 2, although channel 1 is selected.
  EXPECT_DOUBLE_EQ(*model.get_exposuretime(camera), model.round_to_grid(camera, 0.003));
  EXPECT_EQ(camera.m_cmdAETCh.get_value(), 0.002);  // still channel 1
  // On the grid: ceil((0.003 - offset) × clock / 338) lines above the offset.
  EXPECT_NEAR(model.round_to_grid(camera, 0.003), grid_point(658), 1e-15);
  EXPECT_EQ(model.round_to_grid(camera, 5), 1);
}

TEST_F(z50204_camera, a_worker_reads_the_exposures_while_the_host_selects_and_sets_a_channel) {
  // The host's set selects a channel and stores its exposure while a worker's send works out the
  // frame from both; under the thread sanitizer plain channel values show here as a race.
  std::thread host([this] {
    cmd_time_ch& aet = camera.m_cmdAETCh;
    for (int i = 0; i < 1000; ++i) {
      // Even rounds write 0.002 to channel 1 and odd ones 0.003 to channel 2, the values already
      // there. The worker's expected results therefore hold however the two threads interleave.
      aet.select_channel(1 + i % 2);
      aet.store_value(i % 2 == 0 ? 0.002 : 0.003);
    }
  });
  for (int i = 0; i < 1000; ++i) {
    const dual_exposure both = model.get_dualexposure(camera).value_or(dual_exposure{});
    EXPECT_DOUBLE_EQ(both.first, model.round_to_grid(camera, 0.002));
    EXPECT_DOUBLE_EQ(both.second, model.round_to_grid(camera, 0.003));
  }
  // The checks in the loop are EXPECT, which do not leave the test early, so the join is always
  // reached; destroying a thread that is still joinable would end the program.
  host.join();
}

TEST_F(model_camera, fixed_models_answer_their_creation_values) {
  std::unique_ptr<timinginfo> fake = new_timinginfo_fake();
  timing_range range;
  EXPECT_TRUE(fake->get_exposurerange(camera, range));
  // Both ends are equal, so this model offers a single exposure.
  EXPECT_EQ(range.min, 0.01);
  EXPECT_EQ(range.max, 0.01);
  EXPECT_EQ(fake->get_linetime(camera), 0.01);
  std::unique_ptr<timinginfo> line = new_timinginfo_Y50211demo();
  camera.m_timingClock = 1e6;
  camera.m_lineBundleHeight = 100;
  give(camera.m_cmdHLN, 10, 1000, 1, 40);
  EXPECT_DOUBLE_EQ(*line->get_lineinterval(camera), 100e-6);
  // The line time is the interval times the bundle height: 100 µs × 100 lines make 10 ms.
  EXPECT_DOUBLE_EQ(*line->get_linetime(camera), 100e-6 * 100);
  EXPECT_DOUBLE_EQ(*line->get_readouttime(camera), 60e-6);
}

}  // namespace
}  // namespace zyra
