/*
 * Checks the rules that turn camera codes into the view's own terms and back: test patterns and
 * modes with their record slots, the stage count taken from two times, and the pixel format code
 * for a link. Each test calls the functions directly with literal values, so no camera or view is
 * set up and no state passes between tests.
 */
#include "linesensor/gen2iidc2/view_rules.h"

#include <gtest/gtest.h>

namespace zyra {
namespace {

// Neighbouring kinds share a slot (4 and 5 both give 1), and the kinds jump from 7 to 10 while the
// types run on from 7 to 8.
TEST(test_pattern_rules, kinds_types_and_slots_meet) {
  struct row {
    int32_t kind;
    int32_t type;
    std::optional<int32_t> slot;
  };
  const row rows[] = {{1, 0, std::nullopt}, {2, 2, 0},  {3, 3, 0},           {4, 4, 1}, {5, 5, 1}, {6, 6, 2}, {7, 7, 2},
                      {10, 8, 3},           {11, 9, 3}, {8, 0, std::nullopt}};
  for (const row& r : rows) {
    EXPECT_EQ(test_pattern_type_of_kind(r.kind), r.type) << r.kind;
    EXPECT_EQ(test_pattern_slot(r.kind), r.slot) << r.kind;
    // Kinds 1 and 8 both give type 0, so type 0 has no single way back.
    if (r.type != 0) {
      EXPECT_EQ(test_pattern_kind_of_type(r.type), r.kind) << r.type;
    }
  }
  // Types 1 and 10 lie just outside the range 2 to 9, and 0 says that no kind belongs to them.
  EXPECT_EQ(test_pattern_kind_of_type(1), 0);
  EXPECT_EQ(test_pattern_kind_of_type(10), 0);
}

TEST(mode_slot_rules, area_line_and_tdi_keep_records) {
  EXPECT_EQ(mode_slot_of(1), line_mode_slot::area);
  EXPECT_EQ(mode_slot_of(3), line_mode_slot::line);
  EXPECT_EQ(mode_slot_of(4), line_mode_slot::tdi);
  EXPECT_FALSE(mode_slot_of(2).has_value());
  EXPECT_FALSE(mode_slot_of(19).has_value());
  EXPECT_EQ(mode_slot_in_effect(3), line_mode_slot::line);
  EXPECT_EQ(mode_slot_in_effect(4), line_mode_slot::tdi);
  // A mode without a slot of its own falls back to the area slot here, where mode_slot_of gives
  // none.
  EXPECT_EQ(mode_slot_in_effect(19), line_mode_slot::area);
}

TEST(tdi_stage_count, whole_exposure_over_whole_interval_at_least_one) {
  EXPECT_EQ(tdi_stage_count(6400.0, 100.0), 64);
  EXPECT_EQ(tdi_stage_count(6499.9, 100.9), 64);  // both truncate first
  EXPECT_EQ(tdi_stage_count(6400.0, 0.0), 1);
  EXPECT_EQ(tdi_stage_count(6400.0, 0.5), 1);  // an interval that truncates to 0 divides nothing
  EXPECT_EQ(tdi_stage_count(50.0, 100.0), 1);  // shorter than one interval
  EXPECT_EQ(tdi_stage_count(std::nullopt, 100.0), 1);
  EXPECT_EQ(tdi_stage_count(6400.0, std::nullopt), 1);
  // The quotient is too large for an int32_t, so the count falls back to 1.
  EXPECT_EQ(tdi_stage_count(1e300, 1.0), 1);
}

// The 12-bit variant changes type 3 alone (0x320C becomes 0x210, type 2 stays 0x30C). A line
// format adds 0x40000000 on the coaxial link but leaves the USB code as it is.
TEST(device_format_code, by_link_type_and_format) {
  struct row {
    int32_t type;
    pixel_format_choice choice;
    uint32_t code;
  };
  constexpr pixel_format_choice usb{};
  constexpr pixel_format_choice coax{.link = link_kind::coaxial};
  constexpr pixel_format_choice coax_variant{.link = link_kind::coaxial, .packed12Variant = true};
  constexpr pixel_format_choice coax_line{.link = link_kind::coaxial, .areaFormat = false};
  constexpr pixel_format_choice usb_line{.link = link_kind::usb3, .areaFormat = false};
  const row rows[] = {
      {1, usb, 0x008},
      {2, usb, 0x30C},
      {3, usb, 0x320C},
      {5, usb, 0x30E},
      {4, usb, 0x310},
      {0, usb, 0},
      {3, usb_line, 0x320C},
      {1, coax, 0x008},
      {3, coax, 0x320C},
      {3, coax_variant, 0x210},
      {2, coax_variant, 0x30C},
      {4, coax, 0x310},
      {1, coax_line, 0x40000008},
      {3, coax_line, 0x4000320C},
  };
  for (const row& r : rows) EXPECT_EQ(device_format_code(r.type, r.choice), r.code) << r.type;
}

}  // namespace
}  // namespace zyra
