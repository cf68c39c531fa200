// The host's set-data and get-data requests on a USB 3 camera, once the view base has checked the
// caller's block: the camera's memory at absolute addresses or in its area, the user data of the
// camera's "USER" blocks, region masks sent as runs of packed rows, LUT segment lists and the
// data-reduction modes and block.
#include "iidc2/gen2/usb_view.h"
#include "viewcore/grab_setters.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

// The window a host may reach with direct register access: 1024 bytes from 4, in words.
constexpr int64_t k_registerWindowStart = 4;
constexpr int64_t k_registerWindowBytes = 1024;
constexpr int32_t k_memoryUnit = 4;

}  // namespace

bool viewiidc2usb::get_devicememoryinfo(int64_t& start, int64_t& size, int32_t& unit) {
  if (!has_devicememory_access()) return false;
  start = k_registerWindowStart;
  size = k_registerWindowBytes;
  unit = k_memoryUnit;
  return true;
}

result viewiidc2usb::write_devicememory(std::span<uint8_t> block) {
  ZYRA_TRY(viewgrab::write_devicememory(block));
  uint64_t address = 0;
  ZYRA_TRY(iidc2_memory_address(block, m_deviceMemoryArea.get(), address));
  return move_iidc2_memory(*m_grabber, block, address, true);
}

result viewiidc2usb::read_devicememory(std::span<uint8_t> block) {
  ZYRA_TRY(viewgrab::read_devicememory(block));
  uint64_t address = 0;
  ZYRA_TRY(iidc2_memory_address(block, m_deviceMemoryArea.get(), address));
  return move_iidc2_memory(*m_grabber, block, address, false);
}

// ---- User data ----

// A block is as large as AUX DATA BUFFER SIZE says; the camera's own payload size is bounded by it.
iidc2_user_blocks viewiidc2usb::user_blocks() {
  const zyra_property& size = property_at(prop_index::aux_data_buffer_size);
  return {.count = value_of(prop_index::aux_data_buffer_count),
          .newest = get_latestdataframe(),
          .headerBytes = m_headerSize,
          .blockBytes = size.is_readable() ? size.get_int() : 0,
          .owner = m_owner};
}

result viewiidc2usb::read_usermemory(std::span<uint8_t> block) {
  ZYRA_TRY(viewgrab::read_usermemory(block));
  return read_iidc2_user_memory(user_blocks(), block);
}

result viewiidc2usb::read_user_data(std::span<uint8_t> buffer, int32_t frame, int32_t& copied) {
  return read_iidc2_user_data(user_blocks(), buffer, frame, copied);
}

// The view keeps no set of its own: the camera's blocks arrive with the frames.
result viewiidc2usb::get_auxdatabuffer(int32_t& /*bytes*/, int32_t& /*count*/) { return ZYRAERR_NOTSUPPORT; }

// ---- Region masks ----

bool viewiidc2usb::get_regiondataunits(int32_t& horizontal, int32_t& vertical) {
  horizontal = vertical = 0;
  const std::optional<int32_t> unit = iidc2_feature_unit(m_regmap->feature(feature_id::extraction_write_line_count));
  if (!unit) return false;
  horizontal = vertical = *unit;
  return true;
}

result viewiidc2usb::get_extraction_line_range(iidc2_line_range& range) {
  return get_iidc2_extraction_lines(*m_regmap, range);
}

result viewiidc2usb::clear_extraction_data(int32_t width, int32_t lines) {
  return clear_iidc2_extraction(*m_regmap, width, lines);
}

// The mask covers the detector: IMAGE DETECTOR PIXEL NUM HORZ bytes a line, VERT lines.
result viewiidc2usb::write_regiondata(std::span<const uint8_t> mask) {
  const iidc2_region_image image{.width = value_of(prop_index::image_detector_pixel_num_horz),
                                 .height = value_of(prop_index::image_detector_pixel_num_vert)};
  return write_iidc2_regions(*m_regmap, mask, image, m_regionMask);
}

// ---- LUT and data reduction ----

result viewiidc2usb::set_lutdata(std::span<uint8_t> block) {
  ZYRA_TRY(viewgrab::set_lutdata(block));
  ZYRA_TRY(write_iidc2_lut(*m_regmap, block,
                           {.currentPage = value_of(prop_index::intensity_lut_page),
                            .lastPage = property_at(prop_index::intensity_lut_page).get_max(),
                            .points = get_lutpointcount()}));
  m_changes.raise(prop_group::system);
  return ZYRA_OK;
}

// ---- Data reduction ----

bool viewiidc2usb::get_datareduction_support(uint32_t& bits) {
  bits = iidc2_datareduction_support(m_regmap->get_extraction_mode_caps(), m_regmap->get_compression_mode_caps());
  return bits != 0;
}

// The camera extracts from 16-bit samples only.
bool viewiidc2usb::is_extraction_usable() {
  constexpr uint32_t k_sampleBits = 0x7F;
  constexpr uint32_t k_sixteenBits = 16;
  uint32_t support = 0;
  get_datareduction_support(support);
  if ((support & static_cast<uint32_t>(datareduction_support::extraction)) == 0) return false;
  imageformat format;
  return get_device_pixelformat(format).succeeded() && (format.code & k_sampleBits) == k_sixteenBits;
}

int32_t viewiidc2usb::get_extraction_mode() {
  if (!is_readable(prop_index::extraction_mode)) return 0;
  return m_regmap->get_extraction_mode().value_or(0);
}

int32_t viewiidc2usb::get_compression_mode() {
  if (!is_readable(prop_index::compression_mode)) return 0;
  return m_regmap->get_compression_mode().value_or(0);
}

// The camera takes a new mode with its image format; extraction on leaves no frame bundle.
result viewiidc2usb::set_extraction_mode(int32_t mode) {
  if (!is_writable(prop_index::extraction_mode)) return ZYRAERR_NOTWRITABLE;
  if (mode != propvalue::off_on::off && mode != propvalue::off_on::on) return ZYRAERR_INVALIDPARAM;
  if (!m_regmap->set_extraction_mode(mode) || !m_regmap->apply_image_format()) return ZYRAERR_INVALIDPARAM;
  if (mode == propvalue::off_on::on) disable_framebundle();
  return ZYRA_OK;
}

result viewiidc2usb::set_compression_mode(int32_t mode) {
  if (!is_writable(prop_index::compression_mode)) return ZYRAERR_NOTWRITABLE;
  if (mode != propvalue::off_on::off && mode != propvalue::off_on::on) return ZYRAERR_INVALIDPARAM;
  if (!m_regmap->set_compression_mode(mode) || !m_regmap->apply_image_format()) return ZYRAERR_CAMERAWRITEFAIL;
  if (mode == propvalue::off_on::on) disable_framebundle();
  return ZYRA_OK;
}

result viewiidc2usb::write_datareduction_block(std::span<const uint8_t> block) {
  return m_regmap->write_user_area(block) ? result{ZYRA_OK} : result{ZYRAERR_INVALIDVALUE};
}

}  // namespace zyra
