// The registry file of the POSIX back end, as a user's editor may leave it: parsed, written back
// and parsed again. What the module writes must read back as the same tree.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/posix/registry_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using zyra::platform::posix::format_registry_file;
  using zyra::platform::posix::parse_registry_file;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = parse_registry_file(text, "fuzz.reg");
  const std::string written = format_registry_file(parsed.tree);
  const auto again = parse_registry_file(written, "written.reg");
  if (!again.error.empty() || format_registry_file(again.tree) != written) std::abort();
  return 0;
}
