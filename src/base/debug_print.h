// Lines for an attached debugger, for the few places that report there without a trace object.
#pragma once

namespace zyra {

// Formats at most 511 characters, printf-style, and sends them to the debugger output.
void debug_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace zyra
