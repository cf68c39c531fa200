// The binning choices an IIDC camera offers: the symmetric factors of its binning inquiry word,
// the vertical factors of the independent-binning models, or the digital binning a camera on the
// USB 3 bus is given by its options; and the legacy binning capability bits.
#include <vector>

#include "iidc/iidc_view.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/property_publishing.h"

namespace zyra {
namespace {

// Turns the camera's binning capabilities into the value lists and attributes the host sees. A
// nonzero m_digitalBinningSupport is decoded directly, with no camera read; otherwise the inquiry
// word is fetched through the grabber and gives the symmetric factors and, on independent-binning
// models, the vertical ones. Factor lists pass through offer, which decides whether the host may
// write the property. A call with full false publishes nothing and refreshes just m_binningCaps
// and the binning_code flag.
constexpr flags<prop_attr> k_choice = prop_attr::readable | prop_attr::needs_device;
constexpr flags<prop_attr> k_selectable = k_choice | prop_attr::writable;
constexpr flags<prop_attr> k_selectableUneven = k_selectable | prop_attr::irregular;

// Symmetric factors: one bit each, 1 to 32.
constexpr std::array<std::pair<uint32_t, int32_t>, 6> k_symmetric{
    {{0x1, 1}, {0x2, 2}, {0x4, 4}, {0x8, 8}, {0x10, 16}, {0x20, 32}}};
constexpr uint32_t k_everyVertical = 0x400000;
constexpr uint32_t k_powersVertical = 0x800000;
constexpr std::array<std::pair<uint32_t, int32_t>, 7> k_vertical{{{0x2000000, 2},
                                                                  {0x4000000, 4},
                                                                  {0x8000000, 8},
                                                                  {0x10000000, 16},
                                                                  {0x20000000, 32},
                                                                  {0x40000000, 64},
                                                                  {0x80000000, 128}}};
constexpr int32_t k_largestVertical = 2048;
constexpr int32_t k_digitalFactorBits = 10;
constexpr int32_t k_verticalHalfShift = 16;
constexpr int32_t k_digitalMethod = 5;

// A choice needs at least two values: an empty or one-entry list gets k_choice, which is not
// writable, whatever the caller passes as several.
void offer(zyra_property& property, const std::vector<int32_t>& values, flags<prop_attr> several) {
  property.set_attribute(values.size() > 1 ? several : k_choice);
  property.clear_accessflags();
  property.set_valuelist(values);
}

}  // namespace

result viewiidc::update_binning_choices(bool full) {
  // Cleared before the first return, so the digital path and a failed read both leave no
  // capability bits from an earlier call.
  m_binningCaps = 0;
  if (m_digitalBinningSupport != 0) {
    if (!full) return ZYRA_OK;
    zyra_property& binning = property_at(prop_index::binning);
    binning.clear_accessflags();
    binning.set_attribute(k_choice);
    // With digital binning the ordinary binning property stays at the single value 1 and cannot be
    // written.
    binning.set_valuelist(std::array<int32_t, 1>{1});
    zyra_property& method = property_at(prop_index::digitalbinning_method);
    method.set_attribute(k_choice);
    method.add_modevalue(k_digitalMethod);
    const auto support = static_cast<uint32_t>(m_digitalBinningSupport);
    std::vector<int32_t> horizontal;
    std::vector<int32_t> vertical;
    for (int32_t k = 0; k < k_digitalFactorBits; ++k) {
      // Bits 0 to 9 hold the horizontal factors and bits 16 to 25 the vertical ones. A support
      // word of 0x00030005 gives horizontal {1, 4} and vertical {1, 2}.
      if ((support & (1u << k)) != 0) horizontal.push_back(1 << k);
      if ((support & (1u << (k + k_verticalHalfShift))) != 0) vertical.push_back(1 << k);
    }
    const auto digital = [this](uint32_t index, const std::vector<int32_t>& values, flags<prop_attr> several) {
      zyra_property& property = property_at(index);
      offer(property, values, several);
      // The value is set to 1 during opening only; a later update replaces the lists and leaves
      // the current factor alone.
      if (m_opening) {
        property.set_default(1);
        property.set_value(1);
      }
    };
    if (!horizontal.empty()) digital(prop_index::digitalbinning_horz, horizontal, k_selectableUneven);
    if (!vertical.empty()) digital(prop_index::digitalbinning_vert, vertical, k_selectable);
    return ZYRA_OK;
  }
  int32_t word = 0;
  const result read = m_grabber->get_item20070e2(&word);
  if (read.failed()) return read;
  const auto inquiry = static_cast<uint32_t>(word);
  std::vector<int32_t> binnings;
  for (const auto& [bit, factor] : k_symmetric) {
    if ((inquiry & bit) == 0) continue;
    binnings.push_back(factor);
    // Each factor is a power of two and so serves as its own capability bit. An inquiry of 0x0B
    // offers {1, 2, 8} and gives 0x0A, since factor 1 is not recorded.
    if (factor > 1) m_binningCaps |= static_cast<uint32_t>(factor);
  }
  const bool independent = m_viewModelFlags2.has(iidc_view_flag2::independent_binning);
  // Must stay ahead of the test of full, because a partial update has to set this flag too.
  if (!independent && (inquiry & (k_everyVertical | k_powersVertical)) != 0) {
    m_viewModelFlags2.set(iidc_view_flag2::binning_code);
  }
  if (!full) return read;
  if (binnings.empty()) binnings.push_back(1);
  offer(property_at(prop_index::binning), binnings, k_selectable);
  if (!independent) return read;
  std::vector<int32_t> horizontal;
  std::vector<int32_t> vertical;
  // The bits have an order of precedence: this one offers every factor from 2 to 2048, the next
  // the eleven powers of two in that range, and the single-factor bits count only when both are
  // clear.
  if ((inquiry & k_everyVertical) != 0) {
    horizontal = {1};
    for (int32_t factor = 2; factor <= k_largestVertical; ++factor) vertical.push_back(factor);
  } else if ((inquiry & k_powersVertical) != 0) {
    horizontal = {1};
    for (int32_t factor = 2; factor <= k_largestVertical; factor *= 2) vertical.push_back(factor);
  } else {
    for (const auto& [bit, factor] : k_vertical) {
      if ((inquiry & bit) == 0) continue;
      vertical.push_back(factor);
      horizontal = {1};
    }
  }
  zyra_property& mode = property_at(prop_index::binning_independent);
  mode.set_attribute(k_selectable);
  mode.clear_accessflags();
  mode.add_modevalue(1);
  mode.add_modevalue(2);
  offer(property_at(prop_index::binning_horz), horizontal, k_selectable);
  offer(property_at(prop_index::binning_vert), vertical, k_selectable);
  return read;
}

}  // namespace zyra
