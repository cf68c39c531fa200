// The geometry of a zigzag sensor: units staggered in two rows, whose offsets, positions and sizes
// the camera reports per sensor configuration. Configuration k gives unit k at binning 1, k + 8
// the same unit at binning 2; the image-format group picks the row by binning.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zyra {

class iidc2regmap;

struct zigzag_geometry {
  static constexpr int32_t max_units = 8;
  using table = std::array<std::array<int32_t, max_units>, 2>;  // row 0 binning 1, row 1 binning 2

  int32_t units = 0;       // 0 for a sensor without zigzag units
  int32_t blockWidth = 0;  // the widest ACTUAL SIZE X the camera offers
  table offsetX{};
  table offsetY{};
  table positionX{};
  table positionY{};
  table sizeX{};
  table sizeY{};
};

// The units a configuration word offers: the highest configuration among 0 to 7, plus one; 0 when
// only the binning-2 configurations are offered.
int32_t zigzag_unit_count(uint32_t configurationCaps);

// The camera counts vertical positions from the other edge: each row's positions become distances
// from the largest one.
void mirror_zigzag_positions(zigzag_geometry& geometry);

// The row a binning factor takes: the camera gives the geometry at binning 1 and 2 only, so a
// factor below 1 counts as 1 and one above 2 takes the row of 2.
size_t zigzag_row(int32_t binning);

// The pixels block k delivers a line: its own size when the units are output aligned, else an
// equal share of the block width (a binning below 1 counting as 1).
int32_t zigzag_block_width(const zigzag_geometry& geometry, size_t unit, int32_t hb, bool aligned);

// Where block k lies in the sensor, horizontally: its place in the block row less the offsets of
// the units up to it, binned by hb.
int32_t zigzag_block_xpos(const zigzag_geometry& geometry, size_t unit, int32_t hb);

// Reads the geometry of every unit; a value the camera does not give keeps what it was. Leaves
// the geometry alone for a camera without zigzag configurations.
void load_zigzag_geometry(iidc2regmap& regmap, zigzag_geometry& geometry);

}  // namespace zyra
