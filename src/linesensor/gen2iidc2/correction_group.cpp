// The image processing the IIDC2 line sensors do in the camera: line averaging, the image filter,
// the intensity LUT and gamma, edge enhancement, the sensor-gap correction and, on the CoaXPress
// camera, the zigzag alignment of its output. The camera's capabilities shape the properties once,
// when the view opens; their values are read then, and afterwards only what the sensor mode or the
// binning can change is read again.
#include <algorithm>
#include <vector>

#include "base/whole_number.h"
#include "iidc2/common/attribute_words.h"
#include "iidc2/common/correction_choices.h"
#include "linesensor/gen2iidc2/coax_line_view.h"
#include "linesensor/gen2iidc2/gain_calibration_rules.h"
#include "linesensor/gen2iidc2/iidc2_line_view.h"
#include "linesensor/gen2iidc2/model_settings.h"
#include "linesensor/gen2iidc2/usb_line_view.h"
#include "viewcore/device_values.h"

namespace zyra {
namespace {

namespace pi = prop_index;

constexpr int32_t k_off = propvalue::off_on::off;
constexpr int32_t k_on = propvalue::off_on::on;

// INTENSITY LUT MODE: THROUGH (1) or PAGE (2); its pages 1 to 4 are the camera's banks 0 to 3.
constexpr int32_t k_lutThrough = 1;
constexpr int32_t k_lutPage = 2;
constexpr int32_t k_lutPages = 4;
// IMAGE FILTER: THROUGH (0) or PATTERN 1 (1), as the camera numbers them.
constexpr int32_t k_filterThrough = 0;
constexpr int32_t k_filterPattern = 1;
// ADVANCED EDGE ENHANCEMENT LEVEL 1 to 4.
constexpr int32_t k_edgeLevels = 4;
// OUTPUT DATA OPERATION: the sensor's zigzag lines as read (RAW) or aligned.
constexpr int32_t k_raw = propvalue::output_data_operation::raw;
constexpr int32_t k_aligned = propvalue::output_data_operation::aligned;
constexpr int32_t k_normalIntensity = 1;  // OUTPUT INTENSITY NORMAL
// The LUT switch and the gamma take their time in the camera.
constexpr int32_t k_lutTimeoutMs = 15000;
// Register-map types of the processing method: averaging off (1) or on (3).
constexpr int32_t k_notAveraging = 1;
constexpr int32_t k_averaging = 3;

constexpr flags<prop_attr> k_realReadWrite = flags<prop_attr>::from_word(0x830000);
constexpr flags<prop_attr> k_realReadOnly = flags<prop_attr>::from_word(0x810000);
// Writing OUTPUT DATA OPERATION lays the frame out anew: format, binning and trigger follow.
constexpr flags<prop_group> k_zigzagChanges = prop_group::image_format | prop_group::subarray | prop_group::trigger;

flags<prop_attr> list_access(size_t entries, size_t writableFrom = 2) {
  return entries >= writableFrom ? iidc2_attr::read_write : iidc2_attr::readable;
}

// A switch's list from the types the camera offers: type 1 for value 0, type 2 for value 1.
std::vector<int32_t> switch_choices(std::optional<uint32_t> caps, int32_t first = k_off, int32_t second = k_on) {
  std::vector<int32_t> list;
  if (caps && (*caps & 0x1) != 0) list.push_back(first);
  if (caps && (*caps & 0x2) != 0) list.push_back(second);
  return list;
}

void offer(zyra_property* property, const std::vector<int32_t>& list, size_t writableFrom = 2) {
  property->set_attribute(list_access(list.size(), writableFrom));
  property->set_valuelist(list);
}

void show(zyra_property* property, double value) {
  if (property != nullptr && property->is_readable()) property->set_value(value, 0, true);
}

// A switch read from the camera as OFF (1) or ON (2); any other answer leaves the property.
void show_switch(zyra_property* property, std::optional<int32_t> type) {
  if (type == k_off || type == k_on) show(property, *type);
}

}  // namespace

void viewxline2iidc2::update_processing(bool values, bool attributes) {
  if (m_opening && attributes) publish_processing();
  if (m_opening && values) read_processing_values();
  update_zigzag_output(values, attributes);
  if (attributes) {
    const int32_t lutMode = current_int(m_properties, pi::intensity_lut_mode);
    if (zyra_property* page = m_properties.device(pi::intensity_lut_page); page && page->is_readable())
      page->set_effective(lutMode == k_lutPage);
    if (zyra_property* gamma = m_properties.device(pi::intensity_gamma); gamma && gamma->is_readable())
      gamma->set_effective(lutMode != k_lutThrough);
    const std::optional<int32_t> intensity = readable_int(m_properties, pi::output_intensity);
    const bool edges = !intensity || *intensity == k_normalIntensity;
    for (uint32_t index : {pi::advanced_edge_enhancement_mode, pi::advanced_edge_enhancement_level})
      if (zyra_property* edge = m_properties.device(index); edge && edge->is_readable()) edge->set_effective(edges);
    if (zyra_property* gap = m_properties.device(pi::sensor_gap_correct_mode);
        gap && m_regmap->has(feature_id::sensor_gap_correction))
      offer(gap, switch_choices(m_regmap->get_sensor_gap_correction_caps()));
  }
  if (values) update_gap_correction();
}

// What the camera offers, once.
void viewxline2iidc2::publish_processing() {
  if (zyra_property* averaging = m_properties.device(pi::line_averaging)) {
    const std::optional<iidc2rangeinfo> range = m_regmap->get_averaging_number_range();
    if (m_regmap->get_processing_method_support() && range) {
      averaging->set_attribute(range->minimum < range->maximum ? iidc2_attr::read_write : iidc2_attr::readable);
      averaging->set_valuelist(line_averaging_choices(range->minimum, range->maximum, range->step));
      averaging->clear_busyflag();
    }
  }
  if (zyra_property* filter = m_properties.device(pi::image_filter); filter && !is_coaxial()) {
    if (m_regmap->has(feature_id::image_filter_mode)) {
      offer(filter, switch_choices(m_regmap->get_image_filter_mode_caps(), k_filterThrough, k_filterPattern));
      filter->set_default(k_filterThrough);
    }
  }
  zyra_property* lutMode = m_properties.device(pi::intensity_lut_mode);
  if (lutMode != nullptr && m_regmap->has_lut_enable()) {
    offer(lutMode, switch_choices(m_regmap->get_lut_enable_caps(), k_lutThrough, k_lutPage));
    lutMode->set_default(k_lutThrough);
    lutMode->clear_busyflag();
  }
  zyra_property* page = m_properties.device(pi::intensity_lut_page);
  if (page != nullptr && lutMode != nullptr && lutMode->is_readable() && m_regmap->has(feature_id::lut_bank_selector)) {
    const std::vector<int32_t> pages = correction_choices(m_regmap->get_lut_bank_caps().value_or(0), k_lutPages);
    offer(page, pages);
    page->set_default(1);
    page->clear_busyflag();
  }
  if (zyra_property* gamma = m_properties.device(pi::intensity_gamma)) {
    if (const std::optional<iidc2rangeinfo> range = m_regmap->get_gamma_range()) {
      const double lo = std::min(range->minimum, range->maximum);
      const double hi = std::max(range->minimum, range->maximum);
      gamma->set_attribute(lo < hi ? k_realReadWrite : k_realReadOnly);
      gamma->set_range(lo, hi, range->step);
      gamma->set_default(std::clamp(range->value, lo, hi));
      gamma->clear_busyflag();
    }
  }
  zyra_property* edgeMode = m_properties.device(pi::advanced_edge_enhancement_mode);
  if (edgeMode != nullptr && m_regmap->has(feature_id::advanced_edge_enhancement_mode)) {
    offer(edgeMode, switch_choices(m_regmap->get_edge_enhancement_mode_caps()));
    zyra_property* level = m_properties.device(pi::advanced_edge_enhancement_level);
    if (level != nullptr && edgeMode->is_readable())
      offer(level, correction_choices(m_regmap->get_edge_enhancement_level_caps().value_or(0), k_edgeLevels));
  }
}

// The camera's values, as the view opens; an unreadable page or level shows the first, an
// unreadable filter its default.
void viewxline2iidc2::read_processing_values() {
  if (zyra_property* averaging = m_properties.device(pi::line_averaging); averaging && averaging->is_readable()) {
    if (const std::optional<int32_t> method = m_regmap->get_processing_method()) {
      if (*method != k_averaging) {
        averaging->set_value(1, 0, true);
      } else if (const std::optional<double> count = m_regmap->get_averaging_number()) {
        averaging->set_value(*count, 0, true);
      }
    }
  }
  if (zyra_property* filter = m_properties.device(pi::image_filter); filter && filter->is_readable() && !is_coaxial()) {
    const std::optional<int32_t> type = m_regmap->get_image_filter_mode();
    filter->set_value(type == 2 ? k_filterPattern : (type == 1 ? k_filterThrough : filter->get_default()), 0, true);
  }
  if (zyra_property* lutMode = m_properties.device(pi::intensity_lut_mode); lutMode && lutMode->is_readable())
    show_switch(lutMode, m_regmap->get_lut_enable());
  if (zyra_property* page = m_properties.device(pi::intensity_lut_page); page && page->is_readable()) {
    const std::optional<int32_t> bank = m_regmap->get_lut_bank();
    page->set_value(bank && *bank >= 1 && *bank <= k_lutPages ? *bank : 1, 0, true);
  }
  if (const std::optional<double> gamma = m_regmap->get_gamma()) show(m_properties.device(pi::intensity_gamma), *gamma);
  show_switch(m_properties.device(pi::advanced_edge_enhancement_mode), m_regmap->get_edge_enhancement_mode());
  if (zyra_property* level = m_properties.device(pi::advanced_edge_enhancement_level); level && level->is_readable()) {
    const std::optional<uint32_t> read = m_regmap->get_edge_enhancement_level();
    level->set_value(read && *read >= 1 && *read <= k_edgeLevels ? *read : 1, 0, true);
  }
}

// OUTPUT DATA OPERATION is the CoaXPress camera's, and counts in its TDI mode only; it is built
// again whenever the sensor can run as an area sensor.
void viewxline2iidc2::update_zigzag_output(bool values, bool attributes) {
  zyra_property* output = m_properties.device(pi::output_data_operation);
  if (output == nullptr || !is_coaxial()) return;
  const zyra_property* mode = m_properties.device(pi::sensor_mode);
  const bool rebuild = m_opening || (mode != nullptr && mode->is_validvalue(line_sensor_mode::area));
  if (rebuild && attributes && m_regmap->has_zigzag_correction()) {
    offer(output, switch_choices(m_regmap->get_zigzag_correction_caps(), k_raw, k_aligned));
    output->clear_accessflags();
    output->clear_busyflag();
  }
  if (rebuild && values) {
    const std::optional<int32_t> type = m_regmap->get_zigzag_correction();
    if (type == 1 || type == 2) show(output, type == 2 ? k_aligned : k_raw);
  }
  if (attributes && output->is_readable())
    output->set_effective(current_int(m_properties, pi::sensor_mode) == line_sensor_mode::tdi);
}

// SENSOR GAP CORRECT MODE shows the camera's switch. A camera that drops it when its binning
// changes gets the value it opened with, or the host last set, written back at binning 1.
void viewxline2iidc2::update_gap_correction() {
  zyra_property* gap = m_properties.device(pi::sensor_gap_correct_mode);
  if (gap == nullptr || !gap->is_readable()) return;
  const std::optional<int32_t> type = m_regmap->get_sensor_gap_correction();
  if (type != k_off && type != k_on) return;
  if (!rewrites_gap_correction()) {
    show(gap, *type);
    return;
  }
  if (m_opening) {
    show(gap, *type);
    m_gapCorrectionKept = *type;
    return;
  }
  const int32_t kept = m_gapCorrectionKept;
  if (current_int(m_properties, pi::binning) == 1 && kept != *type) {
    show(gap, set_sensorgapcorrect_mode(kept).failed() ? *type : kept);
    return;
  }
  show(gap, *type);
}

// ---- the CoaXPress view's own correction property ----

result viewxline2iidc2::write_zigzag_output(zyra_property& property, double value) {
  const int32_t type = truncated_int(value) == k_aligned ? 2 : 1;
  if (!m_regmap->set_zigzag_correction(type)) return ZYRAERR_CAMERAWRITEFAIL;
  property.set_value(value, 0, true);
  m_changes.raise(k_zigzagChanges);
  return ZYRA_OK;
}

// ---- the USB 3 view's image-processing setters ----

result viewxline2usb::set_lineaveraging(int32_t count) {
  if (count < 1) return ZYRAERR_INVALIDPARAM;
  if (count == 1) {
    if (!m_regmap->set_processing_method(k_notAveraging)) return ZYRAERR_INVALIDPARAM;
  } else {
    if (current_int(m_properties, pi::line_averaging) == 1 && !m_regmap->set_processing_method(k_averaging))
      return ZYRAERR_INVALIDPARAM;
    if (!m_regmap->set_averaging_number(count)) {
      if (current_int(m_properties, pi::line_averaging) == 1)
        static_cast<void>(m_regmap->set_processing_method(k_notAveraging));
      return ZYRAERR_INVALIDPARAM;
    }
  }
  m_changes.raise(prop_group::timing);
  return ZYRA_OK;
}

result viewxline2usb::set_imagefilter(int32_t type) {
  if (type != k_filterThrough && type != k_filterPattern) return ZYRAERR_INVALIDVALUE;
  return m_regmap->set_image_filter_mode(type + 1) ? ZYRA_OK : ZYRAERR_INVALIDPARAM;
}

result viewxline2usb::set_intensitylut(zyra_property* property, double value) {
  const int32_t type = truncated_int(value);
  if (property == m_properties.device(pi::intensity_lut_mode)) {
    if (type != k_lutThrough && type != k_lutPage) return ZYRAERR_INVALIDVALUE;
    return m_regmap->set_lut_enable(type, k_lutTimeoutMs) ? ZYRA_OK : ZYRAERR_INVALIDPARAM;
  }
  if (property == m_properties.device(pi::intensity_lut_page)) {
    if (type < 1 || type > k_lutPages) return ZYRAERR_INVALIDVALUE;
    return m_regmap->set_lut_bank(type) ? ZYRA_OK : ZYRAERR_INVALIDPARAM;
  }
  return ZYRAERR_INVALIDPROPERTY;
}

result viewxline2usb::set_intensitygamma(double value) {
  return m_regmap->set_value(feature_id::gamma, value, k_lutTimeoutMs) ? ZYRA_OK : ZYRAERR_INVALIDVALUE;
}

result viewxline2usb::set_sensorgapcorrect_mode(int32_t type) {
  if (type != k_off && type != k_on) return ZYRAERR_INVALIDVALUE;
  if (!m_regmap->set_sensor_gap_correction(type)) return ZYRAERR_INVALIDVALUE;
  m_gapCorrectionKept = type;
  return ZYRA_OK;
}

result viewxline2usb::set_edgeenhancement(zyra_property* property, int32_t type) {
  if (property == m_properties.device(pi::advanced_edge_enhancement_mode)) {
    if (type != k_off && type != k_on) return ZYRAERR_INVALIDVALUE;
    return m_regmap->set_edge_enhancement_mode(type) ? ZYRA_OK : ZYRAERR_INVALIDPARAM;
  }
  if (property == m_properties.device(pi::advanced_edge_enhancement_level)) {
    if (type < 1 || type > k_edgeLevels) return ZYRAERR_INVALIDVALUE;
    return m_regmap->set_edge_enhancement_level(static_cast<uint32_t>(type)) ? ZYRA_OK : ZYRAERR_INVALIDPARAM;
  }
  return ZYRAERR_INVALIDPROPERTY;
}

bool viewxline2usb::rewrites_gap_correction() const { return (m_usbFlags & usb_model_flag::gap_correction) != 0; }

}  // namespace zyra
