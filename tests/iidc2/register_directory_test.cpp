// The directory walk, the entries the map creates and loads, and what a failed transfer leaves.
#include <gtest/gtest.h>

#include "iidc2/regmap/register_map.h"
#include "register_space.h"

namespace zyra::test {
namespace {

// The group count is at address 8 and the bases follow from 32, one word each. All 300 entries are
// mapped, so entry 256 stays unread because of the limit and not because a read failed.
TEST(iidc2_directory, scans_at_most_256_groups_and_skips_all_ones) {
  register_space camera;
  camera.set(8, 300);
  for (uint32_t i = 0; i < 300; ++i) camera.set(32 + 4 * i, 0);
  // In this directory all ones means no group, so the base of group 4 is reported as 0.
  camera.set(32 + 4 * 4, 0xFFFFFFFFu);
  camera.set(32 + 4 * 2, 0x5000);
  iidc2regmap map(&camera, false);
  EXPECT_EQ(map.group_base(2), 0x5000u);
  EXPECT_EQ(map.group_base(4), 0u);
  EXPECT_EQ(camera.reads_of(32 + 4 * 255), 1u);
  EXPECT_EQ(camera.reads_of(32 + 4 * 256), 0u);
}

// Publishing group 40 also publishes group 31, whose word at +44 points to the vendor table.
// Entries for groups 32 and up start 16 bytes into that table, so group 45 is the fourteenth word.
// Here all ones is kept as it stands, unlike in the main directory.
TEST(iidc2_directory, vendor_table_takes_all_ones_as_a_base) {
  register_space camera;
  camera.add_group(40);
  camera.set(register_space::vendor_table + 16 + 4 * (45 - 32), 0xFFFFFFFFu);
  iidc2regmap map(&camera, false);
  EXPECT_EQ(map.group_base(40), register_space::base_of(40));
  EXPECT_EQ(map.group_base(45), 0xFFFFFFFFu);
  // No group here holds a feature of the table, so every read was answered.
  EXPECT_EQ(map.m_lastError, ZYRA_OK);
}

TEST(iidc2_directory, relative_vendor_table_starts_past_its_group) {
  register_space camera;
  const uint32_t vendor = camera.add_group(31);
  // With no absolute table address at +44, the offset at +36 counts from the group's own base.
  // Group 31 lies at 0x200000, so the table is at 0x200100 and its entries start at 0x200110.
  camera.set(vendor + 44, 0);
  camera.set(vendor + 36, 0x100);
  const uint64_t table = vendor + 0x100 + 16;
  for (uint32_t g = 32; g < 256; ++g) camera.set(table + 4 * (g - 32), 0);
  camera.set(table + 4 * (64 - 32), 0x7700000);
  iidc2regmap map(&camera, false);
  EXPECT_EQ(map.group_base(64), 0x7700000u);
}

TEST(iidc2_directory, vendor_group_pointing_nowhere_gives_the_configuration_default) {
  register_space camera;
  const uint32_t vendor = camera.add_group(31);
  camera.set(vendor + 44, 0);
  camera.set(vendor + 36, 0);
  iidc2regmap map(&camera, false);
  // With both pointers zero, only group 39 gets a base; its neighbour 40 stays at 0.
  EXPECT_EQ(map.group_base(39), 0x1270000u);
  EXPECT_EQ(map.group_base(40), 0u);

  // Without group 31 there is no default either, so the fallback depends on that group being
  // published.
  register_space plain;
  plain.add_group(2);
  iidc2regmap other(&plain, false);
  EXPECT_EQ(other.group_base(39), 0u);
}

TEST(iidc2_directory, features_without_entries_are_never_read) {
  register_space camera;
  const uint64_t power = camera.add_enum(0, 0x40, cam::rw, {0, 1}, 0);
  camera.add_enum(0, 0x20, cam::rw, {127}, 0);
  iidc2regmap map(&camera, false);
  for (feature_id id :
       {feature_id::device_power, feature_id::device_manufacturer_info, feature_id::device_version,
        feature_id::led_indicator_luminance, feature_id::decimation_horizontal, feature_id::decimation_vertical,
        feature_id::sharpness, feature_id::alc_level, feature_id::expanded_vendor_unique_offset,
        feature_id::expanded_vendor_unique_inq, feature_id::readout_mode}) {
    EXPECT_EQ(map.feature(id), nullptr) << static_cast<int>(id);
  }
  EXPECT_EQ(camera.reads_of(power), 0u);
  // Counterpart to the null features above: a block of the same group that does have an entry is
  // found.
  EXPECT_TRUE(map.has(feature_id::device_reset));
}

// The code the camera answers with, then what m_lastError holds after a read and after a write
// that failed with it. An invalid address turns into the failure of the direction used, and a
// timeout into ZYRAERR_NOTIMPLEMENT; the other three pass unchanged.
struct mapped_failure {
  int32_t transport;
  int32_t afterRead;
  int32_t afterWrite;
};

TEST(iidc2_directory, failed_transfers_leave_their_mapped_code) {
  const mapped_failure cases[] = {
      {ZYRAERR_INVALIDADDRESS, ZYRAERR_CAMERAREADFAIL, ZYRAERR_CAMERAWRITEFAIL},
      {ZYRAERR_CAMERAREADFAIL, ZYRAERR_CAMERAREADFAIL, ZYRAERR_CAMERAREADFAIL},
      {ZYRAERR_CAMERAWRITEFAIL, ZYRAERR_CAMERAWRITEFAIL, ZYRAERR_CAMERAWRITEFAIL},
      {IIDC2ERR_REGISTERACCESS, IIDC2ERR_REGISTERACCESS, IIDC2ERR_REGISTERACCESS},
      {ZYRAERR_TIMEOUT, ZYRAERR_NOTIMPLEMENT, ZYRAERR_NOTIMPLEMENT},
  };
  for (const mapped_failure& c : cases) {
    register_space camera;
    // The address is mapped so that the last read succeeds once the fault is gone.
    camera.set(0x9000, 0);
    iidc2regmap map(&camera, false);
    // Installed after the map is built, so that construction meets no failures.
    camera.fault = [&](const transfer&) { return std::optional<int32_t>(c.transport); };
    EXPECT_FALSE(map.read_register(0x9000));
    EXPECT_EQ(map.m_lastError, c.afterRead) << std::hex << c.transport;
    EXPECT_FALSE(map.write_register(0x9000, 1));
    EXPECT_EQ(map.m_lastError, c.afterWrite) << std::hex << c.transport;
    camera.fault = nullptr;
    EXPECT_TRUE(map.read_register(0x9000));
    // A successful transfer does not reset the last error; the code of the failed write is still
    // there.
    EXPECT_EQ(map.m_lastError, c.afterWrite);
  }
}

}  // namespace
}  // namespace zyra::test
