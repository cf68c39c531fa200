// The exposure registers of a two-view camera: each view's shortest and longest exposure and its
// exposure, as 32-bit floats in seconds.
#pragma once

#include <cstdint>

namespace zyra::view_exposure_registers {

struct view_registers {
  uint64_t min;
  uint64_t max;
  uint64_t value;
};

inline constexpr view_registers first_view{0x3130, 0x3134, 0x3138};
inline constexpr view_registers second_view{0x3120, 0x3124, 0x3128};

}  // namespace zyra::view_exposure_registers
