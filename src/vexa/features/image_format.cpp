/*
 * Turns the grabber's pixel format and the camera's present region into the properties a host
 * reads: bit depth, colour type, stamp producers, and the widths, heights and byte sizes of image,
 * frame and buffer. An update first describes the device format, then publishes attributes and
 * ranges, then stores values, and does this for the output format before the sizes. Split-frame
 * models hold further copies of four byte sizes, which are filled first and then copied back into
 * the shown properties. Setting IMAGE PIXEL TYPE switches the view's data type and raises the
 * groups that depend on it, so the new sizes appear with the next update.
 */
#include "vexa/features/image_format.h"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

#include "base/whole_number.h"
#include "bridge/grab_object.h"
#include "frames/frame_copier.h"
#include "frames/frame_layout.h"
#include "vexa/commands/letter_tests.h"
#include "viewcore/legacy_tables.h"
#include "viewcore/toolkit/image_format_group.h"

namespace zyra {
namespace {

constexpr flags<prop_attr> k_sizeAttr = prop_attr::readable | prop_attr::not_fixed;
constexpr flags<prop_attr> k_outputFixed = prop_attr::readable | prop_attr::needs_device;
constexpr flags<prop_attr> k_outputChoice = k_outputFixed | prop_attr::writable;

constexpr int32_t k_eightBits = 8;
constexpr int32_t k_tenBits = 10;
constexpr int32_t k_twelveBits = 12;
constexpr int32_t k_fourteenBits = 14;
constexpr int32_t k_sixteenBits = 16;
constexpr int32_t k_twentyFourBits = 24;
constexpr int32_t k_samplesPerColourPixel = 3;
constexpr uint32_t k_tapCode10 = 0xA0;
constexpr uint32_t k_bitsTypeColour = 4;
constexpr uint32_t k_bitsTypeMono = 1;
constexpr char k_extractionLetter = 'O';

// Camera types with rules of their own.
constexpr int32_t k_typeBitsRange = 100;
constexpr int32_t k_typeEightOnly = 109;
constexpr int32_t k_typeDefault16 = 118;
constexpr int32_t k_readoutClassLineMinimum = 27;
constexpr int32_t k_sensorWidth4096 = 4096;
// The smallest "HLN" count of readout class 27: binned, 16 bits at full width, else.
constexpr int32_t k_hlnMinimumBinned = 180;
constexpr int32_t k_hlnMinimumWide16 = 320;
constexpr int32_t k_hlnMinimumPlain = 160;

// The bits-range record of type 100 and the bits of its flag word.
constexpr uint32_t k_bitsRangeOn = 0x8000000F;
constexpr uint32_t k_bitsRangePacked = 0xC000000F;
constexpr int32_t k_outputLowBinned = 7;
constexpr int32_t k_clipInputLow = 3;
constexpr int32_t k_outputHigh12 = 0xFFF;
constexpr int32_t k_outputHigh14Binned = 0x3FFC;
// The mapping from input samples to output samples that store_bits_range hands to the grabber as
// it stands and to the copier field by field. Left at its defaults it is all zero.
struct bits_range {
  uint32_t flags = 0;
  int32_t inputLow = 0;
  int32_t inputHigh = 0;
  int32_t outputLow = 0;
  int32_t outputHigh = 0;
};

// The four byte sizes that split-frame models keep per view: the table property and its block of
// copies (the plain copy, the copy of both views, then view 1 and view 2).
struct byte_copies {
  size_t index;
  view_copy_block block;
};
constexpr byte_copies k_imageFramebytes{.index = prop_index::image_framebytes,
                                        .block = view_copy_block::image_framebytes};
constexpr byte_copies k_imageTopOffset{.index = prop_index::image_top_offset_bytes,
                                       .block = view_copy_block::image_top_offset_bytes};
constexpr byte_copies k_bufferFramebytes{.index = prop_index::buffer_framebytes,
                                         .block = view_copy_block::buffer_framebytes};
constexpr byte_copies k_bufferTopOffset{.index = prop_index::buffer_top_offset_bytes,
                                        .block = view_copy_block::buffer_top_offset_bytes};
// Names the member of a copy block that a call means. The plain copy serves a single view, the
// other three serve a frame split into two views.
enum class copy_of : uint8_t { plain, both, first, second };
constexpr int32_t k_twoViews = 2;
constexpr int32_t k_readoutClassTwoViews = 42;

// Looks the block up anew on each call and may return null for a copy the model lacks, so callers
// go through range_of and value_of or test the pointer themselves.
zyra_property* copy_at(const group_context& context, const byte_copies& copies, copy_of which) {
  const view_copies all = view_copies_of(context, copies.block);
  switch (which) {
    case copy_of::plain:
      return all.single;
    case copy_of::both:
      return all.both;
    case copy_of::first:
      return all.first;
    case copy_of::second:
      break;
  }
  return all.second;
}
bool has_copies(const group_context& context, const byte_copies& copies) {
  return view_copies_of(context, copies.block).exist();
}
// Does nothing for a null property, which lets the callers pass the result of copy_at unchecked.
void range_of(zyra_property* property, int64_t min, int64_t max, int64_t step) {
  if (property != nullptr) property->set_range(double(min), double(max), double(step));
}
void value_of(zyra_property* property, int64_t value) {
  if (property != nullptr) property->set_value(double(value));
}

bool is_colour_family(uint32_t code) { return imageformat_is_colour(code); }
uint32_t tap_code(uint32_t code) { return (code >> pixelcode::tap_code_shift) & pixelcode::tap_code_mask; }
uint32_t family(uint32_t code) { return code & pixelcode::family_mask; }

// Gives the fallback when the model has no such property, so each caller chooses what absence
// means, such as 1 for binning.
double value_or(const zyra_property* property, double fallback) {
  return property == nullptr ? fallback : property->get_value();
}

// The single bit depth of a 16-bit container that carries 10 bits on ten taps.
int32_t container_bits(const vexa_camstate& camera, const format_rules& rules) {
  const bool sixteen_container =
      camera.m_containerMode == container_mode::always_16bit || camera.m_containerMode == container_mode::second_table;
  if (sixteen_container && rules.sampleBits == k_sixteenBits && tap_code(rules.format.code) == k_tapCode10 &&
      family(rules.format.code) != pixelcode::family_packed)
    return k_tenBits;
  return rules.sampleBits;
}

}  // namespace

int64_t format_rules::row_bytes(int64_t pixels) const { return imageformat_rowbytes(format, pixels); }

// Derives from the pixel code everything that the size calculations need. It asks the device each
// time and keeps nothing, so the result is as fresh as the call.
format_rules describe_device_format(viewgrab& view) {
  format_rules rules;
  view.get_device_pixelformat(rules.format).ignore();  // a device that says nothing leaves the record plain
  const uint32_t code = rules.format.code;
  rules.sampleBits = static_cast<int32_t>(code & pixelcode::sample_bits_mask);
  // Rounds up to whole bytes: 12 bits give (12 + 7) / 8 = 2 bytes, 8 bits give 1.
  const int32_t sample_bytes = (rules.sampleBits + k_eightBits - 1) / k_eightBits;
  rules.colour = is_colour_family(code);
  const int32_t pixel_bytes = rules.colour ? k_samplesPerColourPixel * sample_bytes : sample_bytes;
  if (imageformat_is_halfwidth(code)) {
    // Half-width formats halve the step where it divides evenly: a 2-byte pixel gives 1 and a
    // 6-byte pixel gives 3, while a 3-byte pixel keeps 3.
    rules.byteStep = pixel_bytes % 2 == 0 ? pixel_bytes / 2 : pixel_bytes;
  } else if ((rules.format.flags & imageformat_packed12) != 0) {
    // Two 12-bit samples fill exactly three bytes, so a packed row grows in steps of three.
    rules.byteStep = 3;
  } else {
    rules.byteStep = pixel_bytes;
  }
  // A format with no sample bits would give a step of 0. The step is also the lower limit of the
  // byte ranges, so it is kept at 1 or more.
  rules.byteStep = std::max(rules.byteStep, 1);
  const uint32_t layout = code & pixelcode::layout_mask;
  rules.bundleRows = layout == pixelcode::layout_bundle_rows;
  // bundleRows implies bundleLayout, so code that tests bundleLayout alone covers both
  // arrangements, and code that must tell them apart tests bundleRows first.
  rules.bundleLayout = rules.bundleRows || layout == pixelcode::layout_bundle_stacked || view.is_bundle_inonebuffer();
  return rules;
}

// Reads the subarray limits and works out the full frame and the region inside it. On false the
// contents of regions must not be used; update then leaves the sizes untouched.
bool compute_regions(viewgrab& view, region_pair& regions) {
  if (view.get_binned_subarraylimits(regions.limits, 0, 0).failed()) return false;
  return view.calc_binned_regions(regions.limits, regions.full, regions.region);
}

// Decides which image copies are in use. The buffer copies go by is_multiview alone, since the
// split-view option does not count for them.
bool image_format_group::is_two_view() const {
  return m_context.camera.m_optionBits.has(output_option::normal_as_split_view) || m_context.view.is_multiview();
}

// The group's entry point. The attribute flag leads to the publish methods and the value flag to
// the store methods, and both may be set in one call.
result image_format_group::update(const group_changes& changes) {
  const bool values = changes.values.has(prop_group::image_format);
  const bool attributes = changes.attributes.has(prop_group::image_format);
  // Read before any work, so that a raise made while this update runs leaves the stored count
  // behind and the next call computes again.
  const uint32_t raises = m_context.changes.raise_count();
  // With nothing raised anywhere since the region was last worked out, only the copy-back is left
  // of the update, and only where the region fitted; the device format and the region would come
  // out as before.
  if (!values && !attributes && m_lastRegions && m_lastRegions->raises == raises) {
    if (m_lastRegions->fits) copy_back();
    return ZYRA_OK;
  }
  viewgrab& view = m_context.view;
  // store_output_format reads the pixel type and may then change the view's m_datatype, so the
  // pixel type values are refreshed both before it and after it.
  view.update_pixeltype_values(values, attributes).ignore();  // a view without pixel types keeps none
  const format_rules rules = describe_device_format(view);
  if (attributes) publish_output_format(rules);
  if (values) store_output_format(rules);
  view.update_pixeltype_values(values, attributes).ignore();
  region_pair regions;
  const bool fits = compute_regions(view, regions);
  // Remembered even when the region does not fit, so that a repeated call with nothing raised can
  // return at once without copying back.
  m_lastRegions = region_outcome{.raises = raises, .fits = fits};
  if (!fits) return ZYRA_OK;  // the sizes stay as they were
  // Ranges go out before values. Within both steps the byte copies are filled too, which is why
  // copy_back comes last.
  if (attributes) publish_sizes(rules, regions);
  if (values) store_sizes(rules, regions);
  copy_back();
  return ZYRA_OK;
}

// ---- output format ----

namespace {

// The bit depths that "ADS" offers for the present data type; the full form also knows type 109
// and MONO12.
std::vector<int32_t> ads_depths(const group_context& context, bool full) {
  const cmd_ADS& ads = context.camera.m_cmdADS;
  const uint32_t datatype = context.view.m_datatype;
  if (datatype == legacy_datatype::mono8 || datatype == legacy_datatype::rgb24 || datatype == legacy_datatype::bgr24)
    return {k_eightBits};
  const std::span<const int32_t> offered = ads.get_valuelist();
  // Also true for an empty list, so a camera that offers nothing and has no data type yet gets 8
  // bits.
  const bool only_eight =
      std::all_of(offered.begin(), offered.end(), [](int32_t v) { return v == k_eightBits || v == k_twentyFourBits; });
  if (datatype == 0 && (only_eight || (full && context.camera.m_typeCode == k_typeEightOnly))) return {k_eightBits};
  const zyra_property* pixel_type = context.property(prop_index::image_pixel_type);
  if (full && value_or(pixel_type, 0) == propvalue::image_pixel_type::mono12) return {k_twelveBits};
  std::vector<int32_t> depths;
  for (int32_t v : offered) {
    if (v != k_eightBits && v != k_twentyFourBits) depths.push_back(v);
  }
  std::sort(depths.begin(), depths.end());
  depths.erase(std::unique(depths.begin(), depths.end()), depths.end());
  return depths;
}

// Replaces the value list. A single value leaves the host nothing to choose, so the property then
// stops being writable; an empty list leaves the attribute alone.
void offer_list(zyra_property& property, const std::vector<int32_t>& values) {
  property.clear_valuelist();
  for (int32_t v : values) property.add_listvalue(v);
  if (values.size() == 1) property.remove_attribute(prop_attr::writable);
}

}  // namespace

// Announces what the host may choose, without touching present values; store_output_format does
// that.
void image_format_group::publish_output_format(const format_rules& rules) {
  publish_bit_depth(rules);
  publish_colour_type(rules);
  const int32_t channels = m_context.camera.m_channelCount;
  if (channels > 0) {
    zyra_property& count = at(prop_index::number_of_channel);
    count.set_attribute(prop_attr::readable);
    count.clear_valuelist();
    count.add_listvalue(channels);
  }
  // The producer lists are built while the camera opens and stay as they are afterwards.
  if (m_context.view.m_opening) publish_stamp_producers();
}

// Three sources for the list, tried in order: a depth that the host keeps, a camera without a
// readable ADS command, and the depths that ADS offers.
void image_format_group::publish_bit_depth(const format_rules& rules) {
  vexa_camstate& camera = m_context.camera;
  zyra_property& depth = at(prop_index::bit_per_channel);
  const cmd_ADS& ads = camera.m_cmdADS;
  if (camera.m_readbackFlags.has(readback_option::host_keeps_bit_depth)) {
    depth.clear_valuelist();
    update_property_attribute(depth, ads);
    if (value_or(m_context.property(prop_index::binning), 1) == 1) {
      depth.set_attribute(k_outputFixed);
      // The host-kept depth counts the bits of the whole pixel, so an 8-bit colour format is
      // listed as 3 * 8 = 24.
      depth.add_listvalue(rules.colour ? k_samplesPerColourPixel * rules.sampleBits : rules.sampleBits);
    } else if (ads.is_readable()) {
      offer_list(depth, ads_depths(m_context, false));
    } else {
      depth.set_attribute(k_outputChoice);
      // With binning and no readable ADS, the list holds the camera's two known depths, and the
      // host may write either.
      depth.add_listvalue(camera.m_bitDepth);
      depth.add_listvalue(camera.m_bitDepthBinned);
    }
  } else if (!ads.is_readable()) {
    depth.clear_valuelist();
    update_property_attribute(depth, ads);
    depth.set_attribute(k_outputFixed);
    // This container mode alone offers a choice without ADS. The other modes show one depth that
    // follows from the device format.
    if (camera.m_containerMode == container_mode::packed_8_12) {
      depth.add_listvalue(k_eightBits);
      depth.add_listvalue(k_twelveBits);
      depth.set_attribute(k_outputChoice);
    } else {
      depth.add_listvalue(container_bits(camera, rules));
    }
  } else {
    update_property_attribute(depth, ads);
    const std::vector<int32_t> depths = ads_depths(m_context, true);
    depth.clear_valuelist();
    for (int32_t v : depths) depth.add_listvalue(v);
    const bool twelve_and_sixteen = std::count(depths.begin(), depths.end(), k_twelveBits) != 0 &&
                                    std::count(depths.begin(), depths.end(), k_sixteenBits) != 0;
    // Type 118 gets a default of 16 bits, but not unless both 12 and 16 are on offer, so the
    // default is a member of the list.
    if (camera.m_typeCode == k_typeDefault16 && twelve_and_sixteen) depth.set_default(k_sixteenBits);
    if (depths.size() == 1) depth.remove_attribute(prop_attr::writable);
  }
  depth.clear_accessflags();
}

// Without an RGB command the format decides: a colour format lets the host choose between RGB and
// BGR order, a mono format is fixed. With the command both RGB and B/W are listed, yet the
// property is not made writable here.
void image_format_group::publish_colour_type(const format_rules& rules) {
  zyra_property& colour = at(prop_index::colortype);
  colour.clear_valuelist();
  if (!m_context.camera.m_cmdRGB.is_supported()) {
    colour.set_attribute(rules.colour ? k_outputChoice : k_outputFixed);
    if (rules.colour) {
      colour.add_modevalue(propvalue::colortype::rgb);
      colour.add_modevalue(propvalue::colortype::bgr);
      colour.set_default(propvalue::colortype::rgb);
    } else {
      colour.add_modevalue(propvalue::colortype::b_w);
    }
  } else {
    colour.set_attribute(k_outputFixed);
    colour.add_modevalue(propvalue::colortype::rgb);
    colour.add_modevalue(propvalue::colortype::b_w);
    colour.set_default(propvalue::colortype::rgb);
  }
  colour.clear_accessflags();
}

// Lists who may stamp a frame. The time stamp comes first from the grabber if it delivers frame
// information, else from the module; the frame stamp starts with the module. The camera joins both
// lists when either of two commands accepts the extraction letter.
void image_format_group::publish_stamp_producers() {
  const vexa_camstate& camera = m_context.camera;
  const auto extracts = [](const cmd_char& cmd) { return cmd.is_supported() && cmd.is_allowed(k_extractionLetter); };
  const bool imaging_device = extracts(camera.m_cmdDXO) || extracts(camera.m_cmdDCO);
  const int32_t time_producer = m_context.view.has_grabber_frameinfo() ? propvalue::time_stamp_producer::capture_device
                                                                       : propvalue::time_stamp_producer::zyra_module;
  const std::array<std::pair<size_t, int32_t>, 2> producers{{
      {prop_index::time_stamp_producer, time_producer},
      {prop_index::frame_stamp_producer, propvalue::time_stamp_producer::zyra_module},
  }};
  for (const auto& [index, first] : producers) {
    zyra_property& producer = at(index);
    producer.set_attribute(prop_attr::readable);
    producer.clear_valuelist();
    producer.add_listvalue(first);
    if (imaging_device) producer.add_listvalue(propvalue::time_stamp_producer::imaging_device);
  }
}

// Writes the present values in an order that matters: colour type first because store_datatype
// reads it, and bit depth before store_bits_range, which is given the result.
void image_format_group::store_output_format(const format_rules& rules) {
  vexa_camstate& camera = m_context.camera;
  zyra_property& colour = at(prop_index::colortype);
  if (rules.colour) {
    const int32_t present = colour.get_int();
    // A choice of RGB or BGR made by the host survives the refresh. A value left from a mono
    // format becomes RGB.
    colour.set_value(present == propvalue::colortype::rgb || present == propvalue::colortype::bgr
                         ? present
                         : propvalue::colortype::rgb);
  } else {
    colour.set_value(propvalue::colortype::b_w);
  }
  zyra_property& depth = at(prop_index::bit_per_channel);
  if (camera.m_readbackFlags.has(readback_option::host_keeps_bit_depth)) {
    // The depth is taken from the property's aux value, which store_datatype sets from m_bitDepth
    // while the camera opens, rather than from the device format.
    depth.set_value(depth.get_aux_value());
  } else if (camera.m_containerMode == container_mode::always_16bit ||
             camera.m_containerMode == container_mode::second_table) {
    depth.set_value(container_bits(camera, rules));
  } else {
    const cmd_ADS& ads = camera.m_cmdADS;
    // Covers a format whose sample bits ADS does not list, such as a 16-bit format on a camera
    // that allows 12 but not 16: the depth shown is then 12.
    const bool twelve_instead =
        ads.is_supported() && !ads.is_value_allowed(rules.sampleBits) && ads.is_value_allowed(k_twelveBits);
    depth.set_value(twelve_instead ? k_twelveBits : rules.sampleBits);
  }
  if (camera.m_typeCode == k_typeBitsRange) store_bits_range(depth.get_int());
  if (camera.m_channelCount > 0) at(prop_index::number_of_channel).set_value(camera.m_channelCount);
  store_datatype(rules);
  zyra_property& time_producer = at(prop_index::time_stamp_producer);
  zyra_property& frame_producer = at(prop_index::frame_stamp_producer);
  // With data reduction on, both stamps are credited to the camera, whatever the grabber can
  // deliver.
  if (m_context.view.is_datareduction_on()) {
    time_producer.set_value(propvalue::time_stamp_producer::imaging_device);
    frame_producer.set_value(propvalue::time_stamp_producer::imaging_device);
  } else {
    time_producer.set_value(m_context.view.has_grabber_frameinfo() ? propvalue::time_stamp_producer::capture_device
                                                                   : propvalue::time_stamp_producer::zyra_module);
    frame_producer.set_value(propvalue::time_stamp_producer::zyra_module);
  }
}

// Type 100 maps its samples onto the output bits in the grabber and in the frame copier alike.
void image_format_group::store_bits_range(int32_t bits) {
  vexa_camstate& camera = m_context.camera;
  // In the normal scan mode the SPX value is not consulted, so a factor left there cannot affect
  // the range.
  const int32_t binning = letter_is(camera.m_cmdSMD, 'N') ? 1 : camera.m_cmdSPX.get_value();
  // The highest value of the given depth, 4095 for 12 bits. The bounds keep the shift inside a
  // 32-bit signed integer, and a depth outside them gives 0.
  const int32_t top = bits > 0 && bits < 31 ? (1 << bits) - 1 : 0;
  bits_range range;
  if (!camera.m_cmdADS.is_supported()) {
    const bool subtracting = value_or(m_context.property(prop_index::subtract), 0) == propvalue::off_on::on;
    if (subtracting) {
      range.outputLow = 0;
      // During subtraction the top is fixed instead of following the bit depth, except that
      // binning 2 with 14 bits has its own limit.
      range.outputHigh = binning == 2 && bits == k_fourteenBits ? k_outputHigh14Binned : k_outputHigh12;
      range.inputLow = camera.m_inputClipLevel == 0 && binning == 2 ? k_clipInputLow : 0;
    } else {
      range.outputLow = binning == 1 ? 1 : k_outputLowBinned;
      range.outputHigh = top;
      // When the camera already clips its input, the input starts at 0; otherwise input and output
      // start at the same level.
      range.inputLow = camera.m_inputClipLevel > 0 ? 0 : range.outputLow;
    }
    range.flags = k_bitsRangeOn;
    // Makes the input span as wide as the output span. With 12 bits, no binning and a positive
    // clip level, the output runs from 1 to 4095 and the input from 0 to 0 - 1 + 4095 = 4094.
    // Subtracting at binning 2 with 14 bits and clip level 0 gives 3 - 0 + 16380 = 16383.
    range.inputHigh = range.inputLow - range.outputLow + range.outputHigh;
  } else if (family(describe_device_format(m_context.view).format.code) == pixelcode::family_packed) {
    // Packed formats map each sample onto itself, from 0 to top on both sides.
    range = {.flags = k_bitsRangePacked, .inputLow = 0, .inputHigh = top, .outputLow = 0, .outputHigh = top};
  }
  // Grabber and copier receive the same numbers in every case. A camera with ADS and an unpacked
  // format matches neither branch, so both are given the all-zero record. Either object may be
  // absent.
  if (m_context.view.m_grabber != nullptr) m_context.view.m_grabber->set_bits_range(&range).ignore();
  if (m_context.view.m_copier != nullptr) {
    m_context.view.m_copier
        ->build_lut({.flags = range.flags,
                     .input_low = range.inputLow,
                     .input_high = range.inputHigh,
                     .output_low = range.outputLow,
                     .output_high = range.outputHigh})
        .ignore();  // a table the copier cannot build leaves the samples as they come
  }
}

// Derives the view's data type from colour, sample bits and the colour order stored just before. A
// colour format above 16 bits leaves the old data type in place.
void image_format_group::store_datatype(const format_rules& rules) {
  viewgrab& view = m_context.view;
  const bool bgr = at(prop_index::colortype).get_int() == propvalue::colortype::bgr;
  if (rules.colour) {
    if (rules.sampleBits == k_eightBits) {
      view.m_datatype = bgr ? legacy_datatype::bgr24 : legacy_datatype::rgb24;
    } else if (rules.sampleBits <= k_sixteenBits) {
      view.m_datatype = bgr ? legacy_datatype::bgr48 : legacy_datatype::rgb48;
    }
  } else if (rules.sampleBits == k_eightBits) {
    view.m_datatype = legacy_datatype::mono8;
  } else if (rules.sampleBits == k_twelveBits &&
             value_or(m_context.property(prop_index::image_pixel_type), 0) == propvalue::image_pixel_type::mono12) {
    view.m_datatype = legacy_datatype::packed12;
  } else {
    view.m_datatype = legacy_datatype::mono16;
  }
  // What follows is set while the camera opens, so later refreshes change the data type alone.
  if (!view.m_opening) return;
  view.m_bitstype = rules.colour ? k_bitsTypeColour : k_bitsTypeMono;
  at(prop_index::bit_per_channel).set_aux_value(m_context.camera.m_bitDepth);
}

// ---- sizes ----

namespace {

// The extra bytes that the view adds to the image for frame data, or 0 when it reports no such
// area. The size methods add the result without a further test.
int64_t framedata_area(viewgrab& view) {
  int32_t size = 0;
  int32_t offset = 0;
  return view.get_framedata_area(size, offset) ? size : 0;
}

int32_t int_value(const zyra_property* property) { return property == nullptr ? 0 : property->get_int(); }

// The widest subarray, padded to the line-width multiple.
int32_t widest(const subarraylimits& limits) {
  int32_t width = limits.h_size.max;
  const int32_t multiple = limits.width_alignment;
  if (multiple > 0 && width % multiple != 0) width += multiple - width % multiple;
  return width;
}

}  // namespace

// Sets the ranges from the largest possible image, not from the present one. In the names below s
// is the byte step, t the step of an image's total bytes and m the largest image without its
// frame-data area.
void image_format_group::publish_sizes(const format_rules& rules, const region_pair& regions) {
  viewgrab& view = m_context.view;
  region_pair largest;
  view.get_binned_subarraylimits(largest.limits, 0, 0).ignore();  // its failure ended the update already
  // The ranges reach the image the camera sends, which may be larger than the widest window: a
  // colour camera that reads its border with the sensor sends those columns and lines too.
  const int64_t w_max = std::max<int64_t>(widest(largest.limits), regions.region.width);
  const int64_t h_max = std::max<int64_t>(largest.limits.v_size.max, regions.region.height);
  const int64_t area = framedata_area(view);
  const int64_t row_max = rules.row_bytes(w_max);
  const int64_t frame = row_max * h_max;
  const int64_t s = rules.byteStep;
  const zyra_property* number = m_context.property(prop_index::framebundle_number);
  // A missing property or a count of 0 is taken as 1, so the multiplications never wipe out a
  // size.
  const int64_t bundle = std::max(int_value(number), 1);
  const int64_t bundle_max = number == nullptr ? 1 : std::max(truncated_int(number->get_max()), 1);
  const bool layout5 = rules.bundleRows;
  int64_t t = s;
  int64_t m = frame;
  if (layout5) {
    // Where bundled frames share rows, the total grows by one step for each frame: a step of 2
    // with 4 frames gives t = 8.
    t = s * bundle;
    m = frame * bundle;
  } else if (rules.bundleLayout) {
    // Otherwise a bundle's limit comes from the largest bundle number and the subarray set now,
    // not from the largest frame.
    m = bundle_max * rules.row_bytes(int_value(m_context.property(prop_index::subarray_hsize))) *
        int_value(m_context.property(prop_index::subarray_vsize));
  }
  const auto publish = [&](size_t index, int64_t min, int64_t max, int64_t step) {
    zyra_property& property = at(index);
    property.set_attribute(k_sizeAttr);
    range_of(&property, min, max, step);
  };
  publish(prop_index::image_width, 1, w_max, 1);
  publish(prop_index::frame_width, 1, w_max, 1);
  publish(prop_index::image_height, 1, h_max, 1);
  publish(prop_index::frame_height, 1, h_max, 1);
  publish(prop_index::oem_cut_off_image_width, 0, 0, 1);
  publish(prop_index::oem_cut_off_image_height, 0, 0, 1);
  publish(prop_index::frame_rowbytes, s, row_max, s);
  // In a bundle layout each row of the delivered image is one frame of the region.
  const int64_t rows = rules.bundleLayout ? regions.region.height : 1;
  // With a step of 2 and a region 100 lines high, a bundled image's row bytes start at 200 and
  // move in steps of 200. Outside a bundle rows is 1 and the plain row range remains.
  publish(prop_index::image_rowbytes, s * rows, row_max * rows, s * rows);
  publish(prop_index::frame_framebytes, s, frame, s);
  int64_t buffer_row_max = row_max * rows;
  if (layout5) buffer_row_max *= h_max;
  publish(prop_index::buffer_rowbytes, s * rows, buffer_row_max, 1);
  publish(prop_index::image_framebytes, t, area + m, t);
  // Set while opening and not afterwards, in line with copy_back, which keeps the later range and
  // value.
  if (view.m_opening) publish(prop_index::image_top_offset_bytes, 0, 0, 0);
  publish(prop_index::buffer_framebytes, t, area + m, 1);
  publish(prop_index::buffer_top_offset_bytes, 0, area + m, 1);

  publish_buffer_pixeltypes(view);
  if (view.has_extrapixeltype()) at(prop_index::buffer_pixel_type).add_listvalue(propvalue::image_pixel_type::mono12);
  // Passes on the same step, limit and area, so the copies agree with the image range published
  // above.
  publish_byte_copies(t, m, area);
}

// Gives the per-view copies their attributes and ranges. The limits of the image copies must be
// set first, because the offset of view 2 takes its maximum from them.
void image_format_group::publish_byte_copies(int64_t t, int64_t m, int64_t area) {
  const group_context& c = m_context;
  viewgrab& view = c.view;
  const auto attribute = [&](zyra_property* property) {
    view.set_attribute_allviews(property, k_sizeAttr.value(), false, false);
  };
  if (has_copies(c, k_imageFramebytes)) {
    const bool two = c.camera.get_readout_class() == k_readoutClassTwoViews ||
                     c.camera.m_optionBits.has(output_option::normal_as_split_view) ||
                     int_value(c.property(prop_index::sensor_mode)) == propvalue::sensor_mode::split_view;
    attribute(copy_at(c, k_imageFramebytes, two ? copy_of::both : copy_of::plain));
    if (is_two_view()) {
      range_of(copy_at(c, k_imageFramebytes, copy_of::first), t, m, t);
      range_of(copy_at(c, k_imageFramebytes, copy_of::second), t, m, t);
      // The frame-data area is counted once for both views together, while the image bytes are
      // counted twice. The ranges of the single views leave the area out.
      range_of(copy_at(c, k_imageFramebytes, copy_of::both), t, area + m * k_twoViews, t);
    } else {
      range_of(copy_at(c, k_imageFramebytes, copy_of::plain), t, area + m, t);
    }
  }
  if (has_copies(c, k_imageTopOffset)) {
    if (view.m_opening) {
      attribute(copy_at(c, k_imageTopOffset, copy_of::plain));
      attribute(copy_at(c, k_imageTopOffset, copy_of::both));
      for (copy_of which : {copy_of::plain, copy_of::both, copy_of::first})
        range_of(copy_at(c, k_imageTopOffset, which), 0, 0, 0);
    }
    // View 2 may start anywhere up to the end of the joint image, so the limit is the maximum just
    // set above, or 0 if that copy is missing.
    const zyra_property* both = copy_at(c, k_imageFramebytes, copy_of::both);
    range_of(copy_at(c, k_imageTopOffset, copy_of::second), 0, both == nullptr ? 0 : int64_t(both->get_max()), 0);
  }
  if (has_copies(c, k_bufferFramebytes)) {
    attribute(copy_at(c, k_bufferFramebytes, copy_of::plain));
    attribute(copy_at(c, k_bufferFramebytes, copy_of::both));
    if (view.is_multiview()) {
      range_of(copy_at(c, k_bufferFramebytes, copy_of::first), t, m, 1);
      range_of(copy_at(c, k_bufferFramebytes, copy_of::second), t, m, 1);
      range_of(copy_at(c, k_bufferFramebytes, copy_of::both), t, m * k_twoViews, 1);
    } else {
      range_of(copy_at(c, k_bufferFramebytes, copy_of::plain), t, m, 1);
    }
  }
  if (has_copies(c, k_bufferTopOffset)) {
    attribute(copy_at(c, k_bufferTopOffset, copy_of::plain));
    attribute(copy_at(c, k_bufferTopOffset, copy_of::both));
    for (copy_of which : {copy_of::plain, copy_of::both, copy_of::first})
      range_of(copy_at(c, k_bufferTopOffset, which), 0, area + m, 0);
    const zyra_property* both = copy_at(c, k_bufferFramebytes, copy_of::both);
    range_of(copy_at(c, k_bufferTopOffset, copy_of::second), 0, both == nullptr ? 0 : int64_t(both->get_max()), 0);
  }
}

// Stores the sizes of the present region. r is a row and f a frame of the image, and g is the
// delivered image, a whole bundle where frames are bundled; p, q and o are the row, size and image
// offset inside the buffer.
void image_format_group::store_sizes(const format_rules& rules, const region_pair& regions) {
  viewgrab& view = m_context.view;
  const int64_t area = framedata_area(view);
  const int64_t w = regions.region.width;
  const int64_t h = regions.region.height;
  const int64_t r = rules.row_bytes(w);
  const int64_t f = r * h;
  const int64_t bundle = std::max(int_value(m_context.property(prop_index::framebundle_number)), 1);
  for (size_t index : {prop_index::image_width, prop_index::frame_width}) value_of(&at(index), w);
  for (size_t index : {prop_index::image_height, prop_index::frame_height}) value_of(&at(index), h);
  value_of(&at(prop_index::oem_cut_off_image_width), 0);
  value_of(&at(prop_index::oem_cut_off_image_height), 0);
  value_of(&at(prop_index::frame_rowbytes), r);
  value_of(&at(prop_index::frame_framebytes), f);
  const int64_t g = rules.bundleLayout ? f * bundle : f;
  // A bundled image has one frame per row, so its row bytes are a frame's bytes. With r = 4096 and
  // 2048 lines, f is 8388608, and a bundle of 4 makes g 33554432.
  value_of(&at(prop_index::image_rowbytes), rules.bundleLayout ? f : r);
  value_of(&at(prop_index::image_framebytes), area + g);
  if (view.m_opening) value_of(&at(prop_index::image_top_offset_bytes), 0);

  int64_t p = r;
  int64_t q = f;
  int64_t o = 0;
  // Frames that the grabber captures straight into the module's buffers keep its rows there too.
  if (view.supports_userbuffers() || view.is_primarybuffer_mode() || view.can_capturedirect(false)) {
    // Here the buffer holds the grabber's full frame and the image lies inside it, so rows and
    // size come from the full region and the offset leads to the region's first pixel. With p =
    // 4096, y = 10 and 16 bytes for x, o is 40976.
    p = imageformat_transfer_rowbytes(rules.format, regions.full.width);
    q = regions.full.height * p;
    o = regions.region.y * p + imageformat_transfer_rowbytes(rules.format, regions.region.x);
  }
  value_of(&at(prop_index::buffer_rowbytes), p);
  // Applied after the choice above, so the bundle multiplies whichever frame size the buffer uses.
  if (rules.bundleLayout) q *= bundle;
  value_of(&at(prop_index::buffer_framebytes), area + q);
  value_of(&at(prop_index::buffer_top_offset_bytes), o);
  // Needs the final q and o, so it follows the buffer calculation.
  store_byte_copies(area, g, q, o);
  view.store_imageformat(rules.format, regions.full, regions.region, 0).ignore();  // the view keeps what it can
  at(prop_index::buffer_pixel_type).set_value(value_or(m_context.property(prop_index::image_pixel_type), 0));
}

// Stores the per-view sizes. Both offsets of view 2 are read back from the copies of view 1, so
// the byte sizes have to be stored before the offsets.
void image_format_group::store_byte_copies(int64_t area, int64_t g, int64_t q, int64_t o) {
  const group_context& c = m_context;
  const bool opening = c.view.m_opening;
  if (has_copies(c, k_imageFramebytes)) {
    if (is_two_view()) {
      // The joint copy holds both images and one frame-data area; each view's own copy holds its
      // image bytes alone.
      value_of(copy_at(c, k_imageFramebytes, copy_of::both), area + k_twoViews * g);
      value_of(copy_at(c, k_imageFramebytes, copy_of::first), g);
      value_of(copy_at(c, k_imageFramebytes, copy_of::second), g);
    } else {
      value_of(copy_at(c, k_imageFramebytes, copy_of::plain), area + g);
    }
  }
  if (has_copies(c, k_imageTopOffset)) {
    if (opening) {
      for (copy_of which : {copy_of::plain, copy_of::both, copy_of::first})
        value_of(copy_at(c, k_imageTopOffset, which), 0);
    }
    // View 2 starts where the first view's image ends.
    const zyra_property* first = copy_at(c, k_imageFramebytes, copy_of::first);
    int64_t second = first == nullptr ? 0 : int64_t(first->get_value());
    // g covers the whole bundle in this layout, so dividing by the bundle number returns to one
    // frame: with frames of 1000000 bytes and a bundle of 4, view 1 holds 4000000 and view 2
    // starts at 1000000.
    if (c.view.is_bundle_inonebuffer()) second /= std::max(int_value(c.property(prop_index::framebundle_number)), 1);
    value_of(copy_at(c, k_imageTopOffset, copy_of::second), second);
  }
  if (has_copies(c, k_bufferFramebytes)) {
    if (c.view.is_multiview()) {
      // Here the frame-data area is counted per view, unlike in the image copies.
      value_of(copy_at(c, k_bufferFramebytes, copy_of::both), k_twoViews * (area + q));
      value_of(copy_at(c, k_bufferFramebytes, copy_of::first), area + q);
      value_of(copy_at(c, k_bufferFramebytes, copy_of::second), area + q);
    } else {
      value_of(copy_at(c, k_bufferFramebytes, copy_of::plain), area + q);
    }
  }
  if (has_copies(c, k_bufferTopOffset)) {
    for (copy_of which : {copy_of::plain, copy_of::both, copy_of::first})
      value_of(copy_at(c, k_bufferTopOffset, which), o);
    const zyra_property* first = copy_at(c, k_bufferFramebytes, copy_of::first);
    // View 2's image lies at the same offset inside its own part of the buffer: with 8000000 bytes
    // for view 1 and o = 40976 the result is 8040976.
    value_of(copy_at(c, k_bufferTopOffset, copy_of::second), (first == nullptr ? 0 : int64_t(first->get_value())) + o);
  }
}

// The table properties show the copies that are in use. The range and value of IMAGE TOP OFFSET
// BYTES are built only while the list is rebuilt, so only then does it take them from its copy; a
// camera whose image lies inside a larger frame is told its place there, and a later refresh must
// not move the image back to the frame's start.
void image_format_group::copy_back() {
  const group_context& c = m_context;
  const auto take = [&](const byte_copies& copies, bool per_view) {
    const zyra_property* source = copy_at(c, copies, per_view ? copy_of::both : copy_of::plain);
    // A model without this copy keeps what the size methods put into the shown property.
    if (source == nullptr) return;
    zyra_property& shown = at(copies.index);
    if (copies.index != k_imageTopOffset.index || c.view.m_opening) {
      shown.copy_attributes(*source, true);
      return;
    }
    // Read before the copy and written back after it, so the range and value survive whatever
    // copy_attributes does to them.
    const double min = shown.get_min();
    const double max = shown.get_max();
    const double step = shown.get_step();
    const double value = shown.get_value();
    shown.copy_attributes(*source, false);
    shown.set_range(min, max, step);
    shown.set_value(value);
  };
  // The frame-bytes copies decide for their top offset as well; if the offset has no copy, take
  // returns without a change.
  if (has_copies(c, k_imageFramebytes)) {
    take(k_imageFramebytes, is_two_view());
    take(k_imageTopOffset, is_two_view());
  }
  if (has_copies(c, k_bufferFramebytes)) {
    take(k_bufferFramebytes, c.view.is_multiview());
    take(k_bufferTopOffset, c.view.is_multiview());
  }
}

// ---- IMAGE PIXEL TYPE ----

result image_format_group::set(zyra_property& property, int32_t, double value) {
  if (!property.is_writable()) return ZYRAERR_NOTWRITABLE;
  if (!property.is_validvalue(value)) return ZYRAERR_INVALIDPARAM;
  if (property.get_id() != prop_id::image_pixel_type) return ZYRAERR_NOPROPERTYID;
  viewgrab& view = m_context.view;
  const result changed = view.set_datatype(view.pixeltype_to_datatypebit(value));
  // On failure nothing has been raised and the property still shows its old value.
  if (changed.failed()) return changed;
  // The pixel type alters row bytes and may alter the subarray, so both groups are raised. Data
  // reduction and corrections join when the camera's options make them depend on the depth.
  flags<prop_group> raised = prop_group::image_format | prop_group::subarray;
  if (m_context.camera.m_areaOptionBits.has(area_option::extraction_needs_16bit)) raised |= prop_group::data_reduction;
  if (m_context.camera.m_cmdBGO.is_supported()) raised |= prop_group::corrections;
  m_context.changes.raise(raised, raised);
  // Called before the property takes the new value, which is why the pixel type is passed as an
  // argument and not read from the property.
  if (m_context.camera.get_readout_class() == k_readoutClassLineMinimum) apply_readout_line_minimum(value);
  property.set_value(value);
  view.update_capabilities().ignore();  // the capability words follow at the next refresh as well
  return changed;
}

// Readout class 27 needs a longer line at full width with 16 bits.
void image_format_group::apply_readout_line_minimum(double pixel_type) {
  cmd_long& hln = m_context.camera.m_cmdHLN;
  int32_t minimum = k_hlnMinimumPlain;
  if (value_or(m_context.property(prop_index::binning), 1) != 1) {
    minimum = k_hlnMinimumBinned;
  } else if (m_context.camera.m_cmdCAI_H.get_adjustedvalue() == k_sensorWidth4096 &&
             pixel_type == propvalue::image_pixel_type::mono16) {
    minimum = k_hlnMinimumWide16;
  }
  const std::optional<cmd_long::range> present = hln.get_range();
  // Without a range yet the count may grow without limit, one clock at a time.
  const int32_t maximum = present ? std::max(present->max, minimum) : std::numeric_limits<int32_t>::max();
  // A missing or non-positive step is replaced by 1.
  const int32_t step = present && present->step > 0 ? present->step : 1;
  hln.set_range(minimum, maximum, step, minimum);
  // The line count has a part in the timing, so the timing and exposure groups are raised to work
  // out their values again.
  const flags<prop_group> timing = prop_group::timing | prop_group::exposure;
  m_context.changes.raise(timing, timing);
}

}  // namespace zyra
