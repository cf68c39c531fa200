#include "viewcore/legacy_tables.h"

#include <gtest/gtest.h>

#include <vector>

namespace zyra {
namespace {

constexpr int32_t mono12 = 3;
constexpr int32_t mono12p = 5;

TEST(pixeltype_of_datatype, follows_the_data_type_table) {
  struct row {
    uint32_t datatype;
    int32_t pixel_type;  // answered for the data type
    int32_t stored;      // stored into IMAGE PIXEL TYPE
  };
  const row rows[] = {
      {0x1, 1, 1},        {0x2, 2, 2},        {0x10, 1, 0},       {0x20, 2, 0},        {0x400, 41, 41},
      {0x1000, 42, 42},   {0x2000, 1, 1},     {0x4000, 1, 1},     {0x10000, 4097, 0},  {0x20000, 4098, 0},
      {0x40000, 33, 33},  {0x100000, 34, 34}, {0x1000000, 21, 0}, {0x2000000, 22, 22}, {0x4000000, 23, 0},
      {0x10000000, 2, 2}, {0x80000000, 2, 2}, {0x30000000, 0, 0}, {0x8, 0, 0},
  };
  for (const row& r : rows) {
    EXPECT_EQ(pixeltype_of_datatype(r.datatype, mono12p), r.pixel_type) << std::hex << r.datatype;
    EXPECT_EQ(pixeltype_value_of_datatype(r.datatype, mono12p, false), r.stored) << std::hex << r.datatype;
  }
  // The packed data type is what the view delivers besides the listed types.
  EXPECT_EQ(pixeltype_of_datatype(0x4, mono12), mono12);
  EXPECT_EQ(pixeltype_value_of_datatype(0x4, mono12p, false), mono12p);
  // 8-bit frames of the KVX MACRO mode are YUV422, for each 8-bit data type.
  for (uint32_t eight_bit : {0x1u, 0x2000u, 0x4000u}) EXPECT_EQ(pixeltype_value_of_datatype(eight_bit, 0, true), 22);
}

TEST(offered_pixeltypes, lists_each_offered_type_once_in_order) {
  const intset colour_and_mono = offered_pixeltypes(0x40001, 0);
  EXPECT_EQ(std::vector<int32_t>(colour_and_mono.values().begin(), colour_and_mono.values().end()),
            (std::vector<int32_t>{1, 33}));
  EXPECT_EQ(preferred_pixeltype(colour_and_mono.values()), 33);

  const intset every = offered_pixeltypes(0xF2141403, mono12);
  EXPECT_EQ(std::vector<int32_t>(every.values().begin(), every.values().end()),
            (std::vector<int32_t>{1, 2, 3, 22, 33, 34, 41, 42}));
  EXPECT_EQ(preferred_pixeltype(every.values()), 34);

  const intset packed_only = offered_pixeltypes(0x2, mono12p);
  EXPECT_EQ(preferred_pixeltype(packed_only.values()), 2);  // MONO16 comes before the packed types
  EXPECT_TRUE(offered_pixeltypes(0x8, 0).empty());
  EXPECT_EQ(preferred_pixeltype({}), 0);
}

TEST(allowed_bitstypes, by_data_type) {
  EXPECT_EQ(allowed_bitstypes(0x1), 0x5u);
  EXPECT_EQ(allowed_bitstypes(0x2), 0x5u);
  EXPECT_EQ(allowed_bitstypes(0x40000), 0x4u);
  EXPECT_EQ(allowed_bitstypes(0x100000), 0x4u);
  EXPECT_EQ(allowed_bitstypes(0x4), 0u);
  EXPECT_EQ(allowed_bitstypes(0), 0u);
}

}  // namespace
}  // namespace zyra
