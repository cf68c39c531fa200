/*
 * Drives the calls that take several registers or depend on each other: exposure, rounding,
 * trigger source, trigger edge or level, and trigger mode. An exposure time is a whole number of
 * timing units plus an offset, and that number is split over a high and a low register. The
 * trigger calls send a fixed run of writes and take over the new state once the run has gone
 * through. Each test compares camera.log in order, so a reordered or extra command fails it, and
 * refuse() breaks a run at a chosen command.
 */
#include <gtest/gtest.h>

#include "dictionary_fixture.h"
#include "specialline/dictionary_models.h"

namespace zyra {
namespace {

using testing_dictionary::dictionary_camera;
using strings = std::vector<std::string>;

constexpr double k_us = 1e-6;

struct dictionary_sequences : ::testing::Test {
  dictionary_camera camera;

  // Answers "x" to one exact command and "OK" to everything else, until camera.answer is set
  // again. The command is captured by value, since the parameter is gone when the answer runs.
  void refuse(const std::string& command) {
    camera.answer = [command](const std::string& sent) {
      return std::optional<std::string>{sent == command ? "x" : "OK"};
    };
  }
};

TEST_F(dictionary_sequences, the_timing_follows_model_line_time_select_and_speed) {
  std::unique_ptr<COMMANDS_Z50191> z20 = camera.started("Z50191-20C");  // starts at speed code 2
  EXPECT_DOUBLE_EQ(z20->get_timing().unit, 12.381 * k_us);
  EXPECT_DOUBLE_EQ(z20->get_timing().lineTime, 6.19 * k_us);
  EXPECT_DOUBLE_EQ(z20->get_timing().shortest(), 12.381 * k_us + 6.3 * k_us);
  // Selecting the other line time doubles both figures: the unit goes from 12.381 to 24.762
  // microseconds and the line time from 6.19 to 12.381.
  ASSERT_TRUE(z20->write(d43reg::line_time_select, 1));
  EXPECT_DOUBLE_EQ(z20->get_timing().unit, 24.762 * k_us);
  EXPECT_DOUBLE_EQ(z20->get_timing().lineTime, 12.381 * k_us);
  ASSERT_TRUE(z20->write(d43reg::readout_speed, 0));
  EXPECT_DOUBLE_EQ(z20->get_timing().unit, 26.667 * k_us);

  std::unique_ptr<COMMANDS_Z50191> z40 = camera.started("Z50191-40C");
  const exposure_timing t = z40->get_timing();
  // The shortest time is one unit plus the offset. The longest is reckoned with 67108864 =
  // 0x4000000 units, one more than the count at which rounding clamps.
  EXPECT_DOUBLE_EQ(t.shortest(), 7.857 * k_us + 5.5 * k_us);
  EXPECT_DOUBLE_EQ(t.longest(), 67108864 * 7.857 * k_us + 5.5 * k_us);
}

TEST_F(dictionary_sequences, exposure_counts_go_to_the_registers_and_come_back) {
  std::unique_ptr<COMMANDS_Z50191> z40 = camera.started("Z50191-40C");
  const exposure_timing t = z40->get_timing();
  // The start count register 4198 stands for 4199 counts; writing that time back sends nothing.
  EXPECT_DOUBLE_EQ(z40->get_exposure(), 4199 * t.unit + t.offset);
  // The registers already hold this count, and set_exposure skips a register whose value does not
  // change.
  EXPECT_EQ(z40->set_exposure(z40->get_exposure()), ZYRA_OK);
  EXPECT_TRUE(camera.log.empty());

  const double seconds = 100000 * t.unit + t.offset;
  EXPECT_EQ(z40->set_exposure(seconds), ZYRA_OK);
  // The high word goes first, ahead of the low one.
  EXPECT_EQ(camera.log, (strings{"isR00840100", "isR00829F86"}));  // 99999: high word 1, low 0x869F
  EXPECT_DOUBLE_EQ(z40->get_exposure(), seconds);

  camera.log.clear();
  // Going back to 4199 counts needs a high word of 0, which is now refused. The low word must then
  // not be sent, or the two registers would hold parts of different times.
  refuse("isR00840000");
  EXPECT_EQ(z40->set_exposure(4199 * t.unit + t.offset), ZYRAERR_INVALIDVALUE);
  EXPECT_EQ(camera.log.size(), 1u);
  EXPECT_DOUBLE_EQ(z40->get_exposure(), seconds);

  // The Z50191-10C's registers hold the count itself.
  std::unique_ptr<COMMANDS_Z50191> z10 = camera.started("Z50191-10C");
  // The refusal set above is still active but harmless here, as this model writes other registers.
  const exposure_timing t10 = z10->get_timing();
  EXPECT_DOUBLE_EQ(z10->get_exposure(), 3063 * t10.unit + t10.offset);
  EXPECT_EQ(z10->set_exposure(3063 * t10.unit + t10.offset), ZYRA_OK);
  EXPECT_TRUE(camera.log.empty());
  EXPECT_EQ(z10->set_exposure(0x12345 * t10.unit + t10.offset), ZYRA_OK);
  // The count 0x12345 is not reduced by one: the high part 01 and the low part 2345, low byte
  // first, go out as they are.
  EXPECT_EQ(camera.log, (strings{"isR014401", "isR01424523"}));
}

TEST_F(dictionary_sequences, every_grid_point_rounds_to_itself) {
  for (const char* model : {"Z50191-10C", "Z50191-20C", "Z50191-30C", "Z50191-40C", "Z50201-10C"}) {
    std::unique_ptr<COMMANDS_Z50191> d = camera.started(model);
    const exposure_timing t = d->get_timing();
    int32_t moved = 0;
    // Comparison is exact on purpose, since a point that shifted by one rounding error could drift
    // when it is read and written repeatedly.
    for (int32_t n = 1; n <= 5000; ++n) {
      double seconds = n * t.unit + t.offset;
      const double grid = seconds;
      // round_exposure changes its argument in place, so the original is kept in grid.
      if (d->round_exposure(seconds, 0).failed() || seconds != grid) ++moved;
      // Written and read back, the point stays where it was.
      ASSERT_EQ(d->set_exposure(grid), ZYRA_OK);
      if (d->get_exposure() != grid) ++moved;
    }
    EXPECT_EQ(moved, 0) << model;
  }
}

TEST_F(dictionary_sequences, rounding_clamps_to_the_counts_and_steps_by_the_option) {
  std::unique_ptr<COMMANDS_Z50191> z40 = camera.started("Z50191-40C");
  const exposure_timing t = z40->get_timing();
  double seconds = 0;
  // Even when the result is out of range, the argument is replaced by the nearest allowed time,
  // here one count.
  EXPECT_EQ(z40->round_exposure(seconds, 0), ZYRAERR_OUTOFRANGE);
  EXPECT_DOUBLE_EQ(seconds, t.unit + t.offset);
  // 0x3FFFFFF is the highest count, so one step up is clamped back to it and reported.
  seconds = 0x3FFFFFF * t.unit + t.offset;
  EXPECT_EQ(z40->round_exposure(seconds, k_round_one_up), ZYRAERR_OUTOFRANGE);
  EXPECT_DOUBLE_EQ(seconds, 0x3FFFFFF * t.unit + t.offset);
  // Halfway between two counts, one up gives 11 and not 12.
  seconds = 10.5 * t.unit + t.offset;
  EXPECT_EQ(z40->round_exposure(seconds, k_round_one_up), ZYRA_OK);
  EXPECT_DOUBLE_EQ(seconds, 11 * t.unit + t.offset);
  seconds = 10 * t.unit + t.offset;
  EXPECT_EQ(z40->round_exposure(seconds, k_round_one_down), ZYRA_OK);
  EXPECT_DOUBLE_EQ(seconds, 9 * t.unit + t.offset);
  // A NaN compares false with any limit, so it needs its own handling to end at the shortest time.
  seconds = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(z40->round_exposure(seconds, 0), ZYRAERR_OUTOFRANGE);
  EXPECT_DOUBLE_EQ(seconds, t.unit + t.offset);

  std::unique_ptr<COMMANDS_Z50191> z50201 = camera.started("Z50201-10C");
  const exposure_timing t2 = z50201->get_timing();
  seconds = 1e9;
  EXPECT_EQ(z50201->round_exposure(seconds, 0), ZYRAERR_OUTOFRANGE);
  EXPECT_DOUBLE_EQ(seconds, 0x4FFFFF * t2.unit + t2.offset);

  // The Z50191-10C reports no clamp.
  std::unique_ptr<COMMANDS_Z50191> z10 = camera.started("Z50191-10C");
  const exposure_timing t10 = z10->get_timing();
  seconds = 1e9;
  // The time is cut to 0xF0000 counts just the same, but the result is success, so a caller has to
  // compare the value to notice.
  EXPECT_EQ(z10->round_exposure(seconds, 0), ZYRA_OK);
  EXPECT_DOUBLE_EQ(seconds, 0xF0000 * t10.unit + t10.offset);
}

TEST_F(dictionary_sequences, outside_count_mode_the_preset_times_are_the_grid) {
  // Set before started(), so the start write to 0x0081 fails and count mode is never entered.
  refuse("isR00810F");
  std::unique_ptr<COMMANDS_Z50191> z40 = camera.started("Z50191-40C");
  ASSERT_FALSE(z40->in_count_mode());
  double seconds = 0.4;
  EXPECT_EQ(z40->round_exposure(seconds, 0), ZYRA_OK);
  EXPECT_DOUBLE_EQ(seconds, 0.5);
  seconds = 0.4;
  // The option steps on from the rounded value: 0.4 first becomes 0.5, and the next preset is 1.0.
  EXPECT_EQ(z40->round_exposure(seconds, k_round_one_up), ZYRA_OK);
  EXPECT_DOUBLE_EQ(seconds, 1.0);
  seconds = 0.00001;
  // No preset lies below 0.000013, so the time is clamped to it and reported.
  EXPECT_EQ(z40->round_exposure(seconds, k_round_one_down), ZYRAERR_OUTOFRANGE);
  EXPECT_DOUBLE_EQ(seconds, 0.000013);
  camera.answer = [](const std::string&) { return std::optional<std::string>{"OK"}; };
  ASSERT_TRUE(z40->write(d43reg::line_time_select, 1));
  seconds = 15;
  EXPECT_EQ(z40->round_exposure(seconds, k_round_one_up), ZYRA_OK);
  EXPECT_DOUBLE_EQ(seconds, 20);
}

TEST_F(dictionary_sequences, the_trigger_source_writes_its_sequence) {
  std::unique_ptr<COMMANDS_Z50191> z40 = camera.started("Z50191-40C");
  // From internal trigger the kind register holds 4: the external trigger starts on the edge.
  EXPECT_EQ(z40->set_trigger_source(k_source_external), ZYRA_OK);
  EXPECT_EQ(z40->get_trigger_source(), k_source_external);
  EXPECT_EQ(z40->set_trigger_active(k_active_level), ZYRA_OK);
  EXPECT_EQ(z40->get_trigger_active(), k_active_level);
  EXPECT_EQ(z40->set_trigger_source(k_source_external), ZYRA_OK);
  EXPECT_EQ(z40->set_trigger_source(k_source_software), ZYRA_OK);
  EXPECT_EQ(z40->set_trigger_active(k_active_edge), ZYRA_OK);  // not external: nothing to do
  // An unknown source is accepted without a command and leaves the software trigger in place.
  EXPECT_EQ(z40->set_trigger_source(5), ZYRA_OK);
  EXPECT_EQ(z40->get_trigger_source(), k_source_software);
  // The second external call writes kind 2, not 1, so the level setting survives. These writes are
  // repeated even when the register already holds the value, unlike the exposure writes.
  EXPECT_EQ(camera.log, (strings{"isR000601", "isR008001", "isR015C0100", "isR008002", "isR000601", "isR008002",
                                 "isR015C0100", "isR000600", "isR008004", "isR015C0100"}));

  std::unique_ptr<COMMANDS_Z50191> z20 = camera.started("Z50191-20C");
  // Here 0x015C is one byte wide, so its value travels as 00 rather than 0000.
  EXPECT_EQ(z20->set_trigger_source(k_source_internal), ZYRA_OK);
  EXPECT_EQ(camera.log, (strings{"isR000600", "isR008004", "isR015C00"}));
}

TEST_F(dictionary_sequences, the_start_mode_holds_the_trigger_enable_off) {
  std::unique_ptr<COMMANDS_Z50191> z30 = camera.started("Z50191-30C");
  EXPECT_EQ(z30->set_trigger_mode(k_mode_start), ZYRA_OK);
  EXPECT_EQ(z30->get_trigger_mode(), k_mode_start);
  EXPECT_EQ(z30->set_trigger_source(k_source_software), ZYRA_OK);
  EXPECT_EQ(z30->set_trigger_source(k_source_external), ZYRA_OK);
  EXPECT_EQ(z30->set_trigger_mode(k_mode_normal), ZYRA_OK);
  EXPECT_EQ(z30->get_trigger_mode(), k_mode_normal);
  // While start mode is on, both source changes write 0 to 0x015C where normal mode writes 1, and
  // the external one leaves out the write to 0x0080.
  EXPECT_EQ(camera.log, (strings{"isR008004", "isR015C0000", "isR000600", "isR008004", "isR015C0000", "isR000601",
                                 "isR015C0000", "isR008001"}));
}

TEST_F(dictionary_sequences, the_z50191_10c_has_only_its_trigger_kind_register) {
  std::unique_ptr<COMMANDS_Z50191> z10 = camera.started("Z50191-10C");
  // Start mode fails before anything is sent, while asking for the normal mode it is already in
  // succeeds just as quietly.
  EXPECT_EQ(z10->set_trigger_mode(k_mode_start), ZYRAERR_CAMERAWRITEFAIL);
  EXPECT_TRUE(camera.log.empty());
  EXPECT_EQ(z10->set_trigger_mode(k_mode_normal), ZYRA_OK);
  EXPECT_TRUE(camera.log.empty());
  EXPECT_EQ(z10->set_trigger_source(k_source_internal), ZYRA_OK);
  EXPECT_EQ(z10->set_trigger_source(k_source_external), ZYRA_OK);
  EXPECT_EQ(z10->set_trigger_active(k_active_level), ZYRA_OK);
  EXPECT_EQ(z10->get_trigger_active(), k_active_level);
  EXPECT_EQ(z10->get_trigger_mode(), k_mode_normal);
  EXPECT_EQ(camera.log, (strings{"isR000600", "isR014000", "isR014001", "isR000601", "isR014001", "isR014002"}));
}

TEST_F(dictionary_sequences, a_refused_write_ends_the_sequence_and_keeps_the_trigger_states) {
  std::unique_ptr<COMMANDS_Z50191> z40 = camera.started("Z50191-40C");
  struct row {
    const char* refused;
    std::size_t sent;
  };
  // Each row refuses a later command of the same run, and sent is its position: nothing follows a
  // refusal. The writes before it have been accepted by then, yet the reported source stays
  // internal, because it changes after the whole run.
  for (const row& r : {row{"isR000601", 1}, row{"isR008001", 2}, row{"isR015C0100", 3}}) {
    camera.log.clear();
    refuse(r.refused);
    EXPECT_EQ(z40->set_trigger_source(k_source_external), ZYRAERR_CAMERAWRITEFAIL) << r.refused;
    EXPECT_EQ(camera.log.size(), r.sent) << r.refused;
    EXPECT_EQ(z40->get_trigger_source(), k_source_internal) << r.refused;
  }
  camera.log.clear();
  refuse("isR015C0000");
  // The first write of this run, to 0x0080, is accepted and the second refused, so the mode must
  // still read normal.
  EXPECT_EQ(z40->set_trigger_mode(k_mode_start), ZYRAERR_CAMERAWRITEFAIL);
  EXPECT_EQ(z40->get_trigger_mode(), k_mode_normal);
  refuse("isR008002");
  // set_trigger_active sends nothing without an external trigger, so the register is set by hand
  // to make sure that the refused command is reached.
  ASSERT_TRUE(z40->write(d43reg::external_trigger, 1));
  EXPECT_EQ(z40->set_trigger_active(k_active_level), ZYRAERR_CAMERAWRITEFAIL);
  EXPECT_EQ(z40->get_trigger_active(), k_active_edge);
}

}  // namespace
}  // namespace zyra
