// What an IIDC frame looks like to the capture machinery: the subarray limits of a binning, the
// full frame and acquisition regions, the pixel format of the camera's colour coding, and the
// image geometry the view records.
#include <algorithm>

#include "frames/image_format.h"
#include "iidc/iidc_view.h"
#include "viewcore/device_values.h"
#include "viewcore/legacy_tables.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

// Format codes of the IIDC colour codings; the codings with a "depth" take the depth part.
struct coding_format {
  int32_t coding;
  uint32_t code;
  bool withDepth;
};
constexpr std::array<coding_format, 11> k_codingFormats{{{0, 0x0008, false},
                                                         {2, 0x0010, false},
                                                         {4, 0x8008, false},
                                                         {6, 0x8300, true},
                                                         {11, 0x320C, false},
                                                         {128, 0x4300, true},
                                                         {129, 0x4700, true},
                                                         {130, 0x720C, false},
                                                         {131, 0x760C, false},
                                                         {132, 0x4008, false},
                                                         {133, 0x4408, false}}};
constexpr uint32_t k_otherCodingFormat = 0x0300;
constexpr uint32_t k_bundleCopyMode = 0x70000000;
// The device format's flag for rows that come in pairs.
constexpr uint32_t k_pairedRowsFlag = 0x2;

// The formats whose frames the grabber lays out itself (bundles, packed rows): the top nibble of
// the code is 5, 7, 0xD or 0xF.
bool is_packed_family(uint32_t code) {
  const uint32_t family = code >> 28;
  return family == 0x5 || family == 0x7 || family == 0xD || family == 0xF;
}

uint32_t depth_part(int32_t bits) {
  switch (bits) {
    case 8:
      return 0x08;
    case 10:
      return 0x0A;
    case 12:
      return 0x0C;
    case 14:
      return 0x0E;
    default:
      return 0x10;
  }
}

// A whole-frame axis: nothing to move, one size.
void fix_axis(int_limits& position, int_limits& size, int32_t whole) {
  position = {.min = 0, .max = 0, .step = 0};
  size = {.min = whole, .max = whole, .step = 0};
}

void multiply_axis(int_limits& limits, int32_t factor) {
  limits.min *= factor;
  limits.max *= factor;
  limits.step *= factor;
}

}  // namespace

namespace {

// The data type each IIDC colour coding delivers; the codings no row names carry 8-bit samples.
struct coding_datatype {
  int32_t coding;
  uint32_t datatype;
};
constexpr std::array<coding_datatype, 9> k_codingDatatypes{{{2, legacy_datatype::yuv422},
                                                            {4, legacy_datatype::rgb24},
                                                            {5, legacy_datatype::mono16},
                                                            {128, legacy_datatype::mono16},
                                                            {129, legacy_datatype::mono16},
                                                            {6, legacy_datatype::rgb48},
                                                            {11, legacy_datatype::packed12},
                                                            {130, legacy_datatype::packed12},
                                                            {131, legacy_datatype::packed12}}};

}  // namespace

int32_t iidc_colorcoding_to_flag(int32_t coding) {
  for (const coding_datatype& row : k_codingDatatypes) {
    if (row.coding == coding) return static_cast<int32_t>(row.datatype);
  }
  return static_cast<int32_t>(legacy_datatype::mono8);
}

int32_t viewiidc::colour_coding() {
  int32_t coding = 0;
  return m_grabber->get_item2007253(&coding).succeeded() ? coding : -1;
}

bool viewiidc::is_colorcoding_12bit() {
  const int32_t coding = colour_coding();
  return coding >= 0 && iidc_colorcoding_to_flag(coding) == 4;
}

void viewiidc::get_currentbinning(int32_t& horizontal, int32_t& vertical) {
  constexpr int32_t k_independentOn = 2;
  constexpr int32_t k_fullResolutionMode = 15;
  constexpr int32_t k_codeBase = 100;
  if (readable_equals(m_properties, prop_index::binning_independent, k_independentOn)) {
    horizontal = current_int(m_properties, prop_index::binning_horz);
    vertical = current_int(m_properties, prop_index::binning_vert);
  } else if (readable_equals(m_properties, prop_index::sensor_mode, k_fullResolutionMode)) {
    horizontal = vertical = 1;
  } else {
    const int32_t binning = current_int(m_properties, prop_index::binning);
    horizontal = binning >= k_codeBase ? binning / k_codeBase : binning;
    vertical = binning >= k_codeBase ? binning % k_codeBase : binning;
  }
  horizontal = std::max(horizontal, 1);
  vertical = std::max(vertical, 1);
}

int32_t viewiidc::current_binning_key() {
  int32_t horizontal = 1;
  int32_t vertical = 1;
  get_currentbinning(horizontal, vertical);
  return iidc_binning_key(horizontal, vertical);
}

std::optional<std::pair<int32_t, int32_t>> viewiidc::get_bridge_imagesize(int32_t key) {
  std::array<int32_t, 6> values{};
  if (m_grabber->getblock_item2007032(key, &values).failed()) return std::nullopt;
  return std::pair{values[0], values[1]};
}

result viewiidc::get_binned_subarraylimits(subarraylimits& limits, int32_t horizontal, int32_t vertical) {
  limits = subarraylimits{};
  if (vertical == 0 && horizontal != 0) return ZYRAERR_UNREACH;
  if (horizontal == 0 && vertical == 0) get_currentbinning(horizontal, vertical);
  if (horizontal < 1 || vertical < 1) return ZYRAERR_UNREACH;
  std::array<int32_t, 6> values{};
  ZYRA_TRY(m_grabber->getblock_item2007032(iidc_binning_key(horizontal, vertical), &values));
  const int32_t width = values[0];
  const int32_t height = values[1];
  const auto axis = [](int_limits& position, int_limits& size, int32_t whole, int32_t positionStep, int32_t sizeStep,
                       bool fixed) {
    if (fixed || positionStep >= whole || sizeStep >= whole) {
      fix_axis(position, size, whole);
    } else {
      position = {.min = 0, .max = whole - sizeStep, .step = positionStep};
      size = {.min = sizeStep, .max = whole, .step = sizeStep};
    }
    size.max = whole;
  };
  const bool fixed = m_modelFlags4.has(iidc_model_flag4::whole_frame_only);
  axis(limits.h_position, limits.h_size, width, values[2], values[4], fixed);
  axis(limits.v_position, limits.v_size, height, values[3], values[5], fixed);
  return ZYRA_OK;
}

result viewiidc::get_subarray_limits(subarraylimits& limits, int32_t& horizontal, int32_t& vertical) {
  limits = subarraylimits{};
  if (horizontal == 0 && vertical == 0) get_currentbinning(horizontal, vertical);
  ZYRA_TRY(get_binned_subarraylimits(limits, horizontal, vertical));
  const int32_t verticalFactor = (m_modelVariant != 0 && horizontal != vertical) ? 1 : vertical;
  multiply_axis(limits.h_position, horizontal);
  multiply_axis(limits.h_size, horizontal);
  multiply_axis(limits.v_position, verticalFactor);
  multiply_axis(limits.v_size, verticalFactor);
  if (m_tapLayout != 0) {
    for (int_limits* axis : {&limits.h_position, &limits.v_position, &limits.h_size, &limits.v_size}) {
      axis->min /= 2;
      axis->max /= 2;
      axis->step /= 2;
    }
    if ((m_tapLayout & iidc_tap_layout::exchanged) != 0) {
      constexpr int32_t k_exchangedWidth = 320;
      constexpr int32_t k_exchangedHeight = 256;
      limits.h_size = {.min = k_exchangedWidth, .max = k_exchangedWidth, .step = k_exchangedWidth};
      limits.v_size = {.min = k_exchangedHeight, .max = k_exchangedHeight, .step = k_exchangedHeight};
    }
  }
  imageformat format{};
  get_device_pixelformat(format).ignore();  // a camera that does not say its format has no such flag
  const bool pairedRows = (format.flags & k_pairedRowsFlag) != 0;
  const std::optional<int32_t> digitalH = readable_int(m_properties, prop_index::digitalbinning_horz);
  const std::optional<int32_t> digitalV = readable_int(m_properties, prop_index::digitalbinning_vert);
  const int32_t binningMax = static_cast<int32_t>(property_at(prop_index::binning).get_max());
  const auto digital = [](int_limits& position, int_limits& size, int32_t factor, bool byDigital) {
    factor = std::max(factor, 1);
    position = {.min = 0, .max = size.max - factor, .step = byDigital ? 1 : factor};
    size.min = factor;
    size.step = factor;
  };
  const int32_t factorH = digitalH.value_or(binningMax);
  if (limits.h_position.step == 0 || limits.h_size.step == 0 || (has_usbformat() && factorH > limits.h_size.step) ||
      digitalH.has_value()) {
    digital(limits.h_position, limits.h_size, factorH, digitalH.has_value());
    if (pairedRows) fix_axis(limits.h_position, limits.h_size, limits.h_size.max);
  }
  const int32_t factorV = digitalV.value_or(binningMax);
  if (digitalV.has_value() || (has_usbformat() && factorV > limits.v_size.step) ||
      (vertical > 1 && (limits.v_position.step == 0 || limits.v_size.step == 0))) {
    digital(limits.v_position, limits.v_size, factorV, digitalV.has_value());
    if (pairedRows) {
      constexpr int32_t k_rowPair = 2;
      limits.v_position = {.min = 0, .max = limits.v_size.max - k_rowPair, .step = k_rowPair};
      limits.v_size.min = limits.v_size.step = k_rowPair;
    }
  }
  return ZYRA_OK;
}

// A coding the camera does not say gives code 0 and the bridge's answer: a capture is not set up,
// and no size is worked out, for a format nobody knows.
result viewiidc::get_device_pixelformat(imageformat& format) {
  format = imageformat{};
  int32_t coding = 0;
  ZYRA_TRY(m_grabber->get_item2007253(&coding));
  int32_t bits = 0;
  m_grabber->get_bits_per_channel(&bits).ignore();  // without it the depth part says 16 bits
  auto row = std::find_if(k_codingFormats.begin(), k_codingFormats.end(),
                          [coding](const coding_format& entry) { return entry.coding == coding; });
  uint32_t code = row != k_codingFormats.end() ? row->code : k_otherCodingFormat;
  if (row == k_codingFormats.end() || row->withDepth) code += depth_part(bits);
  if (m_modelFlags.has(iidc_model_flag::frame_bundles) &&
      readable_equals(m_properties, prop_index::framebundle_mode, 2)) {
    code += k_bundleCopyMode;
  }
  format.code = code;
  // With digital binning the grabber bins the frames it copies: it is told the method and factors.
  if (readable_value(m_properties, prop_index::digitalbinning_method)) {
    format.grabber_value =
        current_int(m_properties, prop_index::digitalbinning_method) == propvalue::digitalbinning_method::addition ? 1
                                                                                                                   : 0;
    format.short_value_a =
        static_cast<int16_t>(readable_int(m_properties, prop_index::digitalbinning_horz).value_or(1));
    format.short_value_b =
        static_cast<int16_t>(readable_int(m_properties, prop_index::digitalbinning_vert).value_or(1));
  }
  // The grabber turns the frames it copies as the host asked.
  const imageformat device = format;
  return apply_orientation_to_format(format, device);
}

// Aligns the readout region of one axis to the camera's steps so that it covers the acquisition;
// without steps, or past the largest size, the camera reads the whole axis.
void align_readout(int32_t& position, int32_t& size, int32_t acquisitionStart, int32_t acquisitionSize,
                   const int_limits& positions, const int_limits& sizes) {
  if (positions.step <= 0 || sizes.step <= 0) {
    position = 0;
    size = sizes.max;
    return;
  }
  if (position % positions.step != 0) position = position / positions.step * positions.step;
  const int64_t end = int64_t{acquisitionStart} + acquisitionSize;
  if (size % sizes.step != 0 || position + size < end) {
    const int64_t wanted = end - position;
    size = static_cast<int32_t>((wanted + sizes.step - 1) / sizes.step * sizes.step);
  }
  if (size > sizes.max || int64_t{position} + size > sizes.max) {
    position = 0;
    size = sizes.max;
  }
}

namespace {

// The part of the readout the host asked for, in binned pixels: its subarray divided by the
// binning, in the taps' coordinates on a two-tap camera. In corner readout the camera reads its
// subarray from the top right corner, whatever the positions say: the image is what it reads.
frameregion requested_region(viewiidc& view, const iidc_rect& rect, int32_t hb, int32_t vb) {
  const auto bins_up = [](int32_t pixels, int32_t bin) { return (pixels + bin - 1) / bin; };
  const bool corner = view.is_sensormode_cornerreadout();
  const bool unevenVariant = view.m_modelVariant != 0 && hb != vb;
  frameregion region{};
  region.x = corner ? rect.left : current_int(view.m_properties, prop_index::subarray_hpos) / hb;
  region.y = corner ? rect.top : current_int(view.m_properties, prop_index::subarray_vpos) / vb;
  region.width = current_int(view.m_properties, prop_index::subarray_hsize) / hb;
  const int32_t vsize = current_int(view.m_properties, prop_index::subarray_vsize);
  region.height = unevenVariant ? bins_up(vsize, vb) : vsize / vb;
  if (view.m_tapLayout != 0) {
    iidc_to_tap_coordinates(view.m_tapLayout, region.x, region.y, region.width, region.height);
  }
  return region;
}

}  // namespace

namespace {

constexpr int32_t k_subarrayOn = 2;

// What the host asked to acquire, in binned pixels and before the camera's steps: the whole image
// the bridge gives for the binning with SUBARRAY MODE off, else the subarray; the line modes read
// their bundle of lines. None without the bridge's size.
std::optional<frameregion> wanted_acquisition(viewiidc& view, const iidc_rect& rect, int32_t hb, int32_t vb) {
  frameregion region{};
  if (readable_int(view.m_properties, prop_index::subarray_mode).value_or(1) != k_subarrayOn) {
    const std::optional<std::pair<int32_t, int32_t>> size = view.get_bridge_imagesize(iidc_binning_key(hb, vb));
    if (!size) return std::nullopt;
    region.width = size->first;
    region.height = size->second;
    if ((view.m_tapLayout & iidc_tap_layout::exchanged) != 0) {
      // The whole image in the taps' coordinates: what the camera sends.
      region.width = static_cast<int32_t>(view.property_at(prop_index::subarray_hsize).get_max());
      region.height = static_cast<int32_t>(view.property_at(prop_index::subarray_vsize).get_max());
      iidc_to_tap_coordinates(view.m_tapLayout, region.x, region.y, region.width, region.height);
    }
  } else {
    region = requested_region(view, rect, hb, vb);
  }
  if (view.is_sensormode_line() || view.is_sensormode_tdi()) {
    region.height = current_int(view.m_properties, prop_index::sensor_mode_line_bundle_height);
    region.y = 0;
  }
  return region;
}

// The acquisition in the units of the digital binning that has values.
void divide_by_digital_binning(const property_table& table, frameregion& region) {
  if (const std::optional<int32_t> digital = readable_int(table, prop_index::digitalbinning_horz);
      digital && *digital > 0) {
    region.x /= *digital;
    region.width /= *digital;
  }
  if (const std::optional<int32_t> digital = readable_int(table, prop_index::digitalbinning_vert);
      digital && *digital > 0) {
    region.y /= *digital;
    region.height /= *digital;
  }
}

// A two-tap camera reads its full region in the taps' shape: twice as wide and high, or, where
// the taps are exchanged, half as wide and twice as high; on shifted taps the acquisition lies
// half a region to the right. Answers the region the acquisition must lie in: with exchanged taps
// that is the region as the camera reads it.
frameregion lay_out_taps(uint16_t layout, frameregion& full, frameregion& region) {
  const frameregion read = full;
  if (layout == 0) return full;
  if ((layout & iidc_tap_layout::shifted) != 0) region.x += full.width / 2;
  const bool exchanged = (layout & iidc_tap_layout::exchanged) != 0;
  if (exchanged) {
    full.x /= 2;
    full.width /= 2;
  } else {
    full.x *= 2;
    full.width *= 2;
  }
  full.y *= 2;
  full.height *= 2;
  return exchanged ? read : full;
}

}  // namespace

bool viewiidc::calc_binned_regions(const subarraylimits& limits, frameregion& full, frameregion& region) {
  if (is_splitview() && readable_value(m_properties, prop_index::number_of_view)) {
    return calc_view_region(limits, full, region, 0);
  }
  iidc_rect rect;
  if (!calc_subarray_rect(rect)) return false;
  int32_t hb = 1;
  int32_t vb = 1;
  get_currentbinning(hb, vb);
  const std::optional<frameregion> wanted = wanted_acquisition(*this, rect, hb, vb);
  if (!wanted) return false;
  region = *wanted;
  full = frameregion{};
  full.x = rect.left;
  full.y = rect.top;
  full.width = rect.width;
  full.height = rect.height;
  align_readout(full.x, full.width, region.x, region.width, limits.h_position, limits.h_size);
  align_readout(full.y, full.height, region.y, region.height, limits.v_position, limits.v_size);
  region.x -= full.x;
  region.y -= full.y;
  divide_by_digital_binning(m_properties, region);
  imageformat format{};
  get_device_pixelformat(format).ignore();  // a camera that does not say its coding reads as plain
  if (is_packed_family(format.code)) {
    int32_t extra = 0;
    m_grabber->get_frame_extrabytes(&extra).ignore();  // none when the bridge does not say
    full.row_bytes = static_cast<int32_t>(imageformat_rowbytes(format, full.width));
    region.row_bytes = static_cast<int32_t>(imageformat_rowbytes(format, region.width));
    full.first_row_offset = extra;
    const int32_t bundle = readable_int(m_properties, prop_index::framebundle_number).value_or(1);
    if (bundle > 1) full.height *= bundle;
  }
  const frameregion outer = lay_out_taps(m_tapLayout, full, region);
  return region.width > 0 && region.height > 0 && full.width > 0 && full.height > 0 && region.x >= 0 && region.y >= 0 &&
         int64_t{region.x} + region.width <= outer.width && int64_t{region.y} + region.height <= outer.height;
}

result viewiidc::store_imageformat(const imageformat& format, const frameregion& full, const frameregion& region,
                                   int32_t header_bytes) {
  ZYRA_TRY(viewbase::store_imageformat(format, full, region, header_bytes));
  imageformat_cache& cache = m_imageFormatCache;
  const int64_t transferRow = imageformat_transfer_rowbytes(format, full.width);
  if (supports_userbuffers() || is_primarybuffer_mode()) {
    cache.buffer_row_bytes = static_cast<uint32_t>(transferRow);
    cache.buffer_frame_bytes = cache.transfer_frame_bytes;
    cache.buffer_top_offset =
        static_cast<uint32_t>(imageformat_transfer_rowbytes(format, region.x) + transferRow * region.y);
  } else {
    constexpr int32_t k_primaryWithHeaders = 3;
    if (readable_equals(m_properties, prop_index::primary_buffer_mode, k_primaryWithHeaders)) {
      cache.buffer_frame_bytes += static_cast<uint32_t>(std::max(header_bytes, 0));
    }
    cache.buffer_top_offset = 0;
  }
  if (is_packed_family(format.code)) {
    const int32_t bundle = std::max(readable_int(m_properties, prop_index::framebundle_number).value_or(1), 1);
    cache.image_frame_bytes *= static_cast<uint32_t>(bundle);
    cache.buffer_frame_bytes *= static_cast<uint32_t>(bundle);
  }
  m_storedViews = 0;
  if (is_splitview()) {
    const int32_t views = std::min(view_count(m_properties), 2);
    for (int32_t view = 0; view < views; ++view) {
      cache_view& entry = cache.views[view];
      entry = cache_view{};
      entry.driver_words[0] = format.code;
      entry.driver_words[1] = static_cast<uint32_t>(region.height);
      entry.row_bytes = cache.image_row_bytes;
      entry.frame_bytes = cache.image_row_bytes * static_cast<uint32_t>(region.height);
      entry.x = static_cast<uint32_t>(region.x);
      entry.y = static_cast<uint32_t>(region.y);
      entry.width = static_cast<uint32_t>(region.width);
      entry.height = static_cast<uint32_t>(region.height);
    }
    m_storedViews = 2;
  }
  return ZYRA_OK;
}

result viewiidc::build_view_regions(const subarraylimits& limits, const frameregion& full,
                                    std::span<frameregion, 2> views) {
  if (!is_splitview()) return viewgrab::build_view_regions(limits, full, views);
  for (int32_t view = 1; view <= 2; ++view) {
    frameregion readout{};
    if (!calc_view_region(limits, readout, views[static_cast<size_t>(view - 1)], view)) return ZYRAERR_INVALIDSUBARRAY;
  }
  return ZYRA_OK;
}

bool viewiidc::keeps_frames_indevice() {
  constexpr int32_t k_apiWithOwnFrames = 400;
  constexpr int32_t k_captureModeSweep = 5;
  if (m_apiLevel >= k_apiWithOwnFrames || readable_equals(m_properties, prop_index::capture_mode, k_captureModeSweep) ||
      needs_fullframe_readout() || (m_isZ6120 != 0 && is_sensormode_line()) ||
      m_frameTracking.has(frame_tracking::embedded_stamp)) {
    return false;
  }
  imageformat format{};
  constexpr uint32_t k_familyMask = 0xFC80;
  constexpr uint32_t k_colourFamily = 0x80;
  if (get_device_pixelformat(format).succeeded() && (format.code & k_familyMask) == k_colourFamily) return false;
  if (m_modelFlags.has(iidc_model_flag::colour_sensor) && m_datatype == 2 &&
      current_int(m_properties, prop_index::binning) == 1) {
    return false;
  }
  return true;
}

bool viewiidc::supports_userbuffers() {
  if (needs_fullframe_readout() || is_colorcoding_12bit()) return false;
  return m_userBuffers;
}

bool viewiidc::is_splitview() {
  constexpr int32_t k_splitView = 14;
  const std::optional<int32_t> mode = readable_int(m_properties, prop_index::sensor_mode);
  if (mode == k_splitView) return true;
  return mode == 1 && m_modelFlags2.has(iidc_model_flag2::two_views) &&
         m_modelFlags2.has(iidc_model_flag2::normal_as_splitview);
}

}  // namespace zyra
