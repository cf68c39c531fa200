// A fixture with system folders and a per-user folder of its own, under a fresh temporary folder,
// so that settings files, the tray utility and path macros can be tried without touching the machine.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/process.h"

namespace zyra::testing_support {

class system_folders : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    GTEST_SKIP() << "the system folders of Windows are the machine's own";
#endif
    m_active = true;
    m_root =
        std::filesystem::temp_directory_path() / ("zyra_base_" + std::to_string(platform::current_process_id()) + "_" +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(m_root);
    std::filesystem::create_directories(system32() / "ZYRAAPI" / "Settings");
    std::filesystem::create_directories(syswow64() / "ZYRAAPI" / "Settings");
    std::filesystem::create_directories(appdata());
    remember("ZYRA_SYSTEM_ROOT", m_savedRoot);
    remember("APPDATA", m_savedAppdata);
    platform::set_environment("ZYRA_SYSTEM_ROOT", m_root.string().c_str());
    platform::set_environment("APPDATA", appdata().string().c_str());
  }

  void TearDown() override {
    if (!m_active) return;
    platform::set_environment("ZYRA_SYSTEM_ROOT", m_savedRoot ? m_savedRoot->c_str() : nullptr);
    platform::set_environment("APPDATA", m_savedAppdata ? m_savedAppdata->c_str() : nullptr);
    std::filesystem::remove_all(m_root);
  }

  std::filesystem::path system32() const { return m_root / "system32"; }
  std::filesystem::path syswow64() const { return m_root / "syswow64"; }
  std::filesystem::path appdata() const { return m_root / "appdata"; }

  static void write(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
  }

 private:
  static void remember(const char* name, std::optional<std::string>& saved) { saved = platform::get_environment(name); }

  bool m_active = false;
  std::filesystem::path m_root;
  std::optional<std::string> m_savedRoot;
  std::optional<std::string> m_savedAppdata;
};

}  // namespace zyra::testing_support
