// The output trigger group's writes: what no connector takes and what the group never writes.
#include <gtest/gtest.h>

#include "iidc2_view_fixture.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"

namespace zyra {
namespace {

class iidc2_output_trigger_test : public test::iidc2_view_test {
 protected:
  zyra_property& writable_element(uint32_t first, uint32_t connector, std::vector<int32_t> values) {
    zyra_property& p = property(first + connector);
    p.set_attribute(flags<prop_attr>::from_word(0x30000));
    p.set_valuelist(values);
    return p;
  }
};

TEST_F(iidc2_output_trigger_test, a_camera_without_io_lines_has_no_connector) {
  make("Z50147-20U");
  open();
  int32_t count = -1;
  EXPECT_EQ(m_view->get_output_connector_count(count).code(), ZYRAERR_NOTSUPPORT);
}

TEST_F(iidc2_output_trigger_test, refused_writes_reach_no_register) {
  make("Z50146-10U");
  open();
  int32_t count = -1;
  ASSERT_EQ(m_view->get_output_connector_count(count).code(), ZYRA_OK);
  EXPECT_EQ(count, 3);  // output lines 1 to 3
  camera().clear_log();
  // The fourth connector has no pulse source of its own.
  zyra_property& kind = writable_element(prop_index::output_trigger_kind, 3, {1, 2, 3});
  EXPECT_EQ(m_view->set_outputtrigger_property(kind, 0, propvalue::output_trigger_kind::programmable).code(),
            ZYRAERR_INVALIDVALUE);
  zyra_property& active = writable_element(prop_index::output_trigger_active, 0, {1});
  EXPECT_EQ(m_view->set_outputtrigger_property(active, 0, 1).code(), ZYRAERR_UNREACH);
  EXPECT_TRUE(camera().log().empty());
}

}  // namespace
}  // namespace zyra
