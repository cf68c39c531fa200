// The two private blocks of a camera that the module cannot talk to: the geometry the grabber is
// set up for, and the serial settings of the channel. Each field is a row of {offset, mask bit,
// member}, so reading and writing walk the same table.
#pragma once

#include <cstdint>
#include <span>

namespace zyra {

class viewdirect;

inline constexpr uint32_t k_geometryBlockId = 0xC03081E1;
inline constexpr uint32_t k_serialBlockId = 0xC03081E2;
inline constexpr int32_t k_geometryBlockLeast = 60;
inline constexpr int32_t k_geometryBlockBytes = 64;
inline constexpr int32_t k_serialBlockLeast = 32;
inline constexpr int32_t k_serialBlockWithTimeout = 36;
inline constexpr uint32_t k_geometryAllFields = 0x3FFF;

// Where the request and answered masks lie in both blocks.
inline constexpr int32_t k_requestMaskOffset = 8;
inline constexpr int32_t k_answeredMaskOffset = 12;

struct private_field {
  int32_t offset;
  uint32_t bit;
  int32_t viewdirect::*member;
};

std::span<const private_field> geometry_fields();
std::span<const private_field> serial_fields();  // the reply time-out is not among them

inline constexpr uint32_t k_serialTimeoutBit = 0x10;
inline constexpr int32_t k_serialTimeoutOffset = 32;

}  // namespace zyra
