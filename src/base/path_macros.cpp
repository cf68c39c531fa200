#include "base/path_macros.h"

#include <charconv>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/text.h"
#include "platform/time.h"

namespace zyra {
namespace {

constexpr char k_macroMark = '%';
constexpr std::size_t k_maxPathText = k_maxPathBytes - 1;

// The position of the next "%" at or after `from`, stepping over double-byte characters, whose
// second byte may look like one.
std::size_t find_mark(std::string_view text, std::size_t from) {
  for (std::size_t i = from; i < text.size(); ++i) {
    if (text[i] == k_macroMark) return i;
    if (platform::is_lead_byte(text[i]) && i + 1 < text.size()) ++i;
  }
  return std::string_view::npos;
}

void append_padded(std::string& text, unsigned value, int width) {
  char digits[16];
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  for (auto length = static_cast<int>(end - digits); length < width; ++length) text += '0';
  text.append(digits, end);
}

std::string date_text(const platform::utc_time& now) {
  std::string text;
  append_padded(text, now.year, 4);
  append_padded(text, now.month, 2);
  append_padded(text, now.day, 2);
  return text;
}

std::string time_text(const platform::utc_time& now) {
  std::string text;
  append_padded(text, now.hour, 2);
  append_padded(text, now.minute, 2);
  append_padded(text, now.second, 2);
  text += '_';
  append_padded(text, now.millisecond, 3);
  return text;
}

// What the macro (with its percent signs) stands for; none when it names a folder that this
// system does not have. An unknown variable stands for itself.
std::optional<std::string> macro_value(std::string_view macro) {
  const std::string_view name = macro.substr(1, macro.size() - 2);
  if (platform::equal_nocase(name, "system32")) return platform::system_directory();
  if (platform::equal_nocase(name, "sysWOW64")) {
    std::string folder = platform::system32_directory();
    if (folder.empty()) return std::nullopt;
    return folder;
  }
  if (platform::equal_nocase(name, "date")) return date_text(platform::utc_now());
  if (platform::equal_nocase(name, "time")) return time_text(platform::utc_now());
  const std::string variable(name);
  return platform::get_environment(variable.c_str()).value_or(std::string(macro));
}

bool append_fitting(std::string& out, std::string_view text) {
  if (text.size() > k_maxPathText - out.size()) return false;
  out.append(text);
  return true;
}

}  // namespace

std::optional<std::string> expand_path_macros(std::string_view source) {
  std::string out;
  for (std::size_t pos = 0; pos < source.size();) {
    const std::size_t open = find_mark(source, pos);
    if (!append_fitting(out, source.substr(pos, open == std::string_view::npos ? open : open - pos))) return {};
    if (open == std::string_view::npos) break;
    if (open + 1 < source.size() && source[open + 1] == k_macroMark) {
      if (!append_fitting(out, "%")) return {};
      pos = open + 2;
      continue;
    }
    const std::size_t close = find_mark(source, open + 1);
    if (close == std::string_view::npos) {
      if (!append_fitting(out, source.substr(open))) return {};
      break;
    }
    const std::string_view macro = source.substr(open, close + 1 - open);
    if (macro.size() > k_maxPathText) return {};
    const std::optional<std::string> value = macro_value(macro);
    if (!value || !append_fitting(out, *value)) return {};
    pos = close + 1;
  }
  return out;
}

}  // namespace zyra
