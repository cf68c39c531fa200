// The defective pixels of a sensor whose frames the driver corrects itself, each with the good
// pixels it is filled from and their weights. The neighbours are found once, when the defect file
// is loaded, so that the frame path only adds them up.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace zyra {

// The position of a good pixel that a defect is filled from.
struct neighbour_pixel {
  int32_t x = 0;
  int32_t y = 0;
};

// A defect with the four neighbours it is filled from and their weights. A slot without a
// neighbour has weight 0 and position 0.
struct weighted_defect {
  int32_t x = 0;
  int32_t y = 0;
  std::array<uint8_t, 4> weight{};
  std::array<neighbour_pixel, 4> neighbour{};
};

// One byte per pixel, 1 for a good one; `width` x `height` of them.
struct good_pixel_map {
  std::span<const uint8_t> good;
  int32_t width = 0;
  int32_t height = 0;
  bool is_good(int32_t x, int32_t y) const {
    return x >= 0 && y >= 0 && x < width && y < height && good[static_cast<size_t>(y) * width + x] != 0;
  }
};

// The four diagonal neighbours when they are good, else the nearest good pixels to the left,
// right, above and below, weighted by their distance.
void find_defect_neighbours(weighted_defect& entry, const good_pixel_map& map);

// The defects of a defect file: a list offset at byte 12, a count at byte 16, and entries of two
// 16-bit coordinates. False when the file is too short for what it announces.
bool read_defect_list(std::span<const uint8_t> file, int32_t width, int32_t height, std::vector<weighted_defect>& out);

}  // namespace zyra
