// The host's data requests of the IIDC2 line sensors: device memory read and written as register
// blocks at the camera's own addresses, the USB 3 camera's LUT pages, the grabber's parameter
// blocks it passes on, and whether the CoaXPress grabber may write frames straight into the
// module's buffers.
//
// Locks: as the base, every call runs under the view mutex the core holds.
#include <algorithm>

#include "bridge/grab_object.h"
#include "iidc2/common/camera_data_requests.h"
#include "linesensor/gen2iidc2/coax_line_view.h"
#include "linesensor/gen2iidc2/model_settings.h"
#include "linesensor/gen2iidc2/usb_line_view.h"
#include "viewcore/device_values.h"
#include "viewcore/toolkit/device_memory_request.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

namespace pi = prop_index;

// The device-memory windows the host is told of: start, bytes and the unit of a transfer.
struct memory_window {
  int64_t start;
  int64_t bytes;
  int32_t unit;
};
constexpr memory_window k_coaxMemory{.start = 4, .bytes = 128, .unit = 4};
constexpr memory_window k_usbMemory{.start = 0, .bytes = 1024, .unit = 4};

bool fill_window(const memory_window& window, int64_t& start, int64_t& size, int32_t& unit) {
  start = window.start;
  size = window.bytes;
  unit = window.unit;
  return true;
}

}  // namespace

// The camera's memory at the block's address, one register-block transfer; the register window
// itself is not served, answered with `registers`.
result viewxline2iidc2::transfer_devicememory(std::span<uint8_t> block, bool write, result registers) {
  const device_memory_request request = read_device_memory_request(block);
  if (request.kind == static_cast<uint32_t>(device_memory_kind::registers)) return registers;
  if (request.kind != static_cast<uint32_t>(device_memory_kind::camera)) return ZYRAERR_INVALIDVALUE;
  if (m_grabber == nullptr) return ZYRAERR_CAMERAWRITEFAIL;
  return move_iidc2_memory(*m_grabber, block, request.address, write);
}

// ---- CoaXPress ----

bool viewxline2coax::has_devicememory_access() { return (m_modelFlags & coax_model_flag::device_memory) != 0; }

bool viewxline2coax::get_devicememoryinfo(int64_t& start, int64_t& size, int32_t& unit) {
  return has_devicememory_access() && fill_window(k_coaxMemory, start, size, unit);
}

result viewxline2coax::write_devicememory(std::span<uint8_t> block) {
  ZYRA_TRY(viewgrab::write_devicememory(block));
  return transfer_devicememory(block, true, ZYRAERR_NOTIMPLEMENT);
}

result viewxline2coax::read_devicememory(std::span<uint8_t> block) {
  ZYRA_TRY(viewgrab::write_devicememory(block));  // one check of the block serves both directions
  return transfer_devicememory(block, false, ZYRAERR_NOTIMPLEMENT);
}

// Straight into the module's buffers only where the host attached none and the copier has nothing
// to convert; with frames through a primary buffer first, only a live record file takes them
// straight in, unless asked.
bool viewxline2coax::can_capturedirect(bool asked) {
  if (!is_z50173()) return false;
  if (m_captureFlags.has(capture_flag::host_buffers_attached)) return false;
  if (!asked && (m_modelFlags & coax_model_flag::direct_when_recording) != 0 && !is_record_alive()) return false;
  imageformat device;
  get_device_pixelformat(device).ignore();  // always answers a format
  if (device.kept_value != 0 || m_directCaptureBlock != 0) return false;
  return m_grabber != nullptr && m_grabber->can_capture_direct() != 0;
}

// ---- USB 3 ----

bool viewxline2usb::has_devicememory_access() { return (m_usbFlags & usb_model_flag::device_memory) != 0; }

bool viewxline2usb::get_devicememoryinfo(int64_t& start, int64_t& size, int32_t& unit) {
  return has_devicememory_access() && fill_window(k_usbMemory, start, size, unit);
}

result viewxline2usb::write_devicememory(std::span<uint8_t> block) {
  ZYRA_TRY(viewgrab::write_devicememory(block));
  return transfer_devicememory(block, true, ZYRAERR_NOTSUPPORT);
}

result viewxline2usb::read_devicememory(std::span<uint8_t> block) {
  ZYRA_TRY(viewgrab::write_devicememory(block));
  return transfer_devicememory(block, false, ZYRAERR_NOTSUPPORT);
}

int32_t viewxline2usb::get_lutpointcount() {
  const std::optional<iidc2rangeinfo> range = m_regmap->get_lut_segment_count_range();
  return range ? truncated_int(std::max(range->minimum, range->maximum)) : 0;
}

// A point list goes to the bank of its page; the system group reads the LUT again.
result viewxline2usb::set_lutdata(std::span<uint8_t> block) {
  ZYRA_TRY(viewgrab::set_lutdata(block));
  const zyra_property* pages = m_properties.device(pi::intensity_lut_page);
  const iidc2_lut_limits limits{.currentPage = current_int(m_properties, pi::intensity_lut_page),
                                .lastPage = pages != nullptr ? pages->get_max() : 0,
                                .points = get_lutpointcount()};
  ZYRA_TRY(write_iidc2_lut(*m_regmap, block, limits));
  m_changes.raise(prop_group::system);
  return ZYRA_OK;
}

result viewxline2usb::access_extparam(std::span<uint8_t> block, int32_t request) {
  if (m_grabber == nullptr) return ZYRAERR_UNKNOWNPARAMID;
  return forward_iidc2_paramblock(*m_grabber, block, request);
}

}  // namespace zyra
