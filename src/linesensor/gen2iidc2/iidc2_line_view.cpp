#include "linesensor/gen2iidc2/iidc2_line_view.h"

#include "base/whole_number.h"
#include "bridge/grab_object.h"
#include "iidc2/common/attribute_words.h"
#include "iidc2/common/binning_value.h"
#include "iidc2/common/camera_versions.h"
#include "viewcore/device_values.h"

namespace zyra {

namespace {

namespace pi = prop_index;

// Values of BINNING from 100 on pair a horizontal and a vertical factor.
constexpr int32_t k_pairedBinningFrom = 100;

line_limits limits_of(const iidc2rangeinfo& range) { return {range.minimum, range.maximum, range.step}; }

}  // namespace

viewxline2iidc2::~viewxline2iidc2() { m_regmap.reset(); }

bool viewxline2iidc2::identify_camera(int32_t /*flags*/) {
  if (m_grabber == nullptr) return false;
  m_regmap = std::make_unique<iidc2regmap>(*m_grabber, get_regmap_options());
  return true;
}

bool viewxline2iidc2::is_line_or_tdi_mode() {
  const int32_t mode = get_sensor_mode();
  return mode == line_sensor_mode::line || mode == line_sensor_mode::tdi;
}

std::optional<line_limits> viewxline2iidc2::reloaded_range(feature_id id) {
  iidc2feature* entry = m_regmap->feature(id);
  if (entry == nullptr) return std::nullopt;
  m_regmap->reload(*entry);
  std::optional<iidc2rangeinfo> range = m_regmap->get_numeric_range(*entry);
  if (!range) return std::nullopt;
  return limits_of(*range);
}

std::optional<double> viewxline2iidc2::read_value(feature_id id) { return m_regmap->get_value(id); }

bool viewxline2iidc2::write_value(feature_id id, double value) {
  iidc2feature* entry = m_regmap->feature(id);
  return entry != nullptr && m_regmap->set_real(*entry, value);
}

std::optional<line_limits> viewxline2iidc2::get_lineinterval_limits() {
  if (!is_line_or_tdi_mode()) {
    // The frame interval as loaded: the camera's own changes since show at the next reload.
    const iidc2feature* entry = m_regmap->feature(feature_id::acquisition_frame_interval);
    if (entry == nullptr) return std::nullopt;
    std::optional<iidc2rangeinfo> range = m_regmap->get_numeric_range(*entry);
    if (!range) return std::nullopt;
    return limits_of(*range);
  }
  const zyra_property* bundle = m_properties.device(pi::sensor_mode_line_bundle_height);
  if (bundle == nullptr || !bundle->is_readable()) return std::nullopt;
  std::optional<line_limits> interval = get_lineinterval_range();
  if (!interval) return std::nullopt;
  line_limits limits{interval->minimum * bundle->get_min(), interval->maximum * bundle->get_max(), interval->step};
  if (std::optional<double> averaging = readable_value(m_properties, pi::line_averaging)) {
    limits.minimum *= *averaging;
    limits.maximum *= *averaging;
  }
  return limits;
}

std::optional<double> viewxline2iidc2::get_lineinterval_effective() {
  if (!is_line_or_tdi_mode()) return read_value(feature_id::acquisition_frame_interval);
  std::optional<double> bundle = readable_value(m_properties, pi::sensor_mode_line_bundle_height);
  if (!bundle) return std::nullopt;
  std::optional<double> interval = get_lineinterval();
  if (!interval) return std::nullopt;
  const double averaging = readable_value(m_properties, pi::line_averaging).value_or(1.0);
  return truncated_int(*bundle) * averaging * *interval;
}

std::optional<line_limits> viewxline2iidc2::get_linerate_range() {
  return reloaded_range(feature_id::acquisition_line_rate);
}
std::optional<line_limits> viewxline2iidc2::get_lineinterval_range() {
  return reloaded_range(feature_id::acquisition_line_interval);
}
std::optional<line_limits> viewxline2iidc2::get_linespeed_range() {
  return reloaded_range(feature_id::acquisition_line_speed);
}

std::optional<double> viewxline2iidc2::get_linerate() { return read_value(feature_id::acquisition_line_rate); }
std::optional<double> viewxline2iidc2::get_lineinterval() { return read_value(feature_id::acquisition_line_interval); }
std::optional<double> viewxline2iidc2::get_linespeed() { return read_value(feature_id::acquisition_line_speed); }

bool viewxline2iidc2::set_linerate(double value) { return write_value(feature_id::acquisition_line_rate, value); }
bool viewxline2iidc2::set_lineinterval(double value) {
  return write_value(feature_id::acquisition_line_interval, value);
}
bool viewxline2iidc2::set_linespeed(double value) { return write_value(feature_id::acquisition_line_speed, value); }

// The interval grid counts a value within a thousandth of a step above a point as on it, and an
// option whose count of points is 0 leaves the value at its place.
result viewxline2iidc2::step_line_interval(double& value, int32_t option, bool rate_flag, bool snapping) {
  std::optional<line_limits> grid = get_lineinterval_range();
  if (!grid) return ZYRAERR_NOTSUPPORT;
  return query_on_grid(value_grid::over_or_point(grid->minimum, grid->maximum, grid->step), value, option,
                       {.onPointDivisor = k_thousandthOfAStep,
                        .reciprocal = rate_flag,
                        .placesBelow = rate_flag && snapping,
                        .zeroCountStays = true});
}

void viewxline2iidc2::get_currentbinning(int32_t& horizontal, int32_t& vertical) {
  if (readable_equals(m_properties, pi::binning_independent, propvalue::off_on::on)) {
    horizontal = current_int(m_properties, pi::binning_horz);
    vertical = current_int(m_properties, pi::binning_vert);
  } else {
    const std::array<int32_t, 2> factors = split_binning_value(current_int(m_properties, pi::binning));
    horizontal = factors[0];
    vertical = factors[1];
  }
  if (horizontal == 0 || vertical == 0) horizontal = vertical = 1;
  // A camera that bins down by 1 alone takes a single factor across only, as the binning setter
  // writes it; the frame is then as high as the camera sends it.
  if (bins_across_only() && current_int(m_properties, pi::binning) < k_pairedBinningFrom) vertical = 1;
}

result viewxline2iidc2::release_frame_ring(footer_ring& ring) {
  if (m_grabber != nullptr) m_grabber->clear_transferbuffer().ignore();  // the ring is freed either way
  ring.release();
  return ZYRA_OK;
}

}  // namespace zyra

namespace zyra {
namespace {

// The identity LUT: input and output over the camera's 14-bit range, in the first bank.
constexpr iidc2lutpoint k_identityLut[] = {{.input = 0, .output = 0}, {.input = 0x3FFF, .output = 0x3FFF}};
constexpr int32_t k_firstLutBank = 1;
// The stamp block the camera embeds in a frame carries a marker.
constexpr int32_t k_markedStampMode = 2;

// Computed from the regions and the format, never written by a host.
constexpr uint32_t k_figureProperties[] = {
    prop_index::image_width,      prop_index::image_height,           prop_index::image_rowbytes,
    prop_index::image_framebytes, prop_index::image_top_offset_bytes, prop_index::frame_width,
    prop_index::frame_height,     prop_index::frame_rowbytes,         prop_index::frame_framebytes,
    prop_index::buffer_rowbytes,  prop_index::buffer_framebytes,      prop_index::buffer_top_offset_bytes,
};

}  // namespace

result viewxline2iidc2::keep_limited_version(std::span<const char* const> versions) {
  if (m_grabber == nullptr) return ZYRA_OK;
  return apply_limited_version({.regmap = *m_regmap,
                                .grabber = *m_grabber,
                                .cameraVersion = m_textCameraVersion != nullptr ? m_textCameraVersion : "",
                                .newestFirst = versions,
                                .digitVersionsOnly = true});
}

result viewxline2iidc2::write_identity_lut() {
  if (!m_regmap->has_lut_enable()) return ZYRA_OK;
  return m_regmap->set_lut_segments(k_firstLutBank, k_identityLut, true) ? result{ZYRA_OK}
                                                                         : result{ZYRAERR_INVALIDPARAM};
}

void viewxline2iidc2::finish_sensor_info() {
  write_identity_lut().ignore();  // a camera that refuses it keeps its own curve
  if (const std::optional<uint32_t> items = m_regmap->get_footer_inquiry()) m_footerBits = *items;
  m_stampMode = k_markedStampMode;
  if (zyra_property* depth = m_properties.device(prop_index::bit_per_channel)) {
    depth->set_attribute(iidc2_attr::device_fixed);
    depth->clear_accessflags();
  }
  if (zyra_property* colour = m_properties.device(prop_index::colortype)) {
    colour->set_attribute(iidc2_attr::readable);
    colour->clear_accessflags();
  }
  for (const uint32_t index : k_figureProperties)
    if (zyra_property* property = m_properties.device(index)) property->set_attribute(iidc2_attr::figure);
}

}  // namespace zyra
