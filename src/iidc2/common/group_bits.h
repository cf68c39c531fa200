// Packing a host region mask into the camera's binned mask: one bit per group of pixels.
#pragma once

#include <cstdint>
#include <span>

namespace zyra {

// The bytes a row of `rowLength` pixels takes in groups of `groupSize`: one bit per group, rounded up.
uint32_t packed_group_bytes(uint32_t rowLength, uint32_t groupSize);

// `source` holds `groupSize` rows of `rowLength` characters, 0 or 1 per pixel. Each groupSize x
// groupSize block gives one bit, set when any of its characters is non-zero, most significant bit
// first; the bits are ORed into `destination`, which the caller clears. Bits past the destination
// and rows past the source are left out.
void pack_group_bits(std::span<uint8_t> destination, std::span<const uint8_t> source, uint32_t rowLength,
                     uint32_t groupSize);

}  // namespace zyra
