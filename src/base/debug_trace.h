// Trace lines for a debugger: a named trace object writes a line only while its level is 0 or lower,
// prefixed with its name and, on request, the time and the calling thread. Both trace objects of the
// module start at level 3, so this output is off unless a level is lowered.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

#include "base/flags.h"

namespace zyra {

enum class trace_prefix : uint32_t {
  time = 0x100,    // seconds and milliseconds of the performance counter
  thread = 0x200,  // the calling thread's id
};
ZYRA_FLAG_ENUM(trace_prefix)

class vanqTracex {
 public:
  static constexpr int32_t initial_level = 3;
  static constexpr uint32_t initial_flags = 3;

  explicit vanqTracex(std::string name, int32_t level = initial_level, uint32_t flagWord = initial_flags)
      : m_name(std::move(name)), m_level(level), m_flags(flags<trace_prefix>::from_word(flagWord)) {}
  virtual ~vanqTracex() = default;

  const std::string& name() const { return m_name; }
  int32_t level() const { return m_level; }
  void set_level(int32_t level) { m_level = level; }
  flags<trace_prefix> prefixes() const { return m_flags; }

 private:
  std::string m_name;
  int32_t m_level;
  flags<trace_prefix> m_flags;
};

// One line being built: 512 bytes, always terminated; a part that does not fit is cut.
struct trace_line {
  static constexpr size_t capacity = 512;
  char text[capacity] = {};
  size_t length = 0;
  flags<trace_prefix> prefixes;
  const char* name = nullptr;
  const void* object = nullptr;
  uint32_t milliseconds = 0;
  uint32_t thread_id = 0;
};

// Appends the prefixes and the caller's text; the caller supplies any line end.
void trace_format_line(trace_line& line, const char* format, va_list args);
// Formats one line for the debugger's output, when the trace object's level lets it through.
void trace_printf(const vanqTracex& trace, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Milliseconds of the performance counter, as the time prefix shows them.
uint32_t trace_milliseconds();

// The module's two trace objects: of its threads, and of the calibration data.
vanqTracex& thread_trace();
vanqTracex& calibration_trace();

}  // namespace zyra
