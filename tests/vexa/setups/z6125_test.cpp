/*
 * Sets up types 79 and 80 and checks the values that setup leaves behind, including a line time
 * that is already computed when setup returns. The two type 79 models are told apart by model text
 * alone.
 */
#include <gtest/gtest.h>

#include "sheet_fixture.h"

namespace zyra::z6125_tests {
namespace {

using namespace sheet_test;

TEST(z6125_setups, the_7a_reads_sub_arrays_and_the_69_has_the_shutter) {
  struct {
    const char* model;
    int32_t height, readoutClass, subarrayClass;
    bool subarray, shutter;
  } cases[] = {
      {"Z6125-7A", 512, 40, 15, true, false},
      {"Z6125-69", 513, 1, 1, false, true},
  };
  // The two models are opposites: the 7A has SSM, CSW and a subarray height, and the 69 has the
  // BFL values instead. An unsupported range reads as "none", while an unsupported value list
  // reads as an empty text.
  for (const auto& c : cases) {
    auto camera = set_up(79, c.model);
    SCOPED_TRACE(c.model);
    EXPECT_EQ(camera->m_sensorWidth, 640);
    EXPECT_EQ(camera->m_sensorHeight, c.height);
    EXPECT_EQ(camera->m_readoutClass, c.readoutClass);
    EXPECT_EQ(camera->m_hsubarrayClass, c.subarrayClass);
    EXPECT_EQ(camera->m_vsubarrayClass, c.subarrayClass);
    EXPECT_EQ(camera->m_cmdSSM.is_supported(), c.subarray);
    EXPECT_EQ(range_of(camera->m_cmdSVW), c.subarray ? "4..512/4" : "none");
    EXPECT_EQ(camera->m_cmdCSW.is_supported(), c.subarray);
    EXPECT_EQ(values_of(camera->m_cmdBFL), c.shutter ? "0,1" : "");
    EXPECT_EQ(values_of(camera->m_cmdCAI_V), std::to_string(c.height));
    EXPECT_TRUE(read_only(camera->m_cmdTMP));
    EXPECT_EQ(camera->m_timingClock, 20e6);
    EXPECT_EQ(camera->m_readoutDelay, 0.008082);
  }
}

TEST(z6125_setups, the_69_holds_tns_1_and_caches_the_line_time_of_the_d1_table) {
  auto camera = set_up(79, "Z6125-69");
  EXPECT_EQ(camera->m_cmdTNS.get_value(), 1);
  // "SMD" has no letter yet, so the table is D1: 2040 + 104640 + 519 x 104640 + 105920 clocks.
  EXPECT_NEAR(camera->m_lineTime.load(), 54520760 / 20e6, 1e-12);
}

TEST(z6125_setups, the_49_counts_its_exposure_with_sht_and_keeps_the_default_delay) {
  auto camera = set_up(80, "Z6125-49");
  EXPECT_EQ(camera->m_sensorWidth, 1000);
  EXPECT_EQ(camera->m_sensorHeight, 1000);
  EXPECT_EQ(camera->m_timingClock, 1e6);
  EXPECT_EQ(camera->m_readoutDelay, vexa_camstate::k_default_readout_delay);
  EXPECT_EQ(range_of(camera->m_cmdSHT), "16..150830/1");
  EXPECT_EQ(camera->m_cmdSHT.get_default(), 1024);
  EXPECT_EQ(camera->m_cmdBGDLong.get_replywait(), 26000);
  EXPECT_EQ(camera->m_exposureKindInternal, exposure_kind::sht_count);
  // slot_of_mode returns an optional that is dereferenced unchecked, so it may be used this way
  // only for codes that have a slot. Mode 5 has a slot but no pattern in it; mode 8 has both.
  EXPECT_FALSE(camera->m_modePatterns[static_cast<size_t>(*slot_of_mode(5))].has_value());
  EXPECT_TRUE(camera->m_modePatterns[static_cast<size_t>(*slot_of_mode(8))].has_value());
}

}  // namespace
}  // namespace zyra::z6125_tests
