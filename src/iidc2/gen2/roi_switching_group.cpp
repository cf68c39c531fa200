// The ROI switching group: in the ROI SWITCHING sensor mode the camera alternates between a large
// and a small image area (elements 0 and 1 of ARRAY OF IMAGE SIZE), each with its own acquisition
// count and exposure time. The camera holds the areas in binned pixels; the properties show sensor
// pixels, so a set divides by the binning and the updater multiplies by it, and a set of one
// field leaves the others as they were at any binning.
#include <algorithm>
#include <array>
#include <cmath>

#include "base/whole_number.h"
#include "iidc2/common/attribute_words.h"
#include "iidc2/common/binning_value.h"
#include "iidc2/gen2/view_base.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

constexpr flags<prop_attr> k_countWritable = iidc2_attr::read_write;
constexpr flags<prop_attr> k_countFixed = iidc2_attr::readable;
// The two exposure words differ only in bit 0x020000. They are used for both exposure times, the
// first while the ROI SWITCHING mode is on and the second in other modes.
constexpr flags<prop_attr> k_exposureWritable = flags<prop_attr>::from_word(0x830000);
constexpr flags<prop_attr> k_exposureFixed = flags<prop_attr>::from_word(0x810000);

// What a change of the areas touches: this group, the image format and the binning group.
constexpr flags<prop_group> k_areaChanges = prop_group::roi_switching | prop_group::image_format | prop_group::subarray;
// A new exposure time leaves the areas alone, so it raises neither the image format nor the
// subarray group.
constexpr flags<prop_group> k_exposureChanges = prop_group::roi_switching | prop_group::exposure;

// The largest multiple of `step` not above `value`; `value` itself without a step.
int64_t down_to(int64_t value, int64_t step) {
  // A camera without limits gives a step of 0, which must not reach the division below.
  if (step <= 0) return value;
  const int64_t whole = value / step;
  // Division truncates towards zero, so a negative value needs one step less: with step 4, 10
  // gives 8, while -5 first gives -4, which lies above it, and so becomes -8.
  return (whole * step > value ? whole - 1 : whole) * step;
}

// The next multiple of `k` above `n`.
int64_t next_multiple_above(int64_t n, int64_t k) { return (n / k + 1) * k; }

}  // namespace

// The binning of each axis; 1 while BINNING cannot be read.
std::array<int32_t, 2> viewiidc2base::roiswitching_binning() {
  if (!is_readable(prop_index::binning)) return {1, 1};
  const std::array<int32_t, 2> both = split_binning_value(value_of(prop_index::binning));
  // Both axes are at least 1 because set_roiswitching_area divides by them.
  return {std::max(both[0], 1), std::max(both[1], 1)};
}

// The property is recognised by its address and sent to one of four writers: a horizontal field, a
// vertical field, an acquisition count or an exposure time. The multiple counts as a vertical
// field because it decides the large area's height.
result viewiidc2base::set_roiswitching_property(zyra_property& property, uint32_t /*element*/, double value) {
  if (!property.is_writable()) return ZYRAERR_NOTWRITABLE;
  if (!property.is_validvalue(value)) return ZYRAERR_INVALIDPARAM;
  const auto is = [&](uint32_t index) { return &property == &property_at(index); };
  if (is(prop_index::roi_switching_large_hpos) || is(prop_index::roi_switching_large_hsize) ||
      is(prop_index::roi_switching_small_hpos) || is(prop_index::roi_switching_small_hsize)) {
    return set_roiswitching_area(property, value, true);
  }
  if (is(prop_index::roi_switching_large_vpos) || is(prop_index::roi_switching_large_vsize) ||
      is(prop_index::roi_switching_small_vpos) || is(prop_index::roi_switching_small_vsize) ||
      is(prop_index::roi_switching_large_vsize_multiple)) {
    return set_roiswitching_area(property, value, false);
  }
  if (is(prop_index::roi_switching_large_acqnum) || is(prop_index::roi_switching_small_acqnum)) {
    iidc2feature* counts = m_regmap->feature(feature_id::array_of_roi_switching_frame_count);
    const uint32_t index = is(prop_index::roi_switching_large_acqnum) ? 0 : 1;
    // Element 0 belongs to the large area and element 1 to the small one. The property is stored
    // only after the camera has taken the count, so a refusal leaves the old value showing.
    if (counts == nullptr || !m_regmap->set_array_element(*counts, value, index)) return ZYRAERR_INVALIDVALUE;
    property.set_value(value);
    return ZYRA_OK;
  }
  if (is(prop_index::roi_switching_large_exposuretime) || is(prop_index::roi_switching_small_exposuretime)) {
    iidc2feature* times = m_regmap->feature(feature_id::array_of_exposure_time);
    const uint32_t index = is(prop_index::roi_switching_large_exposuretime) ? 0 : 1;
    if (times == nullptr || !m_regmap->set_array_element(*times, value, index)) return ZYRAERR_INVALIDVALUE;
    // The time is read back because the camera may have settled on another value than the one
    // asked for; the requested value stands in only when the read gives nothing.
    property.set_value(m_regmap->get_array_element(*times, index).value_or(value));
    m_changes.raise(k_exposureChanges);
    return ZYRA_OK;
  }
  return ZYRAERR_NOTSUPPORT;
}

// One axis of both areas with the new value in its place, checked against the largest subarray,
// written in binned pixels.
result viewiidc2base::set_roiswitching_area(zyra_property& property, double value, bool horizontal) {
  const auto is = [&](uint32_t index) { return &property == &property_at(index); };
  // The changed property still holds its old value here, so its new value is put in by hand while
  // the other fields come from their properties.
  const auto field = [&](uint32_t index) { return is(index) ? value : property_at(index).get_value(); };
  const uint32_t largePos = horizontal ? prop_index::roi_switching_large_hpos : prop_index::roi_switching_large_vpos;
  const uint32_t largeSize = horizontal ? prop_index::roi_switching_large_hsize : prop_index::roi_switching_large_vsize;
  const uint32_t smallPos = horizontal ? prop_index::roi_switching_small_hpos : prop_index::roi_switching_small_vpos;
  const uint32_t smallSize = horizontal ? prop_index::roi_switching_small_hsize : prop_index::roi_switching_small_vsize;
  const double x0 = field(largePos);
  const double x1 = field(smallPos);
  const double w1 = field(smallSize);
  const bool largeWritable = is_writable(largeSize);
  // Both areas share one width, so the large one takes the small one's unless the host can set it.
  // The large height is instead the small height times the multiple: 100 lines with a multiple of
  // 4 make 400.
  double w0 = w1;
  if (largeWritable) {
    w0 = field(largeSize);
  } else if (!horizontal) {
    const double multiple = is_readable(prop_index::roi_switching_large_vsize_multiple)
                                ? field(prop_index::roi_switching_large_vsize_multiple)
                                : 1;
    w0 = w1 * multiple;
  }
  const double largest = property_at(horizontal ? prop_index::subarray_hsize : prop_index::subarray_vsize).get_max();
  // The check is made in sensor pixels, before the binning is divided out. With a largest size of
  // 2048, a position of 1000 and a size of 1100 end at 2100 and are refused before anything is
  // written.
  if (largest < x0 + w0 || largest < x1 + w1) return ZYRAERR_INVALIDSUBARRAY;
  // The camera takes whole areas, so the present ones are read first and the axis that is not
  // being set goes back in the camera's own binned numbers. Without both of them nothing can be
  // written.
  const std::optional<iidc2region> before0 = m_regmap->get_image_area(0);
  const std::optional<iidc2region> before1 = m_regmap->get_image_area(1);
  if (!before0.has_value() || !before1.has_value()) return ZYRAERR_INVALIDSUBARRAY;
  const std::array<int32_t, 2> binning = roiswitching_binning();
  const double b = horizontal ? binning[0] : binning[1];
  // Negative values become 0 first, since converting a negative double to an unsigned integer is
  // undefined. The quotient is cut to a whole number: 1030 at binning 4 is written as 257, which
  // the updater shows as 1028.
  const auto binned = [&](double v) { return static_cast<uint32_t>(std::max(v, 0.0) / b); };
  iidc2region area0 = *before0;
  iidc2region area1 = *before1;
  // In a region w0 and w1 are the horizontal position and size, w2 and w3 the vertical ones.
  if (horizontal) {
    area0.w0 = binned(x0);
    area0.w1 = binned(w0);
    area1.w0 = binned(x1);
    area1.w1 = binned(w1);
  } else {
    area0.w2 = binned(x0);
    area0.w3 = binned(w0);
    area1.w2 = binned(x1);
    area1.w3 = binned(w1);
  }
  // Both areas go in one call, because a new small size or multiple can change the large area as
  // well. No property has been touched so far, so a refusal leaves all of them as they were.
  if (!m_regmap->set_image_areas(area0, area1)) return ZYRAERR_INVALIDSUBARRAY;
  property.set_value(value);
  // A large size the host cannot set has no set of its own, so it is stored here whenever one of
  // the fields it is derived from changes.
  if (!largeWritable && (is(smallSize) || is(prop_index::roi_switching_large_vsize_multiple))) {
    property_at(largeSize).set_value(w0);
  }
  // Only a vertical set can change the multiple. This has to come after the property is stored,
  // since the new multiple is read from there.
  if (!horizontal) keep_small_count_multiple();
  m_changes.raise(k_areaChanges);
  return ZYRA_OK;
}

// The small area's count is a whole multiple of how often the small area fits into the large.
void viewiidc2base::keep_small_count_multiple() {
  zyra_property& small = property_at(prop_index::roi_switching_small_acqnum);
  if (!small.is_writable()) return;
  const auto k = static_cast<int64_t>(property_at(prop_index::roi_switching_large_vsize_multiple).get_value());
  // The count tested is the property's auxiliary value, which is 1 after the view opens, not the
  // value on show.
  const auto n = static_cast<int64_t>(small.get_aux_value());
  // The test for k below 1 comes first and keeps the remainder from dividing by zero. A count that
  // already is a multiple is left alone.
  if (k < 1 || n % k == 0) return;
  iidc2feature* counts = m_regmap->feature(feature_id::array_of_roi_switching_frame_count);
  if (counts == nullptr) return;
  const std::optional<iidc2rangeinfo> range = m_regmap->get_array_range(*counts, 1);
  const double upper = range.has_value() ? std::max(range->minimum, range->maximum) : 0;
  // With a count of 10 and a multiple of 4 the camera is asked for 12, capped at the top of its
  // range. The property is not written here; the updater reads the count back.
  const double wanted = std::min(static_cast<double>(next_multiple_above(n, k)), upper);
  m_regmap->set_array_element(*counts, wanted, 1);  // a refused count stays as the camera had it
}

result viewiidc2base::update_roiswitching_group(const group_changes& changes) {
  if (!offers_roiswitching()) return ZYRA_OK;
  // Failed reads become zeros, which the updaters accept: a zero step means no rounding and a zero
  // small height gives a multiple of 1.
  const iidc2regionlimits limits = m_regmap->get_image_area_limits().value_or(iidc2regionlimits{});
  const iidc2region large = m_regmap->get_image_area(0).value_or(iidc2region{});
  const iidc2region small = m_regmap->get_image_area(1).value_or(iidc2region{});
  const std::array<int32_t, 2> binning = roiswitching_binning();
  // Attributes go first because the value update asks the properties whether they are readable or
  // writable. Both work from the same read of the areas.
  if (!changes.attributes.none()) update_roiswitching_attributes(limits, large, small, binning);
  if (!changes.values.none()) update_roiswitching_values(large, small, binning);
  return ZYRA_OK;
}

// Ranges in the camera's binned pixels, shown times the binning.
void viewiidc2base::update_roiswitching_attributes(const iidc2regionlimits& limits, const iidc2region& large,
                                                   const iidc2region& small, std::array<int32_t, 2> binning) {
  const bool on = is_sensormode_roiswitching();
  const flags<prop_attr> settable = on ? iidc2_attr::device_choice : iidc2_attr::device_fixed;
  // As used here, limits 1 to 4 are the horizontal position step, least width, width step and
  // largest width; 6 to 9 are the same for the vertical axis.
  const int64_t hs = limits[1];
  const int64_t minWidth = limits[2];
  const int64_t ws = limits[3];
  const int64_t W = limits[4];
  const int64_t vs = limits[6];
  const int64_t minHeight = limits[7];
  const int64_t s = limits[8];
  const int64_t V = limits[9];
  const int64_t h1 = small.w3;
  // How many whole small heights fit into the large area, both in binned pixels: 400 over 100
  // gives 4. It is 0 when the large area is the lower one, which is why the small height's limit
  // below tests it again.
  const int64_t k = h1 > 0 ? large.w3 / h1 : 1;
  const auto shape = [&](uint32_t index, flags<prop_attr> word, int64_t min, int64_t max, int64_t step, int32_t b) {
    zyra_property& p = property_at(index);
    p.set_attribute(word);
    p.clear_accessflags();
    // Outside the ROI SWITCHING mode the properties keep their ranges but are marked as not in
    // effect.
    p.set_effective(on);
    p.set_longrange(saturated_int(min * b), saturated_int(max * b), saturated_int(step * b));
  };
  const int32_t bh = binning[0];
  const int32_t bv = binning[1];
  // The small area's width also limits the large area's position, as the two widths are the same.
  // With W 2048, a width of 500 and a step of 8, 1548 is rounded down to 1544, shown as 3088 at
  // binning 2.
  shape(prop_index::roi_switching_large_hpos, settable, 0, down_to(W - small.w1, hs), hs, bh);
  shape(prop_index::roi_switching_small_hpos, settable, 0, down_to(W - small.w1, hs), hs, bh);
  shape(prop_index::roi_switching_large_hsize, iidc2_attr::device_fixed, minWidth, down_to(W, ws), ws, bh);
  shape(prop_index::roi_switching_large_vpos, settable, 0, down_to(V - h1 * k, vs), vs, bv);
  shape(prop_index::roi_switching_large_vsize, iidc2_attr::device_fixed, minHeight, down_to(V, s), s, bv);
  // One width serves both areas, so the area further to the right sets the limit: positions 100
  // and 300 on 2048 leave 1748.
  shape(prop_index::roi_switching_small_hsize, settable, minWidth,
        down_to(W - std::max<int64_t>(large.w0, small.w0), ws), ws, bh);
  shape(prop_index::roi_switching_small_vpos, settable, 0, down_to(V - h1, vs), vs, bv);
  // Each line added to the small area adds k lines to the large one, so both must still fit. With
  // V 2048, k 4, the large area at 48 and the small one at 1000, the limits are 500 and 1048, and
  // 500 holds.
  const int64_t smallHeightMax = k > 0 ? std::min<int64_t>((V - large.w2) / k, V - small.w2) : V - small.w2;
  shape(prop_index::roi_switching_small_vsize, settable, minHeight, down_to(smallHeightMax, s), s, bv);
  // The multiple is a plain count, so it is not scaled by the binning. A large area at 48 on 2048
  // lines has room for 20 small heights of 100.
  shape(prop_index::roi_switching_large_vsize_multiple, settable, 1, h1 > 0 ? (V - large.w2) / h1 : 1, 1, 1);
  if (iidc2feature* counts = m_regmap->feature(feature_id::array_of_roi_switching_frame_count);
      counts != nullptr && counts->present() && counts->kind == IIDC2KIND_ARRAY) {
    m_regmap->load_array_feature(*counts, false);
    // The range of element 0 serves both counts, and its two bounds are accepted in either order.
    const std::optional<iidc2rangeinfo> range = m_regmap->get_array_range(*counts, 0);
    const auto M = static_cast<int64_t>(range.has_value() ? std::max(range->minimum, range->maximum) : 0);
    for (const uint32_t index : {prop_index::roi_switching_large_acqnum, prop_index::roi_switching_small_acqnum}) {
      zyra_property& count = property_at(index);
      count.set_attribute(on ? k_countWritable : k_countFixed);
      count.clear_busyflag();
      count.set_effective(on);
      if (index == prop_index::roi_switching_large_acqnum) {
        count.set_longrange(1, saturated_int(M), 1);
      } else {
        // The small count moves in steps of k, the rule keep_small_count_multiple holds the camera
        // to: k 4 and a largest count of 1022 give 4 to 1020.
        count.set_longrange(saturated_int(k), saturated_int(down_to(M, k)), saturated_int(k));
      }
    }
  }
  if (iidc2feature* times = m_regmap->feature(feature_id::array_of_exposure_time);
      times != nullptr && times->present() && times->kind == IIDC2KIND_ARRAY) {
    m_regmap->load_array_feature(*times, true);
    const std::optional<iidc2rangeinfo> range = m_regmap->get_array_range(*times, 0);
    // Without a range the exposure properties keep their earlier attributes and limits.
    if (range.has_value()) {
      const double low = std::min(range->minimum, range->maximum);
      const double high = std::max(range->minimum, range->maximum);
      const double initial = times->has(inquiry_bit::current_value) ? range->value : range->minimum;
      for (const uint32_t index :
           {prop_index::roi_switching_large_exposuretime, prop_index::roi_switching_small_exposuretime}) {
        zyra_property& time = property_at(index);
        time.set_attribute(on ? k_exposureWritable : k_exposureFixed);
        time.clear_busyflag();
        time.set_effective(on);
        time.set_range(low, high, range->step);
        // The clamp keeps the default inside the range even if the camera's current value lies
        // outside it or its bounds come reversed.
        time.set_default(std::clamp(initial, low, high));
      }
    }
  }
}

void viewiidc2base::update_roiswitching_values(const iidc2region& large, const iidc2region& small,
                                               std::array<int32_t, 2> binning) {
  const auto show = [&](uint32_t index, double v) {
    zyra_property& p = property_at(index);
    // The last argument is true just for properties the host cannot set, going by the attributes
    // published before.
    p.set_value(v, 0, !p.is_writable());
  };
  const double bh = binning[0];
  const double bv = binning[1];
  show(prop_index::roi_switching_large_hpos, large.w0 * bh);
  show(prop_index::roi_switching_large_hsize, large.w1 * bh);
  show(prop_index::roi_switching_large_vpos, large.w2 * bv);
  show(prop_index::roi_switching_large_vsize, large.w3 * bv);
  show(prop_index::roi_switching_small_hpos, small.w0 * bh);
  show(prop_index::roi_switching_small_hsize, small.w1 * bh);
  show(prop_index::roi_switching_small_vpos, small.w2 * bv);
  show(prop_index::roi_switching_small_vsize, small.w3 * bv);
  // Whole-number division, as for k in the attribute update: 450 over 100 shows 4. A small area
  // without height shows 1.
  show(prop_index::roi_switching_large_vsize_multiple, small.w3 > 0 ? large.w3 / small.w3 : 1);
  // Both properties must be readable before either is filled. Where the camera gives element 0 but
  // not element 1, the first value is shown for both areas; where it gives neither, both
  // properties stay as they were.
  const auto show_pair = [&](feature_id id, uint32_t first, uint32_t second) {
    if (!is_readable(first) || !is_readable(second)) return;
    iidc2feature* entry = m_regmap->feature(id);
    if (entry == nullptr || !entry->present()) return;
    const std::optional<double> value0 = m_regmap->get_array_element(*entry, 0);
    const std::optional<double> value1 = m_regmap->get_array_element(*entry, 1);
    if (value0.has_value()) property_at(first).set_value(*value0);
    if (value1.has_value() || value0.has_value()) property_at(second).set_value(value1.value_or(*value0));
  };
  if (m_opening && is_readable(prop_index::roi_switching_large_acqnum) &&
      is_readable(prop_index::roi_switching_small_acqnum)) {
    // This is the count keep_small_count_multiple starts from: with a multiple of 4, the first
    // vertical change asks the camera for 4.
    property_at(prop_index::roi_switching_small_acqnum).set_aux_value(1);
  }
  show_pair(feature_id::array_of_roi_switching_frame_count, prop_index::roi_switching_large_acqnum,
            prop_index::roi_switching_small_acqnum);
  show_pair(feature_id::array_of_exposure_time, prop_index::roi_switching_large_exposuretime,
            prop_index::roi_switching_small_exposuretime);
}

}  // namespace zyra
