// The readout classes whose binning set differs from the common path: independent binning through
// "SHB" and "SVB" (classes 10 and 11), the "SMD"/"NMD" letter pairs (class 20), and the split-view
// sensors that read two views with a window each (classes 33 and 34).
#include "vexa/commands/letter_tests.h"
#include "vexa/features/binning_group.h"
#include "vexa/features/subarray_commands.h"

namespace zyra {
namespace {

// Turns a changed readout property into camera commands for sensors with their own binning rules.
// The entry points set_class10, set_class20 and set_split_class compare the new value with the
// stored one, store it, and only then send, because the sending helpers read the window and
// binning back from the properties. If a send fails, the old value is put back and the error
// returned. The split path adds stages: store_for_view writes the property or its per-view copies,
// set_split_property picks the commands, and a binning step, end_extraction and finish_split
// follow as the outcome asks.
constexpr int32_t k_classIndependentA = 10;
constexpr int32_t k_binningWindowed = 4;  // class 20: the binned window of "SMD" 'A'

// Cuts the fraction off towards zero, so 2.9 becomes 2.
int32_t whole(double value) { return static_cast<int32_t>(value); }

// The parameters are 64-bit so that adding two int32_t values cannot overflow. A window that ends
// exactly at the extent still fits: 100 + 50 against 150 is true.
bool fits(int64_t pos, int64_t size, int64_t extent) { return pos + size <= extent; }

}  // namespace

// Classes 10 and 11: "SHB"/"SVB" for independent binning, "SPX" for symmetric binning, and the
// "SMD" letter that names the form; nothing here raises the change masks.
result binning_group::set_class10(zyra_property& property, double value) {
  vexa_camstate& c = m_context.camera;
  // The two independent factors go straight to their own commands, ahead of the test for an
  // unchanged value, and leave the "SMD" letter as it is. The letter is chosen in send_class10,
  // which the other properties reach.
  if (&property == &prop(prop_index::binning_horz)) {
    return set_long_command_from_property(m_context.sends, property, 0, c.m_cmdSHB, value);
  }
  if (&property == &prop(prop_index::binning_vert)) {
    return set_long_command_from_property(m_context.sends, property, 0, c.m_cmdSVB, value);
  }
  if (property.get_value() == value) return ZYRA_OK;
  // Position and size are checked against the sensor only when the subarray is being switched on.
  // The check comes before the new value is stored, so a refusal leaves nothing to put back.
  if (&property == &prop(prop_index::subarray_mode) && whole(value) == propvalue::off_on::on &&
      (!fits(value_of(prop_index::subarray_hpos), value_of(prop_index::subarray_hsize), c.m_sensorWidth) ||
       !fits(value_of(prop_index::subarray_vpos), value_of(prop_index::subarray_vsize), c.m_sensorHeight))) {
    return ZYRAERR_INVALIDSUBARRAY;
  }
  const double old_value = property.get_value();
  // Must precede send_class10, which takes no value but reads mode, binning and window from the
  // properties. The old value is kept for the failure case.
  property.set_value(value);
  const result sent = send_class10(c.get_readout_class() == k_classIndependentA);
  if (sent.failed()) property.set_value(old_value);
  return sent;
}

// Chooses among four forms from the stored properties. Without a window or independent binning it
// is 'N' for binning 1, else "SPX" with 'S'. Otherwise the window goes out first, followed by 'A'
// when both factors are 1, or "SHB" and "SVB" with 'B'. The letter comes last in each branch, once
// the values it relies on have been accepted.
result binning_group::send_class10(bool class10) {
  vexa_camstate& c = m_context.camera;
  command_execution& commands = m_context.commands;
  const bool independent = value_of(prop_index::binning_independent) == propvalue::off_on::on;
  const int32_t binning = value_of(prop_index::binning);
  if (!subarray_on() && !independent) {
    if (binning == 1) {
      commands.store_command_char(c.m_cmdSMD, 'N');
      return ZYRA_OK;
    }
    ZYRA_TRY(commands.set_command_value(c.m_cmdSPX, binning));
    commands.store_command_char(c.m_cmdSMD, 'S');
    return ZYRA_OK;
  }
  const bool window = subarray_on();
  const zyra_property& hsize = prop(prop_index::subarray_hsize);
  const zyra_property& vsize = prop(prop_index::subarray_vsize);
  // Independent binning without a subarray also gets here; it then sends offset 0 with the default
  // sizes instead of the stored window. The vertical result is dropped, while a horizontal failure
  // ends the call.
  apply_subarray_v(m_context, window ? value_of(prop_index::subarray_vpos) : 0,
                   window ? vsize.get_int() : whole(vsize.get_default()))
      .ignore();
  ZYRA_TRY(apply_subarray_h(m_context, window ? value_of(prop_index::subarray_hpos) : 0,
                            window ? hsize.get_int() : whole(hsize.get_default())));
  // Symmetric binning inside a window is expressed through the independent commands: binning 2
  // gives "SHB" 2 and "SVB" 2 with the letter 'B'.
  const int32_t horizontal = independent ? value_of(prop_index::binning_horz) : binning;
  const int32_t vertical = independent ? value_of(prop_index::binning_vert) : binning;
  if (horizontal == 1 && vertical == 1) {
    // Class 11 also has its symmetric factor set to 1 before the letter 'A'; class 10 skips this.
    if (!class10) ZYRA_TRY(commands.set_command_value(c.m_cmdSPX, 1));
    commands.store_command_char(c.m_cmdSMD, 'A');
    return ZYRA_OK;
  }
  ZYRA_TRY(commands.set_command_value(c.m_cmdSHB, horizontal));
  ZYRA_TRY(commands.set_command_value(c.m_cmdSVB, vertical));
  commands.store_command_char(c.m_cmdSMD, 'B');
  return ZYRA_OK;
}

// Class 20 knows two readouts: the full frame ("SMD" 'N', "NMD" 'S') and the binned window
// ("SMD" 'A', "NMD" 'N').
result binning_group::set_class20(zyra_property& property, double value) {
  vexa_camstate& c = m_context.camera;
  command_execution& commands = m_context.commands;
  // Shared successful ending: it raises the change groups and refreshes the count ranges. An
  // unchanged value and a plain mode switch pass through it too, but a failed send does not.
  const auto done = [this, &c]() -> result {
    const flags<prop_group> both = prop_group::exposure | prop_group::subarray;
    m_context.changes.raise(both | prop_group::timing | prop_group::image_format, both);
    c.update_countranges();
    return ZYRA_OK;
  };
  if (property.get_value() == value) return done();
  const double old_value = property.get_value();
  property.set_value(value);
  // The mode is only stored here; no command goes out for it.
  if (&property == &prop(prop_index::subarray_mode)) return done();
  result sent = ZYRA_OK;
  if (&property == &prop(prop_index::subarray_hpos) || &property == &prop(prop_index::subarray_hsize)) {
    sent = apply_subarray_h(m_context, value_of(prop_index::subarray_hpos), value_of(prop_index::subarray_hsize));
  } else if (&property == &prop(prop_index::subarray_vpos) || &property == &prop(prop_index::subarray_vsize)) {
    sent = apply_subarray_v(m_context, value_of(prop_index::subarray_vpos), value_of(prop_index::subarray_vsize));
  } else if (value_of(prop_index::binning) == 1) {
    sent = commands.set_command_char(c.m_cmdSMD, 'N');
    if (sent.succeeded()) sent = commands.set_command_char(c.m_cmdNMD, 'S');
  } else if (value_of(prop_index::binning) == k_binningWindowed) {
    sent = commands.set_command_char(c.m_cmdSMD, 'A');
    if (sent.succeeded()) sent = commands.set_command_char(c.m_cmdNMD, 'N');
  } else {
    sent = ZYRAERR_INVALIDPARAM;
  }
  if (sent.failed()) {
    property.set_value(old_value);
    return sent;
  }
  return done();
}

// ---- classes 33 and 34: two views on one sensor ----

int32_t binning_group::view_of_option(int32_t option) {
  return static_cast<int32_t>((static_cast<uint32_t>(option) & prop_id_bits::view) >> prop_id_bits::view_shift);
}

// A set of one view writes that view's element; a set of view 0 writes the property and every
// per-view copy of its window, so that the copies in use, which the update copies back into the
// property, hold the new value too. The copies take it as their requested value as well: the host
// records its request in the property alone, and the update aligns the window of the copy in use
// from the copy's request.
binning_group::view_store binning_group::store_for_view(zyra_property& property, int32_t option, double value) {
  view_store stored{.property = &property};
  // Records the value and request of an object before overwriting them, so that restore can undo
  // the write. Missing copies are skipped. The property's own requested value is left alone, since
  // the host's request is recorded there.
  const auto write = [&stored, &property, value](zyra_property* object) {
    if (object == nullptr || stored.count == stored.objects.size()) return;
    stored.objects[stored.count++] = {
        .object = object, .old = object->get_value(), .oldRequested = object->get_aux_value()};
    object->set_value(value);
    if (object != &property) object->set_aux_value(value);
  };
  const int32_t view = view_of_option(option);
  const region_targets t = find_targets();
  // Stays null for a property without per-view copies, in which case only the property itself is
  // written.
  const view_copies* copies = nullptr;
  bool window = true;
  if (&property == &prop(prop_index::subarray_hpos)) copies = &t.hpos;
  if (&property == &prop(prop_index::subarray_vpos)) copies = &t.vpos;
  if (&property == &prop(prop_index::subarray_hsize)) copies = &t.hsize;
  if (&property == &prop(prop_index::subarray_vsize)) copies = &t.vsize;
  if (&property == &prop(prop_index::shiftroiv_direction)) {
    copies = &t.direction;
    window = false;  // the update shows the directions from "SRD"
  }
  // A view number counts only while the views have separate elements. Otherwise a set for view 1
  // or 2 falls through and is handled like one for view 0.
  if (copies != nullptr && t.per_view(*copies) && (view == 1 || view == 2)) {
    stored.element = view == 1 ? copies->first : copies->second;
    // Compared before the write, which would otherwise make the two values equal and hide the
    // change.
    stored.changed = stored.element->get_value() != value;
    write(stored.element);
    return stored;
  }
  stored.changed = property.get_value() != value;
  write(&property);
  if (copies == nullptr || !copies->exist()) return stored;
  if (window) {
    write(copies->single);
    write(copies->both);
  }
  write(copies->first);
  write(copies->second);
  return stored;
}

// Undoes the writes last to first. Should one object have been written twice, say 5 to 8 and then
// 8 again, the records hold 5 and 8, and going backwards ends on the true old value 5.
void binning_group::restore(const view_store& stored) {
  for (size_t n = stored.count; n > 0; --n) {
    const view_store::written& each = stored.objects[n - 1];
    each.object->set_value(each.old);
    if (each.object != stored.property) each.object->set_aux_value(each.oldRequested);
  }
}

// Runs the whole sequence for one set. The new value is stored first because the later steps read
// the properties, and a failure in the property's own commands, the binning step or end_extraction
// restores every object written.
result binning_group::set_split_class(zyra_property& property, int32_t option, double value, bool class34) {
  const view_store stored = store_for_view(property, option, value);
  if (!stored.changed) return ZYRA_OK;
  const split_outcome outcome = set_split_property(property, option, value, class34);
  if (outcome.sent.failed()) {
    restore(stored);
    return outcome.sent;
  }
  // Shift-ROI counts and directions are complete at this point and skip the binning step,
  // end_extraction and finish_split.
  if (outcome.finished) return ZYRA_OK;
  result sent = outcome.binning ? run_split_binning_step(class34) : result{ZYRA_OK};
  if (sent.succeeded()) sent = end_extraction();
  if (sent.failed()) {
    restore(stored);
    return sent;
  }
  return finish_split(stored, class34);
}

// What the property itself needs; `binning` asks for the binning step that follows.
binning_group::split_outcome binning_group::set_split_property(zyra_property& property, int32_t option, double value,
                                                               bool class34) {
  // These properties are refused with ZYRAERR_UNREACH, and the caller then takes back the value it
  // has already stored.
  if (&property == &prop(prop_index::binning_horz) || &property == &prop(prop_index::binning_vert) ||
      &property == &prop(prop_index::partial_area_vpos) || &property == &prop(prop_index::partial_area_vsize) ||
      &property == &prop(prop_index::number_of_multiline) || is_multiline_property(property)) {
    return {.sent = ZYRAERR_UNREACH};
  }
  const bool hpos = &property == &prop(prop_index::subarray_hpos);
  const bool vpos = &property == &prop(prop_index::subarray_vpos);
  const bool hsize = &property == &prop(prop_index::subarray_hsize);
  const bool vsize = &property == &prop(prop_index::subarray_vsize);
  if (hpos || vpos || hsize || vsize) {
    // The second argument says whether a position changed. Class 33 passes it for the vertical
    // axis alone, since its horizontal branch sends position and size together without looking at
    // it.
    split_outcome outcome{.sent = class34 ? set_split_window34(hpos || hsize, hpos || vpos)
                                          : set_split_window33(hpos || hsize, vpos)};
    // The binning step is requested only if the window commands succeeded and the window no longer
    // matches the "SMD" state.
    outcome.binning = outcome.sent.succeeded() && window_disagrees_with_smd();
    return outcome;
  }
  if (&property == &prop(prop_index::subarray_mode)) {
    return {.sent = set_split_mode(class34), .binning = true};
  }
  if (!class34) {
    if (&property == &prop(prop_index::shiftroi_mode)) return {.sent = send_shiftroi_mode(whole(value))};
    if (is_shiftroi_count(property)) return {.sent = send_shiftroi_count(property, value), .finished = true};
    if (&property == &prop(prop_index::shiftroiv_direction)) {
      return {.sent = send_shiftroi_direction(option, value), .finished = true};
    }
    if (&property == &prop(prop_index::digitalbinning_horz) || &property == &prop(prop_index::digitalbinning_vert)) {
      return {};
    }
  }
  // Everything not handled above lands here, binning included; for class 34 so do the shift-ROI
  // and digital binning properties.
  m_context.changes.raise(prop_group::system, no_groups);
  return {.binning = true};
}

// Class 34: a new position or size of one axis, per view where the views have their own windows.
result binning_group::set_split_window34(bool horizontal, bool position) {
  const region_targets t = find_targets();
  const view_copies& positions = horizontal ? t.hpos : t.vpos;
  zyra_property& pos = prop(horizontal ? prop_index::subarray_hpos : prop_index::subarray_vpos);
  zyra_property& size = prop(horizontal ? prop_index::subarray_hsize : prop_index::subarray_vsize);
  if (t.per_view(positions)) {
    const int32_t p1 = positions.first->get_int();
    const int32_t p2 = positions.second->get_int();
    const view_copies& sizes = horizontal ? t.hsize : t.vsize;
    // When the size changed, it is taken from the two-view copy if there is one; when a position
    // changed, the property's size applies.
    const zyra_property* size_copy = !position && sizes.both != nullptr ? sizes.both : &size;
    const int32_t s = size_copy->get_int();
    const auto limit = static_cast<int64_t>(!position && horizontal ? size_copy->get_max() : size.get_max());
    // With a limit of 1024, positions 0 and 600 and size 512 fail, as 600 + 512 = 1112. With the
    // subarray on this is an error. With it off the call succeeds without sending, so the host can
    // set position and size in any order; set_split_mode tests the window when it is switched on.
    if (!fits(p1, s, limit) || !fits(p2, s, limit)) return subarray_on() ? ZYRAERR_INVALIDSUBARRAY : ZYRA_OK;
    ZYRA_TRY(horizontal ? apply_split_subarray_h(m_context, p1, p2, s, s)
                        : apply_split_subarray_v(m_context, p1, p2, s, s));
    if (position) mark_views_differ(*positions.both, p1, p2);
    return ZYRA_OK;
  }
  const int32_t p = pos.get_int();
  const int32_t s = size.get_int();
  // A window that does not fit yet is only kept while the subarray is off. With the subarray on it
  // is passed to the apply call, whose result is returned.
  if (!subarray_on() && !fits(p, s, static_cast<int64_t>(size.get_max()))) return ZYRA_OK;
  return horizontal ? apply_subarray_h(m_context, p, s) : apply_subarray_v(m_context, p, s);
}

// Class 33: one horizontal window for both views; vertically per view.
result binning_group::set_split_window33(bool horizontal, bool position) {
  if (horizontal) {
    return apply_subarray_h(m_context, value_of(prop_index::subarray_hpos), value_of(prop_index::subarray_hsize));
  }
  const region_targets t = find_targets();
  const zyra_property& vsize = prop(prop_index::subarray_vsize);
  if (!t.per_view(t.vpos)) {
    const int32_t p = value_of(prop_index::subarray_vpos);
    const int32_t s = vsize.get_int();
    if (!subarray_on() && !fits(p, s, static_cast<int64_t>(vsize.get_max()))) return ZYRA_OK;
    return apply_subarray_v(m_context, p, s);
  }
  const int32_t p1 = t.vpos.first->get_int();
  const int32_t p2 = t.vpos.second->get_int();
  // Size and limit come from the same object here, the two-view copy after a size change and the
  // property after a position change.
  const zyra_property* size_copy = !position && t.vsize.both != nullptr ? t.vsize.both : &vsize;
  const int32_t s = size_copy->get_int();
  const auto limit = static_cast<int64_t>(size_copy->get_max());
  if (!fits(p1, s, limit) || !fits(p2, s, limit)) return subarray_on() ? ZYRAERR_INVALIDSUBARRAY : ZYRA_OK;
  ZYRA_TRY(apply_split_subarray_v(m_context, p1, p2, s, s));
  if (position) mark_views_differ(*t.vpos.both, p1, p2);
  return ZYRA_OK;
}

// The two-view copy shows the common value; its extra flag tells that the views differ.
void binning_group::mark_views_differ(zyra_property& both, int32_t first, int32_t second) {
  // The old flag is read before it is overwritten. If the views stood at 100 and 200 and the
  // second moves to 100, the copy takes 100 and the flag clears. While they differ, the copy's
  // value is left untouched.
  if (both.views_differ() && first == second) both.set_value(first);
  both.set_extra_flag(first != second);
}

// SUBARRAY MODE "ON" sends the window of each view, or the window folded about the centre line.
result binning_group::set_split_mode(bool class34) {
  vexa_camstate& c = m_context.camera;
  if (subarray_on()) {
    ZYRA_TRY(m_context.view.apply_subarray());
    const region_targets t = find_targets();
    const int32_t hpos = value_of(prop_index::subarray_hpos);
    const int32_t hsize = value_of(prop_index::subarray_hsize);
    const int32_t vpos = value_of(prop_index::subarray_vpos);
    const int32_t vsize = value_of(prop_index::subarray_vsize);
    // Each view has half the sensor's rows, so on a height of 2048 a view position of 600 with
    // size 512 is refused, because 1112 exceeds 1024.
    const int32_t half = c.m_sensorHeight / 2;
    if (t.per_view(t.vpos)) {
      const int32_t v1 = t.vpos.first->get_int();
      const int32_t v2 = t.vpos.second->get_int();
      // Only class 34 can have separate horizontal positions. In the other cases both views are
      // checked with the common one, and no horizontal command is sent in this branch.
      const bool hviews = class34 && t.per_view(t.hpos);
      const int32_t h1 = hviews ? t.hpos.first->get_int() : hpos;
      const int32_t h2 = hviews ? t.hpos.second->get_int() : hpos;
      // All four limits are tested before either axis is sent, so an invalid window changes
      // neither.
      if (!fits(h1, hsize, c.m_sensorWidth) || !fits(h2, hsize, c.m_sensorWidth) || !fits(v1, vsize, half) ||
          !fits(v2, vsize, half)) {
        return ZYRAERR_INVALIDSUBARRAY;
      }
      if (hviews) ZYRA_TRY(apply_split_subarray_h(m_context, h1, h2, hsize, hsize));
      ZYRA_TRY(apply_split_subarray_v(m_context, v1, v2, vsize, vsize));
    } else {
      // A single window is measured against the full height, not half, because it may cross the
      // centre line.
      if (!fits(hpos, hsize, c.m_sensorWidth) || !fits(vpos, vsize, c.m_sensorHeight)) return ZYRAERR_INVALIDSUBARRAY;
      ZYRA_TRY(send_single_window(class34, hpos, hsize, vpos, vsize));
    }
  }
  // This part runs whether the mode was switched on or off. A failure to update the grabber item
  // does not fail the mode change.
  if (prop(prop_index::attach_buffer_target).is_readable()) update_fullwidth_grabber_item(m_context).ignore();
  if (class34 && c.m_extractionLines > 0) m_context.changes.raise(prop_group::data_reduction);
  return ZYRA_OK;
}

// One window on a split sensor: as it stands in the line mode, else folded about the centre line.
result binning_group::send_single_window(bool class34, int32_t hpos, int32_t hsize, int32_t vpos, int32_t vsize) {
  vexa_camstate& c = m_context.camera;
  const bool line_mode = letter_is(c.m_cmdAMD, 'L');
  if (class34 && line_mode) {
    ZYRA_TRY(apply_subarray_h(m_context, hpos, hsize));
    return apply_subarray_v(m_context, vpos, vsize);
  }
  // Class 33 sends only the vertical window from here, in line mode as well as folded; hpos and
  // hsize are used for class 34 alone.
  if (line_mode) return apply_subarray_v(m_context, vpos, vsize);
  // Folding yields one offset per view and a single size that both views share.
  const folded_window folded = fold_about_centre(c.m_sensorHeight / 2, vpos, vsize);
  if (class34) {
    ZYRA_TRY(apply_split_subarray_h(m_context, hpos, hpos, hsize, hsize));
    return apply_split_subarray_v(m_context, folded.firstOffset, folded.secondOffset, folded.size, folded.size);
  }
  // If "SMD" does not offer 'W', nothing is sent and the call still succeeds.
  if (!offers(c.m_cmdSMD, 'W')) return ZYRA_OK;
  // The rectangle carries both offsets first, then the shared size twice, once for each view.
  return m_context.commands.set_command_rect(c.m_cmdSDV,
                                             {folded.firstOffset, folded.secondOffset, folded.size, folded.size});
}

}  // namespace zyra
