/*
 * Checks which bundle heights a sensor mode offers and how a grabber's line buffer narrows them.
 * offered_bundle_range builds the range from the mode's capability bits, stage count and model,
 * and fit_bundle_range then cuts it to the grabber's answer.
 */
#include "linesensor/gen2iidc2/mode_records.h"

#include <gtest/gtest.h>

namespace zyra {
namespace {

TEST(mode_records, bundle_range_by_mode_stage_count_and_model) {
  struct row {
    const char* what;
    uint32_t caps;
    int32_t stages;
    int32_t model;
    std::optional<int32_t> defaultHeight;  // none: no range
  };
  // Bit 0x10 marks line and 0x20 tdi, and line decides when both are set. In tdi the model's count
  // goes before the stages, so 1024 wins over 64; with neither, the default is 128.
  const row rows[] = {
      {"line", 0x11, 64, 0, 128},
      {"line and tdi take the line default", 0x31, 64, 0, 128},
      {"tdi bundles its stages", 0x21, 64, 0, 64},
      {"tdi without stages", 0x21, 0, 0, 128},
      {"the model's count", 0x21, 64, 1024, 1024},
      {"area only", 0x01, 64, 1024, std::nullopt},
  };
  for (const row& r : rows) {
    const std::optional<line_bundle_range> range = offered_bundle_range(r.caps, r.stages, r.model);
    // This must end the test on a mismatch, because the lines below dereference both optionals.
    ASSERT_EQ(range.has_value(), r.defaultHeight.has_value()) << r.what;
    if (!range) continue;
    EXPECT_EQ(range->defaultHeight, *r.defaultHeight) << r.what;
    EXPECT_EQ(range->minimum, 1) << r.what;
    EXPECT_EQ(range->maximum, 0x10000) << r.what;
    EXPECT_EQ(range->step, 1) << r.what;
  }
}

TEST(mode_records, the_grabber_line_buffer_narrows_the_range) {
  const line_bundle_range offered{.minimum = 1, .maximum = 0x10000, .step = 1, .defaultHeight = 128};
  // The first three words are the grabber's minimum, maximum and step. The default stays at 128
  // and does not take the fourth word, 2048.
  const line_bundle_range fitted = fit_bundle_range(offered, std::array<int32_t, 4>{8, 4096, 8, 2048});
  EXPECT_EQ(fitted.minimum, 8);
  EXPECT_EQ(fitted.maximum, 4096);
  EXPECT_EQ(fitted.step, 8);
  EXPECT_EQ(fitted.defaultHeight, 128);
  // The grabber can narrow the range but not widen it: 0x20000 is cut back to 0x10000.
  EXPECT_EQ(fit_bundle_range(offered, std::array<int32_t, 4>{1, 0x20000, 1, 0}).maximum, 0x10000);
  // A grabber that does not answer leaves the range 0 to 0.
  const line_bundle_range refused = fit_bundle_range(offered, std::nullopt);
  EXPECT_EQ(refused.minimum, 0);
  EXPECT_EQ(refused.maximum, 0);
  EXPECT_EQ(refused.step, 0);
}

}  // namespace
}  // namespace zyra
