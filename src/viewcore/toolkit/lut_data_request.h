// The host's LUT block: which page, which kind of table, and the host's point list. The view base
// has checked the block's size and type before a driver reads it.
#pragma once

#include <cstdint>
#include <span>

#include "base/flags.h"
#include "viewcore/property.h"

namespace zyra {

enum class lut_data_kind : uint32_t {
  point_list = 1,  // pairs of 32-bit input and output
  curve = 2,
};

struct lut_data_request {
  uint32_t kind = 0;
  int32_t page = 0;  // 0: the page INTENSITY LUT PAGE shows
  const uint8_t* points = nullptr;
  int32_t bytes = 0;  // the point list's length
};

inline constexpr int32_t lut_data_point_bytes = 8;

lut_data_request read_lut_data_request(std::span<uint8_t> block);

// The LUT access word of a camera with a LUT, by the attributes of its INTENSITY LUT MODE: LUT
// data while capturing is busy, is ready (and then, when `duringCapture`, also while the capture
// runs), or only while stopped.
uint32_t lut_access_word(flags<prop_attr> modeAttributes, bool duringCapture);

}  // namespace zyra
