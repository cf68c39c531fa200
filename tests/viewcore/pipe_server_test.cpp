#include "viewcore/pipe_server.h"

#include <gtest/gtest.h>

#include <cstring>

#include "base/registry.h"
#include "pipe_client.h"
#include "pipe_fake_view.h"
#include "platform/files.h"
#include "platform/library.h"
#include "platform/registry.h"

namespace zyra {
namespace {

struct request_case {
  const char* request;
  const char* reply;
};

using test::ask;

class receiver_pipe : public ::testing::Test {
 protected:
  void SetUp() override { test::use_own_pipe_names(); }
  std::shared_ptr<test::pipe_fake_view> m_view = std::make_shared<test::pipe_fake_view>();
};

TEST_F(receiver_pipe, AClientReadsAndSetsAProperty) {
  pipezyra_recv receiver(m_view);
  ASSERT_TRUE(receiver.pipezyra_rename(-1));
  const std::string name = receiver.pipe_name();
  EXPECT_EQ(name, "\\\\.\\pipe\\zyra$0000000000001234@FFFFFFFF");

  EXPECT_EQ(ask(name, "GET zyra.prop.EXPOSURE.TIME\r"), "OK 0.01\r");
  EXPECT_EQ(ask(name, "SET zyra.prop.EXPOSURE.TIME 0.5\r"), "OK\r");
  EXPECT_EQ(ask(name, {"GET zyra.prop.EXPO", "SURE.TIME\r"}), "OK 0.5\r") << "a request in two writes is one request";
  const std::string too_long = "GET zyra.prop.EXPOSURE.TIME" + std::string(300, ' ') + "\r";
  EXPECT_EQ(ask(name, {too_long}), "OK 0.5\r") << "only the first 255 bytes are read";
  m_view->m_open = false;
  EXPECT_EQ(ask(name, "GET zyra.prop.EXPOSURE.TIME\r"), "NG pipezyra.error.0x80100006\r")
      << "a closed camera still answers";
}

TEST_F(receiver_pipe, AClientThatLeavesBeforeItsReplyCostsNoOtherClient) {
  pipezyra_recv receiver(m_view);
  ASSERT_TRUE(receiver.pipezyra_rename(3));
  {
    platform::message_pipe leaving;
    ASSERT_TRUE(leaving.connect(receiver.pipe_name().c_str(), test::pipe_connect_wait_ms));
    ASSERT_TRUE(leaving.write(std::as_bytes(std::span("GET zyra.str.model\r", 19))));
  }
  EXPECT_EQ(ask(receiver.pipe_name(), "GET zyra.str.model\r"), "OK \"Z1-SIM\"\r");
}

TEST_F(receiver_pipe, AStoppedPipeTakesNoClientsUntilItStartsAgain) {
  pipezyra_recv receiver(m_view);
  ASSERT_TRUE(receiver.pipezyra_rename(1));
  receiver.pipezyra_stop();
  platform::message_pipe client;
  EXPECT_FALSE(client.connect(receiver.pipe_name().c_str(), 10));
  ASSERT_TRUE(receiver.pipezyra_start());
  EXPECT_EQ(ask(receiver.pipe_name(), "GET zyra.prop.EXPOSURE.TIME@STEP\r"), "OK 0.0001\r");
}

TEST_F(receiver_pipe, TheMasterNamesTheReceiverThatServesTheCamera) {
  pipezyra_master master(m_view);
  const request_case cases[] = {
      {"OPENCAMERA \r", "OK \"zyra$0000000000001234\"\r"},
      {"opencamera $12\r", "OK \"zyra$0000000000001234\"\r"},
      {"OPENFILE \"C:\\runs\\day 1.zyimg\"\r", "OK \"zyra$0000000000001234\"\r"},
      {"OPENFILE \r", "NG zyra.error.0x80000808\r"},
      {"OPEN CAMERA\r", "NG zyra.error.0x80000F01\r"},
  };
  for (const request_case& c : cases) EXPECT_EQ(ask(master_pipe_name, c.request), c.reply) << c.request;
  EXPECT_EQ(m_view->m_openedFile, u"") << "the last file request named none";

  ASSERT_EQ(ask(master_pipe_name, "OPENCAMERA $12\r"), "OK \"zyra$0000000000001234\"\r");
  EXPECT_EQ(ask("\\\\.\\pipe\\zyra$0000000000001234@12", "GET zyra.prop.EXPOSURE.TIME\r"), "OK 0.01\r");
  ASSERT_EQ(ask(master_pipe_name, "OPENFILE $12 \"C:\\runs\\day 1.zyimg\"\r"), "OK \"zyra$0000000000001234\"\r");
  EXPECT_EQ(m_view->m_openedFile, u"C:\\runs\\day 1.zyimg");
}

TEST_F(receiver_pipe, TheTextCommandPipePassesCommandsAndReadsOnly) {
  pipezyra_tokuterm terminal(m_view, "\\\\.\\pipe\\vtrwqszyra_test");
  const std::string name = terminal.pipe_name();
  const request_case cases[] = {
      {"  STATUS?\r", "READY\r"},
      {"RESET\r", "OK\r"},
      {"FAIL\r", "NG zyra.error.0x80000F03\r"},
      {"GET zyra.prop.EXPOSURE.TIME\r", "0.01\r"},
      {"SET zyra.prop.EXPOSURE.TIME 1\r", "NG pipezyra.error.0x80100103\r"},
  };
  for (const request_case& c : cases) EXPECT_EQ(ask(name, c.request), c.reply) << c.request;
  m_view->m_open = false;
  EXPECT_EQ(ask(name, "STATUS?\r"), "ZYRAERR_NOCAMERA\r");
}

TEST(RegistryPipe, TheAnnouncedNameMakesTheTextCommandPipe) {
  test::use_own_pipe_names();
  const std::string folder = platform::join_path(platform::path_folder(platform::own_module_path()), "pipe_registry");
  platform::create_directory(folder.c_str());
  ASSERT_TRUE(platform::use_private_registry(folder.c_str()));
  qRegistry service("HKLM\\Software\\Wow6432Node\\Vantrel\\KelvComm");
  service.delete_key("pipe");
  ASSERT_TRUE(platform::registry_key::create(platform::registry_root::local_machine,
                                             "Software\\Wow6432Node\\Vantrel\\KelvComm\\pipe")
                  .is_open());
  EXPECT_FALSE(pipezyra_find_registry_pipe());
  EXPECT_EQ(make_pipelink(std::make_shared<test::pipe_fake_view>(), pipelink_kind::text_command), nullptr);

  ASSERT_TRUE(service.set_string("pipe", "a", "otherservice"));
  ASSERT_TRUE(service.set_string("pipe", "b", "WQSzyra_registry"));
  ASSERT_TRUE(pipezyra_find_registry_pipe());
  EXPECT_EQ(registry_pipe_name(), "\\\\.\\pipe\\vtrWQSzyra_registry");
  std::unique_ptr<pipe_server> link =
      make_pipelink(std::make_shared<test::pipe_fake_view>(), pipelink_kind::text_command);
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(ask(registry_pipe_name(), "GET zyra.str.vendor\r"), "Vantrel\r");
  service.delete_key("pipe");
}

}  // namespace
}  // namespace zyra
