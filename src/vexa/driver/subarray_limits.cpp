// The limits of the readout window: minimum, maximum and step of its position and size, in binned
// units for the region computation and in sensor pixels for the subarray properties. They come
// from the camera's subarray command ranges, corrected for the readout class of the mode, digital
// binning, the camera's extraction and what the grabber can take.
#include <algorithm>

#include "base/whole_number.h"
#include "frames/frame_layout.h"
#include "frames/image_format.h"
#include "vexa/driver/vexa_view.h"
#include "viewcore/device_values.h"

namespace zyra {
namespace {

namespace pc = pixelcode;

// Readout classes with their own window rules.
constexpr int32_t k_classPartialArea = 16;
constexpr int32_t k_classFullHeight = 32;
constexpr int32_t k_classTwoViewA = 33;
constexpr int32_t k_classTwoViewB = 34;
constexpr int32_t k_classExtraLines = 40;
constexpr int32_t k_classStackedViews = 42;
constexpr int32_t k_classBinnedSteps = 38;
constexpr int32_t k_classBinningStep = 27;
constexpr int32_t k_classFullWidth = 28;
// The vertical readout-area class whose window comes from "SVW" or "SDV".
constexpr int32_t k_vsubarrayClassSymmetric = 12;
// Types 84 and 85 read the full width or one half of it.
constexpr int32_t k_typeHalfWidthA = 84;
constexpr int32_t k_typeHalfWidthB = 85;
// The one camera type whose vertical window stays stepped on a fixed-window grabber.
constexpr int32_t k_typeVerticalStepped = 139;
// A grabber whose channel word has this top byte takes only fixed windows.
constexpr uint32_t k_fixedWindowGrabber = 1;
// The legacy data type of the extra pixel type, which doubles the horizontal unit.
constexpr uint32_t k_datatypeExtraPixel = 4;
// Class 38 formats with this tap code read in binned steps.
constexpr uint32_t k_tapCodeBinnedSteps = 160;
// Colour families whose pixels hold three samples.
constexpr uint32_t k_colourFamilies[] = {0x8000, 0x8800, 0x9000, 0x9800, 0xE000, 0xE400,
                                         0xE800, 0xEC00, 0xF000, 0xF400, 0xF800, 0xFC00};

int_limits limits_of(const value_range& range) { return {.min = range.min, .max = range.max, .step = range.step}; }

// One triple in binned units: a triple that divides to one value is fixed.
void divide(int_limits& limits, int32_t binning) {
  limits.min /= binning;
  limits.max /= binning;
  limits.step = limits.min == limits.max ? 0 : std::max(limits.step / binning, 1);
}

void multiply(int_limits& limits, int32_t binning) {
  limits.min = saturated_int(int64_t{limits.min} * binning);
  limits.max = saturated_int(int64_t{limits.max} * binning);
  limits.step = saturated_int(int64_t{limits.step} * binning);
}

// The range a subarray command holds, if any.
std::optional<int_limits> command_range(const cmd_long& cmd) {
  const std::optional<cmd_long::range> range = cmd.get_range();
  if (!range) return std::nullopt;
  return int_limits{.min = range->min, .max = range->max, .step = range->step};
}

// Bits of one pixel of the device format, as the grabber's alignment counts them.
int32_t pixel_bits(uint32_t code) {
  int32_t bits = 0;
  switch (code & pc::container_mask) {
    case pc::container_16bit:
      bits = 16;
      break;
    case pc::container_12bit:
      bits = 12;
      break;
    case pc::container_8bit:
      bits = 8;
      break;
    default:
      bits = static_cast<int32_t>(code & pc::sample_bits_mask);
      break;
  }
  const uint32_t family = code & pc::family_mask;
  if (std::find(std::begin(k_colourFamilies), std::end(k_colourFamilies), family) != std::end(k_colourFamilies)) {
    bits *= 3;
  }
  return bits;
}

// A fixed-size window on a fixed-window grabber has nowhere to move.
void fix_window(int_limits& position, int_limits& size) {
  if (size.step == 0 || size.min != size.max) return;
  size.step = 0;
  position = {};
}

}  // namespace

int32_t viewvexa::binning_maximum() const {
  const zyra_property* binning = m_properties.device(prop_index::binning);
  return binning != nullptr ? truncated_int(binning->get_max()) : 1;
}

bool viewvexa::is_digitalbinning_writable(uint32_t index) const {
  const zyra_property* property = m_properties.device(index);
  return property != nullptr && property->is_writable();
}

int32_t viewvexa::digital_binstep(uint32_t index) const {
  return is_digitalbinning_writable(index) ? current_int(m_properties, index) : binning_maximum();
}

bool viewvexa::is_vertical_fixed_by_mode() const {
  return m_camstate.is_modecode_28to33() || m_camstate.is_modecode_36to41();
}

bool viewvexa::is_readout_update_blocked() {
  if (m_modelFlags.has(vexa_model_flag::no_readout_update)) return true;
  const int32_t readout = m_camstate.get_readout_class();
  if (readout == k_classTwoViewB && !is_twoview_sensormode()) return true;
  if (readout == k_classBinnedSteps) {
    imageformat format;
    get_device_pixelformat(format).ignore();  // always fills the record
    return ((format.code >> pc::tap_code_shift) & pc::tap_code_mask) == k_tapCodeBinnedSteps;
  }
  return false;
}

int32_t viewvexa::get_vertical_binstep() {
  const int32_t v = digital_binstep(prop_index::digitalbinning_vert);
  if (m_camstate.get_vsubarray_class() != k_vsubarrayClassSymmetric) return v;
  const vexa_camstate& c = m_camstate;
  if (c.m_cmdAMD.get_effectivevalue() == 'L') {
    if (std::optional<int_limits> width = command_range(c.m_cmdSVW)) return width->step;
    return v;
  }
  if (c.m_cmdAMD.get_effectivevalue() == 'D') {
    if (std::optional<cmd_SDHV::entry> size = c.m_cmdSDV.get_entryrange(cmd_SDHV::first_size)) return size->step;
  }
  return v;
}

result viewvexa::get_binned_subarraylimits(subarraylimits& limits, int32_t horizontal, int32_t vertical) {
  limits = {};
  if (horizontal == 0 && vertical == 0) get_currentbinning(horizontal, vertical);
  if (horizontal < 1 || vertical < 1) return ZYRAERR_UNREACH;
  const vexa_camstate& c = m_camstate;
  const int32_t bundle = readable_int(m_properties, prop_index::sensor_mode_line_bundle_height).value_or(0);
  const subarray_limits ranges = c.get_subarray_ranges(bundle);
  limits.h_position = limits_of(ranges.hpos);
  limits.v_position = limits_of(ranges.vpos);
  limits.h_size = limits_of(ranges.hsize);
  limits.v_size = limits_of(ranges.vsize);
  correct_for_readout_class(limits);
  if (is_vertical_fixed_by_mode()) vertical = 1;
  divide(limits.h_position, horizontal);
  divide(limits.h_size, horizontal);
  divide(limits.v_position, vertical);
  divide(limits.v_size, vertical);
  limits.width_alignment = ranges.outputWidthModulus;
  get_device_pixelformat(limits.format).ignore();  // always fills the record
  limits.format.flags &= imageformat_copied_flags;
  refine_by_grabber(limits);
  if ((m_channelInfo.features >> 24) == k_fixedWindowGrabber) {
    fix_window(limits.h_position, limits.h_size);
    if (m_typeCode != k_typeVerticalStepped) fix_window(limits.v_position, limits.v_size);
  }
  return ZYRA_OK;
}

void viewvexa::correct_for_readout_class(subarraylimits& limits) {
  const vexa_camstate& c = m_camstate;
  const int32_t readout = c.get_readout_class();
  if (readout == k_classPartialArea) {
    const int32_t partial = current_int(m_properties, prop_index::partial_area_vsize);
    limits.v_size.min = limits.v_size.step;
    limits.v_size.max = partial;
    limits.v_position.max = partial - 1;
  }
  if (readout == k_classFullHeight) {
    limits.v_size.max = c.m_sensorHeight;
    limits.v_position.max = c.m_sensorHeight - limits.v_size.min;
    limits.v_position.min = 0;
  }
  const bool two_views = (readout == k_classTwoViewA || readout == k_classTwoViewB) && is_twoview_sensormode();
  if (two_views || readout == k_classStackedViews) {
    limits.v_position.max = saturated_int(int64_t{limits.v_position.max} * 2);
    limits.v_size.max = saturated_int(int64_t{limits.v_size.max} * 2);
  }
  if (readout == k_classExtraLines && c.m_extraLines > 0) {
    limits.v_size.min += c.m_extraLines;
    limits.v_size.max += c.m_extraLines;
  }
}

// The grabber may narrow the horizontal limits to what its lines take; a step that it turns into
// the camera's line-width multiple, or a maximum that it only rounds onto its alignment, stays
// the camera's.
void viewvexa::refine_by_grabber(subarraylimits& limits) {
  const int32_t step0 = limits.h_size.step;
  const int32_t max0 = limits.h_size.max;
  m_grabber->refine_region_limits(&limits);  // a grabber that cannot refine leaves the limits
  if (limits.h_size.step != step0) {
    if (step0 != 0 && limits.h_size.step == m_camstate.m_lineWidthMultiple) limits.h_size.step = step0;
    limits.h_position.max = limits.h_size.max - limits.h_size.step;
  }
  const int32_t alignment = m_channelInfo.width_alignment;
  if (max0 == 0 || limits.h_size.max == max0 || alignment <= 0) return;
  const int32_t bits = pixel_bits(limits.format.code);
  const int32_t multiple = bits <= 8 ? alignment : alignment / 2;
  if (multiple <= 0) return;
  if (max0 % multiple != 0 && limits.h_size.max % multiple == 0) limits.h_size.max = max0;
}

// ---- in sensor pixels ----

void viewvexa::apply_horizontal_rule(subarraylimits& limits, bool doubling) {
  int32_t s = digital_binstep(prop_index::digitalbinning_horz);
  if (doubling && has_extrapixeltype() && m_datatype == k_datatypeExtraPixel) s *= 2;
  const int32_t width = m_camstate.m_sensorWidth;
  const int32_t size_max = limits.h_size.max;
  limits.h_position = {.min = 0,
                       .max = (size_max >= width ? width : size_max) - s,
                       .step = is_digitalbinning_writable(prop_index::digitalbinning_horz) ? 1 : s};
  limits.h_size.min = s;
  limits.h_size.step = s;
  if (limits.h_size.max >= width) limits.h_size.max = width;
}

// The vertical window in steps of `unit` lines, its smallest size `smallest`.
void viewvexa::apply_vertical_rule(subarraylimits& limits, int32_t smallest, int32_t unit) {
  const int32_t height = m_camstate.m_sensorHeight;
  const int32_t size_max = limits.v_size.max;
  limits.v_position = {.min = 0,
                       .max = (size_max >= height ? height : size_max) - smallest,
                       .step = is_digitalbinning_writable(prop_index::digitalbinning_vert) ? 1 : unit};
  limits.v_size.min = smallest;
  limits.v_size.step = unit;
  if (limits.v_size.max >= height) limits.v_size.max = height;
}

// The window in steps of the binning, horizontally and vertically.
void viewvexa::apply_binning_rules(subarraylimits& limits, bool doubling) {
  const int32_t v = get_vertical_binstep();
  apply_horizontal_rule(limits, doubling);
  apply_vertical_rule(limits, v, v);
}

result viewvexa::get_subarray_limits(subarraylimits& limits, int32_t& horizontal, int32_t& vertical) {
  if (horizontal == 0 && vertical == 0) get_currentbinning(horizontal, vertical);
  if (horizontal < 1 || vertical < 1) {
    horizontal = 1;
    vertical = 1;
  }
  if (is_vertical_fixed_by_mode()) vertical = 1;
  subarraylimits binned;
  const result found = get_binned_subarraylimits(binned, horizontal, vertical);
  if (found.failed()) return found;
  if (m_typeCode == k_typeHalfWidthA || m_typeCode == k_typeHalfWidthB) {
    const int32_t full = binned.h_size.max;
    binned.h_position = {};
    binned.h_size = {.min = full / 2, .max = full, .step = full / 2};
  }
  limits.h_position = binned.h_position;
  limits.h_size = binned.h_size;
  limits.v_position = binned.v_position;
  limits.v_size = binned.v_size;
  multiply(limits.h_position, horizontal);
  multiply(limits.h_size, horizontal);
  multiply(limits.v_position, vertical);
  multiply(limits.v_size, vertical);
  apply_readout_class_rules(limits);
  apply_window_commands(limits);
  repair_steps(limits);
  return found;
}

void viewvexa::apply_readout_class_rules(subarraylimits& limits) {
  const int32_t readout = m_camstate.get_readout_class();
  switch (readout) {
    case k_classTwoViewA:
    case k_classTwoViewB:
      if (is_readout_update_blocked()) {
        apply_binning_rules(limits, true);
      } else if (is_twoview_sensormode()) {
        limits.v_position.max /= 2;
        limits.v_size.max /= 2;
      }
      break;
    case k_classBinnedSteps:
      if (is_readout_update_blocked()) apply_binning_rules(limits, false);
      break;
    case k_classBinningStep: {
      const int32_t s = binning_maximum();
      limits.h_position.step = s;
      limits.h_position.max = limits.h_size.max - s;
      limits.h_size.min = s;
      limits.h_size.step = s;
      break;
    }
    case k_classFullWidth:
      limits.h_size.min = limits.h_size.max;
      limits.h_size.step = 0;
      limits.h_position = {};
      break;
    case k_classStackedViews: {
      const int32_t width = limits.h_size.max;
      const int32_t height = limits.v_size.max;
      limits.h_size = {.min = width, .max = width, .step = 1};
      limits.h_position = {.min = 0, .max = 0, .step = 1};
      limits.v_position = {.min = 0, .max = 0, .step = 1};
      limits.v_size = {.min = height / 2, .max = height / 2, .step = 1};
      break;
    }
    default:
      break;
  }
}

// Where the camera's own window commands decide: line-interval modes, blocked readout updates,
// and cameras whose "SSM" adds lines.
void viewvexa::apply_window_commands(subarraylimits& limits) {
  const vexa_camstate& c = m_camstate;
  if (c.uses_lineinterval()) {
    if (c.m_cmdSVO.is_supported()) {
      limits.v_position = command_range(c.m_cmdSVO).value_or(limits.v_position);
      limits.v_size = command_range(c.m_cmdSVW).value_or(limits.v_size);
    } else {
      limits.v_position = {.min = 0, .max = c.m_sensorHeight - 1, .step = 1};
      limits.v_size = {.min = 1, .max = c.m_sensorHeight, .step = 1};
    }
    return;
  }
  if (is_readout_update_blocked()) {
    apply_binning_rules(limits, true);
    return;
  }
  if (!c.m_cmdSSM.is_supported() || c.m_extraLines <= 0) return;
  const bool fixed =
      c.m_areaOptionBits.has(area_option::smd_n_collapses_ranges) && c.m_cmdSMD.get_effectivevalue() == 'N';
  const auto take = [fixed](int_limits& out, const cmd_long& cmd, bool at_min) {
    const std::optional<int_limits> range = command_range(cmd);
    if (!range) return;  // a command without a range leaves the limits in the record
    if (!fixed) {
      out = *range;
      return;
    }
    const int32_t at = at_min ? range->min : range->max;
    out = {.min = at, .max = at, .step = range->step};
  };
  take(limits.h_position, c.m_cmdSHO, true);
  take(limits.h_size, c.m_cmdSHW, false);
  take(limits.v_position, c.m_cmdSVO, true);
  take(limits.v_size, c.m_cmdSVW, false);
}

// Steps of 0 would fix the window; they get the steps of the binning, or of the camera's
// extraction blocks while it extracts.
void viewvexa::repair_steps(subarraylimits& limits) {
  const vexa_camstate& c = m_camstate;
  if (limits.h_position.step == 0) {
    if (limits.h_size.step == 0) {
      apply_horizontal_rule(limits, true);
    } else {
      const int32_t bundle = readable_int(m_properties, prop_index::sensor_mode_line_bundle_height).value_or(0);
      const int32_t fresh = c.get_subarray_ranges(bundle).hpos.step;
      if (fresh > 0) limits.h_position.step = fresh;
    }
  }
  const int32_t v = get_vertical_binstep();
  const bool extracting = c.m_cmdDXO.get_effectivevalue() == 'O' && c.m_extractionLines > 0;
  const int32_t e2 = is_multiview() ? c.m_extractionLines : c.m_extractionLines * 2;
  if (limits.v_position.step == 0 && limits.v_size.step == 0) {
    apply_vertical_rule(limits, extracting ? e2 : v, v);
  } else if (extracting) {
    limits.v_size.min = e2;
    limits.v_position.max = limits.v_size.max - e2;
  }
}

}  // namespace zyra
