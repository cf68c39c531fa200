// The small types of the view base that drivers and the module name: state, option and event
// bits, the per-frame and effective-list records, the capture status and the value-rounding options.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "base/flags.h"
#include "zyra/host.h"

namespace zyra {

class viewbase;
class zyra_property;

// The view's state word. The other bits belong to the drivers.
enum class view_state : uint32_t {
  open = 0x1,
  table_split = 0x2,                     // host and device property entries differ for orientation
  legacy_inquiry_unsupported = 0x8,      // older inquiry blocks answer ZYRAERR_NOTSUPPORT
  latest_unavailable = 0x20,             // `get_latestframe` answers −1
  readout_adds_invalid_exposure = 0x40,  // the readout time includes the invalid exposure period
};
ZYRA_FLAG_ENUM(view_state)

// Capture-path flags kept by the grabber base.
enum class capture_flag : uint32_t {
  direct_to_host = 0x1,          // capture straight into the host's buffers
  host_buffers_attached = 0x2,   // host buffers attached; the view writes per-frame information
  keep_rejected_subarray = 0x4,  // a subarray value the device refuses stays
  capture_end_pending = 0x8,     // `on_capture_end` still to be reported
  viewevent10_pending = 0x10,    // view event 10 still to be reported
  device_ring_by_layout = 0x20,  // a driver sizes its device ring from the buffer layout
  frame_extras_known = 0x40,     // the camera said how many bytes it adds to each frame
  trigger_emulation = 0x80,      // triggers are emulated through the camera's trigger register
};
ZYRA_FLAG_ENUM(capture_flag)

enum class view_option_bit : uint32_t {
  no_connection_check = 0x1,    // the grabber base does not ask the connection state while capturing
  device_exposure_event = 0x2,  // the device reports exposure end itself
  keep_priority = 0x4,          // keep the raised process priority after capture
};
ZYRA_FLAG_ENUM(view_option_bit)

// Model option bits, from the model feature table and the drivers.
enum class module_option : uint32_t {
  setdata_during_capture = 0x1,  // host data may be set while capturing
  model_class1 = 0x2,            // feature 2 of the model entry is 1
  model_class2 = 0x4,            // feature 2 is 2
  no_recording = 0x8,
  model_class4 = 0x20,  // feature 2 is 4
  draining = 0x200,     // a finished direct capture still gives frames back to the grabber
};
ZYRA_FLAG_ENUM(module_option)

// Host wait events, as the view's event capability word lists them.
enum class host_event : uint32_t {
  frame_transferred = 0x1,
  frame_ready = 0x2,
  capture_end = 0x4,
  exposure_end = 0x8,
  capture_stopped = 0x10,
  frames_published = 0x20,
  record_frame = 0x40,
  event_10000 = 0x10000,
  event_20000 = 0x20000,
};
ZYRA_FLAG_ENUM(host_event)

// The memory flag byte that drivers set.
enum class memory_flag : uint8_t {
  store_while_busy = 0x2,  // the memory properties drop their busy flag when the group is rebuilt
};
ZYRA_FLAG_ENUM(memory_flag)

// An entry of the effective-property list, in ascending table-index order.
struct effective_entry {
  int32_t id;
  int32_t index;
};

// Orders effective-list entries by table index (a combined view sorts its merged list with it).
constexpr bool compare_effective_by_index(const effective_entry& a, const effective_entry& b) {
  return a.index < b.index;
}

// A region rectangle kept for a view: its position in the caller's list and inclusive corners.
struct region_entry {
  int32_t position;
  int16_t left;
  int16_t top;
  int16_t right;
  int16_t bottom;
};

// Where each part of the per-frame information block starts.
struct frameinfo_part {
  bool present = false;
  int32_t offset = 0;
};

// The host's stamp arrays into which the capture path also writes each frame's stamps, at frame
// number modulo their count.
struct host_stamp_tables {
  int64_t** time_cells = nullptr;  // pointers to 8-byte time stamps
  int32_t time_cell_count = 0;
  int64_t* times = nullptr;
  int32_t time_count = 0;
  int32_t** stamp_cells = nullptr;  // pointers to 32-bit frame stamps
  int32_t stamp_cell_count = 0;
  int32_t* stamps = nullptr;
  int32_t stamp_count = 0;
};

// The per-frame tables of the grabber base: the first four hold `m_bufferLayoutA` × views entries,
// entry (frame × views + view) modulo their size; the slot table holds the frame last published in
// each frame slot.
struct device_frame_tables {
  std::vector<int64_t> time_stamps;
  std::vector<int32_t> frame_stamps;
  std::vector<int32_t> camera_stamps;
  std::vector<int32_t> second_words;  // bidirectional readout: the readout direction
  std::vector<int32_t> slots;
};

// The module version a driver needs.
struct module_version {
  int32_t major;
  int32_t minor;
  int32_t build;
};

// A required module version from its text: digits build the current number (saturating at
// 2^31 - 1), any other character moves on to the next one, and the text ends after the third
// number or at a zero byte.
module_version parse_required_version(std::string_view text);

// Frame-processing parameters of the host-side processings 16 and 32.
struct frameproc_params {
  int32_t kernel_size;
  std::array<double, 9> kernel;
  double offset;
  double gain;
};

// How a view reports its frames to the owner (its frame header code): plain frame events, or
// frame events that carry the camera's decoded frame counter. Any other kind reports nothing.
enum class frame_event_kind : int32_t { none = 0, plain = 1, counter = 13 };

// Capture status as the host sees it (`get_capturestatus`).
enum class capture_status : int32_t { busy = 1, ready = 2, not_ready = 3, not_set_up = 4 };

// Rounding options of the value queries and sets: the nearest valid value, in double or single
// precision. Any other top byte of the option is a signed count of valid values to step.
namespace value_rounding {
inline constexpr uint32_t nearest = 0x80000000;
inline constexpr uint32_t nearest_single = 0x81000000;
}  // namespace value_rounding

// READOUT SPEED values that stand for its ends.
inline constexpr double readout_speed_fastest = 2147483647;
inline constexpr double readout_speed_slowest = 1;

// Answers of the older trigger-mode codes, as properties.
struct triggermode_properties {
  int32_t sensor_mode;
  int32_t source;
  int32_t mode;
  int32_t active;
};

// A camera's video mode, as one camera of a pair hands it to its companion: the binning key, the
// rectangle, the colour coding, the bridge's and the legacy trigger codes, the polarity and the
// exposure, each in the camera's own values, so that what one camera reads back the other can
// write as it stands. The exposure control rides along for the configuration check only.
struct video_mode_record {
  int32_t binning = 0;  // (horizontal << 16) + vertical, the horizontal part 0 when both are equal
  int32_t hpos = 0;
  int32_t vpos = 0;
  int32_t hsize = 0;
  int32_t vsize = 0;
  int32_t colourCoding = 0;
  int32_t triggerCode1 = 0;  // the bridge's trigger mode
  int32_t triggerCode2 = 0;  // the legacy trigger code held for the sensor mode
  int32_t polarity = 0;      // the bridge's polarity: 1 for a property value of 2, else 2
  double exposure = 0;       // seconds
  int32_t exposureControl = 0;
};

// The trigger-parameter record of the older trigger-option request, as the module hands it to a
// view and takes it back: the request word, which becomes the set of items served, the
// exposure-control value, the delay and the exposure in seconds, and a last word that the host's
// block carries through to the view and back.
struct trigger_params_record {
  uint32_t mask = 0;
  int32_t exposureControl = 0;  // 1 normal, 4 full
  double delay = 0;
  double exposure = 0;
  int32_t last = 0;
};
// Request bits of the trigger-parameter record.
namespace trigger_param {
inline constexpr uint32_t exposure_control = 0x1;
inline constexpr uint32_t delay = 0x4;
inline constexpr uint32_t exposure = 0x8;
}  // namespace trigger_param

// The parts of a frame kept aside (side bytes) that a copy-out restores.
struct side_bytes {
  const uint8_t* saved = nullptr;
  int32_t offset = 0;
  int32_t size = 0;
};

// What a copy into a caller's window lays into the caller's buffer: `windows` windows of the
// record's height, one below the other at the record's row bytes, each row `row_bytes` long.
struct caller_extent {
  int32_t windows = 1;
  int64_t row_bytes = 0;
};

}  // namespace zyra
