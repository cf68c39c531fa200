// The parts of a path, alike on every system: both separators count.
#include "platform/files.h"

namespace zyra::platform {

std::string_view path_folder(std::string_view path) {
  std::size_t end = path.find_last_of("\\/");
  return end == std::string_view::npos ? std::string_view{} : path.substr(0, end + 1);
}

std::string_view path_file_name(std::string_view path) { return path.substr(path_folder(path).size()); }

std::string join_path(std::string_view folder, std::string_view name) {
  std::string joined(folder);
  if (!joined.empty() && !is_path_separator(joined.back())) {
    joined += joined.find('/') != std::string::npos ? '/' : '\\';
  }
  joined.append(name);
  return joined;
}

}  // namespace zyra::platform
