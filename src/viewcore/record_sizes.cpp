#include "viewcore/record_sizes.h"

#include <algorithm>
#include <limits>

namespace zyra {

namespace {

// Each non-empty region list takes 8 bytes a rectangle and a 24-byte header.
constexpr int64_t region_rectangle_bytes = 8;
constexpr int64_t region_list_header_bytes = 24;

}  // namespace

int32_t record_frame_bytes(int64_t row_bytes, int64_t height, int64_t entry_bytes, int64_t views,
                           int64_t header_bytes) {
  // Products of 31-bit factors fit in 64 bits; the sum saturates on the way to the property.
  const int64_t image = std::clamp<int64_t>(row_bytes, 0, std::numeric_limits<int32_t>::max()) *
                        std::clamp<int64_t>(height, 0, std::numeric_limits<int32_t>::max());
  const int64_t entries = std::clamp<int64_t>(entry_bytes, 0, std::numeric_limits<int32_t>::max()) *
                          std::clamp<int64_t>(views, 1, std::numeric_limits<int32_t>::max());
  const int64_t total = image + entries + std::clamp<int64_t>(header_bytes, 0, std::numeric_limits<int32_t>::max());
  return static_cast<int32_t>(std::min<int64_t>(total, std::numeric_limits<int32_t>::max()));
}

int64_t region_list_bytes(std::span<const int64_t> entries_per_list) {
  int64_t bytes = 0;
  for (int64_t entries : entries_per_list) {
    if (entries > 0) bytes += region_rectangle_bytes * entries + region_list_header_bytes;
  }
  return bytes;
}

}  // namespace zyra
