#include "platform/memory.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/desktop.h"

namespace zyra::platform {
namespace {

TEST(Memory, MachineHasMemoryAndBlocksCanBeUsed) {
  std::optional<memory_status> status = physical_memory();
  ASSERT_TRUE(status);
  EXPECT_GT(status->total_physical, 0u);
  EXPECT_LE(status->available_physical, status->total_physical);
  void* block = allocate_block(1 << 20);
  ASSERT_NE(block, nullptr);
  std::memset(block, 0xA5, 1 << 20);
  free_block(block);
  free_block(nullptr);
}

TEST(Desktop, MissingWindowsAndProgramsFailQuietly) {
  os_window window = find_window("zyra:test:no-such-window-class");
  EXPECT_EQ(window, nullptr);
  EXPECT_FALSE(is_window(window));
  EXPECT_FALSE(post_window_message(window, 0x8002, 1, 0));
  EXPECT_FALSE(start_program({.file = nullptr}));
  pump_thread_messages();
  debug_output("zyra platform test\n");
}

}  // namespace
}  // namespace zyra::platform
