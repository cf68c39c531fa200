// Text commands reach the camera their suffix names, and it stays the target.
#include <gtest/gtest.h>

#include <string>

#include "fake_camera.h"
#include "multiview/combined_view.h"

namespace zyra {
namespace {

using testing::camera_pair;

class text_commands : public ::testing::Test {
 protected:
  void SetUp() override { viewmulti::reset_textcommand_target(); }
  void TearDown() override { viewmulti::reset_textcommand_target(); }

  camera_pair pair{{}, {}};
  std::unique_ptr<viewmulti> view =
      std::make_unique<viewmulti>(std::move(pair.firstOwned), std::move(pair.secondOwned), 2);
  char reply[64] = {};

  result run(const char* command) { return view->exec_textcommand(command, reply, sizeof reply); }
};

TEST_F(text_commands, suffix_chooses_the_camera_and_stays) {
  EXPECT_EQ(run("EXP 10/2").code(), ZYRAERR_NONE);  // a "/" inside the arguments is no suffix
  EXPECT_EQ(run("SHT/2 100").code(), ZYRAERR_NONE);
  EXPECT_EQ(run("AMD").code(), ZYRAERR_NONE);
  EXPECT_EQ(run("SPX/0").code(), ZYRAERR_NONE);
  EXPECT_EQ(pair.first->m_commands, (std::vector<std::string>{"EXP 10/2", "SPX"}));
  EXPECT_EQ(pair.second->m_commands, (std::vector<std::string>{"SHT 100", "AMD"}));
}

TEST_F(text_commands, ver_answers_the_module_version) {
  view->m_textModuleVersion = "4.1.2.7";
  EXPECT_EQ(run("ver/2").code(), ZYRA_OK);
  EXPECT_STREQ(reply, "4.1.2.7");
  EXPECT_EQ(pair.second->m_commands, (std::vector<std::string>{"ver"}));
  EXPECT_EQ(run("VERX").code(), ZYRAERR_NONE);
}

TEST_F(text_commands, refuses_bad_texts) {
  const struct {
    std::string command;
    int32_t code;
  } rows[] = {
      {"", ZYRAERR_INVALIDPARAM},
      {"/1", ZYRAERR_INVALIDPARAM},
      {" AMD", ZYRAERR_INVALIDPARAM},
      {"VER/3", ZYRAERR_INVALIDVIEW},
      {"VER/", ZYRAERR_INVALIDVIEW},
      {"VER/12", ZYRAERR_INVALIDVIEW},
      {"VER/2 " + std::string(260, 'x'), ZYRAERR_NOMEMORY},
  };
  for (const auto& row : rows) EXPECT_EQ(run(row.command.c_str()).code(), row.code) << row.command;
  EXPECT_TRUE(pair.first->m_commands.empty());
  EXPECT_TRUE(pair.second->m_commands.empty());
}

}  // namespace
}  // namespace zyra
