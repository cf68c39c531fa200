// The module as a host sees it: the built library, found and loaded from its folder, with the
// simulated bridge behind it and a registry of the test's own making.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <type_traits>

#include "base/registry.h"
#include "module_process.h"
#include "platform/files.h"
#include "platform/handle.h"
#include "platform/library.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "sim/host/zyra_host.h"

namespace zyra {
namespace {

constexpr std::initializer_list<interface_key> k_registryWithBridge = {{"brgsim", "brgsim.dll"}};
constexpr std::initializer_list<interface_key> k_registryWithEarlyBridge = {{"1394OHCI", "brgsim.dll"}};

constexpr const char* k_standardInit = "regpath=HKLM\\Software\\Vantrel\\ZYRA\\Modules\\DIGITAL";

// Only Windows keeps a version in the file; the module reads it back from there for its hosts.
TEST(module_host, the_library_file_carries_the_project_version) {
  const std::string library = platform::join_path(k_binDir, "zyradig.dll");
  const std::optional<platform::file_version> version = platform::read_file_version(library.c_str());
#ifdef _WIN32
  ASSERT_TRUE(version.has_value());
  EXPECT_EQ(*version, (platform::file_version{ZYRA_PROJECT_VERSION, 0}));
#else
  EXPECT_FALSE(version.has_value());
#endif
}

TEST(module_host, a_null_block_answers_the_interface_version) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    return expect_answer("a null block", host.interface_version(), ZYRA_INTERFACE_VERSION);
  });
}

TEST(module_host, initialises_from_text_and_from_the_record) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure = expect_answer("the init text", host.initialize(k_standardInit), ZYRA_OK);
    const zyrainit_record record{sizeof(zyrainit_record), 0, nullptr, ZYRA_REGISTRY_STANDARD_PATH};
    failure += expect_answer("the init record", host.initialize(record), ZYRA_OK);
    const int32_t codes[] = {INITOPT_MULTIVIEW, INITOPT_MULTIVIEW_TAVIX};
    const zyrainit_hostblock twoMultiview{0, {0, 0}, sizeof codes, codes, nullptr};
    const zyrainit_record refused{sizeof(zyrainit_record), 0, &twoMultiview, ZYRA_REGISTRY_STANDARD_PATH};
    failure += expect_answer("two multiview codes", host.initialize(refused), ZYRAERR_INITOPTION_BASE + 1);
    return failure;
  });
}

TEST(module_host, each_thread_reads_its_own_last_error_and_text) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure = expect_answer("init without a registry path", host.initialize(""), ZYRAERR_UNREACH);
    sim::zyra_host::last_error other{};
    std::thread([&] {
      failure += expect_answer("an unknown code", host.call(nullptr, 0x7777), ZYRAERR_UNKNOWNMSGID);
      other = host.get_last_error();
    }).join();
    const sim::zyra_host::last_error mine = host.get_last_error();
    if (mine.text != "0x80000F01: zyradig.dll: Unreach error!") failure += "this thread reads " + mine.text;
    if (other.text != "0x80000801: zyradig.dll: Unknown Message ID!") failure += "the other reads " + other.text;
    return failure;
  });
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The log line after the first that ends in `end`; empty when there is none.
std::string line_after(const std::string& log, const std::string& end) {
  const std::size_t at = log.find(end + "\n");
  if (at == std::string::npos) return {};
  const std::size_t from = at + end.size() + 1;
  return log.substr(from, log.find('\n', from) - from);
}

// The bridge found through the registry is loaded at enumeration with the init flags of a library
// loaded then (property level 305 and above), and unloaded when the module is uninitialised.
// A bridge without cameras: the enumeration finds none and lets its bridge go.
TEST(module_host, enumeration_without_cameras_unloads_the_bridge_it_loaded) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    platform::set_environment("ZYRA_SIM_CAMERAS", "halves");  // a camera without its driver
    std::string failure = expect_answer("init", host.initialize(k_standardInit), ZYRA_OK);
    if (contains(read_log(log), "loaded")) failure += "the bridge was loaded before enumeration; ";
    failure += expect_answer("enumerate", host.enumerate(), ZYRAERR_NOCAMERA);
    const std::string enumerated = read_log(log);
    if (!contains(line_after(enumerated, " loaded"),
                  " init flags=0x14 host=0 key=HKLM\\Software\\Vantrel\\ZYRA\\Modules\\brgsim")) {
      failure += "enumeration log: " + enumerated;
    }
    if (!contains(enumerated, "unloaded")) failure += "the bridge stayed after an enumeration without cameras; ";
    failure += expect_answer("uninit", host.uninitialize(), ZYRA_OK);
    const std::string uninitialised = read_log(log);
    if (!contains(uninitialised, " 0 1810 ") || contains(uninitialised, " 0 1811 ")) {
      failure += "the host's uninit is no plain uninit request: " + uninitialised;
    }
    if (!contains(uninitialised, "unloaded")) failure += "the bridge stayed after uninitialisation; ";
    return failure;
  });
}

// A module that the host lets go while its bridges are loaded tells them that it is forced down,
// and nothing of either library stays in the process.
// An enumeration without cameras lets its bridges go at once; the library that initialisation holds
// apart stays until the module goes.
TEST(module_host, unloading_the_module_forces_its_bridges_down) {
  in_fresh_module(
      k_registryWithEarlyBridge,
      [](const sim::zyra_host& host, const std::string& log) {
        std::string failure = expect_answer("init", host.initialize(k_standardInit), ZYRA_OK);
        if (!contains(read_log(log), "loaded\n")) failure += "initialisation loaded no bridge; ";
        return failure;
      },
      [](const std::string& log) -> std::string {
        const std::string unloaded = read_log(log);
        if (!contains(unloaded, " 0 1811 ") || contains(unloaded, " 0 1810 ")) {
          return "the unload is no forced uninit request: " + unloaded;
        }
        if (!contains(unloaded, "unloaded")) return "the bridge stayed after the module went: " + unloaded;
        return {};
      });
}

#if defined(_WIN32)
constexpr int k_interruptedExit = static_cast<int>(0xC000013AU);  // a console process that Ctrl+C ended
#else
constexpr int k_interruptedExit = 128 + SIGINT;
#endif

// The user's interrupt closes the module down before the process ends with an interrupted
// process's code: the camera is closed and the bridge hears that it is forced down. The bridge stays
// loaded for the process to take back: a host thread unloading the module meanwhile holds the
// loader's lock while it waits for the interrupt's end. The folder is named
// for the build, not the process, since on Windows the test's process runs again as the child.
TEST(module_host, an_interrupt_uninitialises_the_module_and_ends_the_process_with_an_interrupts_code) {
#if defined(_WIN32)
  // Under wine the raised interrupt's child ended on one machine and ran on for ever on another,
  // holding the whole test run; there the interrupt is shown on POSIX and on Windows itself.
  if (fresh_process::under_wine()) GTEST_SKIP() << "a raised interrupt's child does not always end under wine";
#endif
  const std::string folder =
      testing::TempDir() + "zyra_interrupt_" + std::to_string(std::hash<std::string>{}(k_binDir));
  const std::string log = folder + "/brgsim.log";
  expect_exit_code(k_interruptedExit, [&] {
    std::optional<sim::zyra_host> host = load_fresh_module(k_registryWithBridge, folder, log);
    void* camera = nullptr;
    if (!host || host->initialize(k_standardInit) != ZYRA_OK || host->enumerate() < 0 ||
        host->open_camera(0, camera) < 0 || host->call(camera, ZYRAFN_DEV_OPEN) < 0) {
      std::fprintf(stderr, "no camera to interrupt\n");
      end_fresh_process(k_bodyFailed);
    }
    std::raise(SIGINT);
    // The interrupt's thread ends the process; nothing sets this event.
    platform::unique_handle never{platform::create_event(true)};
    platform::wait_one(never.get(), platform::wait_infinite);
  });
  const std::string ended = read_log(log);
  EXPECT_TRUE(contains(ended, " 1BE0 ")) << "the camera was not closed: " << ended;
  EXPECT_TRUE(contains(ended, " 0 1811 ")) << "no forced uninit request: " << ended;
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

// Module values and opening before any camera was found.
TEST(module_host, module_values_and_open_before_enumeration) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure = expect_answer("init", host.initialize(k_standardInit), ZYRA_OK);
    failure += expect_answer("the camera count", host.camera_count(), 0);
    int32_t count = 0;
    failure +=
        expect_answer("a 3-byte count", host.call(nullptr, ZYRAFN_PROP_GETVALUE, ZYRA_MODVALUE_CAMERACOUNT, &count, 3),
                      ZYRAERR_INVALIDPARAM);
    double value = 0;
    failure += expect_answer("another module value", host.call(nullptr, ZYRAFN_PROP_GETVALUE, 0x000F0011, &value, 8),
                             ZYRAERR_UNKNOWNPARAMID);
    failure += expect_answer("a module setting", host.call(nullptr, ZYRAFN_PROP_SETVALUE, 0, &value, 8),
                             ZYRAERR_UNKNOWNPARAMID);
    void* camera = nullptr;
    failure += expect_answer("open", host.open_camera(0, camera), ZYRAERR_NOCAMERA);
    if (host.get_proxy() != nullptr) failure += "a record object before enumeration; ";
    return failure;
  });
}

// The standard module key, in any letter case, names its parent as the key of the interfaces.
TEST(module_host, the_standard_key_in_any_case_finds_the_interfaces_beside_it) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    platform::set_environment("ZYRA_SIM_CAMERAS", "halves");  // a camera without its driver
    std::string failure =
        expect_answer("init", host.initialize("regpath=hklm\\SOFTWARE\\vantrel\\zyra\\modules\\digital"), ZYRA_OK);
    failure += expect_answer("enumeration", host.enumerate(), ZYRAERR_NOCAMERA);
    if (!contains(read_log(log), "init flags=0x14")) failure += "the bridge was not found: " + read_log(log);
    return failure;
  });
}

// The "1394OHCI" library comes at initialisation and is held apart until enumeration takes it.
TEST(module_host, the_early_bridge_outlives_uninitialisation_until_enumeration_takes_it) {
  in_fresh_module(k_registryWithEarlyBridge, [](const sim::zyra_host& host, const std::string& log) {
    std::string failure = expect_answer("init", host.initialize(k_standardInit), ZYRA_OK);
    if (!contains(read_log(log), "init flags=0x16")) failure += "init log: " + read_log(log);
    failure += expect_answer("uninit", host.uninitialize(), ZYRA_OK);
    if (contains(read_log(log), "unloaded")) failure += "the held library went at uninitialisation; ";
    failure += expect_answer("init again", host.initialize(k_standardInit), ZYRA_OK);
    host.enumerate();
    failure += expect_answer("uninit", host.uninitialize(), ZYRA_OK);
    const std::string after = read_log(log);
    if (!contains(after, "unloaded")) failure += "the library stayed after enumeration and uninit: " + after;
    return failure;
  });
}

// A process that starts without a search path gets the last good one back.
TEST(module_host, the_search_path_is_kept_for_a_process_without_one) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    platform::set_environment("PATH", "/kept/bin");
    std::string failure = expect_answer("init", host.initialize(k_standardInit), ZYRA_OK);
    char kept[64] = {};
    qRegistry("HKCU\\SOFTWARE\\Vantrel\\ZYRA\\Modules\\digital").get_string_default(nullptr, "lastgoodpath", kept, "");
    if (std::string(kept) != "/kept/bin") failure += std::string("lastgoodpath is ") + kept + "; ";
    platform::set_environment("PATH", nullptr);
    failure += expect_answer("init again", host.initialize(k_standardInit), ZYRA_OK);
    if (platform::get_environment("PATH").value_or("") != "/kept/bin") failure += "the search path did not come back";
    return failure;
  });
}

}  // namespace
}  // namespace zyra
