// The output trigger connectors of every IIDC2 view: connector n is the camera's IO line n + 1 and
// pulses from timer n. Each can give a fixed level, the exposure, a trigger-ready signal or its
// timer's programmable pulse. Both generations write and read them alike; what a generation or a
// link does differently is a row of `output_trigger_rules`, what a camera withholds is named by
// the caller.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "base/result.h"
#include "iidc2/regmap/register_map.h"
#include "viewcore/property.h"
#include "viewcore/view_base.h"

namespace zyra {

struct output_trigger_rules {
  bool levelOffersPulse;      // the line's level capability offers PROGRAMABLE too; else its timer outputs do
  bool anyRowExposure;        // a line can follow the exposure of any row (ANYROW EXPOSURE)
  bool baseSensors;           // the updater builds BASE SENSOR, which view's exposure a line follows
  bool effectiveEveryUpdate;  // the effective marks follow KIND on every update, not only on a value read
};

inline constexpr output_trigger_rules k_gen1OutputRules = {
    .levelOffersPulse = true, .anyRowExposure = false, .baseSensors = true, .effectiveEveryUpdate = false};
inline constexpr output_trigger_rules k_usbOutputRules = {
    .levelOffersPulse = false, .anyRowExposure = true, .baseSensors = true, .effectiveEveryUpdate = false};
inline constexpr output_trigger_rules k_coaxOutputRules = {
    .levelOffersPulse = false, .anyRowExposure = true, .baseSensors = false, .effectiveEveryUpdate = true};

// The view, its register map, the rules of its kind and what this camera withholds.
struct iidc2_output_group {
  viewbase& view;
  iidc2regmap& regmap;
  const output_trigger_rules& rules;
  bool timersWithheld = false;  // no timer source, delay or period; KIND offers TRIGGER READY alone
  bool capsFixed = false;       // no BASE SENSOR and no PRE HSYNC COUNT range either
  // Where BASE SENSOR's defaults come from: the camera's switch word, else ALL VIEWS.
  std::optional<uint32_t> dipswWord;
  // A SOURCE the camera started with, which every connector offering it takes as its default.
  std::optional<int32_t> sourceDefault;
  // The code of a write the camera refused; ZYRAERR_INVALIDVALUE when unset.
  std::function<result()> refusal;
};

// The host's OUTPUT TRIGGER SOURCE for a timer trigger source the map reads; none for another.
std::optional<int32_t> output_source_of_type(int32_t type);

// NUMBER OF OUTPUT TRIGGER CONNECTOR becomes the fixed `count` that the camera has.
void publish_output_connectors(const iidc2_output_group& group, int32_t count);

// A write of the group. PRE HSYNC COUNT is stored before `applyPreHsync` (none when the sensor
// mode does not count the pulses) writes it, and put back when that fails. A value the property
// does not take is refused before it is converted; a value outside the group's table, or one the
// camera refuses, leaves the property and the camera as they were.
result set_output_trigger(const iidc2_output_group& group, zyra_property& property, double value,
                          const std::function<result()>& applyPreHsync);

// The connectors' lists, ranges and effective marks and the values the camera holds, for the
// connectors NUMBER OF OUTPUT TRIGGER CONNECTOR shows.
void update_output_connectors(const iidc2_output_group& group, bool values, bool attributes);
// PRE HSYNC COUNT's range from the pulse and delay counts, effective when `effective`; its value,
// when `readable`, from the pulse count.
void update_output_pre_hsync(const iidc2_output_group& group, bool values, bool attributes, bool effective,
                             bool readable);

}  // namespace zyra
