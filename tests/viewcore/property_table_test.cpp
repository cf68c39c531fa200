/*
 * Checks the property table through a fixture that builds a fresh one before each test from a
 * factory of zyra_propcmd objects. After the build, host and device sides hold the same object in
 * each slot, so a change made through one shows in the other. That lasts until split_device gives
 * a slot its own device object; from then on sync_host_table has to carry state across. Other
 * tests cover array elements, per-view elements, requested defaults and the back focus name
 * tables. The trigger predicates work on a plain struct, which read_trigger_setting fills from the
 * table.
 */
#include "viewcore/property_table.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace zyra {
namespace {

class property_table_test : public ::testing::Test {
 protected:
  // The tests change attributes, defaults and locks in place, so a table shared between them would
  // make results depend on their order.
  void SetUp() override {
    m_table.build([] { return std::make_unique<zyra_propcmd>(); });
  }
  // Dereferences without a check, so the index must name a described slot; for a slot without a
  // property the table's host() may answer null.
  zyra_property& host(uint32_t index) { return *m_table.host(index); }

  property_table m_table;
};

TEST_F(property_table_test, every_slot_is_described_and_shared_with_the_device) {
  size_t used = 0;
  for (size_t index = 0; index < property_slot_count; ++index) {
    EXPECT_EQ(m_table.host(index), m_table.device(index)) << index;
    // The comparison adds 1 for a slot that holds a property and 0 for an empty one.
    used += m_table.host(index) != nullptr;
  }
  size_t elements = 0;
  for (const zyra_proparray& family : property_array_families()) elements += family.count;
  // If a catalogue entry and an array element claimed the same slot, the used count would fall
  // short of this sum.
  EXPECT_EQ(used, property_catalogue().size() + elements);
  // entry() spans both sides with one index: adding device_table_start selects the device side,
  // which before a split is the host object itself.
  EXPECT_EQ(m_table.entry(device_table_start + prop_index::exposure_time), &host(prop_index::exposure_time));

  const zyra_property& exposure = host(prop_index::exposure_time);
  EXPECT_EQ(exposure.get_id(), prop_id::exposure_time);
  EXPECT_EQ(exposure.get_type(), prop_type::real);
  EXPECT_EQ(exposure.get_unit(), prop_unit::time);
  EXPECT_EQ(exposure.get_level(), 310);
  // The build describes exposure time but grants no read access; that comes with a later
  // set_attribute.
  EXPECT_FALSE(exposure.is_readable());
  EXPECT_TRUE(exposure.get_attribute().has(prop_attr::busy_access));
  EXPECT_TRUE(host(prop_index::sensor_mode).get_attribute().has(prop_attr::has_texts));
  EXPECT_FALSE(host(prop_index::trigger_times).get_attribute().has(prop_attr::has_texts));
}

TEST_F(property_table_test, array_elements_take_their_family_ids_and_names) {
  // Ids advance by 0x10 per element. The first two rows lie 4102 - 3079 = 1023 slots apart, and
  // their ids differ by 1023 * 0x10 = 0x3FF0.
  const struct {
    uint32_t index;
    uint32_t id;
    std::string_view name;
  } cases[] = {
      {3079, 0x480000, "REGION HPOS[0]"},
      {4102, 0x483FF0, "REGION VSIZE[255]"},
      {prop_index::multiline_vpos + 511, 0x451FF0, "MULTILINE VPOS[511]"},
      {prop_index::output_trigger_base_sensor + 15, 0x1C1070, "OUTPUT TRIGGER BASE SENSOR[15]"},
      {prop_index::realtime_gain_correct_region_hsize + 15, 0x3020F0, "REALTIME GAIN CORRECT REGION HSIZE[15]"},
  };
  for (const auto& c : cases) {
    const zyra_property& element = host(c.index);
    EXPECT_EQ(element.get_id(), c.id) << c.name;
    EXPECT_EQ(element.get_name(), c.name);
  }
  // Element 3 carries the id of its family's base, not its own, together with the id of the
  // property that holds the element count.
  const zyra_property& region = host(prop_index::region_hpos + 3);
  EXPECT_EQ(region.get_countpropid(), prop_id::number_of_region);
  EXPECT_EQ(region.get_arraybaseid(), prop_id::region_hpos);
  EXPECT_EQ(region.get_elementidstep(), 0x10u);
}

TEST_F(property_table_test, array_names_are_stripped_unless_marked) {
  zyra_property* first = &host(prop_index::region_hpos);
  zyra_property* further = &host(prop_index::region_hpos + 1);
  zyra_property* plain = &host(prop_index::region_hpos + 2);
  // Either mark, array_first or array_further, is enough to keep the index in the name and the
  // link to the array base.
  first->change_attribute2(prop_attr2::array_first, {});
  further->change_attribute2(prop_attr2::array_further, {});
  zyra_property* listed[] = {first, further, plain, &host(prop_index::sensor_mode)};
  property_table::strip_array_names(listed);
  EXPECT_EQ(first->get_name(), "REGION HPOS[0]");
  EXPECT_EQ(further->get_arraybaseid(), prop_id::region_hpos);
  // Without a mark "REGION HPOS[2]" loses its index and its base id becomes 0, so it no longer
  // presents itself as an array element.
  EXPECT_EQ(plain->get_name(), "REGION HPOS");
  EXPECT_EQ(plain->get_arraybaseid(), 0u);
  EXPECT_EQ(host(prop_index::sensor_mode).get_name(), "SENSOR MODE");
}

TEST_F(property_table_test, per_view_elements_exist_for_four_properties) {
  zyra_property& hpos = host(prop_index::subarray_hpos);
  // A property that has no place for per-view elements is refused with false instead of getting an
  // empty list.
  EXPECT_FALSE(m_table.create_array_elements(host(prop_index::subarray_vpos), 2));
  ASSERT_TRUE(m_table.create_array_elements(hpos, 2));
  EXPECT_EQ(hpos.elements().size(), 2u);
  EXPECT_EQ(property_table::slot_of(host(prop_index::image_top_offset_bytes)), element_table::image_top_offset_bytes);

  // Views count from 1 and 0 means the property itself, so view 2 selects elements()[1]. The call
  // also changes its argument: it sets view to 0 once an element has been chosen, and leaves it at
  // 2 when the property is answered unchanged.
  int32_t view = 2;
  EXPECT_EQ(m_table.get_arrayelement(&hpos, view), &hpos) << "without per-view elements";
  hpos.change_attribute2(prop_attr2::view_elements, {});
  EXPECT_EQ(view, 2);
  EXPECT_EQ(m_table.get_arrayelement(&hpos, view), hpos.elements()[1].get());
  EXPECT_EQ(view, 0);
  view = 0;
  EXPECT_EQ(m_table.get_arrayelement(&hpos, view), &hpos);

  hpos.elements()[0]->set_value(5);
  EXPECT_TRUE(hpos.elements()[0]->is_changed());
  // The elements are separate properties with their own committed state; this call commits them
  // through their owner.
  m_table.commit_elements(hpos);
  EXPECT_FALSE(hpos.elements()[0]->is_changed());
}

TEST_F(property_table_test, replacing_and_splitting_keep_one_owner) {
  zyra_property* old = &host(prop_index::image_width);
  auto replacement = std::make_unique<zyra_propcmd>(*old);
  // The raw pointer is taken before the move, because the unique_ptr is empty afterwards and the
  // table owns the object.
  zyra_property* fresh = replacement.get();
  m_table.replace_property(old, std::move(replacement));
  EXPECT_EQ(m_table.host(prop_index::image_width), fresh);
  EXPECT_EQ(m_table.device(prop_index::image_width), fresh);

  // The copy becomes readable and takes 640 while the host object stays as it was. The split alone
  // copies nothing back, so the host turns readable only after sync_host_table.
  auto device = std::make_unique<zyra_propcmd>(*fresh);
  device->set_attribute(prop_attr::readable);
  device->set_value(640);
  m_table.split_device(prop_index::image_width, std::move(device));
  EXPECT_TRUE(m_table.is_split(prop_index::image_width));
  EXPECT_FALSE(fresh->is_readable());
  m_table.sync_host_table();
  EXPECT_TRUE(fresh->is_readable());
  EXPECT_EQ(fresh->get_value(), 640);
}

TEST_F(property_table_test, writable_defaults_become_requested_values) {
  zyra_property& writable = host(prop_index::trigger_times);
  writable.set_attribute(prop_attr::writable);
  writable.set_default(4);
  zyra_property& readonly = host(prop_index::trigger_delay);
  readonly.set_attribute(prop_attr::readable);
  readonly.set_default(2);
  zyra_property& locked = host(prop_index::binning);
  locked.set_attribute(prop_attr::writable);
  locked.set_default(2);
  // The lock comes last: a locked property ignores set_attribute and set_default, so locking
  // earlier would leave nothing for apply_requested_defaults to pass over.
  locked.change_attribute2(prop_attr2::locked, {});
  m_table.apply_requested_defaults();
  // Only the writable, unlocked property has its default of 4 copied to the requested value; the
  // other two stay at 0 although their defaults are 2.
  EXPECT_EQ(writable.get_aux_value(), 4);
  EXPECT_EQ(readonly.get_aux_value(), 0);
  EXPECT_EQ(locked.get_aux_value(), 0);
}

backfocus_bank_names bank_names(const std::string& first) {
  backfocus_bank_names names;
  // Each bank is named by its own number, so bank 9 reads "9"; only bank 0 takes the caller's
  // text.
  for (size_t bank = 0; bank < names.size(); ++bank) names[bank] = std::to_string(bank);
  names[0] = first;
  return names;
}

TEST_F(property_table_test, backfocus_texts_go_to_the_writable_memory_properties) {
  backfocus_banks banks;
  const valuetext_table* texts = banks.load(bank_names("near"));
  EXPECT_EQ(texts->rows.size(), 10u);
  EXPECT_EQ(texts->text_of(0), "near");
  EXPECT_EQ(texts->text_of(9), "9");
  zyra_property& load = host(prop_index::back_focus_position_load_from_memory);
  // Texts go to writable properties only. The store property is left without write access and so
  // keeps what it had.
  load.set_attribute(prop_attr::writable);
  apply_backfocus_texts(m_table, texts);
  EXPECT_EQ(load.get_valuetexts(), texts);
  EXPECT_TRUE(load.get_attribute().has(prop_attr::has_texts));
  EXPECT_NE(host(prop_index::back_focus_position_store_to_memory).get_valuetexts(), texts);
  // A second load on the same object refills the table in place, so the pointer handed out earlier
  // shows the new name.
  banks.load(bank_names("far"));
  EXPECT_EQ(texts->text_of(0), "far");
}

// The table here belongs to the module and outlives a test, so "near" is seen only if no earlier
// load in the process has filled it.
TEST(backfocus_banks, the_module_keeps_one_table_until_a_name_changes) {
  std::string name = "near";
  // Captures the name by reference, so assigning to it changes what the next read of the banks
  // returns.
  const auto reader = [&name] { return bank_names(name); };
  const valuetext_table* first = load_backfocus_banks(reader);
  name = "far";
  EXPECT_EQ(load_backfocus_banks(reader), first) << "a load answers the table already read";
  const valuetext_table* renamed = reload_backfocus_banks(reader);
  EXPECT_NE(renamed, first);
  EXPECT_EQ(renamed->text_of(0), "far");
  EXPECT_EQ(first->text_of(0), "near") << "a view that still shows the old table reads it safely";
  EXPECT_EQ(reload_backfocus_banks(reader), renamed);
}

TEST(trigger_predicates, follow_the_trigger_combinations) {
  namespace src = propvalue::trigger_source;
  namespace mode = propvalue::trigger_mode;
  namespace act = propvalue::trigger_active;
  // Classification and validity are separate answers: external, normal, level counts as
  // edge-or-level yet is not valid. Start mode counts as sync-or-start even with an edge. A
  // readable TDI sensor mode turns off both classes for a setting that would otherwise be
  // edge-triggered.
  const struct {
    trigger_setting setting;
    bool edgeOrLevel, syncOrStart, valid;
  } cases[] = {
      {{.source = src::external, .mode = mode::normal, .active = act::edge}, true, false, true},
      {{.source = src::external, .mode = mode::normal, .active = act::level}, true, false, false},
      {{.source = src::external, .mode = mode::sequential, .active = act::syncreadout}, false, true, true},
      {{.source = src::master_pulse, .mode = mode::normal, .active = act::syncreadout}, false, true, false},
      {{.source = src::external, .mode = mode::start, .active = act::edge}, false, true, true},
      {{.source = src::internal, .mode = mode::normal, .active = act::level}, false, false, true},
      {{.sensorModeReadable = true,
        .sensorMode = propvalue::sensor_mode::tdi,
        .source = src::external,
        .mode = mode::normal,
        .active = act::edge},
       false,
       false,
       true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_edge_or_level_trigger(c.setting), c.edgeOrLevel);
    EXPECT_EQ(is_syncreadout_or_start_trigger(c.setting), c.syncOrStart);
    EXPECT_EQ(is_trigger_combination_valid(c.setting, false), c.valid);
  }
  // With the second argument true, the external edge setting of the first row, valid above, is
  // refused.
  EXPECT_FALSE(is_trigger_combination_valid(cases[0].setting, true));
}

TEST_F(property_table_test, trigger_setting_reads_the_device_objects) {
  // set_value does not ask for write access, so the fresh, unreadable properties can be filled
  // directly. Sensor mode is left alone and is reported as not readable.
  host(prop_index::trigger_source).set_value(propvalue::trigger_source::software);
  host(prop_index::trigger_active).set_value(propvalue::trigger_active::point);
  const trigger_setting setting = read_trigger_setting(m_table);
  EXPECT_FALSE(setting.sensorModeReadable);
  EXPECT_EQ(setting.source, propvalue::trigger_source::software);
  EXPECT_EQ(setting.active, propvalue::trigger_active::point);
}

}  // namespace
}  // namespace zyra
