// Which two cameras found at enumeration become one combined camera, and the combined view made
// of them. The enumeration asks these through its driver table.
#pragma once

#include <cstdint>
#include <memory>

#include "viewcore/view_base.h"

namespace zyra {

// Bits of the module's multiview mask: which families may pair.
namespace multiview_mask {
inline constexpr int32_t pair_1394 = 0x01;         // two "Z50116-" cameras
inline constexpr int32_t pair_two_streams = 0x02;  // two "Z6116-13" or two "Z6116-14"
inline constexpr int32_t pair_usb3 = 0x08;         // two "Z50117-22CU"
inline constexpr int32_t pair_usb3_kind4 = 0x10;   // two "Z50117-22CU", "Z50117-22C" or "Z50145-"
}  // namespace multiview_mask

// True when the two cameras are two halves of one combined camera that the mask allows.
bool viewmulti_can_combine(int32_t mask, viewbase& first, viewbase& second);
// 1, 2 or 4 by the first camera's model; 0 when no kind applies.
int32_t viewmulti_combine_kind(int32_t mask, viewbase& first);
// The combined camera; it owns both views from now on, the first as camera 1.
std::unique_ptr<viewbase> viewmulti_create(std::unique_ptr<viewbase> first, std::unique_ptr<viewbase> second,
                                           int32_t kind);

}  // namespace zyra
