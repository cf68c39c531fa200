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
#include "iidc2/common/camera_data_requests.h"
#include "iidc2/gen1/view.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "viewcore/view_callback.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

constexpr uint32_t k_deviceMemoryTag = 0xA4100000u;  // a device-memory record that describes an area
constexpr int64_t k_registerWindowStart = 4;
constexpr int64_t k_registerWindowBytes = 1024;
constexpr int32_t k_memoryUnit = 4;

constexpr iidc2lutpoint k_identityLut[] = {{.input = 0, .output = 0}, {.input = 0xFFFF, .output = 0xFFFF}};
constexpr int32_t k_firstLutBank = 1;

// Rows the extracting-by-regions model marks for each region.
constexpr size_t k_regionColumns = 2048;
constexpr size_t k_regionRows = 36;
constexpr int32_t k_regionArrayLength = 256;  // REGION VPOS elements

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

result viewiidc2::write_devicememory(std::span<uint8_t> bytes) {
  ZYRA_TRY(viewgrab::write_devicememory(bytes));
  uint64_t address = 0;
  ZYRA_TRY(iidc2_memory_address(bytes, m_deviceMemoryArea.get(), address));
  return move_iidc2_memory(*m_grabber, bytes, address, true);
}

result viewiidc2::read_devicememory(std::span<uint8_t> bytes) {
  ZYRA_TRY(viewgrab::read_devicememory(bytes));
  uint64_t address = 0;
  ZYRA_TRY(iidc2_memory_address(bytes, m_deviceMemoryArea.get(), address));
  return move_iidc2_memory(*m_grabber, bytes, address, false);
}

// ---- User data ----

result viewiidc2::read_usermemory(std::span<uint8_t> bytes) {
  ZYRA_TRY(viewgrab::read_usermemory(bytes));
  return read_iidc2_user_memory(user_blocks(), bytes);
}

// The user data of frame `frame` (the newest data frame when negative).
result viewiidc2::read_auxuserdata(std::span<uint8_t> buffer, int32_t frame, int32_t& copied) {
  return read_iidc2_user_data(user_blocks(), buffer, frame, copied);
}

// The blocks are the auxiliary buffers the view set up.
iidc2_user_blocks viewiidc2::user_blocks() {
  int32_t auxBytes = 0;
  int32_t auxCount = 0;
  if (get_auxdatabuffer(auxBytes, auxCount).failed()) auxBytes = 0;
  return {.count = value_of(prop_index::aux_data_buffer_count),
          .newest = get_latestdataframe(),
          .headerBytes = m_headerSize,
          .blockBytes = auxBytes,
          .owner = m_owner};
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
  ZYRA_TRY(write_iidc2_lut(*m_regmap, bytes,
                           {.currentPage = value_of(prop_index::intensity_lut_page),
                            .lastPage = property_at(prop_index::intensity_lut_page).get_max(),
                            .points = get_lutpointcount(),
                            .early = m_firmwareFlags.has(iidc2_firmware_flag::early_lut)}));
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
  std::optional<int32_t> unit = iidc2_feature_unit(m_regmap->feature(feature_id::extraction_write_line_count));
  if (!unit) return false;
  horizontal = *unit;
  vertical = 1;
  return true;
}

result viewiidc2::get_extraction_linerange(int32_t& minimum, int32_t& maximum, int32_t& step, int32_t& current) {
  if (m_quirkBits.has(iidc2_quirk::fixed_capabilities)) return ZYRAERR_NOTSUPPORT;
  iidc2_line_range range;
  ZYRA_TRY(get_iidc2_extraction_lines(*m_regmap, range));
  minimum = range.minimum;
  maximum = range.maximum;
  step = range.step;
  current = range.current;
  return ZYRA_OK;
}

result viewiidc2::clear_extraction_data(int32_t width, int32_t height) {
  if (m_quirkBits.has(iidc2_quirk::fixed_capabilities)) return ZYRAERR_NOTSUPPORT;
  return clear_iidc2_extraction(*m_regmap, width, height);
}

result viewiidc2::write_regiondata(std::span<const uint8_t> mask) {
  // A camera of fixed capabilities has its mask sent whole, never cleared first.
  const bool clears = !m_quirkBits.has(iidc2_quirk::fixed_capabilities);
  return write_iidc2_regions(*m_regmap, mask, {.width = m_sensorWidth, .height = m_sensorHeight, .clears = clears},
                             m_regionMask);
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
