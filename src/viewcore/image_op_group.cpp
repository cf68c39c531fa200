// The grabber view's side of the software corrections: the forwarders to its image-processing
// object, the rebuild of the corrections group from what the object (or the camera) offers, the
// capture modes that take dark and shading calibrations, and the frame-path work on each frame.
//
// Setters and group updaters run on host threads under the view mutex; `process_calibframe` runs
// on the frame path, which never takes it.
#include "viewcore/image_op_group.h"
#include "viewcore/minimum_hold.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>

#include "bridge/grab_object.h"
#include "frames/frame_buffer_set.h"
#include "viewcore/grab_view.h"

namespace zyra {

namespace {

constexpr flags<prop_attr> read_write = prop_attr::readable | prop_attr::writable;
// CAMERA STATUS CALIBRATION: the camera moves it by itself while a calibration runs.
constexpr flags<prop_attr> read_volatile = prop_attr::readable | prop_attr::is_volatile;

// A calibration's progress word is done when its low five bits read 4.
constexpr uint32_t calib_step_mask = 0x1F;
constexpr uint32_t calib_step_done = 0x4;

zyra_property& device_property(viewgrab& view, uint32_t index) { return *view.m_properties.device(index); }

bool has_value(const zyra_property& property) { return property.is_readable(); }

// The driver lets the memory properties be written while a capture runs.
bool drops_busy_flag(const viewgrab& view) {
  return flags<memory_flag>::from_word(view.m_memoryFlags).has(memory_flag::store_while_busy);
}

void set_mode_values(zyra_property& property, std::initializer_list<int32_t> values) {
  property.clear_valuelist();
  for (int32_t value : values) property.add_modevalue(value);
}

// A selectable on/off correction: read and write, OFF and ON.
void offer_off_on(zyra_property& property) {
  property.set_attribute(read_write);
  set_mode_values(property, {propvalue::off_on::off, propvalue::off_on::on});
}

// An attribute word that the object or the camera gives; without an object nothing is writable.
flags<prop_attr> offered_attributes(uint32_t attribute, bool with_object) {
  flags<prop_attr> word = flags<prop_attr>::from_word(attribute);
  if (!with_object) word.clear(prop_attr::writable);
  return word;
}

// SUBTRACT IMAGE MEMORY and SHADING DATA MEMORY: the memory a correction applies.
template <typename values_of, typename value_of, typename present>
void offer_memory(viewgrab& view, zyra_property& memory, values_of get_values, value_of get_value, present has_memory) {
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
void offer_store(viewgrab& view, zyra_property& store, uint32_t attribute, const intset& list, bool calibrated) {
  const bool with_object = view.m_imageProc != nullptr;
  store.set_attribute(offered_attributes(attribute, with_object));
  store.set_valuelist(list.values());
  store.change_attribute2(prop_attr2::driver_mark, {});
  store.set_effective(calibrated && with_object);
  if (drops_busy_flag(view)) store.clear_busyflag();
}

void rebuild_capture_modes(viewgrab& view) {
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

void rebuild_subtract(viewgrab& view, bool defect_variant) {
  const bool with_object = view.m_imageProc != nullptr;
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
    offset.set_attribute(offered_attributes(attribute, with_object));
    offset.set_longrange(range.minimum, range.maximum, range.step);
    offset.set_default(range.initial);
    offset.set_value(value);
    offset.set_effective(with_object && subtract.get_int() == propvalue::off_on::on);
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
    if (!with_object) store.remove_attribute(prop_attr::writable);
  }
}

void rebuild_shading(viewgrab& view) {
  const bool with_object = view.m_imageProc != nullptr;
  zyra_property& shading = device_property(view, prop_index::shading_correction);
  offer_off_on(shading);
  if (!with_object) shading.remove_attribute(prop_attr::writable);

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

void rebuild_defect(viewgrab& view, bool defect_variant) {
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

void rebuild_corrections(viewgrab& view, bool defect_variant) {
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
void refresh_interframe_modes(viewgrab& view) {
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
void refresh_opening_values(viewgrab& view, bool defect_variant) {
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
template <typename value_of>
void refresh_switch(viewgrab& view, zyra_property& property, value_of get_value) {
  if (!has_value(property)) return;
  int32_t value = propvalue::off_on::off;
  if (!view.has_imageproc() || !get_value(value)) value = propvalue::off_on::off;
  property.set_value(value);
}

void refresh_corrections(viewgrab& view, bool defect_variant) {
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

void update_group(viewgrab& view, bool refresh_values, bool rebuild_attributes, bool defect_variant) {
  if (rebuild_attributes) {
    rebuild_capture_modes(view);
    rebuild_corrections(view, defect_variant);
  }
  if (refresh_values) refresh_corrections(view, defect_variant);
}

// Answers of the forwarders without an object, and of the object's yes or no.
template <typename answer>
bool forwarded(answer value) {
  return value != 0;
}
result accepted(bool yes) { return yes ? result(ZYRA_OK) : result(ZYRAERR_UNREACH); }

}  // namespace

// ---- Forwarders ----

bool viewgrab::has_imageproc() { return m_imageProc && forwarded(m_imageProc->has_imageproc()); }
bool viewgrab::has_imageproc_option() { return m_imageProc && forwarded(m_imageProc->has_imageproc_option()); }
bool viewgrab::get_correction_support(int32_t& bits) {
  return m_imageProc && m_imageProc->get_correction_support(bits);
}
bool viewgrab::get_interframe_function(int32_t& function) {
  return m_imageProc && forwarded(m_imageProc->get_interframe_function(function));
}
bool viewgrab::get_subtract_values(int32_t& bits) { return m_imageProc && m_imageProc->get_subtract_values(bits); }
bool viewgrab::get_subtract(int32_t& value) { return m_imageProc && m_imageProc->get_subtract(value); }
result viewgrab::set_subtract(int32_t value) { return accepted(m_imageProc && m_imageProc->set_subtract(value)); }
bool viewgrab::get_subtractmemory_values(uint32_t& attribute, intset& values) {
  return m_imageProc && m_imageProc->get_subtractmemory_values(attribute, values);
}
bool viewgrab::get_subtractmemory(int32_t& memory) { return m_imageProc && m_imageProc->get_subtractmemory(memory); }
result viewgrab::set_subtractmemory(int32_t memory) {
  return accepted(m_imageProc && m_imageProc->set_subtractmemory(memory));
}
bool viewgrab::get_subtractoffset_range(uint32_t& attribute, imageop_range& range) {
  return m_imageProc && m_imageProc->get_subtractoffset_range(attribute, range);
}
bool viewgrab::get_subtractoffset(int32_t& offset) { return m_imageProc && m_imageProc->get_subtractoffset(offset); }
result viewgrab::set_subtractoffset(int32_t offset) {
  return accepted(m_imageProc && m_imageProc->set_subtractoffset(offset));
}
bool viewgrab::get_darkcalibsamples_range(uint32_t& attribute, imageop_range& range) {
  return m_imageProc && forwarded(m_imageProc->get_darkcalibsamples_range(attribute, range));
}
bool viewgrab::get_darkcalibsamples_values(uint32_t& attribute, intset& values) {
  return m_imageProc && forwarded(m_imageProc->get_darkcalibsamples_values(attribute, values));
}
bool viewgrab::get_darkcalibsamples(int32_t& samples) {
  return m_imageProc && forwarded(m_imageProc->get_darkcalibsamples(samples));
}
result viewgrab::set_darkcalibsamples(int32_t samples) {
  return accepted(m_imageProc && forwarded(m_imageProc->set_darkcalibsamples(samples)));
}
bool viewgrab::is_darkcalib_available() { return m_imageProc && m_imageProc->is_darkcalib_available(); }
result viewgrab::start_darkcalib() { return accepted(m_imageProc && m_imageProc->start_darkcalib()); }
bool viewgrab::needs_darkcalib_finish() { return m_imageProc && forwarded(m_imageProc->needs_darkcalib_finish()); }
result viewgrab::finish_darkcalib() { return accepted(m_imageProc && forwarded(m_imageProc->finish_darkcalib())); }
bool viewgrab::get_subtractstore_values(uint32_t& attribute, intset& values) {
  return m_imageProc && m_imageProc->get_subtractstore_values(attribute, values);
}
result viewgrab::set_subtractstore(int32_t memory) {
  return accepted(m_imageProc && m_imageProc->set_subtractstore(memory));
}
bool viewgrab::get_shading_values(int32_t& bits) { return m_imageProc && m_imageProc->get_shading_values(bits); }
bool viewgrab::get_shading(int32_t& value) { return m_imageProc && m_imageProc->get_shading(value); }
result viewgrab::set_shading(int32_t value) { return accepted(m_imageProc && m_imageProc->set_shading(value)); }
bool viewgrab::get_shadingcalibmethod_values(uint32_t& attribute, intset& values) {
  return m_imageProc && forwarded(m_imageProc->get_shadingcalibmethod_values(attribute, values));
}
bool viewgrab::get_shadingcalibmethod(int32_t& method) {
  return m_imageProc && forwarded(m_imageProc->get_shadingcalibmethod(method));
}
result viewgrab::set_shadingcalibmethod(int32_t method) {
  return accepted(m_imageProc && forwarded(m_imageProc->set_shadingcalibmethod(method)));
}
bool viewgrab::get_shadingcalibtarget_range(uint32_t& attribute, imageop_range& range) {
  return m_imageProc && forwarded(m_imageProc->get_shadingcalibtarget_range(attribute, range));
}
bool viewgrab::get_shadingcalibtarget(int32_t& target) {
  return m_imageProc && forwarded(m_imageProc->get_shadingcalibtarget(target));
}
result viewgrab::set_shadingcalibtarget(int32_t target) {
  return accepted(m_imageProc && forwarded(m_imageProc->set_shadingcalibtarget(target)));
}
bool viewgrab::get_shadingmemory_values(uint32_t& attribute, intset& values) {
  return m_imageProc && m_imageProc->get_shadingmemory_values(attribute, values);
}
bool viewgrab::get_shadingmemory(int32_t& memory) { return m_imageProc && m_imageProc->get_shadingmemory(memory); }
result viewgrab::set_shadingmemory(int32_t memory) {
  return accepted(m_imageProc && m_imageProc->set_shadingmemory(memory));
}
bool viewgrab::get_shadingcalibsamples_range(uint32_t& attribute, imageop_range& range) {
  return m_imageProc && forwarded(m_imageProc->get_shadingcalibsamples_range(attribute, range));
}
bool viewgrab::get_shadingcalibsamples_values(uint32_t& attribute, intset& values) {
  return m_imageProc && forwarded(m_imageProc->get_shadingcalibsamples_values(attribute, values));
}
bool viewgrab::get_shadingcalibsamples(int32_t& samples) {
  return m_imageProc && forwarded(m_imageProc->get_shadingcalibsamples(samples));
}
result viewgrab::set_shadingcalibsamples(int32_t samples) {
  return accepted(m_imageProc && forwarded(m_imageProc->set_shadingcalibsamples(samples)));
}
bool viewgrab::is_shadingcalib_available() { return m_imageProc && m_imageProc->is_shadingcalib_available(); }
result viewgrab::start_shadingcalib() { return accepted(m_imageProc && m_imageProc->start_shadingcalib()); }
bool viewgrab::needs_shadingcalib_finish() {
  return m_imageProc && forwarded(m_imageProc->needs_shadingcalib_finish());
}
result viewgrab::finish_shadingcalib() {
  return accepted(m_imageProc && forwarded(m_imageProc->finish_shadingcalib()));
}
bool viewgrab::is_calibration_active() { return m_imageProc && m_imageProc->is_calibration_active(); }
bool viewgrab::has_subtractmemory() { return m_imageProc && m_imageProc->has_subtractmemory(); }
bool viewgrab::has_shadingmemory() { return m_imageProc && m_imageProc->has_shadingmemory(); }
bool viewgrab::get_shadingstore_values(uint32_t& attribute, intset& values) {
  return m_imageProc && m_imageProc->get_shadingstore_values(attribute, values);
}
result viewgrab::set_shadingstore(int32_t memory) {
  return accepted(m_imageProc && m_imageProc->set_shadingstore(memory));
}
result viewgrab::set_interframe_alu(char function, bool on) {
  return accepted(m_imageProc && forwarded(m_imageProc->set_interframe_alu(function, on)));
}
bool viewgrab::get_averagingframes_values(uint32_t& attribute, intset& values) {
  return m_imageProc && forwarded(m_imageProc->get_averagingframes_values(attribute, values));
}
bool viewgrab::get_averagingframes(int32_t& frames) {
  return m_imageProc && forwarded(m_imageProc->get_averagingframes(frames));
}
result viewgrab::set_averagingframes(int32_t frames) {
  return accepted(m_imageProc && forwarded(m_imageProc->set_averagingframes(frames)));
}
bool viewgrab::get_recursiveframes_values(uint32_t& attribute, intset& values) {
  return m_imageProc && forwarded(m_imageProc->get_recursiveframes_values(attribute, values));
}
bool viewgrab::get_recursiveframes(int32_t& frames) {
  return m_imageProc && forwarded(m_imageProc->get_recursiveframes(frames));
}
result viewgrab::set_recursiveframes(int32_t frames) {
  return accepted(m_imageProc && forwarded(m_imageProc->set_recursiveframes(frames)));
}
bool viewgrab::get_defectcorrect_values(uint32_t& attribute, intset& values) {
  return m_imageProc && m_imageProc->get_defectcorrect_values(attribute, values);
}
bool viewgrab::get_defectcorrect(int32_t& mode) { return m_imageProc && m_imageProc->get_defectcorrect(mode); }
result viewgrab::set_defectcorrect(int32_t mode) {
  return accepted(m_imageProc && m_imageProc->set_defectcorrect(mode));
}
bool viewgrab::get_imageop_sensorinfo(imageop_sensorinfo& /*record*/) { return false; }

// ---- Capture modes and status ----

result viewgrab::set_capturemode(int32_t mode) {
  zyra_property& capture_mode = device_property(*this, prop_index::capture_mode);
  if (m_imageProc) {
    if (m_imageProc->set_capturemode(imageop_capturemode_for(mode))) {
      m_imageProcFlags.set(imageproc_flag::every_frame, (m_imageProc->update_correction_flags() & 1) != 0);
      capture_mode.set_value(mode);
      return ZYRA_OK;
    }
    m_imageProcFlags.clear(imageproc_flag::every_frame);
  }
  if (!m_captureStateFlags.has(capture_state_flag::capturemode_without_imageproc)) return ZYRAERR_UNREACH;
  capture_mode.set_value(mode);
  return ZYRA_OK;
}

result viewgrab::set_defectcorrect_mode(int32_t value) { return set_defectcorrect(value); }
result viewgrab::set_intensitylut(zyra_property* /*property*/, double /*value*/) { return ZYRAERR_UNREACH; }
result viewgrab::reread_correction_status(zyra_property* /*property*/) { return ZYRAERR_UNREACH; }

result viewgrab::update_calibstatus(zyra_property* property) {
  if (property == nullptr || property->get_id() != prop_id::camera_status_calibration) return ZYRAERR_NOTSUPPORT;
  const bool done = (m_calibState.load() & calib_step_mask) == calib_step_done;
  property->set_value(done ? propvalue::camera_status_calibration::done
                           : propvalue::camera_status_calibration::not_yet);
  return ZYRA_OK;
}

result viewgrab::update_systemalive(zyra_property* property) {
  if (property == nullptr || property->get_id() != prop_id::system_alive) return ZYRAERR_NOTIMPLEMENT;
  if (m_grabber == nullptr) return ZYRAERR_NOCONNECTION;
  int32_t state = 0;
  const result answer = m_grabber->get_connection_state(&state);
  if (answer.failed()) return answer;
  property->set_value(state);
  return answer;
}

bool viewgrab::update_interframe_state() {
  const zyra_property& capture_mode = device_property(*this, prop_index::capture_mode);
  const zyra_property& alu = device_property(*this, prop_index::interframe_alu_enable);
  const auto internally_timed = [&] { return is_triggersource_internal() || is_triggermode_start(); };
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
    disabled = !(internally_timed() || m_captureStateFlags.has(capture_state_flag::interframe_always));
  }
  for (uint32_t index :
       {prop_index::recursive_filter, prop_index::frame_averaging_mode, prop_index::spot_noise_reducer}) {
    zyra_property& function = device_property(*this, index);
    if (has_value(function)) function.set_attribute2_high(disabled);
  }
  return disabled;
}

void viewgrab::update_imageproc_group(bool refresh_values, bool rebuild_attributes) {
  update_group(*this, refresh_values, rebuild_attributes, false);
}

void viewgrab::update_imageproc_group_defect(bool refresh_values, bool rebuild_attributes) {
  update_group(*this, refresh_values, rebuild_attributes, true);
}

// ---- Capture ----

result viewgrab::start_capture_hook(int32_t /*frames*/) {
  const zyra_property& capture_mode = device_property(*this, prop_index::capture_mode);
  if (has_value(capture_mode) && m_imageProc) {
    switch (capture_mode.get_int()) {
      case propvalue::capture_mode::dark_calibration:
        // The object refuses only when no dark calibration was selected; the capture runs anyway.
        start_darkcalib().ignore();
        m_calibState = static_cast<uint32_t>(calib_state::dark_requested);
        m_calibPending = 1;
        break;
      case propvalue::capture_mode::shading_calibration:
        start_shadingcalib().ignore();
        m_calibState = static_cast<uint32_t>(calib_state::shading_requested);
        m_calibPending = 1;
        break;
      default:
        break;
    }
  }
  m_moduleOptions.clear(module_option::draining);
  return ZYRA_OK;
}

result viewgrab::prepare_imageproc_format() {
  if (m_imageProc) {
    const zyra_property& capture_mode = device_property(*this, prop_index::capture_mode);
    const int32_t mode = has_value(capture_mode) ? capture_mode.get_int() : propvalue::capture_mode::normal_data;
    // A mode the object does not know leaves it capturing normal data; the flags below say so.
    static_cast<void>(m_imageProc->set_capturemode(imageop_capturemode_for(mode)));
    if (!m_imageProc->setup_frameformat(m_imageWidth, m_imageHeight, m_imagePixelType, m_imageRowBytes,
                                        m_imageFrameBytes)) {
      return ZYRAERR_NOMEMORY;
    }
    if (imageop_sensorinfo record; get_imageop_sensorinfo(record)) m_imageProc->set_sensorinfo(record);
    m_imageProcFlags.set(imageproc_flag::every_frame, (m_imageProc->update_correction_flags() & 1) != 0);
  }
  if (m_holdFrameCount > 0) {
    if (!m_holdFrames) {
      m_holdFrames.reset(new (std::nothrow) framebuf());
      if (!m_holdFrames) return ZYRAERR_NOMEMORY;
    }
    if (m_holdFrames->alloc(m_imageFrameBytes, m_holdFrameCount, 1, false) != m_holdFrameCount) {
      return ZYRAERR_NOMEMORY;
    }
    m_holdFrameSlots = m_holdFrameCount;
  }
  m_holdFrameIndex = -1;
  return ZYRA_OK;
}

result viewgrab::process_calibframe(uint8_t* frame) {
  if (m_imageProcFlags.has(imageproc_flag::every_frame) && m_imageProc) return m_imageProc->process_frame(frame);
  if (!m_imageProcFlags.has(imageproc_flag::minimum_hold) || !m_holdFrames || frame == nullptr) return ZYRA_OK;

  sync_lock lock(m_holdFrames->mutex());
  const std::span<uint8_t* const> ring = m_holdFrames->get_frames();
  const size_t frame_bytes = static_cast<size_t>(std::max<int64_t>(m_holdFrames->frame_bytes(), 0));
  const std::span<uint8_t> delivered{
      frame, std::min<size_t>(frame_bytes, static_cast<size_t>(std::max(m_imageFrameBytes, 0)))};
  if (m_holdFrameIndex < 0) {
    if (ring.empty() || ring[0] == nullptr) return ZYRA_OK;
    std::memcpy(ring[0], frame, delivered.size());
    m_holdFrameIndex = 0;
    return ZYRA_OK;
  }
  if (m_holdFrameSlots <= 0 || static_cast<size_t>(m_holdFrameSlots) > ring.size()) return ZYRA_OK;
  const int32_t next = (m_holdFrameIndex + 1) % m_holdFrameSlots;
  uint8_t* previous = ring[static_cast<size_t>(m_holdFrameIndex)];
  uint8_t* kept = ring[static_cast<size_t>(next)];
  if (previous == nullptr || kept == nullptr) return ZYRA_OK;
  const hold_geometry geometry{
      .width = m_imageWidth, .height = m_imageHeight, .row_bytes = m_imageRowBytes, .pixel_type = m_imagePixelType};
  if (hold_minimum(delivered, {previous, delivered.size()}, {kept, delivered.size()}, geometry)) {
    m_holdFrameIndex = next;
  }
  return ZYRA_OK;
}

}  // namespace zyra
