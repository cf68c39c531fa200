// What each image format of an IIDC2 camera keeps for itself: both generations select every
// format the camera offers once at open and note its pixel format, binning and area, so that a
// later change of sensor mode can bring them back.
#pragma once

#include <array>
#include <cstdint>

#include "frames/image_format.h"
#include "iidc2/regmap/register_map.h"

namespace zyra {

// One image format as the camera held it when it was selected.
struct iidc2formatinfo {
  double bits = 0;
  double pixelType = 0;
  double verticalBinning = 1;
  std::array<double, 4> area{};  // hpos, hsize, vpos, vsize
  double triggerSource = 1;
  double triggerMode = 1;
  double triggerActive = 1;
};

// Image format types with two image areas: their area is the first of ARRAY OF IMAGE SIZE.
inline constexpr int32_t k_dualLightSheetFormatType = 3;
inline constexpr int32_t k_splitViewFormatType = 4;

// The frames a camera sends in pixel format type `type` (type 0 sends none, an unknown type 16-bit
// samples), in a frame bundle or not, its 12-bit samples packed by the data type or not; the
// orientation is the view's to add.
imageformat device_pixel_format(int32_t type, bool frameBundle, bool packed);

// How a view names the pixel type of 12-bit formats: MONO12, or MONO16 for a view whose 12-bit
// samples travel in 16-bit containers.
struct format_settings_rule {
  bool twelveBitsAsMono16 = false;
};

// The selected format's settings; the triggers start as internal, normal, edge.
void read_format_settings(iidc2regmap& regmap, int32_t type, iidc2formatinfo& record, format_settings_rule rule = {});

}  // namespace zyra
