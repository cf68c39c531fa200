// A host's trace object that keeps the serial records the module sends it, as "> command" and
// "< reply", each with its sequence number.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "zyra/host.h"

namespace zyra::simulated {

// Collects the serial records that the module hands to receive, so that a test can look at them
// while more may still arrive. The host registers the address of object; receive turns it back
// into the whole struct and adds a line under the lock that the readers also take.
struct serial_trace {
  struct line {
    std::string text;
    int32_t sequence;
  };

  zyratrace_object object{&k_functions, ZYRATRACE_VERSION_110};
  std::mutex lock;
  std::vector<line> lines;

  static int32_t receive(zyratrace_object* self, const void* record) {
    auto& trace = *reinterpret_cast<serial_trace*>(self);
    const auto& header = *static_cast<const zyratrace_header*>(record);
    if (header.kind != ZYRATRACE_KIND_SERIAL) return 0;
    const auto& serial = *static_cast<const zyratrace_serial*>(record);
    std::string text(serial.direction == ZYRATRACE_SERIAL_SENT ? "> " : "< ");
    // A negative length counts as 0, so such a record leaves its direction mark alone.
    text.append(serial.data, static_cast<size_t>(std::max<int16_t>(serial.length, 0)));
    std::lock_guard guard(trace.lock);
    trace.lines.push_back({text, header.sequence});
    return 0;
  }
  bool holds(const std::string& prefix) {
    std::lock_guard guard(lock);
    return std::ranges::any_of(lines, [&](const line& each) { return each.text.starts_with(prefix); });
  }
  std::vector<line> taken() {
    std::lock_guard guard(lock);
    return lines;
  }
  std::string all() {
    std::lock_guard guard(lock);
    std::string text;
    for (const line& each : lines) text.append(each.text).append(" | ");
    return text;
  }
  static constexpr zyratrace_functions k_functions{nullptr, receive};
};
// receive casts the object's address to the struct's, which is right as long as object stays the
// first member.
static_assert(offsetof(serial_trace, object) == 0);

}  // namespace zyra::simulated
