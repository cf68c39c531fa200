// Memory on Windows: the system's figures and blocks of the process heap.
#include "platform/memory.h"
#include "platform/win32/native.h"

namespace zyra::platform {

std::optional<memory_status> physical_memory() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof(status);
  if (!GlobalMemoryStatusEx(&status)) return std::nullopt;
  return memory_status{.total_physical = status.ullTotalPhys, .available_physical = status.ullAvailPhys};
}

void* allocate_block(std::size_t bytes) noexcept { return HeapAlloc(GetProcessHeap(), 0, bytes); }

void free_block(void* block) noexcept {
  if (block != nullptr) HeapFree(GetProcessHeap(), 0, block);
}

}  // namespace zyra::platform
