// The correction group of the GenICam view: the camera's background subtraction and shading
// correction, the sampling of their data in a calibration CAPTURE MODE, and the pages the camera
// stores that data in.
#include "simpleviews/genicam/feature_tables.h"
#include "simpleviews/genicam/genicam_view.h"
#include "simpleviews/genicam/group_attributes.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/setter_guard.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

// Page lists end here, whatever the camera claims.
constexpr int32_t k_mostPages = 1024;
// The highest power of two that an int32_t holds; the next, 2^31, is one above its maximum.
constexpr int64_t k_largestPowerOfTwo = int64_t{1} << 30;

// Background and shading differ in little but their names.
struct correction_row {
  sampling_kind kind;
  uint32_t correction;  // SUBTRACT or SHADING CORRECTION
  const enum_feature& mode;
  // Selects the page for loading and storing alike; it has to be written before either command.
  const int_feature& page;
  // The camera's sample count; the largest value it allows bounds the list offered by the property
  // below.
  const int_feature& samples;
  uint32_t samplesProperty;
  uint32_t memory;  // the page to load
  uint32_t store;   // the page to store into
};

const correction_row k_background{.kind = sampling_kind::background,
                                  .correction = prop_index::subtract,
                                  .mode = genicam::background_subtraction,
                                  .page = genicam::background_page,
                                  .samples = genicam::background_sampling_count,
                                  .samplesProperty = prop_index::darkcalib_samples,
                                  .memory = prop_index::subtract_image_memory,
                                  .store = prop_index::store_subtract_image_to_memory};
const correction_row k_shading{.kind = sampling_kind::shading,
                               .correction = prop_index::shading_correction,
                               .mode = genicam::shading_correction,
                               .page = genicam::shading_page,
                               .samples = genicam::shading_sampling_count,
                               .samplesProperty = prop_index::shading_calib_samples,
                               .memory = prop_index::shading_data_memory,
                               .store = prop_index::store_shading_data_to_memory};

const correction_row& row_of(sampling_kind kind) {
  return kind == sampling_kind::background ? k_background : k_shading;
}

// Empty for a reversed range or a step of zero or less, which would otherwise never reach the end.
// A range of 0 to 5000 in steps of 1 stops at page 1023, after 1024 entries. The bound on
// INT32_MAX is tested before the cast, which could not hold a larger page.
intset page_list(double min, double max, double step) {
  intset pages;
  if (max < min || step <= 0) return pages;
  for (double page = min; page <= max && page <= INT32_MAX && pages.count() < k_mostPages; page += step) {
    pages.insert(static_cast<int32_t>(page));
  }
  return pages;
}

// A maximum of 100 gives 1, 2, 4, 8, 16, 32 and 64; one below 1 gives an empty list. Counting in
// 64 bits lets the doubling after 2^30 pass the limit and end the loop instead of overflowing.
intset powers_of_two(double max) {
  intset values;
  for (int64_t n = 1; n <= max && n <= k_largestPowerOfTwo; n *= 2) values.insert(static_cast<int32_t>(n));
  return values;
}

// When the camera gives no range the property is left untouched. Otherwise its current value
// becomes the default, which the opening later copies into the property's value. A range with a
// single value, such as 5 to 5, offers no choice.
void publish_int_range(zyra_property& property, grabbase3& grabber, const int_feature& feature) {
  double min = 0, max = 0, step = 0;
  if (!get_int_range(grabber, feature, min, max, step)) return;
  property.set_attribute(gc_attr::with_choice(gc_attr::readable, max > min));
  property.set_range(min, max, step);
  property.clear_busyflag();
  double value = 0;
  if (get_int_value(grabber, feature, value)) property.set_default(value);
}

}  // namespace

void viewgenicam::publish_capture_modes() {
  intset modes;
  modes.insert(propvalue::capture_mode::normal_data);
  // A calibration mode is listed only when its sampling can be both started and aborted.
  if (m_calibration->has_sampling(sampling_kind::background)) modes.insert(propvalue::capture_mode::dark_calibration);
  if (m_calibration->has_sampling(sampling_kind::shading)) modes.insert(propvalue::capture_mode::shading_calibration);
  if (modes.count() < 2) return;  // without sampling the property keeps its catalogue attributes
  zyra_property& mode = property_at(prop_index::capture_mode);
  mode.set_attribute(gc_attr::settable);
  mode.clear_busyflag();
  mode.set_valuelist(modes.values());
  mode.set_default(propvalue::capture_mode::normal_data);
}

// Runs at opening and again on later attribute updates, because whether the correction can be
// switched depends on data sampled or loaded meanwhile. With the codes for off and on but nothing
// stored yet, the property can be read but offers no choice.
void viewgenicam::publish_correction_switch(uint32_t index, sampling_kind kind, bool opening) {
  intset values;
  if (!add_enum_codes(*m_grabber, row_of(kind).mode, values)) return;
  zyra_property& correction = property_at(index);
  correction.set_attribute(
      gc_attr::with_choice(gc_attr::readable, values.count() > 1 && m_calibration->has_stored(kind)));
  correction.set_valuelist(values.values());
  const int32_t mode = capture_mode();
  if (mode != propvalue::capture_mode::normal_data) correction.clear_busyflag();
  // The two kinds differ here. Subtraction stays effective while shading data are sampled and
  // drops out only for its own dark calibration; shading correction is effective in normal capture
  // alone.
  correction.set_effective(kind == sampling_kind::background ? mode != propvalue::capture_mode::dark_calibration
                                                             : mode == propvalue::capture_mode::normal_data);
  int32_t code = 0;
  // Later updates keep the default found at opening, even if the correction has been switched
  // since.
  if (opening && get_enum_code(*m_grabber, row_of(kind).mode, code)) correction.set_default(code);
}

// Load and store share one page list but are published separately, since a camera may have either
// command without the other. Without a page range neither property is touched.
void viewgenicam::publish_correction_pages(sampling_kind kind) {
  const correction_row& row = row_of(kind);
  double min = 0, max = 0, step = 0;
  if (!get_int_range(*m_grabber, row.page, min, max, step)) return;
  const intset pages = page_list(min, max, step);
  double current = 0;
  // A page that cannot be read only leaves the defaults as they are; the lists are still
  // published.
  const bool read = get_int_value(*m_grabber, row.page, current);
  if (m_calibration->has_load(kind)) {
    zyra_property& memory = property_at(row.memory);
    memory.set_attribute(gc_attr::settable);
    memory.set_valuelist(pages.values());
    // A load is sent again for the page already shown: the camera's data may have changed.
    memory.change_attribute2(prop_attr2::driver_mark | prop_attr2::write_unchanged, {});
    memory.clear_busyflag();
    memory.set_effective(true);
    if (read) memory.set_default(current);
  }
  if (m_calibration->has_store(kind)) {
    zyra_property& store = property_at(row.store);
    store.set_attribute(gc_attr::store_command);
    // The same pages as for loading, so a page stored can also be chosen for a load where the
    // camera has that command.
    store.set_valuelist(pages.values());
    store.change_attribute2(prop_attr2::driver_mark, {});
    store.clear_busyflag();
    if (read) store.set_default(current);
  }
}

void viewgenicam::publish_correction_effects() {
  const int32_t mode = capture_mode();
  const auto effective_when = [&](uint32_t index, bool on) {
    // Properties this camera did not provide are not readable and are passed over.
    if (property_at(index).is_readable()) property_at(index).set_effective(on);
  };
  effective_when(prop_index::subtract_offset, is_on(prop_index::subtract));
  effective_when(prop_index::darkcalib_samples, mode == propvalue::capture_mode::dark_calibration);
  const bool shadingSampling = mode == propvalue::capture_mode::shading_calibration;
  effective_when(prop_index::shading_calib_method, shadingSampling);
  // Needs two conditions: a shading calibration, and the method that works towards a target value.
  // With another method the target has no effect even while shading is sampled.
  effective_when(prop_index::shading_calib_target, shadingSampling && value_of(prop_index::shading_calib_method) ==
                                                                          propvalue::shading_calib_method::use_target);
  effective_when(prop_index::shading_calib_samples, shadingSampling);
  for (const correction_row* row : {&k_background, &k_shading}) {
    zyra_property& store = property_at(row->store);
    // There is nothing to store until data of this kind were sampled or loaded. This tests for
    // writable, not readable as above, because a store property is a command.
    if (store.is_writable()) store.set_effective(m_calibration->has_stored(row->kind));
  }
}

// Attributes come before values, as the value step copies defaults that the attribute step has
// just read from the camera. Ranges, lists and pages are read at opening only; later updates redo
// just the two switches and what is effective. A feature the camera lacks is skipped and does not
// fail the update.
result viewgenicam::update_correction_group(const group_changes& changes) {
  if (!changes.attributes.none()) {
    if (m_opening) publish_capture_modes();
    publish_correction_switch(prop_index::subtract, sampling_kind::background, m_opening);
    if (m_opening) {
      publish_int_range(property_at(prop_index::subtract_offset), *m_grabber, genicam::background_offset);
      publish_int_range(property_at(prop_index::shading_calib_target), *m_grabber, genicam::shading_target);
      for (const correction_row* row : {&k_background, &k_shading}) {
        double min = 0, max = 0, step = 0;
        if (get_int_range(*m_grabber, row->samples, min, max, step)) {
          zyra_property& samples = property_at(row->samplesProperty);
          // A count the camera fixes, with its minimum equal to its maximum, is shown without a
          // choice.
          samples.set_attribute(gc_attr::with_choice(gc_attr::readable, max > min));
          samples.set_valuelist(powers_of_two(max).values());
          samples.clear_busyflag();
          double value = 0;
          if (get_int_value(*m_grabber, row->samples, value)) samples.set_default(value);
        }
        publish_correction_pages(row->kind);
      }
      intset methods;
      // Without any method the property keeps the attributes it had, and the target is then never
      // effective through it.
      if (add_enum_codes(*m_grabber, genicam::shading_target_control, methods)) {
        zyra_property& method = property_at(prop_index::shading_calib_method);
        method.set_attribute(gc_attr::with_choice(gc_attr::readable, methods.count() > 1));
        method.set_valuelist(methods.values());
        method.clear_busyflag();
        int32_t code = 0;
        if (get_enum_code(*m_grabber, genicam::shading_target_control, code)) method.set_default(code);
      }
    }
    publish_correction_switch(prop_index::shading_correction, sampling_kind::shading, m_opening);
    publish_correction_effects();
  }
  if (!changes.values.none() && m_opening) {
    for (uint32_t index :
         {prop_index::capture_mode, prop_index::subtract, prop_index::subtract_offset, prop_index::darkcalib_samples,
          prop_index::subtract_image_memory, prop_index::shading_correction, prop_index::shading_calib_method,
          prop_index::shading_calib_target, prop_index::shading_calib_samples, prop_index::shading_data_memory}) {
      zyra_property& property = property_at(index);
      // Set directly on the property, so the values the camera already has are not written back to
      // it.
      if (property.is_readable()) property.set_value(property.get_default());
    }
    for (uint32_t index : {prop_index::store_subtract_image_to_memory, prop_index::store_shading_data_to_memory}) {
      zyra_property& property = property_at(index);
      if (property.is_writable()) property.set_value(property.get_default());
    }
  }
  return ZYRA_OK;
}

// ---- Writing ----

result viewgenicam::set_imageproc_property(zyra_property* property, double value) {
  // Writability is tested first, so a property that cannot be written answers with that error even
  // when the value is invalid too. The base class gets the request only after both checks.
  if (const result writable = check_writable(*property); writable.failed()) return writable;
  if (const result valid = check_valid(*property, value); valid.failed()) return valid;
  return viewgrab::set_imageproc_property(property, value);
}

// Starts no sampling and sends the camera no command. The state word moves to idle of the chosen
// kind, or to none for normal capture.
result viewgenicam::set_capturemode(int32_t mode) {
  m_calibration->select_mode(mode);
  m_captureMode = mode;
  property_at(prop_index::capture_mode).set_value(mode);
  return ZYRA_OK;
}

// The property is matched by its id against the two switches, and any other readable one is not
// supported. If the camera does not answer, the old value stays and the call still succeeds.
result viewgenicam::reread_correction_status(zyra_property* property) {
  if (!property->is_readable()) return ZYRAERR_NOTREADABLE;
  for (const correction_row* row : {&k_background, &k_shading}) {
    if (property->get_id() != property_at(row->correction).get_id()) continue;
    int32_t code = 0;
    if (get_enum_code(*m_grabber, row->mode, code)) property->set_value(code, 0, true);
    return ZYRA_OK;
  }
  return ZYRAERR_NOTSUPPORT;
}

// Writes only to the camera and leaves the property's value alone, which lets a page load switch
// the correction off and on without the host's setting changing.
result viewgenicam::switch_correction(sampling_kind kind, int32_t value) {
  return set_enum_code(*m_grabber, row_of(kind).mode, value) ? result{ZYRA_OK} : result{ZYRAERR_CAMERAWRITEFAIL};
}

// While a page loads the correction is off, and it comes back on whatever the load gave.
result viewgenicam::load_correction_page(sampling_kind kind, int32_t page) {
  const correction_row& row = row_of(kind);
  // Taken from the property, not from the camera, before anything is switched.
  const bool wasOn = is_on(row.correction);
  // A failure here ends the load before the page is selected, so the camera never loads with the
  // correction still on.
  if (wasOn) ZYRA_TRY(switch_correction(kind, propvalue::off_on::off));
  result loaded = ZYRA_OK;
  // The load command carries no page, so the selector must be set first; if that is refused, no
  // command is sent.
  if (!set_int_value(*m_grabber, row.page, page)) {
    loaded = ZYRAERR_INVALIDPARAM;
  } else if (!m_calibration->run_command(kind, commands_of(kind).load, true)) {
    loaded = ZYRAERR_CAMERAWRITEFAIL;
  } else {
    // Only after a load that succeeded. From the next attribute update on, the correction can then
    // be switched and its data stored.
    m_calibration->mark_stored(kind);
  }
  if (wasOn) switch_correction(kind, propvalue::off_on::on).ignore();  // the load's answer is the one that counts
  return loaded;
}

// Blocks until the status reads "Off" or "On", for up to 60 s. The correction need not be switched
// off as it is for a load.
result viewgenicam::store_correction_page(sampling_kind kind, int32_t page) {
  if (!set_int_value(*m_grabber, row_of(kind).page, page)) return ZYRAERR_INVALIDPARAM;
  if (!m_calibration->run_command(kind, commands_of(kind).store, true)) return ZYRAERR_CAMERAWRITEFAIL;
  return ZYRA_OK;
}

result viewgenicam::set_subtract(int32_t value) { return switch_correction(sampling_kind::background, value); }
result viewgenicam::set_subtractmemory(int32_t memory) {
  return load_correction_page(sampling_kind::background, memory);
}
result viewgenicam::set_subtractstore(int32_t memory) {
  return store_correction_page(sampling_kind::background, memory);
}
result viewgenicam::set_shading(int32_t value) { return switch_correction(sampling_kind::shading, value); }
result viewgenicam::set_shadingmemory(int32_t memory) { return load_correction_page(sampling_kind::shading, memory); }
result viewgenicam::set_shadingstore(int32_t memory) { return store_correction_page(sampling_kind::shading, memory); }

// Here and in the setters below, a refused number answers as an invalid parameter, while a refused
// enumeration code answers as a failed camera write.
result viewgenicam::set_subtractoffset(int32_t offset) {
  return set_int_value(*m_grabber, genicam::background_offset, offset) ? result{ZYRA_OK} : result{ZYRAERR_INVALIDPARAM};
}

result viewgenicam::set_darkcalibsamples(int32_t samples) {
  return set_int_value(*m_grabber, genicam::background_sampling_count, samples) ? result{ZYRA_OK}
                                                                                : result{ZYRAERR_INVALIDPARAM};
}

result viewgenicam::set_shadingcalibtarget(int32_t target) {
  return set_int_value(*m_grabber, genicam::shading_target, target) ? result{ZYRA_OK} : result{ZYRAERR_INVALIDPARAM};
}

result viewgenicam::set_shadingcalibsamples(int32_t samples) {
  return set_int_value(*m_grabber, genicam::shading_sampling_count, samples) ? result{ZYRA_OK}
                                                                             : result{ZYRAERR_INVALIDPARAM};
}

result viewgenicam::set_shadingcalibmethod(int32_t method) {
  return set_enum_code(*m_grabber, genicam::shading_target_control, method) ? result{ZYRA_OK}
                                                                            : result{ZYRAERR_CAMERAWRITEFAIL};
}

// Does not wait, as the status turns "Off" only when the sampling is over. Success means that the
// camera took the command, not that data exist; the calibration's polling finds that out.
result viewgenicam::start_darkcalib() {
  return m_calibration->run_command(sampling_kind::background, commands_of(sampling_kind::background).start, false)
             ? result{ZYRA_OK}
             : result{ZYRAERR_CAMERAWRITEFAIL};
}

// As for the dark calibration, the outcome is learnt from the status later, and only a finished
// sampling marks shading data as stored.
result viewgenicam::start_shadingcalib() {
  return m_calibration->run_command(sampling_kind::shading, commands_of(sampling_kind::shading).start, false)
             ? result{ZYRA_OK}
             : result{ZYRAERR_CAMERAWRITEFAIL};
}

}  // namespace zyra
