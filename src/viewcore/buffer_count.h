// How many frame buffers a grabber view asks its grab object for when the camera object leaves the
// choice to it, and which allocation request the device format needs.
#pragma once

#include <cstdint>

#include "frames/image_format.h"

namespace zyra {

// What the choice of a frame count depends on.
struct frame_count_inputs {
  int64_t frame_bytes = 0;          // one frame of the full region
  int64_t budget_bytes = 0;         // the view's byte budget for grabber buffers
  int32_t channel_limit = 0;        // the channel's buffer limit; 0 or less: none
  bool direct_restricted = false;   // `is_directcapture_restricted`
  int64_t primary_total_bytes = 0;  // primary buffers' total when the view uses them and knows it; else 0
  bool sized_by_layout = false;     // the driver sizes its device ring from the buffer layout
  int32_t frames_in_tables = 0;     // `m_bufferLayoutA`
  int32_t bundle_number = 1;        // frames a buffer holds with frame bundles on; 1 without
};

// The frame count for the budget, kept within the bounds that the capture kind needs.
int32_t choose_frame_count(const frame_count_inputs& inputs);

// Formats whose frame bundle lies in one buffer frame, one frame a row or frame below frame.
bool is_bundle_layout(uint32_t code);

// 12-bit samples of the packed family: a 12-bit container, or none and 12 sample bits.
bool is_12bit_packed_family(uint32_t code);
// 12 sample bits of the packed family in a 12-bit container, none, or 8-bit lanes: a camera's 12-bit
// samples sent over 8-bit lanes travel packed as well, and are unpacked like those of a 12-bit
// container. In a 16-bit container they are whole words.
bool has_packed_12bit_samples(uint32_t code);

// A count or byte size for a 32-bit field: negatives become 0, and values beyond the field its largest.
int32_t saturated_count(int64_t count);

// True when the grab object must be told the acquisition region besides the full frame.
bool needs_region_allocation(const imageformat& format, const imageformat& output);

}  // namespace zyra
