// The trigger codes of an IIDC camera: the legacy code of each host trigger setting, the
// grabber's code derived from it, the commit of both, and the exposure-control item that goes with
// the trigger in line and TDI modes.
#include <array>
#include <cmath>

#include "base/step_rounding.h"
#include "iidc/iidc_groups.h"
#include "viewcore/device_values.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

namespace source = propvalue::trigger_source;
namespace tmode = propvalue::trigger_mode;
namespace active = propvalue::trigger_active;

// apply_tdi_triggerinterface picks one of these two words from the sensor mode and the exposure
// setting. derive also writes the readout word itself when it replaces an idle SYNCREADOUT trigger
// in area mode.
constexpr int32_t k_exposureByReadout = 0x2000000;
constexpr int32_t k_exposureByShutter = 0x1000000;
// apply_tdi_triggerinterface accepts just these two TDI exposure values and answers
// ZYRAERR_INVALIDPARAM for another. derive tests for the shutter value alone and treats the rest
// as normal.
constexpr int32_t k_tdiExposureNormal = 1;
constexpr int32_t k_tdiExposureShutter = 3;
constexpr int32_t k_exposureControlOff = 1;
// What a commit raises: trigger, exposure, output trigger and the sequential presets, and for
// values the timing too.
constexpr flags<prop_group> k_committedAttributes =
    prop_group::trigger | prop_group::exposure | prop_group::output_trigger | prop_group::sequential_trigger;
constexpr flags<prop_group> k_committedValues = k_committedAttributes | prop_group::timing;
// "Invalid sequential trigger start index": the start index lies past the presets.
constexpr int32_t k_startIndexPastPresets = static_cast<int32_t>(0x8000083Du);

// The legacy code of an external or master-pulse trigger by mode, then by active.
constexpr std::array<std::pair<int32_t, int32_t>, 5> k_externalByMode{
    {{tmode::piv, iidc_trigger_code::external_piv},
     {tmode::start, iidc_trigger_code::external_start},
     {tmode::multigate, iidc_trigger_code::multigate_edge},
     {tmode::multiframe, iidc_trigger_code::external_multiframe},
     {tmode::sequential, iidc_trigger_code::external_sequential}}};
// A mode without an entry falls back in iidc_legacy_triggercode: NORMAL from the software source
// finds nothing here and becomes software_edge.
constexpr std::array<std::pair<int32_t, int32_t>, 3> k_softwareByMode{
    {{tmode::start, iidc_trigger_code::software_start},
     {tmode::multiframe, iidc_trigger_code::software_multiframe},
     {tmode::sequential, iidc_trigger_code::software_sequential}}};

// An empty answer means that the mode has no code of its own, which leaves the choice of a
// fallback to the caller.
template <size_t N>
std::optional<int32_t> find_code(const std::array<std::pair<int32_t, int32_t>, N>& table, int32_t mode) {
  for (const auto& [key, code] : table) {
    if (key == mode) return code;
  }
  return std::nullopt;
}

}  // namespace

// The (source, mode, active) of each legacy code; 0 keeps the property as it is.
const iidc_trigger_row& iidc_legacytrigger_row(int32_t code) {
  // The rows are static because the function hands out a reference to one of them, which must
  // outlive the call. A row may leave a property open: external_start names source and mode but no
  // active, so reread keeps the host's pending active.
  static constexpr std::array<iidc_trigger_row, 15> k_rows{{
      {iidc_trigger_code::internal, source::internal, 0, 0},
      {iidc_trigger_code::external_edge, source::external, tmode::normal, active::edge},
      {iidc_trigger_code::external_level, source::external, tmode::normal, active::level},
      {iidc_trigger_code::external_syncreadout, source::external, tmode::normal, active::syncreadout},
      {iidc_trigger_code::external_start, source::external, tmode::start, 0},
      {iidc_trigger_code::external_piv, source::external, tmode::piv, active::edge},
      {iidc_trigger_code::multigate_edge, source::external, tmode::multigate, active::edge},
      {iidc_trigger_code::multigate_level, source::external, tmode::multigate, active::level},
      {iidc_trigger_code::external_multiframe, source::external, tmode::multiframe, active::edge},
      {iidc_trigger_code::external_sequential, source::external, tmode::sequential, active::edge},
      {iidc_trigger_code::software_edge, source::software, tmode::normal, active::edge},
      {iidc_trigger_code::software_start, source::software, tmode::start, 0},
      {iidc_trigger_code::software_piv, source::software, tmode::piv, active::edge},
      {iidc_trigger_code::software_multiframe, source::software, tmode::multiframe, active::edge},
      {iidc_trigger_code::software_sequential, source::software, tmode::sequential, active::edge},
  }};
  // A code without a row gets zeros throughout, so the caller needs no test for a missing row and
  // reread falls back to the pending or default values.
  static constexpr iidc_trigger_row k_none{0, 0, 0, 0};
  for (const iidc_trigger_row& row : k_rows) {
    if (row.code == code) return row;
  }
  return k_none;
}

// The source decides first, then the mode; the active counts just for an external mode without a
// table entry. External PIV with LEVEL gives external_piv, external NORMAL with LEVEL gives
// external_level, and the internal source gives internal whatever the other two hold.
int32_t iidc_legacy_triggercode(int32_t sourceValue, int32_t modeValue, int32_t activeValue) {
  if (sourceValue == source::internal) return iidc_trigger_code::internal;
  if (sourceValue == source::software) {
    return find_code(k_softwareByMode, modeValue).value_or(iidc_trigger_code::software_edge);
  }
  if (std::optional<int32_t> code = find_code(k_externalByMode, modeValue)) return *code;
  if (activeValue == active::level) return iidc_trigger_code::external_level;
  if (activeValue == active::syncreadout) return iidc_trigger_code::external_syncreadout;
  return iidc_trigger_code::external_edge;
}

// m_legacy keeps separate codes for area, split view, corner readout and the remaining modes, so
// that a change of sensor mode does not overwrite another mode's trigger. The first match wins.
// The answer is a reference through which apply_triggermode and read assign, so fetch it again
// after a change of sensor mode.
int32_t& iidc_trigger_group::held_code() {
  viewiidc& view = m_view;
  if (view.is_sensormode_area()) return m_legacy[0];
  if (view.is_splitview()) return m_legacy[1];
  if (view.is_sensormode_cornerreadout()) return m_legacy[2];
  view.is_sensormode_line();
  return m_legacy[3];
}

int32_t iidc_trigger_group::current_legacy_code() {
  // During an update the new settings are not committed yet, so the code comes from the pending
  // values. This is more than a lookup: derive may write the interface word to the grabber and
  // fill the register fields.
  if (m_view.m_inUpdate != 0) {
    int32_t bridge = 0;
    int32_t legacy = 0;
    bool fire = false;
    return derive(bridge, legacy, fire).succeeded() ? legacy : 0;
  }
  // The mode itself is not used; the call tells whether the grabber answers. On failure the caller
  // gets 0, which has no trigger bit set.
  int32_t mode = 0;
  if (m_view.m_grabber->get_trigger_mode(&mode).failed()) return 0;
  return held_code();
}

// legacy is the trigger the host asked for, bridge the code the grabber is sent for it, and fire
// asks for one software trigger after the commit. The steps below override each other in order, so
// moving one changes which rule wins. Later steps change bridge alone; legacy is final after the
// TDI step.
result iidc_trigger_group::derive(int32_t& bridge, int32_t& legacy, bool& fire) {
  viewiidc& view = m_view;
  const property_table& table = view.m_properties;
  fire = false;
  // The pending values are read here, not the current ones, so a setting that the host made but
  // that is not yet in force already counts.
  const auto requested = [&](uint32_t index) { return static_cast<int32_t>(view.property_at(index).get_aux_value()); };
  const int32_t s = requested(prop_index::trigger_source);
  int32_t m = requested(prop_index::trigger_mode);
  const int32_t a = requested(prop_index::trigger_active);
  // A pending mode that the camera no longer offers, for instance after a change of sensor mode,
  // gives way to the current mode. Source and active get no such check.
  if (!view.property_at(prop_index::trigger_mode).is_validvalue(m)) m = current_int(table, prop_index::trigger_mode);
  legacy = iidc_legacy_triggercode(s, m, a);
  bridge = legacy;
  // Frame events on the internal source need a software trigger. A running capture keeps its
  // bridge code and asks for a fire unless the event mode is 2; an idle camera that fires on start
  // is sent software_start while legacy stays internal.
  if (s == source::internal && view.m_frameEventMode != 0) {
    if (view.is_capturing()) {
      int32_t mode = 0;
      ZYRA_TRY(view.m_grabber->get_trigger_mode(&mode));
      fire = view.m_frameEventMode != 2;
    } else if (view.m_modelFlags.has(iidc_model_flag::start_fires_trigger) && view.m_softTrigger == 0) {
      bridge = iidc_trigger_code::software_start;
    }
  }
  // TDI knows the internal trigger and two external ones, so any other request is mapped:
  // software_edge with TDI exposure 3 becomes external_edge, with 1 external_syncreadout. For the
  // internal trigger this also takes back a software_start chosen just above.
  if (view.is_sensormode_tdi()) {
    if (legacy != iidc_trigger_code::internal) {
      legacy = current_int(table, prop_index::sensor_mode_tdi_exposure) == k_tdiExposureShutter
                   ? iidc_trigger_code::external_edge
                   : iidc_trigger_code::external_syncreadout;
      bridge = legacy;
    } else {
      bridge = iidc_trigger_code::internal;
    }
  }
  // What the grabber gets in place of software_start when the view's own software trigger runs in
  // mode 1. It is used further down and stays internal for a legacy code that none of the branches
  // names.
  int32_t startReplacement = iidc_trigger_code::internal;
  if (legacy == iidc_trigger_code::internal) {
    if (view.m_softwareStart != 0) bridge = iidc_trigger_code::software_start;
    startReplacement = iidc_trigger_code::software_edge;
  } else if (legacy == iidc_trigger_code::external_sequential) {
    bridge = iidc_trigger_code::external_edge;
    startReplacement = iidc_trigger_code::software_edge;
  } else if (legacy == iidc_trigger_code::software_sequential) {
    bridge = iidc_trigger_code::software_edge;
    startReplacement = iidc_trigger_code::software_edge;
  }
  if (view.is_sensormode_area() && view.m_modelFlags4.has(iidc_model_flag4::area_trigger_interface)) {
    if (legacy == iidc_trigger_code::external_syncreadout && !view.is_capturing()) {
      bridge = iidc_trigger_code::internal;
      view.m_grabber->set_item20071b3(k_exposureByReadout).ignore();
    } else {
      // In its TDI branch the callee can come back here through apply_trigger_settings; this call
      // is made under the area test.
      apply_tdi_triggerinterface().ignore();
    }
  } else if (emulates_internal_trigger() && !view.is_capturing()) {
    bridge = iidc_trigger_code::external_edge;
  }
  // A camera without a readable handling gives an empty optional, which never equals 1, so the
  // register is then not used.
  const std::optional<int32_t> handling = readable_int(table, prop_index::internal_trigger_handling);
  const bool registerCarries = view.m_modelFlags.has(iidc_model_flag::trigger_register) && handling == 1 &&
                               (legacy == iidc_trigger_code::internal || legacy == iidc_trigger_code::external_start ||
                                legacy == iidc_trigger_code::software_start);
  // The register takes over the whole trigger, so the marker code replaces any bridge code chosen
  // so far. Just the fields of m_vendorRegs are filled here.
  if (registerCarries) {
    carry_in_register(legacy);
    bridge = iidc_trigger_code::register_carried;
  } else if (bridge == iidc_trigger_code::software_start && view.m_softTrigger != 0) {
    // With its own software trigger the view does not send software_start. For an internal legacy
    // code with m_softwareStart set, mode 1 sends software_edge and another mode sends internal.
    bridge = view.m_softTriggerMode == 1 ? startReplacement : iidc_trigger_code::internal;
  }
  const int32_t captureMode = current_int(table, prop_index::capture_mode);
  constexpr int32_t k_focus = 6;
  constexpr int32_t k_focusImaging = 7;
  constexpr int32_t k_darkCalibration = 2;
  constexpr int32_t k_shadingCalibration = 3;
  // The focus modes choose the grabber's trigger from their own data and ignore the choices above:
  // 1 and 3 give external_edge, 2 gives external_start, and another value leaves bridge alone.
  // legacy still tells the host's setting.
  if (captureMode == k_focus || captureMode == k_focusImaging) {
    const int32_t vardata = current_int(table, prop_index::kvx_focus_vardata);
    if (vardata == 1 || vardata == 3) bridge = iidc_trigger_code::external_edge;
    if (vardata == 2) bridge = iidc_trigger_code::external_start;
  }
  const bool calibrating =
      (captureMode == k_darkCalibration && readable_value(table, prop_index::darkcalib_samples)) ||
      (captureMode == k_shadingCalibration && readable_value(table, prop_index::shading_calib_samples));
  // This comes last, so that a calibration on a software edge trigger starts with software_start
  // even where an earlier step chose another code. The samples property of the running calibration
  // must be readable.
  if (calibrating && s == source::software && current_int(table, prop_index::trigger_active) == active::edge &&
      view.property_at(prop_index::trigger_source).is_validvalue(source::software) &&
      (view.m_modelFlags.has(iidc_model_flag::start_fires_trigger) || view.m_softTrigger != 0)) {
    bridge = iidc_trigger_code::software_start;
  }
  return ZYRA_OK;
}

// The vendor trigger register takes the trigger's mode and source: the internal trigger in mode 0,
// an external start in mode 1, a software start in mode 1 from the software source. The old
// firmware has no software source: there a software start runs as the internal trigger, and each
// fire flips the register's inversion bit instead.
void iidc_trigger_group::carry_in_register(int32_t legacy) {
  iidc_vendor_registers& regs = m_view.m_vendorRegs;
  constexpr int32_t k_registerModeFree = 0;
  constexpr int32_t k_registerModeStart = 1;
  const bool softwareStart = legacy == iidc_trigger_code::software_start && !m_view.m_oldTriggerFirmware;
  // The condition covers both comparisons, since || binds tighter than ?:. A software start gives
  // mode 1 with the source set, an external start mode 1 without it, and a software start on the
  // old firmware mode 0 without it.
  regs.triggerMode =
      legacy == iidc_trigger_code::external_start || softwareStart ? k_registerModeStart : k_registerModeFree;
  regs.triggerSource = softwareStart;
}

// kind receives the bridge code and second the legacy code. The wish to fire is dropped, but the
// writes derive makes along the way still happen.
result iidc_trigger_group::derive_triggermode(int32_t& kind, int32_t& second) {
  bool fire = false;
  return derive(kind, second, fire);
}

result iidc_trigger_group::apply_trigger_settings(bool force) {
  viewiidc& view = m_view;
  int32_t bridge = 0;
  int32_t legacy = 0;
  bool fire = false;
  ZYRA_TRY(derive(bridge, legacy, fire));
  // Taken before the commit, because the exposure is set again below just when this commit turned
  // it from fixed to adjustable.
  const bool adjustableBefore = view.is_exposure_adjustable();
  // A refused code leaves here, before the source's attribute changes or an update is raised.
  ZYRA_TRY(apply_triggermode(bridge, legacy));
  const int32_t s = current_int(view.m_properties, prop_index::trigger_source);
  const bool start = current_int(view.m_properties, prop_index::trigger_mode) == tmode::start;
  // A START trigger turns internal once it has fired, which read discovers when the source is read
  // again. The volatile mark asks for that; from the software source it applies just where the
  // camera fires on start.
  const bool startVolatile =
      start &&
      (s == source::external || (s == source::software && view.m_modelFlags.has(iidc_model_flag::start_fires_trigger)));
  zyra_property& sourceProperty = view.property_at(prop_index::trigger_source);
  if (startVolatile) {
    sourceProperty.add_attribute(prop_attr::is_volatile);
  } else {
    sourceProperty.remove_attribute(prop_attr::is_volatile);
  }
  result answer = ZYRA_OK;
  zyra_property& control = view.property_at(prop_index::exposure_time_control);
  if (control.is_writable() && !adjustableBefore && view.is_exposure_adjustable()) {
    if (iidc_group* exposure = view.group(iidc_slot::exposure)) {
      const double again =
          view.m_modelFlags.has(iidc_model_flag::exposure_rule_4000) ? control.get_aux_value() : control.get_value();
      answer = exposure->set(control, 0, again);
    }
  }
  // Both conditions are needed: set_trigger_setting passes false, so a write of a setting does not
  // fire, while the TDI path passes true.
  if (fire && force) answer = view.m_grabber->fire_trigger(0);
  // Raised even if the exposure or the fire failed, because the new trigger code is in the camera
  // by then.
  view.m_changes.raise(k_committedValues, k_committedAttributes);
  return answer;
}

// The held code changes after the grabber and, where offered, the sequence have both accepted the
// trigger. After a failed sequence step the previous mode is written back, so that the camera and
// m_legacy keep telling the same trigger.
result iidc_trigger_group::apply_triggermode(int32_t bridge, int32_t legacy) {
  viewiidc& view = m_view;
  const bool sequential = view.property_at(prop_index::trigger_mode).is_validvalue(tmode::sequential);
  int32_t previous = 0;
  if (sequential) view.m_grabber->get_trigger_mode(&previous).ignore();
  ZYRA_TRY(view.m_grabber->set_trigger_mode(bridge));
  if (sequential) {
    if (const result synced = sync_seqtrigger_mode(legacy); synced.failed()) {
      view.m_grabber->set_trigger_mode(previous).ignore();
      return synced;
    }
  }
  // At start-up no sensor mode has a trigger of its own yet, so all slots take the same code;
  // later just the slot of the present mode changes.
  if (view.is_initialising()) {
    m_legacy.fill(legacy);
  } else {
    held_code() = legacy;
  }
  // True when the host asked for a software start but the grabber was sent another code, such as
  // software_edge. A start carried in the register is left out here and marked in
  // m_triggerEmulation instead, which holds_trigger and read use.
  const bool softStart = legacy == iidc_trigger_code::software_start && bridge != iidc_trigger_code::software_start &&
                         bridge != iidc_trigger_code::register_carried;
  view.m_internalEmulation = softStart;
  m_triggerEmulation = !softStart && bridge == iidc_trigger_code::register_carried &&
                       (legacy == iidc_trigger_code::internal || legacy == iidc_trigger_code::external_start ||
                        legacy == iidc_trigger_code::software_start);
  return ZYRA_OK;
}

// The sequential-trigger mode that goes with a legacy code. The IEEE 1394 cameras have no
// sequential-trigger slots, so their TRIGGER MODE never offers SEQUENTIAL and this never runs
// there; the USB view answers the three slots.
result iidc_trigger_group::sync_seqtrigger_mode(int32_t legacy) {
  viewiidc& view = m_view;
  int32_t mode = 0;
  const bool known = view.get_seqtrigger_mode(mode).succeeded();
  constexpr int32_t k_sequentialOn = 2;
  constexpr int32_t k_sequentialOff = 1;
  if (legacy == iidc_trigger_code::external_sequential || legacy == iidc_trigger_code::software_sequential) {
    // A sequence that is already on is left as it is. If the mode could not be read, the code goes
    // on and writes it.
    if (known && mode == k_sequentialOn) return ZYRA_OK;
    const int32_t presets = current_int(view.m_properties, prop_index::sequential_trigger_number_of_preset);
    const zyra_property& startIndex = view.property_at(prop_index::sequential_trigger_start_index);
    // The index counts from 0: with 4 presets a start index of 3 passes and 4 is refused.
    if (presets - 1 < startIndex.get_int()) return k_startIndexPastPresets;
    ZYRA_TRY(view.set_seqtrigger_startindex(static_cast<int32_t>(startIndex.get_aux_value())));
    return view.set_seqtrigger_mode(k_sequentialOn);
  }
  if (known && mode == k_sequentialOff) return ZYRA_OK;
  return view.set_seqtrigger_mode(k_sequentialOff);
}

result iidc_trigger_group::apply_tdi_triggerinterface() {
  viewiidc& view = m_view;
  const property_table& table = view.m_properties;
  int32_t code = 0;
  if (view.is_sensormode_tdi()) {
    // An external or software trigger outside START is expressed by the trigger code itself, which
    // derive picks from the TDI exposure; the interface word serves the internal and START cases.
    if (!view.is_triggersource_internal() && !view.is_triggermode_start()) return apply_trigger_settings(true);
    const int32_t tdi = current_int(table, prop_index::sensor_mode_tdi_exposure);
    if (tdi == k_tdiExposureNormal) {
      code = k_exposureByReadout;
    } else if (tdi == k_tdiExposureShutter) {
      code = k_exposureByShutter;
    } else {
      return ZYRAERR_INVALIDPARAM;
    }
  } else if (view.is_sensormode_line()) {
    code = k_exposureByReadout;
  } else {
    const zyra_property& control = view.property_at(prop_index::exposure_time_control);
    if (!control.is_readable()) return ZYRA_OK;  // no code is defined without the property
    // A pending control value wins over the current one, and 0 means that none is pending. Off
    // gives the readout word, 2 and 3 give the shutter word, and another value is refused before
    // anything is written.
    const auto wanted =
        static_cast<int32_t>(control.get_aux_value() != 0 ? control.get_aux_value() : control.get_value());
    if (wanted == k_exposureControlOff) {
      code = k_exposureByReadout;
    } else if (wanted == 2 || wanted == 3) {
      code = k_exposureByShutter;
    } else {
      return ZYRAERR_INVALIDPARAM;
    }
  }
  return view.m_grabber->set_item20071b3(code);
}

// Tells whether an internal or START trigger runs as external_edge on the grabber. Cameras of
// exposure kind 2 drop out in START mode, and also while an effective internal handling is 1; the
// model flag decides for the rest.
bool iidc_trigger_group::emulates_internal_trigger() {
  viewiidc& view = m_view;
  const bool start = view.is_triggermode_start();
  if (!view.is_triggersource_internal() && !start) return false;
  constexpr int32_t k_shortExposureKind = 2;
  if (view.m_classes.exposureKind == k_shortExposureKind) {
    if (start) return false;
    const zyra_property& handling = view.property_at(prop_index::internal_trigger_handling);
    if (handling.get_attribute().has(prop_attr::effective) && handling.get_int() == 1) return false;
  }
  return view.m_modelFlags4.has(iidc_model_flag4::start_trigger_mode_32);
}

bool iidc_trigger_group::holds_trigger() { return m_triggerEmulation; }

// A value of a round-up property moves onto its range and up onto its grid; a value on the grid
// within the division's rounding stays.
void viewiidc::round_up_to_step(const zyra_property& property, double& value) {
  const double step = property.get_step();
  // A step of 0 would make the grid division meaningless, and the negated test also turns away a
  // step that is not a number.
  if (!property.get_attribute().has(prop_attr::round_up) || !(step > 0)) return;
  if (value < property.get_min()) {
    value = property.get_min();
  } else if (value > property.get_max()) {
    // A value outside the range takes the limit as it is, without rounding, since rounding up from
    // the maximum could leave the range.
    value = property.get_max();
  } else if (!(property.get_id() == prop_id::trigger_delay && m_viewModelFlags.has(iidc_view_flag::delay_kept))) {
    // On models that keep the delay, a trigger delay inside the range stays as the host gave it;
    // the limits above still apply to it.
    value = round_up_to_grid(value, step);
  }
}

}  // namespace zyra
