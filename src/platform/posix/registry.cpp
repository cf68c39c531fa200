// The registry on POSIX. Each copy of the layer keeps the tree of the file named by ZYRA_REGISTRY
// (else "zyra.reg" beside the library) and reads it again whenever the file has changed, so that a
// test, the module and a bridge see one registry. A change is made on a copy of the tree, written
// to a new file that then replaces the old one in one step, and kept only when that worked: a
// read-only registry refuses changes and the caller goes on. A file that cannot be parsed refuses
// everything, so that it is never overwritten with a part of itself.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

#include "platform/desktop.h"
#include "platform/files.h"
#include "platform/library.h"
#include "platform/posix/registry_file.h"
#include "platform/process.h"
#include "platform/text.h"

namespace zyra::platform {

using posix::registry_node;
using posix::registry_tree;

struct registry_key_state {
  registry_root root = registry_root::current_user;
  std::vector<std::string> path;  // the names below the root, after the view's redirection
};

namespace {

constexpr std::string_view software_key = "Software";
constexpr std::string_view wow64_key = "Wow6432Node";
constexpr const char* default_file_name = "zyra.reg";

struct file_stamp {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  int64_t modified_ns = 0;
  bool operator==(const file_stamp&) const = default;
};

file_stamp stamp_of(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return {};
  return {.exists = true,
          .device = status.st_dev,
          .inode = status.st_ino,
          .size = status.st_size,
          .modified_ns = int64_t{status.st_mtim.tv_sec} * 1'000'000'000 + status.st_mtim.tv_nsec};
}

class registry_store {
 public:
  // Runs `work` on the current tree under the store's lock; false when the file is not usable.
  template <typename Work>
  auto read(Work&& work) {
    std::lock_guard guard{m_lock};
    refresh();
    return work(m_error.empty() ? &m_tree : nullptr);
  }

  // Runs `change` on a copy of the tree and keeps the copy when the file took it.
  template <typename Change>
  bool write(Change&& change) {
    std::lock_guard guard{m_lock};
    refresh();
    if (!m_error.empty()) return false;
    auto changed = std::make_unique<registry_tree>(m_tree);
    if (!change(*changed) || !save(*changed)) return false;
    m_tree = std::move(*changed);
    m_stamp = stamp_of(m_path);
    return true;
  }

  std::string error() {
    std::lock_guard guard{m_lock};
    refresh();
    return m_error;
  }

 private:
  static std::string file_path() {
    if (auto named = get_environment("ZYRA_REGISTRY"); named && !named->empty()) return native_path(*named);
    return join_path(path_folder(own_module_path()), default_file_name);
  }

  void refresh() {
    std::string path = file_path();
    file_stamp stamp = stamp_of(path);
    if (path == m_path && stamp == m_stamp && m_loaded) return;
    m_path = path;
    m_stamp = stamp;
    m_loaded = true;
    m_tree = registry_tree{};
    m_error.clear();
    if (!stamp.exists) return;
    std::optional<std::vector<char>> text = read_whole_file(path.c_str());
    if (!text) {
      m_error = path + ": cannot be read";
    } else {
      posix::parsed_registry parsed = posix::parse_registry_file({text->data(), text->size()}, path);
      m_error = std::move(parsed.error);
      m_tree = std::move(parsed.tree);
    }
    if (!m_error.empty()) debug_output((m_error + "\n").c_str());
  }

  bool save(const registry_tree& tree) {
    std::string text = posix::format_registry_file(tree);
    std::string temporary = m_path + ".new" + std::to_string(current_process_id());
    {
      file out;
      if (!out.open(temporary.c_str(), {.access = file_access::write, .creation = file_creation::create_always})) {
        return false;
      }
      std::optional<std::size_t> written = out.write(std::as_bytes(std::span(text)));
      if (written != text.size() || !out.flush()) {
        out.close();
        ::unlink(temporary.c_str());
        return false;
      }
    }
    // A read-only registry file stays as it is, though its folder would take a new one.
    if (m_stamp.exists && is_read_only(m_path.c_str())) {
      ::unlink(temporary.c_str());
      return false;
    }
    if (std::rename(temporary.c_str(), m_path.c_str()) != 0) {
      ::unlink(temporary.c_str());
      return false;
    }
    return true;
  }

  std::mutex m_lock;  // guards everything below
  std::string m_path;
  file_stamp m_stamp;
  bool m_loaded = false;
  registry_tree m_tree;
  std::string m_error;
};

registry_store& store() {
  static registry_store instance;
  return instance;
}

std::vector<std::string> split_path(std::string_view path) {
  std::vector<std::string> names;
  while (!path.empty()) {
    std::size_t end = path.find('\\');
    if (end != 0) names.emplace_back(path.substr(0, end));
    if (end == std::string_view::npos) break;
    path.remove_prefix(end + 1);
  }
  return names;
}

// The 32-bit programs' view of "HKLM\Software\X" is "HKLM\Software\Wow6432Node\X".
void apply_view(registry_key_state& key, registry_view view) {
  if (view != registry_view::view32 || key.root != registry_root::local_machine || key.path.empty()) return;
  if (!equal_nocase(key.path[0], software_key)) return;
  if (key.path.size() > 1 && equal_nocase(key.path[1], wow64_key)) return;
  key.path.insert(key.path.begin() + 1, std::string(wow64_key));
}

registry_node* find_node(registry_tree& tree, const registry_key_state& key) {
  registry_node* node = &tree.roots[static_cast<std::size_t>(key.root)];
  for (const std::string& name : key.path) {
    node = node->child(name);
    if (node == nullptr) return nullptr;
  }
  return node;
}

registry_node& make_node(registry_tree& tree, const registry_key_state& key) {
  registry_node* node = &tree.roots[static_cast<std::size_t>(key.root)];
  for (const std::string& name : key.path) node = &node->make_child(name);
  return *node;
}

std::unique_ptr<registry_key_state> state_below(const registry_key_state& parent, std::string_view name) {
  auto child = std::make_unique<registry_key_state>(parent);
  for (std::string& part : split_path(name)) child->path.push_back(std::move(part));
  return child;
}

bool exists(const registry_key_state& key) {
  return store().read([&](registry_tree* tree) { return tree != nullptr && find_node(*tree, key) != nullptr; });
}

std::string value_key(const char* name) { return name != nullptr ? name : ""; }

}  // namespace

registry_key::registry_key() = default;
registry_key::registry_key(std::unique_ptr<registry_key_state> state) : m_state(std::move(state)) {}
registry_key::registry_key(registry_key&&) noexcept = default;
registry_key& registry_key::operator=(registry_key&&) noexcept = default;
registry_key::~registry_key() = default;

registry_key registry_key::open(registry_root root, std::string_view path, registry_access, registry_view view) {
  auto key = std::make_unique<registry_key_state>();
  key->root = root;
  key->path = split_path(path);
  apply_view(*key, view);
  if (!exists(*key)) return {};
  return registry_key(std::move(key));
}

registry_key registry_key::create(registry_root root, std::string_view path, registry_view view) {
  auto key = std::make_unique<registry_key_state>();
  key->root = root;
  key->path = split_path(path);
  apply_view(*key, view);
  const auto make_key = [&](registry_tree& tree) {
    make_node(tree, *key);
    return true;
  };
  if (!exists(*key) && !store().write(make_key)) {
    return {};
  }
  return registry_key(std::move(key));
}

registry_key registry_key::open_subkey(std::string_view name, registry_access) const {
  if (!m_state) return {};
  std::unique_ptr<registry_key_state> child = state_below(*m_state, name);
  if (!exists(*child)) return {};
  return registry_key(std::move(child));
}

registry_key registry_key::create_subkey(std::string_view name) const {
  if (!m_state) return {};
  std::unique_ptr<registry_key_state> child = state_below(*m_state, name);
  if (!exists(*child)) {
    bool made = store().write([&](registry_tree& tree) {
      if (find_node(tree, *m_state) == nullptr) return false;
      make_node(tree, *child);
      return true;
    });
    if (!made) return {};
  }
  return registry_key(std::move(child));
}

std::optional<registry_value> registry_key::query(const char* name) const {
  if (!m_state) return std::nullopt;
  return store().read([&](registry_tree* tree) -> std::optional<registry_value> {
    registry_node* node = tree != nullptr ? find_node(*tree, *m_state) : nullptr;
    posix::registry_entry* entry = node != nullptr ? node->find_value(value_key(name)) : nullptr;
    if (entry == nullptr) return std::nullopt;
    return entry->value;
  });
}

bool registry_key::set(const char* name, registry_type type, std::span<const uint8_t> data) {
  if (!m_state) return false;
  return store().write([&](registry_tree& tree) {
    registry_node* node = find_node(tree, *m_state);
    if (node == nullptr) return false;
    registry_value value{.type = type, .data = {data.begin(), data.end()}};
    if (posix::registry_entry* entry = node->find_value(value_key(name))) {
      entry->value = std::move(value);
    } else {
      node->values.push_back({.name = value_key(name), .value = std::move(value)});
    }
    return true;
  });
}

bool registry_key::delete_value(const char* name) {
  if (!m_state) return false;
  return store().write([&](registry_tree& tree) {
    registry_node* node = find_node(tree, *m_state);
    if (node == nullptr) return false;
    return std::erase_if(node->values, [&](auto& entry) { return equal_nocase(entry.name, value_key(name)); }) > 0;
  });
}

bool registry_key::delete_subkey(std::string_view name) {
  if (!m_state || name.empty()) return false;
  std::unique_ptr<registry_key_state> child = state_below(*m_state, name);
  return store().write([&](registry_tree& tree) {
    registry_node* node = find_node(tree, *child);
    if (node == nullptr || !node->children.empty()) return false;
    std::string last = posix::lower_name(child->path.back());
    child->path.pop_back();
    return find_node(tree, *child)->children.erase(last) > 0;
  });
}

std::optional<std::string> registry_key::subkey_name(uint32_t index) const {
  if (!m_state) return std::nullopt;
  return store().read([&](registry_tree* tree) -> std::optional<std::string> {
    registry_node* node = tree != nullptr ? find_node(*tree, *m_state) : nullptr;
    if (node == nullptr || index >= node->children.size()) return std::nullopt;
    return std::next(node->children.begin(), index)->second->name;
  });
}

std::optional<std::string> registry_key::value_name(uint32_t index) const {
  if (!m_state) return std::nullopt;
  return store().read([&](registry_tree* tree) -> std::optional<std::string> {
    registry_node* node = tree != nullptr ? find_node(*tree, *m_state) : nullptr;
    if (node == nullptr || index >= node->values.size()) return std::nullopt;
    return node->values[index].name;
  });
}

std::string registry_load_error() { return store().error(); }

bool use_private_registry(const char* folder) {
  if (folder == nullptr) return false;
  std::string path = join_path(native_path(folder), "registry-" + std::to_string(current_process_id()) + ".reg");
  ::unlink(path.c_str());
  return set_environment("ZYRA_REGISTRY", path.c_str());
}

}  // namespace zyra::platform
