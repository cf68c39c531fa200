/*
 * Checks the functions that interpret a described camera's raw data: the comma-separated
 * description, the capability and geometry words of its record, and the trigger codes. No camera
 * or bridge takes part; each test builds a record or text by hand and compares the result. Trigger
 * conversion is tested in both directions, from a mode, source and active setting to a code and
 * back.
 */
#include "flatpanel/described/camera_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "flatpanel/described/trigger_codes.h"
#include "viewcore/property_ids.h"

namespace zyra {
namespace {

TEST(described_record, description_fields_are_cut_to_their_members) {
  const std::string six = "V,M,1.0,D,X,123";
  const camera_description d = split_description(six);
  EXPECT_EQ(d.vendor, "V");
  EXPECT_EQ(d.model, "M");
  EXPECT_EQ(d.cameraVersion, "1.0");
  EXPECT_EQ(d.driverVersion, "D");
  // The serial is the sixth field; the fifth, X here, is passed over.
  EXPECT_EQ(d.serial, "123");
  EXPECT_TRUE(split_description(std::string("V,M,1.0,D,X")).serial.empty());
  // 256 bytes with no terminator: the text ends with them.
  std::string full = "V,M," + std::string(40, '9') + ",D,X,";
  // The head takes 4 + 40 + 5 = 49 bytes, so 207 letters fill the block to its 256.
  full += std::string(k_description_bytes - full.size(), 'S');
  const camera_description cut = split_description(std::span<const char>(full.data(), k_description_bytes));
  // The version keeps 15 of its 40 digits, while the serial below keeps its full length.
  EXPECT_EQ(cut.cameraVersion, std::string(15, '9'));
  EXPECT_EQ(cut.serial.size(), k_description_bytes - std::string("V,M," + std::string(40, '9') + ",D,X,").size());
}

TEST(described_record, trigger_capabilities) {
  // An empty capability word falls back to 0x8 and 0x800 instead of offering no trigger.
  EXPECT_EQ(read_trigger_caps(0, false).area, 0x808U);
  const trigger_caps all = read_trigger_caps(0x3FC, false);
  EXPECT_EQ(all.area, 0x1U | 0x8 | 0x800 | 0x1000 | 0x2000 | 0x2 | 0x200);
  EXPECT_EQ(all.tdi, 0x30000U);
  // Line models take software triggers only in LINE mode.
  const trigger_caps line = read_trigger_caps(0x4C, true);
  EXPECT_EQ(line.area, 0x1U | 0x800);
  EXPECT_EQ(line.line, 0x1U | 0x8 | 0x800 | 0x2);
}

TEST(described_record, line_bundles_and_multiline_regions) {
  // The bits of the word are heights themselves: 0x600 is 512 and 1024. Of the two only 1024
  // reaches the 1000 rows.
  camera_record record{.height = 1000, .lineBundleHeights = 0x600};
  EXPECT_EQ(line_bundle_limit(record, "1.5"), 1024);
  record.lineBundleHeights = 0x100;  // 256 only: below the height
  EXPECT_FALSE(line_bundle_limit(record, "1.5").has_value());
  record = {.height = 4, .multilineOffset = 2, .multilineExtra = 3};
  // At version 2.02 the limit is the sum 4 + 2 + 3 of height, offset and extra, and no bundle
  // height is needed.
  EXPECT_EQ(line_bundle_limit(record, "2.02"), 9);
  struct region_case {
    int32_t rows, offset, extra, regions;
  } cases[] = {{9, 2, 2, 3}, {20, 10, 10, 4}, {1, 5, 5, 0}, {2, 5, 5, 0}, {9, 1, 0, 0}, {0, 5, 5, 0}};
  for (const region_case& c : cases) {
    record = {.multilineRows = c.rows, .multilineOffset = c.offset, .multilineExtra = c.extra};
    EXPECT_EQ(multiline_regions(record), c.regions) << c.rows;
  }
  // 1360 is a multiple of 8, while 1020 leaves a remainder of 4 and so falls back to single
  // pixels.
  EXPECT_EQ(subarray_unit(1360), 8);
  EXPECT_EQ(subarray_unit(1020), 1);
  // The record's offset from version 2 on or when it gives one, else the older model's own.
  struct offset_case {
    const char* model;
    const char* version;
    int32_t recorded, offset;
  } offsets[] = {{"Z6120-934A", "1.50", 0, 4},
                 {"Z6120-932", "1.50", 0, 0},
                 {"Z6120-931", "1.50", 3, 3},
                 {"Z6120-931", "2.02", 0, 0},
                 {"Z6120-931", "1.50", 0, 2}};
  for (const offset_case& c : offsets) {
    record = {.multilineOffset = c.recorded};
    EXPECT_EQ(multiline_offset(record, c.version, c.model), c.offset) << c.model << " " << c.version;
  }
}

TEST(described_trigger, codes_of_each_combination) {
  namespace source = propvalue::trigger_source;
  namespace active = propvalue::trigger_active;
  namespace mode = propvalue::trigger_mode;
  struct code_case {
    bool tdi;
    // Goes into the TDI word or the area word according to the flag above; the other word is
    // passed as 0.
    uint32_t caps;
    trigger_trio trio;
    // 0 means that no code fits the combination.
    int32_t code;
    // The conversion may replace the active setting with one the sensor offers. With 0x1801,
    // syncreadout is not offered, so it becomes edge and gives code 3. The setting can change even
    // when the code is 0, as with 0x3001.
    int32_t activeAfter;
  } cases[] = {
      {false, 0x808, {mode::normal, source::internal, active::edge}, 1, active::edge},
      {false, 0x808, {mode::normal, source::software, active::edge}, 2, active::edge},
      {false, 0x808, {mode::normal, source::external, active::edge}, 3, active::edge},
      {false, 0x1001, {mode::normal, source::external, active::level}, 4, active::level},
      {false, 0x2001, {mode::normal, source::external, active::syncreadout}, 5, active::syncreadout},
      {false, 0x3, {mode::start, source::software, active::edge}, 6, active::edge},
      {false, 0x201, {mode::start, source::external, active::edge}, 7, active::edge},
      {false, 0x203, {mode::start, source::external, active::edge}, 7, active::edge},
      {false, 0x1801, {mode::normal, source::external, active::level}, 0, active::level},
      {false, 0x1801, {mode::normal, source::external, active::syncreadout}, 3, active::edge},
      {false, 0x2801, {mode::normal, source::external, active::level}, 3, active::edge},
      {false, 0x3001, {mode::normal, source::external, active::edge}, 0, active::syncreadout},
      {false, 0x3801, {mode::normal, source::external, active::level}, 0, active::level},
      {false, 0x1, {mode::normal, source::software, active::edge}, 0, active::edge},
      {true, 0x30000, {mode::normal, source::external, active::edge}, 9, active::edge},
      {true, 0x30000, {mode::normal, source::internal, active::edge}, 8, active::edge},
      {true, 0x0, {mode::normal, source::internal, active::edge}, 0, active::edge},
  };
  for (const code_case& c : cases) {
    // A copy, because the conversion writes to the trio it is given.
    trigger_trio trio = c.trio;
    const uint32_t area = c.tdi ? 0 : c.caps;
    const uint32_t tdi = c.tdi ? c.caps : 0;
    EXPECT_EQ(trigger_to_code(c.tdi, area, tdi, trio), c.code) << std::hex << c.caps << " " << c.trio.source;
    EXPECT_EQ(trio.active, c.activeAfter) << std::hex << c.caps;
  }
  // What a code does not determine is taken from the remembered trio: code 1 returns it whole and
  // code 9 keeps its syncreadout, while code 4 brings its own level.
  const trigger_trio remembered{mode::normal, source::internal, active::syncreadout};
  EXPECT_EQ(trigger_code_to_trio(false, 1, remembered), remembered);
  EXPECT_EQ(trigger_code_to_trio(false, 4, remembered), (trigger_trio{mode::normal, source::external, active::level}));
  EXPECT_EQ(trigger_code_to_trio(true, 9, remembered),
            (trigger_trio{mode::normal, source::external, active::syncreadout}));
  // Codes 8 and 9 belong to TDI, so outside it 8 has no meaning.
  EXPECT_FALSE(trigger_code_to_trio(false, 8, remembered).has_value());
}

}  // namespace
}  // namespace zyra
