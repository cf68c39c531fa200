// What the bridge tells of a sensor it describes itself: the 104-byte camera-information record and
// the comma-separated description text, and the capability words and per-model rules the view
// derives from them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zyra {

inline constexpr int32_t k_camera_record_bytes = 104;
inline constexpr std::size_t k_description_bytes = 256;

struct camera_record {
  int32_t width = 0;
  int32_t height = 0;
  int32_t bits = 0;
  int32_t exposureStep = 0;  // ms, or us for the microsecond models
  uint32_t binningCaps = 0;  // bit 1: 2 x 2, bit 2: 4 x 4; 0: none reported
  uint32_t triggerCaps = 0;
  uint32_t lineBundle = 0;         // bit 2: line-bundle readout
  uint32_t lineBundleHeights = 0;  // one bit per power of two from 2 to 32768
  int32_t multilineRows = 0;
  int32_t multilineOffset = 0;
  int32_t multilineExtra = 0;
  double temperatureTargetMax = 0;
  double temperatureTargetMin = 0;
  int32_t setting24 = 0;
  int32_t multiFrameMax = 0;
  int32_t lutPages = 0;
  uint32_t bitDepthMask = 0;
  uint32_t exposureCaps = 0;
};

// The record as the bridge filled it; the bytes are little-endian.
camera_record read_camera_record(std::span<const uint8_t, k_camera_record_bytes> bytes);

struct camera_description {
  std::string vendor;         // at most 63 characters
  std::string model;          // 127
  std::string cameraVersion;  // 15
  std::string driverVersion;  // 63
  std::string serial;         // 255
};

// The output bit depths a record's depth mask (offset 92) offers, one bit each; the 8-bit bit
// also offers 8-bit data.
struct output_depth {
  int32_t depth;
  uint32_t bit;
};
inline constexpr std::array<output_depth, 5> k_output_depths{{{8, 0x1}, {10, 0x2}, {12, 0x4}, {14, 0x8}, {16, 0x10}}};
inline constexpr uint32_t k_eight_bit_output = k_output_depths.front().bit;
inline constexpr int32_t k_eight_bits = k_output_depths.front().depth;

// The fields of the description; it ends at its terminator or at its 256th byte.
camera_description split_description(std::span<const char> text);

// The trigger capability words the record's trigger bits give: of the area modes, of LINE, of TDI.
struct trigger_caps {
  uint32_t area = 0;
  uint32_t line = 0;
  uint32_t tdi = 0;
};
trigger_caps read_trigger_caps(uint32_t recordBits, bool lineModel);

// Capability bits of the trigger words.
namespace trigger_cap {
inline constexpr uint32_t internal = 0x1;
inline constexpr uint32_t start_software = 0x2;
inline constexpr uint32_t software = 0x8;
inline constexpr uint32_t external_start = 0x200;
inline constexpr uint32_t external_edge = 0x800;
inline constexpr uint32_t external_level = 0x1000;
inline constexpr uint32_t external_sync = 0x2000;
inline constexpr uint32_t tdi_internal = 0x10000;
inline constexpr uint32_t tdi_external = 0x20000;
inline constexpr uint32_t unreported = software | external_edge;
}  // namespace trigger_cap

// The line sensors among the described models.
bool is_line_model(std::string_view model);
// The models whose temperature the view handles.
bool is_cooled_model(std::string_view model);
// The model with windows, microsecond exposure steps and a bridge that rounds exposures.
bool is_windowed_model(std::string_view model);

// Whether the record announces line-bundle (LINE mode) readout.
bool has_line_bundle_readout(const camera_record& record);

// The line offset of the multi-line regions of a line-bundle sensor: the record's, from camera
// version 2 on or wherever it gives one; else what the model's older cameras use.
int32_t multiline_offset(const camera_record& record, std::string_view version, std::string_view model);

// The leading integer of a camera version text.
int32_t major_version(std::string_view version);

// The largest line bundle: the record's sum for cameras from version 2 on, else the smallest
// power of two the sensor offers that is not below its height; none when there is no such bundle.
std::optional<int32_t> line_bundle_limit(const camera_record& record, std::string_view version);

// The number of multi-line regions the sensor offers: 0 when it offers none.
int32_t multiline_regions(const camera_record& record);

// The sub-array unit of a sensor side: 8, or 1 when the side is no multiple of 8.
int32_t subarray_unit(int32_t side);

}  // namespace zyra
