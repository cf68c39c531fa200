// Timing models of the VEXA2 cameras: one readout table chosen by scan speed, sensor mode and
// binning. The BT models take their exposure values from the "AET" time command and may floor
// the shortest exposure at the line time.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "vexa/commands/timinginfo.h"

namespace zyra {

// One camera's tables, by "SPX" binning 1, 2, 4, 8; an empty table is one it lacks.
struct vexa2_tables {
  timing_table normal;                 // "SMD" 'N'
  std::array<timing_table, 4> area{};  // "SMD" 'A' on an area that does not reach the last line
  std::array<timing_table, 4> binned{};
  double quantum = 0;  // s, rounding outside the fast scan speed
  timing_table fastNormal;
  std::array<timing_table, 4> fast{};  // "SSP" 'H'
  double fastQuantum = 0;
};

extern const vexa2_tables k_set98E;
extern const vexa2_tables k_set98HRearly;
extern const vexa2_tables k_set98HR;
extern const vexa2_tables k_set41SF;
extern const vexa2_tables k_set98XAF;
extern const vexa2_tables k_set98XAR;
extern const vexa2_tables k_set98XAS;
extern const vexa2_tables k_setK;
extern const vexa2_tables k_setL;
extern const vexa2_tables k_set22WDS;
extern const vexa2_tables k_set20WDS;
extern const vexa2_tables k_set51WDS;
extern const vexa2_tables k_set98KAS2;

class timinginfo_VEXA2 : public timinginfo {
 public:
  static constexpr double k_max_exposure = 7200;  // s

  explicit timinginfo_VEXA2(const vexa2_tables& tables) : m_tables(tables) { set_maxexposure(k_max_exposure); }

  rounding_limits get_roundinglimits(const vexa_camstate& camera) const override;
  timing_table get_sequence(sequence_kind kind, const vexa_camstate& camera) const override;

 private:
  // The vertical area stops short of the sensor's last line.
  static bool area_ends_early(const vexa_camstate& camera);

  const vexa2_tables& m_tables;
};

class timinginfo_VEXA2BT : public timinginfo_VEXA2 {
 public:
  timinginfo_VEXA2BT(const vexa2_tables& tables, int32_t line_floor)
      : timinginfo_VEXA2(tables), m_lineFloor(line_floor) {}

  bool get_exposurerange(const vexa_camstate& camera, timing_range& range) const override;
  std::optional<double> get_minexposure(const vexa_camstate& camera) const override;
  std::optional<double> get_sequence3time(const vexa_camstate& camera) const override;

  int32_t m_lineFloor = 0;  // 1: no exposure shorter than the line time
};

std::unique_ptr<timinginfo> new_timinginfo_VEXA2_98E();
std::unique_ptr<timinginfo> new_timinginfo_VEXA2();  // Z6102-41SF
// The tables of firmware from "1.0B" with 1, the earlier ones with 0.
std::unique_ptr<timinginfo> new_timinginfo_VEXA2_98HR(int32_t from_1_0b);
// The K tables with switch_k 1, else the L tables.
std::unique_ptr<timinginfo> new_timinginfo_VEXA2BT(int32_t switch_k, int32_t line_floor);
std::unique_ptr<timinginfo> new_timinginfo_VEXA2BT_22WDS();
std::unique_ptr<timinginfo> new_timinginfo_VEXA2BT_20WDS();
std::unique_ptr<timinginfo> new_timinginfo_VEXA2BT_51WDS();
std::unique_ptr<timinginfo> new_timinginfo_VEXA2BT_98KAS2();
std::unique_ptr<timinginfo> new_timinginfo_VEXA2BT_98XAF();
std::unique_ptr<timinginfo> new_timinginfo_VEXA2BT_98XAR();
std::unique_ptr<timinginfo> new_timinginfo_VEXA2BT_98XAS();

}  // namespace zyra
