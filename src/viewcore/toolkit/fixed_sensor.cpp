#include "viewcore/toolkit/fixed_sensor.h"

#include <algorithm>
#include <array>

#include "viewcore/device_values.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"

namespace zyra {
namespace {

constexpr std::array<int32_t, 4> k_plainMonoBits{8, 10, 12, 14};
constexpr int32_t k_widestMonoBits = 16;

const zyra_property& property_at(const property_table& properties, uint32_t index) { return *properties.device(index); }

int32_t int_value(const property_table& properties, uint32_t index) { return property_at(properties, index).get_int(); }

int_limits axis_limits(const zyra_property& property) {
  const int32_t min = truncated_int(property.get_min());
  const int32_t max = truncated_int(property.get_max());
  const int32_t step = truncated_int(property.get_step());
  if (min == max) return {.min = min, .max = max, .step = 0};
  return {.min = min, .max = max, .step = step == 0 ? 1 : step};
}

bool lies_within(const frameregion& inner, int32_t width, int32_t height) {
  return inner.x + inner.width <= width && inner.y + inner.height <= height;
}

bool non_negative(const frameregion& region) {
  return region.x >= 0 && region.y >= 0 && region.width >= 0 && region.height >= 0;
}

// Only the rectangle: what else a region holds is the grabber's.
frameregion rectangle(int32_t x, int32_t y, int32_t width, int32_t height) {
  frameregion region{};
  region.x = x;
  region.y = y;
  region.width = width;
  region.height = height;
  return region;
}

}  // namespace

binning_pair binning_value(const property_table& properties) {
  const int32_t binning = int_value(properties, prop_index::binning);
  return {.horizontal = binning, .vertical = binning};
}

void scale_by_binning(subarraylimits& limits, binning_pair binning) {
  const auto scale = [](int_limits& axis, int32_t factor) {
    axis = {.min = axis.min * factor, .max = axis.max * factor, .step = axis.step * factor};
  };
  scale(limits.h_position, binning.horizontal);
  scale(limits.h_size, binning.horizontal);
  scale(limits.v_position, binning.vertical);
  scale(limits.v_size, binning.vertical);
}

void widen_to_unit(subarraylimits& limits, int32_t unit, bool rowsToCut) {
  const auto widen = [unit](int_limits& position, int_limits& size) {
    position = {.min = 0, .max = size.max - unit, .step = unit};
    size.min = unit;
    size.step = unit;
  };
  const auto needs_unit = [unit](const int_limits& position, const int_limits& size, bool unstepped) {
    return (unstepped && (position.step == 0 || size.step == 0)) || position.step > unit || size.step > unit;
  };
  if (needs_unit(limits.h_position, limits.h_size, true)) widen(limits.h_position, limits.h_size);
  if (needs_unit(limits.v_position, limits.v_size, rowsToCut)) widen(limits.v_position, limits.v_size);
}

bool is_subarray_on(const property_table& properties) {
  return int_value(properties, prop_index::subarray_mode) == propvalue::off_on::on;
}

subarray_rect subarray_values(const property_table& properties) {
  return {.hpos = int_value(properties, prop_index::subarray_hpos),
          .vpos = int_value(properties, prop_index::subarray_vpos),
          .hsize = int_value(properties, prop_index::subarray_hsize),
          .vsize = int_value(properties, prop_index::subarray_vsize)};
}

void subarray_property_limits(const property_table& properties, subarraylimits& limits) {
  limits = subarraylimits{};
  limits.h_position = axis_limits(property_at(properties, prop_index::subarray_hpos));
  limits.v_position = axis_limits(property_at(properties, prop_index::subarray_vpos));
  limits.h_size = axis_limits(property_at(properties, prop_index::subarray_hsize));
  limits.v_size = axis_limits(property_at(properties, prop_index::subarray_vsize));
}

bool fixed_sensor_regions(const fixed_sensor& sensor, const property_table& properties, binning_pair binning,
                          const subarraylimits& limits, frameregion& full, frameregion& region) {
  // A binning below 1 would divide by zero; no frame has such a size.
  if (binning.horizontal < 1 || binning.vertical < 1) return false;
  const frameregion wholeFrame = rectangle(0, 0, sensor.width / binning.horizontal, sensor.height / binning.vertical);
  frameregion acquired = wholeFrame;
  if (is_subarray_on(properties)) {
    const subarray_rect subarray = subarray_values(properties);
    if (subarray.hsize > limits.h_size.max || subarray.vsize > limits.v_size.max) return false;
    acquired = rectangle(subarray.hpos / binning.horizontal, subarray.vpos / binning.vertical,
                         subarray.hsize / binning.horizontal, subarray.vsize / binning.vertical);
  }
  if (!non_negative(wholeFrame) || !non_negative(acquired)) return false;
  if (!lies_within(wholeFrame, limits.h_size.max / binning.horizontal, limits.v_size.max / binning.vertical)) {
    return false;
  }
  if (!lies_within(acquired, wholeFrame.width, wholeFrame.height)) return false;
  full = wholeFrame;
  region = acquired;
  return true;
}

imageformat fixed_sensor_pixelformat(const fixed_sensor& sensor) {
  imageformat format{};
  const bool plain =
      std::find(k_plainMonoBits.begin(), k_plainMonoBits.end(), sensor.bitDepth) != k_plainMonoBits.end();
  format.code = static_cast<uint32_t>(plain ? sensor.bitDepth : k_widestMonoBits);
  return format;
}

}  // namespace zyra
