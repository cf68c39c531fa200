// The corrections group of a grabber view: how its properties are rebuilt from what the
// image-processing object (or a camera that corrects its own images) offers, how their values are
// read back, and when the interframe functions may run. The steps are written against any view type
// with the grabber view's members and forwarders, so that a driver's overrides answer for its
// camera; the grabber view runs them under the view mutex.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>

#include "base/flags.h"
#include "base/int_set.h"
#include "imageops/imageop_interface.h"
#include "viewcore/grab_view.h"
#include "viewcore/image_op_group.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"

namespace zyra::correction_group {

inline constexpr flags<prop_attr> read_write = prop_attr::readable | prop_attr::writable;
// CAMERA STATUS CALIBRATION: the camera moves it by itself while a calibration runs.
inline constexpr flags<prop_attr> read_volatile = prop_attr::readable | prop_attr::is_volatile;

template <typename view_type>
zyra_property& device_property(view_type& view, uint32_t index) {
  return *view.m_properties.device(index);
}

inline bool has_value(const zyra_property& property) { return property.is_readable(); }

// The driver lets the memory properties be written while a capture runs.
template <typename view_type>
bool drops_busy_flag(const view_type& view) {
  return flags<memory_flag>::from_word(view.m_memoryFlags).has(memory_flag::store_while_busy);
}

inline void set_mode_values(zyra_property& property, std::initializer_list<int32_t> values) {
  property.clear_valuelist();
  for (int32_t value : values) property.add_modevalue(value);
}

// A selectable on/off correction: read and write, OFF and ON.
inline void offer_off_on(zyra_property& property) {
  property.set_attribute(read_write);
  set_mode_values(property, {propvalue::off_on::off, propvalue::off_on::on});
}

// An attribute word that the object or the camera gives; where nothing applies the corrections,
// nothing is writable.
inline flags<prop_attr> offered_attributes(uint32_t attribute, bool applied) {
  flags<prop_attr> word = flags<prop_attr>::from_word(attribute);
  if (!applied) word.clear(prop_attr::writable);
  return word;
}

// SUBTRACT IMAGE MEMORY and SHADING DATA MEMORY: the memory a correction applies.
template <typename view_type, typename values_of, typename value_of, typename present>
void offer_memory(view_type& view, zyra_property& memory, values_of get_values, value_of get_value,
                  present has_memory) {
  uint32_t attribute = 0;
  intset list;
  if (!get_values(attribute, list)) return;
  memory.set_attribute(offered_attributes(attribute, view.has_imageproc()));
  memory.set_valuelist(list.values());
  memory.change_attribute2(prop_attr2::write_unchanged, {});
  if (int32_t value = 0; get_value(value)) memory.set_value(value);
  if (has_memory()) memory.change_attribute2(prop_attr2::driver_mark, {});
  if (drops_busy_flag(view)) memory.clear_busyflag();
}

// STORE SUBTRACT IMAGE TO MEMORY and STORE SHADING DATA TO MEMORY: usable once a calibration of
// their kind has finished in this view.
template <typename view_type>
void offer_store(view_type& view, zyra_property& store, uint32_t attribute, const intset& list, bool calibrated) {
  const bool applied = view.applies_corrections();
  store.set_attribute(offered_attributes(attribute, applied));
  store.set_valuelist(list.values());
  store.change_attribute2(prop_attr2::driver_mark, {});
  store.set_effective(calibrated && applied);
  if (drops_busy_flag(view)) store.clear_busyflag();
}

template <typename view_type>
void rebuild_capture_modes(view_type& view) {
  intset modes;
  modes.insert(propvalue::capture_mode::normal_data);
  if (view.has_imageproc()) {
    if (view.is_darkcalib_available()) modes.insert(propvalue::capture_mode::dark_calibration);
    if (view.is_shadingcalib_available()) modes.insert(propvalue::capture_mode::shading_calibration);
  }
  zyra_property& mode = device_property(view, prop_index::capture_mode);
  mode.set_attribute(modes.count() >= 2 ? read_write : flags<prop_attr>(prop_attr::readable));
  mode.clear_busyflag();
  mode.set_valuelist(modes.values());
  if (view.m_opening) mode.set_value(propvalue::capture_mode::normal_data);
}

// An interframe function with its frame count: FRAME AVERAGING and RECURSIVE FILTER.
template <typename values_of, typename value_of>
void offer_interframe_frames(zyra_property& mode, zyra_property& frames, values_of get_values, value_of get_value) {
  offer_off_on(mode);
  mode.clear_busyflag();
  uint32_t attribute = 0;
  intset list;
  if (!get_values(attribute, list)) return;
  frames.set_attribute(read_write);
  frames.clear_busyflag();
  frames.set_valuelist(list.values());
  frames.set_default(list.empty() ? -1 : list.values().front());
  if (int32_t value = 0; get_value(value)) frames.set_value(value);
}

template <typename view_type>
void rebuild_subtract(view_type& view, bool defect_variant) {
  const bool applied = view.applies_corrections();
  zyra_property& subtract = device_property(view, prop_index::subtract);
  offer_off_on(subtract);

  offer_memory(
      view, device_property(view, prop_index::subtract_image_memory),
      [&](uint32_t& a, intset& l) { return view.get_subtractmemory_values(a, l); },
      [&](int32_t& v) { return view.get_subtractmemory(v); }, [&] { return view.has_subtractmemory(); });

  zyra_property& offset = device_property(view, prop_index::subtract_offset);
  uint32_t attribute = 0;
  imageop_range range;
  if (int32_t value = 0; view.get_subtractoffset_range(attribute, range) && view.get_subtractoffset(value)) {
    offset.set_attribute(offered_attributes(attribute, applied));
    offset.set_longrange(range.minimum, range.maximum, range.step);
    offset.set_default(range.initial);
    offset.set_value(value);
    offset.set_effective(applied && subtract.get_int() == propvalue::off_on::on);
    // The object applies the offset from the start, not only once the host writes it.
    if (defect_variant) view.set_subtractoffset(value).ignore();
  }

  zyra_property& store = device_property(view, prop_index::store_subtract_image_to_memory);
  intset list;
  if (view.get_subtractstore_values(attribute, list)) {
    offer_store(view, store, attribute, list, view.m_darkCalibDone != 0);
  } else {
    // Whatever the camera left on it, nothing is stored without a finished calibration and an object.
    if (view.m_darkCalibDone == 0) store.set_effective(false);
    if (!applied) store.remove_attribute(prop_attr::writable);
  }
}

template <typename view_type>
void rebuild_shading(view_type& view) {
  const bool applied = view.applies_corrections();
  zyra_property& shading = device_property(view, prop_index::shading_correction);
  offer_off_on(shading);
  if (!applied) shading.remove_attribute(prop_attr::writable);

  offer_memory(
      view, device_property(view, prop_index::shading_data_memory),
      [&](uint32_t& a, intset& l) { return view.get_shadingmemory_values(a, l); },
      [&](int32_t& v) { return view.get_shadingmemory(v); }, [&] { return view.has_shadingmemory(); });

  uint32_t attribute = 0;
  intset list;
  if (view.get_shadingstore_values(attribute, list)) {
    offer_store(view, device_property(view, prop_index::store_shading_data_to_memory), attribute, list,
                view.m_shadingCalibDone != 0);
  }
}

template <typename view_type>
void rebuild_defect(view_type& view, bool defect_variant) {
  zyra_property& mode = device_property(view, prop_index::defect_correct_mode);
  uint32_t attribute = 0;
  intset list;
  if (!defect_variant) {
    if (view.get_defectcorrect_values(attribute, list)) {
      mode.set_attribute(flags<prop_attr>::from_word(attribute));
      mode.set_valuelist(list.values());
    }
    return;
  }
  // The object loads the defect list of the sensor record; the view's forwarder is bypassed so that
  // a driver's override cannot answer for a list the object does not have.
  if (view.m_imageProc == nullptr) {
    mode.set_value(propvalue::defect_correct_mode::off);
    mode.remove_attribute(prop_attr::writable);
    return;
  }
  if (imageop_sensorinfo record; view.get_imageop_sensorinfo(record)) view.m_imageProc->set_sensorinfo(record);
  if (!view.m_imageProc->get_defectcorrect_values(attribute, list)) {
    mode.set_value(propvalue::defect_correct_mode::off);
    mode.remove_attribute(prop_attr::writable);
    return;
  }
  mode.set_attribute(flags<prop_attr>::from_word(attribute));
  mode.set_valuelist(list.values());
}

template <typename view_type>
void rebuild_corrections(view_type& view, bool defect_variant) {
  int32_t word = 0;
  if (!view.get_correction_support(word)) return;
  const auto support = flags<correction_support>::from_word(static_cast<uint32_t>(word));
  bool interframe = false;
  if (support.has(correction_support::averaging)) {
    offer_interframe_frames(
        device_property(view, prop_index::frame_averaging_mode),
        device_property(view, prop_index::frame_averaging_frames),
        [&](uint32_t& a, intset& l) { return view.get_averagingframes_values(a, l); },
        [&](int32_t& v) { return view.get_averagingframes(v); });
    interframe = true;
  }
  if (support.has(correction_support::recursive_filter)) {
    offer_interframe_frames(
        device_property(view, prop_index::recursive_filter), device_property(view, prop_index::recursive_filter_frames),
        [&](uint32_t& a, intset& l) { return view.get_recursiveframes_values(a, l); },
        [&](int32_t& v) { return view.get_recursiveframes(v); });
    interframe = true;
  }
  if (support.has(correction_support::spot_noise_reducer)) {
    zyra_property& reducer = device_property(view, prop_index::spot_noise_reducer);
    offer_off_on(reducer);
    reducer.clear_busyflag();
    interframe = true;
  }
  if (view.m_opening) {
    zyra_property& status = device_property(view, prop_index::camera_status_calibration);
    status.set_attribute(read_volatile);
    constexpr std::array<int32_t, 2> states{propvalue::camera_status_calibration::done,
                                            propvalue::camera_status_calibration::not_yet};
    status.set_valuelist(states);
    status.set_effective(device_property(view, prop_index::capture_mode).get_int() !=
                         propvalue::capture_mode::normal_data);
  }
  if (support.has(correction_support::subtract)) rebuild_subtract(view, defect_variant);
  if (support.has(correction_support::shading)) rebuild_shading(view);
  if (support.has(correction_support::defect)) rebuild_defect(view, defect_variant);
  if (interframe) {
    zyra_property& alu = device_property(view, prop_index::interframe_alu_enable);
    alu.set_attribute(read_write);
    alu.clear_busyflag();
    set_mode_values(alu, {propvalue::interframe_alu_enable::off, propvalue::interframe_alu_enable::trigger_source_all,
                          propvalue::interframe_alu_enable::trigger_source_internal_only});
    alu.set_default(propvalue::interframe_alu_enable::trigger_source_internal_only);
  }
}

// Which interframe function runs, as the three on/off properties show it.
template <typename view_type>
void refresh_interframe_modes(view_type& view) {
  int32_t function = 0;
  if (!view.get_interframe_function(function)) return;
  const auto on_when = [&](interframe_function f) {
    return function == static_cast<int32_t>(f) ? propvalue::off_on::on : propvalue::off_on::off;
  };
  device_property(view, prop_index::frame_averaging_mode).set_value(on_when(interframe_function::averaging));
  device_property(view, prop_index::recursive_filter).set_value(on_when(interframe_function::recursive_filter));
  device_property(view, prop_index::spot_noise_reducer).set_value(on_when(interframe_function::spot_noise_reducer));
}

// The memories and modes that the object chose itself while the view opens.
template <typename view_type>
void refresh_opening_values(view_type& view, bool defect_variant) {
  const auto take_if_writable = [](zyra_property& property, auto get_value) {
    if (int32_t value = 0; property.is_writable() && get_value(value)) property.set_value(value);
  };
  zyra_property& mode = device_property(view, prop_index::capture_mode);
  if (mode.is_writable()) mode.set_value(propvalue::capture_mode::normal_data);
  take_if_writable(device_property(view, prop_index::subtract_image_memory),
                   [&](int32_t& v) { return view.get_subtractmemory(v); });
  take_if_writable(device_property(view, prop_index::shading_data_memory),
                   [&](int32_t& v) { return view.get_shadingmemory(v); });
  if (defect_variant) {
    take_if_writable(device_property(view, prop_index::defect_correct_mode),
                     [&](int32_t& v) { return view.get_defectcorrect(v); });
  }
  zyra_property& status = device_property(view, prop_index::camera_status_calibration);
  if (has_value(status)) status.set_value(propvalue::camera_status_calibration::not_yet);
}

// SUBTRACT and SHADING CORRECTION: what the object applies, OFF without one.
template <typename view_type, typename value_of>
void refresh_switch(view_type& view, zyra_property& property, value_of get_value) {
  if (!has_value(property)) return;
  int32_t value = propvalue::off_on::off;
  if (!view.has_imageproc() || !get_value(value)) value = propvalue::off_on::off;
  property.set_value(value);
}

template <typename view_type>
void refresh_corrections(view_type& view, bool defect_variant) {
  refresh_interframe_modes(view);
  if (view.m_opening) refresh_opening_values(view, defect_variant);
  refresh_switch(view, device_property(view, prop_index::subtract), [&](int32_t& v) { return view.get_subtract(v); });
  zyra_property& offset = device_property(view, prop_index::subtract_offset);
  if (int32_t value = 0; has_value(offset) && view.get_subtractoffset(value)) offset.set_value(value);
  refresh_switch(view, device_property(view, prop_index::shading_correction),
                 [&](int32_t& v) { return view.get_shading(v); });
  zyra_property& alu = device_property(view, prop_index::interframe_alu_enable);
  if (view.m_opening && alu.is_writable())
    alu.set_value(propvalue::interframe_alu_enable::trigger_source_internal_only);
}

// One update of the group: the attributes first, then the values. The defect variant is for views
// that own an image-processing object: it hands the object the sensor record and its offset, and
// asks the object itself which defect modes it can run.
template <typename view_type>
void update(view_type& view, bool refresh_values, bool rebuild_attributes, bool defect_variant) {
  if (rebuild_attributes) {
    rebuild_capture_modes(view);
    rebuild_corrections(view, defect_variant);
  }
  if (refresh_values) refresh_corrections(view, defect_variant);
}

// True when the interframe functions are off: in a calibration capture, by INTERFRAME ALU ENABLE,
// and otherwise unless the frames come at the camera's own pace. The three functions are suspended
// or restored to match.
template <typename view_type>
bool update_interframe_state(view_type& view) {
  const zyra_property& capture_mode = device_property(view, prop_index::capture_mode);
  const zyra_property& alu = device_property(view, prop_index::interframe_alu_enable);
  const auto internally_timed = [&] { return view.is_triggersource_internal() || view.is_triggermode_start(); };
  bool disabled = false;
  const int32_t alu_value = has_value(alu) ? alu.get_int() : 0;
  if (has_value(capture_mode) && capture_mode.get_int() != propvalue::capture_mode::normal_data) {
    disabled = true;
  } else if (alu_value == propvalue::interframe_alu_enable::off) {
    disabled = true;
  } else if (alu_value == propvalue::interframe_alu_enable::trigger_source_all) {
    disabled = false;
  } else if (alu_value == propvalue::interframe_alu_enable::trigger_source_internal_only) {
    disabled = !internally_timed();
  } else {
    disabled = !(internally_timed() || view.m_captureStateFlags.has(capture_state_flag::interframe_always));
  }
  for (uint32_t index :
       {prop_index::recursive_filter, prop_index::frame_averaging_mode, prop_index::spot_noise_reducer}) {
    zyra_property& function = device_property(view, index);
    if (has_value(function)) function.set_attribute2_high(disabled);
  }
  return disabled;
}

}  // namespace zyra::correction_group
