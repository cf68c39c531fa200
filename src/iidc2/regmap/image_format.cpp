// The image format selector, binning and pixel format: the formats a camera offers, the factors and
// pixel types it takes, and the binning that each format starts from after the map is loaded.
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
  // A feature without a numeric cache has no limits to read, so factor 1, meaning no binning, is
  // assumed.
  if (cache == nullptr) return 1;
  const numeric_scale& scale = cache->scale;
  const double factor = scale.stepOverride >= 1 ? 1.0 : scale.scale;
  // The smaller product is taken after scaling, so limitA and limitB may come in either order.
  // Limits 4 and 1 with scale 2 give min(8, 2) = 2; with stepOverride at 1 or more they give 1.
  return truncated_int(std::min(scale.limitA * factor, scale.limitB * factor));
}

constexpr std::array<int32_t, 4> split_binning_value = {1, 2, 4, 8};
// Absorbs the rounding error of the floating-point division in offers_factor.
constexpr double whole_step_tolerance = 1e-9;

// A factor the range reaches from its minimum in whole steps.
bool offers_factor(const iidc2rangeinfo& range, int32_t factor) {
  if (factor < range.minimum || factor > range.maximum) return false;
  // Without a positive step only the minimum can be reached, and returning here also avoids a
  // division by zero.
  if (range.step <= 0) return factor == range.minimum;
  // With minimum 1 and step 2, factor 4 lies 1.5 steps away and is refused. With minimum 2 and
  // step 2, factor 8 lies exactly 3 steps away and is offered.
  const double steps = (factor - range.minimum) / range.step;
  return std::abs(steps - std::round(steps)) <= whole_step_tolerance;
}

constexpr std::array<uint32_t, 1> binning_method_values = {0};

// Pixel types 1 to 5: coding and size of each.
struct pixel_format_row {
  uint32_t coding;
  uint32_t size;
};
// Row i is pixel type i + 1, so the order is part of the interface: 14 bits is type 5, after 16
// bits as type 4. Types 2 and 3 share size 12 and differ only in coding, so size alone does not
// identify a type.
constexpr std::array<pixel_format_row, 5> pixel_formats = {{{0, 8}, {0, 12}, {2, 12}, {0, 16}, {0, 14}}};
// Bit n stands for size n: 0x100, 0x1000, 0x4000 and 0x10000 add up to 0x15100.
constexpr uint32_t pixel_sizes_in_use = 0x15100;  // sizes 8, 12, 14 and 16
// Bit 3 is type 4, the row with coding 0 and size 16.
constexpr uint32_t empty_pixel_caps = 0x8;        // a camera that says nothing gives 16 bits

}  // namespace

bool iidc2regmap::set_image_format(int32_t type) {
  return set_choice({.id = feature_id::image_format_selector, .values = format_values}, type);
}

std::optional<int32_t> iidc2regmap::get_image_format() {
  return get_choice({.id = feature_id::image_format_selector, .values = format_values});
}

// Answers bit (type - 1) for each format, so value 65 of type 9 sets bit 8. The reload comes first
// so that has and allows work on fresh data. An absent selector gives 0, which
// reset_binning_all_formats reads as no formats to visit.
uint32_t iidc2regmap::get_image_format_caps() {
  reload(feature_id::image_format_selector);
  if (!has(feature_id::image_format_selector)) return 0;
  uint32_t mask = 0;
  for (size_t i = 0; i < format_values.size(); ++i) {
    if (allows(feature_id::image_format_selector, format_values[i])) mask |= 1u << i;
  }
  return mask;
}

// Both factors or none: one failed read discards the other, so set_binning never compares against
// half a pair.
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
  // A pair that is already set succeeds with no write and no commit.
  if (before && (*before)[0] == horizontal && (*before)[1] == vertical) return true;
  iidc2feature& hfeature = *feature(feature_id::binning_horizontal);
  iidc2feature& vfeature = *feature(feature_id::binning_vertical);
  // Only the axis that changes is written. If the old pair could not be read, both are written,
  // and then there is nothing to restore on failure.
  const bool writeH = !before || (*before)[0] != horizontal;
  const bool writeV = !before || (*before)[1] != vertical;
  const bool wroteH = writeH && set_real(hfeature, horizontal);
  const bool wroteV = writeV && set_real(vfeature, vertical);
  // An axis that needed no write counts as done. Going from 1x1 to 2x1, writeV and wroteV are both
  // false and therefore match.
  const bool allWritten = wroteH == writeH && wroteV == writeV;
  if ((wroteH || wroteV) && allWritten && apply_image_format()) return true;
  if (before && wroteH) set_real(hfeature, (*before)[0]);
  if (before && wroteV) set_real(vfeature, (*before)[1]);
  // The factors written back need their own commit. Its result is not used, since the request has
  // failed either way.
  apply_image_format();
  return false;
}

// Returns false only when a binning feature is absent; the results of the single format and
// binning calls do not change the answer. It leaves the image format changed while it runs, so the
// format in use is remembered first and selected again at the end.
bool iidc2regmap::reset_binning_all_formats() {
  if (!has(feature_id::binning_horizontal) || !has(feature_id::binning_vertical)) return false;
  // Both minima are computed once, before the first format is selected, and then used for each
  // format in the loop.
  const int32_t minH = minimum_factor(*feature(feature_id::binning_horizontal));
  const int32_t minV = minimum_factor(*feature(feature_id::binning_vertical));
  const uint32_t formats = get_image_format_caps();
  const std::optional<int32_t> current = get_image_format();
  bool selected = false;
  for (int32_t type = 1; type <= static_cast<int32_t>(format_values.size()); ++type) {
    if (type == format_keeping_binning || (formats & (1u << (type - 1))) == 0) continue;
    // When the format cannot be selected the binning must be skipped too, or it would be applied
    // to whichever format is still active.
    if (!set_image_format(type)) continue;
    selected = true;
    set_binning(minH, minV);
  }
  if (selected && current) {
    set_image_format(*current);
  } else if (!selected) {
    // No format was selected, for example because the camera has no selector and the caps are 0,
    // so the current state is reset once.
    set_binning(minH, minV);
  }
  for (auto [id, minimum] : {std::pair{feature_id::binning_horizontal, minH}, {feature_id::binning_vertical, minV}}) {
    iidc2feature& entry = *feature(id);
    if (entry.has(inquiry_bit::current_value)) {
      // Changes the cached value only, with no camera write.
      if (numeric_cache* cache = std::get_if<numeric_cache>(&entry.cache)) cache->value = minimum;
    }
  }
  return true;
}

// One mask for each axis, horizontal first, where bit i stands for split_binning_value[i]. A range
// of 1 to 4 with step 1 gives 0x7 for factors 1, 2 and 4. An axis that is absent or has no range
// answers 1, so factor 1 is always on offer there.
std::array<uint32_t, 2> iidc2regmap::get_binning_caps() {
  std::array<uint32_t, 2> masks{};
  const std::array ids = {feature_id::binning_horizontal, feature_id::binning_vertical};
  for (size_t axis = 0; axis < ids.size(); ++axis) {
    reload(ids[axis]);
    std::optional<iidc2rangeinfo> range = has(ids[axis]) ? get_numeric_range(*feature(ids[axis])) : std::nullopt;
    if (!range) {
      masks[axis] = 1;
      continue;
    }
    for (size_t i = 0; i < split_binning_value.size(); ++i) {
      if (offers_factor(*range, split_binning_value[i])) masks[axis] |= 1u << i;
    }
  }
  return masks;
}

bool iidc2regmap::set_expanded_binning(int32_t factor) {
  std::optional<int32_t> current = get_expanded_binning();
  // A failed read compares unequal to the factor, so the write still goes ahead.
  if (current == factor) return true;
  return set_value(feature_id::expanded_binning_horizontal, factor) && apply_image_format();
}

std::optional<int32_t> iidc2regmap::get_expanded_binning() {
  std::optional<double> factor = get_value(feature_id::expanded_binning_horizontal);
  if (!factor) return std::nullopt;
  return truncated_int(*factor);
}

// Only factors 1 and 2 are tested, and the second word is always 0. An absent feature gives
// nullopt, while a present one without a range still answers factor 1.
std::optional<std::array<uint32_t, 2>> iidc2regmap::get_expanded_binning_caps() {
  constexpr size_t expanded_factors = 2;
  if (!has(feature_id::expanded_binning_horizontal)) return std::nullopt;
  std::optional<iidc2rangeinfo> range = get_range(feature_id::expanded_binning_horizontal);
  if (!range) return std::array<uint32_t, 2>{1, 0};
  uint32_t mask = 0;
  for (size_t i = 0; i < expanded_factors; ++i) {
    if (offers_factor(*range, split_binning_value[i])) mask |= 1u << i;
  }
  return std::array<uint32_t, 2>{mask, 0};
}

bool iidc2regmap::set_binning_method(int32_t type) {
  return set_choice({.id = feature_id::binning_horizontal_method, .values = binning_method_values}, type);
}

std::optional<int32_t> iidc2regmap::get_binning_method() {
  return get_choice({.id = feature_id::binning_horizontal_method, .values = binning_method_values});
}

std::optional<uint32_t> iidc2regmap::get_binning_method_support() {
  return get_choice_caps({.id = feature_id::binning_horizontal_method, .values = binning_method_values});
}

// Coding and size are committed together; what was read goes back when either cannot be taken.
bool iidc2regmap::set_pixel_format(int32_t type) {
  // The lower bound is tested first, so a negative type never reaches the cast to size_t.
  if (type < 1 || static_cast<size_t>(type) > pixel_formats.size()) return false;
  const pixel_format_row& row = pixel_formats[static_cast<size_t>(type - 1)];
  // Both old values are read before the first write, as the way back needs them.
  const std::optional<uint32_t> oldCoding = read_value(feature_id::pixel_coding);
  const std::optional<uint32_t> oldSize = read_value(feature_id::pixel_size);
  if (write_value(feature_id::pixel_coding, row.coding) && write_value(feature_id::pixel_size, row.size) &&
      apply_image_format()) {
    return true;
  }
  // Both values are written back even if only the coding had changed. The commit follows only when
  // both succeeded, so a mix of old and new is not applied.
  const bool codingBack = oldCoding && write_value(feature_id::pixel_coding, *oldCoding);
  const bool sizeBack = oldSize && write_value(feature_id::pixel_size, *oldSize);
  if (codingBack && sizeBack) apply_image_format();
  return false;
}

// Both values must match one row: coding 0 with size 14 is type 5, while coding 2 with size 8
// matches no row and gives nullopt.
std::optional<int32_t> iidc2regmap::get_pixel_format() {
  std::optional<uint32_t> coding = read_value(feature_id::pixel_coding);
  std::optional<uint32_t> size = read_value(feature_id::pixel_size);
  if (!coding || !size) return std::nullopt;
  for (size_t i = 0; i < pixel_formats.size(); ++i) {
    if (pixel_formats[i].coding == *coding && pixel_formats[i].size == *size) return static_cast<int32_t>(i + 1);
  }
  return std::nullopt;
}

// Bit (type - 1) for each pixel type whose coding and size the camera both allow.
uint32_t iidc2regmap::get_pixel_format_caps() {
  reload(feature_id::pixel_coding);
  reload(feature_id::pixel_size);
  if (!has(feature_id::pixel_coding) || !has(feature_id::pixel_size)) return empty_pixel_caps;
  uint32_t mask = 0;
  for (size_t i = 0; i < pixel_formats.size(); ++i) {
    if (allows(feature_id::pixel_coding, pixel_formats[i].coding) &&
        allows(feature_id::pixel_size, pixel_formats[i].size)) {
      mask |= 1u << i;
    }
  }
  // A camera that allows coding 0 with sizes 8 and 16 answers bits 0 and 3, or 0x9. If no row
  // fits, the fallback is the same as for an absent feature, so callers never see 0.
  return mask == 0 ? empty_pixel_caps : mask;
}

// Here a bit number is the size itself, not a type as in get_pixel_format_caps: sizes 8 and 12
// give 0x1100. An absent feature or another kind of cache gives 0.
uint32_t iidc2regmap::get_pixel_size_caps() {
  reload(feature_id::pixel_size);
  const iidc2feature& entry = *feature(feature_id::pixel_size);
  const enum_cache* cache = std::get_if<enum_cache>(&entry.cache);
  return entry.present() && cache != nullptr ? cache->low_word() & pixel_sizes_in_use : 0;
}

// Bits follow the list positions, so coding 2 answers as bit 1, not bit 2.
uint32_t iidc2regmap::get_pixel_coding_caps() {
  constexpr std::array<uint32_t, 2> codings = {0, 2};
  return mask_of_values(feature_id::pixel_coding, codings).value_or(0);
}

}  // namespace zyra
