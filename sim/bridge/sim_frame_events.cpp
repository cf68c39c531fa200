// The frame events a grabber sends the module, and those that its callback thread brings late:
// the events of the last frames before a stop that come only once the module asks for the next
// start.
#include <optional>
#include <utility>

#include "platform/thread.h"
#include "sim/bridge/sim_channel.h"
#include "zyra/bridge.h"

namespace zyra::sim {
namespace {

constexpr uint32_t k_lateThreadJoinMs = 5000;

}  // namespace

void sim_channel::report_frames(const grab_event_callback& callback, int64_t first, int32_t count) const {
  const bool exposureEnds = vexa() != nullptr || (m_engine != nullptr && m_engine->reports_exposure_end());
  for (int32_t each = 0; each < count; ++each) {
    const int32_t number =
        m_engine != nullptr ? m_engine->event_number(first + each) : static_cast<int32_t>(first + each);
    if (exposureEnds) callback.function(callback.context, GRABEVENT_EXPOSUREEND, number, 0);
    callback.function(callback.context, GRABEVENT_FRAMETRANSFERRED, number, 0);
    callback.function(callback.context, GRABEVENT_FRAME, number, 0);
  }
}

// A grabber calls back from a thread of its own, which may fall behind: events of the last
// capture's frames then come after its stop has returned, and after the host has prepared the next
// capture. They come on such a thread, and the grabber starts once they have been handled.
void sim_channel::deliver_late_events() {
  {
    std::lock_guard guard(m_lock);
    if (!m_lateEvents.has_value()) return;
  }
  platform::thread late;
  if (!late.start(run_late_events, this)) return;
  late.join(k_lateThreadJoinMs);
  late.close();
}

uint32_t sim_channel::run_late_events(void* context) {
  auto* channel = static_cast<sim_channel*>(context);
  std::optional<late_events> events;
  {
    std::lock_guard guard(channel->m_lock);
    events = std::exchange(channel->m_lateEvents, std::nullopt);
  }
  if (events.has_value()) channel->report_frames(events->callback, events->first, events->count);
  return 0;
}

}  // namespace zyra::sim
