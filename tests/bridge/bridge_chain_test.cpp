// The loader and the chain against real libraries in the test program's folder.
#include "bridge/bridge_chain.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/library.h"
#include "platform/process.h"

namespace zyra {
namespace {

// One copy of the test library, opened by the test itself so that its state outlives the loader's
// handle.
class test_library {
 public:
  // Loading a file that is already loaded yields the same instance, so this handle and the chain's
  // see the same static data. The path is built from the test program's own folder, where the
  // chain looks too.
  explicit test_library(const char* name)
      : m_library(platform::load_library(
            platform::join_path(platform::path_folder(platform::own_module_path()), name).c_str())) {}
  ~test_library() { platform::free_library(m_library); }

  std::vector<int32_t> codes() const {
    auto read = reinterpret_cast<int32_t (*)(int32_t*, int32_t)>(platform::find_entry(m_library, "brgtest_codes"));
    std::vector<int32_t> codes(256);
    // The library returns how many codes it logged, at most 256, and the vector shrinks to that,
    // so back() is the latest request. At least one must have been logged before back() is used.
    codes.resize(static_cast<size_t>(read(codes.data(), 256)));
    return codes;
  }
  // The entry must be an export that takes nothing and returns int32_t, as the cast cannot check
  // it.
  int32_t call(const char* entry) const {
    return reinterpret_cast<int32_t (*)()>(platform::find_entry(m_library, entry))();
  }
  // The text is copied into a string, so it stays valid when the library's buffer changes or the
  // library goes.
  std::string text(const char* entry) const {
    return reinterpret_cast<const char* (*)()>(platform::find_entry(m_library, entry))();
  }

 private:
  platform::os_library m_library;
};

class bridge_chain_test : public ::testing::Test {
 protected:
  static bridge_interface interface(const char* name, const char* path, bool disabled = false) {
    return {.name = name, .disabled = disabled, .path = path, .propertyLevel = 310};
  }

  // Stands for the module asking for bridges: its path gives the folder to load from, its key text
  // the start of each interface's key.
  bridge_site m_site{.modulePath = platform::own_module_path(),
                     .moduleKeyText = "HKLM\\Software\\Vantrel\\ZYRA\\Modules",
                     .apiLevel = 310};
  bridge_chain m_chain;
};

TEST_F(bridge_chain_test, a_library_comes_from_the_module_folder_under_the_prefix) {
  test_library copy("brgtesta.dll");
  const bridge_load_options options{.atModuleInit = true, .hostValue = 3, .lastOptionWord = 1};
  // The folder C:\elsewhere is dropped and the first three letters are replaced by brg, so
  // xyztesta.dll loads as brgtesta.dll from the module's folder.
  bridge_library* library = m_chain.load_interface(interface("alpha", "C:\\elsewhere\\xyztesta.dll"), options, m_site);
  ASSERT_NE(library, nullptr);
  EXPECT_EQ(platform::path_file_name(library->get_file_name()), "brgtesta.dll");
  EXPECT_EQ(m_chain.libraries().size(), 1u);
  // The key handed to the library is the module's key text, a backslash and the interface's name.
  EXPECT_EQ(copy.text("brgtest_init_key"), "HKLM\\Software\\Vantrel\\ZYRA\\Modules\\alpha");
  EXPECT_EQ(library->get_option_text(), copy.text("brgtest_init_key"));
  // The options name no property level, so the two property flags follow from the 310 set on the
  // interface and the site. The odd last option word adds the thread lock flag.
  EXPECT_EQ(copy.call("brgtest_init_flags"),
            GRABINIT_AT_MODULE_INIT | GRABINIT_PROPERTY_LEVEL | GRABINIT_PROPERTY_305 | GRABINIT_NO_THREADLOCK);
  EXPECT_EQ(copy.call("brgtest_init_host_value"), 3);
  EXPECT_TRUE(library->is_level305());
}

TEST_F(bridge_chain_test, the_load_folder_is_current_only_while_the_library_loads) {
  test_library copy("brgtesta.dll");
  const std::optional<std::string> before = platform::current_directory();
  const std::string folder = platform::join_path(::testing::TempDir(), "bridge_load_folder");
  platform::create_directory(folder.c_str());
  bridge_interface elsewhere = interface("alpha", "brgtesta.dll");
  elsewhere.loadAt = folder;
  ASSERT_NE(m_chain.load_interface(elsewhere, {}, m_site), nullptr);
  // The library noted its current folder while answering the init request, so this shows that the
  // load folder was still in effect then.
  EXPECT_EQ(platform::path_file_name(copy.text("brgtest_init_directory")), "bridge_load_folder");
  EXPECT_EQ(platform::current_directory(), before);
}

// The chain knows a library by its short path name, so the module's folder is given in its short form
// here: a folder of long names would make the composed path differ from it, and the file load twice.
TEST_F(bridge_chain_test, two_interfaces_naming_one_file_share_one_library) {
  const std::string modulePath = platform::own_module_path();
  m_site.modulePath = platform::short_path(modulePath.c_str()).value_or(modulePath);
  bridge_library* first = m_chain.load_interface(interface("one", "brgtestb.dll"), {}, m_site);
  bridge_library* second = m_chain.load_interface(interface("two", "BRGTESTB.DLL"), {}, m_site);
  ASSERT_NE(first, nullptr);
  // Both calls return the same pointer although the names differ in case, so a caller must not
  // count interfaces to know how many libraries are loaded.
  EXPECT_EQ(second, first);
  EXPECT_EQ(m_chain.libraries().size(), 1u);
}

TEST_F(bridge_chain_test, skipped_interfaces_load_nothing) {
  const bridge_interface skipped[] = {
      interface("off", "brgtesta.dll", true),
      interface("empty", ""),
      interface("files", "brgfiles.dll"),  // file playback is refused unless allowed
      interface("short", "br"),
      interface("ordinal", "brgtesta.dll@70000"),  // no ordinal so large
      interface("named", "brgtesta.dll@grab"),     // only numbers name an entry
      interface("missing", "brgnothere.dll"),
      interface("DIGITAL", "brgtesta.dll"),  // the module's own key
  };
  for (const bridge_interface& skip : skipped) {
    EXPECT_EQ(m_chain.load_interface(skip, {}, m_site), nullptr) << skip.name;
  }
  EXPECT_TRUE(m_chain.libraries().empty());
  // A skipped interface is no error: the result stays ZYRA_OK, and other interfaces can still be
  // loaded.
  EXPECT_EQ(m_chain.load_result().code(), ZYRA_OK);
}

TEST_F(bridge_chain_test, the_file_bridge_permission_looks_at_the_name_the_registry_writes) {
  // Only the prefix makes this the file-playback bridge, so it needs no permission.
  bridge_library* library = m_chain.load_interface(interface("files", "C:\\any\\xyzfiles.dll"), {}, m_site);
  ASSERT_NE(library, nullptr);
  EXPECT_EQ(platform::path_file_name(library->get_file_name()), "brgfiles.dll");
  // Emptied so that the next call has to load the file anew instead of finding it in the chain.
  m_chain.unload_all(true);
  EXPECT_NE(m_chain.load_interface(interface("files", "BRGFILES.DLL"), {.allowFileBridge = true}, m_site), nullptr);
  m_chain.unload_all(true);
}

TEST_F(bridge_chain_test, the_joining_library_is_known_by_the_file_it_loads) {
  bridge_library* library = m_chain.load_interface(interface("multi", "xyzmulti.dll"), {}, m_site);
  ASSERT_NE(library, nullptr);
  // No option asks the library to join and its name was written as xyzmulti.dll, so the answer
  // rests on brgmulti.dll, the file actually loaded.
  EXPECT_TRUE(library->can_join_channels());
  m_chain.unload_all(true);
}

TEST_F(bridge_chain_test, unloading_tells_each_library_whether_the_end_is_forced) {
  test_library copy("brgtesta.dll");
  for (const bool forced : {false, true}) {
    ASSERT_NE(m_chain.load_interface(interface("alpha", "brgtesta.dll"), {}, m_site), nullptr);
    m_chain.unload_all(forced);
    // The test's own handle keeps the log alive after the chain has let go of the library, so the
    // last request can still be read.
    EXPECT_EQ(copy.codes().back(), forced ? GRABREQ_DLL_UNINIT_FORCED : GRABREQ_DLL_UNINIT);
    EXPECT_TRUE(m_chain.libraries().empty());
  }
}

TEST_F(bridge_chain_test, a_refused_init_drops_the_library_and_a_firmware_answer_stops_all_loading) {
  test_library copy("brgtestc.dll");
  const bridge_interface gamma = interface("gamma", "brgtestc.dll");
  // The list holds file=text entries separated by |, and a library receives only the text of its
  // own file: brgtestc.dll gets "refuse", not "x".
  const bridge_load_options refuse{.optionList = "other.dll=x|brgtestc.dll=refuse"};
  EXPECT_EQ(m_chain.load_interface(gamma, refuse, m_site), nullptr);
  // A library that refuses the init request is still sent the uninit request before it is dropped.
  EXPECT_EQ(copy.codes().back(), GRABREQ_DLL_UNINIT);
  EXPECT_EQ(m_chain.load_result().code(), ZYRA_OK);

  const bridge_load_options firmware{.optionList = "brgtestc.dll=firmware"};
  EXPECT_EQ(m_chain.load_interface(gamma, firmware, m_site), nullptr);
  EXPECT_EQ(m_chain.load_result().code(), ZYRAERR_GRABBERFIRMWARE);
  // The firmware answer stays in load_result() and blocks later loads. The count is taken after
  // the failed load, so an unchanged count shows that the next attempt sends nothing to the
  // library.
  const size_t sent = copy.codes().size();
  EXPECT_EQ(m_chain.load_interface(gamma, {}, m_site), nullptr);
  EXPECT_EQ(copy.codes().size(), sent);
  EXPECT_TRUE(m_chain.libraries().empty());
}

TEST_F(bridge_chain_test, enumeration_order_puts_the_held_library_in_place_and_gige2_last) {
  test_library held("brgtestc.dll");
  const bridge_interface interfaces[] = {interface("1394OHCI", "brgtestc.dll"), interface("brgmulti", "brgtesta.dll"),
                                         interface("gige2", "brgtestb.dll")};
  // A held library is kept beside the chain, not in libraries(), until load_interfaces takes it
  // over.
  ASSERT_NE(m_chain.hold_interface(interfaces[0], {.atModuleInit = true}, m_site), nullptr);
  EXPECT_TRUE(m_chain.libraries().empty());

  // Registry order is gige2, 1394OHCI, brgmulti here: gige2 still comes last.
  const bridge_interface order[] = {interfaces[2], interfaces[0], interfaces[1]};
  m_chain.load_interfaces(order, {.allowFileBridge = true}, m_site);
  std::vector<std::string_view> names;
  for (const auto& library : m_chain.libraries()) names.push_back(platform::path_file_name(library->get_file_name()));
  // The place follows from the interface names, not the file names: 1394OHCI brings brgtestc.dll,
  // brgmulti brings brgtesta.dll and gige2 brings brgtestb.dll.
  EXPECT_EQ(names, (std::vector<std::string_view>{"brgtestc.dll", "brgtesta.dll", "brgtestb.dll"}));
  // The held library now belongs to the chain, so the unload_all below reaches it and sends it the
  // forced uninit.
  EXPECT_EQ(m_chain.held_library(), nullptr);

  m_chain.unload_all(true);
  EXPECT_TRUE(m_chain.libraries().empty());
  EXPECT_EQ(held.codes().back(), GRABREQ_DLL_UNINIT_FORCED);
}

TEST_F(bridge_chain_test, a_held_library_survives_uninitialisation) {
  test_library held("brgtestc.dll");
  const bridge_interface ohci = interface("1394OHCI", "brgtestc.dll");
  bridge_library* library = m_chain.hold_interface(ohci, {}, m_site);
  ASSERT_NE(library, nullptr);
  const size_t sent = held.codes().size();
  m_chain.unload_all(true);
  // unload_all sends the held library nothing, even when forced, and holding the same interface
  // again returns the same object.
  EXPECT_EQ(held.codes().size(), sent);
  EXPECT_EQ(m_chain.hold_interface(ohci, {}, m_site), library);
}

TEST_F(bridge_chain_test, two_channels_join_through_the_joining_library) {
  test_library copy("brgtesta.dll");
  bridge_library* library =
      m_chain.load_interface(interface("alpha", "brgtesta.dll"), {.optionList = "brgtesta.dll=join"}, m_site);
  ASSERT_NE(library, nullptr);
  ASSERT_TRUE(library->can_join_channels());
  ASSERT_EQ(library->get_channel_count(), 2);
  std::unique_ptr<grabbridge> first = library->open_channel(0);
  std::unique_ptr<grabbridge> second = library->open_channel(1);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->handle(), 0x101u);
  EXPECT_EQ(library->open_channel(5), nullptr);

  std::unique_ptr<grabbridge> joined = m_chain.open_multi_bridge(first.get(), second.get(), 7, m_site);
  ASSERT_NE(joined, nullptr);
  // Joining adds a third channel to the two offered. Its index is 2, so its handle is 0x100 + 2.
  EXPECT_EQ(joined->handle(), 0x102u);
  EXPECT_EQ(joined->subchannel(), 0);
  // A kind other than 0 goes out with the extended request, which carries the 7 along.
  EXPECT_EQ(copy.call("brgtest_pair_kind"), 7);
  // The order of the arguments is kept, the first handle in the upper half: 0x100 and 0x101. The
  // swapped call below gives 0x1010100.
  EXPECT_EQ(copy.call("brgtest_pair_handles"), 0x1000101);
  // Kind 0 joins with the plain request.
  EXPECT_NE(m_chain.open_multi_bridge(second.get(), first.get(), 0, m_site), nullptr);
  EXPECT_EQ(copy.call("brgtest_pair_kind"), 0);
  EXPECT_EQ(copy.call("brgtest_pair_handles"), 0x1010100);

  // After the reset this pointer is only an address. The chain has to compare it with the bridges
  // it knows and must not read through it; finding no match, it returns null.
  const grabbase3* gone = second.get();
  second.reset();
  EXPECT_EQ(m_chain.open_multi_bridge(first.get(), gone, 0, m_site), nullptr);
  m_chain.unload_all(true);
}

TEST(bridge_library, init_flags_follow_the_options) {
  struct flag_case {
    bridge_load_options options;
    int32_t flags;
  };
  // Level 1 sets only the level flag, 300 sets neither and 305 sets both. The last option word
  // counts by its lowest bit: 3 sets the flag, 2 does not.
  const flag_case cases[] = {
      {{}, 0},
      {{.propertyLevel = 1}, GRABINIT_PROPERTY_LEVEL},
      {{.propertyLevel = 300}, 0},
      {{.propertyLevel = 305}, GRABINIT_PROPERTY_LEVEL | GRABINIT_PROPERTY_305},
      {{.hostValue = 3}, GRABINIT_PROPERTY_305},
      {{.atModuleInit = true, .selectorMode = true}, GRABINIT_AT_MODULE_INIT | GRABINIT_SELECTOR},
      {{.lastOptionWord = 3}, GRABINIT_NO_THREADLOCK},
      {{.lastOptionWord = 2}, 0},
  };
  for (const flag_case& c : cases) EXPECT_EQ(bridge_init_flags(c.options), c.flags);
}

TEST(bridge_library, paths_lie_in_the_module_folder) {
  // Only the file name of the second path is used, with its first three characters replaced by
  // brg. A name of exactly three characters leaves just brg, and a shorter one gives no path.
  EXPECT_EQ(compose_bridge_path("/opt/zyra/zyradig.so", "C:\\any\\abcdef.dll"), "/opt/zyra/brgdef.dll");
  EXPECT_EQ(compose_bridge_path("/opt/zyra/zyradig.so", "abc"), "/opt/zyra/brg");
  EXPECT_EQ(compose_bridge_path("/opt/zyra/zyradig.so", "ab"), std::nullopt);
  std::string deepModule = "/";
  // The folder alone has 251 characters, and with "/brgmulti.dll" the path would reach 264, which
  // is refused rather than cut short.
  deepModule.append(250, 'd').append("/zyradig.so");
  EXPECT_EQ(compose_bridge_path(deepModule, "brgmulti.dll"), std::nullopt);
}

}  // namespace
}  // namespace zyra
