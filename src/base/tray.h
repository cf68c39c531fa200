// The tray utility shows the user what the cameras are doing. The drivers tell it about events;
// when it is not running, it is started with the event as its parameter.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/desktop.h"

namespace zyra {

// Events that the drivers send to the tray utility.
enum class tray_event : uint32_t {
  camera_firmware_old = 0x04000001,   // the camera head needs newer firmware
  cooling_fan_off = 0x04000002,       // the camera's cooling fan is switched off
  grabber_firmware_old = 0x03200001,  // the frame grabber needs a firmware update
};

// The utility's window, kept for the next call while it is still a window.
platform::os_window find_tray_window();

// Posts the event to the running utility, or starts the utility with it; false when neither works.
bool notify_tray_utility(uint32_t event);

// Starts the utility from the "ZYRAAPI" folder of the 32-bit system folder, else of the system folder.
bool launch_tray_in_system_dirs(const char* parameters);
// Starts the utility in the folder, when it is installed there.
bool launch_tray_utility(std::string_view folder, const char* parameters);

}  // namespace zyra
