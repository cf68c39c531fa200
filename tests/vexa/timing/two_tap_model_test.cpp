/*
 * Checks the frame tables, shutter count limits, longest exposures and readout delays of the
 * two-tap timing models. The fixture holds a 2048 × 2048 camera at 60 MHz, and its set() picks the
 * sensor mode letter, binning and tap count from which a model chooses its table or limit. Tests
 * compare single table steps by position, so the order of steps within a table matters as much as
 * the clocks in them. The numbers differ between variants, and a combination without a table
 * yields an empty one.
 */
#include "vexa/timing/two_tap_model.h"

#include <gtest/gtest.h>

#include "timing_fixture.h"

namespace zyra {
namespace {

struct two_tap_camera : ::testing::Test {
  vexa_camstate camera;
  void SetUp() override {
    camera.m_timingClock = 60e6;
    camera.m_sensorWidth = 2048;
    camera.m_sensorHeight = 2048;
    camera.m_readoutClass = 14;  // the vertical binning is the "SPX" value
    give(camera.m_cmdAMD, "NE", 'N');
    give(camera.m_cmdSMD, "NAS", 'N');
    give(camera.m_cmdTNS, 1, 2, 1, 1);
    give(camera.m_cmdSPX, 1, 16, 1, 1);
  }
  // Stores the three values together, so no row of a test runs with a binning or tap count left
  // from the row before.
  void set(char smd, int32_t binning, int32_t taps) {
    camera.m_cmdSMD.store_value(smd);
    camera.m_cmdSPX.store_value(binning);
    camera.m_cmdTNS.store_value(taps);
  }
};

TEST_F(two_tap_camera, tables_follow_the_tap_count_binning_and_subarray_letter) {
  auto model = new_timinginfo_aetsht_2tap_024();
  struct row {
    char smd;
    int32_t binning, taps;
    int32_t lead, lines, lineClocks;
  };
  // Any "SMD" letter but 'A' and 'S' reads the whole sensor unbinned.
  for (row r : {row{'N', 8, 1, 3094, 2071, 4594}, row{'S', 8, 1, 5732, 258, 7232}, row{'S', 4, 2, 2156, 517, 3656},
                row{'S', 3, 2, 1022, 2071, 2522}}) {
    set(r.smd, r.binning, r.taps);
    timing_table table = model->get_sequence(sequence_kind::frame, camera);
    // An ASSERT, because the lines below index into the table and must not run on a shorter one.
    ASSERT_EQ(table.size(), 5u) << r.smd << r.binning;
    EXPECT_EQ(table[0].clocksperline, r.lead);
    EXPECT_EQ(table[1].lines, r.lines);
    EXPECT_EQ(table[1].flags, 0x5800000u);
    EXPECT_EQ(table[1].clocksperline, r.lineClocks);
    EXPECT_EQ(table[3].flags, 0x5200000u);
    EXPECT_EQ(table[3].clocksperline, r.lineClocks);
  }
  // The line period of the unbinned one-tap frame: 3094 + 2071 × 4594 + 6094 clocks at 60 MHz.
  set('N', 1, 1);
  // The sum covers the first three steps; the 4594 clocks of the fourth, the one flagged
  // 0x5200000, are not part of the period. It comes to 9523362 clocks, about 0.1587 s.
  EXPECT_DOUBLE_EQ(model->get_linetime(camera).value_or(0), (3094 + 2071 * 4594.0 + 6094) / 60e6);
  // Binning 6 has no table on this variant.
  set('S', 6, 1);
  EXPECT_TRUE(model->get_sequence(sequence_kind::frame, camera).empty());
}

// A subarray table has 7 steps where the full frame has 5. The divisors follow the binning of 8,
// and the step after the area carries them as -8 together with 60 lines of its own.
TEST_F(two_tap_camera, the_subarray_frame_counts_the_lines_around_the_area) {
  auto model = new_timinginfo_aetsht_2tap_221();
  set('A', 8, 2);
  timing_table table = model->get_sequence(sequence_kind::frame, camera);
  ASSERT_EQ(table.size(), 7u);
  EXPECT_EQ(table[0].clocksperline, 868);  // A of the two-tap binning-8 full frame
  EXPECT_EQ(table[1].vposdiv, 8);
  EXPECT_EQ(table[2].vsizediv, 8);
  EXPECT_EQ(table[2].clocksperline, 1372);  // B
  EXPECT_EQ(table[3].lines, 60);
  EXPECT_EQ(table[3].vposdiv, -8);
  EXPECT_EQ(table[3].vsizediv, -8);
  // The clocks rise by 504 from step to step: 868, 1372, 1876.
  EXPECT_EQ(table[4].clocksperline, 1876);  // the two-tap last line of 221
  set('A', 8, 1);
  EXPECT_EQ(model->get_sequence(sequence_kind::frame, camera)[4].clocksperline, 2552);
  // The type-74 variants have no subarray tables.
  EXPECT_TRUE(new_timinginfo_aetsht_2tap_502()->get_sequence(sequence_kind::frame, camera).empty());
}

TEST_F(two_tap_camera, an_external_frame_starts_at_the_end_of_the_readout) {
  auto model = new_timinginfo_aetsht_2tap_0xx();
  camera.m_cmdAMD.store_value('E');
  timing_table table = model->get_sequence(sequence_kind::frame, camera);
  // In external mode the frame table is just the 0x5200000 step and the closing empty step. The
  // line table keeps its 5 steps in the same mode, so the two sequence kinds can't be swapped for
  // one another.
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table[0].flags, 0x5200000u);
  EXPECT_EQ(table[1].flags, 0u);
  EXPECT_EQ(model->get_sequence(sequence_kind::line, camera).size(), 5u);
  camera.m_cmdAMD.store_value('N');
  // The same model object goes back to the full table, so the AMD letter is read on each call.
  EXPECT_EQ(model->get_sequence(sequence_kind::frame, camera).size(), 5u);
}

TEST_F(two_tap_camera, shutter_limits_by_variant_taps_and_binning) {
  struct row {
    const char* variant;
    // The unique_ptr makes a row move-only, which is why the rows are built in place in an array
    // and the loop below takes them by reference.
    std::unique_ptr<timinginfo> model;
    char smd;
    int32_t binning, taps, limit;
  };
  // A limit of 0 stands for no limit. The "1## 1 s" model shows both sides: 0 with the subarray
  // letter 'A', but 5114 with 'S' at binning 8.
  row rows[] = {
      {"024", new_timinginfo_aetsht_2tap_024(), 'S', 4, 2, 16420},
      {"024early", new_timinginfo_aetsht_2tap_024early(), 'S', 2, 1, 12603},
      {"0xx", new_timinginfo_aetsht_2tap_0xx(), 'S', 1, 1, 0},
      {"502", new_timinginfo_aetsht_2tap_502(), 'S', 12, 2, 34723},
      {"511", new_timinginfo_aetsht_2tap_511(), 'S', 16, 2, 57020},
      // A subarray lifts the limit of an object with a longest exposure...
      {"1## 1 s", new_timinginfo_aetsht_2tap(1), 'A', 2, 1, 0},
      {"1## 1 s", new_timinginfo_aetsht_2tap(1), 'S', 8, 2, 5114},
      // ...but the long-exposure objects have none and keep their limits.
      {"1## 30 s", new_timinginfo_aetsht_2tap(30), 'A', 4, 1, 151440},
      {"1## 10 s", new_timinginfo_aetsht_2tap(10), 'A', 8, 2, 61425},
  };
  for (row& r : rows) {
    set(r.smd, r.binning, r.taps);
    EXPECT_EQ(r.model->get_shtcountlimit(camera), r.limit) << r.variant << " " << r.smd << r.binning;
  }
  // The constructor argument is not simply handed back: 30 gives 0, meaning no longest exposure,
  // while 1 gives 1.
  EXPECT_EQ(new_timinginfo_aetsht_2tap(30)->get_maxexposure(), 0);
  EXPECT_EQ(new_timinginfo_aetsht_2tap(1)->get_maxexposure(), 1);
  EXPECT_EQ(new_timinginfo_aetsht_2tap_221()->get_maxexposure(), 10);
}

TEST_F(two_tap_camera, only_type_74_has_readout_delays) {
  auto model = new_timinginfo_aetsht_2tap_511();
  // At 1 MHz a clock lasts 1 µs, so the delays below can be read as clock counts.
  camera.m_timingClock = 1e6;
  set('S', 16, 2);
  camera.m_typeCode = 73;
  // Type 73 must give an empty result, not a delay of zero. The check below falls back on 0 for an
  // empty one and would then fail.
  EXPECT_FALSE(model->get_readoutdelay(camera));
  camera.m_typeCode = 74;
  EXPECT_DOUBLE_EQ(model->get_readoutdelay(camera).value_or(0), 1563e-6);
  set('N', 16, 2);  // outside the binned modes the binning-1 delay
  EXPECT_DOUBLE_EQ(model->get_readoutdelay(camera).value_or(0), 966e-6);
}

TEST_F(two_tap_camera, the_510_takes_a_count_of_zero_and_pauses_in_its_third_step) {
  auto model = new_timinginfo_Z6121_510();
  // The 024 model on the next line starts at 1, so code that treats a count of 0 as unset would be
  // wrong for the 510.
  EXPECT_EQ(model->get_minshtcount(camera), 0);
  EXPECT_EQ(new_timinginfo_aetsht_2tap_024()->get_minshtcount(camera), 1);
  timing_table table = model->get_sequence(sequence_kind::frame, camera);
  EXPECT_EQ(table[2].flags, 0x4000000u);
  EXPECT_EQ(table[2].lines, 0);
  EXPECT_EQ(table[2].clocksperline, 1500);
  int32_t count = 0;
  EXPECT_EQ(model->get_maxshtcount(camera, count), timing_status::done);
  // The fixture offers no SHT command, so this number comes from the model.
  EXPECT_EQ(count, 34813);
}

}  // namespace
}  // namespace zyra
