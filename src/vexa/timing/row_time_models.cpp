#include "vexa/timing/row_time_models.h"

#include <array>

#include "vexa/timing/base_terms.h"
#include "vexa/timing/model_terms.h"
#include "vexa/timing/step_table.h"

namespace zyra {

namespace {

bool is_d_mode(const vexa_camstate& camera) { return camera.m_cmdSMD.is_value('D'); }

// --- Z6125-49 ---

constexpr double k_row_settle = 3e-7;     // s added to every row
constexpr double k_exposure_lead = 6e-7;  // s before the first row
constexpr int32_t k_full_row_clocks = 66;
constexpr int32_t k_row_extra_clocks = 2;  // the subarray row adds two clocks to its width
constexpr double k_subarray_line_extra_clocks = 2.3;
constexpr int32_t k_full_rows = 1024;
constexpr double k_full_line_time = 0.0678918;  // s

// "SSM" 'A' reads a subarray of "SHW" columns and "SVW" rows; this model does not ask for support.
bool is_subarray_49(const vexa_camstate& camera) { return camera.m_cmdSSM.is_value('A'); }

double full_row(const vexa_camstate& camera) { return clock_seconds(k_full_row_clocks, camera) + k_row_settle; }

// The time of one exposure unit.
double unit_49(const vexa_camstate& camera) {
  if (!is_subarray_49(camera)) return full_row(camera);
  return clock_seconds(double(camera.m_cmdSHW.get_adjustedvalue()) + k_row_extra_clocks, camera) + k_row_settle;
}

// Without the two extra clocks, as the camera reports its shortest exposure.
double bare_row(const vexa_camstate& camera) {
  if (!is_subarray_49(camera)) return full_row(camera);
  return clock_seconds(camera.m_cmdSHW.get_adjustedvalue(), camera) + k_row_settle;
}

}  // namespace

std::unique_ptr<timinginfo> timinginfo_Z6125_49::create() { return std::make_unique<timinginfo_Z6125_49>(); }

std::optional<double> timinginfo_Z6125_49::get_exposuretime(const vexa_camstate& camera) const {
  int32_t count = camera.m_cmdSHT.get_adjustedvalue();
  if (is_d_mode(camera)) {
    count = is_subarray_49(camera) ? camera.m_cmdSVW.get_adjustedvalue() : range_or_empty(camera.m_cmdSHT).min;
  }
  return unit_49(camera) * count + k_exposure_lead;
}

std::optional<double> timinginfo_Z6125_49::get_readouttime(const vexa_camstate& camera) const {
  if (is_d_mode(camera)) return 0.0;
  return get_linetime(camera);
}

bool timinginfo_Z6125_49::get_exposurerange(const vexa_camstate& camera, timing_range& range) const {
  std::optional<cmd_long::range> sht = camera.m_cmdSHT.get_range();
  if (!sht) return false;
  double u = unit_49(camera);
  bool subarray = is_subarray_49(camera);
  if (is_d_mode(camera)) {
    double fixed = subarray ? u * camera.m_cmdSVW.get_adjustedvalue() + k_exposure_lead
                            : full_row(camera) * k_full_rows + k_exposure_lead;
    range = {fixed, fixed, 0};
    return true;
  }
  int32_t rows = subarray ? camera.m_cmdSVW.get_adjustedvalue() : k_full_rows;
  range = {u * rows + k_exposure_lead, u * sht->max + k_exposure_lead, u};
  return true;
}

std::optional<double> timinginfo_Z6125_49::get_linetime(const vexa_camstate& camera) const {
  if (!is_subarray_49(camera)) return k_full_line_time;
  double row = clock_seconds(camera.m_cmdSHW.get_adjustedvalue() + k_subarray_line_extra_clocks, camera);
  return row * camera.m_cmdSVW.get_adjustedvalue() + k_exposure_lead;
}

std::optional<double> timinginfo_Z6125_49::get_minexposure(const vexa_camstate& camera) const {
  if (is_d_mode(camera)) {
    int32_t count = is_subarray_49(camera) ? camera.m_cmdSVW.get_adjustedvalue() : range_or_empty(camera.m_cmdSHT).min;
    return bare_row(camera) * count;
  }
  return bare_row(camera) * camera.m_cmdSHT.get_default();
}

std::optional<double> timinginfo_Z6125_49::get_sequence3time(const vexa_camstate&) const { return std::nullopt; }

timing_status timinginfo_Z6125_49::time_to_shtcount(const vexa_camstate& camera, double time, int32_t& count) const {
  double units = std::floor((time - k_exposure_lead) / unit_49(camera));
  count = clamp_to_range(camera.m_cmdSHT, saturate_count(units));
  return timing_status::done;
}

int32_t timinginfo_Z6125_49::get_shtcountlimit(const vexa_camstate& camera) const {
  return sht_max_or_value(camera.m_cmdSHT);
}

// --- Z6125-69 ---

namespace {

// The frame: a start line, a first row, the remaining rows, the last row and, outside the 'D' mode,
// the closing line. Only the row clocks differ by tap count.
struct z6125_frame {
  int32_t rowClocks;
  int32_t lastRowClocks;
  int32_t closingLines;
};

constexpr int32_t k_start_clocks = 2040;
constexpr int32_t k_remaining_rows = 519;
constexpr int32_t k_closing_clocks = 161640;

constexpr std::array<timingstep, 6> z6125_table(z6125_frame f) {
  return {{{k_readout_step, 1, 0, 0, 0, k_start_clocks},
           {k_readout_step, 1, 0, 0, 0, f.rowClocks},
           {k_readout_step, k_remaining_rows, 0, 0, 0, f.rowClocks},
           {k_readout_step, 1, 0, 0, 0, f.lastRowClocks},
           {k_readout_step, f.closingLines, 0, 0, 0, k_closing_clocks},
           {}}};
}

constexpr auto k_table_n1 = z6125_table({.rowClocks = 104640, .lastRowClocks = 105920, .closingLines = 1});
constexpr auto k_table_n4 = z6125_table({.rowClocks = 26880, .lastRowClocks = 28160, .closingLines = 1});
constexpr auto k_table_d1 = z6125_table({.rowClocks = 104640, .lastRowClocks = 105920, .closingLines = 0});
constexpr auto k_table_d4 = z6125_table({.rowClocks = 26880, .lastRowClocks = 28160, .closingLines = 0});

// The fixed exposure of the 'D' mode over the full sensor, by tap count.
constexpr int32_t k_d_exposure_clocks_1tap = 54518880;
constexpr int32_t k_d_exposure_clocks_4taps = 14005920;

constexpr double k_subarray_unit = 8e-6;  // s per clock of the subarray readout formula

bool is_subarray_69(const vexa_camstate& camera) {
  return camera.m_cmdSSM.is_supported() && camera.m_cmdSSM.get_effectivevalue() == 'A';
}

// The subarray frame of "SHW" columns and "SVW" rows, by tap count.
double subarray_line_time(const vexa_camstate& camera, int32_t taps) {
  int64_t a = camera.m_cmdSHW.get_adjustedvalue();
  int64_t b = camera.m_cmdSVW.get_adjustedvalue();
  int64_t clocks = taps == 4 ? a * b / 4 + 8 * b + 2 * a + 72 : b * (a + 14) + 8 * a + 120;
  return k_subarray_unit * static_cast<double>(clocks);
}

double d_exposure(const vexa_camstate& camera, int32_t taps) {
  return clock_seconds(taps == 4 ? k_d_exposure_clocks_4taps : k_d_exposure_clocks_1tap, camera);
}

}  // namespace

std::unique_ptr<timinginfo> timinginfo_Z6125_69::create() {
  auto model = std::make_unique<timinginfo_Z6125_69>();
  model->m_tableN1 = k_table_n1;
  model->m_tableN4 = k_table_n4;
  model->m_tableD1 = k_table_d1;
  model->m_tableD4 = k_table_d4;
  return model;
}

timing_table timinginfo_Z6125_69::get_sequence(sequence_kind, const vexa_camstate& camera) const {
  bool normal = camera.m_cmdSMD.get_effectivevalue() == 'N';
  switch (camera.m_cmdTNS.get_adjustedvalue()) {
    case 1:
      return normal ? m_tableN1 : m_tableD1;
    case 4:
      return normal ? m_tableN4 : m_tableD4;
    default:
      return {};
  }
}

std::optional<double> timinginfo_Z6125_69::get_linetime(const vexa_camstate& camera) const {
  bool collapsed =
      camera.m_areaOptionBits.has(area_option::smd_n_collapses_ranges) && camera.m_cmdSMD.get_effectivevalue() == 'N';
  if (is_subarray_69(camera) && !collapsed) return subarray_line_time(camera, camera.m_cmdTNS.get_adjustedvalue());
  timing_table table = get_sequence(sequence_kind::frame, camera);
  if (table.empty()) return std::nullopt;
  return clock_seconds(static_cast<double>(table_line_clocks(table, camera.m_sensorWidth)), camera);
}

std::optional<double> timinginfo_Z6125_69::get_exposuretime(const vexa_camstate& camera) const {
  return camera.m_cmdAETTime.get_value();
}

std::optional<double> timinginfo_Z6125_69::get_readouttime(const vexa_camstate& camera) const {
  if (is_d_mode(camera)) return 0.0;
  return get_linetime(camera);
}

bool timinginfo_Z6125_69::get_exposurerange(const vexa_camstate& camera, timing_range& range) const {
  range = aet_time_range(camera);
  if (!is_d_mode(camera)) return true;
  int32_t taps = camera.m_cmdTNS.get_adjustedvalue();
  double fixed = is_subarray_69(camera) ? subarray_line_time(camera, taps) : d_exposure(camera, taps);
  range = {fixed, fixed, 0};
  return true;
}

std::optional<double> timinginfo_Z6125_69::get_minexposure(const vexa_camstate& camera) const {
  return camera.m_cmdAETTime.get_default();
}

std::optional<double> timinginfo_Z6125_69::get_sequence3time(const vexa_camstate&) const { return std::nullopt; }

timing_status timinginfo_Z6125_69::round_exposure(const vexa_camstate& camera, double time, double& out) const {
  timing_range range;
  get_exposurerange(camera, range);
  double c = round_up_onto_grid(std::max(time, range.min), range.min, range.step);
  if (camera.m_hostCorrectionBits.has(host_correction::timing_rounding)) c += camera.m_cmdAETTime.get_range().step;
  out = c;
  return timing_status::done;
}

}  // namespace zyra
