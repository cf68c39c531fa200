// The rules that ask the camera, against a register space that stands in for it.
#include <gtest/gtest.h>

#include "../../iidc2/register_space.h"
#include "iidc2/regmap/register_map.h"
#include "iidc2/regmap/register_transport.h"
#include "linesensor/gen2iidc2/mode_records.h"
#include "linesensor/gen2iidc2/test_pattern_slots.h"
#include "linesensor/gen2iidc2/view_rules.h"
#include "linesensor/gen2iidc2/zigzag_geometry.h"

namespace zyra::test {
namespace {

constexpr int32_t k_statusGroup = 28;
constexpr uint32_t k_statusOffset = 0x20;
constexpr int32_t k_zigzagGroup = 64;
constexpr uint32_t k_selectorOffset = 0x160;
constexpr uint64_t k_valueWord = 28;  // a block's current value, past the header and limits

TEST(line_camera_error, a_refusal_is_explained_by_the_device_status) {
  struct row {
    const char* what;
    int32_t lastError;
    std::optional<uint32_t> status;  // none: the camera has no DEVICE STATUS ALL
    int32_t expected;
  };
  const row rows[] = {
      {"a read failure stays one", ZYRAERR_CAMERAREADFAIL, 0x1, ZYRAERR_CAMERAREADFAIL},
      {"refused with the cooler in trouble", IIDC2ERR_REGISTERACCESS, 0x1, ZYRAERR_COOLINGTROUBLE},
      {"refused otherwise", IIDC2ERR_REGISTERACCESS, 0x6, ZYRAERR_WRONGHANDSHAKE},
      {"refused without a status", IIDC2ERR_REGISTERACCESS, std::nullopt, ZYRAERR_CAMERAWRITEFAIL},
      {"anything else", ZYRAERR_INVALIDADDRESS, 0x1, ZYRAERR_CAMERAWRITEFAIL},
  };
  for (const row& r : rows) {
    register_space camera;
    if (r.status) camera.add_bitfield(k_statusGroup, k_statusOffset, cam::ro, 0x7, *r.status);
    iidc2regmap map(&camera, false);
    map.m_lastError = r.lastError;
    EXPECT_EQ(line_camera_error(map).code(), r.expected) << r.what;
  }
}

// A zigzag camera of two units: configurations 0, 1 (binning 1) and 8, 9 (binning 2). Each
// configuration c shows ACTUAL feature f as c × 100 + f.
TEST(zigzag_geometry, each_configuration_fills_its_row) {
  register_space camera;
  const uint64_t selector = camera.add_enum(k_zigzagGroup, k_selectorOffset, cam::rw, {0, 1, 8, 9}, 0);
  // offset x, offset y, position x, position y, size x, size y
  std::array<uint64_t, 6> actual{};
  for (uint32_t f = 0; f < actual.size(); ++f)
    actual[f] = camera.add_numeric(k_zigzagGroup, 0x180 + 0x20 * f, cam::ro, 1, 1, 0, 4000, 0);
  camera.onWrite = [&](uint64_t address, uint32_t value) {
    if (address != selector + k_valueWord) return;
    for (uint32_t f = 0; f < actual.size(); ++f) camera.set(actual[f] + k_valueWord, value * 100 + f + 1);
  };
  iidc2regmap map(&camera, false);
  zigzag_geometry g;
  load_zigzag_geometry(map, g);

  EXPECT_EQ(g.units, 2);
  EXPECT_EQ(g.blockWidth, 4000);
  for (size_t k = 0; k < 2; ++k) {
    const auto row0 = static_cast<int32_t>(k * 100);
    const auto row1 = static_cast<int32_t>((k + 8) * 100);
    EXPECT_EQ(g.offsetX[0][k], row0 + 1) << k;
    EXPECT_EQ(g.offsetX[1][k], row1 + 1) << k;
    EXPECT_EQ(g.positionX[1][k], row1 + 3) << k;
    EXPECT_EQ(g.sizeY[0][k], row0 + 6) << k;
  }
  // Positions y, 4 and 104 in row 0, count from the farther unit.
  EXPECT_EQ(g.positionY[0][0], 100);
  EXPECT_EQ(g.positionY[0][1], 0);
  EXPECT_EQ(g.positionY[1][0], 100);
  EXPECT_EQ(g.positionY[1][1], 0);
}

}  // namespace
}  // namespace zyra::test

namespace zyra::test {
namespace {

constexpr int32_t k_imageGroup = 2;
constexpr uint32_t k_patternOffset = 0x1E0;
constexpr uint32_t k_parameterOffset = 0x1420;
constexpr uint64_t k_limitBWord = 24;  // a numeric block's second limit

// A camera offering only the vertical gradation (33) and the diagonal (127): each pattern gives
// its parameter a range of its own.
TEST(test_pattern_slots, each_family_keeps_its_own_slot) {
  register_space camera;
  const uint64_t pattern = camera.add_enum(k_imageGroup, k_patternOffset, cam::rw, {0, 33, 127}, 0);
  const uint64_t parameter = camera.add_numeric(k_imageGroup, k_parameterOffset, cam::rw, 1, 1, 0, 100, 0);
  camera.onWrite = [&](uint64_t address, uint32_t value) {
    if (address != pattern + k_valueWord) return;
    camera.set(parameter + k_limitBWord, value == 33 ? 330 : 1270);  // the upper limit follows the pattern
  };
  iidc2regmap map(&camera, false);
  const test_pattern_slots slots = load_test_pattern_slots(map);

  EXPECT_EQ(slots.mask & 0x1F, 0x19u);
  EXPECT_FALSE(slots.slots[0].has_value());
  EXPECT_FALSE(slots.slots[1].has_value());
  ASSERT_TRUE(slots.slots[2].has_value());
  ASSERT_TRUE(slots.slots[3].has_value());
  EXPECT_DOUBLE_EQ(slots.slots[2]->maximum, 330);
  EXPECT_DOUBLE_EQ(slots.slots[3]->maximum, 1270);
  EXPECT_DOUBLE_EQ(slots.slots[2]->minimum, 0);
}

TEST(test_pattern_slots, a_camera_without_patterns_has_none) {
  register_space camera;
  camera.add_numeric(k_imageGroup, k_parameterOffset, cam::rw, 1, 1, 0, 100, 0);
  iidc2regmap map(&camera, false);
  const test_pattern_slots slots = load_test_pattern_slots(map);
  EXPECT_EQ(slots.mask, 0u);
  for (const auto& slot : slots.slots) EXPECT_FALSE(slot.has_value());
}

}  // namespace
}  // namespace zyra::test

namespace zyra::test {
namespace {

// A line format of 12-bit pixels, binned 4 vertically, 2048 x 64 at (16, 0).
TEST(mode_records, a_mode_records_what_its_format_holds) {
  register_space camera;
  camera.add_rect(k_imageGroup, 0x60, cam::rw, {}, {16, 2048, 0, 64});
  camera.add_enum(k_imageGroup, 0xC0, cam::rw, {0, 2}, 0);
  camera.add_enum(k_imageGroup, 0xE0, cam::rw, {8, 12, 16}, 12);
  camera.add_numeric(k_imageGroup, 0x120, cam::rw, 1, 1, 1, 4, 1);
  camera.add_numeric(k_imageGroup, 0x140, cam::rw, 1, 1, 1, 4, 4);
  iidc2regmap map(&camera, false);
  sensor_mode_record record;
  record.triggerSource = 2;
  record_mode_settings(map, mode_format::line_type, record);

  EXPECT_DOUBLE_EQ(record.bitsPerChannel, 12);
  EXPECT_DOUBLE_EQ(record.pixelType, 2);  // MONO16: the 12 bits travel in 16
  EXPECT_DOUBLE_EQ(record.binning, 4);
  EXPECT_DOUBLE_EQ(record.binningIndependent, 1);
  EXPECT_DOUBLE_EQ(record.hpos, 16);
  EXPECT_DOUBLE_EQ(record.hsize, 2048);
  EXPECT_DOUBLE_EQ(record.vsize, 64);
  EXPECT_DOUBLE_EQ(record.triggerSource, 1);
}

}  // namespace
}  // namespace zyra::test
