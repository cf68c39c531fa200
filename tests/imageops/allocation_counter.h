// The allocations made while an object of this class lives, on any thread.
#pragma once

#include <atomic>

namespace zyra::test {

extern std::atomic<bool> g_countAllocations;
extern std::atomic<int> g_allocations;

class allocation_count {
 public:
  allocation_count() {
    g_allocations = 0;
    g_countAllocations = true;
  }
  ~allocation_count() { g_countAllocations = false; }
  int made() const { return g_allocations; }
};

}  // namespace zyra::test
