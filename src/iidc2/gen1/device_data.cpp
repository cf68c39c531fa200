// The host's set-data and get-data requests once the view base has checked the caller's block:
// device memory read and written as register blocks, inside the camera's device-memory area or at
// absolute addresses; user data copied out of the auxiliary buffers the camera fills; LUT segment
// lists; and region masks, written to the camera as runs of identical packed rows.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/wire_block.h"
#include "bridge/grab_object.h"
#include "iidc2/common/region_masks.h"
#include "iidc2/gen1/view.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "viewcore/view_callback.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

// The device-memory block.
constexpr size_t k_memoryKindAt = 16;
constexpr size_t k_memoryAddressHighAt = 24;
constexpr size_t k_memoryAddressLowAt = 28;
constexpr size_t k_memoryDataAt = 32;
constexpr size_t k_memoryBytesAt = 40;
constexpr uint32_t k_memoryKindMask = 0xFFFFFF;
constexpr uint32_t k_memoryInArea = 1;
constexpr uint32_t k_deviceMemoryTag = 0xA4100000u;  // a device-memory record that describes an area
constexpr uint32_t k_memoryAbsolute = 2;
constexpr int32_t k_byteTransfer = 1;
constexpr int64_t k_registerWindowStart = 4;
constexpr int64_t k_registerWindowBytes = 1024;
constexpr int32_t k_memoryUnit = 4;

// The user-memory block.
constexpr size_t k_userIdAt = 16;
constexpr size_t k_userFrameAt = 20;
constexpr size_t k_userBufferAt = 24;
constexpr size_t k_userBytesAt = 32;
constexpr size_t k_userCopiedAt = 36;
constexpr uint32_t k_userMemoryId = 1;

// An auxiliary buffer: the tag "USER", the bytes used at +12, the user data from the header size on.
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

constexpr iidc2lutpoint k_identityLut[] = {{.input = 0, .output = 0}, {.input = 0xFFFF, .output = 0xFFFF}};
constexpr int32_t k_firstLutBank = 1;

// Rows the extracting-by-regions model marks for each region.
constexpr size_t k_regionColumns = 2048;
constexpr size_t k_regionRows = 36;
constexpr int32_t k_regionArrayLength = 256;  // REGION VPOS elements

// A numeric feature's unit: its step, or its scale when it has none.
std::optional<int32_t> unit_of(const iidc2feature* entry) {
  if (entry == nullptr || !entry->present() || entry->kind != IIDC2KIND_NUMERIC) return std::nullopt;
  const numeric_scale& scale = std::get<numeric_cache>(entry->cache).scale;
  if (scale.stepOverride != 0) return scale.stepOverride;
  return static_cast<int32_t>(std::lround(scale.scale));
}

}  // namespace

// ---- Device memory ----

bool viewiidc2::has_devicememory_area() {
  return m_viewOptions.has(iidc2_view_option::device_memory_area) && m_deviceMemoryArea &&
         m_deviceMemoryArea->tag() == k_deviceMemoryTag && m_deviceMemoryArea->area_size() > 0;
}

bool viewiidc2::has_devicememory_access() { return m_options->m_flags6.has(camera_flags6::device_memory_access); }

bool viewiidc2::uses_auxdatabuffer() {
  return m_viewOptions.has(iidc2_view_option::aux_data_buffers) && m_modelFamily == iidc2_family::z50117;
}

bool viewiidc2::get_devicememoryinfo(int64_t& start, int64_t& size, int32_t& unit) {
  if (has_devicememory_area()) {
    start = 0;
    size = m_deviceMemoryArea->area_size();
    unit = k_memoryUnit;
    return true;
  }
  if (has_devicememory_access()) {
    start = k_registerWindowStart;
    size = k_registerWindowBytes;
    unit = k_memoryUnit;
    return true;
  }
  return false;
}

// The register address of a checked device-memory block: an offset into the camera's area, or
// an absolute address. The sum is taken in 64 bits, so an offset near 2^32 cannot wrap into the area.
result viewiidc2::device_memory_address(std::span<uint8_t> bytes, uint64_t& address) {
  const wire_block block(bytes);
  const uint32_t kind = block.get<uint32_t>(k_memoryKindAt) & k_memoryKindMask;
  const uint32_t high = block.get<uint32_t>(k_memoryAddressHighAt);
  const uint32_t low = block.get<uint32_t>(k_memoryAddressLowAt);
  const int32_t length = block.get<int32_t>(k_memoryBytesAt);
  if (kind == k_memoryInArea) {
    if (!m_deviceMemoryArea ||
        uint64_t{low} + static_cast<uint64_t>(std::max(length, 0)) > m_deviceMemoryArea->area_size()) {
      return ZYRAERR_INVALIDPARAM;
    }
    address = m_deviceMemoryArea->area_address() + low;
    return ZYRA_OK;
  }
  if (kind == k_memoryAbsolute) {
    address = (uint64_t{high} << 32) | low;
    return ZYRA_OK;
  }
  return ZYRAERR_INVALIDVALUE;
}

result viewiidc2::write_devicememory(std::span<uint8_t> bytes) {
  ZYRA_TRY(viewgrab::write_devicememory(bytes));
  uint64_t address = 0;
  ZYRA_TRY(device_memory_address(bytes, address));
  const wire_block block(bytes);
  ZYRA_TRY(m_grabber->write_register_block(address, block.get<const uint8_t*>(k_memoryDataAt),
                                           block.get<int32_t>(k_memoryBytesAt), no_timeout, k_byteTransfer));
  return ZYRA_OK;
}

result viewiidc2::read_devicememory(std::span<uint8_t> bytes) {
  ZYRA_TRY(viewgrab::read_devicememory(bytes));
  uint64_t address = 0;
  ZYRA_TRY(device_memory_address(bytes, address));
  const wire_block block(bytes);
  ZYRA_TRY(m_grabber->read_register_block(address, block.get<uint8_t*>(k_memoryDataAt),
                                          block.get<int32_t>(k_memoryBytesAt), no_timeout, k_byteTransfer));
  return ZYRA_OK;
}

// ---- User data ----

result viewiidc2::read_usermemory(std::span<uint8_t> bytes) {
  ZYRA_TRY(viewgrab::read_usermemory(bytes));
  wire_block block(bytes);
  if ((block.get<uint32_t>(k_userIdAt) & k_memoryKindMask) != k_userMemoryId) return ZYRAERR_INVALIDVALUE;
  auto* buffer = block.get<uint8_t*>(k_userBufferAt);
  const int32_t size = block.get<int32_t>(k_userBytesAt);
  int32_t copied = 0;
  const result done = read_auxuserdata(
      buffer == nullptr ? std::span<uint8_t>{} : std::span<uint8_t>{buffer, static_cast<size_t>(std::max(size, 0))},
      block.get<int32_t>(k_userFrameAt), copied);
  if (done.failed()) return done;
  block.put<int32_t>(k_userCopiedAt, copied);
  return ZYRA_OK;
}

// The user data of frame `frame` (the newest data frame when negative).
result viewiidc2::read_auxuserdata(std::span<uint8_t> buffer, int32_t frame, int32_t& copied) {
  copied = 0;
  const int32_t count = value_of(prop_index::aux_data_buffer_count);
  int32_t newest = get_latestdataframe();
  if (newest < 0) return ZYRAERR_BUSY;
  if (frame >= 0) {
    if (frame > newest) return ZYRAERR_BUSY;
    if (frame > count) return ZYRAERR_INVALIDVALUE;
    newest = frame;
  }
  if (count < 1 || m_owner == nullptr) return ZYRAERR_INVALIDVALUE;
  const uint8_t* aux = m_owner->get_record_frame(newest % count);
  if (aux == nullptr) return ZYRAERR_BLOCKTAG;
  if (std::memcmp(aux, k_userTag, sizeof k_userTag) != 0) return ZYRAERR_BLOCKTAG;
  uint32_t used = 0;
  std::memcpy(&used, aux + k_userUsedAt, sizeof used);
  const auto header = static_cast<uint32_t>(std::max(m_headerSize, 0));
  int32_t auxBytes = 0;
  int32_t auxCount = 0;
  if (get_auxdatabuffer(auxBytes, auxCount).failed()) auxBytes = 0;
  const auto own = static_cast<uint32_t>(std::max(auxBytes, 0));
  if (used <= header || used > own || header > own) return ZYRAERR_BLOCKSIZE;
  const size_t take = std::min<size_t>(buffer.size(), used - header);
  if (!buffer.empty()) std::memcpy(buffer.data(), aux + header, take);
  copied = static_cast<int32_t>(buffer.empty() ? 0 : take);
  return ZYRA_OK;
}

result viewiidc2::write_datareduction_block(std::span<const uint8_t> block) {
  return m_regmap->write_user_area(block) ? result{ZYRA_OK} : result{ZYRAERR_INVALIDVALUE};
}

// ---- LUT ----

int32_t viewiidc2::get_lutpointcount() {
  iidc2feature* segments = m_regmap->feature(feature_id::number_of_lut_segments);
  if (segments == nullptr || !segments->present() || segments->kind != IIDC2KIND_NUMERIC) return 0;
  std::optional<iidc2rangeinfo> range = m_regmap->get_numeric_range(*segments);
  return range ? static_cast<int32_t>(std::max(range->minimum, range->maximum)) : 0;
}

result viewiidc2::set_lutdata(std::span<uint8_t> bytes) {
  ZYRA_TRY(viewgrab::set_lutdata(bytes));
  const wire_block block(bytes);
  int32_t page = block.get<int32_t>(k_lutPageAt);
  if (page == 0) page = value_of(prop_index::intensity_lut_page);
  if (page < 1 || page > property_at(prop_index::intensity_lut_page).get_max()) return ZYRAERR_INVALIDVALUE;
  const uint32_t kind = block.get<uint32_t>(k_lutKindAt);
  if (kind == k_lutCurve) return ZYRAERR_NOTSUPPORT;
  if (kind != k_lutSegments) return ZYRAERR_INVALIDVALUE;
  const int32_t bytesGiven = block.get<int32_t>(k_lutBytesAt);
  const int32_t count = bytesGiven / k_lutPointBytes;
  if (bytesGiven < k_leastLutBytes || count > get_lutpointcount()) return ZYRAERR_INVALIDVALUE;
  const auto* source = block.get<const uint8_t*>(k_lutPointsAt);
  std::vector<iidc2lutpoint> points(static_cast<size_t>(count));
  std::memcpy(points.data(), source, points.size() * sizeof(iidc2lutpoint));
  if (!m_regmap->set_lut_segments(page, points, m_firmwareFlags.has(iidc2_firmware_flag::early_lut))) {
    return ZYRAERR_INVALIDPARAM;
  }
  m_changes.raise(prop_group::system);
  return ZYRA_OK;
}

result viewiidc2::reset_lut() {
  if (!m_regmap->has(feature_id::lut_enable) || m_quirkBits.has(iidc2_quirk::fixed_capabilities)) return ZYRA_OK;
  return m_regmap->set_lut_segments(k_firstLutBank, k_identityLut, false) ? result{ZYRA_OK}
                                                                          : result{ZYRAERR_INVALIDPARAM};
}

// ---- Region data ----

bool viewiidc2::get_regiondataunits(int32_t& horizontal, int32_t& vertical) {
  horizontal = vertical = 0;
  if (m_quirkBits.has(iidc2_quirk::fixed_capabilities)) return false;
  std::optional<int32_t> unit = unit_of(m_regmap->feature(feature_id::extraction_write_line_count));
  if (!unit) return false;
  horizontal = *unit;
  vertical = 1;
  return true;
}

result viewiidc2::get_extraction_linerange(int32_t& minimum, int32_t& maximum, int32_t& step, int32_t& current) {
  iidc2feature* entry = m_regmap->feature(feature_id::extraction_write_line_count);
  std::optional<int32_t> unit = unit_of(entry);
  if (!unit || m_quirkBits.has(iidc2_quirk::fixed_capabilities)) return ZYRAERR_NOTSUPPORT;
  std::optional<iidc2rangeinfo> range = m_regmap->get_numeric_range(*entry);
  if (!range) return ZYRAERR_NOTSUPPORT;
  minimum = static_cast<int32_t>(std::min(range->minimum, range->maximum));
  maximum = static_cast<int32_t>(std::max(range->minimum, range->maximum));
  step = *unit;
  const double cached = entry->has(inquiry_bit::current_value) ? std::get<numeric_cache>(entry->cache).value : minimum;
  current = static_cast<int32_t>(std::clamp<double>(cached, minimum, maximum));
  return ZYRA_OK;
}

// One zero row for every line: the camera extracts nothing.
result viewiidc2::clear_extraction_data(int32_t width, int32_t height) {
  if (m_quirkBits.has(iidc2_quirk::fixed_capabilities)) return ZYRAERR_NOTSUPPORT;
  std::optional<int32_t> unit = unit_of(m_regmap->feature(feature_id::extraction_write_line_count));
  if (!unit) return ZYRAERR_NOTSUPPORT;
  if (*unit < 1) return ZYRAERR_INVALIDPARAM;
  const auto rowBytes = static_cast<size_t>(static_cast<double>(width) / *unit / 8);
  const std::vector<uint8_t> row(rowBytes, 0);
  return m_regmap->write_extraction_data(row, 0, height) ? result{ZYRA_OK} : result{ZYRAERR_INVALIDPARAM};
}

result viewiidc2::write_regiondata(std::span<const uint8_t> mask) {
  const int32_t width = m_sensorWidth;
  const int32_t height = m_sensorHeight;
  const size_t maskBytes = static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0));
  if (mask.size() < maskBytes) return ZYRAERR_INVALIDPARAM;
  mask = mask.first(maskBytes);
  bool cacheMadeHere = false;
  if (m_regionMask.empty() && clear_extraction_data(width, height).succeeded()) {
    m_regionMask.assign(maskBytes, 0);
    cacheMadeHere = true;
  }
  iidc2feature* startLine = m_regmap->feature(feature_id::extraction_start_line_index);
  if (startLine != nullptr) m_regmap->reload(*startLine);
  std::optional<int32_t> unit = unit_of(startLine);
  result answer = ZYRA_OK;
  if (unit) {
    // The camera takes w / u / 8 bytes a packed row, cut to whole bytes.
    const auto sent = *unit >= 1 ? static_cast<size_t>(static_cast<double>(width) / *unit / 8) : 0;
    const std::span<const uint8_t> cached =
        m_regionMask.size() == maskBytes ? std::span<const uint8_t>(m_regionMask) : std::span<const uint8_t>{};
    const bool written = write_region_runs(mask, width, height, *unit, cached, sent,
                                           [this](std::span<const uint8_t> row, int32_t first, int32_t lines) {
                                             return m_regmap->write_extraction_data(row, first, lines);
                                           });
    if (!written) answer = ZYRAERR_INVALIDPARAM;
  }
  if (answer.succeeded()) {
    m_regionMask.assign(mask.begin(), mask.end());
  } else if (cacheMadeHere) {
    m_regionMask.clear();
  }
  return answer;
}

// The model that extracts by regions reads out 36 rows from each region's first line.
result viewiidc2::write_regionmask_rows() {
  const int32_t regions = std::clamp(value_of(prop_index::number_of_region), 0, k_regionArrayLength);
  std::vector<int32_t> firstLines;
  for (int32_t k = 0; k < regions; ++k) {
    firstLines.push_back(property_at(prop_index::region_vpos + static_cast<uint32_t>(k)).get_int());
  }
  return write_region_rows(firstLines);
}

// The rows are clipped to the mask, whatever the detector size and the first lines.
result viewiidc2::write_region_rows(std::span<const int32_t> firstLines) {
  const size_t width = static_cast<size_t>(std::max(m_sensorWidth, 0));
  const size_t height = static_cast<size_t>(std::max(m_sensorHeight, 0));
  std::vector<uint8_t> mask(width * height, 0);
  for (int32_t line : firstLines) {
    const auto first = static_cast<size_t>(std::max(line, 0));
    for (size_t row = first; row < std::min(first + k_regionRows, height); ++row) {
      std::fill_n(mask.begin() + static_cast<std::ptrdiff_t>(row * width), std::min(k_regionColumns, width),
                  uint8_t{1});
    }
  }
  return write_regiondata(mask);
}

}  // namespace zyra
