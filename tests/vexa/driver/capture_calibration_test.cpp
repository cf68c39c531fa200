// A calibration that the VEXA camera runs itself ends as done or failed: by the status the camera
// reports, by a status it cannot give, and by a stop that nothing else would end it with. A frame
// in readout holds a stop only as long as it is told.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "vexa/driver/capture_events.h"
#include "vexa_view_fixture.h"
#include "viewcore/capture_workers.h"

namespace zyra {
namespace {

constexpr uint32_t k_darkRunning = 0x20000002;
constexpr uint32_t k_darkDone = 0x20000004;
constexpr uint32_t k_darkStopped = 0x20000008;
constexpr uint32_t k_darkStartFailed = 0x20000001;
constexpr int32_t k_typeActsBeforeCalibration = 121;

// `lettered`: "BGS" takes a letter ('S' starts, 'A' aborts), else it is sent bare.
sim::vexa_model model_with_status(std::string_view status, bool lettered = true) {
  return {
      .model = "Z6199-04",
      .firmware = "1.00",
      .commands = {
          {.name = "CAI T", .value = "Z6199-04", .readOnly = true},
          {.name = "VER", .value = "1.00", .readOnly = true},
          {.name = "ACT", .value = "S", .kind = sim::vexa_value::letter, .letters = "IS"},
          {.name = "ACN", .value = "1", .kind = sim::vexa_value::integer, .min = 0, .max = 1000},
          {.name = "BGC", .value = "O", .kind = sim::vexa_value::letter, .letters = "OF"},
          lettered
              ? sim::vexa_command_row{.name = "BGS", .value = "F", .kind = sim::vexa_value::letter, .letters = "SAF"}
              : sim::vexa_command_row{.name = "BGS", .kind = sim::vexa_value::parameterless},
          {.name = "BGQ", .value = status, .kind = sim::vexa_value::letter, .readOnly = true}}};
}

const sim::vexa_model& finishing_camera() {
  static const sim::vexa_model model = model_with_status("F");
  return model;
}
const sim::vexa_model& failing_camera() {
  static const sim::vexa_model model = model_with_status("E");
  return model;
}
const sim::vexa_model& calibrating_camera() {
  static const sim::vexa_model model = model_with_status("S");
  return model;
}
const sim::vexa_model& bare_start_camera() {
  static const sim::vexa_model model = model_with_status("F", false);
  return model;
}

struct calibration_fixture : vexa_view_fixture {
  explicit calibration_fixture(const sim::vexa_model& model) : vexa_view_fixture(model) {}

  // An open view in a dark calibration capture of the given kind.
  test_vexa_view& open_view(capture_kind kind) {
    test_vexa_view& v = make_view();
    EXPECT_TRUE(v.init_camera_info(options, identity_of("Z6199-04", k_testType, {}), nullptr));
    vexa_camstate& c = v.camera();
    c.m_cmdACT.allow_letters("IS");
    c.m_cmdACT.set_default('S');
    c.m_cmdACN.set_range(0, 1000, 1, 1);
    c.m_cmdBGC.allow_letters("OF");
    c.m_cmdBGC.set_default('O');
    c.m_cmdBGSChar.allow_letters("SA");
    c.m_cmdBGSChar.m_state.clear(cmd_state::writable);  // a start letter, never synchronised
    c.m_cmdBGS.m_state |= cmd_state::writable;
    c.m_cmdBGQ.allow_letters("FSBE");
    c.m_cmdBGQ.m_state.clear(cmd_state::writable);
    c.m_cmdBGQ.m_state.clear(cmd_state::readable);  // the status is asked only while calibrating
    c.m_captureKind = kind;
    EXPECT_EQ(v.open(nullptr).code(), ZYRA_OK);
    c.m_cmdBGSChar.m_state |= cmd_state::writable;
    c.m_cmdBGQ.m_state |= cmd_state::readable;
    zyra_property* mode = v.m_properties.device(prop_index::capture_mode);
    EXPECT_NE(mode, nullptr);
    mode->set_attribute(prop_attr::readable);
    mode->set_value(propvalue::capture_mode::dark_calibration);
    return v;
  }

  // The calibration state once its watch has wound it up, within a generous bound.
  static uint32_t ended_state(test_vexa_view& v) {
    for (int tries = 0; tries < 500 && v.is_calibration_watched(); ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return v.calibration().state();
  }
};

struct finishing_calibration : calibration_fixture {
  finishing_calibration() : calibration_fixture(finishing_camera()) {}
};
struct failing_calibration : calibration_fixture {
  failing_calibration() : calibration_fixture(failing_camera()) {}
};
struct endless_calibration : calibration_fixture {
  endless_calibration() : calibration_fixture(calibrating_camera()) {}
};
struct counted_calibration : calibration_fixture {
  counted_calibration() : calibration_fixture(bare_start_camera()) {}
};

TEST_F(finishing_calibration, a_camera_that_reports_its_calibration_finished_ends_it_as_done) {
  test_vexa_view& v = open_view(capture_kind::act_first);
  int32_t frames = 1;
  v.setup_captureformat(frames).ignore();  // the grabber view's part needs the image-format group
  ASSERT_EQ(v.start_capture_hook(frames).code(), ZYRA_OK);
  EXPECT_EQ(ended_state(v), k_darkDone);
  EXPECT_EQ(v.m_darkCalibDone.load(), 1);
  EXPECT_FALSE(v.calibration().is_capture_active());
  // Corrections off, the letter start, then the acquisition stop and the subtraction back on.
  EXPECT_EQ(camera.value("BGC"), "O");
  EXPECT_EQ(camera.value("ACT"), "S");
  v.close(false).ignore();
}

TEST_F(failing_calibration, a_camera_that_reports_an_error_ends_its_calibration_as_failed) {
  test_vexa_view& v = open_view(capture_kind::act_first);
  int32_t frames = 1;
  v.setup_captureformat(frames).ignore();
  ASSERT_EQ(v.start_capture_hook(frames).code(), ZYRA_OK);
  EXPECT_EQ(ended_state(v), k_darkStopped);
  EXPECT_EQ(v.m_darkCalibDone.load(), 0);
  EXPECT_EQ(camera.value("BGC"), "O");
  v.close(false).ignore();
}

TEST_F(finishing_calibration, a_camera_that_falls_silent_on_its_status_ends_the_calibration_as_failed) {
  test_vexa_view& v = open_view(capture_kind::act_first);
  int32_t frames = 1;
  v.setup_captureformat(frames).ignore();
  ASSERT_EQ(v.start_capture_hook(frames).code(), ZYRA_OK);
  camera.inject_always(sim::vexa_fault::silence);
  EXPECT_EQ(ended_state(v), k_darkStopped);
  EXPECT_FALSE(v.is_capturing());
  v.close(true).ignore();
}

TEST_F(counted_calibration, a_stop_ends_a_calibration_that_no_status_watch_follows_and_frees_the_waiting_frame) {
  test_vexa_view& v = open_view(capture_kind::sampled_calib);
  int32_t frames = 1;
  v.setup_captureformat(frames).ignore();
  ASSERT_EQ(v.start_capture_hook(frames).code(), ZYRA_OK);
  EXPECT_EQ(v.calibration().state(), k_darkRunning);
  EXPECT_EQ(camera.value("BGC"), "F");
  EXPECT_TRUE(v.calibration().is_capture_active());
  v.stop_capture().ignore();  // the grabber view's part is not looked at
  EXPECT_EQ(v.calibration().state(), k_darkStopped);
  EXPECT_FALSE(v.calibration().is_capture_active());
  EXPECT_EQ(camera.value("BGC"), "O");
  // The calibration frame that waited for the end goes on: the capture is complete.
  EXPECT_EQ(v.process_calibframe(nullptr).code(), calib_capture_complete);
  v.close(false).ignore();
}

TEST_F(counted_calibration, a_refused_calibration_start_is_the_answer_and_switches_the_corrections_back_on) {
  test_vexa_view& v = open_view(capture_kind::sampled_calib);
  int32_t frames = 1;
  v.setup_captureformat(frames).ignore();
  // "BGC F" goes through; "BGS" is refused every time it is tried.
  for (int32_t n = 1; n <= 3; ++n) camera.inject(n, sim::vexa_fault::refused);
  EXPECT_TRUE(v.start_capture_hook(frames).failed());
  EXPECT_EQ(v.calibration().state(), k_darkStartFailed);
  EXPECT_FALSE(v.calibration().is_capture_active());
  EXPECT_EQ(camera.value("BGC"), "O");
  v.close(false).ignore();
}

// Kind 13 calibrates on its bare "BGS" and follows the calibration by its next frame only: the
// capture never counts as a calibration capture, so nothing but the stop would end it.
TEST_F(counted_calibration, a_calibration_that_a_frame_would_end_is_stopped_by_a_stop_before_it) {
  test_vexa_view& v = open_view(capture_kind::bgs_dark_calib);
  int32_t frames = 1;
  v.setup_captureformat(frames).ignore();
  ASSERT_EQ(v.start_capture_hook(frames).code(), ZYRA_OK);
  EXPECT_EQ(v.calibration().state(), k_darkRunning);
  EXPECT_FALSE(v.calibration().is_capture_active());
  v.stop_capture().ignore();
  EXPECT_EQ(v.calibration().state(), k_darkStopped);
  v.close(false).ignore();
}

// A refused bare start is the capture's failure; the stop that follows it ends the calibration.
TEST_F(counted_calibration, a_refused_bare_calibration_start_is_the_answer_and_its_stop_ends_the_calibration) {
  test_vexa_view& v = open_view(capture_kind::bgs_dark_calib);
  int32_t frames = 1;
  v.setup_captureformat(frames).ignore();
  camera.inject_on("BGS", sim::vexa_fault::refused);
  EXPECT_TRUE(v.start_capture_hook(frames).failed());
  v.stop_capture().ignore();
  EXPECT_EQ(v.calibration().state(), k_darkStopped);
  v.close(false).ignore();
}

// Type 121 acquires before its bare start; a refused start is a failed start, so that the stop,
// which stores a calibration it thinks ran, has none.
TEST_F(counted_calibration, a_refused_start_after_the_acquisition_is_a_failed_start_that_the_stop_leaves_alone) {
  test_vexa_view& v = open_view(capture_kind::calib_first);
  vexa_camstate& c = v.camera();
  c.m_typeCode = k_typeActsBeforeCalibration;
  c.m_calibOptionBits.set(calib_option::one_frame_normal);
  int32_t frames = 1;
  v.setup_captureformat(frames).ignore();
  camera.inject_on("BGS", sim::vexa_fault::refused);
  EXPECT_TRUE(v.start_capture_hook(frames).failed());
  EXPECT_FALSE(v.calibration().is_capture_active());
  v.stop_capture().ignore();
  EXPECT_EQ(v.calibration().state(), k_darkStartFailed);
  v.close(false).ignore();
}

// A camera closed while its calibration is watched has the calibration stopped and its correction
// on again.
TEST_F(endless_calibration, a_close_ends_a_watched_calibration_as_stopped_and_switches_the_correction_back_on) {
  test_vexa_view& v = open_view(capture_kind::act_first);
  int32_t frames = 1;
  v.setup_captureformat(frames).ignore();
  ASSERT_EQ(v.start_capture_hook(frames).code(), ZYRA_OK);
  EXPECT_TRUE(v.is_calibration_watched());
  EXPECT_EQ(camera.value("BGC"), "F");
  v.close(false).ignore();
  EXPECT_FALSE(v.is_calibration_watched());
  EXPECT_EQ(v.calibration().state(), k_darkStopped);
  EXPECT_EQ(camera.value("BGC"), "O");
}

// An abort that no status watch sees through still ends the calibration: as stopped.
TEST_F(finishing_calibration, an_aborted_calibration_without_a_status_watch_ends_as_stopped) {
  test_vexa_view& v = open_view(capture_kind::reconfigured_start);
  int32_t frames = 1;
  v.setup_captureformat(frames).ignore();
  v.calibration().set_state(k_darkRunning);
  v.calibration().mark_running(calib_target::dark);
  v.stop_capture().ignore();
  EXPECT_EQ(camera.value("BGS"), "A");
  EXPECT_EQ(v.calibration().state(), k_darkStopped);
  EXPECT_FALSE(v.calibration().is_capture_active());
  v.close(false).ignore();
}

TEST(capture_readout_gate, a_stop_waits_for_a_frame_in_readout_only_as_long_as_it_is_told) {
  readout_gate gate;
  EXPECT_TRUE(gate.wait_idle(std::chrono::milliseconds(0)));
  gate.enter();
  // The transfer never comes: the wait gives up instead of holding the stop.
  EXPECT_FALSE(gate.wait_idle(std::chrono::milliseconds(20)));
  std::thread transfer([&gate] { gate.leave(); });
  EXPECT_TRUE(gate.wait_idle(std::chrono::seconds(10)));
  transfer.join();
  EXPECT_FALSE(gate.in_readout());
}

}  // namespace
}  // namespace zyra
