// The REGEDIT4 form: "[HKEY_...\key]" lines, then one line a value: @ or a quoted name, "=", and a
// quoted string, dword:XXXXXXXX, hex:bb,bb or hex(N):bb,bb (a "\" at the end continues the line).
// "[-KEY]" and "name"=- delete, as the system's import does. Strings hold the ANSI text.
#include <charconv>

#include "platform/posix/registry_file.h"
#include "platform/text.h"

namespace zyra::platform::posix {
namespace {

constexpr std::string_view file_header = "REGEDIT4";
constexpr std::string_view dword_prefix = "dword:";
constexpr std::string_view hex_prefix = "hex";
constexpr std::size_t hex_bytes_per_line = 25;

constexpr const char* root_names[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_USERS",
                                      "HKEY_CURRENT_CONFIG"};

std::string_view trim(std::string_view text) {
  std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// A quoted text at the start of `text`, which moves past it; nothing when it is not well formed.
std::optional<std::string> read_quoted(std::string_view& text) {
  if (text.empty() || text.front() != '"') return std::nullopt;
  std::string out;
  for (std::size_t i = 1; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') {
      text.remove_prefix(i + 1);
      return out;
    }
    if (c == '\\') {
      if (++i == text.size() || (text[i] != '\\' && text[i] != '"')) return std::nullopt;
      c = text[i];
    }
    out += c;
  }
  return std::nullopt;
}

std::optional<std::vector<uint8_t>> read_hex_bytes(std::string_view text) {
  std::vector<uint8_t> bytes;
  text = trim(text);
  while (!text.empty()) {
    std::size_t comma = text.find(',');
    std::string_view pair = trim(text.substr(0, comma));
    uint8_t byte = 0;
    auto [stop, error] = std::from_chars(pair.data(), pair.data() + pair.size(), byte, 16);
    if (pair.empty() || pair.size() > 2 || error != std::errc{} || stop != pair.data() + pair.size()) {
      return std::nullopt;
    }
    bytes.push_back(byte);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return bytes;
}

std::optional<registry_value> read_value_data(std::string_view text) {
  if (text.starts_with('"')) {
    std::optional<std::string> quoted = read_quoted(text);
    if (!quoted || !trim(text).empty()) return std::nullopt;
    registry_value value{.type = registry_type::string, .data = {quoted->begin(), quoted->end()}};
    value.data.push_back(0);
    return value;
  }
  if (text.starts_with(dword_prefix)) {
    std::string_view digits = trim(text.substr(dword_prefix.size()));
    uint32_t number = 0;
    auto [stop, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number, 16);
    if (digits.size() != 8 || error != std::errc{} || stop != digits.data() + digits.size()) return std::nullopt;
    registry_value value{.type = registry_type::dword};
    for (int shift = 0; shift < 32; shift += 8) value.data.push_back(static_cast<uint8_t>(number >> shift));
    return value;
  }
  if (!text.starts_with(hex_prefix)) return std::nullopt;
  text.remove_prefix(hex_prefix.size());
  registry_value value{.type = registry_type::binary};
  if (text.starts_with('(')) {
    std::size_t close = text.find(')');
    if (close == std::string_view::npos) return std::nullopt;
    uint32_t type = 0;
    auto [stop, error] = std::from_chars(text.data() + 1, text.data() + close, type, 16);
    if (close == 1 || error != std::errc{} || stop != text.data() + close) return std::nullopt;
    value.type = static_cast<registry_type>(type);
    text.remove_prefix(close + 1);
  }
  if (!text.starts_with(':')) return std::nullopt;
  std::optional<std::vector<uint8_t>> bytes = read_hex_bytes(text.substr(1));
  if (!bytes) return std::nullopt;
  value.data = std::move(*bytes);
  return value;
}

struct file_reader {
  registry_tree tree;
  registry_node* current = nullptr;  // null before the first key, and inside a deleted key

  bool read_key(std::string_view line) {
    if (!line.ends_with(']')) return false;
    std::string_view path = line.substr(1, line.size() - 2);
    bool deleting = path.starts_with('-');
    if (deleting) path.remove_prefix(1);
    std::string_view root_name = path.substr(0, path.find('\\'));
    registry_node* node = nullptr;
    for (std::size_t i = 0; i < std::size(root_names); ++i) {
      if (equal_nocase(root_name, root_names[i])) node = &tree.roots[i];
    }
    if (node == nullptr) return false;
    path.remove_prefix(root_name.size());
    registry_node* parent = nullptr;
    std::string last;
    while (!path.empty()) {
      path.remove_prefix(1);
      std::string_view name = path.substr(0, path.find('\\'));
      if (name.empty()) return false;
      path.remove_prefix(name.size());
      parent = node;
      last = lower_name(name);
      node = deleting ? node->child(name) : &node->make_child(name);
      if (node == nullptr) break;
    }
    if (deleting) {
      if (parent != nullptr && node != nullptr) parent->children.erase(last);
      current = nullptr;
    } else {
      current = node;
    }
    return true;
  }

  bool read_value(std::string_view line) {
    std::string name;
    if (line.starts_with('@')) {
      line.remove_prefix(1);
    } else if (std::optional<std::string> quoted = read_quoted(line)) {
      name = std::move(*quoted);
    } else {
      return false;
    }
    line = trim(line);
    if (!line.starts_with('=')) return false;
    line = trim(line.substr(1));
    if (line == "-") {
      if (current != nullptr) std::erase_if(current->values, [&](auto& e) { return equal_nocase(e.name, name); });
      return true;
    }
    std::optional<registry_value> value = read_value_data(line);
    if (!value) return false;
    if (current == nullptr) return true;  // a value of a deleted key goes with it
    if (registry_entry* existing = current->find_value(name)) {
      existing->value = std::move(*value);
    } else {
      current->values.push_back({.name = std::move(name), .value = std::move(*value)});
    }
    return true;
  }
};

std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + '"';
}

// A string value keeps its exact bytes only as a quoted text when it is one line with one
// terminator at its end; any other is written as hex(1).
bool fits_quoted(const registry_value& value) {
  if (value.type != registry_type::string || value.data.empty() || value.data.back() != 0) return false;
  for (std::size_t i = 0; i + 1 < value.data.size(); ++i) {
    if (value.data[i] == 0 || value.data[i] == '\n' || value.data[i] == '\r') return false;
  }
  return true;
}

std::string format_data(const registry_value& value) {
  if (fits_quoted(value)) return quoted({reinterpret_cast<const char*>(value.data.data()), value.data.size() - 1});
  if (value.type == registry_type::dword && value.data.size() == 4) {
    uint32_t number = value.data[0] | value.data[1] << 8 | value.data[2] << 16 | uint32_t{value.data[3]} << 24;
    char digits[9] = "00000000";
    char text[9] = {};
    auto end = std::to_chars(text, text + 8, number, 16).ptr;
    std::size_t length = static_cast<std::size_t>(end - text);
    std::copy(text, end, digits + 8 - length);
    return std::string(dword_prefix) + digits;
  }
  std::string out(hex_prefix);
  if (value.type != registry_type::binary) {
    char type[9] = {};
    out += '(' + std::string(type, std::to_chars(type, type + 8, static_cast<uint32_t>(value.type), 16).ptr) + ')';
  }
  out += ':';
  static constexpr char digits[] = "0123456789abcdef";
  for (std::size_t i = 0; i < value.data.size(); ++i) {
    if (i > 0) out += (i % hex_bytes_per_line == 0) ? ",\\\n  " : ",";
    out += digits[value.data[i] >> 4];
    out += digits[value.data[i] & 0xF];
  }
  return out;
}

void format_node(const registry_node& node, const std::string& path, std::string& out) {
  out += '[' + path + "]\n";
  for (const registry_entry& entry : node.values) {
    out += (entry.name.empty() ? std::string("@") : quoted(entry.name)) + '=' + format_data(entry.value) + '\n';
  }
  out += '\n';
  for (const auto& [key, child] : node.children) format_node(*child, path + '\\' + child->name, out);
}

}  // namespace

registry_node::registry_node(const registry_node& other) : name(other.name), values(other.values) {
  for (const auto& [key, child] : other.children) children.emplace(key, std::make_unique<registry_node>(*child));
}

registry_node* registry_node::child(std::string_view child_name) const {
  auto found = children.find(lower_name(child_name));
  return found == children.end() ? nullptr : found->second.get();
}

registry_node& registry_node::make_child(std::string_view child_name) {
  std::unique_ptr<registry_node>& slot = children[lower_name(child_name)];
  if (!slot) {
    slot = std::make_unique<registry_node>();
    slot->name = child_name;
  }
  return *slot;
}

registry_entry* registry_node::find_value(std::string_view value_name) {
  for (registry_entry& entry : values) {
    if (equal_nocase(entry.name, value_name)) return &entry;
  }
  return nullptr;
}

std::string lower_name(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

const char* root_file_name(registry_root root) { return root_names[static_cast<std::size_t>(root)]; }

parsed_registry parse_registry_file(std::string_view text, std::string_view file_name) {
  parsed_registry parsed;
  file_reader reader;
  std::size_t number = 0;
  bool header_seen = false;
  while (!text.empty()) {
    std::size_t first_line = number + 1;
    std::string line;
    // A "\" at the end of a line continues it on the next.
    for (;;) {
      std::size_t end = text.find('\n');
      std::string_view piece = trim(text.substr(0, end));
      text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
      ++number;
      if (!piece.ends_with('\\') || text.empty()) {
        line += piece;
        break;
      }
      line += piece.substr(0, piece.size() - 1);
    }
    std::string_view content = trim(line);
    bool good = true;
    if (content.empty() || content.starts_with(';')) {
    } else if (!header_seen) {
      good = header_seen = content == file_header;
    } else if (content.starts_with('[')) {
      good = reader.read_key(content);
    } else {
      good = reader.read_value(content);
    }
    if (!good) {
      parsed.error = std::string(file_name) + ", line " + std::to_string(first_line) +
                     (header_seen ? ": not a key, a value or a comment" : ": the file does not begin with REGEDIT4");
      return parsed;
    }
  }
  parsed.tree = std::move(reader.tree);
  return parsed;
}

std::string format_registry_file(const registry_tree& tree) {
  std::string out = std::string(file_header) + "\n\n";
  for (std::size_t i = 0; i < std::size(root_names); ++i) {
    for (const auto& [key, child] : tree.roots[i].children) {
      format_node(*child, std::string(root_names[i]) + '\\' + child->name, out);
    }
  }
  return out;
}

}  // namespace zyra::platform::posix
