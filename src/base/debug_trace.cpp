#include "base/debug_trace.h"

#include "platform/desktop.h"
#include "platform/thread.h"
#include "platform/time.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zyra {
namespace {

// Appends one formatted part, cut to the space left.
void append(trace_line& line, const char* format, ...) __attribute__((format(printf, 2, 3)));
void append_v(trace_line& line, const char* format, va_list args) {
  const size_t left = trace_line::capacity - line.length;
  if (left <= 1) return;
  const int written = std::vsnprintf(line.text + line.length, left, format, args);
  if (written > 0) line.length += std::min(static_cast<size_t>(written), left - 1);
}
void append(trace_line& line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  append_v(line, format, args);
  va_end(args);
}

}  // namespace

uint32_t trace_milliseconds() {
  static const double frequency = static_cast<double>(platform::performance_frequency());
  const double t = static_cast<double>(platform::performance_counter()) / frequency;
  const double whole = std::floor(t);
  return static_cast<uint32_t>(static_cast<uint64_t>((t - whole) * 1000 + whole * 1000));
}

void trace_format_line(trace_line& line, const char* format, va_list args) {
  constexpr uint32_t per_second = 1000;
  if (line.name != nullptr) append(line, "[%s]:", line.name);
  if (line.object != nullptr) append(line, "=$%p:", line.object);
  if (line.prefixes.has(trace_prefix::time)) {
    append(line, "%d.%03d:", static_cast<int>(line.milliseconds / per_second),
           static_cast<int>(line.milliseconds % per_second));
  }
  if (line.prefixes.has(trace_prefix::thread)) append(line, "@id=%d:", static_cast<int>(line.thread_id));
  append_v(line, format, args);
}

void trace_printf(const vanqTracex& trace, const char* format, ...) {
  if (trace.level() > 0) return;
  trace_line line;
  line.prefixes = trace.prefixes();
  line.name = trace.name().empty() ? nullptr : trace.name().c_str();
  if (line.prefixes.has(trace_prefix::time)) line.milliseconds = trace_milliseconds();
  if (line.prefixes.has(trace_prefix::thread)) line.thread_id = platform::current_thread_id();
  va_list args;
  va_start(args, format);
  trace_format_line(line, format, args);
  va_end(args);
  platform::debug_output(line.text);
}

vanqTracex& thread_trace() {
  static vanqTracex trace("vanqThread");
  return trace;
}

vanqTracex& calibration_trace() {
  static vanqTracex trace("rzbCalibData");
  return trace;
}

}  // namespace zyra
