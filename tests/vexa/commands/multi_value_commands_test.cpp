/*
 * Covers commands that carry several numbers, a curve or raw bytes in one text. The classes share
 * a pattern: ranges are set for each slot, values are checked against them, and a reply is stored
 * only when it has the numbers its form needs. Most reject a short reply and keep the old values,
 * while the color planes accept one and the position and size command fills in a missing last
 * number. The area command also judges how a pending area relates to the stored one.
 */
#include "vexa/commands/multi_value_commands.h"

#include <gtest/gtest.h>

namespace zyra {
namespace {

TEST(cmd_long2, pairs) {
  cmd_long2 cmd("OPH", prop_group::trigger);
  cmd.set_range(0, 0, 100, 1, 5);
  // One slot with a range is not enough; the pair becomes writable when the second has its range
  // too.
  EXPECT_FALSE(cmd.is_writable());
  cmd.set_range(1, -10, 10, 1, 0);
  EXPECT_TRUE(cmd.is_readable() && cmd.is_writable());
  EXPECT_EQ(cmd.format_setdefault(), "OPH 5,0");
  ASSERT_TRUE(cmd.parse_value("OPH 12,-3").succeeded());
  EXPECT_EQ(cmd.format_set(), "OPH 12,-3");
  EXPECT_FALSE(cmd.needs_send(12, -3));
  EXPECT_TRUE(cmd.needs_send(12, -2));
  // Either number missing fails the whole reply, so the 12 from the good one must survive.
  for (std::string_view bad : {"OPH 12", "OPH ,4", "OPH 4,", "OPH", "DXW 1,2"}) {
    EXPECT_EQ(cmd.parse_value(bad).code(), ZYRAERR_WRONGHANDSHAKE) << bad;
  }
  EXPECT_EQ(cmd.get_current(0), 12);
  reply_cursor range("OPH 1,2");
  EXPECT_EQ(cmd.parse_rangereply(range).code(), ZYRAERR_UNREACH);
}

TEST(cmd_long4, region_values) {
  cmd_long4 cmd;
  for (int slot = 0; slot < 4; ++slot) cmd.set_slotrange(slot, 0, 1000, 0);
  // In region mode a leading 50 is written before the four values and expected back in the reply.
  // It is not one of the values: slot 0 reads 1.
  cmd.set_regionmode();
  EXPECT_EQ(cmd.format_setvalue({1, 2, 3, 4}), "UNQ 50,1,2,3,4");
  // Position plus size may reach the maximum but not pass it: 100 + 900 = 1000 fits, 200 + 900 =
  // 1100 does not. A slot index outside the values reads as -1.
  EXPECT_TRUE(cmd.is_valid({100, 100, 900, 900}));
  EXPECT_FALSE(cmd.is_valid({200, 100, 900, 900}));
  EXPECT_FALSE(cmd.is_valid({0, 0, 1001, 1}));
  ASSERT_TRUE(cmd.parse_value("UNQ 50,1,2,3,4").succeeded());
  EXPECT_EQ(cmd.get_current(3), 4);
  EXPECT_EQ(cmd.get_current(4), -1);
  for (std::string_view bad : {"UNQ 50,1,2,3", "UNQ 50,1,2,,4", "UNQ 50", "UNQ 5"}) {
    EXPECT_EQ(cmd.parse_value(bad).code(), ZYRAERR_WRONGHANDSHAKE) << bad;
  }
  EXPECT_EQ(cmd.get_current(0), 1);
  EXPECT_FALSE(cmd.needs_send({1, 2, 3, 4}));
  EXPECT_TRUE(cmd.needs_send({1, 2, 3, 5}));
}

TEST(cmd_long5, five_values) {
  cmd_long5 cmd;
  ASSERT_TRUE(cmd.parse_value("ECP2 1,2,3,4,5").succeeded());
  EXPECT_EQ(cmd.format_set(), "ECP2 1,2,3,4,5");
  EXPECT_EQ(cmd.parse_value("ECP2 1,2,3,4").code(), ZYRAERR_WRONGHANDSHAKE);
  EXPECT_EQ(cmd.get_current(4), 5);
  EXPECT_EQ(cmd.get_current(5), -1);
}

TEST(cmd_long_real, integer_and_real) {
  cmd_long_real cmd;
  EXPECT_EQ(cmd.format_setvalue(3, 1.5), "ECP 3,1.500000");
  ASSERT_TRUE(cmd.parse_value("ECP 3,1.25").succeeded());
  EXPECT_EQ(cmd.get_int(), 3);
  EXPECT_DOUBLE_EQ(cmd.get_real(), 1.25);
  EXPECT_EQ(cmd.parse_value("ECP 3").code(), ZYRAERR_WRONGHANDSHAKE);
  EXPECT_EQ(cmd.parse_value("ECP 3,").code(), ZYRAERR_WRONGHANDSHAKE);
  EXPECT_FALSE(cmd.needs_send(3, 1.25));
  // Both parts are compared, so a changed real number is enough although the integer is the same.
  EXPECT_TRUE(cmd.needs_send(3, 1.5));
}

TEST(cmd_rgblong, planes) {
  cmd_rgblong cmd("MCG", prop_group::contrast_gain);
  cmd.set_range(0, 2000);
  cmd.set_default_1052();
  EXPECT_EQ(cmd.format_setdefault(), "MCG 1052,1052,1052");
  ASSERT_TRUE(cmd.parse_value("MCG 1, 2 ,3").succeeded());
  EXPECT_TRUE(cmd.equals({1, 2, 3}));
  // Only the first plane is replaced, giving 7, 2, 3; a reply without a number still fails.
  ASSERT_TRUE(cmd.parse_value("MCG 7").succeeded());  // fewer planes keep the others
  EXPECT_TRUE(cmd.equals({7, 2, 3}));
  EXPECT_EQ(cmd.parse_value("MCG").code(), ZYRAERR_WRONGHANDSHAKE);
  EXPECT_TRUE(cmd.is_value_allowed(2000));
  EXPECT_FALSE(cmd.is_value_allowed(2001));
}

TEST(cmd_SDHV, three_or_four_numbers) {
  cmd_SDHV cmd("SDV");
  // The fourth number is left out when it equals the third. A reply of three numbers is read the
  // same way, so the second size becomes 512, and the stored values are then written with four.
  EXPECT_EQ(cmd.format_setvalue({0, 100, 512, 512}), "SDV 0,100,512");
  EXPECT_EQ(cmd.format_setvalue({0, 100, 512, 256}), "SDV 0,100,512,256");
  ASSERT_TRUE(cmd.parse_value("SDV 0,100,512").succeeded());
  EXPECT_EQ(cmd.get_current(cmd_SDHV::second_size), 512);
  EXPECT_EQ(cmd.format_set(), "SDV 0,100,512,512");
  for (std::string_view bad : {"SDV 0,100", "SDV 0", "SDV", "SDV 0,,5,5"}) {
    EXPECT_EQ(cmd.parse_value(bad).code(), ZYRAERR_WRONGHANDSHAKE) << bad;
  }
  EXPECT_EQ(cmd.get_current(4), -1);
  for (int i = 0; i < 4; ++i) cmd.set_entry(i, 0, 1024, 1, 0);
  EXPECT_TRUE(cmd.is_valid({0, 512, 512, 512}));
  // 600 + 512 = 1112 passes the limit of 1024, though each number alone is in range.
  EXPECT_FALSE(cmd.is_valid({600, 0, 512, 512}));
}

TEST(cmd_SAR, defaults_and_validity) {
  cmd_SAR sar;
  EXPECT_EQ(sar.format_setdefault(), "SAR 0,0,640,480,1");
  EXPECT_EQ(sar.get_replywait(), 3500);
  // Position 4 is refused where 8 and 16 pass, a size of 0 is refused, and binning 3 fails where 1
  // and 32 are accepted.
  EXPECT_FALSE(sar.is_valid({.hpos = 4, .vpos = 0, .hsize = 64, .vsize = 64, .binning = 1}));
  EXPECT_FALSE(sar.is_valid({.hpos = 0, .vpos = 0, .hsize = 0, .vsize = 64, .binning = 1}));
  EXPECT_FALSE(sar.is_valid({.hpos = 0, .vpos = 0, .hsize = 64, .vsize = 64, .binning = 3}));
  EXPECT_TRUE(sar.is_valid({.hpos = 8, .vpos = 16, .hsize = 64, .vsize = 64, .binning = 32}));
  EXPECT_TRUE(sar.parse_value("SAR 0,0,640,480,1").succeeded());
}

TEST(cmd_SAR, shrink_mark_follows_the_area) {
  const sar_area current{.hpos = 64, .vpos = 64, .hsize = 256, .vsize = 256, .binning = 1};
  struct row {
    sar_area next;
    bool shrink;
  } rows[] = {
      {{.hpos = 128, .vpos = 128, .hsize = 64, .vsize = 64, .binning = 1}, false},  // inside
      {current, false},
      {{.hpos = 0, .vpos = 64, .hsize = 256, .vsize = 256, .binning = 1}, true},   // shifted
      {{.hpos = 64, .vpos = 64, .hsize = 512, .vsize = 256, .binning = 1}, true},  // larger
      {{.hpos = 128, .vpos = 128, .hsize = 64, .vsize = 64, .binning = 2}, true},  // new binning
      {{.hpos = 0, .vpos = 0, .hsize = 640, .vsize = 480, .binning = 2}, false},   // full sensor
  };
  for (const row& r : rows) {
    cmd_SAR sar;
    sar.store_values(current);
    // The done mark is set first to prove that a new pending area clears it, whether or not that
    // area needs the shrink.
    sar.mark_shrinkdone();
    sar.set_pending(r.next);
    // An area inside the stored one at equal binning needs no shrink. Moving to position 0 leaves
    // the stored span of 64 to 320, so it does. The full sensor is exempt even with new binning.
    EXPECT_EQ(sar.needs_shrink(), r.shrink) << r.next.hpos << "," << r.next.hsize << " b" << r.next.binning;
    EXPECT_FALSE(sar.m_options.has(cmd_option::shrink_done));
    EXPECT_EQ(sar.get_binning(), r.next.binning);
  }
  cmd_SAR sar;
  sar.set_pending(current);
  EXPECT_EQ(sar.format_set(), "SAR 64,64,256,256,1");
  EXPECT_TRUE(sar.confirm_pending(current));
  sar.store_values(current);
  sar.set_pending(current);
  // The pending area equals the stored one, so there is nothing left to confirm and the pending
  // mark is dropped.
  EXPECT_FALSE(sar.confirm_pending(current));
  EXPECT_FALSE(sar.is_pending());
}

TEST(cmd_LTD, curves) {
  cmd_LTD cmd;
  cmd.set_onetable();
  std::vector<ltd_point> line{{0, 0}, {65535, 65535}};
  EXPECT_EQ(cmd.format_pairs(1, line), "LTD 1,0,0,65535,65535");
  EXPECT_TRUE(cmd.is_valid(1, line));
  // With one table only number 1 is valid. A curve needs at least two points, its second
  // coordinate may not fall, as from 10 to 9, and 65535 is the highest coordinate.
  EXPECT_FALSE(cmd.is_valid(2, line));
  EXPECT_FALSE(cmd.is_valid(1, std::vector<ltd_point>{{0, 0}}));
  EXPECT_FALSE(cmd.is_valid(1, std::vector<ltd_point>{{0, 10}, {5, 9}}));
  EXPECT_FALSE(cmd.is_valid(1, std::vector<ltd_point>{{0, 0}, {65536, 1}}));
  EXPECT_TRUE(cmd.needs_send(1, line));
  cmd.set_table(1, line);
  EXPECT_FALSE(cmd.needs_send(1, line));
  cmd.set_defaultcurve({0, 0}, {4095, 4095});
  EXPECT_EQ(cmd.format_setdefault(), "LTD 1,0,0,4095,4095");
}

TEST(cmd_DMX, hex_bytes) {
  cmd_DMX cmd;
  std::vector<uint8_t> bytes{1, 255};
  // The number before the data counts hex digits, not bytes: two bytes give 4. The default of 64
  // digits is therefore 32 bytes, the largest valid count.
  EXPECT_EQ(cmd.format_hexbytes(bytes), "DMX 0,4,01ff");
  EXPECT_EQ(*cmd.format_setdefault(), "DMX 0,64," + std::string(64, '0'));
  EXPECT_TRUE(cmd_DMX::is_valid_count(32));
  EXPECT_FALSE(cmd_DMX::is_valid_count(33));
}

}  // namespace
}  // namespace zyra
