// The subarray half of the binning group's update: the ranges and defaults of the subarray, the
// partial area and the shift-ROI properties from the view's subarray limits and the window
// commands, their effect in the present mode, the values read from the camera, and the window put
// back into the commands. On the split-view models the update works on the per-view copies in use
// and copies them into the table properties at its end.
#include <algorithm>
#include <array>

#include "frames/frame_layout.h"
#include "vexa/commands/letter_tests.h"
#include "vexa/features/binning_group.h"
#include "vexa/features/subarray_commands.h"
#include "vexa/features/view_letter_pair.h"

namespace zyra {
namespace {

// Tap codes of the grabber formats whose direct buffers split the line between taps.
constexpr std::array<uint32_t, 9> k_tappedFormats = {0x20, 0x24, 0x28, 0x2C, 0x40, 0x48, 0x80, 0x88, 0xA0};
// The tap code is bits 16 to 23 of a format code: 0x00280001 shifted by 16 and masked with 0xFF
// gives 0x28, which k_tappedFormats lists.
constexpr uint32_t k_tapCodeShift = 16;
constexpr uint32_t k_tapCodeMask = 0xFF;

// On this type the mode list built at the first pass is cut back to "OFF" alone.
constexpr int32_t k_typeNoSubarray = 123;
constexpr std::array<int32_t, 4> k_partialAreaTypes = {82, 84, 85, 86};
constexpr std::array<int32_t, 2> k_slitHeightTypes = {91, 92};
// Both slit height types get the range of "SVB", but on this one alone is the height also read
// back at open.
constexpr int32_t k_typeSlitHeightValue = 92;

template <typename T, size_t N>
bool is_in(T value, const std::array<T, N>& set) {
  return std::find(set.begin(), set.end(), value) != set.end();
}

// For window values of 0 and more. With a step of 4, 1023 goes down to 1020 here and up to 1024 in
// `align_up`. A step of 0 means no grid: the value passes unchanged, which also keeps the division
// from a zero divisor.
int64_t align_down(int64_t value, int64_t step) { return step > 0 ? value / step * step : value; }
int64_t align_up(int64_t value, int64_t step) { return step > 0 ? (value + step - 1) / step * step : value; }

void set_range_from(zyra_property& property, const int_limits& limits) {
  property.set_longrange(limits.min, limits.max, limits.step);
}

// A two-view copy in use passes its range to its two views.
void set_range_allviews(const view_copies& copies, bool per_view, zyra_property& target, const int_limits& limits) {
  // The first and second copies are dereferenced below without a test, so `per_view` may be true
  // only where both exist. Callers pass the answer of `region_targets::per_view` for the same
  // copies.
  set_range_from(target, limits);
  if (!per_view) return;
  set_range_from(*copies.first, limits);
  set_range_from(*copies.second, limits);
}

// A window size that was never stored (no size is 0) starts at its first default, as its value
// and, unless locked, as its requested value, as a position does (`set_default_allviews`). The
// two-view copies are first offered when the camera enters a two-view mode, and would otherwise put
// a window of no lines and no columns into the camera; a size that the host set before is kept.
void set_size_default(zyra_property& size, int32_t value) {
  // Asked before `set_default`, because afterwards a first default could not be told from a
  // repeated one.
  const bool first_default = !size.has_default();
  size.set_default(value);
  // With a first default of 2048, a size of 0 becomes 2048, while a size of 1024 stays and just
  // gains the default.
  if (!first_default || size.get_value() != 0) return;
  size.set_value(value);
  if (!size.is_locked()) size.set_aux_value(value);
}

// Runs the action on each copy that exists; a set may lack some of its four, so null entries are
// passed over.
template <typename Action>
void for_each_copy(const view_copies& copies, Action action) {
  for (zyra_property* copy : {copies.single, copies.both, copies.first, copies.second}) {
    if (copy != nullptr) action(*copy);
  }
}

// A command that reports no range leaves the property's present range as it is.
void set_command_range(zyra_property& property, const cmd_long& cmd) {
  if (const std::optional<cmd_long::range> range = cmd.get_range()) {
    property.set_longrange(range->min, range->max, range->step);
  }
}

}  // namespace

// Chooses, for each window property, the one object that the rest of the update reads and writes:
// the copy in use on models with copies, else the table property itself. `copy_back` later brings
// the copies' state into the table.
binning_group::region_targets binning_group::find_targets() const {
  region_targets t;
  t.hpos = view_copies_of(m_context, view_copy_block::subarray_hpos);
  t.hsize = view_copies_of(m_context, view_copy_block::subarray_hsize);
  t.vpos = view_copies_of(m_context, view_copy_block::subarray_vpos);
  t.vsize = view_copies_of(m_context, view_copy_block::subarray_vsize);
  t.direction = view_copies_of(m_context, view_copy_block::shiftroiv_direction);
  t.dual = m_context.camera.m_optionBits.has(output_option::normal_as_split_view) || m_context.view.is_multiview();
  // A missing copy falls back to the table property, so the four targets are never null and the
  // other methods dereference them without a test.
  const auto pick = [&t](const view_copies& copies, zyra_property& table) {
    if (!copies.exist()) return &table;
    zyra_property* in_use = t.dual ? copies.both : copies.single;
    return in_use != nullptr ? in_use : &table;
  };
  t.hposTarget = pick(t.hpos, prop(prop_index::subarray_hpos));
  t.hsizeTarget = pick(t.hsize, prop(prop_index::subarray_hsize));
  t.vposTarget = pick(t.vpos, prop(prop_index::subarray_vpos));
  t.vsizeTarget = pick(t.vsize, prop(prop_index::subarray_vsize));
  return t;
}

// The order matters. The mode list comes first because it yields the tap count for the horizontal
// ranges. The two steps that change the writable bit follow the ranges because they read the new
// limits, and the lock comes second so that it has the last word. The shift-ROI attributes precede
// their effect, which passes over properties that are not yet readable.
void binning_group::update_subarray_attributes(const region_targets& t) {
  viewgrab& view = m_context.view;
  // Done on the first pass alone: repeating it would give back a writable bit that
  // `lock_empty_ranges` took away.
  if (is_initial_build()) {
    for (size_t index : {prop_index::subarray_hpos, prop_index::subarray_hsize, prop_index::subarray_vpos,
                         prop_index::subarray_vsize, prop_index::subarray_mode}) {
      zyra_property& property = prop(index);
      property.set_attribute(k_binning_settable);
      property.clear_accessflags();
    }
    for (const view_copies* copies : {&t.hpos, &t.hsize, &t.vpos, &t.vsize}) {
      for_each_copy(*copies, [&view](zyra_property& copy) {
        view.set_attribute_allviews(&copy, k_binning_settable.value(), true, false);
      });
    }
    if (m_context.camera.m_sizeOptionBits.has(size_option::fixed_origin)) {
      const flags<prop_attr2> origin = prop_attr2::grid_from_zero;
      if (t.vpos.exist()) {
        for (const view_copies* copies : {&t.vpos, &t.vsize}) {
          for_each_copy(*copies,
                        [&view, origin](zyra_property& copy) { view.set_attribute2_allviews(&copy, origin.value()); });
        }
      } else {
        prop(prop_index::subarray_hsize).change_attribute2(origin, {});
        prop(prop_index::subarray_vsize).change_attribute2(origin, {});
      }
    }
  }
  const int32_t taps = update_subarray_mode_list();
  // The result of the call is ignored, so the limits start at zero; a call that fills in nothing
  // then leads to ranges of zeros, not to undefined numbers.
  subarraylimits limits{};
  int32_t horizontal = 0;
  int32_t vertical = 0;
  view.get_subarray_limits(limits, horizontal, vertical).ignore();
  update_horizontal_ranges(t, limits, taps);
  update_vertical_ranges(t, limits);
  update_writable_while_off(t);
  lock_empty_ranges(t);
  update_partial_area_attributes();
  if (is_initial_build()) update_shiftroi_attributes(t);
  // Unlike the attributes, this runs on every pass, since the "AMD" letter and the chosen shift
  // can change while the camera is open.
  update_shiftroi_effect(t);
  update_subarray_effective();
}

// SUBARRAY MODE: "ON" only where the frame can be cut. Answers the tap count of a direct buffer
// whose line the taps share, else 0.
int32_t binning_group::update_subarray_mode_list() {
  zyra_property& mode = prop(prop_index::subarray_mode);
  const zyra_property& primary = prop(prop_index::primary_buffer_mode);
  const zyra_property& target = prop(prop_index::attach_buffer_target);
  const imageformat format = m_context.camera.get_pixelformat();
  const uint32_t tap_code = (format.code >> k_tapCodeShift) & k_tapCodeMask;
  // Readability is tested first, so the buffer mode's value counts only on models that have the
  // property. Both this case and the next rebuild the list on each pass, because they depend on
  // settings that can change.
  if (primary.is_readable() && primary.get_int() == propvalue::primary_buffer_mode::direct &&
      is_in(tap_code, k_tappedFormats)) {
    mode.clear_valuelist();
    mode.add_listvalue(propvalue::off_on::off);
    mode.add_listvalue(propvalue::off_on::on);
    return imageformat_tap_count(format);
  }
  if (target.is_writable()) {
    mode.clear_valuelist();
    mode.add_listvalue(propvalue::off_on::off);
    // Where the host can choose the attach target, "ON" is offered for `each_frame` alone; with
    // another target the list holds just "OFF".
    if (target.get_int() == propvalue::attach_buffer_target::each_frame) mode.add_listvalue(propvalue::off_on::on);
    return 0;
  }
  // In the remaining case the list is built once. The additions below do not clear it first, so
  // later passes must leave here.
  if (!is_initial_build()) return 0;
  mode.add_listvalue(propvalue::off_on::off);
  mode.add_listvalue(propvalue::off_on::on);
  if (m_context.camera.m_typeCode == k_typeNoSubarray) {
    mode.clear_valuelist();
    mode.add_listvalue(propvalue::off_on::off);
  }
  return 0;
}

// Sets the range and default of the horizontal position and size. The default width depends on
// which command carries the window: "SDH", "SHW" or neither.
void binning_group::update_horizontal_ranges(const region_targets& t, const subarraylimits& limits, int32_t taps) {
  const vexa_camstate& c = m_context.camera;
  zyra_property& hpos = *t.hposTarget;
  zyra_property& hsize = *t.hsizeTarget;
  // When taps share the line, a window must consist of whole tap sections and start at 0. With a
  // width of 2048 and 2 taps, the smallest size and the step are both 1024, which leaves 1024 and
  // 2048 as sizes.
  if (taps > 0) {
    const int32_t width = limits.h_size.max;
    prop(prop_index::subarray_hpos).set_longrange(0, 0, 0);
    zyra_property& size = prop(prop_index::subarray_hsize);
    size.set_longrange(width / taps, width, width / taps);
    size.set_default(width);
    return;
  }
  // While "SDH" carries the window, the default of "SHO" does not apply and the position defaults
  // to 0. In the "AMD" mode 'L' the single commands count again, even if "SDH" is supported.
  const bool by_sdh = c.m_cmdSDH.is_supported() && !letter_is(c.m_cmdAMD, 'L');
  set_range_allviews(t.hpos, t.per_view(t.hpos), hpos, limits.h_position);
  m_context.view.set_default_allviews(&hpos, c.m_cmdSHO.is_readable() && !by_sdh ? c.m_cmdSHO.get_default() : 0);
  // The size range goes to the target alone, not to the two views: both views share one size, as
  // `apply_targets_to_commands` sends it, and differ just in position.
  set_range_from(hsize, limits.h_size);
  const int32_t step = limits.h_size.step;
  // The largest size is the fallback and stays if no case below replaces it.
  int32_t width = limits.h_size.max;
  if (by_sdh) {
    width = c.m_cmdSDH.get_default(cmd_SDHV::first_size);
  } else if (!c.m_cmdSHW.is_readable()) {
    // Without "SHW" the sensor's width is the default, held to the largest size the limits permit.
    width = std::min(c.m_sensorWidth, limits.h_size.max);
  } else if (step == 0 || c.m_cmdSHW.get_default() % step == 0) {
    width = c.m_cmdSHW.get_default();
  }
  set_size_default(hsize, width);
}

// The vertical counterpart of `update_horizontal_ranges`, without the tap case. The first
// condition that holds decides the default height, so the order of the tests is also their
// priority.
void binning_group::update_vertical_ranges(const region_targets& t, const subarraylimits& limits) {
  const vexa_camstate& c = m_context.camera;
  viewgrab& view = m_context.view;
  zyra_property& vpos = *t.vposTarget;
  zyra_property& vsize = *t.vsizeTarget;
  set_range_allviews(t.vpos, t.per_view(t.vpos), vpos, limits.v_position);
  const bool by_sdv = c.m_cmdSDV.is_supported() && !letter_is(c.m_cmdAMD, 'L');
  view.set_default_allviews(&vpos, c.m_cmdSVO.is_readable() && !by_sdv ? c.m_cmdSVO.get_default() : 0);
  set_range_from(vsize, limits.v_size);
  int32_t height = limits.v_size.max;
  // The first-view size of "SDV" counts here only in a multi-view mode with a channel count of 0;
  // otherwise the choice falls to "LVW", then to "SVW".
  if (view.is_multiview() && c.m_cmdSDV.is_readable() && c.m_channelCount == 0) {
    height = c.m_cmdSDV.get_default(cmd_SDHV::first_size);
  } else if (c.m_cmdLVW.is_supported()) {
    height = c.m_cmdLVW.get_adjustedvalue();
  } else if (!c.m_cmdSVW.is_readable()) {
    height = c.m_sensorHeight;
  } else if (view.uses_defaultsize()) {
    // If "SVW" is readable but the view does not use default sizes, no branch applies and the
    // height stays at the largest size.
    height = c.m_cmdSVW.get_default();
  }
  set_size_default(vsize, height);
}

// Models that take a window only while SUBARRAY MODE is "OFF" show it read-only while "ON"; and a
// size whose largest value is no multiple of the largest binning is not clamped to its range.
void binning_group::update_writable_while_off(const region_targets& t) {
  const vexa_camstate& c = m_context.camera;
  if (c.m_areaOptionBits.has(area_option::subarray_only_when_off)) {
    // On the first build the answer comes from the capability that `update_subarray_mode_value`
    // starts the mode with; later it comes from the mode itself.
    const bool locked = is_initial_build() ? c.m_capFlags.has(capability::subarray_mode_on) : subarray_on();
    const auto apply = [locked](zyra_property& property) {
      if (locked) {
        property.remove_attribute(prop_attr::writable);
      } else {
        property.add_attribute(prop_attr::writable);
      }
    };
    // Only table properties are switched; on models with copies the writable bits of that axis are
    // left alone.
    if (!t.hpos.exist()) {
      apply(prop(prop_index::subarray_hpos));
      apply(prop(prop_index::subarray_hsize));
    }
    if (!t.vpos.exist()) {
      apply(prop(prop_index::subarray_vpos));
      apply(prop(prop_index::subarray_vsize));
    }
  }
  const zyra_property& binning = prop(prop_index::binning);
  if (!binning.is_writable()) return;
  const auto largest = static_cast<int64_t>(binning.get_max());
  // A largest binning below 1 would make the remainder below undefined or meaningless.
  if (largest < 1) return;
  for (zyra_property* size : {t.hsizeTarget, t.vsizeTarget}) {
    // With a largest binning of 8, a largest size of 2044 leaves a remainder of 4 and loses its
    // clamp, while 2048 leaves none and keeps it.
    if (static_cast<int64_t>(size->get_max()) % largest != 0) size->disable_range_clamp();
  }
}

// A camera that names no sensor has position and size ranges that hold no value: the host cannot
// write them. Nothing gives the writable bit back on a later pass, so a camera with a sensor keeps
// it through a range that is empty only for a while.
void binning_group::lock_empty_ranges(const region_targets& t) {
  const vexa_camstate& c = m_context.camera;
  if (c.m_sensorWidth > 0 && c.m_sensorHeight > 0) return;
  for (zyra_property* target : {t.hposTarget, t.hsizeTarget, t.vposTarget, t.vsizeTarget}) {
    // A smallest value above the largest marks a range that holds no value.
    if (target->get_min() > target->get_max()) target->remove_attribute(prop_attr::writable);
  }
}

// Runs on each pass, so the ranges of these properties follow the present ranges of "SVO", "SVW"
// and "SVB".
void binning_group::update_partial_area_attributes() {
  const vexa_camstate& c = m_context.camera;
  if (is_in(c.m_typeCode, k_partialAreaTypes)) {
    zyra_property& count = prop(prop_index::number_of_partial_area);
    count.set_attribute(prop_attr::readable);
    // One area is the sole value, so the count can be read but not set;
    // `take_subarray_from_camera` fills in the 1.
    count.set_longrange(1, 1, 0);
    for (auto [index, cmd] : {std::pair{prop_index::partial_area_vpos, &c.m_cmdSVO},
                              std::pair{prop_index::partial_area_vsize, &c.m_cmdSVW}}) {
      zyra_property& property = prop(index);
      property.set_attribute(k_binning_settable);
      property.clear_accessflags();
      set_command_range(property, *cmd);
    }
  }
  if (is_in(c.m_typeCode, k_slitHeightTypes)) {
    zyra_property& slit = prop(prop_index::sensor_mode_slit_height);
    slit.set_attribute(k_binning_settable);
    slit.clear_accessflags();
    set_command_range(slit, c.m_cmdSVB);
  }
}

// Builds the shift-ROI properties from the letters and ranges of their commands. It runs on the
// first build alone; a property whose command is missing is not touched and so drops out of the
// later effect and value steps unless it is readable for another reason.
void binning_group::update_shiftroi_attributes(const region_targets& t) {
  const vexa_camstate& c = m_context.camera;
  if (c.m_cmdSRM.is_readable()) {
    zyra_property& mode = prop(prop_index::shiftroi_mode);
    mode.clear_valuelist();
    std::vector<int32_t> modes;
    // Several letters can stand for one shown mode: 'F' or 'N' for off, 'O' or 'V' for vertical.
    // Testing each pair together enters the mode once, even if the camera offers both letters.
    if (offers(c.m_cmdSRM, 'F') || offers(c.m_cmdSRM, 'N')) modes.push_back(propvalue::shiftroi_mode::off);
    if (offers(c.m_cmdSRM, 'O') || offers(c.m_cmdSRM, 'V')) modes.push_back(propvalue::shiftroi_mode::vertical);
    if (offers(c.m_cmdSRM, 'H')) modes.push_back(propvalue::shiftroi_mode::horizontal);
    if (offers(c.m_cmdSRM, 'B')) modes.push_back(propvalue::shiftroi_mode::both);
    // A single mode leaves the host nothing to choose, so it is shown read-only. The modes are
    // gathered first because their number decides the attribute.
    mode.set_attribute(modes.size() == 1 ? k_binning_shown : k_binning_settable);
    mode.clear_accessflags();
    for (int32_t m : modes) mode.add_listvalue(m);
  }
  for (auto [index, cmd] : {std::pair{prop_index::shiftroiv_frame_number, &c.m_cmdSRN},
                            std::pair{prop_index::shiftroiv_shift_value, &c.m_cmdSRS}}) {
    if (!cmd->is_supported()) continue;
    zyra_property& property = prop(index);
    property.set_attribute(k_binning_settable);
    set_command_range(property, *cmd);
    property.set_default(cmd->get_default());
    property.clear_accessflags();
  }
  if (c.m_cmdSRD.is_supported()) {
    zyra_property& direction = prop(prop_index::shiftroiv_direction);
    if (!t.direction.exist()) {
      direction.set_attribute(k_binning_settable);
      direction.clear_accessflags();
    } else {
      zyra_property& single = *t.direction.single;
      single.set_attribute(k_binning_shown);
      single.clear_valuelist();
      single.add_listvalue(propvalue::shiftroiv_direction::forward);
      single.set_value(propvalue::shiftroiv_direction::forward);
      for_each_copy(t.direction, [this](zyra_property& copy) {
        m_context.view.set_attribute_allviews(&copy, k_binning_settable.value(), true, false);
      });
      const std::array<zyra_property*, 3> listed = {t.direction.both, t.direction.first, t.direction.second};
      // The elements of the two views get a list only if the combined copy really spans more than
      // one view.
      const bool elements = t.direction.both != nullptr && t.direction.both->get_view_count() > 1;
      for (zyra_property* copy : listed) {
        if (copy == nullptr || (copy != t.direction.both && !elements)) continue;
        copy->clear_valuelist();
        copy->add_listvalue(propvalue::shiftroiv_direction::forward);
        copy->add_listvalue(propvalue::shiftroiv_direction::backward);
      }
    }
  }
  if (c.m_cmdSRT.is_supported()) {
    zyra_property& times = prop(prop_index::shiftroiv_shift_times);
    times.set_attribute(k_binning_settable);
    set_command_range(times, c.m_cmdSRT);
    // The default is the command's value at this moment, not its own default as for the two
    // parameters above.
    times.set_default(c.m_cmdSRT.get_adjustedvalue());
    times.clear_busyflag();
  }
}

// The shift ROI takes effect only in the window mode "AMD" 'W', and its parameters only while a
// shift is chosen.
void binning_group::update_shiftroi_effect(const region_targets& t) {
  const vexa_camstate& c = m_context.camera;
  const bool window = letter_is(c.m_cmdAMD, 'W');
  zyra_property& mode = prop(prop_index::shiftroi_mode);
  if (mode.is_readable()) mode.set_effective(window);
  // The readability test stands before `get_int`, so a model without a shift mode counts as not
  // shifting.
  const bool shifting = window && mode.is_readable() && mode.get_int() != propvalue::shiftroi_mode::off;
  for (size_t index :
       {prop_index::shiftroiv_frame_number, prop_index::shiftroiv_shift_value, prop_index::shiftroiv_shift_times}) {
    zyra_property& property = prop(index);
    if (property.is_readable()) property.set_effective(shifting);
  }
  if (t.direction.exist()) {
    const bool single = !c.m_optionBits.has(output_option::normal_as_split_view) &&
                        value_of(prop_index::sensor_mode) != propvalue::sensor_mode::split_view;
    zyra_property* target = single ? t.direction.single : t.direction.both;
    if (target != nullptr) target->set_effective(shifting);
  } else if (zyra_property& direction = prop(prop_index::shiftroiv_direction); direction.is_readable()) {
    direction.set_effective(shifting);
  }
}

// Brings the camera's values into the properties, as the reverse of the letter table in
// `update_shiftroi_attributes`. Properties that are not readable are skipped.
void binning_group::update_shiftroi_values(const region_targets& t) {
  const vexa_camstate& c = m_context.camera;
  zyra_property& mode = prop(prop_index::shiftroi_mode);
  if (mode.is_readable()) {
    const int32_t letter = c.m_cmdSRM.get_effectivevalue();
    // Off is also the answer for 'F', 'N' and any letter not tested below.
    int32_t shown = propvalue::shiftroi_mode::off;
    if (letter == 'B') shown = propvalue::shiftroi_mode::both;
    if (letter == 'H') shown = propvalue::shiftroi_mode::horizontal;
    if (letter == 'O' || letter == 'V') shown = propvalue::shiftroi_mode::vertical;
    mode.set_value(shown);
  }
  for (auto [index, cmd] : {std::pair{prop_index::shiftroiv_frame_number, &c.m_cmdSRN},
                            std::pair{prop_index::shiftroiv_shift_value, &c.m_cmdSRS},
                            std::pair{prop_index::shiftroiv_shift_times, &c.m_cmdSRT}}) {
    zyra_property& property = prop(index);
    if (property.is_readable()) property.set_value(cmd->get_adjustedvalue());
  }
  if (!prop(prop_index::shiftroiv_direction).is_readable() || !t.direction.exist()) return;
  const view_direction_pair pair =
      directions_of_letter(c.m_cmdSRD.get_effectivevalue(),
                           {propvalue::shiftroiv_direction::forward, propvalue::shiftroiv_direction::forward});
  // One value must stand for both views: backward with backward shows backward, but forward with
  // backward shows forward.
  show_view_directions(t.direction, pair, pair.differ() ? propvalue::shiftroiv_direction::forward : pair.first, false);
}

// At open SUBARRAY MODE starts as the model says; a model that starts "ON" shows the window of
// the axis that the mode crops.
void binning_group::update_subarray_mode_value(const region_targets& t) {
  const vexa_camstate& c = m_context.camera;
  zyra_property& mode = prop(prop_index::subarray_mode);
  const bool on = c.m_capFlags.has(capability::subarray_mode_on);
  mode.set_value(on ? propvalue::off_on::on : propvalue::off_on::off);
  // The requested value starts equal to the shown one, so that opening leaves no difference
  // between the two.
  mode.set_aux_value(mode.get_value());
  if (!on) return;
  // With a line interval the mode crops columns alone; with an external point trigger it crops
  // lines alone; otherwise it crops both. `point` excludes `lines`, so the two special cases
  // cannot meet.
  const bool lines = c.uses_lineinterval();
  const bool point = !lines && value_of(prop_index::trigger_source) == propvalue::trigger_source::external &&
                     value_of(prop_index::trigger_active) == propvalue::trigger_active::point;
  t.hposTarget->set_effective(!point);
  t.hsizeTarget->set_effective(!point);
  t.vposTarget->set_effective(point || !lines);
  t.vsizeTarget->set_effective(point || !lines);
}

// At open the window is what the camera reads now, less the margins it adds.
void binning_group::take_subarray_from_camera(const region_targets& t) {
  const vexa_camstate& c = m_context.camera;
  readoutarea area{};
  // If the area cannot be read, the targets keep the values they already have.
  if (c.get_readout_area(area)) {
    t.hposTarget->set_value(area.hpos);
    t.vposTarget->set_value(area.vpos);
    // The camera reports the margins as part of the area: a readout width of 2080 with a margin of
    // 32 shows as 2048.
    t.hsizeTarget->set_value(area.hsize - c.get_hmargin());
    t.vsizeTarget->set_value(area.vsize - c.get_vmargin());
    // The requested horizontal values follow, because `align_for_extra_pixel_type` computes from
    // them and not from the shown values.
    t.hposTarget->set_aux_value(t.hposTarget->get_value());
    t.hsizeTarget->set_aux_value(t.hsizeTarget->get_value());
  }
  if (is_in(c.m_typeCode, k_partialAreaTypes)) {
    // Replaces the height taken from the readout area above, so it must come after it.
    t.vsizeTarget->set_value(partial_area_height(c));
    prop(prop_index::number_of_partial_area).set_value(1);
    prop(prop_index::partial_area_vpos).set_value(c.m_cmdSVO.get_adjustedvalue());
    prop(prop_index::partial_area_vsize).set_value(c.m_cmdSVW.get_adjustedvalue());
  }
  if (c.m_typeCode == k_typeSlitHeightValue) {
    prop(prop_index::sensor_mode_slit_height).set_value(c.m_cmdSVB.get_adjustedvalue());
  }
  // This step comes last because, on models with this option, the single commands overrule the
  // values set above. No margin is subtracted here, and the requested values stay as they were.
  if (!c.m_readbackFlags.has(readback_option::subarray_readback)) return;
  for (auto [target, cmd] : {std::pair{t.vposTarget, &c.m_cmdSVO}, std::pair{t.vsizeTarget, &c.m_cmdSVW},
                             std::pair{t.hposTarget, &c.m_cmdSHO}, std::pair{t.hsizeTarget, &c.m_cmdSHW}}) {
    if (cmd->is_readable()) target->set_value(cmd->get_adjustedvalue());
  }
}

// A format that counts pixels in pairs takes the requested window onto its steps.
void binning_group::align_for_extra_pixel_type(const region_targets& t) {
  if (!m_context.view.has_extrapixeltype()) return;
  // Windows with a position or size of their own for each view are left unaligned.
  if (t.per_view(t.hpos) || t.per_view(t.hsize)) return;
  zyra_property& hpos = *t.hposTarget;
  zyra_property& hsize = *t.hsizeTarget;
  // The position goes down and the size up: with steps of 4, a request of 6 and 1022 becomes 4 and
  // 1024. Rounding starts from the requested values, so repeated passes do not drift.
  hpos.set_value(static_cast<double>(
      align_down(static_cast<int64_t>(hpos.get_aux_value()), static_cast<int64_t>(hpos.get_step()))));
  hsize.set_value(static_cast<double>(
      align_up(static_cast<int64_t>(hsize.get_aux_value()), static_cast<int64_t>(hsize.get_step()))));
}

// The window into the commands, vertically first; what the camera refuses shows at the next flush.
// Once open, a camera whose SUBARRAY MODE is OFF reads its full frame, whatever window the
// properties keep for the next time it is ON.
void binning_group::apply_targets_to_commands(const region_targets& t) {
  const group_context& context = m_context;
  // During the first build the properties go out as they are, without asking the mode.
  const bool window = is_initial_build() || subarray_on();
  // With the mode "OFF", a kept window at 512 with size 1024 and a default of 2048 is sent as 0
  // and 2048, while the properties themselves do not change.
  const auto pos = [window](const zyra_property& target) { return window ? target.get_int() : 0; };
  const auto size = [window](const zyra_property& target) {
    return window ? target.get_int() : static_cast<int32_t>(target.get_default());
  };
  if (t.per_view(t.vpos)) {
    // The two views have their own positions but share one height, hence the same number twice
    // below. Each axis decides for itself whether it is split.
    const int32_t height = size(*t.vsizeTarget);
    apply_split_subarray_v(context, pos(*t.vpos.first), pos(*t.vpos.second), height, height).ignore();
  } else {
    apply_subarray_v(context, pos(*t.vposTarget), size(*t.vsizeTarget)).ignore();
  }
  if (t.per_view(t.hpos)) {
    const int32_t width = size(*t.hsizeTarget);
    apply_split_subarray_h(context, pos(*t.hpos.first), pos(*t.hpos.second), width, width).ignore();
  } else {
    apply_subarray_h(context, pos(*t.hposTarget), size(*t.hsizeTarget)).ignore();
  }
}

// Must run after the targets have their final state, since it is that state which the table takes
// over.
void binning_group::copy_back(const region_targets& t) {
  const auto copy = [](zyra_property& table, const zyra_property* in_use) {
    // `find_targets` falls back to the table property when a copy is missing; the second test then
    // avoids copying it onto itself.
    if (in_use != nullptr && in_use != &table) table.copy_attributes(*in_use, true);
  };
  if (t.hpos.exist()) {
    copy(prop(prop_index::subarray_hpos), t.hposTarget);
    copy(prop(prop_index::subarray_hsize), t.hsizeTarget);
  }
  if (t.vpos.exist()) {
    copy(prop(prop_index::subarray_vpos), t.vposTarget);
    copy(prop(prop_index::subarray_vsize), t.vsizeTarget);
  }
  if (t.direction.exist()) {
    // Here the "AMD" letter picks the copy, not `dual` as for the window; a missing copy leaves
    // the table property unchanged.
    copy(prop(prop_index::shiftroiv_direction),
         letter_is(m_context.camera.m_cmdAMD, 'W') ? t.direction.both : t.direction.single);
  }
}

// Decides which window, slit and partial area properties take effect in the present mode. It finds
// the targets itself, so it needs no prepared state from the caller.
void binning_group::update_subarray_effective() {
  const vexa_camstate& c = m_context.camera;
  const int32_t mode = m_context.view.get_sensor_mode();
  const bool lines = c.uses_lineinterval();
  const bool point = !lines && value_of(prop_index::trigger_source) == propvalue::trigger_source::external &&
                     value_of(prop_index::trigger_active) == propvalue::trigger_active::point;
  // During the first build nothing counts as "ON" yet; `update_subarray_mode_value` marks the
  // window effective for a model that starts "ON".
  const bool on = !is_initial_build() && subarray_on();
  const region_targets t = find_targets();
  // Table property and target are both marked, because on models with copies they are two objects.
  // Horizontal values lose their effect under a point trigger, vertical ones under a line
  // interval.
  for (auto [index, target, effective] : {std::tuple{prop_index::subarray_hpos, t.hposTarget, on && !point},
                                          std::tuple{prop_index::subarray_hsize, t.hsizeTarget, on && !point},
                                          std::tuple{prop_index::subarray_vpos, t.vposTarget, on && !lines},
                                          std::tuple{prop_index::subarray_vsize, t.vsizeTarget, on && !lines}}) {
    prop(index).set_effective(effective);
    target->set_effective(effective);
  }
  const zyra_property& sensor_mode = prop(prop_index::sensor_mode);
  // The slit height is touched only on models whose sensor mode knows a slit mode; elsewhere its
  // state stays as it is. The partial area below follows the same rule.
  if (sensor_mode.is_validvalue(propvalue::sensor_mode::slit) ||
      sensor_mode.is_validvalue(propvalue::sensor_mode::slit_line)) {
    prop(prop_index::sensor_mode_slit_height)
        .set_effective(mode == propvalue::sensor_mode::slit || mode == propvalue::sensor_mode::slit_line);
  }
  if (sensor_mode.is_validvalue(propvalue::sensor_mode::partial_area)) {
    const bool partial = mode == propvalue::sensor_mode::partial_area;
    prop(prop_index::partial_area_vpos).set_effective(partial);
    prop(prop_index::partial_area_vsize).set_effective(partial);
  }
}

}  // namespace zyra
