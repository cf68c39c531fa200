// The end of a binning set on the split-view sensors (readout classes 33 and 34): the binning step
// that chooses between the two-view window "SMD" 'W' and the symmetric readout, the window sent
// again, the extraction that a subarray switches off, and the shift-ROI commands of class 33.
#include "vexa/commands/letter_tests.h"
#include "vexa/features/binning_group.h"
#include "vexa/features/subarray_commands.h"
#include "vexa/features/view_letter_pair.h"

namespace zyra {
namespace {

constexpr int32_t k_twoViews = 2;

bool at_default(const zyra_property* property) {
  return property != nullptr && property->get_value() == property->get_default();
}

}  // namespace

bool binning_group::is_multiline_property(const zyra_property& property) const {
  const zyra_property* first_start = &prop(prop_index::multiline_vpos);
  const zyra_property* first_height = &prop(prop_index::multiline_vsize);
  for (size_t j = 0; j < k_multiline_regions; ++j) {
    if (&property == &prop(prop_index::multiline_vpos + j) || &property == &prop(prop_index::multiline_vsize + j)) {
      return true;
    }
  }
  return &property == first_start || &property == first_height;
}

bool binning_group::is_shiftroi_count(const zyra_property& property) const {
  return &property == &prop(prop_index::shiftroiv_frame_number) ||
         &property == &prop(prop_index::shiftroiv_shift_value) || &property == &prop(prop_index::shiftroiv_shift_times);
}

// The full frame of a split sensor: both views at their default size, or one window that covers a
// half of the sensor from its edge or up to its centre line.
bool binning_group::is_split_full_frame() const {
  const vexa_camstate& c = m_context.camera;
  if (!subarray_on() || !c.m_capFlags.has(capability::full_frame_is_no_subarray)) return false;
  const region_targets t = find_targets();
  if (value_of(prop_index::number_of_view) == k_twoViews) {
    return at_default(t.hsize.exist() ? t.hsize.both : &prop(prop_index::subarray_hsize)) &&
           at_default(t.vsize.exist() ? t.vsize.both : &prop(prop_index::subarray_vsize));
  }
  const zyra_property* hsize = t.hsize.exist() ? t.hsize.single : &prop(prop_index::subarray_hsize);
  const zyra_property* vpos = t.vpos.exist() ? t.vpos.single : &prop(prop_index::subarray_vpos);
  const zyra_property* vsize = t.vsize.exist() ? t.vsize.single : &prop(prop_index::subarray_vsize);
  if (!at_default(hsize)) return false;
  if (at_default(vsize)) return true;
  if (value_of(prop_index::sensor_mode) == propvalue::sensor_mode::progressive) return false;
  const int64_t p = vpos->get_int();
  const int64_t s = vsize->get_int();
  const auto m = static_cast<int64_t>(vsize->get_max());
  return (p == 0 && s >= m / 2) || (p <= m / 2 && p + s == m);
}

// A window change needs the binning step only where "SMD" reads the other kind of frame.
bool binning_group::window_disagrees_with_smd() const {
  const vexa_camstate& c = m_context.camera;
  if (!subarray_on() || !c.m_capFlags.has(capability::full_frame_is_no_subarray)) return false;
  const bool full = is_split_full_frame();
  const bool two_view_letter = letter_is(c.m_cmdSMD, 'W');
  return full == two_view_letter;
}

// The binning factor and the readout letter: 'W' for a window on both views, 'S' binned, 'N'
// unbinned over the full frame.
result binning_group::run_split_binning_step(bool class34) {
  vexa_camstate& c = m_context.camera;
  command_execution& commands = m_context.commands;
  const bool windowed = subarray_on() && !is_split_full_frame();
  const bool two_view = windowed && offers(c.m_cmdSMD, 'W');
  const int32_t binning = value_of(prop_index::binning);
  if (binning != 1) {
    ZYRA_TRY(commands.set_command_value(c.m_cmdSPX, binning));
    ZYRA_TRY(commands.set_command_char(c.m_cmdSMD, two_view ? 'W' : 'S'));
  } else if (two_view) {
    ZYRA_TRY(commands.set_command_value(c.m_cmdSPX, 1));
    ZYRA_TRY(commands.set_command_char(c.m_cmdSMD, 'W'));
  } else if (offers(c.m_cmdSMD, 'N') && c.m_cmdSMD.needs_send('N')) {
    ZYRA_TRY(commands.execute_command(c.m_cmdSMD, c.m_cmdSMD.format_setvalue('N')));
    c.m_cmdSMD.store_value('N');
  }
  update_subarray_effective();
  return class34 ? resend_window34(windowed) : resend_window33(windowed);
}

result binning_group::resend_window34(bool windowed) {
  if (!windowed) return ZYRA_OK;
  const region_targets t = find_targets();
  if (t.per_view(t.vpos)) {
    const int32_t vsize = t.vsize.both != nullptr ? t.vsize.both->get_int() : value_of(prop_index::subarray_vsize);
    if (t.per_view(t.hpos)) {
      const int32_t hsize = t.hsize.both != nullptr ? t.hsize.both->get_int() : value_of(prop_index::subarray_hsize);
      ZYRA_TRY(apply_split_subarray_h(m_context, t.hpos.first->get_int(), t.hpos.second->get_int(), hsize, hsize));
    }
    return apply_split_subarray_v(m_context, t.vpos.first->get_int(), t.vpos.second->get_int(), vsize, vsize);
  }
  const auto single = [&](const view_copies& copies, size_t index) {
    return copies.exist() && copies.single != nullptr ? copies.single->get_int() : value_of(index);
  };
  ZYRA_TRY(apply_subarray_h(m_context, single(t.hpos, prop_index::subarray_hpos),
                            single(t.hsize, prop_index::subarray_hsize)));
  return apply_subarray_v(m_context, single(t.vpos, prop_index::subarray_vpos),
                          single(t.vsize, prop_index::subarray_vsize));
}

// Class 33 sends the window it reads, or the full frame: the vertical per view, then the
// horizontal, whose answer counts.
result binning_group::resend_window33(bool windowed) {
  const auto pick = [&](size_t index, bool size) {
    const zyra_property& p = prop(index);
    if (windowed && p.is_effective()) return p.get_int();
    return size ? static_cast<int32_t>(p.get_default()) : 0;
  };
  const region_targets t = find_targets();
  const int32_t vpos = pick(prop_index::subarray_vpos, false);
  const int32_t vsize = pick(prop_index::subarray_vsize, true);
  if (!t.vpos.exist()) {
    apply_subarray_v(m_context, vpos, vsize).ignore();
  } else if (!t.per_view(t.vpos)) {
    const int32_t size = t.vsize.single != nullptr ? t.vsize.single->get_int() : vsize;
    apply_subarray_v(m_context, t.vpos.single->get_int(), size).ignore();
  } else {
    const int32_t size = t.vsize.both != nullptr ? t.vsize.both->get_int() : vsize;
    apply_split_subarray_v(m_context, t.vpos.first->get_int(), t.vpos.second->get_int(), size, size).ignore();
  }
  return apply_subarray_h(m_context, pick(prop_index::subarray_hpos, false), pick(prop_index::subarray_hsize, true));
}

// The models that cannot extract from a window stop the extraction when the subarray goes on.
result binning_group::end_extraction() {
  vexa_camstate& c = m_context.camera;
  if (!c.m_areaOptionBits.has(area_option::no_extraction_with_subarray)) return ZYRA_OK;
  if (subarray_on() && value_of(prop_index::extraction_mode) == propvalue::off_on::on) {
    ZYRA_TRY(m_context.commands.set_command_char(c.m_cmdDXO, 'F'));
  }
  m_context.changes.raise(prop_group::data_reduction);
  return ZYRA_OK;
}

result binning_group::finish_split(const view_store& stored, bool class34) {
  vexa_camstate& c = m_context.camera;
  flags<prop_group> values =
      prop_group::exposure | prop_group::subarray | prop_group::timing | prop_group::image_format;
  flags<prop_group> attributes = prop_group::exposure | prop_group::subarray;
  if (c.m_extractionLines > 0) {
    values |= prop_group::data_reduction;
    attributes |= prop_group::data_reduction;
  }
  m_context.changes.raise(values, attributes);
  c.update_countranges();
  if (stored.element != nullptr) stored.property->copy_attributes(*stored.element, true);
  if (class34) return ZYRA_OK;
  return end_frame_bundle(true);
}

// ---- shift ROI of class 33 ----

result binning_group::send_shiftroi_mode(int32_t mode) {
  cmd_char& srm = m_context.camera.m_cmdSRM;
  int32_t letter = 'B';
  switch (mode) {
    case propvalue::shiftroi_mode::off:
      letter = offers(srm, 'N') ? 'N' : 'F';
      break;
    case propvalue::shiftroi_mode::vertical:
      letter = offers(srm, 'V') ? 'V' : 'O';
      break;
    case propvalue::shiftroi_mode::horizontal:
      letter = 'H';
      break;
    default:
      break;
  }
  return m_context.commands.set_command_char(srm, letter);
}

result binning_group::send_shiftroi_count(zyra_property& property, double value) {
  vexa_camstate& c = m_context.camera;
  cmd_long& cmd = &property == &prop(prop_index::shiftroiv_frame_number)  ? c.m_cmdSRN
                  : &property == &prop(prop_index::shiftroiv_shift_value) ? c.m_cmdSRS
                                                                          : c.m_cmdSRT;
  return m_context.commands.set_command_value(cmd, static_cast<int32_t>(value));
}

// A direction set for one view keeps the other view's direction that "SRD" holds now.
result binning_group::send_shiftroi_direction(int32_t option, double value) {
  vexa_camstate& c = m_context.camera;
  const int32_t view = view_of_option(option);
  const view_direction_pair present =
      directions_of_letter(c.m_cmdSRD.get_effectivevalue(),
                           {propvalue::shiftroiv_direction::backward, propvalue::shiftroiv_direction::backward});
  const view_direction_pair wanted = with_view_direction(present, view, static_cast<int32_t>(value));
  ZYRA_TRY(m_context.commands.set_command_char(c.m_cmdSRD, letter_of_directions(wanted)));
  const view_copies copies = view_copies_of(m_context, view_copy_block::shiftroiv_direction);
  if (copies.both != nullptr) {
    copies.both->set_value(wanted.differ() ? propvalue::shiftroiv_direction::forward : wanted.first);
    copies.both->set_extra_flag(wanted.differ());
  }
  return ZYRA_OK;
}

}  // namespace zyra
