// The camera side of a coaxial capture: the footer block of a transfer, the acquisition frame
// count, the acquisition command that starts the camera's frames (the link's grabber does not
// send it), the software trigger with the deadline of the frame it fired, and the synchronisation
// of the camera's time stamps with the grabber.
//
// The deadlines are written by the trigger on the host's thread and cleared by the stop hook on a
// capture thread; `prepare_firetrigger` waits on `m_syncTimer`, which the stop hook fires, so a
// second trigger never waits past a stop.
#include <algorithm>
#include <cmath>
#include <limits>

#include "base/clock.h"
#include "base/whole_number.h"
#include "bridge/grab_object.h"
#include "frames/frame_buffer_set.h"
#include "iidc2/common/acquisition_commands.h"
#include "iidc2/gen2/coax_view.h"
#include "platform/time.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

// The grabber item that prepares the link for a capture.
constexpr int32_t k_linkCaptureReady = 1;
// TRIGGER SOURCE register values: those the grabber triggers, and the camera's own software trigger.
constexpr uint32_t k_sourcesByGrabber[] = {0, 125, 126, 127};
constexpr uint32_t k_sourceCameraSoftware = 64;
// The trigger kind a capture start fires with: it sets no deadline.
constexpr int32_t k_startTriggerKind = 3;
// Extra ms a fired frame may take past its interval.
constexpr uint32_t k_deadlineSlackMs = 3;
constexpr int32_t k_stopCommand = 2;  // ACQUISITION COMMAND type that stops the camera
// BIT PER CHANNEL of the samples a restricted capture leaves packed.
constexpr int32_t k_unpackedBits = 12;
// Bytes of a header entry of a frame captured straight in.
constexpr int32_t k_directHeaderEntryBytes = 8;

uint32_t now_ms() { return static_cast<uint32_t>(clock_ms(false)); }

// Milliseconds from `now` to `deadline` on the wrapping module clock; 0 when it has passed.
uint32_t ms_until(uint32_t deadline, uint32_t now) {
  const auto left = static_cast<int32_t>(deadline - now);
  return left > 0 ? static_cast<uint32_t>(left) : 0;
}

}  // namespace

// ---- Setting up ----

// Stamps from the camera's footers; a camera without footers is stamped on the host's counter.
stamp_kind viewiidc2coax::get_frameinfo_kind() {
  return m_footerSizeWord < 1 ? stamp_kind::host_counter : stamp_kind::device_micros;
}

int32_t viewiidc2coax::bundle_number() {
  if (!is_framebundle_on()) return 1;
  return std::max(value_of(prop_index::framebundle_number), 1);
}

// The footers of one transfer: one for each frame of a bundle. A block large enough is kept.
result viewiidc2coax::attach_buffers(uint8_t* const* frames, int32_t count, int32_t kind) {
  const result attached = viewgrab::attach_buffers(frames, count, kind);
  if (attached.succeeded()) keep_footer_block();
  return attached;
}

void viewiidc2coax::keep_footer_block() {
  if (m_footerSizeWord < 1) return;
  const int64_t bytes = int64_t{m_footerSizeWord} * bundle_number();
  if (static_cast<int64_t>(m_footerBlock.size()) < bytes) m_footerBlock.assign(static_cast<size_t>(bytes), 0);
}

result viewiidc2coax::setup_capture(int32_t kind, int32_t frames) {
  m_grabber->set_item20020b2(k_linkCaptureReady).ignore();  // a grabber that takes no such item captures as it is
  return viewiidc2base::setup_capture(kind, frames);
}

// The frame count reaches a camera whose command takes one; a bundle of n frames counts n camera
// frames for each. The footer's layout is fixed here for the frame paths. The bundle's count is
// taken only once the capture has read IMAGE FRAMEBYTES: the host's frames were sized before, and
// a bundle's frame-data area that they were not sized for is none for this capture.
result viewiidc2coax::setup_captureformat(int32_t& frames) {
  m_acqModeWord =
      acquisition_mode_word(*m_regmap, frames, bundle_number(), m_quirkFlags.has(gen2_quirk::multiframe_command));
  m_footerBits = value_of(prop_index::bit_per_channel);
  m_footerPacked = has_extrapixeltype();
  m_footerFirst = footer_comes_first();
  keep_footer_block();
  const result prepared = viewiidc2base::setup_captureformat(frames);
  m_footerBundle = bundle_number();
  return prepared;
}

// ---- Start and stop ----

// Normal data runs the grabber; an offset recalibration runs in the camera alone.
result viewiidc2coax::start_capture(int32_t frames) {
  if (!is_readable(prop_index::capture_mode)) return viewgrab::start_capture(frames);
  switch (value_of(prop_index::capture_mode)) {
    case propvalue::capture_mode::normal_data:
      return viewgrab::start_capture(frames);
    case propvalue::capture_mode::offset_recalib:
      return ZYRA_OK;
    default:
      return ZYRAERR_NOTSUPPORT;
  }
}

// The camera starts its frames on the acquisition command itself; an internal trigger that runs
// as a software start gets its first trigger. An offset recalibration runs in the camera alone,
// started by its control: the acquisition command is then only recorded.
result viewiidc2coax::start_capture_hook(int32_t frames) {
  ZYRA_TRY(viewgrab::start_capture_hook(frames));
  m_lastSyncMs = 0;
  m_syncPeriod = 0;
  bool writeCommand = true;
  ZYRA_TRY(start_calibration(writeCommand));  // its refusal is translated already
  const result started =
      record_view_start(*this, *m_regmap, m_acqModeWord, m_quirkFlags.has(gen2_quirk::internal_as_software_start),
                        k_startTriggerKind, writeCommand);
  if (started.failed()) return translate_error(started);
  return ZYRA_OK;
}

// The camera is told to stop; its acquisition state is stopped only when it took that. A capture
// that ends itself stops on the copy worker while a host may read properties, which look at the
// same registers: they are written under the view mutex.
result viewiidc2coax::stop_capture() {
  const result stopped = viewiidc2base::stop_capture();
  sync_lock held(m_viewMutex);
  if (is_triggersource_masterpulse()) {
    constexpr int32_t k_masterPulseOff = 1;
    m_regmap->set_master_pulse_control(k_masterPulseOff);
  }
  const bool recalibrating = is_readable_as(prop_index::capture_mode, propvalue::capture_mode::offset_recalib);
  if (recalibrating) {
    m_regmap->m_acqState = acquisition_stopped;
  } else {
    m_regmap->send_acquisition_command(k_stopCommand, false);  // a camera that refuses keeps its state
  }
  return stopped;
}

// No frame is outstanding after a stop: a trigger waiting for one goes on at once.
result viewiidc2coax::stop_capture_hook(int32_t reason) {
  const result hooked = viewiidc2base::stop_capture_hook(reason);
  const bool wasSet = m_frameDeadline.exchange(0) != 0;
  m_exposureDeadline = 0;
  if (wasSet) m_syncTimer.set_now();
  return hooked;
}

// ---- Software trigger ----

// The grabber triggers the camera's own trigger inputs; a camera with a software trigger of its
// own takes it through its register. A frame the grabber fired gets a deadline.
result viewiidc2coax::fire_trigger(int32_t mode, int32_t argument) {
  iidc2feature* source = m_regmap->feature(feature_id::trigger_source);
  const std::optional<uint32_t> value = source != nullptr ? m_regmap->get_int(*source) : std::nullopt;
  if (!value.has_value()) return translate_error(ZYRAERR_CAMERAREADFAIL);
  if (*value == k_sourceCameraSoftware) {
    const auto waitMs = static_cast<uint32_t>(std::max(0, truncated_int(get_frameperiod() * 1000)));
    if (!m_regmap->fire_software_trigger(waitMs)) return translate_error(ZYRAERR_NOTRIGGER);
    return ZYRA_OK;
  }
  if (std::find(std::begin(k_sourcesByGrabber), std::end(k_sourcesByGrabber), *value) == std::end(k_sourcesByGrabber)) {
    return translate_error(ZYRAERR_CAMERAREADFAIL);
  }
  if (argument > 0) return ZYRAERR_INVALIDPARAM;
  if (argument == 0) m_grabber->fire_trigger(0).ignore();  // a frame that does not come is lost to the host
  if (mode != k_startTriggerKind) {
    const uint32_t now = now_ms();
    double interval = 0;
    get_frame_interval(interval);
    const double exposure = m_regmap->get_exposure_time().value_or(0);
    m_frameDeadline = now + static_cast<uint32_t>(std::clamp(1000 * interval, 0.0, 1e9)) + k_deadlineSlackMs;
    m_exposureDeadline = now + static_cast<uint32_t>(std::clamp(1000 * exposure, 0.0, 1e9));
    arm_deadline_timer();
  }
  return ZYRA_OK;
}

// A trigger waits until the frame fired before it is due.
result viewiidc2coax::prepare_firetrigger() {
  if (!m_softTriggerWait) return ZYRA_OK;
  for (uint32_t left = ms_to_deadline(); left > 0 && m_frameDeadline.load() != 0; left = ms_to_deadline()) {
    if (m_syncTimer.wait(left) == sync_wait::no_object) break;
  }
  m_frameDeadline = 0;
  m_exposureDeadline = 0;
  arm_deadline_timer();
  return ZYRA_OK;
}

uint32_t viewiidc2coax::ms_to_deadline() {
  const uint32_t deadline = m_frameDeadline.load();
  return deadline == 0 ? 0 : ms_until(deadline, now_ms());
}

void viewiidc2coax::arm_deadline_timer() {
  const uint32_t left = ms_to_deadline();
  if (left == 0) {
    m_syncTimer.set_now();
  } else {
    m_syncTimer.set_ms(static_cast<int32_t>(std::min<uint32_t>(left, INT32_MAX)));
  }
}

void viewiidc2coax::on_frame_deadline() {
  const uint32_t exposure = m_exposureDeadline.load();
  if (exposure != 0 && ms_until(exposure, now_ms()) > 0 && m_owner != nullptr) {
    m_owner->on_view_event(make_view_event(view_event::capture_error_12), 0);
  }
  m_frameDeadline = 0;
  m_exposureDeadline = 0;
  arm_deadline_timer();
}

// ---- Time-stamp synchronisation ----

// The grabber brings the camera's stamps in step; a camera whose stamp also resets through
// DEVICE RESET starts a new synchronisation period.
void viewiidc2coax::sync_timestamps() {
  if (m_linkFlags.has(coax_link_flag::device_reset_stamps)) {
    m_grabber->control_1d00().ignore();
    m_regmap->reset_device();
    m_grabber->set_item2002122(m_syncInterval).ignore();
    m_lastSyncMs = static_cast<int32_t>(clock_ms(false));
    m_syncPeriod = m_syncInterval;
    m_grabber->control_1d10().ignore();
  } else if (m_linkFlags.has(coax_link_flag::grabber_syncs_stamps)) {
    m_grabber->control_1d00().ignore();
    m_grabber->control_1d10().ignore();
  }
}

// ---- Direct capture ----

// The grabber writes frames straight into the module's buffers while the host has attached none,
// nothing has to convert the frames and the grabber can. With frames through a primary buffer
// first, only a live record file takes them straight in, unless asked.
bool viewiidc2coax::can_capturedirect(bool asked) {
  if (m_captureFlags.has(capture_flag::host_buffers_attached)) return false;
  if (!asked && is_directcapture_restricted() && !is_record_alive()) return false;
  imageformat device;
  get_device_pixelformat(device).ignore();  // always answers a format
  if (device.kept_value != 0 || m_directCaptureBlock != 0) return false;
  return m_grabber != nullptr && m_grabber->can_capture_direct() != 0;
}

bool viewiidc2coax::is_directcapture_restricted() { return m_linkFlags.has(coax_link_flag::extra_primary_buffer); }

// Twelve-bit samples through the primary buffer stay packed for the copier to unpack, unless a
// record file takes the frames as they come.
bool viewiidc2coax::needs_unpack12bit() {
  return value_of(prop_index::image_pixel_type) == propvalue::image_pixel_type::mono16 &&
         value_of(prop_index::bit_per_channel) == k_unpackedBits && !is_datareduction_on() &&
         is_directcapture_restricted() && !is_record_alive();
}

// Frames copied out of the grabber's buffers hold the images only; a bundle's frame-data area
// follows them in the host's frame, within IMAGE FRAMEBYTES, and its header follows the area.
result viewiidc2coax::get_bufferframebytes(int32_t& bytes, bool with_extra) {
  ZYRA_TRY(viewiidc2base::get_bufferframebytes(bytes, with_extra));
  int32_t size = 0;
  int32_t offset = 0;
  if (can_capturedirect(false) || needs_unpack12bit() || !framedata_into_block() || !get_framedata_area(size, offset)) {
    return ZYRA_OK;
  }
  const int64_t total = int64_t{bytes} + size;
  if (total > std::numeric_limits<int32_t>::max()) return ZYRAERR_NOMEMORY;
  bytes = static_cast<int32_t>(total);
  return ZYRA_OK;
}

bool viewiidc2coax::has_directcapture_header(bool asked) {
  if (!can_capturedirect(asked) || uses_directlinebuffer()) return false;
  return is_record_alive() || asked;
}

bool viewiidc2coax::needs_prepare_eachstart() {
  if (is_directcapture_restricted()) return can_capturedirect(false);
  return is_record_alive();
}

// The frame set keeps the side bytes of each frame captured straight in as its header entries.
bool viewiidc2coax::has_directheader_entries() {
  return m_frameBuffers != nullptr && m_frameBuffers->marker_size() > 0;
}

int32_t viewiidc2coax::get_directheader_entrysize(bool asked) {
  if (!has_directcapture_header(asked)) return 0;
  if (m_frameBuffers == nullptr || (is_directcapture_restricted() && asked)) return k_directHeaderEntryBytes;
  return std::max(m_frameBuffers->marker_size(), 0);
}

}  // namespace zyra
