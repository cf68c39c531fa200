#include "base/debug_trace.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace zyra {
namespace {

std::atomic<uint32_t (*)()> g_milliseconds{nullptr};
std::atomic<uint32_t (*)()> g_threadId{nullptr};
std::atomic<void (*)(const char*)> g_emit{nullptr};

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

void set_trace_services(trace_services services) {
  g_milliseconds = services.milliseconds;
  g_threadId = services.thread_id;
  g_emit = services.emit;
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
  if (auto clock = g_milliseconds.load()) line.milliseconds = clock();
  if (auto id = g_threadId.load()) line.thread_id = id();
  va_list args;
  va_start(args, format);
  trace_format_line(line, format, args);
  va_end(args);
  if (auto emit = g_emit.load()) emit(line.text);
}

vanqTracex& calibration_trace() {
  static vanqTracex trace("rzbCalibData");
  return trace;
}

}  // namespace zyra
