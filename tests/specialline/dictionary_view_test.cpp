// The register dictionary cameras' view on the simulated camera: the model it opens for, the start
// values it programs, and how trigger, exposure, gain, speed, binning and the vertical window turn
// into register writes, with what a refusal leaves behind.
#include "specialline/dictionary_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "serial_camera_grabber.h"
#include "sim/cameras/special_dictionary_camera.h"
#include "viewcore/property_ids.h"
#include "zyra/bridge.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

using sim::dictionary_camera_fault;
using lines = std::vector<std::string>;

// Every test opens its own view on a simulated camera of the chosen model. heard() hands over the
// register writes since its last call and empties the log, so a bare heard() in a test drops what
// came before the step under test.
class dictionary_view : public test::serial_view_test<sim::special_dictionary_camera, viewdept43> {
 protected:
  // The model name serves twice: it picks the simulated camera and is the text the view is created
  // from. The lookup result is dereferenced at once, so the name must be one the simulator knows.
  void open(std::string_view model) {
    open_with(*sim::find_dictionary_camera_model(model), model,
              [](grabbase3* grabber, std::string_view text) { return viewdept43_create(grabber, text); });
  }
};

// The name has to match as a whole: an unknown number and a trailing letter are both refused,
// while a trailing carriage return is accepted and does not show in the model name. Without a
// grabber there is no view either.
TEST(dictionary_view_create, takes_only_the_five_models) {
  test::scripted_grabber grabber;
  EXPECT_EQ(viewdept43_create(nullptr, "Z50191-10C"), nullptr);
  EXPECT_EQ(viewdept43_create(&grabber, "Z50191-50C"), nullptr);
  EXPECT_EQ(viewdept43_create(&grabber, "Z50191-10CX"), nullptr);
  const std::unique_ptr<viewdept43> view = viewdept43_create(&grabber, "Z50191-40C\r");
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(std::string(view->dictionary()->model().model), "Z50191-40C");
  EXPECT_STREQ(view->m_textCameraVersion, "0.1");
  EXPECT_STREQ(view->m_textVendor, "Vantrel");
  // Creating the view sends nothing; the start values go out when it is opened.
  EXPECT_TRUE(grabber.serial_sent().empty());
}

TEST_F(dictionary_view, opening_writes_the_start_values_and_shows_the_full_sensor) {
  open("Z50191-20C");
  // A write is "isR", four hex digits of address, then the value with its low byte first. So
  // isR00500008 puts 0x0800, 2048 lines, in 0050, and isR00826610 puts 0x1066 = 4198 in 0082,
  // which stands for 4199 exposure counts. The order is part of the check.
  EXPECT_EQ(heard(), (lines{"isR000500", "isR000600",   "isR000800",   "isR000B02",   "isR001800", "isR001900",
                            "isR001C01", "isR00400000", "isR00500008", "isR000A00",   "isR001302", "isR001400",
                            "isR008000", "isR00810F",   "isR00840000", "isR00826610", "isR008700", "isR008832",
                            "isR008932", "isR008A00",   "isR008B32",   "isR008C32"}));
  frame_is(2048, 2048);
  EXPECT_EQ(value(prop_id::image_rowbytes), 4096) << "12 bits in two bytes";
  EXPECT_EQ(value(prop_id::bit_per_channel), 12);
  // The property counts speeds from 1 and register 0013 from 0.
  EXPECT_EQ(value(prop_id::readout_speed), 3) << "code 2";
  EXPECT_STREQ(m_view->m_textCameraId, "COM3");
  EXPECT_DOUBLE_EQ(value(prop_id::contrast_gain), 13.5) << "code 50 in 008C, the gain of speed code 2";
}

TEST_F(dictionary_view, the_gain_after_the_start_values_is_the_selected_register_s) {
  open("Z50201-10C");
  EXPECT_DOUBLE_EQ(value(prop_id::contrast_gain), 1.6);
  EXPECT_EQ(value(prop_id::binning), 1);
  EXPECT_NE(set(prop_id::binning, 2), ZYRA_OK) << "this model does not bin";
  // Drops the start values and whatever the refused binning may have logged, so that only the gain
  // write is compared.
  heard();
  EXPECT_EQ(set(prop_id::contrast_gain, 1.2), ZYRA_OK);
  // On this model a gain is picked by a code in 0087 and not set as a level of its own: 1.2 is
  // code 1.
  EXPECT_EQ(heard(), lines{"isR008701"});
}

TEST_F(dictionary_view, exposure_goes_out_as_counts_and_grid_points_round_to_themselves) {
  open("Z50191-30C");
  // An exposure on this model is count * unit + offset, so both numbers must match the model
  // opened above.
  const double unit = 10.769e-6;
  const double offset = 7.731e-6;
  heard();
  EXPECT_EQ(set(prop_id::exposure_time, 1000 * unit + offset), ZYRA_OK);
  // 999 is 0x03E7, written low byte first as E703; the upper half in 0084 is zero.
  EXPECT_EQ(heard(), (lines{"isR00840000", "isR0082E703"})) << "count 1000 held as 999, the high word first";
  // The ends matter here: count 1 is held as 0, and 65536 is held as 65535, the last value that
  // leaves the high word at zero. The query rounds t in place, so a time already on the grid must
  // come back unchanged and not slip to the count below.
  for (int32_t count : {1, 2, 49, 1000, 65536}) {
    double t = count * unit + offset;
    const double before = t;
    ASSERT_TRUE(m_view->query_propertyvalue(m_view->m_properties.device(prop_index::exposure_time), t, 0).succeeded());
    EXPECT_DOUBLE_EQ(t, before) << count;
  }
  EXPECT_EQ(set(prop_id::trigger_source, propvalue::trigger_source::external), ZYRA_OK);
  // Drops the writes of the trigger change, so that the empty log below speaks of the exposure
  // alone.
  heard();
  EXPECT_EQ(set(prop_id::exposure_time, 2000 * unit + offset), ZYRA_OK) << "the trigger times the exposure";
  EXPECT_TRUE(heard().empty());
}

TEST_F(dictionary_view, trigger_settings_write_their_sequences) {
  open("Z50191-30C");
  heard();
  struct step {
    uint32_t id;
    int32_t value;
    lines sent;
  };
  // The rows are one run, each starting from the state the row before left. That is why the change
  // to the software source repeats 04 in 0080: the start mode of the previous row still holds. The
  // last row asks for the source already set and sends nothing.
  const step steps[] = {
      {prop_id::trigger_source,
       propvalue::trigger_source::external,
       {"isR000601", "isR008001", "isR015C0100", "isR008001"}},
      {prop_id::trigger_active, propvalue::trigger_active::level, {"isR008002"}},
      {prop_id::trigger_polarity, propvalue::trigger_polarity::negative, {"isR000501"}},
      {prop_id::trigger_global_exposure, propvalue::trigger_global_exposure::global_reset, {"isR001901"}},
      {prop_id::trigger_mode, propvalue::trigger_mode::start, {"isR008004", "isR015C0000"}},
      {prop_id::trigger_source, propvalue::trigger_source::software, {"isR000600", "isR008004", "isR015C0000"}},
      {prop_id::trigger_source, propvalue::trigger_source::software, {}},
  };
  for (const step& s : steps) {
    EXPECT_EQ(set(s.id, s.value), ZYRA_OK) << std::hex << s.id << " " << s.value;
    EXPECT_EQ(heard(), s.sent) << std::hex << s.id << " " << s.value;
  }
}

TEST_F(dictionary_view, a_refused_trigger_write_keeps_the_trigger_as_it_was) {
  open("Z50191-30C");
  // The text matches the beginning of a request. 015C is the third of the four writes for an
  // external trigger, so 0006 and 0080 have already been sent when the refusal comes.
  m_grabber->camera.inject_on("isR015C", dictionary_camera_fault::refused);
  EXPECT_EQ(set(prop_id::trigger_source, propvalue::trigger_source::external), ZYRAERR_CAMERAWRITEFAIL);
  EXPECT_EQ(value(prop_id::trigger_source), propvalue::trigger_source::internal);
  // The property and the dictionary's own field are checked separately, because both have to stay
  // on the internal source after the refusal.
  EXPECT_EQ(m_view->dictionary()->m_triggerSource, k_source_internal);
}

// The camera reads out the lines of its window; a window past the sensor is refused unsent.
TEST_F(dictionary_view, the_vertical_window_follows_the_subarray) {
  open("Z50191-30C");
  heard();
  EXPECT_EQ(set(prop_id::subarray_vpos, 1000), ZYRA_OK);
  EXPECT_EQ(set(prop_id::subarray_vsize, 2000), ZYRA_OK);
  // 1000 is 0x03E8 and 2000 is 0x07D0. Start and length go to the camera even while the subarray
  // is off, and they are not yet checked against each other.
  EXPECT_EQ(heard(), (lines{"isR0040E803", "isR0050D007"}));
  // Turning the subarray on makes the check: 1000 + 2000 = 3000 lines is more than the sensor's
  // 2048. With a length of 512 the window ends at 1512 and fits.
  EXPECT_EQ(set(prop_id::subarray_mode, propvalue::off_on::on), ZYRAERR_INVALIDSUBARRAY);
  EXPECT_TRUE(heard().empty());
  EXPECT_EQ(set(prop_id::subarray_vsize, 512), ZYRA_OK);
  heard();
  EXPECT_EQ(set(prop_id::subarray_mode, propvalue::off_on::on), ZYRA_OK);
  EXPECT_EQ(heard(), lines{"isR000801"});
  frame_is(2048, 512);
  EXPECT_EQ(m_grabber->camera.frame().firstLine, 1000);
  EXPECT_EQ(set(prop_id::subarray_vpos, 96), ZYRA_OK);
  EXPECT_EQ(heard(), lines{"isR00406000"});
  frame_is(2048, 512);
  EXPECT_EQ(set(prop_id::subarray_mode, propvalue::off_on::off), ZYRA_OK);
  // Only the mode register is written; start and length keep their values for the next time the
  // subarray is turned on.
  EXPECT_EQ(heard(), lines{"isR000800"});
  frame_is(2048, 2048);

  m_grabber->camera.inject_on("isR0050", dictionary_camera_fault::refused);
  EXPECT_EQ(set(prop_id::subarray_vsize, 256), ZYRAERR_CAMERAWRITEFAIL);
  EXPECT_EQ(value(prop_id::subarray_vsize), 512);
}

TEST_F(dictionary_view, binning_divides_the_image_and_a_refused_binning_keeps_it) {
  open("Z50191-30C");
  heard();
  EXPECT_EQ(set(prop_id::binning, 2), ZYRA_OK);
  // Register 001F takes a code and not the factor: 09 is binning 2, which halves 2048 to 1024 on
  // both axes.
  EXPECT_EQ(heard(), lines{"isR001F09"});
  frame_is(1024, 1024);
  m_grabber->camera.inject_on("isR001F", dictionary_camera_fault::refused);
  // A refused binning answers an invalid value, unlike a refused trigger or window write, which
  // answers a failed camera write.
  EXPECT_EQ(set(prop_id::binning, 4), ZYRAERR_INVALIDVALUE);
  EXPECT_EQ(value(prop_id::binning), 2);
  frame_is(1024, 1024);
}

TEST_F(dictionary_view, readout_speed_rewrites_the_exposure_in_the_new_unit) {
  open("Z50191-20C");
  heard();
  EXPECT_EQ(set(prop_id::readout_speed, 2), ZYRA_OK);
  // 4199 counts of 12.381 us and 6.3 us are 6616 counts of 7.857 us and 5.5 us, held as 6615.
  EXPECT_EQ(heard(), (lines{"isR001301", "isR00840000", "isR0082D719"}));
  EXPECT_EQ(value(prop_id::readout_speed), 2);
  // The old exposure is 51.994 ms, or 6616.85 counts in the new unit. The count goes down to 6616,
  // so the exposure ends slightly shorter, at 51.987 ms.
  EXPECT_NEAR(value(prop_id::exposure_time), 6616 * 7.857e-6 + 5.5e-6, 1e-12);
}

TEST_F(dictionary_view, temperature_and_connection_are_read_when_asked) {
  open("Z50191-10C");
  // Codes up to 150 are degrees as they stand; from 151 on, 256 is taken off: 151 - 256 = -105 and
  // 255 - 256 = -1.
  for (const auto& [code, degrees] : {std::pair{150, 150.0}, std::pair{151, -105.0}, std::pair{255, -1.0}}) {
    m_grabber->camera.set_value(0x002E, code);
    EXPECT_EQ(value(prop_id::sensor_temperature), degrees) << code;
  }
  EXPECT_EQ(value(prop_id::system_alive), propvalue::system_alive::online);
  m_grabber->camera.inject_always(dictionary_camera_fault::silence);
  // The -1 is the reading of code 255 from the last row. This read must come before the connection
  // check below, which reports how the last transaction went.
  EXPECT_EQ(value(prop_id::sensor_temperature), -1) << "a failed read keeps the last";
  EXPECT_EQ(value(prop_id::system_alive), propvalue::system_alive::offline) << "the last transaction failed";
}

TEST_F(dictionary_view, a_capture_start_runs_the_camera_and_fires_one_trigger) {
  open("Z50191-30C");
  heard();
  ASSERT_EQ(m_view->start_capture_hook(1).code(), ZYRA_OK);
  EXPECT_EQ(heard(), lines{"isR015A01"});
  EXPECT_EQ(m_grabber->count(GRABREQ_FIRE_TRIGGER), 1);
  ASSERT_EQ(m_view->stop_capture_hook(0).code(), ZYRA_OK);
  EXPECT_EQ(heard(), lines{"isR015A00"});
  // The value is part of the text to match, so the start write is refused and a stop, which ends
  // in 00, would not be.
  m_grabber->camera.inject_on("isR015A01", dictionary_camera_fault::refused);
  EXPECT_EQ(m_view->start_capture_hook(1).code(), ZYRAERR_CAMERAWRITEFAIL);
}

TEST_F(dictionary_view, host_texts_reach_the_camera_or_the_grabber) {
  open("Z50191-10C");
  std::array<char, 64> reply{};
  ASSERT_EQ(m_view->exec_textcommand("igR002E", reply.data(), reply.size()).code(), ZYRA_OK);
  // The camera's answer is passed on as it is, here 0x1E.
  EXPECT_STREQ(reply.data(), "AR1E");
  ASSERT_EQ(m_view->exec_textcommand("PHX_Gain -0x10", reply.data(), reply.size()).code(), ZYRA_OK);
  EXPECT_EQ(m_grabber->params["PHX_Gain"], -16);
  // A bad number for a grabber parameter still counts as a handled command: the call succeeds and
  // the error is in the reply text. A silent camera, below, makes the call itself fail.
  ASSERT_EQ(m_view->exec_textcommand("PHX_Gain x1", reply.data(), reply.size()).code(), ZYRA_OK);
  EXPECT_STREQ(reply.data(), "E5\r");
  m_grabber->camera.inject_always(dictionary_camera_fault::silence);
  EXPECT_EQ(m_view->exec_textcommand("igR002E", reply.data(), reply.size()).code(), ZYRAERR_CAMERAREADFAIL);
}

}  // namespace
}  // namespace zyra
