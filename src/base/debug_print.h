// Lines for an attached debugger, for the few places that report there without a trace object.
#pragma once

#include "base/printf_format.h"

namespace zyra {

// Formats at most 511 characters, printf-style, and sends them to the debugger output.
void debug_printf(const char* format, ...) ZYRA_PRINTF_FORMAT(1, 2);

}  // namespace zyra
