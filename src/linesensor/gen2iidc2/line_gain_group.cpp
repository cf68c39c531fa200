// The gain group of both IIDC2 line-sensor views: CONTRAST GAIN from the camera's GAIN or its
// array of tap gains, the CoaXPress camera's per-tap gains and stored user gain tables, the USB 3
// camera's direct gain (gain factors in place of register values), and the real-time gain
// correction with its level, interval and regions. The two views share one builder; where they
// differ, the view's gain rules say so.
//
// Locks: every call runs under the view mutex the core holds; nothing here takes a lock.
#include <algorithm>
#include <cmath>
#include <vector>

#include "base/whole_number.h"
#include "iidc2/common/attribute_words.h"
#include "iidc2/common/direct_gain.h"
#include "iidc2/common/feature_choices.h"
#include "linesensor/gen2base/realtime_correction.h"
#include "linesensor/gen2iidc2/coax_line_view.h"
#include "linesensor/gen2iidc2/gain_calibration_rules.h"
#include "linesensor/gen2iidc2/iidc2_line_view.h"
#include "linesensor/gen2iidc2/usb_line_view.h"
#include "viewcore/device_values.h"
#include "viewcore/toolkit/setter_guard.h"

namespace zyra {
namespace {

namespace pi = prop_index;

constexpr int32_t k_off = propvalue::off_on::off;
constexpr int32_t k_on = propvalue::off_on::on;
// The element properties that exist of each family.
constexpr int32_t k_tapProperties = 256;
constexpr int32_t k_regionProperties = 16;
// CONTRAST GAIN shows two channels on the CoaXPress camera.
constexpr int32_t k_coaxChannelElements = 2;
// Levels of the real-time gain correction.
constexpr int32_t k_lowestLevel = 1;
constexpr int32_t k_highestLevel = 5;
// USER GAIN TABLE CONTROL: store the camera's current tap gains into the table chosen, or load it.
constexpr int32_t k_storeTable = 5;
constexpr int32_t k_loadTable = 6;
constexpr uint32_t k_storeControl = 24;
constexpr uint32_t k_loadControl = 25;
// The stepping of gain factors while DIRECT GAIN MODE is ON.
constexpr double k_factorStep = 0.0001;
// The property model moves a written factor onto an allowed one.
constexpr flags<prop_attr> k_factorBits = flags<prop_attr>::from_word(0xC00000);
constexpr flags<prop_attr> k_tableAccess = flags<prop_attr>::from_word(0x20400);

void mark_family(zyra_property& property, int32_t index, bool family) {
  if (!family) return;
  if (index == 0) {
    property.change_attribute2(prop_attr2::array_first, prop_attr2::array_further);
  } else {
    property.change_attribute2(prop_attr2::array_further, prop_attr2::array_first);
  }
}

// An ascending list without repeats becomes the property's choices: writable with two or more.
void offer_list(zyra_property& property, std::vector<int32_t> list) {
  std::sort(list.begin(), list.end());
  list.erase(std::unique(list.begin(), list.end()), list.end());
  property.set_attribute(list.size() > 1 ? iidc2_attr::read_write : iidc2_attr::readable);
  property.set_valuelist(list);
}

int32_t held_index(double value, size_t entries) {
  if (entries == 0 || !(value > 0)) return 0;
  return static_cast<int32_t>(std::min(value, static_cast<double>(entries - 1)));
}

}  // namespace

// ---- shared steps ----

bool viewxline2iidc2::is_rtgc_on() { return readable_equals(m_properties, pi::realtime_gain_correct_mode, k_on); }

bool viewxline2iidc2::is_directgain_on() { return readable_equals(m_properties, pi::direct_gain_mode, k_on); }

// The layout of ARRAY OF GAIN as the camera tells it: the channels are the first dimension of a
// two-dimensional array, the taps its second; a one-dimensional array is the taps of one channel.
viewxline2iidc2::gain_array_shape viewxline2iidc2::gain_shape() {
  gain_array_shape shape;
  iidc2feature* array = m_regmap->feature(feature_id::array_of_gain);
  if (array == nullptr || !array->present()) return shape;
  const array_cache* cache = std::get_if<array_cache>(&array->cache);
  if (cache == nullptr) return shape;
  shape.present = true;
  shape.dimensions = cache->dimensionWords;
  if (shape.dimensions < 2) {
    shape.elements = 1;
    shape.taps = shape.dimensions != 0 ? static_cast<int32_t>(cache->dimensions[0]) : 0;
  } else {
    shape.elements = static_cast<int32_t>(cache->dimensions[0]);
    shape.taps = static_cast<int32_t>(cache->dimensions[1]);
  }
  return shape;
}

// The range of GAIN or of the gain array, in register units; none when the camera gives none.
std::optional<iidc2rangeinfo> viewxline2iidc2::gain_source_range(bool fromArray) {
  iidc2feature* entry = m_regmap->feature(fromArray ? feature_id::array_of_gain : feature_id::gain);
  if (entry == nullptr) return std::nullopt;
  if (fromArray) {
    m_regmap->load_array_feature(*entry, false);
    if (!entry->present()) return std::nullopt;
    if (entry->kind != IIDC2KIND_ARRAY) return iidc2rangeinfo{};
    return m_regmap->get_array_range(*entry, 0);
  }
  m_regmap->load_numeric_feature(*entry, false);
  if (!entry->present() || entry->kind != IIDC2KIND_NUMERIC) return std::nullopt;
  return m_regmap->get_numeric_range(*entry);
}

std::optional<iidc2rangeinfo> viewxline2iidc2::reloaded_numeric(feature_id id) {
  iidc2feature* entry = m_regmap->feature(id);
  if (entry == nullptr || !entry->present()) return std::nullopt;
  m_regmap->reload(*entry);
  if (entry->kind != IIDC2KIND_NUMERIC) return std::nullopt;
  return m_regmap->get_numeric_range(*entry);
}

void viewxline2iidc2::offer_contrast_range(zyra_property& contrast, const iidc2rangeinfo& range) {
  const double lo = std::min(range.minimum, range.maximum);
  const double hi = std::max(range.minimum, range.maximum);
  contrast.set_attribute(lo < hi ? iidc2_attr::read_write : iidc2_attr::readable);
  contrast.remove_attribute(k_factorBits);
  contrast.set_longrange(truncated_int(lo), truncated_int(hi), truncated_int(range.step));
  contrast.set_default(std::clamp(range.value, lo, hi));
}

// The tap gains of a camera with more than one tap a channel, numbered as CONTRAST GAIN's
// elements: element c + 1 is channel c.
void viewxline2iidc2::offer_tap_gains(const gain_array_shape& shape, const iidc2rangeinfo& range) {
  const double lo = std::min(range.minimum, range.maximum);
  const double hi = std::max(range.minimum, range.maximum);
  // The count numbers the tap properties, so it never names more of them than exist.
  const int32_t taps = std::min(shape.taps, k_tapProperties);
  if (zyra_property* count = m_properties.device(pi::number_of_tapcalib)) {
    count->set_attribute(iidc2_attr::readable);
    count->change_attribute2(prop_attr2::array_count, {});
    count->clear_accessflags();
    count->set_longrange(taps, taps, 0);
    count->set_default(taps);
  }
  for (int32_t i = 0; i < taps; ++i) {
    zyra_property* tap = m_properties.device(pi::tapcalib_gain + static_cast<uint32_t>(i));
    if (tap == nullptr) continue;
    if (shape.elements > 1) tap->set_elementcount(shape.elements);
    tap->set_attribute(iidc2_attr::read_write);
    mark_family(*tap, i, true);
    tap->clear_accessflags();
    tap->set_longrange(truncated_int(lo), truncated_int(hi), truncated_int(range.step));
    tap->set_default(std::clamp(range.value, lo, hi));
  }
}

// The user gain tables: every table up to the highest the camera numbers, for the store and the
// load its control offers.
void viewxline2iidc2::offer_user_gain_tables() {
  iidc2feature* number = m_regmap->feature(feature_id::user_gain_table_number);
  if (number == nullptr || !number->present()) return;
  const enum_cache* numbers = std::get_if<enum_cache>(&number->cache);
  if (numbers == nullptr || numbers->low_word() == 0) return;
  const uint32_t word = numbers->low_word();
  std::vector<int32_t> tables;
  for (int32_t k = 0; k < 32 && (word >> k) != 0; ++k) tables.push_back(k);
  iidc2feature* control = m_regmap->feature(feature_id::user_gain_table_control);
  if (control == nullptr || !control->present()) return;
  m_regmap->load_enum_feature(*control, false);
  const enum_cache* controls = std::get_if<enum_cache>(&control->cache);
  if (controls == nullptr) return;
  const std::pair<uint32_t, uint32_t> rows[] = {{k_loadControl, pi::tap_calib_data_memory},
                                                {k_storeControl, pi::store_tap_calib_data_to_memory}};
  for (const auto& [value, index] : rows) {
    zyra_property* property = m_properties.device(index);
    if (property == nullptr || !controls->allows(value)) continue;
    property->set_attribute(k_tableAccess);
    property->change_attribute2(prop_attr2::driver_mark, {});
    property->clear_accessflags();
    property->set_valuelist(tables);
  }
}

// The real-time gain correction's choices, taken once as the view opens.
void viewxline2iidc2::offer_realtime_correction(std::span<const double> intervals) {
  if (zyra_property* mode = m_properties.device(pi::realtime_gain_correct_mode)) {
    if (std::optional<uint32_t> word = reloaded_value_word(*m_regmap, feature_id::real_time_gain_correction_mode);
        word && (*word & 0x3) != 0) {
      std::vector<int32_t> list;
      if ((*word & 0x1) != 0) list.push_back(k_off);
      if ((*word & 0x2) != 0) list.push_back(k_on);
      offer_list(*mode, list);
    }
  }
  if (zyra_property* level = m_properties.device(pi::realtime_gain_correct_level)) {
    if (std::optional<uint32_t> word = reloaded_value_word(*m_regmap, feature_id::real_time_gain_correction_level)) {
      std::vector<int32_t> list;
      for (int32_t n = k_lowestLevel; n <= k_highestLevel; ++n)
        if (((*word >> n) & 1) != 0) list.push_back(n);
      if (!list.empty()) offer_list(*level, list);
    }
  }
  if (zyra_property* interval = m_properties.device(pi::realtime_gain_correct_interval)) {
    if (std::optional<iidc2rangeinfo> range = reloaded_numeric(feature_id::real_time_gain_correction_interval)) {
      std::vector<int32_t> list = correction_interval_choices(range->minimum, range->maximum, range->step, intervals);
      offer_list(*interval, list);
    }
  }
  if (zyra_property* count = m_properties.device(pi::number_of_realtime_gain_correct_region)) {
    if (std::optional<iidc2rangeinfo> range = reloaded_numeric(feature_id::number_of_real_time_gain_correction_areas)) {
      const double lo = std::min(range->minimum, range->maximum);
      const double hi = std::max(range->minimum, range->maximum);
      if (lo != hi && range->step != 0) {
        count->set_attribute(iidc2_attr::read_write);
        count->set_longrange(truncated_int(lo), truncated_int(hi), truncated_int(range->step));
        count->set_default(truncated_int(std::clamp(range->value, lo, hi)));
      } else {
        count->set_attribute(iidc2_attr::readable);
        count->set_longrange(truncated_int(lo), truncated_int(hi), 1);
      }
    }
  }
}

// The correction's regions follow the camera's region limits, whether or not the correction
// itself can be switched; answers whether it had them.
bool viewxline2iidc2::publish_correction_regions() {
  zyra_property* count = m_properties.device(pi::number_of_realtime_gain_correct_region);
  const std::optional<iidc2regionlimits> limits =
      count != nullptr && count->is_readable() ? m_regmap->get_rtgc_region_limits() : std::nullopt;
  if (limits) {
    const correction_region_ranges r = correction_region_ranges_of(*limits);
    const int32_t n = std::clamp(truncated_int(count->get_max()), 0, k_regionProperties);
    for (int32_t i = 0; i < n; ++i) {
      const auto at = static_cast<uint32_t>(i);
      if (zyra_property* hpos = m_properties.device(pi::realtime_gain_correct_region_hpos + at)) {
        hpos->set_attribute(r.positionMoves ? iidc2_attr::read_write : iidc2_attr::readable);
        mark_family(*hpos, i, n >= 2);
        hpos->set_longrange(r.positionMin, r.positionMax, r.positionStep);
        hpos->set_default(r.positionMin);
      }
      if (zyra_property* hsize = m_properties.device(pi::realtime_gain_correct_region_hsize + at)) {
        hsize->set_attribute(r.sizeChanges ? iidc2_attr::read_write : iidc2_attr::readable);
        mark_family(*hsize, i, n >= 2);
        hsize->set_longrange(r.sizeMin, r.sizeMax, r.sizeStep);
        hsize->set_default(r.sizeMax);
      }
    }
  }
  return limits.has_value();
}

// The correction counts only while both the dark and the shading correction are on, and its
// settings, and the regions when the camera gave their limits, while it counts and is on.
void viewxline2iidc2::mark_realtime_effects(bool regions) {
  zyra_property* mode = m_properties.device(pi::realtime_gain_correct_mode);
  if (mode == nullptr || !mode->is_readable()) return;
  mode->set_effective(realtime_correction_in_effect(m_properties));
  const bool on = mode->is_effective() && truncated_int(mode->get_value()) == k_on;
  std::vector<uint32_t> marked = {pi::realtime_gain_correct_level, pi::realtime_gain_correct_interval,
                                  pi::number_of_realtime_gain_correct_region};
  if (const zyra_property* count = m_properties.device(pi::number_of_realtime_gain_correct_region);
      regions && count != nullptr && count->is_readable()) {
    const int32_t n = std::clamp(truncated_int(count->get_max()), 0, k_regionProperties);
    for (int32_t i = 0; i < n; ++i) {
      marked.push_back(pi::realtime_gain_correct_region_hpos + static_cast<uint32_t>(i));
      marked.push_back(pi::realtime_gain_correct_region_hsize + static_cast<uint32_t>(i));
    }
  }
  for (uint32_t index : marked)
    if (zyra_property* each = m_properties.device(index); each != nullptr && each->is_readable())
      each->set_effective(on);
}

// The correction's values as the camera runs it, taken once as the view opens; the regions and
// their count also become what the host asked for.
void viewxline2iidc2::read_realtime_correction() {
  if (zyra_property* mode = m_properties.device(pi::realtime_gain_correct_mode); mode && mode->is_readable())
    if (std::optional<int32_t> type = m_regmap->get_rtgc_mode()) mode->set_value(*type, 0, true);
  if (zyra_property* level = m_properties.device(pi::realtime_gain_correct_level); level && level->is_readable())
    if (std::optional<uint32_t> read = m_regmap->get_rtgc_level()) level->set_value(*read, 0, true);
  if (zyra_property* interval = m_properties.device(pi::realtime_gain_correct_interval);
      interval && interval->is_readable())
    if (std::optional<double> read = m_regmap->get_rtgc_interval()) interval->set_value(*read, 0, true);
  zyra_property* count = m_properties.device(pi::number_of_realtime_gain_correct_region);
  if (count == nullptr || !count->is_readable()) return;
  count->set_aux_value(count->get_default());
  if (std::optional<double> read = m_regmap->get_rtgc_area_count()) {
    count->set_value(*read, 0, true);
    count->set_aux_value(*read);
  }
  const int32_t n = std::clamp(truncated_int(count->get_max()), 0, k_regionProperties);
  for (int32_t i = 0; i < n; ++i) {
    const std::optional<iidc2region> region = m_regmap->get_rtgc_region(static_cast<uint32_t>(i));
    if (!region) continue;
    const std::pair<uint32_t, uint32_t> words[] = {{pi::realtime_gain_correct_region_hpos, region->w0},
                                                   {pi::realtime_gain_correct_region_hsize, region->w1}};
    for (const auto& [base, word] : words) {
      if (zyra_property* element = m_properties.device(base + static_cast<uint32_t>(i))) {
        element->set_value(word, 0, true);
        element->set_aux_value(word);
      }
    }
  }
}

// ---- the group ----

result viewxline2iidc2::update_gain_group(const group_changes& changes) {
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  if (!values && !attributes) return ZYRA_OK;
  const line_gain_rules rules = gain_rules();
  if (attributes) {
    if (rules.coaxial) {
      publish_coax_gain();
      if (m_opening) offer_user_gain_tables();
    } else {
      publish_usb_gain(rules);
    }
    if (m_opening) offer_realtime_correction(rules.intervals);
  }
  const bool regions = attributes && publish_correction_regions();
  if (values) {
    if (rules.coaxial) {
      read_coax_gain();
    } else {
      read_usb_gain(rules);
    }
    if (m_opening) read_realtime_correction();
  }
  // Marked once the values are read: what counts follows those.
  if (attributes) mark_realtime_effects(regions);
  return ZYRA_OK;
}

// The gain array, when the camera has one, gives the range: tap gains with more than one tap a
// channel, else CONTRAST GAIN with an element a channel. Without the array, GAIN.
void viewxline2iidc2::publish_coax_gain() {
  zyra_property* contrast = m_properties.device(pi::contrast_gain);
  const gain_array_shape shape = gain_shape();
  if (shape.present) {
    const std::optional<iidc2rangeinfo> range = gain_source_range(true);
    if (!range) return;
    if (shape.taps > 1) {
      offer_tap_gains(shape, *range);
      return;
    }
    if (contrast == nullptr) return;
    contrast->set_elementcount(shape.elements);
    offer_contrast_range(*contrast, *range);
    return;
  }
  if (contrast == nullptr) return;
  if (const std::optional<iidc2rangeinfo> range = gain_source_range(false)) offer_contrast_range(*contrast, *range);
}

void viewxline2iidc2::read_coax_gain() {
  const gain_array_shape shape = gain_shape();
  iidc2feature* array = m_regmap->feature(feature_id::array_of_gain);
  zyra_property* contrast = m_properties.device(pi::contrast_gain);
  if (contrast != nullptr && contrast->is_readable()) {
    if (!contrast->has_elements()) {
      if (std::optional<double> read = m_regmap->get_gain()) contrast->set_value(*read, 0, true);
      return;
    }
    if (array == nullptr) return;
    const int32_t channels = std::min(contrast->get_elementcount(), k_coaxChannelElements);
    for (int32_t c = 0; c < channels; ++c) {
      const auto at = static_cast<uint32_t>(c * shape.taps);
      if (std::optional<double> read = m_regmap->get_array_element(*array, at)) contrast->set_value(*read, c + 1, true);
    }
    return;
  }
  zyra_property* first = m_properties.device(pi::tapcalib_gain);
  if (first == nullptr || !first->is_readable() || array == nullptr) return;
  const int32_t taps = std::clamp(current_int(m_properties, pi::number_of_tapcalib), 0, k_tapProperties);
  const int32_t channels = first->has_elements() ? first->get_elementcount() : 0;
  for (int32_t t = 0; t < taps; ++t) {
    zyra_property* tap = m_properties.device(pi::tapcalib_gain + static_cast<uint32_t>(t));
    if (tap == nullptr) continue;
    if (channels == 0) {
      if (std::optional<double> read = m_regmap->get_array_element(*array, static_cast<uint32_t>(t)))
        tap->set_value(*read, 0, true);
      continue;
    }
    for (int32_t c = 0; c < channels; ++c) {
      const auto at = static_cast<uint32_t>(c * shape.taps + t);
      if (std::optional<double> read = m_regmap->get_array_element(*array, at)) {
        tap->set_value(*read, c + 1, true);
        if (c == 0) tap->set_value(*read, 0, true);  // the tap's own value is the first channel's
      }
    }
  }
}

// The gain array with a channel count, else GAIN; a camera with more than one tap a channel
// keeps CONTRAST GAIN as it is. With a gain value table, DIRECT GAIN MODE shows the register
// range as the gain factors it stands for.
void viewxline2iidc2::publish_usb_gain(const line_gain_rules& rules) {
  zyra_property* contrast = m_properties.device(pi::contrast_gain);
  if (contrast == nullptr) return;
  const gain_array_shape shape = gain_shape();
  const bool fromArray = rules.channels >= 1;
  if (fromArray && shape.present && shape.dimensions >= 2 && shape.taps > 1) return;
  const std::optional<iidc2rangeinfo> range = gain_source_range(fromArray);
  // A gain array of another kind gives no range here.
  if (!range || (fromArray && m_regmap->feature(feature_id::array_of_gain)->kind != IIDC2KIND_ARRAY)) return;
  zyra_property* direct = m_properties.device(pi::direct_gain_mode);
  if (m_opening && !rules.factors.empty() && direct != nullptr) {
    direct->set_attribute(iidc2_attr::read_write);
    const int32_t choices[] = {k_off, k_on};
    direct->set_valuelist(choices);
  }
  if (is_directgain_on() && !rules.factors.empty()) {
    const double lo = std::min(range->minimum, range->maximum);
    const double hi = std::max(range->minimum, range->maximum);
    // Register values past the table's end stand for its last factor.
    const double low = rules.factors[static_cast<size_t>(held_index(lo, rules.factors.size()))];
    const double high = rules.factors[static_cast<size_t>(held_index(hi, rules.factors.size()))];
    const double current = std::clamp(range->value, lo, hi);
    contrast->set_attribute(low < high ? iidc2_attr::read_write : iidc2_attr::readable);
    contrast->add_attribute(k_factorBits);
    contrast->set_range(low, high, k_factorStep);
    contrast->set_default(rules.factors[static_cast<size_t>(held_index(current, rules.factors.size()))]);
  } else {
    offer_contrast_range(*contrast, *range);
  }
  if (rules.channels >= 1) contrast->set_elementcount(rules.channels);
}

double viewxline2iidc2::shown_gain(const line_gain_rules& rules, double registerValue) {
  if (!is_directgain_on() || rules.factors.empty()) return registerValue;
  return rules.factors[static_cast<size_t>(held_index(registerValue, rules.factors.size()))];
}

void viewxline2iidc2::read_usb_gain(const line_gain_rules& rules) {
  zyra_property* contrast = m_properties.device(pi::contrast_gain);
  if (contrast == nullptr || !contrast->is_readable()) return;
  if (m_opening) {
    if (zyra_property* direct = m_properties.device(pi::direct_gain_mode); direct && direct->is_readable()) {
      direct->set_value(k_off, 0, true);
      contrast->set_type(prop_type::integer);
    }
  }
  if (rules.channels < 1) {
    if (std::optional<double> read = m_regmap->get_gain()) contrast->set_value(shown_gain(rules, *read), 0, true);
    return;
  }
  iidc2feature* array = m_regmap->feature(feature_id::array_of_gain);
  if (array == nullptr) return;
  const gain_array_shape shape = gain_shape();
  const int32_t taps = std::max(shape.taps, 1);
  for (int32_t m = 0; m < rules.channels; ++m) {
    if (std::optional<double> read = m_regmap->get_array_element(*array, static_cast<uint32_t>(m * taps)))
      contrast->set_value(shown_gain(rules, *read), m + 1, true);
  }
}

// ---- the setter ----

result viewxline2iidc2::set_gain_property(zyra_property& property, uint32_t element, double value) {
  if (!property.is_writable()) return ZYRAERR_NOTWRITABLE;
  ZYRA_TRY(check_valid(property, value));
  const line_gain_rules rules = gain_rules();
  return rules.coaxial ? set_coax_gain_property(property, element & 0xF, value)
                       : set_usb_gain_property(rules, property, element, value);
}

// The CoaXPress camera takes its tap gains and its user gain tables; CONTRAST GAIN and the
// real-time correction are shown but not written.
result viewxline2iidc2::set_coax_gain_property(zyra_property& property, uint32_t element, double value) {
  const auto index = static_cast<int32_t>(element);
  if (&property == m_properties.device(pi::store_tap_calib_data_to_memory) ||
      &property == m_properties.device(pi::tap_calib_data_memory)) {
    value_rollback undo{property};
    property.set_value(value, index, true);
    if (!m_regmap->set_user_gain_table_number(static_cast<uint32_t>(truncated_int(value)))) return ZYRAERR_INVALIDPARAM;
    const bool store = &property == m_properties.device(pi::store_tap_calib_data_to_memory);
    if (!m_regmap->run_user_gain_table_control(store ? k_storeTable : k_loadTable)) return ZYRAERR_CAMERAWRITEFAIL;
    undo.dismiss();
    m_changes.raise(prop_group::contrast_gain);
    return ZYRA_OK;
  }
  const uint32_t first = pi::tapcalib_gain;
  for (int32_t i = 0; i < k_tapProperties; ++i) {
    if (&property != m_properties.device(first + static_cast<uint32_t>(i))) continue;
    iidc2feature* array = m_regmap->feature(feature_id::array_of_gain);
    if (array == nullptr) return ZYRAERR_INVALIDPARAM;
    const double old = property.get_elementvalue(index);
    property.set_value(value, index, true);
    const gain_array_shape shape = gain_shape();
    // Element c + 1 is channel c; element 0 sets the tap of every channel.
    std::vector<uint32_t> targets;
    const int32_t channels = property.has_elements() ? property.get_elementcount() : 0;
    if (channels == 0) {
      targets.push_back(static_cast<uint32_t>(i));
    } else if (index == 0) {
      for (int32_t c = 0; c < channels; ++c) targets.push_back(static_cast<uint32_t>(c * shape.taps + i));
    } else {
      targets.push_back(static_cast<uint32_t>((index - 1) * shape.taps + i));
    }
    for (uint32_t at : targets) {
      if (!m_regmap->set_array_element(*array, value, at)) {
        property.set_value(old, index, true);
        return ZYRAERR_INVALIDPARAM;
      }
    }
    if (index == 0)
      for (int32_t c = 1; c <= channels; ++c) property.set_value(value, c, true);
    m_changes.raise(prop_group::contrast_gain);
    return ZYRA_OK;
  }
  return ZYRAERR_UNREACH;
}

result viewxline2iidc2::set_usb_gain_property(const line_gain_rules& rules, zyra_property& property, uint32_t element,
                                              double value) {
  const auto index = static_cast<int32_t>(element);
  double stored = value;
  if (&property == m_properties.device(pi::contrast_gain)) {
    const bool factors = is_directgain_on() && !rules.factors.empty();
    const double registerValue = factors ? direct_gain_register(rules.factors, value) : value;
    if (rules.channels < 1) {
      if (!m_regmap->set_gain(registerValue)) return ZYRAERR_INVALIDPARAM;
    } else {
      iidc2feature* array = m_regmap->feature(feature_id::array_of_gain);
      if (array == nullptr) return ZYRAERR_INVALIDPARAM;
      const int32_t taps = std::max(gain_shape().taps, 1);
      // Element 0 sets the first tap of every channel, in channel order.
      for (int32_t c = index < 1 ? 0 : index - 1; c < (index < 1 ? rules.channels : index); ++c)
        if (!m_regmap->set_array_element(*array, registerValue, static_cast<uint32_t>(c * taps)))
          return ZYRAERR_INVALIDPARAM;
    }
    if (factors) stored = rules.factors[static_cast<size_t>(held_index(registerValue, rules.factors.size()))];
  } else if (&property == m_properties.device(pi::direct_gain_mode)) {
    property.set_value(value, 0, true);
    if (zyra_property* contrast = m_properties.device(pi::contrast_gain))
      contrast->set_type(truncated_int(value) == k_on ? prop_type::real : prop_type::integer);
    m_changes.raise(prop_group::contrast_gain);
  } else if (&property == m_properties.device(pi::realtime_gain_correct_mode)) {
    const int32_t mode = truncated_int(value);
    if (mode != k_off && mode != k_on) return ZYRAERR_INVALIDVALUE;
    if (mode == k_on) {
      zyra_property* count = m_properties.device(pi::number_of_realtime_gain_correct_region);
      int32_t regions = count != nullptr ? truncated_int(count->get_value()) : 0;
      if (count != nullptr && count->is_writable()) {
        regions = truncated_int(count->get_aux_value());
        const std::optional<double> camera = m_regmap->get_rtgc_area_count();
        if ((!camera || truncated_int(*camera) != regions) && !m_regmap->set_rtgc_area_count(regions))
          return ZYRAERR_INVALIDPARAM;
      }
      if (push_rtgc_regions(regions).failed()) return ZYRAERR_INVALIDPARAM;
    }
    if (!m_regmap->set_rtgc_mode(mode)) return ZYRAERR_INVALIDPARAM;
    m_changes.raise(prop_group::contrast_gain);
  } else if (&property == m_properties.device(pi::realtime_gain_correct_level)) {
    const int32_t level = truncated_int(value);
    if (level < k_lowestLevel || level > k_highestLevel) return ZYRAERR_INVALIDVALUE;
    if (!m_regmap->set_rtgc_level(static_cast<uint32_t>(level))) return ZYRAERR_INVALIDPARAM;
  } else if (&property == m_properties.device(pi::realtime_gain_correct_interval)) {
    if (!m_regmap->set_rtgc_interval(value)) return ZYRAERR_INVALIDPARAM;
  } else if (&property == m_properties.device(pi::number_of_realtime_gain_correct_region)) {
    // While the correction is off the count waits for it; a larger one brings its new regions.
    if (is_rtgc_on()) {
      if (!m_regmap->set_rtgc_area_count(value)) return ZYRAERR_INVALIDPARAM;
      if (value > property.get_value() && push_rtgc_regions(truncated_int(value)).failed()) return ZYRAERR_INVALIDPARAM;
    }
    property.set_aux_value(value);
  } else if (const std::optional<std::pair<int32_t, bool>> region = region_element_of(property)) {
    const auto [i, position] = *region;
    if (is_rtgc_on()) {
      std::optional<iidc2region> camera = m_regmap->get_rtgc_region(static_cast<uint32_t>(i));
      if (!camera) return ZYRAERR_INVALIDPARAM;
      (position ? camera->w0 : camera->w1) = static_cast<uint32_t>(truncated_int(value));
      if (!m_regmap->set_rtgc_region(*camera, static_cast<uint32_t>(i))) return ZYRAERR_INVALIDPARAM;
    }
    property.set_aux_value(value);
  } else {
    return ZYRAERR_NOTIMPLEMENT;
  }
  // The system group's conversion factors follow the gain.
  m_changes.raise(prop_group::system);
  property.set_value(stored, index, true);
  return ZYRA_OK;
}

// Region i of the real-time correction and whether the property is its position (else its size).
std::optional<std::pair<int32_t, bool>> viewxline2iidc2::region_element_of(const zyra_property& property) {
  for (int32_t i = 0; i < k_regionProperties; ++i) {
    const auto at = static_cast<uint32_t>(i);
    if (&property == m_properties.device(pi::realtime_gain_correct_region_hpos + at)) return std::pair{i, true};
    if (&property == m_properties.device(pi::realtime_gain_correct_region_hsize + at)) return std::pair{i, false};
  }
  return std::nullopt;
}

// The regions the host asked for, written where they differ from the camera's; a set whose
// position and size pass the size limit is refused whole before anything is written. The values
// are what the host asked for: the setter keeps a region it was given while the correction was
// off, and the requested values start at the defaults when the view opens, not at the camera's.
result viewxline2iidc2::push_rtgc_regions(int32_t count) {
  zyra_property* regions = m_properties.device(pi::number_of_realtime_gain_correct_region);
  if (regions == nullptr || !regions->is_readable()) return ZYRA_OK;
  const int32_t n = std::clamp(count, 0, k_regionProperties);
  const auto element = [this](uint32_t base, int32_t i) {
    return m_properties.device(base + static_cast<uint32_t>(i));
  };
  for (int32_t i = 0; i < n; ++i) {
    const zyra_property* hpos = element(pi::realtime_gain_correct_region_hpos, i);
    const zyra_property* hsize = element(pi::realtime_gain_correct_region_hsize, i);
    if (hpos == nullptr || hsize == nullptr) continue;
    if (hsize->get_max() < truncated_int(hpos->get_value()) + truncated_int(hsize->get_value()))
      return ZYRAERR_INVALIDPARAM;
  }
  bool failed = false;
  for (int32_t i = 0; i < n; ++i) {
    std::optional<iidc2region> camera = m_regmap->get_rtgc_region(static_cast<uint32_t>(i));
    if (!camera) continue;
    iidc2region wanted = *camera;
    const zyra_property* hpos = element(pi::realtime_gain_correct_region_hpos, i);
    const zyra_property* hsize = element(pi::realtime_gain_correct_region_hsize, i);
    if (hpos != nullptr && hpos->is_writable()) wanted.w0 = static_cast<uint32_t>(truncated_int(hpos->get_value()));
    if (hsize != nullptr && hsize->is_writable()) wanted.w1 = static_cast<uint32_t>(truncated_int(hsize->get_value()));
    if (wanted == *camera) continue;
    if (!m_regmap->set_rtgc_region(wanted, static_cast<uint32_t>(i))) failed = true;
  }
  return failed ? result{ZYRAERR_INVALIDPARAM} : result{ZYRA_OK};
}

viewxline2iidc2::line_gain_rules viewxline2coax::gain_rules() { return {.coaxial = true, .channels = m_gainChannels}; }

viewxline2iidc2::line_gain_rules viewxline2usb::gain_rules() {
  return {
      .coaxial = false, .channels = m_gainChannels, .factors = m_contrastGainTable, .intervals = m_rtgcIntervalValues};
}

}  // namespace zyra
