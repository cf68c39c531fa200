// The parts of the image format group that both IIDC2 line-sensor views build from the camera's
// pixel capabilities: COLORTYPE and the bit depths BIT PER CHANNEL offers, which the CoaXPress
// view writes to the camera through its orientation group.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "base/whole_number.h"
#include "iidc2/common/attribute_words.h"
#include "iidc2/common/subarray_geometry.h"
#include "linesensor/gen2iidc2/coax_line_view.h"
#include "linesensor/gen2iidc2/iidc2_line_view.h"
#include "linesensor/gen2iidc2/usb_line_view.h"
#include "linesensor/gen2iidc2/zigzag_geometry.h"
#include "viewcore/device_values.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/image_format_group.h"

namespace zyra {
namespace {

namespace pi = prop_index;

// Data types of the older calls that hold eight bits a sample.
constexpr uint32_t k_eightBitTypes[] = {0x1, 0x400, 0x40000};
constexpr int32_t k_imagePixelMono12 = 3;
// The deeper sizes PIXEL SIZE can offer, each at its own bit of the first capability word.
constexpr int32_t k_deepSizes[] = {12, 14, 16};
constexpr int32_t k_eightBits = 8;
constexpr int32_t k_twelveBits = 12;

// A list of one entry is shown, of more the host chooses; the largest is the default.
void offer(zyra_property& property, const std::vector<int32_t>& values) {
  property.set_attribute(values.size() > 1 ? iidc2_attr::device_choice : iidc2_attr::device_fixed);
  property.clear_accessflags();
  property.set_valuelist(values);
  if (!values.empty()) property.set_default(property.get_max());
}

}  // namespace

void viewxline2iidc2::offer_pixel_depths() {
  if (zyra_property* colour = m_properties.device(pi::colortype)) {
    colour->clear_valuelist();
    std::vector<int32_t> colours;
    if (m_regmap->get_pixel_coding_caps() != 0) colours.push_back(propvalue::colortype::b_w);
    offer(*colour, colours);
  }
  zyra_property* depth = m_properties.device(pi::bit_per_channel);
  if (depth == nullptr) return;
  const uint32_t sizes = m_regmap->get_pixel_size_caps();
  depth->clear_valuelist();
  std::vector<int32_t> depths;
  const uint32_t datatype = m_datatype.load();
  if (std::find(std::begin(k_eightBitTypes), std::end(k_eightBitTypes), datatype) != std::end(k_eightBitTypes)) {
    depths.push_back(k_eightBits);
  } else if (readable_equals(m_properties, pi::image_pixel_type, k_imagePixelMono12)) {
    depths.push_back(k_twelveBits);
  } else {
    for (int32_t size : k_deepSizes)
      if ((sizes & (1u << size)) != 0) depths.push_back(size);
  }
  offer(*depth, depths);
}

}  // namespace zyra

namespace zyra {
namespace {

namespace pi = prop_index;

constexpr flags<prop_attr2> k_elementsPerChannel = prop_attr2::view_elements;
// IMAGE WIDTH and IMAGE TOP OFFSET BYTES have elements for two channels; more count as two.
constexpr int32_t k_channelElements = 2;
// Bit 2 of the camera's footer items: it writes a stamp the host sets.
constexpr uint32_t k_footerCameraStamp = 0x4;
// OUTPUT DATA OPERATION 2: each block delivers its own width.
constexpr int32_t k_blocksAligned = 2;
// Rows of packed 12-bit pixels grow by three bytes for every two pixels.
constexpr int32_t k_packedRowBytes = 3;

void show(zyra_property* property, double value) {
  if (property != nullptr && property->is_readable()) property->set_value(value, 0, true);
}

void offer_block_element(zyra_property* property, int32_t block, int64_t min, int64_t max, int64_t initial) {
  if (property == nullptr) return;
  property->set_attribute(iidc2_attr::device_fixed);
  if (block == 0) {
    property->change_attribute2(prop_attr2::array_first, prop_attr2::array_further);
  } else {
    property->change_attribute2(prop_attr2::array_further, prop_attr2::array_first);
  }
  property->set_longrange(saturated_int(min), saturated_int(max), 1);
  property->set_default(static_cast<double>(initial));
}

}  // namespace

format_bytes viewxline2iidc2::device_format_bytes() {
  imageformat device{};
  get_device_pixelformat(device).ignore();  // every field is set even when the device says nothing
  return describe_format(device, k_packedRowBytes);
}

// Only the camera stamp is the host's to set, on the USB 3 view; the camera keeps it, so no group
// changes with it.
result viewxline2iidc2::set_imageformat_property(zyra_property& property, uint32_t, double value) {
  if (is_coaxial()) return ZYRAERR_NOTIMPLEMENT;
  if (!property.is_writable()) return ZYRAERR_NOTWRITABLE;
  if (!property.is_validvalue(value)) return ZYRAERR_INVALIDPARAM;
  if (&property != m_properties.device(pi::image_camera_stamp)) return ZYRAERR_INVALIDPROPERTY;
  if (!m_regmap->set_camera_stamp(value)) return ZYRAERR_CAMERAWRITEFAIL;
  property.set_value(value, 0, true);
  return ZYRA_OK;
}

// A camera that writes a stamp the host chooses offers it within the camera's range.
void viewxline2iidc2::update_camera_stamp(bool values, bool attributes) {
  zyra_property* stamp = m_properties.device(pi::image_camera_stamp);
  if (stamp == nullptr || !m_opening) return;
  if (attributes && (m_footerBits & k_footerCameraStamp) != 0) {
    const std::optional<iidc2rangeinfo> range = m_regmap->get_camera_stamp_range();
    if (range) {
      const auto lo = static_cast<int64_t>(std::min(range->minimum, range->maximum));
      const auto hi = static_cast<int64_t>(std::max(range->minimum, range->maximum));
      stamp->set_attribute(iidc2_attr::device_choice);
      stamp->clear_accessflags();
      stamp->set_longrange(saturated_int(lo), saturated_int(hi), 1);
      const double current = m_regmap->get_camera_stamp().value_or(static_cast<double>(lo));
      stamp->set_default(std::clamp(current, static_cast<double>(lo), static_cast<double>(hi)));
    }
  }
  if (values) {
    if (const std::optional<double> current = m_regmap->get_camera_stamp()) show(stamp, std::trunc(*current));
  }
}

// The USB 3 camera reads out its channels side by side: each channel's width and where its bytes
// begin in the row.
void viewxline2usb::update_layout_parts(bool values, bool attributes) {
  zyra_property* width = m_properties.device(pi::image_width);
  zyra_property* offset = m_properties.device(pi::image_top_offset_bytes);
  if (m_gainChannels < 2 || width == nullptr || offset == nullptr) return;
  const int32_t channels = std::min(m_gainChannels, k_channelElements);
  const format_bytes bytes = device_format_bytes();
  if (attributes) {
    for (zyra_property* property : {width, offset}) {
      property->change_attribute2(k_elementsPerChannel, {});
      property->set_elementcount(channels);
      if (m_opening && property->elements().empty()) m_properties.create_array_elements(*property, channels);
    }
    const int64_t share = truncated_int(width->get_max()) / channels;
    for (const std::unique_ptr<zyra_property>& element : width->elements()) {
      element->set_attribute(iidc2_attr::figure);
      element->set_longrange(0, saturated_int(share), 1);
    }
    for (const std::unique_ptr<zyra_property>& element : offset->elements()) {
      element->set_attribute(iidc2_attr::figure);
      element->set_longrange(0, saturated_int(bytes.row_bytes(share)), 1);
    }
  }
  if (!values) return;
  const bool subarray = readable_equals(m_properties, pi::subarray_mode, propvalue::off_on::on);
  const zyra_property* hsize = m_properties.device(pi::subarray_hsize);
  int32_t h = 1;
  int32_t v = 1;
  get_currentbinning(h, v);
  int64_t before = 0;
  for (int32_t channel = 0; channel < channels; ++channel) {
    const auto slot = static_cast<size_t>(channel);
    int64_t pixels = truncated_int(width->get_value()) / channels;
    if (subarray && hsize != nullptr && slot < hsize->elements().size())
      pixels = truncated_int(hsize->elements()[slot]->get_value()) / divisor_of(h);
    if (slot < width->elements().size()) width->elements()[slot]->set_value(static_cast<double>(pixels), 0, true);
    if (slot < offset->elements().size()) offset->elements()[slot]->set_value(static_cast<double>(before), 0, true);
    before += bytes.row_bytes(pixels);
  }
}

// The blocks of a zigzag sensor: where each block's bytes begin in the line, and where its pixels
// lie on the sensor at the camera's binning.
void viewxline2coax::update_layout_parts(bool values, bool attributes) {
  if (!m_regmap->has(feature_id::zigzag_sensor_configuration_selector) || m_zigzag.units < 1) return;
  const int32_t blocks = std::min(m_zigzag.units, zigzag_geometry::max_units);
  const int32_t width = m_zigzag.blockWidth;
  const int32_t lines = m_unitHeight;
  const std::optional<std::array<int32_t, 2>> binning = m_regmap->get_binning();
  const int32_t hb = binning ? divisor_of((*binning)[0]) : 1;
  const int32_t vb = binning ? divisor_of((*binning)[1]) : 1;
  const bool aligned = readable_equals(m_properties, pi::output_data_operation, k_blocksAligned);
  const format_bytes bytes = device_format_bytes();
  const auto element = [this](uint32_t first, int32_t k) {
    return m_properties.device(first + static_cast<uint32_t>(k));
  };
  if (m_opening && attributes) {
    if (zyra_property* count = m_properties.device(pi::number_of_imageblock)) {
      count->set_attribute(iidc2_attr::device_fixed);
      count->set_longrange(blocks, blocks, 0);
      count->set_default(blocks);
    }
    const int64_t line = int64_t{blocks} * width;
    const int64_t sample = (bytes.format.code & pixelcode::sample_bits_mask) > 8 ? 2 : 1;
    for (int32_t k = 0; k < blocks; ++k) {
      offer_block_element(element(pi::imageblock_first_bytes_offset, k), k, 0, sample * (line - 1),
                          int64_t{k} * width * sample);
      offer_block_element(element(pi::imageblock_actual_xpos, k), k, 0, line - 1, 0);
      offer_block_element(element(pi::imageblock_actual_ypos, k), k, 0, line - 1, 0);
      offer_block_element(element(pi::imageblock_actual_xsize, k), k, 1, line, width);
      offer_block_element(element(pi::imageblock_actual_ysize, k), k, 1, lines, lines);
    }
  }
  if (!values) return;
  if (m_opening) show(m_properties.device(pi::number_of_imageblock), blocks);
  const size_t row = zigzag_row(vb);
  int64_t offset = 0;
  for (int32_t k = 0; k < blocks; ++k) {
    const auto unit = static_cast<size_t>(k);
    show(element(pi::imageblock_first_bytes_offset, k), static_cast<double>(offset));
    // While the view opens the position counts in unbinned lines, afterwards in the camera's.
    const int32_t ypos = m_zigzag.positionY[row][unit];
    show(element(pi::imageblock_actual_ypos, k), m_opening ? int64_t{vb} * ypos : ypos);
    if (m_opening) {
      show(element(pi::imageblock_actual_xpos, k), zigzag_block_xpos(m_zigzag, unit, hb));
      show(element(pi::imageblock_actual_xsize, k), width);
      show(element(pi::imageblock_actual_ysize, k), lines);
    }
    offset += bytes.row_bytes(zigzag_block_width(m_zigzag, unit, hb, aligned));
  }
}

}  // namespace zyra
