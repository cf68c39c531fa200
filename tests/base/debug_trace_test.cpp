#include "base/debug_trace.h"

#include <gtest/gtest.h>

#include <string>

namespace zyra {
namespace {

std::string g_lines;

TEST(DebugTrace, ALineCarriesItsPrefixesAndIsCutToItsBuffer) {
  set_trace_services({.milliseconds = [] { return 12345u; },
                      .thread_id = [] { return 77u; },
                      .emit = [](const char* line) { g_lines += line; }});
  g_lines.clear();
  trace_printf(vanqTracex("rzbCalibData", 0, 0), "sum_count = %d\n", 3);
  EXPECT_EQ(g_lines, "[rzbCalibData]:sum_count = 3\n");
  g_lines.clear();
  trace_printf(vanqTracex("t", 0, 0x300), "x");
  EXPECT_EQ(g_lines, "[t]:12.345:@id=77:x");
  g_lines.clear();
  trace_printf(vanqTracex("quiet", 1, 0), "nothing");
  EXPECT_TRUE(g_lines.empty());
  trace_printf(vanqTracex("long", 0, 0), "%s", std::string(600, 'a').c_str());
  EXPECT_EQ(g_lines.size(), trace_line::capacity - 1);
  set_trace_services({});
}

}  // namespace
}  // namespace zyra
