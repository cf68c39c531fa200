// What the tool needs of the system beside the module's requests: its own folder, an environment
// variable, a clock for the frame rate, whether a person watches the error output, text compared
// without case, and a library loaded by name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zyra::capture {

// ASCII letters compare without case; every other byte as it is.
bool equal_nocase(std::string_view a, std::string_view b);

// The value of an environment variable; none when it is unset.
std::optional<std::string> environment(const char* name);

// The folder of this program, with its closing separator; empty when the system does not say.
std::string program_folder();
// `file` in the folder of this program.
std::string beside_program(std::string_view file);

// Whether standard error is a terminal, where a progress line is for a person watching.
bool error_output_is_terminal();

// A steady clock and its ticks in a second, for rates.
int64_t clock_ticks();
int64_t clock_ticks_a_second();

// A library that is let go with its owner. The name is the file's stem: ".dll" on Windows and
// ".so" elsewhere are added to it.
class loaded_library {
 public:
  static std::optional<loaded_library> load(const std::string& folder, std::string_view stem);
  loaded_library(loaded_library&& other) noexcept;
  loaded_library& operator=(loaded_library&&) = delete;
  ~loaded_library();

  void* entry(const char* name) const;

 private:
  explicit loaded_library(void* handle) : m_handle(handle) {}
  void* m_handle;
};

}  // namespace zyra::capture
