#include <cstdio>
#include <cstdlib>

#include "platform/data_files.h"
#include "platform/files.h"

namespace zyra::platform {

std::optional<std::string> common_data_directory() {
  if (const char* chosen = std::getenv("ZYRA_COMMON_DATA"); chosen != nullptr && *chosen != '\0') return chosen;
  if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && *data != '\0') return data;
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
    return std::string(home) + "/.local/share";
  return std::nullopt;
}

bool replace_file(const char* from, const char* to) {
  return std::rename(native_path(from).c_str(), native_path(to).c_str()) == 0;
}

}  // namespace zyra::platform
