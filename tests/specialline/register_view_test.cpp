// The register line camera's view on the simulated camera: identification and the open sequence
// with the cameras it must refuse, the register writes of its settings, the retried faults of the
// protocol, and the calibrations the camera runs itself.
#include "specialline/register_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/registry.h"
#include "platform/registry.h"
#include "serial_camera_grabber.h"
#include "sim/cameras/special_register_camera.h"
#include "viewcore/property_ids.h"
#include "viewcore/view_callback.h"
#include "zyra/bridge.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

using sim::register_camera_fault;
using lines = std::vector<std::string>;
using register_grabber = test::serial_camera_grabber<sim::special_register_camera>;

// Rows are picked by position, so the constants below must follow the order of the simulator's
// table.
const sim::register_camera_model& model_at(std::size_t row) { return sim::register_camera_models()[row]; }
constexpr std::size_t k_one_unit = 0;
constexpr std::size_t k_three_units = 1;
constexpr std::size_t k_area = 2;
constexpr std::size_t k_second_group_only = 3;

class register_view : public test::serial_view_test<sim::special_register_camera, viewdept46> {
 protected:
  void open(std::size_t row) {
    // The last argument is false because the factory already talks to the camera, so its log is
    // not empty when the view opens.
    open_with(
        model_at(row), "", [](grabbase3* grabber, std::string_view) { return viewdept46::create(nullptr, grabber); },
        false);
  }
  // Waits until the calibration thread has wound up.
  bool calibration_ends() {
    // Gives up after 2000 sleeps of at least 1 ms each, so a calibration that does not end fails
    // the caller's assertion instead of hanging the test.
    for (int i = 0; i < 2000 && m_view->is_capturing(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return !m_view->is_capturing();
  }
  // The view reports an event once the capture has stopped, on the worker's thread: wait for it.
  int32_t last_event_after_stop(int32_t expected) {
    for (int i = 0; i < 2000 && m_owner.lastViewEvent.load() != expected; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Also after the time runs out this returns the event last seen, so the caller's comparison
    // prints the wrong event.
    return m_owner.lastViewEvent.load();
  }
  // Looks into the simulated camera directly, not over the serial line, so the look adds nothing
  // to what heard() returns.
  uint32_t reg(uint32_t address, uint32_t element = 0) { return m_grabber->camera.value(address, element); }
};

// The ways a camera can fail its open: each gives no view, and nothing keeps running.
TEST(register_view_create, refuses_cameras_it_cannot_open) {
  struct fault_case {
    const char* what;
    void (*spoil)(sim::special_register_camera&);
  };
  // The last case names just the beginning of a request: 0001 for the first unit, then a read in
  // the range 0x90000 to 0x900ff, which takes in that unit's temperature register.
  const fault_case cases[] = {
      {"never ready", [](sim::special_register_camera& c) { c.never_ready(); }},
      {"more than 256 units", [](sim::special_register_camera& c) { c.set_value(0x80008, 100000); }},
      {"no clock", [](sim::special_register_camera& c) { c.set_value(0x30108, 0); }},
      {"no temperature",
       [](sim::special_register_camera& c) { c.inject_on("0001800900", register_camera_fault::silence); }},
  };
  for (const fault_case& c : cases) {
    register_grabber grabber(model_at(k_one_unit));
    // The camera is changed before create runs, because the factory itself does the identification
    // that has to fail.
    c.spoil(grabber.camera);
    EXPECT_EQ(viewdept46::create(nullptr, &grabber), nullptr) << c.what;
  }
  register_grabber other(model_at(k_one_unit));
  other.camera.inject_on("?CAI T", register_camera_fault::silence);
  EXPECT_EQ(viewdept46::create(nullptr, &other), nullptr) << "silent, and no registry model";
  // The silent model query is sent once and nothing follows it: with no model to go by, no
  // register is touched.
  EXPECT_EQ(other.camera.log(), lines{"?CAI T"});
}

// A camera silent to the model query is taken by the channel key's model, without a version.
TEST(register_view_create, takes_the_model_from_the_channel_key_when_the_camera_is_silent) {
  const std::string subkey = "Software\\Zyra\\special50171";
  ASSERT_TRUE(platform::registry_key::create(platform::registry_root::local_machine, subkey.c_str()).is_open());
  const std::string key = "HKLM\\" + subkey;
  qRegistry registry(key.c_str());
  registry.set_string(nullptr, "device.model", "Z50171");
  register_grabber grabber(model_at(k_one_unit));
  grabber.camera.inject_on("?CAI T", register_camera_fault::silence);
  const std::unique_ptr<viewdept46> view = viewdept46::create(key.c_str(), &grabber);
  ASSERT_NE(view, nullptr);
  EXPECT_STREQ(view->m_textCameraVersion, "");
  // The registry supplies only Z50171. The rest of the text comes from the camera's units, as just
  // the model query is silenced and the registers still answer.
  EXPECT_STREQ(view->m_textModel, "Z50171 with LINE-A");
  registry.set_string(nullptr, "device.model", "Z50171-01");
  register_grabber other(model_at(k_one_unit));
  other.camera.inject_on("?CAI T", register_camera_fault::silence);
  EXPECT_EQ(viewdept46::create(key.c_str(), &other), nullptr) << "the model table's pattern has no wildcard";
}

TEST_F(register_view, opens_with_its_units_identity_and_limits) {
  open(k_three_units);
  // heard() moves its mark to the end of the log, so the lines are taken once and kept for all the
  // checks below.
  const lines log = heard();
  ASSERT_GE(log.size(), 6u);
  // The third request writes 1 to 0x60004, the capture stop, ahead of the first register read.
  EXPECT_EQ(lines(log.begin(), log.begin() + 3), (lines{"?CAI T", "?VER", "00000006000400000001"}));
  EXPECT_EQ(log[3], "000080010010") << "the camera text, first chunk";
  EXPECT_STREQ(m_view->m_textModel, "Z50171 with LINE-A");
  EXPECT_STREQ(m_view->m_textCameraId, "S/N: 23456789");
  EXPECT_STREQ(m_view->m_textCameraVersion, "1.00");
  EXPECT_EQ(m_view->unit_count(), 3);
  EXPECT_EQ(value(prop_id::number_of_tapcalib), 3);
  // Each group gives 2560 pixels, so 5120 holds only while both components are put out.
  EXPECT_EQ(value(prop_id::image_width), 5120) << "both groups";
  EXPECT_EQ(value(prop_id::image_height), 128) << "one bundle of lines";
  EXPECT_EQ(value(prop_id::sensor_mode), propvalue::sensor_mode::line);
  EXPECT_DOUBLE_EQ(value(prop_id::exposure_time), 100e-6);
  EXPECT_DOUBLE_EQ(value(prop_id::internal_line_interval), 1e-3);
  EXPECT_EQ(value(prop_id::number_of_channel), 2) << "components selectable";
}

// Units of the second group alone: both are counted and named, only that group's own registers
// are read, and its height is the sensor's.
TEST_F(register_view, a_camera_of_second_group_units_reads_only_that_group) {
  open(k_second_group_only);
  const lines log = heard();
  const auto asked = [&log](const char* request) { return std::ranges::count(log, std::string(request)); };
  EXPECT_EQ(m_view->unit_count(), 2);
  EXPECT_STREQ(m_view->m_textModel, "Z50171 with LINE-S");
  // The groups' registers lie 0x100 apart: 0x80100, 0x80104 and 0x8010c here stand against
  // 0x80000, 0x80004 and 0x8000c of the first group. The count of 1 also rules out a repeated
  // read.
  for (const char* second : {"00008008010c", "000080080100", "000080080104"}) EXPECT_EQ(asked(second), 1) << second;
  for (const char* first : {"00008008000c", "000080080000", "000080080004"}) EXPECT_EQ(asked(first), 0) << first;
  EXPECT_EQ(value(prop_id::image_width), 2048);
  EXPECT_EQ(value(prop_id::sensor_mode), propvalue::sensor_mode::line) << "the second group's height is the sensor's";
  EXPECT_EQ(value(prop_id::image_height), 128) << "one bundle of lines";
}

// The one-unit camera has no selectable components: the refresh after the page load passes that
// register by and still reads the unit's gain.
TEST_F(register_view, the_settings_refresh_goes_on_past_a_register_the_camera_lacks) {
  open(k_one_unit);
  const lines log = heard();
  const auto page = std::ranges::find(log, "00000003000000000001");
  ASSERT_NE(page, log.end());
  // The search starts at the page load, the write of 1 to 0x30000, because a gain read before it
  // would not show that the refresh got this far. The leading 0001 is the unit, and 80030300 the
  // read of 0x30300.
  EXPECT_NE(std::find(page, log.end(), "000180030300"), log.end()) << "the unit's gain is read again";
  EXPECT_EQ(value(prop_id::tapcalib_gain), 100) << "the camera's gain";
}

TEST_F(register_view, settings_write_their_registers) {
  open(k_three_units);
  heard();
  struct step {
    uint32_t id;
    double value;
    // The first four digits of a request name the unit. Property ids step by 0x10 per unit, so the
    // gain at + 0x20 belongs to unit 3 and goes out with 0003, to both 0x30300 and 0x30304.
    lines sent;
  };
  // The steps share one view, so order counts. Times go out in clock ticks: 500e-6 s is sent as
  // 0x4e20 = 20000, hence 25 ns a tick. The line period of 1 ms is 40000 ticks, so an exposure of
  // 1 s is cut to 40000 - 20 = 39980 = 0x9c2c. A rate of 2000 lines per second is a period of 500
  // µs, again 0x4e20.
  const step steps[] = {
      {prop_id::exposure_time, 500e-6, {"00000007000000004e20"}},
      {prop_id::exposure_time, 1.0, {"00000007000000009c2c"}},  // cut to the line period less the margin
      {prop_id::trigger_source,
       propvalue::trigger_source::external,
       {"00000005000c00000001", "00000005000000000001"}},  // 0x50014 already 0: unchanged, not sent
      {prop_id::trigger_polarity, propvalue::trigger_polarity::negative, {"00000005000800000000"}},
      {prop_id::tapcalib_gain + 0x20, 200, {"000300030300000000c8", "000300030304000000c8"}},
      {prop_id::internal_line_rate, 2000, {"00000007000400004e20"}},
      {prop_id::output_intensity, propvalue::output_intensity::testpattern, {"00000003020400000001"}},
  };
  for (const step& s : steps) {
    EXPECT_EQ(set(s.id, s.value), ZYRA_OK) << std::hex << s.id;
    EXPECT_EQ(heard(), s.sent) << std::hex << s.id;
  }
  EXPECT_EQ(reg(0x30300, 3), 200u);
  EXPECT_EQ(set(prop_id::sensor_mode_line_bundle_height, 256), ZYRA_OK);
  EXPECT_TRUE(heard().empty()) << "the grabber bundles the lines";
  EXPECT_EQ(value(prop_id::image_height), 256);
  EXPECT_DOUBLE_EQ(value(prop_id::internal_frame_interval), 256 * value(prop_id::internal_line_interval));
  // Offset 0x10 is the second component. With it off the register takes 1, the first group alone.
  EXPECT_EQ(set(prop_id::output_data_component + 0x10, propvalue::off_on::off), ZYRA_OK);
  EXPECT_EQ(heard(), lines{"00000003020800000001"});
  EXPECT_EQ(value(prop_id::image_width), 2560) << "only the first group's components";
  // The first component is now the only one left on, so switching it off is refused: the property
  // keeps its value and nothing is sent.
  EXPECT_EQ(set(prop_id::output_data_component, propvalue::off_on::off), ZYRAERR_INVALIDVALUE);
  EXPECT_EQ(value(prop_id::output_data_component), propvalue::off_on::on);
  EXPECT_TRUE(heard().empty());
}

// The protocol's faults are tried three times; a refusal answers its mask's code.
TEST_F(register_view, faults_are_retried_and_answer_their_codes) {
  open(k_one_unit);
  heard();
  struct fault_case {
    register_camera_fault fault;
    int32_t code;
  };
  const fault_case cases[] = {
      {register_camera_fault::nak_busy, ZYRAERR_BUSY},
      {register_camera_fault::nak_other, ZYRAERR_WRONGHANDSHAKE},
      {register_camera_fault::silence, ZYRAERR_CAMERAREADFAIL},
  };
  // Each round asks for a new exposure, since a value equal to the one held may send nothing and
  // the fault would not be met.
  double exposure = 200e-6;
  for (const fault_case& c : cases) {
    m_grabber->camera.inject_always(c.fault);
    EXPECT_EQ(set(prop_id::exposure_time, exposure), c.code);
    EXPECT_EQ(heard().size(), 3u);
    // The fault stays on until it is cleared here; three failed tries are the whole exchange, with
    // no further request after them.
    m_grabber->camera.inject_always(register_camera_fault::none);
    exposure += 100e-6;
  }
  m_grabber->camera.inject_on("00008005000c", register_camera_fault::lower_case_echo);
  EXPECT_EQ(m_view->d46_refresh_settings().code(), ZYRAERR_WRONGHANDSHAKE) << "an echo in lower case is no answer";
  const lines refreshed = heard();
  // The refresh sends other requests too, so only the failing one is counted: three tries, as for
  // a write.
  EXPECT_EQ(std::count(refreshed.begin(), refreshed.end(), "00008005000c"), 3);
  // 0x9C4 is 2500 hundredths of a degree, and the bit 0x1000000 makes it negative: -25.00. The
  // value is set behind the view's back, so only a new read can show it.
  m_grabber->camera.set_value(0x90000, 0x10009C4, 1);
  EXPECT_DOUBLE_EQ(value(prop_id::diagnostic_temperature), -25.0) << "read again on each read";
}

TEST_F(register_view, an_area_sensor_has_no_line_timing) {
  open(k_area);
  EXPECT_EQ(value(prop_id::sensor_mode), propvalue::sensor_mode::area);
  // The sensor's own four lines, not a bundle of 128 as on the line sensors.
  EXPECT_EQ(value(prop_id::image_height), 4);
  EXPECT_EQ(value(prop_id::image_width), 1024);
  double read = 0;
  // Calls the view directly because value() expects success and would fail the test here.
  EXPECT_FALSE(m_view->prop_getvalue(prop_id::internal_line_interval, read, 0, true).succeeded());
}

// A dark calibration with both corrections on runs with both off and turns both on again once the
// camera confirms; the host's wake-up comes after the outcome is recorded.
TEST_F(register_view, a_dark_calibration_switches_the_corrections_off_and_back_on) {
  open(k_one_unit);
  ASSERT_EQ(m_view->set_subtract(propvalue::off_on::on).code(), ZYRA_OK);
  ASSERT_EQ(m_view->set_shading(propvalue::off_on::on).code(), ZYRA_OK);
  // In this register 2 is the subtraction and 4 the shading, so 6 means both on.
  EXPECT_EQ(reg(0x30200), 0x6u);
  EXPECT_EQ(m_view->set_capturemode(propvalue::capture_mode::dark_calibration).code(), ZYRA_OK);
  heard();
  ASSERT_EQ(m_view->start_capture_hook(0).code(), ZYRA_OK);
  const lines started = heard();
  ASSERT_GE(started.size(), 2u);
  // The corrections must go off before 0x30100 gets its calibration command, or they would still
  // act when the calibration begins. Only the first two requests are compared, as the worker's
  // polls may already follow them.
  EXPECT_EQ(lines(started.begin(), started.begin() + 2), (lines{"00000003020000000000", "00000003010000000002"}));
  EXPECT_TRUE(m_view->is_capturing());
  ASSERT_TRUE(calibration_ends());
  EXPECT_EQ(m_view->m_calibState.load(), static_cast<uint32_t>(calib_state::dark_done));
  EXPECT_EQ(m_view->m_darkCalibDone.load(), 1);
  EXPECT_EQ(reg(0x30200), 0x6u);
  const auto stopped = static_cast<int32_t>(make_view_event(view_event::capture_stopped));
  EXPECT_EQ(last_event_after_stop(stopped), stopped);
}

TEST_F(register_view, a_calibration_left_by_the_host_ends_at_the_next_poll) {
  open(k_one_unit);
  // The camera will not report an end, so only the change of capture mode below can finish the
  // calibration.
  m_grabber->camera.never_confirm();
  ASSERT_EQ(m_view->set_subtract(propvalue::off_on::on).code(), ZYRA_OK);
  ASSERT_EQ(m_view->set_shading(propvalue::off_on::on).code(), ZYRA_OK);
  EXPECT_EQ(m_view->set_capturemode(propvalue::capture_mode::shading_calibration).code(), ZYRA_OK);
  ASSERT_EQ(m_view->start_capture_hook(0).code(), ZYRA_OK);
  EXPECT_EQ(reg(0x30200), 0x2u) << "shading off for its calibration, the subtraction kept";
  // The mode may be changed while the calibration runs, and this is what tells the worker to
  // leave. The state then becomes normal, neither done nor failed.
  EXPECT_EQ(m_view->set_capturemode(propvalue::capture_mode::normal_data).code(), ZYRA_OK);
  ASSERT_TRUE(calibration_ends());
  EXPECT_EQ(m_view->m_calibState.load(), static_cast<uint32_t>(calib_state::normal));
  EXPECT_EQ(reg(0x30200), 0x6u) << "the correction is back on";
}

TEST_F(register_view, closing_during_a_calibration_winds_it_up) {
  open(k_one_unit);
  m_grabber->camera.never_confirm();
  EXPECT_EQ(m_view->set_capturemode(propvalue::capture_mode::dark_calibration).code(), ZYRA_OK);
  ASSERT_EQ(m_view->start_capture_hook(0).code(), ZYRA_OK);
  ASSERT_TRUE(m_view->close(true).succeeded());
  // There is no waiting loop here: the capture must already be over when close returns, and an
  // unconfirmed dark calibration counts as failed.
  EXPECT_FALSE(m_view->is_capturing());
  EXPECT_EQ(m_view->m_calibState.load(), static_cast<uint32_t>(calib_state::dark_failed));
  // TearDown closes any view it still finds, so dropping this one avoids a second close.
  m_view.reset();
}

}  // namespace
}  // namespace zyra
