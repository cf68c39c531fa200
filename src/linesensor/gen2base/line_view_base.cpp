/*
 * Carries a line-sensor view through opening, property refreshes and settings, capture starts and
 * closing. Property work goes through tables that tie a property group to the member function that
 * updates or sets it. A refresh takes the collected group changes once and hands them to the
 * updaters in table order; a setting goes to the group's setter first and to viewgrab only when
 * that succeeded. The calibration worker calls back into the view, and a pending calibration makes
 * is_capturing answer yes.
 */
#include "linesensor/gen2base/line_view_base.h"

#include <span>

#include "base/sync_objects.h"
#include "viewcore/device_values.h"
#include "viewcore/toolkit/change_groups.h"

namespace zyra {

namespace {

namespace pi = prop_index;

// Bits of the older calls' function word that the line sensors report.
constexpr uint32_t k_function_line_sensor = 0x100000;
constexpr uint32_t k_function_internal_tdi = 0x8000;
constexpr uint32_t k_function_syncreadout_tdi = 0x4000;
constexpr uint32_t k_function_line_trigger = 0x20000;
// Binning factors and the function bit each one sets.
struct binning_bit {
  int32_t binning;
  uint32_t bit;
};
// Binning 1 has no bit; a camera offering 1, 2 and 4 reports 0x6.
constexpr binning_bit k_binning_bits[] = {{32, 0x20},     {16, 0x10}, {12, 0x2000000}, {8, 0x8},
                                          {6, 0x1000000}, {4, 0x4},   {2, 0x2}};
constexpr uint32_t k_datatype_line_sensor = 2;
constexpr uint32_t k_bitstype_line_sensor = 1;
constexpr uint32_t k_devicememory_access = 0x3000002;

// Asks whether the property would take the value, not whether it is set now; a missing property
// takes nothing.
bool accepts(const property_table& table, uint32_t index, int32_t value) {
  const zyra_property* property = table.device(index);
  return property != nullptr && property->is_validvalue(value);
}

}  // namespace

viewxline2base::viewxline2base()
    : m_CalibStatThread(std::make_unique<calibration_status_worker>(
          [this] { return get_calibstatus(); }, [this](int32_t success) { finish_calibration(success); })) {}

// The driver's destructor has stopped the worker already; this stop only catches a view whose
// driver never started it.
viewxline2base::~viewxline2base() {
  // The worker's two callbacks run on this view, so it is cancelled before anything of the view is
  // released.
  m_CalibStatThread->cancel();
  m_cameraOptions.reset();
}

bool viewxline2base::open_camera(const camera_options* options, const xline2caminfo& info, int32_t api_level) {
  m_cameraOptions = std::make_unique<camera_options>();
  // Keeps a copy, so the caller's options need not outlive the call; with a null pointer the
  // defaults stand.
  if (options != nullptr) *m_cameraOptions = *options;
  m_apiLevel = api_level;
  // The chain stops at the first step that fails; the options and API level stored above stay set
  // even then.
  const bool identified = identify_camera(info.flags) && init_device() && read_capabilities(info.flags) &&
                          configure_from_caminfo(info, info.version, info.typecode, info.flags) && make_id_strings() &&
                          detect_sensor_mode();
  if (!identified) return false;
  finish_init();  // what the last step says changes nothing of the camera's being usable
  return true;
}

// Both loads come before viewgrab::open, and a failure of either ends the opening; m_opened is set
// only when all three went through.
result viewxline2base::open(callback_fromview* owner) {
  if (const result loaded = load_device_block(); loaded.failed()) return loaded;
  if (const result loaded = load_sensor_info(); loaded.failed()) return loaded;
  const result opened = viewgrab::open(owner);
  if (!opened.failed()) m_opened = 1;
  return opened;
}

result viewxline2base::init_propertylist() {
  // This first refresh runs while the view is still opening: every updater makes its initial pass.
  update_properties().ignore();
  return viewbase::init_propertylist();
}

// Adapts apply_orientation, which takes two yes-or-no answers, to the signature the updater table
// needs.
result viewxline2base::update_orientation(const group_changes& changes) {
  return apply_orientation(!changes.values.none(), !changes.attributes.none());
}

result viewxline2base::update_changedgroups() {
  // The sensor mode decides what the other groups offer; the image format and the timing follow
  // from everything before them.
  static constexpr group_updater_row<viewxline2base> k_order[] = {
      {prop_group::sensor_mode, &viewxline2base::update_sensormode_group},
      {prop_group::system, &viewxline2base::update_system_group},
      {prop_group::corrections, &viewxline2base::update_correction_group},
      {prop_group::exposure, &viewxline2base::update_exposure_group},
      {prop_group::trigger, &viewxline2base::update_trigger_group},
      {prop_group::temperature, &viewxline2base::update_temperature_group},
      {prop_group::output_data, &viewxline2base::update_orientation},
      {prop_group::subarray, &viewxline2base::update_binning_group},
      {prop_group::contrast_gain, &viewxline2base::update_gain_group},
      {prop_group::output_trigger, &viewxline2base::update_outputtrigger_group},
      {prop_group::camera_status, &viewxline2base::update_camerastatus_group},
      {prop_group::line_delay, &viewxline2base::update_linedelay_group},
      {prop_group::image_format, &viewxline2base::update_imageformat_group},
      {prop_group::timing | prop_group::exposure, &viewxline2base::update_timing_group},
  };
  // Every updater gets this one set; what the updaters change meanwhile is looked up in m_changes
  // after the run. The exposure group stands in two rows, so a change of it refreshes the timing
  // too, last of all.
  const group_changes changes = take_group_changes(*this);
  // Each updater answers for itself; one refused camera read leaves no later group stale.
  run_group_updaters<viewxline2base>(*this, changes, k_order).ignore();
  // An updater that changed what the trigger group offers changes the older calls' words too.
  if (m_changes.peek().attributes.has(prop_group::trigger)) update_capabilities().ignore();
  return ZYRA_OK;
}

result viewxline2base::set_orientation_property(zyra_property& property, uint32_t, double value) {
  return set_outputdata_orientation(&property, value);
}

result viewxline2base::set_propertyvalue(zyra_property* property, uint32_t element, double value) {
  static constexpr group_setter_row<viewxline2base> k_setters[] = {
      {prop_group::sensor_mode, &viewxline2base::set_sensormode_property},
      {prop_group::trigger, &viewxline2base::set_trigger_property},
      {prop_group::exposure, &viewxline2base::set_exposure_property},
      {prop_group::output_trigger, &viewxline2base::set_outputtrigger_property},
      {prop_group::temperature, &viewxline2base::set_temperature_property},
      {prop_group::contrast_gain, &viewxline2base::set_gain_property},
      {prop_group::subarray, &viewxline2base::set_binning_property},
      {prop_group::corrections, &viewxline2base::set_correction_property},
      {prop_group::output_data, &viewxline2base::set_orientation_property},
      {prop_group::timing, &viewxline2base::set_timing_property},
      {prop_group::image_format, &viewxline2base::set_imageformat_property},
      {prop_group::system, &viewxline2base::set_system_property},
      {prop_group::line_delay, &viewxline2base::set_linedelay_property},
  };
  if (property == nullptr) return ZYRAERR_UNREACH;
  // An empty answer means that no row handled the property's group, as for camera_status, which
  // has none. A failed setter returns before viewgrab sees the value.
  const std::optional<result> set = set_by_group<viewxline2base>(*this, k_setters, *property, element, value);
  if (!set) return ZYRAERR_UNREACH;
  if (set->failed()) return *set;
  return viewgrab::set_propertyvalue(property, element, value);
}

// Only these four groups are read anew; a property of any other group gets ZYRAERR_UNREACH.
result viewxline2base::read_propertyvalue(zyra_property* property, uint32_t id) {
  if (property == nullptr) return ZYRAERR_UNREACH;
  switch (property->get_group()) {
    case prop_group::temperature:
      return read_temperature_property(property, id);
    case prop_group::corrections:
      return reread_correction_status(property);
    case prop_group::system:
      return update_systemalive(property);
    case prop_group::camera_status:
      return update_calibstatus(property);
    default:
      return ZYRAERR_UNREACH;
  }
}

// Exposure time, line rate and line speed have roundings of their own; every other property, and a
// null one, goes to viewbase.
result viewxline2base::query_propertyvalue(zyra_property* property, double& value, int32_t option) {
  if (property != nullptr) {
    switch (property->get_id()) {
      case prop_id::exposure_time:
        return query_exposuretime(value, option);
      case prop_id::internal_line_rate:
        return query_linerate(value, option);
      case prop_id::internal_line_speed:
        return query_linespeed(value, option);
      default:
        break;
    }
  }
  return viewbase::query_propertyvalue(property, value, option);
}

result viewxline2base::start_capture(int32_t frames) {
  namespace mode = propvalue::capture_mode;
  // An unreadable capture mode counts as an ordinary capture, and a calibration with its output
  // sampled also goes on to viewgrab.
  if (const std::optional<int32_t> capture = readable_int(m_properties, pi::capture_mode)) {
    if (*capture == mode::dark_calibration || *capture == mode::shading_calibration) {
      // Without the output data sampled the camera calibrates alone; the start hook runs it.
      if (!readable_equals(m_properties, pi::output_data_sampling_calib, propvalue::off_on::on)) return ZYRA_OK;
    } else if (*capture != mode::normal_data) {
      return ZYRAERR_NOTIMPLEMENT;
    }
  }
  return viewgrab::start_capture(frames);
}

bool viewxline2base::is_capturing() {
  // A pending calibration counts as capturing even when start_capture returned without reaching
  // viewgrab. The acquire load pairs with a release store of the flag, making visible what was
  // written before it.
  if (m_calibPending.load(std::memory_order_acquire) != 0) return true;
  return viewgrab::is_capturing();
}

result viewxline2base::update_capabilities() {
  // The function word is rebuilt from its base bit, so an option no longer offered loses its bit.
  // With TDI and the internal trigger source but no syncreadout it comes to 0x100000 | 0x8000 |
  // 0x20000 = 0x128000.
  uint32_t function = k_function_line_sensor;
  if (accepts(m_properties, pi::sensor_mode, propvalue::sensor_mode::tdi)) {
    if (accepts(m_properties, pi::trigger_source, propvalue::trigger_source::internal))
      function |= k_function_internal_tdi;
    if (accepts(m_properties, pi::trigger_active, propvalue::trigger_active::syncreadout))
      function |= k_function_syncreadout_tdi;
  }
  m_legacyCaps = function | k_function_line_trigger;
  uint32_t binnings = 0;
  for (const binning_bit& each : k_binning_bits)
    if (accepts(m_properties, pi::binning, each.binning)) binnings |= each.bit;
  m_legacyCapsExtra = binnings;
  m_datatypeCaps = k_datatype_line_sensor;
  m_bitstypeCaps = k_bitstype_line_sensor;
  // This word is only added to here: once set, the bits stay, unlike those above.
  if (has_devicememory_access()) m_deviceMemoryCaps |= k_devicememory_access;
  return ZYRA_OK;
}

// When this is true, calc_binned_regions folds the image into one line, width times height by 1.
bool viewxline2base::is_sensormode_wholelines() {
  return readable_equals(m_properties, pi::sensor_mode, line_sensor_mode::whole_lines);
}

}  // namespace zyra
