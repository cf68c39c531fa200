// Camera steps that take several features, or features and the view's properties, at once: the
// combined trigger type of the three trigger properties, the BINNING choices with the legacy
// binning bits, and the device subarray the capture reads.
#include <algorithm>
#include <cmath>
#include <vector>

#include "iidc2/common/attribute_words.h"
#include "iidc2/gen2/view_base.h"
#include "viewcore/property.h"
#include "viewcore/property_catalogue.h"
#include "viewcore/property_ids.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

namespace sensor = propvalue::sensor_mode;
namespace source = propvalue::trigger_source;
namespace mode = propvalue::trigger_mode;

struct mode_record_row {
  int32_t sensorMode;
  size_t record;
};
constexpr mode_record_row k_modeRecords[] = {
    {sensor::progressive, 1},
    {sensor::dual_light_sheet, 2},
    {sensor::split_view, 3},
    {sensor::line, 4},
    {sensor::tdi, 5},
    {sensor::photon_number_resolving, 6},
    {sensor::selected_lines, 7},
    {sensor::roi_switching, 8},
};

// The binning factors of the capability masks, with the legacy function flag of each.
struct binning_row {
  uint32_t cap;
  int32_t factor;
  uint32_t functionFlag;
};
constexpr binning_row k_binnings[] = {{0x1, 1, 0}, {0x2, 2, 0x2}, {0x4, 4, 0x4}, {0x8, 8, 0x8}};
// A TDI camera that bins only down its lines: 1 x 2 and 1 x 4 are BINNING 102 and 104.
constexpr binning_row k_lineBinnings[] = {{0x1, 1, 0}, {0x2, 102, 0}, {0x4, 104, 0}};

// Words of the image size information: the largest width and height.
constexpr size_t k_maxWidthWord = 4;
constexpr size_t k_maxHeightWord = 9;

}  // namespace

size_t modesettings_index_of(int32_t sensorMode) {
  for (const mode_record_row& row : k_modeRecords) {
    if (row.sensorMode == sensorMode) return row.record;
  }
  return 0;
}

size_t viewiidc2base::modesettings_index(int32_t sensorMode) {
  return modesettings_index_of(sensorMode > 0 ? sensorMode : get_sensor_mode());
}

result viewiidc2base::update_binning_values(bool apply) {
  m_legacyCaps = 0;
  uint32_t horizontal = 0;
  uint32_t vertical = 0;
  if (const result caps = get_binning_caps(horizontal, vertical); caps.failed()) return caps;
  std::vector<int32_t> values;
  if (get_sensor_mode() == sensor::tdi && horizontal != vertical) {
    for (const binning_row& row : k_lineBinnings) {
      if ((vertical & row.cap) != 0) values.push_back(row.factor);
    }
  } else {
    for (const binning_row& row : k_binnings) {
      if ((horizontal & row.cap) == 0) continue;
      values.push_back(row.factor);
      m_legacyCaps |= row.functionFlag;
    }
  }
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  if (!apply) return ZYRA_OK;
  if (values.empty()) values.push_back(1);
  zyra_property& binning = property_at(prop_index::binning);
  binning.set_attribute(values.size() < 2 ? iidc2_attr::device_fixed : iidc2_attr::device_choice);
  binning.clear_accessflags();
  binning.set_valuelist(values);
  return ZYRA_OK;
}

bool viewiidc2base::get_image_maxsize(int32_t& width, int32_t& height) {
  iidc2regionlimits info{};
  if (get_imagesize_info(info).failed()) {
    width = height = 0;
    return false;
  }
  width = static_cast<int32_t>(info[k_maxWidthWord]);
  height = static_cast<int32_t>(info[k_maxHeightWord]);
  return true;
}

// The subarray the host set, in binned pixels; the whole image while opening or without one.
bool viewiidc2base::get_device_subarray(std::array<int32_t, 4>& subarray) {
  if (!m_opening && is_readable(prop_index::subarray_mode) &&
      value_of(prop_index::subarray_mode) != propvalue::off_on::off) {
    const zyra_property& hpos = property_at(prop_index::subarray_hpos);
    const zyra_property& hsize = property_at(prop_index::subarray_hsize);
    const zyra_property& vpos = property_at(prop_index::subarray_vpos);
    const zyra_property& vsize = property_at(prop_index::subarray_vsize);
    for (const zyra_property* each : {&hpos, &hsize, &vpos, &vsize}) {
      if (!each->is_validvalue(each->get_value())) return false;
    }
    if (hpos.get_value() + hsize.get_value() > hsize.get_max()) return false;
    if (vpos.get_value() + vsize.get_value() > vsize.get_max()) return false;
    int32_t h = 1;
    int32_t v = 1;
    get_currentbinning(h, v);
    subarray = {hpos.get_int() / h, vpos.get_int() / v, hsize.get_int() / h, vsize.get_int() / v};
    return true;
  }
  int32_t width = 0;
  int32_t height = 0;
  const bool known = get_image_maxsize(width, height);
  subarray = {0, 0, width, height};
  return known;
}

bool viewiidc2base::is_progressive_or_dls() {
  const int32_t current = get_sensor_mode();
  return current == sensor::progressive || current == sensor::dual_light_sheet;
}

// ---- Trigger ----

bool viewiidc2base::supports_trigger(int32_t sourceValue, int32_t modeValue) {
  uint32_t caps = 0;
  if (get_triggermode_caps(caps).failed()) return false;
  return trigger_supported(caps, sourceValue, modeValue);
}

// An internal trigger that runs as a software start reads back as internal.
result viewiidc2base::get_triggertype(int32_t& type) {
  const std::optional<int32_t> read = m_regmap->get_trigger_mode();
  if (!read.has_value()) return translate_error(ZYRAERR_CAMERAREADFAIL);
  type = *read;
  const bool softwareStart =
      type == iidc2_trigger_type::software_start || type == iidc2_trigger_type::software_start_own;
  if (softwareStart && m_quirkFlags.has(gen2_quirk::internal_as_software_start) && is_triggersource_internal()) {
    type = iidc2_trigger_type::internal;
  }
  return ZYRA_OK;
}

// Zeros stand for the values the host asked for last.
iidc2_trigger_request viewiidc2base::trigger_request_for(int32_t sourceValue, int32_t modeValue, int32_t activeValue) {
  const auto requested = [this](uint32_t index) { return static_cast<int32_t>(property_at(index).get_aux_value()); };
  uint32_t caps = 0;
  const bool offered = get_triggermode_caps(caps).succeeded();
  return {.source = sourceValue != 0 ? sourceValue : requested(prop_index::trigger_source),
          .mode = modeValue != 0 ? modeValue : requested(prop_index::trigger_mode),
          .active = activeValue != 0 ? activeValue : requested(prop_index::trigger_active),
          .currentMode = value_of(prop_index::trigger_mode),
          .caps = offered ? std::optional<uint32_t>{caps} : std::nullopt};
}

// A camera with its own software start takes its own types; an idle internal trigger runs as a
// software start where the options ask for it.
result viewiidc2base::apply_trigger(int32_t sourceValue, int32_t modeValue, int32_t activeValue) {
  iidc2_trigger_request request = trigger_request_for(sourceValue, modeValue, activeValue);
  request.rule = {
      .internalAsSoftwareStart = m_quirkFlags.has(gen2_quirk::internal_as_software_start) && !is_capturing(),
      .ownSoftwareSource = m_softTriggerKind == soft_trigger_kind::own};
  const result written = write_trigger_type(*m_regmap, request);
  return written.failed() ? translate_error(ZYRAERR_INVALIDPARAM) : result{ZYRA_OK};
}

// ---- HDR, timing figures and the pre-sync delay ----

// A camera whose HIGH DYNAMIC RANGE MODE the host's property does not write is told what the host
// chose, where the camera lets it be written.
result viewiidc2base::apply_hdrmode() {
  const zyra_property& mode = property_at(prop_index::high_dynamic_range_mode);
  if (!mode.is_readable() || mode.is_writable()) return ZYRA_OK;
  iidc2feature* hdr = m_regmap->feature(feature_id::high_dynamic_range_mode);
  if (hdr == nullptr || !hdr->present()) return ZYRA_OK;
  m_regmap->reload(*hdr);
  if (!hdr->has(inquiry_bit::writable)) return ZYRA_OK;
  const bool on = mode.get_int() == propvalue::off_on::on;
  if (!m_regmap->set_int(*hdr, on ? 1 : 0)) return translate_error(ZYRAERR_INVALIDPARAM);
  m_changes.raise(prop_group::contrast_gain);
  return ZYRA_OK;
}

// The invalid exposure period is the camera's exposure delay; the global exposure waits the
// readout too where the trigger or the exposure leaves no room for it.
void viewiidc2base::update_timing_properties(bool values, bool attributes) {
  if (!values && !attributes) return;
  double readout = 0;
  if (!get_sensor_readout_time(readout)) return;
  gen2_range delayRange;
  double delay = 0;
  if (get_exposuredelay_range(delayRange).succeeded()) delay = m_regmap->get_exposure_delay().value_or(0);
  show_timing_properties(values, attributes, readout, delay);
}

void viewiidc2base::show_timing_properties(bool values, bool attributes, double readout, double delay) {
  zyra_property& invalid = property_at(prop_index::timing_invalid_exposure_period);
  zyra_property& global = property_at(prop_index::timing_global_exposure_delay);
  if (attributes) {
    invalid.set_attribute(iidc2_attr::figure);
    invalid.set_rangenostep(0, delay);
    if (property_at(prop_index::timing_exposure).is_validvalue(propvalue::timing_exposure::rolling)) {
      global.set_attribute(iidc2_attr::figure);
      global.set_rangenostep(0, delay + readout);
    }
  }
  if (!values) return;
  if (invalid.is_readable()) invalid.set_value(delay, 0, true);
  if (!global.is_readable()) return;
  bool waitsReadout = false;
  if (is_edge_or_level_trigger()) {
    waitsReadout = value_of(prop_index::trigger_global_exposure) == propvalue::trigger_global_exposure::delayed;
  } else {
    waitsReadout = !is_trigger_combination_valid() || property_at(prop_index::exposure_time).get_value() > readout;
  }
  global.set_value(waitsReadout ? delay + readout : delay, 0, true);
}

// The output's pre-sync delay covers the lines between one frame's start and the next: what the
// frame interval leaves beyond exposure and readout when running free, the trigger delay else.
result viewiidc2base::apply_prehsync(const zyra_property& changed, double value) {
  if (!uses_hline_timing()) return ZYRAERR_UNREACH;
  double readout = 0;
  get_sensor_readout_time(readout);
  const double line = get_frameinterval_scale();
  if (&changed != &property_at(prop_index::internal_frame_interval)) {
    value = property_at(prop_index::internal_frame_interval).get_value();
  }
  const std::optional<prehsync_counts> counts = read_prehsync_counts();
  if (!counts.has_value()) return translate_error(ZYRAERR_INVALIDPARAM);
  const auto [delayRange, count, base] = *counts;
  double slack = 0;
  if (is_freerun()) {
    double exposure = property_at(prop_index::exposure_time).get_value();
    if (is_readable(prop_index::exposure_time)) exposure -= exposure_offset().value_or(0);
    const int64_t lines = m_quirkFlags.has(gen2_quirk::extra_presync_line) ? base + 1 : base;
    const double frame = static_cast<double>(lines) * line + exposure + readout;
    double shortest = 0;
    slack = get_min_frame_interval(shortest) && value <= shortest ? 0 : std::max(0.0, value - frame);
  } else {
    if (!is_triggersource_external() && !is_triggersource_software() && !is_triggersource_masterpulse()) {
      return ZYRAERR_UNREACH;
    }
    if (&changed == &property_at(prop_index::internal_line_interval) ||
        &changed == &property_at(prop_index::internal_line_speed)) {
      return ZYRA_OK;
    }
    slack = is_triggersource_software() ? 0 : property_at(prop_index::trigger_delay).get_value();
  }
  if (line <= 0) return ZYRAERR_INVALIDPARAM;  // a line of no duration sets no count
  return write_prehsync(delayRange, count, base, slack, line);
}

std::optional<viewiidc2base::prehsync_counts> viewiidc2base::read_prehsync_counts() {
  prehsync_counts counts;
  if (get_prehsyncdelay_range(counts.range).failed()) return std::nullopt;
  counts.pulses = static_cast<int64_t>(property_at(prop_index::output_trigger_pre_hsync_count).get_value());
  counts.least = std::max(static_cast<int64_t>(counts.range.minimum), counts.pulses);
  return counts;
}

// The delay in whole lines that cover the slack, from the least count on, and the pulse count; a
// refused pulse count puts the camera's old delay back.
result viewiidc2base::write_prehsync(const gen2_range& delayRange, int64_t count, int64_t base, double slack,
                                     double line) {
  const double extra = std::ceil(slack / line - 0.01);
  const double delay = std::min(delayRange.maximum, static_cast<double>(base) + extra);
  const std::optional<double> oldDelay = m_regmap->get_output_prehsync_delay();
  if (!m_regmap->set_output_prehsync_delay(delay)) return translate_error(ZYRAERR_INVALIDPARAM);
  if (!m_regmap->set_output_prehsync_pulse(static_cast<double>(count))) {
    const result refused = translate_error(ZYRAERR_INVALIDPARAM);  // before the put-back's own traffic
    if (oldDelay.has_value()) m_regmap->set_output_prehsync_delay(*oldDelay);
    return refused;
  }
  return ZYRA_OK;
}

// ---- Subarray rectangle ----

// The camera's image rectangle follows the host's subarray; it is written only when it differs.
result viewiidc2base::apply_subarray_rect() {
  if (!has_extrapixeltype()) return ZYRA_OK;
  int32_t h = 1;
  int32_t v = 1;
  if (get_device_binning(h, v).failed()) h = v = 1;
  subarraylimits limits{};
  if (get_subarray_limits(limits, h, v).succeeded()) {
    zyra_property& hpos = property_at(prop_index::subarray_hpos);
    zyra_property& hsize = property_at(prop_index::subarray_hsize);
    if (limits.h_size.step == 0) {
      hpos.set_longrange(0, 0, 0);
      hsize.set_longrange(limits.h_size.max, limits.h_size.max, 0);
    } else {
      hpos.set_longrange(0, limits.h_size.max - limits.h_size.step, limits.h_position.step);
      hsize.set_longrange(limits.h_size.min, limits.h_size.max, limits.h_size.step);
      const auto down = [](double x, double step) { return step > 0 ? std::floor(x / step) * step : x; };
      const auto up = [](double x, double step) { return step > 0 ? std::ceil(x / step) * step : x; };
      hpos.set_value(down(hpos.get_value(), limits.h_position.step), 0, true);
      hsize.set_value(up(hsize.get_value(), limits.h_size.step), 0, true);
    }
  }
  if (const result applied = apply_subarray(); applied.code() < 0) return applied;
  return write_device_rect();
}

// IMAGE SIZE as the device subarray, written only when the camera holds another rectangle.
result viewiidc2base::write_device_rect() {
  std::array<int32_t, 4> subarray{};
  if (!get_device_subarray(subarray)) return ZYRAERR_INVALIDSUBARRAY;
  const iidc2rect wanted{.hpos = static_cast<uint32_t>(subarray[0]),
                         .hsize = static_cast<uint32_t>(subarray[2]),
                         .vpos = static_cast<uint32_t>(subarray[1]),
                         .vsize = static_cast<uint32_t>(subarray[3])};
  if (const std::optional<iidc2rect> current = m_regmap->get_image_rect()) {
    iidc2rect held = *current;
    held.vsize = std::max(held.vsize, m_regmap->stored_line_count());
    if (held == wanted) return ZYRA_OK;
  }
  if (!m_regmap->set_image_rect(wanted)) return translate_error(ZYRAERR_INVALIDSUBARRAY);
  return ZYRA_OK;
}

// ---- Frame and line interval limits ----

bool viewiidc2base::get_frameinterval_range(gen2_range& range) {
  if (is_writable(prop_index::internal_frame_rate) || is_writable(prop_index::internal_frame_interval)) {
    const zyra_property& exposureTime = property_at(prop_index::exposure_time);
    const double exposure = exposureTime.get_value() - exposure_offset().value_or(0);
    double readout = 0;
    get_sensor_readout_time(readout);
    const double line = get_frameinterval_scale();
    gen2_range delay;
    if (get_prehsyncdelay_range(delay).failed()) delay = {};
    const double extra = m_quirkFlags.has(gen2_quirk::extra_presync_line) ? 1 : 0;
    range = {.minimum = (extra + delay.minimum) * line + readout + exposure,
             .maximum = (extra + delay.maximum) * line + readout + exposure,
             .step = exposureTime.get_step()};
    double shortest = 0;
    if (get_min_frame_interval(shortest) && shortest > range.minimum) {
      range.minimum = shortest;
      if (shortest > range.maximum) {
        range.maximum = shortest;
        range.step = 0;
      }
    }
    return true;
  }
  const int32_t current = get_sensor_mode();
  if (current == sensor::line || current == sensor::tdi) {
    gen2_range lines;
    if (!get_lineinterval_range(lines)) lines = {};
    const double height = property_at(prop_index::sensor_mode_line_bundle_height).get_value();
    const double bundle = height < 0 ? 1 : height;
    range = {.minimum = lines.minimum * bundle, .maximum = lines.maximum * bundle, .step = lines.step * bundle};
    return true;
  }
  const std::optional<gen2_range> frame = numeric_range(feature_id::acquisition_frame_interval);
  if (!frame.has_value()) {
    range = {};
    return false;
  }
  range = {.minimum = frame->minimum, .maximum = frame->maximum, .step = frame->step};
  return true;
}

// A line period that divides by nothing gives no limits: the updater leaves the property as it was.
bool viewiidc2base::get_lineinterval_limits(gen2_range& range) {
  if (uses_hline_timing()) {
    gen2_range lines;
    double divisor = 0;
    if (get_hlinenumber_range(lines).failed() || !get_lineperiod_divisor(divisor) || divisor < 1) return false;
    range = {.minimum = lines.minimum / divisor, .maximum = lines.maximum / divisor, .step = lines.step / divisor};
    return true;
  }
  const double scale = get_frameinterval_scale();
  range = {.minimum = scale, .maximum = scale, .step = 0};
  return true;
}

// ---- Effective attributes and line timing ----

// A capture mode that lets nothing change while it runs withdraws the busy access of every
// settable property, and gives it back to those it withdrew it from.
void viewiidc2base::sweep_effective_attributes() {
  if (m_effectiveSweep == 0) return;
  const bool mark = m_effectiveSweep == 1;
  for (size_t index = 0; index < property_slot_count; ++index) {
    zyra_property* property = m_properties.device(index);
    if (property == nullptr) continue;
    if (mark) {
      const flags<prop_attr> attributes = property->get_attribute();
      if (!attributes.has(prop_attr::writable) || !attributes.has(prop_attr::busy_access)) continue;
      property->remove_attribute(prop_attr::busy_access);
      property->change_attribute2(prop_attr2::driver_mark, {});
    } else if (property->get_attribute2().has(prop_attr2::driver_mark)) {
      property->add_attribute(prop_attr::busy_access);
      property->change_attribute2({}, prop_attr2::driver_mark);
    }
  }
  if (!mark) m_effectiveSweep = 0;
}

bool viewiidc2base::uses_hline_timing() {
  if (is_progressive_or_dls()) return true;
  if ((m_quirkFlags2 & hline_decides_timing) == 0) return false;
  const iidc2feature* hline = m_regmap->feature(feature_id::horizontal_line_number);
  return hline != nullptr && hline->has(inquiry_bit::writable);
}

bool viewiidc2base::is_subarray_partial() {
  if (!is_readable(prop_index::subarray_mode) || value_of(prop_index::subarray_mode) == propvalue::off_on::off) {
    return false;
  }
  const zyra_property& hsize = property_at(prop_index::subarray_hsize);
  const zyra_property& vsize = property_at(prop_index::subarray_vsize);
  return hsize.get_value() != hsize.get_max() || vsize.get_value() != vsize.get_max();
}

}  // namespace zyra
