#include "viewcore/toolkit/host_stamps.h"

#include <algorithm>
#include <limits>

namespace zyra {

bool stamp_host_frames(viewbase& view, host_event moment, int32_t frames) {
  frametime_ring& ring = view.m_frameTimes;
  if (ring.kind() != stamp_kind::host_counter || ring.slot_count() < 1) return false;
  if (ring.stamp_event() != static_cast<int32_t>(moment) || view.m_parentView != nullptr) return false;
  if (frames < 1) return false;
  return ring.stamp_frames(frames);
}

result push_frame_place(viewbase& view) {
  const bool one_each = view.m_bufferLayoutB < 2 || view.is_bundle_inonebuffer();
  const int64_t entries = one_each ? 1 : view.m_bufferLayoutB;
  // Only the frame events push, one after another, so the count is this event's own.
  const int64_t place = view.m_frameIndexPushed.load(std::memory_order_acquire) / entries;
  return view.viewbase::push_frameindex(static_cast<int32_t>(place));
}

void host_stamp_order::restart() {
  std::lock_guard guard(m_lock);
  m_reported = 0;
}

bool host_stamp_order::on_event(viewbase& view, host_event moment, int32_t frames) {
  const frametime_ring& ring = view.m_frameTimes;
  if (ring.kind() != stamp_kind::host_counter || ring.stamp_event() != static_cast<int32_t>(moment)) return false;
  std::lock_guard guard(m_lock);
  m_reported += std::max(frames, 0);
  const int64_t unstamped = std::min<int64_t>(m_reported - (int64_t{ring.newest()} + 1), frames);
  return unstamped > 0 && stamp_host_frames(view, moment, static_cast<int32_t>(unstamped));
}

void host_stamp_order::catch_up(viewbase& view, int64_t end) {
  const frametime_ring& ring = view.m_frameTimes;
  if (ring.kind() != stamp_kind::host_counter || ring.stamp_event() == 0) return;  // no moment: no stamps
  std::lock_guard guard(m_lock);
  if (end <= int64_t{ring.newest()} + 1 || end > std::numeric_limits<int32_t>::max()) return;
  if (view.m_parentView != nullptr) return;  // the combined view stamps its frames
  // Past a gap longer than the ring only the last ring's worth is kept; frame `end` - 1 keeps its
  // own number either way.
  view.m_frameTimes.skip(static_cast<int32_t>(end), static_cast<uint64_t>(ring.counter_now()));
}

}  // namespace zyra
