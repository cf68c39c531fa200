/*
 * Checks how cmd_DXS turns image bytes into a compact text of flag changes and applies such a text
 * to its map. Encoding compares an image with the stored map, so the same image gives different
 * texts depending on what was decoded before. The map size must be set first.
 */
#include "vexa/commands/flag_map_command.h"

#include <gtest/gtest.h>

#include <vector>

namespace zyra {
namespace {

// Image data of `elements` four-byte elements in four rows, with the listed elements set.
std::vector<uint8_t> image_with(size_t elements, std::initializer_list<size_t> set) {
  std::vector<uint8_t> image(elements * 4 * 4, 0);
  // Only the first byte of the element in the first row is set, which is enough to flag it.
  for (size_t e : set) image[e * 4] = 1;
  return image;
}

// Four elements share one digit with the first as the highest bit: element 0 gives 8, elements 1
// and 2 give 4 + 2 = 6. A "." ends the text with no further changes, and "_" marks all the rest as
// changed.
TEST(cmd_DXS, encodes_changes_against_the_map) {
  cmd_DXS cmd;
  cmd.set_mapsize(8 * 4);
  EXPECT_EQ(cmd.encode_map(image_with(8, {0})), "8.");
  cmd.set_mapsize(16 * 4);
  std::vector<uint8_t> all = image_with(16, {});
  for (size_t e = 0; e < 16; ++e) all[e * 4 + 3 * 16 * 4] = 1;  // set in the last row
  EXPECT_EQ(cmd.encode_map(all), "_");
  EXPECT_EQ(cmd.format_map(image_with(16, {1, 2})), "DXS 6.");
  EXPECT_FALSE(cmd.encode_map(std::vector<uint8_t>(10, 0)));  // shorter than the map
}

// A run counts groups of four flags. 17 clear groups split into U for 16 and 0 for one more; 200
// start with y for 128, leaving 72 for q and M.
TEST(cmd_DXS, runs_by_length) {
  struct row {
    int64_t groups;
    bool set;
    std::string_view text;
  } rows[] = {{1, false, "0"},   {1, true, "F"},   {2, false, "G"}, {16, false, "U"},  {16, true, "k"},
              {17, false, "U0"}, {32, false, "m"}, {32, true, "n"}, {128, false, "y"}, {200, false, "yqM"}};
  for (const row& r : rows) {
    std::string text;
    encode_base62_digit(text, r.set, r.groups, false);
    EXPECT_EQ(text, r.text) << r.groups;
  }
  std::string long_run;
  encode_base62_digit(long_run, false, 40, true);
  EXPECT_EQ(long_run, "V0M");
}

TEST(cmd_DXS, decoding_round_trips_and_stops_at_the_map_end) {
  cmd_DXS cmd;
  constexpr size_t k_elements = 1024;
  cmd.set_mapsize(k_elements * 4);
  std::vector<uint8_t> image = image_with(k_elements, {3, 5, 200, 201, 202, 203});
  for (size_t e = 400; e < 900; ++e) image[e * 4] = 1;
  for (bool long_runs : {false, true}) {
    // Without clearing, the second pass would find nothing to change and encode just ".".
    cmd.clear_map();
    cmd.m_longRunMode = long_runs;
    std::optional<std::string> code = cmd.format_map(image);
    ASSERT_TRUE(code);
    ASSERT_TRUE(cmd.decode_map(*code).succeeded());
    EXPECT_EQ(cmd.encode_map(image), ".") << *code;  // nothing left to change
  }
  cmd.clear_map();
  // 600 digits describe 2400 elements, but the map must keep its 1024.
  ASSERT_TRUE(cmd.decode_map("DXS " + std::string(600, 'F') + "_").succeeded());  // longer than the map
  EXPECT_EQ(cmd.flag_map().size(), k_elements);
  cmd.clear_map();
  EXPECT_EQ(cmd.decode_map("DXW 8").code(), ZYRAERR_WRONGHANDSHAKE);  // another command's reply
  EXPECT_EQ(cmd.flag_map()[0], 0);
  ASSERT_TRUE(cmd.decode_map("DXS 8*8").succeeded());
  EXPECT_EQ(cmd.flag_map()[0], 1);
  EXPECT_EQ(cmd.flag_map()[4], 0);  // stopped at the foreign character
  EXPECT_TRUE(cmd.text_matches("DXS ."));
  EXPECT_FALSE(cmd.text_matches("DXS _"));
  EXPECT_FALSE(cmd.format_setdefault());
}

}  // namespace
}  // namespace zyra
