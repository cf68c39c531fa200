// The system registry: five roots, two views, keys and typed values. On POSIX the registry is a
// REGEDIT4 text file named by ZYRA_REGISTRY (else "zyra.reg" beside this library), which the same
// file imports on Windows; subkeys list sorted by name without regard to case, as the system does,
// and each change replaces the file in one step.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zyra::platform {

enum class registry_root : uint8_t { classes_root, current_user, local_machine, users, current_config };

// Which registry a 64-bit process sees: its own, or the one of 32-bit programs, where
// "HKEY_LOCAL_MACHINE\Software\X" is "HKEY_LOCAL_MACHINE\Software\Wow6432Node\X".
enum class registry_view : uint8_t { native, view64, view32 };
enum class registry_access : uint8_t { read, write, all };

// Value types, by their number in the system.
enum class registry_type : uint32_t {
  none = 0,
  string = 1,
  expand_string = 2,
  binary = 3,
  dword = 4,
  multi_string = 7,
  qword = 11,
};

struct registry_value {
  registry_type type = registry_type::none;
  std::vector<uint8_t> data;
};

struct registry_key_state;

// An open key, closed with the object. Names compare without regard to case.
class registry_key {
 public:
  registry_key();
  registry_key(registry_key&&) noexcept;
  registry_key& operator=(registry_key&&) noexcept;
  ~registry_key();

  // The key `path` ("A\B\C", "" for the root itself) below the root.
  static registry_key open(registry_root root, std::string_view path, registry_access access,
                           registry_view view = registry_view::native);
  // Opens the key, making it and the keys above it when missing.
  static registry_key create(registry_root root, std::string_view path, registry_view view = registry_view::native);

  bool is_open() const { return m_state != nullptr; }
  registry_key open_subkey(std::string_view name, registry_access access) const;
  registry_key create_subkey(std::string_view name) const;

  // A null or empty name is the key's default value.
  std::optional<registry_value> query(const char* name) const;
  bool set(const char* name, registry_type type, std::span<const uint8_t> data);
  bool delete_value(const char* name);
  // Deletes a subkey that has no subkeys of its own.
  bool delete_subkey(std::string_view name);

  // The names in the system's order (subkeys sorted by name); nothing past the last.
  std::optional<std::string> subkey_name(uint32_t index) const;
  std::optional<std::string> value_name(uint32_t index) const;

 private:
  explicit registry_key(std::unique_ptr<registry_key_state> state);
  std::unique_ptr<registry_key_state> m_state;
};

// Why the registry file could not be read, naming the file and the line; empty when it could.
std::string registry_load_error();

// Gives the calling process a registry of its own, empty at first, for tests: on Windows the roots
// HKCU and HKLM are redirected to a volatile key, on POSIX ZYRA_REGISTRY names a fresh file in `folder`.
bool use_private_registry(const char* folder);

}  // namespace zyra::platform
