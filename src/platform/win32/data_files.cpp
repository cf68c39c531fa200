#include <shlobj.h>
#include <windows.h>

#include "platform/data_files.h"
#include "platform/process.h"

namespace zyra::platform {

std::optional<std::string> common_data_directory() {
  if (std::optional<std::string> chosen = get_environment(common_data_variable); chosen && !chosen->empty()) {
    return chosen;
  }
  char folder[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathA(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder))) return std::nullopt;
  return std::string(folder);
}

bool replace_file(const char* from, const char* to) {
  return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

}  // namespace zyra::platform
