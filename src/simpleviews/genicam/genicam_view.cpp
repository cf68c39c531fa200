/*
 * Presents a GenICam camera behind a grabber as a view with numbered properties.
 * viewgenicam_create() attaches the grabber and vets the camera; open() then prepares it and
 * init_propertylist() fills the properties. From there, reads run through the updater table, while
 * writes are sorted by property group and reach the camera before the base class. Captures pass
 * through a start and a stop hook, which also carry the sampling of correction data. That sampling
 * is shared with the calibration object, whose poller runs on its own thread, through
 * m_calibrating, m_captureMode and m_calibRestore, so the order in which they change matters.
 */
#include "simpleviews/genicam/genicam_view.h"

#include <algorithm>
#include <cstring>

#include "base/camera_options.h"
#include "base/wire_block.h"
#include "simpleviews/genicam/device_memory.h"
#include "simpleviews/genicam/feature_tables.h"
#include "simpleviews/genicam/group_attributes.h"
#include "simpleviews/genicam/timing_features.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/device_memory_request.h"
#include "viewcore/toolkit/host_stamps.h"
#include "viewcore/view_callback.h"
#include "zyra/bridge.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

// What a camera in configuration mode shows: a fixed 8-bit frame the host can size buffers for.
constexpr int32_t k_configWidth = 640;
constexpr int32_t k_configHeight = 480;
// One pixel is one byte at this depth, so the width doubles as the row size and a frame takes 640
// * 480 = 307200 bytes.
constexpr int32_t k_configBits = 8;

// The host option that lets a camera open in configuration mode.
constexpr uint32_t k_moduleOptionConfiguration = 0x400;

// The channel feature word of a GenICam bridge lies in this range.
constexpr uint32_t k_genicamBridgeFirst = 0x1000000;
// Both ends belong to the range: a feature word passes exactly when its top byte is 0x01.
constexpr uint32_t k_genicamBridgeLast = 0x1FFFFFF;

// Capability bits of the older calls.
namespace caps {
constexpr uint32_t external_start = 0x40000;
constexpr uint32_t external_edge = 0x100;
constexpr uint32_t external_level = 0x200;
constexpr uint32_t external_syncreadout = 0x800000;
// Joined to the other external bits as soon as one of them is found, and left out when none is.
constexpr uint32_t external_any = 0x30000;
constexpr uint32_t software = 0x1000;
constexpr uint32_t line_camera = 0x100000;
constexpr uint32_t mono16 = 0x2;
// The two device memory words share their upper bits and differ in the lowest two, so a camera
// with both reports 0x3000003.
constexpr uint32_t device_memory_area = 0x3000001;
constexpr uint32_t device_memory_access = 0x3000002;
}  // namespace caps

// A request of this many bytes reads or writes one register.
constexpr int32_t k_registerBytes = 4;

// Byte offset of the 32-bit id in an extended parameter block; access_extparam() reads it before
// anything else.
constexpr size_t k_extparamIdAt = 4;

}  // namespace

// Ties property groups to the method that rereads them from the camera. Exposure stands in two
// rows, its own and the one of the line rate, because a new exposure also calls for a fresh look
// at the line rate. A new updater takes effect by getting a row here.
const group_updater_row<viewgenicam> viewgenicam::k_updaters[] = {
    {.groups = prop_group::sensor_mode, .update = &viewgenicam::update_sensormode_group},
    {.groups = prop_group::trigger, .update = &viewgenicam::update_trigger_group},
    {.groups = prop_group::exposure, .update = &viewgenicam::update_exposure_group},
    {.groups = prop_group::temperature, .update = &viewgenicam::update_temperature_group},
    {.groups = prop_group::contrast_gain, .update = &viewgenicam::update_contrastgain_group},
    {.groups = prop_group::output_data, .update = &viewgenicam::update_orientation_group},
    {.groups = prop_group::subarray, .update = &viewgenicam::update_binning_group},
    {.groups = prop_group::corrections, .update = &viewgenicam::update_correction_group},
    {.groups = prop_group::image_format, .update = &viewgenicam::update_imageformat_group},
    {.groups = prop_group::timing | prop_group::exposure, .update = &viewgenicam::update_linerate_group},
    {.groups = prop_group::system, .update = &viewgenicam::update_sensorinfo_group},
};

// The steps build on one another: the channel word is tested after the attach, and the camera is
// opened once that word names a GenICam channel. A null result at any step destroys the half-built
// view, so its destructor has to cope with members that open_camera() has not yet created.
std::unique_ptr<viewbase> viewgenicam_create(grabbase3* grabber, const camera_options* options) {
  auto view = std::make_unique<viewgenicam>();
  if (!view->attach_grabber(grabber, nullptr)) return nullptr;
  if ((view->m_channelInfo.features & GRABCHANNEL_GENICAM) == 0) return nullptr;
  if (!view->open_camera(options)) return nullptr;
  return view;
}

viewgenicam::viewgenicam() = default;

viewgenicam::~viewgenicam() {
  // Stopped here, while the winding-up can still reach this view.
  if (m_calibration) m_calibration->stop_watching();
  // Workers end here because the members of this class are destroyed right after this body, before
  // the base destructor runs.
  stop_workers(false);
  stop_pipelink();
}

// A calibration that wound up by itself has left its poller's thread, which reported to the camera
// object, to be reaped: it goes before the camera object lets the view go.
result viewgenicam::close(bool force) {
  if (m_calibration) m_calibration->stop_watching();
  return viewgrab::close(force);
}

// ---- Opening ----

bool viewgenicam::on_genicam_bridge() const {
  return m_channelInfo.features >= k_genicamBridgeFirst && m_channelInfo.features <= k_genicamBridgeLast;
}

// False makes viewgenicam_create() drop the view. Null options are allowed and leave m_device as
// it was.
bool viewgenicam::open_camera(const camera_options* options) {
  const bool bridge = on_genicam_bridge();
  if (options != nullptr) genicam_take_options(*m_grabber, *options, bridge, m_device);
  // A camera behind a GenICam bridge has its grabber events from the open on.
  m_viewFlags |= grab_view_flag::callback_at_open;
  m_calibration = std::make_unique<genicam_calibration>(*m_grabber, *this);
  m_identity.read(*this, *m_grabber, bridge);
  // The model is known once the identity has been read, so this test cannot move further up. The
  // stop mode, needed by stop_capture_hook(), is read for accepted models alone.
  if (!genicam_is_accepted_model(m_identity.model())) return false;
  m_stopMode = genicam_read_stop_mode(*m_grabber);
  return true;
}

// Adds the permission and does not take it back when a later call lacks the bit. It has to arrive
// before open(), which tests it.
result viewgenicam::apply_moduleoptions(uint32_t options) {
  if ((options & k_moduleOptionConfiguration) != 0) m_optionFlags |= genicam_option::allow_configuration;
  return ZYRA_OK;
}

// A camera in configuration mode is turned away unless the host has allowed it, and is then opened
// without restoring defaults or loading trigger lines. For any other camera, failing to restore
// the defaults ends the opening.
result viewgenicam::open(callback_fromview* owner) {
  if (genicam_is_configured(*m_grabber)) {
    if (!m_optionFlags.has(genicam_option::allow_configuration)) return ZYRAERR_CAMERACONFIGMODE;
    m_genicamFlags |= genicam_view_flag::configuration_mode;
  } else {
    if (!genicam_restore_defaults(*m_grabber)) return ZYRAERR_DEVICEPROBLEM;
    genicam_load_trigger_lines(*m_grabber, m_trigger);
  }
  // Raised before the base class opens, because update_changedgroups() tests it to decide whether
  // to publish the fixed configuration format.
  m_opening = true;
  const result opened = viewgrab::open(owner);
  if (opened.failed()) return opened;
  intset modes;
  // Entries without a code are not added, and the scan type table has a code for Linescan alone.
  // The set is therefore empty or holds that single value, and a failed read leaves the flag
  // standing.
  if (add_enum_codes(*m_grabber, genicam::scan_type, modes) && modes.count() == 1 &&
      modes.values()[0] == propvalue::sensor_mode::line) {
    m_state.clear(view_state::legacy_inquiry_unsupported);
  }
  return opened;
}

// Goes by the published property, not by the camera, so the answer holds once the sensor mode
// group has been updated.
bool viewgenicam::is_line_sensor() { return value_of(prop_index::sensor_mode) == propvalue::sensor_mode::line; }

// A scan type that cannot be read counts as not being a line sensor. The bundle is reset and its
// height written before update_properties(), so that the first update meets the new height.
result viewgenicam::init_propertylist() {
  intset modes;
  add_enum_codes(*m_grabber, genicam::scan_type, modes);
  if (offers(modes, propvalue::sensor_mode::line)) {
    m_bundle = line_bundle{};
    set_int_value(*m_grabber, genicam::height, m_bundle.height);  // the camera keeps its own when refused
  }
  if (const result updated = update_properties(); updated.failed()) return updated;
  return viewbase::init_propertylist();
}

void viewgenicam::publish_configuration_format() {
  zyra_property& colour = property_at(prop_index::colortype);
  colour.set_attribute(gc_attr::readable_list);
  colour.add_modevalue(propvalue::colortype::b_w);
  zyra_property& bits = property_at(prop_index::bit_per_channel);
  bits.set_attribute(gc_attr::readable_list);
  const int32_t onlyBits[] = {k_configBits};
  bits.set_valuelist(onlyBits);
  // Sizes in pixels and bytes agree here because the format has one byte per pixel; a change of
  // k_configBits would have to reach the row and frame sizes too.
  const std::pair<uint32_t, int32_t> sizes[] = {
      {prop_index::image_width, k_configWidth},    {prop_index::image_height, k_configHeight},
      {prop_index::image_rowbytes, k_configWidth}, {prop_index::image_framebytes, k_configWidth * k_configHeight},
      {prop_index::image_top_offset_bytes, 0},
  };
  for (const auto& [index, value] : sizes) {
    zyra_property& property = property_at(index);
    property.set_attribute(gc_attr::fixed_value);
    // Minimum and maximum are equal, which leaves the host one possible value, such as 307200 for
    // the frame bytes.
    property.set_range(value, value, 1);
  }
}

result viewgenicam::update_changedgroups() {
  const bool configuration = in_configuration_mode();
  // Opening counts as a change of every group, so that the whole list is filled once. In
  // configuration mode it counts as none, since the fixed format below takes the place of the
  // camera's features.
  const group_changes changes =
      take_group_changes(*this, configuration ? opening_rule::no_group : opening_rule::every_group);
  // Applies during the opening alone; later changes in configuration mode go through the updater
  // table like others.
  if (configuration && m_opening) {
    publish_configuration_format();
    return ZYRA_OK;
  }
  run_group_updaters<viewgenicam>(*this, changes, k_updaters).ignore();  // failed reads leave their properties
  if (m_changes.peek().attributes.has(prop_group::trigger)) update_capabilities().ignore();  // always succeeds
  return ZYRA_OK;
}

// Rebuilds the capability words the older calls report. The first three are gathered bit by bit
// and so start from zero. Configuration mode stops after the device memory word, without asking
// for triggers, binning or pixel formats.
result viewgenicam::update_capabilities() {
  m_legacyCaps = 0;
  m_datatypeCaps = 0;
  m_bitstypeCaps = 0;
  if (in_configuration_mode()) {
    m_deviceMemoryCaps = has_devicememory_access() ? caps::device_memory_access : 0;
    return ZYRA_OK;
  }
  intset sources, modes, actives;
  // A failed read leaves out the trigger bits and the rest goes on. A camera with external and
  // software sources, start mode and edge gets 0x40000 | 0x100 | 0x30000 | 0x1000 = 0x71100, and
  // 0x171100 with the line camera bit added below.
  if (genicam_trigger_mode_values(*m_grabber, sources, modes, actives)) {
    uint32_t external = 0;
    if (offers(sources, trigger_code::source_external)) {
      if (offers(modes, propvalue::trigger_mode::start)) external |= caps::external_start;
      if (offers(actives, propvalue::trigger_active::edge)) external |= caps::external_edge;
      if (offers(actives, propvalue::trigger_active::level)) external |= caps::external_level;
      if (offers(actives, propvalue::trigger_active::syncreadout)) external |= caps::external_syncreadout;
      if (external != 0) external |= caps::external_any;
    }
    if (offers(sources, propvalue::trigger_source::software)) external |= caps::software;
    m_legacyCaps |= external;
  }
  m_legacyCaps |= caps::line_camera;
  binning_values binning;
  const bool described = genicam_binning_values(*m_grabber, binning).succeeded();
  m_binningCaps = binning.caps.value();
  // The list follows the camera; the attributes stay those of the binning group.
  if (described) publish_binning_values(property_at(prop_index::binning), binning.values, false);
  if (genicam_has_enum_entry(*m_grabber, "PixelFormat", "Mono16")) m_datatypeCaps |= caps::mono16;
  m_bitstypeCaps = 1;
  m_deviceMemoryCaps = has_devicememory_area() ? caps::device_memory_area : 0;
  if (has_devicememory_access()) m_deviceMemoryCaps |= caps::device_memory_access;
  // Both auxiliary buffer properties must be readable, as a count without a size, or the reverse,
  // is of no use to the host.
  const bool auxData = uses_auxdatabuffer() && property_at(prop_index::aux_data_buffer_count).is_readable() &&
                       property_at(prop_index::aux_data_buffer_size).is_readable();
  m_userMemoryCaps = auxData ? caps::device_memory_area : 0;
  if (m_grabber->has_frameinfo() != 0) {
    int32_t event = 0;
    // Gives 1 for frame information alone and 3 when a timestamp event is found as well.
    m_functionCaps = 1 + (get_timestamp_event(event).succeeded() ? 2 : 0);
  }
  // Comes last, when the words above hold their new values.
  update_capability_bits();
  return ZYRA_OK;
}

// ---- Writing ----

result viewgenicam::set_propertyvalue(zyra_property* property, uint32_t element, double value) {
  // Properties marked round_up take the nearest limit instead of being refused: with a range of 1
  // to 200, 250 becomes 200 and 0 becomes 1.
  if (property->get_attribute().has(prop_attr::round_up))
    value = std::clamp(value, property->get_min(), property->get_max());
  // Stands for a group without a case. The switch compares the whole group value, so a property
  // belonging to two groups at once would also end here.
  result answer = ZYRAERR_UNREACH;
  switch (static_cast<prop_group>(property->get_group())) {
    case prop_group::sensor_mode:
      answer = set_linebundleheight(*property, value);
      break;
    case prop_group::trigger:
      answer = set_trigger_property(*property, value);
      break;
    case prop_group::exposure:
      answer = set_exposure_property(*property, value);
      break;
    // These groups report what the camera measures or delivers, and writing to them is refused.
    case prop_group::temperature:
    case prop_group::image_format:
      answer = ZYRAERR_NOTIMPLEMENT;
      break;
    case prop_group::contrast_gain:
      answer = set_contrastgain_property(*property, value);
      break;
    case prop_group::subarray:
      answer = set_binning_property(*property, element, value);
      break;
    case prop_group::corrections:
      answer = set_imageproc_property(property, value);
      break;
    case prop_group::output_data:
      answer = set_outputdata_orientation(property, value);
      break;
    case prop_group::timing:
      answer = set_linerate_property(*property, value);
      break;
    case prop_group::system:
      answer = set_sensorinfo_property(*property, value);
      break;
    default:
      break;
  }
  // The base class gets the value after the camera has taken it; a refused write returns before
  // anything there changes.
  if (answer.failed()) return answer;
  return viewgrab::set_propertyvalue(property, element, value);
}

// Exposure time and line rate are asked of the camera with the caller's option; the base class
// answers for the remaining properties.
result viewgenicam::query_propertyvalue(zyra_property* property, double& value, int32_t option) {
  if (property->get_id() == property_at(prop_index::exposure_time).get_id()) {
    return genicam_query_exposure_time(*m_grabber, value, option);
  }
  if (property->get_id() == property_at(prop_index::internal_line_rate).get_id()) {
    return genicam_query_line_rate(*m_grabber, value, option);
  }
  return viewgrab::query_propertyvalue(property, value, option);
}

// Covers values the camera changes by itself: the temperature and the state of the corrections.
// Other groups answer ZYRAERR_UNREACH.
result viewgenicam::read_propertyvalue(zyra_property* property, uint32_t) {
  const flags<prop_group> group{property->get_group()};
  if (group.has(prop_group::temperature)) return read_sensortemperature(*property);
  if (group.has(prop_group::corrections)) return reread_correction_status(property);
  return ZYRAERR_UNREACH;
}

result viewgenicam::set_readoutspeed(int32_t) { return ZYRAERR_NOTIMPLEMENT; }

// ---- Capture ----

result viewgenicam::setup_captureformat(int32_t& frames) {
  // A negative count asks for an endless capture, and a count the camera refuses falls back to the
  // same. So 10 gives MultiFrame when the camera accepts it, while -1 gives Continuous without
  // writing a count.
  const bool counted = frames >= 0 && set_int_value(*m_grabber, genicam::frame_count, frames);
  if (!genicam_set_enum(*m_grabber, "AcquisitionMode", counted ? "MultiFrame" : "Continuous")) {
    return ZYRAERR_CAMERAWRITEFAIL;
  }
  return viewgrab::setup_captureformat(frames);
}

// A camera without sampling commands has no readable CAPTURE MODE; it captures normally. The
// watching thread asks too, so the value is kept apart from the property.
int32_t viewgenicam::capture_mode() { return m_captureMode; }

result viewgenicam::start_capture(int32_t frames) {
  if (capture_mode() != propvalue::capture_mode::normal_data) return ZYRA_OK;  // the start hook samples
  return viewgrab::start_capture(frames);
}

result viewgenicam::stop_capture() { return viewgrab::stop_capture(); }

// Sampling bypasses viewgrab::start_capture(), so the base class alone would not report it as a
// capture.
bool viewgenicam::is_capturing() { return m_calibrating || viewgrab::is_capturing(); }

// A correction that is already off gets no restore mark and so stays off after the sampling. The
// mark is set after the write has succeeded, so a failed write leaves nothing to undo.
result viewgenicam::switch_off_for_sampling(sampling_kind kind) {
  const uint32_t index = kind == sampling_kind::background ? prop_index::subtract : prop_index::shading_correction;
  if (!is_on(index)) return ZYRA_OK;
  const enum_feature& feature =
      kind == sampling_kind::background ? genicam::background_subtraction : genicam::shading_correction;
  if (!set_enum_code(*m_grabber, feature, propvalue::off_on::off)) return ZYRAERR_CAMERAWRITEFAIL;
  m_calibRestore |= kind == sampling_kind::background ? calib_restore::subtract : calib_restore::shading;
  return ZYRA_OK;
}

// For normal data this ends after the base hook. For the two calibration modes it switches
// corrections off, starts the sampling command, then acquisition, then the watcher.
result viewgenicam::start_capture_hook(int32_t frames) {
  const result started = viewgrab::start_capture_hook(frames);
  if (started.failed()) return started;
  std::optional<sampling_kind> kind;
  if (capture_mode() == propvalue::capture_mode::dark_calibration) kind = sampling_kind::background;
  if (capture_mode() == propvalue::capture_mode::shading_calibration) kind = sampling_kind::shading;
  if (!kind) return started;

  m_calibration->begin_sampling(*kind);
  result sampling = ZYRA_OK;
  // Dark sampling needs both corrections off. Shading sampling switches off shading alone and
  // leaves the background subtraction as the user set it.
  if (*kind == sampling_kind::background) sampling = switch_off_for_sampling(sampling_kind::background);
  if (sampling.succeeded()) sampling = switch_off_for_sampling(sampling_kind::shading);
  if (sampling.succeeded()) sampling = *kind == sampling_kind::background ? start_darkcalib() : start_shadingcalib();
  if (sampling.failed()) {
    m_calibration->select_mode(capture_mode());
    // What was switched off for the sampling comes back on, so the properties tell the truth.
    m_calibration->restore_corrections();
    return sampling;
  }
  // Set before the watcher exists: a sampling that ends at once clears the flag through
  // end_calibrating(), and setting it afterwards would leave the view calibrating for good.
  m_calibrating = true;
  genicam_execute(*m_grabber, "AcquisitionStart");
  // Watching starts once acquisition runs, or a quick end would stop it first.
  m_calibration->start_watching();
  return sampling;
}

// Ends a sampling if one is under way, then settles the camera for normal data as well. When the
// calibration has already wound up by itself, m_calibrating is false and the first part is
// skipped.
result viewgenicam::stop_capture_hook(int32_t) {
  if (m_calibrating) {
    // One word carries both the phase, cut out by phase_mask, and the bit that tells background
    // from shading. It is copied once, so that phase and kind come from the same moment although
    // the poller may change it.
    const uint32_t state = m_calibration->state();
    const uint32_t phase = state & sampling_state::phase_mask;
    const bool running = phase == sampling_state::running || phase == sampling_state::ended;
    if (running) {
      const sampling_kind kind =
          (state & sampling_state::background) != 0 ? sampling_kind::background : sampling_kind::shading;
      m_calibration->run_command(kind, commands_of(kind).abort, true);  // the stop goes on either way
      m_calibration->mark_aborted(kind);
    }
    m_calibrating = false;
    // The poller looks once more and winds up, which switches the corrections back on. No lock is
    // held here that the winding-up takes.
    m_calibration->stop_watching();
    // Raised after the watcher has stopped, so the update reads the corrections as the winding-up
    // left them.
    m_changes.raise(prop_group::corrections | prop_group::camera_status);
    update_properties().ignore();  // a failed read leaves its property
  }
  if (m_device.deviceFlags.has(genicam_device_flag::genicam_bridge)) m_grabber->wait_capturestop().ignore();
  // In the plain mode a camera left in Continuous is set back to MultiFrame; a camera in another
  // acquisition mode is not written to.
  if (m_stopMode == genicam_stop_mode::plain) {
    if (genicam_is_continuous_mode(*m_grabber)) genicam_set_enum(*m_grabber, "AcquisitionMode", "MultiFrame");
  } else if (m_stopMode == genicam_stop_mode::clear_buffer) {
    genicam_execute(*m_grabber, "PlrImageBufferClear");
  }
  m_captureFlags.clear(capture_flag::capture_end_pending);
  m_captureFrameCount = 0;
  return ZYRA_OK;
}

result viewgenicam::prepare_firetrigger() { return ZYRAERR_NOTIMPLEMENT; }
double viewgenicam::get_frameperiod() { return 0.0; }

// A start trigger counts as free running whatever the source: with an external source and start
// mode the answer is still true.
bool viewgenicam::is_freerun() {
  return value_of(prop_index::trigger_source) == propvalue::trigger_source::internal ||
         value_of(prop_index::trigger_mode) == propvalue::trigger_mode::start;
}

stamp_kind viewgenicam::get_frameinfo_kind() {
  return has_grabber_frameinfo() ? stamp_kind::unix_pair : stamp_kind::host_counter;
}

// The last argument follows the same rule as in on_frametransferred(): 1 when the bundle lies in
// one buffer, otherwise m_bufferLayoutB. Keep the two alike, since both feed the same host stamps.
result viewgenicam::on_exposureend(int32_t, double) {
  m_hostStamps.on_event(*this, host_event::exposure_end, is_bundle_inonebuffer() ? 1 : m_bufferLayoutB);
  return ZYRA_OK;
}

result viewgenicam::on_frametransferred(viewbase*, uint32_t, double) {
  m_hostStamps.on_event(*this, host_event::frame_transferred, is_bundle_inonebuffer() ? 1 : m_bufferLayoutB);
  return ZYRA_OK;
}

void viewgenicam::catch_up_devicestamps(int64_t end) { m_hostStamps.catch_up(*this, end); }

// ---- The calibration's view ----

bool viewgenicam::is_calibrating() { return m_calibrating; }
// Lowers the flag and nothing else; a stop_capture_hook() that follows then sends no abort.
void viewgenicam::end_calibrating() { m_calibrating = false; }

// Test and clear happen under one lock, so of two callers asking for the same correction just one
// gets true and switches it back on.
bool viewgenicam::take_restore(calib_restore correction) {
  sync_lock held(m_viewMutex);
  const bool had = m_calibRestore.has(correction);
  m_calibRestore.clear(correction);
  return had;
}

void viewgenicam::reread_correction(sampling_kind kind) {
  const uint32_t index = kind == sampling_kind::background ? prop_index::subtract : prop_index::shading_correction;
  reread_correction_status(&property_at(index)).ignore();  // a failed read leaves the property
}

// The groups are raised first, since the update looks at those marked as changed.
void viewgenicam::refresh_corrections() {
  m_changes.raise(prop_group::corrections | prop_group::camera_status);
  update_properties().ignore();  // a failed read leaves its property
}

void viewgenicam::report_capture_stopped() {
  if (m_owner != nullptr) m_owner->on_view_event(static_cast<uint32_t>(view_event::capture_stopped), 0);
}

// ---- Device memory and registers ----

bool viewgenicam::has_devicememory_access() { return m_device.deviceFlags.has(genicam_device_flag::direct_memory); }

// On false the three outputs are left untouched. A size of 0 counts as having no memory to
// describe.
bool viewgenicam::get_devicememoryinfo(int64_t& start, int64_t& size, int32_t& unit) {
  if (!has_devicememory_access() || m_device.memory.size == 0) return false;
  start = m_device.memory.base;
  size = m_device.memory.size;
  unit = m_device.memory.unit;
  return true;
}

namespace {

// Only the camera's own memory is served, and only behind a GenICam bridge.
result check_camera_memory(const device_memory_request& request, bool genicam_bridge) {
  // The kind of memory is judged before the bridge, so a request for another kind gets that error
  // on every bridge.
  ZYRA_TRY(check_camera_memory_kind(request));
  if (!genicam_bridge) return ZYRAERR_NOTSUPPORT;
  return ZYRA_OK;
}

}  // namespace

// The base class sees the block first, and its refusal ends the call before the request is
// decoded. Exactly four bytes go out as one register write, any other length as a memory block: 4
// is a register, 8 a block.
result viewgenicam::write_devicememory(std::span<uint8_t> block) {
  ZYRA_TRY(viewgrab::write_devicememory(block));
  const device_memory_request request = read_device_memory_request(block);
  ZYRA_TRY(check_camera_memory(request, on_genicam_bridge()));
  if (request.bytes == k_registerBytes) {
    uint32_t value = 0;
    // Copied bytewise because the data inside the block need not be aligned for a 32-bit access.
    std::memcpy(&value, request.data, sizeof value);
    return genicam_write_register(*m_grabber, request.address, value);
  }
  return m_grabber->set_memory_block(request.address, request.data, request.bytes, 0);
}

result viewgenicam::read_devicememory(std::span<uint8_t> block) {
  ZYRA_TRY(viewgrab::read_devicememory(block));
  const device_memory_request request = read_device_memory_request(block);
  ZYRA_TRY(check_camera_memory(request, on_genicam_bridge()));
  if (request.bytes == k_registerBytes) {
    uint32_t value = 0;
    // Read into a local first, so a failed register read leaves the caller's data as it was.
    ZYRA_TRY(genicam_read_register(*m_grabber, request.address, value));
    std::memcpy(request.data, &value, sizeof value);
    return ZYRA_OK;
  }
  return m_grabber->get_memory_block(request.address, request.data, request.bytes, 0);
}

// Behind another bridge the register is fetched as a block of four bytes, in place of the GenICam
// register call.
result viewgenicam::read_device_register(uint32_t address, uint32_t& value) {
  if (on_genicam_bridge()) return genicam_read_register(*m_grabber, address, value);
  return m_grabber->read_register_block(address, &value, sizeof value, 0, 1);
}

result viewgenicam::write_device_register(uint32_t address, uint32_t value) {
  if (on_genicam_bridge()) return genicam_write_register(*m_grabber, address, value);
  return m_grabber->write_register_block(address, &value, sizeof value, 0, 1);
}

// Admits the three device memory ids and answers ZYRAERR_UNKNOWNPARAMID to others before the
// grabber is involved.
result viewgenicam::access_extparam(std::span<uint8_t> block, int32_t request) {
  const uint32_t id = wire_block(block).get<uint32_t>(k_extparamIdAt);
  if (id != device_memory_write_id && id != device_memory_read_id && id != device_memory_other_id) {
    return ZYRAERR_UNKNOWNPARAMID;
  }
  // Any request other than the write code is treated as a read, so an unknown code cannot turn
  // into a write.
  const memory_direction direction =
      request == static_cast<int32_t>(memory_direction::write) ? memory_direction::write : memory_direction::read;
  return genicam_route_extparam(*m_grabber, on_genicam_bridge(), block, direction);
}

}  // namespace zyra
