// The 32-bit result code that every operation of the module answers, as a small type so that a
// failure dropped on purpose shows in the code. 1 or a positive count is success; the top bit marks
// a failure; 0 is the answer of a few queries that have nothing to report.
#pragma once

#include <cstdint>

#include "zyra/errors.h"

namespace zyra {

class [[nodiscard]] result {
 public:
  constexpr result() = default;
  constexpr result(int32_t code) : m_code(code) {}  // NOLINT: codes convert freely, as on the wire

  constexpr int32_t code() const { return m_code; }
  constexpr bool failed() const { return m_code < 0; }
  constexpr bool succeeded() const { return m_code >= 0; }
  constexpr explicit operator bool() const { return succeeded(); }
  constexpr operator int32_t() const { return m_code; }  // NOLINT: hands the code back to C callers

  // For the places where a failure is dropped deliberately; the call site says why.
  constexpr void ignore() const {}

 private:
  int32_t m_code = ZYRA_OK;
};

// Passes a failure of `expr` up to the caller; a success goes on.
#define ZYRA_TRY(expr)                                                           \
  do {                                                                           \
    if (::zyra::result zyra_try_ = (expr); zyra_try_.failed()) return zyra_try_; \
  } while (false)

}  // namespace zyra

// Texts and conversions of result codes.
namespace zyra {

// The English text of a code, as hosts show it; "Undescribable!" for a code without one. Never null.
const char* error_text(int32_t code);

// A system error number as a result code: the file errors that callers tell apart keep their number
// above ZYRAERR_WIN32_BASE, every other one is ZYRAERR_WIN32.
int32_t error_from_win32(uint32_t win32_error);

// The calling thread's last system error, mapped as above.
int32_t error_from_last_win32_error();

// The older fixed-function requests report property errors coarsely: a bad value of any kind is an
// invalid parameter, and an unknown property is an unsupported feature.
int32_t map_legacy_error(int32_t code);

}  // namespace zyra
