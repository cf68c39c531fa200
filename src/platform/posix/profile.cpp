// Profile strings on POSIX, read as the system reads an INI file: "[section]" lines, "key=value"
// lines, names compared without case and trimmed, one pair of quotes around a value dropped.
#include <string_view>

#include "platform/files.h"
#include "platform/text.h"

namespace zyra::platform {
namespace {

// With "\r" among the blanks, lines that end in CRLF lose it when trimmed.
constexpr std::string_view blanks = " \t\r";

std::string_view trim(std::string_view text) {
  std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  // A character that is not blank exists here, so the last one is never before the first: " a b "
  // has them at 1 and 3, which gives 3 characters, "a b".
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string_view unquote(std::string_view value) {
  // The size check keeps a lone quote from serving as both ends. Quotes that differ stay, and of
  // two nested pairs only the outer goes.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// The first matching key wins, and a section that appears twice is searched in both places. The
// result is a copy, so it outlives the caller's file buffer.
std::optional<std::string> find_value(std::string_view text, std::string_view section, std::string_view key) {
  bool in_section = false;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = trim(text.substr(0, end));
    // A last line without "\n" takes all that is left, which ends the loop.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      std::size_t close = line.find(']');
      // Text after "]" is ignored, so "[ Main ] x" opens "Main". A header without "]" belongs to
      // no section, and the keys below it are skipped.
      in_section = close != std::string_view::npos && equal_nocase(trim(line.substr(1, close - 1)), section);
      continue;
    }
    // Splits at the first "=", so "a = b=c" gives the key "a" and the value "b=c".
    std::size_t equals = line.find('=');
    if (in_section && equals != std::string_view::npos && equal_nocase(trim(line.substr(0, equals)), key)) {
      return std::string(unquote(trim(line.substr(equals + 1))));
    }
  }
  return std::nullopt;
}

}  // namespace

std::string get_profile_string(const char* section, const char* key, const char* fallback, const char* path) {
  std::string otherwise = fallback != nullptr ? fallback : "";
  if (section == nullptr || key == nullptr || path == nullptr) return otherwise;
  std::optional<std::vector<char>> bytes = read_whole_file(path);
  if (!bytes) return otherwise;
  // A key with nothing after its "=" counts as found and gives an empty string, not the fallback.
  return find_value({bytes->data(), bytes->size()}, section, key).value_or(otherwise);
}

std::u16string get_profile_string_wide(const char16_t* section, const char16_t* key, const char16_t* fallback,
                                       const char16_t* path) {
  std::u16string otherwise = fallback != nullptr ? fallback : u"";
  if (section == nullptr || key == nullptr || path == nullptr) return otherwise;
  std::optional<std::vector<char>> bytes = read_whole_file(wide_to_utf8(path).c_str());
  if (!bytes) return otherwise;
  // Section and key are converted to the narrow form to be compared with the file's bytes; only a
  // found value is converted back, and the fallback is returned untouched.
  std::optional<std::string> value =
      find_value({bytes->data(), bytes->size()}, wide_to_ansi(section), wide_to_ansi(key));
  return value ? ansi_to_wide(*value) : otherwise;
}

}  // namespace zyra::platform
