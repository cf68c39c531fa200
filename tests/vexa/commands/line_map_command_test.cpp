/*
 * Marks spans in a row of cells and turns the row into run-length text, split into several
 * commands when it grows too long. Edits work on current cells that can be committed or reverted,
 * and the text is built from those cells.
 */
#include "vexa/commands/line_map_command.h"

#include <gtest/gtest.h>

namespace zyra {
namespace {

TEST(cmd_MBS, spans_and_their_text) {
  cmd_MBS cmd;
  cmd.set_cellcount(10);
  EXPECT_EQ(cmd.format_setdefault(), "MBS 0,10D");
  // Start 2 and width 3 cover cells 2 to 4: 'S' for the leading cells and 'R' for the last. A span
  // starting at 4 then fails because that cell is taken.
  ASSERT_TRUE(cmd.mark_span(2, 3));
  EXPECT_EQ(cmd.cells(), "DDSSRDDDDD");
  EXPECT_EQ(cmd.encode_cells(64), "2D2S1R5D");
  EXPECT_FALSE(cmd.encode_cells(7));
  EXPECT_FALSE(cmd.mark_span(4, 2));
  EXPECT_FALSE(cmd.mark_span(8, 5));  // outside the cells
  EXPECT_FALSE(cmd.mark_span(-1, 2));
  EXPECT_EQ(cmd.cells(), "DDSSRDDDDD");
  cmd.revert();
  EXPECT_EQ(cmd.cells(), "DDDDDDDDDD");
  ASSERT_TRUE(cmd.mark_span(0, 1));
  cmd.commit();
  cmd.clear_cells();
  cmd.revert();
  EXPECT_EQ(cmd.cells(), "RDDDDDDDDD");
  std::string part;
  EXPECT_EQ(cmd.format_part(0, part), 1);
  EXPECT_EQ(part, "MBS 0,1R9D");
  EXPECT_EQ(cmd.format_part(1, part), 0);
  EXPECT_EQ(cmd_MBS::count_cells("2D2S1R5D"), 10);
  // A count that is missing or 0 stands for one cell, so both runs add 1.
  EXPECT_EQ(cmd_MBS::count_cells("D0S"), 2);
}

TEST(cmd_MBS, long_maps_split_between_whole_runs) {
  cmd_MBS cmd;
  constexpr int32_t k_cells = 2000;
  cmd.set_cellcount(k_cells);
  // Alternate one-cell spans and free runs of 11 cells, so the text has many runs of mixed width.
  for (int32_t start = 0; start + 12 <= k_cells; start += 12) ASSERT_TRUE(cmd.mark_span(start, 1));
  std::string first;
  int32_t parts = cmd.format_part(0, first);
  ASSERT_GT(parts, 1);
  int32_t covered = 0;
  for (int32_t n = 0; n < parts; ++n) {
    std::string text;
    ASSERT_EQ(cmd.format_part(n, text), parts);
    EXPECT_LE(text.size(), cmd_MBS::k_part_limit);
    // Each part names the first cell it covers, so its offset must equal the cells counted in the
    // earlier parts.
    std::string head = "MBS " + std::to_string(covered) + ",";
    ASSERT_EQ(text.substr(0, head.size()), head) << n;
    std::string runs = text.substr(head.size());
    EXPECT_TRUE(runs.back() == 'D' || runs.back() == 'R') << runs;  // never a cut inside a run
    covered += cmd_MBS::count_cells(runs);
  }
  EXPECT_EQ(covered, k_cells);
}

}  // namespace
}  // namespace zyra
