// The sensor-mode group of the command-set line sensor: LINE, TDI, AREA or WHOLE LINES, the lines
// gathered into one frame, the readout direction and the multi-line window or regions. Code 308
// has its own updater and setter branch; the other codes share the general updater.
#include "linesensor/gen2cmd/cmd_view.h"
#include "linesensor/gen2cmd/property_steps.h"
#include "viewcore/device_values.h"
#include "viewcore/toolkit/setter_guard.h"

namespace zyra {

namespace {

namespace pi = prop_index;
using cmd2_props::k_checked_ro;
using cmd2_props::k_checked_rw;
using cmd2_props::set_word;
namespace mode = propvalue::sensor_mode;
namespace direction = propvalue::readout_direction;

// `GM` codes.
constexpr int32_t k_gm_line = 0;
constexpr int32_t k_gm_area = 8;
constexpr int32_t k_gm_enable_started = 18;
// `DC` codes.
constexpr int32_t k_dc_accumulate = 0;
constexpr int32_t k_dc_average = 4;
constexpr int32_t k_dc_whole_lines = 3;
// MULTI LINE SENSOR READOUT MODE.
constexpr int32_t k_readout_accumulate = 1;
constexpr int32_t k_readout_average = 2;
// `TD` and `AD`.
constexpr int32_t k_td_backward = 2;
constexpr int32_t k_td_forward = 1;
constexpr int32_t k_ad_backward = 1;
constexpr int32_t k_ad_forward = 0;
constexpr int32_t k_regions_max = 16;

// Bits a SENSOR MODE change raises: the mode, trigger, exposure, binning, corrections, image
// format and camera status, with the orientation when the camera mirrors and the system group when
// the pattern is sent again.
constexpr uint32_t k_mode_change_bits = 0x121407;
constexpr uint32_t k_bundle_change_bits = 0x30402;
constexpr uint32_t k_region_change_bits = 0x20405;

// 0x230000 with a choice, 0x210000 without.
flags<prop_attr> checked_word(size_t choices) { return choices > 1 ? k_checked_rw : k_checked_ro; }

void offer_list(zyra_property& property, const std::vector<int32_t>& values, double initial) {
  set_word(&property, checked_word(values.size()));
  property.set_valuelist(values);
  property.set_default(initial);
}

bool is_region_property(uint32_t id) {
  return family_element(id, prop_id::multi_line_sensor_region_top, k_regions_max) ||
         family_element(id, prop_id::multi_line_sensor_region_height, k_regions_max);
}

}  // namespace

result viewxline2cmd::update_sensormode_group(const group_changes& changes) {
  if (changes.values.none() && changes.attributes.none()) return ZYRA_OK;
  if (is_model_308()) return refresh_sensormode_code308(m_commands, changes);
  return update_sensormode_general(m_commands, changes);
}

bool viewxline2cmd::accepts_value(uint32_t index, int32_t value) const {
  const zyra_property* property = prop(index);
  return property != nullptr && property->is_validvalue(value);
}

void viewxline2cmd::offer_bundle_height(bool effective) {
  zyra_property* bundle = prop(pi::sensor_mode_line_bundle_height);
  if (bundle == nullptr) return;
  const xcmd2set& s = m_commands;
  set_word(bundle, k_checked_rw);
  bundle->set_longrange(s.m_frameHeightMin, s.m_frameHeightMax, s.m_frameHeightStep);
  bundle->set_default(s.m_frameHeightDefault);
  bundle->set_effective(effective);
}

result viewxline2cmd::update_sensormode_general(xcmd2set& set, const group_changes& changes) {
  zyra_property* sensor = prop(pi::sensor_mode);
  zyra_property* top = prop(pi::multi_line_sensor_region_top);
  zyra_property* height = prop(pi::multi_line_sensor_region_height);
  zyra_property* readout = prop(pi::multi_line_sensor_readout_mode);
  zyra_property* readout_direction = prop(pi::readout_direction);
  const cmd2_xTI& window = set.m_cmdTI;
  const bool line_family = window.is_present() || set.m_cmdTI4.is_present() || set.m_cmdDC.is_present();
  if (!changes.attributes.none()) {
    if (m_opening) offer_sensor_modes(set, line_family);
    bool not_area = true;
    if (sensor != nullptr && sensor->is_validvalue(mode::area))
      not_area = truncated_int(m_opening ? sensor->get_default() : sensor->get_value()) != mode::area;
    offer_bundle_height(not_area);
    if (set.m_cmdTD.is_present() && readout_direction != nullptr)
      offer_readout_directions(set, *readout_direction, !not_area);
    if (top != nullptr && top->is_readable()) {
      top->set_effective(not_area);
      if (height != nullptr) height->set_effective(not_area);
    }
    if (readout != nullptr && readout->is_readable()) readout->set_effective(not_area);
  }
  if (changes.values.none()) return ZYRA_OK;
  if (m_opening) {
    if (window.is_present()) {
      if (top != nullptr) top->set_value(window.current(0));
      if (height != nullptr) height->set_value(window.current(1));
    }
    if (readout != nullptr && readout->is_readable())
      readout->set_value(set.m_cmdDC.current() == k_dc_average ? k_readout_average : k_readout_accumulate);
  }
  if (sensor != nullptr) {
    if (!set.m_cmdGM.is_present()) {
      sensor->set_value(mode::line);
    } else if (set.allows_area_mode()) {
      // Only `GM` 8 is the area readout; 18 is a line readout that the trigger input starts.
      const int32_t shown = set.m_cmdGM.current() == k_gm_area ? mode::area : (line_family ? mode::line : mode::tdi);
      sensor->set_value(shown);
    } else if (m_opening) {
      sensor->set_value(mode::line);
    }
  }
  if (zyra_property* bundle = prop(pi::sensor_mode_line_bundle_height)) bundle->set_value(set.m_frameHeight);
  if (set.m_cmdTD.is_present() && readout_direction != nullptr) {
    const cmd2_xlong1& td = set.m_cmdTD;
    const int32_t value =
        td.m_options.has(cmd2_option::resend_in_area) && set.is_area_mode() ? td.pending() : td.current();
    readout_direction->set_value(value == k_td_forward ? direction::forward : direction::backward);
  }
  return ZYRA_OK;
}

// The readouts, the multi-line window and the readout modes a camera offers from its opening on.
void viewxline2cmd::offer_sensor_modes(const xcmd2set& set, bool line_family) {
  zyra_property* sensor = prop(pi::sensor_mode);
  zyra_property* top = prop(pi::multi_line_sensor_region_top);
  zyra_property* height = prop(pi::multi_line_sensor_region_height);
  zyra_property* readout = prop(pi::multi_line_sensor_readout_mode);
  const cmd2_xTI& window = set.m_cmdTI;
  if (sensor != nullptr) {
    set_word(sensor, k_checked_rw);
    if (!set.allows_area_mode()) {
      sensor->set_valuelist(std::vector<int32_t>{mode::line});
      sensor->set_default(mode::line);
    } else {
      sensor->set_valuelist(line_family ? std::vector<int32_t>{mode::area, mode::line}
                                        : std::vector<int32_t>{mode::area, mode::tdi});
      sensor->set_default(line_family ? mode::line : mode::tdi);
    }
  }
  if (window.is_present()) {
    for (auto [property, index] : {std::pair{top, 0}, std::pair{height, 1}}) {
      if (property == nullptr) continue;
      const int_descriptor& limits = window.value(index);
      set_word(property, limits.min == limits.max ? k_checked_ro : k_checked_rw);
      property->set_longrange(limits.min, limits.max, limits.step);
      property->set_default(limits.pending);
    }
  }
  if (set.m_cmdDC.is_present() && readout != nullptr) {
    std::vector<int32_t> modes;
    if (set.m_cmdDC.allows(k_dc_accumulate)) modes.push_back(k_readout_accumulate);
    if (set.m_cmdDC.allows(k_dc_average)) modes.push_back(k_readout_average);
    if (!modes.empty()) {
      readout->set_attribute(modes.size() > 1 ? prop_attr::readable | prop_attr::writable : prop_attr::readable);
      readout->clear_accessflags();
      readout->set_valuelist(modes);
      readout->set_default(set.m_cmdDC.pending() == k_dc_average ? k_readout_average : k_readout_accumulate);
    }
  }
}

result viewxline2cmd::refresh_sensormode_code308(xcmd2set& set, const group_changes& changes) {
  zyra_property* sensor = prop(pi::sensor_mode);
  zyra_property* readout = prop(pi::multi_line_sensor_readout_mode);
  zyra_property* readout_direction = prop(pi::readout_direction);
  zyra_property* top = prop(pi::multi_line_sensor_top);
  zyra_property* height = prop(pi::multi_line_sensor_height);
  const cmd2_xlong1& dc = set.m_cmdDC;
  const cmd2_xTI& window = set.m_cmdTI;
  if (!changes.attributes.none()) {
    if (m_opening && sensor != nullptr) {
      std::vector<int32_t> modes;
      int32_t initial = mode::line;
      if (!set.allows_area_mode()) {
        modes = {mode::line};
      } else if (!dc.is_present()) {
        modes = {mode::area, mode::tdi};
        initial = mode::tdi;
      } else {
        if (dc.allows(k_dc_accumulate) || dc.allows(k_dc_average)) modes.push_back(mode::line);
        if (dc.allows(k_dc_whole_lines)) modes.push_back(mode::whole_lines);
        modes.push_back(mode::area);
        std::sort(modes.begin(), modes.end());
      }
      offer_list(*sensor, modes, initial);
    }
    if (m_opening && readout != nullptr && dc.is_present() && (dc.allows(k_dc_accumulate) || dc.allows(k_dc_average))) {
      std::vector<int32_t> modes;
      if (dc.allows(k_dc_accumulate)) modes.push_back(k_readout_accumulate);
      if (dc.allows(k_dc_average)) modes.push_back(k_readout_average);
      offer_list(*readout, modes, dc.pending() == k_dc_average ? k_readout_average : k_readout_accumulate);
    }
    const int32_t now = get_sensor_mode();
    const bool bundles =
        !(accepts_value(pi::sensor_mode, mode::area) && (now == mode::area || now == mode::whole_lines));
    offer_bundle_height(bundles);
    const int32_t m = sensor != nullptr ? truncated_int(m_opening ? sensor->get_default() : sensor->get_value()) : 0;
    if (readout != nullptr && readout->is_readable()) readout->set_effective(m == mode::line);
    if (window.is_present()) offer_window_code308(set, top, height);
    if (set.m_cmdTD.is_present() && readout_direction != nullptr) {
      offer_readout_directions(set, *readout_direction, m == mode::area);
      readout_direction->set_default(m != mode::area && set.m_cmdTD.pending() == k_td_backward ? direction::backward
                                                                                               : direction::forward);
    }
  }
  if (changes.values.none()) return ZYRA_OK;
  if (sensor != nullptr) {
    if (m_opening) sensor->set_value(m_driverWord);
    if (set.allows_area_mode()) {
      int32_t shown = mode::line;
      if (set.m_cmdGM.current() == k_gm_area) {
        shown = mode::area;
      } else if (!dc.is_present()) {
        shown = mode::tdi;
      } else if (dc.current() == k_dc_whole_lines) {
        shown = mode::whole_lines;
      }
      sensor->set_value(shown);
    }
  }
  if (zyra_property* bundle = prop(pi::sensor_mode_line_bundle_height)) bundle->set_value(set.m_frameHeight);
  if (readout != nullptr && readout->is_readable()) {
    if (m_opening) {
      readout->set_value(readout->get_default());
    } else if (readout->is_effective()) {
      if (dc.current() == k_dc_accumulate) readout->set_value(k_readout_accumulate);
      if (dc.current() == k_dc_average) readout->set_value(k_readout_average);
    }
  }
  if ((top != nullptr && top->is_readable()) || (height != nullptr && height->is_readable())) {
    if (top != nullptr) top->set_value(window.current(0));
    if (height != nullptr) height->set_value(window.current(1));
  }
  if (readout_direction != nullptr && readout_direction->is_readable())
    readout_direction->set_value(set.m_cmdTD.current() == k_td_backward ? direction::backward : direction::forward);
  return ZYRA_OK;
}

// READOUT DIRECTION: forward alone while the area readout runs, else what `TD` allows.
void viewxline2cmd::offer_readout_directions(const xcmd2set& set, zyra_property& readout_direction, bool area) {
  std::vector<int32_t> directions;
  if (area) {
    directions.push_back(direction::forward);
  } else {
    if (set.m_cmdTD.allows(k_td_forward)) directions.push_back(direction::forward);
    if (set.m_cmdTD.allows(k_td_backward)) directions.push_back(direction::backward);
  }
  readout_direction.set_attribute(checked_word(directions.size()));
  readout_direction.clear_busyflag();
  readout_direction.set_valuelist(directions);
}

// The multi-line window of code 308: each of its first line and its lines stays inside the
// sensor beside the other's current value, writable only in a line readout.
void viewxline2cmd::offer_window_code308(const xcmd2set& set, zyra_property* top, zyra_property* height) {
  const cmd2_xlong1& dc = set.m_cmdDC;
  const cmd2_xTI& window = set.m_cmdTI;
  const bool writable = set.m_cmdGM.is_present() && set.m_cmdGM.current() != k_gm_area &&
                        (!dc.is_present() || dc.current() != k_dc_whole_lines);
  const flags<prop_attr> word =
      writable ? prop_attr::readable | prop_attr::writable : flags<prop_attr>(prop_attr::readable);
  const int_descriptor& first = window.value(0);
  const int_descriptor& lines = window.value(1);
  for (auto [property, limits, other] :
       {std::tuple{top, &first, window.current(1)}, std::tuple{height, &lines, window.current(0)}}) {
    if (property == nullptr) continue;
    const int32_t upper = lines.max - other;
    property->set_attribute(word);
    property->set_longrange(limits->min, upper, limits->step);
    property->set_default(std::min(limits->pending, upper));
    property->set_effective(writable);
    property->clear_busyflag();
  }
}

// ---- the setter ----

// Binning 1 before the area readout; nothing on a camera without binning.
result viewxline2cmd::bin_for_area() {
  if (m_commands.m_cmdBG.is_present()) return send_binning(1);
  if (m_commands.m_cmdBG2.is_present()) return set_binning_pair(1, 1);
  return ZYRA_OK;
}

// The binning the host asked for, again after the area readout.
result viewxline2cmd::restore_host_binning() {
  const int32_t binning = truncated_int(prop(pi::binning) != nullptr ? prop(pi::binning)->get_aux_value() : 1);
  if (m_commands.m_cmdBG.is_writable()) return send_binning(binning);
  if (!m_commands.m_cmdBG2.is_writable()) return ZYRA_OK;
  const zyra_property* independent = prop(pi::binning_independent);
  if (independent != nullptr && independent->is_readable() &&
      truncated_int(independent->get_aux_value()) == propvalue::off_on::on) {
    const zyra_property* h = prop(pi::binning_horz);
    const zyra_property* v = prop(pi::binning_vert);
    return set_binning_pair(truncated_int(h != nullptr ? h->get_aux_value() : 1),
                            truncated_int(v != nullptr ? v->get_aux_value() : 1));
  }
  return set_binning_pair(binning, binning);
}

// The line readout code: started by the trigger-enable input when the host chose START.
int32_t viewxline2cmd::line_readout_code() const {
  return readable_equals(m_properties, pi::trigger_enable_active, propvalue::trigger_enable_active::start)
             ? k_gm_enable_started
             : k_gm_line;
}

flags<prop_group> viewxline2cmd::mode_change_bits() const {
  flags<prop_group> bits = flags<prop_group>::from_word(k_mode_change_bits);
  if (m_commands.m_cmdDV.is_present()) bits |= prop_group::output_data;
  if (!is_model_308() && m_commands.m_cmdTP.m_options.has(cmd2_option::resend_in_area)) bits |= prop_group::system;
  return bits;
}

result viewxline2cmd::set_sensormode_property(zyra_property& property, uint32_t, double value) {
  ZYRA_TRY(check_writable(property));
  ZYRA_TRY(check_valid(property, value));
  const int32_t old_value = truncated_int(property.get_value());
  if (truncated_int(value) == old_value && !property.get_attribute2().has(prop_attr2::write_unchanged)) return ZYRA_OK;
  value_rollback undo(property);
  property.set_value(value);
  const uint32_t id = property.get_id() & prop_id_bits::catalogue;
  if (id == prop_id::sensor_mode_line_bundle_height) {
    // Nothing goes to the camera: the line rate and the image format take the height up.
    undo.dismiss();
    m_commands.m_frameHeight = truncated_int(value);
    raise(flags<prop_group>::from_word(k_bundle_change_bits));
    return ZYRA_OK;
  }
  const result answer =
      is_model_308() ? set_sensormode_code308(property, old_value) : set_sensormode_other(property, old_value);
  if (answer.succeeded()) undo.dismiss();
  return answer;
}

result viewxline2cmd::send_readout_direction(int32_t value) {
  xcmd2set& s = m_commands;
  const bool backward = value == direction::backward;
  if (!is_model_308() && s.m_cmdAD.is_present())
    return m_transport.set_command_value(s.m_cmdAD, backward ? k_ad_backward : k_ad_forward);
  ZYRA_TRY(m_transport.set_command_value(s.m_cmdTD, backward ? k_td_backward : k_td_forward));
  return ZYRA_OK;
}

flags<prop_group> viewxline2cmd::direction_change_bits() const {
  const bool mirrors =
      m_commands.m_cmdTD.is_present() && m_commands.m_modelFlags.has(line_model_flag::orientation_by_direction);
  return mirrors ? prop_group::sensor_mode | prop_group::corrections | prop_group::output_data
                 : prop_group::sensor_mode | prop_group::corrections;
}

result viewxline2cmd::set_sensormode_other(zyra_property& property, int32_t old_value) {
  xcmd2set& s = m_commands;
  const uint32_t id = property.get_id() & prop_id_bits::catalogue;
  const int32_t value = truncated_int(property.get_value());
  if (id == prop_id::sensor_mode) {
    int32_t code = k_gm_line;
    bool rebin = false;
    switch (value) {
      case mode::area:
        ZYRA_TRY(bin_for_area());
        code = k_gm_area;
        break;
      case mode::tdi:
        code = line_readout_code();
        rebin = old_value == mode::area;
        break;
      case mode::line:
        code = k_gm_line;
        break;
      default:
        return ZYRAERR_INVALIDPARAM;
    }
    ZYRA_TRY(set_sensormode_code(code));
    if (rebin) ZYRA_TRY(restore_host_binning());
    raise(mode_change_bits());
    return ZYRA_OK;
  }
  if (id == prop_id::readout_direction) {
    ZYRA_TRY(send_readout_direction(value));
    raise(direction_change_bits());
    return ZYRA_OK;
  }
  if (id == prop_id::number_of_multi_line_sensor_regions) {
    ZYRA_TRY(send_multiline_regions());
    if (s.m_cmdTL.is_readable()) {
      result slot = ZYRA_OK;
      if (m_transport.query_command(slot, s.m_cmdTL)) s.read_linerate_reply();
    }
    raise(flags<prop_group>::from_word(k_region_change_bits));
    return ZYRA_OK;
  }
  if (is_region_property(id)) {
    ZYRA_TRY(send_multiline_regions());
    raise(flags<prop_group>::from_word(k_region_change_bits));
    return ZYRA_OK;
  }
  return ZYRAERR_NOTSUPPORT;
}

result viewxline2cmd::set_sensormode_code308(zyra_property& property, int32_t old_value) {
  xcmd2set& s = m_commands;
  const uint32_t id = property.get_id() & prop_id_bits::catalogue;
  const int32_t value = truncated_int(property.get_value());
  if (id == prop_id::sensor_mode) return change_mode_code308(value, old_value);
  if (id == prop_id::readout_direction) {
    ZYRA_TRY(send_readout_direction(value));
    raise(direction_change_bits());
    return ZYRA_OK;
  }
  if (id == prop_id::multi_line_sensor_readout_mode) {
    if (value_of(pi::sensor_mode, 0) == mode::line) {
      ZYRA_TRY(m_transport.set_command_value(s.m_cmdDC, value == k_readout_average ? k_dc_average : k_dc_accumulate));
      refresh_after_datamode();
    }
    raise(prop_group::sensor_mode);
    return ZYRA_OK;
  }
  if (id == prop_id::multi_line_sensor_top || id == prop_id::multi_line_sensor_height) {
    const int32_t top = value_of(pi::multi_line_sensor_top, 0);
    const int32_t lines = value_of(pi::multi_line_sensor_height, 1);
    ZYRA_TRY(m_transport.set_command_pair(s.m_cmdTI, top, lines));
    if (lines == 1 && s.m_cmdDF.is_present()) {
      s.m_cmdDF.value().current = s.m_cmdDF.pending();
      raise(prop_group::line_delay);
    }
    raise(prop_group::sensor_mode | prop_group::exposure);
    if (s.m_cmdLD.is_present()) {
      // Out of a single line the delay must be sent again.
      if (id == prop_id::multi_line_sensor_height && old_value == 1) s.m_cmdLD.m_status.set(cmd2_status::resend_once);
      clip_linedelay().ignore();
    }
    return ZYRA_OK;
  }
  return ZYRAERR_NOTSUPPORT;
}

result viewxline2cmd::change_mode_code308(int32_t value, int32_t old_value) {
  xcmd2set& s = m_commands;
  const bool has_dc = s.m_cmdDC.is_present();
  int32_t code = k_gm_line;
  std::optional<int32_t> data_mode;
  bool rebin = false;
  bool repattern = false;
  bool redirect = false;
  const bool left_frames = old_value == mode::area || old_value == mode::whole_lines;
  switch (value) {
    case mode::area:
      ZYRA_TRY(bin_for_area());
      code = k_gm_area;
      break;
    case mode::tdi:
      code = line_readout_code();
      rebin = old_value == mode::area;
      break;
    case mode::line:
      code = line_readout_code();
      if (has_dc) {
        rebin = repattern = left_frames;
        redirect = old_value == mode::area;
        data_mode = value_of(pi::multi_line_sensor_readout_mode, k_readout_accumulate) == k_readout_average
                        ? k_dc_average
                        : k_dc_accumulate;
      }
      break;
    case mode::whole_lines:
      code = k_gm_line;
      data_mode = k_dc_whole_lines;
      break;
    default:
      return ZYRAERR_INVALIDPARAM;
  }
  // Whatever fails, the line delay is brought back within the limits of the mode the camera is in.
  auto failed = [this](result error) {
    clip_linedelay().ignore();
    return error;
  };
  if (const result sent = set_sensormode_code(code); sent.failed()) return failed(sent);
  if (has_dc && data_mode) {
    if (!s.m_cmdDC.allows(*data_mode)) return failed(ZYRAERR_NOTSUPPORT);
    if (const result sent = m_transport.set_command_value(s.m_cmdDC, *data_mode); sent.failed()) return failed(sent);
    refresh_after_datamode();
  }
  if (rebin)
    if (const result sent = restore_host_binning(); sent.failed()) return failed(sent);
  if (repattern)
    if (const result sent = resend_host_pattern(); sent.failed()) return failed(sent);
  if (redirect && s.m_cmdTD.is_present()) {
    const zyra_property* shown = prop(pi::readout_direction);
    if (shown != nullptr && shown->is_readable()) {
      s.m_cmdTD.m_status.set(cmd2_status::resend_once);
      if (const result sent = m_transport.set_command_value(s.m_cmdTD, s.m_cmdTD.current()); sent.failed())
        return failed(sent);
    }
  }
  if (s.m_cmdDF.is_present() && value != mode::area) m_transport.set_command_value(s.m_cmdDF, 0).ignore();
  clip_linedelay().ignore();
  raise(flags<prop_group>::from_word(k_mode_change_bits));
  return ZYRA_OK;
}

// The pattern the host asked for, again after the camera left the area or whole-lines readout.
result viewxline2cmd::resend_host_pattern() {
  const zyra_property* output = prop(pi::output_intensity);
  if (output == nullptr || !output->is_readable() || !output->is_validvalue(propvalue::output_intensity::testpattern))
    return ZYRA_OK;
  cmd2_xTP& pattern = m_commands.m_cmdTP;
  cmd2_xTP::request sent{
      .enable = truncated_int(output->get_aux_value()) == propvalue::output_intensity::testpattern ? 1 : 0,
      .invert = pattern.invert().current,
      .kind = pattern.pattern_kind().current,
      .option = 0};
  if (const zyra_property* kind = prop(pi::test_pattern_kind))
    decode_testpattern_kind(truncated_int(kind->get_aux_value()), sent.invert, sent.kind);
  const zyra_property* option = prop(pi::test_pattern_option);
  sent.option = option != nullptr ? truncated_int(option->get_aux_value()) : pattern.option(sent.kind).current;
  pattern.m_status.set(cmd2_status::resend_once);
  return m_transport.set_command_typed(pattern, sent);
}

}  // namespace zyra
