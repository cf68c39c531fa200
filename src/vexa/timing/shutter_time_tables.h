// The frame shapes of the AET/SHT cameras. Most of their readout tables are one of a few shapes
// that differ only in clock counts and line numbers; each shape is a constexpr builder from its
// row, and the externally triggered and synchronised frames are built from the normal one.
#pragma once

#include <cstdint>

#include "vexa/timing/step_table.h"
#include "vexa/timing/table_selection.h"

namespace zyra {

// Room for the longest frame of these cameras, a trigger wait and two extra steps.
using shutter_table = table_builder<17>;

inline constexpr uint32_t k_counted_section_step = 0x5800000;  // counted lines that the area reads

// A shape's lines ahead of the area (k + vpos), the area (r + vsize / b) and below it (M - vpos - vsize).
constexpr timingstep lines_before_area(uint32_t flags, int32_t k, int32_t clocks) {
  return {flags, k, 1, 0, 0, clocks};
}
constexpr timingstep area_lines(uint32_t flags, int32_t r, int32_t binning, int32_t clocks) {
  return {flags, r, 0, binning, 0, clocks};
}
constexpr timingstep lines_below_area(uint32_t flags, int32_t sensor_lines, int32_t clocks) {
  return {flags, sensor_lines, -1, -1, 0, clocks};
}
constexpr timingstep lines_of(uint32_t flags, int32_t lines, int32_t clocks) { return {flags, lines, 0, 0, 0, clocks}; }

// The frame of the externally triggered modes: a wait for the trigger of the first step's clocks,
// then the normal frame.
constexpr shutter_table with_trigger_wait(const shutter_table& normal) {
  shutter_table list;
  list.add(lines_of(k_trigger_wait_step, 0, normal.steps[0].clocksperline));
  for (size_t i = 0; i < normal.count; ++i) list.add(normal.steps[i]);
  return list;
}

// The normal frame with `extra` steps put in before its end step.
template <size_t N>
constexpr shutter_table with_steps_before_end(const shutter_table& normal, const timingstep (&extra)[N]) {
  shutter_table list;
  for (size_t i = 0; i + 1 < normal.count; ++i) list.add(normal.steps[i]);
  for (const timingstep& step : extra) list.add(step);
  list.add(normal.steps[normal.count - 1]);
  return list;
}

// The frame whose last `dropped` steps before the end step become the one readout step of `clocks`.
constexpr shutter_table with_readout_tail(const shutter_table& normal, size_t dropped, int32_t clocks) {
  shutter_table list;
  for (size_t i = 0; i + 1 + dropped < normal.count; ++i) list.add(normal.steps[i]);
  list.add(lines_of(k_readout_step, 0, clocks));
  list.add(normal.steps[normal.count - 1]);
  return list;
}

// A readout line, lines ahead of the area and after it on the skip clocks, the area, the lines
// below it, and an end step that carries the long-exposure lines (Z6116-01, -02, -03, -50).
struct skip_frame {
  int32_t readout = 0;     // clocks of the leading readout line
  int32_t skipClocks = 0;  // clocks of a line outside the area
  int32_t skipLines = 4;   // lines ahead of the area beside vpos
  int32_t prepLines = 0;   // lines before the area on the area clocks
  int32_t prepClocks = 0;
  uint32_t areaFlags = k_counted_step;
  int32_t sensorLines = 0;  // the sensor's lines, less vpos and vsize below the area
  int32_t endLines = 1000000;
  int32_t endClocks = 0;
};

constexpr shutter_table skip_frame_table(const skip_frame& f, int32_t binning, int32_t area_clocks) {
  shutter_table list;
  list.add(lines_of(k_readout_step, 0, f.readout));
  list.add(lines_before_area(k_counted_step, f.skipLines, f.skipClocks));
  list.add(lines_of(k_counted_step, f.prepLines, f.prepClocks));
  list.add(area_lines(f.areaFlags, 0, binning, area_clocks));
  list.add(lines_below_area(k_counted_step, f.sensorLines, f.skipClocks));
  list.add(lines_of(k_long_end_step, f.endLines, f.endClocks));
  return list;
}

// The Z6116-13 frame shape, also that of Z6116-16: a readout line, a line of B, 4 + vpos lines of B,
// a line of D, 4 lines of C, the marked area on the binned clocks and 6 more, a line of B, the lines
// below the area on B, a line of D, two lines of C and the end.
struct marked_frame {
  int32_t readout = 0;  // A
  int32_t skip = 0;     // B
  int32_t line = 0;     // C
  int32_t turn = 0;     // D
  int32_t sensorLines = 518;
};

constexpr shutter_table marked_frame_table(const marked_frame& f, int32_t binning, int32_t area_clocks) {
  shutter_table list;
  list.add(lines_of(k_readout_step, 0, f.readout));
  list.add(lines_of(k_exposure_step, 1, f.skip));
  list.add(lines_before_area(k_exposure_step, 4, f.skip));
  list.add(lines_of(k_exposure_step, 1, f.turn));
  list.add(lines_of(k_exposure_step, 4, f.line));
  list.add(area_lines(k_marked_exposure_step, 0, binning, area_clocks));
  list.add(lines_of(k_exposure_step, 6, area_clocks));
  list.add(lines_of(k_exposure_step, 1, f.skip));
  list.add(lines_below_area(k_exposure_step, f.sensorLines, f.skip));
  list.add(lines_of(k_exposure_step, 1, f.turn));
  list.add(lines_of(k_exposure_step, 1, f.line));
  list.add(lines_of(k_exposure_step, 1, f.line));
  list.add(lines_of(k_long_end_step, 0, 110));
  return list;
}

// The Z6116-14 frame shape: a readout line, a line and vpos lines of 18 clocks, a line of 128, the
// marked area and 5 more lines, a line of 18, the lines below the area of 18, a line of 144, the end.
inline constexpr int32_t k_z6116_14_readout = 18830;

constexpr shutter_table z6116_14_frame_table(int32_t binning, int32_t area_clocks, uint32_t area_flags) {
  shutter_table list;
  list.add(lines_of(k_readout_step, 0, k_z6116_14_readout));
  list.add(lines_of(k_exposure_step, 1, 18));
  list.add(lines_before_area(k_exposure_step, 0, 18));
  list.add(lines_of(k_exposure_step, 1, 128));
  list.add(area_lines(area_flags, 0, binning, area_clocks));
  list.add(lines_of(k_exposure_step, 5, area_clocks));
  list.add(lines_of(k_exposure_step, 1, 18));
  list.add(lines_below_area(k_exposure_step, 1024, 18));
  list.add(lines_of(k_exposure_step, 1, 144));
  list.add(lines_of(k_long_end_step, 0, 110));
  return list;
}

// The Z6116-23 frame shape: k + vpos lines of 12 clocks ahead of the marked area of r + vsize / b
// lines, the lines below it of 12 clocks, the end.
struct short_line_frame {
  int32_t readout = 0;  // A
  int32_t k = 0;
  int32_t r = 0;
};

constexpr shutter_table short_line_frame_table(const short_line_frame& f, int32_t binning, int32_t area_clocks) {
  shutter_table list;
  list.add(lines_of(k_readout_step, 0, f.readout));
  list.add(lines_of(k_exposure_step, 1, 12));
  list.add(lines_before_area(k_exposure_step, f.k, 12));
  list.add(lines_of(k_exposure_step, 1, 224));
  list.add(area_lines(k_marked_exposure_step, f.r, binning, area_clocks));
  list.add(lines_of(k_exposure_step, 1, 12));
  list.add(lines_below_area(k_exposure_step, 512, 12));
  list.add(lines_of(k_exposure_step, 1, 224));
  list.add(lines_of(k_long_end_step, 0, 220));
  return list;
}

}  // namespace zyra
