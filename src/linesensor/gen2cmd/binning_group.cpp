// The binning and subarray group of the command-set line sensor: the binning the camera offers
// outside its area and whole-lines readouts, the digital binning of `OM`, the subarray on the
// grabber's grid (or the fixed frame of the models that have one, split over the two units of a
// two-unit sensor), the calibration regions, and their writes.
#include "linesensor/gen2cmd/cmd_view.h"
#include "linesensor/gen2cmd/property_steps.h"
#include "viewcore/device_values.h"
#include "viewcore/toolkit/setter_guard.h"
#include "viewcore/toolkit/window_fit.h"

namespace zyra {

namespace {

namespace pi = prop_index;
using cmd2_props::k_checked_ro;
using cmd2_props::k_checked_rw;
using cmd2_props::mark_element;
using cmd2_props::set_word;
using cmd2_props::show;
namespace mode = propvalue::sensor_mode;

constexpr int32_t k_binning_steps[] = {2, 4, 8, 16};
constexpr int32_t k_on = propvalue::off_on::on;
constexpr int32_t k_off = propvalue::off_on::off;
constexpr int32_t k_dc_whole_lines = 3;
constexpr int32_t k_gm_line = 0;
constexpr int32_t k_gm_enable_started = 18;
constexpr int32_t k_sent_regions = 4;  // only the first calibration regions go to the camera when written
constexpr uint32_t k_binning_change_bits = 0x30004;
constexpr uint32_t k_specific_change_bits = 0x30404;
constexpr uint32_t k_subarray_change_bits = 0x20400;

void offer_list(zyra_property* property, const std::vector<int32_t>& values) {
  if (property == nullptr) return;
  set_word(property, values.size() > 1 ? k_checked_rw : k_checked_ro);
  property->set_valuelist(values);
}

void effective(zyra_property* property, bool on) {
  if (property != nullptr) property->set_effective(on);
}

void set_range(zyra_property* property, const int_limits& limits) {
  if (property != nullptr) property->set_longrange(limits.min, limits.max, limits.step);
}

}  // namespace

bool viewxline2cmd::is_multi_view() const {
  const xcmd2set& s = m_commands;
  return s.m_cmdMR2.is_present() || s.m_cmdGT3.is_present() || s.m_cmdBS4.is_present();
}

result viewxline2cmd::update_binning_group(const group_changes& changes) {
  if (changes.values.none() && changes.attributes.none()) return ZYRA_OK;
  if (is_model_308()) return update_binning_code308(m_commands, changes);
  return update_binning_general(m_commands, changes);
}

// The binning lists of a camera whose binning can be chosen; {1} each when it cannot.
void viewxline2cmd::offer_binning(const xcmd2set& set, bool selectable, bool by_requested_switch) {
  std::vector<int32_t> both{1};
  std::vector<int32_t> across;
  std::vector<int32_t> down;
  const cmd2_xBG2& pair = set.m_cmdBG2;
  // Directions binned alike offer no binning of their own.
  const bool per_direction = pair.is_present() && !pair.m_sameBinning;
  if (per_direction) across = down = {1};
  if (selectable) {
    for (int32_t b : k_binning_steps) {
      if (set.m_cmdBG.is_present()) {
        if (set.m_cmdBG.allows(b)) both.push_back(b);
      } else if (pair.is_present()) {
        if (pair.allows(b, 0) && pair.allows(b, 1)) both.push_back(b);
        if (per_direction && pair.allows(b, 0)) across.push_back(b);
        if (per_direction && pair.allows(b, 1)) down.push_back(b);
      }
    }
  }
  zyra_property* binning = prop(pi::binning);
  zyra_property* independent = prop(pi::binning_independent);
  zyra_property* horizontal = prop(pi::binning_horz);
  zyra_property* vertical = prop(pi::binning_vert);
  offer_list(binning, both);
  if (!across.empty()) offer_list(horizontal, across);
  if (!down.empty()) offer_list(vertical, down);
  if ((!across.empty() || !down.empty()) && independent != nullptr) {
    independent->clear_valuelist();
    const bool choice = across.size() > 1 || down.size() > 1;
    offer_list(independent, choice ? std::vector<int32_t>{k_off, k_on} : std::vector<int32_t>{k_off});
  }
  if (!selectable) {
    for (zyra_property* each : {binning, independent, horizontal, vertical}) effective(each, false);
    return;
  }
  if (independent != nullptr && independent->is_readable()) {
    effective(independent, true);
    const double shown = by_requested_switch ? independent->get_aux_value() : independent->get_value();
    const bool separate = truncated_int(shown) == k_on;
    effective(binning, !separate);
    effective(horizontal, separate);
    effective(vertical, separate);
  } else {
    effective(binning, true);
  }
}

// SUBARRAY HPOS and HSIZE of a two-unit sensor: one element per unit, made once.
void viewxline2cmd::offer_unit_subarray() {
  for (uint32_t index : {pi::subarray_hpos, pi::subarray_hsize}) {
    zyra_property* property = prop(index);
    if (property == nullptr) continue;
    const bool made = !property->elements().empty();
    for (const std::unique_ptr<zyra_property>& element : per_view(index, 2))
      if (!made) element->remove_attribute(prop_attr::writable);
  }
}

void viewxline2cmd::offer_subarray_limits(const xcmd2set& set) {
  subarraylimits limits{};
  int32_t horizontal = 0;
  int32_t vertical = 0;
  if (get_subarray_limits(limits, horizontal, vertical).failed()) return;
  set_range(prop(pi::subarray_hpos), limits.h_position);
  set_range(prop(pi::subarray_vpos), limits.v_position);
  set_range(prop(pi::subarray_hsize), limits.h_size);
  set_range(prop(pi::subarray_vsize), limits.v_size);
  if (is_multi_view()) {
    const auto positions = per_view(pi::subarray_hpos, 2);
    const auto sizes = per_view(pi::subarray_hsize, 2);
    for (int32_t unit = 1; unit <= std::max(1, set.m_units) && unit <= 2; ++unit) {
      subarraylimits half{};
      if (get_halfsubarray_limits(unit, half, 0, 0).failed()) continue;
      set_range(positions[static_cast<size_t>(unit - 1)].get(), half.h_position);
      set_range(sizes[static_cast<size_t>(unit - 1)].get(), half.h_size);
    }
  }
  if (m_opening) {
    const sensor_geometry geometry = set.get_sensor_geometry();
    for (auto [index, initial] :
         {std::pair{pi::subarray_hpos, geometry.x}, std::pair{pi::subarray_vpos, geometry.y},
          std::pair{pi::subarray_hsize, geometry.width}, std::pair{pi::subarray_vsize, geometry.height}})
      if (zyra_property* property = prop(index)) property->set_default(initial);
  }
}

void viewxline2cmd::offer_subarray_access(bool fixed_frame) {
  const std::array<uint32_t, 4> four{pi::subarray_hpos, pi::subarray_vpos, pi::subarray_hsize, pi::subarray_vsize};
  for (uint32_t index : four) set_word(prop(index), fixed_frame ? k_checked_ro : k_checked_rw);
  zyra_property* subarray = prop(pi::subarray_mode);
  set_word(subarray, fixed_frame ? k_checked_ro : k_checked_rw);
  if (subarray != nullptr)
    subarray->set_valuelist(fixed_frame ? std::vector<int32_t>{k_off} : std::vector<int32_t>{k_off, k_on});
  if (!fixed_frame && is_multi_view()) offer_unit_subarray();
}

void viewxline2cmd::show_subarray_effect(bool area) {
  const bool on = readable_equals(m_properties, pi::subarray_mode, k_on);
  effective(prop(pi::subarray_hpos), on);
  effective(prop(pi::subarray_hsize), on);
  effective(prop(pi::subarray_vpos), on && area);
  effective(prop(pi::subarray_vsize), on && area);
  if (!is_multi_view()) return;
  for (uint32_t index : {pi::subarray_hpos, pi::subarray_hsize})
    if (const zyra_property* property = prop(index))
      for (const std::unique_ptr<zyra_property>& element : property->elements()) element->set_effective(on);
}

// The subarray of a two-unit sensor as each unit sees it.
void viewxline2cmd::split_subarray(const xcmd2set& set) {
  show_unit_windows(prop(pi::subarray_hpos), prop(pi::subarray_hsize),
                    set.m_units > 0 ? set.m_width / set.m_units : set.m_width);
}

result viewxline2cmd::update_binning_general(xcmd2set& set, const group_changes& changes) {
  const bool area = set.is_area_mode();
  const bool fixed_frame = set.m_modelFlags.has(line_model_flag::fixed_frame);
  zyra_property* digital = prop(pi::digitalbinning_horz);
  zyra_property* method = prop(pi::digitalbinning_method);
  if (!changes.attributes.none()) {
    offer_binning(set, !area, true);
    if (set.m_cmdOM.is_present()) {
      if (m_opening) {
        set_word(digital, k_checked_rw);
        if (digital != nullptr) {
          digital->set_longrange(1, 2, 1);
          digital->set_default(1);
        }
        offer_list(method, {1});
      }
      effective(digital, !area);
      effective(method, !area && digital != nullptr && truncated_int(digital->get_value()) == 2);
    }
    if (m_opening) offer_subarray_access(fixed_frame);
    if (!fixed_frame) {
      offer_subarray_limits(set);
    } else if (m_opening) {
      set_range(prop(pi::subarray_hpos), {0, 0, 1});
      set_range(prop(pi::subarray_vpos), {0, 0, 1});
      set_range(prop(pi::subarray_hsize), {set.m_width, set.m_width, 1});
      set_range(prop(pi::subarray_vsize), {set.m_areaLines, set.m_areaLines, 1});
      for (auto [index, initial] :
           {std::pair{pi::subarray_hpos, 0}, std::pair{pi::subarray_vpos, 0},
            std::pair{pi::subarray_hsize, set.m_width}, std::pair{pi::subarray_vsize, set.m_areaLines}})
        if (zyra_property* property = prop(index)) property->set_default(initial);
    }
    show_subarray_effect(area);
  }
  if (changes.values.none()) return ZYRA_OK;
  if (m_opening) {
    show_start_binning(set);
    if (set.m_cmdOM.is_present()) {
      show(digital, set.m_cmdOM.current() == 0 ? 1 : 2);
      show(method, 1);
    }
    show_start_subarray(set, fixed_frame);
  }
  if (is_multi_view()) split_subarray(set);
  return ZYRA_OK;
}

void viewxline2cmd::show_start_binning(const xcmd2set& set) {
  if (set.m_cmdBG2.is_present()) {
    show(prop(pi::binning), 1);
    if (zyra_property* independent = prop(pi::binning_independent); independent && independent->is_readable())
      independent->set_value(k_off);
  } else if (set.m_cmdBG.is_present()) {
    show(prop(pi::binning), 1);
  }
}

void viewxline2cmd::show_start_subarray(const xcmd2set& set, bool fixed_frame) {
  const sensor_geometry geometry = set.get_sensor_geometry();
  const std::array<std::pair<uint32_t, int32_t>, 4> start =
      fixed_frame ? std::array<std::pair<uint32_t, int32_t>, 4>{{{pi::subarray_hpos, 0},
                                                                 {pi::subarray_vpos, 0},
                                                                 {pi::subarray_hsize, set.m_width},
                                                                 {pi::subarray_vsize, set.m_areaLines}}}
                  : std::array<std::pair<uint32_t, int32_t>, 4>{{{pi::subarray_hpos, geometry.x},
                                                                 {pi::subarray_vpos, geometry.y},
                                                                 {pi::subarray_hsize, geometry.width},
                                                                 {pi::subarray_vsize, geometry.height}}};
  for (auto [index, value] : start) {
    zyra_property* property = prop(index);
    if (property == nullptr) continue;
    property->set_value(value);
    if (fixed_frame) property->set_aux_value(value, true);
  }
}

result viewxline2cmd::update_binning_code308(xcmd2set& set, const group_changes& changes) {
  const int32_t now = get_sensor_mode();
  const bool selectable = now != mode::area && now != mode::whole_lines;
  const bool fixed_frame = set.m_modelFlags.has(line_model_flag::fixed_frame);
  zyra_property* digital = prop(pi::digitalbinning_horz);
  zyra_property* method = prop(pi::digitalbinning_method);
  // The frame a whole-lines readout sends: every stage of the window in one line.
  const bool stacked = set.m_cmdDC.is_present() && set.m_cmdDC.allows(k_dc_whole_lines);
  const bool lines_in_one =
      (set.m_cmdGM.current() == k_gm_line || set.m_cmdGM.current() == k_gm_enable_started) && set.whole_lines();
  const int32_t frame_width = lines_in_one ? saturated_int(int64_t{set.m_width} * set.m_areaLines) : set.m_width;
  const int32_t frame_lines = lines_in_one ? 1 : set.m_areaLines;
  if (!changes.attributes.none()) {
    offer_binning(set, selectable, false);
    if (set.m_cmdOM.is_present()) {
      if (m_opening) offer_list(method, {1});
      set_word(digital, selectable ? k_checked_rw : k_checked_ro);
      if (digital != nullptr) {
        digital->set_longrange(1, selectable ? 2 : 1, 1);
        digital->set_default(1);
      }
      effective(digital, selectable);
      effective(method, selectable && digital != nullptr && truncated_int(digital->get_value()) == 2);
    }
    if (m_opening) offer_subarray_access(fixed_frame);
    if (fixed_frame) {
      if (stacked) {
        if (m_opening) {
          for (uint32_t index : {pi::subarray_hpos, pi::subarray_vpos}) {
            set_range(prop(index), {0, 0, 1});
            if (zyra_property* property = prop(index)) property->set_default(0);
          }
        }
        set_range(prop(pi::subarray_hsize), {frame_width, frame_width, 1});
        set_range(prop(pi::subarray_vsize), {frame_lines, frame_lines, 1});
        if (zyra_property* hsize = prop(pi::subarray_hsize)) hsize->set_default(frame_width);
        if (zyra_property* vsize = prop(pi::subarray_vsize)) vsize->set_default(frame_lines);
      } else if (m_opening) {
        for (auto [index, limit] :
             {std::pair{pi::subarray_hpos, 0}, std::pair{pi::subarray_vpos, 0},
              std::pair{pi::subarray_hsize, set.m_width}, std::pair{pi::subarray_vsize, set.m_areaLines}}) {
          set_range(prop(index), {limit, limit, 1});
          if (zyra_property* property = prop(index)) property->set_default(limit);
        }
      }
    } else {
      offer_subarray_limits(set);
    }
    show_subarray_effect(now == mode::area);
    offer_calibration_regions(set);
  }
  if (changes.values.none()) return ZYRA_OK;
  if (m_opening) {
    show_start_binning(set);
    if (set.m_cmdOM.is_present()) show(method, 1);
    show_start_subarray(set, fixed_frame);
  }
  if (digital != nullptr && digital->is_readable()) digital->set_value(set.m_cmdOM.current() != 0 ? 2 : 1);
  if (fixed_frame && stacked) {
    show(prop(pi::subarray_hsize), frame_width);
    show(prop(pi::subarray_vsize), frame_lines);
  }
  if (is_multi_view()) split_subarray(set);
  if (m_opening) show_start_regions();
  return ZYRA_OK;
}

// The calibration regions: whether the host chooses them, and each region's start and length.
void viewxline2cmd::offer_calibration_regions(const xcmd2set& set) {
  const cmd2_xregionarray* regions = set.m_cmdES.is_present()   ? &set.m_cmdES
                                     : set.m_cmdOE.is_present() ? &set.m_cmdOE
                                                                : nullptr;
  zyra_property* chooses = prop(pi::calibrate_region_mode);
  zyra_property* count = prop(pi::number_of_calibrate_region);
  if (m_opening && regions != nullptr && chooses != nullptr && count != nullptr) {
    offer_list(chooses, {k_off, k_on});
    set_word(count, k_checked_rw);
    count->set_longrange(regions->count_range().min, regions->count_range().max, regions->count_range().step);
    count->set_default(regions->current().count);
    const int_descriptor& starts = regions->start_range();
    const int_descriptor& ends = regions->end_range();
    for (int32_t j = 0; j < regions->count_range().max; ++j) {
      for (uint32_t base : {pi::calibrate_region_hpos, pi::calibrate_region_hsize}) {
        zyra_property* element = prop(base + static_cast<uint32_t>(j));
        if (element == nullptr) continue;
        set_word(element, k_checked_rw);
        mark_element(element, j);
      }
      zyra_property* hpos = prop(pi::calibrate_region_hpos + static_cast<uint32_t>(j));
      zyra_property* hsize = prop(pi::calibrate_region_hsize + static_cast<uint32_t>(j));
      const bool stored = j < regions->current().count && j < cmd2_xregionarray::k_max_regions;
      const int_pair region = stored ? regions->current().values[static_cast<size_t>(j)] : int_pair{};
      if (hpos != nullptr) {
        hpos->set_longrange(starts.min, starts.max, starts.step);
        hpos->set_default(stored ? region.first : starts.min);
      }
      if (hsize != nullptr) {
        hsize->set_longrange(0, ends.max - starts.min + 1, starts.step);
        hsize->set_default(stored ? region.second - region.first + 1 : 0);
      }
    }
  }
  if (chooses == nullptr || !chooses->is_readable() || count == nullptr) return;
  const int32_t capture = value_of(pi::capture_mode, propvalue::capture_mode::normal_data);
  chooses->set_effective(!m_opening &&
                         ((capture == propvalue::capture_mode::dark_calibration && set.m_cmdOE.is_present()) ||
                          (capture == propvalue::capture_mode::shading_calibration && set.m_cmdES.is_present())));
  const bool chosen = chooses->is_effective() && truncated_int(chooses->get_value()) == k_on;
  count->set_effective(chosen);
  const int32_t used = truncated_int(count->get_value());
  for (int32_t i = 0; i < truncated_int(count->get_max()); ++i)
    for (uint32_t base : {pi::calibrate_region_hpos, pi::calibrate_region_hsize})
      effective(prop(base + static_cast<uint32_t>(i)), chosen && i < used);
}

void viewxline2cmd::show_start_regions() {
  zyra_property* chooses = prop(pi::calibrate_region_mode);
  zyra_property* count = prop(pi::number_of_calibrate_region);
  if (chooses == nullptr || !chooses->is_readable() || count == nullptr) return;
  chooses->set_value(k_off);
  count->set_value(count->get_default());
  for (int32_t i = 0; i < truncated_int(count->get_max()); ++i)
    for (uint32_t base : {pi::calibrate_region_hpos, pi::calibrate_region_hsize})
      if (zyra_property* element = prop(base + static_cast<uint32_t>(i))) element->set_value(element->get_default());
}

// ---- the setter ----

result viewxline2cmd::set_binning_property(zyra_property& property, uint32_t element, double value) {
  ZYRA_TRY(check_writable(property));
  ZYRA_TRY(check_valid(property, value));
  int32_t status = 0;
  ZYRA_TRY(get_capturestatus(status, true));
  if (status == capture_status_busy) return ZYRAERR_BUSY;
  if (status == capture_status_ready) return ZYRAERR_NOTSTABLE;
  const int32_t e = static_cast<int32_t>(element & prop_id_bits::element);
  if (property.get_elementvalue(e) == value) return ZYRA_OK;
  const double old_value = property.get_elementvalue(e);
  property.set_value(value, e);
  const result sent = send_binning_property(property, old_value);
  if (sent.failed()) {
    property.set_value(old_value, e, true);
    return sent;
  }
  raise(flags<prop_group>::from_word(k_subarray_change_bits));
  return sent;
}

result viewxline2cmd::send_binning_property(zyra_property& property, double old_value) {
  xcmd2set& s = m_commands;
  const uint32_t id = property.get_id() & prop_id_bits::catalogue;
  const int32_t binning = value_of(pi::binning, 1);
  const bool separate = readable_equals(m_properties, pi::binning_independent, k_on);
  switch (id) {
    case prop_id::binning:
      if (s.m_cmdBG.is_present()) {
        ZYRA_TRY(send_binning(binning));
        raise(flags<prop_group>::from_word(k_binning_change_bits));
      } else if (s.m_cmdBG2.is_present() && !separate) {
        ZYRA_TRY(set_binning_pair(binning, binning));
        raise(flags<prop_group>::from_word(k_binning_change_bits));
      }
      if (s.m_cmdDF.is_present()) m_transport.set_command_value(s.m_cmdDF, 0).ignore();
      if (s.m_cmdLD.is_present()) clip_linedelay().ignore();
      return ZYRA_OK;
    case prop_id::binning_independent:
    case prop_id::binning_horz:
    case prop_id::binning_vert:
      ZYRA_TRY(separate ? set_binning_pair(value_of(pi::binning_horz, 1), value_of(pi::binning_vert, 1))
                        : set_binning_pair(binning, binning));
      raise(flags<prop_group>::from_word(k_binning_change_bits));
      return ZYRA_OK;
    case prop_id::digitalbinning_horz:
    case prop_id::digitalbinning_method:
      ZYRA_TRY(m_transport.set_command_value(s.m_cmdOM, value_of(pi::digitalbinning_horz, 1) == 2 ? 1 : 0));
      raise(prop_group::image_format);
      return ZYRA_OK;
    case prop_id::specific_binning: {
      constexpr int32_t k_one_sample = 2;
      ZYRA_TRY(m_transport.set_command_value(s.m_cmdMB, truncated_int(property.get_value()) == k_one_sample ? 2 : 1));
      result slot = ZYRA_OK;
      if (s.m_cmdTL.is_readable() && m_transport.query_command(slot, s.m_cmdTL)) s.read_linerate_reply();
      raise(flags<prop_group>::from_word(k_specific_change_bits));
      return ZYRA_OK;
    }
    case prop_id::subarray_hpos:
    case prop_id::subarray_hsize:
      return check_subarray_horizontal(value_of(pi::subarray_hpos, 0), value_of(pi::subarray_hsize, 0));
    case prop_id::subarray_vpos:
    case prop_id::subarray_vsize:
      return check_subarray_vertical(value_of(pi::subarray_vpos, 0), value_of(pi::subarray_vsize, 0));
    case prop_id::subarray_mode: {
      if (truncated_int(property.get_value()) != k_on) return ZYRA_OK;
      ZYRA_TRY(apply_subarray());
      const int64_t lines = int64_t{value_of(pi::subarray_vpos, 0)} + value_of(pi::subarray_vsize, 0);
      const int64_t columns = int64_t{value_of(pi::subarray_hpos, 0)} + value_of(pi::subarray_hsize, 0);
      if (get_sensor_mode() == mode::area && s.m_areaLines < lines) return ZYRAERR_INVALIDSUBARRAY;
      if (s.m_width < columns) return ZYRAERR_INVALIDSUBARRAY;
      return ZYRA_OK;
    }
    default:
      break;
  }
  // The calibration regions: the mode, the count and the first regions go to the camera at once.
  const bool sent_region = family_element(id, prop_id::calibrate_region_hpos, k_sent_regions) ||
                           family_element(id, prop_id::calibrate_region_hsize, k_sent_regions);
  if (id == prop_id::calibrate_region_mode || id == prop_id::number_of_calibrate_region || sent_region) {
    const result sent = send_calibregions();
    if (sent.failed()) {
      // The camera gets the regions of the old value back.
      property.set_value(old_value, 0, true);
      send_calibregions().ignore();
    }
    return sent;
  }
  return ZYRA_OK;
}

}  // namespace zyra
