// The gain group: the gain register shown as a factor of the direct gain table while DIRECT GAIN
// MODE is ON, and as the register value while it is OFF.
#include <gtest/gtest.h>

#include "iidc2_view_fixture.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"

namespace zyra {
namespace {

class iidc2_gain_test : public test::iidc2_view_test {
 protected:
  void refresh() {
    m_view->m_changes.raise(prop_group::contrast_gain);
    ASSERT_TRUE(m_view->update_changedgroups().succeeded());
  }
};

TEST_F(iidc2_gain_test, direct_gain_shows_the_table_factor) {
  make("Z50146-10U");
  open();
  const zyra_property& gain = property(prop_index::contrast_gain);
  EXPECT_EQ(get(prop_id::direct_gain_mode), propvalue::off_on::off);
  EXPECT_EQ(gain.get_min(), 0);
  EXPECT_EQ(gain.get_max(), 240);
  ASSERT_EQ(set(prop_id::contrast_gain, 30), ZYRA_OK);
  EXPECT_EQ(camera().value_of("GAIN"), 30u);
  ASSERT_EQ(set(prop_id::direct_gain_mode, propvalue::off_on::on), ZYRA_OK);
  refresh();
  EXPECT_EQ(gain.get_type(), prop_type::real);
  EXPECT_DOUBLE_EQ(gain.get_min(), 1.0);
  EXPECT_DOUBLE_EQ(gain.get_max(), 15.8);
  EXPECT_DOUBLE_EQ(gain.get_step(), 0.01);
  EXPECT_DOUBLE_EQ(gain.get_value(), 1.41);  // register 30: 10^(30/200)
  // The first factor not below 2.0 is 2.01, register 61.
  ASSERT_EQ(set(prop_id::contrast_gain, 2.0), ZYRA_OK);
  EXPECT_EQ(camera().value_of("GAIN"), 61u);
  EXPECT_DOUBLE_EQ(gain.get_value(), 2.01);
  ASSERT_EQ(m_view->set_gain_property(property(prop_index::contrast_gain), 0, 15.8).code(), ZYRA_OK);
  EXPECT_EQ(camera().value_of("GAIN"), 240u);
  // A register beyond the table shows its last factor.
  camera().set_value("GAIN", 300);
  refresh();
  EXPECT_DOUBLE_EQ(gain.get_value(), 15.8);
}

TEST_F(iidc2_gain_test, every_full_refresh_turns_direct_gain_off) {
  make("Z50146-10U");
  open();
  ASSERT_EQ(set(prop_id::direct_gain_mode, propvalue::off_on::on), ZYRA_OK);
  m_view->close(true).ignore();
  open();
  EXPECT_EQ(get(prop_id::direct_gain_mode), propvalue::off_on::off);
  EXPECT_EQ(property(prop_index::contrast_gain).get_max(), 240);
  EXPECT_EQ(property(prop_index::contrast_gain).get_type(), prop_type::integer);  // the register value again
}

TEST_F(iidc2_gain_test, models_without_the_table_have_no_direct_gain) {
  make("Z50145-20CU");
  open();
  EXPECT_FALSE(property(prop_index::direct_gain_mode).is_readable());
}

}  // namespace
}  // namespace zyra
