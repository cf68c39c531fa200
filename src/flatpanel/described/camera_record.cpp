/*
 * Decodes the bridge's camera record and description text and derives from them the trigger words,
 * model classes and multi-line limits that the view is set up with. The functions keep no state:
 * they take the record, the version text or the model name and return a value. Several rules split
 * at camera version 2, below which tables or bit masks can stand in for the record's own figures.
 */
#include "flatpanel/described/camera_record.h"

#include <algorithm>
#include <cstring>

#include "base/model_match.h"

namespace zyra {

namespace {

// Field offsets of the record.
namespace at {
constexpr std::size_t width = 4;
constexpr std::size_t height = 8;
constexpr std::size_t bits = 12;
constexpr std::size_t exposure_step = 16;
constexpr std::size_t binning = 20;
constexpr std::size_t trigger = 24;
constexpr std::size_t line_bundle = 32;
constexpr std::size_t bundle_heights = 36;
constexpr std::size_t multiline_rows = 40;
constexpr std::size_t multiline_offset = 44;
constexpr std::size_t multiline_extra = 48;
constexpr std::size_t target_max = 56;
constexpr std::size_t target_min = 64;
constexpr std::size_t setting24 = 72;
constexpr std::size_t multiframe = 80;
constexpr std::size_t lut_pages = 84;
constexpr std::size_t bit_depths = 92;
constexpr std::size_t exposure_caps = 96;
}  // namespace at

// Copies the bytes instead of casting a pointer, so the span needs no alignment. The offset is not
// checked against the 104 bytes; the highest one, 96 plus 4, ends at 100. The host's byte order
// must match the record's.
template <class T>
T field(std::span<const uint8_t, k_camera_record_bytes> bytes, std::size_t offset) {
  T value{};
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

// Fields of the description and the characters each keeps.
constexpr std::array<std::size_t, 6> k_field_room{63, 127, 15, 63, 0, 255};
// The fifth field is dropped but still counted, so that the serial number stays at index 5.
constexpr std::size_t k_skipped_field = 4;

constexpr std::array<std::string_view, 4> k_line_patterns{"Z6120-93#*", "Z50114-100#C*", "Z50114-1107E*", "Z50112-6*"};
constexpr std::string_view k_windowed_pattern = "Z50112-503*";

struct offset_row {
  std::string_view pattern;
  int32_t offset;
};
// Consulted only for cameras below version 2 whose record gives an offset of 0.
constexpr std::array<offset_row, 5> k_multiline_offsets{
    {{"Z6120-931*", 2}, {"Z6120-933*", 2}, {"Z6120-930*", 4}, {"Z6120-934*", 4}, {"Z6120-937*", 4}}};

// Record trigger bits and the capability bits they give.
struct trigger_row {
  uint32_t recordBit;
  uint32_t area;  // 0: none
  bool notForLineModels;
  uint32_t line;
  uint32_t tdi;
};
// A row marked notForLineModels is withheld from the area word of a line model only; its line word
// still gets the bit.
constexpr std::array<trigger_row, 8> k_trigger_rows{{
    {0x4, trigger_cap::software, true, trigger_cap::software, 0},
    {0x8, trigger_cap::external_edge, false, trigger_cap::external_edge, 0},
    {0x10, trigger_cap::external_level, false, trigger_cap::external_level, 0},
    {0x20, trigger_cap::external_sync, false, trigger_cap::external_sync, 0},
    {0x40, trigger_cap::start_software, true, trigger_cap::start_software, 0},
    {0x80, trigger_cap::external_start, false, trigger_cap::external_start, 0},
    {0x100, 0, false, 0, trigger_cap::tdi_internal},
    {0x200, 0, false, 0, trigger_cap::tdi_external},
}};

constexpr int32_t k_most_multiline_regions = 4;
constexpr int32_t k_smallest_bundle = 2;
constexpr int32_t k_largest_bundle = 32768;
constexpr int32_t k_subarray_unit = 8;
// The camera version from which the record reports the line counts itself.
constexpr int32_t k_limits_major = 2;
constexpr uint32_t k_line_bundle_bit = 0x4;  // of offset 32

}  // namespace

camera_record read_camera_record(std::span<const uint8_t, k_camera_record_bytes> bytes) {
  return {.width = field<int32_t>(bytes, at::width),
          .height = field<int32_t>(bytes, at::height),
          .bits = field<int32_t>(bytes, at::bits),
          .exposureStep = field<int32_t>(bytes, at::exposure_step),
          .binningCaps = field<uint32_t>(bytes, at::binning),
          .triggerCaps = field<uint32_t>(bytes, at::trigger),
          .lineBundle = field<uint32_t>(bytes, at::line_bundle),
          .lineBundleHeights = field<uint32_t>(bytes, at::bundle_heights),
          .multilineRows = field<int32_t>(bytes, at::multiline_rows),
          .multilineOffset = field<int32_t>(bytes, at::multiline_offset),
          .multilineExtra = field<int32_t>(bytes, at::multiline_extra),
          .temperatureTargetMax = field<double>(bytes, at::target_max),
          .temperatureTargetMin = field<double>(bytes, at::target_min),
          .setting24 = field<int32_t>(bytes, at::setting24),
          .multiFrameMax = field<int32_t>(bytes, at::multiframe),
          .lutPages = field<int32_t>(bytes, at::lut_pages),
          .bitDepthMask = field<uint32_t>(bytes, at::bit_depths),
          .exposureCaps = field<uint32_t>(bytes, at::exposure_caps)};
}

camera_description split_description(std::span<const char> text) {
  const std::size_t length = std::find(text.begin(), text.end(), '\0') - text.begin();
  std::string_view rest(text.data(), std::min(length, text.size()));
  std::array<std::string, 6> fields;
  for (std::size_t i = 0; i < fields.size() && !rest.empty(); ++i) {
    const std::size_t comma = rest.find(',');
    // Without a further comma, substr takes the rest of the text and the loop ends, leaving later
    // fields empty. Two commas in a row give an empty field that keeps its place, and text after a
    // sixth comma is ignored.
    const std::string_view value = rest.substr(0, comma);
    if (i != k_skipped_field) fields[i] = std::string(value.substr(0, k_field_room[i]));
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return {.vendor = fields[0],
          .model = fields[1],
          .cameraVersion = fields[2],
          .driverVersion = fields[3],
          .serial = fields[5]};
}

trigger_caps read_trigger_caps(uint32_t recordBits, bool lineModel) {
  // No reported bits means software and external edge for the area modes, without the internal
  // bit, and empty LINE and TDI words.
  if (recordBits == 0) return {.area = trigger_cap::unreported};
  trigger_caps caps{.area = trigger_cap::internal, .line = trigger_cap::internal};
  for (const trigger_row& row : k_trigger_rows) {
    if ((recordBits & row.recordBit) == 0) continue;
    if (!(row.notForLineModels && lineModel)) caps.area |= row.area;
    caps.line |= row.line;
    caps.tdi |= row.tdi;
  }
  return caps;
}

bool is_line_model(std::string_view model) { return match_any_model_pattern(model, k_line_patterns); }

bool is_cooled_model(std::string_view model) {
  return is_line_model(model) || match_model_pattern(model, k_windowed_pattern);
}

bool is_windowed_model(std::string_view model) { return match_model_pattern(model, k_windowed_pattern); }

bool has_line_bundle_readout(const camera_record& record) { return (record.lineBundle & k_line_bundle_bit) != 0; }

int32_t multiline_offset(const camera_record& record, std::string_view version, std::string_view model) {
  // From version 2 on even an offset of 0 is taken as the camera's answer. A version 1 camera
  // matching Z6120-931* with offset 0 gets 2 from the table.
  if (major_version(version) >= k_limits_major || record.multilineOffset != 0) return record.multilineOffset;
  for (const offset_row& row : k_multiline_offsets) {
    if (match_model_pattern(model, row.pattern)) return row.offset;
  }
  return 0;
}

// Stops at the first character that is no digit: "2.10" gives 2, while an empty text or "V2" gives
// 0 and so counts as an old camera. Long digit runs stay at INT32_MAX instead of overflowing.
int32_t major_version(std::string_view version) {
  int64_t value = 0;
  for (const char c : version) {
    if (c < '0' || c > '9') break;
    value = std::min<int64_t>(value * 10 + (c - '0'), INT32_MAX);
  }
  return static_cast<int32_t>(value);
}

std::optional<int32_t> line_bundle_limit(const camera_record& record, std::string_view version) {
  if (major_version(version) >= k_limits_major) {
    // Summed in 64 bits and clamped, so large record values cannot overflow.
    const int64_t sum = int64_t{record.height} + record.multilineOffset + record.multilineExtra;
    return static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
  }
  // Bit n stands for 2 to the power n. With height 1000 and the bits for 512, 1024 and 2048 set,
  // 512 is too small and 1024 is returned.
  for (int32_t p = k_smallest_bundle, bit = 1; p <= k_largest_bundle; p *= 2, ++bit) {
    if ((record.lineBundleHeights & (1U << bit)) != 0 && p >= record.height) return p;
  }
  return std::nullopt;
}

int32_t multiline_regions(const camera_record& record) {
  if (record.multilineRows <= 0) return 0;
  // With 7 rows, offset 4 and extra 1, byRows is 3 and byLines is 4, so 3 regions result. One or
  // two rows give 0, and a negative byLines is lifted to 0.
  const int64_t byRows = (int64_t{record.multilineRows} - 1) / 2;
  const int64_t byLines = int64_t{record.multilineOffset} + record.multilineExtra - 1;
  return static_cast<int32_t>(std::max<int64_t>(std::min({byRows, byLines, int64_t{k_most_multiline_regions}}), 0));
}

// A side of 1344 gives 8, so positions and sizes move in steps of 8; a side of 1001 gives 1.
int32_t subarray_unit(int32_t side) { return side % k_subarray_unit == 0 ? k_subarray_unit : 1; }

}  // namespace zyra
