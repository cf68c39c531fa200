// The system and camera-status groups of a line sensor: the test pattern (sent with the next
// capture setup), whether the camera answers, the detector's pixel size, and what the camera's
// status says of the input trigger and of a calibration.
#include <array>
#include <vector>

#include "linesensor/gen1/line_view.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/setter_guard.h"
#include "zyra/errors.h"

namespace zyra {

namespace {

namespace pi = prop_index;
namespace intensity = propvalue::camera_status_intensity;
namespace trig = propvalue::camera_status_input_trigger;
namespace cal = propvalue::camera_status_calibration;

constexpr flags<prop_attr> k_deviceSetting = prop_attr::readable | prop_attr::writable | prop_attr::needs_device;
constexpr flags<prop_attr> k_readVolatile = prop_attr::readable | prop_attr::is_volatile;
// Compared with the camera status properties, the alive state is additionally marked as not fixed.
constexpr flags<prop_attr> k_aliveAttributes = k_readVolatile | prop_attr::not_fixed;
constexpr flags<prop_attr> k_geometry = prop_attr::readable | prop_attr::not_fixed;
constexpr std::array<int32_t, 2> k_intensities{propvalue::output_intensity::normal,
                                               propvalue::output_intensity::testpattern};
constexpr std::array<int32_t, 10> k_patternKinds{2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
constexpr std::array<int32_t, 2> k_aliveStates{propvalue::system_alive::offline, propvalue::system_alive::online};
constexpr std::array<int32_t, 4> k_intensityStates{intensity::good, intensity::too_dark, intensity::too_bright,
                                                   intensity::uncare};
constexpr std::array<int32_t, 3> k_triggerStates{trig::good, trig::none, trig::too_frequent};
constexpr double k_micrometresPerMillimetre = 1000;
// These two status numbers are the only ones that change the input trigger state; see
// update_camerastatus_group.
constexpr int32_t k_statusTooFrequent = 3;
constexpr int32_t k_statusNoTrigger = 21;

}  // namespace

// The test pattern attributes are rebuilt on each attribute change, while the alive state and
// pixel size are set up only during opening. The pixel size values have their own step, which does
// not need the pattern properties to exist.
result viewxline::update_system_group(const group_changes& changes) {
  const xcmdset& s = m_cmdset;
  zyra_property* output = prop(pi::output_intensity);
  zyra_property* kind = prop(pi::test_pattern_kind);
  zyra_property* option = prop(pi::test_pattern_option);
  // The pitch is scaled by 1000 from millimetres, so 0.005 mm is shown as 5.
  const double pitch = xcmdset::get_pixelpitch(m_identity.report.pitchCode) * k_micrometresPerMillimetre;
  if (!changes.attributes.none() && output != nullptr && kind != nullptr && option != nullptr) {
    output->set_attribute(k_deviceSetting);
    output->clear_accessflags();
    output->set_valuelist(k_intensities);
    // Kind and option stay readable and writable when the output is normal, but are marked
    // ineffective until the test pattern is chosen.
    const bool on = output->get_int() == propvalue::output_intensity::testpattern;
    kind->set_attribute(k_deviceSetting);
    kind->clear_accessflags();
    kind->set_valuelist(k_patternKinds);
    kind->set_effective(on);
    option->set_attribute(k_deviceSetting);
    option->clear_accessflags();
    // A kind of 0 is not in the list, so the first one, 2, is used to look up the option's range.
    const int32_t current = kind->get_int() != 0 ? kind->get_int() : k_patternKinds.front();
    const std::optional<pattern_code> code = testpattern_code(current);
    // If the kind has no code, or the code no selector range, the option keeps the range and
    // default it had.
    if (code.has_value()) {
      if (const std::optional<int_limits> range = s.m_cmdTP.selector_range(code->selector)) {
        option->set_longrange(range->min, range->max, range->step);
        option->set_default(range->min);
      }
    }
    option->set_effective(on);
    if (m_opening) {
      int32_t state = 0;
      zyra_property* alive = prop(pi::system_alive);
      // The alive state is offered if either the grabber can report its connection or the camera
      // has "RR". Only the success of the grabber's call matters here; the state it returns is not
      // used.
      if (alive != nullptr && (m_grabber->get_connection_state(&state).succeeded() || s.m_cmdRR.is_available())) {
        alive->set_attribute(k_aliveAttributes);
        alive->set_valuelist(k_aliveStates);
        alive->set_default(propvalue::system_alive::online);
      }
      for (uint32_t index : {pi::image_detector_pixel_width, pi::image_detector_pixel_height}) {
        if (zyra_property* size = prop(index)) {
          size->set_attribute(k_geometry);
          // Minimum and maximum are equal, which leaves the pitch as the only value.
          size->set_range(pitch, pitch, 0);
        }
      }
    }
  }
  if (!changes.values.none() && m_opening) {
    for (uint32_t index : {pi::image_detector_pixel_width, pi::image_detector_pixel_height})
      if (zyra_property* size = prop(index)) size->set_value(pitch);
  }
  return ZYRA_OK;
}

// Nothing is sent from here: the setter checks the value, marks "TP" as pending and stores it. A
// property outside the three pattern properties that passes both checks returns ZYRA_OK without
// being changed.
result viewxline::set_system_property(zyra_property& property, uint32_t, double value) {
  if (const result writable = check_writable(property); writable.failed()) return writable;
  if (const result valid = check_valid(property, value); valid.failed()) return valid;
  const bool output = &property == prop(pi::output_intensity);
  const bool kind = &property == prop(pi::test_pattern_kind);
  if (!output && !kind && &property != prop(pi::test_pattern_option)) return ZYRA_OK;
  // The pattern goes out with the next capture setup.
  m_cmdset.m_cmdTP.m_flags |= xcmd_flag::pending;
  property.set_value(value);
  // The output decides whether kind and option are effective, and the kind decides the option's
  // range, so both raise the system group to have these worked out again. A new option changes
  // neither and raises nothing.
  if (output) raise(prop_group::system);
  if (kind) raise({}, prop_group::system);
  return ZYRA_OK;
}

result viewxline::update_camerastatus_group(const group_changes& changes) {
  zyra_property* shown = prop(pi::camera_status_intensity);
  zyra_property* trigger = prop(pi::camera_status_input_trigger);
  zyra_property* calibration = prop(pi::camera_status_calibration);
  if (shown == nullptr || trigger == nullptr || calibration == nullptr) return ZYRA_OK;
  // Read once, so that the attributes and values below agree on whether a calibration is pending.
  const bool calibrating = m_calibPending.load() != 0;
  if (!changes.attributes.none()) {
    shown->set_attribute(k_readVolatile);
    shown->set_valuelist(k_intensityStates);
    // While a calibration is pending the trigger state loses nothing but gains the volatile mark;
    // otherwise it is plainly readable and is renewed by this method.
    trigger->set_attribute(calibrating ? k_readVolatile : flags<prop_attr>(prop_attr::readable));
    trigger->set_valuelist(k_triggerStates);
    std::vector<int32_t> results{cal::done, cal::not_yet, cal::no_trigger, cal::too_frequent_trigger,
                                 cal::out_of_adjustable_range};
    // An unsuitable table is a possible result only for a camera with one of these two commands.
    if (m_cmdset.m_cmdGA2.is_available() || m_cmdset.m_cmdGA3.is_available()) results.push_back(cal::unsuitable_table);
    calibration->set_attribute(k_readVolatile);
    calibration->set_valuelist(results);
  }
  if (!changes.values.none()) {
    // While opening, the status is not asked for and all three properties get fixed starting
    // values.
    if (m_opening) {
      shown->set_value(intensity::uncare);
      trigger->set_value(trig::good);
      calibration->set_value(cal::not_yet);
    } else {
      // During a calibration the trigger state is left alone, so this method does not overwrite
      // it.
      if (!calibrating) {
        const std::optional<int32_t> status = status_value();
        // Status 3 becomes too_frequent and 21 becomes none. Any other status, and a missing one,
        // since an empty optional equals no number, becomes good.
        trigger->set_value(status == k_statusTooFrequent ? trig::too_frequent
                           : status == k_statusNoTrigger ? trig::none
                                                         : trig::good);
      }
      // Any bit or count in m_correctionsOff takes the calibration result back to not_yet;
      // otherwise the last result stays.
      if (m_correctionsOff != 0) calibration->set_value(cal::not_yet);
    }
  }
  return ZYRA_OK;
}

}  // namespace zyra
