/*
 * Checks the geometry that a vexa_camstate with a 1024 x 768 sensor derives from its commands:
 * readout area, binning, effective readout class, subarray ranges and line padding. The class
 * fields and the letters of "SMD" and "AMD" decide which command supplies a number, so the tests
 * switch those and repeat the same query. Several commands hold values at once on purpose: an
 * expected number then also tells which source was used. Settings carry over from one check to the
 * next within a test.
 */
#include <gtest/gtest.h>

#include <utility>

#include "../state_fixture.h"
#include "vexa/commands/camera_state.h"

namespace zyra {
namespace {

struct geometry_camera : ::testing::Test {
  geometry_camera() {
    camera.m_sensorWidth = 1024;
    camera.m_sensorHeight = 768;
    give(camera.m_cmdAMD, "NEWDL", 'N');
  }
  readoutarea area() {
    // Starting from -1 makes a member that get_readout_area leaves unwritten show up in
    // expect_area. The check below is an EXPECT because an ASSERT cannot be used in a function
    // that returns a value.
    readoutarea out{.hpos = -1, .vpos = -1, .hsize = -1, .vsize = -1};
    EXPECT_TRUE(camera.get_readout_area(out));
    return out;
  }
  vexa_camstate camera;
};

void expect_area(const readoutarea& area, int32_t hpos, int32_t vpos, int32_t hsize, int32_t vsize) {
  EXPECT_EQ(area.hpos, hpos);
  EXPECT_EQ(area.vpos, vpos);
  EXPECT_EQ(area.hsize, hsize);
  EXPECT_EQ(area.vsize, vsize);
}

TEST_F(geometry_camera, sar_gives_the_area_in_every_class_and_the_common_steps_still_apply) {
  camera.m_readoutClass = 16;
  // This height of 100 is there to lose: the area takes 32 lines from "SAR", and the padding of 3
  // + 1 makes 36.
  give(camera.m_cmdSVW, 1, 768, 1, 100);
  camera.m_cmdSAR.m_state.set(cmd_state::writable);
  camera.m_cmdSAR.store_values({.hpos = 8, .vpos = 16, .hsize = 64, .vsize = 32});
  camera.m_margin = 2;
  camera.m_linePaddingLead = 3;
  camera.m_linePaddingTrail = 1;
  camera.m_hsizeModulus = 16;
  // 64 + 4 + 4 = 72 pixels, cut to a multiple of 16.
  expect_area(area(), 8, 16, 64, 36);
  // The pending area counts before the stored one. 1024 + 8 = 1032 is cut back to 1024, while 768
  // + 4 = 772 lines may exceed the sensor height.
  camera.m_cmdSAR.set_pending({.hpos = 0, .vpos = 0, .hsize = 1024, .vsize = 768});
  expect_area(area(), 0, 0, 1024, 772);
  // Refused because 8 + 1024 = 1032 passes the sensor width; the same size was accepted at
  // position 0.
  camera.m_cmdSAR.set_pending({.hpos = 8, .vpos = 0, .hsize = 1024, .vsize = 768});
  readoutarea outside;
  EXPECT_FALSE(camera.get_readout_area(outside));
}

TEST_F(geometry_camera, binning_above_100_carries_the_horizontal_factor_in_the_hundreds) {
  camera.m_readoutClass = 3;
  give(camera.m_cmdSMD, "NS", 'S');
  // 204 splits into 204 / 100 = 2 horizontally and 204 % 100 = 4 vertically. A value below 100,
  // such as the 4 further down, applies to both directions.
  give(camera.m_cmdSPX, 1, 1000, 1, 204);
  EXPECT_EQ(camera.get_binning_hv().horizontal, 2);
  EXPECT_EQ(camera.get_binning_hv().vertical, 4);
  camera.m_cmdSPX.store_value(4);
  EXPECT_EQ(camera.get_binning_hv().horizontal, 4);
  EXPECT_EQ(camera.get_binning_hv().vertical, 4);
  camera.m_cmdSMD.store_value('N');
  EXPECT_EQ(camera.get_binning_hv().horizontal, 1);
  int32_t factor = 0;
  EXPECT_TRUE(camera.get_binning(factor));
  EXPECT_EQ(factor, 1);
}

// Class 9 is sent "SPX" and "SMD" 'S' for a binning, as class 4 is, so it reads its binning back the
// same way; class 1 never bins.
TEST_F(geometry_camera, a_class_sent_spx_bins_by_it_until_smd_is_n) {
  give(camera.m_cmdSMD, "NS", 'S');
  give(camera.m_cmdSPX, 1, 8, 1, 2);
  for (const auto& [readout, binned] : {std::pair{9, 2}, std::pair{4, 2}, std::pair{1, 1}}) {
    camera.m_readoutClass = readout;
    int32_t factor = 0;
    EXPECT_TRUE(camera.get_binning(factor));
    EXPECT_EQ(factor, binned) << "class " << readout;
    EXPECT_EQ(camera.get_binning_hv().horizontal, binned) << "class " << readout;
    EXPECT_EQ(camera.get_binning_hv().vertical, binned) << "class " << readout;
  }
  camera.m_readoutClass = 9;
  camera.m_cmdSMD.store_value('N');
  EXPECT_EQ(camera.get_binning_hv().horizontal, 1);
}

TEST_F(geometry_camera, classes_without_a_single_binning_factor_say_so) {
  give(camera.m_cmdSMD, "NSB", 'S');
  give(camera.m_cmdSPX, 1, 8, 1, 2);
  give(camera.m_cmdSVB, 1, 8, 1, 4);
  // The 77 shows that a failed get_binning leaves the caller's variable as it was.
  int32_t factor = 77;
  camera.m_readoutClass = 30;
  EXPECT_FALSE(camera.get_binning(factor));
  EXPECT_EQ(factor, 77);
  // The vertical factor is the 4 of "SVB", not the 2 of "SPX", so one common factor cannot
  // describe this class.
  EXPECT_EQ(camera.get_binning_hv().vertical, 4);
  camera.m_readoutClass = 10;  // "SMD" 'S' bins by "SPX"; 'B' by "SHB" and "SVB"
  EXPECT_TRUE(camera.get_binning(factor));
  EXPECT_EQ(factor, 2);
  camera.m_cmdSMD.store_value('B');
  EXPECT_FALSE(camera.get_binning(factor));
  EXPECT_EQ(camera.get_binning_hv().vertical, 4);
}

TEST_F(geometry_camera, the_readout_class_follows_the_letters) {
  give(camera.m_cmdSMD, "NAB", 'A');
  camera.m_readoutClass = 12;
  EXPECT_EQ(camera.get_readout_class(), 16);
  // 'T' is not among the letters the fixture gave to "AMD", so it is allowed first.
  camera.m_cmdAMD.allow_letters("T");
  camera.m_cmdAMD.store_value('T');
  EXPECT_EQ(camera.get_readout_class(), 13);
  // A pending letter is enough to change the class; no reply has to arrive first.
  camera.m_cmdSMD.set_pending('B');
  EXPECT_EQ(camera.get_readout_class(), 17);
  camera.m_readoutClass = 23;
  EXPECT_EQ(camera.get_readout_class(), 13);
  camera.m_cmdAMD.store_value('N');
  EXPECT_EQ(camera.get_readout_class(), 4);
}

TEST_F(geometry_camera, a_subarray_comes_from_offsets_or_from_the_region_labels) {
  camera.m_hsubarrayClass = 2;
  camera.m_vsubarrayClass = 3;
  give(camera.m_cmdSMD, "NA", 'A');
  give(camera.m_cmdSHO, 0, 1016, 8, 100);  // raised onto the grid: 104
  give(camera.m_cmdSHW, 8, 1024, 8, 256);
  camera.m_cmdSHO.m_state.set(cmd_state::step_rounding);
  // The table holds fractions of the sensor: position 768 * 1 / 2 = 384 and size 768 * 1 / 2 = 384
  // for "QB".
  camera.m_vAreaTable = {
      {.positionNumerator = 1, .positionDenominator = 2, .sizeNumerator = 1, .sizeDenominator = 2, .label = "QB"}};
  camera.m_cmdSVA.add_texts({"QB"});
  camera.m_cmdSVA.store_value("QB");
  expect_area(area(), 104, 384, 256, 384);
  // An unknown or empty text is the full height.
  camera.m_cmdSVA.store_value("");
  expect_area(area(), 104, 0, 256, 768);
  // "SMD" 'N' gives the full sensor although "SHO" and "SHW" still hold 100 and 256.
  camera.m_cmdSMD.store_value('N');
  expect_area(area(), 0, 0, 1024, 768);
}

TEST_F(geometry_camera, split_views_take_their_lines_from_sdv) {
  camera.m_readoutClass = 33;
  give(camera.m_cmdSMD, "NW", 'W');
  camera.m_cmdSDV.set_entry(cmd_SDHV::first_offset, 0, 384, 1, 0);
  // The order is first offset, second offset, first size, second size. With "AMD" 'W' the position
  // is 384 - 20 - 50 = 314; with 'N' it is the first offset, and the sizes add up to 100 + 50 =
  // 150.
  camera.m_cmdSDV.store_values({10, 20, 100, 50});
  camera.m_cmdAMD.store_value('W');
  expect_area(area(), 0, 384 - 20 - 50, 1024, 100);
  camera.m_cmdAMD.store_value('N');
  expect_area(area(), 0, 10, 1024, 150);
  camera.m_cmdSMD.store_value('N');
  camera.m_cmdAMD.store_value('D');
  expect_area(area(), 0, 0, 1024, 384);
}

TEST_F(geometry_camera, subarray_ranges_take_the_first_size_of_sdh) {
  camera.m_cmdSDH.set_entry(cmd_SDHV::first_offset, 0, 512, 4, 0);
  // The second offset gets a smaller limit so that mixing up the two would give 256 instead of
  // 512.
  camera.m_cmdSDH.set_entry(cmd_SDHV::second_offset, 0, 256, 4, 0);
  camera.m_cmdSDH.set_entry(cmd_SDHV::first_size, 4, 1024, 4, 1024);
  subarray_limits limits = camera.get_subarray_ranges(4096);
  EXPECT_EQ(limits.hpos.max, 512);
  EXPECT_EQ(limits.hsize.min, 4);
  EXPECT_EQ(limits.hsize.max, 1024);
  EXPECT_EQ(limits.vsize.max, 768);
  // No vertical command was given a range, so the height limit is that of the sensor and the step
  // stays 0.
  EXPECT_EQ(limits.vsize.step, 0);
}

TEST_F(geometry_camera, subarray_ranges_follow_the_commands_and_the_mode) {
  give(camera.m_cmdSHO, 0, 1016, 8, 0);
  give(camera.m_cmdSHW, 8, 1024, 8, 1024);
  give(camera.m_cmdSVO, 0, 766, 2, 0);
  give(camera.m_cmdSVW, 2, 768, 2, 768);
  camera.m_lineWidthMultiple = 4;
  subarray_limits limits = camera.get_subarray_ranges(4096);
  EXPECT_EQ(limits.hpos.max, 1016);
  EXPECT_EQ(limits.hsize.step, 8);
  EXPECT_EQ(limits.vpos.step, 2);
  EXPECT_EQ(limits.vsize.min, 2);
  EXPECT_EQ(limits.outputWidthModulus, 4);

  give(camera.m_cmdSMD, "NM", 'M');
  limits = camera.get_subarray_ranges(4096);
  // "SMD" 'M' replaces the vertical grid of 2 by single lines, so the last position is 768 - 1 =
  // 767.
  EXPECT_EQ(limits.vpos.max, 767);
  EXPECT_EQ(limits.vsize.min, 1);
  EXPECT_EQ(limits.vsize.step, 1);

  camera.m_cmdSAR.set_supported();
  limits = camera.get_subarray_ranges(4096);
  EXPECT_EQ(limits.hsize.step, 8);
  EXPECT_EQ(limits.vsize.max, 768);
  EXPECT_EQ(limits.vpos.max, 767);  // "SMD" 'M' still adjusts the grid of "SAR"
}

TEST_F(geometry_camera, line_padding_of_dual_views_fills_the_line) {
  camera.m_hsubarrayClass = 13;
  give(camera.m_cmdSMD, "NW", 'W');
  camera.m_cmdADS.set_range(8, 16, 8, 16);
  camera.m_cmdADS.store_value(16);
  give(camera.m_cmdSHW, 8, 1024, 8, 300);
  camera.m_cmdSDH.store_values({0, 0, 400, 400});
  camera.m_linePaddingLead = 5;
  // The set lead of 5 is ignored in the dual view; the trail fills the line up to the sensor
  // width, from the 400 of "SDH" or, with "AMD" 'L', from the 300 of "SHW". With "SMD" 'N' the 5
  // applies again.
  EXPECT_EQ(camera.get_line_padding().lead, 0);
  EXPECT_EQ(camera.get_line_padding().trail, 1024 - 400);
  camera.m_cmdAMD.store_value('L');
  EXPECT_EQ(camera.get_line_padding().trail, 1024 - 300);
  camera.m_cmdSMD.store_value('N');
  EXPECT_EQ(camera.get_line_padding().lead, 5);
}

}  // namespace
}  // namespace zyra
