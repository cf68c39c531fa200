// The image geometry both IIDC2 generations show the host: image and frame sizes, row and frame
// bytes, the host buffer's layout, the top offsets and, on two-view cameras, the copies of each
// view, from the regions of the current subarray and the format the camera sends. What differs
// between the generations is a row of options.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "iidc2/common/view_copies.h"
#include "iidc2/regmap/register_map.h"
#include "viewcore/grab_view.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/image_format_group.h"

namespace zyra {

// Which of the four per-view copies of a frame-byte or top-offset property.
namespace geometry_copy = iidc2_copy_slot;

struct image_geometry_rule {
  // The bundle ranges follow the format's bundle layout (the current or the largest bundle) and
  // the buffer rows the limits' row alignment; else a bundle counts the current subarray.
  bool bundleByFormat = false;
  // The top offsets' own ranges are laid down while the view opens only.
  bool topOffsetsOnOpen = false;
  // Width and height range from 1, and the camera shows OEM CUT OFF IMAGE WIDTH and HEIGHT as 0.
  bool sizesFromOne = false;
  // Any bundle layout holds the largest bundle of the current subarray, at the frame's own step.
  bool bundleBySubarray = false;
  // The buffer's top offset may lie anywhere in the largest buffer.
  bool bufferTopOffsetSpansFrame = false;
  // BUFFER PIXEL TYPE also lists the colour types the view can deliver.
  bool colourBufferTypes = false;
  // BUFFER PIXEL TYPE defaults to the pixel type the camera sends now, not IMAGE PIXEL TYPE's default.
  bool bufferDefaultCurrent = false;
  // The buffer keeps packed 12-bit rows as the camera sends them.
  bool packedBufferAsIs = false;
};

struct image_geometry_input {
  image_geometry geometry;
  subarraylimits sizeLimits{};  // the width and height ranges, in binned pixels
  int32_t footer = 0;           // bytes of a frame's footer
  int32_t footerOffset = 0;     // where the footer starts; 0 when it does not lie behind the image
  int32_t storedFooter = 0;     // what the view base records as the footer bytes
  int32_t keptFooter = 0;       // footer bytes each bundled frame keeps while frames stay in the device
  int32_t frameData = 0;        // bytes of frame data the host's frame carries behind the image
  int32_t bundleFrames = 1;     // FRAMEBUNDLE NUMBER while frame bundles are on, else 1
  bool multiview = false;
  // The per-view copy `copy` of the property at `index`; none when the camera has one view.
  std::function<zyra_property*(uint32_t index, size_t copy)> copyOf;
};

void publish_geometry_ranges(viewgrab& view, const image_geometry_input& input, const image_geometry_rule& rule);
void store_geometry_values(viewgrab& view, const image_geometry_input& input, const image_geometry_rule& rule);
// The whole-frame properties show what their copies hold: both views, or the single view.
void share_geometry_copies(viewgrab& view, const image_geometry_input& input);

// The view base's image layout, then the buffer layout and per-view records both generations add.
result store_iidc2_imageformat(viewgrab& view, const imageformat& format, const frameregion& full,
                               const frameregion& region, int32_t headerBytes, bool footerFormat3,
                               int32_t bundleFrames);

// The two image areas of a two-view camera, written only when the camera holds others; false when
// the camera has no areas or refuses them.
bool write_image_areas(iidc2regmap& regmap, const std::array<int32_t, 2>& hpos, const std::array<int32_t, 2>& vpos,
                       int32_t width, int32_t height);

// COLORTYPE's choices: B/W where PIXEL CODING offers a monochrome coding, else none.
std::vector<int32_t> offered_colour_types(iidc2regmap& regmap);

// The bit depths BIT PER CHANNEL offers for the data type, the pixel type and PIXEL SIZE's bits.
// `twelveBitType` is the pixel type that offers 12 bits alone.
std::vector<int32_t> offered_bit_depths(uint32_t datatype, int32_t pixelType, uint32_t pixelSizes,
                                        int32_t twelveBitType = propvalue::image_pixel_type::mono12);
// BIT PER CHANNEL of a pixel-format type: 8, 12 for the two 12-bit types, else 16; 0 none.
int32_t bits_of_pixel_format(int32_t type);

}  // namespace zyra
