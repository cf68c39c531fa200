// The binning group's set: the checks of a new binning, subarray or region value, the readout
// classes that have a set of their own, and the common path that sends what the property needs,
// the binning commands of the model's readout class, the subarray again and the exposure counts
// that depend on the readout format. A failed send gives the property its old value back;
// commands already sent stay sent.
#include <algorithm>
#include <array>
#include <cmath>

#include "base/whole_number.h"
#include "vexa/commands/letter_tests.h"
#include "vexa/features/binning_group.h"
#include "vexa/features/shared_commands.h"
#include "vexa/features/subarray_commands.h"
#include "viewcore/device_values.h"

namespace zyra {
namespace {

// Readout classes with a set of their own, or a rule of their own in the common path.
constexpr int32_t k_classStoreOnly = 1;
constexpr int32_t k_classIndependentA = 10;
constexpr int32_t k_classIndependentB = 11;
constexpr int32_t k_classLetterPairs = 20;
constexpr int32_t k_classTwoViewShared = 33;
constexpr int32_t k_classTwoView = 34;
constexpr int32_t k_classSarRegion = 8;
constexpr int32_t k_classVerticalHln = 30;

constexpr int32_t k_typeLineBinning = 88;

size_t index_of(const group_context& context, const zyra_property& property) {
  for (size_t index = 0; index < property_slot_count; ++index) {
    if (context.property(index) == &property) return index;
  }
  return property_slot_count;
}

}  // namespace

zyra_property& binning_group::prop(size_t index) const {
  zyra_property* property = m_context.property(index);
  return property != nullptr ? *property : m_absent;
}

int32_t binning_group::value_of(size_t index) const { return prop(index).get_int(); }

bool binning_group::subarray_on() const { return value_of(prop_index::subarray_mode) == propvalue::off_on::on; }

result binning_group::read(zyra_property& /*property*/, int32_t /*option*/) { return ZYRAERR_NOTIMPLEMENT; }

result binning_group::update(const group_changes& changes) {
  const bool values = changes.values.has(prop_group::subarray);
  const bool attributes = changes.attributes.has(prop_group::subarray);
  const region_targets targets = find_targets();
  if (attributes) {
    if (update_binning_by_model() == binning_rows::nothing_offered) return ZYRA_OK;
    update_subarray_attributes(targets);
  }
  if (values) {
    update_shiftroi_values(targets);
    if (is_initial_build()) update_subarray_mode_value(targets);
    update_independent_values();
    update_binning_value();
    if (is_initial_build()) take_subarray_from_camera(targets);
    align_for_extra_pixel_type(targets);
    apply_targets_to_commands(targets);
  }
  copy_back(targets);
  return ZYRA_OK;
}

result binning_group::set(zyra_property& property, int32_t option, double value) {
  ZYRA_TRY(check_set_request(property, value));
  int32_t status = 0;
  ZYRA_TRY(m_context.view.get_capturestatus(status, true));
  if (status == capture_status_busy) return ZYRAERR_BUSY;
  // Prepared for capture: the readout format may not change now.
  if (status == capture_status_ready) return ZYRAERR_NOTSTABLE;
  const int32_t readout = m_context.camera.get_readout_class();
  if (readout == k_classStoreOnly) {
    if (property.get_value() == value) return ZYRA_OK;
    property.set_value(value);
    const flags<prop_group> moved = prop_group::subarray | prop_group::timing | prop_group::image_format;
    m_context.changes.raise(moved, moved);
    return ZYRA_OK;
  }
  ZYRA_TRY(check_subarray_fits(property, value));
  switch (readout) {
    case k_classIndependentA:
    case k_classIndependentB:
      return set_class10(property, value);
    case k_classLetterPairs:
      return set_class20(property, value);
    case k_classTwoViewShared:
      return set_split_class(property, option, value, false);
    case k_classTwoView:
      return set_split_class(property, option, value, true);
    default:
      return set_common(property, value);
  }
}

// While the subarray is on, the new window and digital binning must fit the sensor.
result binning_group::check_subarray_fits(const zyra_property& property, double value) {
  if (!subarray_on() || m_context.properties.is_split(prop_index::subarray_hpos)) return ZYRA_OK;
  const auto current = [&](size_t index) {
    const zyra_property& p = prop(index);
    // Whole 32-bit values, so that the sums below cannot overflow whatever the host sent.
    return int64_t{truncated_int(&p == &property ? value : p.get_value())};
  };
  const int64_t hpos = current(prop_index::subarray_hpos);
  const int64_t hsize = current(prop_index::subarray_hsize);
  const int64_t vpos = current(prop_index::subarray_vpos);
  const int64_t vsize = current(prop_index::subarray_vsize);
  const int64_t digital_h = current(prop_index::digitalbinning_horz);
  const int64_t digital_v = current(prop_index::digitalbinning_vert);
  if (digital_h > 0 && hsize % digital_h != 0) return ZYRAERR_INVALIDSUBARRAY;
  if (digital_v > 0 && vsize % digital_v != 0) return ZYRAERR_INVALIDSUBARRAY;
  const viewgrab& view = m_context.view;
  if (hpos + hsize > view.m_sensorWidth || vpos + vsize > view.m_sensorHeight) return ZYRAERR_INVALIDSUBARRAY;
  return ZYRA_OK;
}

// The property's own send, and what else its change needs.
result binning_group::set_common(zyra_property& property, double value) {
  if (property.get_value() == value) return ZYRA_OK;
  const double old_value = property.get_value();
  property.set_value(value);
  vexa_camstate& c = m_context.camera;
  const int32_t readout = c.get_readout_class();
  const size_t index = index_of(m_context, property);
  set_needs needs;
  result sent = ZYRA_OK;
  switch (index) {
    case prop_index::binning_horz:
      sent = set_long_command_from_property(m_context.sends, property, 0, c.m_cmdSHB, value);
      needs.subarray = true;
      break;
    case prop_index::binning_vert:
      if (readout != k_classVerticalHln) {
        sent = set_long_command_from_property(m_context.sends, property, 0, c.m_cmdSVB, value);
        needs = {.subarray = true, .binning = c.m_typeCode == k_typeLineBinning};
      } else if (value_of(prop_index::binning_independent) == propvalue::off_on::on) {
        sent = set_long_command_from_property(m_context.sends, property, 0, c.m_cmdSVB, value);
        if (sent.succeeded()) apply_hln_minimum(readout, static_cast<int32_t>(value));
        needs.subarray = true;
      }
      break;
    case prop_index::subarray_hpos:
    case prop_index::subarray_hsize:
      sent = apply_subarray_h(m_context, value_of(prop_index::subarray_hpos), value_of(prop_index::subarray_hsize));
      needs.moved = true;
      break;
    case prop_index::subarray_vpos:
    case prop_index::subarray_vsize:
      sent = apply_subarray_v(m_context, value_of(prop_index::subarray_vpos), value_of(prop_index::subarray_vsize));
      needs.moved = true;
      break;
    case prop_index::partial_area_vpos:
    case prop_index::partial_area_vsize:
      sent = set_partial_area_v(m_context, value_of(prop_index::partial_area_vpos),
                                value_of(prop_index::partial_area_vsize));
      break;
    case prop_index::number_of_multiline:
      set_multiline_count(static_cast<int32_t>(value));
      break;
    case prop_index::subarray_mode:
      sent = set_subarray_mode(value);
      needs = {.subarray = sent.succeeded(), .binning = sent.succeeded(), .moved = sent.succeeded()};
      break;
    case prop_index::binning_independent:
      if (readout == k_classVerticalHln) {
        sent = set_independent_class30(property, value);
        needs.subarray = true;
        break;
      }
      [[fallthrough]];
    default:
      if (is_multiline_property(property)) {
        mark_line_map();
        break;
      }
      needs = {.subarray = true, .binning = true, .moved = true};
      break;
  }
  if (sent.failed()) {
    property.set_value(old_value);
    return sent;
  }
  return apply_after_set(property, old_value, needs);
}

// The line map goes out with the pending commands, and only in MULTI LINE, where the camera
// reads it. "EMP" is another command: its value is not the map's.
void binning_group::mark_line_map() {
  if (m_context.view.get_sensor_mode() == propvalue::sensor_mode::multi_line) {
    m_context.camera.m_cmdMBS.m_state.set(cmd_state::pending);
  }
}

void binning_group::set_multiline_count(int32_t count) {
  m_context.camera.m_multilineCount = count;
  mark_line_map();
  const bool multi_line = m_context.view.get_sensor_mode() == propvalue::sensor_mode::multi_line;
  zyra_property& number = prop(prop_index::number_of_multiline);
  number.set_effective(multi_line);
  const auto last = static_cast<int32_t>(std::min<double>(number.get_max(), k_multiline_regions));
  for (int32_t j = 0; j < last; ++j) {
    const bool used = multi_line && j < count;
    prop(prop_index::multiline_vpos + static_cast<size_t>(j)).set_effective(used);
    prop(prop_index::multiline_vsize + static_cast<size_t>(j)).set_effective(used);
  }
}

result binning_group::set_subarray_mode(double value) {
  if (static_cast<int32_t>(value) == propvalue::off_on::on) {
    ZYRA_TRY(m_context.view.apply_subarray());
    const vexa_camstate& c = m_context.camera;
    if (int64_t{value_of(prop_index::subarray_hpos)} + value_of(prop_index::subarray_hsize) > c.m_sensorWidth ||
        int64_t{value_of(prop_index::subarray_vpos)} + value_of(prop_index::subarray_vsize) > c.m_sensorHeight) {
      return ZYRAERR_INVALIDSUBARRAY;
    }
  }
  // The grabber's full-width item follows the window; the camera's own commands decide the frame.
  if (prop(prop_index::attach_buffer_target).is_readable()) update_fullwidth_grabber_item(m_context).ignore();
  return ZYRA_OK;
}

// Class 30 keeps "SVB" at 1 while the binning is symmetric.
result binning_group::set_independent_class30(zyra_property& property, double value) {
  const int32_t factor = static_cast<int32_t>(value) == propvalue::off_on::on ? value_of(prop_index::binning_vert) : 1;
  ZYRA_TRY(m_context.commands.set_command_value(m_context.camera.m_cmdSVB, factor));
  property.set_value(value);
  apply_hln_minimum(k_classVerticalHln, factor);
  return ZYRA_OK;
}

result binning_group::apply_after_set(zyra_property& property, double old_value, set_needs needs) {
  vexa_camstate& c = m_context.camera;
  bool in_subarray = subarray_on();
  if (c.get_readout_class() == k_classSarRegion) apply_pending_region(in_subarray);
  if (needs.moved && in_subarray && c.m_capFlags.has(capability::full_frame_is_no_subarray)) {
    const cmd_char& readout_letter = c.m_cmdSSM.is_supported() ? c.m_cmdSSM : c.m_cmdSMD;
    if (is_default_full_frame()) {
      in_subarray = false;
      if (letter_is(readout_letter, 'A')) needs.binning = true;
    } else if (!letter_is(readout_letter, 'A')) {
      needs.binning = true;
    }
  }
  if (needs.moved && in_subarray && c.m_readbackFlags.has(readback_option::subarray_readback)) needs.binning = true;
  bool skip_window = false;
  if (needs.binning) {
    if (result sent = apply_binning_commands(in_subarray, skip_window); sent.failed()) {
      property.set_value(old_value);
      return sent;
    }
    if (c.m_capFlags.has(capability::fbl_on_vertical_change)) c.m_cmdFBL.m_state.set(cmd_state::range_reread);
  }
  if (needs.subarray && !skip_window) {
    if (result sent = apply_window_again(in_subarray); sent.failed()) {
      property.set_value(old_value);
      return sent;
    }
  }
  return finish_set(property, old_value);
}

// HPOS and VPOS at their minimum, HSIZE and VSIZE at their default.
bool binning_group::is_default_full_frame() const {
  const zyra_property& hpos = prop(prop_index::subarray_hpos);
  const zyra_property& vpos = prop(prop_index::subarray_vpos);
  const zyra_property& hsize = prop(prop_index::subarray_hsize);
  const zyra_property& vsize = prop(prop_index::subarray_vsize);
  return hpos.get_value() == hpos.get_min() && vpos.get_value() == vpos.get_min() &&
         hsize.get_value() == hsize.get_default() && vsize.get_value() == vsize.get_default();
}

// Readout class 8 reads its window and binning from "SAR", which goes out with the flush.
void binning_group::apply_pending_region(bool in_subarray) {
  vexa_camstate& c = m_context.camera;
  const zyra_property& hpos = prop(prop_index::subarray_hpos);
  const zyra_property& vpos = prop(prop_index::subarray_vpos);
  const zyra_property& hsize = prop(prop_index::subarray_hsize);
  const zyra_property& vsize = prop(prop_index::subarray_vsize);
  sar_area area{.hpos = static_cast<int32_t>(hpos.get_min()),
                .vpos = static_cast<int32_t>(vpos.get_min()),
                .hsize = static_cast<int32_t>(hsize.get_max()),
                .vsize = static_cast<int32_t>(vsize.get_max()),
                .binning = value_of(prop_index::binning)};
  if (in_subarray) {
    area.hpos = hpos.get_int();
    area.vpos = vpos.get_int();
    area.hsize = hsize.get_int();
    area.vsize = vsize.get_int();
  }
  m_context.commands.store_region5_pending(c.m_cmdSAR, area);
}

// The window the binning reads: the subarray where it takes effect, else the full frame.
result binning_group::apply_window_again(bool in_subarray) {
  update_subarray_effective();
  const auto pick = [&](size_t index, bool size) {
    const zyra_property& p = prop(index);
    if (in_subarray && p.is_effective()) return p.get_int();
    return size ? static_cast<int32_t>(p.get_default()) : 0;
  };
  apply_subarray_v(m_context, pick(prop_index::subarray_vpos, false), pick(prop_index::subarray_vsize, true)).ignore();
  return apply_subarray_h(m_context, pick(prop_index::subarray_hpos, false), pick(prop_index::subarray_hsize, true));
}

// The exposure follows the new readout, the frame bundle falls back to single frames, and the
// groups that depend on the readout format are brought up to date.
result binning_group::finish_set(zyra_property& property, double old_value) {
  vexa_camstate& c = m_context.camera;
  if (m_context.facts.capture_settings().keepExposureOnReadoutChange) {
    if (result sent = reapply_exposure_counts(m_context); sent.failed()) {
      property.set_value(old_value);
      return sent;
    }
  }
  ZYRA_TRY(end_frame_bundle(false));
  m_context.changes.raise(prop_group::exposure | prop_group::subarray | prop_group::timing | prop_group::image_format,
                          prop_group::exposure | prop_group::subarray);
  c.update_countranges();
  return ZYRA_OK;
}

// A binning or subarray change ends a frame bundle: one of kind 1 on the camera through "OMD";
// on the split-view sensors one of kind 2 in the property alone.
result binning_group::end_frame_bundle(bool split_view) {
  vexa_camstate& c = m_context.camera;
  static constexpr std::array<cmdcharvalue, 2> k_bundleLetters = {{{'A', 1}, {'B', 2}}};
  static constexpr std::array<cmdcharvalue, 2> k_bundleLettersL = {{{'A', 1}, {'L', 2}}};
  zyra_property& bundle = prop(prop_index::framebundle_mode);
  result sent = ZYRA_OK;
  if (c.m_frameBundleKind == frame_bundle_kind::one) {
    if (bundle.get_int() == propvalue::off_on::on) {
      const bool by_l = !split_view && offers(c.m_cmdOMD, 'L');
      sent = set_char_command_from_property(m_context.sends, bundle, c.m_cmdOMD, propvalue::off_on::off,
                                            by_l ? k_bundleLettersL : k_bundleLetters);
    }
  } else if (split_view && c.m_frameBundleKind == frame_bundle_kind::two) {
    bundle.set_value(propvalue::off_on::off);
  } else {
    return ZYRA_OK;
  }
  m_context.changes.raise(no_groups, prop_group::image_format | prop_group::frame_bundle);
  return sent;
}

}  // namespace zyra
