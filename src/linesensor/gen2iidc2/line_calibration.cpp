// The dark and shading calibrations the IIDC2 line sensors run by themselves, and the correction
// properties that drive them. A calibration capture arms the camera's control (16); the status
// worker tells it to execute (17) once the control is idle, and when the control is idle again
// switches the correction on and winds the calibration up. A stop before the execute aborts (8).
// Banks store (24) and load (25) the camera's correction data.
//
// Locks: the register map holds no lock, so the worker does its register and property work under
// the view mutex. One exchange of the calibration flag decides whether the worker or the stop hook
// winds a calibration up; the stop hook joins the worker before it touches properties, and never
// holds the view mutex while it waits for it.
#include <algorithm>
#include <vector>

#include "base/sync_objects.h"
#include "base/whole_number.h"
#include "iidc2/common/attribute_words.h"
#include "linesensor/gen2iidc2/coax_line_view.h"
#include "linesensor/gen2iidc2/gain_calibration_rules.h"
#include "linesensor/gen2iidc2/iidc2_line_view.h"
#include "linesensor/gen2iidc2/usb_line_view.h"
#include "viewcore/device_values.h"
#include "viewcore/toolkit/calibration_poller.h"
#include "viewcore/toolkit/setter_guard.h"

namespace zyra {
namespace {

namespace pi = prop_index;
namespace capture = propvalue::capture_mode;

constexpr int32_t k_off = propvalue::off_on::off;
constexpr int32_t k_on = propvalue::off_on::on;

// Calibration status: a kind and a state.
constexpr uint32_t k_normalKind = 0x1000000;
constexpr uint32_t k_selected = 0x01;
constexpr uint32_t k_requested = 0x02;
constexpr uint32_t k_done = 0x04;
constexpr uint32_t k_aborted = 0x08;
constexpr uint32_t k_failed = 0x10;
constexpr uint32_t k_running = 0x20;
constexpr uint32_t k_stateBits = 0x7F;

// Control values of BGS CONTROL and SHC CONTROL.
constexpr uint32_t k_idle = 0;
constexpr uint32_t k_abort = 8;
constexpr uint32_t k_arm = 16;
constexpr uint32_t k_execute = 17;
constexpr uint32_t k_store = 24;
constexpr uint32_t k_load = 25;
// Capability mask of a control: the bit of each control value.
constexpr uint32_t k_offersArm = 0x4;
constexpr uint32_t k_offersStore = 0x10;
constexpr uint32_t k_offersLoad = 0x20;

// The status poll and the bank polls.
constexpr uint32_t k_pollMs = 100;
constexpr uint32_t k_controlLimitMs = 30000;  // a control that never returns to idle
constexpr uint32_t k_usbStoreLimitMs = 5000;
constexpr int32_t k_usbStoreWriteTimeoutMs = 5000;

constexpr flags<prop_attr> k_calibrating = flags<prop_attr>::from_word(0x80000);
constexpr flags<prop_attr> k_memoryAccess = flags<prop_attr>::from_word(0x20400);
constexpr flags<prop_attr> k_memoryFixed = flags<prop_attr>::from_word(0x400);
constexpr flags<prop_attr2> k_bankMarks = flags<prop_attr2>::from_word(0x20000001);

// What a dark and a shading calibration each use of the camera and of the view.
struct calibration_kind {
  uint32_t kind;
  int32_t captureMode;
  feature_id control;
  feature_id bank;
  feature_id mode;
  uint32_t correction;  // SUBTRACT or SHADING CORRECTION
  uint32_t memory;      // the bank loaded
  uint32_t store;       // the bank to store into
  bool shading;
};

constexpr calibration_kind k_dark{.kind = 0x2000000,
                                  .captureMode = capture::dark_calibration,
                                  .control = feature_id::bgs_control,
                                  .bank = feature_id::bgs_bank_selector,
                                  .mode = feature_id::bgs_mode,
                                  .correction = pi::subtract,
                                  .memory = pi::subtract_image_memory,
                                  .store = pi::store_subtract_image_to_memory,
                                  .shading = false};
constexpr calibration_kind k_shading{.kind = 0x4000000,
                                     .captureMode = capture::shading_calibration,
                                     .control = feature_id::shc_control,
                                     .bank = feature_id::shc_bank_selector,
                                     .mode = feature_id::shc_mode,
                                     .correction = pi::shading_correction,
                                     .memory = pi::shading_data_memory,
                                     .store = pi::store_shading_data_to_memory,
                                     .shading = true};

const calibration_kind& kind_of(bool shading) { return shading ? k_shading : k_dark; }

const calibration_kind* kind_of_mode(int32_t captureMode) {
  if (captureMode == capture::dark_calibration) return &k_dark;
  if (captureMode == capture::shading_calibration) return &k_shading;
  return nullptr;
}

// A two-state feature's choices: OFF where the camera takes 0, ON where it takes 1.
std::vector<int32_t> two_state_list(const iidc2feature* entry, int32_t first = k_off, int32_t second = k_on) {
  std::vector<int32_t> list;
  const enum_cache* cache = entry != nullptr ? std::get_if<enum_cache>(&entry->cache) : nullptr;
  if (cache == nullptr) return list;
  if (cache->allows(0)) list.push_back(first);
  if (cache->allows(1)) list.push_back(second);
  return list;
}

}  // namespace

// ---- registers ----

std::optional<uint32_t> viewxline2iidc2::read_feature_int(feature_id id) {
  iidc2feature* entry = m_regmap->feature(id);
  if (entry == nullptr) return std::nullopt;
  return m_regmap->get_int(*entry);
}

bool viewxline2iidc2::write_feature_int(feature_id id, uint32_t value, int32_t timeoutMs) {
  iidc2feature* entry = m_regmap->feature(id);
  return entry != nullptr && m_regmap->set_int(*entry, value, timeoutMs);
}

// Reads the control every 100 ms, the first time at once, until it is idle: false when a read
// fails or the limit passes first.
bool viewxline2iidc2::wait_control_idle(feature_id control, uint32_t limitMs) {
  const std::optional<bool> idle = poll_until(
      [&]() -> std::optional<bool> {
        const std::optional<uint32_t> value = read_feature_int(control);
        if (!value) return false;
        if (*value == k_idle) return true;
        return std::nullopt;
      },
      k_pollMs, limitMs);
  return idle.value_or(false);
}

// ---- the correction properties ----

result viewxline2iidc2::switch_correction(bool shading, int32_t value) {
  const calibration_kind& kind = kind_of(shading);
  if (value != k_off && value != k_on) return ZYRAERR_INVALIDVALUE;
  if (!write_feature_int(kind.mode, value == k_on ? 1 : 0)) return ZYRAERR_CAMERAWRITEFAIL;
  if (readable_value(m_properties, pi::realtime_gain_correct_mode)) m_changes.raise(prop_group::contrast_gain);
  return ZYRA_OK;
}

result viewxline2iidc2::load_bank(bool shading, int32_t bank) {
  const calibration_kind& kind = kind_of(shading);
  if (!write_feature_int(kind.bank, static_cast<uint32_t>(bank))) return ZYRAERR_INVALIDPARAM;
  if (!write_feature_int(kind.control, k_load)) return ZYRAERR_CAMERAWRITEFAIL;
  if (!wait_control_idle(kind.control, k_controlLimitMs)) return ZYRAERR_CAMERAWRITEFAIL;
  data_present(shading).store(1, std::memory_order_release);
  return ZYRA_OK;
}

// The USB 3 camera gets 5 s to store; the CoaXPress camera as long as a load.
result viewxline2iidc2::store_bank(bool shading, int32_t bank) {
  const calibration_kind& kind = kind_of(shading);
  if (!write_feature_int(kind.bank, static_cast<uint32_t>(bank))) return ZYRAERR_INVALIDPARAM;
  const bool usb = !is_coaxial();
  if (!write_feature_int(kind.control, k_store, usb ? k_usbStoreWriteTimeoutMs : no_timeout))
    return ZYRAERR_CAMERAWRITEFAIL;
  if (!wait_control_idle(kind.control, usb ? k_usbStoreLimitMs : k_controlLimitMs)) return ZYRAERR_CAMERAWRITEFAIL;
  return ZYRA_OK;
}

result viewxline2iidc2::set_capturemode(int32_t mode) {
  if (mode == capture::normal_data) m_calibStatus.store(k_normalKind | k_selected);
  if (const calibration_kind* kind = kind_of_mode(mode)) m_calibStatus.store(kind->kind | k_selected);
  if (zyra_property* property = m_properties.device(pi::capture_mode)) property->set_value(mode, 0, true);
  return ZYRA_OK;
}

result viewxline2iidc2::set_subtract(int32_t value) { return switch_correction(false, value); }
result viewxline2iidc2::set_shading(int32_t value) { return switch_correction(true, value); }
result viewxline2iidc2::set_subtractmemory(int32_t memory) { return load_bank(false, memory); }
result viewxline2iidc2::set_shadingmemory(int32_t memory) { return load_bank(true, memory); }
result viewxline2iidc2::set_subtractstore(int32_t memory) { return store_bank(false, memory); }
result viewxline2iidc2::set_shadingstore(int32_t memory) { return store_bank(true, memory); }

result viewxline2iidc2::set_subtractoffset(int32_t offset) {
  return write_value(feature_id::bgs_offset, offset) ? result{ZYRA_OK} : result{ZYRAERR_INVALIDPARAM};
}
result viewxline2iidc2::set_darkcalibsamples(int32_t samples) {
  return write_value(feature_id::bgs_sampling, samples) ? result{ZYRA_OK} : result{ZYRAERR_INVALIDPARAM};
}
result viewxline2iidc2::set_shadingcalibtarget(int32_t target) {
  return write_value(feature_id::shc_target_value, target) ? result{ZYRA_OK} : result{ZYRAERR_INVALIDPARAM};
}
result viewxline2iidc2::set_shadingcalibsamples(int32_t samples) {
  return write_value(feature_id::shc_sampling, samples) ? result{ZYRA_OK} : result{ZYRAERR_INVALIDPARAM};
}

// AVERAGE takes the camera's 0, USE TARGET its 1.
result viewxline2iidc2::set_shadingcalibmethod(int32_t method) {
  namespace m = propvalue::shading_calib_method;
  if (method != m::average && method != m::use_target) return ZYRAERR_INVALIDVALUE;
  return write_feature_int(feature_id::shc_method, method == m::use_target ? 1 : 0) ? result{ZYRA_OK}
                                                                                    : result{ZYRAERR_CAMERAWRITEFAIL};
}

bool viewxline2iidc2::is_darkcalib_available() { return (calibration_mask(false, false) & k_offersArm) != 0; }

// A shading calibration needs the dark data it is taken over.
bool viewxline2iidc2::is_shadingcalib_available() {
  return (calibration_mask(true, false) & k_offersArm) != 0 && m_darkCalibDone.load(std::memory_order_acquire) != 0;
}

result viewxline2iidc2::start_darkcalib() {
  return write_feature_int(k_dark.control, k_arm) ? result{ZYRA_OK} : result{ZYRAERR_CAMERAWRITEFAIL};
}
result viewxline2iidc2::start_shadingcalib() {
  return write_feature_int(k_shading.control, k_arm) ? result{ZYRA_OK} : result{ZYRAERR_CAMERAWRITEFAIL};
}

result viewxline2iidc2::reread_correction_status(zyra_property* property) {
  if (property == nullptr || !property->is_readable()) return ZYRAERR_NOTREADABLE;
  for (const calibration_kind* kind : {&k_dark, &k_shading}) {
    if (property != m_properties.device(kind->correction)) continue;
    const std::optional<uint32_t> mode = read_feature_int(kind->mode);
    if (mode == 0u || mode == 1u) property->set_value(*mode == 1 ? k_on : k_off, 0, true);
    return ZYRA_OK;
  }
  return ZYRAERR_NOTSUPPORT;
}

result viewxline2iidc2::update_calibstatus(zyra_property* property) {
  if (property == nullptr || !property->is_readable()) return ZYRAERR_NOTREADABLE;
  if (property != m_properties.device(pi::camera_status_calibration))
    return is_coaxial() ? result{ZYRAERR_NOTIMPLEMENT} : result{ZYRAERR_NOTSUPPORT};
  namespace status = propvalue::camera_status_calibration;
  const bool done = (m_calibStatus.load() & k_stateBits) == k_done;
  property->set_value(done ? status::done : status::not_yet, 0, true);
  return ZYRA_OK;
}

// ---- the capture hooks ----

// A capture in a calibration mode arms the camera and starts the worker.
result viewxline2iidc2::start_calibration_capture() {
  const std::optional<int32_t> mode = readable_int(m_properties, pi::capture_mode);
  const calibration_kind* kind = mode ? kind_of_mode(*mode) : nullptr;
  if (kind == nullptr) return ZYRA_OK;
  m_calibStatus.store(kind->kind | k_requested);
  {
    sync_lock held(m_viewMutex);
    ZYRA_TRY(kind == &k_dark ? start_darkcalib() : start_shadingcalib());
  }
  m_calibPending.store(1, std::memory_order_release);
  m_CalibStatThread->start();
  return ZYRA_OK;
}

// A stop while the camera was only armed aborts the calibration; one that comes after the
// execute lets the camera finish. Either way the worker ends here and the refresh shows the
// correction as the camera has it.
result viewxline2iidc2::stop_capture_hook(int32_t reason) {
  if (take_calibration()) {
    {
      sync_lock held(m_viewMutex);
      const uint32_t status = m_calibStatus.load();
      for (const calibration_kind* kind : {&k_dark, &k_shading}) {
        if (status != (kind->kind | k_requested)) continue;
        // A control that never goes idle again is given up; the calibration counts as aborted.
        if (write_feature_int(kind->control, k_abort)) wait_control_idle(kind->control, k_controlLimitMs);
        m_calibStatus.store(kind->kind | k_aborted);
      }
    }
    m_CalibStatThread->stop();
    m_changes.raise(prop_group::corrections | prop_group::camera_status);
    update_properties().ignore();
  }
  m_moduleOptions.clear(module_option::draining);
  m_captureFrameCount = 0;
  return viewgrab::stop_capture_hook(reason);
}

// What the worker asks every 100 ms: the camera's control goes idle once it has armed, and once
// more when it has executed; then the correction is switched on.
int32_t viewxline2iidc2::get_calibstatus() {
  constexpr int32_t k_keepPolling = 0;
  constexpr int32_t k_finished = 1;
  constexpr int32_t k_failedAnswer = -1;
  sync_lock held(m_viewMutex);
  uint32_t d = m_calibStatus.load();
  if (m_calibPending.load(std::memory_order_acquire) != 0) {
    const std::optional<int32_t> mode = readable_int(m_properties, pi::capture_mode);
    const calibration_kind* kind = mode ? kind_of_mode(*mode) : nullptr;
    if (kind == nullptr) {
      d = k_normalKind | k_selected;
    } else if (const std::optional<uint32_t> control = read_feature_int(kind->control); control == k_idle) {
      if (d == (kind->kind | k_requested)) {
        // A camera that refuses the execute never runs the calibration.
        d = write_feature_int(kind->control, k_execute) ? kind->kind | k_running : kind->kind | k_failed;
      } else if (d == (kind->kind | k_running)) {
        d = kind->kind | k_done;
        if (readable_equals(m_properties, kind->correction, k_off)) {
          const result on = kind == &k_dark ? set_subtract(k_on) : set_shading(k_on);
          if (on.failed()) d = kind->kind | k_failed;
        }
      } else {
        d = kind->kind | k_failed;
      }
    }
    m_calibStatus.store(d);
  }
  const uint32_t state = d & k_stateBits;
  if (state == k_selected || state == k_done) return k_finished;
  if (state == k_failed) return k_failedAnswer;
  return k_keepPolling;
}

// Once a calibration: the data it made counts as present, the correction and the status are
// refreshed, and the host hears the capture ended.
void viewxline2iidc2::finish_calibration(int32_t) {
  if (!take_calibration()) return;
  {
    sync_lock held(m_viewMutex);
    const uint32_t status = m_calibStatus.load();
    for (const calibration_kind* kind : {&k_dark, &k_shading}) {
      if (status != (kind->kind | k_done)) continue;
      data_present(kind->shading).store(1, std::memory_order_release);
      reread_correction_status(m_properties.device(kind->correction)).ignore();
    }
    flags<prop_group> raised = prop_group::corrections | prop_group::camera_status;
    if (readable_value(m_properties, pi::realtime_gain_correct_mode)) raised |= prop_group::contrast_gain;
    m_changes.raise(raised);
    update_properties().ignore();
  }
  if (m_owner != nullptr) m_owner->on_view_event(static_cast<uint32_t>(view_event::capture_stopped), 0);
}

// ---- the correction group ----

result viewxline2iidc2::update_correction_group(const group_changes& changes) {
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  if (!values && !attributes) return ZYRA_OK;
  update_processing(values, attributes);
  if (m_opening && attributes) record_calibration_caps();
  if (attributes) publish_calibration_properties();
  if (values) read_calibration_values();
  // Marked once the values are read: what counts follows those, not the ones held before.
  if (attributes) mark_calibration_effects();
  return ZYRA_OK;
}

// The banks each kind numbers, from its selector's capability word.
void viewxline2iidc2::record_calibration_caps() {
  for (const calibration_kind* kind : {&k_dark, &k_shading}) {
    std::optional<int32_t>& highest = kind == &k_dark ? m_darkBanks : m_shadingBanks;
    highest.reset();
    iidc2feature* selector = m_regmap->feature(kind->bank);
    if (selector == nullptr || !selector->present()) continue;
    m_regmap->reload(*selector);
    const enum_cache* cache = std::get_if<enum_cache>(&selector->cache);
    const uint32_t word = cache != nullptr ? cache->low_word() : 0;
    highest = highest_bank(word);
  }
  record_control_masks();
}

void viewxline2iidc2::publish_calibration_properties() {
  const uint32_t darkMask = calibration_mask(false, false);
  const uint32_t shadingMask = calibration_mask(true, false);
  if (zyra_property* mode = m_properties.device(pi::capture_mode)) {
    std::vector<int32_t> list = {capture::normal_data};
    if ((darkMask & k_offersArm) != 0) list.push_back(capture::dark_calibration);
    if ((shadingMask & k_offersArm) != 0 && !m_opening && readable_equals(m_properties, pi::subtract, k_on))
      list.push_back(capture::shading_calibration);
    mode->set_attribute(list.size() > 1 ? iidc2_attr::read_write : iidc2_attr::readable);
    mode->set_valuelist(list);
    mode->clear_busyflag();
  }
  for (const calibration_kind* kind : {&k_dark, &k_shading}) {
    const bool dark = kind == &k_dark;
    zyra_property* correction = m_properties.device(kind->correction);
    iidc2feature* modeFeature = m_regmap->feature(kind->mode);
    if (correction != nullptr && modeFeature != nullptr && modeFeature->present()) {
      m_regmap->reload(*modeFeature);
      const std::vector<int32_t> list = two_state_list(modeFeature);
      const bool present = data_present(kind->shading).load(std::memory_order_acquire) != 0;
      correction->set_attribute(list.size() == 2 && present ? iidc2_attr::read_write : iidc2_attr::readable);
      correction->set_valuelist(list);
      correction->clear_busyflag();
    }
    publish_calibration_number(dark ? pi::subtract_offset : pi::shading_calib_target,
                               dark ? feature_id::bgs_offset : feature_id::shc_target_value, false);
    publish_calibration_number(dark ? pi::darkcalib_samples : pi::shading_calib_samples,
                               dark ? feature_id::bgs_sampling : feature_id::shc_sampling, true);
    publish_banks(kind->shading);
  }
  if (zyra_property* method = m_properties.device(pi::shading_calib_method)) {
    iidc2feature* entry = m_regmap->feature(feature_id::shc_method);
    if (entry != nullptr && entry->present()) {
      m_regmap->reload(*entry);
      namespace m = propvalue::shading_calib_method;
      const std::vector<int32_t> list = two_state_list(entry, m::average, m::use_target);
      method->set_attribute(list.size() == 2 ? iidc2_attr::read_write : iidc2_attr::readable);
      method->set_valuelist(list);
      method->clear_busyflag();
    }
  }
}

// Which calibration properties count, and which correction its running calibration switches,
// as the capture mode and the corrections now stand. Only properties the camera offers are marked.
void viewxline2iidc2::mark_calibration_effects() {
  const int32_t captureMode = current_int(m_properties, pi::capture_mode);
  const auto mark_where = [&](uint32_t index, bool offered, bool effective) {
    if (zyra_property* property = m_properties.device(index); property != nullptr && offered)
      property->set_effective(effective);
  };
  const auto mark = [&](uint32_t index, bool effective) {
    const zyra_property* property = m_properties.device(index);
    mark_where(index, property != nullptr && property->is_readable(), effective);
  };
  for (const calibration_kind* kind : {&k_dark, &k_shading}) {
    const bool correctionOn = readable_equals(m_properties, kind->correction, k_on);
    if (zyra_property* correction = m_properties.device(kind->correction);
        correction != nullptr && correction->is_readable()) {
      // Marked while its own calibration runs with the correction off.
      if (captureMode == kind->captureMode && truncated_int(correction->get_value()) == k_off) {
        correction->add_attribute(k_calibrating);
      } else {
        correction->remove_attribute(k_calibrating);
      }
    }
    // The banks are offered by the control, whichever sensor mode offers them.
    const uint32_t anyMask = calibration_mask(kind->shading, true);
    mark_where(kind->memory, (anyMask & k_offersLoad) != 0, correctionOn);
    mark_where(kind->store, (anyMask & k_offersStore) != 0, correctionOn);
    mark(kind->shading ? pi::shading_calib_samples : pi::darkcalib_samples, captureMode == kind->captureMode);
  }
  const bool shadingOn = readable_equals(m_properties, pi::shading_correction, k_on);
  mark(pi::shading_correction, captureMode == capture::normal_data);
  mark(pi::subtract_offset, readable_equals(m_properties, pi::subtract, k_on));
  mark(pi::shading_calib_method, shadingOn);
  mark(pi::shading_calib_target, shadingOn && readable_equals(m_properties, pi::shading_calib_method,
                                                              propvalue::shading_calib_method::use_target));
}

// An offset or target as a whole-number range; the samples as the powers of two up to the
// camera's most.
void viewxline2iidc2::publish_calibration_number(uint32_t index, feature_id id, bool powers) {
  zyra_property* property = m_properties.device(index);
  if (property == nullptr) return;
  const std::optional<iidc2rangeinfo> range = reloaded_numeric(id);
  if (!range) return;
  const double lo = std::min(range->minimum, range->maximum);
  const double hi = std::max(range->minimum, range->maximum);
  property->set_attribute(lo < hi ? iidc2_attr::read_write : iidc2_attr::readable);
  if (powers) {
    property->set_valuelist(calibration_sample_choices(hi));
  } else {
    property->set_longrange(truncated_int(lo), truncated_int(hi), std::max(1, truncated_int(range->step)));
  }
  property->set_default(std::clamp(range->value, lo, hi));
  property->clear_busyflag();
}

void viewxline2iidc2::publish_banks(bool shading) {
  const calibration_kind& kind = kind_of(shading);
  const std::optional<int32_t>& highest = shading ? m_shadingBanks : m_darkBanks;
  const uint32_t mask = calibration_mask(shading, false);
  const uint32_t anyMask = calibration_mask(shading, true);
  std::vector<int32_t> banks;
  for (int32_t b = 0; highest && b <= *highest; ++b) banks.push_back(b);
  if (zyra_property* memory = m_properties.device(kind.memory); memory != nullptr && (anyMask & k_offersLoad) != 0) {
    memory->set_attribute((mask & k_offersLoad) != 0 ? iidc2_attr::read_write : iidc2_attr::readable);
    memory->change_attribute2(k_bankMarks, {});
    memory->set_valuelist(banks);
    memory->clear_busyflag();
    memory->set_default(0);
  }
  if (zyra_property* store = m_properties.device(kind.store); store != nullptr && (anyMask & k_offersStore) != 0) {
    store->set_attribute((mask & k_offersStore) != 0 ? k_memoryAccess : k_memoryFixed);
    store->change_attribute2(prop_attr2::driver_mark, {});
    store->set_valuelist(banks);
    store->clear_busyflag();
    store->set_default(0);
  }
}

void viewxline2iidc2::read_calibration_values() {
  const zyra_property* sensorMode = m_properties.device(pi::sensor_mode);
  const bool coaxialReread =
      is_coaxial() && sensorMode != nullptr && sensorMode->is_validvalue(propvalue::sensor_mode::area);
  if (!m_opening) {
    if (!coaxialReread) return;
    for (const calibration_kind* kind : {&k_dark, &k_shading})
      if (zyra_property* correction = m_properties.device(kind->correction); correction && correction->is_readable())
        reread_correction_status(correction).ignore();
    return;
  }
  if (zyra_property* mode = m_properties.device(pi::capture_mode); mode && mode->is_readable())
    mode->set_value(capture::normal_data, 0, true);
  for (const calibration_kind* kind : {&k_dark, &k_shading}) {
    if (zyra_property* correction = m_properties.device(kind->correction); correction && correction->is_readable())
      reread_correction_status(correction).ignore();
    if (zyra_property* memory = m_properties.device(kind->memory); memory && memory->is_readable())
      memory->set_value(memory->get_default(), 0, true);
  }
  const std::pair<uint32_t, feature_id> numbers[] = {{pi::subtract_offset, feature_id::bgs_offset},
                                                     {pi::darkcalib_samples, feature_id::bgs_sampling},
                                                     {pi::shading_calib_target, feature_id::shc_target_value},
                                                     {pi::shading_calib_samples, feature_id::shc_sampling}};
  for (const auto& [index, id] : numbers)
    if (zyra_property* property = m_properties.device(index); property && property->is_readable())
      if (std::optional<double> read = read_value(id)) property->set_value(*read, 0, true);
  if (zyra_property* method = m_properties.device(pi::shading_calib_method); method && method->is_readable()) {
    namespace m = propvalue::shading_calib_method;
    const std::optional<uint32_t> read = read_feature_int(feature_id::shc_method);
    if (read == 0u || read == 1u) method->set_value(*read == 1 ? m::use_target : m::average, 0, true);
  }
}

// The USB 3 view hands the correction properties to the core's setters; the CoaXPress view
// checks them first.
result viewxline2iidc2::set_correction_property(zyra_property& property, uint32_t, double value) {
  if (is_coaxial()) {
    if (!property.is_writable()) return ZYRAERR_NOTWRITABLE;
    if (!property.is_validvalue(value)) return ZYRAERR_INVALIDPARAM;
    if (&property == m_properties.device(pi::output_data_operation)) return write_zigzag_output(property, value);
  }
  return set_imageproc_property(&property, value);
}

// ---- where the views keep their control masks ----

// The CoaXPress camera's masks follow its sensor mode; any mode's counts for the banks offered.
uint32_t viewxline2coax::calibration_mask(bool shading, bool anyMode) const {
  const std::array<uint32_t, 3>& caps = shading ? m_shcCaps : m_bgsCaps;
  return anyMode ? caps[0] | caps[1] | caps[2] : caps[0];
}

uint32_t viewxline2usb::calibration_mask(bool shading, bool) const { return shading ? m_shcMask : m_bgsMask; }

void viewxline2usb::record_control_masks() {
  m_bgsMask = m_regmap->get_bgs_control_caps().value_or(0);
  m_shcMask = m_regmap->get_shc_control_caps().value_or(0);
}

}  // namespace zyra
