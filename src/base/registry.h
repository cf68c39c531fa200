// `qRegistry`, the one way the module reads and writes the registry: bound to one key by a path
// text with an optional root prefix ("HKLM\..."), each operation opens that key (and a subkey
// below it when one is named), does its work and closes what it opened. Writes go to the 64-bit
// view and, when the object is told so, are repeated in the 32-bit one. Every failure is a plain
// false, 0, -1 or default; nothing is reported elsewhere.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/registry.h"

namespace zyra {

// Which names `qRegistry::enum_first` lists.
enum class registry_enum_mode : int32_t { values = 0, subkeys = 1 };

class qRegistry {
 public:
  explicit qRegistry(const char* path);
  qRegistry(const qRegistry&) = delete;
  qRegistry& operator=(const qRegistry&) = delete;
  virtual ~qRegistry();

  virtual bool set_path(const char* path);
  // The path as given, with one backslash at its end.
  virtual const std::string& get_path() const;
  virtual void set_mirror32(bool mirror);

  // Null subkey names mean the bound key itself; null value names its default value.
  // A REG_SZ value into `buffer` with a terminator, or an expanded REG_EXPAND_SZ value; `length`
  // is the byte count of the value, or of the expansion with its terminator. Without a buffer it
  // reports the size only. A value that does not fit fails.
  bool get_string(int32_t& length, const char* subkey, const char* name, std::span<char> buffer);
  // The length from `get_string`; else the default's, copied into the buffer and cut to fit (the
  // result is then the buffer size); else 0.
  virtual int32_t get_string_default(const char* subkey, const char* name, std::span<char> buffer,
                                     const char* fallback);
  // The size in bytes of a REG_SZ value; -1 and false for any other.
  virtual bool get_string_size(int32_t& size, const char* subkey, const char* name);
  // Writes the text's characters without a terminator; mirrored.
  virtual bool set_string(const char* subkey, const char* name, const char* text);
  // A value of any type; the bytes read, 0 when it is missing or does not fit.
  virtual int32_t get_binary(const char* subkey, const char* name, std::span<uint8_t> buffer);
  virtual bool set_binary(const char* subkey, const char* name, std::span<const uint8_t> data);
  // A value of at most 4 bytes, of any type; otherwise the default.
  virtual int32_t get_dword(const char* subkey, const char* name, int32_t fallback);
  virtual bool set_dword(const char* subkey, const char* name, int32_t number);
  // Deletes in the 64-bit view and, when that worked, in the 32-bit view too, mirrored or not.
  virtual bool delete_value(const char* subkey, const char* name);
  virtual bool delete_key(const char* subkey);
  virtual bool create_key(const char* subkey);
  virtual bool has_key(const char* subkey);
  virtual int32_t get_value_size(const char* subkey, const char* name);

  // The names of a key one at a time; the key stays open from `enum_first` to `enum_end`.
  // `buffer` holds the name and its terminator.
  virtual bool enum_first(const char* subkey, std::span<char> buffer, registry_enum_mode mode);
  virtual bool enum_next(std::span<char> buffer);
  virtual void enum_end();

 private:
  platform::registry_key open_key(const char* subkey, platform::registry_access access,
                                  platform::registry_view view) const;
  bool write_mirrored(const char* subkey, const char* name, platform::registry_type type,
                      std::span<const uint8_t> data);
  bool enum_copy(std::span<char> buffer);

  platform::registry_root m_root = platform::registry_root::current_user;
  std::string m_keyPath;
  std::string m_fullPath;
  platform::registry_key m_enumKey;
  uint32_t m_enumIndex = 0;
  registry_enum_mode m_enumMode = registry_enum_mode::values;
  bool m_mirror32 = false;
};

}  // namespace zyra
