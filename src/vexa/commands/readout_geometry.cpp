// Readout geometry: which part of the sensor the camera reads in its present mode, with which
// binning, and the limits the host's subarray properties get. The timing models integrate over the
// area given here, so a pending subarray or mode letter counts before it is sent.

#include <algorithm>
#include <initializer_list>

#include "vexa/commands/camera_state.h"
#include "vexa/commands/letter_tests.h"

namespace zyra {

namespace {

// Binning values above this carry the horizontal factor in the hundreds: 204 is 2 × 4.
constexpr int32_t k_split_binning = 100;

// Type codes with a geometry rule of their own.
constexpr std::initializer_list<int32_t> k_full_sensor_types = {82, 84, 85, 86, 92};
constexpr std::initializer_list<int32_t> k_extra_column_types = {121, 122, 123};
constexpr int32_t k_type_two_extra_lines = 104;
constexpr int32_t k_type_lower_left_zoom = 35;

// Stored subarray classes whose answer depends on the present mode.
constexpr int32_t k_subarray_by_smd = 5;
constexpr int32_t k_subarray_by_line_interval = 10;
constexpr int32_t k_subarray_collapsing = 15;

constexpr int32_t k_sar_unit = 8;  // "SAR" positions and sizes move in blocks of 8 pixels
constexpr int32_t k_extraction_ads_bits = 16;

bool one_of(int32_t value, std::initializer_list<int32_t> values) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

binning_factors both(int32_t factor) { return {.horizontal = factor, .vertical = factor}; }

// A binning value of "SPX": 204 gives 2 and 4, 4 gives 4 and 4.
binning_factors split_binning(int32_t value) {
  if (value > k_split_binning) return {.horizontal = value / k_split_binning, .vertical = value % k_split_binning};
  return both(value);
}

value_range range_of(const cmd_long& command, value_range fallback) {
  std::optional<cmd_long::range> range = command.get_range();
  if (!range) return fallback;
  return {.min = range->min, .max = range->max, .step = range->step};
}

value_range range_of(const cmd_SDHV& command, int entry) {
  std::optional<cmd_SDHV::entry> range = command.get_entryrange(entry);
  if (!range) return {};
  return {.min = range->min, .max = range->max, .step = range->step};
}

value_range fixed_at(int32_t value) { return {.min = value, .max = value, .step = 0}; }

// The largest multiple of unit not above value; the value itself when unit is not positive.
int32_t floor_to_multiple(int32_t value, int32_t unit) {
  if (unit <= 0) return value;
  return value - value % unit;
}

}  // namespace

int32_t vexa_camstate::get_readout_class() const {
  switch (m_readoutClass) {
    case 12:
      if (letter_is(m_cmdAMD, 'T')) {
        if (letter_is(m_cmdSMD, 'B')) return 17;
        if (m_cmdSPX.is_supported()) return 14;
        return 13;
      }
      return letter_is(m_cmdSMD, 'A') ? 16 : 13;
    case 23:
      if (letter_is_any(m_cmdAMD, "TX")) return 13;
      return offers(m_cmdSMD, 'A') ? 4 : 3;
    case 37:
      return letter_is(m_cmdSMD, 'D') ? 1 : 3;
    default:
      return m_readoutClass;
  }
}

// The rules that both subarray classes share: an h class of 5 follows "SMD" for both, a v class of
// 10 follows the line interval for both, and class 15 collapses while "SMD" is 'N'.
int32_t vexa_camstate::refine_subarray_class(int32_t stored) const {
  if (m_hsubarrayClass == k_subarray_by_smd) return letter_is_any(m_cmdSMD, "AS") ? 2 : 1;
  if (m_vsubarrayClass == k_subarray_by_line_interval) return uses_lineinterval() ? 1 : 2;
  if (stored == k_subarray_collapsing && m_areaOptionBits.has(area_option::smd_n_collapses_ranges) &&
      letter_is(m_cmdSMD, 'N')) {
    return 1;
  }
  return stored;
}

int32_t vexa_camstate::get_hsubarray_class() const { return refine_subarray_class(m_hsubarrayClass); }

int32_t vexa_camstate::get_vsubarray_class() const {
  constexpr int32_t always_full = 7;
  if (m_hsubarrayClass != k_subarray_by_smd && m_vsubarrayClass == always_full) return 1;
  return refine_subarray_class(m_vsubarrayClass);
}

bool vexa_camstate::uses_lineinterval() const {
  if (m_readoutClass == 39) return true;
  int32_t code = get_modecode();
  return (code >= 28 && code <= 31) || code == 36 || (code >= 38 && code <= 40);
}

binning_factors vexa_camstate::get_binning_hv() const {
  binning_factors spx = split_binning(m_cmdSPX.get_adjustedvalue());
  binning_factors spx_value = both(m_cmdSPX.get_value());
  switch (get_readout_class()) {
    case 2:
      return both(letter_is(m_cmdSMD, 'S') ? 2 : 1);
    case 3:
    case 4:
    case 5:
    case 9:  // sent "SPX" and "SMD" 'S' as class 4 is, it bins as class 4 does
    case 15:
    case 18:
    case 19:
    case 20:
    case 32:
      return letter_is(m_cmdSMD, 'N') ? both(1) : spx;
    case 6:
    case 7:
      return letter_is_any(m_cmdSMD, "IO") ? both(1) : spx;
    case 8:
      return both(letter_is(m_cmdSMD, 'E') ? m_cmdSAR.get_binning() : 1);
    case 10:
    case 11:
      if (letter_is_any(m_cmdSMD, "NA")) return both(1);
      if (letter_is(m_cmdSMD, 'S')) return spx;
      return {.horizontal = m_cmdSHB.get_adjustedvalue(), .vertical = m_cmdSVB.get_adjustedvalue()};
    case 14:
    case 35:
      return spx;
    case 24:
    case 25:
    case 26:
    case 27:
    case 28:
      return letter_is(m_cmdAMD, 'T') && letter_is(m_cmdSMD, 'S') ? spx : both(1);
    case 29:
      return {.horizontal = 1, .vertical = letter_is(m_cmdSMD, 'B') ? m_cmdSVB.get_adjustedvalue() : 1};
    case 30:
      return {.horizontal = 1, .vertical = m_cmdSVB.get_adjustedvalue()};
    case 33:
    case 34:
      if (letter_is_any(m_cmdAMD, "LD")) return both(1);
      if (letter_is_any(m_cmdAMD, "NESW") && letter_is_any(m_cmdSMD, "SW")) return spx_value;
      return both(1);
    case 36:
      return letter_is(m_cmdSMD, 'S') ? spx_value : both(1);
    case 40:
    case 41:
      if (unbinned_by_ssm()) return both(1);
      return m_cmdSPX.is_supported() ? spx : both(1);
    default:
      return both(1);
  }
}

bool vexa_camstate::unbinned_by_ssm() const {
  return (m_areaOptionBits.has(area_option::smd_n_collapses_ranges) && letter_is(m_cmdSMD, 'N')) ||
         letter_is(m_cmdSSM, 'N');
}

bool vexa_camstate::get_binning(int32_t& factor) const {
  int32_t spx = m_cmdSPX.get_adjustedvalue();
  switch (get_readout_class()) {
    case 2:
      factor = letter_is(m_cmdSMD, 'S') ? 2 : 1;
      return true;
    case 3:
    case 4:
    case 5:
    case 9:
    case 15:
    case 18:
    case 19:
    case 20:
    case 24:
    case 25:
    case 26:
    case 27:
    case 28:
    case 32:
      factor = letter_is(m_cmdSMD, 'N') ? 1 : spx;
      return true;
    case 29:
      factor = 1;
      return !letter_is(m_cmdSMD, 'B');
    case 30:
      return false;
    case 36:
      factor = letter_is(m_cmdSMD, 'S') ? spx : 1;
      return true;
    case 33:
    case 34:
      factor = !letter_is_any(m_cmdAMD, "LD") && letter_is_any(m_cmdSMD, "SW") ? m_cmdSPX.get_value() : 1;
      return true;
    case 6:
    case 7:
      factor = letter_is_any(m_cmdSMD, "IO") ? 1 : spx;
      return true;
    case 14:
    case 35:
      factor = spx;
      return true;
    case 8:
      factor = letter_is(m_cmdSMD, 'E') ? m_cmdSAR.get_binning() : 1;
      return true;
    case 10:
    case 11:
      if (letter_is_any(m_cmdSMD, "NA")) {
        factor = 1;
        return true;
      }
      factor = spx;
      return letter_is(m_cmdSMD, 'S');
    case 40:
    case 41:
      factor = !unbinned_by_ssm() && m_cmdSPX.is_supported() ? spx : 1;
      return true;
    default:
      factor = 1;
      return true;
  }
}

bool vexa_camstate::split_view_by_half() const {
  return letter_is(m_cmdAMD, 'W') || m_optionBits.has(output_option::split_view_on) ||
         (letter_is(m_cmdAMD, 'D') && !m_areaOptionBits.has(area_option::amd_d_geometry));
}

void vexa_camstate::read_split_view_v(readoutarea& area) const {
  int32_t e0 = m_cmdSDV.get_current(cmd_SDHV::first_offset);
  int32_t e1 = m_cmdSDV.get_current(cmd_SDHV::second_offset);
  int32_t e2 = m_cmdSDV.get_current(cmd_SDHV::first_size);
  int32_t e3 = m_cmdSDV.get_current(cmd_SDHV::second_size);
  bool smd_w = letter_is(m_cmdSMD, 'W');
  if (smd_w && letter_is(m_cmdAMD, 'L')) {
    area.vpos = m_cmdSVO.get_adjustedvalue();
    area.vsize = m_cmdSVW.get_adjustedvalue();
  } else if (smd_w) {
    if (split_view_by_half()) {
      area.vpos = m_sensorHeight / 2 - e1 - e3;
      area.vsize = e2;
    } else {
      area.vpos = e0;
      area.vsize = e2 + e3;
    }
  } else if (split_view_by_half()) {
    area.vpos = 0;
    area.vsize = m_sensorHeight / 2;
  }
}

void vexa_camstate::read_split_view_hv(readoutarea& area) const {
  bool smd_w = letter_is(m_cmdSMD, 'W');
  bool amd_wd = letter_is_any(m_cmdAMD, "WD");
  if (smd_w && letter_is(m_cmdAMD, 'L')) {
    area = {.hpos = m_cmdSHO.get_adjustedvalue(),
            .vpos = m_cmdSVO.get_adjustedvalue(),
            .hsize = m_cmdSHW.get_adjustedvalue(),
            .vsize = m_cmdSVW.get_adjustedvalue()};
  } else if (smd_w) {
    area.hpos = m_cmdSDH.get_current(cmd_SDHV::first_offset);
    area.hsize = m_cmdSDH.get_current(cmd_SDHV::first_size);
    area.vpos = m_cmdSDV.get_current(cmd_SDHV::first_offset);
    area.vsize = m_cmdSDV.get_current(cmd_SDHV::first_size);
    if (!amd_wd) area.vsize += m_cmdSDV.get_current(cmd_SDHV::second_size);
  } else if (amd_wd) {
    area.vpos = 0;
    area.vsize = m_sensorHeight / 2;
  }
}

// The region of a label list selected by the text list's current text; the full extent when the
// text is unknown or empty, or the label cannot be scaled.
static void region_by_label(const std::vector<areaentry>& labels, const cmd_textlist& selector, int32_t extent,
                            int32_t& pos, int32_t& size) {
  int32_t index = selector.index_of_value();
  pos = 0;
  size = extent;
  if (index < 0 || static_cast<size_t>(index) >= labels.size()) return;
  const areaentry& label = labels[static_cast<size_t>(index)];
  if (label.positionDenominator <= 0 || label.sizeDenominator <= 0) return;
  pos = static_cast<int32_t>(int64_t{extent} * label.positionNumerator / label.positionDenominator);
  size = static_cast<int32_t>(int64_t{extent} * label.sizeNumerator / label.sizeDenominator);
}

void vexa_camstate::read_subarray_area(readoutarea& area) const {
  if (one_of(m_typeCode, k_full_sensor_types)) return;
  if (one_of(m_typeCode, k_extra_column_types)) {
    if (is_modecode_2to25()) area.hsize = m_sensorWidth - m_extraColumns;
    return;
  }
  if (m_cmdSMD.is_writable() && letter_is_any(m_cmdSMD, "AB")) {
    int32_t hclass = get_hsubarray_class();
    int32_t vclass = get_vsubarray_class();
    if (one_of(hclass, {2, 8, 9})) {
      area.hpos = m_cmdSHO.get_adjustedvalue();
      area.hsize = m_cmdSHW.get_adjustedvalue();
    } else if (hclass == 3) {
      region_by_label(m_hAreaTable, m_cmdSHA, m_sensorWidth, area.hpos, area.hsize);
    } else if (hclass == 6) {
      area.hpos = 0;
      area.hsize = m_sensorWidth;
    }
    if (one_of(vclass, {2, 6, 8, 9, 11})) {
      area.vpos = m_cmdSVO.get_adjustedvalue();
      area.vsize = m_cmdSVW.get_adjustedvalue();
    } else if (vclass == 3) {
      region_by_label(m_vAreaTable, m_cmdSVA, m_sensorHeight, area.vpos, area.vsize);
    }
  } else if (m_cmdSMD.is_writable() && letter_is(m_cmdSMD, 'M')) {
    area.vsize = m_multilineCount;
  } else if (m_cmdSSM.is_supported() && get_hsubarray_class() == 15 && letter_is(m_cmdSSM, 'A')) {
    area = {.hpos = m_cmdSHO.get_adjustedvalue(),
            .vpos = m_cmdSVO.get_adjustedvalue(),
            .hsize = m_cmdSHW.get_adjustedvalue(),
            .vsize = m_cmdSVW.get_adjustedvalue()};
  }
}

bool vexa_camstate::get_readout_area(readoutarea& out) const {
  readoutarea area{.hpos = 0, .vpos = 0, .hsize = m_sensorWidth, .vsize = m_sensorHeight};
  if (m_cmdSAR.is_writable()) {
    const sar_area& sar = m_cmdSAR.is_pending() ? m_cmdSAR.pending() : m_cmdSAR.current();
    area = {.hpos = sar.hpos, .vpos = sar.vpos, .hsize = sar.hsize, .vsize = sar.vsize};
  } else if (int32_t readout_class = get_readout_class(); readout_class == 16) {
    area.vpos = 0;
    area.vsize = m_cmdSVW.get_adjustedvalue();
  } else if (readout_class == 33) {
    read_split_view_v(area);
  } else if (readout_class == 34) {
    read_split_view_hv(area);
  } else {
    read_subarray_area(area);
  }

  if (int64_t{area.hpos} + area.hsize > m_sensorWidth || int64_t{area.vpos} + area.vsize > m_sensorHeight) return false;
  if (m_margin > 0) {
    area.hsize += 2 * m_margin;
    area.vsize += 2 * m_margin;
  }
  line_padding padding = get_line_padding();
  area.hsize += padding.lead + padding.trail;
  int32_t hbinning = std::max(get_binning_hv().horizontal, 1);
  if (m_typeCode == k_type_two_extra_lines && hbinning == 1) area.vsize += 2;
  if (m_hsizeModulus > 0) {
    int32_t units = area.hsize / hbinning;
    if (units % m_hsizeModulus > 0) area.hsize = hbinning * (units - units % m_hsizeModulus);
  }
  out = area;
  return true;
}

line_padding vexa_camstate::get_line_padding() const {
  constexpr int32_t dual_view_class = 13;
  line_padding padding{.lead = m_linePaddingLead, .trail = m_linePaddingTrail};
  if (get_hsubarray_class() == dual_view_class && !letter_is(m_cmdDXO, 'O') &&
      m_cmdADS.get_adjustedvalue() == k_extraction_ads_bits && letter_is(m_cmdSMD, 'W')) {
    int32_t width = letter_is(m_cmdAMD, 'L') ? m_cmdSHW.get_value() : m_cmdSDH.get_current(cmd_SDHV::first_size);
    padding = {.lead = 0, .trail = m_sensorWidth - width};
  }
  return padding;
}

int32_t vexa_camstate::get_hmargin() const { return m_margin > 0 && letter_is(m_cmdRGB, 'F') ? m_margin : 0; }

int32_t vexa_camstate::get_vmargin() const {
  if (m_margin > 0) return letter_is(m_cmdRGB, 'F') ? m_margin : 0;
  if (m_cmdSDV.is_supported() && letter_is(m_cmdSMD, 'W') && m_sensorHeight <= 1)
    return 2 * m_cmdSDV.get_current(cmd_SDHV::second_offset);
  return 0;
}

int32_t vexa_camstate::get_split_margin(int32_t size) const {
  if (m_cmdSDV.is_supported() && int64_t{size} * 2 >= m_sensorWidth)
    return 2 * m_cmdSDV.get_current(cmd_SDHV::second_offset);
  return 0;
}

line_padding vexa_camstate::get_extra_lines() const {
  if (m_typeCode == k_type_two_extra_lines && get_binning_hv().horizontal == 1) return {.lead = 1, .trail = 1};
  return {};
}

void vexa_camstate::horizontal_ranges(subarray_limits& limits) const {
  limits.hpos = fixed_at(0);
  limits.hsize = fixed_at(m_sensorWidth);
  if (m_cmdSDH.is_supported() && !letter_is(m_cmdAMD, 'L')) {
    limits.hpos = range_of(m_cmdSDH, cmd_SDHV::first_offset);
    limits.hsize = range_of(m_cmdSDH, cmd_SDHV::first_size);
    return;
  }
  if (m_cmdSHO.is_supported()) {
    limits.hpos = range_of(m_cmdSHO, limits.hpos);
    limits.hsize = range_of(m_cmdSHW, limits.hsize);
    return;
  }
  if (one_of(m_typeCode, k_extra_column_types) && is_modecode_2to25()) {
    limits.hsize.min -= m_extraColumns;
    limits.hsize.max -= m_extraColumns;
  }
  if (m_hsizeModulus > 0) {
    int32_t unit = std::max(get_binning_hv().horizontal, 1) * m_hsizeModulus;
    limits.hsize.max = floor_to_multiple(limits.hsize.max, unit);
    limits.hsize.min = limits.hsize.max;
  }
}

void vexa_camstate::vertical_ranges(subarray_limits& limits) const {
  limits.vpos = fixed_at(0);
  limits.vsize = fixed_at(m_sensorHeight);
  if (m_cmdSDV.is_supported() && !letter_is(m_cmdAMD, 'L')) {
    if (letter_is_any(m_cmdAMD, "WD") || m_optionBits.has(output_option::split_view_on)) {
      limits.vpos = range_of(m_cmdSDV, cmd_SDHV::first_offset);
      limits.vsize = range_of(m_cmdSDV, cmd_SDHV::first_size);
      if (letter_is(m_cmdDXO, 'O') && m_extractionLines > 0) limits.vsize.min = m_extractionLines;
    }
    return;
  }
  if (m_cmdSVO.is_supported() && !uses_lineinterval()) {
    limits.vpos = range_of(m_cmdSVO, limits.vpos);
    limits.vsize = range_of(m_cmdSVW, limits.vsize);
  }
}

void vexa_camstate::adjust_ranges_by_mode(subarray_limits& limits, int32_t vsize_limit) const {
  if (is_modecode_28to33() || is_modecode_36to41()) {
    limits.vsize.max = vsize_limit;
    limits.vsize.min = 1;
  } else if (m_cmdSMD.is_writable() && letter_is(m_cmdSMD, 'M')) {
    limits.vpos = {.min = 0, .max = m_sensorHeight - 1, .step = 1};
    limits.vsize.min = 1;
    limits.vsize.step = 1;
  } else if (m_cmdSSM.is_supported() && m_areaOptionBits.has(area_option::smd_n_collapses_ranges) &&
             letter_is(m_cmdSMD, 'N')) {
    for (value_range* position : {&limits.hpos, &limits.vpos}) *position = fixed_at(position->min);
    for (value_range* size : {&limits.hsize, &limits.vsize}) *size = fixed_at(size->max);
  }
}

subarray_limits vexa_camstate::get_subarray_ranges(int32_t vsize_limit) const {
  constexpr int32_t single_line_class = 27;
  subarray_limits limits;
  if (m_cmdSAR.is_supported()) {
    limits.hpos = {.min = 0, .max = m_sensorWidth - k_sar_unit, .step = k_sar_unit};
    limits.vpos = {.min = 0, .max = m_sensorHeight - k_sar_unit, .step = k_sar_unit};
    limits.hsize = {.min = k_sar_unit, .max = m_sensorWidth, .step = k_sar_unit};
    limits.vsize = {.min = k_sar_unit, .max = m_sensorHeight, .step = k_sar_unit};
  } else if (m_typeCode == k_type_lower_left_zoom && !letter_is(m_cmdSMD, 'A')) {
    limits.hpos = fixed_at(0);
    limits.hsize = fixed_at(m_sensorWidth);
    limits.vpos = fixed_at(0);
    limits.vsize = fixed_at(m_sensorHeight);
  } else if (get_readout_class() == single_line_class) {
    limits.hpos = fixed_at(0);
    limits.hsize = fixed_at(m_sensorWidth);
    limits.vpos = fixed_at(0);
    limits.vsize = {.min = m_cmdLVW.get_adjustedvalue(), .max = m_sensorHeight, .step = 0};
  } else {
    horizontal_ranges(limits);
    vertical_ranges(limits);
  }
  adjust_ranges_by_mode(limits, vsize_limit);
  limits.outputWidthModulus = m_lineWidthMultiple;
  return limits;
}

}  // namespace zyra
