// What the USB timing models add to the IIDC exposure and timing groups: the model's shortest
// exposure, the invalid-exposure period and global-exposure delay of the trigger set-up, the
// minimum trigger interval, and the readout time of the current region by the model's readout kind.
#include <algorithm>
#include <bit>
#include <cmath>

#include "base/model_match.h"
#include "iidc/usb/usb_view.h"
#include "iidc/view_exposure_registers.h"
#include "viewcore/device_values.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

// Turns the property values held for the camera, together with the m_timing model, into its
// readout time, trigger delays, minimum trigger interval and exposure range. Each calculation
// takes a fresh settings snapshot or reads single properties, then asks the model or the bridge
// behind m_grabber for a time. The two update methods do nothing without a model or a change; each
// handles attributes before values, because the values depend on the ranges and access marks just
// set. The exposure update collects its limits in one exposure_shape, lets the family and
// split-view steps alter it, and only then writes it to the properties.
constexpr int32_t k_triggerInternal = 1;
constexpr int32_t k_modeMultiframe = 8;
constexpr int32_t k_activeEdge = 1;
constexpr int32_t k_activeLevel = 2;
constexpr int32_t k_shutterGlobal = 1;
constexpr int32_t k_globalDelayed = 3;
constexpr int32_t k_controlOff = 1;
constexpr int32_t k_handlingIndividual = 7;
constexpr int32_t k_handlingShorter = 1;
constexpr int32_t k_shortRegionLines = 104;
constexpr int32_t k_shortSyncLines42 = 24;
constexpr int32_t k_shortSyncLines = 16;
constexpr int32_t k_narrowWidth = 512;
constexpr flags<prop_attr> k_derivedTime = flags<prop_attr>::from_word(0x14000);
constexpr flags<prop_attr> k_shaped = prop_attr::effective | prop_attr::busy_access | prop_attr::ready_access;

// A property that can't be read counts as 0, so a 0 in the settings may mean either a real zero or
// no value at all.
double value_or_zero(const property_table& table, uint32_t index) { return readable_value(table, index).value_or(0); }

// Full-frame rate of the paced model by BINNING.
int32_t fullframe_rate(int32_t binning) {
  switch (binning) {
    case 2:
      return 11;
    case 4:
      return 27;
    default:
      return 4;
  }
}

}  // namespace

// The snapshot isn't kept up to date: it holds what the properties read at the time of the call,
// so a caller that changes a property must take a new one.
timingsettings viewiidcusb::get_timingsettings() {
  return {.sensorMode = value_or_zero(m_properties, prop_index::sensor_mode),
          .shutterMode = value_or_zero(m_properties, prop_index::shutter_mode),
          .readoutSpeed = value_or_zero(m_properties, prop_index::readout_speed),
          .triggerSource = value_or_zero(m_properties, prop_index::trigger_source),
          .triggerMode = value_or_zero(m_properties, prop_index::trigger_mode),
          .triggerActive = value_or_zero(m_properties, prop_index::trigger_active),
          .triggerGlobalExposure = value_or_zero(m_properties, prop_index::trigger_global_exposure),
          .exposureTime = value_or_zero(m_properties, prop_index::exposure_time)};
}

// There are three ways to a result. Without a model, or with another readout kind, the base class
// answers; the paced kind scales a full-frame rate by area; the region kind chooses between the
// model and the bridge.
result viewiidcusb::calc_model_readouttime(double& seconds) {
  if (!m_timing || (m_classes.readoutKind != usb_model::region_readout_kind &&
                    m_classes.readoutKind != usb_model::paced_readout_kind)) {
    return viewiidc::calc_model_readouttime(seconds);
  }
  const timingsettings settings = get_timingsettings();
  if (m_classes.readoutKind == usb_model::paced_readout_kind) {
    const zyra_property& hsize = property_at(prop_index::subarray_hsize);
    const zyra_property& vsize = property_at(prop_index::subarray_vsize);
    const double area = hsize.get_elementvalue(0) * vsize.get_elementvalue(0);
    const double whole = hsize.get_max() * vsize.get_max();
    // Default settings with an empty region leave only the part of the model's time that doesn't
    // depend on the region. It is added to the exposure below.
    const double fixed = m_timing->get_regionreadouttime(timingsettings{}, 0, 0, 0, 0);
    const int32_t rate = fullframe_rate(current_int(m_properties, prop_index::binning));
    // Half the full area at binning 2 gives 0.5 / 11, about 45 ms. With exposure plus fixed time
    // at 30 ms the area decides; at 60 ms the exposure does.
    const double byArea = whole > 0 ? area / (whole * rate) : 0;  // no subarray maxima: the exposure decides
    seconds = std::max(byArea, settings.exposureTime + fixed);
    return ZYRA_OK;
  }
  iidc_rect rect;
  if (!calc_subarray_rect(rect)) return ZYRAERR_INVALIDPARAM;
  int32_t hb = 1;
  int32_t vb = 1;
  // The rectangle is multiplied back by the binning before use, since the limits and the model
  // work on unbinned lines and columns: a height of 512 at vertical binning 2 counts as 1024
  // lines. Both factors start at 1, which leaves the rectangle unscaled.
  get_currentbinning(hb, vb);
  const int32_t first = rect.top * vb;
  const int32_t lines = rect.height * vb;
  const int32_t width = rect.width * hb;
  // Stays false for an internal trigger source or the start trigger mode, so those cases take the
  // bridge's time whatever the region.
  bool useModel = false;
  if (!is_triggersource_internal() && !is_triggermode_start()) {
    const zyra_property& speed = property_at(prop_index::readout_speed);
    // In split view the full height counts; otherwise only what clip_span_1024 returns for the
    // span counts.
    const int32_t counted = is_splitview() ? lines : clip_span_1024(first, lines);
    const int32_t shortLines = match_model_pattern(m_model, "Z50117-42U*") ? k_shortSyncLines42 : k_shortSyncLines;
    // Any one condition is enough. The speed test needs a camera with a choice of speeds that is
    // now at 1 or below. The line limit is compared with twice the count, so 104 admits up to 52
    // counted lines, and the width limit is met at exactly 512 unbinned columns.
    useModel = (speed.get_max() > 1 && speed.get_elementvalue(0) <= 1) ||
               current_int(m_properties, prop_index::binning) > 1 || width <= k_narrowWidth ||
               2 * counted <= k_shortRegionLines || (is_syncreadout() && 2 * counted <= shortLines);
  }
  if (useModel) {
    seconds = m_timing->get_regionreadouttime(settings, rect.left * hb, width, first, lines);
    return ZYRA_OK;
  }
  // The bridge's answer goes into a local first, so the caller's value is replaced only once the
  // read has succeeded.
  double bridge = 0;
  ZYRA_TRY(m_grabber->get_property_value(prop_id::timing_readout_time, &bridge));
  seconds = bridge;
  return ZYRA_OK;
}

// Sets ranges and access for the derived times when attributes changed, then their values when
// values changed. It uses the stored exposure and readout time properties, so those must be
// current before this runs.
void viewiidcusb::update_timing_model(const group_changes& changes) {
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  if ((!values && !attributes) || !m_timing) return;
  const timingsettings settings = get_timingsettings();
  iidc_rect rect;
  if (!calc_subarray_rect(rect)) return;
  int32_t hb = 1;
  int32_t vb = 1;
  get_currentbinning(hb, vb);
  // Two readout times are in play: this one from the model feeds the delays, while the stored one
  // from the property sets the floor of the frame interval and competes for the trigger interval.
  const double readout =
      m_timing->get_regionreadouttime(settings, rect.left * hb, rect.width * hb, rect.top * vb, rect.height * vb);
  const double bridgeReadout = property_at(prop_index::timing_readout_time).get_elementvalue(0);
  const double delay = m_timing->get_modedelay(settings, readout);
  zyra_property& invalid = property_at(prop_index::timing_invalid_exposure_period);
  zyra_property& global = property_at(prop_index::timing_global_exposure_delay);
  zyra_property& interval = property_at(prop_index::timing_min_trigger_interval);
  if (attributes) {
    // Only whether the bridge knows each property counts, and the delay's least value.
    double least = 0;
    double most = 0;
    double step = 0;
    double initial = 0;
    // Each call overwrites the same four locals, so `least` belongs to the last property asked
    // about. The query for the global exposure delay must therefore come directly before its range
    // is set.
    const auto known = [&](int32_t id) {
      return m_grabber->get_property_attr(id, &least, &most, &step, &initial).succeeded();
    };
    if (known(prop_id::timing_invalid_exposure_period)) {
      invalid.set_attribute(k_derivedTime);
      const modedelay_range range = m_timing->get_modedelayrange(settings);
      invalid.set_range(range.min, range.max, range.step);
    }
    if (known(prop_id::timing_global_exposure_delay)) {
      global.set_attribute(k_derivedTime);
      // The upper end uses the maximum of the invalid period, so that range has to be set first. A
      // maximum of 2 ms and a readout of 10 ms allow delays up to 12 ms.
      global.set_rangenostep(least, readout + invalid.get_max());
    }
    zyra_property& frameInterval = property_at(prop_index::internal_frame_interval);
    // Both ends are raised to the readout time, which keeps the range from turning upside down: 5
    // to 20 ms with a readout of 30 ms becomes 30 to 30 ms, and with 10 ms it becomes 10 to 20 ms.
    frameInterval.set_rangenostep(std::max(bridgeReadout, frameInterval.get_min()),
                                  std::max(bridgeReadout, frameInterval.get_max()));
  }
  if (!values) return;
  if (invalid.is_readable()) invalid.set_value(delay, 0, true);
  const double exposure = property_at(prop_index::exposure_time).get_elementvalue(0);
  if (global.is_readable()) {
    const std::optional<int32_t> shutter = readable_int(m_properties, prop_index::shutter_mode);
    double value = delay;
    // An unreadable shutter mode doesn't equal the global one, so it falls through to the trigger
    // cases. With a delay of 1 ms and a readout of 10 ms, a global shutter gives 1 ms, and an edge
    // or level trigger gives 11 ms only when global exposure is set to delayed.
    if (shutter == k_shutterGlobal) {
      value = delay;
    } else if (is_edge_or_level_trigger()) {
      value =
          readable_int(m_properties, prop_index::trigger_global_exposure) == k_globalDelayed ? delay + readout : delay;
    } else {
      const zyra_property& exposureTime = property_at(prop_index::exposure_time);
      const bool effective = exposureTime.get_attribute().has(prop_attr::effective);
      // Without an edge or level trigger, the readout is added if the exposure outlasts it or
      // isn't effective. For a readout of 10 ms and a delay of 1 ms, an exposure of 20 ms gives 11
      // ms and one of 5 ms gives 1 ms.
      value = !effective || exposure > readout ? delay + readout : delay;
    }
    global.set_value(value, 0, true);
  }
  if (interval.is_readable()) {
    const zyra_property& count = property_at(prop_index::trigger_multi_frame_count);
    // The frame count matters only while its property is effective; otherwise a trigger stands for
    // one frame.
    const double frames = count.get_attribute().has(prop_attr::effective) ? count.get_elementvalue(0) : 1;
    // Remains 0 for an internal source or the start mode, so any positive bridge readout time wins
    // the comparison below.
    double least = 0;
    if (current_int(m_properties, prop_index::trigger_source) != k_triggerInternal && !is_triggermode_start()) {
      least = delay + readout;
      const int32_t active = current_int(m_properties, prop_index::trigger_active);
      if (active == k_activeEdge && current_int(m_properties, prop_index::trigger_mode) == k_modeMultiframe) {
        // The longer of readout and exposure repeats per frame and the other is added once. Three
        // frames with a 1 ms delay take 3 * 10 + 4 + 1 = 35 ms for a 10 ms readout and 4 ms
        // exposure, and 3 * 20 + 1 + 10 = 71 ms for a 20 ms exposure. When the two are equal, both
        // formulas agree.
        least = readout >= exposure ? frames * readout + exposure + delay : frames * exposure + delay + readout;
      } else if (active == k_activeEdge) {
        least = delay + readout + exposure;
      } else if (active == k_activeLevel) {
        // An unreadable speed counts as 1 here, not as the 0 it has in the settings. The level
        // case adds the model's shortest frame time in place of the exposure.
        const double speed = readable_value(m_properties, prop_index::readout_speed).value_or(1);
        least = delay + readout + m_timing->get_minframetime(speed);
      }
    }
    // A count above 1 compares its frames with the readout but keeps the readout's own interval.
    const double chosen = frames * bridgeReadout > least ? bridgeReadout : least;
    interval.set_value(chosen + m_transferOverhead, 0, true);
  }
}

// The exposure range the model allows now, from the range the IIDC group gave `target`.
struct viewiidcusb::exposure_shape {
  flags<prop_attr> word;
  // Holds the minimum from before any change, so that the caller can tell whether the model raised
  // it.
  double startMin = 0;
  double min = 0;
  double max = 0;
  double step = 0;
  double initial = 0;
  bool dropViews = false;  // the views take one exposure: the copies lose their per-view mark
};

// Builds a shape from the property now in use, adjusts it by camera family, and writes it to the
// exposure property or its view copies. The value step then carries the matching copy over to the
// exposure property.
void viewiidcusb::update_exposure_model(const group_changes& changes) {
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  if ((!values && !attributes) || !m_timing) return;
  const iidc_view_copies copies = view_copies(iidc_view_copy::exposure_time);
  const bool split = is_splitview();
  const bool shorter =
      handling_effective() && current_int(m_properties, prop_index::internal_trigger_handling) == k_handlingShorter;
  if (attributes) {
    zyra_property& target = !copies.exist() ? property_at(prop_index::exposure_time)
                            : split         ? *copies.both
                                            : *copies.single;
    exposure_shape shape{.word = target.get_attribute(),
                         .startMin = target.get_min(),
                         .min = target.get_min(),
                         .max = target.get_max(),
                         .step = target.get_step(),
                         .initial = target.get_default()};
    int32_t speed = 1;
    // A failed speed query falls back to 1, so the model is still asked for a usable speed.
    if (m_grabber->get_readout_speed(&speed).failed()) speed = 1;
    const double shortest = m_timing->get_minexposure(speed);
    if (m_familyNumber == usb_model::family_50117) {
      shape.min = family_minimum(speed, shortest);
      // Must run before the shape is applied, because it can change the minimum, the maximum, the
      // default and the view mark.
      if (split && handling_effective() && copies.exist()) settle_view_exposures(copies, shortest, shape);
    } else if (m_familyNumber == usb_model::family_50142) {
      shape.initial = shortest;
      // The default follows the model in every trigger mode, but the minimum changes only when an
      // outside trigger starts each exposure, not with the start mode.
      if (!is_triggersource_internal() && !is_triggermode_start()) shape.min = shortest;
    } else {
      return;
    }
    if (current_int(m_properties, prop_index::exposure_time_control) == k_controlOff) {
      // With exposure control off, the range shrinks to a single value, and only if the model
      // raised the minimum. Going from 1 ms to 3 ms gives a minimum, maximum and default of 3 ms;
      // an unchanged or lower minimum leaves the properties as they are.
      if (!(shape.min > shape.startMin)) return;
      shape.initial = shape.max = shape.min;
    }
    apply_exposure_shape(copies, split && !shorter, shape);
  }
  if (values && copies.exist()) {
    // Where view copies exist, the shaping step writes only to them, so this copy is what brings
    // the result to the exposure property itself.
    const zyra_property& from = !split || shorter ? *copies.single : *copies.both;
    property_at(prop_index::exposure_time).copy_attributes(from, true);
  }
}

// The stored handling value means something only while its property is effective, so callers test
// this along with the value.
bool viewiidcusb::handling_effective() {
  return property_at(prop_index::internal_trigger_handling).get_attribute().has(prop_attr::effective);
}

// The 50117 family's shortest exposure: a line where it counts in lines, else the model's, or the
// bridge's readout time when that is shorter on a camera that runs by itself.
double viewiidcusb::family_minimum(int32_t speed, double shortest) {
  if (m_exposureInLines && is_exposure_adjustable()) {
    const double line = m_timing->get_linetime(speed);
    // A line time of zero or less can't serve as a minimum, so the property keeps the one it has.
    return line > 0 ? line : property_at(prop_index::exposure_time).get_min();
  }
  double bridgeReadout = 0;
  // A bridge time of 5 ms against a model minimum of 10 ms returns 5 ms; one of 12 ms returns 10
  // ms. A failed read, or m_keepModelMinimum being set, also leaves the model's value.
  if ((is_triggersource_internal() || is_triggermode_start()) && !m_keepModelMinimum &&
      m_grabber->get_property_value(prop_id::timing_readout_time, &bridgeReadout).succeeded() &&
      bridgeReadout < shortest) {
    return bridgeReadout;
  }
  return shortest;
}

// In split view: each view's exposure raised to the shortest, or both views given one exposure.
void viewiidcusb::settle_view_exposures(const iidc_view_copies& copies, double shortest, exposure_shape& shape) {
  const double first = copies.first->get_elementvalue(0);
  const double second = copies.second->get_elementvalue(0);
  // Writes to the camera first and updates a view's copy only on success, so a failed write leaves
  // the old value in the copy. The second view needs the two_views flag and receives the seconds
  // as the bit pattern of a 32-bit float.
  const auto write_views = [&](double seconds, bool toFirst, bool toSecond) {
    if (toFirst && set_viewexposure(seconds, 1).succeeded()) copies.first->set_value(seconds, 0, true);
    if (toSecond && m_modelFlags2.has(iidc_model_flag2::two_views) &&
        write_vendor_register(view_exposure_registers::second_view.value,
                              std::bit_cast<uint32_t>(static_cast<float>(seconds)))
            .succeeded()) {
      copies.second->set_value(seconds, 0, true);
    }
  };
  if (current_int(m_properties, prop_index::internal_trigger_handling) == k_handlingIndividual) {
    shape.min = shortest;
    // Only a view below the limit is written. With a shortest exposure of 10 ms, views at 4 and 30
    // ms become 10 and 30 ms.
    write_views(shortest, first < shortest, second < shortest);
    // The copies are read again because a write may have failed. The shared copy then shows the
    // longer exposure, 30 ms in that example, and its extra flag tells that the views differ.
    const double v1 = copies.first->get_elementvalue(0);
    const double v2 = copies.second->get_elementvalue(0);
    copies.both->set_value(std::max(v1, v2), 0, true);
    copies.both->set_extra_flag(v1 != v2);
    return;
  }
  shape.max = shape.initial = shortest;
  const double smaller = std::min(first, second);
  double common = first;
  // Views that already agree at or below the shortest exposure aren't written. With a shortest of
  // 10 ms, views at 8 and 12 ms both get 8 ms, two at 12 ms both get 10 ms, and two at 6 ms stay.
  if (smaller > shortest || first != second) {
    common = std::min(shortest, smaller);
    write_views(common, true, true);
  }
  for (zyra_property* each : {copies.single, copies.both}) {
    each->set_value(common, 0, true);
    each->set_extra_flag(false);
  }
  shape.dropViews = true;
}

// Writes one finished shape to the exposure property, to the single copy, or to the shared copy
// and both views. perView is false outside split view and when the shorter handling is in effect.
void viewiidcusb::apply_exposure_shape(const iidc_view_copies& copies, bool perView, const exposure_shape& shape) {
  flags<prop_attr> word = shape.word;
  if ((word.value() & static_cast<uint32_t>(prop_attr::type_mask)) == 0) word |= flags<prop_attr>::from_word(3);
  word |= k_shaped;
  if (shape.dropViews) word.clear(prop_attr::has_views);
  double min = shape.min;
  double max = shape.max;
  // The limits sit in locals because the shape is const and this call may change them. The lambda
  // below captures them by reference, so every property it shapes gets the adjusted limits.
  if (exposure_feature_index() == iidc_feature::exposure) hold_in_floats(min, max);
  const auto shape_one = [&](zyra_property& property, flags<prop_attr> attribute) {
    property.set_attribute(attribute);
    property.set_range(min, max, shape.step);
    property.set_default(shape.initial);
  };
  const bool adjustable = is_exposure_adjustable();
  if (!copies.exist()) {
    shape_one(property_at(prop_index::exposure_time), word);
    // Has to follow the shaping, which writes an attribute word with the effective bit already
    // set; in the other order an exposure that can't be adjusted would end up marked effective.
    property_at(prop_index::exposure_time).set_effective(adjustable);
    return;
  }
  if (!perView) {
    shape_one(*copies.single, word);
    copies.single->set_effective(adjustable);
    return;
  }
  shape_one(*copies.both, word);
  flags<prop_attr> views = shape.word;
  // The single views never carry the mark for having views themselves; the shared copy keeps it
  // unless dropViews is set.
  views.clear(prop_attr::has_views);
  views |= k_shaped;
  shape_one(*copies.first, views);
  shape_one(*copies.second, views);
  for (zyra_property* each : {copies.both, copies.first, copies.second}) each->set_effective(adjustable);
}

}  // namespace zyra
