/*
 * Works out how many frames of the present region can be bundled and shows this as the bundle
 * mode, number, row bytes and frame step. An update first measures one frame, then derives a range
 * from the camera's or the grabber's limits by bundle kind, and then publishes attributes before
 * it stores values. When no range results, the properties are reduced to "off" and the update
 * still succeeds. Setting and reading are passed on to a separate object that the group holds. A
 * second, small group has the view refresh its record sizes.
 */
#include "vexa/features/frame_bundle.h"

#include <algorithm>
#include <array>

#include "frames/frame_layout.h"
#include "vexa/features/image_format.h"

namespace zyra {
namespace {

// For the two byte sizes, which are results of the region and format and so are never writable
// here.
constexpr flags<prop_attr> k_sizeAttr = prop_attr::readable | prop_attr::not_fixed;
constexpr flags<prop_attr> k_fixedAttr = prop_attr::readable | prop_attr::needs_device;
constexpr flags<prop_attr> k_choiceAttr = k_fixedAttr | prop_attr::writable;
// Serves kind 2 both as the lower end of the range and as the number proposed at opening.
constexpr int32_t k_leastKindTwoBundle = 2;

// "OMD" letters of FRAMEBUNDLE MODE: 'L' bundles where the camera offers it, else 'B'.
constexpr std::array<cmdcharvalue, 2> k_omdLineBundle{{{'A', propvalue::off_on::off}, {'L', propvalue::off_on::on}}};
constexpr std::array<cmdcharvalue, 2> k_omdBundle{{{'A', propvalue::off_on::off}, {'B', propvalue::off_on::on}}};

// What one frame of the present region takes.
struct frame_sizes {
  // These are 64-bit because whole-frame products and their multiples by views can pass the 32-bit
  // range.
  int64_t pixels = 0;    // W x H
  int64_t rowBytes = 0;  // the region's row
  int64_t bytes = 0;     // the whole frame, the row rule over all its pixels
  // Stays 0 when the camera gives no readout area. Kind 2 then offers no bundle, and kind 1
  // refuses only where it has to divide the grabber's memory by it.
  int64_t transfer = 0;  // what the camera sends per frame, by its readout area
  imageformat format{};
};

// The bundle numbers that the limits allow; none when no bundle fits.
struct bundle_range {
  // As initialised the range is empty, since max is below min; a kind has to raise max before the
  // range counts as usable.
  int64_t min = 1;
  int64_t max = 0;
  int64_t initial = 1;
};

// Measures one frame of one view; nothing is returned when the regions cannot be computed, which
// update treats like a frame that does not fit.
std::optional<frame_sizes> sizes_of_region(const group_context& context) {
  region_pair regions;
  if (!compute_regions(context.view, regions)) return std::nullopt;
  const format_rules rules = describe_device_format(context.view);
  frame_sizes sizes;
  sizes.format = rules.format;
  // Widening the width first makes the product 64-bit; two int32_t factors would overflow before
  // the assignment.
  sizes.pixels = int64_t{regions.region.width} * regions.region.height;
  sizes.rowBytes = rules.row_bytes(regions.region.width);
  sizes.bytes = rules.row_bytes(sizes.pixels);
  readoutarea area;
  if (context.camera.get_readout_area(area)) {
    // Binning starts at 1 x 1, and the divisor below is held at 1 or more, so a vertical binning
    // of 0 cannot divide by zero.
    int32_t horizontal = 1;
    int32_t vertical = 1;
    context.view.get_currentbinning(horizontal, vertical);
    // Uses the full region's width, not the subarray's, and the lines left after vertical binning.
    // With 4096 bytes per row, a vsize of 2048 and vertical binning 2, this gives 4096 * 2048 / 2
    // = 4194304 bytes.
    sizes.transfer =
        imageformat_transfer_rowbytes(rules.format, regions.full.width) * area.vsize / std::max(vertical, 1);
  }
  return sizes;
}

// Kind 1: the camera's "OBN" range under the grabber's memory, or the grabber's own bundle limits.
std::optional<bundle_range> kind_one_range(const group_context& context, const frame_sizes& sizes) {
  const channel_info& grabber = context.view.m_channelInfo;
  const cmd_long& obn = context.camera.m_cmdOBN;
  bundle_range range;
  if (!obn.is_supported()) {
    // A grabber with a pixel limit is judged by pixels, and there a byte limit of 0 means no byte
    // limit. Without a pixel limit the byte limit alone decides, and there 0 refuses every frame
    // that has bytes.
    if (grabber.max_bundle_frame_pixels != 0) {
      // Refusing zero pixels here also protects the division by sizes.pixels further down.
      if (sizes.pixels <= 0 || sizes.pixels > grabber.max_bundle_frame_pixels) return std::nullopt;
      if (grabber.max_bundle_frame_bytes > 0 &&
          imageformat_transfer_rowbytes(sizes.format, sizes.pixels) > grabber.max_bundle_frame_bytes)
        return std::nullopt;
      range.max = grabber.max_bundle_number;
      // The total is shared out in whole frames: 10000000 pixels over frames of 1000000 allow 10,
      // even if the grabber's number limit is 64. A frame larger than the total gives 0 and is
      // refused at the end.
      if (grabber.max_bundle_pixels != 0)
        range.max = std::min<int64_t>(range.max, grabber.max_bundle_pixels / sizes.pixels);
    } else {
      if (sizes.bytes > grabber.max_bundle_frame_bytes) return std::nullopt;
      range.max = grabber.max_bundle_number;
    }
  } else {
    // Without a range the camera's present number is the only one.
    const std::optional<cmd_long::range> offered = obn.get_range();
    range.min = offered ? offered->min : obn.get_value();
    range.max = offered ? offered->max : obn.get_value();
    // A memory size of 0 leaves the camera's range as it is.
    if (grabber.bundle_memory > 0) {
      // A frame that transfers nothing cannot be bundled.
      if (sizes.transfer <= 0) return std::nullopt;
      // Only whole frames count: a memory of 64 MiB with 12 MiB per frame gives 5.
      range.max = std::min(range.max, grabber.bundle_memory / sizes.transfer);
    }
    // The camera's default may exceed what the memory holds, so a default of 8 with a maximum of 5
    // proposes 5.
    range.initial = std::min<int64_t>(obn.get_default(), range.max);
  }
  if (range.max <= 0) return std::nullopt;
  return range;
}

// Kind 2: the grabber's bundle memory, from two frames up; a split frame carries every view.
std::optional<bundle_range> kind_two_range(const group_context& context, frame_sizes& sizes) {
  const zyra_property* views = context.property(prop_index::number_of_view);
  const int64_t v = context.view.is_splitview() && views != nullptr && views->is_readable() ? views->get_int() : 1;
  // `sizes` belongs to the caller, so the frame step published and stored afterwards covers all
  // views too, while rowBytes remains that of one view. Two views of 8 MiB make 16 MiB per frame,
  // and a 64 MiB memory then holds 4.
  sizes.bytes *= v;
  sizes.transfer *= v;
  if (sizes.transfer <= 0) return std::nullopt;
  bundle_range range{.min = k_leastKindTwoBundle};
  range.max = context.view.m_channelInfo.bundle_memory / sizes.transfer;
  range.initial = std::min<int64_t>(range.max, k_leastKindTwoBundle);
  if (range.max <= 0) return std::nullopt;
  return range;
}

// The bundle properties are dereferenced unchecked, so they must exist for a camera of either
// kind; only the subarray property may be absent, which counts as off.
void publish_bundle(const group_context& context, const bundle_range& range, const frame_sizes& sizes) {
  zyra_property& mode = *context.property(prop_index::framebundle_mode);
  const zyra_property* subarray = context.property(prop_index::subarray_mode);
  const bool subarray_on = subarray != nullptr && subarray->get_int() == propvalue::off_on::on;
  // Bundling can be switched on only while the subarray is on. Otherwise the mode is not writable
  // and lists just "off", and the store functions test that same writability.
  mode.set_attribute(subarray_on ? k_choiceAttr : k_fixedAttr);
  mode.clear_accessflags();
  mode.clear_valuelist();
  mode.add_modevalue(propvalue::off_on::off);
  if (subarray_on) mode.add_modevalue(propvalue::off_on::on);
  zyra_property& number = *context.property(prop_index::framebundle_number);
  number.set_attribute(k_choiceAttr);
  number.clear_accessflags();
  number.set_range(double(range.min), double(range.max), 1);
  number.set_default(double(range.initial));
  zyra_property& row = *context.property(prop_index::framebundle_rowbytes);
  row.set_attribute(k_sizeAttr);
  // Minimum, maximum and step are all the one size, so the range describes a single value.
  row.set_range(double(sizes.rowBytes), double(sizes.rowBytes), double(sizes.rowBytes));
  zyra_property& step = *context.property(prop_index::framebundle_frame_step_bytes);
  step.set_attribute(k_sizeAttr);
  step.set_range(double(sizes.bytes), double(sizes.bytes), double(sizes.bytes));
}

void store_sizes(const group_context& context, const frame_sizes& sizes) {
  context.property(prop_index::framebundle_rowbytes)->set_value(double(sizes.rowBytes));
  context.property(prop_index::framebundle_frame_step_bytes)->set_value(double(sizes.bytes));
}

// The bundle number last asked for goes to "OBN" with the next flush; nothing is sent here.
void store_kind_one(const group_context& context, const bundle_range& range, const frame_sizes& sizes) {
  vexa_camstate& camera = context.camera;
  zyra_property& mode = *context.property(prop_index::framebundle_mode);
  // Relies on the attribute set by publish_bundle: with the subarray off the camera's letter is
  // not copied into the mode.
  if (mode.is_writable()) {
    const std::span<const cmdcharvalue> table =
        camera.m_cmdOMD.is_allowed('L') ? std::span<const cmdcharvalue>(k_omdLineBundle) : k_omdBundle;
    camera.m_cmdOMD.store_in_property(mode, table).ignore();  // a letter without a row leaves the mode
  }
  if (camera.m_cmdOBN.is_supported()) {
    zyra_property& number = *context.property(prop_index::framebundle_number);
    // An auxiliary value of 0 means that no number was asked for, so the proposed one is used. A
    // request of 20 under a maximum of 10 becomes 10, both as the pending command value and as the
    // property's value.
    int64_t wanted = static_cast<int64_t>(number.get_aux_value());
    if (wanted == 0) wanted = range.initial;
    wanted = std::min(wanted, range.max);
    camera.m_cmdOBN.set_pending(static_cast<int32_t>(wanted));
    number.set_value(double(wanted));
  }
  store_sizes(context, sizes);
}

void store_kind_two(const group_context& context, const bundle_range& range, const frame_sizes& sizes) {
  // Mode and number get their starting values only while the view opens. Later updates leave them
  // as they are and refresh just the sizes.
  if (context.view.m_opening) {
    zyra_property& mode = *context.property(prop_index::framebundle_mode);
    if (mode.is_writable()) mode.set_value(propvalue::off_on::off);
    context.property(prop_index::framebundle_number)->set_value(double(range.initial));
  }
  store_sizes(context, sizes);
}

// Touches properties only and queues no camera command. Update calls it whichever changes were
// flagged, so the mode falls back to "off" even on an attribute-only update.
void offer_no_bundle(const group_context& context, frame_bundle_kind kind) {
  zyra_property& mode = *context.property(prop_index::framebundle_mode);
  mode.clear_valuelist();
  mode.set_attribute(k_fixedAttr);
  mode.add_modevalue(propvalue::off_on::off);
  mode.set_value(propvalue::off_on::off);
  zyra_property& number = *context.property(prop_index::framebundle_number);
  number.set_attribute(k_fixedAttr);
  number.set_range(0, 0, 1);
  zyra_property& row = *context.property(prop_index::framebundle_rowbytes);
  row.set_attribute(k_sizeAttr);
  row.set_range(0, 0, 0);
  if (kind == frame_bundle_kind::one) {
    zyra_property& step = *context.property(prop_index::framebundle_frame_step_bytes);
    step.set_attribute(k_sizeAttr);
    step.set_range(0, 0, 0);
  }
}

}  // namespace

result frame_bundle_group::update(const group_changes& changes) {
  const frame_bundle_kind kind = m_context.camera.m_frameBundleKind;
  // Any other kind leaves the properties untouched, not even marked as off.
  if (kind != frame_bundle_kind::one && kind != frame_bundle_kind::two) return ZYRA_OK;
  std::optional<frame_sizes> sizes = sizes_of_region(m_context);
  std::optional<bundle_range> range;
  if (sizes)
    range = kind == frame_bundle_kind::one ? kind_one_range(m_context, *sizes) : kind_two_range(m_context, *sizes);
  if (!range) {
    offer_no_bundle(m_context, kind);
    return ZYRA_OK;
  }
  // Attributes come before values because storing tests whether the mode is writable, and the new
  // ranges should be in place before values are set.
  if (!changes.attributes.none()) publish_bundle(m_context, *range, *sizes);
  if (changes.values.none()) return ZYRA_OK;
  if (kind == frame_bundle_kind::one) {
    store_kind_one(m_context, *range, *sizes);
  } else {
    store_kind_two(m_context, *range, *sizes);
  }
  return ZYRA_OK;
}

result frame_bundle_group::set(zyra_property& property, int32_t option, double value) {
  // The group may be built without the object that does the setting; updates do not need it.
  if (!m_writes) return ZYRAERR_UNREACH;
  return m_writes->set(property, option, value);
}

// The bundle values are refreshed by the update only.
result frame_bundle_group::read(zyra_property& property, int32_t option) {
  if (!m_writes) return ZYRAERR_NOTIMPLEMENT;
  return m_writes->read(property, option);
}

result record_sizes_group::update(const group_changes& changes) {
  // Mind the argument order: values first, then attributes. Both flags are passed on even when
  // neither is set.
  m_context.view.update_record_fixedbytes(!changes.values.none(), !changes.attributes.none());
  return ZYRA_OK;
}

}  // namespace zyra
