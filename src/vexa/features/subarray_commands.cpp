/*
 * Turns a requested window into camera commands, choosing the path by the camera's readout-area
 * class; a class without a path sends nothing and answers ZYRA_OK. Pending classes store their
 * values through store_pending_window, while the others send at once, so a refusal by the camera
 * comes back to the caller. In the single-window calls a window that does not fit is dropped
 * without an error. All functions work on the camera state, properties and change list reached
 * through group_context. The exposure and the grabber's full-width item are derived from
 * properties, so those must hold their new values before the call.
 */
#include "vexa/features/subarray_commands.h"

#include <algorithm>
#include <optional>
#include <string>

#include "base/whole_number.h"
#include "bridge/grab_object.h"
#include "frames/image_format.h"
#include "vexa/commands/letter_tests.h"
#include "viewcore/device_values.h"

namespace zyra {
namespace {

// Horizontal readout-area classes.
constexpr int32_t k_hPendingWindow[] = {2, 8, 15};  // "SHO"/"SHW" fitted and left pending
constexpr int32_t k_hLabelled = 3;                  // a region label sent with "SHA"
constexpr int32_t k_hDefaults = 9;                  // the camera's own window, sent back as its defaults
constexpr int32_t k_hTwoView = 13;                  // "SDH", or "SHO"/"SHW" at once in the line mode
constexpr int32_t k_hBySsm = 14;                    // "SHO"/"SHW" at once while "SSM" is 'A'

// Vertical readout-area classes.
constexpr int32_t k_vPendingWindowFbl[] = {2, 6, 15};  // pending "SVO"/"SVW"; a new height re-sends "FBL"
constexpr int32_t k_vLabelled = 3;
constexpr int32_t k_vPartialArea = 7;  // the model's own code of the one-band partial area
// Stored as pending like the classes above, but a new height leaves "FBL" unmarked.
constexpr int32_t k_vPendingWindow = 8;
constexpr int32_t k_vDefaults = 9;
constexpr int32_t k_vRanged = 11;     // "SVO"/"SVW" at once, within their ranges
constexpr int32_t k_vSymmetric = 12;  // "SDV" folded about the centre, or pending in the line mode
constexpr int32_t k_vBySsm = 14;

// The readout class whose partial subarray reads through "SVO"/"SVW".
constexpr int32_t k_readoutPartialSubarray = 32;

// The grabber cuts the frame from the full width: the camera's horizontal window stays as it is.
constexpr uint32_t k_channelFullWidthFrame = 0x10000000;

// SUBARRAY MODE and ATTACH BUFFER TARGET values.
constexpr int32_t k_subarrayOff = 1;
constexpr int32_t k_attachTargetGrabber = 2;
// EXPOSURE TIME CONTROL: the grabber times the exposure.
constexpr int32_t k_exposureControlByGrabber = 1;

template <size_t N>
bool is_one_of(int32_t value, const int32_t (&set)[N]) {
  return std::find(std::begin(set), std::end(set), value) != std::end(set);
}

// Both helpers take a step of zero or less as "no alignment" and hand the value back. They work in
// 64 bits so that adding a step or a size cannot overflow. With a step of 4, 1030 goes down to
// 1028 and up to 1032; the division truncates, so the directions hold for values from zero up.
int64_t align_down(int64_t value, int64_t step) { return step > 0 ? value / step * step : value; }
int64_t align_up(int64_t value, int64_t step) { return step > 0 ? (value + step - 1) / step * step : value; }

// A command without a range answers 0, which the align helpers treat as no alignment, so the
// window passes through unchanged.
int32_t range_step(const cmd_long& cmd) {
  const std::optional<cmd_long::range> range = cmd.get_range();
  return range ? range->step : 0;
}

int32_t entry_step(const cmd_SDHV& cmd, cmd_SDHV::entry_index index) {
  const std::optional<cmd_SDHV::entry> entry = cmd.get_entryrange(index);
  return entry ? entry->step : 0;
}

// A window aligned to its steps and kept on a sensor of `extent`: the position goes down, the size
// up, and a window that then runs past the edge is moved back inside.
struct aligned_window {
  int32_t pos = 0;
  int32_t size = 0;
};
// With steps 4 and 8 on an extent of 2048, position 1021 and size 1026 become 1020 and 1032. Their
// sum, 2052, runs past the edge, so the position moves back to 2048 - 1032 = 1016.
aligned_window align_window(int32_t pos, int32_t size, int32_t pos_step, int32_t size_step, int32_t extent) {
  int64_t new_pos = align_down(pos, pos_step);
  const int64_t new_size = align_up(size, size_step);
  // A size above the extent would give a negative position; the floor of 0 prevents that, and the
  // size itself is not cut here.
  if (new_pos + new_size > extent) new_pos = std::max<int64_t>(extent - new_size, 0);
  return {.pos = saturated_int(new_pos), .size = saturated_int(new_size)};
}

// Offset and width sent at once: the width goes first when the window shrinks, so that the camera
// never holds a window that runs past the sensor. The second is not sent when the first fails.
result send_window(const group_context& context, cmd_long& offset_cmd, cmd_long& width_cmd, int32_t offset,
                   int32_t width, bool width_first) {
  command_execution& commands = context.commands;
  // Going from offset 0, width 2048 to offset 1024, width 1024 on a 2048 sensor, the offset sent
  // first would make a window ending at 3072. Sending the width first gives 0 + 1024 in between,
  // which fits.
  if (width_first) {
    ZYRA_TRY(commands.set_command_value(width_cmd, width));
    return commands.set_command_value(offset_cmd, offset);
  }
  // A growing window needs the reverse: from 1024 + 1024 to 0 + 2048, the offset must come down
  // before the width goes up.
  ZYRA_TRY(commands.set_command_value(offset_cmd, offset));
  return commands.set_command_value(width_cmd, width);
}

// The camera's own default window sent back, offset first.
result send_default_window(const group_context& context, cmd_long& offset_cmd, cmd_long& width_cmd) {
  ZYRA_TRY(context.commands.set_command_value(offset_cmd, offset_cmd.get_default()));
  return context.commands.set_command_value(width_cmd, width_cmd.get_default());
}

// The window left pending where it differs from what the camera has; true when the width changed.
bool store_pending_window(const group_context& context, cmd_long& offset_cmd, cmd_long& width_cmd, int32_t offset,
                          int32_t width) {
  // Offset and width are compared separately with the adjusted values, so an unchanged one is not
  // stored again. The answer speaks of the width alone: a window that merely moves answers false.
  if (offset_cmd.get_adjustedvalue() != offset) context.commands.store_command_value(offset_cmd, offset);
  if (width_cmd.get_adjustedvalue() == width) return false;
  context.commands.store_command_value(width_cmd, width);
  return true;
}

// A window without a label in the camera's region list is no error: the camera keeps its region
// and the caller gets ZYRA_OK.
result send_region_label(const group_context& context, cmd_textlist& label_cmd, bool found, const std::string& label) {
  if (!found) return ZYRA_OK;
  return context.commands.set_command_text(label_cmd, label);
}

// While "AMD" is 'L' the window goes out as "SHO"/"SHW"; otherwise both views get the same offset
// and width through "SDH", and that needs "SMD" at 'W'. In any other "SMD" state nothing is sent.
result apply_twoview_h(const group_context& context, int32_t hpos, int32_t hsize) {
  vexa_camstate& camera = context.camera;
  const int32_t width = camera.m_sensorWidth;
  // The raw request is checked before it is aligned. The overrun that rounding up can add is
  // corrected later by align_window, whereas a request that is itself too wide is dropped.
  if (int64_t{hpos} + hsize > width) return ZYRA_OK;
  if (letter_is(camera.m_cmdAMD, 'L')) {
    const aligned_window w = align_window(hpos, hsize, range_step(camera.m_cmdSHO), range_step(camera.m_cmdSHW), width);
    return send_window(context, camera.m_cmdSHO, camera.m_cmdSHW, w.pos, w.size, camera.m_cmdSHW.get_value() > w.size);
  }
  cmd_SDHV& sdh = camera.m_cmdSDH;
  const aligned_window w =
      align_window(hpos, hsize, entry_step(sdh, cmd_SDHV::first_offset), entry_step(sdh, cmd_SDHV::first_size), width);
  if (!letter_is(camera.m_cmdSMD, 'W')) return ZYRA_OK;
  return context.commands.set_command_rect(sdh, {w.pos, w.pos, w.size, w.size});
}

// Needs "SSM" at 'A' and a window that fit_subarray_h accepts; failing either, the camera keeps
// its window and the answer is ZYRA_OK.
result apply_by_ssm_h(const group_context& context, int32_t hpos, int32_t hsize) {
  vexa_camstate& camera = context.camera;
  if (!letter_is(camera.m_cmdSSM, 'A') || !camera.fit_subarray_h(hpos, hsize)) return ZYRA_OK;
  const bool shrinks = hsize < camera.m_cmdSHW.get_adjustedvalue();
  return send_window(context, camera.m_cmdSHO, camera.m_cmdSHW, hpos, hsize, shrinks);
}

// Both ranges must be known, since there is otherwise nothing to check the request against;
// without them nothing is sent.
result apply_ranged_v(const group_context& context, int32_t vpos, int32_t vsize) {
  vexa_camstate& camera = context.camera;
  const std::optional<cmd_long::range> offsets = camera.m_cmdSVO.get_range();
  const std::optional<cmd_long::range> sizes = camera.m_cmdSVW.get_range();
  if (!offsets || !sizes) return ZYRA_OK;
  // Position and size can each be in range and still run past the area together, so the end is
  // checked against the lowest offset plus the largest size. With offsets from 0 and sizes up to
  // 2048, position 1024 with size 1032 ends at 2056 and is dropped. The sums are 64-bit to avoid
  // overflow.
  if (vpos < offsets->min || vpos > offsets->max || vsize < sizes->min || vsize > sizes->max ||
      int64_t{vpos} + vsize > int64_t{offsets->min} + sizes->max) {
    return ZYRA_OK;
  }
  const bool shrinks = vsize < camera.m_cmdSVW.get_value();
  return send_window(context, camera.m_cmdSVO, camera.m_cmdSVW, vpos, vsize, shrinks);
}

// The property counts when it exists and is readable; system_group::offer_number_of_view makes it
// readable on cameras that can show two views.
bool has_view_count(const group_context& context) {
  const zyra_property* views = context.property(prop_index::number_of_view);
  return views != nullptr && views->is_readable();
}

// Line mode ("AMD" at 'L') stores a pending "SVO"/"SVW" window and ignores the fold. Otherwise one
// "SDV" rectangle carries the offsets and sizes of both halves, sent while "SMD" is 'W'.
result apply_symmetric_v(const group_context& context, int32_t vpos, int32_t vsize) {
  vexa_camstate& camera = context.camera;
  if (letter_is(camera.m_cmdAMD, 'L')) {
    if (camera.fit_subarray_v(vpos, vsize))
      store_pending_window(context, camera.m_cmdSVO, camera.m_cmdSVW, vpos, vsize);
    return ZYRA_OK;
  }
  const int32_t half = camera.m_sensorHeight / 2;
  // In split view the request already counts lines within one half, so both views start from the
  // same offset and no fold is needed.
  folded_window window{.firstOffset = vpos, .secondOffset = vpos, .size = vsize};
  if (context.view.is_splitview() && has_view_count(context)) {
    if (camera.m_areaOptionBits.has(area_option::bottom_exposure_first)) {
      // The offset is turned round within the half. With half 1024, position 100 and size 200, the
      // mirrored offset is 1024 - 100 - 200 = 724.
      const int32_t mirrored = saturated_int(int64_t{half} - vpos - vsize);
      window.firstOffset = mirrored;
      window.secondOffset = mirrored;
    }
  } else {
    // Outside split view the request counts lines over the whole sensor and has to be translated
    // into one offset for each half.
    window = fold_about_centre(half, vpos, vsize);
  }
  if (!letter_is(camera.m_cmdSMD, 'W')) return ZYRA_OK;
  return context.commands.set_command_rect(camera.m_cmdSDV,
                                           {window.firstOffset, window.secondOffset, window.size, window.size});
}

result apply_by_ssm_v(const group_context& context, int32_t vpos, int32_t vsize) {
  vexa_camstate& camera = context.camera;
  if (!letter_is(camera.m_cmdSSM, 'A') || !camera.fit_subarray_v(vpos, vsize)) return ZYRA_OK;
  const bool shrinks = vsize < camera.m_cmdSVW.get_adjustedvalue();
  return send_window(context, camera.m_cmdSVO, camera.m_cmdSVW, vpos, vsize, shrinks);
}

// A missing property reads as 0. For SUBARRAY MODE and ATTACH BUFFER TARGET that matches neither
// value tested in this code, so it counts as "not off" and "not the grabber".
int32_t property_int(const group_context& context, size_t index) {
  const zyra_property* property = context.property(index);
  return property != nullptr ? property->get_int() : 0;
}

// The view-0 copy of a subarray property on a split frame, else the property itself. A property
// without copies of its own points at the first entry of the copy table, which may hold another
// property's copy: only a copy of this property counts.
zyra_property* view0_property(const group_context& context, zyra_property* property) {
  result found = ZYRA_OK;
  zyra_property* copy = context.view.get_viewproperty(found, property, 0);
  const bool own = found.succeeded() && copy != nullptr && copy->get_id() == property->get_id();
  return own ? copy : property;
}

// Either the readable property or the camera's capability flag is enough. reapply_exposure_counts
// then sends nothing, as the camera's own counts do not set the exposure.
bool is_exposure_timed_by_grabber(const group_context& context) {
  const zyra_property* control = context.property(prop_index::exposure_time_control);
  if (control != nullptr && control->is_readable() && control->get_int() == k_exposureControlByGrabber) return true;
  return context.camera.m_capFlags.has(capability::grabber_timed_exposure);
}

// The internal exposure kind is used in internal and start mode, and also when the external kind's
// numeric value is below 2. The order of the enum's values therefore matters here.
exposure_kind reapplied_exposure_kind(const vexa_camstate& camera) {
  const bool internal_kind =
      camera.is_internal_mode() || camera.is_start_mode() || static_cast<int32_t>(camera.m_exposureKindExternal) < 2;
  return static_cast<exposure_kind>(internal_kind ? camera.get_internal_exposurekind()
                                                  : camera.get_external_exposurekind());
}

// "NMD" picks whether "SHT" lines, one frame, or "FBL" frames make up the exposure.
result send_frames_or_lines(const group_context& context, double seconds) {
  vexa_camstate& camera = context.camera;
  frames_and_lines counts;
  // When the time cannot be converted, the camera keeps its present counts and the caller sees no
  // failure.
  if (camera.m_timing->time_to_framecount(camera, seconds, counts) != timing_status::done) return ZYRA_OK;
  command_execution& commands = context.commands;
  // Zero frames with 500 lines sends "NMD" 'S' and "SHT" 500; three frames send 'F' and "FBL" 3;
  // exactly one frame needs just 'N'. The letter goes before its count, and the count is not sent
  // if the letter is refused.
  if (counts.frames < 1) {
    ZYRA_TRY(commands.set_command_char(camera.m_cmdNMD, 'S'));
    return commands.set_command_value(camera.m_cmdSHT, counts.lines);
  }
  if (counts.frames == 1) return commands.set_command_char(camera.m_cmdNMD, 'N');
  ZYRA_TRY(commands.set_command_char(camera.m_cmdNMD, 'F'));
  return commands.set_command_value(camera.m_cmdFBL, counts.frames);
}

}  // namespace

folded_window fold_about_centre(int32_t half, int32_t vpos, int32_t vsize) {
  const int64_t end = int64_t{vpos} + vsize;
  // Wholly below the centre: with half 1024, position 1100 and size 200, the window ends at 1300.
  // The second half starts at 1100 - 1024 = 76, and its mirror in the first half starts at 2048 -
  // 1300 = 748.
  if (vpos > half) {
    return {.firstOffset = saturated_int(2 * int64_t{half} - end), .secondOffset = vpos - half, .size = vsize};
  }
  // Wholly above the centre: position 100 and size 200 end at 300, so the first half keeps 100 and
  // the second starts at 1024 - 300 = 724. A window that just touches the centre goes on to the
  // last case, which gives it the same offsets.
  if (end < half) return {.firstOffset = vpos, .secondOffset = saturated_int(half - end), .size = vsize};
  // Across the centre the two halves read the same lines: the larger part of the window decides.
  const int64_t past_centre = end - half;
  // Position 900 with size 400 has 276 lines past a centre at 1024, more than half of 400, so each
  // half reads 276 lines and the first starts at 748. Position 800 with size 300 has 76 past it,
  // so the 224 lines above decide and the first half starts at 800.
  const int32_t size = saturated_int(past_centre > vsize / 2 ? past_centre : int64_t{half} - vpos);
  return {.firstOffset = half - size, .secondOffset = 0, .size = size};
}

result apply_subarray_h(const group_context& context, int32_t hpos, int32_t hsize) {
  if ((context.view.m_channelInfo.flags & k_channelFullWidthFrame) != 0) return ZYRA_OK;
  vexa_camstate& camera = context.camera;
  const int32_t area_class = camera.get_hsubarray_class();
  if (is_one_of(area_class, k_hPendingWindow)) {
    if (camera.fit_subarray_h(hpos, hsize))
      store_pending_window(context, camera.m_cmdSHO, camera.m_cmdSHW, hpos, hsize);
    return ZYRA_OK;
  }
  switch (area_class) {
    case k_hLabelled: {
      std::string label;
      const bool found = camera.find_hregion_label(hpos, hsize, &label);
      return send_region_label(context, camera.m_cmdSHA, found, label);
    }
    case k_hDefaults:
      // The requested position and size play no part in this class.
      return send_default_window(context, camera.m_cmdSHO, camera.m_cmdSHW);
    case k_hTwoView:
      return apply_twoview_h(context, hpos, hsize);
    case k_hBySsm:
      return apply_by_ssm_h(context, hpos, hsize);
    default:
      return ZYRA_OK;
  }
}

result apply_subarray_v(const group_context& context, int32_t vpos, int32_t vsize) {
  vexa_camstate& camera = context.camera;
  const int32_t area_class = camera.get_vsubarray_class();
  if (is_one_of(area_class, k_vPendingWindowFbl) || area_class == k_vPendingWindow) {
    if (!camera.fit_subarray_v(vpos, vsize)) return ZYRA_OK;
    const bool height_changed = store_pending_window(context, camera.m_cmdSVO, camera.m_cmdSVW, vpos, vsize);
    // The mark is set for a changed height, not for a window that only moved, and not for class 8.
    // It flags the range of "FBL" to be read again, on cameras with the capability.
    if (height_changed && area_class != k_vPendingWindow && camera.m_capFlags.has(capability::fbl_on_vertical_change)) {
      camera.m_cmdFBL.m_state.set(cmd_state::range_reread);
    }
    return ZYRA_OK;
  }
  switch (area_class) {
    case k_vLabelled: {
      std::string label;
      const bool found = camera.find_vregion_label(vpos, vsize, &label);
      return send_region_label(context, camera.m_cmdSVA, found, label);
    }
    case k_vDefaults:
      return send_default_window(context, camera.m_cmdSVO, camera.m_cmdSVW);
    case k_vRanged:
      return apply_ranged_v(context, vpos, vsize);
    case k_vSymmetric:
      return apply_symmetric_v(context, vpos, vsize);
    case k_vBySsm:
      return apply_by_ssm_v(context, vpos, vsize);
    default:
      return ZYRA_OK;
  }
}

result apply_split_subarray_h(const group_context& context, int32_t hpos1, int32_t hpos2, int32_t hsize1,
                              int32_t hsize2) {
  vexa_camstate& camera = context.camera;
  if (camera.get_hsubarray_class() != k_hTwoView) return ZYRA_OK;
  const int32_t width = camera.m_sensorWidth;
  // Each view is tested with its own width before any rounding. The test also comes before the
  // "SMD" check, so an impossible request is refused even while 'L' keeps the command from being
  // sent.
  if (int64_t{hpos1} + hsize1 > width || int64_t{hpos2} + hsize2 > width) return ZYRAERR_INVALIDSUBARRAY;
  cmd_SDHV& sdh = camera.m_cmdSDH;
  // The second view's width is used just for the check above; the first one, rounded up to the
  // step, serves both views.
  const int32_t size = saturated_int(align_up(hsize1, entry_step(sdh, cmd_SDHV::first_size)));
  const auto inside = [&](int32_t offset) {
    // Rounding up can push a view over the edge that passed the check: on a width of 2048, offset
    // 1020 with 1026 columns becomes 1032 at step 8, and the offset moves back to 1016.
    return int64_t{offset} + size > width ? std::max(width - size, 0) : offset;
  };
  if (letter_is(camera.m_cmdSMD, 'L')) return ZYRA_OK;
  return context.commands.set_command_rect(sdh, {inside(hpos1), inside(hpos2), size, size});
}

result apply_split_subarray_v(const group_context& context, int32_t vpos1, int32_t vpos2, int32_t vsize1,
                              int32_t vsize2) {
  vexa_camstate& camera = context.camera;
  if (camera.get_vsubarray_class() != k_vSymmetric) return ZYRA_OK;
  int32_t first = vpos1;
  int32_t second = vpos2;
  if (camera.m_areaOptionBits.has(area_option::bottom_exposure_first)) {
    // Counted from the centre line outwards, the views swap places.
    const int64_t half = camera.m_sensorHeight / 2;
    // With half 1024 and views at 100 and 300 of 200 lines each, the first offset becomes 1024 -
    // 300 - 200 = 524 and the second 1024 - 100 - 200 = 724.
    first = saturated_int(half - vpos2 - vsize2);
    second = saturated_int(half - vpos1 - vsize1);
  }
  if (letter_is(camera.m_cmdSMD, 'L')) return ZYRA_OK;
  return context.commands.set_command_rect(camera.m_cmdSDV, {first, second, vsize1, vsize2});
}

int32_t partial_area_height(const vexa_camstate& camera) {
  // With no known sensor height the minimum would be zero or less, so the line bundle is used
  // uncut.
  if (camera.m_sensorHeight <= 0) return camera.m_lineBundleMax;
  return std::min(camera.m_lineBundleMax, camera.m_sensorHeight);
}

result set_partial_area_v(const group_context& context, int32_t vpos, int32_t vsize) {
  vexa_camstate& camera = context.camera;
  if (camera.m_vsubarrayClass != k_vPartialArea) return ZYRAERR_NOTSUPPORT;
  // The window is stored as given, without a fit test, and waits with the other pending commands.
  // Whether the height changed is of no interest here.
  store_pending_window(context, camera.m_cmdSVO, camera.m_cmdSVW, vpos, vsize);
  return ZYRA_OK;
}

bool is_partial_subarray_valid(const group_context& context) {
  const vexa_camstate& camera = context.camera;
  if (camera.get_readout_class() != k_readoutPartialSubarray) return false;
  const std::optional<cmd_long::range> offsets = camera.m_cmdSVO.get_range();
  const std::optional<cmd_long::range> sizes = camera.m_cmdSVW.get_range();
  if (!offsets || !sizes) return false;
  const int32_t vpos = property_int(context, prop_index::subarray_vpos);
  const int32_t vsize = property_int(context, prop_index::subarray_vsize);
  // The same end rule as in apply_ranged_v: the window may reach as far as the lowest offset plus
  // the largest size.
  return vpos >= offsets->min && vpos <= offsets->max && vsize >= sizes->min && vsize <= sizes->max &&
         int64_t{vpos} + vsize <= int64_t{offsets->min} + sizes->max;
}

result fit_subarray_horizontal(const group_context& context) {
  viewgrab& view = context.view;
  if (!view.has_extrapixeltype() || view.is_multiview()) return ZYRA_OK;
  zyra_property* hpos = context.property(prop_index::subarray_hpos);
  zyra_property* hsize = context.property(prop_index::subarray_hsize);
  if (hpos == nullptr || hsize == nullptr) return ZYRA_OK;
  subarraylimits limits{};
  int32_t horizontal = 0;
  int32_t vertical = 0;
  // The limits come from the view, so this must run after the image format is settled; a failure
  // leaves the properties and commands untouched.
  ZYRA_TRY(view.get_subarray_limits(limits, horizontal, vertical));
  zyra_property* pos0 = view0_property(context, hpos);
  zyra_property* size0 = view0_property(context, hsize);
  const int_limits& sizes = limits.h_size;
  // The last position leaves room for one size step: a maximum of 2048 with step 4 gives positions
  // 0 to 2044. Without a size step the window cannot change, so the position is held at 0 and the
  // size at its maximum.
  pos0->set_longrange(0, sizes.step != 0 ? sizes.max - sizes.step : 0, limits.h_position.step);
  size0->set_longrange(sizes.step != 0 ? sizes.min : sizes.max, sizes.max, sizes.step);
  const int32_t pos = saturated_int(align_down(pos0->get_int(), limits.h_position.step));
  const int32_t size = saturated_int(align_up(size0->get_int(), sizes.step));
  pos0->set_value(pos, 0, true);
  size0->set_value(size, 0, true);
  // The properties take the aligned values before the command goes out. If the camera refuses,
  // they keep those values and the copy back to the main properties is skipped.
  ZYRA_TRY(apply_subarray_h(context, pos, size));
  // When the work was done on view 0's copy, the main property has to follow it; when both are the
  // same object there is nothing to copy.
  if (pos0 != hpos) hpos->copy_attributes(*pos0, true);
  if (size0 != hsize) hsize->copy_attributes(*size0, true);
  return ZYRA_OK;
}

result update_fullwidth_grabber_item(const group_context& context) {
  grabbase3* grabber = context.view.m_grabber;
  if (grabber == nullptr) return ZYRAERR_NOTSUPPORT;
  const zyra_property* hsize = context.property(prop_index::subarray_hsize);
  // Either the subarray is off, or it is on but the width stands at its maximum; both give a
  // full-width frame.
  const bool full_width = property_int(context, prop_index::subarray_mode) == k_subarrayOff ||
                          (hsize != nullptr && hsize->get_value() == hsize->get_max());
  const bool grabber_target = property_int(context, prop_index::attach_buffer_target) == k_attachTargetGrabber;
  // The item is 1 when both conditions hold and 0 otherwise. Both come from properties, so a
  // caller changing the target must store it first, as system_group::set_attach_target does.
  const result answer = grabber->set_item1001343((grabber_target && full_width) ? 1 : 0);
  if (answer.succeeded()) context.changes.raise(prop_group::system, no_groups);
  return answer;
}

result reapply_exposure_counts(const group_context& context) {
  if (is_exposure_timed_by_grabber(context)) return ZYRA_OK;
  vexa_camstate& camera = context.camera;
  if (!camera.m_timing) return ZYRA_OK;
  const exposure_kind kind = reapplied_exposure_kind(camera);
  const zyra_property* exposure = context.property(prop_index::exposure_time);
  // A missing exposure property counts as zero seconds, which is still converted and sent.
  const double seconds = exposure != nullptr ? exposure->get_value() : 0;
  int32_t count = 0;
  switch (kind) {
    case exposure_kind::nmd_frames_or_lines:
      return send_frames_or_lines(context, seconds);
    case exposure_kind::fbl_frames:
      // Here a failed conversion keeps the count the camera has, as sending would put the initial
      // 0 into "FBL".
      if (camera.m_timing->time_to_fblcount(camera, seconds, count) != timing_status::done) return ZYRA_OK;
      return context.commands.set_command_value(camera.m_cmdFBL, count);
    case exposure_kind::sht_lines:
      // The conversion always leaves a count the camera can take.
      static_cast<void>(camera.m_timing->time_to_shtcount(camera, seconds, count));
      return context.commands.set_command_value(camera.m_cmdSHT, count);
    default:
      return ZYRA_OK;
  }
}

}  // namespace zyra
