#include "iidc2/common/version_texts.h"

#include <algorithm>
#include <limits>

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

module_version parse_required_version(std::string_view text) {
  constexpr int32_t most = std::numeric_limits<int32_t>::max();
  int32_t numbers[3] = {0, 0, 0};
  size_t current = 0;
  for (char c : text) {
    if (c == '\0') break;
    if (c >= '0' && c <= '9') {
      const int32_t digit = c - '0';
      int32_t& number = numbers[current];
      number = number > (most - digit) / 10 ? most : number * 10 + digit;
      continue;
    }
    if (++current == 3) break;
  }
  return {.major = numbers[0], .minor = numbers[1], .build = numbers[2]};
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
