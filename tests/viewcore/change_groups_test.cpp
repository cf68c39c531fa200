/*
 * Checks how raised property groups travel through one update, and which older change flags a
 * property reports. Groups are raised in change_groups, the applier takes them in
 * update_changedgroups, and when the table is split apply_property_changes then has the subarray
 * and image format carried to the host objects. The update state lives across calls, so most tests
 * run one apply() first to use up the groups that start pending. The legacy flag tests are
 * separate and need only a built table and a set of flag words.
 */
#include "viewcore/change_groups.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "viewcore/property_table.h"

namespace zyra {
namespace {

// A driver whose group updater records what it was asked and answers a chosen result.
class recording_applier : public change_applier {
 public:
  explicit recording_applier(change_groups& changes) : m_changes(changes) {}

  void build_viewproperties() override { ++m_viewBuilds; }
  bool is_table_split() const override { return m_split; }
  result update_changedgroups() override {
    // Taking happens before the answer is given, so a scripted failure also comes after the groups
    // were handed out. With m_opening set, take() returns every group, whatever is pending.
    m_seen.push_back(m_changes.take(m_opening));
    return m_answer;
  }
  void sync_host_subarray(bool attributes, bool values) override { m_subarray.push_back({attributes, values}); }
  void sync_host_imageformat(bool attributes, bool values) override { m_image.push_back({attributes, values}); }

  // The two arguments of one sync call, kept as a pair so that a test can compare the latest call
  // as a whole.
  struct carried {
    bool attributes, values;
    bool operator==(const carried&) const = default;
  };
  change_groups& m_changes;
  bool m_split = false;
  bool m_opening = false;
  result m_answer = ZYRA_OK;
  int m_viewBuilds = 0;
  std::vector<group_changes> m_seen;
  std::vector<carried> m_subarray;
  std::vector<carried> m_image;
};

class change_groups_test : public ::testing::Test {
 protected:
  result apply() { return apply_property_changes(m_changes, m_state, m_table, m_applier); }

  // This must stay declared before m_applier, which binds a reference to it when the fixture is
  // constructed.
  change_groups m_changes;
  update_state m_state;
  property_table m_table;
  recording_applier m_applier{m_changes};
};

TEST_F(change_groups_test, a_new_view_updates_every_group_once) {
  EXPECT_EQ(apply().code(), ZYRA_OK);
  ASSERT_EQ(m_applier.m_seen.size(), 1u);
  EXPECT_EQ(m_applier.m_seen[0].values, every_prop_group);
  EXPECT_EQ(m_applier.m_seen[0].attributes, every_prop_group);
  EXPECT_EQ(m_applier.m_viewBuilds, 1);
  // The first argument raises values and the second attributes. Image format is raised for its
  // value only, so it must be missing from the attributes seen below.
  m_changes.raise(prop_group::subarray | prop_group::image_format, prop_group::subarray);
  apply().ignore();
  EXPECT_EQ(m_applier.m_seen[1].values, prop_group::subarray | prop_group::image_format);
  EXPECT_EQ(m_applier.m_seen[1].attributes, flags<prop_group>(prop_group::subarray));
  EXPECT_EQ(m_applier.m_viewBuilds, 1);
  EXPECT_TRUE(m_applier.m_subarray.empty()) << "nothing to carry while the table is shared";
}

TEST_F(change_groups_test, an_opening_view_updates_everything) {
  apply().ignore();
  // The first apply() has used up the initial groups and nothing is raised since, so the full set
  // below can only come from the opening flag.
  m_applier.m_opening = true;
  apply().ignore();
  EXPECT_EQ(m_applier.m_seen[1].values, every_prop_group);
}

TEST_F(change_groups_test, a_split_table_carries_the_image_format_every_time) {
  m_applier.m_split = true;
  apply().ignore();
  // Raising nothing leaves no group pending. The image format values are carried all the same,
  // while the subarray is called with both arguments false.
  m_changes.raise({}, {});
  apply().ignore();
  EXPECT_EQ(m_applier.m_image.back(), (recording_applier::carried{false, true}));
  EXPECT_EQ(m_applier.m_subarray.back(), (recording_applier::carried{false, false}));

  // The flag holds back the image format values for one update and is used up by it, so the second
  // apply() below carries them again without the test resetting anything.
  m_state.m_keepHostImage = true;
  apply().ignore();
  EXPECT_EQ(m_applier.m_image.back(), (recording_applier::carried{false, false}));
  apply().ignore();
  EXPECT_EQ(m_applier.m_image.back(), (recording_applier::carried{false, true})) << "only one update skips it";
}

TEST_F(change_groups_test, the_carry_step_alone_carries_only_pending_groups) {
  carry_pending_geometry(m_changes, m_applier);
  EXPECT_EQ(m_applier.m_image.back(), (recording_applier::carried{true, true})) << "every group starts pending";
  // The first carry has used up the pending groups. The second reports false even for the image
  // format values, so carrying those every time is added by apply_property_changes and is not part
  // of this step.
  carry_pending_geometry(m_changes, m_applier);
  EXPECT_EQ(m_applier.m_image.back(), (recording_applier::carried{false, false}));
  EXPECT_EQ(m_applier.m_subarray.back(), (recording_applier::carried{false, false}));
}

TEST_F(change_groups_test, a_failed_update_keeps_the_pending_groups) {
  m_applier.m_split = true;
  apply().ignore();
  m_state.m_keepHostImage = true;
  // With one argument, raise() marks both values and attributes, hence the pair of trues at the
  // end. The failing update has already run take() on this group, yet the next successful one
  // still carries it: what the carry step needs outlives the take.
  m_changes.raise(prop_group::subarray);
  m_applier.m_answer = ZYRAERR_CAMERAREADFAIL;
  EXPECT_EQ(apply().code(), ZYRAERR_CAMERAREADFAIL);
  const size_t carriedBefore = m_applier.m_subarray.size();
  m_applier.m_answer = ZYRA_OK;
  apply().ignore();
  ASSERT_EQ(m_applier.m_subarray.size(), carriedBefore + 1);
  EXPECT_EQ(m_applier.m_subarray.back(), (recording_applier::carried{true, true}));
}

// The update mark asks the next update that reaches the carry step to copy every separate device
// object into its host object, once; a failed update leaves the mark for the next one.
TEST_F(change_groups_test, a_marked_update_copies_the_separate_device_objects_to_the_host_once) {
  m_table.build([] { return std::make_unique<zyra_propcmd>(); });
  auto device = std::make_unique<zyra_propcmd>();
  // The device object starts as a copy of the host object and then takes its place on the device
  // side. From here on, a value set on one is not seen through the other until an update copies
  // it.
  device->assign(*m_table.host(prop_index::subarray_hsize));
  m_table.split_device(prop_index::subarray_hsize, std::move(device));
  zyra_property& host = *m_table.host(prop_index::subarray_hsize);
  zyra_property& separate = *m_table.device(prop_index::subarray_hsize);
  m_applier.m_split = true;

  separate.set_value(64, 0, true);
  apply().ignore();
  EXPECT_NE(host.get_value(), 64) << "without the mark the host object keeps its own value";

  m_state.m_updateMark = true;
  m_applier.m_answer = ZYRAERR_CAMERAREADFAIL;
  apply().ignore();
  EXPECT_NE(host.get_value(), 64);
  EXPECT_TRUE(m_state.m_updateMark) << "a failed update copies nothing and keeps the mark";

  m_applier.m_answer = ZYRA_OK;
  apply().ignore();
  EXPECT_EQ(host.get_value(), 64);
  EXPECT_FALSE(m_state.m_updateMark);
  // A value different from 64 is needed here. With the same value, a second copy to the host would
  // go unnoticed.
  separate.set_value(96, 0, true);
  apply().ignore();
  EXPECT_EQ(host.get_value(), 64) << "the mark serves one update";
}

class legacy_flags_test : public ::testing::Test {
 protected:
  void SetUp() override {
    m_table.build([] { return std::make_unique<zyra_propcmd>(); });
  }
  uint32_t flags_of(uint32_t index) { return legacy_change_flags(*m_table.device(index), m_table, m_words); }
  void set_on(uint32_t index) { m_table.device(index)->set_value(propvalue::off_on::on); }

  property_table m_table;
  // Each word is a bit of its own, so a result shows which words went into it. For example,
  // 0x30000 means that the horizontal and vertical subarray words were both added.
  legacy_change_words m_words{.readoutSpeed = 0x1000,
                              .sensorMode = 0x2000,
                              .binning = 0x4000,
                              .horizontalSubarray = 0x10000,
                              .verticalSubarray = 0x20000};
};

// The modes are left as the table builds them, so single-axis properties such as binning_horz and
// subarray_hpos report 0. Of the region and output data properties, the first index reports flags
// and the one after it reports none.
TEST_F(legacy_flags_test, setting_a_property_records_its_older_change_flags) {
  const struct {
    uint32_t index;
    uint32_t flags;
  } cases[] = {
      {prop_index::trigger_source, 0x30},
      {prop_index::trigger_enable_burst_times, 0x20},
      {prop_index::exposure_time, 0x10},
      {prop_index::readout_speed, 0x1000},
      {prop_index::sensor_mode, 0x2000},
      {prop_index::binning, 0x4000 | 0x83},
      {prop_index::binning_horz, 0},
      {prop_index::subarray_hpos, 0},
      {prop_index::digitalbinning_method, 0x30000 | 0x82},
      {prop_index::region_hpos, 0x30000 | 0x82},
      {prop_index::region_hpos + 1, 0},
      {prop_index::output_data_rotation, 0x02},
      {prop_index::output_data_component, 0x02},
      {prop_index::output_data_component + 1, 0},
      {prop_index::image_pixel_type, 0xC4},
      {prop_index::colortype, 0x84},
      {prop_index::framebundle_number, 0x80},
      {prop_index::sensor_mode_slit_height, 0},
      {prop_index::subunit_control, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(flags_of(c.index), c.flags) << m_table.device(c.index)->get_name();
  // The id between the defect positions and methods has no row, but reports like them.
  zyra_propcmd between;
  between.describe("DEFECT CORRECT", prop_group::corrections, 0x00472000, 310, {}, prop_unit::none, nullptr);
  EXPECT_EQ(legacy_change_flags(between, m_table, m_words), 0x30000u | 0x82);
}

TEST_F(legacy_flags_test, conditions_read_the_mode_properties) {
  // Independent binning gives the vertical factor the flags that the common binning has in the
  // table above, 0x4000 with 0x83. With subarray mode on, each axis reports its own word only:
  // 0x20000 for the vertical size, 0x10000 for the horizontal.
  set_on(prop_index::binning_independent);
  set_on(prop_index::subarray_mode);
  // The slit height depends on being effective, not on a mode value: it reports 0 in the test
  // above and 0x80 once this is set.
  m_table.device(prop_index::sensor_mode_slit_height)->set_effective(true);
  EXPECT_EQ(flags_of(prop_index::binning_vert), 0x4000u | 0x83);
  EXPECT_EQ(flags_of(prop_index::subarray_vsize), 0x20000u | 0x82);
  EXPECT_EQ(flags_of(prop_index::subarray_hsize), 0x10000u | 0x82);
  EXPECT_EQ(flags_of(prop_index::sensor_mode_slit_height), 0x80u);
}

}  // namespace
}  // namespace zyra
