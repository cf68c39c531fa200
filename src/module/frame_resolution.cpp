#include "module/frame_resolution.h"

#include <algorithm>
#include <cstring>

#include "viewcore/view_base.h"

namespace zyra {

result status_refusal(uint32_t status_word) {
  switch (static_cast<frame_status>(status_word & frame_status_kind_mask)) {
    case frame_status::pending:
      return ZYRAERR_DELAYEDFRAME;
    case frame_status::failed:
      return ZYRAERR_VIEWLOSTFRAME;
    case frame_status::dropped:
      return ZYRAERR_VIEWDROPPEDFRAME;
    default:
      return ZYRA_OK;
  }
}

namespace {

int32_t positive_mod(int64_t value, int64_t modulus) {
  const int64_t rest = value % modulus;
  return static_cast<int32_t>(rest < 0 ? rest + modulus : rest);
}

}  // namespace

result locate_frame(const frame_request& request, resolved_frame& found) {
  const int32_t frames = request.frame_count;
  if (frames < 1 || request.ring_total < 1) return ZYRAERR_NOTREADY;
  const int32_t newest = request.newest;
  if (newest < 0) return ZYRAERR_BUSY;
  int32_t asked = newest;
  if (request.index >= 0) {
    // A frame that has not arrived yet is busy before an index beyond the ring is invalid.
    if (newest < request.index) return ZYRAERR_BUSY;
    if (request.index >= frames) return ZYRAERR_INVALIDFRAMEINDEX;
    asked = request.index;
  }
  found.frame = asked;
  found.shown_index = request.index < 0 ? newest % frames : request.index;
  if (request.device_ring) {
    // The host's indices name the last `frames` frames the device wrote into its larger ring.
    const int64_t behind = positive_mod(int64_t{frames} + newest % frames - asked, frames);
    const int64_t number = int64_t{newest} - behind;
    if (request.holder != nullptr) {
      ZYRA_TRY(request.holder->get_heldframeslot(static_cast<int32_t>(number), found.slot));
      return found.slot < request.ring_total ? result{ZYRA_OK} : result{ZYRAERR_FRAMEGONE};
    }
    found.slot = positive_mod(number, request.ring_total);
  } else {
    found.slot = asked % request.ring_total;
  }
  return ZYRA_OK;
}

result resolve_frame(const frame_request& request, framebuf& frames, result missing, resolved_frame& found) {
  ZYRA_TRY(locate_frame(request, found));
  if (uint32_t word = 0; frames.get_status(found.slot, word)) ZYRA_TRY(status_refusal(word));
  found.data = frames.lock_frame(found.slot);
  if (found.data == nullptr) return missing;
  return ZYRA_OK;
}

void restore_side_bytes(const framebuf& frames, uint8_t* copy, int32_t slot) {
  const uint8_t* saved = frames.lent_markerdata_of(slot);
  for (const side_region& region : frames.marker_regions()) {
    if (saved != nullptr) {
      std::memcpy(copy + region.offset, saved, static_cast<size_t>(region.bytes));
      saved += region.bytes;
    } else {
      std::memset(copy + region.offset, 0, static_cast<size_t>(region.bytes));
    }
  }
}

bool region_fits_image(const copy_region& region, int32_t image_width, int32_t image_height) {
  if (region.width <= 0 || region.height <= 0 || region.left < 0 || region.top < 0) return false;
  return int64_t{region.left} + region.width <= image_width && int64_t{region.top} + region.height <= image_height;
}

int32_t frame_trace_length(int64_t row_bytes) {
  return static_cast<int32_t>(std::clamp<int64_t>(row_bytes, 0, frame_trace_bytes));
}

}  // namespace zyra
