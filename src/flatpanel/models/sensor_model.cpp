/*
 * Supplies the parts of the sensor model that do not depend on how a class picks its record:
 * binning codes, building mode records from table rows, and access to the switches and saved
 * defaults. Table rows become records through `make_record`, and the model holds these in its mode
 * table. Saving copies that table and the switches; restoring copies them back and keeps the saved
 * copy, so it can be repeated. Getters that need a saved copy depend on `save_defaults` having run
 * first.
 */
#include "flatpanel/models/sensor_model.h"

namespace zyra {

// Code 2 gives 2 x 2 and 204 gives 2 x 4, while 100 gives 1 x 0, so callers that divide need
// `at_least_one`.
binning binning::from_code(int32_t code) {
  if (code < k_code_base) return {.h = code, .v = code};
  return {.h = code / k_code_base, .v = code % k_code_base};
}

namespace {

struct slot_row {
  int32_t code;
  binrate_slot slot;
};
constexpr slot_row k_slot_rows[] = {
    {.code = 1, .slot = binrate_slot::b1x1},   {.code = 102, .slot = binrate_slot::b1x2},
    {.code = 103, .slot = binrate_slot::b1x3}, {.code = 104, .slot = binrate_slot::b1x4},
    {.code = 2, .slot = binrate_slot::b2x2},   {.code = 204, .slot = binrate_slot::b2x4},
    {.code = 4, .slot = binrate_slot::b4x4},
};

}  // namespace

// Matches the code literally: 101 finds no slot, although `from_code` reads it as 1 x 1, whose own
// code is 1.
std::optional<binrate_slot> binrate_slot_of(int32_t code) {
  for (const slot_row& row : k_slot_rows) {
    if (row.code == code) return row.slot;
  }
  return std::nullopt;
}

void fpsmoderecord::set_region(const fps_region& region) {
  m_regionX = region.x;
  m_regionY = region.y;
  m_regionWidth = region.width;
  m_regionHeight = region.height;
}

fpsmoderecord make_record(const record_row& row) {
  fpsmoderecord record{};
  record.m_tapsH = 1;
  record.m_tapsV = row.tapsV;
  record.m_width = row.width;
  record.m_height = row.height;
  record.m_marginLeft = row.margins.left;
  record.m_marginRight = row.margins.right;
  record.m_marginTop = row.margins.top;
  record.m_marginBottom = row.margins.bottom;
  record.m_windowTop = row.windowTop;
  record.m_minFrameRate = row.fps.min;
  record.m_maxFrameRate = row.fps.max;
  record.m_bitDepth = row.bits;
  record.m_ceg = row.ceg;
  // Width and height fall back separately, so a row may narrow just one of them.
  record.set_region({.x = 0,
                     .y = 0,
                     .width = row.regionWidth > 0 ? row.regionWidth : row.width,
                     .height = row.regionHeight > 0 ? row.regionHeight : row.height});
  return record;
}

void fps_moderecord_set_region(fpsmoderecord& record, const fps_region& region) { record.set_region(region); }

mode_bit fpssensorinfo::switched_modebit() const {
  constexpr int32_t k_binned_factor = 2;
  switch (get_readout()) {
    case readout::full:
      // Only factor 2 counts as binned here; a full readout at factor 4 still reports the plain
      // area.
      return get_binning() == k_binned_factor ? mode_bit::binned_area : mode_bit::area;
    case readout::partial:
      return mode_bit::partial_area;
    case readout::panoramic:
      return mode_bit::panoramic;
  }
  return mode_bit::area;
}

void fpssensorinfo::save_defaults() {
  // An empty table is not saved, so a later restore leaves the table alone. Saving again replaces
  // the earlier defaults with the present state.
  if (!m_modeTable.empty()) m_defaultModeTable = m_modeTable;
  m_defaultSwitches = m_switches;
}

void fpssensorinfo::restore_defaults() {
  if (m_defaultModeTable) m_modeTable = *m_defaultModeTable;
  if (m_defaultSwitches) m_switches = *m_defaultSwitches;
}

int32_t fpssensorinfo::get_default_switchstate(int32_t i) const {
  if (!valid_switch(i)) return 0;
  const fpsswitchset& switches = m_defaultSwitches ? *m_defaultSwitches : m_switches;
  return switches.m_state[static_cast<std::size_t>(i)];
}

int32_t fpssensorinfo::get_switchstate(int32_t i) const {
  return valid_switch(i) ? m_switches.m_state[static_cast<std::size_t>(i)] : 0;
}

void fpssensorinfo::set_switchstate(int32_t i, int32_t state) {
  if (valid_switch(i)) m_switches.m_state[static_cast<std::size_t>(i)] = state;
}

bool fpssensorinfo::collect_bitdepths(intset& depths) const {
  bool added = false;
  for (const fpsmoderecord& record : m_modeTable) {
    // Records without taps are unfilled table places, and a depth of 0 means none was given.
    if (!record.is_defined() || record.m_bitDepth <= 0) continue;
    depths.insert(record.m_bitDepth);
    added = true;
  }
  return added;
}

std::optional<int32_t> fpssensorinfo::get_switchcode(int32_t i) const {
  // None marks a bad index, since 0 is itself a valid code; the state getters return 0 for both.
  if (!valid_switch(i)) return std::nullopt;
  return m_switches.m_code[static_cast<std::size_t>(i)];
}

int32_t fpssensorinfo::value_or_one(const fcmd_long& command) {
  return command.is_supported() ? command.get_effectivevalue() : 1;
}

std::optional<fpsmoderecord> fpssensorinfo::default_record(std::size_t index) const {
  if (!m_defaultModeTable || index >= m_defaultModeTable->size()) return std::nullopt;
  return (*m_defaultModeTable)[index];
}

}  // namespace zyra
