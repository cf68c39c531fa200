// The binning and subarray group, and the readout-speed group: what the camera offers at the
// current binning, the subarray written to the camera (the bridge's rectangle block, or the
// two-view registers), and the readout speeds.
#include <algorithm>

#include "iidc/iidc_groups.h"
#include "viewcore/device_values.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/property_publishing.h"
#include "viewcore/toolkit/setter_guard.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

constexpr flags<prop_attr> k_choice = prop_attr::readable | prop_attr::needs_device;
constexpr flags<prop_attr> k_selectable = k_choice | prop_attr::writable;
constexpr int32_t k_subarrayOff = 1;
constexpr int32_t k_subarrayOn = 2;
constexpr int32_t k_codeBase = 100;

constexpr uint32_t k_heightRegister = 0x3110;
constexpr uint32_t k_view1Register = 0x310C;
constexpr uint32_t k_view2Register = 0x3108;
constexpr uint32_t k_sizeRegister = 0x3114;
constexpr uint32_t k_lowHalf = 0xFFFF;

constexpr flags<prop_group> k_subarrayChanges = prop_group::exposure | prop_group::contrast_gain |
                                                prop_group::subarray | prop_group::timing | prop_group::image_format |
                                                prop_group::system;
constexpr flags<prop_group> k_binningChanges =
    prop_group::exposure | prop_group::subarray | prop_group::timing | prop_group::image_format | prop_group::system;

void publish_axis(zyra_property& property, const int_limits& positions, const int_limits& sizes, bool isSize,
                  bool effective) {
  const double step = isSize ? sizes.step : positions.step;
  const double min = isSize ? (sizes.step != 0 ? sizes.step : sizes.max) : 0;
  const double max = isSize ? sizes.max : (sizes.step != 0 ? sizes.max - sizes.step : 0);
  publish_range(property, {.min = min, .max = max, .step = step},
                {.attributes = step != 0 ? k_selectable : k_choice,
                 .access = capture_access::none,
                 .initial = isSize ? sizes.max : 0,
                 .effective = effective});
}

}  // namespace

void iidc_binning_group::update(const group_changes& changes) {
  viewiidc& view = m_view;
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  if (!values && !attributes) return;
  // Until the sensor-mode group has read the camera, the mode the view keeps counts.
  constexpr int32_t k_areaMode = 1;
  const int32_t mode = readable_int(view.m_properties, prop_index::sensor_mode).value_or(view.m_driverWord);
  const bool area = mode == k_areaMode || view.is_splitview();
  if (attributes) {
    view.update_binning_choices(true).ignore();  // a failed inquiry leaves the offered binnings
    subarraylimits limits{};
    int32_t horizontal = 0;
    int32_t vertical = 0;
    if (view.get_subarray_limits(limits, horizontal, vertical).succeeded()) {
      zyra_property& mode = view.property_at(prop_index::subarray_mode);
      if (view.is_initialising()) {
        const std::array<int32_t, 2> offAndOn{k_subarrayOff, k_subarrayOn};
        publish_list(mode, offAndOn, {.attributes = k_selectable, .access = capture_access::none});
        mode.set_value(k_subarrayOff);
      } else {
        publish_attributes(mode, {.attributes = k_selectable, .access = capture_access::none});
      }
      const bool on = mode.get_int() == k_subarrayOn;
      const bool roiSwitching = view.is_sensormode_roiswitching();
      publish_axis(view.property_at(prop_index::subarray_hpos), limits.h_position, limits.h_size, false, on);
      publish_axis(view.property_at(prop_index::subarray_vpos), limits.v_position, limits.v_size, false, on && area);
      publish_axis(view.property_at(prop_index::subarray_hsize), limits.h_position, limits.h_size, true, on);
      publish_axis(view.property_at(prop_index::subarray_vsize), limits.v_position, limits.v_size, true, on && area);
      if (roiSwitching) {
        for (uint32_t index : {prop_index::subarray_hpos, prop_index::subarray_vpos}) {
          publish_attributes(view.property_at(index), {.attributes = k_choice, .access = capture_access::none});
        }
      }
    }
  }
  if (!values) return;
  zyra_property& binning = view.property_at(prop_index::binning);
  if (view.is_initialising()) {
    if (mode != k_areaMode) binning.set_value(1);
    std::array<int32_t, 4> rect{};
    if (view.m_grabber->getblock_item2007043(&rect).succeeded()) {
      int32_t hb = 1;
      int32_t vb = 1;
      view.get_currentbinning(hb, vb);
      view.property_at(prop_index::subarray_hpos).set_value(rect[0] * hb);
      view.property_at(prop_index::subarray_vpos).set_value(rect[1] * vb);
      view.property_at(prop_index::subarray_hsize).set_value(rect[2] * hb);
      view.property_at(prop_index::subarray_vsize).set_value(rect[3] * vb);
    }
  } else if (view.m_viewModelFlags2.has(iidc_view_flag2::binning_code)) {
    const int32_t value = binning.get_int();
    view.property_at(prop_index::binning_horz).set_value(value >= k_codeBase ? value / k_codeBase : value);
    view.property_at(prop_index::binning_vert).set_value(value >= k_codeBase ? value % k_codeBase : value);
  }
}

result iidc_binning_group::set(zyra_property& property, int32_t option, double value) {
  switch (property.get_id()) {
    case prop_id::subarray_hpos:
    case prop_id::subarray_vpos:
    case prop_id::subarray_hsize:
    case prop_id::subarray_vsize:
      if (const result writable = check_writable(property); writable.failed()) return writable;
      if (const result valid = check_valid(property, value); valid.failed()) return valid;
      if (const result idle = check_idle(m_view); idle.failed()) return idle;
      return set_subarray_property(property, option, value);
    case prop_id::subarray_mode:
      return set_subarray_mode(property, value);
    default:
      return set_binning(property, value);
  }
}

result iidc_binning_group::set_subarray_mode(zyra_property& property, double value) {
  if (const result writable = check_writable(property); writable.failed()) return writable;
  if (const result valid = check_valid(property, value); valid.failed()) return valid;
  if (const result idle = check_idle(m_view); idle.failed()) return idle;
  property.set_value(value);
  m_view.m_changes.raise(k_subarrayChanges);
  return ZYRA_OK;
}

// A rectangle the rules reject stays stored: hosts set the four values one at a time.
result iidc_binning_group::set_subarray_property(zyra_property& property, int32_t, double value) {
  viewiidc& view = m_view;
  if (const result applied = view.apply_subarray(); applied.failed()) {
    view.m_changes.raise(prop_group::subarray);
    return applied;
  }
  value_rollback undo{property};
  property.set_value(value);
  iidc_rect rect;
  if (!view.calc_subarray_rect(rect)) {
    undo.dismiss();
    return ZYRAERR_INVALIDSUBARRAY;
  }
  if (const result written = view.write_subarray(rect); written.failed()) {
    view.m_changes.raise(prop_group::subarray);
    return written;
  }
  undo.dismiss();
  zyra_property& bundle = view.property_at(prop_index::framebundle_mode);
  if (bundle.is_writable() && bundle.get_int() != 1) {
    if (iidc_group* bundles = view.group(iidc_slot::frame_bundle)) bundles->set(bundle, 0, 1).ignore();
  }
  view.m_changes.raise(k_subarrayChanges);
  return ZYRA_OK;
}

result iidc_binning_group::set_binning(zyra_property& property, double value) {
  viewiidc& view = m_view;
  if (const result writable = check_writable(property); writable.failed()) return writable;
  if (const result valid = check_valid(property, value); valid.failed()) return valid;
  if (const result idle = check_idle(view); idle.failed()) return idle;
  if (value == property.get_value()) return ZYRA_OK;
  if (!std::isfinite(value)) return ZYRAERR_INVALIDPARAM;
  const int32_t whole = static_cast<int32_t>(value);
  value_rollback undo{property};
  property.set_value(value);
  int32_t key = 0;
  switch (property.get_id()) {
    case prop_id::binning:
      if (readable_equals(view.m_properties, prop_index::binning_independent, 2)) {
        undo.dismiss();
        return ZYRA_OK;
      }
      key = whole >= k_codeBase ? iidc_binning_key(whole / k_codeBase, whole % k_codeBase) : whole;
      break;
    case prop_id::binning_independent: {
      int32_t hb = 1;
      int32_t vb = 1;
      view.get_currentbinning(hb, vb);
      key = iidc_binning_key(hb, vb);
      break;
    }
    case prop_id::binning_horz:
    case prop_id::binning_vert: {
      if (!readable_equals(view.m_properties, prop_index::binning_independent, 2)) {
        undo.dismiss();
        return ZYRA_OK;
      }
      key = iidc_binning_key(current_int(view.m_properties, prop_index::binning_horz),
                             current_int(view.m_properties, prop_index::binning_vert));
      break;
    }
    case prop_id::digitalbinning_horz:
    case prop_id::digitalbinning_vert: {
      iidc_rect rect;
      if (!view.calc_subarray_rect(rect)) return ZYRAERR_INVALIDSUBARRAY;
      ZYRA_TRY(view.write_subarray(rect));
      undo.dismiss();
      view.m_changes.raise(k_binningChanges);
      return ZYRA_OK;
    }
    default:
      return ZYRAERR_NOTSUPPORT;
  }
  ZYRA_TRY(view.m_grabber->set_item20070f2(key));
  undo.dismiss();
  if (view.m_statusRegister != 0) view.m_changes.raise(prop_group::system);
  if (readable_value(view.m_properties, prop_index::sensor_mode_line_bundle_height)) {
    view.m_changes.raise(prop_group::sensor_mode);
  }
  view.m_changes.raise(k_binningChanges);
  return ZYRA_OK;
}

// ---- Writing the subarray ----

result viewiidc::write_subarray(const iidc_rect& rect) {
  if (is_splitview()) {
    iidc_split_rect split;
    if (!calc_splitview_rect(split)) return ZYRAERR_INVALIDSUBARRAY;
    int32_t hb = 1;
    int32_t vb = 1;
    get_currentbinning(hb, vb);
    return write_dualview_subarray(iidc_binning_key(hb, vb), {split.lefts[0], split.tops[0]},
                                   {split.lefts[1], split.tops[1]}, split.width, split.height);
  }
  ZYRA_TRY(m_grabber->setblock_item2007043(rect.left, rect.top, rect.width, rect.height));
  return ZYRA_OK;
}

// The registers count unbinned sensor pixels, the vertical positions from the far edge. A failed
// write puts back what the registers held before.
result viewiidc::write_dualview_subarray(int32_t binningCode, std::array<int32_t, 2> position1,
                                         std::array<int32_t, 2> position2, int32_t width, int32_t height) {
  if (!m_modelFlags2.has(iidc_model_flag2::two_views)) return ZYRAERR_NOTSUPPORT;
  const int32_t factor = binningCode & static_cast<int32_t>(k_lowHalf);
  if (factor > 1) {
    for (std::array<int32_t, 2>* position : {&position1, &position2}) {
      for (int32_t& coordinate : *position) coordinate = std::max(coordinate, 0) * factor;
    }
    width *= factor;
    height *= factor;
  }
  int32_t sensorHeight = 0;
  int32_t kept1 = 0;
  int32_t kept2 = 0;
  int32_t keptSize = 0;
  ZYRA_TRY(m_grabber->read_register(k_heightRegister, &sensorHeight));
  ZYRA_TRY(m_grabber->read_register(k_view1Register, &kept1));
  ZYRA_TRY(m_grabber->read_register(k_view2Register, &kept2));
  ZYRA_TRY(m_grabber->read_register(k_sizeRegister, &keptSize));
  const int32_t rows = sensorHeight & static_cast<int32_t>(k_lowHalf);
  const int32_t far1 = rows - position1[1] - height;
  const int32_t far2 = rows - position2[1] - height;
  // A negative field would spill into the position half of the word.
  if (far1 < 0 || far2 < 0 || position1[0] < 0 || position2[0] < 0 || width < 0 || height < 0) {
    return ZYRAERR_INVALIDSUBARRAY;
  }
  const auto word = [](int32_t high, int32_t low) {
    return static_cast<int32_t>((uint32_t(high) << 16) | uint32_t(low));
  };
  ZYRA_TRY(m_grabber->write_register(k_view1Register, word(position1[0], far1)));
  if (const result written = m_grabber->write_register(k_view2Register, word(position2[0], far2)); written.failed()) {
    m_grabber->write_register(k_view1Register, kept1).ignore();  // the camera keeps the old view 1 then
    return written;
  }
  if (const result written = m_grabber->write_register(k_sizeRegister, word(width, height)); written.failed()) {
    m_grabber->write_register(k_view1Register, kept1).ignore();
    m_grabber->write_register(k_view2Register, kept2).ignore();
    return written;
  }
  (void)keptSize;
  ZYRA_TRY(m_grabber->setblock_item2007043(-1, -1, -1, -1));
  return ZYRA_OK;
}

result viewiidc::read_dualview_subarray(int32_t binningCode, std::array<int32_t, 2>& position1,
                                        std::array<int32_t, 2>& position2, int32_t& width, int32_t& height) {
  if (!m_modelFlags2.has(iidc_model_flag2::two_views)) return ZYRAERR_NOTSUPPORT;
  int32_t view1 = 0;
  int32_t view2 = 0;
  int32_t sensorHeight = 0;
  int32_t size = 0;
  ZYRA_TRY(m_grabber->read_register(k_view1Register, &view1));
  ZYRA_TRY(m_grabber->read_register(k_view2Register, &view2));
  ZYRA_TRY(m_grabber->read_register(k_heightRegister, &sensorHeight));
  ZYRA_TRY(m_grabber->read_register(k_sizeRegister, &size));
  const auto high = [](int32_t word) { return static_cast<int32_t>(uint32_t(word) >> 16); };
  const auto low = [](int32_t word) { return static_cast<int32_t>(uint32_t(word) & k_lowHalf); };
  width = high(size);
  height = low(size);
  const int32_t rows = low(sensorHeight);
  position1 = {high(view1), rows - low(view1) - height};
  position2 = {high(view2), rows - low(view2) - height};
  const int32_t factor = binningCode & static_cast<int32_t>(k_lowHalf);
  if (factor > 1) {
    for (std::array<int32_t, 2>* position : {&position1, &position2}) {
      for (int32_t& coordinate : *position) coordinate = std::max(coordinate, 0) / factor;
    }
    width /= factor;
    height /= factor;
  }
  return ZYRA_OK;
}

// ---- Readout speed ----

void iidc_readout_speed_group::update(const group_changes& changes) {
  viewiidc& view = m_view;
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  if (!values && !attributes) return;
  int32_t count = 0;
  if (view.m_grabber->get_item20070a2(&count).failed()) return;
  zyra_property& speed = view.property_at(prop_index::readout_speed);
  if (attributes) {
    if (count <= 1) {
      publish_fixed(speed, 1, {.attributes = prop_attr::readable});
    } else if (view.m_modelFlags.has(iidc_model_flag::emccd_readout_speeds)) {
      constexpr int32_t k_ccdModeNormal = 1;
      constexpr int32_t k_fastMode = 13;
      int32_t minimum = 1;
      int32_t initial = 3;
      if (current_int(view.m_properties, prop_index::sensor_mode) == k_fastMode) {
        minimum = 2;
      } else if (readable_equals(view.m_properties, prop_index::ccd_mode, k_ccdModeNormal)) {
        count = 1;
        initial = 1;
      }
      if (count <= 1) {
        publish_fixed(speed, 1, {.attributes = prop_attr::readable});
      } else if (view.m_modelFlags4.has(iidc_model_flag4::readout_speeds_1_3)) {
        const std::array<int32_t, 2> oneAndThree{1, 3};
        publish_list(
            speed, oneAndThree,
            {.attributes = k_selectable | prop_attr::irregular, .access = capture_access::none, .initial = initial});
      } else {
        publish_range(speed, {.min = double(minimum), .max = double(count), .step = 1},
                      {.attributes = k_selectable, .access = capture_access::none, .initial = initial});
      }
    } else {
      int32_t initial = 1;
      view.m_grabber->get_readout_speed_max(&initial).ignore();  // without it the first speed
      publish_range(speed, {.min = 1, .max = double(count), .step = 1},
                    {.attributes = k_selectable, .access = capture_access::none, .initial = double(initial)});
    }
  }
  if (values) {
    int32_t current = 0;
    if (view.m_grabber->get_readout_speed(&current).succeeded()) speed.set_value(current);
  }
}

result iidc_readout_speed_group::set(zyra_property& property, int32_t, double value) {
  if (const result writable = check_writable(property); writable.failed()) return writable;
  if (const result valid = check_valid(property, value); valid.failed()) return valid;
  if (!std::isfinite(value)) return ZYRAERR_INVALIDPARAM;
  ZYRA_TRY(m_view.m_grabber->set_readout_speed(static_cast<int32_t>(value)));
  property.set_value(value);
  m_view.m_changes.raise(prop_group::readout_speed | prop_group::exposure | prop_group::timing);
  return ZYRA_OK;
}

}  // namespace zyra
