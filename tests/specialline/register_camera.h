// A register camera behind a register link, for the protocol and command set tests: it keeps a
// value per (element, address), answers reads and writes with the protocol's framing, logs every
// request, and lets a test replace the answer to a request.
#pragma once

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "specialline/register_protocol.h"

namespace zyra::testing_register {

struct register_camera {
  std::map<std::pair<uint32_t, uint32_t>, uint32_t> registers;  // (element, address) -> value
  std::vector<std::string> log;
  std::vector<int32_t> timeouts;
  std::vector<int64_t> pauses;
  // Replaces the answer to a request; none: the camera answers as it should.
  std::function<std::optional<result>(const std::string& request, std::string& reply)> fault;

  static std::string ack(uint32_t element, uint32_t address) {
    char text[16];
    std::snprintf(text, sizeof text, "\x06%04X%08X", element, address);
    return text;
  }
  static std::string nak(uint32_t mask) {
    char text[32];
    std::snprintf(text, sizeof text, "\x15%04X%08X%08X", 0u, 0u, mask);
    return text;
  }

  std::string answer(const std::string& request) {
    const uint32_t element = static_cast<uint32_t>(std::stoul(request.substr(0, 4), nullptr, 16));
    const uint32_t address = static_cast<uint32_t>(std::stoul(request.substr(4, 8), nullptr, 16));
    if (request.size() == 20) {
      registers[{element, address}] = static_cast<uint32_t>(std::stoul(request.substr(12, 8), nullptr, 16));
      return ack(element, address);
    }
    const uint32_t plain = address & ~k_d46_read_flag;
    char value[16];
    std::snprintf(value, sizeof value, "%08X", registers[{element, plain}]);
    return ack(element, plain) + value;
  }

  register_link link() {
    return {.exchange = [this](std::string_view request, int32_t timeoutMs, std::span<char> reply) -> result {
              log.emplace_back(request);
              timeouts.push_back(timeoutMs);
              std::string line;
              if (fault) {
                if (std::optional<result> failed = fault(log.back(), line)) return *failed;
              }
              if (line.empty()) line = answer(log.back());
              const std::size_t n = std::min(line.size(), reply.size() - 1);
              std::memcpy(reply.data(), line.data(), n);
              reply[n] = '\0';
              return static_cast<int32_t>(n);
            },
            .pause = [this](int64_t ms) { pauses.push_back(ms); }};
  }
};

}  // namespace zyra::testing_register
