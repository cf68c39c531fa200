#include "viewcore/frame_window.h"

#include <algorithm>

#include "viewcore/grab_view.h"

namespace zyra {

stamp_window stamp_window::of(int32_t newest, int32_t views, int32_t frames_held) {
  const int32_t per_frame = std::max(views, 1);
  return {.produced = int64_t{per_frame} * (int64_t{newest} + 1),
          .held = static_cast<int32_t>(std::clamp<int64_t>(int64_t{frames_held} * per_frame, 0, INT32_MAX))};
}

result stamp_window::count_from(int32_t first, int32_t wanted) const {
  if (produced < 0) return ZYRAERR_NOTREADABLE;
  // Early in a capture the window reaches below entry 0; no such entry exists.
  if (first < 0 || held < 1 || first < produced - held || first >= produced) return ZYRAERR_OUTOFRANGE;
  const int64_t count = std::min<int64_t>({produced - first, int64_t{std::max(wanted, 0)}, int64_t{held}});
  return static_cast<int32_t>(count);
}

int32_t newest_entry_counter(std::span<const frame_entry> entries, int32_t ring) {
  if (entries.empty() || ring < 1) return 0;
  auto gap = [ring](int32_t from, int32_t to) {
    return static_cast<int32_t>(((int64_t{to} - from) % ring + ring) % ring);
  };
  const std::size_t last = entries.size() - 1;
  std::size_t candidate = last;
  int32_t best = gap(entries[last].first_value, entries[0].first_value);
  int32_t largest = entries[0].first_value;
  for (std::size_t k = 1; k < entries.size(); ++k) {
    largest = std::max(largest, entries[k].first_value);
    const int32_t forward = gap(entries[k - 1].first_value, entries[k].first_value);
    if (forward > best) {
      best = forward;
      candidate = k - 1;
    }
  }
  const int32_t counter = entries[candidate].first_value;
  return counter < largest ? counter + ring : counter;
}

record_range choose_record_range(int32_t captured, int32_t ring, int32_t limit) {
  if (limit >= ring) {
    const int32_t count = std::min(ring, captured);
    return {.first = captured > ring ? captured - ring : 0, .count = count};
  }
  if (limit >= captured) return {.first = 0, .count = captured};
  return {.first = captured - limit, .count = limit};
}

}  // namespace zyra
