/*
 * Loading steps the camera through its sensor configurations and fills one table column per unit,
 * then flips the vertical positions once all are read. The width and position functions work from
 * the filled structure alone, without touching the camera. They clamp the unit to the last column
 * and choose the row through the same binning rule, so both stay inside the tables.
 */
#include "linesensor/gen2iidc2/zigzag_geometry.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>

#include "iidc2/regmap/register_map.h"

namespace zyra {
namespace {

constexpr uint32_t k_unitConfigurations = 0xFF;  // configurations 0 to 7, binning 1
constexpr uint32_t k_anyConfiguration = 0xFFFF;  // with 8 to 15, binning 2
constexpr uint32_t k_binnedConfiguration = 8;    // added to a unit's configuration for binning 2

// A reported value as a whole number; none for a value that is missing or out of range.
std::optional<int32_t> whole(std::optional<double> value) {
  // The negated comparison turns NaN away along with infinities and values too large for the cast.
  if (!value || !(std::fabs(*value) < static_cast<double>(std::numeric_limits<int32_t>::max()))) return std::nullopt;
  return static_cast<int32_t>(std::trunc(*value));
}

void store(std::optional<double> value, int32_t& entry) {
  if (std::optional<int32_t> w = whole(value)) entry = *w;
}

// The row and unit say only where the values are stored; the camera answers for the configuration
// selected last, so the caller selects it first.
void read_unit(iidc2regmap& regmap, zigzag_geometry& g, size_t row, size_t unit) {
  store(regmap.get_actual_offset_x(), g.offsetX[row][unit]);
  store(regmap.get_actual_position_x(), g.positionX[row][unit]);
  store(regmap.get_actual_size_x(), g.sizeX[row][unit]);
  store(regmap.get_actual_offset_y(), g.offsetY[row][unit]);
  store(regmap.get_actual_position_y(), g.positionY[row][unit]);
  store(regmap.get_actual_size_y(), g.sizeY[row][unit]);
}

}  // namespace

int32_t zigzag_unit_count(uint32_t configurationCaps) {
  const uint32_t units = configurationCaps & k_unitConfigurations;
  // The highest set bit counts, gaps included: 0x0F gives 4 units and 0x05 gives 3. The mask keeps
  // the result within the 8 columns.
  return units == 0 ? 0 : std::bit_width(units);
}

size_t zigzag_row(int32_t binning) { return binning >= 2 ? 1 : 0; }

int32_t zigzag_block_width(const zigzag_geometry& geometry, size_t unit, int32_t hb, bool aligned) {
  if (aligned) return geometry.sizeX[zigzag_row(hb)][std::min<size_t>(unit, zigzag_geometry::max_units - 1)];
  return geometry.blockWidth / std::max(hb, 1);
}

int32_t zigzag_block_xpos(const zigzag_geometry& geometry, size_t unit, int32_t hb) {
  const auto& offsets = geometry.offsetX[zigzag_row(hb)];
  const size_t last = std::min<size_t>(unit, zigzag_geometry::max_units - 1);
  int64_t sum = 0;
  for (size_t i = 0; i <= last; ++i) sum += offsets[i];
  // With offsets 10, 20 and 30 and a block width of 1000, unit 2 at binning 1 lies at 10 + 2000 -
  // 60 = 1950, and unit 0 at 0. The sum is kept in 64 bits and clamped on return.
  const int64_t xpos = offsets[0] + static_cast<int64_t>(last) * geometry.blockWidth - int64_t{hb} * sum;
  return static_cast<int32_t>(
      std::clamp<int64_t>(xpos, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

void mirror_zigzag_positions(zigzag_geometry& geometry) {
  const auto count = static_cast<size_t>(std::clamp(geometry.units, 0, zigzag_geometry::max_units));
  for (auto& row : geometry.positionY) {
    int32_t top = 0;
    for (size_t k = 0; k < count; ++k) top = std::max(top, row[k]);
    // Positions 100 and 40 become 0 and 60. The largest must be known before the first is
    // overwritten, hence two loops.
    for (size_t k = 0; k < count; ++k) row[k] = top - row[k];
  }
}

void load_zigzag_geometry(iidc2regmap& regmap, zigzag_geometry& geometry) {
  if (!regmap.has_zigzag_sensor_config()) return;
  const std::optional<uint32_t> caps = regmap.get_zigzag_sensor_config_caps();
  if (!caps || (*caps & k_anyConfiguration) == 0) return;
  geometry.units = zigzag_unit_count(*caps);
  // The size range is read with configuration 0 selected, which is unit 0 at binning 1.
  regmap.set_zigzag_sensor_config(0);
  if (std::optional<iidc2rangeinfo> range = regmap.get_actual_size_x_range()) {
    // Taking the larger end gives the widest size whichever way round the range is reported.
    if (std::optional<int32_t> width = whole(std::max(range->minimum, range->maximum))) geometry.blockWidth = *width;
  }
  for (int32_t k = 0; k < geometry.units; ++k) {
    const auto unit = static_cast<size_t>(k);
    regmap.set_zigzag_sensor_config(static_cast<uint32_t>(k));
    read_unit(regmap, geometry, 0, unit);
    // Unit 3, for example, is read under configuration 3 into row 0 and under 11 into row 1.
    regmap.set_zigzag_sensor_config(static_cast<uint32_t>(k) + k_binnedConfiguration);
    read_unit(regmap, geometry, 1, unit);
  }
  mirror_zigzag_positions(geometry);
}

}  // namespace zyra
