#include "viewcore/subarray_orientation.h"

#include <algorithm>
#include <array>
#include <limits>

namespace zyra {

namespace {

// How each code carries a window: which host axes run backwards on the sensor, and whether the
// host's rows are the sensor's columns.
struct orientation_row {
  bool reverse_horizontal;
  bool reverse_vertical;
  bool transposes;
};
constexpr std::array<orientation_row, orientation_count> orientation_rows{{
    {.reverse_horizontal = false, .reverse_vertical = false, .transposes = false},  // normal
    {.reverse_horizontal = true, .reverse_vertical = false, .transposes = false},   // mirror
    {.reverse_horizontal = false, .reverse_vertical = true, .transposes = false},   // flip
    {.reverse_horizontal = true, .reverse_vertical = true, .transposes = false},    // half turn
    {.reverse_horizontal = true, .reverse_vertical = false, .transposes = true},    // turn right
    {.reverse_horizontal = true, .reverse_vertical = true, .transposes = true},     // turn right, flip
    {.reverse_horizontal = false, .reverse_vertical = true, .transposes = true},    // turn left
    {.reverse_horizontal = false, .reverse_vertical = false, .transposes = true},   // transpose
}};

int32_t saturate(int64_t value) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The window's start counted from the other end of an axis `extent` long.
int32_t from_far_end(int32_t extent, int32_t pos, int32_t size) { return saturate(int64_t{extent} - size - pos); }

}  // namespace

std::optional<subarray_rect> device_subarray(int32_t code, const subarray_rect& host, int32_t host_width,
                                             int32_t host_height) {
  if (code < 0 || code >= orientation_count) return std::nullopt;
  const orientation_row& row = orientation_rows[static_cast<size_t>(code)];
  const int32_t hpos = row.reverse_horizontal ? from_far_end(host_width, host.hpos, host.hsize) : host.hpos;
  const int32_t vpos = row.reverse_vertical ? from_far_end(host_height, host.vpos, host.vsize) : host.vpos;
  if (row.transposes) return subarray_rect{.hpos = vpos, .vpos = hpos, .hsize = host.vsize, .vsize = host.hsize};
  return subarray_rect{.hpos = hpos, .vpos = vpos, .hsize = host.hsize, .vsize = host.vsize};
}

}  // namespace zyra
