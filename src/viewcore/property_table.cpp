/*
 * Fills a view's property slots from the catalogue, hands out the objects by region, and answers
 * questions about back-focus bank names and trigger settings. The host region owns its objects
 * through unique pointers, while the device region holds raw pointers into either the host region
 * or a separate owning list, so code that changes a slot must keep both in step. build comes
 * first, since splitting, replacing and syncing work on the slots it filled. The bank texts live
 * outside the table in a module-wide history under its own mutex. The trigger predicates work on a
 * plain snapshot of four device values.
 */
#include "viewcore/property_table.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <mutex>
#include <utility>

#include "viewcore/value_texts.h"

namespace zyra {
namespace {

// The ids of the four properties with per-view element objects, by table.
constexpr uint32_t arraytable_ids[arraytable_count] = {
    prop_id::subarray_hpos,
    prop_id::subarray_hsize,
    prop_id::image_width,
    prop_id::image_top_offset_bytes,
};

// The longest element name, "REALTIME GAIN CORRECT REGION HSIZE[15]", fits with room to spare.
constexpr size_t element_name_capacity = 64;

// The catalogue packs three things into one kind word: attribute bits, unit and value texts.
// Unpacking them here gives plain rows and array elements the same treatment.
void describe_from_kind(zyra_property& property, std::string_view name, prop_group group, uint32_t id, uint32_t level,
                        uint64_t kind) {
  const auto type = flags<prop_attr>::from_word(static_cast<uint32_t>(propkind_type(kind)));
  property.describe(name, group, id, static_cast<int32_t>(level), type, propkind_unit(kind), propkind_valuetexts(kind));
}

// A slot without an object reads as 0, so callers need no null test of their own.
int32_t whole(const zyra_property* property) { return property ? property->get_int() : 0; }

}  // namespace

property_table::property_table() = default;
property_table::~property_table() = default;

// A deque does not move its strings when it grows at the end, so pointers handed out earlier stay
// valid. In a vector, growth would move short strings along with their characters.
const char* property_table::pool_name(std::string name) { return m_names.emplace_back(std::move(name)).c_str(); }

void property_table::build(const property_factory& make_property) {
  for (const zyra_propdef& row : property_catalogue()) {
    std::unique_ptr<zyra_property> property = make_property();
    describe_from_kind(*property, row.name, row.group, row.id, row.level, row.kind);
    m_host[row.index] = std::move(property);
  }
  // Ids and slots advance differently: ids by idStep, slots by one. With an idStep of 16, element
  // 2 has the id firstId + 32 but sits at firstIndex + 2.
  for (const zyra_proparray& family : property_array_families()) {
    for (uint32_t i = 0; i < family.count; ++i) {
      char name[element_name_capacity];
      std::snprintf(name, sizeof name, family.pattern, static_cast<int>(i));
      std::unique_ptr<zyra_property> property = make_property();
      const uint32_t id = family.firstId + i * family.idStep;
      // The formatted name is in a buffer that ends with this loop pass, so the property is given
      // the pooled copy.
      describe_from_kind(*property, pool_name(name), family.group, id, family.level, family.kind);
      property->set_arrayinfo(family.countPropId, family.firstId, family.idStep);
      m_host[family.firstIndex + i] = std::move(property);
    }
  }
  // Runs after both loops, when the host slots are final; unused slots become null in the device
  // region too.
  for (size_t index = 0; index < property_slot_count; ++index) m_device[index] = m_host[index].get();
}

zyra_property* property_table::entry(size_t position) const {
  if (position < device_table_start) return host(position);
  if (position < view_copy_start) return device(position - device_table_start);
  return view_copy(position - view_copy_start);
}

// When the slot still shared the host object, its old pointer matches nothing in the separate list
// and the host object survives. When it was split before, the earlier separate object is deleted,
// and pointers to it become invalid.
void property_table::split_device(size_t index, std::unique_ptr<zyra_property> property) {
  if (index >= property_slot_count) return;
  zyra_property* previous = m_device[index];
  m_device[index] = property.get();
  m_separateDevice.push_back(std::move(property));
  std::erase_if(m_separateDevice, [previous](const auto& owned) { return owned.get() == previous; });
}

// With a slot out of range the passed object is destroyed on return.
void property_table::set_view_copy(size_t slot, std::unique_ptr<zyra_property> property) {
  if (slot < view_copy_count) m_viewCopies[slot] = std::move(property);
}

// Handles three cases: an object shared by both regions, one in the host region alone, and a
// separate device object. If neither region holds it, the replacement is destroyed and the table
// stays as it was. Per-view copies are not searched.
void property_table::replace_property(const zyra_property* old, std::unique_ptr<zyra_property> replacement) {
  if (old == nullptr || replacement == nullptr) return;
  zyra_property* const fresh = replacement.get();
  std::unique_ptr<zyra_property> retired;
  const auto host = std::ranges::find_if(m_host, [old](const auto& owned) { return owned.get() == old; });
  if (host != m_host.end()) {
    // Moving the replacement into the host slot leaves `replacement` null, which later tells that
    // ownership is settled. Holding the old object in `retired` keeps it alive until the device
    // region has been searched.
    retired = std::exchange(*host, std::move(replacement));
  }
  const auto device = std::ranges::find(m_device, old);
  if (device != m_device.end()) {
    *device = fresh;
    // Still set only when the host region did not take it, so the separate list must own it;
    // otherwise the object would have two owners.
    if (replacement) m_separateDevice.push_back(std::move(replacement));
    std::erase_if(m_separateDevice, [old](const auto& owned) { return owned.get() == old; });
  }
  // `retired` deletes the old object, whichever region owned it.
}

void property_table::sync_host_table() {
  for (size_t index = 0; index < property_slot_count; ++index) {
    // A slot whose host object is missing also counts as split, hence the separate test of the
    // host pointer.
    if (m_device[index] != nullptr && is_split(index) && m_host[index]) m_host[index]->assign(*m_device[index]);
  }
}

void property_table::apply_requested_defaults() {
  const auto take_default = [](zyra_property* property) {
    if (property == nullptr || !property->is_writable() || !property->has_default()) return;
    property->set_aux_value(property->get_default());
  };
  // Shared host objects are reached through the device region; the host object of a split slot is
  // not changed here.
  std::ranges::for_each(m_device, take_default);
  for (const auto& copy : m_viewCopies) take_default(copy.get());
}

void property_table::strip_array_names(std::span<zyra_property* const> listed) {
  constexpr flags<prop_attr2> family_marks = prop_attr2::array_first | prop_attr2::array_further;
  for (zyra_property* property : listed) {
    if (property == nullptr || (property->get_id() & prop_id_bits::catalogue) == 0 ||
        property->get_arraybaseid() == 0) {
      continue;
    }
    if (property->get_attribute2().has_any(family_marks)) continue;
    property->strip_arrayname();
  }
}

element_table property_table::slot_of(const zyra_property& property) {
  const auto at = std::ranges::find(arraytable_ids, property.get_id());
  if (at == std::end(arraytable_ids)) return element_table::none;
  // The position in the id array becomes the enum value, so both must keep the same order:
  // image_width is at position 2 and has the value 2.
  return static_cast<element_table>(at - std::begin(arraytable_ids));
}

bool property_table::create_array_elements(zyra_property& parent, int32_t count) {
  const element_table slot = slot_of(parent);
  if (slot == element_table::none) return false;
  std::vector<std::unique_ptr<zyra_property>>& elements = m_arrayTables[static_cast<size_t>(slot)];
  // Destroys the elements of an earlier call, so pointers obtained from get_arrayelement for this
  // property end here.
  elements.clear();
  for (int32_t i = 0; i < count; ++i) elements.push_back(std::make_unique<zyra_propcmd>(parent));
  // One count serves all four tables and holds that of the latest call; a negative count creates
  // no elements and is stored as 0.
  m_arrayTableCount = std::max(count, 0);
  parent.set_elements(elements);
  return true;
}

zyra_property* property_table::get_arrayelement(zyra_property* property, int32_t& viewIndex) const {
  if (property == nullptr || viewIndex < 1 || !property->get_attribute2().has(prop_attr2::view_elements)) {
    return property;
  }
  const element_table slot = slot_of(*property);
  if (slot == element_table::none) return property;
  const std::vector<std::unique_ptr<zyra_property>>& elements = m_arrayTables[static_cast<size_t>(slot)];
  // Views count from 1 and elements from 0: view 3 gets elements[2] and its index becomes 0. With
  // two elements, view 3 gets the property itself and the index stays 3.
  const size_t at = static_cast<size_t>(viewIndex) - 1;
  // A view beyond the elements the driver created has no object of its own.
  if (at >= elements.size()) return property;
  viewIndex = 0;
  return elements[at].get();
}

void property_table::commit_elements(zyra_property& property) const {
  if (!property.get_attribute2().has(prop_attr2::view_elements)) return;
  for (const auto& element : property.elements()) {
    if (element) element->commit();
  }
}

// Back-focus banks.

const valuetext_table* backfocus_banks::load(backfocus_bank_names names) {
  // The names must be in place before the rows are filled, because each row keeps a pointer into
  // these strings.
  m_texts = std::move(names);
  for (size_t bank = 0; bank < m_texts.size(); ++bank) {
    m_rows[bank] = {.value = double(bank), .text = m_texts[bank].c_str()};
  }
  // The extra row with a null text lies just past the span, so the table's row count excludes it.
  m_rows[k_backfocusBanks] = {.value = 0, .text = nullptr};
  m_table.rows = std::span(m_rows).first(k_backfocusBanks);
  return &m_table;
}

namespace {

// Every bank table the module has shown; the newest is current.
struct backfocus_bank_history {
  std::mutex lock;
  // Views keep pointers to these tables. Adding or removing at the end of a deque leaves the other
  // tables where they are.
  std::deque<backfocus_banks> tables;
};

backfocus_bank_history& bank_history() {
  static backfocus_bank_history history;
  return history;
}

// The caller must hold the history lock. The new names are compared with the newest earlier table
// alone: equal names drop the new table and return the old address, while going from A to B and
// back to A leaves three tables.
const valuetext_table* read_backfocus_banks(backfocus_bank_history& history, const backfocus_reader& read) {
  backfocus_banks& fresh = history.tables.emplace_back();
  fresh.load(read());
  if (history.tables.size() > 1 && history.tables[history.tables.size() - 2].same_names(fresh)) {
    history.tables.pop_back();
  }
  return history.tables.back().table();
}

}  // namespace

const valuetext_table* load_backfocus_banks(const backfocus_reader& read) {
  backfocus_bank_history& history = bank_history();
  std::scoped_lock guard(history.lock);
  // Once a table exists, the reader is not called.
  if (!history.tables.empty()) return history.tables.back().table();
  return read_backfocus_banks(history, read);
}

const valuetext_table* reload_backfocus_banks(const backfocus_reader& read) {
  backfocus_bank_history& history = bank_history();
  std::scoped_lock guard(history.lock);
  return read_backfocus_banks(history, read);
}

void apply_backfocus_texts(const property_table& table, const valuetext_table* banks) {
  for (uint32_t index :
       {prop_index::back_focus_position_load_from_memory, prop_index::back_focus_position_store_to_memory}) {
    zyra_property* property = table.device(index);
    if (property != nullptr && property->is_writable()) property->set_valuetexts(banks);
  }
}

// Trigger and sensor-mode predicates.

trigger_setting read_trigger_setting(const property_table& table) {
  const zyra_property* sensorMode = table.device(prop_index::sensor_mode);
  return {
      .sensorModeReadable = sensorMode != nullptr && sensorMode->is_readable(),
      .sensorMode = whole(sensorMode),
      .source = whole(table.device(prop_index::trigger_source)),
      .mode = whole(table.device(prop_index::trigger_mode)),
      .active = whole(table.device(prop_index::trigger_active)),
  };
}

namespace {

bool is_normal_or_sequential(int32_t mode) {
  return mode == propvalue::trigger_mode::normal || mode == propvalue::trigger_mode::sequential;
}

}  // namespace

bool is_edge_or_level_trigger(const trigger_setting& setting) {
  namespace sensor = propvalue::sensor_mode;
  // The sensor mode rules the trigger out only when it is readable; otherwise its number is
  // ignored.
  if (setting.sensorModeReadable && (setting.sensorMode == sensor::tdi || setting.sensorMode == sensor::progressive ||
                                     setting.sensorMode == sensor::dual_light_sheet)) {
    return false;
  }
  return setting.source != propvalue::trigger_source::internal && is_normal_or_sequential(setting.mode) &&
         (setting.active == propvalue::trigger_active::edge || setting.active == propvalue::trigger_active::level);
}

bool is_syncreadout_or_start_trigger(const trigger_setting& setting) {
  if (setting.source == propvalue::trigger_source::internal) return false;
  // Start mode qualifies whatever the active setting is, whereas normal and sequential need
  // syncreadout.
  return (is_normal_or_sequential(setting.mode) && setting.active == propvalue::trigger_active::syncreadout) ||
         setting.mode == propvalue::trigger_mode::start;
}

bool is_trigger_combination_valid(const trigger_setting& setting, bool roiSwitching) {
  namespace active = propvalue::trigger_active;
  if (roiSwitching) return false;
  // The level restriction covers external normal triggering alone: external, sequential and level
  // together pass, as no later test matches them.
  if (setting.source == propvalue::trigger_source::external && setting.mode == propvalue::trigger_mode::normal) {
    return setting.active != active::level && setting.active != active::syncreadout;
  }
  if (setting.source == propvalue::trigger_source::master_pulse) return setting.active != active::syncreadout;
  return true;
}

}  // namespace zyra
