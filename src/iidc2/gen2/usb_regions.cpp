// What a USB 3 camera sends: the pixel format of its frames, in the orientation the host asked for.
#include "iidc2/common/format_records.h"
#include "iidc2/gen2/usb_view.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

// The camera's pixel format type when it does not say.
constexpr int32_t k_pixelFormatFallback = 4;
constexpr uint32_t k_dataTypePacked = 4;

// The output's flips, in the view's orientation word and in the device format code.
constexpr uint32_t k_flipHorizontal = 0x80;
constexpr uint32_t k_flipVertical = 0x100;
constexpr uint32_t k_codeFlipHorizontal = 0x1000000;
constexpr uint32_t k_codeFlipVertical = 0x2000000;
constexpr uint32_t k_flagBidirectional = 0x4;

}  // namespace

result viewiidc2usb::get_device_pixelformat(imageformat& format) {
  const int32_t type =
      m_forcedPixelFormat > 0 ? m_forcedPixelFormat : m_regmap->get_pixel_format().value_or(k_pixelFormatFallback);
  imageformat device = device_pixel_format(type, is_framebundle_on(), m_datatype == k_dataTypePacked);
  if ((m_orientationWord & k_flipHorizontal) != 0) device.code |= k_codeFlipHorizontal;
  if ((m_orientationWord & k_flipVertical) != 0) device.code |= k_codeFlipVertical;
  if (is_readout_bidirectional()) device.flags |= k_flagBidirectional;
  return apply_orientation_to_format(format, device);
}

}  // namespace zyra
