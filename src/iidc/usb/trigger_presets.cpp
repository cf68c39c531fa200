// The sequential-trigger presets of the USB 2 cameras that have them: under a sequential trigger
// each trigger takes the next preset, each with its own contrast gain, exposure time and trigger
// delay. The preset control register holds the mode, the count in use and the start index; one
// register a preset value holds that value, the gains as integers and the times as floats.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include "base/whole_number.h"
#include "iidc/usb/usb_view.h"
#include "viewcore/device_values.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/setter_guard.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

constexpr uint64_t k_presetControl = 0x5000;
constexpr uint32_t k_presetsSupported = 1u << 31;
constexpr uint32_t k_sequentialMode = 1u << 30;
constexpr uint32_t k_countShift = 8;
constexpr uint32_t k_byteMask = 0xFF;
constexpr uint64_t k_presetInquiry = 0x5004;
constexpr uint32_t k_busyBits = 0xF0000000u;
constexpr uint64_t k_presetValues = 0x5100;
constexpr int32_t k_leastPresets = 2;
constexpr int32_t k_modeSequential = 2;
constexpr int32_t k_directGainOn = 2;
constexpr int32_t k_mostPresets = 256;

constexpr flags<prop_attr> k_choice = prop_attr::readable | prop_attr::writable;
constexpr flags<prop_attr> k_fixed = prop_attr::readable;
constexpr flags<prop_attr2> k_firstElement = flags<prop_attr2>::from_word(0x8000000);
constexpr flags<prop_attr2> k_laterElement = flags<prop_attr2>::from_word(0x4000000);

// The three preset families, in the order of their registers: the element properties and the
// property whose attributes they take.
struct preset_family {
  uint32_t firstElement;
  uint32_t main;
};
constexpr std::array<preset_family, 3> k_families{{
    {prop_index::preset_feature_contrast_gain, prop_index::contrast_gain},
    {prop_index::preset_feature_exposure_time, prop_index::exposure_time},
    {prop_index::preset_feature_trigger_delay, prop_index::trigger_delay},
}};
constexpr size_t k_gainFamily = 0;

uint32_t with_byte(uint32_t word, uint32_t shift, int32_t value) {
  return (word & ~(k_byteMask << shift)) | ((static_cast<uint32_t>(value) & k_byteMask) << shift);
}

}  // namespace

// ---- The camera's preset registers ----

result viewiidcusb::get_seqtrigger_inquiry(int32_t& min, int32_t& max, int32_t& step, int32_t& initial) {
  uint32_t control = 0;
  ZYRA_TRY(read_word(k_presetControl, control));
  if ((control & k_presetsSupported) == 0) return ZYRAERR_NOTSUPPORT;
  uint32_t inquiry = 0;
  ZYRA_TRY(read_word(k_presetInquiry, inquiry));
  const auto most = static_cast<int32_t>((inquiry >> k_countShift) & k_byteMask);
  if (most < k_leastPresets) return ZYRAERR_INVALIDPARAM;
  min = 1;
  max = most;
  step = 1;
  initial = 1;
  return ZYRA_OK;
}

result viewiidcusb::get_seqtrigger_presetcount(int32_t& count) {
  uint32_t control = 0;
  ZYRA_TRY(read_word(k_presetControl, control));
  count = static_cast<int32_t>((control >> k_countShift) & k_byteMask);
  return ZYRA_OK;
}

result viewiidcusb::set_seqtrigger_presetcount(int32_t count) {
  uint32_t control = 0;
  ZYRA_TRY(read_word(k_presetControl, control));
  return write_vendor_register(k_presetControl, with_byte(control, k_countShift, count));
}

result viewiidcusb::get_seqtrigger_mode(int32_t& mode) {
  uint32_t control = 0;
  ZYRA_TRY(read_word(k_presetControl, control));
  mode = (control & k_sequentialMode) != 0 ? 2 : 1;
  return ZYRA_OK;
}

result viewiidcusb::set_seqtrigger_mode(int32_t mode) {
  uint32_t control = 0;
  ZYRA_TRY(read_word(k_presetControl, control));
  control = mode == k_modeSequential ? control | k_sequentialMode : control & ~k_sequentialMode;
  return write_vendor_register(k_presetControl, control);
}

result viewiidcusb::get_seqtrigger_startindex(int32_t& index) {
  uint32_t control = 0;
  ZYRA_TRY(read_word(k_presetControl, control));
  index = static_cast<int32_t>(control & k_byteMask);
  return ZYRA_OK;
}

result viewiidcusb::set_seqtrigger_startindex(int32_t index) {
  uint32_t control = 0;
  ZYRA_TRY(read_word(k_presetControl, control));
  return write_vendor_register(k_presetControl, with_byte(control, 0, index));
}

result viewiidcusb::check_seqtrigger_ready() {
  uint32_t inquiry = 0;
  ZYRA_TRY(read_word(k_presetInquiry, inquiry));
  return (inquiry & k_busyBits) == 0 ? result{ZYRA_OK} : result{ZYRAERR_INVALIDPARAM};
}

// ---- Preset values ----

namespace {

bool direct_gain_on(const property_table& table) {
  return readable_int(table, prop_index::direct_gain_mode) == k_directGainOn;
}

// The family of an element property; none for any other property.
std::optional<size_t> family_of(const property_table& table, const zyra_property& element) {
  for (size_t f = 0; f < k_families.size(); ++f) {
    for (int32_t i = 0; i < k_mostPresets; ++i) {
      if (table.device(k_families[f].firstElement + static_cast<uint32_t>(i)) == &element) return f;
    }
  }
  return std::nullopt;
}

}  // namespace

result viewiidcusb::write_presetvalue(zyra_property& element, double value) {
  const std::optional<size_t> family = family_of(m_properties, element);
  if (!family) return ZYRAERR_NOTSUPPORT;
  if (!std::isfinite(value)) return ZYRAERR_INVALIDPARAM;
  uint32_t word = 0;
  if (*family == k_gainFamily) {
    if (direct_gain_on(m_properties) && !m_contrastGainTable.empty()) {
      word = static_cast<uint32_t>(iidc_gain_code_not_below(m_contrastGainTable, value));
    } else {
      word = static_cast<uint32_t>(truncated_int(value));
    }
  } else {
    word = std::bit_cast<uint32_t>(static_cast<float>(value));
  }
  const auto known = std::find_if(m_presetRegisters.begin(), m_presetRegisters.end(),
                                  [&element](const preset_register& r) { return r.element == &element; });
  if (known == m_presetRegisters.end() || known->address == 0) return ZYRAERR_INVALIDPARAM;
  return write_vendor_register(known->address, word);
}

// What a preset register holds, as its element shows it.
double viewiidcusb::preset_register_value(zyra_property& element, uint32_t word) {
  if (family_of(m_properties, element) == k_gainFamily) {
    if (direct_gain_on(m_properties)) return iidc_gain_of_code(m_contrastGainTable, word);
    return static_cast<double>(word);
  }
  return std::bit_cast<float>(word);
}

void viewiidcusb::update_seqtrigger_group(const group_changes& changes) {
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  if ((!values && !attributes) || !m_modelFlags3.has(iidc_model_flag3::usb_2)) return;
  zyra_property& count = property_at(prop_index::sequential_trigger_number_of_preset);
  zyra_property& start = property_at(prop_index::sequential_trigger_start_index);
  if (m_opening && attributes) {
    int32_t min = 0;
    int32_t max = 0;
    int32_t step = 0;
    int32_t initial = 0;
    if (get_seqtrigger_inquiry(min, max, step, initial).succeeded()) {
      set_seqtrigger_presetcount(initial).ignore();  // the camera keeps its own count without it
      count.set_attribute(max > min ? k_choice : k_fixed);
      count.set_range(min, max, step);
      count.set_default(initial);
    }
  }
  if (m_opening && values) {
    int32_t presets = 0;
    if (get_seqtrigger_presetcount(presets).succeeded()) count.set_value(presets, 0, true);
  }
  const bool sequential = is_triggermode_sequential();
  if (attributes && count.is_readable()) {
    count.set_effective(sequential);
    const double least = count.get_min();
    const double last = sequential ? count.get_elementvalue(0) : count.get_max();
    const bool choice = least - 1 < last - 1;
    start.set_attribute(choice ? k_choice : k_fixed);
    start.set_range(least - 1, last - 1, choice ? 1 : 0);
    if (m_opening) {
      set_seqtrigger_startindex(truncated_int(least - 1)).ignore();  // the camera starts at its own
      start.set_default(least - 1);
    }
    start.set_effective(sequential);
  }
  if (values) {
    if (!sequential) {
      start.set_value(start.get_elementvalue(0), 0, true);
    } else {
      int32_t camera = 0;
      const int32_t stored = truncated_int(std::min(start.get_elementvalue(0), start.get_max()));
      if (get_seqtrigger_startindex(camera).succeeded() && camera != stored) {
        start.set_value(set_seqtrigger_startindex(stored).succeeded() ? stored : camera, 0, true);
      }
    }
  }
  if (count.is_readable())
    update_preset_elements(changes, std::clamp(truncated_int(count.get_max()), 0, k_mostPresets));
}

void viewiidcusb::update_preset_elements(const group_changes& changes, int32_t presets) {
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  if (m_opening && m_presetRegisters.empty()) {
    for (size_t f = 0; f < k_families.size(); ++f) {
      const double initial = property_at(k_families[f].main).get_default();
      for (int32_t i = 0; i < presets; ++i) {
        zyra_property* element = m_properties.device(k_families[f].firstElement + static_cast<uint32_t>(i));
        const uint64_t address = k_presetValues + 4 * (static_cast<uint64_t>(f) * presets + static_cast<uint64_t>(i));
        m_presetRegisters.push_back({.element = element, .address = address});
        if (element != nullptr) write_presetvalue(*element, initial).ignore();  // the camera keeps its value
      }
    }
  }
  const bool sequential = is_triggermode_sequential();
  const zyra_property& gain = property_at(prop_index::contrast_gain);
  for (const preset_register& entry : m_presetRegisters) {
    if (entry.element == nullptr) continue;
    zyra_property& element = *entry.element;
    const std::optional<size_t> family = family_of(m_properties, element);
    if (attributes) {
      if (family == k_gainFamily) {
        flags<prop_attr> word = gain.get_attribute();
        word = flags<prop_attr>::from_word((word.value() & ~static_cast<uint32_t>(prop_attr::type_mask)) |
                                           (direct_gain_on(m_properties) ? 3u : 2u));
        element.set_attribute(word);
        element.set_range(gain.get_min(), gain.get_max(), gain.get_step());
        element.set_default(gain.get_default());
      } else if (family) {
        element.copy_attributes(property_at(k_families[*family].main), false);
      }
      element.set_effective(sequential);
      if (presets > 1) {
        const bool first = &element == m_properties.device(k_families[family.value_or(0)].firstElement);
        element.change_attribute2(first ? k_firstElement : k_laterElement, first ? k_laterElement : k_firstElement);
      }
    }
    if (values) {
      uint32_t word = 0;
      if (read_word(entry.address, word).succeeded()) element.set_value(preset_register_value(element, word), 0, true);
    }
  }
}

result viewiidcusb::set_seqtrigger_group(zyra_property& property, double value) {
  ZYRA_TRY(check_writable(property));
  ZYRA_TRY(check_valid_onto_range(property, value));
  double stored = value;
  if (&property == &property_at(prop_index::sequential_trigger_number_of_preset)) {
    ZYRA_TRY(set_seqtrigger_presetcount(truncated_int(value)));
    m_changes.raise(prop_group::sequential_trigger);
  } else if (&property == &property_at(prop_index::sequential_trigger_start_index)) {
    if (is_triggermode_sequential()) ZYRA_TRY(set_seqtrigger_startindex(truncated_int(value)));
  } else {
    if (!family_of(m_properties, property)) return ZYRAERR_NOTIMPLEMENT;
    ZYRA_TRY(write_presetvalue(property, value));
    const auto known = std::find_if(m_presetRegisters.begin(), m_presetRegisters.end(),
                                    [&property](const preset_register& r) { return r.element == &property; });
    uint32_t word = 0;
    ZYRA_TRY(read_word(known->address, word));
    stored = preset_register_value(property, word);
  }
  property.set_value(stored, 0, true);
  return ZYRA_OK;
}

}  // namespace zyra
