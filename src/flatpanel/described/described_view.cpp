/*
 * Builds a camera view from what the bridge reports about its sensor: record and description are
 * read first, then corrected by built-in rules, registry options and model patterns, and turned
 * into property ranges and start values. open_camera fixes the order, because later steps read
 * members that earlier ones fill, above all the model and version texts and the rule flags. Limits
 * that the bridge may round are written to it and read back, so the view keeps both the wanted and
 * the effective exposure. After that, open sends the start exposure and trigger, and small
 * overrides supply host time stamps.
 */
#include "flatpanel/described/described_view.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/model_match.h"
#include "base/registry.h"
#include "bridge/grab_object.h"
#include "viewcore/property.h"
#include "viewcore/toolkit/host_stamps.h"
#include "zyra/bridge.h"
#include "zyra/errors.h"

namespace zyra {

namespace {

// m_apiLevel is raised to at least this value by the registry options and by some models; the code
// here raises it through std::max and so does not lower it.
constexpr int32_t k_property_level = 310;
// A named 32-bit object, because open_camera copies its bytes into the record's first four before
// asking the bridge.
constexpr int32_t k_camera_record_size = k_camera_record_bytes;

// Bridge settings by index.
constexpr int32_t k_setting_gain = 2;
constexpr int32_t k_setting_offset = 18;
constexpr int32_t k_setting_24 = 24;

// Cooling capability bits.
constexpr int32_t k_cooler = 0x1;
constexpr int32_t k_target_temperature = 0x2;
constexpr int32_t k_temperature_readout = 0x4;
constexpr int32_t k_cooler_running = 1;

// Binning capability bits of the record and of the view's word.
constexpr uint32_t k_record_binning_2 = 0x2;
constexpr uint32_t k_record_binning_4 = 0x4;
// Each bit of the view's word equals its binning factor, which lets set_up_geometry test the word
// with the factor itself.
constexpr uint32_t k_caps_binning_2 = 2;
constexpr uint32_t k_caps_binning_4 = 4;

// Data-type and bit-type words.
constexpr uint32_t k_datatype_colour = 0x101000;
constexpr uint32_t k_datatype_mono16 = 0x2;
constexpr uint32_t k_datatype_mono8 = 0x1;
constexpr uint32_t k_bitstype_colour = 4;
constexpr uint32_t k_bitstype_mono = 1;
constexpr uint32_t k_event_caps = 0x17;

// The exposure a description gives when nothing else does, in seconds.
constexpr double k_exposure_min = 0.005;
constexpr double k_exposure_max = 20;
constexpr double k_ms = 0.001;
constexpr double k_us = 0.000001;

struct exposure_floor {
  std::string_view pattern;
  double seconds;
};
// The search stops at the first match, so the two longer Z6128 patterns must stand before Z6128*.
constexpr std::array<exposure_floor, 5> k_exposure_floors{
    {{"Z6128DT-11*", 0.25}, {"Z6128DK-21*", 0.4}, {"Z6128*", 1}, {"Z6127*", 0.25}, {"Z6126*", 0.319}}};
constexpr double k_windowed_min = 0.000676;
constexpr double k_windowed_default = 0.1;

// Exposure-limit indices of the bridge.
constexpr int32_t k_limit_min = 0;
constexpr int32_t k_limit_max = 1;
constexpr int32_t k_limit_step = 2;
constexpr int32_t k_limit_unused = 3;

constexpr int32_t k_narrow_width = 1360;
constexpr int32_t k_narrowed_width = 1344;

constexpr flags<prop_attr> k_readable = prop_attr::readable;
constexpr flags<prop_attr> k_setting = prop_attr::readable | prop_attr::writable;
constexpr flags<prop_attr> k_device_setting = prop_attr::readable | prop_attr::writable | prop_attr::needs_device;
constexpr flags<prop_attr> k_derived = prop_attr::readable | prop_attr::not_fixed;
constexpr flags<prop_attr> k_volatile = prop_attr::readable | prop_attr::is_volatile;

// The array ends up terminated whatever the length: with N = 64, a text of 70 characters keeps its
// first 63, and the zero fill supplies the end and removes any earlier, longer text.
template <std::size_t N>
void store_text(std::array<char, N>& field, std::string_view text) {
  field.fill('\0');
  std::copy_n(text.begin(), std::min(text.size(), N - 1), field.begin());
}

}  // namespace

// A half-opened view is not handed out: each failing step returns null, and the unique_ptr
// destroys the object, whose destructor stops the workers.
std::unique_ptr<view_arpapi> view_arpapi::create(const char* keyPath, grabbase3* grabber) {
  if (grabber == nullptr) return nullptr;
  auto view = std::make_unique<view_arpapi>();
  if (!view->attach_grabber(grabber, nullptr)) return nullptr;
  if (!view->open_camera(keyPath)) return nullptr;
  return view;
}

std::unique_ptr<viewbase> view_arpapi_create(const char* keyPath, grabbase3* grabber) {
  return view_arpapi::create(keyPath, grabber);
}

view_arpapi::view_arpapi() = default;

view_arpapi::~view_arpapi() {
  // Done in the destructor's body, while this class's own members still exist.
  stop_workers(false);
  stop_pipelink();
}

// A property that the view lacks reads as 0, the same as one whose value is 0; a fraction is cut
// off.
int32_t view_arpapi::value_of(uint32_t index) const {
  const zyra_property* property = m_properties.device(index);
  return property != nullptr ? static_cast<int32_t>(property->get_elementvalue(0)) : 0;
}

// ---- Opening ----

void view_arpapi::take_identity(const camera_description& description) {
  m_description = description;
  store_text(m_vendor, description.vendor);
  store_text(m_model, description.model);
  store_text(m_cameraVersion, description.cameraVersion);
  store_text(m_driverVersion, description.driverVersion);
  // Without a serial number the camera id keeps what it held before.
  if (!description.serial.empty()) store_text(m_cameraId, "S/N: " + description.serial);
  std::array<char, 64> bridgeVersion{};
  // The bridge's own driver version replaces the one from the description, but only when the call
  // succeeds and the text is not empty.
  if (m_grabber->get_string(GRABSTR_DRIVERVERSION, bridgeVersion.data(), static_cast<int32_t>(bridgeVersion.size()))
          .succeeded() &&
      bridgeVersion[0] != '\0') {
    // Forces an end before the array is read as text, in case the answer filled all 64 bytes.
    bridgeVersion.back() = '\0';
    store_text(m_driverVersion, bridgeVersion.data());
  }
  m_textBus = "USB";
  m_textCameraId = m_cameraId.data();
  m_textVendor = m_vendor.data();
  m_textModel = m_model.data();
  m_textCameraVersion = m_cameraVersion.data();
  m_textDriverVersion = m_driverVersion.data();
}

void view_arpapi::set_up_cooling(qRegistry* key) {
  const std::string_view model(m_model.data());
  // Models outside the line and windowed patterns leave here, so their bridge is not asked about
  // cooling at all.
  if (!is_cooled_model(model)) return;
  if (key != nullptr && key->get_dword(nullptr, "enable_current_temperature", 0) > 0) m_currentTemperature = true;
  int32_t caps = 0;
  m_grabber->get_item1006002(&caps).ignore();  // no word: no cooling
  // A windowed model without the registry option keeps only the temperature readout: a word of 0x7
  // becomes 0x4, so neither cooler nor target is set up. With the option set, the word stays
  // whole.
  if (!m_currentTemperature && is_windowed_model(model)) {
    caps &= k_temperature_readout;
    m_currentTemperature = true;
  }
  if ((caps & k_cooler) != 0) {
    zyra_property& cooler = property_at(prop_index::sensor_cooler);
    cooler.set_attribute(k_readable);
    cooler.change_attribute2({}, prop_attr2::driver_mark);
    // The list holds the single value "on" and the property is read-only, so the host can see the
    // cooler but not switch it.
    const std::array<int32_t, 1> on{propvalue::sensor_cooler::on};
    cooler.set_valuelist(on);
    int32_t running = 0;
    if (m_grabber->get_item1006021(&running).succeeded() && running == k_cooler_running) {
      cooler.set_value(propvalue::sensor_cooler::on);
    }
  }
  if ((caps & k_target_temperature) != 0) {
    zyra_property& target = property_at(prop_index::sensor_temperature_target);
    target.set_attribute(k_setting);
    target.change_attribute2(prop_attr2::driver_mark, {});
    // From this camera version on, the record's limits form the range. The step is the whole span,
    // so limits of -20 and 10 give a step of 30; earlier versions get an all-zero range.
    if (compare_camera_version(m_cameraVersion.data(), k_bridge_limits_version) >= 0) {
      const double low = m_record.temperatureTargetMin;
      const double high = m_record.temperatureTargetMax;
      target.set_range(low, high, high - low);
    } else {
      target.set_range(0, 0, 0);
    }
    double current = 0;
    if (m_grabber->getreal_item1806031(&current).succeeded()) target.set_value(current);
  }
  if ((caps & k_temperature_readout) != 0) {
    double low = 0;
    double high = 0;
    double step = 0;
    const bool ranged = m_grabber->getblock_item2006012(&low, &high, &step).succeeded();
    if (m_currentTemperature) {
      zyra_property& temperature = property_at(prop_index::sensor_temperature);
      temperature.set_attribute(k_volatile);
      // When the range read failed, the property is still readable but gets no range here.
      if (ranged) temperature.set_range(low, high, step);
    }
  }
}

void view_arpapi::apply_builtin_rules(const builtin_description& builtin) {
  // Replaces the whole rule set, so this must run before the registry options clear a flag and
  // before set_up_triggers adds no_windowing.
  m_rules = builtin.rules;
  if (!builtin.text.empty()) parse_device_description(std::string(builtin.text).c_str());
  m_roundUpPartialBin = m_rules.has(described_rule::round_up_partial_bin);
  if (m_rules.has(described_rule::single_window)) {
    const int32_t height = m_record.height;
    // A band a quarter of the sensor high, three eighths of it down.
    constexpr int32_t k_eighths = 8;
    constexpr int32_t k_top_eighths = 3;
    constexpr int32_t k_quarters = 4;
    // Takes the record's height because m_sensorHeight is not filled yet. A height of 1024 gives y
    // = 1024 / 8 * 3 = 384 and 256 lines. The divisions come first and round down: 1030 gives 384
    // and 257.
    m_windows[0] = {.y = height / k_eighths * k_top_eighths, .height = height / k_quarters};
    m_windowCount = 1;
  }
}

void view_arpapi::read_registry_options(qRegistry& key) {
  const std::string_view model(m_model.data());
  // A missing entry yields the present level. An explicit 0 counts only if disable.property2 is
  // set as well; otherwise it falls back to the present level too.
  int32_t level = key.get_dword(nullptr, "enable.property2", m_apiLevel);
  if (level == 0) level = key.get_dword(nullptr, "disable.property2", 0) != 0 ? 0 : m_apiLevel;
  if (is_windowed_model(model)) level = std::max(level, k_property_level);
  // Only 1 or a value from 310 up has an effect: 1 raises the level to at least 310, while 200
  // leaves it alone.
  if (level == 1 || level >= k_property_level) m_apiLevel = std::max(m_apiLevel, k_property_level);
  if (const std::optional<std::string> text = find_registry_description(key, model)) {
    // The limits are released only when a registry text exists and the model permits it. This has
    // to happen before set_up_exposure, which passes the flag on with the parsed description.
    if (registry_may_set_limits(model, m_cameraVersion.data())) m_rules.clear(described_rule::exposure_limits_fixed);
    parse_device_description(text->c_str());
  }
  m_unlimitedBinning = key.get_dword(nullptr, "unlimited.binning", 0) > 0;
}

void view_arpapi::set_up_capability_words() {
  const std::string_view model(m_model.data());
  const bool fixed = m_rules.has(described_rule::fixed_binning);
  // An empty word means that nothing was reported, so factors 2 and 4 are both assumed, unless the
  // sensor's binning is fixed.
  if (m_record.binningCaps == 0) {
    m_legacyCaps = fixed ? 0 : k_caps_binning_2 | k_caps_binning_4;
  } else {
    m_legacyCaps = ((m_record.binningCaps & k_record_binning_2) != 0 ? k_caps_binning_2 : 0) |
                   ((m_record.binningCaps & k_record_binning_4) != 0 ? k_caps_binning_4 : 0);
  }
  // m_mosaic comes from the parsed descriptions, so both the built-in and the registry text must
  // have been read by now. A colour sensor offers 16-bit mono data only together with a binning
  // factor.
  if (m_mosaic) {
    m_datatypeCaps =
        k_datatype_colour | ((m_legacyCaps & (k_caps_binning_2 | k_caps_binning_4)) != 0 ? k_datatype_mono16 : 0);
    m_bitstypeCaps = k_bitstype_colour;
  } else {
    m_datatypeCaps = k_datatype_mono16 | ((m_record.bitDepthMask & k_eight_bit_output) != 0 ? k_datatype_mono8 : 0);
    m_bitstypeCaps = k_bitstype_mono;
  }
  m_eventCaps = flags<host_event>::from_word(k_event_caps);
  // Line models offer no binning, whatever the record said, and get the raised property level.
  if (is_line_model(model)) {
    m_apiLevel = std::max(m_apiLevel, k_property_level);
    m_legacyCaps = 0;
  }
  // Both counts must be positive; with either missing, m_multiFrameMax and m_lutPages are not set
  // here and open_camera skips the matching bridge calls if they are 0.
  if (match_model_pattern(model, "Z50112-501*") && m_record.multiFrameMax > 0 && m_record.lutPages > 0) {
    m_apiLevel = std::max(m_apiLevel, k_property_level);
    // The view keeps the exposures of at most 16 frames, and offers at most 256 pages.
    m_multiFrameMax = std::min<int32_t>(m_record.multiFrameMax, k_most_frames);
    m_lutPages = std::min(m_record.lutPages, k_most_lut_pages);
  }
  if (match_model_pattern(model, "Z50112-502*")) m_legacyCaps = 0;
}

void view_arpapi::set_up_triggers(qRegistry* key) {
  const std::string_view model(m_model.data());
  // A windowed model is held to the internal trigger in any case. Z50112-502* is held to it only
  // when a registry key was given and unlimited.trigger is 0 or absent; with no key its record
  // decides.
  const bool internalOnly = is_windowed_model(model) || (match_model_pattern(model, "Z50112-502*") && key != nullptr &&
                                                         key->get_dword(nullptr, "unlimited.trigger", 0) == 0);
  if (internalOnly) {
    m_triggerCaps = trigger_cap::internal;
  } else {
    const trigger_caps caps = read_trigger_caps(m_record.triggerCaps, is_line_model(model));
    m_triggerCaps = caps.area;
    m_tdiTriggerCaps = caps.tdi;
    if (has_line_bundle_readout(m_record)) {
      // The record's bit alone is not enough: when no offered bundle reaches the sensor's height,
      // LINE mode stays off and windowing stays allowed.
      if (const std::optional<int32_t> limit = line_bundle_limit(m_record, m_cameraVersion.data())) {
        m_lineBundleLimit = *limit;
        m_rules |= described_rule::no_windowing;
        m_lineTriggerCaps = caps.line;
        m_bundleHeight = bundle_height{};
      }
    }
    if (m_record.multilineRows > 0) {
      m_multilineSwitch = true;
      // Depends on the bundle limit found just above, so this block must follow the line-bundle
      // one.
      if (m_lineBundleLimit != 0) m_multilineOffset = multiline_offset(m_record, m_cameraVersion.data(), model);
      m_multilineRegions = multiline_regions(m_record);
      // A sensor with room for no region offers no MULTI LINE.
      if (m_multilineRegions >= 1) {
        m_multilineMax = m_record.multilineRows;
        zyra_property& count = property_at(prop_index::number_of_multiline);
        count.set_attribute(k_device_setting);
        count.change_attribute2(prop_attr2::array_count, {});
        // The host may choose 1 up to the number of regions the sensor has room for, and starts
        // with one.
        count.set_longrange(1, m_multilineRegions, 1);
        count.set_value(1);
        count.set_default(1);
        for (int32_t i = 0; i < m_multilineRegions; ++i) {
          // The region properties lie at consecutive indices. If the view lacks one of a pair, the
          // loop ends there and the regions before it stay usable.
          zyra_property* position = m_properties.device(prop_index::multiline_vpos + static_cast<uint32_t>(i));
          zyra_property* size = m_properties.device(prop_index::multiline_vsize + static_cast<uint32_t>(i));
          if (position == nullptr || size == nullptr) break;
          for (zyra_property* p : {position, size}) {
            p->set_attribute(k_device_setting);
            p->change_attribute2(i == 0 ? prop_attr2::array_first : prop_attr2::array_further, {});
          }
          position->set_longrange(0, m_sensorHeight - 1, 1);
          size->set_longrange(1, m_sensorHeight, 1);
          // The first region starts with the full height and the others with one line: three
          // regions on 512 lines start with sizes 512, 1 and 1. This needs m_sensorHeight, which
          // open_camera sets beforehand.
          const int32_t lines = i == 0 ? m_sensorHeight : 1;
          size->set_value(lines);
          size->set_default(lines);
        }
      }
    }
  }
  // Reached on both paths, so a camera held to the internal trigger also starts from a defined
  // area and TDI state.
  m_triggerCode = 1;
  m_areaTrigger = {.mode = propvalue::trigger_mode::normal,
                   .source = propvalue::trigger_source::internal,
                   .active = propvalue::trigger_active::edge};
  m_tdiTrigger = {.mode = propvalue::trigger_mode::normal,
                  .source = propvalue::trigger_source::internal,
                  .active = propvalue::trigger_active::syncreadout};
}

void view_arpapi::set_up_geometry() {
  const std::string_view model(m_model.data());
  zyra_property& colour = property_at(prop_index::colortype);
  colour.set_attribute(k_readable);
  colour.clear_accessflags();
  for (const uint32_t index : {prop_index::image_width, prop_index::image_height, prop_index::image_rowbytes,
                               prop_index::image_framebytes, prop_index::image_top_offset_bytes}) {
    property_at(index).set_attribute(k_derived);
  }
  m_sensorBits = m_record.bits;
  m_bitDepthMask = m_record.bitDepthMask;
  // Without a depth mask there is nothing to select from, and the output depth is simply the
  // sensor's bit count.
  if (m_bitDepthMask == 0) {
    m_bitDepth = m_sensorBits;
  } else {
    select_bitdepth(m_sensorBits);
  }
  colour.set_value(propvalue::colortype::b_w);
  // Only the view's width shrinks, not the record's. Since 1360 and 1344 are both multiples of 8,
  // the sub-array unit worked out from the record still fits.
  if (m_sensorWidth == k_narrow_width && !is_windowed_model(model)) m_sensorWidth = k_narrowed_width;

  const bool fixed = m_rules.has(described_rule::fixed_binning);
  zyra_property& binning = property_at(prop_index::binning);
  if (fixed) {
    // The sensor always bins 2 x 2: the one value it shows.
    binning.set_attribute(k_readable);
    const std::array<int32_t, 1> two{2};
    binning.set_valuelist(two);
  } else {
    binning.set_attribute(k_device_setting);
    binning.clear_accessflags();
    std::vector<int32_t> codes{1};
    // Factor 1 is always in the list; a word of 2 | 4 gives the values 1, 2 and 4.
    for (const uint32_t factor : {2U, 4U, 8U}) {
      if ((m_legacyCaps & factor) != 0) codes.push_back(static_cast<int32_t>(factor));
    }
    binning.set_valuelist(codes);
  }
  m_binningCapsAtOpen = m_legacyCaps;
  // A sensor with fixed binning starts at 2 in both directions, on the bridge's side and on the
  // view's, matching the one value the property shows.
  const int32_t factor = fixed ? 2 : 1;
  m_bridgeBinH = m_bridgeBinV = m_binH = m_binV = factor;
  binning.set_value(factor);

  const int32_t w = m_sensorWidth;
  const int32_t h = m_sensorHeight;
  for (const uint32_t index : {prop_index::subarray_hpos, prop_index::subarray_vpos, prop_index::subarray_hsize,
                               prop_index::subarray_vsize, prop_index::subarray_mode}) {
    property_at(index).set_attribute(k_device_setting);
    property_at(index).clear_accessflags();
  }
  // The largest position leaves room for the smallest size: width 1344 and unit 8 give positions 0
  // to 1336 and sizes 8 to 1344.
  property_at(prop_index::subarray_hpos).set_longrange(0, w - m_hUnit, m_hUnit);
  property_at(prop_index::subarray_vpos).set_longrange(0, h - m_vUnit, m_vUnit);
  property_at(prop_index::subarray_hsize).set_longrange(m_hUnit, w, m_hUnit);
  property_at(prop_index::subarray_hsize).set_default(w);
  property_at(prop_index::subarray_vsize).set_longrange(m_vUnit, h, m_vUnit);
  property_at(prop_index::subarray_vsize).set_default(h);
  const std::array<int32_t, 2> offOn{propvalue::off_on::off, propvalue::off_on::on};
  property_at(prop_index::subarray_mode).set_valuelist(offOn);
  property_at(prop_index::subarray_hpos).set_value(0);
  property_at(prop_index::subarray_vpos).set_value(0);
  property_at(prop_index::subarray_hsize).set_value(w);
  property_at(prop_index::subarray_vsize).set_value(h);
  // The full sensor is the start region; it is sent once the properties hold the same four
  // numbers.
  m_region = {0, 0, w, h};
  send_region();
}

void view_arpapi::set_up_exposure() {
  const std::string_view model(m_model.data());
  // The record counts steps in milliseconds, so a step of 1 becomes 0.001 s. These values hold
  // wherever the bridge gives no limit and no model rule applies below.
  m_exposure = {
      .min = k_exposure_min, .max = k_exposure_max, .step = m_record.exposureStep * k_ms, .initial = k_exposure_min};
  m_exposureCaps = m_record.exposureCaps;
  read_bridge_settings();
  double limit = 0;
  // The bridge can normally only raise the minimum: 0.02 s replaces the 0.005 s start value, 0.001
  // s does not. The rule exposure_min_from_bridge lets a lower one through.
  if (m_grabber->getblock_item2004083(k_limit_min, &limit).succeeded() &&
      (limit > m_exposure.min || m_rules.has(described_rule::exposure_min_from_bridge))) {
    m_exposure.min = limit;
  }
  if (m_grabber->getblock_item2004083(k_limit_max, &limit).succeeded()) m_exposure.max = limit;
  if (m_grabber->getblock_item2004083(k_limit_step, &limit).succeeded()) m_exposure.step = limit;
  m_grabber->getblock_item2004083(k_limit_unused, &limit).ignore();  // read as the bridge expects, not used
  // Comes after the bridge's limits, so the table overrides them. A Z6126* model gets 0.319 s as
  // minimum, start value and readout time.
  for (const exposure_floor& floor : k_exposure_floors) {
    if (!match_model_pattern(model, floor.pattern)) continue;
    m_exposure.min = m_exposure.initial = floor.seconds;
    zyra_property& readout = property_at(prop_index::timing_readout_time);
    readout.set_attribute(k_derived);
    readout.set_value(floor.seconds);
    break;
  }
  if (is_windowed_model(model)) {
    // For these models the record's step is in microseconds, so the step is worked out anew and
    // replaces even the one the bridge gave.
    m_exposure.step = m_record.exposureStep * k_us;
    m_exposure.min = k_windowed_min;
    m_exposure.initial = k_windowed_default;
    m_bridgeRoundsExposure = true;
  }
  // Called after the bridge and model rules, so the parsed description works on the limits they
  // left, and before the limits are offered to the bridge below.
  update_exposure_limits();
  for (setting_attr* setting : {&m_gainAttr, &m_offsetAttr}) {
    if (!setting->valid) continue;
    const int32_t index = setting == &m_gainAttr ? k_setting_gain : k_setting_offset;
    int32_t current = 0;
    // Written only when the bridge holds another value than the initial one, which
    // read_bridge_settings set to the low end of the range.
    if (m_grabber->get_fps_value_by_index(index, &current).succeeded() && current != setting->initial) {
      m_grabber->set_fps_value_by_index(index, setting->initial).ignore();  // the bridge may keep its own
    }
  }
  // What the bridge takes of the limits: maximum, minimum, then the default, each read back.
  m_exposureEffective = m_exposure;
  double taken = 0;
  // The start exposure comes last so that the bridge is left at it and not at a limit. If a write
  // or read-back fails, the effective value remains the wanted one, copied just above.
  for (const auto& [wanted, into] :
       std::array<std::pair<double, double*>, 3>{{{m_exposure.max, &m_exposureEffective.max},
                                                  {m_exposure.min, &m_exposureEffective.min},
                                                  {m_exposure.initial, &m_exposureEffective.initial}}}) {
    if (m_grabber->set_fps_exposure_time(wanted).succeeded() && m_grabber->get_fps_exposure_time(&taken).succeeded()) {
      *into = taken;
    }
  }
  m_frameExposure.fill(0);
  // At least the first slot is filled, even for a camera without multi-frame exposure, and the
  // count is bounded by the array's size. open_camera must have set m_multiFrameCount before.
  for (int32_t i = 0; i < std::max(m_multiFrameCount, 1) && i < static_cast<int32_t>(k_most_frames); ++i) {
    m_frameExposure[static_cast<std::size_t>(i)] = m_exposureEffective.initial;
  }
}

void view_arpapi::read_bridge_settings() {
  for (const auto& [index, setting] : std::array<std::pair<int32_t, setting_attr*>, 3>{
           {{k_setting_gain, &m_gainAttr}, {k_setting_offset, &m_offsetAttr}, {k_setting_24, &m_setting24Attr}}}) {
    int32_t low = 0;
    int32_t high = 0;
    int32_t step = 0;
    *setting = {};
    // The setting was reset just before, so a refused query leaves it invalid and set_up_exposure
    // passes over it.
    if (m_grabber->get_fps_attr_by_index(index, &low, &high, &step).failed()) continue;
    *setting = {.valid = true, .min = low, .max = high, .initial = low, .step = step};
  }
  if (m_setting24Attr.valid) {
    // Unlike gain and offset, this one starts from the record's value instead of the low end, and
    // is written without first asking what the bridge holds.
    m_setting24Attr.initial = m_record.setting24;
    m_grabber->set_fps_value_by_index(k_setting_24, m_record.setting24).ignore();  // the bridge may keep its own
  }
}

bool view_arpapi::open_camera(const char* keyPath) {
  std::array<uint8_t, k_camera_record_bytes> bytes{};
  // The record's first four bytes carry its size into the call; the rest goes in as zeros.
  std::memcpy(bytes.data(), &k_camera_record_size, sizeof k_camera_record_size);
  if (m_grabber->get_fps_camera_info(bytes.data(), k_camera_record_bytes).failed()) return false;
  std::array<char, k_description_bytes> text{};
  if (m_grabber->get_fps_description(text.data(), static_cast<int32_t>(text.size())).failed()) return false;
  m_record = read_camera_record(bytes);
  // A record without a sensor would size every range and buffer from nothing.
  if (m_record.width < 1 || m_record.height < 1) return false;
  // Must come before the set-up steps, since they match their patterns against the stored model
  // and version.
  take_identity(split_description(text));
  m_hUnit = m_vUnit = subarray_unit(m_record.width);
  // A null path means no registry: options that need the key are skipped and the steps taking a
  // pointer receive null.
  std::unique_ptr<qRegistry> key = keyPath != nullptr ? std::make_unique<qRegistry>(keyPath) : nullptr;
  set_up_cooling(key.get());
  apply_builtin_rules(find_builtin_description(m_model.data(), m_cameraVersion.data()));
  if (key) read_registry_options(*key);
  // Set before the trigger step, which sizes the multi-line regions by the height, and before
  // set_up_geometry, which may narrow the width.
  m_sensorWidth = m_record.width;
  m_sensorHeight = m_record.height;
  set_up_capability_words();
  set_up_triggers(key.get());
  set_up_geometry();
  build_sensor_modes();
  if (m_multiFrameMax > 0) {
    // Set before set_up_exposure, which fills one exposure slot per frame.
    m_multiFrameCount = 1;
    m_grabber->set_fps_trigger_framecount(1).ignore();  // the bridge starts with one frame anyway
    m_grabber->set_item1006081(0).ignore();
  }
  if (m_lutPages > 0) {
    m_grabber->set_item1006061(1).ignore();  // the bridge starts at its first page anyway
    m_grabber->set_item1006053(0).ignore();
  }
  // Runs late because it works on the trigger and binning words and on the frame count that
  // earlier steps left.
  set_up_exposure();
  update_imageformat_group();
  return true;
}

// ---- Lifecycle ----

result view_arpapi::open(callback_fromview* owner) {
  // Raised before the base class opens, so code running inside that call already sees it.
  m_opening = true;
  ZYRA_TRY(viewgrab::open(owner));
  double taken = 0;
  // The start exposure is sent again after the base class has opened, and the value read back goes
  // into both the effective limits and the property. If either call fails, both keep what they
  // had.
  if (m_grabber->set_fps_exposure_time(m_exposureEffective.initial).succeeded() &&
      m_grabber->get_fps_exposure_time(&taken).succeeded()) {
    m_exposureEffective.initial = taken;
    property_at(prop_index::exposure_time).set_value(taken);
  }
  m_grabber->set_item1004063(1).ignore();  // the bridge starts in internal trigger anyway
  return 1;
}

result view_arpapi::close(bool force) {
  ZYRA_TRY(viewgrab::close(force));
  return 1;
}

result view_arpapi::init_propertylist() {
  // The properties are refreshed before the base class builds its list from them.
  update_properties().ignore();  // a refused bridge read leaves its property, not the list
  return viewbase::init_propertylist();
}

void view_arpapi::parse_device_description(const char* description) {
  if (description == nullptr) return;
  // Qualified because the member function of the same name hides the free one. Successive texts
  // are parsed into the same m_parsed, the built-in one before the registry's.
  zyra::parse_device_description(m_parsed, description);
  // Once a text has declared a mosaic, a later text without one does not take it back.
  m_mosaic = m_mosaic || m_parsed.mosaic;
}

void view_arpapi::update_exposure_limits() {
  const description_settings settings{.limitsFixed = m_rules.has(described_rule::exposure_limits_fixed),
                                      .unlimitedBinning = m_unlimitedBinning,
                                      .exposureCaps = m_exposureCaps};
  zyra::update_exposure_limits(m_parsed, settings, m_exposure, m_triggerCaps, m_legacyCaps);
  // Taken again because the call above is handed the binning word and the earlier copy from
  // set_up_geometry may no longer match it.
  m_binningCapsAtOpen = m_legacyCaps;
}

// ---- Small overrides ----

result view_arpapi::set_readoutspeed(int32_t speed) { return speed == 1 ? result{1} : result{ZYRAERR_OUTOFRANGE}; }

// Names the same event at which on_frametransferred records its stamps, so the two must be changed
// together.
result view_arpapi::get_timestamp_event(int32_t& event) {
  event = static_cast<int32_t>(host_event::frame_transferred);
  return 1;
}

result view_arpapi::on_frametransferred(viewbase*, uint32_t, double) {
  m_hostStamps.on_event(*this, host_event::frame_transferred);
  return 1;
}

// Device stamps are served from the host's stamps here, brought up to `end` on request.
void view_arpapi::catch_up_devicestamps(int64_t end) { m_hostStamps.catch_up(*this, end); }

result view_arpapi::reread_correction_status(zyra_property*) { return ZYRAERR_NOTIMPLEMENT; }

}  // namespace zyra
