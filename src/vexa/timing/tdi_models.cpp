#include "vexa/timing/tdi_models.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "vexa/timing/base_terms.h"
#include "vexa/timing/exposure_stepping.h"
#include "vexa/timing/model_terms.h"
#include "vexa/timing/step_table.h"
#include "vexa/timing/tdi_terms.h"

namespace zyra {

namespace {

// Every clock count here becomes seconds through clock_seconds: the jig leaves the clock at 0 for
// an unknown unit, and its times are then 0 rather than infinite.

using tdi::is_tdi;

cmd_long::range hln(const vexa_camstate& camera) { return range_or_empty(camera.m_cmdHLN); }
cmd_long::range fbl(const vexa_camstate& camera) { return range_or_empty(camera.m_cmdFBL); }
cmd_long::range sht(const vexa_camstate& camera) { return range_or_empty(camera.m_cmdSHT); }

// The shortest line: the "HLN" minimum.
double min_line(const vexa_camstate& camera) { return clock_seconds(hln(camera).min, camera); }

// The "HLN" range in seconds over a number of lines.
timing_range hln_over(const vexa_camstate& camera, double lines) {
  cmd_long::range r = hln(camera);
  return {clock_seconds(r.min, camera) * lines, clock_seconds(r.max, camera) * lines,
          clock_seconds(r.step, camera) * lines};
}

// The "FBL" range times one frame.
timing_range fbl_over(const vexa_camstate& camera, double frame) {
  cmd_long::range r = fbl(camera);
  return {r.min * frame, r.max * frame, r.step * frame};
}

int32_t sht_limit(const vexa_camstate& camera) { return sht_max_or_value(camera.m_cmdSHT); }

// The normal-mode shutter of the 401: counts include the sensor's lines, each the shortest line.
offset_shutter sensor_shutter(const vexa_camstate& camera) {
  return {.line = min_line(camera), .offset = camera.m_sensorHeight};
}

// --- tables ---

constexpr std::array<timingstep, 5> k_tdi_201_401 = {{
    {k_exposure_step, 0, 0, 0, 0, 150},
    {k_counted_step, 1, 0, 0, 0, 950},
    {k_counted_step, 128, 0, 0, 0, 550},
    {k_end_step, 0, 0, 0, 0, 550},
    {},
}};

// Binned readout ("SMD" 'B'): the leading lines, one line, the area's lines, then the end line.
constexpr std::array<timingstep, 5> binned_table(int32_t leading_lines) {
  return {{{k_counted_step, leading_lines, 0, 0, 0, 300},
           {k_counted_step, 1, 0, 0, 0, 300},
           {k_counted_step, 1, 1, 1, 0, 300},
           {k_end_step, 0, 0, 0, 0, 600},
           {}}};
}
constexpr std::array<timingstep, 3> normal_table(int32_t leading_lines) {
  return {{{k_counted_step, leading_lines, 0, 0, 0, 600}, {k_end_step, 0, 0, 0, 0, 600}, {}}};
}
constexpr auto k_401v090_b = binned_table(128);
constexpr auto k_401v090_n = normal_table(128);
constexpr auto k_506_b = binned_table(81);
constexpr auto k_506_n = normal_table(81);

// The jig's TDI stages between two lines each side; these tables have no end mark.
constexpr std::array<timingstep, 4> jig_table(int32_t stages) {
  return {
      {{k_counted_step, 2, 0, 0, 0, 33}, {k_counted_step, stages, 0, 0, 0, 33}, {k_counted_step, 2, 0, 0, 0, 33}, {}}};
}
constexpr auto k_jig_1024 = jig_table(1024);
constexpr auto k_jig_512 = jig_table(512);

// The "SVB" line of the binned readout: at least 81 µs plus 19 µs.
constexpr int32_t k_svb_min_units = 81;
constexpr double k_svb_unit = 1e-6;
constexpr double k_svb_extra = 1.9e-5;
constexpr double k_sensor_line_unit = 20e-6;  // s per sensor line of the normal readout

double svb_line(int32_t svb) { return std::max(svb, k_svb_min_units) * k_svb_unit + k_svb_extra; }

}  // namespace

// --- standard TDI ---

std::unique_ptr<timinginfo> timinginfo_standardtdi::create() { return std::make_unique<timinginfo_standardtdi>(); }

std::optional<double> timinginfo_standardtdi::get_exposuretime(const vexa_camstate& camera) const {
  int32_t h = camera.m_sensorHeight;
  if (is_tdi(camera)) return clock_seconds(camera.m_cmdHLN.get_adjustedvalue(), camera) * h;
  return min_line(camera) * h * camera.m_cmdFBL.get_adjustedvalue();
}
std::optional<double> timinginfo_standardtdi::get_readouttime(const vexa_camstate& camera) const {
  if (is_tdi(camera)) return 0.0;
  return min_line(camera) * m_readoutLines;
}
bool timinginfo_standardtdi::get_exposurerange(const vexa_camstate& camera, timing_range& range) const {
  range = is_tdi(camera) ? hln_over(camera, camera.m_sensorHeight) : fbl_over(camera, get_linetime(camera).value_or(0));
  return true;
}
std::optional<double> timinginfo_standardtdi::get_linetime(const vexa_camstate& camera) const {
  if (is_tdi(camera)) return tdi::frame_line(camera);
  return min_line(camera) * camera.m_sensorHeight;
}
std::optional<double> timinginfo_standardtdi::get_lineinterval(const vexa_camstate& camera) const {
  if (is_tdi(camera) && camera.m_cmdTMD.is_value('I'))
    return clock_seconds(camera.m_cmdHLN.get_adjustedvalue(), camera);
  return min_line(camera);
}
std::optional<double> timinginfo_standardtdi::get_minexposure(const vexa_camstate& camera) const {
  int32_t h = camera.m_sensorHeight;
  if (is_tdi(camera)) return clock_seconds(camera.m_cmdHLN.get_default(), camera) * h;
  return min_line(camera) * h * camera.m_cmdFBL.get_default();
}
std::optional<double> timinginfo_standardtdi::get_sequence3time(const vexa_camstate&) const { return 0.0; }

// --- Z50101-201 ---

namespace {
constexpr int32_t k_201_line_clocks = 592;
constexpr int32_t k_201_frame_lines = 128;
constexpr int32_t k_201_readout_lines = 2;
constexpr double k_201_exposure_step = 1e-5;  // s
}  // namespace

std::unique_ptr<timinginfo> timinginfo_Z50101_201::create() {
  auto model = std::make_unique<timinginfo_Z50101_201>();
  model->m_sequence = k_tdi_201_401;
  model->m_exposureStep = k_201_exposure_step;
  model->set_maxexposure(k_max_exposure);
  return model;
}

std::optional<double> timinginfo_Z50101_201::get_exposuretime(const vexa_camstate& camera) const {
  if (is_tdi(camera)) return clock_seconds(camera.m_cmdHLN.get_adjustedvalue(), camera) * k_201_frame_lines;
  return clock_seconds(k_201_line_clocks, camera) * k_201_frame_lines * camera.m_cmdFBL.get_adjustedvalue();
}
std::optional<double> timinginfo_Z50101_201::get_readouttime(const vexa_camstate& camera) const {
  if (is_tdi(camera)) return 0.0;
  return clock_seconds(k_201_line_clocks, camera) * k_201_readout_lines;
}
bool timinginfo_Z50101_201::get_exposurerange(const vexa_camstate& camera, timing_range& range) const {
  if (is_tdi(camera)) {
    // The exposure is the line period over the frame's lines: it ends at the longest "HLN", even
    // where the longest exposure the camera allows is longer.
    double longest = clock_seconds(hln(camera).max, camera) * k_201_frame_lines;
    range = {min_line(camera) * k_201_frame_lines, std::min(get_maxexposure(), longest), m_exposureStep};
  } else {
    range = fbl_over(camera, get_linetime(camera).value_or(0));
  }
  return true;
}
std::optional<double> timinginfo_Z50101_201::get_linetime(const vexa_camstate& camera) const {
  if (is_tdi(camera)) return tdi::frame_line(camera);
  return clock_seconds(k_201_line_clocks, camera) * k_201_frame_lines;
}
std::optional<double> timinginfo_Z50101_201::get_lineinterval(const vexa_camstate& camera) const {
  return tdi::line_interval(camera);
}
std::optional<double> timinginfo_Z50101_201::get_minexposure(const vexa_camstate& camera) const {
  if (is_tdi(camera)) return clock_seconds(camera.m_cmdHLN.get_default(), camera) * k_201_frame_lines;
  return clock_seconds(k_201_line_clocks, camera) * k_201_frame_lines * camera.m_cmdFBL.get_default();
}
std::optional<double> timinginfo_Z50101_201::get_sequence3time(const vexa_camstate&) const { return 0.0; }

int32_t timinginfo_Z50101_201::get_shtcountlimit(const vexa_camstate&) const {
  int64_t lines = 0;
  for (const timingstep& step : table_steps(m_sequence)) {
    if (step.has(step_flag::counted)) lines += step.lines;
  }
  return saturate_count(lines);
}
rounding_limits timinginfo_Z50101_201::get_roundinglimits(const vexa_camstate&) const {
  return {.maxTime = get_maxexposure(), .quantum = m_exposureStep};
}

// --- Z50101-401 ---

std::unique_ptr<timinginfo> timinginfo_Z50101_401::create() { return std::make_unique<timinginfo_Z50101_401>(); }

std::optional<double> timinginfo_Z50101_401::get_exposuretime(const vexa_camstate& camera) const {
  if (is_tdi(camera)) return timinginfo::get_exposuretime(camera);
  return min_line(camera) * (double(camera.m_cmdSHT.get_adjustedvalue()) - camera.m_sensorHeight);
}
bool timinginfo_Z50101_401::get_exposurerange(const vexa_camstate& camera, timing_range& range) const {
  if (is_tdi(camera)) return timinginfo::get_exposurerange(camera, range);
  double u = min_line(camera);
  cmd_long::range r = sht(camera);
  int32_t h = camera.m_sensorHeight;
  range = {u * (double(r.min) - h), u * (double(r.max) - h), u * r.step};
  return true;
}
std::optional<double> timinginfo_Z50101_401::get_linetime(const vexa_camstate& camera) const {
  if (is_tdi(camera)) return tdi::frame_line(camera);
  return min_line(camera) * camera.m_sensorHeight;
}
std::optional<double> timinginfo_Z50101_401::get_lineinterval(const vexa_camstate& camera) const {
  return tdi::line_interval(camera);
}
std::optional<double> timinginfo_Z50101_401::get_minexposure(const vexa_camstate& camera) const {
  double u = min_line(camera);
  if (is_tdi(camera)) return u * camera.m_sensorHeight;
  return u * (double(sht(camera).min) - camera.m_sensorHeight);
}
timing_status timinginfo_Z50101_401::time_to_shtcount(const vexa_camstate& camera, double time, int32_t& count) const {
  // The TDI mode has no shutter count; the camera then keeps its shortest one.
  count = is_tdi(camera) ? sht(camera).min : sensor_shutter(camera).to_count(camera.m_cmdSHT, time);
  return timing_status::done;
}
timing_status timinginfo_Z50101_401::shtcount_to_time(const vexa_camstate& camera, double& time, int32_t count) const {
  if (!is_tdi(camera)) time = sensor_shutter(camera).to_time(camera.m_cmdSHT, count);
  return timing_status::done;
}
timing_status timinginfo_Z50101_401::step_exposure(const vexa_camstate& camera, double& time, int32_t a) const {
  if (is_tdi(camera)) return timinginfo::step_exposure(camera, time, a);
  return sensor_shutter(camera).step(camera.m_cmdSHT, time, a);
}
int32_t timinginfo_Z50101_401::get_shtcountlimit(const vexa_camstate& camera) const { return sht_limit(camera); }
int32_t timinginfo_Z50101_401::get_minshtcount(const vexa_camstate& camera) const { return sht(camera).min; }
timing_table timinginfo_Z50101_401::get_sequence(sequence_kind, const vexa_camstate&) const { return k_tdi_201_401; }

// --- Z50101-401 from firmware 0.90 ---

std::unique_ptr<timinginfo> timinginfo_Z50101_401v090::create() {
  return std::make_unique<timinginfo_Z50101_401v090>();
}

std::optional<double> timinginfo_Z50101_401v090::get_linetime(const vexa_camstate& camera) const {
  int32_t svb = camera.m_cmdSVB.get_value();
  double scale = camera.m_lineIntervalScale;
  double offset = camera.m_lineIntervalOffset;
  if (camera.m_cmdSMD.get_effectivevalue() != 'N') {
    if (camera.m_timingFlags.has(timing_option::svb_line_interval)) return svb * scale + offset;
    return svb_line(svb);
  }
  // The first firmware read the sensor at a fixed line time.
  if (camera.m_cmdVER.get_value() == "0.90") return camera.m_sensorHeight * k_sensor_line_unit;
  return (offset + scale) * svb;
}
int32_t timinginfo_Z50101_401v090::get_shtcountlimit(const vexa_camstate& camera) const { return sht_limit(camera); }
timing_table timinginfo_Z50101_401v090::get_sequence(sequence_kind, const vexa_camstate& camera) const {
  if (camera.m_cmdSMD.get_effectivevalue() == 'B') return k_401v090_b;
  return k_401v090_n;
}

// --- Z50101-506 ---

std::unique_ptr<timinginfo> timinginfo_Z50101_506::create() { return std::make_unique<timinginfo_Z50101_506>(); }

namespace {
double line_506(const vexa_camstate& camera) {
  return std::max(svb_line(camera.m_cmdSVB.get_value()), clock_seconds(camera.m_cmdHLN.get_adjustedvalue(), camera));
}
}  // namespace

std::optional<double> timinginfo_Z50101_506::get_linetime(const vexa_camstate& camera) const {
  if (camera.m_cmdSMD.get_effectivevalue() == 'N') return camera.m_sensorHeight * k_sensor_line_unit;
  return line_506(camera) * camera.m_lineBundleHeight;
}
std::optional<double> timinginfo_Z50101_506::get_lineinterval(const vexa_camstate& camera) const {
  return line_506(camera);
}
int32_t timinginfo_Z50101_506::get_shtcountlimit(const vexa_camstate& camera) const { return sht_limit(camera); }
timing_table timinginfo_Z50101_506::get_sequence(sequence_kind, const vexa_camstate& camera) const {
  if (camera.m_cmdSMD.get_effectivevalue() == 'B') return k_506_b;
  return k_506_n;
}

// --- the jig ---

namespace {
constexpr double k_jig_quantum = 6.2528e-6;                 // s of the area exposure grid
constexpr double k_jig_truncation = 1.0000000000000002e-6;  // the double just above 1 µs
constexpr int32_t k_jig_area_line_clocks = 66;
constexpr int32_t k_jig_area_lines = 1940;
constexpr int32_t k_jig_extra_stages = 4;

// The binning divisor of the TDI range: "SPX" while "SMD" reads other than 'N'.
int32_t jig_divisor(const vexa_camstate& camera) {
  const cmd_char& smd = camera.m_cmdSMD;
  if (!smd.is_readable() || smd.is_value('N')) return 1;
  return std::max(1, camera.m_cmdSPX.get_value());
}
bool jig_area(const vexa_camstate& camera) { return camera.m_cmdAMD.is_value('N'); }
}  // namespace

std::unique_ptr<timinginfo> timinginfo_Z50101JIG::create() { return std::make_unique<timinginfo_Z50101JIG>(); }

std::optional<double> timinginfo_Z50101JIG::get_exposuretime(const vexa_camstate& camera) const {
  if (jig_area(camera)) return round_up_to(camera.m_cmdAETTime.get_value(), k_jig_quantum);
  return double(camera.m_cmdTSG.get_adjustedvalue()) * clock_seconds(camera.m_cmdHLN.get_adjustedvalue(), camera);
}
bool timinginfo_Z50101JIG::get_exposurerange(const vexa_camstate& camera, timing_range& range) const {
  if (jig_area(camera)) {
    range = aet_time_range(camera);
    return true;
  }
  timing_range r = hln_over(camera, camera.m_cmdTSG.get_adjustedvalue());
  double d = jig_divisor(camera);
  range = {r.min / d, r.max / d, r.step / d};
  return true;
}
std::optional<double> timinginfo_Z50101JIG::get_linetime(const vexa_camstate& camera) const {
  if (is_tdi(camera)) return tdi::frame_line(camera);
  return min_line(camera) * (double(camera.m_cmdTSG.get_adjustedvalue()) + k_jig_extra_stages);
}
std::optional<double> timinginfo_Z50101JIG::get_lineinterval(const vexa_camstate& camera) const {
  return tdi::line_interval(camera);
}
std::optional<double> timinginfo_Z50101JIG::get_minexposure(const vexa_camstate& camera) const {
  if (jig_area(camera)) return clock_seconds(k_jig_area_line_clocks, camera) * k_jig_area_lines;
  double stages = camera.m_cmdTSG.get_adjustedvalue();
  return clock_seconds(camera.m_cmdHLN.get_default(), camera) * stages / jig_divisor(camera);
}
timing_status timinginfo_Z50101JIG::round_exposure(const vexa_camstate&, double time, double& out) const {
  double on_grid = round_up_to(time, k_jig_quantum);
  out = std::trunc(on_grid / k_jig_truncation) * k_jig_truncation;
  return timing_status::done;
}
timing_table timinginfo_Z50101JIG::get_sequence(sequence_kind, const vexa_camstate& camera) const {
  switch (camera.m_cmdTSG.get_adjustedvalue()) {
    case 1024:
      return k_jig_1024;
    case 512:
      return k_jig_512;
    default:
      return {};
  }
}

// --- Z50101-C01 ---

namespace {
constexpr int32_t k_c01_fbl_max_lvw256 = 391;
constexpr int32_t k_c01_fbl_max_lvw192 = 521;
constexpr int32_t k_c01_fbl_max_lvw128 = 782;
constexpr int32_t k_c01_fbl_max_lvw64 = 1563;
constexpr double k_c01_area_line_time = 1e-5;  // s

// "HLN" is held to its range only while the camera also offers "ADS".
bool hln_limited(const vexa_camstate& camera) {
  return camera.m_cmdHLN.is_supported() && camera.m_cmdADS.is_supported() && camera.m_cmdHLN.has_range();
}
int32_t limited_hln(const vexa_camstate& camera, int32_t clocks) {
  return hln_limited(camera) ? clamp_to_range(camera.m_cmdHLN, clocks) : clocks;
}
int32_t stage_lines(const vexa_camstate& camera) {
  int32_t v = std::max(1, camera.get_binning_hv().vertical);
  return camera.m_cmdLVW.get_adjustedvalue() / v;
}
}  // namespace

std::unique_ptr<timinginfo> timinginfo_Z50101_C01::create() {
  auto model = std::make_unique<timinginfo_Z50101_C01>();
  model->m_fblMaxLvw256 = k_c01_fbl_max_lvw256;
  model->m_fblMaxLvw192 = k_c01_fbl_max_lvw192;
  model->m_fblMaxLvw128 = k_c01_fbl_max_lvw128;
  model->m_fblMaxLvw64 = k_c01_fbl_max_lvw64;
  model->m_areaLineTime = k_c01_area_line_time;
  return model;
}

int32_t timinginfo_Z50101_C01::fbl_max(const vexa_camstate& camera) const {
  switch (camera.m_cmdLVW.get_adjustedvalue()) {
    case 64:
      return m_fblMaxLvw64;
    case 128:
      return m_fblMaxLvw128;
    case 192:
      return m_fblMaxLvw192;
    default:
      return m_fblMaxLvw256;
  }
}

// The "FBL" frames, held below the longest that "LVW" allows while both commands are offered.
int32_t timinginfo_Z50101_C01::frames(const vexa_camstate& camera) const {
  int32_t count = camera.m_cmdFBL.get_adjustedvalue();
  if (!camera.m_cmdHLN.is_supported() || !camera.m_cmdLVW.is_supported()) return count;
  return std::clamp(count, fbl(camera).min, std::max(fbl(camera).min, fbl_max(camera)));
}

std::optional<double> timinginfo_Z50101_C01::get_exposuretime(const vexa_camstate& camera) const {
  if (is_tdi(camera)) {
    return clock_seconds(limited_hln(camera, camera.m_cmdHLN.get_adjustedvalue()), camera) * stage_lines(camera);
  }
  return camera.m_cmdLVW.get_adjustedvalue() * m_areaLineTime * frames(camera);
}
std::optional<double> timinginfo_Z50101_C01::get_readouttime(const vexa_camstate&) const { return 0.0; }
bool timinginfo_Z50101_C01::get_exposurerange(const vexa_camstate& camera, timing_range& range) const {
  if (is_tdi(camera)) {
    range = hln_over(camera, stage_lines(camera));
    return true;
  }
  double frame = camera.m_cmdLVW.get_adjustedvalue() * m_areaLineTime;
  cmd_long::range r = fbl(camera);
  range = {frame * r.min, frame * fbl_max(camera), frame * r.step};
  return true;
}
std::optional<double> timinginfo_Z50101_C01::get_linetime(const vexa_camstate& camera) const {
  int32_t n = camera.m_cmdLVW.get_adjustedvalue();
  if (is_tdi(camera)) return clock_seconds(limited_hln(camera, camera.m_cmdHLN.get_adjustedvalue()), camera) * n;
  return n * m_areaLineTime;
}
std::optional<double> timinginfo_Z50101_C01::get_lineinterval(const vexa_camstate& camera) const {
  if (!is_tdi(camera)) return m_areaLineTime;
  cmd_long::range r = hln(camera);
  int32_t lo = r.min;
  if (camera.m_cmdTMD.is_value('I')) lo = std::max(camera.m_cmdHLN.get_adjustedvalue(), r.min);
  if (hln_limited(camera)) lo = std::min(lo, r.max);
  return clock_seconds(lo, camera);
}
std::optional<double> timinginfo_Z50101_C01::get_minexposure(const vexa_camstate& camera) const {
  int32_t n = camera.m_cmdLVW.get_adjustedvalue();
  if (is_tdi(camera)) return n * clock_seconds(clamp_to_range(camera.m_cmdHLN, camera.m_cmdHLN.get_default()), camera);
  int32_t initial =
      std::clamp(camera.m_cmdFBL.get_default(), fbl(camera).min, std::max(fbl(camera).min, fbl_max(camera)));
  return n * m_areaLineTime * initial;
}
std::optional<double> timinginfo_Z50101_C01::get_sequence3time(const vexa_camstate&) const { return 0.0; }

timing_status timinginfo_Z50101_C01::step_linerate(const vexa_camstate& camera, double& rate, int32_t a) const {
  std::optional<cmd_long::range> r = camera.m_cmdHLN.get_range();
  if (!r) return timing_status::not_supported;
  double clock = camera.m_timingClock;
  int64_t h = rate > 0 ? saturate_count(std::ceil(clock / rate)) : r->max;
  std::optional<int64_t> m = step_count(h, a, r->step, r->min, r->max);
  if (!m || *m <= 0) return timing_status::out_of_range;
  rate = clock / static_cast<double>(*m);
  return timing_status::done;
}

// --- Z50101-528 ---

namespace {
constexpr double k_528_frame_unit = 0.002;  // s
constexpr int32_t k_528_area_line_clocks = 8000;
constexpr int32_t k_528_extra_lines = 1;
constexpr double k_528_frame_tolerance = 1e-10;  // s a time may pass a whole frame and still count as it
}  // namespace

std::unique_ptr<timinginfo> timinginfo_Z50101_528::create() {
  auto model = std::make_unique<timinginfo_Z50101_528>();
  model->m_frameUnit = k_528_frame_unit;
  model->m_areaLineClocks = k_528_area_line_clocks;
  model->m_extraLines = k_528_extra_lines;
  return model;
}

std::optional<double> timinginfo_Z50101_528::get_exposuretime(const vexa_camstate& camera) const {
  if (is_tdi(camera)) return clock_seconds(camera.m_cmdHLN.get_adjustedvalue(), camera) * camera.m_sensorHeight;
  return camera.m_cmdFBL.get_adjustedvalue() * m_frameUnit;
}
std::optional<double> timinginfo_Z50101_528::get_readouttime(const vexa_camstate& camera) const {
  if (is_tdi(camera)) return 0.0;
  return min_line(camera) * m_readoutLines;
}
bool timinginfo_Z50101_528::get_exposurerange(const vexa_camstate& camera, timing_range& range) const {
  range = is_tdi(camera) ? hln_over(camera, camera.m_sensorHeight) : fbl_over(camera, m_frameUnit);
  return true;
}
std::optional<double> timinginfo_Z50101_528::get_linetime(const vexa_camstate& camera) const {
  if (is_tdi(camera)) return tdi::frame_line(camera);
  return clock_seconds(m_areaLineClocks, camera) * (double(camera.m_sensorHeight) + m_extraLines);
}
std::optional<double> timinginfo_Z50101_528::get_lineinterval(const vexa_camstate& camera) const {
  if (!is_tdi(camera)) return clock_seconds(m_areaLineClocks, camera);
  if (camera.m_cmdTMD.is_value('I')) return clock_seconds(camera.m_cmdHLN.get_adjustedvalue(), camera);
  return min_line(camera);
}
std::optional<double> timinginfo_Z50101_528::get_minexposure(const vexa_camstate& camera) const {
  if (is_tdi(camera)) return clock_seconds(camera.m_cmdHLN.get_default(), camera) * camera.m_sensorHeight;
  return camera.m_cmdFBL.get_default() * m_frameUnit;
}
std::optional<double> timinginfo_Z50101_528::get_sequence3time(const vexa_camstate&) const { return 0.0; }

timing_status timinginfo_Z50101_528::time_to_fblcount(const vexa_camstate& camera, double time, int32_t& count) const {
  double n = m_frameUnit > 0 ? std::trunc(time / m_frameUnit) : 0;
  if (time - k_528_frame_tolerance > n * m_frameUnit) n += 1;
  count = clamp_to_range(camera.m_cmdFBL, saturate_count(n));
  return timing_status::done;
}

timing_status timinginfo_Z50101_528::step_exposure(const vexa_camstate& camera, double& time, int32_t a) const {
  if (is_tdi(camera)) return timinginfo::step_exposure(camera, time, a);
  int32_t c = 0;
  time_to_fblcount(camera, time, c);
  cmd_long::range r = fbl(camera);
  int64_t stepped = int64_t{c} + a;
  if ((a < 0 && stepped < r.min) || (a > 0 && stepped > r.max)) return timing_status::out_of_range;
  time = m_frameUnit * static_cast<double>(stepped);
  return timing_status::done;
}

}  // namespace zyra
