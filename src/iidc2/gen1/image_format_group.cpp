// The image format group: the pixel format the camera sends (BIT PER CHANNEL, COLORTYPE, IMAGE
// PIXEL TYPE), its footer and stamp producers, and the geometry a host needs to read a frame out
// of a buffer, all computed from the regions and the device format of the view's geometry.
#include <algorithm>
#include <tuple>
#include <vector>

#include "base/whole_number.h"
#include "frames/frame_layout.h"
#include "frames/image_format.h"
#include "iidc2/common/attribute_words.h"
#include "iidc2/common/image_geometry.h"
#include "iidc2/gen1/view.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/image_format_group.h"
#include "viewcore/toolkit/property_publishing.h"
#include "viewcore/toolkit/setter_guard.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

// Pixel format types of the register map by bit depth.
constexpr int32_t k_pixelMono8 = 1;
constexpr int32_t k_pixelMono12Packed = 3;
constexpr int32_t k_pixelMono16 = 4;

// Legacy data types and bits types.
constexpr uint32_t k_datatypeMono8 = 0x1;
constexpr uint32_t k_datatypeMono16 = 0x2;
constexpr uint32_t k_datatypeMono12 = 0x4;  // packed 12 bits
constexpr uint32_t k_datatypeRgb24 = 0x40000;
constexpr uint32_t k_datatypeRgb48 = 0x100000;
constexpr uint32_t k_bitsTypeMono = 1;
constexpr uint32_t k_bitsTypeColour = 4;

// Colour families of the format code (masked with 0xFC80) and its sample bits.
constexpr uint32_t k_familyMask = 0xFC80;
constexpr uint32_t k_colourFamilies[] = {0x8000, 0x8800, 0x9000, 0x9800, 0xE000, 0xE400,
                                         0xE800, 0xEC00, 0xF000, 0xF400, 0xF800, 0xFC00};
constexpr uint32_t k_bitsMask = 0x7F;

// PIXEL CODING values that give a monochrome image, and PIXEL SIZE's bits n for n bits.
constexpr uint32_t k_pixelSizeBits = 0x15100;
constexpr uint32_t k_pixelSize16Only = 0x10000;

// FOOTER FORMAT capabilities and types, and the IMAGE FOOTER FORMAT each gives.
constexpr uint32_t k_footerCapNone = 0x1;
constexpr uint32_t k_footerCapFormat3 = 0x2;
constexpr int32_t k_footerTypeFormat3 = 2;

// FOOTER INQ ALL bits.
constexpr uint32_t k_footerTimeStamp = 0x1;
constexpr uint32_t k_footerFrameStamp = 0x2;
constexpr uint32_t k_footerCameraStamp = 0x4;

// Groups that follow a change of the bit depth.
constexpr flags<prop_group> k_bitDepthGroups = prop_group::data_reduction | prop_group::system |
                                               prop_group::image_format | prop_group::timing | prop_group::output_data |
                                               prop_group::exposure;

// Where the per-view copies of the frame-byte properties begin in the view-copy table.
constexpr size_t k_imageFrameCopies = iidc2_copy_slot::image_framebytes;
constexpr size_t k_imageTopCopies = iidc2_copy_slot::image_top_offset_bytes;
constexpr size_t k_bufferFrameCopies = iidc2_copy_slot::buffer_framebytes;
constexpr size_t k_bufferTopCopies = iidc2_copy_slot::buffer_top_offset_bytes;

bool has_family(uint32_t code, std::span<const uint32_t> families) {
  return std::find(families.begin(), families.end(), code & k_familyMask) != families.end();
}

}  // namespace

// ---- Pixel format ----

result viewiidc2::get_pixelsize_caps(uint32_t& mask) {
  if (iidc2feature* size = m_regmap->feature(feature_id::pixel_size); size != nullptr && size->present()) {
    m_regmap->load_enum_feature(*size, false);
  }
  mask = m_quirkBits.has(iidc2_quirk::fixed_capabilities) ? k_pixelSize16Only
                                                          : m_regmap->get_pixel_size_caps() & k_pixelSizeBits;
  return ZYRA_OK;
}

result viewiidc2::update_pixeltype_values(bool set_value, bool rebuild_list) {
  update_capabilities().ignore();  // always answers 1
  return viewgrab::update_pixeltype_values(set_value, rebuild_list);
}

// The data type of the older calls, from the format the camera sends, when nothing set it yet.
void viewiidc2::derive_datatype(const imageformat& format) {
  if (m_datatype != 0) return;
  const uint32_t bits = format.code & k_bitsMask;
  if (has_family(format.code, k_colourFamilies)) {
    m_datatype = bits == 24 ? k_datatypeRgb24 : k_datatypeRgb48;
    if (m_opening) m_bitstype = k_bitsTypeColour;
    return;
  }
  if (bits == 8) {
    m_datatype = k_datatypeMono8;
  } else if (bits == 12 && has_extrapixeltype()) {
    m_datatype = k_datatypeMono12;
  } else {
    m_datatype = k_datatypeMono16;
  }
  if (m_opening) m_bitstype = k_bitsTypeMono;
}

void viewiidc2::publish_footer_format(bool values, bool attributes) {
  zyra_property& footer = property_at(prop_index::image_footer_format);
  if (attributes) {
    if (std::optional<uint32_t> caps = m_regmap->get_footer_format_caps()) {
      std::vector<int32_t> formats;
      if ((*caps & k_footerCapNone) != 0) formats.push_back(propvalue::image_footer_format::none);
      if ((*caps & k_footerCapFormat3) != 0) formats.push_back(propvalue::image_footer_format::z50117_50u_52);
      footer.set_attribute(iidc2_attr::figure);
      footer.set_valuelist(formats);
    }
  }
  if (values && footer.is_readable()) {
    if (std::optional<int32_t> type = m_regmap->get_footer_format()) {
      footer.set_value(*type == k_footerTypeFormat3 ? propvalue::image_footer_format::z50117_50u_52
                                                    : propvalue::image_footer_format::none,
                       0, true);
    }
  }
}

// A list of one value or more, writable with two or more, its minimum the default.
void viewiidc2::publish_choices(uint32_t index, const std::vector<int32_t>& values) {
  zyra_property& property = property_at(index);
  property.clear_valuelist();
  property.set_attribute(values.size() > 1 ? iidc2_attr::device_choice : iidc2_attr::device_fixed);
  property.clear_accessflags();
  property.set_valuelist(values);
  property.set_default(property.get_min());
}

void viewiidc2::publish_bit_depths() {
  publish_choices(prop_index::colortype, offered_colour_types(*m_regmap));
  uint32_t sizes = 0;
  get_pixelsize_caps(sizes).ignore();  // always answers 1
  publish_choices(prop_index::bit_per_channel,
                  offered_bit_depths(m_datatype, value_of(prop_index::image_pixel_type), sizes));
}

void viewiidc2::read_bit_depth() {
  int32_t type = m_pixelFormat;
  if (type <= 0) type = m_regmap->get_pixel_format().value_or(0);
  if (type <= 0) return;
  property_at(prop_index::colortype).set_value(propvalue::colortype::b_w, 0, true);
  property_at(prop_index::bit_per_channel).set_value(bits_of_pixel_format(type), 0, true);
}

// The stamp producers are known once, from the footer the camera writes.
void viewiidc2::publish_stamps(bool values, bool attributes) {
  if (!m_opening) return;
  const int32_t camera = m_modelFamily == iidc2_family::z50117 ? propvalue::time_stamp_producer::user_fpga
                                                               : propvalue::time_stamp_producer::imaging_device;
  const std::pair<uint32_t, uint32_t> producers[] = {{prop_index::time_stamp_producer, k_footerTimeStamp},
                                                     {prop_index::frame_stamp_producer, k_footerFrameStamp}};
  for (const auto& [index, bit] : producers) {
    zyra_property& producer = property_at(index);
    if (attributes) {
      producer.set_attribute(iidc2_attr::readable);
      const int32_t only[] = {(m_footerInquiry & bit) != 0 ? camera : propvalue::time_stamp_producer::zyra_module};
      producer.set_valuelist(only);
    }
    if (values) producer.set_value(producer.get_min(), 0, true);
  }
  zyra_property& stamp = property_at(prop_index::image_camera_stamp);
  iidc2feature* entry = m_regmap->feature(feature_id::camera_stamp);
  if (attributes && (m_footerInquiry & k_footerCameraStamp) != 0 && entry != nullptr) {
    m_regmap->load_numeric_feature(*entry, false);
    if (entry->present() && entry->kind == IIDC2KIND_NUMERIC) {
      if (std::optional<iidc2rangeinfo> range = m_regmap->get_numeric_range(*entry)) {
        stamp.set_attribute(iidc2_attr::device_choice);
        stamp.clear_accessflags();
        stamp.set_longrange(truncated_int(range->minimum), truncated_int(range->maximum), 1);
        stamp.set_default(std::clamp(range->value, range->minimum, range->maximum));
      }
    }
  }
  if (values && stamp.is_readable() && entry != nullptr) {
    if (std::optional<double> value = m_regmap->get_real(*entry)) stamp.set_value(*value, 0, true);
  }
}

result viewiidc2::update_imageformat_group(const group_changes& changes) {
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  if (!values && !attributes) return ZYRA_OK;
  image_geometry geometry;
  if (get_binned_subarraylimits(geometry.limits, 0, 0).failed()) return ZYRA_OK;
  imageformat format;
  if (get_device_pixelformat(format).failed()) return ZYRA_OK;
  if (!calc_binned_regions(geometry.limits, geometry.full, geometry.region)) return ZYRA_OK;
  derive_datatype(format);
  update_pixeltype_values(values, attributes).ignore();  // the pixel types follow the capabilities read here
  if (m_opening) publish_footer_format(values, attributes);
  if (attributes) publish_bit_depths();
  if (values) read_bit_depth();
  geometry.bytes = describe_format(format, 3);
  image_geometry_input input = geometry_input(geometry);
  if (attributes) {
    input.sizeLimits = size_limits(geometry.limits);
    publish_geometry_ranges(*this, input, {});
  }
  if (values) store_geometry_values(*this, input, {});
  share_geometry_copies(*this, input);
  publish_stamps(values, attributes);
  return ZYRA_OK;
}

// ---- Geometry ----

// The footer bytes of a frame and where the footer lies, as the frame's layout counts them.
std::pair<int32_t, int32_t> viewiidc2::footer_bytes() {
  if (keeps_frames_indevice()) return {m_footerSize, 0};
  int32_t size = 0;
  int32_t offset = 0;
  if (!get_footer_placement(size, offset)) return {0, 0};
  return {size, offset};
}

zyra_property* viewiidc2::frame_copy(size_t first, size_t copy) { return m_properties.view_copy(first + copy); }

// The sizes range over the sensor's limits in binned pixels, which the subarray units shape.
subarraylimits viewiidc2::size_limits(const subarraylimits& binned) {
  subarraylimits limits = binned;
  if (!uses_subarray_units() && is_multiview()) return limits;
  int32_t h = 1;
  int32_t v = 1;
  get_currentbinning(h, v);
  if (get_subarray_limits(limits, h, v).failed()) limits = binned;
  h = std::max(h, 1);
  v = std::max(v, 1);
  limits.h_size.min /= h;
  limits.h_size.max /= h;
  limits.v_size.min /= v;
  limits.v_size.max /= v;
  return limits;
}

image_geometry_input viewiidc2::geometry_input(const image_geometry& geometry) {
  const auto [footer, footerOffset] = footer_bytes();
  const int32_t n = is_framebundle_on() ? bundle_number() : 1;
  image_geometry_input input{.geometry = geometry,
                             .footer = footer,
                             .footerOffset = footerOffset,
                             .storedFooter = saturated_int(int64_t{m_footerSize} * n),
                             .bundleFrames = n,
                             .multiview = is_multiview()};
  input.copyOf = [this](uint32_t index, size_t copy) -> zyra_property* {
    const std::pair<uint32_t, size_t> tables[] = {{prop_index::image_framebytes, k_imageFrameCopies},
                                                  {prop_index::image_top_offset_bytes, k_imageTopCopies},
                                                  {prop_index::buffer_framebytes, k_bufferFrameCopies},
                                                  {prop_index::buffer_top_offset_bytes, k_bufferTopCopies}};
    for (const auto& [property, first] : tables) {
      if (property == index) return frame_copy(first, copy);
    }
    return nullptr;
  };
  return input;
}

// ---- Setters ----

result viewiidc2::set_imageformat_property(zyra_property& property, uint32_t /*element*/, double value) {
  if (!property.is_writable()) return ZYRAERR_NOTWRITABLE;
  if (!property.is_validvalue(value)) return ZYRAERR_INVALIDPARAM;
  if (&property == &property_at(prop_index::image_pixel_type)) {
    ZYRA_TRY(set_datatype(pixeltype_to_datatypebit(value)));
    for (iidc2formatinfo& record : m_formatInfo) record.pixelType = value;
  } else if (&property == &property_at(prop_index::image_camera_stamp)) {
    iidc2feature* stamp = m_regmap->feature(feature_id::camera_stamp);
    if (stamp == nullptr || !m_regmap->set_real(*stamp, value)) return ZYRAERR_CAMERAWRITEFAIL;
  } else {
    return ZYRAERR_INVALIDPROPERTY;
  }
  property.set_value(value, 0, true);
  return ZYRA_OK;
}

result viewiidc2::set_outputdata_orientation(zyra_property* property, double value) {
  if (property == nullptr) return ZYRAERR_INVALIDPROPERTY;
  const bool bitDepth = property == &property_at(prop_index::bit_per_channel);
  const bool colour = property == &property_at(prop_index::colortype);
  if (!bitDepth && !colour) return viewgrab::set_outputdata_orientation(property, value);
  if (!property->is_writable()) return ZYRAERR_NOTWRITABLE;
  if (!property->is_validvalue(value)) return ZYRAERR_INVALIDPARAM;
  value_rollback undo{*property};
  property->set_value(value, 0, true);
  if (colour) return ZYRAERR_NOTIMPLEMENT;
  int32_t type = 0;
  switch (truncated_int(value)) {
    case 8:
      type = k_pixelMono8;
      break;
    case 12:
      type = k_pixelMono12Packed;
      break;
    case 16:
      type = k_pixelMono16;
      break;
    default:
      return ZYRAERR_INVALIDPARAM;
  }
  if (is_datareduction_on() && type != k_pixelMono16) {
    set_extraction_mode(propvalue::off_on::off).ignore();  // a camera that keeps extraction refuses the format
  }
  if (!m_regmap->set_pixel_format(type)) return ZYRAERR_CAMERAWRITEFAIL;
  for (iidc2formatinfo& record : m_formatInfo) record.bits = value;
  m_changes.raise(k_bitDepthGroups);
  undo.dismiss();
  return ZYRA_OK;
}

}  // namespace zyra
