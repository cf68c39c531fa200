/*
 * Feeds short documents to the qXml parser and checks both its answer and the tree it leaves,
 * since the two can disagree: a parse may succeed with no tree, or fail and keep the elements read
 * so far. The searches start from that tree and carry an xml_path, which remembers the position so
 * that xml_find_next can go on from the last hit. Further tests cover comparing and copying texts,
 * loading from a file and the arena's memory.
 */
#include "base/xml_document.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/process.h"

namespace zyra {
namespace {

constexpr const char* k_declaration = "<?xml version=\"1.0\"?>\n";

// A document of the text after the declaration; the parse's answer in `parsed`.
struct parsed_document {
  explicit parsed_document(const std::string& body, bool with_declaration = true)
      : parsed(xml.load_text(with_declaration ? k_declaration + body : body)) {}
  // Must stay declared before parsed: members are initialised in declaration order, and the
  // initialiser of parsed calls load_text on this object.
  qXml xml;
  bool parsed;
};

// A missing element becomes a visible text, so a failed search shows up as a mismatch instead of a
// null access.
std::string text_of(const xmlnode* element) { return element ? std::string(element->text) : "<none>"; }

TEST(qXml, parses_elements_attributes_and_texts) {
  parsed_document doc(R"(<VTRXML a="x y" b=tok c>
  <Vantrel_ZYRA><Action><condition><timing>zyra_init()</timing></condition></Action>
  <action><value>  x y </value></action></Vantrel_ZYRA></VTRXML>)");
  ASSERT_TRUE(doc.parsed);
  ASSERT_TRUE(doc.xml.declaration());
  EXPECT_EQ(doc.xml.declaration()->name, "xml");
  EXPECT_EQ(doc.xml.declaration()->first_attr->value, "\"1.0\"");

  const xmlnode* root = doc.xml.first_element();
  ASSERT_TRUE(root);
  const xmlattr* a = root->first_attr;
  ASSERT_TRUE(a && a->next && a->next->next);
  EXPECT_EQ(a->value, "\"x y\"");  // quotes kept
  EXPECT_EQ(a->next->value, "tok");
  EXPECT_FALSE(a->next->next->has_value);

  xml_path path;
  // The search leaves its position in path, and the xml_find_next calls below need that same path
  // along with the last element found.
  const xmlnode* action = xml_find_action(path, doc.xml);
  ASSERT_TRUE(action);
  EXPECT_EQ(action->name, "Action");  // a capital A is found by "action"
  const xmlnode* second = xml_find_next(path, action);
  ASSERT_TRUE(second);
  EXPECT_EQ(text_of(xml_find_child(second, "value")), "x y ");  // leading blanks skipped, trailing kept
  EXPECT_EQ(xml_find_next(path, second), nullptr);
  EXPECT_TRUE(xml_timing_matches(xml_find_child(action, "condition"), "zyra_init()|zyraapi_init()"));
  EXPECT_EQ(xml_find_child(root, "Vantrel_ZYRA/act"), nullptr);  // a component matches a whole name
}

// After 1 the first a holds no further b, so the search climbs to r, passes c, enters the second a
// and skips x before it finds 2 and then 3.
TEST(qXml, path_search_climbs_back_through_the_tree) {
  parsed_document doc("<r><a><b>1</b></a><c/><a><x/><b>2</b><b>3</b></a></r>");
  ASSERT_TRUE(doc.parsed);
  xml_path path;
  const xmlnode* first = xml_find(path, "r/a/b", doc.xml.first_element());
  const xmlnode* second = xml_find_next(path, first);
  const xmlnode* third = xml_find_next(path, second);
  EXPECT_EQ(text_of(first) + text_of(second) + text_of(third), "123");
  EXPECT_EQ(xml_find_next(path, third), nullptr);
}

// The parse's answer and the presence of a first element are expected separately, because damage
// in a later element makes the parse fail but keeps the tree.
struct fault_case {
  const char* name;
  std::string body;
  bool parsed;
  bool has_tree;
};

// Most bodies begin with a complete <r/> because a fault inside the first element is still
// answered with true; the damage has to sit in a later element to be reported.
TEST(qXml, damaged_documents_give_their_answers) {
  // Nesting is tried on both sides of the limit: 256 open elements pass, 257 fail.
  std::string nested;
  for (int i = 0; i < 257; ++i) nested += "<a>";
  for (int i = 0; i < 257; ++i) nested += "</a>";
  std::string allowed;
  for (int i = 0; i < 256; ++i) allowed += "<a>";
  for (int i = 0; i < 256; ++i) allowed += "</a>";
  for (const fault_case& c : {
           fault_case{"text, child, text", "<r/><s>one<c/>two</s>", false, true},
           fault_case{"a fault inside the first element", "<r>one<c/>two</r>", true, true},
           fault_case{"text after the only child", "<r/><s><c/>tail</s>", true, true},
           fault_case{"blank before the closing >", "<r/><s></s ></s>", false, true},
           fault_case{"wrong closing name", "<r/><s></t>", false, true},
           fault_case{"closing name that runs on", "<r/><s></ss>", false, true},
           fault_case{"a comment before the first element", "<!-- c --><r/>", true, false},
           fault_case{"a comment in a later element", "<r/><s><!-- c --></s>", false, true},
           fault_case{"single quotes", "<r/><s a='1'/>", false, true},
           fault_case{"unterminated element", "<r/><s>text", false, true},
           fault_case{"attribute without a value", "<r/><s a=/>", false, true},
           fault_case{"name with a hyphen", "<r/><s-t/>", false, true},
           fault_case{"junk after the elements", "<r/>junk", false, true},
           fault_case{"257 levels", "<r/>" + nested, false, true},
           fault_case{"256 levels", "<r/>" + allowed, true, true},
       }) {
    parsed_document doc(c.body);
    EXPECT_EQ(doc.parsed, c.parsed) << c.name;
    EXPECT_EQ(doc.xml.first_element() != nullptr, c.has_tree) << c.name;
  }
}

TEST(qXml, the_declaration_and_the_bytes_decide_first) {
  // Without a usable declaration the parse succeeds but yields no elements, so callers must check
  // first_element() as well as the answer.
  parsed_document none("<r><action/></r>", false);
  EXPECT_TRUE(none.parsed);
  EXPECT_EQ(none.xml.first_element(), nullptr);

  parsed_document unclosed("<?xml version=\"1.0\"<r/>", false);
  EXPECT_TRUE(unclosed.parsed);
  EXPECT_EQ(unclosed.xml.declaration(), nullptr);

  parsed_document no_blank("<?xml?><r/>", false);
  EXPECT_TRUE(no_blank.parsed);
  EXPECT_EQ(no_blank.xml.first_element(), nullptr);

  // Bytes outside ASCII and control bytes refuse the whole document. Even inside the first
  // element, where a fault in the markup is tolerated, they leave no tree.
  for (const char* body : {"<r>\xC3\xA9</r>", "\xEF\xBB\xBF<r/>", "<r>\x01</r>"}) {
    parsed_document bad(body);
    EXPECT_FALSE(bad.parsed) << body;
    EXPECT_EQ(bad.xml.first_element(), nullptr);
  }

  parsed_document cut("<r a=\"never closed");
  EXPECT_TRUE(cut.parsed);  // a fault in the first element
  ASSERT_TRUE(cut.xml.first_element());
  // The element itself is kept, but the attribute whose quote never closes is not attached to it.
  EXPECT_EQ(cut.xml.first_element()->first_attr, nullptr);
}

TEST(qXml, texts_compare_and_copy_within_bounds) {
  parsed_document doc(
      "<r><t>ZYRAAPI_INIT()</t><t>zyra_init() </t><v><value>12ab</value></v>"
      "<list><value>4</value><value>22</value><value/></list></r>");
  ASSERT_TRUE(doc.parsed);
  const xmlnode* root = doc.xml.first_element();
  xml_path path;
  // xml_find matches the first component against the start element and its siblings, so the search
  // for t starts at the first child, not at root.
  const xmlnode* upper = xml_find(path, "t", root->first_child);
  const xmlnode* blank = xml_find_next(path, upper);
  // Case is ignored in the comparison, but a trailing blank counts, and the empty entries of a
  // list such as "||" match nothing here.
  EXPECT_TRUE(xml_text_in_list(upper, "zyra_init()|zyraapi_init()"));
  EXPECT_FALSE(xml_text_in_list(blank, "zyra_init()|zyraapi_init()"));
  EXPECT_FALSE(xml_text_in_list(upper, "||"));
  EXPECT_TRUE(xml_text_equals(upper, "zyraapi_init()"));

  int32_t value = 0;
  // Reads the value child of v and takes the leading digits, so 12ab gives 12. The root has no
  // value child of its own, so the call on it fails.
  EXPECT_TRUE(xml_child_int(xml_find_child(root, "v"), value));
  EXPECT_EQ(value, 12);
  EXPECT_FALSE(xml_child_int(root, value));

  const xmlnode* list = xml_find_child(root, "list");
  char buffer[16];
  // The count includes the terminating zero: "4" takes 2 bytes.
  EXPECT_EQ(xml_child_text(list, "value", buffer), 2);
  EXPECT_STREQ(buffer, "4");
  // All three texts are copied with their zeros, 2 + 3 + 1 = 6 bytes, and one more closing zero
  // follows that is not counted. The buffer therefore needs 7 bytes.
  EXPECT_EQ(xml_child_text(list, "value", buffer, xml_text_mode::all), 6);
  // The literal is split after \0 because "\022" would be read as a single octal escape.
  EXPECT_EQ(std::string(buffer, 7), std::string("4\0"
                                                "22\0\0\0",
                                                7));
  char tight[6];
  EXPECT_EQ(xml_child_text(list, "value", tight, xml_text_mode::all), 0);  // no room for the closing zero
  char tiny[2];
  EXPECT_EQ(xml_child_text(list, "value", std::span<char>(tiny, 1)), 0);
  EXPECT_EQ(xml_child_text(list, "missing", buffer), 0);
}

TEST(qXml, load_file_reads_the_whole_file_or_nothing) {
  // The process id in the name keeps test programs running at the same time out of each other's
  // folder.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("zyra_xml_" + std::to_string(platform::current_process_id()));
  std::filesystem::create_directories(folder);
  const auto write = [&](const char* name, const std::string& text) {
    // The temporary stream is closed at the end of this statement, so the text is on file before
    // load_file opens it. Binary mode keeps the line ends as written.
    std::ofstream(folder / name, std::ios::binary) << text;
    return (folder / name).string();
  };
  qXml xml;
  ASSERT_TRUE(xml.load_file(write("good.xml", std::string(k_declaration) + "<VTRXML><a>1</a></VTRXML>").c_str()));
  EXPECT_EQ(text_of(xml_find_child(xml.first_element(), "a")), "1");

  EXPECT_FALSE(xml.load_file(write("empty.xml", "").c_str()));
  EXPECT_EQ(xml.first_element(), nullptr);  // the earlier document is gone
  EXPECT_FALSE(xml.load_file("no/such/file.xml"));
  EXPECT_FALSE(xml.load_file(nullptr));
  std::filesystem::remove_all(folder);
}

TEST(xml_arena, large_requests_get_blocks_of_their_own) {
  xml_arena arena;
  auto* small = static_cast<unsigned char*>(arena.alloc(16));
  // One byte more than the minimum block size cannot fit a block of that size. The checks on the
  // last bytes show that the memory arrives zeroed up to its end.
  auto* large = static_cast<unsigned char*>(arena.alloc(xml_arena::k_minBlockBytes + 1));
  ASSERT_TRUE(small && large);
  EXPECT_EQ(large[xml_arena::k_minBlockBytes], 0);
  EXPECT_EQ(small[15], 0);
  arena.release();
}

}  // namespace
}  // namespace zyra
