// What a simulated sensor shows: the value of each sensor pixel in each frame since the capture
// started. The simulated grabber writes it and the whole-module tests check frames against it, so
// both read it from here and cannot drift apart.
#pragma once

#include <cstdint>

namespace zyra::sim {

// The sites of a cycle of five along each row and down each column: one counts the frame, the
// others its higher digits too. Five shares no factor with a binning of 1, 2, 4, 8 or 16, so five
// pixels along a row or a column of any window show every site, and ten pixels every site of each
// colour of a colour mosaic, whose cells are two pixels wide.
inline constexpr int64_t k_patternSites = 5;
// Each pixel counts sixteen steps a frame, and site k also sixteen for every 16^k frames.
inline constexpr uint64_t k_stepsAFrame = 16;
inline constexpr int32_t k_bitsADigit = 4;
// A frame is told from every other frame fewer than this many apart, at every sample width from 8
// bits: the frame's 20 low bits come back from the sites of 8-bit samples, more from wider ones.
inline constexpr int64_t k_framesTold = int64_t{1} << 20;

// The pixel at sensor position (x, y) of frame `frame` kept to `bits`: one a column, three a line,
// sixteen a frame, and at site k of the cycle sixteen more for every 16^k frames. A buffer left
// holding an earlier frame, or one made of two frames, differs from the frame it should hold in
// some site of every window of five pixels or more, even where the frame steps alone wrap.
inline uint32_t sensor_value(int64_t frame, int64_t x, int64_t y, int32_t bits) {
  const uint64_t mask = (uint64_t{1} << bits) - 1;
  const int64_t remainder = (x + y) % k_patternSites;
  const int64_t site = remainder < 0 ? remainder + k_patternSites : remainder;
  const auto count = static_cast<uint64_t>(frame);
  const uint64_t digits = site == 0 ? 0 : count >> (k_bitsADigit * site);
  return static_cast<uint32_t>(
      ((count + digits) * k_stepsAFrame + static_cast<uint64_t>(x) + 3 * static_cast<uint64_t>(y)) & mask);
}

// A colour head's sample of colour `colour` (0 red, 1 green, 2 blue) at (x, y): the sensor pixel's
// value moved by a third of the samples' span for each colour after red, so that a sample of
// another colour shows.
inline uint32_t colour_head_value(int64_t frame, int64_t x, int64_t y, int32_t bits, int32_t colour) {
  const uint64_t span = uint64_t{1} << bits;
  return static_cast<uint32_t>((sensor_value(frame, x, y, bits) + static_cast<uint64_t>(colour) * (span / 3)) &
                               (span - 1));
}

// Behind a colour filter mosaic each cell of two by two sensor pixels gives every pixel in it its
// three colours: red (0) from the cell's even column of its even line, green (1) from its odd
// column of the even line, blue (2) from its odd column of the odd line.
struct sensor_site {
  int32_t x = 0;
  int32_t y = 0;
};

inline sensor_site mosaic_site(int32_t colour, int32_t x, int32_t y) {
  constexpr int32_t k_red = 0;
  constexpr int32_t k_blue = 2;
  const int32_t cellX = x - x % 2;
  const int32_t cellY = y - y % 2;
  return {.x = colour == k_red ? cellX : cellX + 1, .y = colour == k_blue ? cellY + 1 : cellY};
}

}  // namespace zyra::sim
