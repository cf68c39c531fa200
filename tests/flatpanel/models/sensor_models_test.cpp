/*
 * Checks how the sensor models turn switch states, mode records and current command values into a
 * readout, a frame rate, a bit depth and the binnings they support. Most tests fill or change the
 * mode table, the mode flags, the switches or the commands and then ask the same question again.
 * The order of statements therefore matters: an expectation rests on the switch or command value
 * set last before it. Command values are stored directly with set_current, so no serial line takes
 * part. Two fixtures prepare the vertical-tap and flexible-area models that several cases start
 * from.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "flatpanel/models/flexible_model.h"
#include "flatpanel/models/mode_models.h"
#include "flatpanel/models/standard_models.h"
#include "flatpanel/models/switch_models.h"
#include "flatpanel/models/vertical_tap_models.h"

namespace zyra {
namespace {

// Keeps the set's own iteration order, so comparing with a vector also checks the order: depths
// found as 14, 12, 14 must come back as 12, 14.
std::vector<int32_t> values_of(const intset& set) { return {set.values().begin(), set.values().end()}; }

TEST(fps_sensor_model, binning_codes_and_their_entries) {
  // A small code such as 2 stands for the same factor both ways, while 204 splits into 2 hundreds
  // and a rest of 4, giving {2, 4}. Equal factors go back to the short form, so {4, 4} yields 4
  // and not 404.
  EXPECT_EQ(binning::from_code(2), (binning{2, 2}));
  EXPECT_EQ(binning::from_code(204), (binning{2, 4}));
  EXPECT_EQ((binning{1, 2}).code(), 102);
  EXPECT_EQ((binning{4, 4}).code(), 4);
  // Code 100 lacks the second factor and code 0 lacks both; at_least_one raises the missing ones
  // to 1 and leaves {2, 4} alone.
  EXPECT_EQ(binning::from_code(100).at_least_one(), (binning{1, 1}));
  EXPECT_EQ(binning::from_code(0).at_least_one(), (binning{1, 1}));
  EXPECT_EQ(binning::from_code(204).at_least_one(), (binning{2, 4}));
  EXPECT_EQ(binrate_slot_of(2), binrate_slot::b2x2);
  // The numeric slot values are pinned too, so reordering the enumeration fails here even if the
  // names still match.
  EXPECT_EQ(static_cast<int>(*binrate_slot_of(2)), 5);
  EXPECT_EQ(static_cast<int>(*binrate_slot_of(204)), 7);
  // A code without a slot gives an empty optional, so callers must test the result before they use
  // it.
  EXPECT_FALSE(binrate_slot_of(3).has_value());
}

TEST(fps_sensor_model, base_operations_on_switches_defaults_and_depths) {
  fpssensorinfo_sensormodebase model;
  EXPECT_EQ(model.get_switchcode(2), 3);
  // Switch numbers run from 0 to 3; a number on either side of that gives no code instead of
  // reading past the table.
  EXPECT_FALSE(model.get_switchcode(4).has_value());
  EXPECT_FALSE(model.get_switchcode(-1).has_value());

  intset depths;
  EXPECT_TRUE(model.collect_bitdepths(depths));  // the sensor-mode family always answers yes
  // The answer true does not mean that a depth was found, so a caller of this family has to look
  // at the set itself.
  EXPECT_TRUE(depths.empty());

  fpssensorinfo_standard standard;
  intset none;
  // Unlike the model above, this one answers false while its table offers no depth.
  EXPECT_FALSE(standard.collect_bitdepths(none));
  standard.m_modeTable[0] = make_record({.width = 10, .height = 10, .bits = 14});
  standard.m_modeTable[1] = make_record({.width = 10, .height = 10, .bits = 12});
  standard.m_modeTable[2] = make_record({.width = 10, .height = 10, .bits = 14});
  // The set is still empty from the first model, so the two values expected next come from these
  // three records alone, with the repeated 14 stored once.
  EXPECT_TRUE(standard.collect_bitdepths(depths));
  EXPECT_EQ(values_of(depths), (std::vector<int32_t>{12, 14}));

  // Restoring before saving changes nothing; after saving it undoes later changes.
  standard.set_switchstate(2, 7);
  standard.restore_defaults();
  EXPECT_EQ(standard.get_switchstate(2), 7);
  standard.save_defaults();
  standard.set_switchstate(2, 1);
  // Both a switch state and a table entry are changed, because the saved defaults have to bring
  // back the two together: state 7 and width 10.
  standard.m_modeTable[0].m_width = 99;
  standard.restore_defaults();
  EXPECT_EQ(standard.get_switchstate(2), 7);
  EXPECT_EQ(standard.m_modeTable[0].m_width, 10);
}

TEST(fps_standard_models, line_and_binning_models_select_their_records) {
  auto line = create_standard_line1480();
  line->set_region({0, 0, 100, 20});
  // The region lands in record 0 only; record 1 stays empty and must not pick it up.
  EXPECT_EQ(line->m_modeTable[0].region(), (fps_region{0, 0, 100, 20}));
  EXPECT_EQ(line->m_modeTable[1].region(), fps_region{});
  EXPECT_EQ(line->get_binning(), 1);
  // A refused binning must leave the switches as they were, which the two state checks after it
  // confirm.
  EXPECT_FALSE(line->set_binning(2));
  EXPECT_EQ(line->get_switchstate(2), 0);
  EXPECT_EQ(line->get_switchstate(3), 0);
  EXPECT_TRUE(line->has_external_trigger());
  EXPECT_FALSE(create_standard_area608()->has_external_trigger());

  auto binned = create_standard_bin1216();
  EXPECT_EQ(binned->get_moderecord()->m_width, 1216);
  // Binning is chosen through the switches: accepting 4 sets both switch 2 and switch 3 to 1, and
  // that selects another record.
  EXPECT_TRUE(binned->set_binning(4));
  EXPECT_EQ(binned->get_switchstate(2), 1);
  EXPECT_EQ(binned->get_switchstate(3), 1);
  EXPECT_EQ(binned->get_binning(), 4);
  // The record is in binned pixels, margins included: 1216 / 4 is 304 and 32 / 4 is 8. The region
  // two lines further on stays in unbinned pixels, so the two widths must not be mixed.
  EXPECT_EQ(binned->get_moderecord()->m_width, 1216 / 4);
  EXPECT_EQ(binned->get_moderecord()->m_marginRight, 32 / 4);
  EXPECT_EQ(binned->get_max_framerate(), 30);
  EXPECT_EQ(binned->get_region().width, 1216);  // full-resolution region
  EXPECT_FALSE(binned->set_binning(3));
  EXPECT_TRUE(binned->set_binning(2));
  // The maximum follows the binning in force: 30 at binning 4, 15 once binning 2 is set.
  EXPECT_EQ(binned->get_max_framerate(), 15);
  for (int32_t code : {1, 2, 4}) EXPECT_TRUE(binned->is_binning_supported(code)) << code;
  EXPECT_FALSE(binned->is_binning_supported(102));
}

TEST(fps_standard_models, camera_binning_line_sensor) {
  auto model = create_Z50104D_70(190);
  EXPECT_EQ(model->get_sensortype(), 170);
  EXPECT_EQ(model->get_max_framerate(), 400);
  // Only SVB changes here and no switch, yet the maximum rises from 400 to 780, so the rate has to
  // be worked out from the command's current value at each call.
  model->m_commands.m_SVB.set_current(2);
  EXPECT_EQ(model->get_max_framerate(), 780);
  EXPECT_EQ(model->get_min_framerate(), 50);
  // This sensor bins in one direction only, so 102 is accepted and the symmetric 2 is not.
  EXPECT_TRUE(model->is_binning_supported(102));
  EXPECT_FALSE(model->is_binning_supported(2));
  EXPECT_TRUE(model->binning_in_readout());

  auto other = create_Z50104D_70(999);
  // SVB is 2 as in the first model, but the argument 999 leads to other figures: 500 instead of
  // 780.
  other->m_commands.m_SVB.set_current(2);
  EXPECT_EQ(other->get_moderecord()->m_width, 1480);
  EXPECT_EQ(other->get_max_framerate(), 500);

  auto with_act = create_Z50104D_70(224);
  // With 224 the model has no SVB at all and offers ACT in its place, so code that reads SVB has
  // to check is_supported first.
  EXPECT_FALSE(with_act->m_commands.m_SVB.is_supported());
  EXPECT_TRUE(with_act->m_commands.m_ACT.is_allowed('I'));
  EXPECT_EQ(with_act->m_commands.m_ACT.get_default(), 'S');
}

TEST(fps_switch_models, readouts_records_and_binning_by_model_flags) {
  fpssensorinfo_Z50111D_40 model(switch_model_flag::area | switch_model_flag::binned_area |
                                 switch_model_flag::panoramic);
  // No switch has been touched yet: the panoramic flag alone decides the readout a new model
  // starts in.
  EXPECT_EQ(model.get_readout(), readout::panoramic);
  EXPECT_EQ(model.get_moderecord()->m_height, 72);
  model.set_switchstate(3, 1);
  EXPECT_EQ(model.get_readout(), readout::full);
  EXPECT_EQ(model.get_moderecord()->m_width, 992);
  // Accepting binning 2 moves the model from the full area to the binned one, so the width halves
  // from 992 to 496.
  EXPECT_TRUE(model.set_binning(2));
  EXPECT_EQ(model.get_moderecord()->m_width, 496);
  EXPECT_EQ(model.get_bitdepth(), 13);
  EXPECT_EQ(model.get_modebit(), mode_bit::binned_area);
  EXPECT_FALSE(model.set_binning(4));
  // Still 1 from the accepted binning 2; the refused 4 has not disturbed it.
  EXPECT_EQ(model.get_switchstate(2), 1);

  // Both partial flags are given at once on purpose. The two classes settle the conflict in
  // opposite ways: the first then bins by 2 only, the second by 1 only.
  constexpr flags<switch_model_flag> k_partial_both =
      switch_model_flag::partial_binned | switch_model_flag::partial_unbinned;
  fpssensorinfo_Z50110D partial110(k_partial_both);
  fpssensorinfo_Z50119CK partial119(k_partial_both);
  // The casts give both pointers one type, which the braced list needs for its element type to be
  // deduced.
  for (fpssensorinfo* m : {static_cast<fpssensorinfo*>(&partial110), static_cast<fpssensorinfo*>(&partial119)}) {
    m->set_switchstate(3, 0);
    m->set_switchstate(2, 1);
    EXPECT_EQ(m->get_readout(), readout::partial);
  }
  EXPECT_TRUE(partial110.is_binning_supported(2));
  EXPECT_FALSE(partial110.is_binning_supported(1));
  EXPECT_TRUE(partial119.is_binning_supported(1));
  EXPECT_FALSE(partial119.is_binning_supported(2));

  fpssensorinfo_Z50110D unbinned(switch_model_flag::partial_unbinned);
  // With the unbinned flag alone the same class changes the code of switch 2 as well as the size
  // in record 2.
  EXPECT_EQ(unbinned.get_switchcode(2), 5);
  EXPECT_EQ(unbinned.m_modeTable[2].m_width, 1216);
  EXPECT_EQ(unbinned.m_modeTable[2].m_height, 616);
  EXPECT_EQ(unbinned.m_modeTable[2].m_bitDepth, 12);
  EXPECT_EQ(unbinned.get_sensortype(), 158);
}

TEST(fps_switch_models, panoramic_region_changes_only_its_record) {
  auto model = create_Z50119CK(switch_model_flag::panoramic | switch_model_flag::area);
  ASSERT_EQ(model->get_readout(), readout::panoramic);
  // Held as a copy, so it still shows the old region after set_region.
  fps_region before = model->m_modeTable[0].region();
  // The panoramic readout is in force, so the region goes to record 3, and the area records 0 and
  // 1 keep theirs.
  model->set_region({0, 100, 1816, 60});
  EXPECT_EQ(model->m_modeTable[3].region(), (fps_region{0, 100, 1816, 60}));
  EXPECT_EQ(model->m_modeTable[0].region(), before);
  EXPECT_EQ(model->m_modeTable[1].region(), before);
  EXPECT_TRUE(model->m_commands.m_SVO.is_supported());
  EXPECT_EQ(model->m_commands.m_SVO.get_default(), 858);
}

TEST(fps_mode_models, missing_record_and_depths) {
  fpssensorinfo_sensormodebase model;
  model.m_modeTable[0] = make_record({.width = 100, .height = 100, .fps = {10, 20}, .bits = 14});
  model.m_modeTable[2] = make_record({.width = 100, .height = 50, .fps = {50, 300}, .bits = 14});
  model.set_modeflags(mode_bit::area | mode_bit::panoramic);
  // Both switches at 1 ask for a mode that the flags do not contain. The lookup must then give no
  // record, and the queries built on it an empty region or no rate, instead of falling back to
  // record 0.
  model.set_switchstate(2, 1);
  model.set_switchstate(3, 1);
  EXPECT_FALSE(model.copy_moderecord().has_value());
  EXPECT_FALSE(model.get_moderecord().has_value());
  EXPECT_EQ(model.get_region(), fps_region{});
  EXPECT_FALSE(model.get_min_framerate().has_value());
  intset depths;
  // Depths come from the filled records and not from the current mode, so 14 is found although no
  // record is selected.
  model.collect_bitdepths(depths);
  EXPECT_EQ(values_of(depths), (std::vector<int32_t>{14}));
  EXPECT_TRUE(model.has_panoramic());
  EXPECT_FALSE(model.has_partialarea());

  // A partial readout without its record supports no binning at all.
  model.set_switchstate(3, 0);
  EXPECT_EQ(model.get_readout(), readout::partial);
  EXPECT_FALSE(model.is_binning_supported(1));
}

TEST(fps_mode_models, line_window_frame_rate) {
  fpssensorinfo_Z50118DK_44_SUBARRAY model;
  model.m_modeTable[0] = make_record({.width = 1344, .height = 1324, .fps = {10, 20}, .bits = 16});
  model.m_modeTable[0].rate(binrate_slot::b1x2) = {.m_minFrameRate = 10, .m_maxFrameRate = 40};
  model.set_modeflags(mode_bit::area);
  model.set_subarray_modes(mode_bit::area);
  model.set_binning_modes(mode_bit::area);
  model.set_switchstate(3, 1);
  model.m_commands.m_FVW.set_range(1, 1324, 1, 1324);
  model.m_commands.m_SMD.add_allowed("NA");
  model.m_commands.m_SMD.set_current('A');

  model.m_commands.m_FVW.set_current(1324);
  // The full window counts 1324 + 4 lines. 1328 * 3.665e-5 is about 0.04867 s, or 20.5 frames,
  // which is rounded down to 20.
  EXPECT_EQ(model.get_max_framerate(), std::floor(1.0 / (1328 * 3.665e-5)));
  EXPECT_EQ(model.get_max_framerate(), 20);
  model.m_commands.m_FVW.set_current(100);
  // A window of 100 lines reads 100 + 4 lines at the line time and passes over the other 1324 -
  // 100 = 1224 at the much shorter skip time. This result is not rounded down, and it is compared
  // exactly, so the constants must keep all their digits.
  double expected = 1.0 / (104 * 3.665e-5 + 1224 * 1.4199999999999997e-7);
  EXPECT_EQ(model.get_max_framerate(), expected);
  EXPECT_NEAR(expected, 250.9, 0.1);
  // The window shortens the frame but does not touch the minimum, which stays at the record's 10.
  EXPECT_EQ(model.get_min_framerate(), 10.0);

  // Outside 'A' the SVB rule of the base class holds; type 181 looks at SVB alone.
  model.m_commands.m_SMD.set_current('N');
  model.set_sensortype(181);
  model.m_commands.m_SVB.add_values({1, 2, 4});
  // SVB 2 picks the 1x2 entry with its 40; back at 1 the record's own maximum of 20 holds again.
  model.m_commands.m_SVB.set_current(2);
  EXPECT_EQ(model.get_max_framerate(), 40);
  model.m_commands.m_SVB.set_current(1);
  EXPECT_EQ(model.get_max_framerate(), 20);
}

TEST(fps_mode_models, extra_width_only_in_the_binned_area) {
  fpssensorinfo_Z50141D_40 model;
  model.set_switchstate(3, 1);
  // Switch 3 alone gives the unbinned area, which needs no extra columns; they appear once switch
  // 2 is also 1.
  EXPECT_EQ(model.get_extra_width(), 0);
  model.set_switchstate(2, 1);
  EXPECT_EQ(model.get_extra_width(), 8);
}

struct tap_fixture {
  fpssensorinfo_verttap_Z50166DK_81 model;
  tap_fixture(int32_t height, int32_t spx) {
    // Zero codes for switches 2 and 3 keep the model on its area record without any switch being
    // set. The panoramic case further down replaces these codes to leave that state.
    model.m_switches.m_code = {1, 2, 0, 0};
    model.m_modeTable[0] = make_record({.tapsV = 2, .width = 3072, .height = height, .fps = {5, 15}, .bits = 16});
    model.set_modeflags(mode_bit::area);
    model.m_commands.m_SPX.add_values({1, 2, 4, 204});
    model.m_commands.m_SPX.set_current(spx);
  }
};

TEST(fps_vertical_tap, even_line_rule) {
  // When the number of binned rows is odd, one binned row is dropped. At SPX 4, 3070 / 4 is 767,
  // so 4 lines go and 3066 remain; 204 counts as 4 vertically. In 'N' the SPX value is ignored, so
  // 3071 only loses 1 line, while 'S' with SPX 2 has 1535 rows and loses 2.
  struct {
    int32_t height, spx;
    char smd;
    int32_t copied;
  } cases[] = {{3072, 4, 0, 3072},   {3070, 4, 0, 3066},   {3070, 204, 0, 3066}, {3071, 2, 'N', 3070},
               {3071, 2, 'S', 3069}, {3070, 2, 'S', 3068}, {3072, 2, 'S', 3072}, {3071, 0, 0, 3070}};
  for (const auto& c : cases) {
    tap_fixture f(c.height, c.spx);
    // A zero leaves SMD unsupported. SPX then still counts, as 3070 with SPX 4 shows, and an SPX
    // of 0 counts as 1.
    if (c.smd != 0) {
      f.model.m_commands.m_SMD.add_allowed("NSW");
      f.model.m_commands.m_SMD.set_current(c.smd);
    }
    ASSERT_TRUE(f.model.copy_moderecord().has_value());
    EXPECT_EQ(f.model.copy_moderecord()->m_height, c.copied) << c.height << " " << c.spx;
    // Only the copy is shortened. If the table entry changed, repeated calls could cut it again
    // and again.
    EXPECT_EQ(f.model.m_modeTable[0].m_height, c.height);
  }
  tap_fixture panoramic(3072, 1);
  panoramic.model.m_switches.m_code = {1, 2, 3, 6};
  EXPECT_EQ(panoramic.model.get_readout(), readout::panoramic);
  // The panoramic readout has no record here, so even binning 1 is refused.
  EXPECT_FALSE(panoramic.model.copy_moderecord().has_value());
  EXPECT_FALSE(panoramic.model.is_binning_supported(1));
  EXPECT_FALSE(panoramic.model.is_binning_allowed(1, 1));
}

TEST(fps_vertical_tap, w_frame_rate_by_variant) {
  tap_fixture f(3072, 1);
  f.model.m_commands.m_SMD.add_allowed("NSW");
  f.model.m_commands.m_SMD.set_current('W');
  // A height of 1533 counts as 1536 in the rate: 42.9 * 1536 + 221 is about 66115 microseconds, or
  // 15.1 frames per second.
  f.model.m_commands.m_FDV.set_current({0, 0, 1533, 1533});
  f.model.m_variant = 1;
  EXPECT_EQ(f.model.get_mode_w_framerate(), 1.0 / ((5.0 * 0 + 42.9 * 1536 + 221) / 1000 / 1000));
  EXPECT_NEAR(*f.model.get_mode_w_framerate(), 15.1, 0.05);
  f.model.m_commands.m_FDV.set_current({0, 0, 1536, 1536});
  f.model.m_commands.m_SPX.set_current(2);
  EXPECT_NEAR(*f.model.get_mode_w_framerate(), 60.06, 0.01);
  // This variant has no formula for 'W' and must say so with an empty result, not with a rate of
  // 0.
  f.model.m_variant = 3;
  EXPECT_FALSE(f.model.get_mode_w_framerate().has_value());

  // Without a computed rate the SPX entry gives the maximum.
  f.model.set_subarray_modes(mode_bit::area);
  // SPX is still 2 from above, so the 2x2 entry is the one that answers.
  f.model.m_modeTable[0].rate(binrate_slot::b2x2) = {.m_minFrameRate = 10, .m_maxFrameRate = 60};
  EXPECT_EQ(f.model.get_max_framerate(), 60);
  EXPECT_EQ(f.model.get_min_framerate(), 10);
}

struct flexible_fixture {
  fpssensorinfo_flexiblearea model;
  flexible_fixture() {
    model.m_modeTable[0] = make_record({.width = 1400, .height = 1104, .fps = {10, 19}, .bits = 14});
    // The line and skip times feed the window calculation. The 2x4 entry below carries none, so
    // its listed maximum is used as it stands.
    model.m_modeTable[0].rate(binrate_slot::b1x1) = {
        .m_minFrameRate = 10, .m_maxFrameRate = 2783, .m_lineTime = 4.25e-5, .m_skipTime = 1.2e-7};
    model.m_modeTable[0].rate(binrate_slot::b2x4) = {.m_minFrameRate = 12, .m_maxFrameRate = 400};
    model.set_modeflags(mode_bit::area | mode_bit::binned_area);
    model.set_subarray_modes(mode_bit::area);
    model.set_binning_modes(mode_bit::area);
    // Switch 2 at 0 and switch 3 at 1 select the unbinned full area, the record filled above.
    model.m_switches.m_state = {2, 1, 0, 1};
    model.m_commands.m_SMD.add_allowed("NAS");
    model.m_commands.m_SPX.add_values({1, 2, 102, 204, 4});
    model.m_commands.m_FVW.set_range(1, 1104, 1, 1104);
    model.m_commands.m_FVO.set_range(0, 1103, 2, 0);
    model.set_sensortype(204);
  }
};

TEST(fps_flexible_area, area_window_rate_and_binning_entries) {
  flexible_fixture f;
  f.model.m_commands.m_SMD.set_current('A');
  f.model.m_commands.m_SPX.set_current(1);
  f.model.m_commands.m_FVW.set_current(1104);
  // 1104 + 4 lines at 4.25e-5 s take 0.04709 s, or 21.2 frames, rounded down to 21. Neither the
  // record's 19 nor the entry's 2783 is the answer.
  EXPECT_EQ(f.model.get_max_framerate(), 21);
  f.model.m_commands.m_FVW.set_current(500);
  // 504 lines are read and 1104 - 500 = 600 are skipped; with a partial window the result keeps
  // its fraction.
  EXPECT_EQ(f.model.get_max_framerate(), 1.0 / (504 * 4.25e-5 + 600 * 1.2e-7));
  EXPECT_NEAR(*f.model.get_max_framerate(), 46.529, 0.001);

  f.model.m_commands.m_SMD.set_current('S');
  f.model.m_commands.m_SPX.set_current(204);
  EXPECT_EQ(f.model.get_max_framerate(), 400);
  EXPECT_EQ(f.model.get_min_framerate(), 12);

  f.model.m_binningAddsBits = true;
  // Binning 204 adds one bit to 14 and binning 4 adds two. The sum stops at 16, so a 16-bit record
  // gains nothing.
  EXPECT_EQ(f.model.get_bitdepth(), 15);
  f.model.m_commands.m_SPX.set_current(4);
  EXPECT_EQ(f.model.get_bitdepth(), 16);
  f.model.m_modeTable[0].m_bitDepth = 16;
  EXPECT_EQ(f.model.get_bitdepth(), 16);
}

TEST(fps_flexible_area, window_in_use_answers_from_the_window) {
  flexible_fixture f;
  // The offset limit checked below depends on this height: 1408 - 84 lines of window leave 1324 as
  // the last offset.
  f.model.m_modeTable[0].m_height = 1408;
  fpsmoderecord window = make_record({.width = 2000,
                                      .height = 84,
                                      .margins = {.left = 8, .right = 8},
                                      .fps = {50, 285},
                                      .bits = 16,
                                      .windowTop = 8,
                                      .ceg = 2});
  f.model.set_window(window, 654);
  f.model.m_flags.set(model_flag::ceg_follows_mode);
  f.model.m_commands.m_CEG.set_range(0, 2, 1, 2);
  EXPECT_TRUE(f.model.has_flexiblewindow());
  // The frame is available before the window is made active. Its width takes in both margins, 8 +
  // 2000 + 8 = 2016, and its top is the offset plus the record's own top, 654 + 8 = 662.
  auto frame = f.model.get_flexiblewindow_frame();
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(frame->fho, 0);
  EXPECT_EQ(frame->fhw, 2016);
  EXPECT_EQ(frame->fvo, 662);
  EXPECT_EQ(frame->fvw, 84);
  auto limits = f.model.get_flexiblewindow_offsetlimits();
  ASSERT_TRUE(limits.has_value());
  EXPECT_EQ(limits->max, 1324);
  EXPECT_EQ(limits->step, 2);

  // From here on record, rates and gain requirement come from the window's record, and binning is
  // limited to 1.
  f.model.set_flexiblewindow_active(true);
  EXPECT_EQ(f.model.get_moderecord()->m_height, 84);
  EXPECT_EQ(f.model.get_max_framerate(), 285);
  EXPECT_EQ(f.model.get_min_framerate(), 50);
  EXPECT_EQ(f.model.get_required_ceg(), 2);
  EXPECT_TRUE(f.model.is_binning_supported(1));
  EXPECT_FALSE(f.model.is_binning_supported(2));
  EXPECT_FALSE(f.model.binning_in_readout());

  f.model.set_flexiblewindow_offset(10);
  // Saving after the change does not make 10 the new default: restoring goes back to the 654 given
  // with set_window.
  f.model.save_defaults();
  f.model.restore_defaults();
  EXPECT_EQ(f.model.get_flexiblewindow_offset(), 654);
}

}  // namespace
}  // namespace zyra
