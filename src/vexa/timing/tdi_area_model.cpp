// The Z50101-504 group: TDI, a line readout whose line time comes from the constants of the setup,
// and an area readout ("SMD" 'A') whose line adds the row shifts and the exposure. Some cameras
// take their exposure in scaled units; the host sees the unscaled time.
#include <algorithm>
#include <cmath>

#include "vexa/timing/base_terms.h"
#include "vexa/timing/model_terms.h"
#include "vexa/timing/step_table.h"
#include "vexa/timing/tdi_models.h"
#include "vexa/timing/tdi_terms.h"

namespace zyra {

namespace {

// Where the setup keeps the line constants.
enum tdi_param : size_t {
  line_clocks = 0,     // clocks of one line of the line readout
  row_clocks = 1,      // clocks of one row shift of the area readout
  row_time = 2,        // s of one row transfer of the area readout
  line_extra = 3,      // s added to each line of the line readout
  exposure_scale = 4,  // camera units per host second; 0 or less: none
};

constexpr int32_t k_area_extra_rows = 5;
constexpr double k_area_min_exposure = 0.2;  // s
constexpr int32_t k_line_min_exposure_lines = 16;

using tdi::is_tdi;
bool is_area(const vexa_camstate& camera) { return camera.m_cmdSMD.is_value('A'); }

std::optional<double> scale_of(const vexa_camstate& camera) {
  double s = camera.m_tdiParams[exposure_scale];
  if (s > 0) return s;
  return std::nullopt;
}

// Types 84 to 86 count the line clocks at twice the timing clock.
bool doubles_line_clock(int32_t type) { return type >= 84 && type <= 86; }

// The line readout's frame of counted lines, while the camera is not reading an area.
bool frames_by_fbl(const vexa_camstate& camera) { return !is_area(camera) && camera.m_cmdFBL.is_supported(); }

}  // namespace

std::unique_ptr<timinginfo> timinginfo_Z50101_504::create() {
  auto model = std::make_unique<timinginfo_Z50101_504>();
  model->set_maxexposure(k_max_exposure);
  return model;
}

double timinginfo_Z50101_504::line_readout_time(const vexa_camstate& camera) const {
  double clock = camera.m_timingClock * (doubles_line_clock(camera.m_typeCode) ? 2 : 1);
  const std::array<double, 5>& p = camera.m_tdiParams;
  return (clocks_to_seconds(p[line_clocks], clock) + p[line_extra]) * camera.m_sensorHeight;
}

std::optional<double> timinginfo_Z50101_504::get_exposuretime(const vexa_camstate& camera) const {
  bool normal = camera.m_cmdAMD.get_effectivevalue() == 'N';
  bool smd_readable = camera.m_cmdSMD.is_readable();
  if (normal && smd_readable && !is_area(camera) && camera.m_cmdFBL.is_supported()) {
    return round_up_to(line_readout_time(camera) * camera.m_cmdFBL.get_adjustedvalue(), get_exposurequantum());
  }
  std::optional<double> time = timinginfo::get_exposuretime(camera);
  std::optional<double> s = scale_of(camera);
  if (time && normal && smd_readable && is_area(camera) && s) return *time / *s;
  return time;
}

std::optional<double> timinginfo_Z50101_504::get_readouttime(const vexa_camstate&) const { return 0.0; }

bool timinginfo_Z50101_504::get_exposurerange(const vexa_camstate& camera, timing_range& range) const {
  if (is_tdi(camera)) {
    int64_t d = camera.m_cmdSMD.is_value('S') ? std::max(1, camera.m_cmdSPX.get_value()) : 1;
    cmd_long::range hln = range_or_empty(camera.m_cmdHLN);
    int64_t h = camera.m_sensorHeight;
    range = {clock_seconds(static_cast<double>(hln.min * h / d), camera),
             clock_seconds(static_cast<double>(hln.max * h / d), camera),
             clock_seconds(static_cast<double>(hln.step * h / d), camera)};
    return true;
  }
  if (frames_by_fbl(camera)) {
    double line = line_readout_time(camera);
    cmd_long::range fbl = range_or_empty(camera.m_cmdFBL);
    range = {fbl.min * line, fbl.max * line, fbl.step * line};
    return true;
  }
  range = aet_time_range(camera);
  if (std::optional<double> s = scale_of(camera)) range = {range.min / *s, range.max / *s, range.step / *s};
  return true;
}

std::optional<double> timinginfo_Z50101_504::get_linetime(const vexa_camstate& camera) const {
  if (is_tdi(camera)) return tdi::frame_line(camera);
  if (!is_area(camera)) return line_readout_time(camera);
  const std::array<double, 5>& p = camera.m_tdiParams;
  double shifts =
      clock_seconds(p[row_clocks], camera) * (double(camera.m_cmdSVW.get_adjustedvalue()) + k_area_extra_rows);
  double transfers = (double(camera.m_cmdSVO.get_adjustedvalue()) + camera.m_sensorHeight) * p[row_time];
  return shifts + transfers + camera.m_cmdAETTime.get_value() / scale_of(camera).value_or(1);
}

std::optional<double> timinginfo_Z50101_504::get_lineinterval(const vexa_camstate& camera) const {
  return tdi::line_interval(camera);
}

std::optional<double> timinginfo_Z50101_504::get_minexposure(const vexa_camstate& camera) const {
  if (is_tdi(camera)) return clock_seconds(double(camera.m_sensorHeight) * camera.m_cmdHLN.get_default(), camera);
  if (is_area(camera)) return k_area_min_exposure;
  return k_line_min_exposure_lines * line_readout_time(camera);
}

timing_status timinginfo_Z50101_504::time_to_linecount(const vexa_camstate& camera, double time, int32_t& lines) const {
  timing_range range;
  if (!get_exposurerange(camera, range)) return timing_status::not_supported;
  double n = 0;
  if (time >= range.min && range.step > 0) n = std::ceil((std::min(time, range.max) - range.min) / range.step);
  cmd_long::range fbl = range_or_empty(camera.m_cmdFBL);
  lines = saturate_count(fbl.min + n * fbl.step);
  return timing_status::done;
}

timing_status timinginfo_Z50101_504::linecount_to_time(const vexa_camstate& camera, double& time, int32_t lines) const {
  timing_range range;
  if (!get_exposurerange(camera, range)) return timing_status::not_supported;
  time = std::min(lines * range.step, range.max);
  return timing_status::done;
}

timing_status timinginfo_Z50101_504::time_to_fblcount(const vexa_camstate& camera, double time, int32_t& count) const {
  timing_range range;
  if (!get_exposurerange(camera, range) || !(range.step > 0)) return timing_status::not_supported;
  double n = std::trunc(time / range.step);
  if (time > n * range.step) n += 1;
  count = clamp_to_range(camera.m_cmdFBL, saturate_count(n));
  return timing_status::done;
}

timing_status timinginfo_Z50101_504::round_exposure(const vexa_camstate& camera, double time, double& out) const {
  timing_range aet = aet_time_range(camera);
  double scaled = time * scale_of(camera).value_or(1);
  out = round_up_onto_grid(std::max(scaled, aet.min), aet.min, aet.step);
  return timing_status::done;
}

rounding_limits timinginfo_Z50101_504::get_roundinglimits(const vexa_camstate& camera) const {
  return aet_rounding_limits(camera);
}

timing_table timinginfo_Z50101_504::get_sequence(sequence_kind, const vexa_camstate&) const { return {}; }

timing_status timinginfo_Z50101_504::step_aetrange(const vexa_camstate& camera, double& time, int32_t a) const {
  std::optional<double> s = scale_of(camera);
  if (!s) return timinginfo::step_aetrange(camera, time, a);
  double camera_side = time * *s;
  timing_status status = timinginfo::step_aetrange(camera, camera_side, a);
  if (status == timing_status::done) time = camera_side / *s;
  return status;
}

}  // namespace zyra
