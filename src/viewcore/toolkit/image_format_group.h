// The image-format group of a grabber view: sizes, row and frame bytes, the host buffer layout,
// the pixel types and the data type, rebuilt from the view's limits, its regions and the pixel
// format its device sends. Each step stands alone for views that keep copies per view; the
// routine runs them in order from a view's options.
#pragma once

#include <cstdint>

#include "frames/image_format.h"
#include "viewcore/grab_view.h"

namespace zyra {

// The bytes of the format, as the image properties need them.
struct format_bytes {
  imageformat format;
  int32_t rowStep = 0;  // the step of row and frame bytes
  bool colour = false;
  int64_t row_bytes(int64_t pixels) const;
};

// `packed_row_step` is the step of packed 12-bit rows, which views choose.
format_bytes describe_format(const imageformat& format, int32_t packed_row_step);

// What differs between the views that share the routine.
struct image_format_options {
  int32_t bitDepth = 0;             // BIT PER CHANNEL while the view opens (the whole routine)
  int32_t packedRowStep = 0;        // row-byte step of packed 12-bit data
  bool bufferProperties = true;     // BUFFER PIXEL TYPE and the buffer ranges are the view's too
  bool frameRangesAsImage = false;  // FRAME WIDTH and HEIGHT range as IMAGE's do, else from 1
  // Without host buffers captured into directly, buffer rows hold the image's row bytes rather
  // than the grabber's transfer layout.
  bool bufferRowsAsImage = false;
  // While opening, BIT PER CHANNEL and COLORTYPE are offered as the one value each has; a view
  // that offers the camera's choices itself clears this.
  bool fixedOutput = true;
};

// The view's regions and the format its device sends.
struct image_geometry {
  subarraylimits limits{};
  frameregion full{};
  frameregion region{};
  format_bytes bytes;
};

// Size, row and frame-byte ranges from the largest subarray.
void publish_size_ranges(viewgrab& view, const subarraylimits& limits, const format_bytes& bytes,
                         const image_format_options& options);
// The limits widened to reach the acquisition region: the image a host reads is the frame it
// gets, even where the subarray's own rule would hold it smaller.
subarraylimits reaching_region(const subarraylimits& limits, const frameregion& region);
// The buffer pixel types of the view's data-type capabilities.
void publish_buffer_pixeltypes(viewgrab& view);
// Image and frame sizes and bytes of the acquisition region.
void store_size_values(viewgrab& view, const image_geometry& geometry);
// The host buffer's rows: the grabber's transfer layout of the full frame when the view captures
// straight into host buffers, else the transfer rows of the region; its pixel type is the image's.
void store_buffer_layout(viewgrab& view, const image_geometry& geometry, const image_format_options& options = {});
// The data type of the older calls that the format delivers.
void store_current_datatype(viewgrab& view, const format_bytes& bytes);

// The whole group of a monochrome camera with a fixed bit depth, with the value and attribute bits
// of its change masks. Regions that do not fit leave every property as it was.
void update_image_format(viewgrab& view, bool values, bool attributes, const image_format_options& options);

}  // namespace zyra
