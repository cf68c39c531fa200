// How a camera view reaches its camera object: the view's callback object hands out destination and
// record frames, raises the host's wait events and routes the view's event words to the camera's
// event handler; the record callback turns a record writer's events into wait events.
//
// They are called on the view's threads (grabber events, copy workers, buffered recording) and on
// host threads inside view operations. None waits for the capture mutex: the capture-complete
// report only tries it through the capture exclusion, and a stop that the view asks for tries it
// and, when another holds it, is left to that holder. The frame sets lock themselves.
#pragma once

#include <cstdint>

#include "module/wait_set.h"
#include "recording/record_thread.h"
#include "viewcore/view_callback.h"

namespace zyra {

class zyraview;

class callback_fromview_zyraview final : public callback_fromview {
 public:
  callback_fromview_zyraview(zyraview& owner, viewbase& view) : m_owner(owner), m_view(view) {}

  void on_view_event(uint32_t event_word, double value) override;
  void on_subview_event(viewbase* source, uint32_t event_word, double value) override;

  uint8_t* get_dest_frame(int32_t frame_index) override;
  void discard_dest_frame(uint8_t* frame) override;
  uint8_t* get_dest_frame_for(viewbase* view, int32_t frame_index, uint8_t** data) override;
  bool lock_dest_frame(viewbase* view, uint8_t* frame) override;
  void release_dest_frame(uint8_t* frame, int32_t frame_index) override;
  uint8_t* stamp_frames(int32_t& frame_index) override;

  uint8_t* get_record_frame(int32_t index) override;
  record_source* get_record_source() override;
  void discard_record_frame(uint8_t* frame) override;
  void release_record_frame(uint8_t* frame, int32_t index) override;

  void lock_frames() override;
  void unlock_frames() override;

  void on_capture_complete() override;
  int32_t get_dest_frame_count() override;
  bool get_frame_pointer(int32_t newest, int32_t frame, uint8_t*& pointer) override;
  bool find_frame_pointer(int32_t newest, int32_t frame, uint8_t*& pointer) override;

  void set_wait_error(result code) override;
  void on_frame_transferred() override;
  void on_frame_ready() override;
  void on_capture_end() override;
  void on_frames_published() override;
  void on_frame_lost() override;
  void on_record_frame() override;
  void raise_waitevent_10000() override;
  void raise_waitevent_20000() override;
  void raise_waitevent_20000_second() override;

  result request_capture_stop() override;
  bool has_single_frame() override;

 private:
  // The host's frame for `frame_index` in buffer modes 3 and 4; null in the others.
  uint8_t* host_frame(int32_t frame_index) const;
  bool has_host_frames() const;
  void trace(int32_t code) const;
  void raise(int32_t code, wait_bit bit);

  zyraview& m_owner;
  viewbase& m_view;
};

// A record file's reports to the camera it is bound to, passed on by the camera's record source.
class callback_fromrec_zyrarec {
 public:
  explicit callback_fromrec_zyrarec(zyraview& owner) : m_owner(owner) {}

  // On the writer's thread or a capture thread.
  void on_record_event(record_event event);

 private:
  zyraview& m_owner;
};

}  // namespace zyra
