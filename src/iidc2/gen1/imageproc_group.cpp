// The image processing group: the camera's intensity lookup table, its defect and hot-pixel
// correction and, on the one model that averages frames, IMAGEOP MODE and IMAGEOP FRAMES. What the
// properties offer and show is read in a full refresh; later refreshes only follow which of them
// count.
#include <algorithm>
#include <vector>

#include "base/whole_number.h"
#include "iidc2/common/attribute_words.h"
#include "iidc2/common/correction_choices.h"
#include "iidc2/gen1/view.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/property_publishing.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

constexpr int32_t k_averagingOn = 3;  // the processing method's averaging bit set
constexpr int32_t k_averagingOff = 1;
constexpr int32_t k_framesLimit = 65535;
constexpr uint32_t k_dipswHotPixelShift = 4;
constexpr uint32_t k_dipswHotPixelMask = 0x7;

}  // namespace

result viewiidc2::get_lut_enable_caps(uint32_t& mask) {
  if (m_quirkBits.has(iidc2_quirk::fixed_capabilities)) return ZYRAERR_NOTSUPPORT;
  mask = m_regmap->get_lut_enable_caps().value_or(0) & 0x3;
  return mask != 0 ? result{ZYRA_OK} : result{ZYRAERR_NOTSUPPORT};
}

result viewiidc2::get_whitenoise_level_caps(uint32_t& mask) {
  if (m_quirkBits.has(iidc2_quirk::fixed_capabilities)) return ZYRAERR_NOTSUPPORT;
  mask = m_regmap->get_white_noise_correction_level_caps().value_or(0) & 0x7;
  return mask != 0 ? result{ZYRA_OK} : result{ZYRAERR_NOTSUPPORT};
}

result viewiidc2::set_imageop_mode(int32_t mode) {
  const int32_t type = mode == propvalue::imageop_mode::frame_averaging ? k_averagingOn : k_averagingOff;
  return m_regmap->set_processing_method(type) ? result{ZYRA_OK} : result{ZYRAERR_CAMERAWRITEFAIL};
}

result viewiidc2::set_imageop_frames(int32_t frames) {
  return m_regmap->set_averaging_number(frames) ? result{ZYRA_OK} : result{ZYRAERR_CAMERAWRITEFAIL};
}

void viewiidc2::publish_imageproc() {
  if (m_quirkBits.has(iidc2_quirk::w50215) && m_regmap->get_processing_method_support()) {
    zyra_property& mode = property_at(prop_index::imageop_mode);
    const std::vector<int32_t> modes = {propvalue::imageop_mode::through, propvalue::imageop_mode::frame_averaging};
    publish_list(mode, modes, {.attributes = iidc2_attr::device_choice, .access = capture_access::not_capturing});
    if (std::optional<iidc2rangeinfo> range = m_regmap->get_averaging_number_range()) {
      const double lo = std::min(range->minimum, range->maximum);
      const double hi = std::max(range->minimum, range->maximum);
      std::vector<int32_t> frames;
      for (int32_t n = 1; n < k_framesLimit; n *= 2) {
        if (n >= lo && n <= hi) frames.push_back(n);
      }
      zyra_property& p = property_at(prop_index::imageop_frames);
      offer_iidc2_choices(p, frames, false);
      p.set_default(std::clamp(range->value, lo, hi));
    }
  }
  iidc2_correction_caps caps{
      .banks = m_regmap->get_lut_bank_caps().value_or(0),
      .defect = m_regmap->get_defect_pixel_correction_caps().value_or(0),
  };
  uint32_t lutCaps = 0;
  if (get_lut_enable_caps(lutCaps).succeeded()) caps.lutEnable = lutCaps;
  uint32_t noise = 0;
  if (get_whitenoise_level_caps(noise).succeeded()) caps.whiteNoise = noise;
  const uint32_t dipsw = (static_cast<uint32_t>(m_softwareDipsw) >> k_dipswHotPixelShift) & k_dipswHotPixelMask;
  const int32_t hotPixelDefault = dipsw == 1   ? propvalue::hot_pixel_correct_level::minimum
                                  : dipsw == 2 ? propvalue::hot_pixel_correct_level::aggressive
                                               : propvalue::hot_pixel_correct_level::standard;
  publish_corrections(corrections(), caps, {}, hotPixelDefault);
}

iidc2_corrections viewiidc2::corrections() {
  return {.lutMode = property_at(prop_index::intensity_lut_mode),
          .lutPage = property_at(prop_index::intensity_lut_page),
          .defect = property_at(prop_index::defect_correct_mode),
          .hotPixel = property_at(prop_index::hot_pixel_correct_level)};
}

void viewiidc2::read_imageproc() {
  if (m_quirkBits.has(iidc2_quirk::w50215)) {
    if (std::optional<int32_t> method = m_regmap->get_processing_method()) {
      property_at(prop_index::imageop_mode)
          .set_value(
              *method == k_averagingOn ? propvalue::imageop_mode::frame_averaging : propvalue::imageop_mode::through, 0,
              true);
    }
    if (std::optional<double> frames = m_regmap->get_averaging_number()) {
      property_at(prop_index::imageop_frames).set_value(*frames, 0, true);
    }
  }
  read_corrections(corrections(), *m_regmap);
}

result viewiidc2::update_imageproc_group(const group_changes& changes) {
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  if (!values && !attributes) return ZYRA_OK;
  if (m_opening && attributes) publish_imageproc();
  if (m_opening && values) read_imageproc();
  property_at(prop_index::intensity_lut_page)
      .set_effective(value_of(prop_index::intensity_lut_mode) == propvalue::intensity_lut_mode::page);
  property_at(prop_index::hot_pixel_correct_level)
      .set_effective(value_of(prop_index::defect_correct_mode) == propvalue::defect_correct_mode::on);
  if (m_quirkBits.has(iidc2_quirk::w50215)) {
    property_at(prop_index::imageop_frames)
        .set_effective(value_of(prop_index::imageop_mode) == propvalue::imageop_mode::frame_averaging);
  }
  return ZYRA_OK;
}

}  // namespace zyra
