// The feature groups both IIDC2 line-sensor views share: the sensor mode the camera's image
// format puts it in, with the bundle height of its line and TDI modes, and the image format
// group, which lays a frame out from the views' limits, regions and pixel format.
#include <algorithm>
#include <vector>

#include "base/whole_number.h"
#include "iidc2/common/attribute_words.h"
#include "linesensor/gen2iidc2/iidc2_line_view.h"
#include "linesensor/gen2iidc2/mode_records.h"
#include "viewcore/device_values.h"
#include "viewcore/toolkit/image_format_group.h"
#include "viewcore/toolkit/setter_guard.h"

namespace zyra {
namespace {

namespace pi = prop_index;

// The frame format type of each sensor mode, and the image-format capability that offers it.
struct mode_format_row {
  int32_t sensorMode;
  int32_t formatType;
  uint32_t capability;
};
constexpr mode_format_row k_modeFormats[] = {
    {line_sensor_mode::area, mode_format::area_type, mode_format::area_cap},
    {line_sensor_mode::line, mode_format::line_type, mode_format::line_cap},
    {line_sensor_mode::tdi, mode_format::tdi_type, mode_format::tdi_cap},
};

// FOOTER FORMAT capabilities: register value 0 (no stamp layout) and 8 (the little-endian one).
constexpr uint32_t k_footerCapPlain = 0x1;
constexpr uint32_t k_footerCapLittle = 0x2;
constexpr int32_t k_footerTypeLittle = 2;
// Footer items of FOOTER INQ ALL.
constexpr uint32_t k_footerTimeStamp = 0x1;
constexpr uint32_t k_footerFrameStamp = 0x2;
// The property is written whatever value it holds.
constexpr flags<prop_attr2> k_writeAlways = flags<prop_attr2>::from_word(0x20000000);
// Rows of packed 12-bit pixels grow by three bytes for every two pixels.
constexpr int32_t k_packedRowStep = 3;

std::optional<int32_t> sensor_mode_of_format(int32_t formatType) {
  for (const mode_format_row& row : k_modeFormats)
    if (row.formatType == formatType) return row.sensorMode;
  return std::nullopt;
}

void show(zyra_property* property, double value) {
  if (property != nullptr) property->set_value(value, 0, true);
}

int32_t bits_of_type(int32_t type) {
  switch (type) {
    case 1:
      return 8;
    case 2:
    case 3:
      return 12;
    case 5:
      return 14;
    default:
      return 16;
  }
}

}  // namespace

// The modes the camera's image formats offer, and the one its current format is in. The first
// pass also keeps that mode as the driver's word, which the groups after it read while the view
// opens.
result viewxline2iidc2::update_sensormode_group(const group_changes& changes) {
  zyra_property* mode = m_properties.device(pi::sensor_mode);
  if (mode == nullptr) return ZYRA_OK;
  // The modes are the camera's for good; none is switched while a capture runs.
  if (!changes.attributes.none() && m_opening) {
    // A camera that cannot tell its formats runs in its area format.
    const uint32_t caps = m_regmap->get_image_format_caps();
    std::vector<int32_t> modes;
    for (const mode_format_row& row : k_modeFormats)
      if (((caps != 0 ? caps : mode_format::area_cap) & row.capability) != 0) modes.push_back(row.sensorMode);
    mode->clear_valuelist();
    mode->set_attribute(modes.size() > 1 ? iidc2_attr::read_write : iidc2_attr::readable);
    mode->clear_accessflags();
    mode->set_valuelist(modes);
    if (is_coaxial()) {
      const std::optional<int32_t> format = m_regmap->get_image_format();
      mode->set_default(format ? sensor_mode_of_format(*format).value_or(line_sensor_mode::area)
                               : line_sensor_mode::area);
    }
  }
  if (!changes.values.none()) {
    if (const std::optional<int32_t> format = m_regmap->get_image_format()) {
      const int32_t current = sensor_mode_of_format(*format).value_or(line_sensor_mode::area);
      show(mode, current);
      if (m_opening) m_driverWord = current;
    }
  }
  update_readout_direction(changes);
  update_multi_line_sensor(changes);
  update_bundle_height(changes);
  // A bundle of lines counts only where the sensor delivers lines.
  if (zyra_property* bundle = m_properties.device(pi::sensor_mode_line_bundle_height);
      bundle != nullptr && bundle->is_readable() && !changes.values.none())
    bundle->set_effective(is_line_or_tdi_mode());
  return ZYRA_OK;
}

// A value the property holds already is taken at once, unless the property asks to be written
// whatever it holds; any other is stored first and put back when the camera refuses it.
result viewxline2iidc2::set_sensormode_property(zyra_property& property, uint32_t, double value) {
  ZYRA_TRY(check_valid(property, value));
  const bool always = !(property.get_attribute2() & k_writeAlways).none();
  if (!always && truncated_int(value) == truncated_int(property.get_value())) return ZYRA_OK;
  value_rollback undo{property};
  property.set_value(value, 0, true);
  result written = ZYRAERR_UNREACH;
  if (&property == m_properties.device(pi::sensor_mode)) {
    written = switch_sensor_mode(truncated_int(value));
  } else if (&property == m_properties.device(pi::sensor_mode_line_bundle_height)) {
    written = set_bundle_height(truncated_int(value));
  } else if (&property == m_properties.device(pi::readout_direction)) {
    written = write_readout_direction(truncated_int(value));
  } else {
    written = write_other_sensormode_property(property, value);
  }
  if (written.failed()) return written;
  undo.dismiss();
  return ZYRA_OK;
}

result viewxline2iidc2::update_imageformat_group(const group_changes& changes) {
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  if (!values && !attributes) return ZYRA_OK;
  update_capabilities().ignore();
  update_pixeltype_values(values, attributes).ignore();  // a view without pixel types keeps none
  const int32_t bits = bits_of_type(pixel_format_type());
  if (m_opening) update_footer_and_stamps(values, attributes);
  // The layout first: it keeps the data type of the format the camera sends, which the bit
  // depths offered follow.
  update_image_format(
      *this, values, attributes,
      {.bitDepth = bits, .packedRowStep = k_packedRowStep, .bufferRowsAsImage = true, .fixedOutput = false});
  if (attributes) {
    offer_pixel_depths();
    if (const int32_t channels = channel_count_shown(); channels > 0) {
      if (zyra_property* count = m_properties.device(pi::number_of_channel)) {
        count->set_attribute(iidc2_attr::readable);
        const int32_t offered[] = {channels};
        count->set_valuelist(offered);
      }
    }
  }
  if (values) {
    show(m_properties.device(pi::colortype), propvalue::colortype::b_w);
    show(m_properties.device(pi::bit_per_channel), bits);
    if (const int32_t channels = channel_count_shown(); channels > 0)
      show(m_properties.device(pi::number_of_channel), channels);
  }
  update_camera_stamp(values, attributes);
  update_layout_parts(values, attributes);
  return ZYRA_OK;
}

// The footer layout and the stamp producers are set once, when the view opens.
void viewxline2iidc2::update_footer_and_stamps(bool values, bool attributes) {
  zyra_property* footer = m_properties.device(pi::image_footer_format);
  if (footer != nullptr && attributes) {
    if (const std::optional<uint32_t> caps = m_regmap->get_footer_format_caps()) {
      std::vector<int32_t> formats;
      if ((*caps & k_footerCapPlain) != 0) formats.push_back(propvalue::image_footer_format::none);
      if (!is_coaxial() && (*caps & k_footerCapLittle) != 0)
        formats.push_back(propvalue::image_footer_format::z50117_50u_52);
      if (!formats.empty()) {
        footer->set_attribute(iidc2_attr::figure);
        footer->set_valuelist(formats);
      }
    }
  }
  if (footer != nullptr && values && footer->is_readable()) {
    if (const std::optional<int32_t> type = m_regmap->get_footer_format()) {
      const bool little = !is_coaxial() && *type == k_footerTypeLittle;
      show(footer, little ? propvalue::image_footer_format::z50117_50u_52 : propvalue::image_footer_format::none);
    }
  }
  const auto producer = [&](uint32_t item) {
    if (!stamps_from_camera()) return propvalue::time_stamp_producer::none;
    return (m_footerBits & item) != 0 ? propvalue::time_stamp_producer::imaging_device
                                      : propvalue::time_stamp_producer::zyra_module;
  };
  const std::pair<uint32_t, uint32_t> producers[] = {{pi::time_stamp_producer, k_footerTimeStamp},
                                                     {pi::frame_stamp_producer, k_footerFrameStamp}};
  for (const auto& [index, item] : producers) {
    zyra_property* property = m_properties.device(index);
    if (property == nullptr) continue;
    if (attributes) {
      property->set_attribute(iidc2_attr::readable);
      const int32_t offered[] = {producer(item)};
      property->set_valuelist(offered);
    }
    if (values) show(property, producer(item));
  }
}

int32_t viewxline2iidc2::pixel_format_type() {
  if (const int32_t cached = cached_pixel_type(); cached > 0) return cached;
  return m_regmap->get_pixel_format().value_or(4);
}

// The groups this view does not offer yet answer as a group without properties.
result viewxline2iidc2::update_linedelay_group(const group_changes&) { return ZYRA_OK; }
result viewxline2iidc2::set_linedelay_property(zyra_property&, uint32_t, double) { return ZYRAERR_NOTIMPLEMENT; }

}  // namespace zyra
