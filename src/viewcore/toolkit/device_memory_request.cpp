#include "viewcore/toolkit/device_memory_request.h"

#include "base/wire_block.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

constexpr size_t k_memoryKindAt = 16;
constexpr size_t k_memoryAddressHighAt = 24;
constexpr size_t k_memoryAddressLowAt = 28;
constexpr size_t k_memoryDataAt = 32;
constexpr size_t k_memoryBytesAt = 40;
constexpr uint32_t k_memoryKindMask = 0xFFFFFF;

}  // namespace

device_memory_request read_device_memory_request(std::span<uint8_t> bytes) {
  const wire_block block(bytes);
  return {.kind = block.get<uint32_t>(k_memoryKindAt) & k_memoryKindMask,
          .address =
              (uint64_t{block.get<uint32_t>(k_memoryAddressHighAt)} << 32) | block.get<uint32_t>(k_memoryAddressLowAt),
          .data = block.get<void*>(k_memoryDataAt),
          .bytes = block.get<int32_t>(k_memoryBytesAt)};
}

result check_camera_memory_kind(const device_memory_request& request) {
  if (request.kind == static_cast<uint32_t>(device_memory_kind::registers)) return ZYRAERR_NOTIMPLEMENT;
  if (request.kind != static_cast<uint32_t>(device_memory_kind::camera)) return ZYRAERR_INVALIDVALUE;
  return ZYRA_OK;
}

}  // namespace zyra
