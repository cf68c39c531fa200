// What a sensor mode gets back when the camera enters it. Each image format keeps its own pixel
// type, binning, area and trigger (the format records noted at open), and both IIDC2 generations
// put them back in one order: the data type, the binning, the area with SUBARRAY MODE off while it
// moves, then the trigger. What differs between the generations is a row.
#pragma once

#include <cstdint>
#include <functional>

#include "iidc2/common/format_records.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"

namespace zyra {

struct mode_restore_rule {
  bool bitsPerChannel = false;       // BIT PER CHANNEL, where writable, goes back to the record's bits
  bool refreshAfterBinning = false;  // the binning's groups are read again before the area moves
};
inline constexpr mode_restore_rule k_firstGenerationRestore{};
inline constexpr mode_restore_rule k_secondGenerationRestore{.bitsPerChannel = true, .refreshAfterBinning = true};

// The view's side of a restore. `apply` writes one binning or subarray property's value to the
// camera from the properties, which already hold it; `refresh` reads the marked groups again.
struct mode_restore_steps {
  std::function<zyra_property&(uint32_t index)> property;
  std::function<void(double pixelType)> select_datatype;
  std::function<void(double bits)> apply_bits;
  std::function<result(zyra_property& property, double value)> apply;
  std::function<void(int32_t source, int32_t mode, int32_t active)> apply_trigger;
  std::function<void(flags<prop_group> groups)> raise;
  std::function<void()> refresh;
};

// Every step is tried whatever an earlier one answered: a value the camera refuses leaves its
// property as it was, and the rest still comes back.
void restore_mode_settings(const iidc2formatinfo& record, const mode_restore_steps& steps,
                           const mode_restore_rule& rule);

}  // namespace zyra
