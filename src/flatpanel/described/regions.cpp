// Where a described sensor's frame lies: its sub-array limits in binned and sensor pixels, the
// window of the windowed model, the full and acquisition regions, the pixel format, the region the
// bridge gets at capture setup and the image-format group.
#include <algorithm>
#include <array>
#include <vector>

#include "bridge/grab_object.h"
#include "flatpanel/described/described_view.h"
#include "viewcore/legacy_tables.h"
#include "viewcore/property.h"
#include "viewcore/toolkit/image_format_group.h"
#include "viewcore/toolkit/property_publishing.h"
#include "zyra/errors.h"

namespace zyra {

namespace {

constexpr uint32_t k_format_mosaic = 0xE010;
constexpr uint32_t k_format_line = 0x40000000;
constexpr uint32_t k_format_multiline = 0x60000000;
constexpr uint32_t k_format_tdi = 0x40000010;
constexpr uint32_t k_default_depth = 16;
// A sensor depth found here goes into the pixel format as it is; every other depth, 16 included,
// is reported as 16.
constexpr std::array<int32_t, 4> k_plain_depths{8, 10, 12, 14};

constexpr flags<prop_attr> k_device_value = prop_attr::readable | prop_attr::needs_device;
constexpr int32_t k_producer_module = 2;

// Both roundings use integer division and expect values of 0 or more: with a step of 8, 51 rounds
// up to 56 and down to 48. A step of 0 or less returns the value unchanged, so no caller divides
// by zero.
int32_t round_up(int32_t value, int32_t step) { return step > 0 ? (value + step - 1) / step * step : value; }
int32_t round_down(int32_t value, int32_t step) { return step > 0 ? value / step * step : value; }

// Position limits: a maximum of 0 steps by 0; otherwise a step of 0 becomes 1 and the maximum drops.
void settle_position(int_limits& limits) {
  // The maximum is tested first, because a maximum of 0 with a step of 0 would otherwise drop to
  // -1. Where no unit applies, a width of 2048 arrives as maximum 2048, step 0 and leaves as 2047,
  // step 1: the last start that still holds a pixel.
  if (limits.max == 0) {
    limits.step = 0;
  } else if (limits.step == 0) {
    limits.step = 1;
    limits.max -= 1;
  }
}

// Size limits: a step equal to the maximum becomes 0; a step of 0 becomes 1 from a minimum of 1.
void settle_size(int_limits& limits) {
  // The first test feeds the second: a step of 2048 against a maximum of 2048 becomes 0, then 1
  // with a minimum of 1. No size step is therefore 0 on return.
  if (limits.step == limits.max) limits.step = 0;
  if (limits.step == 0) {
    limits.step = 1;
    limits.min = 1;
  }
}

}  // namespace

// Horizontal binning is 1 in the line, TDI and multi-line modes. In line and TDI mode the vertical
// value is the m_binV that setup_capture stored, not the current property. The multi-line count is
// passed on without a lower bound, so a count of 0 reaches get_binned_subarraylimits and is
// refused there; the default case is raised to at least 1.
void view_arpapi::get_currentbinning(int32_t& horizontal, int32_t& vertical) {
  switch (sensor_mode()) {
    case propvalue::sensor_mode::line:
    case propvalue::sensor_mode::tdi:
      horizontal = 1;
      vertical = m_binV;
      return;
    case propvalue::sensor_mode::multi_line:
      horizontal = 1;
      vertical = value_of(prop_index::number_of_multiline);
      return;
    default:
      horizontal = vertical = std::max(value_of(prop_index::binning), 1);
      return;
  }
}

// Computes the limits in binned pixels. Passing 0 for both binnings asks for the current ones; a
// horizontal 0 with any other vertical value is an error. The binnings are by-value copies, so the
// caller does not see which were used; get_subarray_limits fetches them itself for that reason.
result view_arpapi::get_binned_subarraylimits(subarraylimits& limits, int32_t horizontal, int32_t vertical) {
  limits = subarraylimits{};
  if (horizontal == 0) {
    if (vertical != 0) return ZYRAERR_UNREACH;
    get_currentbinning(horizontal, vertical);
  }
  // Both values are divisors below, so this check has to come before any of the arithmetic.
  if (horizontal < 1 || vertical < 1) return ZYRAERR_UNREACH;
  const int32_t a = horizontal;
  const int32_t b = vertical;
  const int32_t W = m_sensorWidth;
  const int32_t H = m_sensorHeight;
  // The remainder of the width chooses the unit for both axes. With a width of 2048, binning 2 and
  // a unit of 4, the step is 4 sensor pixels, or 2 binned ones. With a width of 2050 and binning 4
  // the remainder is 2, so the unit grows to 16 sensor pixels and the step is 4 binned ones.
  const int32_t r = W % a;
  int32_t hs = 0;
  int32_t vs = 0;
  // Outside area mode the units stay 0, which settle_position and settle_size then turn into steps
  // of 1.
  if (in_area()) {
    hs = r > 0 ? m_hUnit * a : m_hUnit;
    vs = r > 0 ? m_vUnit * b : m_vUnit;
  }
  limits.h_position = {.min = 0, .max = (W - hs) / a, .step = hs / a};
  limits.v_position = {.min = 0, .max = (H - vs + (vs > 0 ? H % vs : 0)) / b, .step = vs / b};
  settle_position(limits.h_position);
  settle_position(limits.v_position);
  // The smallest size is one unit. A remainder adds one partly filled binned column to the
  // maximum: 2050 / 4 gives 512, plus 1 is 513.
  limits.h_size = {.min = hs / a, .max = W / a + (r > 0 ? 1 : 0), .step = hs / a};
  limits.v_size = {.min = vs / b, .max = H / b + (r > 0 && H % b != 0 ? 1 : 0), .step = vs / b};
  settle_size(limits.h_size);
  settle_size(limits.v_size);
  const int32_t mode = sensor_mode();
  // In these modes the rows are lines of a bundle or regions of a multi-line readout, not sensor
  // rows, so the vertical limits computed above are replaced. This comes after the settling, which
  // would otherwise alter the step for a single line. The position maximum is held at 0 when the
  // line count is 0.
  if (mode == propvalue::sensor_mode::line || mode == propvalue::sensor_mode::tdi ||
      mode == propvalue::sensor_mode::multi_line) {
    const int32_t lines = mode == propvalue::sensor_mode::multi_line
                              ? value_of(prop_index::number_of_multiline)
                              : value_of(prop_index::sensor_mode_line_bundle_height);
    limits.v_size = {.min = 1, .max = lines, .step = 1};
    limits.v_position = {.min = 0, .max = std::max(lines - 1, 0), .step = 1};
  }
  // The bridge has the last word on the limits. When it returns false, the connection is queried
  // merely to tell a lost bridge from one that refines nothing: a failed query is returned as the
  // error, otherwise the call succeeds. The state value itself is not looked at.
  if (!m_grabber->refine_region_limits(&limits)) {
    int32_t state = 0;
    const result connection = m_grabber->get_connection_state(&state);
    return connection.failed() ? connection : result{1};
  }
  return 1;
}

// Scales the binned limits back to sensor pixels and hands the binning used to the caller. At
// binning 2 a width maximum of 1024 becomes 2048 and a step of 2 becomes 4.
result view_arpapi::get_subarray_limits(subarraylimits& limits, int32_t& horizontal, int32_t& vertical) {
  get_currentbinning(horizontal, vertical);
  ZYRA_TRY(get_binned_subarraylimits(limits, horizontal, vertical));
  // Outside area mode the vertical limits already count lines, so they must not be multiplied. The
  // reset has to follow the limits call, which needs the real vertical binning, and the caller
  // receives the 1 as well.
  if (!in_area()) vertical = 1;
  for (int_limits* axis : {&limits.h_position, &limits.h_size}) {
    axis->min *= horizontal;
    axis->max *= horizontal;
    axis->step *= horizontal;
  }
  for (int_limits* axis : {&limits.v_position, &limits.v_size}) {
    axis->min *= vertical;
    axis->max *= vertical;
    axis->step *= vertical;
  }
  return 1;
}

// Tests rows alone, against the first window; the region is x, y, width, height. For a window at
// row 100 with height 200, a region at row 120 may be up to 180 high, since 120 + 180 = 300. It
// must also be at least m_vUnit high. A windowed model passes only at binning 1, and a first
// window with a negative row and no height counts as none.
bool view_arpapi::is_inside_window(const std::array<int32_t, 4>& region) const {
  if (is_windowed_model(m_model.data()) && value_of(prop_index::binning) != 1) return false;
  if (m_windowCount < 1) return false;
  const window& first = m_windows[0];
  if (first.y < 0 && first.height == 0) return false;
  return region[1] >= first.y && region[3] >= m_vUnit && region[1] + region[3] <= first.y + first.height;
}

// Rounds the width up to whole units, then moves the region left if it overhangs. With a unit of
// 64 and a sensor width of 2048, x 1960 and width 100 become width 128 and x 1920. Capping the
// width at the sensor width first keeps x from going negative.
void view_arpapi::widen_to_window(std::array<int32_t, 4>& region, int32_t binning) const {
  const int32_t unit = std::max(binning, 1) * m_hUnit;
  region[2] = std::min(round_up(region[2], unit), m_sensorWidth);
  if (region[0] + region[2] > m_sensorWidth) region[0] = m_sensorWidth - region[2];
}

// Predicts the sensor region from the properties before capture is set up. It makes the same
// choice as setup_capture, so the two have to change together or the published frame will differ
// from the one requested of the bridge. On false the region is left untouched and the caller uses
// its own fallback.
bool view_arpapi::window_region(std::array<int32_t, 4>& region) const {
  if (m_lineBundleLimit == 0 && m_bridgeBinH != m_bridgeBinV) return false;
  region = {0, 0, m_sensorWidth, m_sensorHeight};
  if (value_of(prop_index::subarray_mode) == propvalue::off_on::on) {
    region = {value_of(prop_index::subarray_hpos), value_of(prop_index::subarray_vpos),
              value_of(prop_index::subarray_hsize), value_of(prop_index::subarray_vsize)};
    const bool independent = value_of(prop_index::binning_independent) == propvalue::off_on::on;
    const int32_t binning = independent ? value_of(prop_index::binning_horz) : value_of(prop_index::binning);
    // A sub-array that cannot be windowed is not an error: the whole sensor is read and the
    // sub-array is cut out of it later.
    if (m_rules.has(described_rule::no_windowing) || !is_inside_window(region)) {
      region = {0, 0, m_sensorWidth, m_sensorHeight};
    } else {
      widen_to_window(region, binning);
    }
  }
  if (sensor_mode() == propvalue::sensor_mode::line) {
    region[1] = 0;
    region[3] = m_sensorHeight;
  }
  return true;
}

// Derives two rectangles in binned pixels: full is the frame acquired, relative to the sensor
// region, and region is the wanted part, relative to full. Limits must be in binned pixels too. On
// false neither output has been written, and update_imageformat_group then publishes nothing.
bool view_arpapi::calc_binned_regions(const subarraylimits& limits, frameregion& full, frameregion& region) {
  std::array<int32_t, 4> sensor{0, 0, m_sensorWidth, m_sensorHeight};
  // Once capture is set up, the stored m_region counts, not a region recomputed from properties
  // that may have changed since.
  if (m_captureSetUp) {
    sensor = m_region;
  } else if (!window_region(sensor)) {
    const bool on = value_of(prop_index::subarray_mode) == propvalue::off_on::on;
    // A sub-array property counts here only while the mode is on and the property is effective;
    // otherwise the whole-sensor value stands in.
    auto effective = [&](uint32_t index, int32_t fallback) {
      return on && property_at(index).is_effective() ? value_of(index) : fallback;
    };
    sensor = {effective(prop_index::subarray_hpos, 0), effective(prop_index::subarray_vpos, 0),
              effective(prop_index::subarray_hsize, m_sensorWidth),
              effective(prop_index::subarray_vsize, m_sensorHeight)};
  }
  int32_t binning = 1;
  const int32_t mode = sensor_mode();
  // Outside area mode the rows are lines starting at 0, and binning stays 1 so that the line count
  // is not divided. Only the local copy changes, not m_region.
  if (in_area()) {
    binning = std::max(value_of(prop_index::binning), 1);
  } else {
    sensor[1] = 0;
    sensor[3] = mode == propvalue::sensor_mode::multi_line ? value_of(prop_index::number_of_multiline)
                                                           : value_of(prop_index::sensor_mode_line_bundle_height);
  }
  // 2050 pixels at binning 4 give 512, or 513 when m_roundUpPartialBin counts the incomplete bin.
  auto binned = [this, binning](int32_t pixels) {
    return pixels / binning + (m_roundUpPartialBin && pixels % binning != 0 ? 1 : 0);
  };
  const int32_t fullW = binned(m_sensorWidth);
  const int32_t fullH = std::max(binned(m_sensorHeight), 1);
  int64_t fx = 0, fy = 0, fw = 0, fh = 0;
  int64_t x = 0, y = 0, w = 0, hh = 0;
  if (value_of(prop_index::subarray_mode) != propvalue::off_on::on) {
    fw = w = binned(sensor[2]);
    fh = hh = std::max(binned(sensor[3]), 1);
  } else {
    const int32_t subX = value_of(prop_index::subarray_hpos);
    const int32_t subY = in_area() ? value_of(prop_index::subarray_vpos) : 0;
    const int32_t subW = value_of(prop_index::subarray_hsize);
    const int32_t subH = in_area() ? value_of(prop_index::subarray_vsize) : sensor[3];
    // The sub-array must lie wholly inside the sensor region; otherwise the offsets below could
    // turn negative or run past its end.
    if (subX < sensor[0] || subY < sensor[1] || subX + subW > sensor[0] + sensor[2] ||
        subY + subH > sensor[1] + sensor[3]) {
      return false;
    }
    x = (subX - sensor[0]) / binning;
    y = (subY - sensor[1]) / binning;
    w = binned(subW);
    hh = std::max(binned(subH), 1);
    const bool narrows = !m_rules.has(described_rule::no_windowing) && is_inside_window(sensor);
    // Picks one axis of the acquired frame. Without position steps the frame starts at 0 and
    // reaches the end of the sub-array, rounded up. When narrowing is allowed, a start of 101 and
    // span of 50 with steps 4 and 8 give start 100 and extent 56, since 151 - 100 = 51 rounds up
    // to 56. An extent above the size maximum falls back to the whole axis.
    auto axis = [&](const int_limits& position, const int_limits& size, int64_t at, int64_t span, int64_t whole,
                    int64_t& start, int64_t& extent) {
      if (position.step == 0) {
        start = 0;
        extent = size.step > 0 ? round_up(static_cast<int32_t>(at + span), size.step) : whole;
      } else if (size.step == 0) {
        start = round_down(static_cast<int32_t>(at), position.step);
        extent = whole - start;
      } else if (!narrows) {
        start = 0;
        extent = whole;
      } else {
        start = round_down(static_cast<int32_t>(at), position.step);
        extent = round_up(static_cast<int32_t>(at + span - start), size.step);
        if (extent > size.max) start = 0, extent = whole;
      }
    };
    axis(limits.h_position, limits.h_size, x, w, fullW, fx, fw);
    axis(limits.v_position, limits.v_size, y, hh, fullH, fy, fh);
    // The position becomes an offset into the acquired frame: 101 with a frame start of 100 leaves
    // 1.
    x -= fx;
    y -= fy;
  }
  if (mode == propvalue::sensor_mode::line || mode == propvalue::sensor_mode::tdi ||
      mode == propvalue::sensor_mode::multi_line) {
    // The line count replaces whatever the vertical axis gave. It may exceed the binned sensor
    // height, which is why the check below compares against fullH in area mode alone.
    fh = hh = sensor[3];
  }
  if (fx < 0 || fy < 0 || fw < 0 || fh < 0 || x < 0 || y < 0 || w < 0 || hh < 0 || x + w > fw || y + hh > fh ||
      fx + fw > fullW || (in_area() && fy + fh > fullH)) {
    return false;
  }
  full.x = static_cast<int32_t>(fx);
  full.y = static_cast<int32_t>(fy);
  full.width = static_cast<int32_t>(fw);
  full.height = static_cast<int32_t>(fh);
  region.x = static_cast<int32_t>(x);
  region.y = static_cast<int32_t>(y);
  region.width = static_cast<int32_t>(w);
  region.height = static_cast<int32_t>(hh);
  m_grabber->refine_region_settings(&full);
  return true;
}

// The bit depth is added to the base code in line and multi-line modes, so 12-bit line data gives
// 0x4000000C. A mosaic sensor has one code whatever its depth, and this applies in area mode only;
// the TDI code takes no depth either.
result view_arpapi::get_device_pixelformat(imageformat& format) {
  format = imageformat{};
  const uint32_t depth = std::find(k_plain_depths.begin(), k_plain_depths.end(), m_bitDepth) != k_plain_depths.end()
                             ? static_cast<uint32_t>(m_bitDepth)
                             : k_default_depth;
  switch (sensor_mode()) {
    case propvalue::sensor_mode::area:
      format.code = m_mosaic ? k_format_mosaic : depth;
      break;
    case propvalue::sensor_mode::line:
      format.code = k_format_line + depth;
      break;
    case propvalue::sensor_mode::multi_line:
      format.code = k_format_multiline + depth;
      break;
    case propvalue::sensor_mode::tdi:
      format.code = k_format_tdi;
      break;
    default:
      format.code = k_default_depth;
      break;
  }
  return 1;
}

// Sends the fields setup_capture has just filled, so it must run after them. Without a line bundle
// limit the bridge gets 0 as its vertical binning.
void view_arpapi::send_region() {
  m_grabber
      ->setblock_item2004033(m_bridgeBinH, m_lineBundleLimit != 0 ? m_bridgeBinV : 0, m_region[0], m_region[1],
                             m_region[2], m_region[3])
      .ignore();  // the bridge answers nothing the view could act on
}

// Fixes the region and binnings, passes them to the bridge, refreshes the published image format
// and last calls the base class. The format group comes after the fields because its limits read
// m_binV and its region depends on the bridge binnings.
result view_arpapi::setup_capture(int32_t kind, int32_t frames) {
  // This tests the bridge binnings as they stood before the call; the new ones are assigned
  // further down.
  if (m_lineBundleLimit == 0 && m_bridgeBinH != m_bridgeBinV) return ZYRAERR_INVALIDPARAM;
  m_region = {0, 0, m_sensorWidth, m_sensorHeight};
  const bool independent = value_of(prop_index::binning_independent) == propvalue::off_on::on;
  const int32_t h = std::max(independent ? value_of(prop_index::binning_horz) : value_of(prop_index::binning), 1);
  const int32_t v = std::max(independent ? value_of(prop_index::binning_vert) : value_of(prop_index::binning), 1);
  if (value_of(prop_index::subarray_mode) == propvalue::off_on::on) {
    m_region = {value_of(prop_index::subarray_hpos), value_of(prop_index::subarray_vpos),
                value_of(prop_index::subarray_hsize), value_of(prop_index::subarray_vsize)};
    if (m_rules.has(described_rule::no_windowing) || !is_inside_window(m_region)) {
      m_region = {0, 0, m_sensorWidth, m_sensorHeight};
    } else {
      widen_to_window(m_region, h);
    }
  }
  const int32_t mode = sensor_mode();
  // This rule is tested before the sensor mode, so such a sensor gets 2 by 2 in every mode,
  // whatever the binning properties say.
  if (m_rules.has(described_rule::fixed_binning)) {
    m_bridgeBinH = m_bridgeBinV = m_binH = m_binV = 2;
    m_multilineCount = 0;
  } else if (mode == propvalue::sensor_mode::line) {
    // Line mode treats the full sensor height as one bin, which get_currentbinning later reports,
    // while the bridge receives the bundle limit instead. The region is stretched to all rows to
    // match.
    m_bridgeBinV = m_lineBundleLimit;
    m_binV = m_sensorHeight;
    m_region[1] = 0;
    m_region[3] = m_sensorHeight;
    m_bridgeBinH = m_binH = 1;
    m_multilineCount = 0;
  } else if (mode == propvalue::sensor_mode::multi_line) {
    m_multilineCount = value_of(prop_index::number_of_multiline);
    if (m_multilineCount < 1) return ZYRAERR_OUTOFRANGE;
    // Count and bundle limit, then each region's first line and height.
    std::vector<int32_t> list{m_multilineCount, m_lineBundleLimit};
    // The ids of the regions' properties are consecutive, so region i is reached by adding i. The
    // offset shifts the first line only: two regions at 100 and 300, each 8 high, with limit 512
    // and offset 10 give 2, 512, 110, 8, 310, 8.
    for (int32_t i = 0; i < m_multilineCount; ++i) {
      list.push_back(value_of(prop_index::multiline_vpos + static_cast<uint32_t>(i)) + m_multilineOffset);
      list.push_back(value_of(prop_index::multiline_vsize + static_cast<uint32_t>(i)));
    }
    if (m_grabber->setblock_item2005052(list.data()).failed()) return ZYRAERR_OUTOFRANGE;
    if (m_multilineSwitch) m_grabber->set_item1005002(1).ignore();  // the regions are already set
    update_imageformat_group();
    // Returning here skips send_region: in multi-line mode the list replaces the single region.
    return viewgrab::setup_capture(kind, frames);
  } else {
    m_bridgeBinH = m_binH = h;
    m_bridgeBinV = m_binV = v;
    m_multilineCount = 0;
  }
  if (m_multilineSwitch) m_grabber->set_item1005002(0).ignore();  // a bridge without the switch reads one region
  send_region();
  update_imageformat_group();
  return viewgrab::setup_capture(kind, frames);
}

// Recomputes the geometry and publishes everything that depends on it. If the limits or regions
// cannot be worked out it returns before touching a property, so the earlier values stay. Value
// lists and ranges are published ahead of the values stored in them. Steps under m_opening set
// what later passes leave alone.
void view_arpapi::update_imageformat_group() {
  image_geometry geometry;
  if (get_binned_subarraylimits(geometry.limits, 0, 0).failed()) return;
  if (!calc_binned_regions(geometry.limits, geometry.full, geometry.region)) return;
  update_pixeltype_values(true, true).ignore();  // a view without pixel types keeps none
  imageformat format{};
  get_device_pixelformat(format).ignore();
  geometry.bytes = describe_format(format, 0);
  const image_format_options options{.frameRangesAsImage = true, .bufferRowsAsImage = true};
  publish_size_ranges(*this, reaching_region(geometry.limits, geometry.region), geometry.bytes, options);
  zyra_property& bits = property_at(prop_index::bit_per_channel);
  if (m_opening) {
    bits.set_attribute(k_device_value);
    bits.clear_accessflags();
    const std::array<int32_t, 1> module{k_producer_module};
    publish_list(property_at(prop_index::time_stamp_producer), module, {.attributes = prop_attr::readable});
    publish_list(property_at(prop_index::frame_stamp_producer), module, {.attributes = prop_attr::readable});
  }
  std::vector<int32_t> depths;
  // Without a mask the sensor's own depth is the one choice. Otherwise the data type decides: an
  // 8-bit type offers eight bits alone, as does type 0 when the mask includes eight-bit output;
  // any other case lists the mask's depths above eight bits.
  if (m_bitDepthMask == 0) {
    depths.push_back(m_sensorBits);
  } else {
    const uint32_t type = m_datatype;
    const bool eightBit = type == legacy_datatype::mono8 || type == legacy_datatype::bgr24 ||
                          type == legacy_datatype::rgb24 || (type == 0 && (m_bitDepthMask & k_eight_bit_output) != 0);
    if (eightBit) {
      depths.push_back(k_eight_bits);
    } else {
      for (const output_depth& row : k_output_depths) {
        if (row.depth > k_eight_bits && (m_bitDepthMask & row.bit) != 0) depths.push_back(row.depth);
      }
    }
  }
  bits.set_valuelist(depths);
  zyra_property& colour = property_at(prop_index::colortype);
  colour.set_attribute(k_device_value);
  const int32_t colourType = geometry.bytes.colour ? propvalue::colortype::rgb : propvalue::colortype::b_w;
  // The list holds a single entry, because the colour type follows from the pixel format and is
  // not a choice for the host.
  const std::array<int32_t, 1> only{colourType};
  colour.set_valuelist(only);
  colour.clear_accessflags();
  store_size_values(*this, geometry);
  if (m_opening) {
    bits.set_value(m_sensorBits);
    property_at(prop_index::image_top_offset_bytes).set_value(0);
    property_at(prop_index::time_stamp_producer).set_value(k_producer_module);
    property_at(prop_index::frame_stamp_producer).set_value(k_producer_module);
  }
  store_buffer_layout(*this, geometry, options);
  store_imageformat(geometry.bytes.format, geometry.full, geometry.region, 0).ignore();
  colour.set_value(colourType);
  store_current_datatype(*this, geometry.bytes);
  if (m_opening) m_bitstype = geometry.bytes.colour ? 4 : 1;
}

}  // namespace zyra
