// The device-memory record that an IIDC2 camera keeps at the start of its top register page: its
// tag, and where the camera's memory area lies and how large it is.
#pragma once

#include <array>
#include <cstdint>

namespace zyra {

// The device-memory record, at the start of the camera's top register page.
inline constexpr uint64_t iidc2_device_memory_record = 0xFFFFFF000000ull;
struct iidc2devicememory {
  std::array<uint8_t, 32> bytes{};
  uint32_t tag() const;
  uint64_t area_address() const;
  uint32_t area_size() const;
};

}  // namespace zyra
