#include "specialline/text_commands.h"

#include <gtest/gtest.h>

#include "scripted_line.h"

namespace zyra {
namespace {

using testing_line::scripted_line;
using strings = std::vector<std::string>;

struct text_table : ::testing::Test {
  scripted_line camera;

  COMMANDS_Z50186 table_for(std::string_view model) {
    COMMANDS_Z50186 table(model);
    table.m_sendRecv = camera.bind();
    return table;
  }
};

TEST_F(text_table, the_model_text_picks_the_command_set) {
  struct row {
    const char* model;
    int32_t maxGroups;
    bool hasVersion;
    bool hasDcgMode;
  };
  for (const row& r :
       {row{"Z50192", 86, true, false}, row{"z50192", 86, true, false}, row{"Z50192\r", 86, true, false},
        row{"Z50186", 100, false, true}, row{"Z50192-01", 100, false, true}, row{"anything", 100, false, true}}) {
    COMMANDS_Z50186 table(r.model);
    EXPECT_EQ(table.model().maxGroups, r.maxGroups) << r.model;
    EXPECT_EQ(table.is_present(text_cmd::version), r.hasVersion) << r.model;
    EXPECT_EQ(table.is_present(text_cmd::dcg_mode), r.hasDcgMode) << r.model;
    EXPECT_EQ(table.value(text_cmd::exposure), 0);
  }
}

TEST_F(text_table, a_set_sends_name_blank_value_and_keeps_what_the_camera_took) {
  COMMANDS_Z50186 table = table_for("Z50186");
  EXPECT_TRUE(table.commands_set(text_cmd::exposure, 400));
  EXPECT_EQ(table.value(text_cmd::exposure), 400);
  EXPECT_EQ(camera.log, strings{"S30 400"});

  struct refusal {
    const char* what;
    std::optional<std::string> reply;
  };
  for (const refusal& r : {refusal{"error line", "E3"}, refusal{"empty line", ""}, refusal{"no exchange", {}}}) {
    camera.answer = [&](const std::string&) { return r.reply; };
    EXPECT_FALSE(table.commands_set(text_cmd::exposure, 4)) << r.what;
    EXPECT_EQ(table.value(text_cmd::exposure), 400) << r.what;
  }
}

TEST_F(text_table, nothing_goes_out_without_a_send_routine_or_for_a_command_the_model_lacks) {
  COMMANDS_Z50186 unbound("Z50186");
  EXPECT_FALSE(unbound.commands_set(text_cmd::exposure, 1));
  EXPECT_FALSE(unbound.commands_query(text_cmd::exposure));

  COMMANDS_Z50186 table = table_for("Z50192");
  EXPECT_FALSE(table.commands_set(text_cmd::dcg_mode, 1));
  EXPECT_TRUE(camera.log.empty());
}

TEST_F(text_table, a_query_needs_the_echoed_name_a_blank_and_a_number) {
  COMMANDS_Z50186 table = table_for("Z50186");
  struct row {
    const char* reply;
    bool accepted;
    int32_t value;
  };
  for (const row& r :
       {row{"s09 12", true, 12}, row{"S0912", false, 12}, row{"S08 12", false, 12}, row{"S09 x", false, 12},
        row{"S09 ", false, 12}, row{"S09 99999999999", false, 12}, row{"E3", false, 12}, row{"S09 7x", true, 7}}) {
    camera.answer = [&](const std::string&) { return std::optional<std::string>{r.reply}; };
    EXPECT_EQ(table.commands_query(text_cmd::height_groups), r.accepted) << r.reply;
    EXPECT_EQ(table.value(text_cmd::height_groups), r.value) << r.reply;
  }
  EXPECT_EQ(camera.log.back(), "S09");
}

TEST_F(text_table, the_version_reply_needs_four_numbers) {
  COMMANDS_Z50186 table = table_for("Z50192");
  camera.answer = [](const std::string&) { return std::optional<std::string>{"Q70 1.2.3"}; };
  EXPECT_FALSE(table.commands_query(text_cmd::version));
  EXPECT_EQ(table.version_text(), std::nullopt);

  camera.answer = [](const std::string&) { return std::optional<std::string>{"Q70 1.02.3.40"}; };
  EXPECT_TRUE(table.commands_query(text_cmd::version));
  EXPECT_EQ(table.version_text(), "1.2.3.40");
}

TEST_F(text_table, start_values_go_out_in_order_for_each_model) {
  COMMANDS_Z50186 z50186 = table_for("Z50186");
  z50186.apply_start_values();
  EXPECT_EQ(camera.log, (strings{"S00 0", "S08 1", "S01 0", "S02 0", "S03 0", "S04 1", "S07 0", "S09 100", "S0B 23",
                                 "S0C 12", "S0D 8", "S10 115", "S20 138", "S30 1", "S31 2", "S32 103", "S08 1"}));
  EXPECT_EQ(z50186.version_text(), std::nullopt);

  camera.log.clear();
  camera.answer = [](const std::string& command) {
    return std::optional<std::string>{command == "Q70" ? "Q70 1.2.3.40" : "OK"};
  };
  COMMANDS_Z50186 z50192 = table_for("Z50192");
  z50192.apply_start_values();
  EXPECT_EQ(camera.log, (strings{"S00 0", "S08 1", "Q70", "S04 1", "S09 86", "S10 115", "S20 138", "S30 1", "S31 9",
                                 "S32 89", "S08 1"}));
  EXPECT_EQ(z50192.version_text(), "1.2.3.40");
}

TEST_F(text_table, a_refused_start_value_does_not_stop_the_rest) {
  camera.answer = [](const std::string& command) {
    return std::optional<std::string>{command == "S09 100" ? "E3" : "OK"};
  };
  COMMANDS_Z50186 table = table_for("Z50186");
  table.apply_start_values();
  EXPECT_EQ(camera.log.size(), 17u);
  EXPECT_EQ(table.value(text_cmd::height_groups), 0);
  EXPECT_EQ(table.value(text_cmd::frame_period), 103);
}

TEST_F(text_table, the_region_follows_the_start_group_and_height) {
  COMMANDS_Z50186 table = table_for("Z50186");
  // Start group 0: the overscan frame.
  EXPECT_EQ(table.get_region(), (camera_region{.x = 0, .y = 0, .width = 336, .height = 312}));
  EXPECT_EQ(table.get_height_max(), 312);
  subarraylimits overscan = table.get_region_limits();
  EXPECT_EQ(overscan.h_size.min, 336);
  EXPECT_EQ(overscan.v_size.min, 312);
  EXPECT_EQ(overscan.v_size.max, 312);
  EXPECT_EQ(overscan.v_size.step, 0);
  EXPECT_EQ(overscan.v_position.max, 0);

  ASSERT_TRUE(table.commands_set(text_cmd::start_group, 2));
  ASSERT_TRUE(table.commands_set(text_cmd::height_groups, 100));
  EXPECT_EQ(table.get_region(), (camera_region{.x = 0, .y = 0, .width = 320, .height = 300}));
  ASSERT_TRUE(table.commands_set(text_cmd::start_group, 12));
  ASSERT_TRUE(table.commands_set(text_cmd::height_groups, 50));
  EXPECT_EQ(table.get_region(), (camera_region{.x = 0, .y = 30, .width = 320, .height = 150}));

  const subarraylimits limits = table.get_region_limits();
  EXPECT_EQ(limits.h_position.max, 0);
  EXPECT_EQ(limits.h_size.min, 320);
  EXPECT_EQ(limits.h_size.max, 320);
  EXPECT_EQ(limits.v_position.min, 0);
  EXPECT_EQ(limits.v_position.max, 297);
  EXPECT_EQ(limits.v_position.step, 3);
  EXPECT_EQ(limits.v_size.min, 3);
  EXPECT_EQ(limits.v_size.max, 300);
  EXPECT_EQ(limits.v_size.step, 3);
}

TEST_F(text_table, the_z50192_image_is_never_taller_than_256_lines) {
  COMMANDS_Z50186 table = table_for("Z50192");
  ASSERT_TRUE(table.commands_set(text_cmd::start_group, 9));
  ASSERT_TRUE(table.commands_set(text_cmd::height_groups, 86));
  EXPECT_EQ(table.get_region(), (camera_region{.x = 0, .y = 21, .width = 320, .height = 256}));
  EXPECT_EQ(table.get_height_max(), 256);
  EXPECT_EQ(table.get_region_limits().v_size.max, 256);
  EXPECT_EQ(table.get_region_limits().v_position.min, 21);
  EXPECT_EQ(table.get_region_limits().v_position.max, 45);
}

}  // namespace
}  // namespace zyra
