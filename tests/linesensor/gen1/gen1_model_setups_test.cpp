/*
 * Follows a camera from its model and firmware texts to a configured command set. The lookup turns
 * the two texts into a line kind and a flag word; setup_model then takes that kind and derives
 * sensor size, taps, timing and command ranges from the answers already stored in the set. The
 * tests therefore store the camera's answers first, call setup_model once, and compare the fields
 * and ranges it leaves. The last tests cover the smaller helpers for report fields and head names.
 */
#include <gtest/gtest.h>

#include <string>

#include "linesensor/gen1/commands/command_set.h"
#include "linesensor/gen1/commands/head_setup.h"
#include "linesensor/gen1/commands/model_lookup.h"
#include "linesensor/gen1/commands/model_setups.h"

namespace zyra {
namespace {

// Firmware can change the result for one and the same model: "Z50108-461S" is a tapped kind at
// 3.04.00 and a plain one at 3.03.09. Versions are compared by their numbers, so "3.4.0 beta"
// gives "Z50108-461" the flags of 3.04 despite the missing zero and the trailing word.
TEST(gen1_model_lookup, rows_by_model_and_firmware) {
  struct row {
    const char* model;
    const char* version;
    line_kind kind;
    uint32_t flags;
  } rows[] = {
      {"Z50108-461S", "3.04.00", line_kind::z50108_taps, 0x20000002},
      {"Z50108-461S", "3.03.09", line_kind::z50108, 0x2},  // the "#61" row wants the text to end
      {"Z50108-461", "2.10.00", line_kind::z50108_taps, 0},
      {"Z50108-461", "3.4.0 beta", line_kind::z50108_taps, 0x20000002},
      {"Z6129-02", "3.2.0", line_kind::z6129, 0},
      {"Z6129-02", "3.1.5", line_kind::z6129, 0x1},
      {"Z50123-505X", "1.0", line_kind::z50123_taps, 0x20000002},
      {"Z50123-221", "1.0", line_kind::z50123, 0x2},
      {"Z50109-32FC", "3.0", line_kind::z50109, 0x10000000},
      {"Z6149-08FC", nullptr, line_kind::z6149, 0x1},
      {"Z50108-501", "3.0", line_kind::z50108_paced_501, 0x2},
      {"Z6111-08FC", "3.9", line_kind::unlisted, 0x1},
      // One model for every other row, so that each kind and flag word of the table is read once.
      {"Z50103-20EA", "3.02.00", line_kind::z50103, 0},
      {"Z50103-20EA", "3.01.00", line_kind::z50103, 0x1},
      {"Z50108-502", "3.0", line_kind::z50108_paced_502, 0x2},
      {"Z50108-511", "3.0", line_kind::z50108_taps, 0x20000002},
      {"Z50108-5011", "3.0", line_kind::z50108, 0x2},  // a pattern without "*" must reach the end
      {"Z50108-221", "3.04.00", line_kind::z50108, 0x2},
      {"Z50123-501", "1.0", line_kind::z50123, 0x2},
      {"Z50123-505", "1.0", line_kind::z50123_taps, 0x20000002},
      {"Z50123-461S", "1.0", line_kind::z50123_taps, 0x20000002},
      {"Z50123-461", "1.0", line_kind::z50123_taps, 0x20000002},
      {"Z50128-27FGC", "3.0", line_kind::z50128, 0x2},
      {"Z50108-501\r", "3.0", line_kind::z50108_paced_501, 0x2},  // the text ends at its control character
  };
  for (const row& r : rows) {
    const line_model found = viewxline_lookup_model(r.model, r.version);
    // The "Z6149-08FC" row passes a null version, which must still find its row; the message shows
    // a dash for it.
    EXPECT_EQ(found.kind, r.kind) << r.model << " " << (r.version ? r.version : "-");
    // The whole flag word is compared, so an extra bit fails the row just as a missing one does.
    EXPECT_EQ(found.family.value(), r.flags) << r.model << " " << (r.version ? r.version : "-");
  }
  // An unknown model still yields a type, so a caller gets a usable fallback and not an empty
  // optional.
  const std::optional<camera_type> type = line_sensor_type("nothing we know", "1");
  ASSERT_TRUE(type.has_value());
  EXPECT_EQ(type->type, 287);
  EXPECT_EQ(type->flags, 0x1u);
}

TEST(gen1_model_setups, api_levels_and_the_firmware_test) {
  EXPECT_EQ(model_api_level("3.1.0"), 310);
  EXPECT_EQ(model_api_level("3.0.9"), 0);
  EXPECT_EQ(model_api_level("3.2"), 320);
  // Newer firmware stays at the highest level, 320, while anything below 3.1 gives 0. A missing
  // third number, as in "3.2", does no harm.
  EXPECT_EQ(model_api_level("4.0.0"), 320);
  EXPECT_EQ(model_api_level("2.99"), 0);
  EXPECT_EQ(model_api_level(""), 0);
  xcmdset set;
  // "3.1.0" counts as 3.04 or later although 1 is less than 4, so comparing the minor parts as
  // plain integers would break this row. An empty version counts as older.
  for (auto [text, from304] : {std::pair{"3.04.00 rev", true}, {"3.03.09", false}, {"3.1.0", true}, {"", false}}) {
    set.m_cmdRR.set_text(text);
    EXPECT_EQ(set.is_firmware_304(), from304) << text;
  }
}

// A set as the view leaves it after reading the camera: model, firmware, heads and reports.
struct camera_texts {
  std::string model;
  std::string version = "3.02.00";
  std::string heads;
  // The first two numbers matter most here: 16 becomes the readout count and 1 the pitch code.
  std::string report = "16,1,0,10.0,511,512,10,50,5,1,0,2047,1,0";
  std::string letters;  // "?CAI" answers, one letter each: "H2048;I12"
};

// Stores the answers the way the tests need them before setup_model runs. It also makes "MR"
// readable, so a test that wants the camera to lack that report has to withdraw it after this
// call.
void read_into(xcmdset& set, const camera_texts& texts) {
  set.m_cmdCT.set_text(texts.model);
  set.m_cmdRR.set_text(texts.version);
  set.m_cmdOT.set_text(texts.heads);
  set.m_cmdMR.set_text(texts.report);
  set.m_cmdMR.make_readonly();
  std::string_view answers = texts.letters;
  // Cuts the letters at semicolons: "H2048;I12" is parsed as "CAI H 2048" and then "CAI I 12".
  // Commas stay inside an entry, so "B1,2,4" arrives as one answer. An entry must not be empty,
  // because front() needs a character.
  while (!answers.empty()) {
    const size_t end = answers.find(';');
    const std::string_view one = answers.substr(0, end);
    set.m_cmdCAI.select_letter(one.front());
    // A failed assertion leaves this helper but not the calling test, which goes on with the
    // letters stored so far.
    ASSERT_TRUE(
        set.m_cmdCAI.parse_reply("CAI " + std::string(1, one.front()) + " " + std::string(one.substr(1))).succeeded());
    // The last entry has no semicolon. Without this case npos + 1 would wrap to 0, the same text
    // would be taken again and the loop would not end.
    answers = end == std::string_view::npos ? std::string_view{} : answers.substr(end + 1);
  }
}

TEST(gen1_model_setups, an_unlisted_line_sensor_from_its_model_text) {
  xcmdset set;
  set.m_connection = connection_code::serial_probe;
  read_into(set, {.model = "Z6111-08FC"});
  ASSERT_TRUE(set.setup_model("Z6111-08FC", "3.02.00", line_kind::unlisted));
  EXPECT_EQ(set.m_sensorClass, sensor_class::basic_line);
  EXPECT_EQ(set.m_connection, connection_code::serial_probe);
  // The "-08" in the model text gives the taps, as no "?CAI" letters were read; 1024 pixels are 8
  // taps of 128.
  EXPECT_EQ(set.m_tapCount, 8);
  EXPECT_EQ(set.m_sensorWidth, 1024);
  EXPECT_EQ(set.m_outputBits, 12);
  EXPECT_EQ(set.m_readoutCount, 16);
  EXPECT_EQ(set.m_pitchCode, 1);
  EXPECT_EQ(set.m_lines.max, 65536);
  EXPECT_EQ(set.m_linesPerFrame, 128);
  EXPECT_EQ(set.m_modelDefaultLines, 128);
  EXPECT_FALSE(set.m_cmdGM.is_available());
  EXPECT_EQ(set.m_modelApiLevel, 320);
  // Positions span the width; the oldest models keep "BP" for their defects.
  EXPECT_EQ(set.m_cmdME.position_range().max, 1023);
  EXPECT_TRUE(set.m_cmdBP.is_available());
  EXPECT_EQ(set.m_cmdBP.range(1).max, 1023);
  // Integer division gives 1023 / 32 = 31, so the highest value is 30.
  EXPECT_EQ(set.m_cmdOU.range(0).max, 1023 / 32 - 1);
  // Sampling: the Z6111 takes 64 lines in 8 steps; 12 bits set the limits and the custom target.
  EXPECT_EQ(set.m_cmdJS.range(0).max, 64);
  EXPECT_EQ(set.m_cmdJS.range(2).max, 8);
  EXPECT_EQ(set.m_cmdJS.default_value(1), 50);
  EXPECT_EQ(set.m_cmdBS2.range(0).min, 32);
  EXPECT_EQ(set.m_cmdBS2.default_value(1), 512);
  EXPECT_EQ(set.m_cmdCM.custom_range().min, 1024);
  // The upper end is the largest 12-bit value, 2^12 - 1.
  EXPECT_EQ(set.m_cmdCM.custom_range().max, 4095);
  EXPECT_TRUE(set.m_cmdTP.is_valid(1, 1, 3, 255));
}

TEST(gen1_model_setups, a_line_sensor_without_a_head_starts_at_its_default_rates) {
  xcmdset set;
  read_into(set, {.model = "Z6149-08FC"});
  ASSERT_TRUE(set.setup_model("Z6149-08FC", "3.02.00", line_kind::z6149));
  EXPECT_DOUBLE_EQ(set.m_cmdSS.range().min, 41.667);
  EXPECT_DOUBLE_EQ(set.m_cmdSS.range().max, 1666.666);
  EXPECT_DOUBLE_EQ(set.m_cmdSS.default_value(), 416.667);
  // Exposure limits mirror the rates: the fastest rate gives the shortest exposure, and 1 / 41.667
  // is about 0.024 s.
  EXPECT_DOUBLE_EQ(set.m_cmdET.range().min, 1 / 1666.666);
  EXPECT_DOUBLE_EQ(set.m_cmdET.range().max, 0.024);
  EXPECT_DOUBLE_EQ(set.m_cmdET.default_value(), 0.0024);
  // 0.4 mm: 1 to (1666.666 + 0.0007) x 0.024 m/min.
  EXPECT_DOUBLE_EQ(set.m_cmdLS.range().min, 1);
  // Without the added 0.0007 the product would be 39.999984, and rounding down would lose a whole
  // metre per minute.
  EXPECT_DOUBLE_EQ(set.m_cmdLS.range().max, 40.0);
  EXPECT_EQ(set.m_cmdJS.range(0).max, 100);
}

TEST(gen1_model_setups, heads_decide_gains_memories_and_clocks) {
  xcmdset set;
  // read_into does not fill these three texts, so they are set by hand before setup_model runs.
  set.m_cmdGN.set_text("4");
  set.m_cmdRM.set_text("7");
  set.m_cmdFR.set_text("3");
  read_into(set, {.model = "Z50103-20EA", .heads = "W6131-02,W6130-01", .letters = "H4096;I12;V1"});
  ASSERT_TRUE(set.setup_model("Z50103-20EA", "3.02.00", line_kind::z50103));
  EXPECT_EQ(set.m_connection, connection_code::features_line);
  EXPECT_EQ(set.m_sensorWidth, 4096);
  // The width comes from the "H" letter, and 4096 pixels at 128 per tap make 32 taps.
  EXPECT_EQ(set.m_tapCount, 32);
  // Gains count from zero, so the four reported in "GN" end at index 3.
  EXPECT_EQ(set.m_cmdGA2.range(0).max, 3);
  EXPECT_EQ(set.m_cmdGA2.range(1).max, 2);
  EXPECT_FALSE(set.m_cmdGA3.is_available());
  EXPECT_EQ(set.m_cmdGW.value(), 1);
  EXPECT_EQ(set.m_cmdAI.range().max, 7);
  EXPECT_EQ(set.m_cmdGT2.range(0).max, 16);
  EXPECT_EQ(set.m_cmdGL.count(), 16);
  EXPECT_FALSE(set.m_cmdGL.pairs());
  EXPECT_EQ(set.m_cmdCS.range(0).max, 2);
  EXPECT_TRUE(set.m_cmdCL.m_flags.has(xcmd_flag::attr_write_always));
  EXPECT_FALSE(set.m_cmdOM.is_available());
  // The W6131-02 clock (8 MHz) over 4096 pixels bounds the line speed at 0.4 mm: 46 m/min.
  const double u = 0.4 * 60 / 1000 * 8e6 / 4096;
  const double v = 0.4 * 0.7 / 0.4;
  // Here u is 46.875 and v is 0.7, which leaves 46.175 and rounds down to 46.
  EXPECT_DOUBLE_EQ(set.m_cmdLS.range().max, std::floor(u - v));
  // The rate is derived from the rounded speed: 46 / 0.024 is about 1916.67 and becomes 1916,
  // below the 1953.125 the clock alone would give.
  EXPECT_DOUBLE_EQ(set.m_cmdSS.range().max, std::floor(std::floor(u - v) / (0.4 * 60 / 1000)));

  // A refused gain count gives no gains to choose from.
  xcmdset refused;
  refused.m_cmdGN.set_text(std::string(1, k_lineNak));
  read_into(refused, {.model = "Z6129-32FC", .heads = "W6130-01"});
  ASSERT_TRUE(refused.setup_model("Z6129-32FC", "3.01.00", line_kind::z6129));
  // With no count the last index is 0 - 1, which leaves an empty range.
  EXPECT_EQ(refused.m_cmdGA2.range(0).max, -1);
  // Below the newer firmware the model has no "?CAI" letters: taps from the model text.
  EXPECT_FALSE(refused.m_cmdCAI.is_available());
  EXPECT_EQ(refused.m_tapCount, 32);
}

TEST(gen1_model_setups, two_units_share_the_width_and_double_their_commands) {
  xcmdset set;
  set.m_cmdGN.set_text("8");
  set.m_cmdMR.make_unavailable();
  read_into(set, {.model = "Z50109-32FC", .heads = "W6130-01", .letters = "H4096;I12"});
  // read_into has just made "MR" readable again; it is withdrawn so that the counts come from
  // "MRext", where 600 and 2 lead the report.
  set.m_cmdMR.make_unavailable();
  set.m_cmdMRext.set_text("600,2,0,10.0,1,2,3,4,10,50,5,1");
  set.m_cmdMRext.make_readonly();
  ASSERT_TRUE(set.setup_model("Z50109-32FC", "3.02.00", line_kind::z50109));
  EXPECT_EQ(set.m_readoutCount, 256);  // 600 / 2, held to the gain list's size
  EXPECT_EQ(set.m_pitchCode, 2);
  // Positions count within one unit: 4096 / 2 = 2048 pixels, the last being 2047.
  EXPECT_EQ(set.m_cmdME.position_range().max, 2047);
  EXPECT_FALSE(set.m_cmdBP.is_available());
  EXPECT_EQ(set.m_cmdGA3.range(1).max, 7);
  EXPECT_EQ(set.m_cmdGT3.range(0).max, 256);
  EXPECT_EQ(set.m_cmdGLpairs.count(), 256);
  EXPECT_TRUE(set.m_cmdGLpairs.pairs());
  // Elements 2 and 3 hold the second unit's pair of limits, which is why "BS4" stands in for "BS2"
  // here.
  EXPECT_EQ(set.m_cmdBS4.range(2).min, 32);
  EXPECT_EQ(set.m_cmdBS4.range(3).min, 256);
  EXPECT_FALSE(set.m_cmdBS2.is_available());
}

TEST(gen1_model_setups, paced_tdi_sensor) {
  xcmdset set;
  set.m_connection = connection_code::grabber_channel;
  read_into(set, {.model = "Z50108-501", .letters = "H1536;I8;V96;B1,2,4"});
  ASSERT_TRUE(set.setup_model("Z50108-501", "3.02.00", line_kind::z50108_paced_501));
  EXPECT_EQ(set.m_sensorClass, sensor_class::tdi_paced);
  EXPECT_EQ(set.m_connection, connection_code::grabber_channel);
  EXPECT_DOUBLE_EQ(set.m_pixelClock, 2.5e6);
  // This kind does not compute its limits from timing parameters; the fixed rates and the exposure
  // checked below apply.
  EXPECT_FALSE(set.m_timedByParameters);
  EXPECT_TRUE(set.m_cmdGM.is_valid(6));
  EXPECT_FALSE(set.m_cmdGM.is_valid(8));
  EXPECT_TRUE(set.m_cmdDF.is_valid({10, 7000, 64103}));
  EXPECT_EQ(set.m_cmdIL.value(1), 5000);
  EXPECT_EQ(set.m_cmdDT.value(), 1);
  EXPECT_EQ(set.m_lines.max, 7128);
  EXPECT_EQ(set.m_sensorLines, 96);
  // "B1,2,4" bounds both directions, and the two may differ: 4 by 2 is accepted, while 8 is not in
  // the list.
  EXPECT_TRUE(set.m_cmdBG.is_validpair(4, 2));
  EXPECT_FALSE(set.m_cmdBG.is_validpair(8, 1));
  EXPECT_EQ(set.m_cmdBG.value(1), 1);
  EXPECT_EQ(set.m_cmdFB.range().max, 255);
  EXPECT_DOUBLE_EQ(set.m_cmdSS.range().min, 38.023);
  EXPECT_DOUBLE_EQ(set.m_cmdSS.range().max, 1358);
  EXPECT_DOUBLE_EQ(set.m_cmdET.range().min, 0.000736);
  EXPECT_FALSE(set.m_cmdBP.is_available());
}

TEST(gen1_model_setups, plain_z50108_by_channel_and_firmware) {
  struct row {
    connection_code connection;
    const char* version;
    // The shortest exposure is the inverse of the fastest rate, rounded to microseconds: 1 / 1300
    // gives 0.00077 and 1 / 2262 gives 0.000442. The connection decides the clock and the line
    // count, the firmware shifts the fastest rate.
    double clock, slowest, fastest, shortestExposure;
    int32_t mostLines;
  } rows[] = {
      {connection_code::grabber_channel, "3.04.00", 2.5e6, 38.0, 1300, 0.00077, 7000},
      {connection_code::grabber_channel, "3.03.00", 2.5e6, 38.023, 1358, 0.000736, 7000},
      {connection_code::serial_probe, "3.04.00", 4e6, 62, 2109, 0.000474, 65536},
      {connection_code::serial_probe, "3.03.00", 4e6, 62, 2262, 0.000442, 65536},
  };
  for (const row& r : rows) {
    // A new set for each row keeps ranges and clocks of the previous setup out of the next one.
    xcmdset set;
    set.m_connection = r.connection;
    read_into(set, {.model = "Z50108-507", .version = r.version, .letters = "H1520;I12;V64;B1,2"});
    ASSERT_TRUE(set.setup_model("Z50108-507", r.version, line_kind::z50108));
    EXPECT_DOUBLE_EQ(set.m_pixelClock, r.clock) << r.version;
    EXPECT_EQ(set.m_pixelsPerTap, 1520);
    EXPECT_EQ(set.m_tapCount, 1);
    EXPECT_DOUBLE_EQ(set.m_cmdSS.range().min, r.slowest) << r.version;
    EXPECT_DOUBLE_EQ(set.m_cmdSS.range().max, r.fastest) << r.version;
    EXPECT_DOUBLE_EQ(set.m_cmdET.range().min, r.shortestExposure) << r.version;
    EXPECT_EQ(set.m_lines.max, r.mostLines) << r.version;
    EXPECT_EQ(set.m_cmdFB.range().max, 5000);
    EXPECT_EQ(set.m_sensorLines, 64);
  }
}

// Every tap answers "PY" 2, one lags 40 lines behind.
void read_line_offsets(xcmdset& set, int32_t taps, int32_t lagging) {
  for (int32_t tap = 0; tap < taps; ++tap) {
    // The reply is a bare number that names no tap, so the tap must be selected before the parse.
    set.m_cmdPY.select_tap(tap);
    ASSERT_TRUE(set.m_cmdPY.parse_reply(tap == lagging ? "42" : "2").succeeded());
  }
}

TEST(gen1_model_setups, tapped_z50108_bounds_lines_by_its_taps) {
  // With 3.04 the taps' line offsets set the line count; one tap lags 40 lines behind.
  xcmdset set;
  // At 1536 pixels per tap, 6144 pixels make the four taps expected below.
  read_into(set, {.model = "Z50108-461", .version = "3.04.00", .letters = "H6144;I12;B1,2"});
  read_line_offsets(set, 4, 2);
  ASSERT_TRUE(set.setup_model("Z50108-461", "3.04.00", line_kind::z50108_taps));
  EXPECT_EQ(set.m_tapCount, 4);
  EXPECT_TRUE(set.m_zigzag);
  EXPECT_EQ(set.m_cmdPY.index_range().max, 4);
  // The smallest line count is the spread of the offsets, 42 - 2 = 40.
  EXPECT_EQ(set.m_lines.min, 40);
  EXPECT_EQ(set.m_lines.max, 65535);
  EXPECT_EQ(set.m_linesPerFrame, 128);
  EXPECT_DOUBLE_EQ(set.m_cmdET.range().min, 0.000474);

  // A width of twelve taps: only the first eight have offsets, the others do not widen the spread.
  xcmdset wide;
  read_into(wide, {.model = "Z50108-461", .version = "3.04.00", .letters = "H18432;I12;B1,2"});
  read_line_offsets(wide, 8, 5);
  ASSERT_TRUE(wide.setup_model("Z50108-461", "3.04.00", line_kind::z50108_taps));
  EXPECT_EQ(wide.m_tapCount, 12);
  // Taps 8 to 11 were never read. Counting them as 0 would give a spread of 42, so 40 shows they
  // are left out.
  EXPECT_EQ(wide.m_lines.min, 40);

  // Taps never read, or all alike, still leave a line to take.
  xcmdset unread;
  read_into(unread, {.model = "Z50108-511", .version = "3.04.00", .letters = "H6144;I12;B1,2,4"});
  ASSERT_TRUE(unread.setup_model("Z50108-511", "3.04.00", line_kind::z50108_taps));
  // Equal offsets have a spread of 0, which is raised to 1.
  EXPECT_EQ(unread.m_lines.min, 1);
  EXPECT_TRUE(unread.m_cmdBG.m_equalOnly);
  // This row replaces the general timing parameters when the binning is 4.
  EXPECT_EQ(unread.m_binningTiming[0].binning, 4);

  // Below 3.04 the taps share 10000 lines; a refused width leaves no taps and the whole count.
  xcmdset old;
  // The letters lack "H", so width and taps stay 0 and the line count must not be divided by the
  // taps.
  read_into(old, {.model = "Z50108-461", .version = "3.03.00", .letters = "I12;B1"});
  ASSERT_TRUE(old.setup_model("Z50108-461", "3.03.00", line_kind::z50108_taps));
  EXPECT_EQ(old.m_tapCount, 0);
  EXPECT_EQ(old.m_sensorWidth, 0);
  EXPECT_EQ(old.m_lines.max, 10000);
  xcmdset four;
  read_into(four, {.model = "Z50108-461", .version = "3.03.00", .letters = "H6144;I12;B1"});
  ASSERT_TRUE(four.setup_model("Z50108-461", "3.03.00", line_kind::z50108_taps));
  // Four taps share the count: 10000 / 4 = 2500.
  EXPECT_EQ(four.m_lines.max, 2500);
}

TEST(gen1_model_setups, timing_model_family) {
  xcmdset set;
  read_into(set, {.model = "Z50123-221", .letters = "H1520;I12;V96;B1,2"});
  ASSERT_TRUE(set.setup_model("Z50123-221", "3.02.00", line_kind::z50123));
  ASSERT_NE(set.m_timingModel, nullptr);
  EXPECT_EQ(set.m_sensorLines, 96);
  EXPECT_EQ(set.m_linesPerFrame, 110);
  EXPECT_EQ(set.m_sensorWidth, 1520);
  // These are the unbinned limits of the clock model: a line of 124 us, an exposure from 125 us
  // and 8000 lines per second.
  EXPECT_DOUBLE_EQ(set.m_cmdSS.range().max, 8000);
  EXPECT_NEAR(set.m_cmdET.range().min, 125e-6, 1e-12);
}

TEST(gen1_model_setups, reports_and_kinds_outside_the_family) {
  xcmdset set;
  // The cast makes a kind that no setup handles. It must be refused and leave the camera kind
  // unknown.
  EXPECT_FALSE(set.setup_model("Z1", "3.0", static_cast<line_kind>(299)));
  EXPECT_EQ(set.m_cameraKind, line_kind::unknown);
  EXPECT_FALSE(set.setup_model("Z1", "3.0", line_kind::unknown));
  // A report without the commas its fields need leaves them as they were.
  set.m_cmdMR.set_text("16");
  set.m_cmdMR.make_readonly();
  // The first number counts once a comma closes it, so a bare "16" is not taken.
  read_readoutcount(set);
  read_pitchcode(set);
  EXPECT_EQ(set.m_readoutCount, 0);
  // A negative count leaves 0, yet the pitch code behind it is still read.
  set.m_cmdMR.set_text("-5,3,");
  read_readoutcount(set);
  read_pitchcode(set);
  EXPECT_EQ(set.m_readoutCount, 0);
  EXPECT_EQ(set.m_pitchCode, 3);
}

TEST(gen1_model_setups, head_entries_match_whole) {
  // The "#" stands for one digit, so 3 fits and A does not.
  EXPECT_TRUE(head_entry_matches("W6130-03", "W6130-0#"));
  EXPECT_FALSE(head_entry_matches("W6130-0A", "W6130-0#"));
  EXPECT_FALSE(head_entry_matches("W6131-04A", "W6131-04"));
  xcmdset set;
  set.m_cmdOT.set_text("W6131-04A,W50212-11");
  EXPECT_TRUE(set.has_head("W6131-04A"));
  // Entries are compared whole between the commas; a prefix match would take "W6131-04A" for
  // another head.
  EXPECT_FALSE(set.has_head("W6131-04"));
  EXPECT_TRUE(set.has_head("W50212-11"));
}

}  // namespace
}  // namespace zyra
