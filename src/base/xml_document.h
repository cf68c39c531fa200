// The override file is read into memory once and parsed into a tree of elements that point into
// the text; lookups go by "/"-separated element paths, names compared without letter case. The
// parser takes a small, strict subset of XML: plain ASCII, a leading "<?xml" declaration, elements
// with attributes and one text run each. Nothing is decoded, and comments are not accepted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace zyra {

class qXml;

// An attribute as written: a double-quoted value keeps its quotes; `has_value` is false when the
// attribute has no "=".
struct xmlattr {
  const xmlattr* next = nullptr;
  std::string_view name;
  std::string_view value;
  bool has_value = false;
};

// An element. Its name and text point into the document text; `has_text` is false for an element
// without a text run.
struct xmlnode {
  std::string_view name;
  std::string_view text;
  bool has_text = false;
  const xmlattr* first_attr = nullptr;
  const qXml* document = nullptr;
  const xmlnode* parent = nullptr;  // null at top level
  const xmlnode* next = nullptr;
  const xmlnode* first_child = nullptr;
};

// Memory of one document, released in one step. Blocks are at least 128 KiB; a request that does
// not fit the newest block starts a new one and the rest of the old block stays unused.
class xml_arena {
 public:
  static constexpr std::size_t k_minBlockBytes = 131072;

  // Zeroed memory for `bytes`, aligned for any record; null when the allocation fails.
  void* alloc(std::size_t bytes);
  void release();

 private:
  std::vector<std::unique_ptr<std::byte[]>> m_blocks;
  std::size_t m_used = 0;
  std::size_t m_capacity = 0;
};

class qXml {
 public:
  qXml() = default;
  qXml(const qXml&) = delete;
  qXml& operator=(const qXml&) = delete;
  virtual ~qXml() = default;

  // Reads the whole file (not empty, below 4 GiB) and parses it; false when it cannot be read or
  // parsed, and the caller then runs without the document.
  bool load_file(const char* path);
  // The same for a text already in memory.
  bool load_text(std::string_view text);

  // Builds the tree from the document text. True also for a text without a declaration (an empty
  // tree) and, as hosts' files rely on, for a fault inside the first top-level element (the tree
  // built up to it); false for a byte that is not printable ASCII or a fault in a later element.
  bool parse();

  // Forgets the document and its tree.
  void reset();

  void* alloc(std::size_t bytes) { return m_arena.alloc(bytes); }

  const xmlnode* declaration() const { return m_declaration; }
  const xmlnode* first_element() const { return m_first; }

 private:
  std::vector<char> m_text;  // the document text, ended by a zero
  xml_arena m_arena;
  const xmlnode* m_declaration = nullptr;
  const xmlnode* m_first = nullptr;
};

// The path of a search, kept for `xml_find_next`. It views the caller's text, which must outlive
// the search.
struct xml_path {
  std::string_view text;
};

// The first element in document order, from `level` and its following siblings down, whose chain
// of names equals the path; null when none.
const xmlnode* xml_find(xml_path& holder, std::string_view path, const xmlnode* level);
// The next element after `last` that matches the same path.
const xmlnode* xml_find_next(const xml_path& holder, const xmlnode* last);
const xmlnode* xml_find_child(const xmlnode* element, std::string_view path);
// The first action element of the override file.
const xmlnode* xml_find_action(xml_path& holder, const qXml& document);

// True when the element's text has that length and equals it, letter case aside.
bool xml_text_equals(const xmlnode* element, std::string_view text);
// True when the text equals one of the non-empty alternatives separated by "|".
bool xml_text_in_list(const xmlnode* element, std::string_view alternatives);
// True when a "timing" child of the condition has a text among the alternatives.
bool xml_timing_matches(const xmlnode* condition, std::string_view alternatives);

enum class xml_text_mode : int32_t { first = 0, all = -1 };

// Copies the text of the first child at the path, or with `all` the texts of every matching child,
// each followed by a zero, then a closing zero. The bytes before the closing zero; 0 when nothing
// matched or anything would not fit.
int32_t xml_child_text(const xmlnode* element, std::string_view path, std::span<char> buffer,
                       xml_text_mode mode = xml_text_mode::first);
// The decimal value of the child "value"; false when there is none.
bool xml_child_int(const xmlnode* element, int32_t& value);

}  // namespace zyra
