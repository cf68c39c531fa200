// The trigger properties of an IIDC camera: what the bridge's trigger inquiry offers, the values
// the held legacy code gives back, their writes, and the video-mode record that saves and restores
// the camera's set-up.
#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "base/step_rounding.h"
#include "iidc/iidc_groups.h"
#include "viewcore/device_values.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/property_publishing.h"
#include "viewcore/toolkit/setter_guard.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

namespace capmode = propvalue::capture_mode;

namespace source = propvalue::trigger_source;
namespace tmode = propvalue::trigger_mode;
namespace active = propvalue::trigger_active;
namespace code = iidc_trigger_code;

// A property that is just readable shows its value but refuses writes; by_count gives this to
// lists without a real choice.
constexpr flags<prop_attr> k_choice = prop_attr::readable;
constexpr flags<prop_attr> k_selectable = prop_attr::readable | prop_attr::writable;
constexpr flags<prop_attr> k_defaulted = k_selectable | prop_attr::needs_device;
constexpr flags<prop_attr> k_delayAttributes = k_selectable | prop_attr::round_up;

constexpr int32_t k_delayFeature = iidc_feature::trigger_delay;
constexpr int32_t k_exposureFeature = iidc_feature::exposure;
constexpr int32_t k_timesProperty = 0x00100240;
constexpr int32_t k_multiFrameProperty = 0x00100280;
constexpr int32_t k_skipProperty = 0x00403080;
// The multi-frame count offers at most this many, even when the camera reports more: a reported
// maximum of 10 becomes 3, while 2 stays 2.
constexpr int32_t k_mostMultiFrames = 3;
// Bits of the one word that holds both TRIGGER GLOBAL EXPOSURE and FIRST TRIGGER BEHAVIOR. In
// reread the top bit shows as global exposure 4, the alternative bit as 5 and the first-trigger
// bit as behavior 2. The same bits tell in the inquiry which properties exist.
constexpr uint32_t k_globalExposureTop = 0x80000000u;
constexpr uint32_t k_firstTriggerBit = 0x40000000u;
constexpr uint32_t k_globalExposureAlt = 0x20000000u;
// Values of the internal trigger handling. 1 is also the value at which derive lets the trigger
// register carry the trigger, so the delay code tests it too.
constexpr int32_t k_handlingShorter = 1;
constexpr int32_t k_handlingTwoView = 7;
constexpr int32_t k_handlingPreferredRate = 6;
constexpr double k_millisecond = 0.001;

// What a write of the trigger settings raises: trigger and exposure, the timing for values.
constexpr flags<prop_group> k_triggerValues =
    prop_group::trigger | prop_group::exposure | prop_group::output_trigger | prop_group::timing;
constexpr flags<prop_group> k_triggerAttributes = prop_group::trigger | prop_group::exposure;

flags<prop_attr> by_count(size_t count) { return count > 1 ? k_selectable : k_choice; }

// Both the external and the software half of offered_modes add to the same lists, so a mode that
// both offer must appear once. Sorting at each insertion keeps the published order independent of
// the order of the tests.
void add_sorted(std::vector<int32_t>& values, int32_t value) {
  if (std::find(values.begin(), values.end(), value) == values.end()) values.push_back(value);
  std::sort(values.begin(), values.end());
}

// True if at least one of the bits is set, not all of them, so a union of codes asks whether the
// camera offers any of them.
bool has(uint32_t word, uint32_t bits) { return (word & bits) != 0; }

// The capture path's handle on the trigger group, which its slot owns. It asks the slot at each
// call, so a group put in its place is the one it reaches; without the group the camera keeps its
// trigger.
class trigger_forwarder final : public iidc_trigger_control {
 public:
  // The view owns the forwarder through m_trigger, so the reference stays valid as long as the
  // forwarder lives there.
  explicit trigger_forwarder(viewiidc& view) : m_view(view) {}
  result apply_trigger_settings(bool force) override {
    iidc_trigger_group* group = installed();
    return group != nullptr ? group->apply_trigger_settings(force) : result{ZYRA_OK};
  }
  result apply_triggermode(int32_t bridge, int32_t legacy) override {
    iidc_trigger_group* group = installed();
    return group != nullptr ? group->apply_triggermode(bridge, legacy) : result{ZYRA_OK};
  }
  result apply_bridgemode(int32_t bridge) override {
    iidc_trigger_group* group = installed();
    return group != nullptr ? group->apply_bridgemode(bridge) : result{ZYRA_OK};
  }
  result derive_triggermode(int32_t& kind, int32_t& second) override {
    iidc_trigger_group* group = installed();
    // This call has results to fill in, so a missing group is reported as an error; the plain
    // writes above answer ZYRA_OK because leaving the trigger alone is a valid outcome for them.
    return group != nullptr ? group->derive_triggermode(kind, second) : result{ZYRAERR_NOTSUPPORT};
  }
  bool holds_trigger() override {
    iidc_trigger_group* group = installed();
    return group != nullptr && group->holds_trigger();
  }
  result apply_tdi_triggerinterface() override {
    iidc_trigger_group* group = installed();
    return group != nullptr ? group->apply_tdi_triggerinterface() : result{ZYRA_OK};
  }
  bool emulates_internal_trigger() override {
    iidc_trigger_group* group = installed();
    return group != nullptr && group->emulates_internal_trigger();
  }
  result get_videomode_record(video_mode_record& record) override {
    iidc_trigger_group* group = installed();
    return group != nullptr ? group->get_videomode_record(record) : result{ZYRAERR_NOTSUPPORT};
  }
  result set_videomode_record(const video_mode_record& record, int32_t state) override {
    iidc_trigger_group* group = installed();
    return group != nullptr ? group->set_videomode_record(record, state) : result{ZYRAERR_NOTSUPPORT};
  }

 private:
  // The cast gives null both for an empty slot and for a group of another type, and the calls
  // above treat the two alike.
  iidc_trigger_group* installed() { return dynamic_cast<iidc_trigger_group*>(m_view.group(iidc_slot::trigger)); }
  viewiidc& m_view;
};

}  // namespace

void install_trigger_group(viewiidc& view) {
  view.install_group(iidc_slot::trigger, std::make_unique<iidc_trigger_group>(view));
  view.m_trigger = std::make_unique<trigger_forwarder>(view);
}

// The legacy-code bits the host may reach, and what each means for the offered modes and actives.
void iidc_trigger_group::update(const group_changes& changes) {
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  if (!values && !attributes) return;
  // Fetched once, so that the lists and the values below are built from the same code.
  const int32_t legacy = current_legacy_code();
  // The lists and ranges come first, because reread takes defaults from them and rounds the delay
  // to the step that rebuild_delay has just published.
  if (attributes) rebuild(legacy);
  if (values) reread(legacy);
  if (attributes) {
    viewiidc& view = m_view;
    zyra_property& global = view.property_at(prop_index::trigger_global_exposure);
    // Set after the reread, once source, mode and active hold the values of the present trigger.
    if (global.is_writable()) global.set_effective(view.is_edge_or_level_trigger());
    zyra_property& first = view.property_at(prop_index::first_trigger_behavior);
    if (first.is_writable()) first.set_effective(view.is_syncreadout_or_start_trigger());
    view.update_triggersource_volatile().ignore();
  }
}

void iidc_trigger_group::rebuild(int32_t legacy) {
  viewiidc& view = m_view;
  const property_table& table = view.m_properties;
  int32_t word = 0;
  // Without an inquiry word nothing is known about the offers, so the lists published earlier
  // stay.
  if (view.m_grabber->get_trigger_inq(&word).failed()) return;
  auto inquiry = static_cast<uint32_t>(word);
  if (view.uses_usbtransfer()) {
    // On USB the camera's own inquiry decides the flag. It must be read before the next step adds
    // the software_start bit on behalf of the view's software trigger, or the flag would claim an
    // ability the camera did not report.
    view.m_modelFlags.set(iidc_model_flag::start_fires_trigger, has(inquiry, code::software_start));
  }
  if (view.m_softTrigger != 0) inquiry |= code::software_start;
  if (view.m_viewModelFlags.has(iidc_view_flag::emccd)) {
    inquiry &= ~static_cast<uint32_t>(code::external_multiframe | code::software_multiframe);
  }
  if (view.m_modelFlags3.has(iidc_model_flag3::usb_2)) inquiry |= code::external_sequential | code::software_sequential;
  const int32_t captureMode = current_int(table, prop_index::capture_mode);
  // The focus modes offer the internal source alone, whatever the camera and the steps above
  // reported, so this replacement comes after them.
  if (captureMode == capmode::kvx_focus || captureMode == capmode::kvx_focus_imaging) inquiry = code::internal;
  // Cleared at start-up if software_start is not on offer; otherwise derive would go on to choose
  // that code for an internal trigger.
  if (view.is_initialising() && !has(inquiry, code::software_start)) view.m_softwareStart = 0;

  // The list must stand before a value is settled on it, and both must be done before
  // rebuild_delay, which looks at the handling to decide whether the delay can be written.
  rebuild_internal_handling();
  settle_internal_handling();

  std::vector<int32_t> sources;
  if (has(inquiry, code::internal)) sources.push_back(source::internal);
  if (has(inquiry, code::external_bits)) sources.push_back(source::external);
  if (has(inquiry, code::software_bits)) sources.push_back(source::software);

  std::vector<int32_t> modes;
  std::vector<int32_t> actives;
  offered_modes(inquiry, legacy, modes, actives);
  // Multiframe needs several synchronised channels, so it is taken out here, before the count
  // range below is published for it.
  if (!view.is_channelsync_multi()) std::erase(modes, tmode::multiframe);

  const bool multiframeOffered = std::find(modes.begin(), modes.end(), tmode::multiframe) != modes.end();
  if (multiframeOffered) {
    double min = 0, max = 0, step = 0, initial = 0;
    if (view.m_grabber->get_property_attr(k_multiFrameProperty, &min, &max, &step, &initial).succeeded()) {
      zyra_property& count = view.property_at(prop_index::trigger_multi_frame_count);
      publish_range(count, {.min = min, .max = std::min(max, double(k_mostMultiFrames)), .step = step},
                    {.attributes = k_choice, .access = capture_access::none, .initial = initial});
    }
  }

  zyra_property& sourceProperty = view.property_at(prop_index::trigger_source);
  // The mark is carried over the new publication of the list. Without it a START trigger that is
  // still waiting would lose the re-read by which its source turns internal.
  const bool wasVolatile = sourceProperty.get_attribute().has(prop_attr::is_volatile);
  publish_list(sourceProperty, sources, {.attributes = by_count(sources.size()), .effective = true});
  if (wasVolatile) sourceProperty.add_attribute(prop_attr::is_volatile);

  zyra_property& modeProperty = view.property_at(prop_index::trigger_mode);
  // With no mode on offer the earlier list stays and just its effect is updated. Under the
  // internal trigger the mode can be seen and chosen but has no effect.
  if (!modes.empty()) {
    publish_list(modeProperty, modes, {.attributes = by_count(modes.size()), .effective = legacy != code::internal});
  } else {
    modeProperty.set_effective(legacy != code::internal);
  }

  rebuild_delay();
  zyra_property& activeProperty = view.property_at(prop_index::trigger_active);
  if (view.is_sensormode_tdi()) {
    // In TDI the active is fixed: a single SYNCREADOUT entry without effect, whatever the inquiry
    // offers.
    const std::array<int32_t, 1> syncOnly{active::syncreadout};
    publish_list(activeProperty, syncOnly, {.attributes = k_choice, .effective = false});
  } else if (!actives.empty()) {
    publish_list(activeProperty, actives,
                 {.attributes = by_count(actives.size()), .effective = legacy != code::internal});
  } else {
    activeProperty.set_effective(false);
  }

  rebuild_global_exposure();

  rebuild_polarity_and_counts(inquiry, legacy);
}

// TRIGGER POLARITY from the polarity inquiry, TRIGGER TIMES and the multi-frame count, and the
// busy marks of a camera with a software trigger.
void iidc_trigger_group::rebuild_polarity_and_counts(uint32_t inquiry, int32_t legacy) {
  viewiidc& view = m_view;
  const property_table& table = view.m_properties;
  const auto ulegacy = static_cast<uint32_t>(legacy);
  zyra_property& polarity = view.property_at(prop_index::trigger_polarity);
  int32_t polarities = 0;
  // The inquiry is made at start-up alone, and just for a camera with some external trigger, since
  // polarity describes the external signal.
  if (view.is_initialising() && has(inquiry, code::external_bits) &&
      view.m_grabber->get_trigger_polarity_inq(&polarities).succeeded()) {
    std::vector<int32_t> offered;
    // Each bit adds one polarity: a word of 3 offers both and makes the property writable, a word
    // of 2 offers negative alone and leaves it readable only.
    if (has(static_cast<uint32_t>(polarities), 0x2)) add_sorted(offered, propvalue::trigger_polarity::negative);
    if (has(static_cast<uint32_t>(polarities), 0x1)) add_sorted(offered, propvalue::trigger_polarity::positive);
    publish_list(polarity, offered, {.attributes = by_count(offered.size())});
  }
  if (polarity.is_readable()) {
    polarity.set_effective(has(ulegacy, code::external_bits));
    polarity.set_attribute2_high(current_int(table, prop_index::sensor_mode) == propvalue::sensor_mode::kvx_macro);
  }

  double tmin = 0, tmax = 0, tstep = 0, tinitial = 0;
  // The count applies to the codes is_counted_trigger names, so the range is published in any case
  // but takes effect with those alone.
  if (view.m_grabber->get_property_attr(k_timesProperty, &tmin, &tmax, &tstep, &tinitial).succeeded()) {
    publish_range(view.property_at(prop_index::trigger_times), {.min = tmin, .max = tmax, .step = tstep},
                  {.attributes = k_selectable, .initial = tinitial, .effective = is_counted_trigger()});
  }

  if (has_software_trigger()) {
    for (uint32_t index : {prop_index::trigger_source, prop_index::trigger_active, prop_index::trigger_mode}) {
      zyra_property& property = view.property_at(index);
      if (property.is_writable()) property.clear_busyflag();
    }
  }
  zyra_property& count = view.property_at(prop_index::trigger_multi_frame_count);
  if (count.is_readable()) {
    // Both conditions matter, because the mode property can still read multiframe after the source
    // has gone back to internal.
    count.set_effective(!view.is_triggersource_internal() &&
                        current_int(table, prop_index::trigger_mode) == tmode::multiframe);
  }
}

// The modes and actives the inquiry offers with the current legacy code: no external mode while
// a software code holds, no software one while an external code holds.
void iidc_trigger_group::offered_modes(uint32_t inquiry, int32_t legacy, std::vector<int32_t>& modes,
                                       std::vector<int32_t>& actives) {
  // With an internal code neither kind of bit is set, so both halves run and their offers are
  // merged. If the inquiry has external_edge and software_start, the modes are NORMAL and START;
  // once external_edge is held, START is gone from the list.
  const auto ulegacy = static_cast<uint32_t>(legacy);
  if (!has(ulegacy, code::software_bits)) {
    if (has(inquiry, code::external_edge | code::external_syncreadout | code::external_level))
      add_sorted(modes, tmode::normal);
    if (has(inquiry, code::external_start)) add_sorted(modes, tmode::start);
    if (has(inquiry, code::external_piv)) add_sorted(modes, tmode::piv);
    if (has(inquiry, code::multigate_edge | code::multigate_level)) add_sorted(modes, tmode::multigate);
    if (has(inquiry, code::external_multiframe)) add_sorted(modes, tmode::multiframe);
    if (has(inquiry, code::external_sequential)) add_sorted(modes, tmode::sequential);
    // These codes come with EDGE alone, so LEVEL and SYNCREADOUT are not offered beside them even
    // if the inquiry has their bits.
    const bool edgeOnly = legacy == code::external_piv || legacy == code::multigate_edge ||
                          legacy == code::external_multiframe || legacy == code::external_sequential;
    if (edgeOnly) {
      add_sorted(actives, active::edge);
    } else {
      if (has(inquiry, code::external_edge)) add_sorted(actives, active::edge);
      if (has(inquiry, code::external_level)) add_sorted(actives, active::level);
      if (has(inquiry, code::external_syncreadout)) add_sorted(actives, active::syncreadout);
    }
  }
  if (!has(ulegacy, code::external_bits)) {
    if (has(inquiry, code::software_multiframe)) add_sorted(modes, tmode::multiframe);
    if (has(inquiry, code::software_sequential)) add_sorted(modes, tmode::sequential);
    if (has(inquiry, code::software_edge)) {
      add_sorted(actives, active::edge);
      add_sorted(modes, tmode::normal);
    }
    if (has(inquiry, code::software_piv)) add_sorted(modes, tmode::piv);
    if (has(inquiry, code::software_start)) add_sorted(modes, tmode::start);
  }
}

// TRIGGER DELAY from feature 257: effective with an external trigger, fixed while the trigger
// register carries an external NORMAL trigger.
void iidc_trigger_group::rebuild_delay() {
  viewiidc& view = m_view;
  const property_table& table = view.m_properties;
  int32_t flagsWord = 0;
  double dmin = 0, dmax = 0, dstep = 0, dinitial = 0;
  if (view.m_grabber->get_feature_attr_by_index(k_delayFeature, &flagsWord, &dmin, &dmax, &dstep, &dinitial)
          .succeeded()) {
    zyra_property& delay = view.property_at(prop_index::trigger_delay);
    // Decided from the properties before the range is published and applied afterwards.
    const bool lockedByRegister = view.m_modelFlags.has(iidc_model_flag::trigger_register) &&
                                  view.is_triggersource_external() &&
                                  current_int(table, prop_index::trigger_mode) == tmode::normal &&
                                  current_int(table, prop_index::internal_trigger_handling) == k_handlingShorter;
    bool effective = view.is_triggersource_external();
    // On this family the delay works in multigate mode alone, so an external NORMAL trigger leaves
    // it without effect.
    if (view.m_modelFlags2.has(iidc_model_flag2::short_exposure_family)) {
      effective = effective && current_int(table, prop_index::trigger_mode) == tmode::multigate;
    }
    // A positive step held by the view replaces the one the camera reports, and round_up_to_step
    // then rounds to it.
    if (view.m_triggerDelayStep && *view.m_triggerDelayStep > 0) dstep = *view.m_triggerDelayStep;
    publish_range(delay, {.min = dmin, .max = dmax, .step = dstep},
                  {.attributes = k_delayAttributes, .initial = dinitial, .effective = effective});
    // This has to follow publish_range, which is given attributes that include writable.
    if (lockedByRegister) delay.remove_attribute(prop_attr::writable);
  }
}

void iidc_trigger_group::rebuild_internal_handling() {
  viewiidc& view = m_view;
  zyra_property& handling = view.property_at(prop_index::internal_trigger_handling);
  // The register family is handled first and leaves here, so the branches below do not touch its
  // list. Its list is published once, at start-up, and opens on 2, the handling that does not use
  // the register.
  if (view.m_modelFlags.has(iidc_model_flag::trigger_register)) {
    if (!view.is_initialising()) return;
    const std::array<int32_t, 2> both{1, 2};
    publish_list(handling, both, {.attributes = k_selectable, .initial = 2});
    handling.clear_busyflag();
    return;
  }
  if (view.m_modelFlags2.has(iidc_model_flag2::preferred_rate_internal)) {
    if (view.is_initialising() &&
        view.m_grabber->get_property_attr(k_skipProperty, nullptr, nullptr, nullptr, nullptr).succeeded()) {
      const std::array<int32_t, 2> rates{4, 6};
      publish_list(handling, rates, {.attributes = k_selectable, .initial = 4});
      handling.clear_busyflag();
    }
  }
  if (view.m_modelFlags2.has(iidc_model_flag2::two_views)) {
    std::vector<int32_t> offered{k_handlingShorter};
    // The list of a two-view camera depends on the present sensor mode, so unlike the other
    // families it is published at each rebuild: 1 alone in a single view, 1 and 7 in split view.
    if (view.is_splitview()) offered.push_back(k_handlingTwoView);
    const bool sevenFirst = view.m_modelFlags2.has(iidc_model_flag2::normal_as_splitview) && view.is_sensormode_area();
    publish_list(
        handling, offered,
        {.attributes = by_count(offered.size()), .initial = sevenFirst ? k_handlingTwoView : k_handlingShorter});
    handling.clear_busyflag();
  }
}

// The camera opens on the handling its list starts with; a two-view camera in two views keeps the
// host's own choice once it made one. The handling matters while the camera times itself: on its
// internal trigger, or after a start trigger.
void iidc_trigger_group::settle_internal_handling() {
  viewiidc& view = m_view;
  zyra_property& handling = view.property_at(prop_index::internal_trigger_handling);
  // A camera of none of the families has no list, and there is nothing to settle.
  if (!handling.is_readable()) return;
  if (view.is_initialising()) {
    handling.set_value(handling.get_default());
    handling.set_effective(true);
    return;
  }
  const bool ownTiming = view.is_triggersource_internal() || view.is_triggermode_start();
  if (view.m_modelFlags2.has(iidc_model_flag2::two_views)) {
    // A single view has one handling, so the value is forced and marked effective whatever the
    // trigger is.
    if (!view.is_splitview()) {
      handling.set_value(k_handlingShorter);
      handling.set_effective(true);
      return;
    }
    // The pending value is the host's choice, and 0 or less means it made none. A pending 1 stays
    // 1 in split view, while a pending 0 opens on 7.
    const double chosen = handling.get_aux_value();
    handling.set_value(chosen > 0 ? chosen : k_handlingTwoView);
  }
  handling.set_effective(ownTiming);
}

void iidc_trigger_group::rebuild_global_exposure() {
  viewiidc& view = m_view;
  zyra_property& global = view.property_at(prop_index::trigger_global_exposure);
  zyra_property& first = view.property_at(prop_index::first_trigger_behavior);
  // The inquiry runs once, at start-up. Later passes can change just the list of FIRST TRIGGER
  // BEHAVIOR, and that on flagged models alone.
  if (view.is_initialising()) {
    int32_t word = 0;
    if (view.m_grabber->get_global_exposure_inq(&word).failed()) return;
    const auto inquiry = static_cast<uint32_t>(word);
    if (has(inquiry, k_globalExposureTop)) {
      const std::array<int32_t, 2> values{3, 4};
      publish_list(global, values, {.attributes = k_defaulted, .access = capture_access::none, .initial = 3});
    }
    if (has(inquiry, k_firstTriggerBit)) {
      const std::array<int32_t, 2> values{1, 2};
      publish_list(first, values, {.attributes = k_defaulted, .initial = 1});
    }
    if (has(inquiry, k_globalExposureAlt)) {
      const std::array<int32_t, 2> values{3, 5};
      publish_list(global, values, {.attributes = k_defaulted, .initial = 3});
    }
    return;
  }
  if (!first.is_readable() || !view.m_modelFlags.has(iidc_model_flag::reraises_trigger_group)) return;
  std::vector<int32_t> values{1};
  // An external START trigger leaves behavior 1 as the single choice, and the property then loses
  // its writable attribute until source or mode changes.
  if (!(view.is_triggersource_external() && view.is_triggermode_start())) values.push_back(2);
  publish_list(first, values,
               {.attributes = values.size() > 1 ? k_defaulted : (k_choice | prop_attr::needs_device), .initial = 1});
}

void iidc_trigger_group::reread(int32_t legacy) {
  viewiidc& view = m_view;
  const iidc_trigger_row& row = iidc_legacytrigger_row(legacy);
  zyra_property& sourceProperty = view.property_at(prop_index::trigger_source);
  zyra_property& modeProperty = view.property_at(prop_index::trigger_mode);
  zyra_property& activeProperty = view.property_at(prop_index::trigger_active);
  // Sets the current and the pending value together. This is used at start-up, when the host has
  // not chosen anything and the camera's state is the truth.
  const auto both = [](zyra_property& property, double value) {
    property.set_value(value, 0, true);
    property.set_aux_value(value, true);
  };
  if (view.is_initialising()) {
    view.property_at(prop_index::sensor_mode).set_value(view.get_sensor_mode(), 0, true);
    both(sourceProperty, row.source);
    // A row without a mode, such as the internal one, gives mode and active their defaults, so
    // that a later switch to an external source starts from valid settings.
    if (row.mode != 0) {
      both(modeProperty, row.mode);
      both(activeProperty, row.active != 0 ? row.active : activeProperty.get_default());
    } else {
      if (modeProperty.is_readable()) both(modeProperty, modeProperty.get_default());
      if (activeProperty.is_readable()) both(activeProperty, activeProperty.get_default());
    }
    int32_t word = 0;
    if (view.m_grabber->get_global_exposure(&word).succeeded()) {
      const auto x = static_cast<uint32_t>(word);
      zyra_property& global = view.property_at(prop_index::trigger_global_exposure);
      // The top bit is tested first and wins over the alternative bit. A word of 0x60000000 reads
      // as global exposure 5 and first trigger behavior 2, a word of 0 as 3 and 1.
      if (global.is_readable())
        global.set_value(has(x, k_globalExposureTop) ? 4 : has(x, k_globalExposureAlt) ? 5 : 3, 0, true);
      zyra_property& first = view.property_at(prop_index::first_trigger_behavior);
      if (first.is_readable()) first.set_value(has(x, k_firstTriggerBit) ? 2 : 1, 0, true);
    }
  } else {
    // After start-up just the current values follow the code, and the pending ones keep the host's
    // choice. Where the row has 0 the pending value becomes current: external_start sets source
    // and mode and leaves the active as the host asked.
    const auto pick = [](int32_t fromRow, const zyra_property& property) {
      return fromRow != 0 ? double(fromRow) : property.get_aux_value();
    };
    sourceProperty.set_value(pick(row.source, sourceProperty), 0, true);
    modeProperty.set_value(pick(row.mode, modeProperty), 0, true);
    activeProperty.set_value(pick(row.active, activeProperty), 0, true);
  }
  zyra_property& delay = view.property_at(prop_index::trigger_delay);
  if (delay.is_readable()) {
    // At start-up the camera's delay is adopted. Later the pending delay is rounded again, because
    // the step may have changed since the host set it; a delay locked by the register is left
    // alone.
    if (view.is_initialising()) {
      double value = 0;
      if (view.m_grabber->get_feature_value_by_index(k_delayFeature, &value).succeeded())
        delay.set_value(value, 0, true);
    } else if (delay.is_writable()) {
      double value = delay.get_aux_value();
      view.round_up_to_step(delay, value);
      delay.set_value(value, 0, true);
    }
  }
  int32_t polarity = 0;
  if (view.m_grabber->get_trigger_polarity(&polarity).succeeded()) {
    view.property_at(prop_index::trigger_polarity)
        .set_value(polarity == 1 ? propvalue::trigger_polarity::positive : propvalue::trigger_polarity::negative, 0,
                   true);
  }
  double value = 0;
  zyra_property& times = view.property_at(prop_index::trigger_times);
  // The camera is asked for the count just while a counted trigger holds, so under another trigger
  // the property keeps its last value.
  if (times.is_readable() && is_counted_trigger() &&
      view.m_grabber->get_property_value(k_timesProperty, &value).succeeded()) {
    times.set_value(value, 0, true);
  }
  zyra_property& count = view.property_at(prop_index::trigger_multi_frame_count);
  if (count.is_readable() && view.m_grabber->get_property_value(k_multiFrameProperty, &value).succeeded()) {
    count.set_value(value, 0, true);
  }
}

bool iidc_trigger_group::parent_is_capturing() {
  // A view that is not part of a combined one has no parent, and then this is false.
  return m_view.m_parentView != nullptr && m_view.m_parentView->is_capturing();
}

bool iidc_trigger_group::is_counted_trigger() {
  // Goes by the code and not the properties, so it follows the update rule of current_legacy_code
  // and may reach the grabber. After a failure the code is 0 and the answer is false.
  const int32_t legacy = current_legacy_code();
  return legacy == code::external_syncreadout || legacy == code::multigate_edge || legacy == code::multigate_level;
}

bool iidc_trigger_group::has_software_trigger() {
  // The software source must be on the published list, so the answer is false until rebuild has
  // offered it. The trigger itself may come from the camera or from the view.
  return m_view.property_at(prop_index::trigger_source).is_validvalue(source::software) &&
         (m_view.m_modelFlags.has(iidc_model_flag::start_fires_trigger) || m_view.m_softTrigger != 0);
}

result iidc_trigger_group::set(zyra_property& property, int32_t, double value) {
  viewiidc& view = m_view;
  if (const result writable = check_writable(property); writable.failed()) return writable;
  if (const result valid = check_valid_onto_range(property, value); valid.failed()) return valid;
  if (parent_is_capturing()) {
    // The combined view sets its sub-cameras' triggers when its own capture ends.
    property.set_value(value);
    return ZYRA_OK;
  }
  const uint32_t id = property.get_id();
  switch (id) {
    case prop_id::trigger_times:
    case prop_id::trigger_multi_frame_count:
      // The camera is written first, so a refused write leaves the property at its old value.
      ZYRA_TRY(view.m_grabber->set_property_value(id == prop_id::trigger_times ? k_timesProperty : k_multiFrameProperty,
                                                  value));
      property.set_value(value);
      return ZYRA_OK;
    case prop_id::trigger_polarity:
      return set_polarity(property, value);
    case prop_id::trigger_delay:
      return set_delay(property, value);
    case prop_id::trigger_global_exposure:
    case prop_id::first_trigger_behavior:
      return set_global_exposure(property, value);
    case prop_id::trigger_source:
    case prop_id::trigger_mode:
    case prop_id::trigger_active:
    case prop_id::internal_trigger_handling:
      return set_trigger_setting(property, value);
    default:
      return ZYRAERR_NOTSUPPORT;
  }
}

result iidc_trigger_group::set_polarity(zyra_property& property, double value) {
  viewiidc& view = m_view;
  if (property.is_locked()) {
    // An override fixes the polarity: the host's choice waits until it no longer does.
    property.set_aux_value(value);
    return ZYRA_OK;
  }
  // During a capture on the internal trigger the polarity has no use, so the value is held in both
  // places without a camera write.
  if (view.is_triggersource_internal() && view.is_capturing()) {
    property.set_aux_value(value);
    property.set_value(value);
    return ZYRA_OK;
  }
  ZYRA_TRY(view.m_grabber->set_trigger_polarity(value == propvalue::trigger_polarity::positive ? 1 : 2));
  property.set_value(value);
  property.set_aux_value(value);
  return ZYRA_OK;
}

result iidc_trigger_group::set_delay(zyra_property& property, double value) {
  double rounded = value;
  m_view.round_up_to_step(property, rounded);
  // Without effect the delay is just remembered. With the internal source a delay of 0.002 stays
  // pending, and write_delay_if_changed sends it once the source becomes external. m_writtenDelay
  // must change together with the camera, as later writes are skipped by comparing against it.
  if (property.get_attribute().has(prop_attr::effective)) {
    ZYRA_TRY(m_view.m_grabber->set_feature_value_by_index(k_delayFeature, rounded));
    m_writtenDelay = rounded;
  }
  property.set_aux_value(rounded);
  property.set_value(rounded);
  return ZYRA_OK;
}

// TRIGGER GLOBAL EXPOSURE and FIRST TRIGGER BEHAVIOR share the bridge's global-exposure word.
result iidc_trigger_group::set_global_exposure(zyra_property& property, double value) {
  grabbase3& grabber = *m_view.m_grabber;
  if (property.get_id() == prop_id::first_trigger_behavior) {
    // Both calls name the same bit: 2 goes through set_global_exposure and the other value through
    // set_global_exposure_ex. This matches reread, where the bit present means 2.
    ZYRA_TRY(value == 2 ? grabber.set_global_exposure(static_cast<int32_t>(k_firstTriggerBit))
                        : grabber.set_global_exposure_ex(static_cast<int32_t>(k_firstTriggerBit)));
    property.set_value(value);
    return ZYRA_OK;
  }
  if (value == 4) {
    ZYRA_TRY(grabber.set_global_exposure(static_cast<int32_t>(k_globalExposureTop)));
  } else if (value == 5) {
    ZYRA_TRY(grabber.set_global_exposure(static_cast<int32_t>(k_globalExposureAlt)));
  } else {
    // Neither 4 nor 5 is wanted, so both of their bits are named in one call, whichever was in
    // force before.
    ZYRA_TRY(grabber.set_global_exposure_ex(static_cast<int32_t>(k_globalExposureTop | k_globalExposureAlt)));
  }
  property.set_value(value);
  // The global exposure bears on exposure and timing, so those groups are refreshed.
  m_view.m_changes.raise(k_triggerValues, k_triggerAttributes);
  return ZYRA_OK;
}

// Source, mode, active and internal handling are held and go to the camera together as one
// trigger code; a refused code puts the old setting back.
result iidc_trigger_group::set_trigger_setting(zyra_property& property, double value) {
  viewiidc& view = m_view;
  // Both old values are saved before anything changes; restoring the current one alone would leave
  // the refused value pending, and the next derive would pick it up again.
  const double oldValue = property.get_value();
  const double oldPending = property.get_aux_value();
  const auto restore = [&] {
    property.set_value(oldValue, 0, true);
    property.set_aux_value(oldPending, true);
  };
  // Both are set before the commit, because derive reads the pending values while the later steps
  // of apply_trigger_settings read the current ones.
  property.set_value(value);
  property.set_aux_value(value);
  if (property.get_id() == prop_id::internal_trigger_handling) {
    if (const result handled = apply_internal_handling(value); handled.failed()) {
      restore();
      return handled;
    }
  }
  // A setting without effect, such as the mode under the internal source, is stored and reaches
  // the camera with a later change that makes it count.
  if (!property.get_attribute().has(prop_attr::effective)) return ZYRA_OK;
  view.update_triggersource_volatile().ignore();
  // Inside an update the camera is not written here. The raised groups make the trigger group run
  // again, and current_legacy_code then derives the code from the pending values.
  if (view.m_inUpdate != 0) {
    view.m_changes.raise(k_triggerValues, k_triggerAttributes);
    return ZYRA_OK;
  }
  // Passes false, so that choosing a setting does not fire a trigger.
  if (const result applied = apply_trigger_settings(false); applied.failed()) {
    restore();
    return applied;
  }
  // Comes after the commit, since whether the camera should hold a delay depends on the source and
  // mode just set.
  return write_delay_if_changed();
}

// A new internal trigger handling paces the trigger register again and, where the host asked the
// preferred rate to follow the internal trigger, sets its frame skip: only the preferred-rate
// handling skips frames.
result iidc_trigger_group::apply_internal_handling(double value) {
  viewiidc& view = m_view;
  if (view.m_vendorRegs.triggerRegPresent) view.m_vendorRegs.triggerRegFlags = 1;
  if (view.m_modelFlags2.has(iidc_model_flag2::preferred_rate_internal)) {
    // Handling 6 passes on the rate the host has pending; another handling, such as 4, passes 0,
    // which turns the skipping off.
    const double rate = value == k_handlingPreferredRate
                            ? view.property_at(prop_index::internal_preferred_frame_rate).get_aux_value()
                            : 0;
    ZYRA_TRY(view.apply_preferred_framerate(rate));
  }
  view.m_changes.raise(view.m_modelFlags2.has(iidc_model_flag2::two_views) ? prop_group::trigger | prop_group::exposure
                                                                           : flags<prop_group>{prop_group::trigger});
  view.m_changes.raise(prop_group::timing);
  return ZYRA_OK;
}

// The delay the camera should hold now: none outside an external trigger.
result iidc_trigger_group::write_delay_if_changed() {
  viewiidc& view = m_view;
  zyra_property& delay = view.property_at(prop_index::trigger_delay);
  if (!delay.is_readable()) return ZYRA_OK;
  // Going from external to internal with a pending delay of 0.002 writes 0, and going back writes
  // 0.002 again; the property keeps the host's value all the while.
  double wanted = 0;
  if (view.is_triggersource_external()) {
    wanted = delay.get_aux_value();
    // An external START carried by the register runs without a delay, so the camera is sent 0
    // although the source is external.
    if (view.is_triggermode_start() && view.m_modelFlags.has(iidc_model_flag::trigger_register) &&
        current_int(view.m_properties, prop_index::internal_trigger_handling) == k_handlingShorter) {
      wanted = 0;
    }
  }
  // Spares the camera a write on each trigger change that leaves the delay as it was.
  if (m_writtenDelay == wanted) return ZYRA_OK;
  ZYRA_TRY(view.m_grabber->set_feature_value_by_index(k_delayFeature, wanted));
  m_writtenDelay = wanted;
  return ZYRA_OK;
}

// A re-read of TRIGGER SOURCE: a started software or START trigger has become internal.
result iidc_trigger_group::read(zyra_property& property, int32_t) {
  viewiidc& view = m_view;
  if (property.get_id() != prop_id::trigger_source) return ZYRAERR_NOTIMPLEMENT;
  int32_t mode = 0;
  ZYRA_TRY(view.m_grabber->get_trigger_mode(&mode));
  const int32_t held = held_code();
  bool continues = false;
  if (held == code::software_start || held == code::software_multiframe) {
    // The view's software trigger has done its work if no number of triggers was set as a target
    // or the target has been reached. Without that trigger the source stays as it is.
    continues = view.m_softTrigger != 0 && (view.m_softTriggerTarget == 0 || view.m_softTriggerDone != 0);
  } else if (held == code::internal) {
    return ZYRA_OK;
  } else {
    // For the other codes the camera decides: either the grabber itself reports internal, or the
    // trigger was carried in the register, where the mode does not show it, and the answer to the
    // start has been taken.
    continues = mode == code::internal || (view.m_modelFlags.has(iidc_model_flag::trigger_register) &&
                                           m_triggerEmulation && view.m_startAnswerConsumed);
  }
  if (!continues) return ZYRA_OK;
  // The held code and the start's bookkeeping are cleared together, so that the next read finds
  // internal and returns early and a new start begins from nothing.
  held_code() = code::internal;
  view.m_softTriggerTarget = 0;
  view.m_firstTriggerTime = 0;
  view.m_startAnswerConsumed = false;
  property.set_value(source::internal, 0, true);
  // The pending source changes too; otherwise the next derive would arm the START trigger again.
  property.set_aux_value(source::internal, true);
  property.remove_attribute(prop_attr::is_volatile);
  // Brings mode and active in line with the internal code; no camera trigger is written, since the
  // camera has already moved on.
  reread(code::internal);
  if (view.m_modelFlags.has(iidc_model_flag::reraises_trigger_group)) view.m_changes.raise(prop_group::trigger);
  return ZYRA_OK;
}

// The video-mode record: binning, rectangle, coding, the two trigger codes, polarity, exposure;
// the first failing read ends it.
result iidc_trigger_group::get_videomode_record(video_mode_record& record) {
  viewiidc& view = m_view;
  ZYRA_TRY(view.m_grabber->get_item20070f2(&record.binning));
  std::array<int32_t, 4> rect{};
  ZYRA_TRY(view.m_grabber->getblock_item2007043(&rect));
  record.hpos = rect[0];
  record.vpos = rect[1];
  record.hsize = rect[2];
  record.vsize = rect[3];
  ZYRA_TRY(view.m_grabber->get_item2007253(&record.colourCoding));
  ZYRA_TRY(view.m_grabber->get_trigger_mode(&record.triggerCode1));
  // The grabber's code does not tell the whole trigger: a held external_sequential is sent as
  // external_edge. Both codes are kept so that apply_triggermode can restore the pair exactly.
  record.triggerCode2 = held_code();
  ZYRA_TRY(view.m_grabber->get_trigger_polarity(&record.polarity));
  return view.m_grabber->get_feature_value_by_index(k_exposureFeature, &record.exposure);
}

// A check of every field refuses any difference; a check of the format refuses a binning,
// rectangle or coding that differs and applies the rest; any other kind applies the record.
result iidc_trigger_group::set_videomode_record(const video_mode_record& record, int32_t kind) {
  viewiidc& view = m_view;
  const bool formatFixed = kind == k_videoModeCheckAll || kind == k_videoModeCheckFormat;
  const bool allFixed = kind == k_videoModeCheckAll;
  video_mode_record now{};
  // The present state is read first and compared field by field, so just the differences are
  // written. If this read fails, nothing has been changed.
  ZYRA_TRY(get_videomode_record(now));
  const bool rectChanged =
      now.hpos != record.hpos || now.vpos != record.vpos || now.hsize != record.hsize || now.vsize != record.vsize;
  bool rectWritten = false;
  // A pending format rewrite counts as a difference even if the binning is equal, so a check that
  // fixes the format refuses the record while one is pending.
  if (now.binning != record.binning || view.m_formatRewrite) {
    if (formatFixed) return ZYRAERR_NOTSAMEPAIR;
    ZYRA_TRY(view.m_grabber->set_item20070f2(record.binning));
    // The request is cleared once the binning has been written; if that write fails, it stays for
    // the next attempt.
    const bool rewrite = std::exchange(view.m_formatRewrite, false);
    if (rewrite) {
      ZYRA_TRY(view.write_subarray({record.hpos, record.vpos, record.hsize, record.vsize}));
      rectWritten = true;
    }
  }
  // Skipped if the rewrite above has already written the rectangle, so it is not sent twice.
  if (rectChanged && !rectWritten) {
    if (formatFixed) return ZYRAERR_NOTSAMEPAIR;
    ZYRA_TRY(view.write_subarray({record.hpos, record.vpos, record.hsize, record.vsize}));
  }
  if (now.colourCoding != record.colourCoding) {
    if (formatFixed) return ZYRAERR_NOTSAMEPAIR;
    ZYRA_TRY(view.m_grabber->set_item2007253(record.colourCoding));
  }
  if (now.triggerCode1 != record.triggerCode1 || now.triggerCode2 != record.triggerCode2) {
    if (allFixed) return ZYRAERR_NOTSAMEPAIR;
    // The saved pair is applied as it is, without derive, because the record and not the present
    // properties decides the trigger. The held code follows as in a normal commit.
    ZYRA_TRY(apply_triggermode(record.triggerCode1, record.triggerCode2));
  }
  if (now.polarity != record.polarity) {
    if (allFixed) return ZYRAERR_NOTSAMEPAIR;
    ZYRA_TRY(view.m_grabber->set_trigger_polarity(record.polarity));
  }
  // Read afresh and not taken from the earlier record, since the writes above may have moved the
  // exposure.
  double exposure = 0;
  ZYRA_TRY(view.m_grabber->get_feature_value_by_index(k_exposureFeature, &exposure));
  if (exposure != record.exposure && kind == k_videoModeCheckFormat) {
    ZYRA_TRY(view.set_feature_value(k_exposureFeature, record.exposure));
  }
  return ZYRA_OK;
}

result viewiidc::set_feature_value(int32_t index, double value) {
  // On these models an exposure goes up to whole milliseconds: 0.0104 becomes 0.011. Other
  // features pass unchanged, and so does the exposure on other models.
  if (index == k_exposureFeature && m_modelFlags2.has(iidc_model_flag2::whole_ms_exposure)) {
    // A time read back from the camera's float register may lie a hair above its millisecond.
    value = round_up_to_grid(value, k_millisecond, single_step_division_error);
  }
  return m_grabber->set_feature_value_by_index(index, value);
}

result viewiidc::get_feature_value(int32_t index, double& value) {
  // In split view the exposure is refused here and value is left untouched, so a caller must check
  // the result before using it.
  if (index == k_exposureFeature && is_splitview()) return ZYRAERR_UNREACH;
  return m_grabber->get_feature_value_by_index(index, &value);
}

}  // namespace zyra
