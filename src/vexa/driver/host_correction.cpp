/*
 * Corrects a captured frame in place, first with a dark, offset and gain pass over every pixel and
 * then by filling defective pixels from weighted neighbours. The entry point picks the calibration
 * record and the sample width, and templates do the work for 8-bit or 16-bit samples. The defect
 * pass reads what the first pass wrote, so the order of the two matters.
 */
#include "vexa/driver/host_correction.h"

#include <limits>

#include "imageops/pixel_rules.h"

namespace zyra {
namespace {

constexpr int32_t k_byteSampleBits = 8;  // up to this depth a sample takes one byte

// Below 0 gives 0, above the top the top; otherwise the value truncated toward zero.
template <typename T>
T clamp_real(double v, int32_t top) {
  // Tested before the cast, because converting an out-of-range double to an unsigned type is
  // undefined.
  if (v < 0) return 0;
  if (v > top) return static_cast<T>(top);
  return static_cast<T>(v);
}

// The integer twin for the pass without gains; the 64-bit input leaves room for sample plus offset
// minus dark.
template <typename T>
T clamp_whole(int64_t v, int32_t top) {
  if (v < 0) return 0;
  if (v > top) return static_cast<T>(top);
  return static_cast<T>(v);
}

// The calibration index of the frame's last pixel lies inside the record's data.
bool fits_record(const host_correction_shape& s, const host_calib_record& record) {
  if (s.width <= 0 || s.height <= 0 || s.x0 < 0 || s.y0 < 0 || s.calibWidth < s.x0 + s.width) return false;
  // One past the last index used. With y0 2, height 3, width 4, x0 1 and calibWidth 8 it is 4 * 8
  // + 1 + 4 = 37, so 37 gains are needed. The products are formed in 64 bits.
  const uint64_t last =
      (uint64_t{static_cast<uint32_t>(s.y0 + s.height - 1)} * static_cast<uint32_t>(s.calibWidth)) + s.x0 + s.width;
  // Dark data is measured at two bytes a sample for either width, which also covers the 8-bit
  // reads.
  return last <= record.gains.size() && last * sizeof(uint16_t) <= record.dark.size();
}

template <typename T>
void correct_pixels(uint8_t* frame, const host_correction_shape& s, const host_calib_record& record, bool shading,
                    correction_form form) {
  const int32_t top = max_sample_value(s.bits);
  const bool subtract = form == correction_form::single_frame;
  for (int32_t y = 0; y < s.height; ++y) {
    for (int32_t x = 0; x < s.width; ++x) {
      uint8_t* at = frame + ((int64_t{y} * s.width) + x) * static_cast<int64_t>(sizeof(T));
      // The frame is packed by its own width, while the calibration data is stepped by calibWidth
      // and shifted by the subarray's origin.
      const size_t c = (static_cast<size_t>(s.y0 + y) * static_cast<size_t>(s.calibWidth)) + s.x0 + x;
      const T sample = load_pixel<T>(at);
      const T dark = subtract ? load_pixel<T>(record.dark.data() + c * sizeof(T)) : T{0};
      if (shading) {
        // With sample 500, dark 100, gain 1.25 and offset 10 this gives 400 * 1.25 + 10 = 510.
        const double v = (static_cast<double>(sample) - static_cast<double>(dark)) * record.gains[c] + record.offset;
        store_pixel<T>(at, clamp_real<T>(v, top));
      } else {
        store_pixel<T>(at, clamp_whole<T>(int64_t{sample} + record.offset - int64_t{dark}, top));
      }
    }
  }
}

template <typename T>
void correct_defects(uint8_t* frame, const host_correction_shape& s, const host_calib_record& record) {
  // Defects and neighbours are held in sensor coordinates, so they are tested against the subarray
  // and then moved to frame positions.
  const auto inside = [&s](int32_t x, int32_t y) {
    return x >= s.x0 && x < s.x0 + s.width && y >= s.y0 && y < s.y0 + s.height;
  };
  const auto sample_at = [&](int32_t x, int32_t y) {
    return frame + ((int64_t{y - s.y0} * s.width) + (x - s.x0)) * static_cast<int64_t>(sizeof(T));
  };
  for (const weighted_defect& defect : record.defects) {
    if (!inside(defect.x, defect.y)) continue;
    uint64_t sum = 0;
    uint64_t weights = 0;
    for (size_t i = 0; i < defect.neighbour.size(); ++i) {
      const neighbour_pixel& n = defect.neighbour[i];
      // A neighbour outside the subarray drops out of the sum and of the weights alike, which
      // keeps the average level.
      if (!inside(n.x, n.y)) continue;
      sum += uint64_t{defect.weight[i]} * load_pixel<T>(sample_at(n.x, n.y));
      weights += defect.weight[i];
    }
    // With no neighbour inside, the pixel keeps its value. Samples 100 and 200 with weights 3 and
    // 1 give 500 / 4 = 125.
    if (weights > 0) store_pixel<T>(sample_at(defect.x, defect.y), static_cast<T>(sum / weights));
  }
}

template <typename T>
void correct_frame(uint8_t* frame, const host_correction_shape& s, const host_calib_record& record,
                   host_correction_switches switches, correction_form form) {
  // The shading switch alone does nothing; gains are applied only within the dark pass.
  if (switches.dark && fits_record(s, record)) correct_pixels<T>(frame, s, record, switches.shading, form);
  if (switches.defect && s.width > 0 && s.height > 0) correct_defects<T>(frame, s, record);
}

}  // namespace

// Depths up to 8 share the full byte range, so 12 bits give 4095 but 6 bits still give 255.
int32_t max_sample_value(int32_t bits) {
  if (bits <= k_byteSampleBits) return std::numeric_limits<uint8_t>::max();
  if (bits >= std::numeric_limits<uint16_t>::digits) return std::numeric_limits<uint16_t>::max();
  return (1 << bits) - 1;
}

void apply_host_correction(uint8_t* frame, const host_correction_shape& shape, const host_calibration& data,
                           host_correction_switches switches, correction_form form) {
  if (frame == nullptr) return;
  const host_calib_record& record = data.records[shape.nonDestructive ? 1 : 0];
  if (shape.bits <= k_byteSampleBits) {
    correct_frame<uint8_t>(frame, shape, record, switches, form);
  } else {
    correct_frame<uint16_t>(frame, shape, record, switches, form);
  }
}

}  // namespace zyra
