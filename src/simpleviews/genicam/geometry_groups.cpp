// The image geometry of the GenICam view: binning, the subarray window, the orientation and the
// image format, and the region operations that capture set-up asks. A line sensor's height is its
// line bundle; an area sensor's is fixed at its "Height".
#include <algorithm>

#include "base/whole_number.h"
#include "frames/image_format.h"
#include "simpleviews/genicam/feature_tables.h"
#include "simpleviews/genicam/genicam_view.h"
#include "simpleviews/genicam/group_attributes.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/image_format_group.h"
#include "viewcore/toolkit/setter_guard.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

// Format codes of the camera's data: the line bit, then the monochrome family.
constexpr uint32_t k_formatLine = 0x40000000;
constexpr uint32_t k_formatMono = 0x300;
constexpr uint32_t k_formatSixteenBits = 0x10;
constexpr int32_t k_packedRowStep = 3;
// A BINNING value of 100 or more packs two factors, horizontal in the hundreds and vertical in the
// remainder. So 204 means 2 by 4, while 4 alone means 4 by 4.
constexpr int32_t k_separateFactors = 100;
constexpr int32_t k_mono[] = {propvalue::colortype::b_w};
constexpr int32_t k_sixteen[] = {16};
constexpr int32_t k_normalMirror[] = {propvalue::output_data_orientation::normal,
                                      propvalue::output_data_orientation::mirror};
// The order matters: update_binning_group fills its rectangle as x, y, width, height and pairs it
// with this list by position.
constexpr uint32_t k_subarrayRect[] = {prop_index::subarray_hpos, prop_index::subarray_vpos, prop_index::subarray_hsize,
                                       prop_index::subarray_vsize};

// Narrows a 64-bit feature range to 32 bits by clamping, not by cutting bits off. A feature with
// equal ends gets step 0 whatever increment it reports, and the rest of the geometry code reads
// step 0 as "no choice here".
int_limits from_range(const feature_description& description) {
  const auto clamp32 = [](int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
  };
  const int32_t min = clamp32(description.intMin);
  const int32_t max = clamp32(description.intMax);
  return {.min = min, .max = max, .step = min == max ? 0 : clamp32(description.intIncrement)};
}

// On failure the caller's limits stay untouched, so a caller that reads several in a row has to
// reset them itself.
bool read_limits(grabbase3& grabber, const char* name, int_limits& limits) {
  feature_description description;
  if (!genicam_feature_info(grabber, name, feature_type::integer, description)) return false;
  limits = from_range(description);
  return true;
}

// Rounds up to the next multiple: 1001 with step 8 gives 1008, and 1008 stays 1008. A step of 0 or
// less returns the value as it is, which also avoids dividing by zero.
int32_t round_up_to(int32_t value, int32_t step) { return step > 0 ? (value + step - 1) / step * step : value; }

}  // namespace

bool viewgenicam::is_on(uint32_t index) { return value_of(index) == propvalue::off_on::on; }

// Answers from the properties, not from the camera. Separate factors count only when BINNING
// INDEPENDENT is readable and on. A zero in either factor turns both into 1, because
// calc_binned_regions divides by them.
void viewgenicam::get_currentbinning(int32_t& horizontal, int32_t& vertical) {
  const bool independent = property_at(prop_index::binning_independent).is_readable() &&
                           value_of(prop_index::binning_independent) == propvalue::off_on::on;
  horizontal = value_of(independent ? prop_index::binning_horz : prop_index::binning);
  vertical = value_of(independent ? prop_index::binning_vert : prop_index::binning);
  if (horizontal == 0 || vertical == 0) horizontal = vertical = 1;
}

// The limits come straight from the camera's features and so are in binned pixels;
// get_subarray_limits scales them to sensor pixels. Passing 0 for both factors asks for the
// current binning, while a vertical factor of 0 beside a horizontal one is refused. The vertical
// position keeps its initial value.
result viewgenicam::get_binned_subarraylimits(subarraylimits& limits, int32_t horizontal, int32_t vertical) {
  limits = subarraylimits{};
  if (horizontal == 0 && vertical == 0) get_currentbinning(horizontal, vertical);
  if (vertical == 0) return ZYRAERR_UNREACH;
  int_limits offsetY, height;
  if (!read_limits(*m_grabber, "OffsetX", limits.h_position) || !read_limits(*m_grabber, "Width", limits.h_size) ||
      !read_limits(*m_grabber, "OffsetY", offsetY) || !read_limits(*m_grabber, "Height", height)) {
    // Some axes may already be filled when a later read fails, so all are reset and the caller
    // gets no mixture.
    limits = subarraylimits{};
    return ZYRAERR_UNREACH;
  }
  zyra_property& bundle = property_at(prop_index::sensor_mode_line_bundle_height);
  // A line sensor's upper limit is the maximum of the line bundle property, not that of "Height";
  // it is 0 while the bundle is not readable.
  if (is_line_sensor()) {
    limits.v_size = {
        .min = height.min, .max = bundle.is_readable() ? static_cast<int32_t>(bundle.get_max()) : 0, .step = 1};
  } else {
    // An area sensor shows its whole "Height"; no window is cut vertically.
    limits.v_size = {.min = height.max, .max = height.max, .step = 0};
  }
  get_device_pixelformat(limits.format).ignore();  // always answers
  return ZYRA_OK;
}

// Gives the same limits in sensor pixels by multiplying each axis by its factor: a "Width" of 64
// to 2048 in steps of 16 becomes 128 to 4096 in steps of 32 at factor 2. The factors are in-out: 0
// and 0 come back as the current binning, so a caller that needs its own values must pass copies.
result viewgenicam::get_subarray_limits(subarraylimits& limits, int32_t& horizontal, int32_t& vertical) {
  limits = subarraylimits{};
  if (horizontal == 0 && vertical == 0) get_currentbinning(horizontal, vertical);
  if (horizontal < 1 || vertical < 1) horizontal = vertical = 1;
  const result binned = get_binned_subarraylimits(limits, horizontal, vertical);
  const auto scale = [](int_limits& axis, int32_t factor, bool position) {
    axis = {.min = axis.min * factor, .max = axis.max * factor, .step = axis.step * factor};
    // A position that cannot move gets step 0, which publish_subarray takes as no horizontal or
    // vertical choice.
    if (position && axis.min == axis.max) axis.step = 0;
  };
  scale(limits.h_position, horizontal, true);
  scale(limits.h_size, horizontal, false);
  scale(limits.v_position, vertical, true);
  scale(limits.v_size, vertical, false);
  return binned;
}

// Works out two rectangles: the frame the camera delivers and the part of it that is kept. With
// SUBARRAY MODE off both are the camera's window. It expects limits in binned pixels, as
// get_binned_subarraylimits gives them, and fails only when the camera's window cannot be read.
bool viewgenicam::calc_binned_regions(const subarraylimits& limits, frameregion& full, frameregion& region) {
  genicam_region window;
  if (!genicam_get_region(*m_grabber, window)) return false;
  int32_t h = 1, v = 1;
  get_currentbinning(h, v);
  if (!is_on(prop_index::subarray_mode)) {
    full.x = full.y = 0;
    full.width = window.width;
    full.height = window.height;
    copy_frameregion(region, full);
  } else {
    // A size that is not in effect counts as its default, which publish_subarray sets to the
    // largest size. On a line sensor this holds for the vertical size even while the subarray is
    // on.
    const auto chosen = [&](uint32_t index) {
      zyra_property& property = property_at(index);
      return property.is_effective() ? property.get_int() : static_cast<int32_t>(property.get_default());
    };
    const int32_t x = property_at(prop_index::subarray_hpos).is_effective() ? value_of(prop_index::subarray_hpos) : 0;
    const int32_t y = property_at(prop_index::subarray_vpos).is_effective() ? value_of(prop_index::subarray_vpos) : 0;
    // The camera sends its whole window; the acquisition region is cut from it.
    full.x = full.y = 0;
    full.width = window.width;
    full.height = window.height;
    // The properties hold sensor pixels and the window binned ones, so divide first and subtract
    // after: position 512 at factor 2 with a window starting at 64 gives 512 / 2 - 64 = 192.
    region.x = x / h - window.x;
    region.y = y / v - window.y;
    region.width = chosen(prop_index::subarray_hsize) / h;
    region.height = chosen(prop_index::subarray_vsize) / v;
    if (limits.v_position.step == 0) {
      full.y = 0;
      full.height =
          limits.v_size.step > 0 ? round_up_to(region.y + region.height, limits.v_size.step) : window.height / v;
    }
    // With a fixed horizontal position the frame starts at 0 and must reach the region's right
    // edge. If the width has a step, the edge is rounded up to it: 100 + 500 = 600 becomes 608
    // with step 16.
    if (limits.h_position.step == 0) {
      full.x = 0;
      full.width = limits.h_size.step > 0 ? round_up_to(region.x + region.width, limits.h_size.step) : window.width / h;
    }
  }
  // Must come after both branches, since the line bundle replaces whatever height they worked out,
  // with the subarray on or off.
  if (is_line_sensor()) {
    full.height = region.height = value_of(prop_index::sensor_mode_line_bundle_height);
  }
  // Clears the padding and gap fields in both rectangles, so that nothing the caller's structures
  // held before is taken for part of the layout.
  for (frameregion* each : {&full, &region}) {
    each->right_margin = each->row_extra_pixels = each->row_bytes = 0;
    each->leading_bytes = each->lines = each->gap_bytes = 0;
    each->first_row_offset = 0;
  }
  return true;
}

// Never fails: a feature that cannot be read counts as "not monochrome" or "not line", and the
// code is built from what is left. A monochrome line camera gives 0x40000000 | 0x300 | 0x10 =
// 0x40000310.
result viewgenicam::get_device_pixelformat(imageformat& format) {
  int32_t coding = 0;
  const bool mono = get_enum_code(*m_grabber, genicam::pixel_coding, coding) && coding == propvalue::colortype::b_w;
  int32_t scan = 0;
  const bool line = get_enum_code(*m_grabber, genicam::scan_type, scan) && scan == propvalue::sensor_mode::line;
  format = imageformat{};
  // Both carry 16-bit samples; only a line camera marks its lines.
  format.code = (line ? k_formatLine : 0) | (mono ? k_formatMono : 0) | k_formatSixteenBits;
  return ZYRA_OK;
}

// ---- Group updates ----

void viewgenicam::publish_subarray(const subarraylimits& limits) {
  // Expects limits in sensor pixels. With those from get_subarray_limits the vertical pair never
  // offers a choice: a line sensor fails the area test, and an area sensor has a vertical size
  // step of 0.
  const bool area = !is_line_sensor();
  const bool horizontal = limits.h_position.step != 0 && limits.h_size.step != 0;
  const bool verticalSteps = limits.v_position.step != 0 && limits.v_size.step != 0 && area;
  for (uint32_t index : k_subarrayRect) {
    const bool vertical = index == prop_index::subarray_vpos || index == prop_index::subarray_vsize;
    zyra_property& property = property_at(index);
    property.set_attribute(gc_attr::with_choice(gc_attr::readable_list, vertical ? verticalSteps : horizontal));
    property.clear_accessflags();
  }
  zyra_property& mode = property_at(prop_index::subarray_mode);
  // Asks the four properties themselves, so it has to follow the loop that has just set their
  // attributes.
  const bool anyWritable =
      std::ranges::any_of(k_subarrayRect, [&](uint32_t i) { return property_at(i).is_writable(); });
  const int32_t offOn[] = {propvalue::off_on::off, propvalue::off_on::on};
  mode.clear_valuelist();
  // A span of length 1 offers "off" alone: without a rectangle that can be changed there is
  // nothing to switch on.
  mode.set_valuelist(std::span<const int32_t>(offOn, anyWritable ? 2 : 1));
  mode.set_attribute(gc_attr::with_choice(gc_attr::readable_list, anyWritable));
  mode.clear_accessflags();
  const bool on = is_on(prop_index::subarray_mode);
  property_at(prop_index::subarray_hpos).set_effective(on);
  property_at(prop_index::subarray_hsize).set_effective(on);
  property_at(prop_index::subarray_vpos).set_effective(on && area);
  property_at(prop_index::subarray_vsize).set_effective(on && area);
  const auto position = [](zyra_property& property, const int_limits& position, const int_limits& size) {
    // The last position leaves room for one step of size: 4096 wide in steps of 32 allows 0 to
    // 4064. Whether position and size fit together is tested in set_subarray_window.
    property.set_range(0, position.step == 0 ? 0 : size.max - size.step, position.step);
    property.set_default(0);
  };
  const auto extent = [](zyra_property& property, const int_limits& size) {
    // A size without a step collapses to one value, its maximum.
    property.set_range(size.step == 0 ? size.max : size.min, size.max, size.step);
    property.set_default(size.max);
  };
  position(property_at(prop_index::subarray_hpos), limits.h_position, limits.h_size);
  position(property_at(prop_index::subarray_vpos), limits.v_position, limits.v_size);
  extent(property_at(prop_index::subarray_hsize), limits.h_size);
  extent(property_at(prop_index::subarray_vsize), limits.v_size);
}

result viewgenicam::update_binning_group(const group_changes& changes) {
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  if (!values && !attributes) return ZYRA_OK;
  binning_values binning;
  // The capabilities are stored even when the description fails; the list of factors is published
  // only when it succeeds.
  const bool described = genicam_binning_values(*m_grabber, binning).succeeded();
  m_binningCaps = binning.caps.value();
  if (described) publish_binning_values(property_at(prop_index::binning), binning.values, true);
  int32_t hb = 1, vb = 1;
  if (!genicam_get_binning(*m_grabber, hb, vb)) hb = vb = 1;
  if (attributes) {
    subarraylimits limits;
    // Copies, because get_subarray_limits may change the factors it is given and the camera's own
    // are needed again below.
    int32_t h = hb, v = vb;
    if (get_subarray_limits(limits, h, v).succeeded()) publish_subarray(limits);
  }
  // Only while opening: later updates leave the user's mode and rectangle alone.
  if (values && m_opening) {
    // SUBARRAY MODE opens off, the first of the values it offers: the frames are the camera's window.
    property_at(prop_index::subarray_mode).set_value(propvalue::off_on::off);
    zyra_property& factor = property_at(prop_index::binning);
    // Only equal factors of 1, 2 or 4 are taken over from the camera. Any other pair, such as 2 by
    // 1, shows as 1.
    if (factor.is_readable()) factor.set_value(hb == vb && (vb == 1 || vb == 2 || vb == 4) ? vb : 1);
    genicam_region window;
    const bool read = genicam_get_region(*m_grabber, window);
    // The camera counts its window in binned pixels, the subarray in sensor pixels.
    auto sensor = [](int32_t binned, int32_t factor) { return saturated_int(int64_t{binned} * factor); };
    const int32_t rect[] = {read ? sensor(window.x, hb) : vb, read ? sensor(window.y, vb) : vb,
                            read ? sensor(window.width, hb) : vb, read ? sensor(window.height, vb) : vb};
    for (size_t i = 0; i < std::size(k_subarrayRect); ++i) {
      zyra_property& property = property_at(k_subarrayRect[i]);
      property.set_value(rect[i], 0, true);
      if (k_subarrayRect[i] == prop_index::subarray_hpos || k_subarrayRect[i] == prop_index::subarray_hsize) {
        property.set_aux_value(rect[i], true);
      }
    }
  }
  return ZYRA_OK;
}

result viewgenicam::update_orientation_group(const group_changes& changes) {
  return apply_orientation(!changes.values.none(), !changes.attributes.none());
}

result viewgenicam::apply_orientation(bool values, bool attributes) {
  zyra_property& orientation = property_at(prop_index::output_data_orientation);
  int32_t code = 0;
  // The list and default are set once, at opening, and only if the camera answers for its
  // reversal. The default is the state the camera was found in, not a fixed "normal".
  if (attributes && m_opening && get_reverse_x(*m_grabber, code)) {
    orientation.set_attribute(gc_attr::settable);
    orientation.set_valuelist(k_normalMirror);
    orientation.clear_accessflags();
    orientation.set_default(code);
  }
  // Runs after the attributes, because it tests whether the property is readable.
  if (values && orientation.is_readable() && get_reverse_x(*m_grabber, code)) orientation.set_value(code);
  return ZYRA_OK;
}

result viewgenicam::update_imageformat_group(const group_changes& changes) {
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  if (!values && !attributes) return ZYRA_OK;
  subarraylimits limits;
  frameregion full, region;
  // Serves as a test: while the camera's limits or window cannot be read, nothing is published,
  // and the update still counts as done.
  if (get_binned_subarraylimits(limits, 0, 0).failed() || !calc_binned_regions(limits, full, region)) return ZYRA_OK;
  update_capabilities().ignore();                        // always succeeds
  update_pixeltype_values(values, attributes).ignore();  // the data types follow the capabilities
  if (attributes) {
    // Offers the codes the camera lists, or the fallback when it lists none or the listing fails;
    // a partial listing is dropped first. The fallback must not be empty, since the last value
    // offered becomes the default. The property is writable only with more than one value to
    // choose from.
    const auto publish_from = [&](uint32_t index, const enum_feature& feature, std::span<const int32_t> fallback) {
      intset offered;
      zyra_property& property = property_at(index);
      property.clear_valuelist();
      if (!add_enum_codes(*m_grabber, feature, offered) || offered.empty()) {
        offered.clear();
        for (int32_t value : fallback) offered.insert(value);
      }
      property.set_attribute(gc_attr::with_choice(gc_attr::readable_list, offered.count() > 1));
      property.clear_accessflags();
      property.set_valuelist(offered.values());
      property.set_default(offered.values().back());
    };
    publish_from(prop_index::colortype, genicam::pixel_coding, k_mono);
    publish_from(prop_index::bit_per_channel, genicam::pixel_size, k_sixteen);
  }
  if (values) {
    int32_t code = 0;
    // A code that cannot be read leaves the property's previous value in place.
    if (get_enum_code(*m_grabber, genicam::pixel_coding, code)) property_at(prop_index::colortype).set_value(code);
    if (get_enum_code(*m_grabber, genicam::pixel_size, code)) property_at(prop_index::bit_per_channel).set_value(code);
  }
  update_image_format(*this, values, attributes, {.bitDepth = 16, .packedRowStep = k_packedRowStep});
  return ZYRA_OK;
}

// ---- Writing ----

result viewgenicam::set_binning_property(zyra_property& property, uint32_t element, double value) {
  // These checks come before the comparison with the current value, so even an unchanged value is
  // refused when the view is not idle.
  if (const result writable = check_writable(property); writable.failed()) return writable;
  if (const result valid = check_valid(property, value); valid.failed()) return valid;
  if (const result idle = check_idle(*this); idle.failed()) return idle;
  if (property.get_elementvalue(static_cast<int32_t>(element)) == value) return ZYRA_OK;
  // Properties are compared by address here. The mode and the rectangle leave at this point and
  // never reach the camera's binning.
  if (&property == &property_at(prop_index::subarray_mode) ||
      std::ranges::any_of(k_subarrayRect, [&](uint32_t i) { return &property == &property_at(i); }))
    return set_subarray_window(property, value);
  if (property.get_id() != property_at(prop_index::binning).get_id()) return ZYRAERR_NOTIMPLEMENT;
  int32_t oldH = 0, oldV = 0;
  // Without the factors there is nothing to compare the new ones with.
  if (!genicam_get_binning(*m_grabber, oldH, oldV)) return ZYRAERR_INVALIDPARAM;
  const int32_t f = static_cast<int32_t>(value);
  // 204 splits into 204 / 100 = 2 horizontally and 204 % 100 = 4 vertically; a plain 2 is used for
  // both.
  const int32_t h = f < k_separateFactors ? f : f / k_separateFactors;
  const int32_t v = f < k_separateFactors ? f : f % k_separateFactors;
  if (!genicam_set_binning(*m_grabber, h, v)) return ZYRAERR_INVALIDPARAM;
  if (on_genicam_bridge()) {
    genicam_region window;
    // The camera already runs with the new factors here, and its width has to be fitted to
    // SUBARRAY HSIZE under them. If any of the three conditions fails, the factors are taken back.
    const bool fits = genicam_get_region(*m_grabber, window) && is_line_sensor() &&
                      genicam_fit_width_to_subarray(*m_grabber, true, true, value_of(prop_index::subarray_hsize), h);
    if (!fits) {
      // The camera goes back to the factors the property still shows.
      genicam_set_binning(*m_grabber, oldH, oldV);
      return ZYRAERR_NOTSUPPORT;
    }
  }
  // Stored only once the camera has accepted the factors, so a refused change leaves the property
  // as it was. The groups raised are then due for an update under the new binning.
  property.set_value(value);
  m_changes.raise(prop_group::system | prop_group::image_format | prop_group::timing | prop_group::corrections |
                  prop_group::subarray | prop_group::contrast_gain | prop_group::exposure);
  return ZYRA_OK;
}

// The subarray is the module's own window in the frames the camera sends (the acquisition region
// of calc_binned_regions); nothing goes to the camera. Switched on, it must lie inside the sensor.
result viewgenicam::set_subarray_window(zyra_property& property, double value) {
  // The new value is stored before the test because the test reads the properties; the old one is
  // kept to put back. With the mode off any rectangle within the property ranges is accepted, and
  // it is tested when the mode is switched on.
  const double old = property.get_value();
  property.set_value(value);
  if (is_on(prop_index::subarray_mode)) {
    subarraylimits limits;
    // Zeros ask for the limits at the current binning, in sensor pixels like the properties.
    int32_t h = 0, v = 0;
    const bool area = !is_line_sensor();
    // Position plus size may equal the maximum but not pass it: with 4096, 1024 + 3072 fits and
    // 1056 + 3072 = 4128 does not. The sums are 64-bit so that they cannot overflow. The vertical
    // pair is tested for an area sensor only.
    const bool fits =
        get_subarray_limits(limits, h, v).succeeded() &&
        int64_t{value_of(prop_index::subarray_hpos)} + value_of(prop_index::subarray_hsize) <= limits.h_size.max &&
        (!area ||
         int64_t{value_of(prop_index::subarray_vpos)} + value_of(prop_index::subarray_vsize) <= limits.v_size.max);
    if (!fits) {
      property.set_value(old);
      return ZYRAERR_INVALIDSUBARRAY;
    }
  }
  m_changes.raise(prop_group::subarray | prop_group::image_format);
  return ZYRA_OK;
}

result viewgenicam::set_outputdata_orientation(zyra_property* property, double value) {
  if (const result writable = check_writable(*property); writable.failed()) return writable;
  if (const result valid = check_valid(*property, value); valid.failed()) return valid;
  if (property->get_id() != property_at(prop_index::output_data_orientation).get_id()) return ZYRAERR_NOTSUPPORT;
  const double old = property->get_value();
  // The base class takes the value first and the camera follows. If the camera refuses, the
  // property is put back, so that it does not show a mirroring the camera did not take.
  ZYRA_TRY(viewgrab::set_outputdata_orientation(property, value));
  if (!set_reverse_x(*m_grabber, static_cast<int32_t>(value))) {
    property->set_value(old, 0, true);
    return ZYRAERR_CAMERAWRITEFAIL;
  }
  return ZYRA_OK;
}

}  // namespace zyra
