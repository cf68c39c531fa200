// The name space of this process's pipes.
#include <mutex>

#include "platform/pipes.h"
#include "platform/text.h"

namespace zyra::platform {
namespace {

constexpr std::string_view pipe_prefix = "\\\\.\\pipe\\";

struct name_space {
  std::mutex lock;  // guards `space`
  std::string space;
};

name_space& pipe_space() {
  static name_space current;
  return current;
}

}  // namespace

void set_pipe_name_space(std::string_view space) {
  name_space& current = pipe_space();
  std::lock_guard guard{current.lock};
  current.space = space;
}

std::string spaced_pipe_name(const char* name) {
  std::string_view text = name;
  name_space& current = pipe_space();
  std::lock_guard guard{current.lock};
  if (current.space.empty() || !starts_with_nocase(text, pipe_prefix)) return std::string(text);
  std::string spaced(text.substr(0, pipe_prefix.size()));
  spaced.append(current.space);
  spaced.append(text.substr(pipe_prefix.size()));
  return spaced;
}

}  // namespace zyra::platform
