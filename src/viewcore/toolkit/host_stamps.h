// Host time stamps of a driver whose camera delivers none: the performance counter, taken at the
// frame event that the stamp ring was set up for. Called on the frame path, so it allocates
// nothing and takes no lock.
#pragma once

#include <cstdint>

#include "viewcore/view_base.h"

namespace zyra {

// Stamps `frames` frames with the counter now, when the view's ring holds host-counter stamps,
// stamps at `moment` and the view is not a sub-camera of a combined view (whose parent stamps the
// combined frame). `frames` is 1 for one frame an event, or the frames of a bundle that does not
// lie in one buffer. True when stamps were taken.
bool stamp_host_frames(viewbase& view, host_event moment, int32_t frames = 1);

}  // namespace zyra
