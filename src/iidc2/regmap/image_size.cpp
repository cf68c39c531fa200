// The image rectangle, the two image areas, the active region and the read-only geometry of the
// sensor, from which the views build their subarray limits.
#include "iidc2/regmap/register_map.h"

namespace zyra {

namespace {

// Slots of the size record, in the order the cache keeps the limit words of IMAGE SIZE.
enum size_slot : size_t {
  // Slot n holds the word at block offset 12 + 4 n, so slot 1 is +16 and slot 9 is +48. Slots 0
  // and 5 (+12 and +32) belong to the record too, but the unit correction below does not need
  // them.
  slot_hpos_unit = 1,   // block +16
  slot_hsize_min = 2,   // block +20
  slot_hsize_unit = 3,  // block +24
  slot_hsize_step = 4,  // block +28
  slot_vpos_unit = 6,   // block +36
  slot_vsize_min = 7,   // block +40
  slot_vsize_unit = 8,  // block +44
  slot_vsize_step = 9,  // block +48
};
// Byte offset from the entry's address; it lets the height be written alone, without going through
// set_rect.
constexpr uint32_t rect_vsize_register = 64;

}  // namespace

std::optional<iidc2rect> iidc2regmap::get_image_rect() { return get_rect(*feature(feature_id::image_size)); }

bool iidc2regmap::set_image_rect(const iidc2rect& rect) {
  iidc2feature& entry = *feature(feature_id::image_size);
  // An absent or read-only rectangle counts as done and nothing is sent, so true does not prove
  // that the camera took the rectangle. set_image_vsize answers false in the same case.
  if (!entry.present() || !entry.has(inquiry_bit::writable)) return true;
  return set_rect(entry, rect);
}

bool iidc2regmap::set_image_vsize(uint32_t vsize) {
  iidc2feature& entry = *feature(feature_id::image_size);
  if (!entry.present() || !entry.has(inquiry_bit::writable)) return false;
  // Taken before the write, since afterwards the register holds the new height. Without it the
  // failure path has no height to put back.
  const std::optional<iidc2rect> before = get_rect(entry);
  if (write_register(entry.address + rect_vsize_register, vsize) && apply_image_format()) return true;
  if (before) write_register(entry.address + rect_vsize_register, before->vsize);
  // Commits whatever the registers now hold; the answer is dropped because the call has already
  // failed.
  apply_image_format();
  return false;
}

// Where the step word repeats the minimum, the camera means the unit; both follow it.
std::optional<iidc2regionlimits> iidc2regmap::get_image_size_info() {
  iidc2feature* entry = present_feature(feature_id::image_size);
  if (entry == nullptr) return std::nullopt;
  reload(*entry);
  iidc2regionlimits info = std::get<rect_cache>(entry->cache).limits;
  // The tests below compare the camera's own words, so they need a copy that the corrections to
  // info do not touch.
  const iidc2regionlimits cached = info;
  // With minimum 4, step 4 and both units 1, the units become 4. With minimum 8 and step 4 the
  // words differ and the units stay as read. The second test only skips the case where both units
  // already equal the step.
  if (cached[slot_hsize_step] == cached[slot_hsize_min] &&
      !(cached[slot_hpos_unit] == cached[slot_hsize_step] && cached[slot_hsize_unit] == cached[slot_hsize_step])) {
    info[slot_hpos_unit] = cached[slot_hsize_step];
    info[slot_hsize_unit] = cached[slot_hsize_step];
  }
  if (cached[slot_vsize_step] == cached[slot_vsize_min]) {
    info[slot_vsize_unit] = cached[slot_vsize_step];
    // With minimum 8, step 8, position unit 2 and size unit 8, the position unit becomes 8 here.
    if (!(cached[slot_vpos_unit] == cached[slot_vsize_step] && cached[slot_vsize_unit] == cached[slot_vsize_step])) {
      info[slot_vpos_unit] = cached[slot_vsize_step];
    }
  }
  return info;
}

// Area 0 goes back when area 1 or the commit fails, so the camera reads out what the properties say.
bool iidc2regmap::set_image_areas(const iidc2region& area0, const iidc2region& area1) {
  iidc2feature& entry = *feature(feature_id::array_of_image_size);
  const std::optional<iidc2region> before = get_region(entry, 0);
  // Nothing has been written to area 1 or committed at this point, so a refusal of area 0 returns
  // without a rollback.
  if (!set_region(entry, area0, 0)) return false;
  if (set_region(entry, area1, 1) && apply_image_format()) return true;
  if (before) set_region(entry, *before, 0);
  apply_image_format();
  return false;
}

std::optional<iidc2region> iidc2regmap::get_image_area(uint32_t index) {
  return get_region(*feature(feature_id::array_of_image_size), index);
}

std::optional<iidc2regionlimits> iidc2regmap::get_image_area_limits() {
  iidc2feature* entry = present_feature(feature_id::array_of_image_size);
  if (entry == nullptr) return std::nullopt;
  reload(*entry);
  // std::get throws on any other cache kind; make_feature_entry installs regions_cache for
  // IIDC2KIND_REGIONS, so the table row must have that kind.
  return std::get<regions_cache>(entry->cache).limits;
}

std::optional<double> iidc2regmap::get_image_area_count() { return get_value(feature_id::number_of_image_areas); }
std::optional<iidc2rangeinfo> iidc2regmap::get_image_area_count_range() {
  return get_range(feature_id::number_of_image_areas);
}

std::optional<iidc2rect> iidc2regmap::get_active_region() {
  return get_rect(*feature(feature_id::active_regions_of_image_size));
}

std::optional<double> iidc2regmap::get_actual_offset_x() { return get_value(feature_id::actual_offset_x); }
std::optional<double> iidc2regmap::get_actual_offset_y() { return get_value(feature_id::actual_offset_y); }
std::optional<double> iidc2regmap::get_actual_position_x() { return get_value(feature_id::actual_position_x); }
std::optional<double> iidc2regmap::get_actual_position_y() { return get_value(feature_id::actual_position_y); }
std::optional<double> iidc2regmap::get_actual_size_x() { return get_value(feature_id::actual_size_x); }
std::optional<double> iidc2regmap::get_actual_size_y() { return get_value(feature_id::actual_size_y); }

std::optional<iidc2rangeinfo> iidc2regmap::get_actual_size_x_range() {
  if (!has(feature_id::actual_size_x)) return std::nullopt;
  return get_range(feature_id::actual_size_x);
}

std::optional<std::array<double, 2>> iidc2regmap::get_image_detector_size() {
  std::optional<double> width = get_value(feature_id::image_detector_size_horizontal);
  std::optional<double> height = get_value(feature_id::image_detector_size_vertical);
  if (!width || !height) return std::nullopt;
  return std::array{*width, *height};
}

}  // namespace zyra
