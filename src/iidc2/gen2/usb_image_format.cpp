// The image format group of the USB 3 view: the pixel format the camera sends (IMAGE PIXEL TYPE,
// COLORTYPE, BIT PER CHANNEL), the footer it writes and who stamps the frames, and the geometry a
// host needs to read a frame out of a buffer. Every step runs under the view mutex; while capture
// runs the footer offset is the one kept from the last computation outside it.
#include <algorithm>
#include <vector>

#include "base/whole_number.h"
#include "frames/frame_layout.h"
#include "frames/image_format.h"
#include "iidc2/common/attribute_words.h"
#include "iidc2/common/image_geometry.h"
#include "iidc2/common/subarray_geometry.h"
#include "iidc2/gen2/usb_view.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

// Legacy data types and display-bits types.
constexpr uint32_t k_datatypeMono8 = 0x1;
constexpr uint32_t k_datatypeMono16 = 0x2;
constexpr uint32_t k_datatypePacked12 = 0x4;
constexpr uint32_t k_datatypeRgb24 = 0x40000;
constexpr uint32_t k_datatypeRgb48 = 0x100000;
constexpr uint32_t k_bitsTypeMono = 1;
constexpr uint32_t k_bitsTypeColour = 4;
constexpr uint32_t k_bitsMask = 0x7F;

// A camera that offers 16-bit pixels keeps 16 bits for MONO16, else 12.
constexpr uint32_t k_pixelCaps16 = 0x8;

// PIXEL SIZE's bits in use.
constexpr uint32_t k_pixelSizeBits = 0x15100;

// FOOTER FORMAT capabilities and types.
constexpr uint32_t k_footerCapNone = 0x1;
constexpr uint32_t k_footerCapFormat3 = 0x2;
constexpr uint32_t k_footerCapNoneAlso = 0x40000000;
constexpr uint32_t k_footerCapLine = 0x80000000;
constexpr int32_t k_footerTypeFormat3 = 2;
constexpr int32_t k_footerTypeLine = 31;

// FOOTER INQ ALL bits, and the view's stamp capability bits.
constexpr uint32_t k_footerTimeStamp = 0x1;
constexpr uint32_t k_footerFrameStamp = 0x2;
constexpr uint32_t k_footerCameraStamp = 0x4;
constexpr uint32_t k_stampsFrames = 0x1;
constexpr uint32_t k_stampsTimes = 0x2;

// The transfer format keeps its packing and direction flags only.
constexpr uint32_t k_transferFlags = 0x7;

bool is_colour(uint32_t code) { return imageformat_is_colour(code); }

// A list of one value or more, writable with two or more, its largest the default.
void publish_choices(zyra_property& property, const std::vector<int32_t>& values) {
  property.clear_valuelist();
  property.set_attribute(values.size() > 1 ? iidc2_attr::device_choice : iidc2_attr::device_fixed);
  property.clear_accessflags();
  property.set_valuelist(values);
  if (!values.empty()) property.set_default(*std::max_element(values.begin(), values.end()));
}

}  // namespace

// ---- Set handler ----

result viewiidc2usb::set_imageformat_group(zyra_property& property, uint32_t /*element*/, double value) {
  if (!property.is_writable()) return ZYRAERR_NOTWRITABLE;
  if (!property.is_validvalue(value)) return ZYRAERR_INVALIDPARAM;
  if (&property == &property_at(prop_index::image_pixel_type)) {
    const uint32_t datatype = pixeltype_to_datatypebit(value);
    ZYRA_TRY(set_datatype(datatype));
    for (modesettings& record : m_modeSettings) {
      record.pixelType = value;
      if (datatype == k_datatypeMono8) record.bits = 8;
      if (datatype == k_datatypeMono16) record.bits = (m_pixelFormatCaps & k_pixelCaps16) != 0 ? 16 : 12;
      if (datatype == k_datatypePacked12) record.bits = 12;
    }
    if (m_modelFlags.has(usb_model_flag::rewrite_rect)) reapply_image_rect().ignore();  // the set goes on regardless
    property.set_value(value, 0, true);
    return apply_subarray_rect();
  }
  if (&property == &property_at(prop_index::image_camera_stamp)) {
    iidc2feature* stamp = m_regmap->feature(feature_id::camera_stamp);
    if (stamp == nullptr || !m_regmap->set_real(*stamp, value)) return ZYRAERR_CAMERAWRITEFAIL;
    property.set_value(value, 0, true);
    return ZYRA_OK;
  }
  return ZYRAERR_INVALIDPROPERTY;
}

// A model that rewrites its rectangle gets the device subarray again after a format change; a
// narrow partial subarray, or one the camera already holds, is left alone.
result viewiidc2usb::reapply_image_rect() {
  if (!m_modelFlags.has(usb_model_flag::rewrite_rect)) return ZYRAERR_UNREACH;
  constexpr int32_t k_narrowWidth = 128;
  if (is_subarray_partial() && value_of(prop_index::subarray_hsize) <= k_narrowWidth) return ZYRA_OK;
  return write_device_rect().failed() ? result{ZYRAERR_INVALIDSUBARRAY} : result{ZYRA_OK};
}

// ---- Updater ----

// The data type of the older calls, from the format the camera sends, when nothing set it yet.
void viewiidc2usb::derive_datatype(const imageformat& format) {
  if (m_datatype != 0) return;
  const uint32_t bits = format.code & k_bitsMask;
  if (is_colour(format.code)) {
    m_datatype = bits == 24 ? k_datatypeRgb24 : k_datatypeRgb48;
    if (m_opening) m_bitstype = k_bitsTypeColour;
    return;
  }
  m_datatype = bits == 8 ? k_datatypeMono8 : k_datatypeMono16;
  if (m_opening) m_bitstype = k_bitsTypeMono;
}

void viewiidc2usb::publish_footer_format(bool values, bool attributes) {
  zyra_property& footer = property_at(prop_index::image_footer_format);
  if (attributes) {
    if (const std::optional<uint32_t> caps = m_regmap->get_footer_format_caps()) {
      std::vector<int32_t> formats;
      if ((*caps & (k_footerCapNone | k_footerCapNoneAlso)) != 0)
        formats.push_back(propvalue::image_footer_format::none);
      if ((*caps & k_footerCapFormat3) != 0) formats.push_back(propvalue::image_footer_format::z50117_50u_52);
      if ((*caps & k_footerCapLine) != 0) formats.push_back(propvalue::image_footer_format::line);
      footer.set_attribute(iidc2_attr::figure);
      footer.set_valuelist(formats);
    }
  }
  if (values && footer.is_readable()) {
    if (const std::optional<int32_t> type = m_regmap->get_footer_format()) {
      int32_t shown = propvalue::image_footer_format::none;
      if (*type == k_footerTypeFormat3) shown = propvalue::image_footer_format::z50117_50u_52;
      if (*type == k_footerTypeLine) shown = propvalue::image_footer_format::line;
      footer.set_value(shown, 0, true);
    }
  }
}

void viewiidc2usb::publish_bit_depths() {
  publish_choices(property_at(prop_index::colortype), offered_colour_types(*m_regmap));
  uint32_t sizes = 0;
  get_pixelsize_caps(sizes).ignore();  // an unread word offers no depth above 8
  publish_choices(property_at(prop_index::bit_per_channel),
                  offered_bit_depths(m_datatype, value_of(prop_index::image_pixel_type), sizes & k_pixelSizeBits));
}

void viewiidc2usb::read_bit_depth() {
  const int32_t type = m_forcedPixelFormat > 0 ? m_forcedPixelFormat : m_regmap->get_pixel_format().value_or(0);
  if (type == 0) return;
  property_at(prop_index::colortype).set_value(propvalue::colortype::b_w, 0, true);
  property_at(prop_index::bit_per_channel).set_value(bits_of_pixel_format(type), 0, true);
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

// The producers are known once, from the footer the camera writes. A camera that writes none
// leaves both to the module, whatever its capability words tell the older calls: its frames have
// no other numbers.
void viewiidc2usb::publish_stamps(bool values, bool attributes) {
  if (!m_opening) return;
  const std::pair<uint32_t, std::pair<uint32_t, uint32_t>> producers[] = {
      {prop_index::time_stamp_producer, {k_stampsTimes, k_footerTimeStamp}},
      {prop_index::frame_stamp_producer, {k_stampsFrames, k_footerFrameStamp}}};
  for (const auto& [index, bits] : producers) {
    if ((m_functionCaps & bits.first) == 0 && m_footerFlags != 0) continue;
    zyra_property& producer = property_at(index);
    if (attributes) {
      int32_t who = propvalue::time_stamp_producer::zyra_module;
      if ((m_footerFlags & bits.second) != 0) {
        who = uses_auxdatabuffer() ? propvalue::time_stamp_producer::user_fpga
                                   : propvalue::time_stamp_producer::imaging_device;
      }
      producer.set_attribute(iidc2_attr::readable);
      const int32_t only[] = {who};
      producer.set_valuelist(only);
    }
    if (values && producer.is_readable()) producer.set_value(producer.get_min(), 0, true);
  }
  zyra_property& stamp = property_at(prop_index::image_camera_stamp);
  iidc2feature* entry = m_regmap->feature(feature_id::camera_stamp);
  if (attributes && (m_footerFlags & k_footerCameraStamp) != 0 && entry != nullptr) {
    m_regmap->load_numeric_feature(*entry, false);
    if (entry->present() && entry->kind == IIDC2KIND_NUMERIC) {
      if (const std::optional<iidc2rangeinfo> range = m_regmap->get_numeric_range(*entry)) {
        const double low = std::min(range->minimum, range->maximum);
        const double high = std::max(range->minimum, range->maximum);
        stamp.set_attribute(iidc2_attr::device_choice);
        stamp.clear_accessflags();
        stamp.set_longrange(truncated_int(low), truncated_int(high), 1);
        const double initial = entry->has(inquiry_bit::current_value) ? range->value : low;
        stamp.set_default(std::clamp(initial, low, high));
      }
    }
  }
  if (values && stamp.is_readable() && entry != nullptr) {
    if (const std::optional<double> value = m_regmap->get_real(*entry)) stamp.set_value(*value, 0, true);
  }
}

result viewiidc2usb::update_imageformat_group(const group_changes& changes) {
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  if (!values && !attributes) return ZYRA_OK;
  image_geometry geometry;
  if (get_binned_subarraylimits(geometry.limits, 0, 0).failed()) return ZYRA_OK;
  if (!calc_binned_regions(geometry.limits, geometry.full, geometry.region)) return ZYRA_OK;
  imageformat format;
  get_device_pixelformat(format).ignore();  // always answers a format
  derive_datatype(format);
  update_pixeltype_values(values, attributes).ignore();  // the pixel types follow the capabilities read here
  if (m_opening) publish_footer_format(values, attributes);
  if (attributes) publish_bit_depths();
  if (values) read_bit_depth();
  int32_t footer = 0;
  int32_t footerOffset = 0;
  if (keeps_frames_indevice()) {
    footer = m_footerSizeWord;
  } else if (!get_footer_layout(footer, footerOffset)) {
    footer = footerOffset = 0;
  }
  // Each frame of a bundle keeps the camera's footer behind its rows in the transfer, as the
  // regions lay it out: the frames of a bundle lie that much apart also where no stamp is read.
  if (is_framebundle_on()) footer = m_footerSizeWord;
  geometry.bytes = describe_format(format, 3);
  const int32_t n = bundle_number();
  image_geometry_input input{.geometry = geometry,
                             .footer = footer,
                             .footerOffset = footerOffset,
                             .storedFooter = saturated_int(int64_t{footer} * n),
                             .bundleFrames = n,
                             .multiview = is_multiview()};
  input.copyOf = [this](uint32_t index, size_t copy) -> zyra_property* {
    return subarray_view_copy(index, static_cast<int32_t>(copy));
  };
  const image_geometry_rule rule{.bundleByFormat = true, .topOffsetsOnOpen = true};
  if (attributes) {
    input.sizeLimits = geometry.limits;
    if (!input.multiview) {
      int32_t h = 0;
      int32_t v = 0;
      get_currentbinning(h, v);
      h = std::max(h, 1);
      v = std::max(v, 1);
      int32_t hb = h;
      int32_t vb = v;
      if (get_subarray_limits(input.sizeLimits, hb, vb).succeeded()) {
        input.sizeLimits.h_size.min /= h;
        input.sizeLimits.h_size.max /= h;
        input.sizeLimits.v_size.min /= v;
        input.sizeLimits.v_size.max /= v;
      } else {
        input.sizeLimits = geometry.limits;
      }
    }
    publish_geometry_ranges(*this, input, rule);
  }
  if (values) store_geometry_values(*this, input, rule);
  share_geometry_copies(*this, input);
  publish_stamps(values, attributes);
  return ZYRA_OK;
}

}  // namespace zyra
