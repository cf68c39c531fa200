// The camera side of a USB 3 capture: the footer ring handed to the grabber beside the frames, the
// acquisition mode word that tells the grabber how many frames to take, the acquisition command it
// starts the camera with, and the master pulse around it.
//
// The footer ring's layout and bundle count are fixed when capture is set up; the frame paths
// read them without the view mutex.
#include <algorithm>

#include "base/whole_number.h"
#include "bridge/grab_object.h"
#include "iidc2/common/acquisition_commands.h"
#include "iidc2/common/frame_period.h"
#include "iidc2/gen2/usb_view.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

// The footer kinds of the camera's FOOTER FORMAT whose stamps the grabber writes for it.
constexpr int32_t k_footerKindHostCounter = 3;  // the grabber stamps each frame on the host's counter
constexpr int32_t k_footerKindHostStamp = 4;    // the grabber gives the frames host stamps of its own

}  // namespace

// ---- Setting up ----

// Stamps from the camera's footers, of its counter or, for the grabber's kinds, of the host; a
// camera without footers is stamped on the host's counter at its frame events.
stamp_kind viewiidc2usb::get_frameinfo_kind() {
  if (m_footerSizeWord <= 0) return stamp_kind::host_counter;
  if (m_footerKind == k_footerKindHostCounter) return stamp_kind::footer_counter;
  return m_footerKind == k_footerKindHostStamp ? stamp_kind::host_counter : stamp_kind::device_micros;
}

result viewiidc2usb::attach_buffers(uint8_t* const* frames, int32_t count, int32_t kind) {
  const result attached = viewgrab::attach_buffers(frames, count, kind);
  if (attached.failed() || m_frameIndexRingSize < 0) return attached;
  attach_footer_ring(m_frameIndexRingSize);
  return attached;
}

// One footer for each slot of the frame index ring. Without a ring the frames still come, with
// stamps 0, and a grabber that takes no ring leaves the footers 0.
void viewiidc2usb::attach_footer_ring(int32_t frames) {
  if (m_footerSizeWord <= 0) {
    m_footerRing.release();
    return;
  }
  if (!m_footerRing.make(static_cast<uint32_t>(m_footerSizeWord), frames)) return;
  m_grabber
      ->set_transferbuffer(m_footerRing.table(), m_footerRing.count(), footer_transfer_kind(m_footerKind),
                           m_footerSizeWord)
      .ignore();
}

result viewiidc2usb::release_buffers() {
  const result released = viewgrab::release_buffers();
  if (m_grabber != nullptr) m_grabber->clear_transferbuffer().ignore();  // the ring is freed either way
  m_footerRing.release();
  return released;
}

footer_layout viewiidc2usb::footer_layout_now() {
  if (is_readable_as(prop_index::image_footer_format, propvalue::image_footer_format::z50117_50u_52)) {
    return footer_layout::format3;
  }
  if (is_readable_as(prop_index::image_footer_format, propvalue::image_footer_format::line)) {
    return footer_layout::format31;
  }
  return footer_layout::big_endian;
}

// FRAMEBUNDLE NUMBER while frame bundles are on; a camera reporting 0 counts as 1.
int32_t viewiidc2usb::bundle_number() {
  if (!is_framebundle_on()) return 1;
  return std::max(value_of(prop_index::framebundle_number), 1);
}

// The frame count (negative: until stopped) reaches the camera where its command takes one; a
// bundle of n frames counts n camera frames for each.
result viewiidc2usb::setup_captureformat(int32_t& frames) {
  m_footerRing.reset_counter();
  const uint32_t modeWord =
      acquisition_mode_word(*m_regmap, frames, bundle_number(), m_quirkFlags.has(gen2_quirk::multiframe_command));
  ZYRA_TRY(m_grabber->set_item1007051(static_cast<int32_t>(modeWord)));
  m_acqModeWord = modeWord;
  m_footerLayout = footer_layout_now();
  m_footerBundle = bundle_number();
  m_footerDataReduction = is_datareduction_on();
  return viewiidc2base::setup_captureformat(frames);
}

// ---- Start and stop ----

// Only normal data runs the grabber; a calibration capture runs in the camera alone.
result viewiidc2usb::start_capture(int32_t frames) {
  if (!is_readable(prop_index::capture_mode)) return viewgrab::start_capture(frames);
  switch (value_of(prop_index::capture_mode)) {
    case propvalue::capture_mode::normal_data:
      return viewgrab::start_capture(frames);
    case propvalue::capture_mode::dark_calibration:
    case propvalue::capture_mode::shading_calibration:
    case propvalue::capture_mode::offset_recalib:
      return ZYRA_OK;
    default:
      return ZYRAERR_NOTSUPPORT;
  }
}

// The grabber sends the acquisition command as it starts the camera; the map only records it.
result viewiidc2usb::start_capture_hook(int32_t frames) {
  ZYRA_TRY(viewgrab::start_capture_hook(frames));
  bool writeCommand = false;
  ZYRA_TRY(start_calibration(writeCommand));
  const uint32_t offered = m_regmap->get_acquisition_command_caps().value_or(0);
  if (m_modelFlags.has(usb_model_flag::reset_acquisition) && (offered & k_acquisitionStopCap) != 0) {
    m_regmap->m_acqState = acquisition_stopped;
  }
  constexpr int32_t k_softwareStartTrigger = 3;
  return record_view_start(*this, *m_regmap, m_acqModeWord, m_quirkFlags.has(gen2_quirk::internal_as_software_start),
                           k_softwareStartTrigger, writeCommand);
}

result viewiidc2usb::stop_capture() { return record_view_stop(*this, *m_regmap, viewiidc2base::stop_capture()); }

// ---- The lost-frame period ----

// No period while the camera calibrates, while the frames go to the auxiliary buffers or while a
// line readout sends lines without end: the module then waits for no frame at a given time.
double viewiidc2usb::get_frameperiod() {
  if (is_readable(prop_index::capture_mode) &&
      value_of(prop_index::capture_mode) != propvalue::capture_mode::normal_data) {
    return 0;
  }
  if (uses_auxdatabuffer() || is_line_readout()) return 0;
  frame_period_figures figures = frame_period_figures_of(*this, m_options->m_lostframeMargin, bundle_number());
  if (double interval = 0; figures.bundled && get_frame_interval(interval)) figures.frameInterval = interval;
  return lost_frame_period(figures);
}

// ---- Direct capture ----

// The cameras that deliver frames the grabber may write straight into the module's buffers: those
// with the extra 12-bit pixel type and the two types made for it, while the host has attached no
// buffers of its own. The grabber writes each frame, or each bundle with its footers, as the host
// takes it; a frame whose transfer rows are not the host's (packed samples, rows running past the
// image) goes through the copy, or the host's frames would show rows shifted and samples in the
// camera's packing. The image format group
// decides that as it lays out the geometry, under the view mutex; the frame path only reads it.
bool viewiidc2usb::can_capturedirect(bool /*asked*/) {
  if (m_captureFlags.has(capture_flag::host_buffers_attached)) return false;
  const int32_t type = get_cameratype();
  if (!has_extrapixeltype() && type != gen2_camera_type::z50197 && type != gen2_camera_type::z50210) return false;
  return m_framesAsTaken.load(std::memory_order_relaxed);
}

}  // namespace zyra
