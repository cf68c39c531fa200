// The gain group of every IIDC2 view: CONTRAST GAIN is the camera's GAIN register, DIRECT GAIN
// MODE chooses whether the host sees it as a register value or as the gain factor it stands for,
// HIGH DYNAMIC RANGE MODE and, on the cameras that have it, FULLWELL MODE switch the camera's own.
// Both generations set them alike; what differs is named by the caller.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "base/result.h"
#include "iidc2/regmap/register_map.h"
#include "viewcore/property.h"
#include "viewcore/view_base.h"

namespace zyra {

struct gain_group {
  viewbase& view;
  iidc2regmap& regmap;
  zyra_property& contrast;     // CONTRAST GAIN
  zyra_property& directMode;   // DIRECT GAIN MODE
  zyra_property& hdr;          // HIGH DYNAMIC RANGE MODE
  zyra_property& fullWell;     // FULLWELL MODE
  zyra_property& triggerMode;  // TRIGGER MODE: a sequence of presets holds gains too
};

// The group of the view's own properties.
gain_group gain_group_of(viewbase& view, iidc2regmap& regmap);

// What a generation does differently.
struct gain_rules {
  bool fullWell;  // FULLWELL MODE belongs to the group
  // The gain factor of each register value; CONTRAST GAIN is written as the register value of the
  // first factor not below the host's while DIRECT GAIN MODE is ON. Empty: always the register value.
  std::span<const double> factors;
};

// The value of one of the group's properties: written to the camera, then stored, and the group
// and the system group (its conversion factors follow the gain) marked.
result set_gain_group_property(const gain_group& group, const gain_rules& rules, zyra_property& property, double value);

// HIGH DYNAMIC RANGE MODE's choices and default as the camera offers them; nothing without them.
void offer_dynamic_range(const gain_group& group);
// The same from the switch's capability bits and its current switch type, where another switch
// stands in for it.
void offer_dynamic_range_of(const gain_group& group, uint32_t caps, std::optional<int32_t> current);
// HIGH DYNAMIC RANGE MODE as the camera runs it; a register value it does not know leaves it.
void read_dynamic_range(const gain_group& group);
// The same, where HIGH FULL WELL MODE answers when the camera's own switch does not.
void read_dynamic_range_of(const gain_group& group, bool fullWellStandsIn);

}  // namespace zyra
