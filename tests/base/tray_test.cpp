#include "base/tray.h"

#include <gtest/gtest.h>

#include "platform/time.h"
#include "system_folders.h"

namespace zyra {
namespace {

using tray_utility = testing_support::system_folders;

TEST_F(tray_utility, without_window_or_program_nothing_happens) {
  EXPECT_FALSE(notify_tray_utility(static_cast<uint32_t>(tray_event::grabber_firmware_old)));
  EXPECT_FALSE(launch_tray_utility(system32().string(), ""));
}

#ifndef _WIN32
// Reads what the stand-in program wrote, once it has.
std::string wait_for_text(const std::filesystem::path& file) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    std::ifstream in(file);
    std::string text;
    if (std::getline(in, text)) return text;
    platform::sleep_ms(10);
  }
  return {};
}

TEST_F(tray_utility, starts_the_installed_program_with_the_event) {
  // A stand-in for the utility, in the 32-bit folder only, that notes its parameter in its own folder.
  const std::filesystem::path folder = syswow64() / "ZYRAAPI";
  write(folder / "ZYRATRAY.EXE", "#!/bin/sh\necho \"$1\" > started.tmp && mv started.tmp started\n");
  std::filesystem::permissions(folder / "ZYRATRAY.EXE", std::filesystem::perms::owner_all);
  ASSERT_TRUE(notify_tray_utility(static_cast<uint32_t>(tray_event::camera_firmware_old)));
  EXPECT_EQ(wait_for_text(folder / "started"), "WPARAM:0x04000001 LPARAM:0x00000000");
}
#endif

}  // namespace
}  // namespace zyra
