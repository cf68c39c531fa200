// The sub-array limits an IIDC2 line sensor's camera reports for its current binning: the words
// of its IMAGE SIZE information, by name, and the limits both views build from them. In a line or
// TDI mode the CoaXPress camera's frames are bundles of lines, as high as the bundle allows.
#pragma once

#include <cstdint>
#include <optional>

#include "frames/image_format.h"
#include "iidc2/regmap/feature_entry.h"

namespace zyra {

// The IMAGE SIZE information, in the camera's binned pixels.
struct camera_size_info {
  int32_t hposStep = 0;
  int32_t hsizeMin = 0;
  int32_t hsizeStep = 0;
  int32_t hsizeMax = 0;
  int32_t vposStep = 0;
  int32_t vsizeMin = 0;
  int32_t vsizeStep = 0;
  int32_t vsizeMax = 0;
};
camera_size_info size_info_of(const iidc2regionlimits& words);

// The limits as the camera reports them. `bundleMaximum` is given in a line or TDI mode of the
// CoaXPress camera: the most lines a bundle holds (0 when the bundle height has no value).
void fill_camera_limits(subarraylimits& limits, const camera_size_info& info, std::optional<int32_t> bundleMaximum);

// The same limits in sensor pixels for binning (h, v), as the line-sensor base fits regions to
// them; a size range that is not fixed moves vertically by the camera's position step.
void fill_binned_camera_limits(subarraylimits& limits, const camera_size_info& info, int32_t h, int32_t v,
                               std::optional<int32_t> bundleMaximum);

}  // namespace zyra
