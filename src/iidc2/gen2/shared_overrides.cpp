// What the USB 3 and coaxial views do alike as camera views: the legacy capability words, the
// frame period and the software trigger, capture set-up and stop, host stamps, the legacy data
// type, device memory and the current binning.
#include <algorithm>
#include <cmath>

#include "base/api_trace.h"
#include "base/clock.h"
#include "base/whole_number.h"
#include "bridge/grab_object.h"
#include "iidc2/common/binning_value.h"
#include "iidc2/common/frame_footers.h"
#include "iidc2/gen2/view_base.h"
#include "platform/time.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/device_memory_request.h"
#include "viewcore/toolkit/lut_data_request.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

// Bits of the second legacy function word.
namespace legacy {
constexpr uint32_t start = 0x40000;
constexpr uint32_t edge = 0x100;
constexpr uint32_t level = 0x200;
constexpr uint32_t syncreadout = 0x800000;
constexpr uint32_t external = 0x30000;
constexpr uint32_t software = 0x1000;
constexpr uint32_t always = 0x100000;
}  // namespace legacy

// Data types of the older calls, and the pixel formats of the register map they select.
constexpr uint32_t k_datatype8 = 1;
constexpr uint32_t k_datatype16 = 2;
constexpr uint32_t k_datatypePacked = 4;
constexpr int32_t k_pixel8 = 1;
constexpr int32_t k_pixel12 = 2;
constexpr int32_t k_pixel12Packed = 3;
constexpr int32_t k_pixel16 = 4;
constexpr uint32_t k_pixelCaps8 = 0x1;
constexpr uint32_t k_pixelCaps12 = 0x2;
constexpr uint32_t k_pixelCaps12Packed = 0x4;
constexpr uint32_t k_pixelCaps16 = 0x8;

// Function capability word: frame stamps, time stamps at the stamp event, the camera's own stamp.
constexpr uint32_t k_functionFrameStamps = 0x1;
constexpr uint32_t k_functionTimeStamps = 0x2;
constexpr uint32_t k_functionCameraStamp = 0x4;
constexpr uint32_t k_footerCameraStamp = 0x4;  // FOOTER INQ ALL
constexpr uint32_t k_footerBidirLayout = 0x40;

// Access words of the LUT, region, device and user data.
constexpr uint32_t k_regionBase = 0x3;
constexpr uint32_t k_regionBusy = 0x3000000;
constexpr uint32_t k_regionReady = 0x1000003;
constexpr uint32_t k_regionViews = 0x10000000;
constexpr uint32_t k_memoryArea = 0x3000001;
constexpr uint32_t k_memoryAbsolute = 0x3000002;

// What a set data type and a capture-format change leave stale.
constexpr flags<prop_group> k_pixelFormatGroups = flags<prop_group>::from_word(0x2071404);

// Device memory moves in bytes, each request as one transfer.
constexpr int32_t k_byteTransfer = 1;
constexpr int32_t k_wholeTransfer = -1;

// A busy camera delays the start by its TIMEOUT PERIOD, 10 s at most, or 1 s without one.
constexpr uint32_t k_busyWaitMaxMs = 10000;
constexpr uint32_t k_busyWaitDefaultMs = 1000;
constexpr uint32_t k_busyPollMs = 10;

// Bits 12 to 15 of the acquisition mode word: 1 is a capture the camera paces itself.
constexpr uint32_t k_acqModeShift = 12;
constexpr uint32_t k_acqModeMask = 0xF;
constexpr uint32_t k_acqModeSelfPaced = 1;

}  // namespace

// ---- Capabilities ----

result viewiidc2base::update_capabilities() {
  m_legacyCapsExtra = 0;
  m_datatypeCaps = 0;
  m_bitstypeCaps = 0;
  uint32_t trigger = 0;
  if (get_triggermode_caps(trigger).succeeded()) {
    if ((trigger & iidc2_trigger_cap::external) != 0) {
      uint32_t word = 0;
      if ((trigger & iidc2_trigger_cap::start) != 0) word |= legacy::start;
      if ((trigger & iidc2_trigger_cap::edge) != 0) word |= legacy::edge;
      if ((trigger & iidc2_trigger_cap::level) != 0) word |= legacy::level;
      if ((trigger & iidc2_trigger_cap::syncreadout) != 0) word |= legacy::syncreadout;
      if (word != 0) word |= legacy::external;
      m_legacyCapsExtra |= word;
    }
    if ((trigger & iidc2_trigger_cap::software) != 0) m_legacyCapsExtra |= legacy::software;
  }
  m_legacyCapsExtra |= legacy::always;
  // The older calls hear the binning bits only where BINNING offers them; without binning masks the
  // camera has none.
  m_legacyCaps = 0;
  if (is_readable(prop_index::binning)) update_binning_values(false).ignore();
  uint32_t pixels = 0;
  if (get_pixelformat_caps(pixels).succeeded()) {
    m_pixelFormatCaps = pixels;
    if ((pixels & k_pixelCaps8) != 0) m_datatypeCaps |= k_datatype8;
    if ((pixels & (k_pixelCaps12 | k_pixelCaps12Packed | k_pixelCaps16)) != 0) m_datatypeCaps |= k_datatype16;
  }
  m_bitstypeCaps = 1;
  if (!m_quirkFlags.has(gen2_quirk::no_function_caps)) {
    m_functionCaps = k_functionFrameStamps;
    int32_t stampEvent = 0;
    if (get_timestamp_event(stampEvent).succeeded() && (m_eventCaps.value() & static_cast<uint32_t>(stampEvent)) != 0) {
      m_functionCaps |= k_functionTimeStamps;
    }
    if ((m_footerFlags & k_footerCameraStamp) != 0) m_functionCaps |= k_functionCameraStamp;
  }
  m_regionDataCaps = 0;
  m_lutDataCaps = 0;
  if (has_lut()) {
    m_lutDataCaps =
        lut_access_word(property_at(prop_index::intensity_lut_mode).get_attribute(), can_setdata_duringcapture());
  }
  if (has_extraction()) {
    m_regionDataCaps |= k_regionBase;
    const flags<prop_attr> mode = property_at(prop_index::extraction_mode).get_attribute();
    if (mode.has(prop_attr::busy_access)) {
      m_regionDataCaps |= k_regionBusy;
    } else if (mode.has(prop_attr::ready_access)) {
      m_regionDataCaps |= k_regionReady;
    }
    if (is_readable(prop_index::number_of_view) && value_of(prop_index::number_of_view) > 1) {
      m_regionDataCaps |= k_regionViews;
    }
  }
  m_deviceMemoryCaps = 0;
  if (has_devicememory_area()) m_deviceMemoryCaps |= k_memoryArea;
  if (has_devicememory_access()) m_deviceMemoryCaps |= k_memoryAbsolute;
  m_userMemoryCaps = 0;
  if (uses_auxdatabuffer() && is_readable(prop_index::aux_data_buffer_count) &&
      is_readable(prop_index::aux_data_buffer_size)) {
    m_userMemoryCaps |= k_memoryArea;
  }
  update_capability_bits();
  return ZYRA_OK;
}

result viewiidc2base::update_pixeltype_values(bool set_value, bool rebuild_list) {
  update_capabilities().ignore();  // always answers 1
  return viewgrab::update_pixeltype_values(set_value, rebuild_list);
}

// ---- Frame period and the software trigger ----

// The longest a frame may take: readout twice, the exposure (its longest in sequential triggering)
// and the dead time, plus the lost-frame margin; a bundle adds its further frame intervals.
double viewiidc2base::get_frameperiod() {
  if (is_readable(prop_index::capture_mode) &&
      value_of(prop_index::capture_mode) != propvalue::capture_mode::normal_data) {
    return 0;
  }
  if ((m_acqModeWord >> k_acqModeShift & k_acqModeMask) == k_acqModeSelfPaced) return 0;
  const zyra_property& exposure = property_at(prop_index::exposure_time);
  const double exposed = is_triggermode_sequential() ? exposure.get_max() : exposure.get_value();
  const double readout = property_at(prop_index::timing_readout_time).get_value();
  const double invalid = property_at(prop_index::timing_invalid_exposure_period).get_value();
  const double ms = std::ceil((2 * readout + exposed + invalid) * 1000) + m_options->m_lostframeMargin;
  double period = ms * 0.001;
  if (is_framebundle_on()) {
    double interval = 0;
    if (!get_frame_interval(interval)) return 0;
    period += (property_at(prop_index::framebundle_number).get_value() - 1) * interval;
  }
  return period;
}

result viewiidc2base::prepare_firetrigger() { return ZYRA_OK; }

result viewiidc2base::fire_trigger(int32_t /*mode*/, int32_t /*argument*/) {
  const auto waitMs = static_cast<uint32_t>(std::max(0, truncated_int(get_frameperiod() * 1000)));
  if (!m_regmap->fire_software_trigger(waitMs)) return translate_error(ZYRAERR_NOTRIGGER);
  return ZYRA_OK;
}

bool viewiidc2base::is_freerun() { return is_triggersource_internal() || is_triggermode_start(); }

// ---- Capture ----

result viewiidc2base::setup_capture(int32_t kind, int32_t frames) {
  if (const result applied = apply_subarray(); applied.code() < 0) return applied;
  std::array<int32_t, 4> subarray{};
  if (!get_device_subarray(subarray)) return ZYRAERR_INVALIDSUBARRAY;
  return viewgrab::setup_capture(kind, frames);
}

result viewiidc2base::stop_capture() { return viewgrab::stop_capture(); }

// A camera still busy from its last command gets a little time before the capture starts.
result viewiidc2base::setup_captureformat(int32_t& frames) {
  if (is_device_busy()) {
    const std::optional<double> timeout = m_regmap->get_timeout_period();
    const uint32_t waitMs = timeout.has_value()
                                ? static_cast<uint32_t>(std::clamp(*timeout * 1000, 0.0, double{k_busyWaitMaxMs}))
                                : k_busyWaitDefaultMs;
    const int64_t start = clock_ms(false);
    while (clock_ms(false) - start < waitMs && is_device_busy()) platform::sleep_ms(k_busyPollMs);
  }
  return viewgrab::setup_captureformat(frames);
}

// An internal trigger that ran as a software start goes back to internal triggering.
result viewiidc2base::stop_capture_hook(int32_t /*reason*/) {
  end_calibration_for_stop();
  if (!m_quirkFlags.has(gen2_quirk::internal_as_software_start)) return ZYRA_OK;
  if (property_at(prop_index::trigger_source).get_attribute().has(prop_attr::is_volatile)) {
    m_changes.raise(prop_group::trigger, {});
    update_properties().ignore();  // a refresh that fails leaves its groups for the next one
  }
  if (is_triggersource_internal()) {
    apply_trigger(propvalue::trigger_source::internal, value_of(prop_index::trigger_mode),
                  value_of(prop_index::trigger_active))
        .ignore();  // the stop goes on whatever the camera says
  }
  return ZYRA_OK;
}

// Host stamps are taken at the one event the stamp ring was set up for; the ring says which.
void viewiidc2base::count_host_stamps(host_event moment) {
  const int32_t frames = is_bundle_inonebuffer() ? 1 : std::max(1, m_bufferLayoutB);
  m_hostStamps.on_event(*this, moment, frames);
}

result viewiidc2base::on_exposureend(int32_t /*argument*/, double /*value*/) {
  if (m_frameTimes.kind() == stamp_kind::host_counter) count_host_stamps(host_event::exposure_end);
  return ZYRA_OK;
}

result viewiidc2base::on_frametransferred(viewbase* /*source*/, uint32_t /*event_word*/, double /*value*/) {
  if (m_frameTimes.kind() == stamp_kind::host_counter) {
    count_host_stamps(host_event::frame_transferred);
  }
  return ZYRA_OK;
}

// The camera's counters start again where the host asked the camera for them.
result viewiidc2base::prepare_device_stamps() {
  const uint32_t reset = footer_resets_for_producers(property_at(prop_index::time_stamp_producer).get_int(),
                                                     property_at(prop_index::frame_stamp_producer).get_int());
  if (reset != 0 && !m_regmap->reset_footer(reset)) return translate_error(ZYRAERR_INVALIDVALUE);
  return ZYRA_OK;
}

bool viewiidc2base::get_recordsessionflag() {
  m_regmap->reload(feature_id::footer_inq_all);
  const std::optional<uint32_t> footer = m_regmap->get_footer_inquiry();
  if (!footer.has_value() || (*footer & k_footerBidirLayout) == 0) return false;
  m_regmap->reload(feature_id::image_attribute_all);
  const std::optional<uint32_t> attribute = m_regmap->get_image_attribute();
  return attribute.has_value() && (*attribute & 0x1) != 0;
}

int32_t viewiidc2base::get_lutpointcount() {
  const std::optional<iidc2rangeinfo> range = m_regmap->get_lut_segment_count_range();
  return range.has_value() ? truncated_int(std::max(range->minimum, range->maximum)) : 0;
}

// ---- Data type and readout speed ----

// The packed 12-bit format, as the capabilities last read it: the frame path asks too, and never
// reaches the camera.
bool viewiidc2base::has_extrapixeltype() { return (m_pixelFormatCaps & k_pixelCaps12Packed) != 0; }

result viewiidc2base::set_datatype(uint32_t type) {
  int32_t status = 0;
  if (const result asked = get_capturestatus(status, true); asked.failed()) return asked;
  if (status == 1) return ZYRAERR_BUSY;
  if (status == 2) return ZYRAERR_NOTSTABLE;
  if (type == m_datatype.load()) return ZYRA_OK;
  int32_t pixel = 0;
  if (type == k_datatypePacked && has_extrapixeltype()) {
    pixel = k_pixel12Packed;
  } else {
    if ((m_datatypeCaps & type) == 0) return ZYRAERR_INVALIDPARAM;
    if (type == k_datatype8) {
      pixel = k_pixel8;
    } else if (type == k_datatype16) {
      if ((m_pixelFormatCaps & k_pixelCaps16) != 0) {
        pixel = k_pixel16;
      } else if ((m_pixelFormatCaps & k_pixelCaps12Packed) != 0) {
        pixel = k_pixel12Packed;
      } else if ((m_pixelFormatCaps & k_pixelCaps12) != 0) {
        pixel = k_pixel12;
      } else {
        return ZYRAERR_UNREACH;
      }
    } else if (type == k_datatypePacked) {
      pixel = k_pixel12Packed;
    } else {
      return ZYRAERR_UNKNOWNDATATYPE;
    }
  }
  if (!m_regmap->set_pixel_format(pixel)) return translate_error(ZYRAERR_CAMERAWRITEFAIL);
  m_changes.raise(k_pixelFormatGroups);
  m_datatype = type;
  return ZYRA_OK;
}

// A camera with one readout speed takes only that one.
result viewiidc2base::set_readoutspeed(int32_t speed) {
  zyra_property& readout = property_at(prop_index::readout_speed);
  if (!readout.is_writable()) return speed == 1 ? result{ZYRA_OK} : result{ZYRAERR_OUTOFRANGE};
  return set_propertyvalue(&readout, 0, speed);
}

// ---- Device memory ----

result viewiidc2base::write_devicememory(std::span<uint8_t> block) {
  ZYRA_TRY(viewgrab::write_devicememory(block));
  const device_memory_request request = read_device_memory_request(block);
  ZYRA_TRY(check_camera_memory_kind(request));
  ZYRA_TRY(
      m_grabber->write_register_block(request.address, request.data, request.bytes, k_wholeTransfer, k_byteTransfer));
  return ZYRA_OK;
}

result viewiidc2base::read_devicememory(std::span<uint8_t> block) {
  ZYRA_TRY(viewgrab::read_devicememory(block));
  const device_memory_request request = read_device_memory_request(block);
  ZYRA_TRY(check_camera_memory_kind(request));
  ZYRA_TRY(
      m_grabber->read_register_block(request.address, request.data, request.bytes, k_wholeTransfer, k_byteTransfer));
  return ZYRA_OK;
}

bool viewiidc2base::has_devicememory_access() { return m_quirkFlags.has(gen2_quirk::device_memory_access); }

// ---- Readout and binning ----

bool viewiidc2base::is_readout_bidirectional() {
  if (!is_readable(prop_index::readout_direction)) return false;
  const int32_t direction = value_of(prop_index::readout_direction);
  return direction == propvalue::readout_direction::forward_bidirection ||
         direction == propvalue::readout_direction::reverse_bidirection;
}

int32_t viewiidc2base::get_bidirection_layout() { return m_bidirLayout & 0x1; }

bool viewiidc2base::is_sensormode_photonresolving() {
  if (m_quirkFlags.has(gen2_quirk::photon_resolving_property)) {
    return is_readable(prop_index::photon_number_resolving_mode) &&
           value_of(prop_index::photon_number_resolving_mode) != propvalue::off_on::off;
  }
  return get_sensor_mode() == propvalue::sensor_mode::photon_number_resolving;
}

void viewiidc2base::get_currentbinning(int32_t& horizontal, int32_t& vertical) {
  if (is_readable_as(prop_index::binning_independent, propvalue::off_on::on)) {
    horizontal = value_of(prop_index::binning_horz);
    vertical = value_of(prop_index::binning_vert);
  } else if (is_readable(prop_index::binning)) {
    const std::array<int32_t, 2> factors = split_binning_value(value_of(prop_index::binning));
    horizontal = factors[0];
    vertical = factors[1];
  } else if (get_device_binning(horizontal, vertical).failed()) {
    horizontal = vertical = 1;
  }
  if (horizontal == 0 || vertical == 0) horizontal = vertical = 1;
}

// ---- Volatile values ----

result viewiidc2base::read_propertyvalue(zyra_property* property, uint32_t /*id*/) {
  if (property == nullptr) return ZYRAERR_INVALIDPROPERTY;
  switch (property->get_group()) {
    case prop_group::corrections:
      return reread_correction_status(property);
    case prop_group::system:
      return update_systemalive(property);
    case prop_group::trigger:
      return read_trigger_value(*property);
    case prop_group::temperature:
      return read_cooling_value(*property);
    case prop_group::master_pulse:
      return read_masterpulse_value(*property);
    default:
      return ZYRAERR_UNREACH;
  }
}

// EXPOSURE TIME, and with the driver's own line rounding the line rate and speed, are rounded on
// the camera's grid; everything else as the view base rounds it.
result viewiidc2base::query_propertyvalue(zyra_property* property, double& value, int32_t option) {
  if (property == nullptr) return ZYRAERR_INVALIDPROPERTY;
  if (property == &property_at(prop_index::exposure_time)) {
    // A view without a grid of its own rounds as the view base does.
    const result rounded = query_exposure_value(*property, value, option);
    if (rounded.code() != ZYRAERR_NOTIMPLEMENT) return rounded;
  }
  if (m_quirkFlags.has(gen2_quirk::own_line_rounding)) {
    if (property == &property_at(prop_index::internal_line_rate)) return query_linerate_value(*property, value, option);
    if (property == &property_at(prop_index::internal_line_speed)) {
      return query_linespeed_value(*property, value, option);
    }
  }
  return viewbase::query_propertyvalue(property, value, option);
}

// Without a line grid of its own a view has no rounding to offer.
result viewiidc2base::query_linerate_value(zyra_property& /*property*/, double& /*value*/, int32_t /*option*/) {
  return ZYRAERR_NOTIMPLEMENT;
}

result viewiidc2base::query_linespeed_value(zyra_property& /*property*/, double& /*value*/, int32_t /*option*/) {
  return ZYRAERR_NOTIMPLEMENT;
}

}  // namespace zyra
