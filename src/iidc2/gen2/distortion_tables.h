// The confocal unit's distortion-correction tables. The unit keeps, for each subunit, up to six
// tables of polynomial coefficients as text in its memory; the view reads them at open, turns each
// into bilinear remap records at full and half resolution, and at capture start lays the records
// of the enabled subunits side by side into the frame copier's resampling table.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "base/result.h"
#include "frames/frame_copier.h"

namespace zyra {

inline constexpr int32_t k_distortionSubunits = 4;
inline constexpr int32_t k_distortionTablesPerSubunit = 6;
inline constexpr int32_t k_distortionScales = 2;  // full and half resolution
inline constexpr int32_t k_distortionRecords = k_distortionSubunits * k_distortionTablesPerSubunit * k_distortionScales;
inline constexpr uint32_t k_distortionPageBytes = 512;

// One table as the unit's text gives it: `columns` (R) output columns and `rows` (C) output rows,
// then C row triples (a, b, c) followed by R column triples.
struct distortion_coefficients {
  int32_t columns = 0;
  int32_t rows = 0;
  int32_t digit = 0;  // the table header's digit; 2 with 240 rows marks the last table
  std::vector<double> values;
};

// Reads one page of the unit's memory at a device address into `page`; false when the read fails.
using distortion_page_reader = std::function<bool(uint32_t address, std::span<uint8_t> page)>;

// Where a subunit's text starts, and where the unit keeps it when the first place holds none.
uint32_t distortion_text_base(uint32_t subunit);
uint32_t distortion_text_alternative_base(uint32_t subunit);

// The tables of one subunit, read page by page; none when the text is malformed, announces more
// values than a table of `scanLines` rows and `channelWidth` columns can hold, runs on without
// ending, or its length does not match what was read.
std::optional<std::vector<distortion_coefficients>> read_distortion_text(uint32_t subunit, int32_t scanLines,
                                                                         int32_t channelWidth,
                                                                         const distortion_page_reader& read_page);

// A half-precision number: sign bit 15, exponent bits 10 to 14, mantissa bits 0 to 9. Exponent 31
// is an ordinary exponent here, as the unit writes its tables.
double half_bits_to_real(uint16_t bits);

// One remap record: for every output element four weights (element = column + rows x row), and per
// index row (output column) one source index for each output row.
struct distortiontable {
  int32_t rows = 0;     // index rows: output columns
  int32_t columns = 0;  // entries per index row: output rows
  std::vector<double> weights;
  std::vector<int32_t> indices;  // index row r, entry e at r x columns + e

  // Sized for `indexRows` rows of `entries` and zeroed; false when memory runs out.
  bool reserve(int32_t indexRows, int32_t entries);
  bool empty() const { return rows <= 0 || columns <= 0; }
  int32_t index_at(int32_t indexRow, int32_t entry) const {
    return indices[static_cast<size_t>(indexRow) * columns + entry];
  }
};

// The source position (x, y) of every output element, row by row: x from the column triples at
// the element's row, y from the row triples at its column, each clamped inside the table. False when
// a position is not a finite number.
bool distortion_coordinate_map(const distortion_coefficients& table, std::vector<std::array<double, 2>>& positions);

// The record of a table at scale 1 or 2, mirrored as the unit's REVERSE X and Y ask. False when
// memory runs out.
bool fill_distortion_record(const distortion_coefficients& table, std::span<const std::array<double, 2>> positions,
                            int32_t scale, bool mirrorX, bool mirrorY, distortiontable& record);

// The record number of (subunit, table, scale index).
constexpr int32_t distortion_record_number(int32_t subunit, int32_t table, int32_t scaleIndex) {
  return subunit * k_distortionTablesPerSubunit * k_distortionScales + table * k_distortionScales + scaleIndex;
}

// What the frame table is built for: the frame's size, the scan settings, and each subunit's width
// in the frame (0 for a subunit that is off).
struct capture_remap_request {
  int32_t frameWidth = 0;
  int32_t frameHeight = 0;
  int32_t scanLines = 0;
  int32_t zoom = 0;
  int32_t binning = 0;
  std::array<int32_t, k_distortionSubunits> subunitWidths{};
};

// The table a scan setting uses; none for a setting no table serves.
std::optional<int32_t> distortion_table_for(int32_t scanLines, int32_t zoom);

// The frame's resampling table from the records of the enabled subunits, side by side.
// ZYRAERR_NOCORRECTIONDATA when the setting has no table, or a record is missing or smaller than
// the frame's part of it; nothing is written then.
result build_capture_remap(std::span<const distortiontable> records, const capture_remap_request& request,
                           const remap_tables& frame);

}  // namespace zyra
