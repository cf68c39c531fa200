// Memory of the machine and large blocks that may fail without throwing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace zyra::platform {

struct memory_status {
  uint64_t total_physical = 0;  // bytes
  uint64_t available_physical = 0;
};
std::optional<memory_status> physical_memory();

// A block from the process heap, or null; never throws. Free it with `free_block`.
void* allocate_block(std::size_t bytes) noexcept;
void free_block(void* block) noexcept;

}  // namespace zyra::platform
