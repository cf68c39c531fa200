// The readout of a simulated VEXA camera: which part of its sensor it reads for one frame and how
// it bins it, worked out from the commands the camera has received, and where a pixel of the
// region that the grabber transfers lies on the sensor.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "sim/cameras/vexa_camera.h"

namespace zyra::sim {

// How a model chooses the part of the sensor it reads (vexa_readout_rule):
// - whole_sensor: the whole sensor, binned by "SPX" unless "SMD" is 'N';
// - whole_sensor_unbinned: the whole sensor, never binned; its TDI and slit readouts stream lines;
// - whole_sensor_in_pairs_by_s: the whole sensor, in bins of 2 x 2 while "SMD" is 'S', whatever
//   its "SPX" holds;
// - window_by_smd: the model's window letters of "SMD" (most read 'A' or 'B') read the window of
//   "SHO", "SHW", "SVO" and "SVW", or, for a model that names parts of its width, the columns of
//   the label "SHA" chose; for a model that reads a line map, "SMD" 'M' reads the lines "MBS"
//   marks; on a model that chooses its window by "SSM", "SSM" 'A' reads the window when "SMD" is
//   no window letter; any letter but its unbinned ones (most 'N') bins by "SPX";
// - window_binned_by_shb_svb: the same window; "SMD" 'N' or 'A' does not bin, 'S' bins by "SPX",
//   any other letter by "SHB" and "SVB";
// - split_lines: two views one above the other, across the whole width: with "SMD" 'W' the lines
//   of "SDV" (offset, second offset, size, second size), a window in each half of the sensor, the
//   first counted from the top and the second from the middle, sent one after the other; or, with
//   "AMD" 'L', the lines of "SVO" and "SVW";
//   "AMD" 'W' or 'D' read only the view that ends at the middle of the sensor. "SMD" 'S' or 'W'
//   bins by "SPX" unless "AMD" is 'L' or 'D';
// - split_views: with "SMD" 'W' the columns of "SDH" and the lines of "SDV", read as split_lines
//   reads them, a window in each half sent one after the other (or, with "AMD" 'L', the window of
//   "SHO" to "SVW"); "AMD" 'W' or 'D' read the upper half. "SMD" 'S' or 'W' bins by "SPX" unless
//   "AMD" is 'L' or 'D'. With "SMD" 'W' and 16-bit samples ("ADS" 16, "DXO" not 'O') each line
//   is filled up with the columns after the area to the sensor's width;
// - sar_area: the area of "SAR" (hpos, vpos, hsize, vsize, binning), binned by it while "SMD" is
//   'E';
// - tdi_binned_in_tdi_mode: the whole sensor, binned by "SPX" only in the line mode "AMD" 'T'
//   with "SMD" 'S';
// - tdi_lines_binned_by_svb, tdi_lines_binned_by_svb_in_b: the whole sensor, its lines binned by
//   "SVB" (the latter only while "SMD" is 'B'), its columns never;
// - tdi_lines_of_svw: outside the line mode, "SMD" 'A' reads the first "SVW" lines unbinned; in
//   the line mode "AMD" 'T' any "SMD" but 'B' bins by "SPX";
// - split_lines and split_views with "AMD" 'W' or 'D' send two views in each frame: the window
//   read, then the same window in the lower half of the sensor.
// The model's margins are added around the area it reads, and its line is then cut to whole
// groups of its width modulus. A model that sends two views sends the area twice in each frame,
// one below the other. A TDI camera in its line modes "AMD" 'T' and 'X' streams its lines. Where
// the driver pads its lines, the grabber may take blank columns after the camera's line.

// The part of the sensor read for one frame, in sensor pixels, and its binning.
struct vexa_readout {
  int32_t hpos = 0;
  int32_t vpos = 0;
  int32_t hsize = 0;
  int32_t vsize = 0;
  int32_t hbin = 1;
  int32_t vbin = 1;
  // The sensor lines read one after the other, when a line map chose them; vpos and vsize then
  // count these lines.
  std::vector<int32_t> lines;
  // The views of each frame, one below the other, each of the whole area, and the sensor lines
  // from the start of one view to the start of the next.
  int32_t views = 1;
  int32_t viewStep = 0;
  // Of two views, the sensor lines of the second when it has a size of its own; 0: that of the area.
  int32_t secondViewVsize = 0;
  // Of two views, the sensor columns from the first column of the first to that of the second.
  int32_t secondViewShift = 0;
  // The binned columns that the grabber may take of each line: the camera's, then blank ones.
  int32_t paddedWidth = 0;
  // Sensor columns after the area that the camera sends with each line, to fill it up.
  int32_t fillColumns = 0;
  // The lines the camera sends for each line it reads: three, red, green and blue, in the
  // line-serial output of a colour head.
  int32_t colourLines = 1;
  // Each line goes out from its last binned column to its first.
  bool mirrored = false;

  // The readout as the camera sends it: binned columns and lines.
  int32_t width() const { return hsize / hbin; }
  int32_t height() const {
    const int32_t lines = secondViewVsize > 0 ? vsize / vbin + secondViewVsize / vbin : vsize / vbin * views;
    return lines * colourLines;
  }
};

// A rectangle of the binned readout: what the grabber transfers of each frame. A grabber that
// mirrors columns turns each line of the camera end to end before it cuts the region, so the
// region's columns then count from the line's last column; the blank columns it adds still follow
// the line.
struct vexa_frame_region {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  bool mirrored = false;
};

struct sensor_point {
  int32_t x = 0;
  int32_t y = 0;
  bool blank = false;  // a column the grabber added after the camera's line
};

// The readout that the camera's commands give now; none when that area leaves the sensor or a
// value the rule needs is missing or malformed.
std::optional<vexa_readout> readout_of(const vexa_camera& camera);

// Whether the camera now sends its lines one after the other without end, so that a frame holds
// as many as the grabber asks for.
bool streams_lines(const vexa_camera& camera);

// The whole binned readout as a frame region.
vexa_frame_region whole_readout(const vexa_readout& readout);

// Whether the region lies inside the binned readout, or its padded lines, and is not empty.
bool region_fits(const vexa_readout& readout, const vexa_frame_region& region);

// The sensor position of pixel (column, row) of the region: the first sensor pixel of its bin, or
// a blank beyond the camera's line. Of a line-serial colour readout, the three lines of one sensor
// line give the same position.
sensor_point sensor_position(const vexa_readout& readout, const vexa_frame_region& region, int32_t column, int32_t row);

}  // namespace zyra::sim
