// Memory on POSIX: the physical memory that the kernel reports, and blocks from malloc.
#include "platform/memory.h"

#include <sys/sysinfo.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <new>

namespace zyra::platform {
namespace {

// MemAvailable counts the page cache that the kernel gives up on demand, as the system's figure does.
std::optional<uint64_t> available_from_meminfo() {
  std::FILE* meminfo = std::fopen("/proc/meminfo", "r");
  if (meminfo == nullptr) return std::nullopt;
  std::optional<uint64_t> available;
  char line[256];
  while (std::fgets(line, sizeof(line), meminfo) != nullptr) {
    static constexpr char label[] = "MemAvailable:";
    if (std::strncmp(line, label, sizeof(label) - 1) != 0) continue;
    const char* digits = line + sizeof(label) - 1;
    while (*digits == ' ') ++digits;
    uint64_t kib = 0;
    if (std::from_chars(digits, line + std::strlen(line), kib).ec == std::errc{}) available = kib * 1024;
    break;
  }
  std::fclose(meminfo);
  return available;
}

}  // namespace

std::optional<memory_status> physical_memory() {
  struct sysinfo info {};
  if (::sysinfo(&info) != 0) return std::nullopt;
  memory_status status{.total_physical = uint64_t{info.totalram} * info.mem_unit,
                       .available_physical = uint64_t{info.freeram} * info.mem_unit};
  if (auto available = available_from_meminfo()) status.available_physical = *available;
  return status;
}

void* allocate_block(std::size_t bytes) noexcept { return ::operator new(bytes, std::nothrow); }
void free_block(void* block) noexcept { ::operator delete(block); }

}  // namespace zyra::platform
