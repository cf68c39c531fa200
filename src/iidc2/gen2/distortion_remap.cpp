// From the confocal unit's coefficient tables to bilinear remap records, and from the records of
// the enabled subunits to the frame copier's resampling table. All the arithmetic is done at open;
// a capture start only copies indices and weights.
#include <algorithm>
#include <cmath>
#include <new>

#include "iidc2/gen2/distortion_tables.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

// The coefficients run from the highest power down: {0.5, 2, 1} at t = 2 gives 2 + 4 + 1 = 7.
double polynomial(std::span<const double> triple, double t) { return triple[0] * t * t + triple[1] * t + triple[2]; }

constexpr int32_t k_scanLinesPerTableStep = 480;

}  // namespace

// Gives every entry four weights and one index, all zero. It returns false when memory runs out.
bool distortiontable::reserve(int32_t indexRows, int32_t entries) {
  // Widened before multiplying, so the product is not computed in 32 bits.
  const size_t elements = static_cast<size_t>(std::max(indexRows, 0)) * static_cast<size_t>(std::max(entries, 0));
  try {
    weights.assign(4 * elements, 0.0);
    indices.assign(elements, 0);
  } catch (const std::bad_alloc&) {
    // One vector may already have its new size when the other fails. Zero dimensions make
    // build_capture_remap refuse the record.
    rows = 0;
    columns = 0;
    return false;
  }
  rows = indexRows;
  columns = entries;
  return true;
}

// The values hold one triple per line first, then one per column. With R = 4 and C = 3 there are
// 21 values: 0 to 8 for the lines, 9 to 20 for the columns. On false the positions may be partly
// filled.
bool distortion_coordinate_map(const distortion_coefficients& table, std::vector<std::array<double, 2>>& positions) {
  const int32_t R = table.columns;
  const int32_t C = table.rows;
  // Below 2 the upper bound of the clamp further down would be negative, under its lower bound of
  // 0.
  if (R < 2 || C < 2 || table.values.size() != 3 * (static_cast<size_t>(R) + static_cast<size_t>(C))) return false;
  const std::span<const double> values(table.values);
  positions.assign(static_cast<size_t>(R) * static_cast<size_t>(C), {});
  for (int32_t j = 0; j < C; ++j) {
    const std::span<const double> rowTriple = values.subspan(3 * static_cast<size_t>(j), 3);
    for (int32_t i = 0; i < R; ++i) {
      const std::span<const double> columnTriple = values.subspan(3 * (static_cast<size_t>(C) + i), 3);
      const double x = polynomial(columnTriple, j);
      const double y = polynomial(rowTriple, i);
      // A NaN would pass through the clamp and reach a conversion to integer, which is undefined
      // for it.
      if (!std::isfinite(x) || !std::isfinite(y)) return false;
      // Stopping at R - 2 keeps the neighbour to the right inside the table before any scaling:
      // with R = 512, an x of 511.3 becomes 510, and its neighbour is 511.
      positions[static_cast<size_t>(j) * R + i] = {std::clamp(x, 0.0, R - 2.0), std::clamp(y, 0.0, C - 2.0)};
    }
  }
  return true;
}

// A mirrored axis counts from its far end, for the output element and for its source alike; the
// weights then swap within each pair across that axis.
bool fill_distortion_record(const distortion_coefficients& table, std::span<const std::array<double, 2>> positions,
                            int32_t scale, bool mirrorX, bool mirrorY, distortiontable& record) {
  const int32_t R = table.columns;
  const int32_t reducedR = R / scale;
  const int32_t reducedC = table.rows / scale;
  if (scale < 1 || reducedR < 1 || reducedC < 1 ||
      positions.size() != static_cast<size_t>(R) * static_cast<size_t>(table.rows)) {
    return false;
  }
  // The record's rows are image columns and its columns are image lines; the size checks at
  // capture start rely on this.
  if (!record.reserve(reducedR, reducedC)) return false;
  for (int32_t j = 0; j < reducedC; ++j) {
    for (int32_t i = 0; i < reducedR; ++i) {
      // Takes every scale-th position of the full map: for scale 2, R = 512, i = 3 and j = 1 that
      // is element 1 * 2 * 512 + 6 = 1030.
      const std::array<double, 2>& full =
          positions[static_cast<size_t>(j) * scale * R + static_cast<size_t>(i) * scale];
      const double x = full[0] / scale;
      const double y = full[1] / scale;
      const double fx = x - std::floor(x);
      const double fy = y - std::floor(y);
      auto f = static_cast<int32_t>(std::floor(x));
      auto g = static_cast<int32_t>(std::floor(y));
      // In the order source pixel, right, below, diagonal, adding up to 1. With fx = 0.25 and fy =
      // 0.5 they are 0.375, 0.125, 0.375 and 0.125.
      std::array<double, 4> w = {(1 - fy) * (1 - fx), (1 - fy) * fx, (1 - fx) * fy, fy * fx};
      int32_t column = i;
      int32_t row = j;
      if (mirrorX) {
        column = reducedR - 1 - i;
        f = reducedR - 1 - f;
        std::swap(w[0], w[1]);
        std::swap(w[2], w[3]);
      }
      if (mirrorY) {
        row = reducedC - 1 - j;
        g = reducedC - 1 - g;
        std::swap(w[0], w[2]);
        std::swap(w[1], w[3]);
      }
      // The indices are stored column by column, but the weights below line by line; a reader must
      // use the matching formula for each.
      record.indices[static_cast<size_t>(column) * reducedC + row] = f + reducedR * g;
      std::copy(w.begin(), w.end(), record.weights.begin() + 4 * (column + static_cast<size_t>(reducedR) * row));
    }
  }
  return true;
}

std::optional<int32_t> distortion_table_for(int32_t scanLines, int32_t zoom) {
  // Each zoom step moves three tables up and each full 480 lines one down: zoom 1 with 960 lines
  // gives 3 - 2 - 1 = 0, while 1440 lines give -1 and so no table.
  const int64_t table = 3 * int64_t{zoom} - scanLines / k_scanLinesPerTableStep - 1;
  if (scanLines < 0 || table < 0 || table >= k_distortionTablesPerSubunit) return std::nullopt;
  return static_cast<int32_t>(table);
}

// Each subunit's columns lie after those of the enabled subunits before it; a source index
// of the subunit's record, counted in its own width, becomes one counted in the frame's width.
result build_capture_remap(std::span<const distortiontable> records, const capture_remap_request& request,
                           const remap_tables& frame) {
  const std::optional<int32_t> table = distortion_table_for(request.scanLines, request.zoom);
  // Binning 1, 2 and 4 become 0, 1 and 2.
  const int32_t scaleIndex = request.binning / 2;
  if (!table || request.binning < 1 || scaleIndex >= k_distortionScales) return ZYRAERR_NOCORRECTIONDATA;
  const int32_t rows = request.scanLines / request.binning;
  const int32_t w = request.frameWidth;
  if (rows > request.frameHeight || frame.columns.size() < static_cast<size_t>(std::max(w, 0)) ||
      frame.weights.size() < 4 * static_cast<size_t>(std::max(w, 0)) * static_cast<size_t>(std::max(rows, 0))) {
    return ZYRAERR_NOCORRECTIONDATA;
  }
  // This pass checks every enabled subunit before the second one writes, so a refused request
  // leaves the frame's tables untouched.
  int64_t used = 0;
  for (int32_t u = 0; u < k_distortionSubunits; ++u) {
    const int32_t F = request.subunitWidths[u];
    // A subunit without width is not enabled and takes no columns in the frame.
    if (F <= 0) continue;
    const size_t number = static_cast<size_t>(distortion_record_number(u, *table, scaleIndex));
    if (number >= records.size()) return ZYRAERR_NOCORRECTIONDATA;
    const distortiontable& record = records[number];
    if (record.empty() || record.rows < F || record.columns < rows) return ZYRAERR_NOCORRECTIONDATA;
    used += F;
  }
  if (used > w) return ZYRAERR_NOCORRECTIONDATA;
  int32_t h = 0;
  for (int32_t u = 0; u < k_distortionSubunits; ++u) {
    const int32_t F = request.subunitWidths[u];
    if (F <= 0) continue;
    const distortiontable& record = records[static_cast<size_t>(distortion_record_number(u, *table, scaleIndex))];
    for (int32_t y = 0; y < rows; ++y) {
      for (int32_t x = 0; x < F; ++x) {
        const int32_t v = record.index_at(x, y);
        frame.columns[static_cast<size_t>(h) + x][y] = v % F + w * (v / F) + h;
        const auto from = record.weights.begin() + 4 * (static_cast<size_t>(y) * F + x);
        std::copy(from, from + 4, frame.weights.begin() + 4 * (static_cast<size_t>(y) * w + h + x));
      }
    }
    h += F;
  }
  return ZYRA_OK;
}

}  // namespace zyra
