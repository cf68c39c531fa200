// The one step by which every host frame request finds its frame: the host's index (−1 for the
// newest) against the newest frame the view published, the ring slot that holds it, the status the
// view left on it, and the lend of that frame out of the destination set. The requests then pick
// one copy path for what the view and the buffer mode need.
#pragma once

#include <cstdint>
#include <span>

#include "base/result.h"
#include "frames/frame_buffer_set.h"

namespace zyra {

class viewbase;

// Codes of a frame that the view flagged, by the kind of its status word; no texts of their own
// beyond the delayed frame's.
result status_refusal(uint32_t status_word);

struct frame_request {
  int32_t index = -1;        // the host's index; −1 the newest
  int32_t frame_count = 0;   // host frames
  int32_t ring_total = 0;    // slots the frames rotate through
  int32_t newest = -1;       // the newest frame number the view published; −1 none
  bool device_ring = false;  // direct capture: the device writes a ring larger than the host's frames
  // In a direct capture, the view that knows which slot's buffer holds a frame: the device counts
  // the frames it lost, the host's numbers do not. Null: the slot follows the number.
  const viewbase* holder = nullptr;
};

struct resolved_frame {
  int32_t frame = 0;         // the host's frame index asked for (d)
  int32_t slot = 0;          // the slot of the destination set
  int32_t shown_index = -1;  // what the record's index field shows while the request runs
  uint8_t* data = nullptr;   // lent out of the set; stays lent until the next request
};

// Finds the slot of the asked frame; answers ZYRAERR_NOTREADY, ZYRAERR_BUSY or
// ZYRAERR_INVALIDFRAMEINDEX before any frame is looked at, and ZYRAERR_FRAMEGONE for a frame of a
// direct capture that no slot holds (lost).
result locate_frame(const frame_request& request, resolved_frame& found);
// Locates the frame, refuses a flagged one and lends it out of `frames`. A slot without a frame
// answers `missing`.
result resolve_frame(const frame_request& request, framebuf& frames, result missing, resolved_frame& found);

// Puts the side bytes saved for the frame lent from `slot` back into a copy of it; without saved bytes the side
// regions of the copy are zeroed, so that the marker never reaches the host.
void restore_side_bytes(const framebuf& frames, uint8_t* copy, int32_t slot);

// The copy window of the copy request lies inside the image; sums in 64 bits.
struct copy_region {
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
};
bool region_fits_image(const copy_region& region, int32_t image_width, int32_t image_height);

// The runtime data trace shows at most this many bytes of a frame.
inline constexpr int32_t frame_trace_bytes = 16;
int32_t frame_trace_length(int64_t row_bytes);

}  // namespace zyra
