#include "vexa/timing/coefficient_models.h"

#include <algorithm>
#include <cmath>

#include "vexa/commands/letter_tests.h"
#include "vexa/timing/base_terms.h"
#include "vexa/timing/model_terms.h"
#include "vexa/timing/readout_steps.h"
#include "vexa/timing/table_selection.h"

namespace zyra {

namespace {

constexpr std::array<int32_t, 4> k_binnings = {1, 2, 4, 8};

readoutarea area_of(const vexa_camstate& camera) {
  readoutarea area;
  if (!camera.get_readout_area(area)) return {};
  return area;
}

}  // namespace

// --- exposure from the "AET" time ---

std::optional<double> timinginfo_aet_coefficients::get_exposuretime(const vexa_camstate& camera) const {
  return camera.m_cmdAETTime.get_value();
}
std::optional<double> timinginfo_aet_coefficients::get_readouttime(const vexa_camstate& camera) const {
  return get_linetime(camera);
}
bool timinginfo_aet_coefficients::get_exposurerange(const vexa_camstate& camera, timing_range& range) const {
  range = aet_time_range(camera);
  return true;
}
std::optional<double> timinginfo_aet_coefficients::get_minexposure(const vexa_camstate& camera) const {
  return camera.m_cmdAETTime.get_default();
}
std::optional<double> timinginfo_aet_coefficients::get_sequence3time(const vexa_camstate&) const { return 0.0; }
rounding_limits timinginfo_aet_coefficients::get_roundinglimits(const vexa_camstate& camera) const {
  return aet_rounding_limits(camera);
}
timing_table timinginfo_aet_coefficients::get_sequence(sequence_kind, const vexa_camstate&) const { return {}; }

// --- Z6102 ---

namespace {

enum preset : size_t { preset_full = 0, preset_half = 1, preset_quarter = 2, preset_eighth = 3 };

size_t preset_of(const vexa_camstate& camera) {
  const std::string& text = camera.m_cmdSHA.get_value();
  switch (text.empty() ? 'F' : text.front()) {
    case 'H':
      return preset_half;
    case 'Q':
      return preset_quarter;
    case 'E':
      return preset_eighth;
    default:
      return preset_full;
  }
}

// By preset, then by vertical binning 1, 2, 4, 8.
constexpr std::array<std::array<line_coefficients, 4>, 4> k_z6102_presets = {{
    {{{0.003453, 1.203}, {0.0017375, 1.2031}, {0.00088, 1.2032}, {0.0004514, 1.2031}}},
    {{{0.0018, 0.1251}, {0.0009, 0.1255}, {0.00045, 0.1257}, {0.000225, 0.1258}}},
    {{{0.001032, 0.1243}, {0.000516, 0.1247}, {0.000259, 0.1245}, {0.00013, 0.1245}}},
    {{{0.000648, 0.124}, {0.000325, 0.1239}, {0.000163, 0.1241}, {0.0000825, 0.1239}}},
}};
constexpr std::array<line_coefficients, 4> k_z6102_fast_scan = {
    {{0.0001976, 0.1568}, {0.0001072, 0.15225}, {0.00005352, 0.15228}, {0.00002669, 0.1523}}};

}  // namespace

std::optional<double> timinginfo_Z6102::get_linetime(const vexa_camstate& camera) const {
  size_t binning = index_of_binning(camera.get_binning_hv().vertical, k_binnings);
  const line_coefficients& c =
      letter_is(camera.m_cmdSSP, 'H') ? m_fastScan[binning] : m_presets[preset_of(camera)][binning];
  // Every sensor line of the area passes, binned or not.
  double readout = area_of(camera).vsize * c.perLine + c.constant;
  if (camera.m_cmdASH.is_readable() && letter_is(camera.m_cmdASH, 'A')) readout += k_shutter_open;
  return readout;
}

// --- FFT ---

namespace {

constexpr size_t k_slow_group = 0;
constexpr size_t k_medium_group = 1;
constexpr size_t k_fast_group = 2;

int32_t at_least_one(int32_t binning) { return std::max(binning, 1); }

}  // namespace

size_t timinginfo_FFT::speed_group(const vexa_camstate& camera) const {
  if (letter_is(camera.m_cmdSSP, 'H')) return m_fastGroup ? k_fast_group : k_medium_group;
  if (letter_is(camera.m_cmdSSP, 'M')) return k_medium_group;
  return k_slow_group;
}

double timinginfo_FFT::line_time(const vexa_camstate& camera) const {
  size_t g = speed_group(camera);
  int32_t hbin = at_least_one(camera.get_binning_hv().horizontal);
  size_t b = index_of_binning(hbin, k_binnings);
  return (area_of(camera).hsize / hbin) * m_pixelTime[g][b] + m_lineOverhead[g][b];
}

std::optional<double> timinginfo_FFT::get_linetime(const vexa_camstate& camera) const {
  size_t g = speed_group(camera);
  binning_factors binning = camera.get_binning_hv();
  size_t b = index_of_binning(at_least_one(binning.horizontal), k_binnings);
  return line_time(camera) * (area_of(camera).vsize / at_least_one(binning.vertical)) + m_frameOverhead[g][b];
}

namespace {

// The grid points from `from` up to a segment's end.
int64_t points_to(double end, double from, double step) { return static_cast<int64_t>(std::ceil((end - from) / step)); }

}  // namespace

timing_status timinginfo_FFT::linecount_to_time(const vexa_camstate&, double& time, int32_t lines) const {
  if (lines < 1) {
    time = k_grid_start;
    return timing_status::done;
  }
  int64_t count = lines;
  double from = k_grid_start;
  double step = k_last_step;
  for (const exposure_segment& segment : k_grid) {
    if (!(segment.end > 0)) break;
    step = segment.step;
    if (!(segment.end < from + static_cast<double>(count) * segment.step)) break;
    count -= points_to(segment.end, from, segment.step);
    from = segment.end;
    step = k_last_step;
  }
  time = from + static_cast<double>(count) * step;
  return timing_status::done;
}

timing_status timinginfo_FFT::time_to_linecount(const vexa_camstate&, double time, int32_t& lines) const {
  // Not-a-number is no time above the start either.
  if (!(time > k_grid_start)) {
    lines = 0;
    return timing_status::done;
  }
  int64_t sum = 0;
  double from = k_grid_start;
  double step = k_last_step;
  for (const exposure_segment& segment : k_grid) {
    if (!(segment.end > 0)) break;
    step = segment.step;
    if (time < segment.end) break;
    sum += points_to(segment.end, from, segment.step);
    from = segment.end;
    step = k_last_step;
  }
  double rest = std::ceil((time - from - step * 0.001) / step);
  lines = saturate_count(static_cast<double>(sum) + rest);
  return timing_status::done;
}

std::optional<double> timinginfo_VEXA2NR::get_exposuretime(const vexa_camstate& camera) const {
  double exposure = camera.m_cmdAETTime.get_value();
  if (exposure < k_grid_start) return k_grid_start;
  double line = line_time(camera);
  if (!(line > 0)) return exposure;  // no line to round to
  return std::ceil(exposure / line) * line;
}

// --- Z6102-80 ---

std::optional<double> timinginfo_Z6102_80::get_exposuretime(const vexa_camstate& camera) const {
  return readout_exposuretime(camera);
}
bool timinginfo_Z6102_80::get_exposurerange(const vexa_camstate& camera, timing_range& range) const {
  range = readout_exposurerange(camera);
  return true;
}
std::optional<double> timinginfo_Z6102_80::get_linetime(const vexa_camstate& camera) const {
  return readout_frametime(camera);
}
std::optional<double> timinginfo_Z6102_80::get_minexposure(const vexa_camstate& camera) const {
  return readout_frametime(camera);
}

timing_status timinginfo_Z6102_80::step_exposure(const vexa_camstate& camera, double& time, int32_t a) const {
  int64_t count = int64_t{readout_time_to_count(camera, time)} + a;
  time = readout_count_to_time(camera, saturate_count(count));
  return timing_status::done;
}

// --- creation ---

namespace {

// Types 28 and 29, by group (other letters, 'M', 'H') and horizontal binning 1, 2, 4, 8.
constexpr fft_coefficients k_z6102_52_pixel = {
    {{1.24e-5, 2.48e-5, 4.96e-5, 9.92e-5}, {2.8e-6, 5.6e-6, 1.12e-5, 2.24e-5}, {1.2e-6, 2.4e-6, 4.8e-6, 9.6e-6}}};
constexpr fft_coefficients k_z6102_52_line = {{{0.0015668, 0.0015668, 0.0015668, 0.0015668},
                                               {0.001106, 0.001106, 0.001106, 0.001106},
                                               {0.0010292, 0.0010292, 0.0010292, 0.0010292}}};
constexpr fft_coefficients k_z6102_52_frame = {{{0.342644, 0.342644, 0.342644, 0.342644},
                                                {0.2822792, 0.2822792, 0.2822792, 0.2822792},
                                                {0.2722184, 0.2722184, 0.2722184, 0.2722184}}};
// Type 9: 'H' and 'M' share group 1; group 2 is never chosen.
constexpr fft_coefficients k_vexa2nr_pixel = {{{8e-7, 1.6e-6, 3.2e-6, 6.4e-6}, {1e-7, 2e-7, 4e-7, 8e-7}, {}}};
constexpr fft_coefficients k_vexa2nr_line = {
    {{1.272e-4, 1.44e-4, 1.776e-4, 2.448e-4}, {5.06e-5, 6.24e-5, 8.58e-5, 1.326e-4}, {}}};

}  // namespace

std::unique_ptr<timinginfo> new_timinginfo_Z6102() {
  auto model = std::make_unique<timinginfo_Z6102>();
  model->m_presets = k_z6102_presets;
  model->m_fastScan = k_z6102_fast_scan;
  return model;
}

std::unique_ptr<timinginfo> new_timinginfo_FFT_Z6102_52() {
  auto model = std::make_unique<timinginfo_FFT>(true);
  model->m_pixelTime = k_z6102_52_pixel;
  model->m_lineOverhead = k_z6102_52_line;
  model->m_frameOverhead = k_z6102_52_frame;
  return model;
}

std::unique_ptr<timinginfo> new_timinginfo_VEXA2NR() {
  auto model = std::make_unique<timinginfo_VEXA2NR>();
  model->m_pixelTime = k_vexa2nr_pixel;
  model->m_lineOverhead = k_vexa2nr_line;
  return model;
}

std::unique_ptr<timinginfo> new_timinginfo_Z6102_80() { return std::make_unique<timinginfo_Z6102_80>(); }

}  // namespace zyra
