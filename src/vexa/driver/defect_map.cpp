/*
 * Turns a defect file into weighted fill positions for the frame path. read_defect_list checks the
 * list's bounds, marks the defects in a map of good pixels, then has find_defect_neighbours fill
 * each entry from the diagonals or, failing those, from a search along row and column. The map
 * must be complete before the first search, or a defect listed later could serve as a good
 * neighbour.
 */
#include "vexa/driver/defect_map.h"

#include <cstring>

namespace zyra {
namespace {

constexpr uint8_t k_fullWeight = 255;
// A line neighbour at distance d weighs 2^(8 - d) - 1; from this distance on nothing.
constexpr int32_t k_weightBits = 8;
constexpr size_t k_headerBytes = 20;
constexpr size_t k_listOffsetAt = 12;
constexpr size_t k_countAt = 16;
constexpr size_t k_entryBytes = 4;

template <typename T>
T read_le(std::span<const uint8_t> bytes, size_t at) {
  // The copy works at any alignment but checks no bounds, so callers compare sizes first.
  T value{};
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

// Good diagonals fill the slots from the front with equal weight; with two good ones, slots 2 and
// 3 stay as they came in.
bool take_diagonals(weighted_defect& entry, const good_pixel_map& map) {
  const int32_t x = entry.x;
  const int32_t y = entry.y;
  const neighbour_pixel diagonals[] = {{x - 1, y - 1}, {x + 1, y - 1}, {x - 1, y + 1}, {x + 1, y + 1}};
  size_t taken = 0;
  for (const neighbour_pixel& each : diagonals) {
    if (!map.is_good(each.x, each.y)) continue;
    entry.neighbour[taken] = each;
    entry.weight[taken] = k_fullWeight;
    ++taken;
  }
  return taken > 0;
}

void search_lines(weighted_defect& entry, const good_pixel_map& map) {
  struct direction {
    int32_t dx;
    int32_t dy;
  };
  constexpr direction k_directions[] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
  std::array<int32_t, 4> distance{};
  size_t found = 0;
  for (const direction& d : k_directions) {
    // Each direction ends at its first good pixel or at the sensor edge, so a corner defect finds
    // at most two.
    for (int32_t step = 1;; ++step) {
      const int32_t x = entry.x + d.dx * step;
      const int32_t y = entry.y + d.dy * step;
      if (x < 0 || y < 0 || x >= map.width || y >= map.height) break;
      if (!map.is_good(x, y)) continue;
      entry.neighbour[found] = {x, y};
      distance[found] = step;
      ++found;
      break;
    }
  }
  bool any_weight = false;
  for (size_t i = 0; i < found; ++i) {
    const int32_t d = distance[i];
    // Distance 1 gives 127, 2 gives 63 and 7 gives 1; from 8 on the weight is 0.
    entry.weight[i] = d < k_weightBits ? static_cast<uint8_t>((1 << (k_weightBits - d)) - 1) : 0;
    any_weight = any_weight || entry.weight[i] > 0;
  }
  // When each neighbour found is 8 or more pixels away, all count equally instead of vanishing.
  if (!any_weight) {
    for (size_t i = 0; i < found; ++i) entry.weight[i] = 1;
  }
}

}  // namespace

// Slots are not cleared here, so the entry must come in with zero weights.
void find_defect_neighbours(weighted_defect& entry, const good_pixel_map& map) {
  const int32_t x = entry.x;
  const int32_t y = entry.y;
  // Inside the sensor the good diagonals serve, all four when every neighbour is good.
  const bool interior = x > 0 && x < map.width - 1 && y > 0 && y < map.height - 1;
  if (interior && take_diagonals(entry, map)) return;
  search_lines(entry, map);
}

bool read_defect_list(std::span<const uint8_t> file, int32_t width, int32_t height, std::vector<weighted_defect>& out) {
  if (file.size() < k_headerBytes || width <= 0 || height <= 0) return false;
  const uint32_t offset = read_le<uint32_t>(file, k_listOffsetAt);
  const uint32_t count = read_le<uint32_t>(file, k_countAt);
  // The list must lie in the file before anything is sized by its count.
  if (uint64_t{offset} + uint64_t{count} * k_entryBytes > file.size()) return false;
  std::vector<uint8_t> good(static_cast<size_t>(width) * static_cast<size_t>(height), 1);
  std::vector<weighted_defect> entries(count);
  for (uint32_t j = 0; j < count; ++j) {
    const size_t at = offset + size_t{j} * k_entryBytes;
    entries[j].x = read_le<uint16_t>(file, at);
    entries[j].y = read_le<uint16_t>(file, at + 2);
    // An entry outside the sensor stays in the list with zero weights.
    if (entries[j].x < width && entries[j].y < height) {
      good[static_cast<size_t>(entries[j].y) * width + entries[j].x] = 0;
    }
  }
  const good_pixel_map map{.good = good, .width = width, .height = height};
  for (weighted_defect& entry : entries) {
    if (entry.x < width && entry.y < height) find_defect_neighbours(entry, map);
  }
  // The caller's list is replaced only on success.
  out = std::move(entries);
  return true;
}

}  // namespace zyra
