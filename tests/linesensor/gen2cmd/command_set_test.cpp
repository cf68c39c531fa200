/*
 * Builds command sets for the sensor codes from 299 to 310 without a camera and checks what
 * configuration leaves in them: which commands are present, their limits and pending values, and
 * the model's scalars. A helper hands over the firmware text and the view's flags before it
 * configures, because the outcome depends on both. Tests that need camera state then write a
 * command's current value directly or give it a reply text, and look at what the set derives from
 * it: binning, geometry, image format, reply time-out or line rate. Where a test runs the start-up
 * step, it does so before those writes, since that step fills the current values from the pending
 * ones.
 */
#include "linesensor/gen2cmd/commands/command_set.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace zyra {
namespace {

// A set configured as the view does it: the firmware text read first, then the model.
struct configured_set {
  xcmd2set set;
  bool ok = false;
  configured_set(int32_t code, std::string_view model, std::string_view version = "1.00.00",
                 flags<model_flag> view_flags = {}) {
    // Has to precede configure(), which picks limits and commands by firmware; parsed afterwards,
    // the reply would no longer change them.
    set.m_cmdVER.parse_reply("VER " + std::string(version)).ignore();
    // Also needed before configure(), which looks at column_spans when it decides whether UE is
    // present.
    set.m_modelFlags = view_flags;
    ok = set.configure(model, code, {});
  }
  // Takes the pending value over as the current one for the commands marked apply_at_init, as if
  // the camera had accepted it. Nothing is sent, so getters that work on current values can be
  // tested without a transport.
  void start_up() {
    for (xcommand2* cmd : set.commands())
      if (cmd->m_options.has(cmd2_option::apply_at_init)) cmd->apply_pending();
  }
};

TEST(command_set, every_command_starts_absent) {
  xcmd2set set;
  // Collects addresses, so a command listed twice in commands() leaves this set smaller than
  // k_command_count, which a plain count would not show.
  std::set<xcommand2*> distinct;
  for (xcommand2* cmd : set.commands()) {
    distinct.insert(cmd);
    EXPECT_FALSE(cmd->is_present()) << cmd->letters();
  }
  EXPECT_EQ(distinct.size(), static_cast<std::size_t>(xcmd2set::k_command_count));
  for (xcommand2* inquiry : std::initializer_list<xcommand2*>{&set.m_cmdAH, &set.m_cmdMT, &set.m_cmdMT2, &set.m_cmdWF})
    EXPECT_TRUE(inquiry->m_status.has(cmd2_status::volatile_value)) << inquiry->letters();
  EXPECT_EQ(set.m_settleTimeoutMs, 15000);
  EXPECT_EQ(set.timing(), nullptr);
  EXPECT_FALSE(set.get_exposure().has_value());
}

TEST(command_set, unknown_codes_and_unreadable_widths_configure_nothing) {
  // 298 and 311 lie just outside the known codes, and 305 is the gap between 304 and 306.
  for (int32_t code : {0, 298, 305, 311}) {
    configured_set c(code, "Z50126-121");
    EXPECT_FALSE(c.ok) << code;
    EXPECT_EQ(c.set.model_code(), 0);
    EXPECT_EQ(c.set.timing(), nullptr);
    EXPECT_FALSE(c.set.m_cmdSS.is_present());
  }
  // The width of this model is written in its text; one without digits there, or one too wide, is refused.
  for (std::string_view model : {"Z50176-", "Z50176-AB", "Z50176-0", "Z50176-99999999"}) {
    configured_set c(cmd2_model::z50176, model);
    EXPECT_FALSE(c.ok) << model;
    EXPECT_EQ(c.set.m_width, 0) << model;
    EXPECT_FALSE(c.set.m_cmdGM.is_present()) << model;
  }
}

TEST(command_set, scalars_of_each_model) {
  struct row {
    int32_t code;
    const char* model;
    int32_t stored;
    int32_t width;
    int32_t areaLines;
    int32_t bits;
    int32_t pixelRate;
    int32_t heightMax;
    int32_t height;
    uint32_t flags;
  };
  // The helper passes no view flags here, so the last column is what configure() sets by itself.
  // Code 301 is stored as 300 and shares its scalars.
  const row rows[] = {
      {299, "Z50126-121", 299, 1536, 150, 12, 76800000, 65536, 150, 0x201},
      {300, "Z50126-321", 300, 4608, 150, 12, 92160000, 65536, 150, 0x201},
      {301, "Z50126-321", 300, 4608, 150, 12, 92160000, 65536, 150, 0x201},
      {302, "Z50126-322", 302, 4608, 150, 12, 138240000, 65536, 150, 0x201},
      {303, "Z50126-461B", 303, 6144, 150, 16, 184320000, 65536, 150, 0x201},
      {304, "Z50160-501", 304, 9216, 110, 12, 73728000, 65536, 110, 0x201},
      {306, "Z50176-16", 306, 2048, 1, 14, 8533331, 65536, 128, 0x200},
      {307, "Z50182-30-50A", 307, 4096, 128, 12, 71680000, 65536, 128, 0x200},
      {308, "Z6111-VE73720", 308, 1984, 16, 14, 19840000, 65536, 16, 0x1E},
      {309, "Z50206-900", 309, 3072, 6, 14, 79257600, 4095, 256, 0x100},
      {310, "Z50190-2510SY04", 310, 2048, 16, 14, 20480000, 4095, 128, 0xE},
  };
  for (const row& r : rows) {
    configured_set c(r.code, r.model);
    // Stops at the first model that fails to configure, as the scalars of such a set would only
    // add misleading failures.
    ASSERT_TRUE(c.ok) << r.code;
    EXPECT_EQ(c.set.model_code(), r.stored) << r.code;
    EXPECT_EQ(c.set.m_width, r.width) << r.code;
    EXPECT_EQ(c.set.m_areaLines, r.areaLines) << r.code;
    EXPECT_EQ(c.set.m_outputBits, r.bits) << r.code;
    EXPECT_EQ(c.set.m_pixelRate, r.pixelRate) << r.code;
    EXPECT_EQ(c.set.m_frameHeightMax, r.heightMax) << r.code;
    EXPECT_EQ(c.set.m_frameHeightDefault, r.height) << r.code;
    EXPECT_EQ(c.set.m_modelFlags.value(), r.flags) << r.code;
    EXPECT_NE(c.set.timing(), nullptr) << r.code;
    EXPECT_EQ(c.set.m_units, r.code == 307 ? 2 : 0) << r.code;
  }
}

// Both codes end up stored as 300, so model_code() cannot tell them apart afterwards. What remains
// of 301 is the calibration minimum of 32 and the 1024 in m_modelValue, against 1024 and 0 for
// code 300.
TEST(command_set, code_301_keeps_its_own_calibration_targets) {
  configured_set v3(cmd2_model::z50126_321_v3, "Z50126-321", "3.00.00");
  EXPECT_EQ(v3.set.model_code(), cmd2_model::z50126_321);
  EXPECT_EQ(v3.set.m_cmdCM.target().min, 32);
  EXPECT_EQ(v3.set.m_modelValue, 1024);
  configured_set v2(cmd2_model::z50126_321, "Z50126-321", "2.00.00");
  EXPECT_EQ(v2.set.m_cmdCM.target().min, 1024);
  EXPECT_EQ(v2.set.m_modelValue, 0);
}

TEST(command_set, sixteen_bit_model_limits_and_tables) {
  configured_set c(cmd2_model::z50126_461b, "Z50126-461B", "1.01.00", model_flag::column_spans);
  EXPECT_EQ(c.set.m_cmdBS.value(0).min, 512);
  EXPECT_EQ(c.set.m_cmdBS.value(1).min, 4096);
  EXPECT_EQ(c.set.m_cmdCM.target().min, 16384);
  // 65535 is the top value of the model's 16 output bits, and the minimum of 16384 is a quarter of
  // the 65536 steps.
  EXPECT_EQ(c.set.m_cmdCM.target().pending, 65535);
  EXPECT_EQ(c.set.m_cmdJS.pending(2), 8);
  EXPECT_TRUE(c.set.m_cmdUE.is_present());
  EXPECT_EQ(c.set.m_cmdUE.width(), 6144);
  EXPECT_EQ(c.set.m_cmdPL.count(), 4);
  EXPECT_EQ(c.set.m_cmdPL.range().min, 1);
  EXPECT_TRUE(c.set.m_cmdPO.is_readable());
  EXPECT_FALSE(c.set.m_cmdTP.pattern_kind().is_valid(2));
  // Without the camera's column-span flag, or with older firmware, no spans.
  EXPECT_FALSE(configured_set(cmd2_model::z50126_461b, "Z50126-461B", "1.01.00").set.m_cmdUE.is_present());
  // The middle field decides before the last one: 1.00.09 counts as older than 1.01.00 although 09
  // is more than 00.
  EXPECT_FALSE(configured_set(cmd2_model::z50126_461b, "Z50126-461B", "1.00.09", model_flag::column_spans)
                   .set.m_cmdUE.is_present());
}

TEST(command_set, z50206_length_firmware_and_output_mode) {
  configured_set early(cmd2_model::z50206, "Z50206-900", "0.01.00");
  EXPECT_EQ(early.set.m_cmdSS.rate().max, 4000);
  EXPECT_EQ(early.set.m_cmdSS.rate().pending, 4000);
  EXPECT_FALSE(early.set.m_cmdMB.is_present());
  EXPECT_FALSE(early.set.allows_area_mode());
  EXPECT_TRUE(early.set.m_modelFlags.has(model_flag::single_line_area));
  EXPECT_FALSE(early.set.m_cmdTI4.is_present());

  configured_set later(cmd2_model::z50206, "Z50206-900", "1.00.00");
  EXPECT_EQ(later.set.m_cmdSS.rate().max, 8600);  // with the output mode
  // The output mode raises the limit from 4000 to 8600 but not the start value, which stays at
  // 4000 for both firmwares.
  EXPECT_EQ(later.set.m_cmdSS.rate().pending, 4000);
  EXPECT_TRUE(later.set.m_cmdSS.m_binningResync);
  EXPECT_EQ(later.set.m_cmdXS.value(1).max, 47);
  EXPECT_TRUE(later.set.m_cmdTI4.is_present());
  EXPECT_EQ(later.set.m_cmdMT2.m_minQueryIntervalMs, 60000u);
  // The width depends on the number in the model text: 900 gives 3072, 460 gives 1536, and a text
  // without a number falls back to 512.
  EXPECT_EQ(configured_set(cmd2_model::z50206, "Z50206-460").set.m_width, 1536);
  EXPECT_EQ(configured_set(cmd2_model::z50206, "Z50206").set.m_width, 512);
}

TEST(command_set, z50176_width_from_its_text) {
  configured_set c(cmd2_model::z50176, "Z50176-16");
  EXPECT_EQ(c.set.m_width, 2048);
  // The 16 from the text is the only value GT accepts, as minimum, maximum and pending value
  // agree. The width of 2048 is 128 times that number.
  EXPECT_EQ(c.set.m_cmdGT.value(0).min, 16);
  EXPECT_EQ(c.set.m_cmdGT.value(0).max, 16);
  EXPECT_EQ(c.set.m_cmdGT.pending(0), 16);
  EXPECT_TRUE(c.set.m_cmdGI.m_status.has(cmd2_status::via_source));
  // GI has no query of its own in use; it is read through the one of RG, so the pointer must lead
  // into the same set.
  EXPECT_EQ(c.set.m_cmdGI.m_source, &c.set.m_cmdRG);
  EXPECT_EQ(c.set.m_cmdUI.pending(), 30);
  EXPECT_FALSE(c.set.m_modelFlags.has(model_flag::averaged_temperature));
}

TEST(command_set, z6111_firmware_branches) {
  configured_set old(cmd2_model::z6111, "Z6111-VE73720", "0.01.00");
  EXPECT_FALSE(old.set.m_cmdTR.is_present());
  EXPECT_FALSE(old.set.m_cmdTE.is_present());
  EXPECT_EQ(old.set.m_cmdGT.pending(1), 255);
  EXPECT_FALSE(old.set.m_cmdDC.allows(k_whole_lines_data_mode));

  configured_set newer(cmd2_model::z6111, "Z6111-VE73720", "1.00.00");
  EXPECT_TRUE(newer.set.m_modelFlags.has(model_flag::capture_after_mode));
  EXPECT_TRUE(newer.set.m_cmdDC.allows(k_whole_lines_data_mode));
  EXPECT_EQ(newer.set.m_cmdDC.pending(), 4);  // the camera starts in the multi-line mode
  EXPECT_EQ(newer.set.m_cmdGT.pending(1), 155);
  // The sign is held apart from the amount, so a pending delay of -1 is an amount of 1 with this
  // field at 1.
  EXPECT_EQ(newer.set.m_cmdLD.m_pendingNegative, 1);
  EXPECT_TRUE(newer.set.m_cmdTI.m_linked);
  EXPECT_TRUE(newer.set.m_cmdTE.is_present());
  EXPECT_EQ(newer.set.m_cmdES.count_range().max, 4);
  // Columns count from 0, so the last one of 1984 is 1983.
  EXPECT_EQ(newer.set.m_cmdES.end_range().max, 1983);
  std::string pending;
  ASSERT_TRUE(newer.set.m_cmdES.format_pendingset(pending).succeeded());
  // The set text can be formed before this step as well; the one compared below is formed after
  // it.
  newer.start_up();
  ASSERT_TRUE(newer.set.m_cmdES.format_pendingset(pending).succeeded());
  EXPECT_EQ(pending, "ES1,0,1983");
  EXPECT_TRUE(newer.set.m_cmdDB.m_status.has(cmd2_status::always_send));
  EXPECT_FALSE(newer.set.m_cmdDB.is_present());  // sent by name, never as a set
  EXPECT_TRUE(newer.set.m_cmdCS.is_writable());
  EXPECT_FALSE(newer.set.m_cmdCS.is_readable());
  EXPECT_EQ(newer.set.m_cmdCS.get_replywait(), 5000);
}

TEST(command_set, binning_in_force_and_largest) {
  configured_set c(cmd2_model::z50176, "Z50176-16");
  c.start_up();
  // Writing current stands in for an accepted set, so the getter sees the value as the camera's
  // own.
  c.set.m_cmdBG.value().current = 2;
  EXPECT_EQ(c.set.get_binning(), (line_binning{2, 1}));  // no area mode: the vertical stays 1
  // OM at 1 doubles the horizontal binning on top of BG: 2 x 2 = 4.
  c.set.m_cmdOM.value().current = 1;
  EXPECT_EQ(c.set.get_binning(), (line_binning{4, 1}));
  EXPECT_EQ(c.set.get_max_binning(), (line_binning{4, 2}));

  configured_set area(cmd2_model::z50160, "Z50160-501");
  area.start_up();
  area.set.m_cmdBG.value().current = 2;
  EXPECT_EQ(area.set.get_binning(), (line_binning{2, 2}));
  area.set.m_cmdGM.value().current = k_area_sensor_mode;
  // BG still holds 2, but area mode overrules it and the binning in force is 1 by 1. The largest
  // binning does not depend on the mode and stays 4 by 4.
  EXPECT_EQ(area.set.get_binning(), (line_binning{1, 1}));
  EXPECT_EQ(area.set.get_max_binning(), (line_binning{4, 4}));
  // Same code as above with another model text: the text alone lowers the largest binning from 4
  // to 2.
  EXPECT_EQ(configured_set(cmd2_model::z50160, "Z50160-621").set.get_max_binning(), (line_binning{2, 2}));
}

TEST(command_set, geometry_limits_and_format) {
  configured_set c(cmd2_model::z6111, "Z6111-VE73720", "1.00.00");
  c.start_up();
  sensor_geometry geometry = c.set.get_sensor_geometry();
  EXPECT_EQ(geometry.width, 1984);
  EXPECT_EQ(geometry.height, 16);
  EXPECT_TRUE(geometry.fits);
  subarraylimits limits;
  c.set.fill_region_limits(limits, 400);
  // Minimum and maximum are both the full width, so the region cannot be narrowed horizontally.
  // The vertical maximum is the 400 passed in.
  EXPECT_EQ(limits.h_size.min, 1984);
  EXPECT_EQ(limits.h_size.max, 1984);
  EXPECT_EQ(limits.v_size.max, 400);
  EXPECT_EQ(c.set.get_imageformat().code, 0x40000010u);
  c.set.m_cmdDC.value().current = k_whole_lines_data_mode;
  c.set.fill_region_limits(limits, 400);
  EXPECT_EQ(limits.v_size.min, 16);
  // Leaving line output for whole lines clears 0x40000000 and keeps the rest of the code; area
  // mode does the same on the two-tap model below.
  EXPECT_EQ(c.set.get_imageformat().code, 0x10u);
  // 70000 is above the frame height limit of 65536. It matters only while the frame height is in
  // use: with whole lines the height is the 16 area lines and fits, in mode 4 it is 70000 and does
  // not.
  c.set.m_frameHeight = 70000;
  EXPECT_TRUE(c.set.get_sensor_geometry().fits);  // whole lines: the area height
  c.set.m_cmdDC.value().current = 4;
  EXPECT_FALSE(c.set.get_sensor_geometry().fits);

  configured_set two_tap(cmd2_model::z50182, "Z50182-30-50A");
  two_tap.start_up();
  EXPECT_EQ(two_tap.set.get_imageformat().code, 0x4028000Cu);
  two_tap.set.m_cmdGM.value().current = k_area_sensor_mode;
  EXPECT_EQ(two_tap.set.get_imageformat().code, 0x0028000Cu);
  EXPECT_EQ(two_tap.set.get_sensor_geometry().height, 128);
  EXPECT_EQ(configured_set(cmd2_model::z50126_461b, "Z50126-461B").set.get_imageformat().code, 0x40803110u);
}

TEST(command_set, z50206_frame_width_from_the_extra_columns) {
  configured_set c(cmd2_model::z50206, "Z50206-150", "1.00.00");
  c.start_up();
  c.set.m_cmdII.parse_reply("10,6").ignore();
  // 10 + 6 + 1536 = 1552 columns. With MB at 2 a pixel has one sample, which gives 16 + 512 = 528.
  EXPECT_EQ(c.set.get_sensor_geometry().width, 10 + 6 + 3 * 512);  // three samples a pixel
  c.set.m_cmdMB.value().current = 2;
  EXPECT_EQ(c.set.get_sensor_geometry().width, 16 + 512);
  c.set.m_cmdMB.value().current = 1;
  c.set.m_cmdTI4.value(3).current = 1;
  // The fourth TI4 value doubles the sensor part: 2 x 3 x 512 = 3072, plus the 16 extra columns
  // makes 3088.
  EXPECT_EQ(c.set.get_sensor_geometry().width, 16 + 6 * 512);
  c.set.m_cmdII.parse_reply("-40,6").ignore();
  EXPECT_EQ(c.set.get_sensor_geometry().width, 6 + 6 * 512);  // a negative count counts 0
  // The two counts add up to 2147485000, above the int32_t maximum of 2147483647. Both are dropped
  // then, including the 2000 that would fit alone.
  c.set.m_cmdII.parse_reply("2147483000,2000").ignore();
  EXPECT_EQ(c.set.get_sensor_geometry().width, 6 * 512);  // too wide: the sensor alone
  EXPECT_EQ(c.set.get_sensor_geometry().height, 256);
  c.set.m_cmdGM.value().current = k_area_sensor_mode;
  // Area mode takes the model's 6 area lines in place of the default frame height of 256.
  EXPECT_EQ(c.set.get_sensor_geometry().height, 6);
}

TEST(command_set, reply_time_out_counts_the_extra_waits) {
  configured_set c(cmd2_model::z50190, "Z50190-2510SY04");
  EXPECT_EQ(c.set.reply_timeout_ms(c.set.m_cmdGM), 5000);
  // 5000 ms of extra wait count as 5000 / 100 = 50 s, added to the base of 5 s.
  EXPECT_EQ(c.set.reply_timeout_ms(c.set.m_cmdCS), 55000);  // storing a memory takes 5000 ms more
  c.set.m_viewWaitMs = 199;
  // The division is a whole-number one: 199 / 100 gives 1 s, so a view wait below 100 ms adds
  // nothing.
  EXPECT_EQ(c.set.reply_timeout_ms(c.set.m_cmdGM), 6000);
}

TEST(command_set, line_rate_reply_and_output_bits) {
  configured_set c(cmd2_model::z50190, "Z50190-2510SY04");
  c.set.m_cmdTL.parse_reply("0,4791.667,1").ignore();
  EXPECT_TRUE(c.set.read_linerate_reply());
  EXPECT_DOUBLE_EQ(c.set.m_cmdSS.rate().current, 4791.667);
  // A reply with two fields in place of three is rejected as a whole, and the rate read before
  // stays in force.
  c.set.m_cmdTL.parse_reply("0,100").ignore();
  EXPECT_FALSE(c.set.read_linerate_reply());
  EXPECT_DOUBLE_EQ(c.set.m_cmdSS.rate().current, 4791.667);

  // Built by hand because the helper passes no line_config flags and has no place for the CAII
  // reply, which must be there before configure() to replace the 12 bits of this model.
  xcmd2set informed;
  informed.m_cmdCAII.make_readable();
  informed.m_cmdCAII.parse_reply("CAI I 16").ignore();
  ASSERT_TRUE(informed.configure("Z50126-121", cmd2_model::z50126_121, line_config::output_bits_from_info));
  EXPECT_EQ(informed.m_outputBits, 16);
}

}  // namespace
}  // namespace zyra
