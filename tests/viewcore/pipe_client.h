// The client side of the pipe tests: one connection, the request in one or more writes, the reply.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "platform/pipes.h"
#include "platform/process.h"

namespace zyra::test {

inline constexpr uint32_t pipe_connect_wait_ms = 5000;

// The pipes of this test program, its servers' and its clients', get names of their own, so that a
// test program running beside it never meets them, nor this one the other's.
inline void use_own_pipe_names() {
  platform::set_pipe_name_space("zyratest" + std::to_string(platform::current_process_id()) + "_");
}

inline std::string ask(const std::string& name, std::initializer_list<std::string_view> parts) {
  platform::message_pipe client;
  if (!client.connect(name.c_str(), pipe_connect_wait_ms)) return "<no server>";
  for (std::string_view part : parts) {
    if (!client.write(std::as_bytes(std::span(part.data(), part.size())))) return "<write failed>";
  }
  std::array<std::byte, 512> buffer{};
  const std::optional<size_t> got = client.read(buffer);
  if (!got) return "<no reply>";
  return {reinterpret_cast<const char*>(buffer.data()), *got};
}

inline std::string ask(const std::string& name, std::string_view request) { return ask(name, {request}); }

}  // namespace zyra::test
