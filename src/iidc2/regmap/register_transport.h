// How the register map reaches the camera: blocks of little-endian words at 64-bit addresses. The
// views hand it their grab object through grab_register_transport; tests hand it a register space.
#pragma once

#include <cstdint>
#include <span>

#include "base/result.h"

namespace zyra {

class grabbase3;

// A time-out of -1 leaves the transfer's time to the bridge.
inline constexpr int32_t no_timeout = -1;
// The data area of a string feature travels with this transfer word.
inline constexpr uint32_t IIDC2_STRING_TRANSFER = 0x91000000u;
// The bridge's answer when the camera refused the register access itself.
inline constexpr int32_t IIDC2ERR_REGISTERACCESS = static_cast<int32_t>(0x83002000u);

class register_transport {
 public:
  virtual ~register_transport() = default;
  virtual result read_block(uint64_t address, std::span<uint8_t> buffer, int32_t timeoutMs, uint32_t transfer) = 0;
  virtual result write_block(uint64_t address, std::span<const uint8_t> data, int32_t timeoutMs, uint32_t transfer) = 0;
};

// The grab object's register blocks: the time-out goes in the first option word, the transfer word
// in the second.
class grab_register_transport final : public register_transport {
 public:
  explicit grab_register_transport(grabbase3& grabber) : m_grabber(grabber) {}
  result read_block(uint64_t address, std::span<uint8_t> buffer, int32_t timeoutMs, uint32_t transfer) override;
  result write_block(uint64_t address, std::span<const uint8_t> data, int32_t timeoutMs, uint32_t transfer) override;

 private:
  grabbase3& m_grabber;
};

// What a failed transfer leaves in the map's last-error word.
int32_t map_read_error(int32_t transportCode);
int32_t map_write_error(int32_t transportCode);

}  // namespace zyra
