/*
 * Translates between the host's trigger trio and a single code from 1 to 9, where 0 means no code.
 * One direction is a chain of tests, narrowed by the capability words: TDI first, then start
 * triggers, software, and internal or external. The other looks the code up in a table. The
 * numbers appear in both places, so a new or changed code needs both edited.
 */
#include "flatpanel/described/trigger_codes.h"

#include <array>

#include "flatpanel/described/camera_record.h"
#include "viewcore/property_ids.h"

namespace zyra {

namespace {

namespace mode = propvalue::trigger_mode;
namespace source = propvalue::trigger_source;
namespace active = propvalue::trigger_active;

constexpr uint32_t k_start_caps = trigger_cap::start_software | trigger_cap::external_start;
constexpr uint32_t k_software_caps = 0x38;
constexpr uint32_t k_external_caps =
    trigger_cap::external_edge | trigger_cap::external_level | trigger_cap::external_sync;
constexpr uint32_t k_tdi_caps = trigger_cap::tdi_internal | trigger_cap::tdi_external;
// Works as a marker only while no real trigger active value is 0.
constexpr int32_t k_unchanged = 0;

// What each code stands for; an active of 0 leaves the remembered one.
struct code_row {
  int32_t code;
  bool tdi;
  trigger_trio trio;
};
constexpr std::array<code_row, 9> k_codes{{
    {1, false, {mode::normal, source::internal, k_unchanged}},
    {2, false, {mode::normal, source::software, active::edge}},
    {3, false, {mode::normal, source::external, active::edge}},
    {4, false, {mode::normal, source::external, active::level}},
    {5, false, {mode::normal, source::external, active::syncreadout}},
    {6, false, {mode::start, source::software, k_unchanged}},
    {7, false, {mode::start, source::external, k_unchanged}},
    {8, true, {mode::normal, source::internal, k_unchanged}},
    {9, true, {mode::normal, source::external, active::syncreadout}},
}};

// With a single external capability the code follows from it, whatever trio.active says. With two,
// an active the sensor lacks is first replaced in the caller's trio: syncreadout on a sensor with
// edge and level becomes edge, giving 3.
int32_t external_code(uint32_t caps, trigger_trio& trio) {
  switch (caps & k_external_caps) {
    case trigger_cap::external_edge:
      return 3;
    case trigger_cap::external_level:
      return 4;
    case trigger_cap::external_sync:
      return 5;
    case trigger_cap::external_edge | trigger_cap::external_level:
      if (trio.active == active::syncreadout) trio.active = active::edge;
      return trio.active == active::edge ? 3 : 0;
    case trigger_cap::external_edge | trigger_cap::external_sync:
      if (trio.active == active::level) trio.active = active::edge;
      return trio.active == active::edge ? 3 : 0;
    case trigger_cap::external_level | trigger_cap::external_sync:
      if (trio.active == active::edge) trio.active = active::syncreadout;
      return 0;
    default:
      return trio.active == active::edge ? 3 : 0;
  }
}

}  // namespace

int32_t trigger_to_code(bool tdi, uint32_t areaCaps, uint32_t tdiCaps, trigger_trio& trio) {
  // TDI ignores mode and active. A lone capability overrides the source; with both, an external
  // source gives 9 and any other gives 8.
  if (tdi) {
    switch (tdiCaps & k_tdi_caps) {
      case trigger_cap::tdi_internal:
        return 8;
      case trigger_cap::tdi_external:
        return 9;
      case k_tdi_caps:
        return trio.source == source::external ? 9 : 8;
      default:
        return 0;
    }
  }
  // Without a start capability a start-mode trio falls through and is coded by its source, so an
  // internal source gives 1. With both start capabilities, any source but software gives 7.
  if ((areaCaps & k_start_caps) != 0 && trio.mode == mode::start) {
    switch (areaCaps & k_start_caps) {
      case trigger_cap::start_software:
        return 6;
      case trigger_cap::external_start:
        return 7;
      default:
        return trio.source == source::software ? 6 : 7;
    }
  }
  if ((areaCaps & k_software_caps) != 0 && trio.source == source::software) return 2;
  if (trio.source != source::external || (areaCaps & k_external_caps) == 0) {
    return trio.source == source::internal ? 1 : 0;
  }
  return external_code(areaCaps, trio);
}

// Sensor mode and code must both match, so code 8 outside TDI yields nothing. Code 1 with a
// remembered level gives normal, internal, level.
std::optional<trigger_trio> trigger_code_to_trio(bool tdi, int32_t code, const trigger_trio& remembered) {
  for (const code_row& row : k_codes) {
    if (row.code != code || row.tdi != tdi) continue;
    trigger_trio trio = row.trio;
    if (trio.active == k_unchanged) trio.active = remembered.active;
    return trio;
  }
  return std::nullopt;
}

}  // namespace zyra
