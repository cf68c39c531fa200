#include "imageops/image_statistics.h"

#include <cmath>

#include "imageops/image_loops.h"

namespace zyra {

bool imagestats_finish(imagestats& stats) {
  if (stats.count < 1) return false;
  if (stats.dirty) {
    stats.mean = stats.sum / stats.count;
    // Rounding can drive the variance of a large flat image a little below zero; that is a flat image.
    // A NaN pixel keeps the deviation NaN.
    const double variance = stats.sumsq / stats.count - stats.mean * stats.mean;
    stats.stddev = variance < 0 ? 0.0 : std::sqrt(variance);
    stats.dirty = false;
  }
  return true;
}

result imagebuf::get_statistics(imagestats& stats) const {
  stats = imagestats{};
  return visit_arith_type(pixeltype, {}, [&](auto tag) {
    using S = typename decltype(tag)::type;
    if (data == nullptr) return result(IMGERR_BADSRC1);
    for (int32_t y = 0; y < height; ++y) {
      const uint8_t* s = row(y);
      for (int32_t x = 0; x < width; ++x) imagestats_add(stats, to_double(load_pixel<S>(s + x * sizeof(S))));
    }
    imagestats_finish(stats);
    return result(IMGERR_OK);
  });
}

}  // namespace zyra
