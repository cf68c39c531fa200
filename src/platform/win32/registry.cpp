// The registry on Windows: the system's own.
#include <string>

#include "platform/process.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/win32/native.h"

namespace zyra::platform {

struct registry_key_state {
  HKEY key = nullptr;
  REGSAM view = 0;
  ~registry_key_state() {
    if (key != nullptr) RegCloseKey(key);
  }
};

namespace {

// The longest key name and value name the system allows, with the terminator.
constexpr DWORD max_key_name = 256;
constexpr DWORD max_value_name = 16384;
constexpr std::string_view software_key = "Software\\";
constexpr std::string_view wow64_key = "Wow6432Node\\";

// A private registry is a plain key, where the system redirects nothing: the 32-bit programs'
// view of "HKLM\Software\X" is then made here, as "HKLM\Software\Wow6432Node\X".
bool g_private_registry = false;

std::string view_path(registry_root root, std::string_view path, registry_view view) {
  std::string result(path);
  if (!g_private_registry || view != registry_view::view32 || root != registry_root::local_machine) return result;
  if (!starts_with_nocase(path, software_key) || starts_with_nocase(path.substr(software_key.size()), wow64_key)) {
    return result;
  }
  return result.insert(software_key.size(), wow64_key);
}

HKEY root_key(registry_root root) {
  switch (root) {
    case registry_root::classes_root:
      return HKEY_CLASSES_ROOT;
    case registry_root::local_machine:
      return HKEY_LOCAL_MACHINE;
    case registry_root::users:
      return HKEY_USERS;
    case registry_root::current_config:
      return HKEY_CURRENT_CONFIG;
    case registry_root::current_user:
      break;
  }
  return HKEY_CURRENT_USER;
}

REGSAM view_flag(registry_view view) {
  switch (view) {
    case registry_view::view64:
      return KEY_WOW64_64KEY;
    case registry_view::view32:
      return KEY_WOW64_32KEY;
    case registry_view::native:
      break;
  }
  return 0;
}

REGSAM access_flag(registry_access access) {
  switch (access) {
    case registry_access::write:
      return KEY_WRITE;
    case registry_access::all:
      return KEY_ALL_ACCESS;
    case registry_access::read:
      break;
  }
  return KEY_READ;
}

std::unique_ptr<registry_key_state> opened(HKEY parent, const std::string& path, REGSAM rights, REGSAM view) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(parent, path.c_str(), 0, rights | view, &key) != ERROR_SUCCESS) return nullptr;
  auto state = std::make_unique<registry_key_state>();
  state->key = key;
  state->view = view;
  return state;
}

std::unique_ptr<registry_key_state> created(HKEY parent, const std::string& path, REGSAM view) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(parent, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS | view, nullptr, &key,
                      nullptr) != ERROR_SUCCESS) {
    return nullptr;
  }
  auto state = std::make_unique<registry_key_state>();
  state->key = key;
  state->view = view;
  return state;
}

}  // namespace

registry_key::registry_key() = default;
registry_key::registry_key(std::unique_ptr<registry_key_state> state) : m_state(std::move(state)) {}
registry_key::registry_key(registry_key&&) noexcept = default;
registry_key& registry_key::operator=(registry_key&&) noexcept = default;
registry_key::~registry_key() = default;

registry_key registry_key::open(registry_root root, std::string_view path, registry_access access, registry_view view) {
  return registry_key(opened(root_key(root), view_path(root, path, view), access_flag(access), view_flag(view)));
}

registry_key registry_key::create(registry_root root, std::string_view path, registry_view view) {
  return registry_key(created(root_key(root), view_path(root, path, view), view_flag(view)));
}

registry_key registry_key::open_subkey(std::string_view name, registry_access access) const {
  if (!m_state) return {};
  return registry_key(opened(m_state->key, std::string(name), access_flag(access), m_state->view));
}

registry_key registry_key::create_subkey(std::string_view name) const {
  if (!m_state) return {};
  return registry_key(created(m_state->key, std::string(name), m_state->view));
}

std::optional<registry_value> registry_key::query(const char* name) const {
  if (!m_state) return std::nullopt;
  for (;;) {
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExA(m_state->key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
    registry_value value{.type = static_cast<registry_type>(type), .data = std::vector<uint8_t>(size)};
    LONG read = RegQueryValueExA(m_state->key, name, nullptr, &type, value.data.data(), &size);
    if (read == ERROR_MORE_DATA) continue;  // it grew in between
    if (read != ERROR_SUCCESS) return std::nullopt;
    value.data.resize(size);
    return value;
  }
}

bool registry_key::set(const char* name, registry_type type, std::span<const uint8_t> data) {
  return m_state && RegSetValueExA(m_state->key, name, 0, static_cast<DWORD>(type), data.data(),
                                   static_cast<DWORD>(data.size())) == ERROR_SUCCESS;
}

bool registry_key::delete_value(const char* name) {
  return m_state && RegDeleteValueA(m_state->key, name) == ERROR_SUCCESS;
}

bool registry_key::delete_subkey(std::string_view name) {
  return m_state && !name.empty() &&
         RegDeleteKeyExA(m_state->key, std::string(name).c_str(), m_state->view, 0) == ERROR_SUCCESS;
}

std::optional<std::string> registry_key::subkey_name(uint32_t index) const {
  if (!m_state) return std::nullopt;
  char name[max_key_name] = {};
  DWORD length = max_key_name;
  if (RegEnumKeyExA(m_state->key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return std::string(name, length);
}

std::optional<std::string> registry_key::value_name(uint32_t index) const {
  if (!m_state) return std::nullopt;
  std::string name(max_value_name, '\0');
  DWORD length = max_value_name;
  if (RegEnumValueA(m_state->key, index, name.data(), &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  name.resize(length);
  return name;
}

std::string registry_load_error() { return {}; }

// Both roots go to keys of this process below the user's own, emptied first.
bool use_private_registry(const char*) {
  std::string base = "Software\\zyra-tests\\" + std::to_string(current_process_id());
  RegDeleteTreeA(HKEY_CURRENT_USER, base.c_str());
  HKEY machine = nullptr;
  HKEY user = nullptr;
  bool made = RegCreateKeyExA(HKEY_CURRENT_USER, (base + "\\machine").c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &machine, nullptr) == ERROR_SUCCESS &&
              RegCreateKeyExA(HKEY_CURRENT_USER, (base + "\\user").c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &user, nullptr) == ERROR_SUCCESS;
  made = made && RegOverridePredefKey(HKEY_LOCAL_MACHINE, machine) == ERROR_SUCCESS &&
         RegOverridePredefKey(HKEY_CURRENT_USER, user) == ERROR_SUCCESS;
  g_private_registry = g_private_registry || made;
  if (machine != nullptr) RegCloseKey(machine);
  if (user != nullptr) RegCloseKey(user);
  return made;
}

}  // namespace zyra::platform
