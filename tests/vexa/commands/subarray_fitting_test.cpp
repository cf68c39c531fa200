/*
 * Checks how a vexa_camstate turns a requested subarray into one that its command ranges allow,
 * and in which order the changed commands go out. The fixture has a horizontal grid of 16 and a
 * vertical grid of 4 on a 1000 x 600 sensor; 1000 is no multiple of 16, so the whole width is a
 * case of its own. The fit functions rewrite position and size in place, while
 * next_subarray_command picks one command at a time from the pending and dirty states.
 */
#include <gtest/gtest.h>

#include "../state_fixture.h"
#include "vexa/commands/camera_state.h"

namespace zyra {
namespace {

struct fitting_camera : ::testing::Test {
  fitting_camera() {
    camera.m_sensorWidth = 1000;
    camera.m_sensorHeight = 600;
    give(camera.m_cmdSHO, 0, 960, 16, 0);
    give(camera.m_cmdSHW, 16, 1000, 16, 1000);
    give(camera.m_cmdSVO, 0, 596, 4, 0);
    give(camera.m_cmdSVW, 4, 600, 4, 600);
  }
  vexa_camstate camera;
};

TEST_F(fitting_camera, horizontal_fits_lower_the_position_and_raise_the_size) {
  struct row {
    int32_t pos, size, type;
    int32_t fittedPos, fittedSize;
  };
  // An area moved left ends exactly at the sensor edge, even off the grid: 1000 - 112 = 888 and
  // 1000 - 48 = 952 are no multiples of 16.
  const row rows[] = {
      {0, 1000, 0, 0, 1000},    // the whole width stays, off the grid
      {40, 100, 0, 32, 112},    // 32..144 covers 40..140
      {900, 100, 0, 888, 112},  // 900 -> 896, 104 -> 112; 1008 is too far: moved left
      {900, 100, 53, 0, 1000},  // type 53 takes the whole width instead
      {990, 10, 0, 952, 48},    // 990 -> 960, 40 -> 48, moved left
      {0, 999, 0, 0, 1000},     // 999 -> 1008 leaves no room to the left: the whole width
  };
  for (const row& r : rows) {
    camera.m_typeCode = r.type;
    int32_t pos = r.pos;
    int32_t size = r.size;
    EXPECT_TRUE(camera.fit_subarray_h(pos, size)) << r.pos;
    EXPECT_EQ(pos, r.fittedPos) << r.pos << " " << r.size;
    EXPECT_EQ(size, r.fittedSize) << r.pos << " " << r.size;
  }
  int32_t pos = -1;
  int32_t size = 10;
  EXPECT_FALSE(camera.fit_subarray_h(pos, size));
  // 500 + 501 is one pixel too wide. The request is refused and the position keeps its value.
  pos = 500;
  size = 501;
  EXPECT_FALSE(camera.fit_subarray_h(pos, size));
  EXPECT_EQ(pos, 500);
}

TEST_F(fitting_camera, vertical_fits_shrink_the_size) {
  int32_t pos = 590;
  int32_t size = 10;
  EXPECT_TRUE(camera.fit_subarray_v(pos, size));
  EXPECT_EQ(pos, 588);
  EXPECT_EQ(size, 12);
  // The largest "SVW" size now also limits where an area may end: 88 + 12 and 48 + 52 both come to
  // 100.
  give(camera.m_cmdSVW, 4, 100, 4, 100);
  pos = 590;
  size = 10;
  EXPECT_TRUE(camera.fit_subarray_v(pos, size));
  EXPECT_EQ(pos, 88);  // no size of at least 4 fits behind 588: the area moves up
  EXPECT_EQ(size, 12);
  pos = 50;
  size = 90;
  EXPECT_TRUE(camera.fit_subarray_v(pos, size));
  EXPECT_EQ(pos, 48);
  EXPECT_EQ(size, 52);  // 48 + 92 would pass the largest size of 100
  EXPECT_TRUE(camera.fits_vertical_ranges(0, 100));
  // Both numbers are valid on their own, but 4 + 100 passes the limit of 100.
  EXPECT_FALSE(camera.fits_vertical_ranges(4, 100));
}

TEST_F(fitting_camera, a_minimum_width_in_binned_units_raises_the_size) {
  camera.m_minHsizeUnits = 4;
  camera.m_readoutClass = 14;
  give(camera.m_cmdSPX, 1, 8, 1, 8);
  int32_t pos = 0;
  // 16 is the smallest width "SHW" allows, so only the minimum in binned units can raise it.
  int32_t size = 16;
  EXPECT_TRUE(camera.fit_subarray_h(pos, size));
  EXPECT_EQ(size, 32);  // four units of the binning 8
}

TEST_F(fitting_camera, the_shrinking_command_of_a_pair_goes_first) {
  // Moving the offset to 480 while the width is still 1000 would reach past the sensor, so the
  // width must shrink first. When the width grows from 480 to 512, the offset goes first.
  camera.m_cmdSHO.set_pending(480);
  camera.m_cmdSHW.set_pending(480);
  EXPECT_EQ(camera.next_subarray_command(), &camera.m_cmdSHW);
  camera.m_cmdSHW.store_value(480);
  camera.m_cmdSHW.set_pending(512);
  EXPECT_EQ(camera.next_subarray_command(), &camera.m_cmdSHO);
  camera.m_cmdSHO.store_value(480);
  camera.m_cmdSHW.store_value(512);
  // The dirty state alone gets a command sent again, without a new pending value.
  camera.m_cmdSVW.m_state.set(cmd_state::dirty);
  EXPECT_EQ(camera.next_subarray_command(), &camera.m_cmdSVW);
  camera.m_cmdSVW.m_state.clear(cmd_state::dirty);

  give(camera.m_cmdSMD, "NA", 'N');
  camera.m_cmdSMD.set_pending('A');
  EXPECT_EQ(camera.next_subarray_command(), &camera.m_cmdSMD);
  camera.m_cmdSMD.store_value('A');
  EXPECT_EQ(camera.next_subarray_command(), nullptr);
}

TEST_F(fitting_camera, a_shrinking_sar_area_sends_the_letter_command_once_first) {
  camera.m_cmdSAR.set_sensor(1000, 600);
  camera.m_cmdSAR.store_values({.hpos = 0, .vpos = 0, .hsize = 1000, .vsize = 600, .binning = 1});
  camera.m_cmdSAR.set_pending({.hpos = 8, .vpos = 8, .hsize = 64, .vsize = 64, .binning = 2});
  ASSERT_TRUE(camera.m_cmdSAR.m_options.has(cmd_option::shrink_needed));
  // Asking changes the state: the same call gives the letter command first and "SAR" itself the
  // second time, so it must not be called just to look.
  EXPECT_EQ(camera.next_subarray_command(), &camera.m_cmdSARChar);
  EXPECT_EQ(camera.next_subarray_command(), &camera.m_cmdSAR);
}

TEST_F(fitting_camera, type_6_sends_the_binning_letter_before_the_external_mode) {
  camera.m_typeCode = 6;
  give(camera.m_cmdAMD, "NE", 'N');
  give(camera.m_cmdSMD, "NIS", 'N');
  camera.m_cmdAMD.set_pending('E');
  camera.m_cmdSMD.set_pending('S');
  EXPECT_EQ(camera.next_subarray_command(), &camera.m_cmdSMD);
  // With 'I' pending instead of 'S', "SMD" no longer goes ahead of "AMD".
  camera.m_cmdSMD.set_pending('I');
  EXPECT_EQ(camera.next_subarray_command(), &camera.m_cmdAMD);
}

TEST_F(fitting_camera, smd_a_is_left_for_n_around_a_subarray_change) {
  camera.m_capFlags.set(capability::smd_n_for_subarray);
  give(camera.m_cmdSMD, "NA", 'A');
  // Without a pending subarray change there is nothing to send, although "SMD" is 'A'.
  EXPECT_EQ(camera.prepare_smd_for_subarray(), std::nullopt);
  camera.m_cmdSHO.set_pending(16);
  std::optional<std::string> text = camera.prepare_smd_for_subarray();
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "SMD N");
  // The command holds 'N' as soon as the text is handed out, and 'A' becomes pending, so the old
  // letter is sent again later.
  EXPECT_EQ(camera.m_cmdSMD.get_value(), 'N');
  EXPECT_TRUE(camera.m_cmdSMD.is_pending());
  EXPECT_EQ(camera.m_cmdSMD.get_pending(), 'A');
}

TEST_F(fitting_camera, limits_from_the_camera_widen_the_subarray_ranges) {
  camera.m_hsubarrayClass = 2;
  give(camera.m_cmdCAI_H, 0, 4096, 1, 2048);
  camera.update_subarray_limits();
  EXPECT_EQ(camera.m_sensorWidth, 1000);  // the width comes from "CAI H" only with its capability
  camera.m_capFlags.set(capability::width_from_cai_h);
  camera.update_subarray_limits();
  EXPECT_EQ(camera.m_sensorWidth, 2048);
  ASSERT_TRUE(camera.m_cmdSHO.get_range());
  // The last position leaves room for the smallest width of 16: 2048 - 16 = 2032.
  EXPECT_EQ(camera.m_cmdSHO.get_range()->max, 2048 - 16);
  EXPECT_EQ(camera.m_cmdSHW.get_range()->max, 2048);
  EXPECT_EQ(camera.m_cmdSHW.get_default(), 2048);

  give(camera.m_cmdATP, "NP", 'N');
  give(camera.m_cmdESC, "IC", 'I');
  camera.update_subarray_limits();
  // The flags follow the letters on offer, not the current one: "ATP" stands at 'N', yet both of
  // its flags are set.
  EXPECT_TRUE(camera.m_viewFlags.has(view_option::atp_negative));
  EXPECT_TRUE(camera.m_viewFlags.has(view_option::atp_positive));
  EXPECT_TRUE(camera.m_viewFlags.has(view_option::esc_internal));
  EXPECT_TRUE(camera.m_viewFlags.has(view_option::esc_multi));
  EXPECT_FALSE(camera.m_viewFlags.has(view_option::esc_bnc));
}

TEST_F(fitting_camera, region_labels_are_found_by_the_area_they_hold) {
  camera.m_hAreaTable = {
      {.positionNumerator = 0, .positionDenominator = 1, .sizeNumerator = 1, .sizeDenominator = 2, .label = "QLEFT"},
      {.positionNumerator = 1, .positionDenominator = 2, .sizeNumerator = 1, .sizeDenominator = 2, .label = "QR"},
  };
  std::string label;
  EXPECT_TRUE(camera.find_hregion_label(600, 100, &label));
  EXPECT_EQ(label, "QR");
  EXPECT_TRUE(camera.find_hregion_label(0, 500, &label));
  // The label comes back cut to three characters, "QLEFT" as "QLE".
  EXPECT_EQ(label, "QLE");
  // 400 to 600 crosses the middle at 500, so neither half holds it.
  EXPECT_FALSE(camera.find_hregion_label(400, 200, nullptr));
  EXPECT_FALSE(camera.find_vregion_label(0, 10, nullptr));
}

TEST_F(fitting_camera, binning_16_is_tracked_and_its_end_resends_the_subarray) {
  camera.m_capFlags.set(capability::tracks_binning16);
  camera.m_readoutClass = 14;
  give(camera.m_cmdSPX, 1, 16, 1, 16);
  camera.update_binning16_flag();
  EXPECT_TRUE(camera.m_capFlags.has(capability::binning16_active));
  camera.m_cmdSPX.store_value(2);
  camera.update_binning16_flag();
  EXPECT_FALSE(camera.m_capFlags.has(capability::binning16_active));
  // "SVW" is marked although its value did not change; the dirty state is what makes
  // next_subarray_command return it.
  EXPECT_TRUE(camera.m_cmdSVW.m_state.has(cmd_state::dirty));
}

}  // namespace
}  // namespace zyra
