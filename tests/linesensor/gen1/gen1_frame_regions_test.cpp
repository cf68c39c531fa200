#include "linesensor/gen1/frame_regions.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace zyra {
namespace {

TEST(gen1_frame_regions, vertical_limits_by_grabber_and_mode) {
  constexpr int32_t k_most = std::numeric_limits<int32_t>::max();
  struct row {
    const char* what;
    line_limit_inputs in;
    int32_t v;
    int_limits position;
    int_limits size;
  } rows[] = {
      {"the record's memory per line",
       {.cameraRecord = true, .recordWidth = 4096, .recordMemory = 1, .pixelDivisor = 2},
       1,
       {0, 63, 1},
       {1, 64, 1}},
      {"a memory too large for the lines is held to the int32 range",
       {.cameraRecord = true, .recordWidth = 1, .recordMemory = 100000, .pixelDivisor = 1},
       1,
       {0, k_most - 1, 1},
       {1, k_most, 1}},
      {"a record without a width takes the bundle",
       {.cameraRecord = true, .recordWidth = 0, .recordMemory = 1, .bundleHeight = 128},
       1,
       {0, 0, 0},
       {1, 128, 1}},
      {"the paced class is bounded by its first-exposure lines",
       {.cameraRecord = true,
        .recordWidth = 1024,
        .recordMemory = 100,
        .pixelDivisor = 1,
        .paced = true,
        .pacedLinesMax = 7000,
        .sensorLines = 96},
       1,
       {0, 7095, 1},
       {1, 7096, 1}},
      {"the record's stages in the paced frame mode",
       {.cameraRecord = true, .mode = 10, .recordStages = 64},
       2,
       {0, 0, 0},
       {64, 128, 1}},
      {"the sensor's lines in a frame mode", {.mode = 8, .sensorLines = 128}, 2, {0, 120, 8}, {1, 256, 1}},
      {"the line bundle otherwise", {.mode = 0, .bundleHeight = 500}, 1, {0, 0, 0}, {1, 500, 1}},
  };
  for (const row& r : rows) {
    subarraylimits limits{};
    fill_binned_limits(limits, plan_vertical_limits(r.in, r.v), 2048, 1);
    EXPECT_EQ(limits.v_position.min, r.position.min) << r.what;
    EXPECT_EQ(limits.v_position.max, r.position.max) << r.what;
    EXPECT_EQ(limits.v_position.step, r.position.step) << r.what;
    EXPECT_EQ(limits.v_size.min, r.size.min) << r.what;
    EXPECT_EQ(limits.v_size.max, r.size.max) << r.what;
    EXPECT_EQ(limits.v_size.step, r.size.step) << r.what;
    EXPECT_EQ(limits.h_size.max, 2048) << r.what;
  }
  // The horizontal factor divides the width and widens the vertical positions.
  subarraylimits binned{};
  fill_binned_limits(binned, plan_vertical_limits({.mode = 8, .sensorLines = 128}, 1), 2048, 2);
  EXPECT_EQ(binned.h_size.min, 1024);
  EXPECT_EQ(binned.h_size.step, 0);
  EXPECT_EQ(binned.v_position.max, 241);
}

// A record or an answer of no stages would collapse the exposure range to 0: the next source serves.
TEST(gen1_frame_regions, tdi_stages_come_from_the_record_then_the_inquiry_then_one) {
  struct row {
    const char* what;
    std::optional<int32_t> record;
    std::optional<int32_t> inquiry;
    int32_t stages;
  } rows[] = {
      {"the record's stages", 64, 96, 64},
      {"a record of no stages: the inquiry's lines", 0, 96, 96},
      {"a negative record and no inquiry", -3, std::nullopt, 1},
      {"no record: the inquiry's lines", std::nullopt, 128, 128},
      {"an inquiry of no lines", std::nullopt, 0, 1},
      {"neither", std::nullopt, std::nullopt, 1},
  };
  for (const row& r : rows) EXPECT_EQ(choose_tdi_stages(r.record, r.inquiry), r.stages) << r.what;
}

}  // namespace
}  // namespace zyra
