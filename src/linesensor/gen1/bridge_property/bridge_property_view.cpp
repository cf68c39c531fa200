#include "linesensor/gen1/bridge_property/bridge_property_view.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>

#include "base/clock.h"
#include "base/module_context.h"
#include "frames/image_format.h"
#include "viewcore/legacy_tables.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/exposure_skips.h"
#include "viewcore/toolkit/fixed_sensor.h"
#include "viewcore/toolkit/host_stamps.h"
#include "viewcore/toolkit/image_format_group.h"
#include "viewcore/toolkit/property_publishing.h"
#include "viewcore/toolkit/setter_guard.h"
#include "zyra/bridge.h"
#include "zyra/errors.h"

namespace zyra {

namespace {

namespace pi = prop_index;

constexpr int32_t k_textBytes = 64;
constexpr int32_t k_cameraIdBytes = 32;
constexpr int32_t k_versionBytes = 16;
constexpr std::array<identity_row, 6> k_identityRows{{
    {.stringId = GRABSTR_BUS, .text = identity_text::bus, .bytes = k_textBytes},
    {.stringId = GRABSTR_CAMERAID, .text = identity_text::camera_id, .bytes = k_cameraIdBytes},
    {.stringId = GRABSTR_VENDOR, .text = identity_text::vendor, .bytes = k_textBytes},
    {.stringId = GRABSTR_MODEL, .text = identity_text::model, .bytes = k_textBytes},
    {.stringId = GRABSTR_CAMERAVERSION, .text = identity_text::camera_version, .bytes = k_versionBytes},
    {.stringId = GRABSTR_DRIVERVERSION, .text = identity_text::driver_version, .bytes = k_textBytes},
}};

// The property interface level this view starts from, and the level a key may ask for.
constexpr int32_t k_leastApiLevel = 310;
constexpr int32_t k_askedForProperty2 = 1;

// The bridge reads the temperature at most this often for the periodic update.
constexpr int64_t k_temperaturePeriodMs = 10000;
constexpr double k_temperatureStep = 0.1;
constexpr int32_t k_sampleBytes = 2;

constexpr uint32_t k_noSecondFunctions = 0;

constexpr flags<prop_attr> k_readOnly = prop_attr::readable;
constexpr flags<prop_attr> k_deviceFixed = prop_attr::readable | prop_attr::needs_device;
constexpr flags<prop_attr> k_deviceSetting = prop_attr::readable | prop_attr::writable | prop_attr::needs_device;
constexpr flags<prop_attr> k_choice = prop_attr::readable | prop_attr::writable;
constexpr flags<prop_attr> k_exposureAttributes = prop_attr::readable | prop_attr::writable | prop_attr::round_up;
constexpr flags<prop_attr> k_temperatureAttributes = prop_attr::readable | prop_attr::is_volatile;
constexpr flags<prop_attr> k_imageSizeAttributes = prop_attr::readable | prop_attr::not_fixed;
constexpr std::array<uint32_t, 12> k_imageSizes{
    pi::image_width,      pi::image_height,           pi::image_rowbytes,
    pi::image_framebytes, pi::image_top_offset_bytes, pi::frame_width,
    pi::frame_height,     pi::frame_rowbytes,         pi::frame_framebytes,
    pi::buffer_rowbytes,  pi::buffer_framebytes,      pi::buffer_top_offset_bytes};
constexpr std::array<int32_t, 1> k_coolerOn{propvalue::sensor_cooler::on};

constexpr flags<prop_group> k_subarrayChanges = prop_group::subarray | prop_group::image_format;

void offer_single(zyra_property& property, flags<prop_attr> attributes, int32_t value) {
  property.set_attribute(attributes);
  property.clear_accessflags();
  property.set_valuelist(std::array{value});
  property.set_default(value);
}

// An axis of the bridge's window: positions and sizes on their steps, or the whole axis only.
void fill_axis(int_limits& position, int_limits& size, int32_t whole, int32_t positionStep, int32_t sizeStep) {
  if (positionStep < whole && sizeStep < whole) {
    position = {.min = 0, .max = whole - sizeStep, .step = positionStep};
    size = {.min = sizeStep, .max = whole, .step = sizeStep};
    return;
  }
  position = {.min = 0, .max = 0, .step = 0};
  size = {.min = whole, .max = whole, .step = 0};
}

int32_t round_up(int32_t value, int32_t step) { return step > 0 ? (value + step - 1) / step * step : value; }

}  // namespace

const group_updater_row<view_bridge_property> view_bridge_property::k_updaters[] = {
    {.groups = prop_group::sensor_mode, .update = &view_bridge_property::update_sensor_mode},
    {.groups = prop_group::trigger, .update = &view_bridge_property::update_trigger},
    {.groups = prop_group::exposure, .update = &view_bridge_property::update_exposure},
    {.groups = prop_group::temperature, .update = &view_bridge_property::update_temperature},
    {.groups = prop_group::contrast_gain, .update = &view_bridge_property::update_contrast},
    {.groups = prop_group::subarray, .update = &view_bridge_property::update_subarray},
    {.groups = prop_group::corrections, .update = &view_bridge_property::update_defect_correction},
    {.groups = prop_group::image_format, .update = &view_bridge_property::update_image_format},
};

const group_setter_row<view_bridge_property> view_bridge_property::k_setters[] = {
    {.groups = prop_group::sensor_mode | prop_group::trigger, .set = &view_bridge_property::set_fixed},
    {.groups = prop_group::exposure, .set = &view_bridge_property::set_exposure},
    {.groups = prop_group::contrast_gain, .set = &view_bridge_property::set_contrast},
    {.groups = prop_group::subarray, .set = &view_bridge_property::set_subarray},
    {.groups = prop_group::corrections, .set = &view_bridge_property::set_defect_correction},
};

std::unique_ptr<viewbase> view_bridge_property_create(const char* keyPath, grabbase3* grabber) {
  auto view = std::make_unique<view_bridge_property>();
  if (!view->attach_grabber(grabber, nullptr)) return nullptr;
  if (!view->open_camera(keyPath)) return nullptr;
  return view;
}

view_bridge_property::view_bridge_property() { m_apiLevel = k_leastApiLevel; }

view_bridge_property::~view_bridge_property() {
  stop_workers(false);
  stop_pipelink();
}

// ---- Opening ----

bool view_bridge_property::open_camera(const char* keyPath) {
  m_apiLevel = std::max(module_context::get().api_level(), k_leastApiLevel);
  if (keyPath != nullptr && *keyPath != '\0') settle_api_level(keyPath);
  m_identity.read(*this, *m_grabber, k_identityRows);
  // The same models, with the same times they cannot take, as on their USB bridge.
  m_exposureExclusions = exposure_skip_table(m_identity.text(identity_text::model));
  zyra_property& bits = property_at(pi::bit_per_channel);
  bits.set_attribute(k_deviceFixed);
  bits.clear_accessflags();
  zyra_property& colour = property_at(pi::colortype);
  colour.set_attribute(k_readOnly);
  colour.clear_accessflags();
  for (uint32_t index : k_imageSizes) property_at(index).set_attribute(k_imageSizeAttributes);
  return true;
}

// A key may ask for the second property set, never for less than this view's level.
void view_bridge_property::settle_api_level(const char* keyPath) {
  const int32_t moduleLevel = module_context::get().api_level();
  const property2_values asked = read_property2_values(keyPath);
  const int32_t level = asked.enable.value_or(moduleLevel);
  if (level == k_askedForProperty2 || level > m_apiLevel) m_apiLevel = std::max({m_apiLevel, moduleLevel, level});
}

// The camera starts from its default exposure, no gain and defect correction on.
result view_bridge_property::init_propertylist() {
  const std::optional<bridge_property_range> exposure = property_range(prop_id::exposure_time);
  if (exposure) m_grabber->set_property_value(static_cast<int32_t>(prop_id::exposure_time), exposure->initial).ignore();
  if (property_range(prop_id::contrast_gain))
    m_grabber->set_property_value(static_cast<int32_t>(prop_id::contrast_gain), 0).ignore();
  if (property_range(prop_id::defect_correct_mode))
    m_grabber
        ->set_property_value(static_cast<int32_t>(prop_id::defect_correct_mode), propvalue::defect_correct_mode::on)
        .ignore();
  if (const result updated = update_properties(); updated.failed()) return updated;
  return viewbase::init_propertylist();
}

std::optional<bridge_property_range> view_bridge_property::property_range(uint32_t id) {
  bridge_property_range range;
  if (m_grabber->get_property_attr(static_cast<int32_t>(id), &range.min, &range.max, &range.step, &range.initial)
          .failed())
    return std::nullopt;
  return range;
}

std::optional<double> view_bridge_property::property_value(uint32_t id) {
  double value = 0;
  if (m_grabber->get_property_value(static_cast<int32_t>(id), &value).failed()) return std::nullopt;
  return value;
}

// ---- Geometry ----

int32_t view_bridge_property::binning() const {
  const zyra_property* p = m_properties.device(pi::binning);
  return p != nullptr ? std::max(p->get_int(), 1) : 1;
}

void view_bridge_property::get_currentbinning(int32_t& horizontal, int32_t& vertical) {
  horizontal = binning();
  vertical = horizontal;
}

std::optional<bridge_geometry> view_bridge_property::read_geometry(int32_t factor) {
  std::array<int32_t, 6> words{};
  if (m_grabber->getblock_item20080a2(factor, &words).failed()) return std::nullopt;
  const bridge_geometry geometry{.width = words[0],
                                 .height = words[1],
                                 .hPositionStep = words[2],
                                 .vPositionStep = words[3],
                                 .hSizeStep = words[4],
                                 .vSizeStep = words[5]};
  if (geometry.width < 1 || geometry.height < 1) return std::nullopt;
  return geometry;
}

result view_bridge_property::get_binned_subarraylimits(subarraylimits& limits, int32_t horizontal, int32_t vertical) {
  limits = subarraylimits{};
  if (horizontal == 0 && vertical == 0) get_currentbinning(horizontal, vertical);
  const std::optional<bridge_geometry> geometry = read_geometry(std::max(horizontal, 1));
  if (!geometry) return ZYRA_OK;  // an empty record offers no window
  fill_axis(limits.h_position, limits.h_size, geometry->width, geometry->hPositionStep, geometry->hSizeStep);
  fill_axis(limits.v_position, limits.v_size, geometry->height, geometry->vPositionStep, geometry->vSizeStep);
  return ZYRA_OK;
}

// In sensor pixels, on steps of at least the largest binning.
result view_bridge_property::get_subarray_limits(subarraylimits& limits, int32_t& horizontal, int32_t& vertical) {
  get_currentbinning(horizontal, vertical);
  const result binned = get_binned_subarraylimits(limits, horizontal, vertical);
  const int32_t binnedHeight = limits.v_size.max;
  scale_by_binning(limits, {.horizontal = horizontal, .vertical = vertical});
  const zyra_property* binningProperty = m_properties.device(pi::binning);
  const auto unit = static_cast<int32_t>(binningProperty != nullptr ? std::max(binningProperty->get_max(), 1.0) : 1.0);
  // A single row has nothing to cut vertically.
  widen_to_unit(limits, unit, binnedHeight > 1);
  return binned;
}

// The window in binned pixels, inside the whole sensor's frame; none when the bridge gives no
// sensor, the window leaves it or the frame's bytes do not fit the module's sizes.
bool view_bridge_property::calc_binned_regions(const subarraylimits& limits, frameregion& full, frameregion& region) {
  const int32_t b = binning();
  const std::optional<bridge_geometry> geometry = read_geometry(b);
  if (!geometry) return false;
  const int32_t width = geometry->width;
  const int32_t height = geometry->height;
  int32_t x = 0;
  int32_t y = 0;
  int32_t w = width;
  int32_t h = height;
  if (value_of_device(pi::subarray_mode) == propvalue::off_on::on) {
    x = value_of_device(pi::subarray_hpos) / b;
    y = value_of_device(pi::subarray_vpos) / b;
    w = value_of_device(pi::subarray_hsize) / b;
    h = value_of_device(pi::subarray_vsize) / b;
  }
  if (w < 1 || h < 1 || x < 0 || y < 0 || int64_t{x} + w > width || int64_t{y} + h > height) return false;
  if (int64_t{width} * height * k_sampleBytes > INT32_MAX) return false;
  const auto axis = [](int32_t start, int32_t size, int32_t whole, const int_limits& position, const int_limits& sizes,
                       int32_t& fullStart, int32_t& fullSize) {
    fullStart = 0;
    fullSize = whole;
    if (position.step == 0 || sizes.step == 0) return;
    const int32_t end = round_up(start + size, sizes.step);
    if (end <= sizes.max) fullSize = end;
  };
  axis(x, w, width, limits.h_position, limits.h_size, full.x, full.width);
  axis(y, h, height, limits.v_position, limits.v_size, full.y, full.height);
  region.x = x;
  region.y = y;
  region.width = w;
  region.height = h;
  return true;
}

int32_t view_bridge_property::value_of_device(uint32_t index) const {
  const zyra_property* p = m_properties.device(index);
  return p != nullptr ? p->get_int() : 0;
}

result view_bridge_property::get_device_pixelformat(imageformat& format) {
  format = imageformat{};
  format.code = pixelcode::mono16;
  return ZYRA_OK;
}

// ---- Group updates ----

result view_bridge_property::update_changedgroups() {
  const group_changes taken = take_group_changes(*this);
  const group_changes changes = m_opening ? group_changes{every_prop_group, every_prop_group} : taken;
  run_group_updaters<view_bridge_property>(*this, changes, k_updaters).ignore();  // failed reads leave their properties
  update_record_fixedbytes(changes.values.has(prop_group::image_format),
                           changes.attributes.has(prop_group::image_format));
  return ZYRA_OK;
}

result view_bridge_property::update_sensor_mode(const group_changes&) {
  if (!m_opening) return ZYRA_OK;
  zyra_property& mode = property_at(pi::sensor_mode);
  offer_single(mode, k_readOnly, propvalue::sensor_mode::area);
  mode.set_effective(true);
  if (mode.is_writable()) mode.clear_busyflag();
  mode.set_value(propvalue::sensor_mode::area);
  return ZYRA_OK;
}

// The internal trigger only: no mode, active edge or polarity takes effect.
result view_bridge_property::update_trigger(const group_changes& changes) {
  if (!changes.attributes.none()) {
    zyra_property& source = property_at(pi::trigger_source);
    const flags<prop_attr> sourceWord = k_readOnly | (source.get_attribute() & prop_attr::is_volatile);
    source.set_attribute(sourceWord);
    source.set_valuelist(fixed_offers::first_only);
    source.set_effective(true);
    for (uint32_t index : {pi::trigger_mode, pi::trigger_active}) {
      zyra_property& p = property_at(index);
      p.set_attribute(k_readOnly);
      p.set_valuelist(fixed_offers::first_only);
      p.set_effective(false);
    }
    zyra_property& polarity = property_at(pi::trigger_polarity);
    if (m_opening) {
      polarity.set_attribute(k_readOnly);
      polarity.set_valuelist(fixed_offers::first_only);
    }
    polarity.set_effective(false);
  }
  if (!changes.values.none() && m_opening)
    for (uint32_t index : fixed_offers::trigger_properties) property_at(index).set_value(1);
  return ZYRA_OK;
}

result view_bridge_property::update_exposure(const group_changes& changes) {
  zyra_property& exposure = property_at(pi::exposure_time);
  if (!changes.attributes.none()) {
    if (const std::optional<bridge_property_range> range = property_range(prop_id::exposure_time)) {
      exposure.set_attribute(k_exposureAttributes);
      exposure.change_attribute2(prop_attr2::single_precision, {});
      exposure.set_range(range->min, range->max, range->step);
      exposure.set_default(range->initial);
    }
  }
  if (!changes.values.none())
    if (const std::optional<double> value = property_value(prop_id::exposure_time)) exposure.set_value(*value);
  return ZYRA_OK;
}

// The temperature is read at most every ten seconds here; a host's read asks the bridge each time.
result view_bridge_property::update_temperature(const group_changes& changes) {
  zyra_property& temperature = property_at(pi::sensor_temperature);
  zyra_property& cooler = property_at(pi::sensor_cooler);
  if (!changes.attributes.none()) {
    if (const std::optional<bridge_property_range> range = property_range(prop_id::sensor_temperature)) {
      temperature.set_attribute(k_temperatureAttributes);
      temperature.set_range(range->min, range->max, k_temperatureStep);
    }
    if (m_opening && temperature.is_readable()) {
      cooler.set_attribute(k_readOnly);
      cooler.change_attribute2(prop_attr2::driver_mark, {});
      cooler.set_valuelist(k_coolerOn);
    }
  }
  if (changes.values.none()) return ZYRA_OK;
  const int64_t now = clock_ms(false);
  if (temperature.is_readable() && (!m_temperatureRead || now - m_temperatureReadMs > k_temperaturePeriodMs)) {
    if (const std::optional<double> value = property_value(prop_id::sensor_temperature)) temperature.set_value(*value);
    m_temperatureReadMs = now;
    m_temperatureRead = true;
  }
  if (m_opening && cooler.is_readable()) cooler.set_value(propvalue::sensor_cooler::on);
  return ZYRA_OK;
}

// CONTRAST OFFSET is settable through the bridge but never offered.
result view_bridge_property::update_contrast(const group_changes& changes) {
  zyra_property& gain = property_at(pi::contrast_gain);
  const std::optional<bridge_property_range> range = property_range(prop_id::contrast_gain);
  if (!range) return ZYRA_OK;
  if (!changes.attributes.none()) {
    gain.set_attribute(k_choice);
    gain.set_range(std::trunc(range->min), std::trunc(range->max), std::trunc(range->step));
    gain.set_default(range->initial);
  }
  if (!changes.values.none())
    if (const std::optional<double> value = property_value(prop_id::contrast_gain)) gain.set_value(*value);
  return ZYRA_OK;
}

result view_bridge_property::update_subarray(const group_changes& changes) {
  zyra_property& binningProperty = property_at(pi::binning);
  if (!changes.attributes.none()) {
    offer_single(binningProperty, k_deviceFixed, 1);
    subarraylimits limits{};
    int32_t horizontal = 0;
    int32_t vertical = 0;
    get_subarray_limits(limits, horizontal, vertical).ignore();  // a cleared record offers nothing
    const bool on = property_at(pi::subarray_mode).get_int() == propvalue::off_on::on;
    const std::array<int_limits, 4> ranges{limits.h_position, limits.v_position, limits.h_size, limits.v_size};
    for (size_t i = 0; i < fixed_offers::subarray_rect.size(); ++i) {
      zyra_property& p = property_at(fixed_offers::subarray_rect[i]);
      p.set_attribute(k_deviceSetting);
      p.clear_accessflags();
      p.set_longrange(ranges[i].min, ranges[i].max, ranges[i].step);
      p.set_default(i < 2 ? ranges[i].min : ranges[i].max);
      p.set_effective(on);
    }
    zyra_property& mode = property_at(pi::subarray_mode);
    mode.set_attribute(k_deviceSetting);
    mode.clear_accessflags();
    mode.set_valuelist(fixed_offers::off_on);
  }
  if (changes.values.none()) return ZYRA_OK;
  binningProperty.set_value(binningProperty.get_elementvalue(0));
  if (m_opening) {
    subarraylimits limits{};
    int32_t horizontal = 0;
    int32_t vertical = 0;
    get_subarray_limits(limits, horizontal, vertical).ignore();
    const std::array<int32_t, 4> start{0, 0, limits.h_size.max, limits.v_size.max};
    for (size_t i = 0; i < fixed_offers::subarray_rect.size(); ++i)
      property_at(fixed_offers::subarray_rect[i]).set_value(start[i]);
    return ZYRA_OK;
  }
  for (uint32_t index : fixed_offers::subarray_rect)
    property_at(index).set_value(property_at(index).get_elementvalue(0));
  return ZYRA_OK;
}

result view_bridge_property::update_defect_correction(const group_changes& changes) {
  if (!m_opening || !property_range(prop_id::defect_correct_mode)) return ZYRA_OK;
  zyra_property& mode = property_at(pi::defect_correct_mode);
  if (!changes.attributes.none()) {
    mode.set_attribute(k_choice);
    mode.clear_busyflag();
    mode.set_valuelist(fixed_offers::off_on);
    mode.set_default(propvalue::defect_correct_mode::on);
  }
  if (!changes.values.none() && mode.is_readable())
    if (const std::optional<double> value = property_value(prop_id::defect_correct_mode)) mode.set_value(*value);
  return ZYRA_OK;
}

result view_bridge_property::update_image_format(const group_changes& changes) {
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  image_geometry geometry;
  if (get_binned_subarraylimits(geometry.limits, 0, 0).failed()) return ZYRA_OK;
  if (!calc_binned_regions(geometry.limits, geometry.full, geometry.region)) return ZYRA_OK;
  update_pixeltype_values(values, attributes).ignore();  // fixed words; nothing to fail
  imageformat format{};
  get_device_pixelformat(format).ignore();
  geometry.bytes = describe_format(format, 0);
  const image_format_options options{.bitDepth = k_bitsPerChannel, .packedRowStep = 0, .frameRangesAsImage = true};
  if (attributes) {
    // The sizes a window may have, in binned pixels.
    subarraylimits sizes{};
    int32_t horizontal = 0;
    int32_t vertical = 0;
    get_subarray_limits(sizes, horizontal, vertical).ignore();  // the binning comes back whatever it answers
    horizontal = std::max(horizontal, 1);
    vertical = std::max(vertical, 1);
    sizes.h_size = {.min = sizes.h_size.min / horizontal, .max = sizes.h_size.max / horizontal, .step = 1};
    sizes.v_size = {.min = sizes.v_size.min / vertical, .max = sizes.v_size.max / vertical, .step = 1};
    publish_size_ranges(*this, sizes, geometry.bytes, options);
    offer_single(property_at(pi::colortype), k_deviceFixed, propvalue::colortype::b_w);
    offer_single(property_at(pi::bit_per_channel), k_deviceFixed, k_bitsPerChannel);
    if (m_opening) {
      for (uint32_t index : {pi::time_stamp_producer, pi::frame_stamp_producer}) {
        zyra_property& producer = property_at(index);
        producer.set_attribute(k_readOnly);
        producer.set_valuelist(std::array{propvalue::time_stamp_producer::zyra_module});
      }
    }
  }
  if (values) {
    store_size_values(*this, geometry);
    store_buffer_layout(*this, geometry, options);
    store_imageformat(geometry.bytes.format, geometry.full, geometry.region, 0).ignore();
    if (m_opening) {
      property_at(pi::colortype).set_value(propvalue::colortype::b_w);
      property_at(pi::bit_per_channel).set_value(k_bitsPerChannel);
      property_at(pi::image_top_offset_bytes).set_value(0);
      for (uint32_t index : {pi::time_stamp_producer, pi::frame_stamp_producer})
        property_at(index).set_value(propvalue::time_stamp_producer::zyra_module);
    }
  }
  store_current_datatype(*this, geometry.bytes);
  if (m_opening) m_bitstype = 1;
  return ZYRA_OK;
}

result view_bridge_property::update_pixeltype_values(bool set_value, bool rebuild_list) {
  update_capabilities().ignore();  // fixed words; nothing to fail
  return viewbase::update_pixeltype_values(set_value, rebuild_list);
}

result view_bridge_property::update_capabilities() {
  m_datatypeCaps = legacy_datatype::mono16;
  m_functionCaps = k_noSecondFunctions;
  return ZYRA_OK;
}

// ---- Writing ----

result view_bridge_property::set_propertyvalue(zyra_property* property, uint32_t element, double value) {
  if (property == nullptr) return ZYRAERR_INVALIDPARAM;
  const std::optional<result> answer = set_by_group<view_bridge_property>(*this, k_setters, *property, element, value);
  if (!answer.has_value()) return ZYRAERR_UNREACH;
  if (answer->failed()) return *answer;
  return viewgrab::set_propertyvalue(property, element, value);
}

result view_bridge_property::set_fixed(zyra_property&, uint32_t, double) { return ZYRAERR_NOTIMPLEMENT; }

double view_bridge_property::skip_exposure(double seconds, double step) const {
  return skip_exposure_time(m_exposureExclusions, seconds, step);
}

// The bridge decides; the group reads the camera's value back in every case.
result view_bridge_property::set_exposure(zyra_property& property, uint32_t, double value) {
  if (const result writable = check_writable(property); writable.failed()) return writable;
  if (const result valid = check_valid(property, value); valid.failed()) return valid;
  if (&property != &property_at(pi::exposure_time)) return ZYRAERR_UNREACH;
  const double sent = skip_exposure(value, property.get_step());
  const result written = m_grabber->set_property_value(static_cast<int32_t>(prop_id::exposure_time), sent);
  if (written.succeeded()) property.set_value(sent);
  m_changes.raise(prop_group::exposure);
  return written.failed() ? written : result{ZYRA_OK};
}

result view_bridge_property::set_contrast(zyra_property& property, uint32_t, double value) {
  if (const result writable = check_writable(property); writable.failed()) return writable;
  if (const result valid = check_valid(property, value); valid.failed()) return valid;
  uint32_t id = 0;
  if (&property == &property_at(pi::contrast_gain)) id = prop_id::contrast_gain;
  if (&property == &property_at(pi::contrast_offset)) id = prop_id::contrast_offset;
  if (id == 0) return ZYRAERR_INVALIDPROPERTY;
  ZYRA_TRY(m_grabber->set_property_value(static_cast<int32_t>(id), value));
  property.set_value(value);
  m_changes.raise(prop_group::contrast_gain);
  return ZYRA_OK;
}

result view_bridge_property::set_subarray(zyra_property& property, uint32_t, double value) {
  if (const result writable = check_writable(property); writable.failed()) return writable;
  if (const result valid = check_valid(property, value); valid.failed()) return valid;
  if (const result idle = check_idle(*this); idle.failed()) return idle;
  if (value != property.get_elementvalue(0)) {
    property.set_value(value);
    m_changes.raise(k_subarrayChanges);
  }
  return ZYRA_OK;
}

result view_bridge_property::set_defect_correction(zyra_property& property, uint32_t, double value) {
  if (const result writable = check_writable(property); writable.failed()) return writable;
  if (const result valid = check_valid(property, value); valid.failed()) return valid;
  if (&property != &property_at(pi::defect_correct_mode)) return ZYRAERR_UNREACH;
  ZYRA_TRY(m_grabber->set_property_value(static_cast<int32_t>(prop_id::defect_correct_mode), value));
  property.set_value(value);
  return ZYRA_OK;
}

result view_bridge_property::read_propertyvalue(zyra_property* property, uint32_t) {
  if (property == nullptr) return ZYRAERR_UNREACH;
  const flags<prop_group> group{property->get_group()};
  if (group.has(prop_group::temperature)) {
    if (property != &property_at(pi::sensor_temperature)) return ZYRAERR_NOTIMPLEMENT;
    double value = 0;
    ZYRA_TRY(m_grabber->get_property_value(static_cast<int32_t>(prop_id::sensor_temperature), &value));
    property->set_value(value);
    return ZYRA_OK;
  }
  if (group.has(prop_group::corrections)) return reread_correction_status(property);
  return ZYRAERR_UNREACH;
}

result view_bridge_property::reread_correction_status(zyra_property*) { return ZYRAERR_NOTIMPLEMENT; }

// ---- Capture ----

result view_bridge_property::on_exposureend(int32_t, double) {
  m_hostStamps.on_event(*this, host_event::exposure_end);
  return ZYRA_OK;
}

result view_bridge_property::on_frametransferred(viewbase*, uint32_t, double) {
  m_hostStamps.on_event(*this, host_event::frame_transferred);
  return ZYRA_OK;
}

void view_bridge_property::catch_up_devicestamps(int64_t end) { m_hostStamps.catch_up(*this, end); }

result view_bridge_property::prepare_firetrigger() { return ZYRAERR_NOTIMPLEMENT; }
double view_bridge_property::get_frameperiod() { return 0.0; }
result view_bridge_property::set_readoutspeed(int32_t) { return ZYRAERR_NOTIMPLEMENT; }

}  // namespace zyra
