// The feature groups of a described sensor: sensor modes, trigger, exposure, contrast,
// temperature, binning and sub-array, lookup tables and system state, each rebuilt from the
// record's capabilities and the bridge's items; and the host's writes, which go to the bridge.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "bridge/grab_object.h"
#include "flatpanel/described/described_view.h"
#include "viewcore/property.h"
#include "viewcore/toolkit/change_groups.h"
#include "viewcore/toolkit/setter_guard.h"
#include "zyra/errors.h"

namespace zyra {

namespace {

// The attribute sets below differ in what they demand: needs_device is added only for the sensor
// mode, bundle height and binning, and round_up only for exposure times.
constexpr flags<prop_attr> k_readable = prop_attr::readable;
constexpr flags<prop_attr> k_setting = prop_attr::readable | prop_attr::writable;
constexpr flags<prop_attr> k_device_setting = prop_attr::readable | prop_attr::writable | prop_attr::needs_device;
constexpr flags<prop_attr> k_exposure = prop_attr::readable | prop_attr::writable | prop_attr::round_up;
constexpr flags<prop_attr> k_state = prop_attr::readable | prop_attr::not_fixed | prop_attr::is_volatile;

// Indexes for the bridge's by_index calls. Gain and offset are read and written through them; the
// bit depth is only written.
constexpr int32_t k_setting_gain = 2;
constexpr int32_t k_setting_offset = 18;
constexpr int32_t k_setting_bitdepth = 26;
// The record's exposure capability word when the bridge rounds the exposure times it is asked for.
constexpr uint32_t k_exposure_caps_bridge_rounds = 4;

// Capability masks of the trigger choices.
constexpr uint32_t k_start_caps = trigger_cap::start_software | trigger_cap::external_start;
// Holds the five bits 0x200 to 0x2000, and one of them is enough to offer the external source. The
// sync-readout bit 0x2000 that an "FPS" sensor gains lies inside it, so such a sensor offers an
// external source too.
constexpr uint32_t k_external_caps = 0x3E00;
// Holds the five bits 0x2 to 0x20; one of them is enough to offer the software source.
constexpr uint32_t k_software_caps = 0x3E;
constexpr uint32_t k_tdi_caps = trigger_cap::tdi_internal | trigger_cap::tdi_external;

// Changes a setter raises.
constexpr flags<prop_group> k_mode_changes = prop_group::sensor_mode | prop_group::trigger | prop_group::subarray;
// Raised on top of k_mode_changes when the bundle height changes, because the height also affects
// the timing and the image format.
constexpr flags<prop_group> k_bundle_changes = prop_group::subarray | prop_group::timing | prop_group::image_format;

// Query options of the bridge-rounded exposure.
constexpr uint32_t k_nearest = 0x80000000U;
// Both option words are compared whole, before the shift by k_option_shift. Taken as directions
// they would come out as large negative numbers.
constexpr uint32_t k_nearest_single = 0x81000000U;
// The direction sits in the top byte of the signed option, and the right shift keeps its sign:
// 0x01000000 gives 1 and 0xFF000000 gives -1.
constexpr int32_t k_option_shift = 24;
// Relative to the lower step: about 3.6e-7 of it, so for 0.01 s a difference of up to roughly
// 3.6e-9 s counts as equal.
constexpr double k_single_tolerance = 3.0 / 8388608.0;  // 3 x 2^-23

// The bit of a depth the mask has no bit for.
constexpr uint32_t k_depth_bit_default = 0x4;

// Legacy data types: the ones accepted, those of 8 bits, those of the sensor's depth.
constexpr std::array<uint32_t, 15> k_datatypes{
    1, 2, 8, 0x10, 0x20, 0x80, 0x400, 0x1000, 0x10000, 0x20000, 0x40000, 0x100000, 0x1000000, 0x2000000, 0x4000000};
// Members of k_datatypes that are in neither this list nor k_wide_types pass the first check of
// set_datatype but are refused at its end, since no depth belongs to them.
constexpr std::array<uint32_t, 3> k_eight_bit_types{1, 0x400, 0x40000};
constexpr std::array<uint32_t, 3> k_wide_types{2, 0x1000, 0x100000};

// Legacy trigger capabilities of the trigger words.
struct trigger_legacy_row {
  // Chooses the word that cap is tested in: true for m_tdiTriggerCaps, false for m_triggerCaps.
  bool tdi;
  uint32_t cap;
  uint32_t legacy;
};
// Set whatever the trigger words hold; the rows of the table only add bits to it.
constexpr uint32_t k_legacy_trigger_base = 0x120000;
constexpr std::array<trigger_legacy_row, 8> k_trigger_legacy{{{false, 0x800, 0x100},
                                                              {false, 0x1000, 0x200},
                                                              {false, 0x2000, 0x800000},
                                                              {false, 0x400, 0x2000},
                                                              {false, 0x200, 0x40000},
                                                              {false, 0x8, 0x1000},
                                                              {true, 0x20000, 0x4000},
                                                              {true, 0x10000, 0x8000}}};
struct binning_legacy_row {
  int32_t code;
  uint32_t bit;
};
// For most codes the bit equals the code, but 12 and 6 have bits of their own, so a code must be
// looked up and not used as a mask. Binning 1 has no row.
constexpr std::array<binning_legacy_row, 7> k_binning_legacy{
    {{32, 0x20}, {16, 0x10}, {12, 0x2000000}, {8, 0x8}, {6, 0x1000000}, {4, 0x4}, {2, 0x2}}};

// Rounds to a tenth of a degree, halves upward: 12.34 becomes 123.9, floors to 123 and gives 12.3.
// The polled value and the one read on demand both pass through here, so they agree.
double rounded_temperature(double value) { return std::floor(value * 10 + 0.5) / 10; }

bool contains(std::span<const int32_t> list, int32_t value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// The binnings an area readout offers, when the capability word of open holds their bits.
constexpr std::array<int32_t, 2> k_area_binnings{2, 4};

// Gives 0 for a code without a row, which includes 1. Masking with that result finds nothing, so
// an unknown binning is not offered.
uint32_t legacy_binning_bit(int32_t code) {
  for (const binning_legacy_row& row : k_binning_legacy) {
    if (row.code == code) return row.bit;
  }
  return 0;
}

}  // namespace

// An empty list changes nothing: the property keeps the attributes and the values it had before. A
// non-empty one makes it writable and clears its busy flag.
void view_arpapi::publish_list_if_any(zyra_property& property, const std::vector<int32_t>& values) {
  if (values.empty()) return;
  property.set_attribute(k_setting);
  property.clear_busyflag();
  property.set_valuelist(values);
}

// ---- Update ----

result view_arpapi::update_changedgroups() {
  const group_changes changes = take_group_changes(*this);
  update_sensormode_group(changes);
  update_trigger_group(changes);
  update_exposure_group(changes);
  update_contrast_group(changes);
  update_temperature_group(changes);
  update_binning_group(changes);
  update_lut_group(changes);
  update_system_group(changes);
  update_imageformat_group();
  update_record_fixedbytes(changes.values.has(prop_group::image_format),
                           changes.attributes.has(prop_group::image_format));
  return 1;
}

// Each nonzero capability, whether a trigger word or the multi-line maximum, adds one sensor mode.
void view_arpapi::build_sensor_modes() {
  std::vector<int32_t> modes;
  if (m_triggerCaps != 0) modes.push_back(propvalue::sensor_mode::area);
  if (m_lineTriggerCaps != 0) modes.push_back(propvalue::sensor_mode::line);
  if (m_multilineMax != 0) modes.push_back(propvalue::sensor_mode::multi_line);
  if (m_tdiTriggerCaps != 0) modes.push_back(propvalue::sensor_mode::tdi);
  // The order decides the starting mode, because modes.front() is taken when the current value is
  // not in the list.
  std::sort(modes.begin(), modes.end());
  zyra_property& mode = property_at(prop_index::sensor_mode);
  mode.set_attribute(k_device_setting);
  mode.clear_accessflags();
  mode.set_valuelist(modes);
  // A sensor starts in the first mode it offers, AREA where it has one.
  if (!modes.empty() && !contains(modes, mode.get_int())) mode.set_value(modes.front());
  // The bundle height is published only for sensors with line or TDI triggers; for others the
  // property is left untouched.
  if (m_lineTriggerCaps != 0 || m_tdiTriggerCaps != 0) {
    zyra_property& bundle = property_at(prop_index::sensor_mode_line_bundle_height);
    bundle.set_attribute(k_device_setting);
    bundle.clear_accessflags();
    bundle.set_longrange(m_bundleHeight.min, m_bundleHeight.max, 1);
    bundle.set_default(m_bundleHeight.initial);
    bundle.set_value(m_bundleHeight.current);
  }
}

// Only an attribute change rebuilds the modes. A mode written by the host is already stored by
// set_sensormode and needs no second write here.
void view_arpapi::update_sensormode_group(const group_changes& changes) {
  if (changes.attributes.has(prop_group::sensor_mode)) build_sensor_modes();
}

void view_arpapi::update_trigger_group(const group_changes& changes) {
  zyra_property& mode = property_at(prop_index::trigger_mode);
  zyra_property& source = property_at(prop_index::trigger_source);
  zyra_property& active = property_at(prop_index::trigger_active);
  if (changes.attributes.has(prop_group::trigger)) {
    std::vector<int32_t> modes;
    std::vector<int32_t> sources;
    std::vector<int32_t> actives;
    // Area, line and multi-line modes share m_triggerCaps here; only TDI reads its own word. In
    // the shared case the normal mode and the internal source are offered even when the word is 0.
    if (!in_tdi()) {
      modes.push_back(propvalue::trigger_mode::normal);
      if ((m_triggerCaps & k_start_caps) != 0) modes.push_back(propvalue::trigger_mode::start);
      if (m_multiFrameMax != 0) modes.push_back(propvalue::trigger_mode::multiframe);
      sources.push_back(propvalue::trigger_source::internal);
      if ((m_triggerCaps & k_external_caps) != 0) sources.push_back(propvalue::trigger_source::external);
      if ((m_triggerCaps & k_software_caps) != 0) sources.push_back(propvalue::trigger_source::software);
      if ((m_triggerCaps & trigger_cap::external_edge) != 0) actives.push_back(propvalue::trigger_active::edge);
      if ((m_triggerCaps & trigger_cap::external_level) != 0) actives.push_back(propvalue::trigger_active::level);
      if ((m_triggerCaps & trigger_cap::external_sync) != 0) actives.push_back(propvalue::trigger_active::syncreadout);
    } else {
      // TDI offers nothing unconditionally. With neither TDI bit set the three lists stay empty,
      // and publish_list_if_any then leaves the properties alone.
      if ((m_tdiTriggerCaps & k_tdi_caps) != 0) modes.push_back(propvalue::trigger_mode::normal);
      if ((m_tdiTriggerCaps & trigger_cap::tdi_internal) != 0) sources.push_back(propvalue::trigger_source::internal);
      if ((m_tdiTriggerCaps & trigger_cap::tdi_external) != 0) {
        sources.push_back(propvalue::trigger_source::external);
        actives.push_back(propvalue::trigger_active::syncreadout);
      }
    }
    // The sources are collected in the order of the checks, so they are sorted by value before
    // they are published.
    std::sort(sources.begin(), sources.end());
    publish_list_if_any(mode, modes);
    publish_list_if_any(source, sources);
    publish_list_if_any(active, actives);
    zyra_property& polarity = property_at(prop_index::trigger_polarity);
    // Negative is the one polarity on offer and it is read-only; set_trigger likewise refuses a
    // different value.
    polarity.set_attribute(k_readable);
    const std::array<int32_t, 1> negative{propvalue::trigger_polarity::negative};
    polarity.set_valuelist(negative);
    if (m_multiFrameMax != 0) {
      zyra_property& count = property_at(prop_index::trigger_multi_frame_count);
      count.set_attribute(k_setting);
      count.set_longrange(1, m_multiFrameMax, 1);
      count.set_default(1);
      // The count takes effect only in multiframe mode. set_trigger relies on this flag to decide
      // whether a new count goes to the bridge at once.
      count.set_effective(mode.get_int() == propvalue::trigger_mode::multiframe);
    }
  }
  if (changes.values.has(prop_group::trigger)) {
    // A 0 in the trio means the field is not known, and the property then keeps its value. While
    // multiframe is selected, the flag overrides the mode in the trio.
    const trigger_trio& trio = in_tdi() ? m_tdiTrigger : m_areaTrigger;
    if (trio.mode != 0) mode.set_value(m_multiFrameSelected ? propvalue::trigger_mode::multiframe : trio.mode);
    if (trio.source != 0) source.set_value(trio.source);
    if (trio.active != 0) active.set_value(trio.active);
    property_at(prop_index::trigger_polarity).set_value(propvalue::trigger_polarity::negative);
    property_at(prop_index::trigger_multi_frame_count).set_value(m_multiFrameCount);
  }
}

void view_arpapi::update_exposure_group(const group_changes& changes) {
  zyra_property& exposure = property_at(prop_index::exposure_time);
  const bool multiframe = property_at(prop_index::trigger_mode).get_int() == propvalue::trigger_mode::multiframe;
  // Ranges and defaults are set only during opening; a later attribute change of this group does
  // not move them.
  if (changes.attributes.has(prop_group::exposure) && m_opening) {
    exposure.set_attribute(k_exposure);
    // The minimum and maximum come from the effective limits, but the step comes from m_exposure.
    // The elements for the single frames below get the same combination.
    exposure.set_range(m_exposureEffective.min, m_exposureEffective.max, m_exposure.step);
    exposure.set_default(m_exposureEffective.initial);
    for (int32_t i = 0; i < m_multiFrameMax; ++i) {
      zyra_property* element = m_properties.device(prop_index::multi_frame_exposure_time + static_cast<uint32_t>(i));
      // The frame properties are taken as contiguous from the first index, so the first one
      // missing ends the loop.
      if (element == nullptr) break;
      element->set_attribute(k_exposure);
      element->change_attribute2(i == 0 ? prop_attr2::array_first : prop_attr2::array_further, {});
      element->set_range(m_exposureEffective.min, m_exposureEffective.max, m_exposure.step);
      element->set_default(m_exposureEffective.initial);
      element->set_effective(multiframe);
    }
  }
  if (changes.values.has(prop_group::exposure)) {
    if (m_multiFrameMax != 0) m_grabber->set_item1006081(0).ignore();  // the exposure read is frame 0's anyway
    double seconds = 0;
    // The bridge's own reading is shown, which may differ from what was asked for. When the read
    // fails, the earlier value stays.
    if (m_grabber->get_fps_exposure_time(&seconds).succeeded()) exposure.set_value(seconds);
    for (int32_t i = 0; i < m_multiFrameMax; ++i) {
      zyra_property* element = m_properties.device(prop_index::multi_frame_exposure_time + static_cast<uint32_t>(i));
      // The times of the single frames come from m_frameExposure and are not read from the bridge,
      // so that array must be current before an exposure change is raised, and must hold at least
      // m_multiFrameMax entries.
      if (element != nullptr) element->set_value(m_frameExposure[static_cast<std::size_t>(i)]);
    }
  }
}

void view_arpapi::update_contrast_group(const group_changes& changes) {
  if (!changes.values.has(prop_group::contrast_gain) && !changes.attributes.has(prop_group::contrast_gain)) return;
  for (const auto& [index, property] : std::array<std::pair<int32_t, uint32_t>, 2>{
           {{k_setting_offset, prop_index::contrast_offset}, {k_setting_gain, prop_index::contrast_gain}}}) {
    int32_t low = 0;
    int32_t high = 0;
    int32_t step = 0;
    // A setting whose range cannot be read is skipped completely, its value too, and the loop goes
    // on with the other one.
    if (m_grabber->get_fps_attr_by_index(index, &low, &high, &step).failed()) continue;
    zyra_property& target = property_at(property);
    if (changes.attributes.has(prop_group::contrast_gain)) {
      target.set_attribute(k_setting);
      target.set_longrange(low, high, step);
    }
    int32_t current = 0;
    // A value change asks the bridge again, so after set_contrast the property shows what the
    // bridge holds and not the number written.
    if (changes.values.has(prop_group::contrast_gain) &&
        m_grabber->get_fps_value_by_index(index, &current).succeeded()) {
      target.set_value(current);
    }
  }
}

void view_arpapi::update_temperature_group(const group_changes& changes) {
  // Only a value change is acted on, and only when m_currentTemperature is set. A failed read
  // leaves the last temperature in place.
  if (!changes.values.has(prop_group::temperature) || !m_currentTemperature) return;
  zyra_property& temperature = property_at(prop_index::sensor_temperature);
  double value = 0;
  if (temperature.is_readable() && m_grabber->get_fps_sensor_temperature(&value).succeeded()) {
    temperature.set_value(rounded_temperature(value));
  }
}

void view_arpapi::update_binning_group(const group_changes& changes) {
  zyra_property& binning = property_at(prop_index::binning);
  const bool fixed = m_rules.has(described_rule::fixed_binning);
  if (changes.attributes.has(prop_group::subarray)) {
    // The sensor that always bins 2 x 2 keeps the one value it showed at open.
    if (!fixed) {
      binning.set_attribute(k_device_setting);
      binning.clear_accessflags();
      // Binning 1 is always in the list; 2 and 4 are added only in area mode. With 0x6 in
      // m_binningCapsAtOpen the list is 1, 2, 4; with 0x2 it is 1, 2; in line, multi-line or TDI
      // mode it is just 1.
      std::vector<int32_t> codes{1};
      if (in_area()) {
        for (const int32_t code : k_area_binnings) {
          if ((m_binningCapsAtOpen & legacy_binning_bit(code)) != 0) codes.push_back(code);
        }
      }
      binning.set_valuelist(codes);
    }
    subarraylimits limits{};
    int32_t h = 0;
    int32_t v = 0;
    // If the limits cannot be had, the ranges and defaults from before stay; the effective flags
    // below are still refreshed.
    if (get_subarray_limits(limits, h, v).succeeded()) {
      property_at(prop_index::subarray_hpos)
          .set_longrange(limits.h_position.min, limits.h_position.max, limits.h_position.step);
      property_at(prop_index::subarray_vpos)
          .set_longrange(limits.v_position.min, limits.v_position.max, limits.v_position.step);
      // The widest window is held to the sensor width even if the limits allow more. The default
      // below uses the same bound, so it lies inside the range.
      property_at(prop_index::subarray_hsize)
          .set_longrange(limits.h_size.min, std::min(limits.h_size.max, m_sensorWidth), limits.h_size.step);
      property_at(prop_index::subarray_vsize).set_longrange(limits.v_size.min, limits.v_size.max, limits.v_size.step);
      property_at(prop_index::subarray_hsize).set_default(std::min(limits.h_size.max, m_sensorWidth));
      property_at(prop_index::subarray_vsize).set_default(limits.v_size.max);
    }
    const bool on = value_of(prop_index::subarray_mode) == propvalue::off_on::on;
    property_at(prop_index::subarray_hpos).set_effective(on);
    property_at(prop_index::subarray_hsize).set_effective(on);
    // Outside area mode the height follows from the mode, so the vertical window fields have no
    // effect there, even with the sub-array on.
    property_at(prop_index::subarray_vpos).set_effective(on && in_area());
    property_at(prop_index::subarray_vsize).set_effective(on && in_area());
  }
  if (changes.values.has(prop_group::subarray)) {
    // Leaving area mode forces binning back to 1, the only value then in the list. In area mode
    // the current value is written back unchanged.
    if (!fixed) binning.set_value(in_area() ? binning.get_value() : 1);
    if (!m_rules.has(described_rule::no_windowing)) {
      const int32_t mode = sensor_mode();
      // These modes read the full width: one row for line and TDI, m_multilineCount rows for
      // multi-line. Area mode matches neither branch, so the window set by the host survives.
      if (mode == propvalue::sensor_mode::line || mode == propvalue::sensor_mode::tdi) {
        property_at(prop_index::subarray_hpos).set_value(0);
        property_at(prop_index::subarray_vpos).set_value(0);
        property_at(prop_index::subarray_hsize).set_value(m_sensorWidth);
        property_at(prop_index::subarray_vsize).set_value(1);
      } else if (mode == propvalue::sensor_mode::multi_line) {
        property_at(prop_index::subarray_hpos).set_value(0);
        property_at(prop_index::subarray_vpos).set_value(0);
        property_at(prop_index::subarray_hsize).set_value(m_sensorWidth);
        property_at(prop_index::subarray_vsize).set_value(m_multilineCount);
      }
    }
  }
  update_multiline_effective();
}

void view_arpapi::update_lut_group(const group_changes& changes) {
  if (m_lutPages <= 0) return;
  zyra_property& mode = property_at(prop_index::intensity_lut_mode);
  zyra_property& page = property_at(prop_index::intensity_lut_page);
  if (changes.attributes.has(prop_group::corrections)) {
    mode.set_attribute(k_setting);
    mode.clear_busyflag();
    const std::array<int32_t, 2> modes{propvalue::intensity_lut_mode::through, propvalue::intensity_lut_mode::page};
    mode.set_valuelist(modes);
    mode.set_default(propvalue::intensity_lut_mode::through);
    std::vector<int32_t> pages(static_cast<std::size_t>(m_lutPages));
    // Pages are numbered from 1, so three pages give the list 1, 2, 3.
    for (int32_t i = 0; i < m_lutPages; ++i) pages[static_cast<std::size_t>(i)] = i + 1;
    // With a single page there is nothing to choose, so the property is only readable.
    page.set_attribute(m_lutPages == 1 ? k_readable : k_setting);
    page.clear_busyflag();
    page.set_valuelist(pages);
    page.set_default(1);
    page.set_effective(mode.get_int() == propvalue::intensity_lut_mode::page);
  }
  // The starting values are written only during opening; later value changes of this group must
  // not reset what the host has selected.
  if (changes.values.has(prop_group::corrections) && m_opening) {
    mode.set_value(1);
    page.set_value(1);
  }
}

void view_arpapi::update_system_group(const group_changes& changes) {
  // The list of states and the default are set once, during opening. The current state is filled
  // in by read_propertyvalue through update_systemalive.
  if (!changes.attributes.has(prop_group::system) || !m_opening) return;
  zyra_property& alive = property_at(prop_index::system_alive);
  alive.set_attribute(k_state);
  const std::array<int32_t, 2> states{propvalue::system_alive::offline, propvalue::system_alive::online};
  alive.set_valuelist(states);
  alive.set_default(propvalue::system_alive::online);
}

// ---- Reads ----

result view_arpapi::read_propertyvalue(zyra_property* property, uint32_t) {
  if (property == nullptr) return ZYRAERR_INVALIDPROPERTY;
  switch (property->get_group()) {
    case prop_group::temperature: {
      if (property != &property_at(prop_index::sensor_temperature)) return ZYRAERR_NOTIMPLEMENT;
      double value = 0;
      ZYRA_TRY(m_grabber->get_fps_sensor_temperature(&value));
      property->set_value(rounded_temperature(value));
      return 1;
    }
    case prop_group::system:
      return update_systemalive(property);
    default:
      return ZYRAERR_UNREACH;
  }
}

// Finds the exposure time the bridge would use for value, without setting it. Option 0 rounds
// once, the two nearest options compare the steps on both sides, and other options step in the
// direction of their top byte. On failure value is left as it came in.
result view_arpapi::rounded_exposure(double& value, int32_t option) {
  const double low = m_exposureEffective.min;
  const double high = m_exposureEffective.max;
  // std::clamp requires that the upper bound is not below the lower one. The std::max keeps that
  // true when high is less than low, and the result is then low.
  double candidate = std::clamp(value, low, std::max(low, high));
  auto bridge_round = [this, low, high](double& v, int32_t direction) {
    if (m_grabber->getblock_item2004093(&v, direction).failed()) return false;
    // Clamped again because rounding may carry a time that was inside the limits past one of them.
    v = std::clamp(v, low, std::max(low, high));
    return true;
  };
  const auto word = static_cast<uint32_t>(option);
  if (option == 0) {
    if (!bridge_round(candidate, 0)) return ZYRAERR_INVALIDVALUE;
    value = candidate;
    return 1;
  }
  if (word == k_nearest || word == k_nearest_single) {
    double up = candidate;
    double down = candidate;
    if (!bridge_round(up, 0) || !bridge_round(down, -1)) return ZYRAERR_INVALIDVALUE;
    if (word == k_nearest) {
      // A tie goes up, because the comparison is strict. With steps at 0.010 and 0.015, a
      // candidate of 0.012 is 0.002 from the lower and 0.003 from the upper, so 0.010 is returned.
      value = candidate - down < up - candidate ? down : up;
    } else {
      // Goes down only when the candidate lies within the tolerance above the lower step, as a
      // time that went through single precision can; otherwise it goes up. Above a step of 0.01,
      // 0.010000001 gives 0.01, while 0.0101 gives the next step.
      value = candidate - down > down * k_single_tolerance ? up : down;
    }
    return 1;
  }
  int32_t direction = option >> k_option_shift;
  // A value already beyond a limit has no further step on that side, so asking for one is an error
  // and is not answered with the limit.
  if ((value > high && direction > 0) || (value < low && direction < 0)) return ZYRAERR_OUTOFRANGE;
  // Here the clamp has already moved the value the way it was asked to go, so a further step would
  // skip the limit. With a minimum of 0.001, a value of 0 and direction 1, the candidate is 0.001
  // and is only rounded.
  if ((candidate > value && direction > 0) || (candidate < value && direction < 0)) direction = 0;
  if (!bridge_round(candidate, direction)) return ZYRAERR_OUTOFRANGE;
  value = candidate;
  return 1;
}

result view_arpapi::query_propertyvalue(zyra_property* property, double& value, int32_t option) {
  // Only the main exposure time goes to the bridge, and only when the capability word equals this
  // value exactly. The times of the single frames and other properties use the view's own steps.
  if (property == &property_at(prop_index::exposure_time) && m_exposureCaps == k_exposure_caps_bridge_rounds) {
    return rounded_exposure(value, option);
  }
  return viewgrab::query_propertyvalue(property, value, option);
}

// ---- Writes ----

const group_setter_row<view_arpapi> view_arpapi::k_setters[] = {
    {.groups = prop_group::sensor_mode, .set = &view_arpapi::set_sensormode},
    {.groups = prop_group::trigger, .set = &view_arpapi::set_trigger},
    {.groups = prop_group::exposure, .set = &view_arpapi::set_exposure},
    {.groups = prop_group::temperature, .set = &view_arpapi::set_temperature},
    {.groups = prop_group::contrast_gain, .set = &view_arpapi::set_contrast},
    {.groups = prop_group::subarray, .set = &view_arpapi::set_binning_factor},
    {.groups = prop_group::corrections, .set = &view_arpapi::set_lut},
};

result view_arpapi::set_propertyvalue(zyra_property* property, uint32_t element, double value) {
  if (property == nullptr) return ZYRAERR_INVALIDPROPERTY;
  // The setter for the property's group runs first and talks to the bridge. The base class sees
  // only writes that it accepted; a group without a row ends with ZYRAERR_UNREACH.
  const std::optional<result> answer = set_by_group<view_arpapi>(*this, k_setters, *property, element, value);
  if (!answer) return ZYRAERR_UNREACH;
  if (answer->failed()) return *answer;
  return viewgrab::set_propertyvalue(property, element, value);
}

result view_arpapi::set_lut(zyra_property& property, uint32_t, double value) {
  return set_imageproc_property(&property, value);
}

// Reads the properties and not the remembered trio, so a value that set_trigger has just stored,
// but the bridge has not yet taken, is part of the result.
void view_arpapi::read_trio_into(trigger_trio& trio) const {
  trio = {.mode = value_of(prop_index::trigger_mode),
          .source = value_of(prop_index::trigger_source),
          .active = value_of(prop_index::trigger_active)};
}

void view_arpapi::write_trio(const trigger_trio& trio) {
  property_at(prop_index::trigger_mode).set_value(trio.mode);
  property_at(prop_index::trigger_source).set_value(trio.source);
  property_at(prop_index::trigger_active).set_value(trio.active);
}

// Gives 0 for a combination that cannot be run. The trio goes in by non-const reference, and
// set_trigger writes it back to the properties afterwards.
int32_t view_arpapi::code_for(trigger_trio& trio) const {
  return trigger_to_code(in_tdi(), m_triggerCaps, m_tdiTriggerCaps, trio);
}

result view_arpapi::apply_trigger_code(int32_t code) {
  if (code < 1) return ZYRAERR_INVALIDPARAM;
  // The bridge comes first: if it refuses, the stored code, the properties and the remembered trio
  // all stay as they were.
  ZYRA_TRY(m_grabber->set_item1004063(code));
  m_triggerCode = code;
  trigger_trio& remembered = remembered_trio();
  write_trio(remembered);
  // The remembered trio is also the fallback passed to the conversion; when the code yields no
  // trio, the earlier one is kept.
  if (const std::optional<trigger_trio> trio = trigger_code_to_trio(in_tdi(), code, remembered)) remembered = *trio;
  return 1;
}

result view_arpapi::set_sensormode(zyra_property& property, uint32_t, double value) {
  if (!property.is_validvalue(value)) return ZYRAERR_INVALIDVALUE;
  const auto x = static_cast<int32_t>(value);
  // Writing the mode already active does no work, unless the property is marked write_unchanged,
  // in which case the whole switch runs again.
  if (x == property.get_int() && !property.get_attribute2().has(prop_attr2::write_unchanged)) return 1;
  // Raised before the bridge is asked, so a refused mode also has its groups rebuilt, then from
  // the restored value.
  m_changes.raise(k_mode_changes);
  if (&property == &property_at(prop_index::sensor_mode_line_bundle_height)) {
    property.set_value(value);
    m_bundleHeight.current = x;
    m_changes.raise(k_bundle_changes);
    return 1;
  }
  if (&property != &property_at(prop_index::sensor_mode)) return ZYRAERR_NOTSUPPORT;
  value_rollback undo(property);
  // The new mode must be stored before the next lines, because the trio and its code are chosen
  // for the mode that is current. The rollback restores the old mode on each early return until it
  // is dismissed.
  property.set_value(value);
  trigger_trio trio = remembered_trio();
  const int32_t code = code_for(trio);
  if (x == propvalue::sensor_mode::tdi || x == propvalue::sensor_mode::area || x == propvalue::sensor_mode::line ||
      x == propvalue::sensor_mode::multi_line) {
    // The new mode has no code for the trigger it would start with, so the switch is refused
    // before the bridge is touched.
    if (code == 0) return ZYRAERR_NOTSUPPORT;
    ZYRA_TRY(apply_trigger_code(code));
  }
  if (x == propvalue::sensor_mode::area || x == propvalue::sensor_mode::line) {
    property_at(prop_index::binning).set_value(1);
    m_multilineCount = 0;
    if (x == propvalue::sensor_mode::area) {
      m_bridgeBinH = m_bridgeBinV = m_binH = m_binV = 1;
    } else {
      // In line mode the bridge bins m_lineBundleLimit rows, while the view counts the whole
      // sensor height as one binned row. The two vertical factors therefore differ here, unlike in
      // area mode.
      m_bridgeBinV = m_lineBundleLimit;
      m_binV = m_sensorHeight;
      m_bridgeBinH = m_binH = 1;
    }
  } else if (x == propvalue::sensor_mode::multi_line) {
    // The count is taken from the property at the switch; update_binning_group later uses it as
    // the window height.
    m_multilineCount = value_of(prop_index::number_of_multiline);
  }
  undo.dismiss();
  return 1;
}

result view_arpapi::set_trigger(zyra_property& property, uint32_t, double value) {
  if (!property.is_validvalue(value)) return ZYRAERR_INVALIDPARAM;
  if (static_cast<int32_t>(value) == property.get_int()) return 1;
  // These three are fixed. Writing the value they already hold has succeeded above, so only a real
  // change is refused.
  if (&property == &property_at(prop_index::trigger_polarity) ||
      &property == &property_at(prop_index::trigger_connector) ||
      &property == &property_at(prop_index::trigger_times)) {
    return ZYRAERR_INVALIDVALUE;
  }
  if (&property == &property_at(prop_index::trigger_multi_frame_count)) {
    // Outside multiframe mode the count is only remembered. It reaches the bridge when the mode is
    // switched to multiframe below.
    if (property.is_effective()) ZYRA_TRY(m_grabber->set_fps_trigger_framecount(static_cast<int32_t>(value)));
    property.set_value(value);
    m_multiFrameCount = static_cast<int32_t>(value);
    m_changes.raise(prop_group::trigger);
    return 1;
  }
  value_rollback undo(property);
  // Stored first so that read_trio_into sees the new value together with the two unchanged ones;
  // the rollback takes it back if a later step fails.
  property.set_value(value);
  trigger_trio trio;
  read_trio_into(trio);
  m_multiFrameSelected = trio.mode == propvalue::trigger_mode::multiframe;
  const int32_t code = code_for(trio);
  if (&property == &property_at(prop_index::trigger_mode) && m_multiFrameMax != 0) {
    if (m_multiFrameSelected) {
      ZYRA_TRY(m_grabber->set_fps_trigger_framecount(m_multiFrameCount));
      // Frame 0 at the bridge is the ordinary exposure and the single frames count from 1, while
      // m_frameExposure counts from 0. So frame 1 gets element 0, and frame m_multiFrameMax gets
      // the last one used.
      for (int32_t i = 1; i <= m_multiFrameMax; ++i) {
        ZYRA_TRY(m_grabber->set_item1006081(i));
        ZYRA_TRY(m_grabber->set_fps_exposure_time(m_frameExposure[static_cast<std::size_t>(i - 1)]));
      }
    } else {
      // Back to one frame: the count becomes 1, frame 0 is selected, and the ordinary exposure
      // time is sent again in place of the per-frame times.
      ZYRA_TRY(m_grabber->set_fps_trigger_framecount(1));
      ZYRA_TRY(m_grabber->set_item1006081(0));
      ZYRA_TRY(m_grabber->set_fps_exposure_time(property_at(prop_index::exposure_time).get_value()));
    }
    m_changes.raise(prop_group::exposure, {});
  }
  // A combination without a code would show a trigger the bridge does not run.
  if (code == 0) return ZYRAERR_NOTSUPPORT;
  ZYRA_TRY(m_grabber->set_item1004063(code));
  m_triggerCode = code;
  // Written back because finding the code may have adjusted the trio; the host then sees the
  // combination that runs.
  write_trio(trio);
  // A code that leaves the activation to the sensor keeps the one asked for, for the trigger that
  // uses it next: the host reads back what it set.
  trigger_trio& remembered = remembered_trio();
  if (const std::optional<trigger_trio> back = trigger_code_to_trio(in_tdi(), code, trio)) remembered = *back;
  undo.dismiss();
  zyra_property& source = property_at(prop_index::trigger_source);
  // With an internal source the volatile flag is left as it is; otherwise it is on in start mode
  // and off in the others.
  if (source.get_int() != propvalue::trigger_source::internal) {
    if (trio.mode == propvalue::trigger_mode::start) {
      source.add_attribute(prop_attr::is_volatile);
    } else {
      source.remove_attribute(prop_attr::is_volatile);
    }
  }
  m_changes.raise(prop_group::trigger);
  return 1;
}

result view_arpapi::set_exposure(zyra_property& property, uint32_t, double value) {
  ZYRA_TRY(check_writable(property));
  ZYRA_TRY(check_valid(property, value));
  const bool multiframe = property_at(prop_index::trigger_mode).get_int() == propvalue::trigger_mode::multiframe;
  if (&property == &property_at(prop_index::exposure_time)) {
    double seconds = value;
    // The bridge does the rounding when it is able to; otherwise the property's own step is used.
    // In both cases the time is clamped afterwards and the property shows the result, not the
    // value asked for.
    if (m_bridgeRoundsExposure) {
      ZYRA_TRY(m_grabber->getblock_item2004093(&seconds, 0));
    } else if (!property.step_value(seconds, 0)) {
      return ZYRAERR_INVALIDPARAM;
    }
    seconds = std::clamp(seconds, m_exposure.min, std::max(m_exposure.min, m_exposure.max));
    // The exposure call acts on the frame selected last, so frame 0 has to be selected before it
    // on a sensor with several frames.
    if (m_multiFrameMax != 0) ZYRA_TRY(m_grabber->set_item1006081(0));
    ZYRA_TRY(m_grabber->set_fps_exposure_time(seconds));
    property.set_value(seconds);
    // In multiframe mode, writing the one exposure time sets the remembered time of each frame as
    // well.
    if (m_multiFrameMax != 0 && multiframe) m_frameExposure.fill(seconds);
  } else {
    const uint32_t first = prop_index::multi_frame_exposure_time;
    for (int32_t i = 0; i < m_multiFrameMax; ++i) {
      if (&property != m_properties.device(first + static_cast<uint32_t>(i))) continue;
      double seconds = value;
      if (!property.step_value(seconds, 0)) return ZYRAERR_INVALIDPARAM;
      // Outside multiframe mode the time is only remembered; set_trigger sends it when that mode
      // is selected. Frame i is number i + 1 at the bridge, since 0 is the ordinary exposure.
      if (multiframe) {
        ZYRA_TRY(m_grabber->set_item1006081(i + 1));
        ZYRA_TRY(m_grabber->set_fps_exposure_time(seconds));
      }
      property.set_value(seconds);
      m_frameExposure[static_cast<std::size_t>(i)] = seconds;
    }
  }
  m_changes.raise(prop_group::exposure);
  return 1;
}

result view_arpapi::set_temperature(zyra_property& property, uint32_t, double value) {
  ZYRA_TRY(check_writable(property));
  ZYRA_TRY(check_valid(property, value));
  // Only the target can be set. It is stored before the bridge call, and the rollback restores the
  // old target if the bridge refuses.
  if (&property != &property_at(prop_index::sensor_temperature_target)) return ZYRAERR_INVALIDPROPERTY;
  value_rollback undo(property);
  property.set_value(value);
  ZYRA_TRY(m_grabber->setreal_item1806031(value));
  undo.dismiss();
  return 1;
}

result view_arpapi::set_contrast(zyra_property& property, uint32_t, double value) {
  ZYRA_TRY(check_writable(property));
  ZYRA_TRY(check_valid(property, value));
  int32_t index = 0;
  if (&property == &property_at(prop_index::contrast_gain)) {
    index = k_setting_gain;
  } else if (&property == &property_at(prop_index::contrast_offset)) {
    index = k_setting_offset;
  } else {
    return ZYRAERR_INVALIDPROPERTY;
  }
  // The property takes the value first and gets the old one back if the bridge refuses. On success
  // the raised change makes update_contrast_group read the setting again.
  value_rollback undo(property);
  property.set_value(value);
  ZYRA_TRY(m_grabber->set_fps_value_by_index(index, static_cast<int32_t>(value)));
  undo.dismiss();
  m_changes.raise(prop_group::contrast_gain);
  return 1;
}

result view_arpapi::set_binning_factor(zyra_property& property, uint32_t, double value) {
  ZYRA_TRY(check_writable(property));
  ZYRA_TRY(check_valid(property, value));
  ZYRA_TRY(check_idle(*this));
  // No bridge call is made here: the factor is stored, and the sub-array and image format are
  // rebuilt from it at the next update. An unchanged factor raises nothing, though it must still
  // pass the checks above.
  if (value != property.get_value()) {
    property.set_value(value);
    m_changes.raise(prop_group::subarray | prop_group::image_format, prop_group::subarray);
  }
  return 1;
}

result view_arpapi::set_imageproc_property(zyra_property* property, double value) {
  if (property == nullptr) return ZYRAERR_INVALIDPROPERTY;
  ZYRA_TRY(check_writable(*property));
  ZYRA_TRY(check_valid(*property, value));
  const auto x = static_cast<int32_t>(value);
  if (property == &property_at(prop_index::intensity_lut_mode)) {
    // The bridge gets 1 for the page table and 0 for straight through, not the property's own
    // value. The property is changed only after the bridge accepts, so no rollback is needed.
    ZYRA_TRY(m_grabber->set_item1006053(x == propvalue::intensity_lut_mode::page ? 1 : 0));
  } else if (property == &property_at(prop_index::intensity_lut_page)) {
    ZYRA_TRY(m_grabber->set_item1006061(x));
  } else {
    return viewgrab::set_imageproc_property(property, value);
  }
  property->set_value(value);
  m_changes.raise(prop_group::corrections);
  return 1;
}

// ---- Bit depth, data type and capabilities ----

bool view_arpapi::select_bitdepth(int32_t depth) {
  if (m_bitDepthMask == 0) return false;
  uint32_t bit = k_depth_bit_default;
  for (const output_depth& row : k_output_depths) {
    if (row.depth == depth) bit = row.bit;
  }
  if ((m_bitDepthMask & bit) == 0) return false;
  if (depth == m_bitDepth) return true;
  // The bridge is given the bit of the depth, not the number of bits. m_bitDepth changes only when
  // the call succeeds.
  if (m_grabber->set_fps_value_by_index(k_setting_bitdepth, static_cast<int32_t>(bit)).failed()) return false;
  m_bitDepth = depth;
  return true;
}

result view_arpapi::set_datatype(uint32_t type) {
  if (std::find(k_datatypes.begin(), k_datatypes.end(), type) == k_datatypes.end()) return ZYRAERR_INVALIDPARAM;
  // The only type on offer is accepted without touching the depth. Otherwise the type must be
  // among the bits of m_datatypeCaps.
  if (m_datatypeCaps == type) return 1;
  if ((m_datatypeCaps & type) == 0) return ZYRAERR_INVALIDPARAM;
  int32_t depth = 0;
  if (std::find(k_eight_bit_types.begin(), k_eight_bit_types.end(), type) != k_eight_bit_types.end()) {
    depth = 8;
  } else if (std::find(k_wide_types.begin(), k_wide_types.end(), type) != k_wide_types.end()) {
    // A sensor of more than 8 bits uses its own depth. Otherwise the table is searched from its
    // end for the first depth above 8 bits that the mask holds, and the type is refused if there
    // is none.
    if (m_sensorBits > 8) {
      depth = m_sensorBits;
    } else {
      for (auto row = k_output_depths.rbegin(); row != k_output_depths.rend() && depth == 0; ++row) {
        if (row->depth > k_eight_bits && (m_bitDepthMask & row->bit) != 0) depth = row->depth;
      }
      if (depth == 0) return ZYRAERR_INVALIDPARAM;
    }
  } else {
    return ZYRAERR_INVALIDPARAM;
  }
  select_bitdepth(depth);  // a depth the bridge keeps is still the type asked for
  m_changes.raise(prop_group::image_format, {});
  m_datatype = type;
  return 1;
}

result view_arpapi::update_capabilities() {
  // Rebuilt from the base on each call, so bits of an earlier state do not linger. With 0x2800 in
  // m_triggerCaps, the rows for 0x800 and 0x2000 add 0x100 and 0x800000, giving 0x920100.
  m_legacyCapsExtra = k_legacy_trigger_base;
  for (const trigger_legacy_row& row : k_trigger_legacy) {
    if (((row.tdi ? m_tdiTriggerCaps : m_triggerCaps) & row.cap) != 0) m_legacyCapsExtra |= row.legacy;
  }
  uint32_t binningWord = 0;
  // Taken from the published list and not from the word of open, so the result follows the sensor
  // mode once update_binning_group has run: 1, 2, 4 gives 0x6, and a list of just 1 gives 0.
  const std::span<const int32_t> codes = property_at(prop_index::binning).get_valuelist();
  for (const binning_legacy_row& row : k_binning_legacy) {
    if (contains(codes, row.code)) binningWord |= row.bit;
  }
  m_legacyCaps = binningWord;
  return 1;
}

}  // namespace zyra
