// The frame bundle group: the camera delivers several consecutive frames as one transfer. The
// bundle is offered only when more than one frame of the current size fits where a full frame
// does; its number is written to the camera only while bundling is on, and kept as the last
// request while it is off.
#include <algorithm>
#include <vector>

#include "base/whole_number.h"
#include "frames/image_format.h"
#include "iidc2/common/attribute_words.h"
#include "iidc2/gen1/view.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/property_publishing.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

constexpr uint32_t k_capOff = 0x1;
constexpr uint32_t k_capOn = 0x2;
constexpr int32_t k_leastBundle = 2;

// Groups that follow a change of the bundle: the geometry, the timing, the orientation and, for
// the mode, the trigger.
constexpr flags<prop_group> k_numberGroups = prop_group::image_format | prop_group::timing | prop_group::output_data;
constexpr flags<prop_group> k_modeGroups = k_numberGroups | prop_group::trigger;

}  // namespace

bool viewiidc2::is_subarray_partial() {
  if (!is_readable(prop_index::subarray_mode) || value_of(prop_index::subarray_mode) == propvalue::off_on::off) {
    return false;
  }
  const zyra_property& hsize = property_at(prop_index::subarray_hsize);
  const zyra_property& vsize = property_at(prop_index::subarray_vsize);
  return hsize.get_int() != truncated_int(hsize.get_max()) || vsize.get_int() != truncated_int(vsize.get_max());
}

result viewiidc2::get_framebundle_caps(uint32_t& mask) {
  mask = 0;
  if (m_quirkBits.has(iidc2_quirk::fixed_capabilities)) return ZYRAERR_NOTSUPPORT;
  mask = m_regmap->get_frame_bundle_mode_caps().value_or(0);
  return mask != 0 ? result{ZYRA_OK} : result{ZYRAERR_NOTSUPPORT};
}

// How many frames of the current size fit where one full frame does.
int32_t viewiidc2::calc_framebundle_limit() {
  imageformat format;
  if (get_device_pixelformat(format).failed()) return 0;
  const int64_t hmax = truncated_int(property_at(prop_index::subarray_hsize).get_max());
  const int64_t vmax = truncated_int(property_at(prop_index::subarray_vsize).get_max());
  int64_t width = hmax;
  int64_t height = vmax;
  if (is_subarray_partial()) {
    subarraylimits limits;
    frameregion full;
    frameregion region;
    const bool limited = get_binned_subarraylimits(limits, 0, 0).succeeded();
    if (limited && calc_binned_regions(limits, full, region)) {
      width = full.width;
      height = full.height / bundle_number();
    } else {
      width = value_of(prop_index::subarray_hsize);
      height = value_of(prop_index::subarray_vsize);
    }
  }
  const int64_t one = height * imageformat_rowbytes(format, width);
  if (one <= 0) return 0;
  return saturated_int(vmax * imageformat_rowbytes(format, hmax) / one);
}

// The row bytes of one bundled frame and the step from one frame of the bundle to the next.
std::pair<int64_t, int64_t> viewiidc2::framebundle_steps() {
  imageformat format;
  if (get_device_pixelformat(format).failed()) return {0, 0};
  int32_t hb = 1;
  int32_t vb = 1;
  get_currentbinning(hb, vb);
  const bool partial = is_subarray_partial();
  const int64_t w = (partial ? value_of(prop_index::subarray_hsize)
                             : truncated_int(property_at(prop_index::subarray_hsize).get_max())) /
                    std::max(hb, 1);
  int64_t h = (partial ? value_of(prop_index::subarray_vsize)
                       : truncated_int(property_at(prop_index::subarray_vsize).get_max())) /
              std::max(vb, 1);
  if (is_multiview() && m_properties.view_copy(iidc2_copy_slot::subarray_hpos) != nullptr) h *= 2;
  const int64_t rowBytes = imageformat_rowbytes(format, w);
  return {rowBytes, rowBytes * h + footer_bytes().first};
}

result viewiidc2::update_framebundle_group(const group_changes& changes) {
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  zyra_property& mode = property_at(prop_index::framebundle_mode);
  zyra_property& number = property_at(prop_index::framebundle_number);
  iidc2feature* bundleNumber = m_regmap->feature(feature_id::frame_bundle_number);
  if (attributes) {
    const int32_t limit = calc_framebundle_limit();
    uint32_t offered = 0;
    if (m_regmap->has(feature_id::frame_bundle_mode) && get_framebundle_caps(offered).succeeded()) {
      std::vector<int32_t> choices;
      if ((offered & k_capOff) != 0) choices.push_back(propvalue::off_on::off);
      if ((offered & k_capOn) != 0 && limit > 1) choices.push_back(propvalue::off_on::on);
      publish_list(
          mode, choices,
          {.attributes = iidc2_attr::device_choice, .access = capture_access::none, .write = host_write::with_choice});
    }
    if (mode.is_readable() && bundleNumber != nullptr) {
      m_regmap->load_numeric_feature(*bundleNumber, false);
      std::optional<iidc2rangeinfo> range;
      if (bundleNumber->present() && bundleNumber->kind == IIDC2KIND_NUMERIC) {
        range = m_regmap->get_numeric_range(*bundleNumber);
      }
      if (range) {
        const double lo = std::min(range->minimum, range->maximum);
        const double hi = std::max(range->minimum, range->maximum);
        const double current = std::clamp(range->value, lo, hi);
        if (hi < 2) mode.remove_attribute(prop_attr::writable);
        int32_t top = limit > 0 && limit < hi ? limit : truncated_int(hi);
        top = std::max(top, k_leastBundle);
        int32_t step = std::max(truncated_int(range->step), 0);
        if (top == k_leastBundle) step = 0;
        number.set_attribute(step > 0 ? iidc2_attr::device_choice : iidc2_attr::device_fixed);
        number.clear_accessflags();
        number.set_longrange(k_leastBundle, top, step);
        number.set_default(std::min<double>(current >= k_leastBundle ? current : k_leastBundle, top));
        number.set_effective(is_framebundle_on());
      }
    }
    if (mode.is_readable()) {
      const auto [rowBytes, frameStep] = framebundle_steps();
      zyra_property& rows = property_at(prop_index::framebundle_rowbytes);
      rows.set_attribute(iidc2_attr::figure);
      rows.set_longrange(saturated_int(rowBytes), saturated_int(rowBytes), saturated_int(rowBytes));
      zyra_property& stepBytes = property_at(prop_index::framebundle_frame_step_bytes);
      stepBytes.set_attribute(iidc2_attr::figure);
      stepBytes.set_longrange(saturated_int(frameStep), saturated_int(frameStep), saturated_int(frameStep));
    }
  }
  if (values && !is_capturing()) {
    if (mode.is_readable()) {
      if (std::optional<int32_t> type = m_regmap->get_frame_bundle_mode()) mode.set_value(*type, 0, true);
    }
    if (number.is_readable()) {
      if (is_framebundle_on()) {
        if (bundleNumber != nullptr) {
          if (std::optional<double> read = m_regmap->get_real(*bundleNumber)) number.set_value(*read, 0, true);
        }
      } else {
        number.set_value(number.get_aux_value(), 0, true);
      }
    }
    const auto [rowBytes, frameStep] = framebundle_steps();
    if (property_at(prop_index::framebundle_rowbytes).is_readable()) {
      property_at(prop_index::framebundle_rowbytes).set_value(static_cast<double>(rowBytes), 0, true);
    }
    if (property_at(prop_index::framebundle_frame_step_bytes).is_readable()) {
      property_at(prop_index::framebundle_frame_step_bytes).set_value(static_cast<double>(frameStep), 0, true);
    }
  }
  return ZYRA_OK;
}

result viewiidc2::set_framebundle_property(zyra_property& property, uint32_t /*element*/, double value) {
  if (!property.is_writable()) return ZYRAERR_NOTWRITABLE;
  if (!property.is_validvalue(value)) return ZYRAERR_INVALIDPARAM;
  zyra_property& number = property_at(prop_index::framebundle_number);
  iidc2feature* bundleNumber = m_regmap->feature(feature_id::frame_bundle_number);
  flags<prop_group> raised;
  if (&property == &property_at(prop_index::framebundle_mode)) {
    const bool on = truncated_int(value) != propvalue::off_on::off;
    if (!m_regmap->set_frame_bundle_mode(on ? propvalue::off_on::on : propvalue::off_on::off)) {
      return ZYRAERR_CAMERAWRITEFAIL;
    }
    if (on && bundleNumber != nullptr) {
      const double wanted =
          std::clamp(number.get_aux_value(), number.get_min(), std::max(number.get_min(), number.get_max()));
      if (m_regmap->set_real(*bundleNumber, wanted))
        number.set_value(wanted, 0, true);  // the camera keeps its own otherwise
    }
    raised = k_modeGroups;
  } else if (&property == &number) {
    if (is_framebundle_on()) {
      if (bundleNumber == nullptr || !m_regmap->set_real(*bundleNumber, value)) return ZYRAERR_CAMERAWRITEFAIL;
    } else {
      number.set_aux_value(value);  // kept as the last request; written once bundling is on
    }
    raised = k_numberGroups;
  } else {
    return ZYRAERR_NOTSUPPORT;
  }
  m_changes.raise(raised);
  property.set_value(value, 0, true);
  return ZYRA_OK;
}

result viewiidc2::switch_off_framebundle() {
  if (!is_framebundle_on()) return ZYRA_OK;
  return set_framebundle_property(property_at(prop_index::framebundle_mode), 0, propvalue::off_on::off);
}

}  // namespace zyra
