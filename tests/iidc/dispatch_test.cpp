// How the view reaches its feature groups: the refresh runs the slots in their fixed order with
// their own bits of both masks, every group counting as dirty while the view opens, and a write or
// re-read goes to the slot of the property's change group.
#include <gtest/gtest.h>

#include <vector>

#include "iidc_fixture.h"
#include "zyra/errors.h"

namespace zyra::test {
namespace {

struct group_call {
  iidc_slot slot;
  group_changes changes;
};

// A group that records what reaches it and answers writes with a set code.
class recording_group final : public iidc_group {
 public:
  recording_group(iidc_slot slot, std::vector<group_call>& calls) : m_slot(slot), m_calls(calls) {}
  void update(const group_changes& changes) override { m_calls.push_back({m_slot, changes}); }
  result set(zyra_property&, int32_t, double) override {
    ++writes;
    return answer;
  }
  result read(zyra_property&, int32_t) override {
    ++reads;
    return ZYRA_OK;
  }
  int32_t writes = 0;
  int32_t reads = 0;
  int32_t answer = ZYRAERR_NOCONNECTION;

 private:
  iidc_slot m_slot;
  std::vector<group_call>& m_calls;
};

class dispatch : public iidc_view_test {
 protected:
  void SetUp() override { ASSERT_TRUE(identify(model_row("Z6113-05"))); }
  recording_group& install(iidc_slot slot) {
    auto group = std::make_unique<recording_group>(slot, m_calls);
    recording_group& kept = *group;
    m_view->install_group(slot, std::move(group));
    return kept;
  }
  std::vector<group_call> m_calls;
};

TEST_F(dispatch, refreshes_every_group_in_its_order_while_opening) {
  const std::vector<iidc_slot> order{iidc_slot::sensor_mode, iidc_slot::trigger, iidc_slot::exposure,
                                     iidc_slot::cooling, iidc_slot::timing};
  for (iidc_slot slot : order) install(slot);
  ASSERT_TRUE(m_view->open(&m_owner).succeeded());
  ASSERT_GE(m_calls.size(), order.size());
  for (size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(m_calls[i].slot, order[i]) << i;
    EXPECT_FALSE(m_calls[i].changes.values.none()) << i;
    EXPECT_FALSE(m_calls[i].changes.attributes.none()) << i;
  }
  // The timing group sees its own bits and the exposure group's.
  EXPECT_EQ(m_calls[4].changes.values, prop_group::timing | prop_group::exposure);

  // After open only what was raised: the exposure bit reaches the exposure and timing groups.
  m_calls.clear();
  m_view->m_changes.raise(prop_group::exposure, {});
  ASSERT_TRUE(m_view->update_properties().succeeded());
  for (const group_call& call : m_calls) {
    const bool exposureOrTiming = call.slot == iidc_slot::exposure || call.slot == iidc_slot::timing;
    EXPECT_EQ(call.changes.values.none(), !exposureOrTiming) << static_cast<int>(call.slot);
    EXPECT_TRUE(call.changes.attributes.none());
  }
}

TEST_F(dispatch, sends_writes_and_reads_to_the_group_of_the_property) {
  recording_group& trigger = install(iidc_slot::trigger);
  ASSERT_TRUE(m_view->open(&m_owner).succeeded());
  zyra_property& source = device(prop_index::trigger_source);
  const double before = source.get_value();
  EXPECT_EQ(m_view->set_propertyvalue(&source, 0, 2).code(), ZYRAERR_NOCONNECTION);
  EXPECT_EQ(trigger.writes, 1);
  EXPECT_EQ(source.get_value(), before);  // a refused write skips the base store
  trigger.answer = ZYRA_OK;
  EXPECT_EQ(m_view->set_propertyvalue(&source, 0, 2).code(), ZYRA_OK);
  EXPECT_TRUE(m_view->read_propertyvalue(&source, prop_id::trigger_source).succeeded());
  EXPECT_EQ(trigger.reads, 1);
  // No group of the exposure: the write has nowhere to go.
  m_view->install_group(iidc_slot::exposure, nullptr);
  EXPECT_EQ(m_view->set_propertyvalue(&device(prop_index::exposure_time), 0, 0.01).code(), ZYRAERR_UNREACH);
}

}  // namespace
}  // namespace zyra::test
