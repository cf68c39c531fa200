/*
 * Checks how a camera's timing model is chosen from its type code and firmware text, and how a
 * reported maximum exposure is applied to it. The tests write the type code and version straight
 * into the state instead of running a whole setup, then recognise the chosen model by its class
 * and parameters. Where a model must stay in place, they compare its address before and after the
 * call.
 */
#include "vexa/setups/timing_by_firmware.h"

#include <gtest/gtest.h>

#include "vexa/timing/line_grid_model.h"
#include "vexa/timing/two_tap_model.h"

namespace zyra {
namespace {

// The slow-scan clocks and sheet lines tell the variants apart.
struct variant_marks {
  int32_t slowClocks;
  int32_t sheetLines;
  int32_t extraLines;
  double floorNormal;
};

// A camera without any model gives nullopt as well, because dynamic_cast of a null pointer yields
// null. The callers can therefore tell a missing or different model from one whose marks are all
// zero.
std::optional<variant_marks> marks_of(const vexa_camstate& camera) {
  auto* grid = dynamic_cast<const timinginfo_Z50117_22*>(camera.m_timing.get());
  if (!grid) return std::nullopt;
  const line_grid_params& p = grid->params();
  return variant_marks{p.lineClocksSlow, p.areaExtraLines, p.extraLines, p.floorNormal};
}

// The variants are not ordered by a simple threshold: "2.95" has 25920 slow clocks, "2.99" drops
// to 0 and "3.00" is back at 8640. A suffix can belong to a known version, as "2.90.b" gives the
// same marks as "2.90". "2.50" and "2.60" share their clocks and differ only in the sheet lines.
TEST(timing_by_firmware, the_z50117_22_variant_follows_the_version_text) {
  struct {
    const char* version;
    int32_t slowClocks;
    int32_t sheetLines;
  } cases[] = {
      {"1.04", 0, 0},    {"2.11", 0, 0},      {"2.50", 8640, 3},  {"2.60", 8640, 0},    {"2.71", 8640, 0},
      {"2.90", 8640, 3}, {"2.90.b", 8640, 3}, {"2.95", 25920, 0}, {"2.95.Z", 25920, 0}, {"2.99", 0, 0},
      {"2.99.A", 0, 0},  {"3.00", 8640, 0},   {"4.00", 8640, 0},
  };
  for (auto c : cases) {
    vexa_camstate camera;
    camera.m_typeCode = 102;
    camera.m_cmdVER.store_value(c.version);
    select_timing_by_firmware(camera);
    std::optional<variant_marks> marks = marks_of(camera);
    ASSERT_TRUE(marks) << c.version;
    EXPECT_EQ(marks->slowClocks, c.slowClocks) << c.version;
    EXPECT_EQ(marks->sheetLines, c.sheetLines) << c.version;
    EXPECT_EQ(marks->floorNormal, 0) << c.version;
    EXPECT_DOUBLE_EQ(camera.m_cmdAETTime.get_range().max, 10) << c.version;
  }
}

TEST(timing_by_firmware, a_version_without_a_variant_keeps_the_model_in_place) {
  // Before 1.04 nothing changes; a later version without a variant still takes the exposure range.
  struct {
    const char* version;
    bool rangeOffered;
  } cases[] = {{"1.03", false}, {"0.94", false}, {"2.91", true}, {"2.99.AB", true}};
  for (auto c : cases) {
    vexa_camstate camera;
    camera.m_typeCode = 102;
    camera.m_cmdVER.store_value(c.version);
    // The model is installed first so that its address can show whether the call replaced it.
    // "2.91" and "2.99.AB" keep this model but still gain an exposure range, whereas "1.03" and
    // "0.94" leave the command unsupported.
    camera.m_timing = new_timinginfo_Z50117_22v012();
    const timinginfo* before = camera.m_timing.get();
    select_timing_by_firmware(camera);
    EXPECT_EQ(camera.m_timing.get(), before) << c.version;
    EXPECT_EQ(camera.m_cmdAETTime.is_supported(), c.rangeOffered) << c.version;
    if (c.rangeOffered) {
      EXPECT_DOUBLE_EQ(camera.m_cmdAETTime.get_range().min, 1e-8) << c.version;
    }
  }
}

// One camera passes through all three types, so each call must also replace the model that the
// previous type left.
TEST(timing_by_firmware, types_104_105_and_118_take_their_own_variants) {
  vexa_camstate camera;
  camera.m_typeCode = 104;
  select_timing_by_firmware(camera);
  EXPECT_EQ(marks_of(camera)->extraLines, 12);
  camera.m_typeCode = 105;
  select_timing_by_firmware(camera);
  EXPECT_EQ(marks_of(camera)->extraLines, 2);
  camera.m_typeCode = 118;
  camera.m_cmdVER.store_value("0.21");
  select_timing_by_firmware(camera);
  auto* early = dynamic_cast<const timinginfo_Z50145*>(camera.m_timing.get());
  ASSERT_TRUE(early);
  EXPECT_EQ(early->params().triggerExtraLines, 18);
  // Unlike the Z50117-22 variants, both keep the floor of the normal modes that their setup gives.
  EXPECT_DOUBLE_EQ(early->params().floorNormal, 0.001);
  EXPECT_DOUBLE_EQ(camera.m_cmdWETB.get_range().step, 1e-8);
  // One firmware step apart, "0.21" and "0.22" select the same class with 18 and 5 extra trigger
  // lines, which pins the boundary between the two variants.
  camera.m_cmdVER.store_value("0.22");
  select_timing_by_firmware(camera);
  auto* later = dynamic_cast<const timinginfo_Z50145*>(camera.m_timing.get());
  ASSERT_TRUE(later);
  EXPECT_EQ(later->params().triggerExtraLines, 5);
  EXPECT_DOUBLE_EQ(later->params().floorNormal, 0.001);
}

// Three behaviours are told apart by type: 72 gets a model chosen by the maximum, even when it had
// none, 6 keeps its model and only changes the bound, and 5 ignores the call.
TEST(timing_by_firmware, a_reported_maximum_bounds_the_models_that_take_one) {
  vexa_camstate camera;
  camera.m_typeCode = 72;
  update_timing_maxexposure(camera, 1);
  ASSERT_TRUE(dynamic_cast<const timinginfo_aetsht_2tap*>(camera.m_timing.get()));
  EXPECT_EQ(camera.m_timing->get_maxexposure(), 1);
  const timinginfo* one_second = camera.m_timing.get();
  update_timing_maxexposure(camera, 30);  // the two-tap model of the 30 s cameras replaces it
  EXPECT_NE(camera.m_timing.get(), one_second);
  // The model left by type 72 is reused here. Type 6 must keep the same object and lower its bound
  // from the earlier value to 7.
  camera.m_typeCode = 6;
  const timinginfo* before = camera.m_timing.get();
  update_timing_maxexposure(camera, 7);
  EXPECT_EQ(camera.m_timing.get(), before);
  EXPECT_EQ(camera.m_timing->get_maxexposure(), 7);
  // The bound of 7 from the previous step must survive, since type 5 does not take a reported
  // maximum.
  camera.m_typeCode = 5;
  update_timing_maxexposure(camera, 9);
  EXPECT_EQ(camera.m_timing->get_maxexposure(), 7);
  camera.m_typeCode = 6;
  camera.m_timing.reset();
  update_timing_maxexposure(camera, 9);  // no model to bound
  EXPECT_FALSE(camera.m_timing);
}

}  // namespace
}  // namespace zyra
