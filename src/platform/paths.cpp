// The parts of a path and whole-file reads, alike on every system: both separators count.
#include "platform/files.h"

namespace zyra::platform {

std::optional<std::vector<char>> read_whole_file(const char* path) {
  file source;
  if (path == nullptr || !source.open(path, {})) return std::nullopt;
  std::optional<int64_t> size = source.size();
  if (!size) return std::nullopt;
  std::vector<char> bytes(static_cast<std::size_t>(*size));
  std::optional<std::size_t> read = source.read(std::as_writable_bytes(std::span(bytes)));
  if (!read) return std::nullopt;
  bytes.resize(*read);
  return bytes;
}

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
