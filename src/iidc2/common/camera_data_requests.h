// The host's set-data and get-data requests as every IIDC2 view answers them once the view base
// has checked the caller's block: device memory inside the camera's area or at an absolute
// address, user data out of the camera's "USER" blocks, LUT segment lists, and region masks sent
// as runs of packed rows. What the views differ in comes as arguments.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/result.h"
#include "iidc2/common/device_memory_record.h"
#include "iidc2/regmap/register_map.h"

namespace zyra {

class callback_fromview;
class grabbase3;

// The camera address of a device-memory block: kind 1 an offset into the area (the offset and
// length compared in 64 bits), kind 2 an absolute address.
result iidc2_memory_address(std::span<uint8_t> block, const iidc2devicememory* area, uint64_t& address);
// The block's data to or from `address`, as one register block.
result move_iidc2_memory(grabbase3& grabber, std::span<uint8_t> block, uint64_t address, bool write);

// The data-reduction support bits from EXTRACTION MODE's and COMPRESSION MODE's offered types
// (bit 0 OFF, bit 1 ON): extraction when it offers a type, compression when it offers ON.
uint32_t iidc2_datareduction_support(std::optional<uint32_t> extraction, std::optional<uint32_t> compression);

// The extended-parameter blocks the grabber serves for the camera go to it; any other block is
// unknown.
result forward_iidc2_paramblock(grabbase3& grabber, std::span<uint8_t> block, int32_t request);

// Where a view's "USER" blocks come from.
struct iidc2_user_blocks {
  int32_t count = 0;        // AUX DATA BUFFER COUNT
  int32_t newest = -1;      // the latest data frame; negative before the first
  int32_t headerBytes = 0;  // where the user data starts in a block
  int32_t blockBytes = 0;   // the real size of a block
  callback_fromview* owner = nullptr;
};
// The user data of frame `frame` (the newest when negative) into `buffer`, `copied` its bytes.
result read_iidc2_user_data(const iidc2_user_blocks& blocks, std::span<uint8_t> buffer, int32_t frame, int32_t& copied);
// The same for a user-memory request block.
result read_iidc2_user_memory(const iidc2_user_blocks& blocks, std::span<uint8_t> request);

// A numeric feature's unit: its integer step, else its scale; none when it is not numeric.
std::optional<int32_t> iidc2_feature_unit(const iidc2feature* entry);

struct iidc2_lut_limits {
  int32_t currentPage = 1;  // INTENSITY LUT PAGE, for a block of page 0
  double lastPage = 0;      // INTENSITY LUT PAGE's maximum
  int32_t points = 0;       // the most points a segment list may have
  bool early = false;       // the firmware that commits its points itself
};
// A LUT block of segments written to its page.
result write_iidc2_lut(iidc2regmap& map, std::span<uint8_t> block, const iidc2_lut_limits& limits);

// EXTRACTION WRITE LINE COUNT's lines, its unit the step, the current value clamped into them.
struct iidc2_line_range {
  int32_t minimum = 0;
  int32_t maximum = 0;
  int32_t step = 0;
  int32_t current = 0;
};
result get_iidc2_extraction_lines(iidc2regmap& map, iidc2_line_range& range);
// One zero row for each of `lines` lines of `width` pixels: the camera extracts nothing.
result clear_iidc2_extraction(iidc2regmap& map, int32_t width, int32_t lines);
struct iidc2_region_image {
  int32_t width = 0;
  int32_t height = 0;
  bool clears = true;  // the camera's mask is cleared before the first mask is sent
};
// A region mask of width x height bytes sent as runs of changed packed rows; `copy` keeps the mask
// the camera holds. A unit below 1, a height that is no multiple of it or a mask smaller than the
// image fail before anything is written.
result write_iidc2_regions(iidc2regmap& map, std::span<const uint8_t> mask, const iidc2_region_image& image,
                           std::vector<uint8_t>& copy);

}  // namespace zyra
