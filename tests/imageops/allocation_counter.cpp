// Counts the allocations of the test program while a test asks for it.
#include "allocation_counter.h"

#include <cstdlib>
#include <new>

namespace zyra::test {
std::atomic<bool> g_countAllocations{false};
std::atomic<int> g_allocations{0};
}  // namespace zyra::test

void* operator new(std::size_t size) {
  if (zyra::test::g_countAllocations) ++zyra::test::g_allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
// The other forms go the same way, so that every allocation is counted and each block is freed by
// the allocator that made it, also where a sanitizer replaces the ones not given here.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (zyra::test::g_countAllocations) ++zyra::test::g_allocations;
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return ::operator new(size, tag); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
