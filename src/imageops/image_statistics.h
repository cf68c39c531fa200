// Statistics of an image in one pass: count, sum, sum of squares, extremes, mean and standard
// deviation. Shading calibration chooses its level from them.
#pragma once

#include "imageops/image.h"

namespace zyra {

// Adds one value to the record; the first value sets both extremes.
inline void imagestats_add(imagestats& stats, double v) {
  stats.dirty = true;
  if (stats.count == 0) {
    stats.max = v;
    stats.min = v;
  } else {
    if (v > stats.max) stats.max = v;
    if (v < stats.min) stats.min = v;
  }
  ++stats.count;
  stats.sum += v;
  stats.sumsq += v * v;
}

}  // namespace zyra
