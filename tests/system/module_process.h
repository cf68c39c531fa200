// A module run as a host runs it: the built library loaded from its folder, with the simulated
// bridge behind it and a registry of the test's own making, in a process of its own.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "fresh_process.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "sim/host/zyra_host.h"

namespace zyra {

inline const std::string k_binDir = ZYRA_BIN_DIR;

// An interface subkey of the module key and the library its "path" names.
struct interface_key {
  const char* name;
  const char* path;
};

inline constexpr const char* k_interfacesKey = "SOFTWARE\\Vantrel\\ZYRA\\Modules";

// A registry of the process's own, with the keys a standard installation has.
inline void write_registry(std::initializer_list<interface_key> interfaces) {
  using platform::registry_key;
  using platform::registry_root;
  registry_key::create(registry_root::current_user, "SOFTWARE");
  registry_key::create(registry_root::local_machine, std::string(k_interfacesKey) + "\\DIGITAL");
  for (const interface_key& each : interfaces) {
    registry_key key =
        registry_key::create(registry_root::local_machine, std::string(k_interfacesKey) + "\\" + each.name);
    key.set("path", platform::registry_type::string,
            std::span(reinterpret_cast<const uint8_t*>(each.path), std::strlen(each.path) + 1));
  }
}

// Makes a registry of the process's own in `folder`, sends the simulated bridge's log to `log`,
// offers the analog camera and loads the module; nothing when it does not load. The process's
// named mutexes and pipes lie in `folder` too: with the user's runtime folder, a test process side
// by side with another took that one's claim on a simulated board for its own board's.
inline std::optional<sim::zyra_host> load_fresh_module(std::initializer_list<interface_key> interfaces,
                                                       const std::string& folder, const std::string& log) {
  platform::create_directory(folder.c_str());
  std::remove(log.c_str());
  platform::use_private_registry(folder.c_str());
#if !defined(_WIN32)
  platform::set_environment("XDG_RUNTIME_DIR", folder.c_str());
#endif
  write_registry(interfaces);
  platform::set_environment("ZYRA_SIM_LOG", log.c_str());
  platform::set_environment("ZYRA_SIM_CAMERAS", "analog");
  return sim::zyra_host::load((k_binDir + "/zyradig.dll").c_str());
}

// The exit codes of a fresh module's process that found something wrong.
inline constexpr int k_bodyFailed = 1;
inline constexpr int k_moduleDoesNotLoad = 2;

// One module run in a process of its own: the module keeps its API level and init parameters for
// its whole life. The body returns what went wrong, or an empty text; so does `afterUnload`, given,
// which looks at the bridge's log once the host has let the module go.
template <typename Body, typename AfterUnload = std::nullptr_t>
void in_fresh_module(std::initializer_list<interface_key> interfaces, Body body, AfterUnload afterUnload = nullptr) {
  expect_clean_exit([&] {
    const std::string folder = testing::TempDir() + "zyra_system_" + std::to_string(platform::current_process_id());
    const std::string log = folder + "/brgsim.log";
    std::optional<sim::zyra_host> host = load_fresh_module(interfaces, folder, log);
    if (!host) {
      std::fprintf(stderr, "the module does not load\n");
      end_fresh_process(k_moduleDoesNotLoad);
    }
    std::string failure = body(*host, log);
    if constexpr (!std::is_null_pointer_v<AfterUnload>) {
      host.reset();
      failure += afterUnload(log);
    }
    if (!failure.empty()) std::fprintf(stderr, "%s\n", failure.c_str());
    // The process ends without unwinding, so its folder goes here; what the module still holds
    // open on Windows stays behind.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    end_fresh_process(failure.empty() ? 0 : k_bodyFailed);
  });
}

inline std::string read_log(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// One request line of the simulated bridge's log, "SEQ MICROSECONDS HANDLE CODE ITEM[ WORDS]";
// the words of a serial command are its text, then " => " and the reply's.
struct logged_request {
  int64_t number = 0;
  int64_t microseconds = 0;
  std::string handle;
  std::string code;
  std::string item;
  std::string words;
  // A serial command's text, without its reply.
  std::string text() const { return words.substr(0, words.find(" => ")); }
  // A serial command's reply; empty when it has none.
  std::string reply() const {
    const std::size_t arrow = words.find(" => ");
    return arrow == std::string::npos ? std::string() : words.substr(arrow + 4);
  }
};

// The request lines of a log's text in their order; the library's own lines ("loaded", "init ...")
// are left out.
inline std::vector<logged_request> logged_requests(const std::string& log) {
  std::vector<logged_request> all;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    logged_request each;
    fields >> each.number >> each.microseconds >> each.handle >> each.code >> each.item;
    if (!fields || each.item.size() != 8) continue;
    std::getline(fields, each.words);
    if (!each.words.empty() && each.words.front() == ' ') each.words.erase(0, 1);
    all.push_back(std::move(each));
  }
  return all;
}

inline std::string expect_answer(const char* what, int32_t answer, int32_t expected) {
  if (answer == expected) return {};
  char text[160];
  std::snprintf(text, sizeof text, "%s answered 0x%08X, not 0x%08X", what, static_cast<uint32_t>(answer),
                static_cast<uint32_t>(expected));
  return text;
}

}  // namespace zyra
