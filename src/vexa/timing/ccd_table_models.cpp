#include "vexa/timing/ccd_table_models.h"

#include <array>

#include "vexa/timing/base_terms.h"
#include "vexa/timing/step_table.h"
#include "vexa/timing/table_selection.h"

namespace zyra {

namespace {

// The binnings a table exists for; any other binning reads as 1.
constexpr std::array<int32_t, 4> k_binnings = {1, 2, 4, 8};

// --- 16M_TEMCCD ---

struct temccd_speed {
  int32_t lineClocks;  // clocks of the first full line at binning 1
};
constexpr temccd_speed k_temccd_slow{9204};
constexpr temccd_speed k_temccd_fast{2904};
constexpr int32_t k_temccd_bin_clocks = 804;  // each further binned line adds a transfer

constexpr table_builder<8> temccd_table(temccd_speed speed, int32_t binning, bool external) {
  int32_t binned = speed.lineClocks + (binning - 1) * k_temccd_bin_clocks;
  table_builder<8> list;
  if (external) list.add({k_trigger_wait_step, 0, 0, 0, 0, 551008});  // the trigger wait
  list.add({k_exposure_step, 7, 0, 0, 0, 804});
  list.add({k_exposure_step, 1, 0, 0, 0, 80});
  list.add({k_exposure_step, 1, 0, 0, 0, speed.lineClocks});
  list.add({k_exposure_step, 1, 0, 0, 0, binned});
  list.add({k_marked_exposure_step, -1, 0, 2 * binning, 0, binned});
  list.add({k_exposure_step, 1, 0, 0, 0, binned});
  return list;
}

// By speed (slow, fast), trigger (internal, external) and binning.
constexpr auto make_temccd_tables() {
  std::array<std::array<std::array<table_builder<8>, 4>, 2>, 2> tables{};
  constexpr std::array<temccd_speed, 2> speeds = {k_temccd_slow, k_temccd_fast};
  for (size_t s = 0; s < 2; ++s) {
    for (size_t e = 0; e < 2; ++e) {
      for (size_t b = 0; b < k_binnings.size(); ++b) tables[s][e][b] = temccd_table(speeds[s], k_binnings[b], e == 1);
    }
  }
  return tables;
}
constexpr auto k_temccd_tables = make_temccd_tables();

// --- Z50143-01 ---

struct z50143_speed {
  uint32_t binnedFlags;  // the binned block of the slow scan carries a model bit
  int32_t binnedColumnClocks;
  int32_t binnedLineClocks;  // at binning 1
  int32_t endClocks;         // line of the long-exposure end
};
constexpr z50143_speed k_z50143_slow{0x4000001, 15, 1791, 2};
constexpr z50143_speed k_z50143_fast{0x4000000, 0, 1491, 1};
constexpr int32_t k_z50143_bin_clocks = 410;

constexpr table_builder<10> z50143_table(z50143_speed speed, int32_t binning, bool external) {
  table_builder<10> list;
  if (external) list.add({k_trigger_wait_step, 1, 0, 0, 0, 50045});
  list.add({k_readout_step, 1, 0, 0, 0, 50045});
  list.add({k_exposure_step, 0, 1, 0, 0, 48});
  list.add({k_exposure_step, 4, 0, 0, 0, 410});
  list.add({k_exposure_step, 2, 0, 0, 0, 1491});
  list.add({speed.binnedFlags, 0, 0, binning, speed.binnedColumnClocks,
            speed.binnedLineClocks + (binning - 1) * k_z50143_bin_clocks});
  list.add({k_exposure_step, 1024, -1, -1, 0, 48});
  list.add({k_exposure_step, 1, 0, 0, 0, 1491});
  if (external) list.add({k_long_end_step, 0, 0, 0, 0, speed.endClocks});
  return list;
}

constexpr auto make_z50143_tables() {
  std::array<std::array<std::array<table_builder<10>, 4>, 2>, 2> tables{};
  constexpr std::array<z50143_speed, 2> speeds = {k_z50143_slow, k_z50143_fast};
  for (size_t s = 0; s < 2; ++s) {
    for (size_t e = 0; e < 2; ++e) {
      for (size_t b = 0; b < k_binnings.size(); ++b) tables[s][e][b] = z50143_table(speeds[s], k_binnings[b], e == 1);
    }
  }
  return tables;
}
constexpr auto k_z50143_tables = make_z50143_tables();

}  // namespace

bool timinginfo_16MTEMCCD::get_exposurerange(const vexa_camstate& camera, timing_range& range) const {
  cmd_real::range aet = camera.m_cmdAETTime.get_range();
  range = {aet.min, aet.max, aet.step};
  return true;
}

std::optional<double> timinginfo_16MTEMCCD::get_minexposure(const vexa_camstate& camera) const {
  return camera.m_cmdAETTime.get_default();
}

rounding_limits timinginfo_16MTEMCCD::get_roundinglimits(const vexa_camstate& camera) const {
  cmd_real::range aet = camera.m_cmdAETTime.get_range();
  return {.maxTime = aet.max, .quantum = aet.step};
}

timing_table timinginfo_16MTEMCCD::get_sequence(sequence_kind, const vexa_camstate& camera) const {
  size_t speed;
  if (is_letter(camera.m_cmdSSP, 'S')) {
    speed = 0;
  } else if (is_letter(camera.m_cmdSSP, 'H')) {
    speed = 1;
  } else {
    return {};
  }
  size_t trigger = is_letter(camera.m_cmdAMD, 'E') ? 1 : 0;
  size_t binning =
      is_letter(camera.m_cmdSMD, 'S') ? index_of_binning(camera.m_cmdSPX.get_adjustedvalue(), k_binnings) : 0;
  return k_temccd_tables[speed][trigger][binning].table();
}

rounding_limits timinginfo_Z50143_01::get_roundinglimits(const vexa_camstate& camera) const {
  return {.maxTime = get_maxexposure(), .quantum = is_letter(camera.m_cmdSSP, 'H') ? m_quantumHigh : m_quantum};
}

timing_table timinginfo_Z50143_01::get_sequence(sequence_kind, const vexa_camstate& camera) const {
  size_t speed = is_letter(camera.m_cmdSSP, 'H') ? 1 : 0;
  bool external = is_letter(camera.m_cmdAMD, 'E') && !is_letter(camera.m_cmdEMD, 'S');
  int32_t binning = is_letter(camera.m_cmdSMD, 'N') ? 1 : camera.m_cmdSPX.get_adjustedvalue();
  return k_z50143_tables[speed][external ? 1 : 0][index_of_binning(binning, k_binnings)].table();
}

std::unique_ptr<timinginfo> new_timinginfo_16MTEMCCD() { return std::make_unique<timinginfo_16MTEMCCD>(); }
std::unique_ptr<timinginfo> new_timinginfo_Z50143_01() { return std::make_unique<timinginfo_Z50143_01>(); }

}  // namespace zyra
