// The device side of data reduction and image processing: the grabber view's setters of the data
// reduction and image processing groups reach the camera's COMPRESSION MODE, EXTRACTION MODE, LUT
// ENABLE, LUT BANK SELECTOR, DEFECT PIXEL CORRECTION CONTROL and WHITE NOISE CORRECTION LEVEL
// through these operations. The model that extracts by regions has a data reduction updater of
// its own.
#include "iidc2/common/attribute_words.h"
#include "iidc2/common/camera_data_requests.h"
#include "iidc2/gen1/view.h"
#include "viewcore/grab_setters.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/property_publishing.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

// The capability words of the two modes, as types: bit 0 off, bit 1 on.
constexpr uint32_t k_modeCaps = 0x3;
constexpr uint32_t k_sixteenBitSamples = 0x10;
constexpr uint32_t k_sampleMask = 0x7F;

constexpr int32_t k_off = propvalue::off_on::off;
constexpr int32_t k_on = propvalue::off_on::on;
constexpr int32_t k_lutPages = 4;

}  // namespace

// ---- Support ----

std::optional<uint32_t> viewiidc2::get_extraction_caps() {
  if (m_quirkBits.has(iidc2_quirk::fixed_capabilities)) return std::nullopt;
  const uint32_t caps = m_regmap->get_extraction_mode_caps().value_or(0) & k_modeCaps;
  if (caps == 0) return std::nullopt;
  return caps;
}

std::optional<uint32_t> viewiidc2::get_compression_caps() {
  if (m_quirkBits.has(iidc2_quirk::fixed_capabilities)) return std::nullopt;
  const uint32_t caps = m_regmap->get_compression_mode_caps().value_or(0) & k_modeCaps;
  if (caps == 0) return std::nullopt;
  return caps;
}

bool viewiidc2::get_datareduction_support(uint32_t& bits) {
  bits = iidc2_datareduction_support(get_extraction_caps(), get_compression_caps());
  return bits != 0;
}

// Extraction works on 16-bit samples, and on a subarray no lower than the camera needs.
bool viewiidc2::is_extraction_usable() {
  uint32_t support = 0;
  get_datareduction_support(support);
  if ((support & static_cast<uint32_t>(datareduction_support::extraction)) == 0) return false;
  imageformat format;
  if (get_device_pixelformat(format).failed() || (format.code & k_sampleMask) != k_sixteenBitSamples) return false;
  const bool subarray = value_of(prop_index::subarray_mode) == propvalue::off_on::on;
  if (m_quirkBits.has(iidc2_quirk::early_firmware)) return !subarray;
  if (m_extractionMinVsize > 0 && subarray) {
    const int32_t least = is_multiview() ? m_extractionMinVsize : 2 * m_extractionMinVsize;
    if (value_of(prop_index::subarray_vsize) < least) return false;
  }
  return true;
}

// ---- Modes ----

int32_t viewiidc2::get_extraction_mode() {
  if (!is_readable(prop_index::extraction_mode)) return 0;
  return m_regmap->get_extraction_mode().value_or(0);
}

int32_t viewiidc2::get_compression_mode() {
  if (!is_readable(prop_index::compression_mode)) return 0;
  return m_regmap->get_compression_mode().value_or(0);
}

result viewiidc2::set_extraction_mode(int32_t mode) {
  if (!property_at(prop_index::extraction_mode).is_writable()) return ZYRAERR_NOTWRITABLE;
  if (mode != k_off && mode != k_on) return ZYRAERR_INVALIDPARAM;
  if (!m_regmap->set_extraction_mode(mode)) return ZYRAERR_INVALIDPARAM;
  if (mode == k_on) ZYRA_TRY(switch_off_framebundle());
  return ZYRA_OK;
}

result viewiidc2::set_compression_mode(int32_t mode) {
  if (!property_at(prop_index::compression_mode).is_writable()) return ZYRAERR_NOTWRITABLE;
  if (mode != k_off && mode != k_on) return ZYRAERR_INVALIDPARAM;
  if (!m_regmap->set_compression_mode(mode)) return ZYRAERR_CAMERAWRITEFAIL;
  if (mode == k_on) ZYRA_TRY(switch_off_framebundle());
  return ZYRA_OK;
}

// The model that extracts by regions offers EXTRACTION MODE whenever the camera supports it.
result viewiidc2::update_datareduction(bool values, bool attributes) {
  if (!m_quirkBits.has(iidc2_quirk::region_extraction)) return viewgrab::update_datareduction(values, attributes);
  zyra_property& extraction = property_at(prop_index::extraction_mode);
  uint32_t support = 0;
  if (m_opening && attributes && get_datareduction_support(support)) {
    const int32_t choices[] = {k_off, k_on};
    publish_list(extraction, choices,
                 {.attributes = iidc2_attr::device_fixed, .access = capture_access::none, .effective = true});
  }
  if (values && extraction.is_readable()) extraction.set_value(get_extraction_mode(), 0, true);
  return ZYRA_OK;
}

// ---- Image processing ----

result viewiidc2::set_intensitylut(zyra_property* property, double value) {
  if (property == nullptr) return ZYRAERR_INVALIDPROPERTY;
  if (!property->is_writable()) return ZYRAERR_NOTWRITABLE;
  if (!property->is_validvalue(value)) return ZYRAERR_INVALIDVALUE;
  const auto type = static_cast<int32_t>(value);
  if (property == &property_at(prop_index::intensity_lut_mode)) {
    if (type != propvalue::intensity_lut_mode::through && type != propvalue::intensity_lut_mode::page) {
      return ZYRAERR_INVALIDVALUE;
    }
    // THROUGH switches the LUT off, PAGE on.
    if (!m_regmap->set_lut_enable(type, no_timeout)) return ZYRAERR_CAMERAWRITEFAIL;
  } else if (property == &property_at(prop_index::intensity_lut_page)) {
    if (type < 1 || type > k_lutPages) return ZYRAERR_INVALIDVALUE;
    if (!m_regmap->set_lut_bank(type)) return ZYRAERR_CAMERAWRITEFAIL;
  } else {
    return ZYRAERR_INVALIDPROPERTY;
  }
  property->set_value(value, 0, true);
  return ZYRA_OK;
}

result viewiidc2::set_defectcorrect_mode(int32_t value) {
  zyra_property& mode = property_at(prop_index::defect_correct_mode);
  if (!mode.is_writable()) return ZYRAERR_NOTWRITABLE;
  if (!mode.is_validvalue(value)) return ZYRAERR_INVALIDPARAM;
  if (value != propvalue::defect_correct_mode::off && value != propvalue::defect_correct_mode::on) {
    return ZYRAERR_INVALIDVALUE;
  }
  if (!m_regmap->set_defect_pixel_correction(value)) return ZYRAERR_CAMERAWRITEFAIL;
  mode.set_value(value, 0, true);
  return ZYRA_OK;
}

// STANDARD, MINIMUM and AGGRESSIVE are the camera's levels 0, 1 and 2.
result viewiidc2::set_hotpixelcorrect_level(int32_t value) {
  zyra_property& level = property_at(prop_index::hot_pixel_correct_level);
  if (!level.is_writable()) return ZYRAERR_NOTWRITABLE;
  if (!level.is_validvalue(value)) return ZYRAERR_INVALIDPARAM;
  if (value < propvalue::hot_pixel_correct_level::standard || value > propvalue::hot_pixel_correct_level::aggressive) {
    return ZYRAERR_INVALIDVALUE;
  }
  if (!m_regmap->set_white_noise_correction_level(value)) return ZYRAERR_CAMERAWRITEFAIL;
  return ZYRA_OK;
}

}  // namespace zyra
