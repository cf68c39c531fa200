// The host's request to read or write a camera's memory: which memory, where, and the buffer. The
// register cameras serve only the memory at an address of the camera's own.
#pragma once

#include <cstdint>
#include <span>

#include "base/result.h"

namespace zyra {

enum class device_memory_kind : uint32_t {
  registers = 1,  // the camera's register window; no register camera serves it
  camera = 2,     // the camera's memory at the request's address
};

struct device_memory_request {
  uint32_t kind = 0;
  uint64_t address = 0;
  void* data = nullptr;
  int32_t bytes = 0;
};

// The request of a host's block; the view base has checked the block's size.
device_memory_request read_device_memory_request(std::span<uint8_t> block);

// ZYRAERR_NOTIMPLEMENT for the register window, ZYRAERR_INVALIDVALUE for any kind but the camera's
// memory.
result check_camera_memory_kind(const device_memory_request& request);

}  // namespace zyra
