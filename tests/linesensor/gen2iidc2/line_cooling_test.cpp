// The temperature group's re-reads: the USB 3 view reads the camera again once a second has
// passed, the CoaXPress view only once more than its poll interval has; a model that tells its
// cooler through the device status shows READY or WARNING; a cooler at its maximum shows ALWAYS
// without asking the camera.
#include <gtest/gtest.h>

#include "../../iidc2/register_space.h"
#include "iidc2/common/cooling_rules.h"
#include "iidc2/regmap/register_map.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"

namespace zyra::test {
namespace {

constexpr cooling_reread_rule k_usbRule{};
constexpr cooling_reread_rule k_coaxRule{.intervalMs = 1000, .afterInterval = true};

TEST(line_cooling, a_value_is_read_again_when_its_view_says_it_is_due) {
  struct row {
    const char* what;
    bool readBefore;
    int64_t sinceMs;
    bool usbReads;
    bool coaxReads;
  };
  const row rows[] = {
      {"never read", false, 0, true, true},
      {"400 ms after the last read", true, 400, false, false},
      {"exactly a second after", true, 1000, true, false},
      {"just over a second after", true, 1001, true, true},
  };
  constexpr int64_t k_lastRead = 5000;
  for (const row& r : rows) {
    EXPECT_EQ(is_reread_due(k_usbRule, r.readBefore, k_lastRead, k_lastRead + r.sinceMs), r.usbReads) << r.what;
    EXPECT_EQ(is_reread_due(k_coaxRule, r.readBefore, k_lastRead, k_lastRead + r.sinceMs), r.coaxReads) << r.what;
  }
}

class line_cooling_status : public testing::Test {
 protected:
  static constexpr int32_t k_statusGroup = 28;
  static constexpr uint32_t k_statusOffset = 0x20;
  static constexpr int32_t k_coolingGroup = 30;
  static constexpr uint32_t k_coolerStatusOffset = 0xA0;
  static constexpr uint64_t k_bitfieldValue = 16;

  zyra_property temperature, target, cooler, status, fan;
  cooling_properties properties{temperature, target, cooler, status, fan};
  cooling_rereads rereads{};
};

TEST_F(line_cooling_status, the_device_status_tells_warning_or_ready_once_a_second) {
  register_space camera;
  const uint64_t device = camera.add_bitfield(k_statusGroup, k_statusOffset, cam::ro, 0x7, 0x1);
  iidc2regmap map(&camera, false);
  const cooling_reread_rule rule{.intervalMs = 1000, .afterInterval = true, .statusFromDevice = true};

  ASSERT_EQ(reread_cooling_value(map, properties, rereads, status, two_error_cooler_statuses(), rule).code(), ZYRA_OK);
  EXPECT_EQ(status.get_int(), propvalue::sensor_cooler_status::warning);
  // Read again at once: the last value stands and the camera is not asked.
  camera.set(device + k_bitfieldValue, 0);
  const size_t reads = camera.log.size();
  ASSERT_EQ(reread_cooling_value(map, properties, rereads, status, two_error_cooler_statuses(), rule).code(), ZYRA_OK);
  EXPECT_EQ(status.get_int(), propvalue::sensor_cooler_status::warning);
  EXPECT_EQ(camera.log.size(), reads);
  // A view that has not read it yet sees the warning bit clear.
  cooling_rereads fresh{};
  ASSERT_EQ(reread_cooling_value(map, properties, fresh, status, two_error_cooler_statuses(), rule).code(), ZYRA_OK);
  EXPECT_EQ(status.get_int(), propvalue::sensor_cooler_status::ready);
}

TEST_F(line_cooling_status, a_cooler_at_max_is_always_on_and_an_error_shows_by_its_number) {
  register_space camera;
  camera.add_enum(k_coolingGroup, k_coolerStatusOffset, cam::ro, {0, 1, 2, 33, 34}, 33);
  iidc2regmap map(&camera, false);

  cooler.set_value(propvalue::sensor_cooler::max, 0, true);
  camera.log.clear();  // what the map read of the directory
  ASSERT_EQ(reread_cooling_value(map, properties, rereads, status, two_error_cooler_statuses(), k_usbRule).code(),
            ZYRA_OK);
  EXPECT_EQ(status.get_int(), propvalue::sensor_cooler_status::always);
  EXPECT_TRUE(camera.log.empty());
  // Register 33 is the second error; 34 is none the views name.
  cooler.set_value(propvalue::sensor_cooler::on, 0, true);
  ASSERT_EQ(reread_cooling_value(map, properties, rereads, status, two_error_cooler_statuses(), k_usbRule).code(),
            ZYRA_OK);
  EXPECT_EQ(status.get_int(), -2);
}

}  // namespace
}  // namespace zyra::test
