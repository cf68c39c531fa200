// The camera's own background and shading sampling: what each look at its status makes of the
// state, how a sampling is wound up, and the status waits of its commands.
#include "simpleviews/genicam/calibration.h"

#include <atomic>
#include <thread>

#include "genicam_fixture.h"
#include "simpleviews/genicam/feature_tables.h"
#include "viewcore/property_ids.h"

namespace zyra {
namespace {

// Runs genicam_calibration against a simulated camera, with a fake view recording what the
// calibration asks of it. The tests set the camera's behaviour through m_device, begin a sampling,
// then either poll and finish by hand or leave both to the watching thread. A poll updates the
// state and answers running, ended or failed; finish then restores the corrections and stops
// acquisition. The fake's fields are atomic because the watching thread reaches them while the
// test reads them.
class fake_view final : public calibration_view {
 public:
  std::atomic<int32_t> captureMode{propvalue::capture_mode::dark_calibration};
  std::atomic<bool> calibrating{true};
  std::atomic<uint32_t> restore{0};
  std::atomic<int32_t> rereads{0};
  std::atomic<int32_t> refreshes{0};
  std::atomic<int32_t> stops{0};

  int32_t capture_mode() override { return captureMode; }
  bool is_calibrating() override { return calibrating; }
  void end_calibrating() override { calibrating = false; }
  bool take_restore(calib_restore correction) override {
    const auto bit = static_cast<uint32_t>(correction);
    // fetch_and hands back the old bits while clearing this one, so a correction is granted for
    // restoring once: from 0b11, asking for bit 0b01 gives true and leaves 0b10, and asking again
    // gives false.
    return (restore.fetch_and(~bit) & bit) != 0;
  }
  void reread_correction(sampling_kind) override { ++rereads; }
  void refresh_corrections() override { ++refreshes; }
  void report_capture_stopped() override { ++stops; }
};

class genicam_sampling : public test::genicam_camera {
 protected:
  // Starts a sampling as the capture start does.
  void start(sampling_kind kind) {
    // A poll also looks at the view's capture mode, so the mode has to be a calibration or the
    // first poll would answer sampling_ended.
    m_view.captureMode = kind == sampling_kind::background ? propvalue::capture_mode::dark_calibration
                                                           : propvalue::capture_mode::shading_calibration;
    // Puts the state at running before the camera is told. The command after it does not wait for
    // a status, which leaves the polling to the test.
    m_calibration.begin_sampling(kind);
    ASSERT_TRUE(m_calibration.run_command(kind, commands_of(kind).start, false));
  }
  // Twenty looks bound the loop, so a sampling that hangs comes back as sampling_running and fails
  // the caller's expectation instead of blocking the run.
  int32_t poll_until_ended() {
    for (int i = 0; i < 20; ++i) {
      if (int32_t answer = m_calibration.poll_status(); answer != sampling_running) return answer;
    }
    return sampling_running;
  }

  fake_view m_view;
  genicam_calibration m_calibration{m_grabber, m_view};
};

TEST_F(genicam_sampling, a_good_sampling_finishes_and_restores_the_correction) {
  m_device.set_status_looks(3);
  m_view.restore = static_cast<uint32_t>(calib_restore::subtract);
  start(sampling_kind::background);
  EXPECT_EQ(m_calibration.poll_status(), sampling_running);
  // The upper part of the state tells the kind, 0x2000000 for background and 0x4000000 for
  // shading, and the lower part the stage: 2 running, 4 finished, 0x10 failed.
  EXPECT_EQ(m_calibration.state(), 0x2000002U);
  EXPECT_EQ(poll_until_ended(), sampling_ended);
  EXPECT_EQ(m_calibration.state(), 0x2000004U);

  m_calibration.finish();
  EXPECT_EQ(m_device.executed("AcquisitionStop"), 1);
  EXPECT_EQ(m_device.text("BackgroundSubtractionMode"), "On");
  EXPECT_TRUE(m_calibration.has_stored(sampling_kind::background));
  EXPECT_FALSE(m_calibration.has_stored(sampling_kind::shading));
  EXPECT_FALSE(m_view.calibrating);
  EXPECT_EQ(m_view.rereads, 1);
  EXPECT_EQ(m_view.refreshes, 1);
  EXPECT_EQ(m_view.stops, 1);
}

TEST_F(genicam_sampling, an_error_fails_the_sampling_instead_of_polling_for_ever) {
  m_device.set_sampling_outcome(sim::sampling_outcome::error);
  start(sampling_kind::shading);
  EXPECT_EQ(poll_until_ended(), sampling_failed);
  EXPECT_EQ(m_calibration.state(), 0x4000010U);
  m_calibration.finish();
  EXPECT_FALSE(m_calibration.has_stored(sampling_kind::shading));
  EXPECT_EQ(m_view.rereads, 0);
  EXPECT_EQ(m_view.stops, 1);
}

TEST_F(genicam_sampling, off_after_a_state_other_than_running_is_a_failure) {
  // No start command is sent, so the camera still reads "Off"; marking the sampling aborted is
  // what takes the state out of running.
  m_calibration.begin_sampling(sampling_kind::background);
  m_calibration.mark_aborted(sampling_kind::background);
  EXPECT_EQ(m_calibration.poll_status(), sampling_failed);  // the camera reads "Off"
  EXPECT_EQ(m_calibration.state(), 0x2000010U);
}

TEST_F(genicam_sampling, another_capture_mode_ends_at_once_and_a_failed_read_changes_nothing) {
  m_calibration.begin_sampling(sampling_kind::background);
  // The status cannot be read from here on, so the later sampling_ended can only come from the
  // capture mode.
  m_device.remove("BackgroundDataStatus");
  EXPECT_EQ(m_calibration.poll_status(), sampling_running);
  EXPECT_EQ(m_calibration.state(), 0x2000002U);
  m_view.captureMode = propvalue::capture_mode::normal_data;
  EXPECT_EQ(m_calibration.poll_status(), sampling_ended);
  EXPECT_EQ(m_calibration.state(), 0x1000001U);
}

TEST_F(genicam_sampling, an_aborted_sampling_only_restores_and_stops_acquisition) {
  m_view.restore = static_cast<uint32_t>(calib_restore::shading);
  start(sampling_kind::shading);
  EXPECT_TRUE(m_calibration.run_command(sampling_kind::shading, commands_of(sampling_kind::shading).abort, true));
  EXPECT_EQ(m_device.text("ShadingDataStatus"), "Aborted");
  m_calibration.mark_aborted(sampling_kind::shading);
  // The calibration has already ended for the view, so finish has no stop to report and nothing to
  // refresh.
  m_view.calibrating = false;
  m_calibration.finish();
  EXPECT_EQ(m_device.text("ShadingCorrectionMode"), "On");
  EXPECT_EQ(m_device.executed("AcquisitionStop"), 1);
  EXPECT_EQ(m_view.stops, 0);
  EXPECT_EQ(m_view.refreshes, 0);
}

TEST_F(genicam_sampling, command_waits_end_on_their_status_or_give_up) {
  const sampling_commands shading = commands_of(sampling_kind::shading);
  EXPECT_TRUE(m_calibration.run_command(sampling_kind::shading, shading.store, true));  // ends in "Off"
  // A status that sticks in "SamplingAndMaking" makes the wait give up; "Off" does not end an abort.
  m_device.set_sampling_outcome(sim::sampling_outcome::stuck);
  m_device.set_status_looks(0);
  EXPECT_FALSE(m_calibration.run_command(sampling_kind::shading, shading.load, true));
  // Freezing keeps the status at the text set next, whatever command follows: the same "Off"
  // refuses the abort and satisfies the store.
  m_device.set_status_frozen(true);
  m_device.set_text("ShadingDataStatus", "Off");
  EXPECT_FALSE(m_calibration.run_command(sampling_kind::shading, shading.abort, true));
  EXPECT_TRUE(m_calibration.run_command(sampling_kind::shading, shading.store, true));
  m_device.set_status_frozen(false);
  m_device.set_sampling_outcome(sim::sampling_outcome::error);
  EXPECT_FALSE(m_calibration.run_command(sampling_kind::shading, shading.start, true));
  m_device.remove(shading.store);
  EXPECT_FALSE(m_calibration.run_command(sampling_kind::shading, shading.store, false));
}

TEST_F(genicam_sampling, commands_count_only_as_write_only) {
  EXPECT_TRUE(m_calibration.has_sampling(sampling_kind::background));
  EXPECT_TRUE(m_calibration.has_store(sampling_kind::shading));
  EXPECT_TRUE(m_calibration.has_load(sampling_kind::background));
  // The start command is left untouched, so this shows that has_sampling needs the abort command
  // too.
  m_device.set_access("ShadingDataSamplingAbort", sim::gc_access::read_write);
  EXPECT_FALSE(m_calibration.has_sampling(sampling_kind::shading));
  m_device.remove("BackgroundDataLoadCmd");
  EXPECT_FALSE(m_calibration.has_load(sampling_kind::background));
}

TEST_F(genicam_sampling, the_watching_thread_winds_up_once) {
  start(sampling_kind::background);
  ASSERT_TRUE(m_calibration.start_watching());
  for (int i = 0; i < 1000 && m_calibration.watching(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(m_calibration.watching());
  // The thread has wound up by itself, so this call must not add a second stop report.
  m_calibration.stop_watching();
  EXPECT_EQ(m_view.stops, 1);
  EXPECT_EQ(m_calibration.state(), 0x2000004U);

  // Stopped before the camera has ended, it looks once more and winds up.
  m_view.calibrating = true;
  m_device.set_sampling_outcome(sim::sampling_outcome::stuck);
  start(sampling_kind::background);
  ASSERT_TRUE(m_calibration.start_watching());
  m_calibration.stop_watching();
  EXPECT_EQ(m_view.stops, 2);
  // The last look still found the camera sampling, so the state stays at running although the
  // wind-up is done.
  EXPECT_EQ(m_calibration.state(), 0x2000002U);
}

}  // namespace
}  // namespace zyra
