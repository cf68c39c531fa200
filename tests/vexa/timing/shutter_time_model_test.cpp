/*
 * Checks models that time exposures from step tables and shutter counts: which table the trigger,
 * subarray and binning settings pick, how the shutter limit follows from a table's lines, and how
 * the line modes time by line commands instead. The fixture uses a 1 MHz clock, so one clock is a
 * microsecond, and a sensor of 1000 lines. Tests change the camera through set() and query models
 * from several factory functions, so that one camera state shows where the variants differ.
 */
#include "vexa/timing/shutter_time_model.h"

#include <gtest/gtest.h>

#include "timing_fixture.h"

namespace zyra {
namespace {

struct aetsht_camera : ::testing::Test {
  vexa_camstate camera;
  void SetUp() override {
    camera.m_timingClock = 1e6;
    camera.m_sensorWidth = 1024;
    camera.m_sensorHeight = 1000;
    camera.m_lineBundleHeight = 16;
    give(camera.m_cmdAMD, "NETX", 'N');
    give(camera.m_cmdEMD, "ELS", 'E');
    give(camera.m_cmdSMD, "NAS", 'N');
    give(camera.m_cmdSPX, 1, 16, 1, 1);
  }
  // Leaves "EMD" as it is: SetUp starts it at 'E', and a test that needs another letter there
  // stores it separately.
  void set(char amd, char smd, int32_t binning) {
    camera.m_cmdAMD.store_value(amd);
    camera.m_cmdSMD.store_value(smd);
    camera.m_cmdSPX.store_value(binning);
  }
};

TEST_F(aetsht_camera, table_selection_by_trigger_subarray_and_binning) {
  auto z6123 = new_timinginfo_aetsht();
  auto z6116_03 = new_timinginfo_aetsht_Z6116_03();
  auto z6116_16 = new_timinginfo_aetsht_Z6116_16();
  struct row {
    const char* what;
    // Refers to a model owned by one of the pointers above, which have to outlive the rows.
    const timinginfo& model;
    char amd, emd, smd;
    int32_t binning;
    // Index of the step to compare. A row can tell two tables apart only if their clocks differ at
    // this step.
    size_t step;
    int32_t clocks;  // of that step
  };
  const row rows[] = {
      // The line modes take their table whatever the subarray and binning.
      {"T", *z6116_03, 'T', 'E', 'A', 4, 1, 1105},
      {"X", *z6116_03, 'X', 'E', 'S', 2, 1, 2174},
      // No external tables: the subarray rules apply.
      {"E without external", *z6116_03, 'E', 'E', 'S', 4, 3, 1200},
      {"E external", *z6116_16, 'E', 'L', 'S', 2, 0, 8576},
      {"E sync", *z6116_16, 'E', 'S', 'N', 2, 0, 8576},
      // An unknown binning takes the default table.
      {"S, binning 3", *z6123, 'N', 'E', 'S', 3, 2, 1504},
      // Z6123 has no subarray table: binning 2's own table.
      {"A, binning 2", *z6123, 'N', 'E', 'A', 2, 2, 1620},
      {"A, binning 1", *z6123, 'N', 'E', 'A', 1, 2, 1504},
      {"N, binning 8", *z6123, 'N', 'E', 'N', 8, 2, 1504},
      {"S, binning 8", *z6123, 'N', 'E', 'S', 8, 3, 2316},
  };
  for (const row& r : rows) {
    set(r.amd, r.smd, r.binning);
    camera.m_cmdEMD.store_value(r.emd);
    timing_table table = r.model.get_sequence(sequence_kind::frame, camera);
    // Guards the indexing below. As an ASSERT it ends the whole test at the first table that is
    // too short, so the later rows do not run.
    ASSERT_GT(table.size(), r.step) << r.what;
    EXPECT_EQ(table[r.step].clocksperline, r.clocks) << r.what;
  }
  set('E', 'N', 1);
  camera.m_cmdEMD.store_value('E');
  // The first step tells the two tables apart: the external one opens with the trigger wait, the
  // synchronous one with a plain readout line.
  EXPECT_EQ(z6116_16->get_sequence(sequence_kind::frame, camera)[0].flags, 0x18000000u);
  camera.m_cmdEMD.store_value('S');
  EXPECT_EQ(z6116_16->get_sequence(sequence_kind::frame, camera)[0].flags, 0x8000000u);
  // Binning 16 has no table on Z6123.
  set('N', 'S', 16);
  // Binning 3 fell back to the default table above, but 16 gives an empty one. A value inside the
  // command's range of 1 to 16 is therefore no promise of a table.
  EXPECT_TRUE(z6123->get_sequence(sequence_kind::frame, camera).empty());
}

TEST_F(aetsht_camera, the_external_z6116_16_frame_waits_and_ends_on_a_readout_line) {
  auto model = new_timinginfo_aetsht_Z6116_16();
  set('E', 'S', 4);
  timing_table table = model->get_sequence(sequence_kind::frame, camera);
  ASSERT_EQ(table.size(), 14u);  // the wait, ten normal steps, the readout line, the end, the terminator
  EXPECT_EQ(table[0].flags, 0x18000000u);
  // The step divides the area height by the binning of 4.
  EXPECT_EQ(table[6].vsizediv, 4);
  EXPECT_EQ(table[10].clocksperline, 128);
  EXPECT_EQ(table[11].flags, 0x8000000u);
  EXPECT_EQ(table[11].clocksperline, 640);
  EXPECT_EQ(table[12].flags, 0x5300000u);
}

TEST_F(aetsht_camera, the_shutter_limit_counts_only_the_fixed_lines_of_counted_steps) {
  set('N', 'N', 1);
  // The fixture gives no "SHT" range, so the limit comes from the table alone.
  EXPECT_EQ(new_timinginfo_aetsht()->get_shtcountlimit(camera), 30008);
  // Z6116-01: 4 + 8 + 488 lines, then the end step's 1000000.
  EXPECT_EQ(new_timinginfo_aetsht_Z6116_01()->get_shtcountlimit(camera), 1000500);
  // Z6116-11 counts no line of its exposure steps, only the end step.
  EXPECT_EQ(new_timinginfo_aetsht_Z6116_11()->get_shtcountlimit(camera), 1000000);
}

TEST_F(aetsht_camera, line_modes_time_by_hln_and_hlx) {
  auto model = new_timinginfo_aetsht_Z6116_03();
  give(camera.m_cmdHLN, 10, 10000, 1, 2000);
  give(camera.m_cmdHLX, 10, 10000, 1, 3000);
  set('T', 'N', 1);
  // The command holds clocks per line: 2000 at 1 MHz is 2 ms, and 1000 sensor lines make 2 s. In
  // 'X' the other command is read, which gives 3 s.
  EXPECT_DOUBLE_EQ(model->get_minexposure(camera).value_or(0), 2000e-6 * 1000);
  // 1105 is the clock count of step 1 in the 'T' table. 1131 clocks a line times a bundle of 16
  // lines is 18.096 ms.
  EXPECT_DOUBLE_EQ(model->get_linetime(camera).value_or(0), (26 + 1105) * 1e-6 * 16);
  set('X', 'N', 1);
  EXPECT_DOUBLE_EQ(model->get_minexposure(camera).value_or(0), 3000e-6 * 1000);
  auto tdi = new_timinginfo_Z6115TDI();
  set('T', 'N', 1);
  // This model does not use the 2000 still held by "HLN" but a figure of its own, 1200 clocks a
  // line, or 1.2 s over 1000 lines.
  EXPECT_DOUBLE_EQ(tdi->get_minexposure(camera).value_or(0), 1200e-6 * 1000);
  // Outside the line modes the line time is the frame's.
  set('N', 'N', 1);
  // The fallbacks differ, 0 here and -1 on the other side, so two empty results cannot pass as
  // equal.
  EXPECT_DOUBLE_EQ(tdi->get_linetime(camera).value_or(0),
                   new_timinginfo_aetsht_Z6115()->get_linetime(camera).value_or(-1));
}

TEST_F(aetsht_camera, count_limits_rounding_and_maximum_by_variant) {
  auto type6 = new_timinginfo_aetsht_type6();
  // Both limits go in as 1000, so the 63 and 1327 checked below must have been written by the
  // call.
  count_limits limits{.maxFrames = 1000, .maxLines = 1000};
  set('N', 'S', 4);
  type6->get_countlimits(camera, limits);
  EXPECT_EQ(limits.maxFrames, 63);
  EXPECT_EQ(limits.maxLines, 1327);
  set('N', 'N', 4);
  // The binning is still 4, but with 'N' the frame limit is 17. The struct is passed in again with
  // its old contents, so this call has to replace the 63.
  type6->get_countlimits(camera, limits);
  EXPECT_EQ(limits.maxFrames, 17);

  rounding_limits rounding = new_timinginfo_aetsht_Z6116_14S()->get_roundinglimits(camera);
  EXPECT_EQ(rounding.maxTime, 7200);
  EXPECT_EQ(rounding.quantum, 0.00001);
  EXPECT_EQ(new_timinginfo_aetsht_Z6116_02()->get_exposurequantum(), 0.00001);
  EXPECT_EQ(new_timinginfo_aetsht()->get_exposurequantum(), 0);
  EXPECT_EQ(new_timinginfo_Z6120()->get_roundinglimits(camera).maxTime, 20);
}

TEST_F(aetsht_camera, the_z6120_reads_an_offset_subarray_with_its_own_table) {
  auto model = new_timinginfo_Z6120();
  camera.m_readoutClass = 14;
  give(camera.m_cmdSVO, 0, 1024, 1, 0);
  set('N', 'A', 2);
  timing_table normal = model->get_sequence(sequence_kind::frame, camera);
  ASSERT_EQ(normal.size(), 10u);
  EXPECT_EQ(normal[0].flags, 0x25000000u);
  EXPECT_EQ(normal[5].lines, 512);
  // A negative divisor subtracts: the step has 512 lines less half the vertical offset, 512 being
  // 1024 / 2 for binning 2.
  EXPECT_EQ(normal[5].vposdiv, -2);
  // An offset of 16 selects a table with one more entry, although the letters and the binning stay
  // the same.
  camera.m_cmdSVO.store_value(16);
  timing_table offset = model->get_sequence(sequence_kind::frame, camera);
  ASSERT_EQ(offset.size(), 11u);
  EXPECT_EQ(offset[4].lines, 4);
  EXPECT_EQ(offset[4].clocksperline, 1914);
  EXPECT_EQ(offset[5].flags, 0x5800000u);
  set('E', 'A', 4);
  timing_table external = model->get_sequence(sequence_kind::frame, camera);
  EXPECT_EQ(external[1].lines, 186758);
  EXPECT_EQ(external[1].clocksperline, 2366);
  // One more than the 186758 lines of step 1.
  EXPECT_EQ(model->get_shtcountlimit(camera), 186759);
  set('N', 'N', 2);
  EXPECT_EQ(model->get_shtcountlimit(camera), 230105);
  // The letters and the binning of 2 stay as they are; the class alone moves the limit from 230105
  // to 260664.
  camera.m_readoutClass = 0;  // a camera that reports no vertical binning
  EXPECT_EQ(model->get_shtcountlimit(camera), 260664);
}

}  // namespace
}  // namespace zyra
