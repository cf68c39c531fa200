// Binning and subarray of a line sensor. The camera bins with "BG" (horizontal, vertical): BINNING
// offers the equal pairs, BINNING INDEPENDENT the others; "OM" halves the line digitally by a
// method. The subarray is a window along the line (and over the sensor's lines in the frame modes)
// that the view keeps for the image format and the grabber: no camera command carries it. A
// two-unit sensor shows each unit's share of the window as an element of its own. The calibration
// and mask regions go out with the next capture setup; the region table keeps them in sensor
// positions.
#include <algorithm>
#include <array>
#include <vector>

#include "linesensor/gen1/line_view.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/property_publishing.h"
#include "viewcore/toolkit/setter_guard.h"
#include "viewcore/toolkit/window_fit.h"
#include "zyra/errors.h"

namespace zyra {

namespace {

namespace pi = prop_index;

constexpr flags<prop_attr> k_deviceSetting = prop_attr::readable | prop_attr::writable | prop_attr::needs_device;
constexpr flags<prop_attr> k_deviceFixed = prop_attr::readable | prop_attr::needs_device;
constexpr std::array<int32_t, 2> k_offOn{propvalue::off_on::off, propvalue::off_on::on};
constexpr std::array<int32_t, 1> k_offOnly{propvalue::off_on::off};
constexpr std::array<int32_t, 4> k_binningsAbove1{2, 4, 8, 16};
constexpr std::array<int32_t, 6> k_digitalMethods{1, 2, 3, 4, 5, 6};
constexpr int32_t k_digitalBinningOff = 1;
constexpr int32_t k_digitalBinningOn = 2;
constexpr int32_t k_regions = 4;
constexpr std::array<uint32_t, 4> k_windowProperties{pi::subarray_hpos, pi::subarray_vpos, pi::subarray_hsize,
                                                     pi::subarray_vsize};
// A binning changes the exposure range, the line timing and every size; any setting of the group
// the image format.
constexpr flags<prop_group> k_binningChanges = prop_group::exposure | prop_group::timing | prop_group::image_format;
constexpr flags<prop_group> k_groupChanges = prop_group::subarray | prop_group::image_format;

// The record of the region table: mask start and size, calibration start and size; a family's size
// follows its start.
constexpr size_t k_maskStart = 0;
constexpr size_t k_calibStart = 2;

struct region_family {
  uint32_t position;
  uint32_t size;
  size_t start;  // in the region table's record
};
constexpr region_family k_calibFamily{pi::calibrate_region_hpos, pi::calibrate_region_hsize, k_calibStart};
constexpr region_family k_maskFamily{pi::mask_region_hpos, pi::mask_region_hsize, k_maskStart};

void offer(zyra_property& property, flags<prop_attr> attributes) {
  property.set_attribute(attributes);
  property.clear_accessflags();
}

}  // namespace

bool viewxline::has_tap_layout() const {
  const xcmdset& s = m_cmdset;
  return s.m_cmdPS.is_readable() && s.m_cmdPL.is_readable() && s.m_cmdPY.is_readable();
}

// The binnings the camera offers by "?CAI B"; none above 1 while the taps are aligned and the head
// cannot bin them itself.
std::vector<int32_t> viewxline::offered_binnings(bool& alignedOnly) const {
  const xcmdset& s = m_cmdset;
  alignedOnly = is_readable(pi::output_data_operation) &&
                value_of(pi::output_data_operation, 0) == propvalue::output_data_operation::aligned &&
                !s.m_heads.has(head_flag::aligned_binning_head);
  std::vector<int32_t> values{1};
  if (!is_tdi_class() || alignedOnly) return values;
  for (int32_t factor : k_binningsAbove1)
    if ((s.m_cmdCAI.binning_mask() & factor) != 0) values.push_back(factor);
  return values;
}

void viewxline::offer_binnings() {
  const xcmdset& s = m_cmdset;
  zyra_property* binning = prop(pi::binning);
  if (binning == nullptr) return;
  const bool outsideFrames = !s.is_frame_mode();
  bool alignedOnly = false;
  const std::vector<int32_t> equal = offered_binnings(alignedOnly);
  offer(*binning, equal.size() == 1 ? k_deviceFixed : k_deviceSetting);
  binning->set_valuelist(equal);
  binning->set_effective(outsideFrames);
  zyra_property* independent = prop(pi::binning_independent);
  zyra_property* horizontal = prop(pi::binning_horz);
  zyra_property* vertical = prop(pi::binning_vert);
  if (!is_tdi_class() || (!binning->is_writable() && !alignedOnly) || s.m_cmdBG.m_equalOnly) return;
  if (independent == nullptr || horizontal == nullptr || vertical == nullptr) return;
  const bool choice = equal.size() >= 2;
  offer(*independent, choice ? k_deviceSetting : k_deviceFixed);
  if (choice) {
    independent->set_valuelist(k_offOn);
  } else {
    independent->set_valuelist(k_offOnly);
  }
  for (zyra_property* each : {horizontal, vertical}) {
    offer(*each, choice ? k_deviceSetting : k_deviceFixed);
    each->set_valuelist(equal);
  }
  for (zyra_property* each : {independent, horizontal, vertical}) each->set_effective(outsideFrames);
}

void viewxline::offer_digital_binning() {
  zyra_property* digital = prop(pi::digitalbinning_horz);
  zyra_property* method = prop(pi::digitalbinning_method);
  if (!m_cmdset.m_cmdOM.is_available() || digital == nullptr || method == nullptr) return;
  offer(*digital, k_deviceSetting);
  digital->set_longrange(k_digitalBinningOff, k_digitalBinningOn, 1);
  digital->set_default(k_digitalBinningOff);
  offer(*method, k_deviceSetting);
  method->set_valuelist(k_digitalMethods);
  method->set_effective(value_of(pi::digitalbinning_horz, k_digitalBinningOff) == k_digitalBinningOn);
}

// SUBARRAY HPOS and HSIZE of a two-unit sensor: one element per unit, made once and set only
// through the whole window.
void viewxline::offer_unit_window() {
  for (uint32_t index : {pi::subarray_hpos, pi::subarray_hsize}) {
    zyra_property* property = prop(index);
    if (property == nullptr) continue;
    property->change_attribute2(prop_attr2::view_elements, {});
    property->set_elementcount(2);
    if (!property->elements().empty()) continue;
    if (!m_properties.create_array_elements(*property, 2)) continue;
    for (const std::unique_ptr<zyra_property>& element : property->elements())
      element->remove_attribute(prop_attr::writable);
  }
}

void viewxline::offer_window() {
  const bool aligned = is_aligned_output();
  for (uint32_t index :
       {pi::subarray_hpos, pi::subarray_vpos, pi::subarray_hsize, pi::subarray_vsize, pi::subarray_mode}) {
    zyra_property* property = prop(index);
    if (property == nullptr) continue;
    offer(*property, aligned ? k_deviceFixed : k_deviceSetting);
  }
  if (zyra_property* mode = prop(pi::subarray_mode)) {
    if (aligned) {
      mode->set_valuelist(k_offOnly);
    } else {
      mode->set_valuelist(k_offOn);
    }
  }
  if (m_cmdset.has_two_units()) offer_unit_window();
}

// The calibration and mask regions along the line, in output columns; the aligned taps number
// their used pixels only.
void viewxline::offer_regions() {
  const xcmdset& s = m_cmdset;
  const cmd_xrangearray& es = s.m_cmdES;
  for (uint32_t index : {pi::calibrate_region_mode, pi::mask_region_mode}) {
    if (zyra_property* mode = prop(index)) {
      offer(*mode, k_deviceSetting);
      mode->set_valuelist(k_offOn);
    }
  }
  const bool idle = !m_opening;
  const bool calibOn = idle && value_of(pi::calibrate_region_mode, 0) == propvalue::off_on::on;
  const bool maskOn = idle && value_of(pi::mask_region_mode, 0) == propvalue::off_on::on;
  for (auto [index, on] :
       {std::pair{pi::number_of_calibrate_region, calibOn}, std::pair{pi::number_of_mask_region, maskOn}}) {
    if (zyra_property* number = prop(index)) {
      offer(*number, k_deviceSetting);
      number->change_attribute2(prop_attr2::array_count, {});
      number->set_longrange(es.count_range().min, es.count_range().max, es.count_range().step);
      number->set_default(1);
      number->set_effective(on);
    }
  }
  int32_t first = es.position_range().min;
  int32_t last = es.position_range().max;
  if (is_aligned_output()) {
    first = 0;
    last = m_taps.width_sum() - 1;
  }
  const int32_t step = s.m_cmdBG.is_readable() ? std::max(s.m_cmdBG.range(0).max, 1) : 1;
  const int32_t calibCount = value_of(pi::number_of_calibrate_region, 0);
  const int32_t maskCount = value_of(pi::number_of_mask_region, 0);
  for (int32_t i = 0; i < k_regions; ++i) {
    const auto at = static_cast<uint32_t>(i);
    const flags<prop_attr2> order = i == 0 ? prop_attr2::array_first : prop_attr2::array_further;
    const auto range = [&](uint32_t index, int32_t min, int32_t max, int32_t initial, bool on) {
      zyra_property* p = prop(index + at);
      if (p == nullptr) return;
      offer(*p, k_deviceSetting);
      p->change_attribute2(order, {});
      p->set_longrange(min, max, step);
      p->set_default(initial);
      p->set_effective(on);
    };
    const bool calib = calibOn && i < calibCount;
    const bool mask = maskOn && i < maskCount;
    range(pi::calibrate_region_hpos, first, last + 1 - step, first, calib);
    range(pi::calibrate_region_hsize, 0, last + 1, i == 0 ? last + 1 : 0, calib);
    range(pi::mask_region_hpos, first, last + 1 - step, first, mask);
    range(pi::mask_region_hsize, 0, last + 1, 0, mask);
  }
}

void viewxline::start_regions() {
  const cmd_xrangearray& es = m_cmdset.m_cmdES;
  for (uint32_t index : {pi::calibrate_region_mode, pi::mask_region_mode})
    if (zyra_property* p = prop(index)) p->set_value(propvalue::off_on::off);
  for (uint32_t index : {pi::number_of_calibrate_region, pi::number_of_mask_region})
    if (zyra_property* p = prop(index)) p->set_value(1);
  const line_region whole = es.region(0);
  const int32_t covered = whole.end >= whole.start ? whole.end - whole.start + 1 : 0;
  int32_t shown = whole.end - whole.start + 1;
  if (is_aligned_output() && shown > 0) shown = std::min(shown, m_taps.width_sum());
  for (int32_t i = 0; i < k_regions; ++i) {
    const auto at = static_cast<uint32_t>(i);
    const std::array<std::pair<uint32_t, int32_t>, 4> values{{{pi::calibrate_region_hpos + at, 0},
                                                              {pi::calibrate_region_hsize + at, i == 0 ? shown : 0},
                                                              {pi::mask_region_hpos + at, 0},
                                                              {pi::mask_region_hsize + at, 0}}};
    for (const auto& [index, value] : values)
      if (zyra_property* p = prop(index)) p->set_value(value);
    if (has_tap_layout()) m_regions[static_cast<size_t>(i)] = {0, 0, 0, i == 0 ? covered : 0};
  }
}

// The region properties show the table, through the pixel map while the taps are aligned.
void viewxline::show_regions() {
  const bool aligned = is_aligned_output();
  for (int32_t i = 0; i < k_regions; ++i) {
    const std::array<int32_t, 4>& record = m_regions[static_cast<size_t>(i)];
    for (const region_family& family : {k_calibFamily, k_maskFamily}) {
      position_span span{.start = record[family.start], .size = record[family.start + 1]};
      if (aligned) span = m_taps.map_sensor_range(span.start, span.size);
      if (zyra_property* p = prop(family.position + static_cast<uint32_t>(i))) p->set_value(span.start);
      if (zyra_property* p = prop(family.size + static_cast<uint32_t>(i))) p->set_value(span.size);
    }
  }
}

void viewxline::set_mask_region(int32_t i, int32_t position, int32_t size, bool convert) {
  store_region(i, k_maskStart, position, size, convert);
}

void viewxline::set_calib_region(int32_t i, int32_t position, int32_t size, bool convert) {
  store_region(i, k_calibStart, position, size, convert);
}

void viewxline::store_region(int32_t i, size_t start, int32_t position, int32_t size, bool convert) {
  if (i < 0 || i >= k_regions) return;
  position_span span{.start = position, .size = std::max(size, 0)};
  if (convert) span = m_taps.to_sensor(position, size);
  std::array<int32_t, 4>& record = m_regions[static_cast<size_t>(i)];
  record[start] = span.start;
  record[start + 1] = span.size;
}

// The window's starting lines by the sensor class and the cached "GM" mode.
int32_t viewxline::start_window_lines() const {
  const xcmdset& s = m_cmdset;
  const int32_t mode = s.m_cmdGM.value();
  if (s.m_sensorClass == sensor_class::tdi_paced) {
    if (mode == line_mode::free_run) return s.m_linesPerFrame;
    if (mode == line_mode::area_paced) return s.m_sensorLines;
    return s.m_cmdIL.value(1);
  }
  if (s.m_sensorClass == sensor_class::tdi) {
    if (mode == line_mode::area || mode == line_mode::area_paced) return s.m_sensorLines;
  }
  return s.m_linesPerFrame;
}

// Each unit's share of the window: the first unit holds positions below half the line.
void viewxline::show_unit_window() {
  const int32_t divisor = std::max(m_cmdset.m_widthDivisor, 1);
  show_unit_windows(prop(pi::subarray_hpos), prop(pi::subarray_hsize), m_cmdset.m_sensorWidth / divisor);
}

result viewxline::update_binning_group(const group_changes& changes) {
  const xcmdset& s = m_cmdset;
  zyra_property* binning = prop(pi::binning);
  zyra_property* mode = prop(pi::subarray_mode);
  if (binning == nullptr || mode == nullptr) return ZYRA_OK;
  if (!changes.attributes.none()) {
    offer_binnings();
    offer_digital_binning();
    if (m_opening) offer_window();
    publish_subarray_limits();
    offer_regions();
  }
  if (!changes.values.none()) {
    if (m_opening) {
      mode->set_value(propvalue::off_on::off);
      if (s.m_cmdOM.is_available()) {
        if (zyra_property* p = prop(pi::digitalbinning_horz)) p->set_value(k_digitalBinningOff);
        if (zyra_property* p = prop(pi::digitalbinning_method)) p->set_value(k_digitalMethods.front());
      }
      start_regions();
      binning->set_value(1);
      const std::array<int32_t, 4> start{0, 0, s.m_sensorWidth, start_window_lines()};
      for (size_t i = 0; i < k_windowProperties.size(); ++i)
        if (zyra_property* p = prop(k_windowProperties[i])) p->set_value(start[i]);
    } else if (has_tap_layout()) {
      show_regions();
    }
    if (s.has_two_units()) show_unit_window();
  }
  return ZYRA_OK;
}

// The window's limits in sensor pixels at the current binning; the vertical ones take effect only
// where the sensor is read as an area. A two-unit sensor's elements take the limits of half the
// line.
void viewxline::publish_subarray_limits() {
  subarraylimits limits{};
  int32_t h = 0;
  int32_t v = 0;
  if (get_subarray_limits(limits, h, v).failed()) return;
  const std::array<int_limits, 4> ranges{limits.h_position, limits.v_position, limits.h_size, limits.v_size};
  const std::array<int32_t, 4> defaults{limits.h_position.min, limits.v_position.min, limits.h_size.max,
                                        limits.v_size.max};
  const bool aligned = is_aligned_output();
  const bool on = !m_opening && value_of(pi::subarray_mode, 0) == propvalue::off_on::on;
  const bool vertical = m_cmdset.is_frame_mode();
  for (size_t i = 0; i < k_windowProperties.size(); ++i) {
    zyra_property* property = prop(k_windowProperties[i]);
    if (property == nullptr) continue;
    property->set_longrange(ranges[i].min, ranges[i].max, ranges[i].step);
    property->set_default(defaults[i]);
    const bool horizontal = k_windowProperties[i] == pi::subarray_hpos || k_windowProperties[i] == pi::subarray_hsize;
    // Without a vertical window the lines read back as the frames have them.
    if (!horizontal && !vertical) property->set_value(ranges[i].max);
    if (aligned) continue;
    property->set_effective(on && (horizontal || vertical));
    if (horizontal)
      for (const std::unique_ptr<zyra_property>& element : property->elements()) element->set_effective(on);
  }
  if (!m_cmdset.has_two_units()) return;
  zyra_property* hpos = prop(pi::subarray_hpos);
  zyra_property* hsize = prop(pi::subarray_hsize);
  if (hpos == nullptr || hsize == nullptr) return;
  for (size_t u = 0; u < std::min(hpos->elements().size(), hsize->elements().size()); ++u) {
    subarraylimits half{};
    if (get_halfsubarray_limits(static_cast<int32_t>(u) + 1, half, 0, 0).failed()) continue;
    hpos->elements()[u]->set_longrange(half.h_position.min, half.h_position.max, half.h_position.step);
    hsize->elements()[u]->set_longrange(half.h_size.min, half.h_size.max, half.h_size.step);
  }
}

// "BG" as the binning properties ask: equal, or each axis its own while BINNING INDEPENDENT is ON.
result viewxline::send_binning() {
  const bool independent = value_of(pi::binning_independent, propvalue::off_on::off) == propvalue::off_on::on;
  const int32_t h = value_of(independent ? pi::binning_horz : pi::binning, 1);
  const int32_t v = value_of(independent ? pi::binning_vert : pi::binning, 1);
  ZYRA_TRY(m_transport.set_xlong2(m_cmdset.m_cmdBG, h, v));
  drop_loaded_correction();
  if (!m_cmdset.is_frame_mode()) refresh_timing();
  raise(k_binningChanges);
  return ZYRA_OK;
}

// The region element the host set, with the other of its pair, into the region table.
bool viewxline::set_region_element(const zyra_property& property, double value) {
  for (const region_family& family : {k_calibFamily, k_maskFamily}) {
    const std::optional<int32_t> position = array_index(prop(family.position), property, k_regions);
    const std::optional<int32_t> size = array_index(prop(family.size), property, k_regions);
    if (!position && !size) continue;
    const int32_t i = position ? *position : *size;
    if (!has_tap_layout()) return true;
    const auto at = static_cast<uint32_t>(i);
    const int32_t start = position ? static_cast<int32_t>(value) : value_of(family.position + at, 0);
    const int32_t count = size ? static_cast<int32_t>(value) : value_of(family.size + at, 0);
    store_region(i, family.start, start, count, is_aligned_output());
    return true;
  }
  return false;
}

result viewxline::set_binning_property(zyra_property& property, uint32_t, double value) {
  if (const result writable = check_writable(property); writable.failed()) return writable;
  if (const result valid = check_valid(property, value); valid.failed()) return valid;
  if (const result idle = check_idle(*this); idle.failed()) return idle;
  if (value == property.get_value()) {
    raise(k_groupChanges);
    return ZYRA_OK;
  }
  xcmdset& s = m_cmdset;
  value_rollback undo{property};
  property.set_value(value);
  const auto x = static_cast<int32_t>(value);
  const bool binningAxis = &property == prop(pi::binning_independent) || &property == prop(pi::binning_horz) ||
                           &property == prop(pi::binning_vert);
  if (&property == prop(pi::binning)) {
    // A binning the camera refuses is not shown: the old one stays, and the host is told.
    if (is_tdi_class()) ZYRA_TRY(send_binning());
  } else if (binningAxis) {
    ZYRA_TRY(send_binning());
  } else if (&property == prop(pi::subarray_hpos) || &property == prop(pi::subarray_hsize)) {
    // The window's other value stays as it is.
  } else if (&property == prop(pi::subarray_mode)) {
    const int64_t right = int64_t{value_of(pi::subarray_hpos, 0)} + value_of(pi::subarray_hsize, 0);
    if (x == propvalue::off_on::on && right > s.m_sensorWidth) return ZYRAERR_INVALIDSUBARRAY;
  } else if (&property == prop(pi::digitalbinning_horz)) {
    ZYRA_TRY(m_transport.set_xlong1(
        s.m_cmdOM, x == k_digitalBinningOn ? value_of(pi::digitalbinning_method, k_digitalMethods.front()) : 0));
  } else if (&property == prop(pi::digitalbinning_method)) {
    if (value_of(pi::digitalbinning_horz, k_digitalBinningOff) == k_digitalBinningOn)
      ZYRA_TRY(m_transport.set_xlong1(s.m_cmdOM, x));
  } else if (!set_region_element(property, value) &&
             std::ranges::none_of(k_windowProperties, [&](uint32_t index) { return prop(index) == &property; }) &&
             &property != prop(pi::calibrate_region_mode) && &property != prop(pi::mask_region_mode) &&
             &property != prop(pi::number_of_calibrate_region) && &property != prop(pi::number_of_mask_region)) {
    return ZYRAERR_NOTSUPPORT;
  }
  undo.dismiss();
  raise(k_groupChanges);
  return ZYRA_OK;
}

}  // namespace zyra
