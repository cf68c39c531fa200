// The exposure group: EXPOSURE TIME and its per-view copies, EXPOSURE TIME CONTROL and SENSOR MODE
// TDI EXPOSURE; the feature that carries the exposure in each mode, the two-view exposure
// registers, the exposure range the camera allows now, and the exposure writes.
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "base/step_rounding.h"
#include "base/value_grid.h"
#include "iidc/iidc_groups.h"
#include "iidc/view_exposure_registers.h"
#include "viewcore/device_values.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/property_publishing.h"
#include "viewcore/toolkit/setter_guard.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

// Keeps the exposure properties in step with the camera and sends exposure requests to it, either
// as a shutter time or, in TDI, as a line rate. On a change, update rebuilds ranges and attributes
// first, rereads values second, and last mirrors a per-view copy onto EXPOSURE TIME. In the other
// direction, set clamps a request, writes it to the current feature or to the view registers, and
// raises a change. The requested time is kept as a property's aux value, which rereading and the
// switch back to NORMAL both use. A range whose two ends are equal is what marks the exposure as
// fixed.
constexpr int32_t k_shutterFeature = iidc_feature::exposure;
constexpr int32_t k_rateFeature = iidc_feature::rate;
constexpr int32_t k_tdiExposureNormal = 1;
constexpr int32_t k_tdiExposureShutter = 3;
constexpr int32_t k_controlOff = 1;
constexpr int32_t k_controlNormal = 2;
// Values of one bridge item: set_exposure_control sends one or the other, and reread takes this
// one as OFF and any other reading as NORMAL.
constexpr int32_t k_exposureByReadout = 0x2000000;
constexpr int32_t k_exposureByShutter = 0x1000000;
constexpr uint32_t k_tdiInquiryBit = 0x8;
constexpr uint32_t k_adjustableFlag = 0x20000;
constexpr int32_t k_lineBundleProperty = 0x00400250;
constexpr int32_t k_handlingShorter = 1;
constexpr int32_t k_globalExposureEmulate = 4;
constexpr uint32_t k_frameEventWaitMs = 5000;
// "Invalid Register Read": a view's exposure range could not be read.
constexpr int32_t k_registerReadFailed = static_cast<int32_t>(0x83001002u);

using view_exposure_registers::view_registers;
constexpr const view_registers& k_firstView = view_exposure_registers::first_view;
constexpr const view_registers& k_secondView = view_exposure_registers::second_view;

// Trigger codes whose exposure follows the trigger or the readout.
constexpr int32_t k_syncReadoutCode = 128;
constexpr int32_t k_levelCode = 256;

// The attributes for a range of a single value; the next constant adds writable for a range with
// two different ends.
constexpr flags<prop_attr> k_fixedExposure = prop_attr::readable | prop_attr::round_up;
constexpr flags<prop_attr> k_exposureWord = k_fixedExposure | prop_attr::writable;
constexpr flags<prop_attr> k_choice = prop_attr::readable;
constexpr flags<prop_attr> k_selectable = prop_attr::readable | prop_attr::writable;
constexpr flags<prop_attr> k_overrideMarks = prop_attr::busy_access | prop_attr::ready_access | prop_attr::effective |
                                             prop_attr::has_range | prop_attr::has_step | prop_attr::has_default;

// Null for any selector but 1 and 2, so also for the 0 that set_exposure_time takes as both views.
// The callers answer null with an invalid-parameter error.
const view_registers* registers_of(int32_t selector) {
  if (selector == 1) return &k_firstView;
  if (selector == 2) return &k_secondView;
  return nullptr;
}

// A result of 0 means that the option names no single view, which set_exposure_time treats as
// both.
int32_t view_index(int32_t option) {
  return static_cast<int32_t>((static_cast<uint32_t>(option) & prop_id_bits::view) >> prop_id_bits::view_shift);
}

// What the capture path asks of the exposure group.
class exposure_forwarder final : public iidc_exposure_access {
 public:
  explicit exposure_forwarder(viewiidc& view) : m_view(view) {}
  int32_t exposure_feature() override { return m_view.exposure_feature_index(); }
  result write_exposure_feature(double seconds) override { return m_view.set_exposure_feature(seconds); }

 private:
  // The view itself holds this object, in m_exposureAccess, so a plain reference is enough.
  viewiidc& m_view;
};

// The float nearest `x` on the side of `towards`.
float float_toward(double x, float towards) {
  const auto held = static_cast<float>(x);
  // The cast rounds to the nearest float, which may land on either side of x, and one step of
  // nextafter corrects it. For 0.1 the cast gives about 0.1000000015: kept when going up, stepped
  // to about 0.0999999940 when going down.
  const bool wrongSide = towards > 0 ? static_cast<double>(held) < x : static_cast<double>(held) > x;
  return wrongSide ? std::nextafter(held, towards) : held;
}

}  // namespace

// Shrinks the range inwards to values a float can hold, so that neither end rounds to a time
// outside the original range.
void hold_in_floats(double& min, double& max) {
  // Written as a negation so that a NaN end, like a reversed range, leaves both values untouched.
  if (!(min <= max)) return;
  constexpr float k_up = std::numeric_limits<float>::infinity();
  min = float_toward(min, k_up);
  // With equal ends the two roundings can cross: 0.1 and 0.1 become about 0.1000000015 and
  // 0.0999999940. Lifting max back to min keeps them equal, and rebuild relies on that equality to
  // see a fixed exposure.
  max = std::max(static_cast<double>(float_toward(max, -k_up)), min);
}

void install_exposure_group(viewiidc& view) {
  view.install_group(iidc_slot::exposure, std::make_unique<iidc_exposure_group>(view));
  view.m_exposureAccess = std::make_unique<exposure_forwarder>(view);
}

// ---- Feature access ----

int32_t viewiidc::exposure_feature_index() {
  // Outside TDI the exposure is always the shutter feature. In TDI it is the line rate unless the
  // TDI exposure property is readable and says shutter, so that property has to be current before
  // this is asked.
  if (!is_sensormode_tdi()) return k_shutterFeature;
  return readable_equals(m_properties, prop_index::sensor_mode_tdi_exposure, k_tdiExposureShutter) ? k_shutterFeature
                                                                                                   : k_rateFeature;
}

// No conversion to a rate is done here; set_exposure_time converts for the rate feature itself and
// uses this call only for the shutter.
result viewiidc::set_exposure_feature(double seconds) { return set_feature_value(exposure_feature_index(), seconds); }

// The fraction is cut off, and a failed read gives 0, which the callers treat as a missing term
// because they require at least 1.
int32_t viewiidc::get_linebundle_height() {
  double height = 0;
  if (m_grabber->get_property_value(k_lineBundleProperty, &height).failed()) return 0;
  return static_cast<int32_t>(height);
}

// A line rate of the rate feature and an exposure time: t = D / (B r). None when a term is
// missing.
std::optional<double> viewiidc::rate_to_exposure(double rate) {
  int32_t divisor = 0;
  if (m_grabber->get_item10013a1(&divisor).failed() || divisor < 1) return std::nullopt;
  const int32_t bundle = get_linebundle_height();
  // The negated test also turns away a NaN rate. With divisor 1, bundle 128 and rate 10000 the
  // result is 1 / 1280000, about 0.78 microseconds; the division is in floating point because the
  // rate is a double.
  if (bundle < 1 || !(rate > 0)) return std::nullopt;
  return divisor / (bundle * rate);
}

// Writes the time as the bit pattern of a float, not as a converted integer. Nothing is clamped
// here, so the caller has to bring the time into range first.
result viewiidc::set_viewexposure(double seconds, int32_t selector) {
  if (!m_modelFlags2.has(iidc_model_flag2::two_views)) return ZYRAERR_NOTIMPLEMENT;
  const view_registers* registers = registers_of(selector);
  if (registers == nullptr) return ZYRAERR_INVALIDPARAM;
  return m_grabber->write_register(registers->value, std::bit_cast<int32_t>(static_cast<float>(seconds)));
}

result viewiidc::get_viewexposure(double& seconds, int32_t selector) {
  if (!m_modelFlags2.has(iidc_model_flag2::two_views)) return ZYRAERR_NOTIMPLEMENT;
  const view_registers* registers = registers_of(selector);
  if (registers == nullptr) return ZYRAERR_INVALIDPARAM;
  int32_t word = 0;
  // On a failed read the function leaves here and seconds keeps what the caller put in it.
  ZYRA_TRY(m_grabber->read_register(registers->value, &word));
  seconds = std::bit_cast<float>(word);
  return ZYRA_OK;
}

result viewiidc::get_viewexposure_range(double& min, double& max, int32_t selector) {
  if (!m_modelFlags2.has(iidc_model_flag2::two_views)) return ZYRAERR_NOTIMPLEMENT;
  const view_registers* registers = registers_of(selector);
  if (registers == nullptr) return ZYRAERR_INVALIDPARAM;
  int32_t low = 0;
  int32_t high = 0;
  // Both ends are read before either output is written, so a failure never leaves the caller with
  // half a range.
  if (m_grabber->read_register(registers->min, &low).failed() ||
      m_grabber->read_register(registers->max, &high).failed()) {
    return k_registerReadFailed;
  }
  min = std::bit_cast<float>(low);
  max = std::bit_cast<float>(high);
  return ZYRA_OK;
}

// The view exposure, 0 when the registers are absent or do not answer.
double iidc_exposure_group::view_exposure_or_zero(int32_t selector) {
  double seconds = 0;
  return m_view.get_viewexposure(seconds, selector).succeeded() ? seconds : 0;
}

// The legacy code held for the current sensor mode, once the bridge answers its trigger mode.
int32_t viewiidc::current_trigger_code() {
  // Without a trigger group the bridge is asked directly. If that fails too the code is 0, which
  // is_exposure_adjustable counts as adjustable.
  if (auto* triggers = dynamic_cast<iidc_trigger_group*>(group(iidc_slot::trigger)))
    return triggers->current_legacy_code();
  int32_t mode = 0;
  return m_grabber->get_trigger_mode(&mode).succeeded() ? mode : 0;
}

bool viewiidc::is_exposure_adjustable() {
  const int32_t code = current_trigger_code();
  return code != k_syncReadoutCode && code != k_levelCode;
}

// ---- The range the camera allows now ----

result viewiidc::get_exposure_range(exposure_range& range) {
  // Starts from the range of the current feature and narrows or replaces it step by step; the OFF
  // case comes last because it overrides everything before it. For the rate feature the numbers
  // are still rates at this point, and rebuild turns them into times afterwards.
  const int32_t index = exposure_feature_index();
  ZYRA_TRY(
      m_grabber->get_feature_attr_by_index(index, &range.flags, &range.min, &range.max, &range.step, &range.initial));
  // A failure from here on is remembered while the remaining steps still run. The caller learns of
  // it only from the returned result, so a filled range alone does not mean success.
  result answer = apply_trigger_blanking_maximum(range);
  constexpr int32_t k_fixedMinimumKind = 3;
  constexpr int32_t k_emulatedGlobalKind = 1;
  if (m_classes.exposureKind == k_fixedMinimumKind) {
    // The fixed minimum replaces the camera's own only outside TDI and line mode and with a source
    // that is not internal, and then only if the internal trigger is emulated or the trigger mode
    // is not start.
    if (!is_triggersource_internal() && !is_sensormode_tdi() && !is_sensormode_line() &&
        (is_internaltrigger_emulated() || !is_triggermode_start())) {
      range.min = m_minExposureTime;
    }
  } else if (m_classes.exposureKind == k_emulatedGlobalKind && !is_initialising()) {
    const zyra_property& global = property_at(prop_index::trigger_global_exposure);
    iidc_rect rect;
    if (global.get_attribute().has(prop_attr::effective) && global.get_int() == k_globalExposureEmulate &&
        calc_subarray_rect(rect)) {
      int32_t hb = 1;
      int32_t vb = 1;
      get_currentbinning(hb, vb);
      int32_t coding = 0;
      const int32_t flag = m_grabber->get_item2007253(&coding).succeeded() ? iidc_colorcoding_to_flag(coding) : 0;
      constexpr double k_shortLine = 1100;
      constexpr double k_longLine = 1666;
      constexpr double k_clockMHz = 74.25;
      constexpr int32_t k_blankLines = 45;
      constexpr double k_settleUs = 8.68;
      double clocks = 0;
      // USB transfer takes the short line whatever the color coding. A coding that matches neither
      // case leaves clocks at 0 and the camera's minimum in place.
      if (flag == 1 || uses_usbtransfer()) {
        clocks = k_shortLine;
      } else if (flag == 2 || flag == 4) {
        clocks = k_longLine;
      }
      if (clocks > 0) {
        // Works in whole microseconds and cuts the fraction twice. With 1100 clocks, binning 1 and
        // height 1080, 1100 / 74.25 * 1125 gives 16666; less 8.68 and cut again it is 16657, so
        // the minimum becomes 0.016657 s.
        const double lines = std::trunc(clocks / k_clockMHz * (vb * rect.height + k_blankLines));
        range.min = range.initial = std::trunc(lines - k_settleUs) * 1e-6;
      }
    }
  }
  if (const result bound = apply_readout_exposure_minimum(range); bound.failed()) answer = bound;
  const iidc_view_copies copies = view_copies(iidc_view_copy::exposure_time);
  if (is_splitview() && copies.exist()) {
    double min1 = 0, max1 = 0, min2 = 0, max2 = 0;
    // One range has to suit both views, so the higher minimum and the lower maximum win: 0.001 to
    // 1 and 0.002 to 0.5 give 0.002 to 0.5. If either view cannot be read, neither limit is
    // applied.
    if (get_viewexposure_range(min1, max1, 1).succeeded() && get_viewexposure_range(min2, max2, 2).succeeded()) {
      range.min = std::max(range.min, std::max(min1, min2));
      range.max = std::min(range.max, std::min(max1, max2));
    }
  }
  // With the control OFF the exposure is not a choice, so the range shrinks to one value. The rate
  // feature is left out of this.
  if (current_int(m_properties, prop_index::exposure_time_control) == k_controlOff && index != k_rateFeature) {
    double fixed = range.initial;
    double readout = 0;
    if (!is_exposure_adjustable()) {
      // Under a level trigger the fixed value is the minimum; under the readout-synchronous
      // trigger it is the initial value.
      fixed = is_triggeractive_level() ? range.min : range.initial;
    } else if (m_viewModelFlags.has(iidc_view_flag::z6113)) {
      // These cameras expose while they read out: the exposure is the readout.
      if (calc_model_readouttime(readout).succeeded()) fixed = readout;
    } else if (is_splitview() && copies.exist()) {
      // The longer view stands for both. A register that cannot be read counts as 0, so the other
      // one decides.
      fixed = std::max(std::bit_cast<float>(read_float_register(k_firstView.value)),
                       std::bit_cast<float>(read_float_register(k_secondView.value)));
    } else if (is_splitview()) {
      // A split view without per-view copies has no value to show here. The failure makes rebuild
      // stop before it changes any property.
      answer = ZYRAERR_UNREACH;
    } else {
      double value = 0;
      const result read = m_grabber->get_feature_value_by_index(index, &value);
      if (read.succeeded()) {
        fixed = value;
      } else {
        answer = read;
      }
    }
    // Equal ends are the signal that rebuild reads as not writable.
    range.min = range.max = range.initial = fixed;
    range.step = 0;
  }
  return answer;
}

// Returns the raw bits and not a number: callers that need seconds bit_cast them, while
// write_view_exposures writes them back unchanged. The 0 given on failure is also the bit pattern
// of 0.0f.
int32_t viewiidc::read_float_register(uint64_t offset) {
  int32_t word = 0;
  if (!m_modelFlags2.has(iidc_model_flag2::two_views) || m_grabber->read_register(offset, &word).failed()) return 0;
  return word;
}

// ---- The group ----

void iidc_exposure_group::update(const group_changes& changes) {
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  if (!values && !attributes) return;
  const bool adjustable = m_view.is_exposure_adjustable();
  // Attributes go before values because reread_feature compares and clamps against the range that
  // rebuild sets. When the range cannot be had, the values are not reread either.
  if (attributes && !rebuild(adjustable)) return;
  if (values) reread(adjustable);
  const iidc_view_copies copies = m_view.view_copies(iidc_view_copy::exposure_time);
  if (copies.exist()) {
    // EXPOSURE TIME takes on the attributes of the copy that fits the current view mode, so this
    // has to follow both steps above.
    const zyra_property* shown = m_view.is_splitview() ? copies.both : copies.single;
    if (shown != nullptr) m_view.property_at(prop_index::exposure_time).copy_attributes(*shown, true);
  }
}

bool iidc_exposure_group::rebuild(bool adjustable) {
  viewiidc& view = m_view;
  exposure_range range;
  // Nothing has been touched yet, so a failure leaves the published attributes as they were.
  if (view.get_exposure_range(range).failed()) return false;
  // A rate of 0 has no matching time, so any zero among the three leaves the range unconverted.
  if (view.exposure_feature_index() == k_rateFeature && range.min != 0 && range.max != 0 && range.initial != 0) {
    // Time falls as the rate rises, so the ends change places. With divisor 1 and bundle 128,
    // rates of 100 to 10000 become times of about 0.78 to 78.1 microseconds. Even steps in rate
    // are uneven in time, hence the step of 0.
    const std::optional<double> shortest = view.rate_to_exposure(range.max);
    const std::optional<double> longest = view.rate_to_exposure(range.min);
    const std::optional<double> initial = view.rate_to_exposure(range.initial);
    if (shortest && longest && initial) {
      range.min = *shortest;
      range.max = *longest;
      range.initial = *initial;
      range.step = 0;
    }
  }
  zyra_property& exposure = view.property_at(prop_index::exposure_time);
  const iidc_view_copies copies = view.view_copies(iidc_view_copy::exposure_time);
  // The float range is for a time that a float register holds itself, the shutter's or each
  // view's; a time of the rate feature reads back from the rate the camera holds, whose ends are
  // the converted range's.
  if (view.exposure_feature_index() == k_shutterFeature) hold_in_floats(range.min, range.max);
  const bool split = view.is_splitview();
  std::vector<zyra_property*> targets;
  if (view.is_initialising()) {
    const flags<prop_attr> word = range.min == range.max ? k_fixedExposure : k_exposureWord;
    if (copies.exist()) {
      // The two-view copy stays marked as one by view, as every property with views is.
      for (zyra_property* copy : {copies.single, copies.both}) {
        if (copy == nullptr) continue;
        copy->set_attribute(copy->get_view_count() > 0 ? word | prop_attr::has_views : word);
      }
      // The copies of the single views get a range and a default here but no attributes, unlike
      // the other two.
      for (zyra_property* copy : {copies.single, copies.both, copies.first, copies.second}) {
        if (copy == nullptr) continue;
        copy->set_range(range.min, range.max, range.step);
        copy->set_default(range.initial);
      }
    } else {
      // The camera's absolute-value register holds a float: the exposure steps as one.
      exposure.set_attribute(word);
      exposure.change_attribute2(prop_attr2::single_precision, {});
      exposure.set_range(range.min, range.max, range.step);
      exposure.set_default(range.initial);
    }
  } else {
    // Once running, only the copy for the current view mode is updated: the two-view one while
    // split, otherwise the single one.
    zyra_property* target = copies.exist() ? (split ? copies.both : copies.single) : &exposure;
    if (target != nullptr) {
      const bool fixed = range.min == range.max;
      // Writable follows the range in both directions, so the exposure opens again once the ends
      // differ. It has to be settled before the settings below take over the target's attributes.
      if (fixed && target->is_writable()) target->remove_attribute(prop_attr::writable);
      if (!fixed && !target->is_writable()) target->add_attribute(prop_attr::writable);
      propertysettings settings;
      settings.set_attribute(target->get_attribute() | k_overrideMarks);
      settings.set_range(range.min, range.max, range.step);
      settings.set_default(range.initial);
      target->apply_settings(settings);
      targets.push_back(target);
      if (split && copies.first != nullptr && copies.second != nullptr) {
        // A copy for one view has no views of its own, so the mark carried by the two-view copy is
        // taken off before the same settings are reused.
        settings.set_attribute((target->get_attribute() & ~flags<prop_attr>(prop_attr::has_views)) | k_overrideMarks);
        copies.first->apply_settings(settings);
        copies.second->apply_settings(settings);
        targets.push_back(copies.first);
        targets.push_back(copies.second);
      }
    }
  }
  // The list is filled only outside initialisation, so during it this loop does nothing; EXPOSURE
  // TIME itself is marked further down in either case.
  for (zyra_property* target : targets) target->set_effective(adjustable);
  int32_t inquiry = 0;
  const bool tdiCamera =
      view.m_grabber->get_item20071a0(&inquiry).succeeded() && (static_cast<uint32_t>(inquiry) & k_tdiInquiryBit) != 0;
  zyra_property& tdi = view.property_at(prop_index::sensor_mode_tdi_exposure);
  if (view.is_initialising() && tdiCamera) {
    const std::array<int32_t, 1> normal{k_tdiExposureNormal};
    publish_list(tdi, normal, {.attributes = k_choice});
  }
  // NORMAL is always offered. OFF joins it only outside TDI and line mode, and only when the
  // camera's feature flags carry the adjustable bit.
  std::vector<int32_t> controls{k_controlNormal};
  if (!view.is_sensormode_tdi() && !view.is_sensormode_line() &&
      (static_cast<uint32_t>(range.flags) & k_adjustableFlag) != 0) {
    controls.push_back(k_controlOff);
  }
  std::sort(controls.begin(), controls.end());
  zyra_property& control = view.property_at(prop_index::exposure_time_control);
  // With NORMAL as the only entry there is nothing to choose, so the control is published
  // read-only.
  publish_list(control, controls,
               {.attributes = controls.size() > 1 ? k_selectable : k_choice, .initial = k_controlNormal});
  exposure.set_effective(adjustable);
  if (control.is_readable()) control.set_effective(adjustable);
  if (tdi.is_readable()) tdi.set_effective(false);
  return true;
}

void iidc_exposure_group::reread(bool adjustable) {
  viewiidc& view = m_view;
  zyra_property& control = view.property_at(prop_index::exposure_time_control);
  const bool lineModes = view.is_sensormode_tdi() || view.is_sensormode_line();
  if (control.is_readable() && adjustable) {
    int32_t item = 0;
    // In TDI and line mode the item is not taken over, matching set_exposure_control, which does
    // not send it there.
    if (view.m_grabber->get_item20071b3(&item).succeeded() && !lineModes) {
      control.set_value(item == k_exposureByReadout ? k_controlOff : k_controlNormal, 0, true);
    }
  }
  zyra_property& tdi = view.property_at(prop_index::sensor_mode_tdi_exposure);
  int32_t inquiry = 0;
  if (view.is_initialising() && view.m_grabber->get_item20071a0(&inquiry).succeeded() &&
      (static_cast<uint32_t>(inquiry) & k_tdiInquiryBit) != 0) {
    tdi.set_default(k_tdiExposureNormal);
  }
  // In TDI the trigger decides what carries the exposure. This is set before the exposure is read
  // below, because exposure_feature_index looks at this property to choose between shutter and
  // rate. Trigger codes not named here leave it unchanged.
  if (view.is_sensormode_tdi()) {
    const int32_t code = view.current_trigger_code();
    namespace trigger = iidc_trigger_code;
    if (code == trigger::internal || code == trigger::external_start || code == trigger::external_syncreadout ||
        code == trigger::software_start) {
      tdi.set_value(k_tdiExposureNormal, 0, true);
    }
    if (code == trigger::external_edge) tdi.set_value(k_tdiExposureShutter, 0, true);
  }
  zyra_property& exposure = view.property_at(prop_index::exposure_time);
  const iidc_view_copies copies = view.view_copies(iidc_view_copy::exposure_time);
  const bool split = view.is_splitview();
  // With the control OFF, or a trigger that fixes the exposure, no value is read from the camera
  // here.
  if (current_int(view.m_properties, prop_index::exposure_time_control) != k_controlOff && adjustable) {
    const zyra_property& handling = view.property_at(prop_index::internal_trigger_handling);
    const bool shorter = handling.get_attribute().has(prop_attr::effective) && handling.get_int() == k_handlingShorter;
    // With the shorter handling in effect, view 1's register alone supplies the value, and it goes
    // to the single copy.
    if (split && copies.exist() && shorter) {
      double seconds = 0;
      if (view.get_viewexposure(seconds, 1).succeeded()) copies.single->set_value(seconds, 0, true);
    } else if (split && copies.exist()) {
      const double a = view_exposure_or_zero(1);
      const double b = view_exposure_or_zero(2);
      if (copies.first != nullptr) copies.first->set_value(a, 0, true);
      if (copies.second != nullptr) copies.second->set_value(b, 0, true);
      if (copies.both != nullptr) {
        // The two-view copy can show only one time, so it shows the longer and flags the
        // difference: 0.01 and 0.02 give 0.02 with the flag set.
        copies.both->set_value(std::max(a, b), 0, true);
        copies.both->set_extra_flag(a != b);
      }
    } else if (!(split && view.exposure_feature_index() == k_shutterFeature)) {
      reread_feature(copies.exist() ? *copies.single : exposure);
    }
  }
  if (view.is_initialising()) {
    // The aux value holds the requested time. It is seeded here with the value shown, so that
    // later rereads have a request to compare with before the host has set one.
    exposure.set_aux_value(exposure.get_value(), true);
    for (zyra_property* copy : {copies.single, copies.both, copies.first, copies.second}) {
      if (copy != nullptr && !copy->get_attribute2().has(prop_attr2::locked))
        copy->set_aux_value(copy->get_default(), true);
    }
  }
}

// The exposure as the camera holds it; the models that drift get the request again.
void iidc_exposure_group::reread_feature(zyra_property& target) {
  viewiidc& view = m_view;
  const int32_t index = view.exposure_feature_index();
  double reading = 0;
  if (view.m_grabber->get_feature_value_by_index(index, &reading).failed()) return;
  double value = reading;
  if (index == k_rateFeature) {
    // A reading of 0 is shown as it is, and a rate that cannot be converted falls back to the raw
    // reading.
    if (reading != 0) value = view.rate_to_exposure(reading).value_or(reading);
  } else {
    const zyra_property& exposure = view.property_at(prop_index::exposure_time);
    // The request and the limits come from EXPOSURE TIME even when the target is its single-view
    // copy.
    double requested = exposure.get_aux_value();
    // Both sides go through the same rounding, so only a difference that survives it leads to
    // another write.
    double roundedRequest = requested;
    round_decimal7(roundedRequest);
    double roundedReading = reading;
    round_decimal7(roundedReading);
    const int32_t kind = view.m_classes.exposureKind;
    if (kind == 2 || kind == 4) {
      if (roundedRequest != roundedReading) {
        const double clamped = std::clamp(requested, exposure.get_min(), exposure.get_max());
        // If the limit is already what the camera holds, nothing is sent: a request of 2 with a
        // maximum and a reading of 1 clamps to 1 and stops. The value shown changes only when the
        // write succeeds; otherwise the reading stands.
        if (clamped != roundedReading && view.set_exposure_feature(clamped).succeeded()) value = clamped;
      }
    } else if (view.m_modelFlags4.has(iidc_model_flag4::rate_feature) && roundedRequest != roundedReading) {
      double low = exposure.get_min();
      double high = exposure.get_max();
      round_decimal7(low);
      round_decimal7(high);
      // These models get the request again only when it lies strictly inside the range; at or
      // beyond either end the reading is accepted.
      if (roundedRequest > low && roundedRequest < high && view.set_exposure_feature(requested).succeeded()) {
        value = requested;
      }
    }
  }
  target.set_value(value, 0, true);
}

result iidc_exposure_group::set(zyra_property& property, int32_t option, double value) {
  viewiidc& view = m_view;
  if (const result writable = check_writable(property); writable.failed()) return writable;
  // An infinite request passes only for a property that rounds onto its range, where the clamp in
  // set_exposure_time turns it into one of the ends.
  if (std::isinf(value) && !rounds_onto_range(property)) return ZYRAERR_INVALIDVALUE;
  // While capturing, the write first waits on the frame event, for at most 5000 ms.
  if (view.is_capturing() && view.m_frameEvent) view.m_frameEvent->wait(k_frameEventWaitMs);  // any outcome goes on
  if (property.get_id() == prop_id::exposure_time) return set_exposure_time(property, option, value);
  if (property.get_id() == prop_id::exposure_time_control) return set_exposure_control(property, option, value);
  return ZYRAERR_NOTSUPPORT;
}

result iidc_exposure_group::set_exposure_time(zyra_property& property, int32_t option, double value) {
  viewiidc& view = m_view;
  const iidc_view_copies copies = view.view_copies(iidc_view_copy::exposure_time);
  const int32_t which = view_index(option);
  // The limits are those of the view being set, or of the two-view copy when no view is named.
  // Without a matching copy the property's own range serves.
  const zyra_property* ranged = copies.exist() ? (which == 0 ? copies.both : copies.of_view(which)) : &property;
  if (ranged == nullptr) ranged = &property;
  // The time goes as asked within the range: a whole-millisecond camera rounds it up as it is sent,
  // and a host that wants the nearest value on the grid asks the set to round it so.
  const double seconds = std::clamp(value, ranged->get_min(), ranged->get_max());
  if (view.exposure_feature_index() == k_rateFeature) {
    int32_t divisor = 0;
    const int32_t bundle = view.get_linebundle_height();
    if (view.m_grabber->get_item10013a1(&divisor).succeeded() && divisor >= 1 && bundle >= 1 && seconds > 0) {
      // The inverse of rate_to_exposure. With divisor 1, bundle 128 and 0.0001 s the rate sent is
      // 1 / 0.0128 = 78.125, which converts back to 0.0001 s.
      ZYRA_TRY(view.m_grabber->set_feature_value_by_index(k_rateFeature, 1.0 / (bundle * seconds / divisor)));
    }
  } else if (current_int(view.m_properties, prop_index::exposure_time_control) != k_controlOff &&
             view.is_exposure_adjustable()) {
    if (copies.exist() && view.m_modelFlags2.has(iidc_model_flag2::two_views)) {
      ZYRA_TRY(write_view_exposures(which, seconds));
      // The registers are read back even after setting one view, so the copies show what the
      // camera holds and the longer time and the flag cover both views.
      const double a = view_exposure_or_zero(1);
      const double b = view_exposure_or_zero(2);
      if (copies.first != nullptr) copies.first->set_value(a, 0, true);
      if (copies.second != nullptr) copies.second->set_value(b, 0, true);
      if (copies.both != nullptr) {
        copies.both->set_value(std::max(a, b), 0, true);
        copies.both->set_extra_flag(a != b);
      }
    } else {
      ZYRA_TRY(view.set_exposure_feature(seconds));
    }
  }
  // The request is kept even when OFF or the trigger prevented a write, because reread_feature and
  // set_exposure_control start from it.
  property.set_aux_value(seconds);
  property.set_value(seconds);
  // The internal trigger the vendor register paces waits for the exposure: its interval follows.
  if (view.m_vendorRegs.triggerRegPresent) view.m_vendorRegs.triggerRegFlags = 1;
  view.m_changes.raise(prop_group::exposure, {});
  return ZYRA_OK;
}

// View 1, view 2, or both; a failure of the pair puts both registers back.
result iidc_exposure_group::write_view_exposures(int32_t which, double seconds) {
  viewiidc& view = m_view;
  if (which == 1 || which == 2) return view.set_viewexposure(seconds, which);
  // Both old values are saved before the first write, since a failure on view 2 comes after view 1
  // has already changed.
  const int32_t first = view.read_float_register(k_firstView.value);
  const int32_t second = view.read_float_register(k_secondView.value);
  if (view.set_viewexposure(seconds, 1).failed() || view.set_viewexposure(seconds, 2).failed()) {
    // The results of the restoring writes are dropped, and the caller gets the same error
    // whichever write failed.
    view.m_grabber->write_register(k_firstView.value, first).ignore();
    view.m_grabber->write_register(k_secondView.value, second).ignore();
    return ZYRAERR_INVALIDVALUE;
  }
  return ZYRA_OK;
}

result iidc_exposure_group::set_exposure_control(zyra_property& property, int32_t option, double value) {
  viewiidc& view = m_view;
  int32_t item = 0;
  if (value == k_controlOff) {
    item = k_exposureByReadout;
  } else if (value == k_controlNormal) {
    item = k_exposureByShutter;
  } else {
    return ZYRAERR_INVALIDPARAM;
  }
  // The item goes to the camera whenever the exposure could be set: EXPOSURE TIME itself is fixed
  // while the control is OFF, so testing its writable bit would keep OFF for good.
  if (!view.is_sensormode_tdi() && !view.is_sensormode_line() && view.is_exposure_adjustable()) {
    ZYRA_TRY(view.m_grabber->set_item20071b3(item));
  }
  // The control has to hold its new value before the call below: set_exposure_time skips the
  // camera write while this property still reads OFF.
  property.set_value(value, 0, true);
  if (value == k_controlNormal) {
    zyra_property& exposure = view.property_at(prop_index::exposure_time);
    // Called directly and not through set, whose writable check would refuse it while EXPOSURE
    // TIME is still marked fixed from OFF. An aux value of 0 counts as no request, and the value
    // shown is used instead. A failure here does not undo the switch, which still reports success.
    set_exposure_time(exposure, option, exposure.get_aux_value() != 0 ? exposure.get_aux_value() : exposure.get_value())
        .ignore();
  }
  view.m_changes.raise(prop_group::exposure | prop_group::timing);
  return ZYRA_OK;
}

}  // namespace zyra
