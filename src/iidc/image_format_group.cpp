// The image format group: colour type and bits per channel as the camera offers them, the pixel
// types, and the image, frame and buffer sizes of the current region; and the frame bundles of the
// models that bundle frames.
#include <cmath>
#include <vector>

#include "frames/frame_layout.h"
#include "iidc/iidc_groups.h"
#include "viewcore/device_values.h"
#include "viewcore/legacy_tables.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/image_format_group.h"
#include "viewcore/toolkit/property_publishing.h"
#include "viewcore/toolkit/setter_guard.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

// Readable but not writable: the property shows its list of values and a host cannot pick one.
// Where a choice does exist (more than one depth or bundle mode, or a bundle number with a step
// above zero), k_selectable takes its place.
constexpr flags<prop_attr> k_choice = prop_attr::readable | prop_attr::needs_device;
constexpr flags<prop_attr> k_selectable = k_choice | prop_attr::writable;
// For sizes worked out from the region and the format. They carry no writable mark, and not_fixed
// goes with them because a new region or format moves them.
constexpr flags<prop_attr> k_derived = prop_attr::readable | prop_attr::not_fixed;
// The low seven bits of a format code are read as the bits of one sample, not of one pixel. A
// colour pixel therefore counts three times this number: 3 * 8 = 24.
constexpr uint32_t k_sampleBitsMask = 0x7F;
// The top four bits of a format code tell how bundled frames lie in the buffer. Both bundle modes
// set bundleRows, but publish_sizes works out their largest sizes differently.
constexpr uint32_t k_copyModeMask = 0xF0000000;
constexpr uint32_t k_bundleRowsMode = 0x50000000;
constexpr uint32_t k_bundleStackMode = 0x70000000;
constexpr int32_t k_rgb24Bits = 24;
constexpr uint32_t k_monoBitsType = 1;
constexpr uint32_t k_colourBitsType = 4;

// Inquiry bit and the COLORTYPE it offers. The order matters, because the last type found becomes
// the default: an inquiry of 0x5 gives the list {1, 3} and the default 3.
constexpr std::array<std::pair<uint32_t, int32_t>, 4> k_colourTypes{{{0x1, 1}, {0x2, 2}, {0x4, 3}, {0x10, 6}}};
constexpr int32_t k_fewestBits = 8;
constexpr int32_t k_mostBits = 16;
constexpr int32_t k_cameraStampProperty = 0x00420300;
constexpr int32_t k_bundleOff = 1;

// COLORTYPE of the camera's colour-type item.
int32_t colour_type_of(int32_t item) {
  // The camera's item numbers are not COLORTYPE values: item 5 becomes 6. An item without a case
  // of its own is shown as type 1.
  switch (item) {
    case 2:
      return 2;
    case 3:
      return 3;
    case 5:
      return 6;
    default:
      return 1;
  }
}

constexpr int64_t k_twoViews = 2;

// Sizes are multiplied out in 64 bits and cut to the 32-bit range only here, so a large product
// saturates instead of wrapping: 3,000,000,000 is shown as 2147483647, and a negative size as 0.
double whole_bytes(int64_t value) { return static_cast<double>(std::clamp<int64_t>(value, 0, INT32_MAX)); }

// Serves both the plain size properties and their per-view copies, which is why the new attributes
// go through keeping_view_mark rather than replacing the old ones directly.
void publish_derived(zyra_property& property, int64_t min, int64_t max, int64_t step) {
  property.set_attribute(keeping_view_mark(property, k_derived));
  property.set_range(whole_bytes(min), whole_bytes(max), whole_bytes(step));
}

// The frames start at the buffers' first byte, in every view's copy: the fixed range, or the value.
void fix_top_offset_copies(viewiidc& view, bool range) {
  for (iidc_view_copy block : {iidc_view_copy::buffer_top_offset_bytes, iidc_view_copy::image_top_offset_bytes}) {
    const iidc_view_copies copies = view.view_copies(block);
    // Any of the four pointers may be null, since not each camera has copies of each kind, so each
    // one is tested before use.
    for (zyra_property* copy : {copies.single, copies.both, copies.first, copies.second}) {
      if (copy == nullptr) continue;
      // publish_sizes calls this with true and store_sizes with false, both while the view is
      // initialising, so range and value are each fixed at zero in their own pass.
      if (range) {
        publish_derived(*copy, 0, 0, 0);
      } else {
        copy->set_value(0);
      }
    }
  }
}

// The whole-frame byte counts and top offsets show what their copies hold, both views or the
// single view, and take the copies' routing with it, so that a host's read of one view reaches
// that view's copy. A top offset keeps its own value: with host buffers it is where the region
// begins.
void share_view_copies(viewiidc& view) {
  struct shared_row {
    uint32_t index;
    iidc_view_copy block;
    bool withValue;
  };
  // The flag tells whether the value is copied along with the attributes. It is true for the byte
  // counts, whose total for two views is held by the copy, and false for the offsets.
  constexpr std::array<shared_row, 4> k_shared{{
      {prop_index::image_framebytes, iidc_view_copy::image_framebytes, true},
      {prop_index::buffer_framebytes, iidc_view_copy::buffer_framebytes, true},
      {prop_index::image_top_offset_bytes, iidc_view_copy::image_top_offset_bytes, false},
      {prop_index::buffer_top_offset_bytes, iidc_view_copy::buffer_top_offset_bytes, false},
  }};
  for (const shared_row& row : k_shared) {
    const iidc_view_copies copies = view.view_copies(row.block);
    // In split view the plain property takes over the total of both views, replacing the one-view
    // number that store_sizes wrote: 1,000,000 bytes a view then shows as 2,000,000. Without a
    // copy the plain property keeps what it has.
    const zyra_property* shown = view.is_splitview() ? copies.both : copies.single;
    if (shown != nullptr) view.property_at(row.index).copy_attributes(*shown, row.withValue);
  }
}

// A bundle reshapes the frames, their timing and the output's orientation; switching bundles on
// or off has the trigger group read again too. The bundle properties themselves are refreshed
// with the image format.
constexpr flags<prop_group> k_bundleNumberChanges =
    prop_group::output_data | prop_group::timing | prop_group::image_format;
constexpr flags<prop_group> k_bundleModeChanges = k_bundleNumberChanges | prop_group::trigger;

}  // namespace

// Each group object is handed over to the view, which owns it from then on and finds it again by
// slot. The order in which groups are refreshed is not set here but by the k_refreshOrder table.
void install_core_groups(viewiidc& view) {
  view.install_group(iidc_slot::sensor_mode, std::make_unique<iidc_sensor_mode_group>(view));
  install_trigger_group(view);
  install_exposure_group(view);
  view.install_group(iidc_slot::binning, std::make_unique<iidc_binning_group>(view));
  view.install_group(iidc_slot::readout_speed, std::make_unique<iidc_readout_speed_group>(view));
  view.install_group(iidc_slot::frame_bundle, std::make_unique<iidc_frame_bundle_group>(view));
  view.install_group(iidc_slot::image_format, std::make_unique<iidc_image_format_group>(view));
  install_timing_group(view);
  install_gain_groups(view);
  install_cooling_groups(view);
  install_shutter_light_groups(view);
  install_correction_groups(view);
  install_output_trigger_group(view);
}

// Publishes the choices first and then the current settings. Each list is rebuilt only when its
// own inquiry succeeds, so a failed read leaves the earlier list, attributes and default in place.
void iidc_image_format_group::update_colour_and_depth(bool values, bool attributes) {
  viewiidc& view = m_view;
  grabbase3& grabber = *view.m_grabber;
  if (attributes) {
    int32_t inquiry = 0;
    if (grabber.get_colortype_inq(&inquiry).succeeded()) {
      std::vector<int32_t> types;
      // Bits of the inquiry that have no row in the table are passed over, so the list can come
      // out empty; the default is then left alone.
      for (const auto& [bit, type] : k_colourTypes) {
        if ((static_cast<uint32_t>(inquiry) & bit) != 0) types.push_back(type);
      }
      zyra_property& colour = view.property_at(prop_index::colortype);
      colour.set_attribute(k_choice);
      colour.clear_accessflags();
      colour.set_valuelist(types);
      if (!types.empty()) colour.set_default(types.back());
    }
    if (grabber.get_bits_per_channel_inq(&inquiry).succeeded()) {
      std::vector<int32_t> depths;
      // Bit n of the inquiry stands for n bits per channel. An inquiry of 0x11100 has bits 8, 12
      // and 16 set and gives the list {8, 12, 16} with 16 as the default.
      for (int32_t bits = k_fewestBits; bits <= k_mostBits; ++bits) {
        if ((static_cast<uint32_t>(inquiry) & (1u << bits)) != 0) depths.push_back(bits);
      }
      // Applies only when several depths were found; a single offered depth is kept as the camera
      // gave it.
      if (view.m_readoutVariant == iidc_clocked_variant && depths.size() > 1) {
        // These models offer one depth: 16 bits in the adjustment mode, else 14.
        constexpr int32_t k_clockedDepth = 14;
        const bool adjusting = (view.m_modelFlags5 & iidc_model_flag5_adjustment) != 0;
        depths.assign(1, adjusting ? k_mostBits : k_clockedDepth);
      }
      zyra_property& depth = view.property_at(prop_index::bit_per_channel);
      // Tested after the list may have been cut to one entry, so that a property with a single
      // depth is not shown as writable.
      depth.set_attribute(depths.size() > 1 ? k_selectable : k_choice);
      depth.clear_accessflags();
      depth.set_valuelist(depths);
      if (!depths.empty()) depth.set_default(depths.back());
    }
  }
  zyra_property& footer = view.property_at(prop_index::image_footer_format);
  constexpr int32_t k_footerRecords = 3;
  constexpr int32_t k_footerNone = 1;
  // The footer format is published while the view initialises and later refreshes leave it alone.
  // extras() reads this property to decide how the extra bytes of a frame are counted.
  if (view.is_initialising() && view.m_footerFormatCode > 0) {
    if (attributes) {
      const int32_t offered = view.m_footerFormatCode == k_footerRecords ? k_footerRecords : k_footerNone;
      footer.set_attribute(prop_attr::readable);
      footer.set_valuelist(std::array<int32_t, 1>{offered});
    }
    // A refresh may ask for values without attributes, so the value is written only if the
    // property has been made readable.
    if (values && footer.is_readable()) footer.set_value(view.m_footerFormatCode);
  }
  // An attribute refresh ends here and does not ask the camera for its current settings.
  if (!values) return;
  int32_t item = 0;
  if (grabber.get_colortype(&item).succeeded()) view.property_at(prop_index::colortype).set_value(colour_type_of(item));
  if (grabber.get_bits_per_channel(&item).succeeded()) view.property_at(prop_index::bit_per_channel).set_value(item);
}

// What one frame of the current format carries besides its rows.
struct frame_extras {
  int64_t all = 0;     // X: the extra bytes of each frame
  int64_t footer = 0;  // Xf: those of them that are a footer
};

// Finds the extra bytes in one of two ways. A footer counts in both members and so enlarges the
// image as well as the buffer; other extra bytes enlarge the buffer alone. With 20,000 bytes of
// rows and 64 extra bytes, the image is 20,064 bytes with a footer and 20,000 without one, while
// the buffer is 20,064 either way.
frame_extras iidc_image_format_group::extras() {
  viewiidc& view = m_view;
  frame_extras extra;
  constexpr int32_t k_footerRecords = 3;
  if (readable_equals(view.m_properties, prop_index::image_footer_format, k_footerRecords)) {
    int32_t size = 0;
    int32_t offset = 0;
    // If the area cannot be read, both counts stay zero. The other source of extra bytes is not
    // tried, because a footer format has already been established.
    if (view.get_framedata_area(size, offset)) extra.all = extra.footer = size;
    return extra;
  }
  int32_t bytes = 0;
  // Extra bytes the camera reports count only when the view keeps frames in the device; otherwise
  // they are left out of the buffer size too.
  if (view.m_grabber->get_frame_extrabytes(&bytes).succeeded() && view.keeps_frames_indevice()) extra.all = bytes;
  return extra;
}

// The current frame as the size properties describe it.
struct frame_layout {
  // update() fills the limits and both regions first, then the format and what follows from it.
  // The publishing and storing passes take the finished record as const, so both work from the
  // same numbers.
  subarraylimits binned{};
  frameregion full{};
  frameregion region{};
  imageformat format{};
  frame_extras extra;
  // The top four bits of the format code, kept apart because bundleRows alone does not tell the
  // two bundle modes from each other.
  uint32_t copyMode = 0;
  bool bundleRows = false;  // the bundle's frames lie one a row of the buffer
  int64_t bundle = 1;       // FRAMEBUNDLE NUMBER
  int64_t pixel = 1;        // bytes of one pixel
  // Current binning, one when unbinned. The cut-off sizes are divided by these two numbers, so
  // neither may be zero.
  int32_t hb = 1;
  int32_t vb = 1;
};

void iidc_image_format_group::update_pixel_type(const imageformat& format, bool values, bool attributes) {
  viewiidc& view = m_view;
  // Bits of one sample, even for a colour format.
  const int32_t bits = static_cast<int32_t>(format.code & k_sampleBitsMask);
  constexpr int32_t k_fullResolutionMode = 15;
  if (imageformat_is_colour(format.code)) {
    // Three samples of 8 bits make 24 and select rgb24; any other sample size is carried as rgb48.
    view.m_datatype = 3 * bits == k_rgb24Bits ? legacy_datatype::rgb24 : legacy_datatype::rgb48;
    // The bits type is set while the view initialises and is not touched by later refreshes,
    // unlike the data type, which follows the camera's format each time.
    if (view.is_initialising()) view.m_bitstype = k_colourBitsType;
  } else {
    // Eight bits win over the sensor mode: the mode is looked at only for deeper samples. It is
    // read from its property, which the refresh order brings up to date before the image format.
    if (bits == k_fewestBits) {
      view.m_datatype = legacy_datatype::mono8;
    } else if (readable_equals(view.m_properties, prop_index::sensor_mode, k_fullResolutionMode)) {
      view.m_datatype = legacy_datatype::yuv422;
    } else {
      view.m_datatype = legacy_datatype::mono16;
    }
    if (view.is_initialising()) view.m_bitstype = k_monoBitsType;
  }
  view.update_pixeltype_values(values, attributes).ignore();  // from the capability words just read
}

void iidc_image_format_group::update(const group_changes& changes) {
  viewiidc& view = m_view;
  // The two flags are kept apart all the way down: attributes lead to new ranges and lists, values
  // to new current sizes, and one refresh may ask for either or both.
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  if (!values && !attributes) return;
  frame_layout layout;
  // Without limits or regions nothing can be sized, so the refresh stops before it has written to
  // any property.
  if (view.get_binned_subarraylimits(layout.binned, 0, 0).failed()) return;
  if (!view.calc_binned_regions(layout.binned, layout.full, layout.region)) return;
  update_colour_and_depth(values, attributes);
  // Sizes worked out for no format would size the host's buffers for nothing, while the capture
  // copies the frames it has: they stay as they were until the camera says its format again.
  if (view.get_device_pixelformat(layout.format).failed()) {
    // Marks the group as changed again, so a later refresh retries. The colour and depth
    // properties have been updated by now; the sizes have not.
    view.m_changes.raise(prop_group::image_format);
    return;
  }
  update_pixel_type(layout.format, values, attributes);
  // Must follow update_colour_and_depth, which during initialisation publishes the footer format
  // that extras() reads.
  layout.extra = extras();
  layout.copyMode = layout.format.code & k_copyModeMask;
  layout.bundleRows = layout.copyMode == k_bundleRowsMode || layout.copyMode == k_bundleStackMode;
  // An unreadable or zero bundle number counts as one, so that multiplying by it cannot wipe out a
  // size. The bundle group comes earlier in the refresh order and has already brought this number
  // up to date.
  layout.bundle = std::max<int64_t>(readable_int(view.m_properties, prop_index::framebundle_number).value_or(1), 1);
  // The bytes of a row one pixel wide. At least one, because this number serves as the minimum and
  // the step of several ranges.
  layout.pixel = std::max<int64_t>(imageformat_rowbytes(layout.format, 1), 1);
  view.get_currentbinning(layout.hb, layout.vb);
  // Ranges are published before values are stored, and the copies are shared last, since
  // share_view_copies takes over what both passes wrote into them.
  if (attributes) publish_sizes(layout);
  if (values) store_sizes(layout);
  share_view_copies(view);
}

// Publishes the range of each size from the largest region the limits allow, not from the current
// one. The bundled sizes are the exception: they also use the current height, the current bundle
// number or the current subarray, depending on the copy mode.
void iidc_image_format_group::publish_sizes(const frame_layout& layout) {
  viewiidc& view = m_view;
  const subarraylimits& binned = layout.binned;
  const frameregion& region = layout.region;
  const imageformat& format = layout.format;
  const frame_extras& extra = layout.extra;
  const uint32_t copyMode = layout.copyMode;
  const bool bundleRows = layout.bundleRows;
  const int64_t bundle = layout.bundle;
  const int64_t pixel = layout.pixel;
  const int32_t hb = layout.hb;
  const int32_t vb = layout.vb;
  const auto rows = [&format](int64_t pixels) { return imageformat_rowbytes(format, pixels); };
  subarraylimits limits = binned;
  // USB formats and split view take the camera's own subarray limits and divide them by the
  // digital binning. A largest width of 2048 with a digital binning of 2 becomes 1024, and the
  // step becomes 1.
  if (view.has_usbformat() || view.is_splitview()) {
    int32_t h = 0;
    int32_t v = 0;
    if (view.get_subarray_limits(limits, h, v).succeeded()) {
      // Falls back to the current binning when digital binning is not readable. The lower bound of
      // one keeps the divisions below from dividing by zero.
      const int32_t dh = std::max(readable_int(view.m_properties, prop_index::digitalbinning_horz).value_or(hb), 1);
      const int32_t dv = std::max(readable_int(view.m_properties, prop_index::digitalbinning_vert).value_or(vb), 1);
      for (int_limits* axis : {&limits.h_position, &limits.h_size}) *axis = {axis->min / dh, axis->max / dh, 1};
      for (int_limits* axis : {&limits.v_position, &limits.v_size}) *axis = {axis->min / dv, axis->max / dv, 1};
    }
  }
  const int64_t widest = limits.h_size.max;
  const int64_t tallest = limits.v_size.max;
  derived_range(prop_index::image_width, limits.h_size.min, widest, 1);
  derived_range(prop_index::frame_width, limits.h_size.min, widest, 1);
  derived_range(prop_index::image_height, limits.v_size.min, tallest, 1);
  derived_range(prop_index::frame_height, limits.v_size.min, tallest, 1);
  // The width alone decides whether both cut-off sizes are shown. They are single fixed numbers,
  // so minimum and maximum are equal and the step is zero.
  if (view.m_cutoffWidth != 0) {
    derived_range(prop_index::oem_cut_off_image_width, view.m_cutoffWidth / hb, view.m_cutoffWidth / hb, 0);
    derived_range(prop_index::oem_cut_off_image_height, view.m_cutoffHeight / vb, view.m_cutoffHeight / vb, 0);
  }
  const int64_t rowMax = rows(widest);
  derived_range(prop_index::frame_rowbytes, pixel, rowMax, pixel);
  // When a bundle's frames lie one to a row, a row of the image holds a whole frame. With 4096
  // bytes a row and a region 100 high, the largest image row is 409,600 bytes.
  const int64_t imageRowScale = bundleRows ? region.height : 1;
  derived_range(prop_index::image_rowbytes, pixel * imageRowScale, rowMax * imageRowScale, pixel);
  // The footer counts once a frame. At 2048 rows of 4096 bytes without a footer, the largest frame
  // is 8,388,608 bytes.
  const int64_t frameMax = extra.footer + tallest * rowMax;
  derived_range(prop_index::frame_framebytes, pixel, frameMax, pixel);
  const int64_t hsize = current_int(view.m_properties, prop_index::subarray_hsize);
  const int64_t vsize = current_int(view.m_properties, prop_index::subarray_vsize);
  const int64_t bundleMax = static_cast<int64_t>(view.property_at(prop_index::framebundle_number).get_max());
  int64_t imageFrameMin = pixel;
  int64_t imageFrameMax = frameMax;
  // The row mode scales both ends by the current bundle number: 8,388,608 bytes become 33,554,432
  // for a bundle of 4. The stack mode starts from the largest bundle number and the current
  // subarray instead: 10 frames of 100 rows of 4096 bytes give 4,096,000, and the minimum stays
  // one pixel.
  if (copyMode == k_bundleRowsMode) {
    imageFrameMin *= bundle;
    imageFrameMax *= bundle;
  } else if (copyMode == k_bundleStackMode) {
    imageFrameMax = bundleMax * (extra.footer + vsize * rows(hsize));
  }
  derived_range(prop_index::image_framebytes, imageFrameMin, imageFrameMax, pixel);
  copies_range(iidc_view_copy::image_framebytes, imageFrameMin, imageFrameMax, pixel);
  // The footer closes the image, so the largest offset is the largest image less the footer
  // itself.
  if (extra.footer > 0) derived_range(prop_index::image_footer_top_offset_bytes, 0, imageFrameMax - extra.footer, 0);
  int64_t roundedWidth = widest;
  // Rounds the widest row up to a whole number of width steps: 2046 with a step of 4 becomes 2048.
  // A step of zero would divide by zero, so the width is then used as it is.
  if (limits.h_size.step > 0)
    roundedWidth = (widest + limits.h_size.step - 1) / limits.h_size.step * limits.h_size.step;
  const int64_t bufferRowMax = rows(roundedWidth);
  int64_t bufferRowLow = pixel;
  int64_t bufferRowHigh = bufferRowMax;
  if (bundleRows) {
    bufferRowLow *= region.height;
    bufferRowHigh *= region.height;
  }
  if (copyMode == k_bundleRowsMode) bufferRowHigh *= tallest;
  derived_range(prop_index::buffer_rowbytes, bufferRowLow, bufferRowHigh, 1);
  // Counts all extra bytes, not just the footer as the image does, because the buffer has to hold
  // whatever comes with the frame.
  int64_t bufferFrameMax = extra.all + tallest * bufferRowMax;
  if (copyMode == k_bundleRowsMode) bufferFrameMax *= bundle;
  if (copyMode == k_bundleStackMode) bufferFrameMax = bundleMax * (extra.all + vsize * rows(hsize));
  derived_range(prop_index::buffer_framebytes, pixel, bufferFrameMax, 1);
  copies_range(iidc_view_copy::buffer_framebytes, pixel, bufferFrameMax, 1);
  // While initialising, the offsets get a range of zero alone. The buffer pixel type takes the
  // image pixel type's default, which requires update_pixel_type to have run before.
  if (view.is_initialising()) {
    derived_range(prop_index::buffer_top_offset_bytes, 0, 0, 0);
    derived_range(prop_index::image_top_offset_bytes, 0, 0, 0);
    fix_top_offset_copies(view, true);
    publish_buffer_pixeltypes(view);
    view.property_at(prop_index::buffer_pixel_type)
        .set_default(view.property_at(prop_index::image_pixel_type).get_default());
  }
}

// Stores the sizes of the current region. For a region of 512 by 256 at two bytes a pixel, a row
// is 1024 bytes and a frame 262,144; with a bundle of 4 in a row layout the image row becomes
// 262,144 and the image 1,048,576.
void iidc_image_format_group::store_sizes(const frame_layout& layout) {
  viewiidc& view = m_view;
  const frameregion& full = layout.full;
  const frameregion& region = layout.region;
  const imageformat& format = layout.format;
  const frame_extras& extra = layout.extra;
  const bool bundleRows = layout.bundleRows;
  const int64_t bundle = layout.bundle;
  const int32_t hb = layout.hb;
  const int32_t vb = layout.vb;
  const auto rows = [&format](int64_t pixels) { return imageformat_rowbytes(format, pixels); };
  const int64_t width = region.width;
  const int64_t height = region.height;
  const int64_t rowBytes = rows(width);
  set_whole(prop_index::image_width, width);
  set_whole(prop_index::frame_width, width);
  set_whole(prop_index::image_height, height);
  set_whole(prop_index::frame_height, height);
  if (view.m_cutoffWidth != 0) {
    set_whole(prop_index::oem_cut_off_image_width, view.m_cutoffWidth / hb);
    set_whole(prop_index::oem_cut_off_image_height, view.m_cutoffHeight / vb);
  }
  const int64_t frameBytes = extra.footer + height * rowBytes;
  set_whole(prop_index::frame_rowbytes, rowBytes);
  set_whole(prop_index::frame_framebytes, frameBytes);
  // Where the footer begins within one frame, just after its rows. This stays an offset into a
  // single frame even when frames are bundled.
  if (extra.footer > 0) set_whole(prop_index::image_footer_top_offset_bytes, frameBytes - extra.footer);
  const int64_t imageBytes = bundleRows ? frameBytes * bundle : frameBytes;
  set_whole(prop_index::image_rowbytes, bundleRows ? frameBytes : rowBytes);
  set_whole(prop_index::image_framebytes, imageBytes);
  copies_value(iidc_view_copy::image_framebytes, imageBytes);
  const int64_t bundleFactor = bundleRows ? bundle : 1;
  int64_t bufferBytes = 0;
  // Two buffer layouts. Here the buffer holds the region alone, so its rows are as wide as the
  // region and the image begins at the first byte.
  if (!view.supports_userbuffers() && !view.is_primarybuffer_mode()) {
    set_whole(prop_index::buffer_rowbytes, rowBytes);
    bufferBytes = (extra.all + rowBytes * height) * bundleFactor;
    set_whole(prop_index::buffer_top_offset_bytes, 0);
  } else {
    // Here the buffer holds the full frame and the region lies inside it. With transfer rows of
    // 4096 bytes at two bytes a pixel, a region at x 16, y 10 begins at 32 + 4096 * 10 = 40,992.
    const int64_t bufferRow = imageformat_transfer_rowbytes(format, full.width);
    set_whole(prop_index::buffer_rowbytes, bufferRow);
    set_whole(prop_index::buffer_top_offset_bytes,
              imageformat_transfer_rowbytes(format, region.x) + bufferRow * region.y);
    bufferBytes = (extra.all + bufferRow * full.height) * bundleFactor;
  }
  set_whole(prop_index::buffer_framebytes, bufferBytes);
  copies_value(iidc_view_copy::buffer_framebytes, bufferBytes);
  // The buffer holds the camera's samples as they come: its pixels are the image's.
  zyra_property& imageType = view.property_at(prop_index::image_pixel_type);
  if (imageType.is_readable()) view.property_at(prop_index::buffer_pixel_type).set_value(imageType.get_value());
  if (view.is_initialising()) {
    set_whole(prop_index::image_top_offset_bytes, 0);
    fix_top_offset_copies(view, false);
  }
  // Comes last and hands the same format, regions and extra bytes to the view. The extra count was
  // read as a 32-bit number, so the cast loses nothing.
  view.store_imageformat(format, full, region, static_cast<int32_t>(extra.all)).ignore();
}

void iidc_image_format_group::derived_range(uint32_t index, int64_t min, int64_t max, int64_t step) {
  publish_derived(m_view.property_at(index), min, max, step);
}

// In split view each view gets the range of one view, and the shared copy gets twice the maximum
// with the same minimum. Otherwise the single copy alone is published.
void iidc_image_format_group::copies_range(iidc_view_copy block, int64_t min, int64_t max, int64_t step) {
  const iidc_view_copies copies = m_view.view_copies(block);
  if (!m_view.is_splitview()) {
    if (copies.single != nullptr) publish_derived(*copies.single, min, max, step);
    return;
  }
  for (zyra_property* view : {copies.first, copies.second}) {
    if (view != nullptr) publish_derived(*view, min, max, step);
  }
  if (copies.both != nullptr) publish_derived(*copies.both, min, k_twoViews * max, step);
}

// Takes the bytes of one view. The shared copy gets double, so 262,144 becomes 524,288; the
// doubling is done in 64 bits and then cut to the 32-bit range.
void iidc_image_format_group::copies_value(iidc_view_copy block, int64_t value) {
  const iidc_view_copies copies = m_view.view_copies(block);
  if (!m_view.is_splitview()) {
    if (copies.single != nullptr) copies.single->set_value(whole_bytes(value));
    return;
  }
  if (copies.both != nullptr) copies.both->set_value(whole_bytes(k_twoViews * value));
  for (zyra_property* view : {copies.first, copies.second}) {
    if (view != nullptr) view->set_value(whole_bytes(value));
  }
}

void iidc_image_format_group::set_whole(uint32_t index, int64_t value) {
  m_view.property_at(index).set_value(whole_bytes(value));
}

// The checks come first, then the camera, and the property takes the value last, so a refused
// write leaves the property showing what the camera still has.
result iidc_image_format_group::set(zyra_property& property, int32_t, double value) {
  viewiidc& view = m_view;
  if (const result writable = check_writable(property); writable.failed()) return writable;
  if (const result valid = check_valid_onto_range(property, value); valid.failed()) return valid;
  switch (property.get_id()) {
    case prop_id::bit_per_channel:
      ZYRA_TRY(view.m_grabber->set_bits_per_channel(static_cast<int32_t>(value)));
      // A new depth changes the bytes of a pixel, so all the sizes have to be worked out again on
      // the next refresh.
      view.m_changes.raise(prop_group::output_data | prop_group::image_format);
      break;
    case prop_id::image_pixel_type:
      // Goes through set_datatype, which needs an idle view and raises its own changes, so none
      // are raised here.
      ZYRA_TRY(view.set_datatype(view.pixeltype_to_datatypebit(value)));
      break;
    // Any other property routed to this group is written to the one item named here. A further
    // writable property in this group needs a case of its own above.
    default:
      ZYRA_TRY(view.m_grabber->set_property_value(k_cameraStampProperty, value));
      break;
  }
  property.set_value(value);
  return ZYRA_OK;
}

// ---- Frame bundles ----

void iidc_frame_bundle_group::update(const group_changes& changes) {
  viewiidc& view = m_view;
  // Models without frame bundles leave both properties untouched.
  if (!view.m_modelFlags.has(iidc_model_flag::frame_bundles)) return;
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  if (!values && !attributes) return;
  zyra_property& mode = view.property_at(prop_index::framebundle_mode);
  zyra_property& number = view.property_at(prop_index::framebundle_number);
  if (attributes) {
    // Off is offered in any case; bundling joins it only when more than one frame of the current
    // region fits a full frame. With off alone, the mode is not writable.
    std::vector<int32_t> modes{k_bundleOff};
    if (view.fits_multiple_frames()) modes.push_back(2);
    mode.set_attribute(modes.size() > 1 ? k_selectable : k_choice);
    mode.clear_accessflags();
    mode.set_valuelist(modes);
    double min = 2, max = 2, step = 0, initial = 2;
    // If the camera gives no limits, the number is fixed at 2 and the mode loses its writable
    // mark, so bundling cannot be switched on without a known range.
    if (view.m_grabber->get_property_attr(prop_id::framebundle_number, &min, &max, &step, &initial).failed()) {
      min = max = initial = 2;
      step = 0;
      mode.remove_attribute(prop_attr::writable);
    }
    number.set_attribute(step > 0 ? k_selectable : k_choice);
    number.clear_accessflags();
    number.set_range(min, max, step);
    number.set_default(initial);
    // The number keeps its range while bundling is off but is marked as not in effect.
    number.set_effective(view.is_framebundle_on());
  }
  // One frame's row and the step from one bundled frame to the next, worked out on every refresh.
  int32_t hb = 1;
  int32_t vb = 1;
  view.get_currentbinning(hb, vb);
  imageformat format{};
  view.get_device_pixelformat(format).ignore();  // a format the camera does not say counts one byte a pixel
  // The subarray is given in unbinned pixels, so it is divided by the binning: 2048 with a binning
  // of 2 gives a row of 1024 pixels.
  const int64_t rowBytes =
      imageformat_rowbytes(format, current_int(view.m_properties, prop_index::subarray_hsize) / hb);
  int64_t extra = 0;
  constexpr int32_t k_footerRecords = 3;
  // The same rule as extras(), but tested on the stored code. This group is refreshed before the
  // image format group, so the footer property may not be published yet.
  if (view.m_footerFormatCode == k_footerRecords) {
    int32_t size = 0;
    int32_t offset = 0;
    if (view.get_framedata_area(size, offset)) extra = size;
  } else if (int32_t bytes = 0;
             view.keeps_frames_indevice() && view.m_grabber->get_frame_extrabytes(&bytes).succeeded()) {
    extra = bytes;
  }
  const int64_t views = view.is_splitview() ? 2 : 1;
  // The extra bytes count once a step, not once a view. With rows of 2048 bytes, a height of 1024
  // at a binning of 2 and no extra bytes, the step is 2048 * 512 = 1,048,576, or 2,097,152 in
  // split view.
  const int64_t step = extra + rowBytes * (current_int(view.m_properties, prop_index::subarray_vsize) / vb) * views;
  for (const auto& [index, bytes] : {std::pair{prop_index::framebundle_rowbytes, rowBytes},
                                     std::pair{prop_index::framebundle_frame_step_bytes, step}}) {
    zyra_property& property = view.property_at(index);
    const double fixed = static_cast<double>(std::clamp<int64_t>(bytes, 0, INT32_MAX));
    if (attributes) {
      property.set_attribute(k_derived);
      property.set_range(fixed, fixed, 0);
    }
    // The value is written on an attribute refresh too, because the range has just shrunk to this
    // one number and the old value might lie outside it.
    if (values || attributes) property.set_value(fixed);
  }
  if (values && mode.is_readable()) {
    int32_t bundled = 0;
    // Any answer but 1 counts as bundling on. A failed read leaves the mode or the number as it
    // was.
    if (view.m_grabber->get_framebundle_mode(&bundled).succeeded()) mode.set_value(bundled == 1 ? 1 : 2);
    double frames = 0;
    if (view.m_grabber->get_property_value(prop_id::framebundle_number, &frames).succeeded()) number.set_value(frames);
  }
}

// A refused bundle number keeps the old one, so that buffers stay sized for the bundle the camera has.
result iidc_frame_bundle_group::set(zyra_property& property, int32_t, double value) {
  viewiidc& view = m_view;
  if (const result writable = check_writable(property); writable.failed()) return writable;
  if (const result valid = check_valid_onto_range(property, value); valid.failed()) return valid;
  if (property.get_id() == prop_id::framebundle_mode) {
    // The camera is asked first; the property and the change marks follow only if it accepts.
    ZYRA_TRY(view.m_grabber->set_framebundle_mode(value == k_bundleOff ? 1 : 2));
    property.set_value(value, 0, true);
    view.m_changes.raise(k_bundleModeChanges);
    return ZYRA_OK;
  }
  if (property.get_id() != prop_id::framebundle_number) return ZYRAERR_NOTSUPPORT;
  ZYRA_TRY(view.m_grabber->set_property_value(prop_id::framebundle_number, value));
  property.set_value(value, 0, true);
  view.m_changes.raise(k_bundleNumberChanges);
  return ZYRA_OK;
}

// ---- Frames that fit a full frame ----

int32_t viewiidc::frames_per_fullframe() {
  const int64_t fullWidth = static_cast<int64_t>(property_at(prop_index::subarray_hsize).get_max());
  const int64_t fullHeight = static_cast<int64_t>(property_at(prop_index::subarray_vsize).get_max());
  int64_t width = fullWidth;
  int64_t height = fullHeight;
  // Outside subarray mode the part equals the whole and the answer is 1, so bundling is then not
  // offered.
  if (subarray_mode() == 2) {
    subarraylimits limits{};
    frameregion full{};
    frameregion region{};
    if (get_binned_subarraylimits(limits, 0, 0).succeeded() && calc_binned_regions(limits, full, region)) {
      width = region.width;
      height = region.height;
      const int32_t bundle = is_framebundle_on() ? current_int(m_properties, prop_index::framebundle_number) : 1;
      // With bundling on, the height is divided by the bundle number, so that the answer is for
      // one frame. On a 2048 by 2048 sensor, a region 2048 wide and 512 high with a bundle of 4
      // gives 128 rows a frame and 16 frames.
      if (bundle >= 1) height /= bundle;
    } else {
      // Without regions the subarray properties stand in for them, with no division by the bundle.
      width = current_int(m_properties, prop_index::subarray_hsize);
      height = current_int(m_properties, prop_index::subarray_vsize);
    }
  }
  imageformat format{};
  get_device_pixelformat(format).ignore();  // a format the camera does not say counts one byte a pixel
  const int64_t part = height * imageformat_rowbytes(format, width);
  // An empty region would divide by zero; it reports that no frame fits.
  if (part <= 0) return 0;
  const int64_t whole = fullHeight * imageformat_rowbytes(format, fullWidth);
  // Rounds down, so that only whole frames count: 700 rows of 2048 give 2.
  return static_cast<int32_t>(std::min<int64_t>(whole / part, INT32_MAX));
}

bool viewiidc::fits_multiple_frames() { return frames_per_fullframe() > 1; }

}  // namespace zyra
