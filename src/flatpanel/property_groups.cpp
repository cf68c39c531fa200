// The feature groups of a flat panel: each rebuilds the attributes and values of its properties
// from the sensor model and the commands' cached values, in a fixed order whose last step, the
// exposure, sees the readout that the steps before it have settled.
#include <algorithm>
#include <array>
#include <vector>

#include "bridge/grab_object.h"
#include "flatpanel/panel_view.h"
#include "viewcore/property.h"
#include "viewcore/toolkit/image_format_group.h"
#include "viewcore/toolkit/property_publishing.h"

namespace zyra {

namespace fps_attr {
// Readable, writable and checked against the device before a write.
inline constexpr flags<prop_attr> device_setting = prop_attr::readable | prop_attr::writable | prop_attr::needs_device;
// The same as a device setting but without the writable bit. The sensor mode gets it when its list
// holds fewer than two modes, and update_sensormode_group then stores no mode, because it asks
// is_writable() first.
inline constexpr flags<prop_attr> device_value = prop_attr::readable | prop_attr::needs_device;
// Carries no needs_device, unlike the device settings above; the trigger properties and the gain
// use it.
inline constexpr flags<prop_attr> setting = prop_attr::readable | prop_attr::writable;
inline constexpr flags<prop_attr> read_only = prop_attr::readable;
inline constexpr flags<prop_attr> volatile_value = prop_attr::readable | prop_attr::is_volatile;
inline constexpr flags<prop_attr> exposure = prop_attr::readable | prop_attr::writable | prop_attr::round_up;
}  // namespace fps_attr

namespace {

// Binning codes in the order they are tried for the list.
constexpr std::array<int32_t, 9> k_binning_trials{1, 2, 4, 102, 103, 104, 201, 203, 204};

// The frame-information producers.
constexpr int32_t k_producer_capture_device = 4;
constexpr int32_t k_producer_module = 2;

constexpr uint32_t k_legacy_datatype_mono16 = 2;
constexpr uint32_t k_bitstype_mono = 1;

// Replaces the attributes, the access flags and the value list together, so nothing from an
// earlier pass survives beside the new list.
void publish_ints(zyra_property& property, std::span<const int32_t> values, flags<prop_attr> attributes) {
  property.set_attribute(attributes);
  property.clear_accessflags();
  property.set_valuelist(values);
}

}  // namespace

// Order matters here. The image_format group appears twice: its sizes and layout are settled
// before the system row, its record bytes after it. Binning and subarray come before both, since
// the image geometry is calculated from them. A new row belongs after the rows whose results it
// reads.
const group_updater_row<viewfps> viewfps::k_updaters[] = {
    {.groups = prop_group::sensor_mode, .update = &viewfps::update_sensormode_group},
    {.groups = prop_group::trigger, .update = &viewfps::update_trigger_group},
    {.groups = prop_group::temperature, .update = &viewfps::update_temperature_group},
    {.groups = prop_group::contrast_gain, .update = &viewfps::update_gain_group},
    {.groups = prop_group::subarray, .update = &viewfps::update_binning_group},
    {.groups = prop_group::corrections, .update = &viewfps::update_imageproc_group},
    {.groups = prop_group::image_format, .update = &viewfps::update_imageformat_group},
    {.groups = prop_group::system, .update = &viewfps::update_system_group},
    {.groups = prop_group::image_format, .update = &viewfps::update_recordbytes_group},
    {.groups = prop_group::exposure, .update = &viewfps::update_exposure_group},
};

// Takes the pending changes once and hands the same set to the updaters in table order. The
// capabilities are refreshed before the result is looked at, so a failed updater does not suppress
// that refresh; its failure is then returned in place of 1.
result viewfps::update_changedgroups() {
  // The generic type has no sensor model, and the updaters dereference it without a check of their
  // own. Such a view answers success with its pending changes left untaken.
  if (!m_sensorInfo) return 1;
  const group_changes changes = take_group_changes(*this);
  const result updated = run_group_updaters<viewfps>(*this, changes, k_updaters);
  if (m_changes.peek().attributes.has(prop_group::trigger)) update_capabilities().ignore();  // always succeeds
  return updated.failed() ? updated : result{1};
}

// Dispatches by the property's group, not by its id, which is ignored. A group without a case here
// answers ZYRAERR_NOTIMPLEMENT, so a newly added volatile property needs its group listed.
result viewfps::read_propertyvalue(zyra_property* property, uint32_t) {
  if (property == nullptr) return ZYRAERR_INVALIDPROPERTY;
  switch (property->get_group()) {
    case prop_group::temperature:
      return read_temperature_property(*property);
    case prop_group::system:
      return update_systemalive(property);
    case prop_group::camera_status:
      return update_calibstatus(property);
    default:
      return ZYRAERR_NOTIMPLEMENT;
  }
}

// ---- Sensor mode ----

void viewfps::publish_sensor_modes(bool attributes) {
  // The mode list, the start position's range and the effective flags belong to attributes; a pass
  // with value changes alone leaves them as they are.
  if (!attributes) return;
  std::vector<int32_t> modes;
  if (m_driverWord == propvalue::sensor_mode::area) modes.push_back(propvalue::sensor_mode::area);
  if (m_sensorInfo->has_partialarea()) modes.push_back(propvalue::sensor_mode::partial_area);
  if (m_sensorInfo->has_panoramic() || m_sensorInfo->has_flexiblewindow()) {
    modes.push_back(propvalue::sensor_mode::panoramic);
  }
  // The modes were collected by capability, not by number; sorting gives the published list an
  // ascending order whatever the constants' values are.
  std::sort(modes.begin(), modes.end());
  modes.erase(std::unique(modes.begin(), modes.end()), modes.end());
  // Two modes, say area and panoramic, make the property writable; a single one makes it a value
  // that can be read but not chosen.
  publish_ints(property_at(prop_index::sensor_mode), modes,
               modes.size() > 1 ? fps_attr::device_setting : fps_attr::device_value);

  zyra_property& start = property_at(prop_index::sensor_mode_panoramic_start_v);
  const fcmd_long& svo = m_sensorInfo->m_commands.m_SVO;
  // The start position has two possible sources. A sensor with the SVO command takes range and
  // default from it; otherwise a flexible window record supplies them. With neither, the property
  // gets no attributes here and stays out of the value step, which tests is_writable().
  if ((m_sensorInfo->has_panoramic() || m_sensorInfo->has_flexiblewindow()) && svo.is_supported()) {
    start.set_attribute(fps_attr::device_setting);
    // The range is optional. Without one, the property keeps whatever range it had, while default
    // and effective flag are still set.
    if (const std::optional<fcmd_long::range> range = svo.get_range()) {
      start.set_longrange(range->min, range->max, range->step);
    }
    start.set_default(svo.get_default());
    start.set_effective(m_sensorInfo->get_readout() == readout::panoramic);
  } else if (m_sensorInfo->has_flexiblewindow_record()) {
    // Attributes, range and default are taken from the record while the view opens; later passes
    // refresh just the effective flag, which follows whether the window is active.
    if (m_opening) {
      start.set_attribute(fps_attr::device_setting);
      if (const auto limits = m_sensorInfo->get_flexiblewindow_offsetlimits()) {
        start.set_longrange(limits->min, limits->max, limits->step);
      }
      start.set_default(m_sensorInfo->get_flexiblewindow_offset());
    }
    start.set_effective(m_sensorInfo->is_flexiblewindow_active());
  }
}

result viewfps::update_sensormode_group(const group_changes& changes) {
  publish_sensor_modes(!changes.attributes.none());
  if (changes.values.none()) return 1;
  // The mode is derived from the model's readout, not from the last value the host asked for. Area
  // is the fallback, and the panoramic test comes last so that an active flexible window wins over
  // a partial readout.
  int32_t mode = propvalue::sensor_mode::area;
  if (m_sensorInfo->get_readout() == readout::partial) mode = propvalue::sensor_mode::partial_area;
  if (m_sensorInfo->get_readout() == readout::panoramic || m_sensorInfo->is_flexiblewindow_active()) {
    mode = propvalue::sensor_mode::panoramic;
  }
  zyra_property& sensorMode = property_at(prop_index::sensor_mode);
  if (sensorMode.is_writable()) {
    store_propertyvalue(&sensorMode, 0, mode).ignore();  // a stored value cannot be refused
    store_propertyvalue(&property_at(prop_index::readout_unit), 0, propvalue::readout_unit::frame).ignore();
  }
  zyra_property& start = property_at(prop_index::sensor_mode_panoramic_start_v);
  if (start.is_writable()) {
    // Both branches become a double, the type in which properties store their values. The window's
    // own offset takes precedence over SVO where the sensor has a flexible window.
    const double offset = m_sensorInfo->has_flexiblewindow() ? m_sensorInfo->get_flexiblewindow_offset()
                                                             : m_sensorInfo->m_commands.m_SVO.get_current();
    store_propertyvalue(&start, 0, offset).ignore();
  }
  return 1;
}

// ---- Trigger ----

result viewfps::update_trigger_group(const group_changes& changes) {
  // Both flags are atomics that may change during the pass. They are read once, so the attributes
  // and the values below describe the same trigger state.
  const bool external = m_triggerExternal;
  const bool software = m_triggerSoftware;
  zyra_property& source = property_at(prop_index::trigger_source);
  zyra_property& mode = property_at(prop_index::trigger_mode);
  zyra_property& active = property_at(prop_index::trigger_active);
  // A list with one entry leaves nothing to choose, so the property becomes read-only; two or more
  // entries make it writable.
  auto by_count = [](std::size_t count) { return count == 1 ? fps_attr::read_only : fps_attr::setting; };
  if (!changes.attributes.none()) {
    // Internal and software are offered on every panel, so the list has at least two entries and
    // the source is always writable. With an external trigger it has three.
    std::vector<int32_t> sources{propvalue::trigger_source::internal};
    if (m_sensorInfo->has_external_trigger()) sources.push_back(propvalue::trigger_source::external);
    sources.push_back(propvalue::trigger_source::software);
    source.clear_valuelist();
    source.set_attribute(by_count(sources.size()));
    source.set_valuelist(sources);
    if (m_initDone) source.clear_busyflag();
    source.set_effective(true);

    const std::array<int32_t, 1> normal{propvalue::trigger_mode::normal};
    mode.set_attribute(fps_attr::read_only);
    mode.set_valuelist(normal);
    if (m_initDone) mode.clear_busyflag();
    mode.set_effective(external || software);

    // The activation follows the source; the internal trigger offers only the edge it runs on, since
    // the panel has no command that would keep another one for later.
    const std::array<int32_t, 1> actives{external ? propvalue::trigger_active::syncreadout
                                                  : propvalue::trigger_active::edge};
    active.set_attribute(by_count(actives.size()));
    active.set_valuelist(actives);
    if (m_initDone) active.clear_busyflag();
    active.set_effective(external || software);
    // The polarity is fixed: it is published once, while the view opens, with positive as its sole
    // and current value.
    if (m_opening) {
      zyra_property& polarity = property_at(prop_index::trigger_polarity);
      polarity.set_attribute(fps_attr::read_only);
      polarity.add_modevalue(propvalue::trigger_polarity::positive);
      polarity.set_value(propvalue::trigger_polarity::positive);
    }
  }
  if (!changes.values.none()) {
    // Opening starts from the internal trigger whatever the flags say. Afterwards external is
    // tested before software, so it wins if both flags are set.
    if (m_opening) {
      source.set_value(propvalue::trigger_source::internal);
      mode.set_value(propvalue::trigger_mode::normal);
      active.set_value(propvalue::trigger_active::edge);
    } else if (external) {
      source.set_value(propvalue::trigger_source::external);
      mode.set_value(propvalue::trigger_mode::normal);
      active.set_value(propvalue::trigger_active::syncreadout);
    } else if (software) {
      source.set_value(propvalue::trigger_source::software);
      mode.set_value(propvalue::trigger_mode::normal);
      active.set_value(propvalue::trigger_active::edge);
    } else {
      source.set_value(propvalue::trigger_source::internal);
    }
  }
  return 1;
}

// ---- Exposure ----

result viewfps::update_exposure_group(const group_changes& changes) {
  zyra_property& exposure = property_at(prop_index::exposure_time);
  if (!changes.attributes.none()) {
    if (m_opening) {
      exposure.set_attribute(fps_attr::exposure);
      if (m_initDone) exposure.clear_busyflag();
    }
    // The limits are recalculated on each attribute pass, because the binning and sensor mode rows
    // that ran before may have changed the readout they depend on.
    const fps_exposure_limits limits = exposure_limits();
    // The rounded minimum serves as the lower end of the range, the grabber's floor, the default
    // and the opening value. Keep these four on the same number, or the default could fall outside
    // the published range.
    exposure.set_range(limits.roundedMinimum, limits.maximum, limits.unit);
    m_grabber->setreal_item1801411(limits.roundedMinimum).ignore();  // the grabber's own floor is optional
    if (m_opening) exposure.set_value(limits.roundedMinimum);
    exposure.set_default(limits.roundedMinimum);
    // With an external or software trigger the property stays published but is marked as having no
    // effect.
    exposure.set_effective(is_triggersource_internal());
  }
  if (!changes.values.none()) {
    // The value is held to the range the attributes just gave it.
    m_exposure.requested = exposure.get_elementvalue(0);
    // The half always follows the full request: 0.5 seconds gives 0.25. It must be set before the
    // apply call, which takes the pair as a whole.
    m_exposure.requestedHalf = m_exposure.requested / 2;
    // The result of applying the exposure is passed on, not swallowed, so a failure here becomes a
    // failure of the whole pass in update_changedgroups.
    return apply_requested_exposure();
  }
  return 1;
}

// ---- Temperature and gain ----

result viewfps::update_temperature_group(const group_changes& changes) {
  const fcmd_real& tmp = m_sensorInfo->m_commands.m_TMP;
  // A panel whose TMP command cannot be read gets no temperature attributes at all.
  if (!tmp.is_readable()) return 1;
  zyra_property& temperature = property_at(prop_index::sensor_temperature);
  if (!changes.attributes.none()) {
    temperature.set_attribute(fps_attr::volatile_value);
    const fcmd_real::range range = tmp.get_range();
    temperature.set_range(range.min, range.max, range.step);
  }
  if (!changes.values.none()) temperature.set_value(tmp.get_current());
  return 1;
}

result viewfps::update_gain_group(const group_changes& changes) {
  const fcmd_long& ceg = m_sensorInfo->m_commands.m_CEG;
  zyra_property& gain = property_at(prop_index::contrast_gain);
  // Where the gain follows the sensor mode, or CEG is not supported, no attributes are set here.
  // The value step below tests is_readable() and so also skips a gain that was never published.
  if (!changes.attributes.none() && ceg.is_supported() &&
      !m_sensorInfo->m_flags.has(panel_sensor_flag::ceg_follows_mode)) {
    gain.set_attribute(fps_attr::setting);
    bool offered = false;
    // An explicit list of values wins over a range. If the command offers neither, no default is
    // set either, since there would be nothing to hold it against.
    if (!ceg.get_values().empty()) {
      gain.set_valuelist(ceg.get_values());
      offered = true;
    } else if (const std::optional<fcmd_long::range> range = ceg.get_range()) {
      gain.set_range(range->min, range->max, range->step);
      offered = true;
    }
    if (offered && ceg.is_readable()) gain.set_default(ceg.get_default());
  }
  if (!changes.values.none() && gain.is_readable()) gain.set_value(ceg.get_effectivevalue());
  return 1;
}

// ---- Binning and subarray ----

void viewfps::apply_binning_switch(int32_t code) {
  // Brings the panel's binning switch into line with the given code; zero in send means there is
  // nothing to do. The caller uses it in area mode only.
  const int32_t state = m_sensorInfo->get_switchstate(k_binning_switch);
  const bool offered = m_sensorInfo->binning_in_readout();
  const int32_t type = m_sensorInfo->get_sensortype();
  int32_t send = 0;
  if (!offered) {
    // Switch state 0 stands for code 1 and state 1 for code 2, and a command goes out only on a
    // mismatch. Code 2 with state 0 sends 2; code 2 with state 1 sends nothing; a code such as 4
    // never touches the switch.
    if ((code == 1 && state != 0) || (code == 2 && state != 1)) send = code;
  } else if (!is_vertical_binning_type(type) && type != k_type_four_modes &&
             !m_sensorInfo->m_commands.m_SPX.is_supported() && state != 0) {
    send = 1;
  }
  if (send == 0) return;
  m_grabber->set_item1001161(send).ignore();  // the model follows even when the bridge keeps no readout item
  m_sensorInfo->set_binning(send);
}

void viewfps::publish_subarray(bool attributes, bool values) {
  const std::array<uint32_t, 4> indices{prop_index::subarray_hpos, prop_index::subarray_hsize,
                                        prop_index::subarray_vpos, prop_index::subarray_vsize};
  if (attributes) {
    if (m_opening) {
      for (const uint32_t index : indices) {
        property_at(index).set_attribute(fps_attr::device_setting);
        property_at(index).clear_accessflags();
      }
      zyra_property& mode = property_at(prop_index::subarray_mode);
      mode.set_attribute(fps_attr::device_setting);
      mode.clear_accessflags();
      const std::array<int32_t, 2> offOn{propvalue::off_on::off, propvalue::off_on::on};
      mode.set_valuelist(offOn);
    }
    subarraylimits limits{};
    int32_t h = 0;
    int32_t v = 0;
    // If the limits cannot be obtained, the ranges and defaults of the previous pass stay in place
    // and the effective flags are still updated.
    if (get_subarray_limits(limits, h, v).succeeded()) {
      const std::array<std::pair<uint32_t, const int_limits*>, 4> ranges{
          {{prop_index::subarray_hpos, &limits.h_position},
           {prop_index::subarray_vpos, &limits.v_position},
           {prop_index::subarray_hsize, &limits.h_size},
           {prop_index::subarray_vsize, &limits.v_size}}};
      for (const auto& [index, range] : ranges) property_at(index).set_longrange(range->min, range->max, range->step);
      // The size defaults are the largest sizes allowed, which amounts to the whole area; they
      // move with the limits when the binning changes.
      property_at(prop_index::subarray_hsize).set_default(limits.h_size.max);
      property_at(prop_index::subarray_vsize).set_default(limits.v_size.max);
    }
    // The geometry takes effect only once opening is over and the subarray mode is on. Until then
    // the four properties can be read but are marked as without effect.
    const bool effective = !m_opening && value_of(prop_index::subarray_mode) == propvalue::off_on::on;
    for (const uint32_t index : indices) property_at(index).set_effective(effective);
  }
  if (values) {
    // The values come from the region the model holds, not from the host's last request, and are
    // stored even while the subarray is off.
    const fps_region region = m_sensorInfo->get_region();
    property_at(prop_index::subarray_hpos).set_value(region.x);
    property_at(prop_index::subarray_vpos).set_value(region.y);
    property_at(prop_index::subarray_hsize).set_value(region.width);
    property_at(prop_index::subarray_vsize).set_value(region.height);
  }
}

result viewfps::update_binning_group(const group_changes& changes) {
  const bool attributes = !changes.attributes.none();
  const bool values = !changes.values.none();
  zyra_property& binningProperty = property_at(prop_index::binning);
  if (attributes) {
    std::vector<int32_t> codes;
    // The model decides which codes are offered. With 1 and 2 supported the property stays
    // writable; with 1 alone the writable bit is removed again below.
    for (const int32_t code : k_binning_trials) {
      if (m_sensorInfo->is_binning_supported(code)) codes.push_back(code);
    }
    binningProperty.set_attribute(fps_attr::device_setting);
    binningProperty.clear_accessflags();
    binningProperty.set_valuelist(codes);
    if (codes.size() == 1) binningProperty.remove_attribute(prop_attr::writable);
    if (m_opening) {
      int32_t code = 1;
      get_fps_binning(*m_sensorInfo, *this, code);
      binningProperty.set_default(code);
    }
  }
  if (values) {
    if (m_opening) {
      property_at(prop_index::subarray_mode).set_value(propvalue::off_on::off);
      // The view passes itself to get_fps_binning as readout_properties, and binning_value() there
      // reads this same property. It therefore has to hold the default before the call that
      // follows.
      binningProperty.set_value(binningProperty.get_default());
    }
    // Starts at 1, so an unbinned readout is assumed if the call leaves the code untouched.
    int32_t code = 1;
    get_fps_binning(*m_sensorInfo, *this, code);
    if (value_of(prop_index::sensor_mode) == propvalue::sensor_mode::area) apply_binning_switch(code);
    binningProperty.set_value(code);
    binningProperty.set_effective(true);
  }
  // Runs after the binning value is stored, so that the subarray limits are asked for with the new
  // binning in place. Mind the argument order: attributes first, then values.
  publish_subarray(attributes, values);
  if (m_opening) update_capabilities().ignore();  // always succeeds
  return 1;
}

result viewfps::update_imageproc_group(const group_changes& changes) {
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  // A view without an image processing object skips the corrections. The call takes values first
  // and attributes second; both are bools, so a swap would compile unnoticed.
  if ((values || attributes) && m_imageProc) update_imageproc_group_defect(values, attributes);
  return 1;
}

// ---- Image format ----

result viewfps::update_imageformat_group(const group_changes& changes) {
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  image_geometry geometry;
  // Without a valid geometry there is nothing to publish. The group then answers success and keeps
  // its earlier ranges and values, so the later rows, the exposure among them, still get their
  // turn.
  if (get_binned_subarraylimits(geometry.limits, 0, 0).failed()) return 1;
  if (!calc_binned_regions(geometry.limits, geometry.full, geometry.region)) return 1;
  update_pixeltype_values(values, attributes).ignore();  // a view without pixel types keeps none
  imageformat format{};
  get_device_pixelformat(format).ignore();  // every field is set even when the depth is unknown
  // The byte description is made once and shared by the published ranges, the stored sizes and the
  // buffer layout, which keeps the three in agreement.
  geometry.bytes = describe_format(format, 0);
  const image_format_options options{.frameRangesAsImage = true, .bufferRowsAsImage = true};
  if (attributes) {
    // A grabber frame of one size still takes any image up to it: the ranges then begin at 1.
    subarraylimits published = geometry.limits;
    // A fixed width of 1024 is published as 1 to 1024. The change is made on a copy: the geometry
    // stored in the value step keeps the real limits.
    if (published.h_size.min == published.h_size.max) published.h_size.min = 1;
    if (published.v_size.min == published.v_size.max) published.v_size.min = 1;
    publish_size_ranges(*this, published, geometry.bytes, options);
    if (m_opening) {
      // Each producer list has one entry, picked by the same test that picks the value in the
      // opening part below. Change both together, or the value would no longer be in its list.
      const std::array<int32_t, 1> time{has_grabber_frameinfo() ? k_producer_capture_device : k_producer_module};
      const std::array<int32_t, 1> frame{is_grabber_frameinfo_extended() ? k_producer_capture_device
                                                                         : k_producer_module};
      publish_list(property_at(prop_index::time_stamp_producer), time, {.attributes = fps_attr::read_only});
      publish_list(property_at(prop_index::frame_stamp_producer), frame, {.attributes = fps_attr::read_only});
    }
  }
  if (values) {
    store_size_values(*this, geometry);
    store_buffer_layout(*this, geometry, options);
    store_imageformat(geometry.bytes.format, geometry.full, geometry.region, 0).ignore();
    property_at(prop_index::colortype)
        .set_value(geometry.bytes.colour ? propvalue::colortype::rgb : propvalue::colortype::b_w);
    // Only the sample bits of the pixel code are published; the mask strips the rest of the code.
    property_at(prop_index::bit_per_channel).set_value(static_cast<double>(format.code & pixelcode::sample_bits_mask));
    if (m_opening) {
      m_datatype = k_legacy_datatype_mono16;
      m_bitstype = k_bitstype_mono;
      property_at(prop_index::time_stamp_producer)
          .set_value(has_grabber_frameinfo() ? k_producer_capture_device : k_producer_module);
      property_at(prop_index::frame_stamp_producer)
          .set_value(is_grabber_frameinfo_extended() ? k_producer_capture_device : k_producer_module);
    }
  }
  return 1;
}

result viewfps::update_recordbytes_group(const group_changes& changes) {
  // Runs after the image sizes are stored by the other image_format row. The values flag goes
  // first here too, the reverse of publish_subarray.
  update_record_fixedbytes(!changes.values.none(), !changes.attributes.none());
  return 1;
}

}  // namespace zyra
