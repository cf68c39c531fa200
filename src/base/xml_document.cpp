#include "base/xml_document.h"

#include <algorithm>
#include <new>
#include <optional>

#include "base/text_parse.h"
#include "platform/files.h"
#include "platform/text.h"

namespace zyra {
namespace {

constexpr uint64_t k_maxFileBytes = uint64_t{1} << 32;  // 4 GiB: the text is held with a 32-bit size
constexpr int k_maxDepth = 256;                         // deeper nesting is a malformed element
constexpr std::string_view k_declarationStart = "<?xml";
constexpr std::size_t k_declarationNameAt = 2;  // past "<?"
constexpr std::string_view k_declarationEnd = "?>";
constexpr std::string_view k_actionPath = "VTRXML/Vantrel_ZYRA/action";
constexpr std::size_t k_intTextBytes = 256;

bool is_white(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_name_char(char c) { return is_letter(c) || (c >= '0' && c <= '9') || c == '_'; }
bool is_document_byte(char c) { return c == '\t' || c == '\n' || c == '\r' || (c >= 0x20 && c <= 0x7E); }

// One pass over the document text. Elements are linked into the tree as soon as their name is
// read, so a parse that stops keeps what it had built.
class xml_parser {
 public:
  xml_parser(qXml& document, std::string_view text) : m_document(document), m_text(text) {}

  enum class outcome { element, end, fault };

  bool at_declaration() const {
    return m_text.substr(0, k_declarationStart.size()) == k_declarationStart &&
           m_text.size() > k_declarationStart.size() &&
           (m_text[k_declarationStart.size()] == ' ' || m_text[k_declarationStart.size()] == '\t');
  }

  // The declaration, read like an element named "xml": its attributes, then "?>".
  xmlnode* read_declaration() {
    m_pos = k_declarationNameAt;
    xmlnode* declaration = new_node(nullptr);
    if (declaration == nullptr) return nullptr;
    declaration->name = read_name();
    declaration->first_attr = read_attributes();
    skip_white();
    if (!skip_text(k_declarationEnd)) return nullptr;
    return declaration;
  }

  // One element and everything in it, stored at `link`, which moves on to the element's `next`.
  outcome read_element(const xmlnode* parent, const xmlnode**& link, int depth) {
    skip_white();
    if (at_end()) return outcome::end;
    if (peek() != '<' || depth >= k_maxDepth) return outcome::fault;
    ++m_pos;
    const std::string_view name = read_name();
    if (name.empty()) return outcome::fault;
    xmlnode* element = new_node(parent);
    if (element == nullptr) return outcome::fault;
    element->name = name;
    *link = element;
    link = &element->next;
    element->first_attr = read_attributes();
    skip_white();
    if (skip_text("/>")) return outcome::element;
    if (!skip_text(">")) return outcome::fault;
    return read_content(*element, depth) ? outcome::element : outcome::fault;
  }

 private:
  bool read_content(xmlnode& element, int depth) {
    const xmlnode** child_link = &element.first_child;
    for (;;) {
      skip_white();
      if (at_end()) return false;
      if (skip_text("</")) return read_end_tag(element.name);
      if (peek() == '<') {
        if (read_element(&element, child_link, depth + 1) != outcome::element) return false;
        continue;
      }
      if (element.has_text) return false;  // one text run an element
      element.text = read_text();
      element.has_text = true;
    }
  }

  bool read_end_tag(std::string_view name) {
    const std::string_view closing = m_text.substr(m_pos, name.size());
    if (!platform::equal_nocase(closing, name)) return false;
    m_pos += name.size();
    return skip_text(">");
  }

  // Up to the next "<"; white space at its end belongs to the text.
  std::string_view read_text() {
    const std::size_t start = m_pos;
    const std::size_t stop = m_text.find('<', m_pos);
    m_pos = stop == std::string_view::npos ? m_text.size() : stop;
    return m_text.substr(start, m_pos - start);
  }

  // Attributes, each after white space, until one cannot be read.
  const xmlattr* read_attributes() {
    const xmlattr* first = nullptr;
    const xmlattr** link = &first;
    for (;;) {
      const std::size_t start = m_pos;
      if (!skip_white()) return first;
      xmlattr* attribute = read_attribute();
      if (attribute == nullptr) {
        m_pos = start;
        return first;
      }
      *link = attribute;
      link = &attribute->next;
    }
  }

  xmlattr* read_attribute() {
    const std::string_view name = read_name();
    if (name.empty()) return nullptr;
    std::string_view value;
    const bool has_value = skip_text("=");
    if (has_value) {
      value = !at_end() && peek() == '"' ? read_quoted() : read_name();
      if (value.empty()) return nullptr;
    }
    auto* attribute = static_cast<xmlattr*>(m_document.alloc(sizeof(xmlattr)));
    if (attribute == nullptr) return nullptr;
    new (attribute) xmlattr{.name = name, .value = value, .has_value = has_value};
    return attribute;
  }

  // A double-quoted text with its quotes; empty when the closing quote is missing.
  std::string_view read_quoted() {
    const std::size_t close = m_text.find('"', m_pos + 1);
    if (close == std::string_view::npos) return {};
    const std::string_view quoted = m_text.substr(m_pos, close + 1 - m_pos);
    m_pos = close + 1;
    return quoted;
  }

  // A letter, then letters, digits and underscores; empty when there is no name here.
  std::string_view read_name() {
    if (at_end() || !is_letter(peek())) return {};
    const std::size_t start = m_pos;
    while (!at_end() && is_name_char(peek())) ++m_pos;
    return m_text.substr(start, m_pos - start);
  }

  xmlnode* new_node(const xmlnode* parent) {
    auto* node = static_cast<xmlnode*>(m_document.alloc(sizeof(xmlnode)));
    if (node == nullptr) return nullptr;
    return new (node) xmlnode{.document = &m_document, .parent = parent};
  }

  bool skip_white() {
    const std::size_t start = m_pos;
    while (!at_end() && is_white(peek())) ++m_pos;
    return m_pos != start;
  }
  bool skip_text(std::string_view expected) {
    if (m_text.substr(m_pos, expected.size()) != expected) return false;
    m_pos += expected.size();
    return true;
  }
  bool at_end() const { return m_pos >= m_text.size(); }
  char peek() const { return m_text[m_pos]; }

  qXml& m_document;
  std::string_view m_text;
  std::size_t m_pos = 0;
};

bool name_is(const xmlnode* element, std::string_view component) {
  return platform::equal_nocase(element->name, component);
}

// The path split at "/", one component a level.
std::vector<std::string_view> path_components(std::string_view path) {
  std::vector<std::string_view> components;
  for (std::size_t start = 0;;) {
    const std::size_t slash = path.find('/', start);
    components.push_back(path.substr(start, slash == std::string_view::npos ? path.npos : slash - start));
    if (slash == std::string_view::npos) return components;
    start = slash + 1;
  }
}

// The depth-first walk: at each element of a level whose name is the level's component, either
// the path is complete or the walk goes down into its children; an exhausted level goes back up
// to the parent's next sibling, and the walk ends where it would leave the level it began on.
const xmlnode* walk_path(const std::vector<std::string_view>& components, const xmlnode* element,
                         const xmlnode* level_parent, std::size_t depth) {
  for (;;) {
    if (element == nullptr) {
      if (depth == 0 || level_parent == nullptr) return nullptr;
      element = level_parent->next;
      level_parent = level_parent->parent;
      --depth;
      continue;
    }
    if (!name_is(element, components[depth])) {
      element = element->next;
      continue;
    }
    if (depth + 1 == components.size()) return element;
    level_parent = element;
    element = element->first_child;
    ++depth;
  }
}

// Each alternative of a "|"-separated list that is not empty.
template <typename Visit>
bool any_alternative(std::string_view alternatives, Visit visit) {
  for (std::size_t start = 0; start <= alternatives.size();) {
    std::size_t bar = alternatives.find('|', start);
    if (bar == std::string_view::npos) bar = alternatives.size();
    const std::string_view alternative = alternatives.substr(start, bar - start);
    if (!alternative.empty() && visit(alternative)) return true;
    start = bar + 1;
  }
  return false;
}

}  // namespace

void* xml_arena::alloc(std::size_t bytes) {
  constexpr std::size_t align = alignof(std::max_align_t);
  const std::size_t rounded = (bytes + align - 1) / align * align;
  if (m_blocks.empty() || m_capacity - m_used < rounded) {
    const std::size_t capacity = std::max(rounded, k_minBlockBytes);
    std::unique_ptr<std::byte[]> block(new (std::nothrow) std::byte[capacity]());
    if (!block) return nullptr;
    m_blocks.push_back(std::move(block));
    m_used = 0;
    m_capacity = capacity;
  }
  void* memory = m_blocks.back().get() + m_used;
  m_used += rounded;
  return memory;
}

void xml_arena::release() {
  m_blocks.clear();
  m_used = 0;
  m_capacity = 0;
}

bool qXml::load_file(const char* path) {
  reset();
  platform::file source;
  if (path == nullptr || !source.open(path, {})) return false;
  const std::optional<int64_t> size = source.size();
  if (!size || *size <= 0 || static_cast<uint64_t>(*size) >= k_maxFileBytes) return false;
  const auto bytes = static_cast<std::size_t>(*size);
  m_text.resize(bytes + 1);
  // A file that changed while it was read is no document to trust.
  const std::optional<std::size_t> read = source.read(std::as_writable_bytes(std::span(m_text.data(), bytes)));
  if (!read || *read != bytes) {
    m_text.clear();
    return false;
  }
  m_text.back() = '\0';
  return parse();
}

bool qXml::load_text(std::string_view text) {
  reset();
  m_text.assign(text.begin(), text.end());
  m_text.push_back('\0');
  return parse();
}

bool qXml::parse() {
  m_declaration = nullptr;
  m_first = nullptr;
  if (m_text.empty()) return true;
  const std::string_view text(m_text.data(), m_text.size() - 1);
  if (!std::all_of(text.begin(), text.end(), is_document_byte)) return false;

  xml_parser parser(*this, text);
  if (!parser.at_declaration()) return true;
  m_declaration = parser.read_declaration();
  if (m_declaration == nullptr) return true;

  const xmlnode** link = &m_first;
  for (bool first = true;; first = false) {
    switch (parser.read_element(nullptr, link, 0)) {
      case xml_parser::outcome::end:
        return true;
      case xml_parser::outcome::fault:
        return first;
      case xml_parser::outcome::element:
        break;
    }
  }
}

void qXml::reset() {
  m_declaration = nullptr;
  m_first = nullptr;
  m_text.clear();
  m_arena.release();
}

const xmlnode* xml_find(xml_path& holder, std::string_view path, const xmlnode* level) {
  holder.text = path;
  if (level == nullptr) return nullptr;
  return walk_path(path_components(path), level, level->parent, 0);
}

const xmlnode* xml_find_next(const xml_path& holder, const xmlnode* last) {
  if (last == nullptr) return nullptr;
  const std::vector<std::string_view> components = path_components(holder.text);
  return walk_path(components, last->next, last->parent, components.size() - 1);
}

const xmlnode* xml_find_child(const xmlnode* element, std::string_view path) {
  if (element == nullptr) return nullptr;
  xml_path holder;
  return xml_find(holder, path, element->first_child);
}

const xmlnode* xml_find_action(xml_path& holder, const qXml& document) {
  return xml_find(holder, k_actionPath, document.first_element());
}

bool xml_text_equals(const xmlnode* element, std::string_view text) {
  return element != nullptr && platform::equal_nocase(element->text, text);
}

bool xml_text_in_list(const xmlnode* element, std::string_view alternatives) {
  return any_alternative(alternatives,
                         [element](std::string_view alternative) { return xml_text_equals(element, alternative); });
}

bool xml_timing_matches(const xmlnode* condition, std::string_view alternatives) {
  if (condition == nullptr) return false;
  xml_path holder;
  for (const xmlnode* timing = xml_find(holder, "timing", condition->first_child); timing != nullptr;
       timing = xml_find_next(holder, timing))
    if (xml_text_in_list(timing, alternatives)) return true;
  return false;
}

int32_t xml_child_text(const xmlnode* element, std::string_view path, std::span<char> buffer, xml_text_mode mode) {
  if (element == nullptr) return 0;
  xml_path holder;
  std::size_t used = 0;
  bool matched = false;
  for (const xmlnode* child = xml_find(holder, path, element->first_child); child != nullptr;
       child = mode == xml_text_mode::all ? xml_find_next(holder, child) : nullptr) {
    if (child->text.size() + 1 > buffer.size() - used) return 0;
    std::copy(child->text.begin(), child->text.end(), buffer.begin() + used);
    used += child->text.size();
    buffer[used++] = '\0';
    matched = true;
  }
  if (!matched || used >= buffer.size()) return 0;
  buffer[used] = '\0';
  return static_cast<int32_t>(used);
}

bool xml_child_int(const xmlnode* element, int32_t& value) {
  char text[k_intTextBytes];
  if (xml_child_text(element, "value", text) == 0) return false;
  value = parse_leading_int(text);
  return true;
}

}  // namespace zyra
