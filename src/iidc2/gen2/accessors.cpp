// The camera operations the property groups call instead of the register map: each reads or writes
// one feature, turns the answer into what the groups work with, and reports a failure through the
// view's translation of the map's last error. Exposures carry EXPOSURE TIME OFFSET: the camera
// counts its exposure without it, the host with it.
#include <algorithm>
#include <variant>

#include "iidc2/common/feature_choices.h"
#include "iidc2/gen2/view_base.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

// PIXEL SIZE values 8, 12, 14 and 16 as bits of its supported-value word.
constexpr uint32_t k_pixelSizeBits = 0x15100;
// READOUT DIRECTION register values, each with the bit of the view's mask.
struct value_bit {
  // Used as a shift count on the 32-bit supported-value word, so it has to stay below 32.
  uint32_t registerValue;
  uint32_t bit;
};
// The mask bit is not 1 shifted by the register value: register value 8 becomes 0x4 and register
// value 2 becomes 0x10. A new direction therefore needs its own row, with a bit no other row uses.
constexpr value_bit k_readoutDirections[] = {{0, 0x1}, {1, 0x2}, {8, 0x4}, {9, 0x8}, {2, 0x10}, {3, 0x20}};

// A mask of the lowest bits: 4 gives 0xF, 1 gives 0x1. The count has to stay below 32, as a shift
// by the full width is undefined.
constexpr uint32_t first_values(uint32_t count) { return (1u << count) - 1; }

// DEVICE STATUS ALL as the map answers it: 2 for bit 1 with bit 0 clear.
constexpr uint32_t k_statusBusy = 2;

}  // namespace

// Bit n of the word stands for register value n. The capability getters below treat a missing word
// like a word of 0, so either one ends as no capability.
std::optional<uint32_t> viewiidc2base::supported_values(feature_id id) { return reloaded_value_word(*m_regmap, id); }

// The range of a feature by its id alone, for the getters that do not call a range getter of the
// map. Every reason for having no range ends as nullopt, and the caller picks the error code.
std::optional<gen2_range> viewiidc2base::numeric_range(feature_id id) {
  iidc2feature* entry = m_regmap->feature(id);
  // The kind is tested before the load, so an enumerated feature is turned down here and not read
  // as numbers.
  if (entry == nullptr || !entry->present() || entry->kind != IIDC2KIND_NUMERIC) return std::nullopt;
  // Loaded before the range is asked for, as the next call works on this same entry.
  m_regmap->load_numeric_feature(*entry, true);
  const std::optional<iidc2rangeinfo> range = m_regmap->get_numeric_range(*entry);
  if (!range) return std::nullopt;
  return gen2_range{.minimum = range->minimum, .maximum = range->maximum, .step = range->step, .value = range->value};
}

// Empty both when the camera has no such feature and when the map has no value for it. The setters
// and getters take that as 0, which leaves the host's and the camera's exposure equal.
std::optional<double> viewiidc2base::exposure_offset() {
  if (!m_regmap->has(feature_id::exposure_time_offset)) return std::nullopt;
  return m_regmap->get_exposure_time_offset();
}

// ---- Capabilities ----

// Asked only outside capture, by the refreshes.
int32_t viewiidc2base::get_footer_size() {
  // With no footer flags the answer is 0 without asking the map.
  if (m_footerFlags == 0) return 0;
  const std::optional<uint32_t> size = m_regmap->get_footer_size();
  // A size that is missing and a size of 0 both end as 0, so the caller has one value to test for
  // no footer.
  return size.has_value() && *size > 0 ? static_cast<int32_t>(*size) : 0;
}

result viewiidc2base::get_imageformat_caps(uint32_t& caps) {
  // Assigned before the test, so after a failure the caller holds 0 and not its earlier mask. The
  // other mask getters do the same.
  caps = m_regmap->get_image_format_caps();
  return caps != 0 ? result{ZYRA_OK} : translate_error(ZYRAERR_NOTSUPPORT);
}

result viewiidc2base::get_pixelformat_caps(uint32_t& caps) {
  caps = m_regmap->get_pixel_format_caps();
  return caps != 0 ? result{ZYRA_OK} : translate_error(ZYRAERR_NOTSUPPORT);
}

result viewiidc2base::get_pixelsize_caps(uint32_t& caps) {
  // An empty mask is still ZYRA_OK here, unlike in the getters around it, so a caller has to look
  // at caps itself. A supported-value word of 0x11102 gives 0x11100: sizes 8, 12 and 16, with bit
  // 1 dropped.
  caps = supported_values(feature_id::pixel_size).value_or(0) & k_pixelSizeBits;
  return ZYRA_OK;
}

result viewiidc2base::get_readoutdirection_caps(uint32_t& caps) {
  caps = 0;
  const std::optional<uint32_t> values = supported_values(feature_id::readout_direction);
  for (const value_bit& row : k_readoutDirections) {
    // The shift binds tighter than the &, so this tests the single bit of the row's register
    // value. A word of 0x104 has bits 2 and 8 set and gives 0x10 | 0x4 = 0x14. Register values
    // without a row are dropped.
    if (values.has_value() && (*values >> row.registerValue & 1u) != 0) caps |= row.bit;
  }
  return caps != 0 ? result{ZYRA_OK} : translate_error(ZYRAERR_NOTSUPPORT);
}

result viewiidc2base::get_triggermode_caps(uint32_t& caps) {
  const std::optional<uint32_t> word = m_regmap->get_trigger_mode_caps();
  // The map's word is passed on unmasked; no bit is moved or dropped here.
  caps = word.value_or(0);
  return caps != 0 ? result{ZYRA_OK} : translate_error(ZYRAERR_NOTSUPPORT);
}

// Enumerated features whose register values 0 to n - 1 are the view's bits 0 to n - 1.
namespace {
// A free function cannot reach the view's translate_error, so it answers with a plain code, and
// the members calling it replace a failure with the translated one. A word of 0x1D with a count of
// 3 gives 0x5, as bits 3 and 4 lie outside the mask.
result first_values_of(std::optional<uint32_t> values, uint32_t count, uint32_t& caps) {
  caps = values.value_or(0) & first_values(count);
  return caps != 0 ? result{ZYRA_OK} : result{ZYRAERR_NOTSUPPORT};
}
}  // namespace

result viewiidc2base::get_acquiretriggermode_caps(uint32_t& caps) {
  if (first_values_of(supported_values(feature_id::acquire_trigger_mode), 4, caps).succeeded()) return ZYRA_OK;
  return translate_error(ZYRAERR_NOTSUPPORT);
}

// Bundling is offered only where the mode's inquiry word has its gate bit; otherwise only off.
result viewiidc2base::get_framebundlemode_caps(uint32_t& caps) {
  const iidc2feature* entry = m_regmap->feature(feature_id::frame_bundle_mode);
  const bool offered = entry != nullptr && entry->has(inquiry_bit::gate);
  // A count of 1 keeps bit 0 alone: without the gate a word of 0x3 gives 0x1, and a word of 0x2
  // gives 0 and so fails as not supported.
  if (first_values_of(supported_values(feature_id::frame_bundle_mode), offered ? 2 : 1, caps).succeeded()) {
    return ZYRA_OK;
  }
  return translate_error(ZYRAERR_NOTSUPPORT);
}

result viewiidc2base::get_coolerfan_caps(uint32_t& caps) {
  if (first_values_of(supported_values(feature_id::cooler_fan), 2, caps).succeeded()) return ZYRA_OK;
  return translate_error(ZYRAERR_NOTSUPPORT);
}

result viewiidc2base::get_lutenable_caps(uint32_t& caps) {
  if (first_values_of(supported_values(feature_id::lut_enable), 2, caps).succeeded()) return ZYRA_OK;
  return translate_error(ZYRAERR_NOTSUPPORT);
}

result viewiidc2base::get_whitenoise_caps(uint32_t& caps) {
  if (first_values_of(supported_values(feature_id::white_noise_correction_level), 3, caps).succeeded()) {
    return ZYRA_OK;
  }
  return translate_error(ZYRAERR_NOTSUPPORT);
}

result viewiidc2base::get_hdrmode_caps(uint32_t& caps) {
  if (first_values_of(supported_values(feature_id::high_dynamic_range_mode), 2, caps).succeeded()) return ZYRA_OK;
  return translate_error(ZYRAERR_NOTSUPPORT);
}

// The map counts the lines and learns their numbering from the same word.
result viewiidc2base::get_ioline_count(int32_t& count) {
  const std::optional<uint32_t> lines = m_regmap->get_io_line_count();
  // A count of 0 is reported like a missing one, so success means at least one line. The caller's
  // count stays as it was on failure.
  if (!lines.has_value() || *lines == 0) return translate_error(ZYRAERR_NOTSUPPORT);
  count = static_cast<int32_t>(*lines);
  return ZYRA_OK;
}

result viewiidc2base::get_binning_caps(uint32_t& horizontal, uint32_t& vertical) {
  const std::array<uint32_t, 2> caps = m_regmap->get_binning_caps();
  horizontal = caps[0];
  vertical = caps[1];
  // One axis is enough: a camera that bins only horizontally succeeds with vertical at 0, so
  // callers have to test each mask before using it.
  return horizontal != 0 || vertical != 0 ? result{ZYRA_OK} : translate_error(ZYRAERR_NOTSUPPORT);
}

result viewiidc2base::get_imagesize_info(iidc2regionlimits& info) {
  const std::optional<iidc2regionlimits> read = m_regmap->get_image_size_info();
  // The output is assigned after this test, so a failed read leaves the caller's limits untouched.
  // The range getters below keep the same rule.
  if (!read.has_value()) return translate_error(ZYRAERR_NOTSUPPORT);
  info = *read;
  return ZYRA_OK;
}

result viewiidc2base::get_imagearea_limits(iidc2regionlimits& limits) {
  const std::optional<iidc2regionlimits> read = m_regmap->get_image_area_limits();
  if (!read.has_value()) return translate_error(ZYRAERR_NOTSUPPORT);
  limits = *read;
  return ZYRA_OK;
}

result viewiidc2base::get_readoutspeed_list(iidc2regmap::readout_speeds& speeds) {
  const std::optional<iidc2regmap::readout_speeds> list = m_regmap->get_readout_speed_list();
  // Returned without translate_error, so the map's last error has no part in the answer. The
  // cooler status, readout frequency and temperature getters do likewise.
  if (!list.has_value()) return ZYRAERR_NOTSUPPORT;
  speeds = *list;
  return ZYRA_OK;
}

result viewiidc2base::get_coolerstatus_caps(uint32_t& caps) {
  caps = m_regmap->get_cooler_status_caps().value_or(0);
  return caps != 0 ? result{ZYRA_OK} : result{ZYRAERR_NOTSUPPORT};
}

result viewiidc2base::get_timertriggersource_caps(uint32_t& caps, uint32_t timer) {
  caps = m_regmap->get_timer_trigger_source_caps(timer).value_or(0);
  return caps != 0 ? result{ZYRA_OK} : translate_error(ZYRAERR_NOTSUPPORT);
}

result viewiidc2base::get_iolinesource_caps(uint32_t& caps, uint32_t line) {
  caps = m_regmap->get_io_line_source_caps(line).value_or(0);
  return caps != 0 ? result{ZYRA_OK} : translate_error(ZYRAERR_NOTSUPPORT);
}

// ---- Ranges ----

namespace {
// Converts the answers of the map's own range getters; what numeric_range returns is already of
// this type.
gen2_range range_from(const iidc2rangeinfo& info) {
  return {.minimum = info.minimum, .maximum = info.maximum, .step = info.step, .value = info.value};
}
}  // namespace

result viewiidc2base::get_readoutfrequency_range(gen2_range& range) {
  const std::optional<gen2_range> read = numeric_range(feature_id::readout_frequency);
  if (!read.has_value()) return ZYRAERR_NOTSUPPORT;
  range = *read;
  return ZYRA_OK;
}

result viewiidc2base::get_triggerdelay_range(gen2_range& range) {
  const std::optional<iidc2rangeinfo> read = m_regmap->get_trigger_delay_range();
  if (!read.has_value()) return translate_error(ZYRAERR_NOTSUPPORT);
  range = range_from(*read);
  return ZYRA_OK;
}

result viewiidc2base::get_triggeradditional_range(gen2_range& range) {
  const std::optional<iidc2rangeinfo> read = m_regmap->get_trigger_additional_parameter_range();
  if (!read.has_value()) return translate_error(ZYRAERR_NOTSUPPORT);
  range = range_from(*read);
  return ZYRA_OK;
}

result viewiidc2base::get_temperature_range(gen2_range& range) {
  const std::optional<iidc2rangeinfo> read = m_regmap->get_temperature_range();
  if (!read.has_value()) return ZYRAERR_NOTSUPPORT;
  range = range_from(*read);
  return ZYRA_OK;
}

result viewiidc2base::get_timerdelay_range(gen2_range& range, uint32_t timer) {
  const std::optional<iidc2rangeinfo> read = m_regmap->get_timer_delay_range(timer);
  if (!read.has_value()) return translate_error(ZYRAERR_NOTSUPPORT);
  range = range_from(*read);
  return ZYRA_OK;
}

result viewiidc2base::get_timerduration_range(gen2_range& range, uint32_t timer) {
  const std::optional<iidc2rangeinfo> read = m_regmap->get_timer_duration_range(timer);
  if (!read.has_value()) return translate_error(ZYRAERR_NOTSUPPORT);
  range = range_from(*read);
  return ZYRA_OK;
}

// HORIZONTAL LINE NUMBER counts from its offset, where the camera has a readable one.
result viewiidc2base::get_hlinenumber_range(gen2_range& range) {
  const std::optional<iidc2rangeinfo> read = m_regmap->get_horizontal_line_number_range();
  if (!read.has_value()) return translate_error(ZYRAERR_NOTSUPPORT);
  range = range_from(*read);
  // The offset's presence is tested first, so readability is asked only of a camera that has the
  // feature. set_hlinenumber makes the same two tests, and both have to agree or a number read
  // here would be written back shifted.
  if (m_regmap->has(feature_id::horizontal_line_number_offset) &&
      m_regmap->is_horizontal_line_number_offset_readable()) {
    const double offset = m_regmap->get_horizontal_line_number_offset().value_or(0);
    // The step is a distance between two numbers, so the offset does not touch it. With an offset
    // of 10, a camera range of 1 to 2048 becomes 11 to 2058.
    range.minimum += offset;
    range.maximum += offset;
    range.value += offset;
  }
  return ZYRA_OK;
}

result viewiidc2base::get_prehsyncdelay_range(gen2_range& range) {
  const std::optional<gen2_range> read = numeric_range(feature_id::output_prehsync_delay_number);
  if (!read.has_value()) return translate_error(ZYRAERR_NOTSUPPORT);
  range = *read;
  return ZYRA_OK;
}

result viewiidc2base::get_prehsyncpulse_range(gen2_range& range) {
  const std::optional<gen2_range> read = numeric_range(feature_id::output_prehsync_pulse_number);
  if (!read.has_value()) return translate_error(ZYRAERR_NOTSUPPORT);
  range = *read;
  return ZYRA_OK;
}

result viewiidc2base::get_exposuredelay_range(gen2_range& range) {
  const std::optional<gen2_range> read = numeric_range(feature_id::exposure_delay);
  // Hands over ZYRAERR_CAMERAREADFAIL, where the other range getters of this section use
  // ZYRAERR_NOTSUPPORT.
  if (!read.has_value()) return translate_error(ZYRAERR_CAMERAREADFAIL);
  range = *read;
  return ZYRA_OK;
}

result viewiidc2base::set_hlinenumber(double value) {
  double offset = 0;
  if (m_regmap->has(feature_id::horizontal_line_number_offset) &&
      m_regmap->is_horizontal_line_number_offset_readable()) {
    offset = m_regmap->get_horizontal_line_number_offset().value_or(0);
  }
  // The reverse of get_hlinenumber_range: with an offset of 10, the host's 11 is written as 1. A
  // missing offset counts as 0 and the number goes out unchanged.
  if (!m_regmap->set_horizontal_line_number(value - offset)) return translate_error(ZYRAERR_INVALIDPARAM);
  return ZYRA_OK;
}

// ---- Line timing ----

namespace {
// Writes the output only when there is a value. Getters built on it leave the caller's variable
// alone when they return false, so a caller may set a default beforehand.
bool take(const std::optional<double>& read, double& into) {
  if (read.has_value()) into = *read;
  return read.has_value();
}
}  // namespace

bool viewiidc2base::get_linerate_range(gen2_range& range) {
  const std::optional<gen2_range> read = numeric_range(feature_id::acquisition_line_rate);
  // The value is left out and takes its default, overwriting what the caller's range held; the
  // current rate comes from get_linerate. The interval and speed ranges below are filled the same
  // way.
  if (read.has_value()) range = {.minimum = read->minimum, .maximum = read->maximum, .step = read->step};
  return read.has_value();
}
bool viewiidc2base::get_linerate(double& rate) { return take(m_regmap->get_line_rate(), rate); }
bool viewiidc2base::set_linerate(double rate) { return m_regmap->set_line_rate(rate); }

bool viewiidc2base::get_lineinterval_range(gen2_range& range) {
  const std::optional<gen2_range> read = numeric_range(feature_id::acquisition_line_interval);
  if (read.has_value()) range = {.minimum = read->minimum, .maximum = read->maximum, .step = read->step};
  return read.has_value();
}
bool viewiidc2base::get_lineinterval(double& seconds) { return take(m_regmap->get_line_interval(), seconds); }
bool viewiidc2base::set_lineinterval(double seconds) { return m_regmap->set_line_interval(seconds); }

bool viewiidc2base::get_linespeed_range(gen2_range& range) {
  const std::optional<gen2_range> read = numeric_range(feature_id::acquisition_line_speed);
  if (read.has_value()) range = {.minimum = read->minimum, .maximum = read->maximum, .step = read->step};
  return read.has_value();
}
bool viewiidc2base::get_linespeed(double& speed) { return take(m_regmap->get_line_speed(), speed); }
bool viewiidc2base::set_linespeed(double speed) { return m_regmap->set_line_speed(speed); }

// The scale as last loaded: the duration of one line, where lines time the frame.
double viewiidc2base::get_frameinterval_scale() { return m_regmap->get_frame_interval_scale().value_or(1); }

bool viewiidc2base::get_lineperiod_divisor(double& divisor) {
  return take(m_regmap->get_line_period_denominator(), divisor);
}

// ---- Values ----

result viewiidc2base::get_device_binning(int32_t& horizontal, int32_t& vertical) {
  const std::optional<double> h = m_regmap->get_value(feature_id::binning_horizontal);
  const std::optional<double> v = m_regmap->get_value(feature_id::binning_vertical);
  // Both factors have to be there before either output is assigned, so the caller never gets one
  // new and one old factor.
  if (!h.has_value() || !v.has_value()) return translate_error(ZYRAERR_NOTSUPPORT);
  horizontal = static_cast<int32_t>(*h);
  vertical = static_cast<int32_t>(*v);
  // A 0 on either axis resets both, so 2 by 0 becomes 1 by 1 and no caller receives a factor of 0.
  if (horizontal == 0 || vertical == 0) horizontal = vertical = 1;
  return ZYRA_OK;
}

// In LINE and TDI modes the exposure is the line interval, over the region's lines in TDI.
result viewiidc2base::get_exposure_range(gen2_range& range) {
  const int32_t mode = get_sensor_mode();
  const bool lineMode = mode == propvalue::sensor_mode::line || mode == propvalue::sensor_mode::tdi;
  // With the quirk set, LINE and TDI take the path of the other modes below and use the exposure
  // time register and its offset.
  if (lineMode && !m_quirkFlags.has(gen2_quirk::exposure_from_exposure_time)) {
    const std::optional<iidc2rangeinfo> line = m_regmap->get_line_interval_range();
    if (!line.has_value()) return ZYRAERR_NOTSUPPORT;
    range = {.minimum = line->minimum, .maximum = line->maximum, .step = line->step, .value = line->value};
    if (mode == propvalue::sensor_mode::tdi) {
      // The step is scaled as well, since one step of the interval moves the exposure by a step on
      // each line. With 100 lines, an interval from 10 to 50 microseconds in steps of 1 becomes an
      // exposure from 1000 to 5000 in steps of 100.
      const double lines = m_regionDataHeight;
      range.minimum *= lines;
      range.maximum *= lines;
      range.step *= lines;
      range.value *= lines;
    }
    // Leaves before the offset is added: EXPOSURE TIME OFFSET belongs to the exposure time
    // register, not to the line interval.
    return ZYRA_OK;
  }
  const std::optional<iidc2rangeinfo> exposure = m_regmap->get_exposure_time_range();
  if (!exposure.has_value()) return translate_error(ZYRAERR_CAMERAREADFAIL);
  range = {
      .minimum = exposure->minimum, .maximum = exposure->maximum, .step = exposure->step, .value = exposure->value};
  // Moves the limits and the value into the host's count and leaves the step alone. With an offset
  // of 2 microseconds, 10 to 1000 becomes 12 to 1002.
  if (const std::optional<double> offset = exposure_offset()) {
    range.minimum += *offset;
    range.maximum += *offset;
    range.value += *offset;
  }
  return ZYRA_OK;
}

result viewiidc2base::set_exposure_time(double seconds, bool reload) {
  // From the host's count to the camera's: 10 ms with an offset of 2 ms is written as 8 ms, and
  // get_exposure_time adds the 2 ms back. Changing the sign in one of them alone would move the
  // exposure at each write and read back.
  const double camera = seconds - exposure_offset().value_or(0);
  if (!m_regmap->set_exposure_time(camera, reload)) return translate_error(ZYRAERR_INVALIDVALUE);
  return ZYRA_OK;
}

result viewiidc2base::get_exposure_time(double& seconds) {
  const std::optional<double> camera = m_regmap->get_exposure_time();
  if (!camera.has_value()) return translate_error(ZYRAERR_CAMERAREADFAIL);
  seconds = *camera + exposure_offset().value_or(0);
  return ZYRA_OK;
}

// The parameter goes in as the request and comes out as what the camera holds, in the host's
// count. If the write fails it keeps the request; if only the read fails it also keeps the
// request, though the camera has already taken the new exposure.
result viewiidc2base::set_exposure_time_readback(double& seconds, bool reload) {
  if (const result set = set_exposure_time(seconds, reload); set.failed()) return set;
  return get_exposure_time(seconds);
}

result viewiidc2base::get_exposure_element(uint32_t element, double& seconds) {
  const std::optional<double> camera = m_regmap->get_exposure_time_element(element);
  if (!camera.has_value()) return translate_error(ZYRAERR_CAMERAREADFAIL);
  // There is one offset for the whole camera, so every element gets the same one added.
  seconds = *camera + exposure_offset().value_or(0);
  return ZYRA_OK;
}

result viewiidc2base::set_exposure_element(uint32_t element, double seconds, bool reload) {
  const double camera = seconds - exposure_offset().value_or(0);
  if (!m_regmap->set_exposure_time_element(camera, element, reload)) return translate_error(ZYRAERR_INVALIDVALUE);
  return ZYRA_OK;
}

// Reads back the same element it wrote; the other elements are not asked for. On failure the
// parameter still holds the request, as in set_exposure_time_readback.
result viewiidc2base::set_exposure_element_readback(uint32_t element, double& seconds, bool reload) {
  if (const result set = set_exposure_element(element, seconds, reload); set.failed()) return set;
  return get_exposure_element(element, seconds);
}

bool viewiidc2base::get_frame_interval(double& seconds) { return take(m_regmap->get_frame_interval(), seconds); }

bool viewiidc2base::get_min_frame_interval(double& seconds) {
  return take(m_regmap->get_min_frame_interval(), seconds);
}

bool viewiidc2base::get_sensor_readout_time(double& seconds) {
  return take(m_regmap->get_sensor_readout_time(), seconds);
}

bool viewiidc2base::get_exposuredelay(double& seconds) { return take(m_regmap->get_exposure_delay(), seconds); }

// ---- Tests ----

bool viewiidc2base::offers_progressive_or_dls() {
  const zyra_property& mode = property_at(prop_index::sensor_mode);
  // Readability comes first, so an unreadable sensor mode answers false without its list of values
  // being consulted.
  return mode.is_readable() && (mode.is_validvalue(propvalue::sensor_mode::progressive) ||
                                mode.is_validvalue(propvalue::sensor_mode::dual_light_sheet));
}

bool viewiidc2base::offers_roiswitching() {
  const zyra_property& mode = property_at(prop_index::sensor_mode);
  return mode.is_readable() && mode.is_validvalue(propvalue::sensor_mode::roi_switching);
}

bool viewiidc2base::is_syncreadout_trigger() {
  int32_t type = 0;
  // A trigger type that cannot be read counts as no syncreadout trigger, and the caller cannot
  // tell the two apart.
  if (get_triggertype(type).failed()) return false;
  return type == iidc2_trigger_type::external_syncreadout || type == iidc2_trigger_type::masterpulse_syncreadout;
}

// Compared as a whole and not masked, since the map has already folded the status bits into one
// answer. Any answer other than 2 counts as not busy.
bool viewiidc2base::is_device_busy() { return m_regmap->get_device_status() == k_statusBusy; }

bool viewiidc2base::has_lut() { return m_regmap->has_lut_enable(); }

bool viewiidc2base::has_extraction() { return m_regmap->has_extraction_mode(); }

bool viewiidc2base::has_conversion_factor() { return m_regmap->has_conversion_factor(); }

bool viewiidc2base::has_conversion_factor2() { return m_regmap->has_conversion_factor2(); }

}  // namespace zyra
