#include "base/directory_scope.h"

#include "platform/files.h"
#include "platform/process.h"

namespace zyra {

directory_scope::directory_scope(std::string_view path) : m_saved(platform::current_directory()) {
  if (path.empty()) return;
  if (platform::set_current_directory(std::string(path).c_str())) return;
  const std::string_view folder = platform::path_folder(path);
  // Best effort: a folder that cannot be entered leaves the loader where it was.
  if (!folder.empty()) static_cast<void>(platform::set_current_directory(std::string(folder).c_str()));
}

directory_scope::~directory_scope() {
  if (m_saved) static_cast<void>(platform::set_current_directory(m_saved->c_str()));
}

}  // namespace zyra
