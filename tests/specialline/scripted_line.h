// A camera at the end of a command line that logs every command and answers from a rule the test
// gives, for the command tables of the text and register dictionary cameras.
#pragma once

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "specialline/command_line.h"

namespace zyra::testing_line {

struct scripted_line {
  std::vector<std::string> log;
  // The reply line for a command; none: the exchange fails.
  std::function<std::optional<std::string>(const std::string&)> answer = [](const std::string&) {
    return std::optional<std::string>{"OK"};
  };

  command_line bind() {
    return [this](std::string_view command, std::span<char> reply) -> int32_t {
      log.emplace_back(command);
      const std::optional<std::string> line = answer(log.back());
      if (!line) return k_line_failed;
      const std::size_t n = std::min(line->size(), reply.size() - 1);
      std::memcpy(reply.data(), line->data(), n);
      reply[n] = '\0';
      return static_cast<int32_t>(n);
    };
  }
};

}  // namespace zyra::testing_line
