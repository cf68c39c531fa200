#include "linesensor/gen2cmd/cmd_view_z50206.h"
#include "linesensor/gen2cmd/property_steps.h"

#include "viewcore/device_values.h"
#include "viewcore/toolkit/setter_guard.h"

namespace zyra {

namespace {

namespace pi = prop_index;
using cmd2_props::k_checked_ro;
using cmd2_props::k_checked_rw;
using cmd2_props::k_derived_word;
using cmd2_props::k_rw;
using cmd2_props::mark_element;
using cmd2_props::set_word;
using cmd2_props::set_writable;
using cmd2_props::show;
namespace mode = propvalue::sensor_mode;

constexpr int32_t k_gm_area = 8;
constexpr int32_t k_gm_enable_started = 18;
constexpr int32_t k_ad_backward = 1;
constexpr int32_t k_mb_three_samples = 1;
constexpr int32_t k_dv_mirrored = 1;
constexpr int32_t k_stamps_from_grabber = 2;  // `m_imageStamp`
constexpr int32_t k_max_taps = 256;

}  // namespace

result viewxline2cmd_Z50206::start_capture(int32_t frames) { return viewxline2base::start_capture(frames); }

result viewxline2cmd_Z50206::get_subarray_limits(subarraylimits& limits, int32_t& horizontal, int32_t& vertical) {
  limits_basis basis;
  ZYRA_TRY(subarray_basis(limits, horizontal, vertical, basis));
  // One position and one size per axis: the sensor's output.
  const int32_t across = basis.largest.horizontal;
  const int32_t down = basis.area ? basis.largest.vertical : 1;
  const int32_t lines = basis.area ? limits.v_size.max : m_commands.m_frameHeight;
  limits.h_position = {.min = limits.h_position.min, .max = limits.h_position.min, .step = across};
  limits.h_size = {.min = limits.h_size.max, .max = limits.h_size.max, .step = across};
  limits.v_position = {.min = limits.v_position.min, .max = limits.v_position.min, .step = down};
  limits.v_size = {.min = lines, .max = lines, .step = down};
  return ZYRA_OK;
}

result viewxline2cmd_Z50206::start_capture_hook(int32_t frames) {
  xcmd2set& s = m_commands;
  if (s.m_cmdGM.is_present() && (!s.m_cmdVC.is_present() || s.m_cmdGM.current() == k_gm_enable_started))
    ZYRA_TRY(transport().exec_command(s.m_cmdCP));
  if (s.m_cmdVC.is_present()) ZYRA_TRY(transport().set_command_value(s.m_cmdVC, 1));
  return viewgrab::start_capture_hook(frames);
}

result viewxline2cmd_Z50206::stop_capture_hook(int32_t reason) {
  xcmd2set& s = m_commands;
  if (m_calibPending.load(std::memory_order_acquire) == 0) {
    if (s.m_cmdVC.is_present()) {
      ZYRA_TRY(transport().set_command_value(s.m_cmdVC, 0));
      if (s.m_cmdGM.current() == k_gm_enable_started) ZYRA_TRY(transport().exec_command(s.m_cmdSP));
    } else if (s.m_cmdGM.is_present() && s.m_cmdGM.current() != 0) {
      ZYRA_TRY(transport().exec_command(s.m_cmdSP));
    }
  }
  return viewgrab::stop_capture_hook(reason);
}

bool viewxline2cmd_Z50206::detect_sensor_mode() {
  refine_frame_heights(false);
  m_driverWord = mode::line;
  // The grabber's frame information stamps the frames of this model.
  if (m_commands.model_code() == cmd2_model::z50206) m_imageStamp = k_stamps_from_grabber;
  return true;
}

result viewxline2cmd_Z50206::load_sensor_info() {
  subarraylimits limits{};
  m_commands.fill_region_limits(limits, m_commands.m_frameHeightMax);
  m_sensorWidth = limits.h_size.max;
  m_sensorHeight = m_commands.m_areaLines;
  return ZYRA_OK;
}

result viewxline2cmd_Z50206::set_gain_property(zyra_property& property, uint32_t element, double value) {
  ZYRA_TRY(check_writable(property));
  ZYRA_TRY(check_valid(property, value));
  const int32_t e = static_cast<int32_t>(element & prop_id_bits::element);
  const double old_value = property.get_elementvalue(e);
  if (value != old_value || property.get_attribute().has(prop_attr::write_always)) {
    property.set_value(value, e);
    xcmd2set& s = m_commands;
    const uint32_t id = property.get_id() & prop_id_bits::catalogue;
    result sent = ZYRA_OK;
    if (id == prop_id::contrast_gain_top || id == prop_id::contrast_gain_bottom) {
      sent = transport().set_command_quad(
          s.m_cmdAG, {0, 0, value_of(pi::contrast_gain_top, 0), value_of(pi::contrast_gain_bottom, 0)});
    } else if (id == prop_id::contrast_gain_top2 || id == prop_id::contrast_gain_bottom2) {
      sent = transport().set_command_quad(
          s.m_cmdAG, {1, 0, value_of(pi::contrast_gain_top2, 0), value_of(pi::contrast_gain_bottom2, 0)});
    } else if (const std::optional<int32_t> tap = family_element(id, prop_id::tapcalib_offset, k_max_taps)) {
      sent = transport().set_command_quad(s.m_cmdXS, {0, *tap, truncated_int(value), 0});
    }
    if (sent.failed()) {
      property.set_value(old_value, e, true);
      return sent;
    }
  }
  raise(prop_group::contrast_gain);
  return ZYRA_OK;
}

// ---- the builders ----

result viewxline2cmd_Z50206::update_system_general(xcmd2set& set, const group_changes& changes) {
  ZYRA_TRY(viewxline2cmd::update_system_general(set, changes));
  if (!m_opening) return ZYRA_OK;
  zyra_property* width2 = prop(pi::image_detector_pixel_width2);
  if (width2 == nullptr) return ZYRA_OK;
  if (!changes.attributes.none() && set.m_cmdPP.is_readable()) {
    // "a,b": the pitch of the second sample after the comma; without one there is no figure.
    const std::string& reply = set.m_cmdPP.reply();
    const std::size_t comma = reply.find(',');
    if (comma != std::string::npos) {
      const double pitch = leading_real(std::string_view(reply).substr(comma + 1));
      width2->set_attribute(k_derived_word);
      width2->set_range(pitch, pitch, 0);
    }
  }
  if (!changes.values.none() && width2->is_readable()) width2->set_value(width2->get_min());
  return ZYRA_OK;
}

result viewxline2cmd_Z50206::update_sensormode_general(xcmd2set& set, const group_changes& changes) {
  zyra_property* sensor = prop(pi::sensor_mode);
  zyra_property* bundle = prop(pi::sensor_mode_line_bundle_height);
  zyra_property* regions = prop(pi::number_of_multi_line_sensor_regions);
  zyra_property* direction = prop(pi::readout_direction);
  const cmd2_xTI2& windows = set.m_cmdTI4;
  auto region = [this](uint32_t base, int32_t n) { return prop(base + static_cast<uint32_t>(n)); };
  if (!changes.attributes.none()) {
    if (m_opening) {
      if (sensor != nullptr) {
        set_word(sensor, k_checked_rw);
        std::vector<int32_t> modes{mode::line};
        if (set.allows_area_mode()) modes.insert(modes.begin(), mode::area);
        sensor->set_valuelist(modes);
        sensor->set_default(mode::line);
      }
      offer_bundle_height(true);
      if (windows.is_present() && regions != nullptr) offer_regions(windows, *regions);
    }
    bool not_area = true;
    if (sensor != nullptr && sensor->is_validvalue(mode::area)) not_area = set.m_cmdGM.current() != k_gm_area;
    if (bundle != nullptr) bundle->set_effective(not_area);
    if (set.m_cmdAD.is_present() && direction != nullptr) {
      std::vector<int32_t> directions;
      if (!not_area) {
        directions.push_back(propvalue::readout_direction::forward);
      } else {
        if (set.m_cmdAD.allows(0)) directions.push_back(propvalue::readout_direction::forward);
        if (set.m_cmdAD.allows(k_ad_backward)) directions.push_back(propvalue::readout_direction::backward);
      }
      direction->set_attribute(directions.size() > 1 ? k_checked_rw : k_checked_ro);
      direction->clear_busyflag();
      direction->set_valuelist(directions);
      direction->set_default(propvalue::readout_direction::forward);
    }
    if (regions != nullptr && regions->is_readable()) {
      regions->set_effective(not_area);
      set_writable(regions, not_area);
      const int32_t used = truncated_int(regions->get_value());
      for (int32_t n = 0; n < truncated_int(regions->get_max()); ++n) {
        for (uint32_t base : {pi::multi_line_sensor_region_top, pi::multi_line_sensor_region_height}) {
          zyra_property* property = region(base, n);
          if (property == nullptr || !property->is_readable()) continue;
          property->set_effective(not_area && n < used);
          set_writable(property, not_area);
        }
      }
    }
  }
  if (changes.values.none()) return ZYRA_OK;
  if (m_opening && windows.is_present()) {
    show(regions, windows.current(3) != 0 ? 2 : 1);
    show(region(pi::multi_line_sensor_region_top, 0), windows.current(0));
    show(region(pi::multi_line_sensor_region_height, 0), windows.current(1));
    show(region(pi::multi_line_sensor_region_top, 1), windows.current(2));
    show(region(pi::multi_line_sensor_region_height, 1), windows.current(3) == 0 ? 1 : windows.current(3));
  }
  if (sensor != nullptr) {
    if (set.allows_area_mode()) {
      sensor->set_value(set.m_cmdGM.current() == k_gm_area ? mode::area : mode::line);
    } else if (m_opening) {
      sensor->set_value(mode::line);
    }
  }
  show(bundle, set.m_frameHeight);
  if (set.m_cmdAD.is_present())
    show(direction, set.m_cmdAD.current() == k_ad_backward ? propvalue::readout_direction::backward
                                                           : propvalue::readout_direction::forward);
  return ZYRA_OK;
}

// The two multi-line regions of `TI4`: the first and the second region's first line and lines.
void viewxline2cmd_Z50206::offer_regions(const cmd2_xTI2& windows, zyra_property& regions) {
  auto region = [this](uint32_t base, int32_t n) { return prop(base + static_cast<uint32_t>(n)); };
  set_word(&regions, k_checked_rw);
  regions.set_longrange(1, 2, 1);
  regions.set_default(windows.pending(3) < 1 ? 1 : 2);
  const std::array<std::tuple<uint32_t, int32_t, int32_t>, 4> fields{{{pi::multi_line_sensor_region_top, 0, 0},
                                                                      {pi::multi_line_sensor_region_height, 0, 1},
                                                                      {pi::multi_line_sensor_region_top, 1, 2},
                                                                      {pi::multi_line_sensor_region_height, 1, 3}}};
  for (auto [base, n, field] : fields) {
    zyra_property* property = region(base, n);
    if (property == nullptr) continue;
    const int_descriptor& limits = windows.value(field);
    // A second region of no lines starts at one line.
    const bool last = field == 3;
    set_word(property, k_checked_rw);
    mark_element(property, n);
    property->set_longrange(last && limits.min == 0 ? 1 : limits.min, limits.max, limits.step);
    property->set_default(last && limits.pending == 0 ? 1 : limits.pending);
  }
}

result viewxline2cmd_Z50206::update_gain_general(xcmd2set& set, const group_changes& changes) {
  if (!m_opening) return ZYRA_OK;
  const cmd2_xAG& gains = set.m_cmdAG;
  const std::array<std::tuple<uint32_t, int32_t, int32_t>, 4> contrast{{{pi::contrast_gain_top, 2, 2},
                                                                        {pi::contrast_gain_bottom, 3, 2},
                                                                        {pi::contrast_gain_top2, 2, 3},
                                                                        {pi::contrast_gain_bottom2, 3, 3}}};
  if (!changes.attributes.none()) {
    if (gains.is_present()) {
      for (auto [index, range, initial] : contrast) {
        zyra_property* property = prop(index);
        if (property == nullptr) continue;
        const int_descriptor& limits = gains.value(range);
        property->set_attribute(k_rw);
        property->set_longrange(limits.min, limits.max, limits.step);
        property->set_default(gains.value(initial).pending);
      }
    }
    if (set.m_cmdXS.is_present()) {
      const int32_t c = std::min(set.m_cmdXS.value(1).max + 1, k_max_taps);
      report_tap_count(c);
      const int_descriptor& offsets = set.m_cmdXS.value(2);
      for (int32_t n = 0; n < c; ++n) {
        zyra_property* offset = prop(pi::tapcalib_offset + static_cast<uint32_t>(n));
        if (offset == nullptr) continue;
        offset->set_attribute(k_rw);
        mark_element(offset, n);
        offset->set_longrange(offsets.min, offsets.max, offsets.step);
        offset->set_default(offsets.pending);
      }
    }
  }
  if (changes.values.none()) return ZYRA_OK;
  if (gains.is_present()) {
    show(prop(pi::contrast_gain_top), gains.m_gains[0].top);
    show(prop(pi::contrast_gain_bottom), gains.m_gains[0].bottom);
    show(prop(pi::contrast_gain_top2), gains.m_gains[1].top);
    show(prop(pi::contrast_gain_bottom2), gains.m_gains[1].bottom);
  }
  const zyra_property* count = prop(pi::number_of_tapcalib);
  const int32_t taps = count != nullptr ? truncated_int(count->get_value()) : 0;
  if (set.m_cmdXS.is_present())
    for (int32_t n = 0; n < taps; ++n)
      show(prop(pi::tapcalib_offset + static_cast<uint32_t>(n)), set.m_cmdXS.pending(2));
  return ZYRA_OK;
}

result viewxline2cmd_Z50206::update_orientation_general(xcmd2set& set, const group_changes& changes) {
  if (!set.m_cmdDV.is_present())
    return viewgrab::update_orientation_choices(!changes.values.none(), !changes.attributes.none());
  zyra_property* shown = prop(pi::output_data_orientation);
  if (shown == nullptr) return ZYRA_OK;
  const bool area = set.is_area_mode();
  if (!changes.attributes.none()) {
    std::vector<int32_t> choices{propvalue::output_data_orientation::normal};
    if (!area) choices.push_back(propvalue::output_data_orientation::mirror);
    shown->set_attribute(choices.size() > 1 ? k_rw : flags<prop_attr>(prop_attr::readable));
    shown->clear_accessflags();
    shown->set_valuelist(choices);
    shown->set_default(propvalue::output_data_orientation::normal);
  }
  if (!changes.values.none())
    shown->set_value(!area && set.m_cmdDV.current() == k_dv_mirrored ? propvalue::output_data_orientation::mirror
                                                                     : propvalue::output_data_orientation::normal);
  return ZYRA_OK;
}

result viewxline2cmd_Z50206::update_binning_general(xcmd2set& set, const group_changes& changes) {
  const bool area = set.is_area_mode();
  zyra_property* binning = prop(pi::binning);
  zyra_property* specific = prop(pi::specific_binning);
  if (!changes.attributes.none()) {
    if (binning != nullptr) {
      set_word(binning, k_checked_ro);
      binning->set_valuelist(std::vector<int32_t>{1});
      binning->set_effective(!area);
    }
    if (set.m_cmdMB.is_present() && specific != nullptr) {
      if (area) {
        specific->set_attribute(k_checked_ro);
        specific->clear_valuelist();
        specific->add_modevalue(propvalue::specific_binning::off);
      } else {
        set_word(specific, k_checked_rw);
        specific->clear_valuelist();
        specific->add_modevalue(propvalue::specific_binning::off);
        specific->add_modevalue(propvalue::specific_binning::mode1);
      }
      specific->set_default(propvalue::specific_binning::off);
    }
    if (m_opening) {
      for (uint32_t index :
           {pi::subarray_hpos, pi::subarray_vpos, pi::subarray_hsize, pi::subarray_vsize, pi::subarray_mode})
        set_word(prop(index), k_checked_rw);
      if (zyra_property* subarray = prop(pi::subarray_mode)) subarray->set_valuelist(std::vector<int32_t>{1});
    }
    subarraylimits limits{};
    int32_t h = 0;
    int32_t v = 0;
    if (get_subarray_limits(limits, h, v).succeeded()) {
      const sensor_geometry geometry = set.get_sensor_geometry();
      const std::array<std::tuple<uint32_t, int_limits, int32_t>, 4> ranges{
          {{pi::subarray_hpos, limits.h_position, 0},
           {pi::subarray_vpos, limits.v_position, 0},
           {pi::subarray_hsize, limits.h_size, geometry.width},
           {pi::subarray_vsize, limits.v_size, area ? set.m_areaLines : set.m_frameHeight}}};
      for (auto [index, range, initial] : ranges) {
        zyra_property* property = prop(index);
        if (property == nullptr) continue;
        property->set_longrange(range.min, range.max, range.step);
        property->set_default(initial);
      }
    }
    const bool on = readable_equals(m_properties, pi::subarray_mode, propvalue::off_on::on);
    for (uint32_t index : {pi::subarray_hpos, pi::subarray_vpos})
      if (zyra_property* property = prop(index)) property->set_effective(on);
    for (uint32_t index : {pi::subarray_hsize, pi::subarray_vsize})
      if (zyra_property* property = prop(index)) property->set_effective(on && area);
  }
  if (changes.values.none()) return ZYRA_OK;
  if (m_opening) show(binning, 1);
  if (specific != nullptr && specific->is_readable())
    specific->set_value(area || set.m_cmdMB.current() == k_mb_three_samples ? propvalue::specific_binning::off
                                                                            : propvalue::specific_binning::mode1);
  const sensor_geometry geometry = set.get_sensor_geometry();
  show(prop(pi::subarray_hpos), geometry.x);
  show(prop(pi::subarray_vpos), geometry.y);
  show(prop(pi::subarray_hsize), geometry.width);
  show(prop(pi::subarray_vsize), geometry.height);
  return ZYRA_OK;
}

}  // namespace zyra
