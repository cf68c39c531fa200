// A sensor the module cannot ask about: a fixed size and bit depth. Its regions come from the
// view's subarray properties and the current binning, and its pixel format from the bit depth.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "frames/image_format.h"
#include "viewcore/property_ids.h"
#include "viewcore/property_table.h"
#include "viewcore/toolkit/property_publishing.h"

namespace zyra {

// What the views of such a sensor offer alike: one sensor mode, one trigger setting, binning 1,
// and a subarray that is OFF or ON.
namespace fixed_offers {
inline constexpr std::array<uint32_t, 4> trigger_properties{prop_index::trigger_source, prop_index::trigger_mode,
                                                            prop_index::trigger_active, prop_index::trigger_polarity};
inline constexpr std::array<uint32_t, 4> subarray_rect{prop_index::subarray_hpos, prop_index::subarray_vpos,
                                                       prop_index::subarray_hsize, prop_index::subarray_vsize};
inline constexpr std::array<int32_t, 1> first_only{1};
inline constexpr std::array<int32_t, 1> area{propvalue::sensor_mode::area};
inline constexpr std::array<int32_t, 1> no_binning{1};
inline constexpr std::array<int32_t, 2> off_on{propvalue::off_on::off, propvalue::off_on::on};
// What the camera fixes and the host may read; the grabber must be ready to answer.
inline constexpr publish_options fixed_by_device{.attributes = prop_attr::readable | prop_attr::needs_device,
                                                 .access = capture_access::none};
}  // namespace fixed_offers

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
// Sensor-pixel limits on a grid of at least `unit` pixels: an axis without steps, or with a step
// above the unit, moves and sizes by the unit instead. A vertical step of 0 counts only when there
// are rows to cut (`rowsToCut`).
void widen_to_unit(subarraylimits& limits, int32_t unit, bool rowsToCut);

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
