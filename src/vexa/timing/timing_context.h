// What a timing operation reads of the camera's present state, once per call: the readout area,
// the clock, the mode the letters give and the exposure kinds. The base operations compute from
// this record, so they can be exercised with any mode without a camera behind them.
#pragma once

#include <cstdint>
#include <optional>

#include "vexa/commands/timinginfo.h"
#include "vexa/timing/line_conversion.h"

namespace zyra {

struct timing_context {
  double clock = 0;  // Hz, the camera state's timing clock
  int32_t height = 0;
  std::optional<readoutarea> area;  // none: the camera state gave no readout area
  bool shtFromZero = false;
  bool internalMode = true;
  bool startMode = false;
  bool externalEdgeMode = false;
  bool externalLevel = false;  // the models whose level trigger has its own floor
  bool exposurePartCounts = true;
  bool keepsCommandMinimum = false;
  bool countsMarkedUnits = false;  // "AMD" readable and 'E', or the emulated trigger
  int32_t modeCode = 0;
  int32_t exposureKind = 0;
  int32_t internalKind = 0;
  int32_t externalKind = 0;

  // The area of a computation that reports no code for a missing one: all zero.
  readoutarea area_or_zero() const { return area.value_or(readoutarea{}); }
  conversion_inputs conversion(const readoutarea& on) const {
    return {.clock = clock,
            .area = on,
            .shtFromZero = shtFromZero,
            .exposurePartCounts = exposurePartCounts,
            .countsMarkedUnits = countsMarkedUnits};
  }
};

timing_context read_timing_context(const vexa_camstate& camera);

}  // namespace zyra
