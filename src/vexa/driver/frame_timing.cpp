// What the view predicts of its frames and answers around a software trigger. Many VEXA cameras
// give the host no timing of their own, so the expected frame time comes from the timing model
// and the frame timer of the camera state; the host's lost-frame watch and the emulation of
// internal triggers are paced from it.
#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "base/whole_number.h"
#include "frames/frame_layout.h"
#include "frames/image_format.h"
#include "vexa/driver/vexa_view.h"
#include "vexa/setups/vocabulary.h"
#include "viewcore/device_values.h"

namespace zyra {
namespace {

namespace source = propvalue::trigger_source;
namespace active = propvalue::trigger_active;

// The grabber channel starts no frame emulation of its own when its flag word has this bit.
constexpr uint32_t k_channelOwnEmulation = 0x20000000;
// The only speed a camera without READOUT SPEED runs at.
constexpr int32_t k_fixedReadoutSpeed = 1;
// "CAI D" of a camera that does not say which module it needs.
constexpr std::string_view k_noRequiredVersion = "00.00.0000";
// Mode codes whose patterns make the grabber deliver one frame more.
constexpr int k_modeExtraFrame = 7;
constexpr int k_modeExtraFrameLine = 41;
// Calibration captures whose frames take longer: dark and shading.
constexpr int32_t k_darkCalibCapture = 2;
constexpr int32_t k_shadingCalibCapture = 4;
// The frame-bundle layouts whose direct tap readout is no primary-buffer layout.
constexpr uint32_t k_directTapCode = 0x24;

// Line-sensor captures that run a calibration with a one-frame buffer of the capture's own bundle
// height.
constexpr std::array<capture_kind, 5> k_reconfiguredKinds = {
    capture_kind::host_counted_calib, capture_kind::host_counted_calib_b, capture_kind::reconfigured_start,
    capture_kind::host_counted_calib_c, capture_kind::calib_first};
// CAPTURE MODE values of the calibration captures.
constexpr int32_t k_captureModeDarkCalib = 2;
constexpr int32_t k_captureModeShadingCalib = 3;
// What a changed bundle height touches.
constexpr flags<prop_group> k_bundleHeightGroups = prop_group::subarray | prop_group::timing | prop_group::image_format;

bool is_reconfigured_kind(capture_kind kind) {
  return std::find(k_reconfiguredKinds.begin(), k_reconfiguredKinds.end(), kind) != k_reconfiguredKinds.end();
}

}  // namespace

void viewvexa::update_frametiming() {
  const vexa_camstate& c = m_camstate;
  double frame = 0;
  if (c.m_timing) {
    const bool fixed = c.m_capFlags.has_any(capability::grabber_timed_exposure | capability::fixed_frame_interval);
    if (fixed) {
      frame = c.m_fixedFrameInterval;
    } else if (std::optional<double> time = c.m_timing->get_exposuretime(c)) {
      frame = *time;
    }
  }
  // A camera that does not know its line time waits a whole frame more.
  const double line = c.cached_line_or(frame);
  const double extra = c.m_timing ? c.m_timing->get_extraframetime(c).value_or(0.0) : 0.0;
  double calibration = 0;
  if (c.m_captureArmed != 0) {
    if (c.m_captureCalibKind == k_darkCalibCapture) calibration = c.m_darkCalibExtraTime;
    if (c.m_captureCalibKind == k_shadingCalibCapture) calibration = c.m_shadingCalibExtraTime;
  }
  m_camstate.m_expectedFrameMs = truncated_int(std::ceil((extra + frame + line + calibration) * 1000.0));
}

// The host's watch waits one expected frame and the lost-frame margin; a bundle adds the frame
// interval of each further frame in it.
double viewvexa::get_frameperiod() {
  const uint32_t ms =
      static_cast<uint32_t>(m_options.m_lostframeMargin) + static_cast<uint32_t>(m_camstate.m_expectedFrameMs);
  double period = ms * 0.001;
  if (is_framebundle_on()) {
    double interval = 0;
    if (m_camstate.calc_frameinterval(interval)) {
      period += (current_int(m_properties, prop_index::framebundle_number) - 1) * interval;
    }
  }
  return period;
}

bool viewvexa::needs_emulationthread() { return m_camstate.m_capFlags.has(capability::emulation_thread); }

bool viewvexa::suppresses_emulation() { return (m_channelInfo.flags & k_channelOwnEmulation) != 0; }

bool viewvexa::uses_triggeremulation() { return m_camstate.m_triggerEmulation != 0; }

result viewvexa::get_emulationinterval(double& seconds) {
  seconds = 0.0;
  if (m_camstate.m_triggerEmulation == 0 || !m_camstate.m_timing) return result{0};
  if (current_int(m_properties, prop_index::trigger_source) != source::external) return result{0};
  const int32_t edge = current_int(m_properties, prop_index::trigger_active);
  if (edge != active::edge && edge != active::level) return result{0};
  const std::optional<double> marked = m_camstate.m_timing->get_markedtime(m_camstate);
  if (!marked) return result{0};
  seconds = *marked;
  return ZYRA_OK;
}

bool viewvexa::stamp_commandtime() {
  m_camstate.note_command_sent();
  return m_camstate.is_capturing();
}

// A software trigger goes out only once the frame that the camera is reading has arrived, or the
// camera would take the trigger for that frame.
result viewvexa::prepare_firetrigger() {
  m_camstate.wait_next_frame();
  return ZYRA_OK;
}

result viewvexa::set_frameinterval(double seconds) {
  const result set = m_grabber->setreal_item1803043(seconds);
  if (set.succeeded() && m_camstate.m_capFlags.has(capability::fixed_frame_interval)) {
    m_grabber->getreal_item1803043(&m_camstate.m_fixedFrameInterval).ignore();  // the set value stands otherwise
  }
  return set;
}

result viewvexa::get_frameinterval(double& seconds) { return m_grabber->getreal_item1803043(&seconds); }

result viewvexa::calc_readouttime(double& seconds) {
  if (!m_camstate.m_timing) return ZYRAERR_NOTSUPPORT;
  const std::optional<double> readout = m_camstate.m_timing->get_readouttime(m_camstate);
  if (!readout) return ZYRAERR_NOTSUPPORT;
  seconds = *readout;
  return ZYRA_OK;
}

// A camera without READOUT SPEED runs at the one speed; the readout-speed group decides the rest.
result viewvexa::set_readoutspeed(int32_t speed) {
  zyra_property* property = m_properties.device(prop_index::readout_speed);
  if (property == nullptr || !property->is_writable()) {
    return speed == k_fixedReadoutSpeed ? result{ZYRA_OK} : result{ZYRAERR_OUTOFRANGE};
  }
  return dispatch_set(m_groups, *this, m_camstate, *property, 0, static_cast<double>(speed));
}

// ---- calibration captures of the line sensors ----

bool viewvexa::needs_capturereconfig() {
  const int32_t mode = current_int(m_properties, prop_index::capture_mode);
  if (mode != k_captureModeDarkCalib && mode != k_captureModeShadingCalib) return false;
  const vexa_camstate& c = m_camstate;
  const capture_kind kind = c.m_captureKind;
  if (kind == capture_kind::reconfigured_start || kind == capture_kind::host_counted_calib_c ||
      kind == capture_kind::calib_first) {
    return true;
  }
  if (kind != capture_kind::host_counted_calib && kind != capture_kind::host_counted_calib_b) return false;
  return c.m_captureOptionBits.has(capture_option::calib_repeat_counting) ||
         (!c.is_internal_mode() && c.m_calibOptionBits.has(calib_option::one_frame_normal));
}

result viewvexa::apply_capturereconfig() { return set_capture_bundleheight(m_camstate.m_captureBundleHeight); }

result viewvexa::undo_capturereconfig() {
  const zyra_property* height = m_properties.device(prop_index::sensor_mode_line_bundle_height);
  return set_capture_bundleheight(height != nullptr ? truncated_int(height->get_aux_value()) : 0);
}

// The bundle height of the calibration capture, or back to the host's; answers whether it applied.
result viewvexa::set_capture_bundleheight(int32_t lines) {
  if (!is_reconfigured_kind(m_camstate.m_captureKind)) return result{0};
  zyra_property* height = m_properties.device(prop_index::sensor_mode_line_bundle_height);
  if (height != nullptr) height->set_value(lines);
  m_changes.raise(k_bundleHeightGroups);
  m_camstate.m_lineBundleHeight = lines;
  update_properties().ignore();  // the groups show what they could; the capture goes on with the height
  return ZYRA_OK;
}

result viewvexa::check_requiredversion() {
  const cmd_text& required = m_camstate.m_cmdCAI_D;
  if (!required.is_readable() || required.get_value() == k_noRequiredVersion) return ZYRA_OK;
  if (!is_moduleversion_atleast(parse_required_version(required.get_value()))) return ZYRAERR_RUNTIMEVERSION;
  return ZYRA_OK;
}

bool viewvexa::uses_defaultsize() { return m_camstate.m_sizeOptionBits.has(size_option::fixed_origin); }

// The spare frame is kept for the model, whichever mode it runs in; the trigger group decides
// whether the mode can be chosen.
int32_t viewvexa::get_extraframes() {
  return has_mode_pattern(m_camstate, k_modeExtraFrame) || has_mode_pattern(m_camstate, k_modeExtraFrameLine) ? 1 : 0;
}

bool viewvexa::is_primarybuffer_mode() {
  imageformat format;
  get_device_pixelformat(format).ignore();  // always fills the record
  const uint32_t layout = format.code & pixelcode::layout_mask;
  const uint32_t taps = (format.code >> pixelcode::tap_code_shift) & pixelcode::tap_code_mask;
  const bool bundled = layout == pixelcode::layout_bundle_rows || layout == pixelcode::layout_bundle_stacked;
  if (bundled && taps == k_directTapCode) return false;
  if (std::optional<int32_t> mode = readable_int(m_properties, prop_index::primary_buffer_mode)) {
    if (*mode == propvalue::primary_buffer_mode::direct) return true;
  }
  return viewgrab::is_primarybuffer_mode();
}

}  // namespace zyra
