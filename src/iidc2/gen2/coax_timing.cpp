// The coaxial view's own answers to the camera operations of the groups: what older firmware
// hides, and the timing that the early cameras of the Z50159 family leave to the driver, which
// works it out from the line period.
#include "iidc2/gen2/coax_view.h"
#include "viewcore/property_ids.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

// HIGH DYNAMIC RANGE MODE as the map's switch types.
constexpr int32_t k_hdrOff = 1;
// Capability bits a restricted camera withdraws while high dynamic range is off.
constexpr uint32_t k_hdrOnlyPixelFormat = 0x8;
constexpr uint32_t k_hdrOnlyPixelSize = 0x10000;
constexpr uint32_t k_pixelSizeBits = 0x15100;
// LUT ENABLE's on value, and HIGH DYNAMIC RANGE MODE's off value, as capability bits.
constexpr uint32_t k_lutOnBit = 0x2;
constexpr uint32_t k_hdrOffBit = 0x1;
constexpr int32_t k_pixelMono16 = 4;
// The early cameras wait two lines before an exposure, and read four lines at a time with two
// more lines at the end.
constexpr double k_earlyDelayLines = 2;
constexpr int32_t k_earlyLinesPerRead = 4;
constexpr int32_t k_earlyReadoutExtraLines = 2;

}  // namespace

bool viewiidc2coax::hdr_reads_off() {
  const std::optional<int32_t> mode = m_regmap->get_high_dynamic_range_mode();
  return mode.has_value() && *mode == k_hdrOff;
}

result viewiidc2coax::get_pixelformat_caps(uint32_t& caps) {
  caps = m_regmap->get_pixel_format_caps();
  if (caps == 0) return translate_error(ZYRAERR_NOTSUPPORT);
  if (m_featureQuirks.has(coax_feature_quirk::hdr_limits_pixels) && hdr_reads_off()) caps &= ~k_hdrOnlyPixelFormat;
  return ZYRA_OK;
}

result viewiidc2coax::get_pixelsize_caps(uint32_t& caps) {
  caps = supported_values(feature_id::pixel_size).value_or(0) & k_pixelSizeBits;
  if (m_featureQuirks.has(coax_feature_quirk::hdr_limits_pixels) && hdr_reads_off()) caps &= ~k_hdrOnlyPixelSize;
  return ZYRA_OK;
}

result viewiidc2coax::get_coolerfan_caps(uint32_t& caps) {
  if (m_featureQuirks.has(coax_feature_quirk::no_cooler_fan)) return ZYRAERR_NOTSUPPORT;
  return viewiidc2base::get_coolerfan_caps(caps);
}

// With high dynamic range off, a camera with the switch offers no LUT; an unreadable switch
// counts as off.
result viewiidc2coax::get_lutenable_caps(uint32_t& caps) {
  if (m_featureQuirks.has(coax_feature_quirk::no_lut)) return ZYRAERR_NOTSUPPORT;
  if (const result offered = viewiidc2base::get_lutenable_caps(caps); offered.failed()) return offered;
  if (m_featureQuirks.has(coax_feature_quirk::hdr_firmware) &&
      m_regmap->get_high_dynamic_range_mode().value_or(k_hdrOff) == k_hdrOff) {
    caps &= ~k_lutOnBit;
  }
  return ZYRA_OK;
}

// 16-bit pixels keep high dynamic range on.
result viewiidc2coax::get_hdrmode_caps(uint32_t& caps) {
  if (m_featureQuirks.has(coax_feature_quirk::no_hdr)) return ZYRAERR_NOTSUPPORT;
  if (const result offered = viewiidc2base::get_hdrmode_caps(caps); offered.failed()) return offered;
  if (m_featureQuirks.has(coax_feature_quirk::hdr_firmware) && m_regmap->get_pixel_format() == k_pixelMono16) {
    caps &= ~k_hdrOffBit;
  }
  return ZYRA_OK;
}

bool viewiidc2coax::has_lut() { return !m_featureQuirks.has(coax_feature_quirk::no_lut) && viewiidc2base::has_lut(); }

bool viewiidc2coax::has_conversion_factor() {
  return !m_featureQuirks.has(coax_feature_quirk::no_conversion) && viewiidc2base::has_conversion_factor();
}

bool viewiidc2coax::has_conversion_factor2() {
  return !m_featureQuirks.has(coax_feature_quirk::no_conversion) && viewiidc2base::has_conversion_factor2();
}

bool viewiidc2coax::get_exposuredelay(double& seconds) {
  if (viewiidc2base::get_exposuredelay(seconds)) return true;
  if (get_cameratype() != gen2_camera_type::z50159_early) return false;
  seconds = k_earlyDelayLines * get_frameinterval_scale();
  return true;
}

// The early cameras read the lines of the device subarray four at a time.
bool viewiidc2coax::get_sensor_readout_time(double& seconds) {
  if (viewiidc2base::get_sensor_readout_time(seconds)) return true;
  if (get_cameratype() != gen2_camera_type::z50159_early) return false;
  std::array<int32_t, 4> subarray{};
  if (!get_device_subarray(subarray)) return false;
  int32_t horizontal = 1;
  int32_t vertical = 1;
  get_currentbinning(horizontal, vertical);
  const int64_t lines = int64_t{subarray[3]} * vertical / k_earlyLinesPerRead + k_earlyReadoutExtraLines;
  seconds = static_cast<double>(lines) * get_frameinterval_scale();
  return true;
}

bool viewiidc2coax::get_lineperiod_divisor(double& divisor) {
  if (m_regmap->has(feature_id::line_period)) return viewiidc2base::get_lineperiod_divisor(divisor);
  if (get_cameratype() != gen2_camera_type::z50159_early) return false;
  iidc2feature* exposure = m_regmap->feature(feature_id::exposure_time);
  if (exposure == nullptr || !exposure->present()) return false;
  m_regmap->reload(*exposure);
  const numeric_cache* cache = std::get_if<numeric_cache>(&exposure->cache);
  if (cache == nullptr) return false;
  divisor = cache->scale.denominator;
  return true;
}

// A line or TDI frame lasts its bundle of lines.
bool viewiidc2coax::get_frame_interval(double& seconds) {
  if (is_sensormode_line() || is_sensormode_tdi()) {
    const zyra_property& bundle = property_at(prop_index::sensor_mode_line_bundle_height);
    double line = 0;
    if (!bundle.is_readable() || !get_lineinterval(line)) return false;
    seconds = bundle.get_value() * line;
    return true;
  }
  return viewiidc2base::get_frame_interval(seconds);
}

}  // namespace zyra
