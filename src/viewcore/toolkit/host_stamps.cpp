#include "viewcore/toolkit/host_stamps.h"

namespace zyra {

bool stamp_host_frames(viewbase& view, host_event moment, int32_t frames) {
  frametime_ring& ring = view.m_frameTimes;
  if (ring.kind() != stamp_kind::host_counter || ring.slot_count() < 1) return false;
  if (ring.stamp_event() != static_cast<int32_t>(moment) || view.m_parentView != nullptr) return false;
  if (frames < 1) return false;
  return ring.stamp_frames(frames);
}

}  // namespace zyra
