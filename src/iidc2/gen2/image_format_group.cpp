// The image format group of both links: the pixel format the camera sends (IMAGE PIXEL TYPE,
// COLORTYPE, BIT PER CHANNEL), the footer it writes and who stamps the frames, and the geometry a
// host needs to read a frame out of a buffer. What each link does differently is its row. Every
// step runs under the view mutex; while capture runs the USB footer offset is the one kept from
// the last computation outside it.
#include <algorithm>
#include <vector>

#include "base/whole_number.h"
#include "frames/frame_layout.h"
#include "frames/image_format.h"
#include "iidc2/common/attribute_words.h"
#include "iidc2/common/image_geometry.h"
#include "iidc2/common/subarray_geometry.h"
#include "iidc2/gen2/view_base.h"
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

// A list of one value or more, writable with two or more; its default the preferred value where
// that is listed, else the largest.
void publish_choices(zyra_property& property, const std::vector<int32_t>& values, int32_t preferred = 0) {
  property.clear_valuelist();
  property.set_attribute(values.size() > 1 ? iidc2_attr::device_choice : iidc2_attr::device_fixed);
  property.clear_accessflags();
  property.set_valuelist(values);
  if (values.empty()) return;
  const bool listed = std::find(values.begin(), values.end(), preferred) != values.end();
  property.set_default(listed ? preferred : *std::max_element(values.begin(), values.end()));
}

}  // namespace

// ---- Set handler ----

result viewiidc2base::set_imageformat_group(zyra_property& property, uint32_t /*element*/, double value) {
  const gen2_imageformat_row& row = imageformat_row();
  if (!property.is_writable()) return ZYRAERR_NOTWRITABLE;
  if (!property.is_validvalue(value)) return ZYRAERR_INVALIDPARAM;
  if (&property == &property_at(prop_index::image_pixel_type)) {
    const uint32_t datatype = pixeltype_to_datatypebit(value);
    ZYRA_TRY(set_datatype(datatype));
    for (modesettings& record : m_modeSettings) {
      record.pixelType = value;
      if (!row.modeBits) continue;
      if (datatype == k_datatypeMono8) record.bits = 8;
      if (datatype == k_datatypeMono16) record.bits = (m_pixelFormatCaps & k_pixelCaps16) != 0 ? 16 : 12;
      if (datatype == k_datatypePacked12) record.bits = 12;
    }
    if (row.modeBits) reapply_image_rect().ignore();  // the set goes on regardless
    property.set_value(value, 0, true);
    return apply_subarray_rect();
  }
  if (row.cameraStamp && &property == &property_at(prop_index::image_camera_stamp)) {
    iidc2feature* stamp = m_regmap->feature(feature_id::camera_stamp);
    if (stamp == nullptr || !m_regmap->set_real(*stamp, value)) return ZYRAERR_CAMERAWRITEFAIL;
    property.set_value(value, 0, true);
    return ZYRA_OK;
  }
  return ZYRAERR_INVALIDPROPERTY;
}

// ---- Updater ----

// The data type of the older calls, from the format the camera sends, when nothing set it yet.
void viewiidc2base::derive_datatype(const imageformat& format) {
  if (m_datatype != 0) return;
  const uint32_t bits = format.code & k_bitsMask;
  if (imageformat_is_colour(format.code)) {
    m_datatype = bits == 24 ? k_datatypeRgb24 : k_datatypeRgb48;
    if (m_opening) m_bitstype = k_bitsTypeColour;
    return;
  }
  m_datatype = bits == 8 ? k_datatypeMono8 : k_datatypeMono16;
  if (m_opening) m_bitstype = k_bitsTypeMono;
}

void viewiidc2base::publish_footer_format(bool values, bool attributes) {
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

void viewiidc2base::publish_bit_depths() {
  const gen2_imageformat_row& row = imageformat_row();
  const std::vector<int32_t> colours = offered_colour_types(*m_regmap);
  zyra_property& colour = property_at(prop_index::colortype);
  publish_choices(colour, colours);
  if (row.colourDefaultFirst) colour.set_default(colours.empty() ? -1 : colours.front());
  uint32_t sizes = 0;
  get_pixelsize_caps(sizes).ignore();  // an unread word offers no depth above 8
  if (row.openBitsDefault && m_opening) {
    m_openBitDepth = bits_of_pixel_format(m_regmap->get_pixel_format().value_or(0));
  }
  const std::vector<int32_t> depths = offered_bit_depths(m_datatype, value_of(prop_index::image_pixel_type),
                                                         sizes & k_pixelSizeBits, row.twelveBitType);
  publish_choices(property_at(prop_index::bit_per_channel), depths, row.openBitsDefault ? m_openBitDepth : 0);
}

// The coaxial camera's format is read outside capture only, and a type it does not name has 16 bits.
void viewiidc2base::read_bit_depth() {
  const gen2_imageformat_row& row = imageformat_row();
  int32_t type = 0;
  if (row.readsOutsideCapture) {
    if (is_capturing()) return;
    const std::optional<int32_t> read = m_regmap->get_pixel_format();
    if (!read.has_value()) return;
    type = *read;
  } else {
    type = m_forcedPixelFormat > 0 ? m_forcedPixelFormat : m_regmap->get_pixel_format().value_or(0);
    if (type == 0) return;
  }
  const int32_t bits = bits_of_pixel_format(type);
  property_at(prop_index::colortype).set_value(propvalue::colortype::b_w, 0, true);
  property_at(prop_index::bit_per_channel).set_value(row.readsOutsideCapture && bits == 0 ? 16 : bits, 0, true);
}

bool viewiidc2base::get_footer_layout(int32_t& size, int32_t& offset) {
  size = offset = 0;
  return false;
}

// The producers are known once, from the footer the camera writes. A USB camera that writes none
// leaves both to the module, whatever its capability words tell the older calls: its frames have
// no other numbers.
void viewiidc2base::publish_stamps(bool values, bool attributes) {
  if (!m_opening) return;
  const gen2_imageformat_row& row = imageformat_row();
  const std::pair<uint32_t, std::pair<uint32_t, uint32_t>> producers[] = {
      {prop_index::time_stamp_producer, {k_stampsTimes, k_footerTimeStamp}},
      {prop_index::frame_stamp_producer, {k_stampsFrames, k_footerFrameStamp}}};
  for (const auto& [index, bits] : producers) {
    if (!row.stampsAlwaysListed && (m_functionCaps & bits.first) == 0 && m_footerFlags != 0) continue;
    zyra_property& producer = property_at(index);
    if (attributes) {
      int32_t who = propvalue::time_stamp_producer::zyra_module;
      if ((m_footerFlags & bits.second) != 0) {
        who = !row.stampsAlwaysListed && uses_auxdatabuffer() ? propvalue::time_stamp_producer::user_fpga
                                                              : propvalue::time_stamp_producer::imaging_device;
      }
      producer.set_attribute(iidc2_attr::readable);
      const int32_t only[] = {who};
      producer.set_valuelist(only);
    }
    if (values && producer.is_readable()) producer.set_value(producer.get_min(), 0, true);
  }
  if (!row.cameraStamp) return;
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

// The pixel type, colour and bit depth of the format the camera sends.
void viewiidc2base::update_pixel_steps(bool values, bool attributes) {
  imageformat format;
  get_device_pixelformat(format).ignore();  // always answers a format
  derive_datatype(format);
  update_pixeltype_values(values, attributes).ignore();  // the pixel types follow the capabilities read here
  if (m_opening && imageformat_row().footerFormat) publish_footer_format(values, attributes);
  if (attributes) publish_bit_depths();
  if (values) read_bit_depth();
}

// The width and height ranges of one view: the limits of the unbinned subarray in binned pixels,
// or the binned limits where the camera cannot tell them.
subarraylimits viewiidc2base::binned_size_limits(const subarraylimits& binned) {
  subarraylimits limits = binned;
  int32_t h = 0;
  int32_t v = 0;
  get_currentbinning(h, v);
  h = std::max(h, 1);
  v = std::max(v, 1);
  int32_t hb = h;
  int32_t vb = v;
  if (get_subarray_limits(limits, hb, vb).failed()) return binned;
  limits.h_size.min /= h;
  limits.h_size.max /= h;
  limits.v_size.min /= v;
  limits.v_size.max /= v;
  return limits;
}

result viewiidc2base::update_imageformat_group(const group_changes& changes) {
  const gen2_imageformat_row& row = imageformat_row();
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  if (!values && !attributes) return ZYRA_OK;
  image_geometry geometry;
  if (row.pixelStepsFirst) update_pixel_steps(values, attributes);
  if (get_binned_subarraylimits(geometry.limits, 0, 0).failed()) return ZYRA_OK;
  if (!calc_binned_regions(geometry.limits, geometry.full, geometry.region)) return ZYRA_OK;
  if (!row.pixelStepsFirst) update_pixel_steps(values, attributes);
  imageformat format;
  get_device_pixelformat(format).ignore();  // always answers a format
  int32_t footer = 0;
  int32_t footerOffset = 0;
  int32_t frameData = 0;
  if (!row.footerFormat) {
    // No footer lies behind the image; what the frame carries besides it is its frame data.
    int32_t dataOffset = 0;
    if (!get_framedata_area(frameData, dataOffset)) frameData = 0;
  } else if (keeps_frames_indevice()) {
    footer = m_footerSizeWord;
  } else if (!get_footer_layout(footer, footerOffset)) {
    footer = footerOffset = 0;
  }
  // Each frame of a USB bundle keeps the camera's footer behind its rows in the transfer, as the
  // regions lay it out: the frames of a bundle lie that much apart also where no stamp is read.
  if (row.footerFormat && is_framebundle_on()) footer = m_footerSizeWord;
  geometry.bytes = describe_format(format, 3);
  const int32_t n = bundle_number();
  image_geometry_input input{.geometry = geometry,
                             .footer = footer,
                             .footerOffset = footerOffset,
                             .storedFooter = row.footerFormat ? saturated_int(int64_t{footer} * n) : 0,
                             .keptFooter = keeps_frames_indevice() ? m_footerSizeWord : 0,
                             .frameData = frameData,
                             .bundleFrames = n,
                             .multiview = is_multiview()};
  input.copyOf = [this](uint32_t index, size_t copy) -> zyra_property* {
    return subarray_view_copy(index, static_cast<int32_t>(copy));
  };
  if (attributes) {
    input.sizeLimits =
        row.geometry.sizesFromOne || input.multiview ? geometry.limits : binned_size_limits(geometry.limits);
    publish_geometry_ranges(*this, input, row.geometry);
  }
  if (values) store_geometry_values(*this, input, row.geometry);
  share_geometry_copies(*this, input);
  publish_stamps(values, attributes);
  return ZYRA_OK;
}

}  // namespace zyra
