// The older subarray blocks: the subarray in binned pixels, and the steps and limits of the area
// for a legacy binning.
#pragma once

#include <cstdint>

namespace zyra {

// True when the function capability word of the older calls offers legacy binning `binning`.
bool legacy_type_supported(uint32_t function_caps, int32_t binning);

}  // namespace zyra
