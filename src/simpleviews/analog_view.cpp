/*
 * Presents a fixed-sensor camera behind a frame grabber as a view whose properties come from
 * constants, not from the device. Creation attaches the grabber and then reads the identity texts;
 * opening seeds the subarray and publishes the property list. From then on two tables drive the
 * work: a write goes to the setter of its property's group, and an accepted subarray write raises
 * group changes that update_changedgroups hands to the matching updaters. The m_opening flag
 * separates what is published once from what is refreshed later, and most properties have a single
 * value or are read-only.
 */
#include "simpleviews/analog_view.h"

#include <algorithm>
#include <array>

#include "viewcore/legacy_tables.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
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

// Capability words of the older calls: the plain functions, 16-bit monochrome data, the one
// display-bits type.
constexpr uint32_t k_functionCaps = 0x1;
constexpr uint32_t k_bitstypeCaps = 0x1;

constexpr std::array<uint32_t, 5> k_subarrayProperties{prop_index::subarray_hpos, prop_index::subarray_vpos,
                                                       prop_index::subarray_hsize, prop_index::subarray_vsize,
                                                       prop_index::subarray_mode};

constexpr publish_options k_subarrayAccess{
    .attributes = prop_attr::readable | prop_attr::writable | prop_attr::needs_device, .access = capture_access::none};
constexpr publish_options k_readOnly{.attributes = prop_attr::readable};

// Moving or resizing the subarray also changes the image, so the format and record size updaters
// have to run along with the subarray one.
constexpr flags<prop_group> k_subarrayChanges = prop_group::subarray | prop_group::image_format;

}  // namespace

// The image_format group has two rows, one for the format and one for the record sizes, so a
// change to that group needs both.
const group_updater_row<viewanalog> viewanalog::k_updaters[] = {
    {.groups = prop_group::trigger, .update = &viewanalog::update_trigger_group},
    {.groups = prop_group::subarray, .update = &viewanalog::update_subarray_group},
    {.groups = prop_group::exposure, .update = &viewanalog::update_exposure_group},
    {.groups = prop_group::image_format, .update = &viewanalog::update_image_group},
    {.groups = prop_group::image_format, .update = &viewanalog::update_record_sizes},
};

// A property whose group has no row here is refused by set_propertyvalue with ZYRAERR_UNREACH.
const group_setter_row<viewanalog> viewanalog::k_setters[] = {
    {.groups = prop_group::trigger, .set = &viewanalog::set_trigger_value},
    {.groups = prop_group::subarray, .set = &viewanalog::set_subarray_value},
    {.groups = prop_group::output_data, .set = &viewanalog::set_output_value},
};

// The grabber must be attached first because init_identity dereferences it. When attaching fails
// the new view is destroyed on return, so the destructor must cope with a view that never got a
// grabber.
std::unique_ptr<viewbase> viewanalog_create(grabbase3* grabber) {
  auto view = std::make_unique<viewanalog>();
  if (!view->attach_grabber(grabber, nullptr)) return nullptr;
  view->init_identity();
  return view;
}

viewanalog::~viewanalog() {
  // Both stops belong in this destructor: once a base class destructor runs, the members and
  // overrides of this class are gone for anything still running.
  stop_workers(false);
  stop_pipelink();
}

void viewanalog::init_identity() { m_identity.read(*this, *m_grabber, k_identityRows); }

// ---- Geometry ----

binning_pair viewanalog::current_binning() { return binning_value(m_properties); }

void viewanalog::get_currentbinning(int32_t& horizontal, int32_t& vertical) {
  const binning_pair binning = current_binning();
  horizontal = binning.horizontal;
  vertical = binning.vertical;
}

// A binning of 0, 0 stands for the current one. Any other pair needs both values at 1 or more, so
// 0, 2 is refused and leaves the limits reset. The pair is only checked; the limits themselves
// come from the properties.
result viewanalog::get_binned_subarraylimits(subarraylimits& limits, int32_t horizontal, int32_t vertical) {
  limits = subarraylimits{};
  const bool current = horizontal == 0 && vertical == 0;
  if (!current && (horizontal < 1 || vertical < 1)) return ZYRAERR_UNREACH;
  subarray_property_limits(m_properties, limits);
  return ZYRA_OK;
}

result viewanalog::get_subarray_limits(subarraylimits& limits, int32_t& horizontal, int32_t& vertical) {
  // The current binning is written into the caller's own variables, so the caller learns which
  // binning the limits were scaled by.
  if (horizontal == 0 && vertical == 0) get_currentbinning(horizontal, vertical);
  const result binned = get_binned_subarraylimits(limits, horizontal, vertical);
  scale_by_binning(limits, {.horizontal = horizontal, .vertical = vertical});
  return binned;
}

bool viewanalog::calc_binned_regions(const subarraylimits& limits, frameregion& full, frameregion& region) {
  return fixed_sensor_regions(k_sensor, m_properties, current_binning(), limits, full, region);
}

result viewanalog::get_device_pixelformat(imageformat& format) {
  format = fixed_sensor_pixelformat(k_sensor);
  return ZYRA_OK;
}

// Fills in the subarray in binned pixels and tells whether the stored one can be used. It reads
// the property values, so a new value must be stored before the call.
bool viewanalog::check_subarray(subarray_rect& binned) {
  const binning_pair binning = current_binning();
  // Guards the divisions below; on this return the caller's rectangle is left untouched.
  if (binning.horizontal < 1 || binning.vertical < 1) return false;
  const subarray_rect subarray = subarray_values(m_properties);
  binned = {.hpos = subarray.hpos / binning.horizontal,
            .vpos = subarray.vpos / binning.vertical,
            .hsize = subarray.hsize / binning.horizontal,
            .vsize = subarray.vsize / binning.vertical};
  // With the subarray off the stored rectangle needs no check, but the binned one has been filled
  // in by now.
  if (!is_subarray_on(m_properties)) return true;
  for (uint32_t index : fixed_offers::subarray_rect) {
    zyra_property& property = property_at(index);
    if (!property.is_validvalue(property.get_int())) return false;
  }
  // Position and size can each be valid and still reach over the edge together: with a maximum
  // width of 640, position 600 and size 100 both pass alone, but end at 700. The sums are 64-bit
  // so that they cannot overflow.
  const int64_t right = int64_t{subarray.hpos} + subarray.hsize;
  const int64_t bottom = int64_t{subarray.vpos} + subarray.vsize;
  return right <= property_at(prop_index::subarray_hsize).get_max() &&
         bottom <= property_at(prop_index::subarray_vsize).get_max();
}

// ---- Properties ----

result viewanalog::init_propertylist() {
  // The full sensor area has to be in place before the update, because update_subarray_group does
  // not choose start values: while opening it sets each of these properties to the value it
  // already holds.
  property_at(prop_index::subarray_hpos).set_value(0);
  property_at(prop_index::subarray_vpos).set_value(0);
  property_at(prop_index::subarray_hsize).set_value(k_sensor.width);
  property_at(prop_index::subarray_vsize).set_value(k_sensor.height);
  if (const result updated = update_properties(); updated.failed()) return updated;
  return viewbase::init_propertylist();
}

result viewanalog::update_changedgroups() {
  // The pending changes are taken once, and all updaters of this pass see the same set.
  const group_changes changes = take_group_changes(*this);
  // The sensor mode never changes, so it is published directly while opening and has no row in
  // k_updaters.
  if (m_opening) publish_sensor_mode();
  run_group_updaters<viewanalog>(*this, changes, k_updaters).ignore();  // none of them fails
  return ZYRA_OK;
}

void viewanalog::publish_sensor_mode() {
  zyra_property& mode = property_at(prop_index::sensor_mode);
  publish_modes(mode, fixed_offers::area, fixed_offers::fixed_by_device);
  mode.set_value(propvalue::sensor_mode::area);
}

result viewanalog::update_trigger_group(const group_changes& changes) {
  for (uint32_t index : fixed_offers::trigger_properties) {
    zyra_property& property = property_at(index);
    // The list must be published before the next step, which takes its value from the list's
    // element 0. Each trigger property ends up read-only with that one choice.
    if (!changes.attributes.none()) publish_list(property, fixed_offers::first_only, k_readOnly);
    if (!changes.values.none() && m_opening) property.set_value(property.get_elementvalue(0));
  }
  return ZYRA_OK;
}

result viewanalog::update_subarray_group(const group_changes& changes) {
  if (!changes.attributes.none()) {
    // Lists and access rights are set only while opening; the ranges below are published again at
    // each attribute change.
    if (m_opening) {
      publish_modes(property_at(prop_index::binning), fixed_offers::no_binning, fixed_offers::fixed_by_device);
      for (uint32_t index : fixed_offers::subarray_rect) publish_attributes(property_at(index), k_subarrayAccess);
      publish_list(property_at(prop_index::subarray_mode), fixed_offers::off_on, k_subarrayAccess);
    }
    // The four rectangle properties take effect only after opening and with the subarray mode on,
    // so switching the mode has to come back through this updater.
    const bool effective = !m_opening && is_subarray_on(m_properties);
    const auto publish_axis = [&](uint32_t index, offered_range range, double initial) {
      zyra_property& property = property_at(index);
      property.set_range(range.min, range.max, range.step);
      property.set_default(initial);
      property.set_effective(effective);
    };
    // Positions run from 0 to one less than the sensor's extent and sizes from 1 to the full
    // extent. These ranges are independent of each other; check_subarray is what keeps position
    // plus size inside.
    publish_axis(prop_index::subarray_hpos, {.min = 0, .max = k_sensor.width - 1, .step = 1}, 0);
    publish_axis(prop_index::subarray_vpos, {.min = 0, .max = k_sensor.height - 1, .step = 1}, 0);
    publish_axis(prop_index::subarray_hsize, {.min = 1, .max = k_sensor.width, .step = 1}, k_sensor.width);
    publish_axis(prop_index::subarray_vsize, {.min = 1, .max = k_sensor.height, .step = 1}, k_sensor.height);
  }
  if (!changes.values.none() && m_opening) {
    property_at(prop_index::subarray_mode).set_value(propvalue::off_on::off);
    // Sets each property to its own value, which keeps the area that init_propertylist stored.
    for (uint32_t index : fixed_offers::subarray_rect) property_at(index).set_value(property_at(index).get_int());
  }
  return ZYRA_OK;
}

result viewanalog::update_exposure_group(const group_changes& changes) {
  zyra_property& exposure = property_at(prop_index::exposure_time);
  if (!changes.attributes.none()) {
    exposure.set_attribute(k_readOnly.attributes);
    exposure.change_attribute2(prop_attr2::single_precision, {});
    // Minimum and maximum are both the frame time, so the exposure has one possible value and is
    // only readable.
    exposure.set_range(k_frameTime, k_frameTime, 0);
    exposure.set_default(k_frameTime);
  }
  if (!changes.values.none()) exposure.set_value(k_frameTime);
  return ZYRA_OK;
}

result viewanalog::update_image_group(const group_changes& changes) {
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  update_image_format(*this, values, attributes, {.bitDepth = k_sensor.bitDepth});
  // The video signal carries no stamps, and the module takes none.
  if (m_opening)
    publish_stamp_producers(m_properties, propvalue::time_stamp_producer::none, propvalue::frame_stamp_producer::none,
                            values, attributes);
  return ZYRA_OK;
}

result viewanalog::update_record_sizes(const group_changes& changes) {
  update_record_fixedbytes(!changes.values.none(), !changes.attributes.none());
  return ZYRA_OK;
}

result viewanalog::update_pixeltype_values(bool set_value, bool rebuild_list) {
  update_capabilities().ignore();  // fixed words; nothing to fail
  return viewbase::update_pixeltype_values(set_value, rebuild_list);
}

// Writes the same constants at each call, so update_pixeltype_values can run it every time without
// a change in the result.
result viewanalog::update_capabilities() {
  m_legacyCaps = k_functionCaps;
  m_datatypeCaps = legacy_datatype::mono16;
  m_bitstypeCaps = k_bitstypeCaps;
  return ZYRA_OK;
}

// ---- Writing ----

result viewanalog::set_propertyvalue(zyra_property* property, uint32_t element, double value) {
  // The setters are picked by the property's group; an empty answer means that none took the
  // property.
  const std::optional<result> answer = set_by_group<viewanalog>(*this, k_setters, *property, element, value);
  return answer.value_or(ZYRAERR_UNREACH);
}

// The trigger properties are read-only here, so a valid value is refused as not writable.
result viewanalog::set_trigger_value(zyra_property& property, uint32_t element, double value) {
  return set_single_choice(*this, property, element, value);
}

// Binning stays 1; the subarray is taken when the grabber can cut it out of the frame.
result viewanalog::set_subarray_value(zyra_property& property, uint32_t element, double value) {
  // All three checks come before anything is stored, so a write that is refused for access, value
  // or a busy view leaves no trace.
  if (const result writable = check_writable(property); writable.failed()) return writable;
  if (const result valid = check_valid(property, value); valid.failed()) return valid;
  if (const result idle = check_idle(*this); idle.failed()) return idle;
  // A value equal to element 0 goes straight to the base class: the grabber is not set up again
  // and no group change is raised.
  if (value == property.get_elementvalue(0)) return viewgrab::set_propertyvalue(&property, element, value);

  // The value is stored early because apply_subarray and check_subarray work from the stored
  // properties, not from an argument. Until the dismiss below, every return puts the old value
  // back.
  value_rollback undo{property};
  property.set_value(value);
  const uint32_t id = property.get_id() & prop_id_bits::catalogue;
  // Tells the four rectangle properties and the mode from the rest of the group by comparing
  // catalogue ids, with the other bits of the property's id masked off.
  const bool isSubarray = std::ranges::any_of(
      k_subarrayProperties, [&](uint32_t index) { return m_properties.device(index)->get_id() == id; });
  if (!isSubarray) return ZYRAERR_NOTIMPLEMENT;  // binning among them
  if (const result applied = apply_subarray(); applied.failed()) return applied;
  subarray_rect binned;
  if (!check_subarray(binned)) return ZYRAERR_INVALIDSUBARRAY;
  undo.dismiss();
  // Raised only once the subarray is accepted, so a refused write starts no updaters.
  m_changes.raise(k_subarrayChanges, prop_group::subarray);
  return viewgrab::set_propertyvalue(&property, element, value);
}

result viewanalog::set_output_value(zyra_property& property, uint32_t element, double value) {
  // The orientation is tried first; if it is refused, the base class never sees the value and the
  // property stays as it was.
  if (const result oriented = set_outputdata_orientation(&property, value); oriented.failed()) return oriented;
  return viewgrab::set_propertyvalue(&property, element, value);
}

// These calls answer not implemented at once and ignore their arguments; a caller must handle that
// result as a normal answer of this view.
result viewanalog::read_propertyvalue(zyra_property*, uint32_t) { return ZYRAERR_NOTIMPLEMENT; }
result viewanalog::set_readoutspeed(int32_t) { return ZYRAERR_NOTIMPLEMENT; }
result viewanalog::prepare_firetrigger() { return ZYRAERR_NOTIMPLEMENT; }
double viewanalog::get_frameperiod() { return 0.0; }

}  // namespace zyra
