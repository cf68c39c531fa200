#include "simpleviews/genicam/device_memory.h"

#include <cstring>
#include <limits>

#include "bridge/grab_object.h"
#include "simpleviews/genicam/feature_access.h"
#include "viewcore/grab_data_blocks.h"

namespace zyra {
namespace {

constexpr const char* k_registerAddress = "DirectRegisterAccessAddress";
constexpr const char* k_registerData = "DirectRegisterAccessData";
constexpr std::size_t k_blockBytes = sizeof(device_memory_block);
constexpr std::size_t k_idEnd = offsetof(device_memory_block, id) + sizeof(uint32_t);
constexpr int64_t k_wordBytes = 4;

uint64_t address_of(const device_memory_block& block) { return (uint64_t{block.addressHigh} << 32) | block.addressLow; }

uint32_t id_of(std::span<const uint8_t> block) {
  uint32_t id = 0;
  std::memcpy(&id, block.data() + offsetof(device_memory_block, id), sizeof id);
  return id;
}

// The bytes of `words` 32-bit words, or none when a transfer cannot hold them.
std::optional<int32_t> transfer_bytes(uint32_t words) {
  const int64_t bytes = int64_t{words} * k_wordBytes;
  if (bytes > std::numeric_limits<int32_t>::max()) return std::nullopt;
  return static_cast<int32_t>(bytes);
}

result write_memory(grabbase3& grabber, const device_memory_block& block) {
  const uint64_t address = address_of(block);
  if (block.data == nullptr) return genicam_write_register(grabber, address, block.valueOrCount);
  if (block.valueOrCount == 1) return genicam_write_register(grabber, address, block.data[0]);
  const std::optional<int32_t> bytes = transfer_bytes(block.valueOrCount);
  if (!bytes) return ZYRAERR_INVALIDPARAM;
  return grabber.set_memory_block(address, block.data, *bytes, 0);
}

result read_memory(grabbase3& grabber, std::span<uint8_t> caller, const device_memory_block& block) {
  const uint64_t address = address_of(block);
  if (block.data == nullptr) {
    uint32_t value = 0;
    ZYRA_TRY(genicam_read_register(grabber, address, value));
    std::memcpy(caller.data() + offsetof(device_memory_block, valueOrCount), &value, sizeof value);
    return ZYRA_OK;
  }
  if (block.valueOrCount == 1) return genicam_read_register(grabber, address, block.data[0]);
  const std::optional<int32_t> bytes = transfer_bytes(block.valueOrCount);
  if (!bytes) return ZYRAERR_INVALIDPARAM;
  return grabber.get_memory_block(address, block.data, *bytes, 0);
}

}  // namespace

result genicam_write_register(grabbase3& grabber, uint64_t address, uint32_t value) {
  if (!genicam_set_int(grabber, k_registerAddress, static_cast<int64_t>(address))) return ZYRAERR_INVALIDADDRESS;
  if (!genicam_set_int(grabber, k_registerData, int64_t{value})) return ZYRAERR_CAMERAWRITEFAIL;
  return ZYRA_OK;
}

result genicam_read_register(grabbase3& grabber, uint64_t address, uint32_t& value) {
  if (!genicam_set_int(grabber, k_registerAddress, static_cast<int64_t>(address))) return ZYRAERR_INVALIDADDRESS;
  int64_t read = 0;
  if (!genicam_get_int(grabber, k_registerData, read)) return ZYRAERR_CAMERAREADFAIL;
  value = static_cast<uint32_t>(read);
  return ZYRA_OK;
}

result genicam_access_device_memory(grabbase3& grabber, bool genicam_bridge, std::span<uint8_t> block,
                                    memory_direction direction) {
  if (!genicam_bridge) return ZYRAERR_UNREACH;
  if (block.size() < k_idEnd) return ZYRAERR_INVALIDPARAM;
  const uint32_t id = id_of(block);
  if (id != device_memory_write_id && id != device_memory_read_id) return ZYRAERR_NOTSUPPORT;
  const auto request = read_block<device_memory_block>(block);
  const memory_direction wanted = id == device_memory_write_id ? memory_direction::write : memory_direction::read;
  if (direction != wanted || request.size < k_blockBytes || block.size() < k_blockBytes) return ZYRAERR_INVALIDPARAM;
  return id == device_memory_write_id ? write_memory(grabber, request) : read_memory(grabber, block, request);
}

result genicam_route_extparam(grabbase3& grabber, bool genicam_bridge, std::span<uint8_t> block,
                              memory_direction direction) {
  if (block.size() < k_idEnd) return ZYRAERR_NOTSUPPORT;
  const uint32_t id = id_of(block);
  if (id != device_memory_write_id && id != device_memory_read_id && id != device_memory_other_id) {
    return ZYRAERR_NOTSUPPORT;
  }
  if (genicam_bridge) return genicam_access_device_memory(grabber, genicam_bridge, block, direction);
  return grabber.forward_paramblock(block.data(), static_cast<int32_t>(block.size()), static_cast<int32_t>(direction));
}

}  // namespace zyra
