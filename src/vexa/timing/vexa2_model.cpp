#include "vexa/timing/vexa2_model.h"

#include <algorithm>
#include <cmath>

#include "vexa/timing/base_terms.h"
#include "vexa/timing/model_terms.h"
#include "vexa/timing/table_selection.h"

namespace zyra {

namespace {

constexpr std::array<int32_t, 4> k_binnings = {1, 2, 4, 8};
constexpr int32_t k_vsubarray_whole = 1;  // the vertical subarray class without an area of its own

size_t spx_index(const vexa_camstate& camera) {
  return index_of_binning(camera.m_cmdSPX.get_adjustedvalue(), k_binnings);
}

}  // namespace

bool timinginfo_VEXA2::area_ends_early(const vexa_camstate& camera) {
  int64_t end = int64_t{camera.m_cmdSVW.get_adjustedvalue()} + camera.m_cmdSVO.get_adjustedvalue();
  return end != camera.m_sensorHeight;
}

timing_table timinginfo_VEXA2::get_sequence(sequence_kind, const vexa_camstate& camera) const {
  size_t binning = spx_index(camera);
  bool smd_n = camera.m_cmdSMD.is_value('N');
  if (camera.m_cmdSSP.is_value('H')) return smd_n ? m_tables.fastNormal : m_tables.fast[binning];
  if (smd_n) return m_tables.normal;
  if (camera.m_cmdSMD.is_value('A') && camera.get_vsubarray_class() != k_vsubarray_whole && area_ends_early(camera) &&
      !m_tables.area[binning].empty()) {
    return m_tables.area[binning];
  }
  return m_tables.binned[binning];
}

rounding_limits timinginfo_VEXA2::get_roundinglimits(const vexa_camstate& camera) const {
  return {.maxTime = get_maxexposure(),
          .quantum = camera.m_cmdSSP.is_value('H') ? m_tables.fastQuantum : m_tables.quantum};
}

bool timinginfo_VEXA2BT::get_exposurerange(const vexa_camstate& camera, timing_range& range) const {
  range = aet_time_range(camera);
  if (m_lineFloor != 1) return true;
  std::optional<double> line = get_linetime(camera);
  if (!line || *line <= range.min) return true;
  // The camera is told its exposure on the "AET" grid: the shortest it takes is the first point of
  // that grid not below the line time, and the exposures above it lie on the same grid.
  if (range.step <= 0) {
    range.min = *line;
  } else {
    constexpr double k_onPoint = 1e-9;  // a line time on a grid point stays there
    range.min += std::ceil((*line - range.min) / range.step - k_onPoint) * range.step;
  }
  // A line as long as the longest exposure, or a grid point past it, leaves the longest exposure
  // alone: the command takes nothing above it.
  range.min = std::min(range.min, range.max);
  return true;
}

std::optional<double> timinginfo_VEXA2BT::get_minexposure(const vexa_camstate& camera) const {
  return camera.m_cmdAETTime.get_default();
}

std::optional<double> timinginfo_VEXA2BT::get_sequence3time(const vexa_camstate&) const { return 0.0; }

namespace {

std::unique_ptr<timinginfo> bt(const vexa2_tables& tables, int32_t line_floor = 0) {
  return std::make_unique<timinginfo_VEXA2BT>(tables, line_floor);
}

}  // namespace

std::unique_ptr<timinginfo> new_timinginfo_VEXA2_98E() { return std::make_unique<timinginfo_VEXA2>(k_set98E); }
std::unique_ptr<timinginfo> new_timinginfo_VEXA2() { return std::make_unique<timinginfo_VEXA2>(k_set41SF); }
std::unique_ptr<timinginfo> new_timinginfo_VEXA2_98HR(int32_t from_1_0b) {
  return std::make_unique<timinginfo_VEXA2>(from_1_0b != 0 ? k_set98HR : k_set98HRearly);
}
std::unique_ptr<timinginfo> new_timinginfo_VEXA2BT(int32_t switch_k, int32_t line_floor) {
  return bt(switch_k != 0 ? k_setK : k_setL, line_floor);
}
std::unique_ptr<timinginfo> new_timinginfo_VEXA2BT_22WDS() { return bt(k_set22WDS); }
std::unique_ptr<timinginfo> new_timinginfo_VEXA2BT_20WDS() { return bt(k_set20WDS); }
std::unique_ptr<timinginfo> new_timinginfo_VEXA2BT_51WDS() { return bt(k_set51WDS); }
std::unique_ptr<timinginfo> new_timinginfo_VEXA2BT_98KAS2() { return bt(k_set98KAS2); }
std::unique_ptr<timinginfo> new_timinginfo_VEXA2BT_98XAF() { return bt(k_set98XAF); }
std::unique_ptr<timinginfo> new_timinginfo_VEXA2BT_98XAR() { return bt(k_set98XAR); }
std::unique_ptr<timinginfo> new_timinginfo_VEXA2BT_98XAS() { return bt(k_set98XAS); }

}  // namespace zyra
