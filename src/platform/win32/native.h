// The system's headers and the conversions between the layer's opaque types and the system's.
// Private to the Windows back end.
#pragma once

#include <windows.h>

#include "platform/handle.h"

namespace zyra::platform::win32 {

inline HANDLE native(os_handle handle) { return reinterpret_cast<HANDLE>(handle); }
inline os_handle wrap(HANDLE handle) { return reinterpret_cast<os_handle>(handle); }

}  // namespace zyra::platform::win32
