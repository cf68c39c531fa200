/*
 * Keeps the host's frame bundle properties and the camera's bundle registers in step. A
 * framebundle_group gathers the references that the other functions work on. Publishing gives the
 * properties their ranges, setting writes to the camera before it stores a value, and reading
 * refreshes the values from the camera. The auxiliary value of the number property carries the
 * host's request while bundling is off; switching bundling on fits it into the published range and
 * sends it.
 */
#include "iidc2/common/frame_bundle.h"

#include <algorithm>

#include "base/whole_number.h"
#include "iidc2/common/attribute_words.h"
#include "viewcore/property_ids.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

// Groups that follow a change of the bundle's number: those of the mode but the trigger.
constexpr flags<prop_group> k_numberGroups = prop_group::image_format | prop_group::timing | prop_group::output_data;

}  // namespace

// The group only holds references, so it must not outlive the view or the register map, and all
// four properties must exist in the view's table.
framebundle_group framebundle_group_of(viewbase& view, iidc2regmap& regmap) {
  property_table& properties = view.m_properties;
  return {.view = view,
          .regmap = regmap,
          .mode = *properties.device(prop_index::framebundle_mode),
          .number = *properties.device(prop_index::framebundle_number),
          .rowBytes = *properties.device(prop_index::framebundle_rowbytes),
          .stepBytes = *properties.device(prop_index::framebundle_frame_step_bytes)};
}

// Every error return comes before the changes are raised and the value is stored, so a refused or
// failed request leaves the property's value as it was.
result set_framebundle_group_property(const framebundle_group& group, zyra_property& property, double value,
                                      const framebundle_rules& rules) {
  if (!property.is_writable()) return ZYRAERR_NOTWRITABLE;
  if (!property.is_validvalue(value)) return ZYRAERR_INVALIDPARAM;
  iidc2feature* bundleNumber = group.regmap.feature(feature_id::frame_bundle_number);
  flags<prop_group> raised;
  if (&property == &group.mode) {
    const int32_t wanted = truncated_int(value);
    const bool on = rules.onMeansOn ? wanted == propvalue::off_on::on : wanted != propvalue::off_on::off;
    if (!group.regmap.set_frame_bundle_mode(on ? propvalue::off_on::on : propvalue::off_on::off)) {
      return ZYRAERR_CAMERAWRITEFAIL;
    }
    if (on && bundleNumber != nullptr) {
      zyra_property& number = group.number;
      // The inner max keeps the upper bound from falling below the lower one, for which std::clamp
      // is undefined. With a range of 2 to 30, a kept request of 50 is sent as 30 and one of 0 as
      // 2.
      const double wanted =
          std::clamp(number.get_aux_value(), number.get_min(), std::max(number.get_min(), number.get_max()));
      if (group.regmap.set_real(*bundleNumber, wanted)) number.set_value(wanted, 0, true);  // else the camera's own
    }
    raised = framebundle_mode_groups;
  } else if (&property == &group.number) {
    // While bundling is on the number must reach the camera, unless the grabber does the bundling;
    // a missing feature then counts as a failed write.
    if (group.view.is_framebundle_on()) {
      if (!rules.grabberBundles && (bundleNumber == nullptr || !group.regmap.set_real(*bundleNumber, value))) {
        return ZYRAERR_CAMERAWRITEFAIL;
      }
    } else if (!property.is_locked()) {
      property.set_aux_value(value);  // kept as the last request; written once bundling is on
    }
    raised = k_numberGroups;
  } else {
    // Reached only for a writable property with a valid value, since the two checks at the top
    // answer first.
    return rules.otherPropertyCode;
  }
  group.view.m_changes.raise(raised);
  property.set_value(value, 0, true);
  return ZYRA_OK;
}

void publish_framebundle_number(const framebundle_group& group, int32_t limit) {
  iidc2feature* bundleNumber = group.regmap.feature(feature_id::frame_bundle_number);
  if (bundleNumber == nullptr) return;
  // Loaded before the tests below, which depend on what the entry holds after the load.
  group.regmap.load_numeric_feature(*bundleNumber, false);
  if (!bundleNumber->present() || bundleNumber->kind != IIDC2KIND_NUMERIC) return;
  const std::optional<iidc2rangeinfo> range = group.regmap.get_numeric_range(*bundleNumber);
  if (!range) return;
  // The camera may report its limits in either order.
  const double lo = std::min(range->minimum, range->maximum);
  const double hi = std::max(range->minimum, range->maximum);
  const double current = range->value >= lo ? std::min(range->value, hi) : lo;
  // Only the mode loses its writable attribute; the number still gets a range below, which is then
  // 2 to 2.
  if (hi < framebundle_least_frames) group.mode.remove_attribute(prop_attr::writable);
  // With a camera maximum of 64, a limit of 10 gives 10, while limits of 0 and 100 both give 64.
  int32_t top = limit > 0 && limit < hi ? limit : truncated_int(hi);
  top = std::max(top, framebundle_least_frames);
  int32_t step = std::max(truncated_int(range->step), 0);
  // A range of one value has nothing to step through, and step 0 selects the fixed attribute
  // below. A camera step under 1 truncates to 0 and ends the same way.
  if (top == framebundle_least_frames) step = 0;
  zyra_property& number = group.number;
  number.set_attribute(step > 0 ? iidc2_attr::device_choice : iidc2_attr::device_fixed);
  number.clear_accessflags();
  number.set_longrange(framebundle_least_frames, top, step);
  // The camera's current number, fitted into the published range: with a top of 10, a current 64
  // defaults to 10 and a current 1 to 2.
  number.set_default(current > top ? top : std::max<double>(current, framebundle_least_frames));
  number.set_effective(group.view.is_framebundle_on());
}

// The extra bytes count once per frame, not per row: rows of 4096 bytes, a height of 2048 and 32
// extra bytes give a step of 8388640. The 64-bit product leaves room for sizes beyond 32 bits.
framebundle_steps framebundle_steps_of(const imageformat& format, int64_t width, int64_t height, int64_t extraBytes) {
  const int64_t rowBytes = imageformat_rowbytes(format, width);
  return {.rowBytes = rowBytes, .stepBytes = rowBytes * height + extraBytes};
}

void publish_framebundle_steps(const framebundle_group& group, const framebundle_steps& steps) {
  // Ranges are set from 32-bit numbers, so larger sizes are saturated first. Minimum, maximum and
  // step are the same number, which leaves a single value.
  const int32_t r = saturated_int(steps.rowBytes);
  const int32_t s = saturated_int(steps.stepBytes);
  group.rowBytes.set_attribute(iidc2_attr::figure);
  group.rowBytes.set_longrange(r, r, r);
  group.stepBytes.set_attribute(iidc2_attr::figure);
  group.stepBytes.set_longrange(s, s, s);
}

void read_framebundle_values(const framebundle_group& group, const framebundle_steps& steps) {
  if (group.mode.is_readable()) {
    if (std::optional<int32_t> type = group.regmap.get_frame_bundle_mode()) group.mode.set_value(*type, 0, true);
  }
  if (group.number.is_readable()) {
    if (!group.view.is_framebundle_on()) {
      // While bundling is off the camera is not asked for the number, because the host's request
      // has not been written to it.
      group.number.set_value(group.number.get_aux_value(), 0, true);
    } else if (iidc2feature* bundleNumber = group.regmap.feature(feature_id::frame_bundle_number)) {
      // A failed read leaves the last value showing.
      if (std::optional<double> read = group.regmap.get_real(*bundleNumber)) group.number.set_value(*read, 0, true);
    }
  }
  show_framebundle_steps(group, steps);
}

void show_framebundle_steps(const framebundle_group& group, const framebundle_steps& steps) {
  if (group.rowBytes.is_readable()) group.rowBytes.set_value(static_cast<double>(steps.rowBytes), 0, true);
  if (group.stepBytes.is_readable()) group.stepBytes.set_value(static_cast<double>(steps.stepBytes), 0, true);
}

}  // namespace zyra
