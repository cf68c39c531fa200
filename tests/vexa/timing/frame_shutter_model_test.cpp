#include "vexa/timing/frame_shutter_model.h"

#include <gtest/gtest.h>

#include <cmath>

#include "timing_fixture.h"

namespace zyra {
namespace {

struct frame_shutter_camera : ::testing::Test {
  vexa_camstate camera;
  void SetUp() override {
    camera.m_timingClock = 1e6;
    camera.m_family = 12;  // internal while "AMD" is 'N'
    camera.m_sensorWidth = 1024;
    camera.m_sensorHeight = 1024;
    give(camera.m_cmdAMD, "NE", 'N');
    give(camera.m_cmdSMD, "NAS", 'S');
    give(camera.m_cmdSPX, 1, 816, 1, 4);
    give(camera.m_cmdFBL, 1, 1000, 1, 1);
  }
  count_limits limits() const {
    count_limits out{.maxFrames = -1, .maxLines = -1};
    model->get_countlimits(camera, out);
    return out;
  }
  std::unique_ptr<timinginfo> model = new_timinginfo_fblsht_type1();
};

TEST_F(frame_shutter_camera, limits_follow_the_subarray_letter_and_binning) {
  struct row {
    char smd;
    int32_t spx;
    bool spxReadable;
    int32_t frames, lines, sht;
  };
  for (row r :
       {row{'S', 4, true, 325, 260, 93600}, row{'S', 1, true, 90, 1039, 93600}, row{'S', 3, true, 90, 1039, 93600},
        row{'S', 4, false, 180, 519, 93600}, row{'A', 3, true, 90, 1039, 93600}, row{'A', 8, true, 534, 133, 93600},
        row{'N', 8, true, 90, 1039, 93600}}) {
    camera.m_cmdSMD.store_value(r.smd);
    camera.m_cmdSPX.store_value(r.spx);
    camera.m_cmdSPX.m_state.set(cmd_state::readable, r.spxReadable);
    count_limits got = limits();
    EXPECT_EQ(got.maxFrames, r.frames) << r.smd << r.spx;
    EXPECT_EQ(got.maxLines, r.lines) << r.smd << r.spx;
    EXPECT_EQ(model->get_shtcountlimit(camera), r.sht) << r.smd << r.spx;
  }
  // The 8 × 16 binning has its own limits where a set gives them.
  model = new_timinginfo_fblsht_type44();
  camera.m_cmdSMD.store_value('S');
  camera.m_cmdSPX.store_value(816);
  EXPECT_EQ(limits().maxLines, 67);
}

TEST_F(frame_shutter_camera, tables_by_mode_and_binning_fall_back_to_n_and_e1) {
  // SMD 'A' with an unknown binning reads the normal table.
  camera.m_cmdSMD.store_value('A');
  camera.m_cmdSPX.store_value(3);
  EXPECT_EQ(model->get_sequence(sequence_kind::line, camera)[1].lines, 1038);
  // A set without area tables falls back to N too.
  camera.m_cmdSPX.store_value(2);
  EXPECT_EQ(model->get_sequence(sequence_kind::line, camera)[1].lines, 1038);
  camera.m_cmdSMD.store_value('S');
  EXPECT_EQ(model->get_sequence(sequence_kind::line, camera)[1].lines, 518);
  // The internal mode's frame is the internal table; externally the E table, E1 whatever SPX with 'N'.
  EXPECT_EQ(model->get_sequence(sequence_kind::frame, camera)[1].lines, 518);
  camera.m_cmdAMD.store_value('E');
  camera.m_cmdSMD.store_value('N');
  timing_table external = model->get_sequence(sequence_kind::frame, camera);
  EXPECT_EQ(external[1].lines, 93599);
  EXPECT_EQ(external[1].flags, 0x5200000u);
  // fbl05 has S2 only: 'S' with binning 4 falls back to N, its external binning 4 to E1.
  model = new_timinginfo_fblsht_type35();
  camera.m_cmdSMD.store_value('S');
  camera.m_cmdSPX.store_value(4);
  EXPECT_EQ(model->get_sequence(sequence_kind::line, camera)[1].lines, 1024);
  EXPECT_EQ(model->get_sequence(sequence_kind::variant, camera)[0].clocksperline, 90825);
  camera.m_cmdSPX.store_value(2);
  EXPECT_EQ(model->get_sequence(sequence_kind::variant, camera)[0].clocksperline, 95625);
  EXPECT_EQ(model->get_maxexposure(), 1);
}

TEST_F(frame_shutter_camera, the_longest_frames_exposure_bounds_the_frame_count) {
  // The S4 line table of fbl95: the leading step and 260 lines of the exposure part. Its time at
  // a clock of 1 MHz is (81690 + 258 × 118270 + 106880 + 132070) µs.
  double frame = (81690 + 258 * 118270.0 + 106880 + 132070) * 1e-6;
  camera.m_maxFramesExposure = 3 * frame + 1e-3;
  EXPECT_EQ(limits().maxFrames, 4);  // below the table's 325
  camera.m_maxFramesExposure = 400 * frame;
  EXPECT_EQ(limits().maxFrames, 325);  // the table's value caps it outside 'A'...
  // 'A' has no table of its own here and reads N, 81690 + 1038 × 106880 + 132070 µs: 110.96 of them
  // fit, and the table's 534 at binning 4 does not cap them.
  camera.m_cmdSMD.store_value('A');
  EXPECT_EQ(limits().maxFrames, 111);
  camera.m_capFlags.set(capability::fbl_on_vertical_change);
  EXPECT_EQ(limits().maxFrames, 1000);  // the "FBL" maximum
}

TEST_F(frame_shutter_camera, shutter_counts_convert_over_the_frame_table) {
  double time = 0;
  camera.m_cmdSMD.store_value('N');
  EXPECT_EQ(model->shtcount_to_time(camera, time, 2), timing_status::done);
  EXPECT_GT(time, 0);
  leave_the_sensor(camera);
  EXPECT_EQ(model->shtcount_to_time(camera, time, 2), timing_status::no_area);
}

TEST(frame_shutter_qrt, fixed_constants_of_the_qrt_camera) {
  vexa_camstate camera;
  give(camera.m_cmdNMD, "SN", 'S');
  give(camera.m_cmdSMD, "NS", 'N');
  give(camera.m_cmdSPX, 1, 4, 1, 4);
  give(camera.m_cmdSHT, 1, 86, 1, 3);
  auto model = new_timinginfo_Z6113_forQRT();
  double exposure = model->get_exposuretime(camera).value_or(0);
  EXPECT_DOUBLE_EQ(exposure, 4.4e-6 + 2 * 2.085e-5);
  int32_t count = 0;
  EXPECT_EQ(model->time_to_shtcount(camera, exposure, count), timing_status::done);
  EXPECT_EQ(count, 3);
  model->time_to_shtcount(camera, 1.0, count);
  EXPECT_EQ(count, 86);
  model->time_to_shtcount(camera, std::nan(""), count);
  EXPECT_EQ(count, 1);
  EXPECT_DOUBLE_EQ(model->get_readouttime(camera).value_or(0), 0.00177665 - exposure);
  camera.m_cmdNMD.store_value('N');
  EXPECT_DOUBLE_EQ(model->get_exposuretime(camera).value_or(0), 0.0006043501121069458);

  frames_and_lines out{.frames = 7, .lines = 7};
  model->time_to_framecount(camera, 1.0, out);
  EXPECT_EQ(out.frames, 1);
  EXPECT_EQ(out.lines, 0);
  camera.m_cmdSMD.store_value('S');
  out = {.frames = 7, .lines = 7};
  model->time_to_framecount(camera, 4.4e-6 + 10.5 * 2.085e-5, out);
  EXPECT_EQ(out.frames, 7);  // left as the caller had it
  EXPECT_EQ(out.lines, 11);
  EXPECT_DOUBLE_EQ(model->get_linetime(camera).value_or(0), 0.0006043501121069458);
  timing_range range;
  EXPECT_TRUE(model->get_exposurerange(camera, range));
  EXPECT_EQ(range.step, 0);
  count_limits limits;
  model->get_countlimits(camera, limits);
  EXPECT_EQ(limits.maxFrames, 1);
  EXPECT_EQ(limits.maxLines, 86);
  EXPECT_TRUE(model->get_sequence(sequence_kind::frame, camera).empty());
}

}  // namespace
}  // namespace zyra
