// The settings files read through the profile calls: the input's first line names a section and a
// key ("section=key"), the rest is the file, which the harness writes to a file of its own.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/process.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

const std::string& settings_path() {
  static const std::string path = (std::filesystem::temp_directory_path() /
                                   ("zyra-fuzz-" + std::to_string(zyra::platform::current_process_id()) + ".ini"))
                                      .string();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zyra::fuzz::fuzz_input input(data, size);
  const std::string_view line = input.take_line();
  const size_t equals = line.find('=');
  const std::string section(line.substr(0, equals));
  const std::string key(equals == std::string_view::npos ? std::string_view{} : line.substr(equals + 1));
  FILE* file = std::fopen(settings_path().c_str(), "wb");
  if (file == nullptr) return 0;
  const std::string_view text = input.rest_text();
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);

  zyra::platform::get_profile_string(section.c_str(), key.c_str(), "fallback", settings_path().c_str());
  const std::u16string wide_section(section.begin(), section.end());
  const std::u16string wide_key(key.begin(), key.end());
  const std::u16string wide_path(settings_path().begin(), settings_path().end());
  zyra::platform::get_profile_string_wide(wide_section.c_str(), wide_key.c_str(), u"fallback", wide_path.c_str());
  return 0;
}
