#include "viewcore/toolkit/image_format_group.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "frames/frame_layout.h"
#include "viewcore/device_values.h"
#include "viewcore/legacy_tables.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/property_publishing.h"

namespace zyra {
namespace {

// Readable, and not the camera's fixed value: the host may not write any of them.
constexpr flags<prop_attr> k_derivedSize = prop_attr::readable | prop_attr::not_fixed;
constexpr flags<prop_attr> k_deviceValue = prop_attr::readable | prop_attr::needs_device;

struct datatype_pixeltype {
  uint32_t datatype;
  int32_t pixelType;
};
constexpr std::array<datatype_pixeltype, 6> k_bufferPixelTypes{{
    {.datatype = legacy_datatype::mono8, .pixelType = propvalue::image_pixel_type::mono8},
    {.datatype = legacy_datatype::mono16, .pixelType = propvalue::image_pixel_type::mono16},
    {.datatype = legacy_datatype::rgb24, .pixelType = propvalue::image_pixel_type::rgb24},
    {.datatype = legacy_datatype::rgb48, .pixelType = propvalue::image_pixel_type::rgb48},
    {.datatype = legacy_datatype::bgr24, .pixelType = propvalue::image_pixel_type::bgr24},
    {.datatype = legacy_datatype::bgr48, .pixelType = propvalue::image_pixel_type::bgr48},
}};

constexpr uint32_t k_bitsTypeColour = 4;
constexpr uint32_t k_bitsTypeMono = 1;
constexpr int32_t k_eightBits = 8;
constexpr int32_t k_sixteenBits = 16;

zyra_property& property_at(viewgrab& view, uint32_t index) { return *view.m_properties.device(index); }

void set_int_value(viewgrab& view, uint32_t index, int64_t value) {
  property_at(view, index).set_value(static_cast<double>(value));
}

// The buffers hold the frames as the image has them.
void copy_pixeltype_to_buffer(viewgrab& view) {
  const std::optional<int32_t> pixelType = readable_int(view.m_properties, prop_index::image_pixel_type);
  if (pixelType) set_int_value(view, prop_index::buffer_pixel_type, *pixelType);
}

int32_t sample_bits(const imageformat& format) {
  return static_cast<int32_t>(format.code & pixelcode::sample_bits_mask);
}

void publish_int_range(viewgrab& view, uint32_t index, int64_t min, int64_t max, int64_t step) {
  publish_range(property_at(view, index),
                {.min = static_cast<double>(min), .max = static_cast<double>(max), .step = static_cast<double>(step)},
                {.attributes = k_derivedSize});
}

// While opening, the bit depth and colour type of a monochrome camera that never changes them. The
// bit depth is offered as the one value it has, or the host would read a range that excludes it.
void publish_fixed_output(viewgrab& view, int32_t bit_depth) {
  const publish_options deviceOwned{.attributes = k_deviceValue, .access = capture_access::none};
  const std::array<int32_t, 1> depth{bit_depth};
  publish_list(property_at(view, prop_index::bit_per_channel), depth, deviceOwned);
  const std::array<int32_t, 1> mono{propvalue::colortype::b_w};
  publish_modes(property_at(view, prop_index::colortype), mono, deviceOwned);
}

}  // namespace

int64_t format_bytes::row_bytes(int64_t pixels) const { return imageformat_rowbytes(format, pixels); }

format_bytes describe_format(const imageformat& format, int32_t packed_row_step) {
  const int32_t bits = sample_bits(format);
  const int32_t sampleBytes = ((bits - 1) >> 3) + 1;
  const bool colour = imageformat_is_colour(format.code);
  const int32_t pixelBytes = colour ? 3 * sampleBytes : sampleBytes;
  int32_t step = pixelBytes;
  if (imageformat_is_halfwidth(format.code)) {
    step = pixelBytes / 2;
  } else if ((format.flags & imageformat_packed12) != 0) {
    step = packed_row_step;
  }
  return {.format = format, .rowStep = step, .colour = colour};
}

void publish_size_ranges(viewgrab& view, const subarraylimits& limits, const format_bytes& bytes,
                         const image_format_options& options) {
  const int32_t widest = limits.h_size.max;
  const int32_t tallest = limits.v_size.max;
  publish_int_range(view, prop_index::image_width, limits.h_size.min, widest, 1);
  publish_int_range(view, prop_index::image_height, limits.v_size.min, tallest, 1);
  const int32_t narrowest = options.frameRangesAsImage ? limits.h_size.min : 1;
  const int32_t lowest = options.frameRangesAsImage ? limits.v_size.min : 1;
  publish_int_range(view, prop_index::frame_width, narrowest, widest, 1);
  publish_int_range(view, prop_index::frame_height, lowest, tallest, 1);

  const int64_t rowMax = bytes.row_bytes(widest);
  const int64_t frameMax = rowMax * tallest;
  std::vector<uint32_t> rows{prop_index::frame_rowbytes, prop_index::image_rowbytes};
  std::vector<uint32_t> frames{prop_index::frame_framebytes, prop_index::image_framebytes};
  if (options.bufferProperties) {
    rows.push_back(prop_index::buffer_rowbytes);
    frames.push_back(prop_index::buffer_framebytes);
  }
  for (uint32_t index : rows) publish_int_range(view, index, bytes.rowStep, rowMax, bytes.rowStep);
  if (options.bufferProperties) publish_buffer_pixeltypes(view);
  for (uint32_t index : frames) publish_int_range(view, index, bytes.rowStep, frameMax, bytes.rowStep);

  if (!view.m_opening) return;
  publish_int_range(view, prop_index::image_top_offset_bytes, 0, 0, 0);
  if (options.bufferProperties) publish_int_range(view, prop_index::buffer_top_offset_bytes, 0, 0, 0);
}

subarraylimits reaching_region(const subarraylimits& limits, const frameregion& region) {
  subarraylimits reached = limits;
  const auto reach = [](int_limits& size, int32_t frame) {
    if (frame < 1 || (frame >= size.min && frame <= size.max)) return;
    size.min = std::min(size.min, frame);
    size.max = std::max(size.max, frame);
  };
  reach(reached.h_size, region.width);
  reach(reached.v_size, region.height);
  return reached;
}

void publish_buffer_pixeltypes(viewgrab& view) {
  std::vector<int32_t> offered;
  for (const datatype_pixeltype& row : k_bufferPixelTypes) {
    if ((view.m_datatypeCaps & row.datatype) != 0) offered.push_back(row.pixelType);
  }
  publish_list(property_at(view, prop_index::buffer_pixel_type), offered, {.attributes = k_derivedSize});
}

void store_size_values(viewgrab& view, const image_geometry& geometry) {
  const int32_t width = geometry.region.width;
  const int32_t height = geometry.region.height;
  const int64_t rowBytes = geometry.bytes.row_bytes(width);
  for (uint32_t index : {prop_index::image_width, prop_index::frame_width}) set_int_value(view, index, width);
  for (uint32_t index : {prop_index::image_height, prop_index::frame_height}) set_int_value(view, index, height);
  for (uint32_t index : {prop_index::frame_rowbytes, prop_index::image_rowbytes}) set_int_value(view, index, rowBytes);
  for (uint32_t index : {prop_index::frame_framebytes, prop_index::image_framebytes}) {
    set_int_value(view, index, rowBytes * height);
  }
}

void store_buffer_layout(viewgrab& view, const image_geometry& geometry, const image_format_options& options) {
  const imageformat& format = geometry.bytes.format;
  int64_t rowBytes = options.bufferRowsAsImage ? geometry.bytes.row_bytes(geometry.region.width)
                                               : imageformat_transfer_rowbytes(format, geometry.region.width);
  int64_t frameBytes = rowBytes * geometry.region.height;
  int64_t topOffset = 0;
  if (view.supports_userbuffers() || view.is_primarybuffer_mode()) {
    rowBytes = imageformat_transfer_rowbytes(format, geometry.full.width);
    frameBytes = rowBytes * geometry.full.height;
    topOffset = imageformat_transfer_rowbytes(format, geometry.region.x) + rowBytes * geometry.region.y;
  }
  set_int_value(view, prop_index::buffer_rowbytes, rowBytes);
  set_int_value(view, prop_index::buffer_framebytes, frameBytes);
  set_int_value(view, prop_index::buffer_top_offset_bytes, topOffset);
  copy_pixeltype_to_buffer(view);
}

void store_current_datatype(viewgrab& view, const format_bytes& bytes) {
  const int32_t bits = sample_bits(bytes.format);
  if (!bytes.colour) {
    view.m_datatype = bits == k_eightBits ? legacy_datatype::mono8 : legacy_datatype::mono16;
  } else if (bits == k_eightBits) {
    view.m_datatype = legacy_datatype::rgb24;
  } else if (bits <= k_sixteenBits) {
    view.m_datatype = legacy_datatype::rgb48;
  }
}

void update_image_format(viewgrab& view, bool values, bool attributes, const image_format_options& options) {
  image_geometry geometry;
  if (view.get_binned_subarraylimits(geometry.limits, 0, 0).failed()) return;
  if (!view.calc_binned_regions(geometry.limits, geometry.full, geometry.region)) return;
  imageformat format{};
  view.get_device_pixelformat(format).ignore();  // every field is set even when the device says nothing
  geometry.bytes = describe_format(format, options.packedRowStep);
  // The pixel type follows the format the device sends now, from the first pass on.
  store_current_datatype(view, geometry.bytes);
  view.update_pixeltype_values(values, attributes).ignore();  // a view without pixel types keeps none

  if (attributes) {
    publish_size_ranges(view, reaching_region(geometry.limits, geometry.region), geometry.bytes, options);
    if (view.m_opening && options.fixedOutput) publish_fixed_output(view, options.bitDepth);
  }
  if (values) {
    store_size_values(view, geometry);
    if (view.m_opening) {
      set_int_value(view, prop_index::image_top_offset_bytes, 0);
      set_int_value(view, prop_index::bit_per_channel, options.bitDepth);
      set_int_value(view, prop_index::colortype, propvalue::colortype::b_w);
    }
    store_buffer_layout(view, geometry, options);
    view.store_imageformat(geometry.bytes.format, geometry.full, geometry.region, 0).ignore();
  }
  if (view.m_opening) view.m_bitstype = geometry.bytes.colour ? k_bitsTypeColour : k_bitsTypeMono;
}

}  // namespace zyra
