// The register dictionary cameras' properties: the groups that follow a change, the writers by
// group with the trigger setter, the rounding query and the re-read of volatile values.
#include <algorithm>
#include <array>
#include <cmath>

#include "specialline/dictionary_view.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/property_publishing.h"
#include "viewcore/toolkit/setter_guard.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

constexpr flags<prop_attr> k_settable = prop_attr::readable | prop_attr::writable;
constexpr flags<prop_attr> k_rounded = k_settable | prop_attr::round_up;
constexpr flags<prop_attr> k_rounded_readonly = prop_attr::readable | prop_attr::round_up;
constexpr flags<prop_attr> k_volatile = prop_attr::readable | prop_attr::is_volatile;
constexpr flags<prop_attr> k_alive = k_volatile | prop_attr::not_fixed;
constexpr publish_options k_trigger_options{.attributes = k_settable, .access = capture_access::none};

constexpr std::array<int32_t, 1> k_area{propvalue::sensor_mode::area};
constexpr std::array<int32_t, 3> k_sources{propvalue::trigger_source::internal, propvalue::trigger_source::external,
                                           propvalue::trigger_source::software};
constexpr std::array<int32_t, 1> k_normal{propvalue::trigger_mode::normal};
constexpr std::array<int32_t, 2> k_normal_start{propvalue::trigger_mode::normal, propvalue::trigger_mode::start};
constexpr std::array<int32_t, 2> k_actives{propvalue::trigger_active::edge, propvalue::trigger_active::level};
constexpr std::array<int32_t, 2> k_polarities{propvalue::trigger_polarity::negative,
                                              propvalue::trigger_polarity::positive};
constexpr std::array<int32_t, 2> k_global_exposures{propvalue::trigger_global_exposure::delayed,
                                                    propvalue::trigger_global_exposure::global_reset};
constexpr std::array<int32_t, 2> k_alive_states{propvalue::system_alive::offline, propvalue::system_alive::online};

// SENSOR TEMPERATURE: the camera's byte, 151 and above below zero.
constexpr int32_t k_coldest = -50;
constexpr int32_t k_hottest = 150;
constexpr int32_t k_byte_range = 256;

// Register 0019 for TRIGGER GLOBAL EXPOSURE.
constexpr int32_t k_global_exposure_off = 0;
constexpr int32_t k_global_exposure_on = 1;
// Register 0005 for TRIGGER POLARITY.
constexpr int32_t k_polarity_negative = 1;
constexpr int32_t k_polarity_positive = 0;

// The lines a frame carries beyond the exposed ones.
constexpr int32_t k_extra_lines = 2;

constexpr flags<prop_group> k_speed_changes = prop_group::exposure | prop_group::contrast_gain | prop_group::timing;
// The exposure and the frame interval count only while the trigger is internal.
constexpr flags<prop_group> k_trigger_changes = prop_group::trigger | prop_group::exposure | prop_group::timing;
constexpr flags<prop_group> k_format_changes = prop_group::subarray | prop_group::image_format;

int32_t temperature_of(int32_t code) { return code <= k_hottest ? code : code - k_byte_range; }

}  // namespace

const group_updater_row<viewdept43> viewdept43::k_updaters[] = {
    {.groups = prop_group::readout_speed, .update = &viewdept43::update_readout_speed},
    {.groups = prop_group::trigger, .update = &viewdept43::update_trigger_group},
    {.groups = prop_group::exposure, .update = &viewdept43::update_exposure},
    {.groups = prop_group::temperature | prop_group::contrast_gain, .update = &viewdept43::update_temperature_and_gain},
    {.groups = prop_group::subarray, .update = &viewdept43::update_subarray_group},
    {.groups = prop_group::corrections, .update = &viewdept43::update_imageproc},
    {.groups = prop_group::timing, .update = &viewdept43::update_frame_interval},
    {.groups = prop_group::image_format | prop_group::back_focus, .update = &viewdept43::update_imageformat_group},
    {.groups = prop_group::output_data, .update = &viewdept43::update_orientation},
    {.groups = prop_group::system, .update = &viewdept43::update_system},
};

const group_setter_row<viewdept43> viewdept43::k_setters[] = {
    {.groups = prop_group::sensor_mode, .set = &viewdept43::set_sensor_mode},
    {.groups = prop_group::trigger, .set = &viewdept43::set_trigger_property},
    {.groups = prop_group::exposure, .set = &viewdept43::set_exposure},
    {.groups = prop_group::contrast_gain, .set = &viewdept43::set_gain},
    {.groups = prop_group::subarray, .set = &viewdept43::set_subarray_property},
    {.groups = prop_group::readout_speed, .set = &viewdept43::set_readout_speed},
    {.groups = prop_group::corrections, .set = &viewdept43::set_imageproc},
    {.groups = prop_group::output_data, .set = &viewdept43::set_orientation},
    {.groups = prop_group::timing, .set = &viewdept43::set_frame_interval},
    {.groups = prop_group::image_format, .set = &viewdept43::set_pixel_type},
    {.groups = prop_group::back_focus, .set = &viewdept43::set_device_checked},
};

// ---- Applying changes ----

result viewdept43::update_changedgroups() {
  const group_changes changes = take_group_changes(*this);
  if (m_opening) {
    zyra_property& mode = property_at(prop_index::sensor_mode);
    publish_list(
        mode, k_area,
        {.attributes = prop_attr::readable, .access = capture_access::none, .initial = propvalue::sensor_mode::area});
    mode.set_value(propvalue::sensor_mode::area);
  }
  run_group_updaters<viewdept43>(*this, changes, k_updaters).ignore();  // none of them fails
  return ZYRA_OK;
}

result viewdept43::update_readout_speed(const group_changes& changes) {
  if (!m_dictionary->has_readout_speed()) return ZYRA_OK;
  zyra_property& speed = property_at(prop_index::readout_speed);
  if (m_opening || !changes.attributes.none()) {
    uint32_t attribute = 0;
    int32_t min = 0;
    int32_t max = 0;
    int32_t step = 0;
    if (m_dictionary->get_readout_speed_attr(attribute).succeeded() &&
        m_dictionary->get_readout_speed_range(min, max, step).succeeded()) {
      publish_range(speed, {.min = static_cast<double>(min), .max = static_cast<double>(max), .step = 1},
                    {.attributes = flags<prop_attr>::from_word(attribute), .access = capture_access::none});
    }
  }
  if (!changes.values.none()) {
    int32_t value = 0;
    if (m_dictionary->get_readout_speed(true, value).succeeded()) speed.set_value(value);
  }
  return ZYRA_OK;
}

result viewdept43::update_trigger_group(const group_changes& changes) {
  zyra_property& source = property_at(prop_index::trigger_source);
  zyra_property& mode = property_at(prop_index::trigger_mode);
  zyra_property& active = property_at(prop_index::trigger_active);
  zyra_property& polarity = property_at(prop_index::trigger_polarity);
  zyra_property& global = property_at(prop_index::trigger_global_exposure);
  const bool startTrigger = m_dictionary->has_start_trigger();
  if (m_opening) {
    publish_list(source, k_sources, k_trigger_options);
    source.set_value(propvalue::trigger_source::internal);
    publish_list(mode, startTrigger ? std::span<const int32_t>(k_normal_start) : std::span<const int32_t>(k_normal),
                 k_trigger_options);
    mode.set_value(propvalue::trigger_mode::normal);
    publish_list(active, k_actives, k_trigger_options);
    active.set_value(propvalue::trigger_active::edge);
    publish_list(
        polarity, k_polarities,
        {.attributes = k_settable, .access = capture_access::none, .initial = propvalue::trigger_polarity::positive});
    publish_list(global, k_global_exposures, k_trigger_options);
    global.set_value(propvalue::trigger_global_exposure::delayed);
  }
  if (changes.values.none()) return ZYRA_OK;
  const int32_t s = m_dictionary->get_trigger_source();
  const int32_t m = m_dictionary->get_trigger_mode();
  const bool start = m == k_mode_start;
  if (!start) {
    mode.set_value(propvalue::trigger_mode::normal);
    mode.set_effective(true);
  } else if (startTrigger) {
    mode.set_value(propvalue::trigger_mode::start);
    mode.set_effective(true);
  } else {
    mode.set_effective(false);
  }
  // While START waits for its trigger the source may change under the host: it is read again.
  source.add_attribute(prop_attr::is_volatile);
  if (!(start && startTrigger)) source.remove_attribute(prop_attr::is_volatile);
  const auto plain_edge = [&] {
    active.set_value(propvalue::trigger_active::edge);
    global.set_value(propvalue::trigger_global_exposure::delayed);
  };
  // The edge or level chosen before the external trigger comes on is kept and sent with it; the
  // polarity and the global exposure go only to a camera on its external trigger, and are not
  // writable before then, nor the activation while START holds the trigger kind.
  const bool external = s == k_source_external;
  const auto writable_while = [](zyra_property& property, bool takes) {
    if (takes) {
      property.add_attribute(prop_attr::writable);
    } else {
      property.remove_attribute(prop_attr::writable);
    }
  };
  if (s == k_source_internal || s == k_source_software) {
    global.set_value(propvalue::trigger_global_exposure::delayed);
    active.set_effective(false);
    global.set_effective(false);
    polarity.set_effective(false);
  } else if (external) {
    polarity.set_effective(true);
    active.set_effective(!start);
    global.set_effective(!start);
    if (start && startTrigger) plain_edge();
  }
  writable_while(active, !(external && start));
  writable_while(global, external && !start);
  writable_while(polarity, external);
  const int32_t shown = m_dictionary->written(d43reg::trigger_polarity) != 0 ? propvalue::trigger_polarity::negative
                                                                             : propvalue::trigger_polarity::positive;
  polarity.set_value(shown);
  if (m_opening) polarity.set_default(shown);
  return ZYRA_OK;
}

result viewdept43::update_exposure(const group_changes& changes) {
  const exposure_timing timing = m_dictionary->get_timing();
  zyra_property& exposure = property_at(prop_index::exposure_time);
  if (!changes.attributes.none()) {
    publish_range(exposure, {.min = timing.shortest(), .max = timing.longest(), .step = timing.unit},
                  {.attributes = k_rounded});
  }
  if (!changes.values.none()) {
    const double t = m_dictionary->get_exposure();
    exposure.set_default(t);
    exposure.set_value(t);
    exposure.set_effective(is_triggersource_internal());
  }
  return ZYRA_OK;
}

result viewdept43::update_temperature_and_gain(const group_changes& changes) {
  if (!m_opening) return ZYRA_OK;
  zyra_property& temperature = property_at(prop_index::sensor_temperature);
  // Its value is read from the camera whenever the host asks for it.
  publish_range(temperature, {.min = k_coldest, .max = k_hottest, .step = 1}, {.attributes = k_volatile, .initial = 0});
  temperature.disable_range_clamp();  // the camera's codes reach below the offered range
  zyra_property& gain = property_at(prop_index::contrast_gain);
  if (changes.attributes.has(prop_group::contrast_gain)) {
    gain.set_type(prop_type::real);
    publish_range(gain,
                  {.min = m_dictionary->get_gain_min(),
                   .max = m_dictionary->get_gain_max(),
                   .step = m_dictionary->get_gain_step()},
                  {.attributes = k_rounded});
  }
  if (changes.values.has(prop_group::contrast_gain)) {
    const double value = m_dictionary->gain_of_code(m_dictionary->get_gain_code());
    gain.set_default(value);
    gain.set_value(value);
  }
  return ZYRA_OK;
}

result viewdept43::update_imageproc(const group_changes& changes) {
  update_imageproc_group_defect(!changes.values.none(), !changes.attributes.none());
  return ZYRA_OK;
}

result viewdept43::update_frame_interval(const group_changes& changes) {
  const exposure_timing timing = m_dictionary->get_timing();
  const double t = m_dictionary->get_exposure();
  zyra_property& interval = property_at(prop_index::internal_frame_interval);
  zyra_property& rate = property_at(prop_index::internal_frame_rate);
  const double shortest = (timing.firstTerm + timing.secondTerm) * timing.lineTime + timing.offset;
  const double longest = (timing.secondTerm + timing.span) * timing.lineTime + timing.offset;
  // Publishing makes them effective; that follows the trigger only when their attributes change.
  const bool intervalEffective = interval.is_effective();
  const bool rateEffective = rate.is_effective();
  publish_range(interval, {.min = shortest, .max = longest, .step = timing.lineTime},
                {.attributes = k_rounded_readonly});
  publish_range(rate, {.min = 1.0 / longest, .max = 1.0 / shortest, .step = 1.0 / longest},
                {.attributes = k_rounded_readonly});
  const int32_t lines =
      is_on(prop_index::subarray_mode) ? m_dictionary->written(d43reg::subarray_lines) : m_dictionary->get_height();
  const double period = std::max((lines + k_extra_lines) * timing.lineTime, t);
  interval.set_value(period);
  rate.set_value(1.0 / period);
  if (!changes.attributes.none()) {
    interval.set_effective(is_triggersource_internal());
    rate.set_effective(is_triggersource_internal());
  } else if (!m_opening) {
    interval.set_effective(intervalEffective);
    rate.set_effective(rateEffective);
  }
  return ZYRA_OK;
}

result viewdept43::update_orientation(const group_changes& changes) {
  return apply_orientation(!changes.values.none(), !changes.attributes.none());
}

result viewdept43::update_system(const group_changes&) {
  if (!m_opening) return ZYRA_OK;
  zyra_property& alive = property_at(prop_index::system_alive);
  publish_list(alive, k_alive_states, {.attributes = k_alive, .initial = propvalue::system_alive::online});
  alive.set_value(propvalue::system_alive::online);
  return ZYRA_OK;
}

// ---- Writing ----

result viewdept43::set_propertyvalue(zyra_property* property, uint32_t element, double value) {
  if (property == nullptr) return ZYRAERR_INVALIDPROPERTY;
  if (property->get_attribute().has(prop_attr::round_up))
    value = std::clamp(value, property->get_min(), property->get_max());
  const std::optional<result> answer = set_by_group<viewdept43>(*this, k_setters, *property, element, value);
  if (!answer) return ZYRAERR_UNREACH;
  ZYRA_TRY(*answer);
  return viewgrab::set_propertyvalue(property, element, value);
}

namespace {

result check_property(const zyra_property& property, double value) {
  ZYRA_TRY(check_writable(property));
  return check_valid(property, value);
}

bool same_whole(const zyra_property& property, double value) {
  return static_cast<int32_t>(value) == property.get_int();
}

}  // namespace

result viewdept43::set_sensor_mode(zyra_property& property, uint32_t, double value) {
  ZYRA_TRY(check_property(property, value));
  return same_whole(property, value) ? result{ZYRA_OK} : result{ZYRAERR_UNREACH};
}

result viewdept43::set_trigger_property(zyra_property& property, uint32_t, double value) {
  ZYRA_TRY(check_property(property, value));
  if (same_whole(property, value)) return ZYRA_OK;
  const auto x = static_cast<int32_t>(value);
  const bool external = property_at(prop_index::trigger_source).get_int() == propvalue::trigger_source::external;
  const bool normal = property_at(prop_index::trigger_mode).get_int() == propvalue::trigger_mode::normal;
  const auto active_code = [](int32_t active) -> std::optional<int32_t> {
    if (active == propvalue::trigger_active::edge) return k_active_edge;
    if (active == propvalue::trigger_active::level) return k_active_level;
    return std::nullopt;
  };
  if (is_property(property, prop_index::trigger_source)) {
    if (x == propvalue::trigger_source::internal) {
      ZYRA_TRY(m_dictionary->set_trigger_source(k_source_internal));
      if (m_dictionary->has_start_trigger() && m_dictionary->is_acquiring()) {
        m_dictionary->stop_acquisition();
        ZYRA_TRY(m_dictionary->start_acquisition());
        m_grabber->fire_trigger(0).ignore();  // the camera runs all the same
      }
    } else if (x == propvalue::trigger_source::software) {
      ZYRA_TRY(m_dictionary->set_trigger_source(k_source_software));
    } else if (x == propvalue::trigger_source::external) {
      ZYRA_TRY(m_dictionary->set_trigger_source(k_source_external));
      if (normal) {
        const std::optional<int32_t> active = active_code(property_at(prop_index::trigger_active).get_int());
        if (active) ZYRA_TRY(m_dictionary->set_trigger_active(*active));
      }
    } else {
      return ZYRAERR_INVALIDVALUE;
    }
  } else if (is_property(property, prop_index::trigger_mode)) {
    if (x == propvalue::trigger_mode::normal) {
      ZYRA_TRY(m_dictionary->set_trigger_mode(k_mode_normal));
    } else if (x == propvalue::trigger_mode::start) {
      ZYRA_TRY(m_dictionary->set_trigger_mode(k_mode_start));
    } else {
      return ZYRAERR_INVALIDVALUE;
    }
  } else if (is_property(property, prop_index::trigger_active)) {
    if (external && normal) {
      const std::optional<int32_t> active = active_code(x);
      if (!active) return ZYRAERR_INVALIDVALUE;
      ZYRA_TRY(m_dictionary->set_trigger_active(*active));
    }
  } else if (is_property(property, prop_index::trigger_polarity)) {
    if (external) {
      if (x != propvalue::trigger_polarity::negative && x != propvalue::trigger_polarity::positive)
        return ZYRAERR_INVALIDVALUE;
      const int32_t code = x == propvalue::trigger_polarity::negative ? k_polarity_negative : k_polarity_positive;
      if (!m_dictionary->write(d43reg::trigger_polarity, code)) return ZYRAERR_CAMERAWRITEFAIL;
    }
  } else if (is_property(property, prop_index::trigger_global_exposure)) {
    if (external && normal) {
      int32_t code = 0;
      if (x == propvalue::trigger_global_exposure::none || x == propvalue::trigger_global_exposure::delayed) {
        code = k_global_exposure_off;
      } else if (x == propvalue::trigger_global_exposure::emulate ||
                 x == propvalue::trigger_global_exposure::global_reset) {
        code = k_global_exposure_on;
      } else {
        return ZYRAERR_NOTSUPPORT;
      }
      if (!m_dictionary->write(d43reg::global_exposure, code)) return ZYRAERR_NOTSUPPORT;
    }
  } else {
    return ZYRAERR_UNREACH;
  }
  property.set_value(value);
  m_changes.raise(k_trigger_changes);
  return ZYRA_OK;
}

result viewdept43::set_exposure(zyra_property& property, uint32_t, double value) {
  ZYRA_TRY(check_property(property, value));
  if (value == property.get_elementvalue(0)) return ZYRA_OK;
  if (!is_property(property, prop_index::exposure_time)) return ZYRAERR_NOTSUPPORT;
  if (!property.is_effective()) return ZYRA_OK;  // the trigger times the exposure
  if (m_dictionary->set_exposure(value).failed()) return ZYRAERR_NOTSUPPORT;
  property.set_value(value);
  return ZYRA_OK;
}

result viewdept43::set_gain(zyra_property& property, uint32_t, double value) {
  ZYRA_TRY(check_property(property, value));
  if (value == property.get_elementvalue(0)) return ZYRA_OK;
  if (!is_property(property, prop_index::contrast_gain)) return ZYRAERR_NOTSUPPORT;
  if (!m_dictionary->set_gain(value)) return ZYRAERR_NOTSUPPORT;
  property.set_value(value);
  return ZYRA_OK;
}

result viewdept43::set_readout_speed(zyra_property& property, uint32_t, double value) {
  ZYRA_TRY(check_property(property, value));
  if (same_whole(property, value)) return ZYRA_OK;
  if (!is_property(property, prop_index::readout_speed)) return ZYRAERR_INVALIDPROPERTY;
  ZYRA_TRY(m_dictionary->set_readout_speed(static_cast<int32_t>(value)));
  // The exposure unit follows the speed: the same time is a new count.
  static_cast<void>(m_dictionary->set_exposure(property_at(prop_index::exposure_time).get_elementvalue(0)));
  property.set_value(value);
  m_changes.raise(k_speed_changes);
  return ZYRA_OK;
}

result viewdept43::set_imageproc(zyra_property& property, uint32_t, double value) {
  return set_imageproc_property(&property, value);
}

result viewdept43::set_orientation(zyra_property& property, uint32_t, double value) {
  return set_outputdata_orientation(&property, value);
}

result viewdept43::set_frame_interval(zyra_property& property, uint32_t, double value) {
  ZYRA_TRY(check_property(property, value));
  zyra_property& interval = property_at(prop_index::internal_frame_interval);
  zyra_property& rate = property_at(prop_index::internal_frame_rate);
  const bool isInterval = is_property(property, prop_index::internal_frame_interval);
  if (!isInterval && !is_property(property, prop_index::internal_frame_rate)) return ZYRAERR_NOTSUPPORT;
  if (value == 0 || !std::isfinite(value)) return ZYRAERR_INVALIDPARAM;
  interval.set_value(isInterval ? value : 1.0 / value);
  rate.set_value(isInterval ? 1.0 / value : value);
  return ZYRA_OK;
}

result viewdept43::set_pixel_type(zyra_property& property, uint32_t, double value) {
  ZYRA_TRY(check_property(property, value));
  if (!is_property(property, prop_index::image_pixel_type)) return ZYRAERR_NOPROPERTYID;
  ZYRA_TRY(set_datatype(pixeltype_to_datatypebit(value)));
  m_changes.raise(k_format_changes);
  property.set_value(value);
  update_capabilities().ignore();  // fixed words
  return ZYRA_OK;
}

result viewdept43::set_device_checked(zyra_property& property, uint32_t, double value) {
  ZYRA_TRY(check_property(property, value));
  return same_whole(property, value) ? result{ZYRA_OK} : result{ZYRAERR_CAMERAWRITEFAIL};
}

// ---- Queries and re-reads ----

result viewdept43::query_propertyvalue(zyra_property* property, double& value, int32_t option) {
  if (property != nullptr && is_property(*property, prop_index::exposure_time))
    return m_dictionary->round_exposure(value, option);
  return viewgrab::query_propertyvalue(property, value, option);
}

result viewdept43::read_propertyvalue(zyra_property* property, uint32_t) {
  if (property == nullptr) return ZYRAERR_INVALIDPROPERTY;
  switch (property->get_group()) {
    case prop_group::trigger:
      if (!is_property(*property, prop_index::trigger_source)) return ZYRAERR_NOTSUPPORT;
      if (m_dictionary->get_trigger_mode() != k_mode_start) {
        property->set_value(propvalue::trigger_source::internal);
        property->remove_attribute(prop_attr::is_volatile);
      }
      return ZYRA_OK;
    case prop_group::temperature:
      if (!is_property(*property, prop_index::sensor_temperature)) return ZYRAERR_NOTSUPPORT;
      if (const std::optional<int32_t> code = m_dictionary->read(d43reg::sensor_temperature))
        property->set_value(temperature_of(*code));
      return ZYRA_OK;  // a failed read keeps the temperature last read
    case prop_group::system:
      return update_systemalive(property);
    case prop_group::camera_status:
      return update_calibstatus(property);
    default:
      return ZYRAERR_NOTIMPLEMENT;
  }
}

}  // namespace zyra
