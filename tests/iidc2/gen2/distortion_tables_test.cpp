// The confocal unit's correction text and the remap it becomes, against texts written here the way
// the unit stores them and frames resampled by the frame copier.
#include "iidc2/gen2/distortion_tables.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <string>

#include "frames/copy_kernels.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

std::string hex(uint32_t value, int digits) {
  std::string text(static_cast<size_t>(digits), '0');
  for (int k = digits - 1; k >= 0; --k, value >>= 4) text[static_cast<size_t>(k)] = "0123456789ABCDEF"[value & 0xF];
  return text;
}

struct table_text {
  int32_t columns = 0;  // R
  int32_t rows = 0;     // C
  int32_t digit = 1;
  std::vector<double> values;  // C row triples, then R column triples
};

// The text of a subunit in the unit's order of characters, before its groups are turned round.
std::string unit_text(const std::vector<table_text>& tables, bool single = true) {
  std::string body;
  for (const table_text& t : tables) {
    body += "DIST0001001C0000" + hex(t.columns, 4) + hex(t.rows, 4) + "000" + std::to_string(t.digit);
    for (double v : t.values) {
      body += single ? hex(std::bit_cast<uint32_t>(static_cast<float>(v)), 8) : hex(static_cast<uint32_t>(v), 4);
    }
  }
  const std::string length = hex(static_cast<uint32_t>(body.size()), 8);
  return std::string("VTRC") + (single ? "2.00" : "1.00") + "0014" + length + body;
}

// The unit's memory: texts at device addresses, each group of four bytes stored turned round.
struct unit_memory {
  std::map<uint32_t, std::string> texts;
  int32_t reads = 0;
  bool operator()(uint32_t address, std::span<uint8_t> page) {
    ++reads;
    for (const auto& [base, text] : texts) {
      if (address < base || address - base >= text.size() + k_distortionPageBytes) continue;
      const size_t from = address - base;
      for (size_t k = 0; k < page.size() && from + k < text.size(); ++k) {
        const size_t at = from + k;
        const size_t turned = at - at % 4 + 3 - at % 4;
        page[k] = turned < text.size() ? static_cast<uint8_t>(text[turned]) : 0;
      }
      return true;
    }
    return true;  // unwritten memory reads as zeros
  }
};

// A table whose positions are x = column + shift and y = row: each triple (0, 0, c).
table_text shifted_table(int32_t columns, int32_t rows, double shift, int32_t digit) {
  table_text t{.columns = columns, .rows = rows, .digit = digit};
  for (int32_t j = 0; j < rows; ++j) t.values.insert(t.values.end(), {0, 0, static_cast<double>(j)});
  for (int32_t i = 0; i < columns; ++i) t.values.insert(t.values.end(), {0, 0, i + shift});
  return t;
}

std::optional<std::vector<distortion_coefficients>> read_unit(unit_memory& memory, uint32_t subunit = 0,
                                                              int32_t scanLines = 960, int32_t width = 8) {
  return read_distortion_text(subunit, scanLines, width, std::ref(memory));
}

TEST(distortion_text, HalfPrecisionValues) {
  EXPECT_EQ(half_bits_to_real(0x3C00), 1.0);
  EXPECT_EQ(half_bits_to_real(0xC000), -2.0);
  EXPECT_EQ(half_bits_to_real(0x0001), std::ldexp(1.0, -24));
  EXPECT_EQ(half_bits_to_real(0x7C00), 65536.0) << "exponent 31 is an ordinary exponent";
}

// The text of both formats, one table of R = 4, C = 2 and a last one of 240 rows with digit 2,
// read across pages; the last table ends the read.
TEST(distortion_text, ReadsTablesOfBothFormats) {
  for (const bool single : {true, false}) {
    table_text first{.columns = 4, .rows = 2, .digit = 1, .values = std::vector<double>(18, 0x3C00)};
    if (!single) first.values[0] = 0xC000;
    table_text last = shifted_table(2, 240, 0, 2);
    if (!single) std::fill(last.values.begin(), last.values.end(), 0x0001);
    unit_memory memory;
    memory.texts[distortion_text_base(0)] = unit_text({first, last}, single);
    const auto tables = read_unit(memory);
    ASSERT_TRUE(tables.has_value()) << single;
    ASSERT_EQ(tables->size(), 2u);
    EXPECT_EQ((*tables)[0].columns, 4);
    EXPECT_EQ((*tables)[0].rows, 2);
    EXPECT_EQ((*tables)[1].digit, 2);
    if (single) {
      EXPECT_EQ((*tables)[0].values[0], static_cast<double>(static_cast<float>(0x3C00)));
      EXPECT_EQ((*tables)[1].values[3 * 7 + 2], 7.0);
    } else {
      EXPECT_EQ((*tables)[0].values[0], -2.0);
      EXPECT_EQ((*tables)[0].values[1], 1.0);
      EXPECT_EQ((*tables)[1].values[5], std::ldexp(1.0, -24));
    }
    const size_t pages = (memory.texts.begin()->second.size() + k_distortionPageBytes - 1) / k_distortionPageBytes;
    EXPECT_EQ(memory.reads, static_cast<int32_t>(pages)) << "the last table ends the read";
  }
}

// Malformed texts: each fails the read, and none reads for ever.
TEST(distortion_text, MalformedTextsFail) {
  const table_text last = shifted_table(2, 240, 0, 2);
  const table_text four_by_two = shifted_table(4, 2, 0, 1);  // 18 values
  struct row {
    const char* what;
    std::string text;
  };
  table_text short_table = four_by_two;
  short_table.values.pop_back();
  table_text nan_table = four_by_two;
  nan_table.values[4] = std::numeric_limits<double>::quiet_NaN();
  table_text narrow = shifted_table(1, 240, 0, 2);
  table_text huge = shifted_table(3000, 240, 0, 2);  // 3 x 3240 values, more than 3 x (960 + 8)
  std::string bad_length = unit_text({four_by_two, last});
  bad_length[12 + 7] = bad_length[12 + 7] == '0' ? '1' : '0';
  std::string zero_header = unit_text({four_by_two, last});
  zero_header.replace(20 + 8, 4, "0000");
  std::string bad_version = unit_text({four_by_two, last});
  bad_version.replace(4, 4, "3.00");
  const std::vector<row> rows = {
      {"a table with 17 of its 18 values", unit_text({short_table, last})},
      {"a seventh table",
       unit_text({four_by_two, four_by_two, four_by_two, four_by_two, four_by_two, four_by_two, last})},
      {"a coordinate that is not a number", unit_text({nan_table, last})},
      {"a table of one column", unit_text({narrow})},
      {"a table larger than the channel", unit_text({huge})},
      {"a length that does not match", bad_length},
      {"a table header of length 0", zero_header},
      {"a format other than 1.0 and 2.0", bad_version},
      {"no last table", unit_text({four_by_two})},
  };
  for (const row& r : rows) {
    unit_memory memory;
    memory.texts[distortion_text_base(0)] = r.text;
    std::optional<std::vector<distortion_coefficients>> tables = read_unit(memory);
    if (tables) {
      std::vector<std::array<double, 2>> positions;
      tables = distortion_coordinate_map((*tables)[0], positions) ? tables : std::nullopt;
    }
    EXPECT_FALSE(tables.has_value()) << r.what;
    EXPECT_LT(memory.reads, 100) << r.what;
  }
}

// An empty subunit 0 (both places are one) reads twice and fails; a subunit whose text starts
// without a table is read at its other place, which must hold the file tag.
TEST(distortion_text, SwitchesToTheOtherPlaceOnce) {
  unit_memory empty;
  EXPECT_FALSE(read_unit(empty).has_value());
  EXPECT_EQ(empty.reads, 2);

  const std::string text = unit_text({shifted_table(2, 240, 0, 2)});
  unit_memory moved;
  moved.texts[distortion_text_base(1)] = "0000111122223333";
  moved.texts[distortion_text_alternative_base(1)] = text;
  EXPECT_TRUE(read_unit(moved, 1).has_value());

  unit_memory lost;
  lost.texts[distortion_text_base(1)] = "0000111122223333";
  lost.texts[distortion_text_alternative_base(1)] = text.substr(4);
  EXPECT_FALSE(read_unit(lost, 1).has_value());
}

// Worked by hand: R = 4, C = 2, x = i + 0.5 clamped to [0, 2], y = j clamped to [0, 0]. Column 0
// mixes source columns 0 and 1 half and half; columns 2 and 3 take column 2 whole.
TEST(distortion_remap, RecordsAtFullAndHalfScaleAndMirrored) {
  table_text text = shifted_table(4, 2, 0.5, 1);
  distortion_coefficients table{.columns = 4, .rows = 2, .digit = 1, .values = text.values};
  std::vector<std::array<double, 2>> positions;
  ASSERT_TRUE(distortion_coordinate_map(table, positions));
  EXPECT_EQ(positions[1][0], 1.5);
  EXPECT_EQ(positions[4 + 3][0], 2.0);
  EXPECT_EQ(positions[4 + 3][1], 0.0);

  distortiontable full;
  ASSERT_TRUE(fill_distortion_record(table, positions, 1, false, false, full));
  EXPECT_EQ(full.rows, 4);
  EXPECT_EQ(full.columns, 2);
  EXPECT_EQ(full.index_at(1, 1), 1 + 4 * 0);
  EXPECT_EQ(full.index_at(3, 0), 2);
  EXPECT_EQ(std::vector<double>(full.weights.begin(), full.weights.begin() + 4), (std::vector<double>{0.5, 0.5, 0, 0}));

  // Half scale: R' = 2, C' = 1; element 1 is full element (0, 2): x = 2 / 2 = 1.
  distortiontable half;
  ASSERT_TRUE(fill_distortion_record(table, positions, 2, false, false, half));
  EXPECT_EQ(half.rows, 2);
  EXPECT_EQ(half.columns, 1);
  EXPECT_EQ(half.index_at(0, 0), 0);
  EXPECT_EQ(half.index_at(1, 0), 1);
  EXPECT_EQ(std::vector<double>(half.weights.begin(), half.weights.begin() + 4),
            (std::vector<double>{0.75, 0.25, 0, 0}));

  // Both mirrors, C = 3: element (row 0, column 1), source (0, 1) with fractions (0.5, 0.25), lands
  // at row 2, column 2 with source 4 - 1 - 1 + 4 x (3 - 1 - 0) and its weights reversed.
  table_text slanted = shifted_table(4, 3, 0.5, 1);
  slanted.values[2] = 0.25;  // row 0: y = 0.25
  distortion_coefficients both{.columns = 4, .rows = 3, .digit = 1, .values = slanted.values};
  ASSERT_TRUE(distortion_coordinate_map(both, positions));
  distortiontable mirrored;
  ASSERT_TRUE(fill_distortion_record(both, positions, 1, true, true, mirrored));
  EXPECT_EQ(mirrored.index_at(2, 2), 2 + 4 * 2);
  const double fx = 0.5, fy = 0.25;
  const std::vector<double> reversed = {fy * fx, (1 - fx) * fy, (1 - fy) * fx, (1 - fy) * (1 - fx)};
  EXPECT_EQ(
      std::vector<double>(mirrored.weights.begin() + 4 * (2 + 4 * 2), mirrored.weights.begin() + 4 * (2 + 4 * 2) + 4),
      reversed);
}

TEST(distortion_remap, TableOfEachScanSetting) {
  EXPECT_EQ(distortion_table_for(960, 1), 0);
  EXPECT_EQ(distortion_table_for(480, 1), 1);
  EXPECT_EQ(distortion_table_for(480, 2), 4);
  EXPECT_EQ(distortion_table_for(240, 2), 5);
  EXPECT_FALSE(distortion_table_for(960, 0).has_value());
  EXPECT_FALSE(distortion_table_for(240, 3).has_value());
}

// The records of subunits 0 and 2, four columns each, laid side by side in a frame of 8 columns
// and 960 rows; a frame with pixel (x, y) = 100 x + y % 50 in its own subunit's columns comes out
// as worked by hand from x = i + 0.5.
class capture_remap : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int32_t k = 0; k < k_distortionTablesPerSubunit; ++k) {
      const int32_t rows = k == 0 || k == 3 ? 960 : (k == 1 || k == 4 ? 480 : 240);
      const table_text text = shifted_table(4, rows, 0.5, 1);
      const distortion_coefficients table{.columns = 4, .rows = rows, .digit = 1, .values = text.values};
      std::vector<std::array<double, 2>> positions;
      ASSERT_TRUE(distortion_coordinate_map(table, positions));
      for (const int32_t u : {0, 2}) {
        for (int32_t s = 0; s < 2; ++s) {
          ASSERT_TRUE(fill_distortion_record(table, positions, s + 1, false, false,
                                             records[static_cast<size_t>(distortion_record_number(u, k, s))]));
        }
      }
    }
  }

  // The frame through the copier's resampling; each output sample.
  std::vector<uint16_t> resample(int32_t scanLines, int32_t zoom, int32_t binning) {
    const int32_t width = 8;
    const int32_t height = scanLines / binning;
    framecopier copier;
    EXPECT_EQ(copier.set_geometry({.size = 28, .frame_width = width, .frame_height = height, .pixel_kind = 2}),
              ZYRA_OK);
    remap_tables tables;
    EXPECT_EQ(copier.alloc_remap(width, height, {scanLines, zoom, binning}, tables), ZYRA_OK);
    const capture_remap_request request{.frameWidth = width,
                                        .frameHeight = height,
                                        .scanLines = scanLines,
                                        .zoom = zoom,
                                        .binning = binning,
                                        .subunitWidths = {4 / (binning > 1 ? 2 : 1), 0, 4 / (binning > 1 ? 2 : 1), 0}};
    EXPECT_EQ(build_capture_remap(records, request, tables), ZYRA_OK);
    std::vector<uint8_t> frame(static_cast<size_t>(width) * height * 2);
    const int32_t F = request.subunitWidths[0];
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        store_u16(frame.data() + 2 * (static_cast<size_t>(y) * width + x),
                  static_cast<uint16_t>(100 * (x % F) + y % 50));
      }
    }
    std::vector<uint8_t> out(frame.size());
    copier.copy_region(static_cast<uint32_t>(frame_path::plain), out.data(), 2 * width, frame.data(), 2 * width,
                       {.width = width, .height = height}, {.processing = copy_processing::remap});
    std::vector<uint16_t> samples(out.size() / 2);
    for (size_t k = 0; k < samples.size(); ++k) samples[k] = load_u16(out.data() + 2 * k);
    return samples;
  }

  std::array<distortiontable, k_distortionRecords> records;
};

TEST_F(capture_remap, ZoomOneAndTwoResampleEachSubunit) {
  for (const auto& [lines, zoom] : {std::pair{960, 1}, std::pair{480, 2}}) {
    const std::vector<uint16_t> out = resample(lines, zoom, 1);
    for (const int32_t y : {0, 17, lines - 2, lines - 1}) {
      const int32_t source = std::min(y, lines - 2) % 50;  // y is clamped to C - 2
      for (const int32_t h : {0, 4}) {
        const uint16_t* row = out.data() + static_cast<size_t>(y) * 8 + h;
        EXPECT_EQ(row[0], 50 + source) << lines << " row " << y;  // half of columns 0 and 1
        EXPECT_EQ(row[1], 150 + source);
        EXPECT_EQ(row[2], 200 + source);  // x = 2.5 and 3.5 clamp to 2
        EXPECT_EQ(row[3], 200 + source);
      }
    }
  }
}

// Binning 2 takes the half-scale record: two columns a subunit, x = 0.25 and 1.
TEST_F(capture_remap, BinningTwoTakesTheHalfRecord) {
  const std::vector<uint16_t> out = resample(960, 1, 2);
  for (const int32_t y : {0, 100, 479}) {
    const uint16_t* row = out.data() + static_cast<size_t>(y) * 8;
    EXPECT_EQ(row[0], 25 + y % 50) << y;  // 0.75 of column 0 and 0.25 of column 1
    EXPECT_EQ(row[1], 100 + y % 50);
    EXPECT_EQ(row[2], 25 + y % 50) << "subunit 2 follows subunit 0 at column 2";
    EXPECT_EQ(row[3], 100 + y % 50);
  }
}

TEST_F(capture_remap, SettingsWithoutAWholeRecordAreRefused) {
  const auto refused = [&](capture_remap_request request, std::span<const distortiontable> from) {
    framecopier copier;
    remap_tables tables;
    EXPECT_EQ(copier.alloc_remap(8, 960, {0, 0, 0}, tables), ZYRA_OK);
    for (int32_t* column : tables.columns) column[0] = -7;
    const result built = build_capture_remap(from, request, tables);
    EXPECT_EQ(tables.columns[0][0], -7) << "nothing written";
    return built.code() == ZYRAERR_NOCORRECTIONDATA;
  };
  const capture_remap_request good{
      .frameWidth = 8, .frameHeight = 960, .scanLines = 960, .zoom = 1, .binning = 1, .subunitWidths = {4, 0, 4, 0}};
  capture_remap_request zoom0 = good;
  zoom0.zoom = 0;
  capture_remap_request binning4 = good;
  binning4.binning = 4;
  capture_remap_request subunit1 = good;
  subunit1.subunitWidths = {4, 4, 0, 0};  // subunit 1 has no records
  capture_remap_request wide = good;
  wide.subunitWidths = {6, 0, 2, 0};  // wider than its record
  EXPECT_TRUE(refused(zoom0, records));
  EXPECT_TRUE(refused(binning4, records));
  EXPECT_TRUE(refused(subunit1, records));
  EXPECT_TRUE(refused(wide, records));
  EXPECT_TRUE(refused(good, std::span(records).first(10)));
}

}  // namespace
}  // namespace zyra
