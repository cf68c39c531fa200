// A host's side of a camera's text-command pipe: where this process's pipes lie, the pipe name
// that the service announces, and one request with its reply.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/pipes.h"
#include "platform/process.h"
#include "platform/registry.h"

namespace zyra::pipe_client {

inline constexpr const char* k_servicePipes = "Software\\Wow6432Node\\Vantrel\\KelvComm\\pipe";
inline constexpr uint32_t k_connectWaitMs = 5000;

// The pipes' sockets lie in a folder of this process, not beside other tests' cameras, and go
// with the process's own folder.
inline void use_own_pipe_folder() {
#ifndef _WIN32
  const std::string folder =
      testing::TempDir() + "zyra_system_" + std::to_string(platform::current_process_id()) + "/pipes";
  platform::create_directory(folder.c_str());
  platform::set_environment("XDG_RUNTIME_DIR", folder.c_str());
#endif
}

// The service announces the text-command pipe `announced`, which a camera that opens serves.
inline void announce_pipe(const char* announced) {
  platform::registry_key::create(platform::registry_root::local_machine, k_servicePipes)
      .set("zyra", platform::registry_type::string,
           std::span(reinterpret_cast<const uint8_t*>(announced), std::strlen(announced) + 1));
}

// One request on a connection of its own, and the reply as it came.
inline std::string ask(const std::string& name, std::string_view text) {
  platform::message_pipe client;
  if (!client.connect(name.c_str(), k_connectWaitMs)) return "<no server>";
  if (!client.write(std::as_bytes(std::span(text.data(), text.size())))) return "<write failed>";
  std::array<std::byte, 512> reply{};
  const std::optional<size_t> got = client.read(reply);
  if (!got) return "<no reply>";
  return {reinterpret_cast<const char*>(reply.data()), *got};
}

// The reply without its line end.
inline std::string ask_line(const std::string& name, std::string_view text) {
  std::string answer = ask(name, text);
  while (!answer.empty() && (answer.back() == '\r' || answer.back() == '\n')) answer.pop_back();
  return answer;
}

}  // namespace zyra::pipe_client
