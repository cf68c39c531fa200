#include "vexa/timing/vexa2_model.h"

#include <gtest/gtest.h>

#include "timing_fixture.h"

namespace zyra {
namespace {

struct vexa2_camera : ::testing::Test {
  vexa_camstate camera;
  void SetUp() override {
    camera.m_timingClock = 1e6;
    camera.m_sensorWidth = 1024;
    camera.m_sensorHeight = 1024;
    camera.m_vsubarrayClass = 2;
    give(camera.m_cmdSSP, "SH", 'S');
    give(camera.m_cmdSMD, "NAS", 'N');
    give(camera.m_cmdSPX, 1, 8, 1, 1);
    give(camera.m_cmdSVO, 0, 1024, 1, 0);
    give(camera.m_cmdSVW, 1, 1024, 1, 1024);
    give(camera.m_cmdAETTime, 0.02, 3600, 0.001, 0.05);
  }
  void set(char ssp, char smd, int32_t binning) {
    camera.m_cmdSSP.store_value(ssp);
    camera.m_cmdSMD.store_value(smd);
    camera.m_cmdSPX.store_value(binning);
  }
};

TEST_F(vexa2_camera, tables_by_scan_speed_sensor_mode_and_binning) {
  auto model = new_timinginfo_VEXA2_98E();
  set('H', 'S', 4);
  timing_table fast = model->get_sequence(sequence_kind::frame, camera);
  EXPECT_EQ(fast[0].clocksperline, 1321);
  EXPECT_EQ(fast[2].clocksperline, 2118);  // F4
  set('H', 'N', 4);
  EXPECT_EQ(model->get_sequence(sequence_kind::frame, camera)[3].lines, 1024);  // FN
  // An area reaching the sensor's last line reads as binned: B2, not A2.
  set('S', 'A', 2);
  camera.m_cmdSVO.store_value(512);
  camera.m_cmdSVW.store_value(512);
  EXPECT_EQ(model->get_sequence(sequence_kind::frame, camera).size(), 6u);
  camera.m_cmdSVW.store_value(256);
  timing_table area = model->get_sequence(sequence_kind::frame, camera);
  ASSERT_EQ(area.size(), 8u);
  EXPECT_EQ(area[5].lines, 1023);
  // The whole-sensor class reads as binned too.
  camera.m_vsubarrayClass = 1;
  EXPECT_EQ(model->get_sequence(sequence_kind::frame, camera).size(), 6u);
}

TEST_F(vexa2_camera, empty_slots_give_no_table) {
  set('H', 'N', 1);
  EXPECT_TRUE(new_timinginfo_VEXA2BT_98XAF()->get_sequence(sequence_kind::frame, camera).empty());
  set('S', 'S', 8);
  EXPECT_TRUE(new_timinginfo_VEXA2_98HR(1)->get_sequence(sequence_kind::frame, camera).empty());
  set('S', 'N', 1);
  auto kas2 = new_timinginfo_VEXA2BT_98KAS2();
  EXPECT_TRUE(kas2->get_sequence(sequence_kind::frame, camera).empty());
  EXPECT_FALSE(kas2->get_linetime(camera));
}

TEST_F(vexa2_camera, the_k_and_l_frames_are_built_from_their_rows) {
  auto k = new_timinginfo_VEXA2BT(1, 0);
  set('S', 'N', 1);
  // 150000 + 8178 + 1024 × 35000 + 2844 + 9 × 700 clocks at 1 MHz.
  EXPECT_DOUBLE_EQ(k->get_linetime(camera).value_or(0), 36.007322);
  set('S', 'S', 2);
  timing_table binned = k->get_sequence(sequence_kind::frame, camera);
  ASSERT_EQ(binned.size(), 8u);
  EXPECT_EQ(binned[1].vposdiv, 1);
  EXPECT_EQ(binned[3].flags, 0x8000001u);
  EXPECT_EQ(binned[3].vsizediv, 2);
  EXPECT_EQ(binned[3].clockspercolumn, 30);
  EXPECT_EQ(binned[3].clocksperline, 4980);
  EXPECT_EQ(binned[5].lines, 1033);
  auto l = new_timinginfo_VEXA2BT(0, 0);
  set('H', 'S', 8);
  timing_table fast = l->get_sequence(sequence_kind::frame, camera);
  EXPECT_EQ(fast[1].lines, 1);
  EXPECT_EQ(fast[3].flags, 0x8000000u);
  EXPECT_EQ(fast[3].clocksperline, 3664);
  EXPECT_EQ(fast[5].lines, 519);
  set('H', 'N', 1);
  EXPECT_EQ(l->get_sequence(sequence_kind::frame, camera)[4].clocksperline, 2376);  // FN: 512 × 2376
}

TEST_F(vexa2_camera, bt_models_take_the_aet_range_and_may_floor_it_at_the_line_time) {
  set('S', 'N', 1);
  timing_range range;
  // XAF's frame: 320 lines of 425 clocks, 0.136 s at 1 MHz.
  EXPECT_TRUE(new_timinginfo_VEXA2BT_98XAF()->get_exposurerange(camera, range));
  EXPECT_EQ(range.min, 0.02);
  timinginfo_VEXA2BT floored(k_set98XAF, 1);
  EXPECT_TRUE(floored.get_exposurerange(camera, range));
  EXPECT_DOUBLE_EQ(range.min, 0.136);
  EXPECT_EQ(range.max, 3600);
  EXPECT_EQ(range.step, 0.001);
  // At 3 MHz the line takes 0.0453333 s, between two points of the millisecond grid the camera is
  // told its exposure on: the shortest exposure it takes is 0.046 s.
  camera.m_timingClock = 3e6;
  floored.get_exposurerange(camera, range);
  EXPECT_NEAR(range.min, 0.046, 1e-12);
  // Past the longest exposure the command takes, the shortest is that longest one: off the grid,
  // or below the line time itself.
  for (const double longest : {0.0455, 0.04}) {
    SCOPED_TRACE(longest);
    give(camera.m_cmdAETTime, 0.02, longest, 0.001, 0.02);
    floored.get_exposurerange(camera, range);
    EXPECT_EQ(range.min, longest);
    EXPECT_EQ(range.max, longest);
  }
  give(camera.m_cmdAETTime, 0.02, 3600, 0.001, 0.05);
  // A line shorter than the minimum leaves it.
  camera.m_timingClock = 1e8;
  floored.get_exposurerange(camera, range);
  EXPECT_EQ(range.min, 0.02);
  camera.m_cmdAETTime.set_default(0.05);
  EXPECT_NEAR(floored.get_minexposure(camera).value_or(0), 0.05, 1e-12);
  EXPECT_EQ(floored.get_sequence3time(camera).value_or(-1), 0);
}

TEST_F(vexa2_camera, rounding_by_scan_speed) {
  auto model = new_timinginfo_VEXA2_98E();
  EXPECT_EQ(model->get_roundinglimits(camera).quantum, 1e-6);
  camera.m_cmdSSP.store_value('H');
  EXPECT_EQ(model->get_roundinglimits(camera).quantum, 1.66e-5);
  EXPECT_EQ(model->get_roundinglimits(camera).maxTime, 7200);
}

}  // namespace
}  // namespace zyra
