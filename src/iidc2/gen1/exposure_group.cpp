// The exposure group: EXPOSURE TIME and EXPOSURE TIME CONTROL. The camera's exposure is EXPOSURE
// TIME, or with two views the two elements of ARRAY OF EXPOSURE TIME; the per-view copies of
// EXPOSURE TIME follow what the camera took. Family-1 and family-5 sensors cannot expose shorter
// than their timing allows, whatever the camera reports.
#include <algorithm>

#include "iidc2/common/attribute_words.h"
#include "iidc2/gen1/timing_models.h"
#include "iidc2/gen1/view.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

// Offsets within one property's group of copies; exposure_copy adds them to the slot where the
// exposure copies begin.
constexpr size_t k_single = iidc2_copy_slot::single;
constexpr size_t k_parent = iidc2_copy_slot::both;
constexpr size_t k_view1 = iidc2_copy_slot::view1;
constexpr size_t k_view2 = iidc2_copy_slot::view2;

constexpr int32_t k_controlOff = propvalue::exposure_time_control::off;
constexpr int32_t k_controlNormal = propvalue::exposure_time_control::normal;

// Tested against m_softwareDipsw in get_exposure_range; while it is set, the timing model's
// minimum does not replace the camera's.
constexpr uint32_t k_dipswNoMinimum = 0x4000000;  // the camera's own minimum exposure holds

// What a written exposure puts out of date.
constexpr flags<prop_group> k_controlDependents =
    prop_group::timing | prop_group::exposure | prop_group::output_trigger | prop_group::trigger;
// Raised as value changes after each accepted write of either property, together with the timing
// group's attributes.
constexpr flags<prop_group> k_exposureValues = prop_group::timing | prop_group::exposure;

// Accepts null, so callers can pass on a feature lookup unchecked. True also proves the entry is
// present, which is why the control readers and writers need no other test.
bool has_control_byte(const iidc2feature* entry) {
  return entry != nullptr && entry->present() && entry->has(inquiry_bit::control_byte);
}

}  // namespace

// Null where the view keeps no copies. Much of this file tests a single copy and then dereferences
// the others, so the four exposure copies must exist together or not at all.
zyra_property* viewiidc2::exposure_copy(size_t copy) {
  return m_properties.view_copy(iidc2_copy_slot::exposure_time + copy);
}

// With two views the control byte and the capabilities are taken from the array feature, otherwise
// from the single exposure. The result may be null.
iidc2feature* viewiidc2::exposure_feature() {
  return m_regmap->feature(is_multiview() ? feature_id::array_of_exposure_time : feature_id::exposure_time);
}

// True outside split view, and in split view when an effective INTERNAL TRIGGER HANDLING says
// SHORTER EXPOSURE TIME, where one exposure serves both views.
bool viewiidc2::is_exposure_whole() {
  const zyra_property& handling = property_at(prop_index::internal_trigger_handling);
  return !is_splitview() || (handling.get_attribute().has(prop_attr::effective) &&
                             handling.get_int() == propvalue::internal_trigger_handling::shorter_exposure_time);
}

// The copy a refresh brings up to date: the whole frame's, or both views' together.
zyra_property* viewiidc2::exposure_target() {
  // Falling back to EXPOSURE TIME itself keeps the result from ever being null, which
  // publish_exposure_range relies on when it dereferences it.
  zyra_property* copy = exposure_copy(is_exposure_whole() ? k_single : k_parent);
  return copy != nullptr ? copy : &property_at(prop_index::exposure_time);
}

// The largest NUMBER OF VIEW, not the current one. It bounds which elements of the exposure array
// are touched.
int32_t viewiidc2::view_count_max() {
  const zyra_property& views = property_at(prop_index::number_of_view);
  return static_cast<int32_t>(views.get_max());
}

// The two views' values into their copies, the larger into the combined copy.
void viewiidc2::store_view_exposures(double view1, double view2) {
  zyra_property* first = exposure_copy(k_view1);
  zyra_property* second = exposure_copy(k_view2);
  zyra_property* parent = exposure_copy(k_parent);
  // All three are checked before the first store, so the copies never end up half updated.
  if (first == nullptr || second == nullptr || parent == nullptr) return;
  first->set_value(view1, 0, true);
  second->set_value(view2, 0, true);
  parent->set_value(std::max(view1, view2), 0, true);
  // The flag tells that the combined value does not hold for both views: 0.01 and 0.03 give 0.03
  // with the flag set, 0.02 twice gives 0.02 with it cleared.
  parent->set_extra_flag(view1 != view2);
}

bool viewiidc2::is_exposurecontrol_off() { return is_readable_as(prop_index::exposure_time_control, k_controlOff); }

result viewiidc2::get_exposure_control(int32_t& type) {
  iidc2feature* entry = exposure_feature();
  if (!has_control_byte(entry)) return ZYRAERR_INVALIDPARAM;
  std::optional<uint8_t> control = m_regmap->read_feature_control(*entry);
  if (!control) return ZYRAERR_INVALIDPARAM;
  // Any nonzero control byte counts as NORMAL, while set_exposure_control writes exactly 0 or 1.
  type = *control == 0 ? k_controlOff : k_controlNormal;
  return ZYRA_OK;
}

result viewiidc2::set_exposure_control(int32_t type) {
  if (type != k_controlOff && type != k_controlNormal) return ZYRAERR_INVALIDPARAM;
  iidc2feature* entry = exposure_feature();
  if (!has_control_byte(entry)) return ZYRAERR_INVALIDPARAM;
  if (!m_regmap->write_feature_control(*entry, type == k_controlOff ? 0 : 1)) return ZYRAERR_INVALIDPARAM;
  return ZYRA_OK;
}

// Type n is bit n - 1 of the mask. NORMAL is offered wherever the feature is present, OFF only
// where a control byte can switch it.
result viewiidc2::get_exposure_control_caps(uint32_t& caps) {
  iidc2feature* entry = exposure_feature();
  if (entry == nullptr || !entry->present()) return ZYRAERR_NOTSUPPORT;
  caps = 1u << (k_controlNormal - 1);
  if (has_control_byte(entry)) caps |= 1u << (k_controlOff - 1);
  return ZYRA_OK;
}

// Works in stages whose order matters: the camera's own range, the step limit, the sensor's
// minimum, and last the collapse to one value when exposure control is off, which may use the
// minimum settled just before. The outputs are meaningful only on success.
result viewiidc2::get_exposure_range(double& minimum, double& maximum, double& step, double& current) {
  if (is_multiview()) {
    iidc2feature* array = m_regmap->feature(feature_id::array_of_exposure_time);
    if (array == nullptr || !array->present() || array->kind != IIDC2KIND_ARRAY) return ZYRAERR_CAMERAREADFAIL;
    m_regmap->load_array_feature(*array, true);
    std::optional<iidc2rangeinfo> joint;
    for (int32_t view = 1; view <= 2 && view <= view_count_max(); ++view) {
      std::optional<iidc2rangeinfo> range = m_regmap->get_array_range(*array, static_cast<uint32_t>(view - 1));
      if (!range) return ZYRAERR_CAMERAREADFAIL;
      if (!joint) {
        joint = range;
        continue;
      }
      // The joint range is what both views can take: 0.001 to 1 and 0.002 to 0.5 give 0.002 to
      // 0.5. Step and current value stay those of view 1.
      joint->minimum = std::max(joint->minimum, range->minimum);
      joint->maximum = std::min(joint->maximum, range->maximum);
    }
    if (!joint) return ZYRAERR_CAMERAREADFAIL;
    minimum = joint->minimum;
    maximum = joint->maximum;
    step = joint->step;
    // Two ranges that do not overlap leave the minimum above the maximum, and std::clamp is
    // undefined for such bounds; raising the upper one to the minimum keeps the call valid.
    current = std::clamp(joint->value, minimum, std::max(minimum, maximum));
  } else {
    std::optional<iidc2rangeinfo> range = m_regmap->get_exposure_time_range();
    if (!range) return ZYRAERR_CAMERAREADFAIL;
    minimum = range->minimum;
    maximum = range->maximum;
    step = range->step;
    current = range->value;
  }
  // A limit of zero or less means none, and the limit can only make the step finer.
  if (m_maxExposureStep > 0 && m_maxExposureStep < step) step = m_maxExposureStep;
  const bool timedFamily = m_modelFamily == iidc2_family::z50145 || m_modelFamily == iidc2_family::z50117;
  if (timedFamily && m_timing != nullptr && !is_progressive_or_dls() &&
      (static_cast<uint32_t>(m_softwareDipsw) & k_dipswNoMinimum) == 0) {
    // The timing model's minimum replaces the camera's, whether larger or smaller. In free run a
    // shorter minimum frame interval lowers it again: 0.010 from the model and 0.008 from the
    // camera give 0.008.
    minimum = m_timing->get_minexposure(m_properties);
    if (is_freerun()) {
      std::optional<double> frame = m_regmap->get_min_frame_interval();
      if (frame && *frame < minimum) minimum = *frame;
    }
  }
  // With control off the exposure is one fixed value, reported as minimum, maximum and current
  // with step 0. publish_exposure_range takes equal ends as the sign that the property is not
  // writable.
  if (is_exposurecontrol_off()) {
    double fixed = current;
    if (is_trigger_combination_valid()) {
      if (is_multiview()) {
        // Dereferenced without a test because the two-view branch above has already returned if
        // the array was missing.
        iidc2feature* array = m_regmap->feature(feature_id::array_of_exposure_time);
        const double view1 = m_regmap->get_array_element(*array, 0).value_or(current);
        const double view2 = m_regmap->get_array_element(*array, 1).value_or(current);
        fixed = std::max(view1, view2);
      } else {
        fixed = m_regmap->get_exposure_time().value_or(current);
      }
    } else if (is_triggeractive_level()) {
      // Reached only when the trigger combination is not valid; with a level trigger the minimum
      // then stands for the exposure, otherwise the current value does.
      fixed = minimum;
    }
    minimum = maximum = current = fixed;
    step = 0;
  }
  return ZYRA_OK;
}

// ---- Set handler ----

// The copies keep what the host asked of each view, which a change of readout speed or sensor mode
// writes again.
void viewiidc2::store_exposure_request(uint32_t option, double value) {
  // Only the auxiliary values change here; the copies' ordinary values are left to what the camera
  // took.
  if (exposure_copy(k_single) == nullptr) return;
  if (!is_multiview()) {
    exposure_copy(k_single)->set_aux_value(value);
    return;
  }
  // Bits 24 to 27 of the option name the view: 0x01000000 is view 1, 0x02000000 view 2, and 0
  // both. The combined copy records a request only when it was made for both.
  const uint32_t view = (option >> 24) & 0xF;
  if (view != 2) exposure_copy(k_view1)->set_aux_value(value);
  if (view != 1) exposure_copy(k_view2)->set_aux_value(value);
  if (view == 0) exposure_copy(k_parent)->set_aux_value(value);
}

// Writes the exposure, then reads it back so that the properties show what the camera accepted
// rather than what was asked.
result viewiidc2::write_exposure_time(zyra_property& property, uint32_t option, double value) {
  const bool pausePulses = m_quirkBits.has(iidc2_quirk::command_check) && is_capturing() &&
                           is_triggersource_masterpulse() && m_regmap->has(feature_id::master_pulse_control);
  // May be null; it is dereferenced only under pausePulses, which requires the feature.
  iidc2feature* pulses = m_regmap->feature(feature_id::master_pulse_control);
  if (pausePulses) m_regmap->set_int(*pulses, 0);
  // The outcome is held instead of returned at once, because the master pulse has to be switched
  // on again even when the write fails.
  result written = ZYRA_OK;
  if (is_multiview()) {
    const int32_t view = static_cast<int32_t>((option >> 24) & 0xF);
    written = set_view_exposure_time(value, view);
    if (written.succeeded() && property_at(prop_index::number_of_view).is_readable() &&
        exposure_copy(k_view1) != nullptr) {
      iidc2feature* array = m_regmap->feature(feature_id::array_of_exposure_time);
      // The stored values are the starting point, so a write to one view leaves the other as it
      // was. With view 2 at 0.05, a write of 0.02 to view 1 rereads element 0 only, and the
      // combined copy keeps 0.05 with its flag set.
      double view1 = exposure_copy(k_view1)->get_value();
      double view2 = exposure_copy(k_view2)->get_value();
      if ((view == 0 || view == 1) && view_count_max() >= 1)
        view1 = m_regmap->get_array_element(*array, 0).value_or(value);
      if ((view == 0 || view == 2) && view_count_max() >= 2)
        view2 = m_regmap->get_array_element(*array, 1).value_or(value);
      store_view_exposures(view1, view2);
    }
  } else {
    if (!m_regmap->set_exposure_time(value, m_changes.peek().attributes.has(prop_group::exposure))) {
      written = ZYRAERR_INVALIDVALUE;
    } else {
      // If the read back fails, the requested value stands in.
      property.set_value(m_regmap->get_exposure_time().value_or(value));
    }
  }
  if (pausePulses) m_regmap->set_int(*pulses, 1);
  if (written.failed()) return written;
  // The master pulse interval is applied again after the new exposure; its failure does not make
  // the exposure write fail.
  apply_masterpulse_interval(property_at(prop_index::master_pulse_interval).get_aux_value()).ignore();
  return ZYRA_OK;
}

result viewiidc2::write_exposure_control(zyra_property& property, double value) {
  const int32_t type = static_cast<int32_t>(value);
  // Success without reaching the camera: the set handler then still stores the choice in the
  // property.
  if (!is_trigger_combination_valid()) return ZYRA_OK;
  const result written = set_exposure_control(type);
  if (written.failed()) return written;  // the property keeps its old value
  // Only a switch to NORMAL has an exposure to send; OFF ends here.
  if (type != k_controlNormal) return ZYRA_OK;
  zyra_property& exposure = property_at(prop_index::exposure_time);
  if (is_splitview() && exposure_copy(k_view1) != nullptr) {
    iidc2feature* array = m_regmap->feature(feature_id::array_of_exposure_time);
    // Each view gets its own stored exposure back, and no element beyond the largest view count is
    // written.
    if (view_count_max() >= 1) m_regmap->set_array_element(*array, exposure_copy(k_view1)->get_value(), 0);
    if (view_count_max() >= 2) m_regmap->set_array_element(*array, exposure_copy(k_view2)->get_value(), 1);
  } else {
    // Without copies EXPOSURE TIME itself supplies the value.
    const zyra_property* single = exposure_copy(k_single);
    m_regmap->set_exposure_time((single != nullptr ? *single : exposure).get_value(), false);
  }
  (void)property;
  return ZYRA_OK;
}

result viewiidc2::set_exposure_property(zyra_property& property, uint32_t option, double value) {
  if (!property.is_writable()) return ZYRAERR_NOTWRITABLE;
  if (!property.is_validvalue(value)) return ZYRAERR_INVALIDPARAM;
  if (&property == &property_at(prop_index::exposure_time)) {
    // With a fixed exposure or a trigger combination that is not valid, the value is only
    // remembered and the camera is not written.
    if (is_exposurecontrol_off() || !is_trigger_combination_valid()) {
      property.set_value(value);
    } else {
      const result written = write_exposure_time(property, option, value);
      if (written.failed()) return written;
      // write_exposure_time sets this property only in its single-view branch, so with two views
      // the requested value is stored here.
      if (is_multiview()) property.set_value(value);
    }
    // The auxiliary value keeps the request beside the result. If 0.0100 is asked and a
    // single-view camera takes 0.0098, the value reads 0.0098 and the auxiliary value 0.0100.
    property.set_aux_value(value);
    store_exposure_request(option, value);
  } else if (&property == &property_at(prop_index::exposure_time_control)) {
    const result written = write_exposure_control(property, value);
    // Raised before the outcome is looked at, so the dependent groups are refreshed after a failed
    // write too.
    m_changes.raise(k_controlDependents, {});
    if (written.failed()) return written;
    property.set_value(value);
  } else {
    return ZYRAERR_INVALIDPARAM;
  }
  // In these modes the internal frame interval is applied again after either property changes; its
  // outcome does not affect the result.
  if (is_progressive_or_dls()) apply_internal_frameinterval(nullptr, 0).ignore();
  m_changes.raise(k_exposureValues, prop_group::timing);
  return ZYRA_OK;
}

// ---- Updater ----

void viewiidc2::publish_exposure_control() {
  zyra_property& control = property_at(prop_index::exposure_time_control);
  iidc2feature* entry = exposure_feature();
  if (entry == nullptr || !entry->present()) return;
  m_regmap->reload(*entry);
  if (!has_control_byte(entry)) return;
  const std::vector<int32_t> choices = {k_controlOff, k_controlNormal};
  control.set_attribute(iidc2_attr::read_write);
  control.set_valuelist(choices);
  control.set_default(k_controlNormal);
  // Matches write_exposure_control, which sends nothing while the trigger combination is not
  // valid.
  control.set_effective(is_trigger_combination_valid());
}

void viewiidc2::publish_exposure_range() {
  double minimum = 0;
  double maximum = 0;
  double step = 0;
  double current = 0;
  // A range that cannot be read leaves the published one untouched.
  if (get_exposure_range(minimum, maximum, step, current).failed()) return;
  zyra_property& exposure = property_at(prop_index::exposure_time);
  const bool copies = exposure_copy(k_single) != nullptr;
  if (m_opening) {
    // Equal ends mean a fixed exposure, published as readable only.
    const flags<prop_attr> word = minimum != maximum ? iidc2_attr::rounded_read_write : iidc2_attr::rounded_readable;
    if (copies) {
      set_attribute_allviews(&exposure, word.value(), false, false);
      for (size_t n : {k_single, k_parent}) exposure_copy(n)->add_attribute(word);
      for (size_t n = 0; n < iidc2_copy_slot::copies_each; ++n) {
        zyra_property* copy = exposure_copy(n);
        copy->set_range(minimum, maximum, step);
        copy->set_default(current);
      }
    } else {
      exposure.set_attribute(word);
      exposure.set_range(minimum, maximum, step);
      exposure.set_default(current);
    }
  } else {
    // After opening, only the writable bit, range and default change; the other attributes given
    // at opening stay. Only the copy in use is settled, plus each view's copy when that is the
    // combined one.
    zyra_property* target = exposure_target();
    auto settle = [&](zyra_property& p) {
      if (minimum != maximum) {
        p.add_attribute(prop_attr::writable);
      } else {
        p.remove_attribute(prop_attr::writable);
      }
      p.set_range(minimum, maximum, step);
      p.set_default(current);
    };
    settle(*target);
    if (target == exposure_copy(k_parent)) {
      settle(*exposure_copy(k_view1));
      settle(*exposure_copy(k_view2));
    }
  }
  // Has to follow the general ranges, since it narrows the ones just set. The conditions also
  // establish the copies and the timing model that limit_split_exposures dereferences.
  if (m_modelFamily == iidc2_family::z50145 && is_splitview() && copies && m_timing != nullptr &&
      property_at(prop_index::internal_trigger_handling).get_attribute().has(prop_attr::effective)) {
    limit_split_exposures(minimum, maximum, step);
  }
  // Under a sequential trigger mode with a readable exposure preset, the presets decide, so
  // EXPOSURE TIME is marked as not effective.
  const bool presetsRule = is_triggermode_sequential() && is_readable(prop_index::preset_feature_exposure_time);
  const bool effective = is_trigger_combination_valid() && !presetsRule;
  if (!copies) {
    exposure.set_effective(effective);
  } else if (is_splitview()) {
    for (size_t n : {k_parent, k_view1, k_view2}) exposure_copy(n)->set_effective(effective);
  } else {
    exposure_copy(k_single)->set_effective(effective);
  }
}

// In split view a family-1 sensor gives both views one exposure no longer than its shortest, or
// lets each view expose at least that long.
void viewiidc2::limit_split_exposures(double minimum, double maximum, double step) {
  const double shortest = m_timing->get_minexposure(m_properties);
  const bool off = is_exposurecontrol_off();
  const double view1 = exposure_copy(k_view1)->get_value();
  const double view2 = exposure_copy(k_view2)->get_value();
  auto settle = [&](zyra_property& p, double low, double high) {
    // With control off the range shrinks to the sensor's shortest exposure, whatever limits the
    // caller passes.
    if (off) {
      p.set_range(shortest, shortest, 0);
      p.set_default(shortest);
    } else {
      p.set_range(low, high, step);
    }
  };
  if (value_of(prop_index::internal_trigger_handling) !=
      propvalue::internal_trigger_handling::individual_exposure_time) {
    // One exposure for both views: the smaller, capped at the shortest. With a shortest of 0.010,
    // views at 0.004 and 0.020 both get 0.004, and two at 0.020 both get 0.010. Equal views
    // already within the cap are not written again.
    double common = std::min(view1, view2);
    if (view1 != view2 || common > shortest) {
      common = std::min(common, shortest);
      set_view_exposure_time(common, 0).ignore();
    }
    zyra_property& single = *exposure_copy(k_single);
    single.set_value(common, 0, true);
    single.set_extra_flag(false);
    // The cap is published as the maximum too, so a later request cannot exceed it.
    settle(single, minimum, std::min(maximum, shortest));
    return;
  }
  iidc2feature* array = m_regmap->feature(feature_id::array_of_exposure_time);
  double raised1 = view1;
  double raised2 = view2;
  // Separate exposures are raised, not capped: with a shortest of 0.010, views at 0.004 and 0.020
  // become 0.010 and 0.020, and only element 0 is written.
  if (view1 < shortest) {
    raised1 = shortest;
    if (view_count_max() >= 1) m_regmap->set_array_element(*array, shortest, 0);
  }
  if (view2 < shortest) {
    raised2 = shortest;
    if (view_count_max() >= 2) m_regmap->set_array_element(*array, shortest, 1);
  }
  store_view_exposures(raised1, raised2);
  for (size_t n : {k_parent, k_view1, k_view2}) settle(*exposure_copy(n), std::max(minimum, shortest), maximum);
}

bool viewiidc2::read_exposure_values() {
  // False tells the updater that nothing was read, so EXPOSURE TIME does not take over its target
  // copy's value.
  if (!is_trigger_combination_valid() || is_exposurecontrol_off()) return false;
  zyra_property& exposure = property_at(prop_index::exposure_time);
  const bool copies = exposure_copy(k_single) != nullptr;
  if (copies && is_multiview()) {
    iidc2feature* array = m_regmap->feature(feature_id::array_of_exposure_time);
    if (is_splitview() && !is_exposure_whole()) {
      std::optional<double> view1 = m_regmap->get_array_element(*array, 0);
      std::optional<double> view2 = m_regmap->get_array_element(*array, 1);
      // Both elements must be read before either is stored; otherwise the combined value and its
      // flag would mix new with old.
      if (view1 && view2) store_view_exposures(*view1, *view2);
    } else if (std::optional<double> view1 = m_regmap->get_array_element(*array, 0)) {
      // One exposure serves the whole frame here, so the first element stands for it.
      exposure_copy(k_single)->set_value(*view1, 0, true);
    }
  } else if (std::optional<double> read = m_regmap->get_exposure_time()) {
    (copies ? *exposure_copy(k_single) : exposure).set_value(*read, 0, true);
  }
  return true;
}

// The order is control, control value, range, exposure values, and last the copy into EXPOSURE
// TIME. The range depends on whether control is off, so the control has to be settled first.
result viewiidc2::update_exposure_group(const group_changes& changes) {
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  if (attributes) publish_exposure_control();
  // The control is read from the camera only while opening; afterwards the set handler keeps its
  // value.
  if (values && m_opening && is_readable(prop_index::exposure_time_control)) {
    int32_t type = 0;
    if (get_exposure_control(type).succeeded()) property_at(prop_index::exposure_time_control).set_value(type, 0, true);
  }
  if (attributes) publish_exposure_range();
  const bool read = values && read_exposure_values();
  // EXPOSURE TIME shows its target copy; a fixed exposure keeps the value the host gave it.
  if (exposure_copy(k_single) != nullptr && (values || attributes)) {
    property_at(prop_index::exposure_time).copy_attributes(*exposure_target(), read);
  }
  return ZYRA_OK;
}

}  // namespace zyra
