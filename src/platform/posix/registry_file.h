// The registry of the POSIX back end: a tree of keys held in memory, read from and written to a
// REGEDIT4 text file. Private to the back end.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace zyra::platform::posix {

struct registry_entry {
  std::string name;  // as written; compared without case
  registry_value value;
};

struct registry_node {
  std::string name;
  std::vector<registry_entry> values;  // in the order they were made
  // Keyed by the name in lower case, which also lists subkeys sorted by name without case.
  std::map<std::string, std::unique_ptr<registry_node>> children;

  registry_node() = default;
  registry_node(const registry_node& other);
  registry_node(registry_node&&) = default;
  registry_node& operator=(const registry_node&) = delete;
  registry_node& operator=(registry_node&&) = default;

  registry_node* child(std::string_view child_name) const;
  registry_node& make_child(std::string_view child_name);
  registry_entry* find_value(std::string_view value_name);
};

// One tree for each root, in the order of `registry_root`.
struct registry_tree {
  registry_node roots[5];
};

std::string lower_name(std::string_view name);
const char* root_file_name(registry_root root);

// Parses the text of a REGEDIT4 file; the error names the line that is not well formed.
struct parsed_registry {
  registry_tree tree;
  std::string error;
};
parsed_registry parse_registry_file(std::string_view text, std::string_view file_name);
std::string format_registry_file(const registry_tree& tree);

}  // namespace zyra::platform::posix
