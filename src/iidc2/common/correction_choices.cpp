/*
 * Turns capability words into value lists for four correction properties and later fills those
 * properties from the register map. publish_corrections builds each list with correction_choices
 * and hands it to offer_iidc2_choices, which sets the access and write rules. read_corrections
 * then refreshes the values, passing over each property that is not readable. The LUT mode has its
 * own reader, so it can be refreshed alone.
 */
#include "iidc2/common/correction_choices.h"

#include <bit>

#include "iidc2/common/attribute_words.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/property_publishing.h"

namespace zyra {
namespace {

constexpr int32_t k_lutModes = 2;
constexpr int32_t k_lutPages = 4;
constexpr int32_t k_defectModes = 2;
constexpr int32_t k_hotPixelLevels = 3;
constexpr uint32_t k_bankBits = 0xF;

}  // namespace

void offer_iidc2_choices(zyra_property& property, const std::vector<int32_t>& values, bool idleOnly) {
  publish_list(property, values,
               {.attributes = iidc2_attr::read_write,
                .access = idleOnly ? capture_access::not_capturing : capture_access::kept,
                .write = host_write::with_choice});
}

// Bit v - 1 stands for value v, so caps 0b101 with count 3 gives {1, 3}, in rising order. Bits
// from `count` up are ignored, and `count` must not exceed 32 or the shift leaves the word.
std::vector<int32_t> correction_choices(uint32_t caps, int32_t count) {
  std::vector<int32_t> values;
  for (int32_t v = 1; v <= count; ++v) {
    if ((caps & (1u << (v - 1))) != 0) values.push_back(v);
  }
  return values;
}

void publish_corrections(const iidc2_corrections& properties, const iidc2_correction_caps& caps,
                         const iidc2_correction_row& row, int32_t hotPixelDefault) {
  if (caps.lutEnable.has_value()) {
    offer_iidc2_choices(properties.lutMode, correction_choices(*caps.lutEnable, k_lutModes), true);
    properties.lutMode.set_default(propvalue::intensity_lut_mode::through);
  }
  // Masked before the popcount below, because a set bit above the four banks would raise the
  // number of pages.
  const uint32_t banks = caps.banks & k_bankBits;
  // With banks 0b0101 the popcount is 2, so only values 1 and 2 are tried and the list is {1};
  // without pagesUpToBankCount it is {1, 3}.
  const std::vector<int32_t> pages =
      correction_choices(banks, row.pagesUpToBankCount ? std::popcount(banks) : k_lutPages);
  // This test needs lutMode to have been offered above first, since it asks for the state that
  // step leaves.
  if ((!row.pagesNeedLutMode || properties.lutMode.is_readable()) && !pages.empty()) {
    offer_iidc2_choices(properties.lutPage, pages, true);
    properties.lutPage.set_default(1);
  }
  const std::vector<int32_t> defect = correction_choices(caps.defect, k_defectModes);
  if (!defect.empty()) {
    offer_iidc2_choices(properties.defect, defect, row.levelsIdleOnly);
    properties.defect.set_default(propvalue::defect_correct_mode::on);
  }
  if (caps.whiteNoise.has_value()) {
    offer_iidc2_choices(properties.hotPixel, correction_choices(*caps.whiteNoise, k_hotPixelLevels),
                        row.levelsIdleOnly);
    properties.hotPixel.set_default(hotPixelDefault);
  }
}

void read_lut_mode(zyra_property& lutMode, iidc2regmap& map) {
  if (!lutMode.is_readable()) return;
  lutMode.set_value(map.get_lut_enable() == propvalue::intensity_lut_mode::page
                        ? propvalue::intensity_lut_mode::page
                        : propvalue::intensity_lut_mode::through,
                    0, true);
}

void read_corrections(const iidc2_corrections& properties, iidc2regmap& map) {
  read_lut_mode(properties.lutMode, map);
  if (properties.lutPage.is_readable()) {
    // An unreadable bank counts as page 1, and so does one out of range such as 0 or 5.
    const int32_t bank = map.get_lut_bank().value_or(1);
    properties.lutPage.set_value(bank >= 1 && bank <= k_lutPages ? bank : 1, 0, true);
  }
  if (properties.defect.is_readable()) {
    // An empty optional equals neither 1 nor 2, so a failed read leaves the property's value
    // alone.
    if (std::optional<int32_t> type = map.get_defect_pixel_correction(); type == 1 || type == 2) {
      properties.defect.set_value(*type, 0, true);
    }
  }
  if (properties.hotPixel.is_readable()) {
    // The lower bound also rejects a failed read: an empty optional compares less than any number,
    // so `type <= k_hotPixelLevels` alone would let it through to the dereference.
    if (std::optional<int32_t> type = map.get_white_noise_correction_level(); type >= 1 && type <= k_hotPixelLevels) {
      properties.hotPixel.set_value(*type, 0, true);
    }
  }
}

}  // namespace zyra
