// Settings in INI files. `qIni` keeps the current section and turns string reads into integer
// reads; `qIniPref` binds it to a settings file under the system folder's "ZYRAAPI\Settings\" or
// to the per-user back-focus file. A missing file, section or key reads as its default.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zyra {

class qIni {
 public:
  // The narrow section name holds this many bytes with its terminator; a longer one is cut.
  static constexpr std::size_t k_sectionBytes = 128;

  qIni() = default;
  qIni(const qIni&) = delete;
  qIni& operator=(const qIni&) = delete;
  virtual ~qIni() = default;

  // The key's text in the current section (the default when missing) into the buffer, cut to fit
  // and ended by a zero; the number of characters before the zero.
  virtual int32_t get_string_a(std::span<char> buffer, const char* key, const char* fallback) = 0;
  virtual int32_t get_string_w(std::span<char16_t> buffer, const char16_t* key, const char16_t* fallback) = 0;

  // A null name is the empty section.
  virtual void set_section_a(const char* name);
  virtual void set_section_w(const char16_t* name);

  // The key's leading decimal number ("12ab" is 12, "ab" is 0); false, with the value unchanged,
  // for a key that is missing or empty.
  virtual bool get_int_a(int32_t& value, const char* key);
  virtual bool get_int_w(int32_t& value, const char16_t* key);

  int32_t get_string(std::span<char> buffer, const char* key, const char* fallback) {
    return get_string_a(buffer, key, fallback);
  }
  void set_section(const char* name) { set_section_a(name); }
  bool get_int(int32_t& value, const char* key) { return get_int_a(value, key); }

  const std::string& section_name() const { return m_section; }
  const std::u16string& section_name_wide() const { return m_sectionWide; }

 private:
  std::string m_section;
  std::u16string m_sectionWide;
};

class qIniPref : public qIni {
 public:
  int32_t get_string_a(std::span<char> buffer, const char* key, const char* fallback) override;
  int32_t get_string_w(std::span<char16_t> buffer, const char16_t* key, const char16_t* fallback) override;

  // The next `open_system_settings` takes the 32-bit system folder.
  void use_wow64_directory() { m_useWow64 = true; }

  // The file "<system folder>\ZYRAAPI\Settings\<name>.ini"; the name may begin with a folder and a
  // backslash. False for a null name, and for one that would leave the settings folder ("..") or
  // make too long a path: reads then give their defaults. The file need not exist.
  bool open_system_settings(const char* name);
  // The per-user back-focus file, when it exists; false, the file unchanged, otherwise.
  bool open_appdata_backfocus();

  const std::string& path() const { return m_path; }

 private:
  void forget_file();

  std::string m_path;
  std::u16string m_pathWide;
  bool m_useWow64 = false;
};

// The back-focus banks: their names, "0" to "9" for banks without one.
constexpr int k_backfocusBanks = 10;
std::array<std::string, k_backfocusBanks> read_backfocus_bank_names();

// The calibration data list of the serial-command cameras, in "calibdatas.ini" of the 32-bit
// settings folder, or of its subfolder `folder` when one is given (may be null).
std::string read_calibdatas_value(const char* folder, const char* section, const char* key);
// The number of leading non-empty "calibfile1" to "calibfile10" of entry n.
int32_t count_calibdata_files(const char* folder, int32_t entry);
// The first entry n, from 1, whose "calibdata<n>" text holds both search texts (an empty `second`
// asks for nothing more); none at the first empty entry.
std::optional<int32_t> find_calibdata_entry(const char* folder, std::string_view first, std::string_view second = {});

}  // namespace zyra
