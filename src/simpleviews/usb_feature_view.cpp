#include "simpleviews/usb_feature_view.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <optional>

#include "base/module_context.h"
#include "frames/image_format.h"
#include "viewcore/device_values.h"
#include "viewcore/legacy_tables.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/exposure_skips.h"
#include "viewcore/toolkit/host_stamps.h"
#include "viewcore/toolkit/image_format_group.h"
#include "viewcore/toolkit/property_publishing.h"
#include "viewcore/toolkit/setter_guard.h"
#include "zyra/bridge.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

constexpr int32_t k_textBytes = 64;
constexpr int32_t k_cameraIdBytes = 32;
constexpr std::array<identity_row, 6> k_identityRows{{
    {.stringId = GRABSTR_VENDOR, .text = identity_text::vendor, .bytes = k_textBytes},
    {.stringId = GRABSTR_MODEL, .text = identity_text::model, .bytes = k_textBytes},
    {.stringId = GRABSTR_BUS, .text = identity_text::bus, .bytes = k_textBytes},
    {.stringId = GRABSTR_CAMERAVERSION, .text = identity_text::camera_version, .bytes = k_textBytes},
    {.stringId = GRABSTR_DRIVERVERSION, .text = identity_text::driver_version, .bytes = k_textBytes},
    {.stringId = GRABSTR_CAMERAID, .text = identity_text::camera_id, .bytes = k_cameraIdBytes},
}};

// The property interface level this view starts from, and the levels a key may ask for.
constexpr int32_t k_leastApiLevel = 310;
constexpr int32_t k_askedForProperty2 = 1;

constexpr int32_t k_subarrayUnit = 8;

// Capability words of the older calls: the plain functions with the two that a bridge-driven
// camera adds, 16-bit monochrome data, the one display-bits type.
constexpr uint32_t k_legacyFunctions = 0x1;
constexpr uint32_t k_functionCaps = 0x120000;
constexpr uint32_t k_bitstypeCaps = 0x1;

constexpr int32_t k_onlySpeed = 1;

// The frame sizes the module can hold: its byte count must fit an int32.
constexpr int32_t k_widestSampleBits = 16;
constexpr int32_t k_bitsInAByte = 8;

constexpr std::array<uint32_t, 5> k_imageSizes{prop_index::image_width, prop_index::image_height,
                                               prop_index::image_rowbytes, prop_index::image_framebytes,
                                               prop_index::image_top_offset_bytes};

constexpr std::array<int32_t, 1> k_stampedByModule{propvalue::time_stamp_producer::zyra_module};

constexpr publish_options k_readOnly{.attributes = prop_attr::readable};
// BINNING keeps the access bits that the attribute word brings.
constexpr publish_options k_offeredByDevice{.attributes = prop_attr::readable | prop_attr::needs_device};
constexpr flags<prop_attr> k_subarrayAttributes = prop_attr::readable | prop_attr::writable | prop_attr::needs_device;
constexpr flags<prop_attr> k_exposureAttributes = prop_attr::readable | prop_attr::writable | prop_attr::round_up;
constexpr flags<prop_attr> k_gainAttributes = prop_attr::readable | prop_attr::writable;
constexpr flags<prop_attr> k_imageSizeAttributes = prop_attr::readable | prop_attr::not_fixed;

constexpr flags<prop_group> k_subarrayChanges = prop_group::subarray | prop_group::image_format;
constexpr flags<prop_group> k_datatypeChanges = prop_group::image_format | prop_group::subarray | prop_group::exposure;

int32_t sample_bytes(const imageformat& format) {
  const int32_t bits = static_cast<int32_t>(format.code & pixelcode::sample_bits_mask);
  return bits > k_bitsInAByte ? k_widestSampleBits / k_bitsInAByte : 1;
}

std::optional<usb_feature_attributes> read_feature_attributes(grabbase3& grabber, int32_t feature) {
  usb_feature_attributes read;
  if (grabber.get_iusb_feature_attr(feature, &read.min, &read.max, &read.step, &read.initial).failed()) {
    return std::nullopt;
  }
  return read;
}

std::optional<double> read_feature_value(grabbase3& grabber, int32_t feature) {
  double value = 0;
  if (grabber.get_iusb_feature_value(feature, &value).failed()) return std::nullopt;
  return value;
}

struct usb_geometry_block {
  int32_t width = 0;
  int32_t height = 0;
  int32_t bits = 0;
};

}  // namespace

const group_updater_row<view_iusb> view_iusb::k_updaters[] = {
    {.groups = prop_group::sensor_mode, .update = &view_iusb::update_sensor_mode_group},
    {.groups = prop_group::trigger, .update = &view_iusb::update_trigger_group},
    {.groups = prop_group::exposure, .update = &view_iusb::update_exposure_group},
    {.groups = prop_group::contrast_gain, .update = &view_iusb::update_gain_group},
    {.groups = prop_group::subarray, .update = &view_iusb::update_subarray_group},
    {.groups = prop_group::image_format, .update = &view_iusb::update_image_attributes},
    {.groups = prop_group::image_format, .update = &view_iusb::update_record_sizes},
};

const group_setter_row<view_iusb> view_iusb::k_setters[] = {
    {.groups = prop_group::sensor_mode | prop_group::trigger, .set = &view_iusb::set_fixed_choice},
    {.groups = prop_group::exposure, .set = &view_iusb::set_exposure},
    {.groups = prop_group::contrast_gain, .set = &view_iusb::set_gain},
    {.groups = prop_group::subarray, .set = &view_iusb::set_subarray_value},
};

std::unique_ptr<viewbase> view_iusb_create(grabbase3* grabber, const char* keyPath) {
  auto view = std::make_unique<view_iusb>();
  if (!view->attach_grabber(grabber, nullptr)) return nullptr;
  if (!view->open_camera(keyPath)) return nullptr;
  return view;
}

// Capture stop always gives the frames back to the bridge.
view_iusb::view_iusb() {
  m_apiLevel = k_leastApiLevel;
  m_releaseOnStop = true;
}

view_iusb::~view_iusb() {
  stop_workers(false);
  stop_pipelink();
}

// ---- Opening ----

bool view_iusb::open_camera(const char* keyPath) {
  m_identity.read(*this, *m_grabber, k_identityRows);
  m_exposureSkipList = exposure_skip_table(m_identity.text(identity_text::model));
  if (keyPath != nullptr && *keyPath != '\0') settle_api_level(keyPath);
  if (!read_geometry()) return false;
  m_hasSubarrayUnit = true;
  m_subarrayUnit = k_subarrayUnit;

  zyra_property& bits = property_at(prop_index::bit_per_channel);
  bits.set_attribute(prop_attr::readable | prop_attr::needs_device);
  bits.clear_accessflags();
  zyra_property& colourType = property_at(prop_index::colortype);
  colourType.set_attribute(prop_attr::readable);
  colourType.clear_accessflags();
  for (uint32_t index : k_imageSizes) property_at(index).set_attribute(k_imageSizeAttributes);
  return true;
}

// The level a key asks for counts only when it names the second property set (1) or a level of
// it; a key that disables the set keeps the level this view starts at.
void view_iusb::settle_api_level(const char* keyPath) {
  const int32_t moduleLevel = module_context::get().api_level();
  const property2_values asked = read_property2_values(keyPath);
  int32_t level = asked.enable.value_or(moduleLevel);
  if (level == 0) {
    if (asked.disable.value_or(0) != 0) return;
    level = moduleLevel;
  }
  if (level == k_askedForProperty2 || level >= k_leastApiLevel) m_apiLevel = std::max(moduleLevel, k_leastApiLevel);
}

// A size the module cannot hold means no camera: a frame of it could not be sized or divided.
bool view_iusb::read_geometry() {
  usb_geometry_block geometry;
  if (m_grabber->getblock_item2008022(&geometry, sizeof geometry).failed()) return false;
  if (geometry.width < 1 || geometry.height < 1) return false;
  m_width = geometry.width;
  m_height = geometry.height;
  m_bitDepth = geometry.bits;
  imageformat format{};
  get_device_pixelformat(format).ignore();  // answers from the bit depth alone
  const int64_t frameBytes = int64_t{m_width} * m_height * sample_bytes(format);
  return frameBytes <= INT32_MAX;
}

result view_iusb::open(callback_fromview* owner) {
  m_opening = true;
  const result opened = viewgrab::open(owner);
  return opened.failed() ? opened : result{ZYRA_OK};
}

result view_iusb::close(bool force) {
  const result closed = viewgrab::close(force);
  return closed.failed() ? closed : result{ZYRA_OK};
}

// Both features go back to the camera's defaults, so a host starts from known settings.
void view_iusb::reset_features() {
  for (int32_t feature : {IUSB_FEATURE_EXPOSURE, IUSB_FEATURE_GAIN}) {
    const std::optional<usb_feature_attributes> attributes = read_feature_attributes(*m_grabber, feature);
    if (attributes) m_grabber->set_iusb_feature_value(feature, attributes->initial).ignore();  // kept as it was
  }
}

result view_iusb::init_propertylist() {
  reset_features();
  property_at(prop_index::subarray_hpos).set_value(0);
  property_at(prop_index::subarray_vpos).set_value(0);
  property_at(prop_index::subarray_hsize).set_value(m_width);
  property_at(prop_index::subarray_vsize).set_value(m_height);
  if (const result updated = update_properties(); updated.failed()) return updated;
  return viewbase::init_propertylist();
}

// ---- Geometry ----

binning_pair view_iusb::current_binning() { return binning_value(m_properties); }

void view_iusb::get_currentbinning(int32_t& horizontal, int32_t& vertical) {
  const binning_pair binning = current_binning();
  horizontal = binning.horizontal;
  vertical = binning.vertical;
}

result view_iusb::get_binned_subarraylimits(subarraylimits& limits, int32_t horizontal, int32_t vertical) {
  limits = subarraylimits{};
  if (horizontal == 0 && vertical == 0) get_currentbinning(horizontal, vertical);
  if (horizontal < 1 || vertical < 1) return ZYRAERR_UNREACH;
  limits.h_size = {.min = m_width / horizontal, .max = m_width / horizontal, .step = 0};
  limits.v_size = {.min = m_height / vertical, .max = m_height / vertical, .step = 0};
  return ZYRA_OK;
}

// The sensor's limits in unbinned pixels, with positions and sizes widened to steps of the
// subarray unit, or of the largest binning when that is coarser.
result view_iusb::get_subarray_limits(subarraylimits& limits, int32_t& horizontal, int32_t& vertical) {
  get_currentbinning(horizontal, vertical);
  const result binned = get_binned_subarraylimits(limits, horizontal, vertical);
  if (binned.failed()) return binned;
  const int32_t binnedHeight = limits.v_size.max;
  scale_by_binning(limits, {.horizontal = horizontal, .vertical = vertical});
  if (!m_hasSubarrayUnit) return binned;
  const int32_t unit = std::max(m_subarrayUnit, truncated_int(property_at(prop_index::binning).get_max()));
  // A single row has nothing to cut vertically.
  widen_to_unit(limits, unit, binnedHeight > 1);
  return binned;
}

bool view_iusb::calc_binned_regions(const subarraylimits& limits, frameregion& full, frameregion& region) {
  const fixed_sensor sensor{.width = m_width, .height = m_height, .bitDepth = m_bitDepth};
  return fixed_sensor_regions(sensor, m_properties, current_binning(), limits, full, region);
}

result view_iusb::get_device_pixelformat(imageformat& format) {
  format = fixed_sensor_pixelformat({.width = m_width, .height = m_height, .bitDepth = m_bitDepth});
  return ZYRA_OK;
}

// ---- Group updates ----

result view_iusb::update_changedgroups() {
  const group_changes changes = take_group_changes(*this);
  run_group_updaters<view_iusb>(*this, changes, k_updaters).ignore();  // failed reads leave their properties
  return ZYRA_OK;
}

result view_iusb::update_sensor_mode_group(const group_changes& changes) {
  zyra_property& mode = property_at(prop_index::sensor_mode);
  if (!changes.attributes.none()) publish_list(mode, fixed_offers::area, fixed_offers::fixed_by_device);
  if (!changes.values.none()) mode.set_value(mode.get_elementvalue(0));
  return ZYRA_OK;
}

result view_iusb::update_trigger_group(const group_changes& changes) {
  for (uint32_t index : fixed_offers::trigger_properties) {
    if (!changes.attributes.none()) publish_list(property_at(index), fixed_offers::first_only, k_readOnly);
  }
  if (changes.values.none()) return ZYRA_OK;
  for (uint32_t index : fixed_offers::trigger_properties) {
    zyra_property& property = property_at(index);
    property.set_value(property.get_elementvalue(0));
  }
  return ZYRA_OK;
}

// The camera's range for the feature and, when asked or with it, the camera's value. A gain
// counts in whole steps.
void view_iusb::refresh_feature(int32_t feature, zyra_property& property, const group_changes& changes, bool integral) {
  if (!changes.attributes.none()) {
    const std::optional<usb_feature_attributes> read = read_feature_attributes(*m_grabber, feature);
    if (!read) return;
    const auto whole = [integral](double value) { return integral ? std::trunc(value) : value; };
    publish_range(property, {.min = whole(read->min), .max = whole(read->max), .step = whole(read->step)},
                  {.attributes = integral ? k_gainAttributes : k_exposureAttributes, .initial = read->initial});
  }
  if (changes.values.none()) return;
  if (const std::optional<double> value = read_feature_value(*m_grabber, feature)) property.set_value(*value);
}

result view_iusb::update_exposure_group(const group_changes& changes) {
  refresh_feature(IUSB_FEATURE_EXPOSURE, property_at(prop_index::exposure_time), changes, false);
  return ZYRA_OK;
}

result view_iusb::update_gain_group(const group_changes& changes) {
  refresh_feature(IUSB_FEATURE_GAIN, property_at(prop_index::contrast_gain), changes, true);
  return ZYRA_OK;
}

result view_iusb::update_subarray_group(const group_changes& changes) {
  if (!changes.attributes.none()) {
    publish_list(property_at(prop_index::binning), fixed_offers::no_binning, k_offeredByDevice);
    subarraylimits limits{};
    int32_t horizontal = 0;
    int32_t vertical = 0;
    get_subarray_limits(limits, horizontal, vertical).ignore();  // a cleared record offers nothing
    const bool effective = is_subarray_on(m_properties);
    const auto publish_axis = [&](uint32_t index, const int_limits& axis, bool isSize) {
      publish_range(property_at(index),
                    {.min = static_cast<double>(axis.min),
                     .max = static_cast<double>(axis.max),
                     .step = static_cast<double>(axis.step)},
                    {.attributes = k_subarrayAttributes,
                     .initial = static_cast<double>(isSize ? axis.max : axis.min),
                     .effective = effective});
    };
    publish_axis(prop_index::subarray_hpos, limits.h_position, false);
    publish_axis(prop_index::subarray_vpos, limits.v_position, false);
    publish_axis(prop_index::subarray_hsize, limits.h_size, true);
    publish_axis(prop_index::subarray_vsize, limits.v_size, true);
    publish_list(property_at(prop_index::subarray_mode), fixed_offers::off_on, {.attributes = k_subarrayAttributes});
  }
  if (!changes.values.none()) {
    zyra_property& binning = property_at(prop_index::binning);
    binning.set_value(std::trunc(binning.get_elementvalue(0)));
    for (uint32_t index : fixed_offers::subarray_rect) {
      zyra_property& property = property_at(index);
      property.set_value(std::trunc(property.get_elementvalue(0)));
    }
  }
  return ZYRA_OK;
}

// The image group from the sensor limits at the current binning; the module stamps the frames.
result view_iusb::update_image_attributes(const group_changes& changes) {
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  image_geometry geometry;
  if (get_binned_subarraylimits(geometry.limits, 0, 0).failed()) return ZYRA_OK;
  if (!calc_binned_regions(geometry.limits, geometry.full, geometry.region)) return ZYRA_OK;
  update_pixeltype_values(values, attributes).ignore();  // fixed words; nothing to fail
  imageformat format{};
  get_device_pixelformat(format).ignore();  // answers from the bit depth alone
  geometry.bytes = describe_format(format, 0);
  const image_format_options options{
      .bitDepth = m_bitDepth, .packedRowStep = 0, .frameRangesAsImage = true, .bufferRowsAsImage = true};
  const int32_t colour = geometry.bytes.colour ? propvalue::colortype::rgb : propvalue::colortype::b_w;

  if (attributes) {
    subarraylimits sizes{};
    int32_t horizontal = 0;
    int32_t vertical = 0;
    get_subarray_limits(sizes, horizontal, vertical).ignore();  // the binning comes back whatever it answers
    horizontal = std::max(horizontal, 1);
    vertical = std::max(vertical, 1);
    sizes.h_size = {.min = sizes.h_size.min / horizontal, .max = sizes.h_size.max / horizontal, .step = 1};
    sizes.v_size = {.min = sizes.v_size.min / vertical, .max = sizes.v_size.max / vertical, .step = 1};
    publish_size_ranges(*this, sizes, geometry.bytes, options);
    zyra_property& bits = property_at(prop_index::bit_per_channel);
    if (m_opening) {
      publish_attributes(bits, fixed_offers::fixed_by_device);
      bits.set_value(m_bitDepth);
    }
    const std::array<int32_t, 1> depth{m_bitDepth};
    bits.set_valuelist(depth);
    publish_modes(property_at(prop_index::colortype), std::array<int32_t, 1>{colour}, fixed_offers::fixed_by_device);
  }
  if (values) {
    store_size_values(*this, geometry);
    if (m_opening) property_at(prop_index::image_top_offset_bytes).set_value(0);
    store_buffer_layout(*this, geometry, options);
    store_imageformat(geometry.bytes.format, geometry.full, geometry.region, 0).ignore();
    property_at(prop_index::colortype).set_value(colour);
  }
  store_current_datatype(*this, geometry.bytes);
  if (!m_opening) return ZYRA_OK;
  m_bitstype = geometry.bytes.colour ? 4 : 1;
  for (uint32_t index : {prop_index::time_stamp_producer, prop_index::frame_stamp_producer}) {
    zyra_property& producer = property_at(index);
    if (attributes) publish_list(producer, k_stampedByModule, k_readOnly);
    if (values) producer.set_value(propvalue::time_stamp_producer::zyra_module);
  }
  return ZYRA_OK;
}

result view_iusb::update_record_sizes(const group_changes& changes) {
  update_record_fixedbytes(!changes.values.none(), !changes.attributes.none());
  return ZYRA_OK;
}

result view_iusb::update_pixeltype_values(bool set_value, bool rebuild_list) {
  update_capabilities().ignore();  // fixed words; nothing to fail
  return viewbase::update_pixeltype_values(set_value, rebuild_list);
}

result view_iusb::update_capabilities() {
  m_legacyCaps = k_legacyFunctions;
  m_functionCaps = k_functionCaps;
  m_datatypeCaps = legacy_datatype::mono16;
  m_bitstypeCaps = k_bitstypeCaps;
  return ZYRA_OK;
}

// ---- Writing ----

result view_iusb::set_propertyvalue(zyra_property* property, uint32_t element, double value) {
  const std::optional<result> answer = set_by_group<view_iusb>(*this, k_setters, *property, element, value);
  return answer.value_or(ZYRAERR_UNREACH);
}

// Sensor mode and trigger offer one value each; taking it again marks nothing.
result view_iusb::set_fixed_choice(zyra_property& property, uint32_t element, double value) {
  return set_single_choice(*this, property, element, value);
}

// The time a model cannot take is moved one step of the exposure grid up.
double view_iusb::skip_exposure(double seconds, double step) const {
  return skip_exposure_time(m_exposureSkipList, seconds, step);
}

// The camera decides: the property takes the value the camera reports once it has the new time,
// so that a host's set-and-get reads what the camera took rather than the time before; the
// exposure group reads it again with the rest of its changes.
result view_iusb::set_exposure(zyra_property& property, uint32_t element, double value) {
  if (const result writable = check_writable(property); writable.failed()) return writable;
  double onGrid = value;
  if (!property.is_validvalue(value) || !property.step_value(onGrid, 0)) return ZYRAERR_INVALIDPARAM;
  const double sent = skip_exposure(onGrid, property.get_step());
  if (const result written = m_grabber->set_iusb_feature_value(IUSB_FEATURE_EXPOSURE, sent); written.failed()) {
    return written;
  }
  if (const std::optional<double> taken = read_feature_value(*m_grabber, IUSB_FEATURE_EXPOSURE)) {
    property.set_value(*taken);
  }
  m_changes.raise(prop_group::exposure);
  return viewgrab::set_propertyvalue(&property, element, value);
}

// Stored only once the camera took it, so a refused gain leaves the old one showing.
result view_iusb::set_gain(zyra_property& property, uint32_t element, double value) {
  if (const result writable = check_writable(property); writable.failed()) return writable;
  if (const result valid = check_valid(property, value); valid.failed()) return valid;
  if (&property != &property_at(prop_index::contrast_gain)) return ZYRAERR_INVALIDPROPERTY;
  if (const result written = m_grabber->set_iusb_feature_value(IUSB_FEATURE_GAIN, value); written.failed()) {
    return written;
  }
  property.set_value(value);
  m_changes.raise(prop_group::contrast_gain);
  return viewgrab::set_propertyvalue(&property, element, value);
}

// Taken as given; whether it fits the frame is for capture set-up to say.
result view_iusb::set_subarray_value(zyra_property& property, uint32_t element, double value) {
  if (const result writable = check_writable(property); writable.failed()) return writable;
  if (const result valid = check_valid(property, value); valid.failed()) return valid;
  if (const result idle = check_idle(*this); idle.failed()) return idle;
  if (value != property.get_elementvalue(0)) {
    property.set_value(value);
    m_changes.raise(k_subarrayChanges);
  }
  return viewgrab::set_propertyvalue(&property, element, value);
}

result view_iusb::read_propertyvalue(zyra_property* property, uint32_t) {
  if (flags<prop_group>{property->get_group()}.has_any(prop_group::system)) return update_systemalive(property);
  return ZYRAERR_UNREACH;
}

result view_iusb::set_datatype(uint32_t type) {
  if (const result idle = check_idle(*this); idle.failed()) return idle;
  if (type == m_datatypeCaps) return ZYRA_OK;
  if ((type & m_datatypeCaps) == 0) return ZYRAERR_INVALIDPARAM;
  m_changes.raise(k_datatypeChanges);
  m_datatype = type;
  return ZYRA_OK;
}

result view_iusb::set_readoutspeed(int32_t speed) {
  return speed == k_onlySpeed ? result{ZYRA_OK} : result{ZYRAERR_OUTOFRANGE};
}

// ---- Capture ----

result view_iusb::on_frametransferred(viewbase*, uint32_t, double) {
  m_hostStamps.on_event(*this, host_event::frame_transferred);
  return ZYRA_OK;
}

result view_iusb::on_exposureend(int32_t, double) {
  m_hostStamps.on_event(*this, host_event::exposure_end);
  return ZYRA_OK;
}

void view_iusb::catch_up_devicestamps(int64_t end) { m_hostStamps.catch_up(*this, end); }

// Frames come as the camera sends them: no per-frame trigger, no frame period, no event mode.
result view_iusb::prepare_firetrigger() { return ZYRA_OK; }
double view_iusb::get_frameperiod() { return 0.0; }
bool view_iusb::is_freerun() { return true; }
result view_iusb::set_frameeventmode(int32_t) { return result{0}; }
int32_t view_iusb::get_frameeventmode() { return 0; }

}  // namespace zyra
