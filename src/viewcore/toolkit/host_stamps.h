// Host time stamps of a driver whose camera delivers none: the performance counter, taken at the
// frame event that the stamp ring was set up for. Called on the frame path, so it allocates
// nothing and takes no lock.
#pragma once

#include <cstdint>
#include <mutex>

#include "viewcore/view_base.h"

namespace zyra {

// Stamps `frames` frames with the counter now, when the view's ring holds host-counter stamps,
// stamps at `moment` and the view is not a sub-camera of a combined view (whose parent stamps the
// combined frame). `frames` is 1 for one frame an event, or the frames of a bundle that does not
// lie in one buffer. True when stamps were taken.
bool stamp_host_frames(viewbase& view, host_event moment, int32_t frames = 1);

// The frame event's entries of the frame index ring, numbered by the frame's place among the
// capture's frames rather than by the number the grabber's event carries: an event that comes only
// after a later frame's numbers the next frame all the same, so each frame keeps its own number.
// For a view whose module numbers its frames (FRAME STAMP PRODUCER says so); takes the place of
// `push_frameindex`'s argument.
result push_frame_place(viewbase& view);

// Host stamps of a view whose copy may find a frame in the grabber's ring before the grabber's
// thread reports it. Each frame is stamped once: by its event, or by the copy when the event has
// not come yet; the event that then comes stamps nothing. The event and the copy run on two
// threads, so stamping holds a lock that only they take. Every grabber view holds one, restarted
// with its stamp ring; a driver that stamps at its frame events stamps through it, and has the
// copy catch up through it in `catch_up_devicestamps`.
class host_stamp_order {
 public:
  // With the stamp ring's restart: no frame reported.
  void restart();
  // A frame event at `moment` reporting `frames` frames; true when stamps were taken.
  bool on_event(viewbase& view, host_event moment, int32_t frames = 1);
  // The frames numbered below `end` that hold no stamp yet get the counter now.
  void catch_up(viewbase& view, int64_t end);

 private:
  std::mutex m_lock;
  int64_t m_reported = 0;  // frames reported by the events at the ring's moment since the restart
};

}  // namespace zyra
