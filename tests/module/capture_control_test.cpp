// A snap's internal stop may run late, once the host has stopped the snap and started the next
// capture: it must leave that capture running. Nor may it run early enough to meet a start that
// holds the capture mutex while it prepares the buffers again. When the snap ends while the next
// start holds the mutex, the snap is still wound up, and status requests do not wait for it.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <ostream>
#include <thread>
#include <utility>

#include "../viewcore/test_view.h"
#include "module/camera_object.h"
#include "module/capture_guards.h"
#include "recording/record_source.h"
#include "recording/record_thread.h"

namespace zyra {
namespace {

constexpr int32_t status_busy = 1;
constexpr int32_t status_ready = 2;
constexpr int32_t status_not_set_up = 4;

// A view whose captures run until a stop reaches it.
class capture_view final : public testing::test_view {
 public:
  // A host of this module's own version, which needs no precapture before its buffers.
  capture_view() { m_moduleValue = INT32_MAX; }
  int32_t m_stops = 0;
  bool m_prepareEachStart = false;
  std::function<void()> m_onRelease;    // what happens elsewhere while the buffers go
  std::function<void()> m_onLook;       // ... while a start asks for the status under the capture mutex
  std::function<void()> m_onFormat;     // ... while a start sets up the capture's format
  std::function<void()> m_onUsedCheck;  // ... once, when a transition asks whether another user holds the grabber
  result m_formatAnswer = ZYRA_OK;
  int32_t m_looks = 0;
  result get_capturestatus(int32_t& status, bool quiet) override {
    // The second look of a start is its own, under the mutex; the first waited at the idle gate.
    if (++m_looks == 2 && m_onLook) m_onLook();
    return testing::test_view::get_capturestatus(status, quiet);
  }
  result setup_captureformat(int32_t& frames) override {
    if (m_onFormat) m_onFormat();
    if (m_formatAnswer.failed()) return m_formatAnswer;
    return testing::test_view::setup_captureformat(frames);
  }
  bool needs_prepare_eachstart() override { return m_prepareEachStart; }
  // It captures in another layout, into a single frame of the module's.
  bool m_reconfigures = false;
  int32_t m_undos = 0;
  bool needs_capturereconfig() override { return m_reconfigures; }
  result apply_capturereconfig() override { return ZYRA_OK; }
  result undo_capturereconfig() override {
    ++m_undos;
    return ZYRA_OK;
  }
  bool m_usedByOther = false;
  bool is_usedbyother(int32_t) override {
    if (m_onUsedCheck) std::exchange(m_onUsedCheck, nullptr)();
    return m_usedByOther;
  }
  // A buffer recording runs until its worker has handed every frame over.
  void has_captured_frames() { m_latestFrame.store(0, std::memory_order_release); }
  result start_bufferrecord() override { return ZYRA_OK; }
  result run_bufferrecord() override {
    m_status = status_busy;
    // The worker hands its first frame over at once, and the file has written it before the
    // recording's start returns.
    m_owner->get_record_source()->on_record_event(static_cast<uint32_t>(record_event::frames_written), 0);
    return ZYRA_OK;
  }
  int32_t m_recordedSignals = 0;
  result signal_bufferrecord() override {
    ++m_recordedSignals;
    return ZYRA_OK;
  }
  // Its frames stay in the device: buffers are attached, not allocated.
  result setup_capture(int32_t, int32_t) override { return ZYRA_OK; }
  bool keeps_frames_indevice() override { return true; }
  result attach_buffers(uint8_t* const*, int32_t, int32_t) override {
    m_status = status_ready;
    return ZYRA_OK;
  }
  result release_buffers() override {
    if (m_onRelease) m_onRelease();
    m_status = status_not_set_up;
    return ZYRA_OK;
  }
  result start_capture(int32_t) override {
    m_status = status_busy;
    return ZYRA_OK;
  }
  result stop_capture() override {
    ++m_stops;
    m_status = status_ready;
    return ZYRA_OK;
  }
};

class capture_control_test : public ::testing::Test {
 protected:
  capture_control_test() {
    auto view = std::make_unique<capture_view>();
    m_view = view.get();
    m_camera = std::make_unique<zyraview>(std::move(view));
    EXPECT_EQ(m_camera->open_view(nullptr, true).code(), ZYRA_OK);
    m_view->m_status = status_not_set_up;  // no buffers yet
    EXPECT_EQ(m_camera->alloc_frames(2).code(), ZYRA_OK);
    m_view->m_status = status_ready;
  }
  // The view has all the frames of the capture running and asks for its stop later.
  callback_fromview& snap_completes() {
    callback_fromview& owner = *m_camera->view_callback();
    owner.on_capture_complete();
    return owner;
  }

  // The snap's end and the stop it asks for, reported from the view's own thread.
  std::function<void()> snap_ends_on_the_views_thread() {
    return [&owner = *m_camera->view_callback()] {
      std::thread([&owner] {
        owner.on_capture_complete();
        owner.request_capture_stop().ignore();
      }).join();
    };
  }

  // False when a status request still waits at the idle gate after a while.
  bool status_answers() {
    using namespace std::chrono_literals;
    std::packaged_task<result()> ask([this] {
      int32_t status = 0;
      return m_camera->get_status(status, 0);
    });
    std::future<result> asked = ask.get_future();
    std::thread host(std::move(ask));
    if (asked.wait_for(10s) != std::future_status::ready) {
      host.detach();  // it waits for ever; the camera stays with it
      static_cast<void>(m_camera.release());
      return false;
    }
    host.join();
    return asked.get().succeeded();
  }

  capture_view* m_view = nullptr;
  std::unique_ptr<zyraview> m_camera;
};

TEST_F(capture_control_test, a_late_internal_stop_leaves_the_next_capture_running) {
  ASSERT_EQ(m_camera->start_capture(1).code(), ZYRA_OK);
  callback_fromview& owner = snap_completes();
  ASSERT_EQ(m_camera->stop_capture().code(), ZYRA_OK);
  ASSERT_EQ(m_camera->start_capture(-1).code(), ZYRA_OK);

  owner.request_capture_stop().ignore();
  EXPECT_EQ(m_view->m_stops, 1);
  EXPECT_EQ(m_view->m_status, status_busy);

  // The stop of the capture that is running still stops it.
  snap_completes().request_capture_stop().ignore();
  EXPECT_EQ(m_view->m_stops, 2);
  EXPECT_EQ(m_view->m_status, status_ready);
}

TEST_F(capture_control_test, an_internal_stop_without_a_reported_end_stops_the_capture_running) {
  ASSERT_EQ(m_camera->start_capture(1).code(), ZYRA_OK);
  m_camera->view_callback()->request_capture_stop().ignore();
  EXPECT_EQ(m_view->m_stops, 1);
  EXPECT_EQ(m_view->m_status, status_ready);
}

// The snap has all its frames and the grabber has ended it, but its own stop, which opens the idle
// gate, comes from the copy worker only once the host's next start holds the capture mutex to
// prepare the buffers again: that start must not wait at the gate for a stop that waits for it.
TEST_F(capture_control_test, a_start_that_prepares_its_buffers_again_runs_the_snap_stop_it_held_up) {
  using namespace std::chrono_literals;
  m_view->m_prepareEachStart = true;
  ASSERT_EQ(m_camera->start_capture(1).code(), ZYRA_OK);
  callback_fromview& owner = snap_completes();
  m_view->m_status = status_ready;
  m_view->m_onRelease = [&owner] { std::thread([&owner] { owner.request_capture_stop().ignore(); }).join(); };

  std::packaged_task<result()> start([this] { return m_camera->start_capture_checked(1); });
  std::future<result> started = start.get_future();
  std::thread host(std::move(start));
  if (started.wait_for(10s) != std::future_status::ready) {
    host.detach();  // it waits for ever; the camera stays with it
    static_cast<void>(m_camera.release());
    FAIL() << "the start waits at the idle gate while it holds the capture mutex";
  }
  host.join();
  m_view->m_onRelease = nullptr;
  EXPECT_EQ(started.get().code(), ZYRA_OK);
  EXPECT_EQ(m_view->m_stops, 1) << "the snap's stop ran when the start let the mutex go";
  EXPECT_EQ(m_view->m_status, status_busy);
  EXPECT_EQ(m_camera->stop_capture().code(), ZYRA_OK);  // the process priority goes back
}

// Another user takes the grabber while the camera captures: close leaves the view's capture alone,
// but what this camera's start raised goes back.
TEST_F(capture_control_test, closing_a_camera_held_by_another_user_gives_back_its_priority_raise) {
  const int32_t raised = capture_priority::outstanding();
  ASSERT_EQ(m_camera->start_capture(-1).code(), ZYRA_OK);
  ASSERT_EQ(capture_priority::outstanding(), raised + 1);
  m_view->m_usedByOther = true;
  EXPECT_EQ(m_camera->close_view(false, true).code(), ZYRA_OK);
  EXPECT_EQ(m_view->m_stops, 0) << "the other user's capture runs on";
  EXPECT_EQ(capture_priority::outstanding(), raised);
}

// The grabber has all the snap's frames, so the next start finds the camera ready; the snap's end
// and the stop it asks for come from the view's thread while that start holds the capture mutex:
// before the start has looked at the status under it, or after it has wound the snap up.
struct late_end_case {
  const char* name;
  std::function<void()> capture_view::*hook;
};
void PrintTo(const late_end_case& c, std::ostream* out) { *out << c.name; }

class snap_end_under_start : public capture_control_test, public ::testing::WithParamInterface<late_end_case> {};

TEST_P(snap_end_under_start, winds_the_snap_up_and_leaves_the_gate_open) {
  const int32_t raised = capture_priority::outstanding();
  ASSERT_EQ(m_camera->start_capture(1).code(), ZYRA_OK);
  m_view->m_status = status_ready;
  m_view->m_looks = 0;
  m_view->*GetParam().hook = snap_ends_on_the_views_thread();

  ASSERT_EQ(m_camera->start_capture(-1).code(), ZYRA_OK);
  m_view->*GetParam().hook = nullptr;
  EXPECT_EQ(m_view->m_stops, 1) << "the snap's stop ran";
  EXPECT_EQ(m_view->m_status, status_busy) << "the sequence still runs";
  EXPECT_EQ(capture_priority::outstanding(), raised + 1) << "one raise for the camera";
  ASSERT_TRUE(status_answers()) << "a status request waits at the idle gate for the snap's stop";

  EXPECT_EQ(m_camera->stop_capture().code(), ZYRA_OK);
  EXPECT_EQ(m_view->m_stops, 2);
  EXPECT_EQ(capture_priority::outstanding(), raised);
}

// The snap's stop, left to the start that held the mutex, is wound up by that start; when the start
// fails afterwards, the stop it was handed must not stop the view once more.
TEST_F(capture_control_test, a_start_that_fails_after_winding_the_snap_up_stops_the_snap_once) {
  const int32_t raised = capture_priority::outstanding();
  ASSERT_EQ(m_camera->start_capture(1).code(), ZYRA_OK);
  m_view->m_status = status_ready;
  m_view->m_looks = 0;
  m_view->m_formatAnswer = ZYRAERR_INVALIDPARAM;
  m_view->m_onLook = snap_ends_on_the_views_thread();

  EXPECT_EQ(m_camera->start_capture(-1).code(), ZYRAERR_INVALIDPARAM);
  m_view->m_onLook = nullptr;
  EXPECT_EQ(m_view->m_stops, 1) << "the snap's view was stopped once";
  EXPECT_EQ(capture_priority::outstanding(), raised);
  EXPECT_TRUE(status_answers()) << "a status request waits at the idle gate";
}

// A host's stop that meets a start under way, whichever comes first to the locks, waits for it
// instead of holding one lock while it waits for the other.
TEST_F(capture_control_test, a_stop_that_meets_a_start_waits_for_it_without_a_stall) {
  using namespace std::chrono_literals;
  std::thread host_stop;
  std::promise<result> stopped;
  m_view->m_onUsedCheck = [&] {
    host_stop = std::thread([&] { stopped.set_value(m_camera->stop_capture()); });
    std::this_thread::sleep_for(200ms);  // the stop takes what it can meanwhile
  };
  const auto began = std::chrono::steady_clock::now();
  EXPECT_EQ(m_camera->start_capture(-1).code(), ZYRA_OK);
  const auto took = std::chrono::steady_clock::now() - began;
  ASSERT_TRUE(host_stop.joinable());
  host_stop.join();
  EXPECT_LT(took, 2s) << "the start waited for the blocking-call guard's time-out";
  EXPECT_EQ(stopped.get_future().get().code(), ZYRA_OK);
  EXPECT_EQ(m_view->m_stops, 1) << "the stop reached the capture that the start began";
  EXPECT_EQ(m_view->m_status, status_ready);
}

// A buffer recording is a capture of its own: it hears of a frame written as soon as its worker
// runs, and its worker's stop, when it comes while the next start holds the capture mutex, is wound
// up by that start like a snap's.
TEST_F(capture_control_test, a_buffer_recording_hears_its_first_frame_and_its_late_stop_is_wound_up_by_the_next_start) {
  ASSERT_EQ(m_camera->start_capture(-1).code(), ZYRA_OK);
  ASSERT_EQ(m_camera->stop_capture().code(), ZYRA_OK);
  m_view->has_captured_frames();
  ASSERT_EQ(m_camera->resume_capture().code(), ZYRA_OK);
  EXPECT_TRUE(m_camera->is_capturing()) << "the recording runs";
  EXPECT_EQ(m_view->m_recordedSignals, 1) << "the worker heard of its first frame";

  m_view->m_status = status_ready;  // every frame is handed over; the worker's stop comes late
  m_view->m_looks = 0;
  callback_fromview& owner = *m_camera->view_callback();
  m_view->m_onLook = [&owner] { std::thread([&owner] { owner.request_capture_stop().ignore(); }).join(); };
  ASSERT_EQ(m_camera->start_capture(-1).code(), ZYRA_OK);
  m_view->m_onLook = nullptr;
  EXPECT_EQ(m_view->m_stops, 2) << "the recording's stop ran";
  EXPECT_EQ(m_view->m_status, status_busy) << "the sequence still runs";
  EXPECT_EQ(m_camera->stop_capture().code(), ZYRA_OK);
}

// The snap has all its frames, so a buffer recording finds the camera ready; the snap's end and the
// stop it asks for come from the view's thread while the recording's start holds the capture mutex.
TEST_F(capture_control_test, a_buffer_recording_winds_up_the_snap_whose_stop_it_held_up) {
  const int32_t raised = capture_priority::outstanding();
  ASSERT_EQ(m_camera->start_capture(1).code(), ZYRA_OK);
  m_view->m_status = status_ready;
  m_view->m_looks = 0;
  m_view->has_captured_frames();
  m_view->m_onLook = snap_ends_on_the_views_thread();

  ASSERT_EQ(m_camera->resume_capture().code(), ZYRA_OK);
  m_view->m_onLook = nullptr;
  EXPECT_EQ(m_view->m_stops, 1) << "the snap's stop ran";
  EXPECT_EQ(m_view->m_status, status_busy) << "the recording runs";
  EXPECT_EQ(capture_priority::outstanding(), raised) << "the snap's raise went back";
  ASSERT_TRUE(status_answers()) << "a status request waits at the idle gate for the snap's stop";
  EXPECT_EQ(m_camera->stop_capture().code(), ZYRA_OK);
  EXPECT_EQ(m_view->m_stops, 2);
}

// While a capture runs in its own layout, the host's frames are set aside; freeing them then is
// refused as busy and leaves the layout and the host's frames to come back after the capture.
TEST_F(capture_control_test, freeing_the_frames_set_aside_for_a_running_capture_is_refused_as_busy) {
  m_view->m_reconfigures = true;
  ASSERT_EQ(m_camera->start_capture(-1).code(), ZYRA_OK);
  EXPECT_EQ(m_camera->free_frames().code(), ZYRAERR_BUSY);
  EXPECT_EQ(m_view->m_undos, 0) << "the running capture kept its layout";
  int32_t frames = 0;
  ASSERT_EQ(m_camera->get_framecount(frames).code(), ZYRA_OK);
  EXPECT_EQ(frames, 2) << "the host's frames wait for the capture's end";

  ASSERT_EQ(m_camera->stop_capture().code(), ZYRA_OK);
  m_view->m_reconfigures = false;
  ASSERT_EQ(m_camera->start_capture(-1).code(), ZYRA_OK);
  EXPECT_EQ(m_view->m_undos, 1);
  ASSERT_EQ(m_camera->get_framecount(frames).code(), ZYRA_OK);
  EXPECT_EQ(frames, 2) << "the host's frames came back";
  EXPECT_EQ(m_camera->stop_capture().code(), ZYRA_OK);
}

// A start that fails once the view has taken its own layout undoes only its raises: the layout
// stays until the host frees its frames or the next start needs none, and meanwhile the host
// still sees its own frames. Freeing them gives the layout back once.
TEST_F(capture_control_test, a_failed_start_in_the_views_own_layout_keeps_the_host_frames_until_they_are_freed) {
  m_view->m_reconfigures = true;
  m_view->m_formatAnswer = ZYRAERR_INVALIDPARAM;
  const int32_t raised = capture_priority::outstanding();
  EXPECT_EQ(m_camera->start_capture(-1).code(), ZYRAERR_INVALIDPARAM);
  EXPECT_EQ(capture_priority::outstanding(), raised);
  EXPECT_EQ(m_view->m_undos, 0);
  int32_t frames = 0;
  ASSERT_EQ(m_camera->get_framecount(frames).code(), ZYRA_OK);
  EXPECT_EQ(frames, 2) << "the host's frames wait for the layout to be given back";

  EXPECT_EQ(m_camera->free_frames().code(), ZYRA_OK);
  EXPECT_EQ(m_view->m_undos, 1);
  EXPECT_EQ(m_camera->get_framecount(frames).code(), ZYRAERR_NOTREADY) << "the frames are gone";
  EXPECT_EQ(m_camera->free_frames().code(), ZYRA_OK);
  EXPECT_EQ(m_view->m_undos, 1) << "the layout went back once";
}

// Two captures in a row in the view's own layout (a dark and then a shading calibration, say): the
// host's frames set aside for the first are the ones that come back after the second.
// A view that has its buffers prepared again at every start keeps them too.
class own_layout_twice : public capture_control_test, public ::testing::WithParamInterface<bool> {};

TEST_P(own_layout_twice, gives_the_host_frames_back_afterwards) {
  m_view->m_reconfigures = true;
  m_view->m_prepareEachStart = GetParam();
  for (int32_t capture = 0; capture < 2; ++capture) {
    ASSERT_EQ(m_camera->start_capture_checked(-1).code(), ZYRA_OK);
    ASSERT_EQ(m_camera->stop_capture().code(), ZYRA_OK);
  }
  m_view->m_reconfigures = false;
  ASSERT_EQ(m_camera->start_capture_checked(-1).code(), ZYRA_OK);
  int32_t frames = 0;
  ASSERT_EQ(m_camera->get_framecount(frames).code(), ZYRA_OK);
  EXPECT_EQ(frames, 2);
  EXPECT_EQ(m_camera->stop_capture().code(), ZYRA_OK);
}

INSTANTIATE_TEST_SUITE_P(capture_control, own_layout_twice, ::testing::Bool());

INSTANTIATE_TEST_SUITE_P(capture_control, snap_end_under_start,
                         ::testing::Values(late_end_case{"before_the_look", &capture_view::m_onLook},
                                           late_end_case{"after_the_wind_up", &capture_view::m_onFormat}),
                         [](const ::testing::TestParamInfo<late_end_case>& info) { return info.param.name; });

}  // namespace
}  // namespace zyra
