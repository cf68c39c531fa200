// Stepping an exposure: the dispatcher that picks a rule by exposure kind, and the count, grid and
// line-count stepping that the rules share.
#include "vexa/timing/exposure_stepping.h"

#include <algorithm>
#include <cmath>

#include "vexa/timing/base_terms.h"
#include "vexa/timing/model_terms.h"

namespace zyra {

namespace {

// What a kind steps by.
enum class stepping : uint8_t {
  fixed,
  unsupported,
  lines,
  hlnclocks,
  hlnlines,
  fblcount,
  framesandlines,
  aetrange,
  by_amd_i,
  by_amd_n,
  hln_hlx_frames,
  uswunits,
  above_linetime,
  exposurerange_smd,
  exposurerange,
  sequenceunits,
  clocks1200,
  aetlines,
  shtcount,
  hln_hlx_lines,
  aetrange_emdmin,
  aetdigits,
};

struct kind_rule {
  int32_t kind;
  stepping rule;
};

constexpr kind_rule k_kind_rules[] = {
    {1, stepping::fixed},
    {2, stepping::lines},
    {3, stepping::aetrange},
    {4, stepping::framesandlines},
    {5, stepping::fblcount},
    {6, stepping::lines},
    {7, stepping::lines},
    {8, stepping::hlnlines},
    {9, stepping::hlnclocks},
    {10, stepping::lines},
    {11, stepping::aetlines},
    {12, stepping::aetdigits},
    {13, stepping::lines},
    {14, stepping::lines},
    {15, stepping::lines},
    {16, stepping::lines},
    {17, stepping::lines},
    {18, stepping::by_amd_n},
    {19, stepping::by_amd_i},
    {21, stepping::lines},
    {23, stepping::lines},
    {25, stepping::lines},
    {26, stepping::lines},
    {28, stepping::hln_hlx_frames},
    {29, stepping::lines},
    {30, stepping::uswunits},
    {31, stepping::above_linetime},
    {32, stepping::hln_hlx_lines},
    {33, stepping::exposurerange_smd},
    {34, stepping::exposurerange},
    {35, stepping::exposurerange_smd},
    {36, stepping::shtcount},
    {37, stepping::aetrange_emdmin},
    {38, stepping::sequenceunits},
    {39, stepping::clocks1200},
    {41, stepping::shtcount},
};

stepping rule_of(int32_t kind) {
  for (const kind_rule& row : k_kind_rules) {
    if (row.kind == kind) return row.rule;
  }
  return stepping::unsupported;
}

// The rules that walk the frame table; without one they cannot step.
bool walks_frame_table(stepping rule) {
  switch (rule) {
    case stepping::lines:
    case stepping::framesandlines:
    case stepping::above_linetime:
    case stepping::sequenceunits:
    case stepping::shtcount:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::optional<int64_t> step_count(int64_t n, int32_t a, int64_t s, int64_t min, int64_t max) {
  if (a < 0) {
    int64_t v = std::min(n, max) + int64_t{a} * s;
    if (v < min) return std::nullopt;
    return v;
  }
  if (a > 0) {
    int64_t v = std::max(n, min) + int64_t{a} * s;
    if (v > max) return std::nullopt;
    return v;
  }
  return std::min(std::max(n, min), max);
}

timing_status step_on_grid(double& t, int32_t a, const timing_range& grid, double tolerance, clamp_rule clamp) {
  double b = grid.min;
  double c = grid.max;
  double d = grid.step;
  if (a != 0 && d == 0) return timing_status::not_supported;
  double x = t;
  if (a <= 0) x = std::min(x, c);
  if (a >= 0) x = std::max(x, b);
  if (clamp == clamp_rule::write_back) t = x;
  double stepped = b;
  if (d != 0) {
    double f = std::floor((x - b) / d);
    double up = x - (f * d + b) > tolerance ? 1 : 0;
    stepped = (f + up + a) * d + b;
  }
  if (!std::isfinite(stepped) || stepped < b || stepped > c) return timing_status::out_of_range;
  t = stepped;
  return timing_status::done;
}

timing_status step_on_digits(double& t, int32_t a, const timing_range& range, int32_t digits) {
  if (a != 0 && range.step == 0) return timing_status::not_supported;
  if (a >= 0) t = std::max(t, range.min);
  if (a <= 0) t = std::min(t, range.max);
  std::optional<double> unit = significant_unit(t, range.step, digits);
  if (!unit) return timing_status::out_of_range;
  double step = *unit;
  double f = std::floor(t / step);
  double up = t - f * step > k_grid_tolerance ? 1 : 0;
  double stepped = (f + up + a) * step;
  if (stepped < range.min || stepped > range.max) return timing_status::out_of_range;
  t = stepped;
  return timing_status::done;
}

// Steps by whole counted lines of the frame table.
timing_status step_linecount(const timinginfo& model, const vexa_camstate& camera, double& t, int32_t a) {
  int32_t n = 0;
  if (timing_status status = model.time_to_linecount(camera, t, n); status != timing_status::done) return status;
  int64_t target = int64_t{n} + a;
  if (a < 0 && target < 1) return timing_status::out_of_range;
  return model.linecount_to_time(camera, t, saturate_count(target));
}

timing_status timinginfo::step_exposure(const vexa_camstate& camera, double& time, int32_t a) const {
  timing_context context = read_timing_context(camera);
  stepping rule = stepping::lines;
  if (!camera.m_capFlags.has(capability::grabber_timed_exposure)) {
    bool own_timing =
        context.internalMode || context.startMode || static_cast<int32_t>(camera.m_exposureKindExternal) < 2;
    rule = rule_of(own_timing ? context.internalKind : context.externalKind);
  }
  if (walks_frame_table(rule) && get_sequence(sequence_kind::frame, camera).empty())
    return timing_status::not_supported;
  double stepped = time;
  timing_status status = timing_status::not_supported;
  switch (rule) {
    case stepping::fixed:
      return timing_status::not_handled;
    case stepping::unsupported:
      return timing_status::not_supported;
    case stepping::lines:
      status = step_linecount(*this, camera, stepped, a);
      break;
    case stepping::hlnclocks:
      status = step_hlnclocks(camera, stepped, a);
      break;
    case stepping::hlnlines:
      status = step_hlnlines(camera, stepped, a);
      break;
    case stepping::fblcount:
      status = step_fblcount(camera, stepped, a);
      break;
    case stepping::framesandlines:
      status = step_framesandlines(camera, stepped, a);
      break;
    case stepping::aetrange:
      status = step_aetrange(camera, stepped, a);
      break;
    case stepping::by_amd_i:
      status = step_by_amd_i(camera, stepped, a);
      break;
    case stepping::by_amd_n:
      status = step_by_amd_n(camera, stepped, a);
      break;
    case stepping::hln_hlx_frames:
      status = step_hln_hlx_frames(camera, stepped, a);
      break;
    case stepping::uswunits:
      status = step_uswunits(camera, stepped, a);
      break;
    case stepping::above_linetime:
      status = step_above_linetime(camera, stepped, a);
      break;
    case stepping::exposurerange_smd:
      status = step_exposurerange_smd(camera, stepped, a);
      break;
    case stepping::exposurerange:
      status = step_exposurerange(camera, stepped, a);
      break;
    case stepping::sequenceunits:
      status = step_sequenceunits(camera, stepped, a);
      break;
    case stepping::clocks1200:
      status = step_1200clocks(camera, stepped, a);
      break;
    case stepping::aetlines:
      status = step_aetlines(camera, stepped, a);
      break;
    case stepping::shtcount:
      status = step_shtcount(camera, stepped, a);
      break;
    case stepping::hln_hlx_lines:
      status = step_hln_hlx_lines(camera, stepped, a);
      break;
    case stepping::aetrange_emdmin:
      status = step_aetrange_emdmin(camera, stepped, a);
      break;
    case stepping::aetdigits:
      status = step_aetdigits(camera, stepped, a);
      break;
  }
  // A rule's clamp stays in the time even when the step then fails, as the camera expects.
  if (status == timing_status::done && !std::isfinite(stepped)) return timing_status::out_of_range;
  if (status == timing_status::done || std::isfinite(stepped)) time = stepped;
  return status;
}

timing_status timinginfo::step_linerate(const vexa_camstate&, double&, int32_t) const {
  return timing_status::not_supported;
}

}  // namespace zyra
