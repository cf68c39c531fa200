#include "flatpanel/models/mode_models.h"

#include <cmath>

namespace zyra {

namespace {

constexpr int32_t k_low = fpsswitchset::k_readout_low;
constexpr int32_t k_high = fpsswitchset::k_readout_high;
constexpr int32_t k_binning_2 = 2;
constexpr std::array<int32_t, fpsswitchset::k_count> k_codes = {1, 2, 3, 6};

// The two sensor types whose binned frame rates follow SVB alone.
constexpr int32_t k_type_line_window_a = 181;
constexpr int32_t k_type_line_window_b = 202;
constexpr int32_t k_svb_by2 = 2;
constexpr int32_t k_svb_by4 = 4;

// Line-window timing of the Z50118DK-44 subarray sensors, in seconds: a read line, a binned read
// line, a skipped line (the stored double, one step below 1.42e-7), and the sensor's lines.
constexpr double k_line_time = 3.665e-5;
constexpr double k_binned_line_time = 2.57e-5;
constexpr double k_skip_time = 1.4199999999999997e-7;
constexpr int32_t k_sensor_lines = 1324;
constexpr int32_t k_line_overhead = 4;
constexpr int32_t k_binned_line_overhead = 3;
constexpr double k_line_window_min_fps = 10.0;
constexpr char k_area_window_letter = 'A';

constexpr int32_t k_extra_binned_width = 8;

bool rate_max(rate_bound bound) { return bound == rate_bound::max; }

}  // namespace

fpssensorinfo_sensormodebase::fpssensorinfo_sensormodebase() : fpssensorinfo(k_records) { m_switches.m_code = k_codes; }

readout fpssensorinfo_sensormodebase::get_readout() const {
  bool no_switches = m_switches.m_code[k_low] == 0 && m_switches.m_code[k_high] == 0;
  if (no_switches || get_switchstate(k_high) != 0) return readout::full;
  return get_switchstate(k_low) == 1 ? readout::partial : readout::panoramic;
}

int32_t fpssensorinfo_sensormodebase::get_binning() const {
  bool has_switches = m_switches.m_code[k_low] != 0 || m_switches.m_code[k_high] != 0;
  return has_switches && get_switchstate(k_high) == 1 && get_switchstate(k_low) == 1 ? k_binning_2 : 1;
}

mode_bit fpssensorinfo_sensormodebase::get_modebit() const { return switched_modebit(); }

fpssensorinfo_sensormodebase::record_choice fpssensorinfo_sensormodebase::current_choice() const {
  switch (get_readout()) {
    case readout::full:
      if (get_binning() == k_binning_2) return {k_binned, mode_bit::binned_area};
      return {k_area, mode_bit::area};
    case readout::partial:
      return {k_partial, mode_bit::partial_area};
    case readout::panoramic:
      return {k_panoramic, mode_bit::panoramic};
  }
  return {k_area, mode_bit::area};
}

std::optional<fpsmoderecord> fpssensorinfo_sensormodebase::choose(const std::vector<fpsmoderecord>& table) const {
  record_choice choice = current_choice();
  if (!m_modeFlags.has(choice.needs) || choice.index >= table.size()) return std::nullopt;
  return table[choice.index];
}

std::optional<fpsmoderecord> fpssensorinfo_sensormodebase::copy_moderecord() const { return choose(m_modeTable); }

std::optional<fpsmoderecord> fpssensorinfo_sensormodebase::copy_default_moderecord() const {
  if (!m_defaultModeTable) return std::nullopt;
  return choose(*m_defaultModeTable);
}

std::optional<int32_t> fpssensorinfo_sensormodebase::get_bitdepth() const {
  std::optional<fpsmoderecord> record = copy_moderecord();
  if (!record) return std::nullopt;
  return record->m_bitDepth;
}

std::optional<fps_taps> fpssensorinfo_sensormodebase::get_taps() const {
  std::optional<fpsmoderecord> record = copy_moderecord();
  if (!record) return std::nullopt;
  return fps_taps{record->m_tapsH, record->m_tapsV};
}

fps_region fpssensorinfo_sensormodebase::get_region() const {
  std::optional<fpsmoderecord> record = copy_moderecord();
  return record ? record->region() : fps_region{};
}

void fpssensorinfo_sensormodebase::write_region(const fps_region& region) {
  switch (get_readout()) {
    case readout::partial:
      m_modeTable[k_partial].set_region(region);
      return;
    case readout::panoramic:
      m_modeTable[k_panoramic].set_region(region);
      return;
    case readout::full:
      m_modeTable[k_area].set_region(region);
      m_modeTable[k_binned].set_region(region);
      return;
  }
}

void fpssensorinfo_sensormodebase::set_region(const fps_region& region) { write_region(region); }

bool fpssensorinfo_sensormodebase::set_binning(int32_t factor) {
  if (factor != 1 && factor != k_binning_2) return false;
  set_switchstate(k_low, factor == k_binning_2 ? 1 : 0);
  return true;
}

void fpssensorinfo_sensormodebase::set_modeflags(flags<mode_bit> bits) {
  m_modeFlags = bits;
  m_sensorModes = sensor_mode_offer::area;
  m_sensorModes.set(sensor_mode_offer::panoramic, bits.has(mode_bit::panoramic));
  m_sensorModes.set(sensor_mode_offer::partial_area, bits.has(mode_bit::partial_area));
}

bool fpssensorinfo_sensormodebase::collect_bitdepths(intset& depths) const {
  constexpr std::array<mode_bit, k_records> k_record_bits = {mode_bit::area, mode_bit::binned_area, mode_bit::panoramic,
                                                             mode_bit::partial_area};
  for (std::size_t i = 0; i < k_records; ++i) {
    int32_t bits = m_modeTable[i].m_bitDepth;
    if (m_modeFlags.has(k_record_bits[i]) && bits > 0) depths.insert(bits);
  }
  // The first three records count even when undeclared: the view offers every depth they carry.
  for (std::size_t i = k_area; i <= k_panoramic; ++i) {
    if (m_modeTable[i].m_bitDepth > 0) depths.insert(m_modeTable[i].m_bitDepth);
  }
  return true;
}

bool fpssensorinfo_sensormodebase::is_binning_allowed(int32_t h, int32_t v) const {
  const fcmd_long& shb = m_commands.m_SHB;
  const fcmd_long& svb = m_commands.m_SVB;
  bool h_ok = shb.is_supported() ? shb.is_allowed(h) : h == 1;
  bool v_ok = svb.is_supported() ? svb.is_allowed(v) : v == 1;
  return h_ok && v_ok;
}

bool fpssensorinfo_sensormodebase::is_binning_supported(int32_t code) const {
  int32_t h = code / binning::k_code_base;
  int32_t v = code % binning::k_code_base;
  switch (get_readout()) {
    case readout::partial:
      if (!m_modeFlags.has(mode_bit::partial_area)) return false;
      if (code == k_binning_2) return true;
      return m_binningModes.has(mode_bit::partial_area) && is_binning_allowed(h, v);
    case readout::panoramic:
      if (!m_modeFlags.has(mode_bit::panoramic)) return false;
      if (code == 1) return true;
      return m_binningModes.has(mode_bit::panoramic) && h > 0 && is_binning_allowed(h, v);
    case readout::full:
      break;
  }
  if (m_modeFlags.has(mode_bit::area)) {
    if (code == 1) return true;
    if (m_binningModes.has(mode_bit::area) && h > 0) return is_binning_allowed(h, v);
  }
  if (!m_modeFlags.has(mode_bit::binned_area)) return false;
  if (code == k_binning_2) return true;
  return m_binningModes.has(mode_bit::binned_area) && h > 0 && is_binning_allowed(h, v);
}

bool fpssensorinfo_sensormodebase::binning_in_readout() const {
  switch (get_readout()) {
    case readout::partial:
      return m_binningModes.has(mode_bit::partial_area);
    case readout::panoramic:
      return m_binningModes.has(mode_bit::panoramic);
    case readout::full:
      break;
  }
  return m_binningModes.has(mode_bit::area);
}

bool fpssensorinfo_sensormodebase::binning_in_readout_by_record() const {
  switch (get_readout()) {
    case readout::panoramic:
      return m_binningModes.has(mode_bit::panoramic);
    case readout::partial:
      return m_binningModes.has(mode_bit::partial_area);
    case readout::full:
      return m_binningModes.has_any(mode_bit::area | mode_bit::binned_area);
  }
  return false;
}

std::optional<double> fpssensorinfo_sensormodebase::framerate_limit(rate_bound bound) const {
  std::optional<fpsmoderecord> record = copy_moderecord();
  if (!record) return std::nullopt;
  bool max = rate_max(bound);
  mode_bit bit = get_modebit();
  if (!m_binningModes.has(bit)) return record->min_or_max(max);
  const fpsbinrate& by1x2 = record->rate(binrate_slot::b1x2);
  if (m_sensorType == k_type_line_window_a || m_sensorType == k_type_line_window_b) {
    int32_t svb = m_commands.m_SVB.get_effectivevalue();
    bool binned_rate =
        bit == mode_bit::binned_area ? svb == k_svb_by4 : (bit != mode_bit::partial_area && svb == k_svb_by2);
    return binned_rate ? by1x2.min_or_max(max) : record->min_or_max(max);
  }
  binning bin{.h = value_or_one(m_commands.m_SHB), .v = value_or_one(m_commands.m_SVB)};
  // Equal factors keep the record's range; only vertical binning has entries of its own.
  if (bin.h != 1 || bin.v == 1) return record->min_or_max(max);
  std::optional<binrate_slot> slot = binrate_slot_of(bin.code());
  return slot ? record->rate(*slot).min_or_max(max) : record->min_or_max(max);
}

// ---------------------------------------------------------------------------------------------

bool fpssensorinfo_Z50118DK_44_SUBARRAY::line_window_active() const {
  const fcmd_char& smd = m_commands.m_SMD;
  return subarray_in_readout() && smd.is_supported() && smd.get_effectivevalue() == k_area_window_letter;
}

std::optional<double> fpssensorinfo_Z50118DK_44_SUBARRAY::get_max_framerate() const {
  if (!line_window_active()) return fpssensorinfo_sensormodebase::get_max_framerate();
  const fcmd_long& fvw = m_commands.m_FVW;
  int32_t d = fvw.get_effectivevalue();
  double frame_time = 0;
  if (get_modebit() == mode_bit::binned_area) {
    int32_t h = d / k_binning_2;
    frame_time = (h + k_binned_line_overhead) * k_binned_line_time + (k_sensor_lines - 2 * h) * k_skip_time;
  } else {
    frame_time = (d + k_line_overhead) * k_line_time + (k_sensor_lines - d) * k_skip_time;
  }
  if (frame_time <= 0) return std::nullopt;
  double rate = 1.0 / frame_time;
  std::optional<fcmd_long::range> range = fvw.get_range();
  // The whole sensor read: the camera holds a whole number of frames per second.
  if (range && d == range->max) rate = std::floor(rate);
  return rate;
}

std::optional<double> fpssensorinfo_Z50118DK_44_SUBARRAY::get_min_framerate() const {
  if (!line_window_active()) return fpssensorinfo_sensormodebase::get_min_framerate();
  return k_line_window_min_fps;
}

bool fpssensorinfo_Z50118DK_44_SUBARRAY::is_binning_allowed(int32_t h, int32_t v) const {
  const fcmd_long& svb = m_commands.m_SVB;
  binning wanted{.h = h, .v = v};
  constexpr binning k_1x2{.h = 1, .v = 2};
  constexpr binning k_2x4{.h = 2, .v = 4};
  switch (get_readout()) {
    case readout::partial:
      return false;
    case readout::panoramic:
      return wanted == k_1x2 && svb.is_allowed(k_1x2.v);
    case readout::full:
      break;
  }
  if (wanted == k_1x2) return svb.is_allowed(k_1x2.v);
  if (wanted == k_2x4) return svb.is_allowed(k_2x4.v);
  return false;
}

int32_t fpssensorinfo_Z50141D_40::get_extra_width() const {
  return get_readout() == readout::full && get_binning() == k_binning_2 ? k_extra_binned_width : 0;
}

// ---------------------------------------------------------------------------------------------

bool fpssensorinfo_Z50138DK_40U::is_binning_supported(int32_t code) const {
  if (code == 1 && get_readout() == readout::full) return false;
  return fpssensorinfo_sensormodebase::is_binning_supported(code);
}

bool fpssensorinfo_Z50138DK_40U::is_binning_allowed(int32_t h, int32_t v) const {
  if (get_readout() != readout::full) return false;
  return m_commands.m_SPX.holds_value(binning{.h = h, .v = v}.code());
}

std::optional<double> fpssensorinfo_Z50138DK_40U::spx_limit(rate_bound bound) const {
  constexpr int32_t k_spx_2x4 = 204;
  std::optional<fpsmoderecord> record = copy_moderecord();
  if (!record) return std::nullopt;
  bool max = rate_max(bound);
  if (get_modebit() == mode_bit::area && m_commands.m_SPX.get_effectivevalue() == k_spx_2x4) {
    return record->rate(binrate_slot::b2x4).min_or_max(max);
  }
  return record->min_or_max(max);
}

std::optional<double> fpssensorinfo_Z50138DK_40U::get_min_framerate() const { return spx_limit(rate_bound::min); }
std::optional<double> fpssensorinfo_Z50138DK_40U::get_max_framerate() const { return spx_limit(rate_bound::max); }

}  // namespace zyra
