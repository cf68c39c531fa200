#include "linesensor/gen1/commands/line_commands.h"

#include <gtest/gtest.h>

namespace zyra {
namespace {

const std::string k_nakText(1, k_lineNak);

TEST(gen1_line_commands, set_texts_by_shape) {
  cmd_xlong1 om("OM");
  cmd_xBG bg;
  cmd_xlong3 js("JS");
  cmd_xlong4 bs("BS");
  cmd_xlongreal cw("CW");
  cmd_xCM cm;
  cmd_xCAI cai;
  cmd_xnoparam sp("SP", 8, xcmd_mode::set_only);
  EXPECT_EQ(om.format_set(-3), "OM-3");
  EXPECT_EQ(bg.format_set(2, 2), "BG2,2");
  EXPECT_EQ(js.format_set({10, 50, 5}), "JS10,50,5");
  EXPECT_EQ(bs.format_set({1, 2, 3, 4}), "BS1,2,3,4");
  EXPECT_EQ(cw.format_set(12, 1.5), "CW12,1.500");
  EXPECT_EQ(cm.format_set(3, 200), "CM200");
  EXPECT_EQ(cm.format_set(1, 200), "CM1");
  EXPECT_EQ(cai.format_set('B'), "?CAI B");
  EXPECT_EQ(sp.format_set(), "SP");
}

TEST(gen1_line_commands, signed_reals_carry_their_direction) {
  cmd_xsignedreal et("ET", cmd_xsignedreal::quantity::exposure);
  cmd_xsignedreal ss("SS", cmd_xsignedreal::quantity::line_rate);
  cmd_xsignedreal ls("LS", cmd_xsignedreal::quantity::line_speed);
  EXPECT_EQ(et.format_set(line_direction::forward, 0.0125), "ET12.500");
  EXPECT_EQ(et.format_set(line_direction::reverse, 0.0125), "ET-12.500");
  EXPECT_EQ(et.format_set(line_direction::stopped, 0.0125), "ET0.000");
  EXPECT_EQ(ss.format_set(line_direction::reverse, 500.0004), "SS-500.000");
  EXPECT_EQ(ls.value(), 10.0);
  EXPECT_EQ(ls.format_current(), "");  // the speed is never resent as it stands
  et.set_value(line_direction::reverse, 0.0125);
  EXPECT_EQ(et.format_current(), "ET12.500");  // the stored value without its direction

  // Ranges are magnitudes; mixed signs change nothing but the default.
  ss.set_range(-1358, -38.023, -0.001, 1357.9996);
  EXPECT_EQ(ss.range().min, 38.023);
  EXPECT_EQ(ss.range().max, 1358);
  EXPECT_EQ(ss.range().step, 0.001);
  EXPECT_EQ(ss.default_value(), 1358.0);
  EXPECT_TRUE(ss.is_available());
  ss.set_range(-1, 2, 0.5, 100);
  EXPECT_EQ(ss.range().max, 1358);
  EXPECT_EQ(ss.default_value(), 100);
  et.set_range(0.000736, 0.0263, 1e-6, 0.00073649);
  EXPECT_DOUBLE_EQ(et.default_value(), 0.000736);

  // One step of slack for rate and exposure; the speed also allows a stop.
  EXPECT_TRUE(ss.is_valid(38.0221));
  EXPECT_FALSE(ss.is_valid(38.022));
  EXPECT_FALSE(ss.is_valid(-500));
  ls.set_range(0.5, 100, 0.001, 50);
  EXPECT_TRUE(ls.is_valid(0));
  EXPECT_TRUE(ls.is_valid(-50));
  EXPECT_FALSE(ls.is_valid(0.2));
}

TEST(gen1_line_commands, integer_grids) {
  cmd_xlong1 one("VO");
  EXPECT_FALSE(one.is_valid(0));  // no range yet: nothing passes
  one.set_range(0, 10, 3);
  EXPECT_TRUE(one.is_available());
  for (int32_t v : {0, 3, 9, 10}) EXPECT_TRUE(one.is_valid(v)) << v;
  for (int32_t v : {-1, 4, 11}) EXPECT_FALSE(one.is_valid(v)) << v;

  // A multi-value command without a step allows its bounds.
  cmd_xlong3 three("DF");
  three.set_range(0, 1, 10, 0);
  three.set_range(1, 100, 7000, 1);
  three.set_range(2, 1753, 64103, 1);
  EXPECT_TRUE(three.is_valid({10, 7000, 1753}));
  EXPECT_FALSE(three.is_valid({5, 7000, 1753}));
  EXPECT_TRUE(on_grid({INT32_MIN, INT32_MAX, 3}, INT32_MIN + 3));
}

TEST(gen1_line_commands, pairs_by_list_or_range) {
  cmd_xlong2 pair("GA");
  pair.set_range(0, 0, 3, 1);
  pair.set_range(1, 0, 2, 1);
  EXPECT_TRUE(pair.is_validpair(3, 2));
  EXPECT_FALSE(pair.is_validpair(4, 2));
  const int32_t binnings[] = {4, 1, 2};
  cmd_xlong2 listed("IL");
  listed.add_listvalues(0, binnings);
  listed.add_listvalues(1, binnings);
  EXPECT_TRUE(listed.is_validpair(4, 1));
  EXPECT_FALSE(listed.is_validpair(3, 1));
  EXPECT_EQ(listed.default_value(0), 4);
  EXPECT_EQ(listed.range(0).min, 1);
  EXPECT_EQ(listed.range(0).max, 4);
  cmd_xBG bg;
  bg.add_listvalues(0, binnings);
  bg.add_listvalues(1, binnings);
  bg.m_equalOnly = true;
  EXPECT_TRUE(bg.is_validpair(2, 2));
  EXPECT_FALSE(bg.is_validpair(2, 1));
}

TEST(gen1_line_commands, region_lists) {
  cmd_xrangearray me("ME");
  me.set_position_range(0, 2047, 1);
  const line_region apart[] = {{10, 99}, {200, 300}};
  const line_region overlapping[] = {{10, 99}, {50, 300}};
  const line_region reversed[] = {{99, 10}};
  EXPECT_EQ(me.format_set(2, apart), "ME2,10,99,200,300");
  EXPECT_EQ(me.format_set(0, {}), "ME0,0,0");
  EXPECT_EQ(me.format_set(5, apart), "");
  EXPECT_TRUE(me.is_valid(2, apart));
  EXPECT_TRUE(me.is_valid(0, {}));
  EXPECT_FALSE(me.is_valid(2, overlapping));
  EXPECT_FALSE(me.is_valid(1, reversed));
  EXPECT_FALSE(me.is_valid(5, apart));
  cmd_xrangearray oe("OE");
  oe.set_position_range(0, 2047, 1);
  EXPECT_FALSE(oe.is_valid(0, {}));  // only the mask list may be empty
  EXPECT_TRUE(me.differs(2, apart));
  me.set_regions(2, apart);
  EXPECT_FALSE(me.differs(2, apart));
  EXPECT_EQ(me.region(1), (line_region{200, 300}));
  EXPECT_EQ(me.region(4), line_region{});
}

TEST(gen1_line_commands, status_replies) {
  cmd_xSR sr;
  EXPECT_TRUE(sr.is_readable() && sr.is_writable());
  EXPECT_EQ(sr.value(), -1);
  struct row {
    std::string_view reply;
    int32_t code;
    int32_t value;
  } rows[] = {{"0", ZYRA_OK, 0},
              {"32", ZYRA_OK, 32},
              {"33", ZYRAERR_INVALIDPARAM, 32},
              {"-1", ZYRAERR_INVALIDPARAM, 32},
              {k_nakText, ZYRAERR_INVALIDPARAM, 32},
              {" 20", ZYRA_OK, 20}};
  for (const row& r : rows) {
    EXPECT_EQ(sr.parse_reply(r.reply).code(), r.code) << r.reply;
    EXPECT_EQ(sr.value(), r.value) << r.reply;
  }
}

TEST(gen1_line_commands, texts_are_cut_to_their_capacity) {
  cmd_xnoparam cb("CB", 8, xcmd_mode::queried);
  ASSERT_TRUE(cb.parse_reply("12345678901234567890").succeeded());
  EXPECT_EQ(cb.text(), "12345678");
  EXPECT_EQ(cb.int_value(), 12345678);
  // An acknowledgement is kept only when it fits.
  EXPECT_EQ(cb.check_setreply("abc").code(), ZYRA_OK);
  EXPECT_EQ(cb.text(), "abc");
  EXPECT_EQ(cb.check_setreply("123456789").code(), ZYRA_OK);
  EXPECT_EQ(cb.text(), "abc");
  EXPECT_EQ(cb.check_setreply(k_nakText).code(), ZYRAERR_WRONGHANDSHAKE);
  cb.reset_unread();
  EXPECT_EQ(cb.text(), "00000");
  // Every text command can be asked; others only when they are queried commands.
  EXPECT_EQ(cmd_xnoparam("IT", 8, xcmd_mode::set_only).format_query(), "IT");
  EXPECT_EQ(cmd_xlong1("OM").format_query(), std::nullopt);
}

TEST(gen1_line_commands, gain_list_reads_from_the_end) {
  cmd_xGL gl;
  EXPECT_EQ(gl.format_query(), std::nullopt);
  gl.set_count(3, false);
  EXPECT_EQ(gl.format_query(), "GL3");
  ASSERT_TRUE(gl.parse_reply("5,6").succeeded());
  EXPECT_EQ(gl.value(0), 5);
  EXPECT_EQ(gl.value(1), 5);
  EXPECT_EQ(gl.value(2), 6);
  EXPECT_EQ(gl.value(3), -1);
  EXPECT_EQ(gl.value(0, true), -1);
  EXPECT_EQ(gl.parse_reply(k_nakText).code(), ZYRAERR_WRONGHANDSHAKE);
  ASSERT_TRUE(gl.parse_reply("7, 8, 9").succeeded());  // numbers may follow a blank
  EXPECT_EQ(gl.value(1), 8);

  cmd_xGL pairs;
  pairs.set_count(2, true);
  ASSERT_TRUE(pairs.parse_reply("1,2,3,4,5").succeeded());
  EXPECT_EQ(pairs.value(0), 2);
  EXPECT_EQ(pairs.value(1), 3);
  EXPECT_EQ(pairs.value(0, true), 4);
  EXPECT_EQ(pairs.value(1, true), 5);
  pairs.set_count(0, false);
  EXPECT_EQ(pairs.count(), 2);
}

TEST(gen1_line_commands, camera_information_by_letter) {
  cmd_xCAI cai;
  cai.select_letter('B');
  EXPECT_EQ(cai.format_query(), "?CAI B");
  ASSERT_TRUE(cai.parse_reply("CAI B 1,2,4,8").succeeded());
  EXPECT_EQ(cai.binning_mask(), 15);
  EXPECT_EQ(cai.binning_text(), "1,2,4,8");
  cmd_xCAI refused;
  refused.select_letter('B');
  EXPECT_EQ(refused.parse_reply(k_nakText).code(), ZYRA_OK);
  EXPECT_EQ(refused.binning_mask(), 0);
  EXPECT_EQ(refused.parse_reply("CAI H 2048").code(), ZYRAERR_WRONGHANDSHAKE);
  EXPECT_EQ(refused.answer(), "CAI H 2048");
  cai.select_letter('H');
  ASSERT_TRUE(cai.parse_reply("CAI H 2048").succeeded());
  EXPECT_EQ(cai.width(), 2048);
  cai.select_letter('T');
  ASSERT_TRUE(cai.parse_reply("CAI T " + std::string(100, 'x') + " more").succeeded());
  EXPECT_EQ(cai.type_text(), std::string(63, 'x'));

  EXPECT_FALSE(cai.is_available());
  cai.set_letters("VITHBT");
  EXPECT_EQ(cai.letters(), "BHITV");
  EXPECT_TRUE(cai.is_available());
  EXPECT_TRUE(cai.is_valid('H'));
  EXPECT_FALSE(cai.is_valid('X'));
}

TEST(gen1_line_commands, tap_values_by_index) {
  cmd_xZigzag py("PY");
  EXPECT_EQ(py.format_query(), "PY-1");
  py.select_tap(3);
  EXPECT_EQ(py.format_query(), "PY3");
  ASSERT_TRUE(py.parse_reply("12").succeeded());
  EXPECT_EQ(py.tap_value(3), 12);
  EXPECT_EQ(py.tap_value(2), -1);
  ASSERT_TRUE(py.parse_reply("-4").succeeded());  // not a value the camera reports for a tap
  EXPECT_EQ(py.tap_value(3), 12);
  EXPECT_EQ(py.answer(), "-4");
  py.select_tap(8);
  ASSERT_TRUE(py.parse_reply("7").succeeded());
  EXPECT_EQ(py.tap_value(8), -1);
}

TEST(gen1_line_commands, pattern_values_per_selector) {
  cmd_xTP tp;
  tp.set_switch_ranges(1, 1);
  tp.set_selector_list({0, 1, 2, 3, 8});
  tp.set_selector_range(2, 8);
  tp.set_selector_range(3, 255);
  tp.set_selector_range(8, 0);
  EXPECT_TRUE(tp.is_valid(1, 0, 3, 255));
  EXPECT_FALSE(tp.is_valid(1, 0, 2, 9));
  EXPECT_FALSE(tp.is_valid(1, 0, 4, 0));
  EXPECT_FALSE(tp.is_valid(2, 0, 3, 0));
  tp.store(1, 0, 3, 200);
  tp.store(1, 1, 8, 0);
  EXPECT_EQ(tp.selector_value(3), 200);
  EXPECT_EQ(tp.format_current(), "TP1,1,8,0");
  tp.store(0, 0, 3, 17);
  EXPECT_EQ(tp.format_current(), "TP0,0,3,17");
  EXPECT_EQ(cmd_xTP::selector_index(8), 4u);
  EXPECT_EQ(cmd_xTP::selector_index(5), std::nullopt);
}

TEST(gen1_line_commands, operating_modes_are_a_list) {
  cmd_xGM gm;
  EXPECT_FALSE(gm.is_available());
  const int32_t modes[] = {18, 0, 8};
  gm.set_valuelist(modes);
  EXPECT_TRUE(gm.is_available());
  EXPECT_TRUE(gm.is_valid(8));
  EXPECT_FALSE(gm.is_valid(1));
  EXPECT_EQ(gm.format_set(18), "GM18");
}

}  // namespace
}  // namespace zyra
