#include "base/tray.h"

#include <atomic>
#include <charconv>
#include <string>

#include "platform/files.h"

namespace zyra {
namespace {

constexpr const char* k_trayWindowClass = "Vantrel:ZYRATRAY";
constexpr const char* k_trayProgram = "ZYRATRAY.EXE";
constexpr const char* k_trayFolder = "ZYRAAPI";
constexpr uint32_t k_trayEventMessage = 0x8002;

// Module-wide: the last writer wins, and a stale window is caught by the window test.
std::atomic<platform::os_window> g_trayWindow{nullptr};

// "WPARAM:0x%08x LPARAM:0x%08x", the utility's command line for an event it was not running for.
std::string launch_parameters(uint32_t event) {
  const auto hex8 = [](uint32_t value) {
    char digits[8];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value, 16);
    std::string text(static_cast<std::size_t>(sizeof digits - (end - digits)), '0');
    return text.append(digits, end);
  };
  return "WPARAM:0x" + hex8(event) + " LPARAM:0x" + hex8(0);
}

}  // namespace

platform::os_window find_tray_window() {
  platform::os_window window = g_trayWindow.load();
  if (window != nullptr && platform::is_window(window)) return window;
  window = platform::find_window(k_trayWindowClass);
  g_trayWindow.store(window);
  return window;
}

bool notify_tray_utility(uint32_t event) {
  if (platform::os_window window = find_tray_window(); window != nullptr) {
    // Posted, not sent: the utility's handling is not waited for, nor its answer read.
    platform::post_window_message(window, k_trayEventMessage, event, 0);
    return true;
  }
  return launch_tray_in_system_dirs(launch_parameters(event).c_str());
}

bool launch_tray_in_system_dirs(const char* parameters) {
  for (const std::string& system : {platform::system32_directory(), platform::system_directory()}) {
    if (system.empty()) continue;
    if (launch_tray_utility(platform::join_path(system, k_trayFolder), parameters)) return true;
  }
  return false;
}

bool launch_tray_utility(std::string_view folder, const char* parameters) {
  // The program is started by the full path whose existence was tested, never found by its bare
  // name along the search path.
  const std::string program = platform::join_path(folder, k_trayProgram);
  if (!platform::file_exists(program.c_str())) return false;
  const std::string directory(folder);
  return platform::start_program(
      {.file = program.c_str(), .parameters = parameters, .directory = directory.c_str(), .hidden = true});
}

}  // namespace zyra
