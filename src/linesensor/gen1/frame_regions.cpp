/*
 * Works out which windows of a line sensor a host may choose, and turns the chosen window into
 * what the grabber reads. plan_vertical_limits picks the rule for the lines, fill_binned_limits
 * writes the ranges in binned pixels, and get_binned_subarraylimits feeds both and lets the
 * grabber refine the answer. get_subarray_limits and get_halfsubarray_limits start from that
 * answer and put the horizontal grid back into sensor pixels. calc_binned_regions divides the
 * window by the binning before fitting it, so the limits handed to it have to be in binned pixels.
 */
#include "linesensor/gen1/frame_regions.h"

#include <algorithm>

#include "base/whole_number.h"

namespace zyra {

namespace {

constexpr int32_t k_pacedFrameMode = 10;
constexpr int32_t k_areaFrameMode = 8;
constexpr int64_t k_memoryUnit = 524288;  // bytes per unit of the record's memory word
constexpr int32_t k_areaPositionStep = 8;

// A step of 0 marks a fixed value, so a range with room to move gets at least 1.
int32_t step_or_one(int32_t step) { return step == 0 ? 1 : step; }

}  // namespace

// The cases are tried in order: a camera record first, then the frame modes, then the line bundle.
// The vertical binning goes into the multiplier, and so into the largest size, in the frame modes;
// elsewhere the multiplier is 1.
vertical_plan plan_vertical_limits(const line_limit_inputs& in, int32_t verticalBinning) {
  const vertical_plan bundle{
      .lines = in.bundleHeight, .lastPosition = 0, .positionStep = 0, .sizeMin = 1, .sizeStep = 1, .multiplier = 1};
  if (in.cameraRecord) {
    // Tested before the memory, so this mode needs no memory word. With 128 stages and binning 2
    // the size runs from 128 to 256, and with binning 1 it is fixed at 128.
    if (in.mode == k_pacedFrameMode)
      return {.lines = in.recordStages,
              .lastPosition = 0,
              .positionStep = 0,
              .sizeMin = in.recordStages,
              .sizeStep = 0,
              .multiplier = verticalBinning};
    // A record without a line width has no memory per line.
    if (in.recordMemory == 0 || in.recordWidth < 1) return bundle;
    // The product is taken in 64 bits because a memory word of 4096 already gives 2^31. With a
    // memory word of 128 and a width of 8192, 67108864 / 8192 is 8192 lines, and a pixel divisor
    // of 2 leaves 4096.
    int64_t lines = int64_t{in.recordMemory} * k_memoryUnit / in.recordWidth;
    if (in.pixelDivisor != 0) lines /= in.pixelDivisor;
    // The bound is the largest first-exposure count plus the sensor's lines, the same kind of sum
    // calc_binned_regions forms when it adds the stages to the pace lines.
    if (in.paced) lines = std::min(lines, int64_t{in.pacedLinesMax} + in.sensorLines);
    // Narrowed after the divisions and the bound, so that a large product does not clip a line
    // count that fits in the end.
    const int32_t held = saturated_int(lines);
    return {.lines = held, .lastPosition = held - 1, .positionStep = 1, .sizeMin = 1, .sizeStep = 1, .multiplier = 1};
  }
  // The last position leaves room for one step: 128 sensor lines give positions 0 to 120.
  if (in.mode == k_areaFrameMode || in.mode == k_pacedFrameMode)
    return {.lines = in.sensorLines,
            .lastPosition = in.sensorLines - k_areaPositionStep,
            .positionStep = k_areaPositionStep,
            .sizeMin = 1,
            .sizeStep = 1,
            .multiplier = verticalBinning};
  return bundle;
}

void fill_binned_limits(subarraylimits& limits, const vertical_plan& plan, int32_t sensorWidth, int32_t h) {
  limits.h_position = {0, 0, 0};
  const int32_t lastPosition = saturated_int(int64_t{h} * (int64_t{plan.lastPosition} + 1) - 1);
  // A last position of 0 is a single place, so its step is 0 as well.
  limits.v_position = {0, lastPosition, lastPosition == 0 ? 0 : step_or_one(plan.positionStep)};
  // A factor below 1 gives width 0 instead of a division by zero. Columns that do not fill a
  // binned pixel are dropped: 4097 / 2 is 2048.
  const int32_t width = h > 0 ? sensorWidth / h : 0;
  // The width is fixed here; the callers that offer a horizontal window replace this range.
  limits.h_size = {width, width, 0};
  const int32_t most = saturated_int(int64_t{plan.lines} * plan.multiplier);
  // The plan's step may be 0 while the binning still opens a range, as with 128 to 256 above. The
  // step then becomes 1.
  limits.v_size = {plan.sizeMin, most, plan.sizeMin == most ? 0 : step_or_one(plan.sizeStep)};
}

}  // namespace zyra

// ---- the view's limits and regions ----

#include "linesensor/gen1/line_view.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/window_fit.h"
#include "zyra/bridge.h"
#include "zyra/errors.h"

namespace zyra {

namespace {

constexpr int32_t k_cameraRecordWords = 26;  // 104 bytes
// These index 32-bit words, not bytes: word 13 begins at byte 52.
constexpr size_t k_recordWidthWord = 1;
constexpr size_t k_recordStagesWord = 2;
constexpr size_t k_recordMemoryWord = 13;

}  // namespace

void viewxline::get_currentbinning(int32_t& horizontal, int32_t& vertical) {
  const xline_binning binning = current_binning(m_cmdset);
  horizontal = binning.h;
  vertical = binning.v;
}

// A horizontal factor of 0 asks for the current binning and is accepted only with a vertical
// factor of 0. The factors are by value, so the caller does not learn which were used;
// get_subarray_limits resolves them itself for that reason.
result viewxline::get_binned_subarraylimits(subarraylimits& limits, int32_t horizontal, int32_t vertical) {
  // Cleared before the checks, so a refused binning leaves default limits and not the caller's old
  // ones.
  limits = subarraylimits{};
  if (horizontal == 0) {
    if (vertical != 0) return ZYRAERR_UNREACH;
    get_currentbinning(horizontal, vertical);
  }
  if (horizontal < 1 || vertical < 1) return ZYRAERR_UNREACH;
  line_limit_inputs in{.mode = operating_mode(),
                       .pixelDivisor = m_identity.pixelDivisor,
                       .paced = m_cmdset.m_sensorClass == sensor_class::tdi_paced,
                       .pacedLinesMax = m_cmdset.m_cmdIL.range(1).max,
                       .sensorLines = m_cmdset.m_sensorLines,
                       .bundleHeight = value_of(prop_index::sensor_mode_line_bundle_height, 0)};
  if (m_grabber->get_camera_kind() == GRABKIND_LINESENSOR) {
    // Zeroed because a failed read is ignored: memory 0 then sends the plan to the line bundle,
    // except in the paced frame mode, which is decided before the memory is looked at.
    std::array<int32_t, k_cameraRecordWords> record{};
    m_grabber->get_fps_camera_info(record.data(), sizeof record).ignore();  // no record: no memory
    // Set even when the read failed, so such a channel does not fall through to the sensor-line
    // rule of the frame modes.
    in.cameraRecord = true;
    in.recordWidth = record[k_recordWidthWord];
    in.recordStages = record[k_recordStagesWord];
    in.recordMemory = record[k_recordMemoryWord];
  }
  fill_binned_limits(limits, plan_vertical_limits(in, vertical), m_cmdset.m_sensorWidth, horizontal);
  // Filled in before the grabber sees the limits, since the format travels in the same structure
  // and its sample bits are needed below.
  get_device_pixelformat(limits.format).ignore();
  // Kept from before the refinement, to tell afterwards whether the grabber cut the width.
  const int32_t widest = limits.h_size.max;
  m_grabber->refine_region_limits(&limits);
  const int32_t alignment = m_channelInfo.width_alignment;
  // Takes back a cut that merely rounded the line to the alignment. With 8-bit samples, alignment
  // 16 and a line of 4100, a cut to 4096 is undone because 4100 is no multiple of 16 and 4096 is.
  // A cut to 4090 stays, being no multiple itself.
  if (widest != 0 && limits.h_size.max != widest && alignment > 0) {
    const int32_t bits = static_cast<int32_t>(limits.format.code & pixelcode::sample_bits_mask);
    // Samples above 8 bits halve the unit. The floor of 1 keeps an alignment of 1 from becoming a
    // modulus of 0.
    const int32_t unit = bits <= 8 ? alignment : std::max(alignment / 2, 1);
    if (widest % unit != 0 && limits.h_size.max % unit == 0) limits.h_size.max = widest;
  }
  return ZYRA_OK;
}

// The factors are in and out: two zeros come back as the current binning, the vertical factor
// becomes 1 outside the area mode, and if either is still below 1 both become 1. The ranges
// returned are in sensor pixels.
result viewxline::get_subarray_limits(subarraylimits& limits, int32_t& horizontal, int32_t& vertical) {
  if (horizontal == 0 && vertical == 0) get_currentbinning(horizontal, vertical);
  const bool area = sensor_mode() == propvalue::sensor_mode::area;
  if (!area) vertical = 1;
  if (horizontal < 1 || vertical < 1) horizontal = vertical = 1;
  subarraylimits binned{};
  const result answer = get_binned_subarraylimits(binned, horizontal, vertical);
  // The copy keeps what the grabber refined, such as the format; the ranges are then replaced one
  // by one.
  limits = binned;
  const xcmdset& s = m_cmdset;
  const auto [u, t] = binning_units();
  const int32_t width = s.m_sensorWidth;
  // The grid is the largest binning, not the current one, so a window stays valid when the binning
  // changes. A line of 4096 with unit 4 gives positions 0 to 4092 and sizes 4 to 4096.
  limits.h_position = {0, width - u, u};
  limits.h_size = {u, width, u};
  if (area) {
    limits.v_position = {0, s.m_sensorLines - t, t};
    limits.v_size = {t, s.m_sensorLines, t};
  } else {
    const auto scaled = [&](const int_limits& l) {
      return int_limits{l.min * vertical, l.max * vertical, l.step * vertical};
    };
    limits.v_position = scaled(binned.v_position);
    limits.v_size = scaled(binned.v_size);
  }
  // Aligned taps fix the line at their used pixels.
  if (is_aligned_output()) {
    const int32_t used = m_taps.width_sum();
    limits.h_position = {0, 0, 0};
    limits.h_size = {used, used, 0};
    limits.v_position = {0, 0, 0};
    const int32_t lines = binned.v_size.max * vertical;
    limits.v_size = {lines, lines, 0};
    // Leaves before the fallbacks below, which would take the zero steps for a missing grid and
    // open the window again.
    return ZYRA_OK;
  }
  // Two zero steps, as from a binning range whose maximum is 0, get a grid of one pixel: a line of
  // 4096 then has positions 0 to 4095.
  if (limits.h_position.step == 0 && limits.h_size.step == 0) {
    limits.h_position = {0, limits.h_size.max - 1, 1};
    limits.h_size = {1, limits.h_size.max, 1};
  }
  if (!s.is_frame_mode()) {
    // Outside the frame modes every frame is the whole line bundle: the lines have no window.
    limits.v_position = {0, 0, 0};
    limits.v_size = {limits.v_size.max, limits.v_size.max, 0};
  } else if (limits.v_position.step == 0 && limits.v_size.step == 0) {
    // A frame mode whose plan came out fixed still offers a window, line by line: 128 lines give
    // positions 0 to 127 and sizes 1 to 128.
    limits.v_position = {0, limits.v_size.max - 1, 1};
    limits.v_size = {1, limits.v_size.max, 1};
  }
  return answer;
}

// The largest binning factors: every window of sensor pixels is a whole number of them.
xline_binning viewxline::binning_units() const {
  const xcmdset& s = m_cmdset;
  const bool digital = s.m_cmdOM.is_readable();
  if (!s.m_cmdBG.is_readable()) return {.h = digital ? 2 : 1, .v = 1};
  // With range maxima of 4 and 2 and a readable "OM", the units are 8 and 2.
  return {.h = s.m_cmdBG.range(0).max * (digital ? 2 : 1), .v = s.m_cmdBG.range(1).max};
}

// The window of one unit of a two-unit sensor: at most half the line.
result viewxline::get_halfsubarray_limits(int32_t, subarraylimits& limits, int32_t horizontal, int32_t vertical) {
  const xcmdset& s = m_cmdset;
  // Refused before anything is written, so the limits and factors keep the caller's values.
  if (!s.has_two_units()) return ZYRAERR_NOTSUPPORT;
  if (horizontal == 0 && vertical == 0) get_currentbinning(horizontal, vertical);
  const bool frameMode = s.is_frame_mode();
  if (frameMode) vertical = 1;
  if (horizontal < 1 || vertical < 1) horizontal = vertical = 1;
  subarraylimits binned{};
  const result answer = get_binned_subarraylimits(binned, horizontal, vertical);
  // A failed answer leaves the caller's limits untouched.
  if (answer.failed()) return answer;
  limits = binned;
  auto [u, t] = binning_units();
  // The line mode moves line by line, whatever the largest vertical binning is.
  if (sensor_mode() == propvalue::sensor_mode::line) t = 1;
  const int32_t half = s.m_sensorWidth / 2;
  // A sensor of 8192 has a half of 4096, so unit 4 gives positions 0 to 4092.
  limits.h_position = {0, half - u, u};
  limits.h_size = {u, half, u};
  if (frameMode) {
    const auto scaled = [&](const int_limits& l) {
      return int_limits{l.min * vertical, l.max * vertical, l.step * vertical};
    };
    limits.v_position = scaled(binned.v_position);
    limits.v_size = scaled(binned.v_size);
  } else {
    limits.v_position = {0, s.m_sensorLines / 2 - t, t};
    limits.v_size = {t, s.m_sensorLines, t};
  }
  return answer;
}

// Gives two nested regions: full is what the grabber reads, and region is the image, counted from
// the corner of full. The result is false without a default frame or when the window does not fit,
// and by then both may be partly written.
bool viewxline::calc_binned_regions(const subarraylimits& limits, frameregion& full, frameregion& region) {
  namespace pi = prop_index;
  frameregion frame{};
  if (!m_cmdset.check_default_frame(frame)) return false;
  const xline_binning binning = current_binning(m_cmdset);
  // The factors are divisors from here on, so neither may fall below 1. Outside the frame modes
  // the lines are not binned here.
  const int32_t h = std::max(binning.h, 1);
  const int32_t v = m_cmdset.is_frame_mode() ? std::max(binning.v, 1) : 1;
  const int32_t fullWidth = frame.width / h;
  const int32_t fullHeight = frame.height / v;
  full.right_margin = 0;
  full.row_extra_pixels = 0;
  const bool subarrayOn = value_of(pi::subarray_mode, propvalue::off_on::off) == propvalue::off_on::on;
  const bool aligned = is_aligned_output();
  // Aligned output is tested first, so it overrides a subarray that is switched on.
  if (aligned || !subarrayOn) {
    full.x = full.y = 0;
    full.width = fullWidth;
    full.height = fullHeight;
    copy_frameregion(region, full);
    // Aligned taps give only their used pixels, packed to the left of the line.
    if (aligned && m_taps.width_sum() > 0) region.width = m_taps.width_sum() / h;
  } else {
    // A property that is missing or not in effect counts as no window along its axis.
    const auto effective = [&](uint32_t index, int32_t otherwise) {
      const zyra_property* p = prop(index);
      return p != nullptr && p->is_effective() ? p->get_int() : otherwise;
    };
    const int32_t x = effective(pi::subarray_hpos, 0);
    const int32_t y = effective(pi::subarray_vpos, 0);
    const int32_t w = effective(pi::subarray_hsize, m_cmdset.m_sensorWidth);
    // Outside the frame modes the vertical window does not apply: a frame is its lines, whatever
    // the stages of a TDI sensor.
    const int32_t lines = m_cmdset.is_frame_mode() ? m_cmdset.m_sensorLines : frame.height;
    const int32_t ht = effective(pi::subarray_vsize, lines);
    // Compared in sensor pixels, before the division could round away an excess.
    if (frame.width < w || frame.height < ht) return false;
    // Position 1024 and size 2048 at binning 2 become 512 and 1024, counted from the default
    // frame.
    region.x = (x - frame.x) / h;
    region.y = (y - frame.y) / v;
    region.width = w / h;
    region.height = ht / v;
    // The grabber reads the line whole or cut on the grid the limits give, and likewise the lines.
    const window_span across = fit_window_across(region.x, int64_t{region.x} + region.width, fullWidth,
                                                 {.positionStep = limits.h_position.step,
                                                  .sizeStep = limits.h_size.step,
                                                  .sizeMin = limits.h_size.min,
                                                  .sizeMax = limits.h_size.max,
                                                  .alignment = limits.width_alignment});
    const window_span down = fit_window_down(region.y, int64_t{region.y} + region.height, fullHeight,
                                             {.positionStep = limits.v_position.step, .sizeStep = limits.v_size.step});
    // What the fit adds in front becomes an offset: if it starts at 508 for an image at 510, left
    // is 2.
    const int64_t left = int64_t{region.x} - across.start;
    const int64_t top = int64_t{region.y} - down.start;
    // The image lies inside the full frame, which lies inside the line.
    const bool inside = across.start >= 0 && across.size >= 0 && across.start + across.size <= fullWidth && left >= 0 &&
                        region.width >= 0 && left + region.width <= across.size && down.start >= 0 && down.size >= 0 &&
                        down.start + down.size <= fullHeight && top >= 0 && region.height >= 0 &&
                        top + region.height <= down.size;
    if (!inside) return false;
    // The casts lose nothing, since the check above bounds these values by the 32-bit full frame.
    full.x = static_cast<int32_t>(across.start);
    full.width = static_cast<int32_t>(across.size);
    full.y = static_cast<int32_t>(down.start);
    full.height = static_cast<int32_t>(down.size);
    // With a full width of 4096, a start of 512 and a width of 1024, the margin is 2560.
    full.right_margin = fullWidth - full.x - full.width;
    region.x = static_cast<int32_t>(left);
    region.y = static_cast<int32_t>(top);
  }
  // The lines of a frame in the line modes are the bundle, or the pace table's.
  const int32_t mode = sensor_mode();
  // Runs after both branches above, so in these modes the height does not come from the vertical
  // window.
  if (mode == propvalue::sensor_mode::tdi || mode == propvalue::sensor_mode::line) {
    int32_t height = value_of(pi::sensor_mode_line_bundle_height, full.height);
    const bool paced = mode == propvalue::sensor_mode::tdi && is_readable(pi::pace_control_mode) &&
                       value_of(pi::pace_control_mode, 1) != propvalue::pace_control_mode::off;
    if (paced) {
      height = get_pace_lines();
      // Unless the trigger setting is new_, the sensor's stages are added, divided by the vertical
      // binning: 1000 pace lines with 128 stages at binning 2 make 1064.
      if (value_of(pi::trigger_first_exposure, 1) != propvalue::trigger_first_exposure::new_) {
        const bool independent = value_of(pi::binning_independent, 1) == propvalue::off_on::on;
        // The factor has its own property when the binnings are independent, otherwise both axes
        // share one.
        const int32_t vb = value_of(independent ? pi::binning_vert : pi::binning, 1);
        height += vb > 1 ? get_tdi_stages() / vb : get_tdi_stages();
      }
    }
    full.height = region.height = height;
  }
  get_device_pixelformat(full.format).ignore();
  // Comes once the geometry and format are set, because the grabber may still change full; the two
  // lines after it carry such changes over to the image.
  m_grabber->refine_region_settings(&full);
  if (full.width < region.width) region.width = full.width;
  region.row_extra_pixels = full.row_extra_pixels;
  return true;
}

int32_t choose_tdi_stages(std::optional<int32_t> recordStages, std::optional<int32_t> inquiredLines) {
  // An absent count and one of 0 are treated alike: a record of 0 with 128 inquired lines gives
  // 128.
  if (recordStages.value_or(0) > 0) return *recordStages;
  if (inquiredLines.value_or(0) > 0) return *inquiredLines;
  return 1;
}

}  // namespace zyra
