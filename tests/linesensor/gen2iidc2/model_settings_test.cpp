/*
 * Checks the tables of per-model settings for CoaXPress and USB cameras. A lookup by model name
 * returns a pointer to a row, or null for a name the table does not hold, so the tests assert the
 * pointer before they read through it. The values are spelled out here, so a change to one of
 * these rows has to be made in both places.
 */
#include "linesensor/gen2iidc2/model_settings.h"

#include <gtest/gtest.h>

namespace zyra {
namespace {

TEST(coax_models, z50173_waits_stamps_and_bundles_1024_lines) {
  const coax_model_row* row = find_coax_model("Z50173-01");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->stopDelayMs, 190);
  EXPECT_EQ(row->linesPerFrame, 1024);
  EXPECT_TRUE(row->stamps);
  EXPECT_EQ(row->unitAligned, 1);
  EXPECT_EQ(row->modelFlags, 0x74u);
  // The size is asserted first because the next line reads element 0.
  ASSERT_EQ(row->limitedVersions.size(), 1u);
  EXPECT_STREQ(row->limitedVersions[0], "1.00.00");
  EXPECT_EQ(find_coax_model("Z50174-01"), nullptr);
}

TEST(usb_models, each_family_gets_its_lists_and_flags) {
  struct expectation {
    const char* model;
    size_t contrastGains;
    size_t multiLineHeights;
    int32_t unitAligned;
    uint32_t usbFlags;
  };
  // Z50161-901 has no contrast gains while Z50161-9010 has 8, so the longer name must not be
  // matched by the shorter one as its prefix.
  const expectation rows[] = {
      {"Z50161-01", 8, 0, 1, 0x2}, {"Z50161-901", 0, 0, 1, 0x2}, {"Z50161-9010", 8, 0, 1, 0x2},
      {"Z50122-01", 8, 0, 1, 0x0}, {"Z50190-01", 0, 3, 1, 0xA},  {"Z50195-01", 0, 3, 1, 0xA},
      {"Z50208-01", 0, 3, 1, 0xA}, {"Z50196-01", 0, 2, 0, 0xA},
  };
  for (const expectation& e : rows) {
    const usb_model_row* row = find_usb_model(e.model);
    ASSERT_NE(row, nullptr) << e.model;
    EXPECT_EQ(row->contrastGains.size(), e.contrastGains) << e.model;
    EXPECT_EQ(row->multiLineHeights.size(), e.multiLineHeights) << e.model;
    EXPECT_EQ(row->unitAligned, e.unitAligned) << e.model;
    EXPECT_EQ(row->usbFlags, e.usbFlags) << e.model;
    EXPECT_EQ(row->rtgcIntervals.size(), 4u) << e.model;
    EXPECT_EQ(row->limitedVersions.size(), 1u) << e.model;
  }
  // These lookups are dereferenced unchecked: the loop has already found both models, and a
  // missing one would have ended the test there.
  EXPECT_DOUBLE_EQ(find_usb_model("Z50161-01")->contrastGains[0], 0.0625);
  EXPECT_DOUBLE_EQ(find_usb_model("Z50196-01")->multiLineHeights[1], 4);
  EXPECT_EQ(find_usb_model("Z50170-01"), nullptr);
}

}  // namespace
}  // namespace zyra
