// What the USB 3 view's image format group holds of its own: where its footer lies behind the
// image and the rectangle some models need written again after a change of pixel format.
#include "base/whole_number.h"
#include "frames/frame_layout.h"
#include "frames/image_format.h"
#include "iidc2/gen2/usb_view.h"
#include "viewcore/property_ids.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

// The transfer format keeps its packing and direction flags only.
constexpr uint32_t k_transferFlags = 0x7;

// The USB camera writes its footer behind the image, keeps bits per channel per mode and has a
// stamp of its own; its bundles follow the format's layout.
const gen2_imageformat_row k_usbImageFormat{
    .footerFormat = true,
    .twelveBitType = propvalue::image_pixel_type::mono12,
    .cameraStamp = true,
    .modeBits = true,
    .geometry = {.bundleByFormat = true, .topOffsetsOnOpen = true},
};

}  // namespace

const gen2_imageformat_row& viewiidc2usb::imageformat_row() const { return k_usbImageFormat; }

// A model that rewrites its rectangle gets the device subarray again after a format change; a
// narrow partial subarray, or one the camera already holds, is left alone.
result viewiidc2usb::reapply_image_rect() {
  if (!m_modelFlags.has(usb_model_flag::rewrite_rect)) return ZYRAERR_UNREACH;
  constexpr int32_t k_narrowWidth = 128;
  if (is_subarray_partial() && value_of(prop_index::subarray_hsize) <= k_narrowWidth) return ZYRA_OK;
  return write_device_rect().failed() ? result{ZYRAERR_INVALIDSUBARRAY} : result{ZYRA_OK};
}

// Footer size and where a format-3 footer starts in the frame: behind the transfer's last row.
bool viewiidc2usb::get_footer_layout(int32_t& size, int32_t& offset) {
  size = offset = 0;
  if (!is_readable(prop_index::image_footer_format)) return false;
  if (!is_footer_format3()) return get_framedata_area(size, offset);
  size = m_footerSizeWord;
  if (is_capturing()) {
    offset = m_footerBytesCache;
    return true;
  }
  subarraylimits limits;
  frameregion full;
  frameregion region;
  if (get_binned_subarraylimits(limits, 0, 0).failed() || !calc_binned_regions(limits, full, region)) return false;
  imageformat format;
  get_device_pixelformat(format).ignore();  // always answers a format
  format.flags &= k_transferFlags;
  const int64_t lines = is_framebundle_on() ? full.height / bundle_number() : full.height;
  offset = saturated_int(imageformat_transfer_rowbytes(format, full.width) * lines +
                         imageformat_transfer_rowbytes(format, 0));
  m_footerBytesCache = offset;
  return true;
}

}  // namespace zyra
