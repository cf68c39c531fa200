// Where a VEXA frame lies: the frame region that the grabber transfers out of the camera's readout,
// and the acquisition region, the image the host asked for, placed inside it. Both are in binned
// pixels. The view gathers what they depend on once; the computation reads nothing else, apart
// from the grabber's own refinement of the frame.
#pragma once

#include <cstdint>

#include "frames/image_format.h"
#include "vexa/commands/camera_state.h"

namespace zyra {

class grabbase3;

// One window of the subarray properties, in sensor pixels.
struct subarray_window {
  int32_t hpos = 0;
  int32_t vpos = 0;
  int32_t hsize = 0;
  int32_t vsize = 0;
};

// How many views carry their own value of each subarray property (0: no per-view values).
struct subarray_view_counts {
  int32_t hpos = 0;
  int32_t hsize = 0;
  int32_t vpos = 0;
  int32_t vsize = 0;
};

struct region_inputs {
  readoutarea area;
  int32_t hbinning = 1;
  int32_t vbinning = 1;
  imageformat format;          // the device pixel format
  uint32_t cameraCode = 0;     // the camera's own format code, before the view's changes
  int32_t grabberOrientation;  // the grabber's orientation item: 0x2 mirrors, 0x4 flips
  int32_t lineWidthMultiple = 0;
  int32_t extraLines = 0;  // as the camera state has it; negative counts as none
  int32_t margin = 0;
  int32_t vposOffset = 0;
  int32_t sensorWidth = 0;
  int32_t typeCode = 0;
  line_padding padding;
  int32_t cameraHBinning = 1;  // the camera's own horizontal binning
  bool subarrayOn = false;
  subarray_window window;  // the effective values; a size not in effect is its default
  subarray_view_counts viewCounts;
  bool secondViewShift = false;  // "SDV" is there: the second view starts at twice its offset
  int32_t sdvSecondOffset = 0;
  int32_t binningMax = 1;
  bool rgbOriginal = false;       // "RGB" 'O'
  bool channelFullWidth = false;  // the channel transfers whole lines
  int32_t readoutClass = 0;
  int32_t sensorMode = 0;
  int32_t lineBundleHeight = 0;
  int32_t multilineCount = 0;
  int32_t bundleNumber = 1;
  int32_t digitalH = 1;
  int32_t digitalV = 1;
  grabbase3* grabber = nullptr;  // refines the frame; may be null
};

// False when the subarray does not fit: the records are then partly written and of no use.
bool compute_single_view_regions(const region_inputs& in, const subarraylimits& limits, frameregion& full,
                                 frameregion& region);
// A frame of two views stacked vertically; the acquisition region is view 1.
bool compute_two_view_regions(const region_inputs& in, const subarraylimits& limits, frameregion& full,
                              frameregion& region);

}  // namespace zyra
