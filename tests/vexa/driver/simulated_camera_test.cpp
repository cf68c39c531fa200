// The simulated VEXA camera's own rules, where a lenient camera would hide a driver fault: it
// refuses what it does not know or cannot take, and answers in the forms the driver parses.
#include <gtest/gtest.h>

#include "tests/vexa/driver/camera_line.h"
#include "tests/vexa/state_fixture.h"

namespace zyra {
namespace {

TEST(simulated_vexa_camera, AnswersInTheCamerasFormsAndRefusesTheRest) {
  const sim::vexa_model* model = sim::find_vexa_model("Z50145-20C");
  ASSERT_NE(model, nullptr);
  sim::vexa_camera camera(*model, "4.10");
  struct row {
    std::string_view line;
    std::string_view reply;
  };
  const row rows[] = {
      {"?CAI T", "CAI T Z50145-20C"},
      {"?CAI T/1", "CAI T Z50145-20C/1"},
      {"?VER", "VER 4.10"},
      {"%TST", "TST -50,50,1,-10"},
      {"%AET", "AET 0.001,10"},
      {"%FBL", "FBL 1,65535"},
      {"TST 20", "TST 20"},
      {"?TST", "TST 20"},
      {"TST 51", "E3"},  // outside its range
      {"TST x", "E3"},   // no number
      {"AMD Q", "E3"},   // a letter it does not take
      {"XYZ 1", "E3"},   // a name it does not know
      {"TMP 3", "E3"},   // read-only
      {"ACQ", "ACQ"},    // a parameterless command is echoed bare
      {"ACQ 1", "E3"},
      {"AMD E/2", "AMD E/2"},
      {"?AMD/2", "AMD E/2"},
      {"?AMD", "AMD N"},
      {"LTV 4.02", "LTV 4.02"},
  };
  for (const row& r : rows) {
    const sim::vexa_answer answer = camera.answer(r.line);
    ASSERT_TRUE(answer.reply.has_value()) << r.line;
    EXPECT_EQ(*answer.reply, std::string(r.reply) + "\r") << r.line;
  }
}

struct sync_fixture : camera_fixture {
  sync_fixture() : camera_fixture(*sim::find_vexa_model("Z6116-02")) {}
};

// A range reply of two numbers makes its minimum the default, which then goes to the camera.
TEST_F(sync_fixture, SynchronisationReadsTheRangeAndWritesTheDefault) {
  state.m_cmdTST.m_state |= cmd_state::readable | cmd_state::writable;
  state.m_cmdTST.m_dialect = range_dialect::question;
  EXPECT_EQ(commands.sync_command(state.m_cmdTST).code(), ZYRA_OK);
  EXPECT_EQ(camera.log(), (std::vector<std::string>{"TST ?", "TST -60"}));
  EXPECT_EQ(camera.value("TST"), "-60");
  const std::optional<cmd_long::range> range = state.m_cmdTST.get_range();
  ASSERT_TRUE(range.has_value());
  EXPECT_EQ(range->min, -60);
  EXPECT_EQ(range->max, 50);
}

}  // namespace
}  // namespace zyra
