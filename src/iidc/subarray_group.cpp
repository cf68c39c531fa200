// The binning and subarray group, and the readout-speed group: what the camera offers at the
// current binning, the subarray written to the camera (the bridge's rectangle block, or the
// two-view registers), and the readout speeds.
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "base/model_match.h"
#include "iidc/iidc_groups.h"
#include "viewcore/device_values.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/property_publishing.h"
#include "viewcore/toolkit/setter_guard.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

// A row with k_choice can be read but not set. Axes without a step, and the positions under ROI
// switching, get it in place of k_selectable.
constexpr flags<prop_attr> k_choice = prop_attr::readable | prop_attr::needs_device;
constexpr flags<prop_attr> k_selectable = k_choice | prop_attr::writable;
constexpr int32_t k_subarrayOff = 1;
constexpr int32_t k_subarrayOn = 2;
// A binning property value of 100 or more packs two factors in decimal: 204 is horizontal 2 and
// vertical 4. A smaller value such as 4 is the factor for both directions. The key that
// binning_factors() splits is packed by 16-bit halves instead.
constexpr int32_t k_codeBase = 100;
constexpr int32_t k_independentOn = 2;

constexpr uint32_t k_lowHalf = 0xFFFF;

// A new binning or subarray reshapes the frame: its exposure range, gains, timing, format and the
// camera's status all follow.
constexpr flags<prop_group> k_frameChanges = prop_group::exposure | prop_group::contrast_gain | prop_group::subarray |
                                             prop_group::timing | prop_group::image_format | prop_group::system;

// The horizontal and vertical factors of a binning code: the vertical in the low half, the
// horizontal in the high half when the two differ. Each at least 1.
std::pair<int32_t, int32_t> binning_factors(int32_t code) {
  // Working unsigned keeps the shift below from dragging a sign bit along. 0x00020004 gives {2,
  // 4}, 0x00000004 gives {4, 4}, and 0 gives {1, 1}, so callers can divide by either factor.
  const auto word = static_cast<uint32_t>(code);
  const int32_t down = std::max(static_cast<int32_t>(word & k_lowHalf), 1);
  const int32_t high = static_cast<int32_t>(word >> 16);
  return {high > 0 ? high : down, down};
}

// Positions and sizes take their bounds from the size limits. With a size step of 4 and a maximum
// of 2048, sizes run from 4 to 2048 and positions from 0 to 2044, which leaves room for the
// smallest window at the last position. A size step of 0 pins the size at its maximum and the
// position at 0. An axis whose own step is 0 is published without the writable attribute.
void publish_axis(zyra_property& property, const int_limits& positions, const int_limits& sizes, bool isSize,
                  bool effective) {
  const double step = isSize ? sizes.step : positions.step;
  const double min = isSize ? (sizes.step != 0 ? sizes.step : sizes.max) : 0;
  const double max = isSize ? sizes.max : (sizes.step != 0 ? sizes.max - sizes.step : 0);
  publish_range(property, {.min = min, .max = max, .step = step},
                {.attributes = step != 0 ? k_selectable : k_choice,
                 .access = capture_access::none,
                 .initial = isSize ? sizes.max : 0,
                 .effective = effective});
}

}  // namespace

// Attributes come before values, so ranges and choices are in place when the values are filled in.
// The copies for the views come last because they mirror the main rows.
void iidc_binning_group::update(const group_changes& changes) {
  viewiidc& view = m_view;
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  if (!values && !attributes) return;
  // Until the sensor-mode group has read the camera, the mode the view keeps counts.
  constexpr int32_t k_areaMode = 1;
  const std::optional<int32_t> readMode = readable_int(view.m_properties, prop_index::sensor_mode);
  const int32_t mode = readMode.value_or(view.m_driverWord);
  // The rows take effect in the modes that read an area: the view says which, once it knows.
  const bool area = (readMode ? view.is_sensormode_area() : mode == k_areaMode) || view.is_splitview();
  if (attributes) {
    view.update_binning_choices(true).ignore();  // a failed inquiry leaves the offered binnings
    subarraylimits limits{};
    int32_t horizontal = 0;
    int32_t vertical = 0;
    // When the limits cannot be had, the subarray rows keep what was published before, and the
    // values below are still refreshed.
    if (view.get_subarray_limits(limits, horizontal, vertical).succeeded()) {
      zyra_property& subarrayMode = view.property_at(prop_index::subarray_mode);
      // The mode is forced to off during initialisation alone. Later passes publish just the
      // attributes, so a host's choice of on survives a change of binning.
      if (view.is_initialising()) {
        const std::array<int32_t, 2> offAndOn{k_subarrayOff, k_subarrayOn};
        publish_list(subarrayMode, offAndOn, {.attributes = k_selectable, .access = capture_access::none});
        subarrayMode.set_value(k_subarrayOff);
      } else {
        publish_attributes(subarrayMode, {.attributes = k_selectable, .access = capture_access::none});
      }
      // Read after the block above, so the rows start as not effective during initialisation. The
      // vertical rows need an area mode or split view as well.
      const bool on = subarrayMode.get_int() == k_subarrayOn;
      const bool roiSwitching = view.is_sensormode_roiswitching();
      publish_axis(view.property_at(prop_index::subarray_hpos), limits.h_position, limits.h_size, false, on);
      publish_axis(view.property_at(prop_index::subarray_vpos), limits.v_position, limits.v_size, false, on && area);
      publish_axis(view.property_at(prop_index::subarray_hsize), limits.h_position, limits.h_size, true, on);
      publish_axis(view.property_at(prop_index::subarray_vsize), limits.v_position, limits.v_size, true, on && area);
      // This has to follow publish_axis(), which may have made the positions writable; here they
      // go back to read-only.
      if (roiSwitching) {
        for (uint32_t index : {prop_index::subarray_hpos, prop_index::subarray_vpos}) {
          publish_attributes(view.property_at(index), {.attributes = k_choice, .access = capture_access::none});
        }
      }
      if (view.has_view_copies()) publish_view_copies(limits, on && area);
    }
  }
  if (!values) return;
  zyra_property& binning = view.property_at(prop_index::binning);
  if (view.is_initialising()) {
    // Outside the area mode the binning starts at 1, and it is set before the current binning is
    // asked for below.
    if (mode != k_areaMode) binning.set_value(1);
    std::array<int32_t, 4> rect{};
    if (view.m_grabber->getblock_item2007043(&rect).succeeded()) {
      int32_t hb = 1;
      int32_t vb = 1;
      view.get_currentbinning(hb, vb);
      // The bridge's rectangle counts binned pixels and the properties count unbinned ones: a left
      // edge of 100 at horizontal binning 2 is stored as 200.
      view.property_at(prop_index::subarray_hpos).set_value(rect[0] * hb);
      view.property_at(prop_index::subarray_vpos).set_value(rect[1] * vb);
      view.property_at(prop_index::subarray_hsize).set_value(rect[2] * hb);
      view.property_at(prop_index::subarray_vsize).set_value(rect[3] * vb);
    }
  } else if (view.m_viewModelFlags2.has(iidc_view_flag2::binning_code)) {
    // The two factor rows follow the combined value: 204 shows 2 and 4, while 2 shows 2 in both.
    const int32_t value = binning.get_int();
    view.property_at(prop_index::binning_horz).set_value(value >= k_codeBase ? value / k_codeBase : value);
    view.property_at(prop_index::binning_vert).set_value(value >= k_codeBase ? value % k_codeBase : value);
  }
  if (view.has_view_copies()) copy_into_active_set();
}

// The set in use: the two-view copies in split view, the single-view ones otherwise.
iidc_binning_group::active_set iidc_binning_group::active() const {
  const bool split = m_view.is_splitview();
  // The pointer picked may be null when the view lacks that copy, so users of the set test it
  // before they write through it.
  const auto pick = [split](const iidc_view_copies& copies) { return split ? copies.both : copies.single; };
  return {.hpos = pick(m_view.view_copies(iidc_view_copy::subarray_hpos)),
          .vpos = pick(m_view.view_copies(iidc_view_copy::subarray_vpos)),
          .vsize = pick(m_view.view_copies(iidc_view_copy::subarray_vsize)),
          .split = split};
}

void iidc_binning_group::publish_view_copies(const subarraylimits& limits, bool effective) {
  viewiidc& view = m_view;
  const iidc_view_copies hpos = view.view_copies(iidc_view_copy::subarray_hpos);
  const iidc_view_copies vpos = view.view_copies(iidc_view_copy::subarray_vpos);
  const iidc_view_copies vsize = view.view_copies(iidc_view_copy::subarray_vsize);
  // The attribute word is handed out once, during initialisation; later calls renew ranges, effect
  // and defaults. The list mixes copies that may be absent, hence the null test.
  if (view.is_initialising()) {
    for (zyra_property* copy : {hpos.single, hpos.both, hpos.first, hpos.second, vpos.single, vpos.both, vpos.first,
                                vpos.second, vsize.single, vsize.both}) {
      if (copy != nullptr) view.set_attribute_allviews(copy, k_selectable.value(), true, true);
    }
  }
  const active_set set = active();
  const auto range = [effective](zyra_property* copy, const int_limits& axis) {
    if (copy == nullptr) return;
    copy->set_range(axis.min, axis.max, axis.step);
    copy->set_effective(effective);
  };
  range(set.hpos, limits.h_position);
  range(set.vpos, limits.v_position);
  range(set.vsize, limits.v_size);
  // The separate corners of the two views matter in split view alone. There is no such pair for
  // the height, because both views share one.
  if (set.split) {
    for (zyra_property* element : {hpos.first, hpos.second}) range(element, limits.h_position);
    for (zyra_property* element : {vpos.first, vpos.second}) range(element, limits.v_position);
  }
  // The defaults describe the full height from the origin: positions 0 and the largest vertical
  // size.
  view.set_default_allviews(set.hpos, 0);
  view.set_default_allviews(set.vpos, 0);
  view.set_default_allviews(set.vsize, limits.v_size.max);
}

// Mirrors the three main rows into the set that active() picks. The separate corners of view 1 and
// view 2 are not in that set, so they keep their own values.
void iidc_binning_group::copy_into_active_set() {
  viewiidc& view = m_view;
  const active_set set = active();
  const std::array<std::pair<zyra_property*, uint32_t>, 3> copies{{{set.hpos, prop_index::subarray_hpos},
                                                                   {set.vpos, prop_index::subarray_vpos},
                                                                   {set.vsize, prop_index::subarray_vsize}}};
  for (const auto& [copy, index] : copies) {
    if (copy == nullptr) continue;
    // The attribute word, range and value; the copy keeps its own per-view bookkeeping.
    const zyra_property& main = view.property_at(index);
    copy->set_attribute(main.get_attribute());
    copy->set_range(main.get_min(), main.get_max(), main.get_step());
    copy->set_value(main.get_value(), 0, true);
  }
}

result iidc_binning_group::set(zyra_property& property, int32_t option, double value) {
  switch (property.get_id()) {
    case prop_id::subarray_hpos:
    case prop_id::subarray_vpos:
    case prop_id::subarray_hsize:
    case prop_id::subarray_vsize:
      // The four window values are checked here, before set_subarray_property() touches anything.
      // The mode and the binnings run the same three checks inside their own methods.
      if (const result writable = check_writable(property); writable.failed()) return writable;
      if (const result valid = check_valid_onto_range(property, value); valid.failed()) return valid;
      if (const result idle = check_idle(m_view); idle.failed()) return idle;
      return set_subarray_property(property, option, value);
    case prop_id::subarray_mode:
      return set_subarray_mode(property, value);
    default:
      ZYRA_TRY(set_binning(property, value));
      // This step also runs when set_binning() succeeded without writing, as for an unchanged
      // value or a combined view that is capturing.
      return m_view.after_readout_change();
  }
}

result iidc_binning_group::set_subarray_mode(zyra_property& property, double value) {
  if (const result writable = check_writable(property); writable.failed()) return writable;
  if (const result valid = check_valid_onto_range(property, value); valid.failed()) return valid;
  if (const result idle = check_idle(m_view); idle.failed()) return idle;
  // No rectangle is written in this method. The mode is stored before the groups are raised,
  // because update() reads it back to decide whether the subarray rows take effect.
  property.set_value(value);
  m_view.m_changes.raise(k_frameChanges);
  return m_view.after_readout_change();
}

// A rectangle the rules reject stays stored: hosts set the four values one at a time. A value the
// camera refuses goes back, in the property and in its per-view copies. Under an orientation the
// host's window has already been turned into these device values, which is what brought us here:
// only the view's own subarray step runs, never the turn again, which would write them once more.
result iidc_binning_group::set_subarray_property(zyra_property& property, int32_t option, double value) {
  viewiidc& view = m_view;
  if (const result applied = view.viewbase::apply_subarray(); applied.failed()) {
    view.m_changes.raise(prop_group::subarray);
    return applied;
  }
  // The old values must be recorded before the first set_value(), for the property here and for
  // each copy in the loop, or restore() would have nothing to go back to.
  kept_values kept;
  kept.keep(property);
  property.set_value(value);
  for (zyra_property* copy : addressed_copies(property, option)) {
    kept.keep(*copy);
    copy->set_value(value);
  }
  // Neither writer takes the new value as an argument. It reaches the rectangle through the stored
  // properties, which is why they are changed first.
  const result written = view.is_splitview() ? write_split_views() : write_single_view();
  // This result comes from the rectangle rules, or from the field check in
  // write_dualview_subarray(), which runs before its first register write. The new value stays and
  // no group is raised.
  if (written.code() == ZYRAERR_INVALIDSUBARRAY) return written;
  if (written.failed()) {
    kept.restore();
    view.m_changes.raise(prop_group::subarray);
    return written;
  }
  // A write to one view's corner may have made the views differ, so the shared copies are brought
  // up to date after the write has succeeded.
  refresh_two_view_values();
  zyra_property& bundle = view.property_at(prop_index::framebundle_mode);
  // A new window puts the frame bundle back to mode 1. It goes through the bundle group's own
  // set(), so that group does its usual work, and a failure there does not undo the subarray.
  if (bundle.is_writable() && bundle.get_int() != 1) {
    if (iidc_group* bundles = view.group(iidc_slot::frame_bundle)) bundles->set(bundle, 0, 1).ignore();
  }
  view.m_changes.raise(k_frameChanges);
  // The new window moves the readout: the corner readout and the trigger register's pacing follow.
  return view.after_readout_change();
}

// The copies a write reaches: in split view the addressed view's corner (both views for view 0)
// or the two-view height; else the single-view copy.
std::vector<zyra_property*> iidc_binning_group::addressed_copies(const zyra_property& property, int32_t option) const {
  std::vector<zyra_property*> copies;
  // An empty list is a normal answer: the caller then changes the main property alone. The
  // horizontal size ends the same way, since block_of() knows no copy for it.
  if (!m_view.has_view_copies()) return copies;
  const auto block_of = [](uint32_t id) -> std::optional<iidc_view_copy> {
    if (id == prop_id::subarray_hpos) return iidc_view_copy::subarray_hpos;
    if (id == prop_id::subarray_vpos) return iidc_view_copy::subarray_vpos;
    if (id == prop_id::subarray_vsize) return iidc_view_copy::subarray_vsize;
    return std::nullopt;
  };
  const std::optional<iidc_view_copy> block = block_of(property.get_id());
  if (!block) return copies;
  const iidc_view_copies set = m_view.view_copies(*block);
  if (!m_view.is_splitview()) {
    if (set.single != nullptr) copies.push_back(set.single);
    return copies;
  }
  if (*block == iidc_view_copy::subarray_vsize) {
    if (set.both != nullptr) copies.push_back(set.both);
    return copies;
  }
  // The view number sits in its own bit field of option; the mask drops the other bits and the
  // shift brings it down to a plain number.
  const int32_t view =
      static_cast<int32_t>((static_cast<uint32_t>(option) & prop_id_bits::view) >> prop_id_bits::view_shift);
  // View 0 reaches both corners, view 1 or 2 just its own, and any other number reaches none.
  for (int32_t which : {1, 2}) {
    if ((view == 0 || view == which) && set.of_view(which) != nullptr) copies.push_back(set.of_view(which));
  }
  return copies;
}

result iidc_binning_group::write_single_view() {
  iidc_rect rect;
  // A rectangle the rules reject stops here, so the camera keeps its present window.
  if (!m_view.calc_subarray_rect(rect)) return ZYRAERR_INVALIDSUBARRAY;
  return m_view.write_subarray(rect);
}

// Nothing is written when the registers hold the rectangles already.
result iidc_binning_group::write_split_views() {
  viewiidc& view = m_view;
  iidc_split_rect split;
  if (!view.calc_splitview_rect(split)) return ZYRAERR_INVALIDSUBARRAY;
  // One key serves the read and the write, so the rectangles compared below are in the same binned
  // units.
  const int32_t key = view.current_binning_key();
  std::array<int32_t, 2> first{};
  std::array<int32_t, 2> second{};
  int32_t width = 0;
  int32_t height = 0;
  // A failed read is not an error here: the comparison counts as different and the rectangles are
  // written.
  if (view.read_dualview_subarray(key, first, second, width, height).succeeded() &&
      first == std::array<int32_t, 2>{split.lefts[0], split.tops[0]} &&
      second == std::array<int32_t, 2>{split.lefts[1], split.tops[1]} && width == split.width &&
      height == split.height) {
    return ZYRA_OK;
  }
  return view.write_dualview_subarray(key, {split.lefts[0], split.tops[0]}, {split.lefts[1], split.tops[1]},
                                      split.width, split.height);
}

// The two-view copy shows view 1's value, and marks that the views differ.
void iidc_binning_group::refresh_two_view_values() {
  for (iidc_view_copy block : {iidc_view_copy::subarray_hpos, iidc_view_copy::subarray_vpos}) {
    const iidc_view_copies set = m_view.view_copies(block);
    if (set.both == nullptr || set.first == nullptr || set.second == nullptr) continue;
    // With view 1 at 0 and view 2 at 512, the shared copy shows 0 and its flag is set; once both
    // hold the same value the flag clears.
    set.both->set_value(set.first->get_value(), 0, true);
    set.both->set_extra_flag(set.first->get_value() != set.second->get_value());
  }
}

// Keeps the value in force and the requested one side by side, since the two can differ. The entry
// points at the property, which must outlive this record.
void iidc_binning_group::kept_values::keep(zyra_property& property) {
  entries.push_back({.property = &property, .value = property.get_value(), .requested = property.get_aux_value()});
}

void iidc_binning_group::kept_values::restore() {
  for (const entry& kept : entries) {
    kept.property->set_value(kept.value, 0, true);
    kept.property->set_aux_value(kept.requested, true);
  }
}

result iidc_binning_group::set_binning(zyra_property& property, double value) {
  viewiidc& view = m_view;
  if (const result writable = check_writable(property); writable.failed()) return writable;
  if (const result valid = check_valid_onto_range(property, value); valid.failed()) return valid;
  if (const result idle = check_idle(view); idle.failed()) return idle;
  // An unchanged value ends here, before the camera is written or a group is raised.
  if (value == property.get_value()) return ZYRA_OK;
  // Armed before the value changes, so that an error return below puts the old value back. Each
  // path that means to keep the new value has to dismiss it first.
  value_rollback undo{property};
  property.set_value(value);
  if (view.m_parentView != nullptr && parent_is_capturing()) {
    // The combined view writes the camera when its own capture ends.
    undo.dismiss();
    return ZYRA_OK;
  }
  const bool independent = readable_equals(view.m_properties, prop_index::binning_independent, k_independentOn);
  switch (property.get_id()) {
    case prop_id::binning: {
      // While independent binning is on, the uniform value is stored and announced but no key is
      // written; the pair in the two factor rows governs the camera.
      if (independent) break;
      const int32_t whole = static_cast<int32_t>(value);
      // The value is split before the key is built: 204 gives hb 2 and vb 4, and 4 gives 4 for
      // both.
      const int32_t hb = whole >= k_codeBase ? whole / k_codeBase : whole;
      const int32_t vb = whole >= k_codeBase ? whole % k_codeBase : whole;
      ZYRA_TRY(view.m_grabber->set_item20070f2(iidc_binning_key(hb, vb)));
      // Runs after the camera has taken the key, so a refused binning moves none of the dependent
      // settings.
      after_binning_key(whole);
      if (view.m_modelVariant != 0 && hb != vb) write_binned_subarray(hb, vb).ignore();  // the next capture writes it
      break;
    }
    case prop_id::binning_independent:
      ZYRA_TRY(write_independent_key(static_cast<int32_t>(value) == k_independentOn));
      break;
    case prop_id::binning_horz:
    case prop_id::binning_vert:
      // The factor just stored is picked up again by write_independent_key(), which reads both
      // rows. With independent binning off, the factor is merely stored for later.
      if (independent) ZYRA_TRY(write_independent_key(true));
      break;
    case prop_id::digitalbinning_horz:
    case prop_id::digitalbinning_vert: {
      // Digital binning writes no binning key. Its effect reaches the camera through a freshly
      // calculated rectangle, and a rejected one rolls the factor back.
      iidc_rect rect;
      if (!view.calc_subarray_rect(rect)) return ZYRAERR_INVALIDSUBARRAY;
      ZYRA_TRY(view.write_subarray(rect));
      break;
    }
    default:
      return ZYRAERR_NOTSUPPORT;
  }
  undo.dismiss();
  view.m_changes.raise(k_frameChanges);
  return ZYRA_OK;
}

// The caller must have checked that there is a parent. A status that cannot be read counts as not
// capturing, so the binning is then written at once. Ready counts as capturing just as busy does.
bool iidc_binning_group::parent_is_capturing() {
  int32_t status = 0;
  if (m_view.m_parentView->get_capturestatus(status, true).failed()) return false;
  return status == capture_status_busy || status == capture_status_ready;
}

// What a new binning key moves besides the frame.
void iidc_binning_group::after_binning_key(int32_t binning) {
  viewiidc& view = m_view;
  if (view.m_statusRegister != 0) view.m_changes.raise(prop_group::system);
  // Sets the data type already in use once more, now under the new binning; a failure does not
  // stop the binning change.
  if (view.m_modelFlags.has(iidc_model_flag::colour_sensor)) view.set_datatype(view.m_datatype).ignore();
  if (readable_value(view.m_properties, prop_index::sensor_mode_line_bundle_height)) {
    view.m_changes.raise(prop_group::sensor_mode);
  }
  constexpr int32_t k_normalCapture = 1;
  // The test takes the whole binning value, so 204 counts as binned just as 2 does, and the
  // capture mode drops to normal. Binning 1 leaves it alone.
  if (view.m_captureStateFlags.has(capture_state_flag::capturemode_without_imageproc) && binning != 1) {
    view.property_at(prop_index::capture_mode).set_value(k_normalCapture);
    view.m_changes.raise(prop_group::corrections);
  }
}

// The binned subarray block of the model variant: the binning pair and the rectangle the rules
// give, or the whole binned frame when they give none.
result iidc_binning_group::write_binned_subarray(int32_t hb, int32_t vb) {
  viewiidc& view = m_view;
  iidc_rect rect;
  if (!view.calc_subarray_rect(rect)) {
    const std::optional<std::pair<int32_t, int32_t>> size = view.get_bridge_imagesize(iidc_binning_key(hb, vb));
    // If the bridge gives no size either, the rectangle shrinks to the factors themselves: hb 2
    // and vb 4 give 2 by 4 at the origin.
    rect = {.left = 0, .top = 0, .width = size ? size->first : hb, .height = size ? size->second : vb};
  }
  return view.m_grabber->setblock_item20072d3(hb, vb, rect.left, rect.top, rect.width, rect.height);
}

// BINNING INDEPENDENT and its two factors: the model variant switches its CCD block between the
// uniform and the independent mode; the other cameras write the key of the pair, "Z50120" with the
// subarray realigned to whole vertical bins first.
result iidc_binning_group::write_independent_key(bool on) {
  viewiidc& view = m_view;
  // The factors come from the properties, so the caller stores a new one before calling. The floor
  // of 1 matters because vb is a divisor in the realignment below.
  const int32_t hb = on ? std::max(current_int(view.m_properties, prop_index::binning_horz), 1)
                        : std::max(current_int(view.m_properties, prop_index::binning), 1);
  const int32_t vb = on ? std::max(current_int(view.m_properties, prop_index::binning_vert), 1) : hb;
  if (view.m_modelVariant != 0) {
    constexpr int32_t k_uniformMode = 1;
    constexpr int32_t k_independentMode = 128;
    const int32_t speed = current_int(view.m_properties, prop_index::readout_speed);
    // The mode and the readout speed travel in one block, so the current speed is sent along with
    // the new mode. The mode goes first, and the pair and its rectangle follow for the independent
    // mode alone.
    ZYRA_TRY(view.m_grabber->setblock_item200071f3(on ? k_independentMode : k_uniformMode, speed, 0, 0));
    if (on) ZYRA_TRY(write_binned_subarray(hb, vb));
    return ZYRA_OK;
  }
  if (on && match_model_pattern(view.m_model, "Z50120*")) {
    zyra_property& top = view.property_at(prop_index::subarray_vpos);
    zyra_property& height = view.property_at(prop_index::subarray_vsize);
    // The top is rounded down and the end rounded up, so the aligned window still covers the one
    // asked for. With vb 4, top 10 and height 21, first is 8, end is 31 and lines is (31 - 8 + 3)
    // / 4 * 4 = 24, which covers rows 8 to 31.
    const int32_t first = top.get_int() / vb * vb;
    const int32_t end = top.get_int() + height.get_int();
    const int32_t lines = (end - first + vb - 1) / vb * vb;
    // The requested value is moved together with the value in force, so the two agree after the
    // alignment.
    top.set_aux_value(first);
    top.set_value(first, 0, true);
    height.set_aux_value(lines);
    height.set_value(lines, 0, true);
  }
  return view.m_grabber->set_item20070f2(iidc_binning_key(hb, vb));
}

// ---- Writing the subarray ----

result viewiidc::write_subarray(const iidc_rect& rect) {
  // In split view the rectangle passed in is not used; both corners and the shared size are
  // calculated afresh from the stored values.
  if (is_splitview()) {
    iidc_split_rect split;
    if (!calc_splitview_rect(split)) return ZYRAERR_INVALIDSUBARRAY;
    int32_t hb = 1;
    int32_t vb = 1;
    get_currentbinning(hb, vb);
    return write_dualview_subarray(iidc_binning_key(hb, vb), {split.lefts[0], split.tops[0]},
                                   {split.lefts[1], split.tops[1]}, split.width, split.height);
  }
  ZYRA_TRY(m_grabber->setblock_item2007043(rect.left, rect.top, rect.width, rect.height));
  return ZYRA_OK;
}

// The registers count unbinned sensor pixels, the vertical positions from the far edge. A failed
// write puts back what the registers held before.
result viewiidc::write_dualview_subarray(int32_t binningCode, std::array<int32_t, 2> position1,
                                         std::array<int32_t, 2> position2, int32_t width, int32_t height) {
  if (!m_modelFlags2.has(iidc_model_flag2::two_views)) return ZYRAERR_NOTSUPPORT;
  const auto [across, down] = binning_factors(binningCode);
  // Callers pass binned units. A negative position is first raised to 0, then scaled: 100 at
  // factor 2 becomes 200.
  for (std::array<int32_t, 2>* position : {&position1, &position2}) {
    (*position)[0] = std::max((*position)[0], 0) * across;
    (*position)[1] = std::max((*position)[1], 0) * down;
  }
  width *= across;
  height *= down;
  int32_t sensorHeight = 0;
  int32_t kept1 = 0;
  int32_t kept2 = 0;
  int32_t sizeWord = 0;  // read only to know the camera answers: both corners are written first
  // The four reads come before the first write. If one fails, nothing has changed yet, and the two
  // corner words are at hand for undoing a later failure.
  ZYRA_TRY(m_grabber->read_register(iidc_register::two_view_height, &sensorHeight));
  ZYRA_TRY(m_grabber->read_register(iidc_register::view1_corner, &kept1));
  ZYRA_TRY(m_grabber->read_register(iidc_register::view2_corner, &kept2));
  ZYRA_TRY(m_grabber->read_register(iidc_register::two_view_size, &sizeWord));
  const int32_t rows = sensorHeight & static_cast<int32_t>(k_lowHalf);
  // Turns a distance from the near edge into one from the far edge. With 2048 rows, a top of 100
  // and a height of 400, the field is 2048 - 100 - 400 = 1548.
  const int32_t far1 = rows - position1[1] - height;
  const int32_t far2 = rows - position2[1] - height;
  // A negative field would spill into the position half of the word.
  if (far1 < 0 || far2 < 0 || position1[0] < 0 || position2[0] < 0 || width < 0 || height < 0) {
    return ZYRAERR_INVALIDSUBARRAY;
  }
  // The horizontal part goes into the high half and the vertical part into the low half: a left
  // edge of 256 with a far distance of 1548 packs to 0x0100060C.
  const auto word = [](int32_t high, int32_t low) {
    return static_cast<int32_t>((uint32_t(high) << 16) | uint32_t(low));
  };
  ZYRA_TRY(m_grabber->write_register(iidc_register::view1_corner, word(position1[0], far1)));
  if (const result written = m_grabber->write_register(iidc_register::view2_corner, word(position2[0], far2));
      written.failed()) {
    m_grabber->write_register(iidc_register::view1_corner, kept1).ignore();  // the camera keeps the old view 1 then
    return written;
  }
  if (const result written = m_grabber->write_register(iidc_register::two_view_size, word(width, height));
      written.failed()) {
    // Both corners were written by now, so both go back. The results of putting them back are
    // ignored, so the caller gets the error that started it.
    m_grabber->write_register(iidc_register::view1_corner, kept1).ignore();
    m_grabber->write_register(iidc_register::view2_corner, kept2).ignore();
    return written;
  }
  // Comes last, after the three registers have taken their new words: the bridge's rectangle block
  // is given -1 in all four fields instead of a rectangle.
  ZYRA_TRY(m_grabber->setblock_item2007043(-1, -1, -1, -1));
  return ZYRA_OK;
}

// The inverse of write_dualview_subarray(): it unpacks the words, turns the vertical positions
// round and divides by the binning. The outputs are filled after the four reads have succeeded, so
// a failed read leaves them untouched.
result viewiidc::read_dualview_subarray(int32_t binningCode, std::array<int32_t, 2>& position1,
                                        std::array<int32_t, 2>& position2, int32_t& width, int32_t& height) {
  if (!m_modelFlags2.has(iidc_model_flag2::two_views)) return ZYRAERR_NOTSUPPORT;
  int32_t view1 = 0;
  int32_t view2 = 0;
  int32_t sensorHeight = 0;
  int32_t size = 0;
  ZYRA_TRY(m_grabber->read_register(iidc_register::view1_corner, &view1));
  ZYRA_TRY(m_grabber->read_register(iidc_register::view2_corner, &view2));
  ZYRA_TRY(m_grabber->read_register(iidc_register::two_view_height, &sensorHeight));
  ZYRA_TRY(m_grabber->read_register(iidc_register::two_view_size, &size));
  const auto high = [](int32_t word) { return static_cast<int32_t>(uint32_t(word) >> 16); };
  const auto low = [](int32_t word) { return static_cast<int32_t>(uint32_t(word) & k_lowHalf); };
  // The size is unpacked before the corners because the height is needed to turn them round: 2048
  // rows less a far distance of 1548 and a height of 400 gives a top of 100.
  width = high(size);
  height = low(size);
  const int32_t rows = low(sensorHeight);
  position1 = {high(view1), rows - low(view1) - height};
  position2 = {high(view2), rows - low(view2) - height};
  // Both factors are at least 1, so the divisions are defined. They drop any remainder: a top of
  // 101 at factor 2 reads as 50.
  const auto [across, down] = binning_factors(binningCode);
  for (std::array<int32_t, 2>* position : {&position1, &position2}) {
    (*position)[0] = std::max((*position)[0], 0) / across;
    (*position)[1] = std::max((*position)[1], 0) / down;
  }
  width /= across;
  height /= down;
  return ZYRA_OK;
}

// ---- Readout speed ----

void iidc_readout_speed_group::update(const group_changes& changes) {
  viewiidc& view = m_view;
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  if (!values && !attributes) return;
  int32_t count = 0;
  // Without a count of speeds the property is left alone, its value included.
  if (view.m_grabber->get_item20070a2(&count).failed()) return;
  zyra_property& speed = view.property_at(prop_index::readout_speed);
  if (attributes) {
    // One speed or none leaves nothing to choose, so the row is fixed at 1 and cannot be set.
    if (count <= 1) {
      publish_fixed(speed, 1, {.attributes = prop_attr::readable});
    } else if (view.m_modelFlags.has(iidc_model_flag::emccd_readout_speeds)) {
      constexpr int32_t k_ccdModeNormal = 1;
      constexpr int32_t k_fastMode = 13;
      int32_t minimum = 1;
      int32_t initial = 3;
      // The sensor mode is tested first, so in mode 13 the CCD mode plays no part and the speeds
      // start at 2. Otherwise a normal CCD mode cuts the count to 1, which the next test turns
      // into a fixed row.
      if (current_int(view.m_properties, prop_index::sensor_mode) == k_fastMode) {
        minimum = 2;
      } else if (readable_equals(view.m_properties, prop_index::ccd_mode, k_ccdModeNormal)) {
        count = 1;
        initial = 1;
      }
      if (count <= 1) {
        publish_fixed(speed, 1, {.attributes = prop_attr::readable});
      } else if (view.m_modelFlags4.has(iidc_model_flag4::readout_speeds_1_3)) {
        // Speed 2 is missing between the two, so the choices are published as a list marked
        // irregular rather than as a range with a step of 1.
        const std::array<int32_t, 2> oneAndThree{1, 3};
        publish_list(
            speed, oneAndThree,
            {.attributes = k_selectable | prop_attr::irregular, .access = capture_access::none, .initial = initial});
      } else {
        publish_range(speed, {.min = double(minimum), .max = double(count), .step = 1},
                      {.attributes = k_selectable, .access = capture_access::none, .initial = initial});
      }
    } else {
      int32_t initial = 1;
      view.m_grabber->get_readout_speed_max(&initial).ignore();  // without it the first speed
      publish_range(speed, {.min = 1, .max = double(count), .step = 1},
                    {.attributes = k_selectable, .access = capture_access::none, .initial = double(initial)});
    }
  }
  if (values) {
    int32_t current = 0;
    // Filled in after the range above, so the value shown is the camera's own and not the initial
    // one just published.
    if (view.m_grabber->get_readout_speed(&current).succeeded()) speed.set_value(current);
  }
}

result iidc_readout_speed_group::set(zyra_property& property, int32_t, double value) {
  if (const result writable = check_writable(property); writable.failed()) return writable;
  // Too high a speed is lowered to the fastest offered instead of being refused: 5 with a maximum
  // of 3 becomes 3. This must come before the range check, which still judges values that are too
  // low.
  value = std::min(value, property.get_max());
  if (const result valid = check_valid_onto_range(property, value); valid.failed()) return valid;
  // The property follows once the camera has accepted the speed; on a failure neither the value
  // nor the dependent groups change.
  ZYRA_TRY(m_view.m_grabber->set_readout_speed(static_cast<int32_t>(value)));
  property.set_value(value);
  // A speed changes the readout, its timing and the temperature- and gain-dependent values.
  m_view.m_changes.raise(prop_group::exposure | prop_group::temperature | prop_group::contrast_gain |
                         prop_group::timing | prop_group::image_format | prop_group::system);
  return m_view.after_readout_change();
}

}  // namespace zyra
