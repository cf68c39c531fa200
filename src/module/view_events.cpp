// The view's reports to its camera object: frames handed out and taken back, the host's wait events,
// and the camera's handling of the view's event words.
#include "module/view_events.h"

#include <array>

#include "base/api_trace.h"
#include "module/camera_object.h"
#include "module/camera_record_source.h"
#include "module/wait_set.h"
#include "viewcore/view_base.h"

namespace zyra {
namespace {

// Answers of `viewbase::on_frametransferred` besides a plain success.
constexpr int32_t k_transferLater = static_cast<int32_t>(0x90000001u);  // the view passes the event on later
constexpr int32_t k_transferSilent = 2;                                 // nothing is raised

// Trace codes of the camera's event handling.
namespace trace_code {
constexpr int32_t capture_end = 0x10003;
constexpr int32_t exposure_end_handled = 0x10004;
constexpr int32_t exposure_end_ignored = 0x1000B;
constexpr int32_t transfer_failed = 0x1000C;
constexpr int32_t transfer_later = 0x10010;
constexpr int32_t transfer_silent = 0x10027;
constexpr int32_t frame_ready = 0x1002A;
constexpr int32_t frames_published = 0x10032;
constexpr int32_t record_frame = 0x10034;
constexpr int32_t event_10000 = 0x10035;
constexpr int32_t event_20000 = 0x10036;
constexpr int32_t event_20000_second = 0x10039;  // also the no-connection event
constexpr int32_t frame_lost = 0x10044;
constexpr int32_t buffer_recorded = 0x10040;
}  // namespace trace_code

// The view events that leave a trace before they are handled.
struct event_trace_row {
  view_event code;
  int32_t trace;
};
constexpr std::array k_eventTraces{
    event_trace_row{view_event::capture_error, 0x10005},
    event_trace_row{view_event::grabber_event4, 0x10007},
    event_trace_row{view_event::grabber_event5, 0x10008},
    event_trace_row{view_event::trigger_ready, 0x10009},
    event_trace_row{view_event::watchdog_cancel, 0x1000D},
    event_trace_row{view_event::capture_stopped, 0x10025},
    event_trace_row{view_event::capture_error_12, 0x10028},
    event_trace_row{view_event::frames_copied, 0x10031},
    event_trace_row{view_event::event_10000, trace_code::event_10000},
    event_trace_row{view_event::event_20000, trace_code::event_20000},
    event_trace_row{view_event::connection_lost, trace_code::event_20000_second},
    event_trace_row{view_event::capture_error_28, 0x10041},
    event_trace_row{view_event::capture_error_29, 0x10042},
    event_trace_row{view_event::capture_error_30, 0x10043},
};

void trace_event(const zyraview& camera, view_event code) {
  for (const event_trace_row& row : k_eventTraces)
    if (row.code == code) apitrace_event(&camera, row.trace);
}

// A record writer's events that become wait events as they are.
struct record_wait_row {
  record_event event;
  wait_bit bit;
  int32_t trace;
};
constexpr std::array k_recordWaits{
    record_wait_row{record_event::ended, wait_bit::writer_ended, 0x1002B},
    record_wait_row{record_event::nearly_full, wait_bit::writer_nearly_full, 0x1002C},
    record_wait_row{record_event::frame_lost, wait_bit::writer_frame_lost, 0x1002D},
    record_wait_row{record_event::out_of_resources, wait_bit::writer_out_of_resources, 0x1002F},
    record_wait_row{record_event::write_failed, wait_bit::writer_failed, 0x10030},
    record_wait_row{record_event::lost_marker, wait_bit::writer_lost_marker, 0x10033},
};

// `index` in a ring of `count`; −1 without a ring.
int32_t ring_slot(int32_t index, int64_t count) {
  if (count < 1) return -1;
  const int64_t slot = index % count;
  return static_cast<int32_t>(slot < 0 ? slot + count : slot);
}

}  // namespace

// ---- The camera's event handling ----

void zyraview::handle_view_event(viewbase* source, uint32_t event_word, double value) {
  viewbase& view = source != nullptr ? *source : *m_view;
  // What the camera reports may change what its properties read, while it is handled too.
  const counted_change reported(view);
  const counted_change seen(*m_view);
  const view_event code = view_event_code(event_word);
  trace_event(*this, code);
  switch (code) {
    case view_event::frames_captured:
      on_frames_captured(view, event_word, value);
      break;
    case view_event::stop_internal:
      stop_when_complete();
      break;
    case view_event::exposure_end:
      on_exposure_report(view, event_word, value);
      break;
    case view_event::capture_error:
    case view_event::capture_error_12:
    case view_event::capture_error_28:
    case view_event::capture_error_29:
    case view_event::capture_error_30:
      on_capture_error_report(view);
      break;
    case view_event::trigger_ready:
      // The software trigger's frame will not come: the waiter learns it now.
      if (view.is_triggersource_software()) m_waitSet->fire_watchdog_for_trigger();
      break;
    case view_event::watchdog_cancel:
      m_waitSet->drop_pending_watchdog();
      break;
    case view_event::capture_stopped:
      m_waitSet->raise(wait_bit::capture_stopped);
      break;
    case view_event::frame_transferred:
      on_transfer_report(view, event_word, value);
      break;
    case view_event::grabber_event16:
      view.on_grabberevent16(&view, event_word, value);
      break;
    case view_event::frames_copied:
      on_frames_copied(view, event_word);
      break;
    case view_event::watchdog_reset:
      m_waitSet->forget_watchdog();
      break;
    case view_event::frame_header_error:
      m_waitSet->raise_invalid_image();
      view.on_frameheader_error();
      break;
    case view_event::data_ready:
      view.queue_datacopy(event_word, value);
      break;
    case view_event::event_10000:
      m_waitSet->raise(wait_bit::event_10000);
      break;
    case view_event::event_20000:
      m_waitSet->lower(wait_bit::event_10000);
      m_waitSet->raise(wait_bit::event_20000);
      break;
    case view_event::connection_lost:
      m_waitSet->lower(wait_bit::event_10000);
      m_waitSet->raise_no_connection();
      break;
    default:
      break;
  }
  if (m_view->needs_emulatedevent(event_word)) signal_emulation_thread();
}

void zyraview::on_frames_captured(viewbase& source, uint32_t event_word, double value) {
  const int32_t argument = view_event_argument(event_word);
  source.push_frameindex(argument).ignore();  // it only fills the frame index ring
  bool complete = false;
  if (m_bufferMode == buffer_mode::host_copy || m_bufferMode == buffer_mode::module_copy) {
    // The copy worker reports the capture's end itself.
    source.queue_framecopy();
  } else if (source.process_readyframes(complete).failed()) {
    complete = false;  // the frame path has reported its failure to the waiters already
  }
  if (complete && !source.delay_frameevent(event_word, value, argument)) stop_when_complete();
}

void zyraview::on_frames_copied(viewbase& source, uint32_t event_word) {
  source.push_frameindex(view_event_argument(event_word)).ignore();
  // The copy worker reports the capture's end itself, through `request_capture_stop`.
  source.queue_framecopy();
}

void zyraview::on_exposure_report(viewbase& source, uint32_t event_word, double value) {
  if (source.on_exposureend(view_event_argument(event_word), value).code() == 0) {
    apitrace_event(this, trace_code::exposure_end_ignored);
    return;
  }
  apitrace_event(this, trace_code::exposure_end_handled);
  // A view that reports exposure ends with its frames raises them there instead.
  if (!source.m_exposureEndWithFrame) m_waitSet->on_exposure_end();
}

void zyraview::on_transfer_report(viewbase& source, uint32_t event_word, double value) {
  const result answer = source.on_frametransferred(&source, event_word, value);
  if (answer.code() == k_transferLater) {
    apitrace_event(this, trace_code::transfer_later);
    if (source.m_exposureEndWithFrame) m_waitSet->on_exposure_end();
    source.post_delayedevent(event_word, 0, view_event_argument(event_word));
  } else if (answer.failed()) {
    apitrace_event(this, trace_code::transfer_failed);
  } else if (answer.code() == k_transferSilent) {
    apitrace_event(this, trace_code::transfer_silent);
  } else {
    m_waitSet->on_frame_transferred(source.m_exposureEndWithFrame);
  }
}

void zyraview::on_capture_error_report(viewbase& source) {
  m_waitSet->fire_watchdog_now();
  source.on_capture_error();
}

void zyraview::stop_when_complete() { stop_capture_internal(true, capture_to_stop()).ignore(); }

// The view reports a capture's end before it lets a flush through (the copy worker goes idle only
// afterwards), and a start that follows a capture whose stop has not run stops it, flushing, before
// it counts its own: the number read here is the ended one's. The stop that follows may run once
// the host has started again, and then leaves the new capture alone.
uint32_t zyraview::capture_to_stop() {
  const uint32_t completed = m_completedCapture.exchange(0, std::memory_order_acq_rel);
  return completed != 0 ? completed : m_captureNumber.load(std::memory_order_acquire);
}

callback_fromview* zyraview::view_callback() { return m_viewCallback.get(); }

// ---- The view's callback object ----

void callback_fromview_zyraview::on_view_event(uint32_t event_word, double value) {
  m_owner.handle_view_event(&m_view, event_word, value);
}

void callback_fromview_zyraview::on_subview_event(viewbase* source, uint32_t event_word, double value) {
  m_owner.handle_view_event(source, event_word, value);
}

bool callback_fromview_zyraview::has_host_frames() const {
  return m_owner.m_bufferMode == buffer_mode::host_copy || m_owner.m_bufferMode == buffer_mode::host_direct;
}

uint8_t* callback_fromview_zyraview::host_frame(int32_t frame_index) const {
  const auto& frames = m_owner.m_userBuffers;
  const int32_t slot = ring_slot(frame_index, static_cast<int64_t>(frames.size()));
  return slot < 0 ? nullptr : frames[static_cast<size_t>(slot)];
}

uint8_t* callback_fromview_zyraview::get_dest_frame(int32_t frame_index) {
  return has_host_frames() ? host_frame(frame_index) : m_owner.m_destFrames.lock_any();
}

void callback_fromview_zyraview::discard_dest_frame(uint8_t*) {}

uint8_t* callback_fromview_zyraview::get_dest_frame_for(viewbase* view, int32_t frame_index, uint8_t** data) {
  if (has_host_frames()) return host_frame(frame_index);
  return m_owner.m_destFrames.acquire_shared(view, frame_index, data);
}

bool callback_fromview_zyraview::lock_dest_frame(viewbase* view, uint8_t* frame) {
  return !has_host_frames() && m_owner.m_destFrames.mark_consumed(view, frame);
}

void callback_fromview_zyraview::release_dest_frame(uint8_t* frame, int32_t frame_index) {
  // The host's own frames stay where the view wrote them.
  if (has_host_frames()) return;
  framebuf& destination = m_owner.m_destFrames;
  destination.put_back(frame, ring_slot(frame_index, destination.frame_count()));
}

uint8_t* callback_fromview_zyraview::stamp_frames(int32_t& frame_index) {
  return m_owner.m_destFrames.oldest_complete(frame_index);
}

record_source* callback_fromview_zyraview::get_record_source() { return m_owner.m_recordSource.get(); }

uint8_t* callback_fromview_zyraview::get_record_frame(int32_t index) {
  framebuf& record = m_owner.m_recordFrames;
  return index < 0 ? record.lock_any() : record.lock_frame(index);
}

void callback_fromview_zyraview::discard_record_frame(uint8_t*) {}

void callback_fromview_zyraview::release_record_frame(uint8_t* frame, int32_t index) {
  framebuf& record = m_owner.m_recordFrames;
  record.put_back(frame, ring_slot(index, record.frame_count()));
}

// The camera object keeps its frame bookkeeping in the frame sets, which lock themselves.
void callback_fromview_zyraview::lock_frames() {}
void callback_fromview_zyraview::unlock_frames() {}

void callback_fromview_zyraview::on_capture_complete() {
  m_view.count_change();  // the capture state moves on
  // The stop that follows belongs to this capture, however late it runs. Status queries now wait
  // until it opens the gate again. The mutex is only tried, through the capture exclusion: a stop or
  // buffer operation that holds it is the one that opens the gate, and an internal stop that comes
  // at this moment is not left to a holder that would never run it.
  const uint32_t capture = m_owner.m_captureNumber.load(std::memory_order_acquire);
  m_owner.m_completedCapture.store(capture, std::memory_order_release);
  m_owner.m_gateClosedBy.store(capture, std::memory_order_release);
  m_owner.m_captureExclusion.close_gate(m_owner.m_idleGate);
}

int32_t callback_fromview_zyraview::get_dest_frame_count() { return m_owner.m_frameCount; }

bool callback_fromview_zyraview::get_frame_pointer(int32_t newest, int32_t frame, uint8_t*& pointer) {
  return m_owner.get_transferbuffer(newest, frame, pointer);
}

bool callback_fromview_zyraview::find_frame_pointer(int32_t newest, int32_t frame, uint8_t*& pointer) {
  return m_owner.peek_transferbuffer(newest, frame, pointer);
}

void callback_fromview_zyraview::set_wait_error(result code) {
  m_view.count_change();
  m_owner.m_waitSet->set_wait_error(code);
}

void callback_fromview_zyraview::on_frame_transferred() {
  m_view.count_change();
  m_owner.m_waitSet->on_frame_transferred(m_view.m_exposureEndWithFrame);
}

void callback_fromview_zyraview::on_frame_ready() {
  m_view.count_change();
  trace(trace_code::frame_ready);
  m_owner.m_waitSet->on_frame_ready();
}

void callback_fromview_zyraview::on_capture_end() {
  m_view.count_change();
  m_owner.m_waitSet->raise(wait_bit::capture_end);
  trace(trace_code::capture_end);
}

void callback_fromview_zyraview::on_frames_published() {
  raise(trace_code::frames_published, wait_bit::frames_published);
}

void callback_fromview_zyraview::on_frame_lost() {
  m_view.count_change();
  trace(trace_code::frame_lost);
  m_owner.m_waitSet->set_wait_error(ZYRAERR_VIEWLOSTFRAME);
}

void callback_fromview_zyraview::on_record_frame() { raise(trace_code::record_frame, wait_bit::record_frame); }

void callback_fromview_zyraview::raise_waitevent_10000() { raise(trace_code::event_10000, wait_bit::event_10000); }

void callback_fromview_zyraview::raise_waitevent_20000() { raise(trace_code::event_20000, wait_bit::event_20000); }

void callback_fromview_zyraview::raise_waitevent_20000_second() {
  raise(trace_code::event_20000_second, wait_bit::event_20000);
}

result callback_fromview_zyraview::request_capture_stop() {
  const counted_change stopping(m_view);
  return m_owner.stop_capture_internal(true, m_owner.capture_to_stop());
}

bool callback_fromview_zyraview::has_single_frame() { return !m_owner.m_sequence && m_owner.m_frameCount == 1; }

void callback_fromview_zyraview::trace(int32_t code) const { apitrace_event(&m_owner, code); }

void callback_fromview_zyraview::raise(int32_t code, wait_bit bit) {
  m_view.count_change();
  trace(code);
  m_owner.m_waitSet->raise(bit);
}

// ---- The record file's callback ----

void callback_fromrec_zyrarec::on_record_event(record_event event) {
  waitset& waits = *m_owner.m_waitSet;
  if (event == record_event::frames_written) {
    // Only buffered recording waits for the file; its worker goes on with the next frame.
    if (!m_owner.m_bufferRecording) return;
    apitrace_event(&m_owner, trace_code::buffer_recorded);
    waits.raise(wait_bit::frame_recorded);
    m_owner.m_view->signal_bufferrecord().ignore();  // a failure shows as the next frame's
    return;
  }
  for (const record_wait_row& row : k_recordWaits) {
    if (row.event != event) continue;
    apitrace_event(&m_owner, row.trace);
    waits.raise(row.bit);
  }
}

}  // namespace zyra
