// The multi-line sensor of the USB 3 line cameras: it reads a band of lines, from a top line and
// of a height the model offers, and accumulates or averages them into one.
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include "base/whole_number.h"
#include "iidc2/common/attribute_words.h"
#include "linesensor/gen2iidc2/usb_line_view.h"
#include "viewcore/device_values.h"

namespace zyra {
namespace {

namespace pi = prop_index;

// MULTI LINE SENSOR READOUT MODE: register 0 accumulates (1), 1 averages (2).
constexpr std::array<uint32_t, 2> k_readoutModes = {0, 1};
// These are bits of the capability mask, while the two values below are the choice numbers that
// the property shows: mask 0x3 offers 1 and 2, mask 0x2 only 2.
constexpr uint32_t k_accumulateCap = 0x1;
constexpr uint32_t k_averageCap = 0x2;
constexpr int32_t k_accumulate = 1;
constexpr int32_t k_average = 2;
// No list grows past this many heights, whatever the camera's range.
constexpr size_t k_maxHeights = 1024;
// The elements a property id can name: no more bands are shown, whatever the camera counts.
constexpr uint32_t k_maxBands = 15;

constexpr choice_feature k_readoutModeChoice{.id = feature_id::multi_line_sensor_readout_mode,
                                             .values = k_readoutModes};

// The caller passes at least one value. A single value makes the property read-only, since there
// is nothing to choose.
void offer(zyra_property& property, const std::vector<int32_t>& values) {
  property.set_attribute(values.size() > 1 ? iidc2_attr::read_write : iidc2_attr::readable);
  property.clear_accessflags();
  property.set_valuelist(values);
}

}  // namespace

// Attribute changes rebuild what the host may choose, and value changes read the camera's present
// settings. The attribute half runs first because the value half skips a top or height that is not
// readable yet.
void viewxline2usb::update_multi_line_sensor(const group_changes& changes) {
  zyra_property* mode = m_properties.device(pi::multi_line_sensor_readout_mode);
  zyra_property* top = m_properties.device(pi::multi_line_sensor_top);
  zyra_property* height = m_properties.device(pi::multi_line_sensor_height);
  if (mode == nullptr) return;
  const bool attributes = !changes.attributes.none();
  // The mode list is built while the view opens; later attribute changes go on to the top and
  // height alone.
  if (attributes && m_opening && m_regmap->has(feature_id::multi_line_sensor_readout_mode)) {
    const uint32_t caps = m_regmap->get_choice_caps(k_readoutModeChoice).value_or(0);
    std::vector<int32_t> modes;
    if ((caps & k_accumulateCap) != 0) modes.push_back(k_accumulate);
    if ((caps & k_averageCap) != 0) modes.push_back(k_average);
    if (!modes.empty()) offer(*mode, modes);
  }
  // Top and height are followed only while the readout mode is readable, so the mode has to be
  // published before this test.
  if (!mode->is_readable()) return;
  if (attributes) {
    if (top != nullptr && m_regmap->has(feature_id::array_of_multi_line_sensor_top)) {
      publish_band_tops(*top);
    } else if (top != nullptr) {
      if (const std::optional<iidc2rangeinfo> range = m_regmap->get_range(feature_id::multi_line_sensor_top)) {
        // A range of a single line, or one without a step, offers no choice: the top is then shown
        // read-only, with step 1 in place of the camera's.
        if (range->minimum != range->maximum && range->step != 0) {
          top->set_attribute(iidc2_attr::read_write);
          top->set_range(range->minimum, range->maximum, range->step);
          // std::clamp needs its lower bound not above its upper one, and the inner std::max keeps
          // that true even for a reversed range.
          top->set_default(std::clamp(range->value, range->minimum, std::max(range->minimum, range->maximum)));
        } else {
          top->set_attribute(iidc2_attr::readable);
          top->set_range(range->minimum, range->maximum, 1);
        }
      }
    }
    const std::optional<iidc2rangeinfo> range = m_regmap->get_range(feature_id::multi_line_sensor_height);
    // A sensor with an array of heights gets no height list here.
    if (height != nullptr && range && !m_regmap->has(feature_id::array_of_multi_line_sensor_height)) {
      // The heights are whole multiples of the camera's step; a step that truncates to 0 gives none.
      const double step = range->step;
      const int64_t lowest = std::abs(step) >= 1 ? static_cast<int64_t>(range->minimum / step) : 0;
      const int64_t highest = std::abs(step) >= 1 ? static_cast<int64_t>(range->maximum / step) : -1;
      // A binning that is not readable sets no condition on the heights, and one below 1 counts as
      // 1, which also keeps the remainder below from dividing by zero.
      const std::optional<double> binning = readable_value(m_properties, pi::binning);
      const int64_t factor = binning && *binning >= 1 ? static_cast<int64_t>(*binning) : 1;
      std::vector<int32_t> heights;
      for (const double candidate : m_multiLineHeights) {
        const auto k = static_cast<int64_t>(candidate);
        // The candidates count steps, not lines. With a range of 2 to 16, step 2 and binning 2,
        // the limits are 1 and 8; of the candidates 1, 2 and 8 the first fails the binning test,
        // and the others become heights of 4 and 16 lines.
        if (k < lowest || k > highest || (binning && k % factor != 0)) continue;
        if (heights.size() >= k_maxHeights) break;
        heights.push_back(static_cast<int32_t>(static_cast<double>(k) * step));
      }
      std::sort(heights.begin(), heights.end());
      // std::unique drops only neighbouring duplicates, so the sort has to come first.
      heights.erase(std::unique(heights.begin(), heights.end()), heights.end());
      // The old list goes first, because an empty result sets no new one and would otherwise leave
      // heights that no longer apply.
      height->clear_valuelist();
      height->set_attribute(heights.size() > 1 ? iidc2_attr::read_write : iidc2_attr::readable);
      height->clear_accessflags();
      if (!heights.empty()) height->set_valuelist(heights);
      height->set_default(std::clamp(range->value, range->minimum, std::max(range->minimum, range->maximum)));
    }
  }
  if (!changes.values.none()) {
    // Type 1 is shown as accumulating and any other type as averaging; a failed read leaves the
    // shown mode alone.
    if (const std::optional<int32_t> type = m_regmap->get_choice(k_readoutModeChoice))
      mode->set_value(*type == 1 ? k_accumulate : k_average, 0, true);
    if (top != nullptr && top->is_readable()) {
      // A top with elements was published as fixed bands, so its values come from the array and
      // not from the single register.
      if (!top->has_elements()) {
        if (const std::optional<double> value = m_regmap->get_value(feature_id::multi_line_sensor_top))
          top->set_value(*value, 0, true);
      } else {
        read_band_tops(*top);
      }
    }
    if (height != nullptr && height->is_readable())
      if (const std::optional<double> value = m_regmap->get_value(feature_id::multi_line_sensor_height))
        height->set_value(*value, 0, true);
  }
}

// A sensor of fixed bands shows the top line of each as an element, read-only.
void viewxline2usb::publish_band_tops(zyra_property& top) {
  const std::optional<iidc2rangeinfo> range = m_regmap->get_multi_line_top_array_range();
  if (!range) return;
  // A camera that gives no count is shown with one band.
  const uint32_t bands = m_regmap->get_multi_line_top_array_count().value_or(1);
  top.set_attribute(iidc2_attr::readable);
  top.set_elementcount(static_cast<int32_t>(std::min<uint32_t>(bands, k_maxBands)));
  top.clear_accessflags();
  top.set_range(range->minimum, range->maximum, range->step);
  top.set_default(range->value);
}

// The first two bands: the first entry of the array's first and second row.
void viewxline2usb::read_band_tops(zyra_property& top) {
  // Property elements count from 1 while the array's rows count from 0, so row 0 goes to element 1
  // and row 1 to element 2.
  constexpr int32_t k_firstBand = 1;
  constexpr int32_t k_secondBand = 2;
  if (const std::optional<double> first = m_regmap->get_multi_line_top_element(0, 0))
    top.set_value(*first, k_firstBand, true);
  if (const std::optional<double> second = m_regmap->get_multi_line_top_element(1, 0))
    top.set_value(*second, k_secondBand, true);
}

// The camera is written, but the property itself is not: raising the sensor mode group marks the
// change, and update_multi_line_sensor shows what the camera then holds.
result viewxline2usb::write_other_sensormode_property(zyra_property& property, double value) {
  if (&property == m_properties.device(pi::multi_line_sensor_readout_mode)) {
    const int32_t wanted = truncated_int(value);
    if (wanted != k_accumulate && wanted != k_average) return ZYRAERR_INVALIDPARAM;
    if (!m_regmap->set_choice(k_readoutModeChoice, wanted == k_accumulate ? 1 : 2)) return ZYRAERR_INVALIDPARAM;
    m_changes.raise(prop_group::sensor_mode);
    return ZYRA_OK;
  }
  std::optional<feature_id> id;
  if (&property == m_properties.device(pi::multi_line_sensor_top)) id = feature_id::multi_line_sensor_top;
  if (&property == m_properties.device(pi::multi_line_sensor_height)) id = feature_id::multi_line_sensor_height;
  // A property that is neither the mode, the top nor the height gets the view's general answer.
  if (!id) return other_sensormode_answer();
  // Written as a negated comparison, the test refuses NaN as well as negative values.
  if (!m_regmap->has(*id) || !(value >= 0)) return ZYRAERR_INVALIDVALUE;
  // Fractions are cut off before the write, so 12.7 goes to the camera as 12.
  if (!m_regmap->set_value(*id, std::trunc(value))) return ZYRAERR_INVALIDVALUE;
  m_changes.raise(prop_group::sensor_mode);
  return ZYRA_OK;
}

}  // namespace zyra
