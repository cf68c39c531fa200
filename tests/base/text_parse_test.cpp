#include "base/text_parse.h"
#include "base/byte_buffer.h"
#include "base/vanq_text.h"

#include <gtest/gtest.h>

#include <string>

namespace zyra {
namespace {

TEST(parse_leading_int, reads_as_atoi) {
  EXPECT_EQ(parse_leading_int("12ab"), 12);
  EXPECT_EQ(parse_leading_int("  -42"), -42);
  EXPECT_EQ(parse_leading_int("+7"), 7);
  EXPECT_EQ(parse_leading_int("ab"), 0);
  EXPECT_EQ(parse_leading_int(""), 0);
  EXPECT_EQ(parse_leading_int("-"), 0);
  EXPECT_EQ(parse_leading_int("-2147483648"), INT32_MIN);
  EXPECT_EQ(parse_leading_int("99999999999999999999"), INT32_MAX);
}

TEST(parse_hex, counts_digits_and_stops_out_of_place) {
  std::string_view cursor = "aB09x";
  uint16_t word = 0;
  EXPECT_TRUE(parse_hex16(cursor, word));
  EXPECT_EQ(word, 0xAB09);
  EXPECT_EQ(cursor, "x");

  cursor = "1g23";
  EXPECT_FALSE(parse_hex16(cursor, word));
  EXPECT_EQ(word, 0x1);
  EXPECT_EQ(cursor, "23");

  cursor = "f";
  uint8_t byte = 0;
  EXPECT_FALSE(parse_hex8(cursor, byte));
  EXPECT_TRUE(cursor.empty());
}

TEST(parse_guid_text, reads_every_group_in_text_order) {
  guid_text guid;
  ASSERT_TRUE(parse_guid_text(guid, "0123abCD-4567-89ab-cdef-0123456789AB and more"));
  EXPECT_EQ(guid.data1, 0x0123ABCDu);
  EXPECT_EQ(guid.data2, 0x4567);
  EXPECT_EQ(guid.data3, 0x89AB);
  EXPECT_EQ(guid.data4, (std::array<uint8_t, 8>{0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB}));

  guid_text same;
  ASSERT_TRUE(parse_guid_text(same, "0123ABCD-4567-89AB-CDEF-0123456789ab"));
  EXPECT_TRUE(equal_guid(guid, &same));
  EXPECT_FALSE(equal_guid(guid, nullptr));

  guid_text bad;
  for (const char* text : {"{0123ABCD-4567-89AB-CDEF-0123456789AB}", "0123ABCD-4567-89AB-CDEF0123456789AB",
                           "0123ABCD-4567-89AB-CDEF-0123456789A", "0123ABCD-45G7-89AB-CDEF-0123456789AB", ""})
    EXPECT_FALSE(parse_guid_text(bad, text)) << text;
}

TEST(vanqText, grows_by_its_unit) {
  vanqText text(16);
  EXPECT_TRUE(text.reserve(10));
  EXPECT_EQ(text.capacity(), 16);  // the first buffer: 10 rounded down to units, plus one unit
  EXPECT_TRUE(text.append("0123456789"));
  EXPECT_TRUE(text.append("abcdefghij"));  // past the end: the text and the new bytes in whole units
  EXPECT_EQ(text.capacity(), 32);
  EXPECT_EQ(text.text(), "0123456789abcdefghij");
  EXPECT_EQ(text.appendf("%s\\dark_%d.dat", "C:", 3), 13);
  EXPECT_EQ(text.text(), "0123456789abcdefghijC:\\dark_3.dat");
  EXPECT_EQ(text.appendf(nullptr), 0);

  vanqText whole(16);
  EXPECT_TRUE(whole.reserve(16));
  EXPECT_EQ(whole.capacity(), 32);
}

TEST(vanqText, a_long_append_into_spare_room_still_fits) {
  vanqText text(16);
  ASSERT_TRUE(text.reserve(100));
  EXPECT_EQ(text.capacity(), 112);
  ASSERT_TRUE(text.append(std::string(10, 'a')));
  const std::string tail(110, 'b');
  ASSERT_TRUE(text.append(tail));  // more than fits, though less than a unit beyond the capacity
  EXPECT_GE(text.capacity(), 120);
  EXPECT_EQ(text.text(), std::string(10, 'a') + tail);
}

TEST(vanqText, outside_buffer_never_grows) {
  char buffer[8] = {};
  vanqText text(std::span<char>(buffer), 0);
  EXPECT_FALSE(text.reserve(1));
  EXPECT_TRUE(text.append("abcd"));
  EXPECT_FALSE(text.append("efghi"));
  EXPECT_EQ(text.appendf("%d", 123), 3);
  EXPECT_EQ(text.appendf("%d", 4), -1);  // no room for its terminator
  EXPECT_EQ(text.text(), "abcd123");
}

TEST(vanqText, reads_lines_and_numbers) {
  std::string source = "12 -7\r\nsecond\n\nx";
  vanqText text(std::span<char>(source.data(), source.size()), static_cast<int32_t>(source.size()));
  int32_t value = 0;
  EXPECT_TRUE(text.read_int(value));
  EXPECT_EQ(value, 12);
  EXPECT_FALSE(text.read_int(value));  // a blank is not a number
  char line[16];
  EXPECT_TRUE(text.read_line(line));
  EXPECT_STREQ(line, " -7");
  EXPECT_TRUE(text.read_line(line));
  EXPECT_STREQ(line, "second");
  EXPECT_FALSE(text.read_line(line));  // the empty line
  EXPECT_FALSE(text.read_int(value));
  EXPECT_EQ(text.read_position(), static_cast<int32_t>(source.size()) - 1);

  char small[3];
  std::string longer = "abcdef";
  vanqText cut(std::span<char>(longer.data(), longer.size()), 6);
  EXPECT_TRUE(cut.read_line(small));
  EXPECT_EQ(std::string_view(small, 3), "abc");
}

TEST(bytebuf, hands_out_zeroed_bytes) {
  bytebuf buffer(4);
  buffer.data()[0] = std::byte{7};
  std::span<std::byte> reused = buffer.ensure(2);
  EXPECT_EQ(reused.size(), 2u);
  EXPECT_EQ(buffer.size(), 4u);
  EXPECT_EQ(reused[0], std::byte{0});
  EXPECT_EQ(buffer.ensure(10).size(), 10u);
  buffer.clear();
  EXPECT_EQ(buffer.size(), 0u);
}

}  // namespace
}  // namespace zyra
