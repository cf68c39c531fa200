// Where the host's region lies in what a flat panel sends: the limits of the full readout, the
// sub-array limits in sensor pixels, and the full and acquisition regions aligned to the grabber.
#include <algorithm>

#include "bridge/grab_object.h"
#include "flatpanel/panel_view.h"
#include "viewcore/property.h"

namespace zyra {

namespace {

// The sensor type whose widest subarray may include the model's extra width.
constexpr int32_t k_type_extra_width = 194;

// A step of 0 or less leaves the value as it is, which lets callers pass a grabber step of 0.
// Otherwise the value goes up to the next multiple: 1001 with step 4 gives 1004, and 1004 stays.
int32_t round_up(int32_t value, int32_t step) { return step > 0 ? (value + step - 1) / step * step : value; }
// Division truncates toward zero, so a start of -3 with step 4 becomes 0, not -4.
int32_t round_down(int32_t value, int32_t step) { return step > 0 ? value / step * step : value; }

}  // namespace

// The region functions divide by both factors, so neither may be 0 when the property holds no
// usable code.
binning viewfps::current_binning() const { return binning::from_code(value_of(prop_index::binning)).at_least_one(); }

bool viewfps::smd_allows(char letter) const {
  return m_sensorInfo && m_sensorInfo->m_commands.m_SMD.is_supported() &&
         m_sensorInfo->m_commands.m_SMD.is_allowed(letter);
}

// A panel that reports no code for the binning switch counts as code 0, and so as driven by SMD.
bool viewfps::is_smd_driven() const {
  return m_sensorInfo && m_sensorInfo->m_commands.m_SMD.is_supported() &&
         m_sensorInfo->get_switchcode(k_binning_switch).value_or(0) == 0;
}

// Limits of the frame as the panel sends it at the given binning; 0 for both factors means the
// current BINNING value. The limits are reset first, so a refusal leaves them at their defaults.
result viewfps::get_binned_subarraylimits(subarraylimits& limits, int32_t horizontal, int32_t vertical) {
  limits = subarraylimits{};
  if (horizontal == 0 && vertical == 0) {
    const binning b = binning::from_code(value_of(prop_index::binning));
    horizontal = b.h;
    vertical = b.v;
  }
  if (!m_sensorInfo || m_sensorInfo->get_sensortype() == 0) return ZYRAERR_NOTSUPPORT;
  const fpscommandset& c = m_sensorInfo->m_commands;
  // Unequal factors are halved where neither SHB nor SPX exists: 4 by 2 is treated as 2 by 1. The
  // parameters are copies, so get_subarray_limits goes on with the pair it passed.
  if (horizontal != vertical && horizontal > 1 && !c.m_SHB.is_supported() && !c.m_SPX.is_supported()) {
    horizontal /= 2;
    vertical /= 2;
  }
  const std::optional<fpsmoderecord> record = m_sensorInfo->get_moderecord();
  if (!record) return ZYRAERR_NOTSUPPORT;
  int32_t width = record->full_width();
  int32_t height = record->full_height();
  if (horizontal != vertical) {
    // A caller may pass a single factor as 0, so each is tested before it divides. The remainder
    // is taken from the sensor's size, but the additional pixel goes to the full readout: a sensor
    // width of 1001 at factor 2 makes the readout one column wider.
    if (horizontal > 0 && record->m_width % horizontal != 0) ++width;
    if (vertical > 0 && record->m_height % vertical != 0) ++height;
  }
  // Equal minimum and maximum with step 0 describe one fixed size. The grabber refines this
  // afterwards, so sizes and format must be filled in before that call.
  limits.h_size = {.min = width, .max = width, .step = 0};
  limits.v_size = {.min = height, .max = height, .step = 0};
  get_device_pixelformat(limits.format).ignore();  // an unknown depth still has a format
  m_grabber->refine_region_limits(&limits);
  // Runs after the grabber's refinement, since it corrects the line step found there: single lines
  // become pairs.
  if (m_extraWidthAllowed && limits.v_size.step == 1) limits.v_size.step = 2;
  return 1;
}

// One axis of the sub-array limits: the binned limits of the axis, the sensor's size along it, the
// binning and the grid multiplier, and the factor k by which the size may be given.
struct viewfps::axis_limits {
  // Turns the grabber's limits for the binned frame into those the host sees, in place. The
  // largest size is the sensor's extent times k, whatever maximum came in.
  static void build(int_limits& position, int_limits& size, int32_t extent, int32_t factor, int32_t multiplier,
                    int32_t k, bool unitGrid) {
    // Both steps are saved first because position and size are overwritten below.
    const int32_t binnedPositionStep = position.step;
    const int32_t binnedSizeStep = size.step;
    if (binnedPositionStep == 0) {
      // Without a position step, one unit serves as grid for position and size. Extent 1000, k 1,
      // multiplier 2 and size step 4 give a unit of 8: positions 0 to 992 and sizes 8 to 1000.
      const int32_t unit = multiplier * (binnedSizeStep != 0 ? binnedSizeStep : 1);
      position = {.min = 0, .max = extent * k - unit, .step = unit};
      size = {.min = unit, .max = extent * k, .step = unit};
      return;
    }
    const int32_t f = unitGrid ? 1 : factor;
    const int32_t positionStep = binnedPositionStep * f;
    const int32_t sizeStep = f * binnedSizeStep;
    size = {.min = sizeStep, .max = extent * k, .step = sizeStep};
    int32_t positionMax = extent * k - positionStep;
    // The last position must leave room for the smallest size and still lie on the position grid.
    // With extent 1000, k 1 and steps of 8 and 12, 988 rounds down to 984.
    if (positionStep < sizeStep) positionMax = round_down(extent * k - sizeStep, positionStep);
    position = {.min = 0, .max = positionMax, .step = positionStep};
  }
};

// Limits for the SUBARRAY properties. The factors are references: when both come in as 0 they are
// filled from the current binning, and the caller gets them back.
result viewfps::get_subarray_limits(subarraylimits& limits, int32_t& horizontal, int32_t& vertical) {
  if (horizontal == 0 && vertical == 0) {
    const int32_t code = value_of(prop_index::binning);
    // A code below the base stands for the same factor on both axes; from the base B upwards, 4 *
    // B + 2 means 4 horizontally and 2 vertically. The vertical factor is computed first because
    // the horizontal one may copy it.
    vertical = code % binning::k_code_base;
    horizontal = code < binning::k_code_base ? vertical : code / binning::k_code_base;
  }
  // This call refuses when there is no sensor information, and the code after it dereferences
  // m_sensorInfo on that ground.
  ZYRA_TRY(get_binned_subarraylimits(limits, horizontal, vertical));
  const std::optional<fpsmoderecord> record = m_sensorInfo->get_moderecord();
  if (!record) return ZYRAERR_NOTSUPPORT;
  const fpscommandset& c = m_sensorInfo->m_commands;
  const int32_t h = std::max(horizontal, 1);
  const int32_t v = std::max(vertical, 1);
  int32_t multiplierH = h;
  int32_t multiplierV = v;
  // Where the readout handles neither binning nor sub-array, the grid follows the largest binning
  // instead of the current one: a maximum of 4 makes multiples of 4 even at 1 by 1. The multiplier
  // matters only where the grabber gives no position step.
  if (!m_sensorInfo->binning_in_readout() && !m_sensorInfo->subarray_in_readout()) {
    const auto largest = static_cast<int32_t>(property_at(prop_index::binning).get_max());
    multiplierH = multiplierV = std::max(largest, 1);
  }
  // How many times the binned size the host may ask for along an axis. Where SMD offers 'N', the
  // readout letters that bin on the panel itself leave the size unbinned.
  auto factor_of = [&](int32_t f, bool vertical) {
    // With unequal factors the sensor type alone decides, and SMD and SPX are not looked at.
    if (h != v) return is_vertical_binning_type(m_sensorInfo->get_sensortype()) ? f : 1;
    if (!c.m_SMD.is_supported()) return c.m_SPX.is_supported() ? 1 : f;
    if (!smd_allows(smd_letter::normal)) return 1;
    const char letter = c.m_SMD.get_effectivevalue();
    // The window letter bins on the panel along the vertical axis only. At 2 by 2, with 'N'
    // allowed and SPX present, it gives a horizontal factor of 2 and a vertical one of 1.
    const bool panelBins =
        letter == smd_letter::area || letter == smd_letter::summed || (vertical && letter == smd_letter::window);
    return panelBins && c.m_SPX.is_supported() ? 1 : f;
  };
  const int32_t kH = factor_of(h, false);
  const int32_t kV = factor_of(v, true);
  // A factor of 1 also selects the unit grid, so the grabber's steps are then passed on without
  // being multiplied by the binning.
  axis_limits::build(limits.h_position, limits.h_size, record->m_width, h, multiplierH, kH, kH == 1);
  axis_limits::build(limits.v_position, limits.v_size, record->m_height, v, multiplierV, kV, kV == 1);
  // Added after the axis is built, so only the largest width grows; the position limits still come
  // from the sensor's plain width.
  if (m_sensorInfo->get_sensortype() == k_type_extra_width &&
      m_sensorInfo->m_flags.has(panel_sensor_flag::extra_width)) {
    limits.h_size.max += m_sensorInfo->get_extra_width();
  }
  return 1;
}

// Size of the frame the panel sends and, in fx and fy, where its own window starts, in pixels as
// sent. The region functions subtract that start, and the aligners check against the size.
viewfps::frame_placement viewfps::frame_in_readout(const fpsmoderecord& record, binning b, char letter) const {
  const fpscommandset& c = m_sensorInfo->m_commands;
  frame_placement frame;
  const int32_t fullW = record.full_width();
  const int32_t fullH = record.full_height();
  if (!m_sensorInfo->subarray_in_readout()) {
    frame.fw = fullW;
    frame.fh = fullH;
    // The same condition as spxBinned in region_at_equal_binning. The two must agree, or the frame
    // and the region would be measured in different pixels.
    if (!c.m_SMD.is_supported() && c.m_SPX.is_supported() && value_of(prop_index::binning) != 1) {
      frame.fw /= b.h;
      frame.fh /= b.v;
    }
    return frame;
  }
  switch (letter) {
    case smd_letter::area: {
      const int32_t grow = m_sensorInfo->get_modebit() == mode_bit::binned_area ? 2 : 1;
      frame.fw = fullW * grow;
      frame.fh = fullH * grow;
      // Each axis with a window command replaces the size set above. An FHO of 8 and an FHW of
      // 1000 at binning 2 give fx 4 and fw 500.
      if (c.m_FHW.is_supported()) {
        frame.fx = c.m_FHO.get_effectivevalue() / b.h;
        frame.fw = c.m_FHW.get_effectivevalue() / b.h;
      }
      if (c.m_FVW.is_supported()) {
        frame.fy = c.m_FVO.get_effectivevalue() / b.v;
        frame.fh = c.m_FVW.get_effectivevalue() / b.v;
      }
      break;
    }
    case smd_letter::summed:
      frame.fw = fullW / b.h;
      frame.fh = fullH / b.v;
      break;
    case smd_letter::window: {
      const fps_window fdh = c.m_FDH.get_current();
      const fps_window fdv = c.m_FDV.get_current();
      frame.fx = fdh.offset1 / b.h;
      frame.fw = fdh.size1 / b.h;
      // The start stays 0 because split_tap_first_line already counts in the lines as sent. The
      // two halves are added in 64 bits, so the sum cannot overflow before the division.
      frame.fy = 0;
      frame.fh = static_cast<int32_t>((int64_t{fdv.size1} + fdv.size2) / b.v);
      break;
    }
    // Other letters, and '\0' for a panel without SMD, mean an unbinned full frame, which pairs
    // with region_in_full_readout.
    default:
      frame.fw = fullW;
      frame.fh = fullH;
      break;
  }
  return frame;
}

// The SUBARRAY values that take effect, each in sensor pixels; none where a property does not.
viewfps::subarray_values viewfps::effective_subarray() const {
  subarray_values values;
  // An empty value differs from 0: the region functions keep the sensor's whole extent for it,
  // while 0 is a real position.
  auto effective = [this](uint32_t index) -> std::optional<int64_t> {
    const zyra_property& property = property_at(index);
    if (!property.is_effective()) return std::nullopt;
    return static_cast<int64_t>(property.get_elementvalue(0));
  };
  values.x = effective(prop_index::subarray_hpos);
  values.y = effective(prop_index::subarray_vpos);
  values.width = effective(prop_index::subarray_hsize);
  values.height = effective(prop_index::subarray_vsize);
  return values;
}

// The region the sensor stores for the effective SUBARRAY properties.
viewfps::subarray_values viewfps::effective_stored_region() const {
  const subarray_values effective = effective_subarray();
  const fps_region stored = m_sensorInfo->get_region();
  subarray_values values;
  if (effective.x) values.x = stored.x;
  if (effective.y) values.y = stored.y;
  if (effective.width) values.width = stored.width;
  if (effective.height) values.height = stored.height;
  return values;
}

bool viewfps::subarray_on() const { return value_of(prop_index::subarray_mode) == propvalue::off_on::on; }

// A panel binned by SPX that sends its whole readout binned: the region counts from the binned
// margins.
viewfps::region_window viewfps::region_in_spx_binned(const fpsmoderecord& record, binning b) const {
  // Whole sensor to begin with; with the sub-array on, each value that is in effect replaces its
  // own part.
  region_window window{.x = record.m_marginLeft / b.h,
                       .y = record.m_marginTop / b.v,
                       .width = record.m_width / b.h,
                       .height = record.m_height / b.v};
  if (!subarray_on()) return window;
  const subarray_values stored = effective_stored_region();
  // Margin and position are added before the division, since the panel bins them together: margin
  // 3 and position 5 at binning 2 start at 4, where separate divisions would give 3.
  if (stored.x) window.x = (record.m_marginLeft + *stored.x) / b.h;
  if (stored.y) window.y = (record.m_marginTop + *stored.y) / b.v;
  if (stored.width) window.width = *stored.width / b.h;
  if (stored.height) window.height = *stored.height / b.v;
  // With this flag the size limits may have been widened beyond the sensor, so the region is cut
  // back to the sensor's binned size.
  if (m_sensorInfo->m_flags.has(panel_sensor_flag::extra_width)) {
    window.width = std::min<int64_t>(window.width, record.m_width / b.h);
    window.height = std::min<int64_t>(window.height, record.m_height / b.v);
  }
  return window;
}

// A panel that sends its readout unbinned around the sensor: the margins stay whole.
viewfps::region_window viewfps::region_in_full_readout(const fpsmoderecord& record, binning b) const {
  region_window window{
      .x = record.m_marginLeft, .y = record.m_marginTop, .width = record.m_width, .height = record.m_height};
  if (!subarray_on()) return window;
  const subarray_values stored = effective_stored_region();
  // Only the position is divided here: margin 8 and position 100 at binning 2 start at 58, against
  // 54 in region_in_spx_binned.
  if (stored.x) window.x = record.m_marginLeft + *stored.x / b.h;
  if (stored.y) window.y = record.m_marginTop + *stored.y / b.v;
  if (stored.width) window.width = *stored.width / b.h;
  if (stored.height) window.height = *stored.height / b.v;
  if (m_sensorInfo->m_flags.has(panel_sensor_flag::extra_width)) {
    window.width = std::min<int64_t>(window.width, record.m_width);
    window.height = std::min<int64_t>(window.height, record.m_height);
  }
  return window;
}

// Two vertical taps: the window's lines arrive from the middle line outwards, so the first line
// of the sub-array lies where its side of the window starts in what the panel sends.
int64_t viewfps::split_tap_first_line(const fpsmoderecord& record, binning b, int64_t position, int64_t size) const {
  // FDV's first size is the number of lines sent for the side above the middle.
  const int64_t upper = m_sensorInfo->m_commands.m_FDV.get_current().size1;
  const int64_t middle = (int64_t{record.m_marginBottom} + record.m_marginTop + record.m_height) / 2;
  // Sub-arrays that end above the middle, or have more lines above it than below, start the sent
  // window. With the middle at 500, position 300 and size 250 leave 200 lines above and 50 below,
  // so the result is 0.
  if (position + size < middle || (position < middle && size - middle + position < middle - position)) return 0;
  if (position < middle) return (position + upper - middle) / b.v;
  return upper / b.v;
}

// A panel that cuts its own window (SMD 'A' or 'W'): the region counts from the window's start.
viewfps::region_window viewfps::region_in_panel_window(const fpsmoderecord& record, binning b, char letter,
                                                       const frame_placement& frame) const {
  const subarray_values wanted = effective_subarray();
  region_window window;
  // Uses the property values themselves, not the region stored in the sensor. Subtracting the
  // frame's start makes the position relative to the first column sent.
  window.x = record.m_marginLeft / b.h + (wanted.x ? *wanted.x / b.h : 0) - frame.fx;
  window.width = wanted.width ? *wanted.width / b.h : record.m_width / b.h;
  if (letter == smd_letter::area) {
    window.y = record.m_marginTop / b.v + (wanted.y ? *wanted.y / b.v : 0) - frame.fy;
    window.height = wanted.height ? *wanted.height / b.v : record.m_height / b.v;
  } else if (!wanted.y) {
    window.y = record.m_marginTop / b.v;
    window.height = record.m_height / b.v;
  } else {
    // The size is read even if that property is not in effect, because the split between the taps
    // depends on it.
    const auto size = static_cast<int64_t>(property_at(prop_index::subarray_vsize).get_elementvalue(0));
    window.height = size / b.v;
    window.y = split_tap_first_line(record, b, *wanted.y, size);
  }
  return window;
}

// Picks the region function that matches the case frame_in_readout took for the same letter and
// commands. A new readout letter has to be handled in both.
viewfps::region_window viewfps::region_at_equal_binning(const fpsmoderecord& record, binning b, char letter,
                                                        const frame_placement& frame) const {
  const fpscommandset& c = m_sensorInfo->m_commands;
  const bool freeSubarray = m_sensorInfo->subarray_in_readout();
  const bool spxBinned = !c.m_SMD.is_supported() && c.m_SPX.is_supported() && value_of(prop_index::binning) != 1;
  const bool panelWindow = letter == smd_letter::area || letter == smd_letter::summed || letter == smd_letter::window;
  if (!freeSubarray && spxBinned) return region_in_spx_binned(record, b);
  if (!freeSubarray || !panelWindow) return region_in_full_readout(record, b);
  // The summed readout takes the whole sensor and ignores the SUBARRAY values.
  if (letter == smd_letter::summed) {
    return {.x = record.m_marginLeft / b.h - frame.fx,
            .y = record.m_marginTop / b.v - frame.fy,
            .width = record.m_width / b.h,
            .height = record.m_height / b.v};
  }
  return region_in_panel_window(record, b, letter, frame);
}

// Binned unequally; a panel that bins in neither SHB nor SPX halves both factors. A sensor whose
// size the factor does not divide sends one pixel more.
viewfps::region_window viewfps::region_at_unequal_binning(const fpsmoderecord& record, binning b,
                                                          frame_placement& frame) const {
  const fpscommandset& c = m_sensorInfo->m_commands;
  int32_t a = b.h;
  int32_t d = b.v;
  if (b.h > 1 && !c.m_SHB.is_supported() && !c.m_SPX.is_supported()) {
    // At least 1, because a factor of 1 halves to 0 and is then a divisor: 4 by 1 becomes 2 by 1.
    a = std::max(a / 2, 1);
    d = std::max(d / 2, 1);
  }
  region_window window{.x = record.m_marginLeft / a,
                       .y = record.m_marginTop / d,
                       .width = record.m_width / a,
                       .height = record.m_height / d};
  if (subarray_on()) {
    const subarray_values wanted = effective_subarray();
    if (wanted.x) window.x = record.m_marginLeft / a + *wanted.x / b.h - frame.fx;
    if (wanted.y) window.y = record.m_marginTop / d + *wanted.y / b.v - frame.fy;
    if (wanted.width) window.width = *wanted.width / b.h;
    if (wanted.height) window.height = *wanted.height / b.v;
  }
  // The frame is the caller's, so the additional pixel reaches the aligners. The test uses the
  // unhalved factors.
  if (record.m_width % b.h != 0) ++frame.fw;
  if (record.m_height % b.v != 0) ++frame.fh;
  return window;
}

// The lines the grabber transfers, aligned to its position and size steps, and the region's
// first line within them; false when the region does not fit the frame.
bool viewfps::align_lines(const subarraylimits& limits, const frame_placement& frame, region_window& window,
                          aligned_span& lines) {
  const int32_t P = limits.v_position.step, S = limits.v_size.step, M = limits.v_size.max;
  if (P == 0) {
    lines.offset = 0;
    lines.size = S == 0 ? frame.fh : round_up(static_cast<int32_t>(window.y + window.height), S);
  } else {
    lines.offset = round_down(static_cast<int32_t>(window.y), P);
    lines.size =
        S == 0 ? frame.fh - lines.offset : round_up(static_cast<int32_t>(window.height + window.y - lines.offset), S);
    // Rounded past the largest size, the transfer falls back to the whole frame.
    if (S != 0 && lines.offset + lines.size > M) lines.offset = 0, lines.size = frame.fh;
  }
  window.y -= lines.offset;
  return lines.size >= 0 && lines.offset + lines.size <= frame.fh && window.y >= 0 && window.height >= 0 &&
         window.y + window.height <= lines.offset + lines.size;
}

// The columns the grabber transfers, aligned to its steps and the bridge's further width step,
// and the region's first column within them; false when the region does not fit the frame.
bool viewfps::align_columns(const subarraylimits& limits, const frame_placement& frame, region_window& window,
                            aligned_span& columns) {
  const int32_t P = limits.h_position.step, S = limits.h_size.step, E = limits.width_alignment;
  if (P == 0) {
    columns.offset = 0;
    columns.size = S == 0 ? frame.fw : round_up(static_cast<int32_t>(window.x + window.width), S);
  } else if (S == 0) {
    columns.offset = round_down(static_cast<int32_t>(window.x), P);
    columns.size = frame.fw - columns.offset;
  } else {
    // Unlike the lines, the columns also respect the grabber's smallest size.
    columns.offset = round_down(static_cast<int32_t>(window.x), P);
    columns.size = std::max<int64_t>(round_up(static_cast<int32_t>(window.width + window.x - columns.offset), S),
                                     limits.h_size.min);
    // Near the right edge the start moves left instead of the width shrinking. With a widest size
    // of 1024, alignment 16, size step 8 and smallest width 64, a region at 1000 of width 20 gets
    // offset 1000 and 64 columns, so the offset becomes 960 and the region starts at column 40.
    if (E > 0) {
      const int32_t widest = limits.h_size.max;
      const int32_t limit = widest % E == 0 ? round_up(widest, S) : round_up(widest, E);
      if (columns.offset + columns.size > limit) columns.offset = limit - columns.size;
    }
    // Where the rounded limit itself exceeds the widest size, the moved transfer can still be too
    // wide, and the whole frame is taken.
    if (columns.offset + columns.size > limits.h_size.max) columns.offset = 0, columns.size = frame.fw;
  }
  window.x -= columns.offset;
  // The offset is checked for its sign because the move to the left can take it below 0.
  return columns.offset >= 0 && columns.size >= 0 && columns.offset + columns.size <= frame.fw && window.x >= 0 &&
         window.width >= 0 && window.x + window.width <= columns.offset + columns.size;
}

// Places the sent frame, then the region within it, then aligns both axes. `full` is what the
// grabber transfers and `region` is the host's part, counted from its corner. Neither is written
// when the result is false.
bool viewfps::calc_binned_regions(const subarraylimits& limits, frameregion& full, frameregion& region) {
  if (!m_sensorInfo) return false;
  const std::optional<fpsmoderecord> record = m_sensorInfo->get_moderecord();
  if (!record) return false;
  const fpscommandset& c = m_sensorInfo->m_commands;
  const binning b = current_binning();
  const char letter = c.m_SMD.is_supported() ? c.m_SMD.get_effectivevalue() : '\0';
  frame_placement frame = frame_in_readout(*record, b, letter);
  // Must run before the alignment: the unequal case may enlarge the frame that the aligners check
  // against.
  region_window window =
      b.h == b.v ? region_at_equal_binning(*record, b, letter, frame) : region_at_unequal_binning(*record, b, frame);
  aligned_span lines;
  aligned_span columns;
  if (!align_lines(limits, frame, window, lines) || !align_columns(limits, frame, window, columns)) return false;
  // When a horizontal step is 0, columns left over to the right are recorded as a margin: a frame
  // of 1024 with 1000 columns from 0 leaves 24.
  const bool keepsRightMargin = limits.h_position.step == 0 || limits.h_size.step == 0;
  full.x = static_cast<int32_t>(columns.offset);
  full.y = static_cast<int32_t>(lines.offset);
  full.width = static_cast<int32_t>(columns.size);
  full.height = static_cast<int32_t>(lines.size);
  full.right_margin = keepsRightMargin ? static_cast<int32_t>(frame.fw - columns.offset - columns.size) : 0;
  full.row_extra_pixels = 0;
  region.x = static_cast<int32_t>(window.x);
  region.y = static_cast<int32_t>(window.y);
  region.width = static_cast<int32_t>(window.width);
  region.height = static_cast<int32_t>(window.height);
  // The grabber adjusts only the transfer, after the region has been derived from the unadjusted
  // values.
  m_grabber->refine_region_settings(&full);
  return true;
}

}  // namespace zyra
