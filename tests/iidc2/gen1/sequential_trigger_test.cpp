// The sequential trigger group: the preset count and start index, and the presets of gain, which
// follow the direct gain table while DIRECT GAIN MODE is ON.
#include <gtest/gtest.h>

#include "iidc2_view_fixture.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"

namespace zyra {
namespace {

class iidc2_sequential_test : public test::iidc2_view_test {
 protected:
  void refresh() {
    m_view->m_changes.raise(prop_group::sequential_trigger | prop_group::contrast_gain);
    ASSERT_TRUE(m_view->update_changedgroups().succeeded());
  }
};

TEST_F(iidc2_sequential_test, the_start_index_stays_within_the_presets) {
  make("Z50146-10U");
  open();
  EXPECT_EQ(get(prop_id::sequential_trigger_number_of_preset), 4);
  ASSERT_EQ(set(prop_id::trigger_source, propvalue::trigger_source::external), ZYRA_OK);
  ASSERT_EQ(set(prop_id::trigger_mode, propvalue::trigger_mode::sequential), ZYRA_OK);
  ASSERT_TRUE(m_view->is_triggermode_sequential());
  refresh();
  const zyra_property& start = property(prop_index::sequential_trigger_start_index);
  EXPECT_EQ(start.get_min(), 0);
  EXPECT_EQ(start.get_max(), 3);
  // A request above the range is written as the maximum.
  property(prop_index::sequential_trigger_start_index).set_aux_value(9, true);
  refresh();
  EXPECT_EQ(camera().value_of("SEQUENTIAL START INDEX"), 3u);
  EXPECT_EQ(start.get_value(), 3);
  // A failed preset count write is not a write error.
  camera().inject_faults("SEQUENTIAL NUMBER OF PRESET:write:1");
  EXPECT_EQ(m_view->set_seqtrigger_property(property(prop_index::sequential_trigger_number_of_preset), 0, 2).code(),
            ZYRAERR_UNREACH);
}

TEST_F(iidc2_sequential_test, preset_gains_follow_the_direct_gain_table) {
  make("Z50146-10U");
  open();
  ASSERT_EQ(set(prop_id::direct_gain_mode, propvalue::off_on::on), ZYRA_OK);
  refresh();
  zyra_property& preset = property(prop_index::preset_feature_contrast_gain + 1);
  ASSERT_TRUE(preset.is_readable());
  EXPECT_EQ(preset.get_type(), prop_type::real);
  double value = 1.5;
  ASSERT_EQ(m_view->set_preset_element(preset, value).code(), ZYRA_OK);
  EXPECT_EQ(camera().element_of("ARRAY OF GAIN", 1), 36u);  // 10^(36/200) = 1.51, the first at least 1.5
  EXPECT_DOUBLE_EQ(value, 1.51);
  // Presets beyond the camera's four keep their catalogue attributes.
  EXPECT_FALSE(property(prop_index::preset_feature_contrast_gain + 4).is_readable());
  double none = 0;
  EXPECT_EQ(m_view->set_preset_element(property(prop_index::contrast_gain), none).code(), ZYRAERR_NOTSUPPORT);
}

}  // namespace
}  // namespace zyra
