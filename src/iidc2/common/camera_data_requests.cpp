/*
 * Answers camera data requests: device memory moves, user data of recorded frames, LUT segments
 * and extraction regions. Most arrive as raw byte blocks whose fields are read at fixed offsets
 * and checked against limits the caller supplies. A memory move takes two calls,
 * iidc2_memory_address to resolve the address and move_iidc2_memory to transfer the bytes. The
 * region functions share the line unit found by iidc2_feature_unit, and the caller keeps the last
 * written mask between calls.
 */
#include "iidc2/common/camera_data_requests.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/wire_block.h"
#include "bridge/grab_object.h"
#include "iidc2/common/param_blocks.h"
#include "iidc2/common/region_masks.h"
#include "viewcore/grab_setters.h"
#include "viewcore/toolkit/device_memory_request.h"
#include "viewcore/view_callback.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

constexpr uint32_t k_memoryKindMask = 0xFFFFFF;  // of the user-memory block's kind word
constexpr uint32_t k_memoryInArea = 1;
constexpr uint32_t k_memoryAbsolute = 2;
constexpr uint64_t k_offsetBits = 0xFFFFFFFF;
constexpr int32_t k_byteTransfer = 1;

// The extended-parameter blocks the grabber serves, by the id at byte 4.

// The user-memory block.
constexpr size_t k_userIdAt = 16;
constexpr size_t k_userFrameAt = 20;
constexpr size_t k_userBufferAt = 24;
constexpr size_t k_userBytesAt = 32;
constexpr size_t k_userCopiedAt = 36;
constexpr uint32_t k_userMemoryId = 1;

// A "USER" block: the tag, the bytes used at +12, the user data from the header size on.
constexpr char k_userTag[] = {'U', 'S', 'E', 'R'};
constexpr size_t k_userUsedAt = 12;

// The LUT block.
constexpr size_t k_lutKindAt = 16;
constexpr size_t k_lutPageAt = 20;
constexpr size_t k_lutPointsAt = 24;
constexpr size_t k_lutBytesAt = 32;
constexpr uint32_t k_lutSegments = 1;
constexpr uint32_t k_lutCurve = 2;
constexpr int32_t k_leastLutBytes = 16;
constexpr int32_t k_lutPointBytes = 8;

// A packed row carries one bit for each unit of pixels, cut to whole bytes.
size_t packed_row_bytes(int32_t width, int32_t unit) {
  // A width of 1000 in units of 16 gives 62.5 bits and so 7 bytes. The unit must be at least 1,
  // which callers check first, since the quotient for 0 has no valid size.
  return static_cast<size_t>(static_cast<double>(std::max(width, 0)) / unit / 8);
}

}  // namespace

// ---- Device memory ----

result iidc2_memory_address(std::span<uint8_t> bytes, const iidc2devicememory* area, uint64_t& address) {
  const device_memory_request request = read_device_memory_request(bytes);
  if (request.kind == k_memoryInArea) {
    const uint64_t offset = request.address & k_offsetBits;
    // The sum is formed in 64 bits, so a 32-bit offset plus the length can't wrap. In an area of
    // 0x1000 bytes, offset 0xF00 with 0x100 bytes just fits and one byte more is refused. A
    // negative length counts as 0 here.
    if (area == nullptr || offset + static_cast<uint64_t>(std::max(request.bytes, 0)) > area->area_size()) {
      return ZYRAERR_INVALIDPARAM;
    }
    address = area->area_address() + offset;
    return ZYRA_OK;
  }
  if (request.kind == k_memoryAbsolute) {
    address = request.address;
    return ZYRA_OK;
  }
  return ZYRAERR_INVALIDVALUE;
}

result move_iidc2_memory(grabbase3& grabber, std::span<uint8_t> bytes, uint64_t address, bool write) {
  // Only the data pointer and the length are taken from the block here; the address in it may be
  // relative to the area, so the resolved one is passed in separately.
  const device_memory_request request = read_device_memory_request(bytes);
  if (write) {
    ZYRA_TRY(grabber.write_register_block(address, static_cast<const uint8_t*>(request.data), request.bytes, no_timeout,
                                          k_byteTransfer));
  } else {
    ZYRA_TRY(grabber.read_register_block(address, static_cast<uint8_t*>(request.data), request.bytes, no_timeout,
                                         k_byteTransfer));
  }
  return ZYRA_OK;
}

// A capability that could not be read counts as no support. Either of the two low bits is enough
// for extraction, while compression needs bit 1: a word of 1 reports the former but not the
// latter.
uint32_t iidc2_datareduction_support(std::optional<uint32_t> extraction, std::optional<uint32_t> compression) {
  constexpr uint32_t k_modeCaps = 0x3;
  constexpr uint32_t k_compressionOn = 0x2;
  uint32_t bits = 0;
  if ((extraction.value_or(0) & k_modeCaps) != 0) bits |= static_cast<uint32_t>(datareduction_support::extraction);
  if ((compression.value_or(0) & k_compressionOn) != 0) {
    bits |= static_cast<uint32_t>(datareduction_support::compression);
  }
  return bits;
}

result forward_iidc2_paramblock(grabbase3& grabber, std::span<uint8_t> block, int32_t request) {
  if (!is_grabber_paramblock(block)) return ZYRAERR_UNKNOWNPARAMID;
  return grabber.forward_paramblock(block.data(), static_cast<int32_t>(block.size()), request);
}

// ---- User data ----

result read_iidc2_user_data(const iidc2_user_blocks& blocks, std::span<uint8_t> buffer, int32_t frame,
                            int32_t& copied) {
  // Cleared first, so every early return reports no bytes.
  copied = 0;
  int32_t newest = blocks.newest;
  if (newest < 0) return ZYRAERR_BUSY;
  // A negative frame asks for the newest one; a frame later than the newest is answered as busy
  // because it has not arrived yet.
  if (frame >= 0) {
    if (frame > newest) return ZYRAERR_BUSY;
    if (frame > blocks.count) return ZYRAERR_INVALIDVALUE;
    newest = frame;
  }
  if (blocks.count < 1 || blocks.owner == nullptr) return ZYRAERR_INVALIDVALUE;
  // The frames lie in a ring: with 8 buffers, newest frame 19 is in slot 3. The test above keeps
  // the divisor from being 0.
  const uint8_t* aux = blocks.owner->get_record_frame(newest % blocks.count);
  if (aux == nullptr) return ZYRAERR_BLOCKTAG;
  if (std::memcmp(aux, k_userTag, sizeof k_userTag) != 0) return ZYRAERR_BLOCKTAG;
  uint32_t used = 0;
  std::memcpy(&used, aux + k_userUsedAt, sizeof used);
  const auto header = static_cast<uint32_t>(std::max(blocks.headerBytes, 0));
  const auto own = static_cast<uint32_t>(std::max(blocks.blockBytes, 0));
  // These bounds keep the subtraction below from wrapping and the copy inside the block. With a
  // header of 16 and a block of 1024, a used size of 116 yields 100 bytes; a used size equal to
  // the header is refused.
  if (used <= header || used > own || header > own) return ZYRAERR_BLOCKSIZE;
  // A short buffer gets the leading part only. An empty one still has the frame checked but
  // receives nothing, and the count stays 0.
  const size_t take = std::min<size_t>(buffer.size(), used - header);
  if (!buffer.empty()) std::memcpy(buffer.data(), aux + header, take);
  copied = static_cast<int32_t>(buffer.empty() ? 0 : take);
  return ZYRA_OK;
}

result read_iidc2_user_memory(const iidc2_user_blocks& blocks, std::span<uint8_t> request) {
  wire_block block(request);
  // The top byte of the id word is masked off before the comparison.
  if ((block.get<uint32_t>(k_userIdAt) & k_memoryKindMask) != k_userMemoryId) return ZYRAERR_INVALIDVALUE;
  auto* buffer = block.get<uint8_t*>(k_userBufferAt);
  const int32_t size = block.get<int32_t>(k_userBytesAt);
  int32_t copied = 0;
  ZYRA_TRY(read_iidc2_user_data(
      blocks,
      buffer == nullptr ? std::span<uint8_t>{} : std::span<uint8_t>{buffer, static_cast<size_t>(std::max(size, 0))},
      block.get<int32_t>(k_userFrameAt), copied));
  // Reached only on success, so a failed request leaves this field of the block as the caller sent
  // it.
  block.put<int32_t>(k_userCopiedAt, copied);
  return ZYRA_OK;
}

// ---- LUT ----

result write_iidc2_lut(iidc2regmap& map, std::span<uint8_t> bytes, const iidc2_lut_limits& limits) {
  const wire_block block(bytes);
  int32_t page = block.get<int32_t>(k_lutPageAt);
  // Pages count from 1, which leaves 0 free to mean the current page.
  if (page == 0) page = limits.currentPage;
  if (page < 1 || page > limits.lastPage) return ZYRAERR_INVALIDVALUE;
  const uint32_t kind = block.get<uint32_t>(k_lutKindAt);
  // The curve form is a known kind and gets its own answer, apart from that for unknown kinds.
  if (kind == k_lutCurve) return ZYRAERR_NOTSUPPORT;
  if (kind != k_lutSegments) return ZYRAERR_INVALIDVALUE;
  const int32_t bytesGiven = block.get<int32_t>(k_lutBytesAt);
  const int32_t count = bytesGiven / k_lutPointBytes;
  // At least two points are needed, and the upper limit is tested before the vector is sized by
  // it. Bytes beyond a whole point are dropped: 20 bytes give 2 points.
  if (bytesGiven < k_leastLutBytes || count > limits.points) return ZYRAERR_INVALIDVALUE;
  const auto* source = block.get<const uint8_t*>(k_lutPointsAt);
  std::vector<iidc2lutpoint> points(static_cast<size_t>(count));
  // The count was derived from 8-byte points, so iidc2lutpoint must keep that size for the copy to
  // match the bytes given.
  std::memcpy(points.data(), source, points.size() * sizeof(iidc2lutpoint));
  return map.set_lut_segments(page, points, limits.early) ? result{ZYRA_OK} : result{ZYRAERR_INVALIDPARAM};
}

// ---- Region data ----

std::optional<int32_t> iidc2_feature_unit(const iidc2feature* entry) {
  // The kind is tested before the cache is opened, because std::get throws when the variant holds
  // another type.
  if (entry == nullptr || !entry->present() || entry->kind != IIDC2KIND_NUMERIC) return std::nullopt;
  const numeric_scale& scale = std::get<numeric_cache>(entry->cache).scale;
  if (scale.stepOverride != 0) return scale.stepOverride;
  // The rounded scale can be 0 or less, so callers that divide by the unit test it against 1
  // first.
  return static_cast<int32_t>(std::lround(scale.scale));
}

result get_iidc2_extraction_lines(iidc2regmap& map, iidc2_line_range& range) {
  iidc2feature* entry = map.feature(feature_id::extraction_write_line_count);
  const std::optional<int32_t> unit = iidc2_feature_unit(entry);
  if (!unit) return ZYRAERR_NOTSUPPORT;
  const std::optional<iidc2rangeinfo> limits = map.get_numeric_range(*entry);
  if (!limits) return ZYRAERR_NOTSUPPORT;
  // The limits may come in either order; sorting them here also gives std::clamp below the ordered
  // bounds it requires.
  range.minimum = static_cast<int32_t>(std::min(limits->minimum, limits->maximum));
  range.maximum = static_cast<int32_t>(std::max(limits->minimum, limits->maximum));
  range.step = *unit;
  const double cached =
      entry->has(inquiry_bit::current_value) ? std::get<numeric_cache>(entry->cache).value : range.minimum;
  range.current = static_cast<int32_t>(std::clamp<double>(cached, range.minimum, range.maximum));
  return ZYRA_OK;
}

result clear_iidc2_extraction(iidc2regmap& map, int32_t width, int32_t lines) {
  const std::optional<int32_t> unit = iidc2_feature_unit(map.feature(feature_id::extraction_write_line_count));
  if (!unit) return ZYRAERR_NOTSUPPORT;
  if (*unit < 1) return ZYRAERR_INVALIDPARAM;
  // One zeroed row is enough, as the write is given the number of lines along with it.
  const std::vector<uint8_t> row(packed_row_bytes(width, *unit), 0);
  return map.write_extraction_data(row, 0, lines) ? result{ZYRA_OK} : result{ZYRAERR_INVALIDPARAM};
}

// An empty `copy` means the camera's content is unknown. The mask must not point into `copy`,
// which is reassigned from it at the end.
result write_iidc2_regions(iidc2regmap& map, std::span<const uint8_t> mask, const iidc2_region_image& image,
                           std::vector<uint8_t>& copy) {
  const int32_t width = image.width;
  const int32_t height = image.height;
  const size_t maskBytes = static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0));
  if (mask.size() < maskBytes) return ZYRAERR_INVALIDPARAM;
  // A longer mask is accepted but cut to the image, so the copy kept later has exactly the size
  // compared below.
  mask = mask.first(maskBytes);
  iidc2feature* startLine = map.feature(feature_id::extraction_start_line_index);
  // The unit is read from the cached entry, so the entry is refreshed first.
  if (startLine != nullptr) map.reload(*startLine);
  const std::optional<int32_t> unit = iidc2_feature_unit(startLine);
  // A group of lines the mask cannot fill would be read past its end.
  if (unit && (*unit < 1 || height % *unit != 0)) return ZYRAERR_INVALIDPARAM;
  bool copyMadeHere = false;
  // With no earlier mask, a successful clear gives a known state of all zeros to work from. If the
  // clear fails, the copy stays empty and the write goes on without one.
  if (copy.empty() && image.clears && clear_iidc2_extraction(map, width, height).succeeded()) {
    copy.assign(maskBytes, 0);
    copyMadeHere = true;
  }
  result answer = ZYRA_OK;
  if (unit) {
    // A copy of another size belongs to a different image and is withheld.
    const std::span<const uint8_t> cached =
        copy.size() == maskBytes ? std::span<const uint8_t>(copy) : std::span<const uint8_t>{};
    const bool written = write_region_runs(mask, width, height, *unit, cached, packed_row_bytes(width, *unit),
                                           [&map](std::span<const uint8_t> row, int32_t first, int32_t lines) {
                                             return map.write_extraction_data(row, first, lines);
                                           });
    if (!written) answer = ZYRAERR_INVALIDPARAM;
  }
  if (answer.succeeded()) {
    // The copy follows the mask only after success. This also runs when the feature has no unit
    // and nothing was written.
    copy.assign(mask.begin(), mask.end());
  } else if (copyMadeHere) {
    // Dropping the zeros made in this call lets the next one clear again; a copy from an earlier
    // call stays as it was.
    copy.clear();
  }
  return answer;
}

}  // namespace zyra
