// The XML parser of the override file, on any text a site's file could hold: the tree it builds is
// walked whole, and the first line of the input is a path that is looked up in it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/xml_document.h"
#include "tests/fuzz/fuzz_input.h"

namespace zyra {
namespace {

// Reads every name, text and attribute, so that a view that points outside the text shows.
size_t walk(const xmlnode* node, int depth) {
  size_t bytes = 0;
  for (; node != nullptr; node = node->next) {
    bytes += node->name.size() + (node->has_text ? node->text.size() : 0);
    for (char c : node->name) bytes += static_cast<unsigned char>(c) & 1;
    for (char c : node->text) bytes += static_cast<unsigned char>(c) & 1;
    for (const xmlattr* attr = node->first_attr; attr != nullptr; attr = attr->next) {
      for (char c : attr->name) bytes += static_cast<unsigned char>(c) & 1;
      for (char c : attr->value) bytes += static_cast<unsigned char>(c) & 1;
    }
    if (depth < 64) bytes += walk(node->first_child, depth + 1);
  }
  return bytes;
}

}  // namespace
}  // namespace zyra

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zyra::fuzz::fuzz_input input(data, size);
  const std::string_view path = input.take_line();
  zyra::qXml document;
  if (!document.load_text(input.rest_text())) return 0;
  zyra::walk(document.declaration(), 0);
  zyra::walk(document.first_element(), 0);

  zyra::xml_path holder;
  for (const zyra::xmlnode* found = zyra::xml_find(holder, path, document.first_element()); found != nullptr;
       found = zyra::xml_find_next(holder, found)) {
    char text[64];
    zyra::xml_child_text(found, "value", text, zyra::xml_text_mode::all);
    int32_t value = 0;
    zyra::xml_child_int(found, value);
    zyra::xml_text_in_list(found, "on|off|");
    zyra::xml_timing_matches(found, "zyra_open()|zyradev_open()");
  }
  return 0;
}
