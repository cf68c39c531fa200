// The gain groups: sensitivity and EM gain with the photon-imaging mode (the EM-gain register
// 0x11C4 and 0x11D0), the EM-gain warning and protection, and the contrast gain, offset and
// dynamic range of the IIDC gain and offset features.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "base/clock.h"
#include "iidc/iidc_groups.h"
#include "viewcore/device_values.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/property_publishing.h"
#include "viewcore/toolkit/setter_guard.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

// Turns what the camera reports about its sensitivity, EM-gain warning and contrast features into
// properties, and turns property writes back into register codes. An update publishes ranges and
// values, and a set checks the request, writes to the camera and then stores the value, so a
// refused write leaves the property as it was. The sensitivity and EM-gain part works from the
// register fields held in m_vendorRegs, while the warning and contrast parts ask the grabber.
// Direct modes show a gain looked up in a table instead of the raw code. Raised change groups tell
// other groups to refresh.
constexpr flags<prop_attr> k_readOnly = prop_attr::readable;
constexpr flags<prop_attr> k_writable = prop_attr::readable | prop_attr::writable;
constexpr flags<prop_attr> k_volatile = prop_attr::readable | prop_attr::is_volatile;
// Added to a gain property in direct mode, where the selectable values are the table's gains and
// need not be evenly spaced.
constexpr flags<prop_attr> k_realGain = prop_attr::irregular | prop_attr::round_up;

// The OFF and ON values of the mode properties are 1 and 2, not 0 and 1. Bridge calls that take 0
// for off need a conversion, so these values must not be passed through as they stand.
constexpr int32_t k_off = 1;
constexpr int32_t k_on = 2;
constexpr int32_t k_emccdMode = 2;
constexpr int32_t k_fullResolutionMode = 15;
constexpr int32_t k_gainFeature = 2;
constexpr int32_t k_offsetFeature = 18;
constexpr double k_measuredMax = 1200;
// The step published for a direct-mode gain range. The values really reachable are the table's
// entries, so a stored gain need not be a multiple of it.
constexpr double k_directEmStep = 0.1;
constexpr double k_directGainStep = 0.01;
constexpr int64_t k_warningCacheMs = 1000;
constexpr std::array<int32_t, 2> k_offOn{k_off, k_on};
// The dynamic-range inquiry's bits offering OFF and ON.
constexpr int32_t k_hdrOffersOff = 0x1;
constexpr int32_t k_hdrOffersOn = 0x2;
// EM GAIN WARNING STATUS, and the inquiry bit offering each state.
constexpr int32_t k_stateNormal = 1;
constexpr int32_t k_stateWarning = 2;
constexpr int32_t k_stateProtected = 3;
// Pairs each inquiry bit with the status value it offers. The bits double while the values count
// up, so bit 0x4 stands for state 3, not 4.
constexpr std::array<std::pair<int32_t, int32_t>, 3> k_warningStateBits{
    {{0x1, k_stateNormal}, {0x2, k_stateWarning}, {0x4, k_stateProtected}}};

// A list with one choice, or none, leaves nothing to select, so the property is published
// read-only.
flags<prop_attr> by_count(size_t values) { return values > 1 ? k_writable : k_readOnly; }

struct feature_attr {
  int32_t bits = 0;
  double min = 0;
  double max = 0;
  double step = 0;
  double initial = 0;
};

// Gives nothing when the bridge refuses the index, which callers take to mean that the feature is
// not available at present.
std::optional<feature_attr> read_feature_attr(grabbase3& grabber, int32_t index) {
  feature_attr attr;
  if (grabber.get_feature_attr_by_index(index, &attr.bits, &attr.min, &attr.max, &attr.step, &attr.initial).failed())
    return std::nullopt;
  return attr;
}

}  // namespace

// ---- Sensitivity and EM gain ----

void iidc_sensitivity_group::update(const group_changes& changes) {
  // Either kind of change is enough to go on. During initialisation everything is published
  // whatever the kind, and later the two flags select what update_ranges redoes.
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  if (!values && !attributes) return;
  if (m_view.is_initialising()) {
    initialise();
  } else {
    update_ranges(attributes, values);
  }
  // Comes last because it tests whether the properties are readable, which initialise has only
  // just settled on the first pass.
  apply_effectiveness();
}

void iidc_sensitivity_group::initialise() {
  viewiidc& view = m_view;
  const iidc_vendor_registers& regs = view.m_vendorRegs;
  if (regs.emGainPresent) {
    // A fixed ON with a single choice. Its being readable is also what update_ranges tests before
    // it touches the sensitivity range.
    zyra_property& mode = view.property_at(prop_index::sensitivity_mode);
    mode.set_attribute(k_readOnly);
    mode.add_modevalue(k_on);
    mode.set_value(k_on, 0, true);
    zyra_property& sensitivity = view.property_at(prop_index::sensitivity);
    // Published as raw codes from 0 to emGainMax. Direct mode starts OFF, so this range is right
    // until that mode is switched.
    publish_range(sensitivity, {.min = 0, .max = static_cast<double>(regs.emGainMax), .step = 1},
                  {.attributes = k_writable, .initial = 0});
    sensitivity.set_value(regs.emGainValue, 0, true);
    // Direct mode needs the code-to-gain table. Without one the property is not published and
    // sensitivity stays a raw code.
    if (!view.m_sensitivityTable.empty()) {
      zyra_property& direct = view.property_at(prop_index::direct_em_gain_mode);
      publish_list(direct, k_offOn, {.attributes = k_writable});
      direct.set_value(k_off, 0, true);
    }
  }
  int32_t inquiry = 0;
  if (view.m_grabber->get_sensitivity_inq(&inquiry).succeeded() && inquiry > 0) {
    // Set before the first reading, so a failure of that reading leaves the property unpublished
    // while read_measured_sensitivity still asks the camera.
    view.m_measuredSensitivity = true;
    double measured = 0;
    if (view.m_grabber->get_measured_sensitivity(&measured).succeeded()) {
      zyra_property& property = view.property_at(prop_index::measured_sensitivity);
      publish_range(property, {.min = 0, .max = k_measuredMax, .step = 0}, {.attributes = k_volatile});
      property.set_value(measured, 0, true);
    }
  }
  if (regs.emGainPresent) {
    zyra_property& calibration = view.property_at(prop_index::em_ccd_calibration_mode);
    publish_list(calibration, k_offOn, {.attributes = k_writable, .initial = k_off});
    // The starting value comes from the register's direct bit, so a camera already in calibration
    // mode is shown as such.
    calibration.set_value(regs.emGainDirect ? k_on : k_off, 0, true);
  }
  if (regs.photonPresent) {
    std::vector<int32_t> levels;
    // photonLevels is the highest level, not the number of levels: a value of 3 offers 0, 1, 2 and
    // 3.
    for (int32_t level = 0; level <= regs.photonLevels; ++level) levels.push_back(level);
    zyra_property& photon = view.property_at(prop_index::photon_imaging_mode);
    publish_list(photon, levels, {.attributes = k_writable, .initial = 0});
    photon.set_value(regs.photonLevel, 0, true);
  }
}

// SENSITIVITY as the raw register code, or as the EM gain of the code in direct mode.
void iidc_sensitivity_group::update_ranges(bool attributes, bool values) {
  viewiidc& view = m_view;
  const std::vector<double>& table = view.m_sensitivityTable;
  // Without a table there is no second way to show the value, so the raw range set by initialise
  // stands.
  if (!view.property_at(prop_index::sensitivity_mode).is_readable() || table.empty()) return;
  const iidc_vendor_registers& regs = view.m_vendorRegs;
  if (!regs.emGainPresent) return;
  // The mode is read from the property, so a caller that changes it must store the new value
  // before calling here.
  const bool direct = current_int(view.m_properties, prop_index::direct_em_gain_mode) == k_on;
  zyra_property& sensitivity = view.property_at(prop_index::sensitivity);
  if (attributes) {
    if (direct) {
      sensitivity.add_attribute(k_realGain);
      // The ends of the range are the gains of the lowest and highest codes, so a change of
      // emGainMax moves the upper limit in both modes.
      sensitivity.set_range(iidc_gain_of_code(table, 0), iidc_gain_of_code(table, regs.emGainMax), k_directEmStep);
      sensitivity.set_default(iidc_gain_of_code(table, 0));
    } else {
      sensitivity.remove_attribute(k_realGain);
      sensitivity.set_range(0, regs.emGainMax, 1);
      sensitivity.set_default(0);
    }
  }
  if (values) {
    // Uses the code held in m_vendorRegs rather than asking the camera. The same code therefore
    // reappears in the new form when direct mode is switched.
    sensitivity.set_value(direct ? iidc_gain_of_code(table, regs.emGainValue) : regs.emGainValue, 0, true);
  }
}

void iidc_sensitivity_group::apply_effectiveness() {
  viewiidc& view = m_view;
  const zyra_property& ccd = view.property_at(prop_index::ccd_mode);
  // A camera that does not offer the EM readout as a CCD mode keeps its effectiveness flags
  // untouched.
  if (!ccd.is_readable() || !ccd.is_validvalue(k_emccdMode)) return;
  const bool em = ccd.get_int() == k_emccdMode;
  for (uint32_t index :
       {prop_index::sensitivity_mode, prop_index::measured_sensitivity, prop_index::photon_imaging_mode}) {
    zyra_property& property = view.property_at(index);
    if (property.is_readable()) property.set_effective(em);
  }
  zyra_property& sensitivity = view.property_at(prop_index::sensitivity);
  const zyra_property& calibration = view.property_at(prop_index::em_ccd_calibration_mode);
  // Sensitivity has one more condition than the three above: calibration mode must not be ON. A
  // camera without that property counts as not calibrating.
  if (sensitivity.is_readable())
    sensitivity.set_effective(em && (!calibration.is_readable() || calibration.get_int() != k_on));
}

result iidc_sensitivity_group::set(zyra_property& property, int32_t, double value) {
  viewiidc& view = m_view;
  if (const result writable = check_writable(property); writable.failed()) return writable;
  if (const result valid = check_valid_onto_range(property, value); valid.failed()) return valid;
  iidc_vendor_registers& regs = view.m_vendorRegs;
  switch (property.get_id()) {
    case prop_id::photon_imaging_mode:
      // The register write comes first, and a failure returns before the property is changed.
      ZYRA_TRY(view.set_photon_level(static_cast<int32_t>(value)));
      property.set_value(value, 0, true);
      return ZYRA_OK;
    case prop_id::direct_em_gain_mode:
      // Stored before update_ranges, which reads the mode back from this property. Nothing is sent
      // to the camera, because the mode changes how the code is shown and not the code itself.
      property.set_value(value, 0, true);
      update_ranges(true, true);
      return ZYRA_OK;
    case prop_id::sensitivity: {
      const std::vector<double>& table = view.m_sensitivityTable;
      int32_t code = static_cast<int32_t>(value);
      double shown = value;
      if (!table.empty() && current_int(view.m_properties, prop_index::direct_em_gain_mode) == k_on) {
        code = iidc_gain_code_not_below(table, value);
        // The gain is looked up again from the chosen code, so the property reports what that code
        // gives and not the number requested.
        shown = iidc_gain_of_code(table, code);
      }
      if (!regs.emGainPresent) return ZYRAERR_NOTSUPPORT;
      ZYRA_TRY(view.set_emgain_value(code));
      property.set_value(shown, 0, true);
      // With a status register present, a new EM gain also makes the system group due for a
      // refresh.
      if (view.m_statusRegister != 0) view.m_changes.raise(prop_group::system);
      return ZYRA_OK;
    }
    default:
      return ZYRAERR_UNREACH;
  }
}

result iidc_sensitivity_group::read(zyra_property& property, int32_t) {
  // Measured sensitivity is the one property of this group read from the camera on demand.
  if (property.get_id() != prop_id::measured_sensitivity) return ZYRAERR_NOTIMPLEMENT;
  double measured = 0;
  ZYRA_TRY(m_view.read_measured_sensitivity(measured));
  property.set_value(measured, 0, true);
  return ZYRA_OK;
}

// ---- The EM-gain register and the photon-imaging register ----

result viewiidc::set_photon_level(int32_t level) {
  iidc_vendor_registers& regs = m_vendorRegs;
  if (!regs.photonPresent) return ZYRAERR_NOTSUPPORT;
  const int32_t old = regs.photonLevel;
  // write_reg_11d0 takes no argument, so the new level has to be in the register fields before the
  // call. The old one is put back on failure, or the fields would disagree with the camera.
  regs.photonLevel = level;
  if (const result written = write_reg_11d0(); written.failed()) {
    regs.photonLevel = old;
    return written;
  }
  return ZYRA_OK;
}

// Takes a raw code, not a gain; a direct-mode gain must be converted first. The field is set
// before the write and restored if the write fails, as in set_photon_level. The code is not
// range-checked here.
result viewiidc::set_emgain_value(int32_t value) {
  iidc_vendor_registers& regs = m_vendorRegs;
  if (!regs.emGainPresent) return ZYRAERR_NOTSUPPORT;
  const int32_t old = regs.emGainValue;
  regs.emGainValue = value;
  if (const result written = write_reg_11c4(); written.failed()) {
    regs.emGainValue = old;
    return written;
  }
  return ZYRA_OK;
}

// Expects the property values 1 for OFF and 2 for ON. Everything but 1 sets the direct bit, so a
// plain 0 would turn it on.
result viewiidc::set_emgain_direct(int32_t mode) {
  iidc_vendor_registers& regs = m_vendorRegs;
  if (!regs.emGainPresent) return ZYRAERR_NOTSUPPORT;
  const bool old = regs.emGainDirect;
  regs.emGainDirect = mode != k_off;
  if (const result written = write_reg_11c4(); written.failed()) {
    regs.emGainDirect = old;
    return written;
  }
  return ZYRA_OK;
}

// The level is filled in either way; the return value says whether the camera has the register and
// so whether the level means anything.
bool viewiidc::get_photon_level(int32_t& level) {
  level = m_vendorRegs.photonLevel;
  return m_vendorRegs.photonPresent;
}

// On false the two outputs are left untouched, so a caller must test the result before using them.
bool viewiidc::get_photon_level_attr(uint32_t& attribute, imageop_range& range) {
  if (!m_vendorRegs.photonPresent) return false;
  attribute = k_writable.value();
  range = {.minimum = 0, .maximum = m_vendorRegs.photonLevels, .step = 1, .initial = 0};
  return true;
}

bool viewiidc::get_emgain_value(int32_t& value) {
  value = m_vendorRegs.emGainValue;
  return m_vendorRegs.emGainPresent;
}

bool viewiidc::get_emgain_attr(uint32_t& attribute, imageop_range& range) {
  if (!m_vendorRegs.emGainPresent) return false;
  attribute = k_writable.value();
  range = {.minimum = 0, .maximum = m_vendorRegs.emGainMax, .step = 1, .initial = 0};
  return true;
}

bool viewiidc::get_emgain_direct(int32_t& mode) {
  mode = m_vendorRegs.emGainDirect ? k_on : k_off;
  return m_vendorRegs.emGainPresent;
}

bool viewiidc::get_emgain_direct_count(int32_t& count) {
  constexpr int32_t k_directModes = 3;
  count = k_directModes;
  return m_vendorRegs.emGainPresent;
}

bool viewiidc::get_measured_sensitivity_attr(uint32_t& attribute, double& min, double& max) {
  if (!m_measuredSensitivity) return false;
  attribute = k_volatile.value();
  min = 0;
  max = k_measuredMax;
  return true;
}

// Checks the flag set at initialisation, so a camera that did not report the feature is not asked.
result viewiidc::read_measured_sensitivity(double& value) {
  if (!m_measuredSensitivity) return ZYRAERR_NOTREADABLE;
  return m_grabber->get_measured_sensitivity(&value);
}

// The EM-CCD calibration mode sets the register's direct bit.
result viewiidc::set_emccd_calibration_mode(zyra_property& property, int32_t value) {
  ZYRA_TRY(set_emgain_direct(value));
  property.set_value(value, 0, true);
  if (m_statusRegister != 0) m_changes.raise(prop_group::system, {});
  // Refreshes the sensitivity group because apply_effectiveness depends on the calibration mode:
  // turning it ON makes sensitivity ineffective.
  m_changes.raise({}, prop_group::sensitivity);
  return ZYRA_OK;
}

// The inverse of the EM gain now, for the host's photon counts; none without an EM readout.
std::optional<double> viewiidc::get_inverse_emgain() {
  const iidc_vendor_registers& regs = m_vendorRegs;
  if (!property_at(prop_index::sensitivity).is_readable() || !regs.emGainPresent) return std::nullopt;
  // Outside the EM readout, or while calibrating, the sensitivity code is not a gain in effect,
  // which matches the rule in apply_effectiveness.
  if (current_int(m_properties, prop_index::ccd_mode) != k_emccdMode ||
      current_int(m_properties, prop_index::em_ccd_calibration_mode) == k_on) {
    return std::nullopt;
  }
  const std::vector<double>& table = m_sensitivityTable;
  // The code indexes the table directly, so a negative code, one past the end or an empty table
  // gives no result.
  if (regs.emGainValue < 0 || static_cast<size_t>(regs.emGainValue) >= table.size()) return std::nullopt;
  double gain = table[static_cast<size_t>(regs.emGainValue)];
  // Written as a negated test so that a NaN entry is refused along with zero and negative ones,
  // keeping the division below valid.
  if (!(gain > 0)) return std::nullopt;
  // On these models the dynamic-range mode halves the gain. A table gain of 200 gives 1/200 =
  // 0.005 normally, and 1/100 = 0.01 with the mode on.
  if (m_modelFlags.has(iidc_model_flag::emccd_gain) &&
      current_int(m_properties, prop_index::high_dynamic_range_mode) != k_off)
    gain /= 2;
  return 1 / gain;
}

// ---- EM-gain warning ----

void iidc_emgain_warning_group::update(const group_changes&) {
  viewiidc& view = m_view;
  // The offer is made once. A later pass would put the level, alarm and protection back to their
  // starting values over the user's settings.
  if (!view.is_initialising()) return;
  grabbase3& grabber = *view.m_grabber;
  int32_t statusBits = 0;
  if (grabber.get_item20073a2(&statusBits).succeeded() && statusBits != 0) {
    std::vector<int32_t> states;
    // Collects the states the camera can report: status bits of 0x5 give the list 1 and 3, normal
    // and protected.
    for (const auto& [bit, state] : k_warningStateBits) {
      if ((statusBits & bit) != 0) states.push_back(state);
    }
    publish_list(view.property_at(prop_index::em_gain_warning_status), states, {.attributes = k_volatile});
  }
  int32_t levelMax = 0;
  if (grabber.get_emgain_warning_max(&levelMax).succeeded() && levelMax > 0) {
    zyra_property& level = view.property_at(prop_index::em_gain_warning_level);
    publish_range(level, {.min = 1, .max = static_cast<double>(levelMax), .step = 1},
                  {.attributes = k_writable, .initial = static_cast<double>(levelMax)});
    grabber.set_emgain_warning_level(levelMax).ignore();  // the camera keeps its own level when it refuses
    level.set_value(levelMax, 0, true);
  }
  int32_t alarm = 0;
  // Support is judged by whether this read succeeds; the property itself starts OFF.
  if (grabber.get_item2007453(&alarm).succeeded()) {
    zyra_property& property = view.property_at(prop_index::em_gain_warning_alarm);
    publish_list(property, k_offOn, {.attributes = k_writable});
    property.set_value(k_off, 0, true);
  }
  int32_t framesMax = 0;
  // Protection is offered as a pair, the frame count and the mode, since the bridge takes both as
  // a single number: 0 for off, otherwise the count.
  if (grabber.get_emgain_protect_frames_max(&framesMax).succeeded() && framesMax > 0) {
    zyra_property& frames = view.property_at(prop_index::em_gain_protect_after_frames);
    publish_range(frames, {.min = 1, .max = static_cast<double>(framesMax), .step = 1},
                  {.attributes = k_writable, .initial = 1});
    frames.set_value(1, 0, true);
    zyra_property& protect = view.property_at(prop_index::em_gain_protect_mode);
    publish_list(protect, k_offOn, {.attributes = k_writable});
    grabber.set_emgain_protect_mode(0).ignore();  // as the camera starts
    protect.set_value(k_off, 0, true);
  }
}

result iidc_emgain_warning_group::set(zyra_property& property, int32_t, double value) {
  viewiidc& view = m_view;
  if (const result writable = check_writable(property); writable.failed()) return writable;
  if (const result valid = check_valid_onto_range(property, value); valid.failed()) return valid;
  grabbase3& grabber = *view.m_grabber;
  // Limits the value to the property's published range and then drops any fraction, as the bridge
  // takes whole numbers.
  const auto clamped = [&property](double v) {
    return static_cast<int32_t>(std::clamp(v, property.get_min(), property.get_max()));
  };
  switch (property.get_id()) {
    case prop_id::em_gain_warning_level:
      ZYRA_TRY(grabber.set_emgain_warning_level(clamped(value)));
      break;
    case prop_id::em_gain_warning_alarm:
      ZYRA_TRY(grabber.set_item2007453(value == k_off ? 0 : 1));
      break;
    case prop_id::em_gain_protect_mode:
      // Switching on sends the stored frame count, so the count must be valid beforehand; the
      // initial value of 1 sees to that.
      ZYRA_TRY(grabber.set_emgain_protect_mode(
          value == k_off ? 0 : current_int(view.m_properties, prop_index::em_gain_protect_after_frames)));
      break;
    case prop_id::em_gain_protect_after_frames:
      // While protection is off the camera is sent 0 and the new count is just stored. Setting 10
      // frames with the mode OFF sends 0, and turning the mode ON later sends 10.
      ZYRA_TRY(grabber.set_emgain_protect_mode(
          current_int(view.m_properties, prop_index::em_gain_protect_mode) == k_off ? 0 : clamped(value)));
      break;
    default:
      return ZYRAERR_NOTSUPPORT;
  }
  // Reached when the camera has accepted the write, since a failed one returns from the switch.
  property.set_value(value);
  return ZYRA_OK;
}

result iidc_emgain_warning_group::read(zyra_property& property, int32_t) {
  if (property.get_id() != prop_id::em_gain_warning_status) return ZYRA_OK;
  if (!property.is_readable()) return ZYRAERR_NOTREADABLE;
  iidc_vendor_registers& regs = m_view.m_vendorRegs;
  const int64_t now = clock_ms(false);
  // Within a second of the last good reading the property keeps its value and the camera is left
  // alone. The cached flag covers the first read, when the stamp means nothing yet.
  if (regs.emWarningCached != 0 && now - regs.emWarningStampMs < k_warningCacheMs) return ZYRA_OK;
  int32_t code = 0;
  ZYRA_TRY(m_view.m_grabber->get_item20073b2(&code));
  constexpr int32_t k_warningCode = 2;
  constexpr int32_t k_protectedCode = 4;
  // The camera's codes differ from the property's values: 2 becomes 2, 4 becomes 3, and every
  // other code is shown as normal.
  property.set_value(code == k_warningCode     ? k_stateWarning
                     : code == k_protectedCode ? k_stateProtected
                                               : k_stateNormal,
                     0, true);
  // Marked after the read has succeeded, so a failure is not cached and the next call asks the
  // camera again.
  regs.emWarningCached = 1;
  regs.emWarningStampMs = now;
  return ZYRA_OK;
}

// ---- Contrast gain, offset and dynamic range ----

void iidc_contrast_group::update(const group_changes& changes) {
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  if (!values && !attributes) return;
  viewiidc& view = m_view;
  grabbase3& grabber = *view.m_grabber;
  zyra_property& hdr = view.property_at(prop_index::high_dynamic_range_mode);
  int32_t inquiry = 0;
  // Cameras with the emccd_gain flag have no separate dynamic-range switch here;
  // update_contrastgain derives their mode from the gain feature.
  if (!view.m_modelFlags.has(iidc_model_flag::emccd_gain) && grabber.get_hdr_mode_inq(&inquiry).succeeded()) {
    if (attributes) {
      std::vector<int32_t> modes;
      if ((inquiry & k_hdrOffersOff) != 0) modes.push_back(k_off);
      if ((inquiry & k_hdrOffersOn) != 0) modes.push_back(k_on);
      publish_list(hdr, modes, {.attributes = by_count(modes.size()), .initial = k_off});
      hdr.clear_busyflag();
    }
    // values is tested first, so a change of attributes alone does not cost a read from the
    // camera.
    if (int32_t mode = 0; values && grabber.get_hdr_mode(&mode).succeeded())
      hdr.set_value(mode != 0 ? k_on : k_off, 0, true);
  }
  zyra_property& offset = view.property_at(prop_index::contrast_offset);
  // The feature can come and go between updates. When the inquiry fails, a property published
  // earlier stays readable but becomes read-only and ineffective.
  if (const std::optional<feature_attr> attr = read_feature_attr(grabber, k_offsetFeature)) {
    offset.set_effective(true);
    if (attributes) {
      offset.set_attribute(k_writable);
      offset.set_longrange(static_cast<int32_t>(attr->min), static_cast<int32_t>(attr->max),
                           static_cast<int32_t>(attr->step));
      offset.set_default(attr->initial);
    }
    if (double v = 0; values && grabber.get_feature_value_by_index(k_offsetFeature, &v).succeeded()) {
      offset.set_value(v, 0, true);
    }
  } else if (offset.is_readable()) {
    offset.set_attribute(k_readOnly);
    offset.set_effective(false);
  }
  update_contrastgain(attributes, values);
}

void iidc_contrast_group::update_contrastgain(bool attributes, bool values) {
  viewiidc& view = m_view;
  grabbase3& grabber = *view.m_grabber;
  std::optional<feature_attr> attr = read_feature_attr(grabber, k_gainFeature);
  if (!attr) return;
  zyra_property& gain = view.property_at(prop_index::contrast_gain);
  const bool emccd = view.m_modelFlags.has(iidc_model_flag::emccd_gain);
  if (emccd) {
    // On these models gain code 0 selects the high dynamic range, so it is taken out of the gain
    // range. A camera range of 0 to 5 with initial 0 becomes a gain of 1 to 5 with default 1, and
    // the mode offers OFF and ON. A range starting at 1 leaves OFF alone, read-only.
    const bool zeroMin = attr->min == 0;
    if (zeroMin) attr->min = 1;
    if (attr->initial == 0) attr->initial = attr->min;
    if (attributes) {
      zyra_property& hdr = view.property_at(prop_index::high_dynamic_range_mode);
      std::vector<int32_t> modes{k_off};
      if (zeroMin) modes.push_back(k_on);
      publish_list(hdr, modes, {.attributes = by_count(modes.size())});
      if (view.is_initialising()) {
        hdr.clear_busyflag();
        hdr.set_default(k_off);
      }
    }
    if (double v = 0; values && grabber.get_feature_value_by_index(k_gainFeature, &v).succeeded()) {
      // With the dynamic-range mode on the camera reports 0, which lies outside the published
      // range, so the minimum is shown instead.
      gain.set_value(std::max(v, attr->min), 0, true);
    }
    // Direct mode and the range handling below apply to emccd_gain models that also have the
    // vendor_processing flag.
    if (!view.m_modelFlags.has(iidc_model_flag::vendor_processing)) return;
  }
  zyra_property& directMode = view.property_at(prop_index::direct_gain_mode);
  if (view.is_initialising() && view.m_modelFlags.has(iidc_model_flag::vendor_processing)) {
    if (attributes) publish_list(directMode, k_offOn, {.attributes = k_writable});
    if (values) directMode.set_value(k_off, 0, true);
  }
  const std::vector<double>& table = view.m_contrastGainTable;
  // An empty table rules out direct mode even when the property says ON, because there would be no
  // gain to look up.
  const bool direct = directMode.is_readable() && directMode.get_int() == k_on && !table.empty();
  if (attributes) {
    // A range with a single value leaves nothing to set, so the gain is then read-only.
    const flags<prop_attr> word = attr->max > attr->min ? k_writable : k_readOnly;
    if (direct) {
      gain.set_attribute(word | k_realGain);
      gain.set_range(iidc_gain_of_code(table, static_cast<int64_t>(attr->min)),
                     iidc_gain_of_code(table, static_cast<int64_t>(attr->max)), k_directGainStep);
      gain.set_default(iidc_gain_of_code(table, static_cast<int64_t>(attr->initial)));
    } else {
      gain.set_attribute(word);
      gain.set_longrange(static_cast<int32_t>(attr->min), static_cast<int32_t>(attr->max),
                         static_cast<int32_t>(attr->step));
      gain.set_default(attr->initial);
      const bool fullResolution = current_int(view.m_properties, prop_index::sensor_mode) == k_fullResolutionMode;
      // The two arguments swap with the sensor mode, so suspended is switched one way in full
      // resolution and the other way outside it.
      gain.change_attribute2(fullResolution ? prop_attr2::suspended : flags<prop_attr2>{},
                             fullResolution ? flags<prop_attr2>{} : prop_attr2::suspended);
      gain.set_effective(!fullResolution);
    }
  }
  double v = 0;
  if (!values || grabber.get_feature_value_by_index(k_gainFeature, &v).failed()) return;
  // The camera reports a code, so it is converted before being stored in a property that now holds
  // gains.
  if (direct) v = iidc_gain_of_code(table, static_cast<int64_t>(v));
  if (emccd) v = std::max(v, attr->min);
  gain.set_value(v, 0, true);
}

result iidc_contrast_group::set(zyra_property& property, int32_t, double value) {
  viewiidc& view = m_view;
  if (const result writable = check_writable(property); writable.failed()) return writable;
  if (const result valid = check_valid_onto_range(property, value); valid.failed()) return valid;
  grabbase3& grabber = *view.m_grabber;
  const std::vector<double>& table = view.m_contrastGainTable;
  const bool direct = current_int(view.m_properties, prop_index::direct_gain_mode) == k_on && !table.empty();
  const bool emccd = view.m_modelFlags.has(iidc_model_flag::emccd_gain);
  // Empty when there is no status register, so it can be joined to the other raised groups without
  // a further test.
  const flags<prop_group> statusGroup =
      view.m_statusRegister != 0 ? flags<prop_group>{prop_group::system} : flags<prop_group>{};
  switch (property.get_id()) {
    case prop_id::high_dynamic_range_mode: {
      if (emccd) {
        // The dynamic-range mode shares the gain feature: ON writes code 0, and OFF writes the
        // code of the gain that contrast_gain holds at that moment. In direct mode that property
        // holds a gain, so it goes back through the table first.
        const double gainValue = view.property_at(prop_index::contrast_gain).get_value();
        const double code = direct ? iidc_gain_code_not_below(table, gainValue) : gainValue;
        ZYRA_TRY(grabber.set_feature_value_by_index(k_gainFeature, value != k_off ? 0 : code));
      } else {
        ZYRA_TRY(grabber.set_hdr_mode(value != k_off ? 1 : 0));
      }
      property.set_value(value);
      view.m_changes.raise(statusGroup | prop_group::contrast_gain);
      return ZYRA_OK;
    }
    case prop_id::contrast_offset:
      ZYRA_TRY(grabber.set_feature_value_by_index(k_offsetFeature, value));
      property.set_value(value);
      view.m_changes.raise(prop_group::contrast_gain);
      return ZYRA_OK;
    case prop_id::direct_gain_mode: {
      // Stored before update_contrastgain runs, because that method takes the mode from this
      // property.
      property.set_value(value, 0, true);
      // Table gains are fractional and codes are whole numbers, so the property's type changes
      // with the mode, ahead of the new range and value.
      view.property_at(prop_index::contrast_gain).set_type(value == k_on ? prop_type::real : prop_type::integer);
      if (view.m_modelFlags3.has(iidc_model_flag3::usb_2)) view.m_changes.raise(prop_group::sequential_trigger);
      update_contrastgain(true, true);
      return ZYRA_OK;
    }
    case prop_id::contrast_gain: {
      // A gain code written now would overwrite the 0 that keeps the dynamic-range mode on. The
      // request is accepted without a write, and the raised group makes the property show the
      // camera's state again.
      if (emccd && current_int(view.m_properties, prop_index::high_dynamic_range_mode) != k_off) {
        view.m_changes.raise(prop_group::contrast_gain);
        return ZYRA_OK;
      }
      double code = value;
      double shown = value;
      if (direct) {
        code = iidc_gain_code_not_below(table, value);
        shown = iidc_gain_of_code(table, static_cast<int64_t>(code));
      }
      // While the property is locked the gain goes into its auxiliary value. The camera is not
      // written and no change is raised.
      if (property.is_locked()) {
        property.set_aux_value(shown, true);
        return ZYRA_OK;
      }
      ZYRA_TRY(grabber.set_feature_value_by_index(k_gainFeature, code));
      property.set_value(shown);
      view.m_changes.raise(statusGroup | prop_group::contrast_gain);
      return ZYRA_OK;
    }
    default:
      return ZYRAERR_INVALIDPROPERTY;
  }
}

// Each group keeps a reference to the view it is installed in, so the view must outlive its
// groups.
void install_gain_groups(viewiidc& view) {
  view.install_group(iidc_slot::sensitivity, std::make_unique<iidc_sensitivity_group>(view));
  view.install_group(iidc_slot::em_gain_warning, std::make_unique<iidc_emgain_warning_group>(view));
  view.install_group(iidc_slot::contrast, std::make_unique<iidc_contrast_group>(view));
}

}  // namespace zyra
