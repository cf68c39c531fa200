#include "vexa/driver/vexa_view.h"

#include <algorithm>
#include <vector>

#include "base/value_grid.h"
#include "base/whole_number.h"
#include "frames/image_format.h"
#include "platform/text.h"
#include "vexa/driver/extended_blocks.h"
#include "vexa/driver/pending_flush.h"
#include "vexa/driver/read_back.h"
#include "vexa/driver/value_rounding.h"
#include "vexa/features/gain_tables.h"
#include "viewcore/legacy_tables.h"
#include "viewcore/toolkit/change_groups.h"
#include "viewcore/view_callback.h"

namespace zyra {
namespace {

namespace sm = propvalue::sensor_mode;

// The cable of the host-counted calibration models can be plugged in the wrong way round.
constexpr uint32_t k_cableMiswired = 0x1;
// Camera types whose area mode has no device-frame capture.
constexpr int32_t k_typesWithoutDeviceFrames[] = {125, 139};
// Camera types that combine frames in work buffers of the image's size.
constexpr int32_t k_typesWithWorkBuffers[] = {112, 113};
// Readout class of the models whose grabber gets the two-view transfer item.
constexpr int32_t k_readoutClassesTwoView[] = {33, 34};
// The vertical readout-area class whose AMD 'D' subarray is symmetric about the centre.
constexpr int32_t k_symmetricSubarrayClass = 12;

// The grabber's serial pacing item is the pacing time in ms plus this margin.
constexpr int32_t k_pacingMarginMs = 5;
// The grabber item that type 118 and similar cameras need pulsed once after the read-back.
constexpr int32_t k_pulseMs = 100;
// Type 118 firmware from this version no longer has a usable "ESP" when "ESN" is 3.
constexpr std::string_view k_type118EspFirmware = "0.22";
constexpr int32_t k_type118 = 118;
constexpr int32_t k_esnWithoutEsp = 3;
// The legacy capability word of the VEXA view.
constexpr uint32_t k_legacyCapabilities = 147;
// Binning capability bit that a readout family offers.
constexpr uint32_t k_binningCapability = 0x10;

// The two filters of the high-contrast emulation, row by row.
constexpr double k_smooth3[] = {0.25, 0.5, 0.25, 0.5, 1, 0.5, 0.25, 0.5, 0.25};
constexpr double k_smooth5[] = {0.08, 0.2,  0.28, 0.2,  0.08, 0.2,  0.52, 0.72, 0.52, 0.2,  0.28, 0.72, 1,
                                0.72, 0.28, 0.2,  0.52, 0.72, 0.52, 0.2,  0.08, 0.2,  0.28, 0.2,  0.08};
constexpr double k_box3[] = {1, 1, 0, 1, 1, 0, 0, 0, 0};
constexpr double k_box5[] = {1, 1, 1, 0, 0, 1, 1, 1, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
// Filter types of emulate.highcontrastmode.filtertype; 256 asks for the smoothing pair too.
constexpr int32_t k_filterSmoothA = 0;
constexpr int32_t k_filterSmoothB = 1;
constexpr int32_t k_filterBox = 2;
constexpr int32_t k_filterSmoothDefault = 256;

template <size_t N>
bool is_one_of(int32_t value, const int32_t (&values)[N]) {
  return std::find(std::begin(values), std::end(values), value) != std::end(values);
}

}  // namespace

// ---- the sends of the command channel ----

result execution_sends::execute_command(command& cmd, std::string_view text) {
  return m_commands.execute_command(cmd, text);
}
result execution_sends::set_command_char(cmd_char& cmd, int32_t letter, bool force) {
  return m_commands.set_command_char(cmd, letter, force);
}
result execution_sends::set_command_value(cmd_long& cmd, int32_t value) {
  return m_commands.set_command_value(cmd, value);
}
result execution_sends::set_command_real(cmd_real& cmd, double value) {
  return m_commands.set_command_real(cmd, value);
}
result execution_sends::set_command_text(cmd_textlist& cmd, std::string_view text) {
  return m_commands.set_command_text(cmd, text);
}

// ---- object ----

viewvexa::viewvexa(pacing_clock clock)
    : m_options(default_camera_options()),
      m_setupRows(model_setup_rows()),
      m_channel(m_camstate, *this, std::move(clock)),
      m_commands(m_channel, m_camstate, m_changes),
      m_calibration(m_commands, m_changes,
                    {.state = m_calibState,
                     .restore = m_calibRestore,
                     .darkDone = m_darkCalibDone,
                     .shadingDone = m_shadingCalibDone},
                    [this] { raise_view_event(make_view_event(view_event::capture_stopped)); }),
      m_statusWatch([this] { return poll_calibration_status(); },
                    [this](calibration_poll state) { finish_watched_calibration(state); }, poller_stop::leave_to_stop,
                    poller_first_look::at_once) {
  install_feature_groups(m_groups, feature_context());
}

group_context viewvexa::feature_context() {
  return {.camera = m_camstate,
          .commands = m_commands,
          .sends = m_sends,
          .properties = m_properties,
          .changes = m_changes,
          .view = *this,
          .facts = *this,
          .groups = &m_groups};
}

viewvexa::~viewvexa() {
  m_statusWatch.cancel();
  stop_workers(false);
  stop_pipelink();
}

result viewvexa::set_directfiretrigger(bool on) {
  m_vexaFlags.set(vexa_driver_flag::direct_fire_trigger, on);
  return ZYRA_OK;
}

void viewvexa::raise_view_event(uint32_t event_word) {
  if (m_owner != nullptr) m_owner->on_view_event(event_word, 0);
}

// ---- open and close ----

result viewvexa::check_before_open() {
  const vexa_camstate& c = m_camstate;
  if (c.m_cmdCFG.is_readable() && c.m_cmdCFG.get_adjustedvalue() == 1) return ZYRAERR_CAMERACONFIGMODE;
  if (c.m_captureKind == capture_kind::host_counted_calib_c &&
      (static_cast<uint32_t>(m_grabber->get_cable_status()) & k_cableMiswired) != 0) {
    return ZYRAERR_INCORRECTCABLE;
  }
  return ZYRA_OK;
}

result viewvexa::open(callback_fromview* owner) {
  if (m_grabber == nullptr) return ZYRAERR_NOTREADY;
  ZYRA_TRY(check_before_open());
  if (m_port != nullptr) m_port->exchange_serial_timeout(m_camstate.m_serialTimeoutMs);
  m_settings.formatFlags.set(pixel_format_flag::trigger_polarity_on_grabber,
                             m_camstate.m_triggerOptionBits.has(trigger_option::model_0x800));
  // The calibration files come first: the corrections group offers their memories as the
  // property list is built.
  if (!init_calibration_files() && m_camstate.m_calibKind == calib_kind::driver_files) {
    release_calibration_files();
    return ZYRAERR_NOCALIBDATA;  // the camera cannot be used without its data
  }
  // The grabber view's open builds the property list with every group out of date.
  if (const result opened = viewgrab::open(owner); opened.failed()) {
    release_calibration_files();
    return opened;
  }
  after_base_open();
  choose_filters();
  return ZYRA_OK;
}

void viewvexa::after_base_open() {
  if (is_one_of(m_typeCode, k_typesWithoutDeviceFrames)) m_settings.deviceFrameSwitch = false;
  if (m_options.m_initializeBuffer != 0) m_grabber->set_item10000d1(m_options.m_initializeBuffer).ignore();
  const zyra_property* polarity = m_properties.device(prop_index::trigger_polarity);
  const bool inverted = polarity != nullptr && polarity->get_int() != propvalue::trigger_polarity::negative;
  m_grabber->set_grabber_trigger_polarity(inverted ? 1 : 0).ignore();  // a grabber without the item keeps its own
}

void viewvexa::choose_filters() {
  m_filterSet = {};
  if (!m_camstate.m_optionBits.has(output_option::high_contrast_emulation)) return;
  if (m_camstate.m_hcFilterType == k_filterSmoothDefault) m_camstate.m_hcFilterType = k_filterSmoothA;
  const int32_t type = m_camstate.m_hcFilterType;
  if (type == k_filterSmoothA || type == k_filterSmoothB) {
    m_filterSet = {.chosen = true, .tables = {{{3, 3, k_smooth3}, {5, 5, k_smooth5}}}};
  } else if (type == k_filterBox) {
    m_filterSet = {.chosen = true, .tables = {{{3, 3, k_box3}, {5, 5, k_box5}}}};
  }
}

result viewvexa::close(bool force) {
  // A camera whose exposure commands settle after a capture has them synchronised once more; a
  // forced close does not talk to the camera any more.
  if (!force && m_camstate.m_requeryMode == 1) readback_exposure_commands(m_commands).ignore();
  // A calibration still watched is no longer followed once the camera is closed: it counts as
  // stopped, and the corrections it switched off go on again.
  const bool watched = m_statusWatch.running();
  m_statusWatch.cancel();
  if (watched && !force) m_calibration.end_on_stop();
  release_calibration_files();
  return viewgrab::close(force);
}

// ---- capture preparation ----

result viewvexa::setup_capture(int32_t kind, int32_t frames) {
  if (viewgrab::is_capturing()) return ZYRAERR_BUSY;
  ZYRA_TRY(validate_capturesettings());
  std::vector<multiline_region> regions = multiline_regions();
  const zyra_property* mode = m_properties.device(prop_index::sensor_mode);
  const multiline_setup multiline{.inForce = mode != nullptr && mode->get_int() == sm::multi_line, .regions = regions};
  ZYRA_TRY(flush_pending_commands(m_commands, multiline));
  if (is_one_of(m_typeCode, k_typesWithWorkBuffers)) allocate_work_buffers();
  prepare_host_correction();
  ZYRA_TRY(check_symmetric_subarray());
  const bool two_view = is_one_of(m_camstate.get_readout_class(), k_readoutClassesTwoView);
  m_grabber->set_item20020b2(two_view ? 1 : 0).ignore();  // a grabber without the item has one view
  return viewgrab::setup_capture(kind, frames);
}

std::vector<multiline_region> viewvexa::multiline_regions() {
  std::vector<multiline_region> regions;
  const int32_t count = std::clamp(m_camstate.m_multilineCount, 0, k_multilineRegionsMax);
  for (int32_t i = 0; i < count; ++i) {
    result error = ZYRA_OK;
    const uint32_t step = static_cast<uint32_t>(i) * k_multilineIdStep;
    const zyra_property* vpos = find_property(error, prop_id::multiline_vpos + step, 0, true, 0);
    const zyra_property* vsize = find_property(error, prop_id::multiline_vsize + step, 0, true, 0);
    if (vpos == nullptr || vsize == nullptr) break;
    regions.push_back({.vpos = vpos->get_int(), .vsize = vsize->get_int()});
  }
  return regions;
}

void viewvexa::allocate_work_buffers() {
  const auto value_of = [this](uint32_t index) {
    const zyra_property* p = m_properties.device(index);
    return p == nullptr ? 0 : p->get_int();
  };
  m_camstate.alloc_work_buffers(value_of(prop_index::image_width), value_of(prop_index::image_height),
                                value_of(prop_index::bit_per_channel));
}

// The models whose subarray in AMD 'D' is read from both halves towards the centre.
result viewvexa::check_symmetric_subarray() {
  const vexa_camstate& c = m_camstate;
  if (c.get_vsubarray_class() != k_symmetricSubarrayClass || !c.m_cmdAMD.is_value('D') ||
      !c.m_areaOptionBits.has(area_option::amd_d_geometry)) {
    return ZYRA_OK;
  }
  const zyra_property* mode = m_properties.device(prop_index::subarray_mode);
  if (mode == nullptr || mode->get_int() != propvalue::off_on::on) return ZYRA_OK;
  const int64_t vpos = m_properties.device(prop_index::subarray_vpos)->get_int();
  const int64_t vsize = m_properties.device(prop_index::subarray_vsize)->get_int();
  if (2 * vpos + vsize != c.m_sensorHeight) return ZYRAERR_INVALIDSUBARRAY;
  return ZYRA_OK;
}

// ---- property requests ----

result viewvexa::update_changedgroups() {
  const group_changes changes = take_group_changes(*this);
  const result answer = run_feature_updates(m_groups, m_camstate, changes);
  // A command executed during the updates raised the trigger group again: its capabilities moved.
  if (m_changes.peek().attributes.has(prop_group::trigger)) update_capabilities().ignore();
  return answer;
}

result viewvexa::set_propertyvalue(zyra_property* property, uint32_t element, double value) {
  if (property == nullptr) return ZYRAERR_INVALIDPROPERTY;
  ZYRA_TRY(dispatch_set(m_groups, *this, m_camstate, *property, static_cast<int32_t>(element), value));
  return viewgrab::set_propertyvalue(property, element, value);
}

result viewvexa::read_propertyvalue(zyra_property* property, uint32_t id) {
  if (property == nullptr) return ZYRAERR_INVALIDPROPERTY;
  return dispatch_read(m_groups, *this, m_camstate, *property, static_cast<int32_t>(id));
}

result viewvexa::query_propertyvalue(zyra_property* property, double& value, int32_t option) {
  if (property == nullptr) return ZYRAERR_INVALIDPROPERTY;
  const vexa_camstate& c = m_camstate;
  switch (property->get_id()) {
    case prop_id::exposure_time:
      return query_exposure_time(c, value, option);
    case prop_id::internal_line_interval:
      return query_line_interval(c, value, option);
    case prop_id::internal_line_rate:
      return query_line_rate(c, value, option);
    case prop_id::internal_line_speed:
      return query_line_speed(c, value, option);
    case prop_id::trigger_delay:
      return query_trigger_delay(c, value, option);
    case prop_id::master_pulse_interval:
      return query_masterpulse_interval(c, value, option);
    case prop_id::internal_frame_interval:
      return query_frame_interval(c, value, option, false);
    case prop_id::internal_frame_rate:
      return query_frame_interval(c, value, option, true);
    case prop_id::sensitivity:
      if (is_direct_em_gain_on()) return round_sensitivity_direct(value, option);
      break;
    default:
      break;
  }
  const uint32_t family = property->get_arraybaseid();
  if (family == prop_id::output_trigger_delay || family == prop_id::output_trigger_period) {
    return stepgrid_query_value(value, property->get_min(), property->get_max(), property->get_step(), option);
  }
  return viewgrab::query_propertyvalue(property, value, option);
}

bool viewvexa::is_direct_em_gain_on() const {
  const zyra_property* mode = m_properties.device(prop_index::direct_em_gain_mode);
  return mode != nullptr && mode->is_readable() && mode->get_int() == propvalue::off_on::on;
}

result viewvexa::validate_capturesettings() {
  vexa_camstate& c = m_camstate;
  if (c.m_family == k_familyNmdInternal && is_triggersource_internal() && !c.m_cmdNMD.is_value('N')) {
    m_commands.store_command_char(c.m_cmdNMD, 'N');
  }
  const result applied = apply_subarray();
  if (applied.code() != ZYRAERR_INVALIDSUBARRAY) return applied;
  // An invalid subarray does not matter while the subarray is off.
  const zyra_property* mode = m_properties.device(prop_index::subarray_mode);
  if (mode != nullptr && mode->get_int() == propvalue::off_on::off) return ZYRA_OK;
  return ZYRAERR_INVALIDSUBARRAY;
}

result viewvexa::triggermode_to_properties(int32_t code, triggermode_properties& properties) {
  const zyra_property* mode = m_properties.device(prop_index::sensor_mode);
  bool extended_offered = false;
  if (mode != nullptr) {
    const std::span<const int32_t> values = mode->get_valuelist();
    extended_offered = std::find(values.begin(), values.end(), sm::tdi_extended) != values.end();
  }
  const legacy_trigger_facts facts =
      legacy_trigger_facts_of(m_camstate, m_options.m_useTdiAsTdiExtended != 0, extended_offered);
  return vexa_triggermode_to_properties(code, facts, properties);
}

result viewvexa::grabber_set(answered_by who, zyra_property& property, int32_t /*option*/, double value) {
  switch (who) {
    case answered_by::grabber_corrections:
      return set_imageproc_property(&property, value);
    case answered_by::grabber_data_reduction:
      return set_datareduction_property(&property, value);
    default:
      return ZYRAERR_UNREACH;
  }
}

result viewvexa::grabber_read(answered_by who, zyra_property& property, int32_t /*option*/) {
  switch (who) {
    case answered_by::correction_status:
      return reread_correction_status(&property);
    case answered_by::calibration_status:
      return update_calibstatus(&property);
    default:
      return ZYRAERR_UNREACH;
  }
}

// ---- the property list ----

result viewvexa::init_propertylist() {
  if (m_camstate.m_pacingTime > 0) {
    m_grabber->set_item10011f1(truncated_int(m_camstate.m_pacingTime * 1000) + k_pacingMarginMs);
  }
  ZYRA_TRY(synchronise_commands());
  apply_firmware_quirks();
  set_device_pixelformat();
  // The groups see the commands as read back, before the exposure default goes to the grabber; a
  // model without a timing model refuses here, which does not fail the open.
  update_properties().ignore();
  apply_grabber_timing();
  ZYRA_TRY(viewgrab::init_propertylist());
  if (needs_emulationthread()) {
    set_triggermode(legacy_trigger::software).ignore();
    set_triggermode(legacy_trigger::internal).ignore();
  }
  set_binning_capabilities();
  m_legacyCaps = k_legacyCapabilities;
  return ZYRA_OK;
}

// Every command read back with the grabber's reply switch on and the reply time-out at the plain
// one; both come back as they were on every way out.
result viewvexa::synchronise_commands() {
  const int32_t timeout_mode = m_camstate.m_replyTimeoutMode;
  m_camstate.m_replyTimeoutMode = 0;
  m_grabber->enable_item10011a1().ignore();
  const result synced = read_and_check_commands();
  m_grabber->disable_item10011a1().ignore();
  m_camstate.m_replyTimeoutMode = timeout_mode;
  ZYRA_TRY(synced);
  if (m_camstate.m_capFlags.has(capability::pulse_cc2_after_read)) {
    m_grabber->set_item10010d3(1).ignore();
    m_channel.sleep_ms(k_pulseMs);
    m_grabber->set_item10010d3(0).ignore();
  }
  return ZYRA_OK;
}

result viewvexa::read_and_check_commands() {
  vexa_camstate& c = m_camstate;
  ZYRA_TRY(read_all_commands(m_commands));
  if (c.m_cmdLTV.is_supported() && c.m_cmdLTV.get_value() != c.m_cmdLTV.get_default()) return ZYRAERR_FIRMWARELEVEL;
  if (c.m_areaOptionBits.has(area_option::tdi_rearm)) prime_internal_trigger();
  return ZYRA_OK;
}

// The grabber is started on the internal trigger and triggered twice, so that the camera's first
// frame is not the one of the host's first trigger.
void viewvexa::prime_internal_trigger() {
  cmd_char& esc = m_camstate.m_cmdESC;
  const int32_t before = esc.get_effectivevalue();
  const bool changed = before != 'I';
  if (changed) m_commands.set_command_char(esc, 'I').ignore();
  m_grabber->fire_trigger(0).ignore();
  m_grabber->fire_trigger(0).ignore();
  if (changed) m_commands.set_command_char(esc, before).ignore();
}

void viewvexa::apply_firmware_quirks() {
  vexa_camstate& c = m_camstate;
  if (m_typeCode == k_type118 && platform::compare_nocase(c.m_cmdVER.get_value(), k_type118EspFirmware) >= 0 &&
      c.m_cmdESN.get_value() == k_esnWithoutEsp) {
    c.m_cmdESP.m_state &= ~(cmd_state::readable | cmd_state::writable);
  }
}

void viewvexa::set_device_pixelformat() {
  imageformat format{};
  if (get_device_pixelformat(format).failed()) return;
  if (needs_unpack12bit()) format.flags |= imageformat_packed12;
  m_grabber->set_pixel_format(&format).ignore();
}

void viewvexa::apply_grabber_timing() {
  vexa_camstate& c = m_camstate;
  if (m_options.m_flags1.has(camera_flags1::enable_softwaretrigger_by_level) && supports_softwaretrigger()) {
    const zyra_property* exposure = m_properties.device(prop_index::exposure_time);
    if (exposure != nullptr) {
      c.m_fixedExposure = exposure->get_default();
      m_grabber->setreal_item1803033(c.m_fixedExposure).ignore();
    }
  }
  if (c.m_capFlags.has(capability::line_rate_camera) && c.m_lineRate > 0) {
    c.m_grabberLinePeriod = 1 / c.m_lineRate;
    m_grabber->setreal_item1803043(c.m_grabberLinePeriod).ignore();
  }
  if (c.m_fixedExposure > 0) m_grabber->setreal_item1803033(c.m_fixedExposure).ignore();
}

// Which binnings the older calls may offer, by the readout family.
void viewvexa::set_binning_capabilities() {
  std::array<bool, 4> offered{};
  switch (static_cast<int32_t>(m_camstate.m_readoutSpeedKind)) {
    case 1:
      offered = {true, true, true, true};
      break;
    case 3:
    case 7:
    case 8:
    case 9:
    case 10:
      offered = {true, false, false, false};
      break;
    case 4:
    case 5:
      offered = {true, true, false, true};
      break;
    default:
      break;
  }
  if (is_one_of(m_camstate.get_readout_class(), k_readoutClassesTwoView)) offered[3] = true;
  for (size_t i = 0; i < offered.size(); ++i) {
    if (offered[i]) m_settings.binningCaps[i] |= k_binningCapability;
  }
}

// ---- extended parameter blocks ----

result viewvexa::access_extparam(std::span<uint8_t> block, int32_t request) {
  const auto id = static_cast<int32_t>(wire_block(block).get<uint32_t>(k_block_id_offset));
  if (!std::binary_search(m_extCodes.begin(), m_extCodes.end(), id)) return ZYRAERR_UNKNOWNPARAMID;
  // Item failures only leave their bits clear; a served id always answers success.
  if (!run_extended_block(m_commands, block, request)) return ZYRAERR_UNKNOWNPARAMID;
  return ZYRA_OK;
}

result viewvexa::get_propertyarray(uint32_t id, int32_t& kind, void*& pointer, int32_t& count) {
  // The kind of an array of 64-bit reals.
  constexpr int32_t k_realArrayKind = 3;
  const std::span<const double> table = em_gain_table(m_directEmGain);
  if (id != prop_id::sensitivity || table.empty()) return ZYRAERR_INVALIDPROPERTY;
  kind = k_realArrayKind;
  pointer = const_cast<double*>(table.data());  // the host only reads it
  count = static_cast<int32_t>(table.size());
  return ZYRA_OK;
}

}  // namespace zyra
