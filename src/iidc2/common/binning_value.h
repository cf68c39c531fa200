// BINNING holds both factors in one value: below 100 the same factor both ways, from 100 on the
// horizontal factor in the hundreds and the vertical one in the ones (102 is 1 by 2).
#pragma once

#include <array>
#include <cstdint>

namespace zyra {

// Horizontal and vertical factor; 1 and 1 where either would be 0.
std::array<int32_t, 2> split_binning_value(int32_t binning);

}  // namespace zyra
