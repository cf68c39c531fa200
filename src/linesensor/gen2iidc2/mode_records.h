// What the CoaXPress line sensor keeps of each sensor mode (area, line, TDI): the pixel depth,
// binning, window and trigger it had when the view opened, put back when the host switches to
// that mode, since the camera keeps one image format a mode but the host sees one set of settings.
// Also the range of lines a bundle may hold in a line or TDI mode.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "linesensor/gen2iidc2/view_rules.h"

namespace zyra {

class iidc2regmap;

// The settings of one sensor mode, as the properties take them.
struct sensor_mode_record {
  double bitsPerChannel = 0;
  double pixelType = 0;  // 1 for 8 bits, else 2
  double binning = 1;
  double binningIndependent = 1;  // OFF
  double binningHorz = 1;
  double binningVert = 1;
  double hpos = 0;
  double hsize = 0;
  double vpos = 0;
  double vsize = 0;
  double triggerSource = 1;  // INTERNAL
  double triggerMode = 1;    // NORMAL
  double triggerActive = 1;  // EDGE
};

using sensor_mode_records = std::array<sensor_mode_record, mode_slot_count>;

// Bits of the image-format capability word for the per-mode formats, with the camera's format
// types that stand for them.
namespace mode_format {
inline constexpr uint32_t area_cap = 0x1;
inline constexpr uint32_t line_cap = 0x10;
inline constexpr uint32_t tdi_cap = 0x20;
inline constexpr int32_t area_type = 1;
inline constexpr int32_t line_type = 5;
inline constexpr int32_t tdi_type = 6;
}  // namespace mode_format

// Fills the record from the camera's current image format of `formatType`; a value the camera
// does not give keeps what the record holds. BINNING follows BINNING VERTICAL (2, 4 or 8, else
// 1) when both binning axes read.
void record_mode_settings(iidc2regmap& regmap, int32_t formatType, sensor_mode_record& record);

// The lines a bundle may hold: {minimum, maximum, step, default}.
struct line_bundle_range {
  int32_t minimum = 0;
  int32_t maximum = 0;
  int32_t step = 0;
  int32_t defaultHeight = 0;
};

// The range a camera offering LINE (else TDI) bundles takes; a TDI sensor bundles its stage count
// by default. A model's own line count replaces the default. None for a camera without either.
std::optional<line_bundle_range> offered_bundle_range(uint32_t formatCaps, int32_t stageCount,
                                                      int32_t modelLinesPerFrame);

// What the grabber's line buffer makes of the range: its minimum and step hold, its maximum only
// lowers the range's. `answer` is {minimum, maximum, step, line bytes}; none when the grabber
// gave no answer, which takes everything to 0.
line_bundle_range fit_bundle_range(line_bundle_range range, const std::optional<std::array<int32_t, 4>>& answer);

}  // namespace zyra
