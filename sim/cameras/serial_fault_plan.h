// When a simulated serial camera goes wrong: on the n-th command it hears, on every command that
// begins with a given text, or on every command from now on. Each camera names its own faults.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zyra/errors.h"

namespace zyra::sim {

// The serial line's failure codes, as a bridge reports them.
inline constexpr int32_t k_line_read_failure = ZYRAERR_CAMERAREADFAIL;
inline constexpr int32_t k_line_write_failure = ZYRAERR_CAMERAWRITEFAIL;

template <typename Fault>
class serial_fault_plan {
 public:
  // The n-th command from now (0 the next one).
  void inject(int32_t n, Fault fault) { m_byNumber[m_heard + n] = fault; }
  void inject_on(std::string_view prefix, Fault fault) { m_byPrefix.emplace_back(std::string(prefix), fault); }
  void inject_always(Fault fault) { m_always = fault; }

  // The fault the next command meets; counts it as heard.
  Fault next(std::string_view line) {
    Fault fault = m_always;
    for (const auto& [prefix, each] : m_byPrefix)
      if (line.substr(0, prefix.size()) == prefix) fault = each;
    if (const auto planned = m_byNumber.find(m_heard); planned != m_byNumber.end()) fault = planned->second;
    ++m_heard;
    return fault;
  }

 private:
  std::map<int32_t, Fault> m_byNumber;
  std::vector<std::pair<std::string, Fault>> m_byPrefix;
  Fault m_always{};
  int32_t m_heard = 0;
};

// The answer to one command line: a reply with its carriage return, or the line's failure.
struct serial_answer {
  std::optional<std::string> reply;
  int32_t failure = 0;
};

}  // namespace zyra::sim
