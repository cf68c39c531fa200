#include "base/debug_print.h"

#include <cstdarg>
#include <cstdio>

#include "platform/desktop.h"

namespace zyra {
namespace {

constexpr int k_debugLineBytes = 512;

}  // namespace

void debug_printf(const char* format, ...) {
  if (format == nullptr) return;
  char line[k_debugLineBytes];
  va_list args;
  va_start(args, format);
  const int written = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (written >= 0) platform::debug_output(line);
}

}  // namespace zyra
