// The image format selector and binning: the formats a camera offers, and the binning that each
// format starts from after the map is loaded.
#include <cmath>

#include "base/whole_number.h"
#include "iidc2/regmap/register_map.h"

namespace zyra {

namespace {

// Types 1 to 9 of the image format selector.
constexpr std::array<uint32_t, 9> format_values = {0, 16, 17, 18, 19, 20, 21, 22, 65};
// Formats whose binning is left alone when the map resets it.
constexpr int32_t format_keeping_binning = 5;

// The smallest factor a binning feature offers: its smaller limit, scaled unless a step is set.
int32_t minimum_factor(const iidc2feature& entry) {
  const numeric_cache* cache = std::get_if<numeric_cache>(&entry.cache);
  if (cache == nullptr) return 1;
  const numeric_scale& scale = cache->scale;
  const double factor = scale.stepOverride >= 1 ? 1.0 : scale.scale;
  return truncated_int(std::min(scale.limitA * factor, scale.limitB * factor));
}

}  // namespace

bool iidc2regmap::set_image_format(int32_t type) {
  return set_choice({.id = feature_id::image_format_selector, .values = format_values}, type);
}

std::optional<int32_t> iidc2regmap::get_image_format() {
  return get_choice({.id = feature_id::image_format_selector, .values = format_values});
}

uint32_t iidc2regmap::get_image_format_caps() {
  reload(feature_id::image_format_selector);
  if (!has(feature_id::image_format_selector)) return 0;
  uint32_t mask = 0;
  for (size_t i = 0; i < format_values.size(); ++i) {
    if (allows(feature_id::image_format_selector, format_values[i])) mask |= 1u << i;
  }
  return mask;
}

std::optional<std::array<int32_t, 2>> iidc2regmap::get_binning() {
  std::optional<double> horizontal = get_real(*feature(feature_id::binning_horizontal));
  std::optional<double> vertical = get_real(*feature(feature_id::binning_vertical));
  if (!horizontal || !vertical) return std::nullopt;
  return std::array{truncated_int(*horizontal), truncated_int(*vertical)};
}

// Either factor that reached the camera goes back when the pair cannot be committed, or when the
// other factor could not be written: the camera never keeps half a binning.
bool iidc2regmap::set_binning(int32_t horizontal, int32_t vertical) {
  std::optional<std::array<int32_t, 2>> before = get_binning();
  if (before && (*before)[0] == horizontal && (*before)[1] == vertical) return true;
  iidc2feature& hfeature = *feature(feature_id::binning_horizontal);
  iidc2feature& vfeature = *feature(feature_id::binning_vertical);
  const bool writeH = !before || (*before)[0] != horizontal;
  const bool writeV = !before || (*before)[1] != vertical;
  const bool wroteH = writeH && set_real(hfeature, horizontal);
  const bool wroteV = writeV && set_real(vfeature, vertical);
  const bool allWritten = wroteH == writeH && wroteV == writeV;
  if ((wroteH || wroteV) && allWritten && apply_image_format()) return true;
  if (before && wroteH) set_real(hfeature, (*before)[0]);
  if (before && wroteV) set_real(vfeature, (*before)[1]);
  apply_image_format();
  return false;
}

bool iidc2regmap::reset_binning_all_formats() {
  if (!has(feature_id::binning_horizontal) || !has(feature_id::binning_vertical)) return false;
  const int32_t minH = minimum_factor(*feature(feature_id::binning_horizontal));
  const int32_t minV = minimum_factor(*feature(feature_id::binning_vertical));
  const uint32_t formats = get_image_format_caps();
  const std::optional<int32_t> current = get_image_format();
  bool selected = false;
  for (int32_t type = 1; type <= static_cast<int32_t>(format_values.size()); ++type) {
    if (type == format_keeping_binning || (formats & (1u << (type - 1))) == 0) continue;
    if (!set_image_format(type)) continue;
    selected = true;
    set_binning(minH, minV);
  }
  if (selected && current) {
    set_image_format(*current);
  } else if (!selected) {
    set_binning(minH, minV);
  }
  for (auto [id, minimum] : {std::pair{feature_id::binning_horizontal, minH}, {feature_id::binning_vertical, minV}}) {
    iidc2feature& entry = *feature(id);
    if (entry.has(inquiry_bit::current_value)) {
      if (numeric_cache* cache = std::get_if<numeric_cache>(&entry.cache)) cache->value = minimum;
    }
  }
  return true;
}

}  // namespace zyra
