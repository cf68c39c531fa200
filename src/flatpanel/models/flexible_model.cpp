#include "flatpanel/models/flexible_model.h"

#include <algorithm>
#include <cmath>

namespace zyra {

namespace {

constexpr char k_letter_area = 'A';
constexpr char k_letter_binned = 'S';
constexpr int32_t k_spx_by2 = 2;
constexpr int32_t k_spx_1x2 = 102;
constexpr int32_t k_spx_2x4 = 204;
constexpr int32_t k_max_bit_depth = 16;

// How the window's frame time counts its lines; the sensor types name the readout circuits.
enum class window_timing { standard, binned_three, binned_four, line_sensor, wide_area };

constexpr int32_t k_types_binned_three[] = {183, 199, 200, 207};
constexpr int32_t k_type_binned_four = 204;
constexpr int32_t k_types_line_sensor[] = {258, 263};
constexpr int32_t k_type_wide_area = 265;

bool is_line_sensor(int32_t type) {
  return std::ranges::find(k_types_line_sensor, type) != std::end(k_types_line_sensor);
}

int32_t floor_log2(int32_t c) {
  int32_t bits = 0;
  while (c > 1) {
    c /= 2;
    ++bits;
  }
  return bits;
}

}  // namespace

void fpssensorinfo_flexiblearea::set_window(const std::optional<fpsmoderecord>& window, int32_t offset) {
  if (!window) {
    m_hasWindow = false;
    return;
  }
  m_hasWindow = true;
  m_window = *window;
  m_defaultWindow = *window;
  m_windowOffset = offset;
  m_defaultWindowOffset = offset;
  m_windowLoaded = true;
}

void fpssensorinfo_flexiblearea::restore_defaults() {
  if (m_hasWindow) {
    m_window = m_defaultWindow;
    m_windowOffset = m_defaultWindowOffset;
  }
  fpssensorinfo_sensormodebase::restore_defaults();
}

std::optional<fpsmoderecord> fpssensorinfo_flexiblearea::get_moderecord() const {
  if (window_in_use()) return m_window;
  return copy_moderecord();
}

fps_region fpssensorinfo_flexiblearea::get_region() const {
  if (window_in_use()) return m_window.region();
  return fpssensorinfo_sensormodebase::get_region();
}

void fpssensorinfo_flexiblearea::set_region(const fps_region& region) {
  if (window_in_use()) {
    m_window.set_region(region);
    return;
  }
  write_region(region);
}

std::optional<fpssensorinfo::offset_limits> fpssensorinfo_flexiblearea::get_flexiblewindow_offsetlimits() const {
  const fcmd_long& fvo = m_commands.m_FVO;
  if (!fvo.is_supported()) return std::nullopt;
  std::optional<fcmd_long::range> range = fvo.get_range();
  return offset_limits{
      .min = 0, .max = m_modeTable[k_area].m_height - m_window.m_height, .step = range ? range->step : 0};
}

std::optional<fpssensorinfo::window_frame> fpssensorinfo_flexiblearea::get_flexiblewindow_frame() const {
  if (!m_hasWindow) return std::nullopt;
  return window_frame{
      .fho = 0, .fhw = m_window.full_width(), .fvo = m_windowOffset + m_window.m_windowTop, .fvw = m_window.m_height};
}

bool fpssensorinfo_flexiblearea::is_binning_supported(int32_t code) const {
  if (window_in_use()) return code == 1;
  const fcmd_long& spx = m_commands.m_SPX;
  if (get_readout() == readout::full && m_modeFlags.has(mode_bit::area) && spx.is_supported()) {
    return spx.holds_value(code);
  }
  return fpssensorinfo_sensormodebase::is_binning_supported(code);
}

bool fpssensorinfo_flexiblearea::is_binning_allowed(int32_t h, int32_t v) const {
  switch (get_readout()) {
    case readout::partial:
      return false;
    case readout::panoramic:
      return h == 1 && m_commands.m_SVB.is_allowed(v);
    case readout::full:
      break;
  }
  return m_commands.m_SPX.holds_value(binning{.h = h, .v = v}.code());
}

bool fpssensorinfo_flexiblearea::binning_in_readout() const {
  if (window_in_use()) return false;
  return binning_in_readout_by_record();
}

bool fpssensorinfo_flexiblearea::subarray_in_readout() const {
  mode_bit bit = get_modebit();
  if (m_subarrayModes.has(bit)) return !window_in_use();
  return m_subarrayModes.has(mode_bit::area) && bit == mode_bit::binned_area && m_commands.m_SPX.holds_value(k_spx_by2);
}

bool fpssensorinfo_flexiblearea::binning_letters_apply() const {
  const fcmd_char& smd = m_commands.m_SMD;
  char letter = smd.get_effectivevalue();
  bool steered = subarray_in_readout() || smd.is_allowed(k_letter_binned);
  return steered && get_modebit() == mode_bit::area && (letter == k_letter_area || letter == k_letter_binned);
}

const fpsbinrate& fpssensorinfo_flexiblearea::binning_entry(const fpsmoderecord& record) const {
  switch (m_commands.m_SPX.get_effectivevalue()) {
    case k_spx_by2:
      return record.rate(binrate_slot::b2x2);
    case k_spx_1x2:
      return record.rate(binrate_slot::b1x2);
    case k_spx_2x4:
      return record.rate(binrate_slot::b2x4);
    default:
      return record.rate(binrate_slot::b1x1);
  }
}

std::optional<int32_t> fpssensorinfo_flexiblearea::get_bitdepth() const {
  std::optional<fpsmoderecord> record = copy_moderecord();
  if (!record) return std::nullopt;
  int32_t bits = record->m_bitDepth;
  if (!m_binningAddsBits || !binning_letters_apply()) return bits;
  int32_t c = m_commands.m_SPX.get_effectivevalue();
  if (c > binning::k_code_base) c /= binning::k_code_base;
  return std::min(bits + floor_log2(c), k_max_bit_depth);
}

std::optional<double> fpssensorinfo_flexiblearea::area_window_rate(const fpsmoderecord& record) const {
  const fcmd_long& fvw = m_commands.m_FVW;
  std::optional<fcmd_long::range> range = fvw.get_range();
  if (!range) return std::nullopt;
  int32_t d = fvw.get_effectivevalue();
  int32_t c = range->max;
  int32_t spx = m_commands.m_SPX.get_effectivevalue();
  int32_t type = m_sensorType;
  double frame_time = 0;
  if (spx == k_spx_2x4) {
    const fpsbinrate& e = record.rate(binrate_slot::b2x4);
    int32_t q = d / 4;
    frame_time = (q + 4) * e.m_lineTime + (c - 4 * q - 4) * e.m_skipTime;
  } else if (spx == k_spx_by2 || spx == k_spx_1x2) {
    const fpsbinrate& e = record.rate(spx == k_spx_by2 ? binrate_slot::b2x2 : binrate_slot::b1x2);
    int32_t h = d / 2;
    if (std::ranges::find(k_types_binned_three, type) != std::end(k_types_binned_three)) {
      frame_time = (h + 3) * e.m_lineTime + (c - 2 * h - 4) * e.m_skipTime;
    } else if (type == k_type_binned_four) {
      frame_time = (h + 4) * e.m_lineTime + (c - 2 * h - 4) * e.m_skipTime;
    } else if (is_line_sensor(type)) {
      frame_time = (h + 1) * e.m_lineTime + (c - 2 * h - 1) * e.m_skipTime + e.m_frameOverhead;
    } else if (type == k_type_wide_area) {
      frame_time = (h + 3) * e.m_lineTime + (c - 2 * h) * e.m_skipTime + e.m_frameOverhead;
    }
  } else {
    const fpsbinrate& e = record.rate(binrate_slot::b1x1);
    if (is_line_sensor(type)) {
      frame_time = (d + 1) * e.m_lineTime + (c - d - 1) * e.m_skipTime + e.m_frameOverhead;
    } else if (type == k_type_wide_area) {
      frame_time = (d + 3) * e.m_lineTime + (c - d) * e.m_skipTime + e.m_frameOverhead;
    } else {
      frame_time = (d + 4) * e.m_lineTime + (c - d - 4) * e.m_skipTime;
    }
  }
  // No timing for this binning on this sensor: the record's own maximum holds.
  if (frame_time <= 0) return std::nullopt;
  double rate = 1.0 / frame_time;
  // The whole height read: the camera holds a whole number of frames per second.
  if (d == c && !is_line_sensor(type)) rate = std::floor(rate);
  return rate;
}

std::optional<double> fpssensorinfo_flexiblearea::get_max_framerate() const {
  if (window_in_use()) return m_window.m_maxFrameRate;
  if (!subarray_in_readout()) return fpssensorinfo_sensormodebase::get_max_framerate();
  std::optional<fpsmoderecord> record = copy_moderecord();
  if (!record) return std::nullopt;
  if (get_modebit() != mode_bit::area) return record->m_maxFrameRate;
  switch (m_commands.m_SMD.get_effectivevalue()) {
    case k_letter_area:
      return area_window_rate(*record).value_or(record->m_maxFrameRate);
    case k_letter_binned:
      return binning_entry(*record).m_maxFrameRate;
    default:
      return record->m_maxFrameRate;
  }
}

std::optional<double> fpssensorinfo_flexiblearea::get_min_framerate() const {
  if (window_in_use()) return m_window.m_minFrameRate;
  if (!subarray_in_readout()) return fpssensorinfo_sensormodebase::get_min_framerate();
  std::optional<fpsmoderecord> record = copy_moderecord();
  if (!record) return std::nullopt;
  if (get_modebit() != mode_bit::area) return record->m_minFrameRate;
  char letter = m_commands.m_SMD.get_effectivevalue();
  if (letter != k_letter_area && letter != k_letter_binned) return record->m_minFrameRate;
  switch (m_commands.m_SPX.get_effectivevalue()) {
    case k_spx_by2:
      return record->rate(binrate_slot::b2x2).m_minFrameRate;
    case k_spx_1x2:
      return record->rate(binrate_slot::b1x2).m_minFrameRate;
    case k_spx_2x4:
      return record->rate(binrate_slot::b2x4).m_minFrameRate;
    default:
      return record->m_minFrameRate;
  }
}

int32_t fpssensorinfo_flexiblearea::get_required_ceg() const {
  const fcmd_long& ceg = m_commands.m_CEG;
  if (!m_flags.has(model_flag::ceg_follows_mode)) return ceg.is_supported() ? ceg.get_effectivevalue() : 0;
  if (!ceg.is_supported()) return 0;
  if (window_in_use()) return m_window.m_ceg;
  std::optional<fpsmoderecord> record = copy_moderecord();
  if (!record) return 0;
  return binning_letters_apply() ? binning_entry(*record).m_ceg : record->m_ceg;
}

}  // namespace zyra
