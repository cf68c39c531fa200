// The exposure group: EXPOSURE TIME, and on USB 3 EXPOSURE TIME CONTROL. A USB 3 camera with two
// views keeps an exposure for each in ARRAY OF EXPOSURE TIME; a line camera in burst mode exposes
// for its line interval. Every exposure the camera holds is the host's less EXPOSURE TIME OFFSET,
// and the copies of EXPOSURE TIME for the single view, both views and each view show the host's.
// A coaxial camera in TDI exposes for its line interval times the sensor's lines.
#include <algorithm>

#include "base/whole_number.h"
#include "iidc2/common/attribute_words.h"
#include "iidc2/gen2/coax_view.h"
#include "iidc2/gen2/usb_view.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

namespace control = propvalue::exposure_time_control;
namespace handling = propvalue::internal_trigger_handling;

constexpr flags<prop_group> k_controlValues =
    prop_group::timing | prop_group::trigger | prop_group::exposure | prop_group::output_trigger;
constexpr flags<prop_attr> k_settable = iidc2_attr::rounded_read_write;
constexpr flags<prop_attr> k_fixed = iidc2_attr::rounded_readable;

// The four copies of a property with per-view copies.
constexpr int32_t k_singleView = 0;
constexpr int32_t k_allViews = 1;
constexpr int32_t k_view1 = 2;
constexpr int32_t k_view2 = 3;

constexpr uint32_t k_viewBits = 0x0F000000;  // option bits 24 to 27: the view a set is for
constexpr uint32_t k_viewShift = 24;

}  // namespace

// The exposure's step is never coarser than what the view takes off an exposure it writes.
void viewiidc2base::step_by_exposure_epsilon(gen2_range& range) const {
  if (m_exposureEpsilon > 0 && m_exposureEpsilon < range.step) range.step = m_exposureEpsilon;
}

zyra_property* viewiidc2usb::exposure_copy(int32_t copy) {
  return copy < 0 ? nullptr : iidc2_view_copy(*this, prop_index::exposure_time, static_cast<size_t>(copy));
}

// The feature whose control byte switches the exposure: both views' array in a multi-view.
iidc2feature* viewiidc2usb::exposure_control_feature() {
  return m_regmap->feature(is_multiview() ? feature_id::array_of_exposure_time : feature_id::exposure_time);
}

result viewiidc2usb::get_exposure_control_state(int32_t& state) {
  iidc2feature* entry = exposure_control_feature();
  if (entry == nullptr || !entry->present() || !entry->has(inquiry_bit::control_byte)) return ZYRAERR_INVALIDPARAM;
  const std::optional<uint8_t> byte = m_regmap->read_feature_control(*entry);
  if (!byte.has_value()) return ZYRAERR_INVALIDPARAM;
  state = *byte == 0 ? control::off : control::normal;
  return ZYRA_OK;
}

int32_t viewiidc2usb::view_count_max() {
  const zyra_property& views = property_at(prop_index::number_of_view);
  return views.is_readable() ? truncated_int(views.get_max()) : 0;
}

// The split-view exposure the host chose counts for both views, unless each view exposes on its own.
bool viewiidc2usb::exposes_views_alike() {
  const zyra_property& itrh = property_at(prop_index::internal_trigger_handling);
  return itrh.is_effective() && itrh.get_int() == handling::shorter_exposure_time;
}

zyra_property* viewiidc2usb::exposure_range_target() {
  if (property_at(prop_index::exposure_time).get_view_count() == 0) return &property_at(prop_index::exposure_time);
  return exposure_copy(is_splitview() && !exposes_views_alike() ? k_allViews : k_singleView);
}

// A view's exposure as the camera holds it, plus the offset; none where the view has none.
std::optional<double> viewiidc2usb::read_view_exposure(int32_t view) {
  if (view_count_max() < view) return std::nullopt;
  double seconds = 0;
  if (get_exposure_element(static_cast<uint32_t>(view - 1), seconds).failed()) return std::nullopt;
  return seconds;
}

void viewiidc2usb::store_view_exposures(double view1, double view2) {
  zyra_property* first = exposure_copy(k_view1);
  zyra_property* second = exposure_copy(k_view2);
  zyra_property* both = exposure_copy(k_allViews);
  if (first == nullptr || second == nullptr || both == nullptr) return;
  first->set_value(view1, 0, true);
  second->set_value(view2, 0, true);
  both->set_value(std::max(view1, view2), 0, true);
  both->set_extra_flag(view1 != view2);
}

// View 0 writes both views. Where one write fails, both are put back as their copies hold them, so
// that the camera never keeps half of a refused exposure.
result viewiidc2usb::write_exposure_element(double value, int32_t view) {
  if (view_count_max() < view) return ZYRAERR_INVALIDPARAM;
  const bool reload = m_changes.peek().attributes.has(prop_group::exposure);
  if (view == 1 || view == 2) {
    return set_exposure_element(static_cast<uint32_t>(view - 1), value, reload).failed() ? ZYRAERR_INVALIDPARAM
                                                                                         : ZYRA_OK;
  }
  const bool first = set_exposure_element(0, value, reload).succeeded();
  const bool second = first && set_exposure_element(1, value, false).succeeded();
  if (first && second) return ZYRA_OK;
  const zyra_property* copy1 = exposure_copy(k_view1);
  const zyra_property* copy2 = exposure_copy(k_view2);
  if (copy1 != nullptr) set_exposure_element(0, copy1->get_value(), false).ignore();  // the refusal is answered
  if (copy2 != nullptr) set_exposure_element(1, copy2->get_value(), false).ignore();
  return ZYRAERR_INVALIDPARAM;
}

result viewiidc2usb::set_exposure_property(zyra_property& property, uint32_t option, double value) {
  if (!property.is_writable()) return ZYRAERR_NOTWRITABLE;
  if (!property.is_validvalue(value)) return ZYRAERR_INVALIDPARAM;
  if (&property == &property_at(prop_index::exposure_time)) {
    ZYRA_TRY(write_exposure_time(property, option, value));
  } else if (&property == &property_at(prop_index::exposure_time_control)) {
    ZYRA_TRY(write_exposure_control(property, value));
  } else {
    return ZYRAERR_INVALIDPARAM;
  }
  if (is_progressive_or_dls()) apply_prehsync(property, 0).ignore();  // the exposure is set either way
  m_changes.raise(prop_group::timing | prop_group::exposure, prop_group::timing);
  return ZYRA_OK;
}

// An exposure the camera does not run (control OFF, or a trigger that brings its own) is kept
// without a write.
result viewiidc2usb::write_exposure_time(zyra_property& property, uint32_t option, double value) {
  double taken = value;
  const auto store = [&] {
    property.set_value(taken);
    if (zyra_property* single = exposure_copy(k_singleView); single != nullptr && !is_multiview()) {
      single->set_value(taken, 0, true);
    }
  };
  if (is_readable_as(prop_index::exposure_time_control, control::off) || !is_trigger_combination_valid()) {
    store();
    return ZYRA_OK;
  }
  if (is_multiview()) {
    const auto view = static_cast<int32_t>((option & k_viewBits) >> k_viewShift);
    ZYRA_TRY(write_exposure_element(value, view));
    if (is_readable(prop_index::number_of_view) && exposure_copy(k_view1) != nullptr) {
      const zyra_property* copy1 = exposure_copy(k_view1);
      const zyra_property* copy2 = exposure_copy(k_view2);
      const double view1 = view != 2 ? read_view_exposure(1).value_or(copy1->get_value()) : copy1->get_value();
      const double view2 = view != 1 ? read_view_exposure(2).value_or(copy2->get_value()) : copy2->get_value();
      store_view_exposures(view1, view2);
      taken = std::max(view1, view2);
    }
  } else if (is_sensormode_line() && value_of(prop_index::internal_trigger_handling) == handling::burst_mode) {
    iidc2feature* interval = m_regmap->feature(feature_id::acquisition_line_interval);
    if (interval == nullptr || !m_regmap->set_real(*interval, value)) return ZYRAERR_UNREACH;
  } else {
    ZYRA_TRY(set_exposure_time_readback(taken, m_changes.peek().attributes.has(prop_group::exposure)));
  }
  property.set_aux_value(value);
  store();
  return ZYRA_OK;
}

// Switching the control back to NORMAL writes the host's exposure again, less the offset as every
// exposure write is.
result viewiidc2usb::write_exposure_control(zyra_property& property, double value) {
  const auto wanted = static_cast<int32_t>(value);
  const auto refuse = [&] {
    property.set_value(truncated_int(property.get_value()), 0, true);
    m_changes.raise(k_controlValues, {});
    return result{ZYRAERR_INVALIDPARAM};
  };
  if (wanted != control::off && wanted != control::normal) return refuse();
  const bool valid = is_trigger_combination_valid();
  if (valid) {
    iidc2feature* entry = exposure_control_feature();
    if (entry == nullptr || !entry->present() || !entry->has(inquiry_bit::control_byte) ||
        !m_regmap->write_feature_control(*entry, wanted == control::off ? 0 : 1)) {
      return refuse();
    }
  }
  property.set_value(value);
  property.set_aux_value(value);
  if (wanted == control::normal && valid) {
    zyra_property& exposure = property_at(prop_index::exposure_time);
    const zyra_property* single = exposure_copy(k_singleView);
    if (single == nullptr) {
      set_exposure_time(exposure.get_value(), false).ignore();  // the control is switched either way
    } else if (is_splitview()) {
      const zyra_property* copy1 = exposure_copy(k_view1);
      const zyra_property* copy2 = exposure_copy(k_view2);
      if (copy1 != nullptr) write_exposure_element(copy1->get_value(), 1).ignore();
      if (copy2 != nullptr && view_count_max() >= 2) set_exposure_element(1, copy2->get_value(), false).ignore();
    } else {
      set_exposure_time(single->get_value(), false).ignore();
    }
  }
  m_changes.raise(k_controlValues, {});
  return ZYRA_OK;
}

// The exposure control a new trigger allows is written again where the camera's differs.
void viewiidc2usb::reapply_exposure_control() {
  zyra_property& control = property_at(prop_index::exposure_time_control);
  if (!control.is_writable() || !is_trigger_combination_valid()) return;
  int32_t state = 0;
  if (get_exposure_control_state(state).failed()) return;
  if (state != truncated_int(control.get_aux_value())) {
    set_exposure_property(control, 0, control.get_aux_value()).ignore();  // the trigger is set either way
  }
}

// A change of the sensor's timing moves what an exposure setting means: the host's exposure is
// written again, a little short of it, so that the camera's rounding never takes it past it.
result viewiidc2usb::apply_exposure_time() {
  zyra_property& exposure = property_at(prop_index::exposure_time);
  set_exposure_property(exposure, 0, exposure.get_value() - m_exposureEpsilon).ignore();  // answers 1
  return ZYRA_OK;
}

// ---- Limits and updater ----

// A multi-view camera's range is what both views allow; an exposure the camera does not run is
// fixed at what it runs now.
result viewiidc2usb::get_exposure_limits(gen2_range& limits) {
  if (is_multiview()) {
    gen2_range both{.minimum = 0, .maximum = 0};
    for (uint32_t element = 0; element < 2; ++element) {
      if (view_count_max() < static_cast<int32_t>(element) + 1) return ZYRAERR_CAMERAREADFAIL;
      const std::optional<iidc2rangeinfo> range = m_regmap->get_exposure_time_element_range(element);
      if (!range.has_value()) return ZYRAERR_CAMERAREADFAIL;
      const double offset = exposure_offset().value_or(0);
      const double lo = std::min(range->minimum, range->maximum) + offset;
      const double hi = std::max(range->minimum, range->maximum) + offset;
      both = element == 0
                 ? gen2_range{.minimum = lo, .maximum = hi, .step = range->step, .value = range->value + offset}
                 : gen2_range{.minimum = std::max(both.minimum, lo),
                              .maximum = std::min(both.maximum, hi),
                              .step = both.step,
                              .value = both.value};
    }
    both.value = std::clamp(both.value, both.minimum, std::max(both.minimum, both.maximum));
    limits = both;
  } else if (is_sensormode_line() && value_of(prop_index::internal_trigger_handling) == handling::burst_mode) {
    const std::optional<iidc2rangeinfo> range = m_regmap->get_line_interval_range();
    if (!range.has_value()) return ZYRAERR_CAMERAREADFAIL;
    limits = {.minimum = range->minimum, .maximum = range->maximum, .step = range->step, .value = range->value};
  } else {
    ZYRA_TRY(get_exposure_range(limits));
  }
  step_by_exposure_epsilon(limits);
  if (is_readable_as(prop_index::exposure_time_control, control::off)) {
    double x = limits.value;
    if (is_trigger_combination_valid()) {
      if (is_multiview()) {
        x = std::max(read_view_exposure(1).value_or(x), read_view_exposure(2).value_or(x));
      } else {
        get_exposure_time(x).ignore();  // the default stands when it cannot be read
      }
    } else if (is_triggeractive_level()) {
      x = limits.minimum;
    }
    limits = {.minimum = x, .maximum = x, .step = 0, .value = x};
  }
  return ZYRA_OK;
}

result viewiidc2usb::update_exposure_group(const group_changes& changes) {
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  if (!values && !attributes) return ZYRA_OK;
  if (attributes) publish_exposure_control();
  zyra_property& ctrl = property_at(prop_index::exposure_time_control);
  if (values && m_opening && ctrl.is_readable()) {
    int32_t state = 0;
    if (get_exposure_control_state(state).succeeded()) ctrl.set_value(state, 0, true);
  }
  if (attributes) publish_exposure_range();
  if (values && is_trigger_combination_valid() && !is_readable_as(prop_index::exposure_time_control, control::off)) {
    read_exposure_values();
  }
  zyra_property& exposure = property_at(prop_index::exposure_time);
  if (values && exposure.get_view_count() > 0) {
    if (zyra_property* shown = exposure_range_target()) exposure.copy_attributes(*shown, true);
  }
  return ZYRA_OK;
}

void viewiidc2usb::publish_exposure_control() {
  if (is_sensormode_line()) return;
  iidc2feature* entry = exposure_control_feature();
  if (entry == nullptr || !entry->present()) return;
  std::vector<int32_t> choices = {control::normal};
  if (entry->has(inquiry_bit::control_byte)) choices.insert(choices.begin(), control::off);
  if (choices.size() < 2) return;
  zyra_property& ctrl = property_at(prop_index::exposure_time_control);
  ctrl.clear_valuelist();
  ctrl.set_attribute(iidc2_attr::read_write);
  ctrl.set_valuelist(choices);
  ctrl.set_default(control::normal);
  ctrl.set_effective(is_trigger_combination_valid());
}

void viewiidc2usb::publish_exposure_range() {
  gen2_range limits;
  if (get_exposure_limits(limits).failed()) return;
  zyra_property& exposure = property_at(prop_index::exposure_time);
  const bool copies = exposure.get_view_count() > 0;
  const bool settable = limits.minimum != limits.maximum;
  if (m_opening) {
    const flags<prop_attr> attributes = settable ? k_settable : k_fixed;
    for (int32_t copy : {k_singleView, k_allViews, k_view1, k_view2}) {
      zyra_property* target = copies ? exposure_copy(copy) : (copy == k_singleView ? &exposure : nullptr);
      if (target == nullptr) continue;
      if (copy == k_singleView || copy == k_allViews) target->set_attribute(attributes);
      target->set_range(limits.minimum, limits.maximum, limits.step);
      target->set_default(limits.value);
    }
  } else if (zyra_property* target = exposure_range_target()) {
    flags<prop_attr> attributes = target->get_attribute();
    attributes.set(prop_attr::writable, settable);
    target->set_attribute(attributes);
    target->set_range(limits.minimum, limits.maximum, limits.step);
    target->set_default(limits.value);
    if (copies && target == exposure_copy(k_allViews)) {
      for (int32_t copy : {k_view1, k_view2}) {
        if (zyra_property* each = exposure_copy(copy)) {
          each->set_range(limits.minimum, limits.maximum, limits.step);
          each->set_default(limits.value);
        }
      }
    }
  }
  const bool presetsRule = is_triggermode_sequential() && is_readable(prop_index::preset_feature_exposure_time);
  const bool effective = is_trigger_combination_valid() && !presetsRule;
  if (!copies) {
    exposure.set_effective(effective);
  } else if (is_splitview()) {
    for (int32_t copy : {k_view1, k_view2, k_allViews}) {
      if (zyra_property* each = exposure_copy(copy)) each->set_effective(effective);
    }
  } else if (zyra_property* single = exposure_copy(k_singleView)) {
    single->set_effective(effective);
  }
}

void viewiidc2usb::read_exposure_values() {
  zyra_property& exposure = property_at(prop_index::exposure_time);
  double seconds = 0;
  if (exposure.get_view_count() == 0) {
    const bool burst = is_sensormode_line() && value_of(prop_index::internal_trigger_handling) == handling::burst_mode;
    const bool read = burst ? get_lineinterval(seconds) : get_exposure_time(seconds).succeeded();
    if (read) exposure.set_value(seconds, 0, true);
    return;
  }
  if (is_multiview() && is_splitview() && !exposes_views_alike()) {
    const zyra_property* copy1 = exposure_copy(k_view1);
    const zyra_property* copy2 = exposure_copy(k_view2);
    if (copy1 == nullptr || copy2 == nullptr) return;
    store_view_exposures(read_view_exposure(1).value_or(copy1->get_value()),
                         read_view_exposure(2).value_or(copy2->get_value()));
    return;
  }
  zyra_property* single = exposure_copy(k_singleView);
  if (single == nullptr) return;
  const std::optional<double> read =
      is_multiview() ? read_view_exposure(1)
                     : (get_exposure_time(seconds).succeeded() ? std::optional<double>{seconds} : std::nullopt);
  if (read.has_value()) single->set_value(*read, 0, true);
}

// ---- The coaxial view ----

// An exposure the trigger brings itself is not written. A write marks the exposure and timing
// figures whatever the camera answered, since a refused one may still have moved them; a refused
// TDI line interval moves nothing. A frame the grabber fired is then reported at once, as the
// deadline it was given no longer holds.
result viewiidc2coax::set_exposure_property(zyra_property& property, uint32_t /*option*/, double value) {
  if (!property.is_writable()) return ZYRAERR_NOTWRITABLE;
  if (!property.is_validvalue(value)) return ZYRAERR_INVALIDPARAM;
  if (&property != &property_at(prop_index::exposure_time)) return ZYRAERR_INVALIDPARAM;
  double taken = value;
  result written{ZYRA_OK};
  const bool exposes = is_trigger_combination_valid();  // else the value waits for such a trigger
  if (exposes && is_sensormode_tdi()) {
    const double lines = m_regionDataHeight;
    double interval = 0;
    if (lines < 1 || !set_lineinterval(value / lines) || !get_lineinterval(interval)) return ZYRAERR_INVALIDVALUE;
    taken = lines * interval;
  } else if (exposes) {
    written = set_exposure_time_readback(taken, m_changes.peek().attributes.has(prop_group::exposure));
  }
  if (written.succeeded()) {
    property.set_aux_value(value);
    property.set_value(taken);
    if (m_frameDeadline.load() != 0) on_frame_deadline();
    if (is_sensormode_progressive()) apply_prehsync(property, 0).ignore();  // the exposure is set either way
  }
  m_changes.raise(prop_group::timing | prop_group::exposure, prop_group::timing | prop_group::exposure);
  return written;
}

// A change of the sensor's timing moves what an exposure setting means: the host's exposure is
// written again, a little short of it, so that the camera's rounding never takes it past it. In ROI
// switching those are the two areas' exposures.
result viewiidc2coax::apply_exposure_time() {
  if (is_sensormode_roiswitching()) {
    for (uint32_t index :
         {prop_index::roi_switching_large_exposuretime, prop_index::roi_switching_small_exposuretime}) {
      zyra_property& area = property_at(index);
      set_roiswitching_property(area, 0, area.get_value() - m_exposureEpsilon).ignore();  // answers 1
    }
    return ZYRA_OK;
  }
  zyra_property& exposure = property_at(prop_index::exposure_time);
  set_exposure_property(exposure, 0, exposure.get_value() - m_exposureEpsilon).ignore();  // answers 1
  return ZYRA_OK;
}

// In ROI switching the exposures are the two areas' own, so EXPOSURE TIME is only shown.
result viewiidc2coax::update_exposure_group(const group_changes& changes) {
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  zyra_property& exposure = property_at(prop_index::exposure_time);
  gen2_range range;
  if (attributes && get_exposure_range(range).succeeded()) {
    step_by_exposure_epsilon(range);
    const bool roiSwitching = is_sensormode_roiswitching();
    if (m_opening) {
      exposure.set_attribute(roiSwitching ? k_fixed : k_settable);
    } else {
      flags<prop_attr> attributeWord = exposure.get_attribute();
      if (roiSwitching) {
        attributeWord.clear(prop_attr::writable);
      } else if (offers_roiswitching()) {
        attributeWord |= prop_attr::writable;
      }
      exposure.set_attribute(attributeWord);
    }
    exposure.set_range(range.minimum, range.maximum, range.step);
    exposure.set_default(range.value);
  }
  if (attributes) exposure.set_effective(is_trigger_combination_valid());
  if (values && is_trigger_combination_valid()) {
    double seconds = 0;
    double interval = 0;
    if (is_sensormode_tdi()) {
      if (get_lineinterval(interval)) exposure.set_value(m_regionDataHeight * interval, 0, true);
    } else if (get_exposure_time(seconds).succeeded()) {
      exposure.set_value(seconds, 0, true);
    }
  }
  return ZYRA_OK;
}

}  // namespace zyra
