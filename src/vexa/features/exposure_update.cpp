/*
 * Rebuilds what the host sees of the exposure after a change: attribute word, range, default,
 * effectiveness and value. exposure_group::update handles attributes before values. At open it
 * builds the words from the timing model's range; later it merges new settings into the word
 * already in place. The reading then comes from the camera state, reshaped for split views, colour
 * ratios or counted reads. Where view copies exist, the copies receive the settings, and the main
 * property takes over the attributes of the one in use at the end. At open the values step can
 * also send an exposure back to the camera.
 */
#include "vexa/features/exposure_update.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "base/camera_options.h"
#include "bridge/grab_object.h"
#include "vexa/commands/letter_tests.h"
#include "vexa/features/exposure_set.h"

namespace zyra {
namespace {

namespace etc = propvalue::exposure_time_control;

// Where the grabber announces that it cannot time longer exposures.
constexpr uint32_t k_channel_exposure_limit = 0x20000000;

constexpr flags<prop_attr> k_exposureWord = prop_attr::readable | prop_attr::writable | prop_attr::round_up;
constexpr flags<prop_attr> k_ratioWord = k_exposureWord | prop_attr::follows_ratios;
constexpr flags<prop_attr> k_overrideMarks = prop_attr::effective | prop_attr::busy_access | prop_attr::ready_access;
constexpr flags<prop_attr> k_rangeMarks = prop_attr::has_range | prop_attr::has_step;
constexpr int32_t k_colourElements = 3;
constexpr cmdcharvalue k_dceTable[] = {{'F', etc::normal}, {'O', etc::dark_emulation}, {0, 0}};

bool is_kind(int32_t kind, exposure_kind which) { return kind == static_cast<int32_t>(which); }
bool is_colour_kind(int32_t kind) {
  return is_kind(kind, exposure_kind::triple_counts) || is_kind(kind, exposure_kind::triple_or_line_interval);
}
bool readable(const zyra_property* property) { return property != nullptr && property->is_readable(); }

// The default is the model's shortest exposure (the one its setup names, else the timing model's),
// while the range is the timing model's exposure range, raised to a line time on some heads and
// cut by the grabber's limit. On several heads the first lies outside the second; the host is never
// offered a default outside the range it is shown. An empty range leaves the default as it is.
double default_within(double minimum, const timing_range& range) {
  // Without this test an empty range would yield range.max. Otherwise, for a range of 0.01 to 10,
  // a minimum of 0.001 gives 0.01 and one of 20 gives 10.
  if (range.max < range.min) return minimum;
  return std::min(std::max(minimum, range.min), range.max);
}

// SHIFTROI MODE is in use: the two views show one exposure.
bool shiftroi_on(const group_context& context) {
  // A missing or unreadable mode counts as off, so callers need no check of their own.
  const zyra_property* mode = context.property(prop_index::shiftroi_mode);
  return readable(mode) && mode->get_int() != propvalue::off_on::off;
}

// The two views expose each for itself: INDIVIDUAL EXPOSURE TIME in the window mode.
bool exposure_by_view(const group_context& context) {
  // This kind decides by itself, even while SHIFTROI MODE is in use; the window case needs all
  // three of its conditions.
  const int32_t kind = context.camera.get_exposurekind();
  return is_kind(kind, exposure_kind::aet_per_view) ||
         (letter_is(context.camera.m_cmdAMD, 'W') &&
          context.camera.m_areaOptionBits.has(area_option::exposure_per_view) && !shiftroi_on(context));
}

// The non-destructive models whose exposure is only written outside the "SMD" 'D' readout.
bool writable_outside_smd_d(const vexa_camstate& camera, int32_t kind) {
  // The buffer mode matters for range_by_smd alone; the other two kinds qualify whatever it is.
  return (is_kind(kind, exposure_kind::range_by_smd) && camera.m_workBufferMode == 2) ||
         is_kind(kind, exposure_kind::range_by_smd_b) || is_kind(kind, exposure_kind::sht_count);
}

void build_opening_copies(const group_context& context, const view_copies& copies, const timing_range& range,
                          double minimum) {
  for (zyra_property* copy : {copies.single, copies.both}) {
    context.view.set_attribute_allviews(copy, k_exposureWord.value(), false, false);
  }
  // A model need not have all four copies. Those present get the same range and default, so they
  // start out agreeing on the limits.
  for (zyra_property* copy : {copies.single, copies.both, copies.first, copies.second}) {
    if (copy == nullptr) continue;
    copy->set_range(range.min, range.max, range.step);
    copy->set_default(minimum);
  }
}

void build_opening_exposure(const group_context& context, zyra_property& exposure, const timing_range& range,
                            double minimum) {
  const vexa_camstate& camera = context.camera;
  const int32_t kind = camera.get_exposurekind();
  exposure.set_attribute(k_exposureWord);
  if (is_colour_kind(kind)) {
    exposure.set_attribute(k_ratioWord);
    exposure.set_elementcount(k_colourElements);
  }
  // In this readout the exposure follows from the mode and is opened for reading only.
  if (is_kind(kind, exposure_kind::range_by_smd) && camera.m_workBufferMode == 2 && letter_is(camera.m_cmdSMD, 'D')) {
    exposure.remove_attribute(prop_attr::writable);
  }
  // Here one property has to carry both views, so it gets elements: show_split_exposure later
  // writes elements 1 and 2, and element 0 is the property as a whole.
  if (context.view.is_splitview() && !readable(context.property(prop_index::number_of_view))) {
    exposure.set_attribute(k_exposureWord);
    exposure.set_elementcount(k_colourElements);
  }
  exposure.set_range(range.min, range.max, range.step);
  exposure.set_default(minimum);
}

// The DCE command takes precedence. The NMD branch is reached only when DCE does not offer 'O',
// and it is the one that adds the OFF mode which override_word looks for. With neither, the
// control is left as it was.
void build_exposure_control(const group_context& context) {
  zyra_property* control = context.property(prop_index::exposure_time_control);
  if (control == nullptr) return;
  const vexa_camstate& camera = context.camera;
  if (offers(camera.m_cmdDCE, 'O')) {
    update_property_attribute(*control, camera.m_cmdDCE);
    update_property_from_char(*control, camera.m_cmdDCE, k_dceTable);
  } else if (camera.m_featureOptions.has(feature_option::exposure_time_control) && offers(camera.m_cmdNMD, 'N')) {
    update_property_attribute(*control, camera.m_cmdNMD);
    control->add_modevalue(etc::normal);
    control->add_modevalue(etc::off);
  }
}

result build_opening_attributes(const group_context& context, zyra_property& exposure) {
  const vexa_camstate& camera = context.camera;
  timing_range range;
  // Without a range there is nothing valid to offer, so the error leaves before any property is
  // touched, and update passes it on.
  if (!camera.m_timing || !camera.get_timing_exposurerange(range)) return ZYRAERR_INVALIDSUBARRAY;
  // The limit has to be applied before the default is derived. With a minimum of 2 and a range of
  // 1 to 10 cut to 1.5, the default becomes 1.5; in the other order it would stay at 2, outside
  // the range shown.
  range.max = limited_exposure_max(context, range.max);
  const double minimum = default_within(camera.get_min_exposure(), range);
  const view_copies copies = view_copies_of(context, view_copy_block::exposure_time);
  if (copies.exist()) {
    build_opening_copies(context, copies, range, minimum);
  } else {
    build_opening_exposure(context, exposure, range, minimum);
  }
  build_exposure_control(context);
  return ZYRA_OK;
}

// The attribute word of the override: the exposure is read only while EXPOSURE TIME CONTROL is
// OFF under the internal trigger, and the control matters only then.
flags<prop_attr> override_word(const group_context& context, const zyra_property& target, int32_t kind) {
  // Starts from the word the target already has, so marks set at open survive. As a side effect it
  // also switches the control's own effectiveness.
  const vexa_camstate& camera = context.camera;
  flags<prop_attr> word = target.get_attribute();
  zyra_property* control = context.property(prop_index::exposure_time_control);
  if (readable(control) && camera.m_featureOptions.has(feature_option::exposure_time_control)) {
    const bool internal = context.view.is_triggersource_internal();
    control->set_effective(internal);
    word.set(prop_attr::writable, !(internal && control->get_int() == etc::off));
  }
  // A word without type bits is given the real type; an existing type is kept.
  if ((word & prop_attr::type_mask).value() == 0)
    word |= flags<prop_attr>::from_word(static_cast<uint32_t>(prop_type::real));
  word |= k_overrideMarks;
  // Comes after the control's rule on purpose of order: for these models the SMD readout has the
  // last word on whether the exposure is writable.
  if (writable_outside_smd_d(camera, kind)) word.set(prop_attr::writable, !letter_is(camera.m_cmdSMD, 'D'));
  return word;
}

// The property the word is read from need not be the one that receives it. In window mode without
// an exposure per view, the word comes from the combined copy, but the settings go to the single
// one.
void apply_override(const group_context& context, const view_copies& copies, zyra_property& exposure) {
  const vexa_camstate& camera = context.camera;
  const int32_t kind = camera.get_exposurekind();
  const bool by_view = exposure_by_view(context);
  const bool window = letter_is(camera.m_cmdAMD, 'W');
  zyra_property* target = &exposure;
  if (copies.exist()) {
    target =
        is_kind(kind, exposure_kind::aet_per_view) || (window && !shiftroi_on(context)) ? copies.both : copies.single;
  }
  if (target == nullptr) return;
  propertysettings settings;
  flags<prop_attr> word = override_word(context, *target, kind);
  timing_range range;
  double minimum = camera.get_min_exposure();
  // Unlike at open, a missing range is no error here: the settings then carry no range, and the
  // default is the camera's minimum as it stands.
  if (camera.m_timing && camera.get_timing_exposurerange(range)) {
    word |= k_rangeMarks;
    range.max = limited_exposure_max(context, range.max);
    settings.set_range(range.min, range.max, range.step);
    minimum = default_within(minimum, range);
  }
  settings.set_attribute(word);
  settings.set_default(minimum);
  if (!copies.exist()) {
    exposure.apply_settings(settings);
  } else if (by_view) {
    copies.both->apply_settings(settings);
    // A copy that stands for one view must not claim to have views itself, so the mark is taken
    // off for these two.
    settings.set_attribute(word & ~flags<prop_attr>(prop_attr::has_views));
    for (zyra_property* view : {copies.first, copies.second}) {
      if (view != nullptr) view->apply_settings(settings);
    }
  } else if (window) {
    // The window shows one shared exposure here, so this copy does not carry the views mark
    // either.
    settings.set_attribute(word & ~flags<prop_attr>(prop_attr::has_views));
    copies.single->apply_settings(settings);
  } else {
    copies.single->apply_settings(settings);
  }
}

// Only the properties in use are touched: the main one without copies, the single copy for a
// shared exposure, or the other three when each view has its own.
void apply_effective(const group_context& context, const view_copies& copies, zyra_property& exposure) {
  const bool valid = context.view.is_trigger_combination_valid();
  if (!copies.exist()) {
    exposure.set_effective(valid);
    return;
  }
  if (!exposure_by_view(context)) {
    copies.single->set_effective(valid);
    return;
  }
  const bool kind45 = is_kind(context.camera.get_exposurekind(), exposure_kind::aet_per_view);
  const bool busy_by_ipr = kind45 && context.camera.m_areaOptionBits.has(area_option::exposure_busy_by_ipr);
  for (zyra_property* copy : {copies.both, copies.first, copies.second}) {
    if (copy == nullptr) continue;
    copy->set_effective(valid);
    if (!busy_by_ipr) continue;
    // This has to follow apply_override, whose marks include busy_access; run earlier, its result
    // for 'I' would be overwritten.
    if (letter_is(context.camera.m_cmdIPR, 'I')) {
      copy->clear_busyflag();
    } else {
      copy->add_attribute(prop_attr::busy_access);
    }
  }
}

// The largest ratio of the three colour elements; 1 when there are none.
double largest_ratio(const zyra_property& exposure) {
  // Starting at 0 sends ratios that are all zero or negative to the fallback of 1, so the caller
  // can divide by the result.
  double largest = 0;
  for (int32_t element = 1; element <= k_colourElements; ++element) {
    largest = std::max(largest, exposure.get_elementratio(element));
  }
  return largest > 0 ? largest : 1;
}

// The non-destructive readout: the exposure is a whole count of reads.
double nondestructive_exposure(const group_context& context, zyra_property& exposure, double in_force) {
  vexa_camstate& camera = context.camera;
  // At open there is no request from the host yet, so the exposure in force stands in for it.
  if (context.view.m_opening) exposure.set_aux_value(in_force, true);
  timing_range range;
  if (!camera.get_timing_exposurerange(range)) return in_force;
  const double requested = exposure.get_aux_value();
  // Rounds the request up to the next step above the range's start. With a start of 0.1 and a step
  // of 0.5, a request of 0.9 is 1.6 steps, taken as 2, giving 1.1. The count of 1 keeps
  // show_single_exposure on this path next time.
  if (letter_is(camera.m_cmdSMD, 'N')) {
    camera.m_ndReadCount = 1;
    return range.step > 0 ? std::ceil((requested - range.min) / range.step) * range.step + range.min : requested;
  }
  // The test on the read base also guards the division that follows.
  if (camera.m_workBufferMode != 1 || camera.m_ndReadBase <= 0) return in_force;
  // The time of one read is the AET time, held between the shortest exposure divided by the read
  // base and the longest exposure.
  const double period = std::min(range.max, std::max(range.min / camera.m_ndReadBase, camera.m_cmdAETTime.get_value()));
  if (period <= 0) return in_force;
  // Rounds up to whole reads: a request of 0.5 with a period of 0.2 is 2.5 reads, taken as 3, and
  // 0.6 is returned.
  const double count = std::ceil(std::min(range.max, std::max(range.min, requested)) / period);
  // Capped while still a double, because converting a value beyond the int32_t range is undefined.
  camera.m_ndReadCount = static_cast<int32_t>(std::min(count, double{INT32_MAX}));
  return camera.m_ndReadCount * period;
}

void show_single_exposure(const group_context& context, const view_copies& copies, zyra_property& exposure) {
  vexa_camstate& camera = context.camera;
  double t = 0;
  // With no timing model or no exposure to read, the property keeps its last value.
  if (!camera.m_timing || !exposure_in_force(camera, t)) return;
  if (!copies.exist()) {
    if (camera.m_capFlags.has(capability::line_rate_camera) && letter_is(camera.m_cmdAMD, 'T') &&
        camera.m_sensorHeight > 0) {
      timing_range range;
      // The inner max keeps the upper bound from falling below the lower one, which std::clamp
      // does not allow.
      if (camera.get_timing_exposurerange(range)) t = std::clamp(t, range.min, std::max(range.min, range.max));
      camera.m_grabberLinePeriod = line_period_of(camera, t);
      if (context.view.m_grabber != nullptr) {
        context.view.m_grabber->setreal_item1803043(camera.m_grabberLinePeriod).ignore();  // the grabber keeps its own
      }
    }
    // The value shown is the base that the ratios multiply. With 0.02 in force and ratios of 0.5,
    // 1 and 2, it is 0.01, so the longest colour comes back to 0.02. Counted reads take the next
    // branch instead.
    if (camera.m_ndReadCount < 1 && exposure.get_attribute().has(prop_attr::follows_ratios)) {
      t /= largest_ratio(exposure);
    }
    if (camera.m_ndReadCount >= 1) t = nondestructive_exposure(context, exposure, t);
  }
  (copies.exist() ? *copies.single : exposure).set_value(t, 0, true);
}

void show_split_exposure(const group_context& context, const view_copies& copies, zyra_property& exposure) {
  const vexa_camstate& camera = context.camera;
  dual_exposure both{};
  if (shiftroi_on(context)) {
    double t = 0;
    if (exposure_in_force(camera, t)) both = {t, t};
  } else {
    camera.get_dualexposure(both);
  }
  // With a readable NUMBER OF VIEW the elements are not used: the copies show the exposure, and
  // without copies nothing is written.
  if (readable(context.property(prop_index::number_of_view))) {
    if (copies.exist() && camera.m_areaOptionBits.has(area_option::exposure_per_view) && !shiftroi_on(context)) {
      show_view_exposures(copies, both, nullptr);
    } else if (copies.exist()) {
      copies.single->set_value(both.first, 0, true);
    }
    return;
  }
  // Elements run opposite to the views: with 0.01 in the first view and 0.02 in the second,
  // element 1 shows 0.02 and element 2 shows 0.01.
  exposure.set_value(both.second, 1, true);
  exposure.set_value(both.first, 2, true);
}

// At open the camera holds the exposure of its setup, which can lie outside the range that the host
// is shown, and the exposure then reads as the nearer end of that range. A host that sets the value
// it reads changes nothing, so the camera is sent that end here, before any frame. An exposure kept
// per view or weighted per colour is left as it reads.
void send_shown_exposure(const group_context& context, const view_copies& copies, zyra_property& exposure) {
  if (copies.exist() || exposure.get_attribute().has(prop_attr::follows_ratios)) return;
  // A value that parses a hair off a range end it equals is no exposure outside the range.
  constexpr double k_sameExposure = 1e-9;  // relative
  // Element 0 is the reading held to the range, while get_value gives the stored value. For a
  // setup of 0.0005 and a range starting at 0.001 they differ, and 0.001 is sent.
  const double shown = exposure.get_elementvalue(0);
  if (std::abs(shown - exposure.get_value()) <= k_sameExposure * std::abs(shown)) return;
  set_exposure_property(context, exposure, 0, shown).ignore();  // refused, the camera keeps its own
}

void update_values(const group_context& context, const view_copies& copies, zyra_property& exposure) {
  const vexa_camstate& camera = context.camera;
  // With the split_view_on output option set, a split view is still shown through the unsplit
  // path.
  const bool split = context.view.is_splitview() && !camera.m_optionBits.has(output_option::split_view_on);
  if (!split) {
    dual_exposure both{};
    if (context.view.is_sensormode_duallightsheet()) {
      camera.get_dualexposure(both);
      // One property stands for two exposures here, so it shows the longer.
      if (copies.exist()) copies.single->set_value(std::max(both.first, both.second), 0, true);
    } else if (is_kind(camera.get_exposurekind(), exposure_kind::aet_per_view)) {
      camera.get_dualexposure(both);
      if (copies.exist()) copies.single->set_value(std::max(both.first, both.second), 0, true);
      show_view_exposures(copies, both, nullptr);
    } else {
      show_single_exposure(context, copies, exposure);
    }
  } else {
    show_split_exposure(context, copies, exposure);
  }
  if (!context.view.m_opening) return;
  // Needs the value written above to compare with the range, and must precede the next line, so
  // that the auxiliary value records the exposure after any correction.
  send_shown_exposure(context, copies, exposure);
  exposure.set_aux_value(exposure.get_value(), true);
  for (zyra_property* copy : {copies.single, copies.both, copies.first, copies.second}) {
    // The copies start from their default instead of the value in force.
    if (copy != nullptr) copy->set_aux_value(copy->get_default(), true);
  }
  zyra_property* control = context.property(prop_index::exposure_time_control);
  if (readable(control)) control->set_value(etc::normal, 0, true);
}

}  // namespace

// The caller must make sure that the sensor height is not zero. An exposure of 0.01 s over 1000
// lines gives 10 us per line, to which the USO and USW times are added. In each, the offset is
// added as it is and only the count is scaled: an offset of 2 us and a count of 3 at 1 us add 5
// us. USW counts only where USO is supported.
double line_period_of(const vexa_camstate& camera, double exposure) {
  double period = exposure / camera.m_sensorHeight;
  if (camera.m_cmdUSO.is_supported()) {
    if (camera.m_cmdUSO.is_readable())
      period += camera.m_usoOffset + camera.m_cmdUSO.get_adjustedvalue() * camera.m_uswUnit;
    if (camera.m_cmdUSW.is_readable())
      period += camera.m_uswOffset + camera.m_cmdUSW.get_adjustedvalue() * camera.m_uswUnit;
  }
  return period;
}

bool exposure_in_force(const vexa_camstate& camera, double& seconds) { return camera.get_exposuretime(seconds); }

// For 0.01 and 0.02 the combined copy shows 0.02 with its extra flag set, and the main property
// keeps its value, since no single time would be true of both views. Any of the pointers may be
// null.
void show_view_exposures(const view_copies& copies, const dual_exposure& both, zyra_property* main) {
  if (copies.first != nullptr) copies.first->set_value(both.first, 0, true);
  if (copies.second != nullptr) copies.second->set_value(both.second, 0, true);
  if (copies.both != nullptr) {
    copies.both->set_value(std::max(both.first, both.second), 0, true);
    copies.both->set_extra_flag(both.first != both.second);
  }
  if (main != nullptr && both.first == both.second) main->set_value(both.first, 0, true);
}

// Both the camera option and the grabber's announcement are needed; the limit can lower the
// maximum but not raise it.
double limited_exposure_max(const group_context& context, double max) {
  const bool announced = context.facts.options().m_flags1.has(camera_flags1::enable_softwaretrigger_by_level) &&
                         (context.view.m_channelInfo.flags & k_channel_exposure_limit) != 0;
  return announced ? std::min(max, k_grabber_exposure_limit) : max;
}

result exposure_group::update(const group_changes& changes) {
  zyra_property* exposure = m_context.property(prop_index::exposure_time);
  if (exposure == nullptr) return ZYRA_OK;
  const view_copies copies = view_copies_of(m_context, view_copy_block::exposure_time);
  // Attributes go first because the values step at open compares the reading with the range set
  // here.
  if (changes.attributes.has(prop_group::exposure)) {
    if (m_context.view.m_opening) {
      ZYRA_TRY(build_opening_attributes(m_context, *exposure));
    } else {
      apply_override(m_context, copies, *exposure);
    }
    apply_effective(m_context, copies, *exposure);
  }
  if (changes.values.has(prop_group::exposure)) update_values(m_context, copies, *exposure);
  // Done last, so that the main property picks up the word and effectiveness just given to the
  // copy in use.
  if (copies.exist()) {
    const zyra_property* shown = exposure_by_view(m_context) ? copies.both : copies.single;
    if (shown != nullptr) exposure->copy_attributes(*shown, true);
  }
  return ZYRA_OK;
}

result exposure_group::set(zyra_property& property, int32_t option, double value) {
  return set_exposure_property(m_context, property, option, value);
}

}  // namespace zyra
