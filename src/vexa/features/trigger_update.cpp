// The trigger properties brought up to date from the camera's command states, and the re-read of
// TRIGGER SOURCE from the mode letters.
#include <algorithm>
#include <array>
#include <cmath>

#include "base/whole_number.h"
#include "vexa/commands/letter_tests.h"
#include "vexa/features/trigger_group.h"
#include "vexa/features/trigger_tables.h"

namespace zyra {
namespace {

namespace src = propvalue::trigger_source;
namespace act = propvalue::trigger_active;
namespace tmode = propvalue::trigger_mode;
namespace smode = propvalue::sensor_mode;
namespace ith = propvalue::internal_trigger_handling;
namespace tea = propvalue::trigger_enable_active;
namespace tes = propvalue::trigger_enable_source;
namespace tge = propvalue::trigger_global_exposure;
namespace ftb = propvalue::first_trigger_behavior;

// Access sets for the properties below; `k_rounded` is for the ranged delays and thresholds,
// `k_connected` for the two properties whose letter follows the trigger mode.
constexpr flags<prop_attr> k_readOnly = prop_attr::readable;
constexpr flags<prop_attr> k_readWrite = prop_attr::readable | prop_attr::writable;
constexpr flags<prop_attr> k_rounded = k_readWrite | prop_attr::round_up;
constexpr flags<prop_attr> k_connected = k_readWrite | prop_attr::needs_device;
constexpr int32_t k_familyFixedConnector = 20;
constexpr int32_t k_snapshotBuffer = 2;  // DEVICE BUFFER MODE "SNAPSHOT"
constexpr double k_millivolt = 0.001;
constexpr double k_microsecond = 1e-6;

// The view's state as the steps read it.
class trigger_update {
 public:
  // Copies the sensor mode, source, mode and active once, so every step works from the same
  // trigger setting. The mode properties must therefore be up to date before construction.
  trigger_update(const group_context& context, bool values, bool attributes)
      : m_context(context),
        m_camera(context.camera),
        m_values(values),
        m_attributes(attributes),
        m_opening(context.view.m_opening),
        m_sensorMode(context.view.get_sensor_mode()),
        m_source(int_of(prop_index::trigger_source)),
        m_mode(int_of(prop_index::trigger_mode)),
        m_active(int_of(prop_index::trigger_active)) {}

  // Runs one step per property or group of properties; a step whose property or command is absent
  // returns without touching anything. In each step `m_attributes` covers value lists, ranges and
  // effectiveness, and `m_values` the value shown.
  void run() {
    internal_handling();
    polarity();
    connector();
    times();
    delay();
    global_exposure();
    first_trigger();
    sync_blank();
    // The enable properties are filled by one command family or the other, by the same test on
    // "DEM" that the setter uses; running both would let them overwrite each other.
    if (m_camera.m_cmdDEM.is_supported()) {
      enable_by_dem();
    } else {
      enable_by_csc();
    }
    letter_property(prop_index::trigger_impedance, m_camera.m_cmdATI, k_impedanceLetters);
    threshold(prop_index::trigger_threshold, m_camera.m_cmdATT, m_source == src::external);
    letter_property(prop_index::timestamptrigger_polarity, m_camera.m_cmdTTP, k_polarityLetters);
    letter_property(prop_index::timestamptrigger_impedance, m_camera.m_cmdTTI, k_impedanceLetters);
    threshold(prop_index::timestamptrigger_threshold, m_camera.m_cmdTTT, true);
  }

 private:
  zyra_property* at(size_t index) const { return m_context.property(index); }
  // A missing property reads as 0.
  int32_t int_of(size_t index) const {
    const zyra_property* property = at(index);
    return property == nullptr ? 0 : property->get_int();
  }
  bool internal_mode() const { return m_camera.is_internal_mode(); }
  // Clears first, so that values offered in an earlier mode do not remain in the list.
  void list(zyra_property& property, std::span<const int32_t> values) const {
    property.clear_valuelist();
    property.set_valuelist(values);
  }
  // With a single value there is nothing to choose, so the property becomes read-only.
  static flags<prop_attr> access_for(size_t count) { return count == 1 ? k_readOnly : k_readWrite; }

  void internal_handling();
  void polarity();
  void connector();
  void times();
  void delay();
  void delay_from_uso(zyra_property& property);
  void delay_from_oph(zyra_property& property);
  void delay_from_atd(zyra_property& property);
  void delay_from_atd_micros(zyra_property& property);
  void global_exposure();
  void first_trigger();
  void sync_blank();
  void enable_by_dem();
  void enable_by_csc();
  void letter_property(size_t index, const cmd_char& cmd, std::span<const cmdcharvalue> table);
  void threshold(size_t index, const cmd_long& cmd, bool effective);

  // Must stay declared before `m_source`, `m_mode` and `m_active`: members are initialised in
  // declaration order, and `int_of` reads through this reference. The context has to outlive the
  // object.
  const group_context& m_context;
  vexa_camstate& m_camera;
  bool m_values;
  bool m_attributes;
  bool m_opening;
  int32_t m_sensorMode;
  int32_t m_source;
  int32_t m_mode;
  int32_t m_active;
};

// Two separate camera options can fill this property: the plain handling, which matters for the
// internal source in area mode, and the split view handling.
void trigger_update::internal_handling() {
  zyra_property* property = at(prop_index::internal_trigger_handling);
  if (property == nullptr) return;
  if (m_camera.m_viewFlags.has(view_option::internal_trigger_handling)) {
    if (m_attributes) {
      property->set_attribute(k_readWrite);
      property->add_modevalue(ith::shorter_exposure_time);
      property->add_modevalue(ith::faster_frame_rate);
      property->clear_busyflag();
      property->set_default(ith::faster_frame_rate);
      property->set_effective(m_sensorMode == smode::area && m_source == src::internal);
    }
    // The camera driver's flag gives the starting value at opening; later updates leave the host's
    // choice alone.
    if (m_values && m_opening) {
      const bool emulated = m_context.facts.driver_flags().has(vexa_driver_flag::internal_trigger_emulated);
      property->set_value(emulated ? ith::shorter_exposure_time : ith::faster_frame_rate);
    }
  }
  if (m_camera.m_areaOptionBits.has(area_option::split_view_trigger_handling)) {
    const bool split = m_sensorMode == smode::split_view;
    if (m_attributes) {
      // In split view the list holds two values and is writable; in other sensor modes it holds
      // only the shorter exposure, is read-only and has no effect.
      std::vector<int32_t> values{ith::shorter_exposure_time};
      if (split) values.push_back(ith::individual_exposure_time);
      property->set_attribute(access_for(values.size()));
      list(*property, values);
      property->set_effective(values.size() > 1 && (m_source == src::internal || m_mode == tmode::start));
      property->clear_busyflag();
    }
    if (m_values) {
      const bool individual = split && m_camera.m_areaOptionBits.has(area_option::exposure_per_view);
      property->set_value(individual ? ith::individual_exposure_time : ith::shorter_exposure_time);
    }
  }
}

// Handles three cases: a camera without "ATP" has a fixed polarity or none, one with the grabber
// flag shares the work with the grabber, and the rest follow the command's letters.
void trigger_update::polarity() {
  zyra_property* property = at(prop_index::trigger_polarity);
  if (property == nullptr) return;
  const cmd_char& atp = m_camera.m_cmdATP;
  if (!atp.is_supported()) {
    const int32_t fixed = m_camera.m_fixedTriggerPolarity;
    // Zero means the model states no polarity, so the property is left untouched.
    if (fixed == 0) return;
    if (m_attributes) {
      property->set_attribute(k_readOnly);
      property->clear_valuelist();
      property->add_modevalue(fixed);
      property->set_effective(!internal_mode());
    }
    if (m_values) property->set_value(fixed);
    return;
  }
  const bool on_grabber = has_grabber_polarity(m_context);
  // A software trigger without a software start mode is held at negative polarity, so the host is
  // offered that value alone while the grabber handles polarity.
  const bool software_fixed = m_camera.m_softwareStartMode == 0 && m_source == src::software;
  if (m_attributes) {
    if (on_grabber && software_fixed) {
      property->clear_valuelist();
      property->set_attribute(k_readOnly);
      property->add_modevalue(propvalue::trigger_polarity::negative);
    } else {
      // An earlier pass with the software source may have left negative as the only entry, so the
      // list is emptied before the command's letters are filled in again.
      if (on_grabber) property->clear_valuelist();
      update_property_attribute(*property, atp);
      update_property_from_char(*property, atp, k_polarityLetters);
    }
    if (on_grabber) m_context.view.update_capabilities().ignore();  // a capability word the host may read later
    property->set_effective(m_source == src::external);
  }
  if (!m_values || !on_grabber) return;
  // With a software start mode, negative is just the starting value at opening and later choices
  // survive. Without one, the value is negative under the software source and otherwise follows
  // the "ATP" letter.
  if (m_camera.m_softwareStartMode != 0) {
    if (m_opening) property->set_value(propvalue::trigger_polarity::negative);
  } else if (software_fixed) {
    property->set_value(propvalue::trigger_polarity::negative);
  } else {
    atp.store_in_property(*property, k_polarityLetters).ignore();  // a letter without a row keeps the value
  }
  if (m_opening) property->set_aux_value(property->get_int());
}

// Describes who may choose the connector, then shows the one recorded for the present source. The
// letters come from `set_connector`, which keeps one for software and one for the other sources.
void trigger_update::connector() {
  zyra_property* property = at(prop_index::trigger_connector);
  const vexa_camstate& camera = m_camera;
  if (property == nullptr || !camera.m_cmdESC.is_supported()) return;
  const bool pulse = m_source == src::master_pulse;
  if (m_attributes) {
    // With a writable "CC1", multi is the only connector offered, and it has no meaning for
    // internal or software triggering.
    if (camera.m_cmdCC1.is_writable()) {
      property->set_attribute(k_readOnly);
      property->clear_valuelist();
      property->add_modevalue(propvalue::trigger_connector::multi);
      property->set_effective(!internal_mode() && m_source != src::software);
    } else if (camera.m_family == k_familyFixedConnector) {
      property->set_attribute(k_readOnly);
      property->clear_valuelist();
      property->add_modevalue(propvalue::trigger_connector::interface_);
      property->set_effective(false);
    } else {
      // The master pulse has its own connector command, so the list must come from "PSC" there and
      // from "ESC" for the other sources.
      const cmd_char& cmd = pulse ? camera.m_cmdPSC : camera.m_cmdESC;
      update_property_attribute(*property, cmd);
      update_property_from_char(*property, cmd, k_connectorLetters);
      const bool fixed =
          pulse ? int_of(prop_index::master_pulse_trigger_source) == propvalue::master_pulse_trigger_source::software
                : m_source == src::software;
      // The property is still shown for a software source, but the host cannot change it there.
      if (fixed) property->remove_attribute(prop_attr::writable);
      property->set_effective(pulse ? int_of(prop_index::master_pulse_mode) != propvalue::master_pulse_mode::continuous
                                    : !internal_mode());
    }
  }
  if (!m_values) return;
  bool software = m_source == src::software;
  // The pulse case is tested before "CC1", so that the pulse's own trigger source picks the letter
  // even on a camera with a writable "CC1". In the other cases such a camera has the single fixed
  // connector and no letter to look up.
  if (pulse && camera.m_cmdPSC.is_supported()) {
    software = int_of(prop_index::master_pulse_trigger_source) == propvalue::master_pulse_trigger_source::software;
  } else if (camera.m_cmdCC1.is_writable()) {
    return;
  }
  // The letter configured for the source, not the one the camera reported last.
  const char letter = software ? camera.m_softwareSourceLetter : camera.m_externalSourceLetter;
  // Several letters may share a connector: 'M', 'C' and 'D' all show as 3. The test for 0 keeps
  // the table's end row from matching a letter that was never set. An unknown letter leaves the
  // value as it is.
  for (const cmdcharvalue& row : k_connectorLetters) {
    if (row.letter != 0 && row.letter == letter) {
      property->set_value(row.value);
      return;
    }
  }
}

void trigger_update::times() {
  zyra_property* property = at(prop_index::trigger_times);
  vexa_camstate& camera = m_camera;
  if (property == nullptr) return;
  cmd_long* cmd = nullptr;
  // True when one command serves the property throughout, so its range needs filling in only at
  // opening.
  bool alone = false;
  if (camera.m_cmdATN.is_supported() && camera.m_cmdTDN.is_supported()) {
    // With both commands present, area mode counts with "ATN" and the other sensor modes with
    // "TDN", so the range has to be rewritten when the sensor mode changes.
    cmd = m_sensorMode == smode::area ? &camera.m_cmdATN : &camera.m_cmdTDN;
  } else if (camera.m_cmdATN.is_supported()) {
    cmd = &camera.m_cmdATN;
    alone = true;
  } else if (camera.m_cmdMGS.is_supported()) {
    cmd = &camera.m_cmdMGS;
  } else if (camera.m_cmdTDN.is_supported()) {
    cmd = &camera.m_cmdTDN;
    alone = true;
  } else {
    return;
  }
  if (m_attributes) {
    if (!alone || m_opening) {
      update_property_attribute(*property, *cmd);
      if (const std::optional<cmd_long::range> range = cmd->get_range()) {
        property->set_longrange(range->min, range->max, range->step);
      }
      property->set_default(cmd->get_default());
    }
    bool effective = false;
    // The "MGS" count applies to the multigate mode; "ATN" and "TDN" apply to sync readout in
    // normal mode. All of them need the external source.
    if (cmd == &camera.m_cmdMGS) {
      effective = m_source == src::external && m_mode == tmode::multigate;
    } else {
      effective = m_source == src::external && m_mode == tmode::normal && m_active == act::syncreadout;
      // A lone "TDN" works in TDI mode only. When "ATN" is present as well, the choice of command
      // above has already considered the sensor mode.
      if (alone && cmd == &camera.m_cmdTDN) effective = effective && m_sensorMode == smode::tdi;
    }
    property->set_effective(effective);
  }
  // The command's count is shown only while the property has an effect; otherwise the value
  // already there stays.
  if (m_values && property->is_effective()) property->set_value(cmd->get_adjustedvalue());
}

// The requested delay where the camera does not take one now, on the step grid below the maximum.
double requested_on_grid(const zyra_property& property) {
  const double step = property.get_step();
  const double requested = property.get_aux_value();
  // Rounds up, then caps at the maximum: with a step of 10 microseconds, a request of 25 shows as
  // 30, and with a maximum of 20 it shows as 20. A step of 0 gives 0 and avoids the division.
  const double on_grid = step > 0 ? std::ceil(requested / step) * step : 0;
  return std::min(on_grid, property.get_max());
}

void trigger_update::delay_from_uso(zyra_property& property) {
  const cmd_long& uso = m_camera.m_cmdUSO;
  const double unit = m_camera.m_uswUnit;
  const double offset = m_camera.m_usoOffset;
  if (m_attributes) {
    if (const std::optional<cmd_long::range> range = uso.get_range()) {
      property.set_attribute(k_rounded);
      // The offset shifts both ends of the range but not the step, which is a difference. With a
      // unit of 1 microsecond and an offset of 5, counts 0 to 100 become 5 to 105 microseconds in
      // steps of 1.
      property.set_range(range->min * unit + offset, range->max * unit + offset, range->step * unit);
      property.set_default(uso.get_default() * unit + offset);
    }
    property.set_effective(m_camera.is_usw_mode());
  }
  // An unreadable command counts as 0, which leaves the offset alone as the delay.
  if (m_values) property.set_value(offset + (uso.is_readable() ? uso.get_adjustedvalue() * unit : 0));
}

// Converts between lines and seconds with the present line interval; without one, every length
// comes out as 0.
void trigger_update::delay_from_oph(zyra_property& property) {
  const cmd_long2& oph = m_camera.m_cmdOPH;
  double line = 0;
  if (!m_camera.get_lineinterval(line)) line = 0;
  const std::optional<cmd_long::range> range = oph.get_range(k_ophLines);
  const int32_t min = range ? range->min : 0;
  const int32_t second = oph.get_adjustedvalue(k_ophPreSync);
  // At opening the range is always set. Later it is set again only if the camera also has "ATD",
  // because `delay_from_atd` writes its own range into the same property when "AMD" leaves 'L' and
  // 'D'.
  if (m_attributes && (m_opening || m_camera.m_cmdATD.is_supported())) {
    const int32_t max = range ? range->max : 0;
    // The lines left above the floor, which is the larger of the minimum and the pre-sync count.
    // With a range of 1 to 100 and a count of 5 this is 100 - 1 - 4 = 95; with a count of 0 it is
    // 99.
    const int32_t lines = max - min - (min < second ? second - min : 0);
    if (lines != 0) {
      property.set_attribute(k_rounded);
      property.set_range(0, lines * line, (range ? range->step : 0) * line);
      property.set_default(oph.get_default(k_ophLines) * line);
    } else {
      property.set_attribute(k_readOnly);
      property.set_range(0, 0, 0);
      property.set_default(0);
    }
  }
  if (m_attributes) property.set_effective(m_source == src::external && m_mode != tmode::start);
  if (!m_values) return;
  // Effectiveness and access were settled above, so the value must come after them. An effective
  // but read-only delay keeps its value; an ineffective one shows the host's request on the step
  // grid.
  if (property.is_effective() && property.is_writable()) {
    // Lines beyond the pre-sync floor: the floor is the larger of the minimum and the second value.
    property.set_value((oph.get_adjustedvalue(k_ophLines) - std::max(min, second)) * line);
  } else if (!property.is_effective()) {
    property.set_value(requested_on_grid(property));
  }
}

void trigger_update::delay_from_atd(zyra_property& property) {
  const cmd_time& atd = m_camera.m_cmdATD;
  // The counterpart of the test in `delay_from_oph`: with both commands present, the other one may
  // have written its range since, so it is set again on every attribute update.
  if (m_attributes && (m_opening || m_camera.m_cmdOPH.is_supported())) {
    property.set_attribute(k_rounded);
    const cmd_real::range range = atd.get_range();
    property.set_range(range.min, range.max, range.step);
    property.set_default(atd.get_default());
  }
  if (m_attributes) property.set_effective(m_source == src::external);
  // While the trigger is not external the command's delay is not in use, so the host sees its own
  // request, rounded, in place of the camera's value.
  if (m_values) property.set_value(property.is_effective() ? atd.get_value() : requested_on_grid(property));
}

// The command counts microseconds and the property seconds, so 120 shows as 0.00012. An
// ineffective delay keeps the value it has, and the range is set once, at opening.
void trigger_update::delay_from_atd_micros(zyra_property& property) {
  const cmd_long& atd = m_camera.m_cmdATDLong;
  if (m_attributes && m_opening) {
    property.set_attribute(k_rounded);
    if (const std::optional<cmd_long::range> range = atd.get_range()) {
      property.set_range(range->min * k_microsecond, range->max * k_microsecond, range->step * k_microsecond);
    }
    property.set_default(atd.get_default() * k_microsecond);
  }
  if (m_attributes) property.set_effective(m_source == src::external);
  if (m_values && property.is_effective()) property.set_value(atd.get_adjustedvalue() * k_microsecond);
}

// The order of the tests is the order of precedence. "OPH" is passed over unless "AMD" is 'L' or
// 'D', so a camera with both commands uses "ATD" in its other modes. With none of them the
// property is left alone.
void trigger_update::delay() {
  zyra_property* property = at(prop_index::trigger_delay);
  const vexa_camstate& camera = m_camera;
  if (property == nullptr) return;
  if (camera.m_cmdUSO.is_supported()) {
    delay_from_uso(*property);
  } else if (camera.m_cmdOPH.is_supported() && (letter_is(camera.m_cmdAMD, 'L') || letter_is(camera.m_cmdAMD, 'D'))) {
    delay_from_oph(*property);
  } else if (camera.m_cmdATD.is_supported()) {
    delay_from_atd(*property);
  } else if (camera.m_cmdATDLong.is_supported()) {
    delay_from_atd_micros(*property);
  }
}

// Works in both directions: it describes the property and, on a value update, also sends the
// letter that the property's value calls for in the present trigger mode.
void trigger_update::global_exposure() {
  zyra_property* property = at(prop_index::trigger_global_exposure);
  vexa_camstate& camera = m_camera;
  if (property == nullptr || !camera.m_cmdATG.is_supported()) return;
  const bool edge_or_level = m_context.view.is_edge_or_level_trigger();
  if (m_attributes && m_opening) {
    std::vector<int32_t> values{tge::delayed};
    // Both extra values are sent as the same letter 'O'; the camera's option number decides which
    // of them the host sees.
    if (offers(camera.m_cmdATG, 'O') && camera.m_globalExposureOption == 1) values.push_back(tge::emulate);
    if (offers(camera.m_cmdATG, 'O') && camera.m_globalExposureOption == 2) values.push_back(tge::global_reset);
    property->set_attribute(k_connected);
    list(*property, values);
    property->clear_accessflags();
    property->set_default(tge::delayed);
  }
  if (m_attributes) property->set_effective(edge_or_level);
  if (!m_values) return;
  if (m_opening) property->set_value(tge::delayed);
  const int32_t value = property->get_int();
  // 'O' is sent only for an edge or level trigger. In other modes the camera is put to 'F' while
  // the property keeps the host's choice, so a return to edge or level sends 'O' again. A letter
  // already in place is not sent twice.
  const char letter = edge_or_level && (value == tge::emulate || value == tge::global_reset) ? 'O' : 'F';
  // Kept in line with the trigger mode; a refusal shows in the next read-back.
  if (!letter_is(camera.m_cmdATG, letter)) m_context.commands.set_command_char(camera.m_cmdATG, letter).ignore();
}

// Follows the pattern of `global_exposure`, but is effective for the sync readout and start
// triggers.
void trigger_update::first_trigger() {
  zyra_property* property = at(prop_index::first_trigger_behavior);
  vexa_camstate& camera = m_camera;
  if (property == nullptr || !camera.m_cmdATC.is_supported()) return;
  const bool effective = m_context.view.is_syncreadout_or_start_trigger();
  if (m_attributes && m_opening) {
    const std::array<int32_t, 2> values{ftb::start_exposure, ftb::start_readout};
    property->set_attribute(k_connected);
    list(*property, values);
    property->clear_accessflags();
    property->set_default(ftb::start_exposure);
  }
  if (m_attributes) property->set_effective(effective);
  if (!m_values) return;
  // At opening the property starts at start exposure and the camera is brought to it, whatever
  // letter it held.
  if (m_opening) property->set_value(ftb::start_exposure);
  // Kept in line with the trigger mode; a refusal shows in the next read-back.
  if (effective) {
    const char letter = property->get_int() == ftb::start_readout ? 'O' : 'F';
    if (!letter_is(camera.m_cmdATC, letter)) m_context.commands.set_command_char(camera.m_cmdATC, letter).ignore();
  } else if (letter_is(camera.m_cmdATC, 'O')) {
    m_context.commands.set_command_char(camera.m_cmdATC, 'F').ignore();
  }
}

// The list is set once at opening, while effectiveness follows the trigger mode.
void trigger_update::sync_blank() {
  zyra_property* property = at(prop_index::sync_readout_system_blank);
  if (property == nullptr || !m_camera.m_cmdESP.is_writable()) return;
  if (m_attributes && m_opening) {
    const std::array<int32_t, 2> values{propvalue::sync_readout_system_blank::standard,
                                        propvalue::sync_readout_system_blank::minimum};
    property->set_attribute(k_readWrite);
    list(*property, values);
  }
  if (m_attributes) property->set_effective(m_context.view.is_syncreadout());
  // The inverse of the setter, which sends 'F' for minimum; every other letter shows as value 1.
  if (m_values) property->set_value(letter_is(m_camera.m_cmdESP, 'F') ? 2 : 1);
}

// Presents the "DEM" letter and the "DEN" count as one choice, the inverse of `set_enable_active`:
// 'N' is always, 'E' with 0 is start, 'E' with a higher count is burst.
void trigger_update::enable_by_dem() {
  const vexa_camstate& camera = m_camera;
  zyra_property* active = at(prop_index::trigger_enable_active);
  zyra_property* polarity = at(prop_index::trigger_enable_polarity);
  zyra_property* burst = at(prop_index::trigger_enable_burst_times);
  if (m_attributes && m_opening) {
    std::vector<int32_t> values;
    if (offers(camera.m_cmdDEM, 'N')) values.push_back(tea::always);
    if (offers(camera.m_cmdDEM, 'E') && camera.m_cmdDEN.is_supported()) {
      // Start is sent as a count of 0, so it is offered only where the command allows that count.
      if (camera.m_cmdDEN.is_value_allowed(0)) values.push_back(tea::start);
      values.push_back(tea::burst);
    }
    if (active != nullptr) {
      active->set_attribute(access_for(values.size()));
      list(*active, values);
    }
    if (polarity != nullptr && camera.m_cmdDEP.is_supported()) {
      update_property_attribute(*polarity, camera.m_cmdDEP);
      update_property_from_char(*polarity, camera.m_cmdDEP, k_polarityLetters);
    }
    if (burst != nullptr && camera.m_cmdDEN.is_supported()) {
      burst->set_attribute(k_readWrite);
      if (const std::optional<cmd_long::range> range = camera.m_cmdDEN.get_range()) {
        // A count of 0 is taken by start, so burst times begin at 1 even where the command's range
        // begins at 0, and the default is raised to match.
        const int32_t min = std::max(range->min, 1);
        burst->set_longrange(min, range->max, range->step);
        burst->set_default(std::max(camera.m_cmdDEN.get_default(), min));
      }
    }
  }
  const zyra_property* sensor = at(prop_index::sensor_mode);
  const bool offers_tdi = sensor != nullptr && sensor->is_validvalue(smode::tdi);
  // On a camera that offers TDI, the enable works in that sensor mode only; a camera without TDI
  // is not restricted.
  const bool tdi_ok = !offers_tdi || m_sensorMode == smode::tdi;
  if (m_attributes) {
    if (active != nullptr && active->is_readable() && offers_tdi) active->set_effective(m_sensorMode == smode::tdi);
    if (polarity != nullptr && polarity->is_readable())
      polarity->set_effective(letter_is(camera.m_cmdDEM, 'E') && tdi_ok);
    if (burst != nullptr && burst->is_readable()) {
      burst->set_effective(active != nullptr && active->get_int() == tea::burst && tdi_ok);
    }
  }
  // The camera's state is taken over at opening; after that the setters keep these properties in
  // step with their commands.
  if (!m_values || !m_opening) return;
  if (active != nullptr && active->is_readable()) {
    int32_t value = tea::always;
    // With 'E' and a count of 5 this gives burst, with a count of 0 start.
    if (letter_is(camera.m_cmdDEM, 'E')) value = camera.m_cmdDEN.get_adjustedvalue() != 0 ? tea::burst : tea::start;
    active->set_value(value);
  }
  if (polarity != nullptr && polarity->is_readable()) {
    camera.m_cmdDEP.store_in_property(*polarity, k_polarityLetters).ignore();  // no row: the value stays
  }
}

// Splits the single "CSC" letter into two properties: 'S' means always, 'B' and 'O' mean start
// from the BNC or the optical connector. The polarity comes from "ACP" and is filled in even
// without "CSC".
void trigger_update::enable_by_csc() {
  const vexa_camstate& camera = m_camera;
  zyra_property* active = at(prop_index::trigger_enable_active);
  zyra_property* source = at(prop_index::trigger_enable_source);
  zyra_property* polarity = at(prop_index::trigger_enable_polarity);
  const bool csc = camera.m_cmdCSC.is_supported();
  const bool snapshot = int_of(prop_index::device_buffer_mode) == k_snapshotBuffer;
  const bool csc_standard = letter_is(camera.m_cmdCSC, 'S');
  if (m_attributes && csc) {
    if (m_opening && active != nullptr && source != nullptr) {
      std::vector<int32_t> sources;
      std::vector<int32_t> actives;
      if (offers(camera.m_cmdCSC, 'B')) sources.push_back(tes::bnc);
      if (offers(camera.m_cmdCSC, 'O')) sources.push_back(tes::optical);
      if (offers(camera.m_cmdCSC, 'S')) actives.push_back(tea::always);
      // Start needs a connector to listen on, so it is offered only when "CSC" has 'B' or 'O'.
      if (!sources.empty()) {
        source->set_attribute(access_for(sources.size()));
        list(*source, sources);
        if (!source->is_locked()) source->set_aux_value(sources.front());
        actives.push_back(tea::start);
      }
      if (!actives.empty()) {
        active->set_attribute(access_for(actives.size()));
        list(*active, actives);
      }
    }
    if (active != nullptr) active->set_effective(m_source == src::external && snapshot);
    // The connector matters only while the enable is in use, so the letter 'S' makes the source
    // ineffective, while the active property stays effective to let the host leave "always".
    if (source != nullptr) source->set_effective(m_source == src::external && snapshot && !csc_standard);
  }
  if (m_attributes && camera.m_cmdACP.is_readable() && polarity != nullptr) {
    if (m_opening) {
      update_property_attribute(*polarity, camera.m_cmdACP);
      update_property_from_char(*polarity, camera.m_cmdACP, k_polarityLetters);
    }
    polarity->set_effective(snapshot && !csc_standard);
  }
  if (!m_values) return;
  if (csc && active != nullptr && source != nullptr) {
    if (m_opening) {
      active->set_aux_value(tea::start);
      source->set_aux_value(tes::bnc);
    }
    // The requested values are the starting point and stand unchanged with the internal source,
    // where the setters do not send "CSC".
    int32_t active_value = truncated_int(active->get_aux_value());
    int32_t source_value = truncated_int(source->get_aux_value());
    // For any other source the letter decides. 'O' shows as start and optical; 'S' shows as
    // always, and the connector stays as requested because the letter names none.
    if (m_source != src::internal) {
      const auto letter = static_cast<char>(camera.m_cmdCSC.get_value());
      active_value = letter == 'B' || letter == 'O' ? tea::start : tea::always;
      if (letter == 'B') source_value = tes::bnc;
      if (letter == 'O') source_value = tes::optical;
    }
    // A property with a single value is read-only and is passed over here.
    if (active->is_writable()) active->set_value(active_value);
    if (source->is_writable()) source->set_value(source_value);
  }
  if (camera.m_cmdACP.is_readable() && polarity != nullptr) {
    camera.m_cmdACP.store_in_property(*polarity, k_polarityLetters).ignore();  // no row: the value stays
    if (m_opening) polarity->set_aux_value(polarity->get_int());
  }
}

// The common step for properties that map one letter to one value and have no condition on the
// trigger mode.
void trigger_update::letter_property(size_t index, const cmd_char& cmd, std::span<const cmdcharvalue> table) {
  zyra_property* property = at(index);
  if (property == nullptr || !cmd.is_supported()) return;
  if (m_attributes) {
    update_property_attribute(*property, cmd);
    update_property_from_char(*property, cmd, table);
  }
  // At opening the camera's own setting becomes the requested value too.
  if (m_values && m_opening) property->set_aux_value(property->get_int());
}

// Turns millivolts into volts, so a count of 1250 shows as 1.25. The range is set once at opening,
// and only when the command has one; whether the threshold has an effect is decided by the caller
// on each update.
void trigger_update::threshold(size_t index, const cmd_long& cmd, bool effective) {
  zyra_property* property = at(index);
  if (property == nullptr || !cmd.is_supported()) return;
  if (m_attributes) {
    const std::optional<cmd_long::range> range = cmd.get_range();
    if (m_opening && range) {
      property->set_attribute(k_rounded);
      property->set_range(range->min * k_millivolt, range->max * k_millivolt, range->step * k_millivolt);
      property->set_default(cmd.get_default() * k_millivolt);
    }
    property->set_effective(effective);
  }
  if (m_values && property->is_readable()) property->set_value(cmd.get_adjustedvalue() * k_millivolt);
}

// The source the "AMD" letter and the mode command it names stand for; none where they name none.
result read_source_letters(const group_context& context, zyra_property& source, bool& internal) {
  vexa_camstate& camera = context.camera;
  // The letter is asked from the camera first, since the host may read the property before the
  // stored state has caught up. A failed query ends the read with its error and leaves the
  // property unchanged.
  ZYRA_TRY(context.commands.query_command(camera.m_cmdAMD));
  // With this option the effective value is used in place of the last stored one.
  const int32_t letter = camera.m_triggerOptionBits.has(trigger_option::resend_pending_amd)
                             ? camera.m_cmdAMD.get_effectivevalue()
                             : camera.m_cmdAMD.get_value();
  cmd_char* mode = nullptr;
  switch (letter) {
    case 'N':
      // On a camera started by software, 'N' does not prove an internal source, so `internal`
      // stays false and the source is not changed.
      if (camera.m_startControlBits.has(start_control::software_start)) return ZYRA_OK;
      internal = true;
      // The caller removes the volatile attribute once it has found the internal source, so this
      // runs on the read that makes the switch. With "ATC" at 'O' the exposure the camera holds
      // then becomes the requested one.
      if (source.get_attribute().has(prop_attr::is_volatile) && letter_is(camera.m_cmdATC, 'O')) {
        if (zyra_property* exposure = context.property(prop_index::exposure_time)) {
          exposure->set_aux_value(camera.m_cmdAETTime.get_value());
        }
      }
      return ZYRA_OK;
    // These letters name only the family of modes; the letter of the family's own command, queried
    // below, tells internal from external.
    case 'T':
    case 'X':
      mode = &camera.m_cmdTMD;
      break;
    case 'D':
    case 'L':
      mode = &camera.m_cmdLSM;
      break;
    case 'W':
      mode = &camera.m_cmdWMD;
      break;
    case 'E':
      // Edge triggering counts as internal only when all three conditions hold: the emulation
      // thread, "PMD" at 'S', and no external source for it.
      internal = camera.m_capFlags.has(capability::emulation_thread) && letter_is(camera.m_cmdPMD, 'S') &&
                 !camera.m_areaOptionBits.has(area_option::pmd_source_external);
      return ZYRA_OK;
    default:
      return ZYRA_OK;
  }
  // The second command is queried as well, because its stored letter may be as old as the first
  // one was.
  ZYRA_TRY(context.commands.query_command(*mode));
  internal = mode->get_value() == 'I';
  return ZYRA_OK;
}

}  // namespace

// The mode properties are brought up to date first, with their values even when only attributes
// were asked for, because the steps after it decide from the source, mode and active values.
void update_trigger_group(const group_context& context, bool values, bool attributes) {
  if (!values && !attributes) return;
  update_triggermode_properties(context, true, attributes);
  trigger_update{context, values, attributes}.run();
}

result read_trigger_property(const group_context& context, zyra_property& property) {
  zyra_property* source = context.property(prop_index::trigger_source);
  // Only TRIGGER SOURCE is re-read from the camera; other trigger properties get
  // ZYRAERR_NOTIMPLEMENT.
  if (&property != source) return ZYRAERR_NOTIMPLEMENT;
  // In frame event mode the camera is not queried: a software source is confirmed as it stands,
  // and any other is declined.
  if (context.view.m_viewFlags.has(grab_view_flag::frame_event_mode)) {
    if (property.get_int() == src::software) return ZYRA_OK;
    return ZYRAERR_NOTIMPLEMENT;
  }
  bool internal = false;
  ZYRA_TRY(read_source_letters(context, property, internal));
  // The read can move the source to internal but not to another value. When the letters do not
  // show internal, the property keeps its value and its volatile attribute, and the call still
  // succeeds.
  if (internal) {
    property.set_value(src::internal);
    property.remove_attribute(prop_attr::is_volatile);
  }
  return ZYRA_OK;
}

}  // namespace zyra
