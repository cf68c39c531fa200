// The camera corrections both IIDC2 generations offer alike: INTENSITY LUT MODE and PAGE, DEFECT
// CORRECT MODE and HOT PIXEL CORRECT LEVEL, offered from the camera's capability bits and read
// from its registers. What the generations and links do differently is a row.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "iidc2/regmap/register_map.h"
#include "viewcore/property.h"

namespace zyra {

struct iidc2_corrections {
  zyra_property& lutMode;
  zyra_property& lutPage;
  zyra_property& defect;
  zyra_property& hotPixel;
};

// The camera's capability bits; none where the feature is missing or its word unreadable.
struct iidc2_correction_caps {
  std::optional<uint32_t> lutEnable;   // bit 0 THROUGH, bit 1 PAGE
  uint32_t banks = 0;                  // bits 0 to 3: LUT banks 1 to 4
  uint32_t defect = 0;                 // bit 0 OFF, bit 1 ON
  std::optional<uint32_t> whiteNoise;  // bits 0 to 2: STANDARD, MINIMUM, AGGRESSIVE
};

struct iidc2_correction_row {
  // INTENSITY LUT PAGE offers the pages 1 to K, K the number of banks offered, each where its
  // bank is offered; else every offered bank of the four.
  bool pagesUpToBankCount = true;
  // INTENSITY LUT PAGE is offered only beside a readable INTENSITY LUT MODE.
  bool pagesNeedLutMode = true;
  // DEFECT CORRECT MODE and HOT PIXEL CORRECT LEVEL cannot be written while capture runs.
  bool levelsIdleOnly = false;
};

// A list the host may write when it offers more than one value; `idleOnly` keeps it from being
// written while capture runs.
void offer_iidc2_choices(zyra_property& property, const std::vector<int32_t>& values, bool idleOnly);

// Values 1 to `count` for the set bits of a capability word.
std::vector<int32_t> correction_choices(uint32_t caps, int32_t count);

// Offers what the capabilities allow; a property without a capability stays as it was. The hot
// pixel level defaults to `hotPixelDefault`.
void publish_corrections(const iidc2_corrections& properties, const iidc2_correction_caps& caps,
                         const iidc2_correction_row& row, int32_t hotPixelDefault);

// The readable ones from their registers: LUT MODE PAGE for LUT ENABLE on, else THROUGH; PAGE the
// bank 1 to 4, else 1; DEFECT and HOT PIXEL as the camera holds them, other values left.
void read_lut_mode(zyra_property& lutMode, iidc2regmap& map);
void read_corrections(const iidc2_corrections& properties, iidc2regmap& map);

}  // namespace zyra
