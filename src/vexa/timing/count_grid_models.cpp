// The Z50107-34 and the Z50113 prototype.
#include "vexa/timing/count_grid_models.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/model_match.h"
#include "vexa/timing/base_terms.h"
#include "vexa/timing/model_terms.h"
#include "vexa/timing/step_table.h"

namespace zyra {

namespace {

// --- Z50107-34 ---

// The readout: the sensor's 512 lines at the tap count's line clocks, then one or two closing lines.
constexpr int32_t k_sensor_lines = 512;
constexpr std::array<timingstep, 4> k_one_tap = {{
    {k_readout_step, k_sensor_lines, 0, 0, 0, 1304},
    {k_readout_step, 1, 0, 0, 0, 16000},
    {k_readout_step, 1, 0, 0, 0, 48000},
    {},
}};
constexpr std::array<timingstep, 4> k_four_taps = {{
    {k_readout_step, k_sensor_lines, 0, 0, 0, 342},
    {k_readout_step, 1, 0, 0, 0, 16000},
    {k_readout_step, 1, 0, 0, 0, 48000},
    {},
}};
constexpr std::array<timingstep, 3> k_external = {{
    {k_readout_step, k_sensor_lines, 0, 0, 0, 342},
    {k_readout_step, 1, 0, 0, 0, 16000},
    {},
}};

// Count offsets and units, in clocks, of the normal scan; the other scans add a frame of the
// sensor's lines to the offset.
constexpr count_params k_one_tap_normal{.offsetClocks = 3406, .unitClocks = 1304};
constexpr count_params k_four_taps_normal{.offsetClocks = 2444, .unitClocks = 342};
constexpr count_params k_four_taps_fast_start{.offsetClocks = 522, .unitClocks = 342};  // "AMD" 'E' or newer firmware
constexpr double k_one_tap_scan_offset = 65304;
constexpr double k_four_taps_scan_offset = 64342;
constexpr const char* k_fast_start_firmware = "2.59";

constexpr double k_accumulated_readout = 0.005;  // s, the accumulated frame's readout
constexpr double k_trigger_extra_clocks = 122;

bool amd_e(const vexa_camstate& camera) { return camera.m_cmdAMD.is_supported() && camera.m_cmdAMD.is_value('E'); }

}  // namespace

std::unique_ptr<timinginfo> new_timinginfo_Z50107_34() {
  auto model = std::make_unique<timinginfo_Z50107_34>();
  model->m_tableOneTap = k_one_tap;
  model->m_tableFourTaps = k_four_taps;
  model->m_tableExternal = k_external;
  return model;
}

std::optional<count_params> timinginfo_Z50107_34::get_countparams(const vexa_camstate& camera) const {
  int32_t taps = camera.m_cmdTNS.get_adjustedvalue();
  if (taps != 1 && taps != 4) return std::nullopt;
  double h = camera.m_sensorHeight;
  if (!camera.m_cmdSMD.is_value('N')) {
    if (taps == 1) return count_params{.offsetClocks = 1304 * h + k_one_tap_scan_offset, .unitClocks = 1304};
    return count_params{.offsetClocks = 342 * h + k_four_taps_scan_offset, .unitClocks = 342};
  }
  if (taps == 1) return k_one_tap_normal;
  bool fast_start = amd_e(camera) || compare_version_text(camera.m_cmdVER.get_value(), k_fast_start_firmware) >= 0;
  return fast_start ? k_four_taps_fast_start : k_four_taps_normal;
}

timing_table timinginfo_Z50107_34::get_sequence(sequence_kind, const vexa_camstate& camera) const {
  if (amd_e(camera)) return m_tableExternal;
  switch (camera.m_cmdTNS.get_adjustedvalue()) {
    case 1:
      return m_tableOneTap;
    case 4:
      return m_tableFourTaps;
    default:
      return {};
  }
}

std::optional<double> timinginfo_Z50107_34::get_linetime(const vexa_camstate& camera) const {
  timing_table table = get_sequence(sequence_kind::frame, camera);
  if (table.empty()) return std::nullopt;
  return clock_seconds(static_cast<double>(table_line_clocks(table, camera.m_sensorWidth)), camera);
}

rounding_limits timinginfo_Z50107_34::get_roundinglimits(const vexa_camstate& camera) const {
  rounding_limits limits = aet_rounding_limits(camera);
  double limit = camera.m_exposureGridLimit;
  std::optional<count_params> p = get_countparams(camera);
  if (limit > 0 && limit < limits.maxTime && p) {
    double offset = clock_seconds(p->offsetClocks, camera);
    double unit = clock_seconds(p->unitClocks, camera);
    if (unit > 0) limits.maxTime = std::min(limits.maxTime, std::ceil((limit - offset) / unit) * unit + offset);
  }
  return limits;
}

bool timinginfo_Z50107_34::get_exposurerange(const vexa_camstate& camera, timing_range& range) const {
  std::optional<count_params> p = get_countparams(camera);
  if (!p) return false;
  double offset = clock_seconds(p->offsetClocks, camera);
  range = {offset, get_roundinglimits(camera).maxTime, clock_seconds(p->unitClocks, camera)};
  if (camera.m_cmdSMD.is_value('D')) {
    // The accumulating scan: several reads of the offset each, or one fixed read.
    if (camera.m_workBufferMode == 1) {
      range.min = camera.m_ndReadBase * offset;
      range.step = 2 * offset;
    } else {
      range.max = offset;
      range.step = 0;
    }
  }
  return true;
}

namespace {
// t on the grid from the range's minimum, rounded down.
double floor_onto(const timing_range& range, double t) {
  if (!(range.step > 0)) return range.min;
  return std::floor((t - range.min) / range.step) * range.step + range.min;
}
}  // namespace

std::optional<double> timinginfo_Z50107_34::get_exposuretime(const vexa_camstate& camera) const {
  timing_range range;
  if (!get_exposurerange(camera, range)) return std::nullopt;
  double v = camera.m_cmdAETTime.get_value();
  if (camera.m_cmdSMD.is_value('N')) return floor_onto(range, v);
  if (camera.m_workBufferMode == 1) {
    if (camera.m_ndReadBase == 0) return range.min;
    return range.min / camera.m_ndReadBase * camera.m_ndReadCount;
  }
  if (range.step == 0) return range.min;
  return floor_onto(range, std::clamp(v, range.min, std::max(range.min, range.max)));
}

std::optional<double> timinginfo_Z50107_34::get_minexposure(const vexa_camstate& camera) const {
  timing_range range;
  if (!get_exposurerange(camera, range)) return std::nullopt;
  double a = camera.m_cmdAETTime.get_default();
  if (a <= range.min) return range.min;
  if (a >= range.max || !(range.step > 0)) return range.max;
  return std::ceil((a - range.min) / range.step) * range.step + range.min;
}

timing_status timinginfo_Z50107_34::round_exposure(const vexa_camstate& camera, double time, double& out) const {
  timing_range range;
  if (!get_exposurerange(camera, range)) return timing_status::not_supported;
  double c = round_up_onto_grid(std::max(range.min, time), range.min, range.step);
  if (camera.m_hostCorrectionBits.has(host_correction::timing_rounding)) c += camera.m_cmdAETTime.get_range().step;
  out = c;
  return timing_status::done;
}

std::optional<double> timinginfo_Z50107_34::get_readouttime(const vexa_camstate& camera) const {
  if (camera.m_workBufferMode == 2 && camera.m_cmdSMD.is_value('D')) return k_accumulated_readout;
  return get_linetime(camera);
}

std::optional<double> timinginfo_Z50107_34::get_sequence3time(const vexa_camstate&) const { return std::nullopt; }

std::optional<double> timinginfo_Z50107_34::get_extraframetime(const vexa_camstate& camera) const {
  if (!camera.m_cmdAMD.is_supported() || !camera.m_cmdAMD.is_allowed('E')) return std::nullopt;
  return clock_seconds(k_trigger_extra_clocks, camera);
}

std::optional<timing_range> timinginfo_Z50107_34::get_extratimerange(const vexa_camstate& camera) const {
  std::optional<double> extra = get_extraframetime(camera);
  if (!extra) return std::nullopt;
  return timing_range{*extra, *extra, 0};
}

// --- Z50113 prototype ---

namespace {

constexpr int32_t k_proto_extra_lines = 80;  // the shutter count includes the sensor and these

bool proto_t(const vexa_camstate& camera) { return camera.m_cmdAMD.is_value('T'); }
// The shortest line, which the shutter counts in.
double proto_line(const vexa_camstate& camera) { return clock_seconds(range_or_empty(camera.m_cmdHLN).min, camera); }
int32_t proto_offset(const vexa_camstate& camera) { return camera.m_sensorHeight + k_proto_extra_lines; }
offset_shutter proto_shutter(const vexa_camstate& camera) {
  return {.line = proto_line(camera), .offset = proto_offset(camera)};
}

}  // namespace

std::unique_ptr<timinginfo> new_timinginfo_Z50113_PROTO() { return std::make_unique<timinginfo_Z50113_PROTO>(); }

bool timinginfo_Z50113_PROTO::get_exposurerange(const vexa_camstate& camera, timing_range& range) const {
  double h = proto_line(camera);
  if (proto_t(camera)) {
    cmd_long::range hln = range_or_empty(camera.m_cmdHLN);
    int32_t lines = camera.m_sensorHeight;
    range = {h * lines, clock_seconds(hln.max, camera) * lines, clock_seconds(hln.step, camera)};
    return true;
  }
  cmd_long::range sht = range_or_empty(camera.m_cmdSHT);
  double s = proto_offset(camera);
  range = {(sht.min - s) * h, (sht.max - s) * h, sht.step * h};
  return true;
}

std::optional<double> timinginfo_Z50113_PROTO::get_minexposure(const vexa_camstate& camera) const {
  double h = proto_line(camera);
  if (proto_t(camera)) return h * camera.m_sensorHeight;
  return h * (double(range_or_empty(camera.m_cmdSHT).min) - proto_offset(camera));
}

std::optional<double> timinginfo_Z50113_PROTO::get_exposuretime(const vexa_camstate& camera) const {
  if (proto_t(camera)) return timinginfo::get_exposuretime(camera);
  return (double(camera.m_cmdSHT.get_adjustedvalue()) - proto_offset(camera)) * proto_line(camera);
}

std::optional<double> timinginfo_Z50113_PROTO::get_linetime(const vexa_camstate& camera) const {
  if (proto_t(camera)) {
    return clock_seconds(double(camera.m_cmdHLN.get_adjustedvalue()) * camera.m_lineBundleHeight, camera);
  }
  return proto_line(camera) * proto_offset(camera);
}

std::optional<double> timinginfo_Z50113_PROTO::get_lineinterval(const vexa_camstate& camera) const {
  if (proto_t(camera) && camera.m_cmdTMD.is_value('E')) return proto_line(camera);
  return clock_seconds(camera.m_cmdHLN.get_adjustedvalue(), camera);
}

std::optional<double> timinginfo_Z50113_PROTO::get_readouttime(const vexa_camstate&) const { return 0.0; }

timing_status timinginfo_Z50113_PROTO::time_to_shtcount(const vexa_camstate& camera, double time,
                                                        int32_t& count) const {
  // The 'T' mode counts no shutter lines; the camera then keeps its shortest count.
  count = proto_t(camera) ? range_or_empty(camera.m_cmdSHT).min : proto_shutter(camera).to_count(camera.m_cmdSHT, time);
  return timing_status::done;
}

timing_status timinginfo_Z50113_PROTO::shtcount_to_time(const vexa_camstate& camera, double& time,
                                                        int32_t count) const {
  if (!proto_t(camera)) time = proto_shutter(camera).to_time(camera.m_cmdSHT, count);
  return timing_status::done;
}

timing_status timinginfo_Z50113_PROTO::step_exposure(const vexa_camstate& camera, double& time, int32_t a) const {
  if (proto_t(camera)) return timinginfo::step_exposure(camera, time, a);
  return proto_shutter(camera).step(camera.m_cmdSHT, time, a);
}

std::optional<double> timinginfo_Z50113_PROTO::get_extraframetime(const vexa_camstate& camera) const {
  if (camera.uses_lineinterval()) return 0.0;
  return proto_line(camera) * camera.m_sensorHeight;
}

std::optional<timing_range> timinginfo_Z50113_PROTO::get_extratimerange(const vexa_camstate& camera) const {
  double extra = get_extraframetime(camera).value_or(0);
  return timing_range{extra, extra, 0};
}

int32_t timinginfo_Z50113_PROTO::get_shtcountlimit(const vexa_camstate& camera) const {
  return sht_max_or_value(camera.m_cmdSHT);
}

int32_t timinginfo_Z50113_PROTO::get_minshtcount(const vexa_camstate& camera) const {
  return range_or_empty(camera.m_cmdSHT).min;
}

}  // namespace zyra
