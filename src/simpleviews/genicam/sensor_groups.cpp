// The sensor groups of the GenICam view: the sensor mode with its line bundle, the sensor's own
// size and pixel pitch, the test patterns and the grabber's primary-buffer size.
#include "simpleviews/genicam/feature_tables.h"
#include "simpleviews/genicam/genicam_view.h"
#include "simpleviews/genicam/group_attributes.h"
#include "simpleviews/genicam/test_pattern.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/setter_guard.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

constexpr int32_t k_areaOnly[] = {propvalue::sensor_mode::area};
// Below the int32_t limit of 2147483647, so a value within this range survives the cast to int32_t
// in set_sensorinfo_property.
constexpr double k_largestPrimaryBuffer = 2000000000;

// Minimum and maximum are both the value and the step is 0, so the range holds one number: a width
// of 2048 gives 2048 to 2048.
void publish_fixed_value(zyra_property& property, double value) {
  property.set_attribute(gc_attr::fixed_value);
  property.set_range(value, value, 0);
  property.set_value(value);
}

}  // namespace

// The mode list and the bundle range are built from the camera only while the view is opening;
// later attribute updates just refresh whether the bundle height is effective. The attribute part
// must come before the value part, which copies the default that was set there.
result viewgenicam::update_sensormode_group(const group_changes& changes) {
  zyra_property& mode = property_at(prop_index::sensor_mode);
  zyra_property& bundle = property_at(prop_index::sensor_mode_line_bundle_height);
  const bool attributes = !changes.attributes.none();
  if (attributes && m_opening) {
    intset modes;
    // On a failed read the set is emptied first, so that area is its only entry whatever was added
    // before the failure. With a count of 1, with_choice then leaves the mode read-only.
    if (!add_enum_codes(*m_grabber, genicam::scan_type, modes)) {
      modes.clear();
      modes.insert(k_areaOnly[0]);
    }
    mode.clear_valuelist();
    mode.set_attribute(gc_attr::with_choice(gc_attr::readable, modes.count() > 1));
    mode.clear_accessflags();
    mode.set_valuelist(modes.values());
    int32_t scan = 0;
    const bool line = get_enum_code(*m_grabber, genicam::scan_type, scan) && scan == propvalue::sensor_mode::line;
    mode.set_default(line ? propvalue::sensor_mode::line : propvalue::sensor_mode::area);
    // The value list has to be in place by now, since this asks whether it holds line. An
    // area-only camera gets no bundle attributes here.
    if (mode.is_validvalue(propvalue::sensor_mode::line)) {
      double min = 0, max = 0, step = 0;
      if (get_int_range(*m_grabber, genicam::height, min, max, step)) {
        // The camera's range can only narrow the one in m_bundle: limits of 1 to 1024 meeting a
        // camera height of 4 to 512 become 4 to 512, while a camera maximum of 4096 would leave
        // 1024.
        if (max < m_bundle.max) m_bundle.max = static_cast<int32_t>(max);
        if (min > m_bundle.min) m_bundle.min = static_cast<int32_t>(min);
        m_bundle.step = static_cast<int32_t>(step);
      }
      bundle.set_attribute(gc_attr::settable);
      bundle.clear_accessflags();
      bundle.set_range(m_bundle.min, m_bundle.max, m_bundle.step);
      double height = 0;
      if (get_int_value(*m_grabber, genicam::height, height)) m_bundle.height = static_cast<int32_t>(height);
      bundle.set_default(m_bundle.height);
    }
  }
  if (attributes && bundle.is_readable()) bundle.set_effective(is_line_sensor());
  if (!changes.values.none() && m_opening) {
    if (mode.is_readable()) mode.set_value(mode.get_default());
    if (bundle.is_readable()) bundle.set_value(m_bundle.height);
  }
  return ZYRA_OK;
}

result viewgenicam::set_linebundleheight(zyra_property& property, double value) {
  if (property.get_id() != property_at(prop_index::sensor_mode_line_bundle_height).get_id()) {
    return ZYRAERR_NOTSUPPORT;
  }
  if (const result writable = check_writable(property); writable.failed()) return writable;
  if (const result valid = check_valid(property, value); valid.failed()) return valid;
  // The camera is written before any cached value changes, so a refused height leaves m_bundle,
  // the property and the subarray as they were.
  if (!set_int_value(*m_grabber, genicam::height, value)) return ZYRAERR_UNREACH;
  m_bundle.height = static_cast<int32_t>(value);
  property.set_value(value);
  zyra_property& vsize = property_at(prop_index::subarray_vsize);
  // A vertical subarray size that the host can read but not write follows an effective bundle
  // height: a bundle of 256 makes it 256. A writable one is left alone.
  if (property.is_effective() && vsize.is_readable() && !vsize.is_writable()) vsize.set_value(value, 0, true);
  m_changes.raise(prop_group::image_format | prop_group::timing | prop_group::subarray | prop_group::trigger);
  return ZYRA_OK;
}

result viewgenicam::update_sensorinfo_group(const group_changes& changes) {
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  if (!values && !attributes) return ZYRA_OK;
  if (m_opening) {
    double width = 0, height = 0;
    if (genicam_get_sensor_size(*m_grabber, width, height)) {
      publish_fixed_value(property_at(prop_index::image_detector_pixel_num_horz), width);
      publish_fixed_value(property_at(prop_index::image_detector_pixel_num_vert), height);
    }
    if (genicam_get_pixel_pitch(*m_grabber, width, height)) {
      publish_fixed_value(property_at(prop_index::image_detector_pixel_width), width);
      publish_fixed_value(property_at(prop_index::image_detector_pixel_height), height);
    }
  }
  zyra_property& intensity = property_at(prop_index::output_intensity);
  zyra_property& kind = property_at(prop_index::test_pattern_kind);
  zyra_property& option = property_at(prop_index::test_pattern_option);
  zyra_property& bufferBytes = property_at(prop_index::primary_buffer_totalbytes);
  if (attributes) {
    intset outputs, kinds;
    if (m_opening && genicam_testpattern_values(*m_grabber, outputs)) {
      // Outputs of {1, 2} make the property writable; a camera without an "Off" entry yields only
      // {2}, and the property is then read-only.
      intensity.set_attribute(gc_attr::with_choice(gc_attr::readable_list, outputs.count() > 1));
      intensity.set_valuelist(outputs.values());
      intensity.set_effective(true);
      int32_t code = 0;
      if (genicam_get_testpattern(*m_grabber, code)) intensity.set_default(code);
      if (genicam_testpattern_kind_values(*m_grabber, kinds)) {
        kind.set_attribute(gc_attr::with_choice(gc_attr::readable_list, kinds.count() > 1));
        kind.clear_accessflags();
        kind.set_valuelist(kinds.values());
        if (genicam_get_testpattern_kind(*m_grabber, code)) kind.set_default(code);
      }
    }
    double min = 0, max = 0, step = 0;
    // Unlike the lists above, this range is read again at every attribute update, and it makes the
    // option writable only if there is more than one value to choose.
    if (get_int_range(*m_grabber, genicam::testpattern_parameter, min, max, step)) {
      option.set_attribute(gc_attr::with_choice(gc_attr::readable_list, max > min));
      option.set_range(min, max, step);
      option.clear_accessflags();
    }
    if (intensity.is_readable()) {
      const bool pattern = intensity.get_int() == output_intensity::testpattern;
      if (kind.is_readable()) kind.set_effective(pattern);
      if (option.is_readable()) option.set_effective(pattern);
    }
    if (m_opening && on_genicam_bridge()) {
      bufferBytes.set_attribute(gc_attr::buffer_bytes);
      bufferBytes.clear_accessflags();
      bufferBytes.set_range(0, k_largestPrimaryBuffer, 1);
      bufferBytes.set_default(0);
      // The host sees the grabber's buffer size only when the camera's options offer it.
      if (!m_device.deviceFlags.has(genicam_device_flag::show_primary_buffer_bytes)) bufferBytes.hide();
    }
  }
  if (values) {
    // The defaults were read from the camera in the attribute part, so copying them gives the host
    // the state found at opening. The option and the buffer size below are read afresh at each
    // value update.
    if (m_opening && intensity.is_readable()) {
      intensity.set_value(intensity.get_default());
      if (kind.is_readable()) kind.set_value(kind.get_default());
    }
    double parameter = 0;
    if (option.is_readable() && get_int_value(*m_grabber, genicam::testpattern_parameter, parameter)) {
      option.set_value(parameter);
    }
    int32_t bytes = 0;
    if (bufferBytes.is_readable() && m_grabber->get_item1001433(&bytes).succeeded()) bufferBytes.set_value(bytes);
  }
  return ZYRA_OK;
}

result viewgenicam::set_sensorinfo_property(zyra_property& property, double value) {
  if (const result writable = check_writable(property); writable.failed()) return writable;
  if (const result valid = check_valid(property, value); valid.failed()) return valid;
  const uint32_t id = property.get_id();
  const int32_t code = static_cast<int32_t>(value);
  if (id == property_at(prop_index::output_intensity).get_id()) {
    // The kind comes from the stored property, so a kind stored while the output was normal
    // reaches the camera here. With a stored kind of 3, switching to 2 writes "GreyFlat" and then
    // "Invert".
    if (!genicam_set_testpattern(*m_grabber, value_of(prop_index::test_pattern_kind), code)) {
      return ZYRAERR_INVALIDPARAM;
    }
  } else if (id == property_at(prop_index::test_pattern_kind).get_id()) {
    // An ineffective kind becomes nullopt, for which genicam_set_testpattern_kind sends nothing
    // and still returns true; the value is then stored below for the next switch-on.
    const pattern_kind_state state = property.is_effective() ? pattern_kind_state{property.get_int()} : std::nullopt;
    if (!genicam_set_testpattern_kind(*m_grabber, state, code)) return ZYRAERR_INVALIDPARAM;
  } else if (id == property_at(prop_index::test_pattern_option).get_id()) {
    if (!set_int_value(*m_grabber, genicam::testpattern_parameter, value)) return ZYRAERR_INVALIDPARAM;
  } else if (id == property_at(prop_index::primary_buffer_totalbytes).get_id()) {
    ZYRA_TRY(m_grabber->set_item1001433(code));
  } else {
    return ZYRAERR_NOTSUPPORT;
  }
  property.set_value(value);
  m_changes.raise(prop_group::system | prop_group::corrections);
  return ZYRA_OK;
}

}  // namespace zyra
