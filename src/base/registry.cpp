#include "base/registry.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

#include "platform/process.h"
#include "platform/text.h"

namespace zyra {
namespace {

using platform::registry_access;
using platform::registry_type;
using platform::registry_view;

// An expandable value longer than this is not read.
constexpr std::size_t expand_work_bytes = 512;
constexpr std::size_t dword_bytes = 4;

struct root_prefix {
  std::string_view prefix;
  platform::registry_root root;
};

constexpr root_prefix root_prefixes[] = {
    {.prefix = "HKCR\\", .root = platform::registry_root::classes_root},
    {.prefix = "HKCU\\", .root = platform::registry_root::current_user},
    {.prefix = "HKLM\\", .root = platform::registry_root::local_machine},
    {.prefix = "HKU\\", .root = platform::registry_root::users},
    {.prefix = "HKCC\\", .root = platform::registry_root::current_config},
};

std::span<const uint8_t> text_bytes(const char* text) {
  return {reinterpret_cast<const uint8_t*>(text), text != nullptr ? std::strlen(text) : 0};
}

// Copies the text and a terminator when both fit.
bool copy_terminated(std::string_view text, std::span<char> buffer) {
  if (text.size() >= buffer.size()) return false;
  std::copy(text.begin(), text.end(), buffer.begin());
  buffer[text.size()] = '\0';
  return true;
}

std::string_view up_to_terminator(const std::vector<uint8_t>& data) {
  std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  return text.substr(0, text.find('\0'));
}

bool read_plain_string(const std::vector<uint8_t>& data, int32_t& length, std::span<char> buffer) {
  if (!buffer.empty()) {
    // The terminator must stay inside the buffer: a value that would fill it without one is refused.
    bool terminated = !data.empty() && data.back() == 0;
    if (data.size() > buffer.size() || (data.size() == buffer.size() && !terminated)) return false;
    std::copy(data.begin(), data.end(), reinterpret_cast<uint8_t*>(buffer.data()));
    if (data.size() < buffer.size()) buffer[data.size()] = '\0';
  }
  length = static_cast<int32_t>(data.size());
  return true;
}

bool read_expanded_string(const std::vector<uint8_t>& data, int32_t& length, std::span<char> buffer) {
  if (data.size() > expand_work_bytes) return false;
  std::string expanded = platform::expand_environment(up_to_terminator(data));
  // Without a buffer this is a question of size; a buffer too small fails.
  if (!buffer.empty() && !copy_terminated(expanded, buffer)) return false;
  length = static_cast<int32_t>(expanded.size() + 1);
  return true;
}

}  // namespace

qRegistry::qRegistry(const char* path) { set_path(path); }

qRegistry::~qRegistry() = default;

bool qRegistry::set_path(const char* path) {
  std::string_view text = path != nullptr ? path : "";
  m_root = platform::registry_root::current_user;
  std::string_view key = text;
  for (const root_prefix& row : root_prefixes) {
    if (platform::starts_with_nocase(text, row.prefix)) {
      m_root = row.root;
      key = text.substr(row.prefix.size());
      break;
    }
  }
  if (key.ends_with('\\')) key.remove_suffix(1);
  m_keyPath = key;
  m_fullPath = text;
  if (!m_fullPath.empty() && !m_fullPath.ends_with('\\')) m_fullPath += '\\';
  enum_end();
  return true;
}

const std::string& qRegistry::get_path() const { return m_fullPath; }

void qRegistry::set_mirror32(bool mirror) { m_mirror32 = mirror; }

platform::registry_key qRegistry::open_key(const char* subkey, registry_access access, registry_view view) const {
  platform::registry_key key = platform::registry_key::open(m_root, m_keyPath, access, view);
  if (!key.is_open() || subkey == nullptr) return key;
  return key.open_subkey(subkey, access);
}

bool qRegistry::get_string(int32_t& length, const char* subkey, const char* name, std::span<char> buffer) {
  platform::registry_key key = open_key(subkey, registry_access::read, registry_view::native);
  if (!key.is_open()) return false;
  std::optional<platform::registry_value> value = key.query(name);
  if (value && value->type == registry_type::string) return read_plain_string(value->data, length, buffer);
  if (!value || value->type != registry_type::expand_string) return false;
  return read_expanded_string(value->data, length, buffer);
}

int32_t qRegistry::get_string_default(const char* subkey, const char* name, std::span<char> buffer,
                                      const char* fallback) {
  int32_t length = 0;
  if (get_string(length, subkey, name, buffer)) return length;
  if (fallback == nullptr) return 0;
  std::string_view text = fallback;
  if (buffer.empty()) return static_cast<int32_t>(text.size());
  if (copy_terminated(text, buffer)) return static_cast<int32_t>(text.size());
  copy_terminated(text.substr(0, buffer.size() - 1), buffer);
  return static_cast<int32_t>(buffer.size());
}

bool qRegistry::get_string_size(int32_t& size, const char* subkey, const char* name) {
  size = -1;
  platform::registry_key key = open_key(subkey, registry_access::read, registry_view::native);
  std::optional<platform::registry_value> value = key.query(name);
  if (!value || value->type != registry_type::string) return false;
  size = static_cast<int32_t>(value->data.size());
  return true;
}

bool qRegistry::write_mirrored(const char* subkey, const char* name, registry_type type,
                               std::span<const uint8_t> data) {
  platform::registry_key key = open_key(subkey, registry_access::write, registry_view::view64);
  if (!key.set(name, type, data)) return false;
  if (!m_mirror32) return true;
  platform::registry_key mirror = open_key(subkey, registry_access::write, registry_view::view32);
  return mirror.set(name, type, data);
}

bool qRegistry::set_string(const char* subkey, const char* name, const char* text) {
  return write_mirrored(subkey, name, registry_type::string, text_bytes(text));
}

int32_t qRegistry::get_binary(const char* subkey, const char* name, std::span<uint8_t> buffer) {
  platform::registry_key key = open_key(subkey, registry_access::read, registry_view::native);
  std::optional<platform::registry_value> value = key.query(name);
  if (!value || value->data.size() > buffer.size()) return 0;
  std::copy(value->data.begin(), value->data.end(), buffer.begin());
  return static_cast<int32_t>(value->data.size());
}

bool qRegistry::set_binary(const char* subkey, const char* name, std::span<const uint8_t> data) {
  platform::registry_key key = open_key(subkey, registry_access::write, registry_view::view64);
  return key.set(name, registry_type::binary, data);
}

int32_t qRegistry::get_dword(const char* subkey, const char* name, int32_t fallback) {
  uint8_t bytes[dword_bytes] = {};
  platform::registry_key key = open_key(subkey, registry_access::read, registry_view::native);
  std::optional<platform::registry_value> value = key.query(name);
  if (!value || value->data.size() > dword_bytes) return fallback;
  std::copy(value->data.begin(), value->data.end(), bytes);
  return static_cast<int32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24);
}

bool qRegistry::set_dword(const char* subkey, const char* name, int32_t number) {
  auto word = static_cast<uint32_t>(number);
  const uint8_t bytes[dword_bytes] = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8),
                                      static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 24)};
  return write_mirrored(subkey, name, registry_type::dword, bytes);
}

bool qRegistry::delete_value(const char* subkey, const char* name) {
  platform::registry_key key = open_key(subkey, registry_access::write, registry_view::view64);
  if (!key.delete_value(name)) return false;
  platform::registry_key mirror = open_key(subkey, registry_access::write, registry_view::view32);
  mirror.delete_value(name);  // the 32-bit view may have no such value
  return true;
}

bool qRegistry::delete_key(const char* subkey) {
  if (subkey == nullptr) return false;
  platform::registry_key key = open_key(nullptr, registry_access::write, registry_view::view64);
  if (!key.delete_subkey(subkey)) return false;
  if (m_mirror32) {
    platform::registry_key mirror = open_key(nullptr, registry_access::write, registry_view::view32);
    mirror.delete_subkey(subkey);  // the copy may be missing; the 64-bit view decides
  }
  return true;
}

bool qRegistry::create_key(const char* subkey) {
  if (subkey == nullptr) return false;
  platform::registry_key key = open_key(nullptr, registry_access::write, registry_view::view64);
  if (!key.create_subkey(subkey).is_open()) return false;
  if (m_mirror32) {
    platform::registry_key mirror = open_key(nullptr, registry_access::write, registry_view::view32);
    mirror.create_subkey(subkey);  // the 64-bit view decides
  }
  return true;
}

bool qRegistry::has_key(const char* subkey) {
  return open_key(subkey, registry_access::read, registry_view::native).is_open();
}

int32_t qRegistry::get_value_size(const char* subkey, const char* name) {
  platform::registry_key key = open_key(subkey, registry_access::read, registry_view::native);
  std::optional<platform::registry_value> value = key.query(name);
  return value ? static_cast<int32_t>(value->data.size()) : 0;
}

bool qRegistry::enum_first(const char* subkey, std::span<char> buffer, registry_enum_mode mode) {
  enum_end();
  m_enumKey = open_key(subkey, registry_access::read, registry_view::native);
  if (!m_enumKey.is_open()) return false;
  m_enumMode = mode == registry_enum_mode::values ? registry_enum_mode::values : registry_enum_mode::subkeys;
  return enum_copy(buffer);
}

bool qRegistry::enum_next(std::span<char> buffer) { return m_enumKey.is_open() && enum_copy(buffer); }

bool qRegistry::enum_copy(std::span<char> buffer) {
  std::optional<std::string> name =
      m_enumMode == registry_enum_mode::values ? m_enumKey.value_name(m_enumIndex) : m_enumKey.subkey_name(m_enumIndex);
  if (!name || !copy_terminated(*name, buffer)) return false;
  ++m_enumIndex;
  return true;
}

void qRegistry::enum_end() {
  m_enumKey = {};
  m_enumIndex = 0;
}

}  // namespace zyra
