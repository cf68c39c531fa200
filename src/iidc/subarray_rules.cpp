// The rules that turn SUBARRAY MODE, HPOS, HSIZE, VPOS and VSIZE in sensor pixels into the
// rectangle the camera reads in binned pixels, and into the regions of the two-view set-up.
#include <algorithm>

#include "frames/frame_layout.h"
#include "iidc/iidc_view.h"
#include "viewcore/device_values.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"

namespace zyra {
namespace {

constexpr int32_t k_subarrayOn = 2;
// Formats the grabber lays out itself, by the top nibble of their code.
constexpr uint32_t k_familyShift = 28;
constexpr uint32_t k_bundleRowsFamily = 0x5;
constexpr uint32_t k_bundleStackFamily = 0x7;

// Aligns one axis to the camera's steps in binned pixels.
void align_axis(int32_t& position, int32_t& size, const int_limits& positions, const int_limits& sizes) {
  if (positions.step == 0 && sizes.step == 0) {
    position = positions.min;
    size = sizes.max;
    return;
  }
  if (positions.step > 0) {
    const int32_t lowered = position / positions.step * positions.step;
    size += position - lowered;
    position = lowered;
  }
  if (sizes.step > 0) {
    size = (size + sizes.step - 1) / sizes.step * sizes.step;
    if (size > sizes.max) {
      position = 0;
      size = sizes.max;
    }
  }
  if (position + size > sizes.max) position = sizes.max - size;
}

}  // namespace

bool viewiidc::needs_fullframe_readout() {
  if (m_classes.subarrayKind != iidc_window_subarray_kind || subarray_mode() != k_subarrayOn) return false;
  const int32_t top = current_int(m_properties, prop_index::subarray_vpos);
  const int32_t height = current_int(m_properties, prop_index::subarray_vsize);
  return top < iidc_window_first_line || top + height > iidc_window_end_line;
}

bool viewiidc::calc_subarray_rect(iidc_rect& rect) {
  if (is_splitview()) {
    iidc_split_rect split;
    const bool valid = calc_splitview_rect(split);
    rect = {.left = split.lefts[0], .top = split.tops[0], .width = split.width, .height = split.height};
    return valid;
  }
  int32_t hb = 1;
  int32_t vb = 1;
  get_currentbinning(hb, vb);
  const int32_t key = iidc_binning_key(hb, vb);
  const bool line = is_sensormode_tdi() || is_sensormode_line();
  // Without the bridge's image size for the binning there is no frame to read out.
  const auto full_frame = [&] {
    const std::optional<std::pair<int32_t, int32_t>> size = get_bridge_imagesize(key);
    if (!size) return false;
    rect = {.left = 0, .top = 0, .width = size->first, .height = size->second};
    if (line) rect.height = current_int(m_properties, prop_index::sensor_mode_line_bundle_height);
    return true;
  };
  if (subarray_mode() != k_subarrayOn) return full_frame();

  const zyra_property& hpos = property_at(prop_index::subarray_hpos);
  const zyra_property& vpos = property_at(prop_index::subarray_vpos);
  const zyra_property& hsize = property_at(prop_index::subarray_hsize);
  const zyra_property& vsize = property_at(prop_index::subarray_vsize);
  iidc_rect wanted{.left = hpos.get_int(), .top = vpos.get_int(), .width = hsize.get_int(), .height = vsize.get_int()};
  const bool valid = hpos.is_validvalue(wanted.left) && vpos.is_validvalue(wanted.top) &&
                     hsize.is_validvalue(wanted.width) && vsize.is_validvalue(wanted.height) &&
                     int64_t{wanted.left} + wanted.width <= hsize.get_max() &&
                     int64_t{wanted.top} + wanted.height <= vsize.get_max();
  if (!valid) return false;
  if (m_classes.subarrayKind == iidc_window_subarray_kind &&
      (wanted.top < iidc_window_first_line || wanted.top + wanted.height > iidc_window_end_line ||
       (m_frameEventMode != 0 && !m_modelFlags.has(iidc_model_flag::subarray_in_event_mode)))) {
    return full_frame();
  }
  if (m_tapLayout != 0) iidc_to_tap_coordinates(m_tapLayout, wanted.left, wanted.top, wanted.width, wanted.height);
  int32_t verticalDivisor = is_variant_split_binning(key) ? 1 : vb;
  if (is_sensormode_cornerreadout()) {
    // The readout starts at the right edge; the left edge is found in sensor pixels first, so that
    // it stays whole and inside the frame at any binning.
    const std::optional<std::pair<int32_t, int32_t>> size = get_bridge_imagesize(key);
    if (!size) return false;
    const int64_t sensorWidth = int64_t{size->first} * hb;
    wanted.left = static_cast<int32_t>(std::max<int64_t>(sensorWidth - wanted.width, 0));
    wanted.top = 0;
    verticalDivisor = vb;
  }
  rect = {.left = wanted.left / hb,
          .top = wanted.top / verticalDivisor,
          .width = wanted.width / hb,
          .height = wanted.height / verticalDivisor};
  if (m_classes.subarrayKind == iidc_narrow_subarray_kind) rect.width = std::max(rect.width, iidc_narrow_min_width);
  if (line) {
    rect.top = 0;
    rect.height = current_int(m_properties, prop_index::sensor_mode_line_bundle_height);
  } else if (has_usbformat()) {
    subarraylimits limits{};
    if (get_binned_subarraylimits(limits, hb, vb).succeeded()) {
      align_axis(rect.left, rect.width, limits.h_position, limits.h_size);
      align_axis(rect.top, rect.height, limits.v_position, limits.v_size);
    }
  }
  return true;
}

bool viewiidc::calc_splitview_rect(iidc_split_rect& rect) {
  int32_t hb = 1;
  int32_t vb = 1;
  get_currentbinning(hb, vb);
  if (subarray_mode() != k_subarrayOn) {
    // Without the bridge's image size for the binning there is no frame to read out.
    const std::optional<std::pair<int32_t, int32_t>> size = get_bridge_imagesize(iidc_binning_key(hb, vb));
    if (!size) return false;
    rect = {.lefts = {0, 0}, .tops = {0, 0}, .width = size->first, .height = size->second};
    return true;
  }
  const zyra_property& hsize = property_at(prop_index::subarray_hsize);
  const zyra_property& vsize = property_at(prop_index::subarray_vsize);
  const int32_t width = hsize.get_int();
  const int32_t height = vsize.get_int();
  // A view's corner is its own copy's; a copy that does not take effect counts 0.
  const iidc_view_copies lefts = view_copies(iidc_view_copy::subarray_hpos);
  const iidc_view_copies tops = view_copies(iidc_view_copy::subarray_vpos);
  const auto view_value = [](const zyra_property* copy) {
    return copy != nullptr && copy->get_attribute().has(prop_attr::effective) ? copy->get_int() : 0;
  };
  for (int32_t view = 0; view < 2; ++view) {
    const int32_t left = view_value(lefts.of_view(view + 1));
    const int32_t top = view_value(tops.of_view(view + 1));
    if (int64_t{left} + width > hsize.get_max() || int64_t{top} + height > vsize.get_max()) return false;
    rect.lefts[static_cast<size_t>(view)] = left / hb;
    rect.tops[static_cast<size_t>(view)] = top / vb;
  }
  rect.width = width / hb;
  rect.height = height / vb;
  if (!has_usbformat()) return true;
  subarraylimits limits{};
  if (get_binned_subarraylimits(limits, hb, vb).failed()) return true;
  std::array<int32_t, 2> widths{rect.width, rect.width};
  std::array<int32_t, 2> heights{rect.height, rect.height};
  for (size_t view = 0; view < 2; ++view) {
    align_axis(rect.lefts[view], widths[view], limits.h_position, limits.h_size);
    align_axis(rect.tops[view], heights[view], limits.v_position, limits.v_size);
  }
  rect.width = std::max(widths[0], widths[1]);
  rect.height = std::max(heights[0], heights[1]);
  for (size_t view = 0; view < 2; ++view) {
    if (rect.lefts[view] + rect.width > limits.h_size.max) rect.lefts[view] = limits.h_size.max - rect.width;
    if (rect.tops[view] + rect.height > limits.v_size.max) rect.tops[view] = limits.v_size.max - rect.height;
  }
  return true;
}

iidc_view_copies viewiidc::view_copies(iidc_view_copy block) const {
  const auto first = static_cast<size_t>(block);
  return {.single = m_properties.view_copy(first),
          .both = m_properties.view_copy(first + 1),
          .first = m_properties.view_copy(first + 2),
          .second = m_properties.view_copy(first + 3)};
}

bool viewiidc::calc_view_region(const subarraylimits& limits, frameregion& readout, frameregion& acquisition,
                                int32_t view) {
  iidc_split_rect split;
  if (!calc_splitview_rect(split)) return false;
  readout = frameregion{};
  acquisition = frameregion{};
  const size_t which = view == 2 ? 1 : 0;
  readout.x = split.lefts[which];
  readout.y = split.tops[which];
  readout.width = split.width;
  readout.height = split.height;
  int32_t hb = 1;
  int32_t vb = 1;
  get_currentbinning(hb, vb);
  iidc_rect wanted;
  if (subarray_mode() == k_subarrayOn) {
    const auto own = [this, view](iidc_view_copy block, uint32_t index) {
      const zyra_property* copy = view != 0 ? view_copies(block).of_view(view) : nullptr;
      return copy != nullptr ? copy->get_int() : current_int(m_properties, index);
    };
    const int32_t hpos = own(iidc_view_copy::subarray_hpos, prop_index::subarray_hpos);
    const int32_t vpos = own(iidc_view_copy::subarray_vpos, prop_index::subarray_vpos);
    wanted = {.left = hpos / hb,
              .top = vpos / vb,
              .width = current_int(m_properties, prop_index::subarray_hsize) / hb,
              .height = current_int(m_properties, prop_index::subarray_vsize) / vb};
  } else {
    const std::optional<std::pair<int32_t, int32_t>> size = get_bridge_imagesize(iidc_binning_key(hb, vb));
    wanted = {.left = 0,
              .top = 0,
              .width = size ? size->first : readout.width,
              .height = size ? size->second : readout.height};
  }
  const auto axis = [](int32_t& rPos, int32_t& rSize, int32_t& aPos, int32_t& aSize, int32_t qPos, int32_t qSize,
                       const int_limits& positions, const int_limits& sizes) {
    if (positions.step != 0 && sizes.step != 0) {
      rPos = rPos / positions.step * positions.step;
      if (rSize % sizes.step != 0 || rPos + rSize < qPos + qSize) {
        rSize = (qPos + qSize - rPos + sizes.step - 1) / sizes.step * sizes.step;
      }
      if (rSize > sizes.max) {
        rPos = 0;
        rSize = sizes.max;
        aPos = qPos;
      } else {
        aPos = qPos - rPos;
      }
      aSize = qSize;
    } else {
      aPos = rPos;
      aSize = qSize;
      rPos = 0;
      rSize = sizes.max;
    }
  };
  axis(readout.x, readout.width, acquisition.x, acquisition.width, wanted.left, wanted.width, limits.h_position,
       limits.h_size);
  axis(readout.y, readout.height, acquisition.y, acquisition.height, wanted.top, wanted.height, limits.v_position,
       limits.v_size);
  imageformat format{};
  get_device_pixelformat(format).ignore();  // a camera that does not say its format reads as plain
  const uint32_t family = format.code >> k_familyShift;
  const bool laidOut = family == k_bundleRowsFamily || family == k_bundleStackFamily;
  if (laidOut) {
    int32_t extra = 0;
    m_grabber->get_frame_extrabytes(&extra).ignore();  // none when the bridge does not say
    readout.row_bytes = static_cast<int32_t>(imageformat_transfer_rowbytes(format, readout.width));
    readout.lines = acquisition.height;
    readout.leading_bytes = extra;
    readout.first_row_offset = (acquisition.y - acquisition.height + readout.height) * readout.row_bytes + extra;
    acquisition.row_bytes = static_cast<int32_t>(imageformat_transfer_rowbytes(format, acquisition.width));
    acquisition.lines = acquisition.height;
  }
  if (is_splitview()) {
    readout.height *= 2;
    if (laidOut) {
      readout.lines *= 2;
      const int32_t bundle = readable_int(m_properties, prop_index::framebundle_number).value_or(1);
      if (bundle >= 2) readout.height *= bundle;
    }
  }
  return true;
}

}  // namespace zyra
