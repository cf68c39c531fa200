#include <cstdio>

#include "platform/data_files.h"
#include "platform/files.h"
#include "platform/process.h"

namespace zyra::platform {

std::optional<std::string> common_data_directory() {
  for (const char* variable : {common_data_variable, "XDG_DATA_HOME"}) {
    if (std::optional<std::string> chosen = get_environment(variable); chosen && !chosen->empty()) return chosen;
  }
  if (std::optional<std::string> home = get_environment("HOME"); home && !home->empty()) {
    return *home + "/.local/share";
  }
  return std::nullopt;
}

bool replace_file(const char* from, const char* to) {
  return std::rename(native_path(from).c_str(), native_path(to).c_str()) == 0;
}

}  // namespace zyra::platform
