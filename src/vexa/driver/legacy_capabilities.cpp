// The capability words that the older host calls read: which trigger modes, polarities, binnings,
// data types and display-bit types the camera offers, and whether its lookup table and region mask
// can be written. They follow the mode patterns the camera has the letters for, as the trigger
// properties offer them, and the properties as they stand.
#include <array>

#include "vexa/driver/vexa_view.h"
#include "vexa/features/trigger_modes.h"
#include "viewcore/device_values.h"
#include "viewcore/legacy_tables.h"

namespace zyra {
namespace {

// Trigger-mode word: every camera runs on its internal trigger; a view whose option word has the
// wide-trigger bit reports the wider base word.
constexpr uint32_t k_internalTrigger = 0x100000;
constexpr uint32_t k_internalTriggerWide = 0x4100000;
constexpr uint32_t k_viewOptionWideTrigger = 0x8000000;

// A trigger mode the older calls know, and the mode codes whose patterns offer it.
struct trigger_cap {
  uint32_t bit;
  std::array<int, 2> modeCodes;  // 0 ends the list
};
constexpr std::array<trigger_cap, 8> k_triggerCaps = {{
    {.bit = 0x100, .modeCodes = {4, 0}},     // edge
    {.bit = 0x200, .modeCodes = {5, 0}},     // level
    {.bit = 0x2000, .modeCodes = {9, 11}},   // PIV
    {.bit = 0x4000, .modeCodes = {29, 31}},  // TDI, external
    {.bit = 0x8000, .modeCodes = {28, 0}},   // TDI, internal
    {.bit = 0x40000, .modeCodes = {8, 0}},   // start
    {.bit = 0x800000, .modeCodes = {6, 0}},  // synchronous readout
    {.bit = 0x1000, .modeCodes = {13, 0}},   // software
}};
// The software trigger of mode code 14 counts only when the host lets a level stand for it.
constexpr uint32_t k_softwareTrigger = 0x1000;
constexpr int k_modeSoftwareLevel = 14;
// Line-sensor family: no trigger modes while the lines are not binned.
constexpr int32_t k_familyLineSensor = 8;

constexpr uint32_t k_positivePolarity = 0x10000;
constexpr uint32_t k_negativePolarity = 0x20000;

// Binning word: the binnings the older calls can ask for.
struct binning_cap {
  int32_t binning;
  uint32_t bit;
};
constexpr std::array<binning_cap, 7> k_binningCaps = {{
    {.binning = 32, .bit = 0x20},
    {.binning = 16, .bit = 0x10},
    {.binning = 12, .bit = 0x2000000},
    {.binning = 8, .bit = 0x8},
    {.binning = 6, .bit = 0x1000000},
    {.binning = 4, .bit = 0x4},
    {.binning = 2, .bit = 0x2},
}};

constexpr std::array<uint32_t, 6> k_dataTypes = {
    legacy_datatype::mono8, legacy_datatype::mono16, legacy_datatype::rgb24,
    legacy_datatype::rgb48, legacy_datatype::bgr24,  legacy_datatype::bgr48,
};

// Display-bit types: the type-37 camera offers only its own.
constexpr int32_t k_typeOwnDisplayBits = 37;
constexpr uint32_t k_displayBitsOwn = 4;
constexpr uint32_t k_displayBitsPlain = 1;

// Function word: always one, plus the time stamp when its event is offered.
constexpr uint32_t k_functionPlain = 0x1;
constexpr uint32_t k_functionTimestamp = 0x2;

// Lookup-table and region-mask words.
constexpr uint32_t k_dataWritable = 0x1;
constexpr uint32_t k_dataWhileBusy = 0x3000001;
constexpr uint32_t k_dataWhileReady = 0x1000001;
constexpr uint32_t k_dataDuringCapture = 0x2000000;
constexpr uint32_t k_regionWritable = 0x3;
constexpr uint32_t k_regionWhileBusy = 0x3000000;
constexpr uint32_t k_regionWhileReady = 0x1000003;
constexpr uint32_t k_regionPerView = 0x10000000;

// How a property's attributes let its data be written: while busy, while ready, or not at all.
uint32_t access_word(const zyra_property& property, uint32_t busy, uint32_t ready) {
  if (property.get_attribute().has(prop_attr::busy_access)) return busy;
  if (property.get_attribute().has(prop_attr::ready_access)) return ready;
  return 0;
}

}  // namespace

result viewvexa::update_capabilities() {
  m_camstate.update_countranges();
  const bool wide = (m_viewFlags.value() & k_viewOptionWideTrigger) != 0;
  m_legacyCaps = (wide ? k_internalTriggerWide : k_internalTrigger) | trigger_mode_caps() | polarity_caps();
  m_legacyCapsExtra = binning_caps();
  m_datatypeCaps = 0;
  for (uint32_t type : k_dataTypes) {
    if (m_camstate.supports_outputmode(type)) m_datatypeCaps |= type;
  }
  m_bitstypeCaps = m_typeCode == k_typeOwnDisplayBits ? k_displayBitsOwn : k_displayBitsPlain;
  m_functionCaps = k_functionPlain;
  int32_t stamp_event = 0;
  if (get_timestamp_event(stamp_event).succeeded() && (m_eventCaps.value() & static_cast<uint32_t>(stamp_event)) != 0) {
    m_functionCaps |= k_functionTimestamp;
  }
  m_lutDataCaps = lut_caps();
  m_regionDataCaps = region_caps();
  update_capability_bits();
  return ZYRA_OK;
}

uint32_t viewvexa::trigger_mode_caps() {
  int32_t horizontal = 1;
  int32_t vertical = 1;
  get_currentbinning(horizontal, vertical);
  if (m_camstate.m_family == k_familyLineSensor && vertical == 1) return 0;
  uint32_t word = 0;
  for (const trigger_cap& cap : k_triggerCaps) {
    for (int code : cap.modeCodes) {
      if (code != 0 && can_take_mode(m_camstate, code)) word |= cap.bit;
    }
  }
  if (m_options.m_flags1.has(camera_flags1::enable_softwaretrigger_by_level) &&
      can_take_mode(m_camstate, k_modeSoftwareLevel)) {
    word |= k_softwareTrigger;
  }
  return word;
}

uint32_t viewvexa::polarity_caps() {
  const zyra_property* polarity = m_properties.device(prop_index::trigger_polarity);
  if (polarity == nullptr) return 0;
  uint32_t word = 0;
  if (polarity->is_validvalue(propvalue::trigger_polarity::positive)) word |= k_positivePolarity;
  if (polarity->is_validvalue(propvalue::trigger_polarity::negative)) word |= k_negativePolarity;
  return word;
}

uint32_t viewvexa::binning_caps() {
  const zyra_property* binning = m_properties.device(prop_index::binning);
  if (binning == nullptr) return 0;
  uint32_t word = 0;
  for (const binning_cap& cap : k_binningCaps) {
    if (binning->is_validvalue(cap.binning)) word |= cap.bit;
  }
  return word;
}

uint32_t viewvexa::lut_caps() {
  if (!m_camstate.m_cmdLTD.is_supported()) return 0;
  uint32_t word = k_dataWritable;
  const zyra_property* mode = m_properties.device(prop_index::intensity_lut_mode);
  if (mode == nullptr || !mode->is_readable()) return word;
  word |= access_word(*mode, k_dataWhileBusy, k_dataWhileReady);
  if (can_setdata_duringcapture()) word |= k_dataDuringCapture;
  return word;
}

uint32_t viewvexa::region_caps() {
  uint32_t word = 0;
  if (m_camstate.m_cmdDXO.is_supported()) {
    word |= k_regionWritable;
    const zyra_property* extraction = m_properties.device(prop_index::extraction_mode);
    if (extraction != nullptr && extraction->is_readable()) {
      word |= access_word(*extraction, k_regionWhileBusy, k_regionWhileReady);
    }
  }
  if (view_count(m_properties) > 1) word |= k_regionPerView;
  return word;
}

}  // namespace zyra
