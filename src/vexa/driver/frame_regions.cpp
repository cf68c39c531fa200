/*
 * Works out two rectangles for a capture: the frame that travels to the host and the place of the
 * image inside it, both in binned columns and lines. calc_binned_regions chooses between the
 * one-view and the two-view form; in either case gather_region_inputs first copies camera state
 * and properties into a region_inputs, so that the computation itself touches no property. The
 * helpers share one region_work and change it in place, which makes their order part of the
 * result: the image is placed, the frame is fitted around it, and then turns, colour lines, bundle
 * layout and format are applied before the grabber refines the frame. A false answer can leave
 * both output records half written, so callers must not use them then.
 */
#include "vexa/driver/frame_regions.h"

#include <algorithm>
#include <array>
#include <utility>

#include "base/whole_number.h"
#include "bridge/grab_object.h"
#include "frames/frame_layout.h"
#include "vexa/driver/vexa_view.h"
#include "viewcore/device_values.h"
#include "viewcore/property_ids.h"

namespace zyra {
namespace {

namespace sm = propvalue::sensor_mode;

// Tap arrangements whose readout the grabber already mirrors.
constexpr std::array<uint32_t, 10> k_selfMirroringTaps = {0x20, 0x24, 0x28, 0x2C, 0x38, 0x40, 0x48, 0x80, 0x88, 0xA0};
constexpr uint32_t k_tapsTen = 0xA0;
// The readout class whose grabber chooses the frame's horizontal position itself.
constexpr int32_t k_grabberPositionedClass = 34;
// The type whose sensor starts one line lower at horizontal binning 1.
constexpr int32_t k_typeFirstLineSkipped = 104;
// Colour families whose three colours travel as three lines.
constexpr uint32_t k_familyLinesRgb = 0x9000;
constexpr uint32_t k_familyLinesBgr = 0x9800;
constexpr int32_t k_linesPerColourRow = 3;
// The grabber's orientation item.
constexpr int32_t k_grabberMirrors = 0x2;
constexpr int32_t k_grabberFlips = 0x4;
// Of the extracted layout, 7 of every 8 bytes carry pixels.
constexpr int64_t k_extractedNumerator = 7;
constexpr int64_t k_extractedDenominator = 8;

// A step of 0 stands for "no grid" and leaves the value alone, which also keeps the remainder from
// dividing by zero. With step 8, 13 becomes 8.
constexpr int32_t round_down_to(int32_t value, int32_t step) { return step != 0 ? value - value % step : value; }
// Counterpart for sizes: with step 32, 204 becomes 224, while 224 stays. Callers rely on step 0
// being accepted, since some round before they test whether the step is set.
constexpr int32_t round_up_to(int32_t value, int32_t step) {
  if (step == 0 || value % step == 0) return value;
  return value + (step - value % step);
}

// Says at which place in the frame the image has to be looked for; no pixels are moved here.
// Positions are exchanged or counted from the other end when a flag is set.
struct orientation {
  bool mirrored = false;
  bool flipped = false;
};

uint32_t layout_of(uint32_t code) { return code & pixelcode::layout_mask; }
uint32_t taps_of(uint32_t code) { return (code >> pixelcode::tap_code_shift) & pixelcode::tap_code_mask; }

// A camera whose own format carries the mirror sends each line from its last column to its first,
// and the grabber's mirror turns such a line back into the sensor's order. The image lies at the
// mirrored place in the line when exactly one of the two mirrors it. Likewise a camera whose own
// format carries the flip, one that reads its frame backward, sends the last line first, and the
// grabber's flip puts the lines back in the sensor's order: the image lies at the flipped place in
// the frame when exactly one of the two flips it.
orientation with_camera_turn(const region_inputs& in, orientation turn) {
  if ((in.cameraCode & pixelcode::mirrored) != 0) turn.mirrored = !turn.mirrored;
  if ((in.cameraCode & pixelcode::flipped) != 0) turn.flipped = !turn.flipped;
  return turn;
}

// The grabber's mirror and flip count only for the orientation codes matched here. A transposed
// code without the mirror bit gets neither, and a mirrored and transposed one can get the mirror
// but not the flip.
orientation single_view_orientation(const region_inputs& in) {
  const uint32_t o = in.format.code & pixelcode::orientation_mask;
  const bool grab_mirror = (in.grabberOrientation & k_grabberMirrors) != 0;
  const bool grab_flip = (in.grabberOrientation & k_grabberFlips) != 0;
  orientation result;
  const uint32_t mirror = pixelcode::mirrored;
  const uint32_t mirror_transpose = pixelcode::mirrored | pixelcode::transposed;
  const uint32_t all = pixelcode::orientation_mask;
  if (o == mirror || o == mirror_transpose || o == all) result.mirrored = grab_mirror;
  if (o == pixelcode::flipped) result.flipped = grab_flip;
  if (o == (pixelcode::mirrored | pixelcode::flipped)) result = {.mirrored = grab_mirror, .flipped = grab_flip};
  const uint32_t taps = taps_of(in.format.code);
  // With these taps the whole turn is dropped, so a flip that came together with the mirror goes
  // too; a flip alone is untouched. The camera's own turn is toggled in afterwards by
  // with_camera_turn and still counts.
  if (result.mirrored &&
      std::find(k_selfMirroringTaps.begin(), k_selfMirroringTaps.end(), taps) != k_selfMirroringTaps.end()) {
    result = {};
  }
  return result;
}

// Differs from the single-view rule in two ways: the tap arrangement is not consulted, and a
// mirrored and transposed code takes the grabber's flip when the grabber does not mirror. Mirror
// therefore has to be decided before flip.
orientation two_view_orientation(const region_inputs& in) {
  const uint32_t o = in.format.code & pixelcode::orientation_mask;
  orientation result;
  if ((o & pixelcode::mirrored) != 0) result.mirrored = (in.grabberOrientation & k_grabberMirrors) != 0;
  const bool flip_form =
      o == pixelcode::flipped || o == (pixelcode::mirrored | pixelcode::flipped) ||
      ((o == (pixelcode::mirrored | pixelcode::transposed) || o == pixelcode::orientation_mask) && !result.mirrored);
  if (flip_form) result.flipped = (in.grabberOrientation & k_grabberFlips) != 0;
  return result;
}

// What both forms compute on: the binned readout area and the limits' names.
struct region_work {
  // References, not copies: what the helpers write to full and acq lands directly in the caller's
  // records, and the inputs and limits must outlive this object.
  const region_inputs& in;
  const subarraylimits& lim;
  frameregion& full;
  frameregion& acq;
  // begin_work raises both binnings to at least 1, so later code divides by them without a test.
  int32_t bh = 1;
  int32_t bv = 1;
  int32_t wb = 0;  // binned readout width
  int32_t hb = 0;  // binned readout height
  // Lines sent on top of the binned readout height; stays 0 in the two-view form.
  int32_t extra = 0;
  orientation turn;
  int32_t gapLines = 0;  // two views: the lines from the end of view 2 back to the start of view 1
};

int32_t first_line_skip(const region_work& w) {
  return w.in.typeCode == k_typeFirstLineSkipped && w.in.cameraHBinning == 1 ? 1 : 0;
}

// ---- the single-view subarray ----

struct margin_terms {
  int32_t h = 0;
  int32_t v = 0;
};

// For rgbOriginal the shift shrinks as the binning nears its maximum b: with a margin of 16 and b
// = 4 it is 12 at binning 1 and 8 at binning 2. At vertical binning b there is no shift in either
// direction.
margin_terms margins_of(const region_work& w) {
  const int32_t m = w.in.margin;
  if (m <= 0) return {};
  const int32_t b = std::max(w.in.binningMax, 1);
  if (!w.in.rgbOriginal) return {.h = m / w.bh, .v = m / w.bv};
  if (w.bv == b) return {};
  return {.h = (b - w.bh) * (m / b), .v = (b - w.bv) * (m / b)};
}

// Turns the window from sensor coordinates into binned ones counted from the start of the readout
// area: without margin or padding, hpos 104 in an area starting at 4 gives column 50 at binning 2.
// A window larger than the area is refused. The result is still relative to the readout; the
// frame's start is taken off later.
bool place_subarray_image(region_work& w) {
  const region_inputs& in = w.in;
  const subarray_window& win = in.window;
  const int32_t shift =
      in.secondViewShift && win.vpos >= in.sensorWidth / 2 ? 2 * in.sdvSecondOffset : 0;  // in sensor lines
  const margin_terms m = margins_of(w);
  const int32_t f = first_line_skip(w);
  w.acq.x = (win.hpos - in.area.hpos + in.padding.lead + m.h) / w.bh;
  w.acq.y = (win.vpos - in.area.vpos + f - shift + m.v) / w.bv;
  if (in.area.hsize < win.hsize || in.area.vsize < win.vsize) return false;
  w.acq.width = win.hsize / w.bh;
  // The columns to the right of the image are kept because a mirrored line swaps them with those
  // to the left: in a line of 1000, an image of 200 at column 100 has 700 behind it and so starts
  // at 700 once mirrored.
  w.acq.right_margin = w.wb - w.acq.width - w.acq.x;
  w.acq.height = w.extra + win.vsize / w.bv;
  if (w.turn.mirrored) std::swap(w.acq.x, w.acq.right_margin);
  if (w.turn.flipped) w.acq.y = w.hb - w.acq.height - w.acq.y;
  return true;
}

bool fit_frame_lines(region_work& w) {
  const int32_t ps = w.lim.v_position.step;
  const int32_t zs = w.lim.v_size.step;
  frameregion& full = w.full;
  frameregion& acq = w.acq;
  if (ps == 0) {
    full.y = 0;
    full.height = zs != 0 ? round_up_to(acq.y + acq.height, zs) : w.hb + w.extra;
  } else {
    full.y = round_down_to(acq.y, ps);
    if (zs != 0) {
      full.height = acq.y + acq.height - full.y;
      // With extra lines the size grid starts at the smallest size instead of at 0. For a minimum
      // of 9 and a step of 8, a height of 25 is already on the grid (16 counted), where it would
      // otherwise grow to 32.
      const int32_t counted = w.in.extraLines > 0 ? full.height - w.lim.v_size.min : full.height;
      if (const int32_t r = counted % zs; r != 0) full.height += zs - r;
      if (full.y + full.height > w.lim.v_size.max) {
        full.y = 0;
        full.height = w.hb + w.extra;
      }
    } else {
      full.height = w.hb + w.extra - full.y;
    }
    // From here on the image position is relative to the frame. The branch without a position step
    // needs no such line, as its frame starts at 0.
    acq.y -= full.y;
  }
  if (full.y < 0 || full.height < 0 || full.y + full.height > w.hb + w.extra) return false;
  return acq.y >= 0 && acq.height >= 0 && acq.y + acq.height <= full.height;
}

// The grabber's own position step for readout class 34; 0 when it gives none.
int32_t grabber_position_step(const region_work& w) {
  // No grabber, a refused probe and a step of 0 all come out as 0, which fit_plain_columns answers
  // with a frame starting at column 0.
  if (w.in.grabber == nullptr) return 0;
  subarraylimits probe{};
  probe.format = w.in.format;
  if (!w.in.grabber->refine_region_limits(&probe)) return 0;
  return probe.h_position.step;
}

// The plain case of the frame columns, steps that keep the frame inside the line width.
void fit_plain_columns(region_work& w, bool single_view, int32_t lo, int32_t hi) {
  // The adjustments build on one another and must keep their order: start, width, smallest width,
  // alignment limit, and last the check against the largest size. With a position step of 16 and a
  // size step of 32, image columns 100 to 300 give a start of 96 and a width of 204, raised to
  // 224.
  const int32_t ph = w.lim.h_position.step;
  const int32_t zh = w.lim.h_size.step;
  const int32_t zmin = w.lim.h_size.min;
  const int32_t zmax = w.lim.h_size.max;
  const int32_t k = w.lim.width_alignment;
  frameregion& full = w.full;
  full.x = round_down_to(lo, ph);
  if (single_view && w.in.readoutClass == k_grabberPositionedClass) {
    // The general position step is set aside here. A start is kept exactly when it is a multiple
    // of the grabber's step: with step 4, column 100 stays and column 102 gives a frame from
    // column 0.
    const int32_t step = grabber_position_step(w);
    full.x = step > 0 && lo % step == 0 ? lo : 0;
  }
  full.width = hi - full.x;
  if (zh != 0 && full.width % zh != 0) {
    full.width = round_up_to(full.width, zh);
    // Moving the frame left keeps its rounded width and still covers the image, because the right
    // edge comes to lie on the largest size.
    if (single_view && full.x + full.width > zmax) full.x = zmax - full.width;
  }
  full.width = std::max(full.width, zmin);
  // The alignment limit may lie beyond the largest size. A frame that ends between the two passes
  // this test and is caught by the next one.
  if (k > 0) {
    const int32_t limit = zmax % k == 0 ? round_up_to(zmax, zh) : round_up_to(zmax, k);
    if (full.x + full.width > limit) full.x = limit - full.width;
  }
  if (full.x + full.width > zmax) {
    if (single_view && taps_of(w.in.cameraCode) == k_tapsTen && ph > 0) {
      // The width always gains at least part of a step, even when it is a multiple already: with
      // step 16, 96 becomes 112. The frame is then set against the right end; should its start
      // become negative, finish_frame_columns refuses it.
      full.width = (full.width / ph + 1) * ph;
      full.x = zmax - full.width;
    } else {
      // Last resort: the complete binned line, which contains the image wherever it lies.
      full.x = 0;
      full.width = w.wb;
    }
  }
}

// The frame columns over the image columns [lo, hi); answers the frame's start, which the caller
// takes off the image positions.
void fit_frame_columns(region_work& w, bool single_view, int32_t lo, int32_t hi) {
  // The cases are tested by priority. A channel that sends whole lines overrules the steps, and a
  // missing position step overrules the layouts, since the frame then has to start at column 0 and
  // reach as far as hi.
  const int32_t ph = w.lim.h_position.step;
  const int32_t zh = w.lim.h_size.step;
  const int32_t zmin = w.lim.h_size.min;
  const int32_t zmax = w.lim.h_size.max;
  const int32_t k = w.lim.width_alignment;
  const uint32_t layout = layout_of(w.in.format.code);
  frameregion& full = w.full;
  full.x = 0;
  if (w.in.channelFullWidth) {
    full.width = w.wb;
  } else if (ph == 0) {
    full.width = zh != 0 ? round_up_to(hi, zh) : w.wb;
  } else if (zh == 0) {
    full.x = round_down_to(lo, ph);
    full.width = w.wb - full.x;
  } else if (layout == pixelcode::layout_bundle_rows) {
    full.width = hi - lo;
    // In this layout the smallest size applies to the pixels of a whole frame, not to one line:
    // with a minimum of 4096 and 8 lines, a width of 200 makes 1600 pixels and is raised to 512.
    // The product is taken in 64 bits, and the height test guards the division.
    if (full.height > 0 && int64_t{full.height} * full.width < zmin) full.width = zmin / full.height;
  } else if (layout == pixelcode::layout_bundle_stacked) {
    full.x = round_down_to(lo, ph);
    full.width = std::max(round_up_to(hi - full.x, zh), zmin);
    const int32_t aligned = round_up_to(zmax, k);
    if (k > 0 && full.x + full.width > aligned) full.x = aligned - full.width;
    if (full.x + full.width > zmax) {
      full.x = 0;
      full.width = w.wb;
    }
  } else if (single_view && w.wb == zmin) {
    // The readout is exactly as wide as the smallest frame, so there is nothing to choose and the
    // start stays 0.
    full.width = zmin;
  } else {
    fit_plain_columns(w, single_view, lo, hi);
  }
}

// On entry right_margin holds the padding behind the line, and the frame may reach into it; on
// leaving it holds everything to the right of the frame. With 24 padding columns, a line of 1000
// and a frame of 224 at column 96, that is 704. The checks need the old value and so come first.
bool finish_frame_columns(region_work& w) {
  frameregion& full = w.full;
  frameregion& acq = w.acq;
  if (full.x < 0 || full.width < 0 || full.x + full.width > w.wb + full.right_margin) return false;
  if (acq.x < 0 || acq.width < 0 || acq.x + acq.width > full.width) return false;
  full.row_extra_pixels = 0;
  full.right_margin = full.right_margin + w.wb - full.x - full.width;
  return true;
}

bool subarray_regions(region_work& w) {
  // Lines must be fitted before columns, because the row-bundle case of fit_frame_columns reads
  // the frame height.
  if (!place_subarray_image(w) || !fit_frame_lines(w)) return false;
  fit_frame_columns(w, true, w.acq.x, w.acq.x + w.acq.width);
  w.acq.x -= w.full.x;
  return finish_frame_columns(w);
}

void full_area_regions(region_work& w) {
  const region_inputs& in = w.in;
  w.full.x = 0;
  w.full.y = 0;
  w.full.width = w.wb;
  w.full.height = w.hb + w.extra;
  // The image starts out as the whole frame. The padding case at the end subtracts from these
  // copied sizes, so the copy must come after the frame is filled in.
  copy_frameregion(w.acq, w.full);
  const int32_t m = in.margin;
  if (m > 0) {
    const int32_t b = std::max(in.binningMax, 1);
    if (!in.rgbOriginal) {
      // The border lies on both sides of the sensor, and the image is the sensor between them.
      w.acq.x = m / w.bh;
      w.acq.y = m / w.bv;
      // The margin comes off twice, once for each side: an area of 2080 with a margin of 16 leaves
      // 2048 columns, or 1024 at binning 2.
      w.acq.width = (in.area.hsize - 2 * m) / w.bh;
      w.acq.height = (in.area.vsize - 2 * m) / w.bv;
      return;
    }
    if (w.bh == b) {
      w.acq.x = 0;
      w.acq.y = 0;
    } else {
      w.acq.x = (m / b) * (b - w.bh);
      w.acq.y = (m / b) * (b - w.bv);
    }
    // Here one margin in total comes off, and the start above decides how it is split between the
    // two sides; at horizontal binning b the image starts at 0.
    w.acq.width = (in.area.hsize - m) / w.bh;
    w.acq.height = (in.area.vsize - m) / w.bv;
    return;
  }
  const int32_t f = first_line_skip(w);
  w.acq.x = in.padding.lead / w.bh;
  // Both paddings are added before the division: 3 and 5 at binning 2 take off 4 columns, where
  // dividing them singly would take off 3.
  w.acq.width -= (in.padding.trail + in.padding.lead) / w.bh;
  w.acq.y = f;
  w.acq.height -= 2 * f / w.bv;
}

// ---- the tail both forms share ----

int32_t row_bytes(const region_inputs& in, int64_t pixels) {
  return saturated_int(imageformat_transfer_rowbytes(in.format, pixels));
}

// A line-serial colour head sends each image row as three lines, one a colour: the frame the
// grabber takes holds three lines for every row of the image, also where the sensor mode sets
// the rows.
void apply_colour_lines(region_work& w) {
  const uint32_t family = w.in.format.code & pixelcode::family_mask;
  // Only the frame grows. The image height keeps counting image rows, so 100 rows travel as 300
  // lines.
  if (family == k_familyLinesRgb || family == k_familyLinesBgr) w.full.height *= k_linesPerColourRow;
}

// The line modes replace the fitted heights by the number of lines configured for the mode. The
// area modes keep their heights and only move the frame on the sensor; the image position is
// relative to the frame and needs no change.
void apply_sensor_mode(region_work& w) {
  switch (w.in.sensorMode) {
    case sm::line:
    case sm::tdi:
    case sm::slit_line:
    case sm::tdi_extended:
      w.full.height = w.in.lineBundleHeight;
      w.acq.height = w.in.lineBundleHeight;
      break;
    case sm::multi_line:
      w.full.height = w.in.multilineCount;
      w.acq.height = w.in.multilineCount;
      break;
    case sm::area:
    case sm::slit:
    case sm::framing:
    case sm::partial_area:
    case sm::selected_lines:
    case sm::progressive:
    case sm::split_view:
      w.full.y += w.in.vposOffset;
      break;
    default:
      break;
  }
}

// Describes n bundled frames as one large frame. It reads the width and height of a single frame
// before overwriting them, so it must run once, after those are final. Other layouts pass
// unchanged.
void apply_bundle_layout(region_work& w, int32_t gap_lines) {
  const region_inputs& in = w.in;
  frameregion& full = w.full;
  const int32_t n = in.bundleNumber;
  switch (layout_of(in.format.code)) {
    case pixelcode::layout_bundle_stacked:
      full.row_bytes = row_bytes(in, full.width);
      full.leading_bytes = 0;
      full.lines = w.acq.height;
      if (in.subarrayOn) {
        full.gap_bytes = saturated_int(int64_t{gap_lines} * full.row_bytes);
        full.height = saturated_int(int64_t{w.hb} * n - full.y);
      } else {
        full.gap_bytes = 0;
        full.height = saturated_int(int64_t{full.height} * n);
      }
      break;
    case pixelcode::layout_bundle_rows: {
      const int64_t lead = int64_t{full.right_margin} + full.x;
      full.row_bytes = row_bytes(in, w.acq.width + lead);
      full.leading_bytes = row_bytes(in, lead);
      full.lines = 0;
      full.gap_bytes = 0;
      // A whole frame becomes one row of the bundle: 100 columns by 8 lines, without lead, in a
      // bundle of 50 gives 800 by 50. The width has to be computed first, since the next line
      // replaces the height it uses.
      full.width = saturated_int((lead + full.width) * full.height);
      full.height = n;
      break;
    }
    default:
      break;
  }
}

void take_format(region_work& w) {
  // The flags that belong to the receiving record are saved before the assignment overwrites them;
  // from the input format only the copied flags are taken over.
  const uint32_t holder = w.full.format.flags & ~imageformat_copied_flags;
  w.full.format = w.in.format;
  w.full.format.flags = holder | (w.in.format.flags & imageformat_copied_flags);
}

// Number of lines of the given width that hold the extracted bytes, the last one possibly part
// filled: 16000 pixels make 14000 bytes, or 14 lines of 1000, and 16100 pixels need 15. A width of
// 0 or less answers 0 instead of dividing.
int32_t extracted_lines(int64_t pixels, int32_t width) {
  if (width <= 0) return 0;
  const int64_t bytes = pixels * k_extractedNumerator / k_extractedDenominator;
  return saturated_int((bytes + width - 1) / width);
}

void refine_frame(region_work& w) {
  if (w.in.grabber != nullptr) w.in.grabber->refine_region_settings(&w.full);  // otherwise ours stand
}

bool single_view_tail(region_work& w) {
  frameregion& full = w.full;
  frameregion& acq = w.acq;
  const int32_t ph = w.lim.h_position.step;
  const int32_t zh = w.lim.h_size.step;
  // A mirrored frame takes in the columns to its right, padding included. If the width then has to
  // grow to the size step and would pass the readout, the frame moves left by the same amount and
  // the image right inside it, so the image stays on the same sensor columns.
  if (w.turn.mirrored) {
    full.width += full.right_margin;
    full.right_margin = 0;
    if (zh != 0 && full.width % zh != 0) {
      const int32_t d = zh - full.width % zh;
      full.width += d;
      if (full.x + full.width > w.wb) {
        full.x -= d;
        acq.x += d;
      }
    }
  }
  if (w.turn.flipped) {
    // The image keeps its place inside the frame, which now starts at the readout's first line.
    acq.y += full.y;
    full.height = w.hb + w.extra;
    full.y = 0;
  }
  // With neither step the columns cannot be cut, so the rest of the line belongs to the frame. A
  // mirrored frame has already taken it and set it to 0, so it is not added twice.
  if (ph == 0 && zh == 0 && full.right_margin > 0) {
    full.width += full.right_margin;
    full.right_margin = 0;
  }
  apply_sensor_mode(w);
  apply_colour_lines(w);
  // The gap is measured from the image height as the sensor mode left it, so this has to follow
  // apply_sensor_mode.
  apply_bundle_layout(w, w.hb - acq.height);
  take_format(w);
  if (layout_of(w.in.format.code) == pixelcode::layout_extracted) {
    // The extracted stream no longer has the shape of the image. The frame becomes a block of
    // sensor-wide lines large enough for its bytes, while the image keeps its own geometry.
    full.width = w.in.sensorWidth;
    full.x = 0;
    full.y = 0;
    full.height = extracted_lines(int64_t{w.hb} * w.wb, w.in.sensorWidth);
    refine_frame(w);
  } else {
    refine_frame(w);
    // The grabber may have narrowed the frame, and the image must not be wider than what arrives.
    acq.width = std::min(acq.width, full.width);
  }
  acq.row_extra_pixels = full.row_extra_pixels;
  // Digital binning is applied last and to the image alone: at factor 2, an image 1000 wide is
  // reported as 500 while the frame keeps its transferred size.
  const int32_t dh = std::max(w.in.digitalH, 1);
  const int32_t dv = std::max(w.in.digitalV, 1);
  acq.x /= dh;
  acq.width /= dh;
  acq.y /= dv;
  acq.height /= dv;
  return true;
}

// Has to run before any other helper, as they all build on these binned sizes. Divisions truncate:
// 2048 columns at binning 3 give 682.
void begin_work(region_work& w) {
  w.bh = std::max(w.in.hbinning, 1);
  w.bv = std::max(w.in.vbinning, 1);
  w.wb = w.in.area.hsize / w.bh;
  w.hb = w.in.area.vsize / w.bv;
}

// ---- the two-view form ----

struct view_window {
  // One view's place in the common frame, where the second view lies below the first.
  int32_t x = 0;
  int32_t y = 0;
  int32_t w = 0;
  int32_t h = 0;
};

bool two_view_lines(region_work& w, view_window& v1, view_window& v2) {
  const region_inputs& in = w.in;
  const subarray_window& win = in.window;
  if (in.area.vsize < win.vsize) return false;
  v1.h = win.vsize / w.bv;
  v2.h = v1.h;
  if (in.viewCounts.vpos == 0) {
    v1.y = (win.vpos - in.area.vpos) / w.bv;
    if (w.turn.flipped) v1.y = w.hb - v1.h - v1.y;
    v2.y = w.hb + v1.y;
  } else {
    v1.y = 0;
    v2.y = w.hb;
  }
  return true;
}

bool two_view_columns(region_work& w, view_window& v1, view_window& v2) {
  const region_inputs& in = w.in;
  const subarray_window& win = in.window;
  if (in.area.hsize < win.hsize) return false;
  v1.w = win.hsize / w.bh;
  v2.w = v1.w;
  if (in.viewCounts.hpos == 0) {
    v1.x = (win.hpos - in.area.hpos) / w.bh;
    w.acq.right_margin = w.wb - v1.w - v1.x;
    if (w.turn.mirrored) std::swap(v1.x, w.acq.right_margin);
  } else {
    v1.x = 0;
  }
  v2.x = v1.x;
  return true;
}

bool window_inside(const view_window& v, int32_t height) { return v.y >= 0 && v.h >= 0 && v.y + v.h <= height; }

bool fit_two_view_lines(region_work& w, view_window& v1, view_window& v2) {
  const int32_t ps = w.lim.v_position.step;
  const int32_t zs = w.lim.v_size.step;
  frameregion& full = w.full;
  if (ps == 0) {
    full.y = 0;
    full.height = zs == 0 ? 2 * w.hb : round_up_to(v2.y + v2.h, zs);
  } else {
    full.y = round_down_to(v1.y, ps);
    if (zs == 0) {
      full.height = 2 * w.hb - v1.y;
    } else {
      // One frame has to reach from the first view to the end of the second. For views of 200
      // lines at 13 and 1013 and steps of 8, it starts at 8 and its 1205 lines become 1208.
      full.height = round_up_to(v2.y + v2.h - full.y, zs);
      if (full.y + full.height > w.lim.v_size.max) {
        full.y = 0;
        full.height = w.hb;
      }
    }
    v1.y -= full.y;
    v2.y -= full.y;
  }
  if (full.y < 0 || full.height < 0 || full.y + full.height > 2 * w.hb) return false;
  return window_inside(v1, full.height) && window_inside(v2, full.height);
}

bool two_view_subarray(region_work& w) {
  view_window v1;
  view_window v2;
  if (!two_view_lines(w, v1, v2) || !two_view_columns(w, v1, v2) || !fit_two_view_lines(w, v1, v2)) return false;
  const int32_t lo = std::min(v1.x, v2.x);
  const int32_t hi = std::max(v1.x + v1.w, v2.x + v2.w);
  fit_frame_columns(w, false, lo, hi);
  v1.x -= w.full.x;
  v2.x -= w.full.x;
  // The caller gets the first view as the image region. The second is used for the checks and the
  // bundle gap, and is not returned.
  w.acq.x = v1.x;
  w.acq.y = v1.y;
  w.acq.width = v1.w;
  w.acq.height = v1.h;
  if (v2.x < 0 || v2.w < 0 || v2.x + v2.w > w.full.width) return false;
  if (!finish_frame_columns(w)) return false;
  w.gapLines = w.hb - (v2.y + v2.h - v1.y);
  return true;
}

}  // namespace

bool compute_single_view_regions(const region_inputs& in, const subarraylimits& limits, frameregion& full,
                                 frameregion& region) {
  region_work w{.in = in, .lim = limits, .full = full, .acq = region};
  begin_work(w);
  const int32_t q = in.lineWidthMultiple;
  full.right_margin = 0;
  full.row_extra_pixels = 0;
  // Pads the line to the required multiple: 1000 columns with a multiple of 64 get 24 more. It
  // must be set before the subarray is fitted, because finish_frame_columns allows the frame to
  // use this room.
  if (q > 0 && w.wb % q != 0) full.right_margin = q - w.wb % q;
  w.extra = std::max(in.extraLines, 0);
  w.turn = with_camera_turn(in, single_view_orientation(in));
  if (in.subarrayOn) {
    if (!subarray_regions(w)) return false;
  } else {
    full_area_regions(w);
  }
  return single_view_tail(w);
}

// The frame covers two readout heights and the returned region one view. Line padding, extra
// lines, margins, sensor modes and digital binning play no part in this form.
bool compute_two_view_regions(const region_inputs& in, const subarraylimits& limits, frameregion& full,
                              frameregion& region) {
  region_work w{.in = in, .lim = limits, .full = full, .acq = region};
  begin_work(w);
  w.turn = with_camera_turn(in, two_view_orientation(in));
  full.right_margin = 0;
  full.row_extra_pixels = 0;
  if (in.subarrayOn) {
    if (!two_view_subarray(w)) return false;
  } else {
    full = {};
    full.width = w.wb;
    full.height = 2 * w.hb;
    region = {};
    region.width = w.wb;
    region.height = w.hb;
  }
  if (w.turn.mirrored) {
    full.width += full.right_margin;
    full.right_margin = 0;
  }
  if (w.turn.flipped) full.height = 2 * w.hb;
  if (limits.h_position.step == 0 && limits.h_size.step == 0 && full.right_margin > 0) {
    full.width += full.right_margin;
    full.right_margin = 0;
  }
  apply_colour_lines(w);
  apply_bundle_layout(w, w.gapLines);
  take_format(w);
  if (layout_of(in.format.code) == pixelcode::layout_extracted) {
    full.x = 0;
    full.y = 0;
    full.width = in.sensorWidth;
    // Starting the product with a 64-bit 2 keeps the whole calculation in 64 bits.
    full.height = extracted_lines(int64_t{2} * in.area.vsize / w.bv * w.wb, in.sensorWidth);
  } else {
    refine_frame(w);
    region.width = std::min(region.width, full.width);
  }
  region.row_extra_pixels = full.row_extra_pixels;
  return true;
}

// ---- what the view hands the computation ----

namespace {

// The channel transfers whole lines, whatever the subarray.
constexpr uint32_t k_channelWholeLines = 0x10000000;

// A value that is not in effect is not trusted: sizes fall back to their default and positions to
// 0. A missing property gives 0 in both cases.
int32_t effective_or(const property_table& table, uint32_t index, bool use_default) {
  const zyra_property* p = table.device(index);
  if (p == nullptr) return 0;
  if (p->get_attribute().has(prop_attr::effective)) return p->get_int();
  return use_default ? truncated_int(p->get_default()) : 0;
}

// A missing property counts as 0, which the two-view form reads as one position shared by both
// views.
int32_t view_count_of(const property_table& table, uint32_t index) {
  const zyra_property* p = table.device(index);
  return p != nullptr ? p->get_view_count() : 0;
}

}  // namespace

bool viewvexa::gather_region_inputs(region_inputs& in) {
  const vexa_camstate& c = m_camstate;
  // A camera that names no sensor has no frame to size, whatever margins and padding its setup
  // adds to the area it reads; an area that its size modulus cuts to nothing has none either.
  if (c.m_sensorWidth <= 0 || c.m_sensorHeight <= 0) return false;
  if (!c.get_readout_area(in.area) || in.area.hsize <= 0 || in.area.vsize <= 0) return false;
  get_currentbinning(in.hbinning, in.vbinning);
  get_device_pixelformat(in.format).ignore();  // always fills the record
  // Two codes are needed: the format above decides the layout and whether the grabber's turn
  // counts, while this one supplies the camera's own mirror and flip bits.
  in.cameraCode = c.get_pixelformat().code;
  int32_t turn = 0;
  // The reset after a failure discards whatever the call may have left in the variable, so the
  // grabber then counts as turning nothing.
  if (m_grabber == nullptr || m_grabber->get_item1001240(&turn).failed()) turn = 0;
  in.grabberOrientation = turn;
  in.lineWidthMultiple = c.m_lineWidthMultiple;
  in.extraLines = c.m_extraLines;
  in.margin = c.m_margin;
  in.vposOffset = c.m_vposOffset;
  in.sensorWidth = c.m_sensorWidth;
  in.typeCode = c.m_typeCode;
  in.padding = c.get_line_padding();
  in.cameraHBinning = c.get_binning_hv().horizontal;
  in.subarrayOn = current_int(m_properties, prop_index::subarray_mode) == propvalue::off_on::on;
  in.window = {.hpos = effective_or(m_properties, prop_index::subarray_hpos, false),
               .vpos = effective_or(m_properties, prop_index::subarray_vpos, false),
               .hsize = effective_or(m_properties, prop_index::subarray_hsize, true),
               .vsize = effective_or(m_properties, prop_index::subarray_vsize, true)};
  in.viewCounts = {.hpos = view_count_of(m_properties, prop_index::subarray_hpos),
                   .hsize = view_count_of(m_properties, prop_index::subarray_hsize),
                   .vpos = view_count_of(m_properties, prop_index::subarray_vpos),
                   .vsize = view_count_of(m_properties, prop_index::subarray_vsize)};
  in.secondViewShift = c.m_cmdSDV.is_supported();
  in.sdvSecondOffset = c.m_cmdSDV.get_current(cmd_SDHV::second_offset);
  const zyra_property* binning = m_properties.device(prop_index::binning);
  // Without a binning property the maximum is 1, so the margin arithmetic sees no binning range.
  in.binningMax = binning != nullptr ? truncated_int(binning->get_max()) : 1;
  in.rgbOriginal = c.m_cmdRGB.is_value('O');
  in.channelFullWidth = (m_channelInfo.flags & k_channelWholeLines) != 0;
  in.readoutClass = c.get_readout_class();
  in.sensorMode = get_sensor_mode();  // while opening, the mode that the camera type starts in
  in.lineBundleHeight = current_int(m_properties, prop_index::sensor_mode_line_bundle_height);
  in.multilineCount = current_int(m_properties, prop_index::number_of_multiline);
  const zyra_property* bundle = m_properties.device(prop_index::framebundle_number);
  in.bundleNumber = bundle != nullptr ? bundle->get_int() : 1;
  get_digitalbinning(in.digitalH, in.digitalV);
  // Just the pointer is passed on, and it may be null; the helpers that use it test for that.
  in.grabber = m_grabber;
  return true;
}

bool viewvexa::calc_binned_regions(const subarraylimits& limits, frameregion& full, frameregion& region) {
  const zyra_property* views = m_properties.device(prop_index::number_of_view);
  if (is_multiview() && views != nullptr && views->is_readable()) return calc_twoview_regions(limits, full, region);
  region_inputs in;
  if (!gather_region_inputs(in)) return false;
  // Must come before the computation, which derives the readout height from it: in these modes the
  // lines are counted unbinned. The two-view path does not make this change.
  if (m_camstate.is_modecode_28to33() || m_camstate.is_modecode_36to41()) in.vbinning = 1;
  return compute_single_view_regions(in, limits, full, region);
}

bool viewvexa::calc_twoview_regions(const subarraylimits& limits, frameregion& full, frameregion& region) {
  region_inputs in;
  if (!gather_region_inputs(in)) return false;
  return compute_two_view_regions(in, limits, full, region);
}

}  // namespace zyra
