// The image processing group: the camera's intensity lookup table, its defect and hot-pixel
// correction and, on the one model that averages frames, IMAGEOP MODE and IMAGEOP FRAMES. What the
// properties offer and show is read in a full refresh; later refreshes only follow which of them
// count.
#include <algorithm>
#include <bit>
#include <vector>

#include "base/whole_number.h"
#include "iidc2/common/attribute_words.h"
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

// Values 1, 2, ... for the set bits of a capability word, up to `count` of them.
std::vector<int32_t> choices_of(uint32_t caps, int32_t count) {
  std::vector<int32_t> values;
  for (int32_t v = 1; v <= count; ++v) {
    if ((caps & (1u << (v - 1))) != 0) values.push_back(v);
  }
  return values;
}

void offer_choices(zyra_property& property, const std::vector<int32_t>& values, bool clearBusy) {
  publish_list(property, values,
               {.attributes = iidc2_attr::read_write,
                .access = clearBusy ? capture_access::not_capturing : capture_access::kept,
                .write = host_write::with_choice});
}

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
      offer_choices(p, frames, false);
      p.set_default(std::clamp(range->value, lo, hi));
    }
  }
  zyra_property& lut = property_at(prop_index::intensity_lut_mode);
  uint32_t lutCaps = 0;
  if (get_lut_enable_caps(lutCaps).succeeded()) {
    offer_choices(lut, choices_of(lutCaps, 2), true);
    lut.set_default(propvalue::intensity_lut_mode::through);
  }
  const uint32_t banks = m_regmap->get_lut_bank_caps().value_or(0) & 0xF;
  if (lut.is_readable() && banks != 0) {
    // Pages 1 to the number of banks, each where its bank is offered.
    zyra_property& page = property_at(prop_index::intensity_lut_page);
    offer_choices(page, choices_of(banks, std::popcount(banks)), true);
    page.set_default(1);
  }
  const uint32_t defect = m_regmap->get_defect_pixel_correction_caps().value_or(0) & 0x3;
  if (defect != 0) {
    zyra_property& p = property_at(prop_index::defect_correct_mode);
    offer_choices(p, choices_of(defect, 2), false);
    p.set_default(propvalue::defect_correct_mode::on);
  }
  uint32_t noise = 0;
  if (get_whitenoise_level_caps(noise).succeeded()) {
    zyra_property& p = property_at(prop_index::hot_pixel_correct_level);
    offer_choices(p, choices_of(noise, 3), false);
    const uint32_t dipsw = (static_cast<uint32_t>(m_softwareDipsw) >> k_dipswHotPixelShift) & k_dipswHotPixelMask;
    p.set_default(dipsw == 1   ? propvalue::hot_pixel_correct_level::minimum
                  : dipsw == 2 ? propvalue::hot_pixel_correct_level::aggressive
                               : propvalue::hot_pixel_correct_level::standard);
  }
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
  if (is_readable(prop_index::intensity_lut_mode)) {
    property_at(prop_index::intensity_lut_mode)
        .set_value(m_regmap->get_lut_enable() == 2 ? propvalue::intensity_lut_mode::page
                                                   : propvalue::intensity_lut_mode::through,
                   0, true);
  }
  if (is_readable(prop_index::intensity_lut_page)) {
    const int32_t bank = m_regmap->get_lut_bank().value_or(1);
    property_at(prop_index::intensity_lut_page).set_value(bank >= 1 && bank <= 4 ? bank : 1, 0, true);
  }
  if (is_readable(prop_index::defect_correct_mode)) {
    if (std::optional<int32_t> type = m_regmap->get_defect_pixel_correction(); type == 1 || type == 2) {
      property_at(prop_index::defect_correct_mode).set_value(*type, 0, true);
    }
  }
  if (is_readable(prop_index::hot_pixel_correct_level)) {
    if (std::optional<int32_t> type = m_regmap->get_white_noise_correction_level(); type >= 1 && type <= 3) {
      property_at(prop_index::hot_pixel_correct_level).set_value(*type, 0, true);
    }
  }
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
