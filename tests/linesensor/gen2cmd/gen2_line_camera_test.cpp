/*
 * Drives the simulated camera with command lines, with no grabber or view in between, and compares
 * its replies. A line either sets a value, which later inquiries return, or is refused with a NAK
 * when the model, the firmware or the limits do not allow it. Many tests send several lines to one
 * camera, so their order matters: a later reply rests on what the earlier lines left behind. Start
 * values and injected faults stand in for hardware states that command lines alone would not
 * produce.
 */
#include "sim/cameras/gen2_line_camera.h"

#include <gtest/gtest.h>

namespace zyra::sim {
namespace {

// A refusal also ends in a carriage return, so the reply equals this single character only after
// reply() has removed the ending.
const std::string k_nak(1, '\x15');

const gen2_line_model& model(std::string_view text) {
  const gen2_line_model* found = find_gen2_line_model(text);
  EXPECT_NE(found, nullptr) << text;
  // A missing model has already failed the expectation above; the first model merely gives the
  // reference something valid to refer to, as a function that returns a value cannot use
  // ASSERT_NE.
  return found != nullptr ? *found : gen2_line_models().front();
}

// The reply without its carriage return, or "<silent>".
std::string reply(gen2_line_camera& camera, std::string_view line) {
  std::optional<std::string> text = camera.answer(line);
  if (!text) return "<silent>";
  EXPECT_TRUE(text->ends_with('\r')) << line;
  if (text->ends_with('\r')) text->pop_back();
  return *text;
}

TEST(gen2_line_camera, identity_and_inquiries) {
  gen2_line_camera camera(model("Z50190-2510SY04"));
  EXPECT_EQ(reply(camera, "?CAI T"), "CAI T Z50190-2510SY04");
  EXPECT_EQ(reply(camera, "?CAI H"), "CAI H 2048");
  EXPECT_EQ(reply(camera, "?VER"), "VER 1.00.00");
  EXPECT_EQ(reply(camera, "?CAI X"), k_nak);
  EXPECT_EQ(reply(camera, "CT"), "Z50190-2510SY04");
  EXPECT_EQ(reply(camera, "RR"), "1.00.00");
  EXPECT_EQ(reply(camera, "IT"), "OK");
  // A command that takes no value refuses one instead of ignoring it.
  EXPECT_EQ(reply(camera, "IT1"), k_nak);
  EXPECT_EQ(reply(camera, "SS"), "9583.333");
  EXPECT_EQ(reply(camera, "TL"), "0,9583.333,0");
  // A model text of the test's choosing sets what `CT` answers, as on code 306.
  gen2_line_camera odd(model("Z50176-16"), "2.00.00", "Z50176-");
  EXPECT_EQ(reply(odd, "CT"), "Z50176-");
  EXPECT_EQ(reply(odd, "?VER"), "VER 2.00.00");
}

TEST(gen2_line_camera, sets_within_the_limits_are_kept) {
  gen2_line_camera camera(model("Z50190-2510SY04"));
  struct row {
    std::string_view line;
    bool taken;
  } rows[] = {
      {"SS9583.333", true}, {"SS9583.334", false}, {"SS166.667", true},
      {"SS100", false},     {"SS0.0", false},      {"GM8", true},
      {"GM18", false},      {"TP1,0,3,12", true},  {"TP1,0,2,12", false},
      {"TP1,0,3", false},   {"BG2,2", true},       {"BG3,1", false},
      {"CM1", false},       {"CM600", true},       {"CM100", false},
      {"XX1", false},       {"ES0,0,0", false},    {"LG0,100,0,100,1.5", true},
  };
  // The rows run in order on one camera. A refused line must leave the kept value alone, which the
  // checks after the loop rely on: SS100 and SS0.0 follow SS166.667 and do not disturb it.
  for (const row& each : rows) EXPECT_EQ(reply(camera, each.line) != k_nak, each.taken) << each.line;
  EXPECT_EQ(camera.value("SS"), "166.667");
  // TL has no value of its own for its middle field but repeats the rate last kept by SS.
  EXPECT_EQ(reply(camera, "TL"), "0,166.667,0");
  EXPECT_EQ(reply(camera, "TP"), "1,0,3,12");
  EXPECT_EQ(reply(camera, "BG"), "2,2");
}

TEST(gen2_line_camera, external_trigger_rate_only_where_the_camera_has_the_input) {
  gen2_line_camera withInput(model("Z50126-121"));
  EXPECT_EQ(reply(withInput, "SS0.0"), "OK");
  EXPECT_EQ(reply(withInput, "SS50000.0"), "OK");
  gen2_line_camera without(model("Z6111-VE73720"));
  EXPECT_EQ(reply(without, "SS0.0"), k_nak);
}

TEST(gen2_line_camera, firmware_decides_which_commands_exist) {
  // The same model under two revisions: TE, DC3 and GM18 are refused on 0.01.00 and accepted on
  // 1.00.00.
  gen2_line_camera old(model("Z6111-VE73720"), "0.01.00");
  EXPECT_EQ(reply(old, "TE"), k_nak);
  EXPECT_EQ(reply(old, "DC3"), k_nak);
  EXPECT_EQ(reply(old, "GM18"), k_nak);
  gen2_line_camera newer(model("Z6111-VE73720"), "1.00.00");
  EXPECT_EQ(reply(newer, "TE"), "10000");
  EXPECT_EQ(reply(newer, "DC3"), "OK");
  EXPECT_EQ(reply(newer, "GM18"), "OK");
  EXPECT_EQ(reply(newer, "LD-25"), "OK");
  EXPECT_EQ(reply(newer, "ES2,10,20,30,40"), "OK");
  EXPECT_EQ(reply(newer, "ES1,30,20"), "OK");  // the camera checks each member, not their order
  // The first number counts the pairs that follow, so ES2 needs four values and two are too few.
  // ES0 is accepted above zero pairs only in the form with one pair of zeros.
  EXPECT_EQ(reply(newer, "ES2,30,20"), k_nak);
  EXPECT_EQ(reply(newer, "ES0,0,0"), "OK");
  EXPECT_EQ(reply(newer, "ES5,0,1"), k_nak);
}

TEST(gen2_line_camera, shared_and_indexed_replies) {
  gen2_line_camera camera(model("Z50126-322"));
  EXPECT_EQ(reply(camera, "RO3"), "OK");
  EXPECT_EQ(reply(camera, "UI50"), "OK");
  // QR has no setter of its own here: it joins the values that RO and UI have just kept.
  EXPECT_EQ(reply(camera, "QR"), "3,50");
  EXPECT_EQ(reply(camera, "GI1"), "OK");
  EXPECT_EQ(reply(camera, "RG"), "1");
  EXPECT_EQ(reply(camera, "MT"), "25,31,22");
  EXPECT_EQ(reply(camera, "QF"), "1,1");
  EXPECT_EQ(reply(camera, "BJ0"), "OK");
  camera.set_start_value("BJ1", "NG");
  EXPECT_EQ(reply(camera, "BJ1"), "NG");

  gen2_line_camera blocks(model("Z50126-461B"));
  // A start value is keyed by command and index together, so only unit 2 is set here and unit 1
  // keeps its default.
  blocks.set_start_value("PS2", "3072");
  EXPECT_EQ(reply(blocks, "PS2"), "3072");
  EXPECT_EQ(reply(blocks, "PS1"), "1536");  // side by side, an equal share of the line each
  EXPECT_EQ(reply(blocks, "PL0"), "1536");
  EXPECT_EQ(reply(blocks, "PL4"), k_nak);  // four units: 0 to 3
  EXPECT_EQ(reply(blocks, "UE0,1536,0,0,0,0,0,0"), "OK");

  gen2_line_camera memories(model("Z50190-2510SY04"));
  memories.set_start_value("FC3", "7");
  // 0 to 15 address one memory each, while 16 asks for all of them in one reply: 16 values and
  // therefore 15 commas. The 7 set for memory 3 stands fourth in it.
  const std::string all = reply(memories, "FC16");
  EXPECT_EQ(std::count(all.begin(), all.end(), ','), 15) << all;
  EXPECT_TRUE(all.starts_with("0,0,0,7,")) << all;
  EXPECT_EQ(reply(memories, "FC3"), "7");
  EXPECT_EQ(reply(memories, "FC17"), k_nak);
}

TEST(gen2_line_camera, faults_by_number_and_by_prefix) {
  gen2_line_camera camera(model("Z50190-2510SY04"));
  // Lines are numbered from 0, so fault number 1 hits the second GM, and it hits once.
  camera.inject(1, gen2_line_fault::silence);
  EXPECT_EQ(reply(camera, "GM"), "0");
  EXPECT_EQ(reply(camera, "GM"), "<silent>");
  EXPECT_EQ(reply(camera, "GM"), "0");
  // This form matches the start of a line and carries a count: the next two SS lines are refused
  // and the third gets through.
  camera.inject_on("SS", gen2_line_fault::refused, 2);
  EXPECT_EQ(reply(camera, "SS1000"), k_nak);
  EXPECT_EQ(reply(camera, "SS1000"), k_nak);
  EXPECT_EQ(reply(camera, "SS1000"), "OK");
  camera.inject_on("TL", gen2_line_fault::malformed, 1);
  // The malformed reply has lost its commas: 0,1000,0 becomes 010000. The 1000 comes from the
  // third SS line above, the only one that was accepted.
  EXPECT_EQ(reply(camera, "TL"), "010000");
  camera.inject_on("?CAI T", gen2_line_fault::malformed, 1);
  // For an inquiry that normally repeats its question, the malformed reply is the bare value
  // without the leading "CAI T".
  EXPECT_EQ(reply(camera, "?CAI T"), "Z50190-2510SY04");
  camera.inject_on("FC16", gen2_line_fault::short_reply, 1);
  const std::string part = reply(camera, "FC16");
  // A short reply holds half the values: 8 of 16, so 7 commas.
  EXPECT_EQ(std::count(part.begin(), part.end(), ','), 7) << part;
  // The log holds every line, the failed ones too.
  const std::vector<std::string> log = camera.log();
  // Three GM, three SS, then TL, ?CAI T and FC16 make nine.
  ASSERT_EQ(log.size(), 9u);
  EXPECT_EQ(log[1], "GM");
  EXPECT_EQ(log[3], "SS1000");
}

TEST(gen2_line_camera, calibration_and_lookup_status) {
  gen2_line_camera camera(model("Z50190-2510SY04"));
  EXPECT_EQ(reply(camera, "DB"), "OK");
  EXPECT_EQ(reply(camera, "SR"), "0");
  EXPECT_EQ(reply(camera, "SR"), "0");
  // The end of a calibration shows up only by asking again: two replies of 0 while it runs, then a
  // status that depends on the command, 2 after DB and 5 after BA.
  EXPECT_EQ(reply(camera, "SR"), "2");
  EXPECT_EQ(reply(camera, "BA"), "OK");
  EXPECT_EQ(reply(camera, "SR"), "0");
  EXPECT_EQ(reply(camera, "SR"), "0");
  EXPECT_EQ(reply(camera, "SR"), "5");
  // A calibration that fails at once.
  camera.set_calibration_end(0, "21");
  EXPECT_EQ(reply(camera, "DB"), "OK");
  EXPECT_EQ(reply(camera, "SR"), "21");
  // After a lookup table the camera is busy for a while, then idle again.
  camera.set_lookup_busy(2);
  EXPECT_EQ(reply(camera, "LG0,16383,0,16383,1.0"), "OK");
  EXPECT_EQ(reply(camera, "SR"), "40");
  EXPECT_EQ(reply(camera, "SR"), "40");
  // Idle is not a fixed value: once the two busy replies are used up, SR returns to the status the
  // last calibration left, here 21.
  EXPECT_EQ(reply(camera, "SR"), "21");
}

// A line waits for the trigger input wherever the camera was told to take one: the line rate 0,
// an external trigger mode of `TR`, or the lines started by the enable input.
TEST(gen2_line_camera, lines_wait_for_the_trigger_the_camera_was_told_to_take) {
  struct row {
    std::string_view camera;
    std::string_view line;
    bool waits;
  } rows[] = {
      {"Z50126-121", "SS0.0", true},   {"Z50126-121", "SS5000.0", false}, {"Z50126-121", "GM18", true},
      {"Z50126-121", "GM0", false},    {"Z6111-VE73720", "TR2", true},    {"Z6111-VE73720", "TR1", true},
      {"Z6111-VE73720", "TR0", false}, {"Z6111-VE73720", "GM18", true},
  };
  for (const row& each : rows) {
    // A new camera for each row, so no trigger setting carries over from the row before.
    gen2_line_camera camera(model(each.camera));
    EXPECT_FALSE(camera.waits_for_trigger()) << each.camera;
    EXPECT_EQ(reply(camera, each.line), "OK") << each.line;
    EXPECT_EQ(camera.waits_for_trigger(), each.waits) << each.camera << " " << each.line;
  }
}

TEST(gen2_line_camera, frames_follow_the_readout_and_binning) {
  gen2_line_camera camera(model("Z6111-VE73720"));
  using readout = gen2_line_camera::readout;
  struct row {
    std::string_view commands[3];
    readout mode;
    int32_t width;
    int32_t lines;
  } rows[] = {
      {{"GM0", "BG1,1", "DC4"}, readout::line, 1984, 64}, {{"BG2,1", "", ""}, readout::line, 992, 64},
      {{"OM1", "", ""}, readout::line, 496, 64},          {{"OM0", "GM8", "BG2,2"}, readout::area, 992, 8},
      {{"BG1,1", "TI0,4", ""}, readout::area, 1984, 4},   {{"GM0", "DC3", ""}, readout::whole_lines, 1984 * 4, 64},
  };
  // The rows share one camera and build on each other. OM1 halves the width of 992 that BG2,1
  // left, giving 496. TI0,4 is still in force in the last row, so whole lines there are 1984 * 4
  // wide, not 1984 * 16.
  for (const row& each : rows) {
    for (std::string_view line : each.commands) {
      if (line.empty()) continue;
      EXPECT_EQ(reply(camera, line), "OK") << line;
    }
    EXPECT_EQ(camera.mode(), each.mode) << each.commands[0];
    // The 64 is the wanted bundle height, and the area readout does not follow it: its height
    // comes from the sensor's lines, 16 / 2 = 8 under BG2,2 and 4 after TI0,4.
    const gen2_line_camera::frame_size size = camera.frame(64);
    EXPECT_EQ(size.width, each.width) << each.commands[0];
    EXPECT_EQ(size.lines, each.lines) << each.commands[0];
  }
  // Pixels tell frames and positions apart, within the sensor's 14 bits.
  EXPECT_NE(camera.pixel(0, 1, 0), camera.pixel(0, 0, 0));
  EXPECT_NE(camera.pixel(1, 0, 0), camera.pixel(0, 0, 0));
  EXPECT_NE(camera.pixel(0, 0, 1), camera.pixel(0, 0, 0));
  // The last column and line in a late frame, where a pattern that grows with its arguments would
  // be largest.
  EXPECT_LT(camera.pixel(1000, 1983, 15), 1u << 14);
}

}  // namespace
}  // namespace zyra::sim
