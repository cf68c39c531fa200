/*
 * Derives the size, row, byte and offset properties of a view from one image geometry, as ranges
 * and as current values, and passes the buffer layout on to the view's format cache. Ranges and
 * values draw on the same input and rule, which decide how footers, bundles and a second view
 * count. Where a property has per-view copies, the byte counts go to the copies, and a last step
 * shares them with the view's own property. Offsets of the second view are read back from byte
 * counts already published or stored, so those must come first. Smaller helpers write the two
 * image areas and translate the camera's pixel type words.
 */
#include "iidc2/common/image_geometry.h"

#include <algorithm>
#include <tuple>
#include <vector>

#include "base/whole_number.h"
#include "frames/frame_layout.h"
#include "frames/image_format.h"
#include "iidc2/common/attribute_words.h"
#include "iidc2/common/subarray_geometry.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/property_publishing.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

constexpr uint32_t k_datatypeMono8 = 0x1;
constexpr uint32_t k_datatypeMono16 = 0x2;
constexpr uint32_t k_datatypePacked12 = 0x4;
constexpr uint32_t k_datatypeBgr24 = 0x400;
constexpr uint32_t k_datatypeRgb24 = 0x40000;
constexpr uint32_t k_datatypeBgr48 = 0x1000;
constexpr uint32_t k_datatypeRgb48 = 0x100000;
// Both bits must be set in a format's code for it to count as packed; one alone does not.
constexpr uint32_t k_packedFamily = 0x3000;
constexpr uint32_t k_packedFlag = 0x1;
constexpr int64_t k_views = 2;

// Pixel-format types of the register map.
constexpr int32_t k_pixelMono8 = 1;
constexpr int32_t k_pixelMono12 = 2;
constexpr int32_t k_pixelMono12Packed = 3;

// The bundle layout nibble that repeats the current bundle; the other takes the largest.
constexpr uint32_t k_bundleNibbleShift = 28;
constexpr uint32_t k_bundleCurrent = 5;

zyra_property& at(viewgrab& view, uint32_t index) { return *view.m_properties.device(index); }

// Limits are worked out in 64 bits and narrowed only here, so a product of rows, height and bundle
// length saturates instead of wrapping to a small or negative limit.
void publish(zyra_property& property, int64_t min, int64_t max, int64_t step) {
  property.set_attribute(keeping_view_mark(property, iidc2_attr::figure));
  property.set_longrange(saturated_int(min), saturated_int(max), saturated_int(step));
}

// Takes null so that callers can pass the result of copy_of directly; a copy the view does not
// have is skipped.
void set_value(zyra_property* property, int64_t value) {
  if (property != nullptr) property->set_value(static_cast<double>(value), 0, true);
}

// The callback is optional. Without it each lookup gives null, and the callers fall back to the
// view's own property.
zyra_property* copy_of(const image_geometry_input& input, uint32_t index, size_t copy) {
  return input.copyOf ? input.copyOf(index, copy) : nullptr;
}

// The frame-byte ranges of the whole frame and, with per-view copies, of each view.
void publish_frame_bytes(viewgrab& view, const image_geometry_input& input, uint32_t index, int64_t min, int64_t max,
                         int64_t step) {
  // The single copy tells whether copies exist at all: without it the range goes to the view's own
  // property, even for a multiview input.
  zyra_property* single = copy_of(input, index, geometry_copy::single);
  if (single == nullptr) {
    publish(at(view, index), min, max, step);
    return;
  }
  if (!input.multiview) {
    publish(*single, min, max, step);
    return;
  }
  for (size_t copy : {geometry_copy::view1, geometry_copy::view2}) {
    if (zyra_property* c = copy_of(input, index, copy)) publish(*c, min, max, step);
  }
  // Only the maximum doubles, since the range of both views starts at the same smallest size: a
  // view's limit of 1000 bytes makes this one 2000.
  if (zyra_property* both = copy_of(input, index, geometry_copy::both)) publish(*both, min, k_views * max, step);
}

// The image starts each buffer; the second view begins behind the first, so its offsets range over
// the frame bytes of the layout in force, which a change of sensor mode after the open changes.
void publish_top_offset_ranges(viewgrab& view, const image_geometry_input& input, const image_geometry_rule& rule) {
  // Under topOffsetsOnOpen the zero ranges are written only while the view opens. The second
  // view's range below is renewed on each call, because it follows the frame bytes.
  const bool whole = !rule.topOffsetsOnOpen || view.m_opening;
  for (const auto& [index, frames] : {std::pair{prop_index::buffer_top_offset_bytes, prop_index::buffer_framebytes},
                                      std::pair{prop_index::image_top_offset_bytes, prop_index::image_framebytes}}) {
    if (whole) {
      publish(at(view, index), 0, 0, 0);
      for (size_t copy : {geometry_copy::single, geometry_copy::both, geometry_copy::view1}) {
        if (zyra_property* c = copy_of(input, index, copy)) publish(*c, 0, 0, 0);
      }
    }
    if (zyra_property* second = copy_of(input, index, geometry_copy::view2)) {
      // Reads the maximum that publish_frame_bytes gave the copy for both views, so the frame
      // bytes must be published before this runs; without that copy the range is 0 to 0.
      const zyra_property* both = copy_of(input, frames, geometry_copy::both);
      publish(*second, 0, both != nullptr ? static_cast<int64_t>(both->get_max()) : 0, 0);
    }
  }
}

// Follows the same choice of copies as publish_frame_bytes, so a value lands where its range was
// published. For two views of 1000 bytes each, the joint copy holds 2000.
void store_frame_bytes(viewgrab& view, const image_geometry_input& input, uint32_t index, int64_t value) {
  zyra_property* single = copy_of(input, index, geometry_copy::single);
  if (single == nullptr) {
    set_value(&at(view, index), value);
    return;
  }
  if (!input.multiview) {
    set_value(single, value);
    return;
  }
  set_value(copy_of(input, index, geometry_copy::both), k_views * value);
  set_value(copy_of(input, index, geometry_copy::view1), value);
  set_value(copy_of(input, index, geometry_copy::view2), value);
}

// Needs store_frame_bytes to have run for the matching byte count, because the second view's
// offset is computed from the value stored in the first view's copy.
void store_top_offsets(viewgrab& view, const image_geometry_input& input, uint32_t index, uint32_t frames,
                       int64_t value, int32_t bundle) {
  set_value(&at(view, index), value);
  set_value(copy_of(input, index, input.multiview ? geometry_copy::both : geometry_copy::single), value);
  set_value(copy_of(input, index, geometry_copy::view1), value);
  if (zyra_property* second = copy_of(input, index, geometry_copy::view2)) {
    const zyra_property* viewFrames = copy_of(input, frames, geometry_copy::view1);
    const int64_t bytes = viewFrames != nullptr ? static_cast<int64_t>(viewFrames->get_value()) : 0;
    // The first view's bytes cover its whole bundle, so they are divided by the frame count: 80000
    // bytes in 4 frames put the second view 20000 bytes behind the first. A count below 1 is taken
    // as 1.
    set_value(second, value + bytes / std::max(bundle, 1));
  }
}

// Depending on the rule, a bundle is recognised by the format in force or by the bundle switch of
// the view. Ranges and values both ask here, so they agree on the layout.
bool counts_as_bundle(viewgrab& view, const image_geometry_input& input, const image_geometry_rule& rule) {
  return rule.bundleByFormat ? is_bundle_format(input.geometry.bytes.format) : view.is_framebundle_on();
}

// With a step of 8, 2045 becomes 2048 and 2048 stays. A step of 0 or less means no alignment and
// also avoids a division by zero.
int64_t round_up(int64_t value, int64_t step) { return step > 0 ? (value + step - 1) / step * step : value; }

// BUFFER PIXEL TYPE's choices: the sample types the camera's data-type word offers, the colour
// types where the rule shows them, and its extra 12-bit type.
void publish_buffer_pixel_types(viewgrab& view, const image_geometry_rule& rule) {
  zyra_property& bufferType = at(view, prop_index::buffer_pixel_type);
  std::vector<int32_t> types;
  if ((view.m_datatypeCaps & k_datatypeMono8) != 0) types.push_back(propvalue::image_pixel_type::mono8);
  if ((view.m_datatypeCaps & k_datatypeMono16) != 0) types.push_back(propvalue::image_pixel_type::mono16);
  if (rule.colourBufferTypes) {
    for (const auto& [bit, type] : {std::pair{k_datatypeRgb24, propvalue::image_pixel_type::rgb24},
                                    std::pair{k_datatypeRgb48, propvalue::image_pixel_type::rgb48},
                                    std::pair{k_datatypeBgr24, propvalue::image_pixel_type::bgr24},
                                    std::pair{k_datatypeBgr48, propvalue::image_pixel_type::bgr48}}) {
      if ((view.m_datatypeCaps & bit) != 0) types.push_back(type);
    }
    // The extra 12-bit type is offered as mono12p beside the colour types and as mono12 without
    // them.
    if (view.has_extrapixeltype()) types.push_back(propvalue::image_pixel_type::mono12p);
  } else if (view.has_extrapixeltype()) {
    types.push_back(propvalue::image_pixel_type::mono12);
  }
  bufferType.set_attribute(iidc2_attr::figure);
  bufferType.set_valuelist(types);
  const zyra_property& imageType = at(view, prop_index::image_pixel_type);
  // Taken from IMAGE PIXEL TYPE, which must therefore hold its value and default before the ranges
  // are published during the open.
  bufferType.set_default(rule.bufferDefaultCurrent ? imageType.get_value() : imageType.get_default());
}

}  // namespace

// Plain frames are bounded by the size limits, while bundles also depend on the current height,
// subarray or bundle number. The ranges therefore need publishing again when one of those changes,
// not only when the limits do.
void publish_geometry_ranges(viewgrab& view, const image_geometry_input& input, const image_geometry_rule& rule) {
  const image_geometry& geometry = input.geometry;
  const format_bytes& bytes = geometry.bytes;
  const int64_t p = bytes.rowStep;
  const subarraylimits& limits = input.sizeLimits;
  const int64_t hmin = rule.sizesFromOne ? 1 : limits.h_size.min;
  const int64_t hmax = limits.h_size.max;
  const int64_t vmin = rule.sizesFromOne ? 1 : limits.v_size.min;
  const int64_t vmax = limits.v_size.max;
  const int64_t height = geometry.region.height;
  const bool bundle = counts_as_bundle(view, input, rule);
  const int64_t footer = input.footer;
  // The footer counts towards the host's image only when frames leave the device. The buffer
  // limits below use the full footer instead, since a buffered frame carries it either way.
  const int64_t f = view.keeps_frames_indevice() ? 0 : footer;
  publish(at(view, prop_index::image_width), hmin, hmax, 1);
  publish(at(view, prop_index::frame_width), hmin, hmax, 1);
  publish(at(view, prop_index::image_height), vmin, vmax, 1);
  publish(at(view, prop_index::frame_height), vmin, vmax, 1);
  if (rule.sizesFromOne) {
    publish(at(view, prop_index::oem_cut_off_image_width), 0, 0, 1);
    publish(at(view, prop_index::oem_cut_off_image_height), 0, 0, 1);
  }
  const int64_t rowMax = bytes.row_bytes(hmax);
  publish(at(view, prop_index::frame_rowbytes), p, rowMax, p);
  // A bundle is described as an image whose rows are whole frames: at a height of 100, a row step
  // of 2 becomes 200 and a longest row of 4096 bytes becomes 409600.
  const int64_t rowScale = bundle ? height : 1;
  // A row of a bundle in the bundle's own format is one of its frames, its footer with it.
  const int64_t rowFooter = bundle && rule.bundleByFormat ? f : 0;
  publish(at(view, prop_index::image_rowbytes), p * rowScale, rowMax * rowScale + rowFooter, p * rowScale);
  const int64_t fmax = rowMax * vmax + f;
  publish(at(view, prop_index::frame_framebytes), p, fmax, p);
  if (input.footerOffset > 0) {
    const int64_t top = rule.bundleByFormat ? rowMax * vmax : fmax - footer;
    publish(at(view, prop_index::image_footer_top_offset_bytes), 0, top, 0);
  }
  const zyra_property& number = at(view, prop_index::framebundle_number);
  // Kept at 1 or more so that an unset bundle number does not turn the limits multiplied by it
  // into 0.
  const int64_t bundleMax = std::max<int64_t>(truncated_int(number.get_max()), 1);
  int64_t largestBuffer = 0;
  if (!rule.bundleByFormat) {
    const int64_t current = bytes.row_bytes(at(view, prop_index::subarray_hsize).get_int()) *
                            at(view, prop_index::subarray_vsize).get_int();
    // A bundle is bounded by frames of the current subarray, not of the largest one: 200000 bytes
    // of pixels and a footer of 64 with up to 100 frames give 20006400.
    const int64_t imageMax = bundle ? (f + current) * bundleMax : fmax;
    publish_frame_bytes(view, input, prop_index::image_framebytes, p, imageMax, p);
    publish(at(view, prop_index::buffer_rowbytes), p * rowScale, rowMax * rowScale, 1);
    const int64_t bufferMax = bundle ? (current + footer) * bundleMax : rowMax * vmax + footer;
    publish_frame_bytes(view, input, prop_index::buffer_framebytes, p, bufferMax, 1);
    largestBuffer = bufferMax;
  } else {
    // A layout that repeats the current bundle scales with it; the other holds the largest bundle
    // of the frames the host asked for.
    const bool current = (bytes.format.code >> k_bundleNibbleShift) == k_bundleCurrent;
    // The current number of frames, where bundleMax is the largest; a layout that repeats the
    // current bundle scales by this one.
    const int64_t n = std::max<int64_t>(number.get_int(), 1);
    const bool subarray = at(view, prop_index::subarray_mode).get_int() == propvalue::off_on::on;
    // With the subarray off, the frame size comes from IMAGE WIDTH and IMAGE HEIGHT as they stand
    // at this moment.
    const int64_t w =
        subarray ? at(view, prop_index::subarray_hsize).get_int() : at(view, prop_index::image_width).get_int();
    const int64_t h =
        subarray ? at(view, prop_index::subarray_vsize).get_int() : at(view, prop_index::image_height).get_int();
    // The largest bundle of frames of the current subarray; each buffered frame also keeps its
    // footer while frames stay in the device.
    const int64_t subarrayFrame = bytes.row_bytes(at(view, prop_index::subarray_hsize).get_int()) *
                                  at(view, prop_index::subarray_vsize).get_int();
    int64_t unit = p;
    int64_t imageMax = fmax;
    // The subarray rule is tested first and so wins over the layout nibble; in that case the step
    // stays a single row step.
    if (bundle && rule.bundleBySubarray) {
      imageMax = subarrayFrame * bundleMax;
    } else if (bundle && current) {
      // Step and maximum grow together so that sizes move by whole bundles: a row step of 2 with 5
      // frames gives a step of 10.
      unit *= n;
      imageMax *= n;
    } else if (bundle) {
      imageMax = (f + bytes.row_bytes(w) * h) * bundleMax;
    }
    // The frame data is added once, after the scaling by frames, and store_geometry_values adds it
    // in the same way.
    publish_frame_bytes(view, input, prop_index::image_framebytes, unit, imageMax + input.frameData, unit);
    // Buffer rows are measured at the aligned width: a largest width of 2045 with an alignment of
    // 8 counts as 2048 pixels, so the limit covers the padding.
    const int64_t rowBuffer = bytes.row_bytes(round_up(hmax, limits.width_alignment));
    const int64_t upperScale = bundle && current ? rowScale * vmax : rowScale;
    publish(at(view, prop_index::buffer_rowbytes), p * rowScale, rowBuffer * upperScale, 1);
    int64_t bufferMax = footer + rowBuffer * vmax;
    if (bundle && rule.bundleBySubarray) {
      bufferMax = (subarrayFrame + input.keptFooter) * bundleMax;
    } else if (bundle && current) {
      bufferMax *= n;
    } else if (bundle) {
      // Same frames as in the image maximum, but with the full footer on each, also when frames
      // stay in the device.
      bufferMax = (footer + bytes.row_bytes(w) * h) * bundleMax;
    }
    bufferMax += input.frameData;
    publish_frame_bytes(view, input, prop_index::buffer_framebytes, unit, bufferMax, 1);
    largestBuffer = bufferMax;
  }
  publish_top_offset_ranges(view, input, rule);
  // Must follow publish_top_offset_ranges, which can set this same property to the range 0 to 0
  // and would undo the wider one.
  if (rule.bufferTopOffsetSpansFrame) publish(at(view, prop_index::buffer_top_offset_bytes), 0, largestBuffer, 1);
  // The choices are built only during the open; later calls renew the ranges and leave the list
  // and its default alone.
  if (view.m_opening) publish_buffer_pixel_types(view, rule);
}

// For images and buffers alike, the frame bytes are stored before the top offsets, because the
// second view's offset is computed from them.
void store_geometry_values(viewgrab& view, const image_geometry_input& input, const image_geometry_rule& rule) {
  const image_geometry& geometry = input.geometry;
  const format_bytes& bytes = geometry.bytes;
  const imageformat& format = bytes.format;
  const int64_t w = geometry.region.width;
  const int64_t h = geometry.region.height;
  const int64_t rb = bytes.row_bytes(w);
  const bool bundle = counts_as_bundle(view, input, rule);
  const int32_t n = std::max(input.bundleFrames, 1);
  const int32_t footer = input.footer;
  const int64_t f = view.keeps_frames_indevice() ? 0 : footer;
  set_value(&at(view, prop_index::image_width), w);
  set_value(&at(view, prop_index::image_height), h);
  set_value(&at(view, prop_index::frame_width), w);
  set_value(&at(view, prop_index::frame_height), h);
  set_value(&at(view, prop_index::frame_rowbytes), rb);
  const int64_t fb = rb * h + f;
  set_value(&at(view, prop_index::frame_framebytes), fb);
  if (rule.sizesFromOne) {
    set_value(&at(view, prop_index::oem_cut_off_image_width), 0);
    set_value(&at(view, prop_index::oem_cut_off_image_height), 0);
  }
  zyra_property& footerTop = at(view, prop_index::image_footer_top_offset_bytes);
  // With the footer inside the frame this is the end of the pixels: 100 rows of 200 bytes and a
  // footer of 16 make fb 20016 and the offset 20000.
  if (footerTop.is_readable()) set_value(&footerTop, fb - footer);
  // As in the ranges, a row of a bundle is one whole frame.
  set_value(&at(view, prop_index::image_rowbytes), bundle ? fb : rb);
  store_frame_bytes(view, input, prop_index::image_framebytes, (bundle ? fb * n : fb) + input.frameData);
  // View 2 begins behind view 1 in every layout, also in one the host switched to after the open.
  store_top_offsets(view, input, prop_index::image_top_offset_bytes, prop_index::image_framebytes, 0, n);
  int64_t brb = 0;
  int64_t bb = 0;
  int64_t bto = 0;
  if (view.supports_userbuffers() || view.is_primarybuffer_mode()) {
    // Here the buffer has the layout of the full transfer and the region lies somewhere inside it.
    // If 100 pixels take 200 bytes and a full row 4096, a region at x 100, y 10 starts at 200 +
    // 4096 * 10 = 41160.
    brb = imageformat_transfer_rowbytes(format, geometry.full.width);
    bb = brb * geometry.full.height;
    bto = imageformat_transfer_rowbytes(format, geometry.region.x) + brb * geometry.region.y;
  } else {
    imageformat plain = format;
    // Unless the rule keeps the packing or the camera itself sends packed 12-bit data, the buffer
    // holds unpacked pixels. Code and flag are cleared together on a local copy, so the row length
    // is that of the unpacked format while the image keeps its own.
    if (!rule.packedBufferAsIs && (format.code & k_packedFamily) == k_packedFamily &&
        view.m_datatype != k_datatypePacked12) {
      plain.code &= ~k_packedFamily;
      plain.flags &= ~k_packedFlag;
    }
    brb = imageformat_rowbytes(plain, w);
    bb = brb * h;
  }
  set_value(&at(view, prop_index::buffer_rowbytes), brb);
  // Each buffered frame carries its footer, so the footer is multiplied by the frame count, while
  // the frame data is added once.
  store_frame_bytes(view, input, prop_index::buffer_framebytes, (bb + footer) * n + input.frameData);
  store_top_offsets(view, input, prop_index::buffer_top_offset_bytes, prop_index::buffer_framebytes, bto, n);
  view.store_imageformat(format, geometry.full, geometry.region, input.storedFooter).ignore();
  if (view.m_opening) set_value(&at(view, prop_index::image_top_offset_bytes), 0);
  // The buffer holds the pixels the host asked for, each time it asks.
  set_value(&at(view, prop_index::buffer_pixel_type), at(view, prop_index::image_pixel_type).get_int());
}

// Runs after the ranges and values are in place: with copies present, the byte counts were written
// to the copies alone, and the view's own property gets them only here. Without a source copy it
// keeps what it has.
void share_geometry_copies(viewgrab& view, const image_geometry_input& input) {
  for (uint32_t index : {prop_index::image_framebytes, prop_index::image_top_offset_bytes,
                         prop_index::buffer_framebytes, prop_index::buffer_top_offset_bytes}) {
    const zyra_property* source = copy_of(input, index, input.multiview ? geometry_copy::both : geometry_copy::single);
    if (source != nullptr) at(view, index).copy_attributes(*source, true);
  }
}

result store_iidc2_imageformat(viewgrab& view, const imageformat& format, const frameregion& full,
                               const frameregion& region, int32_t headerBytes, bool footerFormat3,
                               int32_t bundleFrames) {
  // The qualified name selects viewgrab's own version, so an override that calls this function
  // does not end up calling itself. A failure returns before the buffer geometry is touched.
  ZYRA_TRY(view.viewgrab::store_imageformat(format, full, region, headerBytes));
  buffer_layout_words words{.format = format,
                            .region = region,
                            .footerBytes = headerBytes,
                            .transferLayout = view.supports_userbuffers() || view.is_primarybuffer_mode(),
                            .footerFormat3 = footerFormat3,
                            .bundleFrames = bundleFrames};
  if (view.is_multiview()) {
    const zyra_property& views = at(view, prop_index::number_of_view);
    // A count of -1 stands for one that cannot be read, and the oriented size is then not asked
    // for.
    words.viewCount = views.is_readable() ? views.get_int() : -1;
    if (words.viewCount >= 0) {
      view.get_orientedsize(format, region, words.orientedWidth, words.orientedHeight).ignore();  // always answers
    }
  }
  store_buffer_geometry(view.m_imageFormatCache, words);
  return ZYRA_OK;
}

// Both areas share width and height and differ only in position. Negative numbers are written as
// 0, since a plain cast to unsigned would make them huge.
bool write_image_areas(iidc2regmap& regmap, const std::array<int32_t, 2>& hpos, const std::array<int32_t, 2>& vpos,
                       int32_t width, int32_t height) {
  const auto word = [](int32_t v) { return static_cast<uint32_t>(std::max(v, 0)); };
  const iidc2region area0{.w0 = word(hpos[0]), .w1 = word(width), .w2 = word(vpos[0]), .w3 = word(height)};
  const iidc2region area1{.w0 = word(hpos[1]), .w1 = word(width), .w2 = word(vpos[1]), .w3 = word(height)};
  iidc2feature* areas = regmap.feature(feature_id::array_of_image_size);
  if (areas == nullptr) return false;
  // Areas that already match are not written again and count as success; a difference in either
  // one writes both.
  const bool same = regmap.get_region(*areas, 0) == area0 && regmap.get_region(*areas, 1) == area1;
  return same || regmap.set_image_areas(area0, area1);
}

// Black and white is the sole answer, given when the camera allows the plain or the packed coding.
// An empty list means neither is allowed.
std::vector<int32_t> offered_colour_types(iidc2regmap& regmap) {
  constexpr uint32_t k_codingPlain = 0;
  constexpr uint32_t k_codingPacked = 2;
  if (iidc2feature* coding = regmap.feature(feature_id::pixel_coding); coding != nullptr && coding->present()) {
    regmap.load_enum_feature(*coding, false);
  }
  if (regmap.allows(feature_id::pixel_coding, k_codingPlain) ||
      regmap.allows(feature_id::pixel_coding, k_codingPacked)) {
    return {propvalue::colortype::b_w};
  }
  return {};
}

std::vector<int32_t> offered_bit_depths(uint32_t datatype, int32_t pixelType, uint32_t pixelSizes,
                                        int32_t twelveBitType) {
  // The 8-bit data types are settled first, so the pixel type and the size bits have no say for
  // them.
  if (datatype == k_datatypeMono8 || datatype == k_datatypeBgr24 || datatype == k_datatypeRgb24) return {8};
  if (pixelType == twelveBitType) return {12};
  std::vector<int32_t> depths;
  for (int32_t n = 9; n <= 16; ++n) {
    // Bit n of the word stands for n bits per pixel: 0x11000 has bits 12 and 16 set and gives 12
    // and 16. Bits outside 9 to 16 are ignored, so the list can be empty.
    if ((pixelSizes & (1u << n)) != 0) depths.push_back(n);
  }
  return depths;
}

// Zero or a negative type means no format and gives 0. Types 2 and 3 both give 12, because packing
// changes the storage and not the depth; a positive type not named here counts as 16.
int32_t bits_of_pixel_format(int32_t type) {
  if (type <= 0) return 0;
  if (type == k_pixelMono8) return 8;
  return type == k_pixelMono12 || type == k_pixelMono12Packed ? 12 : 16;
}

}  // namespace zyra
