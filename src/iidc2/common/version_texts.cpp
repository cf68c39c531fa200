#include "iidc2/common/version_texts.h"

#include <algorithm>

#include "base/model_match.h"

namespace zyra {

void copy_camera_text(std::span<char> destination, std::span<const uint8_t> source) {
  if (destination.empty()) return;
  const size_t room = destination.size() - 1;
  size_t length = 0;
  while (length < source.size() && length < room && source[length] != 0) {
    destination[length] = static_cast<char>(source[length]);
    ++length;
  }
  destination[length] = '\0';
}

const char* choose_limited_version(std::string_view cameraVersion, std::span<const char* const> newestFirst) {
  for (const char* entry : newestFirst) {
    const std::string_view wanted{entry};
    const std::string_view compared = cameraVersion.substr(0, std::min(cameraVersion.size(), wanted.size()));
    if (compare_version_text(compared, wanted) >= 0) return entry;
  }
  return nullptr;
}

bool text_begins_with(std::string_view text, std::string_view entry) { return text.substr(0, entry.size()) == entry; }

}  // namespace zyra
