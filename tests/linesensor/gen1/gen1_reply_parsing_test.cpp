/*
 * Feeds report texts to the parsers for settings, regions and timing, and checks what they store
 * in the command set. Settings and region reports carry counts that say how many number pairs
 * follow, so a parser has to check the count against the text before it stores anything. A timing
 * report also depends on which value the host set last. Refused or short reports return false and
 * leave the checked values as they were.
 */
#include "linesensor/gen1/reply_parsing.h"

#include <gtest/gtest.h>

#include <string>

#include "linesensor/gen1/commands/command_set.h"

namespace zyra {
namespace {

TEST(gen1_reply_parsing, settings_reports_in_both_forms) {
  xcmdset set;
  line_report_values values;
  ASSERT_TRUE(parse_settings_report(set, values, "16,1,0,10.0,511,512,10,50,5,1,0,2047,1,0", false));
  EXPECT_EQ(values.modelNumber, 16);
  EXPECT_EQ(values.pitchCode, 1);
  EXPECT_EQ(set.m_cmdBS2.value(0), 511);
  EXPECT_EQ(set.m_cmdBS2.value(1), 512);
  EXPECT_EQ(set.m_cmdJS.values(), (std::array<int32_t, 3>{10, 50, 5}));
  EXPECT_EQ(set.m_cmdES.count(), 1);
  // The 1 before "0,2047" is the region count, so one pair is read and the next two numbers go to
  // "CM" and "BM".
  EXPECT_EQ(set.m_cmdES.region(0), (line_region{0, 2047}));
  EXPECT_EQ(set.m_cmdCM.mode(), 1);
  EXPECT_EQ(set.m_cmdBM.value(), 0);

  // The two-unit form has four limits; a method off the method grid is a custom target.
  ASSERT_TRUE(parse_settings_report(set, values, "16,2,0,10.0,511,512,511,512,10,50,5,2,0,99,200,300,200,2", true));
  EXPECT_EQ(set.m_cmdBS4.values(), (std::array<int32_t, 4>{511, 512, 511, 512}));
  EXPECT_EQ(set.m_cmdES.count(), 2);
  EXPECT_EQ(set.m_cmdES.region(1), (line_region{200, 300}));
  EXPECT_EQ(set.m_cmdCM.mode(), cmd_xCM::k_customMode);
  // The two regions use up "0,99,200,300"; the following 200 is no method number and is kept as
  // the target.
  EXPECT_EQ(set.m_cmdCM.custom(), 200);
  EXPECT_EQ(set.m_cmdBM.value(), 2);
}

TEST(gen1_reply_parsing, a_report_whose_counts_reach_past_its_numbers_changes_nothing) {
  const std::string nak(1, '\x15');
  for (const std::string& report : {std::string("16,1,0,10.0,511,512,10,50,5,9,0,2047,1,0"),
                                    std::string("16,1,0,10.0,511,512,10,50,5,-1,0,2047,1,0"),
                                    std::string("16,1,0,10.0,511,512,10,50,5,1,0,2047,1"), nak}) {
    xcmdset set;
    // The start value 7 differs from the 16 in the reports, so a number stored before the refusal
    // would show. A count of 9 would need 18 region numbers, but four numbers follow it.
    line_report_values values{.modelNumber = 7, .pitchCode = 0, .reportValue2 = 0};
    EXPECT_FALSE(parse_settings_report(set, values, report, false)) << report;
    EXPECT_EQ(values.modelNumber, 7) << report;
    EXPECT_EQ(set.m_cmdBS2.value(0), 0) << report;
    EXPECT_EQ(set.m_cmdCM.mode(), 1) << report;
  }
  for (const char* regions : {"9,0,1", "-1,0", "1,0,2047", "0,5,1,2,3,4,5,6,7,8,9,10"}) {
    xcmdset set;
    // The last text has all ten numbers for its five regions and is still refused, so the count
    // has a limit of its own.
    EXPECT_FALSE(parse_region_report(set, regions)) << regions;
    EXPECT_EQ(set.m_cmdOE.count(), 1) << regions;
    EXPECT_EQ(set.m_cmdME.count(), 1) << regions;
  }
}

TEST(gen1_reply_parsing, region_lists_fill_elements_one_to_three) {
  xcmdset set;
  set.m_cmdME.set_position_range(0, 2047, 1);
  // These bounds are a marker: a report without "ME" regions must replace them with the full
  // position range.
  set.m_cmdME.set_region(0, {5, 9});
  ASSERT_TRUE(parse_region_report(set, "1,0,2047,0"));
  EXPECT_EQ(set.m_cmdOE.count(), 1);
  EXPECT_EQ(set.m_cmdOE.region(1), (line_region{0, 2047}));
  // Without "ME" regions the first spans the sensor.
  EXPECT_EQ(set.m_cmdME.count(), 0);
  EXPECT_EQ(set.m_cmdME.region(0), (line_region{0, 2047}));

  ASSERT_TRUE(parse_region_report(set, "2,10,20,30,40,1,5,6"));
  EXPECT_EQ(set.m_cmdOE.region(2), (line_region{30, 40}));
  EXPECT_EQ(set.m_cmdME.count(), 1);
  EXPECT_EQ(set.m_cmdME.region(1), (line_region{5, 6}));
  // Reported regions start at element 1, so element 0 keeps the span from the report before.
  EXPECT_EQ(set.m_cmdME.region(0), (line_region{0, 2047}));
}

TEST(gen1_reply_parsing, the_timing_report_sets_direction_and_what_the_host_did_not_set) {
  xcmdset set;
  // The sign of the speed gives the direction and the size is stored without it. The exposure
  // arrives in milliseconds, so 2.0 becomes 0.002 s.
  ASSERT_TRUE(parse_timing_reply(set, "-0.5,400.0,2.0", false, timing_kind::none));
  EXPECT_EQ(set.m_cmdSS.direction(), line_direction::reverse);
  EXPECT_EQ(set.m_cmdET.direction(), line_direction::reverse);
  EXPECT_DOUBLE_EQ(set.m_cmdLS.value(), 0.5);
  EXPECT_DOUBLE_EQ(set.m_cmdSS.value(), 400.0);
  EXPECT_DOUBLE_EQ(set.m_cmdET.value(), 0.002);

  // The rate the host set last stays, unless all are taken; values keep within positive bounds.
  set.m_cmdSS.set_range(38.023, 1358, 0.001, 1358);
  // The host set the line rate last and the flag is false, so 5000 is ignored while the direction
  // still changes.
  ASSERT_TRUE(parse_timing_reply(set, "12.0,5000.0,1.0", false, timing_kind::line_rate));
  EXPECT_EQ(set.m_cmdSS.direction(), line_direction::forward);
  EXPECT_DOUBLE_EQ(set.m_cmdSS.value(), 400.0);
  ASSERT_TRUE(parse_timing_reply(set, "12.0,5000.0,1.0", true, timing_kind::line_rate));
  // Now the reported 5000 is taken, but held to the upper bound of 1358.
  EXPECT_DOUBLE_EQ(set.m_cmdSS.value(), 1358.0);

  // A refusal or a short report is no report: the direction stays, so no later set stops the line.
  for (const std::string& report : {std::string(1, '\x15'), std::string("1.0,2.0"), std::string("")}) {
    EXPECT_FALSE(parse_timing_reply(set, report, true, timing_kind::none)) << report;
    EXPECT_EQ(set.m_cmdSS.direction(), line_direction::forward) << report;
  }

  // A stopped line only says so.
  ASSERT_TRUE(parse_timing_reply(set, "0,0,0", true, timing_kind::none));
  EXPECT_EQ(set.m_cmdLS.direction(), line_direction::stopped);
  // The zeros are not stored as values, so the last rate is still there when the line starts
  // again.
  EXPECT_DOUBLE_EQ(set.m_cmdSS.value(), 1358.0);
}

}  // namespace
}  // namespace zyra
