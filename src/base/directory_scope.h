// Bridge libraries and calibration files are found relative to the current directory, so their
// loaders make a folder current for a while and put the previous one back on every way out.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zyra {

class directory_scope {
 public:
  // Makes the path current; when it is no folder (a file, say), the folder it lies in. An empty
  // path changes nothing.
  explicit directory_scope(std::string_view path);
  ~directory_scope();

  directory_scope(const directory_scope&) = delete;
  directory_scope& operator=(const directory_scope&) = delete;

  const std::optional<std::string>& saved() const { return m_saved; }

 private:
  std::optional<std::string> m_saved;
};

}  // namespace zyra
