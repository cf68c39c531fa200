#include "base/ini_file.h"

#include <algorithm>
#include <limits>
#include <string>

#include "base/path_macros.h"
#include "base/text_parse.h"
#include "platform/files.h"
#include "platform/text.h"

namespace zyra {
namespace {

constexpr std::size_t k_intTextChars = 256;
constexpr std::size_t k_valueTextChars = 256;
constexpr std::size_t k_calibValueChars = 260;
constexpr int32_t k_maxCalibFiles = 10;

constexpr const char* k_settingsFolder = "ZYRAAPI\\Settings\\";
constexpr const char* k_settingsExtension = ".ini";
constexpr const char* k_appdataBackfocusFile = "%APPDATA%\\Vantrel\\ZYRACAP\\backfocuspos.ini";
constexpr const char* k_backfocusSettings = "backfocuspos";
constexpr const char* k_backfocusSection = "backfocuspos";
constexpr const char* k_calibSettings = "calibdatas";
constexpr const char* k_calibListSection = "calibdatas";

// The first bytes of the text that fit `bytes`, never splitting a double-byte character.
std::string_view cut_ansi(std::string_view text, std::size_t bytes) {
  std::size_t end = 0;
  while (end < text.size()) {
    const std::size_t step = platform::is_lead_byte(text[end]) && end + 1 < text.size() ? 2 : 1;
    if (end + step > bytes) break;
    end += step;
  }
  return text.substr(0, end);
}

// Copies as much of the text as fits, with a zero after it; the characters copied.
template <typename Char>
int32_t copy_to_buffer(std::basic_string_view<Char> text, std::span<Char> buffer) {
  if (buffer.empty()) return 0;
  const std::size_t count = std::min(text.size(), buffer.size() - 1);
  std::copy_n(text.begin(), count, buffer.begin());
  buffer[count] = Char{};
  return static_cast<int32_t>(count);
}

// True when a folder element of the name is "..", which would leave the settings folder.
bool climbs_out(std::string_view name) {
  for (std::size_t start = 0; start <= name.size();) {
    std::size_t end = start;
    while (end < name.size() && !platform::is_path_separator(name[end])) ++end;
    if (name.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

std::string numbered(std::string_view prefix, int32_t n) { return std::string(prefix) + std::to_string(n); }

// Binds the reader to the calibration data list, in the 32-bit settings folder.
void open_calibdatas(qIniPref& ini, const char* folder) {
  ini.use_wow64_directory();
  const std::string name = folder != nullptr && *folder != '\0' ? std::string(folder) + "\\" + k_calibSettings
                                                                : std::string(k_calibSettings);
  // A refused name leaves the file unset, and every read gives its default.
  static_cast<void>(ini.open_system_settings(name.c_str()));
}

std::string read_text(qIni& ini, const std::string& key, const char* fallback, std::size_t chars) {
  std::string text(chars, '\0');
  text.resize(static_cast<std::size_t>(ini.get_string(text, key.c_str(), fallback)));
  return text;
}

}  // namespace

void qIni::set_section_a(const char* name) {
  m_section = cut_ansi(name != nullptr ? name : "", k_sectionBytes - 1);
  m_sectionWide = platform::ansi_to_wide(m_section);
}

void qIni::set_section_w(const char16_t* name) {
  set_section_a(platform::wide_to_ansi(name != nullptr ? name : u"").c_str());
}

bool qIni::get_int_a(int32_t& value, const char* key) {
  char text[k_intTextChars];
  const int32_t read = get_string_a(text, key, nullptr);
  if (read <= 0) return false;
  value = parse_leading_int({text, static_cast<std::size_t>(read)});
  return true;
}

bool qIni::get_int_w(int32_t& value, const char16_t* key) {
  char16_t text[k_intTextChars];
  const int32_t read = get_string_w(text, key, nullptr);
  if (read <= 0) return false;
  value = parse_leading_int(platform::wide_to_ansi({text, static_cast<std::size_t>(read)}));
  return true;
}

int32_t qIniPref::get_string_a(std::span<char> buffer, const char* key, const char* fallback) {
  const std::string text = m_path.empty() || key == nullptr
                               ? std::string(fallback != nullptr ? fallback : "")
                               : platform::get_profile_string(section_name().c_str(), key, fallback, m_path.c_str());
  return copy_to_buffer<char>(text, buffer);
}

int32_t qIniPref::get_string_w(std::span<char16_t> buffer, const char16_t* key, const char16_t* fallback) {
  const std::u16string text =
      m_pathWide.empty() || key == nullptr
          ? std::u16string(fallback != nullptr ? fallback : u"")
          : platform::get_profile_string_wide(section_name_wide().c_str(), key, fallback, m_pathWide.c_str());
  return copy_to_buffer<char16_t>(text, buffer);
}

bool qIniPref::open_system_settings(const char* name) {
  forget_file();
  if (name == nullptr || climbs_out(name)) return false;
  const std::string folder = m_useWow64 ? platform::system32_directory() : platform::system_directory();
  if (folder.empty()) return false;
  std::string path = platform::join_path(folder, k_settingsFolder) + name + k_settingsExtension;
  if (path.size() >= k_maxPathBytes) return false;
  m_pathWide = platform::ansi_to_wide(path);
  m_path = std::move(path);
  return true;
}

bool qIniPref::open_appdata_backfocus() {
  const std::optional<std::string> path = expand_path_macros(k_appdataBackfocusFile);
  if (!path || !platform::file_exists(path->c_str())) return false;
  m_path = *path;
  m_pathWide = platform::ansi_to_wide(m_path);
  return true;
}

void qIniPref::forget_file() {
  m_path.clear();
  m_pathWide.clear();
}

std::array<std::string, k_backfocusBanks> read_backfocus_bank_names() {
  qIniPref ini;
  // The user's own file wins even when it names no bank.
  if (!ini.open_appdata_backfocus()) {
    ini.use_wow64_directory();
    // A settings folder that cannot be named leaves every bank at its number.
    static_cast<void>(ini.open_system_settings(k_backfocusSettings));
  }
  ini.set_section(k_backfocusSection);
  std::array<std::string, k_backfocusBanks> names;
  for (int bank = 0; bank < k_backfocusBanks; ++bank)
    names[bank] = read_text(ini, numbered("bankname", bank), std::to_string(bank).c_str(), k_valueTextChars);
  return names;
}

std::string read_calibdatas_value(const char* folder, const char* section, const char* key) {
  qIniPref ini;
  open_calibdatas(ini, folder);
  ini.set_section(section);
  return read_text(ini, key != nullptr ? key : "", "", k_calibValueChars);
}

int32_t count_calibdata_files(const char* folder, int32_t entry) {
  qIniPref ini;
  open_calibdatas(ini, folder);
  ini.set_section(numbered("calibdata", entry).c_str());
  int32_t count = 0;
  while (count < k_maxCalibFiles && !read_text(ini, numbered("calibfile", count + 1), "", k_calibValueChars).empty())
    ++count;
  return count;
}

std::optional<int32_t> find_calibdata_entry(const char* folder, std::string_view first, std::string_view second) {
  qIniPref ini;
  open_calibdatas(ini, folder);
  ini.set_section(k_calibListSection);
  for (int32_t entry = 1; entry < std::numeric_limits<int32_t>::max(); ++entry) {
    const std::string text = read_text(ini, numbered("calibdata", entry), "", k_calibValueChars);
    if (text.empty()) return std::nullopt;
    if (text.find(first) != std::string::npos && text.find(second) != std::string::npos) return entry;
  }
  return std::nullopt;
}

}  // namespace zyra
