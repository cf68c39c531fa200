// The one road from a camera view back to its owner. A view never calls the camera object; it holds
// a `callback_fromview` given to it at open and reports frames, events and requests through it. The
// camera object and the combined view are the two owners that implement it.
#pragma once

#include <cstdint>

#include "base/result.h"

namespace zyra {

class record_source;
class viewbase;

// A view event word: the code in the low 16 bits, an argument in the high 16 bits.
enum class view_event : uint16_t {
  frames_captured = 1,
  exposure_end = 2,
  capture_error = 3,
  grabber_event4 = 4,
  grabber_event5 = 5,
  trigger_ready = 6,
  watchdog_cancel = 9,
  capture_stopped = 10,
  frame_transferred = 11,
  capture_error_12 = 12,
  frame_counter = 13,  // a frame event carrying the camera's decoded frame counter
  calib_frame_copied = 14,
  calib_frame_done = 15,
  grabber_event16 = 16,
  stop_internal = 17,
  frames_copied = 18,
  watchdog_reset = 19,
  parent_frame_complete = 20,
  frame_header_error = 21,
  data_ready = 22,
  event_10000 = 23,
  event_20000 = 24,
  connection_lost = 27,
  capture_error_28 = 28,
  capture_error_29 = 29,
  capture_error_30 = 30,
};

constexpr uint32_t make_view_event(view_event code, uint16_t argument = 0) {
  return static_cast<uint32_t>(code) | (static_cast<uint32_t>(argument) << 16);
}
constexpr view_event view_event_code(uint32_t word) { return static_cast<view_event>(word & 0xFFFFu); }
constexpr uint16_t view_event_argument(uint32_t word) { return static_cast<uint16_t>(word >> 16); }

// Operations are called from the view's own threads (grabber events, copy workers, buffered
// recording) and from host threads inside view operations. None of them may block on the view mutex.
class callback_fromview {
 public:
  virtual ~callback_fromview() = default;

  virtual void on_view_event(uint32_t event_word, double value) = 0;
  // The same event raised by a given (sub-)view; owners of one view ignore it.
  virtual void on_subview_event(viewbase* source, uint32_t event_word, double value);

  // Destination frames: the frame into which the next captured frame is copied, null when none is free.
  virtual uint8_t* get_dest_frame(int32_t frame_index) = 0;
  virtual void discard_dest_frame(uint8_t* frame) = 0;
  // The destination of a given sub-view's frame; `data` (may be null) receives the per-frame data pointer.
  virtual uint8_t* get_dest_frame_for(viewbase* view, int32_t frame_index, uint8_t** data) = 0;
  // The sub-view has filled its part of `frame`; true when the frame is complete.
  virtual bool lock_dest_frame(viewbase* view, uint8_t* frame) = 0;
  // `frame` is filled and becomes `frame_index` in the owner's ring.
  virtual void release_dest_frame(uint8_t* frame, int32_t frame_index) = 0;
  // The oldest complete shared frame and its frame index (owners with shared frames).
  virtual uint8_t* stamp_frames(int32_t& frame_index) = 0;

  // Record-buffer frames; `index` −1 asks for the next free one.
  virtual uint8_t* get_record_frame(int32_t index);
  virtual void discard_record_frame(uint8_t* frame);
  virtual void release_record_frame(uint8_t* frame, int32_t index);

  // Bracket the owner's frame bookkeeping (used by the combined view).
  virtual void lock_frames() = 0;
  virtual void unlock_frames() = 0;

  // The requested number of frames has been captured.
  virtual void on_capture_complete() = 0;
  virtual int32_t get_dest_frame_count() = 0;
  // The pointer of `frame` while it is still inside the transfer window ending at `newest`.
  virtual bool get_frame_pointer(int32_t newest, int32_t frame, uint8_t*& pointer) = 0;
  // As `get_frame_pointer`, and false also when the frame has no memory.
  virtual bool find_frame_pointer(int32_t newest, int32_t frame, uint8_t*& pointer) = 0;

  // Stores `code` as the wait error and wakes the waiters.
  virtual void set_wait_error(result code) = 0;
  virtual void on_frame_transferred() = 0;
  virtual void on_frame_ready() = 0;
  virtual void on_capture_end() = 0;
  virtual void on_frames_published() = 0;
  virtual void on_frame_lost() = 0;
  virtual void on_record_frame();
  // The camera as a record file it records into sees it; null for an owner that does not record.
  virtual record_source* get_record_source();
  virtual void raise_waitevent_10000();
  virtual void raise_waitevent_20000();
  virtual void raise_waitevent_20000_second();

  virtual result request_capture_stop() = 0;
  // True when the owner captures one snap frame into exactly one buffer.
  virtual bool has_single_frame();
};

// Bodies of the optional operations: owners with a single view and no record buffer keep them.
inline void callback_fromview::on_subview_event(viewbase*, uint32_t, double) {}
inline uint8_t* callback_fromview::get_record_frame(int32_t) { return nullptr; }
inline void callback_fromview::discard_record_frame(uint8_t*) {}
inline void callback_fromview::release_record_frame(uint8_t*, int32_t) {}
inline void callback_fromview::on_record_frame() {}
inline record_source* callback_fromview::get_record_source() { return nullptr; }
inline void callback_fromview::raise_waitevent_10000() {}
inline void callback_fromview::raise_waitevent_20000() {}
inline void callback_fromview::raise_waitevent_20000_second() {}
inline bool callback_fromview::has_single_frame() { return false; }

}  // namespace zyra
