// Raw camera memory: single registers through the camera's direct-register features, and blocks
// of device memory through the bridge. A host reaches both with the device-memory blocks of its
// extended-parameter request.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "base/result.h"

namespace zyra {

class grabbase3;

// Ids of the host's device-memory blocks.
inline constexpr uint32_t device_memory_write_id = 0x40108161;
inline constexpr uint32_t device_memory_read_id = 0x801081A2;
inline constexpr uint32_t device_memory_other_id = 0x801081A1;  // routed, not served here

// Directions of an extended-parameter access.
enum class memory_direction : int32_t { write = 1, read = 2 };

// The device-memory block, 40 bytes as the host lays it out.
struct device_memory_block {
  uint32_t size;  // at least 40
  uint32_t id;
  uint32_t requestFlags;
  uint32_t answeredFlags;
  uint16_t unused16;
  uint16_t addressHigh;  // address bits 32 to 47
  uint32_t addressLow;
  uint32_t valueOrCount;  // the value itself without a data pointer, else the number of 32-bit words
  uint32_t unused28;
  uint32_t* data;
};
static_assert(sizeof(device_memory_block) == 40);
static_assert(offsetof(device_memory_block, addressHigh) == 18 && offsetof(device_memory_block, data) == 32);

// ZYRAERR_INVALIDADDRESS when the address is refused, else the camera's write or read failure.
result genicam_write_register(grabbase3& grabber, uint64_t address, uint32_t value);
result genicam_read_register(grabbase3& grabber, uint64_t address, uint32_t& value);

// Serves a device-memory block of the caller's `block` bytes; ZYRAERR_UNREACH off a GenICam
// bridge, ZYRAERR_INVALIDPARAM for a block that is too short, goes the wrong way or counts more
// bytes than a transfer holds, ZYRAERR_NOTSUPPORT for another id.
result genicam_access_device_memory(grabbase3& grabber, bool genicam_bridge, std::span<uint8_t> block,
                                    memory_direction direction);
// The device-memory ids go to the camera on a GenICam bridge and to the bridge itself elsewhere;
// ZYRAERR_NOTSUPPORT for any other id.
result genicam_route_extparam(grabbase3& grabber, bool genicam_bridge, std::span<uint8_t> block,
                              memory_direction direction);

}  // namespace zyra
