// What zyra-capture is asked to do, read from its command line before the module is loaded, so
// that a mistyped option is answered at once and names what is wrong.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace zyra::capture {

enum class verb { models, list, props, grab, info, help };

// The default wait for each frame; a camera that waits for a trigger may need longer.
inline constexpr double k_defaultTimeoutSeconds = 5;

struct request {
  verb what = verb::help;
  int32_t camera = 0;
  std::vector<std::pair<std::string, std::string>> settings;  // NAME=VALUE, in the order given
  int32_t frames = 1;
  double timeoutSeconds = k_defaultTimeoutSeconds;
  std::string out;
  std::string record;  // grab: the record to write; info: the record to read
  int32_t frame = -1;  // info: the frame to save, -1 for none
};

// Why the command line was refused: one line that names the mistake.
struct usage_error {
  std::string text;
};

// A finite number written out whole, as in "0.02" or "1e-3"; "inf" and "nan" are not numbers a
// person means.
std::optional<double> finite_number(std::string_view text);

std::variant<request, usage_error> parse_command_line(int argc, const char* const* argv);

void print_usage(std::FILE* to);

}  // namespace zyra::capture
