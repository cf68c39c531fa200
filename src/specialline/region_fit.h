// The image region of the special-purpose serial cameras, shared by their views: what a camera's
// command table says about the region it reads out and the limits of that region, in sensor pixels.
#pragma once

#include <cstdint>

#include "frames/image_format.h"

namespace zyra {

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

}  // namespace zyra
