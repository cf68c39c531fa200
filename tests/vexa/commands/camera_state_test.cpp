/*
 * Builds a vexa_camstate and checks the state its constructor leaves, the texts its commands
 * format, and the values it derives from command values and its own fields. Tests write public
 * fields or store command values first and then call the method under test, because methods such
 * as get_reply_timeout and update_readoutdelay_by_scanspeed read that state. Nothing is sent to a
 * device. One test shares a camera between two threads; the others run on one.
 */
#include "vexa/commands/camera_state.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

namespace zyra {
namespace {

TEST(camera_state, every_command_starts_unsupported_with_its_initial_marks) {
  vexa_camstate camera;
  std::set<command*> distinct;
  for (command* cmd : camera.commands()) {
    ASSERT_NE(cmd, nullptr);
    distinct.insert(cmd);
    EXPECT_FALSE(cmd->is_supported()) << cmd->name();
    // Three bits that vary by command are masked off before the comparison. TMP at 0x34 and CSW at
    // 0x70 both reduce to 0x30, so two base marks cover the whole list.
    uint32_t marks = command_state(cmd) & ~(0x4u | 0x40u | 0x4000u);
    EXPECT_TRUE(marks == 0x8 || marks == 0x30) << cmd->name() << " " << marks;
  }
  // The set drops repeated pointers, so a command listed twice, or one left out of commands(),
  // makes the size differ from the constant.
  EXPECT_EQ(distinct.size(), vexa_camstate::k_command_count);
  // Group bits with 0x1, 0x400 or 0x800 give the short mark.
  for (command* cmd : {static_cast<command*>(&camera.m_cmdFMD), static_cast<command*>(&camera.m_cmdWRD),
                       static_cast<command*>(&camera.m_cmdSHO), static_cast<command*>(&camera.m_cmdSSP),
                       static_cast<command*>(&camera.m_cmdTNS), static_cast<command*>(&camera.m_cmdSMD)}) {
    EXPECT_EQ(command_state(cmd), 0x8u) << cmd->name();
  }
  EXPECT_EQ(command_state(&camera.m_cmdACT), 0x30u);
  EXPECT_EQ(command_state(&camera.m_cmdTMP), 0x34u);
  EXPECT_EQ(command_state(&camera.m_cmdCSW), 0x70u);
  EXPECT_EQ(command_state(nullptr), 0u);
}

TEST(camera_state, constructor_values) {
  vexa_camstate camera;
  EXPECT_EQ(camera.m_serialTimeoutMs, 1000);
  EXPECT_DOUBLE_EQ(camera.m_readoutDelay, 0.0005);
  EXPECT_EQ(camera.m_triggerState, 1);
  EXPECT_EQ(camera.m_typeCode, 0);
  EXPECT_EQ(camera.m_timing, nullptr);
  EXPECT_EQ(camera.m_cmdAMD.m_changeMask.value(), 0x10006u);
  EXPECT_EQ(camera.m_cmdTNS.m_changeMask.value(), 0x10804u);
  EXPECT_EQ(camera.m_cmdSHEChar.m_changeMask.value(), 0x10805u);
  EXPECT_EQ(camera.m_cmdASL.m_changeMask2.value(), 0x10905u);
  EXPECT_EQ(camera.m_cmdSAR.get_replywait(), 3500);
  // The normal pattern and the four external patterns every model starts with.
  ASSERT_TRUE(camera.m_modePatterns[slot_normal]);
  EXPECT_EQ(camera.m_modePatterns[slot_normal]->amd, 'N');
  ASSERT_TRUE(camera.m_modePatterns[5]);
  // The whole pattern is compared, so fields not named here must still hold their defaults.
  EXPECT_EQ(*camera.m_modePatterns[5], (vexa_modepattern{.amd = 'E', .emd = 'E', .triggerState = 2}));
  EXPECT_EQ(*camera.m_modePatterns[6], (vexa_modepattern{.amd = 'E', .emd = 'L', .triggerState = 2}));
  EXPECT_EQ(*camera.m_modePatterns[14], (vexa_modepattern{.amd = 'E', .emd = 'E', .triggerState = 1}));
  EXPECT_EQ(*camera.m_modePatterns[15], (vexa_modepattern{.amd = 'E', .emd = 'L', .triggerState = 1}));
  // Counting the filled slots catches a pattern put in a slot that the checks above do not look
  // at: the normal one plus 5, 6, 14 and 15 make five.
  int filled = 0;
  for (const auto& slot : camera.m_modePatterns) filled += slot.has_value() ? 1 : 0;
  EXPECT_EQ(filled, 5);
}

TEST(camera_state, commands_built_with_their_details) {
  vexa_camstate camera;
  // The values go in as 4, 0, 2 and must come out ascending, whatever the order of the caller.
  camera.m_cmdCAI_B.add_values(std::vector<int32_t>{4, 0, 2});
  EXPECT_EQ(camera.m_cmdCAI_B.format_set(), "CAI B 0,2,4");
  EXPECT_EQ(camera.m_cmdWBL_L.format_setvalue(12), "WBL L,12");
  // A set puts the suffix after the value, while a query puts it after the name, as in "?CAI N/1".
  // SSW also writes its value as four hex digits, so 12 becomes 0x000c.
  EXPECT_EQ(camera.m_cmdSSW1.format_setvalue(12), "SSW 0x000c/1");
  EXPECT_EQ(camera.m_cmdCEGA.format_setvalue(3), "CEG 3/A");
  EXPECT_EQ(camera.m_cmdCAI_N1.format_query(), "?CAI N/1");
  EXPECT_EQ(camera.m_cmdCAI_T.capacity(), 32);
  EXPECT_EQ(camera.m_cmdUNQ_1.capacity(), 8);
  EXPECT_EQ(camera.m_cmdOTSListCh.capacity(), 5);
  EXPECT_NE(&camera.m_cmdSSP, &camera.m_cmdSSP2);
  EXPECT_NE(&camera.m_cmdPGI, &camera.m_cmdPGI2);
}

// Mode codes and slots are different numbers: the table translates them.
TEST(mode_patterns, slots_of_mode_codes) {
  // A slot cannot be computed as the first slot plus the ordinal. Mode 28 starts at 23, yet its
  // fourth pattern is 27 because 26 belongs to mode 31, and mode 8 jumps from 8 to 70. An unknown
  // mode or an ordinal past the last one gives no slot.
  struct row {
    int mode, ordinal, slot;
  } rows[] = {{4, 1, 5},   {7, 1, 12},  {8, 1, 8},   {8, 2, 70},  {16, 1, 17}, {16, 2, 71}, {12, 1, 13},
              {28, 1, 23}, {28, 4, 27}, {31, 2, 26}, {36, 1, 35}, {36, 2, 39}, {38, 2, 36}, {46, 1, 44},
              {54, 1, 48}, {60, 1, 54}, {67, 1, 55}, {72, 1, 60}, {63, 1, 61}, {19, 1, 63}, {25, 1, 69}};
  for (const row& r : rows) EXPECT_EQ(slot_of_mode(r.mode, r.ordinal), r.slot) << r.mode << "/" << r.ordinal;
  EXPECT_FALSE(slot_of_mode(3));
  EXPECT_FALSE(slot_of_mode(28, 5));
  EXPECT_FALSE(mode_of_slot(37));
  EXPECT_FALSE(mode_of_slot(slot_normal));
}

TEST(camera_state, reply_timeout_adds_the_frame_in_mode_one) {
  struct fixed_timing : timinginfo {
    std::optional<double> get_exposuretime(const vexa_camstate&) const override { return 1.0; }
  };
  vexa_camstate camera;
  camera.m_lineTime = 0.002;
  camera.m_cmdSHT.set_replywait(500);
  // The total matches the 1000 ms serial time-out plus three times the reply wait and the line
  // time: 1000 + 3 * (500 + 2) = 2506.
  EXPECT_EQ(camera.get_reply_timeout(camera.m_cmdSHT), 2506);
  camera.m_replyTimeoutMode = 1;
  EXPECT_EQ(camera.get_reply_timeout(camera.m_cmdSHT), 2506);  // no timing model: no frame part
  camera.m_timing = std::make_unique<fixed_timing>();
  // One second of exposure adds 1500 ms to the 2506. With the fixed interval of 2 s below, the
  // added part grows to 4500 ms.
  EXPECT_EQ(camera.get_reply_timeout(camera.m_cmdSHT), 4006);
  camera.m_capFlags.set(capability::fixed_frame_interval);
  camera.m_fixedFrameInterval = 2.0;
  EXPECT_EQ(camera.get_reply_timeout(camera.m_cmdSHT), 7006);
  // A time this large does not fit the integer result, so it must saturate at INT32_MAX instead of
  // being converted out of range.
  camera.m_fixedFrameInterval = 1e300;
  EXPECT_EQ(camera.get_reply_timeout(camera.m_cmdSHT), INT32_MAX);
}

TEST(camera_state, a_send_reads_the_line_time_that_a_host_set_refreshes) {
  // The host's set caches the line time while a worker's send works out its reply time-out; under
  // the thread sanitizer a plain cache shows here as a race.
  struct line_timing : timinginfo {
    std::optional<double> get_linetime(const vexa_camstate&) const override { return 0.002; }
  };
  vexa_camstate camera;
  // The timing model is set before the thread starts, so only the cached line time is shared while
  // both loops run.
  camera.m_timing = std::make_unique<line_timing>();
  std::thread host([&camera] {
    for (int i = 0; i < 1000; ++i) camera.cache_linetime();
  });
  for (int i = 0; i < 1000; ++i) {
    const int32_t timeout = camera.get_reply_timeout(camera.m_cmdSHT);
    EXPECT_TRUE(timeout == 1000 || timeout == 1006) << timeout;  // before and after the first cache
  }
  // Joining first guarantees that the line time has been cached, so the last check can demand 1006
  // alone: 1000 plus three lines of 2 ms.
  host.join();
  EXPECT_EQ(camera.get_reply_timeout(camera.m_cmdSHT), 1006);
}

// ASL selects which command supplies the speed. With 'G' the 'M' in SSP gives 0.006; with 'N' the
// 'S' in SSP2 gives 0.024, although SSP still holds 'M'. After the change to type 60 the delay
// stays at 0.00075.
TEST(camera_state, readout_delay_follows_the_scan_speed_on_four_types) {
  vexa_camstate camera;
  camera.m_typeCode = 58;
  camera.m_cmdASL.store_value('G');
  camera.m_cmdSSP.store_value('M');
  camera.update_readoutdelay_by_scanspeed();
  EXPECT_DOUBLE_EQ(camera.m_readoutDelay, 0.006);
  camera.m_cmdASL.store_value('N');
  camera.m_cmdSSP2.store_value('S');
  camera.update_readoutdelay_by_scanspeed();
  EXPECT_DOUBLE_EQ(camera.m_readoutDelay, 0.024);
  camera.m_cmdSSP2.store_value('X');
  camera.update_readoutdelay_by_scanspeed();
  EXPECT_DOUBLE_EQ(camera.m_readoutDelay, 0.00075);
  camera.m_typeCode = 60;
  camera.m_cmdSSP2.store_value('H');
  camera.update_readoutdelay_by_scanspeed();
  EXPECT_DOUBLE_EQ(camera.m_readoutDelay, 0.00075);
}

TEST(camera_state, inf_parts_are_cut_to_their_sizes) {
  vexa_camstate camera;
  camera.split_inf_text("1.4r001-%AB-tail");
  EXPECT_EQ(camera.m_infPart1, "1.4r001");
  EXPECT_EQ(camera.m_infPart2, "%AB");
  EXPECT_EQ(camera.m_infPart3, "tail");
  std::string long_text(64, 'x');
  // Without a dash the whole text belongs to the first part, which is cut to 15 characters, and
  // the "%AB" of the earlier split must be gone. The second part holds up to 31 characters and the
  // third 15.
  camera.split_inf_text(long_text);
  EXPECT_EQ(camera.m_infPart1.size(), 15u);
  EXPECT_EQ(camera.m_infPart2, "");
  camera.split_inf_text(std::string(20, 'a') + "-" + std::string(40, 'b') + "-" + std::string(30, 'c'));
  EXPECT_EQ(camera.m_infPart2.size(), 31u);
  EXPECT_EQ(camera.m_infPart3.size(), 15u);
}

}  // namespace
}  // namespace zyra
