// The register text commands: which texts they are, what they parse to, and what they answer.
#include "viewcore/register_command.h"

#include <gtest/gtest.h>

namespace zyra {
namespace {

struct parse_case {
  const char* text;
  int32_t answer;
  bool write;
  uint32_t address;
  uint32_t value;
  const char* letters;
};

TEST(register_command, parses_reads_writes_and_refuses_bad_tokens) {
  const parse_case cases[] = {
      {"R $1A", ZYRA_OK, false, 0x1A, 0, "x"},
      {"r $1A %d", ZYRAERR_INVALIDPARAM, false, 0x1A, 0, "d"},  // lower case is parsed but never runs
      {"R 26 %dx", ZYRA_OK, false, 26, 0, "dx"},
      {"W 16 1.5 %f", ZYRA_OK, true, 16, 0x3FC00000, "f"},
      {"W 16 $1.5 %f", ZYRAERR_INVALIDPARAM, true, 16, 0, "f"},  // "$" keeps the value hexadecimal
      {"W 16 -1.5 %f", ZYRAERR_INVALIDPARAM, true, 16, 0, "f"},  // a fraction has no sign either
      {"W 16 1e3 %f", ZYRAERR_INVALIDPARAM, true, 16, 0, "f"},
      {"W $10 $ff %x trailing words", ZYRA_OK, true, 16, 0xFF, "x"},
      {"W 16", ZYRAERR_INVALIDPARAM, true, 0, 0, "x"},
      {"R", ZYRAERR_INVALIDPARAM, false, 0, 0, "x"},
      {"R 16 x", ZYRAERR_INVALIDVALUE, false, 0, 0, "x"},
      {"w 16 1", ZYRAERR_INVALIDVALUE, false, 0, 0, "x"},  // as a read, "1" is a format without "%"
      {"R -5", ZYRAERR_INVALIDPARAM, false, 0, 0, "x"},    // no signs
      {"R 1G", ZYRAERR_INVALIDPARAM, false, 0, 0, "x"},
      {"R $", ZYRAERR_INVALIDPARAM, false, 0, 0, "x"},
      {"R 4294967296", ZYRAERR_INVALIDPARAM, false, 0, 0, "x"},  // beyond a register address
      {"R 123456789012345678901234567890123", ZYRAERR_INVALIDPARAM, false, 0, 0, "x"},
  };
  for (const parse_case& c : cases) {
    SCOPED_TRACE(c.text);
    register_command command;
    ASSERT_EQ(parse_register_command(c.text, command).code(), c.answer);
    if (c.answer != ZYRA_OK && c.answer != ZYRAERR_INVALIDPARAM) continue;
    if (c.address == 0) continue;
    EXPECT_EQ(command.write, c.write);
    EXPECT_EQ(command.address, c.address);
    EXPECT_EQ(command.value, c.value);
    EXPECT_EQ(command.letters, c.letters);
  }
}

TEST(register_command, only_texts_beginning_with_a_letter_and_blank_are_commands) {
  EXPECT_TRUE(is_register_command("R 1"));
  EXPECT_TRUE(is_register_command("w 1 2"));
  EXPECT_FALSE(is_register_command("VER"));
  EXPECT_FALSE(is_register_command("RD 1"));
  EXPECT_FALSE(is_register_command("R"));
}

TEST(register_command, answers_show_the_value_once_a_letter) {
  struct answer_case {
    uint32_t address;
    uint32_t value;
    const char* letters;
    const char* text;
  };
  const answer_case cases[] = {
      {0x1A, 0xDEADBEEF, "x", "$001A $DEADBEEF"},
      {26, 26, "dx", "$001A 26 $0000001A"},
      {16, 0x3FC00000, "f", "$0010 1.500000"},
      {16, 0x3FC00000, "G", "$0010 1.5"},
      {16, 0xFFFFFFFF, "d", "$0010 -1"},
      {0x12345, 1, "q", "$12345 %q"},  // an address wider than four digits is shown whole
  };
  for (const answer_case& c : cases) EXPECT_EQ(format_register_answer(c.address, c.value, c.letters), c.text);
}

TEST(register_command, the_answer_stays_within_the_callers_buffer) {
  char answer[6] = {'#', '#', '#', '#', '#', '#'};
  copy_answer("$001A $DEADBEEF", answer, 5);
  EXPECT_STREQ(answer, "$001");
  EXPECT_EQ(answer[5], '#');
}

}  // namespace
}  // namespace zyra
