// The tables behind the older host calls: the trigger-mode codes, which pixel type each older data type stands for,
// which pixel types the data-type capabilities offer, and which display-bits types a data type allows.
#pragma once

#include <cstdint>
#include <span>

#include "base/int_set.h"

namespace zyra {

// The trigger-mode codes of the older host calls.
namespace legacy_trigger {
inline constexpr int32_t internal = 1;
inline constexpr int32_t edge = 2;
inline constexpr int32_t level = 4;
inline constexpr int32_t software = 32;
inline constexpr int32_t piv = 64;
inline constexpr int32_t tdi_external = 128;
inline constexpr int32_t tdi_internal = 256;
inline constexpr int32_t start = 512;
inline constexpr int32_t syncreadout = 1024;
}  // namespace legacy_trigger

// Data types of the older calls, one bit each.
namespace legacy_datatype {
inline constexpr uint32_t mono8 = 0x1;
inline constexpr uint32_t mono16 = 0x2;
inline constexpr uint32_t packed12 = 0x4;  // described only by IMAGE PIXEL TYPE
inline constexpr uint32_t rgb24 = 0x40000;
inline constexpr uint32_t rgb48 = 0x100000;
inline constexpr uint32_t bgr24 = 0x400;
inline constexpr uint32_t bgr48 = 0x1000;
inline constexpr uint32_t yuv422 = 0x2000000;
// Capability bits that list a pixel type in IMAGE PIXEL TYPE.
inline constexpr uint32_t mono8_family = 0x6001;
inline constexpr uint32_t mono16_family = 0xF0000002;
}  // namespace legacy_datatype

// The IMAGE PIXEL TYPE an older data type delivers; `packed_type` answers the packed 12-bit data
// type. 0 for a data type without one.
int32_t pixeltype_of_datatype(uint32_t datatype, int32_t packed_type);

// The IMAGE PIXEL TYPE value that setting an older data type stores, 0 for a type without one. `kvx_macro`:
// the sensor runs in its KVX MACRO mode, whose 8-bit frames are YUV422.
int32_t pixeltype_value_of_datatype(uint32_t datatype, int32_t native_packed_type, bool kvx_macro);

// The pixel types that data-type capabilities offer, with the view's packed type when it has one
// (0: none).
intset offered_pixeltypes(uint32_t datatype_caps, int32_t extra_type);

// The default among offered pixel types: the richest one; 0 for an empty list.
int32_t preferred_pixeltype(std::span<const int32_t> offered);

// The display-bits types a data type allows; 0 when the data type has no display bitmap.
uint32_t allowed_bitstypes(uint32_t datatype);

}  // namespace zyra
