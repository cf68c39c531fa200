// The image region of the special-purpose serial cameras, shared by their views: what a camera's
// command table says about the region it reads out and the limits of that region, the limits as
// the host sees them (binned, then in sensor pixels), and the fit of a requested subarray into
// the camera's region as the grabber's window and the acquisition region within it. Each view
// hands in its camera region, steps and rules as data.
#pragma once

#include <cstdint>
#include <functional>

#include "base/result.h"
#include "frames/image_format.h"

namespace zyra {

class grabbase3;

// A rectangle of the sensor in pixels.
struct camera_region {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;

  bool operator==(const camera_region&) const = default;
};

// What a command table answers about the camera's image, from the values the camera last accepted.
class region_answers {
 public:
  virtual ~region_answers() = default;

  // The region the camera reads out now.
  virtual camera_region get_region() const = 0;
  // Position and size limits with their steps; the format fields stay empty.
  virtual subarraylimits get_region_limits() const = 0;
  virtual int32_t get_width() const = 0;
  // The tallest image the camera can read out now.
  virtual int32_t get_height_max() const = 0;
};

struct region_binning {
  int32_t horizontal = 1;
  int32_t vertical = 1;
};

// The camera's limits divided by the binning, each step 0 for an axis value that cannot move and
// at least 1 otherwise, the device's pixel format entered and the grabber's refinement applied.
// A grabber that rounds a maximum width onto its alignment (`widthAlignment`, halved for more
// than 8 bits a pixel) that was not on it before keeps the camera's maximum.
void binned_region_limits(subarraylimits& limits, region_binning binning, const imageformat& format, grabbase3* grabber,
                          int32_t widthAlignment);

// How a view turns binned limits into sensor pixels, an axis at a time, when the axis steps both
// its position and its size; an axis that does not is fixed at position 0 and the full size.
enum class pixel_limits_rule {
  // The position runs from 0 to the full size less one size step, rounded down to the position
  // step; the size from one position step to the full size; both step by the position step.
  position_step,
  // The same by the position step times the binning, the size from the binned minimum times the
  // binning up to the binned maximum.
  scaled_by_binning,
};

void sensor_pixel_limits(subarraylimits& limits, int32_t fullWidth, int32_t fullHeight, region_binning binning,
                         pixel_limits_rule rule);

// How a view fits its window along one axis when the limits step both the position and the size.
enum class stepped_axis {
  whole,           // the whole camera extent
  aligned_window,  // from the acquisition start rounded down, its length rounded up to the steps and
                   // the grabber's alignment; the whole extent when it would pass the maximum
  aligned_span,    // from the acquisition start rounded down, its span rounded up to the size step;
                   // the whole extent when it would pass the maximum
};

// How the requested subarray must lie in the camera's region.
enum class subarray_fit {
  inside,     // within the region
  size_only,  // no wider and no taller than the region
};

struct region_request {
  camera_region camera;  // what the camera reads out now, in sensor pixels
  region_binning binning;
  bool subarray = false;  // the host asked for a subarray
  camera_region wanted;   // in sensor pixels, when it did
  subarray_fit fit = subarray_fit::inside;
  stepped_axis horizontal = stepped_axis::aligned_window;
  stepped_axis vertical = stepped_axis::whole;
  imageformat format;  // the device's pixel format
};

// The window the grabber takes, relative to the camera's region, and the acquisition region
// within the window, both in binned pixels; false when the subarray does not fit the camera's
// region or the window. The grabber refines the window; a window it narrows below the
// acquisition width narrows that too.
bool fit_regions(const region_request& request, const subarraylimits& limits, grabbase3* grabber, frameregion& window,
                 frameregion& acquisition);

// Which commands of a window's start and length go out.
enum class pair_sends {
  both,          // both, whatever they held
  changed_only,  // only those whose value changes
};

// A camera window's start and length, written so that the window never passes the sensor's end:
// a start that moves back goes before the length, one that moves on after it. The first refused
// write ends it with its answer.
struct window_pair {
  int32_t start = 0;
  int32_t length = 0;
  int32_t oldStart = 0;
  int32_t oldLength = 0;
};
result write_window_pair(const window_pair& pair, pair_sends sends, const std::function<result(int32_t)>& writeStart,
                         const std::function<result(int32_t)>& writeLength);

}  // namespace zyra
