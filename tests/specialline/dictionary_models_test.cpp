/*
 * Checks the register dictionaries by the exact command text they send and by what they remember
 * afterwards. make_dictionary picks one by model text, open() binds it to the scripted camera, and
 * a write then stores a value once the camera's reply is accepted. Gain, region and pixel format
 * are worked out from those stored registers, so the tests set registers first and then look at
 * the result or at camera.log. started() clears the log after the start writes, which leaves the
 * traffic of the test's own calls. Replacing camera.answer also drops the readReplies lookup,
 * which lives in the default answer.
 */
#include "specialline/dictionary_models.h"

#include <gtest/gtest.h>

#include "dictionary_fixture.h"

namespace zyra {
namespace {

using testing_dictionary::dictionary_camera;
using strings = std::vector<std::string>;

// Dictionaries opened one after another in a test share this camera and its log, and a changed
// answer stays in force for the next one too.
struct dictionary : ::testing::Test {
  dictionary_camera camera;
};

TEST_F(dictionary, the_model_text_picks_one_of_five_dictionaries) {
  for (const char* model : {"Z50191-10C", "Z50191-20C", "Z50191-30C", "Z50191-40C", "Z50201-10C"}) {
    // The trailing carriage return must be ignored, although any other extra character, as in
    // "Z50191-40CX", or a lower-case letter makes the lookup fail.
    const std::unique_ptr<COMMANDS_Z50191> found = make_dictionary(std::string(model) + "\r");
    ASSERT_NE(found, nullptr) << model;
    EXPECT_STREQ(found->model().model, model);
  }
  for (const char* other : {"Z50191-40CX", "Z50191-50C", "Z50191", "", "Z50201-10c"})
    EXPECT_EQ(make_dictionary(other), nullptr) << other;
  EXPECT_TRUE(camera.log.empty());
}

TEST_F(dictionary, registers_travel_as_short_hex_commands) {
  std::unique_ptr<COMMANDS_Z50191> d = camera.open("Z50191-40C");
  // 4198 is 0x1066, sent low byte first as 6610. Register 0x0081 below holds one byte, so 15
  // travels as just 0F.
  EXPECT_TRUE(d->write(d43reg::count_low, 4198));
  EXPECT_TRUE(d->write(0x0081, 15));
  // Reading a two-byte register adds a 2 after its address; a one-byte register is asked for by
  // address alone. AR6610 gives 0x1066 = 4198, and AR96 gives 150.
  camera.readReplies = {{"igR00822", "AR6610"}, {"igR002E", "AR96"}};
  EXPECT_EQ(d->read(d43reg::count_low), 4198);
  EXPECT_EQ(d->read(d43reg::sensor_temperature), 150);
  EXPECT_EQ(camera.log, (strings{"isR00826610", "isR00810F", "igR00822", "igR002E"}));
  EXPECT_EQ(d->m_lastOk, 1);
}

TEST_F(dictionary, a_refused_or_unanswered_command_keeps_the_entry) {
  std::unique_ptr<COMMANDS_Z50191> d = camera.open("Z50191-30C");
  // Puts a known 100 in the entry, so an entry changed by one of the failing writes would show.
  ASSERT_TRUE(d->write(d43reg::subarray_start, 100));
  struct row {
    const char* what;
    std::optional<std::string> reply;
  };
  for (const row& r : {row{"error reply", "x"}, row{"empty line", ""}, row{"no exchange", std::nullopt},
                       row{"value reply without digits", "ARzz"}}) {
    // The answer refers to r, which lives for this pass only; it is replaced again in the next
    // pass and after the loop.
    camera.answer = [&](const std::string&) { return r.reply; };
    EXPECT_FALSE(d->write(d43reg::subarray_start, 200)) << r.what;
    EXPECT_EQ(d->written(d43reg::subarray_start), 100) << r.what;
    EXPECT_EQ(d->m_lastOk, 0) << r.what;
  }
  // A write answered with a value stores the camera's value.
  camera.answer = [](const std::string&) { return std::optional<std::string>{"AR3412"}; };
  EXPECT_TRUE(d->write(d43reg::subarray_start, 200));
  // The reply AR3412 is low byte first, so the entry becomes 0x1234 and not the 200 that was asked
  // for.
  EXPECT_EQ(d->written(d43reg::subarray_start), 0x1234);
  EXPECT_EQ(d->m_lastOk, 1);
}

TEST_F(dictionary, a_value_wider_than_its_register_is_never_sent) {
  std::unique_ptr<COMMANDS_Z50191> d = camera.open("Z50191-30C");
  EXPECT_TRUE(d->write(d43reg::gain_b, 1));
  // gain_b is one byte wide and ends at 255; subarray_lines is two bytes wide and ends at 0xFFFF.
  // The check refuses the value rather than cutting it down, which would turn 256 into 0.
  EXPECT_FALSE(d->write(d43reg::gain_b, 256));
  EXPECT_FALSE(d->write(d43reg::subarray_lines, 0x10000));
  EXPECT_FALSE(d->write(d43reg::subarray_lines, -1));
  EXPECT_EQ(d->m_lastOk, 1);          // as before: nothing was tried
  EXPECT_FALSE(d->write(0x0140, 1));  // a register of another model
  // The one command is the accepted gain_b write; the four refused calls never reached the line.
  EXPECT_EQ(camera.log.size(), 1u);
}

TEST_F(dictionary, without_a_send_routine_nothing_goes_out) {
  // Made directly rather than through camera.open(), so m_sendRecv is left unset. Unlike a value
  // that is too wide, this counts as a failed exchange and leaves m_lastOk at 0.
  std::unique_ptr<COMMANDS_Z50191> d = make_dictionary("Z50191-20C");
  EXPECT_FALSE(d->init_registers());
  EXPECT_EQ(d->set_trigger_source(k_source_external), ZYRAERR_CAMERAWRITEFAIL);
  EXPECT_EQ(d->m_lastOk, 0);
}

TEST_F(dictionary, each_model_starts_with_its_own_writes_after_the_common_ones) {
  // Every model sends these nine first, in this order.
  const strings common{"isR000500", "isR000600", "isR000800",   "isR000B02",  "isR001800",
                       "isR001900", "isR001C01", "isR00400000", "isR00500008"};
  struct row {
    const char* model;
    strings own;
  };
  // The order inside a row counts as well: Z50201-10C writes 0x0082 before 0x0084, the others that
  // have the pair do the reverse. The exposure count starts at 0x1066 = 4198 in four models, and
  // at 0x0BF7 = 3063 in the Z50191-10C, which has its own registers for it.
  for (const row& r : {
           row{"Z50201-10C",
               {"isR000A00", "isR001400", "isR001F00", "isR008004", "isR00810F", "isR015A00", "isR015C0000",
                "isR00826610", "isR00840000", "isR008703"}},
           row{"Z50191-40C",
               {"isR000A00", "isR001400", "isR001F00", "isR008004", "isR015A00", "isR015C0000", "isR00810F",
                "isR00840000", "isR00826610", "isR008700", "isR008832", "isR008932"}},
           row{"Z50191-30C",
               {"isR000A00", "isR001400", "isR001F00", "isR008004", "isR015A00", "isR015C0000", "isR00810F",
                "isR00840000", "isR00826610", "isR008700", "isR008832", "isR008932"}},
           row{"Z50191-20C",
               {"isR000A00", "isR001302", "isR001400", "isR008000", "isR00810F", "isR00840000", "isR00826610",
                "isR008700", "isR008832", "isR008932", "isR008A00", "isR008B32", "isR008C32"}},
           row{"Z50191-10C",
               {"isR000A00", "isR01410F", "isR014000", "isR014400", "isR0142F70B", "isR003602", "isR003726"}},
       }) {
    camera.log.clear();
    // Uses open() and not started(), which would clear the very commands compared here.
    std::unique_ptr<COMMANDS_Z50191> d = camera.open(r.model);
    EXPECT_TRUE(d->init_registers()) << r.model;
    strings expected = common;
    expected.insert(expected.end(), r.own.begin(), r.own.end());
    EXPECT_EQ(camera.log, expected) << r.model;
    EXPECT_TRUE(d->in_count_mode()) << r.model;
  }
}

TEST_F(dictionary, a_refused_start_write_does_not_stop_the_rest) {
  camera.answer = [](const std::string& command) {
    return std::optional<std::string>{command == "isR000B02" ? "x" : "OK"};
  };
  std::unique_ptr<COMMANDS_Z50191> d = camera.open("Z50201-10C");
  // The result is still true although one write was refused, so it does not tell whether every
  // register took its value.
  EXPECT_TRUE(d->init_registers());
  // Nine common writes and ten of the model's own, the refused one included.
  EXPECT_EQ(camera.log.size(), 19u);
  // The refused command carried 2 for this register, so the entry stays at 0.
  EXPECT_EQ(d->written(d43reg::pixel_depth), 0);
}

TEST_F(dictionary, the_contrast_gain_lives_in_the_register_the_model_selects) {
  std::unique_ptr<COMMANDS_Z50191> z50201 = camera.started("Z50201-10C");
  // The start write put 3 into 0x0087. With codes 0.2 apart from 1.0 that is 1 + 3 * 0.2 = 1.6,
  // and 1.2 below becomes code 1.
  EXPECT_DOUBLE_EQ(z50201->gain_of_code(z50201->get_gain_code()), 1.6);
  EXPECT_TRUE(z50201->set_gain(1.2));
  EXPECT_EQ(camera.log, (strings{"isR008701"}));
  std::unique_ptr<COMMANDS_Z50191> z40 = camera.started("Z50191-40C");
  // The gain select starts at 1, so register 0x0088 applies. Its start code 0x32 is 50, and 1 + 50
  // / 4 = 13.5.
  EXPECT_DOUBLE_EQ(z40->gain_of_code(z40->get_gain_code()), 13.5);
  EXPECT_TRUE(z40->set_gain(2.0));
  // With the select at 0 the gain moves to 0x0087, where 3.0 is code 8. Reading the gain back
  // follows the same choice.
  ASSERT_TRUE(z40->write(d43reg::gain_select, 0));
  EXPECT_TRUE(z40->set_gain(3.0));
  EXPECT_EQ(camera.log, (strings{"isR008804", "isR001C00", "isR008708"}));
  EXPECT_DOUBLE_EQ(z40->gain_of_code(z40->get_gain_code()), 3.0);

  std::unique_ptr<COMMANDS_Z50191> z20 = camera.started("Z50191-20C");
  // On this model the readout speed picks the register as well: the same gain of 1.5, code 2, goes
  // to 0x008B at speed code 1 and to 0x008C at 2.
  ASSERT_TRUE(z20->write(d43reg::readout_speed, 1));
  EXPECT_TRUE(z20->set_gain(1.5));
  ASSERT_TRUE(z20->write(d43reg::readout_speed, 2));
  EXPECT_TRUE(z20->set_gain(1.5));
  EXPECT_EQ(camera.log, (strings{"isR001301", "isR008B02", "isR001302", "isR008C02"}));

  // The Z50191-10C asks for its gain select before it chooses the register.
  std::unique_ptr<COMMANDS_Z50191> z10 = camera.started("Z50191-10C");
  // The select was started as 1. The camera's answer of 0 replaces that entry and sends the gain
  // to 0x0036.
  camera.readReplies = {{"igR001C", "AR00"}};
  EXPECT_TRUE(z10->set_gain(1.25));
  EXPECT_EQ(camera.log, (strings{"igR001C", "isR003601"}));
  EXPECT_EQ(z10->written(d43reg::gain_select), 0);
  EXPECT_DOUBLE_EQ(z10->get_gain_step(), 0.5);
  EXPECT_DOUBLE_EQ(z50201->get_gain_step(), 0.2);
  EXPECT_EQ(z40->get_gain_table().size(), 26u);
}

TEST_F(dictionary, the_format_follows_pixel_depth_and_line_time) {
  std::unique_ptr<COMMANDS_Z50191> z30 = camera.started("Z50191-30C");
  EXPECT_EQ(z30->get_pixelformat().code, 0x40000Cu);
  ASSERT_TRUE(z30->write(d43reg::line_time_select, 1));
  ASSERT_TRUE(z30->write(d43reg::pixel_depth, 0));
  EXPECT_EQ(z30->get_pixelformat().code, 0x200008u);
  std::unique_ptr<COMMANDS_Z50191> z50201 = camera.started("Z50201-10C");
  // Both models start with pixel depth 2 and yet report different codes, so the format depends on
  // the model and not on the registers alone.
  EXPECT_EQ(z50201->get_pixelformat().code, 0x20000Cu);
}

TEST_F(dictionary, the_region_follows_the_vertical_subarray) {
  std::unique_ptr<COMMANDS_Z50191> d = camera.started("Z50191-40C");
  EXPECT_EQ(d->get_region(), (camera_region{.x = 0, .y = 0, .width = 2048, .height = 2048}));
  ASSERT_TRUE(d->write(d43reg::subarray_start, 100));
  ASSERT_TRUE(d->write(d43reg::subarray_lines, 200));
  // Start and line count are stored but have no effect until vertical_subarray is 1, so they can
  // be written before the region is switched on.
  EXPECT_EQ(d->get_region().height, 2048);
  ASSERT_TRUE(d->write(d43reg::vertical_subarray, 1));
  EXPECT_EQ(d->get_region(), (camera_region{.x = 0, .y = 100, .width = 2048, .height = 200}));
  const subarraylimits limits = d->get_region_limits();
  // 2048 lines less the smallest height of 4. The width has no freedom: its minimum is the full
  // 2048 and the position step is 0.
  EXPECT_EQ(limits.v_position.max, 2044);
  EXPECT_EQ(limits.v_size.min, 4);
  EXPECT_EQ(limits.h_size.min, 2048);
  EXPECT_EQ(limits.h_position.step, 0);
}

TEST_F(dictionary, binning_speed_and_acquisition_are_features_of_some_models) {
  std::unique_ptr<COMMANDS_Z50191> z20 = camera.started("Z50191-20C");
  // A factor of 3 is not refused; it is written as code 0, the same as a factor of 1 on the
  // Z50201-10C further down.
  for (const auto& [binning, code] :
       {std::pair{2, "isR001F09"}, std::pair{4, "isR001F0B"}, std::pair{3, "isR001F00"}}) {
    EXPECT_EQ(z20->set_binning(binning), ZYRA_OK);
    EXPECT_EQ(camera.log.back(), code);
  }
  // set_speed_code takes the register code, where 3 is out of range. set_readout_speed takes the
  // speed itself, where 3 becomes code 2 and an unknown 7 falls back to code 0.
  EXPECT_EQ(z20->set_speed_code(3), ZYRAERR_OUTOFRANGE);
  EXPECT_EQ(z20->set_readout_speed(3), ZYRA_OK);
  EXPECT_EQ(camera.log.back(), "isR001302");
  int32_t speed = 0;
  EXPECT_EQ(z20->get_readout_speed(true, speed), ZYRA_OK);
  EXPECT_EQ(speed, 3);
  EXPECT_EQ(z20->set_readout_speed(7), ZYRA_OK);
  EXPECT_EQ(camera.log.back(), "isR001300");
  uint32_t attribute = 0;
  EXPECT_EQ(z20->get_readout_speed_attr(attribute), ZYRA_OK);
  EXPECT_EQ(attribute, 0x32000u);

  EXPECT_FALSE(z20->is_acquiring());
  EXPECT_EQ(z20->start_acquisition(), ZYRA_OK);
  EXPECT_TRUE(z20->is_acquiring());
  camera.answer = [](const std::string&) { return std::optional<std::string>{"x"}; };
  EXPECT_EQ(z20->set_binning(2), ZYRAERR_INVALIDVALUE);
  // The stop is refused by the camera, so the dictionary goes on reporting an acquisition until a
  // later stop is accepted.
  z20->stop_acquisition();
  EXPECT_TRUE(z20->is_acquiring());
  camera.answer = [](const std::string&) { return std::optional<std::string>{"OK"}; };
  z20->stop_acquisition();
  EXPECT_FALSE(z20->is_acquiring());
  camera.answer = [](const std::string&) { return std::optional<std::string>{"x"}; };
  // A refused start leaves the state off, and it reports a write failure where a refused binning
  // reports an invalid value.
  EXPECT_EQ(z20->start_acquisition(), ZYRAERR_CAMERAWRITEFAIL);
  EXPECT_FALSE(z20->is_acquiring());

  // Restored before the next model starts, because its start writes go through this same camera.
  camera.answer = [](const std::string&) { return std::optional<std::string>{"OK"}; };
  std::unique_ptr<COMMANDS_Z50191> z10 = camera.started("Z50191-10C");
  EXPECT_EQ(z10->set_binning(2), ZYRAERR_NOTSUPPORT);
  EXPECT_EQ(z10->set_speed_code(1), ZYRAERR_NOTWRITABLE);
  EXPECT_EQ(z10->set_readout_speed(2), ZYRAERR_NOTSUPPORT);
  EXPECT_EQ(z10->get_readout_speed(true, speed), ZYRAERR_NOTSUPPORT);
  // This model starts and stops by changing its state alone, which is why the log is still empty
  // below.
  EXPECT_EQ(z10->start_acquisition(), ZYRA_OK);
  z10->stop_acquisition();
  EXPECT_FALSE(z10->is_acquiring());
  EXPECT_TRUE(camera.log.empty());

  std::unique_ptr<COMMANDS_Z50191> z50201 = camera.started("Z50201-10C");
  EXPECT_FALSE(z50201->has_binning());
  EXPECT_TRUE(z50201->has_start_trigger());
  EXPECT_EQ(z50201->get_subarray_caps(), (std::array<bool, 4>{true, false, true, true}));
  // The factor 1 is accepted and written although has_binning() is false.
  EXPECT_EQ(z50201->set_binning(1), ZYRA_OK);
  EXPECT_EQ(camera.log.back(), "isR001F00");
}

}  // namespace
}  // namespace zyra
