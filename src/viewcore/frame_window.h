// Which frames and per-frame entries a grabber view still holds, worked out from plain numbers so
// that the host requests, the combined view and the buffered recording agree: the window of stamp
// entries, the newest counter of a buffer ring, and the frames a buffered recording takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "base/result.h"
#include "frames/frame_time_ring.h"

namespace zyra {

struct frame_entry;

// Where number `value` lies in a ring of `count` places, negative numbers included; 0 for an empty
// ring.
inline int32_t ring_position(int64_t value, int32_t count) {
  return count > 0 ? static_cast<int32_t>(((value % count) + count) % count) : 0;
}

// A time stamp as the per-frame tables keep it: seconds in the low word, microseconds in the high.
inline int64_t stamp_word(stamp_time time) {
  return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(time.microseconds)) << 32) |
                              static_cast<uint32_t>(time.seconds));
}
inline constexpr int64_t no_stamp_word = -1;  // a frame whose stamp could not be read

// Entries copied from a view's per-frame tables. Entry e = frame × views + view lies at e modulo
// `held`; with the newest frame `newest`, `produced` = views × (newest + 1) entries exist and the
// last `held` of them are still in the tables.
struct stamp_window {
  int64_t produced = 0;
  int32_t held = 0;

  static stamp_window of(int32_t newest, int32_t views, int32_t frames_held);
  // ZYRAERR_NOTREADABLE before anything was produced, ZYRAERR_OUTOFRANGE for a first entry outside
  // the window; otherwise the count to copy, at most `wanted` and at most what the window holds.
  result count_from(int32_t first, int32_t wanted) const;
  int32_t slot_of(int64_t entry) const { return ring_position(entry, held); }
};

// The host's stamp-range blocks of the frame-information request.
struct stamp_range_block {
  int32_t size;
  int32_t kind;
  uint32_t options;  // bits 20 to 23 name a camera of a combined camera
  int32_t first;
  int32_t wanted;
  int32_t copied;  // out
  void* array;
  uint32_t entry_bytes;  // time stamps: the size of one array entry, at least 8
  int32_t unread36;
  int32_t producer;  // time stamps: out, TIME STAMP PRODUCER or 0
  int32_t unread44;
};
static_assert(sizeof(stamp_range_block) == 48);
inline constexpr std::size_t time_stamp_block_bytes = 48;
inline constexpr std::size_t frame_stamp_block_bytes = 40;
inline constexpr uint32_t time_stamp_bytes = 8;

// The counter of the newest frame in a ring of buffers whose counters count modulo `ring`: the one
// before the largest forward jump of the counters (ties keep the earlier), plus `ring` while it is
// below the largest counter. 0 without entries.
int32_t newest_entry_counter(std::span<const frame_entry> entries, int32_t ring);

// The first frame and the count that a buffered recording takes. `captured` frames exist, the
// capture ring holds `ring`, and the record file takes at most `limit`.
struct record_range {
  int32_t first = 0;
  int32_t count = 0;
};
record_range choose_record_range(int32_t captured, int32_t ring, int32_t limit);

}  // namespace zyra
