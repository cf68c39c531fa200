// A sensor the module cannot ask about: a fixed size and bit depth. Its regions come from the
// view's subarray properties and the current binning, and its pixel format from the bit depth.
#pragma once

#include <cstdint>
#include <optional>

#include "frames/image_format.h"
#include "viewcore/property_table.h"

namespace zyra {

struct fixed_sensor {
  int32_t width = 0;
  int32_t height = 0;
  int32_t bitDepth = 0;
};

struct binning_pair {
  int32_t horizontal = 1;
  int32_t vertical = 1;
};

// The subarray as the host's properties give it, in sensor pixels.
struct subarray_rect {
  int32_t hpos = 0;
  int32_t vpos = 0;
  int32_t hsize = 0;
  int32_t vsize = 0;
};

// BINNING's value, on both axes.
binning_pair binning_value(const property_table& properties);
// Limits in binned pixels, scaled to sensor pixels: horizontal values by the horizontal factor,
// vertical ones by the vertical.
void scale_by_binning(subarraylimits& limits, binning_pair binning);

// Whether SUBARRAY MODE is ON.
bool is_subarray_on(const property_table& properties);
// The four subarray properties' values, truncated.
subarray_rect subarray_values(const property_table& properties);

// The binned limits from the ranges of the four subarray properties; each axis steps by its
// property's step, 1 for step 0, and not at all when it has a single value.
void subarray_property_limits(const property_table& properties, subarraylimits& limits);

// The full frame at the binning and the acquisition region of the subarray, when it is on; none
// when the subarray does not lie within the limits and the frame.
bool fixed_sensor_regions(const fixed_sensor& sensor, const property_table& properties, binning_pair binning,
                          const subarraylimits& limits, frameregion& full, frameregion& region);

// The device's pixel format: its bit depth where a format of that many bits exists, else 16.
imageformat fixed_sensor_pixelformat(const fixed_sensor& sensor);

}  // namespace zyra
