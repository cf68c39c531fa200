// The trigger group: the combined trigger type the camera takes for each source, mode and active
// triple, the choices its capability word allows, and the other trigger features.
#include <gtest/gtest.h>

#include "iidc2_view_fixture.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"

namespace zyra {
namespace {

namespace source = propvalue::trigger_source;
namespace mode = propvalue::trigger_mode;
namespace active = propvalue::trigger_active;

class iidc2_trigger_test : public test::iidc2_view_test {
 protected:
  // An empty result becomes -1, which none of the types expected below equals, so a failed read
  // shows up as a mismatch.
  int32_t type() { return m_view->get_trigger_mode_type().value_or(-1); }
  // Copies the values into a vector of its own, so the caller's list does not depend on the
  // property's storage.
  std::vector<int32_t> choices(uint32_t index) {
    const auto list = property(index).get_valuelist();
    return {list.begin(), list.end()};
  }
};

TEST_F(iidc2_trigger_test, each_triple_reaches_the_camera_as_its_combined_type) {
  make("Z50146-10U");
  open();
  EXPECT_EQ(type(), 1);
  EXPECT_EQ(get(prop_id::trigger_source), source::internal);
  struct row {
    int32_t source, mode, active, type;
  };
  // The rows run on one open camera, each starting from the state the row before it left. The last
  // one returns to type 1, so the 2 expected after the loop has to come from the host's own set.
  const row rows[] = {
      {source::external, mode::normal, active::edge, 2}, {source::external, mode::normal, active::level, 3},
      {source::external, mode::start, active::edge, 5},  {source::software, mode::normal, active::edge, 16},
      {source::software, mode::start, active::edge, 17}, {source::internal, mode::normal, active::edge, 1},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.type);
    ASSERT_EQ(m_view->apply_trigger_mode(r.source, r.mode, r.active).code(), ZYRA_OK);
    EXPECT_EQ(type(), r.type);
  }
  // Through the host: the source, then the mode, each read back from the camera.
  ASSERT_EQ(set(prop_id::trigger_source, source::external), ZYRA_OK);
  // Only the source was set: mode normal and active edge still stand from the last row, which
  // gives 2. Changing the mode to start then gives 5, as in the third row.
  EXPECT_EQ(type(), 2);
  EXPECT_EQ(get(prop_id::trigger_source), source::external);
  ASSERT_EQ(set(prop_id::trigger_mode, mode::start), ZYRA_OK);
  EXPECT_EQ(type(), 5);
  EXPECT_EQ(m_view->format_info(0).triggerMode, mode::start);
}

TEST_F(iidc2_trigger_test, sequential_needs_a_preset_for_its_start_index) {
  make("Z50146-10U");
  open();
  property(prop_index::sequential_trigger_number_of_preset).set_value(4, 0, true);
  property(prop_index::sequential_trigger_start_index).set_aux_value(4, true);
  // Cleared after the opening and the preset values, so the log holds just the transfers of the
  // call under test.
  camera().clear_log();
  EXPECT_EQ(m_view->apply_trigger_mode(source::external, mode::sequential, active::edge).code(),
            static_cast<int32_t>(0x8000083Du));
  // Reads are allowed; a write would mean the camera was changed before the mode was refused.
  for (const sim::iidc2_transfer& t : camera().log()) EXPECT_FALSE(t.write) << t.feature;
}

TEST_F(iidc2_trigger_test, command_checking_models_offer_no_level_or_syncreadout) {
  make("Z50147-51U");
  open();
  ASSERT_TRUE(m_view->quirks().has(iidc2_quirk::command_check));
  const uint32_t caps = m_view->get_trigger_caps().value_or(0);
  // The mask covers bits 1 and 2 and leaves the others free: a word of 0x9 would pass, 0x3 would
  // fail on bit 1.
  EXPECT_EQ(caps & 0x6u, 0u);
  ASSERT_EQ(set(prop_id::trigger_source, source::external), ZYRA_OK);
  for (int32_t a : choices(prop_index::trigger_active)) EXPECT_EQ(a, active::edge);
}

TEST_F(iidc2_trigger_test, the_internal_source_reads_back_under_software_start) {
  make("Z50146-10U");
  open();
  ASSERT_EQ(m_view->apply_trigger_mode(source::software, mode::start, 0).code(), ZYRA_OK);
  zyra_property& src = property(prop_index::trigger_source);
  // Not the internal source: the software start is what the camera reports.
  src.set_value(source::software, 0, true);
  ASSERT_EQ(m_view->read_trigger_property(src).code(), ZYRA_OK);
  EXPECT_EQ(src.get_value(), source::software);
  // This read answers for the source property but declines the mode.
  EXPECT_EQ(m_view->read_trigger_property(property(prop_index::trigger_mode)).code(), ZYRAERR_NOTIMPLEMENT);
  ASSERT_EQ(m_view->apply_trigger_mode(source::internal, 0, 0).code(), ZYRA_OK);
  ASSERT_EQ(m_view->read_trigger_property(src).code(), ZYRA_OK);
  EXPECT_EQ(src.get_value(), source::internal);
  // With the internal source the mode property loses its effective attribute, so the host can tell
  // that it does not act.
  EXPECT_FALSE(property(prop_index::trigger_mode).get_attribute().has(prop_attr::effective));
}

}  // namespace
}  // namespace zyra
