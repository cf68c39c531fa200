// A view's property table: one object per catalogue row and per array element, kept at the row's
// slot. The host's requests see the host region; the driver works on the device region, which
// shares every object with the host region until orientation support gives some slots objects of
// their own; properties that hold one value per view keep their copies at the end.
//
// The table is built and reorganised on the thread that sets the view up, before open; afterwards
// its entries are only read, and the objects are changed under the view mutex.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/ini_file.h"
#include "viewcore/property.h"
#include "viewcore/property_catalogue.h"

namespace zyra {

// The properties whose value may differ per view have element objects of their own, one table
// per property.
enum class element_table : int32_t {
  none = -1,
  subarray_hpos = 0,
  subarray_hsize,
  image_width,
  image_top_offset_bytes
};
inline constexpr size_t arraytable_count = 4;

class property_table {
 public:
  // Makes the empty object for one slot; a driver class may supply its own property class.
  using property_factory = std::function<std::unique_ptr<zyra_property>()>;

  property_table();
  ~property_table();
  property_table(const property_table&) = delete;
  property_table& operator=(const property_table&) = delete;

  // Creates the object of every catalogue row and array element and shares it with the device
  // region. Runs once, before the view opens.
  void build(const property_factory& make_property);

  // The host's object, the driver's object and the per-view copy at a slot; null where the slot
  // is unused.
  zyra_property* host(size_t index) const { return index < property_slot_count ? m_host[index].get() : nullptr; }
  zyra_property* device(size_t index) const { return index < property_slot_count ? m_device[index] : nullptr; }
  zyra_property* view_copy(size_t slot) const { return slot < view_copy_count ? m_viewCopies[slot].get() : nullptr; }
  // Any entry of the whole table, host region first: the per-view copies of a property lie at
  // `view_copy_start + its view slot`.
  zyra_property* entry(size_t position) const;

  // Gives a device slot an object of its own (orientation support); the host object stays.
  void split_device(size_t index, std::unique_ptr<zyra_property> property);
  bool is_split(size_t index) const { return index < property_slot_count && m_device[index] != m_host[index].get(); }
  // Stores a per-view copy; it is owned by the table.
  void set_view_copy(size_t slot, std::unique_ptr<zyra_property> property);
  // Puts `replacement` in place of `old` in the host and in the device region (the first
  // matching entry of each); `old` is deleted when it was found.
  void replace_property(const zyra_property* old, std::unique_ptr<zyra_property> replacement);

  // Carries every separate device object to its host object.
  void sync_host_table();
  // Writable properties with a default take it as their requested value, unless locked.
  void apply_requested_defaults();
  // Drops the array information of the listed array elements that drivers did not mark as the
  // first or further elements of a family, and cuts their names at "[".
  static void strip_array_names(std::span<zyra_property* const> listed);

  // Element objects of the four properties whose value differs per view.
  static element_table slot_of(const zyra_property& property);
  // Creates `count` copies of `parent` as its element objects; false for any other property.
  bool create_array_elements(zyra_property& parent, int32_t count);
  // The element object for view `viewIndex` (from 1) of a property with per-view element objects;
  // the index becomes 0. Otherwise the property itself, the index unchanged.
  zyra_property* get_arrayelement(zyra_property* property, int32_t& viewIndex) const;
  void commit_elements(zyra_property& property) const;
  int32_t arraytable_element_count() const { return m_arrayTableCount; }

 private:
  const char* pool_name(std::string name);

  std::array<std::unique_ptr<zyra_property>, property_slot_count> m_host;
  std::array<zyra_property*, property_slot_count> m_device{};
  std::vector<std::unique_ptr<zyra_property>> m_separateDevice;
  std::array<std::unique_ptr<zyra_property>, view_copy_count> m_viewCopies;
  std::array<std::vector<std::unique_ptr<zyra_property>>, arraytable_count> m_arrayTables;
  int32_t m_arrayTableCount = 0;
  // Array element names; they keep their addresses for the view's life.
  std::deque<std::string> m_names;
};

// The bank names of the back-focus memories, shown as the value texts of "BACK FOCUS POSITION LOAD
// FROM MEMORY" and "... STORE TO MEMORY". The settings file names a bank without a name by its
// number.
using backfocus_bank_names = std::array<std::string, k_backfocusBanks>;
class backfocus_banks {
 public:
  backfocus_banks() = default;
  // The rows point into the texts: a table stays where it was made.
  backfocus_banks(const backfocus_banks&) = delete;
  backfocus_banks& operator=(const backfocus_banks&) = delete;

  const valuetext_table* load(backfocus_bank_names names);
  const valuetext_table* table() const { return &m_table; }
  bool same_names(const backfocus_banks& other) const { return m_texts == other.m_texts; }

 private:
  backfocus_bank_names m_texts;
  std::array<zyra_valuetext, k_backfocusBanks + 1> m_rows{};
  valuetext_table m_table;
};
// The module-wide bank texts that every view shows. The first load reads them; later loads answer
// the same table. A reload reads them afresh, and a table that views still show stays valid: a
// changed name makes a new table beside it.
using backfocus_reader = std::function<backfocus_bank_names()>;
const valuetext_table* load_backfocus_banks(const backfocus_reader& read = read_backfocus_bank_names);
const valuetext_table* reload_backfocus_banks(const backfocus_reader& read = read_backfocus_bank_names);
// Installs the bank texts on the two back-focus memory properties of the device region that are
// writable.
void apply_backfocus_texts(const property_table& table, const valuetext_table* banks);

// What the trigger and sensor-mode predicates read: the device objects of "SENSOR MODE",
// "TRIGGER SOURCE", "TRIGGER MODE" and "TRIGGER ACTIVE", as whole numbers.
struct trigger_setting {
  bool sensorModeReadable = false;
  int32_t sensorMode = 0;
  int32_t source = 0;
  int32_t mode = 0;
  int32_t active = 0;
};
trigger_setting read_trigger_setting(const property_table& table);
bool is_edge_or_level_trigger(const trigger_setting& setting);
bool is_syncreadout_or_start_trigger(const trigger_setting& setting);
// False in ROI-switching sensor mode and for the combinations a camera cannot run.
bool is_trigger_combination_valid(const trigger_setting& setting, bool roiSwitching);

}  // namespace zyra
