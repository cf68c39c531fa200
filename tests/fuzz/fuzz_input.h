// A fuzzer's input read as a caller's choices: small numbers first, then the bytes or text that
// the caller hands over. Past the end every number reads as 0 and every text as empty.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ranges>
#include <span>
#include <string_view>

namespace zyra::fuzz {

class fuzz_input {
 public:
  fuzz_input(const uint8_t* data, size_t size) : m_rest(data, size) {}

  bool empty() const { return m_rest.empty(); }

  // The next sizeof(T) bytes as a T, the missing ones as zero.
  template <class T>
  T take() {
    T value{};
    const size_t bytes = std::min(sizeof value, m_rest.size());
    std::memcpy(&value, m_rest.data(), bytes);
    m_rest = m_rest.subspan(bytes);
    return value;
  }

  // A number from `low` to `high`, both included.
  int32_t in_range(int32_t low, int32_t high) {
    const uint32_t span = static_cast<uint32_t>(high - low) + 1;
    return low + static_cast<int32_t>(take<uint32_t>() % span);
  }

  std::span<const uint8_t> take_bytes(size_t count) {
    const std::span<const uint8_t> taken = m_rest.first(std::min(count, m_rest.size()));
    m_rest = m_rest.subspan(taken.size());
    return taken;
  }

  // The text up to the next line end, which is dropped.
  std::string_view take_line() {
    const std::string_view text = rest_text();
    const size_t end = std::min(text.find('\n'), text.size());
    take_bytes(std::min(end + 1, text.size()));
    return text.substr(0, end);
  }

  // The rest as the serial channel hands a camera's reply over: a text ended by its zero.
  std::string_view rest_reply() const {
    const std::string_view text = rest_text();
    return text.substr(0, text.find('\0'));
  }

  std::span<const uint8_t> rest() const { return m_rest; }
  std::string_view rest_text() const { return {reinterpret_cast<const char*>(m_rest.data()), m_rest.size()}; }

 private:
  std::span<const uint8_t> m_rest;
};

// The input's next line as a serial channel hands a reply over: without its line end, cut at a zero
// and to the buffer, and terminated there. The reply's length, or -1 past the last line.
inline int32_t answer_line(fuzz_input& input, std::span<char> reply) {
  if (input.empty() || reply.empty()) return -1;
  std::string_view line = input.take_line();
  line = line.substr(0, std::min(line.find('\0'), reply.size() - 1));
  std::copy(line.begin(), line.end(), reply.begin());
  reply[line.size()] = '\0';
  return static_cast<int32_t>(line.size());
}

// The command of `commands` that `choice` picks among those for which `offered` holds, counting
// round them; null when none is offered.
template <class Commands, class Offered>
std::ranges::range_value_t<Commands> pick_offered(Commands&& commands, uint32_t choice, Offered offered) {
  uint32_t count = 0;
  for (auto* each : commands) count += offered(*each) ? 1 : 0;
  if (count == 0) return nullptr;
  uint32_t skip = choice % count;
  for (auto* each : commands) {
    if (offered(*each) && skip-- == 0) return each;
  }
  return nullptr;
}

}  // namespace zyra::fuzz
