#include "base/debug_trace.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/base/debugger_output.h"

namespace zyra {
namespace {

std::string format_line(trace_line line, const char* format, ...) __attribute__((format(printf, 2, 3)));
std::string format_line(trace_line line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  trace_format_line(line, format, args);
  va_end(args);
  return line.text;
}

TEST(DebugTrace, ALineCarriesItsPrefixesAndIsCutToItsBuffer) {
  const int object = 0;
  trace_line line{.prefixes = trace_prefix::time | trace_prefix::thread,
                  .name = "t",
                  .object = &object,
                  .milliseconds = 12345,
                  .thread_id = 77};
  const std::string text = format_line(line, "x%d", 1);
  EXPECT_EQ(text.substr(0, 6), "[t]:=$");
  EXPECT_EQ(text.substr(text.size() - 17), ":12.345:@id=77:x1");
  EXPECT_EQ(format_line(trace_line{.name = "rzbCalibData"}, "sum_count = %d\n", 3), "[rzbCalibData]:sum_count = 3\n");
  EXPECT_EQ(format_line(trace_line{}, "%s", std::string(600, 'a').c_str()).size(), trace_line::capacity - 1);
}

TEST(DebugTrace, OnlyALevelOfZeroOrLessReachesTheDebugger) {
  testing_support::debugger_output debugger;
  ASSERT_TRUE(debugger.listening());
  trace_printf(vanqTracex("quiet", 1, 0), "nothing");
  trace_printf(vanqTracex("rzbCalibData", 0, 0), "sum_count = %d\n", 3);
  EXPECT_EQ(debugger.take(), "[rzbCalibData]:sum_count = 3\n");
}

TEST(DebugTrace, TheModulesTraceObjectsStartQuiet) {
  for (const vanqTracex* trace : {&thread_trace(), &calibration_trace()}) {
    EXPECT_EQ(trace->level(), vanqTracex::initial_level) << trace->name();
    EXPECT_FALSE(trace->prefixes().has(trace_prefix::time) || trace->prefixes().has(trace_prefix::thread));
  }
  EXPECT_EQ(thread_trace().name(), "vanqThread");
  EXPECT_EQ(calibration_trace().name(), "rzbCalibData");
}

}  // namespace
}  // namespace zyra
