// The camera's reports, routed through the combined view.
#include "multiview/subview_callback.h"

#include "multiview/combined_view.h"

namespace zyra {

callback_fromview* callback_fromview_viewmulti::owner() { return m_view.m_owner; }

// A stop of the combined camera may run on the thread that holds the event mutex; the stopped
// report of a camera then goes through without it. A camera's frame-ready report first puts the
// frame's number in its frame index ring, as the camera object does for a camera of its own: the
// camera's copy stamps its frame tables from there, and the pair's frames take their numbers from
// those tables.
void callback_fromview_viewmulti::on_view_event(uint32_t event_word, double value) {
  if (view_event_code(event_word) == view_event::frames_captured)
    m_subview.push_frameindex(view_event_argument(event_word)).ignore();  // it only fills the ring
  const bool stopping = event_word == make_view_event(view_event::capture_stopped) && m_view.m_stopDepth.load() > 0;
  const bool taken = !stopping && m_view.m_eventMutex.lock();
  m_view.on_subview_event(&m_subview, event_word, value);
  if (taken) m_view.m_eventMutex.unlock();
}

uint8_t* callback_fromview_viewmulti::get_dest_frame(int32_t frame_index) {
  if (!m_view.wait_for_partner_frame(m_subview, frame_index)) return nullptr;
  callback_fromview* to = owner();
  return to != nullptr ? to->get_dest_frame(frame_index) : nullptr;
}

void callback_fromview_viewmulti::discard_dest_frame(uint8_t* frame) {
  if (callback_fromview* to = owner()) to->discard_dest_frame(frame);
}

uint8_t* callback_fromview_viewmulti::get_dest_frame_for(viewbase* view, int32_t frame_index, uint8_t** data) {
  return m_view.get_dest_frame_for(view, frame_index, data);
}

bool callback_fromview_viewmulti::lock_dest_frame(viewbase* view, uint8_t* frame) {
  callback_fromview* to = owner();
  return to != nullptr && to->lock_dest_frame(view, frame);
}

void callback_fromview_viewmulti::release_dest_frame(uint8_t* frame, int32_t frame_index) {
  m_view.release_dest_frame(*this, frame, frame_index);
  m_view.note_released();
}

uint8_t* callback_fromview_viewmulti::stamp_frames(int32_t& frame_index) {
  callback_fromview* to = owner();
  return to != nullptr ? to->stamp_frames(frame_index) : nullptr;
}

void callback_fromview_viewmulti::lock_frames() { m_view.m_tableMutex.lock(); }
void callback_fromview_viewmulti::unlock_frames() { m_view.m_tableMutex.unlock(); }

// Each camera ends its own part of a snap as its last frame is copied. While both capture, the
// combined snap ends only with the camera that comes last: stopped at the first, the other would
// lose the last frame that it still copies, and the host would wait for it in vain.
void callback_fromview_viewmulti::on_capture_complete() {
  if (!m_view.every_camera_ended(snap_end::capture_complete, *this)) return;
  if (callback_fromview* to = owner()) to->on_capture_complete();
}

int32_t callback_fromview_viewmulti::get_dest_frame_count() {
  callback_fromview* to = owner();
  return to != nullptr ? to->get_dest_frame_count() : 0;
}

// The combined frame holds both cameras: a camera's own frame is no frame of the host's.
bool callback_fromview_viewmulti::get_frame_pointer(int32_t, int32_t, uint8_t*&) { return false; }
bool callback_fromview_viewmulti::find_frame_pointer(int32_t, int32_t, uint8_t*&) { return false; }

void callback_fromview_viewmulti::set_wait_error(result code) {
  if (callback_fromview* to = owner()) to->set_wait_error(code);
}

void callback_fromview_viewmulti::on_frame_transferred() {
  if (m_view.captures_alone()) return;
  if (callback_fromview* to = owner()) to->on_frame_transferred();
}

void callback_fromview_viewmulti::on_frame_ready() {
  {
    sync_lock counting(m_view.m_readyMutex);
    ++m_readyCount;
  }
  m_view.publish_readyframe();
}

void callback_fromview_viewmulti::on_capture_end() {
  if (m_view.captures_alone()) return;
  if (callback_fromview* to = owner()) to->on_capture_end();
}

void callback_fromview_viewmulti::on_frames_published() {
  if (callback_fromview* to = owner()) to->on_frames_published();
}

void callback_fromview_viewmulti::on_frame_lost() {
  if (callback_fromview* to = owner()) to->on_frame_lost();
}

result callback_fromview_viewmulti::request_capture_stop() {
  if (!m_view.every_camera_ended(snap_end::stop_request, *this)) return ZYRA_OK;
  callback_fromview* to = owner();
  return to != nullptr ? to->request_capture_stop() : result{ZYRA_OK};
}

}  // namespace zyra
