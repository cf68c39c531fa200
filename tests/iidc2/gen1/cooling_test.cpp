// The cooling group: the cooler and its target, and the temperature and status the camera reports,
// read again at most once a second.
#include <gtest/gtest.h>

#include <algorithm>

#include "iidc2_view_fixture.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"

namespace zyra {
namespace {

namespace cooler = propvalue::sensor_cooler;

class iidc2_cooling_test : public test::iidc2_view_test {
 protected:
  // Counts the reads by feature name, whatever their answer was, from the last clear_log on.
  size_t reads_of(std::string_view feature) {
    return static_cast<size_t>(
        std::count_if(camera().log().begin(), camera().log().end(),
                      [&](const sim::iidc2_transfer& t) { return !t.write && t.feature == feature; }));
  }
};

TEST_F(iidc2_cooling_test, the_cooler_and_its_readings) {
  make("Z50145-20CU");
  open();
  const auto choices = property(prop_index::sensor_cooler).get_valuelist();
  EXPECT_EQ(std::vector<int32_t>(choices.begin(), choices.end()), (std::vector<int32_t>{1, 2, 4}));
  EXPECT_EQ(get(prop_id::sensor_cooler), cooler::on);
  EXPECT_DOUBLE_EQ(get(prop_id::sensor_temperature_target), -10.0);
  EXPECT_EQ(get(prop_id::sensor_cooler_status), 2);  // COOLER STATUS register 1: READY
  // Two temperature queries in quick succession read the camera once.
  camera().clear_log();
  zyra_property& temperature = property(prop_index::sensor_temperature);
  ASSERT_EQ(m_view->refresh_cooling_value(temperature).code(), ZYRA_OK);
  EXPECT_DOUBLE_EQ(temperature.get_value(), -10.0);
  // The camera's reading changes between the two queries, so an answer of -10.0 below shows that
  // the second one came from the stored value. The raw count is signed, hence the cast.
  camera().set_value("TEMPERATURE READING", static_cast<uint32_t>(-500));
  ASSERT_EQ(m_view->refresh_cooling_value(temperature).code(), ZYRA_OK);
  EXPECT_DOUBLE_EQ(temperature.get_value(), -10.0);
  // At most one and not exactly one: a reading taken while opening may still be recent enough to
  // serve both.
  EXPECT_LE(reads_of("TEMPERATURE READING"), 1u);
  // Only readings can be refreshed this way; the cooler switch is a setting and is refused.
  EXPECT_EQ(m_view->refresh_cooling_value(property(prop_index::sensor_cooler)).code(), ZYRAERR_NOTIMPLEMENT);
}

TEST_F(iidc2_cooling_test, at_max_the_status_is_always_and_the_target_its_minimum) {
  make("Z50145-20CU");
  open();
  ASSERT_EQ(set(prop_id::sensor_cooler, cooler::max), ZYRA_OK);
  EXPECT_EQ(camera().value_of("COOLING SWITCH"), 2u);
  camera().clear_log();
  zyra_property& status = property(prop_index::sensor_cooler_status);
  // With the cooler at max the status follows from the setting, so the camera is not asked at all.
  ASSERT_EQ(m_view->refresh_cooling_value(status).code(), ZYRA_OK);
  EXPECT_EQ(status.get_value(), 4);
  EXPECT_TRUE(camera().log().empty());
  // The target is recomputed only when its group is marked as changed and the changes are then
  // worked off, in this order.
  m_view->m_changes.raise(prop_group::temperature);
  ASSERT_TRUE(m_view->update_changedgroups().succeeded());
  const zyra_property& target = property(prop_index::sensor_temperature_target);
  EXPECT_DOUBLE_EQ(target.get_value(), target.get_min());
}

TEST_F(iidc2_cooling_test, an_air_cooled_family1_sensor_offers_no_cooler_choices) {
  make("Z50145-20CU");
  // Has to come between make and open, since the choices are settled while opening.
  camera().set_value("COOLER TYPE", 0);
  open();
  EXPECT_TRUE(property(prop_index::sensor_cooler).get_valuelist().empty());
  EXPECT_TRUE(property(prop_index::sensor_cooler_fan).get_valuelist().empty());
}

}  // namespace
}  // namespace zyra
