// The entry the grabber calls with each capture event of a view's channel.
#pragma once

#include <atomic>
#include <cstdint>

namespace zyra {

class viewgrab;

// What the grabber hands back with each event: the view, and the capture whose start registered
// the entry. A grabber that falls behind brings a frame's events with the context they were raised
// with, so the events of a stopped capture's frames can be told from the next capture's.
struct grab_event_context {
  viewgrab* view = nullptr;
  std::atomic<uint32_t> capture{0};  // 0: registered at open, for every capture
};

// Registered with the grab object, a `grab_event_context` as its context; hands the event to the
// view, unless it is a frame's event of a capture that has ended, and answers 0.
int32_t grabber_event_entry(void* context, int32_t event, int32_t argument, double value);

}  // namespace zyra
