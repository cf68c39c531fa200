// A private registry for the probe tests, with an interface key of each test's own.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/registry.h"
#include "platform/files.h"
#include "platform/library.h"
#include "platform/registry.h"

namespace zyra::test {

class interface_registry : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string folder =
        platform::join_path(platform::path_folder(platform::own_module_path()), "bridge_probe_registry");
    platform::create_directory(folder.c_str());
    ASSERT_TRUE(platform::use_private_registry(folder.c_str()));
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    m_path = "HKLM\\Software\\Zyra\\Probe\\" + name;
    qRegistry(("HKLM\\Software\\Zyra\\Probe")).delete_key(name.c_str());
    ASSERT_TRUE(platform::registry_key::create(platform::registry_root::local_machine, m_path.substr(5)).is_open());
    m_key = std::make_unique<qRegistry>(m_path.c_str());
  }

  qRegistry& key() { return *m_key; }

  std::string m_path;
  std::unique_ptr<qRegistry> m_key;
};

}  // namespace zyra::test
