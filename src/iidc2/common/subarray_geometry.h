// The subarray rules both IIDC2 generations follow: the limits an axis of the camera's image-size
// record gives, the model's subarray unit over the camera's steps, a subarray aligned to the
// steps, the readout the camera must send to cover a wanted area, the frame-bundle words of the
// two regions and the image layout the host buffers take. What differs between the generations is
// a row of each rule's options.
#pragma once

#include <cstdint>

#include "frames/frame_layout.h"
#include "frames/image_format.h"
#include "iidc2/regmap/register_map.h"

namespace zyra {

// One axis of the camera's image-size record.
struct limit_axis_words {
  uint32_t positionUnit = 0;
  uint32_t sizeMinimum = 0;
  uint32_t sizeUnit = 0;
  uint32_t sizeMaximum = 0;
};

// The two axes of the camera's image-size record (or of its image-area limits).
limit_axis_words horizontal_limit_words(const iidc2regionlimits& record);
limit_axis_words vertical_limit_words(const iidc2regionlimits& record);

struct limit_axis_rule {
  // A position unit of 0 or of the whole size gives no position step: the position stays 0.
  bool fixUnusablePosition = false;
  bool fixPosition = false;  // the mode reads out at position 0 only
  int32_t leastSize = 0;     // a smallest size the model needs over the camera's; 0 none
};

// An axis of the limits in camera pixels.
void fill_limit_axis(int_limits& position, int_limits& size, const limit_axis_words& words,
                     const limit_axis_rule& rule);
void scale_limit_axis(int_limits& position, int_limits& size, int32_t factor);

// The model's unit replaces the camera's steps where those are missing (`zeroStepCounts`) or
// coarser than the unit; with a digital binning it always does, the position then in single pixels.
void apply_subarray_unit(int_limits& position, int_limits& size, int32_t unit, bool digital, bool unitsApply,
                         bool zeroStepCounts);

// One axis of a subarray aligned to the limits; false when the whole range has to be read.
bool align_subarray_axis(const int_limits& position, const int_limits& size, int32_t& pos, int32_t& length);

// Two views of one size: each view's window aligned, the larger aligned size taken by both, and a
// window that then passes the far edge pulled back.
void align_view_pair(const int_limits& position, const int_limits& size, int32_t& first, int32_t& length,
                     int32_t& second);

// Both axes of a subarray aligned, each the whole range where it cannot be.
void align_subarray(const subarraylimits& limits, int32_t& hpos, int32_t& hsize, int32_t& vpos, int32_t& vsize);

struct readout_axis_rule {
  bool raiseToMinimum = false;        // a readout narrower than the smallest size grows to it first
  bool positionStepOptional = false;  // the size step alone aligns the readout; no position step reads from 0
};

// One axis of the readout the camera sends, from the aligned subarray in `readPos` and `readSize`:
// it covers the wanted area, which lies at `acqPos` inside it.
void fit_readout_axis(const int_limits& position, const int_limits& size, int32_t wantedPos, int32_t wantedSize,
                      int32_t& readPos, int32_t& readSize, int32_t& acqPos, int32_t& acqSize,
                      const readout_axis_rule& rule = {});

// What the region words of a capture take beside the sizes.
struct region_words {
  imageformat format;
  int32_t footerSize = 0;          // bytes of a frame's footer
  bool footerFormat3 = false;      // the image region tells the footer of IMAGE FOOTER FORMAT 3
  int32_t bundleFrames = 1;        // FRAMEBUNDLE NUMBER while frame bundles are on, else 1
  bool twoViews = false;           // the views lie one above the other in the transfer
  bool gapCountsImageTop = true;   // the bundle gap also holds the lines above the image
  bool tellsBundleFrames = false;  // the transfer region says how many frames one grabber frame holds
  int32_t rowAlign = 0;            // lines the transfer height keeps a multiple of; 0 none
};

// The footer and frame-bundle words of the transfer and image regions, and the stacking of two views.
void finish_transfer_regions(const region_words& words, frameregion& full, frameregion& region);

// The format lays its frames out as a bundle.
bool is_bundle_format(const imageformat& format);

// What the image layout takes beside the view base's own.
struct buffer_layout_words {
  imageformat format;
  frameregion region;
  int32_t footerBytes = 0;
  bool transferLayout = false;  // host buffers hold the grabber's transfer as it comes
  bool footerFormat3 = false;   // the image's frame bytes count the footer
  int32_t bundleFrames = 1;
  // Two views: their count (NUMBER OF VIEW), -1 when the camera does not say; 0 one view.
  int32_t viewCount = 0;
  int32_t orientedWidth = 0;  // of the image region, for the per-view records
  int32_t orientedHeight = 0;
};

// The buffer layout and per-view records of the image layout that the view base stored.
void store_buffer_geometry(imageformat_cache& cache, const buffer_layout_words& words);

// One binning factor as a divisor: 1 for a factor below 1.
inline int32_t divisor_of(int32_t factor) { return factor < 1 ? 1 : factor; }

}  // namespace zyra
