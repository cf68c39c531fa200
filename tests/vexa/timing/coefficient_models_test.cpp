/*
 * Checks the times that models with fixed coefficients read out of a camera state. The fixture
 * fills the state with a sensor size, a readout class and commands; a test then changes single
 * commands and asks the same model again, so the answers must follow the state at the call.
 * Preset, binning and shutter pick the coefficients of the Z6102, while the FFT models build a
 * frame from pixels, lines and a fixed part and also turn exposure times into counts and back.
 */
#include "vexa/timing/coefficient_models.h"

#include <gtest/gtest.h>

#include "timing_fixture.h"

namespace zyra {
namespace {

struct coefficient_camera : ::testing::Test {
  vexa_camstate camera;
  void SetUp() override {
    camera.m_sensorWidth = 1000;
    camera.m_sensorHeight = 512;
    camera.m_readoutClass = 14;  // both binnings are the "SPX" value
    give(camera.m_cmdSSP, "SMH", 'S');
    give(camera.m_cmdSPX, 1, 8, 1, 2);
    give(camera.m_cmdASH, "AC", 'C');
    camera.m_cmdSHA.store_value("HC");
    give(camera.m_cmdAETTime, 0.001, 3600, 0.0001, 0.05);
  }
};

TEST_F(coefficient_camera, the_z6102_reads_by_preset_binning_and_shutter) {
  auto model = new_timinginfo_Z6102();
  EXPECT_DOUBLE_EQ(model->get_linetime(camera).value_or(0), 512 * 0.0009 + 0.1255);
  camera.m_cmdASH.store_value('A');
  EXPECT_DOUBLE_EQ(model->get_readouttime(camera).value_or(0), 512 * 0.0009 + 0.1255 + 0.025);
  camera.m_cmdASH.store_value('C');
  camera.m_cmdSPX.store_value(3);  // an unlisted binning reads the binning-1 row
  EXPECT_DOUBLE_EQ(model->get_linetime(camera).value_or(0), 512 * 0.0018 + 0.1251);
  camera.m_cmdSHA.store_value("FULL");
  EXPECT_DOUBLE_EQ(model->get_linetime(camera).value_or(0), 512 * 0.003453 + 1.203);
  camera.m_cmdSSP.store_value('H');  // the fast scan ignores the preset
  camera.m_cmdSPX.store_value(8);
  EXPECT_DOUBLE_EQ(model->get_linetime(camera).value_or(0), 512 * 0.00002669 + 0.1523);
  EXPECT_EQ(model->get_exposuretime(camera).value_or(0), 0.05);
  rounding_limits rounding = model->get_roundinglimits(camera);
  EXPECT_EQ(rounding.maxTime, 3600);
  EXPECT_EQ(rounding.quantum, 0.0001);
}

TEST_F(coefficient_camera, the_fft_readout_of_pixels_lines_and_frame) {
  auto model = new_timinginfo_FFT_Z6102_52();
  camera.m_sensorHeight = 1000;
  camera.m_cmdSSP.store_value('H');
  EXPECT_DOUBLE_EQ(model->get_linetime(camera).value_or(0), ((1000 / 2) * 2.4e-6 + 0.0010292) * 500 + 0.2722184);
  // Without the fast group 'H' reads as 'M'.
  auto nr = new_timinginfo_VEXA2NR();
  EXPECT_DOUBLE_EQ(nr->get_linetime(camera).value_or(0), ((1000 / 2) * 2e-7 + 6.24e-5) * 500);
}

TEST_F(coefficient_camera, the_fft_exposure_grid) {
  auto model = new_timinginfo_FFT_Z6102_52();
  struct row {
    double time;
    int32_t count;
  };
  // The grid widens with the time: 980 steps of 1 ms lead from 0.02 s to 1 s, 900 of 10 ms to 10
  // s, 5900 of 0.1 s to 600 s, then steps of 1 s follow. 600.5 s goes up to count 7781, which
  // reads back as 601 s; times below 0.02 s count as 0.
  for (row r : {row{1.0, 980}, row{600.5, 980 + 900 + 5900 + 1}, row{0.02, 0}, row{0.0205, 1}, row{-1, 0}}) {
    int32_t count = -1;
    EXPECT_EQ(model->time_to_linecount(camera, r.time, count), timing_status::done);
    EXPECT_EQ(count, r.count) << r.time;
  }
  double time = 0;
  model->linecount_to_time(camera, time, 981);
  EXPECT_DOUBLE_EQ(time, 1.01);
  model->linecount_to_time(camera, time, 0);
  EXPECT_EQ(time, 0.02);
  model->linecount_to_time(camera, time, 7781);
  EXPECT_DOUBLE_EQ(time, 601);
}

TEST_F(coefficient_camera, the_vexa2nr_exposure_lasts_whole_lines) {
  auto model = new_timinginfo_VEXA2NR();
  camera.m_sensorWidth = 216;  // 216 × 0.8 µs + 127.2 µs: a line of 0.3 ms unbinned
  camera.m_cmdSPX.store_value(1);
  camera.m_cmdAETTime.store_value(0.01);
  // The lower bound of 0.02 s is returned as it is, not as whole lines, which would make 67 lines
  // or 0.0201 s.
  EXPECT_EQ(model->get_exposuretime(camera).value_or(0), 0.02);
  camera.m_cmdAETTime.store_value(0.05);
  EXPECT_NEAR(model->get_exposuretime(camera).value_or(0), 167 * 0.0003, 1e-15);
}

}  // namespace
}  // namespace zyra
